// The connection state machine: handshake, clock, states, reliable messages, server commands.
// Everything from the server is bounded before it indexes anything.
#include "net/net_client.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_frontend.h"
#include "base/zv_message.h"
#include "base/zv_sha1.h"
#include "bike/bike_setup.h"
#include "bike/bike.h"
#include "bike/bike_shape.h"
#include "demo/demo.h"
#include "net/net_socket.h"
#include "net/net_transfer.h"
#include "platform/platform.h"
#include "race/race.h"
#include "track/track_erosion.h"
#include "track/track_gates.h"
#include "track/track_list.h"
#include "track/track_load.h"

// Shared by every function here. net_client_open resets all of it before a connection, and
// net_client_close clears the connection-specific part. clear_race_side resets the per-race part
// whenever a new race is announced.
net_client_state net_client;
// Options that come from outside this code: the password, the fake lag and loss settings, and
// whether a setup page is open. The state machine only reads them.
net_program_options net_program;

namespace {

const uint32_t ID_A = 0x564c455a; // "ZELV": this client family
const uint32_t ID_B = NET_VERSION;
// The upper bound for the rate in an "erode" command. erosion_make_room divides the rate by 1024,
// so 1024 is a factor of 1.0 and this bound is a factor of 100.
const int EROSION_RATE_MAX = 1024 * 100;

// Packets go out only when a transmit hook is installed. Without one they are dropped, so the
// state machine still runs.
void transmit(const uint8_t *bytes, int length) {
    if (net_transmit) net_transmit(bytes, length);
}

// Every slot's heard_tic is pushed far into the past, so no rider counts as recently heard.
// highest returns to NET_NO_SLOT, so the next rider announcement is taken from any slot.
// progress_sent is set to -1, so the first real progress value differs from it and is sent.
void clear_race_side(void) {
    memset(net_client.lineup, 0, sizeof net_client.lineup);
    memset(net_client.last_state_tic, 0, sizeof net_client.last_state_tic);
    memset(net_client.slot_lag, 0, sizeof net_client.slot_lag);
    for (int s = 0; s < NET_SLOTS; s++)
        race.heard_tic[s] = -1000000;
    net_client.race_slot = NET_NO_SLOT;
    net_client.highest = NET_NO_SLOT;
    net_client.server_tic_seen = 0;
    net_client.server_tic = 0;
    net_client.server_tic_at = 0;
    net_client.clock_behind = 0;
    net_client.estimate = 0;
    net_client.progress_sent = -1;
    net_client.strokes = 0;
    demo_history_clear();
}

// last_send is zeroed so that send_handshake sends the disconnect on the next step instead of
// waiting out its one-second spacing.
void fail(void) {
    net_client.state = NET_FAILED;
    net_client.last_send = 0;
}

// The model of a rider description: the text up to the first '|' or line end.
void parse_rider(net_remote_rider *r, const uint8_t *p, int len) {
    char text[1024];
    net_copy_text(text, (int)sizeof text - 1, p, len);
    // The struct is zeroed first. model and number are filled by memcpy without a terminator, and
    // their copy lengths are capped at size minus one, so the zeroed last byte ends them.
    memset(r, 0, sizeof *r);
    char *line2 = strchr(text, '\n');
    char *line3 = line2 ? strchr(line2 + 1, '\n') : nullptr;
    // Example: the text "KX250|red\n12\nAnn" gives model "KX250", number "12" and name "Ann".
    size_t m = strcspn(text, "|\n");
    if (m >= sizeof r->model) m = sizeof r->model - 1;
    memcpy(r->model, text, m);
    if (line2) {
        size_t n = strcspn(line2 + 1, "\n");
        if (n >= sizeof r->number) n = sizeof r->number - 1;
        memcpy(r->number, line2 + 1, n);
    }
    // The name is everything after the second newline, including any later lines, cut to fit by
    // snprintf.
    if (line3) snprintf(r->name, sizeof r->name, "%s", line3 + 1);
}

// True only once a welcome has stored a slot index below NET_SLOTS.
int our_slot_ok(void) {
    return net_client.slot < NET_SLOTS;
}

// The positions a rider can reach in this race: a lap count from the server bounds them.
int progress_limit(void) {
    // A zero lap length counts as 1, and a lap count of 0, or of 1000 and up, counts as 1000. The
    // sum is built in long so it cannot overflow before the cap. Example: first_length 20,
    // normal_length 15, 3 laps gives 20 + 15 * 4 + 4 = 84, if RACE_PASS_MAX is larger.
    int per_lap = gates.normal_length > 0 ? gates.normal_length : 1;
    int laps = race.laps > 0 && race.laps < 1000 ? race.laps : 1000;
    long limit = (long)gates.first_length + (long)per_lap * (laps + 1) + 4;
    return limit < RACE_PASS_MAX ? (int)limit : RACE_PASS_MAX;
}

// Where the server's clock should be by now, from the newest tic it sent.
int expected_server_tic(double now) {
    // The reference tic advances 128 tics per second since it arrived. Example: tic 1000 received
    // 0.5 s ago gives 1064, capped at NET_TIC_MAX.
    double e = net_client.server_tic + (now - net_client.server_tic_at) * 128.0;
    return e < (double)NET_TIC_MAX ? (int)e : (int)NET_TIC_MAX;
}

// The tic becomes the new reference and the new estimate. clock_behind is cleared, so late tics
// must accumulate again before they can pull the clock back.
void take_server_tic(int t, double now) {
    net_client.server_tic = t;
    net_client.server_tic_at = now;
    net_client.estimate = t;
    net_client.clock_behind = 0;
}

// The first valid tic sets the race and bike clocks outright. Later tics are handled in three
// ways. One too far ahead of the expected value is discarded. One newer than the reference is
// adopted. One well behind the expectation is adopted only after more than NET_CLOCK_BEHIND_COUNT
// such tics, so a single delayed packet does not rewind the clock.
void clock_step(int t, int echoed) {
    if (t < 0 || t > NET_TIC_MAX) return;
    double now = net_clock();
    if (!net_client.server_tic_seen) {
        net_client.server_tic_seen = 1;
        race.tic = t;
        bike_world.tic = t;
        take_server_tic(t, now);
    } else {
        int expected = expected_server_tic(now);
        if (t > expected + NET_CLOCK_AHEAD_MAX) return; // not the server's clock
        if (t > net_client.server_tic)
            take_server_tic(t, now);
        else if (t < expected - NET_CLOCK_BEHIND_MAX &&
                 ++net_client.clock_behind > NET_CLOCK_BEHIND_COUNT)
            take_server_tic(t, now);
    }
    // The echo is one of our own tics: one from the future, or from long ago, is not.
    if (echoed > 0 && echoed <= race.tic && race.tic - echoed < 10 * 128) {
        // The lag is measured in tics between our current tic and the one the server echoed.
        net_client.lag = race.tic - echoed;
        // send_racing records a ping every fourth tic in ring entry (tic / 4) % NET_PING_RING, so
        // the echo looks in the same entry. With a ring of 16, tic 800 uses entry 200 % 16 = 8.
        // The round trip is used only if the entry still holds that tic, so an entry already
        // overwritten gives no reading.
        int i = (echoed / 4) % NET_PING_RING;
        double rtt = now - net_client.ping_sent[i];
        if (net_client.ping_tic[i] == echoed && rtt >= 0 && rtt < 10)
            net_client.ping_ms = (int)(rtt * 1000 + 0.5);
    }
}

// Racing well behind the server's clock (frames too slow for the tics, or a long stall), the
// race skips ahead to it once the gate is down, and the player hears why.
void catch_up(double now) {
    // The measuring point restarts every 5 s, so the rate below covers at most the last five
    // seconds.
    if (now - net_client.rate_at >= 5.0) {
        net_client.rate_at = now;
        net_client.rate_tic = race.tic;
    }
    // Nothing happens before the first server tic, while we are no more than NET_BEHIND_JUMP tics
    // behind, or before the gate drops.
    int behind = net_client.estimate - race.tic;
    if (!net_client.server_tic_seen || behind <= NET_BEHIND_JUMP || race.tic <= race.gate_drop_tic)
        return;
    double span = now - net_client.rate_at;
    // The rate is computed only over spans longer than half a second. Example: 640 tics run in 5 s
    // gives 128. A rate of 0 or of 120 and up selects the stall message.
    int rate = span > 0.5 ? (int)((race.tic - net_client.rate_tic) / span + 0.5) : 0;
    // The message appears at most once every 10 s. behind_said of 0 means it has not been said yet
    // on this connection.
    if (now - net_client.behind_said >= 10.0 || net_client.behind_said == 0) {
        net_client.behind_said = now;
        if (rate > 0 && rate < 120)
            zv_message_add("%.1f s behind the server's clock: this computer ran %d of 128 tics a "
                           "second; skipping ahead",
                           behind / 128.0, rate);
        else
            zv_message_add("%.1f s behind the server's clock after a stall; skipping ahead",
                           behind / 128.0);
    }
    // The race clock and bike clock jump to the estimate. The rate window then restarts, so the
    // jump is not counted as tics the computer ran.
    race.tic = net_client.estimate;
    bike_world.tic = net_client.estimate;
    net_client.rate_tic = race.tic;
    net_client.rate_at = now;
}

// The ground queue takes every stroke we are sent: when it is nearly full the oldest points
// are applied now rather than lost, so our ground stays the server's.
void erosion_make_room(void) {
    // The apply factor is the rate over 1024; rate 512 gives 0.5. The loop stops once a whole
    // stroke fits, or when applying returns nothing more, so it cannot spin on an empty queue.
    float f = race.erosion_rate > 0 ? race.erosion_rate / 1024.0f : 0.0f;
    while (erosion.count > EROSION_QUEUE_SIZE - EROSION_STROKE_POINTS &&
           track_erosion_apply(nullptr, f, race.tic) > 0) {
    }
}

// A rider who only watches gets a warm-up bike; on the first grid spot, where the race puts
// it, it would stand inside the rider there. It waits behind that rider's column of the grid
// instead, behind the last row, watching the field from behind.
void park_watcher(void) {
    int s = net_client.slot;
    // The watcher is left where it is when our slot is invalid, when our bike is missing, or when
    // the grid has no spots.
    if (s >= NET_SLOTS || !bike_world.bikes[s].present || gates.slot_count <= 0) return;
    // riders counts us plus every remote human in the lineup. rows is that count divided by the
    // spots per row, rounded up.
    int riders = 1;
    for (int k = 0; k < NET_SLOTS; k++)
        riders += net_client.lineup[k] == RACE_REMOTE_HUMAN;
    int g = gates.slot_count, rows = (riders + g - 1) / g;
    const gates_slot *spot = &gates.slots[0];
    // Example: 7 riders on a 4-spot grid gives 2 rows, so d = (2 + 1.5) * 10 = 35 ft from the
    // first spot, along its angle.
    float d = (rows + 1.5f) * 10.0f; // grid rows are 10 ft apart
    bike_place(&bike_world.bikes[s], spot->pos[0] + sinf(spot->angle) * d,
               spot->pos[2] + cosf(spot->angle) * d, spot->angle);
}

// Called on the first clock or state packet after loading. racing_since is set only on the
// connection's first race, while races_started counts every race.
void start_race(void) {
    char text[64];
    race_length_text(text, sizeof text);
    zv_message_add("%s", text);
    net_client.state = NET_RACING;
    if (!net_client.reached_racing) net_client.racing_since = net_clock();
    net_client.reached_racing = 1;
    net_client.races_started++;
}

void remote_states(const uint8_t *p, int len) {
    // Records start at NET_STATES_HEAD and are NET_RECORD bytes each: slot, lag and tic, then the
    // encoded state from byte 8. A record that runs past the packet stops the loop, but records
    // before it are kept.
    int count = (int)net_get32(p + 13);
    if (count <= 0) return;
    if (len < 64) {
        zv_message_add("State packet too small");
        return;
    }
    int off = NET_STATES_HEAD;
    for (int i = 0; i < count; i++, off += NET_RECORD) {
        if (off + NET_RECORD > len) {
            zv_message_add("State packet too small");
            return;
        }
        const uint8_t *r = p + off;
        int slot = net_get16(r);
        int lag = net_get16(r + 2);
        int tic = (int)net_get32(r + 4);
        // Records are skipped for a bad slot, our own slot, tics outside 0 to server_tic +
        // NET_FUTURE_TICS, and slots that are not replayed remote humans.
        if (slot >= NET_SLOTS || slot == net_client.slot) continue;
        if (tic < 0 || tic > net_client.server_tic + NET_FUTURE_TICS) continue;
        if (race.status[slot] != RACE_REPLAYED || net_client.lineup[slot] != RACE_REMOTE_HUMAN)
            continue;
        // Only tics newer than the last stored one for that slot are added, so duplicated or
        // reordered packets never rewind a rider's history.
        if (tic <= net_client.last_state_tic[slot]) continue;
        net_client.last_state_tic[slot] = tic;
        net_client.slot_lag[slot] = lag;
        race.heard_tic[slot] = race.tic;
        demo_history_add(slot, r + 8, tic);
    }
}

void handle_progress(const uint8_t *b, int len) {
    // The body holds a session, a count, then 12-byte entries of slot, reached index and tic.
    // Checking len < 8 first keeps len - 8 from going negative.
    if (len < 8 || net_get32(b) != net_client.session) return;
    uint32_t count = net_get32(b + 4);
    // Example: len 32 leaves 24 bytes, so at most 2 entries are accepted.
    if (count > (uint32_t)(len - 8) / 12) return; // the entries must fit the message
    int limit = progress_limit();
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *e = b + 8 + 12 * i;
        uint32_t slot = net_get32(e);
        int reached = (int)net_get32(e + 4);
        int tic = (int)net_get32(e + 8);
        if (slot >= NET_SLOTS || (int)slot == net_client.slot || reached < 0 || reached >= limit)
            continue;
        if (!race.present[slot] || race.status[slot] != RACE_REPLAYED) continue;
        // reached is a 0-based position, and progress is stored as reached + 1. This matches
        // send_racing, which sends progress - 1. The pass tic is kept only within pass_cap.
        race_rider_set_progress((int)slot, reached + 1);
        race_rider *r = &race.riders[slot];
        if (r->pass && reached < r->pass_cap) r->pass[reached] = tic;
        race.heard_tic[slot] = race.tic;
    }
    // The finish check and the order update run once, after all entries are taken.
    race_check_finish();
    race_update_order();
}

