// Starter lines: a track that has no line in some section for the chosen skill (a new track, one
// from the editor or a download) gets lines of its own before robots race on it. A headless rider
// rides a path through the timing gates' checkpoints at a speed the path's curvature and the
// ground's grip allow for the skill, and its laps are learned into the line store as a human
// rider's laps are; the store is then written to the home directory as the track's lines file.
// This file plans the path and keeps the laps; the session rides it (session_starter_make).
#pragma once

#include "base/zv_shared.h"
#include "robot/robot_ride.h"

enum {
    ROBOT_STARTER_LAPS = 3,     // normal laps after the first lap; two would cover them all
    ROBOT_STARTER_LAPS_MAX = 8, // laps while a section still has no line (trouble there each lap)
    ROBOT_STARTER_STALL =
        40 * zv::TICS_PER_SECOND, // tics without a gate passed: the rider cannot get through
};
#define ROBOT_STARTER_MODEL "crf250(2008)"

// Whether the store (sized for the loaded gates) lacks a line in any section.
int robot_starter_needed(void);
// Sections from..to-1 of the store without a line.
int robot_starter_missing(int from, int to);

// The planned ride: the borrowed slot, the start spot and the path with its speeds.
struct robot_starter_path {
    int slot;
    double x, z, heading;  // the start spot
    robot_sample *samples; // zv_alloc'd; null when there is no path (the problem says why)
    int count;
};
// Plans the ride for a skill (0..2) on the loaded track. 0 when there is nothing to ride at all
// (no gates, no line sections, no world): nothing begun. 1 otherwise, with the loading step
// "Making starter lines" begun; samples is null when the path could not be made.
int robot_starter_plan(robot_starter_path *path, const char *dir, int skill);
// The rider of the borrowed slot: "mike" learned from as a human rider, following the path
// closely; and back to no robot after the ride.
void robot_starter_rider(int slot, const robot_sample *samples, int count);
void robot_starter_rider_done(int slot);
// The share of the ride done, on the loading screen.
void robot_starter_progress(double fraction);
// After the ride: when every section has a line the store is saved under "@" dir, otherwise it
// goes back to the lines file. Frees the path, ends the loading step; 1 when every section has a
// line. Otherwise the reason (a checkpoint outside the terrain, one the rider never reaches) is
// in robot_starter_problem() and has gone to the message log; robots stay held where they have
// no line.
int robot_starter_finish(robot_starter_path *path, const char *dir, int skill);
const char *robot_starter_problem(void);
// Reports a problem of the ride (printf format with one int) to the message log.
void robot_starter_set_problem(const char *fmt, int value);

// Speed of the starter rider's path at a point of curvature radius r (ft, 0 = straight) on
// ground of friction coefficient mu for a skill: sqrt(g x grip x mu x r) under the skill's top.
double robot_starter_corner_speed(int skill, double r, double mu);
