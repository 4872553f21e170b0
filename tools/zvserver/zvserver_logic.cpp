// zvserver's clients, sessions and relays. Every packet is checked for its least length, its
// sender's address and port, its slot and key before any field is used.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <sys/random.h>

#include "base/zv_alloc.h"
#include "tools/zvserver/zvserver.h"

namespace {

// The next other rider after `after` in slot order, or the client's own rider when none is left.
void send_next_rider(zvserver *s, zvserver_client *c) {
    uint8_t b[1100];
    int me = zvserver_slot(s, c);
    for (int i = c->rider_sent + 1; i < s->cfg.max_clients; i++) {
        zvserver_client *o = &s->clients[i];
        // Everyone with a description is in the lineup, those still restarting included.
        if (i == me || o->stage < ZVS_RACE_SENT) continue;
        b[0] = NET_S_RIDER;
        net_put32(b + 1, s->session);
        net_put32(b + 5, (uint32_t)i);
        int n = (int)strlen(o->rider);
        memcpy(b + 9, o->rider, (size_t)n);
        zvserver_out(s, c, b, 9 + n);
        return;
    }
    b[0] = NET_S_OWN_RIDER;
    net_put32(b + 1, s->session);
    net_put32(b + 5, (uint32_t)c->race_slot);
    int n = (int)strlen(c->rider);
    memcpy(b + 9, c->rider, (size_t)n);
    zvserver_out(s, c, b, 9 + n);
    c->stage = ZVS_OWN_SENT;
    c->loading = 1;
}

void queue_text(zvserver *s, zvserver_client *c, int type, const char *text) {
    zvserver_queue(s, c, type, text, (int)strlen(text));
}

void send_options(zvserver *s, zvserver_client *c) {
    char t[256];
    snprintf(t, sizeof t, "erode %u %d", s->session, s->cfg.erosion_rate);
    queue_text(s, c, NET_M_COMMAND, t);
    snprintf(t, sizeof t, "off_course_bias %g", (double)s->cfg.off_course_bias);
    queue_text(s, c, NET_M_COMMAND, t);
    snprintf(t, sizeof t, "off_course_scale %g", (double)s->cfg.off_course_scale);
    queue_text(s, c, NET_M_COMMAND, t);
    if (s->cfg.knockout_count > 0) {
        int n = snprintf(t, sizeof t, "knockout");
        for (int i = 0; i < s->cfg.knockout_count; i++)
            n += snprintf(t + n, sizeof t - (size_t)n, " %d", s->cfg.knockout[i]);
        queue_text(s, c, NET_M_COMMAND, t);
    }
    if (!s->cfg.arcade) queue_text(s, c, NET_M_COMMAND, "no_arcade");
    c->options_sent = 1;
}

void message(zvserver *s, zvserver_client *c, int type, const uint8_t *b, int len, double now) {
    switch (type) {
    case NET_M_RIDER:
        if (len > 0 && len < ZVSERVER_RIDER_TEXT) {
            memcpy(c->rider, b, (size_t)len);
            c->rider[len] = 0;
        }
        break;
    case NET_M_PROGRESS:
        zvserver_progress_claim(s, c, b, len);
        break;
    case NET_M_COMMAND:
        if (!zvserver_upload_text(s, c, b, len)) zvserver_chat(s, c, b, len, now);
        break;
    case NET_M_STROKE:
        // Strokes of this session go into its log, which every racing client is sent in order,
        // the sender included: all apply the same strokes in the same order.
        if (len > 4 && net_get32(b) == s->session && c->stage == ZVS_RACING)
            zvserver_stroke_add(s, b + 4, len - 4, now);
        break;
    case NET_M_SCRIPT:
        // A track script's message: the server runs no scripts, it passes a message of this
        // session to every racing client, the sender included, so all scripts hear the same.
        if (c->stage == ZVS_RACING) zvserver_script(s, c, b, len, now);
        break;
    case NET_M_VERSION: {
        uint8_t v[NET_MESSAGE_MAX];
        int n = len < NET_MESSAGE_MAX ? len : NET_MESSAGE_MAX;
        for (int i = 0; i < n; i++)
            v[i] = (uint8_t)~b[i];
        char text[NET_MESSAGE_MAX + 1];
        zvserver_clean_text(text, NET_MESSAGE_MAX, v, n);
        zvserver_log(s, "slot %d runs %s", zvserver_slot(s, c), text);
        break;
    }
    default: // keepalives and their answers: hearing them is enough
        break;
    }
}

struct msg_ctx {
    zvserver *s;
    zvserver_client *c;
    double now;
};

void on_message(void *ctx, int type, const uint8_t *body, int len) {
    msg_ctx *m = (msg_ctx *)ctx;
    if (m->c->stage != ZVS_FREE) message(m->s, m->c, type, body, len, m->now);
}

zvserver_client *find(zvserver *s, uint32_t addr, uint16_t port) {
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (s->clients[i].stage != ZVS_FREE && s->clients[i].addr == addr &&
            s->clients[i].port == port)
            return &s->clients[i];
    return nullptr;
}

// Only riders on the grid who ride vote, and an address counts once however many slots it
// holds: a restart needs more than half of the addresses riding.
void restart_vote(zvserver *s, zvserver_client *c, double now) {
    if (c->stage != ZVS_RACING || c->race_slot >= NET_SLOTS || !c->have_state || c->restart_vote)
        return;
    c->restart_vote = 1;
    int addresses = 0, votes = 0;
    for (int i = 0; i < s->cfg.max_clients; i++) {
        const zvserver_client *a = &s->clients[i];
        if (a->stage != ZVS_RACING || a->race_slot >= NET_SLOTS || !a->have_state) continue;
        int first = 1, voted = 0;
        for (int j = 0; j < s->cfg.max_clients; j++) {
            const zvserver_client *b = &s->clients[j];
            if (b->stage != ZVS_RACING || b->race_slot >= NET_SLOTS || !b->have_state ||
                b->addr != a->addr)
                continue;
            if (j < i) first = 0;
            voted |= b->restart_vote;
        }
        if (!first) continue;
        addresses++;
        votes += voted;
    }
    zvserver_log(s, "slot %d asks for a restart (%d of %d riding addresses)", zvserver_slot(s, c),
                 votes, addresses);
    if (2 * votes > addresses) zvserver_restart(s, now);
}

void packet(zvserver *s, zvserver_client *c, const uint8_t *p, int len, double now) {
    c->last_heard = now;
    uint32_t value = net_get32(p + 9);
    switch (p[0]) {
    case NET_C_INFO:
        zvserver_info(s, c->addr, c->port, p, len, now);
        break;
    case NET_C_TRACK_ACK:
        if (value != s->session) break;
        if (c->stage == ZVS_RACE_SENT) {
            c->stage = ZVS_RIDERS;
            c->stage_time = now;
            c->rider_sent = -1;
        }
        if (c->stage == ZVS_RIDERS) send_next_rider(s, c);
        break;
    case NET_C_BIKE_ACK: {
        if (value != s->session || (c->stage != ZVS_RIDERS && c->stage != ZVS_OWN_SENT)) break;
        uint32_t highest = net_get32(p + 13);
        // Only a rider received counts as getting further: acknowledging the same one again
        // and again keeps nobody's slot.
        if (highest < NET_SLOTS && (int)highest > c->rider_sent) {
            c->rider_sent = (int)highest;
            c->stage_time = now;
        }
        if (c->stage == ZVS_OWN_SENT) c->stage = ZVS_RIDERS; // our own rider was lost: again
        send_next_rider(s, c);
        break;
    }
    case NET_C_READY:
        if (value != s->session || (c->stage != ZVS_OWN_SENT && c->stage != ZVS_RACING)) break;
        c->loading = 0;
        if (c->stage != ZVS_RACING) {
            c->stage = ZVS_RACING;
            c->stage_time = now;
            c->have_state = 0;
            c->stroke_next = 0; // the session's ground from its first stroke
            c->backlog_strikes = 0;
            c->backlog_at = now;
            memset(c->told, 0, sizeof c->told);
            zvserver_progress_reset(s, c);
            zvserver_log(s, "slot %d (%s) is ready in session %u", zvserver_slot(s, c), c->name,
                         s->session);
            if (!c->announced) zvserver_announce_join(s, c, now);
            c->announced = 1;
        }
        if (!c->options_sent) send_options(s, c);
        break;
    case NET_C_STATE: {
        if (value != s->session || c->stage != ZVS_RACING) break;
        int seen = (int)net_get32(p + 13), tic = (int)net_get32(p + 17);
        if (tic < 0 || tic > s->tic + 1024 || (c->have_state && tic <= c->state_tic)) break;
        memcpy(c->state, p + 21, NET_STATE);
        c->have_state = 1;
        c->state_tic = tic;
        c->echo_tic = tic;
        int lag = s->tic - seen;
        c->lag = lag < 0 ? 0 : lag > 65535 ? 65535 : lag;
        zvserver_progress_state(s, c, c->state, tic);
        break;
    }
    case NET_C_RESTART_REQUEST:
        restart_vote(s, c, now);
        break;
    case NET_C_RESTART_ACK:
        if (value != s->session) break;
        if (c->stage == ZVS_RESTARTING) {
            c->loading = 0;
            c->stage = ZVS_RACE_SENT;
            c->stage_time = now;
            c->session = s->session;
        }
        // Acknowledged again: the race went astray (the game asks again only this way).
        if (c->stage == ZVS_RACE_SENT) zvserver_send_race(s, c);
        break;
    case NET_C_DISCONNECT: {
        uint8_t b = NET_S_DISCONNECT;
        zvserver_out(s, c, &b, 1);
        zvserver_drop(s, c, "disconnected");
        break;
    }
    case NET_C_RELIABLE: {
        uint32_t number = value;
        msg_ctx m = {s, c, now};
        if (net_reliable_receive(&c->rel, number, p[13], p + NET_RELIABLE_HEAD,
                                 len - NET_RELIABLE_HEAD, on_message, &m) &&
            c->stage != ZVS_FREE) {
            uint8_t b[5];
            zvserver_out(s, c, b, net_build_ack_s(b, number));
        }
        break;
    }
    case NET_C_ACK:
        net_reliable_acked(&c->rel, value, now);
        break;
    default:
        break;
    }
}

// Every 4th tic: the newest state of every other racing rider, as many datagrams as needed.
void relay_states(zvserver *s) {
    uint8_t b[NET_DATAGRAM_MAX];
    int per = (NET_DATAGRAM_MAX - NET_STATES_HEAD) / NET_RECORD;
    for (int i = 0; i < s->cfg.max_clients; i++) {
        zvserver_client *c = &s->clients[i];
        if (c->stage != ZVS_RACING) continue;
        int j = 0, sent = 0;
        for (;;) {
            int m = 0;
            for (; j < s->cfg.max_clients && m < per; j++) {
                const zvserver_client *o = &s->clients[j];
                if (j == i || o->stage != ZVS_RACING || !o->have_state) continue;
                uint8_t *r = b + NET_STATES_HEAD + NET_RECORD * m++;
                net_put16(r, (uint16_t)j);
                net_put16(r + 2, (uint16_t)o->lag);
                net_put32(r + 4, (uint32_t)o->state_tic);
                memcpy(r + 8, o->state, NET_STATE);
            }
            if (m == 0 && sent) break;
            b[0] = m ? NET_S_STATES : NET_S_CLOCK;
            net_put32(b + 1, s->session);
            net_put32(b + 5, (uint32_t)s->tic);
            net_put32(b + 9, (uint32_t)c->echo_tic);
            net_put32(b + 13, (uint32_t)m);
            zvserver_out(s, c, b, m ? NET_STATES_HEAD + NET_RECORD * m : 13);
            sent = 1;
            if (j >= s->cfg.max_clients) break;
        }
    }
}

// Clients that went silent, stopped getting anywhere in their handshake, or cannot be served.
void expire(zvserver *s, zvserver_client *c, double now) {
    const char *why = nullptr;
    if (c->doomed)
        why = c->doomed;
    else if (now - c->last_heard > s->cfg.timeout_seconds && !c->loading)
        why = "timed out"; // (the game is silent while it loads the track: see below)
    else if (c->stage != ZVS_RACING && now - c->stage_time > s->cfg.handshake_seconds)
        why = "handshake stalled";
    if (!why) return;
    uint8_t b[80];
    if (c->doomed) {
        // It is told why, as text the game shows; the address has answered before.
        int n = snprintf((char *)b + 1, sizeof b - 1, "Server: %s\n", why);
        b[0] = NET_S_TEXT;
        zvserver_out(s, c, b, 1 + (n < (int)sizeof b - 1 ? n : (int)sizeof b - 2));
    } else {
        b[0] = NET_S_DISCONNECT;
        zvserver_out(s, c, b, 1);
    }
    zvserver_drop(s, c, why);
}

void step(zvserver *s, double now) {
    s->tic++;
    if (s->tic % 4 == 0) relay_states(s);
    int racing = 0, finished = 0;
    for (int i = 0; i < s->cfg.max_clients; i++) {
        zvserver_client *c = &s->clients[i];
        if (c->stage == ZVS_FREE) continue;
        expire(s, c, now);
        if (c->stage == ZVS_FREE) continue;
        if (c->stage == ZVS_RESTARTING && s->tic % 128 == 0) {
            uint8_t b[5]; // lost announcements are made again every second
            b[0] = NET_S_RESTART;
            net_put32(b + 1, s->session);
            zvserver_out(s, c, b, 5);
        }
        if (c->stage == ZVS_RACING && c->race_slot < NET_SLOTS) {
            racing++;
            if (s->finish_positions > 0 && c->progress >= s->finish_positions) finished++;
        }
    }
    if (s->restart_pending) {
        int busy = 0;
        for (int i = 0; i < s->cfg.max_clients; i++)
            busy |= s->clients[i].stage == ZVS_RACE_SENT || s->clients[i].stage == ZVS_RIDERS;
        if (!busy) {
            int done = s->late_restarts + 1;
            zvserver_log(s, "a rider joined the grid: starting again (%d of %d for this race)",
                         done, s->cfg.late_restarts);
            zvserver_restart(s, now);
            s->late_restarts = done;
            return;
        }
    }
    // The session ends a while after the winner's finish, at once when all have finished, or
    // two minutes past the time limit.
    int limit = s->cfg.time_limit_minutes * 60 * 128;
    if ((s->finish_tic >= 0 &&
         (s->tic - s->finish_tic > s->cfg.finish_seconds * 128 || finished == racing)) ||
        (limit > 0 && s->tic > s->gate_drop_tic + limit + 120 * 128) ||
        (s->cfg.session_seconds > 0 && racing > 0 && s->tic >= s->cfg.session_seconds * 128)) {
        s->races_ended++;
        zvserver_restart(s, now);
    }
}

// What a client is owed on the reliable channel: progress, strokes, and whatever is due.
void serve(zvserver *s, zvserver_client *c, double now) {
    zvserver_progress_feed(s, c);
    zvserver_strokes_feed(s, c, now);
    for (int n = 0; n < ZVSERVER_SEND_PER_UPDATE; n++) {
        const net_message *m = net_reliable_due(&c->rel, now);
        if (!m) break;
        uint8_t b[NET_RELIABLE_MAX];
        zvserver_out(s, c, b, net_build_reliable_s(b, m->number, m->type, m->body, m->length));
    }
}

} // namespace

