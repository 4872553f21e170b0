// The editor's modes, settings, choice items and actions with their labels, and the editor menu
// built from them: settings step within their ranges, choices cycle through their labels,
// actions run.
#pragma once

enum editor_mode_id {
    EDITOR_RAISE,
    EDITOR_LOWER,
    EDITOR_SMOOTH,
    EDITOR_SMUDGE,
    EDITOR_SNAP,
    EDITOR_LINEAR_PAINT,
    EDITOR_LINEAR_ADD,
    EDITOR_RADIAL_PAINT,
    EDITOR_RADIAL_ADD,
    EDITOR_GRADIENT_PLACEMENT,
    EDITOR_GRADIENT_EDIT,
    EDITOR_TIMING_GATE,
    EDITOR_BILLBOARDS,
    EDITOR_STATUES,
    EDITOR_TILEMAP,
    EDITOR_DECALS,
    EDITOR_TRACK_PATH,
    EDITOR_MODES
};

enum editor_setting_id {
    EDITOR_HEIGHT,   // ft, Snap's offset and Flatten's level
    EDITOR_RADIUS,   // ft, the brush
    EDITOR_FOCUS,    // 0..1, the share of the radius at full strength
    EDITOR_STRENGTH, // ft per second of holding (Raise, Lower); rate of the other brushes
    EDITOR_ZOOM,     // the view shows the extent / 2^zoom
    EDITOR_TILE,     // the ground type Tilemap Edit paints
    EDITOR_WIDTH,    // ft, a path point's riding surface
    EDITOR_BANK,     // ft, how high a path point's turn is banked
    EDITOR_SETTINGS
};

enum editor_choice_id {
    EDITOR_SHOW_WIREFRAME,
    EDITOR_SHOW_COLLIDABLE,
    EDITOR_HIDE_DIFFERENT,
    EDITOR_ORIENTATION,
    EDITOR_SPACING,
    EDITOR_LEVEL,
    EDITOR_GRANULARITY,
    EDITOR_SEGMENT_TYPE,
    EDITOR_SUBMODE,
    EDITOR_FEATURE, // a path point's feature
    EDITOR_CHOICES
};

// Values of the choice items (index into each item's labels).
enum { EDITOR_NO = 0, EDITOR_YES = 1 };
enum { EDITOR_ORIENT_COPY, EDITOR_ORIENT_RANDOM, EDITOR_ORIENT_FLOW };
enum { EDITOR_LEVEL_TOP, EDITOR_LEVEL_UNDER, EDITOR_LEVEL_OVER, EDITOR_LEVEL_BOTTOM };
enum { EDITOR_BOTH_WAYS, EDITOR_RAISE_ONLY, EDITOR_LOWER_ONLY };
enum { EDITOR_SEGMENT_LINE, EDITOR_SEGMENT_CURVE };
enum { EDITOR_SUB_ASSIGN, EDITOR_SUB_RANDOM, EDITOR_SUB_FLOW, EDITOR_SUB_FLOW2, EDITOR_SUB_UPHILL };
// Feature: none, the track_feature_kind + 1, or loam.
enum { EDITOR_FEATURE_NONE = 0, EDITOR_FEATURE_LOAM = 8 };

enum editor_action_id {
    EDITOR_NEW_GRADIENT,
    EDITOR_COPY_GRADIENT,
    EDITOR_SET_FROM_TERRAIN,
    EDITOR_FLATTEN,
    EDITOR_SET_AI_SWITCH,
    EDITOR_CLEAR_AI_SWITCH,
    EDITOR_SNAP_TO_GRADIENT,
    EDITOR_SAVE,
    EDITOR_BUILD,
    EDITOR_ACTIONS
};

struct editor_setting_info {
    const char *label;
    float initial, step, low, high;
};

extern const char *const editor_mode_labels[EDITOR_MODES];
extern const editor_setting_info editor_settings[EDITOR_SETTINGS];
extern const char *const editor_action_labels[EDITOR_ACTIONS];
const char *editor_choice_label(int choice);
// The labels a choice item offers, in order; returns their count.
int editor_choice_options(int choice, const char *const **labels);

// ---- the editor menu ---------------------------------------------------------------------------
// Items in menu order: the mode, the settings, the actions, the choice items.

enum editor_menu_kind {
    EDITOR_ITEM_MODE,
    EDITOR_ITEM_SETTING,
    EDITOR_ITEM_ACTION,
    EDITOR_ITEM_CHOICE
};

struct editor_menu_item {
    int kind; // editor_menu_kind
    int id;   // the setting, action or choice
    const char *label;
    char value[32]; // the value shown beside the label ("" for actions)
};

int editor_menu_count(void);
// Fills *out for item i; 0 when i is out of range.
int editor_menu_get(int i, editor_menu_item *out);
// Left / right on an item: a setting moves by its step within its range, a choice and the mode
// go to the previous / next label (wrapping). dir is -1 or 1.
void editor_menu_step(int i, int dir);
// Enter on an item: runs an action, else steps forward.
void editor_menu_activate(int i);
