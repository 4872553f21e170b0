// Grading the ground along the racing line. Every height element near the line takes its shape
// from the nearest line sample: the grade, the features, the berm on the outside of a turn, and
// shoulders that blend into the land within 28 ft of the riding surface's edge.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "track/track_build.h"
#include "track/track_build_internal.h"
#include "track/track_terrain.h"
#include "track/track_terrain_save.h"

namespace {

struct nearest_map {
    float *best;    // squared distance to the nearest line sample
    int *nearest;   // its index, -1 when none is near
    float *lateral; // signed distance to the left of the line
    float *along;   // distance along the line from the sample
};

// Nearest racing-line sample of every height element within 30 ft of the riding surface.
void stamp(const build_work *g, nearest_map *m) {
    size_t cells = (size_t)g->size * g->size;
    for (size_t i = 0; i < cells; i++) {
        m->best[i] = 1e30f;
        m->nearest[i] = -1;
    }
    double sp = g->spacing;
    for (int i = 0; i < g->count; i++) {
        const build_sample &s = g->line[i];
        double r = s.w + 30.0;
        int i0 = (int)floor((s.x - r) / sp), i1 = (int)ceil((s.x + r) / sp);
        int k0 = (int)floor((s.z - r) / sp), k1 = (int)ceil((s.z + r) / sp);
        i0 = i0 < 0 ? 0 : i0;
        k0 = k0 < 0 ? 0 : k0;
        i1 = i1 > g->size - 1 ? g->size - 1 : i1;
        k1 = k1 > g->size - 1 ? g->size - 1 : k1;
        for (int k = k0; k <= k1; k++)
            for (int c = i0; c <= i1; c++) {
                double px = c * sp - s.x, pz = k * sp - s.z;
                double d2 = px * px + pz * pz;
                size_t idx = (size_t)c + (size_t)k * g->size;
                if (d2 < m->best[idx] && d2 < r * r) {
                    m->best[idx] = (float)d2;
                    m->nearest[idx] = i;
                    m->lateral[idx] = (float)(-px * s.tz + pz * s.tx);
                    m->along[idx] = (float)(px * s.tx + pz * s.tz);
                }
            }
    }
}

double base_of(const build_work *g, int c, int k) {
    if (g->analytic)
        return track_build_ground(g->path->ground, c * g->spacing, k * g->spacing, g->extent);
    return g->base[(size_t)c + (size_t)k * g->size];
}

void shape(const build_work *g, const nearest_map *m, float *height) {
    int size = g->size;
    for (int k = 0; k < size; k++)
        for (int c = 0; c < size; c++) {
            size_t idx = (size_t)c + (size_t)k * size;
            int n = m->nearest[idx];
            if (n < 0) {
                if (g->analytic) height[idx] = (float)base_of(g, c, k);
                continue;
            }
            double base = base_of(g, c, k);
            const build_sample &s = g->line[n];
            double t = fmod(s.t + m->along[idx] + g->length, g->length);
            double d = m->lateral[idx], e = fabs(d), w = s.w;
            double surface =
                s.grade + build_feature_height(g, t) * (1 - build_smoothstep(w + 1, w + 7, e));
            double out = d * s.outside;
            double berm = 0;
            // Berms on the racing width only; the start pad's corner stays flat.
            if (out > 0 && s.turn > 0)
                berm = s.bank * s.turn * (1 - build_smoothstep(20, 40, w)) *
                       build_smoothstep(0.15 * w, w + 2, out);
            // None where the gate stands, so that its slots stand level across the start
            // (a start in a bend would otherwise put the outside gates up the berm).
            berm *= build_smoothstep(24, 30, t) *
                    (1 - build_smoothstep(g->length - 30, g->length - 24, t));
            surface += berm;
            double reach = berm > 0.5 ? 8.0 : 3.0;
            double blend = build_smoothstep(w + reach, w + 28, e);
            height[idx] = (float)(surface + (base - surface) * blend);
        }
    // The gate line is level across the whole pad: a rider on an outside gate would otherwise
    // stand on the slope of the ground beside the track and fall over before the drop. The strip
    // is narrow, so the last corner opening into the pad keeps its shape.
    const build_sample &st = g->line[0];
    // Along the pad the ground keeps the riding surface's own rise; only the slope across goes.
    int ahead = 0;
    while (ahead + 1 < g->count && g->line[ahead].t < 16)
        ahead++;
    double rise = ahead > 0 ? (g->line[ahead].grade - st.grade) / g->line[ahead].t : 0;
    double pad = g->pad_half;
    for (int k = 0; k < size; k++)
        for (int c = 0; c < size; c++) {
            double dx = c * g->spacing - st.x, dz = k * g->spacing - st.z;
            double along = dx * st.tx + dz * st.tz, across = fabs(dx * -st.tz + dz * st.tx);
            // The middle, where the lap's riders pass, keeps its shape.
            double keep = build_smoothstep(16, 26, across) *
                          (1 - build_smoothstep(pad - 4, pad + 6, across)) *
                          build_smoothstep(-16, -8, along) * (1 - build_smoothstep(14, 24, along));
            if (keep <= 0) continue;
            size_t idx = (size_t)c + (size_t)k * size;
            double level = st.grade + rise * along;
            height[idx] = (float)(height[idx] + (level - height[idx]) * keep);
        }
}

int role_at(const build_work *g, const nearest_map *m, int c, int k) {
    size_t idx = (size_t)c + (size_t)k * g->size;
    int n = m->nearest[idx];
    if (n < 0) return TRACK_ROLE_OUTSIDE;
    const build_sample &s = g->line[n];
    double e = fabs(m->lateral[idx]);
    if (e > s.w + 5) return TRACK_ROLE_OUTSIDE;
    if (e > s.w + 0.5) return TRACK_ROLE_EDGE;
    double t = fmod(s.t + m->along[idx] + g->length, g->length);
    int loose = build_loose_at(g, t);
    if (loose == 1) return TRACK_ROLE_EDGE;
    if (s.turn > 0.25 || loose == 2) return TRACK_ROLE_TURN;
    return TRACK_ROLE_SURFACE;
}

// The racing line every BUILD_LINE_STEP feet, its height from the graded grid.
char *centerline_text(const build_work *g, const float *h, size_t *len) {
    int points = (int)floor(g->length / BUILD_LINE_STEP);
    double step = g->length / points;
    size_t cap = 64 + (size_t)points * 64, n = 0;
    char *out = (char *)zv_alloc(cap);
    n += (size_t)snprintf(out + n, cap - n, "centerline 1\npoints %d\nlength %.3f\n", points,
                          g->length);
    int size = g->size;
    for (int i = 0; i < points; i++) {
        double at = i * step / (g->length / g->count);
        int a = (int)floor(at) % g->count, b = (a + 1) % g->count;
        double f = at - floor(at);
        const build_sample &sa = g->line[a], &sb = g->line[b];
        double x = sa.x + f * (sb.x - sa.x), z = sa.z + f * (sb.z - sa.z);
        double w = sa.w + f * (sb.w - sa.w);
        // Height from the graded grid (bilinear is close enough for a line description).
        double u = x / g->spacing, v = z / g->spacing;
        int c = (int)u, k = (int)v;
        double fu = u - c, fv = v - k;
        double y =
            (1 - fv) * ((1 - fu) * h[c + (size_t)k * size] + fu * h[c + 1 + (size_t)k * size]) +
            fv *
                ((1 - fu) * h[c + (size_t)(k + 1) * size] + fu * h[c + 1 + (size_t)(k + 1) * size]);
        n += (size_t)snprintf(out + n, cap - n, "%.3f %.3f %.3f %.3f\n", x, y, z, w);
    }
    *len = n;
    return out;
}

// A new ground's heights as they will be loaded: 16-bit samples over -20..100 ft, or over
// whole feet around the heights when they need more.
void quantise(terrain_state *t) {
    size_t cells = (size_t)t->size * t->size;
    float lo = t->heights[0], hi = t->heights[0];
    for (size_t i = 1; i < cells; i++)
        lo = fminf(lo, t->heights[i]), hi = fmaxf(hi, t->heights[i]);
    t->bottom = lo < -20 ? floorf(lo) - 1 : -20.0f;
    t->top = hi > 100 ? ceilf(hi) + 1 : 100.0f;
    for (size_t i = 0; i < cells; i++)
        t->heights[i] = (float)(t->bottom + ((double)t->top - t->bottom) *
                                                track_terrain_sample(t, t->heights[i]) / 65535.0);
}

} // namespace

