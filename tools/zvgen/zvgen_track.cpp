// The shipped tracks, built from their path files with the game's own track builder, and the
// ground pictures their tile types share.
#include "zvgen_track.h"

#include <cstdio>

#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "platform/platform.h"
#include "track/track_build.h"
#include "zvgen.h"
#include "zvgen_image.h"

// The series generator takes entry 0 as Pine Hollow and entry 1 as the Dust Bowl, so the order of
// this table matters.
const zvgen_shipped_track zvgen_shipped_tracks[ZVGEN_SHIPPED_TRACKS] = {
    {"tracks/pinehollow",
     "pinehollow.path",
     {"PINE HOLLOW", "MOTOCROSS"},
     {"banner_hollow.png", "banner_mx.png"},
     4242},
    {"tracks/dustbowl",
     "dustbowl.path",
     {"DUST BOWL", "RACEWAY"},
     {"banner_dust.png", "banner_raceway.png"},
     4343},
};

#ifndef ZVGEN_PATHS_DIR
#define ZVGEN_PATHS_DIR "tracks"
#endif
const char *zvgen_paths_dir = ZVGEN_PATHS_DIR;

namespace {

// Reads one path file, parses it, runs the track builder, and writes every built file under the
// track's directory. Any failure is logged and returns 0.
int build(const zvgen_shipped_track &s) {
    char file[1100];
    snprintf(file, sizeof file, "%s/%s", zvgen_paths_dir, s.path_file);
    FILE *fp = fopen(file, "rb");
    if (!fp) {
        platform_log("zvgen: can't read %s\n", file);
        return 0;
    }
    char text[65536];
    // The parser is given the byte count, so the text needs no terminating zero.
    size_t len = fread(text, 1, sizeof text, fp);
    fclose(fp);
    track_path path;
    char why[TRACK_PATH_WHY_MAX];
    track_build_files files;
    // Whichever of the two steps fails fills `why`, and that reason is logged with the file name.
    if (!track_path_parse(text, len, &path, why, sizeof why) ||
        !track_build_make(&path, &files, why, sizeof why)) {
        platform_log("zvgen: %s: %s\n", file, why);
        return 0;
    }
    int ok = 1;
    // Writing stops at the first failed file, gzipped when the builder marks it compress.
    for (int i = 0; i < files.count && ok; i++) {
        const track_build_file &f = files.files[i];
        char name[256];
        snprintf(name, sizeof name, "%s/%s", s.dir, f.name);
        ok = f.compress ? zvgen_write_file_gz(name, f.bytes, f.len)
                        : zvgen_write_file(name, f.bytes, f.len);
    }
    // The built files are freed on both success and failure.
    track_build_files_free(&files);
    return ok;
}

int write_texture(const char *name, int kind, uint64_t seed) {
    char path[256];
    snprintf(path, sizeof path, "%s/%s", ZVGEN_ASSET_DIR, name);
    return zvgen_image_ground_tile(path, kind, seed);
}

} // namespace

// Looks the file up among those written earlier in this run, so a track must be built before its
// scripts are made from it.
const uint8_t *zvgen_track_file(const zvgen_shipped_track &t, const char *file, size_t *len) {
    char name[256];
    snprintf(name, sizeof name, "%s/%s", t.dir, file);
    return zvgen_find_file(name, len);
}

int zvgen_track(void) {
    int ok = 1;
    // The `&&` short-circuits: once a track fails, no later track or ground tile is written.
    for (const zvgen_shipped_track &s : zvgen_shipped_tracks)
        ok = ok && build(s);
    // The pictures of the builder's ground types: seamless tiles of dirt, loam, sand and grass.
    return ok && write_texture("hardpack.png", ZVGEN_GROUND_HARDPACK, 11) &&
           write_texture("loam.png", ZVGEN_GROUND_LOAM, 12) &&
           write_texture("sand.png", ZVGEN_GROUND_SAND, 13) &&
           write_texture("grass.png", ZVGEN_GROUND_GRASS, 14);
}
