// The chat line's entered text. Chat goes to the race server; a line starting with '/' or '\' is
// a command from the table below, tried in its order. Replies and failures go to the message
// log; a command nobody knows does nothing. The camera keyframes it records live with the
// keyframed camera (render_camera).
#include "program/program_console.h"

#include "base/zv_alloc.h"
#include "base/zv_label.h"
#include "base/zv_message.h"
#include "bike/bike.h"
#include "bike/bike_model.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "data/data_save.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "net/net_client.h"
#include "net/net_transfer.h"
#include "program/program_loop.h"
#include "program/program_main.h"
#include "race/race.h"
#include "render/render_camera.h"
#include "render/render_ground_levels.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "settings/settings.h"
#include "settings/settings_config.h"
#include "sound/sound.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"
#include "ui/hud.h"
#include "ui/ui_menu.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The starting value lies far in the past, so the first chat line is not held back by the
// two-second gap.
program_console_state program_console = {-1e9};

namespace {

// Multiplying by this turns degrees into radians: 90 * DEG is about 1.5708.
constexpr double DEG = 3.14159265358979323846 / 180;

// ---- matching ----------------------------------------------------------------------------------

int exact(const char *cmd, const char *word) {
    // The whole line must match, so "addkey 3" matches nothing here.
    return strcmp(cmd, word) == 0;
}

// The line begins with the word; the argument follows right after it.
int prefix(const char *cmd, const char *word, const char **arg) {
    // No separator is required, so "fov90" and "fov 90" both match "fov". A longer word such as
    // "fpshistory" also matches "fpshist". This is why the order of the table below matters.
    size_t n = strlen(word);
    if (strncmp(cmd, word, n) != 0) return 0;
    *arg = cmd + n;
    return 1;
}

// Leading spaces skipped, then the word followed by a space or the end.
int word(const char *cmd, const char *w, const char **arg) {
    while (*cmd == ' ')
        cmd++;
    size_t n = strlen(w);
    // Unlike prefix, the word must end at a space or at the end of the line, so "logx" does not
    // match "log" while "  log 5" does.
    if (strncmp(cmd, w, n) != 0 || (cmd[n] != ' ' && cmd[n] != 0)) return 0;
    *arg = cmd + n;
    return 1;
}

// A file name the commands may put under one of the home folders: no folder parts, nothing
// hidden, so a typed name cannot reach outside "setups/", "keycam/" or "demos/".
int bare_name_ok(const char *name) {
    // Empty names, names starting with a dot (which covers "." and ".."), and any slash, backslash
    // or control character are refused.
    if (!name || !name[0] || name[0] == '.') return 0;
    for (const char *c = name; *c; c++)
        if (*c == '/' || *c == '\\' || (unsigned char)*c < 32) return 0;
    return 1;
}

// The argument's first word (leading spaces skipped) into out; 0 when empty or too long.
int first_word(const char *arg, char *out, size_t size) {
    while (*arg == ' ')
        arg++;
    size_t n = 0;
    while (arg[n] && arg[n] != ' ')
        n++;
    // The word must be shorter than size so the terminator fits; with size 8, at most 7 characters
    // are accepted.
    if (n == 0 || n >= size) return 0;
    memcpy(out, arg, n);
    out[n] = 0;
    return 1;
}

int contains_nocase(const char *text, const char *pattern) {
    size_t n = strlen(pattern);
    // Each position in text is tried as a start and compared case-insensitively, so "Track.ZIP"
    // contains "zip".
    for (; *text; text++) {
        size_t i = 0;
        while (i < n && text[i] &&
               tolower((unsigned char)text[i]) == tolower((unsigned char)pattern[i]))
            i++;
        if (i == n) return 1;
    }
    // This is reached only when no position matched. An empty pattern counts as found, even in
    // empty text.
    return n == 0;
}

const bike_record *viewed_bike(void) {
    int s = render_view.viewed_slot;
    // A slot out of range, or one with no bike present, gives null. The commands that need the
    // viewed bike then do nothing and print no message.
    if (s < 0 || s >= BIKE_SLOTS || !bike_world.bikes[s].present) return nullptr;
    return &bike_world.bikes[s];
}

// ---- commands ----------------------------------------------------------------------------------

void cmd_pipe(const char *arg) {
    const bike_record *b = viewed_bike();
    if (!b) return;
    const char *cls = b->m ? b->m->engine_class : "";
    // Classes "250f" and "450f" get the defaults 5.0, 0.918 and -0.85. Any other class, or a bike
    // with no model, gets 1.75, 0.3 and -0.75.
    int four = strcmp(cls, "250f") == 0 || strcmp(cls, "450f") == 0;
    float length = four ? 5.0f : 1.75f, spread = four ? 0.918f : 0.3f;
    float gain = four ? -0.85f : -0.75f;
    int a = 0, z = 15;
    // sscanf stops at the first field that fails, so "pipe 4 0.5" keeps the default gain and the
    // defaults a = 0 and z = 15.
    sscanf(arg, "%f %f %f %d %d", &length, &spread, &gain, &a, &z);
    // A NaN or infinite value typed in leaves the pipe untouched, with no message.
    if (!std::isfinite(length) || !std::isfinite(spread) || !std::isfinite(gain)) return;
    sound_slot_pipe(b->slot, length, spread, gain, a, z);
    zv_message_add("Pipe updated");
}

void cmd_namedemo(const char *arg) {
    // During a time trial the name is refused even while a recording is running.
    if (!demo_recording_active() || race.time_trial) {
        zv_message_add("Not currently recording a demo");
        return;
    }
    char name[2048];
    // Eight bytes are held back so that ".zvdemo" (7 characters plus the terminator) can be
    // appended by strcat without overrunning the buffer.
    if (!first_word(arg, name, sizeof name - 8)) {
        // If the argument holds any non-space character, first_word failed because of length; an
        // empty or blank argument gets the usage line.
        zv_message_add(arg[0] && arg[strspn(arg, " ")] ? "Name too long"
                                                       : "Usage: namedemo <name>");
        return;
    }
    size_t n = strlen(name);
    const char *ext = ".zvdemo";
    // The extension is appended only when it is missing: "race" becomes "race.zvdemo", and
    // "race.zvdemo" stays as it is.
    if (n < 7 || strcmp(name + n - 7, ext) != 0) strcat(name, ext);
    if (strlen(name) > 1016) {
        zv_message_add("Name too long");
        return;
    }
    if (!bare_name_ok(name)) {
        zv_message_add("Demo names may not hold folders");
        return;
    }
    // snprintf cuts the copy to the size of pending_name.
    snprintf(demo_race.pending_name, sizeof demo_race.pending_name, "%s", name);
    zv_message_add("Demo name updated");
}

void cmd_camangle(const char *arg) {
    if (!viewed_bike()) return;
    float yaw, pitch;
    // Both numbers are required. "camangle 90 -10" stores a yaw of about 1.5708 and a pitch of
    // about -0.1745 radians.
    if (sscanf(arg, "%f %f", &yaw, &pitch) != 2 || !std::isfinite(yaw) || !std::isfinite(pitch)) {
        zv_message_add("Usage: camangle <yaw> <pitch>");
        return;
    }
    render_view.free_yaw = (float)(yaw * DEG);
    render_view.free_pitch = (float)(pitch * DEG);
    render_view.free_aimed = 1;
    zv_message_add("Camera aimed");
}

void cmd_fov(const char *arg) {
    float f;
    if (sscanf(arg, "%f", &f) != 1 || !std::isfinite(f)) {
        zv_message_add("Usage: fov <degrees>");
        return;
    }
    // The value is clamped to 10..170: "fov 200" stores 170 and "fov 5" stores 10.
    settings_set_number(SETTINGS_FOV, f < 10 ? 10 : f > 170 ? 170 : f);
    zv_message_add("fov set");
}

void cmd_fpshist(void) {
    char line[256];
    int at = 0;
    // The eight buckets are labelled 128, 64, 32 down to 1, from 128 >> i.
    for (int i = 0; i < 8; i++)
        at += snprintf(line + at, sizeof line - at, "%d=%d ", 128 >> i, program_loop.histogram[i]);
    zv_message_add("%s", line);
    // Each report empties the histogram, so the next one counts from zero.
    memset(program_loop.histogram, 0, sizeof program_loop.histogram);
}

void cmd_saveframetimes(void) {
    data_file *f = data_save_open("@frametimes.txt");
    if (!f) {
        zv_message_add("Error opening \"frametimes.txt\" for writing");
        return;
    }
    int ok = 1;
    // The loop stops at the first short write.
    for (int i = 0; i < program_loop.frame_log_count && ok; i++) {
        char line[64];
        int n = snprintf(line, sizeof line, "%f\n", program_loop.frame_log[i]);
        ok = data_write(f, line, n) == n;
    }
    // A failed write abandons the file instead of closing it. Both kinds of failure print the same
    // message and leave the log in memory.
    if (!ok) data_save_abandon(f);
    if (!ok || !data_save_close(f)) {
        zv_message_add("Error opening \"frametimes.txt\" for writing");
        return;
    }
    // The log is emptied only after the file was written and closed.
    program_loop.frame_log_count = 0;
    zv_message_add("Frame times saved to \"frametimes.txt\"");
}

void cmd_readsetup(const char *arg) {
    char name[1024];
    if (!first_word(arg, name, sizeof name) || !bare_name_ok(name)) {
        zv_message_add("Error reading setup");
        return;
    }
    // When reading fails, this function returns without a message of its own.
    if (!bike_setup_read_file(&settings_setup, name)) return;
    int count;
    const char *const *files = bike_setup_file_list(&count);
    // The bike may have changed, and with it the bike graphics on offer; the four graphics
    // choices are found again by their labels.
    char labels[GFX_KIND_COUNT][256];
    for (int k = 0; k < GFX_KIND_COUNT; k++)
        snprintf(labels[k], sizeof labels[k], "%s", bike_setup_graphics_label(&settings_setup, k));
    bike_setup_rebuild_bike_graphics(&settings_setup, files, count);
    for (int k = 0; k < GFX_KIND_COUNT; k++)
        bike_setup_select_graphics(&settings_setup, k, labels[k]);
    settings_rider_info_resend = 1;
    int s = render_view.viewed_slot;
    // The setup screen is told of the change only when the viewed slot is a local racer.
    if (s >= 0 && s < RACE_SLOTS && race.status[s] == RACE_LOCAL) ui_setup_changed(-1);
}

void cmd_writesetup(const char *arg) {
    char name[1024];
    if (!first_word(arg, name, sizeof name) || !bare_name_ok(name)) {
        zv_message_add("Error writing setup");
        return;
    }
    bike_setup_write_file(&settings_setup, name);
}

void cmd_addkey(void) {
    // The keyframe takes the free camera's position, its yaw and pitch as a quaternion, its fov
    // and the current race tic.
    camera_keyframe k = {};
    memcpy(k.position, render_view.free_position, sizeof k.position);
    render_camera_yaw_pitch_quat(render_view.free_yaw, render_view.free_pitch, k.quat);
    k.fov = render_view.free_fov;
    k.tic = race.tic;
    // render_camera_keys_add returning 0 is taken to mean the key table is full.
    if (render_camera_keys_add(&k))
        zv_message_add("Keyframe added");
    else
        zv_message_add("Too many keyframes");
}

void cmd_listkeys(void) {
    for (int i = 0; i < render_camera_keys.count; i++) {
        const camera_keyframe &k = render_camera_keys.keys[i];
        // The time column is the tic multiplied by zv::TIC.
        zv_message_add("pos = { %.2f, %.2f, %.2f }, rot = { %.2f, %.2f, %.2f, %.2f }, time = %.2f",
                       k.position[0], k.position[1], k.position[2], k.quat[0], k.quat[1], k.quat[2],
                       k.quat[3], k.tic * zv::TIC);
    }
}

void cmd_readkeys(const char *arg) {
    char name[1024], path[1100];
    char *text = nullptr;
    // The file is looked for as "@keycam/<name>". A bad name leaves text null, so it gets the same
    // error as a failed read or parse.
    if (first_word(arg, name, sizeof name) && bare_name_ok(name)) {
        snprintf(path, sizeof path, "@keycam/%s", name);
        text = data_file_to_string(path);
    }
    int ok = text && render_camera_keys_parse(text);
    zv_free(text);
    zv_message_add(ok ? "Camera keys updated" : "Error reading camera keys");
}

void cmd_writekeys(const char *arg) {
    char name[1024], path[1100];
    data_file *f = nullptr;
    if (first_word(arg, name, sizeof name) && bare_name_ok(name)) {
        snprintf(path, sizeof path, "@keycam/%s", name);
        f = data_save_open(path);
    }
    if (!f) {
        zv_message_add("Error saving camera keys");
        return;
    }
    int ok = 1;
    for (int i = 0; i < render_camera_keys.count && ok; i++) {
        const camera_keyframe &k = render_camera_keys.keys[i];
        char line[256];
        // Each keyframe is one line: three position values, four quaternion values, the fov and
        // the tic.
        int n = snprintf(line, sizeof line, "%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.2f %d\n",
                         k.position[0], k.position[1], k.position[2], k.quat[0], k.quat[1],
                         k.quat[2], k.quat[3], k.fov, k.tic);
        // A line cut short by the 256-byte buffer counts as a failure, just like a short write.
        ok = n > 0 && n < (int)sizeof line && data_write(f, line, n) == n;
    }
    // After an error the file is abandoned; otherwise the result of closing decides which message
    // appears.
    if (!ok)
        data_save_abandon(f);
    else
        ok = data_save_close(f);
    zv_message_add(ok ? "Camera keys saved" : "Error saving camera keys");
}

void cmd_listfiles(const char *arg) {
    while (*arg == ' ')
        arg++;
    // Entries that data_index_describe cannot describe are skipped. An empty filter lists every
    // other entry.
    for (int i = 0, n = data_index_count(); i < n; i++) {
        char line[1200];
        if (!data_index_describe(i, line, sizeof line)) continue;
        if (!arg[0] || contains_nocase(line, arg)) zv_message_add("%s", line);
    }
}

void cmd_messagelines(const char *arg) {
    int n;
    // Input that is not a number changes nothing and prints nothing.
    if (sscanf(arg, "%d", &n) != 1) return;
    settings_set_number(SETTINGS_MESSAGE_LINES, n);
    // The value is read back from the settings rather than taken from n, so the message shows what
    // was actually stored.
    zv_messages.line_limit = settings_int(SETTINGS_MESSAGE_LINES);
    zv_message_add("Maximum showing messages is now %d", zv_messages.line_limit);
}

void cmd_demobackups(const char *arg) {
    int n;
    if (sscanf(arg, "%d", &n) != 1) return;
    settings_set_number(SETTINGS_DEMO_BACKUPS, n);
    demo_race.backups = settings_int(SETTINGS_DEMO_BACKUPS);
    zv_message_add("Now keeping %d demo backups", demo_race.backups);
}

void cmd_mapscale(const char *arg) {
    float s;
    if (sscanf(arg, "%f", &s) != 1 || !std::isfinite(s)) return;
    // The scale is clamped to 0.125..8: "mapscale 20" stores 8.
    s = s < 0.125f ? 0.125f : s > 8 ? 8 : s;
    settings_set_number(SETTINGS_MAP_SCALE, s);
    zv_message_add("Map scale set to %f", s);
}

void cmd_hfvol(void) {
    if (!track_terrain_present()) return;
    double sum = 0;
    // The sample count is multiplied in size_t, so the product is not computed in int.
    size_t n = (size_t)terrain.size * (size_t)terrain.size;
    for (size_t i = 0; i < n; i++)
        sum += terrain.heights[i];
    zv_message_add("%f\n", sum);
}

void cmd_toggledecals(void) {
    zv_message_toggle("Hide decals", &objects.decals_hidden);
    if (track_terrain_present())
        track_terrain_mark_changed(0, 0, terrain.size - 1, terrain.size - 1);
    render_ground_levels_invalidate();
}

// "log [flags] [spacing]": the flags word is any word that is not a number.
void cmd_log(const char *arg) {
    // The flags are reset on every call, so a plain "log" turns tire logging off again.
    zv_labels.flags = 0;
    while (*arg == ' ')
        arg++;
    char *end;
    // strtod is used only to test whether the first word reads as a number. If it does not, it is
    // the flags word: "log e 5" sets ZV_LOG_TIRES with spacing 5, while "log 5" sets no flags.
    strtod(arg, &end);
    if (end == arg && *arg) {
        size_t n = strcspn(arg, " ");
        // Only the letter 'e', anywhere in the flags word, has an effect.
        if (memchr(arg, 'e', n)) zv_labels.flags |= ZV_LOG_TIRES;
        arg += n;
    }
    float spacing = 10;
    // A missing, non-finite or non-positive spacing falls back to 10.
    if (sscanf(arg, "%f", &spacing) != 1 || !std::isfinite(spacing) || spacing <= 0) spacing = 10;
    zv_labels.spacing = spacing;
    zv_message_add("Logging 0x%x, spacing %f", (unsigned)zv_labels.flags, spacing);
}

void cmd_reportstutter(const char *arg) {
    double t;
    // A negative or unreadable threshold is ignored without a message.
    if (sscanf(arg, "%lf", &t) != 1 || !std::isfinite(t) || t < 0) return;
    program_loop.stutter_threshold = t;
    program_loop.stutter_have_stamp = 0;
    zv_message_add("Stutter threshold set to %f", t);
}

void toggle_spy(void) {
    settings_toggle(SETTINGS_SPY, "Spy mode");
}

// The first match wins, so the prefix-matched commands also catch longer words that begin with
// them. A line that matches nothing is dropped without a message.
void console_command(const char *cmd) {
    const char *arg = nullptr;
    if (exact(cmd, "savetrackinfo")) {
        // Without a loaded track the command does nothing.
        if (program_loop.track_loaded) track_save_info();
    } else if (exact(cmd, "renderstats")) {
        settings_set_number(SETTINGS_DRAW_RENDER_STATS, 1);
        // Turning the stats on also clears their recorded maxima.
        memset(hud.stats_max, 0, sizeof hud.stats_max);
    } else if (exact(cmd, "togglespy")) {
        toggle_spy();
    } else if (exact(cmd, "togglegraph")) {
        zv_message_toggle("Suspension graph", &hud.graph);
    } else if (prefix(cmd, "bbopt", &arg)) {
        int n;
        // A non-numeric argument is ignored. The message shows the value the settings actually
        // keep.
        if (sscanf(arg, "%d", &n) == 1) {
            settings_set_number(SETTINGS_BBOPT, n);
            zv_message_add("Billboard optimization window is now %d", settings_int(SETTINGS_BBOPT));
        }
    } else if (prefix(cmd, "pipe", &arg)) {
        cmd_pipe(arg);
    } else if (prefix(cmd, "namedemo", &arg)) {
        cmd_namedemo(arg);
    } else if (prefix(cmd, "camangle", &arg)) {
        cmd_camangle(arg);
    } else if (prefix(cmd, "fov", &arg)) {
        cmd_fov(arg);
    } else if (prefix(cmd, "fpshist", &arg)) {
        // Anything typed after "fpshist" is ignored.
        cmd_fpshist();
    } else if (exact(cmd, "saveframetimes")) {
        cmd_saveframetimes();
    } else if (exact(cmd, "forcereload")) {
        track_force_reload();
    } else if (prefix(cmd, "readsetup", &arg)) {
        cmd_readsetup(arg);
    } else if (prefix(cmd, "writesetup", &arg)) {
        cmd_writesetup(arg);
    } else if (exact(cmd, "randdump")) {
    } else if (exact(cmd, "addkey")) {
        cmd_addkey();
    } else if (exact(cmd, "deletekey") || exact(cmd, "rmkey")) {
        // The keyframe removed is the one chosen by the current race tic.
        render_camera_keys_delete(race.tic);
        zv_message_add("Keyframe deleted");
    } else if (exact(cmd, "clearkeys")) {
        render_camera_keys_clear();
        zv_message_add("Keyframes cleared");
    } else if (exact(cmd, "listkeys")) {
        cmd_listkeys();
    } else if (prefix(cmd, "readkeys", &arg)) {
        cmd_readkeys(arg);
    } else if (prefix(cmd, "writekeys", &arg)) {
        cmd_writekeys(arg);
    } else if (exact(cmd, "togglekeycam")) {
        zv_message_toggle("Keycam mode", &render_camera_keys.keycam);
    } else if (exact(cmd, "togglefps")) {
        settings_toggle(SETTINGS_DRAW_FPS, "FPS display");
    } else if (exact(cmd, "toggletime")) {
        settings_toggle(SETTINGS_DRAW_TIME, "Time display");
    } else if (exact(cmd, "toggleping")) {
        settings_toggle(SETTINGS_DRAW_PING, "Ping display");
    } else if (exact(cmd, "togglespam")) {
        zv_message_toggle("Hide spam", &zv_messages.hide_spam);
    } else if (exact(cmd, "togglespeed")) {
        settings_toggle(SETTINGS_DRAW_SPEED, "Speed display");
    } else if (word(cmd, "sendfile", &arg)) {
        // The argument is passed on exactly as typed, including any leading spaces.
        net_sendfile(arg);
    } else if (word(cmd, "listfiles", &arg)) {
        cmd_listfiles(arg);
    } else if (word(cmd, "messagelines", &arg)) {
        cmd_messagelines(arg);
    } else if (word(cmd, "demobackups", &arg)) {
        cmd_demobackups(arg);
    } else if (word(cmd, "mapscale", &arg)) {
        cmd_mapscale(arg);
    } else if (exact(cmd, "hfvol")) {
        cmd_hfvol();
    } else if (exact(cmd, "toggledecals")) {
        cmd_toggledecals();
    } else if (word(cmd, "clearlog", &arg)) {
        // Any argument after "clearlog" is ignored. This test comes before "log", which by word
        // matching would not match "clearlog" anyway.
        zv_label_clear();
    } else if (word(cmd, "log", &arg)) {
        cmd_log(arg);
    } else if (word(cmd, "reportstutter", &arg)) {
        cmd_reportstutter(arg);
    }
}

} // namespace

int program_console_line(const char *text) {
    if (!text) return 0;
    if (text[0] == '/' || text[0] == '\\') {
        // The slash is stripped before matching. The result is 1 even when no command matched.
        console_command(text + 1);
        return 1;
    }
    // Two seconds between chat lines keeps the server's chat readable.
    if (render_target.clock - program_console.last_chat < 2) {
        zv_message_add("No one likes a spammer");
        return 0;
    }
    // The stamp is set before the connection check, so a line typed while disconnected also starts
    // the two-second wait.
    program_console.last_chat = render_target.clock;
    if (net_connected())
        net_send_reliable(NET_M_COMMAND, text, (int)strlen(text));
    else
        zv_message_add("Not connected to server");
    // 1 is returned even when the line could not be sent because there was no connection.
    return 1;
}
