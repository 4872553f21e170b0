// Whether this machine gives a GL 3.2 core context (SDL's offscreen driver when there is no
// display), for tests that run the whole game with a picture.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/platform.h"

// "" when a context can be made, else why not (the test skips with it).
inline std::string gl_context_missing(void) {
    if (!getenv("SDL_VIDEODRIVER") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform_request_gl_version(3, 2, PLATFORM_GL_CORE);
    platform_window *w = platform_create_gl_window("Zelvo", 64, 64, 32, 8, 24, 8, 0);
    if (!w) return std::string("no GL context on this machine: ") + platform_last_error();
    platform_destroy_gl_window(w);
    return "";
}