double track_build_ground(int kind, double x, double z, double extent) {
    double edge = fmin(fmin(x, extent - x), fmin(z, extent - z));
    if (kind == TRACK_GROUND_HOLLOW) {
        // Rolling ground with higher rims: the arena lies in a hollow. The last 14 ft rise 50 ft
        // as a bank too steep to ride and higher than a rider at full speed can coast, so one who
        // leaves the track stops against the hills instead of riding off the edge of the world.
        double h = 10.0 + 6.0 * sin(x * 0.011 + 0.7) * cos(z * 0.008 - 0.4) +
                   3.5 * sin(x * 0.023 - z * 0.017 + 1.3) + 1.5 * sin(x * 0.061 + z * 0.047);
        h += 22.0 * (1.0 - build_smoothstep(0.0, 70.0, edge));
        h += 50.0 * (1.0 - build_smoothstep(0.0, 14.0, edge));
        return h;
    }
    double h = 0;
    if (kind == TRACK_GROUND_ROLLING) {
        // Low swells a few feet high some hundred feet apart.
        const double tau = 2 * M_PI;
        h = 2.5 * sin(x * tau / 173) * cos(z * tau / 211) + 1.5 * sin((x + 0.6 * z) * tau / 97) +
            1.0 * cos((0.8 * x - z) * tau / 131);
    }
    return h + 50.0 * build_smooth01(1 - edge / 14.0);
}

