// Gradients: the records, their actions, their placement and profile editing, and the four
// gradient brushes.
//
// Linear modes measure a point's distance along the segment (clamped to its ends), radial modes
// its distance from the segment's start. Paint moves the ground toward the profile's height
// there, Add toward the ground as it was at the last snapshot plus the profile's height; across
// the brush the ground goes that way as far as the falloff says (all the way inside Focus x
// Radius) and never back, so holding or going over a place again does not pile up.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/zv_alloc.h"
#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "track/track_objects_edit.h"
#include "track/track_terrain.h"

namespace {

// "Set From Terrain" keeps a sample unless it lies within this of the straight line from the
// last kept point to the next sample (ft): about the height field's own rounding.
const float THIN_TOLERANCE = 0.02f;
// Caps how many samples "Set From Terrain" takes. When a segment is longer than 65536 grid
// spacings, the step widens to L / 65536 so the sample buffer stays bounded.
const float SAMPLES_MAX = 65536;

// Gets the unit direction from start to end, and the length. A zero-length segment gets direction
// (1, 0), so projections onto it stay finite and clamp to 0..0.
void axes(const editor_gradient *g, float *ux, float *uz, float *length) {
    float dx = g->x1 - g->x0, dz = g->z1 - g->z0, l = std::sqrt(dx * dx + dz * dz);
    *length = l;
    *ux = l > 0 ? dx / l : 1, *uz = l > 0 ? dz / l : 0;
}

// Same as editor_gradient_selected, but it also shows "No gradient selected" when there is none,
// so actions can just return on null.
editor_gradient *need_selected(void) {
    editor_gradient *g = editor_gradient_selected();
    if (!g) editor_set_status("No gradient selected");
    return g;
}

// Appends first to grow the arrays and count, then shifts entries at..count-2 up by one and writes
// the new point at `at`. Example: count 3, at 1 gives count 4; 3 takes 2, 2 takes 1, then 1 is
// set. `at` must lie in 0..old count.
void insert_point(editor_gradient *g, int at, float distance, float height, int flag) {
    editor_gradient_add_point(g, distance, height, flag); // makes room at the end
    for (int i = g->count - 1; i > at; i--) {
        g->points[2 * i] = g->points[2 * i - 2];
        g->points[2 * i + 1] = g->points[2 * i - 1];
        g->flags[i] = g->flags[i - 1];
    }
    g->points[2 * at] = distance, g->points[2 * at + 1] = height, g->flags[at] = (uint8_t)flag;
}

// Shifts the later points down over `at` and drops the count; the arrays keep their capacity. `at`
// must be below count.
void remove_point(editor_gradient *g, int at) {
    for (int i = at; i + 1 < g->count; i++) {
        g->points[2 * i] = g->points[2 * i + 2];
        g->points[2 * i + 1] = g->points[2 * i + 3];
        g->flags[i] = g->flags[i + 1];
    }
    g->count--;
}

// Slope at point i for the curve (finite differences through its neighbours).
float tangent(const editor_gradient *g, int i) {
    // Neighbours are clamped, so end points get a one-sided difference. A non-positive distance
    // spread (duplicate distances) gives a flat slope. Example: points (0,0),(10,5),(20,5) give a
    // slope of 5/20 = 0.25 at point 1.
    int a = std::max(i - 1, 0), b = std::min(i + 1, g->count - 1);
    float dd = g->points[2 * b] - g->points[2 * a];
    return dd > 0 ? (g->points[2 * b + 1] - g->points[2 * a + 1]) / dd : 0;
}

float distance2(float x0, float z0, float x1, float z1) {
    return (x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0);
}

// Moves the ground of element (i, k) toward target, from its height at the last snapshot as
// far as f says, never back.
float toward(int i, int k, float h, float target, float f) {
    // The base is the height saved at the last undo snapshot, so f is measured from there, not
    // from the current height. Example: base 0, target 10, f 0.5 paints 5; if the ground is
    // already at 7, it stays 7. That is why repeated dabs do not pile up.
    float base = editor_undo_base(i, k);
    float painted = base + (target - base) * f;
    return std::fabs(painted - target) < std::fabs(h - target) ? painted : h;
}

} // namespace

// Euclidean length in the ground plane (ft).
float editor_gradient_length(const editor_gradient *g) {
    return std::sqrt(distance2(g->x0, g->z0, g->x1, g->z1));
}

// Null for index -1 and for any stale index, such as after editor_gradient_clear_all.
editor_gradient *editor_gradient_selected(void) {
    int i = editor.gradient;
    return i >= 0 && i < editor.gradient_count ? &editor.gradients[i] : nullptr;
}

