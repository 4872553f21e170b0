// Roost particles: emission at a tire's contact, flight with drag and gravity, growth and fade,
// and death when they come down below the ground. The pool's own generator keeps the particles
// out of everything the simulation draws from.
#include "track/track_roost.h"

#include <cmath>
#include <cstring>

#include "base/zv_shared.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

// The one pool shared by emission, update and clear. Its free and live lists are chains of indices
// through each particle's next, so a particle moves between lists but never leaves the array.
roost_state roost;

namespace {

// The length of one step, used for the move, drag, gravity and growth of every update.
const float TIC = (float)zv::TIC;

// Keeps the top 24 bits of the 32-bit draw and scales them by 1/2^24, giving a float in [0, 1)
// with no rounding. The largest draw gives 16777215/16777216.
float uniform01(void) {
    return (track_roost_random() >> 8) * (1.0f / 16777216.0f);
}

// A particle's billboard is switched off by clearing its texture rather than removed, so billboard
// indices stay fixed. An index outside the billboard array is left alone.
void hide(roost_particle *p) {
    if (p->billboard >= 0 && p->billboard < objects.billboard_count)
        objects.billboards[p->billboard].texture = 0;
}

// Rotates v about the unit axis by angle a (Rodrigues).
void rotate(const double *v, const double *axis, double a, double *out) {
    double c = cos(a), s = sin(a), d = v[0] * axis[0] + v[1] * axis[1] + v[2] * axis[2];
    double x[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                   axis[0] * v[1] - axis[1] * v[0]};
    for (int k = 0; k < 3; k++)
        out[k] = v[k] * c + x[k] * s + axis[k] * d * (1 - c);
}

// Pops the head of the free list and pushes it on the live list, so the newest particle comes
// first in update order. It returns null when all ROOST_POOL entries are live. pos, vel and type
// keep their last use's values until the caller sets them.
roost_particle *take(void) {
    if (roost.free_head < 0) return nullptr;
    int i = roost.free_head;
    roost_particle *p = &roost.pool[i];
    roost.free_head = p->next;
    p->next = roost.live_head;
    roost.live_head = i;
    roost.live_count++;
    roost.emitted++;
    return p;
}

// The type is recorded even when the billboard index is out of range, so such a particle still
// flies and dies. Otherwise the billboard is reset to the type's size, texture and colour at the
// particle's start.
void show(roost_particle *p, const tiles_roost *t) {
    p->type = t;
    if (p->billboard < 0 || p->billboard >= objects.billboard_count) return;
    track_billboard *b = &objects.billboards[p->billboard];
    b->x = p->pos[0], b->y = p->pos[1], b->z = p->pos[2];
    b->size = t->size;
    b->aspect = 1;
    b->texture = t->texture;
    memcpy(b->colour, t->colour, 4);
}

} // namespace

// A zero seed becomes a fixed nonzero one, because xorshift never leaves an all-zero state.
// track_roost_random repeats the check for a state that was never seeded.
void track_roost_seed(uint64_t seed) {
    roost.random = seed ? seed : 0x9e3779b97f4a7c15ull;
}

unsigned track_roost_random(void) {
    // xorshift64*: a generator only the roost draws from.
    uint64_t x = roost.random ? roost.random : 0x9e3779b97f4a7c15ull;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    roost.random = x;
    return (unsigned)((x * 0x2545F4914F6CDD1Dull) >> 32);
}

// Relinks the entries into one free list running 0, 1, ... ROOST_POOL-1. Before the pool is made,
// free_head stays -1, so take finds nothing even though the links are written.
void track_roost_clear(void) {
    // Every particle of a made pool hides; the lists start over.
    if (roost.made)
        for (int i = 0; i < ROOST_POOL; i++)
            hide(&roost.pool[i]);
    roost.live_head = -1;
    roost.live_count = 0;
    for (int i = 0; i < ROOST_POOL; i++)
        roost.pool[i].next = i + 1 < ROOST_POOL ? i + 1 : -1;
    roost.free_head = roost.made ? 0 : -1;
}

// Each entry gets its own billboard, added with no texture so that nothing shows until show. made
// is set only after all ROOST_POOL billboards exist. The closing clear then builds the free list.
void track_roost_pool_create(void) {
    roost.made = 0;
    for (int i = 0; i < ROOST_POOL; i++) {
        roost_particle *p = &roost.pool[i];
        memset(p, 0, sizeof *p);
        p->billboard = track_billboard_add(0, 0, 0, 0, 1, nullptr);
    }
    roost.made = 1;
    roost.live_head = -1;
    track_roost_clear();
}

// Density counts hundredths of a particle. The value is clamped to 0..1000: the whole hundreds are
// fixed, and the remainder is a chance in 100 of one more. Density 250 gives 2, or 3 when the draw
// mod 100 is below 50. Each call takes one draw.
int track_roost_limit(void) {
    int d = roost.density < 0 ? 0 : (roost.density > 1000 ? 1000 : roost.density);
    return d / 100 + ((int)(track_roost_random() % 100) < d % 100 ? 1 : 0);
}