void version_report(char *out, int size) {
    // If the frontend gives no renderer, or an empty one, the report says "none".
    const char *gl = zv_frontend.renderer;
    snprintf(out, (size_t)size, "Zelvo client protocol %d version %d, renderer %s", NET_PROTOCOL,
             NET_VERSION, gl && gl[0] ? gl : "none");
}

// Adapts the reliable layer's callback to net_client_message. The context pointer is not used.
void reliable_handler(void *, int type, const uint8_t *body, int length) {
    net_client_message(type, body, length);
}

// Sends a short packet carrying our slot, our key and one value. It serves for acks, ready, track
// acknowledgement and restart requests.
void send_packet3(int type, uint32_t value) {
    uint8_t b[NET_ACK3_LEN];
    transmit(b, net_build3(b, type, net_client.slot, net_client.key, value));
}

void send_handshake(double now) {
    // Each state's packet repeats at most once a second until a server reply moves the state.
    // Handlers zero last_send, so the packet for the new state goes out on the next step.
    if (now - net_client.last_send < 1.0 && net_client.last_send != 0) return;
    net_client.last_send = now;
    uint8_t b[NET_PACKET_MAX];
    switch (net_client.state) {
    case NET_CONTACTING: {
        zv_message_add("Contacting server\n");
        const char *pw = net_program.password;
        // The contact flags whether a non-empty password is set.
        transmit(b, net_build_contact(b, pw && pw[0], ID_A, net_client.client_id, ID_B));
        break;
    }
    case NET_INTRODUCED: {
        zv_message_add("Sending client info\n");
        char rider[983] = "";
        if (race_player_setup) bike_setup_info_line(race_player_setup, rider, sizeof rider);
        uint8_t cred[20] = {};
        char hex[ZV_SHA1_HEX_SIZE];
        bike_shape_files_digest(hex);
        // The 40-digit hex digest becomes 20 bytes, two hex digits per byte. Any pair that fails
        // to parse leaves its byte 0.
        for (int i = 0; i < 20; i++) {
            unsigned v = 0;
            sscanf(hex + 2 * i, "%2x", &v);
            cred[i] = (uint8_t)v;
        }
        transmit(b, net_build_info(b, net_client.slot, net_client.key,
                                   net_password_proof(net_program.password, net_client.key), ID_A,
                                   net_client.client_id, cred, rider));
        // The description sent is remembered, so send_racing later sends only a changed one.
        snprintf(net_client.rider_sent, sizeof net_client.rider_sent, "%s", rider);
        break;
    }
    case NET_TRACK_KNOWN:
        zv_message_add("Sending track acknowledgment\n");
        send_packet3(NET_C_TRACK_ACK, net_client.session);
        break;
    case NET_RIDERS:
        zv_message_add("Sending bike acknowledgment %d\n", net_client.highest);
        transmit(b, net_build_bike_ack(b, net_client.slot, net_client.key, net_client.session,
                                       (uint32_t)net_client.highest));
        break;
    case NET_LOADED:
        send_packet3(NET_C_READY, net_client.session);
        break;
    case NET_RESTARTING:
        zv_message_add("Sending restart\n");
        send_packet3(NET_C_RESTART_ACK, net_client.session);
        break;
    case NET_FAILED:
        zv_message_add("Disconnecting\n");
        transmit(b, net_build_disconnect(b, net_client.slot, net_client.key));
        break;
    default:
        break;
    }
}

