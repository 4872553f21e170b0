// A track's path: the closed line of control points a track is built from (track_build.h), as
// the "path" file of a track directory holds it. The format is text, one statement a line, '#'
// starting a comment:
//
//     zvpath 1
//     name "Ridge Run"          the track's menu name
//     size 1025                 heights per side of a new ground: 513, 1025 or 2049
//     ground hollow             the land around it: hollow, rolling or flat
//     slots 24                  starting-gate slots, 1..40
//     point X Z WIDTH BANK [loam] [FEATURE AFTER LENGTH HEIGHT]...
//
// Points run in race direction (x east, z south, feet); the gate stands at the first point,
// facing the second. WIDTH is the riding surface's width, BANK how high its outside rises in a
// full turn. "loam" gives the stretch to the next point loose ground. A feature starts AFTER
// feet past its point: jump, double, triple, table, whoops, rhythm (shaped LENGTH feet long and
// HEIGHT high) or berm (a full berm of HEIGHT in that stretch).
#pragma once

#include <cstddef>

enum {
    TRACK_PATH_POINTS_MIN = 3,
    TRACK_PATH_POINTS_MAX = 64,
    TRACK_PATH_FEATURES_MAX = 4, // per point
    TRACK_PATH_NAME_MAX = 60,
    TRACK_PATH_SLOTS_MAX = 40,
    TRACK_PATH_WHY_MAX = 256, // room for a refusal's message
};

enum track_ground_kind {
    TRACK_GROUND_HOLLOW,  // rolling hills rising to high rims around the arena
    TRACK_GROUND_ROLLING, // low swells inside a steep rim
    TRACK_GROUND_FLAT,    // level inside a steep rim
    TRACK_GROUND_KINDS
};

enum track_feature_kind {
    TRACK_FEATURE_JUMP,   // a kicker with a long landing
    TRACK_FEATURE_DOUBLE, // two jumps, the gap between them rollable
    TRACK_FEATURE_TRIPLE, // three
    TRACK_FEATURE_TABLE,  // a face, a flat top and a landing
    TRACK_FEATURE_WHOOPS, // bumps 12 ft apart on loose ground
    TRACK_FEATURE_RHYTHM, // bumps 24 ft apart, the last with a long landing
    TRACK_FEATURE_BERM,   // the outside raised as in the tightest turn
    TRACK_FEATURE_KINDS
};

struct track_path_feature {
    int kind;
    double after, length, height; // ft
};

struct track_path_point {
    double x, z;        // ft
    double width, bank; // ft
    int loam;           // the stretch to the next point is loose ground
    int feature_count;
    track_path_feature features[TRACK_PATH_FEATURES_MAX];
};

struct track_path {
    char name[TRACK_PATH_NAME_MAX + 1];
    int size;   // 513, 1025 or 2049
    int ground; // track_ground_kind
    int slots;
    int count;
    track_path_point points[TRACK_PATH_POINTS_MAX];
};

// A path with no points and the defaults: 1025 heights, rolling ground, 8 slots.
void track_path_init(track_path *p, const char *name);
// The names of the ground and feature kinds as the file spells them.
const char *track_ground_name(int kind);
const char *track_feature_name(int kind);
// The range of a feature's length and height (ft).
void track_feature_limits(int kind, double *min_length, double *max_length, double *max_height);
// Width and banking limits of a point (ft).
#define TRACK_PATH_WIDTH_MIN 8.0
#define TRACK_PATH_WIDTH_MAX 80.0
#define TRACK_PATH_BANK_MAX 12.0

// Parses path text (len bytes). 1 on success; 0 with the reason, naming the line and the point,
// in why (at least TRACK_PATH_WHY_MAX bytes): a bad number (not finite, out of range), an unknown
// word, too many or too few points. The geometry is checked by track_build_check.
int track_path_parse(const char *text, size_t len, track_path *out, char *why, size_t why_size);
// The path as file text, zero-terminated (zv_alloc); *len receives its length.
char *track_path_format(const track_path *p, size_t *len);
// Heights per side to the ground's extent (ft): the grid is 0.75 ft apart.
double track_path_extent(const track_path *p);
#define TRACK_PATH_SPACING 0.75
