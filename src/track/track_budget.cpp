// The track's memory account.
#include "track/track_budget.h"

#include "track/track_log.h"

// Keeps one byte count per budget part; their sum is what the track uses, recomputed on each
// request. Take refuses any request that would push the sum past TRACK_MEMORY_MAX. Set empties its
// part first, so the part's old bytes don't count against the new amount, and restores them on
// refusal. Give and clear only lower a part, and out-of-range parts are ignored.
static uint64_t track_budget_held[TRACK_BUDGET_PARTS];

uint64_t track_budget_used(void) {
    uint64_t sum = 0;
    for (uint64_t held : track_budget_held)
        sum += held;
    return sum;
}

int track_budget_take(int part, const char *what, uint64_t bytes) {
    if (part < 0 || part >= TRACK_BUDGET_PARTS) return 0;
    uint64_t used = track_budget_used();
    // Compares against the room left instead of adding bytes to used, so a huge request cannot
    // wrap around; the second test catches used already past the limit, where the subtraction
    // itself would wrap.
    if (bytes > (uint64_t)TRACK_MEMORY_MAX - used || used > (uint64_t)TRACK_MEMORY_MAX) {
        track_message("Track too large: %.300s needs %llu MB, and the track may take %d MB (%llu "
                      "MB taken)",
                      what, (unsigned long long)((bytes + (1 << 20) - 1) >> 20),
                      TRACK_MEMORY_MAX >> 20, (unsigned long long)(used >> 20));
        return 0;
    }
    track_budget_held[part] += bytes;
    return 1;
}

int track_budget_set(int part, const char *what, uint64_t bytes) {
    if (part < 0 || part >= TRACK_BUDGET_PARTS) return 0;
    uint64_t held = track_budget_held[part];
    track_budget_held[part] = 0;
    if (track_budget_take(part, what, bytes)) return 1;
    track_budget_held[part] = held;
    return 0;
}

void track_budget_give(int part, uint64_t bytes) {
    if (part < 0 || part >= TRACK_BUDGET_PARTS) return;
    uint64_t &held = track_budget_held[part];
    held = bytes < held ? held - bytes : 0;
}

void track_budget_clear(int part) {
    if (part >= 0 && part < TRACK_BUDGET_PARTS) track_budget_held[part] = 0;
}