// Returns our slot only when we are in the race, have a bike, and ride it locally. Otherwise it
// returns -1, and no states or progress are sent.
int our_bike(void) {
    int s = net_client.slot;
    return s < NET_SLOTS && race.present[s] && bike_world.bikes[s].present &&
                   race.status[s] == RACE_LOCAL
               ? s
               : -1;
}

void send_racing(double now) {
    int s = our_bike();
    // Progress goes out reliably only when we have a race slot and the progress is positive and
    // new. progress_sent updates only when queueing succeeds, so a full queue retries on the next
    // step.
    if (s >= 0 && net_client.race_slot < NET_SLOTS) {
        int p = race.riders[s].progress;
        if (p != net_client.progress_sent && p > 0) {
            uint8_t body[12];
            net_put32(body, net_client.session);
            net_put32(body + 4, (uint32_t)(p - 1));
            net_put32(body + 8, (uint32_t)race_pass_tic(s, p - 1));
            if (net_reliable_queue(&net_client.rel, NET_M_PROGRESS, body, 12))
                net_client.progress_sent = p;
        }
    }
    // The bike state goes out on every fourth tic. Its tic and time are also recorded for the ping
    // reading in clock_step.
    if (s >= 0 && race.tic % 4 == 0) {
        int i = (race.tic / 4) % NET_PING_RING;
        net_client.ping_tic[i] = race.tic;
        net_client.ping_sent[i] = now;
        uint8_t state[NET_STATE], b[NET_STATE_LEN];
        bike_encode(&bike_world.bikes[s], state);
        transmit(b, net_build_state(b, net_client.slot, net_client.key, net_client.session,
                                    net_client.server_tic, race.tic, state));
    }
    // A watcher with no race slot sends an alive message every 10 s.
    if (net_client.race_slot >= NET_SLOTS && now >= net_client.next_alive) {
        net_client.next_alive = now + 10.0;
        net_reliable_queue(&net_client.rel, NET_M_ALIVE, NET_ALIVE_TEXT, 29);
    }
    // A changed rider description goes out once the setup pages are left.
    if (now >= net_client.next_rider_check && race_player_setup && !net_program.setup_page_open) {
        // The description is compared once a second. It is queued only if it differs from the last
        // one sent.
        net_client.next_rider_check = now + 1.0;
        char rider[NET_MESSAGE_MAX + 1];
        bike_setup_info_line(race_player_setup, rider, sizeof rider);
        if (strcmp(rider, net_client.rider_sent) != 0 &&
            net_reliable_queue(&net_client.rel, NET_M_RIDER, rider, (int)strlen(rider)))
            memcpy(net_client.rider_sent, rider, sizeof rider);
    }
}

} // namespace