int track_build_shape(const track_path *p, terrain_state *t, int analytic_ground,
                      const uint8_t types[TRACK_ROLES], char **centerline, size_t *centerline_len) {
    if (!t->heights || !t->tile_map || t->size < 3) return 0;
    char why[TRACK_PATH_WHY_MAX];
    double extent = (double)t->spacing * (t->size - 1);
    if (!track_build_check(p, extent, why, sizeof why)) return 0;
    build_work g;
    build_work_line(&g, p, extent);
    g.spacing = t->spacing;
    g.size = t->size;
    g.analytic = analytic_ground;
    size_t cells = (size_t)t->size * t->size;
    float *land = nullptr;
    if (!analytic_ground) {
        land = (float *)zv_alloc(cells * sizeof(float));
        memcpy(land, t->heights, cells * sizeof(float));
        g.base = land;
    }
    build_line(&g);
    nearest_map m;
    m.best = (float *)zv_alloc(sizeof(float) * cells);
    m.nearest = (int *)zv_alloc(sizeof(int) * cells);
    m.lateral = (float *)zv_alloc(sizeof(float) * cells);
    m.along = (float *)zv_alloc(sizeof(float) * cells);
    stamp(&g, &m);
    shape(&g, &m, t->heights);
    if (analytic_ground) quantise(t);
    int side = 1 << t->size_exp;
    for (int r = 0; r < side; r++)
        for (int c = 0; c < side; c++) {
            int role = role_at(&g, &m, 2 * c + 1, 2 * r + 1);
            if (role == TRACK_ROLE_OUTSIDE && !analytic_ground) continue;
            t->tile_map[c + (size_t)r * side] = types[role];
        }
    *centerline = centerline_text(&g, t->heights, centerline_len);
    zv_free(m.best);
    zv_free(m.nearest);
    zv_free(m.lateral);
    zv_free(m.along);
    zv_free(land);
    zv_free(g.line);
    return 1;
}
