// Demos in a race: the glue between the demo files, the state history and race control.
#pragma once

struct demo_rider;

struct demo_race_state {
    char play_name[256];   // demo to play; empty: "@demos/default.zvdemo"
    char record_name[256]; // recording file for tools (--record); empty: "@demos/default.zvdemo"
    // Console demo name applied when the recording finishes: a bare file name under "demos/".
    char pending_name[1024];
    int backups;        // configuration key demo_backups
    int tester_names;   // robots are recorded as "tester" (the editor's test rides)
    int accurate_skip;  // old demos skip forward by simulating too
    int finish_rotates; // the recording is the default demo: backups move along when it ends
};
extern demo_race_state demo_race;

// Loads a demo by data name ('@' home names, file index names, paths) and parses it.
int demo_race_open(const char *name);
// A race start with the playback flag: opens the demo to play, whose time limit and laps become
// the race's. Returns its track directory (a key of the track list), null when the demo does
// not open or names no listed track.
const char *demo_race_track(void);
// Gives demo rider r a bike in slot; 0 when the bike cannot be made (the rider is dropped).
int demo_place_rider(int r, int slot);
// 1 when a demo rider was recorded as a robot (robots are recorded under the robots' names).
int demo_rider_was_robot(const demo_rider *r);
// The rider of the demo being replayed in a slot; null when the slot replays nobody.
const demo_rider *demo_rider_in_slot(int slot);
// The bike of an empty slot during playback: the demo's next rider that gets a bike; 0 when
// none is left (or no demo plays, or the slot is not empty in the lineup).
int demo_race_place_next(int slot);
// A race start with the record flag: the demo backups move along and the recording of the
// local and robot riders starts (a tool's record_name instead, without backups). A time trial
// records from the completion of a lap instead.
void demo_race_record_start(void);
// After the bikes are placed for a replay without a player of its own: the view goes to the
// rider who recorded it (the first rider not recorded as a robot).
void demo_race_watch_recorder(void);
// Poses a replayed rider from the history at the display tic.
void demo_pose(int slot, int display);
// Record tic after the tic counter advanced; force writes now.
void demo_race_record_tic(int force);
// The tic's demo step: record this tic's states, read the playback's next records.
void demo_race_tic(void);
// Rewrites line 1, closes, and applies the pending demo name.
void demo_race_finish(void);
int demo_copy_file(const char *from, const char *to);
// Playback chosen from the menu: remembers the demo and answers whether the race also records
// ("Race Against" with "Record Demo", unless the demo is the file a recording would replace).
int demo_menu_start(const char *name, int race_against, int record_demo);

// ---- the time trial's files: "lastlap.zvdemo" and "fastlap.zvdemo" of the track ---------------
// A restart closes playback and recording (forcing the last states out).
void demo_trial_stop(void);
int demo_trial_fastest_exists(void);
// The last lap becomes the fastest: its recording is finished and copied over.
void demo_trial_keep_last_lap(void);
// The fastest lap plays as the ghost from slot 1 onward; returns the riders placed.
int demo_trial_ghost_start(void);
// A new last-lap recording starts.
void demo_trial_record_start(void);
