// The pages: which items each holds, in order, what their buttons do, the text each item shows,
// and where the items go on the screen.
#include "ui/ui_menu.h"
#include "ui/ui_menu_internal.h"

#include "bike/bike_model.h"
#include "bike/bike_setup.h"
#include "editor/editor_settings.h"
#include "net/net_client.h"
#include "race/race.h"
#include "race/race_series.h"
#include "render/render_font.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "settings/settings_config.h"
#include "ui/ui_demo_list.h"
#include "track/track_list.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Appends one item to the page being built and returns it, or nullptr once UI_MENU_ITEMS are
// taken, so every caller must check the result before setting more fields. The memset leaves
// column, action, arg and rect at zero, and a label longer than the item's label buffer is cut
// short by snprintf.
ui_item *add(int kind, const char *label, int value = UI_V_NONE, int index = 0) {
    if (ui_menu.count >= UI_MENU_ITEMS) return nullptr;
    ui_item *it = &ui_menu.items[ui_menu.count++];
    memset(it, 0, sizeof *it);
    it->kind = kind;
    snprintf(it->label, sizeof it->label, "%s", label);
    it->value = value;
    it->index = index;
    it->present = 1;
    return it;
}

// When the page is full the button is dropped without notice, because add returned null.
void button(const char *label, int action, int arg = 0) {
    if (ui_item *it = add(UI_BUTTON, label)) {
        it->action = action;
        it->arg = arg;
    }
}

// ui_menu_back only acts when such a button is the page's first item, so each page that uses back
// adds it before anything else.
void back(const char *label, int page) {
    button(label, UI_DO_BACK, page);
}

// A registry item as its kind shows it.
void setting(int id) {
    // Only choice and text kinds are told apart; any other registry kind is shown as a slider, and
    // the registry id goes in index so the value lookups can find the entry again.
    const settings_entry &c = settings_items[id];
    int kind = c.kind == SETTINGS_KIND_CHOICE ? UI_CHOICE
               : c.kind == SETTINGS_KIND_TEXT ? UI_TEXT
                                              : UI_SLIDER;
    add(kind, c.label, UI_V_SETTING, id);
}

// A slider the bike setup does not describe (null info) is left off the page.
void setup_slider(int value) {
    const bike_setup_slider *info = bike_setup_slider_info(value);
    if (info) add(UI_SLIDER, info->label, UI_V_SETUP_VALUE, value);
}

void setup_choice(int choice) {
    const bike_setup_choice_info *info = bike_setup_choice_info_get(choice);
    if (info) add(UI_CHOICE, info->label, UI_V_SETUP_CHOICE, choice);
}

void track_choice(void) {
    add(UI_CHOICE, "Track", UI_V_TRACK);
}

// A list of count entries shown 20 at a time on list page `page`: "Prev Page", the page's
// entries, "Next Page"; only the entries and neighbours that exist.
void list_rows(int count, int page, int action, const char *(*name)(int, char *, size_t)) {
    // With 20 rows a page and count 45, page 1 shows "Prev Page", entries 20 to 39 and "Next Page"
    // because 40 < 45; page 2 shows "Prev Page" and entries 40 to 44 only. Each entry's arg is its
    // index in the whole list, not its row on the page.
    if (page > 0) button("Prev Page", UI_DO_LIST_PREV);
    for (int r = 0; r < UI_LIST_ROWS; r++) {
        int i = page * UI_LIST_ROWS + r;
        if (i >= count) break;
        // name writes into this buffer and add copies it into the item, so the buffer only has to
        // last one pass of the loop.
        char text[UI_ITEM_LABEL];
        if (ui_item *it = add(UI_ENTRY, name(i, text, sizeof text))) {
            it->action = action;
            it->arg = i;
        }
    }
    if ((page + 1) * UI_LIST_ROWS < count) button("Next Page", UI_DO_LIST_NEXT);
}

const char *demo_name(int i, char *buf, size_t size) {
    // A demo with no display name (null) gets an empty label.
    snprintf(buf, size, "%s", ui_demo_display_name(i) ? ui_demo_display_name(i) : "");
    return buf;
}

// An index outside the series list gives an empty name.
const char *series_name(int i, char *buf, size_t size) {
    snprintf(buf, size, "%s",
             i >= 0 && i < race_series_list.count ? race_series_list.list[i].name : "");
    return buf;
}

// Null when nothing valid is selected; callers check it before using the series.
race_series *selected_series(void) {
    int i = race_series_list.selected;
    return i >= 0 && i < race_series_list.count ? &race_series_list.list[i] : nullptr;
}