// Resets the whole connection and enters NET_CONTACTING. last_heard starts now, so the silence
// timeout counts from the open. erosion_rate starts at -1, a value the erode command never stores,
// since it clamps to 0 and up.
void net_client_open(uint32_t client_id) {
    net_client.open = 1;
    net_client.state = NET_CONTACTING;
    net_client.slot = NET_NO_SLOT;
    net_client.key = 0;
    net_client.session = 0;
    net_client.client_id = client_id;
    net_client.last_send = 0;
    net_client.redirect_time = 0;
    net_client.redirect_due = 0;
    net_client.script_count = 0;
    net_client.next_alive = 0;
    net_client.next_rider_check = 0;
    net_client.rider_sent[0] = 0;
    net_client.reached_racing = 0;
    net_client.races_started = 0;
    net_client.fake_head = net_client.fake_count = 0;
    net_client.lag = 0;
    net_client.ping_ms = 0;
    memset(net_client.ping_tic, 0, sizeof net_client.ping_tic);
    net_client.last_heard = net_clock();
    net_client.rate_at = net_client.behind_said = 0;
    net_client.load_pending = 0;
    net_client.erosion_rate = -1;
    net_reliable_reset(&net_client.rel);
    clear_race_side();
}

// Called first in net_client_close, while slot, key and session still hold their values.
void (*net_close_tap)(void) = nullptr;

