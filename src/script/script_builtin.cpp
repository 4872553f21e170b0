// The script every context runs before the track's own: the handler wrappers the host calls
// (which turn the tic count the host passes as text into seconds and call the track's handlers
// when it defines them), a few conveniences over the natives, and the race's constants.
#include "script/script_internal.h"

const char *const script_builtin_source = R"js(
zv.get_running_order = function () {
    var order = [], n = zv.get_running_count();
    for (var i = 0; i < n; i++)
        order.push({
            slot: zv.get_running_order_slot(i),
            position: zv.get_running_order_position(i),
            time: zv.get_running_order_time(i) * zv.seconds_per_tic
        });
    return order;
};
zv.frame_handler = function (seconds) {};
zv.frame_handler_ = function (tics) {
    zv.seconds = tics * zv.seconds_per_tic;
    if ("frame_handler" in zv) zv.frame_handler(zv.seconds);
};
zv.tic_handler = function (seconds) {};
zv.tic_handler_ = function (tics) {
    zv.seconds = tics * zv.seconds_per_tic;
    if ("tic_handler" in zv) zv.tic_handler(zv.seconds);
};
zv.script_message_handler = function (msg) {};
zv.script_message_handler_ = function (msg) {
    if ("script_message_handler" in zv) zv.script_message_handler(msg);
};
zv.lap_to_index = function (lap) {
    if (lap == 0) return 0;
    return zv.first_lap_length + zv.normal_lap_length * (lap - 1) - 1;
};
zv.index_to_lap = function (index) {
    if (zv.normal_lap_length == 0 || index < zv.first_lap_length) return 0;
    return 1 + Math.floor((index - zv.first_lap_length) / zv.normal_lap_length);
};
zv.get_position = function (slot) {
    var a = [];
    return zv.get_position_(slot, a) ? a : null;
};
zv.get_velocity = function (slot) {
    var a = [];
    return zv.get_velocity_(slot, a) ? a : null;
};
zv.cache_pose_sequence = function (anim) {
    var seq = zv.create_pose_sequence(anim.frame_count, anim.bone_count);
    for (var b = 0; b < anim.bone_count; b++)
        zv.set_pose_sequence_rest(seq, b, anim.rest_centers.slice(3 * b, 3 * b + 3));
    for (var f = 0; f < anim.frame_count; f++) {
        var pose = anim.poses[f];
        for (var b = 0; b < anim.bone_count; b++)
            zv.set_pose_sequence_frame(seq, f, b, pose.centers.slice(3 * b, 3 * b + 3),
                                       pose.rotations.slice(9 * b, 9 * b + 9));
    }
    return seq;
};
zv.max_slots = zv.get_max_slots();
zv.first_lap_length = zv.get_first_lap_length();
zv.normal_lap_length = zv.get_normal_lap_length();
zv.seconds_per_tic = zv.get_seconds_per_tic();
zv.tics_per_second = 1.0 / zv.seconds_per_tic;
)js";