// The item a list page was opened from, rebuilt as it was.
ui_item g_list_item;

// Labels come from the saved copy of the item that opened the list, because that item belongs to
// another page and is not in ui_menu.items while the list is shown.
const char *list_name(int i, char *buf, size_t size) {
    return ui_choice_label(&g_list_item, i, buf, size);
}

// Items that are not track, bike or a known graphics kind give an empty title.
const char *list_title(const ui_item *it) {
    if (it->value == UI_V_TRACK) return "Choose Track";
    if (it->value == UI_V_BIKE) return "Choose Bike";
    static const char *const gfx[GFX_KIND_COUNT] = {
        "Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics", "Choose Wheel Graphics"};
    if (it->value == UI_V_GFX && it->index >= 0 && it->index < GFX_KIND_COUNT)
        return gfx[it->index];
    return "";
}

// "New Track" only appears while the editor setting is on, so the rows below it move down by one.
void build_main(void) {
    button("New Race", UI_DO_PAGE, UI_PAGE_NEW_RACE);
    button("Playback Race", UI_DO_PAGE, UI_PAGE_PLAYBACK);
    button("Points Series", UI_DO_PAGE, UI_PAGE_SERIES);
    button("Time Trial", UI_DO_PAGE, UI_PAGE_TIME_TRIAL);
    if (settings_int(SETTINGS_EDITOR)) button("New Track", UI_DO_PAGE, UI_PAGE_NEW_TRACK);
    button("Multiplayer", UI_DO_PAGE, UI_PAGE_MULTIPLAYER);
    button("Bike Setup", UI_DO_PAGE, UI_PAGE_BIKE);
    button("Graphics/Sound Setup", UI_DO_PAGE, UI_PAGE_GRAPHICS);
    button("Customize Controls", UI_DO_PAGE, UI_PAGE_CONTROLS);
    // Over a race the player is riding: a way out of it that keeps the places as they stand.
    if (ui_race_can_end()) button("End Race", UI_DO_END_RACE);
    button("Quit", UI_DO_QUIT_PAGE);
}

// The editor's menu: its mode, settings, actions and choice items, after the way to the main
// menu and to "New Track".
void build_editor(void) {
    // An editor entry is added only when editor_menu_get fills it, and index keeps the entry's
    // number so the text shown is fetched again each time the page is built.
    button("Main Menu", UI_DO_PAGE, UI_PAGE_MAIN);
    button("New Track", UI_DO_PAGE, UI_PAGE_NEW_TRACK);
    button("Save As", UI_DO_PAGE, UI_PAGE_SAVE_AS);
    for (int i = 0; i < editor_menu_count(); i++) {
        editor_menu_item m;
        if (editor_menu_get(i, &m)) add(UI_EDITOR, m.label, UI_V_NONE, i);
    }
}

void build_new_track(void) {
    back("Back to Main Menu", UI_PAGE_MAIN);
    // The four fields share UI_V_NEW_TRACK and are told apart by index 0 to 3.
    add(UI_TEXT, "Name", UI_V_NEW_TRACK, 0);
    add(UI_CHOICE, "Size", UI_V_NEW_TRACK, 1);
    add(UI_CHOICE, "Ground", UI_V_NEW_TRACK, 2);
    add(UI_CHOICE, "Start From", UI_V_NEW_TRACK, 3);
    button("Create", UI_DO_NEW_TRACK);
}

// The edited track copied under a new name in the home folder, the track it came from as it was.
void build_save_as(void) {
    back("Back to Track Editor", UI_PAGE_EDITOR);
    add(UI_TEXT, "Name", UI_V_SAVE_AS, 0);
    button("Save", UI_DO_SAVE_AS);
}

// The first four items (back, start, track, record) go in column 1 and skill, minutes and laps in
// column 2; that loop runs before the gates are added, so it touches only these seven.
void build_new_race(void) {
    back("Back to Main Menu", UI_PAGE_MAIN);
    button("Start", UI_DO_START_RACE);
    track_choice();
    setting(SETTINGS_RECORD);
    setting(SETTINGS_SKILL);
    setting(SETTINGS_MINUTES);
    setting(SETTINGS_LAPS);
    // Two columns for the race items above the two columns of gates, so the page stays legible
    // on a small screen.
    for (int i = 0; i < ui_menu.count; i++)
        ui_menu.items[i].column = i < 4 ? 1 : 2;
    // Gates 1 to 20 go in column 1 and the rest in column 2. Traced through the layout: the race
    // items take rows 0 to 3 and 0 to 2, so the first gate starts at row 4 on the left and gate 21
    // at row 4 on the right.
    for (int g = 0; g < SETTINGS_GATES; g++) {
        char label[16];
        snprintf(label, sizeof label, "Gate %d", g + 1);
        // "Gate %d" stays well inside 16 bytes for any gate number an int can hold.
        if (ui_item *it = add(UI_CHOICE, label, UI_V_SETTING, SETTINGS_GATE_FIRST + g))
            it->column = 1 + g / 20;
    }
}

