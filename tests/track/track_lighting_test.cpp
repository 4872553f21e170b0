// Lighting file: keywords, defaults, limits of the planes, flares and sky textures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/zv_frontend.h"
#include "track/track_lighting.h"
#include "track_fixture.h"

namespace {

// Collects every name the fake loader receives, in call order, so tests can check which sky and
// flare textures were requested and in what sequence.
std::vector<std::string> loaded_textures;
// Stands in for the frontend texture loader. It returns the 1-based position of the name in
// loaded_textures as the handle, so the first request gets 1 and the sixth gets 6, and this loader
// never returns 0.
unsigned fake_texture_load(const char *name, int) {
    loaded_textures.push_back(name);
    return (unsigned)loaded_textures.size();
}

// Installs the fake loader before each test and detaches it afterwards, so every texture request
// from track_lighting_load lands in loaded_textures.
class LightingTest : public track_test::TrackFixture {
  protected:
    void SetUp() override {
        TrackFixture::SetUp();
        // Zero-initialising the table leaves every other frontend entry empty; only texture_load
        // is set.
        zv_frontend_table frontend = {};
        frontend.texture_load = fake_texture_load;
        zv_frontend_set(&frontend);
        // Clearing after the frontend is installed keeps the list down to what the test body's own
        // loads request.
        loaded_textures.clear();
    }
    void TearDown() override {
        // Detaching with nullptr before the fixture's teardown keeps later code from calling into
        // this test's loader.
        zv_frontend_set(nullptr);
        TrackFixture::TearDown();
    }
    void load(const std::string &text) {
        // Each call rewrites lt/lighting and reloads it, so every assertion reflects one file
        // loaded from scratch.
        write("lt/lighting", text);
        track_lighting_load("lt");
    }
    // Counts log lines containing "Unknown identifier", which the lighting parser writes for a
    // keyword it does not recognise.
    int unknown_messages() {
        int n = 0;
        for (auto &l : track_test::log_lines())
            if (l.find("Unknown identifier") != std::string::npos) n++;
        return n;
    }
};

TEST_F(LightingTest, MissingFileKeepsDefaultsAndLoadsDefaultSky) {
    track_lighting_load("nothing_here");
    EXPECT_FLOAT_EQ(lighting.near_plane, 0.25f);
    EXPECT_FLOAT_EQ(lighting.far_plane, 5000.0f);
    EXPECT_NEAR(lighting.sun_vector[0], 1 / std::sqrt(3.0f), 1e-6);
    EXPECT_FLOAT_EQ(lighting.ambient[1], 0.5f);
    EXPECT_FLOAT_EQ(lighting.global_ambient[2], 0.2f);
    EXPECT_EQ(lighting.fog_density, 0.0f);
    // With no file, all six default sky faces are requested, from @sky-n.ppm first to @sky-env.ppm
    // last. With the fake numbering, sky[3] holds 4, the handle of the fourth request.
    ASSERT_EQ(loaded_textures.size(), 6u);
    EXPECT_EQ(loaded_textures[0], "@sky-n.ppm");
    EXPECT_EQ(loaded_textures[5], "@sky-env.ppm");
    EXPECT_EQ(lighting.sky[3], 4u);
    EXPECT_EQ(unknown_messages(), 0);
}

TEST_F(LightingTest, PlaneLimits) {
    load("near_plane 0\n");
    // A near plane of 0 is raised to the lower bound 0.0009765625 (2^-10) instead of being
    // refused, and the far plane keeps its default.
    EXPECT_FLOAT_EQ(lighting.near_plane, 0.0009765625f);
    EXPECT_FLOAT_EQ(lighting.far_plane, 5000.0f);

    load("far_plane 10\n");
    // Each load starts from the defaults, so near_plane returns to 0.25 after the previous file
    // set it.
    EXPECT_FLOAT_EQ(lighting.near_plane, 0.25f);
    EXPECT_FLOAT_EQ(lighting.far_plane, 10.0f);

    load("near_plane 3\nfar_plane 1e9\n");
    // Values past the limits are clamped: 3 becomes 0.875 and 1e9 becomes 1048576 (2^20).
    EXPECT_FLOAT_EQ(lighting.near_plane, 0.875f);
    EXPECT_FLOAT_EQ(lighting.far_plane, 1048576.0f);

    // A far plane before the near plane is raised beyond it: the frustum keeps a depth range.
    load("far_plane 0.1\n");
    EXPECT_GT(lighting.far_plane, lighting.near_plane);
    load("far_plane 0.25\n");
    EXPECT_GT(lighting.far_plane, lighting.near_plane);
    // Non-finite values are refused.
    load("near_plane nan\nfar_plane inf\n");
    EXPECT_FLOAT_EQ(lighting.near_plane, 0.25f);
    EXPECT_FLOAT_EQ(lighting.far_plane, 5000.0f);
}

TEST_F(LightingTest, SunVectorNormalisedAndZeroKeepsDefault) {
    // The vector [0 2 0] has length 2, so dividing by it gives the unit vector [0 1 0].
    load("sun_vector [ 0 2 0 ]\n");
    EXPECT_FLOAT_EQ(lighting.sun_vector[0], 0.0f);
    EXPECT_FLOAT_EQ(lighting.sun_vector[1], 1.0f);
    EXPECT_FLOAT_EQ(lighting.sun_vector[2], 0.0f);

    // A zero vector cannot be normalised, so the default diagonal of 1/sqrt(3) in each component
    // stays and no NaN appears.
    load("sun_vector [ 0 0 0 ]\n");
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(std::isfinite(lighting.sun_vector[i]));
        EXPECT_NEAR(lighting.sun_vector[i], 1 / std::sqrt(3.0f), 1e-6);
    }
}

