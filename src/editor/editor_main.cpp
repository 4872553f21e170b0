// The editor's record, its start and stop, the view, and the routing of keys, buttons and tics
// to the modes.
#include "editor/editor_main.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/zv_shared.h"
#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "editor/editor_modes.h"
#include "editor/editor_save.h"
#include "net/net_client.h"
#include "platform/platform.h"
#include "track/track_gates.h"
#include "track/track_load.h"
#include "track/track_mesh.h"
#include "track/track_modified.h"
#include "track/track_objects_edit.h"
#include "track/track_terrain.h"

// The one editor record; every mode reads and writes it.
editor_state editor;
// Together with a network connection, this makes editor_read_only true.
int editor_force_read_only;

namespace {

const float TIC = (float)zv::TIC;

// Keys the editor takes beyond the characters: scan codes of the game's key codes.
const int KEY_TAB = PLATFORM_KEY_BASE + 0x0F;
const int KEY_PAGE_UP = PLATFORM_KEY_BASE + 0x149;
const int KEY_PAGE_DOWN = PLATFORM_KEY_BASE + 0x151;
const int KEY_UP = PLATFORM_KEY_BASE + 0x148;
const int KEY_DOWN = PLATFORM_KEY_BASE + 0x150;
const int KEY_LEFT = PLATFORM_KEY_BASE + 0x14B;
const int KEY_RIGHT = PLATFORM_KEY_BASE + 0x14D;

// The ground covered by the held left button since it was pressed, for settling objects.
float stroke_box[4];
// Stays 0 until the first dab of a stroke seeds stroke_box; release reseats objects only when it
// is set.
int stroke_changed;

// Runs on the first editor_start only, so settings and choices carry over restarts.
void settings_defaults(void) {
    for (int i = 0; i < EDITOR_SETTINGS; i++)
        editor.setting[i] = editor_settings[i].initial;
    memset(editor.choice, 0, sizeof editor.choice);
    editor.mode = EDITOR_RAISE;
}

// Needs a window size from editor_pointer; until then gx and gz keep their old values.
void update_pointer_ground(void) {
    if (editor.width > 0 && editor.height > 0)
        editor_pixel_to_ground(editor.px, editor.py, editor.width, editor.height, &editor.gx,
                               &editor.gz);
}

// Each dab adds its radius square to the box. Example: radius 10 with dabs at (0,0) and (30,5)
// gives (-10,-10)–(40,15).
void stroke_grow(float x, float z) {
    float r = editor.setting[EDITOR_RADIUS];
    if (!stroke_changed) {
        stroke_box[0] = x - r, stroke_box[1] = z - r, stroke_box[2] = x + r, stroke_box[3] = z + r;
        stroke_changed = 1;
        return;
    }
    stroke_box[0] = fminf(stroke_box[0], x - r), stroke_box[1] = fminf(stroke_box[1], z - r);
    stroke_box[2] = fmaxf(stroke_box[2], x + r), stroke_box[3] = fmaxf(stroke_box[3], z + r);
}

// The stroke bookkeeping is reset even when read-only, so travel and direction are still tracked.
// Mode presses happen only when writable. Among the brushes, only Snap needs a press step: its
// reference height.
void left_press(float x, float z) {
    editor.stroke = 1;
    editor.stroke_x = x, editor.stroke_z = z;
    editor.stroke_travel = 0;
    editor.stroke_dx = editor.stroke_dz = 0;
    stroke_changed = 0;
    if (editor_read_only()) return;
    switch (editor.mode) {
    case EDITOR_SNAP:
        editor.stroke_reference = editor_brush_snap_reference(x, z);
        break;
    case EDITOR_GRADIENT_PLACEMENT:
        editor_gradient_placement_press(x, z);
        break;
    case EDITOR_GRADIENT_EDIT:
        editor_gradient_edit_press(x, z);
        break;
    case EDITOR_TIMING_GATE:
        editor_gates_mode_press(EDITOR_BUTTON_LEFT, x, z);
        break;
    case EDITOR_BILLBOARDS:
        editor_billboards_mode_press(x, z);
        break;
    case EDITOR_STATUES:
        editor_statues_mode_press(x, z);
        break;
    case EDITOR_TILEMAP:
        editor_tiles_mode_press(x, z);
        break;
    case EDITOR_DECALS:
        editor_decals_mode_press(EDITOR_BUTTON_LEFT, x, z);
        break;
    case EDITOR_TRACK_PATH:
        editor_path_mode_press(x, z);
        break;
    default:
        break;
    }
}

// The gate release creates a new checkpoint. The reseat runs once per stroke over the whole box,
// not once per dab. The drag is cleared for every mode.
void left_release(float x, float z) {
    if (editor.mode == EDITOR_TIMING_GATE && !editor_read_only()) editor_gates_mode_release(x, z);
    // Objects standing where the ground moved stand on it again.
    if (stroke_changed)
        track_objects_reseat(stroke_box[0], stroke_box[1], stroke_box[2], stroke_box[3]);
    stroke_changed = 0;
    editor.stroke = 0;
    editor.drag = EDITOR_DRAG_NONE;
}

void right_press(float x, float z) {
    if (editor_read_only()) return;
    if (editor.mode == EDITOR_TIMING_GATE) editor_gates_mode_press(EDITOR_BUTTON_RIGHT, x, z);
    if (editor.mode == EDITOR_DECALS) editor_decals_mode_press(EDITOR_BUTTON_RIGHT, x, z);
}

// The held left button, once per tic.
void left_hold(float x, float z, float mx, float mz) {
    // Relies on the mode enum's order. Everything up to EDITOR_SNAP is a terrain brush. The four
    // gradient brushes follow, linear then radial, paint before add, and then placement and edit.
    // Only ground-moving modes grow the stroke box.
    int m = editor.mode;
    if (m <= EDITOR_SNAP) {
        editor_brush_dab(m, x, z, mx, mz, TIC);
        stroke_grow(x, z);
    } else if (m <= EDITOR_RADIAL_ADD) {
        editor_gradient_dab(x, z, m >= EDITOR_RADIAL_PAINT,
                            m == EDITOR_LINEAR_ADD || m == EDITOR_RADIAL_ADD);
        stroke_grow(x, z);
    } else if (m <= EDITOR_GRADIENT_EDIT) {
        editor_gradient_drag(x, z);
    } else if (m == EDITOR_TIMING_GATE) {
        editor_gates_mode_drag(x, z);
    } else if (m == EDITOR_BILLBOARDS || m == EDITOR_STATUES) {
        editor_objects_mode_drag(x, z);
    } else if (m == EDITOR_TILEMAP) {
        editor_tiles_mode_dab(x, z);
    } else if (m == EDITOR_DECALS) {
        editor_decals_mode_hold(EDITOR_BUTTON_LEFT, x, z, editor.stroke_travel);
    } else if (m == EDITOR_TRACK_PATH) {
        editor_path_mode_drag(x, z);
    }
}

// Any code other than left or middle counts as right. A press of a held button and a release of an
// unheld one are ignored. Every mouse event returns 1, so it counts as used.
int button_event(int code, int pressed) {
    int bit = code == PLATFORM_MOUSE_LEFT     ? EDITOR_BUTTON_LEFT
              : code == PLATFORM_MOUSE_MIDDLE ? EDITOR_BUTTON_MIDDLE
                                              : EDITOR_BUTTON_RIGHT;
    update_pointer_ground();
    float x = editor.gx, z = editor.gz;
    if (pressed) {
        if (editor.buttons & bit) return 1; // a repeat
        editor.buttons |= bit;
        if (bit == EDITOR_BUTTON_LEFT) left_press(x, z);
        if (bit == EDITOR_BUTTON_RIGHT) right_press(x, z);
        if (bit == EDITOR_BUTTON_MIDDLE) {
            editor.drag = EDITOR_DRAG_PAN;
            editor.drag_x = x, editor.drag_z = z;
        }
        // Seeding the last position at the press makes the next tic's movement start from the
        // press point.
        editor.last_gx = x, editor.last_gz = z;
        return 1;
    }
    if (!(editor.buttons & bit)) return 1;
    editor.buttons &= ~bit;
    if (bit == EDITOR_BUTTON_LEFT) left_release(x, z);
    // Middle release ends only a pan; right release ends only a non-pan drag, such as a slot turn.
    // Left release has already cleared its own drag.
    if (bit != EDITOR_BUTTON_LEFT && editor.drag != EDITOR_DRAG_NONE &&
        (bit == EDITOR_BUTTON_MIDDLE) == (editor.drag == EDITOR_DRAG_PAN))
        editor.drag = EDITOR_DRAG_NONE;
    return 1;
}

// Zoom is clamped only below. At -3, the view side is 8 times the terrain extent.
void zoom_by(float step) {
    float z = editor.setting[EDITOR_ZOOM] + step;
    editor.setting[EDITOR_ZOOM] = z < -3 ? -3 : z;
}

// Strength stays within -5..5, in steps of 0.25.
void strength_by(float step) {
    float s = editor.setting[EDITOR_STRENGTH] + step;
    editor.setting[EDITOR_STRENGTH] = s < -5 ? -5 : (s > 5 ? 5 : s);
}

// The keys of the current mode; 1 when used.
int mode_key(int code) {
    // Read-only blocks every mode key. editor_key has already refreshed the pointer's ground
    // position.
    if (editor_read_only()) return 0;
    float x = editor.gx, z = editor.gz;
    switch (editor.mode) {
    case EDITOR_GRADIENT_EDIT:
        return editor_gradient_edit_key(code);
    case EDITOR_TIMING_GATE:
        return editor_gates_mode_key(code, x, z);
    case EDITOR_BILLBOARDS:
        return editor_billboards_mode_key(code, x, z);
    case EDITOR_STATUES:
        return editor_statues_mode_key(code, x, z);
    case EDITOR_DECALS:
        return editor_decals_mode_key(code, x, z);
    case EDITOR_TRACK_PATH:
        return editor_path_mode_key(code, x, z);
    default:
        return 0;
    }
}

// Characters handled here come before the mode keys, so no mode can use them. Digits 1–9 pick
// modes from the table; code 8 steps back one undo level and refreshes the restored grid rectangle
// and the path.
int character(int code) {
    static const int digit_modes[9] = {
        EDITOR_SMOOTH,       EDITOR_SNAP,       EDITOR_LINEAR_PAINT,       EDITOR_LINEAR_ADD,
        EDITOR_RADIAL_PAINT, EDITOR_RADIAL_ADD, EDITOR_GRADIENT_PLACEMENT, EDITOR_GRADIENT_EDIT,
        EDITOR_TIMING_GATE};
    switch (code) {
    case 8:
        if (!editor_read_only()) {
            int i0, k0, i1, k1;
            if (!editor_undo_back(&i0, &k0, &i1, &k1)) {
                editor_set_status("No more undo levels!");
            } else {
                editor_brush_restored(i0, k0, i1, k1);
                editor_path_undone();
                editor_set_status("Undo!");
            }
        }
        return 1;
    case '-':
        zoom_by(-0.5f);
        return 1;
    case '=':
        zoom_by(0.5f);
        return 1;
    case '[':
        strength_by(-0.25f);
        return 1;
    case ']':
        strength_by(0.25f);
        return 1;
    case 'f':
        editor_gradient_reset_profile();
        return 1;
    case 'p':
        if (editor_export_pov()) editor_set_status("Pov!");
        return 1;
    case 's':
        if (!editor_read_only()) editor_save();
        return 1;
    case 'u':
        editor_undo_snapshot();
        editor_set_status("OK");
        return 1;
    default:
        break;
    }
    if (code >= '1' && code <= '9') {
        editor_set_mode(digit_modes[code - '1']);
        return 1;
    }
    return mode_key(code);
}

} // namespace