void build_bike(void) {
    back("Back to Main Menu", UI_PAGE_MAIN);
    button("Suspension and Gearing", UI_DO_PAGE, UI_PAGE_SUSPENSION);
    button("Advanced Stability Setup", UI_DO_PAGE, UI_PAGE_STABILITY);
    add(UI_CHOICE, "Bike", UI_V_BIKE);
    add(UI_TEXT, "Name", UI_V_NAME);
    add(UI_TEXT, "Number", UI_V_NUMBER);
    add(UI_CHOICE, "Riding Gear", UI_V_GFX, GFX_RIDER);
    add(UI_CHOICE, "Helmet", UI_V_GFX, GFX_HEAD);
    add(UI_CHOICE, "Bike Graphics", UI_V_GFX, GFX_BIKE);
    add(UI_CHOICE, "Wheel Graphics", UI_V_GFX, GFX_WHEEL);
    setup_slider(SETUP_STABILITY);
    setup_slider(SETUP_AUTO_CLUTCH_RPMS);
    setup_slider(SETUP_BRAKE_TORQUE);
    setup_slider(SETUP_REAR_BRAKE_TORQUE);
    setup_slider(SETUP_MAX_DAB_SPEED);
    // Every setup choice from SETUP_ARCADE through SETUP_LEAN_INDICATOR is added, so the page
    // follows the order of that range.
    for (int c = SETUP_ARCADE; c <= SETUP_LEAN_INDICATOR; c++)
        setup_choice(c);
}

void build_suspension(void) {
    back("Back to Bike Setup Menu", UI_PAGE_BIKE);
    // The fork-to-shock-preload range and the rider range are walked by value, with the two
    // sprockets added between them.
    for (int v = SETUP_FORK_COMPRESSION; v <= SETUP_SHOCK_PRELOAD; v++)
        setup_slider(v);
    setup_slider(SETUP_FRONT_SPROCKET);
    setup_slider(SETUP_REAR_SPROCKET);
    for (int v = SETUP_RIDER_YSPRING; v <= SETUP_RIDER_MASS_DISTRIBUTION; v++)
        setup_slider(v);
}

void build_stability(void) {
    back("Back to Bike Setup Menu", UI_PAGE_BIKE);
    // Every stability slider from SETUP_LEVELING through SETUP_RESTRICTED_LOCK, in that order.
    for (int v = SETUP_LEVELING; v <= SETUP_RESTRICTED_LOCK; v++)
        setup_slider(v);
}

void build_controls(void) {
    // The order the bindings appear on the page, independent of their id numbers.
    static const int order[SETTINGS_BINDINGS] = {
        SETTINGS_BIND_THROTTLE, SETTINGS_BIND_FRONT_BRAKE,  SETTINGS_BIND_REAR_BRAKE,
        SETTINGS_BIND_LEFT,     SETTINGS_BIND_RIGHT,        SETTINGS_BIND_CLUTCH,
        SETTINGS_BIND_UPSHIFT,  SETTINGS_BIND_DOWNSHIFT,    SETTINGS_BIND_DAB,
        SETTINGS_BIND_BACK_UP,  SETTINGS_BIND_LEAN_FORWARD, SETTINGS_BIND_LEAN_BACKWARD,
        SETTINGS_BIND_PAUSE,    SETTINGS_BIND_STEP,         SETTINGS_BIND_REWIND,
        SETTINGS_BIND_SKIP,     SETTINGS_BIND_PREV,         SETTINGS_BIND_NEXT,
        SETTINGS_BIND_CHAT,     SETTINGS_BIND_SCREENSHOT};
    back("Back to Main Menu", UI_PAGE_MAIN);
    // The binding id goes in index; ui_menu_item_text uses it to show either the key bound or the
    // capture prompt.
    for (int id : order)
        add(UI_BINDING, settings_bindings[id].label, UI_V_NONE, id);
}

