/*
 * Builds the settings table declared in the header and serves it by id. settings_init must run
 * first: it zeroes every entry, copies each defs row into the entry at its id, and then fills the
 * forty gate entries with generated keys and labels. After that, every accessor rejects an id
 * whose entry has no key. Parsing and presets go through the same setters, so every stored value
 * is clamped the same way. Presets are a separate table of per-item values, applied and compared
 * by id.
 */
#include "settings/settings.h"

#include "base/zv_message.h"
#include "platform/platform.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Filled only by settings_init. An id whose entry still has a null key counts as unknown to every
// function here.
settings_entry settings_items[SETTINGS_COUNT];

namespace {

// Label arrays for choice items. A choice is stored as an index into one of these, so reordering
// an array changes what the preset indexes below select.
const char *const no_yes[] = {"No", "Yes"};
const char *const skills[] = {"Novice", "Amateur", "Expert"};
const char *const gate_kinds[] = {"Empty", "Human", "Robot", "Robot (2 stroke)",
                                  "Robot (4 stroke)"};
// The two resolution lists cover different ranges; each belongs to its own item, so the same index
// means a different size in each.
const char *const texture_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
const char *const texture_dims_new[] = {"128x128",   "256x256",   "512x512",
                                        "1024x1024", "2048x2048", "4096x4096"};
const char *const compress_kinds[] = {"No", "Yes", "Always"};
const char *const render_methods[] = {"Software", "Hardware/Copy", "Hardware/Direct",
                                      "Shaders/Copy", "Shaders/Direct"};
const char *const playback_modes[] = {"Playback Only", "Race Against"};

// Element count of a true array, used so that choice_count matches the label array it describes.
#define COUNT(a) (int)(sizeof(a) / sizeof(a)[0])

// One default row, copied field by field into a settings_entry by settings_init; initial is read
// only for CHOICE and TEXT kinds.
struct item_def {
    int id;
    const char *key;
    const char *label;
    // kind holds a settings_kind value; flags holds settings_flag bits.
    int kind, flags;
    // value is the default for INT and NUMBER rows; CHOICE and TEXT rows pass 0 and take their
    // start from initial.
    double value, step, min, max;
    const char *const *choices;
    int choice_count;
    const char *initial; // choice label or text
    // Longest text kept, in characters. snprintf also stops at the entry's buffer size, so a
    // larger number here still leaves at most SETTINGS_TEXT_SIZE - 1 characters.
    int text_max;
};

// Shorthand flags: MENU items are archived as well, while RUN items are command-line only unless
// combined with SAVED, as the draw_* rows are.
constexpr int SAVED = SETTINGS_ARCHIVE;
constexpr int MENU = SETTINGS_ARCHIVE | SETTINGS_MENU;
constexpr int RUN = SETTINGS_OPTION;
constexpr int INT_KIND = SETTINGS_KIND_INT, NUMBER = SETTINGS_KIND_NUMBER;
constexpr int CHOICE = SETTINGS_KIND_CHOICE, TEXT = SETTINGS_KIND_TEXT;
// Options that take any integer or any finite real keep the whole range.
constexpr double ANY_INT = 2147483647.0, ANY_REAL = 3.4028234663852886e38;

// Integer settings have no menu row of their own; their bounds keep a hand-edited file from
// asking for absurd windows or counts.
const item_def defs[] = {
    {SETTINGS_XRES, "xres", "Width", INT_KIND, SAVED, 640, 1, 16, 16384, nullptr, 0, nullptr, 0},
    {SETTINGS_YRES, "yres", "Height", INT_KIND, SAVED, 480, 1, 16, 16384, nullptr, 0, nullptr, 0},
    {SETTINGS_DRAW_FPS, "draw_fps", "FPS Display", INT_KIND, SAVED | RUN, 0, 1, 0, 100, nullptr, 0,
     nullptr, 0},
    {SETTINGS_DRAW_TIME, "draw_time", "Time Display", INT_KIND, SAVED | RUN, 0, 1, 0, 100, nullptr,
     0, nullptr, 0},
    {SETTINGS_DRAW_PING, "draw_ping", "Ping Display", INT_KIND, SAVED | RUN, 1, 1, 0, 100, nullptr,
     0, nullptr, 0},
    {SETTINGS_DRAW_SPEED, "draw_speed", "Speed Display", INT_KIND, SAVED | RUN, 0, 1, 0, 100,
     nullptr, 0, nullptr, 0},
    {SETTINGS_SPY, "spy", "Spy Mode", INT_KIND, SAVED, 0, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_TRACK, "track", "Track", TEXT, MENU, 0, 0, 0, 0, nullptr, 0, "", 255},
    {SETTINGS_RECORD, "record", "Record Demo", CHOICE, MENU, 0, 0, 0, 0, no_yes, 2, "No", 0},
    {SETTINGS_SKILL, "skill", "Robot Skill", CHOICE, MENU, 0, 0, 0, 0, skills, 3, "Novice", 0},
    {SETTINGS_MINUTES, "minutes", "Minutes", NUMBER, MENU, 0, 1, 0, 60, nullptr, 0, nullptr, 0},
    {SETTINGS_LAPS, "laps", "Laps", NUMBER, MENU, 5, 1, 0, 50, nullptr, 0, nullptr, 0},
    {SETTINGS_GHOST_FADE, "ghost_fade_distance", "Ghost Fade Distance", NUMBER, MENU, 10, 1, 0, 40,
     nullptr, 0, nullptr, 0},
    {SETTINGS_TIME_TRIAL_ABORT, "time_trial_abort", "Backing Up Aborts Attempt", CHOICE, MENU, 0, 0,
     0, 0, no_yes, 2, "Yes", 0},
    {SETTINGS_VIDEO_MODE, "video_mode", "Video Mode", TEXT, MENU, 0, 0, 0, 0, nullptr, 0,
     "Default Fullscreen", 29},
    {SETTINGS_SERVER_NAME, "server_name", "Server", TEXT, MENU, 0, 0, 0, 0, nullptr, 0,
     SETTINGS_DEFAULT_SERVER, 127},
    {SETTINGS_GROUND_DETAIL, "ground_detail", "Ground Geometric Detail", NUMBER, MENU, 50, 1, 0,
     100, nullptr, 0, nullptr, 0},
    {SETTINGS_GROUND_TEXTURE_DETAIL, "ground_texture_detail", "Ground Texture Levels", NUMBER, MENU,
     9, 1, 0, 10, nullptr, 0, nullptr, 0},
    {SETTINGS_GROUND_TEXTURE_DIM, "ground_texture_dim", "Ground Texture Resolution", CHOICE, SAVED,
     0, 0, 0, 0, texture_dims, COUNT(texture_dims), "128x128", 0},
    {SETTINGS_GROUND_TEXTURE_DIM_NEW, "ground_texture_dim_new", "Ground Texture Resolution", CHOICE,
     MENU, 0, 0, 0, 0, texture_dims_new, COUNT(texture_dims_new), "1024x1024", 0},
    {SETTINGS_GROUND_MIPMAPS, "ground_mipmaps", "Enable Ground Mipmaps", CHOICE, MENU, 0, 0, 0, 0,
     no_yes, 2, "Yes", 0},
    {SETTINGS_TEXTURE_COMPRESS, "texture_compress", "Compress Textures", CHOICE, MENU, 0, 0, 0, 0,
     compress_kinds, 3, "Yes", 0},
    {SETTINGS_RENDER_TEXTURE, "render_texture", "Terrain Rendering Method", CHOICE, SAVED, 0, 0, 0,
     0, render_methods, COUNT(render_methods), "Software", 0},
    {SETTINGS_USE_SHADER, "use_shader", "Use Shader Programs", CHOICE, SAVED, 0, 0, 0, 0, no_yes, 2,
     "Yes", 0},
    {SETTINGS_ROOST_DENSITY, "roost_density", "Roost Density", NUMBER, MENU, 250, 10, 0, 1000,
     nullptr, 0, nullptr, 0},
    {SETTINGS_RESHADE_DELAY, "reshade_delay", "Reshade Delay", NUMBER, SAVED, 0, 1, 0, 20, nullptr,
     0, nullptr, 0},
    {SETTINGS_TERRAIN_RESYNC, "terrain_resync_rate", "Terrain Sync Rate", NUMBER, MENU, 0, 1, 0, 10,
     nullptr, 0, nullptr, 0},
    {SETTINGS_LENS_FLARE, "lens_flare", "Enable Lens Flares", CHOICE, MENU, 0, 0, 0, 0, no_yes, 2,
     "Yes", 0},
    {SETTINGS_REFLECTIONS, "reflections", "Enable Reflections", CHOICE, MENU, 0, 0, 0, 0, no_yes, 2,
     "Yes", 0},
    {SETTINGS_HIDE_RIDER, "hide_rider", "Hide 1st Person Rider", CHOICE, MENU, 0, 0, 0, 0, no_yes,
     2, "No", 0},
    {SETTINGS_RIGID_CAMERA, "rigid_camera", "Rigid 3rd person camera", CHOICE, MENU, 0, 0, 0, 0,
     no_yes, 2, "No", 0},
    {SETTINGS_MODEL_DETAIL, "model_detail", "Model Geometric Detail", NUMBER, MENU, 50, 1, 0, 100,
     nullptr, 0, nullptr, 0},
    {SETTINGS_MODEL_TEXTURE_DETAIL, "model_texture_detail", "Model Texture Detail", NUMBER, MENU, 9,
     1, 0, 10, nullptr, 0, nullptr, 0},
    {SETTINGS_FOV, "fov", "Field Of View", NUMBER, MENU, 110, 1, 10, 170, nullptr, 0, nullptr, 0},
    {SETTINGS_FIRST_HEIGHT, "first_person_height", "1st Person Height", NUMBER, MENU, 0, 0.03125, 0,
     1, nullptr, 0, nullptr, 0},
    {SETTINGS_FIRST_ANGLE, "first_person_angle", "1st Person Angle", NUMBER, MENU, 0, 1, 0, 40,
     nullptr, 0, nullptr, 0},
    {SETTINGS_FIRST_GIMBAL, "first_person_gimbal", "1st Person Gimbal", NUMBER, MENU, 0, 1, 0, 100,
     nullptr, 0, nullptr, 0},
    {SETTINGS_THIRD_HEIGHT, "third_person_height", "3rd Person Height", NUMBER, MENU, 5, 1, 0, 20,
     nullptr, 0, nullptr, 0},
    {SETTINGS_THIRD_DISTANCE, "third_person_distance", "3rd Person Distance", NUMBER, MENU, 10, 1,
     5, 40, nullptr, 0, nullptr, 0},
    {SETTINGS_VOLUME, "volume", "Volume", NUMBER, MENU, 10, 1, 0, 10, nullptr, 0, nullptr, 0},
    {SETTINGS_COMP_VOLUME, "comp_volume", "Competitor Volume", NUMBER, MENU, 8, 1, 0, 10, nullptr,
     0, nullptr, 0},
    {SETTINGS_PLAYBACK_MODE, "playback_mode", "Playback Mode", CHOICE, MENU, 0, 0, 0, 0,
     playback_modes, 2, "Playback Only", 0},
    {SETTINGS_BBOPT, "billboard_optimize_lookahead", "Billboard Look-ahead", INT_KIND, SAVED, 8, 1,
     0, 1024, nullptr, 0, nullptr, 0},
    {SETTINGS_MESSAGE_LINES, "message_lines", "Message Lines", INT_KIND, SAVED, 5, 1, 0, 100,
     nullptr, 0, nullptr, 0},
    {SETTINGS_DEMO_BACKUPS, "demo_backups", "Demo Backups", INT_KIND, SAVED, 0, 1, 0, 100, nullptr,
     0, nullptr, 0},
    {SETTINGS_MAP_SCALE, "map_scale", "Map Scale", NUMBER, SAVED, 1, 0.125, 0.125, 8, nullptr, 0,
     nullptr, 0},
    {SETTINGS_USE_FBO, "use_fbo", "Use Framebuffer Objects", CHOICE, SAVED, 0, 0, 0, 0, no_yes, 2,
     "No", 0},
    {SETTINGS_RACES_RIDDEN, "races_ridden", "Races Ridden", INT_KIND, SAVED, 0, 1, 0, 1000000,
     nullptr, 0, nullptr, 0},

    {SETTINGS_SOUND_OFF, "nosound", "No Sound", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_WARP, "warp", "Warp", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_RECORD_VIDEO, "record_video", "Record Video", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0,
     nullptr, 0},
    {SETTINGS_SHOW_PAUSE_TEXT, "show_pause_text", "Show Pause Text", INT_KIND, RUN, 1, 1, 0, 1,
     nullptr, 0, nullptr, 0},
    {SETTINGS_SHOW_HUD, "show_hud", "Show HUD", INT_KIND, RUN, 1, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_GLFINISH, "glfinish", "Finish GL", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_LOCK_FPS, "lock_fps", "Locked Frame Rate", NUMBER, RUN, 0, 1, -ANY_REAL, ANY_REAL,
     nullptr, 0, nullptr, 0},
    {SETTINGS_RECORD_AUDIO, "record_audio", "Audio Recording", TEXT, RUN, 0, 0, 0, 0, nullptr, 0,
     "", SETTINGS_TEXT_SIZE - 1},
    {SETTINGS_DEPTH, "depth", "Colour Depth", INT_KIND, RUN, 16, 1, -ANY_INT - 1, ANY_INT, nullptr,
     0, nullptr, 0},
    {SETTINGS_ZDEPTH, "zdepth", "Depth-Buffer Depth", INT_KIND, RUN, 16, 1, -ANY_INT - 1, ANY_INT,
     nullptr, 0, nullptr, 0},
    {SETTINGS_CHASE_X, "chase_center_x", "Chase Centre X", NUMBER, RUN, 0, 1, -ANY_REAL, ANY_REAL,
     nullptr, 0, nullptr, 0},
    {SETTINGS_CHASE_Y, "chase_center_y", "Chase Centre Y", NUMBER, RUN, 2.52f, 1, -ANY_REAL,
     ANY_REAL, nullptr, 0, nullptr, 0},
    {SETTINGS_CHASE_Z, "chase_center_z", "Chase Centre Z", NUMBER, RUN, 0.52f, 1, -ANY_REAL,
     ANY_REAL, nullptr, 0, nullptr, 0},
    {SETTINGS_GL_MAJOR, "gl_major", "GL Major Version", INT_KIND, RUN, 3, 1, -ANY_INT - 1, ANY_INT,
     nullptr, 0, nullptr, 0},
    {SETTINGS_GL_MINOR, "gl_minor", "GL Minor Version", INT_KIND, RUN, 1, 1, -ANY_INT - 1, ANY_INT,
     nullptr, 0, nullptr, 0},
    {SETTINGS_GL_DIALECT, "gl_dialect", "GL Dialect", INT_KIND, RUN, PLATFORM_GL_CORE, 1, 0, 2,
     nullptr, 0, nullptr, 0},
    {SETTINGS_FILE, "file", "Demo File", TEXT, RUN, 0, 0, 0, 0, nullptr, 0, "",
     SETTINGS_TEXT_SIZE - 1},
    {SETTINGS_START_TRACK, "start_track", "Start Track", TEXT, RUN, 0, 0, 0, 0, nullptr, 0, "",
     SETTINGS_TEXT_SIZE - 1},
    {SETTINGS_CONNECT, "connect", "Connect To", TEXT, RUN, 0, 0, 0, 0, nullptr, 0, "", 127},
    {SETTINGS_PASSWORD, "password", "Server Password", TEXT, RUN, 0, 0, 0, 0, nullptr, 0, "",
     SETTINGS_TEXT_SIZE - 1},
    {SETTINGS_LEARNING, "learn", "Robot Learning", INT_KIND, RUN, 1, 1, 0, 1, nullptr, 0, nullptr,
     0},
    {SETTINGS_LINEUP_ROTATION, "rotate_lineup", "Lineup Rotation", INT_KIND, RUN, 0, 1,
     -ANY_INT - 1, ANY_INT, nullptr, 0, nullptr, 0},
    {SETTINGS_EDITOR, "editor", "Editor", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_PRINT_ORIENTATION, "print_orientation", "Print Orientation", INT_KIND, RUN, 0, 1, 0,
     1, nullptr, 0, nullptr, 0},
    {SETTINGS_ACCURATE_SKIP, "accurate_skip", "Accurate Skip", INT_KIND, RUN, 0, 1, 0, 1, nullptr,
     0, nullptr, 0},
    {SETTINGS_FAKE_LAG, "fake_lag", "Fake Lag", NUMBER, RUN, 0, 0.001, 0, 1, nullptr, 0, nullptr,
     0},
    {SETTINGS_FAKE_LOSS, "fake_loss", "Fake Loss", INT_KIND, RUN, 0, 1, 0, 100, nullptr, 0, nullptr,
     0},
    {SETTINGS_EROSION_RATE, "erode", "Erosion Rate", INT_KIND, RUN, 0, 1, 0, ANY_INT, nullptr, 0,
     nullptr, 0},
    {SETTINGS_DRAW_RENDER_STATS, "draw_render_stats", "Render Statistics Display", INT_KIND, RUN, 0,
     1, -ANY_INT - 1, ANY_INT, nullptr, 0, nullptr, 0},
    {SETTINGS_OPEN_HOME, "open_home", "Open Home", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0, nullptr,
     0},
    {SETTINGS_FUGLY, "fugly", "Lowest Quality", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_NOVERTEXARRAYS, "novertexarrays", "No Vertex Arrays", INT_KIND, RUN, 0, 1, 0, 1,
     nullptr, 0, nullptr, 0},
    {SETTINGS_DEBUG_LEVEL, "debug", "Debug Level", INT_KIND, RUN, 0, 1, 0, 2, nullptr, 0, nullptr,
     0},
    {SETTINGS_PRACTICE, "practice", "Practice", INT_KIND, RUN, 0, 1, 0, 1, nullptr, 0, nullptr, 0},
    {SETTINGS_WIDTH, "width", "Window Width", INT_KIND, RUN, 640, 1, -ANY_INT - 1, ANY_INT, nullptr,
     0, nullptr, 0},
    {SETTINGS_HEIGHT, "height", "Window Height", INT_KIND, RUN, 480, 1, -ANY_INT - 1, ANY_INT,
     nullptr, 0, nullptr, 0},
    {SETTINGS_MODEL_TEXTURE_REDUCTION, "texture_detail", "Model Texture Reduction", INT_KIND, RUN,
     0, 1, 0, 4, nullptr, 0, nullptr, 0},
    {SETTINGS_GROUND_TEXTURE_REDUCTION, "ground_texture_detail_option", "Ground Texture Reduction",
     INT_KIND, RUN, 0, 1, 0, 4, nullptr, 0, nullptr, 0},
    {SETTINGS_ROOST_FREQUENCY, "roostfrequency", "Roost Frequency", INT_KIND, RUN, 1000, 1, 0, 1000,
     nullptr, 0, nullptr, 0},
    {SETTINGS_DETAIL, "detail", "Ground Mesh Detail", NUMBER, RUN, 0.02f, 0.001, -ANY_REAL,
     ANY_REAL, nullptr, 0, nullptr, 0},
    {SETTINGS_MAX_DETAIL_DISTANCE, "max_detail_distance", "Max Detail Distance", NUMBER, RUN, 70, 1,
     -ANY_REAL, ANY_REAL, nullptr, 0, nullptr, 0},
    {SETTINGS_LOD_SCALE, "lod_scale", "LOD Scale", NUMBER, RUN, 1, 0.001, 1e-6, 1e6, nullptr, 0,
     nullptr, 0},
    {SETTINGS_LOD_BIAS, "lod_bias", "LOD Bias", NUMBER, RUN, 0, 1, -ANY_REAL, ANY_REAL, nullptr, 0,
     nullptr, 0},
};

// Storage for the generated gate keys and labels. Entries keep only pointers, so these arrays must
// stay alive as long as the table. "slot39" plus its terminator fits the 8-byte key.
char gate_keys[SETTINGS_GATES][SETTINGS_GATE_KEY];
char gate_labels[SETTINGS_GATES][16];

// An id counts as known only when it is in range and its entry has a key; settings_init gives a
// key to every defs row and every gate.
int valid(int id) {
    return id >= 0 && id < SETTINGS_COUNT && settings_items[id].key;
}

// Exact, case-sensitive match against the entry's labels, so "yes" does not select "Yes". The
// first match wins; the result is -1 when none matches.
int label_index(const settings_entry *s, const char *label) {
    for (int i = 0; i < s->choice_count; i++)
        if (strcmp(s->choices[i], label) == 0) return i;
    return -1;
}

// One preset column: the value each preset gives an item (a number, or a choice index).
struct preset_row {
    // Item the row sets, looked up directly in settings_items.
    int id;
    // One value per preset, in SETTINGS_PRESET_* order. For a choice item it is a label index: 3
    // for ground_texture_dim_new under High Detail selects "1024x1024".
    double values[SETTINGS_PRESETS];
};

// Choice values are indexes into the item's labels.
const preset_row preset_rows[] = {
    {SETTINGS_GROUND_DETAIL, {70, 50, 70, 90}},
    {SETTINGS_GROUND_TEXTURE_DETAIL, {9, 7, 9, 10}},
    {SETTINGS_MODEL_TEXTURE_DETAIL, {9, 7, 9, 10}},
    {SETTINGS_GROUND_TEXTURE_DIM_NEW, {1, 1, 2, 3}},
    {SETTINGS_GROUND_MIPMAPS, {1, 1, 1, 1}},
    {SETTINGS_TEXTURE_COMPRESS, {0, 1, 1, 0}},
    {SETTINGS_RENDER_TEXTURE, {0, 2, 4, 4}},
    {SETTINGS_USE_SHADER, {1, 0, 1, 1}},
    {SETTINGS_LENS_FLARE, {1, 0, 1, 1}},
    {SETTINGS_REFLECTIONS, {1, 0, 1, 1}},
    {SETTINGS_MODEL_DETAIL, {50, 25, 50, 75}},
    {SETTINGS_ROOST_DENSITY, {1000, 0, 1000, 1000}},
    {SETTINGS_TERRAIN_RESYNC, {0, 0, 4, 8}},
};

// Names in the same order as the preset enum and the columns of preset_rows.
const char *const preset_names[SETTINGS_PRESETS] = {"Compatibility", "High FPS", "Normal",
                                                    "High Detail"};

} // namespace

