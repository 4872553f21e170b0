// The program itself as a race-server client: zvserver runs as its own process on a loopback
// port, and each client is the game started as a player starts it (null back end in real time,
// its own home folder, --connect on the command line, keys on its clock), in a child process.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bike/bike.h"
#include "program/program_main.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "net/net_client.h"
#include "platform/null/platform_null.h"
#include "platform/platform.h"
#include "race/race.h"
#include "settings/settings.h"
#include "track/track_terrain.h"
#include "track/track_erosion.h"
#include "track/track_gates.h"

namespace {

const int K = PLATFORM_KEY_BASE;
const int THROTTLE = K + 0x2d, KEY_T = K + 0x14, ENTER = K + 0x1C, ESC = K + 0x01;

std::string g_result_path;

// What a client leaves behind as its connection closes, as "key value" lines: whether it raced
// and how soon, where its own bike and the other rider's bike are, whether its bike stands
// upright, its ground's digest and the strokes in it, its ping, the server the Multiplayer page
// shows, and how far its bike stands from the others and from the first grid spot.
void write_result(void) {
    FILE *f = fopen(g_result_path.c_str(), "w");
    if (!f) return;
    int me = net_client.slot, other = -1;
    for (int s = 0; s < NET_SLOTS; s++)
        if (s != me && race.present[s] && bike_world.bikes[s].present) other = s;
    auto pos = [](int s, int axis) {
        if (s < 0 || s >= NET_SLOTS || !bike_world.bikes[s].present) return 0.0;
        return (double)dBodyGetPosition(bike_world.bikes[s].body[BIKE_FRAME])[axis];
    };
    // Ruts next to a rider wait a moment before they are cut (the loop would cut them within two
    // seconds): the digest is of the ground with every stroke received so far applied.
    while (erosion.count > 0 &&
           track_erosion_apply(nullptr, race.erosion_rate / 1024.0f, race.tic) > 0) {
    }
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; terrain.heights && i < terrain.size * terrain.size; i++) {
        uint32_t bits;
        memcpy(&bits, &terrain.heights[i], 4);
        h = (h ^ bits) * 1099511628211ull;
    }
    double changed = 0;
    for (int i = 0; terrain.heights && i < terrain.size * terrain.size; i++)
        changed += fabs(terrain.heights[i] - terrain.loaded_heights[i]);
    double up = 0, nearest = 1e9, gate = 0;
    int arcade = -1;
    if (me >= 0 && me < NET_SLOTS && bike_world.bikes[me].present) {
        up = dBodyGetRotation(bike_world.bikes[me].body[BIKE_FRAME])[5]; // frame y axis, world y
        arcade = bike_world.bikes[me].applied.arcade;
        for (int s = 0; s < NET_SLOTS; s++)
            if (s != me && race.present[s] && bike_world.bikes[s].present)
                nearest = fmin(nearest, hypot(pos(s, 0) - pos(me, 0), pos(s, 2) - pos(me, 2)));
        if (gates.slot_count > 0)
            gate = hypot(pos(me, 0) - gates.slots[0].pos[0], pos(me, 2) - gates.slots[0].pos[2]);
    }
    fprintf(f, "racing %d\nsince %.3f\nraces %d\nslot %d\nother %d\n", net_client.reached_racing,
            net_client.racing_since, net_client.races_started, me, other);
    fprintf(f, "me_x %.3f\nme_z %.3f\nstart_x %.3f\nstart_z %.3f\nother_x %.3f\nother_z %.3f\n",
            pos(me, 0), pos(me, 2), race.start_pos[0], race.start_pos[2], pos(other, 0),
            pos(other, 2));
    fprintf(f, "ground %llu\nchanged %.6f\nstrokes %d\nup %.3f\narcade %d\n", (unsigned long long)h,
            changed, net_client.strokes, up, arcade);
    float gate_up = 0;
    for (int g = 0; g < race.start_gate_count && g < RACE_SLOTS; g++)
        gate_up = fmaxf(gate_up, race.start_gates[g].fall);
    fprintf(f, "state %d\nsession %u\ngate_up %.3f\n", net_client.state, net_client.session,
            gate_up);
    fprintf(f, "ping %d\nrace_slot %d\nnearest %.3f\ngate %.3f\nserver %s\n", net_ping_ms(),
            net_client.race_slot, nearest, gate, settings_text(SETTINGS_SERVER_NAME));
    fclose(f);
}

