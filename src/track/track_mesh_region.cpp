// Keeping the ground mesh's error pyramid current under a brush: only the nodes over the changed
// rectangle are recomputed, finest level first. A full rebuild visits every height once per
// level (about ten million on a 1025-square grid); here every node is bounded from its four
// children: inside a child, the parent's fan and the child's fan are both linear on each of the
// child's triangles, so the parent's error there is at most the child's own error plus the
// largest gap between the two fans at the child's nine fan points. That costs 16 height lookups
// per node whatever its size, and is exact on the two finest levels.
#include <algorithm>
#include <cmath>

#include "track/track_mesh.h"
#include "track/track_terrain.h"

namespace {

struct span {
    int a, b; // first and last node index; empty when b < a
};

int floor_div(int v, int d) {
    return v >= 0 ? v / d : -((-v + d - 1) / d);
}

float height_at(int x, int z) {
    return terrain.heights[x + z * terrain.size];
}

// Upper bound of a node's own error from its children (hs >= 2). The children's fan points lie
// on a 5 x 5 lattice of half steps over the node. Nine of them are the node's own fan points; at
// every other one the node's fan (each quadrant split along the diagonal from the centre to its
// corner) is the mean of the two fan points beside it: along the rim and the spokes to the edge
// midpoints, or along the diagonal between the centre and the quadrant's corner.
float bound_from_children(int k, int i, int j, int hs) {
    int x0 = 2 * i * hs, z0 = 2 * j * hs, step = hs / 2;
    float p[5][5]; // [z][x]
    for (int b = 0; b < 5; b++)
        for (int a = 0; a < 5; a++)
            p[b][a] = height_at(x0 + a * step, z0 + b * step);
    float gap[5][5] = {};
    for (int b = 0; b < 5; b += 2)
        for (int a = 1; a < 5; a += 2) {
            gap[b][a] = std::fabs(p[b][a] - 0.5f * (p[b][a - 1] + p[b][a + 1]));
            gap[a][b] = std::fabs(p[a][b] - 0.5f * (p[a - 1][b] + p[a + 1][b]));
        }
    for (int b = 1; b < 5; b += 2)
        for (int a = 1; a < 5; a += 2)
            gap[b][a] = std::fabs(p[b][a] - 0.5f * (p[2][2] + p[b < 2 ? 0 : 4][a < 2 ? 0 : 4]));
    const float *child_own = ground_mesh.own + track_mesh_node_index(k + 1, 0, 0);
    int m = 1 << (k + 1);
    float worst = 0;
    for (int q = 0; q < 4; q++) {
        int qx = q & 1, qz = q >> 1;
        float g = 0;
        for (int b = 2 * qz; b <= 2 * qz + 2; b++)
            for (int a = 2 * qx; a <= 2 * qx + 2; a++)
                g = std::max(g, gap[b][a]);
        worst = std::max(worst, child_own[(2 * j + qz) * m + 2 * i + qx] + g);
    }
    return worst;
}

// Nodes of a level (side 2 hs elements, m per row) whose square touches elements a..b.
span nodes_over(int a, int b, int hs, int m) {
    int side = 2 * hs;
    // An element on a node border belongs to both nodes.
    return {std::max(0, floor_div(a - 1, side)), std::min(m - 1, b / side)};
}

} // namespace

int track_mesh_update_region(int i0, int k0, int i1, int k1, uint32_t counter_before) {
    if (!track_terrain_present() || !ground_mesh.valid || !ground_mesh.own ||
        ground_mesh.built_for != counter_before || ground_mesh.n != terrain.size_exp)
        return 0;
    int last = terrain.size - 1;
    i0 = std::clamp(std::min(i0, i1), 0, last), i1 = std::clamp(std::max(i0, i1), 0, last);
    k0 = std::clamp(std::min(k0, k1), 0, last), k1 = std::clamp(std::max(k0, k1), 0, last);
    int n = ground_mesh.n;
    float tolerance = ground_mesh.tolerance;
    // A finest node's fan passes through all nine of its heights: its error never changes.
    // One level up the bound is exact, every height there being a child's fan point.
    span below_x = {0, -1}, below_z = {0, -1}; // nodes of the finer level whose error changed
    for (int k = n - 1; k >= 0; k--) {
        int hs = 1 << (n - k), m = 1 << k;
        span ox = nodes_over(i0, i1, hs, m), oz = nodes_over(k0, k1, hs, m);
        for (int j = oz.a; j <= oz.b; j++)
            for (int i = ox.a; i <= ox.b; i++)
                ground_mesh.own[track_mesh_node_index(k, i, j)] = bound_from_children(k, i, j, hs);
        // A node's error folds in its children and their edge neighbours (indices 2i-1..2i+2).
        span ex = ox, ez = oz;
        if (below_x.b >= below_x.a) {
            ex.a = std::max(0, std::min(ex.a, floor_div(below_x.a - 1, 2)));
            ex.b = std::min(m - 1, std::max(ex.b, floor_div(below_x.b + 1, 2)));
            ez.a = std::max(0, std::min(ez.a, floor_div(below_z.a - 1, 2)));
            ez.b = std::min(m - 1, std::max(ez.b, floor_div(below_z.b + 1, 2)));
        }
        for (int j = ez.a; j <= ez.b; j++)
            for (int i = ex.a; i <= ex.b; i++) {
                int idx = track_mesh_node_index(k, i, j);
                ground_mesh.errors[idx] =
                    track_mesh_node_combine(k, i, j, ground_mesh.own[idx], tolerance);
            }
        below_x = ex, below_z = ez;
    }
    ground_mesh.built_for = terrain.change_counter;
    ground_mesh.pending = 0;
    return 1;
}
