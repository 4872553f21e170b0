// Timing Gate mode. A checkpoint is an origin on the racing line with a direction along the
// direction of travel (riders pass it by entering the half-disc ahead of the origin, of the
// direction's length in radius); a starting-gate slot is where a rider lines up, facing its
// angle. Checkpoints are raced in the order of the lap sequences: a new one goes right after
// the selected one (or at the end), in the list and in both laps.
//
//   left press near a slot        moves the slot (its gate object follows)
//   left press near an origin     moves the checkpoint
//   left press near a tip         turns and sizes the checkpoint
//   left press elsewhere          a new checkpoint: from the press, the drag gives its direction
//   right press near a slot       turns the slot toward the pointer
//   "g"                           a new slot at the pointer, facing as the selected slot, or
//                                 toward the first checkpoint
//   "x" / Delete                  removes the slot, else the checkpoint, under the pointer
#include <cmath>

#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "track/track_gates.h"
#include "track/track_gates_edit.h"
#include "track/track_objects.h"

namespace {

float distance2(float x0, float z0, float x1, float z1) {
    return (x1 - x0) * (x1 - x0) + (z1 - z0) * (z1 - z0);
}

int nearest_slot(float x, float z) {
    float best = editor_pick_radius() * editor_pick_radius();
    int pick = -1;
    for (int i = 0; i < gates.slot_count; i++) {
        float d = distance2(x, z, gates.slots[i].pos[0], gates.slots[i].pos[2]);
        if (d <= best) best = d, pick = i;
    }
    return pick;
}

// The checkpoint whose origin (tip = 0) or tip (tip = 1) lies nearest within the pick radius.
int nearest_checkpoint(float x, float z, int tip) {
    float best = editor_pick_radius() * editor_pick_radius();
    int pick = -1;
    for (int i = 0; i < gates.checkpoint_count; i++) {
        const gates_checkpoint *c = &gates.checkpoints[i];
        float px = c->origin[0] + (tip ? c->direction[0] : 0);
        float pz = c->origin[2] + (tip ? c->direction[2] : 0);
        float d = distance2(x, z, px, pz);
        if (d <= best) best = d, pick = i;
    }
    return pick;
}

// The slot angle facing from (x, z) toward (tx, tz): riders face -z at angle 0.
float facing(float x, float z, float tx, float tz) {
    return atan2f(-(tx - x), -(tz - z));
}

void changed(void) {
    editor_changed(EDITOR_DIRTY_GATES);
    editor.gates_changed++;
}

} // namespace

void editor_gates_mode_press(int button, float x, float z) {
    editor.drag = EDITOR_DRAG_NONE;
    int slot = nearest_slot(x, z);
    if (button == EDITOR_BUTTON_RIGHT) {
        if (slot >= 0) {
            editor.slot = editor.drag_index = slot;
            editor.drag = EDITOR_DRAG_SLOT_TURN;
        }
        return;
    }
    int origin = nearest_checkpoint(x, z, 0), tip = nearest_checkpoint(x, z, 1);
    if (slot >= 0) {
        editor.slot = editor.drag_index = slot;
        editor.drag = EDITOR_DRAG_SLOT;
    } else if (origin >= 0) {
        editor.checkpoint = editor.drag_index = origin;
        editor.drag = EDITOR_DRAG_CHECKPOINT;
    } else if (tip >= 0) {
        editor.checkpoint = editor.drag_index = tip;
        editor.drag = EDITOR_DRAG_CHECKPOINT_TIP;
    } else {
        editor.drag = EDITOR_DRAG_CHECKPOINT_NEW;
    }
    editor.drag_x = x, editor.drag_z = z;
}

void editor_gates_mode_drag(float x, float z) {
    int i = editor.drag_index;
    switch (editor.drag) {
    case EDITOR_DRAG_SLOT:
        if (i >= 0 && i < gates.slot_count) {
            track_gates_slot_set(i, x, z, gates.slots[i].angle);
            track_objects_grid_rebuild();
            changed();
        }
        break;
    case EDITOR_DRAG_SLOT_TURN:
        if (i >= 0 && i < gates.slot_count &&
            distance2(x, z, gates.slots[i].pos[0], gates.slots[i].pos[2]) > 0.25f) {
            const gates_slot *s = &gates.slots[i];
            track_gates_slot_set(i, s->pos[0], s->pos[2], facing(s->pos[0], s->pos[2], x, z));
            track_objects_grid_rebuild();
            changed();
        }
        break;
    case EDITOR_DRAG_CHECKPOINT:
        if (i >= 0 && i < gates.checkpoint_count) {
            const gates_checkpoint *c = &gates.checkpoints[i];
            track_gates_checkpoint_set(i, x, z, c->direction[0], c->direction[2]);
            changed();
        }
        break;
    case EDITOR_DRAG_CHECKPOINT_TIP:
        if (i >= 0 && i < gates.checkpoint_count) {
            const gates_checkpoint *c = &gates.checkpoints[i];
            track_gates_checkpoint_set(i, c->origin[0], c->origin[2], x - c->origin[0],
                                       z - c->origin[2]);
            changed();
        }
        break;
    default:
        break;
    }
}

void editor_gates_mode_release(float x, float z) {
    if (editor.drag != EDITOR_DRAG_CHECKPOINT_NEW) return;
    float dx = x - editor.drag_x, dz = z - editor.drag_z;
    if (dx * dx + dz * dz < 1) return; // a click, not a checkpoint
    int c = track_gates_checkpoint_insert(editor.checkpoint, editor.drag_x, editor.drag_z, dx, dz);
    if (c < 0) return;
    editor.checkpoint = c;
    changed();
}

int editor_gates_mode_key(int code, float x, float z) {
    if (code == 'g') {
        float angle = 0;
        if (editor.slot >= 0 && editor.slot < gates.slot_count)
            angle = gates.slots[editor.slot].angle;
        else if (gates.checkpoint_count > 0)
            angle = facing(x, z, gates.checkpoints[0].origin[0], gates.checkpoints[0].origin[2]);
        int s = track_gates_slot_add(x, z, angle);
        if (s >= 0) {
            editor.slot = s;
            track_objects_grid_rebuild();
            changed();
        }
        return 1;
    }
    if (code == 'x' || code == 127) {
        int slot = nearest_slot(x, z);
        int cp = nearest_checkpoint(x, z, 0);
        if (cp < 0) cp = nearest_checkpoint(x, z, 1);
        if (slot >= 0) {
            track_gates_slot_remove(slot);
            editor.slot = -1;
            editor.statue = -1; // statues after the gate object moved down
            changed();
        } else if (cp >= 0) {
            track_gates_checkpoint_remove(cp);
            editor.checkpoint = -1;
            changed();
        }
        return 1;
    }
    return 0;
}
