// Loading and freeing the track of a race, its fingerprint and the track info file.
#pragma once

#include <cstdint>

enum { TRACK_SLOTS = 160, TRACK_FINGERPRINT_SIZE = 20, TRACK_DIR_MAX = 1000 };

struct track_loaded_state {
    char *dir;       // directory of the loaded track, null when none
    char *long_name; // its display name
    uint8_t fingerprint[TRACK_FINGERPRINT_SIZE];
    int force_reload;
    int load_count; // full loads so far; caches compare it to see a new track
    int frills;     // the track script chosen was frills.js
    int first_lap_gates, normal_lap_gates; // the race's two lap counters
};

extern track_loaded_state track_loaded;

// The directory the menu chose (copied); a race start uses it unless a demo or the race server
// names another.
void track_select(const char *dir);
const char *track_selected(void);

// Makes dir the loaded track. The loaded one is kept when it may be reused (not a network race,
// the same directory, no forced reload); otherwise it is freed and dir's files are loaded in
// their fixed order (lighting, terrain and decals, gates and the roost pool, flaggers,
// billboards, statues, the map and the object grid, cameras), computing the fingerprint.
// Returns 1 when a track is loaded, 0 when the terrain failed (no track loaded, fingerprint
// cleared).
int track_load_dir(const char *dir, int network);
void track_unload(void);
// The loaded track now lives in directory dir under the name long_name (the editor saved it as
// a copy there); it is also the one chosen for the next race.
void track_loaded_rename(const char *dir, const char *long_name);
// Chooses the loaded track's script: "@" + directory + "/frills.js" when the file index holds
// it (track_loaded.frills = 1), else ".../nofrills.js"; the name goes to name.
void track_script_choose(char *name, int size);
// The race's two lap counters: with a time limit both 1000000, else (laps + 1) / 2 and laps.
void track_race_laps(int time_limit, int laps);
// Bytes of texture memory in use (0 headless).
unsigned long track_texture_memory(void);
// Console command forcereload: sets the flag and replies "Track will be reloaded on next restart"
// through the message log itself.
void track_force_reload(void);
const uint8_t *track_fingerprint(void);
// Console command savetrackinfo: writes "@" + directory + ".trackinfo" and replies "Track info
// saved to <directory>.trackinfo" through the message log itself. 1 when written; 0 (and nothing
// done) without a loaded track or when the file cannot be written.
int track_save_info(void);

// Working set range for a physical memory size in bytes: 0 when below 64 MiB, else 1 with the
// minimum and maximum logged by the load.
int track_working_set_range(uint64_t physical, uint32_t *minimum, uint32_t *maximum);
// The end-of-load memory step: logs the range and the outcome of the requests.
void track_working_set(void);