// Must run before any other function here. The memset clears every entry, including given and
// text, so calling it again restores all defaults.
void settings_init(void) {
    memset(settings_items, 0, sizeof settings_items);
    for (const item_def &d : defs) {
        // d.id picks the slot, so defs may list items in any order, but a second row with the same
        // id would overwrite the first.
        settings_entry *s = &settings_items[d.id];
        s->key = d.key;
        s->label = d.label;
        s->kind = d.kind;
        s->flags = d.flags;
        s->value = d.value;
        s->step = d.step;
        s->min = d.min;
        s->max = d.max;
        s->choices = d.choices;
        s->choice_count = d.choice_count;
        s->text_max = d.text_max;
        // A choice's initial label that matches nothing falls back to index 0, since label_index
        // returns -1. Texts are cut to text_max: "Default Fullscreen" fits its limit of 29.
        if (d.kind == SETTINGS_KIND_CHOICE)
            s->choice = label_index(s, d.initial) > 0 ? label_index(s, d.initial) : 0;
        else if (d.kind == SETTINGS_KIND_TEXT)
            snprintf(s->text, sizeof s->text, "%.*s", d.text_max, d.initial);
    }
    // The starting lineup: the player in the middle gate with robots on either side.
    for (int i = 0; i < SETTINGS_GATES; i++) {
        // Gates take consecutive ids from SETTINGS_GATE_FIRST. Keys run slot00..slot39 and labels
        // Gate 1..Gate 40, one above the key number.
        settings_entry *s = &settings_items[SETTINGS_GATE_FIRST + i];
        snprintf(gate_keys[i], sizeof gate_keys[i], "slot%02d", i);
        snprintf(gate_labels[i], sizeof gate_labels[i], "Gate %d", i + 1);
        s->key = gate_keys[i];
        s->label = gate_labels[i];
        s->kind = SETTINGS_KIND_CHOICE;
        s->flags = MENU;
        s->choices = gate_kinds;
        s->choice_count = COUNT(gate_kinds);
        // Index 19 (Gate 20) gets "Human". Indexes 17, 18 and 20 to 22 get "Robot", and every
        // other gate "Empty": two robots on one side of the player and three on the other.
        s->choice = i == 19 ? 1 : (i >= 17 && i <= 22) ? 2 : 0;
    }
}

