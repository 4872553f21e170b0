// Editing objects in place: moves, removals and re-seating on changed ground.
#include "track/track_objects_edit.h"

#include <cstring>

#include "base/zv_alloc.h"
#include "data/data_shape.h"
#include "track/track_gates.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

namespace {

// A starting gate's board stands upright until the drop (the race's hinge angle at rest).
const float GATE_REST_HINGE = 0.5890486f;

// Without terrain the ground is at 0, the same as in the loader.
float ground(float x, float z) {
    return track_terrain_present() ? track_terrain_height(x, z) : 0.0f;
}

int inside(float x, float z, float x0, float z0, float x1, float z1) {
    return x >= x0 && x <= x1 && z >= z0 && z <= z1;
}

// Stands statue i on the ground at its position again.
void reseat_statue(int i) {
    track_statue *s = &objects.statues[i];
    s->y = ground(s->x, s->z) + s->height;
    if (s->gate) return; // a gate keeps its board's turn: the race may have dropped it
    // The orientation is worked out again from the angle at the new spot, and draw_rot is reset to
    // match; a camera-facing statue turns again on the next track_statues_face_camera pass.
    s->facing = track_statue_orientation(s->x, s->z, s->angle, s->rot);
    memcpy(s->draw_rot, s->rot, sizeof s->rot);
}

} // namespace

// memmove keeps the statues in order, so every later index drops by one. The gate slots follow
// that shift, and a slot that pointed at the removed statue gets -1. The object grid keeps the old
// indices until it is rebuilt.
int track_statue_remove(int index) {
    if (index < 0 || index >= objects.statue_count) return 0;
    track_statue *s = &objects.statues[index];
    zv_free(s->model);
    zv_free(s->texture);
    zv_free(s->shape_name);
    data_shape_free(s->shape);
    memmove(s, s + 1, sizeof *s * (size_t)(objects.statue_count - index - 1));
    objects.statue_count--;
    for (int i = 0; i < gates.slot_count; i++) {
        if (gates.slots[i].object == index)
            gates.slots[i].object = -1;
        else if (gates.slots[i].object > index)
            gates.slots[i].object--;
    }
    return 1;
}

void track_statue_move(int index, float x, float z) {
    if (index < 0 || index >= objects.statue_count) return;
    track_statue *s = &objects.statues[index];
    s->x = x, s->z = z;
    reseat_statue(index);
}

// Does nothing for a statue that is not a gate or for a bad index.
void track_statue_gate_stand(int index) {
    if (index >= 0 && index < objects.statue_count && objects.statues[index].gate)
        track_statue_gate_turn(index, GATE_REST_HINGE);
}

// The record stays in place, made empty, so billboard_count and every other index stay unchanged.
void track_billboard_remove(int index) {
    if (index < 0 || index >= objects.billboard_count) return;
    track_billboard *b = &objects.billboards[index];
    zv_free(b->name);
    b->name = nullptr;
    b->texture = 0;
    b->size = 0;
    b->from_file = 0;
}

void track_billboard_move(int index, float x, float z) {
    if (index < 0 || index >= objects.billboard_count) return;
    track_billboard *b = &objects.billboards[index];
    b->x = x, b->z = z;
    b->y = ground(x, z) + b->height;
}

// Only the counts are reset; the arrays and their capacities are kept for the decals added next.
void track_decals_clear(void) {
    objects.decal_count = 0;
    for (int c = 0; c < OBJECTS_GRID * OBJECTS_GRID; c++)
        objects.decal_bucket_count[c] = 0;
}

// The box includes its edges. Statues and billboards keep their height above the ground, while
// gate slots and checkpoint origins sit right on it. The grid is rebuilt last so that it sees the
// updated statues.
void track_objects_reseat(float x0, float z0, float x1, float z1) {
    for (int i = 0; i < objects.statue_count; i++)
        if (inside(objects.statues[i].x, objects.statues[i].z, x0, z0, x1, z1)) reseat_statue(i);
    for (int i = 0; i < objects.billboard_count; i++) {
        track_billboard *b = &objects.billboards[i];
        if (inside(b->x, b->z, x0, z0, x1, z1)) b->y = ground(b->x, b->z) + b->height;
    }
    for (int i = 0; i < gates.slot_count; i++) {
        gates_slot *s = &gates.slots[i];
        if (inside(s->pos[0], s->pos[2], x0, z0, x1, z1)) s->pos[1] = ground(s->pos[0], s->pos[2]);
    }
    for (int i = 0; i < gates.checkpoint_count; i++) {
        gates_checkpoint *c = &gates.checkpoints[i];
        if (inside(c->origin[0], c->origin[2], x0, z0, x1, z1))
            c->origin[1] = ground(c->origin[0], c->origin[2]);
    }
    track_objects_grid_rebuild();
}
