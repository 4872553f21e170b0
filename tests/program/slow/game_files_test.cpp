// The program keeps what it writes and cannot be hurt by what it reads, started as a player starts
// it (the null back end, files in the home folder, nothing installed by the test):
// - a terminal closing (SIGHUP) ends it as SIGTERM does, and both save the same files: the
//   configuration with the lines it does not know, the finished demo, the robots' lines with the
//   damaged file they replaced kept beside them;
// - killed outright while it records, the last whole demo is untouched and the unfinished one
//   says what it holds and plays, in the game and in zvrace;
// - a demo whose clock jumps where no race clock goes is refused with its reason, by the game and
//   by zvrace alike, and a track whose height field asks for gigabytes is refused with a message.
#include <gtest/gtest.h>

#include "support/test_game_home.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/zv_message.h"
#include "program/program_main.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "demo/demo.h"
#include "platform/null/platform_null.h"
#include "race/race.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void put(const std::string &path, const std::string &bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The header's gate drop when the whole file reads as a demo: its block chain ends exactly at the
// end of the file. -1 otherwise.
int whole_demo_gate_drop(const std::string &path) {
    std::string all = slurp(path);
    if (!demo_play_open_buffer((const uint8_t *)all.data(), (int)all.size())) return -1;
    demo_summary sum;
    demo_summarize(&sum);
    int drop = sum.bad || sum.blocks == 0 ? -1 : demo_play.gate_drop;
    demo_play_close();
    return drop;
}

// zvrace --play on a demo: exit status and what it said.
int zvrace_play(const std::string &demo, std::string *said) {
    std::string cmd = std::string(ZV_BINARY_DIR) + "/tools/zvrace/zvrace --play '" + demo +
                      "' --data " + ZV_BINARY_DIR + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    said->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        said->append(buf, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool message_seen(const std::string &part) {
    for (int age = 0; const char *line = zv_message_line(age); age++)
        if (std::string(line).find(part) != std::string::npos) return true;
    return false;
}

// A demo of one rider on the default track: one state per block, (block tic, state tic) pairs.
std::string forged_demo(const std::vector<std::pair<int, int>> &blocks) {
    std::string d =
        "ZV06   1          0          1       1792\ntracks/pinehollow\nyz250f(2017)||||\n"
        "7\nforged\n\n";
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++)
            d += (char)(v >> (8 * i));
    };
    uint32_t prev = 0;
    for (auto [block, state] : blocks) {
        le32(44 ^ prev);
        le32((uint32_t)block);
        d += (char)DEMO_STATES;
        d += (char)0;
        le32((uint32_t)state);
        d += std::string(DEMO_STATE, '\0');
        prev = 44;
    }
    return d;
}

struct files_fixture : TestGameHome {
    // Robots on gates 17 to 20 and the player on gate 21, recording, expert lines.
    void write_config(const std::string &extra) {
        std::string c = "record=Yes\nlaps=3\nminutes=0\nskill=Expert\n";
        for (int i = 0; i < 40; i++) {
            char line[32];
            snprintf(line, sizeof line, "slot%02d=%s\n", i,
                     i == 20 ? "Human" : (i >= 16 && i < 20 ? "Robot" : "Empty"));
            c += line;
        }
        put(home_file("config"), c + extra);
    }
    void prepare(void) {
        platform_null_reset();
        data_index_free();
        data_root_reset();
    }
    // In this process, until the window closes at `seconds` on the program's clock.
    int run(std::vector<std::string> args, double seconds) {
        prepare();
        platform_null_script_event(PLATFORM_CLOSE, 1, seconds);
        return main_with(args);
    }
    int main_with(std::vector<std::string> args) {
        args.insert(args.begin(), {"zelvo", "--nosound", "--lock-fps", "8"});
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return program_main((int)args.size(), argv.data());
    }
    // In a child that races until the recording holds `bytes`, then gets `sig`; its exit status.
    int run_and_signal(std::vector<std::string> args, long bytes, int sig) {
        fflush(nullptr);
        pid_t pid = fork();
        if (pid == 0) {
            prepare();
            platform_null_script_event(PLATFORM_CLOSE, 1, 3600); // the signal comes first
            _exit(main_with(args));
        }
        std::string part = home_file("demos/default.unfinished.zvdemo");
        for (int waited = 0; waited < 2400; waited++) { // two minutes at most
            struct stat st;
            if (stat(part.c_str(), &st) == 0 && st.st_size >= bytes) break;
            usleep(50000);
        }
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    }
    std::set<std::string> home_files(void) {
        std::set<std::string> out;
        for (auto &e : fs::recursive_directory_iterator(home + "/Zelvo"))
            if (e.is_regular_file()) out.insert(fs::relative(e.path(), home + "/Zelvo").string());
        return out;
    }
};

// The shipped expert lines of the default track with their last sample cut in half: the file is
// read up to there (the robots keep their lines) and counts as damaged.
std::string damaged_lines(void) {
    data_index_free();
    data_root_reset();
    data_index_build();
    std::string text;
    if (data_file *f = data_open("@tracks/pinehollow/lines_expert", "rb")) {
        char buf[4096];
        int n;
        while ((n = data_read(f, buf, sizeof buf)) > 0)
            text.append(buf, (size_t)n);
        data_close(f);
    }
    data_index_free();
    return text.substr(0, text.size() > 12 ? text.size() - 12 : 0);
}

