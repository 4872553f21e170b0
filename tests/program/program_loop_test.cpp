// The main loop on the headless platform over the real race state: the clock rules, the tics'
// events, the view modes and hot keys, the menus' keys, the cameras, the rider's controls, the
// stutter report and the setup-change report.
#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "bike/bike.h"
#include "bike/bike_input.h"
#include "bike/bike_setup.h"
#include "net/net_client.h"
#include "platform/null/platform_null.h"
#include "program/program_loop.h"
#include "race/race.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "settings/settings_render.h"
#include "scenes/scenes_ride.h"
#include "track/track_terrain.h"
#include "ui/hud.h"
#include "ui/ui_menu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<float> g_throttle_per_tic;
std::vector<bike_control_values> g_ctl_per_tic;
std::vector<float> g_controls_dab, g_controls_clutch;

// Each tic the loop ran: its throttle and, for the viewed bike, what the bike took from it.
void watch_tic(void) {
    g_throttle_per_tic.push_back(program_loop.controls[PROGRAM_CTL_THROTTLE]);
    g_controls_dab.push_back(program_loop.controls[PROGRAM_CTL_DAB]);
    g_controls_clutch.push_back(program_loop.controls[PROGRAM_CTL_CLUTCH]);
    g_ctl_per_tic.push_back(bike_world.bikes[0].ctl);
}

struct loop_fixture : testing::Test {
    platform_window *w = nullptr;

