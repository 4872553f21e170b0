// Editing timing gates: the checkpoint list, the two lap sequences and the starting-gate slots.
#include "track/track_gates_edit.h"

#include <cmath>
#include <cstring>

#include "base/zv_alloc.h"
#include "track/track_gates.h"
#include "track/track_objects.h"
#include "track/track_objects_edit.h"
#include "track/track_terrain.h"

namespace {

// Height of the terrain at (x, z), or 0 when no terrain is loaded, so slots and checkpoints can
// also be placed on a flat track.
float ground(float x, float z) {
    return track_terrain_present() ? track_terrain_height(x, z) : 0.0f;
}

// Counts the unmarked references (those below GATES_MARK); with no checkpoints, every reference
// counts. Example: {0, 100001, 2} with three checkpoints gives 2.
int lap_length(const int *refs, int n) {
    int length = 0;
    for (int i = 0; i < n; i++)
        if (refs[i] < GATES_MARK || gates.checkpoint_count == 0) length++;
    return length;
}

// Inserts reference r at position at of the sequence array (first lap then normal lap).
void sequence_insert(int at, int r) {
    // Shifts the entries from at to the end of both sequences one place right. The caller makes
    // sure the array has room, and it increments the count of the lap it inserted into afterwards.
    int total = gates.first_count + gates.normal_count;
    memmove(gates.sequence + at + 1, gates.sequence + at, sizeof(int) * (size_t)(total - at));
    gates.sequence[at] = r;
}

// Where a new reference goes in the lap [start, start + count): after the first reference to
// checkpoint `after`, else at the end.
int insert_point(int start, int count, int after) {
    // The remainder strips a mark, so a marked reference to `after` also serves as the anchor. An
    // `after` of -1 never matches and gives the end of the lap.
    for (int i = start; i < start + count; i++)
        if (after >= 0 && gates.sequence[i] % GATES_MARK == after) return i + 1;
    return start + count;
}

// The gate object of a slot stands 3 ft ahead of the riders, as the reader places it.
void place_slot_object(const gates_slot *s) {
    // Slots with no gate object, or with an index beyond the statues, are left alone.
    if (s->object < 0 || s->object >= objects.statue_count) return;
    track_statue *o = &objects.statues[s->object];
    float x = s->pos[0] - 3.0f * sinf(s->angle), z = s->pos[2] - 3.0f * cosf(s->angle);
    // The object's height is the slot's height above the ground at the object's own spot. Angle 0
    // puts the object at (x, z - 3).
    o->height = s->pos[1] - ground(x, z);
    o->angle = s->angle;
    track_statue_move(s->object, x, z);
    track_statue_gate_stand(s->object);
}

} // namespace

int track_gates_validate(void) {
    int f = gates.first_count, n = gates.normal_count;
    gates.first_length = lap_length(gates.sequence, f);
    gates.normal_length = lap_length(gates.sequence + f, n);
    // At least one checkpoint must exist, and each sequence needs more than two references, more
    // than two of them unmarked. Example: a first lap {0, 100001, 2} has length 2 and fails.
    gates.valid = gates.checkpoint_count >= 1 && f > 2 && n > 2 && gates.first_length > 2 &&
                  gates.normal_length > 2;
    return gates.valid;
}

int track_gates_checkpoint_insert(int after, float x, float z, float dx, float dz) {
    float length = std::sqrt(dx * dx + dz * dz);
    // All checks come before any change, so a refusal leaves the list and both sequences
    // untouched. !(length > 0) also refuses a NaN direction, and the sum of x, z and length is not
    // finite when any part is infinite or NaN.
    if (gates.checkpoint_count >= GATES_CHECKPOINTS_MAX || !(length > 0) ||
        !std::isfinite(x + z + length) || gates.first_count >= GATES_LAP_MAX ||
        gates.normal_count >= GATES_LAP_MAX)
        return -1;
    // An `after` past the end of the list means the end, like -1.
    if (after >= gates.checkpoint_count) after = -1;
    int index = after < 0 ? gates.checkpoint_count : after + 1;
    memmove(&gates.checkpoints[index + 1], &gates.checkpoints[index],
            sizeof(gates_checkpoint) * (size_t)(gates.checkpoint_count - index));
    gates.checkpoint_count++;
    int total = gates.first_count + gates.normal_count;
    for (int i = 0; i < total; i++) {
        int cp = gates.sequence[i] % GATES_MARK, mark = gates.sequence[i] - cp;
        // References to the new index and later ones move up one and keep their mark: with index
        // 2, reference 100003 becomes 100004. The anchor `after` is below index, so it stays as it
        // is.
        if (gates.sequence[i] >= 0 && cp >= index) gates.sequence[i] = cp + 1 + mark;
    }
    int at = insert_point(0, gates.first_count, after);
    sequence_insert(at, index);
    gates.first_count++;
    // The normal lap starts after the already enlarged first lap, so first_count must be
    // incremented before this search.
    at = insert_point(gates.first_count, gates.normal_count, after);
    sequence_insert(at, index);
    gates.normal_count++;
    // Zeroes the new entry, flag included, before set fills in origin, direction and length.
    memset(&gates.checkpoints[index], 0, sizeof(gates_checkpoint));
    track_gates_checkpoint_set(index, x, z, dx, dz);
    track_gates_validate();
    return index;
}

