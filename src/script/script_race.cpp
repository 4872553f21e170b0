// Natives that read the race: the running order, riders' timing, names and bikes, where bikes
// are and how fast they go, the ground, and the race's length and clock. Slots outside 0..159
// and slots without a bike read as empty.
#include <cstdio>
#include <cstring>

#include "base/zv_shared.h"
#include "bike/bike.h"
#include "demo/demo.h"
#include "net/net_client.h"
#include "race/race.h"
#include "race/race_robots.h"
#include "script/script_internal.h"
#include "track/track_gates.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

namespace {

// This is the empty-slot test every native here uses. A slot counts only when it is in range,
// taking part in the race, and its bike is present with a frame body.
const bike_record *rider_bike(int slot) {
    if (slot < 0 || slot >= RACE_SLOTS || !race.present[slot]) return nullptr;
    const bike_record *b = &bike_world.bikes[slot];
    return b->present && b->body[BIKE_FRAME] ? b : nullptr;
}

// Running-order entry i, or null outside the order.
const race_order_entry *order_entry(int i) {
    // order_count is capped at the array's size, so an entry index can never run past race.order.
    // A negative count leaves no valid entries.
    int n = race.order_count < RACE_SLOTS ? race.order_count : RACE_SLOTS;
    return i >= 0 && i < n ? &race.order[i] : nullptr;
}

duk_ret_t get_max_slots(duk_context *ctx) {
    return script_return_number(ctx, RACE_SLOTS);
}

// The result is clamped into 0..RACE_SLOTS.
duk_ret_t get_running_count(duk_context *ctx) {
    int n = race.order_count < RACE_SLOTS ? race.order_count : RACE_SLOTS;
    return script_return_number(ctx, n < 0 ? 0 : n);
}

// An entry outside the order gives 0, the same value slot 0 gives. get_running_count tells the two
// apart.
duk_ret_t get_running_order_slot(duk_context *ctx) {
    const race_order_entry *e = order_entry(script_arg_int(ctx, 0));
    return script_return_number(ctx, e ? e->slot : 0);
}

duk_ret_t get_running_order_position(duk_context *ctx) {
    const race_order_entry *e = order_entry(script_arg_int(ctx, 0));
    return script_return_number(ctx, e ? e->progress : 0);
}

duk_ret_t get_running_order_time(duk_context *ctx) {
    const race_order_entry *e = order_entry(script_arg_int(ctx, 0));
    return script_return_number(ctx, e ? e->tic : 0);
}

duk_ret_t get_rider_down(duk_context *ctx) {
    const bike_record *b = rider_bike(script_arg_int(ctx, 0));
    return script_return_number(ctx, b && bike_crashed(b) ? 1 : 0);
}

// This factor turns tic counts into seconds in get_timing, get_finish_time and get_gate_drop_time.
duk_ret_t get_seconds_per_tic(duk_context *ctx) {
    return script_return_number(ctx, zv::TIC);
}

duk_ret_t get_first_lap_length(duk_context *ctx) {
    return script_return_number(ctx, track_gates_first());
}

duk_ret_t get_normal_lap_length(duk_context *ctx) {
    return script_return_number(ctx, track_gates_normal());
}

// Gives the count of timing positions the rider's progress has reached, or -1 for an empty slot.
duk_ret_t get_timing_position(duk_context *ctx) {
    int slot = script_arg_int(ctx, 0);
    return script_return_number(ctx, rider_bike(slot) ? race.riders[slot].progress : -1);
}

// The pass tic is scaled to seconds. At 128 tics a second, a pass at tic 256 reads as 2.0.
duk_ret_t get_timing(duk_context *ctx) {
    int slot = script_arg_int(ctx, 0), p = script_arg_int(ctx, 1);
    if (!rider_bike(slot)) return script_return_number(ctx, -1);
    // An unpassed position is a pass at tic -1: minus one tic length.
    return script_return_number(ctx, race_pass_tic(slot, p) * zv::TIC);
}

// Negative positions are read as position 0. race_position_entry maps the position to an entry of
// the gate sequence, and that entry is bounds-checked before use.
duk_ret_t gate_from_timing_position(duk_context *ctx) {
    int p = script_arg_int(ctx, 0);
    int e = race_position_entry(p < 0 ? 0 : p);
    if (e < 0 || e >= GATES_SEQUENCE_MAX) return script_return_number(ctx, -1);
    int gate = gates.sequence[e];
    // Marked entries store the gate number plus GATES_MARK, so an entry of GATES_MARK + 5 reads as
    // gate 5.
    return script_return_number(ctx, gate >= GATES_MARK ? gate - GATES_MARK : gate);
}

duk_ret_t get_rider_number(duk_context *ctx) {
    int slot = script_arg_int(ctx, 0);
    // The buffer starts empty, so an empty slot returns "" without race_rider_number being called.
    char number[16] = "";
    if (rider_bike(slot)) race_rider_number(slot, number, sizeof number);
    return script_return_string(ctx, number);
}

// The name the HUD's name tags show: a robot's from the roster, a replayed rider's from the
// demo, a remote rider's from the server, the player's own.
const char *rider_name(int slot) {
    // The checks run in a fixed order, and the first match wins. A robot slot gives the roster
    // name even during demo playback, and a replayed rider gives its demo name even online.
    if (slot < 0 || slot >= RACE_SLOTS) return "";
    int r = race.robot_of[slot];
    if (r >= 0 && r < RACE_ROBOT_COUNT) return race_robot_roster[r].name;
    if (race.demo_playback) {
        // The demo's rider count is capped at DEMO_SLOTS. slot_of maps each replayed rider to its
        // race slot.
        int n = demo_play.rider_count < DEMO_SLOTS ? demo_play.rider_count : DEMO_SLOTS;
        for (int i = 0; i < n; i++)
            if (demo_play.slot_of[i] == slot) return demo_play.riders[i].name;
    }
    if (race.network && race.lineup[slot] == RACE_REMOTE_HUMAN) return net_client.riders[slot].name;
    // Online, only the local slot gets the player's name. Offline, every human slot in the lineup
    // gets it.
    if (slot == race.local_slot || (!race.network && race.lineup[slot] == RACE_HUMAN))
        return race_player_name;
    return "";
}

// A name is looked up only for a slot holding a bike, so names of riders without one read as "".
duk_ret_t get_rider_name(duk_context *ctx) {
    int slot = script_arg_int(ctx, 0);
    return script_return_string(ctx, rider_bike(slot) ? rider_name(slot) : "");
}

// A bike without a model record also gives "".
duk_ret_t get_bike_model(duk_context *ctx) {
    const bike_record *b = rider_bike(script_arg_int(ctx, 0));
    return script_return_string(ctx, b && b->m ? b->m->name : "");
}

// Without terrain, the ground reads as height 0 everywhere.
duk_ret_t get_elevation(duk_context *ctx) {
    float x = script_float(script_arg_number(ctx, 0)), z = script_float(script_arg_number(ctx, 1));
    return script_return_number(ctx, track_terrain_present() ? track_terrain_height(x, z) : 0.0);
}

// Unlike get_elevation, this passes straight to track_tile_at with no terrain check.
duk_ret_t get_tile_number(duk_context *ctx) {
    float x = script_float(script_arg_number(ctx, 0)), z = script_float(script_arg_number(ctx, 1));
    return script_return_number(ctx, track_tile_at(x, z));
}

// Shared by the position and velocity natives. get is an ODE body accessor. Its dReal values are
// narrowed to floats and written to the array argument. An empty slot returns 0 and leaves the
// array untouched.
duk_ret_t frame_vector(duk_context *ctx, const dReal *(*get)(dBodyID)) {
    const bike_record *b = rider_bike(script_arg_int(ctx, 0));
    if (!b) return script_return_number(ctx, 0);
    const dReal *v = get(b->body[BIKE_FRAME]);
    float out[3] = {(float)v[0], (float)v[1], (float)v[2]};
    script_put_array(ctx, 1, out, 3);
    return script_return_number(ctx, 1);
}

duk_ret_t get_position_(duk_context *ctx) {
    return frame_vector(ctx, dBodyGetPosition);
}

duk_ret_t get_velocity_(duk_context *ctx) {
    return frame_vector(ctx, dBodyGetLinearVel);
}

duk_ret_t get_finish_laps(duk_context *ctx) {
    return script_return_number(ctx, race.laps);
}

// time_limit is kept in tics. The reference reads 0 as no limit.
duk_ret_t get_finish_time(duk_context *ctx) {
    return script_return_number(ctx, race.time_limit * zv::TIC);
}

// Until race.tic reaches the drop tic this is -1. Afterwards it is the drop tic in seconds, so a
// drop at tic 384 reads as 3.0 at 128 tics a second.
duk_ret_t get_gate_drop_time(duk_context *ctx) {
    return script_return_number(ctx, race.tic >= race.gate_drop_tic ? race.gate_drop_tic * zv::TIC
                                                                    : -1.0);
}

// Online, this trusts local_slot after a range check. Offline, it returns the first slot whose
// status is RACE_LOCAL, or -1 when there is none.
duk_ret_t get_player_slot(duk_context *ctx) {
    if (race.network)
        return script_return_number(
            ctx, race.local_slot >= 0 && race.local_slot < RACE_SLOTS ? race.local_slot : -1);
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.status[s] == RACE_LOCAL) return script_return_number(ctx, s);
    return script_return_number(ctx, -1);
}

} // namespace

