// The program started as a player starts it, with 8 robots and the player on the default track:
// the starting gate holds the player who opens the throttle early, riders push and knock each
// other instead of passing through, nobody rides through a hay bale or stays locked to another
// rider, dirt flies from the tires, and the race finishes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bike/bike_collide.h"
#include "program/program_main.h"
#include "data/data_index.h"
#include "platform/null/platform_null.h"
#include "race/race.h"
#include "track/track_objects.h"
#include "track/track_roost.h"

namespace {

const int ROBOT_FIRST = 16, ROBOTS = 8, PLAYER = 24,
          KEY_X = PLATFORM_KEY_BASE + 0x2d; // the throttle key

struct state {
    int tic;
    double x, y, z; // y above the terrain's base
};

// Frame positions of every rider from a recording, in feet (terrain extent 768 ft).
bool read_states(const std::string &path, int *riders, int *gate_drop,
                 std::vector<std::vector<state>> *out) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int limit, laps;
    if (sscanf(all.c_str(), "ZV06 %d %d %d %d", riders, &limit, &laps, gate_drop) != 4)
        return false;
    size_t off = 0;
    for (int lines = 0; lines < 2 + 4 * *riders && off < all.size(); off++)
        if (all[off] == '\n') lines++;
    out->assign(*riders, {});
    const uint8_t *b = (const uint8_t *)all.data();
    uint32_t prev = 0;
    auto u24 = [](const uint8_t *p) { return p[0] | p[1] << 8 | (long)p[2] << 16; };
    while (off + 9 <= all.size()) {
        uint32_t len =
            (b[off] | b[off + 1] << 8 | b[off + 2] << 16 | (uint32_t)b[off + 3] << 24) ^ prev;
        if (off + 9 + len > all.size()) return false;
        if (b[off + 8] == 1)
            for (uint32_t e = 0; e + 44 <= len; e += 44) {
                const uint8_t *s = b + off + 9 + e;
                int tic = s[1] | s[2] << 8 | s[3] << 16 | s[4] << 24;
                double scale = 768.0 / 16777215.0;
                if (s[0] < *riders)
                    (*out)[s[0]].push_back(
                        {tic, u24(s + 5) * scale, u24(s + 8) * scale, u24(s + 11) * scale});
            }
        prev = len;
        off += 9 + len;
    }
    return off == all.size();
}

