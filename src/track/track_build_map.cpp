// The overview map: the ground seen from above, x to the right and z down the picture, the
// track's dirt opaque and the grass around it see-through, made from the tile map so that what
// an author paints shows on it too.
#include <cctype>
#include <cstring>

#include "base/zv_alloc.h"
#include "data/data_image.h"
#include "track/track_build.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

namespace {

const int SIDE = TRACK_BUILD_MAP_SIDE;

// Samples the tile under the centre of map pixel (u, v); the tile map is 1 << size_exp tiles on a
// side. For example, with 128 tiles on a 256-pixel side, u = 3 gives (3.5 * 128) / 256 = 1.75,
// which is column 1.
int role_at(const terrain_state *t, const uint8_t types_role[256], int u, int v) {
    int tiles = 1 << t->size_exp;
    int c = (int)((u + 0.5) * tiles / SIDE), r = (int)((v + 0.5) * tiles / SIDE);
    return types_role[t->tile_map[(size_t)c + (size_t)r * tiles]];
}

} // namespace

// Matching is case-insensitive on at most 63 characters, and a null name counts as empty. The
// tests run in order, so a name holding both "grass" and "sand" is outside. A name matching none
// of the words, the empty one included, is riding surface.
int track_build_role_of_name(const char *name) {
    char low[64];
    size_t n = 0;
    for (; name && name[n] && n + 1 < sizeof low; n++)
        low[n] = (char)tolower((unsigned char)name[n]);
    low[n] = 0;
    if (strstr(low, "grass") || strstr(low, "water") || strstr(low, "snow"))
        return TRACK_ROLE_OUTSIDE;
    if (strstr(low, "sand") || strstr(low, "gravel")) return TRACK_ROLE_EDGE;
    if (strstr(low, "loam") || strstr(low, "mud")) return TRACK_ROLE_TURN;
    return TRACK_ROLE_SURFACE;
}

// Every one of the 256 entries is written. Indices at or beyond tiles.count, or any index when
// there is no types array, get the riding-surface role.
void track_build_roles_of_tiles(uint8_t types_role[256]) {
    for (int i = 0; i < 256; i++)
        types_role[i] =
            (uint8_t)(i < tiles.count && tiles.types ? track_build_role_of_name(tiles.types[i].name)
                                                     : TRACK_ROLE_SURFACE);
}

// The image is freed whether rendering and encoding succeed or not. The result is 0 if allocation,
// rendering or encoding fails.
int track_build_map_png(const terrain_state *t, const uint8_t types_role[256], uint8_t **png,
                        size_t *len) {
    data_image img = {};
    if (!data_image_alloc(&img, SIDE, SIDE, 4, 8)) return 0;
    int ok = track_build_map_rgba(t, types_role, (uint8_t *)img.pixels) &&
             data_image_encode_png(&img, png, len);
    data_image_free(&img);
    return ok;
}

// px must hold SIDE * SIDE * 4 bytes, in rows of RGBA. The function returns 0 without writing when
// heights or the tile map are missing or the grid is smaller than 3.
int track_build_map_rgba(const terrain_state *t, const uint8_t types_role[256], uint8_t *px) {
    if (!t->heights || !t->tile_map || t->size < 3) return 0;
    int last = t->size - 1;
    const float *h = t->heights;
    for (int v = 0; v < SIDE; v++)
        for (int u = 0; u < SIDE; u++) {
            int role = role_at(t, types_role, u, v);
            // Height elements are picked over size - 1 intervals. The slope is taken two elements
            // ahead; within two of the far edge it falls back to the same element, so the slope
            // there is zero and the pixel keeps the plain light of 1.
            int c = (int)((u + 0.5) * last / SIDE), k = (int)((v + 0.5) * last / SIDE);
            int cr = c < last - 1 ? c + 2 : c, kr = k < last - 1 ? k + 2 : k;
            double dx = h[cr + (size_t)k * t->size] - h[c + (size_t)k * t->size];
            double dz = h[c + (size_t)kr * t->size] - h[c + (size_t)k * t->size];
            // Slopes facing the upper left are lit, the others shaded.
            double lit = 1 - 0.25 * (dx + dz);
            // The light is held to 0.6..1.25. For example, dx + dz = -1 gives 1.25, and dx + dz =
            // 2 gives 0.5, which is raised to 0.6.
            lit = lit < 0.6 ? 0.6 : (lit > 1.25 ? 1.25 : lit);
            // A non-outside pixel with any 4-neighbour outside is drawn as a dark border.
            // Neighbours beyond the picture never count.
            int edge = 0;
            if (role != TRACK_ROLE_OUTSIDE)
                for (int d = 0; d < 4 && !edge; d++) {
                    // d = 0, 1, 2, 3 steps right, left, down and up.
                    int nu = u + (d == 0) - (d == 1), nv = v + (d == 2) - (d == 3);
                    if (nu >= 0 && nv >= 0 && nu < SIDE && nv < SIDE &&
                        role_at(t, types_role, nu, nv) == TRACK_ROLE_OUTSIDE)
                        edge = 1;
                }
            double r, g, b, a = 1;
            if (role == TRACK_ROLE_OUTSIDE)
                r = 0.16, g = 0.34, b = 0.14, a = 0.55;
            else if (edge)
                r = 0.18, g = 0.11, b = 0.06;
            else if (role == TRACK_ROLE_EDGE)
                r = 0.86, g = 0.74, b = 0.5;
            else if (role == TRACK_ROLE_TURN)
                r = 0.55, g = 0.38, b = 0.24;
            else
                r = 0.7, g = 0.52, b = 0.34;
            uint8_t *p = px + ((size_t)v * SIDE + u) * 4;
            double rgb[3] = {r * lit, g * lit, b * lit};
            for (int i = 0; i < 3; i++)
                p[i] = (uint8_t)(rgb[i] > 1 ? 255 : rgb[i] * 255 + 0.5);
            // Outside pixels get alpha 0.55 * 255 + 0.5, which is 140. All others get 255.
            p[3] = (uint8_t)(a * 255 + 0.5);
        }
    return 1;
}