int zvserver_slot(const zvserver *s, const zvserver_client *c) {
    return (int)(c - s->clients);
}

void zvserver_out_to(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *b, int len) {
    s->packets_out++;
    s->bytes_out += (uint64_t)len;
    if (s->send) s->send(s->send_ctx, addr, port, b, len);
}

void zvserver_out(zvserver *s, const zvserver_client *c, const uint8_t *b, int len) {
    zvserver_out_to(s, c->addr, c->port, b, len);
}

int zvserver_queue(zvserver *s, zvserver_client *c, int type, const void *body, int len) {
    if (c->doomed) return 0;
    if (net_reliable_queue(&c->rel, type, body, len)) return 1;
    // A client that leaves this much unacknowledged cannot follow the race: it goes rather
    // than miss messages and race on a ground or a field that is not everyone's.
    c->doomed = "your connection cannot keep up with the race";
    zvserver_log(s, "slot %d: reliable list full", zvserver_slot(s, c));
    return 0;
}

void zvserver_drop(zvserver *s, zvserver_client *c, const char *why) {
    char name[64];
    snprintf(name, sizeof name, "%s", c->name[0] ? c->name : "?");
    zvserver_log(s, "slot %d (%s) leaves: %s", zvserver_slot(s, c), name, why);
    int told = c->announced;
    zvserver_upload_drop(s, c);
    memset(c, 0, sizeof *c);
    if (told) {
        char line[160];
        snprintf(line, sizeof line, "%s left (%s)", name, why);
        zvserver_announce(s, nullptr, line);
    }
}

