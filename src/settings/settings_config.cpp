/*
 * Loads and saves the user configuration as key=value lines. On reading, each line goes to
 * settings_config_line, which offers it in turn to the rider's bike setup, the special keys,
 * archived registry settings and the control bindings. A line none of them takes goes to the keep
 * store and is written back unchanged at the end of the file. Writing builds the text with
 * text_out, which keeps counting the full length past a full buffer, so settings_config_write
 * sizes one allocation with a first pass and fills it with a second. settings_setup is initialised
 * by whichever of defaults, line or text runs first, as g_setup_live records.
 */
#include "settings/settings_config.h"

#include "base/zv_alloc.h"
#include "settings/settings_binding.h"
#include "settings/settings.h"
#include "settings/settings_config_keep.h"
#include "data/data_file.h"
#include "data/data_save.h"
#include "platform/platform.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

bike_setup settings_setup;
int settings_rider_info_resend;
char settings_server_history[SETTINGS_SERVER_HISTORY][SETTINGS_SERVER_NAME_SIZE];

namespace {

// Checked before any use of the setup, so bike_setup_init runs once; later defaults calls reset
// the setup instead.
int g_setup_live; // settings_setup has been initialised (it owns lists)

// Appends to a bounded buffer while counting what the whole text needs.
struct text_out {
    char *buf;
    size_t size;
    size_t len;
};

// With size 0 only len grows, so buf may be null for a measuring pass. Example: with size 10 and
// len 8, adding "abcd" copies one character, sets len to 12 and ends the text at index 9.
void out_add(text_out *o, const char *s) {
    size_t n = strlen(s);
    if (o->size && o->len < o->size - 1) {
        size_t room = o->size - 1 - o->len;
        memcpy(o->buf + o->len, s, n < room ? n : room);
    }
    o->len += n;
    if (o->size) o->buf[o->len < o->size - 1 ? o->len : o->size - 1] = 0;
}

void out_printf(text_out *o, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Formatted text longer than the local line buffer is cut before it reaches out_add.
void out_printf(text_out *o, const char *fmt, ...) {
    char line[SETTINGS_CONFIG_LINE + 64];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    out_add(o, line);
}

// A setting that fails to format is still written, as "key=" with an empty value.
void out_setting(text_out *o, int id) {
    char value[SETTINGS_TEXT_SIZE + 64];
    if (settings_format(id, value, sizeof value) < 0) value[0] = 0;
    out_printf(o, "%s=%s\n", settings_items[id].key, value);
}

void setup_sink(void *ctx, const char *line) {
    out_add((text_out *)ctx, line);
}

// Returns 1 when the key was consumed, even if its value was rejected, so such a line is neither
// read elsewhere nor kept. The history key needs exactly two digits: "server_name_hist07" fills
// entry 7, while numbers 16 to 99 return 0 and fall through.
int special_key(const char *key, const char *value) {
    static const char hist[] = "server_name_hist";
    const size_t hl = sizeof hist - 1;
    if (strncmp(key, hist, hl) == 0 && isdigit((unsigned char)key[hl]) &&
        isdigit((unsigned char)key[hl + 1]) && key[hl + 2] == 0) {
        int n = (key[hl] - '0') * 10 + (key[hl + 1] - '0');
        if (n >= SETTINGS_SERVER_HISTORY) return 0;
        // An entry of 127 characters or more would not fit; it is dropped, not cut.
        if (strlen(value) < SETTINGS_SERVER_NAME_SIZE - 1)
            snprintf(settings_server_history[n], SETTINGS_SERVER_NAME_SIZE, "%s", value);
        return 1;
    }
    if (strcmp(key, "use_fbo") == 0) {
        if (!settings_parse(SETTINGS_USE_FBO, value)) return 1;
        settings_set_label(SETTINGS_RENDER_TEXTURE,
                           settings_choice(SETTINGS_USE_FBO) ? "Hardware/Direct" : "Hardware/Copy");
        return 1;
    }
    // This key is taken and ignored, so it disappears from the file on the next write.
    if (strcmp(key, "ground_texture_distance") == 0) return 1;
    return 0;
}

} // namespace

// Order matters: the preset goes over the registry defaults that settings_init sets up.
void settings_config_defaults(void) {
    settings_init();
    settings_apply_preset(SETTINGS_PRESET_COMPATIBILITY);
    settings_binding_defaults();
    if (g_setup_live)
        bike_setup_reset(&settings_setup);
    else
        bike_setup_init(&settings_setup);
    g_setup_live = 1;
    // A new player starts on the 250 four-stroke.
    bike_setup_select_bike(&settings_setup, "yz250f(2017)");
    memset(settings_server_history, 0, sizeof settings_server_history);
}

// Lines without '=', keys of 1024 characters or more, and keys no consumer knows all return 0, so
// the caller keeps the line. Trailing CR and LF are cut from the value only.
int settings_config_line(const char *line) {
    if (!line) return 0;
    if (!g_setup_live) {
        bike_setup_init(&settings_setup);
        g_setup_live = 1;
    }
    const char *eq = strchr(line, '=');
    if (!eq) return 0;
    char key[SETTINGS_CONFIG_LINE], value[SETTINGS_CONFIG_LINE];
    size_t klen = (size_t)(eq - line);
    if (klen >= sizeof key) return 0;
    memcpy(key, line, klen);
    key[klen] = 0;
    snprintf(value, sizeof value, "%s", eq + 1);
    size_t vlen = strlen(value);
    while (vlen > 0 && (value[vlen - 1] == '\r' || value[vlen - 1] == '\n'))
        value[--vlen] = 0;

    // The bike setup is asked first, so its keys are never seen as settings or bindings.
    if (bike_setup_read_line(&settings_setup, key, value)) return 1;
    if (special_key(key, value)) return 1;
    // Only the saved settings are read: the run's own settings come from the command line.
    int id = settings_find(key);
    if (id >= 0 && (settings_items[id].flags & SETTINGS_ARCHIVE)) {
        settings_parse(id, value);
        return 1;
    }
    int b = settings_binding_find(key);
    if (b >= 0) {
        settings_binding_parse(&settings_bindings[b], value);
        return 1;
    }
    return 0;
}

// Kept lines are cleared first so a second read does not duplicate them. The len > 0 test skips
// empty lines and the -2 returned for an over-long line. Returns 1 for any file that opened,
// whatever its lines held.
int settings_config_read(const char *name) {
    settings_config_keep_clear();
    data_file *f = data_open(name, "rb");
    if (!f) return 0;
    char line[SETTINGS_CONFIG_LINE];
    int len;
    // An over-long line is kept whole for the rewrite, never read nor split.
    while ((len = settings_config_keep_getline(f, line, sizeof line)) != -1)
        if (len > 0 && !settings_config_line(line)) settings_config_keep(line, (size_t)len);
    data_close(f);
    const char *const *files = nullptr;
    int count = 0;
    files = bike_setup_file_list(&count);
    bike_setup_read_finish(&settings_setup, files, count);
    return 1;
}

// Returns the length the whole text needs even when buf is smaller or null, which is how
// settings_config_write measures it.
size_t settings_config_text(char *buf, size_t size) {
    if (!g_setup_live) {
        bike_setup_init(&settings_setup);
        g_setup_live = 1;
    }
    text_out o = {buf, size, 0};
    if (size) buf[0] = 0;
    static const int head[] = {SETTINGS_XRES,      SETTINGS_YRES,      SETTINGS_DRAW_FPS,
                               SETTINGS_DRAW_TIME, SETTINGS_DRAW_PING, SETTINGS_DRAW_SPEED,
                               SETTINGS_SPY,       SETTINGS_TRACK,     SETTINGS_RECORD,
                               SETTINGS_SKILL,     SETTINGS_MINUTES,   SETTINGS_LAPS};
    for (int id : head)
        out_setting(&o, id);
    for (int i = 0; i < SETTINGS_GATES; i++)
        out_setting(&o, SETTINGS_GATE_FIRST + i);
    out_setting(&o, SETTINGS_GHOST_FADE);
    out_setting(&o, SETTINGS_TIME_TRIAL_ABORT);
    bike_setup_write(&settings_setup, setup_sink, &o);
    out_setting(&o, SETTINGS_VIDEO_MODE);
    out_setting(&o, SETTINGS_SERVER_NAME);
    for (int i = 0; i < SETTINGS_SERVER_HISTORY; i++)
        out_printf(&o, "server_name_hist%02d=%.126s\n", i, settings_server_history[i]);
    for (int id = SETTINGS_GROUND_DETAIL; id <= SETTINGS_MAP_SCALE; id++)
        out_setting(&o, id);
    out_setting(&o, SETTINGS_RACES_RIDDEN);
    for (int i = 0; i < SETTINGS_BINDINGS; i++) {
        char line[SETTINGS_BINDING_NAME * 2 + 96];
        if (settings_binding_format(&settings_bindings[i], line, sizeof line) > 0)
            out_add(&o, line);
    }
    // Lines no consumer took go last, in the order they were read.
    settings_config_keep_write(setup_sink, &o);
    return o.len;
}

// The first call only measures; the second fills a buffer one byte longer to hold the terminator.
int settings_config_write(const char *name) {
    size_t need = settings_config_text(nullptr, 0);
    char *text = (char *)zv_alloc(need + 1);
    settings_config_text(text, need + 1);
    // Only a complete file replaces the old one.
    int ok = data_save_bytes(name, text, need);
    zv_free(text);
    if (!ok) platform_log("config warning: can't write \"%s\"\n", name);
    return ok;
}

// Only entry 0 is compared, and only after cutting to 127 characters, so a name deeper in the list
// is added again. memmove shifts entries 0 to 14 down one slot and drops entry 15.
void settings_server_history_add(const char *name) {
    if (!name || !name[0]) return;
    char text[SETTINGS_SERVER_NAME_SIZE];
    snprintf(text, sizeof text, "%s", name);
    if (strcmp(text, settings_server_history[0]) == 0) return;
    memmove(settings_server_history[1], settings_server_history[0],
            sizeof settings_server_history - sizeof settings_server_history[0]);
    memcpy(settings_server_history[0], text, sizeof text);
}
