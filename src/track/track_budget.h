// The memory a loaded track may take, in one account: its ground (heights, light and tile maps),
// its textures and its robot lines. Every loader asks before it allocates what a track file
// declares, so a file that asks for too much is refused with a message naming it, instead of
// taking the machine's memory.
#pragma once

#include <cstdint>

enum {
    TRACK_MEMORY_MAX = 512 << 20, // bytes; the largest grid (4097 x 4097) takes about 190 MB
};

enum track_budget_part {
    TRACK_BUDGET_GROUND,
    TRACK_BUDGET_TEXTURES,
    TRACK_BUDGET_LINES,
    TRACK_BUDGET_PARTS
};

// Takes bytes for part; 0, with the message "Track too large: <what> ...", when the track would
// pass TRACK_MEMORY_MAX (nothing is taken then).
int track_budget_take(int part, const char *what, uint64_t bytes);
// Part now holds exactly bytes (a new ground replaces the old one); 0, with the message, when
// that would pass TRACK_MEMORY_MAX (the part is left as it was then).
int track_budget_set(int part, const char *what, uint64_t bytes);
// Gives back bytes taken for part (never below zero).
void track_budget_give(int part, uint64_t bytes);
// Gives back everything part holds (the textures of the previous track, at the next load).
void track_budget_clear(int part);
uint64_t track_budget_used(void);
