// The drawing side of the program: the GL layer's start and stop, its fixed state from the
// render settings, and what the simulation reaches up to while a track loads (textures, the
// ground's GL objects, the loading screen, the HUD's map and suspension graph).
#include "program/program_wiring.h"

#include "platform/platform.h"
#include "race/race.h"
#include "net/net_client.h"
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
#include "track/track_hooks.h"
#include "track/track_lighting.h"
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
    view_release_textures();
    ground_levels_free();
    ground_free();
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

unsigned track_texture_load(const char *name) {
    return render_texture_load(name);
}

// Ground tiles shrink by "Ground Texture Levels", models and objects by "Model Texture Detail".
unsigned ground_texture_load(const char *name) {
    int model = render_texture_config.reduction;
    render_texture_config.reduction = settings_render.ground_texture_reduction;
    unsigned id = render_texture_load(name);
    render_texture_config.reduction = model;
    return id;
}

// Every track load starts a texture and model generation and takes the ground's settings: its
// detail textures are 128 << k texels, and its mesh tolerance (0.125 / detail) is the settings'.
// The number plates go too: the new lineup may put riders on other slots.
void track_textures_begin(void) {
    view_release_textures();
    int k = 0;
    while (k < 5 && (128 << (k + 1)) <= settings_render.ground_texture_size)
        k++;
    terrain_texture_detail = k;
    if (settings_render.detail > 0) frame_config.ground_detail = 0.125f / settings_render.detail;
    render_texture_new_generation();
    model_new_generation();
}

// Models and textures no track uses any more go at the end of a load, so changing tracks does
// not pile up texture memory.
void sweep_unused(void) {
    model_sweep(0);
    render_texture_sweep(0);
}

} // namespace

void program_wire_drawing(void) {
    net_program.renderer = [] { return (const char *)zvglContextInfo()->renderer; };
    ground_textures_install();
    track_render.texture_memory_reset = track_textures_begin;
    track_render.texture_load = track_texture_load;
    track_render.ground_texture_load = ground_texture_load;
    track_render.sweep_unused = sweep_unused;
    track_steps.lighting_load = lighting_load;
    loading_screen_install();
    // The HUD's suspension history at the end of every race tic, its map at every track load.
    race_steps.suspension_graph = hud_suspension_sample;
    track_steps.map_load = hud_map_load;
}
