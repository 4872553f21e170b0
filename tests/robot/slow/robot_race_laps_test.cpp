// Robots race the default track through the session's tic, with the shipped lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/zv_alloc.h"
#include "bike/bike.h"
#include "bike/bike_shape.h"
#include "data/data_index.h"
#include "race/race.h"
#include "race/race_robots.h"
#include "robot/robot.h"
#include "robot/robot_race.h"
#include "robot/robot_starter.h"
#include "scenes/scenes_race.h"
#include "session/session.h"
#include "track/track_gates.h"
#include "track/track_terrain.h"

namespace {

const char *const TRACK = "tracks/pinehollow";

struct race_result {
    int completed;            // riders with all laps
    std::vector<double> laps; // every lap time of every rider, slot order
    int tics;
    int crashes; // falls of all riders together
    char hash[41];
};

// A race of n robots at one skill from the middle of the grid (the first robot's slot is
// returned; -1 when the race could not be set up), on fresh ground with fresh lines: the last
// race's ruts and line credits would change this one. human puts the player beside them.
int setup_race(int n, int skill, unsigned seed, int laps, int human = 0) {
    if (!track_terrain_load((std::string("@") + TRACK).c_str()) || !robot_lines_load(TRACK, skill))
        return -1;
    bike_world_destroy();
    bike_world_create();
    bike_shape_register_stock();
    race_free();
    memset(&race, 0, sizeof race);
    scenes_field field = {n, laps, seed, human, 0, 0};
    return scenes_race_start(&field);
}

// One race of n robots at one skill; riders not home after limit_s seconds are left where they are.
race_result run_race(int n, int skill, unsigned seed, int laps, double limit_s) {
    race_result res = {};
    int first = setup_race(n, skill, seed, laps);
    if (first < 0) return res;
    int limit = race.gate_drop_tic + (int)(limit_s * 128);
    while (race.tic < limit && !race.results_final)
        session_tic();
    for (int s = first; s < first + n; s++) {
        int done = race_laps_completed(s);
        res.completed += done >= laps;
        res.crashes += bike_world.bikes[s].crash_count;
        for (int k = 1; k <= done; k++)
            res.laps.push_back(race_lap_time(s, k));
    }
    res.tics = race.tic;
    scenes_race_hash(res.hash);
    return res;
}

class RobotRaceLaps : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("ZV_HOME", ZV_BINARY_DIR, 0);
        // Lines a game or an earlier run saved in the user's home would stand in for the
        // shipped ones: give the races a home of their own.
        char tmpl[] = "/tmp/zv_race_laps_XXXXXX";
        if (mkdtemp(tmpl)) {
            home = tmpl;
            setenv("XDG_DATA_HOME", tmpl, 1);
        }
        data_root_reset();
        data_index_build();
        ok = track_terrain_load((std::string("@") + TRACK).c_str());
        track_gates_load(TRACK);
        ok = ok && gates.valid;
        robot_learning = 0; // the shipped lines stay as shipped, so runs repeat
    }
    static void TearDownTestSuite() {
        race_free();
        bike_world_destroy();
        robot_lines_free();
        track_gates_clear();
        track_terrain_free();
        std::error_code ignored;
        if (!home.empty()) std::filesystem::remove_all(home, ignored);
    }
    static int ok;
    static std::string home;
};
int RobotRaceLaps::ok = 0;
std::string RobotRaceLaps::home;

double mean(const std::vector<double> &v) {
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / v.size();
}

// Three laps take an expert about eight minutes on this track; ten leave room for falls.
TEST_F(RobotRaceLaps, OneExpertCompletesThreeLapsAndTheSameSeedRepeats) {
    ASSERT_TRUE(ok);
    race_result a = run_race(1, 2, 1, 3, 600);
    EXPECT_EQ(a.completed, 1);
    ASSERT_EQ(a.laps.size(), 3u);
    race_result b = run_race(1, 2, 1, 3, 600);
    EXPECT_EQ(a.tics, b.tics);
    EXPECT_EQ(a.laps, b.laps);
    fprintf(stderr, "expert laps: %.2f %.2f %.2f s\n", a.laps[0], a.laps[1], a.laps[2]);
}