void build_graphics(void) {
    back("Back to Main Menu", UI_PAGE_MAIN);
    button("Advanced Graphics Setup", UI_DO_PAGE, UI_PAGE_ADVANCED);
    // After any preset, ui_button_act also reports roost density and reflections as changed.
    button("Use Compatibility Settings", UI_DO_PRESET, SETTINGS_PRESET_COMPATIBILITY);
    button("Use High FPS Settings", UI_DO_PRESET, SETTINGS_PRESET_HIGH_FPS);
    button("Use Normal Settings", UI_DO_PRESET, SETTINGS_PRESET_NORMAL);
    button("Use High Detail Settings", UI_DO_PRESET, SETTINGS_PRESET_HIGH_DETAIL);
    add(UI_CHOICE, "Video Mode", UI_V_VIDEO_MODE);
    button("Switch To Selected Mode Now", UI_DO_SWITCH_MODE);
    static const int ids[] = {SETTINGS_HIDE_RIDER,   SETTINGS_RIGID_CAMERA,   SETTINGS_FOV,
                              SETTINGS_FIRST_HEIGHT, SETTINGS_FIRST_ANGLE,    SETTINGS_FIRST_GIMBAL,
                              SETTINGS_THIRD_HEIGHT, SETTINGS_THIRD_DISTANCE, SETTINGS_VOLUME,
                              SETTINGS_COMP_VOLUME};
    for (int id : ids)
        setting(id);
}

void build_advanced(void) {
    back("Back to Graphics/Sound Menu", UI_PAGE_GRAPHICS);
    static const int ids[] = {SETTINGS_GROUND_DETAIL,
                              SETTINGS_GROUND_TEXTURE_DETAIL,
                              SETTINGS_GROUND_TEXTURE_DIM_NEW,
                              SETTINGS_GROUND_MIPMAPS,
                              SETTINGS_TEXTURE_COMPRESS,
                              SETTINGS_MODEL_DETAIL,
                              SETTINGS_MODEL_TEXTURE_DETAIL,
                              SETTINGS_ROOST_DENSITY,
                              SETTINGS_TERRAIN_RESYNC,
                              SETTINGS_LENS_FLARE,
                              SETTINGS_REFLECTIONS};
    for (int id : ids)
        setting(id);
}

int connected(void) {
    return net_connected();
}

// The program carries the request out once the menu has the key handled.
void ask(int kind, int arg = 0, int arg2 = 0) {
    // The request is cleared first so fields a kind does not use read as zero; only one request is
    // held, so a second ask before it is carried out replaces the first.
    ui_menu.request = {};
    ui_menu.request.kind = kind;
    ui_menu.request.arg = arg;
    ui_menu.request.arg2 = arg2;
}

void build_multiplayer(void) {
    back("Back to Main Menu", UI_PAGE_MAIN);
    // The label is chosen when the page is built, so it flips on the next rebuild after the
    // connection changes.
    button(connected() ? "Disconnect" : "Connect", UI_DO_CONNECT);
    button("Request Restart", UI_DO_RESTART);
    add(UI_TEXT, "Server", UI_V_SERVER);
}

void build_list(void) {
    char back_label[UI_ITEM_LABEL];
    snprintf(back_label, sizeof back_label, "Back");
    // Going back from a list highlights the item the list was opened from, since UI_DO_BACK uses
    // list_return_item while the page is the list.
    back(back_label, ui_menu.list_return_page);
    int count = ui_choice_count(&g_list_item);
    list_rows(count, ui_menu.list_page, UI_DO_LIST_PICK, list_name);
    // Set after page_title, which gives nothing for the list page, so the title names what is
    // being chosen.
    snprintf(ui_menu.title, sizeof ui_menu.title, "%s", list_title(&g_list_item));
}

// Pages not in the switch, such as main, list, chat, quit and standings, start with no title;
// standings sets its own later in ui_menu_build.
const char *page_title(int page) {
    switch (page) {
    case UI_PAGE_NEW_RACE:
        return "New Race";
    case UI_PAGE_PLAYBACK:
        return "Playback Race";
    case UI_PAGE_SERIES:
        return "Points Series";
    case UI_PAGE_TIME_TRIAL:
        return "Time Trial";
    case UI_PAGE_BIKE:
        return "Bike Setup";
    case UI_PAGE_SUSPENSION:
        return "Suspension and Gearing";
    case UI_PAGE_STABILITY:
        return "Advanced Stability Setup";
    case UI_PAGE_CONTROLS:
        return "Customize Controls";
    case UI_PAGE_GRAPHICS:
        return "Graphics/Sound Setup";
    case UI_PAGE_ADVANCED:
        return "Advanced Graphics Setup";
    case UI_PAGE_MULTIPLAYER:
        return "Multiplayer";
    case UI_PAGE_EDITOR:
        return "Track Editor";
    case UI_PAGE_NEW_TRACK:
        return "New Track";
    case UI_PAGE_SAVE_AS:
        return "Save As";
    default:
        return "";
    }
}

