#include "program/program_loop.h"

#include "base/zv_shared.h"
#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "bike/bike.h"
#include "bike/bike_input_ride.h"
#include "bike/bike_setup.h"
#include "data/data_index.h"
#include "demo/demo_race.h"
#include "editor/editor_main.h"
#include "net/net_client.h"
#include "platform/platform_input.h"
#include "program/program_audio.h"
#include "program/program_main.h"
#include "program/program_menu.h"
#include "program/program_race.h"
#include "race/race.h"
#include "robot/robot.h"
#include "robot/robot_starter.h"
#include "render/render_loading.h"
#include "render/render_target.h"
#include "render/render_texture.h"
#include "render/zvgl.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "script/script.h"
#include "session/session.h"
#include "settings/settings_render.h"
#include "sound/sound.h"
#include "track/track_erosion.h"
#include "track/track_gates.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"
#include "ui/hud.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

program_loop_state program_loop;
void (*program_loop_tic_seam)(void);

namespace {

// Summed frame advances carry rounding (100 x 0.02 is a hair above 2); it must not buy a tic.
constexpr double TIC_EPSILON = 1e-9;

struct fixed_keys {
    int tab, esc, close, cursor_left;
    int digit[10];
};

fixed_keys g_keys;

// Game pads reach the menus too: the d-pad moves the highlight, A acts, B closes the menu and
// Start opens or closes it. The pads' buttons keep their own codes for the bindings.
enum {
    PAD_UP = 0,
    PAD_DOWN = 1,
    PAD_LEFT = 2,
    PAD_RIGHT = 3,
    PAD_START = 4,
    PAD_A = 12,
    PAD_B = 13,
    PAD_MAX = 4,
};
int g_pad_ids[PAD_MAX];
int g_pad_count;

void pads_open(platform_window *w) {
    g_pad_count = 0;
    platform_input *in = w ? platform_window_input(w) : nullptr;
    for (int i = 0; in && i < in->device_count && g_pad_count < PAD_MAX; i++) {
        platform_device *d = &in->devices[i];
        if (strncmp(d->name, "XInputGamepad", 13) == 0 && platform_device_activate(d))
            g_pad_ids[g_pad_count++] = d->id;
    }
}

// The menu key a pad button stands for, or the code itself.
int pad_menu_code(int code) {
    if (code < 65536) return code;
    int id = code / 65536, button = code % 65536, pad = 0;
    while (pad < g_pad_count && g_pad_ids[pad] != id)
        pad++;
    if (pad == g_pad_count) return code;
    const ui_key_codes &k = ui_keys;
    int open = ui_menu.page != UI_PAGE_NONE;
    switch (button) {
    case PAD_START:
        return g_keys.esc;
    case PAD_B:
        return open ? g_keys.esc : code;
    case PAD_UP:
        return open ? k.up : code;
    case PAD_DOWN:
        return open ? k.down : code;
    case PAD_LEFT:
        return open ? k.left : code;
    case PAD_RIGHT:
        return open ? k.right : code;
    case PAD_A:
        return open ? k.enter : code;
    default:
        return code;
    }
}

double now_seconds(void) {
    return platform_seconds(platform_clock());
}

double loop_game_clock(void) {
    return render_target.clock;
}

// ---- what the loop asks of the race ---------------------------------------------------------

int bike_in_slot(int slot) {
    return slot >= 0 && slot < BIKE_SLOTS && bike_world.bikes[slot].present;
}

int slot_status(int slot) {
    return slot >= 0 && slot < RACE_SLOTS ? race.status[slot] : RACE_REPLAYED;
}

// An online spectator (connected without a race slot) may watch anyone.
int local_has_race_slot(void) {
    return !net_client.open || net_client.race_slot < NET_SLOTS;
}

// The viewed rider is riding when its slot is simulated here for the local player.
int viewed_riding(void) {
    if (settings_int(SETTINGS_SPY)) return 0;
    return bike_in_slot(render_view.viewed_slot) && slot_status(render_view.viewed_slot) == 0;
}

// Warp: the leader has completed the race's laps.
int race_finished(void) {
    int leader = race_leader();
    return leader != RACE_NONE && race.lap_total < RACE_UNSET &&
           race_laps_completed(leader) >= race.lap_total;
}

// The loop's erosion rate is the race's; the ground erodes around the first local rider's bike
// (or with no position while there is none).
void erode(int rate) {
    race.erosion_rate = rate;
    if (rate <= 0 || !track_terrain_present()) return;
    float pos[2];
    const float *rider = nullptr;
    for (int s = 0; s < RACE_SLOTS && !rider; s++)
        if (race.present[s] && race.status[s] == RACE_LOCAL && bike_world.bikes[s].present) {
            const dReal *p = dBodyGetPosition(bike_world.bikes[s].body[BIKE_FRAME]);
            pos[0] = (float)p[0];
            pos[1] = (float)p[2];
            rider = pos;
        }
    // Benchmarks timing the race tic count the ground's erosion with the tic's own strokes.
    bool timed = session_stage_seconds && race.tic > race.gate_drop_tic;
    auto t0 = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    track_erosion_apply(rider, rate / 1024.0f, race.tic);
    if (timed)
        session_stage_seconds[SESSION_STAGE_EROSION] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The terrain brought up to date within a budget of blocks; all of it for a negative budget.
void terrain_update(int budget) {
    if (!track_terrain_present()) return;
    if (budget < 0)
        track_terrain_sync_all();
    else
        track_terrain_sync(budget);
}

// Gates moved in the editor leave the robots' lines running through places that are no longer
// checkpoints: the sections the change touched lose their lines, and starter lines are ridden
// for them; the others keep theirs.
void fresh_robot_lines(void) {
    static uint32_t seen;
    if (editor.gates_changed == seen) return;
    seen = editor.gates_changed;
    int robots = 0;
    for (int s = 0; s < RACE_SLOTS; s++)
        robots += race.present[s] && race.status[s] == RACE_ROBOT_DRIVEN;
    if (!robots || !track_loaded.dir || !gates.valid) return;
    robot_lines_regate();
    if (robot_starter_needed())
        session_starter_make(track_loaded.dir, settings_choice(SETTINGS_SKILL));
}

// Tab out of the editor: the ground is brought fully up to date, then every bike is lifted clear
// of it (raised 1/8, then 1/4 at a time while it still touches, then lowered 1/8).
void settle_bikes(void) {
    if (track_terrain_present()) track_terrain_sync_all();
    for (int s = 0; s < BIKE_SLOTS; s++) {
        bike_record *b = &bike_world.bikes[s];
        if (!b->present) continue;
        bike_move(b, 0, 0.125, 0);
        bike_lift_clear(b);
        bike_move(b, 0, -0.125, 0);
    }
}

// The local rider's controls vector into the bike in that slot, shaped by the bike's input step
// with the setup's reversed steering and sticky sit/dab.
void rider_inputs_to_bike(int slot, const float *controls) {
    static_assert((int)PROGRAM_CTL_STEER == (int)BIKE_INPUT_STEER &&
                      (int)PROGRAM_CTL_SHIFT == (int)BIKE_INPUT_SHIFT &&
                      (int)PROGRAM_CTL_CLUTCH == (int)BIKE_INPUT_CLUTCH &&
                      (int)PROGRAM_CTL_DAB == (int)BIKE_INPUT_SIT_DAB &&
                      (int)PROGRAM_CTL_LEAN == (int)BIKE_INPUT_LEAN &&
                      (int)PROGRAM_CONTROLS == (int)BIKE_INPUT_CHANNELS,
                  "the controls vector is the bike's channels in the same order");
    if (!bike_in_slot(slot)) return;
    bike_input_apply_local(&bike_world.bikes[slot], controls,
                           settings_setup.choice[SETUP_REVERSE_STEERING],
                           settings_setup.choice[SETUP_STICKY_DAB], 0);
}

// ---- the frame -------------------------------------------------------------------------------

void choose_view_mode(void) {
    int &mode = render_view.mode;
    if (!program_loop.track_loaded) {
        mode = RENDER_VIEW_TITLE;
        return;
    }
    if (!bike_in_slot(render_view.viewed_slot)) {
        mode = RENDER_VIEW_CAMERAS;
        return;
    }
    if (mode == RENDER_VIEW_TITLE) {
        mode = RENDER_VIEW_RIDER;
        return;
    }
    if (mode != RENDER_VIEW_EDITOR && mode != RENDER_VIEW_ORBIT && viewed_riding())
        mode = RENDER_VIEW_RIDER;
}

int histogram_class(double d) {
    double t = zv::TIC;
    for (int i = 0; i < 7; i++)
        if (d < t * (1 << i)) return i;
    return 7;
}

void wait_seconds(double s) {
    if (s <= 0) return;
    long long us = (long long)ceil(s * 1e6);
    platform_wait((int)(us / 1000000), (int)(us % 1000000));
}

// Waits for the frame time and returns the frame advance.
double frame_wait(void) {
    double t = zv::TIC;
    double d = now_seconds() - program_loop.last_frame_end;
    program_loop.histogram[histogram_class(d)]++;
    if (!net_connected()) {
        float fps = (float)settings_number(SETTINGS_LOCK_FPS);
        if (fps > 0) {
            double frame = 1.0 / fps;
            if (d < frame) wait_seconds(frame - d);
            return frame;
        }
        if (settings_int(SETTINGS_WARP)) return PROGRAM_WARP_TICS * t;
    }
    for (;;) {
        if (d >= t) return d < PROGRAM_MAX_ADVANCE ? d : PROGRAM_MAX_ADVANCE;
        wait_seconds(t - d);
        d = now_seconds() - program_loop.last_frame_end;
    }
}

// The server's race clock ahead of ours, in seconds.
double server_lead(int *before_start) {
    *before_start = race.tic < race.gate_drop_tic;
    return (double)(net_client.estimate - race.tic - 1) * zv::TIC;
}

void take_screenshot(void) {
    char name[64];
    program_loop_next_screenshot(name, sizeof name, data_index_build());
    if (!program_drawing()) return;
    // The picture as drawn: a full-screen window can be larger than the configured resolution
    // (the desktop's mode where the display cannot switch), and reading the configured size back
    // would save a corner of it.
    int w = render_target.width > 0 ? render_target.width : settings_render.xres;
    int h = render_target.height > 0 ? render_target.height : settings_render.yres;
    unsigned char *rgb = render_texture_read_back_rgb(w, h);
    if (!rgb) return; // no memory for the picture: skipped silently
    char path[80];
    snprintf(path, sizeof path, "@%s", name);
    if (render_texture_write_png(path, rgb, w, h)) zv_message_add("Saved \"%s\"", name);
    zv_free(rgb);
}

// Switching the viewed rider is refused while riding, unless spectating online or spying.
int may_switch_rider(void) {
    if (!viewed_riding()) return 1;
    if (net_connected() && !local_has_race_slot()) return 1;
    return settings_int(SETTINGS_SPY);
}

int editor_in_cycle(void) {
    return settings_int(SETTINGS_EDITOR) && editor.started;
}

// The editor follows the loaded track: started again after every load (a reload of the same
// track included), stopped when no track is loaded. The load it was started for; -1 none.
int g_editor_load = -1;

void editor_follow_track(void) {
    if (!settings_int(SETTINGS_EDITOR)) return;
    int count = track_loaded.dir ? track_loaded.load_count : -1;
    if (count == g_editor_load) return;
    g_editor_load = count;
    if (count < 0)
        editor_stop();
    else
        editor_start();
}

void hot_key(int code) {
    if (settings_binding_is(SETTINGS_BIND_PAUSE, code)) {
        if (!net_connected()) program_loop.paused = !program_loop.paused;
    } else if (settings_binding_is(SETTINGS_BIND_STEP, code)) {
        if (program_loop.paused) session_tic();
    } else if (code == g_keys.tab) {
        if (render_view.mode == RENDER_VIEW_EDITOR) {
            settle_bikes();
            fresh_robot_lines();
        }
        render_view.mode = program_loop_tab_view(render_view.mode, editor_in_cycle());
        if (render_view.mode == RENDER_VIEW_EDITOR) editor_enter();
    } else if (settings_binding_is(SETTINGS_BIND_REWIND, code)) {
        session_seek(-1);
    } else if (settings_binding_is(SETTINGS_BIND_SKIP, code)) {
        session_seek(1);
    } else if (settings_binding_is(SETTINGS_BIND_PREV, code) ||
               settings_binding_is(SETTINGS_BIND_NEXT, code)) {
        if (may_switch_rider()) {
            int dir = settings_binding_is(SETTINGS_BIND_PREV, code) ? -1 : 1;
            int s = race_order_step(render_view.viewed_slot, dir);
            if (s >= 0 && s < zv::SLOTS) render_view.viewed_slot = s;
        }
    } else if (settings_binding_is(SETTINGS_BIND_SCREENSHOT, code)) {
        if (render_view.mode != RENDER_VIEW_EDITOR) take_screenshot();
    } else {
        for (int d = 0; d < 10; d++) {
            if (code != g_keys.digit[d]) continue;
            int count = objects.camera_count;
            render_view.track_camera = (d < count ? d : count) - 1;
            break;
        }
    }
}

// The controls of a tic for the local rider's bike: the time-trial abort rule, then the bike.
void rider_inputs(int slot) {
    const float *c = program_loop.controls;
    if (race.time_trial) {
        // Backing up again restarts the attempt one position further back; throttle starts it.
        if (c[PROGRAM_CTL_BACK_UP] > 0.5f && program_loop.back_up_previous <= 0.5f &&
            settings_choice(SETTINGS_TIME_TRIAL_ABORT)) {
            session_restart_attempt();
            race.attempt_state++;
        }
        if (c[PROGRAM_CTL_THROTTLE] > 0.5f) race.attempt_state = 2;
    }
    program_loop.back_up_previous = c[PROGRAM_CTL_BACK_UP];

    // The controls vector goes to the bike as it is: the bike's input step shapes it (reversed
    // steering, the sticky sit/dab latch, the clutch ramp, shift requests).
    rider_inputs_to_bike(slot, c);
}

void orbit_controls(void) {
    const float *c = program_loop.controls;
    render_view_state &v = render_view;
    float yaw = v.orbit_yaw + c[PROGRAM_CTL_STEER] * (float)(2 * M_PI / 1024);
    if (yaw > M_PI) yaw -= (float)(2 * M_PI);
    if (yaw < -M_PI) yaw += (float)(2 * M_PI);
    v.orbit_yaw = yaw;
    if (c[PROGRAM_CTL_THROTTLE] > 0.5f) {
        v.orbit_distance -= 1.0f / 64;
        if (v.orbit_distance < 0.25f) v.orbit_distance = 0.25f;
    }
    if (c[PROGRAM_CTL_FRONT_BRAKE] > 0.5f) v.orbit_distance += 1.0f / 64;
    v.orbit_height += c[PROGRAM_CTL_SHIFT] * (float)zv::TIC;
}

void camera_controls(void) {
    const float *c = program_loop.controls;
    float t = (float)zv::TIC;
    if (c[PROGRAM_CTL_DAB] > 0.5f && program_loop.dab_camera_previous <= 0.5f)
        render_view.auto_camera = !render_view.auto_camera;
    program_loop.dab_camera_previous = c[PROGRAM_CTL_DAB];
    float &sp = program_loop.camera_speed;
    if (c[PROGRAM_CTL_THROTTLE] > 0.5f) sp = sp + 80 * t < 100 ? sp + 80 * t : 100;
    if (c[PROGRAM_CTL_FRONT_BRAKE] > 0.5f) sp = sp - 80 * t > -100 ? sp - 80 * t : -100;
    if (sp > 0)
        sp = sp - 60 * t > 0 ? sp - 60 * t : 0;
    else if (sp < 0)
        sp = sp + 60 * t < 0 ? sp + 60 * t : 0;
    if (sp > 1e-4f || sp < -1e-4f) render_view_free_camera_step(sp, t);
}

void run_tic(void) {
    double t = zv::TIC;
    program_loop.simulated_time += t;
    double wall =
        program_loop.simulated_time + (program_loop.frame_real_time - program_loop.target_time);
    memset(program_loop.controls, 0, sizeof program_loop.controls);
    program_loop.menu_page_changed = 0;

    // Events stamped after this tic's wall time wait for a later tic, unless that time is not
    // in the past, in which case everything pending belongs here.
    int take_all = wall >= now_seconds();
    platform_time limit;
    limit.sec = (int)floor(wall);
    limit.usec = (int)((wall - floor(wall)) * 1e6);
    platform_event ev;
    while (program_loop.window) {
        int got = take_all ? platform_next_event(program_loop.window, &ev)
                           : platform_next_event_until(program_loop.window, limit, &ev);
        if (!got) break;
        program_loop_stutter("getmessage");
        program_loop_event(ev.code, ev.pressed);
    }
    program_loop_stutter("processmessage");
    if (settings_binding_capturing()) settings_binding_capture_tic(render_target.clock);
    settings_binding_accumulate(program_loop.controls);

    int mode = render_view.mode;
    if (mode == RENDER_VIEW_EDITOR)
        editor_pointer((float)ui_menu.pointer_x, (float)ui_menu.pointer_y, render_target.width,
                       render_target.height);
    if (ui_menu.page == UI_PAGE_NONE) {
        if (mode == RENDER_VIEW_EDITOR) {
            editor_tic();
        } else {
            int slot = render_view.viewed_slot;
            if ((mode == RENDER_VIEW_RIDER || viewed_riding()) && bike_in_slot(slot) &&
                slot_status(slot) == 0)
                rider_inputs(slot);
            if (mode == RENDER_VIEW_ORBIT)
                orbit_controls();
            else if (mode == RENDER_VIEW_CAMERAS)
                camera_controls();
        }
    } else if (mode == RENDER_VIEW_EDITOR) {
        editor_tic();
    }
    program_loop_stutter("action");
    program_network_step();
    program_loop_stutter("net");
    int unsynced = net_connected() && !(net_client.estimate >= 1);
    if (!program_loop.paused && mode != RENDER_VIEW_TITLE && !unsynced) session_tic();
    program_loop_stutter("tic");
    if (!program_loop.paused) program_audio_record_tic();
    if (program_loop_tic_seam) program_loop_tic_seam();
    program_loop.tics++;
}

bike_setup_tracker g_setup_seen; // the setup-change report's last values

void setup_change_report(void) {
    char letters[64];
    int changed = bike_setup_changes(&g_setup_seen, &settings_setup, letters, sizeof letters);
    if (changed <= 0) return;
    char text[128];
    snprintf(text, sizeof text, "[SPAM] Setup change %s", letters);
    if (net_connected())
        net_send_reliable(NET_M_COMMAND, text, (int)strlen(text));
    else
        zv_message_add("%s", text);
}

// The frame read back and written to standard output as one binary PPM picture. The frame
// buffer reads back from the bottom row; a PPM picture starts at the top.
void write_video_frame(int w, int h) {
    unsigned char *rgb = render_texture_read_back_rgb(w, h);
    if (!rgb) return;
    fprintf(stdout, "P6\n%d %d\n255\n", w, h);
    for (int row = h - 1; row >= 0; row--)
        fwrite(rgb + (size_t)row * w * 3, 3, (size_t)w, stdout);
    fflush(stdout);
    zv_free(rgb);
}

void draw_frame(void) {
    int w = 0, h = 0;
    if (!platform_frame_begin(program_loop.window, &w, &h)) return;
    render_target.width = w;
    render_target.height = h;
    if (program_loop.windowed) {
        settings_render.xres = w;
        settings_render.yres = h;
    }
    if (program_drawing()) {
        int mode = render_view.mode;
        // The main menu draws the title picture itself.
        if (mode == RENDER_VIEW_TITLE && ui_menu.page != UI_PAGE_NONE)
            render_title_screen_background(w, h, ui_menu.page == UI_PAGE_MAIN);
        else if (mode == RENDER_VIEW_EDITOR)
            editor_draw(w, h);
        else
            hud_draw_view(mode, w, h);
        // A menu page takes the screen: the HUD under it would stand among its rows.
        if (settings_int(SETTINGS_SHOW_HUD) && ui_menu.page == UI_PAGE_NONE)
            hud_draw_overlays(mode);
        if (program_loop.paused && settings_int(SETTINGS_SHOW_PAUSE_TEXT))
            render_overlay_text_centred("Paused", 30, 0);
        if (!program_loop.paused && settings_int(SETTINGS_RECORD_VIDEO) &&
            mode != RENDER_VIEW_TITLE)
            write_video_frame(w, h);
        if (viewed_riding() && net_connected() && !local_has_race_slot())
            render_overlay_text_centred("Warmup mode - collisions disabled", 30, -28);
        ui_menu_draw();
    }
    program_loop_stutter("draw");
    if (settings_int(SETTINGS_GLFINISH) && program_drawing()) zvglFinish();
    platform_swap(program_loop.window);
}

// The engines are heard from the camera of the drawn view, or from behind the viewed bike.
void update_sound(void) {
    if (!program_audio_open()) return;
    float factor;
    if (program_loop.paused || render_view.mode == RENDER_VIEW_EDITOR)
        factor = 0;
    else if (ui_menu.page == UI_PAGE_NONE)
        factor = 1;
    else if (viewed_riding())
        factor = 0;
    else
        factor = 0.25f;
    render_view_state &v = render_view;
    if (v.ear_set) {
        sound_listener ear;
        memcpy(ear.position, v.ear_position, sizeof ear.position);
        memcpy(ear.right, v.ear_right, sizeof ear.right);
        memcpy(ear.velocity, v.ear_velocity, sizeof ear.velocity);
        sound_set_listener(&ear);
        v.ear_set = 0;
    }
    sound_update(factor, v.viewed_slot);
    program_audio_push();
}

// Pointer moves for the menus: a drag with the left button held, else a highlight.
void pointer_moves(void) {
    if (!program_loop.cursor_x || !program_loop.cursor_y) return;
    int x = platform_read_axis(program_loop.cursor_x),
        y = platform_read_axis(program_loop.cursor_y);
    // The first position the desktop reports is where the pointer happened to rest when the
    // window opened, not a move: a player using the keys keeps the item they chose lit.
    int moved = x != ui_menu.pointer_x || y != ui_menu.pointer_y;
    if (moved && !program_loop.pointer_known) {
        program_loop.pointer_known = 1;
        moved = 0;
    }
    if (moved && ui_menu.page != UI_PAGE_NONE) ui_menu_pointer(x, y, program_loop.mouse_button);
    ui_menu.pointer_x = x;
    ui_menu.pointer_y = y;
}

// A key for the open menu, then what it asked of the program.
void menu_key(int code) {
    ui_menu_key(code);
    program_menu_request(ui_menu_take_request());
}

} // namespace

void program_loop_init(platform_window *w) {
    float *log = program_loop.frame_log;
    memset(&program_loop, 0, sizeof program_loop);
    program_loop.window = w;
    program_loop.frame_log = log ? log : (float *)zv_alloc(sizeof(float) * PROGRAM_FRAME_LOG_SIZE);
    program_loop.last_frame_end = now_seconds();
    program_loop.next_setup_report = 5.0;
    g_editor_load = -1;
    render_view_reset();
    ui_menu.page = UI_PAGE_NONE;
    ui_menu.pointer_x = ui_menu.pointer_y = 0;
    render_target.window = w;
    render_target.width = render_target.height = 0;
    render_target.clock = 0;
    render_target.close_requested = 0;
    hud.advance_min = 1.0;
    hud.advance_max = 0;
    zv_message_clock = loop_game_clock;
    bike_setup_track(&g_setup_seen, &settings_setup);

    program_loop.cursor_x = platform_open_axis(w, "cursor-x");
    program_loop.cursor_y = platform_open_axis(w, "cursor-y");
    ui_key_codes &k = ui_keys;
    k.up = program_loop_key_code("up");
    k.down = program_loop_key_code("down");
    k.left = program_loop_key_code("left");
    k.right = program_loop_key_code("right");
    k.enter = program_loop_key_code("enter");
    k.keypad_enter = program_loop_key_code("keypad enter");
    k.esc = program_loop_key_code("esc");
    k.pause = program_loop_key_code("pause");
    k.cursor_left = program_loop_key_code("cursor-left");
    k.cursor_right = program_loop_key_code("cursor-right");
    k.page_up = program_loop_key_code("page up");
    k.page_down = program_loop_key_code("page down");
    k.close = program_loop_key_code("close");
    g_keys.tab = program_loop_key_code("tab");
    g_keys.esc = program_loop_key_code("esc");
    g_keys.close = PLATFORM_CLOSE;
    g_keys.cursor_left = program_loop_key_code("cursor-left");
    for (int d = 0; d < 10; d++) {
        char name[2] = {(char)('0' + d), 0};
        g_keys.digit[d] = program_loop_key_code(name);
    }
    pads_open(w);
}

void program_loop_shutdown(void) {
    if (program_loop.cursor_x) platform_close_axis(program_loop.cursor_x);
    if (program_loop.cursor_y) platform_close_axis(program_loop.cursor_y);
    program_loop.cursor_x = program_loop.cursor_y = nullptr;
    zv_free(program_loop.frame_log);
    program_loop.frame_log = nullptr;
    program_loop.frame_log_count = 0;
    if (zv_message_clock == loop_game_clock) zv_message_clock = nullptr;
}

int program_loop_key_code(const char *name) {
    int code = platform_code_for_name(program_loop.window, name);
    return code;
}

int program_loop_tab_view(int mode, int editor_flag) {
    switch (mode) {
    case RENDER_VIEW_EDITOR:
        return RENDER_VIEW_ORBIT;
    case RENDER_VIEW_ORBIT:
        return RENDER_VIEW_CAMERAS;
    case RENDER_VIEW_RIDER:
        return editor_flag ? RENDER_VIEW_EDITOR : RENDER_VIEW_ORBIT;
    case RENDER_VIEW_SPECTATOR:
    case RENDER_VIEW_CAMERAS:
        return RENDER_VIEW_RIDER;
    default:
        return mode;
    }
}

void program_loop_stutter(const char *label) {
    if (program_loop.stutter_threshold == 0) return;
    double now = now_seconds();
    if (program_loop.stutter_have_stamp &&
        now - program_loop.stutter_stamp > program_loop.stutter_threshold)
        zv_message_add("Stutter in %s - %f seconds", label, now - program_loop.stutter_stamp);
    program_loop.stutter_stamp = now;
    program_loop.stutter_have_stamp = 1;
}

void program_loop_event(int code, int pressed) {
    if (code == g_keys.close) {
        program_loop.quit = 1;
        return;
    }
    settings_binding_key(code, pressed);
    if (code == g_keys.cursor_left) program_loop.mouse_button = pressed;
    // A binding being captured takes the keys pressed meanwhile (Esc ends it unchanged); they
    // must not also act on the controls page that started the capture.
    if (settings_binding_capturing()) {
        if (pressed) settings_binding_capture_key(code, g_keys.esc, render_target.clock);
        return;
    }
    code = pad_menu_code(code);
    if (code == g_keys.esc && pressed) {
        program_loop.menu_page_changed = 1;
        // A sub-page goes back to the page above it, as its first item does.
        if (ui_menu_back()) return;
        int before = ui_menu.page;
        // Over the editor the editor's own menu opens; the main menu is one item away.
        int first = render_view.mode == RENDER_VIEW_EDITOR ? UI_PAGE_EDITOR : UI_PAGE_MAIN;
        ui_menu.page = before == UI_PAGE_NONE ? first : UI_PAGE_NONE;
        // Without a race there is nothing behind the menus but the title picture, which takes
        // no keys: the menu stays.
        if (!program_loop.track_loaded) ui_menu.page = first;
        ui_menu_reset_highlight();
        if (ui_menu.page != UI_PAGE_NONE) menu_key(code);
        return;
    }
    if (pressed && program_loop.swallow_character) {
        program_loop.swallow_character = 0;
        if (code < 256) return;
    }
    if (ui_menu.page != UI_PAGE_NONE) {
        if (pressed && !program_loop.menu_page_changed) {
            int before = ui_menu.page;
            menu_key(code);
            if (ui_menu.page != before) program_loop.menu_page_changed = 1;
        }
        if (!program_loop.track_loaded) render_view.mode = RENDER_VIEW_TITLE;
        return;
    }
    // The editor sees releases too: a held button paints until it is let go.
    if (render_view.mode == RENDER_VIEW_EDITOR && editor_key(code, pressed)) return;
    if (!pressed) return;
    // The chat key is a character the editor may want: no chat line over the editor.
    if (render_view.mode != RENDER_VIEW_EDITOR && settings_binding_is(SETTINGS_BIND_CHAT, code)) {
        ui_menu.page = UI_PAGE_CHAT;
        program_loop.menu_page_changed = 1;
        // The desktop follows the key with the character it types, perhaps a tic later: that
        // one opened the chat line and is not its first letter.
        program_loop.swallow_character = 1;
        return;
    }
    if (render_view.mode == RENDER_VIEW_TITLE) return;
    hot_key(code);
}

double program_loop_sync_advance(double a, double l, int before_start) {
    if (!std::isfinite(l)) return a;
    if (l < 0) return a * (zv::clamp01<double>(l + 1) + 1) * 0.5;
    if (before_start) return a * (zv::clamp01<double>(l) * 3 + 1);
    return a * (zv::clamp01<double>(8 * l) * 0.125 + 1);
}

void program_loop_next_screenshot(char *name, int size, const char *const *file_list) {
    if (!program_loop.screenshot_scanned) {
        program_loop.screenshot_scanned = 1;
        for (int i = 0; file_list && file_list[i]; i++) {
            unsigned n;
            // Only the number has to convert, so PNG screenshots count as well.
            if (sscanf(file_list[i], "screenshot%u.ppm", &n) == 1 &&
                n > program_loop.screenshot_counter)
                program_loop.screenshot_counter = n;
        }
    }
    program_loop.screenshot_counter++;
    snprintf(name, (size_t)size, "screenshot%03u.png", program_loop.screenshot_counter);
}

int program_loop_frame(void) {
    if (program_loop.quit || render_target.close_requested) return 0;
    editor_follow_track();
    choose_view_mode();
    draw_frame();
    if (platform_window_closed(program_loop.window)) return 0;
    program_loop_stutter("flip");

    update_sound();
    program_loop_stutter("sound");

    double a = frame_wait();
    double now = now_seconds();
    program_loop.frame_real_time = now;
    // The frame rate line shows the real rate: the advance is capped at 1/8 s (and fixed when
    // locked or warping), the time the frame took is not.
    hud_frame_advance(now - program_loop.last_frame_end);
    if (net_connected()) {
        int before_start = 0;
        double lead = server_lead(&before_start);
        a = program_loop_sync_advance(a, lead, before_start);
    }
    if (program_loop.frame_log && program_loop.frame_log_count < PROGRAM_FRAME_LOG_SIZE)
        program_loop.frame_log[program_loop.frame_log_count++] =
            (float)(now - program_loop.last_frame_end);
    program_loop.last_advance = a;
    program_loop.target_time += a;
    render_target.clock += a;

    pointer_moves();

    while (program_loop.target_time - program_loop.simulated_time > TIC_EPSILON &&
           !program_loop.quit)
        run_tic();

    if (settings_int(SETTINGS_WARP) && render_view.mode != RENDER_VIEW_TITLE && race_finished())
        program_restart_rotated();

    int rate = settings_int(SETTINGS_EROSION_RATE);
    if (rate) erode(rate);
    program_loop_stutter("erode");

    int sync = (int)settings_number(SETTINGS_TERRAIN_RESYNC);
    sync = sync < 0 ? 0 : sync > 30 ? 30 : sync;
    terrain_update(render_view.mode == RENDER_VIEW_EDITOR ? -1 : 1 << sync);
    // A track script edited on disk runs again: an author sees the change without a command.
    script_watch();
    zv_message_age(render_target.clock);
    program_loop_stutter("update");

    if (render_target.clock + TIC_EPSILON >= program_loop.next_setup_report) {
        program_loop.next_setup_report += 5.0;
        setup_change_report();
    }
    program_loop.last_frame_end = now_seconds();
    program_loop.frames++;
    return !program_loop.quit;
}

void program_loop_run(void) {
    while (program_loop_frame()) {
    }
}
