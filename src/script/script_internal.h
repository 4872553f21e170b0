// Inside the script host: the context record, the guarded entry into the engine, the natives'
// table form and their argument readers. Natives read their arguments first and act after, never
// raise an error of their own, and hold no object with a destructor, since any engine call may
// leave them by a long jump (out of memory, a getter that throws, the time-out).
#pragma once

#include <csetjmp>
#include <cstddef>

#include "duktape.h"
#include "script/script.h"

struct script_block; // one allocation of the context, linked into the context's list

struct script_host {
    duk_context *ctx; // null when no script is loaded
    int loading;      // the built-in and the track script are being evaluated
    int busy;         // inside a guarded call: the host calls do not nest
    char error[SCRIPT_ERROR_SIZE];
    char name[SCRIPT_TEXT_MAX + 1]; // the loaded file ("" when none)
    int frills;

    // Memory: every block the engine or the pose sequences hold, and their total.
    script_block *blocks;
    size_t used, peak;

    // Budget of the running call, in time-out checks, and work charged toward the next check.
    int checks, budget, timed_out;
    double work;
    double call_start; // processor time at the start of the running call
    int grace;         // the host reads an error's text: memory within the caps, budget or not
    int strikes, switched_off;

    // The first billboard and statue a script reaches as its index 0, and the table lengths
    // before the script added any (a reload removes what it added).
    int billboard_base, statue_base;
    int billboards_before, statues_before;
    int billboards_added, statues_added;

    // Recent wall time of the handler calls, for the console.
    double tic_seconds, frame_seconds;

    // The last drawn frame's camera: eye, and the row-major matrix whose columns are its axes.
    float camera_position[3], camera_rotation[9];

    // The script's text as loaded (zv_alloc), to name the line of an error where the engine's
    // own line is off; its name as errors carry it.
    char *source;
    int source_length;
    char source_file[SCRIPT_TEXT_MAX + 1];
    // The last handler error shown on the message line (shown once).
    char shown_error[SCRIPT_ERROR_SIZE];
    // The file on disk the script came from ("" for an archive member), its time stamp and
    // size when read, and when it was last looked at.
    char disk_path[1100];
    long long disk_stamp, disk_size;
    double watched_at;

    jmp_buf fatal_jump; // the engine's fatal errors come back here
};
extern script_host script_state;

// script_run after the file is read: a new context loads the text (length bytes) as the script
// `name`. Tools that make their script text (fuzzing, benchmarks) call it directly.
void script_load_text(const char *name, const char *text, int length, int frills);
// Runs fn on the context with a budget of `budget` time-out checks, guarded against the engine's
// fatal errors (which end the context). 1 when fn ran to its end; 0 without a context, while
// another guarded call runs, or after a fatal error.
int script_guarded(int budget, void (*fn)(duk_context *ctx, void *arg), void *arg);
// Charges the running call `units` of work (one check per SCRIPT_CHECK_WORK); 0 once the call
// is over its budget, which then stays so until the call ends. Outside a call: 1.
int script_charge(double units);
// Seconds on a monotonic clock, and the processor time of the calling thread.
double script_clock(void);
double script_cpu_clock(void);
// Stores an error text (cut to 1023 characters); an empty format clears it.
void script_set_error(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// The text of the error value at idx: its string form, with "(file:line)" when it has them.
// Never fails; runs getters under the current budget.
void script_error_text(duk_context *ctx, duk_idx_t idx, char *out, size_t size);
// Calls the function at the dotted path with one text argument, as the three host calls do:
// the result as an integer, or 0 with "can't find ..." / "... is not a function" stored, or the
// engine's non-zero error code with the error's text stored. Only inside a guarded call.
int script_call_path(duk_context *ctx, const char *path, const char *arg);
// The line an error of `message` belongs to when the engine reported `line` of the loaded
// script: the engine places an error raised while calling a property or a name a line or a few
// off; the nearest line that names it (the reported one first) is the one. `line` when the
// message names nothing or no line near names it.
int script_error_line(const char *message, int line);

// ---- the capped allocator ------------------------------------------------------------------
void *script_heap_alloc(void *udata, duk_size_t size);
void *script_heap_realloc(void *udata, void *ptr, duk_size_t size);
void script_heap_free(void *udata, void *ptr);
// Frees every block still held (after the heap is destroyed, or when a fatal error leaves it
// unusable) and zeroes the counters.
void script_heap_release_all(void);

// ---- natives -------------------------------------------------------------------------------
struct script_native {
    const char *name;
    duk_c_function fn;
    int nargs;
};
// Each group's table, ended by an entry with a null name.
extern const script_native script_race_natives[];
extern const script_native script_object_natives[];
extern const script_native script_pose_natives[];
extern const script_native script_media_natives[];
extern const script_native script_contact_natives[];

// Wraps and removes the built-ins that would let a script's work escape its budget; first thing
// in a new context. May throw: only inside a protected call.
void script_sandbox_install(duk_context *ctx);
// The built-in script, evaluated right after the natives are registered.
extern const char *const script_builtin_source;

// The table index of a script's billboard (statue) index; -1 when out of reach.
int script_billboard_at(int i);
int script_statue_at(int i);
// Pose sequences: freed with the context.
void script_poses_free(void);
// Contact queries answer from one computation per rider and tic; a new track forgets them.
void script_contacts_forget(void);

// ---- argument readers ----------------------------------------------------------------------
// A number argument: missing or not a number reads as 0.
double script_arg_number(duk_context *ctx, duk_idx_t i);
// An index or flag: the number truncated toward zero; NaN and values beyond the int range read
// as INT_MIN, or INT_MAX for large positive ones, which no table holds.
int script_arg_int(duk_context *ctx, duk_idx_t i);
// A string argument: missing or not a string reads as "". Cut at its first NUL.
const char *script_arg_string(duk_context *ctx, duk_idx_t i);
// n numbers of an array argument: an element that is not a number reads as NaN (all of them
// when the argument is no object).
void script_arg_array(duk_context *ctx, duk_idx_t i, float *out, int n);
// Writes n numbers to the elements 0..n-1 of an output array argument (nothing when it is no
// object).
void script_put_array(duk_context *ctx, duk_idx_t i, const float *v, int n);
// Natives' results.
duk_ret_t script_return_number(duk_context *ctx, double v);
duk_ret_t script_return_string(duk_context *ctx, const char *s);
// A number as a float: beyond the float range it becomes an infinity (not undefined behaviour).
float script_float(double v);
// All n values finite.
int script_finite(const float *v, int n);
