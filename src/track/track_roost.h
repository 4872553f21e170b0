// Roost: dirt, sand and water thrown by the tires, a fixed pool of 2000 particles that fly
// with drag, grow, fade and die when they fall back below the ground. Each particle is a
// billboard. The pool draws from its own random generator: the roost density is a graphics
// setting and never changes the simulation.
#pragma once

#include <cstdint>

enum { ROOST_POOL = 2000 };

struct tiles_roost;

// The emitter's inputs for one wheel: the tires' pre-step queues them, the race tic hands them
// to the emitter once the wheel's turn is over.
struct roost_contact {
    int tile;
    double pos[3], point_vel[3];
    double wheel_vel[3], wheel_omega[3], wheel_pos[3];
    int rounds;  // emission rounds this tic
    double cone; // spray cone limit: pi/8 front, 2 pi rear
};
// The queue of contacts waiting for the emitter (the newest kept when full).
void track_roost_queue_add(const roost_contact *c);
int track_roost_queue_take(roost_contact *out);
void track_roost_queue_clear(void);

struct roost_particle {
    float pos[3], vel[3];
    int billboard;
    const tiles_roost *type;
    int next; // free or live list, -1 end
};

struct roost_state {
    roost_particle pool[ROOST_POOL];
    int free_head, live_head, live_count;
    int made; // pool made for this track
    uint64_t random;
    int density;  // 0..1000
    long emitted; // particles made since the program started
};
extern roost_state roost;

void track_roost_pool_create(void);
void track_roost_clear(void);
void track_roost_seed(uint64_t seed);
unsigned track_roost_random(void);
// The per-tic limit for the density.
int track_roost_limit(void);
// One wheel's contact: emits for every roost type of the ground under it.
void track_roost_emit(const roost_contact *contact, int limit, double max_angle, int tic);
void track_roost_update(void);
// Emits what the tires queued (their contacts of this tic).
void track_roost_emit_queued(int tic);
