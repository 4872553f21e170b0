// Loading the terrain of a track directory: terrain.hf (heights inline or in terrain.png),
// shadows.pgm, the ground tiles and tile map, and the detail levels of the ground texture.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_frontend.h"
#include "base/zv_sha1.h"
#include "data/data_file.h"
#include "data/data_image.h"
#include "track/track_budget.h"
#include "track/track_log.h"
#include "track/track_objects.h"
#include "track/track_status.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

// Loads a track's ground in a fixed order: heights, shadows, tile tables and tile map, then detail
// texture levels and decals. A failure in any of the first three steps frees the whole terrain.
// The terrain.hf header gives the exponent, spacing and height range; it is checked and charged to
// the ground budget before anything is allocated. Samples come inline after ':' or from
// terrain.png, and are scaled linearly between bottom and top. Progress goes to the status line
// throughout. terrain_texture_detail, clamped to 0..5, sets the texel size of the detail textures.
int terrain_texture_detail = 1;

enum { TERRAIN_NAME_SIZE = 1200 };

// Samples of 16 bits become heights; the digest (verbose level 2) covers the samples as stored.
static void terrain_samples_to_heights(const uint16_t *samples, double bottom, double top) {
    // Sample 0 maps to bottom and 65535 to top; 32768 lands just above the midpoint.
    size_t cells = (size_t)terrain.size * terrain.size;
    for (size_t i = 0; i < cells; i++)
        terrain.heights[i] = (float)(bottom + (top - bottom) * (double)samples[i] / 65535.0);
    if (track_verbose >= 2) {
        zv_sha1_ctx c;
        zv_sha1_init(&c);
        for (size_t i = 0; i < cells; i++) {
            // Bytes are hashed low first, the same order as the inline file data.
            uint8_t b[2] = {(uint8_t)(samples[i] & 0xff), (uint8_t)(samples[i] >> 8)};
            zv_sha1_update(&c, b, 2);
        }
        uint8_t digest[ZV_SHA1_SIZE];
        char hex[ZV_SHA1_HEX_SIZE];
        zv_sha1_final(&c, digest);
        track_log("%s\n", zv_sha1_hex(digest, hex));
    }
}

// One 16-bit grey value of an image pixel: 8-bit widened by repetition, colour weighted to grey,
// alpha dropped.
static uint16_t terrain_image_grey(const data_image *img, int x, int y) {
    size_t idx = ((size_t)y * img->width + x) * img->channels;
    uint32_t c[3];
    int colour = img->channels >= 3;
    for (int i = 0; i < (colour ? 3 : 1); i++) {
        if (img->bits == 16)
            c[i] = ((const uint16_t *)img->pixels)[idx + i];
        else
            c[i] = ((const uint8_t *)img->pixels)[idx + i] * 257u;
    }
    if (!colour) return (uint16_t)c[0];
    // The weights sum to 32768 = 2^15, so white stays 65535; adding 16384 rounds to nearest. A
    // two-channel image uses only its first channel.
    return (uint16_t)((6968u * c[0] + 23434u * c[1] + 2366u * c[2] + 16384u) >> 15);
}

// Heights from terrain.png; every sample 0 (the bottom height) when it cannot be read.
static void terrain_png_samples(const char *dir, uint16_t *samples) {
    char name[TERRAIN_NAME_SIZE];
    snprintf(name, sizeof name, "%s/terrain.png", dir);
    size_t cells = (size_t)terrain.size * terrain.size;
    // Zeroing first means both a missing file and a failed decode give flat ground at the bottom
    // height.
    memset(samples, 0, cells * sizeof(uint16_t));
    // No terrain.png is a flat track, not an error worth a log line.
    data_file *probe = data_open(name, "rb");
    if (!probe) return;
    data_close(probe);
    data_image img;
    memset(&img, 0, sizeof img);
    if (!data_image_load(name, &img)) return;
    if (img.width > 0 && img.height > 0 && img.pixels && img.channels >= 1 && img.channels <= 4) {
        for (int k = 0; k < terrain.size; k++) {
            // A smaller image repeats its last row and column; pixels beyond the grid in a larger
            // image are ignored.
            int y = k < img.height - 1 ? k : img.height - 1;
            for (int i = 0; i < terrain.size; i++) {
                int x = i < img.width - 1 ? i : img.width - 1;
                samples[i + (size_t)k * terrain.size] = terrain_image_grey(&img, x, y);
            }
            // The status line is updated once every 64 rows.
            if ((k & 63) == 0) track_status_update("Loading heights");
        }
    }
    data_image_free(&img);
}