// The simulation is deterministic: the same seeded race of 8 robots ends in the same state, and
// that state is pinned, so a change that moves any bike by a bit shows here. Change the constant
// only on purpose, saying why in the commit.
TEST_F(RobotRaceLaps, EightRobotsOverOneMinuteEndInThePinnedState) {
    ASSERT_TRUE(ok);
    race_result a = run_race(8, 2, 5, 2, 60);
    race_result b = run_race(8, 2, 5, 2, 60);
    EXPECT_STREQ(a.hash, b.hash);
    EXPECT_STREQ(a.hash, "2f1870802c07416dfe8d6c24db401e9dd54d76a6");
}

TEST_F(RobotRaceLaps, SevenOfEightExpertsCompleteThreeLapsInTwelveMinutes) {
    ASSERT_TRUE(ok);
    race_result r = run_race(8, 2, 3, 3, 720);
    fprintf(stderr, "8 experts: %d completed 3 laps, mean lap %.2f s over %zu laps\n", r.completed,
            mean(r.laps), r.laps.size());
    EXPECT_GE(r.completed, 7);
}

// Each skill's lines are faster than the last, and the robots must turn that into lap times:
// experts clearly ahead of amateurs, amateurs of novices.
TEST_F(RobotRaceLaps, LapTimesPerSkill) {
    ASSERT_TRUE(ok);
    static const char *const skill[3] = {"novice", "amateur", "expert"};
    double lap[3];
    for (int k = 0; k < 3; k++) {
        race_result r = run_race(4, k, 5, 2, 600);
        lap[k] = mean(r.laps);
        fprintf(stderr, "%s: %d of 4 completed 2 laps, mean lap %.2f s over %zu laps, %d crashes\n",
                skill[k], r.completed, lap[k], r.laps.size(), r.crashes);
        EXPECT_GE(r.completed, 3) << skill[k];
        // The default track is made for riders of every skill: a feature that throws robots off
        // every lap (as a too steep face once did, at about one fall per lap) shows up here.
        EXPECT_LE(r.crashes, 2) << skill[k] << " robots fell in 8 laps";
    }
    EXPECT_LT(lap[1], 0.95 * lap[0]) << "amateurs are not clearly faster than novices";
    EXPECT_LT(lap[2], 0.95 * lap[1]) << "experts are not clearly faster than amateurs";
}

} // namespace

namespace {

long store_runs(void) {
    long runs = 0;
    for (int i = 0; i < robot_lines.sections * ROBOT_SLOTS; i++)
        runs += robot_lines.lines[i].count > 0 ? robot_lines.lines[i].runs : 0;
    return runs;
}

// Angle between the frame's horizontal heading and a horizontal direction (dx, dz), 0..pi.
double heading_off(const bike_record *b, double dx, double dz) {
    dVector3 f;
    dBodyVectorToWorld(b->body[BIKE_FRAME], 0, 0, -1, f);
    double a = std::atan2(f[2], f[0]) - std::atan2(dz, dx);
    return std::fabs(std::remainder(a, 2 * M_PI));
}

} // namespace

// A robot that falls gets up and earns runs again on the sections after its fall: its trouble
// counts against the section it happened in, and the next gate starts it clean.
TEST_F(RobotRaceLaps, ARobotThatCrashesIsCreditedRunsAgainAfterItRecovers) {
    ASSERT_TRUE(ok);
    robot_learning = 1;
    int s = setup_race(1, 2, 7, 1);
    ASSERT_GE(s, 0);
    bike_record *b = &bike_world.bikes[s];
    while (race.tic < race.gate_drop_tic + 30 * 128)
        session_tic();
    bike_crash(b);
    long at_crash = store_runs();
    int progress_at_crash = race.riders[s].progress;
    while (race.tic < race.gate_drop_tic + 90 * 128)
        session_tic();
    robot_learning = 0;
    EXPECT_FALSE(bike_crashed(b));
    EXPECT_GT(race.riders[s].progress, progress_at_crash + 4) << "it rode on after the fall";
    EXPECT_GE(store_runs(), at_crash + 3) << "and was credited runs again";
}

