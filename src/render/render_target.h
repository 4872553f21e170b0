// Where frames go and when: the window, its drawable size as the last frame found it, and the
// game clock. The program's loop keeps it; the view, the HUD, the menus and the loading screen
// draw by it.
#pragma once

struct platform_window;

struct render_target_state {
    platform_window *window;
    int width, height; // pixels; 0 before the first frame
    double clock;      // the game clock, seconds: the sum of all frame advances
    // A close request the loading screen took from the input while it showed; the loop ends on it.
    int close_requested;
};

extern render_target_state render_target;