int editor_read_only(void) {
    return editor_force_read_only || net_connected();
}

// The message is formatted into the fixed status buffer and truncated to fit.
void editor_set_status(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(editor.status, sizeof editor.status, fmt, ap);
    va_end(ap);
}

// Every call marks the whole track modified. The change count grows only for dirt other than the
// path; gradient edits pass 0 and add none. Height and tile changes also dirty the map.
void editor_changed(int dirty) {
    track_modified = TRACK_MODIFIED_ALL;
    editor.dirty |= dirty;
    // The path is a plan: moving its points changes nothing on the track yet.
    if (dirty & ~EDITOR_DIRTY_PATH) editor.changes++;
    if (dirty & (EDITOR_DIRTY_HEIGHTS | EDITOR_DIRTY_TILES)) {
        editor.dirty |= EDITOR_DIRTY_MAP;
        editor.map_changed++;
    }
}

// Only a started editor can report unsaved work.
int editor_unsaved(void) {
    return editor.started && (track_modified & TRACK_MODIFIED_UNSAVED) != 0;
}

// Profiles are freed before the array that holds them; the array's capacity is reset so the next
// add allocates afresh.
void editor_stop(void) {
    editor_gradient_clear_all();
    editor_path_free();
    editor_decals_mode_free();
    editor_undo_free();
    zv_free(editor.gradients);
    editor.gradients = nullptr;
    editor.gradient_cap = 0;
    editor.started = 0;
}

