// The editor's labels and the menu over its settings.
#include "editor/editor_settings.h"

#include <cmath>
#include <cstdio>

#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "track/track_tiles.h"

// Indexed by editor_mode_id, so the order must match that enum: editor_menu_get reads the entry at
// editor.mode.
const char *const editor_mode_labels[EDITOR_MODES] = {
    "Raise",
    "Lower",
    "Smooth",
    "Smudge",
    "Snap",
    "Gradient Linear Paint",
    "Gradient Linear Add",
    "Gradient Radial Paint",
    "Gradient Radial Add",
    "Gradient Placement",
    "Gradient Edit",
    "Timing Gate",
    "Billboards",
    "Statues",
    "Tilemap Edit",
    "Decals",
    "Track Path",
};

// One row per editor_setting_id, in enum order: label, initial value, step, low, high. For
// example, Radius starts at 64, moves by 1 and stays within 1..128, while Focus moves in steps of
// 1/32 within 0..1.
const editor_setting_info editor_settings[EDITOR_SETTINGS] = {
    {"Height", 0, 0.25f, -50, 50}, {"Radius", 64, 1, 1, 128},  {"Focus", 0.5f, 0.03125f, 0, 1},
    {"Strength", 3, 0.25f, -5, 5}, {"Zoom", 1, 0.125f, -3, 8}, {"Tile", 0, 1, 0, 255},
    {"Width", 30, 1, 8, 80},       {"Bank", 5, 0.5f, 0, 12},
};

// Indexed by editor_action_id; editor_menu_activate passes an action item's id straight to
// editor_action.
const char *const editor_action_labels[EDITOR_ACTIONS] = {
    "New Gradient",
    "Copy Gradient",
    "Set From Terrain",
    "Flatten",
    "Set AI Switch Point",
    "Clear AI Switch Point",
    "Snap to Gradient",
    "Save",
    "Build",
};

namespace {

// In editor_choice_id order; options below must keep the same order.
const char *const choice_labels[EDITOR_CHOICES] = {
    "Show Wireframe", "Show Collidable", "Hide different", "Orientation", "Spacing",
    "Level",          "Granularity",     "Segment Type",   "SubMode",     "Feature",
};

const char *const no_yes[] = {"No", "Yes"};
const char *const orientations[] = {"Copy", "Random", "Flow"};
const char *const levels[] = {"Top", "Under Current", "Over Current", "Bottom"};
const char *const granularities[] = {"No", "Raise Only", "Lower Only"};
const char *const segments[] = {"Line", "Curve"};
const char *const submodes[] = {"Assign", "Random", "Flow", "Flow2", "Uphill"};
// Index 0 is EDITOR_FEATURE_NONE and index 8 is EDITOR_FEATURE_LOAM, so this order must match
// those values.
const char *const features[] = {"None",   "Jump",   "Double", "Triple", "Table",
                                "Whoops", "Rhythm", "Berm",   "Loam"};

struct option_list {
    const char *const *labels;
    int count;
};

// Each choice's labels and their count. editor_menu_step wraps editor.choice by this count, which
// keeps it a valid index into the labels.
const option_list options[EDITOR_CHOICES] = {
    {no_yes, 2}, {no_yes, 2},        {no_yes, 2},   {orientations, 3}, {no_yes, 2},
    {levels, 4}, {granularities, 3}, {segments, 2}, {submodes, 5},     {features, 9},
};

// Menu index layout: 0 is the mode, the 8 settings take 1..8, the 9 actions take 9..17 and the 10
// choices take 18..27, so MENU_COUNT is 28.
const int MENU_SETTINGS = 1, MENU_ACTIONS = MENU_SETTINGS + EDITOR_SETTINGS,
          MENU_CHOICES = MENU_ACTIONS + EDITOR_ACTIONS, MENU_COUNT = MENU_CHOICES + EDITOR_CHOICES;

// A modulo that also stays in 0..n-1 for negative v. For example, wrap(-1, 17) = ((-1 % 17) + 17)
// % 17 = 16, so stepping back from Raise reaches Track Path.
int wrap(int v, int n) {
    return ((v % n) + n) % n;
}

} // namespace