int editor_gradient_add(float x0, float z0, float x1, float z1) {
    if (editor.gradient_count == editor.gradient_cap) {
        int cap = editor.gradient_cap ? editor.gradient_cap * 2 : 16;
        editor.gradients =
            (editor_gradient *)zv_realloc(editor.gradients, sizeof(editor_gradient) * (size_t)cap);
        editor.gradient_cap = cap;
    }
    editor_gradient *g = &editor.gradients[editor.gradient_count];
    memset(g, 0, sizeof *g);
    g->x0 = x0, g->z0 = z0, g->x1 = x1, g->z1 = z1;
    editor.gradient = editor.gradient_count++;
    editor.point = -1;
    return editor.gradient;
}

// The points and flags arrays grow together, doubling from 16. The flag is stored as 0 or 1.
// Nothing is sorted here; the caller keeps the distance order.
int editor_gradient_add_point(editor_gradient *g, float distance, float height, int flag) {
    if (g->count == g->cap) {
        int cap = g->cap ? g->cap * 2 : 16;
        g->points = (float *)zv_realloc(g->points, sizeof(float) * 2 * (size_t)cap);
        g->flags = (uint8_t *)zv_realloc(g->flags, (size_t)cap);
        g->cap = cap;
    }
    g->points[2 * g->count] = distance;
    g->points[2 * g->count + 1] = height;
    g->flags[g->count] = flag ? 1 : 0;
    return g->count++;
}

// Frees each profile's arrays but keeps the gradient array and its capacity for reuse; editor_stop
// frees the array itself.
void editor_gradient_clear_all(void) {
    for (int i = 0; i < editor.gradient_count; i++) {
        zv_free(editor.gradients[i].points);
        zv_free(editor.gradients[i].flags);
    }
    editor.gradient_count = 0;
    editor.gradient = editor.point = -1;
}

// Assumes points are sorted by distance. The search stops at the last span (i + 2 < n), so i + 1
// is always a valid point. Example: points (0,0),(10,4),(20,4) at d = 5 give i = 0, t = 0.5, and 2
// in Line mode.
float editor_gradient_profile(const editor_gradient *g, float d, int curve) {
    int n = g->count;
    if (n == 0) return 0;
    const float *p = g->points;
    if (d <= p[0]) return p[1];
    if (d >= p[2 * (n - 1)]) return p[2 * (n - 1) + 1];
    int i = 0;
    while (i + 2 < n && d > p[2 * (i + 1)])
        i++;
    float d0 = p[2 * i], d1 = p[2 * i + 2], h0 = p[2 * i + 1], h1 = p[2 * i + 3];
    float span = d1 - d0;
    // A zero-width span (duplicate distances) or a NaN span gives the later point's height instead
    // of dividing by zero.
    if (!(span > 0)) return h1;
    float t = (d - d0) / span;
    if (!curve) return h0 + (h1 - h0) * t;
    // Cubic Hermite through the points with their neighbours' slopes.
    float m0 = tangent(g, i) * span, m1 = tangent(g, i + 1) * span;
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * h0 + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * h1 +
           (t3 - t2) * m1;
}

// Distance runs along the segment and height across it by (uz, -ux). For a segment along +x, point
// (d, h) is drawn at (x0 + d, z0 - h). editor_gradient_drag inverts this mapping.
void editor_gradient_point_position(const editor_gradient *g, int point, float *x, float *z) {
    float ux, uz, l;
    axes(g, &ux, &uz, &l);
    float d = g->points[2 * point], h = g->points[2 * point + 1];
    // Across the segment on the side a copy goes to: (dz, -dx) / L.
    *x = g->x0 + ux * d + uz * h;
    *z = g->z0 + uz * d - ux * h;
}

void editor_gradient_new(void) {
    // The add selects the new gradient, which is what reset_profile then works on: a flat
    // two-point profile, 50 ft long.
    editor_gradient_add(editor.cx, editor.cz, editor.cx + 50, editor.cz);
    editor_gradient_reset_profile();
}

// Keeps the arrays and rewrites two zero-height points at 0 and the segment's length.
// editor_changed(0) marks the track modified but adds no dirty bit and no change count.
void editor_gradient_reset_profile(void) {
    editor_gradient *g = need_selected();
    if (!g) return;
    g->count = 0;
    editor_gradient_add_point(g, 0, 0, 0);
    editor_gradient_add_point(g, editor_gradient_length(g), 0, 0);
    editor.point = -1;
    editor_changed(0);
}

