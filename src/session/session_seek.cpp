// Rewinding and skipping a played demo: the reader moves, and the race follows by simulating
// (a skip) or by forgetting what came after the new time (a rewind).
#include "session/session.h"

#include "base/zv_shared.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "race/race.h"
#include "track/track_roost.h"

namespace {

// A skip simulates the second: the race tics of it, with the roost off meanwhile.
void skip_forward(int x) {
    int density = roost.density;
    roost.density = 0;
    int until = race.tic + x * zv::TICS_PER_SECOND;
    // Bounded: a race tic that fails to advance the clock must not hang the skip.
    for (int n = 0; race.tic < until && n < 4 * zv::TICS_PER_SECOND; n++)
        session_tic();
    roost.density = density;
}

// Every rider forgets the gate passes after the target; the results become unofficial again.
void forget_after(int target) {
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.present[s]) {
            race_rider *r = &race.riders[s];
            while (r->progress > 0 && race_pass_tic(s, r->progress - 1) > target)
                r->progress--;
            // skipped positions just before the kept ones go too
            while (r->progress > 0 && race_pass_tic(s, r->progress - 1) < 0)
                r->progress--;
            r->finished = 0;
        }
    race.results_final = 0;
    race_update_order();
}

} // namespace

int session_seek(int x) {
    if (!demo_playing() || demo_recording_active()) return 0;
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.present[s] && race.status[s] != RACE_REPLAYED) return 0;
    int before = race.tic;
    int target = race.tic - 1 + x * zv::TICS_PER_SECOND;
    if (target < 0) target = 0;
    if (x > 0 && (demo_play.version == 6 || demo_race.accurate_skip)) {
        skip_forward(x);
        return 1;
    }
    if (demo_play.version == 6)
        demo_play_rewind_to(target);
    else
        demo_play_seek_records(target);
    if (target < before) forget_after(target);
    race.tic = target;
    demo_history_clear();
    demo_play_tic(&race.tic);
    session_tic();
    return 1;
}
