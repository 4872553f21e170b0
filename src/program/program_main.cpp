// Start-up in its fixed order, the main loop, and shutdown in its fixed order. On a back end
// without a GL context (the headless one) the run draws nothing and skips the GL steps.
#include "program/program_main.h"

#include "base/zv_alloc.h"
#include "base/zv_label.h"
#include "base/zv_message.h"
#include "base/zv_sha1.h"
#include "bike/bike.h"
#include "bike/bike_input_ride.h"
#include "bike/bike_shape.h"
#include "data/data_check.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "editor/editor_main.h"
#include "net/net_client.h"
#include "program/program_audio.h"
#include "program/program_loop.h"
#include "program/program_race.h"
#include "program/program_wiring.h"
#include "race/race.h"
#include "race/race_series.h"
#include "script/script.h"
#include "render/render_camera.h"
#include "render/render_font.h"
#include "render/render_loading.h"
#include "render/render_model.h"
#include "render/render_target.h"
#include "render/render_texture.h"
#include "render/zvgl.h"
#include "robot/robot.h"
#include "robot/robot_race.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "settings/settings_display_modes.h"
#include "settings/settings_options.h"
#include "settings/settings_render.h"
#include "sound/sound.h"
#include "track/track_list.h"
#include "track/track_log.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "track/track_roost.h"
#include "ui/ui_demo_list.h"
#include "ui/ui_menu.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct main_state {
    platform_window *window;
    int drawing; // a GL context draws the frames
    int stock_models;
    char video_mode[64]; // the window's "Video Mode"
};

main_state g_main;

void status_line(const char *text) {
    platform_log("%s\n", text);
    if (g_main.drawing) render_loading_screen_show(text);
    // Input arriving while a status line shows is dropped and every control let go.
    platform_event ev;
    while (g_main.window && platform_next_event(g_main.window, &ev)) {
    }
    for (int i = 0; i < SETTINGS_BINDINGS; i++)
        settings_bindings[i].value = 0;
}

// What the program tells the simulation: the network's options, robots' learning, demos and
// the roost, with the run's settings.
void wire_simulation(void) {
    net_program.password =
        settings_given(SETTINGS_PASSWORD) ? settings_text(SETTINGS_PASSWORD) : nullptr;
    net_program.fake_lag = (float)settings_number(SETTINGS_FAKE_LAG);
    net_program.fake_loss = settings_int(SETTINGS_FAKE_LOSS);
    if (settings_text(SETTINGS_CONNECT)[0]) net_connect_request(settings_text(SETTINGS_CONNECT));
    robot_learning = settings_int(SETTINGS_LEARNING);
    race_practice = settings_render.practice;
    demo_race.tester_names = settings_int(SETTINGS_EDITOR);
    demo_race.accurate_skip = settings_int(SETTINGS_ACCURATE_SKIP);
    demo_race.backups = settings_int(SETTINGS_DEMO_BACKUPS);
    race_player_from_setup(&settings_setup);
    // The roost density is the program's (a demo skip pauses it).
    roost.density = settings_render.roost_frequency;
    track_roost_seed(0x726f6f7374ull);
    ui_menu_init();
}

void stock_models_check(void) {
    char hex[ZV_SHA1_HEX_SIZE], stock[ZV_SHA1_HEX_SIZE];
    program_generic_models_digest(hex);
    bike_shape_stock_digest(stock);
    g_main.stock_models = strcmp(hex, stock) == 0;
    platform_log("Generic models %s (%s)\n", g_main.stock_models ? "are stock" : "differ", hex);
}

