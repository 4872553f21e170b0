// Following riders through the timing gates: gate positions, the crossing test, laps and lap
// times, track-cutting penalties, off course and finishing.
#include <cmath>

#include "bike/bike.h"
#include "base/zv_shared.h"
#include "base/zv_alloc.h"
#include "race/race.h"
#include "track/track_gates.h"

namespace {

int first_count() {
    return track_gates_first();
}
int normal_count() {
    return track_gates_normal();
}

int has_laps() {
    return track_gates_checkpoints() > 0 && first_count() > 0 && normal_count() > 0;
}

race_rider *rider(int slot) {
    return slot >= 0 && slot < RACE_SLOTS ? &race.riders[slot] : nullptr;
}

// Makes room for positions below n; 0 when the race's bound is reached.
int reserve(race_rider *r, int n) {
    // Capacity only grows. It starts at 16 and doubles until it covers n, clipped at
    // RACE_PASS_MAX, so n = 40 gives 64. A request above RACE_PASS_MAX fails and leaves pass
    // unchanged.
    if (n <= r->pass_cap) return 1;
    if (n > RACE_PASS_MAX) return 0;
    int cap = r->pass_cap ? r->pass_cap : 16;
    while (cap < n)
        cap *= 2;
    if (cap > RACE_PASS_MAX) cap = RACE_PASS_MAX;
    r->pass = (int *)zv_realloc(r->pass, sizeof(int) * (size_t)cap);
    r->pass_cap = cap;
    return 1;
}

// Where a normal-lap position sits within the lap; -1 for first-lap positions.
int lap_phase(int p) {
    int f = first_count(), n = normal_count();
    return p >= f && n > 0 ? (p - f) % n : -1;
}

} // namespace

// Positions count on forever while the laps repeat. With 4 first-lap and 3 normal-lap positions, p
// = 9 maps to sequence entry 4 + (5 % 3) = 6.
int race_position_entry(int p) {
    int f = first_count(), n = normal_count();
    if (p < 0 || !has_laps()) return -1;
    return p < f ? p : f + (p - f) % n;
}

// With 4 first-lap and 3 normal-lap positions, the laps end at positions 3, 6, 9, 12 and so on.
int race_position_ends_lap(int p) {
    int f = first_count(), n = normal_count();
    if (p < 0 || !has_laps()) return 0;
    return p == f - 1 || (p >= f && (p - f + 1) % n == 0);
}

// Gives the position of lap k's last checkpoint, the inverse of race_position_ends_lap. With 4 and
// 3 positions, lap 1 ends at 3 and lap 3 at 4 + 3 * 2 - 1 = 9. The product is taken in long long
// and clipped to RACE_PASS_MAX.
int race_lap_end(int k) {
    if (k < 1 || !has_laps()) return -1;
    long long e = (long long)first_count() + (long long)normal_count() * (k - 1) - 1;
    return e > RACE_PASS_MAX ? RACE_PASS_MAX : (int)e;
}

int race_checkpoint_crossed(int cp, float x, float z) {
    if (cp < 0 || cp >= gates.checkpoint_count) return 0;
    const gates_checkpoint *c = &gates.checkpoints[cp];
    float dx = x - c->origin[0], dz = z - c->origin[2];
    // Counts as crossed when the point is inside the circle of radius length around the origin on
    // the x-z plane and on the side the direction points to. A dot product of exactly 0 counts.
    if (dx * dx + dz * dz > c->length * c->length) return 0;
    return dx * c->direction[0] + dz * c->direction[2] >= 0.0f;
}

int race_pass_tic(int slot, int p) {
    const race_rider *r = rider(slot);
    // Returns -1 for an unknown slot, for a position not yet reached and for a position recorded
    // as skipped.
    if (!r || p < 0 || p >= r->progress || p >= r->pass_cap || !r->pass) return -1;
    return r->pass[p];
}

namespace {

// A rider's trouble belongs to the section it happened in: a gate pass or a progress reset
// starts the next one clean.
void clear_trouble(int slot) {
    if (slot >= 0 && slot < BIKE_SLOTS) bike_world.bikes[slot].trouble = 0;
}

int position_crossed(int p, float x, float z) {
    return race_checkpoint_crossed(track_gates_sequence_checkpoint(race_position_entry(p)), x, z);
}

void count_pass(int slot, int p) {
    race_rider *r = &race.riders[slot];
    // If the array cannot grow, the pass is dropped and progress stays as it was. Positions jumped
    // over are stored as -1, and race_cut_penalty charges for them.
    if (!reserve(r, p + 1)) return;
    for (int i = r->progress; i < p; i++)
        r->pass[i] = -1;
    r->pass[p] = race.tic;
    r->progress = p + 1;
    clear_trouble(slot);
}

} // namespace

