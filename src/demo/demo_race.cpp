// Demos in a race: recording local and robot riders, placing a demo's riders in empty slots,
// posing replayed riders from the history, and the time trial's last-lap and fastest-lap files.
#include <cmath>
#include <cstring>
#include <unistd.h>

#include "bike/bike.h"
#include "bike/bike_model.h"
#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "data/data_index.h"
#include "data/data_file.h"
#include "data/data_save.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "platform/platform.h"
#include "race/race.h"
#include "race/race_robots.h"
#include "track/track_list.h"
#include "track/track_load.h"

demo_race_state demo_race = {};

namespace {

int next_rider; // demo rider handed to the next empty slot

int record_path(const char *name, char *out, size_t size) {
    if (name[0] != '@') {
        if (strlen(name) >= size) return 0;
        strcpy(out, name);
        return 1;
    }
    if (!data_home_path(name, out, size)) return 0;
    data_make_dirs(out);
    return 1;
}

// Robots are recorded under these names; a rider recorded under any other was a person.
const char *const ROBOT_NAMES[2] = {"Roborider", "tester"};

void fill_rider(int slot, demo_rider *r) {
    memset(r, 0, sizeof *r);
    const bike_record *b = &bike_world.bikes[slot];
    if (b->m) snprintf(r->model, sizeof r->model, "%s", b->m->name);
    int ro = race.robot_of[slot];
    if (race.status[slot] == RACE_ROBOT_DRIVEN && ro >= 0 && ro < RACE_ROBOT_COUNT) {
        const race_robot *rb = &race_robot_roster[ro];
        snprintf(r->number, sizeof r->number, "%d", rb->number);
        snprintf(r->name, sizeof r->name, "%s", ROBOT_NAMES[demo_race.tester_names ? 1 : 0]);
        if (rb->graphics[1]) snprintf(r->texture[0], sizeof r->texture[0], "%s", rb->graphics[1]);
        if (rb->graphics[2]) snprintf(r->texture[1], sizeof r->texture[1], "%s", rb->graphics[2]);
        if (rb->graphics[0]) snprintf(r->texture[3], sizeof r->texture[3], "%s", rb->graphics[0]);
    } else {
        snprintf(r->number, sizeof r->number, "%d", race_player_number);
        snprintf(r->name, sizeof r->name, "%s", race_player_name);
    }
}

int start_recording(const char *name) {
    static demo_rider riders[DEMO_SLOTS];
    int slots[DEMO_SLOTS], count = 0;
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.present[s] &&
            (race.status[s] == RACE_LOCAL || race.status[s] == RACE_ROBOT_DRIVEN)) {
            fill_rider(s, &riders[count]);
            slots[count++] = s;
        }
    char path[1024];
    if (!record_path(name, path, sizeof path)) return 0;
    // The kept recordings move along only when the new one is whole and takes their place.
    demo_race.finish_rotates = strcmp(name, "@demos/default.zvdemo") == 0;
    const char *dir = track_loaded.dir;
    return demo_record_open(path, riders, slots, count, race.time_limit, race.laps,
                            race.gate_drop_tic, dir ? dir : "");
}

void trial_name(const char *file, char *out, int size) {
    const char *dir = track_loaded.dir;
    snprintf(out, size, "@%s/%s", dir ? dir : "", file);
}

} // namespace

void demo_race_tic(void) {
    demo_race_record_tic(0);
    if (demo_playing()) {
        demo_play.time_trial = race.time_trial;
        demo_play_tic(&race.tic);
    }
}

const char *demo_race_track(void) {
    next_rider = 0;
    if (!demo_race_open(demo_race.play_name[0] ? demo_race.play_name : "@demos/default.zvdemo"))
        return nullptr;
    if (demo_play.laps >= 0) race.laps = demo_play.laps;
    race.time_limit = demo_play.time_limit;
    // The demo's track directory is only ever a key into the track list.
    if (track_list_find(demo_play.track_dir) < 0) return nullptr;
    // The race replays this demo: its riders' names and numbers are the file's.
    race.demo_playback = 1;
    return demo_play.track_dir;
}

