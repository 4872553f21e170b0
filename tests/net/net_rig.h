// The race server driven in-process on the shipped data, as zvserver starts, and riders that
// speak to it with the game's own packet code over a line with lag and loss. The server's clock
// is the rig's; every datagram either way goes through the rig, so tests see what each address
// was sent.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "net/net_packet.h"
#include "net/net_reliable.h"
#include "tools/zvserver/zvserver.h"

struct rig_packet {
    double at; // when it arrives
    uint32_t addr;
    uint16_t port;
    std::vector<uint8_t> bytes;
};

struct rig_rider {
    uint32_t addr = 0;
    uint16_t port = 0;
    uint32_t id = 0;
    const char *password = nullptr;
    int driven = 0; // the test sends its bike states; else it stands still at (0, 0)
    std::string name;
    int stage = 0; // the game's handshake states: 0, 3, 5, 7, 9, 11, 14; 15 ended
    uint32_t slot = NET_NO_SLOT, key = 0, session = 0;
    int highest = NET_NO_SLOT, race_slot = NET_NO_SLOT, server_tic = 0;
    double last_send = -10;
    net_reliable rel; // both directions, as the game's
    std::vector<std::string> chat;
    std::vector<std::vector<uint8_t>> strokes; // strokes of our session, in order
    std::vector<uint8_t> progress_entries;     // bodies of message 21 received
    std::string text;                          // a packet 16's text
    long long bytes_in = 0;
    rig_rider() { net_reliable_reset(&rel); }
};

struct rig {
    zvserver s = {};
    std::deque<rig_packet> to_riders, to_server;
    std::vector<rig_rider *> riders;
    double now = 100.0;
    double lag = 0; // seconds every packet to a rider waits
    int loss = 0;   // percent of packets lost, either way
    uint32_t rng = 12345;
    long long bytes_to[256] = {}; // by the last byte of the address
    std::string log_text;

    static void capture(void *ctx, uint32_t addr, uint16_t port, const uint8_t *b, int n) {
        rig *r = (rig *)ctx;
        r->bytes_to[addr >> 24] += n;
        if (r->lost()) return;
        r->to_riders.push_back({r->now + r->lag, addr, port, std::vector<uint8_t>(b, b + n)});
    }
    int lost() {
        rng = rng * 1103515245u + 12345u;
        return (int)((rng >> 16) % 100) < loss;
    }

    // The server with the default track; `args` as on zvserver's command line.
    void start(std::vector<std::string> args = {}) {
        static int data_ready;
        if (!data_ready) {
            setenv("ZV_HOME", ZV_BINARY_DIR, 1);
            ASSERT_TRUE(zvserver_data_init());
            data_ready = 1;
        }
        zvserver_config cfg;
        zvserver_config_defaults(&cfg);
        std::vector<char *> argv = {(char *)"zvserver"};
        for (auto &a : args)
            argv.push_back(a.data());
        int code = 0;
        ASSERT_TRUE(zvserver_parse_args(&cfg, (int)argv.size(), argv.data(), &code));
        if (cfg.track_count == 0)
            snprintf(cfg.tracks[cfg.track_count++], ZVSERVER_TEXT, "pinehollow");
        ASSERT_TRUE(zvserver_init(&s, &cfg));
        // The keys spread the riders over the slots, and the slots' order is the order the server
        // serves them in: a fixed secret seats every run alike.
        memset(s.secret, 0x5a, sizeof s.secret);
        s.log = open_memstream(&log_buf, &log_len);
        s.send = capture;
        s.send_ctx = this;
        ASSERT_TRUE(zvserver_load_track(&s, 0));
        zvserver_restart(&s, now);
    }
    ~rig() {
        if (s.clients) zvserver_free(&s);
        if (s.log) fclose(s.log);
        free(log_buf);
    }
    const std::string &log() {
        fflush(s.log);
        log_text.assign(log_buf ? log_buf : "", log_len);
        return log_text;
    }

