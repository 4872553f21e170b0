// The command-line option table.
#include "settings/settings_options.h"

#include "base/zv_shared.h"
#include "settings/settings.h"

#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A flag takes no value; a valued option takes the next argument or the text after "=".
enum option_kind { OPT_FLAG, OPT_VALUE };

enum option_id {
    O_FUGLY,
    O_NOSOUND,
    O_NOVERTEXARRAYS,
    O_LEARN,
    O_NOLEARN,
    O_NOMMX,
    O_DEBUG,
    O_SUPER_DEBUG,
    O_PRACTICE,
    O_WARP,
    O_TEXTURE_DETAIL,
    O_GROUND_TEXTURE_DETAIL,
    O_ROOSTFREQUENCY,
    O_ERODE,
    O_DETAIL,
    O_MAX_DETAIL_DISTANCE,
    O_LOD_SCALE,
    O_LOD_BIAS,
    O_LOCK_FPS,
    O_FAKE_LAG,
    O_FAKE_LOSS,
    O_RECORD_AUDIO,
    O_RECORD_VIDEO,
    O_ROTATE_LINEUP,
    O_EDITOR,
    O_HIDDEN_PAUSE,
    O_HIDDEN_HUD,
    O_BIKES,
    O_WIDTH,
    O_HEIGHT,
    O_DEPTH,
    O_ZDEPTH,
    O_DRAW_FPS,
    O_DRAW_TIME,
    O_DRAW_PING,
    O_DRAW_SPEED,
    O_DRAW_RENDER_STATS,
    O_ACCURATE_SKIP,
    O_TRACK,
    O_CONNECT,
    O_PASSWORD,
    O_CHASE_CENTER,
    O_OPEN_HOME,
    O_GLFINISH,
    O_GLVERSION,
    O_PRINT_ORIENTATION,
    O_COUNT
};

// The usage text is printed from these fields in table order, so a new option needs an entry here,
// an enum id at the same index and a case in option_apply.
struct option_entry {
    const char *name;
    option_kind kind;
    const char *argument; // shown in the usage; "" for a flag
    const char *help;
};

// Matching order matters: the first entry that matches an argument consumes it.
const option_entry option_table[O_COUNT] = {
    {"--fugly", OPT_FLAG, "", "lowest-detail drawing"},
    {"--nosound", OPT_FLAG, "", "open no audio device"},
    {"--novertexarrays", OPT_FLAG, "", "draw without vertex arrays"},
    {"--learn", OPT_FLAG, "", "robots learn from every rider (the default)"},
    {"--nolearn", OPT_FLAG, "", "robots keep their lines as loaded"},
    {"--nommx", OPT_FLAG, "", "accepted for old scripts; no effect"},
    {"--debug", OPT_FLAG, "", "log more (debug level 1)"},
    {"--super-debug", OPT_FLAG, "", "log everything (debug level 2)"},
    {"--practice", OPT_FLAG, "", "every robot rides as the tester"},
    {"--warp", OPT_FLAG, "", "race as fast as the machine allows, again and again"},
    {"--texture-detail", OPT_VALUE, "N", "texture reduction, 0 (full) to 4"},
    {"--ground-texture-detail", OPT_VALUE, "N", "ground texture reduction, 0 to 4"},
    {"--roostfrequency", OPT_VALUE, "N", "dirt spray particles, 0 to 1000"},
    {"--erode", OPT_VALUE, "F", "ground erosion rate, 0 to 100"},
    {"--detail", OPT_VALUE, "F", "ground mesh detail"},
    {"--max-detail-distance", OPT_VALUE, "F", "distance of full ground detail"},
    {"--lod-scale", OPT_VALUE, "F", "model level-of-detail scale"},
    {"--lod-bias", OPT_VALUE, "F", "model level-of-detail bias"},
    {"--lock-fps", OPT_VALUE, "F", "a fixed frame rate; every frame advances 1/F s"},
    {"--fake-lag", OPT_VALUE, "MS", "added network delay in milliseconds"},
    {"--fake-loss", OPT_VALUE, "N", "dropped network packets in percent"},
    {"--record-audio", OPT_VALUE, "FILE", "record the sound to FILE"},
    {"--record-video", OPT_FLAG, "", "write every frame to standard output as PPM"},
    {"--rotate-lineup", OPT_VALUE, "N", "rotate the starting lineup by N gates"},
    {"--editor", OPT_FLAG, "", "put the track editor in the Tab cycle"},
    {"--hidden-pause", OPT_FLAG, "", "do not draw \"Paused\""},
    {"--hidden-hud", OPT_FLAG, "", "do not draw the HUD"},
    {"--bikes", OPT_VALUE, "ANY", "accepted for old scripts; no effect"},
    {"--width", OPT_VALUE, "N", "window width"},
    {"--height", OPT_VALUE, "N", "window height"},
    {"--depth", OPT_VALUE, "N", "colour depth"},
    {"--zdepth", OPT_VALUE, "N", "depth-buffer depth"},
    {"--draw-fps", OPT_VALUE, "N", "frame-rate display level"},
    {"--draw-time", OPT_VALUE, "N", "race time display level"},
    {"--draw-ping", OPT_VALUE, "N", "ping display level"},
    {"--draw-speed", OPT_VALUE, "N", "speed display level"},
    {"--draw-render-stats", OPT_VALUE, "N", "drawing statistics level"},
    {"--accurate-skip", OPT_FLAG, "", "skip forward in old demos by simulating"},
    {"--track", OPT_VALUE, "NAME", "race on track NAME at start"},
    {"--connect", OPT_VALUE, "ADDRESS", "join the race server at ADDRESS"},
    {"--password", OPT_VALUE, "TEXT", "the race server's password"},
    {"--chase-center", OPT_VALUE, "X,Y,Z", "the chase camera's centre on the bike"},
    {"--open-home", OPT_FLAG, "", "open the home folder and end"},
    {"--glfinish", OPT_FLAG, "", "finish GL every frame"},
    {"--glversion", OPT_VALUE, "M.N[core|es]", "request an OpenGL version and dialect"},
    {"--print-orientation", OPT_FLAG, "", "log the viewed bike's orientation"},
};