// A replay without a player of its own is watched from the rider who recorded it.
void demo_race_watch_recorder(void) {
    if (!race.demo_playback || !demo_playing()) return;
    int v = race.viewed_slot;
    if (v >= 0 && v < RACE_SLOTS && race.present[v] && race.status[v] == RACE_LOCAL) return;
    for (int r = 0; r < demo_play.rider_count && r < DEMO_SLOTS; r++) {
        int slot = demo_play.slot_of[r];
        if (slot >= 0 && slot < RACE_SLOTS && race.present[slot] &&
            !demo_rider_was_robot(&demo_play.riders[r])) {
            race.viewed_slot = slot;
            return;
        }
    }
}

int demo_race_place_next(int slot) {
    if (!demo_playing() || slot < 0 || slot >= RACE_SLOTS || race.lineup[slot] != RACE_EMPTY)
        return 0;
    while (next_rider < demo_play.rider_count) {
        int r = next_rider++;
        if (demo_place_rider(r, slot)) return 1;
    }
    return 0;
}

void demo_race_record_start(void) {
    if (race.time_trial) return;    // the time trial records from the completion of a lap
    if (demo_race.record_name[0]) { // a tool's chosen file: no backups of the default
        start_recording(demo_race.record_name);
        return;
    }
    start_recording("@demos/default.zvdemo");
}

void demo_trial_stop(void) {
    demo_race_record_tic(1);
    demo_race_finish();
    demo_play_close();
}

