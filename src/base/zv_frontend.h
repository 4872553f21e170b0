// What the simulation asks of the layers above it: GPU textures while a track loads and as the
// ground ruts, the loading screen, the HUD's map and suspension graph, and the sounds a track
// script leaves behind. One table, filled once by the program with zv_frontend_set; the
// simulation reads the global instance. Every entry may be null, meaning "nothing to do": the
// headless programs (tests, tools, the race server) leave the table empty.
#pragma once

#include <cstdint>

struct zv_frontend_table {
    // ---- textures; an id is a GL texture name, 0 for none ----------------------------------
    // A picture by game-relative name ("@dirt.png"). ground 1: a ground tile, shrunk by the
    // ground's own texture setting; 0: models and objects, shrunk by the model setting.
    unsigned (*texture_load)(const char *name, int ground);
    void (*texture_delete)(unsigned tex);
    unsigned long (*texture_memory)(void); // bytes the texture cache holds
    // A track load starts a generation of textures and models; at its end what the new track
    // does not use is released.
    void (*textures_begin)(void);
    void (*textures_sweep)(void);

    // ---- the ground's textures --------------------------------------------------------------
    // One-channel 32-bit float heights of w x h texels from rows of `stride` floats, and the
    // update of a block of them at (x, y).
    unsigned (*height_texture_create)(const float *heights, int stride, int w, int h);
    void (*height_texture_update)(unsigned tex, const float *heights, int stride, int x, int y,
                                  int w, int h);
    // One-channel 8-bit light map with mipmaps.
    unsigned (*light_texture_create)(const uint8_t *light, int stride, int w, int h);
    // An RGB texture of t x t texels (a ground detail level, drawn into later).
    unsigned (*rgb_texture_create)(const uint8_t *rgb, int t);
    // The track's fog colour (0..1) and density, for every program that draws the scene.
    void (*fog_apply)(const float color[3], float density);

    // ---- the loading screen -----------------------------------------------------------------
    // Shows a status text; pump processes window events and redraws when redraw is 1.
    void (*status)(const char *text);
    void (*pump)(int redraw);

    // ---- the HUD ----------------------------------------------------------------------------
    void (*map_load)(const char *dir);   // the overview map of a track directory
    void (*suspension_sample)(int slot); // once a tic: the viewed bike's suspension

    // ---- sound ------------------------------------------------------------------------------
    void (*script_sounds_free)(void); // the sounds the track script loaded

    // The graphics renderer's name for the race server's version report; null or "" for none.
    const char *renderer;
};

extern zv_frontend_table zv_frontend;

// Copies the table in (null: empties it).
void zv_frontend_set(const zv_frontend_table *table);
