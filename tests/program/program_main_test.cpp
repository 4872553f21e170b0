#include "data/data_check.h"
#include "data/data_index.h"
#include "platform/null/platform_null.h"
#include "program/program_run.h"
#include "race/race.h"
#include "scenes/scenes_fake_gl.h"
#include "render/render_view.h"
#include "settings/settings_options.h"
#include "settings/settings_render.h"
#include "track/track_list.h"
#include "ui/ui_menu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Runs the whole program on the null back end against a data directory.
struct main_fixture : testing::Test {
    std::string home;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_core_main_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        platform_null_reset();
    }
    void TearDown() override {
        platform_null_reset();
        unsetenv("ZV_HOME");
        unsetenv("XDG_DATA_HOME");
        data_root_reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    int run(std::vector<std::string> args, const char *data_dir,
            const std::function<void(int frame)> &each_frame = nullptr) {
        if (data_dir) setenv("ZV_HOME", data_dir, 1);
        // Other tests in this program may have left an index built over other roots.
        data_index_free();
        data_root_reset();
        return program_run_frames(args, each_frame);
    }
};

TEST_F(main_fixture, missing_game_data_is_a_failure) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({}, home.c_str()), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Can't find game data"),
              std::string::npos);
}

TEST_F(main_fixture, command_line_error_exits_1_before_any_window) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--lock-fps", "nan"}, ZV_BINARY_DIR), 1);
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    EXPECT_EQ(err, "Bad arg for --lock-fps\n");
}

// The usage names every option, one line each, and ends the run as a success before anything
// else happens; an unknown option points to it.
TEST_F(main_fixture, help_prints_the_usage_and_exits_0) {
    for (const char *flag : {"--help", "-h"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(run({flag}, ZV_BINARY_DIR), 0) << flag;
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.rfind("usage: zelvo", 0), 0u) << out;
        for (int i = 0; i < settings_options_count(); i++)
            EXPECT_NE(out.find(std::string("\n  ") + settings_options_name(i) + " "),
                      std::string::npos)
                << settings_options_name(i);
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"--nonsense"}, ZV_BINARY_DIR), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("zelvo --help"), std::string::npos);
}

TEST_F(main_fixture, runs_to_the_title_screen_and_shuts_down_when_the_window_closes) {
    int frames_drawn = 0;
    testing::internal::CaptureStderr();
    int rc = run({"--nosound"}, ZV_BINARY_DIR, [&](int frame) {
        frames_drawn = frame;
        if (frame == 3) platform_null_close(nullptr);
    });
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(frames_drawn, 3);
    EXPECT_EQ(render_view.mode, RENDER_VIEW_TITLE); // no track asked for
    EXPECT_EQ(program_drawing(), 0);                // no GL context on this back end
}

TEST_F(main_fixture, track_given_on_the_command_line_is_loaded_at_start) {
    std::string first_track;
    int mode_seen = -1;
    auto watch = [&](int frame) {
        if (first_track.empty() && track_list.count > 0) first_track = track_list.dirs[0];
        mode_seen = render_view.mode;
        if (frame == 2) platform_null_close(nullptr);
    };
    testing::internal::CaptureStderr();
    int rc = run({"--nosound"}, ZV_BINARY_DIR, watch);
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(first_track.empty());
    EXPECT_EQ(mode_seen, RENDER_VIEW_TITLE);

    // The bare directory name works as well as the data path.
    std::string bare = first_track.substr(first_track.rfind('/') + 1);
    for (const std::string &name : {first_track, bare}) {
        mode_seen = -1;
        platform_null_reset();
        rc = run({"--nosound", "--track", name}, ZV_BINARY_DIR, watch);
        EXPECT_EQ(rc, 0);
        EXPECT_NE(mode_seen, RENDER_VIEW_TITLE) << name;
        EXPECT_NE(mode_seen, -1) << name;
    }
}