void zvserver_announce(zvserver *s, const zvserver_client *except, const char *text) {
    for (int i = 0; i < s->cfg.max_clients; i++) {
        zvserver_client *o = &s->clients[i];
        if (o->stage != ZVS_FREE && o != except)
            zvserver_queue(s, o, NET_M_CHAT, text, (int)strlen(text));
    }
}

int zvserver_address_count(const zvserver *s, uint32_t addr, const zvserver_client *except,
                           int *handshakes) {
    int n = 0, h = 0;
    for (int i = 0; i < s->cfg.max_clients; i++) {
        const zvserver_client *c = &s->clients[i];
        if (c->stage == ZVS_FREE || c == except || c->addr != addr) continue;
        n++;
        h += c->stage != ZVS_RACING;
    }
    if (handshakes) *handshakes = h;
    return n;
}

void zvserver_send_race(zvserver *s, zvserver_client *c) {
    uint8_t b[NET_RELIABLE_MAX];
    b[0] = NET_S_RACE;
    net_put32(b + 1, s->session);
    net_put32(b + 5, (uint32_t)(s->cfg.time_limit_minutes * 60 * 128));
    net_put32(b + 9, (uint32_t)s->cfg.laps);
    net_put32(b + 13, (uint32_t)s->gate_drop_tic);
    memcpy(b + 17, s->fingerprint, 20);
    int n = (int)strlen(s->track_dir);
    memcpy(b + 37, s->track_dir, (size_t)n + 1);
    zvserver_out(s, c, b, 37 + n + 1);
}

