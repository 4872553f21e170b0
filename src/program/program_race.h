// The races the program starts: from the menus, the command line, warp and the race server.
// Each loads the chosen track through the track loader with the player's rider setup; a loaded
// race is viewed from its own first view and the menus give way.
#pragma once

#include "base/zv_shared.h"

// The lineup of the last race started (one rider type per slot).
extern int program_lineup[zv::SLOTS];

// Loads the selected track for a race with the player's setup; 1 when a track is loaded (the
// loop then has a race to show).
int program_load_race(const int *riders, int play_demo, int record, int time_limit, int laps,
                      int skill);
// New race: the 40 gates, "Record Demo", "Minutes", "Laps" and "Robot Skill" of the settings; the
// gates are rotated afterwards by the lineup rotation. Closes a server connection first.
int program_start_race(void);
// Time trial: no lineup, no time limit, 1000 laps, the robot skill.
int program_start_time_trial(void);
// The next event of points series `series` with its lineup from the last event's result. Entered
// (enter = 1), its result is stored when it ends; that does nothing while the series' event is
// already being raced. 1 when the track is loaded.
int program_start_series_event(int series, int enter);
// Playback of demo i of the demo list in the "Playback Mode" of the settings.
int program_start_demo(int i);
// Warp: the lineup moves one slot along and the race starts again on the same track, with the
// race length of the menus.
void program_restart_rotated(void);
// The race asked for at start: on start_dir, a demo file's playback when the command line named
// one, else the settings' gates, length and skill. Connecting, the server chooses the track.
void program_race_at_start(const char *start_dir);
// The network step of a frame: a track the race server asks for is loaded before the step goes
// on, and the server's erosion rate becomes the run's. A changed rider description waits while
// any menu page is open (the setup and list pages among them) and goes out once the player is
// back on the track.
void program_network_step(void);
