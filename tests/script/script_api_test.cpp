// The zv API as track scripts see it: the natives with their argument counts, the built-in
// wrappers, the handler calls by path, pose sequences, the race and object natives with their
// edge cases, the frontend's drawing and sound calls, and script messages from a demo and to the
// race server.
#include "script_fixture.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/zv_alloc.h"
#include "demo/demo.h"
#include "net/net_client.h"

namespace {

using script_test::eval;
using script_test::message_with;
using script_test::ScriptTrack;

// Seventeen significant digits let the double round-trip, and the script's own String() renders
// it, so a C++ value compares exactly with text the script produced.
std::string num(double v) {
    char b[64];
    snprintf(b, sizeof b, "%.17g", v);
    return eval((std::string("String(") + b + ")").c_str());
}

TEST_F(ScriptTrack, EveryNativeIsThereWithItsArgumentCount) {
    ASSERT_EQ(load("var x = 0;\n"), 1);
    const char *table =
        "message 1 broadcast_script_message 1 read_texture 1 begin_custom_frame 1 "
        "end_custom_frame 1 paste_custom_frame 8 get_max_slots 0 get_running_count 0 "
        "get_running_order_slot 1 get_running_order_position 1 get_running_order_time 1 "
        "get_rider_down 1 get_seconds_per_tic 0 get_first_lap_length 0 get_normal_lap_length 0 "
        "get_timing_position 1 get_timing 2 gate_from_timing_position 1 get_rider_number 1 "
        "get_rider_name 1 get_bike_model 1 get_elevation 2 get_tile_number 2 get_position_ 2 "
        "get_velocity_ 2 get_finish_laps 0 get_finish_time 0 get_gate_drop_time 0 "
        "get_player_slot 0 pose_statue 5 create_pose_sequence 2 set_pose_sequence_rest 3 "
        "set_pose_sequence_frame 5 pose_statue_from_sequence 3 move_statue 5 "
        "move_statue_absolute 5 move_billboard 4 move_billboard_absolute 4 size_billboard 2 "
        "color_billboard 5 add_sound 1 start_sound 1 stop_sound 1 set_sound_loop 2 "
        "set_sound_freq 2 set_sound_vol 2 set_sound_pos 4 set_sound_vel 4 get_camera_location 2 "
        "get_front_contact_depth 1 get_front_contact_position 2 get_front_contact_slip 2 "
        "get_front_contact_velocity 2 get_rear_contact_depth 1 get_rear_contact_position 2 "
        "get_rear_contact_slip 2 get_rear_contact_velocity 2 find_statue 3 add_statue 7 "
        "find_billboard 2 add_billboard 6";
    // A function's length is its declared argument count; the script collects every name that is
    // missing or declared with another count, then appends the number of pairs.
    std::string js = std::string("var t = '") + table +
                     "'.split(' '), bad = [];\n"
                     "for (var i = 0; i < t.length; i += 2)\n"
                     "    if (typeof zv[t[i]] != 'function' || zv[t[i]].length != +t[i + 1])\n"
                     "        bad.push(t[i]);\n"
                     "bad.join() + ' ' + t.length / 2";
    // No bad names join to an empty string, leaving just the space and the 61 pairs.
    EXPECT_EQ(eval(js.c_str()), " 61");
}

TEST_F(ScriptTrack, TheBuiltInScriptWrapsHandlersAndLaps) {
    ASSERT_EQ(load("var seen = [];\n"
                   "zv.tic_handler = function (s) { seen.push(s); };\n"
                   "zv.script_message_handler = function (m) { seen.push('msg ' + m); };\n"),
              1);
    // Seconds per tic is 1/128 = 0.0078125.
    EXPECT_EQ(eval("zv.max_slots + ' ' + zv.first_lap_length + ' ' + zv.normal_lap_length + ' ' + "
                   "zv.tics_per_second + ' ' + zv.seconds_per_tic"),
              "160 3 3 128 0.0078125");
    // With laps of 3, lap 1 maps to index 2 and each further lap adds 3; going back, index 2 still
    // reads lap 0 and index 3 reads lap 1.
    EXPECT_EQ(eval("[0, 1, 2, 3].map(zv.lap_to_index).join()"), "0,2,5,8");
    EXPECT_EQ(eval("[0, 2, 3, 5, 6, 9].map(zv.index_to_lap).join()"), "0,0,1,1,2,3");
    // The handler is given seconds: 256 tics at 128 a second push 2.
    script_tic(256);
    script_message("go left");
    EXPECT_EQ(eval("seen.join('|')"), "2|msg go left");
    EXPECT_EQ(eval("zv.seconds"), "2");
    // One rider runs, in slot 0; an empty slot's position answers null.
    EXPECT_EQ(eval("var o = zv.get_running_order(); o.length + ' ' + o[0].slot"), "1 0");
    EXPECT_EQ(eval("zv.get_position(0).length + ' ' + zv.get_position(1)"), "3 null");
    EXPECT_EQ(eval("zv.get_velocity(159) === null"), "true");
}

TEST_F(ScriptTrack, HandlerPathsStoreWhatWentWrong) {
    ASSERT_EQ(load("var x = 0;\n"), 1);
    // A property set to undefined is still there: the wrapper calls it and the call fails.
    eval("zv.frame_handler = undefined");
    // The failed call leaves its TypeError as the script's error.
    script_test::frame(10);
    EXPECT_NE(std::string(script_error()).find("TypeError"), std::string::npos) << script_error();
    // Once the property is gone the wrapper has nothing to call, and a clean frame clears the
    // stored error.
    eval("delete zv.frame_handler");
    script_test::frame(11);
    EXPECT_STREQ(script_error(), "");
    // A handler that is not a function is reported by its path.
    eval("zv.tic_handler_ = 3");
    script_tic(1);
    EXPECT_STREQ(script_error(), "tic_handler_ is not a function");
    char report[1024];
    script_info_text(report, sizeof report);
    EXPECT_NE(std::string(report).find("Last error: tic_handler_ is not a function"),
              std::string::npos)
        << report;
    // With zv itself replaced by a number the handler path cannot be resolved at all.
    eval("zv = 5");
    script_message("x");
    EXPECT_STREQ(script_error(), "can't find script_message_handler_");
    // A path whose middle part is 1024 characters long; only the start of the error is checked
    // below.
    std::string path = "a." + std::string(1024, 'b') + ".c";
    script_guarded(
        SCRIPT_BUDGET_CALL,
        [](duk_context *ctx, void *p) {
            // script_call_path answers 0 when the path cannot be followed.
            EXPECT_EQ(script_call_path(ctx, (const char *)p, "1"), 0);
        },
        (void *)path.c_str());
    EXPECT_EQ(std::string(script_error()).rfind("can't find bbb", 0), 0u);
}

TEST_F(ScriptTrack, PoseSequencesPoseStatues) {
    // Four frames of two bones: frame f puts bone 1 at (f, 10f, 0) with the first rotation entry
    // f, and bone 1 rests at (7, 8, 9); the loop counts sequences until creation fails.
    ASSERT_EQ(load("var seq = zv.create_pose_sequence(4, 2);\n"
                   "for (var f = 0; f < 4; f++)\n"
                   "    zv.set_pose_sequence_frame(seq, f, 1, [f, 10 * f, 0],\n"
                   "                               [f, 0, 0, 0, 1, 0, 0, 0, 1]);\n"
                   "zv.set_pose_sequence_rest(seq, 1, [7, 8, 9]);\n"
                   "var more = 1;\n"
                   "while (zv.create_pose_sequence(1, 1) >= 0) more++;\n"),
              1);
    EXPECT_EQ(eval("more"), "1024") << "the 1024th sequence exists, the 1025th not";
    // Poses of 0 and of 33 bones are both refused.
    EXPECT_EQ(eval("[zv.pose_statue(0, 0, [], [], []), zv.pose_statue(0, 33, [], [], [])].join()"),
              "0,0");
    const track_statue &s = objects.statues[script_statue_at(0)];
    // Time 2.5 lies halfway between frames 2 and 3, so bone 1 (centre entries 3..5, rotation from
    // entry 9) reads x 2.5, y 25 and rotation 2.5; its rest x is 7.
    EXPECT_EQ(eval("zv.pose_statue_from_sequence(0, seq, 2.5)"), "1");
    ASSERT_NE(s.pose, nullptr);
    EXPECT_EQ(s.pose->bones, 2);
    EXPECT_FLOAT_EQ(s.pose->centre[3], 2.5f);
    EXPECT_FLOAT_EQ(s.pose->centre[4], 25.0f);
    EXPECT_FLOAT_EQ(s.pose->rot[9], 2.5f);
    EXPECT_FLOAT_EQ(s.pose->rest[3], 7.0f);
    // Times past the last frame hold frame 3, and below the first hold frame 0.
    eval("zv.pose_statue_from_sequence(0, seq, 7)");
    EXPECT_FLOAT_EQ(s.pose->centre[3], 3.0f);
    eval("zv.pose_statue_from_sequence(0, seq, -1)");
    EXPECT_FLOAT_EQ(s.pose->centre[4], 0.0f);
    EXPECT_EQ(eval("zv.pose_statue_from_sequence(1, seq, 0) + ' ' + "
                   "zv.pose_statue_from_sequence(2, seq, 0)"),
              "1 0")
        << "the second statue of the file, and none after it";
    // Posed with two bones, it takes no pose of another count.
    EXPECT_EQ(eval("var c = [], r = [];\n"
                   "for (var i = 0; i < 96; i++) c.push(0);\n"
                   "for (var i = 0; i < 288; i++) r.push(i % 4 == 0 ? 1 : 0);\n"
                   "zv.pose_statue(0, 3, c, c, r) + ' ' + zv.pose_statue(1, 3, c, c, r)"),
              "0 0");
    // centre[5] takes the second array's last value, 2, not the first array's 1.
    EXPECT_EQ(eval("zv.pose_statue(0, 2, [0,0,0,1,1,1], [0,0,0,2,2,2], "
                   "[1,0,0,0,1,0,0,0,1,1,0,0,0,1,0,0,0,1])"),
              "1");
    EXPECT_FLOAT_EQ(s.pose->centre[5], 2.0f);
}

TEST_F(ScriptTrack, RaceNativesReadTheRace) {
    ASSERT_EQ(load("var x = 0;\n"), 1);
    // Before tic 40 is reached the gate drop reads -1; after it, 40 tics in seconds.
    race.gate_drop_tic = 40;
    EXPECT_EQ(eval("zv.get_gate_drop_time()"), "-1");
    tics(200);
    EXPECT_EQ(num(40 * zv::TIC), eval("zv.get_gate_drop_time()"));
    // An out-of-range running order index answers 0, a position or timing of the empty slot 1
    // answers -1, and three laps finish the race.
    EXPECT_EQ(eval("[zv.get_running_count(), zv.get_running_order_slot(0), "
                   "zv.get_running_order_slot(200), zv.get_running_order_position(0), "
                   "zv.get_player_slot(), zv.get_timing_position(0), zv.get_timing_position(1), "
                   "zv.get_timing(1, 0), zv.get_rider_down(0), zv.get_finish_laps(), "
                   "zv.get_finish_time()].join()"),
              "1,0,0,0,0,0,-1,-1,0,3,0");
    EXPECT_EQ(eval("zv.get_timing(0, 0)"), num(-zv::TIC)) << "an unreached position is tic -1";
    // A negative timing position reads gate 0.
    EXPECT_EQ(eval("zv.gate_from_timing_position(-5) + ',' + zv.gate_from_timing_position(0) + "
                   "',' + zv.gate_from_timing_position(7)"),
              "0,0,1");
    // The empty slot 1 answers empty name and model strings.
    EXPECT_EQ(eval("[zv.get_rider_number(0), zv.get_rider_name(0), zv.get_rider_name(1), "
                   "zv.get_bike_model(0) != '', zv.get_bike_model(1)].join()"),
              "1,Player,,true,");
    // Flat test ground: elevation 0 and tile 0 at (10, 10).
    EXPECT_EQ(eval("zv.get_elevation(10, 10) + ' ' + zv.get_tile_number(10, 10)"), "0 0");
    // The bike has settled on the flat ground: both wheels touch it.
    EXPECT_EQ(eval("var p = []; [zv.get_rear_contact_depth(0) > 0, "
                   "zv.get_front_contact_position(0, p), Math.abs(p[1]) < 0.5, "
                   "zv.get_rear_contact_depth(1), zv.get_front_contact_slip(3, p)].join()"),
              "true,1,true,0,0");
}

TEST_F(ScriptTrack, ObjectNativesFollowTheirRules) {
    // One billboard is added while the file loads; the frame handler tries again later.
    ASSERT_EQ(load("var added = zv.add_billboard(1, 2, 3, 4, 0.5, '#00ff00#@tracks/t/c.png');\n"
                   "var late;\n"
                   "zv.frame_handler = function () { late = zv.add_billboard(0, 0, 0, 1, 1, 'x'); "
                   "};\n"),
              1);
    // The count taken here shows the frame-time add changed nothing and was answered -1.
    int count = objects.billboard_count;
    script_test::frame(5);
    EXPECT_EQ(eval("late"), "-1");
    EXPECT_EQ(objects.billboard_count, count);
    EXPECT_EQ(eval("added"), "2") << "after the file's two billboards";
    const track_billboard &b0 = objects.billboards[script_billboard_at(0)];
    EXPECT_EQ(b0.x, 10.0f) << "index 0 is the file's first billboard";
    // Components are clamped to 0..1 and scaled to 255: 2 gives 255, 0.5 gives 128, -1 gives 0.
    EXPECT_EQ(eval("zv.color_billboard(0, 2, 0.5, -1, 1)"), "1");
    EXPECT_EQ(std::vector<int>(b0.colour, b0.colour + 4), (std::vector<int>{255, 128, 0, 255}));
    // Each call answers 1 on success, so the sum is 2.
    EXPECT_EQ(eval("zv.move_billboard(1, 5, 2, 6) + zv.size_billboard(1, 9)"), "2");
    const track_billboard &b1 = objects.billboards[script_billboard_at(1)];
    EXPECT_EQ(b1.y, 2.0f);
    EXPECT_EQ(b1.size, 9.0f);
    EXPECT_EQ(eval("zv.move_billboard_absolute(1, 5, 7, 6) + ' ' + zv.move_billboard(3, 0, 0, 0)"),
              "1 0");
    EXPECT_EQ(b1.y, 7.0f);
    // The last argument is the first index tried: an empty name matches any billboard, a colour
    // prefix does not stop a match, and from index 3 nothing is left of the three billboards.
    EXPECT_EQ(eval("[zv.find_billboard('@tracks/t/b.png', 0), zv.find_billboard('', 2), "
                   "zv.find_billboard('#ff0000#@tracks/t/b.png', 0), "
                   "zv.find_billboard('@none.png', 0), zv.find_billboard('', 3)].join()"),
              "1,2,1,-1,-1");
    // The statue with a collision shape stays where the physics has it.
    EXPECT_EQ(eval("zv.move_statue(0, 50, 1, 50, 0) + ' ' + zv.move_statue(1, 50, 1, 50, 0)"),
              "1 0");
    EXPECT_EQ(objects.statues[script_statue_at(0)].y, 1.0f);
    // draw_rot takes the given matrix as written: its third entry is 1.
    EXPECT_EQ(eval("zv.move_statue_absolute(0, 1, 2, 3, [0, 0, 1, 0, 1, 0, -1, 0, 0])"), "1");
    EXPECT_EQ(objects.statues[script_statue_at(0)].draw_rot[2], 1.0f);
    // A statue is found by model or by texture, an empty string matching any, from the given index
    // on.
    EXPECT_EQ(
        eval("[zv.find_statue('@tracks/t/box.jm', '', 0), zv.find_statue('nothing.jm', '', 1), "
             "zv.find_statue('', '@tracks/t/flagman.png', 0), "
             "zv.find_statue('', '@none.png', 0), zv.find_statue('', '', 2)].join()"),
        "1,1,0,-1,-1");
}

// Every call is recorded as a line of text, so one comparison checks which calls reached the
// frontend, in what order and with what arguments.
struct fake_frontend {
    std::vector<std::string> calls;
} g_fake;

TEST_F(ScriptTrack, DrawingAndSoundGoThroughTheFrontend) {
    g_fake.calls.clear();
    zv_frontend_table fe = {};
    // Every texture answers id 7; only names holding "board" are recorded, leaving the track's
    // other pictures out.
    fe.texture_load = [](const char *name, int) -> unsigned {
        // The track's own pictures load through the same entry.
        if (strstr(name, "board")) g_fake.calls.push_back(std::string("load ") + name);
        return 7;
    };
    fe.custom_frame_paste = [](unsigned id, int frame, const float *r) {
        char b[128];
        snprintf(b, sizeof b, "paste %u %d %g %g %g %g %g %g", id, frame, r[0], r[1], r[2], r[3],
                 r[4], r[5]);
        g_fake.calls.push_back(b);
        return 1;
    };
    fe.script_sound_add = [](const char *) { return 3; };
    // Only position sets are recorded and succeed; any other property answers 0.
    fe.script_sound_set = [](int i, int property, const float *v) {
        if (property != ZV_SOUND_POSITION) return 0;
        g_fake.calls.push_back("pos " + std::to_string(i) + " " + std::to_string((int)v[2]));
        return 1;
    };
    zv_frontend_set(&fe);
    // The second paste (NaN) and the second position (Infinity) must not reach the frontend: only
    // one of each is expected below.
    ASSERT_EQ(load("var t = zv.read_texture('@board.seq'), s = zv.add_sound('@a.raw');\n"
                   "zv.paste_custom_frame(t, 2, 0, 0.5, 0.25, 0, 0.5, 1);\n"
                   "zv.paste_custom_frame(t, 2, NaN, 0, 0, 0, 1, 1);\n"
                   "zv.set_sound_pos(s, 1, 2, 30); zv.set_sound_pos(s, 1, Infinity, 3);\n"
                   "var p = [], r = [], cam = 0;\n"
                   "zv.frame_handler = function () { cam = zv.get_camera_location(p, r); };\n"),
              1);
    // The frame's camera: eye (1, 2, 3), axes right = +z, up = +y, back = -x.
    static const float eye[3] = {1, 2, 3}, axes[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0};
    // The frame handler reads the camera that this frame passes in.
    script_frame(5, eye, axes);
    EXPECT_EQ(g_fake.calls, (std::vector<std::string>{"load @board.seq",
                                                      "paste 7 2 0 0.5 0.25 0 0.5 1", "pos 3 30"}));
    EXPECT_EQ(eval("[t, s, cam, p.join(' '), r.join(' '), zv.begin_custom_frame(t), "
                   "zv.start_sound(s)].join()"),
              "7,3,1,1 2 3,0 0 -1 0 1 0 1 0 0,0,0")
        << "the rotation's columns are the camera's axes; calls the program left empty answer 0";
}

TEST_F(ScriptTrack, ScriptMessagesGoToTheServerOnlyOnline) {
    // Offline, the broadcast queues nothing for the server.
    ASSERT_EQ(load("zv.broadcast_script_message('offline');\n"), 1);
    EXPECT_EQ(net_client.rel.out_count, 0);
    // Online the text goes to the server as message 32 with the race's session, cut to 128.
    net_client_open(99);
    net_client.session = 77;
    // Joining 301 empty elements gives 300 characters; 128 of them are sent after the session
    // number.
    eval("zv.broadcast_script_message(new Array(301).join('m'))");
    ASSERT_EQ(net_client.rel.out_count, 1);
    const net_message &m = net_client.rel.out[net_client.rel.out_head];
    EXPECT_EQ(m.type, 32);
    EXPECT_EQ(std::string((const char *)m.body, (size_t)m.length), "77 " + std::string(128, 'm'));
    net_client_close();
    // After the connection is closed, zv.message still shows its text locally.
    eval("zv.message('the crowd goes wild')");
    EXPECT_EQ(message_with("crowd"), "the crowd goes wild");
}

// The reference in docs/ is what the natives' tables make now (zvgen --script-reference writes
// it): every native a script can reach is in it, none is missing a description.
TEST(ScriptReference, DocsHoldEveryNativeAsRegistered) {
    char why[256] = "";
    size_t len = 0;
    // On failure the reason is written into why and nullptr is returned.
    char *text = script_reference_format(&len, why, sizeof why);
    ASSERT_NE(text, nullptr) << why;
    std::string made(text, len);
    zv_free(text);
    // The whole file must match the generated text byte for byte.
    std::ifstream in(std::string(ZV_SOURCE_DIR) + "/docs/script_api.md");
    std::stringstream docs;
    docs << in.rdbuf();
    EXPECT_EQ(docs.str(), made) << "run: zvgen --script-reference docs/script_api.md";
    // Spot checks of the table's row form: the name in backquotes, then its argument count.
    EXPECT_NE(made.find("| `zv.add_billboard` | 6 |"), std::string::npos);
    EXPECT_NE(made.find("| `zv.get_rear_contact_velocity` | 2 |"), std::string::npos);
}

} // namespace