// Stops first, so a restart frees the previous session. Without terrain or a loaded directory that
// fits, the editor stays stopped.
void editor_start(void) {
    static int first = 1;
    editor_stop();
    if (first) {
        settings_defaults();
        first = 0;
    }
    if (!track_terrain_present() || !track_loaded.dir || strlen(track_loaded.dir) >= EDITOR_DIR_MAX)
        return;
    snprintf(editor.dir, sizeof editor.dir, "%s", track_loaded.dir);
    editor.started = 1;
    editor.cx = editor.cz = terrain.extent * 0.5f;
    editor.gradient = editor.point = -1;
    editor.statue = editor.billboard = editor.checkpoint = editor.slot = editor.decal = -1;
    editor.buttons = 0;
    editor.drag = EDITOR_DRAG_NONE;
    editor.stroke = 0;
    editor.dirty = 0;
    // An end below its start marks the shade, tile and draw ranges as empty.
    editor.shade_i0 = editor.shade_k0 = 0;
    editor.shade_i1 = editor.shade_k1 = -1;
    editor.tile_i1 = editor.tile_k1 = -1;
    editor.draw_i0 = editor.draw_k0 = 0;
    editor.draw_i1 = editor.draw_k1 = -1;
    editor.rng = 0x2545f491u;
    editor.map_changed = 0;
    editor.status[0] = 0;
    char name[EDITOR_DIR_MAX + 32];
    // The editor only probes whether the track has a shadows file; the file is closed unread.
    snprintf(name, sizeof name, "@%s/shadows.pgm", editor.dir);
    data_file *f = data_open(name, "rb");
    editor.has_shadows = f != nullptr;
    data_close(f);
    editor_undo_start();
    editor_read_edinfo();
    editor_objects_mode_start();
    editor_decals_mode_start();
    editor_path_start();
    // A track with a path but no course on it yet opens on its path, ready to shape and build.
    if (editor.path.count >= TRACK_PATH_POINTS_MIN && !gates.valid)
        editor_set_mode(EDITOR_TRACK_PATH);
    // Cleared last, so the loading steps above do not count as edits.
    track_modified = 0;
}