// remaining counts the arguments not yet consumed from next; once end_of_options is set no table
// option can match, and later arguments starting with '-' are taken as file names.
struct option_cursor {
    int remaining;
    char **next;
    int end_of_options;
};

// Reads a decimal integer the way "%d" does: leading blanks, a sign, at least one digit;
// anything after the digits is left. Out-of-range values saturate instead of wrapping.
int parse_int(const char *text, int *out, const char **end = nullptr) {
    if (!text) return 0;
    const char *p = text;
    // The same blank set as isspace in the C locale: space, tab, newline, vertical tab, form feed
    // and carriage return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        p++;
    const char *digits = p;
    // strtol alone would accept a bare "-" as 0 with nothing consumed; requiring a digit after the
    // optional sign makes "-", "+" and "x1" fail.
    if (*digits == '+' || *digits == '-') digits++;
    if (*digits < '0' || *digits > '9') return 0;
    errno = 0;
    char *stop;
    long v = strtol(p, &stop, 10);
    // strtol gives LONG_MAX or LONG_MIN with ERANGE on overflow, and a 64-bit long can also exceed
    // int, so "99999999999" becomes INT_MAX and "-99999999999" becomes INT_MIN.
    if (v > INT_MAX || (errno == ERANGE && v > 0)) v = INT_MAX;
    if (v < INT_MIN || (errno == ERANGE && v < 0)) v = INT_MIN;
    *out = (int)v;
    // end points just past the last digit, letting callers parse "3.3" or "1,2,3" piece by piece.
    if (end) *end = stop;
    return 1;
}

// Reads a real the way "%f" does, but refuses infinities and NaNs: no option has a use for
// them and they poison every clamp downstream.
int parse_float(const char *text, float *out, const char **end = nullptr) {
    if (!text) return 0;
    char *stop;
    // strtof skips leading blanks itself; "inf", "nan" and overflowing text such as "1e99" give a
    // non-finite float and are refused.
    float v = strtof(text, &stop);
    if (stop == text || !std::isfinite(v)) return 0;
    *out = v;
    if (end) *end = stop;
    return 1;
}

void result_fail(settings_options_result *out, const char *fmt, ...)
    __attribute__((format(printf, 2, 3)));