void editor_gradient_copy(void) {
    editor_gradient *g = need_selected();
    if (!g) return;
    // A struct copy of the record. Its points and flags pointers still reach the source profile,
    // which does not move when the gradient list is reallocated.
    editor_gradient from = *g; // the list may move as it grows
    float dx = from.x1 - from.x0, dz = from.z1 - from.z0, l = editor_gradient_length(&from);
    // Offsets the copy 10 ft across the segment toward (dz, -dx), the side that positive profile
    // heights are drawn on. A zero-length segment is shifted 10 ft along +x.
    float ox = l > 0 ? dz * 10 / l : 10, oz = l > 0 ? -dx * 10 / l : 0;
    int n = editor_gradient_add(from.x0 + ox, from.z0 + oz, from.x1 + ox, from.z1 + oz);
    editor_gradient *copy = &editor.gradients[n];
    for (int i = 0; i < from.count; i++)
        editor_gradient_add_point(copy, from.points[2 * i], from.points[2 * i + 1], from.flags[i]);
    editor_changed(0);
}

void editor_gradient_set_from_terrain(void) {
    editor_gradient *g = need_selected();
    if (!g || !track_terrain_present()) return;
    float ux, uz, l;
    axes(g, &ux, &uz, &l);
    float s = terrain.spacing;
    // The samples: every grid spacing below L, then L itself (a segment far longer than any
    // ground is sampled more coarsely).
    if (l / s > SAMPLES_MAX) s = l / SAMPLES_MAX;
    // Takes ceil(L / s) samples below L; the loop drops one that float rounding put at or past L.
    // Example: L = 25, s = 10 gives 0, 10, 20, then 25 (n = 4). L = 20 gives 0, 10, then 20. L = 0
    // gives the single point 0.
    int below = l > 0 ? (int)std::ceil(l / s) : 0;
    while (below > 0 && (float)(below - 1) * s >= l)
        below--;
    int n = below + 1;
    float *d = (float *)zv_alloc(sizeof(float) * 2 * (size_t)n);
    for (int i = 0; i < n; i++) {
        float t = i == n - 1 ? l : (float)i * s;
        d[2 * i] = t;
        d[2 * i + 1] = track_terrain_height(g->x0 + ux * t, g->z0 + uz * t);
    }
    g->count = 0;
    editor_gradient_add_point(g, d[0], d[1], 0);
    for (int i = 1; i < n; i++) {
        // Thinning: a middle sample is dropped when it lies within tolerance of the line from the
        // last kept point to the next sample. The first and last samples are always kept.
        // Distances strictly increase, so nd - ld is positive.
        if (i + 1 < n) {
            float ld = g->points[2 * (g->count - 1)], lh = g->points[2 * (g->count - 1) + 1];
            float nd = d[2 * i + 2], nh = d[2 * i + 3];
            float line = lh + (nh - lh) * (d[2 * i] - ld) / (nd - ld);
            if (std::fabs(d[2 * i + 1] - line) <= THIN_TOLERANCE) continue;
        }
        editor_gradient_add_point(g, d[2 * i], d[2 * i + 1], 0);
    }
    zv_free(d);
    editor.point = -1;
    editor_changed(0);
}

// Sets every point to the Height setting and keeps the distances, so the profile becomes level at
// that height.
void editor_gradient_flatten(void) {
    editor_gradient *g = need_selected();
    if (!g) return;
    for (int i = 0; i < g->count; i++)
        g->points[2 * i + 1] = editor.setting[EDITOR_HEIGHT];
    editor_changed(0);
}

// Needs a selected point inside the profile; otherwise nothing happens.
void editor_gradient_set_switch(int flag) {
    editor_gradient *g = need_selected();
    if (!g || editor.point < 0 || editor.point >= g->count) return;
    g->flags[editor.point] = flag ? 1 : 0;
    editor_changed(0);
}