    void SetUp() override {
        platform_null_reset();
        platform_null_set_time(10.0);
        w = platform_create_gl_window("Zelvo", 640, 480, 16, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        settings_config_defaults();
        settings_render_defaults(&settings_render);
        settings_binding_reset_all(w);
        zv_message_clear();
        // A track with a replayed rider's bike in the viewed slot (views are not forced back to
        // the rider view). No physics world: the race tic counts and leaves the record alone.
        bike_world_destroy();
        race_free();
        race = race_state{};
        race.status[0] = RACE_REPLAYED;
        bike_world.bikes[0] = bike_record{};
        bike_world.bikes[0].present = 1;
        net_client.open = 0;
        program_loop_init(w);
        program_loop.track_loaded = 1;
        g_throttle_per_tic.clear();
        g_ctl_per_tic.clear();
        g_controls_dab.clear();
        g_controls_clutch.clear();
        program_loop_tic_seam = watch_tic;
    }
    void TearDown() override {
        program_loop_tic_seam = nullptr;
        program_loop_shutdown();
        settings_binding_release_all();
        bike_world.bikes[0] = bike_record{};
        net_client.open = 0;
        net_transmit = nullptr;
        race_free();
        race = race_state{};
        platform_destroy_gl_window(w);
    }
    double now() { return platform_seconds(platform_clock()); }
    int code(const char *name) {
        int c = platform_code_for_name(w, name);
        EXPECT_GE(c, 0) << name;
        return c;
    }
    void press(const char *name, double at = -1) {
        platform_time t = platform_clock();
        if (at >= 0) {
            t.sec = (int)floor(at);
            t.usec = (int)llround((at - floor(at)) * 1e6);
        }
        ASSERT_TRUE(platform_null_push_event(code(name), 1, t));
        t.usec += 1; // the release a moment later
        ASSERT_TRUE(platform_null_push_event(code(name), 0, t));
    }
    // Online, in step with the server: its tic estimate one ahead of ours (plus lead tics).
    void connect(int lead = 0) {
        net_client.open = 1;
        net_client.estimate = race.tic + 1 + lead;
        net_transmit = [](const uint8_t *, int) {};
    }
};

TEST_F(loop_fixture, lock_fps_advances_exactly_one_fiftieth_and_runs_256_tics_in_100_frames) {
    settings_set_number(SETTINGS_LOCK_FPS, 50);
    int race_tics = race.tic;
    for (int i = 0; i < 100; i++) {
        double before = now();
        ASSERT_TRUE(program_loop_frame());
        EXPECT_NEAR(now() - before, 0.02, 1e-9) << "frame " << i;
        EXPECT_DOUBLE_EQ(program_loop.last_advance, 0.02);
    }
    EXPECT_EQ(program_loop.tics, 256);
    EXPECT_EQ(race.tic - race_tics, 256);
    // The fractional remainder carries over: after 1 frame 2 tics, after 2 frames 5.
    loop_fixture::TearDown();
    SetUp();
    settings_set_number(SETTINGS_LOCK_FPS, 50);
    program_loop_frame();
    EXPECT_EQ(program_loop.tics, 3);
    program_loop_frame();
    EXPECT_EQ(program_loop.tics, 6);
}

TEST_F(loop_fixture, warp_runs_100_tics_without_sleeping_unless_connected) {
    settings_set_number(SETTINGS_WARP, 1);
    int waits = platform_null_wait_count();
    double start = now();
    for (int i = 0; i < 5; i++) {
        long long before = program_loop.tics;
        program_loop_frame();
        EXPECT_EQ(program_loop.tics - before, 100);
    }
    EXPECT_EQ(platform_null_wait_count(), waits);
    EXPECT_EQ(now(), start);

    // Connected, the frame waits for a tic's time as usual (the fake clock counts whole
    // microseconds, so the advance is a hair over one tic).
    connect();
    long long before = program_loop.tics;
    program_loop_frame();
    EXPECT_LE(program_loop.tics - before, 2);
    EXPECT_GT(platform_null_wait_count(), waits);
    EXPECT_NEAR(program_loop.last_advance, zv::TIC, 1e-6);
    EXPECT_NEAR(now() - start, zv::TIC, 1e-6);
}

TEST_F(loop_fixture, one_second_hitch_runs_16_tics_then_normal) {
    program_loop_frame();
    long long before = program_loop.tics;
    platform_null_advance(1.0);
    program_loop_frame();
    EXPECT_EQ(program_loop.tics - before, 16);
    EXPECT_EQ(program_loop.histogram[7], 1);
    EXPECT_NEAR(program_loop.frame_log[program_loop.frame_log_count - 1], 1.0, 1e-6);
    // The race advances at most 1/8 s; the frame rate line sees the second the frame took.
    EXPECT_NEAR(hud.advance_max, 1.0, 1e-6);
    before = program_loop.tics;
    program_loop_frame();
    EXPECT_EQ(program_loop.tics - before, 1);
    // A frame that took 3 tics' time runs 3 tics.
    before = program_loop.tics;
    platform_null_advance(3 * zv::TIC);
    program_loop_frame();
    EXPECT_EQ(program_loop.tics - before, 3);
    EXPECT_EQ(program_loop.histogram[2], 1); // 2t <= d < 4t
}

TEST_F(loop_fixture, histogram_classes_and_frame_log_limit) {
    program_loop_frame();
    memset(program_loop.histogram, 0, sizeof program_loop.histogram);
    // Real intervals of 0.5t, 1.5t, 3t, 6t, 12t, 24t, 48t and 100t: one in each class.
    for (double f : {1.5, 3.0, 6.0, 12.0, 24.0, 48.0, 100.0}) {
        platform_null_advance(f * zv::TIC);
        program_loop_frame();
    }
    settings_set_number(SETTINGS_LOCK_FPS, 1000); // waits 1 ms only: d < t
    program_loop_frame();
    for (int i = 0; i < 8; i++)
        EXPECT_EQ(program_loop.histogram[i], 1) << i;
    EXPECT_NEAR(hud.advance_min, 0.001, 1e-9);

    program_loop.frame_log_count = PROGRAM_FRAME_LOG_SIZE - 1;
    program_loop_frame();
    program_loop_frame();
    EXPECT_EQ(program_loop.frame_log_count, PROGRAM_FRAME_LOG_SIZE); // later entries are dropped
}

TEST_F(loop_fixture, events_stamped_after_a_tics_wall_time_wait_for_a_later_tic) {
    program_loop_frame(); // offset of the wall clock to the simulated clock is now fixed
    g_throttle_per_tic.clear();
    double frame_start = now();
    ASSERT_TRUE(platform_null_push_event(code("x"), 1, platform_time{10, 50000}));
    ASSERT_NEAR(frame_start, 10.0 + zv::TIC, 1e-6);
    // 0.125 s of real time: 16 tics with wall times 10.0078 + i/128.
    platform_null_advance(0.125);
    program_loop_frame();
    ASSERT_EQ(g_throttle_per_tic.size(), 16u);
    // Tic i's wall time is its simulated time plus the frame's real-minus-target offset.
    double offset = program_loop.frame_real_time - program_loop.target_time;
    double sim0 = program_loop.simulated_time - 16 * zv::TIC;
    int waited = 0, taken = 0;
    for (int i = 0; i < 16; i++) {
        double wall = sim0 + (i + 1) * zv::TIC + offset;
        int due = wall >= 10.05 - 1e-7;
        EXPECT_EQ(g_throttle_per_tic[i], due ? 1.0f : 0.0f) << "tic " << i;
        waited += !due;
        taken += due;
    }
    EXPECT_GE(waited, 4);
    EXPECT_GE(taken, 10);
}

TEST_F(loop_fixture, pending_events_all_taken_when_the_tic_is_not_in_the_past) {
    program_loop_frame();
    g_throttle_per_tic.clear();
    // Stamped in the future (clock skew): still taken, never dropped.
    platform_time later = platform_clock();
    later.sec += 5;
    ASSERT_TRUE(platform_null_push_event(code("x"), 1, later));
    program_loop_frame();
    ASSERT_EQ(g_throttle_per_tic.size(), 1u);
    EXPECT_EQ(g_throttle_per_tic[0], 1.0f);
}

TEST_F(loop_fixture, tab_cycle_with_and_without_editor_flag) {
    EXPECT_EQ(program_loop_tab_view(RENDER_VIEW_RIDER, 0), RENDER_VIEW_ORBIT);
    EXPECT_EQ(program_loop_tab_view(RENDER_VIEW_ORBIT, 0), RENDER_VIEW_CAMERAS);
    EXPECT_EQ(program_loop_tab_view(RENDER_VIEW_CAMERAS, 0), RENDER_VIEW_RIDER);
    EXPECT_EQ(program_loop_tab_view(RENDER_VIEW_SPECTATOR, 0), RENDER_VIEW_RIDER);
    EXPECT_EQ(program_loop_tab_view(RENDER_VIEW_RIDER, 1), RENDER_VIEW_EDITOR);
    EXPECT_EQ(program_loop_tab_view(RENDER_VIEW_EDITOR, 1), RENDER_VIEW_ORBIT);
    EXPECT_EQ(program_loop_tab_view(RENDER_VIEW_TITLE, 1), RENDER_VIEW_TITLE);

    // Through the event path.
    std::vector<int> seen;
    for (int i = 0; i < 4; i++) {
        press("tab");
        program_loop_frame();
        seen.push_back(render_view.mode);
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 4, 0, 3}));

    // --editor in a build that links no editor leaves the cycle as it was.
    settings_set_number(SETTINGS_EDITOR, 1);
    render_view.mode = RENDER_VIEW_RIDER;
    press("tab");
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_ORBIT);
}

