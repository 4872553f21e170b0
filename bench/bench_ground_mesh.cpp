// Ground mesh choice on the default track: the full error pyramid build and the per-frame mesh
// (refinement, culling, fans to a counting sink) from rider-height cameras, as medians.
//
//   bench_ground_mesh [path/to/zzzz.saf]      (default: the build tree's data set)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/data_index.h"
#include "session/session.h"
#include "track/track_load.h"
#include "track/track_mesh.h"
#include "track/track_terrain.h"
#include "scenes/scenes_data.h"

// Steady-clock seconds; only differences between two calls are used, so the epoch never matters.
static double now(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Takes its samples by value so sorting leaves the caller's vector alone; with an even count it
// picks the upper middle, e.g. index 200 of 400 frames.
static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Fan callback of the sink: adds each fan's triangle count to the long that user points at and
// ignores the other arguments.
static void count_fan(void *user, int, int, int, const float *, int triangles, int) {
    *(long *)user += triangles;
}

int main(int argc, char **argv) {
    std::string saf = argc > 1 ? argv[1] : std::string(ZV_BINARY_DIR) + "/zzzz.saf";
    if (!scenes_data_scratch(saf.c_str(), "bench_ground_mesh")) return 1;
    track_select("tracks/pinehollow");
    if (!session_load(nullptr, 0, 0, 0, 3, 0)) {
        fprintf(stderr, "bench_ground_mesh: the default track did not load\n");
        return 1;
    }
    std::vector<double> builds;
    // Each build first frees the mesh so it cannot reuse the previous pyramid; the median of three
    // is the middle run.
    for (int i = 0; i < 3; i++) {
        track_mesh_free();
        double t0 = now();
        track_mesh_update_errors(1, -1);
        builds.push_back(now() - t0);
    }
    std::vector<double> frames;
    long total = 0;
    float mid = terrain.extent / 2;
    // The angle steps 0.0157 rad a frame, about 6.28 rad over 400 frames, so the eye circles the
    // centre once at 0.3 of the extent, 6 ft above the ground.
    for (int f = 0; f < 400; f++) {
        float a = f * 0.0157f, r = terrain.extent * 0.3f;
        mesh_view v = {};
        v.eye[0] = mid + r * std::cos(a);
        v.eye[2] = mid + r * std::sin(a);
        v.eye[1] = track_terrain_height(v.eye[0], v.eye[2]) + 6;
        // The view looks along the circle's tangent, the derivative of (cos a, sin a), tilted
        // slightly down.
        v.dir[0] = -std::sin(a);
        v.dir[2] = std::cos(a);
        v.dir[1] = -0.1f;
        v.ground_detail = 1;
        long tris = 0;
        mesh_sink sink = {&tris, count_fan};
        // Only the draw is timed; placing the eye and looking up its height stay outside.
        double t0 = now();
        track_mesh_draw(&v, &sink);
        frames.push_back(now() - t0);
        total += tris;
    }
    printf("ground mesh, %dx%d heights: pyramid build median %.1f ms; per frame median %.3f ms, "
           "%ld triangles on average over %zu frames\n",
           terrain.size, terrain.size, median(builds) * 1000, median(frames) * 1000,
           total / (long)frames.size(), frames.size());
    // The exit status is 1 when the scratch data set cannot be removed.
    return scenes_data_scratch_remove() ? 0 : 1;
}