// Restores the race rules that server commands change: off-course bias and scale, and arcade
// physics. A redirect that came due is copied into target, and the fake packet queue is freed.
void net_client_close(void) {
    if (net_close_tap) net_close_tap();
    net_client.open = 0;
    net_client.slot = NET_NO_SLOT;
    net_client.key = 0;
    net_client.session = 0;
    net_client.state = NET_CONTACTING;
    net_reliable_reset(&net_client.rel);
    net_client.fake_count = 0;
    zv_free(net_client.fake);
    net_client.fake = nullptr;
    race.off_course_bias = 10.0f;
    race.off_course_scale = 1.5f;
    bike_world.arcade_allowed = 1;
    net_client.server_tic_seen = 0;
    net_client.estimate = 0;
    net_client.load_pending = 0;
    net_client.erosion_rate = -1;
    if (net_client.redirect_due) {
        snprintf(net_client.target, sizeof net_client.target, "%s", net_client.redirect);
        net_client.redirect_due = 0;
    }
    net_client.redirect_time = 0;
}

void net_client_command(const char *text) {
    char word[32] = "";
    // word is the first token, at most 31 characters. rest points just past it in text.
    if (sscanf(text, "%31s", word) != 1) return;
    const char *rest = text + strspn(text, " \t");
    rest += strlen(word);
    if (strcmp(word, "no_arcade") == 0) {
        if (bike_world.arcade_allowed) zv_message_add("Arcade physics disabled");
        bike_world.arcade_allowed = 0;
        // Bikes made before the command took their setup's arcade choice with them.
        for (int s = 0; s < NET_SLOTS; s++)
            if (race.present[s] && bike_world.bikes[s].present && race.status[s] != RACE_REPLAYED)
                bike_world.bikes[s].applied.arcade = 0;
    } else if (strcmp(word, "off_course_bias") == 0 || strcmp(word, "off_course_scale") == 0) {
        float v;
        if (sscanf(rest, "%f", &v) != 1 || !std::isfinite(v) || v < 0) return;
        // Index 11 is 'b' in "off_course_bias" and 's' in "off_course_scale", so it tells the two
        // names apart. Negative and non-finite values are ignored.
        if (word[11] == 'b')
            race.off_course_bias = v;
        else
            race.off_course_scale = v;
    } else if (strcmp(word, "knockout") == 0) {
        // Up to BIKE_CRASH_DELAYS integers are read, each clamped to 0 through
        // BIKE_CRASH_DELAY_MAX. After the first one that fails to parse, the rest repeat the last
        // value, or 0 if none was read. Example: "knockout 5 300" with four delays gives 5, 300,
        // 300, 300, assuming 300 is within the maximum.
        int values[BIKE_CRASH_DELAYS] = {};
        int n = 0, prev = 0;
        const char *p = rest;
        for (int i = 0; i < BIKE_CRASH_DELAYS; i++) {
            int v, used = 0;
            if (n == i && sscanf(p, "%d%n", &v, &used) == 1) {
                p += used;
                prev = v < 0 ? 0 : v > BIKE_CRASH_DELAY_MAX ? BIKE_CRASH_DELAY_MAX : v;
                n++;
            }
            values[i] = prev;
        }
        bike_world_set_crash_delays(values, BIKE_CRASH_DELAYS);
    } else if (strcmp(word, "erode") == 0) {
        unsigned session;
        int rate;
        if (sscanf(rest, "%u %d", &session, &rate) != 2) {
            zv_message_add("Malformed erode command received");
            return;
        }
        // Commands for another session are ignored. The rate is clamped, and a message appears
        // unless both the old and new rates are zero. A positive rate makes the track reload, and
        // the command is recorded in the demo.
        if (session != net_client.session) return;
        rate = rate < 0 ? 0 : rate > EROSION_RATE_MAX ? EROSION_RATE_MAX : rate;
        if (rate > 0 || race.erosion_rate > 0) zv_message_add("erode %d", rate);
        race.erosion_rate = rate;
        net_client.erosion_rate = rate;
        if (rate > 0) track_loaded.force_reload = 1;
        char block[32];
        snprintf(block, sizeof block, "erode %d", rate);
        demo_record_block(DEMO_ERODE, race.tic, block, (int)strlen(block));
    } else if (strcmp(word, "sendready") == 0) {
        net_transfer_ready();
    } else if (strcmp(word, "senddenied") == 0) {
        net_transfer_denied();
    } else if (strcmp(word, "version") == 0) {
        char v[NET_MESSAGE_MAX];
        version_report(v, sizeof v);
        net_send_reliable(NET_M_COMMAND, v, (int)strlen(v));
    } else if (strcmp(word, "redirect") == 0) {
        char name[NET_NAME_MAX + 1];
        // The name has leading and trailing blanks removed and is cut to NET_NAME_MAX; an empty
        // name is ignored. After 10 s, net_client_send fails the connection and marks the redirect
        // due, and net_client_close then moves it into target.
        rest += strspn(rest, " \t");
        snprintf(name, sizeof name, "%s", rest);
        size_t n = strlen(name);
        while (n && (name[n - 1] == ' ' || name[n - 1] == '\n' || name[n - 1] == '\t'))
            name[--n] = 0;
        if (!n) return;
        memcpy(net_client.redirect, name, sizeof name);
        net_client.redirect_time = net_clock() + 10.0;
        zv_message_add("Redirecting to '%s' in 10 seconds", name);
    }
}

