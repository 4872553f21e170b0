// Lines across a change of the timing gates. The store remembers the gates its sections were
// made for; when the editor changes them, a section whose gate positions are all where they were
// (and, for the first section, the starting gate too) keeps its lines, learned statistics and
// all, whatever its number has become. Only the sections the change touched start empty.
#include <cstring>

#include "platform/platform.h"
#include "robot/robot.h"
#include "track/track_gates.h"

namespace {

gates_state made_for; // the gates of the store's sections; valid 0 when unknown

int is_major(const gates_state *g, int entry) {
    return g->sequence[entry] < GATES_MARK;
}

// The entry of the k-th major gate (1-based) among entries [from, to); -1 when there is none.
int major_entry(const gates_state *g, int from, int to, int k) {
    for (int e = from; e < to; e++)
        if (is_major(g, e) && --k == 0) return e;
    return -1;
}

// The gate entries a section runs through: [*first, *last], from the major gate that opens it
// (the start for section 0) to the one that closes it. 0 when the gates have no such section.
int section_entries(const gates_state *g, int s, int *first, int *last) {
    int f = g->first_count, n = g->normal_count;
    if (s < 0 || s >= g->first_length + g->normal_length) return 0;
    if (s < g->first_length) {
        *first = s == 0 ? 0 : major_entry(g, 0, f, s);
        *last = major_entry(g, 0, f, s + 1);
    } else {
        int j = s - g->first_length;
        *first = j == 0 ? major_entry(g, 0, f, g->first_length) : major_entry(g, f, f + n, j);
        *last = major_entry(g, f, f + n, j + 1);
    }
    return *first >= 0 && *last >= *first;
}

// Crossing a checkpoint is judged across the ground (x and z); its height follows the ground,
// which the editor may have reshaped beneath it.
int same_checkpoint(const gates_checkpoint *a, const gates_checkpoint *b) {
    return a->origin[0] == b->origin[0] && a->origin[2] == b->origin[2] &&
           a->direction[0] == b->direction[0] && a->direction[2] == b->direction[2] &&
           a->length == b->length;
}

const gates_checkpoint *checkpoint_of(const gates_state *g, int entry) {
    int r = g->sequence[entry];
    if (r >= GATES_MARK) r -= GATES_MARK;
    return r >= 0 && r < g->checkpoint_count ? &g->checkpoints[r] : nullptr;
}

int same_start(const gates_state *a, const gates_state *b) {
    if (a->slot_count != b->slot_count) return 0;
    for (int i = 0; i < a->slot_count; i++)
        if (memcmp(a->slots[i].pos, b->slots[i].pos, sizeof a->slots[i].pos) != 0 ||
            a->slots[i].angle != b->slots[i].angle)
            return 0;
    return 1;
}

// Whether section s of the old gates and section t of the new ones are the same stretch of track:
// the same gate positions in the same order, majors and marks alike, in the same part of the lap
// sequence.
int same_section(const gates_state *old_g, int s, const gates_state *new_g, int t) {
    if ((s < old_g->first_length) != (t < new_g->first_length)) return 0;
    if ((s == 0) != (t == 0) || (s == 0 && !same_start(old_g, new_g))) return 0;
    int a0, a1, b0, b1;
    if (!section_entries(old_g, s, &a0, &a1) || !section_entries(new_g, t, &b0, &b1) ||
        a1 - a0 != b1 - b0)
        return 0;
    for (int k = 0; k <= a1 - a0; k++) {
        const gates_checkpoint *x = checkpoint_of(old_g, a0 + k), *y = checkpoint_of(new_g, b0 + k);
        if (!x || !y || !same_checkpoint(x, y) ||
            is_major(old_g, a0 + k) != is_major(new_g, b0 + k))
            return 0;
    }
    return 1;
}

} // namespace

void robot_lines_made_for_gates(void) {
    made_for = gates;
}

int robot_lines_regate(void) {
    robot_line_store old = robot_lines;
    int old_sections = old.sections;
    // The old store is taken apart by hand: its lines move into the new one.
    memset(&robot_lines, 0, sizeof robot_lines);
    robot_lines.next_sequence = old.next_sequence;
    int ok = gates.valid && robot_lines_reset(gates.first_length, gates.normal_length);
    int kept = 0;
    static unsigned char taken[ROBOT_SECTIONS_MAX];
    memset(taken, 0, sizeof taken);
    for (int t = 0; ok && made_for.valid && t < robot_lines.sections; t++)
        for (int s = 0; s < old_sections; s++) {
            if (taken[s] || old.counts[s] == 0 || !same_section(&made_for, s, &gates, t)) continue;
            taken[s] = 1;
            memcpy(&robot_lines.lines[t * ROBOT_SLOTS], &old.lines[s * ROBOT_SLOTS],
                   sizeof(robot_line) * ROBOT_SLOTS);
            memset(&old.lines[s * ROBOT_SLOTS], 0, sizeof(robot_line) * ROBOT_SLOTS);
            robot_lines.counts[t] = old.counts[s];
            kept++;
            break;
        }
    robot_lines.changed = 1;
    // What did not move goes with the old store.
    robot_line_store moved = robot_lines;
    robot_lines = old;
    robot_lines.next_sequence = moved.next_sequence;
    robot_lines_free();
    robot_lines = moved;
    made_for = gates;
    if (ok) robot_lines_analyze(nullptr, nullptr);
    platform_log("Gates changed: %d of %d line sections kept\n", kept, robot_lines.sections);
    return kept;
}
