// The height brushes. A dab changes only the elements under the brush and marks only their
// rectangle changed, so the height texture uploads those blocks and the mesh pyramid is
// brought up to date over that rectangle alone.
//
//   Raise / Lower  the ground rises (falls) by Strength ft per second of holding at the centre,
//                  less toward the rim as the falloff says (full inside Focus x Radius).
//   Smooth         each height moves toward the mean of its 3 x 3 neighbours, faster with a
//                  larger Strength.
//   Smudge         heights are carried along with the pointer's motion: each takes the height
//                  found behind it by the pointer's last step, fully at the centre at Strength 3.
//   Snap           heights move toward a target, Height above a reference: the highest ground
//                  under the brush when the stroke began ("Top"), the lowest ("Bottom"), or the
//                  ground under the pointer then, filling only ground below it ("Under Current")
//                  or cutting only ground above it ("Over Current").
//
// "Granularity" can hold every brush to raising only or lowering only.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/zv_alloc.h"
#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "track/track_mesh.h"
#include "track/track_objects_edit.h"
#include "track/track_terrain.h"

namespace {

// A copy of the heights a dab reads while it writes.
float *scratch;
size_t scratch_cap;

float *scratch_take(size_t n) {
    if (n > scratch_cap) {
        scratch = (float *)zv_realloc(scratch, n * sizeof(float));
        scratch_cap = n;
    }
    return scratch;
}

void shade_grow(int i0, int k0, int i1, int k1) {
    if (editor.draw_i1 < editor.draw_i0) {
        editor.draw_i0 = i0, editor.draw_k0 = k0, editor.draw_i1 = i1, editor.draw_k1 = k1;
    } else {
        editor.draw_i0 = std::min(editor.draw_i0, i0),
        editor.draw_k0 = std::min(editor.draw_k0, k0);
        editor.draw_i1 = std::max(editor.draw_i1, i1),
        editor.draw_k1 = std::max(editor.draw_k1, k1);
    }
    if (editor.shade_i1 < editor.shade_i0) {
        editor.shade_i0 = i0, editor.shade_k0 = k0, editor.shade_i1 = i1, editor.shade_k1 = k1;
        return;
    }
    editor.shade_i0 = std::min(editor.shade_i0, i0),
    editor.shade_k0 = std::min(editor.shade_k0, k0);
    editor.shade_i1 = std::max(editor.shade_i1, i1),
    editor.shade_k1 = std::max(editor.shade_k1, k1);
}

// Copies elements (i0 - m .. i1 + m) x (k0 - m .. k1 + m), clamped onto the grid at the edges,
// into the scratch; returns it with its row length.
float *copy_around(const brush_area *a, int m, int *stride) {
    int w = a->i1 - a->i0 + 1 + 2 * m, h = a->k1 - a->k0 + 1 + 2 * m, last = terrain.size - 1;
    float *c = scratch_take((size_t)w * (size_t)h);
    int x0 = a->i0 - m, inside0 = std::max(x0, 0), inside1 = std::min(a->i1 + m, last);
    for (int y = 0; y < h; y++) {
        int k = std::clamp(a->k0 - m + y, 0, last);
        const float *row = terrain.heights + (size_t)k * terrain.size;
        float *out = c + (size_t)y * w;
        for (int x = x0; x < inside0; x++)
            out[x - x0] = row[0];
        memcpy(out + (inside0 - x0), row + inside0,
               sizeof(float) * (size_t)(inside1 - inside0 + 1));
        for (int x = inside1 + 1; x <= a->i1 + m; x++)
            out[x - x0] = row[last];
    }
    *stride = w;
    return c;
}

// Bilinear height of the copy at copy coordinates (u, v), clamped inside it.
float sample(const float *c, int w, int h, float u, float v) {
    u = std::clamp(u, 0.0f, (float)(w - 1)), v = std::clamp(v, 0.0f, (float)(h - 1));
    int x = std::min((int)u, w - 2 > 0 ? w - 2 : 0), y = std::min((int)v, h - 2 > 0 ? h - 2 : 0);
    float fu = u - (float)x, fv = v - (float)y;
    int x1 = std::min(x + 1, w - 1), y1 = std::min(y + 1, h - 1);
    float a = c[(size_t)y * w + x] + (c[(size_t)y * w + x1] - c[(size_t)y * w + x]) * fu;
    float b = c[(size_t)y1 * w + x] + (c[(size_t)y1 * w + x1] - c[(size_t)y1 * w + x]) * fu;
    return a + (b - a) * fv;
}

struct dab_state {
    brush_area a;
    float lo, hi;
};

// The loop every brush shares: f is the falloff at each element, next its new height.
template <typename F> void each_element(dab_state *d, F next) {
    const brush_area &a = d->a;
    brush_falloff fall = editor_brush_falloff_now();
    int granularity = editor.choice[EDITOR_GRANULARITY];
    float s = terrain.spacing, lo = d->lo, hi = d->hi;
    int size = terrain.size;
    for (int k = a.k0; k <= a.k1; k++) {
        int i0, i1;
        if (!editor_brush_row(&a, k, &i0, &i1)) continue;
        float dz = (float)k * s - a.z, dz2 = dz * dz;
        float *row = terrain.heights + (size_t)k * size;
        for (int i = i0; i <= i1; i++) {
            float dx = (float)i * s - a.x;
            float f = editor_brush_falloff_at(&fall, dx * dx + dz2);
            if (f <= 0) continue;
            float h = editor_brush_allow_as(granularity, row[i], next(i, k, f, row[i]));
            row[i] = h;
            lo = h < lo ? h : lo, hi = h > hi ? h : hi;
        }
    }
    d->lo = lo, d->hi = hi;
}

} // namespace