void editor_gradient_snap_terrain(void) {
    editor_gradient *g = need_selected();
    if (!g || !track_terrain_present()) return;
    float ux, uz, l;
    axes(g, &ux, &uz, &l);
    float r = editor.setting[EDITOR_RADIUS];
    brush_area a;
    // Covers the segment's bounding box grown by the radius. The brush area is a square centred on
    // that box, with half its longer side as radius, so it covers the whole box.
    float x0 = std::min(g->x0, g->x1) - r, x1 = std::max(g->x0, g->x1) + r;
    float z0 = std::min(g->z0, g->z1) - r, z1 = std::max(g->z0, g->z1) + r;
    if (!editor_brush_area_at((x0 + x1) / 2, (z0 + z1) / 2, std::max(x1 - x0, z1 - z0) / 2, &a))
        return;
    editor_brush_begin(&a);
    int curve = editor.choice[EDITOR_SEGMENT_TYPE] == EDITOR_SEGMENT_CURVE;
    float s = terrain.spacing, lo = INFINITY, hi = -INFINITY;
    for (int k = a.k0; k <= a.k1; k++)
        for (int i = a.i0; i <= a.i1; i++) {
            // Grid node (i, k) sits at (i * s, k * s). The projection is clamped to the segment,
            // so the falloff uses distance to the nearest point on it, and the target is the
            // profile height there.
            float px = (float)i * s - g->x0, pz = (float)k * s - g->z0;
            float t = std::clamp(px * ux + pz * uz, 0.0f, l);
            float f = editor_falloff(std::sqrt(distance2(px, pz, ux * t, uz * t)));
            if (f <= 0) continue;
            float &h = terrain.heights[i + (size_t)k * terrain.size];
            h = editor_brush_allow(h, toward(i, k, h, editor_gradient_profile(g, t, curve), f));
            lo = std::min(lo, h), hi = std::max(hi, h);
        }
    // lo and hi stay infinite when no node was touched, and then the brush is not ended. Objects
    // are reseated over the box either way.
    if (lo <= hi) editor_brush_end(&a, lo, hi);
    track_objects_reseat(x0, z0, x1, z1);
}

// One tic of a gradient brush. The falloff is measured from the brush centre, not from the
// segment. Snapshot heights are fetched one row at a time into `base`, which is sized to the
// area's full width and indexed from the row's own start.
void editor_gradient_dab(float x, float z, int radial, int add) {
    editor_gradient *g = need_selected();
    brush_area a;
    if (!g || !editor_brush_area_at(x, z, editor.setting[EDITOR_RADIUS], &a)) return;
    editor_brush_begin(&a);
    float ux, uz, l;
    axes(g, &ux, &uz, &l);
    int curve = editor.choice[EDITOR_SEGMENT_TYPE] == EDITOR_SEGMENT_CURVE;
    int granularity = editor.choice[EDITOR_GRANULARITY];
    brush_falloff fall = editor_brush_falloff_now();
    float s = terrain.spacing, lo = INFINITY, hi = -INFINITY;
    float *base = (float *)zv_alloc(sizeof(float) * (size_t)(a.i1 - a.i0 + 1));
    for (int k = a.k0; k <= a.k1; k++) {
        int i0, i1;
        if (!editor_brush_row(&a, k, &i0, &i1)) continue;
        editor_undo_base_row(k, i0, i1, base);
        float bz = (float)k * s - z, pz = (float)k * s - g->z0;
        float *row = terrain.heights + (size_t)k * terrain.size;
        for (int i = i0; i <= i1; i++) {
            float bx = (float)i * s - x;
            float f = editor_brush_falloff_at(&fall, bx * bx + bz * bz);
            if (f <= 0) continue;
            float px = (float)i * s - g->x0;
            float d =
                radial ? std::sqrt(px * px + pz * pz) : std::clamp(px * ux + pz * uz, 0.0f, l);
            // Add mode raises the target by the snapshot height, so the profile rides on the
            // ground as it was at the last snapshot.
            float b = base[i - i0], target = editor_gradient_profile(g, d, curve) + (add ? b : 0);
            // Toward the target from the ground at the last snapshot, never back.
            float painted = b + (target - b) * f;
            float h = std::fabs(painted - target) < std::fabs(row[i] - target) ? painted : row[i];
            row[i] = editor_brush_allow_as(granularity, row[i], h);
            lo = std::min(lo, row[i]), hi = std::max(hi, row[i]);
        }
    }
    zv_free(base);
    if (lo <= hi) editor_brush_end(&a, lo, hi);
}

// ---- placement and profile editing --------------------------------------------------------------