// Messages accumulate in stderr_text and are cut at the buffer's end rather than overrunning it;
// any failure sets exit code 1.
void result_fail(settings_options_result *out, const char *fmt, ...) {
    size_t used = strlen(out->stderr_text);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(out->stderr_text + used, sizeof out->stderr_text - used, fmt, ap);
    va_end(ap);
    out->exit_code = 1;
}

// Appends a message without touching the exit code, so the run continues.
void result_note(settings_options_result *out, const char *text) {
    size_t used = strlen(out->stderr_text);
    snprintf(out->stderr_text + used, sizeof out->stderr_text - used, "%s", text);
}

// Does the argument under the cursor match option i? On a match *value receives the value of a
// valued option (null when it was the last argument) and the cursor moves past what it took.
int cursor_match(option_cursor *c, int i, const char **value) {
    // Matching is exact: "--fugly=1" matches no flag, and "--detailx" does not match "--detail",
    // because a valued name must be followed by '=' or end the argument.
    if (c->end_of_options || c->remaining <= 0) return 0;
    const char *arg = c->next[0];
    const char *name = option_table[i].name;
    size_t n = strlen(name);
    if (option_table[i].kind == OPT_FLAG) {
        if (strcmp(arg, name) != 0) return 0;
        c->next++;
        c->remaining--;
        *value = nullptr;
        return 1;
    }
    // "--width 800" consumes two arguments; if "--width" is last, the value is null and only the
    // name is consumed.
    if (strcmp(arg, name) == 0) {
        c->next++;
        c->remaining--;
        if (c->remaining > 0) {
            *value = c->next[0];
            c->next++;
            c->remaining--;
        } else {
            *value = nullptr;
        }
        return 1;
    }
    // "--width=800" consumes one argument and the value points into it; "--width=" gives an empty
    // value, which the number parsers refuse.
    if (strncmp(arg, name, n) == 0 && arg[n] == '=') {
        *value = arg + n + 1;
        c->next++;
        c->remaining--;
        return 1;
    }
    return 0;
}

// The option sets an entry of the registry for this run.
void give_number(int id, double v) {
    // The given mark is what settings_render_apply_options checks before letting a value override
    // the derived render settings.
    settings_set_number(id, v);
    settings_items[id].given = 1;
}
void give_text(int id, const char *v) {
    settings_set_text(id, v);
    settings_items[id].given = 1;
}

