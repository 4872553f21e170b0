/*
 * Gives each test two fresh temporary folders, with ZV_HOME pointing at the data root and
 * XDG_DATA_HOME at the home. The data index and root are reset on both setup and teardown, so no
 * cached state from another test's folders survives.
 */
#include "support/test_roots.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "data/data_file.h"
#include "data/data_index.h"

void TestRoots::SetUp() {
    char r[] = "/tmp/zv_test_root_XXXXXX";
    char h[] = "/tmp/zv_test_home_XXXXXX";
    ASSERT_NE(mkdtemp(r), nullptr);
    ASSERT_NE(mkdtemp(h), nullptr);
    root = r;
    home = h;
    setenv("ZV_HOME", root.c_str(), 1);
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    data_index_free();
    data_root_reset();
}

void TestRoots::TearDown() {
    data_index_free();
    data_root_reset();
    // chmod first gives back write permission under home so rm can delete read-only entries; the
    // quotes keep each path one shell word.
    std::string cmd =
        "chmod -R u+w '" + home + "' 2>/dev/null; rm -rf '" + root + "' '" + home + "'";
    if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup failed";
}

void TestRoots::write(const std::string &name, const std::string &bytes) {
    std::string path = root + "/" + name;
    data_make_dirs(path.c_str());
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}
