// The time trial's attempts with their demo files: the last lap is recorded, the fastest lap
// rides along as the ghost.
#include "session/session.h"

#include "demo/demo_race.h"
#include "race/race.h"

void session_restart_attempt(void) {
    demo_trial_stop();
    race_restart_attempt();
}

void session_trial_abort(float back_up, float throttle, int backing_aborts) {
    if (backing_aborts) {
        if (back_up > 0.5f && !race.backup_latch) {
            race.backup_latch = 1;
            session_restart_attempt();
            race.attempt_state++;
        } else if (back_up < 0.5f) {
            race.backup_latch = 0;
        }
    }
    if (throttle > 0.5f) race.attempt_state = 2;
}

void session_trial_tic(void) {
    race_trial_lap lap = race_time_trial_tic();
    if (!lap.completed) return;
    if (race_trial_lap_kept(&lap, demo_trial_fastest_exists())) demo_trial_keep_last_lap();
    // The field restarts at the lap line with the fastest lap's ghost, and a new recording.
    race_time_trial_clear_field();
    int ghosts = demo_trial_ghost_start();
    race_time_trial_start_field(lap.at, ghosts);
    demo_trial_record_start();
    race_update_order();
}