void track_gates_checkpoint_set(int index, float x, float z, float dx, float dz) {
    if (index < 0 || index >= gates.checkpoint_count) return;
    gates_checkpoint *c = &gates.checkpoints[index];
    float length = std::sqrt(dx * dx + dz * dz);
    // A zero, NaN or infinite input is ignored, and the checkpoint keeps its old values.
    if (!(length > 0) || !std::isfinite(x + z + length)) return;
    c->origin[0] = x, c->origin[1] = ground(x, z), c->origin[2] = z;
    c->direction[0] = dx, c->direction[1] = 0, c->direction[2] = dz;
    c->length = length;
}

int track_gates_checkpoint_remove(int index) {
    if (index < 0 || index >= gates.checkpoint_count) return 0;
    memmove(&gates.checkpoints[index], &gates.checkpoints[index + 1],
            sizeof(gates_checkpoint) * (size_t)(gates.checkpoint_count - index - 1));
    gates.checkpoint_count--;
    // Compacts the sequence in place, dropping references to index (marked or not) and moving
    // later ones down one; first records how many survivors came from the first lap. Example:
    // first {0,1,2} and normal {1,2}, removing 1, give first {0,1} and normal {1}.
    int out = 0, first = 0, total = gates.first_count + gates.normal_count;
    for (int i = 0; i < total; i++) {
        int r = gates.sequence[i], cp = r % GATES_MARK, mark = r - cp;
        if (i == gates.first_count) first = out;
        if (r >= 0 && cp == index) continue;
        gates.sequence[out++] = r >= 0 && cp > index ? cp - 1 + mark : r;
    }
    // With an empty normal lap the loop never reaches first_count, so every survivor belongs to
    // the first lap.
    if (gates.first_count == total) first = out;
    gates.normal_count = out - first;
    gates.first_count = first;
    track_gates_validate();
    return 1;
}

int track_gates_slot_add(float x, float z, float angle) {
    // Refused without change when the table is full or any input is not finite.
    if (gates.slot_count >= GATES_SLOTS_MAX || !std::isfinite(x + z + angle)) return -1;
    gates_slot *s = &gates.slots[gates.slot_count];
    memset(s, 0, sizeof *s);
    s->pos[0] = x, s->pos[1] = ground(x, z), s->pos[2] = z;
    s->angle = track_gates_wrap_angle(angle);
    s->object = -1;
    // The board stands on the ground at its own spot, three feet behind the slot.
    float ox = x - 3.0f * sinf(s->angle), oz = z - 3.0f * cosf(s->angle);
    // The slot's names stay null from the memset, which the header reads as the default gate
    // object.
    s->object = track_statue_gate_create("@startgate.jm", "@startgate.ppm", "@startgate.shp", ox,
                                         0.0f, oz, s->angle);
    // Returns the new slot's index, then counts it.
    return gates.slot_count++;
}

void track_gates_slot_set(int index, float x, float z, float angle) {
    if (index < 0 || index >= gates.slot_count || !std::isfinite(x + z + angle)) return;
    gates_slot *s = &gates.slots[index];
    s->pos[0] = x, s->pos[1] = ground(x, z), s->pos[2] = z;
    // The names and the gate object stay. Only the position, its ground height and the angle
    // change, and the object is moved to match.
    s->angle = track_gates_wrap_angle(angle);
    place_slot_object(s);
}

int track_gates_slot_remove(int index) {
    if (index < 0 || index >= gates.slot_count) return 0;
    gates_slot *s = &gates.slots[index];
    // The slot's statue goes first, then its names. The later slots then shift down one place, so
    // slot indices above index drop by one.
    if (s->object >= 0) track_statue_remove(s->object);
    zv_free(s->model);
    zv_free(s->texture);
    zv_free(s->shape);
    memmove(s, s + 1, sizeof *s * (size_t)(gates.slot_count - index - 1));
    gates.slot_count--;
    // The object grid is rebuilt because a statue was removed.
    track_objects_grid_rebuild();
    return 1;
}
