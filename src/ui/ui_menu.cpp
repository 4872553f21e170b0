// Menu state, navigation and the keys of each item kind. The pages themselves (which items, what
// their buttons do) are in ui_menu_pages.cpp; drawing is in ui_menu_draw.cpp.
#include "ui/ui_menu.h"
#include "ui/ui_menu_internal.h"

#include "bike/bike.h"
#include "editor/editor_new_track.h"
#include "editor/editor_settings.h"
#include "bike/bike_model.h"
#include "bike/bike_setup.h"
#include "base/zv_message.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "settings/settings_display_modes.h"
#include "settings/settings_render.h"
#include "race/race.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_roost.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

// The menu state starts zeroed; ui_menu_init then sets the fields whose starting value is not zero
// (no page open, no request, no built page, no typeahead owner).
ui_menu_state ui_menu = {};
// The fixed key codes that key_is compares against; an entry of -1 never matches any code.
ui_key_codes ui_keys;

namespace {

// Only codes 32..126 and 160..255 count as typed characters; control codes and key codes of 256
// and above are left to the other branches.
bool printable(int code) {
    return (code >= 32 && code < 127) || (code >= 160 && code < 256);
}

// The fixed >= 0 test keeps a missing key (-1) from matching a code of -1.
bool key_is(int code, int fixed) {
    return fixed >= 0 && code == fixed;
}

// Enter, keypad Enter and the space character all act as "activate".
bool activates(int code) {
    const ui_key_codes &k = ui_keys;
    return key_is(code, k.enter) || key_is(code, k.keypad_enter) || code == ' ';
}

// Half-open on both axes: a rect with x0 10 and x1 20 holds x 19 but not x 20, so neighbouring
// items never share a pixel.
bool inside(const ui_rect &r, int x, int y) {
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// Guards every index into the items: out of range or absent items can be neither highlighted nor
// used.
bool selectable(int i) {
    return i >= 0 && i < ui_menu.count && ui_menu.items[i].present;
}

// Case-insensitive substring test for the type-ahead.
bool contains(const char *text, const char *part) {
    // Each start position of text is tried in turn; an empty part matches at once, so an empty
    // buffer matches the first option tried.
    size_t n = strlen(part);
    if (n == 0) return true;
    for (const char *p = text; *p; p++) {
        size_t i = 0;
        // The p[i] test stops the comparison at the end of text, so a part longer than the rest of
        // text fails without reading past it.
        while (i < n && p[i] && tolower((unsigned char)p[i]) == tolower((unsigned char)part[i]))
            i++;
        if (i == n) return true;
    }
    return false;
}

// A field without a buffer counts as empty, so the cursor is pinned to 0; otherwise it is kept
// within 0..length.
void clamp_cursor(const ui_item *it) {
    const char *text = ui_text_buffer(it);
    int len = text ? (int)strlen(text) : 0;
    if (ui_menu.cursor < 0) ui_menu.cursor = 0;
    if (ui_menu.cursor > len) ui_menu.cursor = len;
}

// ---- choice items --------------------------------------------------------------------------

void choice_step(const ui_item *it, int dir) {
    // An item with no options is left as it is.
    int n = ui_choice_count(it);
    if (n <= 0) return;
    int c = ui_choice_get(it);
    // The double modulo wraps in both directions: with 3 options, c 0 and dir -1, (-1 % 3 + 3) % 3
    // gives 2, the last option; c -1 (no current option) and dir 1 gives 0.
    ui_choice_set(it, ((c + dir) % n + n) % n);
}

// The next option (from the one after the current, wrapping, the current last) whose label holds
// the buffer; -1 when none does.
int typeahead_match(const ui_item *it, const char *buffer, int from_next) {
    int n = ui_choice_count(it), c = ui_choice_get(it);
    char label[256];
    // With from_next each other option is tried once and the current one last; with 4 options and
    // c 2 the order is 3, 0, 1, 2. Without it the current option is tried first.
    for (int k = from_next ? 1 : 0; k <= n; k++) {
        int i = ((c + k) % n + n) % n;
        if (contains(ui_choice_label(it, i, label, sizeof label), buffer)) return i;
    }
    return -1;
}

int choice_key(int index, ui_item *it, int code) {
    const ui_key_codes &k = ui_keys;
    // The buffer belongs to one choice item: keys on a different item start a new, empty buffer.
    if (ui_menu.typeahead_item != index) {
        ui_menu.typeahead[0] = 0;
        ui_menu.typeahead_item = index;
    }
    // Enter, space or a click opens the list page for items that have one; other choice items step
    // forward like the right key.
    if (activates(code) || key_is(code, k.cursor_left)) {
        if (ui_choice_opens_list(it))
            ui_open_list_for(index);
        else
            choice_step(it, 1);
        return 1;
    }
    if (key_is(code, k.right)) {
        choice_step(it, 1);
        return 1;
    }
    if (key_is(code, k.left)) {
        choice_step(it, -1);
        return 1;
    }
    // Backspace empties the whole buffer rather than removing one character.
    if (code == 8) {
        ui_menu.typeahead[0] = 0;
        return 1;
    }
    // Tab keeps the buffer and jumps to the next option after the current one whose label also
    // holds it.
    if (code == 9) {
        int i = typeahead_match(it, ui_menu.typeahead, 1);
        if (i >= 0) ui_choice_set(it, i);
        return 1;
    }
    if (printable(code)) {
        size_t len = strlen(ui_menu.typeahead);
        // One byte stays free for the terminator, so the buffer holds at most 255 characters;
        // further characters are used but ignored.
        if (len + 1 >= sizeof ui_menu.typeahead) return 1; // the buffer is full
        ui_menu.typeahead[len] = (char)code;
        ui_menu.typeahead[len + 1] = 0;
        int i = typeahead_match(it, ui_menu.typeahead, 0);
        // When no option holds the extended buffer the new character is taken off again, so the
        // buffer always matches some option after the first character.
        if (i >= 0)
            ui_choice_set(it, i);
        else
            ui_menu.typeahead[len] = 0;
        return 1;
    }
    // Keys not handled here are reported as unused.
    return 0;
}

// ---- sliders -------------------------------------------------------------------------------

int slider_key(ui_item *it, int code) {
    const ui_key_codes &k = ui_keys;
    double v, step, lo, hi;
    // Items with no slider value behind them leave every key unused.
    if (!ui_slider_get(it, &v, &step, &lo, &hi)) return 0;
    if (key_is(code, k.left)) {
        // Steps are clamped to lo and hi here; the value is not rounded to a whole number of
        // steps.
        ui_slider_set(it, v - step < lo ? lo : v - step);
        return 1;
    }
    if (key_is(code, k.right)) {
        ui_slider_set(it, v + step > hi ? hi : v + step);
        return 1;
    }
    // A click sets the value from the pointer's place along the item; it counts as used even when
    // the pointer is too far outside for a value.
    if (key_is(code, k.cursor_left)) {
        double nv;
        if (ui_slider_from_pointer(lo, hi, step, it->rect.x0, it->rect.x1, ui_menu.pointer_x, &nv))
            ui_slider_set(it, nv);
        return 1;
    }
    return 0;
}

// ---- text fields ---------------------------------------------------------------------------

int text_key(ui_item *it, int code) {
    const ui_key_codes &k = ui_keys;
    char *text = ui_text_buffer(it);
    if (!text) return 0;
    int max = ui_text_max(it);
    // The index comes from the pointer's place in the items array, so it must point into
    // ui_menu.items.
    int index = (int)(it - ui_menu.items);
    // A field newly taking keys starts with its cursor at the end of its text.
    if (ui_menu.cursor_item != index) {
        ui_menu.cursor_item = index;
        ui_menu.cursor = (int)strlen(text);
    }
    // The buffer may have changed since the cursor was set (history step, other chat slot), so it
    // is brought back within the text first.
    clamp_cursor(it);
    int len = (int)strlen(text);
    // On the server field page up and page down replace the text with an entry of the server
    // history.
    if (it->value == UI_V_SERVER && (key_is(code, k.page_up) || key_is(code, k.page_down))) {
        ui_server_history_step(key_is(code, k.page_up) ? 1 : -1);
        clamp_cursor(it);
        return 1;
    }
    if (key_is(code, k.left)) {
        if (ui_menu.cursor > 0) ui_menu.cursor--;
        return 1;
    }
    if (key_is(code, k.right)) {
        if (ui_menu.cursor < len) ui_menu.cursor++;
        return 1;
    }
    // Backspace moves the tail, terminator included (len - cursor + 1 bytes), one place left:
    // "abc" with cursor 2 becomes "ac" with cursor 1.
    if (code == 8) {
        if (ui_menu.cursor > 0) {
            memmove(text + ui_menu.cursor - 1, text + ui_menu.cursor,
                    (size_t)(len - ui_menu.cursor + 1));
            ui_menu.cursor--;
            ui_text_changed(it);
        }
        return 1;
    }
    // Delete removes the character at the cursor; len - cursor bytes are the rest after it plus
    // the terminator: "abc" with cursor 1 becomes "ac".
    if (code == 127) {
        if (ui_menu.cursor < len) {
            memmove(text + ui_menu.cursor, text + ui_menu.cursor + 1,
                    (size_t)(len - ui_menu.cursor));
            ui_text_changed(it);
        }
        return 1;
    }
    // Insertion moves the tail and terminator one place right, then writes the character: "ac"
    // with cursor 1 and 'b' gives "abc", cursor 2. The len < max test keeps the text within its
    // maximum.
    if (printable(code)) {
        if (len < max) {
            memmove(text + ui_menu.cursor + 1, text + ui_menu.cursor,
                    (size_t)(len - ui_menu.cursor + 1));
            text[ui_menu.cursor++] = (char)code;
            ui_text_changed(it);
        }
        return 1;
    }
    return 0;
}

// ---- the chat line and the quit page -------------------------------------------------------

int chat_key(int code) {
    const ui_key_codes &k = ui_keys;
    // The chat page's text field is taken to be its last item; with no items only the Enter, arrow
    // and page keys work.
    ui_item *field = ui_menu.count > 0 ? &ui_menu.items[ui_menu.count - 1] : nullptr;
    // Enter sends the current slot as a console request; an empty line sends nothing. The history
    // is updated only later, by ui_menu_chat_done.
    if (key_is(code, k.enter) || key_is(code, k.keypad_enter)) {
        char *text = ui_menu.chat[ui_menu.chat_at];
        if (text[0]) {
            ui_menu.request = {};
            ui_menu.request.kind = UI_REQUEST_CONSOLE;
            snprintf(ui_menu.request.text, sizeof ui_menu.request.text, "%s", text);
        }
        return 1;
    }
    if (key_is(code, k.up) || key_is(code, k.down)) {
        // Slot 0 keeps what was being typed while the older lines are looked at.
        int at = ui_menu.chat_at + (key_is(code, k.up) ? 1 : -1);
        // Valid slots are 0 (the typed line) to chat_count; the cursor goes to the end of the slot
        // shown.
        if (at >= 0 && at <= ui_menu.chat_count) {
            ui_menu.chat_at = at;
            ui_menu.cursor = (int)strlen(ui_menu.chat[at]);
        }
        return 1;
    }
    if (key_is(code, k.page_up) || key_is(code, k.page_down)) {
        // The chat scroll is clamped to 0..UI_CHAT_SCROLL_MAX.
        int s = ui_menu.chat_scroll + (key_is(code, k.page_up) ? 1 : -1);
        ui_menu.chat_scroll = s < 0 ? 0 : s > UI_CHAT_SCROLL_MAX ? UI_CHAT_SCROLL_MAX : s;
        return 1;
    }
    // Every other key edits the shown slot as a text field.
    return field ? text_key(field, code) : 0;
}

int quit_key(int code) {
    // Characters repeat the key presses that typed them; the key itself is what counts.
    if (code < 256) return 0;
    // Esc is left to the loop.
    if (key_is(code, ui_keys.esc)) return 0;
    // Every other key with a code of 256 or more asks to quit.
    ui_menu.request.kind = UI_REQUEST_QUIT;
    return 1;
}

// Items that cannot be selected are skipped; when the search runs off either end the highlight
// stays where it was, e.g. highlight 2 going up past absent items 1 and 0.
int move_highlight(int dir) {
    int i = ui_menu.highlight + dir;
    while (i >= 0 && i < ui_menu.count && !selectable(i))
        i += dir;
    if (selectable(i)) ui_menu.highlight = i;
    // A text field newly reached starts its cursor at the end again.
    ui_menu.cursor_item = -1;
    return 1;
}

// Hands the key to the handler of the item's kind; each returns 1 when the key was used.
int item_key(int index, int code) {
    ui_item *it = &ui_menu.items[index];
    switch (it->kind) {
    case UI_BUTTON:
    case UI_ENTRY:
        if (activates(code) || key_is(code, ui_keys.cursor_left)) {
            ui_item copy = *it; // the action rebuilds the items
            ui_button_act(&copy);
            return 1;
        }
        return 0;
    case UI_CHOICE:
        return choice_key(index, it, code);
    case UI_SLIDER:
        // '*' on the stability slider opens the stability page instead of changing the value.
        if (code == '*' && it->value == UI_V_SETUP_VALUE && it->index == SETUP_STABILITY) {
            ui_open_page(UI_PAGE_STABILITY);
            return 1;
        }
        return slider_key(it, code);
    case UI_TEXT:
        return text_key(it, code);
    case UI_EDITOR:
        if (activates(code) || key_is(code, ui_keys.cursor_left)) {
            // Editor items pass their place in the editor's menu, not an item of this page.
            editor_menu_activate(it->index);
            return 1;
        }
        if (key_is(code, ui_keys.left) || key_is(code, ui_keys.right)) {
            editor_menu_step(it->index, key_is(code, ui_keys.left) ? -1 : 1);
            return 1;
        }
        return 0;
    case UI_BINDING:
        if (activates(code) || key_is(code, ui_keys.cursor_left)) {
            // Binding items begin capturing a new key for binding it->index.
            settings_binding_capture_start(render_target.window, it->index, render_target.clock,
                                           settings_render.debug_level);
            return 1;
        }
        return 0;
    }
    return 0;
}

} // namespace

// ---- values behind the items ------------------------------------------------------------------

int ui_choice_count(const ui_item *it) {
    // Each value kind counts its options from its own source; kinds without options count 0.
    switch (it->value) {
    case UI_V_SETTING:
        return settings_items[it->index].choice_count;
    case UI_V_TRACK:
        return track_list.count;
    case UI_V_VIDEO_MODE:
        return settings_display_mode_count();
    case UI_V_BIKE: {
        int n = 0;
        // The bikes are the leading models with a non-empty menu name, at most BIKE_MODEL_COUNT.
        while (n < BIKE_MODEL_COUNT && bike_menu_name(n)[0])
            n++;
        return n;
    }
    case UI_V_GFX:
        return settings_setup.gfx[it->index].count;
    case UI_V_SETUP_CHOICE:
        return bike_setup_choice_info_get(it->index)->count;
    case UI_V_NEW_TRACK:
        // "New Track": index 1 (size) has 3 options, 2 and 3 have 2, index 0 (the name) none.
        return it->index == 1 ? 3 : it->index >= 2 ? 2 : 0;
    default:
        return 0;
    }
}

const char *ui_choice_label(const ui_item *it, int i, char *buf, size_t size) {
    // Out-of-range i, or a kind without labels, leaves the empty label.
    const char *s = "";
    switch (it->value) {
    case UI_V_SETTING: {
        const settings_entry &c = settings_items[it->index];
        if (i >= 0 && i < c.choice_count) s = c.choices[i];
        break;
    }
    case UI_V_TRACK:
        if (i >= 0 && i < track_list.count) s = track_list.long_names[i];
        break;
    case UI_V_VIDEO_MODE:
        if (const settings_display_mode *m = settings_display_mode_at(i)) s = m->name;
        break;
    case UI_V_BIKE:
        s = bike_menu_name(i);
        break;
    case UI_V_GFX: {
        const bike_graphics_list &l = settings_setup.gfx[it->index];
        if (i >= 0 && i < l.count) s = l.entries[i].label;
        break;
    }
    case UI_V_SETUP_CHOICE: {
        const bike_setup_choice_info *c = bike_setup_choice_info_get(it->index);
        if (i >= 0 && i < c->count) s = c->labels[i];
        break;
    }
    case UI_V_NEW_TRACK: {
        static const char *const sizes[3] = {"513", "1025", "2049"};
        static const char *const grounds[2] = {"Flat", "Gently Rolling"};
        static const char *const starts[2] = {"Nothing", "A Path"};
        if (it->index == 1 && i >= 0 && i < 3) s = sizes[i];
        if (it->index == 2 && i >= 0 && i < 2) s = grounds[i];
        if (it->index == 3 && i >= 0 && i < 2) s = starts[i];
        break;
    }
    default:
        break;
    }
    // The label is copied into buf, truncated to size; a null label becomes empty.
    snprintf(buf, size, "%s", s ? s : "");
    return buf;
}

int ui_choice_get(const ui_item *it) {
    switch (it->value) {
    case UI_V_SETTING:
        return settings_choice(it->index);
    case UI_V_TRACK: {
        const char *dir = track_selected();
        // -1 when no track is selected or the selection is not in the list.
        return dir ? track_list_find(dir) : -1;
    }
    case UI_V_VIDEO_MODE:
        // The mode is found by the name the video-mode setting holds.
        return settings_display_mode_find(settings_text(SETTINGS_VIDEO_MODE));
    case UI_V_BIKE:
        return settings_setup.bike;
    case UI_V_GFX:
        return settings_setup.gfx[it->index].choice;
    case UI_V_SETUP_CHOICE:
        return settings_setup.choice[it->index];
    case UI_V_NEW_TRACK:
        return it->index == 1   ? ui_menu.new_track.size
               : it->index == 2 ? ui_menu.new_track.rolling
                                : ui_menu.new_track.from_path;
    default:
        return 0;
    }
}

void ui_choice_set(const ui_item *it, int i) {
    // Out-of-range i is ignored, so each case below may index its arrays with i.
    if (i < 0 || i >= ui_choice_count(it)) return;
    bike_setup &s = settings_setup;
    switch (it->value) {
    case UI_V_SETTING:
        settings_set_choice(it->index, i);
        ui_setting_changed(it->index);
        break;
    case UI_V_TRACK:
        // Both the selection and the stored setting change, so the configuration keeps the chosen
        // track.
        track_select(track_list.dirs[i]);
        settings_set_text(SETTINGS_TRACK, track_list.dirs[i]);
        break;
    case UI_V_VIDEO_MODE:
        if (const settings_display_mode *m = settings_display_mode_at(i))
            settings_set_text(SETTINGS_VIDEO_MODE, m->name);
        break;
    case UI_V_BIKE: {
        // Choosing the current bike again changes nothing and keeps its graphics.
        if (i == s.bike) break;
        s.bike = i;
        // A new bike has its own graphics: the list is rebuilt and starts at "default".
        int count = 0;
        const char *const *files = bike_setup_file_list(&count);
        bike_setup_rebuild_bike_graphics(&s, files, count);
        bike_setup_select_graphics(&s, GFX_BIKE, "default");
        // The setup is marked changed and the rider info is sent again; the bike gets the change
        // by the mechanic rule.
        s.changed = 1;
        settings_rider_info_resend = 1;
        ui_setup_changed(-1);
        break;
    }
    case UI_V_GFX:
        s.gfx[it->index].choice = i;
        s.changed = 1;
        settings_rider_info_resend = 1;
        ui_setup_changed(-1);
        break;
    case UI_V_SETUP_CHOICE:
        s.choice[it->index] = i;
        s.changed = 1;
        // These three choices pass -2 and so are not applied to the bike here.
        ui_setup_changed(it->index == SETUP_STICKY_DAB || it->index == SETUP_REVERSE_STEERING ||
                                 it->index == SETUP_LEAN_INDICATOR
                             ? -2
                             : -1);
        break;
    case UI_V_NEW_TRACK:
        (it->index == 1   ? ui_menu.new_track.size
         : it->index == 2 ? ui_menu.new_track.rolling
                          : ui_menu.new_track.from_path) = i;
        break;
    default:
        break;
    }
}

// Fills value, step and range and returns 1 for setting and setup sliders; returns 0 for other
// kinds or a setup value without slider info.
int ui_slider_get(const ui_item *it, double *v, double *step, double *lo, double *hi) {
    if (it->value == UI_V_SETTING) {
        const settings_entry &c = settings_items[it->index];
        *v = c.value;
        *step = c.step;
        *lo = c.min;
        *hi = c.max;
        return 1;
    }
    if (it->value == UI_V_SETUP_VALUE) {
        const bike_setup_slider *info = bike_setup_slider_info(it->index);
        if (!info) return 0;
        *v = settings_setup.value[it->index];
        *step = info->step;
        *lo = info->min;
        *hi = info->max;
        return 1;
    }
    return 0;
}

void ui_slider_set(const ui_item *it, double v) {
    // Non-finite values are ignored.
    if (!std::isfinite(v)) return;
    if (it->value == UI_V_SETTING) {
        // Setting values go to settings_set_number as they are.
        settings_set_number(it->index, v);
        ui_setting_changed(it->index);
        return;
    }
    if (it->value != UI_V_SETUP_VALUE) return;
    double old, step, lo, hi;
    // The old value is read for the stability comparison below.
    if (!ui_slider_get(it, &old, &step, &lo, &hi)) return;
    // Clamped to the slider's range.
    v = v < lo ? lo : v > hi ? hi : v;
    bike_setup &s = settings_setup;
    s.value[it->index] = (float)v;
    s.changed = 1;
    // A new whole stability level takes that level's preset.
    if (it->index == SETUP_STABILITY && std::floor(v) != std::floor(old))
        bike_setup_apply_stability(&s, (float)v);
    ui_setup_changed(it->index);
}

char *ui_text_buffer(const ui_item *it) {
    switch (it->value) {
    case UI_V_SETTING:
        return settings_items[it->index].text;
    case UI_V_NAME:
        return settings_setup.name;
    case UI_V_NUMBER:
        return settings_setup.number;
    case UI_V_SERVER:
        return settings_items[SETTINGS_SERVER_NAME].text;
    case UI_V_CHAT:
        // The chat buffer is the slot being shown, so it changes with chat_at.
        return ui_menu.chat[ui_menu.chat_at];
    case UI_V_NEW_TRACK:
        return ui_menu.new_track.name;
    case UI_V_SAVE_AS:
        return ui_menu.save_as;
    default:
        return nullptr;
    }
}

// The largest text length, terminator excluded.
int ui_text_max(const ui_item *it) {
    switch (it->value) {
    case UI_V_SETTING:
        return settings_items[it->index].text_max;
    case UI_V_NAME:
        return (int)sizeof settings_setup.name - 1;
    case UI_V_NUMBER:
        return (int)sizeof settings_setup.number - 1;
    case UI_V_SERVER:
        // 127 matches the "%.127s" the history step copies with.
        return 127;
    case UI_V_CHAT:
        return UI_CHAT_TEXT - 1;
    case UI_V_NEW_TRACK:
    case UI_V_SAVE_AS:
        return NEW_TRACK_NAME_MAX;
    default:
        return 0;
    }
}

void ui_text_changed(const ui_item *it) {
    // A rider name or number change marks the setup changed and resends the rider info.
    if (it->value == UI_V_NAME || it->value == UI_V_NUMBER) {
        settings_setup.changed = 1;
        settings_rider_info_resend = 1;
    }
    if (it->value == UI_V_CHAT && ui_menu.chat_at != 0) {
        // Editing a line from the history makes it the line being typed.
        snprintf(ui_menu.chat[0], sizeof ui_menu.chat[0], "%s", ui_menu.chat[ui_menu.chat_at]);
        ui_menu.chat_at = 0;
    }
}

// Page up steps back through the history, skipping the first entry when it is the text already
// shown; page down steps forward again.
void ui_server_history_step(int dir) {
    char *text = settings_items[SETTINGS_SERVER_NAME].text;
    // The history position lasts across calls; -1 means no entry shown yet, and nothing here sets
    // it back to -1.
    static int at = -1;
    if (dir > 0) {
        int next = at + 1;
        // When entry 0 is already the text shown, the first page up goes to entry 1.
        if (next == 0 && strcmp(settings_server_history[0], text) == 0) next = 1;
        // Stops at the first empty entry or the table's end.
        if (next < SETTINGS_SERVER_HISTORY && settings_server_history[next][0]) at = next;
    } else if (at > 0) {
        at--;
    } else {
        return;
    }
    // Copies at most 127 characters of the entry into the setting's text.
    if (at >= 0) snprintf(text, SETTINGS_TEXT_SIZE, "%.127s", settings_server_history[at]);
}

// The local rider's bike takes a setup change at once only while it stands still.
void ui_setup_changed(int value) {
    if (value == -2) return; // the loop reads those choices itself
    // Only the viewed slot, and only while it holds a present local rider with a bike.
    int slot = race.viewed_slot;
    if (slot < 0 || slot >= RACE_SLOTS || !race.present[slot] || race.status[slot] != RACE_LOCAL ||
        !bike_world.bikes[slot].present)
        return;
    bike_record *b = &bike_world.bikes[slot];
    const dReal *v = dBodyGetLinearVel(b->body[BIKE_FRAME]);
    // The speed is the length of the frame body's linear velocity.
    double speed = std::sqrt((double)(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    // Above 0.125 the change waits; the message shows only when the last refusal was less than 10
    // clock units ago, so a single refused change is silent.
    if (speed > 0.125) {
        if (render_target.clock - ui_menu.refused_at < 10)
            zv_message_add("Settings not applied.  Mechanic can't keep up error.");
        ui_menu.refused_at = render_target.clock;
        return;
    }
    // Standing still: the whole setup goes to the bike at once.
    bike_apply_setup(b, &settings_setup);
}

void ui_setting_changed(int id) {
    // Only these two settings take effect here; other ids change nothing.
    if (id == SETTINGS_ROOST_DENSITY || id == SETTINGS_REFLECTIONS) {
        settings_render_inputs in;
        // A full block is derived into the copy r from default inputs overlaid with the current
        // settings.
        settings_render_inputs_defaults(&in);
        settings_render_inputs_read(&in);
        settings_render_block r = settings_render;
        settings_render_derive(&in, &r);
        // Only the changed value: the rest of the block keeps what the command line and the
        // window made of it.
        if (id == SETTINGS_ROOST_DENSITY) {
            settings_render.roost_frequency = r.roost_frequency;
            // The live roost density takes the new frequency as well.
            roost.density = r.roost_frequency;
        }
        if (id == SETTINGS_REFLECTIONS) settings_render.reflections = r.reflections;
    }
}

// ---- public ---------------------------------------------------------------------------------

int ui_slider_from_pointer(double min, double max, double step, int left, int right, int x,
                           double *value) {
    // Rejects a zero or negative width, x more than 15 pixels outside either end, and a step that
    // is not positive (NaN included).
    if (right <= left || x < left - 15 || x > right + 15 || !(step > 0)) return 0;
    // Example: 0..10, step 0.5, pixels 100..300, x 160: 10 * 60 / 200 = 3, / 0.5 = 6, + 0.5
    // floored gives 6 steps, value 3.0.
    double n = std::floor((max - min) * (double)(x - left) / (double)(right - left) / step + 0.5);
    // Whole steps in the range, 20 in the example; 1e-9 keeps a quotient like 19.9999999 from
    // losing a step.
    double steps = std::floor((max - min) / step + 1e-9);
    // Clamped: x 310 in the example gives 21 steps, cut to 20, value 10.
    n = n < 0 ? 0 : n > steps ? steps : n;
    *value = min + step * n;
    return 1;
}

// Gate i moves to place (i + n) % count: count 4, n 1 turns a b c d into d a b c; n -1 becomes 3.
void ui_rotate_gates(int *gates, int count, int n) {
    if (count <= 0) return;
    n %= count;
    if (n < 0) n += count;
    if (n == 0) return;
    int copy[SETTINGS_GATES];
    // Counts above SETTINGS_GATES leave the gates as they are.
    if (count > SETTINGS_GATES) return;
    for (int i = 0; i < count; i++)
        copy[(i + n) % count] = gates[i];
    memcpy(gates, copy, sizeof(int) * (size_t)count);
}

int ui_menu_find(const char *label) {
    // Exact, case-sensitive match; the first item with the label wins.
    for (int i = 0; i < ui_menu.count; i++)
        if (strcmp(ui_menu.items[i].label, label) == 0) return i;
    return -1;
}

const char *ui_menu_current_settings(void) {
    // Presets are checked in this order and the first one the settings match is named.
    static const int order[] = {SETTINGS_PRESET_HIGH_DETAIL, SETTINGS_PRESET_NORMAL,
                                SETTINGS_PRESET_HIGH_FPS, SETTINGS_PRESET_COMPATIBILITY};
    // The text lives in a static buffer, overwritten by the next call.
    static char text[64];
    for (int p : order)
        if (settings_matches_preset(p)) {
            snprintf(text, sizeof text, "Current Settings: %s", settings_preset_name(p));
            return text;
        }
    return "Current Settings: Custom";
}

void ui_menu_reset_highlight(void) {
    ui_menu.highlight = 0;
    ui_menu.cursor_item = -1;
    ui_menu.typeahead[0] = 0;
    // The built page is forgotten along with the highlight, cursor owner and typeahead.
    ui_menu.built_page = -1;
}

int ui_menu_key(int code) {
    int page = ui_menu.page;
    if (page == UI_PAGE_NONE) return 0;
    // The items are rebuilt first so the key acts on current values and layout.
    ui_menu_build();
    // The quit page and the chat line take every key before the Esc and navigation rules below.
    if (page == UI_PAGE_QUIT) return quit_key(code);
    if (page == UI_PAGE_CHAT) return chat_key(code);
    const ui_key_codes &k = ui_keys;
    if (key_is(code, k.esc)) return 0; // the loop opens and closes the menus
    if (key_is(code, k.cursor_left)) {
        // A click acts on the item under the pointer (and highlights it).
        for (int i = 0; i < ui_menu.count; i++)
            if (selectable(i) &&
                inside(ui_menu.items[i].rect, ui_menu.pointer_x, ui_menu.pointer_y)) {
                ui_menu.highlight = i;
                return item_key(i, code);
            }
        return 0;
    }
    if (key_is(code, k.down)) return move_highlight(1);
    if (key_is(code, k.up)) return move_highlight(-1);
    // Without a selectable highlighted item the key is unused.
    if (!selectable(ui_menu.highlight)) return 0;
    return item_key(ui_menu.highlight, code);
}

void ui_menu_pointer(int x, int y, int drag) {
    if (ui_menu.page == UI_PAGE_NONE) return;
    ui_menu_build();
    for (int i = 0; i < ui_menu.count; i++) {
        ui_item *it = &ui_menu.items[i];
        if (!selectable(i)) continue;
        // A drag moves only the highlighted slider, and only while the pointer stays within its
        // rows; the loop ends on reaching it.
        if (drag && it->kind == UI_SLIDER && i == ui_menu.highlight) {
            double v, step, lo, hi, nv;
            if (ui_slider_get(it, &v, &step, &lo, &hi) && y >= it->rect.y0 && y < it->rect.y1 &&
                ui_slider_from_pointer(lo, hi, step, it->rect.x0, it->rect.x1, x, &nv))
                ui_slider_set(it, nv);
            return;
        }
        // Without a drag the item under the pointer is highlighted; moving off a field resets its
        // cursor owner so it starts at its end.
        if (!drag && inside(it->rect, x, y)) {
            if (ui_menu.highlight != i) ui_menu.cursor_item = -1;
            ui_menu.highlight = i;
            return;
        }
    }
}

ui_request ui_menu_take_request(void) {
    ui_request r = ui_menu.request;
    // Only the kind is cleared; arg and text keep the old values until the next request.
    ui_menu.request.kind = UI_REQUEST_NONE;
    return r;
}

void ui_menu_chat_done(int accepted) {
    // A refused line stays in the chat line.
    if (!accepted) return;
    char line[UI_CHAT_TEXT];
    // The line is copied first because the shift below can overwrite the slot it came from.
    snprintf(line, sizeof line, "%s", ui_menu.chat[ui_menu.chat_at]);
    // The accepted line goes in front of the history; what slot 0 held is spent.
    int n = ui_menu.chat_count < UI_CHAT_HISTORY - 1 ? ui_menu.chat_count : UI_CHAT_HISTORY - 2;
    memmove(ui_menu.chat[2], ui_menu.chat[1], sizeof ui_menu.chat[0] * (size_t)n);
    snprintf(ui_menu.chat[1], sizeof ui_menu.chat[1], "%s", line);
    ui_menu.chat_count = n + 1;
    ui_menu.chat[0][0] = 0;
    ui_menu.chat_at = 0;
    ui_menu.cursor = 0;
}

void ui_menu_init(void) {
    ui_menu.page = UI_PAGE_NONE;
    ui_menu.request.kind = UI_REQUEST_NONE;
    ui_menu.built_page = -1;
    // Far in the past, so the first refusal never counts as recent.
    ui_menu.refused_at = -1e9;
    ui_menu.typeahead_item = -1;
}