void editor_enter(void) {
    if (!editor.started) return;
    // Brushes keep the mesh pyramid current in place, which needs a complete one to start from.
    float detail = ground_mesh.tolerance > 0 ? 0.125f / ground_mesh.tolerance : 1.0f;
    track_mesh_update_errors(detail, -1);
}

// Out-of-range modes are ignored. A real mode change takes an undo snapshot first, so undo returns
// to the ground as it was before. Drag and stroke are cleared but held buttons stay.
void editor_set_mode(int mode) {
    if (mode < 0 || mode >= EDITOR_MODES) return;
    if (mode != editor.mode) {
        editor_undo_snapshot();
        editor.mode = mode;
    }
    editor.drag = EDITOR_DRAG_NONE;
    editor.stroke = 0;
    editor_set_status("%s", editor_mode_labels[mode]);
}

// Among these actions, only Snap to Gradient and Save check for read-only.
void editor_action(int action) {
    switch (action) {
    case EDITOR_NEW_GRADIENT:
        editor_gradient_new();
        break;
    case EDITOR_COPY_GRADIENT:
        editor_gradient_copy();
        break;
    case EDITOR_SET_FROM_TERRAIN:
        editor_gradient_set_from_terrain();
        break;
    case EDITOR_FLATTEN:
        editor_gradient_flatten();
        break;
    case EDITOR_SET_AI_SWITCH:
        editor_gradient_set_switch(1);
        break;
    case EDITOR_CLEAR_AI_SWITCH:
        editor_gradient_set_switch(0);
        break;
    case EDITOR_SNAP_TO_GRADIENT:
        if (!editor_read_only()) editor_gradient_snap_terrain();
        break;
    case EDITOR_SAVE:
        if (!editor_read_only()) editor_save();
        break;
    case EDITOR_BUILD:
        editor_path_build();
        break;
    default:
        break;
    }
}

int editor_key(int code, int pressed) {
    // Tab, either code, and any unstarted editor pass the key on by returning 0; key releases are
    // passed on too.
    if (!editor.started || code < 0 || code == 9 || code == KEY_TAB) return 0;
    if (code == PLATFORM_MOUSE_LEFT || code == PLATFORM_MOUSE_MIDDLE ||
        code == PLATFORM_MOUSE_RIGHT)
        return button_event(code, pressed);
    if (!pressed) return 0;
    if (code < 256) {
        update_pointer_ground();
        return character(code);
    }
    // Arrow keys pan the view by one eighth of its side.
    float step = editor_view_side() / 8;
    if (code == KEY_PAGE_UP || code == KEY_PAGE_DOWN) {
        // Page Up steps back by adding MODES - 1. Example: with 12 modes, mode 0 goes to 11.
        editor_set_mode((editor.mode + (code == KEY_PAGE_UP ? EDITOR_MODES - 1 : 1)) %
                        EDITOR_MODES);
    } else if (code == KEY_LEFT || code == KEY_RIGHT) {
        editor.cx += code == KEY_LEFT ? -step : step;
    } else if (code == KEY_UP || code == KEY_DOWN) {
        editor.cz += code == KEY_UP ? -step : step;
    } else {
        return 0;
    }
    return 1;
}

