// Natives that reach the player: message lines, script messages to the other riders of an online
// race, textures with custom frames, positioned sounds and the camera. Drawing and sound go
// through the frontend table; a headless program leaves it empty and these natives answer as a
// failed call would. The camera is the one the last drawn frame handed to script_frame.
#include <cstdio>
#include <cstring>

#include "base/zv_frontend.h"
#include "base/zv_message.h"
#include "net/net_client.h"
#include "net/net_packet.h"
#include "script/script_internal.h"

namespace {

const zv_frontend_table &fe = zv_frontend;

// A name argument short enough for the data layer; null otherwise.
const char *name_arg(duk_context *ctx, duk_idx_t i) {
    const char *s = script_arg_string(ctx, i);
    return strlen(s) <= SCRIPT_TEXT_MAX ? s : nullptr;
}

duk_ret_t message(duk_context *ctx) {
    zv_message_add("%.*s", (int)SCRIPT_TEXT_MAX, script_arg_string(ctx, 0));
    return 0;
}

duk_ret_t broadcast_script_message(duk_context *ctx) {
    const char *text = script_arg_string(ctx, 0);
    if (!net_connected()) return 0;
    char body[NET_MESSAGE_MAX + 1];
    int n = snprintf(body, sizeof body, "%u %.*s", (unsigned)net_client.session,
                     (int)NET_SCRIPT_TEXT_MAX, text);
    if (n > 0)
        net_send_reliable(NET_M_SCRIPT, body, n < (int)sizeof body ? n : (int)sizeof body - 1);
    return 0;
}

duk_ret_t read_texture(duk_context *ctx) {
    const char *name = name_arg(ctx, 0);
    return script_return_number(ctx,
                                name && name[0] && fe.texture_load ? fe.texture_load(name, 0) : 0);
}

// A texture id argument: ids are positive GL names.
unsigned texture_arg(duk_context *ctx, duk_idx_t i) {
    int id = script_arg_int(ctx, i);
    return id > 0 ? (unsigned)id : 0;
}

duk_ret_t begin_custom_frame(duk_context *ctx) {
    unsigned id = texture_arg(ctx, 0);
    return script_return_number(ctx, id && fe.custom_frame_begin ? fe.custom_frame_begin(id) : 0);
}

duk_ret_t end_custom_frame(duk_context *ctx) {
    unsigned id = texture_arg(ctx, 0);
    return script_return_number(ctx, id && fe.custom_frame_end ? fe.custom_frame_end(id) : 0);
}

duk_ret_t paste_custom_frame(duk_context *ctx) {
    unsigned id = texture_arg(ctx, 0);
    int frame = script_arg_int(ctx, 1);
    float v[6];
    for (int k = 0; k < 6; k++)
        v[k] = script_float(script_arg_number(ctx, k + 2));
    if (!id || !fe.custom_frame_paste || !script_finite(v, 6)) return script_return_number(ctx, 0);
    return script_return_number(ctx, fe.custom_frame_paste(id, frame, v));
}

duk_ret_t add_sound(duk_context *ctx) {
    const char *name = name_arg(ctx, 0);
    return script_return_number(
        ctx, name && name[0] && fe.script_sound_add ? fe.script_sound_add(name) : -1);
}

// A sound property with n numbers after the index: non-finite values are refused.
duk_ret_t sound_set(duk_context *ctx, int property, int n) {
    int index = script_arg_int(ctx, 0);
    float v[3] = {0, 0, 0};
    for (int k = 0; k < n; k++)
        v[k] = script_float(script_arg_number(ctx, k + 1));
    if (!fe.script_sound_set || !script_finite(v, 3)) return script_return_number(ctx, 0);
    return script_return_number(ctx, fe.script_sound_set(index, property, v));
}

duk_ret_t start_sound(duk_context *ctx) {
    return sound_set(ctx, ZV_SOUND_START, 0);
}

duk_ret_t stop_sound(duk_context *ctx) {
    return sound_set(ctx, ZV_SOUND_STOP, 0);
}

duk_ret_t set_sound_loop(duk_context *ctx) {
    int index = script_arg_int(ctx, 0);
    float on[3] = {script_arg_int(ctx, 1) != 0 ? 1.0f : 0.0f, 0, 0};
    return script_return_number(
        ctx, fe.script_sound_set ? fe.script_sound_set(index, ZV_SOUND_LOOP, on) : 0);
}

duk_ret_t set_sound_freq(duk_context *ctx) {
    return sound_set(ctx, ZV_SOUND_FREQUENCY, 1);
}

duk_ret_t set_sound_vol(duk_context *ctx) {
    return sound_set(ctx, ZV_SOUND_VOLUME, 1);
}

duk_ret_t set_sound_pos(duk_context *ctx) {
    return sound_set(ctx, ZV_SOUND_POSITION, 3);
}

duk_ret_t set_sound_vel(duk_context *ctx) {
    return sound_set(ctx, ZV_SOUND_VELOCITY, 3);
}

duk_ret_t get_camera_location(duk_context *ctx) {
    script_put_array(ctx, 0, script_state.camera_position, 3);
    script_put_array(ctx, 1, script_state.camera_rotation, 9);
    return script_return_number(ctx, 1);
}

} // namespace

const script_native script_media_natives[] = {
    {"message", message, 1},
    {"broadcast_script_message", broadcast_script_message, 1},
    {"read_texture", read_texture, 1},
    {"begin_custom_frame", begin_custom_frame, 1},
    {"end_custom_frame", end_custom_frame, 1},
    {"paste_custom_frame", paste_custom_frame, 8},
    {"add_sound", add_sound, 1},
    {"start_sound", start_sound, 1},
    {"stop_sound", stop_sound, 1},
    {"set_sound_loop", set_sound_loop, 2},
    {"set_sound_freq", set_sound_freq, 2},
    {"set_sound_vol", set_sound_vol, 2},
    {"set_sound_pos", set_sound_pos, 4},
    {"set_sound_vel", set_sound_vel, 4},
    {"get_camera_location", get_camera_location, 2},
    {nullptr, nullptr, 0},
};