// Any number outside 0..SETTINGS_PRESETS-1 gets "Custom".
const char *settings_preset_name(int preset) {
    return preset >= 0 && preset < SETTINGS_PRESETS ? preset_names[preset] : "Custom";
}

// Uses the public setters by the item's kind, so a preset value is clamped like user input. An
// unknown preset number changes nothing.
void settings_apply_preset(int preset) {
    if (preset < 0 || preset >= SETTINGS_PRESETS) return;
    for (const preset_row &r : preset_rows) {
        if (settings_items[r.id].kind == SETTINGS_KIND_CHOICE)
            settings_set_choice(r.id, (int)r.values[preset]);
        else
            settings_set_number(r.id, r.values[preset]);
    }
}

// Exact comparison of a choice index, taken as a double, or of the stored value. Every preset
// value lies inside its item's range, so applying a preset and then asking about it returns 1.
int settings_matches_preset(int preset) {
    if (preset < 0 || preset >= SETTINGS_PRESETS) return 0;
    for (const preset_row &r : preset_rows) {
        const settings_entry *s = &settings_items[r.id];
        double v = s->kind == SETTINGS_KIND_CHOICE ? s->choice : s->value;
        if (v != r.values[preset]) return 0;
    }
    return 1;
}

// Linear scan over every id. Entries without a key are skipped, and a null key returns -1.
int settings_find(const char *key) {
    if (!key) return -1;
    for (int i = 0; i < SETTINGS_COUNT; i++)
        if (settings_items[i].key && strcmp(settings_items[i].key, key) == 0) return i;
    return -1;
}

