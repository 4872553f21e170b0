/*
 * Types lines into program_console_line and checks what each leaves behind: the newest message,
 * the settings, and the shared race, demo, loop and ground state. Chat is rate-limited by
 * render_target.clock, which the test sets by hand before each line. Commands match in three ways:
 * exact, by word, and by prefix. /namedemo accepts a name only while a demo is being recorded. The
 * fixture clears messages, settings, camera keys and a few shared fields, so each test starts from
 * defaults.
 */
#include "base/zv_message.h"
#include "program/program_console.h"
#include "program/program_loop.h"
#include "render/render_camera.h"
#include "render/render_ground_levels.h"
#include "render/render_target.h"
#include "settings/settings.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "race/race.h"
#include "track/track_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The message list may be empty; an empty string stands in for "no line" so comparisons need no
// null check.
std::string newest() {
    const char *l = zv_message_line(0);
    return l ? l : "";
}

struct console_fixture : testing::Test {
    void SetUp() override {
        zv_message_clear();
        settings_init();
        render_camera_keys_clear();
        settings_set_number(SETTINGS_DRAW_FPS, 0);
        race.time_trial = 0;
        objects.decals_hidden = 0;
    }
};

TEST_F(console_fixture, chat_rule_toggles_and_the_three_kinds_of_match) {
    render_target.clock = 100;
    // Chat is accepted and counted (1) even though no server is connected; the message explains
    // why nothing was sent.
    EXPECT_EQ(program_console_line("hello"), 1);
    EXPECT_EQ(newest(), "Not connected to server");
    render_target.clock = 101.5;
    // Only 1.5 s after the accepted line, so the line is refused (0) and the spam message is
    // shown.
    EXPECT_EQ(program_console_line("again"), 0);
    EXPECT_EQ(newest(), "No one likes a spammer");
    render_target.clock = 102.1;
    EXPECT_EQ(program_console_line("later"), 1); // two seconds after the last accepted line

    EXPECT_EQ(program_console_line("/togglefps"), 1);
    EXPECT_EQ(newest(), "FPS display ON");
    // A backslash starts a command just as a slash does.
    program_console_line("\\togglefps");
    EXPECT_EQ(newest(), "FPS display OFF");
    // Any nonzero value counts as on, so toggling 2 turns the display off (0) rather than to 1 or
    // 3.
    settings_set_number(SETTINGS_DRAW_FPS, 2);
    program_console_line("/togglefps");
    EXPECT_EQ(settings_int(SETTINGS_DRAW_FPS), 0);

    int before = zv_messages.total;
    program_console_line("/togglefpsx"); // exact commands take nothing after them
    program_console_line("/mapscalex 2");
    program_console_line("/nosuchcommand");
    // None of the three lines is a command, and none of them adds a message.
    EXPECT_EQ(zv_messages.total, before);

    program_console_line("/   mapscale 20"); // word match: leading spaces, clamped
    // 20 is above the map scale's upper bound and is stored as 8.
    EXPECT_EQ(newest(), "Map scale set to 8.000000");
    EXPECT_DOUBLE_EQ(settings_number(SETTINGS_MAP_SCALE), 8);
    program_console_line("/fov200"); // prefix match: the argument follows right after the word
    EXPECT_EQ(newest(), "fov set");
    // 200 degrees is clamped to 170; a non-numeric argument gets the usage line instead.
    EXPECT_DOUBLE_EQ(settings_number(SETTINGS_FOV), 170);
    program_console_line("/fov wide");
    EXPECT_EQ(newest(), "Usage: fov <degrees>");
    program_console_line("/log e 2.5");
    // The flag "e" sets bit 0x1 and the number sets the spacing. A bare /log resets both to 0x0
    // and 10.
    EXPECT_EQ(newest(), "Logging 0x1, spacing 2.500000");
    program_console_line("/log");
    EXPECT_EQ(newest(), "Logging 0x0, spacing 10.000000");
    ground_redraw.valid[0] = 1;
    program_console_line("/toggledecals");
    EXPECT_EQ(newest(), "Hide decals ON");
    EXPECT_EQ(objects.decals_hidden, 1);
    EXPECT_EQ(ground_redraw.valid[0], 0); // every ground texture level is drawn again
    program_console_line("/togglespy");   // the menus read spy mode back from the setting
    EXPECT_EQ(settings_int(SETTINGS_SPY), 1);
    // Only the message from the second, valid call is checked.
    program_console_line("/reportstutter -1");
    program_console_line("/reportstutter 0.05");
    EXPECT_EQ(newest(), "Stutter threshold set to 0.050000");
    // Histogram bucket 0 prints as 128 and bucket 7 as 1, from the highest label down. Printing
    // the histogram also clears it.
    program_loop.stutter_threshold = 0;
    program_loop.histogram[0] = 3;
    program_loop.histogram[7] = 1;
    program_console_line("/fpshist");
    EXPECT_EQ(newest(), "128=3 64=0 32=0 16=0 8=0 4=0 2=0 1=1 ");
    EXPECT_EQ(program_loop.histogram[0], 0);
}

TEST_F(console_fixture, namedemo_names_only_a_recording) {
    program_console_line("/namedemo race1");
    EXPECT_EQ(newest(), "Not currently recording a demo");

    std::string path = testing::TempDir() + "zv_console_demo.zvdemo";
    demo_rider r = {};
    snprintf(r.model, sizeof r.model, "crf");
    int slot = 0;
    ASSERT_TRUE(demo_record_open(path.c_str(), &r, &slot, 1, 0, 10, 1792, "default"));
    program_console_line("/namedemo race1 more words");
    EXPECT_EQ(newest(), "Demo name updated");
    // ".zvdemo" is appended and any words after the first are dropped.
    EXPECT_STREQ(demo_race.pending_name, "race1.zvdemo");
    program_console_line("/namedemo   race2.zvdemo");
    // A name that already ends in ".zvdemo" does not get the extension twice.
    EXPECT_STREQ(demo_race.pending_name, "race2.zvdemo");
    program_console_line("/namedemo ../../escape");
    // A name that climbs out of the demo folder is refused, and the previous name stays.
    EXPECT_STREQ(demo_race.pending_name, "race2.zvdemo");
    program_console_line(("/namedemo " + std::string(1010, 'a')).c_str()); // 1017 with ".zvdemo"
    EXPECT_EQ(newest(), "Name too long");
    race.time_trial = 1; // a time-trial lap is not a demo
    program_console_line("/namedemo race3");
    EXPECT_EQ(newest(), "Not currently recording a demo");
    race.time_trial = 0;
    demo_record_close(0, 10, 1792);
    // The pending name is shared state; clearing it keeps it from leaking into later tests.
    demo_race.pending_name[0] = 0;
    remove(path.c_str());
}

} // namespace
