// The track builder on the example path of the repository: the track it makes loads with its
// ground graded along the line, checkpoints in order around the lap and the gate standing on the
// ground; and paths it must refuse are refused naming the point and the reason.
#include "track_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "track/track_build.h"
#include "track/track_centerline.h"
#include "track/track_gates.h"
#include "track/track_tiles.h"

namespace track_test {
namespace {

std::string example_path(void) {
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/docs/example.path");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The arc length of the line point nearest to (x, z).
float arc_of(const track_centerline &c, float x, float z) {
    float best = 1e30f, at = 0;
    for (int i = 0; i < c.count; i++) {
        float d = std::hypot(c.points[i].x - x, c.points[i].z - z);
        if (d < best) best = d, at = c.length * i / c.count;
    }
    return at;
}

class TrackBuild : public TrackFixture {};

TEST_F(TrackBuild, ExamplePathRacesAsBuilt) {
    std::string text = example_path();
    track_path path;
    char why[TRACK_PATH_WHY_MAX];
    ASSERT_EQ(track_path_parse(text.data(), text.size(), &path, why, sizeof why), 1) << why;
    track_build_files files;
    ASSERT_EQ(track_build_make(&path, &files, why, sizeof why), 1) << why;
    for (int i = 0; i < files.count; i++)
        write(std::string("tracks/example/") + files.files[i].name,
              std::string((const char *)files.files[i].bytes, files.files[i].len));
    track_build_files_free(&files);
    data_index_build();
    ASSERT_EQ(load("tracks/example"), 1);
    track_centerline c;
    ASSERT_EQ(track_centerline_load("tracks/example", &c), 1);

    // Graded: the line lies on the ground, never steeper than 1 in 5 away from the jump (whose
    // crest stands up its 3 ft), and the land 40 ft beyond the edge is the rolling ground as it
    // was.
    const track_path_feature &jump = path.points[3].features[0];
    float jump_at = arc_of(c, (float)path.points[3].x, (float)path.points[3].z) + jump.after;
    float crest = -1e9f, base = 1e9f;
    for (int i = 0; i < c.count; i++) {
        const track_centerline_point &a = c.points[i], &b = c.points[(i + 1) % c.count];
        float t = c.length * i / c.count;
        EXPECT_NEAR(track_terrain_height(a.x, a.z), a.y, 0.3f) << i;
        bool in_jump = t > jump_at - 5 && t < jump_at + jump.length + 5;
        if (in_jump) crest = std::max(crest, a.y), base = std::min(base, a.y);
        if (!in_jump && track_tile_at(a.x, a.z) != TRACK_ROLE_EDGE) { // whoops are bumps
            EXPECT_LT(std::fabs(b.y - a.y) / std::hypot(b.x - a.x, b.z - a.z), 0.2f) << i;
        }
        float nx = -(b.z - a.z), nz = b.x - a.x, l = std::hypot(nx, nz);
        float ox = a.x + nx / l * (a.half_width + 40), oz = a.z + nz / l * (a.half_width + 40);
        if (std::hypot(ox - 192, oz - 192) < 150) { // the infield, away from the other side
            EXPECT_NEAR(track_terrain_height(ox, oz),
                        track_build_ground(TRACK_GROUND_ROLLING, ox, oz, terrain.extent), 0.05f)
                << i;
        }
    }
    EXPECT_GT(crest - base, 2.5f);

    // Checkpoints in order around the lap, each pointing the way riders go.
    ASSERT_TRUE(gates.valid);
    EXPECT_GE(gates.normal_length, 8);
    float last = -1;
    for (int e = 0; e < gates.normal_count; e++) {
        const gates_checkpoint &k =
            gates.checkpoints[track_gates_sequence_checkpoint(gates.first_count + e)];
        float t = arc_of(c, k.origin[0], k.origin[2]);
        EXPECT_GT(t, last) << e;
        last = t;
        track_centerline_point p = track_centerline_at(&c, t), q = track_centerline_at(&c, t + 4);
        float dx = q.x - p.x, dz = q.z - p.z;
        EXPECT_GT((k.direction[0] * dx + k.direction[2] * dz) / (k.length * std::hypot(dx, dz)),
                  0.9f)
            << e;
    }
    // The gate: eight slots across the start, each standing on the level ground of the pad.
    ASSERT_EQ(gates.slot_count, 8);
    for (int s = 0; s < gates.slot_count; s++)
        EXPECT_NEAR(gates.slots[s].pos[1],
                    track_terrain_height(gates.slots[s].pos[0], gates.slots[s].pos[2]), 0.1f)
            << s;
    EXPECT_NEAR(std::hypot(gates.slots[7].pos[0] - gates.slots[0].pos[0],
                           gates.slots[7].pos[2] - gates.slots[0].pos[2]),
                7 * 3.3f, 0.01f);
    track_centerline_free(&c);
}

// Each bad path: the example with one line changed, and what the refusal must say.
TEST_F(TrackBuild, RefusesBadPathsNamingThePointAndWhy) {
    const std::string good = example_path();
    auto swap = [](std::string s, const std::string &from, const std::string &to) {
        size_t at = s.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? s : s.replace(at, from.size(), to);
    };
    auto with = [&](const std::string &from, const std::string &to) {
        return swap(good, from, to);
    };
    std::string many = good;
    for (int i = 0; i < 60; i++)
        many += "point 100 100 28 5\n";
    const struct {
        std::string text, says;
    } cases[] = {
        {with("point 240 300 28 5", "point 240 300 nan 5"),
         "Point 2 (line 10): width 'nan' is not a number"},
        {with("point 240 300 28 5", "point 240 300 -28 5"), "Point 2 (line 10): width -28 ft"},
        {with("point 240 300 28 5", "point 1e300 300 28 5"),
         "Point 2 (line 10): x 1e+300 lies outside the ground"},
        {with("point 240 300 28 5", "point 240 300 600 5"),
         "Point 2 (line 10): width 600 ft is wider than the ground (384 ft)"},
        {with("point 320 240 28 5", "point 372 240 28 5"), "Point 2: the track after it runs "
                                                           "outside the ground"},
        {swap(with("point 300 110 28 5 jump 20 60 3", "point 90 70 28 5"), "point 70 170 28 5",
              "point 300 150 28 5"),
         "the path after it crosses the path after point"},
        {many, "Point 65 (line 73): too many points (at most 64)"},
        {with("jump 20 60 3", "jump 20 60 30"), "Point 4 (line 12): jump 20 60 30 out of range"},
    };
    for (const auto &k : cases) {
        track_path path;
        track_build_files files = {};
        char why[TRACK_PATH_WHY_MAX] = "";
        int built = track_path_parse(k.text.data(), k.text.size(), &path, why, sizeof why) &&
                    track_build_make(&path, &files, why, sizeof why);
        EXPECT_EQ(built, 0) << k.says;
        EXPECT_EQ(files.count, 0) << k.says;
        EXPECT_NE(std::string(why).find(k.says), std::string::npos) << why;
    }
}

} // namespace
} // namespace track_test
