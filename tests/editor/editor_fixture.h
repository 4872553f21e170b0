// A small track in a scratch game data directory, loaded the way the game loads it, with the
// editor started on it and driven by key and pointer events.
#pragma once

#include <gtest/gtest.h>

#include "support/test_roots.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "data/data_file.h"
#include "data/data_index.h"
#include "editor/editor_main.h"
#include "platform/platform.h"
#include "render/render_model.h"
#include "session/session.h"
#include "track/track_gates.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_mesh.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

namespace editor_test {

const int WIDTH = 800, HEIGHT = 600;

// The ground of the test track: a plane rising 0.1 ft per ft along x and 0.05 along z.
inline float plane(int i, int k) {
    return 0.1f * (float)i + 0.05f * (float)k;
}

inline std::string read_file(const std::string &path) {
    std::string out;
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return "<missing>";
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

class EditorFixture : public TestRoots {
  protected:
    void SetUp() override {
        TestRoots::SetUp();
        if (HasFatalFailure()) return;
        editor_force_read_only = 0;
    }

    void TearDown() override {
        editor_stop();
        if (track_loaded.dir) track_unload();
        track_loaded.force_reload = 0;
        track_objects_free();
        track_gates_clear();
        track_mesh_free();
        render_model_sweep(1);
        track_list_free();
        track_select(nullptr);
        TestRoots::TearDown();
    }

    // The test track "tracks/t": 65 x 65 heights 1 ft apart on the plane above, two ground
    // types, a loop of four checkpoints with two gate slots, two statues, a billboard, a decal
    // and a baked light map.
    void write_track(void) {
        const int n = 5, size = 65;
        char head[64];
        snprintf(head, sizeof head, "%d 1 0 20\n:", n);
        std::string hf = head;
        for (int k = 0; k < size; k++)
            for (int i = 0; i < size; i++) {
                int v = (int)lroundf(plane(i, k) / 20 * 65535);
                hf += (char)(v & 0xff);
                hf += (char)(v >> 8);
            }
        write("tracks/t/terrain.hf", hf);
        write("tracks/t/shadows.pgm", "P5\n65 65\n255\n" + std::string(size * size, '\xc8'));
        write("tracks/t/tileinfo", "name Dirt\naddtile\nname Sand\naddtile\n");
        write("tracks/t/tilemap", std::string(32 * 32, '\0'));
        write("tracks/t/timing_gates", "startinggate:\n"
                                       "[30 0 50] 0\n"
                                       "[33 0 50] 0\n"
                                       "checkpoints:\n"
                                       "8 [30 0 40] [0 0 -8]\n"
                                       "8 [30 0 10] [8 0 0]\n"
                                       "8 [55 0 30] [0 0 8]\n"
                                       "8 [40 0 55] [-8 0 0]\n"
                                       "firstlap:\n0 1 2 3 \nnormallap:\n0 1 2 3 \n");
        write("tracks/t/statues", "[20 0 20] -7 @box.jm @box.ppm @box.shp\n"
                                  "[24 0 20] -7 @box.jm @box.ppm @box.shp\n");
        write("tracks/t/billboards", "[10 0 12] 4 1 @tree.png\n");
        write("tracks/t/decals", "[20 30] 0 4 1 @mark.png\n");
        write("tracks/t/desc", "Test Track\n");
        write("box.jm", "3 1\n"
                        "0 0 0 0 1 0 0 0\n"
                        "1 0 0 0 1 0 1 0\n"
                        "0 1 0 0 1 0 0 1\n"
                        "0 1 2\n");
        write("box.shp", "1\n0 0.5 0 0.5 1 10000 100\n");
    }

    // Loads the track as the game does and starts the editor on it.
    void load(const char *dir = "tracks/t") {
        data_index_free();
        data_root_reset();
        data_index_build();
        track_scan();
        track_loaded.force_reload = 1;
        track_select(dir);
        ASSERT_EQ(session_load(nullptr, 0, 0, 0, 3, 0), 1);
        editor_start();
        ASSERT_EQ(editor.started, 1);
        at(terrain.extent / 2, terrain.extent / 2);
    }

    // The pointer over ground point (x, z).
    void at(float x, float z) {
        float px, py;
        editor_ground_to_pixel(x, z, WIDTH, HEIGHT, &px, &py);
        editor_pointer(px, py, WIDTH, HEIGHT);
    }
    int key(int code) { return editor_key(code, 1); }
    void tics(int n) {
        for (int i = 0; i < n; i++)
            editor_tic();
    }
    // Left button held at (x, z) for n tics.
    void hold(float x, float z, int n) {
        at(x, z);
        editor_tic();
        editor_key(PLATFORM_MOUSE_LEFT, 1);
        tics(n);
        editor_key(PLATFORM_MOUSE_LEFT, 0);
    }
    // Left button dragged from (x0, z0) to (x1, z1).
    void drag(float x0, float z0, float x1, float z1) {
        at(x0, z0);
        editor_tic();
        editor_key(PLATFORM_MOUSE_LEFT, 1);
        for (int s = 1; s <= 8; s++) {
            at(x0 + (x1 - x0) * s / 8, z0 + (z1 - z0) * s / 8);
            editor_tic();
        }
        editor_key(PLATFORM_MOUSE_LEFT, 0);
    }
    float height(int i, int k) { return terrain.heights[i + (size_t)k * terrain.size]; }
    std::vector<float> heights(void) {
        return std::vector<float>(terrain.heights,
                                  terrain.heights + (size_t)terrain.size * terrain.size);
    }
    std::string home_file(const std::string &name) { return read_file(home + "/Zelvo/" + name); }
};

} // namespace editor_test
