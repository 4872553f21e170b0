// The shipped tracks. Each is built by the track builder (src/track/track_build.h) from a path
// file in tools/zvgen/tracks/, which the build reads; the generators that dress a track (robot
// lines, objects, scripts) run over this list. Pictures, models and sounds live once, in the
// default track's directory (ZVGEN_ASSET_DIR), and every track names them from there.
#pragma once

#include <cstddef>
#include <cstdint>

#define ZVGEN_ASSET_DIR "tracks/pinehollow"

struct zvgen_shipped_track {
    const char *dir;       // "tracks/<name>"
    const char *path_file; // in the path folder
    const char *banner[2]; // the start straight's banner texts
    const char *banner_picture[2];
    uint64_t seed; // where trees and crowds go
};
enum { ZVGEN_SHIPPED_TRACKS = 2 };
extern const zvgen_shipped_track zvgen_shipped_tracks[ZVGEN_SHIPPED_TRACKS];

// A file written earlier in this run for a shipped track ("centerline"); null when absent.
const uint8_t *zvgen_track_file(const zvgen_shipped_track &t, const char *file, size_t *len);

// The folder the path files are read from (the source tree's tools/zvgen/tracks unless
// --paths says otherwise).
extern const char *zvgen_paths_dir;

// The generator entry of zvgen: builds every shipped track from its path and writes its files
// and the default track's ground pictures. 1 on success.
int zvgen_track(void);

// Robot lines for the three skills from a track's racing line and timing gates (file texts):
// lines[skill] (zv_alloc) with lens[skill] bytes. 1 on success.
int zvgen_lines_make(const char *centerline, size_t centerline_len, const char *gates,
                     size_t gates_len, char *lines[3], int lens[3]);

// The flagman the default track's script adds and poses (tracks/pinehollow/flagman.jm): a
// skinned figure facing -z whose bone 0 is the body, bone 1 the raised right arm with the flag's
// pole, turning about the shoulder, and bone 2 the flag, turning about the pole where it is tied.
constexpr float ZVGEN_FLAGMAN_SHOULDER[3] = {0.62f, 4.4f, 0.0f};
constexpr float ZVGEN_FLAGMAN_FLAG[3] = {1.25f, 7.0f, 0.0f};
