/*
 * Holds the twenty control bindings in one global table, fills them from a fixed default table,
 * parses and formats their configuration text, and turns key events and axis readings into values
 * added onto a controls vector. Parsing only sets names and bounds: settings_binding_reset or
 * settings_binding_reset_all then looks up the key code and opens the axis, so a reset must follow
 * a parse before the binding responds. Each tic the loop feeds key events through
 * settings_binding_key and calls settings_binding_accumulate. A separate capture state watches
 * every platform axis and the next key to bind one entry, and closes whatever it opened when it
 * ends.
 */
#include "settings/settings_binding.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One row per binding, in settings_binding_id order: key is the default key name, index the
// controls slot (-1 for hot keys) and scale the sign or weight its value is added with.
struct binding_default {
    const char *config_key;
    const char *label;
    const char *key;
    int index;
    float scale;
};

// Pairs that share an index act against each other. Left adds +1 and Right adds -1 to slot 0, so
// holding both gives 0. Upshift and Downshift share slot 4, and the two leans share slot 8.
const binding_default binding_defaults[SETTINGS_BINDINGS] = {
    {"left_key", "Left", "left", 0, 1},
    {"right_key", "Right", "right", 0, -1},
    {"throttle_key", "Throttle", "x", 1, 1},
    {"front_brake_key", "Front Brake", "c", 2, 1},
    {"rear_brake_key", "Rear Brake", "v", 3, 1},
    {"upshift_key", "Upshift", "up", 4, 1},
    {"downshift_key", "Downshift", "down", 4, -1},
    {"clutch_key", "Clutch", "z", 5, 1},
    {"dab_key", "Sit/Dab", "right ctrl", 6, 1},
    {"back_up_key", "Back up", "b", 7, 1},
    {"lean_forward_key", "Lean Forward", "n", 8, -1},
    {"lean_backward_key", "Lean Backward", "m", 8, 1},
    {"pause_key", "Pause", "pause", -1, 0},
    {"step_key", "Step", ".", -1, 0},
    {"rewind_key", "Rewind", "\\", -1, 0},
    {"skip_key", "Skip", "/", -1, 0},
    {"prev_key", "Previous Bike", "[", -1, 0},
    {"next_key", "Next Bike", "]", -1, 0},
    {"console_key", "Chat", "t", -1, 0},
    {"screenshot_key", "Screenshot", "s", -1, 0},
};

} // namespace

// Zero-initialised, so config_key stays null until settings_binding_defaults has run;
// settings_binding_reset_all tests for that.
settings_binding settings_bindings[SETTINGS_BINDINGS];

// Every binding becomes a key binding on its default name, with no code yet (-1) and no axis;
// codes come only from a later reset. With low 0 and high 1, an axis bound afterwards reads its
// scaled position, clamped to 0..1.
void settings_binding_defaults(void) {
    for (int i = 0; i < SETTINGS_BINDINGS; i++) {
        settings_binding *b = &settings_bindings[i];
        const binding_default *d = &binding_defaults[i];
        b->config_key = d->config_key;
        b->label = d->label;
        snprintf(b->key_name, sizeof b->key_name, "%s", d->key);
        b->key_code = -1;
        b->axis_name[0] = 0;
        b->axis = nullptr;
        b->low = 0;
        b->high = 1;
        b->value = 0;
        b->controls_index = d->index;
        b->scale = d->scale;
    }
}

// An empty key name gives -1 without asking the platform. Any open axis is closed first, so
// repeated resets hold at most one handle per binding.
void settings_binding_reset(settings_binding *b, platform_window *w) {
    b->key_code = b->key_name[0] ? platform_code_for_name(w, b->key_name) : -1;
    if (b->axis) {
        platform_close_axis(b->axis);
        b->axis = nullptr;
    }
    if (b->axis_name[0]) b->axis = platform_open_axis(w, b->axis_name);
    b->value = 0;
}

void settings_binding_reset_all(platform_window *w) {
    if (!settings_bindings[0].config_key) // never given defaults
        settings_binding_defaults();
    for (int i = 0; i < SETTINGS_BINDINGS; i++)
        settings_binding_reset(&settings_bindings[i], w);
}

