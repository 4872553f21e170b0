// The loading sequence of a race start: what the last race leaves is put away, the track is
// chosen and loaded (or kept), the riders are set up, the script runs, and race control resets.
#include "session/session.h"

#include <cstdio>
#include <cstring>

#include "base/zv_frontend.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "net/net_client.h"
#include "race/race.h"
#include "race/race_series.h"
#include "robot/robot.h"
#include "robot/robot_starter.h"
#include "script/script.h"
#include "track/track_load.h"
#include "track/track_log.h"
#include "track/track_status.h"

namespace {

// The last race goes: its points-series event keeps its result, the robots' learned lines and
// the demo being recorded are kept, the bikes are destroyed.
void put_away_last_race(void) {
    track_status_reset();
    track_status_show("Resetting...");
    track_log("Resetting\n");
    race_series_store();
    race_robots_shuffle_now();
    track_status_begin("Remembering lines");
    if (track_loaded.dir) robot_lines_remember();
    demo_race_finish();
    demo_play_close();
    track_status_begin("Cleaning up");
    track_log("Deallocating bikes\n");
    race_bikes_destroy();
    track_log("Finished deallocating bikes\n");
}

// The track of the race: a played demo's, else the race server's, else the chosen one. Copied
// into out; 0 when there is none.
int choose_track(int play_demo, char *out, int size) {
    const char *dir = play_demo ? demo_race_track() : nullptr;
    if (!dir) dir = net_track();
    if (!dir) dir = track_selected();
    if (!dir || !dir[0] || strlen(dir) >= TRACK_DIR_MAX) return 0;
    snprintf(out, (size_t)size, "%s", dir);
    return 1;
}

// The robots' lines of the skill; a track without a line somewhere gets starter lines, once:
// they are saved with it.
void load_lines(int robot_level) {
    track_status_begin("Analyzing lines");
    robot_lines_load(track_loaded.dir, robot_level);
    if (robot_starter_needed()) session_starter_make(track_loaded.dir, robot_level);
}

void load_bikes(void) {
    track_status_begin("Loading bikes");
    for (int slot = 0; slot < RACE_SLOTS; slot++)
        if (session_race_bike(slot)) track_status_update("Loading bikes");
    session_race_bikes_done();
    track_status_done("Loading bikes");
}

} // namespace

void session_script_run(void) {
    track_status_begin("Loading track script");
    char name[TRACK_DIR_MAX + 64];
    track_script_choose(name, sizeof name);
    script_run(name, track_loaded.frills);
    track_status_done("Loading track script");
}

int session_load(const int *riders, int play_demo, int record_demo, int time_limit, int laps,
                 int robot_level) {
    put_away_last_race();
    session_race_limits(time_limit, laps);
    char dir[TRACK_DIR_MAX];
    if (!choose_track(play_demo, dir, sizeof dir)) {
        track_message("No track chosen");
        return 0;
    }
    // The script host starts over, and the sounds its script loaded go.
    script_reset();
    if (zv_frontend.script_sounds_free) zv_frontend.script_sounds_free();
    if (!track_load_dir(dir, race.network)) return 0;
    session_race_lineup(riders);
    load_lines(robot_level);
    load_bikes();
    if (record_demo) demo_race_record_start();
    session_script_run();
    // Textures and models the new track does not use go. The figure is the loader's business:
    // on the message line it would take the place of what the track's script just said.
    int texture_mb = (int)(track_texture_memory() >> 20);
    if (track_verbose)
        track_message("%d MB texture memory used\n", texture_mb);
    else
        track_log("%d MB texture memory used\n", texture_mb);
    if (zv_frontend.textures_sweep) zv_frontend.textures_sweep();
    track_race_laps(time_limit, laps);
    const char *before;
    double delay = track_status_max_delay(&before);
    track_log("Max loading delay was %f (%s)\n", delay, before);
    session_race_reset();
    race_player_setup_apply();
    track_working_set();
    return 1;
}
