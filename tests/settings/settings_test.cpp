// The settings registry: item records, presets and the render inputs drawn from them.
#include "settings/settings_render.h"
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

// settings_init runs before every case, so each case starts from the items' own values whatever
// preset an earlier case applied.
struct settings_fixture : testing::Test {
    void SetUp() override { settings_init(); }
};

TEST_F(settings_fixture, every_item_has_a_unique_key_a_label_and_a_sound_range) {
    std::set<std::string> keys;
    for (int i = 0; i < SETTINGS_COUNT; i++) {
        const settings_entry &s = settings_items[i];
        ASSERT_NE(s.key, nullptr) << i;
        ASSERT_NE(s.label, nullptr) << s.key;
        // set::insert reports false for a key already seen, so a duplicate key fails here; the
        // next check also requires settings_find to map each key back to the index it sits at.
        EXPECT_TRUE(keys.insert(s.key).second) << s.key;
        EXPECT_EQ(settings_find(s.key), i);
        // Number and int items must hold a value within [min, max] and a positive step; choice
        // items need at least one choice and a current choice below the count.
        if (s.kind == SETTINGS_KIND_NUMBER || s.kind == SETTINGS_KIND_INT) {
            EXPECT_LE(s.min, s.value) << s.key;
            EXPECT_LE(s.value, s.max) << s.key;
            EXPECT_GT(s.step, 0) << s.key;
        }
        if (s.kind == SETTINGS_KIND_CHOICE) {
            EXPECT_GT(s.choice_count, 0) << s.key;
            EXPECT_LT(s.choice, s.choice_count) << s.key;
        }
    }
    // An unknown key and a null key both give -1 rather than an index.
    EXPECT_EQ(settings_find("Laps"), -1);
    EXPECT_EQ(settings_find(nullptr), -1);
    // Gate labels count from 1 ("Gate 40" at offset 39), while gate keys count from 0 with two
    // digits ("slot07" at offset 7).
    EXPECT_STREQ(settings_items[SETTINGS_GATE_FIRST + 39].label, "Gate 40");
    EXPECT_STREQ(settings_items[SETTINGS_GATE_FIRST + 7].key, "slot07");
}

TEST_F(settings_fixture, items_start_at_their_own_values_and_the_preset_overrides_them) {
    EXPECT_EQ(settings_number(SETTINGS_GROUND_DETAIL), 50);
    EXPECT_EQ(settings_number(SETTINGS_ROOST_DENSITY), 250);
    EXPECT_STREQ(settings_label(SETTINGS_GROUND_TEXTURE_DIM_NEW), "1024x1024");
    // The items' own values (ground detail 50, roost density 250, 1024x1024) differ from the
    // compatibility preset, so it is not matched before it is applied.
    EXPECT_FALSE(settings_matches_preset(SETTINGS_PRESET_COMPATIBILITY));
    settings_apply_preset(SETTINGS_PRESET_COMPATIBILITY);
    EXPECT_EQ(settings_number(SETTINGS_GROUND_DETAIL), 70);
    EXPECT_EQ(settings_number(SETTINGS_ROOST_DENSITY), 1000);
    EXPECT_STREQ(settings_label(SETTINGS_GROUND_TEXTURE_DIM_NEW), "256x256");
    EXPECT_STREQ(settings_label(SETTINGS_TEXTURE_COMPRESS), "No");
    EXPECT_TRUE(settings_matches_preset(SETTINGS_PRESET_COMPATIBILITY));

    settings_apply_preset(SETTINGS_PRESET_HIGH_FPS);
    EXPECT_TRUE(settings_matches_preset(SETTINGS_PRESET_HIGH_FPS));
    EXPECT_FALSE(settings_matches_preset(SETTINGS_PRESET_COMPATIBILITY));
    EXPECT_STREQ(settings_label(SETTINGS_RENDER_TEXTURE), "Hardware/Direct");
    EXPECT_EQ(settings_number(SETTINGS_ROOST_DENSITY), 0);
    EXPECT_EQ(settings_number(SETTINGS_GROUND_TEXTURE_DETAIL), 7);
    EXPECT_EQ(settings_number(SETTINGS_MODEL_TEXTURE_DETAIL), 7);

    settings_apply_preset(SETTINGS_PRESET_HIGH_DETAIL);
    EXPECT_STREQ(settings_label(SETTINGS_GROUND_TEXTURE_DIM_NEW), "1024x1024");
    EXPECT_EQ(settings_number(SETTINGS_TERRAIN_RESYNC), 8);
    // FOV is outside every preset, so changing it keeps the match, while model detail is compared
    // and 74 breaks it.
    settings_set_number(SETTINGS_FOV, 90); // not a preset value
    EXPECT_TRUE(settings_matches_preset(SETTINGS_PRESET_HIGH_DETAIL));
    settings_set_number(SETTINGS_MODEL_DETAIL, 74);
    EXPECT_FALSE(settings_matches_preset(SETTINGS_PRESET_HIGH_DETAIL));
    EXPECT_STREQ(settings_preset_name(SETTINGS_PRESET_NORMAL), "Normal");
    // A preset index with no preset of its own is named "Custom".
    EXPECT_STREQ(settings_preset_name(9), "Custom");
}

