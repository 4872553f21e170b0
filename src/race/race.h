// Race control: the lineup at the gate, the gate drop, the per-tic update of every bike, the
// riders' progress through the timing gates, laps and lap times, the running order, time
// limits, penalties, finishing and final results, and time-trial attempts.
#pragma once

#include <cstdint>

#include "base/zv_shared.h"

enum {
    RACE_SLOTS = zv::SLOTS,
    RACE_NONE = zv::NO_SLOT, // "no slot"
    RACE_UNSET = 1000000,    // halfway lap / lap total not yet known
    RACE_FLAGGER_MARK = 640, // 5 s
    RACE_TIME_TRIAL_TIC = 38400,
    RACE_PASS_MAX = 1 << 20, // gate positions a rider may pass in one race
    RACE_ROBOTS = 80,
};

static_assert(RACE_FLAGGER_MARK == zv::FLAGGER_MARK_TICS, "the flagger mark");

enum race_rider_type {
    RACE_EMPTY = 0,
    RACE_HUMAN = 1,
    RACE_ROBOT = 2,
    RACE_ROBOT_125 = 3,
    RACE_ROBOT_250 = 4,
    RACE_REMOTE_HUMAN = 5,
    RACE_ROBOT_NUMBER = 1000, // + the robot's number
};

enum race_status { RACE_LOCAL = 0, RACE_REPLAYED = 1, RACE_ROBOT_DRIVEN = 2 };

struct race_rider {
    int progress; // gate positions passed (index of the next expected one)
    int *pass;    // pass tic per position, -1 for a skipped one; valid below progress
    int pass_cap;
    int finished;
    float distance;   // feet the frame travelled over the ground since the race started
    float last_xz[2]; // frame position at the previous tic
    int tracked;      // last_xz holds a position
};

struct race_order_entry {
    int slot;
    int progress;
    int tic; // of the last passed position (0 when progress < 1); results: plus penalty
};

struct race_start_gate {
    float fall; // 1 up, 0 down
    float speed;
    int touch_tic;
};

struct race_state {
    int tic;
    int gate_drop_tic;
    int remote_delay;
    int time_limit; // tics; 0 = laps only
    int laps;
    int halfway_lap;
    int lap_total;
    int time_trial;
    int results_final;
    int network;
    int demo_playback;
    int erosion_rate; // 1024 x erosion factor; 0 or less is off

    int lineup[RACE_SLOTS];
    int status[RACE_SLOTS];
    int present[RACE_SLOTS];  // the slot has a bike in this race
    int robot_of[RACE_SLOTS]; // roster entry of a robot slot, -1 otherwise
    int viewed_slot;
    int local_slot; // online race slot of the local user; -1 none (offline: 0)

    race_rider riders[RACE_SLOTS];
    race_order_entry order[RACE_SLOTS];
    int order_count;
    race_order_entry results[RACE_SLOTS];
    int results_count;
    int cut_penalty[RACE_SLOTS]; // tics, as counted at the last results
    int retired[RACE_SLOTS];     // gave the race up: listed after every other rider, no place

    float off_course_scale;
    float off_course_bias; // seconds

    float start_pos[3];
    int penalty_countdown;

    int attempt_state, backup_latch, last_lap, best_lap; // time trial (lap times in tics)
    int tt_player_laps, tt_ghost_laps;

    race_start_gate start_gates[RACE_SLOTS];
    int start_gate_count;

    // What the modules above the race leave for it: the race tic a packet last came from each
    // slot (online; the network writes it), the newest tic of each slot's state history (-1 for
    // none; the state history writes it), and the number a replayed rider was recorded with
    // (the demo player writes it).
    int heard_tic[RACE_SLOTS];
    int newest_state_tic[RACE_SLOTS];
    char recorded_number[RACE_SLOTS][4];
    // The slots whose bike touched another bike in the last contact stage.
    int touched[RACE_SLOTS];
};