void race_rider_set_progress(int slot, int p) {
    race_rider *r = rider(slot);
    // Lowering progress does not erase the old passes above it; race_pass_tic stops returning them
    // because it checks p against progress. Raising progress fills the gap with -1, like skipped
    // positions. finished is cleared either way.
    if (!r || p < 0 || !reserve(r, p)) return;
    for (int i = r->progress; i < p; i++)
        r->pass[i] = -1;
    r->progress = p;
    r->finished = 0;
    clear_trouble(slot);
}

int race_gate_test(int slot, float x, float z) {
    race_rider *r = rider(slot);
    if (!r || r->finished || !has_laps()) return 0;
    int p0 = r->progress;
    // Going back: only to pick up a position that has no pass.
    int missing = 0;
    // Only p0 - 3 and p0 - 2 are retried. missing stays set once either has no pass, so crossing
    // p0 - 2 also counts when only p0 - 3 was skipped. count_pass then sets progress back to c +
    // 1.
    for (int c = p0 - 3; c <= p0 - 2; c++) {
        if (c < 0) continue;
        if (race_pass_tic(slot, c) < 0) missing = 1;
        if (position_crossed(c, x, z) && missing) {
            count_pass(slot, c);
            return 1;
        }
    }
    // On a lap of three positions P + 2 is the checkpoint just passed; a rider still inside
    // its half-disc must not collect another lap every tic.
    int last_cp = p0 > 0 ? track_gates_sequence_checkpoint(race_position_entry(p0 - 1)) : -1;
    // At most two positions can be skipped. Example with 4 and 3 positions and p0 = 5: position 5
    // is tried, then 6, and the loop stops there because 6 ends a lap.
    for (int c = p0; c <= p0 + 2; c++) {
        int same =
            last_cp >= 0 && track_gates_sequence_checkpoint(race_position_entry(c)) == last_cp;
        if (!same && position_crossed(c, x, z)) {
            count_pass(slot, c);
            return 1;
        }
        // A lap is never counted without its last checkpoint.
        if (race_position_ends_lap(c)) break;
    }
    return 0;
}

int race_laps_completed(int slot) {
    const race_rider *r = rider(slot);
    int f = first_count(), n = normal_count();
    if (!r || !has_laps() || r->progress < f) return 0;
    // progress counts positions passed. With 4 and 3 positions, a progress of 10 (positions 0 to
    // 9) gives (10 - 4) / 3 + 1 = 3 laps.
    return (r->progress - f) / n + 1;
}

int race_current_gate(int slot) {
    const race_rider *r = rider(slot);
    if (!r || !has_laps()) return 0;
    int f = first_count();
    // Gives the index within the lap of the next position to pass. With 4 and 3 positions, a
    // progress of 10 gives 0, the start of lap 4.
    return r->progress < f ? r->progress : (r->progress - f) % normal_count();
}

int race_lap_tics(int slot, int k) {
    if (k < 1 || !has_laps()) return 0;
    int end = race_pass_tic(slot, race_lap_end(k));
    // Lap 1 is timed from the gate drop, and every later lap from the pass that ended the lap
    // before. A missing pass at either end gives 0.
    int start = k == 1 ? race.gate_drop_tic : race_pass_tic(slot, race_lap_end(k - 1));
    if (end < 0 || start < 0) return 0;
    return end - start;
}

double race_lap_time(int slot, int k) {
    return race_lap_tics(slot, k) * zv::TIC;
}

int race_best_lap(int slot) {
    int best = 0;
    int laps = race_laps_completed(slot);
    // The loop starts at lap 2, so the first lap, which is timed from the gate drop, never counts.
    // The result is 0 when no later lap is timed.
    for (int k = 2; k <= laps; k++) {
        int t = race_lap_tics(slot, k);
        if (t > 0 && (best == 0 || t < best)) best = t;
    }
    return best;
}

int race_finished(int slot) {
    const race_rider *r = rider(slot);
    return r ? r->finished : 0;
}

