// The race's parts of the tic (the session runs them in the tic's order): the starting gates,
// the false-start rule, a rider's gate test after its bike update, the clock, and the live and
// shown rules that read what the tic left.
#include "base/zv_message.h"
#include "base/zv_shared.h"
#include "bike/bike.h"
#include "race/race.h"
#include "track/track_gates.h"
#include "track/track_objects.h"

namespace {

// The gate model turns about its hinge by fall angle x 33.75 degrees.
const float GATE_HINGE = 0.5890486f;

} // namespace

void race_start_gates_tic(void) {
    // Ten seconds after the drop every gate is down, unless the race clock came in later than
    // that (an online rider whose track loaded late): then the gates fall now, or he would
    // find them up for good.
    if (race.tic > race.gate_drop_tic + 10 * zv::TICS_PER_SECOND + race.remote_delay) {
        int up = 0;
        for (int g = 0; g < race.start_gate_count && g < RACE_SLOTS; g++)
            up |= race.start_gates[g].fall > 0.0f;
        if (!up) return;
    }
    const float tic = (float)zv::TIC;
    for (int g = 0; g < race.start_gate_count && g < RACE_SLOTS; g++) {
        race_start_gate *sg = &race.start_gates[g];
        float before = sg->fall;
        if (race.tic < race.gate_drop_tic) {
            sg->fall = 1.0f;
            sg->speed = 0.0f;
        } else if (sg->fall > 0.0f) {
            // A bike leaning on the gate holds it this tic, for half a second at most: a rider
            // with the throttle open at the drop would otherwise hold it up for ever.
            if (sg->touch_tic == race.tic && race.tic - race.gate_drop_tic < 64) {
                sg->speed = 0.0f;
            } else {
                sg->speed += 32.0f * tic;
                if (sg->speed > 8.0f) sg->speed = 8.0f;
                sg->fall -= sg->speed * tic;
                if (sg->fall < 0.0f) sg->fall = 0.0f;
            }
        }
        if (sg->fall != before && g < gates.slot_count && gates.slots[g].object >= 0)
            track_statue_gate_turn(gates.slots[g].object, sg->fall * GATE_HINGE);
    }
}

void race_false_start(int s) {
    bike_record *b = &bike_world.bikes[s];
    if (race.tic < race.gate_drop_tic) {
        b->ctl.sit_dab = 1.0f;
        const dReal *p = dBodyGetPosition(b->body[BIKE_FRAME]);
        double dx = p[0] - race.start_pos[0], dy = p[1] - race.start_pos[1],
               dz = p[2] - race.start_pos[2];
        if (race.penalty_countdown <= 0 && dx * dx + dy * dy + dz * dz >= 9.0) {
            zv_message_add("15 second false start penalty");
            race.penalty_countdown = race.gate_drop_tic - race.tic + 1920;
        }
    }
    if (race.penalty_countdown > 0) {
        race.penalty_countdown--;
        b->ctl.front_brake = 1.0f;
        b->ctl.rear_brake = 1.0f;
        b->ctl.throttle = 0.0f;
        b->ctl.clutch = 0.0f;
        b->ctl.back_up = 0.0f;
        b->ctl.sit_dab = 1.0f;
    }
}

void race_rider_tic(int s) {
    bike_record *b = &bike_world.bikes[s];
    if (!race.network || race.status[s] == RACE_LOCAL) {
        const dReal *p = dBodyGetPosition(b->body[BIKE_FRONT_WHEEL]);
        if (race_gate_test(s, (float)p[0], (float)p[2])) race_update_order();
    }
    const dReal *f = dBodyGetPosition(b->body[BIKE_FRAME]);
    race_track_distance(s, (float)f[0], (float)f[2]);
    b->gates_passed = race.riders[s].progress;
    b->last_gate_tic = race_pass_tic(s, race.riders[s].progress - 1);
}

void race_clock_tic(void) {
    int before = race.tic;
    race.tic++;
    if (race.network && before % 512 == 510 && !race.results_final) race_update_order();
}

void race_clock_to_bikes(void) {
    bike_world.tic = race.tic;
    bike_world.gate_drop_tic = race.tic >= race.gate_drop_tic ? race.gate_drop_tic : -1;
}

int race_live(int slot) {
    int local = race.local_slot;
    if (slot < 0 || slot >= RACE_SLOTS) return 0;
    if (race.network && local < 0) return race.present[slot];
    if (!race.network || local >= RACE_SLOTS || !race.present[local]) return 1;
    if (!race.present[slot]) return 0;
    if (slot != local && race.tic - race.heard_tic[slot] >= 128) return 0;
    if (race.order_count <= 1 ||
        (race.tic - race.gate_drop_tic) < race.off_course_bias * (float)zv::TICS_PER_SECOND ||
        race_finished(local) || race_off_course(local))
        return 1;
    return !race_finished(slot) && !race_off_course(slot);
}

int race_rider_shown(int slot) {
    if (slot < 0 || slot >= RACE_SLOTS || !race.present[slot]) return 0;
    int st = race.status[slot];
    if (race.network && race.local_slot < 0 && st == RACE_LOCAL) return slot == race.viewed_slot;
    if (st == RACE_LOCAL || st == RACE_ROBOT_DRIVEN) return 1;
    // Replayed riders need history around now.
    int newest = race.newest_state_tic[slot];
    if (newest < 0 || race.tic > newest + 128) return 0;
    return race_live(slot);
}
