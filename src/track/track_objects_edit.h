// Changing the loaded track's objects in place (the track editor): moving and removing statues
// and billboards, replacing the decals, and standing everything on the ground again after the
// ground changed under it. Removals keep every index other code holds valid.
#pragma once

// Removes statue `index` and frees what it owns; later statues move down one place and the
// starting-gate slots that refer to them follow. The caller rebuilds the object grid. 1 when
// removed.
int track_statue_remove(int index);
// Moves a statue to (x, z) (its height above the ground kept) and orients it there again; a
// starting-gate object keeps its board's turn.
void track_statue_move(int index, float x, float z);
// A starting-gate object's board stands up again, turned to the object's angle.
void track_statue_gate_stand(int index);
// Empties a billboard record: it is no longer drawn or written, and the indices of the others
// (held by flaggers and scripts) stay as they are.
void track_billboard_remove(int index);
void track_billboard_move(int index, float x, float z);
// Forgets every decal (the caller adds the new set with track_decal_add).
void track_decals_clear(void);
// Statues, billboards, starting-gate slots and checkpoint origins standing inside the box
// (x0..x1, z0..z1, feet) take the ground height there again, statues their tilt too; the object
// grid is rebuilt.
void track_objects_reseat(float x0, float z0, float x1, float z1);
