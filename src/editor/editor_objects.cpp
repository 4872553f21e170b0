// Billboards and Statues modes.
//
//   left press near one           selects it (its picture is the one new billboards get) and
//                                 the drag moves it
//   "d"                           a copy of the selected one at the pointer; its angle follows
//                                 "Orientation" (the selected one's, random, or the pointer's
//                                 last direction)
//   "x" / Delete                  removes those under the pointer
//   "n" (billboards)              the next of the track's billboard pictures
//   "i" (statues)                 spaces the statues after the selected one evenly up to the
//                                 last one
//
// Only the objects of the track's own files are picked: the starting-gate objects move with
// their slots, and the billboards made before the file's (roost, flaggers) are not the editor's.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "track/track_objects.h"
#include "track/track_objects_edit.h"

namespace {

float distance2(float x0, float z0, float x1, float z1) {
    return (x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0);
}

int same_name(const char *a, const char *b) {
    return (!a && !b) || (a && b && strcmp(a, b) == 0);
}

int pickable_statue(int i) {
    return objects.statues[i].from_file && !objects.statues[i].gate;
}

int pickable_billboard(int i) {
    return objects.billboards[i].from_file && objects.billboards[i].name;
}

// A number in [0, 1) from the editor's own generator.
float next_random(void) {
    editor.rng = editor.rng * 1664525u + 1013904223u;
    return (float)(editor.rng >> 8) / 16777216.0f;
}

// An angle for a new statue or decal by the "Orientation" choice, keeping the class of the one
// copied (upright below -2 pi, camera-facing from 3.25, else tilted to the ground).
float new_angle(float copied) {
    int how = editor.choice[EDITOR_ORIENTATION];
    if (how == EDITOR_ORIENT_COPY || copied >= 3.25f) return copied;
    const float pi = 3.14159265f;
    float turn = how == EDITOR_ORIENT_RANDOM ? next_random() * 2 * pi - pi
                                             : atan2f(editor.stroke_dx, editor.stroke_dz);
    return copied <= -2 * pi ? turn - 4 * pi : turn;
}

// The picture of billboard i as its file names it (with the tint).
void billboard_picture(int i) {
    const track_billboard *b = &objects.billboards[i];
    if (b->colour[0] == 255 && b->colour[1] == 255 && b->colour[2] == 255)
        snprintf(editor.billboard_name, sizeof editor.billboard_name, "%s", b->name);
    else
        snprintf(editor.billboard_name, sizeof editor.billboard_name, "#%02x%02x%02x#%s",
                 b->colour[0], b->colour[1], b->colour[2], b->name);
    editor.billboard_size = b->size, editor.billboard_aspect = b->aspect;
    editor.billboard_height = b->height;
}

int nearest_statue(float x, float z) {
    float best = editor_pick_radius() * editor_pick_radius();
    int pick = -1;
    for (int i = 0; i < objects.statue_count; i++) {
        float d = distance2(x, z, objects.statues[i].x, objects.statues[i].z);
        if (pickable_statue(i) && d <= best) best = d, pick = i;
    }
    return pick;
}

int nearest_billboard(float x, float z) {
    float best = editor_pick_radius() * editor_pick_radius();
    int pick = -1;
    for (int i = 0; i < objects.billboard_count; i++) {
        float d = distance2(x, z, objects.billboards[i].x, objects.billboards[i].z);
        if (pickable_billboard(i) && d <= best) best = d, pick = i;
    }
    return pick;
}

} // namespace

void editor_objects_mode_start(void) {
    editor.billboard_name[0] = 0;
    editor.billboard_size = 4, editor.billboard_aspect = 1, editor.billboard_height = 0;
    for (int i = 0; i < objects.billboard_count; i++)
        if (pickable_billboard(i)) {
            billboard_picture(i);
            break;
        }
}

void editor_billboards_mode_press(float x, float z) {
    int b = nearest_billboard(x, z);
    if (b < 0) return;
    editor.billboard = editor.drag_index = b;
    editor.drag = EDITOR_DRAG_BILLBOARD;
    billboard_picture(b);
}

void editor_statues_mode_press(float x, float z) {
    int s = nearest_statue(x, z);
    if (s < 0) return;
    editor.statue = editor.drag_index = s;
    editor.drag = EDITOR_DRAG_STATUE;
}