// The argument counts here are the ones script_reference_format prints in its args column.
const script_native script_race_natives[] = {
    {"get_max_slots", get_max_slots, 0},
    {"get_running_count", get_running_count, 0},
    {"get_running_order_slot", get_running_order_slot, 1},
    {"get_running_order_position", get_running_order_position, 1},
    {"get_running_order_time", get_running_order_time, 1},
    {"get_rider_down", get_rider_down, 1},
    {"get_seconds_per_tic", get_seconds_per_tic, 0},
    {"get_first_lap_length", get_first_lap_length, 0},
    {"get_normal_lap_length", get_normal_lap_length, 0},
    {"get_timing_position", get_timing_position, 1},
    {"get_timing", get_timing, 2},
    {"gate_from_timing_position", gate_from_timing_position, 1},
    {"get_rider_number", get_rider_number, 1},
    {"get_rider_name", get_rider_name, 1},
    {"get_bike_model", get_bike_model, 1},
    {"get_elevation", get_elevation, 2},
    {"get_tile_number", get_tile_number, 2},
    {"get_position_", get_position_, 2},
    {"get_velocity_", get_velocity_, 2},
    {"get_finish_laps", get_finish_laps, 0},
    {"get_finish_time", get_finish_time, 0},
    {"get_gate_drop_time", get_gate_drop_time, 0},
    {"get_player_slot", get_player_slot, 0},
    {nullptr, nullptr, 0},
};
