// The results file "@results.txt": written when the results become final and the leader has
// finished, rewritten whole each time, CR LF line ends. A file that cannot be opened is skipped.
#include "race/race.h"

#include <cstdio>
#include <ctime>

#include "base/zv_shared.h"
#include "bike/bike.h"
#include "data/data_file.h"
#include "data/data_save.h"
#include "race/race_robots.h"
#include "track/track_gates.h"
#include "track/track_load.h"

namespace {

// Minutes, seconds and milliseconds of a span of tics.
void time_parts(int tics, int *m, int *s, int *ms) {
    // Truncates to whole milliseconds, and spans of zero or less give 0:00.000. Example: a total
    // of 90500 ms is 1 min, 30 s and 500 ms.
    long long total = tics > 0 ? (long long)tics * 1000 / zv::TICS_PER_SECOND : 0;
    *m = (int)(total / 60000);
    *s = (int)(total / 1000 % 60);
    *ms = (int)(total % 1000);
}

// Among equal best laps the earliest wins, and an untimed lap 2 gives way to any timed lap. The
// result is 0 under two laps.
int best_lap_number(int slot) {
    int c = race_laps_completed(slot);
    if (c < 2) return 0;
    int b = 2;
    for (int j = 3; j <= c; j++) {
        int tb = race_lap_tics(slot, b), tj = race_lap_tics(slot, j);
        if (tb == 0 || (tj > 0 && tj < tb)) b = j;
    }
    return b;
}

} // namespace

int race_player_slot(int slot) {
    if (slot < 0 || slot >= RACE_SLOTS) return 0;
    if (race.network) return slot == race.local_slot;
    return race.lineup[slot] == RACE_HUMAN && race.status[slot] == RACE_LOCAL;
}

void race_rider_number(int slot, char *out, int size) {
    // The text is a robot's roster number, else a demo's recorded number (at most 3 characters)
    // for a replayed rider, else the player's number, else slot + 1.
    int r = slot >= 0 && slot < RACE_SLOTS ? race.robot_of[slot] : -1;
    if (r >= 0 && r < RACE_ROBOT_COUNT) {
        snprintf(out, (size_t)size, "%d", race_robot_roster[r].number);
        return;
    }
    if (race.demo_playback && slot >= 0 && slot < RACE_SLOTS &&
        race.status[slot] == RACE_REPLAYED && race.recorded_number[slot][0]) {
        snprintf(out, (size_t)size, "%.3s", race.recorded_number[slot]);
        return;
    }
    // Offline the local player may ride from any gate; a replay without a player has none.
    if (race_player_slot(slot))
        snprintf(out, (size_t)size, "%d", race_player_number);
    else
        snprintf(out, (size_t)size, "%d", slot + 1);
}

int race_results_write(const char *name) {
    data_file *f = data_save_open(name);
    if (!f) return 0;
    int first = track_gates_first(), normal = track_gates_normal();
    const char *dir = track_loaded.dir ? track_loaded.dir : "";
    // Time is the time limit in seconds, and Date is the current time cut to 32 bits.
    data_printf(f, "Time=%.2f|Laps=%d|Track=%s|Date=%ld\r\n", race.time_limit * zv::TIC, race.laps,
                dir, (long)(int32_t)time(nullptr));
    data_printf(f, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time",
                "BLap", "Best Time");
    int count = race.results_count < RACE_SLOTS ? race.results_count : RACE_SLOTS;
    for (int i = 0; i < count; i++) {
        const race_order_entry &e = race.results[i];
        // Only finished riders are listed, in the order of race.results.
        if (e.slot < 0 || e.slot >= RACE_SLOTS || !race.riders[e.slot].finished) continue;
        char number[16];
        race_rider_number(e.slot, number, sizeof number);
        const bike_record *b = &bike_world.bikes[e.slot];
        const char *model = b->present && b->m ? b->m->name : "";
        // Laps and total time come from the results entry, so a cut penalty that make_results
        // traded for laps or added to the time shows here.
        int laps = normal <= 0 || e.progress < first ? 0 : (e.progress - first) / normal + 1;
        int m, s, ms;
        time_parts(e.tic - race.gate_drop_tic, &m, &s, &ms);
        data_printf(f, "%4s | %12s | %4d | %3d:%02d.%03d | ", number, model, laps, m, s, ms);
        int best = best_lap_number(e.slot);
        time_parts(best ? race_lap_tics(e.slot, best) : 0, &m, &s, &ms);
        data_printf(f, "%4d | %3d:%02d.%03d\r\n", best, m, s, ms);
    }
    for (int i = 0; i < count; i++) {
        const race_order_entry &e = race.results[i];
        if (e.slot < 0 || e.slot >= RACE_SLOTS || !race.riders[e.slot].finished) continue;
        // In the second part each rider gets its position count, then each pass as seconds after
        // the drop, with -1 for a skipped position.
        data_printf(f, "\r\n%d\r\n", e.progress);
        for (int p = 0; p < e.progress; p++) {
            int t = race_pass_tic(e.slot, p);
            if (t < 0)
                data_printf(f, "%8d", -1);
            else
                data_printf(f, "%8.3f", (t - race.gate_drop_tic) * zv::TIC);
            // A line per lap: after the first lap's last position and every normal lap's.
            int lap_end =
                p == first - 1 || (normal > 0 && p >= first && (p - first + 1) % normal == 0);
            // The rider's last pass also ends a line, so a part lap is not run into the next
            // rider's.
            if (p == e.progress - 1 || (normal > 0 && lap_end))
                data_printf(f, "\r\n");
            else
                data_printf(f, " ");
        }
    }
    // Returns 0 when the file cannot be opened, else what data_save_close reports.
    return data_save_close(f);
}
