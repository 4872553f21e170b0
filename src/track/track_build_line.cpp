// The builder's racing line: a closed Catmull-Rom spline through the path's points, resampled
// every foot, with each sample's width, banking, berm strength (from the curvature, smoothed so
// berms build up and fade out) and grade (the land along the line, smoothed twice over 121 ft
// so the riding surface never gets steep). Also the shapes of the features along it, and the
// geometry check every path passes before it is built.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "track/track_build.h"
#include "track/track_build_internal.h"

namespace {

const int SUB = 256; // dense spline samples per segment

double smooth01(double u) {
    if (u <= 0) return 0;
    if (u >= 1) return 1;
    return u * u * (3 - 2 * u);
}

void point_at(const track_path *p, int i, double *x, double *z) {
    i = ((i % p->count) + p->count) % p->count;
    *x = p->points[i].x;
    *z = p->points[i].z;
}

void spline_point(const track_path *p, int seg, double u, double *x, double *z) {
    double q[4][2];
    for (int k = 0; k < 4; k++)
        point_at(p, seg - 1 + k, &q[k][0], &q[k][1]);
    double u2 = u * u, u3 = u2 * u;
    for (int c = 0; c < 2; c++) {
        double v = 0.5 * ((2 * q[1][c]) + (-q[0][c] + q[2][c]) * u +
                          (2 * q[0][c] - 5 * q[1][c] + 4 * q[2][c] - q[3][c]) * u2 +
                          (-q[0][c] + 3 * q[1][c] - 3 * q[2][c] + q[3][c]) * u3);
        if (c == 0)
            *x = v;
        else
            *z = v;
    }
}

// The value of a per-point quantity at arc t: eased from one point's value to the next's.
double between(const build_work *g, double t, double (*of)(const track_path_point &)) {
    const track_path *p = g->path;
    int i = 0;
    while (i + 1 < p->count && g->point_t[i + 1] <= t)
        i++;
    double t0 = g->point_t[i], t1 = i + 1 < p->count ? g->point_t[i + 1] : g->length;
    double a = of(p->points[i]), b = of(p->points[(i + 1) % p->count]);
    double f = t1 > t0 ? smooth01((t - t0) / (t1 - t0)) : 0;
    return a + (b - a) * f;
}

double half_width_of(const track_path_point &q) {
    return q.width / 2;
}
double bank_of(const track_path_point &q) {
    return q.bank;
}

// Catmull-Rom over the points, then equal steps of about a foot.
void sample(build_work *g) {
    const track_path *p = g->path;
    int dense_n = p->count * SUB;
    double *dx = (double *)zv_alloc(sizeof(double) * (dense_n + 1));
    double *dz = (double *)zv_alloc(sizeof(double) * (dense_n + 1));
    double *dt = (double *)zv_alloc(sizeof(double) * (dense_n + 1));
    double len = 0;
    for (int i = 0; i <= dense_n; i++) {
        spline_point(p, i / SUB, (double)(i % SUB) / SUB, &dx[i], &dz[i]);
        if (i == dense_n) spline_point(p, 0, 0, &dx[i], &dz[i]);
        if (i > 0) len += hypot(dx[i] - dx[i - 1], dz[i] - dz[i - 1]);
        dt[i] = len;
        if (i % SUB == 0 && i / SUB < p->count) g->point_t[i / SUB] = len;
    }
    g->length = len;
    g->count = (int)floor(len / BUILD_SAMPLE_STEP);
    if (g->count < 8) g->count = 8;
    double step = len / g->count;
    g->line = (build_sample *)zv_alloc_zeroed((size_t)g->count, sizeof(build_sample));
    int j = 0;
    for (int i = 0; i < g->count; i++) {
        double t = i * step;
        while (j < dense_n - 1 && dt[j + 1] < t)
            j++;
        double span = dt[j + 1] - dt[j];
        double f = span > 0 ? (t - dt[j]) / span : 0;
        build_sample *s = &g->line[i];
        s->x = dx[j] + f * (dx[j + 1] - dx[j]);
        s->z = dz[j] + f * (dz[j + 1] - dz[j]);
        s->t = t;
    }
    zv_free(dx);
    zv_free(dz);
    zv_free(dt);
}

// Berm strength and the outside of each turn from the curvature.
void turns(build_work *g) {
    int n = g->count;
    double step = g->length / n;
    double *curv = (double *)zv_alloc(sizeof(double) * n);
    for (int i = 0; i < n; i++) {
        const build_sample &a = g->line[(i + n - 1) % n], &b = g->line[(i + 1) % n];
        double tx = b.x - a.x, tz = b.z - a.z, l = hypot(tx, tz);
        g->line[i].tx = l > 0 ? tx / l : 1;
        g->line[i].tz = l > 0 ? tz / l : 0;
    }
    const int span = 8;
    for (int i = 0; i < n; i++) {
        const build_sample &a = g->line[(i + n - span) % n], &b = g->line[(i + span) % n];
        double cross = a.tx * b.tz - a.tz * b.tx; // sin of the heading change
        curv[i] = cross / (2.0 * span * step);
    }
    const int window = 20;
    for (int i = 0; i < n; i++) {
        double sum = 0, signed_sum = 0;
        for (int k = -window; k <= window; k++) {
            double c = curv[(i + k + n) % n];
            sum += build_smoothstep(1.0 / 220.0, 1.0 / 70.0, fabs(c));
            signed_sum += c;
        }
        g->line[i].turn = sum / (2 * window + 1);
        // The left normal is (-tz, tx); with x east and z south a positive cross turns toward it.
        g->line[i].outside = signed_sum > 0 ? -1.0 : 1.0;
    }
    zv_free(curv);
}

} // namespace

