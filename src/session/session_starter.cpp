// The starter lines ride: the race is put aside, a robot rides the planned path alone through
// the session's tic (learned as a human rider's laps), and the race comes back as it was.
#include "session/session.h"

#include <chrono>
#include <ctime>

#include "bike/bike.h"
#include "platform/platform.h"
#include "race/race.h"
#include "robot/robot.h"
#include "robot/robot_race.h"
#include "robot/robot_starter.h"
#include "track/track_gates.h"

namespace {

// The ride on the borrowed slot, the first lap and `laps` normal laps (more while a normal lap
// section still has no line); 0 when the rider could not get round (the problem is set).
int ride(const robot_starter_path *path, int laps) {
    int slot = path->slot;
    bike_record *b = bike_create(slot, ROBOT_STARTER_MODEL, 1);
    if (!b) {
        robot_starter_set_problem("Starter lines: no bike for slot %d; robots stay held", slot);
        return 0;
    }
    bike_place(b, path->x, path->z, path->heading);
    race.lineup[slot] = RACE_ROBOT;
    race.status[slot] = RACE_ROBOT_DRIVEN;
    race.present[slot] = 1;
    race.viewed_slot = slot;
    robot_starter_rider(slot, path->samples, path->count);
    race_reset();
    // The gate drops just after the flagger mark: the wait at the gate teaches nothing.
    race.gate_drop_tic = RACE_FLAGGER_MARK + 64;
    bike_world.gate_drop_tic = -1;
    int target = gates.first_count + laps * gates.normal_count, last = 0, last_tic = 0, slowed = -1;
    int ok = 0;
    for (;;) {
        session_tic();
        int p = race.riders[slot].progress;
        if (p != last) {
            // A checkpoint passed by is one the rider could not go through.
            int skipped = -1;
            for (int q = last; q < p && skipped < 0; q++)
                if (race_pass_tic(slot, q) < 0) skipped = q;
            if (skipped >= 0) {
                int cp = track_gates_sequence_checkpoint(race_position_entry(skipped));
                robot_starter_set_problem(
                    "Starter lines: the rider cannot reach checkpoint %d; robots stay held", cp);
                break;
            }
            last = p;
            last_tic = race.tic;
        }
        int lap_sections = robot_starter_missing(robot_lines.first_sections, robot_lines.sections);
        if (p >= target && lap_sections == 0) {
            ok = 1;
            break;
        }
        if (p >= target && (p - gates.first_count) % gates.normal_count == 0 && p != slowed) {
            // A lap more for the sections still without a line, a tenth slower each time.
            slowed = p;
            robot_path *rp = &robot_riders[slot].path;
            for (int i = rp->progress; i < rp->count; i++)
                rp->samples[i].speed *= 0.9f;
        }
        if (p >= gates.first_count + ROBOT_STARTER_LAPS_MAX * gates.normal_count) {
            ok = 1;
            break;
        }
        if (race.tic - (last_tic > race.gate_drop_tic ? last_tic : race.gate_drop_tic) >
                ROBOT_STARTER_STALL ||
            robot_riders[slot].path.progress >= robot_riders[slot].path.count - 1) {
            int cp = track_gates_sequence_checkpoint(race_position_entry(p));
            robot_starter_set_problem(
                "Starter lines: the rider cannot reach checkpoint %d; robots stay held", cp);
            break;
        }
        if ((race.tic & 255) == 0) robot_starter_progress((double)p / target);
    }
    robot_starter_rider_done(slot);
    bike_destroy(b);
    return ok;
}

// Rides with the race put aside: everything the ride touches of the race is put back afterwards;
// its own gate passes live in arrays of their own.
void ride_aside(robot_starter_path *path) {
    static race_state saved;
    saved = race;
    for (int s = 0; s < RACE_SLOTS; s++) {
        race.riders[s].pass = nullptr;
        race.riders[s].pass_cap = 0;
        race.lineup[s] = RACE_EMPTY;
        race.status[s] = RACE_REPLAYED;
        race.present[s] = 0;
        race.robot_of[s] = -1;
    }
    race.network = race.time_trial = race.demo_playback = 0;
    race.time_limit = 0;
    race.laps = 1000; // nobody finishes: a finished rider teaches nothing
    race.erosion_rate = 0;
    race.remote_delay = 0;
    race.local_slot = 0;
    // The rider meets what a racer meets, the starting gate's boards among them, and the boards
    // go down at the drop; the race it belongs to is still loading.
    session_riders_only = 1;
    int learning = robot_learning;
    robot_learning = 1;
    auto t0 = std::chrono::steady_clock::now();
    std::clock_t c0 = std::clock();
    // A store that kept lines through a gate change needs one lap for the sections it lacks
    // (more are ridden while one still has none); a new one gets several lines a section.
    int kept = robot_starter_missing(0, robot_lines.sections) < robot_lines.sections;
    int rode = ride(path, kept ? 1 : ROBOT_STARTER_LAPS);
    // The first lap's sections are ridden once a ride: trouble in one of them (a fall) takes
    // another start, a tenth slower each time.
    for (int again = 0; rode && again < 3 && robot_starter_missing(0, robot_lines.first_sections);
         again++) {
        for (int i = 0; i < path->count; i++)
            path->samples[i].speed *= 0.9f;
        rode = ride(path, 1);
    }
    robot_learning = learning;
    session_riders_only = 0;
    race_free();
    race = saved;
    // Wall time on a shared machine says little alone: the processor time goes with it.
    platform_log("Starter lines: %d sections, %s in %.2f s (%.2f s of processor time)\n",
                 robot_lines.sections, rode ? "ridden" : "not ridden",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
                 (double)(std::clock() - c0) / CLOCKS_PER_SEC);
}

} // namespace

int session_starter_make(const char *dir, int skill) {
    robot_starter_path path;
    if (!robot_starter_plan(&path, dir, skill)) return 0;
    if (path.samples) ride_aside(&path);
    return robot_starter_finish(&path, dir, skill);
}
