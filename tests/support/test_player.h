// A player's input scripted on the program's clock for the null back end: keys pressed and let
// go, characters typed as the desktop sends them, keys held, the pointer clicked.
#pragma once

#include "platform/null/platform_null.h"
#include "platform/platform.h"

namespace test_keys {
const int K = PLATFORM_KEY_BASE;
const int ESC = K + 0x01, BACKSPACE = K + 0x0E, ENTER = K + 0x1C;
const int UP = K + 0x148, DOWN = K + 0x150, LEFT = K + 0x14B, RIGHT = K + 0x14D;
const int KEY_Q = K + 0x10, KEY_T = K + 0x14, KEY_A = K + 0x1E, KEY_X = K + 0x2D;
} // namespace test_keys

// Each action takes 0.15 s of the clock (more than a frame at 8 frames a second).
struct test_player {
    double t = 1;
    void key(int code, int times = 1) {
        for (int i = 0; i < times; i++) {
            platform_null_script_event(code, 1, t);
            platform_null_script_event(code, 0, t + 0.05);
            t += 0.15;
        }
    }
    // A typed character: the key's own code first, then the character a moment later, as the
    // desktop sends them.
    void type(int key_code, int ch) {
        platform_null_script_event(key_code, 1, t);
        platform_null_script_event(ch, 1, t + 0.01);
        platform_null_script_event(key_code, 0, t + 0.05);
        t += 0.15;
    }
    void text(const char *s) {
        for (; *s; s++)
            type(test_keys::KEY_A, (unsigned char)*s); // the key code is not what counts for text
    }
    void hold(int code, double seconds) {
        platform_null_script_event(code, 1, t);
        t += seconds;
        platform_null_script_event(code, 0, t);
        t += 0.15;
    }
    void wait(double seconds) { t += seconds; }
    void click(int x, int y) {
        platform_null_script_pointer(x, y, t);
        t += 0.15;
        key(PLATFORM_MOUSE_LEFT);
    }
    // A line typed on the chat line of a race: the chat key opens it (its letter is not typed
    // into it), Enter sends the line and Esc closes it.
    void chat(const char *line) {
        type(test_keys::KEY_T, 't');
        text(line);
        key(test_keys::ENTER);
        key(test_keys::ESC);
    }
};