// A race asked for on the command line is ridden at once: the gates of the settings give the
// player among the robots, the player's bike is the viewed one, no menu is open over the race,
// and a key goes to the race (Tab leaves the rider view for the orbit view).
TEST_F(main_fixture, track_on_the_command_line_starts_the_players_race_with_keys_reaching_it) {
    int menu_page = -2, viewed = -2, mode_after_tab = -2;
    testing::internal::CaptureStderr();
    int rc = run({"--nosound", "--track", "pinehollow"}, ZV_BINARY_DIR, [&](int frame) {
        if (frame == 2) {
            menu_page = ui_menu.page;
            viewed = render_view.viewed_slot;
            int tab = platform_code_for_name(program_loop.window, "tab");
            platform_time t = platform_clock();
            platform_null_push_event(tab, 1, t);
            platform_null_push_event(tab, 0, t);
        }
        if (frame == 6) {
            mode_after_tab = render_view.mode;
            platform_null_close(nullptr);
        }
    });
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    ASSERT_EQ(rc, 0) << err;
    EXPECT_EQ(menu_page, UI_PAGE_NONE);
    // The default gates: the player on gate 20, robots on 18, 19, 21, 22 and 23.
    EXPECT_EQ(viewed, 19);
    EXPECT_EQ(race.lineup[19], RACE_HUMAN);
    EXPECT_EQ(race.status[19], RACE_LOCAL);
    int robots = 0;
    for (int i = 0; i < RACE_SLOTS; i++)
        robots += race.status[i] == RACE_ROBOT_DRIVEN && race.lineup[i] != RACE_EMPTY;
    EXPECT_EQ(robots, 5);
    EXPECT_EQ(race.lap_total, 5);
    EXPECT_EQ(mode_after_tab, RENDER_VIEW_ORBIT);
}

TEST_F(main_fixture, recorded_audio_grows_by_one_period_a_tic) {
    std::string path = home + "/audio.raw";
    testing::internal::CaptureStderr();
    int rc = run({"--record-audio", path}, ZV_BINARY_DIR, [](int frame) {
        if (frame == 5) platform_null_close(nullptr);
    });
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    EXPECT_EQ(rc, 0);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_GT(program_loop.tics, 0);
    EXPECT_EQ(st.st_size, program_loop.tics * 1380);
}

TEST_F(main_fixture, close_during_the_window_size_wait_ends_the_run) {
    // The window opens minimised, reporting no size, and a close request is waiting.
    platform_null_set_size(0, 0);
    platform_null_push_event(PLATFORM_CLOSE, 1, platform_clock());
    int drawn = 0;
    testing::internal::CaptureStderr();
    int rc = run({"--nosound"}, ZV_BINARY_DIR, [&](int) { drawn++; });
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(drawn, 0); // the main loop never ran
}

TEST_F(main_fixture, old_gl_context_is_a_failure) {
    // A driver that makes a 2.1 context.
    scenes_fake_gl_reset();
    scenes_fake_gl.version = "2.1 Fake";
    platform_null_gl([](const char *name) { return scenes_fake_gl_loader(nullptr, name); });
    testing::internal::CaptureStderr();
    int rc = run({"--nosound"}, ZV_BINARY_DIR);
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    EXPECT_EQ(rc, 1);
    EXPECT_NE(err.find("OpenGL version too old"), std::string::npos);
}

// A full-screen window where the display could not switch modes is the desktop's size, not the
// configured one: the screenshot is the whole picture as drawn.
TEST_F(main_fixture, screenshot_takes_the_drawn_size_not_the_configured_one) {
    scenes_fake_gl_reset();
    platform_null_gl([](const char *name) { return scenes_fake_gl_loader(nullptr, name); });
    testing::internal::CaptureStderr();
    int rc = run({"--nosound", "--track", "pinehollow"}, ZV_BINARY_DIR, [](int frame) {
        if (frame == 1) platform_null_set_size(1280, 720); // the desktop's size
        if (frame == 3) {
            int s = platform_code_for_name(program_loop.window, "s");
            platform_null_push_event(s, 1, platform_clock());
            platform_null_push_event(s, 0, platform_clock());
        }
        if (frame == 5) platform_null_close(nullptr);
    });
    std::string err = testing::internal::GetCapturedStderr();
    if (err.find("Can't find game data") != std::string::npos)
        FAIL() << "the generated data set is not built";
    ASSERT_EQ(rc, 0) << err;
    std::ifstream png(home + "/Zelvo/screenshot001.png", std::ios::binary);
    ASSERT_TRUE(png.good()) << "no screenshot";
    unsigned char head[24] = {};
    png.read((char *)head, sizeof head);
    auto be32 = [&](int at) {
        return (int)((unsigned)head[at] << 24 | (unsigned)head[at + 1] << 16 |
                     (unsigned)head[at + 2] << 8 | head[at + 3]);
    };
    EXPECT_EQ(be32(16), 1280); // the IHDR chunk's width and height
    EXPECT_EQ(be32(20), 720);
    EXPECT_EQ(settings_render.xres, 640); // the configured resolution is left as set
}

} // namespace