// Applies option i with its value. Returns 0 after recording an error in out.
int option_apply(int i, const char *v, settings_options_result *out) {
    // Each case writes the registry directly, so a later option overrides an earlier one:
    // "--texture-detail 2 --ground-texture-detail 4" leaves model reduction 2 and ground reduction
    // 4.
    int n = 0;
    float f = 0;
    switch (i) {
    case O_FUGLY:
        give_number(SETTINGS_FUGLY, 1);
        break;
    case O_NOSOUND:
        give_number(SETTINGS_SOUND_OFF, 1);
        break;
    case O_NOVERTEXARRAYS:
        give_number(SETTINGS_NOVERTEXARRAYS, 1);
        break;
    case O_LEARN:
        give_number(SETTINGS_LEARNING, 1);
        break;
    case O_NOLEARN:
        give_number(SETTINGS_LEARNING, 0);
        break;
    case O_NOMMX:
        break;
    case O_DEBUG:
        give_number(SETTINGS_DEBUG_LEVEL, 1);
        break;
    case O_SUPER_DEBUG:
        give_number(SETTINGS_DEBUG_LEVEL, 2);
        break;
    case O_PRACTICE:
        give_number(SETTINGS_PRACTICE, 1);
        break;
    case O_WARP:
        give_number(SETTINGS_WARP, 1);
        break;
    case O_TEXTURE_DETAIL:
        // A null value (the option given last) also fails here, since parse_int refuses null.
        if (!parse_int(v, &n)) return result_fail(out, "Bad arg for --texture-detail\n"), 0;
        give_number(SETTINGS_MODEL_TEXTURE_REDUCTION, zv::clamp<int>(n, 0, 4));
        give_number(SETTINGS_GROUND_TEXTURE_REDUCTION, zv::clamp<int>(n, 0, 4));
        break;
    case O_GROUND_TEXTURE_DETAIL:
        if (!parse_int(v, &n)) return result_fail(out, "Bad arg for --ground-texture-detail\n"), 0;
        give_number(SETTINGS_GROUND_TEXTURE_REDUCTION, zv::clamp<int>(n, 0, 4));
        break;
    case O_ROOSTFREQUENCY:
        if (!parse_int(v, &n)) return result_fail(out, "Bad arg for --roostfrequency\n"), 0;
        give_number(SETTINGS_ROOST_FREQUENCY, zv::clamp<int>(n, 0, 1000));
        break;
    case O_ERODE:
        if (!parse_float(v, &f)) return result_fail(out, "Bad arg for --erode\n"), 0;
        // The rate is stored scaled by 1024: "--erode 2.5" stores 2560, and anything over 100
        // stores 102400.
        give_number(SETTINGS_EROSION_RATE, (int)floor(zv::clamp<double>(f, 0, 100) * 1024));
        break;
    case O_DETAIL:
        if (!parse_float(v, &f)) return result_fail(out, "Bad arg for --detail\n"), 0;
        give_number(SETTINGS_DETAIL, f);
        break;
    case O_MAX_DETAIL_DISTANCE:
        if (!parse_float(v, &f)) return result_fail(out, "Bad arg for --max-detail-distance\n"), 0;
        give_number(SETTINGS_MAX_DETAIL_DISTANCE, f);
        break;
    case O_LOD_SCALE:
        if (!parse_float(v, &f)) return result_fail(out, "Bad arg for --lod-scale\n"), 0;
        give_number(SETTINGS_LOD_SCALE, zv::clamp<float>(f, 1e-6f, 1e6f));
        break;
    case O_LOD_BIAS:
        if (!parse_float(v, &f)) return result_fail(out, "Bad arg for --lod-bias\n"), 0;
        give_number(SETTINGS_LOD_BIAS, f);
        break;
    case O_LOCK_FPS:
        if (!parse_float(v, &f)) return result_fail(out, "Bad arg for --lock-fps\n"), 0;
        give_number(SETTINGS_LOCK_FPS, f);
        break;
    case O_FAKE_LAG:
        if (!parse_float(v, &f)) return result_fail(out, "Bad arg for --fake-lag\n"), 0;
        // Milliseconds become seconds: "--fake-lag 250" stores 0.25, and values of 1000 or more
        // store 1.
        give_number(SETTINGS_FAKE_LAG, (float)zv::clamp<double>(f * 0.001, 0, 1));
        break;
    case O_FAKE_LOSS:
        if (!parse_int(v, &n)) return result_fail(out, "Bad arg for --fake-loss\n"), 0;
        give_number(SETTINGS_FAKE_LOSS, zv::clamp<int>(n, 0, 100));
        break;
    case O_RECORD_AUDIO:
        if (v) give_text(SETTINGS_RECORD_AUDIO, v);
        break;
    case O_RECORD_VIDEO:
        give_number(SETTINGS_RECORD_VIDEO, 1);
        break;
    case O_ROTATE_LINEUP:
        // Unlike the detail options, a bad or missing value here, and for width and height, is
        // ignored without an error.
        if (parse_int(v, &n)) give_number(SETTINGS_LINEUP_ROTATION, n);
        break;
    case O_EDITOR:
        give_number(SETTINGS_EDITOR, 1);
        break;
    case O_HIDDEN_PAUSE:
        give_number(SETTINGS_SHOW_PAUSE_TEXT, 0);
        break;
    case O_HIDDEN_HUD:
        give_number(SETTINGS_SHOW_HUD, 0);
        break;
    case O_BIKES:
        result_note(out, "--bikes doesn't do anything anymore\n");
        break;
    case O_WIDTH:
        if (parse_int(v, &n)) give_number(SETTINGS_WIDTH, n);
        break;
    case O_HEIGHT:
        if (parse_int(v, &n)) give_number(SETTINGS_HEIGHT, n);
        break;
    // These take 0 for text that is not a number, as an integer conversion does.
    case O_DEPTH:
        // "--depth abc" stores 0, while a missing value stores nothing.
        if (v) give_number(SETTINGS_DEPTH, parse_int(v, &n) ? n : 0);
        break;
    case O_ZDEPTH:
        if (v) give_number(SETTINGS_ZDEPTH, parse_int(v, &n) ? n : 0);
        break;
    case O_DRAW_FPS:
        if (v) give_number(SETTINGS_DRAW_FPS, parse_int(v, &n) ? n : 0);
        break;
    case O_DRAW_TIME:
        if (v) give_number(SETTINGS_DRAW_TIME, parse_int(v, &n) ? n : 0);
        break;
    case O_DRAW_PING:
        if (v) give_number(SETTINGS_DRAW_PING, parse_int(v, &n) ? n : 0);
        break;
    case O_DRAW_SPEED:
        if (v) give_number(SETTINGS_DRAW_SPEED, parse_int(v, &n) ? n : 0);
        break;
    case O_DRAW_RENDER_STATS:
        if (v) give_number(SETTINGS_DRAW_RENDER_STATS, parse_int(v, &n) ? n : 0);
        break;
    case O_ACCURATE_SKIP:
        give_number(SETTINGS_ACCURATE_SKIP, 1);
        break;
    case O_TRACK:
        if (v) give_text(SETTINGS_START_TRACK, v);
        break;
    case O_CONNECT:
        if (v) {
            // A "zelvo:" prefix is removed, so "zelvo:host" stores "host".
            if (strncmp(v, "zelvo:", 6) == 0) v += 6;
            // The server item and history hold 127 characters; longer text is cut, not overrun.
            give_text(SETTINGS_CONNECT, v);
        }
        break;
    case O_PASSWORD:
        if (v) give_text(SETTINGS_PASSWORD, v);
        break;
    case O_CHASE_CENTER: {
        float c[3];
        const char *p = v;
        // "1,2.5,-3" gives three floats; strtof skips blanks, so "1, 2, 3" is accepted too, and
        // text after the third number is ignored.
        int ok = parse_float(p, &c[0], &p) && *p == ',' && parse_float(p + 1, &c[1], &p) &&
                 *p == ',' && parse_float(p + 1, &c[2], &p);
        if (!ok) return result_fail(out, "Bad arg for --chase-center\n"), 0;
        give_number(SETTINGS_CHASE_X, c[0]);
        give_number(SETTINGS_CHASE_Y, c[1]);
        give_number(SETTINGS_CHASE_Z, c[2]);
        break;
    }
    case O_OPEN_HOME:
        give_number(SETTINGS_OPEN_HOME, 1);
        break;
    case O_GLFINISH:
        give_number(SETTINGS_GLFINISH, 1);
        break;
    case O_GLVERSION: {
        int major = 0, minor = 0;
        // "3.3 core" gives 3, 3 and core; "3.3" has an empty suffix and means compatibility;
        // "3.3core" also passes, since no blank is required before the suffix.
        const char *p = v;
        if (!parse_int(p, &major, &p) || *p != '.' || !parse_int(p + 1, &minor, &p))
            return result_fail(out, "bad arg for --glversion\n"), 0;
        // The suffix is one word of at most 15 characters after optional blanks.
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            p++;
        size_t len = 0;
        // At most 15 characters are measured, so a longer word stops at length 15, equals none of
        // the accepted lengths and is refused.
        while (p[len] && !(p[len] == ' ' || (p[len] >= '\t' && p[len] <= '\r')) && len < 15)
            len++;
        int dialect;
        if (len == 0 || (len == 13 && strncmp(p, "compatibility", 13) == 0))
            dialect = PLATFORM_GL_COMPATIBILITY;
        else if (len == 4 && strncmp(p, "core", 4) == 0)
            dialect = PLATFORM_GL_CORE;
        else if (len == 2 && strncmp(p, "es", 2) == 0)
            dialect = PLATFORM_GL_ES;
        else
            return result_fail(out, "unknown OpenGL dialect for --glversion (must be "
                                    "'compatibility', 'core' or 'es')\n"),
                   0;
        give_number(SETTINGS_GL_MAJOR, major);
        give_number(SETTINGS_GL_MINOR, minor);
        give_number(SETTINGS_GL_DIALECT, dialect);
        break;
    }
    case O_PRINT_ORIENTATION:
        give_number(SETTINGS_PRINT_ORIENTATION, 1);
        break;
    default:
        break;
    }
    return 1;
}

} // namespace