int demo_trial_fastest_exists(void) {
    char name[320];
    trial_name("fastlap.zvdemo", name, sizeof name);
    char path[1024];
    if (!data_home_path(name, path, sizeof path)) return 0;
    FILE *f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

void demo_trial_keep_last_lap(void) {
    // Only a lap recorded from the lap line on is a ghost. Nothing records the run-up to the
    // first lap line, nor the lap after an aborted attempt: "lastlap.zvdemo" then still holds
    // the attempt that was given up, which must not become the ghost.
    if (!demo_recording_active()) return;
    char from[320], to[320];
    trial_name("lastlap.zvdemo", from, sizeof from);
    trial_name("fastlap.zvdemo", to, sizeof to);
    demo_race_record_tic(1);
    demo_race_finish();
    demo_copy_file(from, to);
}

int demo_trial_ghost_start(void) {
    char name[320];
    trial_name("fastlap.zvdemo", name, sizeof name);
    if (!demo_race_open(name)) return 0;
    demo_play.time_trial = 1;
    int placed = 0;
    for (int r = 0; r < demo_play.rider_count && 1 + placed < RACE_SLOTS; r++)
        if (demo_place_rider(r, 1 + placed)) placed++;
    return placed;
}

void demo_trial_record_start(void) {
    char name[320];
    trial_name("lastlap.zvdemo", name, sizeof name);
    demo_race_finish();
    start_recording(name);
}

void demo_pose(int slot, int display) {
    int o, n;
    if (slot < 0 || slot >= RACE_SLOTS || !bike_world.bikes[slot].present ||
        !demo_history_around(slot, display, &o, &n))
        return;
    const demo_history_slot *h = &demo_history[slot];
    bike_record *b = &bike_world.bikes[slot];
    int to = h->tic[o], tn = h->tic[n];
    if (o == n || to >= display || tn <= to) {
        bike_decode(b, h->rec[o], nullptr, 0);
        return;
    }
    int until = display < tn + zv::TICS_PER_SECOND / 2 ? display : tn + zv::TICS_PER_SECOND / 2;
    double f = (double)(until - to) / (tn - to);
    if (f == 0) {
        bike_decode(b, h->rec[o], nullptr, 0);
        return;
    }
    uint8_t mix[DEMO_STATE];
    demo_blend(h->rec[o], h->rec[n], f, mix);
    int tics = (int)std::lround(f * (tn - to));
    bike_decode(b, mix, h->rec[o], tics > 0 ? tics : 1);
}

int demo_place_rider(int r, int slot) {
    if (r < 0 || r >= demo_play.rider_count || slot < 0 || slot >= RACE_SLOTS || !bike_world.world)
        return 0;
    if (bike_world.bikes[slot].present) {
        if (race.present[slot]) return 0;      // somebody rides there
        bike_destroy(&bike_world.bikes[slot]); // left over from the last time-trial lap
    }
    demo_history_clear_slot(slot);
    bike_record *b = bike_create(slot, race_model_name(demo_play.riders[r].model), 1);
    if (!b) return 0; // this rider is dropped
    float x, z, heading;
    race_grid_position(slot, &x, &z, &heading);
    bike_place(b, x, z, heading);
    // A replayed rider is posed from the history, never simulated on top of it.
    bike_apply_remote_values(b);
    race.present[slot] = 1;
    race.status[slot] = RACE_REPLAYED;
    snprintf(race.recorded_number[slot], sizeof race.recorded_number[slot], "%.3s",
             demo_play.riders[r].number);
    demo_play.slot_of[r] = slot;
    return 1;
}

int demo_rider_was_robot(const demo_rider *r) {
    return r && (strcmp(r->name, ROBOT_NAMES[0]) == 0 || strcmp(r->name, ROBOT_NAMES[1]) == 0);
}

const demo_rider *demo_rider_in_slot(int slot) {
    if (!race.demo_playback || !demo_playing() || slot < 0 || slot >= RACE_SLOTS ||
        race.status[slot] != RACE_REPLAYED)
        return nullptr;
    int n = demo_play.rider_count < DEMO_SLOTS ? demo_play.rider_count : DEMO_SLOTS;
    for (int i = 0; i < n; i++)
        if (demo_play.slot_of[i] == slot) return &demo_play.riders[i];
    return nullptr;
}

int demo_race_open(const char *name) {
    // Home files are written during the run, after the file index was built: look there first.
    char path[1024];
    int ok = 0, found = 1;
    if (name[0] == '@' && data_home_path(name, path, sizeof path) && access(path, F_OK) == 0) {
        ok = demo_play_open_path(path);
    } else {
        data_file *f = data_open(name, "rb");
        found = f != nullptr;
        ok = demo_play_open_data(f);
        data_close(f);
    }
    // A demo that is there but refused says why, once: the menu and then the track loader open
    // it one after the other. A missing one is left silent.
    if (!ok && found) {
        char text[ZV_MESSAGE_LINE_SIZE];
        snprintf(text, sizeof text, "Demo %.200s refused: %s", name, demo_play_problem());
        const char *last = zv_message_line(0);
        if (!last || strcmp(last, text) != 0) zv_message_add("%s", text);
    }
    return ok;
}

void demo_race_record_tic(int force) {
    if (!demo_recording_active()) return;
    int t = race.tic;
    if (t % 4 == 0 || force) {
        uint8_t rec[DEMO_STATE];
        for (int i = 0; i < demo_rec.rider_count; i++) {
            int s = demo_rec.slot_of[i];
            if (s < 0 || s >= RACE_SLOTS || !bike_world.bikes[s].present) continue;
            if (race.status[s] != RACE_LOCAL && race.status[s] != RACE_ROBOT_DRIVEN) continue;
            bike_encode(&bike_world.bikes[s], rec);
            demo_history_add(s, rec, t);
        }
    }
    if (t % 16 == 0 || force) {
        demo_record_header(race.time_limit, race.laps, race.gate_drop_tic);
        demo_record_states(t);
    }
}

void demo_race_finish(void) {
    if (!demo_recording_active()) return;
    if (demo_race.finish_rotates) demo_backups_rotate(demo_race.backups, data_rename);
    demo_race.finish_rotates = 0;
    if (!demo_record_close(race.time_limit, race.laps, race.gate_drop_tic)) return;
    if (demo_race.pending_name[0]) {
        char to[sizeof demo_race.pending_name + 8];
        snprintf(to, sizeof to, "@demos/%s", demo_race.pending_name);
        data_rename("@demos/default.zvdemo", to);
        demo_race.pending_name[0] = 0;
    }
}

int demo_copy_file(const char *from, const char *to) {
    return data_save_copy(from, to);
}

int demo_menu_start(const char *name, int race_against, int record_demo) {
    snprintf(demo_race.play_name, sizeof demo_race.play_name, "%s", name ? name : "");
    if (!race_against || !record_demo) return 0;
    // The recording would replace the demo being played, or write over it while it records.
    if (data_name_compare(demo_race.play_name, "@demos/default.zvdemo") == 0 ||
        data_name_compare(demo_race.play_name, "@demos/default.unfinished.zvdemo") == 0) {
        zv_message_add("Can't record and play from same file - recording disabled");
        return 0;
    }
    return 1;
}
