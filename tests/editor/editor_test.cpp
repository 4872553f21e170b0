// The editor driven by key and pointer events on a small track: keys and status texts, undo,
// the brushes, gradients and "edinfo", statues, gates, billboards and decals, saving and the
// scene export.
#include "editor_fixture.h"

#include <unistd.h>

#include "base/zv_message.h"
#include "editor/editor_modes.h"
#include "editor/editor_new_track.h"
#include "editor/editor_save.h"
#include "track/track_modified.h"
#include "track/track_tiles.h"

namespace editor_test {
namespace {

class Editor : public EditorFixture {
  protected:
    void SetUp() override {
        EditorFixture::SetUp();
        write_track();
        load();
        editor.setting[EDITOR_ZOOM] = 1;
        editor.setting[EDITOR_RADIUS] = 6;
        editor.setting[EDITOR_FOCUS] = 0.5f;
        editor.setting[EDITOR_STRENGTH] = 3;
        editor.setting[EDITOR_HEIGHT] = 0;
        for (int &c : editor.choice)
            c = 0;
        editor_set_mode(EDITOR_RAISE);
    }
    int file_statues(void) {
        int n = 0;
        for (int i = 0; i < objects.statue_count; i++)
            n += objects.statues[i].from_file;
        return n;
    }
};

TEST_F(Editor, KeysStatusAndZoom) {
    // A key of no use in this mode is not taken, and the status keeps its last word (no echo
    // of key codes).
    EXPECT_EQ(key('q'), 0);
    key(5);
    EXPECT_STREQ(editor.status, "Raise");
    EXPECT_EQ(key(9), 0);
    EXPECT_EQ(key(PLATFORM_KEY_BASE + 0x0F), 0);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(key('='), 1);
    EXPECT_FLOAT_EQ(editor.setting[EDITOR_ZOOM], 11); // past the menu's 8
    for (int i = 0; i < 40; i++)
        key('-');
    EXPECT_FLOAT_EQ(editor.setting[EDITOR_ZOOM], -3);
    for (int i = 0; i < 30; i++)
        key(']');
    EXPECT_FLOAT_EQ(editor.setting[EDITOR_STRENGTH], 5);
    for (int i = 0; i < 50; i++)
        key('[');
    EXPECT_FLOAT_EQ(editor.setting[EDITOR_STRENGTH], -5);
    key('9');
    EXPECT_EQ(editor.mode, EDITOR_TIMING_GATE);
    EXPECT_STREQ(editor.status, "Timing Gate");
    // The menu steps within the ranges the "=" key ignores.
    editor.setting[EDITOR_ZOOM] = 7.9375f;
    for (int i = 0; i < 4; i++)
        editor_menu_step(1 + EDITOR_ZOOM, 1);
    EXPECT_FLOAT_EQ(editor.setting[EDITOR_ZOOM], 8);
}

TEST_F(Editor, UndoRestoresEachLevelExactly) {
    std::vector<float> loaded = heights();
    hold(32, 32, 20);
    ASSERT_NE(heights(), loaded);
    key('u');
    EXPECT_STREQ(editor.status, "OK");
    EXPECT_EQ(track_modified & TRACK_MODIFIED_SNAPSHOT, 0);
    key(8);
    EXPECT_STREQ(editor.status, "Undo!");
    EXPECT_EQ(heights(), loaded);
    key(8);
    EXPECT_STREQ(editor.status, "No more undo levels!");

    // Ten levels through a ring of eight, then an edit not yet in a level.
    std::vector<std::vector<float>> level;
    for (int l = 0; l < 10; l++) {
        hold(8.0f + 5 * l, 10.0f + 4 * (l % 3), 10 + l);
        key('u');
        level.push_back(heights());
    }
    hold(50, 50, 16);
    key(8);
    EXPECT_EQ(heights(), level[9]) << "changes since the last snapshot go first";
    for (int l = 8; l >= 3; l--) { // the ring keeps eight levels: back to the fourth snapshot
        key(8);
        ASSERT_STREQ(editor.status, "Undo!");
        EXPECT_EQ(heights(), level[l]) << l;
    }
    key(8);
    EXPECT_STREQ(editor.status, "No more undo levels!");
    EXPECT_EQ(heights(), level[3]);

    // Changing mode takes a snapshot: going back undoes the stroke made before.
    hold(30, 30, 12);
    key('1');
    EXPECT_EQ(editor.mode, EDITOR_SMOOTH);
    key(8);
    EXPECT_EQ(heights(), level[3]);
}

TEST_F(Editor, BrushesChangeOnlyTheGroundUnderThem) {
    std::vector<float> before = heights();
    uint32_t counter = terrain.change_counter;
    hold(32, 32, 128); // a second at 3 ft/s
    EXPECT_NEAR(height(32, 32) - before[32 + 32 * 65], 3.0f, 0.05f);
    float mid = height(37, 32) - before[37 + 32 * 65]; // 5 ft out: eased
    EXPECT_GT(mid, 0.05f);
    EXPECT_LT(mid, 1.5f);
    for (int k = 0; k < 65; k++)
        for (int i = 0; i < 65; i++)
            if ((i - 32) * (i - 32) + (k - 32) * (k - 32) >= 36) {
                ASSERT_EQ(height(i, k), before[i + k * 65]) << i << " " << k;
            }
    EXPECT_GT(terrain.change_counter, counter);
    EXPECT_GE(terrain.top, height(32, 32));

    // Snap, filling up to the ground under the pointer only: nothing gets lower.
    editor_set_mode(EDITOR_SNAP);
    editor.choice[EDITOR_LEVEL] = EDITOR_LEVEL_UNDER;
    before = heights();
    float reference = track_terrain_height(12, 12);
    hold(12, 12, 256);
    EXPECT_NEAR(height(10, 12), reference, 0.02f); // lower ground filled
    for (size_t i = 0; i < before.size(); i++)
        ASSERT_GE(terrain.heights[i], before[i]);

    // Smudge carries the bump along with the pointer: its middle moves the pointer's way.
    auto middle = [&] {
        double sum = 0, weight = 0;
        for (int k = 20; k <= 44; k++)
            for (int i = 20; i <= 50; i++) {
                double excess = height(i, k) - plane(i, k);
                sum += excess * i, weight += excess;
            }
        return sum / weight;
    };
    editor_set_mode(EDITOR_SMUDGE);
    float ahead = height(38, 32);
    double before_smudge = middle();
    drag(32, 32, 38, 32);
    EXPECT_GT(height(38, 32), ahead + 1);
    EXPECT_GT(middle(), before_smudge + 2);

    // Smooth takes the bump down.
    editor_set_mode(EDITOR_SMOOTH);
    float peak = height(38, 32);
    hold(38, 32, 128);
    EXPECT_LT(height(38, 32), peak - 0.3f);

    // Gradient Linear Paint sets the ground to a level profile inside Focus x Radius.
    editor.cx = 10;
    editor_action(EDITOR_NEW_GRADIENT);
    editor.setting[EDITOR_HEIGHT] = 5;
    editor_action(EDITOR_FLATTEN);
    key('3');
    editor.setting[EDITOR_FOCUS] = 1;
    hold(40, 20, 2);
    EXPECT_FLOAT_EQ(height(40, 20), 5);
    EXPECT_FLOAT_EQ(height(44, 22), 5);
    EXPECT_EQ(height(50, 20), before[50 + 20 * 65]);

    // Tilemap Edit assigns the chosen type to the tiles under the brush.
    editor_set_mode(EDITOR_TILEMAP);
    editor.setting[EDITOR_TILE] = 1;
    editor.setting[EDITOR_RADIUS] = 4;
    uint32_t tiles_before = editor.tiles_changed;
    hold(10, 10, 1);
    EXPECT_EQ(track_tile_at(10, 10), 1);
    EXPECT_EQ(track_tile_at(13, 10), 1);
    EXPECT_EQ(track_tile_at(16, 10), 0);
    EXPECT_GT(editor.tiles_changed, tiles_before);
}

TEST_F(Editor, EdinfoExampleAndRoundTrip) {
    editor_stop();
    write("tracks/t/edinfo", "add_gradient 10 20 60 20\nadd_point 1 0 5\n");
    load();
    ASSERT_EQ(editor.gradient_count, 1);
    const editor_gradient *g = &editor.gradients[0];
    EXPECT_FLOAT_EQ(editor_gradient_length(g), 50);
    ASSERT_EQ(g->count, 1);
    EXPECT_FLOAT_EQ(g->points[0], 0);
    EXPECT_FLOAT_EQ(g->points[1], 5);
    EXPECT_EQ(g->flags[0], 1);

    // A gradient along the plane thins to its two ends; one with a kink keeps it.
    editor.cx = 10, editor.cz = 32;
    editor_action(EDITOR_NEW_GRADIENT);
    editor_action(EDITOR_SET_FROM_TERRAIN);
    ASSERT_EQ(editor.gradients[1].count, 2);
    EXPECT_NEAR(editor.gradients[1].points[3], track_terrain_height(60, 32), 1e-4);
    editor.cx = 40;
    editor_action(EDITOR_NEW_GRADIENT); // 40..90: the ground stops rising at 64
    editor_action(EDITOR_SET_FROM_TERRAIN);
    EXPECT_EQ(editor.gradients[2].count, 3);
    editor.point = 1;
    editor_action(EDITOR_SET_AI_SWITCH);
    editor_action(EDITOR_COPY_GRADIENT);
    ASSERT_EQ(editor.gradient_count, 4);
    EXPECT_FLOAT_EQ(editor.gradients[3].z0, 32 - 10); // 10 ft aside: (dz, -dx) * 10 / L
    key('s');
    EXPECT_STREQ(editor.status, "Saved!");

    std::vector<editor_gradient> saved(editor.gradients, editor.gradients + 4);
    std::vector<std::vector<float>> points;
    std::vector<std::vector<uint8_t>> flags;
    for (auto &s : saved) {
        points.emplace_back(s.points, s.points + 2 * s.count);
        flags.emplace_back(s.flags, s.flags + s.count);
    }
    editor_stop();
    load();
    ASSERT_EQ(editor.gradient_count, 4);
    for (int i = 0; i < 4; i++) {
        const editor_gradient *r = &editor.gradients[i];
        EXPECT_NEAR(r->x0, saved[i].x0, 1e-5) << i;
        EXPECT_NEAR(r->z1, saved[i].z1, 1e-5) << i;
        ASSERT_EQ(r->count, (int)flags[i].size()) << i;
        for (int p = 0; p < r->count; p++) {
            EXPECT_NEAR(r->points[2 * p], points[i][2 * p], 1e-5);
            EXPECT_NEAR(r->points[2 * p + 1], points[i][2 * p + 1], 1e-5);
            EXPECT_EQ(r->flags[p], flags[i][p]);
        }
    }
    EXPECT_EQ(editor.gradients[2].flags[1], 1);
}

TEST_F(Editor, PovIdentifiersAndTheExactScene) {
    char id[64];
    editor_pov_identifier("@statues/haybale.jm", id, sizeof id);
    EXPECT_STREQ(id, "_haybale");
    editor_pov_identifier("3tire.jm", id, sizeof id);
    EXPECT_STREQ(id, "_3tire");
    editor_pov_identifier("tire-wall.v2.jm", id, sizeof id);
    EXPECT_STREQ(id, "tire_wall_v2");

    key('p');
    EXPECT_STREQ(editor.status, "Pov!");
    std::string got = home_file("tracks/t/track.pov");
    // The starting-gate objects have no model in this data: they are left out.
    std::string want = "#declare box = mesh2 {\n"
                       "\tvertex_vectors {\n\t\t3\n"
                       "\t\t<0.000000,0.000000,0.000000>,\n"
                       "\t\t<1.000000,0.000000,0.000000>,\n"
                       "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
                       "\tnormal_vectors {\n\t\t3\n"
                       "\t\t<0.000000,1.000000,0.000000>,\n"
                       "\t\t<0.000000,1.000000,0.000000>,\n"
                       "\t\t<0.000000,1.000000,0.000000>\n\t}\n"
                       "\tuv_vectors {\n\t\t3\n"
                       "\t\t<0.000000,1.000000>,\n"
                       "\t\t<1.000000,1.000000>,\n"
                       "\t\t<0.000000,0.000000>\n\t}\n"
                       "\tface_indices {\n\t\t1\n\t\t<0,1,2>\n\t}\n"
                       "}\n"
                       "#declare statues = union {\n";
    float c = cosf(-7.0f), s = sinf(-7.0f);
    char line[256];
    for (float x : {20.0f, 24.0f}) {
        want += "\tobject {\n\t\tbox\n";
        want +=
            "\t\ttexture { uv_mapping pigment { image_map { ppm \"box.ppm\"} } scale <1,-1,1> }\n";
        snprintf(line, sizeof line, "\t\tmatrix <%f,%f,%f,%f,%f,%f,%f,%f,%f,0,0,0>\n", c, 0.0, -s,
                 0.0, 1.0, 0.0, s, 0.0, c);
        want += line;
        snprintf(line, sizeof line, "\t\ttranslate <%f,%f,%f>\n\t}\n", x,
                 track_terrain_height(x, 20), 20.0);
        want += line;
    }
    want += "}\n#declare billboards = union {\n";
    snprintf(line, sizeof line, "object {\n\ttree()\n\ttranslate <%f,%f,%f>\n}\n", 10.0,
             track_terrain_height(10, 12), 12.0);
    want += line;
    want += "}\n#declare ground = height_field {\n\tpng \"terrain.png\"\n"
            "\tscale <1, 1, -1>\n\ttranslate <0, 0, 1>\n";
    float top = 0, bottom = 1e9f;
    for (float h : heights())
        top = fmaxf(top, h), bottom = fminf(bottom, h);
    snprintf(line, sizeof line, "\tscale <%f,%f,%f>\n\ttranslate <0,%f,0>\n}\n", 64.0,
             (double)top - (double)bottom, 64.0, (double)bottom);
    want += line;
    EXPECT_EQ(got, want);
}

TEST_F(Editor, StatueCommands) {
    editor_stop();
    write("tracks/t/statues", "[20 0 20] -7 @box.jm @box.ppm @box.shp\n"
                              "[24 0 20] -7 @box.jm @box.ppm @box.shp\n"
                              "[50 0 50] -7 @ball.jm null @box.shp\n");
    load();
    editor_set_mode(EDITOR_STATUES);
    at(40, 40);
    key('d');
    EXPECT_STREQ(editor.status, "No statue selected");
    hold(20, 20, 1); // selects the first box
    int first = editor.statue;
    ASSERT_GE(first, 0);
    key('i');
    EXPECT_STREQ(editor.status, "Bad match for interpolate!");
    at(50, 50);
    key('x');
    EXPECT_EQ(file_statues(), 2);
    at(40, 20);
    key('d');
    ASSERT_EQ(file_statues(), 3);
    EXPECT_EQ(track_modified, TRACK_MODIFIED_ALL);
    editor.statue = first;
    key('i');
    const track_statue *mid = &objects.statues[first + 1];
    EXPECT_FLOAT_EQ(mid->x, 30);
    EXPECT_FLOAT_EQ(mid->z, 20);
    EXPECT_FLOAT_EQ(mid->y, track_terrain_height(30, 20));
    // A statue dragged stands on the ground where it lands.
    drag(40, 20, 44, 30);
    EXPECT_FLOAT_EQ(objects.statues[first + 2].x, 44);
    EXPECT_FLOAT_EQ(objects.statues[first + 2].y, track_terrain_height(44, 30));
}

TEST_F(Editor, TimingGatesStayInOrder) {
    key('9');
    // Selecting checkpoint 1 by its origin, then a new one goes in right after it.
    hold(30, 10, 1);
    ASSERT_EQ(editor.checkpoint, 1);
    drag(45, 12, 45, 20);
    ASSERT_EQ(gates.checkpoint_count, 5);
    EXPECT_FLOAT_EQ(gates.checkpoints[2].origin[0], 45);
    EXPECT_FLOAT_EQ(gates.checkpoints[2].length, 8);
    int want[] = {0, 1, 2, 3, 4};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(gates.sequence[i], want[i]);
        EXPECT_EQ(gates.sequence[5 + i], want[i]);
    }
    EXPECT_TRUE(gates.valid);
    // Removing checkpoint 0 renumbers the rest.
    at(30, 40);
    key('x');
    ASSERT_EQ(gates.checkpoint_count, 4);
    EXPECT_EQ(gates.first_count, 4);
    EXPECT_EQ(gates.sequence[0], 0);
    EXPECT_EQ(gates.sequence[7], 3);
    EXPECT_FLOAT_EQ(gates.checkpoints[0].origin[2], 10);
    // A new slot faces the first checkpoint; its gate object stands 3 ft ahead of it.
    at(30, 30);
    key('g');
    ASSERT_EQ(gates.slot_count, 3);
    const gates_slot *slot = &gates.slots[2];
    EXPECT_NEAR(slot->angle, 0, 1e-6); // (30, 10) lies straight toward -z
    drag(30, 30, 36, 30);
    ASSERT_GE(slot->object, 0);
    const track_statue *gate = &objects.statues[slot->object];
    EXPECT_FLOAT_EQ(gate->x, 36);
    EXPECT_FLOAT_EQ(gate->z, 27);
    at(36, 30);
    key('x');
    EXPECT_EQ(gates.slot_count, 2);
}

TEST_F(Editor, BillboardsAndDecals) {
    editor_set_mode(EDITOR_BILLBOARDS);
    hold(10, 12, 1);
    at(50, 50);
    key('d');
    at(10, 12);
    key('x');
    editor_set_mode(EDITOR_DECALS);
    hold(40, 40, 1);
    editor.setting[EDITOR_RADIUS] = 2;
    at(20, 30);
    editor_key(PLATFORM_MOUSE_RIGHT, 1);
    editor_key(PLATFORM_MOUSE_RIGHT, 0);
    key('s');
    ASSERT_STREQ(editor.status, "Saved!");
    EXPECT_EQ(home_file("tracks/t/billboards"),
              "[50.000000 0.000000 50.000000] 4.000000 1.000000 @tree.png\n");
    EXPECT_EQ(home_file("tracks/t/decals"),
              "[40.000000 40.000000] 0.000000 4.000000 1.000000 @mark.png\n");
    EXPECT_EQ(home_file("tracks/t/terrain.hf"), "<missing>"); // the ground did not change
}

TEST_F(Editor, SaveLandsInTheHomeFolderAndLoadsBack) {
    std::string archive_hf = read_file(root + "/tracks/t/terrain.hf");
    hold(32, 32, 64);
    key('9');
    at(40, 58);
    key('g');
    drag(10, 40, 10, 32);
    editor_set_mode(EDITOR_STATUES);
    hold(20, 20, 1);
    at(44, 44);
    key('d');
    std::vector<float> edited = heights();
    EXPECT_TRUE(editor_unsaved());
    key('s');
    ASSERT_STREQ(editor.status, "Saved!");
    EXPECT_FALSE(editor_unsaved());
    EXPECT_EQ(read_file(root + "/tracks/t/terrain.hf"), archive_hf);
    for (const char *f :
         {"terrain.hf", "terrain.png", "shadows.pgm", "timing_gates", "statues", "edinfo"})
        EXPECT_NE(home_file(std::string("tracks/t/") + f), "<missing>") << f;
    // The light map was baked again for the new ground, and written.
    EXPECT_NE(terrain.light_map[32 + 26 * 65], 255 - 0xc8);
    std::string pgm = home_file("tracks/t/shadows.pgm");
    ASSERT_EQ(pgm.size(), 13u + 65 * 65);
    EXPECT_EQ((uint8_t)pgm[13 + 32 + 26 * 65], 255 - terrain.light_map[32 + 26 * 65]);

    float quantum = (terrain.top - terrain.bottom) / 65535;
    editor_stop();
    load();
    for (size_t i = 0; i < edited.size(); i++)
        ASSERT_NEAR(terrain.heights[i], edited[i], quantum * 0.51f) << i;
    EXPECT_EQ(gates.slot_count, 3);
    EXPECT_EQ(gates.checkpoint_count, 5);
    EXPECT_TRUE(gates.valid);
    EXPECT_EQ(file_statues(), 3);
    key('s'); // nothing changed: only the edit file
    EXPECT_STREQ(editor.status, "Saved!");
}

TEST_F(Editor, FailedSaveIntoABlockedHomeChangesNothing) {
    // Where the track's folder would go in the home folder there is a file.
    std::string tracks = home + "/Zelvo/tracks";
    data_make_dirs((tracks + "/x").c_str());
    rmdir(tracks.c_str());
    FILE *f = fopen(tracks.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    std::string archive = read_file(root + "/tracks/t/terrain.hf");
    hold(32, 32, 30);
    key('s');
    EXPECT_STRNE(editor.status, "Saved!");
    EXPECT_STREQ(zv_message_line(0), "Can't open 'terrain.hf'");
    EXPECT_TRUE(editor_unsaved());
    EXPECT_EQ(read_file(tracks), "");
    EXPECT_EQ(read_file(root + "/tracks/t/terrain.hf"), archive);
}

TEST_F(Editor, FailedSaveInAReadOnlyHomeTrackChangesNothing) {
    editor_stop();
    std::string dir = home + "/Zelvo/tracks/h/";
    data_make_dirs(dir.c_str());
    for (const char *file : {"terrain.hf", "shadows.pgm", "tileinfo", "tilemap", "statues"}) {
        std::string bytes = read_file(root + "/tracks/t/" + file);
        FILE *f = fopen((dir + file).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    load("tracks/h");
    std::string hf = read_file(dir + "terrain.hf"), statues = read_file(dir + "statues");
    // Folders where the temporary files would go: no write can be made there, root's neither
    // (file modes do not stop root).
    for (const char *file : {"terrain.hf", "terrain.png", "statues", "edinfo"})
        ASSERT_EQ(mkdir((dir + file + ".tmp").c_str(), 0755), 0);
    chmod(dir.c_str(), 0555);
    hold(32, 32, 30);
    editor_set_mode(EDITOR_STATUES);
    hold(20, 20, 1);
    at(40, 40);
    key('d');
    key('s');
    EXPECT_NE(std::string(editor.status), "Saved!");
    EXPECT_STREQ(zv_message_line(0), "Can't open 'terrain.hf'");
    EXPECT_TRUE(editor_unsaved());
    EXPECT_EQ(read_file(dir + "terrain.hf"), hf);
    EXPECT_EQ(read_file(dir + "statues"), statues);
    EXPECT_EQ(read_file(dir + "edinfo"), "<missing>");
    std::string listing = "ls -A '" + dir + "' | grep -v '\\.tmp$' | grep -q tmp";
    EXPECT_NE(system(listing.c_str()), 0) << "a temporary file was left";
}

TEST_F(Editor, ReadOnlyTrackRefusesChanges) {
    editor_force_read_only = 1;
    std::vector<float> before = heights();
    hold(32, 32, 40);
    key(8);
    EXPECT_STRNE(editor.status, "Undo!");
    key('9');
    at(40, 58);
    key('g');
    key('s');
    editor_force_read_only = 0;
    EXPECT_EQ(heights(), before);
    EXPECT_EQ(gates.slot_count, 2);
    EXPECT_EQ(home_file("tracks/t/edinfo"), "<missing>");
    EXPECT_FALSE(editor_unsaved());
}

TEST_F(Editor, NewTrackIsListedAndLoads) {
    char dir[64];
    EXPECT_EQ(editor_new_track("bad name", 513, 0, 0, dir, sizeof dir), 0);
    EXPECT_EQ(editor_new_track("t", 513, 0, 0, dir, sizeof dir), 0); // the test track is there
    EXPECT_EQ(editor_new_track("fresh", 700, 0, 0, dir, sizeof dir), 0);
    ASSERT_EQ(editor_new_track("fresh", 513, 1, 0, dir, sizeof dir), 1);
    EXPECT_STREQ(dir, "tracks/fresh");
    EXPECT_GE(track_list_find("tracks/fresh"), 0);
    EXPECT_NE(home_file("tracks/fresh/terrain.hf"), "<missing>");
    editor_stop();
    load("tracks/fresh");
    EXPECT_EQ(terrain.size, 513);
    EXPECT_EQ(gates.slot_count, 8);
    EXPECT_EQ(gates.checkpoint_count, 1);
    EXPECT_FALSE(gates.valid); // one checkpoint: laps come once more are placed
    float mid = terrain.extent / 2;
    EXPECT_LT(std::fabs(track_terrain_height(mid, mid)), 6); // gently rolling
    EXPECT_GT(track_terrain_height(1, mid), 40);             // the rim
}

// Track Path on a new track started from a path: "b" builds the track along it, Backspace takes
// the whole Build back (heights, tiles, gates), and a point moved and built again moves the
// track instead of leaving the first one behind.
TEST_F(Editor, TrackPathBuildsUndoesAndBuildsAgainWhereThePointWent) {
    char dir[64];
    ASSERT_EQ(editor_new_track("p", 513, 0, 1, dir, sizeof dir), 1);
    editor_stop();
    load("tracks/p");
    EXPECT_EQ(editor.mode, EDITOR_TRACK_PATH);
    ASSERT_EQ(editor.path.count, 6);
    auto tile = [](double x, double z) { return track_tile_at((float)x, (float)z); };
    const track_path_point second = editor.path.points[1];
    std::vector<float> ground = heights();
    std::vector<uint8_t> grass(terrain.tile_map, terrain.tile_map + 256 * 256);
    key('b');
    EXPECT_EQ(std::string(editor.status).rfind("Built: ", 0), 0u) << editor.status;
    EXPECT_TRUE(gates.valid);
    EXPECT_EQ(gates.slot_count, 8);
    EXPECT_NE(heights(), ground);
    EXPECT_NE(tile(second.x, second.z), 3) << "the riding surface at the second point";
    key(8);
    EXPECT_EQ(heights(), ground);
    EXPECT_EQ(std::vector<uint8_t>(terrain.tile_map, terrain.tile_map + 256 * 256), grass);
    EXPECT_EQ(gates.checkpoint_count, 1);
    key('b');
    drag((float)second.x, (float)second.z, (float)second.x, (float)second.z - 40);
    EXPECT_NEAR(editor.path.points[1].z, second.z - 40, 1);
    key('b');
    std::vector<float> rebuilt = heights();
    std::vector<uint8_t> rebuilt_tiles(terrain.tile_map, terrain.tile_map + 256 * 256);
    key(8);
    EXPECT_EQ(heights(), ground) << "one Backspace takes back the Build that replaced the first";
    // The moved path built on the untouched ground: the same track, nothing of the first left.
    key('b');
    EXPECT_EQ(heights(), rebuilt);
    EXPECT_EQ(std::vector<uint8_t>(terrain.tile_map, terrain.tile_map + 256 * 256), rebuilt_tiles);
}

} // namespace
} // namespace editor_test
