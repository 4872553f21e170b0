// The program itself, started as a player starts it: the null back end, a configuration in the
// home folder, key and close events on its clock, and nothing installed by the test. A race of
// 8 robots and the player on the default track, recorded, then the recording played back from
// the command line.
#include <gtest/gtest.h>

#include "support/test_game_home.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "program/program_main.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "platform/null/platform_null.h"
#include "race/race.h"

namespace {

const int ROBOT_FIRST = 16, ROBOTS = 8, PLAYER = 24;

struct demo_file {
    int riders = 0, laps = 0, gate_drop = 0;
    std::string track;
    std::vector<std::string> model, number, name;
    // Per rider: (tic, frame x, frame z) in the record's 24-bit units, in file order.
    std::vector<std::vector<std::array<long, 3>>> states;
};

long u24(const uint8_t *p) {
    return p[0] | p[1] << 8 | (long)p[2] << 16;
}

// Reads a recording the way a careful reader would: the header lines, then the block chain.
bool read_demo(const std::string &path, demo_file *d) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream head(all);
    std::string line;
    std::getline(head, line);
    int limit = 0;
    if (sscanf(line.c_str(), "ZV06 %d %d %d %d", &d->riders, &limit, &d->laps, &d->gate_drop) != 4)
        return false;
    std::getline(head, d->track);
    for (int r = 0; r < d->riders; r++) {
        std::string m, num, nm, empty;
        std::getline(head, m);
        std::getline(head, num);
        std::getline(head, nm);
        std::getline(head, empty);
        d->model.push_back(m.substr(0, m.find('|')));
        d->number.push_back(num);
        d->name.push_back(nm);
    }
    size_t off = (size_t)head.tellg();
    d->states.assign(d->riders, {});
    const uint8_t *b = (const uint8_t *)all.data();
    uint32_t prev = 0;
    while (off + 9 <= all.size()) {
        uint32_t len =
            (b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24) ^ prev;
        if (off + 9 + len > all.size()) return false;
        if (b[off + 8] == 1)
            for (uint32_t e = 0; e + 44 <= len; e += 44) {
                const uint8_t *s = b + off + 9 + e;
                int tic = s[1] | s[2] << 8 | s[3] << 16 | s[4] << 24;
                if (s[0] < d->riders) d->states[s[0]].push_back({tic, u24(s + 5), u24(s + 5 + 6)});
            }
        prev = len;
        off += 9 + len;
    }
    return off == all.size();
}

// Runs credited to the lines of a lines file: the fourth number of every line record.
long runs_in(const std::string &text) {
    std::istringstream in(text);
    std::string line;
    long runs = 0;
    while (std::getline(in, line)) {
        long v[10];
        if (sscanf(line.c_str(), "%ld %ld %ld %ld %ld %ld %ld %ld %ld %ld", &v[0], &v[1], &v[2],
                   &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) == 9)
            runs += v[3];
    }
    return runs;
}

// The lines file the game ships for a track and skill, read as the game reads it.
std::string shipped_lines(const char *name) {
    data_index_free();
    data_root_reset();
    data_index_build();
    std::string text;
    if (data_file *f = data_open(name, "rb")) {
        char buf[4096];
        int n;
        while ((n = data_read(f, buf, sizeof buf)) > 0)
            text.append(buf, (size_t)n);
        data_close(f);
    }
    data_index_free();
    return text;
}

struct game_fixture : TestGameHome {
    void write_config(const std::string &extra) {
        std::filesystem::create_directories(home + "/Zelvo");
        std::ofstream out(home_file("config"));
        out << "record=Yes\nlaps=2\nminutes=0\nskill=Expert\n";
        for (int i = 0; i < 40; i++) {
            const char *kind = i == PLAYER                                      ? "Human"
                               : (i >= ROBOT_FIRST && i < ROBOT_FIRST + ROBOTS) ? "Robot"
                                                                                : "Empty";
            char key[16];
            snprintf(key, sizeof key, "slot%02d", i);
            out << key << "=" << kind << "\n";
        }
        out << extra;
    }
    // Runs the program until its window closes at `seconds` on the program's clock, with a
    // locked frame rate of 8 (16 tics a frame) so a long race takes little wall time.
    int run(std::vector<std::string> args, double seconds) {
        platform_null_reset();
        data_index_free();
        data_root_reset();
        platform_null_script_event(PLATFORM_CLOSE, 1, seconds);
        args.insert(args.begin(), {"zelvo", "--nosound", "--lock-fps", "8"});
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        return program_main((int)args.size(), argv.data());
    }
};

