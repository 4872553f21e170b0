// The riding path end to end on the headless platform: queued key events go through the
// configured bindings and the main loop's tics into the rider inputs and the simulated bike.
#include "platform/null/platform_null.h"
#include "program/program_loop.h"
#include "race/race.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "platform/platform_input.h"
#include "scenes/scenes_ride.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

bike_record *g_bike;
ride_sample g_sample;

struct ride_fixture : testing::Test {
    platform_window *w = nullptr;
    platform_device *pad = nullptr;
    void SetUp() override {
        platform_null_reset();
        platform_null_set_time(100.0);
        w = platform_create_gl_window("Zelvo", 640, 480, 16, 0, 16, 0, 0);
        ASSERT_NE(w, nullptr);
        pad = platform_input_add_device(platform_window_input(w), "pad", 8, 4, nullptr, nullptr, 1);
        settings_config_defaults();
        settings_set_number(SETTINGS_LOCK_FPS, 64); // two tics a frame, whatever the machine
        scenes_ride_flat(8, 4.0f);
        g_bike = scenes_ride_bike("crf250(2007)", 1024, 1950, 0);
        ASSERT_NE(g_bike, nullptr);
    }
    // The loop on an open ride: the harness's bike is the local rider the views follow.
    void start(void) {
        settings_binding_reset_all(w);
        program_loop_init(w);
        program_loop.track_loaded = 1;
        for (int s = 0; s < RACE_SLOTS; s++) {
            race.present[s] = bike_world.bikes[s].present;
            if (race.present[s]) race.status[s] = RACE_LOCAL;
        }
        render_view.viewed_slot = g_bike->slot;
        render_view.mode = RENDER_VIEW_RIDER;
    }
    void TearDown() override {
        program_loop_shutdown();
        settings_binding_release_all();
        platform_destroy_gl_window(w);
        scenes_ride_end();
        settings_config_defaults();
    }
    void key(const char *name, int pressed) {
        int code = platform_code_for_name(w, name);
        ASSERT_GE(code, 0) << name;
        ASSERT_TRUE(platform_null_push_event(code, pressed, platform_clock()));
    }
    void ride(double seconds) {
        int frames = (int)lround(seconds * 64);
        for (int i = 0; i < frames; i++) {
            ASSERT_TRUE(program_loop_frame());
            scenes_ride_sample(g_bike, &g_sample);
            ASSERT_FALSE(g_sample.crashed) << "tic " << race.tic;
        }
    }
};

TEST_F(ride_fixture, throttle_key_moves_the_bike_forward_and_the_left_key_turns_it_left) {
    start();
    key("x", 1);
    ride(4.0);
    EXPECT_EQ(race.tic, 512);
    EXPECT_GT(g_sample.speed, 40.0);
    EXPECT_LT(g_sample.pos[2], 1950 - 80.0); // forward is -z
    EXPECT_NEAR(g_sample.pos[0], 1024, 3.0);
    double heading = g_sample.heading;

    // A steering pulse with the default Left key: the bike turns to its left.
    key("left", 1);
    ride(0.75);
    key("left", 0);
    ride(0.5);
    EXPECT_GT(g_sample.heading - heading, 0.1);
    double after_left = g_sample.heading;

    key("right", 1);
    ride(1.0);
    key("right", 0);
    ride(0.5);
    EXPECT_LT(g_sample.heading - after_left, -0.1);

    key("x", 0);
    key("c", 1);
    key("v", 1);
    ride(6.0);
    EXPECT_LT(g_sample.speed, 3.0);
}

TEST_F(ride_fixture, bindings_from_the_configuration_drive_the_bike) {
    // A rider who moved throttle onto a pad trigger and steering onto a stick.
    settings_config_line("throttle_key=(0,1)pad axis 2");
    settings_config_line("left_key=(0,-1)pad axis 0");
    settings_config_line("right_key=(0,1)pad axis 0");
    start();
    platform_device_axis(pad, 2, 32767);
    ride(4.0);
    EXPECT_GT(g_sample.speed, 40.0);
    double heading = g_sample.heading;
    platform_device_axis(pad, 0, -32768); // stick to the left
    ride(0.75);
    platform_device_axis(pad, 0, 0);
    ride(0.5);
    EXPECT_GT(g_sample.heading - heading, 0.1);
    // The old throttle key does nothing now.
    platform_device_axis(pad, 2, 0);
    key("x", 1);
    double coasting = g_sample.speed;
    ride(3.0);
    EXPECT_LT(g_sample.speed, coasting - 5.0);
}

TEST_F(ride_fixture, a_binding_captured_through_the_loop_rides) {
    start();
    ASSERT_TRUE(settings_binding_capture_start(w, SETTINGS_BIND_THROTTLE, render_target.clock, 0));
    key("q", 1);
    key("q", 0);
    ride(0.5);
    EXPECT_FALSE(settings_binding_capturing());
    EXPECT_EQ(settings_bindings[SETTINGS_BIND_THROTTLE].key_code, platform_code_for_name(w, "q"));
    key("x", 1); // the old key is free now
    ride(1.0);
    EXPECT_LT(g_sample.speed, 1.0);
    key("q", 1);
    ride(2.0);
    EXPECT_GT(g_sample.speed, 15.0);
}

TEST_F(ride_fixture, reversed_steering_no_turns_the_other_way) {
    settings_config_line("reverse_steering=No");
    start();
    key("x", 1);
    ride(4.0);
    double heading = g_sample.heading;
    key("left", 1);
    ride(0.75);
    key("left", 0);
    ride(0.5);
    EXPECT_LT(g_sample.heading - heading, -0.1);
}

} // namespace