// A client's result: its lines by key.
struct client_result {
    std::map<std::string, std::string> v;
    std::string log;
    double num(const char *key) const {
        auto it = v.find(key);
        return it == v.end() ? 0 : atof(it->second.c_str());
    }
    std::string text(const char *key) const {
        auto it = v.find(key);
        return it == v.end() ? "" : it->second;
    }
};

struct net_game : testing::Test {
    std::string dir;
    pid_t server = -1;
    int port = 0;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_net_game_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        port = 20000 + (int)(getpid() % 20000);
    }
    void TearDown() override {
        if (server > 0) {
            kill(server, SIGTERM);
            int st;
            waitpid(server, &st, 0);
        }
        std::error_code ignored;
        if (!getenv("ZV_KEEP_HOME")) std::filesystem::remove_all(dir, ignored);
    }
    std::string server_log() {
        std::ifstream in(dir + "/server.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void start_server(std::vector<std::string> args) {
        std::string bin = std::string(ZV_BINARY_DIR) + "/tools/zvserver/zvserver";
        args.insert(args.begin(), {bin, "--port", std::to_string(port)});
        server = fork();
        ASSERT_GE(server, 0);
        if (server == 0) {
            setenv("ZV_HOME", ZV_BINARY_DIR, 1);
            setenv("XDG_DATA_HOME", (dir + "/server_home").c_str(), 1);
            FILE *log = freopen((dir + "/server.log").c_str(), "w", stderr);
            (void)log;
            std::vector<char *> argv;
            for (auto &a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(bin.c_str(), argv.data());
            _exit(127);
        }
        // Listening once the track is loaded.
        for (int i = 0; i < 100 && server_log().find("listening") == std::string::npos; i++)
            usleep(100000);
        ASSERT_NE(server_log().find("listening"), std::string::npos) << server_log();
    }
    std::string home(int n) { return dir + "/client" + std::to_string(n); }
    std::string client_log(int n) {
        std::ifstream lg(home(n) + "/Zelvo/lastlog.txt");
        std::stringstream ss;
        ss << lg.rdbuf();
        return ss.str();
    }
    // The game in a child: the throttle held between pairs of times in `throttle`, a chat line
    // typed at `chat_at` and the window closed at `seconds`, all on the program's clock.
    pid_t start_client(int n, double seconds, std::vector<double> throttle,
                       std::vector<std::string> extra = {}, const char *chat = nullptr,
                       double chat_at = 0) {
        std::filesystem::create_directories(home(n) + "/Zelvo");
        std::ofstream(home(n) + "/Zelvo/config")
            << "name=Rider " << n << "\nnumber=" << 10 + n << "\n";
        pid_t pid = fork();
        if (pid != 0) return pid;
        setenv("XDG_DATA_HOME", home(n).c_str(), 1);
        setenv("ZV_HOME", ZV_BINARY_DIR, 1);
        if (freopen((home(n) + "/stderr.txt").c_str(), "w", stderr))
            setvbuf(stderr, nullptr, _IONBF, 0);
        g_result_path = home(n) + "/result.txt";
        net_close_tap = write_result;
        platform_log_reset(); // its own log in its own home
        platform_null_reset();
        data_index_free();
        data_root_reset();
        platform_null_real_time(1);
        for (size_t i = 0; i + 1 < throttle.size(); i += 2) {
            platform_null_script_event(THROTTLE, 1, throttle[i]);
            platform_null_script_event(THROTTLE, 0, throttle[i + 1]);
        }
        if (chat) {
            // The chat key opens the line; its own letter is not typed into it.
            double t = chat_at;
            platform_null_script_event(KEY_T, 1, t);
            platform_null_script_event('t', 1, t + 0.01);
            platform_null_script_event(KEY_T, 0, t + 0.05);
            for (const char *c = chat; *c; c++) {
                t += 0.1;
                platform_null_script_event(K + 0x1E, 1, t);
                platform_null_script_event((unsigned char)*c, 1, t + 0.01);
                platform_null_script_event(K + 0x1E, 0, t + 0.05);
            }
            platform_null_script_event(ENTER, 1, t + 0.1);
            platform_null_script_event(ENTER, 0, t + 0.15);
            platform_null_script_event(ESC, 1, t + 0.3);
            platform_null_script_event(ESC, 0, t + 0.35);
        }
        platform_null_script_event(PLATFORM_CLOSE, 1, seconds);
        std::vector<std::string> args = {"zelvo", "--nosound", "--connect",
                                         "127.0.0.1:" + std::to_string(port)};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        _exit(program_main((int)args.size(), argv.data()));
    }
    client_result finish(int n, pid_t pid) {
        int st = 0;
        waitpid(pid, &st, 0);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "client " << n << " status " << st;
        client_result r;
        std::ifstream in(home(n) + "/result.txt");
        for (std::string line; std::getline(in, line);) {
            size_t sp = line.find(' ');
            if (sp != std::string::npos) r.v[line.substr(0, sp)] = line.substr(sp + 1);
        }
        r.log = client_log(n);
        return r;
    }
    // Two riders race on an eroding track, throttle open once the gate is down (three seconds
    // after the race starts, or after it starts again for the one who came second): each rides
    // well away from the gate on its wheels, sees the other where it rode, and their rutted
    // grounds end up the same. One rider's chat line reaches the other.
    void two_riders(std::vector<std::string> extra, double seconds) {
        start_server({"--erosion-rate", "1024", "--start-seconds", "3"});
        pid_t a = start_client(1, seconds, {8, 12}, extra, "hello from one", 14);
        pid_t b = start_client(2, seconds, {8, 12}, extra);
        client_result ra = finish(1, a), rb = finish(2, b);
        std::string why = "server:\n" + server_log() + "\nclient 1:\n" + ra.log;
        ASSERT_TRUE(ra.num("racing") && rb.num("racing")) << why;
        EXPECT_LT(ra.num("since"), 5.0) << why;
        EXPECT_LT(rb.num("since"), 5.0);
        for (const client_result *r : {&ra, &rb}) {
            EXPECT_GT(hypot(r->num("me_x") - r->num("start_x"), r->num("me_z") - r->num("start_z")),
                      60)
                << r->log;
            EXPECT_GT(r->num("up"), 0.8) << r->log;
            EXPECT_EQ(r->log.find("false start"), std::string::npos) << r->log;
        }
        EXPECT_GT(ra.num("changed"), 0.01); // ruts, not the pristine ground
        EXPECT_NE(rb.log.find("Rider 1: hello from one"), std::string::npos) << rb.log;
        EXPECT_EQ(ra.num("other"), rb.num("slot"));
        EXPECT_EQ(rb.num("other"), ra.num("slot"));
        // Each sees the other's bike where that rider's own game has it.
        EXPECT_LT(hypot(ra.num("other_x") - rb.num("me_x"), ra.num("other_z") - rb.num("me_z")), 3)
            << why;
        EXPECT_LT(hypot(rb.num("other_x") - ra.num("me_x"), rb.num("other_z") - ra.num("me_z")), 3);
        // Both apply the same strokes in the same order: one ground.
        EXPECT_EQ(ra.text("ground"), rb.text("ground"))
            << ra.num("changed") << " " << rb.num("changed");
        EXPECT_NE(server_log().find("(Rider 1) is ready"), std::string::npos) << server_log();
    }
};

TEST_F(net_game, two_riders_race_see_each_other_and_share_one_ground) {
    two_riders({}, 19);
}

TEST_F(net_game, the_same_over_a_bad_line) {
    // Lost strokes are sent again after a round trip and a little: the last need a few seconds
    // more.
    two_riders({"--fake-loss", "20", "--fake-lag", "200"}, 22);
}

TEST_F(net_game, a_restart_cycle_brings_the_riders_back_to_the_gate) {
    start_server({"--session-seconds", "6", "--start-seconds", "2"});
    pid_t a = start_client(1, 14, {});
    client_result ra = finish(1, a);
    EXPECT_GE(ra.num("races"), 2) << ra.log << server_log();
    EXPECT_NE(ra.log.find("Sending restart"), std::string::npos);
    EXPECT_NE(server_log().find("session 3"), std::string::npos) << server_log();
}

TEST_F(net_game, a_file_of_the_outgoing_folder_lands_on_the_server_byte_for_byte) {
    std::filesystem::create_directories(dir + "/uploads");
    start_server({"--upload-dir", dir + "/uploads", "--no-arcade"});
    std::filesystem::create_directories(home(1) + "/Zelvo/outgoing");
    std::string bytes;
    for (int i = 0; i < 600; i++)
        bytes += (char)(i * 37 % 251); // zero bytes included
    std::ofstream(home(1) + "/Zelvo/outgoing/lap.zvdemo", std::ios::binary) << bytes;
    // Typed on the chat line; three parts at four a second, each waiting for its acknowledgement.
    pid_t a = start_client(1, 10, {}, {}, "/sendfile lap.zvdemo", 2);
    client_result ra = finish(1, a);
    EXPECT_NE(ra.log.find("Sending file"), std::string::npos) << ra.log;
    std::ifstream in(dir + "/uploads/lap.zvdemo", std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), bytes) << server_log();
    EXPECT_NE(server_log().find("(600 bytes)"), std::string::npos) << server_log();
    // The server's no_arcade reaches the bike that was made before it arrived.
    EXPECT_NE(ra.log.find("Arcade physics disabled"), std::string::npos);
    EXPECT_EQ(ra.num("arcade"), 0);
}