    // A datagram to the server from anyone, arriving now (it is not lost: attacks are sent
    // as they are meant).
    void send(uint32_t addr, uint16_t port, const std::vector<uint8_t> &b) {
        zvserver_handle(&s, addr, port, b.data(), (int)b.size(), now);
    }
    void from_rider(rig_rider *r, const uint8_t *b, int n) {
        if (lost()) return;
        to_server.push_back({now, r->addr, r->port, std::vector<uint8_t>(b, b + n)});
    }
    rig_rider *add(uint32_t addr, uint16_t port, const std::string &name) {
        rig_rider *r = new rig_rider;
        r->addr = addr;
        r->port = port;
        r->id = 1000 + (uint32_t)riders.size();
        r->name = name;
        riders.push_back(r);
        return r;
    }
    void clear_riders() {
        for (auto *r : riders)
            delete r;
        riders.clear();
    }

    // Time passes: the server runs its tics, packets arrive, riders answer.
    void run(double seconds) {
        for (double end = now + seconds; now < end;) {
            now += 1.0 / 128;
            while (!to_server.empty()) {
                rig_packet p = std::move(to_server.front());
                to_server.pop_front();
                zvserver_handle(&s, p.addr, p.port, p.bytes.data(), (int)p.bytes.size(), now);
            }
            zvserver_update(&s, now);
            while (!to_riders.empty() && to_riders.front().at <= now) {
                rig_packet p = std::move(to_riders.front());
                to_riders.pop_front();
                for (auto *r : riders)
                    if (r->addr == p.addr && r->port == p.port) receive(r, p.bytes);
            }
            for (auto *r : riders)
                speak(r);
        }
    }
    // Runs until every rider given races (or the time is up); 1 when they all do.
    int join(std::vector<rig_rider *> who, double seconds = 20) {
        for (double end = now + seconds; now < end;) {
            run(0.25);
            int all = 1;
            for (auto *r : who)
                all &= r->stage == 11;
            if (all) return 1;
        }
        return 0;
    }

    void receive(rig_rider *r, const std::vector<uint8_t> &v) {
        const uint8_t *b = v.data();
        int n = (int)v.size();
        r->bytes_in += n;
        if (!net_packet_ok(b, n, 1)) return;
        switch (b[0]) {
        case NET_S_WELCOME:
            if (r->stage == 0 || r->stage == 3)
                r->slot = net_get32(b + 1), r->key = net_get32(b + 5), r->stage = 3,
                r->last_send = -10;
            break;
        case NET_S_RACE:
            if (r->stage == 3 || r->stage == 14) {
                r->session = net_get32(b + 1);
                r->stage = 5;
                r->highest = NET_NO_SLOT;
                r->strokes.clear();
                r->last_send = -10;
            }
            break;
        case NET_S_RIDER:
            if (r->stage == 5 || r->stage == 7)
                r->highest = (int)net_get32(b + 5), r->stage = 7, r->last_send = -10;
            break;
        case NET_S_OWN_RIDER:
            if (r->stage == 5 || r->stage == 7)
                r->race_slot = (int)net_get32(b + 5), r->stage = 9, r->last_send = -10;
            break;
        case NET_S_CLOCK:
        case NET_S_STATES:
            if ((r->stage == 9 || r->stage == 11) && net_get32(b + 1) == r->session) {
                r->stage = 11;
                r->server_tic = (int)net_get32(b + 5);
            }
            break;
        case NET_S_RESTART:
            if ((r->stage == 9 || r->stage == 11) && net_get32(b + 1) > r->session)
                r->session = net_get32(b + 1), r->stage = 14, r->last_send = -10;
            break;
        case NET_S_RELIABLE: {
            if (net_reliable_receive(&r->rel, net_get32(b + 1), b[5], b + 6, n - 6, on_message,
                                     r)) {
                uint8_t a[NET_ACK3_LEN];
                from_rider(r, a, net_build3(a, NET_C_ACK, r->slot, r->key, net_get32(b + 1)));
            }
            break;
        }
        case NET_S_ACK:
            net_reliable_acked(&r->rel, net_get32(b + 1), now);
            break;
        case NET_S_DISCONNECT:
            r->stage = 15;
            break;
        case NET_S_TEXT:
            r->text.assign((const char *)b + 1, (size_t)(n - 1));
            r->stage = 15;
            break;
        default:
            break;
        }
    }
    static void on_message(void *ctx, int type, const uint8_t *body, int len) {
        rig_rider *r = (rig_rider *)ctx;
        if (type == NET_M_CHAT) r->chat.emplace_back((const char *)body, (size_t)len);
        if (type == NET_M_STROKE && len > 4 && net_get32(body) == r->session)
            r->strokes.emplace_back(body + 4, body + len);
        if (type == NET_M_PROGRESS)
            r->progress_entries.insert(r->progress_entries.end(), body, body + len);
    }

