// A new player's first hour, through the program's own start-up on the null back end and keys on
// its clock: rebinding with Enter, Esc back up the pages, the window size asked for, the real
// frame rate, the riding keys at the start and on the Escape menu, ending a race, its recording
// in the Playback list and replayed with the riders it recorded, and a points-series event ended
// early and stored at once.
#include "data/data_index.h"
#include "demo/demo.h"
#include "platform/null/platform_null.h"
#include "program/program_run.h"
#include "race/race.h"
#include "race/race_series.h"
#include "render/render_target.h"
#include "render/render_view.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"
#include "ui/hud.h"
#include "ui/ui_menu.h"
#include "support/test_player.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace test_keys;
using script = test_player;

std::string slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct first_hour : testing::Test {
    std::string home;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_first_hour_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("ZV_HOME", ZV_BINARY_DIR, 1);
        std::filesystem::create_directories(home + "/Zelvo");
        platform_null_reset();
    }
    void TearDown() override {
        platform_null_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("ZV_HOME");
        data_root_reset();
        std::error_code ignored;
        if (!getenv("ZV_KEEP_HOME")) std::filesystem::remove_all(home, ignored);
    }
    std::string file(const std::string &name) { return home + "/Zelvo/" + name; }
    // Robots on gates 1, 2 and 4, the player on gate 3, one lap, recorded.
    void race_config(const std::string &extra) {
        std::ofstream out(file("config"));
        out << "record=Yes\nlaps=1\nminutes=0\nskill=Expert\nname=Test Rider\nnumber=42\n";
        for (int i = 0; i < 40; i++) {
            char key[16];
            snprintf(key, sizeof key, "slot%02d", i);
            out << key << "=" << (i == 2 ? "Human" : i < 4 ? "Robot" : "Empty") << "\n";
        }
        out << extra;
    }
    // From the main menu, "Playback Race" and then the first demo on its list; the window closes
    // 3.5 s into the replay. When the list and the replay are up, on the program's clock.
    void play_first_demo(script &s, double *listed, double *replaying) {
        s.key(DOWN); // "Playback Race"
        s.key(ENTER);
        *listed = s.t;
        s.key(DOWN, 2); // the first demo
        s.key(ENTER);
        s.wait(3);
        *replaying = s.t;
        platform_null_script_event(PLATFORM_CLOSE, 1, s.t + 0.5);
    }
    int run(std::vector<std::string> args, const std::function<void(int)> &each_frame) {
        data_index_free();
        data_root_reset();
        testing::internal::CaptureStderr();
        int rc = program_run_frames(args, each_frame);
        std::string err = testing::internal::GetCapturedStderr();
        if (err.find("Can't find game data") != std::string::npos) return -2;
        return rc;
    }
};

TEST_F(first_hour, enter_rebinds_to_the_next_key_and_esc_climbs_the_pages) {
    script s;
    s.key(DOWN, 7); // "Customize Controls"
    s.key(ENTER);
    s.key(DOWN); // "Throttle"
    s.type(ENTER, 13);
    s.wait(0.6); // the carriage return Enter typed is no key to bind
    s.type(KEY_Q, 'q');
    s.wait(1);
    double rebound = s.t;
    s.key(ESC); // the main menu, not a bare title picture
    double on_main = s.t;
    s.key(ESC); // nothing behind the main menu: it stays
    double still_main = s.t;
    s.key(DOWN, 5); // "Bike Setup"
    s.key(ENTER);
    s.key(DOWN); // "Suspension and Gearing"
    s.key(ENTER);
    s.key(ESC);
    double on_bike = s.t;
    platform_null_script_event(PLATFORM_CLOSE, 1, s.t + 0.5);
    std::vector<std::pair<double, int>> pages;
    int throttle_code = -1;
    char throttle_name[SETTINGS_BINDING_NAME] = "";
    int rc = run({"--nosound", "--lock-fps", "8"}, [&](int) {
        double now = platform_seconds(platform_clock());
        pages.push_back({now, ui_menu.page});
        if (now < rebound + 0.1 && now > rebound - 0.2) {
            throttle_code = settings_bindings[SETTINGS_BIND_THROTTLE].key_code;
            snprintf(throttle_name, sizeof throttle_name, "%s",
                     settings_bindings[SETTINGS_BIND_THROTTLE].key_name);
        }
    });
    ASSERT_NE(rc, -2) << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(throttle_code, KEY_Q) << "bound to '" << throttle_name << "'";
    auto page_at = [&](double t) {
        int page = -2;
        for (auto &p : pages)
            if (p.first <= t + 0.1) page = p.second;
        return page;
    };
    EXPECT_EQ(page_at(on_main), UI_PAGE_MAIN);
    EXPECT_EQ(page_at(still_main), UI_PAGE_MAIN);
    EXPECT_EQ(page_at(on_bike), UI_PAGE_BIKE);
    // The configuration keeps the key.
    EXPECT_NE(slurp(file("config")).find("throttle_key=(k)" + std::string(throttle_name)),
              std::string::npos);
}