// Inline samples after ':', two bytes each, low byte first. 0 when the data runs short.
static int terrain_inline_samples(data_file *f, uint16_t *samples) {
    int n = terrain.size;
    uint8_t *row = (uint8_t *)zv_alloc((size_t)n * 2);
    int ok = 1;
    for (int k = 0; k < n && ok; k++) {
        // A short row stops the read, and the caller treats it as a failure.
        if (data_read(f, row, n * 2) != n * 2) {
            ok = 0;
            break;
        }
        for (int i = 0; i < n; i++)
            samples[i + (size_t)k * n] = (uint16_t)(row[2 * i] | (row[2 * i + 1] << 8));
        if ((k & 63) == 0) track_status_update("Loading heights");
    }
    zv_free(row);
    return ok;
}

static int terrain_read_heightfield(const char *dir) {
    char name[TERRAIN_NAME_SIZE];
    snprintf(name, sizeof name, "%s/terrain.hf", dir);
    data_file *f = data_open(name, "rb");
    if (!f) {
        track_message("Can't open '%.950s'", name);
        return 0;
    }
    int n = 0;
    float s = 0, bottom = 0, top = 0;
    // The trailing space skips whitespace, so the next byte read is ':' for inline data.
    if (data_scanf(f, "%d %f %f %f ", &n, &s, &bottom, &top) != 4) {
        data_close(f);
        track_message("Bad height field parameters");
        track_message("Error reading heights");
        return 0;
    }
    // Beyond these bounds slopes and normals overflow a float; no real ground comes near them.
    if (n < TERRAIN_MIN_EXP || n > TERRAIN_MAX_EXP || !(s >= TERRAIN_MIN_SPACING) ||
        !(s <= TERRAIN_MAX_SPACING) || !(fabsf(bottom) <= TERRAIN_MAX_HEIGHT) ||
        !(fabsf(top) <= TERRAIN_MAX_HEIGHT)) {
        data_close(f);
        track_message("Bad height field parameters");
        track_log("terrain.hf: size exponent %d must be 1..12, spacing %g within %g..%g, heights "
                  "%g and %g within +-%g\n",
                  n, (double)s, (double)TERRAIN_MIN_SPACING, (double)TERRAIN_MAX_SPACING,
                  (double)bottom, (double)top, (double)TERRAIN_MAX_HEIGHT);
        return 0;
    }
    // What the grid takes is asked of the track's budget before any of it is allocated: a
    // header of a few bytes may ask for gigabytes.
    uint64_t side = ((uint64_t)1 << (n + 1)) + 1, cells_n = side * side;
    // Kept bytes cover two float tables plus the one-byte light map per cell, plus the 2^(2n) tile
    // map; the extra cells * 2 is the temporary sample array. For n = 12 that is 620,904,457 kept
    // plus 134,250,498 temporary.
    uint64_t kept = cells_n * (2 * sizeof(float) + 1) + ((uint64_t)1 << (2 * n));
    if (!track_budget_set(TRACK_BUDGET_GROUND, "its height field", kept + cells_n * 2)) {
        data_close(f);
        track_message("Error reading heights");
        return 0;
    }
    // The checks above use the same bounds as alloc, so alloc accepts these parameters.
    track_terrain_alloc(n, s);
    track_status_begin("Loading heights");
    size_t cells = (size_t)terrain.size * terrain.size;
    uint16_t *samples = (uint16_t *)zv_alloc(cells * sizeof(uint16_t));
    int ok = 1;
    // Any byte other than ':' after the header sends the loader to terrain.png.
    if (data_getc(f) == ':')
        ok = terrain_inline_samples(f, samples);
    else
        terrain_png_samples(dir, samples);
    data_close(f);
    if (!ok) {
        zv_free(samples);
        // Only the budget is cleared here; track_terrain_load frees the allocated terrain.
        track_budget_clear(TRACK_BUDGET_GROUND);
        track_message("Error reading heights");
        return 0;
    }
    terrain_samples_to_heights(samples, bottom, top);
    zv_free(samples);
    // With the samples freed, the budget drops back to what the terrain keeps.
    track_budget_set(TRACK_BUDGET_GROUND, "its height field", kept);
    memcpy(terrain.loaded_heights, terrain.heights, cells * sizeof(float));
    track_terrain_update_range();
    int cells_side = terrain.size - 1;
    if (zv_frontend.height_texture_create)
        terrain.height_texture = zv_frontend.height_texture_create(terrain.heights, terrain.size,
                                                                   cells_side, cells_side);
    track_status_done("Loading heights");
    // This closes the "Loading terrain" line opened by track_terrain_load.
    track_status_done("Loading terrain");
    return 1;
}

