// The HUD's race figures and texts: gaps, laps, times, the pit board, the lapping warning, the
// start banner, the text column and the results table. No GL here.
#include "ui/hud.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_message.h"
#include "bike/bike.h"
#include "bike/bike_input_ride.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "net/net_client.h"
#include "race/race_robots.h"
#include "race/race_series.h"
#include "track/track_erosion.h"
#include "track/track_gates.h"
#include "track/track_load.h"

// suspension.index starts at HUD_SAMPLES, which is out of range, so the first sample clears the
// history. advance_min 1 and advance_max 0 are the empty state that hud_frame_advance widens.
hud_state hud = {.graph = 0,
                 .stats_max = {},
                 .stats_now = {},
                 .map_texture = 0,
                 .map_load_count = -1,
                 .suspension = {.fork_position = {},
                                .fork_speed = {},
                                .fork_share = {},
                                .shock_position = {},
                                .shock_speed = {},
                                .shock_share = {},
                                .index = HUD_SAMPLES},
                 .advance_min = 1,
                 .advance_max = 0};

namespace {

const double TIC = zv::TIC;

// Multiplying before dividing keeps fractions of a second. The result is truncated to whole
// milliseconds.
long long tics_ms(long long tics) {
    return tics * 1000 / zv::TICS_PER_SECOND;
}

int valid_slot(int slot) {
    return slot >= 0 && slot < RACE_SLOTS;
}

// Returns -1 when the slot is out of range or its entry is not a valid roster index.
int robot_of(int slot) {
    int r = valid_slot(slot) ? race.robot_of[slot] : -1;
    return r >= 0 && r < RACE_ROBOT_COUNT ? r : -1;
}

// Appends, truncating to fit size. A buffer that is already full is left as it is.
void append(char *out, int size, const char *text) {
    size_t n = strlen(out);
    if (n + 1 < (size_t)size) snprintf(out + n, (size_t)size - n, "%s", text);
}

} // namespace

// Returns how many tics b is behind a. At equal progress it compares their latest tics. Otherwise
// both are measured at the last position the less advanced rider reached, so the same gate is
// compared. For example, a at progress 10 and b at progress 8 give k = 7; passes at 300 and 340
// give 40. It returns 0 with fewer than two riders, a null pointer, or a pass tic that is not
// positive.
int hud_gap(const race_order_entry *a, const race_order_entry *b, int count) {
    if (count < 2 || !a || !b) return 0;
    int ta, tb;
    if (a->progress == b->progress) {
        ta = a->tic;
        tb = b->tic;
    } else {
        // A pass index is one less than the progress count, as in the results table's
        // race_pass_tic(e.progress - 1).
        int k = (a->progress < b->progress ? a->progress : b->progress) - 1;
        ta = race_pass_tic(a->slot, k);
        tb = race_pass_tic(b->slot, k);
    }
    return ta > 0 && tb > 0 ? tb - ta : 0;
}

// Lap 1 is never a candidate. A zero time at the current best is replaced by the next lap, and
// ties keep the earlier lap. Returns 0 when fewer than two laps are completed.
int hud_best_lap_number(int slot) {
    int c = race_laps_completed(slot);
    if (c < 2) return 0;
    int b = 2;
    for (int j = 3; j <= c; j++) {
        int tb = race_lap_tics(slot, b), tj = race_lap_tics(slot, j);
        if (tb == 0 || (tj > 0 && tj < tb)) b = j;
    }
    return b;
}

// Passing the first gate starts lap 1, and every n normal gates start another. For example, f = 3
// and n = 10 give lap 1 at progress 3 and lap 2 at progress 13.
int hud_laps_from_progress(int progress) {
    int f = track_gates_first(), n = track_gates_normal();
    if (n <= 0 || progress < f) return 0;
    return (progress - f) / n + 1;
}

void hud_time_tenths(char *out, int size, long long ms) {
    if (ms < 0) ms = 0;
    // For example, 83456 ms gives m = 1, s = 83 - 60 = 23 and t = 4, so "1:23.4". Negative input
    // clamps to 0, and minutes are not wrapped into hours.
    long long m = ms / 60000, s = ms / 1000 - 60 * m, t = (ms % 1000) / 100;
    snprintf(out, (size_t)size, "%lld:%02lld.%lld", m, s, t);
}

