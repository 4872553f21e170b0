// Demo playback as the race runs it, over arbitrary demos: the demo is read, its riders get bikes
// on a small flat ground, and the race is stepped through the demo (the race tic, which poses
// riders from the history and lets the reader move the clock), with a rewind and a seek by records
// on the way. The race clock must stay where a race clock can be.
#include <cstdint>
#include <cstring>

#include "bike/bike.h"
#include "bike/bike_shape.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "race/race.h"
#include "session/session.h"
#include "track/track_terrain.h"

namespace {

const int RIDERS = 2, TICS = 96;

void clear_bikes(void) {
    for (int s = 0; s < RACE_SLOTS; s++)
        if (bike_world.bikes[s].present) bike_destroy(&bike_world.bikes[s]);
    race_free();
    memset(&race, 0, sizeof race);
}

void step(int tics) {
    for (int n = 0; n < tics; n++) {
        session_tic();
        if (race.tic < 0 || race.tic > DEMO_TIC_MAX + RACE_TIME_TRIAL_TIC + 4 * TICS)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready;
    if (!ready) {
        ready = track_terrain_create(4, 2.0f, nullptr) && bike_world_create();
        bike_shape_register_stock();
    }
    if (!ready || size > (1u << 20)) return 0;
    clear_bikes();
    demo_history_clear();
    if (!demo_play_open_buffer(data, (int)size)) return 0;
    int lineup[RACE_SLOTS] = {};
    race_limits_set(0, demo_play.time_limit, demo_play.laps > 0 ? demo_play.laps : 1);
    race_lineup_set(lineup);
    for (int r = 0; r < demo_play.rider_count && r < RIDERS; r++)
        demo_place_rider(r, r);
    race.time_trial = size & 1;
    race_reset();
    demo_play.time_trial = race.time_trial;
    step(TICS);
    if (demo_play.version == 6)
        demo_play_rewind_to(race.tic - 129);
    else
        demo_play_seek_records(race.tic / 2);
    demo_history_clear();
    step(TICS / 2);
    demo_play_close();
    return 0;
}
