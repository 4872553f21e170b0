// Changing the loaded timing gates in place (the track editor): checkpoints and starting-gate
// slots added, moved and removed, with the lap sequences and the gate objects kept in step.
#pragma once

// Recounts the lap lengths and decides validity as the reader does; returns gates.valid.
int track_gates_validate(void);
// A checkpoint with origin (x, z) on the ground and direction (dx, dz) (its length is the
// direction's). It goes after checkpoint `after` (-1: at the end) in the checkpoint list and, in
// both lap sequences, right after the first reference to `after` (at the end of each when there
// is none). Returns its index, -1 when the list is full or the direction is empty.
int track_gates_checkpoint_insert(int after, float x, float z, float dx, float dz);
// Moves a checkpoint's origin, and sets its direction (length follows).
void track_gates_checkpoint_set(int index, float x, float z, float dx, float dz);
// Removes a checkpoint and every reference to it; later checkpoints are renumbered.
int track_gates_checkpoint_remove(int index);
// A starting-gate slot at (x, z) facing `angle` with the default gate object; -1 when full.
int track_gates_slot_add(float x, float z, float angle);
// Moves a slot (its gate object follows).
void track_gates_slot_set(int index, float x, float z, float angle);
// Removes a slot and its gate object.
int track_gates_slot_remove(int index);
