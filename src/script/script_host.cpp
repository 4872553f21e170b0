// The script host's life cycle: one context per loaded track, made by script_run and freed by
// script_reset, and the guard every use of it runs under. The guard gives each call its
// instruction budget (time-out checks, which the engine makes about every 256 K bytecode
// instructions and at the first instruction of every call from here) and catches the engine's
// fatal errors, after which the context's memory is simply released: the engine's own state is
// not trusted any more.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

#include "base/zv_alloc.h"
#include "base/zv_frontend.h"
#include "base/zv_message.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "platform/platform.h"
#include "script/script_internal.h"
#include "track/track_load.h"
#include "track/track_objects.h"

script_host script_state;

extern "C" duk_bool_t zv_script_timeout_check(void *) {
    script_host &h = script_state;
    // Once over, every later check says so too until the call is left: the engine keeps throwing
    // through the script's own catch blocks only while the answer stays 1.
    if (h.timed_out) return 1;
    ++h.checks;
    if (h.checks > h.budget || script_cpu_clock() - h.call_start > h.checks * SCRIPT_WALL_PER_CHECK)
        h.timed_out = 1;
    return h.timed_out;
}

int script_charge(double units) {
    script_host &h = script_state;
    if (!h.busy) return 1;
    if (h.timed_out) return 0;
    h.work += units;
    while (h.work >= SCRIPT_CHECK_WORK && !h.timed_out) {
        h.work -= SCRIPT_CHECK_WORK;
        if (++h.checks > h.budget) h.timed_out = 1;
    }
    return !h.timed_out;
}