void editor_gradient_placement_press(float x, float z) {
    // The selected gradient's start is tested before its end; only these two start a drag. A press
    // near another gradient's end only selects it, and a second press then drags.
    float r2 = editor_pick_radius() * editor_pick_radius();
    editor_gradient *g = editor_gradient_selected();
    if (g && distance2(x, z, g->x0, g->z0) <= r2) {
        editor.drag = EDITOR_DRAG_GRADIENT_START;
        return;
    }
    if (g && distance2(x, z, g->x1, g->z1) <= r2) {
        editor.drag = EDITOR_DRAG_GRADIENT_END;
        return;
    }
    for (int i = 0; i < editor.gradient_count; i++) {
        const editor_gradient *o = &editor.gradients[i];
        if (distance2(x, z, o->x0, o->z0) <= r2 || distance2(x, z, o->x1, o->z1) <= r2) {
            editor.gradient = i;
            editor.point = -1;
            return;
        }
    }
}

// Picks the nearest profile point within the pick radius, measured at its drawn position.
// Otherwise it may select a gradient, but it clears the drag, so segment ends cannot be moved in
// Edit mode.
void editor_gradient_edit_press(float x, float z) {
    editor_gradient *g = editor_gradient_selected();
    float best = editor_pick_radius() * editor_pick_radius();
    int pick = -1;
    for (int p = 0; g && p < g->count; p++) {
        float px, pz;
        editor_gradient_point_position(g, p, &px, &pz);
        float d = distance2(x, z, px, pz);
        if (d <= best) best = d, pick = p;
    }
    if (pick >= 0) {
        editor.point = pick;
        editor.drag = EDITOR_DRAG_PROFILE_POINT;
        return;
    }
    editor_gradient_placement_press(x, z); // elsewhere: choose a gradient by its ends
    editor.drag = EDITOR_DRAG_NONE;
}

void editor_gradient_drag(float x, float z) {
    editor_gradient *g = editor_gradient_selected();
    if (!g) return;
    if (editor.drag == EDITOR_DRAG_GRADIENT_START || editor.drag == EDITOR_DRAG_GRADIENT_END) {
        float before = editor_gradient_length(g);
        if (editor.drag == EDITOR_DRAG_GRADIENT_START)
            g->x0 = x, g->z0 = z;
        else
            g->x1 = x, g->z1 = z;
        // The profile stretches with its segment.
        float after = editor_gradient_length(g);
        // Distances scale with the length, so each point keeps its fraction of the segment.
        // Example: 50 to 100 ft moves a point at 25 to 50. A zero-length segment before the move
        // is not scaled, which avoids dividing by zero.
        if (before > 0)
            for (int i = 0; i < g->count; i++)
                g->points[2 * i] *= after / before;
        editor_changed(0);
    } else if (editor.drag == EDITOR_DRAG_PROFILE_POINT && editor.point >= 0 &&
               editor.point < g->count) {
        float ux, uz, l;
        axes(g, &ux, &uz, &l);
        int p = editor.point;
        float px = x - g->x0, pz = z - g->z0;
        float lo = p > 0 ? g->points[2 * (p - 1)] : 0;
        float hi = p + 1 < g->count ? g->points[2 * (p + 1)] : l;
        // The distance is clamped between the neighbours, keeping the order that
        // editor_gradient_profile needs. The last point's upper bound is the segment length.
        g->points[2 * p] = std::clamp(px * ux + pz * uz, std::min(lo, hi), std::max(lo, hi));
        // The pointer's component across the segment, the inverse of
        // editor_gradient_point_position: (ux d + uz h) uz - (uz d - ux h) ux = h.
        g->points[2 * p + 1] = px * uz - pz * ux;
        editor_changed(0);
    }
}

int editor_gradient_edit_key(int code) {
    editor_gradient *g = editor_gradient_selected();
    if (code == 'a') {
        if (!need_selected()) return 1;
        float ux, uz, l;
        axes(g, &ux, &uz, &l);
        // The pointer's projection is clamped to the segment. The new point goes after any point
        // at an equal distance, and takes the current profile height there, so in Line mode the
        // shape is unchanged.
        float d = std::clamp((editor.gx - g->x0) * ux + (editor.gz - g->z0) * uz, 0.0f, l);
        int at = 0;
        while (at < g->count && g->points[2 * at] <= d)
            at++;
        float h = editor_gradient_profile(
            g, d, editor.choice[EDITOR_SEGMENT_TYPE] == EDITOR_SEGMENT_CURVE);
        insert_point(g, at, d, h, 0);
        editor.point = at;
        editor_changed(0);
        return 1;
    }
    if (code == 'x' || code == 127) {
        // At least one point is always kept. Both keys return 1 even when nothing changed, so the
        // key counts as used.
        if (g && editor.point >= 0 && editor.point < g->count && g->count > 1) {
            remove_point(g, editor.point);
            editor.point = -1;
            editor_changed(0);
        }
        return 1;
    }
    return 0;
}
