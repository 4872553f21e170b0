// The menus: full-screen pages of items drawn over the running picture. One item is
// highlighted; keys move the highlight and act on it, the pointer highlights and acts on the item
// under it. The values the items show and edit are the configuration's own records (the settings
// registry, the rider setup, the bindings), so what a page changes is what the game uses and
// what the configuration file keeps.
#pragma once

#include <cstddef>

enum ui_page {
    UI_PAGE_NONE = -1, // no menu open
    UI_PAGE_MAIN = 0,
    UI_PAGE_NEW_RACE = 1,
    UI_PAGE_LIST = 2,
    UI_PAGE_PLAYBACK = 3,
    UI_PAGE_SERIES = 4,
    UI_PAGE_STANDINGS = 5,
    UI_PAGE_TIME_TRIAL = 6,
    UI_PAGE_BIKE = 7,
    UI_PAGE_SUSPENSION = 8,
    UI_PAGE_STABILITY = 9,
    UI_PAGE_CONTROLS = 10,
    UI_PAGE_GRAPHICS = 11,
    UI_PAGE_ADVANCED = 12,
    UI_PAGE_MULTIPLAYER = 13,
    UI_PAGE_CHAT = 16,
    UI_PAGE_QUIT = 18,
    UI_PAGE_EDITOR = 19,    // the track editor's menu (Esc in the editor view)
    UI_PAGE_NEW_TRACK = 20, // "New Track": a track to edit, made from nothing
    UI_PAGE_SAVE_AS = 21,   // the editor's "Save As": the edited track under a new name
};

// The fixed (not configurable) keys of the menus, looked up by name when the loop starts;
// -1 where the platform has no such key.
struct ui_key_codes {
    int up, down, left, right, enter, keypad_enter, esc, pause, cursor_left, cursor_right, page_up,
        page_down, close;
};

extern ui_key_codes ui_keys;

// UI_EDITOR: an item of the editor's own menu (index: its place there).
enum ui_item_kind { UI_BUTTON, UI_CHOICE, UI_SLIDER, UI_TEXT, UI_BINDING, UI_ENTRY, UI_EDITOR };

// What a choice, slider or text item edits.
enum ui_value {
    UI_V_NONE,
    UI_V_SETTING,      // settings registry item (index)
    UI_V_TRACK,        // the chosen track (track list)
    UI_V_VIDEO_MODE,   // "Video Mode" (display-mode list)
    UI_V_BIKE,         // the setup's bike (bike menu list)
    UI_V_GFX,          // the setup's graphics choice (index: kind)
    UI_V_SETUP_VALUE,  // the setup's numeric value (index)
    UI_V_SETUP_CHOICE, // the setup's yes/no choice (index)
    UI_V_NAME,         // the setup's rider name
    UI_V_NUMBER,       // the setup's number
    UI_V_SERVER,       // the "Server" text
    UI_V_CHAT,         // the chat line's text
    UI_V_NEW_TRACK,    // "New Track": index 0 the name, 1 the size, 2 the ground, 3 the start
    UI_V_SAVE_AS,      // the editor's "Save As": the name
};

enum {
    UI_MENU_ITEMS = 64,
    UI_LIST_ROWS = 20,
    UI_TYPEAHEAD = 256, // 255 characters
    UI_CHAT_TEXT = 120, // 119 characters
    UI_CHAT_HISTORY = 100,
    UI_CHAT_SCROLL_MAX = 950,
    UI_ITEM_LABEL = 160,
};

// What a menu asks the program to do: everything beyond the menus' own state (races, demos,
// the window, the server, quitting, console lines) is carried out by the program, which takes
// the request after each key it hands the menus.
enum ui_request_kind {
    UI_REQUEST_NONE,
    UI_REQUEST_RACE,         // "New Race" / "Start": a race with the settings' gates and length
    UI_REQUEST_TIME_TRIAL,   // "Time Trial" / "Start"
    UI_REQUEST_SERIES_EVENT, // the next event of series arg; arg2 1 entered, 0 practised
    UI_REQUEST_DEMO,         // plays demo arg of the demo list
    UI_REQUEST_VIDEO_MODE,   // "Switch To Selected Mode Now"
    UI_REQUEST_CONNECT,      // "Connect" to the "Server" text
    UI_REQUEST_DISCONNECT,   // "Disconnect"
    UI_REQUEST_RESTART,      // "Request Restart"
    UI_REQUEST_QUIT,         // a key on the quit page
    UI_REQUEST_CONSOLE,      // the chat line's entered text; ui_menu_chat_done takes the answer
    UI_REQUEST_END_RACE,     // "End Race": the player retires and the results are final
    UI_REQUEST_NEW_TRACK,    // "Create": the new track of ui_menu.new_track
    UI_REQUEST_SAVE_AS,      // "Save" on "Save As": the edited track as ui_menu.save_as
};

