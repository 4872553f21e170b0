// The track editor on the default track (1025 x 1025 heights, 0.75 ft apart): the cost of one
// brush dab (Raise, Smooth, Gradient Linear Paint) at Radius 64 and 128 ft, each with and without
// bringing the mesh pyramid up to date over the dab, along strokes the way a held button paints
// (one dab per tic, the pointer moving 0.5 ft a tic), in CPU time of the thread (the machines
// these run on are shared; wall time mostly measures the neighbours); then the undo ring's
// memory after eight levels of such strokes, against eight whole-grid snapshots and the spare
// copy they need; and the cost of re-colouring the editor's top-down picture over one dab.
//
//   bench_editor [path/to/zzzz.saf]      (default: the build tree's data set)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <time.h>
#include <vector>

#include "data/data_index.h"
#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "platform/platform.h"
#include "session/session.h"
#include "track/track_gates.h"
#include "track/track_load.h"
#include "track/track_mesh.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"
#include "scenes/scenes_data.h"

namespace {

const int WIDTH = 1280, HEIGHT = 720, DABS = 256;

double now(void) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double cpu_now(void) {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

void pointer_at(float x, float z) {
    float px, py;
    editor_ground_to_pixel(x, z, WIDTH, HEIGHT, &px, &py);
    editor_pointer(px, py, WIDTH, HEIGHT);
}

long triangles(void) {
    mesh_view v = {};
    float mid = terrain.extent / 2;
    v.eye[0] = mid, v.eye[2] = mid + 60, v.eye[1] = track_terrain_height(mid, mid + 60) + 6;
    v.dir[2] = -1, v.dir[1] = -0.1f;
    v.ground_detail = 1;
    return track_mesh_draw(&v, nullptr);
}

// One stroke of DABS tics from (x, z) heading (dx, dz); the time of each tic.
std::vector<double> stroke(float x, float z, float dx, float dz) {
    std::vector<double> t;
    pointer_at(x, z);
    editor_tic();
    editor_key(PLATFORM_MOUSE_LEFT, 1);
    for (int i = 0; i < DABS; i++) {
        pointer_at(x + dx * 0.5f * (float)i, z + dz * 0.5f * (float)i);
        double t0 = cpu_now();
        editor_tic();
        t.push_back(cpu_now() - t0);
    }
    editor_key(PLATFORM_MOUSE_LEFT, 0);
    return t;
}

} // namespace

int main(int argc, char **argv) {
    std::string saf = argc > 1 ? argv[1] : std::string(ZV_BINARY_DIR) + "/zzzz.saf";
    if (!scenes_data_scratch(saf.c_str(), "bench_editor")) return 1;
    track_select("tracks/pinehollow");
    if (!session_load(nullptr, 0, 0, 0, 3, 0)) {
        fprintf(stderr, "bench_editor: the default track did not load\n");
        return 1;
    }
    editor_start();
    double t0 = now();
    editor_enter();
    double full = now() - t0;
    long full_tris = triangles();
    printf("default track %dx%d, %.2f ft apart; full mesh pyramid build %.1f ms, %ld triangles "
           "from a rider's eye\n",
           terrain.size, terrain.size, terrain.spacing, full * 1000, full_tris);

    struct brush {
        const char *name;
        int mode;
    } brushes[] = {{"Raise", EDITOR_RAISE},
                   {"Smooth", EDITOR_SMOOTH},
                   {"Gradient Linear Paint", EDITOR_LINEAR_PAINT}};
    float mid = terrain.extent / 2;
    editor.setting[EDITOR_FOCUS] = 0.5f;
    editor.setting[EDITOR_STRENGTH] = 3;
    // A ramp profile for the gradient brush: 0 to 6 ft above the ground along 50 ft.
    editor.cx = mid - 60, editor.cz = mid;
    editor_action(EDITOR_NEW_GRADIENT);
    editor_action(EDITOR_SET_FROM_TERRAIN);
    editor_gradient *g = editor_gradient_selected();
    for (int p = 0; p < g->count; p++)
        g->points[2 * p + 1] += 6 * g->points[2 * p] / editor_gradient_length(g);
    printf(
        "\n| brush | radius (ft) | dab (ms CPU, median) | dab + re-mesh (ms CPU, median) | dab + "
        "re-mesh (ms CPU, 90th percentile) |\n|---|---|---|---|---|\n");
    int row = 0;
    for (const brush &b : brushes)
        for (float radius : {64.0f, 128.0f}) {
            editor_set_mode(b.mode);
            editor.setting[EDITOR_RADIUS] = radius;
            float x = mid - 40 + 10 * (float)(row % 3), z = mid - 40 + 25 * (float)row;
            row++;
            // Without the pyramid complete the brush leaves it to the next full build.
            ground_mesh.valid = 0;
            std::vector<double> bare = stroke(x, z, 1, 0.3f);
            editor_enter();
            std::vector<double> meshed = stroke(x, z + 5, -1, 0.3f);
            printf("| %s | %.0f | %.3f | %.3f | %.3f |\n", b.name, (double)radius,
                   median(bare) * 1000, median(meshed) * 1000, percentile(meshed, 0.9) * 1000);
        }
    // The editor's top-down picture: a frame re-colours the texels of the heights changed since
    // the last one, a dab's rectangle and a texel's rim around it, before uploading them.
    printf(
        "\n| picture update | radius (ft) | texels | ms CPU, median of 32 |\n|---|---|---|---|\n");
    for (float radius : {64.0f, 128.0f}) {
        int side = 2 * (int)std::ceil(radius / terrain.spacing) + 3;
        std::vector<uint8_t> rgba((size_t)side * side * 4);
        std::vector<double> t;
        int i0 = (int)(mid / terrain.spacing) - side / 2;
        for (int rep = 0; rep < 32; rep++) {
            double c0 = cpu_now();
            editor_draw_texels(i0, i0, side, side, rgba.data());
            t.push_back(cpu_now() - c0);
        }
        printf("| one dab's rectangle | %.0f | %d x %d | %.3f |\n", (double)radius, side, side,
               median(t) * 1000);
    }
    long region_tris = triangles();
    editor_enter(); // does nothing: the pyramid is current
    ground_mesh.valid = 0;
    editor_enter();
    printf("\ntriangles from a rider's eye after the strokes: %ld with the pyramid kept by the "
           "brushes, %ld after a full build\n",
           region_tris, triangles());

    // Eight levels of typical strokes: Raise and Smooth at Radius 64 and 128 here and there.
    printf("\n| strokes | undo ring (bytes) | eight whole grids and the spare (bytes) | share |\n"
           "|---|---|---|---|\n");
    size_t whole = (size_t)9 * terrain.size * terrain.size * sizeof(float);
    for (float radius : {64.0f, 128.0f}) {
        editor_start(); // an empty ring
        editor_enter();
        editor.setting[EDITOR_RADIUS] = radius;
        for (int level = 0; level < 8; level++) {
            editor_set_mode(level % 2 ? EDITOR_SMOOTH : EDITOR_RAISE);
            float a = (float)level * 0.785f;
            stroke(mid + 200 * cosf(a), mid + 200 * sinf(a), -sinf(a), cosf(a));
            editor_key('u', 1);
        }
        size_t bytes = editor_undo_bytes();
        printf("| 8 of 256 dabs, Radius %.0f | %zu | %zu | %.3f |\n", (double)radius, bytes, whole,
               (double)bytes / (double)whole);
    }
    editor_stop();
    return scenes_data_scratch_remove() ? 0 : 1;
}
