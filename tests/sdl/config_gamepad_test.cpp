// A game pad bound through the configuration rides the bike: a virtual SDL controller's trigger
// on throttle and its stick on steering, through the SDL back end, the bindings and the loop.
#include "platform/sdl/platform_sdl.h"
#include "program/program_loop.h"
#include "race/race.h"
#include "render/render_view.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "scenes/scenes_ride.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Its constructor runs when the global is built, before any test. This puts SDL on the offscreen
// video and dummy audio drivers, so no display or sound device is needed.
struct pad_env {
    pad_env() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
} g_pad_env;

// Set in SetUp and refreshed by ride() after every frame; the test body reads both.
bike_record *g_bike;
ride_sample g_sample;

struct gamepad_ride : testing::Test {
    platform_window *w = nullptr;
    int stick = -1;
    SDL_Joystick *pad = nullptr;

    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK | SDL_INIT_GAMECONTROLLER), 0)
            << SDL_GetError();
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        // Typed as a game controller, with six axes and fifteen buttons, so SDL's controller axis
        // numbers index it directly. `stick` is the device index that TearDown detaches.
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = 6;
        desc.nbuttons = 15;
        desc.name = "Virtual Pad";
        stick = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(stick, 0) << SDL_GetError();
        platform_request_gl_version(3, 1, PLATFORM_GL_CORE);
        w = platform_create_gl_window("Zelvo", 320, 240, 32, 0, 24, 8, 0);
        // Without a GL window the loop cannot run, so the test is skipped rather than failed.
        if (!w) GTEST_SKIP() << "no window on the offscreen driver: " << platform_last_error();
        pad = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(stick));
        ASSERT_NE(pad, nullptr);

        settings_config_defaults();
        settings_set_number(SETTINGS_WARP, 1); // 100 tics a frame, no waiting on the wall clock
        scenes_ride_flat(8, 4.0f);
        g_bike = scenes_ride_bike("crf250(2007)", 1024, 1950, 0);
        ASSERT_NE(g_bike, nullptr);
    }
    void TearDown() override {
        if (w) {
            program_loop_shutdown();
            settings_binding_release_all();
            platform_destroy_gl_window(w);
        }
        scenes_ride_end();
        settings_config_defaults();
        if (stick >= 0) SDL_JoystickDetachVirtual(stick);
    }
    void axis(int a, int v) {
        // SDL_JoystickUpdate makes the new axis value visible to the next frame's input poll.
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, a, (Sint16)v), 0) << SDL_GetError();
        SDL_JoystickUpdate();
    }
    // Loops whole frames until race.tic has moved by at least `tics`. Under warp one frame may run
    // many tics, so the target can be overshot. Any crash fails the test.
    void ride(int tics) {
        int until = race.tic + tics;
        while (race.tic < until) {
            ASSERT_TRUE(program_loop_frame());
            scenes_ride_sample(g_bike, &g_sample);
            ASSERT_FALSE(g_sample.crashed) << "tic " << race.tic;
        }
    }
};

TEST_F(gamepad_ride, trigger_and_stick_bound_in_the_configuration_drive_the_bike) {
    // The lines a player's configuration holds after binding the pad.
    settings_config_line("throttle_key=(0.000000,1.000000)XInputGamepad0 axis 5");
    // Both steering lines read stick axis 0 (left x). Left's range runs toward -1, so only the
    // left half of the stick's travel steers left, and right's only the right half.
    settings_config_line("left_key=(0.000000,-1.000000)XInputGamepad0 axis 0");
    settings_config_line("right_key=(0.000000,1.000000)XInputGamepad0 axis 0");
    settings_binding_reset_all(w);
    ASSERT_NE(settings_bindings[SETTINGS_BIND_THROTTLE].axis, nullptr);
    ASSERT_NE(settings_bindings[SETTINGS_BIND_LEFT].axis, nullptr);
    // The loop on an open ride: the harness's bike is the local rider the views follow.
    program_loop_init(w);
    // Marking the track loaded and every present bike local lets the loop feed the bindings'
    // controls to the harness's bike.
    program_loop.track_loaded = 1;
    for (int s = 0; s < RACE_SLOTS; s++) {
        race.present[s] = bike_world.bikes[s].present;
        if (race.present[s]) race.status[s] = RACE_LOCAL;
    }
    render_view.viewed_slot = g_bike->slot;
    render_view.mode = RENDER_VIEW_RIDER;

    ride(128);
    EXPECT_LT(g_sample.speed, 1.0); // nothing pressed yet

    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    ride(4 * 128);
    EXPECT_GT(g_sample.speed, 40.0);
    // The bike started at z 1950 and must have moved more than 80 along -z.
    EXPECT_LT(g_sample.pos[2], 1950 - 80.0);
    double heading = g_sample.heading;

    axis(SDL_CONTROLLER_AXIS_LEFTX, -32768); // stick to the left
    ride(96);
    axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    ride(64);
    // Holding left raised the heading by more than 0.1, and releasing the stick kept the turn.
    EXPECT_GT(g_sample.heading - heading, 0.1);
    double after_left = g_sample.heading;

    axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    ride(128);
    axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    ride(64);
    // Right steering brought the heading down by more than 0.1 from where the left turn left it.
    EXPECT_LT(g_sample.heading - after_left, -0.1);
}

} // namespace
