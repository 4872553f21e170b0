// Starter lines: the path through the checkpoints and its speeds, the starter rider, and what is
// kept of its laps. The ride itself runs through the session's tic (session_starter.cpp).
#include "robot/robot_starter.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "bike/bike.h"
#include "platform/platform.h"
#include "race/race.h"
#include "robot/robot.h"
#include "robot/robot_race.h"
#include "track/track_gates.h"
#include "track/track_status.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

namespace {

const char *const STEP = "Making starter lines";
const double SAMPLE_STEP = 5.0; // ft between path samples
const double START_SPEED = 10;  // ft/s the path's speeds rise from at the start

struct skill_speeds {
    double grip;         // share of the ground's friction used in corners
    double top;          // ft/s
    double rough;        // ft/s over jumps and bumps
    double brake, accel; // ft/s^2 toward a slower place and after it
};
// The rider follows its path closely enough to use the grip and speeds the default track's
// lines are laid out with.
const skill_speeds SKILLS[3] = {
    {0.30, 20, 14, 8, 6}, {0.38, 26, 17, 10, 8}, {0.46, 32, 20, 12, 10}};

char problem[256];

struct point_list {
    double *x, *z, *dx, *dz; // position and unit direction of travel
    int *checkpoint;         // -1 for the start
    int count, cap;
};

int points_add(point_list *p, double x, double z, double dx, double dz, int cp) {
    if (p->count >= p->cap) {
        int cap = p->cap ? p->cap * 2 : 64;
        double **arrays[4] = {&p->x, &p->z, &p->dx, &p->dz};
        for (double **a : arrays) {
            double *t = (double *)zv_realloc(*a, sizeof(double) * (size_t)cap);
            if (!t) return 0;
            *a = t;
        }
        int *t = (int *)zv_realloc(p->checkpoint, sizeof(int) * (size_t)cap);
        if (!t) return 0;
        p->checkpoint = t;
        p->cap = cap;
    }
    p->x[p->count] = x;
    p->z[p->count] = z;
    p->dx[p->count] = dx;
    p->dz[p->count] = dz;
    p->checkpoint[p->count++] = cp;
    return 1;
}

void points_free(point_list *p) {
    zv_free(p->x);
    zv_free(p->z);
    zv_free(p->dx);
    zv_free(p->dz);
    zv_free(p->checkpoint);
    memset(p, 0, sizeof *p);
}

int inside_terrain(double x, double z) {
    return std::isfinite(x) && std::isfinite(z) && x > 1 && z > 1 && x < terrain.extent - 1 &&
           z < terrain.extent - 1;
}

// The start spot, then every checkpoint of the first lap and LAPS_MAX + 1 normal laps in riding
// order, each with the direction it is crossed in.
int gate_points(point_list *out, double sx, double sz, double heading) {
    if (!points_add(out, sx, sz, -std::sin(heading), -std::cos(heading), -1)) return 0;
    int entries = gates.first_count + (ROBOT_STARTER_LAPS_MAX + 1) * gates.normal_count;
    for (int i = 0; i < entries; i++) {
        int e = i < gates.first_count
                    ? i
                    : gates.first_count + (i - gates.first_count) % gates.normal_count;
        int cp = track_gates_sequence_checkpoint(e);
        if (cp < 0 || cp >= gates.checkpoint_count) continue;
        const gates_checkpoint *c = &gates.checkpoints[cp];
        if (!inside_terrain(c->origin[0], c->origin[2])) {
            robot_starter_set_problem(
                "Starter lines: checkpoint %d lies outside the terrain; robots stay held", cp);
            return 0;
        }
        double px = out->x[out->count - 1], pz = out->z[out->count - 1];
        double dx = c->direction[0], dz = c->direction[2], l = std::hypot(dx, dz);
        if (!(l > 1e-6) || !std::isfinite(l)) {
            dx = c->origin[0] - px;
            dz = c->origin[2] - pz;
            l = std::hypot(dx, dz);
        }
        if (!(l > 1e-6)) continue; // the same place again
        if (std::hypot(c->origin[0] - px, c->origin[2] - pz) < 1) continue;
        if (!points_add(out, c->origin[0], c->origin[2], dx / l, dz / l, cp)) return 0;
    }
    return out->count >= 2;
}

// Samples every SAMPLE_STEP ft along Hermite curves from point to point, each leaving and
// reaching its points along their directions; *count receives the sample count.
robot_sample *sample_path(const point_list *p, int *count) {
    int cap = 1024, n = 0;
    robot_sample *s = (robot_sample *)zv_alloc(sizeof(robot_sample) * (size_t)cap);
    if (!s) return nullptr;
    double carried = 0, lx = p->x[0], lz = p->z[0];
    s[n++] = {{(float)lx, track_terrain_height((float)lx, (float)lz), (float)lz}, 0, 0};
    for (int k = 0; k + 1 < p->count; k++) {
        double ax = p->x[k], az = p->z[k], bx = p->x[k + 1], bz = p->z[k + 1];
        double chord = std::hypot(bx - ax, bz - az);
        double m0x = p->dx[k] * chord, m0z = p->dz[k] * chord;
        double m1x = p->dx[k + 1] * chord, m1z = p->dz[k + 1] * chord;
        int steps = (int)std::ceil(chord * 4) + 1;
        for (int i = 1; i <= steps; i++) {
            double t = (double)i / steps, t2 = t * t, t3 = t2 * t;
            double h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2,
                   h11 = t3 - t2;
            double x = h00 * ax + h10 * m0x + h01 * bx + h11 * m1x;
            double z = h00 * az + h10 * m0z + h01 * bz + h11 * m1z;
            carried += std::hypot(x - lx, z - lz);
            lx = x;
            lz = z;
            if (carried < SAMPLE_STEP) continue;
            carried = 0;
            if (!inside_terrain(x, z)) {
                zv_free(s);
                robot_starter_set_problem("Starter lines: the way to checkpoint %d leaves the "
                                          "terrain; robots stay held",
                                          p->checkpoint[k + 1]);
                return nullptr;
            }
            if (n >= cap) {
                if (cap >= ROBOT_SAMPLES_MAX * 4) break;
                cap *= 2;
                robot_sample *t = (robot_sample *)zv_realloc(s, sizeof(robot_sample) * (size_t)cap);
                if (!t) {
                    zv_free(s);
                    return nullptr;
                }
                s = t;
            }
            s[n++] = {{(float)x, track_terrain_height((float)x, (float)z), (float)z}, 0, 0};
        }
    }
    *count = n;
    return s;
}

// Radius of the circle through three points in the ground plane; 0 when they lie in a line.
double radius_through(const float *a, const float *b, const float *c) {
    double abx = b[0] - a[0], abz = b[2] - a[2], bcx = c[0] - b[0], bcz = c[2] - b[2];
    double cax = a[0] - c[0], caz = a[2] - c[2];
    double cross = std::fabs(abx * bcz - abz * bcx);
    if (cross < 1e-9) return 0;
    return std::hypot(abx, abz) * std::hypot(bcx, bcz) * std::hypot(cax, caz) / (2 * cross);
}

// Speeds along the path: corners by their radius and the ground's grip, jumps and bumps by how
// far the ground bends, then braking before each slow place and accelerating after it.
void path_speeds(robot_sample *s, int n, int skill) {
    const skill_speeds *k = &SKILLS[skill < 0 ? 0 : skill > 2 ? 2 : skill];
    for (int i = 0; i < n; i++) {
        const float *a = s[i >= 2 ? i - 2 : 0].pos, *c = s[i + 2 < n ? i + 2 : n - 1].pos;
        const tiles_type *t = track_tiles_type_at(s[i].pos[0], s[i].pos[2]);
        double mu = t ? t->friction_coef[0] : 1.0;
        double v = robot_starter_corner_speed(skill, radius_through(a, s[i].pos, c), mu);
        double bend = 0;
        for (int j = i - 2; j <= i + 2; j++) {
            if (j < 1 || j + 1 >= n) continue;
            bend =
                std::fmax(bend, std::fabs(s[j].pos[1] - 0.5 * (s[j - 1].pos[1] + s[j + 1].pos[1])));
        }
        // Up to a quarter foot of bend rides at full speed, a foot or more at the rough speed.
        if (bend > 0.25)
            v = std::fmin(v, k->rough + (v - k->rough) * std::fmax(0.0, 1 - (bend - 0.25) / 0.75));
        s[i].speed = (float)v;
    }
    for (int i = n - 2; i >= 0; i--)
        s[i].speed = (float)std::fmin(
            s[i].speed, std::sqrt(s[i + 1].speed * s[i + 1].speed + 2 * k->brake * SAMPLE_STEP));
    s[0].speed = (float)std::fmin(s[0].speed, START_SPEED);
    for (int i = 1; i < n; i++)
        s[i].speed = (float)std::fmin(
            s[i].speed, std::sqrt(s[i - 1].speed * s[i - 1].speed + 2 * k->accel * SAMPLE_STEP));
}

// Where the starter rider lines up: the middle spot of the start pad, which the riders' way out
// of the gate passes. 0 without spots.
int start_spot(double *x, double *z, double *heading) {
    if (gates.slot_count <= 0) return 0;
    const gates_slot *g = &gates.slots[gates.slot_count / 2];
    *x = g->pos[0];
    *z = g->pos[2];
    *heading = g->angle;
    return inside_terrain(*x, *z);
}

int free_slot(void) {
    for (int s = 0; s < RACE_SLOTS && s < BIKE_SLOTS; s++)
        if (!bike_world.bikes[s].present) return s;
    return -1;
}

} // namespace

