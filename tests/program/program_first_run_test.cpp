// The whole program on the headless platform: a first run writes the default configuration,
// and a setting changed during a run is there on the next one.
#include "data/data_index.h"
#include "program/program_run.h"
#include "settings/settings.h"
#include "settings/settings_render.h"
#include "platform/null/platform_null.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Reads the whole file as bytes. A file that can't be opened gives an empty string.
std::string slurp(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// This is a global because the callback handed to run() is a plain function pointer, so the lambda
// cannot capture a local.
double g_laps_seen;

struct first_run_fixture : testing::Test {
    std::string home;
    void SetUp() override {
        char tmpl[] = "/tmp/zv_first_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        // Pointing XDG_DATA_HOME at the fresh directory makes each test start with no
        // configuration, which config() then reads under Zelvo/config.
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZV_HOME");
        unsetenv("XDG_DATA_HOME");
        // The data root is reset after both variables are gone, so the next test does not start
        // from this test's paths.
        data_root_reset();
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
    // Runs the program until its third frame, calling during() after the second.
    int run(void (*during)(void)) {
        platform_null_reset();
        setenv("ZV_HOME", ZV_BINARY_DIR, 1);
        // The data root is reset after ZV_HOME changes so that the build directory's generated
        // data is picked up.
        data_root_reset();
        testing::internal::CaptureStderr();
        int rc = program_run_frames({"--nosound"}, [during](int frame) {
            if (frame == 2 && during) during();
            // Closing the null platform on frame 3 ends the run, so during() sees at least one
            // frame of normal state before shutdown.
            if (frame == 3) platform_null_close(nullptr);
        });
        std::string err = testing::internal::GetCapturedStderr();
        // -2 marks missing game data, found by its stderr message, so tests report an unbuilt data
        // set instead of a bare nonzero code.
        if (err.find("Can't find game data") != std::string::npos) return -2;
        return rc;
    }
    std::string config(void) { return slurp(home + "/Zelvo/config"); }
};

TEST_F(first_run_fixture, first_run_writes_the_golden_defaults) {
    int rc = run(nullptr);
    if (rc == -2) FAIL() << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    std::string written = config();
    ASSERT_FALSE(written.empty());
    // ZV_BLESS_GOLDEN=1 rewrites the golden file after a deliberate change of the defaults.
    if (getenv("ZV_BLESS_GOLDEN"))
        std::ofstream(ZV_SOURCE_DIR "/tests/settings/golden/config_first_run.txt", std::ios::binary)
            << written;
    EXPECT_EQ(written, slurp(ZV_SOURCE_DIR "/tests/settings/golden/config_first_run.txt"));
    EXPECT_FALSE(std::filesystem::exists(home + "/Zelvo/config.tmp"));
}

TEST_F(first_run_fixture, a_changed_setting_is_kept_for_the_next_run) {
    int rc = run([] { settings_set_number(SETTINGS_LAPS, 9); });
    if (rc == -2) FAIL() << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    // Numbers are written with six decimals, so 9 becomes "laps=9.000000". The surrounding
    // newlines make the match the whole line.
    EXPECT_NE(config().find("\nlaps=9.000000\n"), std::string::npos);
    g_laps_seen = -1;
    // Both runs share one home directory, so this run reads the file the first run wrote.
    ASSERT_EQ(run([] { g_laps_seen = settings_number(SETTINGS_LAPS); }), 0);
    EXPECT_EQ(g_laps_seen, 9);
}

TEST_F(first_run_fixture, render_settings_follow_the_configuration) {
    std::filesystem::create_directories(home + "/Zelvo");
    std::ofstream(home + "/Zelvo/config") << "ground_texture_dim_new=512x512\nxres=800\n"
                                             "model_texture_detail=6\n";
    int rc = run(nullptr);
    if (rc == -2) FAIL() << "the generated data set is not built";
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(settings_render.ground_texture_size, 512);
    EXPECT_EQ(settings_render.xres, 800);
    EXPECT_EQ(settings_render.model_texture_reduction, 4);
    // rfind at position 0 checks that the rewritten file still begins with the xres line.
    EXPECT_EQ(config().rfind("xres=800\n", 0), 0u) << config();
}

} // namespace