int settings_parse(int id, const char *value) {
    if (!valid(id) || !value) return 0;
    settings_entry *s = &settings_items[id];
    switch (s->kind) {
    // Example: "3000000000" goes past INT_MAX in strtod and is clamped to the item's max (16384
    // for xres). "12px" passes the first test, and strtol reads 12. "nan" passes neither, so the
    // entry stays as it was and 0 is returned.
    case SETTINGS_KIND_INT: {
        // "%d" semantics (leading space, trailing text allowed), except that a value beyond
        // the integer range or an infinity is clamped into the setting's range like any other
        // value beyond it.
        char *end = nullptr;
        double d = strtod(value, &end);
        if (end != value && !std::isnan(d) && (d > INT_MAX || d < INT_MIN))
            return settings_set_number(id, d);
        // Cleared so that ERANGE can only come from this strtol call. The INT_MIN/INT_MAX test
        // still matters where long is wider than int.
        errno = 0;
        long v = strtol(value, &end, 10);
        if (end == value || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
        return settings_set_number(id, (double)v);
    }
    case SETTINGS_KIND_NUMBER: {
        double v; // "inf", "-inf" and 1e999 scan as infinities and are clamped below
        // sscanf takes a leading number and ignores trailing text. Input with no number returns 0
        // and leaves the value unchanged. "nan" does scan, but settings_set_number rejects it.
        if (sscanf(value, "%lf", &v) != 1) return 0;
        return settings_set_number(id, v);
    }
    // Choices parse only by exact label, never by index: "1" is ignored for a No/Yes item.
    case SETTINGS_KIND_CHOICE:
        return settings_set_label(id, value);
    case SETTINGS_KIND_TEXT:
        return settings_set_text(id, value);
    }
    return 0;
}

// Writes what settings_parse reads back, except that "%f" keeps six decimals, so 0.03125 becomes
// "0.031250" and anything finer than 1e-6 is lost. snprintf returns the full length, so n >= size
// means the text was cut, and that is reported as -1 rather than a partial length.
int settings_format(int id, char *buf, size_t size) {
    if (!valid(id) || !buf || size == 0) return -1;
    const settings_entry *s = &settings_items[id];
    int n = -1;
    switch (s->kind) {
    case SETTINGS_KIND_INT:
        n = snprintf(buf, size, "%d", (int)s->value);
        break;
    case SETTINGS_KIND_NUMBER:
        n = snprintf(buf, size, "%f", s->value);
        break;
    case SETTINGS_KIND_CHOICE:
        n = snprintf(buf, size, "%s", settings_label(id));
        break;
    case SETTINGS_KIND_TEXT:
        n = snprintf(buf, size, "%s", s->text);
        break;
    }
    return n >= 0 && (size_t)n < size ? n : -1;
}

// An unknown id reads as 0 rather than failing. INT values are already whole after
// settings_set_number, so this cast does not change them.
int settings_int(int id) {
    return valid(id) ? (int)settings_items[id].value : 0;
}
double settings_number(int id) {
    return valid(id) ? settings_items[id].value : 0;
}
int settings_given(int id) {
    return valid(id) ? settings_items[id].given : 0;
}
int settings_choice(int id) {
    return valid(id) ? settings_items[id].choice : 0;
}

// Gives "" for a non-choice entry or for a stored index outside the label array, so callers always
// get a string.
const char *settings_label(int id) {
    if (!valid(id) || settings_items[id].kind != SETTINGS_KIND_CHOICE) return "";
    const settings_entry *s = &settings_items[id];
    return s->choice >= 0 && s->choice < s->choice_count ? s->choices[s->choice] : "";
}

const char *settings_text(int id) {
    return valid(id) && settings_items[id].kind == SETTINGS_KIND_TEXT ? settings_items[id].text
                                                                      : "";
}

// The value is clamped first and truncated after, for INT items. xres 20000.9 becomes 16384,
// draw_fps 2.7 becomes 2, and +infinity becomes max. Because clamping comes first, the int cast
// sees only min..max, and for integer items that range lies inside int.
int settings_set_number(int id, double v) {
    if (!valid(id) || std::isnan(v)) return 0;
    settings_entry *s = &settings_items[id];
    if (s->kind != SETTINGS_KIND_NUMBER && s->kind != SETTINGS_KIND_INT) return 0;
    v = v < s->min ? s->min : v > s->max ? s->max : v;
    s->value = s->kind == SETTINGS_KIND_INT ? (double)(int)v : v;
    return 1;
}

// An out-of-range index clamps to the nearer end, so 7 on a three-label item becomes 2.
// settings_set_label, by contrast, rejects an unknown label.
int settings_set_choice(int id, int index) {
    if (!valid(id) || settings_items[id].kind != SETTINGS_KIND_CHOICE) return 0;
    settings_entry *s = &settings_items[id];
    s->choice = index < 0 ? 0 : index >= s->choice_count ? s->choice_count - 1 : index;
    return 1;
}

// Leaves the current choice when the label is unknown, which is what lets settings_parse report 0
// for it.
int settings_set_label(int id, const char *label) {
    if (!valid(id) || !label || settings_items[id].kind != SETTINGS_KIND_CHOICE) return 0;
    int i = label_index(&settings_items[id], label);
    if (i < 0) return 0;
    settings_items[id].choice = i;
    return 1;
}

// Cuts to text_max characters and to the buffer. A null text, or an entry of another kind, leaves
// the old text.
int settings_set_text(int id, const char *text) {
    if (!valid(id) || !text || settings_items[id].kind != SETTINGS_KIND_TEXT) return 0;
    settings_entry *s = &settings_items[id];
    snprintf(s->text, sizeof s->text, "%.*s", s->text_max, text);
    return 1;
}

// Passes the value as an integer, so a level such as 2 goes to the toggle as it is. Whatever
// zv_message_toggle leaves in flag is stored back through settings_set_number, which clamps it.
void settings_toggle(int id, const char *label) {
    if (!valid(id)) return;
    int flag = settings_int(id);
    zv_message_toggle(label, &flag);
    settings_set_number(id, flag);
}
