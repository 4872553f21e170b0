// Track scripts: the script a track ships runs at load and on every tic, and takes the script
// messages of demos and of the race server. The session calls these; a program without a script
// host links script_null.cpp, which defines them.
#pragma once

// A race start: the host drops the last track's script and what it made.
void script_reset(void);
// Runs the track's script by data name; frills is 1 for frills.js, 0 for nofrills.js.
void script_run(const char *name, int frills);
// The script's tic handler, with the tic it sees (the race tic less the remote delay).
void script_tic(int tic);
// A script message from a played demo or the race server.
void script_message(const char *text);