void net_client_message(int type, const uint8_t *body, int length) {
    // Reliable messages arrive here in the order the reliable layer hands them over. Text bodies
    // are copied with a length limit before use.
    char text[NET_MESSAGE_MAX + 1];
    switch (type) {
    case NET_M_CHAT:
        net_copy_text(text, NET_MESSAGE_MAX, body, length);
        zv_message_add("%s", text);
        demo_record_block(DEMO_CHAT, race.tic, text, (int)strlen(text));
        break;
    case NET_M_ALIVE:
        net_send_reliable(NET_M_ALIVE_ACK, NET_ALIVE_ACK_TEXT, 25);
        break;
    case NET_M_PROGRESS:
        handle_progress(body, length);
        break;
    case NET_M_COMMAND:
        net_copy_text(text, NET_MESSAGE_MAX, body, length);
        net_client_command(text);
        break;
    case NET_M_STROKE:
        // The first four bytes are the session and the rest is stroke data; shorter bodies are
        // dropped.
        if (length < 4) break;
        // Strokes of another session are recorded all the same so that playback applies them.
        demo_record_block(DEMO_EROSION, race.tic, body + 4, length - 4);
        if (net_get32(body) == net_client.session) {
            erosion_make_room();
            track_erosion_decode(body + 4, length - 4);
            net_client.strokes++;
        }
        break;
    case NET_M_VERSION: {
        // The answer is the report with every byte turned over, so that it is not plain text.
        char v[NET_MESSAGE_MAX];
        version_report(v, sizeof v);
        int n = (int)strlen(v);
        for (int i = 0; i < n; i++)
            v[i] = (char)~v[i];
        net_send_reliable(NET_M_VERSION, v, n);
        break;
    }
    case NET_M_SCRIPT: {
        net_copy_text(text, NET_MESSAGE_MAX, body, length);
        unsigned session;
        int used = 0;
        // The text must start with a session number; used stays 0 when nothing follows the
        // number's parse. The script is recorded before the session check. The queue holds
        // NET_SCRIPT_QUEUE entries, and further scripts are dropped.
        if (sscanf(text, "%u %n", &session, &used) < 1 || used == 0) break;
        demo_record_block(DEMO_SCRIPT, race.tic, text + used, (int)strlen(text + used));
        if (session != net_client.session) break;
        if (net_client.script_count < NET_SCRIPT_QUEUE)
            snprintf(net_client.script_queue[net_client.script_count++], NET_MESSAGE_MAX + 1, "%s",
                     text + used);
        break;
    }
    default:
        break;
    }
}

