// Track scripts (downloaded tracks carry them) over arbitrary input, on flat ground with a few
// billboards and statues: either the bytes are the script's text, or they choose natives and
// arguments (odd numbers, text, arrays and objects of every kind) for a script made of calls.
// Each script is loaded, called on a tic, a frame and a message, and unloaded.
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "bike/bike.h"
#include "script/script_internal.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"

namespace {

// The natives, and the built-in script's functions, a call may name.
const char *const NATIVES =
    "message broadcast_script_message read_texture begin_custom_frame end_custom_frame "
    "paste_custom_frame get_max_slots get_running_count get_running_order_slot "
    "get_running_order_position get_running_order_time get_rider_down "
    "get_seconds_per_tic get_first_lap_length get_normal_lap_length get_timing_position "
    "get_timing gate_from_timing_position get_rider_number get_rider_name get_bike_model "
    "get_elevation get_tile_number get_position_ get_velocity_ get_finish_laps "
    "get_finish_time get_gate_drop_time get_player_slot pose_statue create_pose_sequence "
    "set_pose_sequence_rest set_pose_sequence_frame pose_statue_from_sequence "
    "move_statue move_statue_absolute move_billboard move_billboard_absolute "
    "size_billboard color_billboard add_sound start_sound stop_sound set_sound_loop "
    "set_sound_freq set_sound_vol set_sound_pos set_sound_vel get_camera_location "
    "get_front_contact_depth get_front_contact_position get_front_contact_slip "
    "get_front_contact_velocity get_rear_contact_depth get_rear_contact_position "
    "get_rear_contact_slip get_rear_contact_velocity find_statue add_statue "
    "find_billboard add_billboard get_running_order get_position get_velocity "
    "lap_to_index index_to_lap cache_pose_sequence tic_handler_ frame_handler_";

const char *const VALUES[] = {
    "0",
    "1",
    "-1",
    "2.5",
    "159",
    "160",
    "1023",
    "1024",
    "32",
    "33",
    "NaN",
    "Infinity",
    "-Infinity",
    "1e308",
    "-1e308",
    "4294967296",
    "-0",
    "'@tracks/t/a.png'",
    "''",
    "'null'",
    "'#ff00ff#x.png'",
    "'x'.repeat(2000)",
    "[]",
    "[1, 2, 3]",
    "[NaN, 'a', {}]",
    "a96",
    "a288",
    "{}",
    "{ frame_count: 2, bone_count: 1, rest_centers: [0, 0, 0], poses: [] }",
    "null",
    "undefined",
    "true",
    "function () { return 1; }",
    "zv",
    "s",
    "{ length: 5 }"};

std::vector<std::string> g_natives;

void setup(void) {
    std::istringstream names(NATIVES);
    for (std::string n; names >> n;)
        g_natives.push_back(n);
    track_terrain_create(5, 2.0f, nullptr);
    bike_world_create();
    for (int i = 0; i < 4; i++) {
        track_billboard_add(10.0f * i, 0, 10, 2, 1, "@tracks/t/a.png");
        objects.billboards[i].from_file = 1;
        track_statue_add(10.0f * i, 0, 20, 0, "@m.jm", nullptr, nullptr);
        objects.statues[i].from_file = 1;
    }
}

// A script of native calls chosen by the bytes: a native, an argument count, the arguments.
std::string calls_from(const uint8_t *data, size_t size) {
    const size_t values = sizeof VALUES / sizeof *VALUES;
    std::string js = "var a96 = [], a288 = [], s = -1;\n"
                     "for (var i = 0; i < 288; i++) { a288.push(i % 4 ? 0 : 1); if (i < 96) "
                     "a96.push(i); }\n";
    size_t p = 0;
    while (p + 2 <= size) {
        js += "s = zv." + g_natives[data[p] % g_natives.size()] + "(";
        int n = data[p + 1] % 9;
        p += 2;
        for (int k = 0; k < n && p < size; k++, p++)
            js += std::string(k ? ", " : "") + VALUES[data[p] % values];
        js += ");\n";
    }
    return js;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static int ready = (setup(), 1);
    (void)ready;
    if (size < 1) return 0;
    std::string text = data[0] & 1 ? calls_from(data + 1, size - 1)
                                   : std::string((const char *)data + 1, size - 1);
    script_load_text("@tracks/t/frills.js", text.data(), (int)text.size(), 1);
    script_tic(100);
    static const float eye[3] = {1e308f, 0, 0}, axes[9] = {};
    script_frame(100, eye, axes);
    script_message("fuzz");
    script_reset();
    return 0;
}
