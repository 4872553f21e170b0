// A home of a test's own for runs of the whole game on the data set the build made: what the
// game saves lands there, and it goes after the test (ZV_KEEP_HOME=1 keeps it to look at).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class TestGameHome : public ::testing::Test {
  protected:
    std::string home;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_game_home_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("XDG_DATA_HOME", home.c_str(), 1);
        setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    }
    void TearDown() override {
        unsetenv("XDG_DATA_HOME");
        unsetenv("ZV_HOME");
        std::error_code ignored;
        if (!getenv("ZV_KEEP_HOME")) std::filesystem::remove_all(home, ignored);
    }
    std::string home_file(const std::string &name) { return home + "/Zelvo/" + name; }
};
