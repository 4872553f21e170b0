// A small track in a scratch data directory whose script the test writes, loaded through the
// session's loading sequence and raced through its tic; and a way to evaluate JavaScript in the
// loaded context and read the answer as text.
#pragma once

#include <gtest/gtest.h>

#include "support/test_roots.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/zv_message.h"
#include "bike/bike.h"
#include "bike/bike_input_ride.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "race/race.h"
#include "session/session.h"
#include "script/script.h"
#include "base/zv_frontend.h"
#include "script/script_internal.h"
#include "track/track_gates.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

namespace script_test {

// The newest message-log line containing `text`, or "".
inline std::string message_with(const char *text) {
    for (int age = 0; age < ZV_MESSAGE_RING; age++) {
        const char *l = zv_message_line(age);
        if (!l) break;
        if (strstr(l, text)) return l;
    }
    return "";
}

class ScriptTrack : public TestRoots {
  protected:
    void SetUp() override {
        TestRoots::SetUp();
        if (HasFatalFailure()) return;
        zv_message_clear();
        zv_frontend_set(nullptr);
        ASSERT_EQ(bike_world_create(), 1);
        write_track();
    }
    void TearDown() override {
        script_reset();
        if (track_loaded.dir) track_unload();
        track_loaded.force_reload = 0;
        race_free();
        for (int s = 0; s < BIKE_SLOTS; s++)
            if (bike_world.bikes[s].present) bike_destroy(&bike_world.bikes[s]);
        bike_world_destroy();
        track_select(nullptr);
        track_terrain_free();
        track_gates_clear();
        track_list_free();
        zv_frontend_set(nullptr);
        TestRoots::TearDown();
    }

    // Flat ground 128 ft square, a gate with a three-checkpoint lap, two billboards, a statue
    // without a shape and one with.
    void write_track() {
        const int n = 5, side = (1 << (n + 1)) + 1;
        std::string hf = std::to_string(n) + " 2 0 1\n:";
        hf.append((size_t)side * side * 2, '\0');
        write("tracks/t/terrain.hf", hf);
        write("tracks/t/tileinfo", "name Dirt\naddtile\n");
        write("tracks/t/tilemap", std::string((size_t)(1 << n) * (1 << n), '\0'));
        std::string g = "startinggate:\n[ 64 0 100 ] 0\ncheckpoints:\n";
        for (int i = 0; i < 3; i++)
            g += "6 [ 64 0 " + std::to_string(80 - 20 * i) + " ] [ 0 0 -6 ]\n";
        g += "firstlap: 0 1 2\nnormallap: 0 1 2\n";
        write("tracks/t/timing_gates", g);
        write("tracks/t/billboards", "[ 10 0 10 ] 2 1 @tracks/t/a.png\n"
                                     "[ 20 1 20 ] 3 1 #ff0000#@tracks/t/b.png\n");
        write("tracks/t/box.shp", "1\n0 0 0 1 0.5 1000 10\n");
        write("tracks/t/statues", "[ 30 0 30 ] 0 @tracks/t/flagman.jm @tracks/t/flagman.png null\n"
                                  "[ 40 0 40 ] 0 @tracks/t/box.jm @tracks/t/box.png "
                                  "@tracks/t/box.shp\n");
    }

    // Loads the track with `script` as its frills.js (none when null), the player in slot 0.
    int load(const char *script) {
        if (script) write("tracks/t/frills.js", script);
        data_index_free();
        data_index_build();
        track_scan();
        int riders[RACE_SLOTS] = {RACE_HUMAN};
        track_select("tracks/t");
        return session_load(riders, 0, 0, 0, 3, 0);
    }

    void tics(int n) {
        for (int i = 0; i < n; i++)
            session_tic();
    }
};

// A frame call, the camera at the origin looking down -z.
inline void frame(int tic) {
    static const float eye[3] = {0, 0, 0}, axes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    script_frame(tic, eye, axes);
}

// Evaluates source in the loaded context under a frame call's budget; the result as text, or
// "error: " and the error's text.
inline std::string eval(const char *source) {
    struct args {
        const char *source;
        std::string *out;
    };
    std::string out = "(no context)";
    args a = {source, &out};
    script_guarded(
        SCRIPT_BUDGET_FRAME,
        [](duk_context *ctx, void *p) {
            args *a = (args *)p;
            char text[SCRIPT_ERROR_SIZE];
            if (duk_peval_string(ctx, a->source) != 0) {
                script_error_text(ctx, -1, text, sizeof text);
                *a->out = std::string("error: ") + text;
            } else {
                *a->out = duk_safe_to_string(ctx, -1);
            }
            duk_pop(ctx);
        },
        &a);
    return out;
}

} // namespace script_test