// For each roost type of the tile, count splits into a whole part, capped by limit, and a fraction
// that adds one with that probability. Count 2.3 with limit 5 gives 2, or 3 in thirty percent of
// calls. Kind 1 throws from the tread and kind 2 splashes across the ground. A full pool ends the
// whole call.
void track_roost_emit(const roost_contact *c, int limit, double max_angle, int tic) {
    if (!roost.made || limit <= 0) return;
    for (int r = 0; r < TILES_ROOST_TYPES; r++) {
        const tiles_roost *t = track_tiles_roost_get(c->tile, r);
        if (!t || t->kind == 0) continue;
        if (!std::isfinite(t->count) || t->count <= 0) continue;
        double whole = floor(t->count);
        int n = (int)(whole > limit ? limit : whole);
        if (t->count - whole > uniform01()) n++;
        if (n > limit) n = limit;
        if (n <= 0) continue;
        if (t->kind == 1) {
            // Sliding speed of the tread over the ground.
            double slip =
                sqrt(c->point_vel[0] * c->point_vel[0] + c->point_vel[1] * c->point_vel[1] +
                     c->point_vel[2] * c->point_vel[2]);
            if (slip < t->slip_threshold) continue;
            double w2 = c->wheel_omega[0] * c->wheel_omega[0] +
                        c->wheel_omega[1] * c->wheel_omega[1] +
                        c->wheel_omega[2] * c->wheel_omega[2];
            // f places the squared spin between slow_speed² and fast_speed² on 0..1. With slow 10,
            // fast 20 and spin 15: (225-100)/300 ≈ 0.42. When the two speeds are equal, f is a
            // step at fast_speed. A NaN f fails !(f >= 0) and becomes 0.
            double span =
                (double)t->fast_speed * t->fast_speed - (double)t->slow_speed * t->slow_speed;
            double f = span != 0 ? (w2 - (double)t->slow_speed * t->slow_speed) / span
                                 : (w2 >= (double)t->fast_speed * t->fast_speed ? 1 : 0);
            if (!(f >= 0)) f = 0;
            if (f > 1) f = 1;
            // The spread runs from slow_angle to fast_angle with f and never exceeds the contact's
            // cone.
            double spread = t->slow_angle + (t->fast_angle - t->slow_angle) * f;
            if (spread > max_angle) spread = max_angle;
            double dv = c->wheel_vel[0] * c->point_vel[0] + c->wheel_vel[1] * c->point_vel[1] +
                        c->wheel_vel[2] * c->point_vel[2];
            // When the wheel's velocity and the slip velocity point the same way (dot product not
            // negative), the spread drops to the fixed π/64.
            if (dv >= 0) spread = M_PI / 64;
            double om = sqrt(w2);
            // For a spin no larger than 1e-9 the axis stays x instead of dividing by that length.
            double axis[3] = {1, 0, 0};
            if (om > 1e-9)
                for (int k = 0; k < 3; k++)
                    axis[k] = c->wheel_omega[k] / om;
            for (int i = 0; i < n; i++) {
                roost_particle *p = take();
                if (!p) return;
                double rel[3] = {c->pos[0] - c->wheel_pos[0], c->pos[1] - c->wheel_pos[1],
                                 c->pos[2] - c->wheel_pos[2]};
                // Turning against the spin carries the point up the back of the tread.
                double a = -uniform01() * spread * (om > 0 ? 1 : 0), turned[3];
                rotate(rel, axis, a, turned);
                // omega × turned is the tread's velocity at the turned point. Adding the wheel's
                // velocity and jitter of ±randomize/2 per axis, then scaling by vscale, gives the
                // throw.
                double wx[3] = {c->wheel_omega[1] * turned[2] - c->wheel_omega[2] * turned[1],
                                c->wheel_omega[2] * turned[0] - c->wheel_omega[0] * turned[2],
                                c->wheel_omega[0] * turned[1] - c->wheel_omega[1] * turned[0]};
                for (int k = 0; k < 3; k++) {
                    double v = c->wheel_vel[k] + wx[k] + (uniform01() - 0.5) * t->randomize;
                    p->vel[k] = (float)(v * t->vscale);
                    // Starts the n particles i/n of a tic along their paths, so a burst doesn't
                    // begin at one point. With n 4, particle i 2 starts half a tic ahead.
                    p->pos[k] = (float)(c->wheel_pos[k] + turned[k] + p->vel[k] * TIC * i / n);
                }
                show(p, t);
            }
        } else if (t->kind == 2) {
            // Removes the wheel velocity's part along the ground normal. This leaves s, the speed
            // along the ground, and its direction u. ux = u × normal lies across the direction of
            // travel.
            float nrm[3];
            track_terrain_normal((float)c->pos[0], (float)c->pos[2], nrm);
            double w[3] = {c->wheel_vel[0], c->wheel_vel[1], c->wheel_vel[2]};
            double along = w[0] * nrm[0] + w[1] * nrm[1] + w[2] * nrm[2];
            for (int k = 0; k < 3; k++)
                w[k] -= along * nrm[k];
            double s = sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
            if (!(s > 1e-6)) continue; // a wheel standing still throws no splash
            double u[3] = {w[0] / s, w[1] / s, w[2] / s};
            double ux[3] = {u[1] * nrm[2] - u[2] * nrm[1], u[2] * nrm[0] - u[0] * nrm[2],
                            u[0] * nrm[1] - u[1] * nrm[0]};
            for (int i = 0; i < n; i++) {
                roost_particle *p = take();
                if (!p) return;
                // Particles alternate sides by tic plus index. For a unit normal, dir is (normal ±
                // ux)·s/√2, a throw at 45 degrees up and sideways at the wheel's ground speed.
                // Each particle is scaled by its own random fraction of vscale.
                double sign = ((tic + i) & 1) ? 1 : -1, scale = t->vscale * uniform01();
                for (int k = 0; k < 3; k++) {
                    double dir = (nrm[k] + sign * ux[k]) * s / M_SQRT2;
                    p->pos[k] = (float)(c->pos[k] + dir * TIC * i / n);
                    p->vel[k] = (float)((dir + (uniform01() - 0.5) * t->randomize) * scale);
                }
                show(p, t);
            }
        }
    }
}

