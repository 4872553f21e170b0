// The drawing side of the program: the GL layer's start and stop, its fixed state from the
// render settings, and what the simulation reaches up to while a track loads (textures, the
// ground's GL objects, the loading screen, the HUD's map and suspension graph, the sounds a
// track script leaves): the simulation's frontend table.
#include "program/program_wiring.h"

#include "base/zv_frontend.h"
#include "editor/editor_main.h"
#include "platform/platform.h"
#include "render/render_font.h"
#include "render/render_frame.h"
#include "render/render_ground.h"
#include "render/render_ground_levels.h"
#include "render/render_ground_textures.h"
#include "render/render_loading.h"
#include "render/render_texture.h"
#include "render/render_view.h"
#include "render/zvgl.h"
#include "ui/hud.h"
#include "render/render_model.h"
#include "render/render_objects.h"
#include "sound/sound_script.h"
#include "track/track_terrain.h"
#include "settings/settings_render.h"

int program_gl_start(platform_window *w, int *major, int *minor, int *es) {
    if (!zvglInit(zvgl_platform_loader, w)) return 0;
    const zvgl_context_info *ci = zvglContextInfo();
    platform_log("GL_VENDOR: %s\n", ci->vendor);
    platform_log("GL_RENDERER: %s\n", ci->renderer);
    platform_log("GL_VERSION: %s\n", ci->version);
    platform_log("GL_EXTENSIONS: %s\n", ci->extensions ? ci->extensions : "NULL");
    *major = ci->major;
    *minor = ci->minor;
    *es = ci->es;
    return 1;
}

// The ground's own GL objects go before the layer stops; a restarted context makes new ones.
void program_gl_stop(void) {
    editor_draw_free();
    render_view_release_textures();
    render_ground_levels_free();
    render_ground_free();
    zvglShutdown();
}

// Fixed state, and the drawing settings start-up derived from the configuration and the
// command line: texture size reduction and compression, model level of detail, verbosity.
void program_gl_setup(void) {
    zvglClearColor(0.196f, 0.6f, 0.8f, 1.0f);
    render_texture_config.reduction = settings_render.model_texture_reduction;
    render_texture_config.compression = settings_render.texture_compression;
    model_lod_scale = settings_render.lod_scale;
    model_lod_bias = settings_render.lod_bias;
    // --debug: missing textures, sweeps and deleted models are reported.
    render_texture_config.verbose = settings_render.debug_level;
    model_verbose = settings_render.debug_level;
}

void program_load_hud_pictures(void) {
    static const char *const pictures[] = {"!@tach.png", "!@shifter.png", "!@pitboard.png",
                                           "!@title.png"};
    for (const char *name : pictures)
        render_texture_load(name);
}

namespace {

// Ground tiles shrink by "Ground Texture Levels", models and objects by "Model Texture Detail".
unsigned track_texture_load(const char *name, int ground) {
    if (!ground) return render_texture_load(name);
    int model = render_texture_config.reduction;
    render_texture_config.reduction = settings_render.ground_texture_reduction;
    unsigned id = render_texture_load(name);
    render_texture_config.reduction = model;
    return id;
}

unsigned long texture_memory(void) {
    return (unsigned long)render_texture_memory();
}

// Every track load starts a texture and model generation and takes the ground's settings: its
// detail textures are 128 << k texels, and its mesh tolerance (0.125 / detail) is the settings'.
// The number plates go too: the new lineup may put riders on other slots.
void track_textures_begin(void) {
    render_view_release_textures();
    int k = 0;
    while (k < 5 && (128 << (k + 1)) <= settings_render.ground_texture_size)
        k++;
    terrain_texture_detail = k;
    if (settings_render.detail > 0) frame_config.ground_detail = 0.125f / settings_render.detail;
    render_texture_new_generation();
    render_model_new_generation();
}

// Models and textures no track uses any more go at the end of a load, so changing tracks does
// not pile up texture memory.
void sweep_unused(void) {
    render_model_sweep(0);
    render_texture_sweep(0);
}

// What the simulation asks of drawing, the loading screen, the HUD and sound.
void frontend_set(void) {
    const zv_frontend_table frontend = {
        .texture_load = track_texture_load,
        .texture_delete = render_ground_textures_delete,
        .texture_memory = texture_memory,
        .textures_begin = track_textures_begin,
        .textures_sweep = sweep_unused,
        .height_texture_create = render_ground_textures_height_create,
        .height_texture_update = render_ground_textures_height_update,
        .light_texture_create = render_ground_textures_light_create,
        .rgb_texture_create = render_ground_textures_rgb_create,
        .fog_apply = render_ground_textures_fog,
        .status = render_loading_screen_show,
        .pump = render_loading_screen_pump,
        .map_load = hud_map_load,
        .suspension_sample = hud_suspension_sample,
        .script_sounds_free = sound_script_clear,
        .renderer = zvglContextInfo()->renderer,
    };
    zv_frontend_set(&frontend);
}

} // namespace

void program_wire_drawing(void) {
    frontend_set();
}