double lap_seconds(int slot, int lap) {
    return race_lap_time(slot, lap);
}

TEST_F(game_fixture, robots_race_two_laps_the_player_rides_the_setup_and_the_demo_plays_back) {
    write_config("bike=kx250f(2009)\nnumber=42\nname=Test Rider\n");
    long shipped = runs_in(shipped_lines("@tracks/pinehollow/lines_expert"));
    // The roster and the gate drop come from a fixed seed, so a failure can be ridden again.
    race_fixed_seed = 1;
    testing::internal::CaptureStderr();
    int rc = run({"--track", "pinehollow"}, 320);
    race_fixed_seed = 0;
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(rc, 0) << err;

    // Every robot rode both laps at an expert's pace (an expert robot rides a lap of the default
    // track in about 100 s, a novice in 150 s; a robot without lines never gets round). The
    // bounds leave room for a fall.
    std::vector<int> robots;
    std::vector<std::vector<double>> laps;
    for (int s = ROBOT_FIRST; s < ROBOT_FIRST + ROBOTS; s++) {
        ASSERT_EQ(race.status[s], RACE_ROBOT_DRIVEN) << s;
        EXPECT_GE(race_laps_completed(s), 2) << "robot in slot " << s;
        EXPECT_TRUE(race_finished(s)) << s;
        for (int k = 1; k <= 2; k++) {
            EXPECT_GT(lap_seconds(s, k), 80) << s << " lap " << k;
            EXPECT_LT(lap_seconds(s, k), 140) << s << " lap " << k;
        }
        robots.push_back(s);
        laps.push_back({lap_seconds(s, 1), lap_seconds(s, 2)});
    }

    // The recording was finished at shutdown: its header and every block are whole.
    demo_file d;
    ASSERT_TRUE(read_demo(home_file("demos/default.zvdemo"), &d));
    ASSERT_EQ(d.riders, ROBOTS + 1);
    EXPECT_EQ(d.laps, 2);
    // Riders are recorded in slot order: the robots, then the player on gate 25.
    EXPECT_EQ(d.model[ROBOTS], "kx250f(2009)");
    EXPECT_EQ(d.number[ROBOTS], "42");
    EXPECT_EQ(d.name[ROBOTS], "Test Rider");
    EXPECT_EQ(d.name[0], "Roborider");

    // After the finish a robot rolls to a stop: over its last 10 recorded seconds it covers a
    // small part of what it covered in any 10 s of its second lap.
    for (int r = 0; r < ROBOTS; r++) {
        const auto &st = d.states[r];
        ASSERT_GT(st.size(), 400u);
        auto moved = [&](size_t from, size_t to) {
            double sum = 0;
            for (size_t i = from + 1; i <= to; i++)
                sum += std::hypot(double(st[i][1] - st[i - 1][1]), double(st[i][2] - st[i - 1][2]));
            return sum;
        };
        size_t n = st.size(), span = 320; // states every 4 tics: 10 s
        int finish = race_pass_tic(robots[r], race_lap_end(2));
        size_t mid = 0;
        while (mid < n && st[mid][0] < finish - 60 * 128)
            mid++;
        ASSERT_LT(mid + span, n);
        ASSERT_GT(st.back()[0], finish + 20 * 128) << "the race ran on 20 s past this finish";
        EXPECT_LT(moved(n - 1 - span, n - 1), 0.1 * moved(mid, mid + span)) << "robot " << r;
    }

    // The robots' lines went back to the home folder at shutdown ("Remembering lines"), with
    // the runs the robots were credited in this race.
    std::ifstream saved(home_file("tracks/pinehollow/lines_expert"));
    ASSERT_TRUE(saved) << err;
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // A robot on its line is credited a run at most major gates: over two laps of the track's
    // 38 sections, 8 robots earn far more than a few (123 in a sample run).
    EXPECT_GT(runs_in(text), shipped + ROBOTS * 6) << "the robots were credited their runs";

    // The recording named on the command line plays on its own track (no --track), with the
    // lap times it was recorded with: replayed riders fill the slots from 0 in rider order.
    std::filesystem::copy_file(home_file("demos/default.zvdemo"), home + "/race.zvdemo");
    write_config("");
    rc = run({home + "/race.zvdemo"}, 320);
    ASSERT_EQ(rc, 0);
    for (int r = 0; r < ROBOTS; r++) {
        EXPECT_EQ(race.status[r], RACE_REPLAYED) << r;
        ASSERT_GE(race_laps_completed(r), 2) << "replayed rider " << r;
        for (int k = 1; k <= 2; k++)
            EXPECT_NEAR(lap_seconds(r, k), laps[r][k - 1], 4.5 / 128)
                << "rider " << r << " lap " << k;
    }
}

} // namespace

