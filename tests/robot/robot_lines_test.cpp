// The line store, its file, costs, scores, picking and learning.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "base/zv_alloc.h"
#include "platform/platform.h"
#include "robot/robot.h"

namespace {

// Builds n samples along +x from x0 at height 0.5 and a fixed z, step feet apart, all at one speed
// with no roll. For example, straight(0, 0, 5, 4, 30) puts samples at x = 0, 4, 8, 12 and 16, so a
// second line starting at x = 16 begins where the first ends.
std::vector<robot_sample> straight(float x0, float z, int n, float step, float speed) {
    std::vector<robot_sample> v(n);
    for (int i = 0; i < n; i++)
        v[i] = {{x0 + step * i, 0.5f, z}, speed, 0.0f};
    return v;
}

// A closed circle: its end meets its start, so it chains onto itself (and onto its twins).
std::vector<robot_sample> loop(float cx, float r, int n, float speed) {
    // n + 1 samples so that the last one, at angle 2π, falls back on the first point. That closure
    // is what lets the loop chain onto itself.
    std::vector<robot_sample> v(n + 1);
    for (int i = 0; i <= n; i++) {
        double a = 2 * M_PI * i / n;
        v[i] = {{(float)(cx + r * std::cos(a)), 1.0f, (float)(r * std::sin(a))}, speed, 0.1f};
    }
    return v;
}

// Fakes a line's history so that the mean t1 is mean and the mean t2 is twice it. For example,
// set_runs(0, 5, 4, 1500) gives sum_t1 6000 and sum_t2 12000. With runs 0 both sums are 0 whatever
// mean is.
void set_runs(int section, int slot, int runs, int mean, int failures = 0) {
    robot_line *l = robot_line_at(section, slot);
    l->runs = runs;
    l->sum_t1 = runs * mean;
    l->sum_t2 = runs * mean * 2;
    l->failures = failures;
}

// Copies the formatted store into a string and frees the buffer with zv_free. A null result gives
// an empty string instead of constructing from null.
std::string format_store() {
    int len = 0;
    char *t = robot_lines_format(&len);
    std::string s(t ? t : "", t ? len : 0);
    zv_free(t);
    return s;
}

// Passes the text's exact length, so the parser never relies on a terminating zero. The tests
// treat a result of 1 as read and 0 as rejected.
int parse(const std::string &s) {
    return robot_lines_parse(s.data(), (int)s.size());
}

// Each test starts from a store reset with robot_lines_reset(2, 3), whose formatted header reads
// "ct03 5". Each test frees the store afterwards so no lines leak into the next test.
class RobotLines : public ::testing::Test {
  protected:
    void SetUp() override { robot_lines_reset(2, 3); }
    void TearDown() override { robot_lines_free(); }
};

TEST_F(RobotLines, WriteReadWriteIsByteIdentical) {
    auto a = straight(0.1234567f, -3.3f, 7, 4.1f, 31.25f);
    a[2].speed = -12.5f; // airborne sample
    a[3].roll = -0.37f;
    ASSERT_TRUE(robot_line_set(0, 0, a.data(), 7, 300, 700));
    ASSERT_TRUE(robot_line_set(0, 1, a.data(), 3, 310, 720));
    ASSERT_TRUE(robot_line_set(4, 0, a.data(), 5, 1234, 2345));
    set_runs(4, 0, 7, 1200, 2);
    robot_line_at(4, 0)->fastest_t1 = 1100;
    // The first text is also checked as a prefix: version and section count, section 0's line
    // count 2, then the 7-sample line's record (times 300 and 700, zero statistics, fastest times
    // 1000000) and its opening bracket.
    std::string first = format_store();
    EXPECT_EQ(first.rfind("ct03 5\n2\n7 300 700 0 1000000 1000000 0 0 0\n[", 0), 0u)
        << first.substr(0, 80);
    // Resetting before each parse makes the store hold only what was read. Formatting the result
    // again must then reproduce the text exactly, including the negative airborne speed, the roll,
    // and section 4's failures and fastest time.
    ASSERT_TRUE(robot_lines_reset(2, 3));
    ASSERT_EQ(parse(first), 1);
    std::string second = format_store();
    ASSERT_TRUE(robot_lines_reset(2, 3));
    ASSERT_EQ(parse(second), 1);
    EXPECT_EQ(format_store(), second);
    EXPECT_EQ(second, first);
    EXPECT_EQ(robot_line_at(4, 0)->failures, 2);
    EXPECT_EQ(robot_line_at(4, 0)->fastest_t1, 1100);
    EXPECT_FLOAT_EQ(robot_line_at(0, 0)->samples[2].speed, -12.5f);
}

// Tabs, runs of spaces and blank lines all separate fields. Section 0 lists 50 lines but only
// ROBOT_SLOTS are kept, so slot 44 holds the 45th line, t1 = 100 + 44. The closing "0 0 0 0" gives
// the other four sections no lines.
TEST_F(RobotLines, ReadingAcceptsAnyWhiteSpaceAndKeepsFirst45) {
    std::string s = "ct03   5\n\n 50\n";
    for (int i = 0; i < 50; i++)
        s += "1\t" + std::to_string(100 + i) + " 200 0 1000000 1000000 0 0 0 [ 1 2 3 ]  4 0.5\n";
    s += "0 0 0 0\n";
    ASSERT_EQ(parse(s), 1);
    EXPECT_EQ(robot_lines.counts[0], ROBOT_SLOTS);
    EXPECT_EQ(robot_line_at(0, 44)->t1, 144);
    EXPECT_FLOAT_EQ(robot_line_at(0, 44)->samples[0].pos[2], 3.0f);
    EXPECT_EQ(robot_lines.counts[1], 0);
}

// Each bad record stops the read, yet parse still returns 1 and keeps every complete line before
// it.
TEST_F(RobotLines, BadRecordsStopReadingAndKeepWhatWasRead) {
    const char *good = "1 100 200 0 1000000 1000000 0 0 0\n[1 2 3] 4 5\n";
    // Negative line count in section 1.
    ASSERT_EQ(parse(std::string("ct03 5\n1\n") + good + "-3\n"), 1);
    EXPECT_EQ(robot_line_at(0, 0)->t1, 100);
    EXPECT_EQ(robot_lines.counts[1], 0);
    // An absurd sample count never allocates for it.
    ASSERT_TRUE(robot_lines_reset(2, 3));
    // The second line claims 2000000000 samples, and reading stops without storing it, leaving one
    // line.
    ASSERT_EQ(parse(std::string("ct03 5\n2\n") + good + "2000000000 1 2 0 1000000 1000000 0 0 0\n"),
              1);
    EXPECT_EQ(robot_lines.counts[0], 1);
    // Negative statistics and a non-finite number.
    ASSERT_TRUE(robot_lines_reset(2, 3));
    ASSERT_EQ(
        parse(std::string("ct03 5\n2\n") + good + "1 1 2 -4 1000000 1000000 0 0 0\n[1 2 3] 4 5\n"),
        1);
    EXPECT_EQ(robot_lines.counts[0], 1);
    ASSERT_TRUE(robot_lines_reset(2, 3));
    // 3e999 overflows a float to infinity, and that line is refused like the negative field above
    // it.
    ASSERT_EQ(parse(std::string("ct03 5\n2\n") + good +
                    "1 1 2 0 1000000 1000000 0 0 0\n[1 2 3e999] 4 5\n"),
              1);
    EXPECT_EQ(robot_lines.counts[0], 1);
    // A truncated file.
    ASSERT_TRUE(robot_lines_reset(2, 3));
    // The only line is cut off inside its samples, so section 0 keeps nothing.
    ASSERT_EQ(parse(std::string("ct03 5\n1\n1 100 200 0 1000000 1000000 0 0 0\n[1 2")), 1);
    EXPECT_EQ(robot_lines.counts[0], 0);
    // The log says which section was bad and what was kept.
    std::string log = "/tmp/zv_lines_log_" + std::to_string(getpid());
    setenv("QUVA_LOGFILE", log.c_str(), 1);
    platform_log_reset();
    ASSERT_TRUE(robot_lines_reset(2, 3));
    ASSERT_EQ(parse(std::string("ct03 5\n1\n") + good + "1\n" + good + "x\n"), 1);
    EXPECT_EQ(robot_lines.counts[1], 1);
    platform_log(nullptr);
    unsetenv("QUVA_LOGFILE");
    platform_log_reset();
    std::string text;
    // Only the first 4096 bytes of the log are read, which is enough for the one message checked.
    if (FILE *f = fopen(log.c_str(), "r")) {
        char buf[4096];
        text.assign(buf, fread(buf, 1, sizeof buf, f));
        fclose(f);
    }
    remove(log.c_str());
    EXPECT_NE(text.find("lines file: bad section record 2; sections 0 to 1 kept"),
              std::string::npos)
        << text;
}

// A section count other than 5, or another version tag, makes parse return 0 and load nothing.
TEST_F(RobotLines, WrongHeaderOrSectionCountIsIgnored) {
    EXPECT_EQ(parse("ct03 4\n0\n0\n0\n0\n"), 0);
    EXPECT_EQ(parse("ct02 5\n0\n0\n0\n0\n0\n"), 0);
    EXPECT_EQ(robot_lines.counts[0], 0);
}

// Fields after t1 and t2: 200000 runs, fastest 90 and 180, sums 20000000 and 40000000, and 70000
// failures. Halving twice gives 50000 runs and 17500 failures, and the sums shrink alike, so both
// means still come to 100 and 200.
TEST_F(RobotLines, OversizedStatisticsAreHalvedKeepingAverages) {
    ASSERT_EQ(parse("ct03 5\n1\n1 100 200 200000 90 180 20000000 40000000 70000\n[1 2 3] 4 5\n"),
              1);
    const robot_line *l = robot_line_at(0, 0);
    EXPECT_LE(l->runs, ROBOT_RUNS_MAX);
    EXPECT_LE(l->failures, ROBOT_RUNS_MAX);
    EXPECT_EQ(l->runs, 50000);
    EXPECT_EQ(l->failures, 17500);
    EXPECT_EQ(l->sum_t1 / l->runs, 100);
    EXPECT_EQ(l->sum_t2 / l->runs, 200);
}

// The expected values fit 2 + (s - 2) % 3 for s ≥ 2. For example, section 9 gives (9 - 2) % 3 = 1,
// which maps to 3.
TEST_F(RobotLines, SectionsWrapIntoTheNormalLap) {
    EXPECT_EQ(robot_section_wrap(1), 1);
    EXPECT_EQ(robot_section_wrap(2), 2);
    EXPECT_EQ(robot_section_wrap(5), 2);
    EXPECT_EQ(robot_section_wrap(9), 3);
}

// With 4 runs, modes 0 and 1 return 1000000 while mode 2 already uses the mean of 1000. At 10 runs
// with 10 failures, mode 0 adds a failure share of 10 / 20 = 0.5 of 640. Mode 1 counts failures as
// 10 × 8/7 ≈ 11.43, a share of about 0.533. Mode 2 adds 0.8 of 640.
TEST(RobotCost, Modes) {
    robot_line l = {};
    l.runs = 4;
    l.sum_t1 = 4000;
    EXPECT_EQ(robot_line_cost(&l, 0), 1000000);
    EXPECT_EQ(robot_line_cost(&l, 1), 1000000);
    EXPECT_NEAR(robot_line_cost(&l, 2), 1000, 1e-9);
    l.runs = 10;
    l.sum_t1 = 10000;
    EXPECT_NEAR(robot_line_cost(&l, 0), 1000, 1e-9);
    l.failures = 10;
    EXPECT_NEAR(robot_line_cost(&l, 0), 1000 + 0.5 * 640, 1e-9);
    double f1 = 10 * 8.0 / 7;
    EXPECT_NEAR(robot_line_cost(&l, 1), 1000 + f1 / (10 + f1) * 640, 1e-9);
    EXPECT_NEAR(robot_line_cost(&l, 2), 1000 + 0.8 * 640, 1e-9);
    l.runs = 0;
    EXPECT_EQ(robot_line_cost(&l, 2), 1000000);
    // Exploration: untried first, then the least tried, hopeless ones last.
    EXPECT_EQ(robot_line_cost(&l, 3), 100000);
    l.failures = 0;
    EXPECT_EQ(robot_line_cost(&l, 3), 0);
    l.runs = 1;
    EXPECT_EQ(robot_line_cost(&l, 3), 5000);
    l.runs = 3;
    l.failures = 1;
    EXPECT_EQ(robot_line_cost(&l, 3), 1000 * 3 + 4000);
}

// Line a ends at x = 16. A line starting there at the same speed chains, while a 3 ft gap or a 16
// ft/s drop does not. A 14 ft/s drop still chains.
TEST(RobotChain, EndsMustMeetHeadingAndSpeed) {
    auto a = straight(0, 0, 5, 4, 30), b = straight(16, 0, 5, 4, 30);
    robot_line la = {}, lb = {};
    la.samples = a.data();
    la.count = 5;
    lb.samples = b.data();
    lb.count = 5;
    EXPECT_TRUE(robot_lines_chain(&la, &lb));
    // Assigning a new vector may move its buffer, so lb.samples is pointed at it again after each
    // assignment.
    b = straight(19, 0, 5, 4, 30); // 3 ft beyond the end
    lb.samples = b.data();
    EXPECT_FALSE(robot_lines_chain(&la, &lb));
    b = straight(16, 0, 5, 4, 14); // 16 ft/s slower
    lb.samples = b.data();
    EXPECT_FALSE(robot_lines_chain(&la, &lb));
    b = straight(16, 0, 5, 4, 16);
    lb.samples = b.data();
    EXPECT_TRUE(robot_lines_chain(&la, &lb));
    for (int i = 0; i < 5; i++)
        b[i] = {{16.0f, 0.5f, 4.0f * i}, 30, 0}; // turning square
    EXPECT_FALSE(robot_lines_chain(&la, &lb));
    lb.count = 1;
    EXPECT_FALSE(robot_lines_chain(&la, &lb));
}

// One section holding two copies of the same 49-sample loop, which differ only in their recorded
// times and run statistics.
class RobotLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        robot_lines_reset(0, 1);
        auto l = loop(0, 30, 48, 30);
        // Slot 0: slower (mean 2000), slot 1: faster (mean 1000).
        robot_line_set(0, 0, l.data(), (int)l.size(), 2000, 4000);
        robot_line_set(0, 1, l.data(), (int)l.size(), 1000, 2000);
        set_runs(0, 0, 5, 2000);
        set_runs(0, 1, 5, 1000);
    }
    void TearDown() override { robot_lines_free(); }
    // Section 1 wraps back to section 0. x = 500 is far outside the loop of radius 30 around the
    // origin, so no line gains a match from the robot's place.
    robot_pick_input far_input(int tic, double race_time) {
        robot_pick_input in = {};
        in.section = 0 + 1; // beyond the first section's boost (wraps to the only section)
        in.tic = tic;
        in.race_time = race_time;
        in.pos[0] = 500; // far from every line: no match
        return in;
    }
};

