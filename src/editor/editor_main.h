// The track editor: a top-down view of the loaded track in which the ground is shaped with
// brushes and gradients, the tile map and decals are painted, and timing gates, billboards and
// statues are placed; changes can be undone and saved. The program calls it with plain calls:
//
//   editor_start()        after every track load (view, gradients, undo ring, "edinfo")
//   editor_enter()        when the Tab cycle comes to the editor view
//   editor_key()          every key, character and mouse button event in the editor view
//   editor_pointer()      the pointer's window position, before each editor_tic
//   editor_tic()          every tic in the editor view (held buttons paint)
//   editor_stop()         when the track goes or the program ends
//
// The drawing reads the `editor` record, the gradients, the terrain and the track's objects.
#pragma once

#include <cstdint>

#include "editor/editor_gradient.h"
#include "editor/editor_settings.h"
#include "track/track_path.h"

enum {
    EDITOR_STATUS_SIZE = 128,
    EDITOR_DIR_MAX = 1000,
    EDITOR_NAME_MAX = 1024,
};

// Pointer buttons held (editor.buttons).
enum { EDITOR_BUTTON_LEFT = 1, EDITOR_BUTTON_MIDDLE = 2, EDITOR_BUTTON_RIGHT = 4 };

// What a held button is moving.
enum editor_drag_kind {
    EDITOR_DRAG_NONE,
    EDITOR_DRAG_PAN,            // middle button: the ground follows the pointer
    EDITOR_DRAG_GRADIENT_START, // a gradient's segment ends
    EDITOR_DRAG_GRADIENT_END,
    EDITOR_DRAG_PROFILE_POINT,  // a gradient's profile point
    EDITOR_DRAG_CHECKPOINT_NEW, // a new checkpoint's direction, from its origin
    EDITOR_DRAG_CHECKPOINT,     // a checkpoint's origin (its direction kept)
    EDITOR_DRAG_CHECKPOINT_TIP, // a checkpoint's direction
    EDITOR_DRAG_SLOT,           // a starting-gate slot
    EDITOR_DRAG_SLOT_TURN,      // a slot's facing
    EDITOR_DRAG_BILLBOARD,
    EDITOR_DRAG_STATUE,
    EDITOR_DRAG_PATH_POINT, // a control point of the track's path
};

// Files the editor changed since the last save (editor.dirty); save writes these.
enum {
    EDITOR_DIRTY_HEIGHTS = 1,
    EDITOR_DIRTY_TILES = 2,
    EDITOR_DIRTY_GATES = 4,
    EDITOR_DIRTY_BILLBOARDS = 8,
    EDITOR_DIRTY_STATUES = 16,
    EDITOR_DIRTY_DECALS = 32,
    EDITOR_DIRTY_SHADOWS = 64,
    EDITOR_DIRTY_PATH = 128,
    EDITOR_DIRTY_MAP = 256, // the overview map follows the tiles and heights
};

// A decal as its file has it (the track keeps only the ones whose picture loaded).
struct editor_decal {
    float x, z, angle, size, aspect;
    char *name;
};

struct editor_state {
    int started;              // a track is being edited
    char dir[EDITOR_DIR_MAX]; // its directory, without '@'
    int mode;
    float setting[EDITOR_SETTINGS];
    int choice[EDITOR_CHOICES];
    char status[EDITOR_STATUS_SIZE];

    // View and pointer.
    float cx, cz;           // view centre on the ground (ft)
    float px, py;           // pointer in window pixels
    int width, height;      // window size
    float gx, gz;           // the ground point under the pointer
    float last_gx, last_gz; // the same at the previous tic
    int buttons;            // EDITOR_BUTTON_* held
    int drag, drag_index;   // editor_drag_kind and what it holds
    float drag_x, drag_z;   // where the drag started on the ground

    // The stroke of the held left button.
    int stroke;
    float stroke_x, stroke_z;   // press point
    float stroke_reference;     // Snap's and Uphill's reference height
    float stroke_travel;        // ground covered since the last decal
    float stroke_dx, stroke_dz; // the pointer's last motion direction (Flow orientation)

    // Gradients.
    editor_gradient *gradients;
    int gradient_count, gradient_cap;
    int gradient; // selected, -1 none
    int point;    // selected profile point, -1 none

    // Selected objects (-1 none) and the pictures new ones take.
    int statue, billboard, checkpoint, slot, decal;
    char billboard_name[EDITOR_NAME_MAX];
    float billboard_size, billboard_aspect, billboard_height;
    char decal_name[EDITOR_NAME_MAX];
    float decal_size, decal_aspect, decal_angle;

    editor_decal *decals;
    int decal_count, decal_cap;

    // The track's path (Track Path mode) and its selected point, -1 none.
    track_path path;
    int path_point;
    uint32_t path_changed; // bumped by every change of the path (the drawing follows)

    int dirty;        // EDITOR_DIRTY_* since the last save
    uint32_t changes; // bumped by every change
    int has_shadows;  // the track has a baked light map to keep up to date
    int shade_i0, shade_k0, shade_i1,
        shade_k1;           // heights changed since the last bake; empty i1 < i0
    uint32_t light_changed; // bumped when the light map was baked again (its texture reloads)
    uint32_t gates_changed; // bumped by every timing gate change (robots need new lines)
    uint32_t tiles_changed; // bumped by every tile map change (the ground pictures redraw)
    uint32_t map_changed;   // bumped by every height or tile change (the overview map redraws)
    int tile_i0, tile_k0, tile_i1, tile_k1; // tiles changed since the drawing last looked
    int draw_i0, draw_k0, draw_i1, draw_k1; // heights changed since the drawing last looked
    uint32_t rng;
};

extern editor_state editor;

// 1 when changes are refused: the track comes from a network race.
int editor_read_only(void);
extern int editor_force_read_only; // seam: tests stand in for a network race

void editor_start(void);
void editor_stop(void);
void editor_enter(void);
// Returns 1 when the editor used the key; Tab never.
int editor_key(int code, int pressed);
void editor_pointer(float px, float py, int width, int height);
void editor_tic(void);
// The editor view of a width x height window (GL), with its ground picture kept up to date; and
// the picture's texture freed before the GL layer stops.
void editor_draw(int width, int height);
void editor_draw_free(void);
// The timing gates as markers in the race views (GL, with the scene's camera current).
void editor_draw_markers(void);
// The overview map of the edited ground as a texture while the ground was changed since the
// track loaded (the HUD shows it in place of the track's map.png); 0 otherwise.
unsigned editor_draw_map(void);
// The picture's texels of heights (i0..i0+w-1) x (k0..k0+h-1), inside the grid: RGBA, the
// ground type's colour lit by the sun.
void editor_draw_texels(int i0, int k0, int w, int h, uint8_t *rgba);

// The mode; entering another mode first takes a snapshot.
void editor_set_mode(int mode);
void editor_action(int action);
void editor_set_status(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Every change the editor makes.
void editor_changed(int dirty);
// 1 while the track has changes that were not saved (the quit confirmation asks).
int editor_unsaved(void);

// ---- the view ----------------------------------------------------------------------------------
// Side of the square the view shows (ft): the terrain extent / 2^zoom.
float editor_view_side(void);
// The ground point under window pixel (px, py) of a width x height window.
void editor_pixel_to_ground(float px, float py, int width, int height, float *x, float *z);
void editor_ground_to_pixel(float x, float z, int width, int height, float *px, float *py);
// Objects are picked within this distance of the pointer (ft).
float editor_pick_radius(void);
// The brush's strength at distance d from its centre: 1 within Focus x Radius, easing to 0 at
// Radius.
float editor_falloff(float d);