TEST_F(settings_fixture, setters_clamp_and_refuse_what_does_not_fit) {
    // NaN is refused with 0 and the value stays at 10; -3 is accepted with 1 but clamped to the
    // minimum 0.
    EXPECT_EQ(settings_set_number(SETTINGS_VOLUME, NAN), 0);
    EXPECT_EQ(settings_number(SETTINGS_VOLUME), 10);
    EXPECT_EQ(settings_set_number(SETTINGS_VOLUME, -3), 1);
    EXPECT_EQ(settings_number(SETTINGS_VOLUME), 0);
    EXPECT_EQ(settings_set_number(SETTINGS_RECORD, 1), 0); // a choice is no number
    // 99 is past the last choice, so it is accepted and clamped to "Expert"; the lowercase
    // spelling of that label is refused.
    EXPECT_EQ(settings_set_choice(SETTINGS_SKILL, 99), 1);
    EXPECT_STREQ(settings_label(SETTINGS_SKILL), "Expert");
    EXPECT_EQ(settings_set_label(SETTINGS_SKILL, "expert"), 0);
    EXPECT_EQ(settings_set_text(SETTINGS_VOLUME, "x"), 0);
    // Indices below 0 or at SETTINGS_COUNT are refused before any text is read.
    EXPECT_EQ(settings_parse(-1, "1"), 0);
    EXPECT_EQ(settings_parse(SETTINGS_COUNT, "1"), 0);
    // A leading number followed by other text is accepted (1024), while text with no leading
    // number is refused.
    EXPECT_EQ(settings_parse(SETTINGS_XRES, "1024 pixels"), 1);
    EXPECT_EQ(settings_int(SETTINGS_XRES), 1024);
    EXPECT_EQ(settings_parse(SETTINGS_XRES, "wide"), 0);
    char buf[8];
    EXPECT_EQ(settings_format(SETTINGS_FOV, buf, sizeof buf), -1); // "110.000000" needs 11
    char big[64];
    // The return is the formatted length without its terminator, so 8 bytes cannot hold the 10
    // characters plus the terminator and give -1.
    EXPECT_EQ(settings_format(SETTINGS_FOV, big, sizeof big), 10);
    EXPECT_STREQ(big, "110.000000");
}

TEST_F(settings_fixture, render_settings_derive_from_the_items) {
    settings_apply_preset(SETTINGS_PRESET_COMPATIBILITY);
    settings_parse(SETTINGS_GROUND_TEXTURE_DIM_NEW, "512x512");
    settings_parse(SETTINGS_MODEL_TEXTURE_DETAIL, "7");
    settings_parse(SETTINGS_GROUND_DETAIL, "25");
    settings_parse(SETTINGS_XRES, "1280");
    // Inputs are given defaults, then read from the items; the block is given defaults, then
    // derived from those inputs.
    settings_render_inputs in;
    settings_render_inputs_defaults(&in);
    settings_render_inputs_read(&in);
    settings_render_block r;
    settings_render_defaults(&r);
    settings_render_derive(&in, &r);
    // The size comes from the "512x512" label parsed above; the roost frequency and compression
    // come from the compatibility preset (1000, "No").
    EXPECT_EQ(r.ground_texture_size, 512);
    EXPECT_EQ(r.model_texture_reduction, 3);
    EXPECT_EQ(r.ground_texture_reduction, 1);
    EXPECT_EQ(r.roost_frequency, 1000);
    EXPECT_EQ(r.texture_compression, 0);
    // Ground detail 25 gives 0.125 / 25 = 0.005.
    EXPECT_FLOAT_EQ(r.detail, 0.125f / 25);
    EXPECT_EQ(r.xres, 1280);
}

} // namespace
