// The default track's scripts and what they show: the lap board's frames (an animated texture
// whose frames the script pastes together: the digits, a "LAP" and a "LEAD" board), and the two
// scripts. nofrills.js (part of the track's fingerprint, so every rider online runs the same)
// keeps what every rider must see alike: the board with the leader's lap and number, and the
// last-lap call. frills.js adds the show by the start: a flagman waving through a pose sequence,
// a crowd that jumps when riders come by, its noise as a positioned looping sound, and script
// messages read out as message lines.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "track/track_centerline.h"
#include "zvgen.h"
#include "zvgen_image.h"
#include "zvgen_track.h"

namespace {

#define DIR ZVGEN_ASSET_DIR

struct place {
    float x, z, angle; // angle turns a statue's -z face toward the track
};

// A point beside the line at arc length t, `out` feet beyond its edge on side (+1 left), its
// front turned to the line.
place beside(const track_centerline *line, float t, float side, float out) {
    track_centerline_point a = track_centerline_at(line, t - 2),
                           b = track_centerline_at(line, t + 2);
    track_centerline_point p = track_centerline_at(line, t);
    float dx = b.x - a.x, dz = b.z - a.z, l = hypotf(dx, dz);
    if (l <= 0) l = 1, dx = 1, dz = 0;
    dx /= l, dz /= l;
    float r = p.half_width + out;
    place s = {p.x + dz * side * r, p.z - dx * side * r, 0};
    s.angle = atan2f(-(p.x - s.x), -(p.z - s.z));
    return s;
}

// Frames of the board: 128 x 64, the label on the left two fifths, three digit places of a
// fifth each after it. A digit frame holds its digit in the first place, on clear ground.
int board_frames(void) {
    const zvgen_rgba white = {1, 1, 1, 1}, yellow = {1, 0.85f, 0.1f, 1};
    char name[128];
    for (int d = 0; d < 12; d++) {
        zvgen_canvas c;
        if (d < 10) {
            zvgen_canvas_init(&c, 128, 64, {1, 1, 1, 0});
            char text[2] = {(char)('0' + d), 0};
            zvgen_canvas_text(&c, 3.5f, 11, 4, 6, 0.3f, text, white);
            snprintf(name, sizeof name, DIR "/board_%d.png", d);
        } else {
            zvgen_canvas_init(&c, 128, 64, {0.08f, 0.09f, 0.11f, 1});
            zvgen_canvas_rect(&c, 0, 0, 128, 3, white);
            zvgen_canvas_rect(&c, 0, 61, 128, 64, white);
            const char *label = d == 10 ? "LAP" : "LEAD";
            float w = zvgen_text_width(label, 2);
            zvgen_canvas_text(&c, 25.6f - w / 2, 20, 2, 3.5f, 0.3f, label, yellow);
            snprintf(name, sizeof name, DIR "/board_%s.png", d == 10 ? "lap" : "lead");
        }
        int ok = zvgen_canvas_write_png(&c, name, 1);
        zvgen_canvas_free(&c);
        if (!ok) return 0;
    }
    // One play-list entry: the "LAP" board until the script composes the first frame.
    zvgen_text seq = {};
    zvgen_text_printf(&seq, "ANIM1\n1 12 1000 0\n10\n");
    for (int d = 0; d < 10; d++)
        zvgen_text_printf(&seq, "PNG @" DIR "/board_%d.png\n", d);
    zvgen_text_printf(&seq, "PNG @" DIR "/board_lap.png\nPNG @" DIR "/board_lead.png\n");
    return zvgen_text_write(&seq, DIR "/board.seq");
}

const char *const NOFRILLS =
    "// %s, no frills: what every rider must see alike. The board beside the\n"
    "// finish shows the leader's lap and his number in turn, and the last lap is called out.\n"
    "var pine = { board_tex: 0, board_text: \"\", last_lap_called: false };\n"
    "zv.add_billboard(%.2f, 3, %.2f, 3, 2, \"@" DIR "/board.seq\");\n"
    "pine.board_tex = zv.read_texture(\"@" DIR "/board.seq\");\n"
    "\n"
    "// Frames 0-9 of the board's texture are digits, 10 the LAP board and 11 the LEAD board.\n"
    "pine.show = function (label, text) {\n"
    "    var key = label + \":\" + text, t = pine.board_tex;\n"
    "    if (t == 0 || key == pine.board_text) return;\n"
    "    pine.board_text = key;\n"
    "    zv.begin_custom_frame(t);\n"
    "    zv.paste_custom_frame(t, label, 0, 0, 0, 0, 1, 1);\n"
    "    var n = Math.min(text.length, 3), x = 0.4 + 0.1 * (3 - n);\n"
    "    for (var i = 0; i < n; i++) {\n"
    "        var d = text.charCodeAt(i) - 48;\n"
    "        if (d >= 0 && d <= 9) zv.paste_custom_frame(t, d, 0, 0, x + 0.2 * i, 0, 0.2, 1);\n"
    "    }\n"
    "    zv.end_custom_frame(t);\n"
    "};\n"
    "\n"
    "pine.frame = function (seconds) {\n"
    "    if (zv.get_running_count() == 0) return;\n"
    "    var lap = zv.index_to_lap(zv.get_running_order_position(0)) + 1;\n"
    "    var laps = zv.get_finish_laps();\n"
    "    if (zv.get_finish_time() == 0 && laps > 0 && lap > laps) lap = laps;\n"
    "    if (Math.floor(seconds / 4) %% 2 == 0) pine.show(10, String(lap));\n"
    "    else pine.show(11, zv.get_rider_number(zv.get_running_order_slot(0)));\n"
    "};\n"
    "\n"
    "pine.tic = function (seconds) {\n"
    "    if (pine.last_lap_called || zv.get_finish_time() != 0 || zv.get_running_count() == 0)\n"
    "        return;\n"
    "    var laps = zv.get_finish_laps();\n"
    "    if (laps > 1 && zv.index_to_lap(zv.get_running_order_position(0)) == laps - 1) {\n"
    "        zv.message(\"Last lap!\");\n"
    "        pine.last_lap_called = true;\n"
    "    }\n"
    "};\n"
    "\n"
    "zv.frame_handler = function (seconds) { pine.frame(seconds); };\n"
    "zv.tic_handler = function (seconds) { pine.tic(seconds); };\n";

const char *const FRILLS =
    "\n"
    "// Frills: a flagman waving by the start, a crowd that jumps when riders come by, and its\n"
    "// noise, louder while they are near.\n"
    "var show = {\n"
    "    flagman: zv.add_statue(%.2f, 0, %.2f, %.4f, \"@" DIR "/flagman.jm\",\n"
    "                           \"@" DIR "/flagman.png\", \"null\"),\n"
    "    crowd: zv.add_billboard(%.2f, 0, %.2f, 4, 2, \"@" DIR "/crowd1.png\"),\n"
    "    crowd_at: [%.2f, %.2f],\n"
    "    sound: zv.add_sound(\"@" DIR "/crowd.raw\"),\n"
    "    excitement: 0,\n"
    "    tics: 0\n"
    "};\n"
    "\n"
    "// 3x3 rotations, row-major.\n"
    "show.rot_z = function (a) {\n"
    "    var c = Math.cos(a), s = Math.sin(a);\n"
    "    return [c, -s, 0, s, c, 0, 0, 0, 1];\n"
    "};\n"
    "show.rot_y = function (a) {\n"
    "    var c = Math.cos(a), s = Math.sin(a);\n"
    "    return [c, 0, s, 0, 1, 0, -s, 0, c];\n"
    "};\n"
    "show.mul = function (a, b) {\n"
    "    var m = [];\n"
    "    for (var r = 0; r < 3; r++)\n"
    "        for (var c = 0; c < 3; c++)\n"
    "            m.push(a[r * 3] * b[c] + a[r * 3 + 1] * b[3 + c] + a[r * 3 + 2] * b[6 + c]);\n"
    "    return m;\n"
    "};\n"
    "\n"
    "// The flagman's wave: bone 1 (arm and pole) swings about the shoulder, bone 2 (the flag)\n"
    "// goes with it and flaps about the pole twice as fast. 16 steps and the first again.\n"
    "show.wave_animation = function () {\n"
    "    var S = [%.3f, %.3f, %.3f], P = [%.3f, %.3f, %.3f], steps = 16;\n"
    "    var anim = { frame_count: steps + 1, bone_count: 3, poses: [],\n"
    "                 rest_centers: [0, 0, 0].concat(S, P) };\n"
    "    for (var f = 0; f <= steps; f++) {\n"
    "        var arm = show.rot_z(0.55 * Math.sin(2 * Math.PI * f / steps));\n"
    "        var flag = show.mul(arm, show.rot_y(0.7 * Math.sin(4 * Math.PI * f / steps + 1)));\n"
    "        var tie = [];\n"
    "        for (var r = 0; r < 3; r++)\n"
    "            tie.push(arm[r * 3] * (P[0] - S[0]) + arm[r * 3 + 1] * (P[1] - S[1]) +\n"
    "                     arm[r * 3 + 2] * (P[2] - S[2]) + S[r]);\n"
    "        anim.poses.push({ centers: [0, 0, 0].concat(S, tie),\n"
    "                          rotations: [1, 0, 0, 0, 1, 0, 0, 0, 1].concat(arm, flag) });\n"
    "    }\n"
    "    return anim;\n"
    "};\n"
    "show.wave = zv.cache_pose_sequence(show.wave_animation());\n"
    "\n"
    "var sound_at = [%.2f, 0, %.2f];\n"
    "sound_at[1] = zv.get_elevation(sound_at[0], sound_at[2]) + 4;\n"
    "zv.set_sound_freq(show.sound, 11025);\n"
    "zv.set_sound_vol(show.sound, 0.5);\n"
    "zv.set_sound_pos(show.sound, sound_at[0], sound_at[1], sound_at[2]);\n"
    "zv.set_sound_loop(show.sound, 1);\n"
    "zv.start_sound(show.sound);\n"
    "\n"
    "// How near the closest rider is to the crowd, from the running order: 1 within 30 ft, 0\n"
    "// beyond 150 ft.\n"
    "show.nearness = function () {\n"
    "    var order = zv.get_running_order(), best = 1e9;\n"
    "    for (var i = 0; i < order.length; i++) {\n"
    "        var p = zv.get_position(order[i].slot);\n"
    "        if (!p) continue;\n"
    "        var dx = p[0] - show.crowd_at[0], dz = p[2] - show.crowd_at[1];\n"
    "        best = Math.min(best, Math.sqrt(dx * dx + dz * dz));\n"
    "    }\n"
    "    return Math.max(0, Math.min(1, (150 - best) / 120));\n"
    "};\n"
    "\n"
    "show.tic = function (seconds) {\n"
    "    zv.pose_statue_from_sequence(show.flagman, show.wave, (seconds * 10) %% 16);\n"
    "    if (show.tics++ %% 32 == 0) {\n"
    "        show.excitement = show.nearness();\n"
    "        zv.set_sound_vol(show.sound, 0.5 + 1.5 * show.excitement);\n"
    "    }\n"
    "    var hop = (0.15 + 0.6 * show.excitement) * Math.abs(Math.sin(seconds * 7));\n"
    "    zv.move_billboard(show.crowd, show.crowd_at[0], hop, show.crowd_at[1]);\n"
    "};\n"
    "\n"
    "zv.tic_handler = function (seconds) {\n"
    "    pine.tic(seconds);\n"
    "    show.tic(seconds);\n"
    "};\n"
    "\n"
    "// Messages other riders' scripts sent through the race server (or a demo plays back): the\n"
    "// announcer reads them out.\n"
    "zv.script_message_handler = function (text) { zv.message(\"Announcer: \" + text); };\n";

// One track's scripts: the board a little before the finish line on the left; the show on the
// right of the start straight, across from the starter, where every rider sees it while waiting
// at the gate.
int scripts(const zvgen_shipped_track &t) {
    char name[256];
    size_t len = 0;
    const uint8_t *text = zvgen_track_file(t, "centerline", &len);
    track_centerline cl;
    if (!text || !track_centerline_parse((const char *)text, len, &cl)) return 0;
    place board = beside(&cl, cl.length - 60, 1, 8);
    place flagman = beside(&cl, 70, -1, 6), crowd = beside(&cl, 110, -1, 8);
    place noise = beside(&cl, 90, -1, 15);
    track_centerline_free(&cl);
    char track_name[128] = "";
    const uint8_t *desc = zvgen_track_file(t, "desc", &len);
    const void *eol = desc ? memchr(desc, '\n', len) : nullptr;
    if (desc)
        snprintf(track_name, sizeof track_name, "%.*s",
                 (int)(eol ? (const uint8_t *)eol - desc : (long)len), (const char *)desc);
    const float *S = ZVGEN_FLAGMAN_SHOULDER, *P = ZVGEN_FLAGMAN_FLAG;
    zvgen_text plain = {}, frills = {};
    zvgen_text_printf(&plain, NOFRILLS, track_name, board.x, board.z);
    zvgen_text_printf(&frills, NOFRILLS, track_name, board.x, board.z);
    zvgen_text_printf(&frills, FRILLS, flagman.x, flagman.z, flagman.angle, crowd.x, crowd.z,
                      crowd.x, crowd.z, S[0], S[1], S[2], P[0], P[1], P[2], noise.x, noise.z);
    snprintf(name, sizeof name, "%s/nofrills.js", t.dir);
    int ok = zvgen_text_write(&plain, name);
    snprintf(name, sizeof name, "%s/frills.js", t.dir);
    return ok && zvgen_text_write(&frills, name);
}

} // namespace

int zvgen_script(void) {
    int ok = board_frames();
    for (const zvgen_shipped_track &t : zvgen_shipped_tracks)
        ok = ok && scripts(t);
    return ok;
}
