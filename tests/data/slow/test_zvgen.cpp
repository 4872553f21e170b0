// The default data generator is deterministic: two runs give the same bytes. (Slow: each run
// generates the whole data set.)
#include <algorithm>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "data/data_index.h"
#include "zv_data_digest.h"
#include <ftw.h>
#include <gtest/gtest.h>

#include "support/data_test_util.h"

namespace {

// The archive the build itself produced. It must match a fresh run byte for byte.
const std::string built_saf = std::string(ZV_BINARY_DIR) + "/zzzz.saf";
const std::string zvgen_path = std::string(ZV_BINARY_DIR) + "/tools/zvgen/zvgen";

// When mkdtemp fails, this returns a path that is not expected to exist rather than null, so the
// paths below can still be built; the runs then produce nothing there and the checks fail.
std::string make_temp_dir(void) {
    char tmpl[] = "/tmp/zvgen.XXXXXX";
    const char *d = mkdtemp(tmpl);
    return d ? d : "/nonexistent";
}

// FTW_DEPTH visits a directory's contents before the directory, so remove() sees each directory
// already empty. FTW_PHYS removes links themselves instead of following them. 16 caps the
// descriptors nftw keeps open. A nonzero return from remove stops the walk.
void remove_tree(const std::string &dir) {
    nftw(
        dir.c_str(),
        [](const char *path, const struct stat *, int, struct FTW *) { return remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

int run(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    // In the child, each setting is copied with strdup because putenv keeps the pointer it is
    // given rather than the text.
    if (pid == 0) {
        for (auto &e : env)
            putenv(strdup(e.c_str()));
        std::vector<char *> args;
        for (auto &a : argv)
            args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a full path. If it returns at all the
        // program did not start, and the child exits with 127.
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    // Returns -1 when the child was killed or stopped instead of exiting, so such a run never
    // passes as status 0.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(Zvgen, TwoRunsGiveIdenticalBytes) {
    std::string dirs[2] = {make_temp_dir(), make_temp_dir()};
    for (auto &d : dirs) {
        // Both runs use a locale and a time zone that differ from the usual C and UTC settings.
        // Output that depended on either would then differ from the build's own archive, which is
        // compared below.
        ASSERT_EQ(run({zvgen_path, "--saf", d + "/zzzz.saf", "--digest-header", d + "/digest.h",
                       "--digest-source", d + "/digest.cpp", "--tree", d + "/tree"},
                      {"LC_ALL=de_DE.UTF-8", "TZ=Asia/Kolkata"}),
                  0);
    }
    std::string a = data_test_read(dirs[0] + "/zzzz.saf");
    ASSERT_FALSE(a.empty());
    EXPECT_TRUE(a == data_test_read(dirs[1] + "/zzzz.saf"));
    EXPECT_TRUE(a == data_test_read(built_saf)); // the build made the same data
    EXPECT_EQ(data_test_read(dirs[0] + "/digest.h"), data_test_read(dirs[1] + "/digest.h"));
    EXPECT_EQ(data_test_read(dirs[0] + "/digest.cpp"), data_test_read(dirs[1] + "/digest.cpp"));
    // ZV_DATA_DIGEST_HEX was compiled into this test from the build's digest header. A fresh
    // header must carry the same hex, tying the digest built into the binaries to the data zvgen
    // makes now.
    EXPECT_NE(data_test_read(dirs[0] + "/digest.h").find(ZV_DATA_DIGEST_HEX), std::string::npos);
    EXPECT_EQ(data_test_read(dirs[0] + "/tree/readme.txt"),
              data_test_read(dirs[1] + "/tree/readme.txt"));

    // The archive's header lists its members in name order and they tile the file exactly.
    FILE *fp = fopen((dirs[0] + "/zzzz.saf").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    struct members {
        std::vector<std::string> names;
        int64_t end = 0;
    } m;
    // The callback overwrites end on every member, so after the read it holds the end of the last
    // member reported. That end must equal the archive's size.
    int n = data_archive_read(
        fp, (int64_t)a.size(),
        [](void *ctx, const char *name, int32_t offset, int32_t length) {
            members *mm = (members *)ctx;
            mm->names.push_back(name);
            mm->end = (int64_t)offset + length;
        },
        &m);
    fclose(fp);
    ASSERT_GT(n, 1);
    EXPECT_TRUE(std::is_sorted(m.names.begin(), m.names.end()));
    EXPECT_EQ(m.end, (int64_t)a.size());
    for (auto &d : dirs)
        remove_tree(d);
}

} // namespace
