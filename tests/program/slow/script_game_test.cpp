// The program started as a player starts it (null back end, a configuration in the home folder,
// a close event on its clock, nothing installed by the test) races on the default track, whose
// frills script runs: the flagman it added waves through its pose sequence, its crowd jumps, its
// board stands by the finish, and no call of the script failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/zv_message.h"
#include "data/data_index.h"
#include "platform/null/platform_null.h"
#include "program/program_main.h"
#include "race/race.h"
#include "script/script.h"
#include "track/track_objects.h"

namespace {

const track_billboard *script_billboard(const char *picture) {
    for (int i = 0; i < objects.billboard_count; i++) {
        const track_billboard &b = objects.billboards[i];
        if (!b.from_file && b.name && strstr(b.name, picture)) return &b;
    }
    return nullptr;
}

TEST(script_game, the_default_tracks_script_animates_its_objects_during_a_race) {
    char tmpl[] = "/tmp/zv_script_game_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    std::filesystem::create_directories(home + "/Zelvo");
    {
        std::ofstream cfg(home + "/Zelvo/config");
        cfg << "laps=2\nminutes=0\nskill=Expert\n";
        for (int i = 0; i < 40; i++)
            cfg << "slot" << (i < 10 ? "0" : "") << i << "="
                << (i == 20               ? "Human"
                    : (i >= 16 && i < 20) ? "Robot"
                                          : "Empty")
                << "\n";
    }
    race_fixed_seed = 5;
    platform_null_reset();
    file_index_free();
    data_root_reset();
    zv_message_clear();
    platform_null_script_event(PLATFORM_CLOSE, 1, 12.0);
    std::vector<std::string> args = {"zelvo", "--nosound", "--lock-fps",
                                     "8",     "--track",   "pinehollow"};
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(program_main((int)args.size(), argv.data()), 0);
    race_fixed_seed = 0;

    script_info info;
    script_info_get(&info);
    EXPECT_TRUE(info.loaded);
    EXPECT_TRUE(info.frills);
    EXPECT_STREQ(info.name, "@tracks/pinehollow/frills.js");
    EXPECT_STREQ(info.error, "");
    EXPECT_EQ(info.strikes, 0);
    for (int age = 0; zv_message_line(age); age++)
        EXPECT_EQ(strstr(zv_message_line(age), "javascript"), nullptr) << zv_message_line(age);
    EXPECT_GT(race.tic, 128 * 8) << "the race ran";

    // The flagman: added by the script, posed from its sequence with the model's three bones
    // turning about the shoulder and the flag's tie.
    const track_statue *flagman = nullptr;
    for (int i = 0; i < objects.statue_count; i++)
        if (objects.statues[i].model && strstr(objects.statues[i].model, "flagman.jm"))
            flagman = &objects.statues[i];
    ASSERT_NE(flagman, nullptr);
    ASSERT_NE(flagman->pose, nullptr);
    EXPECT_EQ(flagman->pose->bones, 3);
    EXPECT_FLOAT_EQ(flagman->pose->rest[4], 4.4f);
    EXPECT_FLOAT_EQ(flagman->pose->rest[7], 7.0f);
    EXPECT_EQ(flagman->shape, nullptr) << "a script's statue is no obstacle";

    // The crowd jumps: the script moved it off the ground it was added on.
    const track_billboard *crowd = script_billboard("crowd1.png");
    ASSERT_NE(crowd, nullptr);
    EXPECT_GT(crowd->height, 0.0f);
    EXPECT_LT(crowd->height, 1.0f);
    EXPECT_NE(script_billboard("board.seq"), nullptr);

    unsetenv("XDG_DATA_HOME");
    unsetenv("ZV_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
