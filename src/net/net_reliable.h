// The reliable channel: numbered messages over datagrams, many in flight at once, each resent
// on its own timer until acknowledged; messages arriving early wait in order. Both ends use it;
// it holds no socket and reads no clock (the caller passes the time in seconds).
#pragma once

#include <cstdint>

#include "net/net_packet.h"

enum {
    // Messages waiting or in flight; producers wait (or give up on the peer) when it is full.
    // All of them may be in flight: the receiver keeps as many early ones, so nothing sent is
    // ever beyond the receiver's early list.
    NET_OUT_MAX = 256,
    NET_EARLY_MAX = 256, // the next numbers after the expected one that are kept
};

constexpr double NET_RESEND_SECONDS = 0.5; // the first resend time, before any round trip is known
constexpr double NET_RESEND_MIN = 0.08;    // resend times follow the measured round trip ...
constexpr double NET_RESEND_MAX = 1.0;     // ... within these bounds

struct net_message {
    uint32_t number;
    int type;
    int length;
    double next_send; // in flight: when it goes again
    double first_sent;
    uint8_t sends; // times sent, 255 at most
    uint8_t acked;
    uint8_t due; // marked by the last resend pass
    uint8_t body[NET_MESSAGE_MAX];
};

struct net_reliable {
    uint32_t next_out; // number of the next message queued
    uint32_t next_in;  // number of the next message expected
    net_message out[NET_OUT_MAX];
    int out_head, out_count;
    int unsent;                       // messages from the head that went out at least once
    int due_count;                    // of those, marked for resending and not yet resent
    double resend_at;                 // the earliest resend time of those in flight
    double srtt, rttvar, rto;         // round trip estimate and the resend time it gives (seconds)
    net_message early[NET_EARLY_MAX]; // indexed by number mod NET_EARLY_MAX
    uint8_t early_held[NET_EARLY_MAX];
    int early_count;
};

void net_reliable_reset(net_reliable *r);
// Queues a message (body cut to NET_MESSAGE_MAX); 0 when the list is full.
int net_reliable_queue(net_reliable *r, int type, const void *body, int length);
int net_reliable_room(const net_reliable *r);
// The next message due at time now (and marks it sent): a message in flight whose resend time
// has come, else the next one never sent; null when none is due. Callers loop, with a cap per
// step.
const net_message *net_reliable_due(net_reliable *r, double now);
// An acknowledgement of any message in flight; the round trip of a message sent once updates
// the resend time.
void net_reliable_acked(net_reliable *r, uint32_t number, double now);

typedef void (*net_message_handler)(void *ctx, int type, const uint8_t *body, int length);
// A received message. Returns 1 when it must be acknowledged (handled now, held early, or a
// copy of one already handled), 0 when it lies beyond the early window and is left unanswered
// so that the sender keeps resending it. Handles it and any held ones that follow in order.
int net_reliable_receive(net_reliable *r, uint32_t number, int type, const uint8_t *body,
                         int length, net_message_handler handle, void *ctx);