// Opening a page drops the text cursor and typeahead and marks the page unbuilt (built_page -1)
// before building it, so nothing typed on the old page carries over.
void open(int page, int highlight) {
    ui_menu.page = page;
    ui_menu.highlight = highlight;
    ui_menu.cursor_item = -1;
    ui_menu.typeahead[0] = 0;
    ui_menu.built_page = -1;
    ui_menu_build();
    if (highlight >= ui_menu.count) ui_menu.highlight = 0;
}

} // namespace

void ui_open_page(int page) {
    // Entering playback always starts at the first list page and rereads the recordings.
    if (page == UI_PAGE_PLAYBACK) {
        ui_menu.demo_page = 0;
        // Recordings finished since the list was made are offered too.
        ui_demo_list_refresh();
    }
    // Coming back from a series' standings keeps the list page it was picked on; arriving from
    // anywhere else starts at the first.
    if (page == UI_PAGE_SERIES && ui_menu.page != UI_PAGE_STANDINGS) ui_menu.series_page = 0;
    open(page, 0);
}

// Ending is offered only over a local, offline, non-trial race whose results are not final and
// where at least one local rider is present and not retired.
int ui_race_can_end(void) {
    if (render_view.mode == RENDER_VIEW_TITLE || race.network || race.time_trial ||
        race.results_final)
        return 0;
    for (int s = 0; s < RACE_SLOTS; s++)
        if (race.present[s] && race.status[s] == RACE_LOCAL && !race.retired[s]) return 1;
    return 0;
}

// True only while the series being shown is the one whose event is being raced and that race is
// still open.
int ui_series_event_running(void) {
    const race_series_state &l = race_series_list;
    return l.current >= 0 && l.current == l.selected && render_view.mode != RENDER_VIEW_TITLE &&
           !race.results_final;
}

// Pages that have no way back, or whose first item is not a back button, return 0 so the caller
// can handle the key itself.
int ui_menu_back(void) {
    int page = ui_menu.page;
    if (page == UI_PAGE_NONE || page == UI_PAGE_MAIN || page == UI_PAGE_CHAT ||
        page == UI_PAGE_QUIT || page == UI_PAGE_EDITOR)
        return 0;
    // Rebuilt first so items[0] is the current page's first item.
    ui_menu_build();
    if (ui_menu.count == 0 || ui_menu.items[0].kind != UI_BUTTON ||
        ui_menu.items[0].action != UI_DO_BACK)
        return 0;
    // ui_button_act reopens a page, which rewrites ui_menu.items, so acting on items[0] in place
    // would read a changed item partway through.
    ui_item copy = ui_menu.items[0]; // the action rebuilds the items
    ui_button_act(&copy);
    return 1;
}

int ui_choice_opens_list(const ui_item *it) {
    return it->value == UI_V_TRACK || it->value == UI_V_BIKE || it->value == UI_V_GFX;
}

// The opening item is copied, so the list can read its labels and set its value while another
// page's items fill ui_menu.items.
void ui_open_list_for(int item_index) {
    const ui_item *it = &ui_menu.items[item_index];
    g_list_item = *it;
    ui_menu.list_return_page = ui_menu.page;
    ui_menu.list_return_item = item_index;
    // The list opens on the page that holds the current choice.
    int c = ui_choice_get(it);
    // For example, choice 45 with 20 rows a page opens list page 2; no choice (a value of zero or
    // below) opens the first page.
    ui_menu.list_page = c > 0 ? c / UI_LIST_ROWS : 0;
    open(UI_PAGE_LIST, 0);
}