double script_clock(void) {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

double script_cpu_clock(void) {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + t.tv_nsec * 1e-9;
}

namespace {

// The load count of the track whose tables the script added to.
int g_track_load_count = -1;

[[noreturn]] void fatal_handler(void *, const char *msg) {
    script_set_error("fatal script engine error: %.900s", msg ? msg : "");
    platform_log("Track script: %s\n", script_state.error);
    // Every use of the engine runs under script_guarded; should that ever not hold, stopping
    // here beats running on with a broken engine.
    if (!script_state.busy) abort();
    longjmp(script_state.fatal_jump, 1);
}

// The context goes without the engine's help: its memory is released block by block.
void abandon_context(void) {
    script_state.ctx = nullptr;
    script_state.loading = 0;
    script_heap_release_all();
    script_poses_free();
    zv_message_add("Track script stopped: %.200s", script_state.error);
}

void strike(void) {
    script_host &h = script_state;
    if (!h.timed_out) return;
    h.strikes++;
    if (h.strikes >= SCRIPT_STRIKES && !h.switched_off) {
        h.switched_off = 1;
        zv_message_add("Track script switched off: it ran over its time %d times", h.strikes);
    }
}

// The whole file, from zv_alloc; null when it cannot be read or is too long to be a script.
char *read_source(const char *name, int *length) {
    data_file *f = data_open(name, "rb");
    if (!f) return nullptr;
    int size = 0, cap = 4096;
    char *text = (char *)zv_alloc((size_t)cap + 1);
    for (;;) {
        if (size == cap) {
            if (cap >= SCRIPT_SOURCE_MAX) break;
            cap *= 2;
            text = (char *)zv_realloc(text, (size_t)cap + 1);
        }
        int n = data_read(f, text + size, cap - size);
        if (n <= 0) break;
        size += n;
    }
    int more = size == cap && data_getc(f) >= 0;
    data_close(f);
    if (more) {
        zv_message_add("javascript error: %.900s is longer than %d bytes", name,
                       (int)SCRIPT_SOURCE_MAX);
        zv_free(text);
        return nullptr;
    }
    text[size] = 0;
    *length = size;
    return text;
}

// The sandboxed built-ins, then the global `zv` with every native.
duk_ret_t setup_globals(duk_context *ctx, void *) {
    static const script_native *const groups[] = {script_race_natives, script_object_natives,
                                                  script_pose_natives, script_media_natives,
                                                  script_contact_natives};
    script_sandbox_install(ctx);
    duk_push_global_object(ctx);
    duk_push_object(ctx);
    for (const script_native *g : groups)
        for (const script_native *n = g; n->name; n++) {
            duk_push_c_function(ctx, n->fn, n->nargs);
            duk_put_prop_string(ctx, -2, n->name);
        }
    duk_put_prop_string(ctx, -2, "zv");
    duk_pop(ctx);
    return 0;
}

// Compiles and runs source text under the file name; a failure goes to the message log.
void evaluate(duk_context *ctx, const char *file, const char *text, size_t length) {
    duk_push_string(ctx, file);
    duk_int_t rc = duk_pcompile_lstring_filename(ctx, 0, text, length);
    if (rc == DUK_EXEC_SUCCESS) rc = duk_pcall(ctx, 0);
    if (rc != DUK_EXEC_SUCCESS) {
        script_error_text(ctx, -1, script_state.error, sizeof script_state.error);
        zv_message_add("javascript error: %.900s\n", script_state.error);
    } else {
        script_set_error("%s", "");
    }
    duk_pop(ctx);
}

struct load_args {
    const char *file; // the name errors carry
    const char *text;
    int length;
};

void load_in_context(duk_context *ctx, void *arg) {
    const load_args *a = (const load_args *)arg;
    if (duk_safe_call(ctx, setup_globals, nullptr, 0, 1) != DUK_EXEC_SUCCESS) {
        script_error_text(ctx, -1, script_state.error, sizeof script_state.error);
        zv_message_add("javascript error: %.900s\n", script_state.error);
    }
    duk_pop(ctx);
    script_state.loading = 1;
    evaluate(ctx, "builtin.js", script_builtin_source, strlen(script_builtin_source));
    evaluate(ctx, a->file, a->text, (size_t)a->length);
    script_state.loading = 0;
}

// The first table index of an object loaded from the track's file; `count` when none.
int first_from_file(int count, int (*from_file)(int)) {
    for (int i = 0; i < count; i++)
        if (from_file(i)) return i;
    return count;
}

void call_handler(const char *path, const char *arg, int budget, double *seconds) {
    if (!script_state.ctx || script_state.switched_off) return;
    struct call {
        const char *path, *arg;
    } c = {path, arg};
    double t0 = script_clock();
    script_guarded(
        budget,
        [](duk_context *ctx, void *p) {
            const call *cc = (const call *)p;
            script_call_path(ctx, cc->path, cc->arg);
        },
        &c);
    // A running mean over the last few dozen calls, for the console.
    double dt = script_clock() - t0;
    *seconds = *seconds > 0 ? *seconds + (dt - *seconds) * 0.05 : dt;
    strike();
    // An error in a handler is said once on the message line, with its file and line; the
    // same error again (every tic) is not said again. Running over the budget has its own words.
    script_host &h = script_state;
    if (h.error[0] && !h.timed_out && strcmp(h.error, h.shown_error) != 0) {
        memcpy(h.shown_error, h.error, sizeof h.shown_error);
        zv_message_add("javascript error: %.900s", h.error);
    }
}

// The file on disk a data name is read from: the first data root that holds it as a file of its
// own (an archive member never changes under a running game).
void find_on_disk(const char *name, char *path, size_t size, long long *stamp, long long *bytes) {
    path[0] = 0;
    if (name[0] != '@') return;
    for (int i = 0; data_root(i); i++) {
        char p[1100];
        struct stat st;
        if (snprintf(p, sizeof p, "%s%s", data_root(i), name + 1) >= (int)sizeof p ||
            stat(p, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        snprintf(path, size, "%s", p);
        *stamp = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        *bytes = (long long)st.st_size;
        return;
    }
}

} // namespace

void script_set_error(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(script_state.error, sizeof script_state.error, fmt, ap);
    va_end(ap);
}

int script_guarded(int budget, void (*fn)(duk_context *ctx, void *arg), void *arg) {
    if (!script_state.ctx || script_state.busy) return 0;
    script_state.busy = 1;
    script_state.checks = 0;
    script_state.budget = budget;
    script_state.timed_out = 0;
    script_state.work = 0;
    script_state.call_start = script_cpu_clock();
    if (setjmp(script_state.fatal_jump) == 0) {
        fn(script_state.ctx, arg);
        script_state.busy = 0;
        return 1;
    }
    script_state.busy = 0;
    abandon_context();
    return 0;
}

void script_reset(void) {
    script_host &h = script_state;
    if (h.ctx && !h.busy) {
        // Finalizers may run while the heap goes: they get a small budget of their own.
        script_guarded(
            SCRIPT_BUDGET_CALL, [](duk_context *ctx, void *) { duk_destroy_heap(ctx); }, nullptr);
        h.ctx = nullptr;
    }
    script_poses_free();
    script_heap_release_all();
    script_contacts_forget();
    if (zv_frontend.script_sounds_free) zv_frontend.script_sounds_free();
    // A track kept for the next race keeps its objects: what this script added goes, and the
    // statues' poses, so that the next run starts from the track's files again.
    if (g_track_load_count == track_loaded.load_count)
        track_objects_script_undo(h.billboards_before, h.statues_before);
    g_track_load_count = -1;
    h.loading = h.busy = 0;
    h.error[0] = h.name[0] = h.shown_error[0] = h.disk_path[0] = h.source_file[0] = 0;
    zv_free(h.source);
    h.source = nullptr;
    h.source_length = 0;
    h.strikes = h.switched_off = h.timed_out = 0;
    h.billboards_added = h.statues_added = 0;
    h.tic_seconds = h.frame_seconds = 0;
    // Until a frame is drawn the camera stands at the origin looking down -z.
    static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    memset(h.camera_position, 0, sizeof h.camera_position);
    memcpy(h.camera_rotation, identity, sizeof identity);
}

void script_run(const char *name, int frills) {
    if (script_state.ctx) script_reset();
    if (!name || !name[0] || strlen(name) > SCRIPT_TEXT_MAX) return;
    int length = 0;
    char *text = read_source(name, &length);
    if (!text) return;
    script_load_text(name, text, length, frills);
    zv_free(text);
    script_host &h = script_state;
    find_on_disk(name, h.disk_path, sizeof h.disk_path, &h.disk_stamp, &h.disk_size);
    h.watched_at = platform_seconds(platform_clock());
}

int script_watch(void) {
    script_host &h = script_state;
    // The program's clock: a second of the game between looks, however fast frames come.
    double now = platform_seconds(platform_clock());
    if (!h.disk_path[0] || h.busy || now - h.watched_at < 1.0) return 0;
    h.watched_at = now;
    struct stat st;
    if (stat(h.disk_path, &st) != 0) return 0;
    long long stamp = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    if (stamp == h.disk_stamp && (long long)st.st_size == h.disk_size) return 0;
    char name[sizeof h.name];
    memcpy(name, h.name, sizeof name);
    script_reload();
    zv_message_add("Track script %s changed: run again", name);
    return 1;
}

void script_load_text(const char *name, const char *text, int length, int frills) {
    if (script_state.ctx) script_reset();
    script_host &h = script_state;
    snprintf(h.name, sizeof h.name, "%s", name);
    h.frills = frills;
    h.peak = h.used;
    h.billboards_before = objects.billboard_count;
    h.statues_before = objects.statue_count;
    h.billboard_base = first_from_file(objects.billboard_count,
                                       [](int i) { return objects.billboards[i].from_file; });
    h.statue_base =
        first_from_file(objects.statue_count, [](int i) { return objects.statues[i].from_file; });
    g_track_load_count = track_loaded.load_count;
    h.ctx = duk_create_heap(script_heap_alloc, script_heap_realloc, script_heap_free, &h,
                            fatal_handler);
    if (!h.ctx) {
        zv_message_add("javascript error: no memory for the script of %.900s", name);
        script_heap_release_all();
        return;
    }
    load_args a = {name[0] == '@' ? name + 1 : name, text, length};
    h.source = (char *)zv_alloc((size_t)length + 1);
    memcpy(h.source, text, (size_t)length);
    h.source[length] = 0;
    h.source_length = length;
    snprintf(h.source_file, sizeof h.source_file, "%s", a.file);
    script_guarded(SCRIPT_BUDGET_LOAD, load_in_context, &a);
    strike();
}

int script_reload(void) {
    script_host &h = script_state;
    if (!h.name[0] || h.busy) return 0;
    char name[sizeof h.name];
    memcpy(name, h.name, sizeof name);
    int frills = h.frills;
    script_reset();
    script_run(name, frills);
    return 1;
}

void script_tic(int display_tic) {
    char arg[16];
    snprintf(arg, sizeof arg, "%d", display_tic < 0 ? 0 : display_tic);
    call_handler("zv.tic_handler_", arg, SCRIPT_BUDGET_CALL, &script_state.tic_seconds);
}

void script_frame(int display_tic, const float eye[3], const float axes[9]) {
    script_host &h = script_state;
    for (int r = 0; r < 3; r++) {
        h.camera_position[r] = eye[r];
        for (int c = 0; c < 3; c++)
            h.camera_rotation[r * 3 + c] = axes[c * 3 + r];
    }
    char arg[16];
    snprintf(arg, sizeof arg, "%d", display_tic < 0 ? 0 : display_tic);
    call_handler("zv.frame_handler_", arg, SCRIPT_BUDGET_FRAME, &script_state.frame_seconds);
}

void script_message(const char *text) {
    char arg[SCRIPT_TEXT_MAX + 1];
    snprintf(arg, sizeof arg, "%s", text ? text : "");
    double unused = 0;
    call_handler("zv.script_message_handler_", arg, SCRIPT_BUDGET_CALL, &unused);
}

void script_info_get(script_info *out) {
    const script_host &h = script_state;
    out->loaded = h.ctx != nullptr;
    out->switched_off = h.switched_off;
    out->frills = h.frills;
    out->strikes = h.strikes;
    out->name = h.name;
    out->error = h.error;
    out->heap_bytes = h.used;
    out->heap_peak = h.peak;
    out->tic_us = h.tic_seconds * 1e6;
    out->frame_us = h.frame_seconds * 1e6;
}

void script_info_text(char *out, size_t size) {
    script_info i;
    script_info_get(&i);
    if (!i.name[0]) {
        snprintf(out, size, "No track script loaded");
        return;
    }
    snprintf(out, size,
             "Track script %.200s: %s%s\n"
             "Memory %zu KB (at most %zu KB of %d MB)\n"
             "Tic handler %.1f us, frame handler %.1f us; %d calls over budget\n"
             "Last error: %.600s",
             i.name, i.loaded ? "loaded" : "stopped", i.switched_off ? ", switched off" : "",
             i.heap_bytes >> 10, i.heap_peak >> 10, SCRIPT_HEAP_CAP >> 20, i.tic_us, i.frame_us,
             i.strikes, i.error[0] ? i.error : "none");
}

const char *script_error(void) {
    return script_state.error;
}