namespace {

// "2025-03-01 14:05:09.123 " in local time.
void log_time(FILE *f) {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    tm local;
    localtime_r(&t.tv_sec, &local);
    char when[32];
    strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    fprintf(f, "%s.%03ld ", when, t.tv_nsec / 1000000);
}

void log_line(zvserver *s, const char *fmt, va_list ap) {
    char text[1024];
    vsnprintf(text, sizeof text, fmt, ap);
    // One event, one line: nothing a client sent may start a line of its own.
    for (char *p = text; *p; p++)
        if ((unsigned char)*p < 32 || *p == 127) *p = ' ';
    log_time(s->log);
    fprintf(s->log, "zvserver: %s\n", text);
    fflush(s->log);
}

} // namespace

void zvserver_log(zvserver *s, const char *fmt, ...) {
    if (!s->log) return;
    va_list ap;
    va_start(ap, fmt);
    log_line(s, fmt, ap);
    va_end(ap);
}

void zvserver_log_refusal(zvserver *s, double now, const char *fmt, ...) {
    if (now - s->refusals_at >= 1.0) {
        if (s->refusals > 5)
            zvserver_log(s, "%d more refusals in the last second", s->refusals - 5);
        s->refusals_at = now;
        s->refusals = 0;
    }
    if (++s->refusals > 5 || !s->log) return;
    va_list ap;
    va_start(ap, fmt);
    log_line(s, fmt, ap);
    va_end(ap);
}

