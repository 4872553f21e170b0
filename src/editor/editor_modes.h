// What each mode does with the pointer and its own keys; editor_main dispatches to these.
// Presses and keys of modes that change the track are only called when the track may be
// written.
#pragma once

#include <cstddef>

struct track_path;

// ---- undo (editor_undo.cpp) --------------------------------------------------------------------
// The ring of eight height levels. Each level keeps only the 32 x 32 tiles that changed since
// the level before it, as they were then, compressed; the heights of the newest level are the
// current ones wherever no brush touched since.
void editor_undo_start(void); // sized for the loaded terrain; the first snapshot taken
void editor_undo_free(void);
// Before heights in elements (i0..i1, k0..k1) change: their tiles' heights are kept as they
// were at the last snapshot, and the heights count as changed.
void editor_undo_touch(int i0, int k0, int i1, int k1);
// A snapshot (only when the heights changed since the last one). 1 when a level was made.
int editor_undo_snapshot(void);
// Backspace: snapshot, then back one level. 0 when fewer than two levels remain.
int editor_undo_back(int *i0, int *k0, int *i1, int *k1);
// The height of element (i, k) at the last snapshot; and of elements i0..i1 of row k into out.
float editor_undo_base(int i, int k);
void editor_undo_base_row(int k, int i0, int i1, float *out);
int editor_undo_levels(void);
int editor_undo_changed(void);
// Bytes the undo ring holds: compressed levels, tiles kept since the last snapshot, tables.
size_t editor_undo_bytes(void);

// ---- the height brushes (editor_brush.cpp)
// -------------------------------------------------------
struct brush_area {
    int i0, k0, i1, k1; // elements under the brush, clamped onto the grid
    float x, z, radius; // centre and radius (ft)
    unsigned counter;   // the terrain's change counter before the dab
};
// The elements under a brush at (x, z); 0 when none lie on the grid.
int editor_brush_area_at(float x, float z, float radius, brush_area *a);
// Around a dab: before, the tiles are kept for undo; after, the changed area is marked for the
// height texture, the mesh follows, the range grows to lo..hi and the heights count as changed.
void editor_brush_begin(brush_area *a);
void editor_brush_end(const brush_area *a, float lo, float hi);
// The move from old to value that "Granularity" allows (raise only, lower only, both).
float editor_brush_allow(float old, float value);
inline float editor_brush_allow_as(int granularity, float old, float value) {
    return granularity == 1   ? (value > old ? value : old)
           : granularity == 2 ? (value < old ? value : old)
                              : value;
}
// The falloff of the current Radius and Focus, for the loops over elements (editor_falloff of
// the distance, from its square).
struct brush_falloff {
    float r, r2, inner, inv_span;
};
brush_falloff editor_brush_falloff_now(void);
inline float editor_brush_falloff_at(const brush_falloff *f, float d2) {
    if (!(d2 < f->r2)) return 0;
    float d = __builtin_sqrtf(d2);
    if (d <= f->inner) return 1;
    float t = (d - f->inner) * f->inv_span;
    return 1 - t * t * (3 - 2 * t);
}
// Elements i0..i1 of row k that lie within the brush circle of a (clamped to a); 0 when none.
int editor_brush_row(const brush_area *a, int k, int *i0, int *i1);
// A dab of Raise, Lower, Smooth, Smudge or Snap at (x, z) for dt seconds of holding;
// (mx, mz) is the pointer's motion since the last dab (Smudge).
void editor_brush_dab(int mode, float x, float z, float mx, float mz, float dt);
// Snap's reference height for a stroke pressed at (x, z).
float editor_brush_snap_reference(float x, float z);
// Marks a whole-grid change after undo (texture and mesh) and lets objects settle.
void editor_brush_restored(int i0, int k0, int i1, int k1);

// ---- timing gates (editor_gates.cpp) -----------------------------------------------------------
// Left press: near a checkpoint's origin moves it, near its tip turns it, near a slot moves the
// slot; elsewhere a new checkpoint starts there and the drag sets its direction. Right press
// near a slot turns it. "g" adds a starting-gate slot at the pointer, "x" / Delete removes what
// lies under the pointer.
void editor_gates_mode_press(int button, float x, float z);
void editor_gates_mode_drag(float x, float z);
void editor_gates_mode_release(float x, float z);
int editor_gates_mode_key(int code, float x, float z);

// ---- billboards and statues (editor_objects.cpp) -----------------------------------------------
void editor_billboards_mode_press(float x, float z);
int editor_billboards_mode_key(int code, float x, float z);
void editor_statues_mode_press(float x, float z);
int editor_statues_mode_key(int code, float x, float z);
void editor_objects_mode_drag(float x, float z);
void editor_statue_interpolate(void);
// The objects' default pictures from the loaded track.
void editor_objects_mode_start(void);

// ---- decals (editor_decals.cpp) ----------------------------------------------------------------
void editor_decals_mode_start(void); // reads the decals file's records
void editor_decals_mode_free(void);
void editor_decals_mode_press(int button, float x, float z);
void editor_decals_mode_hold(int button, float x, float z, float travelled);
int editor_decals_mode_key(int code, float x, float z);
// The decals file text of the editor's records (zv_alloc).
char *editor_decals_mode_format(void);

// ---- the tile map (editor_tiles.cpp) -----------------------------------------------------------
void editor_tiles_mode_press(float x, float z);
void editor_tiles_mode_dab(float x, float z);

// ---- Track Path (editor_path.cpp) --------------------------------------------------------------
// The track's path: control points added, dragged and removed, each with its width, banking and
// feature from the settings; "Build" grades the track along it (track_build.h) with undo. The
// path is read from and saved to the track's "path" file.
//
//   left press near a point   selects it and drags it
//   left press elsewhere      a new point after the selected one (at the end when none)
//   "x" / Delete              removes the point under the pointer, else the selected one
//   "b"                       Build
void editor_path_start(void); // reads the track's path file
void editor_path_free(void);
void editor_path_mode_press(float x, float z);
void editor_path_mode_drag(float x, float z);
int editor_path_mode_key(int code, float x, float z);
// The Width, Bank and Feature settings given to the selected point.
void editor_path_settings_changed(void);
// Grades the loaded track along the path: heights, tiles and timing gates, undone together by
// Backspace; a second Build with nothing changed in between replaces the first. 1 when built;
// 0 with the reason on the status line and the message line.
int editor_path_build(void);
// After an undo that took back a Build: its tiles and gates are put back too.
void editor_path_undone(void);
// The path file's text of the editor's path (zv_alloc).
char *editor_path_format(size_t *len);
// A new track's first path: six points around the middle of a ground of side extent.
void editor_path_starter(track_path *p, const char *name, int size);
// Every tile of the loaded track counted as changed (its pictures redraw).
void editor_tiles_changed_all(void);
