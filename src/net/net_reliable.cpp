// The reliable channel of the race-server protocol.
#include "net/net_reliable.h"

#include <cmath>
#include <cstring>

namespace {

// Index i counts from the oldest kept message: the first unsent entries have gone out at least
// once, and the entries after them are queued but never sent.
net_message *at(net_reliable *r, int i) {
    return &r->out[(r->out_head + i) % NET_OUT_MAX];
}

// Marks every message in flight whose time has come and finds the next resend time.
void resend_pass(net_reliable *r, double now) {
    // resend_at becomes the earliest next_send among unacknowledged in-flight messages that are
    // not yet due, or HUGE_VAL when there are none.
    r->resend_at = HUGE_VAL;
    for (int i = 0; i < r->unsent; i++) {
        net_message *m = at(r, i);
        if (m->acked) continue;
        if (m->next_send <= now) {
            // Only a newly marked message adds to due_count, so a message still due from an
            // earlier pass is not counted twice.
            r->due_count += !m->due;
            m->due = 1;
        } else if (m->next_send < r->resend_at)
            r->resend_at = m->next_send;
    }
}

// first_sent is kept from the first send only, since a round trip is measured from it; sends stops
// counting at 255.
void sent(net_reliable *r, net_message *m, double now) {
    if (m->sends == 0) m->first_sent = now;
    if (m->sends < 255) m->sends++;
    r->due_count -= m->due;
    m->due = 0;
    // A message lost again and again waits a little longer each time, so a dead peer costs
    // little, but never longer than the cap.
    double wait = r->rto * (m->sends < 3 ? 1 : m->sends < 6 ? 1.5 : 2);
    m->next_send = now + (wait < NET_RESEND_MAX ? wait : NET_RESEND_MAX);
    if (m->next_send < r->resend_at) r->resend_at = m->next_send;
}

void round_trip(net_reliable *r, double sample) {
    // Negative, NaN and over-10-second samples are dropped.
    if (!(sample >= 0) || sample > 10) return;
    // The first sample sets both estimates; later ones move srtt an eighth and rttvar a quarter
    // toward the new values. With srtt 0.1 and rttvar 0.05, rto is 0.32 before clamping.
    if (r->srtt <= 0) {
        r->srtt = sample;
        r->rttvar = sample / 2;
    } else {
        double d = sample - r->srtt;
        r->srtt += d / 8;
        r->rttvar += ((d < 0 ? -d : d) - r->rttvar) / 4;
    }
    double rto = r->srtt + 4 * r->rttvar + 0.02;
    r->rto = rto < NET_RESEND_MIN ? NET_RESEND_MIN : rto > NET_RESEND_MAX ? NET_RESEND_MAX : rto;
}

} // namespace

void net_reliable_reset(net_reliable *r) {
    r->next_out = 0;
    r->next_in = 0;
    r->out_head = r->out_count = 0;
    r->unsent = 0;
    r->due_count = 0;
    r->resend_at = HUGE_VAL;
    r->srtt = r->rttvar = 0;
    r->rto = NET_RESEND_SECONDS;
    memset(r->early_held, 0, sizeof r->early_held);
    r->early_count = 0;
}

int net_reliable_room(const net_reliable *r) {
    return NET_OUT_MAX - r->out_count;
}

// Numbers are consecutive, so net_reliable_acked can find a message by its distance from the
// oldest one. Returns 0 when the list is full; longer bodies are cut to NET_MESSAGE_MAX.
int net_reliable_queue(net_reliable *r, int type, const void *body, int length) {
    if (r->out_count >= NET_OUT_MAX) return 0;
    if (length < 0) length = 0;
    if (length > NET_MESSAGE_MAX) length = NET_MESSAGE_MAX;
    net_message *m = at(r, r->out_count);
    m->number = r->next_out++;
    m->type = type;
    m->length = length;
    m->sends = m->acked = m->due = 0;
    m->next_send = m->first_sent = 0;
    if (length) memcpy(m->body, body, (size_t)length);
    r->out_count++;
    return 1;
}

// Each call gives at most one message, and due resends go ahead of new ones.
const net_message *net_reliable_due(net_reliable *r, double now) {
    if (now >= r->resend_at) resend_pass(r, now);
    for (int i = 0; r->due_count > 0 && i < r->unsent; i++) {
        net_message *m = at(r, i);
        if (m->due) {
            sent(r, m, now);
            return m;
        }
    }
    if (r->unsent < r->out_count) {
        net_message *m = at(r, r->unsent++);
        sent(r, m, now);
        return m;
    }
    return nullptr;
}

void net_reliable_acked(net_reliable *r, uint32_t number, double now) {
    if (!r->out_count) return;
    // An unsigned difference: a number below the oldest wraps to a huge value and fails the bound.
    // With oldest 10, number 12 is index 2.
    uint32_t i = number - at(r, 0)->number;
    if (i >= (uint32_t)r->unsent) return; // not in flight: a stale or made-up number
    net_message *m = at(r, (int)i);
    if (m->acked) return;
    m->acked = 1;
    r->due_count -= m->due;
    m->due = 0;
    // Only a message sent once says how long a round trip takes.
    if (m->sends == 1) round_trip(r, now - m->first_sent);
    // Only acknowledged messages at the front leave; one acknowledged behind an unacknowledged
    // message waits until the front clears.
    while (r->out_count && at(r, 0)->acked) {
        r->out_head = (r->out_head + 1) % NET_OUT_MAX;
        r->out_count--;
        r->unsent--;
    }
}

int net_reliable_receive(net_reliable *r, uint32_t number, int type, const uint8_t *body,
                         int length, net_message_handler handle, void *ctx) {
    // The signed difference survives numbering wraparound; a negative value is a duplicate, and
    // returning 1 lets it be acknowledged again.
    int32_t ahead = (int32_t)(number - r->next_in);
    if (ahead < 0) return 1; // handled before: only acknowledged
    if (length < 0) length = 0;
    if (length > NET_MESSAGE_MAX) length = NET_MESSAGE_MAX;
    if (ahead > 0) {
        if (ahead >= NET_EARLY_MAX) return 0;
        // Early messages are held by number modulo NET_EARLY_MAX; a repeat of one already held is
        // not stored again.
        int i = (int)(number % NET_EARLY_MAX);
        if (!r->early_held[i]) {
            net_message *m = &r->early[i];
            m->number = number;
            m->type = type;
            m->length = length;
            if (length) memcpy(m->body, body, (size_t)length);
            r->early_held[i] = 1;
            r->early_count++;
        }
        return 1;
    }
    r->next_in++;
    handle(ctx, type, body, length);
    // Delivers the held messages that now follow in order, stopping at the first gap.
    for (;;) {
        int i = (int)(r->next_in % NET_EARLY_MAX);
        if (!r->early_held[i] || r->early[i].number != r->next_in) break;
        r->early_held[i] = 0;
        r->early_count--;
        r->next_in++;
        const net_message *m = &r->early[i];
        handle(ctx, m->type, m->body, m->length);
    }
    return 1;
}