void ui_button_act(const ui_item *it) {
    switch (it->action) {
    case UI_DO_PAGE:
        ui_open_page(it->arg);
        break;
    case UI_DO_BACK:
        // Leaving the list puts the highlight back on the item that opened it; other back buttons
        // highlight the first item.
        open(it->arg, ui_menu.page == UI_PAGE_LIST ? ui_menu.list_return_item : 0);
        break;
    case UI_DO_START_RACE:
        ask(UI_REQUEST_RACE);
        break;
    case UI_DO_START_TRIAL:
        ask(UI_REQUEST_TIME_TRIAL);
        break;
    case UI_DO_PRESET:
        settings_apply_preset(it->arg);
        ui_setting_changed(SETTINGS_ROOST_DENSITY);
        ui_setting_changed(SETTINGS_REFLECTIONS);
        break;
    case UI_DO_SWITCH_MODE:
        ask(UI_REQUEST_VIDEO_MODE);
        break;
    case UI_DO_CONNECT:
        ask(connected() ? UI_REQUEST_DISCONNECT : UI_REQUEST_CONNECT);
        break;
    case UI_DO_RESTART:
        // Only over an online race; the menu closes so the restart is seen, and otherwise nothing
        // happens.
        if (connected() && render_view.mode != RENDER_VIEW_TITLE) {
            ask(UI_REQUEST_RESTART);
            ui_menu.page = UI_PAGE_NONE;
        }
        break;
    case UI_DO_LIST_PREV:
    case UI_DO_LIST_NEXT: {
        // Playback and series pages page through their own lists with their own counters; every
        // other page with these buttons is the choice list.
        int *page = ui_menu.page == UI_PAGE_PLAYBACK ? &ui_menu.demo_page
                    : ui_menu.page == UI_PAGE_SERIES ? &ui_menu.series_page
                                                     : &ui_menu.list_page;
        *page += it->action == UI_DO_LIST_NEXT ? 1 : -1;
        if (*page < 0) *page = 0;
        // The counter is only clamped at zero here; list_rows shows the neighbours that exist for
        // the new page.
        ui_menu.built_page = -1;
        ui_menu_build();
        break;
    }
    case UI_DO_LIST_PICK:
        // The choice is written through the saved copy, then the page it came from is reopened
        // with that item highlighted.
        ui_choice_set(&g_list_item, it->arg);
        open(ui_menu.list_return_page, ui_menu.list_return_item);
        break;
    case UI_DO_DEMO_PICK:
        ask(UI_REQUEST_DEMO, it->arg);
        break;
    case UI_DO_QUIT_PAGE:
        // Only the page changes; the quit page is built and drawn on the next frame.
        ui_menu.page = UI_PAGE_QUIT;
        break;
    case UI_DO_SERIES_PICK:
        race_series_list.selected = it->arg;
        open(UI_PAGE_STANDINGS, 0);
        break;
    case UI_DO_SERIES_RUN:
        // The selected series goes in arg and whether the event counts goes in arg2.
        ask(UI_REQUEST_SERIES_EVENT, race_series_list.selected, it->arg);
        break;
    case UI_DO_SERIES_RESET:
        if (race_series *s = selected_series()) race_series_reset(s);
        break;
    case UI_DO_SERIES_BACK:
        // Closing the menu returns to the race already running.
        ui_menu.page = UI_PAGE_NONE;
        break;
    case UI_DO_END_RACE:
        ask(UI_REQUEST_END_RACE);
        break;
    case UI_DO_SAVE_AS:
        ask(UI_REQUEST_SAVE_AS);
        break;
    case UI_DO_NEW_TRACK:
        ask(UI_REQUEST_NEW_TRACK);
        break;
    }
}

