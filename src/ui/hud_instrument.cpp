// The instruments' geometry and the suspension history: needle angle, gear cell, lean band,
// map places and the per-tic suspension samples. No GL here.
#include "ui/hud.h"

#include <cmath>
#include <cstring>

#include "base/zv_shared.h"
#include "bike/bike.h"

namespace {

// Single-precision pi, used by the lean strip both to clamp the angle to [-PI, PI] and to space
// its points.
const float PI = 3.14159265358979f;

// Any NaN or infinity becomes 0, so one bad reading plots as a zero sample instead of spreading
// NaN through the graph.
float finite_or_zero(double v) {
    return std::isfinite(v) ? (float)v : 0.0f;
}

} // namespace

// The mapping is linear. At 0 rpm it gives -0.375 * 360 = -135 degrees, and each 1000 rpm adds
// 16.875 degrees, so 8000 rpm gives 0 and 16000 rpm gives 135. A non-finite rpm reads as 0.
float hud_needle_degrees(double rpm) {
    if (!std::isfinite(rpm)) rpm = 0;
    return (float)((rpm * 0.000046875 - 0.375) * 360);
}

void hud_gear_cell(int gear, float rect[4]) {
    // Cell 0 holds neutral, cell g gear g: the engine counts first gear from 0.
    int g = gear < 0 ? 0 : gear + 1;
    // The cells form a 3x3 grid in row-major order, and rect holds fractions of it. For example,
    // gear 3 gives g = 4, which is col 1 and row 1, so rect = (1/3, 1/3, 2/3, 2/3). The row wraps,
    // so g = 9 lands back on cell 0.
    int col = g % 3, row = (g / 3) % 3;
    rect[0] = col / 3.0f;
    rect[1] = row / 3.0f;
    rect[2] = (col + 1) / 3.0f;
    rect[3] = (row + 1) / 3.0f;
}

// The angle of the normal's x against its y. An upright normal (0, 1, z) gives 0, and the sign
// follows x. A non-finite x or y gives 0.
float hud_lean_angle(const float n[3]) {
    if (!std::isfinite(n[0]) || !std::isfinite(n[1])) return 0;
    return std::atan2(n[0], n[1]);
}

int hud_lean_strip(float a, float points[HUD_LEAN_POINTS][2][2]) {
    if (!std::isfinite(a)) a = 0;
    a = zv::clamp<float>(a, -PI, PI);
    // The strip gets up to 31 extra pairs at a full PI of lean, and never fewer than 2, so pairs -
    // 1 is never zero. For example, a = PI/2 gives 15 + 2 = 17 pairs, then the count is capped at
    // HUD_LEAN_POINTS.
    int pairs = (int)(std::fabs(a) * 31 / PI) + 2;
    if (pairs > HUD_LEAN_POINTS) pairs = HUD_LEAN_POINTS;
    // From the lean to the horizontal on the leaning side.
    float from = a >= 0 ? a - PI / 2 : PI / 2, to = a >= 0 ? -PI / 2 : a + PI / 2;
    // The angles step evenly from `from` to `to`, both ends included, and are measured from
    // straight up (sin gives x, cos gives y). Each pair is an inner point at radius 0.5 and an
    // outer point at radius 1, which together make a band.
    for (int i = 0; i < pairs; i++) {
        float th = from + (to - from) * (float)i / (float)(pairs - 1);
        float s = std::sin(th), c = std::cos(th);
        points[i][0][0] = 0.5f * s;
        points[i][0][1] = 0.5f * c;
        points[i][1][0] = s;
        points[i][1][1] = c;
    }
    return pairs;
}

// On zero, negative or NaN extent, or non-finite coordinates, this returns 0 and leaves *u and *v
// unchanged.
int hud_map_place(float x, float z, float extent, float *u, float *v) {
    if (!(extent > 0) || !std::isfinite(x) || !std::isfinite(z)) return 0;
    *u = x / extent;
    *v = z / extent;
    return 1;
}

// Returns the low-speed term's part of |v|*high + low. For example, v = 0.5, high = 2 and low = 1
// give 1 / 2 = 0.5. A zero or non-finite total gives 0.
float hud_damping_share(double v, double high, double low) {
    double d = std::fabs(v) * high + low;
    if (!std::isfinite(d) || d == 0) return 0;
    return finite_or_zero(low / d);
}

// Writes one fork and shock sample at s.index, then advances the index. Nothing is written when
// the graph is off, the slot is out of range, or the bike lacks its model or either joint.
void hud_suspension_sample(int slot) {
    if (!hud.graph || slot < 0 || slot >= BIKE_SLOTS) return;
    const bike_record *b = &bike_world.bikes[slot];
    if (!b->present || !b->m || !b->joint[BIKE_JOINT_FORK] || !b->joint[BIKE_JOINT_SWINGARM])
        return;
    hud_suspension &s = hud.suspension;
    // An out-of-range index clears the whole history and restarts at 0. The initial HUD_SAMPLES
    // value triggers this on the first call.
    if (s.index < 0 || s.index >= HUD_SAMPLES) {
        memset(&s, 0, sizeof s);
        s.index = 0;
    }
    const bike_applied &a = b->applied;
    int i = s.index;
    // Fork: 0 extended, 1 fully compressed. No travel leaves an empty plot.
    double travel = b->m->fork_travel;
    double p = dJointGetSliderPosition(b->joint[BIKE_JOINT_FORK]);
    double v = dJointGetSliderPositionRate(b->joint[BIKE_JOINT_FORK]);
    if (travel > 0 && std::isfinite(p) && std::isfinite(v)) {
        // Compression makes the slider position negative, so it is negated. For example, p = -0.1
        // with travel 0.4 gives 0.25.
        s.fork_position[i] = finite_or_zero(-p / travel);
        s.fork_speed[i] = finite_or_zero(v);
        // A negative rate counts as compression and picks the compression coefficients. Zero or
        // positive picks rebound.
        s.fork_share[i] = v < 0 ? hud_damping_share(v, a.fork_hs_comp, a.fork_ls_comp)
                                : hud_damping_share(v, a.fork_hs_reb, a.fork_ls_reb);
    } else {
        s.fork_position[i] = s.fork_speed[i] = s.fork_share[i] = 0;
    }
    // Shock: the swingarm's share of its range, its rate through the linkage.
    double range = b->m->linkage[2];
    double th = dJointGetHingeAngle(b->joint[BIKE_JOINT_SWINGARM]);
    double w = dJointGetHingeAngleRate(b->joint[BIKE_JOINT_SWINGARM]);
    if (range > 0 && std::isfinite(th) && std::isfinite(w)) {
        // The hinge angle is negated, scaled to the range and clamped to 0..1 before entering the
        // linkage curve. The shock's speed is the swingarm rate times the leverage at that point.
        float x = zv::clamp<float>(finite_or_zero(-th / range), 0, 1);
        bike_linkage l = bike_linkage_curve(b->m->linkage, x);
        double sv = w * l.leverage;
        s.shock_position[i] = x;
        s.shock_speed[i] = finite_or_zero(sv);
        s.shock_share[i] = sv < 0 ? hud_damping_share(sv, a.shock_hs_comp, a.shock_ls_comp)
                                  : hud_damping_share(sv, a.shock_hs_reb, a.shock_ls_reb);
    } else {
        s.shock_position[i] = s.shock_speed[i] = s.shock_share[i] = 0;
    }
    // Wraps to 0 after the last slot, so the oldest sample is the next one overwritten.
    s.index = i + 1 >= HUD_SAMPLES ? 0 : i + 1;
}
