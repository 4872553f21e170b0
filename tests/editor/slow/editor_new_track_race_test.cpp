// A track made with "New Track", given a lap of checkpoints in the editor with pointer drags and
// saved, loads again from the home folder and races: robots get starter lines for it and ride
// two laps to the finish.
#include "../editor_fixture.h"

#include "bike/bike.h"
#include "bike/bike_input_ride.h"
#include "editor/editor_new_track.h"
#include "race/race.h"
#include "race/race_robots.h"
#include "robot/robot.h"
#include "robot/robot_race.h"
#include "robot/robot_starter.h"
#include "session/session.h"

namespace editor_test {
namespace {

class NewTrackRace : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The game's own data: the default track's ground types and lighting, bikes, shapes.
        setenv("ZV_HOME", ZV_BINARY_DIR, 1);
        data_root_reset();
    }
    void TearDown() override {
        race_free();
        bike_world_destroy();
        robot_lines_free();
        EditorFixture::TearDown();
    }
};

TEST_F(NewTrackRace, EditedAndSavedItRacesWithRobots) {
    char dir[64];
    data_index_build();
    ASSERT_EQ(editor_new_track("loop", 513, 0, 0, dir, sizeof dir), 1);
    load(dir);
    ASSERT_EQ(gates.checkpoint_count, 1);
    // A lap around the east half: up from the gate, across, down the side and back past the
    // gate. The gate line is at z = 288 (three quarters down), riders facing -z.
    key('9');
    const float cps[][4] = {{192, 120, 0, -30},
                            {300, 70, 30, 0},
                            {330, 200, 0, 30},
                            {270, 335, -30, 0},
                            {185, 330, -20, -20}};
    for (const auto &c : cps)
        drag(c[0], c[1], c[0] + c[2], c[1] + c[3]);
    ASSERT_EQ(gates.checkpoint_count, 6);
    ASSERT_TRUE(gates.valid);
    key('s');
    ASSERT_STREQ(editor.status, "Saved!");
    editor_stop();

    // The track as saved, as the race server's headless races load one.
    load(dir);
    editor_stop();
    ASSERT_EQ(gates.first_length, 6);
    const int skill = 1, robots = 4;
    robot_lines_load(dir, skill);
    bike_world_destroy();
    bike_world_create();
    bike_shape_register_stock();
    ASSERT_EQ(session_starter_make(dir, skill), 1) << robot_starter_problem();

    race_free();
    memset(&race, 0, sizeof race);
    int lineup[RACE_SLOTS] = {};
    for (int s = 2; s < 2 + robots; s++)
        lineup[s] = RACE_ROBOT;
    race_seed(5);
    race_robots_shuffle(5);
    race_limits_set(0, 0, 2);
    race_lineup_set(lineup);
    for (int s = 2; s < 2 + robots; s++) {
        ASSERT_TRUE(race_bike_create(s));
        robot_set_personality(s, "travis", 100 + (unsigned)s);
        robot_reset_slot(s);
    }
    race_reset();
    int limit = race.gate_drop_tic + 240 * 128;
    while (race.tic < limit && !race.results_final)
        session_tic();
    EXPECT_TRUE(race.results_final);
    for (int s = 2; s < 2 + robots; s++) {
        EXPECT_TRUE(race_finished(s)) << s;
        EXPECT_EQ(race_laps_completed(s), 2) << s;
    }
    fprintf(stderr, "race over after %.1f s\n", (race.tic - race.gate_drop_tic) / 128.0);
}

} // namespace
} // namespace editor_test
