// Body collisions between spheres: the contact rule and its three modes, tires and part shapes
// against object shapes and against other bikes, and what a touch does to the riders.
#include "bike/bike_collide.h"

#include <cmath>
#include <cstring>

// Raised once for each knock-level increase in bike_against_bike, across every bike; nothing here
// resets it.
int bike_knocks;

namespace {

// Clamps the penalty force in FORCE mode in both directions, so one deep or fast overlap cannot
// fling a body.
const double FORCE_LIMIT = 1000;  // lbf, penalty forces
// Example: a spring of 25000 at depth 0.2 gives 5000, which is above 2500, so the spring becomes
// 2500 / 0.2 = 12500, and spring x depth stays at 2500.
const double DEPTH_SPRING = 2500; // k x e above this reduces k to 2500 / e
// The surface given to every tube sphere that bike_tire_shape builds.
const double TIRE_FRICTION = 1, TIRE_SPRING = 25000, TIRE_DAMPING = 2500;
// Compared as a square against the rider's squared speed relative to the object.
const double CRASH_SPEED = 20; // ft/s, rider against an object

double dot3(const double *a, const double *b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Squared length of a float vector, summed in double.
double dot3_f(const float *a) {
    return (double)a[0] * a[0] + (double)a[1] * a[1] + (double)a[2] * a[2];
}

// Velocity of the body at world point p. A static (null) body gives zero, so a relative velocity
// against the world is just the moving body's own.
void point_velocity(dBodyID body, const double *p, double *v) {
    if (!body) {
        v[0] = v[1] = v[2] = 0;
        return;
    }
    dVector3 out;
    dBodyGetPointVel(body, p[0], p[1], p[2], out);
    v[0] = out[0], v[1] = out[1], v[2] = out[2];
}

// World centre = rot (row-major) x local centre + shape pos. Radius, surface and moving body are
// copied from the shape.
void place(const bike_placed_shape *s, const data_sphere *sp, bike_world_sphere *out) {
    const double *r = s->rot;
    for (int k = 0; k < 3; k++)
        out->pos[k] = r[k * 3] * sp->centre[0] + r[k * 3 + 1] * sp->centre[1] +
                      r[k * 3 + 2] * sp->centre[2] + s->pos[k];
    out->radius = sp->radius;
    out->friction = sp->friction;
    out->spring = sp->spring;
    out->damping = sp->damping;
    out->body = s->body;
}

// Compares squared distances to avoid a sqrt; exactly at reach counts as near. A NaN makes the
// comparison false, so non-finite positions are never ruled out here.
int far_apart(const double *a, const double *b, double reach) {
    double d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    return dot3(d, d) > reach * reach;
}

// Index i pairs body slot part_bodies[i] with bit part_bits[i]. The index list in
// bike_against_object and the i/j == 1 or 2 wheel checks in bike_against_bike rely on this order.
const int part_bodies[BIKE_BODIES] = {BIKE_FRAME,      BIKE_FRONT_WHEEL, BIKE_REAR_WHEEL,
                                      BIKE_FORK_UPPER, BIKE_FORK_LOWER,  BIKE_SWINGARM,
                                      BIKE_RIDER};
const int part_bits[BIKE_BODIES] = {BIKE_PART_FRAME,      BIKE_PART_FRONT_TIRE, BIKE_PART_REAR_TIRE,
                                    BIKE_PART_FORK_UPPER, BIKE_PART_FORK_LOWER, BIKE_PART_SWINGARM,
                                    BIKE_PART_RIDER};

} // namespace

// cfm = 1 / (c + h k) and erp = h k / (c + h k). Example: k 25000, c 2500, h 0.01 gives den 2750,
// cfm about 3.6e-4 and erp 250 / 2750, about 0.09. The negated test also catches a NaN
// denominator.
void bike_contact_softness(double k, double c, double h, double *cfm, double *erp) {
    double den = c + h * k;
    if (!(den > 1e-3)) den = 1e-3;
    *cfm = 1.0 / den;
    *erp = h * k * *cfm;
    // Negative or NaN erp becomes 0, and erp above 1 becomes 1.
    if (!(*erp >= 0)) *erp = 0;
    if (*erp > 1) *erp = 1;
}

int bike_sphere_contact(const bike_world_sphere *a, const bike_world_sphere *b, int mode,
                        bike_contact_result *out) {
    // Offset from a to b, so the normal below points toward b.
    double dv[3] = {b->pos[0] - a->pos[0], b->pos[1] - a->pos[1], b->pos[2] - a->pos[2]};
    double d2 = dot3(dv, dv);
    double reach = a->radius + b->radius;
    if (!(d2 < reach * reach)) return 0; // also refuses non-finite positions
    // Two static spheres report a touch but make no contact, and out is left unwritten.
    if (!a->body && !b->body) return 1;
    double rmin = a->radius < b->radius ? a->radius : b->radius;
    // Coinciding centres: touching, but no direction to push along.
    if (d2 < 1.0 / 256 && (d2 < rmin * rmin / 256 || d2 < 1e-18)) {
        // A zeroed result has depth 0, so bike_tire_shape never takes it as its deepest contact.
        if (out) memset(out, 0, sizeof *out);
        return 1;
    }
    double d = sqrt(d2);
    bike_contact_result c;
    // Example: radii 1 and 0.5 with centres 1.2 apart give depth 0.3. The point lies 0.85 from a
    // along the normal, the middle of the overlap.
    c.depth = reach - d;
    for (int k = 0; k < 3; k++) {
        c.normal[k] = dv[k] / d;
        c.point[k] = a->pos[k] + c.normal[k] * (a->radius - c.depth / 2);
    }
    // Each surface value takes the softer (smaller) of the two spheres' values.
    c.friction = a->friction < b->friction ? a->friction : b->friction;
    c.spring = a->spring < b->spring ? a->spring : b->spring;
    if (c.spring * c.depth > DEPTH_SPRING) c.spring = DEPTH_SPRING / c.depth;
    c.damping = a->damping < b->damping ? a->damping : b->damping;
    if (out) *out = c;
    // JOINT mode needs both the world and the contact group; without them only out is filled. TEST
    // mode passes both branches and only reports.
    if (mode == BIKE_CONTACT_JOINT && bike_world.world && bike_world.contacts) {
        dContact ct;
        memset(&ct, 0, sizeof ct);
        ct.surface.mode = dContactSoftERP | dContactSoftCFM | dContactApprox1;
        ct.surface.mu = c.friction;
        bike_contact_softness(c.spring, c.damping, bike_tic, &ct.surface.soft_cfm,
                              &ct.surface.soft_erp);
        for (int k = 0; k < 3; k++) {
            ct.geom.pos[k] = c.point[k];
            ct.geom.normal[k] = c.normal[k];
        }
        ct.geom.depth = c.depth;
        dJointID j = dJointCreateContact(bike_world.world, bike_world.contacts, &ct);
        // b is attached first and a second, in step with the a-to-b normal. A null body attaches
        // the joint to the static world.
        dJointAttach(j, b->body, a->body);
    } else if (mode == BIKE_CONTACT_FORCE) {
        double va[3], vb[3];
        point_velocity(a->body, c.point, va);
        point_velocity(b->body, c.point, vb);
        // Spring term plus damping on the closing speed: a's speed along the normal minus b's is
        // how fast they approach. A positive f pushes b along the normal and a against it.
        double f = c.spring * c.depth + c.damping * (dot3(va, c.normal) - dot3(vb, c.normal));
        // A non-finite force is dropped, but the touch is still reported.
        if (!std::isfinite(f)) return 1;
        if (f > FORCE_LIMIT) f = FORCE_LIMIT;
        if (f < -FORCE_LIMIT) f = -FORCE_LIMIT;
        // A disabled body receives no force.
        if (b->body && dBodyIsEnabled(b->body))
            dBodyAddForceAtPos(b->body, f * c.normal[0], f * c.normal[1], f * c.normal[2],
                               c.point[0], c.point[1], c.point[2]);
        if (a->body && dBodyIsEnabled(a->body))
            dBodyAddForceAtPos(a->body, -f * c.normal[0], -f * c.normal[1], -f * c.normal[2],
                               c.point[0], c.point[1], c.point[2]);
    }
    return 1;
}

// Keeps the 3x3 part of ODE's 3x4 rotation and drops the padding column, giving the row-major rot
// that place() expects.
bike_placed_shape bike_shape_on_body(const data_shape *shape, dBodyID body) {
    bike_placed_shape s;
    s.shape = shape;
    s.body = body;
    const dReal *p = dBodyGetPosition(body);
    const dReal *r = dBodyGetRotation(body); // 3 x 4, row-major
    for (int k = 0; k < 3; k++) {
        s.pos[k] = p[k];
        for (int j = 0; j < 3; j++)
            s.rot[k * 3 + j] = r[k * 4 + j];
    }
    return s;
}

int bike_tire_shape(bike_tire *t, const bike_placed_shape *s, int mode) {
    if (!t->wheel || !s->shape || s->shape->count <= 0) return 0;
    const dReal *cp = dBodyGetPosition(t->wheel);
    double c[3] = {cp[0], cp[1], cp[2]};
    // The wheel can reach only ring R plus tube r from its hub, plus the shape's bound.
    if (far_apart(c, s->pos, t->R + t->r + s->shape->bound)) return 0;
    dVector3 ax;
    // The projection below removes the axle component fully only when this vector has unit length.
    dBodyVectorToWorld(t->wheel, t->axle_local[0], t->axle_local[1], t->axle_local[2], ax);
    double axle[3] = {ax[0], ax[1], ax[2]};
    int touching = 0;
    bike_contact_result deepest = {};
    for (int i = 0; i < s->shape->count; i++) {
        bike_world_sphere sp;
        place(s, &s->shape->spheres[i], &sp);
        // The sphere's offset from the hub is projected onto the wheel plane. The nearest point of
        // the ring in that direction is where the tube sphere goes. Example: R 1 with a sphere 2
        // ft ahead of the hub puts the tube sphere 1 ft ahead.
        double v[3] = {sp.pos[0] - c[0], sp.pos[1] - c[1], sp.pos[2] - c[2]};
        double along = dot3(v, axle);
        for (int k = 0; k < 3; k++)
            v[k] -= along * axle[k];
        double len = sqrt(dot3(v, v));
        if (!(len > 1e-9)) {
            // On the axle: any direction in the wheel plane serves; the wheel's own up first.
            dVector3 up;
            dBodyVectorToWorld(t->wheel, 0, 1, 0, up);
            v[0] = up[0], v[1] = up[1], v[2] = up[2];
            along = dot3(v, axle);
            for (int k = 0; k < 3; k++)
                v[k] -= along * axle[k];
            len = sqrt(dot3(v, v));
            // When the wheel's up is also along the axle, this sphere is skipped.
            if (!(len > 1e-9)) continue;
        }
        bike_world_sphere tire;
        for (int k = 0; k < 3; k++)
            tire.pos[k] = c[k] + v[k] / len * t->R;
        tire.radius = t->r;
        tire.friction = TIRE_FRICTION;
        tire.spring = TIRE_SPRING;
        tire.damping = TIRE_DAMPING;
        tire.body = t->wheel;
        bike_contact_result r;
        // The object sphere is a and the tube is b, so the normal points from the shape into the
        // tire.
        if (!bike_sphere_contact(&sp, &tire, mode, &r)) continue;
        touching = 1;
        // deepest starts at depth 0, so only a positive depth replaces it.
        if (r.depth > deepest.depth) deepest = r;
    }
    // A tire off the ground carries this contact as its own, so the tire's contact data (roost,
    // sound, readouts) see what it touches.
    if (deepest.depth > 0 && !(t->depth > 0)) {
        for (int k = 0; k < 3; k++) {
            t->pos[k] = deepest.point[k];
            t->normal[k] = deepest.normal[k];
        }
        // Stores the wheel's velocity at the contact point, not the hub's.
        point_velocity(t->wheel, t->pos, t->vel);
        t->depth = deepest.depth;
    }
    return touching;
}

int bike_shape_shape(const bike_placed_shape *a, const bike_placed_shape *b, int mode) {
    if (!a->shape || !b->shape || a->shape->count <= 0 || b->shape->count <= 0) return 0;
    if (far_apart(a->pos, b->pos, a->shape->bound + b->shape->bound)) return 0;
    // b's spheres are placed when the first of a's comes within reach of b's bound: parts whose
    // bounds overlap while no sphere of one reaches the other are common, and cheap that way.
    bike_world_sphere sb[DATA_SHAPE_MAX_SPHERES];
    bool placed = false;
    int touching = 0;
    for (int i = 0; i < a->shape->count; i++) {
        bike_world_sphere sa;
        place(a, &a->shape->spheres[i], &sa);
        // Skips a sphere of a that cannot reach b's bounding sphere around b->pos.
        if (far_apart(sa.pos, b->pos, sa.radius + b->shape->bound)) continue;
        if (!placed) {
            for (int j = 0; j < b->shape->count; j++)
                place(b, &b->shape->spheres[j], &sb[j]);
            placed = true;
        }
        for (int j = 0; j < b->shape->count; j++)
            if (bike_sphere_contact(&sa, &sb[j], mode, nullptr)) touching = 1;
    }
    return touching;
}

namespace {

// A wheel's spokes against another bike's part. The tire test sees only the ring, so a part
// could pass between ring and hub and thread a handlebar through the wheel, hooking the two
// bikes together; the wheel's spheres inside the ring (its hub) meet the part as spheres.
int wheel_spokes_shape(const bike_placed_shape *wheel, const bike_tire *t,
                       const bike_placed_shape *s, int mode) {
    if (!wheel->shape || !s->shape || s->shape->count <= 0) return 0;
    // A part must come within ring radius R of the hub to meet spokes.
    if (far_apart(wheel->pos, s->pos, t->R + s->shape->bound)) return 0;
    data_sphere spokes[DATA_SHAPE_MAX_SPHERES];
    data_shape hub = {0, 0, spokes, nullptr};
    for (int i = 0; i < wheel->shape->count; i++) {
        const data_sphere *sp = &wheel->shape->spheres[i];
        // Reach is the sphere's distance from the wheel origin plus its radius. Example with R 1:
        // a centre 0.5 off with radius 0.3 reaches 0.8 and is kept; with radius 0.6 it reaches 1.1
        // and is left to the tire test.
        double reach = sqrt(dot3_f(sp->centre)) + sp->radius;
        if (!(reach < t->R)) continue;
        spokes[hub.count++] = *sp;
        if (reach > hub.bound) hub.bound = (float)reach;
    }
    if (!hub.count) return 0;
    // Same placement as the wheel with only the shape swapped. hub and spokes are local, so they
    // live only for this call.
    bike_placed_shape h = *wheel;
    h.shape = &hub;
    return bike_shape_shape(&h, s, mode);
}

} // namespace

// How far any part's spheres reach from the frame's centre this tic.
double bike_reach(const bike_record *b) {
    const dReal *f = dBodyGetPosition(b->body[BIKE_FRAME]);
    double reach = 0;
    for (int i = 0; i < BIKE_BODIES; i++) {
        if (!b->shape[i]) continue;
        const dReal *p = dBodyGetPosition(b->body[i]);
        double d[3] = {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
        // Each body's distance from the frame plus its shape's bound; the largest of these is the
        // reach.
        double r = sqrt(dot3(d, d)) + b->shape[i]->bound;
        if (r > reach) reach = r;
    }
    return reach;
}

double bike_frame_speed(const bike_record *b) {
    const dReal *v = dBodyGetLinearVel(b->body[BIKE_FRAME]);
    return sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

int bike_against_object(bike_record *b, bike_object *o, int tic) {
    if (!b->present || !o->shape || o->shape->count <= 0) return 0;
    bike_placed_shape os;
    os.shape = o->shape;
    // The object's pose is copied into a placed shape. A static object keeps body 0.
    memcpy(os.pos, o->pos, sizeof os.pos);
    memcpy(os.rot, o->rot, sizeof os.rot);
    os.body = o->body;
    const dReal *fp = dBodyGetPosition(b->body[BIKE_FRAME]);
    double f[3] = {fp[0], fp[1], fp[2]};
    // The whole bike fits in 8 ft of its frame.
    if (far_apart(f, o->pos, 8 + o->shape->bound)) return 0;
    int bits = 0;
    // Tires run first, and a tire off the ground takes this object's contact into its record.
    if (bike_tire_shape(&b->tire[0], &os, BIKE_CONTACT_JOINT)) bits |= BIKE_PART_FRONT_TIRE;
    if (bike_tire_shape(&b->tire[1], &os, BIKE_CONTACT_JOINT)) bits |= BIKE_PART_REAR_TIRE;
    // Indices into part_bodies that skip 1 and 2, the wheels, which the tire tests cover.
    static const int parts[5] = {0, 3, 4, 5, 6};
    for (int i : parts) {
        int body = part_bodies[i];
        if (!b->shape[body]) continue;
        bike_placed_shape ps = bike_shape_on_body(b->shape[body], b->body[body]);
        if (bike_shape_shape(&ps, &os, BIKE_CONTACT_JOINT)) bits |= part_bits[i];
    }
    if (!bits) return 0;
    o->touch_tic = tic;
    // Only a rider not already crashed can crash here. The speed is taken relative to the object's
    // velocity at the rider's centre, which is zero for a static object.
    if ((bits & BIKE_PART_RIDER) && !bike_crashed(b)) {
        const dReal *rp = dBodyGetPosition(b->body[BIKE_RIDER]);
        const dReal *rv = dBodyGetLinearVel(b->body[BIKE_RIDER]);
        double p[3] = {rp[0], rp[1], rp[2]}, ov[3];
        point_velocity(o->body, p, ov);
        double rel[3] = {rv[0] - ov[0], rv[1] - ov[1], rv[2] - ov[2]};
        // Example: 25 ft/s relative gives 625, above 400, so the bike crashes.
        if (dot3(rel, rel) > CRASH_SPEED * CRASH_SPEED) bike_crash(b);
    }
    return bits;
}

int bike_against_bike(bike_record *a, bike_record *b, int mode, int tic) {
    if (!a->present || !b->present || a == b) return 0;
    const dReal *pa = dBodyGetPosition(a->body[BIKE_FRAME]);
    const dReal *pb = dBodyGetPosition(b->body[BIKE_FRAME]);
    double fa[3] = {pa[0], pa[1], pa[2]}, fb[3] = {pb[0], pb[1], pb[2]};
    // Most pairs are far apart: the frames farther than two whole bikes.
    if (far_apart(fa, fb, 16)) return 0;
    // The finer test, using both bikes' measured reaches.
    if (far_apart(fa, fb, bike_reach(a) + bike_reach(b))) return 0;
    bike_placed_shape sa[BIKE_BODIES], sb[BIKE_BODIES];
    for (int i = 0; i < BIKE_BODIES; i++) {
        int body = part_bodies[i];
        // Every slot is placed even without a shape; the shape tests return 0 for a null shape.
        sa[i] = bike_shape_on_body(a->shape[body], a->body[body]);
        sb[i] = bike_shape_on_body(b->shape[body], b->body[body]);
    }
    int bits_a = 0, bits_b = 0;
    for (int i = 0; i < BIKE_BODIES; i++)
        for (int j = 0; j < BIKE_BODIES; j++) {
            int touch;
            // A wheel meets the other bike as a tire and spokes where the other side is not a
            // wheel (both tests run: each makes its own contacts).
            if (i == 1 || i == 2)
                touch = j == 1 || j == 2
                            ? bike_shape_shape(&sa[i], &sb[j], mode)
                            : bike_tire_shape(&a->tire[i - 1], &sb[j], mode) |
                                  wheel_spokes_shape(&sa[i], &a->tire[i - 1], &sb[j], mode);
            else if (j == 1 || j == 2)
                touch = bike_tire_shape(&b->tire[j - 1], &sa[i], mode) |
                        wheel_spokes_shape(&sb[j], &b->tire[j - 1], &sa[i], mode);
            else
                touch = bike_shape_shape(&sa[i], &sb[j], mode);
            if (touch) {
                bits_a |= part_bits[i];
                bits_b |= part_bits[j];
            }
        }
    // Bits are set in pairs, so an empty bits_a means no part touched at all.
    if (!bits_a) return 0;
    const int front = BIKE_PART_FRONT_TIRE | BIKE_PART_FORK_LOWER;
    double va = bike_frame_speed(a), vb = bike_frame_speed(b);
    // A knock only rises. Repeating the same level counts nothing; for example 0 to 64 counts, 64
    // again does not, and then 128 counts.
    auto knock = [](bike_record *r, int level) {
        if (r->knock < level) {
            r->knock = level;
            r->knock_count++;
            bike_knocks++;
        }
    };
    // A head-on hit (both fronts touched) knocks each bike doing 10 ft/s or more at level 64.
    // Otherwise, a bike struck by the other's front at 5 ft/s or more, while itself doing 10 or
    // more, gets 128.
    if ((bits_a & front) && (bits_b & front)) {
        if (va >= 10) knock(a, 64);
        if (vb >= 10) knock(b, 64);
    } else if ((bits_a & front) && va >= 5 && vb >= 10) {
        knock(b, 128);
    } else if ((bits_b & front) && vb >= 5 && va >= 10) {
        knock(a, 128);
    }
    a->bike_contact_tic = tic;
    b->bike_contact_tic = tic;
    // a's part bits sit in the low byte and b's are shifted up 8.
    return bits_a | bits_b << 8;
}
