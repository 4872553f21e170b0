// Keeping the ground mesh's error pyramid current under a brush: only the nodes over the changed
// rectangle are recomputed, finest level first. A full rebuild visits every height once per
// level (about ten million on a 1025-square grid); here the two finest levels are measured
// exactly and every coarser node is bounded from its four children: inside a child, the
// parent's fan and the child's fan are both linear on each of the child's triangles, so the
// parent's error there is at most the child's own error plus the largest gap between the two fans
// at the child's nine fan points. That costs 16 height lookups per node whatever its size.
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

// The node's fan at offset (dx, dz) from its centre, split as mesh_node_own_error splits it.
float fan_at(int cx, int cz, int hs, int dx, int dz) {
    int sx = dx < 0 ? -1 : 1, sz = dz < 0 ? -1 : 1;
    float a = (float)(dx * sx) / (float)hs, b = (float)(dz * sz) / (float)hs;
    float hc = height_at(cx, cz);
    float hmx = height_at(cx + sx * hs, cz), hmz = height_at(cx, cz + sz * hs);
    float hcorner = height_at(cx + sx * hs, cz + sz * hs);
    return a >= b ? hc + a * (hmx - hc) + b * (hcorner - hmx)
                  : hc + b * (hmz - hc) + a * (hcorner - hmz);
}

// Upper bound of a node's own error from its children (hs >= 2, so children have fan points at
// every half step).
float bound_from_children(int k, int i, int j, int hs) {
    int cx = (2 * i + 1) * hs, cz = (2 * j + 1) * hs, step = hs / 2;
    float gap[5][5];
    for (int b = -2; b <= 2; b++)
        for (int a = -2; a <= 2; a++) {
            int dx = a * step, dz = b * step;
            gap[b + 2][a + 2] = std::fabs(height_at(cx + dx, cz + dz) - fan_at(cx, cz, hs, dx, dz));
        }
    const float *child_own = ground_mesh.own + mesh_node_index(k + 1, 0, 0);
    int m = 1 << (k + 1);
    float worst = 0;
    for (int q = 0; q < 4; q++) {
        int qx = q & 1, qz = q >> 1;
        float g = 0;
        for (int b = 0; b < 3; b++)
            for (int a = 0; a < 3; a++)
                g = std::max(g, gap[2 + (qz ? b : -b)][2 + (qx ? a : -a)]);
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

int mesh_update_region(int i0, int k0, int i1, int k1, uint32_t counter_before) {
    if (!terrain_present() || !ground_mesh.valid || !ground_mesh.own ||
        ground_mesh.built_for != counter_before || ground_mesh.n != terrain.size_exp)
        return 0;
    int last = terrain.size - 1;
    i0 = std::clamp(std::min(i0, i1), 0, last), i1 = std::clamp(std::max(i0, i1), 0, last);
    k0 = std::clamp(std::min(k0, k1), 0, last), k1 = std::clamp(std::max(k0, k1), 0, last);
    int n = ground_mesh.n, cost = 0;
    float tolerance = ground_mesh.tolerance;
    span below_x = {0, -1}, below_z = {0, -1}; // nodes of the finer level whose error changed
    for (int k = n; k >= 0; k--) {
        int hs = 1 << (n - k), m = 1 << k;
        span ox = nodes_over(i0, i1, hs, m), oz = nodes_over(k0, k1, hs, m);
        for (int j = oz.a; j <= oz.b; j++)
            for (int i = ox.a; i <= ox.b; i++) {
                int idx = mesh_node_index(k, i, j);
                ground_mesh.own[idx] = hs <= 2 ? mesh_node_own_error(k, i, j, &cost)
                                               : bound_from_children(k, i, j, hs);
            }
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
                int idx = mesh_node_index(k, i, j);
                ground_mesh.errors[idx] =
                    mesh_node_combine(k, i, j, ground_mesh.own[idx], tolerance);
            }
        below_x = ex, below_z = ez;
    }
    ground_mesh.built_for = terrain.change_counter;
    ground_mesh.pending = 0;
    return 1;
}