// Walks the live list keeping prev, so a dead particle can be unlinked in place. next is read
// before the particle may join the free list. A particle dies on a non-finite value, or when
// falling below the terrain. A rising particle below the ground lives on.
void track_roost_update(void) {
    if (!roost.made) return; // no pool, no particles
    int prev = -1;
    for (int i = roost.live_head; i >= 0;) {
        roost_particle *p = &roost.pool[i];
        int next = p->next;
        const tiles_roost *t = p->type;
        float drag = t ? t->drag : 0;
        for (int k = 0; k < 3; k++)
            p->pos[k] += TIC * p->vel[k];
        // The particle moves with the old velocity before drag and gravity change it. Vertical
        // speed then loses 32 per second each tic.
        p->vel[0] *= 1 - drag * TIC;
        p->vel[2] *= 1 - drag * TIC;
        p->vel[1] = p->vel[1] * (1 - drag * TIC) - 32 * TIC;
        int dead = 0;
        for (int k = 0; k < 3; k++)
            if (!std::isfinite(p->pos[k]) || !std::isfinite(p->vel[k])) dead = 1;
        if (!dead && p->vel[1] < 0 && track_terrain_present() &&
            p->pos[1] < track_terrain_height(p->pos[0], p->pos[2]))
            dead = 1;
        if (!dead && p->billboard >= 0 && p->billboard < objects.billboard_count && t) {
            track_billboard *b = &objects.billboards[p->billboard];
            b->x = p->pos[0], b->y = p->pos[1], b->z = p->pos[2];
            // Size grows by grow per second. fade is added to each colour byte every tic and
            // clamped to 0..255, so an alpha fade of -5 takes 255 to 0 in 51 tics.
            b->size += t->grow * TIC;
            for (int k = 0; k < 4; k++) {
                int v = b->colour[k] + t->fade[k];
                b->colour[k] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
        if (dead) {
            hide(p);
            if (prev < 0)
                roost.live_head = next;
            else
                roost.pool[prev].next = next;
            p->next = roost.free_head;
            roost.free_head = i;
            roost.live_count--;
        } else {
            prev = i;
        }
        i = next;
    }
}

// A ring of pending contacts: head is the oldest, and count of them follow it modulo ROOST_QUEUE.
enum { ROOST_QUEUE = 64 };
static struct {
    roost_contact items[ROOST_QUEUE];
    int head, count;
} roost_queue;

// When the ring is full, the oldest contact is dropped by advancing head, so the newest 64 are
// kept.
void track_roost_queue_add(const roost_contact *c) {
    if (roost_queue.count >= ROOST_QUEUE) {
        roost_queue.head = (roost_queue.head + 1) % ROOST_QUEUE;
        roost_queue.count--;
    }
    roost_queue.items[(roost_queue.head + roost_queue.count) % ROOST_QUEUE] = *c;
    roost_queue.count++;
}

int track_roost_queue_take(roost_contact *out) {
    if (roost_queue.count == 0) return 0;
    *out = roost_queue.items[roost_queue.head];
    roost_queue.head = (roost_queue.head + 1) % ROOST_QUEUE;
    roost_queue.count--;
    return 1;
}

// Pending contacts are dropped without emitting.
void track_roost_queue_clear(void) {
    roost_queue.head = roost_queue.count = 0;
}

// Drains the contacts in the order they were added. Each contact's rounds serves as the limit and
// its cone as the angle cap. All of them share one tic, which picks the splash sides.
void track_roost_emit_queued(int tic) {
    roost_contact c;
    while (track_roost_queue_take(&c))
        track_roost_emit(&c, c.rounds, c.cone, tic);
}
