// Lap progress. The server follows each rider through the timing gates from the positions of
// the bike states he sends, with race control's own gate test; his lap progress messages are
// taken only as far as those passes go, so no message can make anyone win. The rider's own
// pass tic is kept when it agrees with what the server saw (it is more precise: the game tests
// its front wheel every tic, the server a state every fourth). Every racing client is told each
// rider's progress as it changes, many riders to a message.
#include <cmath>
#include <cstring>

#include "race/race.h"
#include "tools/zvserver/zvserver.h"
#include "track/track_gates.h"
#include "track/track_terrain.h"

namespace {

const float SPEED_MAX = 300.0f; // ft/s: a move faster than this is not a ride
const int TIC_AGREES = 64;      // a claimed pass tic this close to the server's is the rider's
const int CLAIM_AHEAD = 2;      // positions a claim may run ahead of the states that prove it

int slot_of(const zvserver *s, const zvserver_client *c) {
    return zvserver_slot(s, c);
}

void state_position(const uint8_t *state, float *x, float *z) {
    double e = terrain.extent;
    *x = (float)((state[0] | state[1] << 8 | state[2] << 16) * e / 16777215.0);
    *z = (float)((state[6] | state[7] << 8 | state[8] << 16) * e / 16777215.0);
}

// A claim the rider's passes now cover is accepted.
void release(zvserver *s, zvserver_client *c) {
    int slot = slot_of(s, c);
    if (c->claim < 0 || c->claim >= race.riders[slot].progress) return;
    int seen = race_pass_tic(slot, c->claim); // -1 for a position the server saw skipped
    int tic = c->claim_tic;
    if (seen >= 0 && (tic < seen - TIC_AGREES || tic > seen + TIC_AGREES)) tic = seen;
    if (tic < s->gate_drop_tic || tic > s->tic + TIC_AGREES) tic = seen >= 0 ? seen : s->tic;
    c->progress = c->claim + 1;
    c->progress_tic = tic;
    c->claim = -1;
    s->progress_version++;
    if (s->finish_positions > 0 && c->progress >= s->finish_positions && s->finish_tic < 0) {
        s->finish_tic = s->tic;
        zvserver_log(s, "slot %d (%s) wins session %u", slot, c->name, s->session);
    }
}

} // namespace

void zvserver_progress_reset(zvserver *s, zvserver_client *c) {
    int slot = slot_of(s, c);
    race_rider_set_progress(slot, 0);
    race.riders[slot].finished = 0;
    c->progress = c->progress_tic = 0;
    c->claim = -1;
    c->have_pos = 0;
    c->told_version = -1;
    memset(c->told, 0, sizeof c->told);
    s->progress_version++;
}

void zvserver_progress_state(zvserver *s, zvserver_client *c, const uint8_t *state, int tic) {
    if (c->race_slot >= NET_SLOTS || !terrain.heights || !(terrain.extent > 0)) return;
    float x, z;
    state_position(state, &x, &z);
    int moved = c->have_pos && tic > c->pos_tic;
    if (moved) {
        double d = hypot(x - c->pos_x, z - c->pos_z), t = (tic - c->pos_tic) / 128.0;
        if (d > SPEED_MAX * t + 10) {
            moved = 0;
            zvserver_log_refusal(s, s->tic_start + s->tic / 128.0,
                                 "slot %d moved %.0f ft in %.2f s: no gate counts for it",
                                 slot_of(s, c), d, t);
        }
    }
    c->have_pos = 1;
    c->pos_x = x;
    c->pos_z = z;
    c->pos_tic = tic;
    // Gates count from the drop on, for moves a bike can make.
    if (!moved || tic <= s->gate_drop_tic) return;
    race.tic = tic;
    if (race_gate_test(slot_of(s, c), x, z)) release(s, c);
}

void zvserver_progress_claim(zvserver *s, zvserver_client *c, const uint8_t *b, int len) {
    if (len < 12 || net_get32(b) != s->session || c->stage != ZVS_RACING ||
        c->race_slot >= NET_SLOTS)
        return;
    int reached = (int)net_get32(b + 4), tic = (int)net_get32(b + 8);
    if (reached < c->progress || reached >= RACE_PASS_MAX) return;
    // A claim waits for the states that prove it: the game tests its front wheel, which passes
    // a gate before the frame the states carry, and a rider who missed a gate's edge claims
    // the next one, which the states reach later. A lap ahead of them is no ride.
    int passed = race.riders[slot_of(s, c)].progress;
    int lap = track_gates_normal() > 0 ? track_gates_normal() : 64;
    if (reached >= passed + lap) {
        zvserver_log_refusal(s, s->tic_start + s->tic / 128.0,
                             "slot %d (%s) claims gate position %d having passed %d", slot_of(s, c),
                             c->name, reached + 1, passed);
        return;
    }
    c->claim = reached;
    c->claim_tic = tic;
    release(s, c);
}

void zvserver_progress_feed(zvserver *s, zvserver_client *c) {
    if (c->stage != ZVS_RACING || c->told_version == s->progress_version ||
        net_reliable_room(&c->rel) < ZVSERVER_STROKE_ROOM / 2)
        return;
    const int per = (NET_MESSAGE_MAX - 8) / 12;
    uint8_t m[8 + 12 * per];
    int n = 0, more = 0;
    for (int j = 0; j < s->cfg.max_clients; j++) {
        const zvserver_client *o = &s->clients[j];
        int p = o->stage == ZVS_FREE ? 0 : o->progress;
        if (o == c || p == c->told[j]) continue;
        if (p <= 0) { // a rider gone or starting again: nothing to tell
            c->told[j] = 0;
            continue;
        }
        if (n == per) {
            more = 1;
            break;
        }
        uint8_t *e = m + 8 + 12 * n++;
        net_put32(e, (uint32_t)j);
        net_put32(e + 4, (uint32_t)(p - 1));
        net_put32(e + 8, (uint32_t)o->progress_tic);
        c->told[j] = p;
    }
    if (!more) c->told_version = s->progress_version;
    if (!n) return;
    net_put32(m, s->session);
    net_put32(m + 4, (uint32_t)n);
    zvserver_queue(s, c, NET_M_PROGRESS, m, 8 + 12 * n);
}