double build_smoothstep(double a, double b, double v) {
    return smooth01((v - a) / (b - a));
}

double build_smooth01(double u) {
    return smooth01(u);
}

double build_ground_at(const build_work *g, double x, double z) {
    if (g->analytic) return track_build_ground(g->path->ground, x, z, g->extent);
    // The land as it lies: bilinear between the heights around the point.
    double u = x / g->spacing, v = z / g->spacing;
    int last = g->size - 1;
    u = u < 0 ? 0 : (u > last ? last : u);
    v = v < 0 ? 0 : (v > last ? last : v);
    int c = (int)u, k = (int)v;
    if (c >= last) c = last - 1;
    if (k >= last) k = last - 1;
    double fu = u - c, fv = v - k;
    const float *h = g->base;
    size_t s = (size_t)g->size;
    return (1 - fv) * ((1 - fu) * h[c + k * s] + fu * h[c + 1 + k * s]) +
           fv * ((1 - fu) * h[c + (k + 1) * s] + fu * h[c + 1 + (k + 1) * s]);
}

void build_line(build_work *g) {
    sample(g);
    turns(g);
    const track_path *p = g->path;
    int n = g->count;
    // Berm features: the tightest turn's berm, of the feature's height.
    for (int i = 0; i < n; i++)
        g->line[i].bank = between(g, g->line[i].t, bank_of);
    for (int pi = 0; pi < p->count; pi++)
        for (int f = 0; f < p->points[pi].feature_count; f++) {
            const track_path_feature &ft = p->points[pi].features[f];
            if (ft.kind != TRACK_FEATURE_BERM) continue;
            double t0 = g->point_t[pi] + ft.after;
            for (int i = 0; i < n; i++) {
                double u = g->line[i].t - t0;
                if (u < -20 || u > ft.length + 20) continue;
                // Full across the feature, easing in and out over 20 ft either side.
                double w = u < 0 ? smooth01((u + 20) / 20)
                                 : (u > ft.length ? 1 - smooth01((u - ft.length) / 20) : 1);
                if (w > g->line[i].turn) g->line[i].turn = w;
                g->line[i].bank += (ft.height - g->line[i].bank) * w;
            }
        }
    for (int i = 0; i < n; i++) {
        double t = g->line[i].t;
        // The start pad is wide from a little behind the gate line to 60 ft past it, then
        // narrows to the first turn; the lap's last corner opens into it.
        double wide = t < g->length / 2 ? 1.0 - build_smoothstep(60.0, 240.0, t)
                                        : build_smoothstep(g->length - 80.0, g->length - 15.0, t);
        double wp = between(g, t, half_width_of);
        double pad = g->pad_half > wp ? g->pad_half : wp;
        g->line[i].w = wp + (pad - wp) * wide;
        g->line[i].grade = build_ground_at(g, g->line[i].x, g->line[i].z);
    }
    double *tmp = (double *)zv_alloc(sizeof(double) * n);
    for (int pass = 0; pass < 2; pass++) {
        for (int i = 0; i < n; i++) {
            double sum = 0;
            for (int k = -60; k <= 60; k++)
                sum += g->line[(i + k + 60 * n) % n].grade;
            tmp[i] = sum / 121.0;
        }
        for (int i = 0; i < n; i++)
            g->line[i].grade = tmp[i];
    }
    zv_free(tmp);
}

