// The top of the simulation: the loading sequence of a race start and the race tic, each a run
// of plain calls into the modules below it, in their fixed order. The game, the tools, the race
// server, the benchmarks and the tests set races up and step them through these calls.
#pragma once

// ---- a race start -------------------------------------------------------------------------------
// Loads the track of a race and sets the race up. riders is the 160-slot lineup (rider types),
// null for a time trial; play_demo plays the demo chosen in the menu (its track and length win);
// record_demo records the race; time_limit is in tics (0: laps only); robot_level 0..2 picks
// the robots' lines. The track is the demo's, else the race server's (online), else the one
// chosen with track_select. Returns 1 when a track is loaded, 0 when none is (no track chosen,
// the terrain failed): the caller goes back to the menu.
int session_load(const int *riders, int play_demo, int record_demo, int time_limit, int laps,
                 int robot_level);

// The race set-up on the loaded track: the steps of session_load after the track's files, in
// their order. session_race_start runs them all for the 160 slots.
// Race length, online or not (the race server's track is loading), ground erosion queue cleared.
void session_race_limits(int time_limit, int laps);
// The lineup: one local human at most, robots take the shuffled roster, online the local user's
// race slot. An offline race started while connected ends the connection.
void session_race_lineup(const int *riders);
// The bike of one slot: a remote rider's, the lineup's (with its auto pilot personality), or the
// played demo's next rider for an empty slot. 1 when the slot has a bike.
int session_race_bike(int slot);
// After the last bike: every state history emptied.
void session_race_bikes_done(void);
// Race control's reset, then a played demo's or the race server's gate drop in place of the
// drawn one.
void session_race_reset(void);
void session_race_start(const int *riders, int time_limit, int laps);
// The loaded track's script, frills.js when the track has one, else nofrills.js: the step of
// session_load after the bikes (and the demo recording) and before race control's reset.
void session_script_run(void);
// The local player ends an offline race: retired, with the results final at once (a points-series
// event stored), and its recording finished, so that it can be replayed at once. The race runs
// on behind the results. Nothing happens once the results are final.
void session_race_end(void);

// ---- the tic ------------------------------------------------------------------------------------
// One race tic: the track script, replayed and remote riders posed, contacts, tire pre-steps and
// roost, the world step, erosion, per bike the robot control, the bike update, line learning and
// the gate test, debris, starting gates, the clock, the demo step, time-trial laps and the HUD's
// suspension sample.
void session_tic(void);
// The stages of the tic, for timing it.
enum session_stage {
    SESSION_STAGE_POSES,    // script tic, replayed riders, time-trial notes
    SESSION_STAGE_CONTACTS, // bikes with objects and each other
    SESSION_STAGE_PRESTEP,  // tire contacts and roost
    SESSION_STAGE_WORLD,    // the world step
    SESSION_STAGE_EROSION,  // tire strokes into the ground
    SESSION_STAGE_ROBOTS,   // robot riding control
    SESSION_STAGE_UPDATE,   // the bike update
    SESSION_STAGE_RIDERS,   // learning, gates, distances
    SESSION_STAGE_REST,     // debris, starting gates, clock, demo, time trial
    SESSION_STAGES
};
// seam: when set (benchmarks), every tic from the gate drop on adds each stage's wall time in
// seconds here and counts itself in session_stage_tics.
extern double *session_stage_seconds;
extern long session_stage_tics;
// The starter lines ride: the tic runs the riders only (no script, demo or HUD: the race they
// belong to is still loading).
extern int session_riders_only;

// ---- demos and the time trial -------------------------------------------------------------------
// Rewind (-1) or skip (+1) by a second while a demo plays, nothing records and only replayed
// riders are present; a skip of a version 6 demo (or any, with accurate_skip) simulates the
// second with the roost off. 1 when done.
int session_seek(int x);
// Time trial: the attempt starts again before the lap line (its demos closed first).
void session_restart_attempt(void);
// Backing up with "Backing Up Aborts Attempt" set restarts the attempt one position further
// back (the next abort needs back up released first); throttle starts it.
void session_trial_abort(float back_up, float throttle, int backing_aborts);
// The time trial's lap step of the tic: a lap of the player's keeps its demo as the fastest
// when it is, and the field restarts with the ghost of the fastest lap.
void session_trial_tic(void);

// ---- starter lines ------------------------------------------------------------------------------
// Rides starter laps on the loaded track for a skill (0..2) and saves the lines under "@" dir
// (see robot_starter.h). The race state and the borrowed slot are as before afterwards.
// Returns 1 when every section then has a line.
int session_starter_make(const char *dir, int skill);
