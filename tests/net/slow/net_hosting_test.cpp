// zvserver as an orchestrator and a service manager run it: the program itself in its own
// process, started as a host starts it (only the environment says where the Agones SDK sidecar
// or systemd's notify socket is), raced by zvload's riders on loopback. The sidecar here is a
// stub of its documented REST interface; the notify socket is the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/net_packet.h"

namespace {

double now_s(void) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

// A port nobody listens on right now (the kernel's pick, let go).
int free_port(int type) {
    // Binding port 0 makes the kernel pick a free loopback port. The socket is closed at once, so
    // the port is only free until someone else takes it.
    int fd = socket(AF_INET, type, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(fd, (sockaddr *)&a, sizeof a);
    getsockname(fd, (sockaddr *)&a, &n);
    close(fd);
    return ntohs(a.sin_port);
}

// Whether the server's UDP port answers a contact with a welcome within a second.
bool answers_contact(int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons((uint16_t)port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    uint8_t b[NET_CONTACT_LEN];
    // A client contact packet built by the net code; only the first byte of the answer is checked.
    int len = net_build_contact(b, 0, 1, 4711, 2);
    sendto(fd, b, (size_t)len, 0, (sockaddr *)&to, sizeof to);
    pollfd p = {fd, POLLIN, 0};
    uint8_t in[64];
    // Short-circuiting means recv runs only after poll reports data within 1000 ms. Any first byte
    // other than NET_S_WELCOME counts as no answer.
    bool ok = poll(&p, 1, 1000) == 1 && recv(fd, in, sizeof in, 0) > 0 && in[0] == NET_S_WELCOME;
    close(fd);
    return ok;
}

std::string read_file(const std::string &path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int count_of(const std::string &text, const std::string &what) {
    int n = 0;
    // The next search starts one byte past each match, so overlapping matches count: "aa" occurs
    // twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// A program of the build in a child process, its output in a file.
pid_t spawn(const std::vector<std::string> &args, const std::map<std::string, std::string> &env,
            const std::string &out) {
    pid_t pid = fork();
    // The parent gets the child's pid back at once; everything below runs only in the child.
    if (pid != 0) return pid;
    // ZV_HOME is set before the caller's variables, so an entry in env can override it.
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    for (auto &e : env)
        setenv(e.first.c_str(), e.second.c_str(), 1);
    // The output file is truncated for each spawn, and both stdout and stderr go into it.
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    dup2(fd, 2);
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back((char *)a.c_str());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails, so a missing binary shows as exit code 127.
    _exit(127);
}

int wait_exit(pid_t pid) {
    int st = 0;
    waitpid(pid, &st, 0);
    // As a shell reports it: the exit status, or 128 plus the signal number for a killed child
    // (SIGKILL gives 137).
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// The SDK sidecar's REST interface as its documentation gives it, on 127.0.0.1: every call is
// recorded with its time; POST /ready also checks that the server's UDP port answers right then.
struct stub_sidecar {
    // ANSWER replies as the REST interface does. ERROR_500 answers every call with HTTP 500. HANG
    // records calls and never replies. GARBAGE_WATCH sends bytes on the watch stream that do not
    // parse.
    enum mode { ANSWER, ERROR_500, HANG, GARBAGE_WATCH };
    struct call {
        double at;
        std::string method, path, body;
        bool port_answered;
    };
    mode how = ANSWER;
    int port = 0, server_port = 0;
    // allocated is written by the test thread and read by the stub thread when it builds the
    // GameServer JSON; quit ends the stub thread's loop.
    std::atomic<bool> allocated{false}, quit{false};
    std::mutex lock;
    std::vector<call> calls;
    std::thread thread;
    int listener = -1;

    // A failed bind returns from start through ASSERT_EQ before the thread starts, and the test
    // fails.
    void start(int p, int udp_port, mode m) {
        port = p, server_port = udp_port, how = m;
        listener = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons((uint16_t)port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(listener, (sockaddr *)&a, sizeof a), 0);
        listen(listener, 16);
        thread = std::thread([this] { run(); });
    }
    // The stub thread sees quit within one 50 ms poll, so the join is short; the listener is
    // closed only after the thread stops using it.
    ~stub_sidecar() {
        quit = true;
        if (thread.joinable()) thread.join();
        if (listener >= 0) close(listener);
    }
    // Returns a copy taken under the lock, so callers can iterate while the stub thread keeps
    // recording calls.
    std::vector<call> seen() {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
    std::vector<double> times(const std::string &path) {
        std::vector<double> t;
        for (auto &c : seen())
            if (c.path == path) t.push_back(c.at);
        return t;
    }
    // The values put for a label, in order.
    std::vector<std::string> label(const std::string &key) {
        std::vector<std::string> out;
        // Bodies must begin exactly with this text. The value is what lies between it and the
        // closing two characters: {"key": "state", "value": "racing"} gives racing.
        std::string head = "{\"key\": \"" + key + "\", \"value\": \"";
        for (auto &c : seen())
            if (c.path == "/metadata/label" && c.body.rfind(head, 0) == 0)
                out.push_back(c.body.substr(head.size(), c.body.size() - head.size() - 2));
        return out;
    }

    struct conn {
        int fd;
        std::string in;
        bool watching;
        std::string sent_state;
    };
    static void send_all(int fd, const std::string &s) {
        (void)!send(fd, s.data(), s.size(), MSG_NOSIGNAL);
    }
    static void reply(int fd, int status, const std::string &body) {
        // Every non-200 status gets the reason text "Error"; only ANSWER mode sends 200.
        send_all(fd, "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                         "\r\nContent-Type: application/json\r\nContent-Length: " +
                         std::to_string(body.size()) + "\r\n\r\n" + body);
    }
    static void chunk(int fd, const std::string &s) {
        char head[16];
        // Chunked transfer framing: the size in hex, then CRLF, the data and CRLF again. A 26-byte
        // piece starts with "1a".
        snprintf(head, sizeof head, "%zx\r\n", s.size());
        send_all(fd, head + s + "\r\n");
    }
    // The watch stream and GET /gameserver both use this JSON; its state follows the allocated
    // flag.
    std::string gameserver() {
        return std::string("{\"object_meta\":{\"name\":\"zv-1\",\"namespace\":\"default\"},") +
               "\"status\":{\"state\":\"" + (allocated ? "Allocated" : "Ready") +
               "\",\"address\":\"127.0.0.1\",\"ports\":[{\"name\":\"default\",\"port\":" +
               std::to_string(server_port) + "}]}}";
    }
    // One whole request from a connection's bytes, or false while it is not all there.
    bool request(conn &c) {
        size_t end = c.in.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        std::string head = c.in.substr(0, end), lower = head;
        for (char &ch : lower)
            ch = (char)tolower(ch);
        size_t cl = lower.find("content-length:");
        // 15 is the length of "content-length:", so atol reads the number after the colon. Without
        // the header, the body is taken as empty.
        size_t length = cl == std::string::npos ? 0 : (size_t)atol(head.c_str() + cl + 15);
        // Waits until the whole body has arrived; the loop in run calls this again after each
        // recv.
        if (c.in.size() < end + 4 + length) return false;
        call k;
        k.at = now_s();
        std::istringstream first(head);
        first >> k.method >> k.path;
        k.body = c.in.substr(end + 4, length);
        // The consumed request is erased, so pipelined requests in the same buffer are handled one
        // by one.
        c.in.erase(0, end + 4 + length);
        // The probe runs inside the stub thread while the server's /ready call is still open, so
        // it tests whether the port answers at the moment ready is reported.
        k.port_answered = k.path == "/ready" && answers_contact(server_port);
        {
            std::lock_guard<std::mutex> g(lock);
            calls.push_back(k);
        }
        // HANG has recorded the call but leaves the connection open and unanswered.
        if (how == HANG) return true;
        if (how == ERROR_500) {
            reply(c.fd, 500, "{\"error\":\"stub\"}");
        } else if (k.path == "/watch/gameserver") {
            send_all(c.fd, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                           "Transfer-Encoding: chunked\r\n\r\n");
            // Marks the connection so run pushes GameServer chunks on it from then on; the chunked
            // response is never ended.
            c.watching = true;
        } else {
            reply(c.fd, 200, k.path == "/gameserver" ? gameserver() : "{}");
        }
        return true;
    }
    void run() {
        std::vector<conn> conns;
        double next_watch = 0;
        while (!quit) {
            // Index 0 is always the listener, so entry i of p belongs to conns[i - 1].
            std::vector<pollfd> p = {{listener, POLLIN, 0}};
            for (auto &c : conns)
                p.push_back({c.fd, POLLIN, 0});
            poll(p.data(), p.size(), 50);
            if (p[0].revents & POLLIN)
                conns.push_back({accept(listener, nullptr, nullptr), "", false, ""});
            for (size_t i = 1; i < p.size(); i++) {
                // POLLHUP is handled too, so a closed peer yields recv <= 0 and its connection is
                // dropped.
                if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
                char buf[4096];
                ssize_t n = recv(conns[i - 1].fd, buf, sizeof buf, 0);
                if (n <= 0) {
                    close(conns[i - 1].fd);
                    conns[i - 1].fd = -1;
                    continue;
                }
                conns[i - 1].in.append(buf, (size_t)n);
                // Handles every complete request now in the buffer before polling again.
                while (request(conns[i - 1])) {
                }
            }
            // Closed connections are removed only after the loop, so the indices between p and
            // conns stay aligned during it.
            std::erase_if(conns, [](const conn &c) { return c.fd < 0; });
            if (now_s() < next_watch) continue;
            // Watch pushes run at most every 0.2 s. Outside GARBAGE_WATCH, a chunk goes out only
            // when the JSON changes: once at the start, and again after allocated is set.
            next_watch = now_s() + 0.2;
            for (auto &c : conns) {
                if (!c.watching) continue;
                if (how == GARBAGE_WATCH) {
                    // The length is given explicitly so every listed byte is sent as written.
                    chunk(c.fd, std::string("\x01\xff{not a GameServer\n", 20));
                } else if (c.sent_state != gameserver()) {
                    c.sent_state = gameserver();
                    chunk(c.fd, "{\"result\":" + c.sent_state + "}\n");
                }
            }
        }
        for (auto &c : conns)
            close(c.fd);
    }
};

struct net_hosting : testing::Test {
    std::string dir;
    int port = 0;
    pid_t server = -1;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_hosting_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // The UDP port for the zvserver started in this test.
        port = free_port(SOCK_DGRAM);
    }
    void TearDown() override {
        if (server > 0) {
            // Kills a server a test left running, so no child outlives the test; stop_server sets
            // server to -1 when it has already ended one.
            kill(server, SIGKILL);
            waitpid(server, nullptr, 0);
        }
        std::error_code ignored;
        // Setting ZV_KEEP_HOME keeps the temporary folder and its logs for inspection.
        if (!getenv("ZV_KEEP_HOME")) std::filesystem::remove_all(dir, ignored);
    }
    std::string log() { return read_file(dir + "/server.log"); }
    void start_server(std::vector<std::string> args, std::map<std::string, std::string> env) {
        // The binary path, the port and a one-second start delay go in front of the test's own
        // arguments.
        args.insert(args.begin(), {std::string(ZV_BINARY_DIR) + "/tools/zvserver/zvserver",
                                   "--port", std::to_string(port), "--start-seconds", "1"});
        env["XDG_DATA_HOME"] = dir + "/home";
        server = spawn(args, env, dir + "/server.log");
        // The track loads first: a while on a busy machine (or under the sanitizers).
        for (int i = 0; i < 300 && log().find("listening") == std::string::npos; i++)
            usleep(100000);
        ASSERT_NE(log().find("listening"), std::string::npos) << log();
    }
    // SIGTERM, as an orchestrator or systemd ends it: its exit code.
    int stop_server() {
        kill(server, SIGTERM);
        int code = wait_exit(server);
        server = -1;
        return code;
    }
    pid_t riders(int n, double seconds) {
        return spawn({std::string(ZV_BINARY_DIR) + "/tools/zvserver/zvload", "--riders",
                      std::to_string(n), "--seconds", std::to_string(seconds), "--port",
                      std::to_string(port)},
                     {}, dir + "/zvload.txt");
    }
    // A figure of the loop's line logged at the end: the number after `key`.
    double loop_figure(const std::string &key) {
        std::string l = log();
        size_t at = l.find("loop: ");
        at = at == std::string::npos ? at : l.find(key, at);
        // 1e9 stands for a figure that was not found, so the EQ and LT checks on it fail.
        return at == std::string::npos ? 1e9 : atof(l.c_str() + at + key.size());
    }
};

bool wait_until(const std::function<bool()> &ok, double seconds) {
    // Checks every 20 ms until the deadline, then once more, so a condition met right at the end
    // still counts.
    for (double end = now_s() + seconds; now_s() < end; usleep(20000))
        if (ok()) return true;
    return ok();
}

TEST_F(net_hosting, agones_hears_ready_health_labels_and_allocation_from_the_loop_then_shutdown) {
    int sidecar_port = free_port(SOCK_STREAM);
    start_server({"--empty-shutdown-seconds", "2"},
                 {{"AGONES_SDK_HTTP_PORT", std::to_string(sidecar_port)}});
    // The sidecar may come up after the server: the server keeps trying.
    usleep(1000000);
    stub_sidecar sidecar;
    sidecar.start(sidecar_port, port, stub_sidecar::ANSWER);
    ASSERT_TRUE(wait_until([&] { return !sidecar.times("/ready").empty(); }, 8)) << log();
    pid_t load = riders(2, 9);
    auto has = [](const std::vector<std::string> &v, const char *x) {
        return std::find(v.begin(), v.end(), x) != v.end();
    };
    ASSERT_TRUE(wait_until([&] { return has(sidecar.label("state"), "racing"); }, 6)) << log();
    // The next watch push carries state Allocated, which the server should log.
    sidecar.allocated = true;
    // Health keeps coming while they race ...
    usleep(4500000);
    double stopped = now_s();
    // ... and stops while the loop does, however well the rest of the process may be.
    kill(server, SIGSTOP);
    usleep(3000000);
    double resumed = now_s();
    kill(server, SIGCONT);
    EXPECT_EQ(wait_exit(load), 0) << read_file(dir + "/zvload.txt") << log();
    double left = now_s();
    // With --empty-shutdown-seconds 2, the server asks the sidecar to shut down after the riders
    // have left.
    ASSERT_TRUE(wait_until([&] { return !sidecar.times("/shutdown").empty(); }, 6)) << log();
    double shutdown = sidecar.times("/shutdown")[0];
    EXPECT_EQ(stop_server(), 0);

    // Ready once, and only when the port answered.
    ASSERT_EQ(sidecar.times("/ready").size(), 1u);
    for (auto &c : sidecar.seen())
        EXPECT_TRUE(c.path != "/ready" || c.port_answered);
    auto health = sidecar.times("/health");
    double last = -1, resumed_at = -1;
    for (double t : health) {
        // A 0.1 s grace after the stop allows for a call already in flight.
        if (t > stopped + 0.1 && t < resumed) {
            ADD_FAILURE() << "health while the loop was stopped";
        }
        if (t < stopped && last > 0) {
            // Before the stop, consecutive health calls must come less than 2.5 s apart.
            EXPECT_LT(t - last, 2.5) << "a gap in the health calls";
        }
        if (t >= resumed && resumed_at < 0) resumed_at = t;
        last = t;
    }
    EXPECT_LT(resumed_at - resumed, 0.5) << "health once the loop runs again";
    EXPECT_TRUE(has(sidecar.label("track"), "pinehollow"));
    EXPECT_TRUE(has(sidecar.label("riders"), "2"));
    // The last riders value is 0, put after zvload's riders left.
    EXPECT_EQ(sidecar.label("riders").back(), "0");
    EXPECT_TRUE(has(sidecar.label("state"), "waiting"));
    EXPECT_NE(log().find("the GameServer is Allocated"), std::string::npos) << log();
    // Shutdown two seconds after the riders left, not before.
    EXPECT_GT(shutdown - left, 1.8);
    EXPECT_LT(shutdown - left, 3.5);
    // The failures before the stub came up are logged once, and no failure is logged after it
    // answers.
    EXPECT_EQ(count_of(log(), "does not answer"), 1) << "the late sidecar, once" << log();
}

TEST_F(net_hosting, a_dead_erroring_hanging_or_garbling_sidecar_is_logged_once_and_costs_no_tic) {
    struct fault {
        int mode; // -1: nothing listens
        const char *logged;
    };
    for (fault f : {fault{-1, "does not answer"}, fault{stub_sidecar::ERROR_500, "with HTTP 500"},
                    fault{stub_sidecar::HANG, "does not answer"},
                    fault{stub_sidecar::GARBAGE_WATCH, "is not a GameServer"}}) {
        SCOPED_TRACE(f.logged);
        int sidecar_port = free_port(SOCK_STREAM);
        stub_sidecar sidecar;
        // Mode -1 starts no stub, so connections to the sidecar port are refused.
        if (f.mode >= 0) sidecar.start(sidecar_port, port, (stub_sidecar::mode)f.mode);
        start_server({}, {{"AGONES_SDK_HTTP_PORT", std::to_string(sidecar_port)}});
        EXPECT_EQ(wait_exit(riders(1, 5)), 0) << read_file(dir + "/zvload.txt");
        EXPECT_EQ(stop_server(), 0);
        std::string l = log();
        EXPECT_EQ(count_of(l, f.logged), 1) << l;
        // No recovery is logged, because every call to the sidecar fails in all four cases.
        EXPECT_EQ(count_of(l, "agones: the SDK sidecar answers again"), 0) << l;
        // No step's calls to the sidecar took a tic: neither working nor waiting that long.
        EXPECT_EQ(loop_figure("working), "), 0) << l;
        // One tic is 1/128 s, about 7.8 ms; the logged figure must stay below it.
        EXPECT_LT(loop_figure("ms ("), 1000 * 1.0 / 128) << l;
        if (f.mode >= 0) {
            EXPECT_GE(sidecar.times("/health").size(), 2u);
        }
        // Each pass starts a new server on a fresh UDP port.
        port = free_port(SOCK_DGRAM);
    }
}

TEST_F(net_hosting, systemd_hears_ready_status_and_the_watchdog_until_the_rotation_is_done) {
    std::string path = dir + "/notify";
    int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un a = {};
    a.sun_family = AF_UNIX;
    // The server is told this path through NOTIFY_SOCKET and sends its datagrams here.
    snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(fd, (sockaddr *)&a, sizeof a), 0);
    // One race of four seconds: then the rotation is done and the server ends by itself.
    start_server({"--rotations", "1", "--session-seconds", "4"},
                 {{"NOTIFY_SOCKET", path}, {"WATCHDOG_USEC", "400000"}});
    pid_t load = riders(1, 8);
    std::vector<std::pair<double, std::string>> heard;
    bool ready_answered = false;
    int status = -1;
    double start = now_s();
    while (now_s() - start < 15) {
        pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 100) != 1) {
            // Leaves the loop as soon as the server has exited by itself; status stays -1 if it
            // never does.
            if (waitpid(server, &status, WNOHANG) == server) break;
            continue;
        }
        char b[512];
        ssize_t n = recv(fd, b, sizeof b - 1, 0);
        if (n <= 0) continue;
        std::string m(b, (size_t)n);
        // The port is probed right after the first datagram (READY) arrives, to check that ready
        // means the server already answers.
        if (heard.empty()) ready_answered = answers_contact(port);
        heard.push_back({now_s(), m});
    }
    ASSERT_EQ(status, 0) << log(); // it ended by itself, cleanly
    // The server has been reaped already, so TearDown must not kill or wait on it.
    server = -1;
    kill(load, SIGTERM);
    wait_exit(load);
    close(fd);
    ASSERT_FALSE(heard.empty()) << log();
    EXPECT_EQ(heard[0].second.rfind("READY=1\nSTATUS=pinehollow: 0 riders, waiting", 0), 0u)
        << heard[0].second;
    EXPECT_TRUE(ready_answered);
    int watchdogs = 0;
    bool racing = false, stopping = false;
    for (auto &h : heard) {
        watchdogs += h.second == "WATCHDOG=1";
        racing |= h.second == "STATUS=pinehollow: 1 rider, racing";
        stopping |= h.second.rfind("STOPPING=1", 0) == 0;
    }
    double ran = heard.back().first - heard.front().first;
    // WATCHDOG_USEC is 0.4 s and at least one ping every 0.2 s is expected, less two. Over 4 s
    // that means at least 18.
    EXPECT_GE(watchdogs, (int)(ran / 0.2) - 2) << ran;
    EXPECT_TRUE(racing);
    EXPECT_TRUE(stopping);
    EXPECT_NE(log().find("the track rotation is done: stopping"), std::string::npos) << log();

    // A socket that is not there: logged once, and the server serves as before.
    port = free_port(SOCK_DGRAM);
    // The socket path does not exist, so every notify fails.
    start_server({}, {{"NOTIFY_SOCKET", dir + "/gone"}, {"WATCHDOG_USEC", "200000"}});
    usleep(1500000);
    EXPECT_TRUE(answers_contact(port));
    EXPECT_EQ(stop_server(), 0);
    EXPECT_EQ(count_of(log(), "systemd: can't notify"), 1) << log();
}

} // namespace
