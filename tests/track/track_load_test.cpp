// The track list, the loading sequence and its log, reuse and forced reloads, the fingerprint,
// terrain load failures and the track info file.
#include "track_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "base/zv_frontend.h"
#include "base/zv_sha1.h"
#include "bike/bike.h"
#include "bike/bike_shape.h"
#include "demo/demo.h"
#include "race/race.h"
#include "track/track_objects.h"
#include "track/track_status.h"
#include "track/track_tiles.h"

namespace track_test {
namespace {

// Binary mode keeps bytes such as \r\n unchanged, which the digest comparisons below rely on.
std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using TrackList = TrackFixture;

TEST_F(TrackList, ScanNamesSortsAndListsEachTrackOnce) {
    write_track("tracks/b", "Same name\r\nsecond line");
    write_track("tracks/a", "same name\n");
    write_track("tracks/zz", "Alpha");
    write_track("tracks/c");
    write_gz("tracks/c/terrain.hf.gz", "1 1 0 1\n"); // stored twice: listed once
    write("tracks/notrack/terrain.hfx", "x");
    // Four tracks are listed: zz, a, b and c. notrack is left out because it has only terrain.hfx
    // and no height field the scan recognises.
    EXPECT_EQ(track_scan(), 4);
    ASSERT_EQ(track_list.count, 4);
    EXPECT_STREQ(track_list.long_names[0], "Alpha");
    EXPECT_STREQ(track_list.dirs[0], "tracks/zz");
    // Equal long names (ignoring case) both appear.
    EXPECT_STREQ(track_list.long_names[1], "same name");
    // Only the first line of b's name text is used, and its \r\n is dropped, leaving "Same name".
    EXPECT_STREQ(track_list.long_names[2], "Same name");
    EXPECT_STREQ(track_list.dirs[3], "tracks/c");
    // With no name text, c's directory stands in as its long name. Case-insensitive sorting puts
    // "tracks/c" after both "same name" entries.
    EXPECT_STREQ(track_list.long_names[3], "tracks/c");
    // The directory lookup ignores case.
    EXPECT_EQ(track_list_find("TRACKS/ZZ"), 0);
}

using TrackLoad = TrackFixture;

TEST_F(TrackLoad, HeadlessLoadLogsItsStepsInOrder) {
    write_track("tracks/a", "Track A");
    write("tracks/a/billboards", "whatever\n");
    track_scan();
    // Clearing the log here leaves only the lines of this one load for the comparison.
    log_lines().clear();
    ASSERT_EQ(load("tracks/a"), 1);
    const char *expected[] = {
        "Resetting\n",
        "Remembering lines\n",
        "Cleaning up\n",
        "Deallocating bikes\n",
        "Finished deallocating bikes\n",
        "Scanning\n",
        "Loading lighting\n",
        "Loading terrain\n",
        "Loading heights\n",
        "Loading shadows\n",
        "Loading tileinfo\n",
        "Loading tilemap\n",
        "Creating terrain texture pyramid\n",
        "Detail level 0 is 256x256 covering 4x4 height elements\n",
        "Loading flaggers\n",
        "Loading billboards\n",
        "Loading map\n",
        "Analyzing lines\n",
        "Loading bikes\n",
        "Loading track script\n",
        "0 MB texture memory used\n",
        "Max loading delay was ",
        "Setting working set range to ",
        "Working set update failed\n",
        "Priority ",
    };
    const auto &lines = log_lines();
    // On a length mismatch the message joins every captured line, so the actual sequence shows in
    // the failure.
    ASSERT_EQ(lines.size(), sizeof expected / sizeof expected[0]) << [&] {
        std::string all;
        for (auto &l : lines)
            all += l;
        return all;
    }();
    for (size_t i = 0; i < lines.size(); i++)
        EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << i << ": " << lines[i];
    EXPECT_STREQ(track_loaded.dir, "tracks/a");
    EXPECT_STREQ(track_loaded.long_name, "Track A");
    EXPECT_EQ(terrain.size, 5);
    EXPECT_EQ(tiles.count, 2);
    EXPECT_EQ(track_tile_at(5.0f, 5.0f), 1); // 5 clamped to the last type
    EXPECT_EQ(track_tile_at(5.0f, 3.0f), 1);
    EXPECT_EQ(track_tile_at(3.0f, 3.0f), 0);
    EXPECT_FLOAT_EQ(track_terrain_height(2.0f, 4.0f), (1 + 2 * 5) * 1.0f);
    EXPECT_EQ(track_loaded.first_lap_gates, 2);
    EXPECT_EQ(track_loaded.normal_lap_gates, 3);
}

TEST_F(TrackLoad, RestartReusesTheTrackUntilForceReload) {
    write_track("tracks/a");
    write_track("tracks/b");
    track_scan();
    ASSERT_EQ(load("tracks/a"), 1);
    // The load count and fingerprint are saved so the test can show that a second load of the same
    // directory redoes nothing.
    int loads = track_loaded.load_count;
    uint8_t fp[TRACK_FINGERPRINT_SIZE];
    memcpy(fp, track_fingerprint(), sizeof fp);
    log_lines().clear();
    // Loading the same directory again leaves load_count, the fingerprint and the log's terrain
    // step untouched.
    ASSERT_EQ(load("tracks/a"), 1);
    EXPECT_EQ(track_loaded.load_count, loads);
    EXPECT_EQ(count_containing("Loading terrain"), 0);
    EXPECT_EQ(memcmp(fp, track_fingerprint(), sizeof fp), 0);

    // track_force_reload only sets a flag, which it logs at once. The next load of the same
    // directory then frees the old track, reloads every file and clears the flag.
    track_force_reload();
    EXPECT_EQ(count_containing("Track will be reloaded on next restart"), 1);
    ASSERT_EQ(load("tracks/a"), 1);
    EXPECT_EQ(track_loaded.load_count, loads + 1);
    EXPECT_EQ(count_containing("Loading terrain"), 1);
    EXPECT_EQ(count_containing("Deallocating track\n"), 1);
    EXPECT_EQ(track_loaded.force_reload, 0);
    // The flag was cleared by the reload, so this load reuses the track again.
    ASSERT_EQ(load("tracks/a"), 1);
    EXPECT_EQ(track_loaded.load_count, loads + 1);
    // Another track is always loaded.
    ASSERT_EQ(load("tracks/b"), 1);
    EXPECT_EQ(track_loaded.load_count, loads + 2);
    EXPECT_STREQ(track_loaded.dir, "tracks/b");
}

// zv_sha1_hex writes into the local buffer, and its result is copied into a std::string before the
// buffer goes out of scope.
std::string fingerprint_hex() {
    char hex[ZV_SHA1_HEX_SIZE];
    return zv_sha1_hex(track_fingerprint(), hex);
}

TEST_F(TrackLoad, FingerprintCoversTheRightFilesInTheirPlainForm) {
    write_track("tracks/a");
    write_track("tracks/g", nullptr, true);
    const char *gates = "checkpoints:\n1 [0 0 0] [1 0 0]\nfirstlap:\n0 0 0\nnormallap:\n0 0 0\n";
    write("tracks/a/timing_gates", gates);
    write("tracks/g/timing_gates", gates);
    track_scan();
    ASSERT_EQ(load("tracks/a"), 1);
    std::string plain = fingerprint_hex();
    ASSERT_EQ(load("tracks/g"), 1);
    EXPECT_EQ(fingerprint_hex(), plain); // the inflated bytes are hashed

    // The expected digest: the files that exist, in their order.
    zv_sha1_ctx c;
    zv_sha1_init(&c);
    // The hand-made digest feeds the files in this order; swapping any two would change the
    // digest.
    for (const char *f : {"terrain.hf", "tilemap", "tileinfo", "timing_gates"}) {
        std::string bytes = read_file(root + "/tracks/a/" + f);
        zv_sha1_update(&c, bytes.data(), bytes.size());
    }
    uint8_t digest[20];
    char hex[ZV_SHA1_HEX_SIZE];
    zv_sha1_final(&c, digest);
    EXPECT_EQ(plain, zv_sha1_hex(digest, hex));

    // Files outside the hashed set leave the fingerprint unchanged, even after a forced reload.
    write("tracks/a/billboards", "[1 2 3] tree.png\n");
    write("tracks/a/lighting", "sun 1 2 3\n");
    write("tracks/a/flaggers", "x\n");
    write("tracks/a/cameras", "y\n");
    track_force_reload();
    ASSERT_EQ(load("tracks/a"), 1);
    EXPECT_EQ(fingerprint_hex(), plain);

    // Raw bytes are hashed, not the parsed gates, so a comment-only change still changes the
    // fingerprint.
    write("tracks/a/timing_gates", std::string(gates) + "# moved\n");
    track_force_reload();
    ASSERT_EQ(load("tracks/a"), 1);
    EXPECT_NE(fingerprint_hex(), plain);
    std::string with_comment = fingerprint_hex();
    // Adding a statues file adds its bytes to the hash.
    write("tracks/a/statues", "[0 0 0] 0 bale.jm bale.png bale.shp\n");
    track_force_reload();
    ASSERT_EQ(load("tracks/a"), 1);
    EXPECT_NE(fingerprint_hex(), with_comment);
}

TEST_F(TrackLoad, FailedTerrainLeavesNoTrack) {
    write_track("tracks/a");
    track_scan();
    // A good track is loaded first, so each failure is seen to clear a track that was already
    // present.
    ASSERT_EQ(load("tracks/a"), 1);
    // Each case gives a directory, the terrain.hf text to write there (empty means no files at
    // all) and the one message its failed load must log.
    struct bad_case {
        const char *dir;
        std::string hf;
        const char *message;
    } cases[] = {
        {"tracks/missing", "", "Can't open '@tracks/missing/terrain.hf'"},
        {"tracks/exp13", "13 1 0 1\n", "Bad height field parameters"},
        {"tracks/exp0", "0 1 0 1\n", "Bad height field parameters"},
        {"tracks/neg", "2 -1 0 1\n", "Bad height field parameters"},
        {"tracks/zero", "2 0 0 1\n", "Bad height field parameters"},
        {"tracks/tiny", "2 0.00001 0 1\n", "Bad height field parameters"},
        {"tracks/wide", "2 20000 0 1\n", "Bad height field parameters"},
        {"tracks/tall", "2 1 -1 3e30\n", "Bad height field parameters"},
        {"tracks/three", "2 1 0\n", "Error reading heights"},
        {"tracks/short", "1 1 0 1\n:" + std::string(49, '\x01'), "Error reading heights"},
    };
    // For the last case, exponent 1 gives 5 × 5 = 25 sixteen-bit samples, that is 50 bytes after
    // the ':', and only 49 are written.
    for (auto &c : cases) {
        if (!c.hf.empty()) {
            write(std::string(c.dir) + "/terrain.hf", c.hf);
            write(std::string(c.dir) + "/tileinfo", "addtile\n");
            write(std::string(c.dir) + "/tilemap", "");
        }
        log_lines().clear();
        EXPECT_EQ(load(c.dir), 0) << c.dir;
        // A failed load clears the directory, the terrain and the fingerprint, and it stops before
        // the bike step.
        EXPECT_EQ(track_loaded.dir, nullptr);
        EXPECT_FALSE(track_terrain_present());
        static const uint8_t zero[TRACK_FINGERPRINT_SIZE] = {};
        EXPECT_EQ(memcmp(track_fingerprint(), zero, sizeof zero), 0);
        EXPECT_EQ(count_containing(c.message), 1) << c.dir;
        EXPECT_EQ(count_containing("Loading bikes"), 0);
    }
    // Missing tile files.
    write("tracks/notiles/terrain.hf", "1 1 0 1\n");
    write("tracks/notiles/tilemap", "");
    log_lines().clear();
    EXPECT_EQ(load("tracks/notiles"), 0);
    EXPECT_EQ(count_containing("Can't open '@tracks/notiles/texturelist'"), 1);
    write("tracks/nomap/terrain.hf", "1 1 0 1\n");
    write("tracks/nomap/texturelist", "dirt.png\n");
    log_lines().clear();
    EXPECT_EQ(load("tracks/nomap"), 0);
    EXPECT_EQ(count_containing("Can't open '@tracks/nomap/tilemap'"), 1);
    // The next attempt on a good track loads again.
    EXPECT_EQ(load("tracks/a"), 1);
}

TEST_F(TrackLoad, HeightSourcesAndShadows) {
    // Without ':' and without terrain.png: flat at the bottom height.
    write("tracks/flat/terrain.hf", "2 1.5 -3 10\n");
    write("tracks/flat/texturelist", "dirt.png");
    write("tracks/flat/tilemap", "");
    ASSERT_EQ(load("tracks/flat"), 1);
    EXPECT_EQ(terrain.size, 9);
    EXPECT_FLOAT_EQ(track_terrain_height(4.4f, 7.1f), -3.0f);
    EXPECT_FLOAT_EQ(terrain.spacing, 1.5f);
    EXPECT_FLOAT_EQ(terrain.extent, 12.0f);

    // A 16-bit terrain.png smaller than the grid repeats its last row and column.
    write("tracks/png/terrain.hf", "1 1 0 65535\n");
    // In the 5 × 5 grid, heights[4] repeats column 2 of row 0 (65535), heights[24] repeats the
    // last texel (40000) and heights[15] repeats row 1, column 0 (300). heights[1] = 1 shows the
    // 16-bit samples are used with bottom 0 and top 65535.
    write_png("tracks/png/terrain.png", 3, 2, 1, 16, {0, 1, 65535, 300, 301, 40000});
    write("tracks/png/tileinfo", "addtile\n");
    write("tracks/png/tilemap", "");
    ASSERT_EQ(load("tracks/png"), 1);
    EXPECT_FLOAT_EQ(terrain.heights[1], 1.0f); // full 16-bit depth
    EXPECT_FLOAT_EQ(terrain.heights[4], 65535.0f);
    EXPECT_FLOAT_EQ(terrain.heights[4 + 4 * 5], 40000.0f);
    EXPECT_FLOAT_EQ(terrain.heights[0 + 3 * 5], 300.0f);
    EXPECT_FLOAT_EQ(terrain.top, 65535.0f);
    EXPECT_FLOAT_EQ(terrain.bottom, 0.0f);

    // An 8-bit grey picture is widened by repetition; a colour one is turned grey.
    write("tracks/png8/terrain.hf", "1 1 0 65535\n");
    // The 1 × 1 picture fills the whole grid, and the 8-bit value 2 is widened to 2 × 257 = 514.
    write_png("tracks/png8/terrain.png", 1, 1, 1, 8, {2});
    write("tracks/png8/tileinfo", "addtile\n");
    write("tracks/png8/tilemap", "");
    ASSERT_EQ(load("tracks/png8"), 1);
    EXPECT_FLOAT_EQ(terrain.heights[12], 514.0f);
    // A white RGB texel turns into grey 255, which widens to 65535.
    write_png("tracks/png8/terrain.png", 1, 1, 3, 8, {255, 255, 255});
    track_force_reload();
    ASSERT_EQ(load("tracks/png8"), 1);
    EXPECT_FLOAT_EQ(terrain.heights[0], 65535.0f);

    // Shadows: inverted into the light map; the wrong size fails the load.
    write_track("tracks/shade");
    // The 5 × 5 shadow bytes run from 0 to 240. The light map stores 255 minus each byte, so 0
    // becomes 255 and 240 becomes 15.
    std::string pgm = "P5\n5 5\n255\n";
    for (int i = 0; i < 25; i++)
        pgm += (char)(i * 10);
    write("tracks/shade/shadows.pgm", pgm);
    ASSERT_EQ(load("tracks/shade"), 1);
    EXPECT_EQ(terrain.light_map[0], 255);
    EXPECT_EQ(terrain.light_map[24], 255 - 240);
    // A 3 × 3 shadow picture does not match the 5 × 5 grid, so the load fails and logs its size.
    write("tracks/shade/shadows.pgm", "P5\n3 3\n255\n123456789");
    track_force_reload();
    log_lines().clear();
    EXPECT_EQ(load("tracks/shade"), 0);
    EXPECT_EQ(count_containing("Bad shadow dimensions (3x3)\n"), 1);
    // No forced reload is needed here, because the failed load left no track to reuse.
    write("tracks/shade/shadows.pgm", "P5\n5 x\n");
    EXPECT_EQ(load("tracks/shade"), 0);
    EXPECT_EQ(count_containing("Error reading shadows"), 1);
}

TEST_F(TrackLoad, DetailLevelsFollowTheSpacing) {
    terrain_texture_detail = 0;
    // Exponent 9 with spacing 0.25 gives 1025 heights per side.
    write("tracks/big/terrain.hf", "9 0.25 0 1\n");
    write("tracks/big/tileinfo", "addtile\n");
    write("tracks/big/tilemap", "");
    ASSERT_EQ(load("tracks/big"), 1);
    // s = 0.25: c0 = 256 (the first with c0 * s >= 64), c1 = 1024, then the whole grid.
    EXPECT_EQ(terrain.detail[0].coverage, 256);
    EXPECT_EQ(terrain.detail[1].coverage, 1024);
    EXPECT_EQ(terrain.detail[2].coverage, 1024);
    // With terrain_texture_detail 0 the level texture is 128 texels wide; the log test, run with
    // the fixture's setting, logged 256.
    EXPECT_EQ(count_containing("Detail level 0 is 128x128 covering 256x256 height elements\n"), 1);
    EXPECT_EQ(terrain.tile_map != nullptr, true);
    EXPECT_EQ(terrain.size, 1025);
    write("tracks/coarse/terrain.hf", "5 2 0 1\n");
    write("tracks/coarse/tileinfo", "addtile\n");
    write("tracks/coarse/tilemap", "");
    log_lines().clear();
    ASSERT_EQ(load("tracks/coarse"), 1);
    // 65 heights: 64 is below 65 (fine level), 256 is not; then the whole grid.
    EXPECT_EQ(count_containing("Detail level 0 is 128x128 covering 64x64 height elements\n"), 1);
    EXPECT_EQ(count_containing("Detail level 1 is 128x128 covering 64x64 height elements\n"), 1);
    EXPECT_EQ(count_containing("Detail level 2"), 0);
    // The global is put back to 1 for the tests that follow.
    terrain_texture_detail = 1;
}

TEST_F(TrackLoad, SaveTrackInfo) {
    EXPECT_EQ(track_save_info(), 0); // nothing loaded: nothing written
    write_track("tracks/a", "Valley");
    track_scan();
    ASSERT_EQ(load("tracks/a"), 1);
    log_lines().clear();
    ASSERT_EQ(track_save_info(), 1);
    // The file is written under the home directory's Zelvo folder as the track directory plus
    // .trackinfo. It holds key=value lines ending with the hex fingerprint.
    std::string info = read_file(home + "/Zelvo/tracks/a.trackinfo");
    EXPECT_EQ(info, "dir=tracks/a\nlongname=Valley\nfirstlap=0\nnormallap=0\ngatecount=0\nhash=" +
                        fingerprint_hex() + "\n");
    EXPECT_EQ(count_containing("Track info saved to tracks/a.trackinfo"), 1);
}

// Records every frontend texture call. Handles are pre-incremented from 100, so the first texture
// made gets 101.
struct texture_record {
    std::vector<std::string> made;
    std::vector<unsigned> deleted;
    unsigned next = 100;
} textures;

// Logs the row stride and the size of each height texture; the data itself is not inspected.
unsigned make_height(const float *, int stride, int w, int h) {
    textures.made.push_back("height " + std::to_string(stride) + " " + std::to_string(w) + "x" +
                            std::to_string(h));
    return ++textures.next;
}
unsigned make_light(const uint8_t *, int stride, int w, int h) {
    textures.made.push_back("light " + std::to_string(stride) + " " + std::to_string(w) + "x" +
                            std::to_string(h));
    return ++textures.next;
}
unsigned make_rgb(const uint8_t *rgb, int t) {
    // The test pattern: a blue border around a checkerboard.
    bool border = rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 255;
    // Points at the texel in row 1, column 1 of the t × t RGB image. Equal red and blue there is
    // recorded as grey.
    const uint8_t *inner = rgb + ((size_t)1 * t + 1) * 3;
    textures.made.push_back("rgb " + std::to_string(t) + (border ? " border" : "") +
                            (inner[0] == inner[2] ? " grey" : ""));
    return ++textures.next;
}
void delete_texture(unsigned tex) {
    textures.deleted.push_back(tex);
}

TEST_F(TrackLoad, TexturesGoThroughTheFrontendAndAreFreed) {
    textures = texture_record();
    zv_frontend_table frontend = {};
    frontend.height_texture_create = make_height;
    frontend.light_texture_create = make_light;
    frontend.rgb_texture_create = make_rgb;
    frontend.texture_delete = delete_texture;
    zv_frontend_set(&frontend);
    terrain_texture_detail = 0;
    write("tracks/t/terrain.hf", "6 1.5 0 1\n"); // 129 heights: levels of 64 and 128
    write("tracks/t/tileinfo", "addtile\n");
    write("tracks/t/tilemap", "");
    // The frontend and the detail setting are restored before the asserts, so a failed ASSERT
    // cannot leave them in place.
    int ok = load("tracks/t");
    track_unload();
    zv_frontend_set(nullptr);
    terrain_texture_detail = 1;
    ASSERT_EQ(ok, 1);
    // Two textures, height and light, are made first, followed by nine colour textures.
    ASSERT_EQ(textures.made.size(), 2u + 3u * 3u);
    // The stride of 129 is the row length of the 129-height grid; 128 × 128 is its cell count.
    EXPECT_EQ(textures.made[0], "height 129 128x128");
    EXPECT_EQ(textures.made[1], "light 129 128x128");
    EXPECT_EQ(textures.made[2], "rgb 128 border grey");
    // Every texture made is deleted once when the track goes.
    std::vector<unsigned> deleted = textures.deleted;
    std::sort(deleted.begin(), deleted.end());
    ASSERT_EQ(deleted.size(), textures.made.size());
    // After sorting, the deleted handles must run exactly 101 to 111, so no texture is skipped or
    // deleted twice.
    for (size_t i = 0; i < deleted.size(); i++)
        EXPECT_EQ(deleted[i], 101 + i);
}

TEST_F(TrackLoad, VerboseLevelTwoLogsTheSampleDigest) {
    std::vector<uint16_t> samples(25);
    std::string bytes;
    for (int i = 0; i < 25; i++) {
        // The samples are spread over the 16-bit range and hashed low byte first, the order
        // inline_hf stores them in.
        samples[i] = (uint16_t)(i * 2617 + 3);
        bytes += (char)(samples[i] & 0xff);
        bytes += (char)(samples[i] >> 8);
    }
    write("tracks/v/terrain.hf", inline_hf(1, 1, 0, 1, samples));
    write("tracks/v/tileinfo", "addtile\n");
    write("tracks/v/tilemap", "");
    uint8_t digest[20];
    char hex[ZV_SHA1_HEX_SIZE];
    zv_sha1(bytes.data(), bytes.size(), digest);
    zv_sha1_hex(digest, hex);
    // track_verbose is set to 2 only around the load and reset before the asserts.
    track_verbose = 2;
    int ok = load("tracks/v");
    track_verbose = 0;
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(count_containing(std::string(hex) + "\n"), 1);
    EXPECT_EQ(count_containing("Loading '@tracks/v'\n"), 1);
    EXPECT_EQ(count_containing("0 cameras found\n"), 1);
    // With bottom 0 and top 1, height (1, 0) is sample 1 divided by 65535.
    EXPECT_NEAR(track_terrain_height(1, 0), samples[1] / 65535.0, 1e-6);
}

// The other modules' steps of a race start run with the track: race limits, the riders' bikes,
// the demo recording, the script choice, race control's reset; and the fingerprint takes the
// shape files of the gate objects and statues after the statues file. The same track again keeps
// the loaded files and runs only the rider steps.
TEST_F(TrackLoad, TheRaceStartsWithTheTrack) {
    write_track("tracks/a");
    write("tracks/a/timing_gates", "startinggate:\n[ 2 0 2 ] 0\n[ 6 0 2 ] 0\ncheckpoints:\n"
                                   "1 [ 1 0 1 ] [ 1 0 0 ]\n1 [ 7 0 7 ] [ 1 0 0 ]\n"
                                   "1 [ 1 0 7 ] [ 1 0 0 ]\nfirstlap:\n0 1 2\nnormallap:\n0 1 2\n");
    write("tracks/a/statues", "[ 4 0 4 ] 0 bale.jm bale.png @tracks/a/bale.shp\n");
    write("tracks/a/bale.shp", "1 0 1 0 1 0.5 1000 100\n");
    write("startgate.shp", "1 0 1 0 2 0.5 1000 100\n");
    write("tracks/a/frills.js", "// frills\n");
    data_index_build();
    track_scan();
    bike_world_create();
    bike_shape_register_stock();
    // Slot 0 gets a robot rider, slot 1 the human player, and every other slot stays zero.
    int riders[TRACK_SLOTS] = {};
    riders[0] = RACE_ROBOT;
    riders[1] = RACE_HUMAN;
    track_select("tracks/a");
    log_lines().clear();
    int ok = session_load(riders, 0, 1, 5000, 7, 2);
    // The race state and the counters are copied now, because the second session overwrites them.
    int recording = demo_recording_active();
    int first_loads = track_loaded.load_count;
    race_state first = race;
    int first_frills = track_loaded.frills;
    // The same track again, as a time trial: only the rider steps run.
    int again = session_load(nullptr, 0, 0, 0, 4, 0);
    int recording_after = demo_recording_active();
    std::string digest = fingerprint_hex();
    // The race, the bike world and the track objects are freed before any assert can return early.
    race_free();
    bike_world_destroy();
    track_objects_free();
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(again, 1);
    EXPECT_EQ(first.time_limit, 5000);
    EXPECT_EQ(first.laps, 7);
    EXPECT_EQ(first.present[0] + first.present[1], 2) << "a robot and the player";
    EXPECT_EQ(first.status[0], RACE_ROBOT_DRIVEN);
    EXPECT_EQ(first.viewed_slot, 1);
    EXPECT_EQ(first.tic, 0);
    // The gate drop tic is checked only within a range of 13 × 128 to 15 × 128 tics, not as one
    // fixed value.
    EXPECT_GE(first.gate_drop_tic, 13 * 128);
    EXPECT_LE(first.gate_drop_tic, 15 * 128);
    EXPECT_EQ(first_frills, 1);
    EXPECT_EQ(recording, 1);
    EXPECT_EQ(recording_after, 0) << "the recording ends with its race";
    // One terrain load across both sessions shows that the time trial reused the track.
    EXPECT_EQ(count_containing("Loading terrain"), 1);
    EXPECT_EQ(track_loaded.load_count, first_loads);
    EXPECT_EQ(race.time_trial, 1);
    EXPECT_EQ(race.tic, RACE_TIME_TRIAL_TIC);
    EXPECT_EQ(race.laps, 4);
    // The shape files are hashed after the statues, in the order the objects were made: the
    // starting gate's boards, then the statues.
    zv_sha1_ctx c;
    zv_sha1_init(&c);
    for (const char *f :
         {"tracks/a/terrain.hf", "tracks/a/tilemap", "tracks/a/tileinfo", "tracks/a/timing_gates",
          "tracks/a/statues", "startgate.shp", "tracks/a/bale.shp"}) {
        std::string bytes = read_file(root + "/" + f);
        zv_sha1_update(&c, bytes.data(), bytes.size());
    }
    uint8_t sha[20];
    char hex[ZV_SHA1_HEX_SIZE];
    zv_sha1_final(&c, sha);
    EXPECT_EQ(digest, zv_sha1_hex(sha, hex));
}

TEST(TrackWorkingSet, RangeFromPhysicalMemory) {
    const uint64_t MiB = 1024 * 1024;
    uint32_t lo = 0, hi = 0;
    // Below 64 MiB of physical memory no range is returned.
    EXPECT_EQ(track_working_set_range(63 * MiB, &lo, &hi), 0);
    ASSERT_EQ(track_working_set_range(64 * MiB, &lo, &hi), 1);
    // At 64 MiB both limits are 32 MiB. At 2048 MiB the upper limit is memory minus 32 MiB (2016
    // MiB) and the lower is half (1024 MiB).
    EXPECT_EQ(hi, 32 * MiB);
    EXPECT_EQ(lo, 32 * MiB);
    ASSERT_EQ(track_working_set_range(2048 * MiB, &lo, &hi), 1);
    EXPECT_EQ(hi, 2016 * MiB);
    EXPECT_EQ(lo, 1024 * MiB);
    // 64 GiB gives the same limits as 2048 MiB, so both values stop growing there.
    ASSERT_EQ(track_working_set_range(64 * 1024 * MiB, &lo, &hi), 1);
    EXPECT_EQ(hi, 2016 * MiB);
    EXPECT_EQ(lo, 1024 * MiB);
}

} // namespace
} // namespace track_test
