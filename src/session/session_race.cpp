// The race set-up on a loaded track, shared by every program that races: limits, lineup, the
// bike of every slot, and the reset at the end.
#include "session/session.h"

#include "demo/demo.h"
#include "demo/demo_race.h"
#include "net/net_client.h"
#include "race/race.h"
#include "robot/robot_race.h"
#include "track/track_erosion.h"

void session_race_limits(int time_limit, int laps) {
    track_erosion_reset(); // a new race starts from the ground as loaded
    race_limits_set(net_track() != nullptr, time_limit, laps);
}

void session_race_lineup(const int *riders) {
    // An offline race, a time trial or a demo started while connected ends the connection.
    if (net_client.open && !race.network) net_disconnect();
    race_lineup_set(riders);
    net_race_lineup();
}

int session_race_bike(int slot) {
    if (net_remote_slot(slot)) return net_bike_create(slot);
    // Without a personality race control never drives a robot: it would stand at the gate with
    // no hands on the controls and fall over. Other riders are marked as no robot, so a slot that
    // held one last race is not driven or judged as one.
    unsigned seed;
    const char *personality = race_robot_personality(slot, &seed);
    robot_race_personality(slot, personality, seed);
    if (race_bike_create(slot)) return 1;
    return demo_race_place_next(slot);
}

void session_race_bikes_done(void) {
    demo_history_clear(); // no state of the last race is replayed
    demo_race_watch_recorder();
}

void session_race_reset(void) {
    // A time trial's reset restarts the attempt, which starts with its demos closed.
    if (race.time_trial) demo_trial_stop();
    race_reset();
    demo_history_clear();
    // Setup drew its own gate drop; a played demo's recorded one replaces it.
    if (demo_playing() && !race.time_trial) race_set_gate_drop(demo_play.gate_drop);
    net_race_reset();
}

void session_race_start(const int *riders, int time_limit, int laps) {
    session_race_limits(time_limit, laps);
    session_race_lineup(riders);
    for (int slot = 0; slot < RACE_SLOTS; slot++)
        session_race_bike(slot);
    session_race_bikes_done();
    session_race_reset();
}

void session_race_end(void) {
    if (race.results_final) return;
    race_retire_player();
    if (race.results_final) demo_race_finish();
}
