// A whole track directory built from a path on a new ground, in memory: the default data
// generator packs the files, the command-line builder writes them to a folder.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "track/track_build.h"
#include "track/track_centerline.h"
#include "track/track_gates.h"
#include "track/track_terrain.h"
#include "track/track_terrain_save.h"

// The default track's ground types: hard pack, loam, sand and grass, in role order.
const char *const track_build_tileinfo = "name Hard-packed dirt\n"
                                         "texture @tracks/pinehollow/hardpack.png\n"
                                         "friction 1.05 0\n"
                                         "friction 0.85 12\n"
                                         "friction 0.75 40\n"
                                         "roll_resist 3 10 1\n"
                                         "roll_resist 4 14 60\n"
                                         "roost count=6 r=150 g=112 b=78 size=0.2 fade_a=-200\n"
                                         "erode_depth 0.3\n"
                                         "erode_displacement 1\n"
                                         "addtile\n"
                                         "name Loam\n"
                                         "texture @tracks/pinehollow/loam.png\n"
                                         "friction 1.15 0\n"
                                         "friction 0.9 12\n"
                                         "friction 0.8 40\n"
                                         "roll_resist 6 18 1\n"
                                         "roll_resist 8 22 60\n"
                                         "roost count=14 r=92 g=64 b=44 size=0.3 grow=5\n"
                                         "erode_depth 1.5\n"
                                         "erode_displacement 2.5\n"
                                         "erode_limit 0 1 1\n"
                                         "erode_limit 1.5 0.6 0.8\n"
                                         "erode_limit 3 0.2 0.4\n"
                                         "addtile\n"
                                         "name Sand\n"
                                         "texture @tracks/pinehollow/sand.png\n"
                                         "friction 0.85 0\n"
                                         "friction 0.65 10\n"
                                         "slip_function 1\n"
                                         "roll_resist 14 36 1\n"
                                         "roll_resist 18 44 60\n"
                                         "roost count=18 r=214 g=190 b=140 size=0.25 drag=0.7\n"
                                         "erode_depth 2\n"
                                         "erode_displacement 3\n"
                                         "erode_radius 5\n"
                                         "addtile\n"
                                         "name Grass\n"
                                         "texture @tracks/pinehollow/grass.png\n"
                                         "friction 0.8 0\n"
                                         "friction 0.55 15\n"
                                         "roll_resist 5 15 1\n"
                                         "roll_resist 6 18 60\n"
                                         "roost count=4 r=74 g=120 b=52 size=0.15\n"
                                         "erode_depth 0.5\n"
                                         "addtile\n";

// A warm afternoon sun, low in the north-west: baked shadows, lit slopes and the sky agree on it.
const float track_build_sun[3] = {-0.55f, 0.62f, -0.56f};

namespace {

// Takes ownership of bytes: on success the list keeps them until track_build_files_free; on a null
// pointer from a failed step or a full list it frees them and returns 0, so a caller never frees
// what it passed.
int add(track_build_files *f, const char *name, uint8_t *bytes, size_t len, int compress) {
    if (!bytes || f->count == TRACK_BUILD_FILES_MAX) {
        zv_free(bytes);
        return 0;
    }
    track_build_file *o = &f->files[f->count++];
    // Names longer than 31 characters are cut short; snprintf always leaves the name terminated.
    snprintf(o->name, sizeof o->name, "%s", name);
    o->bytes = bytes;
    o->len = len;
    o->compress = compress;
    return 1;
}

int add_text(track_build_files *f, const char *name, const char *fmt, ...)
    __attribute__((format(printf, 3, 4)));
int add_text(track_build_files *f, const char *name, const char *fmt, ...) {
    va_list ap, ap2;
    va_start(ap, fmt);
    // The first vsnprintf uses up ap to measure the text, so a copy is kept for the second call
    // that writes it.
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return 0;
    }
    char *text = (char *)zv_alloc((size_t)n + 1);
    vsnprintf(text, (size_t)n + 1, fmt, ap2);
    va_end(ap2);
    // The file's length leaves out the terminating zero, which the buffer still holds.
    return add(f, name, (uint8_t *)text, (size_t)n, 0);
}

} // namespace

void track_build_files_free(track_build_files *f) {
    for (int i = 0; i < f->count; i++)
        zv_free(f->files[i].bytes);
    // Zeroing leaves count at 0, so the list can be freed again or filled anew.
    memset(f, 0, sizeof *f);
}