// Tab out of the editor brings the ground up to date and lifts every bike clear of it.
TEST_F(loop_fixture, leaving_the_editor_settles_the_bikes_on_the_ground) {
    bike_world.bikes[0] = bike_record{};
    scenes_ride_flat(7, 2.0f);
    bike_record *b = scenes_ride_bike("crf250(2007)", 128, 128, 0);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->slot, 0);
    race.status[0] = RACE_REPLAYED;
    double rest = dBodyGetPosition(b->body[BIKE_FRAME])[1];
    bike_move(b, 0, -1.5, 0); // sunk into the ground
    render_view.mode = RENDER_VIEW_EDITOR;
    program_loop.paused = 1; // no tic moves it meanwhile
    press("tab");
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_ORBIT);
    // Lifted a quarter foot at a time until clear, as it was placed.
    EXPECT_NEAR(dBodyGetPosition(b->body[BIKE_FRAME])[1], rest, 0.3);
    scenes_ride_end();
}

TEST_F(loop_fixture, fixed_menu_keys_are_known_to_the_platform) {
    const ui_key_codes &k = ui_keys;
    for (int c : {k.up, k.down, k.left, k.right, k.enter, k.keypad_enter, k.esc, k.pause,
                  k.cursor_left, k.cursor_right, k.page_up, k.page_down, k.close})
        EXPECT_GE(c, 0);
    EXPECT_EQ(k.close, PLATFORM_CLOSE);
    EXPECT_EQ(k.esc, code("esc"));
    EXPECT_NE(k.enter, k.keypad_enter);
}