void robot_starter_set_problem(const char *fmt, int value) {
    snprintf(problem, sizeof problem, fmt, value);
    zv_message_add("%s", problem);
}

int robot_starter_missing(int from, int to) {
    int missing = 0;
    for (int s = from; s < to && s < robot_lines.sections; s++) {
        int any = 0;
        for (int i = 0; i < ROBOT_SLOTS && !any; i++)
            any = robot_line_at(s, i)->count > 0;
        missing += !any;
    }
    return missing;
}

double robot_starter_corner_speed(int skill, double r, double mu) {
    const skill_speeds *k = &SKILLS[skill < 0 ? 0 : skill > 2 ? 2 : skill];
    if (!(r > 0) || !std::isfinite(r)) return k->top;
    mu = std::isfinite(mu) ? std::fmin(std::fmax(mu, 0.1), 2.0) : 1.0;
    return std::fmin(k->top, std::sqrt(32 * k->grip * mu * r));
}

const char *robot_starter_problem(void) {
    return problem;
}

int robot_starter_needed(void) {
    if (robot_lines.sections == 0) return 0;
    return robot_starter_missing(0, robot_lines.sections) > 0;
}

int robot_starter_plan(robot_starter_path *out, const char *dir, int skill) {
    memset(out, 0, sizeof *out);
    problem[0] = 0;
    if (!gates.valid || robot_lines.sections == 0 || !bike_world.world || !dir) {
        robot_starter_set_problem(
            "Starter lines: the track has no timing gates to ride; robots stay held", 0);
        return 0;
    }
    track_status_begin(STEP);
    point_list points = {};
    out->slot = free_slot();
    if (!start_spot(&out->x, &out->z, &out->heading)) {
        robot_starter_set_problem(
            "Starter lines: the start pad lies outside the terrain; robots stay held", 0);
    } else if (out->slot >= 0 && gate_points(&points, out->x, out->z, out->heading) &&
               (out->samples = sample_path(&points, &out->count)) != nullptr) {
        path_speeds(out->samples, out->count, skill);
    } else if (out->slot < 0) {
        robot_starter_set_problem("Starter lines: no free rider slot; robots stay held", 0);
    }
    points_free(&points);
    return 1;
}