// Names and codes stay in place, so a later settings_binding_reset_all reopens the same axes.
void settings_binding_release_all(void) {
    for (int i = 0; i < SETTINGS_BINDINGS; i++) {
        settings_binding *b = &settings_bindings[i];
        if (b->axis) platform_close_axis(b->axis);
        b->axis = nullptr;
        b->value = 0;
    }
}

// Every binding whose code matches takes the value, so two bindings on one key both move. The
// key_code >= 0 test keeps an event with code -1 from matching bindings whose name was not found.
void settings_binding_key(int code, int pressed) {
    for (int i = 0; i < SETTINGS_BINDINGS; i++)
        if (settings_bindings[i].key_code >= 0 && settings_bindings[i].key_code == code)
            settings_bindings[i].value = pressed ? 1.0f : 0.0f;
}

// Adds onto controls rather than overwriting, so the caller sets the starting values first. Worked
// example: an axis with low 0.0625 and high 0.9375 at scaled position 0.5 gives (0.5 - 0.0625) /
// 0.875 = 0.5.
void settings_binding_accumulate(float controls[9]) {
    for (int i = 0; i < SETTINGS_BINDINGS; i++) {
        settings_binding *b = &settings_bindings[i];
        if (b->axis) {
            float span = b->high - b->low;
            float v = 0;
            // The span is tested before dividing, and the result is then clamped, so a lever past
            // either bound reads 0 or 1.
            if (span != 0) {
                v = ((float)platform_read_axis(b->axis) / 32768.0f - b->low) / span;
                v = v < 0 ? 0 : v > 1 ? 1 : v;
            }
            b->value = v;
        }
        // Only the first SETTINGS_RIDING_BINDINGS contribute. Later bindings still update their
        // value from an axis but add nothing here, and the index test keeps writes inside the nine
        // slots.
        if (i < SETTINGS_RIDING_BINDINGS && b->controls_index >= 0 && b->controls_index < 9)
            controls[b->controls_index] += b->value * b->scale;
    }
}

// Out-of-range ids and unresolved key codes give 0 rather than matching a code of -1.
int settings_binding_is(int id, int code) {
    return id >= 0 && id < SETTINGS_BINDINGS && settings_bindings[id].key_code >= 0 &&
           settings_bindings[id].key_code == code;
}

// Linear search by exact, case-sensitive name; a null key, or a table without defaults, gives -1.
int settings_binding_find(const char *config_key) {
    if (!config_key) return -1;
    for (int i = 0; i < SETTINGS_BINDINGS; i++)
        if (settings_bindings[i].config_key &&
            strcmp(settings_bindings[i].config_key, config_key) == 0)
            return i;
    return -1;
}

// The range is checked before anything is cleared, so a rejected line leaves the binding as it
// was, open axis included. After the clear, the binding has no key code and no open axis until
// settings_binding_reset runs.
void settings_binding_parse(settings_binding *b, const char *text) {
    if (text) {
        const char *t = text;
        while (*t == ' ')
            t++;
        float low, high;
        int end = 0;
        // A hand-edited range with NaN or an infinity would feed them to the controls: the
        // binding keeps what it had. (A reversed range is a lever read the other way; equal
        // bounds read 0.)
        if (t[0] == '(' && sscanf(t, "(%f,%f)%n", &low, &high, &end) == 2 && end > 0 &&
            !(std::isfinite(low) && std::isfinite(high))) {
            platform_log("config warning: %s has a bad axis range \"%.200s\"; it keeps \"%s\"\n",
                         b->config_key ? b->config_key : "binding", t,
                         b->key_name[0] ? b->key_name : b->axis_name);
            return;
        }
    }
    if (b->axis) platform_close_axis(b->axis);
    b->axis = nullptr;
    b->key_name[0] = 0;
    b->key_code = -1;
    b->axis_name[0] = 0;
    b->low = 0;
    b->high = 1;
    b->value = 0;
    if (!text) return;
    while (*text == ' ')
        text++;
    float low, high;
    int end = 0;
    // %n stores only once the closing ')' has matched, so end > 0 proves that the whole
    // "(low,high)" was read. For example, "(0.062500,0.937500)Axis 2" gives end 19 and axis name
    // "Axis 2".
    if (text[0] == '(' && sscanf(text, "(%f,%f)%n", &low, &high, &end) == 2 && end > 0) {
        b->low = low;
        b->high = high;
        snprintf(b->axis_name, sizeof b->axis_name, "%s", text + end);
        return;
    }
    // Only one leading "(k)" is dropped; snprintf cuts names to 63 characters.
    if (strncmp(text, "(k)", 3) == 0) text += 3;
    snprintf(b->key_name, sizeof b->key_name, "%s", text);
}

