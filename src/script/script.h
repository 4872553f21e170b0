// Track scripts: the JavaScript a track ships runs once when the track loads and then on every
// simulation tic, every drawn frame and every script message, through the object `zv` whose
// natives read the race and move, pose and colour the track's objects, play sounds and compose
// textures. One context per loaded track, sandboxed: a memory cap, an instruction budget per
// call counted in the engine's time-out checks (the same on every machine), and natives that
// answer bad arguments with 0, -1 or "" instead of failing.
#pragma once

#include <cstddef>

enum {
    SCRIPT_ERROR_SIZE = 1024,     // stored error text, 1023 characters at most
    SCRIPT_HEAP_CAP = 64 << 20,   // bytes one context may hold (pose sequences included)
    SCRIPT_BLOCK_MAX = 256 << 10, // the largest single allocation: bounds what one string holds
    SCRIPT_SOURCE_MAX = 1 << 20,  // a longer script file is not run
    SCRIPT_TEXT_MAX = 1023,       // longest script message and name a native takes
    SCRIPT_MAX_SEQUENCES = 1024,  // pose sequences of one context
    SCRIPT_MAX_BONES = 32,        // bones of a statue pose
    SCRIPT_MAX_ADDED = 1024,      // statues, and billboards, one script may add
    // Budgets in time-out checks: the engine checks at the first instruction of a call and then
    // about every 256 K instructions; allocating 1 MB, a built-in's work of that size (a long
    // array walked, a long string searched) or adding 128 objects counts as one check too.
    SCRIPT_BUDGET_LOAD = 64,
    SCRIPT_BUDGET_CALL = 2, // per tic call and per message call
    SCRIPT_BUDGET_FRAME = 4,
    SCRIPT_STRIKES = 3, // calls stopped before the script is switched off
};
// Instructions, or units of built-in work, between two checks.
constexpr double SCRIPT_CHECK_WORK = 256 * 1024;
// A call whose checks come more than this much processor time (seconds) apart on average is
// stopped at its next check. The budget above is what counts (the same on every machine); 256 K
// instructions take a few milliseconds, so this only catches built-in work the count cannot see
// (comparing two long strings again and again), which would freeze the game anyway.
constexpr double SCRIPT_WALL_PER_CHECK = 0.25;

// ---- what the simulation calls -------------------------------------------------------------
// Every call does nothing while no script is loaded, and none ever fails the caller: script
// errors are kept as text (script_error) and load errors also go to the message log.

// Unloads the context of the old track (heap, pose sequences, the sounds the script added).
// At every track load before the new track is read, and at exit.
void script_reset(void);
// Loads the track's script (a data name, "@tracks/x/frills.js"; frills 1 for frills.js): the
// natives and the built-in script, then the file. A missing file loads nothing.
void script_run(const char *name, int frills);
// Once per simulation tic and once per drawn frame, with the display tic T = max(0, tic -
// remote delay): calls zv.tic_handler_ / zv.frame_handler_ with T as decimal text. The frame
// call brings the frame's camera, which get_camera_location answers with until the next frame:
// its eye (feet) and its axes right, up and back (three numbers each, unit length).
void script_tic(int display_tic);
void script_frame(int display_tic, const float eye[3], const float axes[9]);
// A script message from the race server or a demo: calls zv.script_message_handler_(text).
void script_message(const char *text);

// ---- what the console asks -----------------------------------------------------------------
// Runs the loaded track's script again from its file without reloading the track: the objects
// and sounds the old run added go, a new context loads. 0 when no script was loaded.
int script_reload(void);

struct script_info {
    int loaded;        // a context exists
    int switched_off;  // over budget SCRIPT_STRIKES times: no more calls this track
    int frills;        // frills.js rather than nofrills.js
    int strikes;       // calls stopped by the budget so far
    const char *name;  // the file ("" when none)
    const char *error; // stored error text ("" after a call that succeeded)
    size_t heap_bytes; // memory the context holds now
    size_t heap_peak;  // and the most it held
    double tic_us;     // mean wall time of the recent tic calls, microseconds
    double frame_us;   // of the recent frame calls
};
void script_info_get(script_info *out);
// The console's report, one line per '\n': the script and its state, its memory, the handlers'
// cost, and the stored error with its line.
void script_info_text(char *out, size_t size);
// The stored error text of the last call ("" when it succeeded).
const char *script_error(void);

// Once a second of the program's clock (the program asks every frame): when the loaded script's
// file (a file of its own, not an archive member) changed on disk since it was read, runs it again
// (as script_reload) and says so on the message line. 1 when it was run again.
int script_watch(void);

// The script API's reference (docs/script_api.md), made from the natives' tables (zv_alloc);
// null with the reason in why when a native has no description.
char *script_reference_format(size_t *len, char *why, size_t why_size);