// Stopped and propped on a foot after a fall, a rider with "Realign After Fall" is turned toward
// the track; without it the bike stays as it lies.
TEST_F(RobotRaceLaps, RealignTurnsAProppedBikeTowardTheTrack) {
    ASSERT_TRUE(ok);
    double turned[2];
    for (int realign = 0; realign < 2; realign++) {
        int s = setup_race(0, 2, 3, 1, 1);
        ASSERT_GE(s, 0);
        ASSERT_EQ(race.status[s], RACE_LOCAL);
        bike_record *b = &bike_world.bikes[s];
        while (race.tic < race.gate_drop_tic + 128)
            session_tic();
        // Past the first gate, at the second checkpoint, crosswise to the track and leaning 30
        // degrees to the side it would fall.
        race_rider_set_progress(s, 1);
        const gates_checkpoint &cp =
            gates.checkpoints[track_gates_sequence_checkpoint(race_position_entry(1))];
        double dx = cp.direction[0], dz = cp.direction[2], dl = std::hypot(dx, dz);
        dx /= dl;
        dz /= dl;
        // Facing across the track (its forward axis is (dz, 0, -dx)), rolled about that axis.
        double h = std::atan2(-dz, dx);
        dMatrix3 yaw, roll, r;
        dRFromAxisAndAngle(yaw, 0, 1, 0, h);
        dRFromAxisAndAngle(roll, dz, 0, -dx, 0.52);
        dMultiply0_333(r, roll, yaw);
        bike_reset(b);
        for (int i = 0; i < BIKE_BODIES; i++) {
            const dReal *p = dBodyGetPosition(b->body[i]);
            dVector3 q;
            dMultiply0_331(q, r, p);
            dBodySetPosition(b->body[i], q[0], q[1], q[2]);
            dBodySetRotation(b->body[i], r);
        }
        double x = cp.origin[0] - 20 * dx, z = cp.origin[2] - 20 * dz;
        bike_move(b, x, track_terrain_height((float)x, (float)z), z);
        bike_lift_clear(b);
        b->applied.flags = realign ? b->applied.flags | BIKE_FLAG_REALIGN | BIKE_FLAG_AUTO_DAB
                                   : b->applied.flags & ~BIKE_FLAG_REALIGN;
        double before = heading_off(b, dx, dz);
        for (int t = 0; t < 128; t++)
            session_tic();
        turned[realign] = before - heading_off(b, dx, dz);
    }
    fprintf(stderr, "turned toward the track: %.2f rad without realign, %.2f with\n", turned[0],
            turned[1]);
    EXPECT_GT(turned[1], 0.5);
    EXPECT_LT(std::fabs(turned[0]), 0.3);
}

std::string store_text(void) {
    int len = 0;
    char *t = robot_lines_format(&len);
    std::string s(t ? t : "", t ? (size_t)len : 0);
    zv_free(t);
    return s;
}

// Lines learned over a long race (runs and failures of eight robots, and the sections of one
// rider learned from as a player's) are written to the home folder and read back whole: the
// file gives back every section as it was, and no line holds a time a file cannot give back.
TEST_F(RobotRaceLaps, LinesLearnedInALongRaceReadBackWhole) {
    ASSERT_TRUE(ok);
    robot_learning = 1;
    int first = setup_race(8, 2, 11, 3);
    ASSERT_GE(first, 0);
    int teacher = first + 3;
    robot_set_teacher(teacher, 1);
    std::string shipped = store_text();
    while (race.tic < race.gate_drop_tic + 420 * 128 && !race.results_final)
        session_tic();
    robot_set_teacher(teacher, 0);
    robot_learning = 0;
    std::string learned = store_text();
    ASSERT_TRUE(robot_lines.changed);
    ASSERT_NE(learned, shipped);
    for (int i = 0; i < robot_lines.sections * ROBOT_SLOTS; i++) {
        const robot_line &l = robot_lines.lines[i];
        if (l.count <= 0) continue;
        EXPECT_GT(l.t1, 0) << "line " << i;
        EXPECT_GE(l.t2, l.t1) << "line " << i;
        EXPECT_GE(l.sum_t1, 0) << "line " << i;
        EXPECT_GE(l.fastest_t1, 0) << "line " << i;
    }
    ASSERT_TRUE(robot_lines_save(TRACK, 2));
    robot_lines_free();
    ASSERT_TRUE(robot_lines_load(TRACK, 2));
    EXPECT_EQ(store_text(), learned);
    // The races after this one ride the shipped lines again.
    std::error_code ignored;
    std::filesystem::remove(home + "/Zelvo/" + TRACK + "/lines_expert", ignored);
}

