// The render settings derived from the registry.
#include "settings/settings_render.h"

#include "base/zv_shared.h"
#include "settings/settings.h"

#include <cmath>
#include <cstring>

// Refilled whole by settings_render_update; the window loop may then change xres and yres.
settings_render_block settings_render;

void settings_render_defaults(settings_render_block *r) {
    // Zeroing first leaves every field not named below at 0, including fugly, debug_level and both
    // texture reductions.
    memset(r, 0, sizeof *r);
    r->xres = 640;
    r->yres = 480;
    r->roost_frequency = 1000;
    r->ground_texture_size = 128;
    r->reserved_flag0 = 1;
    r->reserved_flag1 = 1;
    r->texture_compression = 1;
    r->reserved_flag2 = 1;
    r->reflections = 1;
    r->reserved_value0 = 65536;
    r->detail = 0.02f;
    r->max_detail_distance = 70;
    // Kept at max_detail_distance + 5 here and wherever max_detail_distance is set.
    r->max_detail_distance_plus5 = 75;
    r->lod_bias = 0;
    r->lod_scale = 1;
}

void settings_render_inputs_defaults(settings_render_inputs *in) {
    in->xres = 640;
    in->yres = 480;
    in->roost_density = 250;
    in->model_texture_detail = 9;
    in->ground_texture_levels = 9;
    in->ground_texture_dim_choice = 3; // "1024x1024"
    in->texture_compress_choice = 1;
    in->reflections_choice = 1;
    in->ground_detail = 50;
    in->model_detail = 50;
}

void settings_render_derive(const settings_render_inputs *in, settings_render_block *r) {
    settings_render_inputs def;
    settings_render_inputs_defaults(&def);
    // The inputs come from a file the user may edit: fall back to defaults for non-finite ones.
    auto pick = [](double v, double d) { return std::isfinite(v) ? v : d; };
    // Only the real-valued inputs are checked; the integer resolution and choice indexes are
    // clamped or copied below.
    double roost = pick(in->roost_density, def.roost_density);
    double model_tex = pick(in->model_texture_detail, def.model_texture_detail);
    double ground_tex = pick(in->ground_texture_levels, def.ground_texture_levels);
    double ground_detail = pick(in->ground_detail, def.ground_detail);
    double m = pick(in->model_detail, def.model_detail);

    // The resolution is copied unchecked; --width and --height may still replace it in
    // settings_render_apply_options.
    r->xres = in->xres;
    r->yres = in->yres;
    r->roost_frequency = (int)zv::clamp<double>(roost, 0, 1000);
    // Detail 9 gives reduction 1; 12 clamps to 0; 8.5 gives 1.5, which the int conversion
    // truncates to 1.
    r->model_texture_reduction = (int)zv::clamp<double>(10 - model_tex, 0, 10);
    r->ground_texture_reduction = (int)zv::clamp<double>(10 - ground_tex, 0, 10);
    // The default choice 3 gives 1024, choice 0 gives 128, and the clamp caps it at 4096.
    r->ground_texture_size = 128 << zv::clamp<int>(in->ground_texture_dim_choice, 0, 5);
    r->texture_compression = zv::clamp<int>(in->texture_compress_choice, 0, 2);
    r->reflections = zv::clamp<int>(in->reflections_choice, 0, 1);
    // A detail of 0 would divide by zero; the least detail the menu means is 1.
    r->detail = (float)(0.125 / (ground_detail < 1 ? 1 : ground_detail));
    // Model detail 50 gives bias 0, 20 gives 25, and 10 or less gives 50.
    r->lod_bias = (float)(50 - 50 * zv::clamp<double>((m - 10) * 0.05, 0, 1));
    // Model detail 50 gives 1, 20 gives 1.6, and 100 or more gives 0.
    double s = zv::clamp<double>(100 - m, 0, 100) * 0.02;
    // Cubing only above 1 keeps the curve continuous at 1: 1.6 becomes 4.096, and detail 0 gives 2
    // then 8.
    if (s > 1) s = s * s * s;
    r->lod_scale = (float)s;
}

void settings_render_inputs_read(settings_render_inputs *in) {
    in->xres = settings_int(SETTINGS_XRES);
    in->yres = settings_int(SETTINGS_YRES);
    in->roost_density = settings_number(SETTINGS_ROOST_DENSITY);
    in->model_texture_detail = settings_number(SETTINGS_MODEL_TEXTURE_DETAIL);
    in->ground_texture_levels = settings_number(SETTINGS_GROUND_TEXTURE_DETAIL);
    in->ground_texture_dim_choice = settings_choice(SETTINGS_GROUND_TEXTURE_DIM_NEW);
    in->texture_compress_choice = settings_choice(SETTINGS_TEXTURE_COMPRESS);
    in->reflections_choice = settings_choice(SETTINGS_REFLECTIONS);
    in->ground_detail = settings_number(SETTINGS_GROUND_DETAIL);
    in->model_detail = settings_number(SETTINGS_MODEL_DETAIL);
}

// The flags and debug level are always copied; the rest replace derived values only when a
// command-line option marked them given.
void settings_render_apply_options(settings_render_block *r) {
    r->fugly = settings_int(SETTINGS_FUGLY);
    r->novertexarrays = settings_int(SETTINGS_NOVERTEXARRAYS);
    r->debug_level = settings_int(SETTINGS_DEBUG_LEVEL);
    r->practice = settings_int(SETTINGS_PRACTICE);
    if (settings_given(SETTINGS_WIDTH)) r->xres = settings_int(SETTINGS_WIDTH);
    if (settings_given(SETTINGS_HEIGHT)) r->yres = settings_int(SETTINGS_HEIGHT);
    if (settings_given(SETTINGS_MODEL_TEXTURE_REDUCTION))
        r->model_texture_reduction = settings_int(SETTINGS_MODEL_TEXTURE_REDUCTION);
    if (settings_given(SETTINGS_GROUND_TEXTURE_REDUCTION))
        r->ground_texture_reduction = settings_int(SETTINGS_GROUND_TEXTURE_REDUCTION);
    if (settings_given(SETTINGS_ROOST_FREQUENCY))
        r->roost_frequency = settings_int(SETTINGS_ROOST_FREQUENCY);
    if (settings_given(SETTINGS_DETAIL)) r->detail = (float)settings_number(SETTINGS_DETAIL);
    if (settings_given(SETTINGS_MAX_DETAIL_DISTANCE)) {
        float f = (float)settings_number(SETTINGS_MAX_DETAIL_DISTANCE);
        r->max_detail_distance = f;
        // Both distances move together to keep the +5 relation.
        r->max_detail_distance_plus5 = f + 5;
    }
    if (settings_given(SETTINGS_LOD_SCALE))
        r->lod_scale = (float)settings_number(SETTINGS_LOD_SCALE);
    if (settings_given(SETTINGS_LOD_BIAS)) r->lod_bias = (float)settings_number(SETTINGS_LOD_BIAS);
}

void settings_render_update(settings_render_block *r) {
    settings_render_inputs in;
    settings_render_inputs_read(&in);
    // The defaults must come before the derivation: they supply max_detail_distance and the
    // reserved fields, which the derivation never writes.
    settings_render_defaults(r);
    settings_render_derive(&in, r);
    // Applied last so command-line values win over the menu-derived ones.
    settings_render_apply_options(r);
}