TEST(game_collisions, the_gate_holds_riders_touch_and_knock_and_the_race_finishes) {
    char tmpl[] = "/tmp/zv_game_collide_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    std::filesystem::create_directories(home + "/Zelvo");
    {
        std::ofstream cfg(home + "/Zelvo/config");
        cfg << "record=Yes\nlaps=1\nminutes=0\nskill=Expert\n";
        for (int i = 0; i < 40; i++) {
            const char *kind = i == PLAYER                                      ? "Human"
                               : (i >= ROBOT_FIRST && i < ROBOT_FIRST + ROBOTS) ? "Robot"
                                                                                : "Empty";
            char key[16];
            snprintf(key, sizeof key, "slot%02d", i);
            cfg << key << "=" << kind << "\n";
        }
    }
    int knocks_before = bike_knocks, touches_before = race_contact_bikes;
    long roost_before = roost.emitted;
    // The game draws the gate drop and the robots' roster from the clock; this race rides a fixed
    // seed of its own (a busy race: hundreds of touches and a dozen knocks).
    race_fixed_seed = 3;
    platform_null_reset();
    data_index_free();
    data_root_reset();
    // The player opens the throttle for two seconds once the race is on, long before the gate
    // drops, and again from 22 s on, after it.
    platform_null_script_event(KEY_X, 1, 8.0);
    platform_null_script_event(KEY_X, 0, 10.0);
    platform_null_script_event(KEY_X, 1, 22.0);
    platform_null_script_event(PLATFORM_CLOSE, 1, 190);
    std::vector<std::string> args = {"zelvo", "--nosound", "--lock-fps",
                                     "8",     "--track",   "pinehollow"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(program_main((int)args.size(), argv.data()), 0);
    race_fixed_seed = 0;

    // The track's objects were there: the starting gate's boards, hay bales with their shapes.
    int gate_boards = 0;
    std::vector<const track_statue *> bales;
    for (int i = 0; i < objects.statue_count; i++) {
        const track_statue &s = objects.statues[i];
        gate_boards += s.gate && s.shape;
        if (s.shape_name && strstr(s.shape_name, "haybale") && s.shape) bales.push_back(&s);
    }
    EXPECT_EQ(gate_boards, 40);
    EXPECT_GT(bales.size(), 10u);

    // Riders touched each other, and some were knocked off balance by another's front wheel.
    EXPECT_GT(race_contact_bikes - touches_before, 0);
    EXPECT_GT(bike_knocks - knocks_before, 0);
    printf("bike touches %d, knocks %d\n", race_contact_bikes - touches_before,
           bike_knocks - knocks_before);

    // Dirt flew from the tires.
    EXPECT_GT(roost.emitted - roost_before, 1000);

    int riders = 0, drop = 0;
    std::vector<std::vector<state>> st;
    ASSERT_TRUE(read_states(home + "/Zelvo/demos/default.zvdemo", &riders, &drop, &st));
    ASSERT_EQ(riders, ROBOTS + 1);

    // The race finished: every robot got round. One knocked off the course misses gates and
    // falls out of the race, as any rider would; it still rides the lap back to the start,
    // where a pair of riders locked together would crawl.
    for (int a = 0; a < ROBOTS; a++) {
        int slot = ROBOT_FIRST + a; // recorded in slot order, the player last
        if (race_laps_completed(slot) >= 1) continue;
        double x0 = st[a][0].x, z0 = st[a][0].z, farthest = 0;
        bool back = false;
        for (const state &p : st[a]) {
            double d = std::hypot(p.x - x0, p.z - z0);
            farthest = std::fmax(farthest, d);
            back = back || (farthest > 300 && d < 40);
        }
        EXPECT_TRUE(back) << "robot in slot " << slot << " never got round";
        if (back) printf("robot in slot %d missed gates and fell out, then rode round\n", slot);
    }
    const std::vector<state> &me = st[ROBOTS];
    ASSERT_GT(me.size(), 100u);
    // Held at the gate with the throttle open: the bike rolls up to the board (a few feet; two
    // seconds of full throttle on open ground go ten times as far) and stays there until the
    // drop, then rides away.
    double x0 = me[0].x, z0 = me[0].z, before = 0, after = 0;
    for (const state &p : me) {
        double d = std::hypot(p.x - x0, p.z - z0);
        if (p.tic < drop) before = std::fmax(before, d);
        if (p.tic > drop + 10 * 128 && p.tic < drop + 11 * 128) after = d;
    }
    EXPECT_LT(before, 5.0) << "the gate held the player";
    EXPECT_GT(after, 20.0) << "the player left when the gate fell";

    // No two frames ever shared the same spot, and no frame stood inside a hay bale.
    double closest = 1e9;
    for (int a = 0; a < riders; a++)
        for (size_t i = 0, j = 0; i < st[a].size(); i++) {
            for (int b = a + 1; b < riders; b++) {
                const std::vector<state> &o = st[b];
                j = std::min(j, o.size());
                while (j < o.size() && o[j].tic < st[a][i].tic)
                    j++;
                if (j < o.size() && o[j].tic == st[a][i].tic)
                    // In three dimensions: a rider thrown on top of another is not inside it.
                    closest =
                        std::fmin(closest, std::hypot(o[j].x - st[a][i].x, o[j].y - st[a][i].y,
                                                      o[j].z - st[a][i].z));
                j = 0;
            }
            for (const track_statue *bale : bales) {
                double dx = st[a][i].x - bale->x, dz = st[a][i].z - bale->z;
                // Into the bale's axes: 4 ft long (x), 1.8 ft deep (z), 1.6 ft high. A frame
                // riding past stands about 1.5 ft up; one 2 ft up or more is going over the top
                // (a rider hitting a bale at speed can ride up onto it), not through it.
                double lx = bale->rot[0] * dx + bale->rot[6] * dz;
                double lz = bale->rot[2] * dx + bale->rot[8] * dz;
                double up = st[a][i].y - bale->y;
                EXPECT_FALSE(std::fabs(lx) < 1.6 && std::fabs(lz) < 0.5 && up < 2.0)
                    << "rider " << a << " inside a hay bale at tic " << st[a][i].tic;
            }
        }
    EXPECT_GT(closest, 0.6) << "two riders' frames passed through each other";
    printf("closest frames %.2f ft\n", closest);

    // Nobody stays locked to another robot: two frames within 6 ft that both moved less than 2 ft
    // over the last 8 s are a locked pair. Riders tangled in a pile sort themselves out within
    // seconds (the rider behind backs away first) instead of waiting for the stuck-robot rule.
    const int SPAN = 8 * 128;
    double longest = 0;
    for (int a = 0; a < ROBOTS; a++)
        for (int b = a + 1; b < ROBOTS; b++) {
            const std::vector<state> &p = st[a], &q = st[b];
            size_t n = std::min(p.size(), q.size()), back = 0;
            int since = -1;
            for (size_t i = 0; i < n; i++) {
                while (back < i && p[back].tic < p[i].tic - SPAN)
                    back++;
                bool old_enough = p[i].tic - p[back].tic >= SPAN - 8 && p[i].tic == q[i].tic &&
                                  p[back].tic == q[back].tic;
                // From the end of the start to well before anyone can finish and roll to a stop.
                bool racing = p[i].tic > drop + 5 * 128 && p[i].tic < drop + 60 * 128;
                bool locked = old_enough && racing &&
                              std::hypot(p[i].x - q[i].x, p[i].z - q[i].z) < 6 &&
                              std::hypot(p[i].x - p[back].x, p[i].z - p[back].z) < 2 &&
                              std::hypot(q[i].x - q[back].x, q[i].z - q[back].z) < 2;
                if (!locked)
                    since = -1;
                else if (since < 0)
                    since = p[i].tic;
                if (since >= 0) longest = std::fmax(longest, (p[i].tic - since) / 128.0 + 8);
            }
        }
    EXPECT_LT(longest, 10.0) << "two robots stood locked together";
    printf("longest time two robots stood locked together: %.1f s\n", longest);

    unsetenv("XDG_DATA_HOME");
    unsetenv("ZV_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
