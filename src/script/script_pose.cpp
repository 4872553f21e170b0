// Statue bone poses: set directly, or from pose sequences a script builds once (frames of bone
// centres and rotations over one set of rest centres) and plays by time in frames, blending
// between neighbouring frames. Sequences live in the context's capped memory and go with it.
#include <cmath>
#include <cstring>

#include "script/script_internal.h"
#include "track/track_objects.h"

namespace {

// Each sequence owns one float block from create_pose_sequence, and all three pointers point into
// it: rest first, then every frame's centres, then every frame's rotations. For example, 2 frames
// of 3 bones take 9 + 18 + 54 = 81 floats.
struct pose_sequence {
    int frames, bones;
    float *rest;   // bones x 3
    float *centre; // frames x bones x 3
    float *rot;    // frames x bones x 9, row-major
};

// Sequences are only ever appended. A sequence's id is its place in seq, so ids stay valid until
// script_poses_free zeroes the table.
struct pose_table {
    pose_sequence seq[SCRIPT_MAX_SEQUENCES];
    int count;
};
pose_table g_poses;

// pose_statue and the sequences accept up to SCRIPT_MAX_BONES bones and copy them into the
// statue's pose, so both limits must be the same number.
static_assert((int)SCRIPT_MAX_BONES == (int)OBJECTS_POSE_BONES, "statue poses and sequences agree");

// Negative ids and ids not yet created give null, and every caller then returns 0.
const pose_sequence *sequence_at(int i) {
    return i >= 0 && i < g_poses.count ? &g_poses.seq[i] : nullptr;
}

// Returns the new sequence's id, or -1 when the table is full, a count is out of range, or the
// memory is refused.
duk_ret_t create_pose_sequence(duk_context *ctx) {
    int frames = script_arg_int(ctx, 0), bones = script_arg_int(ctx, 1);
    if (g_poses.count >= SCRIPT_MAX_SEQUENCES || frames < 1 || bones < 1 ||
        bones > SCRIPT_MAX_BONES)
        return script_return_number(ctx, -1);
    // Each bone needs 12 floats per frame: 3 for the centre and 9 for the rotation. Only one set
    // of 3 rest floats per bone is shared by all frames. For example, 10 frames of 4 bones need 12
    // + 480 = 492 floats.
    size_t per_frame = (size_t)bones * 12, total = (size_t)bones * 3 + (size_t)frames * per_frame;
    // A sequence larger than the whole capped heap is refused before any allocation is tried.
    if (total > (size_t)SCRIPT_HEAP_CAP / sizeof(float)) return script_return_number(ctx, -1);
    float *block = (float *)script_heap_alloc(nullptr, total * sizeof(float));
    if (!block) return script_return_number(ctx, -1);
    // The count grows only in the return below, so a refused or failed creation leaves the table
    // as it was.
    pose_sequence &s = g_poses.seq[g_poses.count];
    s.frames = frames, s.bones = bones;
    s.rest = block;
    s.centre = block + (size_t)bones * 3;
    s.rot = s.centre + (size_t)frames * bones * 3;
    // Only the rest and centre parts are zeroed here, because the loop below fills every rotation.
    memset(block, 0, ((size_t)bones * 3 + (size_t)frames * bones * 3) * sizeof(float));
    // Each of the frames × bones rotations starts as the identity, so a fresh sequence poses every
    // bone unrotated at the origin.
    for (size_t k = 0; k < (size_t)frames * bones; k++) {
        static const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(s.rot + k * 9, identity, sizeof identity);
    }
    // The post-increment hands out the old count as the id.
    return script_return_number(ctx, g_poses.count++);
}

// Sets one bone's rest centre. It is shared by every frame and is copied to the statue on each
// pose_statue_from_sequence.
duk_ret_t set_pose_sequence_rest(duk_context *ctx) {
    const pose_sequence *s = sequence_at(script_arg_int(ctx, 0));
    int bone = script_arg_int(ctx, 1);
    float c[3];
    script_arg_array(ctx, 2, c, 3);
    if (!s || bone < 0 || bone >= s->bones || !script_finite(c, 3))
        return script_return_number(ctx, 0);
    memcpy(s->rest + bone * 3, c, sizeof c);
    return script_return_number(ctx, 1);
}

// Fills one bone of one frame. Frames that are never set keep zero centres and identity rotations.
duk_ret_t set_pose_sequence_frame(duk_context *ctx) {
    const pose_sequence *s = sequence_at(script_arg_int(ctx, 0));
    int frame = script_arg_int(ctx, 1), bone = script_arg_int(ctx, 2);
    float c[3], r[9];
    script_arg_array(ctx, 3, c, 3);
    script_arg_array(ctx, 4, r, 9);
    if (!s || frame < 0 || frame >= s->frames || bone < 0 || bone >= s->bones ||
        !script_finite(c, 3) || !script_finite(r, 9))
        return script_return_number(ctx, 0);
    // The slot is counted frame-major. For example, with 4 bones, frame 2 bone 1 gives k = 9,
    // which means centre floats 27..29 and rotation floats 81..89.
    size_t k = (size_t)frame * s->bones + bone;
    memcpy(s->centre + k * 3, c, sizeof c);
    memcpy(s->rot + k * 9, r, sizeof r);
    return script_return_number(ctx, 1);
}

// Poses a statue directly from three arrays. The statue is named by its script index, which
// script_statue_at maps onto the track's list.
duk_ret_t pose_statue(duk_context *ctx) {
    int statue = script_statue_at(script_arg_int(ctx, 0));
    int bones = script_arg_int(ctx, 1);
    // Read in full whatever the bone count, as the arrays' owners expect.
    float c[SCRIPT_MAX_BONES * 3], t[SCRIPT_MAX_BONES * 3], r[SCRIPT_MAX_BONES * 9];
    script_arg_array(ctx, 2, c, SCRIPT_MAX_BONES * 3);
    script_arg_array(ctx, 3, t, SCRIPT_MAX_BONES * 3);
    script_arg_array(ctx, 4, r, SCRIPT_MAX_BONES * 9);
    // Only the first bones entries of each array must be finite. Entries past them are read but
    // never used.
    if (statue < 0 || bones < 1 || bones > SCRIPT_MAX_BONES || !script_finite(c, bones * 3) ||
        !script_finite(t, bones * 3) || !script_finite(r, bones * 9))
        return script_return_number(ctx, 0);
    // When no pose is returned for this statue and bone count, the native returns 0 and writes
    // nothing.
    track_statue_pose *p = track_statue_pose_get(statue, bones);
    if (!p) return script_return_number(ctx, 0);
    memcpy(p->rest, c, sizeof(float) * bones * 3);
    memcpy(p->centre, t, sizeof(float) * bones * 3);
    memcpy(p->rot, r, sizeof(float) * bones * 9);
    return script_return_number(ctx, 1);
}

// Time is counted in frames and may be fractional. NaN is refused, while infinities clamp to the
// first or last frame below.
duk_ret_t pose_statue_from_sequence(duk_context *ctx) {
    int statue = script_statue_at(script_arg_int(ctx, 0));
    const pose_sequence *s = sequence_at(script_arg_int(ctx, 1));
    double time = script_arg_number(ctx, 2);
    if (statue < 0 || !s || std::isnan(time)) return script_return_number(ctx, 0);
    track_statue_pose *p = track_statue_pose_get(statue, s->bones);
    if (!p) return script_return_number(ctx, 0);
    int n = s->bones, t = 0;
    double f = 0;
    // Times at or before 0 give frame 0, and times at or after the last frame give the last frame.
    // Only times strictly between take a fraction, so the next frame t + 1 is read only when it
    // exists. With a single frame, any time gives frame 0.
    if (time <= 0) {
        t = 0;
    } else if (time >= s->frames - 1) {
        t = s->frames - 1;
    } else {
        // For example, 5 frames at time 2.25 give t = 2 and f = 0.25, so each value is c2 + 0.25 ×
        // (c3 − c2).
        t = (int)std::floor(time);
        f = time - t;
    }
    const float *c0 = s->centre + (size_t)t * n * 3, *r0 = s->rot + (size_t)t * n * 9;
    if (f > 0) {
        const float *c1 = c0 + (size_t)n * 3, *r1 = r0 + (size_t)n * 9;
        for (int k = 0; k < n * 3; k++)
            p->centre[k] = (float)(c0[k] + (c1[k] - c0[k]) * f);
        // Rotations are mixed element by element, with the same linear weight as the centres.
        for (int k = 0; k < n * 9; k++)
            p->rot[k] = (float)(r0[k] + (r1[k] - r0[k]) * f);
    } else {
        memcpy(p->centre, c0, sizeof(float) * n * 3);
        memcpy(p->rot, r0, sizeof(float) * n * 9);
    }
    // Rest centres are copied whole on every call, whatever the time.
    memcpy(p->rest, s->rest, sizeof(float) * n * 3);
    return script_return_number(ctx, 1);
}

} // namespace

// Once the count is zero, every sequence id handed out earlier reads as out of range.
void script_poses_free(void) {
    // The blocks belong to the context's memory, which the caller releases.
    memset(&g_poses, 0, sizeof g_poses);
}

// Each entry holds the script name, the function and the argument count it is registered with. The
// null entry ends the table for anyone walking it.
const script_native script_pose_natives[] = {
    {"pose_statue", pose_statue, 5},
    {"create_pose_sequence", create_pose_sequence, 2},
    {"set_pose_sequence_rest", set_pose_sequence_rest, 3},
    {"set_pose_sequence_frame", set_pose_sequence_frame, 5},
    {"pose_statue_from_sequence", pose_statue_from_sequence, 3},
    {nullptr, nullptr, 0},
};