int open_window(void) {
    platform_request_gl_version(settings_int(SETTINGS_GL_MAJOR), settings_int(SETTINGS_GL_MINOR),
                                settings_int(SETTINGS_GL_DIALECT));
    int mode = settings_display_mode_find(g_main.video_mode);
    if (mode < 0) mode = SETTINGS_DISPLAY_MODE_FULLSCREEN;
    // A size asked for on the command line is a window of that size: a full-screen mode has the
    // display's. The saved "Video Mode" stays as it was.
    if (settings_given(SETTINGS_WIDTH) || settings_given(SETTINGS_HEIGHT)) {
        mode = SETTINGS_DISPLAY_MODE_WINDOWED;
        if (const settings_display_mode *m = settings_display_mode_at(mode))
            snprintf(g_main.video_mode, sizeof g_main.video_mode, "%s", m->name);
    }
    int depth = settings_int(SETTINGS_DEPTH) & PLATFORM_DEPTH_MASK;
    int zdepth = settings_int(SETTINGS_ZDEPTH);
    if (mode == SETTINGS_DISPLAY_MODE_WINDOWED) {
        g_main.window = platform_create_gl_window("Zelvo", settings_render.xres,
                                                  settings_render.yres, depth, 0, zdepth, 0, 0);
    } else {
        const settings_display_mode *m = settings_display_mode_at(mode);
        g_main.window = platform_create_gl_window("Zelvo", m ? m->width : 0, m ? m->height : 0,
                                                  depth | PLATFORM_FULLSCREEN, 0, zdepth, 0, 0);
    }
    return g_main.window != nullptr;
}

// The window may take a moment to report a drawable size. A close request (or the window going
// away) during the wait ends the run instead of waiting forever.
int wait_for_window_size(void) {
    for (;;) {
        int w = 0, h = 0;
        if (platform_frame_begin(g_main.window, &w, &h)) {
            platform_swap(g_main.window);
            return 1;
        }
        platform_event ev;
        while (platform_next_event(g_main.window, &ev))
            if (ev.code == PLATFORM_CLOSE && ev.pressed) return 0;
        if (platform_window_closed(g_main.window)) return 0;
        platform_wait(0, 62500);
    }
}

// What the run changed that the configuration keeps besides the registry: the chosen track.
void save_config(void) {
    if (const char *dir = track_selected()) settings_set_text(SETTINGS_TRACK, dir);
    settings_config_write("@config");
}

void flip_once(void) {
    int w, h;
    if (platform_frame_begin(g_main.window, &w, &h)) platform_swap(g_main.window);
}

// The last steps of shutdown: also the way out after a failed window or an old GL.
void shutdown_late(void) {
    status_line("Writing config files");
    save_config();
    status_line("Freeing memory (2)");
    race_series_list_free();
    track_list_free();
    status_line("Freeing memory (3)");
    ui_demo_list_free();
    settings_display_modes_free();
    status_line("Freeing file list");
    data_index_free();
    status_line("Freeing memory (4)");
    status_line("Deleting textures");
    if (g_main.drawing) render_texture_sweep(1);
    status_line("Deleting models");
    if (g_main.drawing) {
        render_model_sweep(1); // the model cache with its GL buffers
        render_font_free_all();
        program_gl_stop();
    }
    g_main.drawing = 0;
    if (g_main.window) platform_destroy_gl_window(g_main.window);
    g_main.window = nullptr;
    platform_log(nullptr);
    zv_alloc_report();
    platform_wait(1, 0);
}

void shutdown_full(void) {
    net_disconnect(); // the server hears that we left
    // A points-series event left unfinished counts with the places as they stand.
    race_series_store();
    // What the run learned and recorded is kept: the robots' lines go back to their file and
    // the demo being recorded gets its final header.
    robot_lines_remember();
    if (program_loop.track_loaded) race_log_local_distance();
    platform_log("Deallocating bikes\n");
    bike_world_destroy();
    platform_log("Finished deallocating bikes\n");
    // The track script's context and pose sequences, before the track they refer to goes.
    script_reset();
    demo_play_close();
    demo_race_finish();
    editor_stop();
    if (program_loop.track_loaded) track_unload();
    program_loop.track_loaded = 0;
    status_line("Freeing memory (1)");
    program_loop_shutdown();
    render_camera_keys_clear();
    zv_label_clear();
    status_line("Closing input devices");
    settings_binding_release_all();
    status_line("Closing audio");
    sound_reset();
    program_audio_stop();
    shutdown_late();
}