// ---- features -----------------------------------------------------------------------------------

double build_feature_start(const build_work *g, int point, const track_path_feature &f) {
    return g->point_t[point] + f.after;
}

// The height a feature adds u feet past its start (0 outside it).
static double feature_shape(const track_path_feature &f, double u) {
    double H = f.height, L = f.length;
    if (u < 0 || u >= L) return 0;
    switch (f.kind) {
    case TRACK_FEATURE_TABLE:
        // The face ends in a lip that carries riders over the table.
        if (u < 22) return H * pow(u / 22, 1.4);
        if (u < L - 28) return H;
        return H * (1 - smooth01((u - (L - 28)) / 28));
    case TRACK_FEATURE_JUMP:
        if (u < 16) return H * pow(u / 16, 1.6);
        return H * (1 - smooth01((u - 16) / (L - 16)));
    case TRACK_FEATURE_DOUBLE:
    case TRACK_FEATURE_TRIPLE:
        // Fast riders jump from the lip to the next jump's back; slower ones roll the gaps, so
        // the faces stay gentle enough to ride up at walking pace without stuffing the front.
        if (u < 16) return H * pow(u / 16, 1.6); // steepening face with a lip
        if (u < 34) // a long back that lands riders who come up short of the next jump
            return H * (1 - smooth01((u - 16) / 18));
        if (u < 40) return 0;
        if (u < 56) return H * smooth01((u - 40) / 16);
        if (f.kind == TRACK_FEATURE_DOUBLE) return H * (1 - smooth01((u - 56) / (L - 56)));
        if (u < 74) return H * (1 - smooth01((u - 56) / 18));
        if (u < 80) return 0;
        if (u < 96) return H * smooth01((u - 80) / 16);
        return H * (1 - smooth01((u - 96) / (L - 96)));
    case TRACK_FEATURE_WHOOPS: {
        double s = sin(M_PI * u / 12.0);
        return H * s * s;
    }
    case TRACK_FEATURE_RHYTHM: {
        if (u >= L - 20) // the last bump's back is a long landing, not a drop to the flat
            return H * (1 - smooth01((u - (L - 20)) / 20));
        double s = sin(M_PI * u / 24.0);
        return H * s * s;
    }
    default:
        return 0;
    }
}

double build_feature_height(const build_work *g, double t) {
    const track_path *p = g->path;
    for (int i = 0; i < p->count; i++)
        for (int f = 0; f < p->points[i].feature_count; f++) {
            const track_path_feature &ft = p->points[i].features[f];
            double u = t - build_feature_start(g, i, ft);
            if (ft.kind != TRACK_FEATURE_BERM && u >= 0 && u < ft.length)
                return feature_shape(ft, u);
        }
    return 0;
}