void hud_time_millis(char *out, int size, long long ms) {
    if (ms < 0) ms = 0;
    long long m = ms / 60000, s = ms / 1000 - 60 * m;
    // For example, 83456 ms gives "1:23.456".
    snprintf(out, (size_t)size, "%lld:%02lld.%03lld", m, s, ms % 1000);
}

int hud_order_index(int slot) {
    int n = race.order_count < RACE_SLOTS ? race.order_count : RACE_SLOTS;
    if (n < 0) n = 0;
    for (int i = 0; i < n; i++)
        if (race.order[i].slot == slot) return i;
    // A slot missing from the order returns n, one past the end. Callers compare the result with
    // the count to spot it.
    return n;
}

// Frames per second from the longest frame advance. For example, 0.02 gives 50. A non-positive or
// NaN input gives 0, and the result is capped at a billion so it fits an int.
int hud_fps(double largest) {
    if (!(largest > 0)) return 0;
    double f = 1 / largest;
    return f < 1e9 ? (int)f : 1000000000;
}

void hud_rider_number(int slot, char *out, int size) {
    race_rider_number(slot, out, size);
}

// Checked in order: the robot roster, then a demo rider, then the local player. When none matches
// it returns the empty string.
const char *hud_rider_name(int slot) {
    int r = robot_of(slot);
    if (r >= 0) return race_robot_roster[r].name ? race_robot_roster[r].name : "";
    if (const demo_rider *d = demo_rider_in_slot(slot)) return d->name;
    if (race_player_slot(slot)) return race_player_name;
    return "";
}

// Every line is cleared first, so a line with nothing to show, such as no last or best time yet,
// comes out empty.
int hud_pit_board_lines(int slot, char lines[HUD_PIT_LINES][64]) {
    for (int i = 0; i < HUD_PIT_LINES; i++)
        lines[i][0] = 0;
    int count = race.order_count < RACE_SLOTS ? race.order_count : RACE_SLOTS;
    int i = hud_order_index(slot);
    hud_rider_number(slot, lines[0], 64);
    if (race.time_trial)
        snprintf(lines[1], 64, "P%d", i + 1);
    else
        snprintf(lines[1], 64, "L%d P%d", race_laps_completed(slot) + 1, i + 1);
    // The leader sees his margin over the second, everyone else his deficit to the one ahead.
    // A rider missing from the order has no neighbours to compare with.
    int gap = 0;
    if (i < count && count >= 2)
        gap = i == 0 ? hud_gap(&race.order[0], &race.order[1], count)
                     : hud_gap(&race.order[i], &race.order[i - 1], count);
    // hud_gap is negative for a rider behind the one ahead, so "%+" shows a deficit as, for
    // example, "-1.2" and the leader's margin with a plus sign.
    snprintf(lines[2], 64, "%+.1f ", gap * TIC);
    long long last = 0, best = 0;
    // A time trial reads the race's own last and best lap fields. A race takes the latest
    // completed lap and the best lap counted from lap 2.
    if (race.time_trial) {
        last = tics_ms(race.last_lap);
        best = tics_ms(race.best_lap);
    } else {
        int c = race_laps_completed(slot);
        if (c >= 2) last = tics_ms(race_lap_tics(slot, c));
        int b = hud_best_lap_number(slot);
        if (b > 0) best = tics_ms(race_lap_tics(slot, b));
    }
    char t[32];
    if (last > 0) {
        hud_time_tenths(t, sizeof t, last);
        snprintf(lines[3], 64, "Last - %s ", t);
    }
    if (best > 0) {
        hud_time_tenths(t, sizeof t, best);
        snprintf(lines[4], 64, "Best - %s", t);
    }
    return HUD_PIT_LINES;
}

