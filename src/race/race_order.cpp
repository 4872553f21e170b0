// The running order, the time-limit rules and the making of final results.
#include <algorithm>

#include "race/race.h"
#include "base/zv_shared.h"
#include "race/race_series.h"
#include "track/track_gates.h"

void race_check_finish(void);

namespace {

// The ordering is strict: further along comes first, then the earlier last pass, then the lower
// slot. Equal riders therefore sort the same everywhere.
bool order_before(const race_order_entry &a, const race_order_entry &b) {
    if (a.progress != b.progress) return a.progress > b.progress;
    if (a.tic != b.tic) return a.tic < b.tic;
    return a.slot < b.slot;
}

void build_order(void) {
    race.order_count = 0;
    for (int s = 0; s < RACE_SLOTS; s++) {
        if (!race.present[s]) continue;
        race_order_entry e;
        e.slot = s;
        e.progress = race.riders[s].progress;
        // A rider with no pass, or whose last position holds -1 after race_rider_set_progress,
        // gets 0. That rider ranks ahead of the others at the same progress.
        e.tic = e.progress >= 1 ? race_pass_tic(s, e.progress - 1) : 0;
        if (e.tic < 0) e.tic = 0;
        race.order[race.order_count++] = e;
    }
    std::sort(race.order, race.order + race.order_count, order_before);
}

// Earliest pass of lap f's end by anybody; -1 when nobody has passed it.
int earliest_lap_end(int f) {
    int end = race_lap_end(f), best = -1;
    for (int o = 0; o < race.order_count; o++) {
        int t = race_pass_tic(race.order[o].slot, end);
        if (t >= 0 && (best < 0 || t < best)) best = t;
    }
    return best;
}

void apply_time_limit(void) {
    if (race.time_limit <= 0 || race.order_count == 0) return;
    int leader_laps = race_laps_completed(race.order[0].slot);
    if (race.halfway_lap >= RACE_UNSET && race.tic >= race.gate_drop_tic + race.time_limit / 2)
        race.halfway_lap = leader_laps > 0 ? leader_laps + 2 : 1;
    int limit_end = race.gate_drop_tic + race.time_limit;
    if (race.tic < limit_end || track_gates_checkpoints() == 0) return;
    // Scans from the lap before the leader's, and at least lap 1, for the first lap anyone ended
    // after the limit. Example: leader on 5 laps, with lap 5 first ended after the limit, gives
    // lap_total = 5 + race.laps unless lap_total is already lower. If no lap has yet ended after
    // the limit, the scan stops and later tics try again.
    int f = std::min(race.lap_total, leader_laps - 1);
    if (f < 1) f = 1;
    for (; f < RACE_UNSET; f++) {
        int t = earliest_lap_end(f);
        if (t < 0) break;
        if (t >= limit_end) {
            race.lap_total = std::min(race.lap_total, f + race.laps);
            break;
        }
    }
}

// Whether somebody still racing keeps the results unofficial.
int still_racing(void) {
    for (int o = 0; o < race.order_count; o++) {
        int s = race.order[o].slot;
        if (race.riders[s].finished) continue;
        int st = race.status[s];
        // Offline, a replayed rider keeps the race open while its newest recorded state is under
        // 10 s old. Online, a remote rider keeps it open while it was heard from within 128 tics.
        if (!race.network) {
            if (st == RACE_LOCAL || st == RACE_ROBOT_DRIVEN) return 1;
            int newest = race.newest_state_tic[s];
            if (newest >= 0 && race.tic - newest < 10 * zv::TICS_PER_SECOND) return 1;
        } else {
            if (st == RACE_LOCAL && race.local_slot >= 0) return 1;
            if (st != RACE_LOCAL && race.tic - race.heard_tic[s] < 128) return 1;
        }
    }
    return 0;
}

void make_results(void) {
    int f = track_gates_first(), n = track_gates_normal();
    race.results_count = 0;
    for (int o = 0; o < race.order_count; o++) {
        race_order_entry e = race.order[o];
        int pen = race_cut_penalty(e.slot);
        race.cut_penalty[e.slot] = pen;
        if (race_laps_completed(e.slot) >= 2) {
            int best = race_best_lap(e.slot);
            // Without a timed lap there is nothing to trade the penalty against.
            while (best > 0 && pen > best && e.progress > f && n > 0) {
                e.progress -= n;
                pen -= best;
            }
            e.tic += pen;
        }
        race.results[race.results_count++] = e;
    }
    std::sort(race.results, race.results + race.results_count, order_before);
    // Riders who gave up come after everyone who raced on.
    std::stable_partition(race.results, race.results + race.results_count,
                          [](const race_order_entry &e) { return !race.retired[e.slot]; });
}

void make_final(void) {
    make_results();
    // The file is written only when the leader of the running order has finished, but the results
    // become final either way.
    if (race.results_count > 0 && race.riders[race.order[0].slot].finished)
        race_results_write("@results.txt");
    race.results_final = 1;
    race_series_store();
}

} // namespace

void race_update_order(void) {
    // The order of calls matters: race_check_finish reads the order's leader and the lap_total
    // that apply_time_limit may lower. results_final keeps make_final from running twice.
    build_order();
    apply_time_limit();
    race_check_finish();
    if (race.results_final || race.order_count == 0 || still_racing()) return;
    make_final();
}

void race_retire_player(void) {
    // Marks every local rider retired and makes the results at once, whether or not others are
    // still racing.
    if (race.results_final || race.network || race.time_trial) return;
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.present[s] && race.status[s] == RACE_LOCAL) race.retired[s] = 1;
    build_order();
    apply_time_limit();
    race_check_finish();
    if (race.order_count > 0) make_final();
}

int race_leader(void) {
    return race.order_count > 0 ? race.order[0].slot : RACE_NONE;
}

int race_order_step(int slot, int dir) {
    for (int o = 0; o < race.order_count; o++)
        if (race.order[o].slot == slot) {
            int t = o + (dir < 0 ? -1 : 1);
            // Returns slot itself at either end of the order, or when slot is not in the order.
            return t >= 0 && t < race.order_count ? race.order[t].slot : slot;
        }
    return slot;
}
