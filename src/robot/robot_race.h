// Robots and line learning inside a race: the calls the race tic makes for each slot.
#pragma once

#include "base/zv_shared.h"
#include "robot/robot_ride.h"

// Per-slot robot state (personality 0 for humans and replayed riders).
extern robot_rider robot_riders[zv::SLOTS];

// Gives a slot a personality by name ("mike" for unknown names, "empty" for humans) and a seed.
void robot_set_personality(int slot, const char *name, unsigned seed);
// A rider created for a race: its personality, and nothing left over from an earlier race.
void robot_race_personality(int slot, const char *name, unsigned seed);
// Clears a slot's path, picks, timers and recordings (bike reset, new race).
void robot_reset_slot(int slot);
// Tics by which a slot trails the rider just ahead of it in the running order at the last gate
// position both have passed; 0 for the leader or without a common gate.
int robot_gap_tics(int slot);
// The per-tic calls: robot control before the bike update, learning after it.
void robot_race_control(int slot);
void robot_race_learn(int slot);
// The section a rider is in as its line learning counts it (major gates passed), as of its last
// learning tic.
int robot_race_section(int slot);
// Another bike touched this rider's bike: knocked off its line, a robot picks afresh (no
// failure counted).
void robot_forget_picks(int slot);
// Where a fallen rider propped on a foot turns to: only in a race with gates, after the first
// gate and before the finish. Robots aim at their own path, humans at the section's fastest
// line, and without a line the next gate's checkpoint. 0 when nowhere.
int robot_realign_target(int slot, double *x, double *z);
// Every slot's robot random state (the race's state digest takes them).
void robot_random_states(uint32_t out[zv::SLOTS]);
// Learning options: --learn forces it on (also for robots' runs), --nolearn off.
extern int robot_learning;
// Learning mode without a player: an explorer's section is offered as a candidate line, as a
// human rider's is, when the explorer stayed on its path and beat the fastest run of the proven
// line it followed.
extern int robot_learn_robots;
// Makes a robot an explorer for the learning mode: it rides 3 to 15 % faster than its path
// (drawn per section), its falls and runs rate no line, and its sections that beat the line it
// followed become candidate lines. The other robots rate the lines as they ride them.
void robot_set_explorer(int slot, int on);
// Marks a robot-driven slot whose sections are learned as a human rider's (the starter rider).
void robot_set_teacher(int slot, int on);