int editor_brush_area_at(float x, float z, float radius, brush_area *a) {
    if (!track_terrain_present() || !std::isfinite(x) || !std::isfinite(z) || !(radius > 0))
        return 0;
    float s = terrain.spacing, last = (float)(terrain.size - 1);
    float i0 = std::floor((x - radius) / s), i1 = std::ceil((x + radius) / s);
    float k0 = std::floor((z - radius) / s), k1 = std::ceil((z + radius) / s);
    if (i1 < 0 || k1 < 0 || i0 > last || k0 > last) return 0;
    a->i0 = (int)std::max(i0, 0.0f), a->i1 = (int)std::min(i1, last);
    a->k0 = (int)std::max(k0, 0.0f), a->k1 = (int)std::min(k1, last);
    a->x = x, a->z = z, a->radius = radius;
    return 1;
}

void editor_brush_begin(brush_area *a) {
    editor_undo_touch(a->i0, a->k0, a->i1, a->k1);
    a->counter = terrain.change_counter;
}

void editor_brush_end(const brush_area *a, float lo, float hi) {
    track_terrain_mark_changed(a->i0, a->k0, a->i1, a->k1);
    if (lo < terrain.bottom) terrain.bottom = lo;
    if (hi > terrain.top) terrain.top = hi;
    track_mesh_update_region(a->i0, a->k0, a->i1, a->k1, a->counter);
    shade_grow(a->i0, a->k0, a->i1, a->k1);
    editor_changed(EDITOR_DIRTY_HEIGHTS);
}

float editor_brush_allow(float old, float value) {
    return editor_brush_allow_as(editor.choice[EDITOR_GRANULARITY], old, value);
}

brush_falloff editor_brush_falloff_now(void) {
    float r = editor.setting[EDITOR_RADIUS], inner = editor.setting[EDITOR_FOCUS] * r;
    return {r, r * r, inner, r > inner ? 1 / (r - inner) : 0};
}

int editor_brush_row(const brush_area *a, int k, int *i0, int *i1) {
    float s = terrain.spacing, dz = (float)k * s - a->z, chord = a->radius * a->radius - dz * dz;
    if (!(chord > 0)) return 0;
    float half = std::sqrt(chord);
    *i0 = std::max(a->i0, (int)std::ceil((a->x - half) / s));
    *i1 = std::min(a->i1, (int)std::floor((a->x + half) / s));
    return *i0 <= *i1;
}

