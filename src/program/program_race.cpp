#include "program/program_race.h"

#include "demo/demo.h"
#include "demo/demo_race.h"
#include "net/net_client.h"
#include "platform/platform.h"
#include "program/program_loop.h"
#include "race/race.h"
#include "race/race_series.h"
#include "render/render_view.h"
#include "session/session.h"
#include "settings/settings.h"
#include "settings/settings_config.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "ui/ui_demo_list.h"
#include "ui/ui_menu.h"

#include <cstdio>
#include <cstring>

int program_lineup[zv::SLOTS];

namespace {

// The loaded track's first view is its own. A race or time trial the player rides counts
// towards the first races, whose start shows the riding keys.
int loaded(int ok) {
    program_loop.track_loaded = ok;
    if (!ok) return ok;
    render_view.viewed_slot = race.viewed_slot;
    int v = race.viewed_slot;
    if (v >= 0 && v < zv::SLOTS && race.present[v] && race.status[v] == RACE_LOCAL)
        settings_set_number(SETTINGS_RACES_RIDDEN, settings_int(SETTINGS_RACES_RIDDEN) + 1);
    return ok;
}

// A race the menus start: the menu gives way to it.
int start_loaded(int ok) {
    if (loaded(ok)) ui_menu.page = UI_PAGE_NONE;
    return ok;
}

void close_connection(void) {
    settings_set_text(SETTINGS_CONNECT, "");
    net_disconnect_request();
}

int race_tics(int minutes) {
    return minutes * 60 * zv::TICS_PER_SECOND;
}

// A network race: the server's track with the server's lineup and length; the view follows the
// local rider.
int network_load(const int *lineup, int time_limit, int laps) {
    return loaded(
        program_load_race(lineup, 0, settings_choice(SETTINGS_RECORD), time_limit, laps, 0));
}

// Online the erosion rate is the server's; the offline one comes back on disconnecting (-1).
void network_erosion_rate(int rate) {
    static int offline = -1;
    if (rate < 0) {
        if (offline >= 0) settings_set_number(SETTINGS_EROSION_RATE, offline);
        offline = -1;
        return;
    }
    if (offline < 0) offline = settings_int(SETTINGS_EROSION_RATE);
    settings_set_number(SETTINGS_EROSION_RATE, rate);
}

} // namespace

int program_load_race(const int *riders, int play_demo, int record, int time_limit, int laps,
                      int skill) {
    race_player_from_setup(&settings_setup);
    return session_load(riders, play_demo, record, time_limit, laps, skill);
}

void program_restart_rotated(void) {
    int last = program_lineup[zv::SLOTS - 1];
    memmove(program_lineup + 1, program_lineup, sizeof(int) * (zv::SLOTS - 1));
    program_lineup[0] = last;
    loaded(program_load_race(program_lineup, 0, settings_choice(SETTINGS_RECORD),
                             race_tics(settings_int(SETTINGS_MINUTES)), settings_int(SETTINGS_LAPS),
                             settings_choice(SETTINGS_SKILL)));
}

int program_start_race(void) {
    close_connection();
    int gates[SETTINGS_GATES];
    for (int i = 0; i < SETTINGS_GATES; i++)
        gates[i] = settings_choice(SETTINGS_GATE_FIRST + i);
    memset(program_lineup, 0, sizeof program_lineup);
    memcpy(program_lineup, gates, sizeof gates);
    int ok = start_loaded(program_load_race(program_lineup, 0, settings_choice(SETTINGS_RECORD),
                                            race_tics(settings_int(SETTINGS_MINUTES)),
                                            settings_int(SETTINGS_LAPS),
                                            settings_choice(SETTINGS_SKILL)));
    // The rotation stays within the 40 gates, so every rider of this race rides the next one.
    ui_rotate_gates(gates, SETTINGS_GATES, settings_int(SETTINGS_LINEUP_ROTATION));
    for (int i = 0; i < SETTINGS_GATES; i++)
        settings_set_choice(SETTINGS_GATE_FIRST + i, gates[i]);
    return ok;
}

int program_start_time_trial(void) {
    close_connection();
    return start_loaded(program_load_race(nullptr, 0, 0, 0, 1000, settings_choice(SETTINGS_SKILL)));
}

