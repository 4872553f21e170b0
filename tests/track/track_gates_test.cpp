// The timing_gates reader and writer: sections, limits, reference rules, angle wrapping, the
// messages of each failure, and that a failed check keeps what was read.
#include "track_fixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "track/track_gates.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

namespace track_test {
namespace {

// Feeds a whole string to track_gates_parse and returns its 1 or 0.
int parse(const std::string &s) {
    return track_gates_parse(s.data(), s.size());
}

// Matches exactly, so expected messages include their trailing line break.
bool logged(const char *text) {
    for (const auto &l : log_lines())
        if (l == text) return true;
    return false;
}

// Each checkpoint has length 5, origin (i * 10, 0, 0) and direction (5, 0, 0), so checkpoint 2
// sits at x = 20.
std::string checkpoints(int n) {
    std::string s = "checkpoints:\n";
    for (int i = 0; i < n; i++)
        s += "5.0 [ " + std::to_string(i * 10) + " 0 0 ] [ 5 0 0 ]\n";
    return s;
}

// Slot i stands at (i, 1, 2) with angle 0.5, so slot 159 has x = 159.
std::string slot_lines(int n) {
    std::string s = "startinggate:\n";
    for (int i = 0; i < n; i++)
        s += "[ " + std::to_string(i) + " 1 2 ] 0.5\n";
    return s;
}

class Gates : public TrackFixture {
  protected:
    // Clears the parsed gates after each test.
    void TearDown() override {
        track_gates_clear();
        TrackFixture::TearDown();
    }
};

// Three checkpoints and laps of three references are enough for a valid file; the start gate
// section can be left out.
TEST_F(Gates, ThreeCheckpointsWithoutSlotsAreValid) {
    EXPECT_EQ(parse(checkpoints(3) + "firstlap: 0 1 2\nnormallap: 0 1 2\n"), 1);
    EXPECT_EQ(gates.valid, 1);
    EXPECT_EQ(gates.slot_count, 0);
    EXPECT_EQ(track_gates_checkpoints(), 3);
    EXPECT_EQ(track_gates_first(), 3);
    EXPECT_EQ(track_gates_normal(), 3);
    EXPECT_EQ(gates.first_length, 3);
    EXPECT_FLOAT_EQ(gates.checkpoints[2].origin[0], 20.0f);
    EXPECT_FLOAT_EQ(gates.checkpoints[2].length, 5.0f);
    EXPECT_EQ(gates.checkpoints[2].flag, 0);
}

// A first lap of two references fails the length check, after everything has been read.
TEST_F(Gates, ShortLapFailsButKeepsWhatWasRead) {
    EXPECT_EQ(parse(slot_lines(2) + checkpoints(3) + "firstlap: 0 1\nnormallap: 0 1 2\n"), 0);
    EXPECT_TRUE(logged("Timing gate error: lap length must be at least 3\n"));
    EXPECT_EQ(gates.valid, 0);
    // Racing sees nothing, but the editor still has every record to save back.
    EXPECT_EQ(track_gates_checkpoints(), 0);
    EXPECT_EQ(track_gates_first(), 0);
    EXPECT_EQ(gates.slot_count, 2);
    EXPECT_EQ(gates.checkpoint_count, 3);
    EXPECT_EQ(gates.first_count, 2);
    EXPECT_EQ(gates.normal_count, 3);
    size_t len;
    char *text = track_gates_format(&len);
    // The writer puts each lap's numbers on their own line, each number followed by a space.
    EXPECT_NE(std::string(text).find("firstlap:\n0 1 \n"), std::string::npos);
    zv_free(text);
}

TEST_F(Gates, MarkedReferencesDoNotCountTowardLapLength) {
    // Three plain references plus a marked one: still a lap of length 3.
    EXPECT_EQ(parse(checkpoints(5) + "firstlap: 7 -3 100002 1\nnormallap: 0 100001 1 2\n"), 1);
    EXPECT_EQ(gates.sequence[0], 4);      // clamped to the last checkpoint
    EXPECT_EQ(gates.sequence[1], 0);      // negative: checkpoint 0
    EXPECT_EQ(gates.sequence[2], 100002); // stays marked
    EXPECT_EQ(gates.first_count, 4);
    EXPECT_EQ(gates.first_length, 3);
    EXPECT_EQ(gates.normal_length, 3);
    EXPECT_EQ(track_gates_sequence_checkpoint(2), 2);
    EXPECT_EQ(track_gates_sequence_checkpoint(5), 1);
    EXPECT_EQ(track_gates_sequence_checkpoint(8), -1);
    // Two plain references and two marked ones are too short.
    EXPECT_EQ(parse(checkpoints(5) + "firstlap: 0 100001 100002 3\nnormallap: 0 1 2\n"), 0);
    EXPECT_TRUE(logged("Timing gate error: lap length must be at least 3\n"));
    // A marked reference past the end is clamped and stays marked.
    EXPECT_EQ(parse(checkpoints(3) + "firstlap: 0 1 2 100009\nnormallap: 0 1 2\n"), 1);
    EXPECT_EQ(gates.sequence[3], 100002);
}

// Angles are wrapped by 2π: 7 becomes 0.7168 and -4 becomes 2.2832, while 3 is left alone. Naming
// only a model fills texture and shape with the @startgate defaults. Naming exactly the defaults
// stores no model, so nothing extra is written back.
TEST_F(Gates, SlotsTakeDefaultsAndWrapTheirAngle) {
    ASSERT_EQ(parse("startinggate:\n[ 10 0 20 ] 7\n[ 1 2 3 ] -4 my.jm\n[ 1 2 3 ] 0 @startgate.jm "
                    "@startgate.ppm @startgate.shp\n" +
                    checkpoints(3) + "firstlap: 0 1 2\nnormallap: 0 1 2\n"),
              1);
    ASSERT_EQ(gates.slot_count, 3);
    EXPECT_NEAR(gates.slots[0].angle, 7.0 - 2.0 * M_PI, 1e-5);
    EXPECT_NEAR(gates.slots[0].angle, 0.7168, 1e-4);
    EXPECT_NEAR(gates.slots[1].angle, -4.0 + 2.0 * M_PI, 1e-5);
    EXPECT_EQ(gates.slots[0].model, nullptr);
    ASSERT_NE(gates.slots[1].model, nullptr);
    EXPECT_STREQ(gates.slots[1].model, "my.jm");
    EXPECT_STREQ(gates.slots[1].texture, "@startgate.ppm");
    EXPECT_STREQ(gates.slots[1].shape, "@startgate.shp");
    EXPECT_EQ(gates.slots[2].model, nullptr); // all defaults: nothing to write back
    EXPECT_FLOAT_EQ(gates.slots[0].pos[2], 20.0f);
    EXPECT_FLOAT_EQ(track_gates_wrap_angle(3.0f), 3.0f);
    EXPECT_NEAR(track_gates_wrap_angle(-7.0f), -7.0 + 2.0 * M_PI, 1e-5);
}

// Each slot gets a gate board statue. Facing is -(sin a, cos a), so slot 1 at the origin with
// angle 0 faces -z, and its board stands 3 ahead at (0, -3).
TEST_F(Gates, SlotObjectsAreMadeAheadOfTheSlot) {
    track_objects_free();
    int ok = parse("startinggate:\n[ 10 0 20 ] 1.5707963\n[ 0 0 0 ] 0\n" + checkpoints(3) +
                   "firstlap: 0 1 2\nnormallap: 0 1 2\n");
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(objects.statue_count, 2);
    EXPECT_EQ(gates.slots[1].object, 1);
    const track_statue &board = objects.statues[1];
    EXPECT_STREQ(board.model, "@startgate.jm");
    EXPECT_TRUE(board.gate);
    EXPECT_NEAR(board.x, 0.0f, 1e-4); // slot 1 at angle 0: 3 ahead is -z
    EXPECT_NEAR(board.z, -3.0f, 1e-4);
    track_objects_free();
}

// A slot's y is not where its gate board stands: files give either the ground's height at the
// slot or 0. The board stands on the ground at its own spot on a raised track, whichever y the
// file gives, and on a track whose ground is flat (its heights refused) it does not float.
TEST_F(Gates, GateObjectsStandOnTheGroundOfTheirSpotWhateverTheSlotY) {
    // n = 4 gives 33 x 33 samples at spacing 2, and the raised ground climbs from 5 to 7 across x.
    // The loop runs once on that ground and once with nullptr heights.
    const int n = 4, side = (1 << (n + 1)) + 1;
    std::vector<float> raised((size_t)side * side);
    for (int k = 0; k < side; k++)
        for (int i = 0; i < side; i++)
            raised[(size_t)k * side + i] = 5.0f + 2.0f * (float)i / (side - 1); // 5 to 7 ft
    const std::string laps = checkpoints(3) + "firstlap: 0 1 2\nnormallap: 0 1 2\n";
    for (const float *heights : {(const float *)raised.data(), (const float *)nullptr}) {
        ASSERT_TRUE(track_terrain_create(n, 2.0f, heights));
        float ground_at_slot = track_terrain_height(30, 20);
        // The three slots give y as 0, as the ground's height at the slot, and as 6. Each board's
        // y must still match the ground under the board itself.
        std::string file = "startinggate:\n[ 30 0 20 ] 0\n[ 30 " + std::to_string(ground_at_slot) +
                           " 24 ] 0\n[ 40 6 20 ] 1\n" + laps;
        ASSERT_EQ(parse(file), 1);
        ASSERT_EQ(gates.slot_count, 3);
        for (int g = 0; g < 3; g++) {
            int o = gates.slots[g].object;
            ASSERT_GE(o, 0);
            const track_statue *st = &objects.statues[o];
            EXPECT_NEAR(st->y, track_terrain_height(st->x, st->z), 1e-4)
                << "gate " << g << (heights ? " on raised ground" : " on flat ground");
        }
        track_objects_free();
        track_gates_clear();
        track_terrain_free();
    }
}

// 160 slots are accepted. The 161st fails the read, and the first 160 are kept.
TEST_F(Gates, SlotLimitIs160) {
    ASSERT_EQ(parse(slot_lines(160) + checkpoints(3) + "firstlap: 0 1 2\nnormallap: 0 1 2\n"), 1);
    EXPECT_EQ(gates.slot_count, 160);
    EXPECT_FLOAT_EQ(gates.slots[159].pos[0], 159.0f);
    log_lines().clear();
    EXPECT_EQ(parse(slot_lines(161) + checkpoints(3) + "firstlap: 0 1 2\nnormallap: 0 1 2\n"), 0);
    EXPECT_TRUE(logged("Error reading starting gate\n"));
    EXPECT_EQ(gates.slot_count, 160); // the slots read before the failure stay
}

TEST_F(Gates, EachMissingSectionHasItsMessage) {
    // A failure reports the section read before the one that went wrong. A bad line after the
    // slots or a missing checkpoints section is a starting gate error. A missing firstlap is a
    // checkpoints error, and a missing normallap is a firstlap error.
    EXPECT_EQ(parse("startinggate:\n[ 1 2 3 ] 0\nbogus\n"), 0);
    EXPECT_TRUE(logged("Error reading starting gate\n"));
    EXPECT_EQ(gates.slot_count, 1);
    EXPECT_EQ(parse("firstlap: 0 1 2\n"), 0);
    EXPECT_TRUE(logged("Error reading starting gate\n"));
    EXPECT_EQ(parse(checkpoints(3) + "normallap: 0 1 2\n"), 0);
    EXPECT_TRUE(logged("Error reading checkpoints\n"));
    EXPECT_EQ(parse(checkpoints(3) + "firstlap: 0 1 2\n"), 0);
    EXPECT_TRUE(logged("Error reading firstlap\n"));
    // Section words must match exactly.
    log_lines().clear();
    // "firstlap:x" is not the section word, so reading the checkpoints fails.
    EXPECT_EQ(parse(checkpoints(3) + "firstlap:x 0 1 2\nnormallap: 0 1 2\n"), 0);
    EXPECT_TRUE(logged("Error reading checkpoints\n"));
    EXPECT_EQ(parse(""), 0);
}

TEST_F(Gates, NonFiniteNumbersEndARecord) {
    // The nan ends the second record, leaving one checkpoint. Later, inf in a slot position leaves
    // no slots.
    EXPECT_EQ(parse("checkpoints:\n5 [ 0 0 0 ] [ 1 0 0 ]\n5 [ nan 0 0 ] [ 1 0 0 ]\n"
                    "firstlap: 0 0 0\nnormallap: 0 0 0\n"),
              0);
    EXPECT_EQ(gates.checkpoint_count, 1);
    EXPECT_TRUE(logged("Error reading checkpoints\n"));
    EXPECT_EQ(parse("startinggate:\n[ inf 0 0 ] 0\n" + checkpoints(3) +
                    "firstlap: 0 1 2\nnormallap: 0 1 2\n"),
              0);
    EXPECT_EQ(gates.slot_count, 0);
}

TEST_F(Gates, CheckpointAndLapLimits) {
    std::string lap = "firstlap:";
    // 1100 references, cycling through 0 1 2, exceed the 1024 that a lap holds.
    for (int i = 0; i < 1100; i++)
        lap += " " + std::to_string(i % 3);
    ASSERT_EQ(parse(checkpoints(1030) + lap + "\nnormallap: 0 1 2\n"), 0);
    // 1024 checkpoints are read; the 1025th record then stands where "firstlap:" should.
    EXPECT_EQ(gates.checkpoint_count, 1024);
    EXPECT_TRUE(logged("Error reading checkpoints\n"));
    ASSERT_EQ(parse(checkpoints(4) + lap + "\nnormallap: 0 1 2\n"), 0);
    EXPECT_EQ(gates.first_count, 1024); // then the 1025th number stands where "normallap:" should
    EXPECT_TRUE(logged("Error reading firstlap\n"));
}

TEST_F(Gates, WriterRoundTripsAndMarksLargeFilesVersion2) {
    // The writer prints numbers with six decimals and brackets without inner spaces. A second
    // parse and format must then give identical bytes.
    std::string src = "startinggate:\n[ 1.5 2 3 ] 0.25 a.jm b.ppm c.shp\n[ 4 5 6 ] -1\n" +
                      checkpoints(200) + "firstlap: 0 1 2\nnormallap: 0 100001 1 2\n";
    ASSERT_EQ(parse(src), 1);
    size_t len;
    char *a = track_gates_format(&len);
    std::string first(a, len);
    zv_free(a);
    EXPECT_EQ(
        first.rfind("startinggate:\n[1.500000 2.000000 3.000000] 0.250000 a.jm b.ppm c.shp\n", 0),
        0u);
    EXPECT_NE(first.find("[4.000000 5.000000 6.000000] -1.000000\n"), std::string::npos);
    EXPECT_NE(first.find("5.000000 [10.000000 0.000000 0.000000] [5.000000 0.000000 0.000000]\n"),
              std::string::npos);
    EXPECT_NE(first.find("normallap:\n0 100001 1 2 \n"), std::string::npos);
    ASSERT_EQ(parse(first), 1);
    char *b = track_gates_format(&len);
    EXPECT_EQ(first, std::string(b, len));
    zv_free(b);

    // 255 checkpoints make the writer start the file with a version2 line, which the reader
    // accepts back; 200 checkpoints do not.
    ASSERT_EQ(parse(checkpoints(255) + "firstlap: 0 1 2\nnormallap: 0 1 2\n"), 1);
    char *c = track_gates_format(&len);
    std::string v2(c, len);
    zv_free(c);
    EXPECT_EQ(v2.rfind("version2\ncheckpoints:\n", 0), 0u);
    ASSERT_EQ(parse(v2), 1);
    EXPECT_EQ(gates.checkpoint_count, 255);
}

TEST_F(Gates, SaveAndLoadThroughTheHomeDirectory) {
    ASSERT_EQ(parse(slot_lines(3) + checkpoints(4) + "firstlap: 0 1 2 3\nnormallap: 1 2 3\n"), 1);
    // Saving under a track path and loading it back must format to the same bytes. After
    // track_gates_clear, the load alone restores validity and the slots.
    ASSERT_EQ(track_gates_save("tracks/t"), 1);
    size_t len;
    char *want = track_gates_format(&len);
    std::string expected(want, len);
    zv_free(want);
    track_gates_clear();
    track_gates_load("tracks/t");
    EXPECT_EQ(gates.valid, 1);
    EXPECT_EQ(gates.slot_count, 3);
    char *got = track_gates_format(&len);
    EXPECT_EQ(expected, std::string(got, len));
    zv_free(got);
    // A missing file is a track without timing, silently.
    log_lines().clear();
    // A missing file leaves the gates invalid and logs nothing. Saving with no track fails and
    // logs a message.
    track_gates_load("tracks/none");
    EXPECT_EQ(gates.valid, 0);
    EXPECT_EQ(gates.checkpoint_count, 0);
    EXPECT_TRUE(log_lines().empty());
    EXPECT_EQ(track_gates_save(nullptr), 0);
    EXPECT_TRUE(logged("Can't open 'timing_gates'\n"));
}

} // namespace
} // namespace track_test