// The page's items are rebuilt from nothing on every call (the draw pass calls this each frame),
// so labels and values always show the current state.
void ui_menu_build(void) {
    int page = ui_menu.page;
    ui_menu.count = 0;
    ui_menu.title[0] = 0;
    snprintf(ui_menu.title, sizeof ui_menu.title, "%s", page_title(page));
    switch (page) {
    case UI_PAGE_MAIN:
        build_main();
        break;
    case UI_PAGE_NEW_RACE:
        build_new_race();
        break;
    case UI_PAGE_LIST:
        build_list();
        break;
    case UI_PAGE_PLAYBACK:
        back("Back to Main Menu", UI_PAGE_MAIN);
        setting(SETTINGS_PLAYBACK_MODE);
        // The playback mode setting sits above the demo rows, so the first demo follows two items.
        list_rows(ui_demo_count(), ui_menu.demo_page, UI_DO_DEMO_PICK, demo_name);
        // Races are not recorded by default: an empty list says where recording is turned on.
        if (ui_demo_count() == 0)
            button("No recordings yet (New Race: Record Demo)", UI_DO_PAGE, UI_PAGE_NEW_RACE);
        break;
    case UI_PAGE_SERIES:
        back("Back to Main Menu", UI_PAGE_MAIN);
        list_rows(race_series_list.count, ui_menu.series_page, UI_DO_SERIES_PICK, series_name);
        break;
    case UI_PAGE_STANDINGS:
        back("Back to Points Series List", UI_PAGE_SERIES);
        // While one of its events is raced, entering again would not start anything: the item
        // says what it does instead, which is to go back to that race.
        if (ui_series_event_running())
            button("Resume Event in Progress", UI_DO_SERIES_BACK);
        else
            button("Enter Next Event", UI_DO_SERIES_RUN, 1);
        button("Practice Next Event", UI_DO_SERIES_RUN, 0);
        button("Reset Points", UI_DO_SERIES_RESET);
        if (const race_series *s = selected_series())
            snprintf(ui_menu.title, sizeof ui_menu.title, "%.63s", s->name);
        break;
    case UI_PAGE_TIME_TRIAL:
        back("Back to Main Menu", UI_PAGE_MAIN);
        button("Start", UI_DO_START_TRIAL);
        track_choice();
        setting(SETTINGS_GHOST_FADE);
        setting(SETTINGS_TIME_TRIAL_ABORT);
        break;
    case UI_PAGE_BIKE:
        build_bike();
        break;
    case UI_PAGE_SUSPENSION:
        build_suspension();
        break;
    case UI_PAGE_STABILITY:
        build_stability();
        break;
    case UI_PAGE_CONTROLS:
        build_controls();
        break;
    case UI_PAGE_GRAPHICS:
        build_graphics();
        break;
    case UI_PAGE_ADVANCED:
        build_advanced();
        break;
    case UI_PAGE_MULTIPLAYER:
        build_multiplayer();
        break;
    case UI_PAGE_CHAT:
        // The chat page is a single typing line with no label, so its text is the typed buffer
        // alone.
        add(UI_TEXT, "", UI_V_CHAT);
        break;
    case UI_PAGE_EDITOR:
        build_editor();
        break;
    case UI_PAGE_NEW_TRACK:
        build_new_track();
        break;
    case UI_PAGE_SAVE_AS:
        build_save_as();
        break;
    default:
        break;
    }
    // A highlight past the end moves to the last item, or to 0 on an empty page.
    if (ui_menu.highlight >= ui_menu.count)
        ui_menu.highlight = ui_menu.count ? ui_menu.count - 1 : 0;
    ui_menu.built_page = page;
    // Layout follows every build because item widths depend on the text just built.
    ui_menu_layout(render_target.width, render_target.height);
}

// Builds "label: value", for example "Laps: 3"; buttons, entries and other kinds without a value
// show the label alone, and an item with an empty label shows its value alone.
const char *ui_menu_item_text(const ui_item *it, char *buf, size_t size) {
    char value[1100] = "";
    switch (it->kind) {
    case UI_CHOICE:
        ui_choice_label(it, ui_choice_get(it), value, sizeof value);
        break;
    case UI_SLIDER: {
        double v, step, lo, hi;
        // When the slider has no value, value stays empty and the text ends in ": ".
        if (!ui_slider_get(it, &v, &step, &lo, &hi)) break;
        if (it->value == UI_V_SETUP_VALUE) {
            const bike_model *m = bike_model_get(bike_menu_model(settings_setup.bike));
            bike_setup_display(&settings_setup, m, it->index, value, sizeof value);
        }
        // Setup values use the bike's own display text; any other slider, or a setup value with no
        // display text, prints the raw number with %g, such as 0.5.
        if (!value[0]) snprintf(value, sizeof value, "%g", v);
        break;
    }
    case UI_TEXT: {
        const char *t = ui_text_buffer(it);
        snprintf(value, sizeof value, "%s", t ? t : "");
        break;
    }
    case UI_EDITOR: {
        editor_menu_item m;
        // An editor entry that cannot be read or has no value shows only its label.
        if (!editor_menu_get(it->index, &m) || !m.value[0]) {
            snprintf(buf, size, "%s", it->label);
            return buf;
        }
        snprintf(value, sizeof value, "%s", m.value);
        break;
    }
    case UI_BINDING: {
        // While this binding waits for a key, the prompt replaces the keys bound.
        if (settings_binding_capture_id() == it->index)
            snprintf(value, sizeof value, "<<PRESS A KEY>>");
        else
            settings_binding_describe(&settings_bindings[it->index], value, sizeof value);
        break;
    }
    default:
        snprintf(buf, size, "%s", it->label);
        return buf;
    }
    if (it->label[0])
        snprintf(buf, size, "%s: %s", it->label, value);
    else
        snprintf(buf, size, "%s", value);
    return buf;
}

// ---- layout ---------------------------------------------------------------------------------