int race_cut_penalty(int slot) {
    const race_rider *r = rider(slot);
    if (!r || !has_laps()) return 0;
    long long penalty = 0;
    int prev = -1, prev_tic = race.gate_drop_tic;
    int skipped = 0;
    for (int j = 0; j < r->progress && j < r->pass_cap; j++) {
        int t = race_pass_tic(slot, j);
        if (t < 0) {
            skipped++;
            continue;
        }
        // Only a run of skipped positions that follows a recorded pass is charged. Skips before
        // the first pass leave prev at -1.
        if (skipped > 0 && prev >= 0) {
            // The field's time through the same stretch: the same positions, or for a stretch of
            // the normal lap the same stretch in any lap.
            long long sum = 0;
            int samples = 0;
            int len = j - prev;
            int phase = lap_phase(prev), n = normal_count();
            for (int o = 0; o < race.order_count; o++) {
                int other = race.order[o].slot;
                if (other == slot) continue;
                int op = race.riders[other].progress;
                // Because prev < j, this test reduces to prev lying in the first lap, and then
                // only passes at exactly prev and j are compared. Otherwise the loop walks the
                // other rider's laps at the same phase and length.
                if (phase < 0 || lap_phase(j) < 0 || prev < first_count()) {
                    int a = race_pass_tic(other, prev), b = race_pass_tic(other, j);
                    if (a >= 0 && b >= 0) {
                        sum += b - a;
                        samples++;
                    }
                } else {
                    for (int s = first_count() + phase; s + len < op; s += n) {
                        int a = race_pass_tic(other, s), b = race_pass_tic(other, s + len);
                        if (a >= 0 && b >= 0) {
                            sum += b - a;
                            samples++;
                        }
                    }
                }
            }
            // The expected time is the field's average, or 60 s when nobody rode the stretch, plus
            // 1 s of grace. Example: a field average of 30 s against this rider's 20 s gives a
            // penalty of 11 s in tics.
            long long expected = samples ? sum / samples : 60 * zv::TICS_PER_SECOND;
            expected += zv::TICS_PER_SECOND;
            if (t - prev_tic < expected) penalty += expected - (t - prev_tic);
        }
        skipped = 0;
        prev = j;
        prev_tic = t;
    }
    return penalty > 2147483647LL ? 2147483647 : (int)penalty;
}

int race_off_course(int slot) {
    const race_rider *r = rider(slot);
    if (!r) return 1;
    int p = r->progress;
    if (p <= 0) return 1;
    // For each of the last few stretches, a is the latest pass among the three positions before i
    // (or the gate drop) and b is the first pass from i on (or now). Skipped positions therefore
    // widen the stretch.
    for (int i = (p - 3 > 1 ? p - 3 : 1); i <= p; i++) {
        int a = -1;
        for (int q = i - 1; q >= (i - 3 > 0 ? i - 3 : 0) && a < 0; q--)
            a = race_pass_tic(slot, q);
        if (a < 0) a = race.gate_drop_tic;
        int b = -1;
        for (int q = i; q <= p - 1 && b < 0; q++)
            b = race_pass_tic(slot, q);
        if (b < 0) b = race.tic;
        // The reference is the first rider in the order who is past position i and has both
        // passes. The order is sorted by progress, so the first rider not past i ends the search.
        for (int o = 0; o < race.order_count; o++) {
            int other = race.order[o].slot;
            if (race.riders[other].progress <= i) break;
            int r1 = race_pass_tic(other, i - 1), r2 = race_pass_tic(other, i);
            if (r1 < 0 || r2 < 0) continue;
            double t = zv::TIC;
            // Both sides are in seconds, so off_course_bias is too. Example: scale 2, bias 5 s,
            // reference 10 s and rider 26 s give 26 >= 25, which marks the rider off course.
            if ((b - a) * t >= race.off_course_scale * (r2 - r1) * t + race.off_course_bias)
                return 1;
            break;
        }
    }
    return 0;
}

// Marks the riders whose last completed lap ended at or after the winner's finish.
void race_check_finish(void) {
    if (race.lap_total >= RACE_UNSET || !has_laps() || race.order_count == 0) return;
    int leader = race.order[0].slot;
    int w = race_pass_tic(leader, race_lap_end(race.lap_total));
    if (w < 0) return;
    for (int o = 0; o < race.order_count; o++) {
        int s = race.order[o].slot;
        int c = race_laps_completed(s);
        if (c < 1) continue;
        int t = race_pass_tic(s, race_lap_end(c));
        // Any rider whose latest lap end came at or after the winner's last one is done. A lapped
        // rider therefore finishes at the next lap end it passes after the winner.
        if (t >= w) race.riders[s].finished = 1;
    }
}
