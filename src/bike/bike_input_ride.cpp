// Rider input and balance on a simulated bike: the local rider's controls, the steering law or
// arcade steering, backing up, dabbing and holding a stopped bike, realigning after a fall.
#include "bike/bike.h"
#include "base/zv_shared.h"
#include "bike/bike_input_ride.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

#include <cmath>

namespace {

const double PI = 3.14159265358979323846;
const double STOPPED_SPEED = 5.0;
const double DAB_SPEED_LIMIT = 15.0;

// The local player's sticky sit/dab toggle lives for the whole run.
bike_input_latch local_latch;

double frame_speed(const bike_record *b) {
    const dReal *v = dBodyGetLinearVel(b->body[BIKE_FRAME]);
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Unit steering axis in model coordinates (from the lower to the upper fork).
void steering_axis_model(const bike_record *b, double s[3]) {
    const bike_geometry *g = &b->m->geo;
    double l = 0;
    for (int k = 0; k < 3; k++) {
        s[k] = g->fork_upper_pos[k] - g->fork_lower_pos[k];
        l += s[k] * s[k];
    }
    l = std::sqrt(l);
    for (int k = 0; k < 3; k++)
        s[k] = l > 0 ? s[k] / l : (k == 1);
}

// A one-axis angular motor in the tic's joint group; rel 0 = world axis, 1 = frame axis.
void angular_motor(bike_record *b, int rel, double ax, double ay, double az, double rate,
                   double fmax) {
    if (!std::isfinite(rate) || !std::isfinite(fmax)) return;
    dJointID j = dJointCreateAMotor(bike_world.world, bike_world.contacts);
    dJointAttach(j, b->body[BIKE_FRAME], 0);
    dJointSetAMotorMode(j, dAMotorUser);
    dJointSetAMotorNumAxes(j, 1);
    // The motor takes its axis in world coordinates whatever rel says (rel only ties it to the
    // body afterwards), so a frame axis is turned into the world first.
    if (rel == 1) {
        dVector3 w;
        dBodyVectorToWorld(b->body[BIKE_FRAME], ax, ay, az, w);
        ax = w[0];
        ay = w[1];
        az = w[2];
    }
    dJointSetAMotorAxis(j, 0, rel, ax, ay, az);
    dJointSetAMotorParam(j, dParamVel, rate);
    dJointSetAMotorParam(j, dParamFMax, fmax);
}

// Pulls the frame's horizontal velocity toward (tx, tz) with at most gain lbf.
void pull_horizontal(bike_record *b, double tx, double tz, double gain) {
    const dReal *v = dBodyGetLinearVel(b->body[BIKE_FRAME]);
    double fx, fz;
    bike_input_hold_force(v[0] - tx, v[2] - tz, gain, &fx, &fz);
    if (fx != 0 || fz != 0) dBodyAddForce(b->body[BIKE_FRAME], fx, 0, fz);
}

// Runs only while the rider asks to back up below STOPPED_SPEED, and it forces sit_dab to 1 so the
// aids step then applies the dab force.
void back_up(bike_record *b) {
    int tic = bike_world.tic;
    b->ctl.sit_dab = 1.0f;
    int drop = bike_world.gate_drop_tic;
    // Until the gate drops (drop < 0), or before the first whole-second tic after the drop, the
    // push is active only in the first 128 of every 512 tics. (drop + T) / T * T is the drop
    // rounded down to a whole second, plus one second.
    if (drop < 0 ||
        tic < ((drop + zv::TICS_PER_SECOND) / zv::TICS_PER_SECOND) * zv::TICS_PER_SECOND) {
        // Waiting at the gate a rider only shuffles now and then.
        if ((tic & 511) >= 128) return;
    }
    double w = bike_input_backup_cycle(tic);
    dVector3 z;
    dBodyVectorToWorld(b->body[BIKE_FRAME], 0, 0, 1, z);
    double zl = std::hypot(z[0], z[2]);
    // The frame z axis is flattened onto the ground plane and normalised, and the horizontal
    // velocity is pulled toward 4 * w along it. A frame pointing straight up or down gives no
    // direction, so it gets no push.
    if (zl > 1e-6) pull_horizontal(b, 4 * w * z[0] / zl, 4 * w * z[2] / zl, 2000);
    // While backing, the steering input turns the bike about world y at up to pi/2 times the
    // input, scaled by the same cycle value w.
    angular_motor(b, 0, 0, 1, 0, w * (-b->ctl.steering * PI / 2), 2000);
}

void dab_when_stopped(bike_record *b, double v, double roll) {
    double u = b->applied.max_dab_speed;
    if (!bike_input_dab_active(v, u, roll)) return;
    bike_control_values *c = &b->ctl;
    // Idle means either throttle or clutch is fully off.
    int idle = c->throttle == 0.0f || c->clutch == 0.0f;
    // The dab amount moves only when the bike is idle, nearly stopped, or leaning past pi/16
    // (11.25 degrees). A rider on the gas at speed and upright keeps the current value.
    if (idle || v < STOPPED_SPEED || std::fabs(roll) > PI / 16)
        c->sit_dab = (float)bike_input_dab_amount(v, u, c->sit_dab);
    // Both tires must touch the ground. A bike held on one wheel keeps its brakes and is not
    // pulled to rest.
    if (v < STOPPED_SPEED && idle && b->tire[0].depth > 0 && b->tire[1].depth > 0) {
        c->front_brake = 1.0f;
        c->rear_brake = 1.0f;
        pull_horizontal(b, 0, 0, 1000);
    }
}

void arcade_steering(bike_record *b, double roll) {
    dBodyID f = b->body[BIKE_FRAME];
    const bike_applied *a = &b->applied;
    double steer = b->ctl.steering;
    double delta = dJointGetHingeAngle(b->joint[BIKE_JOINT_STEER]);
    const dReal *p = dBodyGetPosition(f);
    const dReal *v = dBodyGetLinearVel(f);
    // Only a bike with its front tire off the ground can take the airborne branch. Its position
    // one second ahead (p + v) is lowered by 16 and compared with the terrain height at that
    // point.
    if (b->tire[0].depth <= 0) {
        // Well clear of the ground a second ahead: centre the bars, steer directly.
        double y1 = p[1] + v[1] - 16.0;
        double ground = track_terrain_height((float)(p[0] + v[0]), (float)(p[2] + v[2]));
        if (y1 - ground >= 1.98) {
            // In the air, -50 * delta pulls the bars back to centre, and the direct steering term
            // adds the rider's input.
            bike_input_steering_torque(
                b, 1.5 * (-50.0 * delta + a->direct_steering * steer * a->steering_strength));
            return;
        }
    }
    // On the ground, a motor about the frame's own z axis drives the roll rate to the arcade lean
    // rate with at most 1000 torque. Then the steering torque is applied.
    angular_motor(b, 1, 0, 0, 1, bike_input_arcade_lean_rate(steer, roll, a->roll_damping), 1000);
    double rate = dJointGetHingeAngleRate(b->joint[BIKE_JOINT_STEER]);
    bike_input_steering_torque(b, bike_input_arcade_steer_torque(a->steering_strength, steer,
                                                                 bike_input_front_travel_angle(b),
                                                                 delta, rate));
    // A fin 20 ft behind the bike keeps it pointing along its path.
    dVector3 fin;
    dBodyGetRelPointVel(f, 0, 0, 20, fin);
    // The force opposes the whole velocity of that point. Sideways slip there swings the nose back
    // into line, and motion along the path is damped too.
    dBodyAddForceAtRelPos(f, -0.25 * fin[0], -0.25 * fin[1], -0.25 * fin[2], 0, 0, 20);
}

void simulation_steering(bike_record *b, double roll) {
    bike_steer_state s;
    const bike_tire *ft = &b->tire[0];
    dBodyID fw = b->body[BIKE_FRONT_WHEEL];
    const dReal *wp = dBodyGetPosition(fw);
    s.steering = b->ctl.steering;
    s.roll = roll;
    s.roll_rate = bike_input_roll_rate(b);
    s.steer_angle = dJointGetHingeAngle(b->joint[BIKE_JOINT_STEER]);
    s.front_rate = dJointGetHingeAngleRate(b->joint[BIKE_JOINT_FRONT_AXLE]);
    s.front_radius = ft->R + ft->r;
    s.speed = frame_speed(b);
    s.front_contact = ft->depth > 0;
    const tiles_type *t = track_tiles_type_at((float)wp[0], (float)wp[2]);
    s.mu0 = t ? t->friction_coef[0] : 1.0;
    // Clearance is the front wheel centre's height above the terrain minus R + r, so it is zero or
    // less once the tire reaches the ground.
    s.clearance = wp[1] - track_terrain_height((float)wp[0], (float)wp[2]) - s.front_radius;
    s.travel_angle = bike_input_front_travel_angle(b);
    s.knock = b->knock;
    double m = b->landing_mult;
    // landing_mult is carried across tics through this pointer. It is narrowed back to float after
    // the call.
    bike_steer_result r = bike_input_steer(&b->applied, &s, &m, bike_tic);
    b->landing_mult = (float)m;
    // lock_indicator is stored for dab_force, which runs later in the aids step and passes it on
    // to the dab law.
    b->lock_indicator = (float)r.lock_indicator;
    bike_input_steering_torque(b, r.torque);
}

// Turns a stopped, propped bike toward its target. Returns 1 when the dab force should follow.
int realign(bike_record *b, double roll) {
    double a = std::fabs(roll);
    // A return of 1 lets the caller go on to the dab force. These early returns cover three cases:
    // realign is off, the rider is backing up more than 0.125, or the roll is outside pi/8 to 0.35
    // pi. A missing target (realign_ok) also returns 1.
    if (!(b->applied.flags & BIKE_FLAG_REALIGN) || b->ctl.back_up > 0.125f) return 1;
    if (a < PI / 8 || a > 0.35 * PI || !b->realign_ok) return 1;
    double tx = b->realign_x, tz = b->realign_z;
    dBodyID f = b->body[BIKE_FRAME];
    const dReal *p = dBodyGetPosition(f);
    dVector3 z;
    dBodyVectorToWorld(f, 0, 0, 1, z);
    double zl = std::hypot(z[0], z[2]);
    if (zl < 1e-6) return 1;
    double zx = z[0] / zl, zz = z[2] / zl;
    double ox = tx - p[0], oz = tz - p[2];
    // +z of the frame points rearward (the rear wheel sits at larger z), so F > 0 means the target
    // lies in front of the bike. P is its sideways offset.
    double F = -(ox * zx + oz * zz);
    // z_h turned 90 degrees about y: (zz, -zx).
    double P = ox * zz + oz * -zx;
    double fmax = 320.0 * b->total_mass;
    int ahead = F > 0 && std::fabs(P) < 0.25 * F;
    // Inside the cone |P| < F/4, the turning torque shrinks as the bike lines up. With F = 10 and
    // P = 1, fmax is scaled by 0.4. With P = 3 the bike is outside the cone and gets full torque.
    if (ahead) fmax *= std::fabs(4 * P / F);
    angular_motor(b, 0, 0, 1, 0, P >= 0 ? -PI / 2 : PI / 2, fmax);
    if (ahead) return 1;
    // Lifted off its tires while it turns.
    for (int w = 0; w < 2; w++)
        if (b->tire[w].depth > 0)
            dBodyAddForce(b->body[w == 0 ? BIKE_FRONT_WHEEL : BIKE_REAR_WHEEL], 0,
                          32.0 * b->total_mass, 0);
    // While it turns, each grounded wheel gets an upward 32 * total_mass push. The caller skips
    // the dab force, so it does not fight the turn.
    return 0;
}

void dab_force(bike_record *b, double v, double roll) {
    double u = b->applied.max_dab_speed;
    int front = b->tire[0].depth > 0, rear = b->tire[1].depth > 0;
    if (!front) {
        // The ground within the rider's reach (1 ft plus 4.5 ft around the rider's body).
        const dReal *rp = dBodyGetPosition(b->body[BIKE_RIDER]);
        double c[3] = {rp[0], rp[1], rp[2]};
        // With the front tire in the air, the dab goes on only if ground lies within 5.5 of the
        // rider body's centre.
        if (!bike_ground_within(c, 5.5)) return;
    }
    if (v > u) return;
    // Above DAB_SPEED_LIMIT, a dab needs both tires down and a roll of at least 0.5890486 (3 pi /
    // 16, 33.75 degrees).
    if (v > DAB_SPEED_LIMIT && (!front || !rear || std::fabs(roll) < 0.5890486)) return;
    // The dab pose rises by 8 * bike_tic per call and is capped at 1. It does this even in arcade
    // mode, where no force follows.
    b->ctl.dab_pose += (float)(8 * bike_tic);
    if (b->ctl.dab_pose > 1) b->ctl.dab_pose = 1;
    if (b->applied.arcade) return;
    if (v >= STOPPED_SPEED && b->knock > 0) return;
    if (v < STOPPED_SPEED && !realign(b, roll)) return;

    bike_dab_state s;
    s.roll = roll;
    s.roll_rate = bike_input_roll_rate(b);
    s.speed = v;
    s.steering = b->ctl.steering;
    s.back_up = b->ctl.back_up;
    s.lock_indicator = b->lock_indicator;
    s.max_dab_speed = u;
    s.roll_limit_angle = b->applied.roll_limit_angle;
    double e = bike_input_dab_force(&s);
    if (e == 0.0 || !std::isfinite(e)) return;
    dBodyID f = b->body[BIKE_FRAME];
    dVector3 up;
    dBodyVectorToWorld(f, 0, 1, 0, up);
    // If the frame's up axis is tilted past about 45 degrees (up[1] < 0.707), all of |e| lifts
    // straight up at frame point (0, 4, 0). Otherwise an eighth lifts, and e pushes sideways along
    // frame x at the same point.
    if (up[1] < 0.707) {
        dBodyAddForceAtRelPos(f, 0, std::fabs(e), 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(f, 0, std::fabs(e) / 8, 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(f, e, 0, 0, 0, 4, 0);
    }
}

} // namespace

int bike_input_may_realign(const bike_record *b) {
    if (!b->present || !(b->applied.flags & BIKE_FLAG_REALIGN)) return 0;
    // This matches realign's roll window and the stopped test. It does not check back_up or
    // realign_ok, which realign checks itself.
    double a = std::fabs(bike_roll(b->body[BIKE_FRAME]));
    return a >= PI / 8 && a <= 0.35 * PI && frame_speed(b) < STOPPED_SPEED;
}

double bike_input_roll_rate(const bike_record *b) {
    const dReal *w = dBodyGetAngularVel(b->body[BIKE_FRAME]);
    dVector3 local;
    dBodyVectorFromWorld(b->body[BIKE_FRAME], w[0], w[1], w[2], local);
    return local[2];
}

void bike_input_steering_torque(bike_record *b, double tau) {
    if (!std::isfinite(tau) || tau == 0.0) return;
    double s[3];
    steering_axis_model(b, s);
    dVector3 a;
    dBodyVectorToWorld(b->body[BIKE_FRAME], s[0], s[1], s[2], a);
    // Equal and opposite torques turn the front assembly against the frame about the fork axis
    // without adding net torque to the bike.
    dBodyAddTorque(b->body[BIKE_FRONT_WHEEL], tau * a[0], tau * a[1], tau * a[2]);
    dBodyAddTorque(b->body[BIKE_FRAME], -tau * a[0], -tau * a[1], -tau * a[2]);
}

double bike_input_front_travel_angle(const bike_record *b) {
    const dReal *v = dBodyGetLinearVel(b->body[BIKE_FRONT_WHEEL]);
    dVector3 local;
    // The front wheel's velocity is expressed in the upper fork's frame and passed with the y and
    // z parts of the steering axis.
    dBodyVectorFromWorld(b->body[BIKE_FORK_UPPER], v[0], v[1], v[2], local);
    double s[3];
    steering_axis_model(b, s);
    double vf[3] = {local[0], local[1], local[2]};
    return bike_input_travel_angle(vf, s[1], s[2]);
}

void bike_input_controls_step(bike_record *b) {
    // A crashed bike gets only the crashed control values, with no backing, dabbing or steering
    // this step.
    if (bike_crashed(b)) {
        bike_input_crashed(&b->ctl);
        return;
    }
    double v = frame_speed(b);
    double roll = bike_roll(b->body[BIKE_FRAME]);
    // Backing up and the automatic dab are exclusive. Backing wins whenever the bike is nearly
    // stopped and back_up is positive.
    int backing = b->ctl.back_up > 0.0f && v < STOPPED_SPEED;
    if (backing)
        back_up(b);
    else if (b->applied.flags & BIKE_FLAG_AUTO_DAB)
        dab_when_stopped(b, v, roll);
    if (b->applied.arcade)
        arcade_steering(b, roll);
    else
        simulation_steering(b, roll);
}

void bike_input_aids_step(bike_record *b) {
    // A crashed bike still moves its dab pose toward 1, but gets no dab force.
    if (bike_crashed(b)) {
        b->ctl.dab_pose += (float)(8 * bike_tic);
        if (b->ctl.dab_pose > 1) b->ctl.dab_pose = 1;
    } else if (b->ctl.sit_dab != 0.0f) {
        dab_force(b, frame_speed(b), bike_roll(b->body[BIKE_FRAME]));
    }
    // The earlier steps and the raw inputs can leave these values outside 0 to 1. They are clamped
    // here, at the end of the aids step.
    b->ctl.front_brake = (float)zv::clamp<double>(b->ctl.front_brake, 0, 1);
    b->ctl.rear_brake = (float)zv::clamp<double>(b->ctl.rear_brake, 0, 1);
    b->ctl.sit_dab = (float)zv::clamp<double>(b->ctl.sit_dab, 0, 1);
}

int bike_input_local_sticky(void) {
    return local_latch.sticky_on != 0;
}

void bike_input_apply_local(bike_record *b, const float inputs[BIKE_INPUT_CHANNELS],
                            int reverse_steering, int sticky_dab, int held) {
    int request =
        bike_input_apply(inputs, reverse_steering, sticky_dab, &local_latch, &b->ctl, bike_tic);
    if (held) {
        bike_input_hold(&b->ctl);
        // During the false-start hold, the shift request is dropped, so the gearbox sees no shift.
        request = 0;
    }
    if (bike_crashed(b)) bike_input_crashed(&b->ctl);
    // Shifting needs a model (b->m). Without one, the request is discarded.
    if (b->m) bike_engine_shift(&b->m->engine, &b->engine, request, bike_crashed(b));
}

void bike_input_apply_values(bike_record *b, const float inputs[BIKE_INPUT_CHANNELS]) {
    // A fresh zeroed latch on each call means no sticky toggle carries over between calls for
    // robots and remote riders.
    bike_input_latch latch = {0, 0.0f};
    int request = bike_input_apply(inputs, 0, 0, &latch, &b->ctl, bike_tic);
    if (bike_crashed(b)) bike_input_crashed(&b->ctl);
    if (b->m) bike_engine_shift(&b->m->engine, &b->engine, request, bike_crashed(b));
}