TEST_F(LightingTest, VectorsKeepUnreachedValues) {
    // Brackets with fewer values than the vector has fill only the leading components, so
    // sun_color[2] keeps its default of 1. The leading tab and trailing blanks on the last line
    // are accepted, since no unknown-keyword message appears.
    load("sun_color [ 0.5 0.25 ]\nambient [ 0.1 0.2 0.3 ]\n\tglobal_ambient   [ 1 1 1 ]   \n");
    EXPECT_FLOAT_EQ(lighting.sun_color[0], 0.5f);
    EXPECT_FLOAT_EQ(lighting.sun_color[1], 0.25f);
    EXPECT_FLOAT_EQ(lighting.sun_color[2], 1.0f);
    EXPECT_FLOAT_EQ(lighting.ambient[2], 0.3f);
    EXPECT_FLOAT_EQ(lighting.global_ambient[0], 1.0f);
    EXPECT_EQ(unknown_messages(), 0);
}

TEST_F(LightingTest, UnknownKeywordsAndDynamicLighting) {
    // dynamic_lighting is a known keyword and blank or whitespace-only lines are skipped, so shiny
    // is the one unknown. The bad line leaves the other values at their defaults.
    load("dynamic_lighting 1\n\n   \nshiny [ 1 2 3 ]\n");
    EXPECT_EQ(unknown_messages(), 1);
    bool named = false;
    for (auto &l : track_test::log_lines())
        named |= l.find("Error reading lighting: Unknown identifier 'shiny'") != std::string::npos;
    EXPECT_TRUE(named);
    EXPECT_FLOAT_EQ(lighting.sun_color[0], 1.0f);
}

TEST_F(LightingTest, FogNeedsAllFourValuesAndColourCarriesOver) {
    // A full fog line is a bracketed colour followed by a density.
    load("fog [ 0.5 0.6 0.7 ] 0.01\n");
    EXPECT_FLOAT_EQ(lighting.fog_density, 0.01f);
    EXPECT_FLOAT_EQ(lighting.fog_color[2], 0.7f);
    // Density resets at every load, the colour does not.
    load("fog [ 0.1 0.1 0.1 ]\n");
    // A fog line without a density is ignored as a whole. Its colour 0.1 is not applied either, so
    // fog_color keeps 0.5 from the previous file.
    EXPECT_EQ(lighting.fog_density, 0.0f);
    EXPECT_FLOAT_EQ(lighting.fog_color[0], 0.5f);
}