int program_start_series_event(int series, int enter) {
    race_series_state &l = race_series_list;
    if (series < 0 || series >= l.count || (enter && l.current == series)) return 0;
    race_series *s = &l.list[series];
    int lineup[zv::SLOTS];
    if (!race_series_lineup(s, lineup)) return 0;
    const race_series_event &ev = s->events[s->completed];
    if (ev.track < 0 || ev.track >= track_list.count) return 0;
    track_select(track_list.dirs[ev.track]);
    close_connection();
    memcpy(program_lineup, lineup, sizeof lineup);
    int ok = start_loaded(program_load_race(program_lineup, 0, settings_choice(SETTINGS_RECORD),
                                            race_tics(ev.minutes), ev.laps, s->skill));
    // The track load stored whatever series event was running; this one counts from now on.
    if (ok && enter) {
        l.current = series;
        l.current_event = s->completed;
    }
    return ok;
}

int program_start_demo(int i) {
    if (!ui_demo_name(i)) return 0;
    // The list holds file-index names; opening one goes through the data roots.
    char name[1100];
    snprintf(name, sizeof name, "@%s", ui_demo_name(i));
    close_connection();
    int race_against = settings_choice(SETTINGS_PLAYBACK_MODE) == 1;
    int record = demo_menu_start(name, race_against, settings_choice(SETTINGS_RECORD));
    memset(program_lineup, 0, sizeof program_lineup);
    if (race_against) {
        // The first gate marked "Human" (gate 1 when none) is the player's among the demo's riders.
        int human = 0;
        for (int g = 0; g < SETTINGS_GATES; g++)
            if (settings_choice(SETTINGS_GATE_FIRST + g) == 1) {
                human = g;
                break;
            }
        program_lineup[human] = 1;
    }
    if (demo_race_open(name) && track_list_find(demo_play.track_dir) >= 0)
        track_select(demo_play.track_dir);
    demo_play_close();
    return start_loaded(
        program_load_race(program_lineup, 1, record, 0, 10, settings_choice(SETTINGS_SKILL)));
}

void program_race_at_start(const char *dir) {
    char start_dir[300];
    snprintf(start_dir, sizeof start_dir, "%s", dir ? dir : "");
    const char *file = settings_given(SETTINGS_FILE) ? settings_text(SETTINGS_FILE) : nullptr;
    int connecting = settings_text(SETTINGS_CONNECT)[0] != 0;
    // A demo named on the command line plays on its own track.
    if (file) {
        snprintf(demo_race.play_name, sizeof demo_race.play_name, "%s", file);
        if (demo_race_open(demo_race.play_name) && track_list_find(demo_play.track_dir) >= 0)
            snprintf(start_dir, sizeof start_dir, "%s", demo_play.track_dir);
        else
            platform_log("Can't play demo \"%s\"\n", file);
        demo_play_close();
    }
    // Every slot empty; without a demo to play the first gate holds a robot.
    memset(program_lineup, 0, sizeof program_lineup);
    if (!file) program_lineup[0] = 2;
    // A race asked for on the command line starts with the gates, length and skill the race
    // menu would use, so the player rides among the robots at once. Connecting, the server
    // chooses the track.
    int race_now = start_dir[0] && track_list_find(start_dir) >= 0 && !connecting;
    int offline_race = race_now && !file;
    if (offline_race)
        for (int i = 0; i < SETTINGS_GATES; i++)
            program_lineup[i] = settings_choice(SETTINGS_GATE_FIRST + i);
    if (!race_now) return;
    int minutes = offline_race ? settings_int(SETTINGS_MINUTES) : 0;
    int laps = offline_race ? settings_int(SETTINGS_LAPS) : 5;
    int skill = offline_race ? settings_choice(SETTINGS_SKILL) : 0;
    int record = !file && settings_choice(SETTINGS_RECORD);
    loaded(session_load(program_lineup, file != nullptr, record, race_tics(minutes), laps, skill));
}

void program_network_step(void) {
    net_program.setup_page_open = ui_menu.page != UI_PAGE_NONE && ui_menu.page != UI_PAGE_CHAT;
    net_update();
    while (net_client.load_pending)
        net_track_loaded(network_load(net_client.lineup, net_client.time_limit, net_client.laps));
    static int server_rate = -1;
    int rate = net_client.open ? net_client.erosion_rate : -1;
    if (rate != server_rate) network_erosion_rate(rate);
    server_rate = rate;
}