void robot_starter_progress(double fraction) {
    track_status_progress(STEP, fraction);
}

void robot_starter_rider(int slot, const robot_sample *path, int count) {
    robot_set_personality(slot, "mike", 1);
    robot_reset_slot(slot);
    robot_set_teacher(slot, 1);
    robot_riders[slot].close_follow = 1;
    robot_path_append(&robot_riders[slot].path, path, count);
}

void robot_starter_rider_done(int slot) {
    robot_set_teacher(slot, 0);
    robot_set_personality(slot, "empty", 1);
    robot_reset_slot(slot);
}

int robot_starter_finish(robot_starter_path *path, const char *dir, int skill) {
    zv_free(path->samples);
    path->samples = nullptr;
    int whole = !robot_starter_needed(), missing = robot_starter_missing(0, robot_lines.sections);
    if (whole) {
        robot_lines_analyze(nullptr, nullptr);
        if (!robot_lines_save(dir, skill))
            platform_log("Starter lines: %s/%s not written\n", dir, robot_lines_file_name(skill));
    } else {
        // Half a lap of starter lines would only take robots to where they stop: the store goes
        // back to what the lines file holds.
        robot_lines.changed = 0;
        robot_lines_load(dir, skill);
    }
    if (!whole && !problem[0])
        robot_starter_set_problem("Starter lines: %d sections got no line; robots stay held there",
                                  missing);
    track_status_done(STEP);
    return whole;
}
