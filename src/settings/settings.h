// The settings registry: every setting of the program in one table. An entry has its name (the
// configuration key for the saved ones), its menu label, its kind, default, range and step, and
// flags that say where it lives: kept in the configuration file (SETTINGS_ARCHIVE), edited by
// the menus (SETTINGS_MENU), set by the command line (SETTINGS_OPTION). The configuration reader
// and writer, the menus and the command line all read and write these entries, and the rest of
// the program reads them through the typed accessors, so there is one value for each setting.
#pragma once

#include <cstddef>

// The program's version: logged at start, drawn on the title screen.
#define SETTINGS_VERSION "2022-11-24-1631 snapshot"
// The server a new player is offered in the "Server" item.
#define SETTINGS_DEFAULT_SERVER "race.zelvo.net"

enum settings_kind {
    SETTINGS_KIND_INT,    // written "%d"
    SETTINGS_KIND_NUMBER, // written "%f", clamped to min..max
    SETTINGS_KIND_CHOICE, // written as its label
    SETTINGS_KIND_TEXT,   // written as is, at most text_max characters
};

enum settings_flag {
    SETTINGS_ARCHIVE = 1, // read from and written to the configuration file
    SETTINGS_MENU = 2,    // a menu item shows and edits it
    SETTINGS_OPTION = 4,  // the command line sets it
};

enum { SETTINGS_TEXT_SIZE = 1024, SETTINGS_GATES = 40, SETTINGS_GATE_KEY = 8 };

enum settings_id {
    // Kept in the configuration file.
    SETTINGS_XRES,
    SETTINGS_YRES,
    SETTINGS_DRAW_FPS,
    SETTINGS_DRAW_TIME,
    SETTINGS_DRAW_PING,
    SETTINGS_DRAW_SPEED,
    SETTINGS_SPY,
    SETTINGS_TRACK,
    SETTINGS_RECORD,
    SETTINGS_SKILL,
    SETTINGS_MINUTES,
    SETTINGS_LAPS,
    SETTINGS_GATE_FIRST,
    SETTINGS_GATE_LAST = SETTINGS_GATE_FIRST + SETTINGS_GATES - 1,
    SETTINGS_GHOST_FADE,
    SETTINGS_TIME_TRIAL_ABORT,
    SETTINGS_VIDEO_MODE,
    SETTINGS_SERVER_NAME,
    SETTINGS_GROUND_DETAIL,
    SETTINGS_GROUND_TEXTURE_DETAIL,
    SETTINGS_GROUND_TEXTURE_DIM,
    SETTINGS_GROUND_TEXTURE_DIM_NEW,
    SETTINGS_GROUND_MIPMAPS,
    SETTINGS_TEXTURE_COMPRESS,
    SETTINGS_RENDER_TEXTURE,
    SETTINGS_USE_SHADER,
    SETTINGS_ROOST_DENSITY,
    SETTINGS_RESHADE_DELAY,
    SETTINGS_TERRAIN_RESYNC,
    SETTINGS_LENS_FLARE,
    SETTINGS_REFLECTIONS,
    SETTINGS_HIDE_RIDER,
    SETTINGS_RIGID_CAMERA,
    SETTINGS_MODEL_DETAIL,
    SETTINGS_MODEL_TEXTURE_DETAIL,
    SETTINGS_FOV,
    SETTINGS_FIRST_HEIGHT,
    SETTINGS_FIRST_ANGLE,
    SETTINGS_FIRST_GIMBAL,
    SETTINGS_THIRD_HEIGHT,
    SETTINGS_THIRD_DISTANCE,
    SETTINGS_VOLUME,
    SETTINGS_COMP_VOLUME,
    SETTINGS_PLAYBACK_MODE,
    SETTINGS_BBOPT,
    SETTINGS_MESSAGE_LINES,
    SETTINGS_DEMO_BACKUPS,
    SETTINGS_MAP_SCALE,
    SETTINGS_USE_FBO,      // read only (also sets the rendering method); no line of its own
    SETTINGS_RACES_RIDDEN, // races the player has started on a bike (a new player sees the keys)