extern race_state race;

// Players' choices for human slots.
extern char race_player_model[64];
extern int race_player_number;
extern char race_player_name[64];
// The player's rider setup: its bike (of the menu list), number and name for the next race, and
// its values for the player's bike at the end of every race start. The program owns the setup.
struct bike_setup;
extern const bike_setup *race_player_setup;
void race_player_from_setup(const bike_setup *setup);
// Practice (the program's --practice): every robot rides as "tester".
extern int race_practice;

// ---- setup ------------------------------------------------------------------------------------
void race_limits_set(int network, int time_limit, int laps);
// Seeds the race's own generator (the gate drop moment): the same seed, the same race.
void race_seed(uint32_t seed);
// The robot list shuffle of a race start: the generator is seeded with the clock (or
// race_fixed_seed) and the list shuffled with its first number.
void race_robots_shuffle_now(void);
// seam: non-zero (benchmarks) seeds every race's roster and gate drop with it instead of the
// clock, so that runs ride the same race.
extern uint32_t race_fixed_seed;
// Stores the lineup (null: time trial) and gives every slot its status.
void race_lineup_set(const int *lineup);
// Creates and places the bike of one slot from the lineup; 1 when the slot has a bike.
int race_bike_create(int slot);
// The auto pilot personality of a slot's rider: a robot's from its roster entry ("tester" with
// the practice option), "empty" for every other rider, with the seed of its draws.
const char *race_robot_personality(int slot, unsigned *seed);
// Gate drop tic from a random value r (13 to 15 s after setup).
int race_gate_drop_from(uint32_t r);
// The rest of setup after the bikes exist: counters, gates, time trial, first running order.
void race_reset(void);
// A gate drop tic other than the one setup drew (a demo's, the race server's).
void race_set_gate_drop(int tic);
// The end of a race start: the player's bike takes the player's setup, aids included. Robots
// keep their own values.
void race_player_setup_apply(void);
// Every rider's bike and rider bodies go (the load of a new race), after the local rider's ride
// is logged.
void race_bikes_destroy(void);
// Grid spot of slot k: x, z and heading. Returns 1.
int race_grid_position(int slot, float *x, float *z, float *heading);
// Frees the pass arrays.
void race_free(void);
// Race length for users: "%d laps", "%d minutes" or "%d minutes + %d laps".
void race_length_text(char *buf, int size);

// ---- the tic (its stages run in the session's order) --------------------------------------
// The bike layer's view of the race clock, after the tic: demo playback and time-trial restarts
// may have moved the race clock in it.
void race_clock_to_bikes(void);
// The online false-start rule for the local rider: held seated before the drop, and the
// penalty ("15 second false start penalty") for moving 3 ft before it.
void race_false_start(int slot);
// After a rider's bike update: the gate test (offline, or for the local rider), the distance
// ridden and the bike's copy of its progress.
void race_rider_tic(int slot);
// Starting gates until 10 s after the drop (plus the remote delay): held up before it, then
// falling, each stopped for a tic by a bike leaning on it.
void race_start_gates_tic(void);
// The clock: tic counter + 1 and, online, the running order every 512 tics.
void race_clock_tic(void);
// A digest of the simulated state: every present bike's bodies (positions, rotations and
// velocities) and control values, the race clock, every rider's gate passes and, per slot, the
// random state of whatever drives the rider (robot_random: 160 values, null for zeros). Two
// runs of the same race agree on it tic for tic; 41 bytes of hex.
void race_state_hash(const uint32_t *robot_random, char hex[41]);
// Adds the frame's ground distance moved since the previous call to the slot's record.
void race_track_distance(int slot, float x, float z);
// Logs how far the local rider rode in the race now ending, and how far from the start it ended
// ("Local rider rode ..."); nothing without a local rider.
void race_log_local_distance(void);
// The contact stage: bikes against each other (the slots that touched are marked in
// race.touched) and against the track objects near them.
void race_contacts(void);
// Bike-against-bike touches since the program started (a count for tests and benchmarks).
extern int race_contact_bikes;
// Benchmarks that measure what collisions cost leave the contact stage out (non-zero).
extern int race_no_contacts;