TEST_F(first_hour, the_window_takes_the_size_asked_for_and_the_frame_rate_line_the_real_rate) {
    int width = 0, height = 0;
    char fps[HUD_LINE_SIZE] = "";
    int rc =
        run({"--nosound", "--width", "800", "--height", "600", "--draw-fps", "1"}, [&](int frame) {
            // Every frame takes 0.3 s: 3 frames a second, not the capped advance's 8.
            platform_null_advance(0.3);
            if (frame == 2) width = render_target.width, height = render_target.height;
            static char lines[HUD_TEXT_LINES][HUD_LINE_SIZE];
            if (frame == 3) hud_text_lines(0, lines); // the extremes start over
            if (frame == 6 && hud_text_lines(0, lines) > 0)
                snprintf(fps, sizeof fps, "%s", lines[0]);
            if (frame == 6) platform_null_close(nullptr);
        });
    ASSERT_NE(rc, -2) << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);
    EXPECT_STREQ(fps, "FPS - 3");
    // The size was for this run: the saved video mode is the one the menus chose.
    EXPECT_NE(slurp(file("config")).find("video_mode=Default Fullscreen"), std::string::npos);
}

// The first race shows the keys as bound until the gate drops; "End Race" on the Escape menu
// makes the results final with the player retired; its recording is offered in the Playback
// list at once and replays with the names, numbers and view of the file.
TEST_F(first_hour, a_race_ended_from_the_menu_is_final_and_replays_with_its_own_riders) {
    race_config("");
    script s;
    s.wait(3);
    s.key(ESC);
    double menu_open = s.t;
    s.key(DOWN, 8); // "End Race", below "Customize Controls"
    s.key(ENTER);
    double ended = s.t;
    s.wait(1);
    s.key(ESC);
    double listed, replaying;
    play_first_demo(s, &listed, &replaying);

    float legend_alpha = 0;
    std::string legend, end_item, demo_entry;
    int final_seen = 0, player_row = 0, player_retired = 0;
    int viewed = -1, demo_playback = 0, replay_table = -1;
    std::string names[4], numbers[4], recorded_numbers[4];
    int rc = run({"--nosound", "--lock-fps", "8", "--track", "pinehollow"}, [&](int frame) {
        double now = platform_seconds(platform_clock());
        if (frame == 2) {
            legend_alpha = hud_key_legend_alpha(render_view.viewed_slot, race.tic * zv::TIC);
            char lines[HUD_LEGEND_LINES][HUD_LINE_SIZE];
            hud_key_legend(lines);
            legend = std::string(lines[0]) + "\n" + lines[1];
        }
        if (now > menu_open && end_item.empty() && ui_menu.page == UI_PAGE_MAIN) {
            ui_menu_build();
            int i = ui_menu_find("End Race");
            end_item = i == 8 ? "at 8" : "at " + std::to_string(i);
        }
        if (now > ended + 0.2 && !final_seen && race.results_final) {
            final_seen = 1;
            player_retired = race.retired[2];
            static hud_results table;
            hud_results_table(2, &table);
            for (int r = 0; r < table.row_count; r++)
                if (table.rows[r].slot == 2)
                    player_row = r + 1 == table.row_count && !strcmp(table.rows[r].lap, "DNF");
        }
        if (now > listed && demo_entry.empty() && ui_menu.page == UI_PAGE_PLAYBACK) {
            ui_menu_build();
            demo_entry = ui_menu.count > 2 ? ui_menu.items[2].label : "(none)";
        }
        if (now > replaying && viewed < 0) {
            viewed = render_view.viewed_slot;
            static hud_results table;
            hud_results_table(viewed, &table);
            replay_table = table.shown;
            demo_playback = race.demo_playback;
            for (int r = 0; r < 4 && r < demo_play.rider_count; r++) {
                int slot = demo_play.slot_of[r];
                names[r] = hud_rider_name(slot);
                char n[16];
                hud_rider_number(slot, n, sizeof n);
                numbers[r] = n;
                recorded_numbers[r] = demo_play.riders[r].number;
            }
        }
    });
    ASSERT_NE(rc, -2) << "the generated data set is not built";
    ASSERT_EQ(rc, 0);

    // The keys as bound, before the gate drops in a player's first race.
    EXPECT_GT(legend_alpha, 0.99f);
    EXPECT_NE(legend.find("Throttle: x"), std::string::npos) << legend;
    EXPECT_NE(legend.find("Front brake: c"), std::string::npos) << legend;
    EXPECT_NE(legend.find("Rear brake: v"), std::string::npos) << legend;
    EXPECT_NE(legend.find("Sit/Dab: right ctrl"), std::string::npos) << legend;
    EXPECT_NE(slurp(file("config")).find("races_ridden=1\n"), std::string::npos);

    EXPECT_EQ(end_item, "at 8");
    EXPECT_TRUE(final_seen) << "End Race made the results final";
    EXPECT_TRUE(player_retired);
    EXPECT_TRUE(player_row) << "the player is listed last, retired";

    EXPECT_EQ(demo_entry, "default");
    EXPECT_TRUE(demo_playback);
    EXPECT_EQ(replay_table, 0) << "a replay at its gate shows no results yet";
    // The file's riders in their order: robots on gates 1 and 2, the player, a robot.
    EXPECT_EQ(viewed, 2) << "the replay is watched from the rider who recorded it";
    EXPECT_EQ(names[0], "Roborider");
    EXPECT_EQ(names[1], "Roborider");
    EXPECT_EQ(names[2], "Test Rider");
    EXPECT_EQ(names[3], "Roborider");
    EXPECT_EQ(numbers[2], "42");
    for (int r = 0; r < 4; r++)
        EXPECT_EQ(numbers[r], recorded_numbers[r]) << "rider " << r;
}