int track_build_make(const track_path *p, track_build_files *out, char *why, size_t ws) {
    // Cleared first so a caller can free out after any early return.
    memset(out, 0, sizeof *out);
    // Each accepted side s gives n with s = 2^(n+1) + 1; for example, 1025 gives 9, and the tile
    // map below is then 2^9 = 512 tiles square.
    int n = p->size == 513 ? 8 : p->size == 2049 ? 10 : p->size == 1025 ? 9 : 0;
    if (!n) {
        snprintf(why, ws, "The ground must be 513, 1025 or 2049 heights square");
        return 0;
    }
    // The check fills why itself and runs before anything is allocated.
    if (!track_build_check(p, track_path_extent(p), why, ws)) return 0;
    terrain_state t = {};
    t.size_exp = n;
    t.size = p->size;
    t.spacing = (float)TRACK_PATH_SPACING;
    t.extent = (float)track_path_extent(p);
    size_t cells = (size_t)t.size * t.size, tiles = (size_t)1 << (2 * n);
    t.heights = (float *)zv_alloc(cells * sizeof(float));
    t.light_map = (uint8_t *)zv_alloc_zeroed(cells, 1);
    t.tile_map = (uint8_t *)zv_alloc_zeroed(tiles, 1);
    // Tile type i is role i. This matches the order of track_build_tileinfo and the role table
    // built for the map below.
    static const uint8_t types[TRACK_ROLES] = {0, 1, 2, 3};
    char *line = nullptr;
    size_t line_len = 0;
    int ok = track_build_shape(p, &t, 1, types, &line, &line_len);
    track_centerline c = {};
    // The && skips parsing when shaping failed, and either failure gives the same message.
    ok = ok && track_centerline_parse(line, line_len, &c);
    if (!ok) {
        snprintf(why, ws, "The path could not be built");
    } else {
        size_t len = 0;
        uint8_t *bytes = nullptr;
        // Each step is folded into ok with &= so later steps still run after a failure. add frees
        // their bytes, and the whole list is freed once at the end.
        ok &= add_text(out, "desc", "%s\n", p->name[0] ? p->name : "Track");
        ok &= add_text(out, "terrain.hf", "%d %.2f %.1f %.1f\n", n, (double)t.spacing,
                       (double)t.bottom, (double)t.top);
        // When encoding fails, add is never reached and ok becomes 0.
        ok &= track_terrain_encode_png(&t, &bytes, &len) && add(out, "terrain.png", bytes, len, 0);
        // Shades the whole grid, from (0,0) to (size-1,size-1), with the shared sun after the
        // height picture is encoded and before the shadows are.
        track_terrain_shade(&t, track_build_sun, 0, 0, t.size - 1, t.size - 1);
        bytes = track_terrain_encode_shadows(&t, &len);
        ok &= add(out, "shadows.pgm", bytes, len, 1);
        static uint8_t roles[256];
        // The four built tile types map to their own roles; every other type is coloured as riding
        // surface.
        for (int i = 0; i < 256; i++)
            roles[i] = (uint8_t)(i < TRACK_ROLES ? i : TRACK_ROLE_SURFACE);
        ok &= track_build_map_png(&t, roles, &bytes, &len) && add(out, "map.png", bytes, len, 0);
        bytes = track_terrain_encode_tilemap(&t, &len);
        ok &= add(out, "tilemap", bytes, len, 1);
        // Passed through "%s" so that no percent sign in the ground-type text is read as a format.
        ok &= add_text(out, "tileinfo", "%s", track_build_tileinfo);
        const float *s = track_build_sun;
        // The sun is printed twice, as the sun vector and as the flare vector, so the lens flare
        // sits where the light comes from.
        ok &= add_text(out, "lighting",
                       "sun_vector [ %.2f %.2f %.2f ]\n"
                       "sun_color [ 0.78 0.75 0.69 ]\n"
                       "ambient [ 0.32 0.34 0.37 ]\n"
                       "global_ambient [ 0.1 0.1 0.1 ]\n"
                       "fog [ 0.78 0.86 0.95 ] 0.0008\n"
                       "flare_element [ 0 1 ] [ 1 0.95 0.8 ] 0.3 @flare-glow.png\n"
                       "flare_element [ 0 0.45 ] [ 0.25 0.3 0.45 ] 0.06 @flare-ring.png\n"
                       "flare_element [ 0 -0.2 ] [ 0.3 0.25 0.15 ] 0.1 @flare-glow.png\n"
                       "flare_element [ 0 -0.7 ] [ 0.2 0.3 0.4 ] 0.16 @flare-ring.png\n"
                       "flare_vector [ %.2f %.2f %.2f ]\n",
                       (double)s[0], (double)s[1], (double)s[2], (double)s[0], (double)s[1],
                       (double)s[2]);
        track_build_gates plan;
        // The plan goes through the shared gates record. Store replaces its contents, format
        // writes it as text, and clear then empties it, so a build leaves no gates loaded. That
        // order is needed because format reads what store put there.
        track_build_gates_plan(&c, p->slots, &plan);
        track_build_gates_store(&plan);
        char *gt = track_gates_format(&len);
        ok &= add(out, "timing_gates", (uint8_t *)gt, len, 0);
        track_gates_clear();
        ok &= add(out, "centerline", (uint8_t *)line, line_len, 0);
        // The centerline now belongs to the list, even when add freed it after a failure, so it is
        // dropped here to keep the zv_free below from freeing it a second time.
        line = nullptr;
        char *path_text = track_path_format(p, &len);
        ok &= add(out, "path", (uint8_t *)path_text, len, 0);
        // Any failed file empties the whole list, so a caller gets either every file or none.
        if (!ok) {
            snprintf(why, ws, "Out of room for the track's files");
            track_build_files_free(out);
        }
    }
    // The work ground and the parsed line are freed on both paths; only the file list outlives a
    // success.
    track_centerline_free(&c);
    zv_free(line);
    zv_free(t.heights);
    zv_free(t.light_map);
    zv_free(t.tile_map);
    return ok;
}
