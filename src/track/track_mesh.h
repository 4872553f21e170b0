// The ground mesh: a quadtree over the height grid whose nodes are drawn as triangle fans, fine
// near the camera and coarse far away, with an error pyramid that follows deformation in slices.
// The mesh is handed to a sink fan by fan, so the choice runs (and is tested) without GL.
#pragma once

#include <cstdint>

enum {
    MESH_LEVELS_MAX = 4,      // texture levels that force refinement
    MESH_ERROR_BUDGET = 8000, // height elements measured per frame after a change
    MESH_FAN_TRIANGLES_MAX = 8,
};

// A texture level as the mesh sees it: its square on the grid.
struct mesh_texture_level {
    int coverage; // in grid cells; 0 = unused
    int origin_u, origin_v;
};

struct mesh_view {
    float eye[3];        // camera position (world units)
    float dir[3];        // viewing direction
    float ground_detail; // configuration value; tolerance = 0.125 / detail
    int refine_all;      // draw the whole grid at full resolution (exact ground)
    int level_count;     // texture levels, finest first
    mesh_texture_level levels[MESH_LEVELS_MAX];
};

// Receives one fan: its node and its triangles (three vertices of x, y, z each), and the texture
// level that covers the node (level_count when only the whole grid does).
struct mesh_sink {
    void *user;
    void (*fan)(void *user, int level, int i, int j, const float *xyz, int triangles,
                int texture_level);
};

struct mesh_state {
    int n; // size exponent of the terrain the pyramid belongs to
    int node_count;
    float *errors;                 // squared error radius per node
    float *own;                    // per node: largest height distance to its own fan (ft)
    uint8_t *refined;              // one byte per node: drawn with its own fan or finer
    float tolerance;               // tolerance the pyramid was built with
    uint32_t built_for;            // terrain change counter the pyramid reflects
    int valid;                     // pyramid complete for built_for
    int cursor_level, cursor_node; // where the slice update goes on
    int pending;                   // a recomputation is in progress
    uint32_t pending_for;
};
extern mesh_state ground_mesh;

// Index of node (k, i, j): levels stored one after the other, rows (j) of columns (i).
inline int track_mesh_node_index(int k, int i, int j) {
    return ((1 << (2 * k)) - 1) / 3 + (j << k) + i;
}

// Frees the pyramid and the bitmap.
void track_mesh_free(void);
// Brings the error pyramid up to date with the terrain, measuring at most `budget` height
// elements (a negative budget: no limit). 1 when the pyramid is complete.
int track_mesh_update_errors(float ground_detail, int budget);
// After the heights in elements (i0..i1, k0..k1) changed and the change counter moved on from
// counter_before: brings a pyramid that was complete for counter_before up to date by
// recomputing only the nodes over that rectangle (their errors bounded from their children, so
// the mesh may refine a little more there than a full build would, never less). 0 when the
// pyramid was not complete for counter_before: the next track_mesh_update_errors starts it over.
int track_mesh_update_region(int i0, int k0, int i1, int k1, uint32_t counter_before);
// A node's squared error radius from its own error (the largest distance of its heights from its
// full fan) and the errors of its children and their neighbours.
float track_mesh_node_combine(int k, int i, int j, float own_error, float tolerance);
// Chooses the mesh for a view and hands it to the sink; returns the number of triangles.
int track_mesh_draw(const mesh_view *view, const mesh_sink *sink);

// A texture level's new origin along one axis for the camera at grid position g: steps of a
// quarter of the coverage c, clamped to 0 .. size - 1 - c.
int track_mesh_level_origin(int c, float g, int size);
// 1 when a level with coverage c at origin (u, v) is off centre for the camera at (g, h).
int track_mesh_level_needs_redraw(int c, int u, int v, float g, float h);
