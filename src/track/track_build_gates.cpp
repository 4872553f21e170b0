// The starting gate and the checkpoints of a built track, laid on its racing line: the slots
// across the line at its start, and checkpoints whose origin is on the line and whose direction
// points along the direction of travel, so the crossing half-disc lies ahead.
#include <cmath>
#include <cstring>

#include "track/track_build.h"
#include "track/track_build_internal.h"
#include "track/track_centerline.h"
#include "track/track_gates.h"

namespace {

const double FIRST_CHECKPOINT = 60.0; // ft past the gate line
const double LAST_BEFORE_END = 100.0; // the lap line, ft before the gate line
const double CHECKPOINT_STEP = 60.0;
const double MARGIN = 12.0; // reach beyond the riding surface's edge
const double MAX_REACH = 80.0;

void tangent(const track_centerline *c, double t, double *tx, double *tz) {
    track_centerline_point a = track_centerline_at(c, (float)(t - 2.0));
    track_centerline_point b = track_centerline_at(c, (float)(t + 2.0));
    double dx = b.x - a.x, dz = b.z - a.z, l = hypot(dx, dz);
    *tx = l > 0 ? dx / l : 1.0;
    *tz = l > 0 ? dz / l : 0.0;
}

} // namespace

void track_build_gates_plan(const track_centerline *c, int slots, track_build_gates *out) {
    memset(out, 0, sizeof *out);
    if (slots > TRACK_PATH_SLOTS_MAX) slots = TRACK_PATH_SLOTS_MAX;
    double tx, tz;
    tangent(c, 0.0, &tx, &tz);
    track_centerline_point start = track_centerline_at(c, 0.0f);
    float angle = (float)atan2(-tx, -tz); // riders face the direction of travel
    for (int i = 0; i < slots; i++) {
        double off = (i - (slots - 1) * 0.5) * BUILD_SLOT_SPACING;
        track_build_slot *s = &out->slots[out->slot_count++];
        // Across the line: the left normal of the travel direction is (tz, -tx) here.
        s->x = (float)(start.x + tz * off);
        s->y = start.y;
        s->z = (float)(start.z - tx * off);
        s->angle = angle;
    }
    int count = 0;
    double end = c->length - LAST_BEFORE_END;
    int steps = (int)ceil((end - FIRST_CHECKPOINT) / CHECKPOINT_STEP);
    if (steps < 2) steps = 2;
    for (int i = 0; i <= steps && count < TRACK_BUILD_CHECKPOINTS_MAX; i++) {
        double t = FIRST_CHECKPOINT + (end - FIRST_CHECKPOINT) * i / steps;
        track_centerline_point p = track_centerline_at(c, (float)t);
        tangent(c, t, &tx, &tz);
        double reach = p.half_width + MARGIN;
        if (reach > MAX_REACH) reach = MAX_REACH;
        track_build_checkpoint *k = &out->checkpoints[count++];
        k->origin[0] = p.x;
        k->origin[1] = p.y;
        k->origin[2] = p.z;
        k->direction[0] = (float)(tx * reach);
        k->direction[1] = 0.0f;
        k->direction[2] = (float)(tz * reach);
        k->length = (float)reach;
    }
    out->checkpoint_count = count;
    // Every fifth checkpoint in the middle of a section is marked, so the robots' line sections
    // stay long.
    for (int i = 0; i < count; i++)
        out->checkpoints[i].marked = i % 5 == 2 && i != count - 1;
}

void track_build_gates_store(const track_build_gates *plan) {
    track_gates_clear();
    for (int i = 0; i < plan->slot_count; i++) {
        gates_slot *s = &gates.slots[gates.slot_count++];
        s->pos[0] = plan->slots[i].x;
        s->pos[1] = plan->slots[i].y;
        s->pos[2] = plan->slots[i].z;
        s->angle = plan->slots[i].angle;
        s->object = -1;
    }
    int count = plan->checkpoint_count;
    for (int i = 0; i < count; i++) {
        gates_checkpoint *k = &gates.checkpoints[i];
        memcpy(k->origin, plan->checkpoints[i].origin, sizeof k->origin);
        memcpy(k->direction, plan->checkpoints[i].direction, sizeof k->direction);
        k->length = plan->checkpoints[i].length;
    }
    gates.checkpoint_count = count;
    // Both laps run through every checkpoint.
    for (int lap = 0; lap < 2; lap++)
        for (int i = 0; i < count; i++)
            gates.sequence[lap * count + i] = i + (plan->checkpoints[i].marked ? GATES_MARK : 0);
    gates.first_count = gates.normal_count = count;
}
