// The ground type table: defaults, lookups and the friction / rolling-resistance curves.
#include "track/track_tiles.h"

#include <cmath>
#include <cstring>

#include "base/zv_alloc.h"
#include "track/track_terrain.h"

// The global type table: types is null and count is 0 when nothing is loaded.
tiles_state tiles;

void track_tiles_default_type(tiles_type *t) {
    // Zeroing first leaves the name empty and the slip function and transition at 0.
    memset(t, 0, sizeof *t);
    for (int i = 0; i < TILES_CURVE_POINTS; i++) {
        t->friction_speed[i] = TILES_FRICTION_EMPTY;
        t->friction_coef[i] = 1.0f;
        t->roll_speed[i] = TILES_ROLL_EMPTY;
        t->roll_light[i] = 5.0f;
        t->roll_full[i] = 15.0f;
    }
    // Point 0 at speed 1 and empty markers after it make constant curves: friction 1.0, roll 5
    // light and 15 full.
    t->friction_speed[0] = 1.0f;
    t->roll_speed[0] = 1.0f;
    for (int r = 0; r < TILES_ROOST_TYPES; r++) {
        tiles_roost *o = &t->roost[r];
        // Kind 0: no roost until a roost line or a loader enables the slot.
        o->kind = 0;
        o->texture = 0;
        o->count = 10;
        o->dig = 1;
        o->slip_threshold = 4;
        o->slow_angle = 1.5707964f;
        o->fast_angle = 0.19634955f;
        o->slow_speed = 0;
        o->fast_speed = 64;
        o->size = 0.25f;
        o->grow = 4;
        o->drag = 0.5f;
        o->vscale = 1;
        o->randomize = 15;
        for (int c = 0; c < 4; c++)
            o->colour[c] = 255;
        o->fade[0] = o->fade[1] = o->fade[2] = 0;
        o->fade[3] = -2;
    }
    tiles_erosion *e = &t->erosion;
    e->depth = 1;
    e->lower = 50;
    e->upper = 150;
    e->displacement = 2;
    e->radius = 4;
    e->inner_depth = 0.125f;
    e->inner_radius = 2;
    e->min_slope = -0.5f;
    e->max_slope = 0.5f;
    e->off_speed = 10;
    e->on_speed = 15;
    e->slip_lower = 0;
    e->slip_upper = 5;
    e->slip_base_scale = 1;
    e->slip_scale = 1.5f;
    e->downhill_scale = 0;
    // A single erosion limit at depth 0 with factors 1, matching limit_count 1.
    e->limit_depth[0] = 0;
    e->limit_outer[0] = 1;
    e->limit_inner[0] = 1;
    e->project_to_ground = 1;
    e->lateral_scale = 1;
    e->front_scale = 1;
    e->limit_count = 1;
}

// Only the type table goes; the terrain's tile map stays.
void track_tiles_free(void) {
    zv_free(tiles.types);
    tiles.types = nullptr;
    tiles.count = 0;
}

// One type with roost slot 0 enabled. With count 1, every type number resolves to it through
// track_tiles_type_get.
void track_tiles_set_default_table(void) {
    track_tiles_free();
    tiles.types = (tiles_type *)zv_alloc(sizeof(tiles_type));
    track_tiles_default_type(&tiles.types[0]);
    tiles.types[0].roost[0].kind = 1;
    tiles.types[0].transition = 0;
    tiles.count = 1;
}

// Tile column or row of a world coordinate, clamped onto the map; NaN gives 0.
static inline int tiles_index(float v, int last) {
    // The cell is floor(v / double_spacing). With spacing 4, v = 9.5 gives 2, and v = -3 gives -1,
    // clamped to 0. NaN fails the test and gives 0, and cells past last give last.
    double c = std::floor((double)v / (double)terrain.double_spacing);
    if (!(c >= 0)) return 0;
    return c > last ? last : (int)c;
}

int track_tile_at(float x, float z) {
    // A missing map, or a spacing that is not positive (including NaN), gives type 0. x picks the
    // column and z the row of a row-major map.
    if (!terrain.tile_map || terrain.size_exp < 1 || !(terrain.double_spacing > 0)) return 0;
    int side = 1 << terrain.size_exp;
    int c = tiles_index(x, side - 1);
    int r = tiles_index(z, side - 1);
    return terrain.tile_map[c + r * side];
}

// A number outside the table gives type 0. With no table, a static default built once on first use
// is returned; its roost slots are all kind 0.
const tiles_type *track_tiles_type_get(int type) {
    static tiles_type fallback;
    static int fallback_ready;
    if (tiles.count > 0 && tiles.types) {
        if (type < 0 || type >= tiles.count) type = 0;
        return &tiles.types[type];
    }
    if (!fallback_ready) {
        track_tiles_default_type(&fallback);
        fallback_ready = 1;
    }
    return &fallback;
}

const tiles_type *track_tiles_type_at(float x, float z) {
    return track_tiles_type_get(track_tile_at(x, z));
}