void editor_pointer(float px, float py, int width, int height) {
    // Non-finite positions and empty windows are rejected, keeping the last good pointer.
    if (!std::isfinite(px) || !std::isfinite(py) || width <= 0 || height <= 0) return;
    editor.px = px, editor.py = py;
    editor.width = width, editor.height = height;
}

void editor_tic(void) {
    if (!editor.started) return;
    update_pointer_ground();
    // Moving the centre by the gap between the pressed point and the pointer keeps the pressed
    // point under the pointer. Resetting the last position stops the pan from counting as
    // movement.
    if ((editor.buttons & EDITOR_BUTTON_MIDDLE) && editor.drag == EDITOR_DRAG_PAN) {
        // The ground point pressed stays under the pointer.
        editor.cx += editor.drag_x - editor.gx;
        editor.cz += editor.drag_z - editor.gz;
        update_pointer_ground();
        editor.last_gx = editor.gx, editor.last_gz = editor.gz;
    }
    float mx = editor.gx - editor.last_gx, mz = editor.gz - editor.last_gz;
    float moved = std::sqrt(mx * mx + mz * mz);
    // The stroke direction becomes a unit vector only when the pointer moved; otherwise it keeps
    // its last value, and travel accumulates.
    if (moved > 0) {
        editor.stroke_dx = mx / moved, editor.stroke_dz = mz / moved;
        editor.stroke_travel += moved;
    }
    if (!editor_read_only()) {
        if (editor.buttons & EDITOR_BUTTON_LEFT) {
            left_hold(editor.gx, editor.gz, mx, mz);
        }
        if (editor.buttons & EDITOR_BUTTON_RIGHT) {
            if (editor.mode == EDITOR_TIMING_GATE) editor_gates_mode_drag(editor.gx, editor.gz);
            if (editor.mode == EDITOR_DECALS)
                editor_decals_mode_hold(EDITOR_BUTTON_RIGHT, editor.gx, editor.gz, 0);
        }
    }
    editor.last_gx = editor.gx, editor.last_gz = editor.gz;
}

// ---- the view ----------------------------------------------------------------------------------

float editor_view_side(void) {
    // The view side is the extent divided by 2 to the power of zoom: zoom 0 shows the whole
    // extent, zoom 1 half of it, and 0 without terrain.
    float s = track_terrain_present() ? terrain.extent : 0;
    return s / exp2f(editor.setting[EDITOR_ZOOM]);
}

// The view side spans the window's height, and width uses the same scale, so wider windows show
// more ground. Example: height 800 and a 400 ft view give 0.5 ft per pixel; the centre pixel maps
// to (cx, cz).
void editor_pixel_to_ground(float px, float py, int width, int height, float *x, float *z) {
    float v = editor_view_side(), h = (float)height;
    *x = (px - (float)width / 2) / h * v + editor.cx;
    *z = (py - h / 2) / h * v + editor.cz;
}

// The inverse of editor_pixel_to_ground; 0 when the view side is 0.
void editor_ground_to_pixel(float x, float z, int width, int height, float *px, float *py) {
    float v = editor_view_side(), h = (float)height;
    *px = v > 0 ? (x - editor.cx) / v * h + (float)width / 2 : 0;
    *py = v > 0 ? (z - editor.cz) / v * h + h / 2 : 0;
}

// Half of 1% of the view side, but at least 0.5 ft. Example: a 400 ft view gives 2 ft.
float editor_pick_radius(void) {
    float v = editor_view_side() * 0.01f;
    return (v > 1 ? v : 1) * 0.5f;
}

// The falloff is 1 inside Focus × Radius and eases down to 0 at the radius; it is 0 at or beyond
// the radius and for NaN. Example: radius 10, focus 0.5, d = 7.5 gives t = 0.5 and 0.5. The
// division is reached only when inner < d < r, so r - inner is positive.
float editor_falloff(float d) {
    float r = editor.setting[EDITOR_RADIUS];
    if (!(d < r)) return 0;
    float inner = editor.setting[EDITOR_FOCUS] * r;
    if (d <= inner) return 1;
    float t = (d - inner) / (r - inner);
    return 1 - t * t * (3 - 2 * t);
}