const char *editor_choice_label(int choice) {
    return choice >= 0 && choice < EDITOR_CHOICES ? choice_labels[choice] : "";
}

int editor_choice_options(int choice, const char *const **labels) {
    if (choice < 0 || choice >= EDITOR_CHOICES) return 0;
    *labels = options[choice].labels;
    return options[choice].count;
}

int editor_menu_count(void) {
    return MENU_COUNT;
}

int editor_menu_get(int i, editor_menu_item *out) {
    if (i < 0 || i >= MENU_COUNT) return 0;
    // Cleared first, so action items, which set no value, show "".
    out->value[0] = 0;
    if (i == 0) {
        out->kind = EDITOR_ITEM_MODE;
        out->id = 0;
        out->label = "Mode";
        snprintf(out->value, sizeof out->value, "%s", editor_mode_labels[editor.mode]);
    } else if (i < MENU_ACTIONS) {
        out->kind = EDITOR_ITEM_SETTING;
        out->id = i - MENU_SETTINGS;
        out->label = editor_settings[out->id].label;
        snprintf(out->value, sizeof out->value, "%g", (double)editor.setting[out->id]);
        // Ground types by their names.
        int t = (int)editor.setting[EDITOR_TILE];
        // Shows the type's number and name only when tile types are loaded and the value is a
        // valid index; %.20s keeps the text within the 32-byte value.
        if (out->id == EDITOR_TILE && tiles.types && t >= 0 && t < tiles.count)
            snprintf(out->value, sizeof out->value, "%d %.20s", t, tiles.types[t].name);
    } else if (i < MENU_CHOICES) {
        out->kind = EDITOR_ITEM_ACTION;
        out->id = i - MENU_ACTIONS;
        out->label = editor_action_labels[out->id];
    } else {
        out->kind = EDITOR_ITEM_CHOICE;
        out->id = i - MENU_CHOICES;
        out->label = choice_labels[out->id];
        // editor.choice is used here with no range check, so it must stay within the option count,
        // as editor_menu_step keeps it.
        snprintf(out->value, sizeof out->value, "%s",
                 options[out->id].labels[editor.choice[out->id]]);
    }
    return 1;
}

void editor_menu_step(int i, int dir) {
    editor_menu_item item;
    // An out-of-range i or any dir other than -1 or 1 changes nothing.
    if (!editor_menu_get(i, &item) || (dir != 1 && dir != -1)) return;
    if (item.kind == EDITOR_ITEM_MODE) {
        editor_set_mode(wrap(editor.mode + dir, EDITOR_MODES));
    } else if (item.kind == EDITOR_ITEM_SETTING) {
        const editor_setting_info *s = &editor_settings[item.id];
        float v = editor.setting[item.id] + (float)dir * s->step;
        // Clamped rather than wrapped. For example, Strength at -5 stepped by -1 gives -5.25 and
        // is held at -5.
        editor.setting[item.id] = v < s->low ? s->low : (v > s->high ? s->high : v);
    } else if (item.kind == EDITOR_ITEM_CHOICE) {
        editor.choice[item.id] = wrap(editor.choice[item.id] + dir, options[item.id].count);
    }
    // In Track Path mode, stepping any item other than the mode tells the path editor, even an
    // action item, which changes nothing here.
    if (item.kind != EDITOR_ITEM_MODE && editor.mode == EDITOR_TRACK_PATH)
        editor_path_settings_changed();
}

void editor_menu_activate(int i) {
    editor_menu_item item;
    if (!editor_menu_get(i, &item)) return;
    if (item.kind == EDITOR_ITEM_ACTION)
        editor_action(item.id);
    else
        editor_menu_step(i, 1);
}
