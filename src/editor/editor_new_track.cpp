// Making a new track. The terrain is built in a record of its own (the loaded track stays as it
// is), encoded with the same writers a save uses, and written file by file through the editor's
// writer, terrain.hf last: the track list keys on it, so a track whose files did not all get
// written is never listed.
#include "editor/editor_new_track.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "editor/editor_modes.h"
#include "editor/editor_save.h"
#include "track/track_build.h"
#include "track/track_list.h"
#include "track/track_terrain.h"
#include "track/track_terrain_save.h"

namespace {

// Distance in feet between neighbouring heights, so a track's extent is SPACING * (size - 1): 513
// heights give 512 * 0.75 = 384 ft.
const float SPACING = 0.75f;
// Eight slots, SLOT_SPACING apart, span 7 * 3.3 = 23.1 ft, centred across the track.
const int SLOTS = 8;
// CHECKPOINT_AHEAD is how far toward -z the checkpoint sits from the gate line. CHECKPOINT_REACH
// is written both as the checkpoint's first number and as the -z part of its direction.
const float SLOT_SPACING = 3.3f, CHECKPOINT_AHEAD = 60, CHECKPOINT_REACH = 30;
// String literal concatenation puts "@" before TRACK_DEFAULT_DIR. The tileinfo and lighting files
// are read from this track.
const char *const DEFAULT_TRACK = "@" TRACK_DEFAULT_DIR;
// Without the default track's ground types: one plain type.
const char *const PLAIN_TILEINFO = "name Dirt\nfriction 1 0\naddtile\n";

// Returns 1 only for 1 to NEW_TRACK_NAME_MAX ASCII letters, digits, '-' or '_'. A null name counts
// as empty, and since '/' and '.' fail, "tracks/<name>" is always one folder deep.
int name_ok(const char *name) {
    size_t n = name ? strlen(name) : 0;
    if (n < 1 || n > NEW_TRACK_NAME_MAX) return 0;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_'))
            return 0;
    }
    return 1;
}

// A fixed text buffer; len is the number of bytes written so far and add never lets it pass 4095,
// so the text stays terminated.
struct text_buf {
    char data[4096];
    int len;
};

void add(text_buf *t, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Appends at len. vsnprintf cuts output off at the buffer's end, and len is clamped to 4095, so
// once the buffer is full later calls write only the terminator. An error or empty result (n <= 0)
// leaves len unchanged.
void add(text_buf *t, const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(t->data + t->len, sizeof t->data - (size_t)t->len, fmt, ap);
    va_end(ap);
    if (n > 0) t->len = std::min((int)sizeof t->data - 1, t->len + n);
}

// The gate line across the track three quarters down the ground, riders facing -z (angle 0);
// the first checkpoint ahead of them, its half-disc reaching 30 ft.
int gates_text(const terrain_state *t, text_buf *out) {
    // For 513 heights (extent 384): cx = 192 across and gz = 288 down.
    float cx = t->extent / 2, gz = t->extent * 0.75f;
    auto height = [&](float x, float z) {
        // Rounds a world position to the nearest grid sample, row k of size heights.
        int i = (int)lroundf(x / t->spacing), k = (int)lroundf(z / t->spacing);
        return t->heights[i + (size_t)k * t->size];
    };
    add(out, "startinggate:\n");
    for (int i = 0; i < SLOTS; i++) {
        // Offsets are (i - 3.5) * 3.3, so the slots run from cx - 11.55 to cx + 11.55.
        float x = cx + ((float)i - (SLOTS - 1) * 0.5f) * SLOT_SPACING;
        add(out, "[%f %f %f] %f\n", (double)x, (double)height(x, gz), (double)gz, 0.0);
    }
    // For 513 heights: 288 - 60 = 228.
    float cz = gz - CHECKPOINT_AHEAD;
    // The checkpoint is its reach, its centre on the ground, and the vector (0, 0, -30), pointing
    // the same -z way the riders face.
    add(out, "checkpoints:\n%f [%f %f %f] [%f %f %f]\n", (double)CHECKPOINT_REACH, (double)cx,
        (double)height(cx, cz), (double)cz, 0.0, 0.0, (double)-CHECKPOINT_REACH);
    add(out, "firstlap:\n0 \nnormallap:\n0 \n");
    return 1;
}

// The sun of a lighting file's "sun_vector [ x y z ]" line; overhead when there is none.
void sun_of(const char *lighting, float sun[3]) {
    // Overhead (0, 1, 0) stays unless the line parses to three finite values of nonzero length.
    sun[0] = 0, sun[1] = 1, sun[2] = 0;
    const char *p = lighting ? strstr(lighting, "sun_vector") : nullptr;
    float v[3];
    // Any NaN or infinity among the parts makes the sum non-finite, so one test rejects all three.
    if (p && sscanf(p, "sun_vector [ %f %f %f ]", &v[0], &v[1], &v[2]) == 3 &&
        std::isfinite(v[0] + v[1] + v[2]) && v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > 0)
        memcpy(sun, v, sizeof v);
}

int write(const char *dir, const char *file, const void *data, size_t len) {
    char name[DATA_NAME_MAX + 1];
    snprintf(name, sizeof name, "@%s/%s", dir, file);
    if (editor_write_file(name, data, len)) return 1;
    zv_message_add("Can't open '%s'\n", file);
    return 0;
}

// Frees the three arrays editor_new_track allocates; the record itself lives on the caller's
// stack.
void terrain_release(terrain_state *t) {
    zv_free(t->heights);
    zv_free(t->light_map);
    zv_free(t->tile_map);
}

} // namespace

