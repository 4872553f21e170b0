// Budgets hold before memory is taken: a gzip bomb given as a picture, a height-field header
// asking for a grid of gigabytes, a large demo and a large texture, each loaded in a child
// process whose peak resident size (less that of an idle child) is held to what the file may
// legitimately need.
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "data/data_image.h"
#include "support/data_test_util.h"
#include "support/peak_memory.h"
#include "demo/demo.h"
#include "demo/demo_race.h"
#include "track/track_budget.h"
#include "track/track_log.h"
#include "track/track_terrain.h"

namespace {

std::string dir;

void gzip_file(const std::string &path, const std::string &head, size_t zeros) {
    gzFile g = gzopen(path.c_str(), "wb9");
    gzwrite(g, head.data(), (unsigned)head.size());
    static char block[1 << 20];
    for (size_t done = 0; done < zeros; done += sizeof block)
        gzwrite(g, block, sizeof block);
    gzclose(g);
}

class Budgets : public ::testing::Test {
  protected:
    void SetUp() override { dir = data_test_mkdtemp(); }
    void TearDown() override { data_test_rmtree(dir); }
};

// 128 MiB of zeros in a 128 KB file: after a header asking for an ordinary grey map only the
// bytes that map needs are read; with no picture header at all nothing past the first block is.
TEST_F(Budgets, AGzipBombGivenAsAPictureCostsOnlyThePicture) {
    gzip_file(dir + "/shadows.pgm.gz", "P5 1025 1025 255\n", 128u << 20);
    gzip_file(dir + "/noise.pgm.gz", "", 128u << 20);
    int code;
    double peak = peak_above_idle(
        [] {
            data_image img = {};
            int ok = data_image_load((dir + "/shadows.pgm").c_str(), &img);
            ok = ok && img.width == 1025 && img.height == 1025;
            data_image_free(&img);
            return ok ? 0 : 1;
        },
        &code);
    EXPECT_EQ(code, 0);
    double noise = peak_above_idle(
        [] {
            data_image img = {};
            return data_image_load((dir + "/noise.pgm").c_str(), &img) ? 1 : 0;
        },
        &code);
    EXPECT_EQ(code, 0) << "a file with no picture header is refused";
    EXPECT_PEAK_BELOW(noise, 8.0);
    EXPECT_PEAK_BELOW(peak, 12.0); // the picture (1 MiB) and its bytes (1 MiB)
}

// How much of a picture file is read follows its header: what its pixels need, the largest height
// map (4097 x 4097, 16-bit grey) included; a header over the budget or no picture header at all
// reads nothing more.
TEST_F(Budgets, APictureFileIsReadAsFarAsItsHeaderNeeds) {
    auto png = [](uint32_t w, uint32_t h, int depth, int type) {
        std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
        for (uint32_t v : {w, h})
            for (int i = 3; i >= 0; i--)
                b += (char)(v >> (8 * i));
        b += (char)depth;
        b += (char)type;
        b += std::string(7, '\0');
        return b;
    };
    auto budget = [](const std::string &head) {
        return data_image_file_budget((const uint8_t *)head.data(), head.size());
    };
    uint64_t grey16 = budget(png(4097, 4097, 16, 0));
    EXPECT_GE(grey16, 4097ull * (1 + 4097 * 2));
    EXPECT_LT(grey16, 40ull << 20);
    EXPECT_EQ(budget(png(16385, 4, 8, 2)), 0u);
    EXPECT_EQ(budget(png(8192, 8192, 8, 6)), 0u); // more pixels than any picture may have
    EXPECT_EQ(budget("P5 1025 1025 255\n"), 17u + 1025u * 1025u);
    EXPECT_EQ(budget("P6 2 2 65535\n"), 13u + 2 * 2 * 3 * 2);
    EXPECT_EQ(budget("J7 10 10\n"), 9u + 400u);
    EXPECT_EQ(budget(std::string(64, '\0')), 0u);
}

// Thirteen bytes asking for a grid of 8193 x 8193 heights (about 800 MB with its maps): the
// track's budget refuses it, with a message, before any of it is allocated.
TEST_F(Budgets, AHeightFieldHeaderAskingForGigabytesIsRefusedFirst) {
    FILE *f = fopen((dir + "/terrain.hf").c_str(), "wb");
    fputs("12 1.0 0 100\n", f);
    fclose(f);
    int code;
    double peak = peak_above_idle(
        [] {
            static std::string said;
            track_log_tap = [](const char *line) { said += line; };
            int loaded = track_terrain_load(dir.c_str());
            return !loaded &&
                           said.find("Track too large: its height field needs") != std::string::npos
                       ? 0
                       : 1;
        },
        &code);
    EXPECT_EQ(code, 0);
    // The largest grid a track may have (size exponent 11) stays within the budget.
    EXPECT_TRUE(
        track_budget_take(TRACK_BUDGET_GROUND, "a grid of 4097 x 4097", 4097ull * 4097 * 11));
    track_budget_clear(TRACK_BUDGET_GROUND);
    EXPECT_PEAK_BELOW(peak, 8.0);
}

// A 48 MB demo is held once: no whole second copy while it is read.
TEST_F(Budgets, ADemoIsReadWithoutASecondCopy) {
    FILE *f = fopen((dir + "/big.zvdemo").c_str(), "wb");
    fputs("ZV06   1          0          3       1792\ndefault\ncrf||||\n7\nbig\n\n", f);
    std::vector<uint8_t> block(DEMO_BLOCK_HEAD + 12 * DEMO_ENTRY);
    int len = 12 * DEMO_ENTRY, prev = 0;
    for (int tic = 16; ftell(f) < 48L << 20; tic += 16) {
        uint32_t field = (uint32_t)(len ^ prev);
        memcpy(block.data(), &field, 4);
        memcpy(block.data() + 4, &tic, 4);
        block[8] = DEMO_STATES;
        for (int k = 0; k < 12; k++) {
            int t = tic - 16 + k;
            memcpy(block.data() + DEMO_BLOCK_HEAD + k * DEMO_ENTRY + 1, &t, 4);
        }
        fwrite(block.data(), 1, block.size(), f);
        prev = len;
    }
    fclose(f);
    int code;
    double peak = peak_above_idle(
        [] { return demo_race_open((dir + "/big.zvdemo").c_str()) ? 0 : 1; }, &code);
    EXPECT_EQ(code, 0);
    EXPECT_PEAK_BELOW(peak, 48 + 12.0);
}

} // namespace