TEST_F(loop_fixture, view_mode_choice) {
    program_loop.track_loaded = 0;
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_TITLE);
    press("tab"); // nothing happens on the title screen
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_TITLE);
    program_loop.track_loaded = 1;
    bike_world.bikes[0].present = 0;
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_CAMERAS);
    bike_world.bikes[0].present = 1;
    render_view.mode = RENDER_VIEW_TITLE;
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_RIDER);
    // A riding viewed rider pulls the track cameras back to the rider view, not the orbit view.
    race.status[0] = RACE_LOCAL;
    render_view.mode = RENDER_VIEW_CAMERAS;
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_RIDER);
    render_view.mode = RENDER_VIEW_ORBIT;
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_ORBIT);
    settings_set_number(SETTINGS_SPY, 1);
    render_view.mode = RENDER_VIEW_CAMERAS;
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_CAMERAS);
}

TEST_F(loop_fixture, step_only_when_paused_and_pause_ignored_online) {
    program_loop_frame();
    int tics = race.tic;
    press(".");
    program_loop_frame();
    EXPECT_EQ(race.tic - tics, 1); // the normal tic only

    press("pause");
    program_loop_frame();
    ASSERT_EQ(program_loop.paused, 1);
    tics = race.tic;
    program_loop_frame();
    program_loop_frame();
    EXPECT_EQ(race.tic, tics); // paused: no race tics
    press(".");
    program_loop_frame();
    EXPECT_EQ(race.tic - tics, 1);

    press("pause");
    program_loop_frame();
    EXPECT_EQ(program_loop.paused, 0);
    connect();
    press("pause");
    program_loop_frame();
    EXPECT_EQ(program_loop.paused, 0);
}

TEST_F(loop_fixture, stutter_line_format) {
    program_loop.stutter_threshold = 0.05;
    program_loop_stutter("flip");
    platform_null_advance(0.2);
    program_loop_stutter("sound");
    EXPECT_STREQ(zv_message_line(0), "Stutter in sound - 0.200000 seconds");
    platform_null_advance(0.01);
    program_loop_stutter("getmessage");
    EXPECT_EQ(zv_messages.total, 1);

    // Inside a frame: a tic that takes 0.2 s gives exactly one line naming the point after it.
    zv_message_clear();
    static int slow_tics;
    slow_tics = 0;
    program_loop_tic_seam = [] {
        if (slow_tics++ == 0) platform_null_advance(0.2); // the frame's first tic
    };
    program_loop_frame();
    program_loop_tic_seam = nullptr;
    EXPECT_EQ(zv_messages.total, 1);
    EXPECT_GT(slow_tics, 1);
    EXPECT_STREQ(zv_message_line(0), "Stutter in processmessage - 0.200000 seconds");

    // Threshold 0: no stamps, no lines.
    zv_message_clear();
    program_loop.stutter_threshold = 0;
    program_loop_frame();
    EXPECT_EQ(zv_messages.total, 0);
}

TEST_F(loop_fixture, close_event_and_closed_window_end_the_loop) {
    EXPECT_TRUE(program_loop_frame());
    ASSERT_TRUE(platform_null_push_event(PLATFORM_CLOSE, 1, platform_clock()));
    EXPECT_FALSE(program_loop_frame()); // a tic of this frame sets the quit flag
    EXPECT_EQ(program_loop.quit, 1);
    long long tics = program_loop.tics;
    EXPECT_FALSE(program_loop_frame());
    EXPECT_EQ(program_loop.tics, tics); // nothing runs once quitting

    program_loop.quit = 0;
    platform_null_close(w);
    EXPECT_FALSE(program_loop_frame());
}