// The values fit best total over this line's total across eight sections. The faster line totals 8
// × 1000, while the slower totals 2000 + 7 × 1000 = 9000, so its score is 8000/9000. Empty slot 2
// scores 0.
TEST_F(RobotLoop, ScoresOverEightSections) {
    double s[ROBOT_SLOTS];
    robot_section_scores(0, 0, s);
    EXPECT_NEAR(s[1], 1.0, 1e-12);
    EXPECT_NEAR(s[0], 8000.0 / 9000.0, 1e-12);
    EXPECT_EQ(s[2], 0.0);
    // Untried lines in exploration mode cost 0: totals of 0 score 1, not 0/0.
    set_runs(0, 0, 0, 0);
    set_runs(0, 1, 0, 0);
    robot_section_scores(0, 3, s);
    EXPECT_EQ(s[0], 1.0);
    EXPECT_EQ(s[1], 1.0);
}

TEST_F(RobotLoop, AnalyzingRecommendsTheCheapestClosedLap) {
    double first = -1, lap = -1;
    // The lap is 1000 tics at 128 per second, which is 7.8125 s.
    robot_lines_analyze(&first, &lap);
    EXPECT_EQ(robot_lines.recommended[0][0], robot_line_at(0, 1)->sequence);
    EXPECT_NEAR(lap, 1000.0 / 128, 1e-9);
    EXPECT_EQ(first, 0.0);
}