int hud_lapping_text(int slot, char *out, int size) {
    if (size > 0) out[0] = 0;
    int count = race.order_count < RACE_SLOTS ? race.order_count : RACE_SLOTS;
    int i = hud_order_index(slot);
    int n = track_gates_normal();
    // Nothing is written for the leader, a rider missing from the order, a race of one, or a track
    // without normal gates.
    if (count < 2 || i == 0 || i >= count || n <= 0 || size <= 0) return 0;
    int p = race.order[i].progress, w = race.order[i].tic;
    // Before the first gate the rider has no place in a lap to compare.
    if (p < track_gates_first()) return 0;
    int added = 0;
    for (int j = 0; j < i; j++) {
        int q = race.order[j].progress, v = race.order[j].tic;
        if (q <= p) continue;
        // The latest position the viewed rider passed at the same place of the lap as the other
        // rider's last one.
        long long k = (long long)q - 1 - (long long)n * (((q - p - 1) / n) + 1);
        // For example, n = 10, q = 25 and p = 20 give k = 24 - 10 * (4 / 10 + 1) = 14: the spot
        // the rider ahead last passed, one lap earlier for the viewed rider.
        if (k < 0 || k > RACE_PASS_MAX) continue;
        int u = race_pass_tic(slot, (int)k);
        if (u < 0 || u > v) continue;
        double behind = (v - u) * TIC;
        // The warning appears only if the viewed rider passed that spot within the last 15 s, and
        // the rider ahead reached it more than 0 and at most 3 s later, meaning that rider is
        // closing to lap him.
        if ((w - u) * TIC > 15 || !(behind > 0) || behind > 3) continue;
        char number[16], part[48];
        hud_rider_number(race.order[j].slot, number, sizeof number);
        snprintf(part, sizeof part, " %.5s (%.1f) ", number, behind);
        // Stops before reaching the smaller of size and HUD_WARNING_MAX, and riders further down
        // are dropped.
        if (strlen(out) + strlen(part) >= (size_t)(size < HUD_WARNING_MAX ? size : HUD_WARNING_MAX))
            break;
        append(out, size, part);
        added++;
    }
    return added;
}

// Always returns 2. For a series event the second line is empty.
int hud_start_banner_lines(char first[128], char second[64]) {
    // A points-series event is announced by its own name.
    if (const race_series_event *e = race_series_current_event()) {
        snprintf(first, 128, "%.127s", e->name);
        second[0] = 0;
        return 2;
    }
    snprintf(first, 128, "%s", track_loaded.long_name ? track_loaded.long_name : "");
    race_length_text(second, 64);
    return 2;
}

// Fully visible until t = 2, then fading linearly to 0 at t = 3. For example, t = 2.5 gives 0.5.
// NaN gives 0.
float hud_start_banner_alpha(double t) {
    if (!(t < 3)) return 0;
    double a = 3 - t;
    return (float)(a < 0 ? 0 : a > 1 ? 1 : a);
}

int hud_key_legend(char lines[HUD_LEGEND_LINES][HUD_LINE_SIZE]) {
    struct pair {
        const char *label;
        int first, second; // bindings; second -1 for one
    };
    static const pair rows[HUD_LEGEND_LINES][4] = {
        {{"Throttle", SETTINGS_BIND_THROTTLE, -1},
         {"Front brake", SETTINGS_BIND_FRONT_BRAKE, -1},
         {"Rear brake", SETTINGS_BIND_REAR_BRAKE, -1},
         {"Steer", SETTINGS_BIND_LEFT, SETTINGS_BIND_RIGHT}},
        {{"Sit/Dab", SETTINGS_BIND_DAB, -1},
         {"Back up", SETTINGS_BIND_BACK_UP, -1},
         {"Lean", SETTINGS_BIND_LEAN_FORWARD, SETTINGS_BIND_LEAN_BACKWARD},
         {"Shift", SETTINGS_BIND_UPSHIFT, SETTINGS_BIND_DOWNSHIFT}},
    };
    // Within a row, parts are separated by four spaces and none comes before the first. A pair
    // prints both bindings as "a / b".
    for (int r = 0; r < HUD_LEGEND_LINES; r++) {
        lines[r][0] = 0;
        for (const pair &p : rows[r]) {
            char a[96], b[96], part[224];
            settings_binding_describe(&settings_bindings[p.first], a, sizeof a);
            if (p.second >= 0)
                snprintf(part, sizeof part, "%s%s: %s / %s", lines[r][0] ? "    " : "", p.label, a,
                         settings_binding_describe(&settings_bindings[p.second], b, sizeof b));
            else
                snprintf(part, sizeof part, "%s%s: %s", lines[r][0] ? "    " : "", p.label, a);
            // An overlong row is cut at HUD_LINE_SIZE.
            append(lines[r], HUD_LINE_SIZE, part);
        }
    }
    return HUD_LEGEND_LINES;
}

// Shown only to a local rider who has ridden no more than HUD_LEGEND_RACES races.
float hud_key_legend_alpha(int slot, double t) {
    if (settings_int(SETTINGS_RACES_RIDDEN) > HUD_LEGEND_RACES || !valid_slot(slot) ||
        !race.present[slot] || race.status[slot] != RACE_LOCAL)
        return 0;
    // A time-trial attempt waits at its start for the throttle: the keys show until then.
    if (race.time_trial) return race.attempt_state >= 3 ? 1.0f : 0.0f;
    // Up to the gate drop, then fading out over a second.
    double a = race.gate_drop_tic * TIC + 1 - t;
    // For example, 0.5 s after the gate drop a = 0.5.
    return (float)(a < 0 ? 0 : a > 1 ? 1 : a);
}