struct ui_request {
    int kind;
    int arg, arg2;
    char text[UI_CHAT_TEXT];
};

// Lists a list page can show.
enum ui_list { UI_LIST_TRACKS, UI_LIST_BIKES, UI_LIST_GFX_FIRST };

struct ui_rect {
    int x0, y0, x1, y1; // pixels, y down from the top of the window
};

struct ui_item {
    int kind;
    char label[UI_ITEM_LABEL];
    int value, index; // ui_value and its index
    int action;       // what a button or entry does
    int arg;
    int column; // the gate columns of "New Race"
    int present;
    ui_rect rect;
};

struct ui_menu_state {
    int page;                 // the open page (ui_page), UI_PAGE_NONE when none
    int pointer_x, pointer_y; // the pointer, window pixels from the top left
    ui_request request;       // what the last key asked of the program
    ui_item items[UI_MENU_ITEMS];
    int count;
    int highlight;
    int built_page; // the page the items were built for (-1 none)
    char typeahead[UI_TYPEAHEAD];
    int typeahead_item; // the choice item the buffer belongs to
    int cursor;         // text field cursor
    int cursor_item;    // the item the cursor belongs to; a newly lit field starts at its end
    // List pages.
    int list, list_page, list_return_page, list_return_item;
    int demo_page, series_page;
    // The mechanic rule's last refusal (game clock), -1e9 before any.
    double refused_at;
    // The chat line.
    char chat[UI_CHAT_HISTORY][UI_CHAT_TEXT]; // entry 0 is what is being typed
    int chat_count, chat_at, chat_scroll;
    char title[64];
    // "New Track": its name, its size (0: 513, 1: 1025, 2: 2049 heights square), ground (0
    // flat, 1 gently rolling) and start (0 nothing, 1 a path of six points); the editor's "Save
    // As" name.
    struct {
        char name[48];
        int size, rolling, from_path;
    } new_track;
    char save_as[48];
};

extern ui_menu_state ui_menu;

// The menus as at the start of a run: no page open, nothing asked.
void ui_menu_init(void);
// The open page over the frame.
void ui_menu_draw(void);

// A pressed key or character while a menu is open; returns 1 when it was used.
int ui_menu_key(int code);
// Takes what the last key asked of the program (UI_REQUEST_NONE when nothing) and clears it.
ui_request ui_menu_take_request(void);
// The console's answer to a chat line: an accepted line goes into the chat history.
void ui_menu_chat_done(int accepted);
// A pointer move (drag: the left button is held).
void ui_menu_pointer(int x, int y, int drag);
void ui_menu_reset_highlight(void);
// Esc on a sub-page: what its first item (the back button) does, opening the page above it;
// 0 on the main page, the editor's menu, the chat line and the quit page, which have none.
int ui_menu_back(void);

// Rebuilds the open page's items (labels and values as they are now) and lays them out for a
// window of width x height pixels.
void ui_menu_build(void);
void ui_menu_layout(int width, int height);
// The text an item shows ("Label: value" and the like) into buf; returns buf.
const char *ui_menu_item_text(const ui_item *it, char *buf, size_t size);
// Index of the item on the open page whose label is label, or -1.
int ui_menu_find(const char *label);

// 1 while the local player rides an offline race whose results are not final: the main menu
// then offers "End Race".
int ui_race_can_end(void);
// 1 while an event of the selected points series is being raced (its result not yet stored).
int ui_series_event_running(void);

// "Current Settings: ..." for the graphics page.
const char *ui_menu_current_settings(void);

// Slider value for a pointer at x over [left, right] (pixels): min + step * n with n the nearest
// whole number of steps, clamped; 15 pixels of tolerance beyond either end. 0 when x is outside.
int ui_slider_from_pointer(double min, double max, double step, int left, int right, int x,
                           double *value);
// Rotates the first count gates by n places (the lineup rotation); negative n goes backwards.
void ui_rotate_gates(int *gates, int count, int n);

// After a rider setup change: value is the setup value changed, -1 any other setup change (both
// go to the local bike by the mechanic rule: at once only while it stands still), -2 a change the
// loop reads itself.
void ui_setup_changed(int value);
