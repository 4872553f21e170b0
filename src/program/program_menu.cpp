#include "program/program_menu.h"

#include "net/net_client.h"
#include "program/program_console.h"
#include "program/program_loop.h"
#include "program/program_main.h"
#include "program/program_race.h"
#include "session/session.h"
#include "settings/settings.h"
#include "settings/settings_config.h"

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