// Bounds are written with %f at six decimals, which settings_binding_parse reads back. The 0
// return for an unbound binding lets settings_config_text skip it, and on truncation the buffer is
// emptied so no partial line is used.
int settings_binding_format(const settings_binding *b, char *buf, int size) {
    if (!buf || size <= 0) return -1;
    buf[0] = 0;
    int n;
    if (b->key_name[0])
        n = snprintf(buf, (size_t)size, "%s=(k)%s\n", b->config_key, b->key_name);
    else if (b->axis_name[0])
        n = snprintf(buf, (size_t)size, "%s=(%f,%f)%s\n", b->config_key, b->low, b->high,
                     b->axis_name);
    else
        return 0;
    if (n < 0 || n >= size) {
        buf[0] = 0;
        return -1;
    }
    return n;
}

// The sign of high chooses the label. A capture toward negative positions sets high below zero:
// start 0 and extreme -1 give high -0.9375 and "(Negative)".
const char *settings_binding_describe(const settings_binding *b, char *buf, int size) {
    if (!buf || size <= 0) return buf;
    if (b->key_name[0])
        snprintf(buf, (size_t)size, "%s", b->key_name);
    else if (b->axis_name[0])
        snprintf(buf, (size_t)size, "%s %s", b->axis_name,
                 b->high < 0 ? "(Negative)" : "(Positive)");
    else
        snprintf(buf, (size_t)size, "None");
    return buf;
}

// ---- capture --------------------------------------------------------------------------------

namespace {

// One watched axis: start is its position when the capture began, extreme is the farthest position
// from start seen so far, and extreme_time is the clock when that extreme was reached.
struct capture_axis {
    const char *name;
    platform_axis *handle;
    float start, extreme;
    double extreme_time;
};

// The single capture in progress: active gates every entry point, and id picks the binding that
// will be rewritten.
struct capture_state {
    int active;
    int id;
    int debug;
    platform_window *window;
    capture_axis axes[SETTINGS_CAPTURE_AXES];
    int axis_count;
    int key_code; // -1 none yet
    double key_time;
};

capture_state g_capture;

constexpr double CAPTURE_SETTLE = 0.25; // seconds a key or axis extreme must stand
constexpr float CAPTURE_TRAVEL = 0.5f;  // how far an axis must move to count

// Uses the same raw/32768 scaling as settings_binding_accumulate, so captured bounds match what
// the binding later reads.
float axis_position(platform_axis *a) {
    return (float)platform_read_axis(a) / 32768.0f;
}

// Closes only handles that are still set; settings_binding_capture_tic nulls the chosen one first
// so it survives.
void capture_close(void) {
    for (int i = 0; i < g_capture.axis_count; i++)
        if (g_capture.axes[i].handle) platform_close_axis(g_capture.axes[i].handle);
    g_capture.axis_count = 0;
    g_capture.active = 0;
}

} // namespace

int settings_binding_capture_id(void) {
    return g_capture.active ? g_capture.id : -1;
}

