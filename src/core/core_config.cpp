/*
 * Turns the settings, key bindings, bike setup and server-name history into key=value
 * configuration text and back. core_config_line sends each line first to the bike setup reader,
 * then to a few special keys, then to the settings and bindings. core_config_read keeps any line
 * nobody takes through core_config_keep, and core_config_text writes those kept lines back at the
 * end. core_config_text lays the file out in a fixed order into a bounded buffer while counting
 * the full length. core_config_write calls it once to size the text and once to fill it. Every
 * entry point initialises the shared bike setup on first use through g_setup_live.
 */
#include "core/core_config.h"

#include "base/zv_alloc.h"
#include "core/core_binding.h"
#include "core/core_config_keep.h"
#include "core/core_main.h"
#include "core/core_settings.h"
#include "data/data_file.h"
#include "data/data_save.h"
#include "platform/platform.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The single bike setup that reading, writing and the console's setup commands share.
bike_setup core_config_setup;

namespace {

// Chooses between bike_setup_init on first use and bike_setup_reset afterwards, so the lists the
// setup owns are not initialised twice.
int g_setup_live; // core_config_setup has been initialised (it owns lists)

// Appends to a bounded buffer while counting what the whole text needs.
struct text_out {
    // len counts the whole text even beyond size, and buf holds only what fits, with a terminator
    // whenever size > 0. With size 8, adding "hello" then "world" leaves "hellowo" and len 10.
    char *buf;
    size_t size;
    size_t len;
};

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
void out_printf(text_out *o, const char *fmt, ...) {
    // A formatted line longer than the local buffer is cut before it is appended.
    char line[CORE_CONFIG_LINE + 64];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    out_add(o, line);
}

void out_setting(text_out *o, int id) {
    char value[CORE_SETTING_TEXT_SIZE + 64];
    // A value that fails to format is written empty, so the key still appears in the file.
    if (core_settings_format(id, value, sizeof value) < 0) value[0] = 0;
    out_printf(o, "%s=%s\n", core_setting_items[id].key, value);
}

void setup_sink(void *ctx, const char *line) {
    out_add((text_out *)ctx, line);
}

int special_key(const char *key, const char *value) {
    // "server_name_hist" plus exactly two digits sets that history entry, so "server_name_hist07"
    // sets entry 7. An index at or past CORE_SERVER_HISTORY returns 0 and falls through to the
    // other readers.
    static const char hist[] = "server_name_hist";
    const size_t hl = sizeof hist - 1;
    if (strncmp(key, hist, hl) == 0 && isdigit((unsigned char)key[hl]) &&
        isdigit((unsigned char)key[hl + 1]) && key[hl + 2] == 0) {
        int n = (key[hl] - '0') * 10 + (key[hl + 1] - '0');
        if (n >= CORE_SERVER_HISTORY) return 0;
        // An entry of 127 characters or more would not fit; it is dropped, not cut.
        if (strlen(value) < CORE_SERVER_NAME - 1)
            snprintf(core_server_history[n], CORE_SERVER_NAME, "%s", value);
        return 1;
    }
    if (strcmp(key, "use_fbo") == 0) {
        // An unparsable value still counts as read. A parsed one also relabels the render texture
        // choice to match.
        if (!core_settings_parse(CORE_SET_USE_FBO, value)) return 1;
        core_settings_set_label(CORE_SET_RENDER_TEXTURE, core_settings_choice(CORE_SET_USE_FBO)
                                                             ? "Hardware/Direct"
                                                             : "Hardware/Copy");
        return 1;
    }
    // Accepted and ignored, so it is neither applied nor kept for the rewrite.
    if (strcmp(key, "ground_texture_distance") == 0) return 1;
    return 0;
}

} // namespace

void core_config_defaults(void) {
    core_settings_init();
    // Settings start from the compatibility preset before the bindings and setup defaults.
    core_settings_apply_preset(CORE_PRESET_COMPATIBILITY);
    core_binding_defaults();
    if (g_setup_live)
        bike_setup_reset(&core_config_setup);
    else
        bike_setup_init(&core_config_setup);
    g_setup_live = 1;
    // A new player starts on the 250 four-stroke.
    bike_setup_select_bike(&core_config_setup, "yz250f(2017)");
    // The server-name history is emptied.
    memset(core_server_history, 0, sizeof core_server_history);
}

