// Model passes on the recording GL: which blocks each pass draws, with their index counts, and
// the uploaded buffer sizes.
#include "render_gl_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "data/data_file.h"
#include "data/data_index.h"
#include "render/render_model.h"
#include "render/render_model_draw.h"

namespace {

// Fixture giving each test an empty temporary data home, a fresh file index and data roots, a
// started recording GL and a zeroed model_draw with alpha 1. TearDown sweeps every cached model
// before the roots are reset and the directory is removed.
class ModelDrawTest : public FakeGl {
  protected:
    std::string root;
    void SetUp() override {
        FakeGl::SetUp();
        char r[] = "/tmp/zv_model_draw_XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so r then holds the directory that was made.
        ASSERT_NE(mkdtemp(r), nullptr);
        root = r;
        // Pointing ZV_HOME at the new directory, then dropping the index and roots, lets the
        // "@d.jm" name used by load be found inside it.
        setenv("ZV_HOME", root.c_str(), 1);
        data_index_free();
        data_root_reset();
        start();
        // model_draw is shared state, so each test starts from zero flags; the triangle counter
        // also starts from zero.
        model_draw = {};
        model_draw.alpha = 1;
    }
    void TearDown() override {
        // Sweeping with 1 empties the cache, so no model survives into the next test.
        render_model_sweep(1);
        data_index_free();
        data_root_reset();
        std::string cmd = "rm -rf '" + root + "'";
        if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cleanup failed";
        FakeGl::TearDown();
    }
    // Every call overwrites the same d.jm and parses it as "@d.jm". It returns null when parsing
    // fails, which the tests check before using the model.
    render_model *load(const std::string &text) {
        std::string path = root + "/d.jm";
        FILE *f = fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
        return render_model_parse("@d.jm");
    }
};

// Builds one strip block: the material line, then 2 + triangles vertices and that many triangles,
// with triangle t using vertices t, t+1 and t+2. For example, block(..., 2) gives 4 vertices and
// triangles 0 1 2 and 1 2 3, which is 6 indices.
std::string block(const char *material, int triangles) {
    std::string s = std::string(material) + " " + std::to_string(3 + triangles - 1) + " " +
                    std::to_string(triangles) + "\n";
    for (int v = 0; v < 2 + triangles; v++)
        s += std::to_string(v) + " " + std::to_string(v * v % 5) + " " + std::to_string(v % 2) +
             " 0 1 0 0.5 0.5\n";
    for (int t = 0; t < triangles; t++)
        s += std::to_string(t) + " " + std::to_string(t + 1) + " " + std::to_string(t + 2) + "\n";
    return s;
}

TEST_F(ModelDrawTest, PassesDrawTheirBlocks) {
    // Three blocks: a lit block of 2 triangles, an unshaded "-2" block of 1 and a "-1" reflection
    // block of 3. Their index counts are 6, 3 and 9.
    render_model *m =
        load("JM1\n" + block("8 1 1 1 1", 2) + block("-2 1 1 0 0", 1) + block("-1 0.5 1 1 1", 3));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(m->vao, 0u);
    float at[3] = {0, 0, 0};

    // Block by block: one draw each, at its own place in the level's index buffer.
    zvglUseProgram(ZVGL_PROGRAM_NORM_SPEC_LIT);
    model_draw.block_by_block = 1;
    size_t before = scenes_fake_gl.draws.size();
    size_t calls = scenes_fake_gl.calls.size();
    EXPECT_EQ(render_model_draw_lit(m, at, 0, nullptr, nullptr, nullptr), 2);
    ASSERT_EQ(scenes_fake_gl.draws.size(), before + 2);
    EXPECT_TRUE(scenes_fake_gl.draws[before].indexed);
    EXPECT_EQ(scenes_fake_gl.draws[before].count, 6);
    EXPECT_EQ(scenes_fake_gl.draws[before + 1].count, 3);
    // Finds the second glDrawElements recorded after this pass began. Its offset argument must
    // skip the first block's 6 indices at 4 bytes each.
    int second = scenes_fake_gl_find("glDrawElements",
                                     scenes_fake_gl_find("glDrawElements", (int)calls) + 1);
    ASSERT_GE(second, 0);
    EXPECT_EQ(scenes_fake_gl.calls[(size_t)second].args[3], 6 * 4)
        << "byte offset of the second block";
    // 2 + 1 triangles from the two blocks the lit pass draws. The reflection block is left out.
    EXPECT_EQ(model_draw.triangles, 3);

    // Batched: both lit blocks in one draw, each with its material in the arrays.
    model_draw.block_by_block = 0;
    before = scenes_fake_gl.draws.size();
    EXPECT_EQ(render_model_draw_lit(m, at, 0, nullptr, nullptr, nullptr), 2);
    ASSERT_EQ(scenes_fake_gl.draws.size(), before + 1);
    // One draw covers 6 + 3 indices, because the two lit blocks are adjacent in the index buffer.
    EXPECT_EQ(scenes_fake_gl.draws[before].count, 9);
    GLuint lit = zvglProgramHandle(ZVGL_PROGRAM_NORM_SPEC_LIT);
    const scenes_fake_gl_uniform_set *mats = scenes_fake_gl_last_uniform(lit, "u_materials");
    ASSERT_NE(mats, nullptr);
    // 24 floats: two materials, each of three vec4. Index 11 is the last float of the first
    // material, and index 12 starts the second.
    ASSERT_EQ(mats->values.size(), 24u); // two materials of three vec4
    EXPECT_EQ(mats->values[11], 8.0f) << "shininess of the lit block";
    EXPECT_EQ(mats->values[12], 1.0f) << "the unshaded block's own colour";
    EXPECT_EQ(mats->values[13], 0.0f);
    EXPECT_EQ(mats->values[16], 0.0f) << "and no diffuse light";
    // The counter accumulates across passes: 3 from the first call plus 3 from this one.
    EXPECT_EQ(model_draw.triangles, 6);

    before = scenes_fake_gl.draws.size();
    EXPECT_EQ(render_model_draw_reflections(m, at, 0, nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(scenes_fake_gl.draws.size(), before + 1);
    // The reflection pass draws only the 3-triangle block, which is 9 indices.
    EXPECT_EQ(scenes_fake_gl.draws[before].count, 9);

    // The same model answers by the reflections flag alone.
    model_draw.reflections = 1;
    EXPECT_EQ(render_model_wants_reflections(m, at), 1);
    model_draw.reflections = 0;
    EXPECT_EQ(render_model_wants_reflections(m, at), 0);
    render_model_free(m);
}

// Trailing reflection blocks go in one draw with their tints by block number; a lit block after
// a reflection block breaks the range, and each is then drawn alone.
TEST_F(ModelDrawTest, ReflectionBlocksDrawAsOneWhenLast) {
    zvglUseProgram(ZVGL_PROGRAM_NORM_ENV);
    // Index counts are 3, 6 and 9. The two trailing reflection blocks make one draw of 6 + 9 = 15.
    render_model *m = load("JM1\n" + block("8 1 1 1 1", 1) + block("-1 0.5 1 1 1", 2) +
                           block("-1 0.25 1 0 0", 3));
    ASSERT_NE(m, nullptr);
    float at[3] = {0, 0, 0};
    size_t before = scenes_fake_gl.draws.size();
    EXPECT_EQ(render_model_draw_reflections(m, at, 0, nullptr, nullptr, nullptr), 2);
    ASSERT_EQ(scenes_fake_gl.draws.size(), before + 1);
    EXPECT_EQ(scenes_fake_gl.draws[before].count, 15);
    const scenes_fake_gl_uniform_set *tint =
        scenes_fake_gl_last_uniform(zvglProgramHandle(ZVGL_PROGRAM_NORM_ENV), "u_materials");
    ASSERT_NE(tint, nullptr);
    // 36 floats: three materials of 12, one slot per block number, so the lit first block still
    // takes slot 0.
    ASSERT_EQ(tint->values.size(), 36u);
    EXPECT_EQ(tint->values[12 + 8], 0.5f) << "second block's tint";
    EXPECT_EQ(tint->values[24 + 8], 0.25f);
    EXPECT_EQ(tint->values[24 + 9], 0.0f);
    render_model_free(m);

    // With the lit block in the middle, the reflection blocks are not contiguous, so each gets its
    // own draw while two blocks are still reported.
    m = load("JM1\n" + block("-1 0.5 1 1 1", 2) + block("8 1 1 1 1", 1) +
             block("-1 0.25 1 0 0", 3));
    ASSERT_NE(m, nullptr);
    before = scenes_fake_gl.draws.size();
    EXPECT_EQ(render_model_draw_reflections(m, at, 0, nullptr, nullptr, nullptr), 2);
    EXPECT_EQ(scenes_fake_gl.draws.size(), before + 2);
    render_model_free(m);
}

// The lit pass draws nothing and reports 0 blocks, even though the second block is lit.
TEST_F(ModelDrawTest, ReflectionFirstBlockDrawsNothingLit) {
    render_model *m = load("JM1\n" + block("-1 1 1 1 1", 1) + block("8 1 1 1 1", 1));
    ASSERT_NE(m, nullptr);
    float at[3] = {0, 0, 0};
    size_t before = scenes_fake_gl.draws.size();
    EXPECT_EQ(render_model_draw_lit(m, at, 0, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(scenes_fake_gl.draws.size(), before);
    render_model_free(m);
}

TEST_F(ModelDrawTest, SkinnedUploadCarriesWeightsAndBones) {
    // JM2 with 2 bones: each vertex line carries the eight usual numbers plus two weights.
    render_model *m = load("JM2 2 s\n8 1 1 1 1 3 1\n0 0 0 0 1 0 0 0 1 0\n1 0 0 0 1 0 1 0 0 1\n"
                           "0 0 1 0 1 0 0 1 1 1\n0 1 2\n");
    ASSERT_NE(m, nullptr);
    bool found = false;
    // Scans every recorded call, because the size appears only as the second argument of a
    // glBufferData.
    for (const auto &c : scenes_fake_gl.calls)
        if (c.name == "glBufferData" && c.args.size() >= 2 && c.args[1] == 3 * 76) found = true;
    EXPECT_TRUE(found) << "vertex buffer of 3 x 76 bytes";
    render_model_free(m);
}

} // namespace