// The server's last report of its ground: the stroke count and the digest, -1 when none.
std::pair<long long, std::string> server_ground(const std::string &log) {
    std::pair<long long, std::string> last(-1, "");
    const std::string key = " ground after ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
        long long n = atoll(log.c_str() + at + key.size());
        size_t colon = log.find(": ", at);
        if (colon != std::string::npos) last = {n, log.substr(colon + 2, 16)};
    }
    return last;
}

TEST_F(net_game, twenty_riders_on_a_bad_line_end_on_the_servers_ground) {
    // The riders start first and wait for the server, so that they all arrive at once (one
    // whose first packets are lost may come a little later: the countdown may start again for
    // him); each opens the throttle for half a minute once the gate should be down, then lets
    // the bike roll out.
    std::vector<pid_t> pids;
    for (int n = 1; n <= 20; n++)
        pids.push_back(start_client(n, 85, {25, 55}, {"--fake-lag", "100", "--fake-loss", "10"}));
    sleep(3);
    start_server({"--start-seconds", "15", "--max-clients", "20", "--address-slots", "20",
                  "--address-handshakes", "20", "--late-restarts", "5"});
    std::vector<client_result> r;
    for (int n = 1; n <= 20; n++)
        r.push_back(finish(n, pids[n - 1]));
    auto ground = server_ground(server_log());
    ASSERT_GT(ground.first, 100) << server_log();
    int rode = 0;
    std::string wrong;
    for (int n = 1; n <= 20; n++) {
        const client_result &c = r[n - 1];
        ASSERT_TRUE(c.num("racing")) << "client " << n << "\n" << c.log << server_log();
        rode += c.num("race_slot") < (double)NET_NO_SLOT;
        char hex[17];
        snprintf(hex, sizeof hex, "%016llx", strtoull(c.text("ground").c_str(), nullptr, 10));
        if (c.num("strokes") != ground.first || hex != ground.second)
            wrong += "client " + std::to_string(n) + ": " + c.text("strokes") + " strokes, " + hex +
                     ", state " + c.text("state") + ", session " + c.text("session") + "\n";
    }
    EXPECT_EQ(wrong, "") << server_log();
    EXPECT_EQ(rode, 20) << server_log();
}

