// Admission. A contact costs the server nothing and earns the sender a welcome of 13 bytes (the
// contact has 21), so a forged source address gains nothing and nobody is sent more than he
// sent. The welcome's key is a keyed hash of the address, port, client id, slot and key period:
// only whoever receives at that address can send it back in a client info, and only that takes
// a slot, after the password proof.
#include <cmath>
#include <cstring>

#include "base/zv_sha1.h"
#include "tools/zvserver/zvserver.h"

namespace {

void text_to(zvserver *s, uint32_t addr, uint16_t port, const char *text) {
    uint8_t b[64];
    int n = (int)strlen(text);
    if (n > (int)sizeof b - 1) n = (int)sizeof b - 1;
    b[0] = NET_S_TEXT;
    memcpy(b + 1, text, (size_t)n);
    zvserver_out_to(s, addr, port, b, 1 + n);
}

void full_to(zvserver *s, uint32_t addr, uint16_t port) {
    uint8_t b = NET_S_FULL;
    zvserver_out_to(s, addr, port, &b, 1);
}

// A slot of the same address whose client has gone quiet: most likely the same player, whose
// game went away without saying so.
int silent(const zvserver_client *c, uint32_t addr, double now) {
    return c->stage != ZVS_FREE && c->addr == addr &&
           now - c->last_heard >= ZVSERVER_TAKEOVER_SILENCE;
}

// The slot a contact is offered: its own address and port's, a silent one of its address, or a
// free one picked by `spread`, so that riders arriving together are mostly offered different
// slots; -1 when the server or the address has no room.
int offer_slot(zvserver *s, uint32_t addr, uint16_t port, uint32_t spread, double now) {
    const zvserver_client *own = nullptr;
    for (int i = 0; i < s->cfg.max_clients && !own; i++) {
        const zvserver_client *c = &s->clients[i];
        if (c->stage != ZVS_FREE && c->addr == addr && c->port == port) own = c;
    }
    if (!own)
        for (int i = 0; i < s->cfg.max_clients && !own; i++)
            if (silent(&s->clients[i], addr, now)) own = &s->clients[i];
    int handshakes = 0;
    int slots = zvserver_address_count(s, addr, own, &handshakes);
    if (slots >= s->cfg.address_slots || handshakes >= s->cfg.address_handshakes) return -1;
    if (own) return zvserver_slot(s, own);
    int free = s->cfg.max_clients - zvserver_client_count(s);
    if (free <= 0) return -1;
    int pick = (int)(spread % (uint32_t)free);
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (s->clients[i].stage == ZVS_FREE && pick-- == 0) return i;
    return -1;
}

void welcome(zvserver *s, uint32_t addr, uint16_t port, uint32_t client_id, int slot, double now) {
    uint8_t b[13];
    b[0] = NET_S_WELCOME;
    net_put32(b + 1, (uint32_t)slot);
    net_put32(b + 5, zvserver_key(s, addr, port, client_id, slot, now, 0));
    net_put32(b + 9, NET_VERSION);
    zvserver_out_to(s, addr, port, b, (int)sizeof b);
}

void name_from_rider(zvserver_client *c) {
    // The name is the description's third line.
    const char *l2 = strchr(c->rider, '\n');
    const char *l3 = l2 ? strchr(l2 + 1, '\n') : nullptr;
    const char *name = l3 ? l3 + 1 : "rider";
    int n = (int)strcspn(name, "\n");
    zvserver_clean_text(c->name, (int)sizeof c->name - 1, (const uint8_t *)name, n);
    if (!c->name[0]) snprintf(c->name, sizeof c->name, "rider");
}

// A grid spot for a rider who arrives before the gate drops; later arrivals watch until the
// next race. One who comes when others already have their rider lists makes the race start
// again so that everyone sees him, but a race is started again this way only so often (once
// by default), or a rider arriving every few seconds would keep the gate up for good.
void grid_spot(zvserver *s, zvserver_client *c) {
    c->race_slot = NET_NO_SLOT;
    if (s->tic >= s->gate_drop_tic) return;
    int late = 0;
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (&s->clients[i] != c && s->clients[i].stage >= ZVS_RIDERS) late = 1;
    if (late && s->late_restarts >= s->cfg.late_restarts) return;
    int used[NET_SLOTS] = {};
    for (int i = 0; i < s->cfg.max_clients; i++)
        if (s->clients[i].stage != ZVS_FREE && s->clients[i].race_slot < NET_SLOTS)
            used[s->clients[i].race_slot] = 1;
    for (int k = 0; k < NET_SLOTS; k++)
        if (!used[k]) {
            c->race_slot = k;
            break;
        }
    if (late && c->race_slot < NET_SLOTS) s->restart_pending = 1;
}

} // namespace