// Returns 0 for a null line, a line without '=', a key of CORE_CONFIG_LINE characters or more, and
// a key no reader knows; any other line returns 1. The key is not trimmed. The value is cut to the
// buffer and has its trailing CR and LF removed. Setup keys are tried first and shadow any setting
// or binding of the same name.
int core_config_line(const char *line) {
    if (!line) return 0;
    if (!g_setup_live) {
        bike_setup_init(&core_config_setup);
        g_setup_live = 1;
    }
    const char *eq = strchr(line, '=');
    if (!eq) return 0;
    char key[CORE_CONFIG_LINE], value[CORE_CONFIG_LINE];
    size_t klen = (size_t)(eq - line);
    if (klen >= sizeof key) return 0;
    memcpy(key, line, klen);
    key[klen] = 0;
    snprintf(value, sizeof value, "%s", eq + 1);
    size_t vlen = strlen(value);
    while (vlen > 0 && (value[vlen - 1] == '\r' || value[vlen - 1] == '\n'))
        value[--vlen] = 0;

    if (bike_setup_read_line(&core_config_setup, key, value)) return 1;
    if (special_key(key, value)) return 1;
    int id = core_settings_find(key);
    if (id >= 0) {
        core_settings_parse(id, value);
        return 1;
    }
    int b = core_binding_find(key);
    if (b >= 0) {
        core_binding_parse(&core_bindings[b], value);
        return 1;
    }
    return 0;
}

// Kept lines are cleared even when the file cannot be opened, in which case 0 is returned. Empty
// lines are dropped. Once every line is read, the setup is finished against the current setup file
// list.
int core_config_read(const char *name) {
    core_config_keep_clear();
    data_file *f = data_open(name, "rb");
    if (!f) return 0;
    char line[CORE_CONFIG_LINE];
    int len;
    // An over-long line is kept whole for the rewrite, never read nor split.
    while ((len = core_config_keep_getline(f, line, sizeof line)) != -1)
        if (len > 0 && !core_config_line(line)) core_config_keep(line, (size_t)len);
    data_close(f);
    const char *const *files = nullptr;
    int count = 0;
    files = bike_setup_file_list(&count);
    bike_setup_read_finish(&core_config_setup, files, count);
    return 1;
}

size_t core_config_text(char *buf, size_t size) {
    if (!g_setup_live) {
        bike_setup_init(&core_config_setup);
        g_setup_live = 1;
    }
    text_out o = {buf, size, 0};
    // Starts as an empty string, so a call that adds nothing still leaves a valid string.
    if (size) buf[0] = 0;
    static const int head[] = {CORE_SET_XRES,      CORE_SET_YRES,      CORE_SET_DRAW_FPS,
                               CORE_SET_DRAW_TIME, CORE_SET_DRAW_PING, CORE_SET_DRAW_SPEED,
                               CORE_SET_SPY,       CORE_SET_TRACK,     CORE_SET_RECORD,
                               CORE_SET_SKILL,     CORE_SET_MINUTES,   CORE_SET_LAPS};
    for (int id : head)
        out_setting(&o, id);
    for (int i = 0; i < CORE_GATES; i++)
        out_setting(&o, CORE_SET_GATE_FIRST + i);
    out_setting(&o, CORE_SET_GHOST_FADE);
    out_setting(&o, CORE_SET_TIME_TRIAL_ABORT);
    bike_setup_write(&core_config_setup, setup_sink, &o);
    out_setting(&o, CORE_SET_VIDEO_MODE);
    out_setting(&o, CORE_SET_SERVER_NAME);
    for (int i = 0; i < CORE_SERVER_HISTORY; i++)
        out_printf(&o, "server_name_hist%02d=%.126s\n", i, core_server_history[i]);
    for (int id = CORE_SET_GROUND_DETAIL; id <= CORE_SET_MAP_SCALE; id++)
        out_setting(&o, id);
    for (int i = 0; i < CORE_BINDINGS; i++) {
        char line[CORE_BINDING_NAME * 2 + 96];
        if (core_binding_format(&core_bindings[i], line, sizeof line) > 0) out_add(&o, line);
    }
    // Unrecognised lines from the last read go last, as they came in.
    core_config_keep_write(setup_sink, &o);
    // The full length is returned whatever size was given, which lets a caller pass nullptr and 0
    // to learn the size.
    return o.len;
}

int core_config_write(const char *name) {
    // The sizing pass never writes into the buffer, because out_add and the first store both check
    // size first. The second pass gets one more byte for the terminator, which data_save_bytes
    // does not write.
    size_t need = core_config_text(nullptr, 0);
    char *text = (char *)zv_alloc(need + 1);
    core_config_text(text, need + 1);
    // Only a complete file replaces the old one.
    int ok = data_save_bytes(name, text, need);
    zv_free(text);
    if (!ok) platform_log("config warning: can't write \"%s\"\n", name);
    return ok;
}

// Copies the setup's steering and dab choices and four settings into the loop options; readsetup
// calls it again after loading a setup.
void core_config_loop_options(core_loop_options *o) {
    if (!g_setup_live) {
        bike_setup_init(&core_config_setup);
        g_setup_live = 1;
    }
    o->reversed_steering = core_config_setup.choice[SETUP_REVERSE_STEERING];
    o->sticky_dab = core_config_setup.choice[SETUP_STICKY_DAB];
    o->backing_up_aborts = core_settings_choice(CORE_SET_TIME_TRIAL_ABORT);
    o->terrain_sync_rate = (int)core_settings_number(CORE_SET_TERRAIN_RESYNC);
    o->spy = core_settings_int(CORE_SET_SPY);
}
