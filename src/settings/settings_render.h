// The render settings: the program-wide block of display and detail values the texture, model,
// terrain and roost code read. It is not a setting of its own but derived from the registry: the
// menu values (detail sliders, texture levels, resolution) by fixed rules, then the command line's
// values over them where it gave any.
#pragma once

#include <cstdint>

struct settings_render_block {
    int32_t xres;
    int32_t yres;
    int32_t fugly;          // lowest-quality drawing paths
    int32_t novertexarrays; // draw without vertex arrays
    int32_t roost_frequency;
    int32_t debug_level; // 1 --debug, 2 --super-debug
    int32_t practice;
    int32_t model_texture_reduction;  // halvings of model textures
    int32_t ground_texture_reduction; // halvings of ground textures
    int32_t ground_texture_size;
    // The reserved fields hold the block's layout for the drawing code; start-up leaves them.
    int32_t reserved_flag0;
    int32_t reserved_flag1;
    int32_t texture_compression; // 0 No, 1 Yes, 2 Always
    int32_t reserved_flag2;
    int32_t reflections;
    int32_t reserved_value0;
    float detail; // terrain geometric detail
    float max_detail_distance;
    float max_detail_distance_plus5; // always max_detail_distance + 5
    float lod_bias;
    float lod_scale;
    int32_t reserved_value1;
};

// The block of this run. The loop keeps xres and yres at the drawable's size in windowed mode.
extern settings_render_block settings_render;

// The menu values the block is derived from. Each defaults to the menu item's own initial value.
struct settings_render_inputs {
    int xres, yres;
    double roost_density;          // "Roost Density"
    double model_texture_detail;   // "Model Texture Detail"
    double ground_texture_levels;  // "Ground Texture Levels"
    int ground_texture_dim_choice; // "Ground Texture Resolution" (ground_texture_dim_new) index
    int texture_compress_choice;   // "Compress Textures" index
    int reflections_choice;        // "Enable Reflections" index
    double ground_detail;          // "Ground Geometric Detail"
    double model_detail;           // "Model Geometric Detail"
};

void settings_render_defaults(settings_render_block *r);
void settings_render_inputs_defaults(settings_render_inputs *in);
// The inputs as the registry holds them now.
void settings_render_inputs_read(settings_render_inputs *in);
// The derivation rules; non-finite inputs fall back to the defaults.
void settings_render_derive(const settings_render_inputs *in, settings_render_block *r);
// What the command line gave (render settings options, fugly, debug level, practice) over r.
void settings_render_apply_options(settings_render_block *r);
// The whole block from the registry: defaults, the derivation, then the command line.
void settings_render_update(settings_render_block *r);