uint32_t zvserver_key(const zvserver *s, uint32_t addr, uint16_t port, uint32_t client_id, int slot,
                      double now, int previous_period) {
    uint8_t in[4 * 5];
    net_put32(in, addr);
    net_put32(in + 4, port);
    net_put32(in + 8, client_id);
    net_put32(in + 12, (uint32_t)slot);
    net_put32(in + 16, (uint32_t)((long long)floor(now / ZVSERVER_KEY_PERIOD) - previous_period));
    zv_sha1_ctx c;
    zv_sha1_init(&c);
    zv_sha1_update(&c, s->secret, sizeof s->secret);
    zv_sha1_update(&c, in, sizeof in);
    uint8_t d[ZV_SHA1_SIZE];
    zv_sha1_final(&c, d);
    return net_get32(d) | 1; // never 0, the key of no connection
}

void zvserver_contact(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *p, double now) {
    if (net_get32(p + 9) != NET_PROTOCOL) {
        text_to(s, addr, port, "Protocol mismatch\n"); // 19 bytes: no more than the 21 sent
        return;
    }
    uint32_t id = net_get32(p + 13);
    int slot = offer_slot(s, addr, port, zvserver_key(s, addr, port, id, -1, now, 0), now);
    if (slot < 0) {
        full_to(s, addr, port);
        return;
    }
    welcome(s, addr, port, id, slot, now);
}

void zvserver_info(zvserver *s, uint32_t addr, uint16_t port, const uint8_t *p, int len,
                   double now) {
    uint32_t slot = net_get32(p + 1), key = net_get32(p + 5);
    if (slot >= (uint32_t)s->cfg.max_clients) return;
    zvserver_client *c = &s->clients[slot];
    // The admitted client asks again: its race went astray.
    if (c->stage != ZVS_FREE && c->addr == addr && c->port == port && c->key == key) {
        if (c->stage == ZVS_RACE_SENT) zvserver_send_race(s, c);
        return;
    }
    uint32_t id = net_get32(p + 17);
    if (key != zvserver_key(s, addr, port, id, (int)slot, now, 0) &&
        key != zvserver_key(s, addr, port, id, (int)slot, now, 1))
        return; // not a welcome of ours to that address: nobody to answer
    if (s->cfg.password[0] && net_get32(p + 9) != net_password_proof(s->cfg.password, key)) {
        text_to(s, addr, port, "Wrong password\n");
        zvserver_log_refusal(s, now, "slot %u: wrong password from %u.%u.%u.%u", slot, addr & 255,
                             addr >> 8 & 255, addr >> 16 & 255, addr >> 24);
        return;
    }
    int takeover = 0;
    if (c->stage != ZVS_FREE) {
        takeover = c->addr == addr && (c->port == port || silent(c, addr, now));
        if (!takeover) {
            // Another rider took the slot first: this one, whose address is now proved, is
            // offered another (13 bytes for the 41 or more it sent).
            int other = offer_slot(s, addr, port, key, now);
            if (other < 0)
                full_to(s, addr, port);
            else
                welcome(s, addr, port, id, other, now);
            return;
        }
    }
    int handshakes = 0;
    int slots = zvserver_address_count(s, addr, takeover ? c : nullptr, &handshakes);
    if (slots >= s->cfg.address_slots || handshakes >= s->cfg.address_handshakes) {
        full_to(s, addr, port);
        return;
    }
    // The first rider of an empty server gets a fresh race.
    if (!takeover && zvserver_client_count(s) == 0) zvserver_restart(s, now);
    int race_slot = c->race_slot, announced = c->announced;
    if (takeover) {
        zvserver_log(s, "slot %d (%s) is taken over by a new connection from its address",
                     (int)slot, c->name);
        zvserver_upload_drop(s, c);
    }
    memset(c, 0, sizeof *c);
    c->stage = ZVS_RACE_SENT;
    c->addr = addr;
    c->port = port;
    c->key = key;
    c->client_id = id;
    c->last_heard = c->stage_time = now;
    c->rider_sent = -1;
    c->chat_tokens = s->cfg.chat_burst;
    c->chat_at = now;
    net_reliable_reset(&c->rel);
    zvserver_progress_reset(s, c);
    int n = len - NET_INFO_HEAD;
    if (n > ZVSERVER_RIDER_TEXT - 1) n = ZVSERVER_RIDER_TEXT - 1;
    memcpy(c->rider, p + NET_INFO_HEAD, (size_t)n);
    c->rider[n] = 0;
    name_from_rider(c);
    c->session = s->session;
    if (takeover) {
        // The rider comes back to his own spot: the others know him by this slot already.
        c->race_slot = race_slot;
        c->announced = announced;
        if (announced) {
            char line[128];
            snprintf(line, sizeof line, "%s is back", c->name);
            zvserver_announce(s, c, line);
        }
    } else {
        grid_spot(s, c);
    }
    zvserver_log(s, "slot %u is %s from %u.%u.%u.%u:%u (race slot %d)", slot, c->name, addr & 255,
                 addr >> 8 & 255, addr >> 16 & 255, addr >> 24, (port >> 8 | port << 8) & 0xffff,
                 c->race_slot);
    zvserver_send_race(s, c);
}
