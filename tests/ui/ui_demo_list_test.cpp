// The Playback page's demo list from the file list.
#include "ui/ui_demo_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ui_demo_list, names_under_demos_with_display_names) {
    const char *const files[] = {"demos/race1.zvdemo",
                                 "demos/sub/lap.two.zvdemo",
                                 "tracks/demos/x.zvdemo",
                                 "demos/notes.txt",
                                 "demos/.zvdemo",
                                 "demos/ok.ZVDEMO",
                                 nullptr};
    ASSERT_EQ(ui_demo_list_build(files), 3);
    EXPECT_STREQ(ui_demo_name(0), "demos/race1.zvdemo");
    EXPECT_STREQ(ui_demo_display_name(0), "race1");
    EXPECT_STREQ(ui_demo_name(1), "demos/sub/lap.two.zvdemo");
    EXPECT_STREQ(ui_demo_display_name(1), "lap.two"); // up to the last '.'
    EXPECT_STREQ(ui_demo_display_name(2), "");        // "demos/.zvdemo": nothing before the dot
    EXPECT_EQ(ui_demo_name(3), nullptr);
    // Growth past the first 16 entries keeps every name.
    std::vector<std::string> many;
    for (int i = 0; i < 40; i++)
        many.push_back("demos/d" + std::to_string(i) + ".zvdemo");
    std::vector<const char *> list;
    for (auto &m : many)
        list.push_back(m.c_str());
    list.push_back(nullptr);
    ASSERT_EQ(ui_demo_list_build(list.data()), 40);
    EXPECT_STREQ(ui_demo_display_name(39), "d39");
    ui_demo_list_free();
    EXPECT_EQ(ui_demo_count(), 0);
}

} // namespace
