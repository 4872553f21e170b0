/*
 * Makes one scratch copy of a packed data set per run. The file is copied in with the shell's cp,
 * both data-root environment variables are pointed at the new folder, and its path is kept so it
 * can later be removed with rm -rf.
 */
#include "scenes/scenes_data.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/data_file.h"
#include "data/data_index.h"

namespace {
std::string g_scratch;
}

int scenes_data_scratch(const char *saf, const char *who) {
    char dir[] = "/tmp/zv_scenes_data_XXXXXX";
    if (!mkdtemp(dir)) {
        fprintf(stderr, "%s: no temporary folder\n", who);
        return 0;
    }
    std::string copy = std::string("cp '") + saf + "' '" + dir + "/zzzz.saf'";
    if (system(copy.c_str()) != 0) {
        fprintf(stderr, "%s: can't copy %s\n", who, saf);
        return 0;
    }
    g_scratch = dir;
    setenv("ZV_HOME", dir, 1);
    setenv("XDG_DATA_HOME", dir, 1);
    data_root_reset();
    data_index_build();
    return 1;
}

int scenes_data_scratch_remove(void) {
    if (g_scratch.empty()) return 1;
    std::string rm = "rm -rf '" + g_scratch + "'";
    // Cleared before the command runs, so a later call returns 1 without running rm.
    g_scratch.clear();
    return system(rm.c_str()) == 0;
}
