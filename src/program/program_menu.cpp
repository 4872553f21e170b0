#include "program/program_menu.h"

#include "editor/editor_new_track.h"
#include "editor/editor_save.h"
#include "net/net_client.h"
#include "program/program_console.h"
#include "program/program_loop.h"
#include "program/program_main.h"
#include "program/program_race.h"
#include "session/session.h"
#include "settings/settings.h"
#include "settings/settings_config.h"
#include "render/render_view.h"
#include "track/track_list.h"
#include "track/track_load.h"

void program_connect(const char *address) {
    if (!address || !address[0]) return;
    settings_server_history_add(address);
    settings_set_text(SETTINGS_CONNECT, address);
    net_connect_request(address);
    ui_menu.page = UI_PAGE_NONE;
}

void program_disconnect(void) {
    settings_set_text(SETTINGS_CONNECT, "");
    net_disconnect_request();
}

// "Create" on the "New Track" page: the track is made in the home folder and opened in the
// editor with the player alone on it; a refusal leaves the page open with its message.
static void new_track(void) {
    static const int sizes[3] = {513, 1025, 2049};
    int size =
        sizes[ui_menu.new_track.size >= 0 && ui_menu.new_track.size < 3 ? ui_menu.new_track.size
                                                                        : 0];
    char dir[64];
    int from_path = ui_menu.new_track.from_path == 1;
    if (!editor_new_track(ui_menu.new_track.name, size, ui_menu.new_track.rolling, from_path, dir,
                          sizeof dir))
        return;
    track_select(dir);
    settings_set_text(SETTINGS_TRACK, dir);
    if (program_start_time_trial() && settings_int(SETTINGS_EDITOR))
        render_view.mode = RENDER_VIEW_EDITOR;
}

// "Save" on the editor's "Save As" page: the copy is the track from now on; a refusal leaves
// the page open with its message.
static void save_as(void) {
    if (!editor_save_as(ui_menu.save_as)) return;
    settings_set_text(SETTINGS_TRACK, track_loaded.dir);
    ui_menu.page = UI_PAGE_NONE;
}

void program_menu_request(const ui_request &r) {
    switch (r.kind) {
    case UI_REQUEST_RACE:
        program_start_race();
        break;
    case UI_REQUEST_TIME_TRIAL:
        program_start_time_trial();
        break;
    case UI_REQUEST_SERIES_EVENT:
        program_start_series_event(r.arg, r.arg2);
        break;
    case UI_REQUEST_DEMO:
        program_start_demo(r.arg);
        break;
    case UI_REQUEST_VIDEO_MODE:
        program_switch_video_mode();
        break;
    case UI_REQUEST_CONNECT:
        program_connect(settings_text(SETTINGS_SERVER_NAME));
        break;
    case UI_REQUEST_DISCONNECT:
        program_disconnect();
        break;
    case UI_REQUEST_RESTART:
        net_request_restart();
        break;
    case UI_REQUEST_QUIT:
        program_loop.quit = 1;
        break;
    case UI_REQUEST_NEW_TRACK:
        new_track();
        break;
    case UI_REQUEST_SAVE_AS:
        save_as();
        break;
    case UI_REQUEST_CONSOLE:
        ui_menu_chat_done(program_console_line(r.text));
        break;
    case UI_REQUEST_END_RACE:
        // The results come up over the race, which runs on behind them.
        session_race_end();
        ui_menu.page = UI_PAGE_NONE;
        break;
    default:
        break;
    }
}
