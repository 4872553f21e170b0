// Tilemap Edit: painting ground types ("Tile") onto the tile map. The tiles under the brush are
// those whose centre lies within Radius of the pointer; "SubMode" says which of them change:
//
//   Assign   every one.
//   Random   each with a chance per tic of falloff x Strength x tic length, so a short hold
//            scatters the type and a long one fills the brush, the rim last.
//   Flow     those lying in a hollow (their centre below the mean of the ground one tile around
//            by more than 1% of a tile's side): ruts, ditches, valley floors.
//   Flow2    the path water would run from the pointer: from the tile under it to its lowest
//            neighbour, downhill, for up to four brush radii.
//   Uphill   those whose ground is higher than the ground under the pointer at the press.
#include <algorithm>
#include <cmath>

#include "editor/editor_main.h"
#include "base/zv_shared.h"
#include "editor/editor_modes.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

namespace {

const float TIC = (float)zv::TIC;

int tile_side(void) {
    return 1 << terrain.size_exp;
}

// Height at the centre of tile (c, r), and the mean of the ground one tile around it.
float centre_height(int c, int r) {
    return terrain.heights[(size_t)(2 * c + 1) + (size_t)(2 * r + 1) * terrain.size];
}

float ring_mean(int c, int r) {
    int last = terrain.size - 1, x = 2 * c + 1, z = 2 * r + 1;
    float sum = 0;
    for (int dz = -2; dz <= 2; dz += 2)
        for (int dx = -2; dx <= 2; dx += 2)
            if (dx || dz)
                sum += terrain.heights[(size_t)std::clamp(x + dx, 0, last) +
                                       (size_t)std::clamp(z + dz, 0, last) * terrain.size];
    return sum / 8;
}

float next_chance(void) {
    editor.rng = editor.rng * 1664525u + 1013904223u;
    return (float)(editor.rng >> 8) / 16777216.0f;
}

void set_tile(int c, int r, int type) {
    uint8_t *t = &terrain.tile_map[(size_t)c + (size_t)r * tile_side()];
    if (*t == type) return;
    *t = (uint8_t)type;
    if (editor.tile_i1 < editor.tile_i0) {
        editor.tile_i0 = editor.tile_i1 = c, editor.tile_k0 = editor.tile_k1 = r;
    } else {
        editor.tile_i0 = std::min(editor.tile_i0, c), editor.tile_i1 = std::max(editor.tile_i1, c);
        editor.tile_k0 = std::min(editor.tile_k0, r), editor.tile_k1 = std::max(editor.tile_k1, r);
    }
    editor.tiles_changed++;
    editor_changed(EDITOR_DIRTY_TILES);
}

int chosen_type(void) {
    int last = tiles.count - 1, t = (int)editor.setting[EDITOR_TILE];
    return t < 0 ? 0 : (t > last ? last : t);
}

void flow_path(float x, float z, int type) {
    int side = tile_side();
    float t = terrain.double_spacing;
    int c = std::clamp((int)std::floor(x / t), 0, side - 1);
    int r = std::clamp((int)std::floor(z / t), 0, side - 1);
    int steps = (int)(editor.setting[EDITOR_RADIUS] * 4 / t) + 1;
    for (int s = 0; s < steps; s++) {
        set_tile(c, r, type);
        int bc = c, br = r;
        float best = centre_height(c, r);
        for (int dr = -1; dr <= 1; dr++)
            for (int dc = -1; dc <= 1; dc++) {
                int nc = c + dc, nr = r + dr;
                if ((!dc && !dr) || nc < 0 || nr < 0 || nc >= side || nr >= side) continue;
                float h = centre_height(nc, nr);
                if (h < best) best = h, bc = nc, br = nr;
            }
        if (bc == c && br == r) return; // a pit: the water stays
        c = bc, r = br;
    }
}

} // namespace

void editor_tiles_mode_press(float x, float z) {
    editor.stroke_reference = track_terrain_present() ? track_terrain_height(x, z) : 0;
}

void editor_tiles_mode_dab(float x, float z) {
    if (!track_terrain_present() || !terrain.tile_map || tiles.count <= 0) return;
    int type = chosen_type(), sub = editor.choice[EDITOR_SUBMODE];
    if (sub == EDITOR_SUB_FLOW2) {
        flow_path(x, z, type);
        return;
    }
    int side = tile_side();
    float t = terrain.double_spacing, radius = editor.setting[EDITOR_RADIUS];
    int c0 = std::max(0, (int)std::floor((x - radius) / t));
    int c1 = std::min(side - 1, (int)std::floor((x + radius) / t));
    int r0 = std::max(0, (int)std::floor((z - radius) / t));
    int r1 = std::min(side - 1, (int)std::floor((z + radius) / t));
    float rate = std::fabs(editor.setting[EDITOR_STRENGTH]) * TIC;
    for (int r = r0; r <= r1; r++)
        for (int c = c0; c <= c1; c++) {
            float dx = ((float)c + 0.5f) * t - x, dz = ((float)r + 0.5f) * t - z;
            float f = editor_falloff(std::sqrt(dx * dx + dz * dz));
            if (f <= 0) continue;
            int paint = 1;
            if (sub == EDITOR_SUB_RANDOM)
                paint = next_chance() < f * rate;
            else if (sub == EDITOR_SUB_FLOW)
                paint = ring_mean(c, r) - centre_height(c, r) > 0.01f * t;
            else if (sub == EDITOR_SUB_UPHILL)
                paint = centre_height(c, r) > editor.stroke_reference;
            if (paint) set_tile(c, r, type);
        }
}

void editor_tiles_changed_all(void) {
    int last = tile_side() - 1;
    editor.tile_i0 = editor.tile_k0 = 0;
    editor.tile_i1 = editor.tile_k1 = last;
    editor.tiles_changed++;
}
