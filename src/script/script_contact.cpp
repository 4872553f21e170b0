// Natives that read where the wheels meet the ground: penetration depth, contact point, the
// velocity of the wheel's material there (the tyre's sliding speed) and of the contact point
// without the wheel's spin. Both wheels of a rider are computed at most once per tic, on the
// first query, and every query of that tic answers from the result.
#include <cstring>

#include "bike/bike.h"
#include "race/race.h"
#include "script/script_internal.h"

namespace {

struct wheel_contact {
    int touching;
    float depth;
    float pos[3], slip[3], vel[3];
};

struct rider_contacts {
    int valid;
    int tic;
    wheel_contact wheel[2]; // front, rear
};

rider_contacts g_contacts[RACE_SLOTS];

void wheel_compute(const bike_tire *t, wheel_contact *out) {
    memset(out, 0, sizeof *out);
    if (!t->wheel) return;
    const dReal *c = dBodyGetPosition(t->wheel), *r = dBodyGetRotation(t->wheel);
    double centre[3] = {c[0], c[1], c[2]}, axle[3];
    for (int i = 0; i < 3; i++)
        axle[i] = r[i * 4] * t->axle_local[0] + r[i * 4 + 1] * t->axle_local[1] +
                  r[i * 4 + 2] * t->axle_local[2];
    bike_tire_hit hit;
    if (!bike_tire_collide(centre, axle, t->R, t->r, BIKE_TIRE_DEEPEST, &hit) || !(hit.depth > 0))
        return;
    out->touching = 1;
    out->depth = (float)hit.depth;
    dVector3 slip;
    dBodyGetPointVel(t->wheel, hit.pos[0], hit.pos[1], hit.pos[2], slip);
    // The contact point carried along with the wheel, its spin about the axle left out.
    const dReal *v = dBodyGetLinearVel(t->wheel), *w = dBodyGetAngularVel(t->wheel);
    double spin = w[0] * axle[0] + w[1] * axle[1] + w[2] * axle[2];
    double wo[3] = {w[0] - spin * axle[0], w[1] - spin * axle[1], w[2] - spin * axle[2]};
    double d[3] = {hit.pos[0] - centre[0], hit.pos[1] - centre[1], hit.pos[2] - centre[2]};
    double cross[3] = {wo[1] * d[2] - wo[2] * d[1], wo[2] * d[0] - wo[0] * d[2],
                       wo[0] * d[1] - wo[1] * d[0]};
    for (int i = 0; i < 3; i++) {
        out->pos[i] = (float)hit.pos[i];
        out->slip[i] = (float)slip[i];
        out->vel[i] = (float)(v[i] + cross[i]);
    }
}

// The wheel's contact of this tic; null for an empty slot.
const wheel_contact *contact_of(int slot, int wheel) {
    if (slot < 0 || slot >= RACE_SLOTS || !race.present[slot]) return nullptr;
    const bike_record *b = &bike_world.bikes[slot];
    if (!b->present) return nullptr;
    rider_contacts &rc = g_contacts[slot];
    if (!rc.valid || rc.tic != race.tic) {
        wheel_compute(&b->tire[0], &rc.wheel[0]);
        wheel_compute(&b->tire[1], &rc.wheel[1]);
        rc.valid = 1;
        rc.tic = race.tic;
    }
    return &rc.wheel[wheel];
}

duk_ret_t depth(duk_context *ctx, int wheel) {
    const wheel_contact *c = contact_of(script_arg_int(ctx, 0), wheel);
    return script_return_number(ctx, c && c->touching ? c->depth : 0.0);
}

// A vector of the contact into the output array; 0 and nothing written when not touching.
duk_ret_t vector(duk_context *ctx, int wheel, int which) {
    const wheel_contact *c = contact_of(script_arg_int(ctx, 0), wheel);
    if (!c || !c->touching) return script_return_number(ctx, 0);
    const float *v = which == 0 ? c->pos : which == 1 ? c->slip : c->vel;
    script_put_array(ctx, 1, v, 3);
    return script_return_number(ctx, 1);
}

duk_ret_t get_front_contact_depth(duk_context *ctx) {
    return depth(ctx, 0);
}
duk_ret_t get_front_contact_position(duk_context *ctx) {
    return vector(ctx, 0, 0);
}
duk_ret_t get_front_contact_slip(duk_context *ctx) {
    return vector(ctx, 0, 1);
}
duk_ret_t get_front_contact_velocity(duk_context *ctx) {
    return vector(ctx, 0, 2);
}
duk_ret_t get_rear_contact_depth(duk_context *ctx) {
    return depth(ctx, 1);
}
duk_ret_t get_rear_contact_position(duk_context *ctx) {
    return vector(ctx, 1, 0);
}
duk_ret_t get_rear_contact_slip(duk_context *ctx) {
    return vector(ctx, 1, 1);
}
duk_ret_t get_rear_contact_velocity(duk_context *ctx) {
    return vector(ctx, 1, 2);
}

} // namespace

void script_contacts_forget(void) {
    memset(g_contacts, 0, sizeof g_contacts);
}

const script_native script_contact_natives[] = {
    {"get_front_contact_depth", get_front_contact_depth, 1},
    {"get_front_contact_position", get_front_contact_position, 2},
    {"get_front_contact_slip", get_front_contact_slip, 2},
    {"get_front_contact_velocity", get_front_contact_velocity, 2},
    {"get_rear_contact_depth", get_rear_contact_depth, 1},
    {"get_rear_contact_position", get_rear_contact_position, 2},
    {"get_rear_contact_slip", get_rear_contact_slip, 2},
    {"get_rear_contact_velocity", get_rear_contact_velocity, 2},
    {nullptr, nullptr, 0},
};