// ---- gates and laps ---------------------------------------------------------------------------
// Sequence entry of gate position p; -1 without laps.
int race_position_entry(int p);
int race_position_ends_lap(int p);
// End position of lap k (k >= 1).
int race_lap_end(int k);
// Crossing test of checkpoint cp at (x, z).
int race_checkpoint_crossed(int cp, float x, float z);
// The once-per-tic gate test of a rider at front-wheel position (x, z); 1 when progress moved.
int race_gate_test(int slot, float x, float z);
// Pass tic of position p (bounds-checked): -1 when skipped or not yet reached.
int race_pass_tic(int slot, int p);
// Moves a rider's progress to p: positions newly below it count as skipped, those at or
// above it as not yet reached.
void race_rider_set_progress(int slot, int p);
int race_laps_completed(int slot);
int race_current_gate(int slot);
// Lap time of lap k in seconds; 0 when it has no time.
double race_lap_time(int slot, int k);
int race_lap_tics(int slot, int k);
// Best lap (laps 2 onward) in tics; 0 when none.
int race_best_lap(int slot);
int race_finished(int slot);

// ---- results file -----------------------------------------------------------------------------
// The rider's number as results and the HUD show it: a robot's roster number, a replayed rider's
// recorded number, the player's number, else the slot number counted from 1.
void race_rider_number(int slot, char *out, int size);
// 1 when the slot is the local player's: online the race slot the server gave, offline the rider
// simulated for the player (a replay watched without racing has none).
int race_player_slot(int slot);
// Writes the results file (header, one line per finished rider, then their pass times); 0 when
// it cannot be opened.
int race_results_write(const char *name);
// The finish rule: marks every rider whose last completed lap ended at or after the winner's
// finish.
void race_check_finish(void);
// Cutting penalty in tics.
int race_cut_penalty(int slot);
int race_off_course(int slot);
int race_live(int slot);
int race_rider_shown(int slot);

// ---- order and results ------------------------------------------------------------------------
void race_update_order(void);
// The local player gives the race up: retired, he takes no place; the others keep the places
// they hold now and the results are final at once (written, and a points-series event stored).
// Nothing happens once the results are final.
void race_retire_player(void);
int race_leader(void);
// Position in the running order one place ahead (-1) or behind (+1); slot itself when none.
int race_order_step(int slot, int dir);

// ---- time trial -------------------------------------------------------------------------------
// Puts the rider back before the lap line with the field emptied (the session closes the
// attempt's demos first).
void race_restart_attempt(void);
// Tic steps: note the player's and the ghost's laps before the tic; after it, the ghost's
// completed lap folds back and the player's completed lap is timed (race_trial_lap says
// what happened; the session then keeps the demos and restarts the field).
void race_time_trial_note(void);
struct race_trial_lap {
    int completed;    // the player completed a lap in this tic
    int timed;        // and every position of it was passed: last_lap holds its time
    int ghost_behind; // the ghost had not got as far as the player
    int at;           // the tic the player crossed the lap line
};
race_trial_lap race_time_trial_tic(void);
// Whether a completed lap's recording becomes the fastest lap: a timed lap when there is no
// fastest-lap file yet or the ghost had not got as far as the player; an untimed one only when
// there is no file.
int race_trial_lap_kept(const race_trial_lap *lap, int fastest_exists);
// Restarting the field after a completed lap: every rider but the player goes (before the
// ghost is placed), then the player and the ghosts placed in slots 1 to ghosts start the timed
// lap at the tic `at`.
void race_time_trial_clear_field(void);
void race_time_trial_start_field(int at, int ghosts);
