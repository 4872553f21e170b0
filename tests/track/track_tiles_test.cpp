// tileinfo, texturelist and tilemap reading, the curve lookups and the transition codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/data_file.h"
#include "base/zv_frontend.h"
#include "track/track_log.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

namespace {

// Collected by the log tap and the texture loader hook so tests can check warnings and loaded
// names.
std::vector<std::string> logged;
std::vector<std::string> textures;

void tap(const char *line) {
    logged.push_back(line);
}
// Returns the count after the push, so each load gets a distinct nonzero handle: 1, 2, 3 and so
// on.
unsigned texture_load(const char *name, int) {
    textures.push_back(name);
    return (unsigned)textures.size();
}

class TilesTest : public ::testing::Test {
  protected:
    std::string path;
    // mkstemp makes a unique empty file and its descriptor is closed at once; write reopens it by
    // path for each text.
    void SetUp() override {
        char tmpl[] = "/tmp/zv_tiles_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        close(fd);
        path = tmpl;
        logged.clear();
        textures.clear();
        track_log_tap = tap;
        zv_frontend.texture_load = texture_load;
    }
    void TearDown() override {
        track_log_tap = nullptr;
        zv_frontend.texture_load = nullptr;
        unlink(path.c_str());
        track_terrain_free();
    }
    // Binary mode writes the bytes exactly, which the "\r\n" texturelist and the tilemap's raw
    // type bytes depend on.
    void write(const std::string &text) {
        FILE *f = fopen(path.c_str(), "wb");
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // Parses the whole text as one tileinfo file and requires success, so the tests only look at
    // warnings and field values.
    void load_tileinfo(const std::string &text) {
        write(text);
        data_file *f = data_open(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(track_tiles_load_tileinfo(f), 1);
        data_close(f);
    }
    // Counts exact matches, including the trailing newline each warning carries.
    int count_logged(const std::string &line) {
        int n = 0;
        for (auto &l : logged)
            n += l == line;
        return n;
    }
};

// The dirt points are given out of order and come back sorted by speed. The ice type has nine
// speed points, and only eight are kept.
TEST_F(TilesTest, FrictionPointsSortCapAndLookUp) {
    std::string text = "texture @dirt.png\nfriction 0.8 5\nfriction 1.2 0\naddtile\n";
    text += "texture @ice.png\n";
    for (int i = 0; i < 9; i++)
        text += "friction 1 " + std::to_string(i) + "\n";
    text += "friction 1\nfriction nan 3\naddtile\n";
    load_tileinfo(text);
    ASSERT_EQ(tiles.count, 2);
    const tiles_type *t = track_tiles_type_get(0);
    EXPECT_FLOAT_EQ(t->friction_speed[0], 0.0f);
    EXPECT_FLOAT_EQ(t->friction_coef[0], 1.2f);
    EXPECT_FLOAT_EQ(t->friction_speed[1], 5.0f);
    EXPECT_FLOAT_EQ(t->friction_coef[1], 0.8f);
    EXPECT_EQ(t->friction_speed[2], TILES_FRICTION_EMPTY);
    EXPECT_STREQ(t->name, "@dirt.png");
    // Squared-speed interpolation by default: at v = 2.5, t = 6.25 / 25.
    EXPECT_NEAR(track_tiles_friction(0, 2.5f), 1.2f + 0.25f * (0.8f - 1.2f), 1e-6);
    // Below the first speed and above the last, the coefficient stays at the end value instead of
    // extrapolating.
    EXPECT_FLOAT_EQ(track_tiles_friction(0, -1.0f), 1.2f);
    EXPECT_FLOAT_EQ(track_tiles_friction(0, 50.0f), 0.8f);
    // Once the table is full, the ninth point and the two malformed lines after it each report
    // only that there are too many.
    EXPECT_EQ(count_logged("tileinfo warning: too many friction points\n"), 3);
    // The two bad lines come after the cap, so they are reported as too many.
    EXPECT_EQ(track_tiles_type_get(1)->friction_speed[7], 7.0f);
}

// Each malformed line warns once. "erode_limit 0.05 2 2" fails because its depth is not above the
// kept 0.1. "# comment" is not skipped: '#' is read as an unknown identifier.
TEST_F(TilesTest, BadValuesWarnAndLeaveFields) {
    load_tileinfo("friction 1\nfriction inf 2\nroll_resist 1 2\nslip_function x\n"
                  "slip_function 3\nerode_depth\nerode_radius nan\nerode_lower 7\n"
                  "erode_limit 0.1 1 1\nerode_limit 0.05 2 2\nerode_limit 1 2\n"
                  "# comment\nbogus 1\naddtile\n");
    ASSERT_EQ(tiles.count, 1);
    const tiles_type *t = track_tiles_type_get(0);
    EXPECT_EQ(count_logged("tileinfo warning: bad friction parameters\n"), 2);
    EXPECT_EQ(count_logged("tileinfo warning: bad roll_resist parameters\n"), 1);
    // Both the non-numeric "x" and the value 3 warn, yet 3 is still stored.
    EXPECT_EQ(count_logged("tileinfo warning: bad slip_function\n"), 2);
    EXPECT_EQ(count_logged("tileinfo warning: bad erode_depth\n"), 1);
    EXPECT_EQ(count_logged("tileinfo warning: bad erode_radius\n"), 1);
    EXPECT_EQ(count_logged("tileinfo warning: erode_limit depth <= prev depth\n"), 1);
    EXPECT_EQ(count_logged("tileinfo warning: bad erode_limit\n"), 1);
    EXPECT_EQ(count_logged("tileinfo warning: Unknown identifier '#'\n"), 1);
    EXPECT_EQ(count_logged("tileinfo warning: Unknown identifier 'bogus'\n"), 1);
    // slip_function 3 is kept and acts as 0 (squared interpolation).
    EXPECT_EQ(t->slip_function, 3);
    EXPECT_FLOAT_EQ(t->erosion.depth, 1.0f);
    // "erode_radius nan" is rejected, so the radius keeps its 4.0 value.
    EXPECT_FLOAT_EQ(t->erosion.radius, 4.0f);
    EXPECT_FLOAT_EQ(t->erosion.lower, 7.0f);
    EXPECT_EQ(t->erosion.limit_count, 1);
    EXPECT_FLOAT_EQ(t->erosion.limit_depth[0], 0.1f);
    EXPECT_FLOAT_EQ(t->friction_coef[0], 1.0f); // defaults kept
}

// Both roll_resist points share speed 4, and the friction points straddle zero. Lookups at that
// speed, at zero and at NaN must stay finite and, for friction, within the two coefficients.
TEST_F(TilesTest, DegenerateCurvesDoNotDivideByZero) {
    load_tileinfo("friction 0.5 -3\nfriction 1.5 3\nslip_function 0\nroll_resist 1 2 4\n"
                  "roll_resist 3 6 4\naddtile\n");
    float f = track_tiles_friction(0, 0.0f);
    EXPECT_TRUE(std::isfinite(f));
    EXPECT_GE(f, 0.5f);
    EXPECT_LE(f, 1.5f);
    float light, full;
    track_tiles_roll_resist(0, 4.0f, &light, &full);
    EXPECT_TRUE(std::isfinite(light) && std::isfinite(full));
    track_tiles_roll_resist(0, NAN, &light, &full);
    EXPECT_TRUE(std::isfinite(light));
    EXPECT_TRUE(std::isfinite(track_tiles_friction(0, NAN)));
}

// The roll_resist point at speed 0 is raised to TILES_ROLL_MIN_SPEED and sorted before the
// speed-10 point. Light resistance at 5 is then interpolated linearly from 3 toward 1.
TEST_F(TilesTest, RollingResistanceLinearOverSpeed) {
    load_tileinfo("slip_function 1\nfriction 1 0\nfriction 2 10\nroll_resist 1 2 10\nroll_resist 3 "
                  "6 0\naddtile\n");
    float light, full;
    track_tiles_roll_resist(0, 5.0f, &light, &full);
    // The 0 speed was raised to the minimum, then sorted first.
    EXPECT_NEAR(light,
                3.0f + (5.0f - TILES_ROLL_MIN_SPEED) / (10.0f - TILES_ROLL_MIN_SPEED) * (1 - 3.0f),
                1e-5);
    EXPECT_NEAR(full, 6.0f + 0.5f * (2 - 6.0f), 1e-4);
    track_tiles_roll_resist(0, 100.0f, &light, &full);
    EXPECT_FLOAT_EQ(light, 1.0f);
    EXPECT_FLOAT_EQ(full, 2.0f);
    // Slip function 1 is linear, so halfway between speeds 0 and 10 gives the mean of 1 and 2.
    EXPECT_NEAR(track_tiles_friction(0, 5.0f), 1.5f, 1e-6); // linear with slip function 1
}

// The quoted value keeps its space. Colours are clamped to 0..255 and truncated: 300 gives 255, -4
// gives 0 and 12.9 gives 12, while alpha keeps 255. splash=1 gives kind 2, and a bad size leaves 0
// after one warning.
TEST_F(TilesTest, RoostTokensQuotesAndClamps) {
    load_tileinfo("texture dirt.png\nroost texture=\"@my roost.png\" count=3 r=300 g=-4 b=12.9 "
                  "fade_a=-1000 fade_r=256 size=x splash=1 bogus=2\n"
                  "roost splash=0 count=inf\nroost\nroost\nroost\naddtile\n");
    ASSERT_EQ(tiles.count, 1);
    const tiles_roost *r = track_tiles_roost_get(0, 0);
    EXPECT_EQ(r->kind, 2);
    bool found = false;
    for (auto &t : textures)
        found |= t == "@my roost.png";
    EXPECT_TRUE(found);
    EXPECT_FLOAT_EQ(r->count, 3.0f);
    EXPECT_EQ(r->colour[0], 255);
    EXPECT_EQ(r->colour[1], 0);
    EXPECT_EQ(r->colour[2], 12);
    EXPECT_EQ(r->colour[3], 255);
    EXPECT_EQ(r->fade[3], -7); // -1000 per second / 128 tics, truncated
    // 256 per second over 128 tics gives 2.
    EXPECT_EQ(r->fade[0], 2);
    EXPECT_FLOAT_EQ(r->size, 0.0f);
    EXPECT_EQ(count_logged("tileinfo warning: bad size\n"), 1);
    EXPECT_EQ(count_logged("tileinfo warning: unknown roost parameter 'bogus=2'\n"), 1);
    // splash=0 gives kind 1. count=inf is rejected, leaving 0. The fifth roost line is one too
    // many, so indexes 0 to 3 exist and a bare "roost" gives kind 1.
    const tiles_roost *r1 = track_tiles_roost_get(0, 1);
    EXPECT_EQ(r1->kind, 1);
    EXPECT_FLOAT_EQ(r1->count, 0.0f);
    EXPECT_EQ(count_logged("tileinfo warning: bad count\n"), 1);
    EXPECT_EQ(count_logged("tileinfo warning: too many roost types\n"), 1);
    EXPECT_EQ(track_tiles_roost_get(0, 3)->kind, 1);
    // The default roost values of an untouched field.
    EXPECT_FLOAT_EQ(r1->fast_speed, 64.0f);
}

// Of 257 addtile lines only 256 types are kept, and the later "name after" type is dropped. Each
// load replaces the previous types: a 60-character name is cut to 47, and trailing spaces are
// kept.
TEST_F(TilesTest, AddtileLimitAndNames) {
    std::string text;
    for (int i = 0; i < 257; i++)
        text += "texture @t" + std::to_string(i) + ".png\naddtile\n";
    text += "name after\naddtile\n";
    load_tileinfo(text);
    EXPECT_EQ(tiles.count, 256);
    EXPECT_STREQ(track_tiles_name(255), "@t255.png");
    load_tileinfo("name " + std::string(60, 'n') + "\naddtile\nname trailing  \naddtile\n");
    EXPECT_EQ(std::string(track_tiles_name(0)), std::string(47, 'n'));
    EXPECT_STREQ(track_tiles_name(1), "trailing  ");
    // No addtile at all: one default ground type so every lookup has a type.
    load_tileinfo("friction 1 1\n");
    EXPECT_EQ(tiles.count, 1);
}

// A plain name gives its own index in the two upper bytes, as grass at 1 gives 0x010100.
// "base-other-dddd" gives the other's index in the middle byte and the four digits read as binary
// in the low byte: 0011 gives 3. An other name that is not in the list, as "mud", gives -256.
// Names with no digit group, or with a non-digit in it, give 0x000100.
TEST_F(TilesTest, TransitionCodes) {
    const char *names[] = {"dirt.png",       "grass.png",          "dirt-grass-0011.png",
                           "dirt-alt2.png",  "dirt-mud-0101.png",  "plain",
                           "dirt-grass.png", "dirt-grass-01x1.png"};
    EXPECT_EQ(track_tiles_transition_code(names, 8, 0), 0x000000);
    EXPECT_EQ(track_tiles_transition_code(names, 8, 1), 0x010100);
    EXPECT_EQ(track_tiles_transition_code(names, 8, 2), 0x000103);
    EXPECT_EQ(track_tiles_transition_code(names, 8, 3), 0x000000);
    EXPECT_EQ(track_tiles_transition_code(names, 8, 4), -256);
    EXPECT_EQ(track_tiles_transition_code(names, 8, 5), 0x050500);
    EXPECT_EQ(track_tiles_transition_code(names, 8, 6), 0x000100);
    EXPECT_EQ(track_tiles_transition_code(names, 8, 7), 0x000100);
    // The "@" and directory prefix don't stop the names matching; the digits 1000 give 8.
    load_tileinfo("texture @ground/dirt.png\naddtile\ntexture @ground/grass.png\naddtile\n"
                  "texture @ground/dirt-grass-1000.png\naddtile\n");
    EXPECT_EQ(track_tiles_transition(2), 0x000108);
}

// Each line is optionally friction, light and full resistance, then a name that gets "@" put in
// front. The blank line, the leading spaces and the "\r" are dropped, and the last name is read
// whole without a final newline.
TEST_F(TilesTest, TexturelistKeepsTheLastCharacter) {
    write("0.9 4 12 dirt.png\n\n   sand.png\r\ngrass.png");
    data_file *f = data_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(track_tiles_load_texturelist(f), 1);
    data_close(f);
    ASSERT_EQ(tiles.count, 3);
    ASSERT_EQ(textures.size(), 4u); // roost texture first
    EXPECT_EQ(textures[1], "@dirt.png");
    EXPECT_EQ(textures[2], "@sand.png");
    EXPECT_EQ(textures[3], "@grass.png");
    EXPECT_FLOAT_EQ(track_tiles_friction(0, 3.0f), 0.9f);
    float light, full;
    track_tiles_roll_resist(0, 3.0f, &light, &full);
    EXPECT_FLOAT_EQ(light, 4.0f);
    EXPECT_FLOAT_EQ(full, 12.0f);
    // Sand gave no numbers, so its full resistance is 15.
    track_tiles_roll_resist(1, 3.0f, &light, &full);
    EXPECT_FLOAT_EQ(full, 15.0f);
    EXPECT_EQ(track_tiles_roost_get(1, 0)->kind, 1);
    EXPECT_EQ(track_tiles_roost_get(1, 1)->kind, 0);
}

// A byte of 200 and a byte of 12 both clamp to 9, the last of ten types. The two bytes missing
// from the 14-byte file stay type 0.
TEST_F(TilesTest, TilemapClampsAndTileAtClampsCoordinates) {
    ASSERT_EQ(track_terrain_create(2, 1.5f, nullptr), 1); // 4 x 4 tiles of 3 ft
    std::string types;
    for (int i = 0; i < 10; i++)
        types += "texture t" + std::to_string(i) + ".png\naddtile\n";
    load_tileinfo(types);
    ASSERT_EQ(tiles.count, 10);
    std::string map(16, '\0');
    for (int i = 0; i < 16; i++)
        map[i] = (char)i;
    map[5] = (char)200;
    map.resize(14); // short file: the rest is type 0
    write(map);
    data_file *f = data_open(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(track_tilemap_load(f), 1);
    data_close(f);
    EXPECT_EQ(terrain.tile_map[5], 9);
    EXPECT_EQ(terrain.tile_map[12], 9); // 12 clamped
    EXPECT_EQ(terrain.tile_map[15], 0);
    // Coordinates are clamped per axis onto the 4 x 4 grid of 3 ft tiles. NaN x falls to column 0,
    // while z 3.5 is row 1, giving tile 4.
    EXPECT_EQ(track_tile_at(4.0f, 4.0f), 9);  // column 1, row 1
    EXPECT_EQ(track_tile_at(-3.0f, 0.0f), 0); // column 0
    EXPECT_EQ(track_tile_at(1e9f, 0.0f), 3);  // last column
    EXPECT_EQ(track_tile_at(INFINITY, -INFINITY), 3);
    EXPECT_EQ(track_tile_at(NAN, 3.5f), 4);
}

} // namespace
