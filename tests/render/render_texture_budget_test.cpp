// A texture is decoded into its levels and handed over, never held twice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "data/data_image.h"
#include "render/render_texture.h"
#include "support/peak_memory.h"

namespace {

std::string dir;

// A 2048 x 2048 RGBA texture: its decoded levels (21 MiB) and little else; never its picture
// and its levels, or its levels and a copy of them, at once.
TEST(TextureBudget, ATextureIsDecodedIntoItsLevelsWithoutCopies) {
    const int side = 2048;
    data_image img = {side, side, 4, 8, malloc((size_t)side * side * 4)};
    uint8_t *p = (uint8_t *)img.pixels;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++, p += 4) {
            p[0] = (uint8_t)x;
            p[1] = (uint8_t)y;
            p[2] = (uint8_t)(x ^ y);
            p[3] = 255;
        }
    char tmpl[] = "/tmp/zv_texture_budget_XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    dir = tmpl;
    ASSERT_TRUE(data_image_save_png((dir + "/big.png").c_str(), &img));
    free(img.pixels);
    int code;
    double peak = peak_above_idle(
        [] {
            render_texture_load((dir + "/big.png").c_str()); // no GL here: decoded, not uploaded
            return 0;
        },
        &code);
    remove((dir + "/big.png").c_str());
    rmdir(dir.c_str());
    EXPECT_EQ(code, 0);
    EXPECT_PEAK_BELOW(peak, 21.4 + 6.0);
}

} // namespace