float track_tiles_friction(int type, float v) {
    const tiles_type *t = track_tiles_type_get(type);
    const float *sp = t->friction_speed, *co = t->friction_coef;
    // With no curve, or a speed below the first point (NaN included), the result is the first
    // coefficient.
    if (sp[0] == TILES_FRICTION_EMPTY || !(v >= sp[0])) return co[0];
    int k = 1;
    // Finds the first point faster than v; interpolation runs between points k-1 and k.
    while (k < TILES_CURVE_POINTS && !(sp[k] > v))
        k++;
    if (k == TILES_CURVE_POINTS || sp[k] == TILES_FRICTION_EMPTY) return co[k - 1];
    double a = sp[k - 1], b = sp[k], num, den;
    // Example: points (10, 1.0) and (20, 0.5) with v = 15. Linear gives f = 0.5 and 0.75. Squared
    // gives f = (225-100)/(400-100) ≈ 0.417 and about 0.79.
    if (t->slip_function == 1 || t->slip_function == 2) {
        num = (double)v - a;
        den = b - a;
    } else {
        num = (double)v * v - a * a;
        den = b * b - a * a;
    }
    // Negative or coinciding speeds can make the squared span empty: take the upper point.
    double f = den > 0 ? num / den : 1.0;
    // f is kept within 0..1, and NaN becomes 0.
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    return (float)(co[k - 1] + f * (co[k] - co[k - 1]));
}

void track_tiles_roll_resist(int type, float v, float *light, float *full) {
    const tiles_type *t = track_tiles_type_get(type);
    const float *sp = t->roll_speed;
    if (sp[0] == TILES_ROLL_EMPTY || !(v >= sp[0])) {
        *light = t->roll_light[0];
        *full = t->roll_full[0];
        return;
    }
    int k = 1;
    // The empty marker is 0, which is never greater than v, so the scan has to stop on it
    // explicitly.
    while (k < TILES_CURVE_POINTS && sp[k] != TILES_ROLL_EMPTY && !(sp[k] > v))
        k++;
    if (k == TILES_CURVE_POINTS || sp[k] == TILES_ROLL_EMPTY) {
        *light = t->roll_light[k - 1];
        *full = t->roll_full[k - 1];
        return;
    }
    double den = (double)sp[k] - sp[k - 1];
    // Linear in speed. Example: points (1, 5, 15) and (11, 7, 25) with v = 6 give f = 0.5, so
    // light 6 and full 20.
    double f = den > 0 ? ((double)v - sp[k - 1]) / den : 1.0;
    if (!(f >= 0)) f = 0;
    if (f > 1) f = 1;
    *light = (float)(t->roll_light[k - 1] + f * (t->roll_light[k] - t->roll_light[k - 1]));
    *full = (float)(t->roll_full[k - 1] + f * (t->roll_full[k] - t->roll_full[k - 1]));
}

int track_tiles_slip_function(int type) {
    return track_tiles_type_get(type)->slip_function;
}

const tiles_roost *track_tiles_roost_get(int type, int index) {
    // An out-of-range index uses slot 0.
    if (index < 0 || index >= TILES_ROOST_TYPES) index = 0;
    return &track_tiles_type_get(type)->roost[index];
}

const tiles_erosion *track_tiles_erosion_get(int type) {
    return &track_tiles_type_get(type)->erosion;
}
unsigned track_tiles_texture(int type) {
    return track_tiles_type_get(type)->texture;
}
int32_t track_tiles_transition(int type) {
    return track_tiles_type_get(type)->transition;
}
const char *track_tiles_name(int type) {
    return track_tiles_type_get(type)->name;
}

// Index of the first name that is `base` (len characters) followed by '.', or -1.
static int tiles_find_base(const char *const *names, int count, const char *base, size_t len) {
    // The name must continue with '.', so base "grass" matches "grass.png" but not "grassy.png".
    // An empty base never matches.
    if (len == 0) return -1;
    for (int j = 0; j < count; j++) {
        const char *n = names[j];
        if (n && strncmp(n, base, len) == 0 && n[len] == '.') return j;
    }
    return -1;
}

// Codes hold the base type in bits 16 and up, the other type in bits 8..15 and a 4-bit mask at the
// bottom. Example names "grass.png" (0), "dirt.png" (1) and "grass-dirt-1010.png" (2): entry 2
// gets 0<<16 | 1<<8 | 0b1010 = 266.
int32_t track_tiles_transition_code(const char *const *names, int count, int t) {
    // A type that is no transition points at itself: t = 3 gives 3<<16 | 3<<8 = 197376.
    int32_t self = (int32_t)(((uint32_t)t << 16) | ((uint32_t)t << 8));
    const char *name = (t >= 0 && t < count) ? names[t] : nullptr;
    if (!name) return self;
    const char *dash = strchr(name, '-');
    if (!dash) return self;
    int j = tiles_find_base(names, count, name, (size_t)(dash - name));
    if (j < 0) return self;
    uint32_t code = ((uint32_t)j << 16) | ((uint32_t)j << 8);
    const char *rest = dash + 1;
    // "base-altN" is a variant of the base and gets the base's own code, so "grass-alt2.png" gives
    // 0.
    if (strncmp(rest, "alt", 3) == 0 && rest[3] >= '0' && rest[3] <= '9') return (int32_t)code;
    // rest is other-mask.ext (or other.ext)
    size_t olen = strcspn(rest, "-.");
    int l = tiles_find_base(names, count, rest, olen);
    // An other-part that names no type gives -256.
    if (l < 0) return -256;
    code = ((uint32_t)j << 16) | ((uint32_t)l << 8);
    if (rest[olen] == '-') {
        const char *mask = rest + olen + 1;
        size_t mlen = strcspn(mask, ".");
        // The mask counts only when it is exactly four characters of 0 and 1; otherwise the code
        // has no mask bits.
        if (mlen == 4) {
            uint32_t bits = 0;
            int ok = 1;
            for (int i = 0; i < 4; i++) {
                if (mask[i] != '0' && mask[i] != '1') ok = 0;
                bits = (bits << 1) | (uint32_t)(mask[i] == '1');
            }
            if (ok) code |= bits;
        }
    }
    return (int32_t)code;
}