int zvserver_init(zvserver *s, const zvserver_config *cfg) {
    memset(s, 0, sizeof *s);
    s->cfg = *cfg;
    if (s->cfg.max_clients < 1) s->cfg.max_clients = 1;
    if (s->cfg.max_clients > ZVSERVER_MAX_CLIENTS) s->cfg.max_clients = ZVSERVER_MAX_CLIENTS;
    s->clients =
        (zvserver_client *)zv_alloc_zeroed((size_t)s->cfg.max_clients, sizeof(zvserver_client));
    s->session = 0;
    s->finish_tic = -1;
    s->hashed_count = -1;
    s->log = stderr;
    // Keys are hashed with a secret nobody outside can know or guess.
    if (getrandom(s->secret, sizeof s->secret, 0) != (ssize_t)sizeof s->secret) {
        zvserver_log(s, "no random bytes from the system");
        return 0;
    }
    return s->clients != nullptr;
}

void zvserver_free(zvserver *s) {
    for (int i = 0; s->clients && i < s->cfg.max_clients; i++)
        zvserver_upload_drop(s, &s->clients[i]);
    zv_free(s->clients);
    s->clients = nullptr;
    zvserver_strokes_free(s);
}

int zvserver_client_count(const zvserver *s) {
    int n = 0;
    for (int i = 0; i < s->cfg.max_clients; i++)
        n += s->clients[i].stage != ZVS_FREE;
    return n;
}

