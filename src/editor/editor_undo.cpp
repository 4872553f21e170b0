// The undo ring, kept small. Eight whole-grid copies of a 1025-square grid would hold 32 MiB
// (512 MiB for a 4097-square one); a brush touches a few hundred of the grid's 32 x 32 tiles.
// Before a brush first changes a tile after a snapshot, the tile's heights are kept; a snapshot
// turns the kept tiles into a level: exactly what is needed to go back from it to the level
// before, each height XORed with the one before it (neighbouring heights share their leading
// bits, so most bytes become 0), split into byte planes and deflated.
#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "base/zv_alloc.h"
#include "editor/editor_modes.h"
#include "track/track_modified.h"
#include "track/track_terrain.h"

namespace {

const int TILE = 32;
const int TILE_CELLS = TILE * TILE;
const int LEVELS = 8;

struct undo_level {
    int tiles;       // tiles it restores (0: nothing to restore)
    uint32_t *index; // their numbers
    uint8_t *data;   // the heights before, encoded
    size_t data_len;
};

struct undo_ring {
    int side;          // tiles per side
    int grid;          // heights per side the ring was made for
    float **kept;      // per tile: its heights at the last snapshot, null when untouched since
    uint32_t *touched; // tiles with kept heights, in touch order
    int touched_count;
    undo_level level[LEVELS];
    int next, count, changed;
    size_t level_bytes;
} ring;

void level_free(undo_level *l) {
    ring.level_bytes -= l->data_len + (size_t)l->tiles * sizeof(uint32_t);
    zv_free(l->index);
    zv_free(l->data);
    memset(l, 0, sizeof *l);
}

void tile_bounds(uint32_t t, int *i0, int *k0, int *i1, int *k1) {
    int last = terrain.size - 1;
    *i0 = (int)(t % (uint32_t)ring.side) * TILE, *k0 = (int)(t / (uint32_t)ring.side) * TILE;
    *i1 = std::min(*i0 + TILE - 1, last), *k1 = std::min(*k0 + TILE - 1, last);
}

// The kept tiles as a level, and the kept copies released.
void level_make(undo_level *l) {
    int n = ring.touched_count;
    size_t words = (size_t)n * TILE_CELLS;
    uint32_t *raw = (uint32_t *)zv_alloc(words * 4 + 4);
    uint32_t p1 = 0, p2 = 0;
    for (int t = 0; t < n; t++) {
        float *kept = ring.kept[ring.touched[t]];
        for (int c = 0; c < TILE_CELLS; c++) {
            uint32_t bits;
            memcpy(&bits, &kept[c], 4);
            uint32_t e = bits - (2 * p1 - p2);
            raw[(size_t)t * TILE_CELLS + c] = (e << 1) ^ (uint32_t)((int32_t)e >> 31);
            p2 = p1, p1 = bits;
        }
        zv_free(kept);
        ring.kept[ring.touched[t]] = nullptr;
    }
    uint8_t *planes = (uint8_t *)zv_alloc(words * 4 + 1);
    for (size_t w = 0; w < words; w++)
        for (int b = 0; b < 4; b++)
            planes[(size_t)b * words + w] = (uint8_t)(raw[w] >> (8 * b));
    uLongf bound = compressBound((uLong)(words * 4));
    uint8_t *packed = (uint8_t *)zv_alloc(bound + 1);
    if (compress2(packed, &bound, planes, (uLong)(words * 4), 6) != Z_OK) bound = 0;
    l->tiles = bound ? n : 0;
    l->index = (uint32_t *)zv_alloc(sizeof(uint32_t) * (size_t)(n ? n : 1));
    memcpy(l->index, ring.touched, sizeof(uint32_t) * (size_t)n);
    l->data = (uint8_t *)zv_realloc(packed, bound ? bound : 1);
    l->data_len = bound;
    ring.level_bytes += l->data_len + (size_t)l->tiles * sizeof(uint32_t);
    ring.touched_count = 0;
    zv_free(raw);
    zv_free(planes);
}

// Writes a level's heights back into the terrain; the tiles' bounding rectangle goes out.
void level_restore(const undo_level *l, int *ri0, int *rk0, int *ri1, int *rk1) {
    *ri0 = *rk0 = terrain.size, *ri1 = *rk1 = -1;
    if (l->tiles <= 0) return;
    size_t words = (size_t)l->tiles * TILE_CELLS;
    uint8_t *planes = (uint8_t *)zv_alloc(words * 4);
    uLongf got = (uLongf)(words * 4);
    if (uncompress(planes, &got, l->data, (uLong)l->data_len) != Z_OK || got != words * 4) {
        zv_free(planes);
        return;
    }
    uint32_t p1 = 0, p2 = 0;
    int size = terrain.size;
    for (int t = 0; t < l->tiles; t++) {
        int i0, k0, i1, k1;
        tile_bounds(l->index[t], &i0, &k0, &i1, &k1);
        for (int c = 0; c < TILE_CELLS; c++) {
            size_t w = (size_t)t * TILE_CELLS + (size_t)c;
            uint32_t x = (uint32_t)planes[w] | (uint32_t)planes[words + w] << 8 |
                         (uint32_t)planes[2 * words + w] << 16 |
                         (uint32_t)planes[3 * words + w] << 24;
            uint32_t bits = ((x >> 1) ^ (0u - (x & 1))) + (2 * p1 - p2);
            p2 = p1, p1 = bits;
            int i = i0 + c % TILE, k = k0 + c / TILE;
            if (i > i1 || k > k1) continue;
            memcpy(&terrain.heights[i + (size_t)k * size], &bits, 4);
        }
        *ri0 = std::min(*ri0, i0), *rk0 = std::min(*rk0, k0);
        *ri1 = std::max(*ri1, i1), *rk1 = std::max(*rk1, k1);
    }
    zv_free(planes);
}

} // namespace