// The command line's track, a bare directory name or a data path, else the configuration's,
// else the first track; the directory selected.
void select_start_track(char *start_dir, size_t size) {
    start_dir[0] = 0;
    if (settings_given(SETTINGS_START_TRACK)) {
        const char *track = settings_text(SETTINGS_START_TRACK);
        snprintf(start_dir, size, "%s", track);
        if (track_list_find(start_dir) < 0) {
            char longer[300];
            snprintf(longer, sizeof longer, "tracks/%s", track);
            if (track_list_find(longer) >= 0)
                snprintf(start_dir, size, "%s", longer);
            else
                platform_log("Track \"%s\" not found\n", track);
        }
        track_select(start_dir);
    } else if (settings_text(SETTINGS_TRACK)[0] &&
               track_list_find(settings_text(SETTINGS_TRACK)) >= 0) {
        track_select(settings_text(SETTINGS_TRACK));
    } else if (track_list_find(TRACK_DEFAULT_DIR) >= 0) {
        track_select(TRACK_DEFAULT_DIR);
    } else if (track_list.count > 0) {
        track_select(track_list.dirs[0]);
    }
}

// The GL entry points, their version and the shader programs; 1 on success. A window without a
// GL context (the headless back end) draws nothing and passes.
int start_drawing(int *exit_code) {
    g_main.drawing = 0;
    if (!platform_gl_context_version(g_main.window, nullptr, nullptr, nullptr)) return 1;
    // Desktop GL needs 3.1; OpenGL ES 3.0 has what the shaders use.
    int major = 0, minor = 0, es = 0;
    int ok = program_gl_start(g_main.window, &major, &minor, &es);
    g_main.drawing = ok;
    if (!ok || major * 100 + minor < (es ? 300 : 301)) {
        platform_log("OpenGL version too old\n");
        fprintf(stderr, "OpenGL version too old\n");
        shutdown_late();
        *exit_code = 1;
        return 0;
    }
    program_wire_drawing();
    if (!zvglCreatePrograms()) {
        fprintf(stderr, "Can't initialize shaders\n");
        *exit_code = 1;
        return 0;
    }
    return 1;
}

} // namespace

int program_drawing(void) {
    return g_main.drawing;
}

void program_switch_video_mode(void) {
    int i = settings_display_mode_find(settings_text(SETTINGS_VIDEO_MODE));
    const settings_display_mode *m = settings_display_mode_at(i);
    if (!m || !g_main.window) return;
    snprintf(g_main.video_mode, sizeof g_main.video_mode, "%s", m->name);
    program_loop.windowed = i == SETTINGS_DISPLAY_MODE_WINDOWED;
    // The window's size: the configuration's, or the command line's when it gave one.
    if (program_loop.windowed)
        platform_set_windowed(g_main.window, settings_render.xres, settings_render.yres);
    else
        platform_set_fullscreen(g_main.window, m->width, m->height);
}

int program_stock_models(void) {
    return g_main.stock_models;
}

// The bike module reads the seven files in their fingerprint order, 1024 bytes at a time.
void program_generic_models_digest(char hex[41]) {
    bike_shape_files_digest(hex);
}

