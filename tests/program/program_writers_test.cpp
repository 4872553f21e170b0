// The one file writer and every file the game writes through it: a save replaces the file whole,
// a failed one (a full disk) keeps the old file and says so, and a process killed at any moment
// of any writer's save leaves the file either as it was or as it was to become, whole.
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <regex>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/zv_message.h"
#include "bike/bike_setup.h"
#include "settings/settings_config.h"
#include "settings/settings_config_keep.h"
#include "program/program_console.h"
#include "render/render_camera.h"
#include "data/data_image.h"
#include "data/data_save.h"
#include "support/data_test_util.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "race/race.h"
#include "race/race_series.h"
#include "robot/robot.h"
#include "track/track_gates.h"
#include "track/track_load.h"
#include "track/track_objects.h"

namespace {

class DataSave : public DataRoots {};

TEST_F(DataSave, ReplacesWholeAndKeepsTheOldFileWhenAsked) {
    ASSERT_EQ(data_save_bytes("@a/b.txt", "one", 3), 1); // folders are made
    EXPECT_EQ(data_test_read(home + "a/b.txt"), "one");
    ASSERT_EQ(data_save_bytes("@a/b.txt", "two", 3, DATA_SAVE_KEEP_OLD), 1);
    EXPECT_EQ(data_test_read(home + "a/b.txt"), "two");
    EXPECT_EQ(data_test_read(home + "a/b.txt.~1~"), "one");
    EXPECT_FALSE(data_test_exists(home + "a/b.txt.tmp"));

    // An abandoned save, or a handle closed without its save, leaves the old file alone.
    data_file *f = data_save_open("@a/b.txt");
    ASSERT_NE(f, nullptr);
    data_puts(f, "half");
    EXPECT_TRUE(data_test_exists(home + "a/b.txt.tmp"));
    data_close(f);
    EXPECT_FALSE(data_test_exists(home + "a/b.txt.tmp"));
    EXPECT_EQ(data_test_read(home + "a/b.txt"), "two");

    // A temporary that cannot be made: nothing changes, and the player is told.
    data_test_write(home + "a/b.txt.tmp/x", "in the way");
    EXPECT_EQ(data_save_bytes("@a/b.txt", "three", 5), 0);
    EXPECT_EQ(data_test_read(home + "a/b.txt"), "two");
    EXPECT_NE(std::string(zv_message_line(0)).find("Can't write \"" + home + "a/b.txt\""),
              std::string::npos)
        << zv_message_line(0);
}

// The disk fills up half way through a save (a file-size limit stands in for it): the save
// fails, says why, and the old file stays whole.
TEST_F(DataSave, AFullDiskKeepsTheOldFile) {
    ASSERT_EQ(data_save_bytes("@f.txt", "old contents", 12), 1);
    pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit lim = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &lim);
        std::string big(100000, 'x');
        int ok = data_save_bytes("@f.txt", big.data(), big.size());
        const char *said = zv_message_line(0);
        _exit(!ok && said && strstr(said, "the old file is kept") ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(data_test_read(home + "f.txt"), "old contents");
}

// ---- every writer, killed while it writes --------------------------------------------------

struct writer {
    const char *what;
    const char *file;      // under the home folder
    void (*prepare)(void); // state that makes the file large enough to be caught mid-write
    void (*write)(int v);  // writes version v (0 or 1)
    bool dated = false;    // the results carry the time they were written
};

const char *const DIR = "tracks/t";

std::vector<writer> writers() {
    return {
        {"configuration", "config",
         [] {
             settings_config_defaults();
             settings_config_keep_clear();
             for (int i = 0; i < 3000; i++) {
                 std::string line = "note_" + std::to_string(i) + "=kept for another version";
                 settings_config_keep(line.data(), line.size());
             }
         },
         [](int v) {
             settings_config_line(v ? "laps=7" : "laps=9");
             settings_config_write("@config");
         }},
        {"results", "results.txt", [] { track_loaded.dir = (char *)DIR; },
         [](int v) {
             race.laps = 3 + v;
             race_results_write("@results.txt");
         },
         true},
        {"standings", "s.series_standings", nullptr,
         [](int v) {
             static race_series_event events[300];
             static race_series s = {};
             snprintf(s.standings, sizeof s.standings, "@s.series_standings");
             for (auto &e : events)
                 for (int r = 0; r <= 40; r++)
                     e.places[r] = (r + v) % 41;
             s.events = events;
             s.event_count = s.completed = 300;
             s.riders = 40;
             race_series_write_standings(&s);
         }},
        {"timing gates", "tracks/t/timing_gates",
         [] {
             std::string text = "checkpoints:\n";
             for (int i = 0; i < 1000; i++)
                 text += "5 [ " + std::to_string(i) + " 0 0 ] [ 5 0 0 ]\n";
             text += "firstlap: 0 1 2\nnormallap: 0 1 2\n";
             track_gates_parse(text.data(), text.size());
         },
         [](int v) {
             gates.checkpoints[0].length = 5.0f + (float)v;
             track_gates_save(DIR);
         }},
        {"statues", "tracks/t/statues",
         [] {
             track_objects_free();
             for (int i = 0; i < 3000; i++) {
                 int k = track_statue_add((float)i, 0, 1, -7, nullptr, nullptr, nullptr);
                 objects.statues[k].from_file = 1;
             }
         },
         [](int v) {
             objects.statues[0].height = (float)v;
             track_statues_save(DIR);
         }},
        {"track info", "tracks/t.trackinfo", [] { track_loaded.dir = (char *)DIR; },
         [](int v) {
             track_loaded.fingerprint[0] = (uint8_t)v;
             track_save_info();
         }},
        {"setup", "setups/mine", nullptr,
         [](int v) {
             static bike_setup s;
             static int made;
             if (!made++) bike_setup_init(&s);
             bike_setup_read_line(&s, "number", v ? "7" : "8");
             bike_setup_write_file(&s, "mine");
         }},
        {"camera keys", "keycam/cams",
         [] {
             render_camera_keys_clear();
             for (int i = 0; i < 3000; i++) {
                 camera_keyframe k = {};
                 k.tic = i;
                 k.quat[3] = 1;
                 render_camera_keys_add(&k);
             }
         },
         [](int v) {
             render_camera_keys.keys[0].fov = 60.0f + (float)v;
             program_console_line("/writekeys cams");
         }},
        {"lines", "tracks/t/lines_novice",
         [] {
             robot_lines_reset(3, 3);
             std::vector<robot_sample> samples(3000, robot_sample{{1, 2, 3}, 30, 0});
             for (int sec = 0; sec < 6; sec++)
                 robot_line_set(sec, 0, samples.data(), (int)samples.size(), 100, 200);
         },
         [](int v) {
             robot_line_at(0, 0)->runs = v;
             robot_lines_save(DIR, 0);
         }},
        {"fast lap", "tracks/t/fastlap.zvdemo",
         [] {
             data_save_bytes("@lap0", std::string(300000, 'a').data(), 300000);
             data_save_bytes("@lap1", std::string(200000, 'b').data(), 200000);
         },
         [](int v) { demo_copy_file(v ? "@lap1" : "@lap0", "@tracks/t/fastlap.zvdemo"); }},
        {"screenshot", "shot.png", nullptr,
         [](int v) {
             static std::vector<uint8_t> rgb(512 * 512 * 3);
             for (size_t i = 0; i < rgb.size(); i++)
                 rgb[i] = (uint8_t)(i * 7 + v);
             data_image_write_png("@shot.png", rgb.data(), 512, 512);
         }},
        {"demo", "demos/d.zvdemo", nullptr,
         [](int v) {
             demo_rider r = {};
             snprintf(r.model, sizeof r.model, "crf");
             int slot = 0;
             demo_history_clear();
             demo_record_open("@demos/d.zvdemo", &r, &slot, 1, 0, 3, 1792, DIR);
             uint8_t rec[DEMO_STATE] = {};
             for (int t = 4; t <= 4000; t += 4) {
                 rec[0] = (uint8_t)(t + v);
                 demo_history_add(0, rec, t);
                 if (t % 16 == 0) demo_record_states(t);
             }
             demo_record_close(0, 3, 1792 + v);
         }},
    };
}

std::string normalised(const writer &w, const std::string &text) {
    if (!w.dated) return text;
    return std::regex_replace(text, std::regex("Date=[0-9]+"), "Date=");
}

// A child saves the writer's two versions in turn for ever; it is killed at a random moment
// (a fixed seed), and the file must be one of the two, whole.
TEST_F(DataSave, AKillDuringAnyWriterLeavesTheOldFileOrTheNewOneWhole) {
    std::mt19937 rng(38);
    for (const writer &w : writers()) {
        if (w.prepare) w.prepare();
        std::string path = home + w.file;
        w.write(0);
        std::string a = normalised(w, data_test_read(path));
        w.write(1);
        std::string b = normalised(w, data_test_read(path));
        ASSERT_FALSE(a.empty()) << w.what;
        ASSERT_NE(a, b) << w.what;
        for (int round = 0; round < 6; round++) {
            pid_t pid = fork();
            if (pid == 0) {
                for (int v = 0;; v ^= 1)
                    w.write(v);
            }
            usleep(std::uniform_int_distribution<int>(2000, 40000)(rng));
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            std::string now = normalised(w, data_test_read(path));
            EXPECT_TRUE(now == a || now == b)
                << w.what << ": round " << round << " left " << now.size() << " bytes, not "
                << a.size() << " or " << b.size();
        }
    }
    track_loaded.dir = nullptr;
    track_objects_free();
    track_gates_clear();
    robot_lines_free();
    render_camera_keys_clear();
    settings_config_keep_clear();
}

} // namespace