// Tracks the extremes between text builds. hud_text_lines reads the maximum for the FPS line, so
// FPS reflects the slowest frame since the last build.
void hud_frame_advance(double a) {
    if (a < hud.advance_min) hud.advance_min = a;
    if (a > hud.advance_max) hud.advance_max = a;
}

int hud_text_lines(int slot, char lines[HUD_TEXT_LINES][HUD_LINE_SIZE]) {
    int n = 0;
    // Hands out the next buffer until HUD_TEXT_LINES are used. Any later line is silently dropped.
    auto line = [&](void) -> char * { return n < HUD_TEXT_LINES ? lines[n++] : nullptr; };
    if (settings_int(SETTINGS_DRAW_FPS))
        if (char *l = line()) snprintf(l, HUD_LINE_SIZE, "FPS - %d", hud_fps(hud.advance_max));
    // The reset happens whether or not FPS is drawn, so each build starts a new window.
    hud.advance_min = 1;
    hud.advance_max = 0;
    if (settings_int(SETTINGS_DRAW_TIME)) {
        // Before the gate drop the clock shows 0:00.0.
        int t = race.tic - race.gate_drop_tic;
        char text[32];
        hud_time_tenths(text, sizeof text, tics_ms(t > 0 ? t : 0));
        if (char *l = line()) snprintf(l, HUD_LINE_SIZE, "Time - %s ", text);
    }
    // Online: our round trip to the server, and how far the server's clock is ahead of ours.
    if (settings_int(SETTINGS_DRAW_PING) && net_connected() && net_client.slot >= 0 &&
        net_client.slot < NET_SLOTS)
        if (char *l = line())
            snprintf(l, HUD_LINE_SIZE, "Ping - %dms (%dms offset)", net_ping_ms(),
                     (int)tics_ms(net_client.estimate - race.tic));
    char status[64];
    if (net_status_line(status, sizeof status))
        if (char *l = line()) snprintf(l, HUD_LINE_SIZE, "%s", status);
    const bike_record *b = slot >= 0 && slot < BIKE_SLOTS && bike_world.bikes[slot].present &&
                                   bike_world.bikes[slot].body[BIKE_FRAME]
                               ? &bike_world.bikes[slot]
                               : nullptr;
    if (settings_int(SETTINGS_DRAW_SPEED) && b) {
        const dReal *v = dBodyGetLinearVel(b->body[BIKE_FRAME]);
        // The frame's velocity magnitude, scaled. A non-finite result prints 0.00.
        double s = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) * 0.6818182;
        if (char *l = line())
            snprintf(l, HUD_LINE_SIZE, "Speed - %.2f", std::isfinite(s) ? s : 0.0);
    }
    if (settings_int(SETTINGS_DRAW_RENDER_STATS)) {
        static const char *const names[HUD_STATS - 1] = {"Ground polygons", "Model polygons",
                                                         "Billboards",      "Decals",
                                                         "Texture Changes", "Shader Changes"};
        // stats_max keeps a running peak for each counter and is never lowered here.
        for (int k = 0; k < HUD_STATS - 1; k++) {
            if (hud.stats_now[k] > hud.stats_max[k]) hud.stats_max[k] = hud.stats_now[k];
            if (char *l = line())
                snprintf(l, HUD_LINE_SIZE, "%s - %d max=%d", names[k], hud.stats_now[k],
                         hud.stats_max[k]);
        }
        if (char *l = line()) snprintf(l, HUD_LINE_SIZE, "Erode buffered - %d", erosion.count);
    }
    if (settings_setup.choice[SETUP_STICKY_DAB] && bike_input_local_sticky())
        if (char *l = line()) snprintf(l, HUD_LINE_SIZE, "Dabbing!");
    int shown = zv_messages.showing;
    if (shown < 0) shown = 0;
    if (shown > ZV_MESSAGE_RING) shown = ZV_MESSAGE_RING;
    // k counts down, so the oldest of the shown messages comes first and the newest last.
    for (int k = shown; k >= 1; k--) {
        // The double modulo keeps the index non-negative. For example, ring 8, next 1 and k 3 give
        // (-2 % 8 + 8) % 8 = 6.
        int at = ((zv_messages.next - k) % ZV_MESSAGE_RING + ZV_MESSAGE_RING) % ZV_MESSAGE_RING;
        if (char *l = line()) snprintf(l, HUD_LINE_SIZE, "%s", zv_messages.lines[at]);
    }
    return n;
}

