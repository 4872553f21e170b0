// The track loading sequence, freeing, the fingerprint and the track info file.
#include "track/track_load.h"

#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_frontend.h"
#include "base/zv_sha1.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "data/data_save.h"
#include "track/track_budget.h"
#include "track/track_flaggers.h"
#include "track/track_gates.h"
#include "track/track_lighting.h"
#include "track/track_list.h"
#include "track/track_log.h"
#include "track/track_objects.h"
#include "track/track_roost.h"
#include "track/track_status.h"
#include "track/track_terrain.h"

track_loaded_state track_loaded;

// The selected directory as an owned copy; null when nothing is selected.
static char *track_chosen;

// Room for '@', the directory, '/' and a file name; TRACK_SHAPE_FILES caps the number of shape
// names that are hashed.
enum { TRACK_NAME_SIZE = TRACK_DIR_MAX + 64, TRACK_SHAPE_FILES = 4096 };

static char *track_copy(const char *s) {
    size_t n = strlen(s);
    char *d = (char *)zv_alloc(n + 1);
    memcpy(d, s, n + 1);
    return d;
}

void track_select(const char *dir) {
    // The previous copy is freed first; a null dir clears the selection.
    zv_free(track_chosen);
    track_chosen = dir ? track_copy(dir) : nullptr;
}

const char *track_selected(void) {
    return track_chosen;
}

void track_force_reload(void) {
    // Makes the next track_load_dir reload even the same directory; the flag is cleared there.
    track_loaded.force_reload = 1;
    track_message("Track will be reloaded on next restart");
}

const uint8_t *track_fingerprint(void) {
    // All zeros after a failed terrain load.
    return track_loaded.fingerprint;
}

// 0 when the frontend gives no texture memory count, as in a headless load.
unsigned long track_texture_memory(void) {
    return zv_frontend.texture_memory ? zv_frontend.texture_memory() : 0;
}

// Feeds one track file, in its plain form, into the digest; a missing file adds nothing.
static void track_hash_file(zv_sha1_ctx *c, const char *name) {
    data_file *f = data_open(name, "rb");
    if (!f) return;
    uint8_t block[1024];
    int n;
    // Reads in 1024-byte blocks until data_read gives 0 or less.
    while ((n = data_read(f, block, sizeof block)) > 0)
        zv_sha1_update(c, block, (size_t)n);
    data_close(f);
}

static void track_file_name(char *out, size_t size, const char *dir, const char *file) {
    snprintf(out, size, "@%s/%s", dir, file);
}

static int track_file_opens(const char *name) {
    data_file *f = data_open(name, "rb");
    if (!f) return 0;
    data_close(f);
    return 1;
}

void track_unload(void) {
    track_log("Deallocating track\n");
    // Only the terrain, its ground budget and the names are freed here; the fingerprint stays
    // until a load replaces or zeroes it.
    track_terrain_free();
    track_budget_clear(TRACK_BUDGET_GROUND);
    zv_free(track_loaded.dir);
    zv_free(track_loaded.long_name);
    track_loaded.dir = nullptr;
    track_loaded.long_name = nullptr;
    track_log("Finished deallocating track\n");
}

// The files of the track, in their fixed order. 0 when the terrain failed.
static int track_load_files(const char *dir, uint8_t digest[TRACK_FINGERPRINT_SIZE]) {
    char name[TRACK_NAME_SIZE];
    // The directory is set and the load counted before the terrain is tried, so load_count counts
    // attempts.
    track_loaded.dir = track_copy(dir);
    track_loaded.load_count++;
    if (zv_frontend.textures_begin) zv_frontend.textures_begin();
    int idx = track_list_find(dir);
    // The long name comes from the track list, or else from the directory.
    track_loaded.long_name = track_copy(idx >= 0 ? track_list.long_names[idx] : dir);
    zv_sha1_ctx sha;
    zv_sha1_init(&sha);

    track_status_begin("Scanning");
    // The digest covers these six files, then timing_gates, statues and the objects' shape files,
    // always in this order, so the same files give the same fingerprint. Lighting, flaggers and
    // billboards are not hashed.
    static const char *const scanned[] = {"terrain.hf", "terrain.png", "texturelist",
                                          "tilemap",    "tileinfo",    "nofrills.js"};
    for (const char *file : scanned) {
        track_status_update("Scanning");
        track_file_name(name, sizeof name, dir, file);
        track_hash_file(&sha, name);
    }
    track_status_done("Scanning");

    char at_dir[TRACK_NAME_SIZE];
    snprintf(at_dir, sizeof at_dir, "@%s", dir);
    if (track_verbose) track_log("Loading '%s'\n", at_dir);
    // Lighting loads before the terrain.
    track_lighting_load(dir);

    if (!track_terrain_load(at_dir)) {
        // Nothing to race on: no track stays loaded and the next attempt loads again.
        zv_free(track_loaded.dir);
        zv_free(track_loaded.long_name);
        track_loaded.dir = nullptr;
        track_loaded.long_name = nullptr;
        // The digest is still finalised, but the caller discards it on this path.
        memset(track_loaded.fingerprint, 0, sizeof track_loaded.fingerprint);
        zv_sha1_final(&sha, digest);
        return 0;
    }
    if (track_verbose)
        track_log("%lu bytes texture memory used after hf creation\n", track_texture_memory());

    track_file_name(name, sizeof name, dir, "timing_gates");
    // timing_gates is hashed whether or not it exists; a missing file adds nothing.
    track_hash_file(&sha, name);
    track_gates_load(dir);
    track_roost_pool_create();

    track_status_begin("Loading flaggers");
    track_flaggers_load(dir);
    track_status_done("Loading flaggers");
    if (track_verbose)
        track_log("%lu bytes texture memory used after flagger creation\n", track_texture_memory());

    track_file_name(name, sizeof name, dir, "billboards");
    // The billboard and statue loaders run only when their file opens.
    if (track_file_opens(name)) {
        track_status_begin("Loading billboards");
        track_billboards_load(dir);
        track_status_done("Loading billboards");
    }
    if (track_verbose)
        track_log("%lu bytes texture memory used after billboard creation\n",
                  track_texture_memory());

    track_file_name(name, sizeof name, dir, "statues");
    track_hash_file(&sha, name);
    if (track_file_opens(name)) {
        track_status_begin("Loading statues");
        track_statues_load(dir);
        track_status_done("Loading statues");
    }

    if (track_verbose)
        track_log("%lu bytes texture memory used after statue creation\n", track_texture_memory());
    track_status_begin("Loading map");
    if (zv_frontend.map_load) zv_frontend.map_load(dir);
    // The grid is rebuilt after every object is in place and before the shape file names are asked
    // for.
    track_objects_grid_rebuild();
    // The name table lives on the heap. The loop stops at the returned count or the table size,
    // whichever is smaller, and skips null entries.
    const char **shapes = (const char **)zv_alloc(sizeof(const char *) * TRACK_SHAPE_FILES);
    int n = track_objects_shape_files(shapes, TRACK_SHAPE_FILES);
    for (int i = 0; i < n && i < TRACK_SHAPE_FILES; i++)
        if (shapes[i]) track_hash_file(&sha, shapes[i]);
    zv_free(shapes);
    // The fingerprint is final once the shape files are in; cameras load after it and do not
    // change it.
    zv_sha1_final(&sha, digest);
    track_status_done("Loading map");

    int cameras = track_cameras_load(dir);
    if (track_verbose) track_log("%d cameras found\n", cameras);
    return 1;
}

