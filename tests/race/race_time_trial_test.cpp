// Time-trial attempts: where a restart puts the rider, aborting by backing up, and the lap
// bookkeeping that keeps the best lap and decides when the lap's demo becomes the fastest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "demo/demo.h"
#include "race/race.h"
#include "session/session.h"
#include "scenes/scenes_ride.h"
#include "track/track_gates.h"
#include "track/track_terrain.h"

namespace {

int kept, fastest_exists;

class TimeTrial : public ::testing::Test {
  protected:
    void SetUp() override {
        race_free();
        memset(&race, 0, sizeof race);
        kept = fastest_exists = 0;
        // Checkpoints every 20 ft along +x at z = 100, pointing along +x; 4 a lap.
        std::string s = "checkpoints:\n";
        for (int i = 0; i < 4; i++)
            s += "3 [ " + std::to_string(40 + i * 20) + " 0 100 ] [ 3 0 0 ]\n";
        s += "firstlap: 0 1 2 3\nnormallap: 0 1 2 3\n";
        ASSERT_EQ(track_gates_parse(s.data(), s.size()), 1);
    }
    void TearDown() override {
        race_free();
        memset(&race, 0, sizeof race);
        track_gates_clear();
        scenes_ride_end();
    }
    static void cross(int p, int t) {
        race.tic = t;
        int cp = track_gates_sequence_checkpoint(race_position_entry(p));
        race_gate_test(0, gates.checkpoints[cp].origin[0] + 0.5f, gates.checkpoints[cp].origin[2]);
    }
    static void start(void) {
        race_limits_set(0, 0, 0);
        race_lineup_set(nullptr);
        race_reset();
    }
    // The lap step of the tic with a fastest-lap file or not: the lap's demo is kept when the
    // race says so, and the field restarts with no ghost.
    static race_trial_lap lap_step(void) {
        race_trial_lap lap = race_time_trial_tic();
        if (!lap.completed) return lap;
        kept += race_trial_lap_kept(&lap, fastest_exists);
        race_time_trial_clear_field();
        race_time_trial_start_field(lap.at, 0);
        race_update_order();
        return lap;
    }
};

TEST_F(TimeTrial, SetupStartsLateWithTheRiderBeforeTheLapLine) {
    scenes_ride_flat(7, 2.0f);
    ASSERT_EQ(race_bike_create(0), 0); // empty lineup yet
    race_limits_set(0, 0, 0);
    race_lineup_set(nullptr);
    ASSERT_EQ(race_bike_create(0), 1);
    // A demo left playing goes with the attempt's restart at the end of setup.
    static const char demo[] = "ZV06 0 0 1 1792\ntrk\n";
    ASSERT_EQ(demo_play_open_buffer((const uint8_t *)demo, sizeof demo - 1), 1);
    session_race_reset();
    EXPECT_EQ(race.time_trial, 1);
    EXPECT_EQ(race.tic, RACE_TIME_TRIAL_TIC);
    EXPECT_EQ(race.attempt_state, 3);
    EXPECT_FALSE(demo_playing());
    // Attempt state 2: two positions before the end of the normal lap, checkpoint 2.
    const dReal *p = dBodyGetPosition(bike_world.bikes[0].body[BIKE_FRAME]);
    EXPECT_NEAR(p[0], 80.0, 5.0);
    EXPECT_NEAR(p[2], 100.0, 1.0);
    EXPECT_EQ(race.riders[0].progress, 3); // F - 1
    dVector3 fwd;
    dBodyVectorToWorld(bike_world.bikes[0].body[BIKE_FRAME], 0, 0, -1, fwd);
    EXPECT_GT(fwd[0], 0.99); // facing along the checkpoint direction
}

TEST_F(TimeTrial, NoLapFallsBackToTheGrid) {
    scenes_ride_flat(7, 2.0f);
    gates.valid = 0; // a track without a valid lap: N = 0
    race_limits_set(0, 0, 0);
    race_lineup_set(nullptr);
    ASSERT_EQ(race_bike_create(0), 1);
    race_reset();
    const dReal *p = dBodyGetPosition(bike_world.bikes[0].body[BIKE_FRAME]);
    EXPECT_NEAR(p[0], terrain.extent / 2, 5.0);
    EXPECT_NEAR(p[2], terrain.extent / 2, 5.0);
    EXPECT_EQ(race.riders[0].progress, 0);
    EXPECT_FALSE(race_time_trial_tic().completed); // nothing to divide by
}

TEST_F(TimeTrial, BackingUpAbortsOncePerPress) {
    start();
    race.attempt_state = 3;
    session_trial_abort(1.0f, 0.0f, 1);
    EXPECT_EQ(race.attempt_state, 4);
    session_trial_abort(1.0f, 0.0f, 1); // still held
    EXPECT_EQ(race.attempt_state, 4);
    session_trial_abort(0.0f, 0.0f, 1);
    session_trial_abort(0.8f, 0.0f, 1);
    EXPECT_EQ(race.attempt_state, 5);
    session_trial_abort(0.0f, 0.9f, 1);
    EXPECT_EQ(race.attempt_state, 2);
    session_trial_abort(1.0f, 0.0f, 0); // option off
    EXPECT_EQ(race.attempt_state, 2);
}

TEST_F(TimeTrial, LapsKeepTheBestTimeAndTheFastestDemo) {
    start();
    int t = RACE_TIME_TRIAL_TIC;
    // The run-up crosses the lap line: lap 1, untimed; there is no fastest lap yet.
    race_time_trial_note();
    cross(3, t + 100);
    race.tic++;
    race_trial_lap first = lap_step();
    EXPECT_TRUE(first.completed);
    EXPECT_FALSE(first.timed);
    EXPECT_EQ(first.at, t + 100);
    EXPECT_EQ(race.last_lap, 0);
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(race.riders[0].progress, 4);
    // A full lap of 1000 tics.
    fastest_exists = 1;
    for (int p = 4; p < 8; p++) {
        race_time_trial_note();
        cross(p, t + 100 + 250 * (p - 3));
        race.tic++;
        lap_step();
    }
    EXPECT_EQ(race.last_lap, 1000);
    EXPECT_EQ(race.best_lap, 1000);
    EXPECT_EQ(kept, 2); // the ghost (none here) had not got as far
    // A slower lap keeps the best; a lap with a skipped checkpoint has no time.
    for (int p = 4; p < 8; p++) {
        race_time_trial_note();
        cross(p, t + 1100 + 300 * (p - 3));
        race.tic++;
        lap_step();
    }
    EXPECT_EQ(race.last_lap, 1200);
    EXPECT_EQ(race.best_lap, 1000);
    race_time_trial_note();
    cross(4, t + 3000);
    cross(6, t + 3100);
    cross(7, t + 3200);
    race.tic++;
    lap_step();
    EXPECT_EQ(race.last_lap, 1200);
    EXPECT_EQ(kept, 3); // an untimed lap only replaces a missing file
}

} // namespace