TEST_F(RobotLoop, RecommendedLineRampsUpFrom40To60Seconds) {
    // The recommendation points at the slower line. At 40 s and 50 s the faster slot 1 still wins.
    // By 60 s the two scores are equal and slot order decides. last_picked is pushed far into the
    // past between picks so recency plays no part.
    robot_lines.recommended[0][0] = robot_line_at(0, 0)->sequence; // the slower one, in slot 0
    robot_path p = {};
    auto in = far_input(100000, 40);
    EXPECT_EQ(robot_pick(&p, &in), 1);
    robot_line_at(0, 0)->last_picked = robot_line_at(0, 1)->last_picked = -1000000;
    in.race_time = 50;
    EXPECT_EQ(robot_pick(&p, &in), 1);
    robot_line_at(0, 0)->last_picked = robot_line_at(0, 1)->last_picked = -1000000;
    in.race_time = 60; // equal scores: the first slot wins
    EXPECT_EQ(robot_pick(&p, &in), 0);
    EXPECT_EQ(robot_path_pick_of(&p, 1), robot_line_at(0, 0)->sequence);
    // The pick fills 3 × 49 = 147 samples, three passes of the loop, and is remembered under the
    // input's section, 1.
    EXPECT_EQ(p.count, 3 * 49);
    robot_path_free(&p);
}

