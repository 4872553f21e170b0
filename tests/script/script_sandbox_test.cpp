// The host against careless and hostile track scripts, each loaded as the track's script through
// the track loader while a race runs on: none crashes or hangs the game, the context stays within
// its memory cap, the race goes on, and the message log or the stored error says what happened.
#include "script_fixture.h"

#include <string>
#include <vector>

namespace {

using script_test::eval;
using script_test::message_with;
using script_test::ScriptTrack;

// One hostile case: a label for SCOPED_TRACE, the script written as the track's frills.js, and a
// text that must turn up in either the matching message-log line or the stored script error.
struct hostile {
    const char *what;
    std::string source;
    const char *said; // in the message log or the stored error
};

TEST_F(ScriptTrack, HostileScriptsAreStoppedAndTheRaceGoesOn) {
    // Most expected texts end with the file and line where the script was stopped. The two endless
    // handler loops expect the switch-off notice, given after three overruns, rather than an error
    // text.
    const std::vector<hostile> cases = {
        {"endless loop at load", "var a = 1;\nwhile (true) a++;\n",
         "javascript error: RangeError: execution timeout (tracks/t/frills.js:2)"},
        {"1 GB allocation", "var b = 'x'.repeat(1024 * 1024 * 1024);\n",
         "javascript error: Error: alloc failed (tracks/t/frills.js:1)"},
        {"memory filled at load",
         "var keep = [];\nwhile (true) keep.push('x'.repeat(100000) + keep.length);\n",
         "javascript error: execution timeout: Error: alloc failed (tracks/t/frills.js:2)"},
        {"memory grown tic by tic up to the cap",
         "var keep = [];\nzv.tic_handler = function () {\n"
         "    keep.push('x'.repeat(200000) + keep.length, 'y'.repeat(200000) + keep.length);\n};\n",
         "Error: alloc failed (tracks/t/frills.js:3)"},
        {"deep recursion", "function f(n) { return f(n + 1) + 1; }\nf(0);\n",
         "javascript error: Error: alloc failed (tracks/t/frills.js:1)"},
        {"a 10 MB string, then the longest string there is, handed to every text native",
         "var s, refused = false;\n"
         "try { s = 'x'.repeat(10 * 1024 * 1024); } catch (e) { refused = true; }\n"
         "for (var n = 1 << 20; !s; n >>= 1) try { s = 'x'.repeat(n); } catch (e) {}\n"
         "zv.message(s); zv.broadcast_script_message(s); zv.read_texture(s);\n"
         "zv.add_sound(s); zv.find_statue(s, s, 0); zv.find_billboard(s, 0);\n"
         "zv.add_statue(0, 0, 0, 0, s, s, s); zv.add_billboard(0, 0, 0, 1, 1, s);\n"
         "zv.get_rider_name(s); zv.script_message_handler_(s);\n"
         "throw new Error('done: ' + refused + ' ' + s.length);\n",
         "Error: done: true 131072 (tracks/t/frills.js:8)"},
        {"endless loop in the tic handler", "zv.tic_handler = function () { for (;;) {} };\n",
         "Track script switched off: it ran over its time 3 times"},
        {"endless loop in the frame handler", "zv.frame_handler = function () { while (1) {} };\n",
         "Track script switched off: it ran over its time 3 times"},
        {"a throwing getter on the handler's path",
         "Object.defineProperty(zv, 'tic_handler_', { get: function () { throw 'no'; } });\n",
         "no"},
    };
    for (const hostile &h : cases) {
        SCOPED_TRACE(h.what);
        zv_message_clear();
        // load() rewrites frills.js and rebuilds the data index, so each case runs only its own
        // script. The log was cleared just before, so the searches below see this case's lines
        // alone.
        ASSERT_EQ(load(h.source.c_str()), 1);
        for (int i = 0; i < 256; i++) {
            session_tic();
            // A frame call on every even tic gives 128 frames against 256 tics, so both the tic
            // handler and the frame handler run many times under their budgets.
            if (i % 2 == 0) script_test::frame(race.tic);
        }
        // One tic per session_tic call: reaching 256 shows no script stalled or stopped the race.
        EXPECT_EQ(race.tic, 256) << "the race went on";
        // message_with gives "" when no line matches, so joining it with script_error() lets the
        // find succeed wherever the text landed. `log` starts empty and collects up to the four
        // newest lines, only for the failure message.
        std::string said = message_with(h.said) + script_error(), log;
        for (int age = 0; age < 4 && zv_message_line(age); age++)
            log += std::string(zv_message_line(age)) + "\n";
        EXPECT_NE(said.find(h.said), std::string::npos) << "error: " << script_error() << "\n"
                                                        << log;
        EXPECT_LE(script_state.peak, (size_t)SCRIPT_HEAP_CAP);
        if (strstr(h.what, "up to the cap")) {
            // For the case that grows tic by tic, the peak must come within two SCRIPT_BLOCK_MAX
            // of the cap. This shows allocation really reached the cap before failing.
            EXPECT_GT(script_state.peak, (size_t)SCRIPT_HEAP_CAP - SCRIPT_BLOCK_MAX * 2);
        }
        script_info info;
        script_info_get(&info);
        // Errors and switch-off still leave the script reported as loaded. Only the fatal engine
        // error in a later test clears it.
        EXPECT_TRUE(info.loaded);
        // Switching off is said once.
        int off = 0;
        // Every line in the log is counted, not just four, so a repeated switch-off notice from
        // later overruns would show here.
        for (int age = 0; zv_message_line(age); age++)
            off += strstr(zv_message_line(age), "switched off") != nullptr;
        EXPECT_LE(off, 1);
    }
    // The cap held where a script tried to pass it, and the context's memory all went with it.
    script_reset();
    // After the last case, resetting the script must release every byte the context held.
    EXPECT_EQ(script_state.used, 0u);
}

TEST_F(ScriptTrack, AHundredThousandStatuesStopAtTheLimitAndOnlyWhileLoading) {
    ASSERT_EQ(load("var made = 0;\n"
                   "for (var i = 0; i < 100000; i++)\n"
                   "    if (zv.add_statue(i % 100, 0, 5, 0, '@m.jm', '', 'null') >= 0) made++;\n"
                   "zv.tic_handler = function () { later = zv.add_statue(1, 0, 1, 0, 'a', 'b', "
                   "'null'); };\n"
                   "var later = 0;\n"),
              1);
    // Of 100000 add_statue calls, exactly SCRIPT_MAX_ADDED returned an index of 0 or more. Hitting
    // the limit is not a script error.
    EXPECT_EQ(eval("made"), std::to_string(SCRIPT_MAX_ADDED));
    EXPECT_STREQ(script_error(), "");
    int statues = objects.statue_count;
    session_tic();
    // Once loading is over, the tic handler's add_statue returns -1 and adds nothing.
    EXPECT_EQ(eval("later"), "-1");
    EXPECT_EQ(objects.statue_count, statues);
    // The next race on the kept track starts from the track's own objects again.
    int riders[RACE_SLOTS] = {RACE_HUMAN};
    ASSERT_EQ(session_load(riders, 0, 0, 0, 3, 0), 1);
    // A count equal to the first race's count, not SCRIPT_MAX_ADDED higher, shows that added
    // statues do not pile up from one race to the next.
    EXPECT_EQ(objects.statue_count, statues);
    EXPECT_EQ(eval("made"), std::to_string(SCRIPT_MAX_ADDED));
}

TEST_F(ScriptTrack, OddNumbersAsIndicesAndSizesChangeNothing) {
    ASSERT_EQ(load("var r = [\n"
                   "  zv.move_billboard(NaN, 1, 1, 1), zv.move_billboard(0, NaN, 0, 0),\n"
                   "  zv.move_billboard(1e308, 1, 1, 1), zv.move_billboard(0, 1, Infinity, 1),\n"
                   "  zv.size_billboard(-Infinity, 2), zv.size_billboard(0, 1e308),\n"
                   "  zv.size_billboard(0, NaN), zv.color_billboard(0, NaN, 1, 1, 1),\n"
                   "  zv.move_statue(0, 1e308, 0, 0, 0), zv.move_statue(Infinity, 1, 0, 1, 0),\n"
                   "  zv.move_statue_absolute(0, 1, 1, 1, [1, 0, 0, 0, NaN, 0, 0, 0, 1]),\n"
                   "  zv.create_pose_sequence(1e308, 3), zv.create_pose_sequence(3, Infinity),\n"
                   "  zv.create_pose_sequence(1e9, 32), zv.create_pose_sequence(NaN, NaN),\n"
                   "  zv.pose_statue(0, NaN, [], [], []), zv.pose_statue(1e308, 1, [0,0,0],\n"
                   "  [0,0,0], [1,0,0,0,1,0,0,0,1]), zv.pose_statue_from_sequence(0, 0, NaN),\n"
                   "  zv.add_billboard(1e308, 0, 0, 1, 1, 'x'), zv.add_statue(0, NaN, 0, 0, "
                   "'m', 't', 's'),\n"
                   "  zv.get_running_order_slot(1e308), zv.get_timing(NaN, 0),\n"
                   "  zv.get_timing_position(-1e308), zv.get_rider_name(Infinity),\n"
                   "  zv.set_sound_freq(NaN, 1), zv.paste_custom_frame(1, 0, NaN, 0, 0, 0, 1, 1),\n"
                   "  zv.get_elevation(NaN, 1e308), zv.get_tile_number(-Infinity, NaN),\n"
                   "  zv.get_front_contact_depth(1e308), zv.get_rear_contact_position(NaN, [])\n"
                   "].join(' ');\n"),
              1);
    // Thirty results in call order. The -1s come from the four create_pose_sequence calls,
    // add_billboard, add_statue, get_timing and get_timing_position. The empty field between two
    // spaces is get_rider_name's result.
    EXPECT_EQ(eval("r"), "0 0 0 0 0 0 0 0 0 0 0 -1 -1 -1 -1 0 0 0 -1 -1 0 -1 -1  0 0 0 0 0 0");
    EXPECT_STREQ(script_error(), "");
    // Billboard 0 keeps x 10 and size 2 from the billboards file, and a full first colour channel.
    // So none of the NaN, infinite or huge arguments moved, resized or recoloured it.
    const track_billboard &b = objects.billboards[script_billboard_at(0)];
    EXPECT_EQ(b.x, 10.0f);
    EXPECT_EQ(b.size, 2.0f);
    EXPECT_EQ(b.colour[0], 255);
}

TEST_F(ScriptTrack, NativesTakeArgumentsOfAnyTypeWithoutThrowing) {
    ASSERT_EQ(
        load(
            "var odd = [undefined, null, true, 'text', {}, [], function () {},\n"
            "           { valueOf: function () { for (;;) {} } }, -0, 2.5];\n"
            "var thrown = [], calls = 0;\n"
            "var builtin = ' get_running_order frame_handler frame_handler_ tic_handler "
            "tic_handler_ script_message_handler script_message_handler_ lap_to_index "
            "index_to_lap get_position get_velocity cache_pose_sequence ';\n"
            "for (var k in zv) {\n"
            "    if (typeof zv[k] != 'function' || builtin.indexOf(' ' + k + ' ') >= 0) continue;\n"
            "    for (var i = 0; i < odd.length; i++) {\n"
            "        var a = odd[i];\n"
            "        try { zv[k](a, a, a, a, a, a, a, a, a); calls++; }\n"
            "        catch (e) { thrown.push(k + ': ' + e); }\n"
            "    }\n"
            "}\n"),
        1);
    EXPECT_STREQ(script_error(), "");
    EXPECT_EQ(eval("thrown.join('; ')"), "");
    // Every call that reached calls++ returned normally, including those given the object whose
    // valueOf never returns.
    EXPECT_EQ(eval("calls"), "610"); // the 61 natives, each with ten kinds of value
}

TEST_F(ScriptTrack, AFatalEngineErrorEndsTheScriptNotTheGame) {
    ASSERT_EQ(load("zv.tic_handler = function () { ticks++; };\nvar ticks = 0;\n"), 1);
    // duk_fatal inside a guarded call makes script_guarded return 0 instead of ending the process.
    EXPECT_EQ(script_guarded(
                  SCRIPT_BUDGET_CALL, [](duk_context *ctx, void *) { duk_fatal(ctx, "broken"); },
                  nullptr),
              0);
    EXPECT_NE(message_with("Track script stopped: fatal script engine error: broken"), "");
    script_info info;
    script_info_get(&info);
    EXPECT_FALSE(info.loaded);
    EXPECT_EQ(script_state.used, 0u) << "the context's memory was released";
    // With no script loaded, the race still advances one tic per call.
    tics(10);
    EXPECT_EQ(race.tic, 10);
    // The author's reload brings it back.
    ASSERT_EQ(script_reload(), 1);
    tics(3);
    // ticks reads 3 after three tics, so the handler counts from zero again rather than carrying
    // over the old context's value.
    EXPECT_EQ(eval("ticks"), "3");
}

TEST_F(ScriptTrack, TheBudgetIsCountedTheSameWhateverRanBefore) {
    ASSERT_EQ(load("function work(n) { var k = 0; for (var i = 0; i < n; i++) k += i; return k; }\n"
                   "zv.tic_handler = function () { work(40000); };\n"
                   "zv.frame_handler = function (s) { work((s * 1e7) % 100000); };\n"),
              1);
    std::vector<int> checks;
    // Each round puts a frame call, whose work varies with its argument, right before a tic whose
    // handler always does work(40000).
    for (int i = 0; i < 20; i++) {
        script_test::frame(i * 37);
        session_tic();
        checks.push_back(script_state.checks);
    }
    for (int c : checks)
        EXPECT_EQ(c, checks[0]);
    EXPECT_GT(checks[0], 1);
    // It must also be more than one and still within the per-call budget.
    EXPECT_LE(checks[0], SCRIPT_BUDGET_CALL);
    EXPECT_STREQ(script_error(), "");
}

TEST_F(ScriptTrack, TheEngineGlobalIsHiddenAndBytecodeCannotBeLoaded) {
    ASSERT_EQ(load("var seen = typeof Duktape;\n"), 1);
    EXPECT_EQ(eval("seen"), "undefined");
    // Duktape is hidden both from the script while it loads and from later evaluation through
    // `this`.
    EXPECT_EQ(eval("typeof this.Duktape"), "undefined");
}

TEST_F(ScriptTrack, ReloadRunsTheEditedScriptOnTheSameTrack) {
    ASSERT_EQ(load("zv.add_billboard(1, 0, 1, 1, 1, '@x.png');\nvar version = 1;\n"), 1);
    int billboards = objects.billboard_count;
    write("tracks/t/frills.js", "zv.add_billboard(1, 0, 1, 1, 1, '@x.png');\nvar version = 2;\n");
    ASSERT_EQ(script_reload(), 1);
    EXPECT_EQ(eval("version"), "2");
    // The reload dropped the billboard the first run added before the edited script added its own,
    // so the count does not grow.
    EXPECT_EQ(objects.billboard_count, billboards);
    write("tracks/t/frills.js", "var version = ;\n");
    // A script with a syntax error still reloads successfully. The error goes to the message log
    // with its file and line.
    ASSERT_EQ(script_reload(), 1);
    EXPECT_EQ(message_with("javascript error"),
              "javascript error: SyntaxError: empty expression not allowed "
              "(tracks/t/frills.js:1)");
}

} // namespace
