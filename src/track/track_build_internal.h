// What the builder's files share: the racing line's samples and the work of one build.
#pragma once

#include <cstddef>

#include "track/track_path.h"

#define BUILD_SAMPLE_STEP 1.0    // ft between racing-line samples
#define BUILD_SLOT_SPACING 3.3   // ft between starting-gate slots
#define BUILD_RIM_CLEARANCE 20.0 // ft between the riding surface and the ground's edge
#define BUILD_LINE_STEP 4.0      // ft between the points of the centerline file

struct build_sample {
    double x, z;    // position
    double tx, tz;  // unit tangent
    double t;       // arc length from the start line
    double w;       // half width
    double turn;    // 0..1 berm strength
    double outside; // +1 when the outside of the turn is the left side, -1 right
    double grade;   // base height of the riding surface
    double bank;    // ft the outside rises at full berm strength
};

struct build_work {
    const track_path *path;
    double extent, spacing;
    int size;          // heights per side
    int analytic;      // the land is the path's ground kind, else base
    const float *base; // the land's heights when not analytic
    double pad_half;   // half width of the start pad
    build_sample *line;
    int count;
    double length;
    double point_t[TRACK_PATH_POINTS_MAX]; // arc length at each path point
};

double build_smoothstep(double a, double b, double v);
double build_smooth01(double u);
// The work for a path on a ground of side extent, before any sampling.
int build_work_line(build_work *g, const track_path *p, double extent);
// Samples the line with widths, banking, berm strength and grade.
void build_line(build_work *g);
double build_ground_at(const build_work *g, double x, double z);
double build_feature_start(const build_work *g, int point, const track_path_feature &f);
// The height the features add at arc t.
double build_feature_height(const build_work *g, double t);
// 1 on whoops (sand), 2 on a loam stretch, else 0.
int build_loose_at(const build_work *g, double t);