TEST_F(RobotLines, ALinePickedOneSecondAgoHasAThirdOfItsScore) {
    // Two lone lines with no chains score 1 each; B starts close to the robot and gains match m.
    for (double m : {0.62, 0.70}) {
        ASSERT_TRUE(robot_lines_reset(2, 3));
        // d is chosen so that B's match comes to m. For m = 0.62 this puts B's start about 62.0 ft
        // from the robot at the origin, and for 0.70 about 60.4 ft, while A lies 1000 ft away.
        double d = 100 - 96 * std::cbrt(m / 10);
        auto a = straight(1000, 0, 5, 4, 30), b = straight((float)d, 0, 5, 4, 30);
        robot_line_set(1, 0, a.data(), 5, 500, 1000);
        robot_line_set(1, 1, b.data(), 5, 500, 1000);
        robot_path p = {};
        robot_pick_input in = {};
        in.section = 1;
        in.tic = 5000;
        EXPECT_EQ(robot_pick(&p, &in), 1); // 1 + m beats 1
        robot_path_clear(&p);
        // 128 tics is one second later. Since 1/3 + m beats 1 only when m > 2/3, the expected
        // winner flips between 0.62 and 0.70.
        in.tic = 5000 + 128;
        // Now B is worth 1/3 + m: below A's 1 for m = 0.62, above it for 0.70.
        EXPECT_EQ(robot_pick(&p, &in), m < 0.66 ? 0 : 1) << m;
        robot_path_free(&p);
    }
}