static int terrain_read_shadows(const char *dir) {
    char name[TERRAIN_NAME_SIZE];
    snprintf(name, sizeof name, "%s/shadows.pgm", dir);
    track_status_begin("Loading shadows");
    data_file *probe = data_open(name, "rb");
    // A missing shadows.pgm is not an error: the zeroed light map means full light everywhere.
    if (probe) {
        data_close(probe);
        data_image img;
        memset(&img, 0, sizeof img);
        if (!data_image_load(name, &img)) {
            track_message("Error reading shadows");
            return 0;
        }
        // The image must match the grid exactly and have 8-bit samples.
        if (img.width != terrain.size || img.height != terrain.size || img.bits != 8 ||
            img.channels < 1 || img.channels > 4) {
            track_log("Bad shadow dimensions (%dx%d)\n", img.width, img.height);
            data_image_free(&img);
            return 0;
        }
        const uint8_t *p = (const uint8_t *)img.pixels;
        size_t cells = (size_t)terrain.size * terrain.size;
        for (size_t i = 0; i < cells; i++)
            terrain.light_map[i] = (uint8_t)(255 - p[i * img.channels]);
        data_image_free(&img);
    }
    int cells_side = terrain.size - 1;
    if (zv_frontend.light_texture_create)
        terrain.light_texture = zv_frontend.light_texture_create(terrain.light_map, terrain.size,
                                                                 cells_side, cells_side);
    track_status_done("Loading shadows");
    if (track_verbose && zv_frontend.texture_memory)
        track_log("%lu bytes texture memory used before ground tiles loaded\n",
                  zv_frontend.texture_memory());
    return 1;
}

static int terrain_read_tiles(const char *dir) {
    char name[TERRAIN_NAME_SIZE];
    track_status_begin("Loading tileinfo");
    snprintf(name, sizeof name, "%s/tileinfo", dir);
    data_file *f = data_open(name, "rb");
    int ok;
    if (f) {
        ok = track_tiles_load_tileinfo(f);
        data_close(f);
        if (!ok) track_message("Error reading tileinfo");
    } else {
        snprintf(name, sizeof name, "%s/texturelist", dir);
        f = data_open(name, "rb");
        if (!f) {
            track_message("Can't open '%.950s'", name);
            return 0;
        }
        ok = track_tiles_load_texturelist(f);
        data_close(f);
        if (!ok) track_message("Error reading textures");
    }
    if (!ok) return 0;
    track_status_done("Loading tileinfo");
    if (track_verbose && zv_frontend.texture_memory)
        track_log("%lu bytes texture memory used after ground tiles loaded\n",
                  zv_frontend.texture_memory());

    track_status_begin("Loading tilemap");
    snprintf(name, sizeof name, "%s/tilemap", dir);
    f = data_open(name, "rb");
    if (!f) {
        track_message("Can't open '%.950s'", name);
        return 0;
    }
    ok = track_tilemap_load(f);
    data_close(f);
    if (!ok) return 0;
    track_status_done("Loading tilemap");
    return 1;
}