namespace {

// Text width in font units; a run without the font (no window) measures by character count.
float text_units(const char *text) {
    // Without the font, "Start" measures 5 × 0.6 = 3 units.
    if (render_font_main.loaded) return render_text_width(text);
    return 0.6f * (float)strlen(text);
}

} // namespace

void ui_menu_layout(int width, int height) {
    // An invalid size is laid out as 640 by 480 instead.
    if (width <= 0 || height <= 0) width = 640, height = 480;
    ui_menu_geometry &g = ui_menu_geom;
    // The page is the largest 4:3 area that fits, centred. For 1920 by 1080, 5760 > 4320, so h =
    // 1080, w = 1440, x = 240, y = 0 and a line is 1080 / 32 = 33.75 pixels.
    if (width * 3 > height * 4) {
        g.h = (float)height;
        g.w = g.h * 4 / 3;
    } else {
        g.w = (float)width;
        g.h = g.w * 3 / 4;
    }
    g.x = ((float)width - g.w) / 2;
    g.y = ((float)height - g.h) / 2;
    g.line = g.h / 32;
    int page = ui_menu.page;
    // Rows: one per item, except that items in two columns share theirs: a run of first-column
    // items takes rows of its own and the second-column items that follow sit beside it.
    int at[UI_MENU_ITEMS];
    // r counts rows used by column 1 and plain items, beside those used by column 2. When a
    // column-1 run starts after anything else, both jump to the lower of the two, so a new pair of
    // columns begins below everything before it.
    int r = 0, beside = 0;
    for (int i = 0; i < ui_menu.count; i++) {
        int c = ui_menu.items[i].column;
        int prev = i > 0 ? ui_menu.items[i - 1].column : 0;
        if (c == 1 && prev != 1) {
            if (beside > r) r = beside;
            beside = r;
        }
        at[i] = c == 2 ? beside++ : r++;
    }
    // The page needs as many rows as the longer column.
    int rows = r > beside ? r : beside;
    // first is where row 0 starts and room is how many lines the rows may share; the main page
    // leaves space for its title picture, and chat puts its single row near the foot.
    float first = 2.5f; // lines above the first row: the title
    float room = 29;
    if (page == UI_PAGE_MAIN) first = 11, room = 15;
    if (page == UI_PAGE_GRAPHICS) room = 24; // the settings lines and driver info go below
    if (page == UI_PAGE_CHAT) first = 29, room = 2;
    // Ten rows in 29 lines would be 2.9, held to 1.6; forty rows would be 0.725, raised to 1 so
    // the text stays readable even if the rows then run past the room.
    float row = rows > 0 ? room / (float)rows : 1;
    if (row > 1.6f) row = 1.6f;
    if (row < 1) row = 1;
    g.row = row;
    // Text fills the row less the box margin and the border on both sides (0.125 line each).
    g.text = (row - 0.5f) * g.line;
    if (g.text < 0.5f * g.line) g.text = 0.5f * g.line;
    g.first = first;
    for (int i = 0; i < ui_menu.count; i++) {
        ui_item *it = &ui_menu.items[i];
        // Items with no column sit at 20 % of the width and are at least 60 % wide; column 1
        // starts at 6 %, column 2 at 52 %, each at least 42 % wide.
        float left = g.x + g.w * 0.2f, min_width = g.w * 0.6f;
        if (it->column) {
            left = g.x + g.w * (it->column == 1 ? 0.06f : 0.52f);
            min_width = g.w * 0.42f;
        }
        // The chat line spans the page less a line on each side.
        if (page == UI_PAGE_CHAT) left = g.x + g.line, min_width = g.w - 2 * g.line;
        char text[1200];
        ui_menu_item_text(it, text, sizeof text);
        float pad = 0.25f * g.line; // box margin and border
        // The box grows to fit its text at the chosen text height, plus the margin on both sides,
        // but is never narrower than min_width.
        float w = text_units(text) * g.text + 2 * pad;
        if (w < min_width) w = min_width;
        // For example the third row (at 2) with first 2.5 and row 1.5 starts 5.5 lines below the
        // top of the page.
        float top = g.y + (first + (float)at[i] * row) * g.line;
        // Rounding outward keeps the whole box inside the integer rectangle the draw pass fills.
        it->rect.x0 = (int)std::floor(left);
        it->rect.x1 = (int)std::ceil(left + w);
        it->rect.y0 = (int)std::floor(top);
        it->rect.y1 = (int)std::ceil(top + g.text + 2 * pad);
    }
}

// Stays zero until the first layout; the draw pass reads it only after ui_menu_build has laid out
// the page.
ui_menu_geometry ui_menu_geom;