TEST_F(RobotLines, FirstSectionScoresAreMostlyEqual) {
    auto a = straight(1000, 0, 5, 4, 30);
    robot_line_set(0, 0, a.data(), 5, 500, 1000);
    robot_path p = {};
    robot_pick_input in = {};
    in.tic = 1000;
    EXPECT_EQ(robot_pick(&p, &in), 0);
    EXPECT_EQ(p.count, 5);
    in.section = 3; // nothing stored there
    EXPECT_EQ(robot_pick(&p, &in), -1);
    robot_path_free(&p);
}

// Appending 10 samples at progress 50 drops the oldest 20. That keeps 30 behind progress, so old
// sample 50 (x = 50) becomes sample 30 and the count is 100 - 20 + 10 = 90.
TEST(RobotPath, AppendDropsSamplesFarBehindProgress) {
    robot_path p = {};
    auto a = straight(0, 0, 100, 1, 20);
    ASSERT_TRUE(robot_path_append(&p, a.data(), 100));
    p.progress = 50;
    ASSERT_TRUE(robot_path_append(&p, a.data(), 10));
    EXPECT_EQ(p.progress, 30);
    EXPECT_EQ(p.count, 90);
    EXPECT_FLOAT_EQ(p.samples[30].pos[0], 50.0f);
    robot_path_remember(&p, 6, 77);
    EXPECT_EQ(robot_path_pick_of(&p, 6), 77);
    // A key with nothing remembered reads 0, as do all keys after robot_path_forget_picks.
    EXPECT_EQ(robot_path_pick_of(&p, 2), 0);
    robot_path_forget_picks(&p);
    EXPECT_EQ(robot_path_pick_of(&p, 6), 0);
    robot_path_free(&p);
}