int build_loose_at(const build_work *g, double t) {
    const track_path *p = g->path;
    for (int i = 0; i < p->count; i++)
        for (int f = 0; f < p->points[i].feature_count; f++) {
            const track_path_feature &ft = p->points[i].features[f];
            double u = t - build_feature_start(g, i, ft);
            if (ft.kind == TRACK_FEATURE_WHOOPS && u >= -5 && u < ft.length + 5) return 1;
        }
    // "loam" stretches: from a marked point to the next point that is not marked.
    for (int i = 0; i < p->count; i++) {
        if (!p->points[i].loam || (i > 0 && p->points[i - 1].loam)) continue;
        int e = i;
        while (e + 1 < p->count && p->points[e + 1].loam)
            e++;
        double t1 = e + 1 < p->count ? g->point_t[e + 1] : g->length;
        if (t > g->point_t[i] && t < t1) return 2;
    }
    return 0;
}

int track_build_preview(const track_path *p, double extent, float *xzw, int max) {
    if (p->count < TRACK_PATH_POINTS_MIN || p->count > TRACK_PATH_POINTS_MAX) return 0;
    build_work g;
    build_work_line(&g, p, extent);
    sample(&g);
    int n = 0;
    for (int i = 0; i < g.count && n < max; i += 4, n++) {
        xzw[3 * n] = (float)g.line[i].x;
        xzw[3 * n + 1] = (float)g.line[i].z;
        xzw[3 * n + 2] = (float)between(&g, g.line[i].t, half_width_of);
    }
    zv_free(g.line);
    return n;
}

// ---- the check ----------------------------------------------------------------------------------

int build_work_line(build_work *g, const track_path *p, double extent) {
    memset(g, 0, sizeof *g);
    g->path = p;
    g->extent = extent;
    g->spacing = TRACK_PATH_SPACING;
    g->size = (int)lround(extent / TRACK_PATH_SPACING) + 1;
    g->pad_half = p->slots * BUILD_SLOT_SPACING / 2 + 6;
    g->analytic = 1;
    return 1;
}

static int segments_cross(double ax, double az, double bx, double bz, double cx, double cz,
                          double dx, double dz) {
    auto side = [](double px, double pz, double qx, double qz, double rx, double rz) {
        return (qx - px) * (rz - pz) - (qz - pz) * (rx - px);
    };
    double d1 = side(cx, cz, dx, dz, ax, az), d2 = side(cx, cz, dx, dz, bx, bz);
    double d3 = side(ax, az, bx, bz, cx, cz), d4 = side(ax, az, bx, bz, dx, dz);
    return ((d1 > 0) != (d2 > 0)) && ((d3 > 0) != (d4 > 0));
}

// The point (1-based) whose stretch holds arc t.
static int point_of(const build_work *g, double t) {
    int i = 0;
    while (i + 1 < g->path->count && g->point_t[i + 1] <= t)
        i++;
    return i + 1;
}