TEST_F(LightingTest, FlaresGatherElementsAndDropExtras) {
    std::string text;
    // The nine elements before flare_point belong to that flare. Element i has the second value i
    // in its first bracket.
    for (int i = 0; i < 9; i++)
        text += "flare_element [ 0 " + std::to_string(i) + " ] [ 1 1 1 ] 4 @flare.png\n";
    text += "flare_point [ 10 20 30 ]\n";
    text += "flare_element [ 0 0.5 ] [ 1 0 0 ] 2\n"; // no texture: not an element
    text += "flare_element [ 0.5 -1 ] [ 1 0 0 ] 2 @ring.png\n";
    text += "flare_vector [ 0 1 0 ]\n";
    text += "flare_element [ 0 1 ] [ 1 1 1 ] 1 @late.png\n"; // after the last flare: dropped
    load(text);
    // Each flare line closes one flare with the elements listed since the previous flare line. The
    // textureless element is not counted and the late element is dropped.
    ASSERT_EQ(lighting.flare_count, 2);
    const lighting_flare &p = lighting.flares[0];
    EXPECT_EQ(p.kind, LIGHTING_FLARE_POINT);
    // Nine elements were listed and eight kept, so a flare holds at most eight. elements[7].b is 7
    // because b takes the second value of the first bracket.
    EXPECT_EQ(p.element_count, 8);
    EXPECT_FLOAT_EQ(p.elements[7].b, 7.0f);
    EXPECT_FLOAT_EQ(p.vector[2], 30.0f);
    const lighting_flare &v = lighting.flares[1];
    EXPECT_EQ(v.kind, LIGHTING_FLARE_VECTOR);
    ASSERT_EQ(v.element_count, 1);
    EXPECT_FLOAT_EQ(v.elements[0].a, 0.5f);
    EXPECT_FLOAT_EQ(v.elements[0].size, 2.0f);
    // A nonzero handle shows that the ring texture was requested, since the fake loader never
    // returns 0.
    EXPECT_NE(v.elements[0].texture, 0u);
    // Only the given element textures are loaded (eight + ring), then the six default faces.
    EXPECT_EQ(loaded_textures.size(), 8u + 1u + 6u);
    // The next load starts without flares.
    load("");
    // An empty file still resets the flare list, so flares never carry over between loads.
    EXPECT_EQ(lighting.flare_count, 0);
}

TEST_F(LightingTest, GivenSkyFacesReplaceDefaults) {
    // Given faces are requested first, in file order. The four missing faces follow as defaults,
    // starting with @sky-n.ppm, for six requests in total.
    load("sky_u @clouds.png\nsky_env   @env.png  \n");
    ASSERT_EQ(loaded_textures.size(), 6u);
    EXPECT_EQ(loaded_textures[0], "@clouds.png");
    EXPECT_EQ(loaded_textures[1], "@env.png");
    EXPECT_EQ(loaded_textures[2], "@sky-n.ppm");
    // sky_u lands in slot 4 with handle 1 and sky_env in slot 5 with handle 2, whatever order the
    // file names them in.
    EXPECT_EQ(lighting.sky[4], 1u);
    EXPECT_EQ(lighting.sky[5], 2u);
}

TEST_F(LightingTest, TooManyFlaresAreBounded) {
    std::string text;
    // Five flare lines past the limit; the count stops at LIGHTING_FLARES_MAX instead of writing
    // past the array.
    for (int i = 0; i < LIGHTING_FLARES_MAX + 5; i++)
        text += "flare_vector [ 0 1 0 ]\n";
    load(text);
    EXPECT_EQ(lighting.flare_count, LIGHTING_FLARES_MAX);
}

} // namespace