// ---- a track that ships no lines ------------------------------------------------------------

namespace {

const double PI = 3.14159265358979;

// The centre line of a small track unlike the default one: a straight with a tabletop jump, a
// left turn, a hairpin, a tighter turn and a long sweeper home. Points every foot with their
// direction of travel.
struct centre_point {
    double x, z, tx, tz;
};
std::vector<centre_point> paperclip_line() {
    std::vector<centre_point> out;
    auto line = [&](double x0, double z0, double x1, double z1) {
        double l = std::hypot(x1 - x0, z1 - z0);
        for (double s = 0; s < l; s += 1)
            out.push_back(
                {x0 + (x1 - x0) * s / l, z0 + (z1 - z0) * s / l, (x1 - x0) / l, (z1 - z0) / l});
    };
    auto arc = [&](double cx, double cz, double r, double a0, double a1) {
        double dir = a1 > a0 ? 1 : -1, span = std::fabs(a1 - a0) * r;
        for (double s = 0; s < span; s += 1) {
            double a = a0 + dir * s / r;
            out.push_back({cx + r * std::cos(a), cz + r * std::sin(a), -dir * std::sin(a),
                           dir * std::cos(a)});
        }
    };
    line(150, 100, 350, 100);
    arc(350, 145, 45, -PI / 2, PI / 2);
    line(350, 190, 220, 190);
    arc(220, 208, 18, -PI / 2, -3 * PI / 2); // the hairpin
    line(220, 226, 330, 226);
    arc(330, 261, 35, -PI / 2, PI / 2);
    line(330, 296, 150, 296);
    arc(150, 198, 98, PI / 2, 3 * PI / 2);
    return out;
}

void write_bytes(const std::string &path, const std::string &bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Writes the track's files as a person's editor would: 257 x 257 heights 2.5 ft apart (640 ft),
// one ground type, 24 start spots and checkpoints every 60 ft reaching 24 ft (every other one
// marked), and no lines files. unreachable makes one checkpoint a point no rider crosses.
void write_paperclip(const std::string &dir, bool unreachable = false) {
    const int n = 7, grid = (1 << (n + 1)) + 1;
    const double spacing = 2.5, top = 20;
    std::string hf = "7 2.5 0 20\n:";
    for (int k = 0; k < grid; k++)
        for (int c = 0; c < grid; c++) {
            double x = c * spacing, z = k * spacing, y = 5;
            // The tabletop across the first straight: up 3 ft, 15 ft flat, down again.
            double across = std::clamp((20 - std::fabs(z - 100)) / 6, 0.0, 1.0);
            double up = std::clamp((x - 230) / 15, 0.0, 1.0),
                   down = std::clamp((280 - x) / 20, 0.0, 1.0);
            y += 3 * across * std::min(up, down);
            int v = (int)std::lround(y / top * 65535);
            hf += (char)(v & 0xff);
            hf += (char)(v >> 8);
        }
    write_bytes(dir + "/terrain.hf", hf);
    write_bytes(dir + "/tileinfo", "name Dirt\ntexture @tracks/pinehollow/hardpack.png\n"
                                   "friction 1.05 0\nfriction 0.85 12\nfriction 0.75 40\n"
                                   "roll_resist 3 10 1\nroll_resist 4 14 60\naddtile\n");
    write_bytes(dir + "/tilemap", std::string((size_t)1 << (2 * n), '\0'));
    write_bytes(dir + "/desc", "Paperclip\n");
    std::ostringstream g;
    g << "startinggate:\n";
    for (int i = 0; i < 24; i++)
        g << "[170 5 " << 100 + (i - 11.5) * 3 << "] " << -PI / 2 << "\n";
    g << "checkpoints:\n";
    auto line = paperclip_line();
    int count = 0;
    for (size_t s = 80; s <= line.size(); s += 60, count++) {
        const centre_point &p = line[s % line.size()];
        double reach = unreachable && count == 7 ? 0.001 : 24;
        g << reach << " [" << p.x << " 5 " << p.z << "] [" << p.tx * reach << " 0 " << p.tz * reach
          << "]\n";
    }
    for (const char *lap : {"firstlap:\n", "normallap:\n"}) {
        g << lap;
        for (int i = 0; i < count; i++)
            g << (i % 2 && i + 1 < count ? i + 100000 : i) << " ";
        g << "\n";
    }
    write_bytes(dir + "/timing_gates", g.str());
}

// Crashes of each recorded rider: its states turning to crashed (the state's gear bits all set).
std::vector<int> crashes_in(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int> out;
    demo_file d;
    if (!read_demo(path, &d)) return out;
    // read_demo keeps positions only: read the blocks again for the state byte.
    std::istringstream head(all);
    std::string line;
    for (int i = 0; i < 2 + 4 * d.riders; i++)
        std::getline(head, line);
    size_t off = (size_t)head.tellg();
    const uint8_t *b = (const uint8_t *)all.data();
    uint32_t prev = 0;
    out.assign(d.riders, 0);
    std::vector<int> was(d.riders, 0);
    while (off + 9 <= all.size()) {
        uint32_t len =
            (b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24) ^ prev;
        if (b[off + 8] == 1)
            for (uint32_t e = 0; e + 44 <= len; e += 44) {
                const uint8_t *s = b + off + 9 + e;
                if (s[0] >= d.riders) continue;
                int crashed = (s[5 + 36] & 7) == 7;
                out[s[0]] += crashed && !was[s[0]];
                was[s[0]] = crashed;
            }
        prev = len;
        off += 9 + len;
    }
    return out;
}

struct starter_fixture : game_fixture {
    const int FIRST = 8;
    void write_config(const char *skill) {
        std::filesystem::create_directories(home + "/Zelvo");
        std::ofstream out(home_file("config"));
        out << "record=Yes\nlaps=3\nminutes=0\nskill=" << skill << "\n";
        for (int i = 0; i < 40; i++) {
            char key[16];
            snprintf(key, sizeof key, "slot%02d", i);
            out << key << "=" << (i >= FIRST && i < FIRST + ROBOTS ? "Robot" : "Empty") << "\n";
        }
    }
    // Races that end with every robot through 3 laps and at most 2 crashes each, out of `runs`
    // program runs (each a new roster and gate drop, from a fixed seed of its own); the mean of
    // the robots' best laps per run.
    int clean_races(const char *skill, int runs, std::vector<double> *best) {
        int clean = 0;
        for (int r = 0; r < runs; r++) {
            race_fixed_seed = 1 + (uint32_t)r;
            write_config(skill);
            testing::internal::CaptureStderr();
            int rc = run({"--track", "paperclip"}, 360);
            std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(rc, 0) << err;
            auto crashes = crashes_in(home_file("demos/default.zvdemo"));
            bool ok = crashes.size() == (size_t)ROBOTS;
            double sum = 0;
            for (int s = FIRST; s < FIRST + ROBOTS && ok; s++) {
                ok = race_finished(s) && race_laps_completed(s) >= 3 && crashes[s - FIRST] <= 2;
                sum += race_best_lap(s) / 128.0;
            }
            if (ok) {
                best->push_back(sum / ROBOTS);
                // Every robot finished, so the results became final and were written: the
                // header names the race, then one line per rider with its laps (three, or two
                // when a cutting penalty cost a lap).
                std::ifstream in(home_file("results.txt"));
                std::string line;
                std::getline(in, line);
                EXPECT_NE(line.find("|Laps=3|Track=tracks/paperclip|"), std::string::npos) << line;
                std::getline(in, line);
                int riders = 0;
                while (std::getline(in, line) && line != "\r") {
                    int laps = -1;
                    char no[8], bike[32];
                    if (sscanf(line.c_str(), "%7s | %31s | %d", no, bike, &laps) == 3 &&
                        (laps == 3 || laps == 2))
                        riders++;
                }
                EXPECT_EQ(riders, ROBOTS);
            }
            fprintf(stderr, "%s run %d: %s, mean best lap %.2f s\n", skill, r + 1,
                    ok ? "clean" : "NOT CLEAN", sum / ROBOTS);
            clean += ok;
        }
        race_fixed_seed = 0;
        return clean;
    }
};

// How many runs per skill: three by default, which fits CI; ZV_STARTER_RUNS=10 rides more seeds.
int runs_per_skill() {
    const char *e = getenv("ZV_STARTER_RUNS");
    int n = e ? atoi(e) : 3;
    return n < 1 ? 1 : n > 50 ? 50 : n;
}

TEST_F(starter_fixture, robots_of_every_skill_race_a_track_that_ships_no_lines) {
    write_paperclip(home_file("tracks/paperclip"));
    int runs = runs_per_skill();
    double mean[3] = {};
    const char *skills[3] = {"Novice", "Amateur", "Expert"};
    const char *files[3] = {"lines_novice", "lines_amateur", "lines_expert"};
    for (int k = 0; k < 3; k++) {
        std::vector<double> best;
        int clean = clean_races(skills[k], runs, &best);
        // Starter lines were made once for the skill, at the first load, and saved in the home.
        EXPECT_TRUE(
            std::filesystem::exists(home_file(std::string("tracks/paperclip/") + files[k])));
        // Every seeded race is clean: a rider through three laps with at most two falls.
        EXPECT_EQ(clean, runs) << skills[k];
        for (double b : best)
            mean[k] += b / (double)best.size();
    }
    fprintf(stderr, "mean best laps: novice %.2f s, amateur %.2f s, expert %.2f s\n", mean[0],
            mean[1], mean[2]);
    EXPECT_GT(mean[0], mean[1]);
    EXPECT_GT(mean[1], mean[2]);
}

TEST_F(starter_fixture, gates_no_rider_can_follow_leave_the_robots_held_with_a_message) {
    write_paperclip(home_file("tracks/paperclip"), true);
    write_config("Expert");
    int rc = run({"--track", "paperclip"}, 120);
    ASSERT_EQ(rc, 0);
    // The player is told which checkpoint is at fault (the message log reaches the log file).
    std::ifstream log(home_file("lastlog.txt"));
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Starter lines: the rider cannot reach checkpoint 7; robots stay held"),
              std::string::npos);
    // No lines file of half a lap; robots held at the gate past the sections they have no line for.
    EXPECT_FALSE(std::filesystem::exists(home_file("tracks/paperclip/lines_expert")));
    for (int s = FIRST; s < FIRST + ROBOTS; s++)
        EXPECT_EQ(race_laps_completed(s), 0) << s;
}

} // namespace