// A race still under way (finished races record on behind their results) is in the Playback
// list by the name its recording will have, and playing it finishes the recording first.
TEST_F(first_hour, a_race_under_way_is_offered_for_playback_by_its_own_name) {
    race_config("");
    script s;
    s.wait(3);
    s.key(ESC);
    double listed, replaying;
    play_first_demo(s, &listed, &replaying);
    std::vector<std::string> entries;
    int riders = 0, demo_playback = 0;
    int rc = run({"--nosound", "--lock-fps", "8", "--track", "pinehollow"}, [&](int) {
        double now = platform_seconds(platform_clock());
        if (now > listed && entries.empty() && ui_menu.page == UI_PAGE_PLAYBACK) {
            ui_menu_build();
            for (int i = 2; i < ui_menu.count; i++)
                entries.push_back(ui_menu.items[i].label);
        }
        if (now > replaying && !demo_playback) {
            demo_playback = race.demo_playback;
            riders = demo_play.rider_count;
        }
    });
    ASSERT_NE(rc, -2) << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0], "default");
    for (const std::string &e : entries)
        EXPECT_EQ(e.find("unfinished"), std::string::npos) << e;
    EXPECT_TRUE(demo_playback);
    EXPECT_EQ(riders, 4);
    EXPECT_TRUE(std::filesystem::exists(file("demos/default.zvdemo")));
}