int program_start(int argc, char **argv) {
    // Opening the home folder needs nothing else.
    if (argc == 2 && strcmp(argv[1], "--open-home") == 0) {
        data_check_open_home();
        return 0;
    }
    // The usage needs nothing either, not even the game data.
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; i++)
        if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
            settings_options_usage(stdout);
            return 0;
        }
    // Standard output carries raw video frames; on this system it is already binary.
    zv_message_clear();

    // Without the data nothing can run; that is a failure, not a normal end.
    if (!data_check()) {
        platform_message_box("Problem starting Zelvo", "Can't find game data\n");
        fprintf(stderr, "Can't find game data\n");
        return 1;
    }
    platform_log("Zelvo version %s\n", SETTINGS_VERSION);
    memset(settings_server_history, 0, sizeof settings_server_history);
    settings_display_modes_build(platform_display_modes());
    // Defaults the configuration may override (the "Compatibility" preset among them), then the
    // configuration file.
    settings_config_defaults();
    settings_config_read("@config");
    settings_setup.changed = 0; // what was read is the baseline, not a change
    snprintf(g_main.video_mode, sizeof g_main.video_mode, "%s", settings_text(SETTINGS_VIDEO_MODE));
    zv_messages.line_limit = settings_int(SETTINGS_MESSAGE_LINES);

    // The command line over the configuration, then the render settings from both.
    settings_options_result opts;
    settings_options_parse(argc, argv, &opts);
    if (opts.stderr_text[0]) fputs(opts.stderr_text, stderr);
    if (opts.show_usage) settings_options_usage(stdout);
    if (opts.exit_code != SETTINGS_OPTIONS_GO_ON) {
        if (settings_int(SETTINGS_OPEN_HOME)) data_check_open_home();
        settings_display_modes_free();
        return opts.exit_code;
    }
    settings_render_update(&settings_render);
    // The address given to connect to is the server the Multiplayer page shows.
    if (settings_text(SETTINGS_CONNECT)[0]) {
        settings_server_history_add(settings_text(SETTINGS_CONNECT));
        settings_set_text(SETTINGS_SERVER_NAME, settings_text(SETTINGS_CONNECT));
    }
    // --debug and --super-debug are the loaders' verbose mode.
    track_verbose = settings_render.debug_level;
    robot_verbose = settings_render.debug_level;

    if (!open_window()) {
        const char *why = platform_last_error();
        platform_message_box("Problem starting Zelvo", "Can't open a window: %s", why);
        fprintf(stderr,
                "Zelvo can't open a window (%s). It needs a display: run it inside a "
                "desktop session, or with SDL_VIDEODRIVER=offscreen.\n",
                why);
        shutdown_late();
        return 1;
    }
    int exit_code = 0;
    if (!start_drawing(&exit_code)) return exit_code;
    if (g_main.drawing) zvglFlush();
    const char *const *files = data_index_build();
    if (settings_render.debug_level)
        for (int i = 0, n = data_index_count(); i < n; i++) {
            char line[1200];
            if (data_index_describe(i, line, sizeof line)) platform_log("%s\n", line);
        }
    stock_models_check();
    // The rider setup's texture variant lists (rider, head, bike graphics, wheels) were built
    // from the file list when the configuration was read, with its choices selected.
    if (track_scan() <= 0) {
        fprintf(stderr, "No tracks found\n");
        return 1;
    }
    ui_demo_list_build(files);
    race_series_list_build(files, settings_render.debug_level);
    char start_dir[300];
    select_start_track(start_dir, sizeof start_dir);
    // The engines are synthesised and mixed by the sound module, heard from the first frame.
    sound_install();
    program_audio_start(g_main.window);
    int window_open = wait_for_window_size();
    if (window_open) {
        if (g_main.drawing) {
            program_gl_setup();
            render_font_load_all();
            program_load_hud_pictures();
        }
        flip_once();
        window_open = !platform_window_closed(g_main.window);
    }
    settings_binding_reset_all(g_main.window);
    program_loop_init(g_main.window);
    program_loop.windowed =
        settings_display_mode_find(g_main.video_mode) == SETTINGS_DISPLAY_MODE_WINDOWED;
    if (!window_open) {
        shutdown_full();
        return 0;
    }
    // The physics world lives for the whole run.
    if (!bike_world_create()) platform_log("Can't create the physics world\n");
    wire_simulation();
    program_race_at_start(start_dir);
    // A race started from the command line is ridden straight away: a menu open over it would
    // take the keys meant for the bike.
    ui_menu.page = settings_text(SETTINGS_CONNECT)[0] || program_loop.track_loaded ? UI_PAGE_NONE
                                                                                   : UI_PAGE_MAIN;
    // The menu opens on its first item, whatever an earlier run in this process left lit.
    if (ui_menu.page == UI_PAGE_MAIN) ui_menu_reset_highlight();
    return PROGRAM_GO_ON;
}

int program_shutdown(void) {
    shutdown_full();
    return 0;
}

int program_main(int argc, char **argv) {
    int rc = program_start(argc, argv);
    if (rc != PROGRAM_GO_ON) return rc;
    program_loop_run();
    return program_shutdown();
}
