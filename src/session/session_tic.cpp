// The race tic: its stages in their fixed order, each a plain call into the module that owns it.
#include "session/session.h"

#include <chrono>
#include <cstdint>

#include "base/zv_frontend.h"
#include "base/zv_label.h"
#include "bike/bike.h"
#include "bike/bike_erosion_stroke.h"
#include "bike/bike_input_ride.h"
#include "bike/bike_tire_ride.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "net/net_client.h"
#include "race/race.h"
#include "robot/robot_race.h"
#include "script/script.h"
#include "track/track_erosion.h"
#include "track/track_roost.h"

double *session_stage_seconds;
long session_stage_tics;
int session_riders_only;

namespace {

// Stage timing, only while a benchmark asks for it and from the gate drop on: the time since the
// last mark goes to stage k.
struct stage_clock {
    std::chrono::steady_clock::time_point last;
    bool on = false;
    void start() {
        on = session_stage_seconds && race.tic >= race.gate_drop_tic;
        if (!on) return;
        last = std::chrono::steady_clock::now();
        session_stage_tics++;
    }
    void mark(int k) {
        if (!on) return;
        auto now = std::chrono::steady_clock::now();
        session_stage_seconds[k] += std::chrono::duration<double>(now - last).count();
        last = now;
    }
};

// Script messages the race server sent since the last tic go to the track script first.
void server_script_messages(void) {
    for (int i = 0; i < net_client.script_count; i++)
        script_message(net_client.script_queue[i]);
    net_client.script_count = 0;
}

void demo_script_messages(void) {
    for (int i = 0; i < demo_play.script_count; i++)
        script_message(demo_play.script[i]);
    demo_play.script_count = 0;
}

// The simulated bikes' strokes: online to the server (which sends them back to every rider),
// offline into the ground's queue.
void erosion_stage(const int *list, int count) {
    for (int i = 0; i < count; i++) {
        int s = list[i];
        if (race.status[s] == RACE_REPLAYED || (race.network && race.local_slot < 0)) continue;
        bike_tire_erode_bike(&bike_world.bikes[s]);
    }
    uint8_t stroke[BIKE_STROKE_MAX_BYTES];
    int n;
    while (net_stroke_room() && (n = bike_erosion_stroke_take(stroke)) > 0)
        if (!net_send_stroke(stroke, n)) track_erosion_decode(stroke, n);
}

// Where a fallen rider propped on a foot would turn to, worked out before the update that may
// turn it.
void realign_target(bike_record *b) {
    b->realign_ok =
        bike_input_may_realign(b) && robot_realign_target(b->slot, &b->realign_x, &b->realign_z);
}

} // namespace

void session_tic(void) {
    stage_clock clock;
    clock.start();
    int display = race.tic - race.remote_delay > 0 ? race.tic - race.remote_delay : 0;
    // The track script.
    if (!session_riders_only) {
        server_script_messages();
        script_tic(display);
    }
    // Replayed and remote riders from their state history.
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.present[s] && race.status[s] == RACE_REPLAYED) demo_pose(s, display);
    // Time trial: laps before this tic.
    if (race.time_trial) race_time_trial_note();
    clock.mark(SESSION_STAGE_POSES);
    // Contacts between bikes and with objects; knocked off its line, a robot picks afresh.
    race_contacts();
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.touched[s]) robot_forget_picks(s);
    clock.mark(SESSION_STAGE_CONTACTS);

    int list[RACE_SLOTS], count = 0;
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.present[s] && bike_world.world && bike_world.bikes[s].present) list[count++] = s;
    // Pre-steps in an order that rotates every tic, so no slot always goes first.
    for (int i = 0; i < count; i++)
        bike_prestep(&bike_world.bikes[list[(i + race.tic) % count]]);
    // Roost: the tires' spray from the pool's own generator, so its density changes nothing
    // the bikes do.
    if (roost.made && roost.density > 0) {
        for (int i = 0; i < count; i++) {
            bike_tire_prestep_roost(&bike_world.bikes[list[i]], roost.density,
                                    track_roost_random());
            track_roost_emit_queued(race.tic);
        }
    }
    clock.mark(SESSION_STAGE_PRESTEP);
    // Physics.
    if (bike_world.world) bike_world_step();
    clock.mark(SESSION_STAGE_WORLD);
    if (zv_labels.flags)
        for (int i = 0; i < count; i++)
            if (race.status[list[i]] == RACE_LOCAL)
                bike_tire_log_labels(&bike_world.bikes[list[i]]);
    // Erosion under the simulated bikes.
    if (race.erosion_rate > 0) erosion_stage(list, count);
    clock.mark(SESSION_STAGE_EROSION);
    // Per bike: robot control, false starts, the bike update, line learning, the gate test.
    for (int i = 0; i < count; i++) {
        int s = list[i];
        bike_record *b = &bike_world.bikes[s];
        if (race.status[s] == RACE_ROBOT_DRIVEN) robot_race_control(s);
        clock.mark(SESSION_STAGE_ROBOTS);
        if (race.network && race.status[s] == RACE_LOCAL) race_false_start(s);
        realign_target(b);
        bike_update(b);
        clock.mark(SESSION_STAGE_UPDATE);
        robot_race_learn(s);
        race_rider_tic(s);
        clock.mark(SESSION_STAGE_RIDERS);
    }
    // Flying debris (the roost particles), the starting gates, the clock.
    track_roost_update();
    race_start_gates_tic();
    race_clock_tic();
    if (!session_riders_only) {
        // Demo recording and playback.
        demo_race_tic();
        demo_script_messages();
    }
    // Time-trial laps.
    if (race.time_trial) session_trial_tic();
    // The HUD's suspension graph.
    if (!session_riders_only && zv_frontend.suspension_sample)
        zv_frontend.suspension_sample(race.viewed_slot);
    // The bike layer's view of the clock, last: demo playback and time-trial restarts may have
    // moved the race clock in this tic.
    race_clock_to_bikes();
    clock.mark(SESSION_STAGE_REST);
}
