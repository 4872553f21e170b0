/*
 * Builds a headless riding harness around the race tic: a ground (flat, or the default track's
 * terrain), a freshly made physics world with the stock shapes, and an open race in which every
 * present bike counts as a local rider. A caller loads a ground first, since both loaders rebuild
 * the world and so drop earlier bikes. It then creates a bike, drives it tic by tic with control
 * vectors and reads back samples, and finally tears everything down with scenes_ride_end. The
 * shared state is the global race and bike_world records; each step copies bike presence from the
 * world into the race before session_tic.
 */
#include "scenes/scenes_ride.h"

#include "bike/bike_input_ride.h"
#include "bike/bike_setup.h"
#include "bike/bike_tire_ride.h"
#include "race/race.h"
#include "session/session.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "track/track_roost.h"
#include "track/track_terrain.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Any previous world and its bikes are destroyed before the new one is built, so no bike from an
// earlier ground survives. bodies_only is cleared so the update runs the rider's controls, the
// engine and the aids, and the race restarts with the gate already down.
void begin_world(void) {
    bike_world_destroy();
    bike_world_create();
    bike_shape_register_stock();
    bike_world.bodies_only = 0;
    scenes_ride_race_reset(1);
}

} // namespace

void scenes_ride_race_reset(int race_on) {
    // race_free runs before the struct is zeroed, so whatever it releases is still reachable
    // through race.
    race_free();
    memset(&race, 0, sizeof race);
    race.gate_drop_tic = race_on ? 0 : 1 << 30;
    race.lap_total = race.halfway_lap = RACE_UNSET;
    race.viewed_slot = RACE_NONE;
    bike_world.tic = 0;
    bike_world.gate_drop_tic = race_on ? 0 : -1;
}

void scenes_ride_step(void) {
    for (int s = 0; s < RACE_SLOTS; s++) {
        // Presence is copied again each tic, so bikes created or destroyed between tics join or
        // leave the race. Every present bike is set to RACE_LOCAL, overwriting any status the race
        // gave it.
        race.present[s] = bike_world.bikes[s].present;
        if (race.present[s]) race.status[s] = RACE_LOCAL;
    }
    session_tic();
}

void scenes_ride_flat(int n, float spacing) {
    track_terrain_create(n, spacing, nullptr);
    begin_world();
}

int scenes_ride_default_track(const char *binary_dir, double *x, double *z, double *heading) {
    static std::string home;
    // The temporary data home is made once per process and removed at exit. Later calls reuse it
    // and only rebuild the data index.
    if (home.empty()) {
        char h[] = "/tmp/zv_ride_home_XXXXXX";
        if (!mkdtemp(h)) return 0;
        home = h;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(home, ignored);
        });
    }
    setenv("ZV_HOME", binary_dir, 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    // The index is freed, and the root reset, before rebuilding, so the rebuilt index follows the
    // environment variables just set.
    data_index_free();
    data_root_reset();
    data_index_build();
    if (!track_terrain_load("@tracks/pinehollow")) return 0;
    data_file *f = data_open("@tracks/pinehollow/centerline", "rb");
    if (!f) return 0;
    int version = 0, points = 0;
    float length = 0;
    // With a point count above 8, the eight rows read below exist.
    int ok = data_scanf(f, "centerline %d points %d length %f", &version, &points, &length) == 3 &&
             points > 8 && points < 1000000;
    std::vector<float> p;
    for (int i = 0; ok && i < 8; i++) {
        float v[4];
        ok = data_scanf(f, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) == 4;
        p.insert(p.end(), v, v + 4);
    }
    data_close(f);
    if (!ok) return 0;
    *x = p[0];
    *z = p[2];
    // The heading points from the first centerline point toward the eighth. For example, if the
    // eighth lies 10 ft further along -z: dx = 0, dz = -10, atan2(0, 10) = 0, so the bike faces
    // -z.
    double dx = p[7 * 4] - p[0], dz = p[7 * 4 + 2] - p[2];
    *heading = std::atan2(-dx, -dz);
    begin_world();
    return 1;
}

bike_record *scenes_ride_bike(const char *model, double x, double z, double heading, int arcade) {
    bike_record *b = bike_create(0, model, 1);
    if (!b) return nullptr;
    static bike_setup s; // large; zeroed before init
    s = bike_setup{};
    bike_setup_init(&s);
    s.choice[SETUP_ARCADE] = arcade ? 1 : 0;
    bike_apply_setup(b, &s);
    bike_setup_free(&s);
    bike_place(b, x, z, heading);
    return b;
}

// Speed is the length of the frame's linear velocity. For heading, a forward axis of (-1, 0, 0)
// gives atan2(1, 0) = pi/2, a quarter turn left.
void scenes_ride_sample(const bike_record *b, ride_sample *out) {
    dBodyID f = b->body[BIKE_FRAME];
    const dReal *v = dBodyGetLinearVel(f);
    const dReal *p = dBodyGetPosition(f);
    const dReal *w = dBodyGetAngularVel(f);
    out->tic = bike_world.tic;
    out->speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    out->rpm = bike_engine_rpm(&b->engine);
    out->gear = b->engine.gear;
    out->roll = bike_roll(f);
    out->crashed = bike_crashed(b);
    for (int k = 0; k < 3; k++)
        out->pos[k] = p[k];
    dVector3 fwd;
    dBodyVectorToWorld(f, 0, 0, -1, fwd);
    // Heading as placement uses it: 0 faces -z, positive turns toward -x (left).
    out->heading = std::atan2(-fwd[0], -fwd[2]);
    out->yaw_rate = w[1];
}

void scenes_ride_tic(bike_record *b, const float controls[BIKE_INPUT_CHANNELS], ride_sample *out) {
    // Controls go in before the step that uses them, and the sample is taken after erosion, so it
    // reflects the tic just run.
    bike_input_apply_values(b, controls);
    scenes_ride_step();
    // The tires' erosion samples come from the contact forces of the step just taken.
    bike_tire_erode_bike(b);
    if (out) scenes_ride_sample(b, out);
}

bool scenes_ride_finite(const bike_record *b) {
    for (int i = 0; i < BIKE_BODIES; i++) {
        const dReal *vals[4] = {dBodyGetPosition(b->body[i]), dBodyGetQuaternion(b->body[i]),
                                dBodyGetLinearVel(b->body[i]), dBodyGetAngularVel(b->body[i])};
        // The quaternion has four components; position and the two velocities have three each.
        for (int k = 0; k < 4; k++)
            for (int j = 0; j < (k == 1 ? 4 : 3); j++)
                if (!std::isfinite(vals[k][j])) return false;
    }
    return std::isfinite(b->engine.omega) && std::isfinite(b->engine.phi);
}

void scenes_ride_end(void) {
    // The stroke and roost queues are emptied before the world and terrain go, so nothing left
    // queued from this ride carries into the next.
    bike_erosion_stroke_clear();
    track_roost_queue_clear();
    bike_world_destroy();
    track_terrain_free();
}
