// Erosion strokes. The server keeps every stroke of the session in one log, in the order it
// relays them, and applies them to its own copy of the ground. Each racing client goes through
// the log from the first stroke of the session as fast as its reliable channel takes them, so a
// late joiner or a client that lost packets catches up with the same ground as everyone's, and
// the log is kept once however many clients there are. A client that falls further behind
// instead of catching up is dropped rather than left racing on a different ground; a session
// whose log reaches its bound keeps its ground as it is from then on, for everyone alike.
#include <cmath>
#include <cstring>

#include "base/zv_alloc.h"
#include "tools/zvserver/zvserver.h"
#include "track/track_erosion.h"
#include "track/track_terrain.h"

namespace {

const double BACKLOG_CHECK_SECONDS = 10.0;
const int BACKLOG_STRIKES = 2;    // checks in a row with a growing backlog before a client goes
const double QUIET_SECONDS = 3.0; // strokes stopped this long: the ground is reported

int grow(zvserver *s, long bytes) {
    if (s->log_count >= s->log_slots) {
        int slots = s->log_slots ? 2 * s->log_slots : 1024;
        uint32_t *o = (uint32_t *)zv_realloc(s->log_offset, sizeof(uint32_t) * (size_t)slots);
        if (!o) return 0;
        s->log_offset = o;
        s->log_slots = slots;
    }
    if (s->log_size + bytes > s->log_room) {
        long room = s->log_room ? 2 * s->log_room : 65536;
        while (room < s->log_size + bytes)
            room *= 2;
        uint8_t *b = (uint8_t *)zv_realloc(s->log_bytes, (size_t)room);
        if (!b) return 0;
        s->log_bytes = b;
        s->log_room = room;
    }
    return 1;
}

void apply(zvserver *s, const uint8_t *stroke, int len) {
    if (!terrain.heights) return;
    track_erosion_decode(stroke, len);
    float f = s->cfg.erosion_rate / 1024.0f;
    while (erosion.count > 0 && track_erosion_apply(nullptr, f, s->tic) > 0) {
    }
    s->ground_count++;
}

} // namespace

void zvserver_strokes_reset(zvserver *s) {
    s->log_size = 0;
    s->log_count = 0;
    s->log_full = 0;
    s->ground_count = 0;
    s->hashed_count = -1;
    track_erosion_reset();
    // Each session starts on the ground as loaded, as the clients' reloaded tracks do.
    if (terrain.heights && terrain.loaded_heights)
        memcpy(terrain.heights, terrain.loaded_heights,
               sizeof(float) * (size_t)terrain.size * (size_t)terrain.size);
}

void zvserver_strokes_free(zvserver *s) {
    zv_free(s->log_bytes);
    zv_free(s->log_offset);
    s->log_bytes = nullptr;
    s->log_offset = nullptr;
    s->log_size = s->log_room = 0;
    s->log_count = s->log_slots = 0;
}

void zvserver_stroke_add(zvserver *s, const uint8_t *stroke, int len, double now) {
    if (len <= 0 || len > NET_MESSAGE_MAX - 4 || s->log_full) return;
    if (s->log_size + len + 2 > (long)s->cfg.stroke_log_mb * 1024 * 1024 || !grow(s, len + 2)) {
        s->log_full = 1;
        zvserver_log(s, "session %u: %d strokes fill the stroke log; the ground stays as it is",
                     s->session, s->log_count);
        return;
    }
    s->log_offset[s->log_count] = (uint32_t)s->log_size;
    s->log_count++;
    net_put16(s->log_bytes + s->log_size, (uint16_t)len);
    memcpy(s->log_bytes + s->log_size + 2, stroke, (size_t)len);
    s->log_size += len + 2;
    s->last_stroke_at = now;
    apply(s, stroke, len);
}

void zvserver_strokes_feed(zvserver *s, zvserver_client *c, double now) {
    if (c->stage != ZVS_RACING) return;
    uint8_t body[NET_MESSAGE_MAX];
    net_put32(body, s->session);
    while (c->stroke_next < s->log_count && net_reliable_room(&c->rel) > ZVSERVER_STROKE_ROOM) {
        const uint8_t *r = s->log_bytes + s->log_offset[c->stroke_next];
        int len = r[0] | r[1] << 8;
        memcpy(body + 4, r + 2, (size_t)len);
        if (!zvserver_queue(s, c, NET_M_STROKE, body, len + 4)) return;
        c->stroke_next++;
    }
    if (now - c->backlog_at < BACKLOG_CHECK_SECONDS) return;
    int backlog = s->log_count - c->stroke_next;
    // Behind by more than a list's worth and not catching up: this client cannot be served.
    if (backlog > NET_OUT_MAX && backlog >= c->backlog_then)
        c->backlog_strikes++;
    else
        c->backlog_strikes = 0;
    if (c->backlog_strikes >= BACKLOG_STRIKES)
        c->doomed = "your connection cannot keep up with the ground";
    c->backlog_then = backlog;
    c->backlog_at = now;
}

uint64_t zvserver_ground_hash(void) {
    uint64_t h = 1469598103934665603ull;
    for (long i = 0; terrain.heights && i < (long)terrain.size * terrain.size; i++) {
        uint32_t bits;
        memcpy(&bits, &terrain.heights[i], 4);
        h = (h ^ bits) * 1099511628211ull;
    }
    return h;
}

void zvserver_ground_report(zvserver *s, double now) {
    if (s->ground_count == s->hashed_count || s->ground_count == 0 ||
        now - s->last_stroke_at < QUIET_SECONDS)
        return;
    s->hashed_count = s->ground_count;
    zvserver_log(s, "session %u ground after %d strokes: %016llx", s->session, s->ground_count,
                 (unsigned long long)zvserver_ground_hash());
}