TEST_F(loop_fixture, menus_take_keys_and_esc_toggles_main_menu) {
    ui_menu_init();
    press("esc");
    program_loop_frame();
    EXPECT_EQ(ui_menu.page, UI_PAGE_MAIN);
    EXPECT_EQ(ui_menu.highlight, 0);
    press("down");
    program_loop_frame();
    EXPECT_EQ(ui_menu.highlight, 1); // the menu had the key
    press("tab");
    program_loop_frame();
    EXPECT_EQ(render_view.mode, RENDER_VIEW_RIDER); // the menu had it, not the view cycle
    press("esc");
    program_loop_frame();
    EXPECT_EQ(ui_menu.page, UI_PAGE_NONE);
    press("t"); // chat line
    program_loop_frame();
    EXPECT_EQ(ui_menu.page, UI_PAGE_CHAT);
}

TEST_F(loop_fixture, orbit_camera_and_controls_vector) {
    render_view.mode = RENDER_VIEW_ORBIT;
    ASSERT_TRUE(platform_null_push_event(code("x"), 1, platform_clock()));
    ASSERT_TRUE(platform_null_push_event(code("left"), 1, platform_clock()));
    for (int i = 0; i < 700; i++)
        program_loop_frame();
    EXPECT_FLOAT_EQ(render_view.orbit_distance, 0.25f); // 1/64 per tic, never nearer than 0.25
    EXPECT_GE(render_view.orbit_yaw, -M_PI);
    EXPECT_LE(render_view.orbit_yaw, M_PI); // 700 tics of 2pi/1024 wrapped
    double turned = fmod((double)program_loop.tics * 2 * M_PI / 1024 + M_PI, 2 * M_PI) - M_PI;
    EXPECT_NEAR(render_view.orbit_yaw, turned, 1e-3);
    EXPECT_FLOAT_EQ(program_loop.controls[PROGRAM_CTL_THROTTLE], 1);
    EXPECT_FLOAT_EQ(program_loop.controls[PROGRAM_CTL_STEER], 1);
    ASSERT_TRUE(platform_null_push_event(code("right"), 1, platform_clock()));
    program_loop_frame();
    EXPECT_FLOAT_EQ(program_loop.controls[PROGRAM_CTL_STEER], 0); // left + right cancel
    ASSERT_TRUE(platform_null_push_event(code("m"), 1, platform_clock()));
    program_loop_frame();
    EXPECT_FLOAT_EQ(program_loop.controls[PROGRAM_CTL_LEAN], 1);
}

// The riding rider's controls reach the bike once a tic as the controls vector itself: the
// bike's input step does the shaping (reversed steering, the sticky sit/dab latch, the clutch
// ramp).
TEST_F(loop_fixture, rider_controls_reach_the_bike_unshaped_once_a_tic) {
    race.status[0] = RACE_LOCAL; // riding
    settings_setup.choice[SETUP_STICKY_DAB] = 1;
    settings_setup.choice[SETUP_REVERSE_STEERING] = 1;
    settings_set_number(SETTINGS_LOCK_FPS, 64); // two tics a frame
    program_loop_frame();
    ASSERT_TRUE(platform_null_push_event(code("z"), 1, platform_clock()));
    ASSERT_TRUE(platform_null_push_event(code("left"), 1, platform_clock()));
    ASSERT_TRUE(platform_null_push_event(code("right ctrl"), 1, platform_clock()));
    g_ctl_per_tic.clear();
    g_controls_dab.clear();
    g_controls_clutch.clear();
    program_loop_frame();
    ASSERT_EQ(g_ctl_per_tic.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_FLOAT_EQ(g_controls_clutch[i], 1); // the lever, not an engagement
        EXPECT_FLOAT_EQ(g_controls_dab[i], 1);
        EXPECT_FLOAT_EQ(g_ctl_per_tic[i].clutch, 0);    // the bike: lever in, clutch out at once
        EXPECT_FLOAT_EQ(g_ctl_per_tic[i].steering, -1); // reversed by the bike
    }
    float latched = g_ctl_per_tic.back().sit_dab;
    ASSERT_TRUE(platform_null_push_event(code("right ctrl"), 0, platform_clock()));
    ASSERT_TRUE(platform_null_push_event(code("z"), 0, platform_clock()));
    g_ctl_per_tic.clear();
    g_controls_dab.clear();
    for (int f = 0; f < 4; f++)
        program_loop_frame();
    ASSERT_EQ(g_ctl_per_tic.size(), 8u);
    for (size_t i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(g_controls_dab[i], 0);              // no latch in the loop
        EXPECT_FLOAT_EQ(g_ctl_per_tic[i].sit_dab, latched); // the bike's latch holds
        // The clutch comes back in at 4 a second: the bike took the controls once a tic.
        EXPECT_NEAR(g_ctl_per_tic[i].clutch, 4.0 * (double)(i + 1) * zv::TIC, 1e-5) << i;
    }
}