void net_client_handle(const uint8_t *p, int len) {
    // Nothing is taken while closed, for an unknown type, or for a packet that fails
    // net_packet_ok. Any accepted packet refreshes last_heard, and each type acts only in the
    // states its case lists.
    if (!net_client.open || !p || len <= 0 || p[0] > NET_TYPE_MAX) return;
    if (!net_packet_ok(p, len, 1)) return;
    net_client.last_heard = net_clock();
    int st = net_client.state;
    switch (p[0]) {
    case NET_S_FULL:
        zv_message_add("Server is full\n");
        break;
    case NET_S_WELCOME: {
        // While introducing ourselves the server may offer another slot: someone took the
        // first one in the meantime.
        if (st != NET_CONTACTING && st != NET_INTRODUCED) break;
        uint32_t slot = net_get32(p + 1);
        net_client.key = net_get32(p + 5);
        net_client.last_send = 0;
        // A slot out of range fails the connection. The version at offset 9 must equal ours, or
        // the connection also fails.
        if (slot >= NET_SLOTS) {
            zv_message_add("Server gave a bad slot\n");
            fail();
            break;
        }
        net_client.slot = (int)slot;
        if (net_get32(p + 9) == NET_VERSION) {
            net_client.state = NET_INTRODUCED;
        } else {
            zv_message_add("Server version does not match client version\n");
            fail();
        }
        break;
    }
    case NET_S_RACE: {
        if ((st != NET_INTRODUCED && st != NET_RESTARTING) || !our_slot_ok()) break;
        uint32_t session = net_get32(p + 1);
        // Once a session is set, only that session's race is accepted; a restart stores the newer
        // session before this arrives.
        if (net_client.session && session != net_client.session) break;
        char dir[256];
        // The track directory starts at offset 37. It must pass the demo name check and be found
        // in the track list, or the connection fails.
        net_copy_text(dir, (int)sizeof dir - 1, p + 37, len - 37);
        net_client.last_send = 0;
        int t = demo_track_name_ok(dir) ? track_list_find(dir) : -1;
        if (t < 0) {
            zv_message_add("Can't find track '%.150s'\n", dir);
            fail();
            break;
        }
        net_client.session = session;
        // The time limit and gate drop are clamped to 0 through NET_TIC_MAX, and the laps to 0
        // through 1000. The 20-byte fingerprint is kept for net_client_track_loaded to compare.
        int limit = (int)net_get32(p + 5), laps = (int)net_get32(p + 9);
        net_client.time_limit = limit < 0 ? 0 : limit > NET_TIC_MAX ? NET_TIC_MAX : limit;
        net_client.laps = laps < 0 ? 0 : laps > 1000 ? 1000 : laps;
        int drop = (int)net_get32(p + 13);
        net_client.gate_drop_tic = drop < 0 ? 0 : drop > NET_TIC_MAX ? NET_TIC_MAX : drop;
        memcpy(net_client.fingerprint, p + 17, 20);
        snprintf(net_client.track_dir, sizeof net_client.track_dir, "%s", track_list.dirs[t]);
        clear_race_side();
        net_client.state = NET_TRACK_KNOWN;
        break;
    }
    case NET_S_RIDER: {
        if ((st != NET_TRACK_KNOWN && st != NET_RIDERS) || !our_slot_ok()) break;
        if (net_get32(p + 1) != net_client.session) break;
        uint32_t slot = net_get32(p + 5);
        if (slot >= NET_SLOTS) break;
        // Riders must come in increasing slot order. highest keeps the last one accepted, so
        // repeats and older slots are ignored, and the bike acknowledgement reports it.
        if (net_client.highest != NET_NO_SLOT && (int)slot <= net_client.highest) break;
        if ((int)slot != net_client.slot) {
            net_client.lineup[slot] = RACE_REMOTE_HUMAN;
            parse_rider(&net_client.riders[slot], p + 9, len - 9);
        }
        net_client.highest = (int)slot;
        net_client.state = NET_RIDERS;
        net_client.last_send = 0;
        break;
    }
    case NET_S_OWN_RIDER: {
        if ((st != NET_TRACK_KNOWN && st != NET_RIDERS) || !our_slot_ok()) break;
        if (net_get32(p + 1) != net_client.session) break;
        uint32_t race_slot = net_get32(p + 5);
        // A race slot out of range means we only watch. send_racing, the status line and
        // net_client_track_loaded then treat us as a watcher.
        net_client.race_slot = race_slot < NET_SLOTS ? (int)race_slot : NET_NO_SLOT;
        net_client.lineup[net_client.slot] = RACE_HUMAN;
        net_client.state = NET_LOADED; // the loader asks for the network track in this state
        net_client.last_send = 0;
        net_client.load_pending = 1; // the program loads it, then net_track_loaded
        break;
    }
    case NET_S_CLOCK:
    case NET_S_STATES: {
        if ((st != NET_LOADED && st != NET_RACING) || !our_slot_ok()) break;
        if (net_get32(p + 1) != net_client.session) break;
        clock_step((int)net_get32(p + 5), (int)net_get32(p + 9));
        // The first clock or state packet after loading starts the race.
        if (st == NET_LOADED) start_race();
        if (p[0] == NET_S_STATES) remote_states(p, len);
        break;
    }
    case NET_S_RESTART: {
        if ((st != NET_LOADED && st != NET_RACING) || !our_slot_ok()) break;
        uint32_t session = net_get32(p + 1);
        // Only a newer session number restarts the race, so a repeated restart packet does
        // nothing.
        if (session > net_client.session) {
            net_client.session = session;
            net_client.state = NET_RESTARTING;
            net_client.last_send = 0;
        }
        break;
    }
    case NET_S_DISCONNECT:
        zv_message_add("Disconnected\n");
        net_disconnect();
        break;
    case NET_S_TEXT: {
        char text[NET_MESSAGE_MAX + 1];
        net_copy_text(text, NET_MESSAGE_MAX, p + 1, len - 1);
        zv_message_add("%s", text);
        // Any text from the server is shown and ends the connection.
        fail();
        break;
    }
    case NET_S_RELIABLE: {
        uint32_t number = net_get32(p + 1);
        // The ack is sent only when net_reliable_receive returns nonzero.
        if (net_reliable_receive(&net_client.rel, number, p[5], p + 6, len - 6, reliable_handler,
                                 nullptr)) {
            send_packet3(NET_C_ACK, number);
        }
        break;
    }
    case NET_S_ACK:
        net_reliable_acked(&net_client.rel, net_get32(p + 1), net_clock());
        break;
    case NET_S_REFER: {
        // A referral is taken only while contacting and only if it carries our client id. It then
        // reconnects to the named server.
        if (st != NET_CONTACTING || net_get32(p + 1) != net_client.client_id) break;
        char name[NET_NAME_MAX + 1];
        net_copy_text(name, NET_NAME_MAX, p + 5, len - 5);
        net_disconnect();
        net_connect_request(name);
        break;
    }
    default:
        break;
    }
}

void net_client_receive(const uint8_t *p, int len, double now) {
    // Packets longer than NET_PACKET_MAX are dropped. With no fake lag or loss, packets are
    // handled at once.
    if (len <= 0 || len > NET_PACKET_MAX) return;
    if (net_program.fake_lag <= 0 && net_program.fake_loss <= 0) {
        net_client_handle(p, len);
        return;
    }
    if (net_program.fake_loss >= 100) return;
    // A linear congruential step gives a number from 0 to 32767. A loss of 10 drops values below
    // 3270, about 10 percent, and 100 or more drops everything.
    net_client.fake_rng = net_client.fake_rng * 1103515245u + 12345u;
    if ((int)((net_client.fake_rng >> 16) & 32767) < net_program.fake_loss * 327) return;
    if (!net_client.fake) {
        net_client.fake =
            (net_fake_packet *)zv_alloc(sizeof(net_fake_packet) * (size_t)NET_FAKE_QUEUE);
        net_client.fake_head = net_client.fake_count = 0;
    }
    // Held packets wait in a ring of NET_FAKE_QUEUE entries with their arrival time. When the ring
    // is full, new packets are dropped.
    if (net_client.fake_count >= NET_FAKE_QUEUE) return;
    net_fake_packet *f =
        &net_client.fake[(net_client.fake_head + net_client.fake_count++) % NET_FAKE_QUEUE];
    f->arrival = now;
    f->length = len;
    memcpy(f->bytes, p, (size_t)len);
}

