// The program started as a player starts it (null back end, a configuration in the home folder,
// key and close events on its clock, nothing installed by the test) with track scripts: the
// default track's frills script animates its objects during a race and answers the console; a
// demo's script messages reach the script as it plays; hostile scripts of a track in the home
// folder are stopped with a message while the race goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/zv_message.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "demo/demo.h"
#include "platform/null/platform_null.h"
#include "program/program_run.h"
#include "race/race.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "support/test_player.h"
#include "track/track_objects.h"

namespace {

int message_count(const char *text) {
    int n = 0;
    for (int age = 0; const char *line = zv_message_line(age); age++)
        if (strstr(line, text)) n++;
    return n;
}

struct script_game : testing::Test {
    std::string home;
    double t = 1; // the program's clock for the next scripted event

    void SetUp() override {
        char tmpl[] = "/tmp/zv_script_game_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("ZV_HOME", ZV_BINARY_DIR, 1);
        std::filesystem::create_directories(home + "/Zelvo");
        std::ofstream cfg(home + "/Zelvo/config");
        cfg << "laps=2\nminutes=0\nskill=Expert\n";
        for (int i = 0; i < 40; i++)
            cfg << "slot" << (i < 10 ? "0" : "") << i << "="
                << (i == 20               ? "Human"
                    : (i >= 16 && i < 20) ? "Robot"
                                          : "Empty")
                << "\n";
        race_fixed_seed = 5;
        platform_null_reset();
        data_index_free();
        data_root_reset();
    }
    void TearDown() override {
        race_fixed_seed = 0;
        unsetenv("XDG_DATA_HOME");
        unsetenv("ZV_HOME");
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    void write(const std::string &name, const std::string &bytes) {
        std::filesystem::path p = home + "/Zelvo/" + name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A console line typed on the chat line of the race.
    void command(const char *line) {
        test_player p{t};
        p.chat(line);
        t = p.t;
    }
    int run(std::vector<std::string> args, double close_at,
            const std::function<void(int frame)> &each_frame = nullptr) {
        platform_null_script_event(PLATFORM_CLOSE, 1, close_at);
        args.insert(args.begin(), {"--nosound", "--lock-fps", "8"});
        return program_run_frames(args, each_frame);
    }
};

const track_statue *statue_with_model(const char *model) {
    for (int i = 0; i < objects.statue_count; i++)
        if (objects.statues[i].model && strstr(objects.statues[i].model, model))
            return &objects.statues[i];
    return nullptr;
}

const track_billboard *script_billboard(const char *picture) {
    for (int i = 0; i < objects.billboard_count; i++) {
        const track_billboard &b = objects.billboards[i];
        if (!b.from_file && b.name && strstr(b.name, picture)) return &b;
    }
    return nullptr;
}

TEST_F(script_game, the_default_tracks_script_animates_the_race_and_answers_the_console) {
    t = 4;
    command("/scriptinfo");
    t = 6;
    command("/reloadscript");
    // What the script's objects do, seen between frames well into the race: the flagman's arm
    // angle (bone 1's rotation) and the crowd's hop.
    std::vector<float> arm, hop;
    int statues_at_start = -1, statues_at_end = -1;
    script_info during = {};
    std::string name, error = "(not seen)";
    ASSERT_EQ(run({"--track", "pinehollow"}, 12,
                  [&](int frame) {
                      if (frame == 2) statues_at_start = objects.statue_count;
                      if (frame < 40 || frame % 3) return;
                      const track_statue *f = statue_with_model("flagman.jm");
                      const track_billboard *c = script_billboard("crowd1.png");
                      if (!f || !f->pose || !c) return;
                      arm.push_back(f->pose->rot[9 + 1]);
                      hop.push_back(c->height);
                      statues_at_end = objects.statue_count;
                      script_info_get(&during);
                      name = during.name, error = during.error;
                  }),
              0);
    EXPECT_TRUE(during.loaded);
    EXPECT_TRUE(during.frills);
    EXPECT_EQ(name, "@tracks/pinehollow/frills.js");
    EXPECT_EQ(error, "");
    EXPECT_EQ(during.strikes, 0);
    EXPECT_EQ(message_count("javascript"), 0);
    EXPECT_GT(race.tic, 128 * 8) << "the race ran";
    ASSERT_GE(arm.size(), 4u);
    int arm_moves = 0, crowd_moves = 0;
    for (size_t i = 1; i < arm.size(); i++) {
        arm_moves += arm[i] != arm[i - 1];
        crowd_moves += hop[i] != hop[i - 1];
        EXPECT_GE(hop[i], 0.0f);
        EXPECT_LT(hop[i], 1.0f);
    }
    EXPECT_GE(arm_moves, (int)arm.size() / 2) << "the flagman waves";
    EXPECT_GE(crowd_moves, (int)hop.size() / 2) << "the crowd jumps";
    // The console: the report, and a reload that left one flagman, not two.
    EXPECT_EQ(message_count("Track script @tracks/pinehollow/frills.js: loaded"), 1);
    EXPECT_EQ(message_count("Memory "), 1);
    EXPECT_EQ(message_count("Last error: none"), 1);
    EXPECT_EQ(message_count("Reloaded track script @tracks/pinehollow/frills.js"), 1);
    EXPECT_EQ(statues_at_end, statues_at_start);
    // At exit the context went with the track.
    script_info after;
    script_info_get(&after);
    EXPECT_FALSE(after.loaded);
}

// A demo of the default track carrying two script messages: playing it hands them to the
// track's script, whose announcer shows them.
TEST_F(script_game, a_demos_script_messages_reach_the_script_as_it_plays) {
    std::string path = home + "/messages.zvdemo";
    demo_rider r = {};
    snprintf(r.model, sizeof r.model, "crf250(2008)");
    snprintf(r.name, sizeof r.name, "Replayed");
    int slot = 0;
    ASSERT_EQ(demo_record_open(path.c_str(), &r, &slot, 1, 0, 1, 256, "tracks/pinehollow"), 1);
    demo_record_block(DEMO_SCRIPT, 300, "holeshot to the leader", 22);
    demo_record_block(DEMO_SCRIPT, 400, "rain at the whoops", 18);
    ASSERT_EQ(demo_record_close(0, 1, 256), 1);
    ASSERT_EQ(run({path}, 8), 0);
    EXPECT_EQ(message_count("Announcer: holeshot to the leader"), 1);
    EXPECT_EQ(message_count("Announcer: rain at the whoops"), 1);
}

// The default track's files, read through the file index, copied to the home folder's
// tracks/<dir>, for a track with a script of the test's own.
void copy_default_track(script_game *g, const char *dir) {
    const char *files[] = {"terrain.hf",   "tilemap", "tileinfo",
                           "timing_gates", "desc",    "lines_expert"};
    data_root_reset();
    data_index_build();
    for (const char *f : files) {
        std::string name = std::string("@tracks/pinehollow/") + f, bytes;
        data_file *in = data_open(name.c_str(), "rb");
        ASSERT_NE(in, nullptr) << name;
        char buf[65536];
        for (int n; (n = data_read(in, buf, sizeof buf)) > 0;)
            bytes.append(buf, (size_t)n);
        data_close(in);
        g->write(std::string("tracks/") + dir + "/" + f, bytes);
    }
    data_index_free();
}

// An author's script whose tic handler calls a native by a wrong name on line 7: the error is
// said once (not every tic) with that line, and the file edited during the race runs again.
TEST_F(script_game, a_handlers_error_is_said_once_at_its_line_and_an_edited_script_runs_again) {
    copy_default_track(this, "mine");
    write("tracks/mine/frills.js", "// An author's first try.\n"
                                   "var calls = 0;\n"
                                   "zv.tic_handler = function (seconds) {\n"
                                   "    calls++;\n"
                                   "    if (calls > 3) {\n"
                                   "        var lap = 1;\n"
                                   "        zv.mesage(\"Lap \" + lap);\n"
                                   "    }\n"
                                   "};\n");
    ASSERT_EQ(run({"--track", "mine"}, 10,
                  [&](int frame) {
                      if (frame == 40)
                          write("tracks/mine/frills.js", "zv.message(\"Fixed it\");\n");
                  }),
              0);
    EXPECT_EQ(message_count("javascript error: TypeError: undefined not callable (property "
                            "'mesage' of [object Object]) (tracks/mine/frills.js:7)"),
              1);
    EXPECT_EQ(message_count("javascript error"), 1);
    EXPECT_EQ(message_count("Track script @tracks/mine/frills.js changed: run again"), 1);
    EXPECT_EQ(message_count("Fixed it"), 1);
}

// Hostile scripts on a track in the home folder (the default track's files with a script of
// their own): each is stopped with a message that says what happened, within the heap's cap,
// and the race rides on to its end of the test.
TEST_F(script_game, hostile_track_scripts_are_stopped_and_the_race_goes_on) {
    struct hostile {
        const char *what, *source, *said;
    };
    const hostile cases[] = {
        {"endless loop at load", "while (true) {}\n",
         "javascript error: RangeError: execution timeout (tracks/hostile/frills.js:1)"},
        {"1 GB at load", "var big = 'x'.repeat(1 << 30);\n",
         "javascript error: Error: alloc failed (tracks/hostile/frills.js:1)"},
        {"endless loop every tic", "zv.tic_handler = function () { for (;;) {} };\n",
         "Track script switched off: it ran over its time 3 times"},
    };
    for (const hostile &h : cases) {
        SCOPED_TRACE(h.what);
        copy_default_track(this, "hostile");
        write("tracks/hostile/frills.js", h.source);
        platform_null_reset();
        size_t peak = 0;
        int tic_at_8s = 0;
        ASSERT_EQ(run({"--track", "hostile"}, 10,
                      [&](int frame) {
                          peak = std::max(peak, script_state.peak);
                          if (frame == 64) tic_at_8s = race.tic;
                      }),
                  0);
        EXPECT_EQ(message_count(h.said), 1);
        EXPECT_LE(peak, (size_t)SCRIPT_HEAP_CAP);
        EXPECT_GT(tic_at_8s, 128 * 6) << "the race went on";
        zv_message_clear();
    }
}

} // namespace