void track_loaded_rename(const char *dir, const char *long_name) {
    // Nothing happens without a loaded track. Otherwise both names are replaced, and the selection
    // follows the new directory.
    if (!track_loaded.dir) return;
    zv_free(track_loaded.dir);
    zv_free(track_loaded.long_name);
    track_loaded.dir = track_copy(dir);
    track_loaded.long_name = track_copy(long_name);
    track_select(dir);
}

int track_load_dir(const char *dir, int network) {
    // The loaded track is kept only for a non-network load of the same directory, compared with
    // case, when no forced reload is pending; a network load always reloads.
    int reuse = track_loaded.dir && !network && strcmp(dir, track_loaded.dir) == 0 &&
                !track_loaded.force_reload;
    if (reuse) return 1;
    track_loaded.force_reload = 0;
    // The old track goes before the new one loads, so a failed load leaves no track and the next
    // call loads again.
    if (track_loaded.dir) track_unload();
    uint8_t digest[TRACK_FINGERPRINT_SIZE];
    if (!track_load_files(dir, digest)) return 0;
    // The fingerprint changes only on success.
    memcpy(track_loaded.fingerprint, digest, sizeof digest);
    return 1;
}

void track_script_choose(char *name, int size) {
    char index_name[TRACK_NAME_SIZE];
    // The index is checked without '@', while the returned name has it. A track must be loaded,
    // since track_loaded.dir is used as it stands.
    snprintf(index_name, sizeof index_name, "%s/frills.js", track_loaded.dir);
    track_loaded.frills = data_index_exists(index_name) ? 1 : 0;
    track_file_name(name, (size_t)size, track_loaded.dir,
                    track_loaded.frills ? "frills.js" : "nofrills.js");
}

void track_race_laps(int time_limit, int laps) {
    if (time_limit) {
        track_loaded.first_lap_gates = 1000000;
        track_loaded.normal_lap_gates = 1000000;
    } else {
        // With laps, the first count is half the laps rounded up: 5 laps give 3 and 5, and 4 laps
        // give 2 and 4. A time limit sets both to 1000000.
        track_loaded.first_lap_gates = (laps + 1) / 2;
        track_loaded.normal_lap_gates = laps;
    }
}

int track_save_info(void) {
    if (!track_loaded.dir) return 0;
    char name[TRACK_NAME_SIZE];
    // The info file sits beside the directory: 'tracks/x' gives '@tracks/x.trackinfo'.
    snprintf(name, sizeof name, "@%s.trackinfo", track_loaded.dir);
    data_file *f = data_save_open(name);
    if (!f) {
        track_message("Can't open '%.950s'", name);
        return 0;
    }
    char hex[ZV_SHA1_HEX_SIZE];
    zv_sha1_hex(track_loaded.fingerprint, hex);
    data_printf(f, "dir=%s\n", track_loaded.dir);
    data_printf(f, "longname=%s\n",
                track_loaded.long_name ? track_loaded.long_name : track_loaded.dir);
    // The lap lengths and the checkpoint count are written as parsed, whether the gates are valid
    // or not.
    data_printf(f, "firstlap=%d\n", gates.first_length);
    data_printf(f, "normallap=%d\n", gates.normal_length);
    data_printf(f, "gatecount=%d\n", gates.checkpoint_count);
    data_printf(f, "hash=%s\n", hex);
    if (!data_save_close(f)) {
        track_message("Error writing '%.950s'", name);
        return 0;
    }
    track_message("Track info saved to %s.trackinfo", track_loaded.dir);
    return 1;
}