TEST_F(files_fixture, a_closed_terminal_saves_what_sigterm_saves) {
    const std::string unknown = "future_setting=42\n# a note of the player's\n",
                      long_line = "long=" + std::string(5000, 'z') + "\n";
    std::string damaged = damaged_lines();
    ASSERT_GT(damaged.size(), 100000u);
    std::string config_after[2];
    std::set<std::string> files[2];
    const int sigs[2] = {SIGTERM, SIGHUP};
    for (int k = 0; k < 2; k++) {
        fs::remove_all(home + "/Zelvo");
        write_config(unknown + long_line);
        put(home_file("tracks/pinehollow/lines_expert"), damaged);
        // 600 KB of recording: about 45 s of a race of five, well past the gate drop.
        int status = run_and_signal({"--track", "pinehollow"}, 600000, sigs[k]);
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sigs[k] << " ended it where it stood";
        EXPECT_EQ(WEXITSTATUS(status), 0);
        // The recording was finished: whole under its own name, its gate drop the race's.
        int drop = whole_demo_gate_drop(home_file("demos/default.zvdemo"));
        EXPECT_GE(drop, 13 * 128) << sigs[k];
        EXPECT_LE(drop, 15 * 128) << sigs[k];
        EXPECT_FALSE(fs::exists(home_file("demos/default.unfinished.zvdemo")));
        // The configuration kept what it does not read, over-long line and all.
        config_after[k] = slurp(home_file("config"));
        EXPECT_NE(config_after[k].find("\n" + unknown + long_line), std::string::npos) << sigs[k];
        EXPECT_NE(config_after[k].find("\nlaps=3.000000\n"), std::string::npos);
        // The robots' lines were saved, and the damaged file they replace stays beside them.
        EXPECT_EQ(slurp(home_file("tracks/pinehollow/lines_expert.~1~")), damaged) << sigs[k];
        std::string lines = slurp(home_file("tracks/pinehollow/lines_expert"));
        EXPECT_EQ(lines.rfind("ct03 76\n", 0), 0u);
        EXPECT_EQ(lines.back(), '\n');
        files[k] = home_files();
    }
    EXPECT_EQ(files[0], files[1]);
    EXPECT_EQ(config_after[0], config_after[1]);
}

TEST_F(files_fixture, killed_while_recording_the_last_demo_stays_and_the_cut_one_plays) {
    write_config("");
    std::string old = forged_demo({{16, 4}, {32, 20}});
    put(home_file("demos/default.zvdemo"), old);
    int status = run_and_signal({"--track", "pinehollow"}, 400000, SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(slurp(home_file("demos/default.zvdemo")), old);
    std::string cut = home_file("demos/default.unfinished.zvdemo");
    // Its line 1 says the race it holds: the gate drop drawn after the recording started.
    std::string all = slurp(cut);
    ASSERT_TRUE(demo_play_open_buffer((const uint8_t *)all.data(), (int)all.size()))
        << demo_play_problem();
    EXPECT_GE(demo_play.gate_drop, 13 * 128);
    EXPECT_LE(demo_play.gate_drop, 15 * 128);
    EXPECT_EQ(demo_play.laps, 3);
    EXPECT_EQ(demo_play.rider_count, 5);
    demo_play_close();
    // The game plays it from the command line: its riders are replayed.
    write_config("");
    int rc = run({cut}, 40);
    ASSERT_EQ(rc, 0);
    int replayed = 0;
    for (int s = 0; s < RACE_SLOTS; s++)
        replayed += race.present[s] && race.status[s] == RACE_REPLAYED;
    EXPECT_EQ(replayed, 5);
    std::string said;
    EXPECT_EQ(zvrace_play(cut, &said), 0) << said;
}

TEST_F(files_fixture, a_demo_whose_clock_jumps_is_refused_by_the_game_and_by_zvrace) {
    struct demo_case {
        const char *name;
        std::vector<std::pair<int, int>> blocks;
        const char *refusal; // null: it plays
    };
    const demo_case cases[] = {
        {"fine", {{16, 4}, {32, 20}}, nullptr},
        {"jump", {{2147483647, 0}}, "stamped tic 2147483647, a clock jump no race makes"},
        {"back", {{-1, 0}, {2147483647, 4}}, "stamped tic -1, a clock jump no race makes"},
        {"state", {{16, 4}, {32, 2147483647}}, "is stamped tic 2147483647, a clock jump"},
    };
    for (const demo_case &c : cases) {
        std::string path = home + "/" + c.name + ".zvdemo";
        put(path, forged_demo(c.blocks));
        write_config("");
        zv_message_clear();
        race_free(); // what the last run left is not this run's
        memset(&race, 0, sizeof race);
        int rc = run({path}, 20);
        ASSERT_EQ(rc, 0) << c.name;
        int replayed = 0;
        for (int s = 0; s < RACE_SLOTS; s++)
            replayed += race.present[s] && race.status[s] == RACE_REPLAYED;
        std::string said;
        int zv = zvrace_play(path, &said);
        if (!c.refusal) {
            EXPECT_EQ(replayed, 1) << c.name;
            EXPECT_EQ(zv, 0) << said;
            continue;
        }
        EXPECT_EQ(replayed, 0) << c.name;
        EXPECT_TRUE(message_seen("Demo " + path + " refused: ")) << c.name;
        EXPECT_TRUE(message_seen(c.refusal)) << c.name;
        EXPECT_EQ(zv, 1) << said;
        EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
    }
}

TEST_F(files_fixture, a_track_asking_for_gigabytes_is_refused_with_a_message) {
    put(home_file("tracks/huge/terrain.hf"), "12 1.0 0 100\n");
    put(home_file("tracks/huge/desc"), "Huge\n");
    write_config("");
    zv_message_clear();
    int rc = run({"--track", "huge"}, 5);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(message_seen("Track too large: its height field needs")) << zv_message_line(0);
}

} // namespace