// Polls a client's log for a line: the seconds it took, or -1 when it did not come in time.
double wait_for_line(net_game *t, int n, const char *text, double seconds) {
    timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &b);
        double took = (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9;
        if (t->client_log(n).find(text) != std::string::npos) return took;
        if (took > seconds) return -1;
        usleep(100000);
    }
}

TEST_F(net_game, a_player_sees_who_comes_and_goes_his_ping_and_the_server_going_away) {
    // Ruts by default: the example configuration's erosion rate.
    start_server({"--start-seconds", "6"});
    pid_t a = start_client(1, 60, {});
    // The second player joins after the gate drop on a bad line, and his game dies without a
    // word; started again from the same address it takes its old slot back, and watches.
    ASSERT_GE(wait_for_line(this, 1, "laps", 40), 0) << client_log(1) << server_log();
    sleep(10);
    std::vector<std::string> bad = {"--fake-lag", "200", "--fake-loss", "10"};
    pid_t b = start_client(2, 60, {}, bad);
    ASSERT_GE(wait_for_line(this, 1, "Rider 2 joined", 30), 0) << client_log(1) << server_log();
    kill(b, SIGKILL);
    waitpid(b, nullptr, 0);
    sleep(4); // its slot falls silent
    b = start_client(2, 60, {}, bad);
    ASSERT_GE(wait_for_line(this, 2, "laps", 40), 0) << client_log(2) << server_log();
    sleep(3);
    EXPECT_NE(server_log().find("is taken over by a new connection"), std::string::npos)
        << server_log();
    // The server dies: both hear of it within a few seconds.
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    server = -1;
    EXPECT_LT(wait_for_line(this, 1, "Lost connection to the server", 15), 8) << client_log(1);
    EXPECT_LT(wait_for_line(this, 2, "Lost connection to the server", 15), 8) << client_log(2);
    client_result ra = finish(1, a), rb = finish(2, b);
    EXPECT_NE(ra.log.find("erode 1024"), std::string::npos);
    EXPECT_EQ(ra.text("server"), "127.0.0.1:" + std::to_string(port));
    // The true round trip: the bad line's 200 ms are in it.
    EXPECT_GE(rb.num("ping"), 200);
    EXPECT_LT(ra.num("ping"), 200);
    // The watcher waits behind the grid, not inside the rider on its first spot; it came more
    // than ten seconds after the drop, and the gate is down all the same.
    EXPECT_EQ(rb.num("race_slot"), (double)NET_NO_SLOT);
    EXPECT_GT(rb.num("gate"), 15) << rb.log;
    EXPECT_GT(rb.num("nearest"), 5) << rb.log;
    EXPECT_EQ(rb.num("gate_up"), 0) << rb.log;
}

TEST_F(net_game, a_modified_track_is_refused) {
    start_server({});
    // The player's own copy of the gates file takes the place of the shipped one.
    std::string gates;
    {
        setenv("ZV_HOME", ZV_BINARY_DIR, 1);
        data_index_free();
        data_root_reset();
        data_index_build();
        data_file *f = data_open("@tracks/pinehollow/timing_gates", "rb");
        ASSERT_NE(f, nullptr);
        char buf[4096];
        int n;
        while ((n = data_read(f, buf, sizeof buf)) > 0)
            gates.append(buf, (size_t)n);
        data_close(f);
        data_index_free();
    }
    std::filesystem::create_directories(home(1) + "/Zelvo/tracks/pinehollow");
    std::ofstream(home(1) + "/Zelvo/tracks/pinehollow/timing_gates") << gates << "\n";
    pid_t a = start_client(1, 6, {});
    client_result ra = finish(1, a);
    EXPECT_FALSE(ra.num("racing"));
    EXPECT_NE(ra.log.find("Client track modified - does not match server's track "
                          "(tracks/pinehollow)"),
              std::string::npos)
        << ra.log;
}

} // namespace
