// The menus' own rules, on pages built as the program builds them: navigation over the gate
// columns, the type-ahead, sliders under the pointer, the preset line, the lineup rotation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bike/bike_model.h"
#include "render/render_target.h"
#include "settings/settings.h"
#include "settings/settings_config.h"
#include "settings/settings_render.h"
#include "platform/null/platform_null.h"
#include "ui/ui_menu.h"

namespace {

struct menu_pages : testing::Test {
    void SetUp() override {
        platform_null_reset();
        settings_config_defaults();
        ui_keys.up = PLATFORM_KEY_BASE + 0x148;
        ui_keys.down = PLATFORM_KEY_BASE + 0x150;
        ui_keys.left = PLATFORM_KEY_BASE + 0x14B;
        ui_keys.right = PLATFORM_KEY_BASE + 0x14D;
        ui_keys.cursor_left = PLATFORM_MOUSE_LEFT;
        render_target.width = 640;
        render_target.height = 480;
        ui_menu_init();
        ui_menu_reset_highlight();
    }
    void open(int page, const char *label) {
        ui_menu.page = page;
        ui_menu_reset_highlight();
        ui_menu_build();
        ui_menu.highlight = ui_menu_find(label);
        ASSERT_GE(ui_menu.highlight, 0) << label;
    }
    std::string lit() { return ui_menu.items[ui_menu.highlight].label; }
};

TEST_F(menu_pages, down_runs_from_laps_into_the_gates_and_stops_at_the_last) {
    open(UI_PAGE_NEW_RACE, "Laps");
    ui_menu_key(ui_keys.down);
    EXPECT_EQ(lit(), "Gate 1");
    open(UI_PAGE_NEW_RACE, "Gate 40");
    ui_menu_key(ui_keys.down);
    EXPECT_EQ(lit(), "Gate 40");
    // The second column sits beside the first.
    const ui_item &g1 = ui_menu.items[ui_menu_find("Gate 1")];
    const ui_item &g21 = ui_menu.items[ui_menu_find("Gate 21")];
    EXPECT_EQ(g1.rect.y0, g21.rect.y0);
    EXPECT_LT(g1.rect.x1, g21.rect.x0);
}

TEST_F(menu_pages, typing_on_a_choice_jumps_to_a_matching_option) {
    open(UI_PAGE_BIKE, "Bike");
    ui_menu_key('y');
    ui_menu_key('z');
    EXPECT_NE(std::string(bike_menu_name(settings_setup.bike)).find("yz"), std::string::npos);
    int chosen = settings_setup.bike;
    // A character no option holds is taken back out again.
    ui_menu_key('#');
    EXPECT_STREQ(ui_menu.typeahead, "yz");
    EXPECT_EQ(settings_setup.bike, chosen);
    ui_menu_key(8); // backspace empties the buffer
    EXPECT_STREQ(ui_menu.typeahead, "");
}

TEST_F(menu_pages, a_slider_follows_the_pointer_in_whole_steps) {
    double v = -1;
    ASSERT_TRUE(ui_slider_from_pointer(0, 1000, 10, 100, 200, 143, &v));
    EXPECT_DOUBLE_EQ(v, 430);
    ASSERT_TRUE(ui_slider_from_pointer(0, 1000, 10, 100, 200, 212, &v)); // tolerance
    EXPECT_DOUBLE_EQ(v, 1000);
    EXPECT_FALSE(ui_slider_from_pointer(0, 1000, 10, 100, 200, 216, &v));

    // Clicked on the page, the roost density (0 to 1000 in tens) takes the pointer's value.
    open(UI_PAGE_ADVANCED, "Roost Density");
    const ui_item &it = ui_menu.items[ui_menu.highlight];
    ui_menu.pointer_x = it.rect.x0 + (int)((it.rect.x1 - it.rect.x0) * 0.43 + 0.5);
    ui_menu.pointer_y = (it.rect.y0 + it.rect.y1) / 2;
    ui_menu_key(PLATFORM_MOUSE_LEFT);
    EXPECT_NEAR(settings_number(SETTINGS_ROOST_DENSITY), 430, 10);
    EXPECT_EQ(settings_render.roost_frequency, (int)settings_number(SETTINGS_ROOST_DENSITY));
}

TEST_F(menu_pages, the_settings_line_names_the_first_matching_preset) {
    settings_apply_preset(SETTINGS_PRESET_NORMAL);
    EXPECT_STREQ(ui_menu_current_settings(), "Current Settings: Normal");
    settings_apply_preset(SETTINGS_PRESET_COMPATIBILITY);
    EXPECT_STREQ(ui_menu_current_settings(), "Current Settings: Compatibility");
    settings_set_number(SETTINGS_MODEL_DETAIL, 51);
    EXPECT_STREQ(ui_menu_current_settings(), "Current Settings: Custom");
}

TEST_F(menu_pages, the_lineup_rotates_within_the_gates) {
    int gates[SETTINGS_GATES] = {};
    gates[0] = 1;
    gates[39] = 2;
    ui_rotate_gates(gates, SETTINGS_GATES, 161); // 161 places is one place round 40 gates
    EXPECT_EQ(gates[1], 1);
    EXPECT_EQ(gates[0], 2);
    int riders = 0;
    for (int g : gates)
        riders += g != 0;
    EXPECT_EQ(riders, 2); // nobody rotated out of the gates
}

TEST_F(menu_pages, a_text_field_keeps_its_cursor_inside_a_replaced_text) {
    snprintf(settings_setup.name, sizeof settings_setup.name, "A long rider name");
    open(UI_PAGE_BIKE, "Name");
    ui_menu_key('!'); // the cursor starts at the end
    EXPECT_STREQ(settings_setup.name, "A long rider name!");
    // A setup read replaces the text with a shorter one: typing goes at its end.
    snprintf(settings_setup.name, sizeof settings_setup.name, "Al");
    ui_menu_key('x');
    EXPECT_STREQ(settings_setup.name, "Alx");
}

// What reaches beyond the menus is asked of the program, one request a key, and the menus
// change nothing else for it: the chat line keeps its history by the console's answer.
TEST_F(menu_pages, buttons_beyond_the_menus_ask_the_program) {
    ui_keys.enter = PLATFORM_KEY_BASE + 0x1C;
    open(UI_PAGE_NEW_RACE, "Start");
    ui_menu_key(ui_keys.enter);
    EXPECT_EQ(ui_menu_take_request().kind, UI_REQUEST_RACE);
    EXPECT_EQ(ui_menu_take_request().kind, UI_REQUEST_NONE); // taken once
    EXPECT_EQ(ui_menu.page, UI_PAGE_NEW_RACE);               // the program closes it on a start
    open(UI_PAGE_TIME_TRIAL, "Start");
    ui_menu_key(ui_keys.enter);
    EXPECT_EQ(ui_menu_take_request().kind, UI_REQUEST_TIME_TRIAL);
    open(UI_PAGE_MAIN, "Quit");
    ui_menu_key(ui_keys.enter);
    EXPECT_EQ(ui_menu.page, UI_PAGE_QUIT);
    EXPECT_EQ(ui_menu_take_request().kind, UI_REQUEST_NONE);
    ui_menu_key(PLATFORM_KEY_BASE + 0x10); // any key
    EXPECT_EQ(ui_menu_take_request().kind, UI_REQUEST_QUIT);

    ui_menu.page = UI_PAGE_CHAT;
    ui_menu_reset_highlight();
    for (const char *c = "/hfvol"; *c; c++)
        ui_menu_key(*c);
    ui_menu_key(ui_keys.enter);
    ui_request r = ui_menu_take_request();
    EXPECT_EQ(r.kind, UI_REQUEST_CONSOLE);
    EXPECT_STREQ(r.text, "/hfvol");
    int before = ui_menu.chat_count;
    ui_menu_chat_done(0); // refused: the line stays being typed
    EXPECT_EQ(ui_menu.chat_count, before);
    EXPECT_STREQ(ui_menu.chat[0], "/hfvol");
    ui_menu_chat_done(1);
    EXPECT_EQ(ui_menu.chat_count, before + 1);
    EXPECT_STREQ(ui_menu.chat[1], "/hfvol");
    EXPECT_STREQ(ui_menu.chat[0], "");
}

// Every value a page shows is a registry entry the registry knows as a menu item.
TEST_F(menu_pages, pages_show_the_registrys_menu_items) {
    for (int page = UI_PAGE_MAIN; page <= UI_PAGE_MULTIPLAYER; page++) {
        if (page == UI_PAGE_LIST) continue;
        ui_menu.page = page;
        ui_menu_build();
        for (int i = 0; i < ui_menu.count; i++) {
            const ui_item &it = ui_menu.items[i];
            if (it.value != UI_V_SETTING) continue;
            EXPECT_TRUE(settings_items[it.index].flags & SETTINGS_MENU)
                << it.label << " on page " << page;
        }
    }
}

} // namespace
