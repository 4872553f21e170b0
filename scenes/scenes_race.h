// A race of robots on the loaded track, set up through the session's calls as every program sets
// a race up: the determinism test, zvrace and the benchmarks ride the same field.
#pragma once

#include <cstdint>

struct scenes_field {
    int robots;    // 0..40, lined up from the middle of the start pad
    int laps;      // the race's length in laps
    unsigned seed; // the race's generator and every robot's own
    int human;     // 1: a local rider on the gate after the robots
    int learning;  // 1: one robot in four explores, the rest test lines ("tester")
};

// The race is set up on the loaded track (terrain, gates and the robots' lines loaded by the
// caller). The robots ride "mike", "travis" and "rick" by slot. Returns the first robot's slot,
// -1 when a bike could not be made.
int scenes_race_start(const scenes_field *field);
// The race state's digest: every bike's bodies and controls and every robot's generator.
void scenes_race_hash(char hex[41]);