void net_client_send(double now) {
    // Nothing runs while a track load is pending.
    if (!net_client.open || net_client.load_pending) return;
    // Held packets whose lag has passed are handled first.
    while (net_client.fake && net_client.fake_count > 0) {
        net_fake_packet *f = &net_client.fake[net_client.fake_head];
        if (now < f->arrival + net_program.fake_lag) break;
        net_client.fake_head = (net_client.fake_head + 1) % NET_FAKE_QUEUE;
        net_client.fake_count--;
        net_client_handle(f->bytes, f->length);
        // A handled packet may close the connection or start a load, so the loop stops there.
        if (!net_client.open || net_client.load_pending) return;
    }
    // A server that stopped answering has gone; while contacting we keep asking.
    if (net_client.state != NET_CONTACTING && now - net_client.last_heard > NET_SILENCE_SECONDS) {
        zv_message_add(net_client.state == NET_FAILED ? "Disconnected\n"
                                                      : "Lost connection to the server");
        net_client_close();
        net_socket_close();
        return;
    }
    // Once set, the estimate advances by one on each call.
    if (net_client.estimate > 0) net_client.estimate++;
    if (net_client.redirect_time > 0 && now >= net_client.redirect_time) {
        net_client.redirect_time = 0;
        net_client.redirect_due = 1;
        zv_message_add("Redirecting to '%s'", net_client.redirect);
        fail();
    }
    if (net_client.state == NET_RACING) {
        catch_up(now);
        send_racing(now);
    } else {
        send_handshake(now);
    }
    if (net_client.slot < NET_SLOTS) net_transfer_step(now);
    // Up to NET_SEND_PER_STEP due reliable messages go out per call, and only once we hold a slot.
    for (int n = 0; net_client.slot < NET_SLOTS && n < NET_SEND_PER_STEP; n++) {
        const net_message *m = net_reliable_due(&net_client.rel, now);
        if (!m) break;
        uint8_t b[NET_RELIABLE_MAX];
        transmit(b, net_build_reliable_c(b, net_client.slot, net_client.key, m->number, m->type,
                                         m->body, m->length));
    }
}

int net_ping_ms(void) {
    return net_client.ping_ms;
}

int net_status_line(char *out, int size) {
    // Returns 1 and fills out only when there is a line to show; otherwise it returns 0. The gate
    // countdown rounds up, so 129 tics shows 2.
    if (!net_client.open || net_client.state == NET_CONTACTING || net_client.state == NET_FAILED)
        return 0;
    if (net_client.state != NET_RACING)
        snprintf(out, (size_t)size, "Waiting for riders");
    else if (race.network && race.tic < race.gate_drop_tic)
        snprintf(out, (size_t)size, "Gate drops in %d",
                 (race.gate_drop_tic - race.tic + 127) / 128);
    else if (net_client.race_slot >= NET_SLOTS)
        snprintf(out, (size_t)size, "Watching: you race from the next start");
    else
        return 0;
    return 1;
}

void net_client_track_loaded(int ok) {
    // load_pending is cleared, so net_client_send runs again.
    net_client.load_pending = 0;
    // Loading the track held the loop: that silence was ours, not the server's.
    net_client.last_heard = net_clock();
    // A failed load, or a fingerprint that differs from the server's, fails the connection. A
    // watcher is moved off the grid.
    if (!ok || memcmp(track_fingerprint(), net_client.fingerprint, 20) != 0) {
        zv_message_add("Client track modified - does not match server's track (%.100s)\n",
                       net_client.track_dir);
        fail();
    } else if (net_client.race_slot >= NET_SLOTS) {
        park_watcher();
    }
}

int net_send_reliable(int type, const void *body, int length) {
    // Returns 0 when closed; otherwise it returns whatever queueing returns.
    if (!net_client.open) {
        zv_message_add("Not connected to server");
        return 0;
    }
    return net_reliable_queue(&net_client.rel, type, body, length);
}

int net_connected(void) {
    return net_client.open;
}

void net_request_restart(void) {
    if (!net_client.open) return;
    zv_message_add("Requesting restart\n");
    send_packet3(NET_C_RESTART_REQUEST, 1);
}

// name is copied into host. A trailing ":port" is removed only when it is all digits from 1 to
// 65535 with no sign. Otherwise host stays whole and NET_PORT is returned. Example: "srv:27000"
// gives host "srv" and port 27000, while "srv:" keeps "srv:" and gives NET_PORT.
int net_split_address(const char *name, char *host, int host_size) {
    snprintf(host, (size_t)host_size, "%s", name);
    char *colon = strrchr(host, ':');
    if (!colon || !colon[1]) return NET_PORT;
    char *end;
    long port = strtol(colon + 1, &end, 10);
    if (*end || port <= 0 || port > 65535 || colon[1] == '-' || colon[1] == '+') return NET_PORT;
    *colon = 0;
    return (int)port;
}

void net_connect_request(const char *address) {
    if (!address) return;
    // A leading "zelvo:" is removed and an empty address is ignored. The rest is stored in target.
    if (strncmp(address, "zelvo:", 6) == 0) address += 6;
    if (!address[0]) return;
    snprintf(net_client.target, sizeof net_client.target, "%s", address);
}
