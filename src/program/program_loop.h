// The main loop: one drawn frame, then as many fixed tics of 1/128 s as real time demands (at
// most 16 a frame). Also routes input events to the menus, the editor, the hot keys and the
// bindings, carries out what the menus ask, keeps the view mode (render_view), pause and the
// cameras it steers, and measures itself (histogram, frame-time log, stutter points).
#pragma once

#include "base/zv_shared.h"
#include "platform/platform.h"
#include "render/render_view.h"
#include "ui/ui_menu.h"

constexpr double PROGRAM_MAX_ADVANCE = 0.125; // 16 tics of catch-up at most
constexpr int PROGRAM_WARP_TICS = 100;
constexpr int PROGRAM_FRAME_LOG_SIZE = 1048576;

enum program_control {
    PROGRAM_CTL_STEER,
    PROGRAM_CTL_THROTTLE,
    PROGRAM_CTL_FRONT_BRAKE,
    PROGRAM_CTL_REAR_BRAKE,
    PROGRAM_CTL_SHIFT,
    PROGRAM_CTL_CLUTCH,
    PROGRAM_CTL_DAB,
    PROGRAM_CTL_BACK_UP,
    PROGRAM_CTL_LEAN,
    PROGRAM_CONTROLS
};

struct program_loop_state {
    platform_window *window;
    int quit;
    int frames;
    long long tics;   // tics run by the loop (race tics and paused ones alike)
    int track_loaded; // a race's track is loaded: the views have something to show
    int windowed;     // the window is in "Windowed" mode: the drawable size becomes xres x yres

    // Clock (seconds); the game clock itself is render_target.clock.
    double last_frame_end;  // wall clock at the previous frame's end
    double target_time;     // sum of frame advances
    double simulated_time;  // sum of tic lengths run
    double frame_real_time; // wall clock after this frame's wait
    double last_advance;

    int histogram[8];
    float *frame_log;
    int frame_log_count;

    double stutter_threshold;
    double stutter_stamp;
    int stutter_have_stamp;

    int paused;
    int menu_page_changed; // during one tic
    int swallow_character; // the chat key's own character is still to come
    float controls[PROGRAM_CONTROLS];
    float back_up_previous;
    float camera_speed; // the free camera's, -100..100
    float dab_camera_previous;

    platform_axis *cursor_x, *cursor_y;
    int pointer_known; // a first position has been reported
    int mouse_button;  // state of the "cursor-left" key

    int screenshot_scanned;
    unsigned screenshot_counter;
    double next_setup_report;
};

extern program_loop_state program_loop;

// Prepares the loop for the window: state as at the start of a run, frame clock at now. The
// frame-time log is allocated here (1 048 576 floats) and freed by program_loop_shutdown.
void program_loop_init(platform_window *w);
void program_loop_shutdown(void);
// Runs one frame and its tics; 0 when the loop must end (quit flag or window closed).
int program_loop_frame(void);
// Runs frames until the loop ends.
void program_loop_run(void);

// Labels a stutter point: with a threshold set, a gap since the previous point longer than the
// threshold adds "Stutter in <label> - <seconds> seconds".
void program_loop_stutter(const char *label);
// One input event as a tic routes it (exposed for the tests and the status-line drain).
void program_loop_event(int code, int pressed);
// The frame advance online: a sped-up or slowed-down advance a (seconds) that brings the local
// race clock to the server's, lead seconds ahead of it; before_start while the race start tic
// lies ahead.
double program_loop_sync_advance(double a, double lead, int before_start);
// Called at the end of every tic the loop runs, after the race tic.
extern void (*program_loop_tic_seam)(void); // seam: tests watch each tic's controls
// The view mode Tab leads to.
int program_loop_tab_view(int mode, int editor_flag);
// The file name of the next screenshot ("screenshot%03d.png"); scans the file list on first use.
void program_loop_next_screenshot(char *name, int size, const char *const *file_list);
// The fixed key codes the loop recognises.
int program_loop_key_code(const char *name);