// A points-series event ended from the Escape menu is stored at once; while it runs, the series
// page says what its first button does.
TEST_F(first_hour, a_series_event_ended_early_is_stored_at_once) {
    std::ofstream(file("config")) << "record=No\nnumber=42\n";
    script s;
    s.key(DOWN, 2); // "Points Series"
    s.key(ENTER);
    s.key(DOWN); // the first series
    s.key(ENTER);
    s.key(DOWN); // "Enter Next Event"
    s.key(ENTER);
    s.wait(2);
    s.key(ESC);
    s.key(DOWN, 2);
    s.key(ENTER);
    s.key(DOWN);
    s.key(ENTER);
    double running = s.t;
    s.key(DOWN); // "Resume Event in Progress"
    s.key(ENTER);
    double resumed = s.t;
    s.wait(1);
    s.key(ESC);
    s.key(DOWN, 8); // "End Race"
    s.key(ENTER);
    double ended = s.t;
    s.wait(0.5);
    s.key(ESC);
    s.key(DOWN, 2);
    s.key(ENTER);
    s.key(DOWN);
    s.key(ENTER);
    double after = s.t;
    platform_null_script_event(PLATFORM_CLOSE, 1, s.t + 0.5);
    std::string label_running, label_after, standings_at_end;
    int page_resumed = -2;
    std::string standings = file("series/pinehollow.series_standings");
    int rc = run({"--nosound", "--lock-fps", "8"}, [&](int) {
        double now = platform_seconds(platform_clock());
        if (ui_menu.page == UI_PAGE_STANDINGS) {
            ui_menu_build();
            if (now > running && now < resumed - 0.1 && label_running.empty())
                label_running = ui_menu.items[1].label;
            if (now > after && label_after.empty()) label_after = ui_menu.items[1].label;
        }
        if (now > resumed + 0.2 && page_resumed == -2) page_resumed = ui_menu.page;
        if (now > ended + 0.2 && standings_at_end.empty())
            standings_at_end = std::filesystem::exists(standings) ? slurp(standings) : "(none)";
    });
    ASSERT_NE(rc, -2) << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(label_running, "Resume Event in Progress");
    EXPECT_EQ(page_resumed, UI_PAGE_NONE);
    // One event stored while the race still ran, the player without a place: the series' five
    // robots and the player, who is written last of all (place 6 of 5 + 1).
    std::istringstream line(standings_at_end);
    std::vector<int> places;
    for (int v; line >> v;)
        places.push_back(v);
    ASSERT_EQ(places.size(), 6u) << standings_at_end;
    EXPECT_EQ(places.back(), 6);
    EXPECT_EQ(label_after, "Enter Next Event");
}

} // namespace

// A time-trial attempt given up by backing up leaves no ghost: the next lap-line crossing finds
// the aborted run in "lastlap.zvdemo", and that must not become "fastlap.zvdemo".
TEST_F(first_hour, an_aborted_time_trial_attempt_writes_no_ghost) {
    const int KEY_B = K + 0x30;
    std::ofstream(file("config")) << "time_trial_abort=Yes\n";
    script s;
    s.key(DOWN, 3); // "Time Trial"
    s.key(ENTER);
    s.key(DOWN); // "Start"
    s.key(ENTER);
    // From the attempt's start the lap line is ahead: over it, the attempt records. The riding
    // keys show until the throttle starts the attempt.
    s.wait(1);
    double waiting = s.t - 0.5;
    platform_null_script_event(KEY_X, 1, s.t);
    s.wait(6);
    platform_null_script_event(KEY_X, 0, s.t);
    double over_line = s.t;
    s.wait(1);
    s.key(KEY_B); // given up: back to the start of an attempt
    double aborted = s.t;
    s.wait(1);
    platform_null_script_event(KEY_X, 1, s.t);
    s.wait(6);
    platform_null_script_event(KEY_X, 0, s.t);
    double again = s.t;
    platform_null_script_event(PLATFORM_CLOSE, 1, s.t + 0.5);
    int laps_first = -1, laps_aborted = -1, laps_again = -1, recording_first = 0;
    float legend_waiting = -1, legend_riding = -1;
    int rc = run({"--nosound", "--lock-fps", "8"}, [&](int) {
        double now = platform_seconds(platform_clock());
        double t = race.tic * zv::TIC;
        if (now > waiting && legend_waiting < 0) legend_waiting = hud_key_legend_alpha(0, t);
        if (now > over_line && legend_riding < 0) legend_riding = hud_key_legend_alpha(0, t);
        if (now > over_line && laps_first < 0) {
            laps_first = race_laps_completed(0);
            recording_first = demo_recording_active();
        }
        if (now > aborted && laps_aborted < 0) laps_aborted = race_laps_completed(0);
        if (now > again && laps_again < 0) laps_again = race_laps_completed(0);
    });
    ASSERT_NE(rc, -2) << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(legend_waiting, 1.0f) << "the keys at the start of a new player's time trial";
    EXPECT_EQ(legend_riding, 0.0f);
    ASSERT_EQ(laps_first, 1) << "the first attempt reached the lap line";
    EXPECT_TRUE(recording_first);
    EXPECT_EQ(laps_aborted, 0);
    ASSERT_EQ(laps_again, 1) << "the lap line was crossed again after the abort";
    EXPECT_TRUE(std::filesystem::exists(file("tracks/pinehollow/lastlap.zvdemo")));
    EXPECT_FALSE(std::filesystem::exists(file("tracks/pinehollow/fastlap.zvdemo")));
}
