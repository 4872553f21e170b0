// Encoding the terrain's files and baking its light map.
#include "track/track_terrain_save.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "data/data_image.h"
#include "track/track_terrain.h"

namespace {

// Turns a terrain_state back into the formats the loader reads: the terrain.hf header with inline
// samples, a 16-bit PNG, a shadows PGM and the raw tile map. It also bakes the light map from a
// sun direction. Heights are quantised to 16 bits against the terrain's own bottom..top range, the
// reverse of the loader's scaling. Shading combines a Lambert term from central-difference slopes
// with a march toward the sun that darkens blocked cells. Returned buffers come from zv_alloc and
// pass to the caller.
const double SHADE_REACH = 220.0; // ft along the sun ray that may cast a shadow
const double SHADE_STEP = 1.5;    // ft between samples along it

size_t cells(const terrain_state *t) {
    return (size_t)t->size * (size_t)t->size;
}

} // namespace

uint16_t track_terrain_sample(const terrain_state *t, float h) {
    double range = (double)t->top - (double)t->bottom;
    if (!(range > 0)) return 0;
    // The added 0.5 rounds to nearest; for example, bottom 0, top 100 and h = 50 give 32768. Flat
    // ground (zero range) encodes as all zeros.
    double v = ((double)h - t->bottom) / range * 65535.0 + 0.5;
    return (uint16_t)(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

uint8_t *track_terrain_encode_hf(const terrain_state *t, size_t *len) {
    if (!t->heights) return nullptr;
    char header[128];
    // %.9g keeps enough digits to round-trip a float. The header ends in "\n:" with samples right
    // after, matching the loader's ':' check.
    int hl = snprintf(header, sizeof header, "%d %.9g %.9g %.9g\n:", t->size_exp,
                      (double)t->spacing, (double)t->bottom, (double)t->top);
    uint8_t *out = (uint8_t *)zv_alloc((size_t)hl + cells(t) * 2);
    memcpy(out, header, (size_t)hl);
    uint8_t *p = out + hl;
    for (size_t i = 0; i < cells(t); i++) {
        uint16_t v = track_terrain_sample(t, t->heights[i]);
        *p++ = (uint8_t)(v & 0xff);
        *p++ = (uint8_t)(v >> 8);
    }
    *len = (size_t)hl + cells(t) * 2;
    return out;
}

int track_terrain_encode_png(const terrain_state *t, uint8_t **out, size_t *len) {
    if (!t->heights) return 0;
    data_image img = {};
    if (!data_image_alloc(&img, t->size, t->size, 1, 16)) return 0;
    uint16_t *px = (uint16_t *)img.pixels;
    for (size_t i = 0; i < cells(t); i++)
        px[i] = track_terrain_sample(t, t->heights[i]);
    int ok = data_image_encode_png(&img, out, len);
    data_image_free(&img);
    return ok;
}

uint8_t *track_terrain_encode_shadows(const terrain_state *t, size_t *len) {
    if (!t->light_map) return nullptr;
    char header[64];
    // P5 is binary greyscale PGM; the light map's shade is inverted back to brightness.
    int hl = snprintf(header, sizeof header, "P5\n%d %d\n255\n", t->size, t->size);
    uint8_t *out = (uint8_t *)zv_alloc((size_t)hl + cells(t));
    memcpy(out, header, (size_t)hl);
    for (size_t i = 0; i < cells(t); i++)
        out[hl + i] = (uint8_t)(255 - t->light_map[i]);
    *len = (size_t)hl + cells(t);
    return out;
}

uint8_t *track_terrain_encode_tilemap(const terrain_state *t, size_t *len) {
    if (!t->tile_map) return nullptr;
    size_t n = (size_t)1 << (2 * t->size_exp);
    uint8_t *out = (uint8_t *)zv_alloc(n);
    memcpy(out, t->tile_map, n);
    *len = n;
    return out;
}

int track_terrain_shade_reach(const terrain_state *t) {
    // Grid steps that cover SHADE_REACH, plus one; for example, s = 2 gives 111.
    return t->spacing > 0 ? (int)std::ceil(SHADE_REACH / t->spacing) + 1 : 0;
}

void track_terrain_shade(terrain_state *t, const float sun[3], int i0, int k0, int i1, int k1) {
    if (!t->heights || !t->light_map) return;
    int size = t->size, last = size - 1;
    i0 = std::clamp(i0, 0, last), i1 = std::clamp(i1, 0, last);
    k0 = std::clamp(k0, 0, last), k1 = std::clamp(k1, 0, last);
    double norm =
        std::sqrt((double)sun[0] * sun[0] + (double)sun[1] * sun[1] + (double)sun[2] * sun[2]);
    if (!(norm > 0)) return;
    double sx = sun[0] / norm, sy = sun[1] / norm, sz = sun[2] / norm;
    double horiz = std::hypot(sx, sz);
    double s = t->spacing, extent = t->extent, top = t->top;
    const float *h = t->heights;
    for (int k = k0; k <= k1; k++)
        for (int c = i0; c <= i1; c++) {
            size_t idx = (size_t)c + (size_t)k * size;
            // At the edges the difference becomes one-sided, and it is divided by the span
            // actually used.
            int cl = c > 0 ? c - 1 : c, cr = c < last ? c + 1 : c;
            int kl = k > 0 ? k - 1 : k, kr = k < last ? k + 1 : k;
            double dhdx = (h[cr + (size_t)k * size] - h[cl + (size_t)k * size]) / ((cr - cl) * s);
            double dhdz = (h[c + (size_t)kr * size] - h[c + (size_t)kl * size]) / ((kr - kl) * s);
            double nx = -dhdx, nz = -dhdz, nl = std::sqrt(nx * nx + 1 + nz * nz);
            double lambert = std::max(0.0, (nx * sx + sy + nz * sz) / nl);
            double lit = 1.0;
            // A sun straight overhead, or a face turned away from the sun, skips the march.
            if (horiz > 1e-9 && lambert > 0) {
                // Lifting the start by 0.05 ft keeps the ray from hitting its own cell.
                double x = c * s, z = k * s, y = h[idx] + 0.05;
                for (double d = SHADE_STEP; d < SHADE_REACH; d += SHADE_STEP) {
                    // d is horizontal distance, and the ray climbs sy / horiz feet per foot.
                    double px = x + sx / horiz * d, pz = z + sz / horiz * d;
                    double py = y + sy / horiz * d;
                    // Leaving the grid or rising above the highest height means nothing further
                    // can block the ray.
                    if (px < 0 || pz < 0 || px > extent || pz > extent || py > top) break;
                    int gi = std::min(last, (int)(px / s + 0.5));
                    int gk = std::min(last, (int)(pz / s + 0.5));
                    if (h[gi + (size_t)gk * size] > py) {
                        lit = 0.45;
                        break;
                    }
                }
            }
            // 0.32 is the ambient floor. For example, a fully facing but shadowed cell gives 255 ×
            // 0.626 ≈ 159.6, so light 160 and a stored shade of 95.
            double v = 255.0 * (0.32 + 0.68 * lambert * lit);
            int light = (int)(v > 255 ? 255 : v + 0.5);
            t->light_map[idx] = (uint8_t)(255 - light);
        }
}