TEST(RobotPersonality, ModesAndNames) {
    int travis = robot_personality_find("travis");
    EXPECT_EQ(robot_personality_mode(travis, 9.9), 2);
    EXPECT_EQ(robot_personality_mode(travis, 10.1), 1);
    int rick = robot_personality_find("rick");
    EXPECT_EQ(robot_personality_mode(rick, 0), 1);
    EXPECT_EQ(robot_personality_mode(rick, 11), 0);
    EXPECT_EQ(robot_personality_mode(robot_personality_find("tester"), 50), 3);
    // An unknown name gives index 1.
    EXPECT_EQ(robot_personality_find("nobody"), 1);
}

TEST_F(RobotLines, RunsAndFailuresAreCounted) {
    auto a = straight(0, 0, 5, 4, 30);
    robot_line_set(2, 0, a.data(), 5, 500, 1000);
    int seq = robot_line_at(2, 0)->sequence;
    // Runs add to sum_t1 (400 + 300 = 700). Each fastest time is the smaller per field, 300 and
    // 900, even though they come from different runs.
    robot_line_run(2, seq, 400, 900);
    robot_line_run(2, seq, 300, 950);
    robot_line_fail(2, seq);
    robot_line_fail(2, seq + 1000); // no such line: nothing happens
    const robot_line *l = robot_line_at(2, 0);
    EXPECT_EQ(l->runs, 2);
    EXPECT_EQ(l->failures, 1);
    EXPECT_EQ(l->fastest_t1, 300);
    EXPECT_EQ(l->fastest_t2, 900);
    EXPECT_EQ(l->sum_t1, 700);
    EXPECT_TRUE(robot_lines.changed);
}