// dir is filled with "tracks/<name>" before the existence check, so it holds that text even when a
// duplicate is refused.
int editor_new_track_name(const char *name, char *dir, size_t dir_size) {
    if (!name_ok(name)) {
        zv_message_add("A track's name is 1 to %d letters, digits, '-' or '_'\n",
                       (int)NEW_TRACK_NAME_MAX);
        return 0;
    }
    snprintf(dir, dir_size, "tracks/%s", name);
    char probe[96];
    snprintf(probe, sizeof probe, "@%s/terrain.hf", dir);
    data_file *f = data_open(probe, "rb");
    // The name is taken if either terrain.hf opens in that folder or the track list already holds
    // the directory.
    if (f || track_list_find(dir) >= 0) {
        data_close(f);
        zv_message_add("There is a track named '%s' already\n", name);
        return 0;
    }
    return 1;
}

int editor_new_track(const char *name, int size, int rolling, int from_path, char *dir_out,
                     size_t dir_size) {
    // n is log2(size - 1): 513 → 8, 1025 → 9, 2049 → 10. Any other size gives 0 and is refused
    // before the name is checked.
    int n = size == 513 ? 8 : size == 1025 ? 9 : size == 2049 ? 10 : 0;
    char dir[64];
    if (!n) {
        zv_message_add("A new track is 513, 1025 or 2049 heights square\n");
        return 0;
    }
    if (!editor_new_track_name(name, dir, sizeof dir)) return 0;

    terrain_state t = {};
    t.size_exp = n;
    t.size = size;
    t.spacing = SPACING;
    t.extent = SPACING * (float)(size - 1);
    // cells counts heights (513 * 513 = 263169); tiles is 4^n = (size - 1)^2, one per square
    // between heights (65536 for 513).
    size_t cells = (size_t)size * (size_t)size, tiles = (size_t)1 << (2 * n);
    t.heights = (float *)zv_alloc(cells * sizeof(float));
    // Zeroed: the light map waits for track_terrain_shade, and every tile starts as type 0.
    t.light_map = (uint8_t *)zv_alloc_zeroed(cells, 1);
    t.tile_map = (uint8_t *)zv_alloc_zeroed(tiles, 1);
    // A track to build from a path starts as grass (the default track's fourth type).
    if (from_path) memset(t.tile_map, TRACK_ROLE_OUTSIDE, tiles);
    // Infinite starting bounds let the first height set both bottom and top.
    t.bottom = INFINITY, t.top = -INFINITY;
    for (int k = 0; k < size; k++)
        for (int i = 0; i < size; i++) {
            float h = (float)track_build_ground(rolling ? TRACK_GROUND_ROLLING : TRACK_GROUND_FLAT,
                                                (double)i * SPACING, (double)k * SPACING,
                                                (double)t.extent);
            t.heights[i + (size_t)k * size] = h;
            t.bottom = fminf(t.bottom, h), t.top = fmaxf(t.top, h);
        }
    // Loaded heights are the 16-bit samples: bake the light for those.
    for (size_t i = 0; i < cells; i++)
        t.heights[i] =
            t.top > t.bottom
                ? (float)(t.bottom + ((double)t.top - t.bottom) *
                                         track_terrain_sample(&t, t.heights[i]) / 65535.0)
                : t.bottom;

    // Either file may come back null. tileinfo then falls back to PLAIN_TILEINFO, while a missing
    // lighting file is not written and the sun stays overhead.
    char source[64];
    snprintf(source, sizeof source, "%s/tileinfo", DEFAULT_TRACK);
    char *tileinfo = data_file_to_string(source);
    snprintf(source, sizeof source, "%s/lighting", DEFAULT_TRACK);
    char *lighting = data_file_to_string(source);
    float sun[3];
    sun_of(lighting, sun);
    // Shades the whole grid, corner to corner, after the heights were quantised above.
    track_terrain_shade(&t, sun, 0, 0, size - 1, size - 1);

    // The gate and checkpoint heights come from the quantised heights too.
    text_buf gates = {};
    gates_text(&t, &gates);
    char desc[64];
    snprintf(desc, sizeof desc, "%s\n", name);
    size_t len = 0;
    // len is reused for each encoded buffer that follows.
    uint8_t *shadows = track_terrain_encode_shadows(&t, &len);
    // The chain stops at the first failed write, and later files are not attempted. The three
    // buffers are freed either way.
    int ok = write(dir, "desc", desc, strlen(desc)) &&
             write(dir, "tileinfo", tileinfo ? tileinfo : PLAIN_TILEINFO,
                   strlen(tileinfo ? tileinfo : PLAIN_TILEINFO)) &&
             (!lighting || write(dir, "lighting", lighting, strlen(lighting))) &&
             write(dir, "timing_gates", gates.data, (size_t)gates.len) &&
             write(dir, "shadows.pgm", shadows, len);
    zv_free(shadows);
    zv_free(tileinfo);
    zv_free(lighting);
    uint8_t *bytes = nullptr;
    if (ok)
        ok = track_terrain_encode_png(&t, &bytes, &len) && write(dir, "terrain.png", bytes, len);
    zv_free(bytes);
    bytes = ok ? track_terrain_encode_tilemap(&t, &len) : nullptr;
    if (ok) ok = write(dir, "tilemap", bytes, len);
    zv_free(bytes);
    // Indexed by tile type: types 0 to 3 take surface, turn, edge and outside. The other 252
    // entries are zero.
    static const uint8_t roles[256] = {TRACK_ROLE_SURFACE, TRACK_ROLE_TURN, TRACK_ROLE_EDGE,
                                       TRACK_ROLE_OUTSIDE};
    bytes = nullptr;
    if (ok) ok = track_build_map_png(&t, roles, &bytes, &len) && write(dir, "map.png", bytes, len);
    zv_free(bytes);
    // Six points are placed around the middle by editor_path_starter.
    if (ok && from_path) {
        track_path path;
        editor_path_starter(&path, name, size);
        char *text = track_path_format(&path, &len);
        ok = write(dir, "path", text, len);
        zv_free(text);
    }
    // Encoded only after every other file has been written.
    bytes = ok ? track_terrain_encode_hf(&t, &len) : nullptr;
    if (ok) ok = write(dir, "terrain.hf", bytes, len);
    zv_free(bytes);
    // Freed whether or not the writes succeeded; files already written on a failure stay where
    // they are.
    terrain_release(&t);
    if (!ok) return 0;
    // The data index is rebuilt before the track scan, so the scan can see the new folder's files.
    data_index_free();
    data_index_build();
    track_scan();
    // Skipped when dir_out is null or dir_size is 0; otherwise dir is copied, cut to dir_size.
    if (dir_out && dir_size) snprintf(dir_out, dir_size, "%s", dir);
    zv_message_add("New track '%s' made\n", name);
    return 1;
}