int track_build_check(const track_path *p, double extent, char *why, size_t ws) {
    if (why && ws) why[0] = 0;
    if (p->count < TRACK_PATH_POINTS_MIN || p->count > TRACK_PATH_POINTS_MAX) {
        snprintf(why, ws, "A path needs %d to %d points, this one has %d", TRACK_PATH_POINTS_MIN,
                 TRACK_PATH_POINTS_MAX, p->count);
        return 0;
    }
    for (int i = 0; i < p->count; i++) {
        const track_path_point &q = p->points[i];
        if (!std::isfinite(q.x) || !std::isfinite(q.z) || !std::isfinite(q.width) ||
            !std::isfinite(q.bank) || q.width < TRACK_PATH_WIDTH_MIN ||
            q.width > TRACK_PATH_WIDTH_MAX || q.bank < 0 || q.bank > TRACK_PATH_BANK_MAX) {
            snprintf(why, ws, "Point %d: its position, width or bank is out of range", i + 1);
            return 0;
        }
        if (q.width > extent) {
            snprintf(why, ws, "Point %d: width %g ft is wider than the ground (%g ft)", i + 1,
                     q.width, extent);
            return 0;
        }
        const track_path_point &r = p->points[(i + 1) % p->count];
        if (hypot(r.x - q.x, r.z - q.z) < 10) {
            snprintf(why, ws, "Point %d: less than 10 ft from point %d", (i + 1) % p->count + 1,
                     i + 1);
            return 0;
        }
    }
    build_work g;
    build_work_line(&g, p, extent);
    sample(&g);
    int ok = 1;
    if (g.length < 400) {
        snprintf(why, ws, "The path is %.0f ft around; a lap needs at least 400 ft", g.length);
        ok = 0;
    }
    // The riding surface (and its shoulders) inside the ground, clear of the rim.
    const double margin = BUILD_RIM_CLEARANCE;
    for (int i = 0; i < g.count && ok; i++) {
        const build_sample &s = g.line[i];
        double hw = between(&g, s.t, half_width_of);
        if (s.x - hw < margin || s.z - hw < margin || s.x + hw > extent - margin ||
            s.z + hw > extent - margin) {
            snprintf(why, ws,
                     "Point %d: the track after it runs outside the ground (closer than %g ft "
                     "to its edge at x %.0f, z %.0f)",
                     point_of(&g, s.t), margin, s.x, s.z);
            ok = 0;
        }
    }
    // No crossing: segments of the line every 4 ft, each against every other one.
    const int stride = 4;
    for (int i = 0; i + stride <= g.count && ok; i += stride) {
        const build_sample &a = g.line[i], &b = g.line[(i + stride) % g.count];
        for (int k = i + 2 * stride; k + stride <= g.count + (i == 0 ? -stride : 0) && ok;
             k += stride) {
            const build_sample &c = g.line[k], &d = g.line[(k + stride) % g.count];
            if (segments_cross(a.x, a.z, b.x, b.z, c.x, c.z, d.x, d.z)) {
                snprintf(why, ws, "Point %d: the path after it crosses the path after point %d",
                         point_of(&g, c.t), point_of(&g, a.t));
                ok = 0;
            }
        }
    }
    // Stretches apart from each other: two places of the line further apart along it than
    // around must keep their riding surfaces and a shoulder between them.
    for (int i = 0; i < g.count && ok; i += stride) {
        const build_sample &a = g.line[i];
        double wa = between(&g, a.t, half_width_of);
        for (int k = i + stride; k < g.count && ok; k += stride) {
            const build_sample &b = g.line[k];
            double along = fmin(b.t - a.t, g.length - (b.t - a.t));
            double wb = between(&g, b.t, half_width_of);
            double need = wa + wb + 6;
            if (along < 3 * need) continue;
            if (hypot(a.x - b.x, a.z - b.z) < need) {
                snprintf(why, ws, "Point %d: the track after it runs into the track after point %d",
                         point_of(&g, b.t), point_of(&g, a.t));
                ok = 0;
            }
        }
    }
    // Features: inside the lap, clear of the start pad, one after another.
    double prev_end = 240;
    int prev_point = 0;
    for (int i = 0; i < p->count && ok; i++)
        for (int f = 0; f < p->points[i].feature_count && ok; f++) {
            const track_path_feature &ft = p->points[i].features[f];
            double t0 = build_feature_start(&g, i, ft), t1 = t0 + ft.length;
            if (t0 < prev_end) {
                if (prev_point)
                    snprintf(why, ws, "Point %d: its %s starts before the feature of point %d ends",
                             i + 1, track_feature_name(ft.kind), prev_point);
                else
                    snprintf(why, ws, "Point %d: its %s starts on the start pad (the first 240 ft)",
                             i + 1, track_feature_name(ft.kind));
                ok = 0;
            } else if (t1 > g.length - 100) {
                snprintf(why, ws, "Point %d: its %s runs past the lap line", i + 1,
                         track_feature_name(ft.kind));
                ok = 0;
            }
            prev_end = t1 + 10, prev_point = i + 1;
        }
    zv_free(g.line);
    return ok;
}