void editor_objects_mode_drag(float x, float z) {
    int i = editor.drag_index;
    if (editor.drag == EDITOR_DRAG_STATUE && i >= 0 && i < objects.statue_count) {
        track_statue_move(i, x, z);
        track_objects_grid_rebuild();
        editor_changed(EDITOR_DIRTY_STATUES);
    } else if (editor.drag == EDITOR_DRAG_BILLBOARD && i >= 0 && i < objects.billboard_count) {
        track_billboard_move(i, x, z);
        editor_changed(EDITOR_DIRTY_BILLBOARDS);
    }
}

int editor_billboards_mode_key(int code, float x, float z) {
    if (code == 'd') {
        if (!editor.billboard_name[0]) return 1;
        int b = track_billboard_add(x, editor.billboard_height, z, editor.billboard_size,
                                    editor.billboard_aspect, editor.billboard_name);
        if (b >= 0) {
            objects.billboards[b].from_file = 1;
            editor.billboard = b;
            editor_changed(EDITOR_DIRTY_BILLBOARDS);
        }
        return 1;
    }
    if (code == 'x' || code == 127) {
        float r2 = editor_pick_radius() * editor_pick_radius();
        for (int i = 0; i < objects.billboard_count; i++)
            if (pickable_billboard(i) &&
                distance2(x, z, objects.billboards[i].x, objects.billboards[i].z) <= r2) {
                track_billboard_remove(i);
                editor_changed(EDITOR_DIRTY_BILLBOARDS);
                if (editor.billboard == i) editor.billboard = -1;
            }
        return 1;
    }
    if (code == 'n') {
        // The next billboard (in file order, wrapping) whose picture differs from the current.
        int n = objects.billboard_count, start = editor.billboard >= 0 ? editor.billboard : -1;
        char current[EDITOR_NAME_MAX];
        snprintf(current, sizeof current, "%s", editor.billboard_name);
        for (int step = 1; step <= n; step++) {
            int i = ((start + step) % n + n) % n;
            if (!pickable_billboard(i)) continue;
            billboard_picture(i);
            editor.billboard = i;
            if (strcmp(current, editor.billboard_name) != 0) break;
        }
        editor_set_status("%s", editor.billboard_name);
        return 1;
    }
    return 0;
}

int editor_statues_mode_key(int code, float x, float z) {
    int sel = editor.statue;
    if (sel >= objects.statue_count) sel = editor.statue = -1;
    if (code == 'd') {
        if (sel < 0) {
            editor_set_status("No statue selected");
            return 1;
        }
        const track_statue s = objects.statues[sel]; // the table may move as it grows
        int i =
            track_statue_add(x, s.height, z, new_angle(s.angle), s.model ? s.model : "null",
                             s.texture ? s.texture : "null", s.shape_name ? s.shape_name : "null");
        if (i >= 0) {
            objects.statues[i].from_file = 1;
            editor.statue = i;
            track_objects_grid_rebuild();
            editor_changed(EDITOR_DIRTY_STATUES);
        }
        return 1;
    }
    if (code == 'x' || code == 127) {
        int first = 0;
        while (first < objects.statue_count && !objects.statues[first].from_file)
            first++;
        float r2 = editor_pick_radius() * editor_pick_radius();
        int removed = 0;
        for (int i = objects.statue_count - 1; i >= first; i--)
            if (distance2(x, z, objects.statues[i].x, objects.statues[i].z) <= r2) {
                track_statue_remove(i);
                removed = 1;
                // The selection follows its statue down the table, or goes with it.
                if (editor.statue == i) editor.statue = -1;
                if (editor.statue > i) editor.statue--;
            }
        if (removed) {
            track_objects_grid_rebuild();
            editor_changed(EDITOR_DIRTY_STATUES);
        }
        return 1;
    }
    if (code == 'i') {
        editor_statue_interpolate();
        return 1;
    }
    return 0;
}

void editor_statue_interpolate(void) {
    int sel = editor.statue, last = objects.statue_count - 1;
    if (sel < 0 || sel >= last) return;
    const track_statue *a = &objects.statues[sel];
    for (int i = sel + 1; i <= last; i++)
        if (!same_name(objects.statues[i].model, a->model) ||
            !same_name(objects.statues[i].texture, a->texture)) {
            editor_set_status("Bad match for interpolate!");
            return;
        }
    float x0 = a->x, z0 = a->z, x1 = objects.statues[last].x, z1 = objects.statues[last].z;
    for (int i = sel + 1; i < last; i++) {
        float t = (float)(i - sel) / (float)(last - sel);
        objects.statues[i].height = 0;
        track_statue_move(i, x0 + (x1 - x0) * t, z0 + (z1 - z0) * t);
    }
    track_objects_grid_rebuild();
    editor_changed(EDITOR_DIRTY_STATUES);
}