// Final results use race.results. Otherwise the live order is used and riders who have not
// finished are skipped.
void hud_results_table(int viewed, hud_results *out) {
    out->shown = 0;
    out->row_count = 0;
    out->penalty_count = 0;
    out->total[0] = 0;
    out->final = race.results_final != 0;
    const race_order_entry *list = out->final ? race.results : race.order;
    int count = out->final ? race.results_count : race.order_count;
    if (count > RACE_SLOTS) count = RACE_SLOTS;
    // The table comes up when the leader finishes, or when the player ended the race before that.
    // (A replay's results are final from its start, since no rider of it races: not ended.)
    int ended = 0;
    for (int s = 0; s < RACE_SLOTS && out->final; s++)
        ended |= race.present[s] && race.retired[s];
    // The table stays hidden for an empty list, an invalid first slot, or an unfinished leader
    // with no retirement in final results.
    if (count < 1 || !valid_slot(list[0].slot) || (!ended && !race_finished(list[0].slot))) return;
    out->shown = 1;
    for (int i = 0; i < count; i++) {
        const race_order_entry &e = list[i];
        if (!out->final && !race_finished(e.slot)) continue;
        hud_result_row &r = out->rows[out->row_count++];
        r.slot = e.slot;
        r.viewed = e.slot == viewed;
        int retired = race.retired[e.slot];
        if (retired)
            snprintf(r.position, sizeof r.position, "-");
        else
            snprintf(r.position, sizeof r.position, "%d", i + 1);
        char number[16];
        hud_rider_number(e.slot, number, sizeof number);
        snprintf(r.number, sizeof r.number, "%3.3s", number);
        if (retired)
            snprintf(r.lap, sizeof r.lap, "DNF");
        else
            snprintf(r.lap, sizeof r.lap, "L%d", hud_laps_from_progress(e.progress));
        // Time lost to the rider above; the first row compares with the second.
        int g = i == 0 ? (count > 1 ? -hud_gap(&list[0], &list[1], count) : 0)
                       : -hud_gap(&list[i], &list[i - 1], count);
        // The gap to the row above is negative, so negating it gives the time lost. Zero or less
        // prints 0.000.
        snprintf(r.gap, sizeof r.gap, "%7.3f", g > 0 ? g * TIC : 0.0);
        int b = hud_best_lap_number(e.slot);
        hud_time_millis(r.best, sizeof r.best, b > 0 ? tics_ms(race_lap_tics(e.slot, b)) : 0);
        // Prints "(0)" when no lap from lap 2 on has been counted.
        snprintf(r.best_lap, sizeof r.best_lap, "(%d)", b);
    }
    // The total and the penalties come only with final results.
    if (!out->final) return;
    char t[32];
    // The total is printed only if the leader finished, so otherwise out->total stays empty.
    hud_time_millis(t, sizeof t, tics_ms((long long)list[0].tic - race.gate_drop_tic));
    if (race_finished(list[0].slot))
        snprintf(out->total, sizeof out->total, "Total Race Time: %s", t);
    for (int i = 0; i < count && out->penalty_count < HUD_PENALTY_LINES; i++) {
        const race_order_entry &e = list[i];
        // A rider whose final tic is later than the tic at his last passed position had time
        // added. That difference is the penalty in seconds.
        int passed = e.progress >= 1 ? race_pass_tic(e.slot, e.progress - 1) : -1;
        if (passed < 0 || e.tic <= passed) continue;
        char number[16], *l = out->penalties[out->penalty_count++];
        hud_rider_number(e.slot, number, sizeof number);
        snprintf(l, 128, "%3.3s penalized ", number);
        // Laps lost are the race's completed-lap count minus the laps implied by progress.
        int lost = race_laps_completed(e.slot) - hud_laps_from_progress(e.progress);
        if (lost > 0) {
            char part[32];
            snprintf(part, sizeof part, "%d %s ", lost, lost == 1 ? "lap" : "laps");
            append(l, 128, part);
        }
        char part[64];
        snprintf(part, sizeof part, "%.2f seconds for cutting track", (e.tic - passed) * TIC);
        append(l, 128, part);
    }
}