// Three T x T textures holding the test pattern until the renderer draws into them.
static void terrain_detail_textures(terrain_detail_level *level, const uint8_t *pattern, int t) {
    for (int i = 0; i < 3; i++)
        level->textures[i] =
            zv_frontend.rgb_texture_create ? zv_frontend.rgb_texture_create(pattern, t) : 0;
}

static uint8_t *terrain_test_pattern(int t) {
    uint8_t *rgb = (uint8_t *)zv_alloc((size_t)t * t * 3);
    // Eight squares per side; for example, t = 128 gives squares of 16 texels, inside a one-texel
    // blue border.
    int square = t / 8 > 0 ? t / 8 : 1;
    for (int y = 0; y < t; y++)
        for (int x = 0; x < t; x++) {
            uint8_t *p = rgb + ((size_t)y * t + x) * 3;
            if (x == 0 || y == 0 || x == t - 1 || y == t - 1) {
                p[0] = 0;
                p[1] = 0;
                p[2] = 255;
            } else {
                uint8_t v = (((x / square) + (y / square)) & 1) ? 255 : 0;
                p[0] = p[1] = p[2] = v;
            }
        }
    return rgb;
}

void track_terrain_make_detail_levels(void) {
    int k =
        terrain_texture_detail < 0 ? 0 : (terrain_texture_detail > 5 ? 5 : terrain_texture_detail);
    // k 0..5 gives t from 128 to 4096.
    int t = 128 << k;
    terrain.detail_texture_size = t;
    int c0, c1;
    float s = terrain.spacing;
    // Below unit spacing, c0 doubles until it spans at least 64 feet. For example, s = 0.25 gives
    // c0 = 256 and c1 = 1024. The 2^24 cap ends the loop for tiny spacings.
    if (s < 1) {
        c0 = 128;
        while ((float)c0 * s < 64 && c0 < (1 << 24))
            c0 *= 2;
        c1 = 4 * c0;
    } else {
        c0 = 64;
        c1 = 256;
    }
    int coverage[3], levels = 0;
    // Only coverages smaller than size are kept, and the last level always spans the whole grid.
    // For example, size 65 with s = 2 gives coverages 64 and 64.
    if (c0 < terrain.size) coverage[levels++] = c0;
    if (c1 < terrain.size) coverage[levels++] = c1;
    coverage[levels++] = terrain.size - 1;
    // Without a create callback the pattern stays null, and terrain_detail_textures stores 0
    // handles without reading it.
    uint8_t *pattern = zv_frontend.rgb_texture_create ? terrain_test_pattern(t) : nullptr;
    for (int l = 0; l < levels; l++) {
        terrain.detail[l].coverage = coverage[l];
        terrain_detail_textures(&terrain.detail[l], pattern, t);
        track_log("Detail level %d is %dx%d covering %dx%d height elements\n", l, t, t, coverage[l],
                  coverage[l]);
    }
    // The spare slot gets textures but coverage 0, which marks it unused.
    terrain.detail[TERRAIN_DETAIL_SPARE].coverage = 0;
    terrain_detail_textures(&terrain.detail[TERRAIN_DETAIL_SPARE], pattern, t);
    zv_free(pattern);
}

int track_terrain_load(const char *dir) {
    track_terrain_free();
    track_status_begin("Loading terrain");
    // Short-circuiting stops at the first failing step, so later files are never opened.
    if (!terrain_read_heightfield(dir) || !terrain_read_shadows(dir) || !terrain_read_tiles(dir)) {
        track_terrain_free();
        return 0;
    }
    track_status_begin("Creating terrain texture pyramid");
    track_terrain_make_detail_levels();
    track_status_done("Creating terrain texture pyramid");
    track_objects_decals_load(dir);
    return 1;
}