    // What the game sends in each state, once a second or at once after a change; racing,
    // a state every fourth tic and the reliable messages due.
    void speak(rig_rider *r) {
        uint8_t p[NET_PACKET_MAX_RIG];
        if (r->stage == 11 && !r->driven && s.tic % 4 == 0) {
            uint8_t st[NET_STATE] = {};
            from_rider(
                r, p,
                net_build_state(p, r->slot, r->key, r->session, r->server_tic, r->server_tic, st));
        }
        if (r->stage != 11 && r->stage != 15 && now - r->last_send >= 1.0) {
            r->last_send = now;
            uint8_t cred[20] = {};
            std::string desc = "crf250\n7\n" + r->name;
            int len = 0;
            if (r->stage == 0) len = net_build_contact(p, r->password != nullptr, 1, r->id, 2);
            if (r->stage == 3)
                len = net_build_info(p, r->slot, r->key, net_password_proof(r->password, r->key), 1,
                                     r->id, cred, desc.c_str());
            if (r->stage == 5) len = net_build3(p, NET_C_TRACK_ACK, r->slot, r->key, r->session);
            if (r->stage == 7)
                len = net_build_bike_ack(p, r->slot, r->key, r->session, (uint32_t)r->highest);
            if (r->stage == 9) len = net_build3(p, NET_C_READY, r->slot, r->key, r->session);
            if (r->stage == 14) len = net_build3(p, NET_C_RESTART_ACK, r->slot, r->key, r->session);
            if (len) from_rider(r, p, len);
        }
        for (int k = 0; r->stage != 0 && r->stage != 15 && k < 64; k++) {
            const net_message *m = net_reliable_due(&r->rel, now);
            if (!m) break;
            from_rider(
                r, p,
                net_build_reliable_c(p, r->slot, r->key, m->number, m->type, m->body, m->length));
        }
    }
    void say(rig_rider *r, int type, const std::string &body) {
        net_reliable_queue(&r->rel, type, body.data(), (int)body.size());
    }
    // Takes the packets on their way to an address and port that is no rider's.
    std::vector<std::vector<uint8_t>> take(uint32_t addr, uint16_t port) {
        std::vector<std::vector<uint8_t>> got;
        for (auto it = to_riders.begin(); it != to_riders.end();)
            if (it->addr == addr && it->port == port) {
                got.push_back(std::move(it->bytes));
                it = to_riders.erase(it);
            } else {
                ++it;
            }
        return got;
    }
    zvserver_client *client_of(const rig_rider *r) {
        for (int i = 0; i < s.cfg.max_clients; i++)
            if (s.clients[i].stage != ZVS_FREE && s.clients[i].addr == r->addr &&
                s.clients[i].port == r->port)
                return &s.clients[i];
        return nullptr;
    }
    enum { NET_PACKET_MAX_RIG = 2048 };

  private:
    char *log_buf = nullptr;
    size_t log_len = 0;
};

// Loopback addresses in network order: 127.0.0.n.
inline uint32_t rig_addr(int n) {
    return 0x7f | (uint32_t)n << 24;
}