// The result is reset first, so its fields describe this call only; with argc 0 no arguments are
// scanned.
void settings_options_parse(int argc, char **argv, settings_options_result *out) {
    out->exit_code = SETTINGS_OPTIONS_GO_ON;
    out->show_usage = 0;
    out->stderr_text[0] = 0;
    option_cursor c = {argc > 0 ? argc - 1 : 0, argc > 0 ? argv + 1 : argv, 0};
    while (c.remaining > 0) {
        const char *arg = c.next[0];
        // A null entry ends the scan early, as at the end of a standard argv.
        if (!arg) break;
        // These three are whole-string checks made before the cursor's matcher, so they are
        // honoured even after "--".
        int early = -1;
        if (strcmp(arg, "--fugly") == 0)
            early = O_FUGLY;
        else if (strcmp(arg, "--nosound") == 0)
            early = O_NOSOUND;
        else if (strcmp(arg, "--novertexarrays") == 0)
            early = O_NOVERTEXARRAYS;
        // These flags also appear in the table; catching them here only widens where they are
        // accepted.
        if (early >= 0) {
            option_apply(early, nullptr, out);
            c.next++;
            c.remaining--;
            continue;
        }
        // After "--", "--help" and "-h" are plain arguments and become the file name.
        if (!c.end_of_options && (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0)) {
            out->show_usage = 1;
            out->exit_code = 0;
            return;
        }
        if (!c.end_of_options && strcmp(arg, "--") == 0) {
            c.end_of_options = 1;
            c.next++;
            c.remaining--;
            continue;
        }
        int matched = 0;
        // Table entries are tried in order and the first match consumes the argument, plus its
        // value for a valued option.
        for (int i = 0; i < O_COUNT && !matched; i++) {
            const char *value = nullptr;
            if (cursor_match(&c, i, &value)) {
                matched = 1;
                if (!option_apply(i, value, out)) return;
                // "--open-home" ends the parse with exit code 0, leaving later arguments unread.
                if (i == O_OPEN_HOME) {
                    out->exit_code = 0;
                    return;
                }
            }
        }
        if (matched) continue;
        // A bare "-" or "-x" outside the table is a bad option; after "--" even those count as the
        // file name, and a second file fails.
        if (arg[0] != '-' || c.end_of_options) {
            if (settings_given(SETTINGS_FILE)) {
                result_fail(out, "Too many files!\n");
                return;
            }
            give_text(SETTINGS_FILE, arg);
            c.next++;
            c.remaining--;
            continue;
        }
        // The first unknown option stops parsing with exit code 1; options already applied stay in
        // the registry.
        result_fail(out, "bad option '%s'\nRun 'zelvo --help' for the options.\n", arg);
        return;
    }
    // The server chooses the track of an online race.
    if (settings_text(SETTINGS_CONNECT)[0]) {
        // The test reads the registry text, so a server held from the configuration clears the
        // start track as well as one given by --connect.
        settings_set_text(SETTINGS_START_TRACK, "");
        settings_items[SETTINGS_START_TRACK].given = 0;
    }
}

void settings_options_usage(FILE *out) {
    fprintf(out, "usage: zelvo [OPTION]... [DEMO.zvdemo]\n"
                 "Races on the default data; a demo file named plays on its own track.\n\n");
    for (const option_entry &o : option_table) {
        char left[64];
        // Names with arguments longer than 63 characters are cut; the 34-wide column keeps the
        // help text aligned.
        snprintf(left, sizeof left, "%s%s%s", o.name, o.argument[0] ? " " : "", o.argument);
        fprintf(out, "  %-34s %s\n", left, o.help);
    }
    fprintf(out, "  %-34s %s\n", "-h, --help", "show this text and end");
}

int settings_options_count(void) {
    return O_COUNT;
}

// Out-of-range indexes give null.
const char *settings_options_name(int i) {
    return i >= 0 && i < O_COUNT ? option_table[i].name : nullptr;
}