void editor_undo_free(void) {
    if (ring.kept)
        for (int t = 0; t < ring.side * ring.side; t++)
            zv_free(ring.kept[t]);
    zv_free(ring.kept);
    zv_free(ring.touched);
    for (undo_level &l : ring.level)
        level_free(&l);
    memset(&ring, 0, sizeof ring);
}

void editor_undo_start(void) {
    editor_undo_free();
    if (!track_terrain_present()) return;
    ring.grid = terrain.size;
    ring.side = (terrain.size + TILE - 1) / TILE;
    size_t tiles = (size_t)ring.side * (size_t)ring.side;
    ring.kept = (float **)zv_alloc_zeroed(tiles, sizeof(float *));
    ring.touched = (uint32_t *)zv_alloc(tiles * sizeof(uint32_t));
    ring.changed = 1; // the heights as loaded become the first level
    editor_undo_snapshot();
}

void editor_undo_touch(int i0, int k0, int i1, int k1) {
    if (!ring.kept || ring.grid != terrain.size) return;
    int last = terrain.size - 1, size = terrain.size;
    i0 = std::clamp(i0, 0, last) / TILE, i1 = std::clamp(i1, 0, last) / TILE;
    k0 = std::clamp(k0, 0, last) / TILE, k1 = std::clamp(k1, 0, last) / TILE;
    for (int tk = k0; tk <= k1; tk++)
        for (int ti = i0; ti <= i1; ti++) {
            uint32_t t = (uint32_t)(ti + tk * ring.side);
            if (ring.kept[t]) continue;
            float *kept = (float *)zv_alloc_zeroed(TILE_CELLS, sizeof(float));
            int a0, b0, a1, b1;
            tile_bounds(t, &a0, &b0, &a1, &b1);
            for (int k = b0; k <= b1; k++)
                memcpy(kept + (k - b0) * TILE, terrain.heights + a0 + (size_t)k * size,
                       sizeof(float) * (size_t)(a1 - a0 + 1));
            ring.kept[t] = kept;
            ring.touched[ring.touched_count++] = t;
        }
    ring.changed = 1;
}

int editor_undo_snapshot(void) {
    if (!ring.kept || !ring.changed) return 0;
    ring.changed = 0;
    undo_level *l = &ring.level[ring.next];
    level_free(l);
    level_make(l);
    int was_full = ring.count == LEVELS;
    ring.next = (ring.next + 1) % LEVELS;
    if (!was_full) ring.count++;
    // The oldest level left leads back to the one just dropped: nothing to keep there.
    if (was_full) level_free(&ring.level[ring.next]);
    track_modified &= ~TRACK_MODIFIED_SNAPSHOT;
    return 1;
}

int editor_undo_back(int *i0, int *k0, int *i1, int *k1) {
    if (ring.count < 2) return 0;
    editor_undo_snapshot();
    ring.next = (ring.next + LEVELS - 1) % LEVELS;
    ring.count--;
    level_restore(&ring.level[ring.next], i0, k0, i1, k1);
    level_free(&ring.level[ring.next]);
    ring.changed = 0;
    return 1;
}

float editor_undo_base(int i, int k) {
    int size = terrain.size;
    if (ring.kept && ring.grid == size) {
        const float *kept = ring.kept[(i / TILE) + (k / TILE) * ring.side];
        if (kept) return kept[(i % TILE) + (k % TILE) * TILE];
    }
    return terrain.heights[i + (size_t)k * size];
}

void editor_undo_base_row(int k, int i0, int i1, float *out) {
    int size = terrain.size;
    for (int i = i0; i <= i1;) {
        int end = std::min(i1, (i / TILE) * TILE + TILE - 1); // the rest of this tile's row
        const float *kept = ring.kept && ring.grid == size
                                ? ring.kept[(i / TILE) + (k / TILE) * ring.side]
                                : nullptr;
        const float *from =
            kept ? kept + (i % TILE) + (k % TILE) * TILE : terrain.heights + i + (size_t)k * size;
        memcpy(out + (i - i0), from, sizeof(float) * (size_t)(end - i + 1));
        i = end + 1;
    }
}

int editor_undo_levels(void) {
    return ring.count;
}

int editor_undo_changed(void) {
    return ring.changed;
}

size_t editor_undo_bytes(void) {
    size_t tiles = (size_t)ring.side * (size_t)ring.side;
    return ring.level_bytes + (size_t)ring.touched_count * TILE_CELLS * sizeof(float) +
           tiles * (sizeof(float *) + sizeof(uint32_t));
}
