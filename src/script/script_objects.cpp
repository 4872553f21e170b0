// Natives that add, find, move, size and colour the track's billboards and statues. A script's
// index 0 is the first object of the track's own file (the roost particles, flaggers and gate
// objects made before it are out of reach), followed by those scripts added. Objects are added
// only while the script loads; moves take effect in the next frame.
#include <cmath>
#include <cstring>
#include <strings.h>

#include "script/script_internal.h"
#include "track/track_modified.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

namespace {

const double ADD_WORK = SCRIPT_CHECK_WORK / 128.0;

// A statue moved by a script marks the track changed, as the editor's moves do.
duk_ret_t moved(duk_context *ctx, int ok) {
    if (ok) track_modified |= TRACK_MODIFIED_ALL;
    return script_return_number(ctx, ok);
}

float ground(float x, float z) {
    return track_terrain_present() ? track_terrain_height(x, z) : 0.0f;
}

// Names of the files objects use: at most the length the track's files allow.
const char *name_arg(duk_context *ctx, duk_idx_t i) {
    const char *s = script_arg_string(ctx, i);
    return strlen(s) < OBJECTS_NAME_MAX ? s : nullptr;
}

// The name a billboard's picture is known by: after its "#RRGGBB#" tint.
const char *untinted(const char *name) {
    if (name[0] == '#' && strlen(name) >= 8 && name[7] == '#') return name + 8;
    return name;
}

int same(const char *a, const char *b) {
    return a && b && strcasecmp(a, b) == 0;
}

duk_ret_t move_statue(duk_context *ctx) {
    int s = script_statue_at(script_arg_int(ctx, 0));
    float v[4];
    for (int k = 0; k < 4; k++)
        v[k] = script_float(script_arg_number(ctx, k + 1));
    return moved(ctx, s >= 0 && track_statue_reposition(s, v[0], v[1], v[2], v[3]));
}

duk_ret_t move_statue_absolute(duk_context *ctx) {
    int s = script_statue_at(script_arg_int(ctx, 0));
    float v[3], rot[9];
    for (int k = 0; k < 3; k++)
        v[k] = script_float(script_arg_number(ctx, k + 1));
    script_arg_array(ctx, 4, rot, 9);
    return moved(ctx, s >= 0 && track_statue_place(s, v[0], v[1], v[2], rot));
}

// Reads the billboard index and n numbers after it; null when out of reach or not all finite.
track_billboard *billboard_args(duk_context *ctx, float *v, int n) {
    int b = script_billboard_at(script_arg_int(ctx, 0));
    for (int k = 0; k < n; k++)
        v[k] = script_float(script_arg_number(ctx, k + 1));
    return b >= 0 && script_finite(v, n) ? &objects.billboards[b] : nullptr;
}

duk_ret_t move_billboard(duk_context *ctx) {
    float v[3];
    track_billboard *b = billboard_args(ctx, v, 3);
    if (!b) return script_return_number(ctx, 0);
    b->x = v[0], b->z = v[2], b->height = v[1];
    b->y = ground(v[0], v[2]) + v[1];
    return script_return_number(ctx, 1);
}

duk_ret_t move_billboard_absolute(duk_context *ctx) {
    float v[3];
    track_billboard *b = billboard_args(ctx, v, 3);
    if (!b) return script_return_number(ctx, 0);
    b->x = v[0], b->y = v[1], b->z = v[2];
    b->height = v[1] - ground(v[0], v[2]);
    return script_return_number(ctx, 1);
}

duk_ret_t size_billboard(duk_context *ctx) {
    float v[1];
    track_billboard *b = billboard_args(ctx, v, 1);
    if (!b) return script_return_number(ctx, 0);
    b->size = v[0];
    return script_return_number(ctx, 1);
}

duk_ret_t color_billboard(duk_context *ctx) {
    int b = script_billboard_at(script_arg_int(ctx, 0));
    float v[4];
    for (int k = 0; k < 4; k++)
        v[k] = script_float(script_arg_number(ctx, k + 1));
    if (b < 0) return script_return_number(ctx, 0);
    for (int k = 0; k < 4; k++)
        if (std::isnan(v[k])) return script_return_number(ctx, 0);
    for (int k = 0; k < 4; k++) {
        float c = v[k] > 1 ? 1 : v[k];
        objects.billboards[b].colour[k] = (uint8_t)std::floor((c > 0 ? c : 0) * 255 + 0.5f);
    }
    return script_return_number(ctx, 1);
}

duk_ret_t find_statue(duk_context *ctx) {
    const char *model = name_arg(ctx, 0), *texture = name_arg(ctx, 1);
    int start = script_arg_int(ctx, 2);
    if (!model || !texture) return script_return_number(ctx, -1);
    // A model no statue uses does not narrow the search; a texture no statue uses finds none.
    int model_known = 0;
    for (int i = 0; i < objects.statue_count && model[0] && !model_known; i++)
        model_known = same(objects.statues[i].model, model);
    for (int i = start < 0 ? 0 : start; script_statue_at(i) >= 0; i++) {
        const track_statue &s = objects.statues[script_statue_at(i)];
        if (model_known && !same(s.model, model)) continue;
        if (texture[0] && !same(s.texture, texture)) continue;
        return script_return_number(ctx, i);
    }
    return script_return_number(ctx, -1);
}

duk_ret_t find_billboard(duk_context *ctx) {
    const char *texture = name_arg(ctx, 0);
    int start = script_arg_int(ctx, 1);
    if (!texture) return script_return_number(ctx, -1);
    texture = untinted(texture);
    for (int i = start < 0 ? 0 : start; script_billboard_at(i) >= 0; i++) {
        const track_billboard &b = objects.billboards[script_billboard_at(i)];
        if (texture[0] && !same(b.name, texture)) continue;
        return script_return_number(ctx, i);
    }
    return script_return_number(ctx, -1);
}

duk_ret_t add_statue(duk_context *ctx) {
    float v[4];
    for (int k = 0; k < 4; k++)
        v[k] = script_float(script_arg_number(ctx, k));
    const char *model = name_arg(ctx, 4), *texture = name_arg(ctx, 5);
    // The seventh argument (a collision shape) is read and ignored: what scripts add, only some
    // riders see, so the physics must not.
    // Adding loads files: paid for like the work it is.
    if (!script_state.loading || !model || !texture || !script_finite(v, 4) ||
        script_state.statues_added >= SCRIPT_MAX_ADDED || !script_charge(ADD_WORK))
        return script_return_number(ctx, -1);
    int i = track_statue_add(v[0], v[1], v[2], v[3], model, texture, nullptr);
    if (i < 0) return script_return_number(ctx, -1);
    script_state.statues_added++;
    return script_return_number(ctx, i - script_state.statue_base);
}

duk_ret_t add_billboard(duk_context *ctx) {
    float v[5];
    for (int k = 0; k < 5; k++)
        v[k] = script_float(script_arg_number(ctx, k));
    const char *texture = name_arg(ctx, 5);
    if (!script_state.loading || !texture || !script_finite(v, 5) ||
        script_state.billboards_added >= SCRIPT_MAX_ADDED || !script_charge(ADD_WORK))
        return script_return_number(ctx, -1);
    int i = track_billboard_add(v[0], v[1], v[2], v[3], v[4], texture);
    if (i < 0) return script_return_number(ctx, -1);
    script_state.billboards_added++;
    return script_return_number(ctx, i - script_state.billboard_base);
}

} // namespace

int script_billboard_at(int i) {
    int base = script_state.billboard_base;
    return i >= 0 && i < objects.billboard_count - base ? base + i : -1;
}

int script_statue_at(int i) {
    int base = script_state.statue_base;
    return i >= 0 && i < objects.statue_count - base ? base + i : -1;
}

const script_native script_object_natives[] = {
    {"move_statue", move_statue, 5},
    {"move_statue_absolute", move_statue_absolute, 5},
    {"move_billboard", move_billboard, 4},
    {"move_billboard_absolute", move_billboard_absolute, 4},
    {"size_billboard", size_billboard, 2},
    {"color_billboard", color_billboard, 5},
    {"find_statue", find_statue, 3},
    {"add_statue", add_statue, 7},
    {"find_billboard", find_billboard, 2},
    {"add_billboard", add_billboard, 6},
    {nullptr, nullptr, 0},
};
