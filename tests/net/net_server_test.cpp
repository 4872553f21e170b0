// The race server against hostile clients: each attack made with its own packets, through the
// server's packet handler, on the shipped track.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "bike/bike_erosion_stroke.h"
#include "race/race.h"
#include "tests/net/net_rig.h"
#include "track/track_gates.h"
#include "track/track_terrain.h"

namespace {

std::vector<uint8_t> bytes(const uint8_t *b, int n) {
    return std::vector<uint8_t>(b, b + n);
}
std::vector<uint8_t> contact(uint32_t id) {
    uint8_t b[NET_CONTACT_LEN];
    return bytes(b, net_build_contact(b, 0, 1, id, 2));
}
std::vector<uint8_t> info(uint32_t slot, uint32_t key, uint32_t proof, uint32_t id,
                          const char *rider) {
    uint8_t b[1100], cred[20] = {};
    return bytes(b, net_build_info(b, slot, key, proof, 1, id, cred, rider));
}
std::vector<uint8_t> reliable(uint32_t slot, uint32_t key, uint32_t n, int type,
                              const std::string &body) {
    uint8_t b[NET_RELIABLE_MAX];
    return bytes(b, net_build_reliable_c(b, slot, key, n, type, (const uint8_t *)body.data(),
                                         (int)body.size()));
}
int said(const rig_rider *r, const std::string &part) {
    int n = 0;
    for (auto &c : r->chat)
        n += c.find(part) != std::string::npos;
    return n;
}

TEST(net_server_attack, a_slot_needs_a_proved_address_and_the_password) {
    rig g;
    g.start({"--password", "sesame", "--max-clients", "4", "--upload-dir", "/tmp"});
    rig_rider *alice = g.add(rig_addr(1), 1001, "Alice");
    alice->password = "sesame";
    ASSERT_TRUE(g.join({alice})) << g.log();

    // Password: Mallory sends only the contact and uses its welcome's key for chat and an upload.
    const uint32_t mallory = rig_addr(66);
    g.send(mallory, 7, contact(66));
    auto w = g.take(mallory, 7);
    ASSERT_EQ(w.size(), 1u);
    ASSERT_EQ(w[0][0], NET_S_WELCOME);
    uint32_t slot = net_get32(&w[0][1]), key = net_get32(&w[0][5]);
    g.send(mallory, 7, reliable(slot, key, 0, NET_M_COMMAND, "I am in"));
    g.send(mallory, 7, reliable(slot, key, 1, NET_M_COMMAND, "sendfile"));
    g.send(mallory, 7, info(slot, key, 12345, 66, "crf250\n1\nMallory"));
    w = g.take(mallory, 7);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(std::string(w[0].begin() + 1, w[0].end()), "Wrong password\n");
    g.send(mallory, 7, reliable(slot, key, 0, NET_M_COMMAND, "I am in"));
    g.run(1);
    EXPECT_TRUE(g.take(mallory, 7).empty());
    EXPECT_EQ(said(alice, "I am in"), 0);
    EXPECT_EQ(zvserver_client_count(&g.s), 1);

    // Predicted key: Mallory joins with the password and tries keys made from his own (the
    // old generator's neighbours, and nearby numbers) to disconnect Alice.
    rig_rider *m = g.add(mallory, 8, "Mallory");
    m->password = "sesame";
    ASSERT_TRUE(g.join({m}));
    uint32_t x = m->key;
    for (int k = 0; k < 2000; k++) {
        uint32_t guess = k < 1000 ? (x ^= x << 13, x ^= x >> 17, x ^= x << 5) : m->key + k - 1500;
        uint8_t b[NET_DISCONNECT_LEN];
        g.send(alice->addr, alice->port, bytes(b, net_build_disconnect(b, alice->slot, guess)));
    }
    g.run(1);
    EXPECT_NE(g.client_of(alice), nullptr);
    EXPECT_EQ(alice->stage, 11);
    // The same address, port, client id and slot get another key from another server: keys
    // come from the server's secret, not from anything a client sees. (The rig seats riders
    // alike with a secret of its own; a server's own start draws it from the system.)
    zvserver other;
    ASSERT_TRUE(zvserver_init(&other, &g.s.cfg));
    EXPECT_NE(
        zvserver_key(&g.s, alice->addr, alice->port, alice->id, (int)alice->slot, g.now, 0),
        zvserver_key(&other, alice->addr, alice->port, alice->id, (int)alice->slot, g.now, 0));
    zvserver_free(&other);

    // Forged source: contacts and client infos in the name of a third address make it no
    // rider and send it less than was sent in its name.
    const uint32_t third = rig_addr(99);
    long long sent_as_third = 0;
    for (int k = 0; k < 500; k++) {
        auto c = contact(99);
        g.send(third, 9, c);
        auto i = info((uint32_t)(k % 4), m->key + (uint32_t)k, net_password_proof("sesame", m->key),
                      99, "crf250\n2\nThird");
        g.send(third, 9, i);
        sent_as_third += (long long)(c.size() + i.size());
    }
    g.run(2);
    EXPECT_LE(g.bytes_to[99], sent_as_third * 13 / 62 + 1);
    EXPECT_EQ(zvserver_client_count(&g.s), 2);

    // Contact flood: 20,000 contacts from 5,000 addresses take no slot; a player still gets in.
    long long flood_in = 0, flood_out = 0;
    for (int k = 0; k < 20000; k++) {
        uint32_t a = 0x0a | (uint32_t)(k % 5000) << 8;
        g.send(a, (uint16_t)(k % 7), contact((uint32_t)k));
        flood_in += NET_CONTACT_LEN;
    }
    for (auto &p : g.to_riders)
        if ((p.addr & 0xff) == 0x0a) flood_out += (long long)p.bytes.size();
    EXPECT_LE(flood_out, flood_in); // nothing amplified
    EXPECT_EQ(zvserver_client_count(&g.s), 2);
    rig_rider *bob = g.add(rig_addr(2), 1002, "Bob");
    bob->password = "sesame";
    EXPECT_TRUE(g.join({bob}));

    // One address holds at most its share of slots and handshakes.
    rig small;
    small.start({"--address-slots", "2", "--max-clients", "8"});
    std::vector<rig_rider *> crowd;
    for (int k = 0; k < 3; k++)
        crowd.push_back(small.add(rig_addr(5), (uint16_t)(2000 + k), "Crowd"));
    small.run(10);
    int in = 0;
    for (auto *r : crowd)
        in += r->stage == 11;
    EXPECT_EQ(in, 2);
    EXPECT_EQ(zvserver_client_count(&small.s), 2);
    g.clear_riders();
    small.clear_riders();
}

// States of a rider riding from where it stands through the next gate positions at 60 ft/s.
struct ride {
    rig &g;
    rig_rider *r;
    float x, z;
    void state_at(float px, float pz) {
        uint8_t st[NET_STATE] = {}, p[NET_STATE_LEN];
        long cx = lround(px / terrain.extent * 16777215.0),
             cz = lround(pz / terrain.extent * 16777215.0);
        for (int k = 0; k < 3; k++) {
            st[k] = (uint8_t)(cx >> 8 * k);
            st[6 + k] = (uint8_t)(cz >> 8 * k);
        }
        g.send(r->addr, r->port,
               bytes(p, net_build_state(p, r->slot, r->key, r->session, g.s.tic, g.s.tic, st)));
    }
    void to(float tx, float tz) {
        for (;;) {
            float dx = tx - x, dz = tz - z, d = hypotf(dx, dz), step = 60.0f * 4 / 128;
            if (d <= step) break;
            x += dx / d * step;
            z += dz / d * step;
            g.run(4.0 / 128);
            state_at(x, z);
        }
    }
    void through(int position) {
        const gates_checkpoint &c =
            gates.checkpoints[track_gates_sequence_checkpoint(race_position_entry(position))];
        float ux = c.direction[0] / c.length, uz = c.direction[2] / c.length; // the way through
        to(c.origin[0] - ux * 6, c.origin[2] - uz * 6);
        to(c.origin[0] + ux * 6, c.origin[2] + uz * 6);
    }
};

// Everything in message 21 bodies about one slot: the last reached position, -1 for none.
int told_reached(const rig_rider *r, uint32_t slot) {
    int reached = -1;
    const std::vector<uint8_t> &e = r->progress_entries;
    for (size_t at = 0; at + 8 <= e.size();) {
        uint32_t n = net_get32(&e[at + 4]);
        for (uint32_t k = 0; k < n && at + 8 + 12 * (k + 1) <= e.size(); k++)
            if (net_get32(&e[at + 8 + 12 * k]) == slot)
                reached = (int)net_get32(&e[at + 8 + 12 * k + 4]);
        at += 8 + 12 * n;
    }
    return reached;
}

TEST(net_server_attack, race_control_holds_against_regrids_puppets_forged_progress_and_chat) {
    rig g;
    g.start({"--start-seconds", "15"});
    rig_rider *alice = g.add(rig_addr(1), 1, "Alice");
    ASSERT_TRUE(g.join({alice}));
    uint32_t first = g.s.session;

    // Regrid: a new rider every five seconds before the gate drops. The countdown starts again
    // once for them; later ones watch this race and get a spot in the next.
    std::vector<rig_rider *> late;
    for (int k = 0; k < 4; k++) {
        g.run(5);
        late.push_back(g.add(rig_addr(10 + k), 10, "Late"));
    }
    ASSERT_TRUE(g.join(late));
    EXPECT_EQ(g.s.session, first + 1) << g.log();
    g.run(8);
    EXPECT_GT(g.s.tic, g.s.gate_drop_tic); // down at most one countdown later
    EXPECT_LT(late[0]->race_slot, NET_NO_SLOT);
    EXPECT_EQ(late[3]->race_slot, NET_NO_SLOT);

    g.clear_riders();

    // Sock puppets: three slots of one address, and a watcher, vote; the two riders do not.
    rig h;
    h.start({"--start-seconds", "2"});
    alice = h.add(rig_addr(1), 1, "Alice");
    rig_rider *bob = h.add(rig_addr(2), 2, "Bob");
    std::vector<rig_rider *> puppets;
    for (int k = 0; k < 3; k++)
        puppets.push_back(h.add(rig_addr(30), (uint16_t)(40 + k), "Puppet"));
    std::vector<rig_rider *> all = {alice, bob, puppets[0], puppets[1], puppets[2]};
    ASSERT_TRUE(h.join(all));
    h.run(3);
    rig_rider *watcher = h.add(rig_addr(31), 50, "Watcher");
    ASSERT_TRUE(h.join({watcher}));
    EXPECT_EQ(watcher->race_slot, NET_NO_SLOT);
    uint32_t session = h.s.session;
    auto vote = [&](rig_rider *r) {
        uint8_t b[NET_ACK3_LEN];
        h.send(r->addr, r->port,
               bytes(b, net_build3(b, NET_C_RESTART_REQUEST, r->slot, r->key, 1)));
    };
    for (auto *p : puppets)
        vote(p);
    vote(watcher);
    h.run(0.5);
    EXPECT_EQ(h.s.session, session);
    vote(alice);
    h.run(0.5);
    EXPECT_EQ(h.s.session, session + 1); // two of three riding addresses
    ASSERT_TRUE(h.join(all));
    h.run(2.5); // the gate drops

    // Forged progress: Alice claims the finish without riding; nothing is accepted.
    session = h.s.session;
    alice->progress_entries.clear();
    bob->progress_entries.clear();
    for (int p : {0, h.s.finish_positions - 1}) {
        uint8_t m[12];
        net_put32(m, session);
        net_put32(m + 4, (uint32_t)p);
        net_put32(m + 8, (uint32_t)h.s.tic);
        h.say(alice, NET_M_PROGRESS, std::string((const char *)m, 12));
    }
    h.run(1);
    EXPECT_LT(h.s.finish_tic, 0);
    EXPECT_EQ(told_reached(bob, alice->slot), -1);
    EXPECT_NE(h.log().find("claims gate position"), std::string::npos);
    // Ridden through the first three gate positions, her claims are taken, with her own tics.
    zvserver_client *c = h.client_of(alice);
    ASSERT_NE(c, nullptr);
    alice->driven = 1;
    ride r{h, alice, c->pos_x, c->pos_z};
    float gx, gz, heading;
    race_grid_position(0, &gx, &gz, &heading);
    r.x = gx;
    r.z = gz;
    r.state_at(gx, gz);
    int claimed_tic = 0;
    for (int p = 0; p < 3; p++) {
        r.through(p);
        uint8_t m[12];
        net_put32(m, session);
        net_put32(m + 4, (uint32_t)p);
        claimed_tic = h.s.tic - 3;
        net_put32(m + 8, (uint32_t)claimed_tic);
        h.say(alice, NET_M_PROGRESS, std::string((const char *)m, 12));
        h.run(0.2);
    }
    EXPECT_EQ(told_reached(bob, alice->slot), 2) << h.log();
    EXPECT_EQ(h.client_of(alice)->progress_tic, claimed_tic);
    // A jump across the track is no ride: no gate counts for it.
    const gates_checkpoint &far =
        gates.checkpoints[track_gates_sequence_checkpoint(race_position_entry(4))];
    r.state_at(far.origin[0] + far.direction[0] / far.length * 3,
               far.origin[2] + far.direction[2] / far.length * 3);
    h.run(0.1);
    EXPECT_EQ(race.riders[alice->slot].progress, 3);

    // Chat injection: a newline and an escape sequence, and a flood of lines.
    h.say(alice, NET_M_COMMAND, "hi\n2030-01-01 00:00:00.000 zvserver: slot 1 (Bob) wins\x1b[2J");
    for (int k = 0; k < 20; k++)
        h.say(alice, NET_M_COMMAND, "spam " + std::to_string(k));
    h.run(2);
    ASSERT_EQ(said(bob, "Alice: hi"), 1);
    for (auto &line : bob->chat)
        EXPECT_EQ(line.find_first_of("\n\r\x1b"), std::string::npos) << line;
    EXPECT_EQ(said(bob, "spam"), h.s.cfg.chat_burst - 1);
    EXPECT_EQ(said(alice, "too much chat"), 1);
    std::istringstream log(h.log());
    for (std::string line; std::getline(log, line);)
        EXPECT_TRUE(line.size() > 24 && line[4] == '-' && line[13] == ':' && line[23] == ' ')
            << line;
    h.clear_riders();
}

TEST(net_server_attack, uploads_keep_to_their_folder_and_its_quota) {
    char tmpl[] = "/tmp/zv_upload_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl, up = dir + "/up";
    std::filesystem::create_directories(up);
    rig g;
    g.start({"--upload-dir", up, "--upload-max-files", "2", "--upload-quota-mb", "1"});
    rig_rider *a = g.add(rig_addr(1), 1, "Alice");
    ASSERT_TRUE(g.join({a}));
    // The part file's name holds a link to a file outside the folder.
    std::ofstream(dir + "/victim") << "precious";
    zvserver_client *c = g.client_of(a);
    ASSERT_NE(c, nullptr);
    std::string part = up + "/.part" + std::to_string(zvserver_slot(&g.s, c));
    ASSERT_EQ(symlink((dir + "/victim").c_str(), part.c_str()), 0);
    std::filesystem::create_symlink(dir + "/victim", up + "/lap.zvdemo");
    for (const std::string &m : {std::string("sendfile"), std::string("sendpart -new bytes"),
                                 std::string("namefile lap.zvdemo")})
        g.say(a, NET_M_COMMAND, m);
    g.run(1);
    std::ifstream victim(dir + "/victim");
    std::stringstream v;
    v << victim.rdbuf();
    EXPECT_EQ(v.str(), "precious");
    std::ifstream stored(up + "/lap.zvdemo.1");
    std::stringstream got;
    got << stored.rdbuf();
    EXPECT_EQ(got.str(), "new bytes");
    EXPECT_TRUE(std::filesystem::is_symlink(up + "/lap.zvdemo"));

    // Two files fill the folder's count: a third offer is refused.
    auto offers = [&](const std::string &name) {
        size_t before = g.log().size();
        for (const std::string &m :
             {std::string("sendfile"), std::string("sendpart -x"), "namefile " + name})
            g.say(a, NET_M_COMMAND, m);
        g.run(1);
        return g.log().substr(before);
    };
    EXPECT_NE(offers("third.zvdemo").find("the upload folder is full"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(up + "/third.zvdemo"));
    // The quota counts bytes too: a folder at 1 MiB takes nothing more.
    std::filesystem::remove(up + "/lap.zvdemo");
    std::ofstream(up + "/big", std::ios::binary) << std::string(1 << 20, 'b');
    std::filesystem::remove(up + "/lap.zvdemo.1");
    EXPECT_NE(offers("fourth.zvdemo").find("the upload folder is full"), std::string::npos);
    g.clear_riders();
    std::filesystem::remove_all(dir);
}

} // namespace

namespace {

// A wheel's stroke of 64 points somewhere on the track.
std::string stroke(int k) {
    bike_stroke_point pts[BIKE_STROKE_MAX_POINTS];
    for (int i = 0; i < BIKE_STROKE_MAX_POINTS; i++) {
        pts[i].x = 150.0f + (float)(k * 37 % 450) + i * 0.9f;
        pts[i].z = 150.0f + (float)(k * 53 % 450) + (float)(i % 3) * 0.2f;
        pts[i].ex = 0.6f;
        pts[i].ez = -0.2f;
        pts[i].count = 6 + k % 8;
    }
    uint8_t b[BIKE_STROKE_MAX_BYTES];
    int n = bike_erosion_stroke_encode(pts, BIKE_STROKE_MAX_POINTS, 0.85, -0.05, 0.95, 0.65,
                                       terrain.extent, b);
    return std::string((const char *)b, (size_t)n);
}

TEST(net_server_load, a_160_rider_race_at_250_ms_and_20_percent_loss_keeps_every_ground_in_step) {
    rig g;
    g.start({"--max-clients", "160", "--erosion-rate", "1024"});
    std::vector<rig_rider *> field;
    for (int k = 0; k < 160; k++) {
        field.push_back(g.add(rig_addr(1 + k), (uint16_t)(3000 + k), "Rider " + std::to_string(k)));
        field.back()->driven = 1; // clocks only: the states are not what this race is about
    }
    ASSERT_TRUE(g.join(field, 120)) << g.log();
    // Racing on a bad line, every rider's wheels make 1.6 strokes a second (a rider at full
    // speed on the default track) for ten seconds.
    g.lag = 0.25;
    g.loss = 20;
    int made = 0, worst = 0;
    for (int t = 0; t < 1280; t++) {
        for (int k = 0; k < 160; k++)
            if ((t + k) % 80 == 0) { // 1.6 a second each, spread over the field
                std::string body(4, '\0');
                net_put32((uint8_t *)body.data(), field[k]->session);
                g.say(field[k], NET_M_STROKE, body + stroke(made++));
            }
        g.run(1.0 / 128);
        for (int i = 0; i < g.s.cfg.max_clients; i++)
            if (g.s.clients[i].stage == ZVS_RACING) {
                int behind = g.s.log_count - g.s.clients[i].stroke_next;
                worst = behind > worst ? behind : worst;
            }
    }
    g.run(5);
    ASSERT_EQ(g.s.log_count, made) << g.log();
    // Nobody is behind by more than two seconds of the field's strokes, nobody was dropped, and
    // everyone has every stroke in the server's order: one ground.
    EXPECT_LT(worst, 2 * 256);
    fprintf(stderr, "the furthest behind was %d strokes behind the log\n", worst);
    std::vector<std::string> log;
    for (int i = 0; i < g.s.log_count; i++) {
        const uint8_t *r = g.s.log_bytes + g.s.log_offset[i];
        log.emplace_back((const char *)r + 2, (size_t)(r[0] | r[1] << 8));
    }
    for (auto *r : field) {
        ASSERT_EQ(r->stage, 11) << r->text;
        ASSERT_EQ(r->strokes.size(), log.size()) << r->name;
        for (size_t i = 0; i < log.size(); i++)
            ASSERT_EQ(std::string(r->strokes[i].begin(), r->strokes[i].end()), log[i]);
    }
    g.clear_riders();
}

} // namespace