    // The run's own settings from the command line; never saved.
    SETTINGS_SOUND_OFF,         // --nosound
    SETTINGS_WARP,              // --warp
    SETTINGS_RECORD_VIDEO,      // --record-video
    SETTINGS_SHOW_PAUSE_TEXT,   // --hidden-pause clears it
    SETTINGS_SHOW_HUD,          // --hidden-hud clears it
    SETTINGS_GLFINISH,          // --glfinish
    SETTINGS_LOCK_FPS,          // frames per second, 0 off
    SETTINGS_RECORD_AUDIO,      // path; given or not
    SETTINGS_DEPTH,             // colour bits
    SETTINGS_ZDEPTH,            // depth-buffer bits
    SETTINGS_CHASE_X,           // the chase centre in the bike's frame, feet
    SETTINGS_CHASE_Y,           //
    SETTINGS_CHASE_Z,           //
    SETTINGS_GL_MAJOR,          // the requested GL version
    SETTINGS_GL_MINOR,          //
    SETTINGS_GL_DIALECT,        // as platform_gl_dialect
    SETTINGS_FILE,              // the demo file argument; given or not
    SETTINGS_START_TRACK,       // the track to load at start; given or not
    SETTINGS_CONNECT,           // the server to connect to; empty: none
    SETTINGS_PASSWORD,          // the server's password; given or not
    SETTINGS_LEARNING,          // robots learn from every rider
    SETTINGS_LINEUP_ROTATION,   // gates each new race moves the lineup by
    SETTINGS_EDITOR,            // the Tab cycle includes the editor
    SETTINGS_PRINT_ORIENTATION, // the rider view prints its orientation
    SETTINGS_ACCURATE_SKIP,     // demo skips simulate
    SETTINGS_FAKE_LAG,          // seconds, 0..1
    SETTINGS_FAKE_LOSS,         // percent, 0..100
    SETTINGS_EROSION_RATE,      // per tic, scaled by 1024
    SETTINGS_DRAW_RENDER_STATS, // drawing statistics display level
    SETTINGS_OPEN_HOME,         // --open-home
    SETTINGS_FUGLY,             // lowest-quality drawing paths
    SETTINGS_NOVERTEXARRAYS,    // draw without vertex arrays
    SETTINGS_DEBUG_LEVEL,       // 1 --debug, 2 --super-debug
    SETTINGS_PRACTICE,          // every robot rides as the tester
    // The render settings the command line sets over the derived ones (when given).
    SETTINGS_WIDTH,                    // xres
    SETTINGS_HEIGHT,                   // yres
    SETTINGS_MODEL_TEXTURE_REDUCTION,  // halvings, 0..4
    SETTINGS_GROUND_TEXTURE_REDUCTION, // halvings, 0..4
    SETTINGS_ROOST_FREQUENCY,          // 0..1000
    SETTINGS_DETAIL,                   // terrain geometric detail
    SETTINGS_MAX_DETAIL_DISTANCE,      // feet
    SETTINGS_LOD_SCALE,                // 1e-6..1e6
    SETTINGS_LOD_BIAS,
    SETTINGS_COUNT
};

struct settings_entry {
    const char *key;   // configuration key (the saved ones) or the setting's own name
    const char *label; // menu label
    int kind;
    int flags; // settings_flag bits
    // SETTINGS_KIND_INT and SETTINGS_KIND_NUMBER: value within min..max, moved by step.
    double value, step, min, max;
    // SETTINGS_KIND_CHOICE
    const char *const *choices;
    int choice_count;
    int choice;
    // SETTINGS_KIND_TEXT
    char text[SETTINGS_TEXT_SIZE];
    int text_max;
    int given; // the command line set it on this run
};

extern settings_entry settings_items[SETTINGS_COUNT];

// Every entry to its own initial value, nothing given (the graphics preset is separate).
void settings_init(void);

enum {
    SETTINGS_PRESET_COMPATIBILITY,
    SETTINGS_PRESET_HIGH_FPS,
    SETTINGS_PRESET_NORMAL,
    SETTINGS_PRESET_HIGH_DETAIL,
    SETTINGS_PRESETS
};
const char *settings_preset_name(int preset);
void settings_apply_preset(int preset);
// 1 when every value the preset sets equals the current one.
int settings_matches_preset(int preset);

// Entry with this exact (case-sensitive) name, or -1.
int settings_find(const char *key);
// Applies a configuration value by the entry's kind; 1 when it was taken, 0 when it was ignored
// (unreadable or non-finite number, no such label, unknown entry).
int settings_parse(int id, const char *value);
// The value as the configuration writes it ("%d", "%f", the label or the text); the length, or
// -1 for an unknown entry or a buffer too small.
int settings_format(int id, char *buf, size_t size);

int settings_int(int id);
double settings_number(int id);
int settings_choice(int id);
const char *settings_label(int id); // current choice label, "" for other kinds
const char *settings_text(int id);  // "" for other kinds
// 1 when the command line set the entry on this run.
int settings_given(int id);
// Setters clamp to the entry's range (numbers, integers, choice indexes) or length (texts);
// non-finite numbers and unknown labels change nothing and return 0.
int settings_set_number(int id, double v);
int settings_set_choice(int id, int index);
int settings_set_label(int id, const char *label);
int settings_set_text(int id, const char *text);
// Flips an on/off entry and reports it as "<label> ON" or "<label> OFF" in the message log; a
// level other than 0 counts as on and goes to 0.
void settings_toggle(int id, const char *label);
