// The state digest the determinism tests pin: bodies, controls, the clock, the gate passes and
// the random state of whatever drives each rider.
#include "race/race.h"

#include "base/zv_sha1.h"
#include "bike/bike.h"

// Every slot is hashed, present or not: a slot without a bike still adds its progress, its passes
// and a random word, so the digest depends on RACE_SLOTS. Body state goes in as raw dReal bytes
// (position, the 12-value rotation and both velocities), so equal states must match bit for bit.
void race_state_hash(const uint32_t *robot_random, char hex[41]) {
    zv_sha1_ctx c;
    zv_sha1_init(&c);
    zv_sha1_update(&c, &race.tic, sizeof race.tic);
    zv_sha1_update(&c, &race.gate_drop_tic, sizeof race.gate_drop_tic);
    for (int s = 0; s < RACE_SLOTS; s++) {
        const bike_record *b = &bike_world.bikes[s];
        if (b->present)
            for (int i = 0; i < BIKE_BODIES; i++) {
                zv_sha1_update(&c, dBodyGetPosition(b->body[i]), 3 * sizeof(dReal));
                zv_sha1_update(&c, dBodyGetRotation(b->body[i]), 12 * sizeof(dReal));
                zv_sha1_update(&c, dBodyGetLinearVel(b->body[i]), 3 * sizeof(dReal));
                zv_sha1_update(&c, dBodyGetAngularVel(b->body[i]), 3 * sizeof(dReal));
            }
        if (b->present) zv_sha1_update(&c, &b->ctl, sizeof b->ctl);
        const race_rider *r = &race.riders[s];
        zv_sha1_update(&c, &r->progress, sizeof r->progress);
        for (int p = 0; p < r->progress && p < r->pass_cap; p++)
            zv_sha1_update(&c, &r->pass[p], sizeof r->pass[p]);
        // With no robot_random, each slot hashes 0, which keeps the byte layout the same.
        uint32_t rng = robot_random ? robot_random[s] : 0;
        zv_sha1_update(&c, &rng, sizeof rng);
    }
    uint8_t digest[ZV_SHA1_SIZE];
    zv_sha1_final(&c, digest);
    zv_sha1_hex(digest, hex);
}