// A capture already running is closed without change first. An invalid id returns 0 with nothing
// active. Otherwise the call returns 1 even when no axis opens, which leaves capture by key only.
// At most SETTINGS_CAPTURE_AXES axes are watched, and each one's current position becomes both its
// start and its extreme.
int settings_binding_capture_start(platform_window *w, int id, double game_clock, int debug_level) {
    if (g_capture.active) capture_close();
    if (id < 0 || id >= SETTINGS_BINDINGS) return 0;
    g_capture.active = 1;
    g_capture.id = id;
    g_capture.debug = debug_level;
    g_capture.window = w;
    g_capture.key_code = -1;
    g_capture.key_time = 0;
    g_capture.axis_count = 0;
    int count = 0;
    const char *const *names = platform_axis_names(w, &count);
    if (debug_level) platform_log("Watching pots\n");
    for (int i = 0; names && i < count && g_capture.axis_count < SETTINGS_CAPTURE_AXES; i++) {
        platform_axis *a = platform_open_axis(w, names[i]);
        if (debug_level) platform_log("\t%s %s\n", names[i], a ? "Ok" : "Failed");
        if (!a) continue;
        capture_axis *c = &g_capture.axes[g_capture.axis_count++];
        c->name = names[i];
        c->handle = a;
        c->start = c->extreme = axis_position(a);
        c->extreme_time = game_clock;
    }
    return 1;
}

int settings_binding_capturing(void) {
    return g_capture.active;
}

void settings_binding_capture_cancel(void) {
    if (!g_capture.active) return;
    if (g_capture.debug) platform_log("Done watching pots\n");
    capture_close();
}

// Returns 0 when no capture is running, so the key goes to normal handling. Only the first key is
// kept; later keys are swallowed and ignored, and negative codes are never recorded.
int settings_binding_capture_key(int code, int esc_code, double game_clock) {
    if (!g_capture.active) return 0;
    if (code == esc_code) {
        settings_binding_capture_cancel();
        return 1;
    }
    // A typed character follows the key that typed it (Enter, which starts the capture, sends
    // a carriage return after itself): characters are not keys a binding can hold.
    if (code >= 0 && code < 256) return 1;
    if (g_capture.key_code < 0 && code >= 0) {
        g_capture.key_code = code;
        g_capture.key_time = game_clock;
    }
    return 1;
}

// Axes are tried before the key, so an axis that settles in the same tic wins. An axis must travel
// more than 0.5 from its start and then go 0.25 seconds without a new extreme; moving farther
// restarts that wait. Returns 0 while waiting, and 1 when done or when nothing is being captured.
int settings_binding_capture_tic(double game_clock) {
    if (!g_capture.active) return 1;
    settings_binding *b = &settings_bindings[g_capture.id];
    for (int i = 0; i < g_capture.axis_count; i++) {
        capture_axis *c = &g_capture.axes[i];
        float p = axis_position(c->handle);
        if (fabsf(p - c->start) > fabsf(c->extreme - c->start)) {
            c->extreme = p;
            c->extreme_time = game_clock;
        }
        float travel = c->extreme - c->start;
        if (fabsf(travel) > CAPTURE_TRAVEL && game_clock - c->extreme_time >= CAPTURE_SETTLE) {
            // Clearing the binding closes its previous axis before the new handle takes its place.
            settings_binding_parse(b, nullptr);
            snprintf(b->axis_name, sizeof b->axis_name, "%s", c->name);
            // The bounds sit 1/16 and 15/16 of the way along the travel. Start 0 with extreme 1
            // gives low 0.0625 and high 0.9375, so full value is reached a little short of the
            // extreme.
            b->low = c->start + travel / 16;
            b->high = c->start + travel * 15 / 16;
            // The chosen handle stays open for the binding; the rest are closed.
            b->axis = c->handle;
            c->handle = nullptr;
            capture_close();
            return 1;
        }
    }
    // The key is taken 0.25 seconds after it was first pressed, which gives the axes that long to
    // claim the capture instead.
    if (g_capture.key_code >= 0 && game_clock - g_capture.key_time >= CAPTURE_SETTLE) {
        settings_binding_parse(b, nullptr);
        char name[SETTINGS_BINDING_NAME];
        const char *n =
            platform_name_for_code(g_capture.window, g_capture.key_code, name, sizeof name);
        snprintf(b->key_name, sizeof b->key_name, "%s", n ? n : "");
        // A code the platform cannot name leaves the binding empty, and settings_binding_describe
        // then shows "None".
        b->key_code = b->key_name[0] ? g_capture.key_code : -1;
        capture_close();
        return 1;
    }
    return 0;
}
