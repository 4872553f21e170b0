// The track editor as a track builder reaches it: `zelvo --editor --track pinehollow` through the
// program's own start-up on the headless back end, driven by scripted keys and pointer moves.
// Tab brings the editor view; a held button raises the ground under the pointer; a snapshot and
// Backspace undo it exactly; a new checkpoint is dragged out; "s" saves into the home folder; Esc
// opens the editor's menu; Tab again rides the edited ground with every bike settled on it and
// the robots' lines made for the new gates; "New Track" from the main menu opens a fresh track
// in the editor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bike/bike.h"
#include "data/data_index.h"
#include "editor/editor_main.h"
#include "platform/null/platform_null.h"
#include "program/program_run.h"
#include "race/race.h"
#include "render/render_view.h"
#include "robot/robot.h"
#include "robot/robot_starter.h"
#include "track/track_gates.h"
#include "track/track_load.h"
#include "track/track_terrain.h"
#include "ui/ui_menu.h"

namespace {

struct editor_run {
    int step, wait;
    float x, z, h0, raised, undone;
    int checkpoints_before, checkpoints_after;
    std::string undo_status, save_status;
    int mode_after_tab, menu_page, menu_closed, mode_after_ride;
    int unsettled; // bikes found inside the ground after the ride began
    int lines_needed;
    int sequence_before, sections_before, sections_kept; // lines made before the gate change
    int unsaved_before, unsaved_after; // the quit page's warning before and after saving
    int new_track_page, new_size, new_mode;
    std::string new_dir;
};
editor_run g_run;

int code(const char *name) {
    return platform_code_for_name(program_loop.window, name);
}

void event(int c, int pressed) {
    platform_null_push_event(c, pressed, platform_clock());
}

void tap(int c) {
    event(c, 1);
    event(c, 0);
}

void pointer(int x, int y) {
    platform_null_script_pointer(x, y, platform_seconds(platform_clock()));
}

// One step a frame once its wait is over; each frame runs one tic on the headless clock.
void each_frame(int frame) {
    editor_run &r = g_run;
    if (frame > 30000) platform_null_close(nullptr);
    if (r.wait > 0) {
        r.wait--;
        return;
    }
    switch (r.step++) {
    case 0:
        if (!program_loop.track_loaded || !editor.started || race.tic < 64)
            r.step = 0;
        else
            tap(code("tab"));
        break;
    case 1: // the pointer over the middle of the window, then the left button held 0.5 s
        r.mode_after_tab = render_view.mode;
        pointer(320, 240);
        r.wait = 2;
        break;
    case 2:
        r.x = editor.gx, r.z = editor.gz;
        r.h0 = track_terrain_height(r.x, r.z);
        event(code("cursor-left"), 1);
        r.wait = 64;
        break;
    case 3:
        event(code("cursor-left"), 0);
        r.wait = 2;
        break;
    case 4:
        r.raised = track_terrain_height(r.x, r.z) - r.h0;
        tap('u');
        tap(8);
        r.wait = 2;
        break;
    case 5:
        r.undone = track_terrain_height(r.x, r.z) - r.h0;
        r.undo_status = editor.status;
        r.checkpoints_before = gates.checkpoint_count;
        r.sequence_before = robot_lines.next_sequence;
        r.sections_before = robot_lines.sections;
        // Timing Gate: a new checkpoint dragged out from a point off the middle.
        tap('9');
        pointer(420, 300);
        r.wait = 2;
        break;
    case 6:
        event(code("cursor-left"), 1);
        r.wait = 2;
        break;
    case 7:
        pointer(420, 270);
        r.wait = 4;
        break;
    case 8:
        event(code("cursor-left"), 0);
        r.wait = 2;
        break;
    case 9:
        r.checkpoints_after = gates.checkpoint_count;
        r.unsaved_before = editor_unsaved();
        tap('s');
        r.wait = 2;
        break;
    case 10:
        r.save_status = editor.status;
        r.unsaved_after = editor_unsaved();
        tap(code("esc"));
        r.wait = 2;
        break;
    case 11:
        r.menu_page = ui_menu.page;
        tap(code("esc"));
        r.wait = 2;
        break;
    case 12:
        r.menu_closed = ui_menu.page == UI_PAGE_NONE;
        tap(code("tab"));
        r.wait = 2;
        break;
    case 13:
        r.mode_after_ride = render_view.mode;
        r.lines_needed = robot_starter_needed();
        for (int sec = 0; sec < robot_lines.sections; sec++) {
            int kept = 0;
            for (int k = 0; k < ROBOT_SLOTS; k++) {
                const robot_line *l = robot_line_at(sec, k);
                kept |= l->count > 0 && l->sequence <= r.sequence_before;
            }
            r.sections_kept += kept;
        }
        for (int s = 0; s < BIKE_SLOTS; s++) {
            const bike_record *b = &bike_world.bikes[s];
            if (!b->present) continue;
            const dReal *p = dBodyGetPosition(b->body[BIKE_FRAME]);
            if (p[1] < track_terrain_height((float)p[0], (float)p[2])) r.unsettled++;
        }
        // "New Track" from the main menu: a name, the first size, "Create". A menu takes no
        // more keys in the tic its page changed.
        tap(code("esc"));
        r.wait = 2;
        break;
    case 14:
        for (int i = 0; i < 4; i++)
            tap(code("down"));
        tap(code("enter"));
        r.wait = 2;
        break;
    case 15:
        r.new_track_page = ui_menu.page;
        tap(code("down"));
        for (const char *c = "mx1"; *c; c++)
            tap(*c);
        for (int i = 0; i < 4; i++) // past Size, Ground and Start From to Create
            tap(code("down"));
        tap(code("enter"));
        r.wait = 2;
        break;
    case 16:
        if (!editor.started || terrain.size != 513) {
            r.step = 16;
            break;
        }
        r.new_size = terrain.size;
        r.new_mode = render_view.mode;
        r.new_dir = editor.dir;
        platform_null_close(nullptr);
        break;
    default:
        break;
    }
}

TEST(GameEditor, ShapeUndoPlaceAGateSaveAndRideIt) {
    char tmpl[] = "/tmp/zv_game_editor_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    platform_null_reset();
    data_index_free();
    data_root_reset();
    g_run = editor_run{};

    testing::internal::CaptureStderr();
    int rc = program_run_frames({"--nosound", "--editor", "--track", "pinehollow"}, each_frame);
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    EXPECT_EQ(rc, 0) << err;
    ASSERT_EQ(g_run.step, 17) << "the script stopped at step " << g_run.step;

    EXPECT_EQ(g_run.mode_after_tab, RENDER_VIEW_EDITOR);
    // Raise: Strength 3 ft a second at the middle of the brush, held for half a second.
    EXPECT_NEAR(g_run.raised, 1.5f, 0.1f);
    EXPECT_EQ(g_run.undone, 0.0f);
    EXPECT_EQ(g_run.undo_status, "Undo!");
    EXPECT_EQ(g_run.checkpoints_after, g_run.checkpoints_before + 1);
    EXPECT_EQ(g_run.save_status, "Saved!");
    EXPECT_TRUE(g_run.unsaved_before);
    EXPECT_FALSE(g_run.unsaved_after);
    std::string dir = home + "/Zelvo/tracks/pinehollow/";
    EXPECT_TRUE(std::filesystem::exists(dir + "timing_gates"));
    EXPECT_TRUE(std::filesystem::exists(dir + "edinfo"));
    EXPECT_EQ(g_run.menu_page, UI_PAGE_EDITOR);
    EXPECT_TRUE(g_run.menu_closed);
    EXPECT_EQ(g_run.mode_after_ride, RENDER_VIEW_ORBIT);
    EXPECT_EQ(g_run.unsettled, 0);
    EXPECT_EQ(g_run.lines_needed, 0) << "robots were left without lines for the new gates";
    // The new checkpoint splits one section in each part of the lap sequence; the others keep
    // the lines they had.
    EXPECT_GE(g_run.sections_kept, g_run.sections_before - 2);
    EXPECT_EQ(g_run.new_track_page, UI_PAGE_NEW_TRACK);
    EXPECT_EQ(g_run.new_dir, "tracks/mx1");
    EXPECT_EQ(g_run.new_size, 513);
    EXPECT_EQ(g_run.new_mode, RENDER_VIEW_EDITOR);
    EXPECT_TRUE(std::filesystem::exists(home + "/Zelvo/tracks/mx1/terrain.hf"));

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

// A track from nothing as an author makes it: `zelvo --editor`, "New Track" starting from a path
// (six points around the middle), "b" builds it, "Save As" keeps it under another name with the
// first one as it was, and a new race on it has its robots lapping.
struct path_run {
    int step, wait;
    int mode, points, built, valid, slots, checkpoints, painted;
    std::string status, gates_before, loaded_after;
    int robots, robots_moving, laps;
};
path_run g_path;

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void path_frame(int frame) {
    path_run &r = g_path;
    if (frame > 40000) platform_null_close(nullptr);
    if (r.wait > 0) {
        r.wait--;
        return;
    }
    switch (r.step++) {
    case 0: // the main menu: "New Track"
        if (ui_menu.page != UI_PAGE_MAIN) {
            r.step = 0;
            break;
        }
        for (int i = 0; i < 4; i++)
            tap(code("down"));
        tap(code("enter"));
        r.wait = 2;
        break;
    case 1: // its name, "Start From: A Path", "Create"
        tap(code("down"));
        for (const char *c = "loop"; *c; c++)
            tap(*c);
        for (int i = 0; i < 3; i++)
            tap(code("down"));
        tap(code("right"));
        tap(code("down"));
        tap(code("enter"));
        r.wait = 2;
        break;
    case 2:
        if (!editor.started || terrain.size != 513 || render_view.mode != RENDER_VIEW_EDITOR) {
            r.step = 2;
            break;
        }
        r.mode = editor.mode, r.points = editor.path.count;
        r.gates_before =
            slurp(std::string(getenv("XDG_DATA_HOME")) + "/Zelvo/tracks/loop/timing_gates");
        tap('b');
        r.wait = 2;
        break;
    case 3: {
        r.status = editor.status;
        r.valid = gates.valid, r.slots = gates.slot_count, r.checkpoints = gates.checkpoint_count;
        int tiles = 1 << terrain.size_exp;
        for (int i = 0; i < tiles * tiles; i++)
            r.painted += terrain.tile_map[i] != 3; // not grass
        // "Save As" on the editor's menu: a name, "Save".
        tap(code("esc"));
        r.wait = 2;
        break;
    }
    case 4:
        tap(code("down"));
        tap(code("down"));
        tap(code("enter"));
        r.wait = 2;
        break;
    case 5:
        tap(code("down"));
        for (const char *c = "loop2"; *c; c++)
            tap(*c);
        tap(code("down"));
        tap(code("enter"));
        r.wait = 2;
        break;
    case 6: // the editor's menu, "Main Menu", "New Race", "Start"
        r.loaded_after = track_loaded.dir ? track_loaded.dir : "";
        tap(code("esc"));
        r.wait = 2;
        break;
    case 7:
        tap(code("enter"));
        r.wait = 2;
        break;
    case 8:
        tap(code("enter"));
        r.wait = 2;
        break;
    case 9:
        tap(code("down"));
        tap(code("enter"));
        r.wait = 2;
        break;
    case 10: // 50 s into the race
        if (race.tic < 128 * 50) {
            r.step = 10;
            break;
        }
        for (int s = 0; s < RACE_SLOTS; s++) {
            if (!race.present[s] || race.status[s] != RACE_ROBOT_DRIVEN) continue;
            r.robots++;
            r.robots_moving += bike_world.bikes[s].gates_passed >= 5;
            r.laps = std::max(r.laps, race_laps_completed(s));
        }
        platform_null_close(nullptr);
        break;
    default:
        break;
    }
}

TEST(GameEditor, NewTrackFromAPathBuiltSavedAsAndRaced) {
    char tmpl[] = "/tmp/zv_game_path_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    platform_null_reset();
    data_index_free();
    data_root_reset();
    g_path = path_run{};
    EXPECT_EQ(program_run_frames({"--nosound", "--editor"}, path_frame), 0);
    ASSERT_EQ(g_path.step, 11) << "the script stopped at step " << g_path.step;
    EXPECT_EQ(g_path.mode, EDITOR_TRACK_PATH);
    EXPECT_EQ(g_path.points, 6);
    EXPECT_EQ(g_path.status.rfind("Built: ", 0), 0u) << g_path.status;
    EXPECT_TRUE(g_path.valid);
    EXPECT_EQ(g_path.slots, 8);
    EXPECT_GE(g_path.checkpoints, 8);
    EXPECT_GT(g_path.painted, 1000) << "tiles of the riding surface";
    // Saved as a copy; the track it came from kept its gates as they were.
    std::string copy = home + "/Zelvo/tracks/loop2/";
    EXPECT_EQ(g_path.loaded_after, "tracks/loop2");
    EXPECT_EQ(slurp(copy + "desc"), "loop2\n");
    for (const char *f : {"path", "map.png", "terrain.hf", "tilemap", "timing_gates", "lighting"})
        EXPECT_TRUE(std::filesystem::exists(copy + f)) << f;
    EXPECT_NE(slurp(copy + "timing_gates"), g_path.gates_before);
    EXPECT_EQ(slurp(home + "/Zelvo/tracks/loop/timing_gates"), g_path.gates_before);
    // The race: five robots, every one through five checkpoints, the leader a lap or more.
    EXPECT_EQ(g_path.robots, 5);
    EXPECT_EQ(g_path.robots_moving, 5);
    EXPECT_GE(g_path.laps, 1);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
