// The track builder: from a closed path of control points (track_path.h) it grades the ground
// along the path with shoulders that blend into the land around, raises the path's features
// and the berms of its turns, paints the ground types (riding surface, loose turns, sandy edges),
// levels a start pad for the gate, and lays the racing line, the starting gate on the first
// point and the checkpoints of both laps. The default data generator, the command-line builder
// and the editor's Track Path mode all build through here; nothing is drawn or written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "track/track_path.h"

struct terrain_state;
struct track_centerline;

// The ground types a built track paints, in the order of the builder's tileinfo.
enum track_build_role {
    TRACK_ROLE_SURFACE, // hard-packed riding surface
    TRACK_ROLE_TURN,    // loam in the turns and on "loam" stretches
    TRACK_ROLE_EDGE,    // sand along the edges and in whoops
    TRACK_ROLE_OUTSIDE, // grass beyond the shoulders
    TRACK_ROLES
};

// Checks a path's geometry against its ground: every point with its riding surface inside the
// ground clear of the rim, no stretch of the line crossing or running into another, features
// apart from each other and from the start pad. 1 when it can be built; 0 with the reason,
// naming the point, in why (TRACK_PATH_WHY_MAX bytes). extent is the ground's side (ft).
int track_build_check(const track_path *p, double extent, char *why, size_t why_size);

// The line a path makes, for drawing it: up to max samples about 4 ft apart, each x, z and the
// riding surface's half width, in race direction from the first point. Returns the count (0
// for fewer than 3 points).
int track_build_preview(const track_path *p, double extent, float *xzw, int max);

// The height of the land around a track of the given kind at (x, z), on a ground of side extent.
double track_build_ground(int kind, double x, double z, double extent);

// Grades t (heights and tile map; size, spacing and extent set) along the path. With
// analytic_ground the land is the path's ground kind (a new track: every height is set and
// every tile painted, grass beyond the shoulders); otherwise the land is t's own heights, only
// the corridor changes and tiles are painted only on the track. types[role] is the tile type
// each role paints. The racing line comes back as centerline file text (zv_alloc) in
// *centerline. 1 on success; 0 when the path does not pass track_build_check.
int track_build_shape(const track_path *p, terrain_state *t, int analytic_ground,
                      const uint8_t types[TRACK_ROLES], char **centerline, size_t *centerline_len);

// Where the gate and the checkpoints go on a racing line.
struct track_build_slot {
    float x, y, z, angle;
};
struct track_build_checkpoint {
    float origin[3], direction[3], length;
    int marked; // not the end of a robot line section
};
enum { TRACK_BUILD_CHECKPOINTS_MAX = 1024 };
struct track_build_gates {
    int slot_count;
    track_build_slot slots[TRACK_PATH_SLOTS_MAX];
    int checkpoint_count;
    track_build_checkpoint checkpoints[TRACK_BUILD_CHECKPOINTS_MAX];
};
// The gate across the line at its start, slots 3.3 ft apart, riders facing along it; checkpoints
// about 60 ft apart from 60 ft past the gate to 100 ft before it, each reaching across the
// riding surface, both laps through all of them.
void track_build_gates_plan(const track_centerline *c, int slots, track_build_gates *out);
// The plan into the loaded gates record (gates.h) as data: slots without gate objects.
void track_build_gates_store(const track_build_gates *plan);

// The overview map the HUD shows: a 256-pixel square picture of the ground seen from above, its
// tiles coloured by role (types_role maps each tile type to its role) and lit from the upper
// left, grass see-through, the track's edge outlined. PNG bytes (zv_alloc); 1 on success.
int track_build_map_png(const terrain_state *t, const uint8_t types_role[256], uint8_t **png,
                        size_t *len);
enum { TRACK_BUILD_MAP_SIDE = 256 };
// The same picture as RGBA rows, top first, into rgba (TRACK_BUILD_MAP_SIDE^2 * 4 bytes).
int track_build_map_rgba(const terrain_state *t, const uint8_t types_role[256], uint8_t *rgba);
// Each tile type's role from the loaded ground types' names.
void track_build_roles_of_tiles(uint8_t types_role[256]);
// A ground type's role from its name ("Grass", "Sand", "Loam"...): what the map colours it as.
int track_build_role_of_name(const char *name);

// ---- a whole track directory --------------------------------------------------------------------
// The files of a track built from a path on a new ground of its kind: desc, terrain.hf and
// terrain.png (heights over -20..100 ft unless they need more), shadows.pgm baked for the sun,
// tilemap, tileinfo and lighting (the default track's ground types and sun), map.png,
// centerline, timing_gates and the path itself. compress marks the big files a packer may
// gzip.
struct track_build_file {
    char name[32];
    uint8_t *bytes; // zv_alloc
    size_t len;
    int compress;
};
enum { TRACK_BUILD_FILES_MAX = 16 };
struct track_build_files {
    int count;
    track_build_file files[TRACK_BUILD_FILES_MAX];
};
// 1 on success; 0 with the reason in why (nothing made).
int track_build_make(const track_path *p, track_build_files *out, char *why, size_t why_size);
void track_build_files_free(track_build_files *f);
// The default track's ground types and its sun, which built tracks share.
extern const char *const track_build_tileinfo;
extern const float track_build_sun[3];