TEST_F(loop_fixture, screenshot_numbering_continues_after_existing_files) {
    const char *const files[] = {"screenshot007.ppm", "screenshot012.png", "screenshots.txt",
                                 "tracks/screenshot099.ppm", nullptr};
    char name[64];
    program_loop_next_screenshot(name, sizeof name, files);
    EXPECT_STREQ(name, "screenshot013.png");
    program_loop_next_screenshot(name, sizeof name, files);
    EXPECT_STREQ(name, "screenshot014.png");
    program_loop.screenshot_scanned = 0;
    program_loop.screenshot_counter = 0;
    program_loop_next_screenshot(name, sizeof name, nullptr);
    EXPECT_STREQ(name, "screenshot001.png");
}

TEST_F(loop_fixture, setup_change_report_every_five_seconds) {
    settings_set_number(SETTINGS_LOCK_FPS, 10);
    settings_setup.value[SETUP_TRACKED_FIRST] += 1;
    settings_setup.value[SETUP_TRACKED_FIRST + 2] += 1;
    for (int i = 0; i < 49; i++)
        program_loop_frame();
    EXPECT_EQ(zv_messages.total, 0);
    program_loop_frame(); // game clock reaches 5 s
    EXPECT_EQ(zv_messages.total, 1);
    EXPECT_EQ(std::string(zv_message_line(0)),
              "[SPAM] Setup change a-c" + std::string(SETUP_TRACKED - 3, '-'));
    for (int i = 0; i < 50; i++)
        program_loop_frame();
    EXPECT_EQ(zv_messages.total, 1); // nothing changed: no report
}

TEST_F(loop_fixture, online_advance_follows_the_server_clock) {
    struct sync_case {
        double lead_tics;
        int before;
        double factor;
    } cases[] = {
        {-200, 0, 0.5},  // far ahead: half speed
        {-64, 0, 0.75},  // L = -0.5 s
        {0, 0, 1.0},     // in step
        {8, 0, 1.0625},  // L = 1/16 s: 8L = 0.5
        {500, 0, 1.125}, // far behind during the race
        {64, 1, 2.5},    // before the start: up to four times
        {500, 1, 4.0},
    };
    for (const sync_case &c : cases)
        EXPECT_DOUBLE_EQ(program_loop_sync_advance(0.01, c.lead_tics * zv::TIC, c.before),
                         0.01 * c.factor)
            << c.lead_tics;
    // Through a frame: the server's tic estimate 8 tics ahead during the race.
    connect(8);
    program_loop_frame();
    // The fake clock waits in whole microseconds: the raw advance is t + 0.5 us.
    EXPECT_NEAR(program_loop.last_advance, zv::TIC * 1.0625, 3e-6);
    // Before the start the same lead counts fourfold.
    race.gate_drop_tic = race.tic + 1000;
    net_client.estimate = race.tic + 1 + 64;
    program_loop_frame();
    EXPECT_NEAR(program_loop.last_advance, zv::TIC * 2.5, 3e-6);
}

} // namespace