float editor_brush_snap_reference(float x, float z) {
    int level = editor.choice[EDITOR_LEVEL];
    brush_area a;
    if (level == EDITOR_LEVEL_UNDER || level == EDITOR_LEVEL_OVER ||
        !editor_brush_area_at(x, z, editor.setting[EDITOR_RADIUS], &a))
        return track_terrain_present() ? track_terrain_height(x, z) : 0;
    float r = editor.setting[EDITOR_RADIUS], s = terrain.spacing;
    float best = level == EDITOR_LEVEL_TOP ? -INFINITY : INFINITY;
    for (int k = a.k0; k <= a.k1; k++)
        for (int i = a.i0; i <= a.i1; i++) {
            float dx = (float)i * s - x, dz = (float)k * s - z;
            if (dx * dx + dz * dz >= r * r) continue;
            float h = terrain.heights[i + (size_t)k * terrain.size];
            best = level == EDITOR_LEVEL_TOP ? std::max(best, h) : std::min(best, h);
        }
    return std::isfinite(best) ? best : track_terrain_height(x, z);
}

void editor_brush_dab(int mode, float x, float z, float mx, float mz, float dt) {
    dab_state d;
    float s = terrain.spacing, su = mx / s, sv = mz / s;
    if (mode == EDITOR_SMUDGE && (!std::isfinite(su + sv) || (su == 0 && sv == 0))) return;
    if (!editor_brush_area_at(x, z, editor.setting[EDITOR_RADIUS], &d.a)) return;
    editor_brush_begin(&d.a);
    d.lo = INFINITY, d.hi = -INFINITY;
    float strength = editor.setting[EDITOR_STRENGTH];
    if (mode == EDITOR_RAISE || mode == EDITOR_LOWER) {
        float rate = (mode == EDITOR_LOWER ? -strength : strength) * dt;
        each_element(&d, [&](int, int, float f, float h) { return h + rate * f; });
    } else if (mode == EDITOR_SMOOTH) {
        int w;
        const float *c = copy_around(&d.a, 1, &w);
        float rate = std::fabs(strength) * dt * 8;
        each_element(&d, [&](int i, int k, float f, float h) {
            const float *p = c + (size_t)(k - d.a.k0 + 1) * w + (i - d.a.i0 + 1);
            float mean =
                (p[-w - 1] + p[-w] + p[-w + 1] + p[-1] + p[0] + p[1] + p[w - 1] + p[w] + p[w + 1]) *
                (1.0f / 9.0f);
            return h + (mean - h) * std::min(1.0f, f * rate);
        });
    } else if (mode == EDITOR_SMUDGE) {
        int m = (int)std::ceil(std::max(std::fabs(su), std::fabs(sv))) + 1, w;
        m = std::min(m, terrain.size);
        const float *c = copy_around(&d.a, m, &w);
        int h = d.a.k1 - d.a.k0 + 1 + 2 * m;
        float carry = std::min(1.0f, std::fabs(strength) / 3);
        each_element(&d, [&](int i, int k, float f, float old) {
            float from =
                sample(c, w, h, (float)(i - d.a.i0 + m) - su, (float)(k - d.a.k0 + m) - sv);
            return old + (from - old) * f * carry;
        });
    } else if (mode == EDITOR_SNAP) {
        float target = editor.stroke_reference + editor.setting[EDITOR_HEIGHT];
        int level = editor.choice[EDITOR_LEVEL];
        float rate = std::fabs(strength) * dt * 4;
        each_element(&d, [&](int, int, float f, float h) {
            if ((level == EDITOR_LEVEL_UNDER && h >= target) ||
                (level == EDITOR_LEVEL_OVER && h <= target))
                return h;
            return h + (target - h) * std::min(1.0f, f * rate);
        });
    }
    if (d.lo <= d.hi) editor_brush_end(&d.a, d.lo, d.hi);
}

void editor_brush_restored(int i0, int k0, int i1, int k1) {
    unsigned counter = terrain.change_counter;
    int last = terrain.size - 1;
    track_terrain_mark_changed(0, 0, last, last);
    track_terrain_update_range();
    if (i1 < i0) i0 = i1 = k0 = k1 = 0;
    track_mesh_update_region(i0, k0, i1, k1, counter);
    float s = terrain.spacing;
    track_objects_reseat((float)i0 * s, (float)k0 * s, (float)i1 * s, (float)k1 * s);
    shade_grow(i0, k0, i1, k1);
    editor_changed(EDITOR_DIRTY_HEIGHTS);
}