TEST_F(RobotLines, LearningAddsRejectsDuplicatesAndSlowLines) {
    auto a = straight(0, 0, 10, 4, 30);
    EXPECT_EQ(robot_learn_candidate(1, a.data(), 10, 500, 1000, 0), ROBOT_LEARN_ADDED);
    EXPECT_EQ(robot_lines.counts[1], 1);
    auto b = a;
    // Changes under 1/16 ft in position and 1/16 ft/s in speed still count as the same line. The
    // later 0.1 ft shift makes it new.
    b[3].pos[0] += 0.05f; // within 1/16 ft
    b[4].speed += 0.05f;  // within 1/16 ft/s
    EXPECT_EQ(robot_learn_candidate(1, b.data(), 10, 400, 900, 0), ROBOT_LEARN_DUPLICATE);
    b[4].pos[2] += 0.1f;
    EXPECT_EQ(robot_learn_candidate(1, b.data(), 10, 400, 900, 0), ROBOT_LEARN_ADDED);
    EXPECT_EQ(robot_learn_candidate(1, b.data(), 10, 400, 900, 1), ROBOT_LEARN_CANCELED);
    EXPECT_EQ(robot_learn_candidate(1, b.data(), 0, 400, 900, 0), ROBOT_LEARN_CANCELED);
    // Times of gate passes out of order are no section's: a negative one stored made the file
    // unreadable from its section on.
    b[5].pos[2] += 0.1f;
    EXPECT_EQ(robot_learn_candidate(1, b.data(), 10, -400, 900, 0), ROBOT_LEARN_CANCELED);
    EXPECT_EQ(robot_learn_candidate(1, b.data(), 10, 400, -900, 0), ROBOT_LEARN_CANCELED);
    EXPECT_EQ(robot_learn_candidate(1, b.data(), 10, 400, 300, 0), ROBOT_LEARN_CANCELED);
    EXPECT_EQ(robot_lines.counts[1], 2);
}

TEST_F(RobotLines, FullSectionEvictsTheWorstUntestedLine) {
    // Fills all ROBOT_SLOTS slots with lines that have never been run, with slot 17 the slowest at
    // t2 2000.
    for (int i = 0; i < ROBOT_SLOTS; i++) {
        auto a = straight(0, 10.0f * i, 10, 4, 30);
        ASSERT_EQ(robot_learn_candidate(0, a.data(), 10, 500, i == 17 ? 2000 : 1000, 0),
                  ROBOT_LEARN_ADDED);
    }
    EXPECT_EQ(robot_learn_slot(0), 17);
    // Slot 17's expected time is 2500 in mode 0 and three quarters of that, 1875, in mode 1.
    EXPECT_EQ(robot_line_expected(0, 17, 0), 2500);
    EXPECT_EQ(robot_line_expected(0, 17, 1), 1875);
    auto slow = straight(0, 1000, 10, 4, 30);
    // t2 = 2001 is above the evicted line's 2000 and is refused as too slow, while 2000 replaces
    // slot 17 with a new sequence.
    EXPECT_EQ(robot_learn_candidate(0, slow.data(), 10, 1500, 2001, 0), ROBOT_LEARN_TOO_SLOW);
    int old = robot_line_at(0, 17)->sequence;
    EXPECT_EQ(robot_learn_candidate(0, slow.data(), 10, 1500, 2000, 0), ROBOT_LEARN_ADDED);
    EXPECT_NE(robot_line_at(0, 17)->sequence, old);
    EXPECT_EQ(robot_line_at(0, 17)->t2, 2000);
    // With more than 22 proven lines the worst of all goes, proven or not.
    for (int i = 0; i < 23; i++)
        set_runs(0, i, 4, 300);
    set_runs(0, 5, 4, 1500); // expected 3000 x 3/4, the largest
    EXPECT_EQ(robot_learn_slot(0), 5);
    // With 22 proven, only unproven lines (failures >= runs) may go: slot 5 stays, and of the
    // equal untested lines 23..44 the first is taken.
    set_runs(0, 0, 1, 300, 1);
    EXPECT_EQ(robot_learn_slot(0), 23);
}

} // namespace