void zvserver_handle(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *p, int len,
                     double now) {
    s->packets_in++;
    if (!net_packet_ok(p, len, 0)) return;
    if (p[0] == NET_C_CONTACT) {
        zvserver_contact(s, addr, port, p, now);
        return;
    }
    zvserver_client *c = find(s, addr, port);
    if (!c) {
        // A client info takes a slot when it carries the key of a welcome sent to its address.
        if (p[0] == NET_C_INFO) zvserver_info(s, addr, port, p, len, now);
        // A client still saying goodbye after we dropped it hears that it is gone (one byte:
        // no larger than what it sent).
        if (p[0] == NET_C_DISCONNECT) {
            uint8_t b = NET_S_DISCONNECT;
            zvserver_out_to(s, addr, port, &b, 1);
        }
        return;
    }
    // Address, port, slot and key must all be the client's.
    if (net_get32(p + 1) != (uint32_t)zvserver_slot(s, c) || net_get32(p + 5) != c->key) {
        // Another welcome's key from the same address and port: the game started again there.
        if (p[0] == NET_C_INFO) zvserver_info(s, addr, port, p, len, now);
        return;
    }
    packet(s, c, p, len, now);
}

void zvserver_update(zvserver *s, double now) {
    if (s->tic_start == 0) s->tic_start = now;
    int target = (int)((now - s->tic_start) * 128.0);
    // A stalled machine catches up at most a second at a time.
    if (target - s->tic > 128) {
        s->tic_start = now - (s->tic + 128) / 128.0;
        target = s->tic + 128;
    }
    // A restart inside a step starts the clock again from tic 0 at now.
    while (s->tic < target) {
        uint32_t session = s->session;
        step(s, now);
        if (s->session != session) break;
    }
    zvserver_announce_flush(s, now);
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (s->clients[i].stage != ZVS_FREE) serve(s, &s->clients[i], now);
    zvserver_ground_report(s, now);
}

void zvserver_restart(zvserver *s, double now) {
    if (s->session > 0 && s->cfg.track_count > 1) {
        int next = (s->track + 1) % s->cfg.track_count;
        if (!zvserver_load_track(s, next))
            zvserver_log(s, "track %s did not load: the rotation stays on %s", s->cfg.tracks[next],
                         s->track_dir);
    }
    zvserver_ground_report(s, HUGE_VAL);
    s->session++;
    s->tic = 0;
    s->tic_start = now;
    s->gate_drop_tic = s->cfg.start_seconds * 128;
    s->finish_tic = -1;
    s->restart_pending = 0;
    s->late_restarts = 0;
    zvserver_strokes_reset(s);
    zvserver_log(s, "session %u on %s", s->session, s->track_dir);
    for (int i = 0; i < s->cfg.max_clients; i++) {
        zvserver_client *c = &s->clients[i];
        if (c->stage == ZVS_FREE) continue;
        c->restart_vote = 0;
        c->options_sent = 0;
        c->have_state = 0;
        c->race_slot = NET_NO_SLOT;
        zvserver_progress_reset(s, c);
        if (c->stage >= ZVS_RACE_SENT) {
            // Everyone already in lines up again, in slot order.
            int k = 0;
            for (int j = 0; j < i; j++)
                k += s->clients[j].stage >= ZVS_RACE_SENT;
            c->race_slot = k;
            c->stage = ZVS_RESTARTING;
            c->stage_time = now;
        }
        uint8_t b[5];
        b[0] = NET_S_RESTART;
        net_put32(b + 1, s->session);
        zvserver_out(s, c, b, 5);
    }
}

void zvserver_shutdown(zvserver *s) {
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (s->clients[i].stage != ZVS_FREE) {
            uint8_t b = NET_S_DISCONNECT;
            zvserver_out(s, &s->clients[i], &b, 1);
        }
}