// A time trial puts its rider back behind the lap line after every lap: line learning follows
// it, so each timed lap is counted from the lap line and taught as the first was (it learned
// nothing more after the first timed lap, and counted the rider a lap ahead of itself).
TEST_F(RobotRaceLaps, LearningFollowsATimeTrialBackToTheLapLine) {
    ASSERT_TRUE(ok);
    ASSERT_TRUE(robot_lines_load(TRACK, 2));
    bike_world_destroy();
    bike_world_create();
    bike_shape_register_stock();
    race_free();
    memset(&race, 0, sizeof race);
    race_seed(7);
    session_race_limits(0, 0);
    session_race_lineup(nullptr); // a time trial
    ASSERT_TRUE(session_race_bike(0));
    session_race_bikes_done();
    session_race_reset();
    // A robot rides the trial, learned from as a player is.
    race.status[0] = RACE_ROBOT_DRIVEN;
    robot_set_personality(0, "mike", 7);
    robot_reset_slot(0);
    robot_set_teacher(0, 1);
    robot_learning = 1;
    int limit = race.tic + 420 * 128, at_lap_line = -1;
    while (race.last_lap == 0 && race.tic < limit) {
        session_tic();
        if (at_lap_line < 0 && race.riders[0].progress == track_gates_first()) {
            session_tic(); // learning looks at a pass on the tic after it
            at_lap_line = robot_race_section(0);
        }
    }
    ASSERT_GT(race.last_lap, 0) << "no timed lap in 420 s";
    ASSERT_GT(at_lap_line, 0);
    int sequence = robot_lines.next_sequence;
    session_tic();
    EXPECT_EQ(robot_race_section(0), at_lap_line) << "counted from the lap line again";
    // Two gates on, the lap's first section has been offered: whatever was learned since is a
    // whole section, a sample every 32 tics from gate to gate.
    int learned = 0;
    while (robot_race_section(0) < at_lap_line + 2 && race.tic < limit)
        session_tic();
    robot_learning = 0;
    ASSERT_EQ(robot_race_section(0), at_lap_line + 2);
    for (int i = 0; i < robot_lines.sections * ROBOT_SLOTS; i++) {
        const robot_line &l = robot_lines.lines[i];
        if (l.count <= 0 || l.sequence <= sequence) continue;
        learned++;
        EXPECT_LE(l.count, l.t1 / 32 + 2) << "line " << i;
        EXPECT_GE(l.count, l.t1 / 32 - 1) << "line " << i;
    }
    EXPECT_GT(learned, 0);
}

// The sequence numbers of every section's lines.
std::vector<std::vector<int>> section_lines(void) {
    std::vector<std::vector<int>> out(robot_lines.sections);
    for (int s = 0; s < robot_lines.sections; s++)
        for (int k = 0; k < ROBOT_SLOTS; k++)
            if (robot_line_at(s, k)->count > 0) out[s].push_back(robot_line_at(s, k)->sequence);
    return out;
}

// Moving a checkpoint in the editor empties only the sections that run through it: the others
// keep their lines (learned statistics and all) under their numbers.
TEST_F(RobotRaceLaps, AMovedCheckpointEmptiesOnlyTheSectionsThroughIt) {
    ASSERT_TRUE(ok);
    ASSERT_TRUE(robot_lines_load(TRACK, 2));
    std::vector<std::vector<int>> before = section_lines();
    // The checkpoint that closes the third section of the normal lap, moved 5 ft along x.
    int f = gates.first_count, majors = 0, cp = -1;
    for (int e = f; e < f + gates.normal_count && cp < 0; e++)
        if (gates.sequence[e] < GATES_MARK && ++majors == 3) cp = gates.sequence[e];
    ASSERT_GE(cp, 0);
    gates.checkpoints[cp].origin[0] += 5;
    int through = 0; // its places in the sequences: each opens one section and closes another
    for (int e = 0; e < f + gates.normal_count; e++)
        through += gates.sequence[e] == cp;
    int kept = robot_lines_regate();
    std::vector<std::vector<int>> after = section_lines();
    ASSERT_EQ(after.size(), before.size());
    int emptied = 0;
    for (size_t s = 0; s < after.size(); s++) {
        if (after[s].empty()) {
            emptied++;
            continue;
        }
        EXPECT_EQ(after[s], before[s]) << "section " << s;
    }
    EXPECT_EQ(kept, (int)after.size() - emptied);
    EXPECT_EQ(emptied, 2 * through) << kept << " kept";
    EXPECT_TRUE(robot_starter_needed());
    // The gates and lines as loaded, for the tests after this one.
    track_gates_load(TRACK);
    ASSERT_TRUE(robot_lines_load(TRACK, 2));
}
