/*
 * Tests the command-line option parser together with the settings registry, the render block
 * derived from configuration values, and the display-mode list. Each option test calls parse(),
 * which builds an argv, resets the registry with settings_init, runs settings_options_parse, and
 * then reads the results back two ways. Run settings come from registry getters through
 * run_from_registry, and the render block comes from its defaults with the command line applied
 * over them. The tests check exit codes, the exact stderr text, clamping, conversion failures,
 * "--" handling and the OpenGL version syntax. The last two tests drive settings_render_derive and
 * the display-mode builder directly.
 */
#include "settings/settings_options.h"

#include "platform/platform.h"
#include "settings/settings.h"
#include "settings/settings_display_modes.h"
#include "settings/settings_render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// The registry's run settings after a parse, under the names the command line gives them.
struct run_settings {
    // Integer fields are read with settings_int, so flags show up here as 0 or 1 and value options
    // as their converted number.
    int sound_off, warp, record_video, show_pause_text, show_hud, glfinish;
    float lock_fps;
    // Filled through given_text, so an option that was never given stays distinct from one given
    // with empty text.
    const char *record_audio_path; // null when not given
    int depth, zdepth;
    float chase_center[3];
    int gl_major, gl_minor, gl_dialect;
    const char *file_arg, *start_track, *password; // null when not given
    // Holds a copy of the connect text made with snprintf, so anything longer than 127 characters
    // is cut to fit with its terminator.
    char connect_address[128];
    int learning, lineup_rotation, editor, print_orientation, accurate_skip;
    float fake_lag;
    int fake_loss, erosion_rate;
    int draw_fps, draw_time, draw_ping, draw_speed, draw_render_stats;
    int opens_home;
};

// Returns null unless the registry marks the setting as given; tests use this to check options
// that must stay absent, such as start_track after --connect.
const char *given_text(int id) {
    return settings_given(id) ? settings_text(id) : nullptr;
}

run_settings run_from_registry(void) {
    // Zero-initialised first so the fixed connect buffer and any unset field start empty.
    run_settings s = {};
    s.sound_off = settings_int(SETTINGS_SOUND_OFF);
    s.warp = settings_int(SETTINGS_WARP);
    s.record_video = settings_int(SETTINGS_RECORD_VIDEO);
    s.show_pause_text = settings_int(SETTINGS_SHOW_PAUSE_TEXT);
    s.show_hud = settings_int(SETTINGS_SHOW_HUD);
    s.glfinish = settings_int(SETTINGS_GLFINISH);
    // Real-valued settings come back from settings_number and are narrowed to float, which is why
    // the tests compare them with EXPECT_FLOAT_EQ.
    s.lock_fps = (float)settings_number(SETTINGS_LOCK_FPS);
    s.record_audio_path = given_text(SETTINGS_RECORD_AUDIO);
    s.depth = settings_int(SETTINGS_DEPTH);
    s.zdepth = settings_int(SETTINGS_ZDEPTH);
    s.chase_center[0] = (float)settings_number(SETTINGS_CHASE_X);
    s.chase_center[1] = (float)settings_number(SETTINGS_CHASE_Y);
    s.chase_center[2] = (float)settings_number(SETTINGS_CHASE_Z);
    s.gl_major = settings_int(SETTINGS_GL_MAJOR);
    s.gl_minor = settings_int(SETTINGS_GL_MINOR);
    s.gl_dialect = settings_int(SETTINGS_GL_DIALECT);
    s.file_arg = given_text(SETTINGS_FILE);
    s.start_track = given_text(SETTINGS_START_TRACK);
    s.password = given_text(SETTINGS_PASSWORD);
    // settings_text is used even when the option was not given, so connect_address is always a
    // terminated string and is never null.
    snprintf(s.connect_address, sizeof s.connect_address, "%s", settings_text(SETTINGS_CONNECT));
    s.learning = settings_int(SETTINGS_LEARNING);
    s.lineup_rotation = settings_int(SETTINGS_LINEUP_ROTATION);
    s.editor = settings_int(SETTINGS_EDITOR);
    s.print_orientation = settings_int(SETTINGS_PRINT_ORIENTATION);
    s.accurate_skip = settings_int(SETTINGS_ACCURATE_SKIP);
    s.fake_lag = (float)settings_number(SETTINGS_FAKE_LAG);
    s.fake_loss = settings_int(SETTINGS_FAKE_LOSS);
    s.erosion_rate = settings_int(SETTINGS_EROSION_RATE);
    s.draw_fps = settings_int(SETTINGS_DRAW_FPS);
    s.draw_time = settings_int(SETTINGS_DRAW_TIME);
    s.draw_ping = settings_int(SETTINGS_DRAW_PING);
    s.draw_speed = settings_int(SETTINGS_DRAW_SPEED);
    s.draw_render_stats = settings_int(SETTINGS_DRAW_RENDER_STATS);
    s.opens_home = settings_int(SETTINGS_OPEN_HOME);
    return s;
}

// One parse outcome: registry values, the render block and the parser's exit code and stderr text,
// returned by value so each test keeps its own snapshot.
struct parsed {
    run_settings s;
    settings_render_block r; // the render defaults with the command line's values over them
    settings_options_result out;
};

// Parses the given arguments as if they followed the program name and returns the resulting state.
parsed parse(std::initializer_list<const char *> args) {
    // Static so the argument strings and the pointer array outlive this call; each call overwrites
    // them, so pointers taken from a previous parse's text fields refer to storage that the next
    // call reuses.
    static std::vector<std::string> keep;
    // assign(1, ...) drops the previous call's arguments and puts the program name at argv[0], as
    // in a real process.
    keep.assign(1, "zelvo");
    for (const char *a : args)
        keep.push_back(a);
    static std::vector<char *> argv;
    argv.clear();
    for (auto &k : keep)
        argv.push_back(k.data());
    // Terminates argv with a null pointer like a real argument vector; the count passed below is
    // keep.size(), so this slot is not counted.
    argv.push_back(nullptr);
    parsed p;
    // Called before every parse; expectations such as warp being 0 after an earlier test's --warp
    // rely on each parse starting from the same registry state.
    settings_init();
    settings_options_parse((int)keep.size(), argv.data(), &p.out);
    p.s = run_from_registry();
    // Defaults are laid down first and the options applied over them; this is why an ignored
    // --width still reads back as 640.
    settings_render_defaults(&p.r);
    settings_render_apply_options(&p.r);
    return p;
}

// Checks both the count and the exact order of the option table, so adding or reordering an option
// must update this list.
TEST(settings_options, table_has_46_options_in_matching_order) {
    static const char *const expected[] = {"--fugly",
                                           "--nosound",
                                           "--novertexarrays",
                                           "--learn",
                                           "--nolearn",
                                           "--nommx",
                                           "--debug",
                                           "--super-debug",
                                           "--practice",
                                           "--warp",
                                           "--texture-detail",
                                           "--ground-texture-detail",
                                           "--roostfrequency",
                                           "--erode",
                                           "--detail",
                                           "--max-detail-distance",
                                           "--lod-scale",
                                           "--lod-bias",
                                           "--lock-fps",
                                           "--fake-lag",
                                           "--fake-loss",
                                           "--record-audio",
                                           "--record-video",
                                           "--rotate-lineup",
                                           "--editor",
                                           "--hidden-pause",
                                           "--hidden-hud",
                                           "--bikes",
                                           "--width",
                                           "--height",
                                           "--depth",
                                           "--zdepth",
                                           "--draw-fps",
                                           "--draw-time",
                                           "--draw-ping",
                                           "--draw-speed",
                                           "--draw-render-stats",
                                           "--accurate-skip",
                                           "--track",
                                           "--connect",
                                           "--password",
                                           "--chase-center",
                                           "--open-home",
                                           "--glfinish",
                                           "--glversion",
                                           "--print-orientation"};
    // ASSERT rather than EXPECT, so the loop never indexes expected[] past its 46 entries when the
    // count is wrong.
    ASSERT_EQ(settings_options_count(), 46);
    for (int i = 0; i < 46; i++)
        EXPECT_STREQ(settings_options_name(i), expected[i]) << i;
    // The first index past the end must return null rather than a stale name.
    EXPECT_EQ(settings_options_name(46), nullptr);
}

// Passes every value-less flag in one command line and checks that each reaches its own field in
// the registry or in the render block.
TEST(settings_options, flags_set_their_fields) {
    parsed p =
        parse({"--fugly", "--nosound", "--novertexarrays", "--nolearn", "--nommx", "--super-debug",
               "--practice", "--warp", "--record-video", "--editor", "--hidden-pause",
               "--hidden-hud", "--accurate-skip", "--glfinish", "--print-orientation"});
    EXPECT_EQ(p.out.exit_code, SETTINGS_OPTIONS_GO_ON);
    EXPECT_STREQ(p.out.stderr_text, "");
    EXPECT_EQ(p.r.fugly, 1);
    EXPECT_EQ(p.s.sound_off, 1);
    EXPECT_EQ(p.r.novertexarrays, 1);
    EXPECT_EQ(p.s.learning, 0);
    // --super-debug gives debug level 2, while plain --debug (checked below) gives 1.
    EXPECT_EQ(p.r.debug_level, 2);
    EXPECT_EQ(p.r.practice, 1);
    EXPECT_EQ(p.s.warp, 1);
    EXPECT_EQ(p.s.record_video, 1);
    EXPECT_EQ(p.s.editor, 1);
    // The two --hidden-* flags clear their show fields, so 0 here means the flag took effect.
    EXPECT_EQ(p.s.show_pause_text, 0);
    EXPECT_EQ(p.s.show_hud, 0);
    EXPECT_EQ(p.s.accurate_skip, 1);
    EXPECT_EQ(p.s.glfinish, 1);
    EXPECT_EQ(p.s.print_orientation, 1);
    // Later flags win: --learn after --nolearn leaves learning at 1.
    EXPECT_EQ(parse({"--nolearn", "--learn"}).s.learning, 1);
    EXPECT_EQ(parse({"--debug"}).r.debug_level, 1);
    // A flag does not match with a value attached.
    parsed bad = parse({"--warp=1"});
    EXPECT_EQ(bad.out.exit_code, 1);
    // Error text quotes the argument as given, including the attached value, and then points to
    // --help.
    EXPECT_STREQ(bad.out.stderr_text,
                 "bad option '--warp=1'\nRun 'zelvo --help' for the options.\n");
}

// Each value option takes either the next argument or the text after '='; both forms must give 800
// by 600.
TEST(settings_options, value_forms_separate_and_joined) {
    for (auto p :
         {parse({"--width", "800", "--height", "600"}), parse({"--width=800", "--height=600"})}) {
        EXPECT_EQ(p.out.exit_code, SETTINGS_OPTIONS_GO_ON);
        EXPECT_EQ(p.r.xres, 800);
        EXPECT_EQ(p.r.yres, 600);
    }
    // As the last argument --width has no value and changes nothing.
    parsed last = parse({"--width"});
    EXPECT_EQ(last.out.exit_code, SETTINGS_OPTIONS_GO_ON);
    EXPECT_EQ(last.r.xres, 640);
}

// Traces each clamp with out-of-range values on both sides.
TEST(settings_options, clamps) {
    parsed p = parse({"--texture-detail", "9"});
    // --texture-detail sets both reductions, so 9 caps both at 4 and -3 floors both at 0.
    EXPECT_EQ(p.r.model_texture_reduction, 4);
    EXPECT_EQ(p.r.ground_texture_reduction, 4);
    p = parse({"--texture-detail=-3"});
    EXPECT_EQ(p.r.model_texture_reduction, 0);
    EXPECT_EQ(p.r.ground_texture_reduction, 0);
    // The later --ground-texture-detail overrides only the ground reduction: 2 and 7 give model 2
    // and ground min(7, 4) = 4.
    p = parse({"--texture-detail", "2", "--ground-texture-detail", "7"});
    EXPECT_EQ(p.r.model_texture_reduction, 2);
    EXPECT_EQ(p.r.ground_texture_reduction, 4);
    EXPECT_EQ(parse({"--roostfrequency", "5000"}).r.roost_frequency, 1000);
    EXPECT_EQ(parse({"--roostfrequency", "-5"}).r.roost_frequency, 0);
    // --erode caps at 100 and is then scaled by 1024, so 150 gives 100*1024 = 102400 and 0.5 gives
    // 512.
    EXPECT_EQ(parse({"--erode", "150"}).s.erosion_rate, 100 * 1024);
    EXPECT_EQ(parse({"--erode", "0.5"}).s.erosion_rate, 512);
    EXPECT_EQ(parse({"--erode", "-1"}).s.erosion_rate, 0);
    // --fake-lag is divided by 1000 and capped at 1: 250 gives 0.25 and 2000 gives 1.0.
    EXPECT_FLOAT_EQ(parse({"--fake-lag", "2000"}).s.fake_lag, 1.0f);
    EXPECT_FLOAT_EQ(parse({"--fake-lag", "250"}).s.fake_lag, 0.25f);
    EXPECT_FLOAT_EQ(parse({"--fake-lag", "-9"}).s.fake_lag, 0.0f);
    EXPECT_EQ(parse({"--fake-loss", "140"}).s.fake_loss, 100);
    EXPECT_EQ(parse({"--fake-loss", "-2"}).s.fake_loss, 0);
    // --lod-scale is held within 1e-6 and 1e6, so 0 becomes 1e-6 and 1e9 becomes 1e6.
    EXPECT_FLOAT_EQ(parse({"--lod-scale", "0"}).r.lod_scale, 1e-6f);
    EXPECT_FLOAT_EQ(parse({"--lod-scale", "1e9"}).r.lod_scale, 1e6f);
    p = parse({"--max-detail-distance", "100", "--detail", "0.5", "--lod-bias", "-3", "--lock-fps",
               "50"});
    EXPECT_FLOAT_EQ(p.r.max_detail_distance, 100);
    // The parser keeps the plus5 copy in step: a distance of 100 stores 105 alongside it.
    EXPECT_FLOAT_EQ(p.r.max_detail_distance_plus5, 105);
    EXPECT_FLOAT_EQ(p.r.detail, 0.5f);
    EXPECT_FLOAT_EQ(p.r.lod_bias, -3);
    EXPECT_FLOAT_EQ(p.s.lock_fps, 50);
    // Huge integers saturate rather than wrap.
    EXPECT_EQ(parse({"--roostfrequency", "99999999999999"}).r.roost_frequency, 1000);
}

// Each real-valued option is checked three ways: value as a separate argument, joined with '=',
// and missing because the option is last.
TEST(settings_options, every_bad_arg_text_and_exit_code) {
    struct bad_case {
        const char *option;
        const char *value;
        const char *text;
    };
    // The --glversion messages start with a lowercase "bad"; "3" has no minor version, while
    // "3.2foo" parses the numbers but not the dialect.
    const bad_case cases[] = {
        {"--texture-detail", "x", "Bad arg for --texture-detail\n"},
        {"--ground-texture-detail", "x", "Bad arg for --ground-texture-detail\n"},
        {"--roostfrequency", "x", "Bad arg for --roostfrequency\n"},
        {"--erode", "x", "Bad arg for --erode\n"},
        {"--detail", "x", "Bad arg for --detail\n"},
        {"--max-detail-distance", "x", "Bad arg for --max-detail-distance\n"},
        {"--lod-scale", "x", "Bad arg for --lod-scale\n"},
        {"--lod-bias", "x", "Bad arg for --lod-bias\n"},
        {"--lock-fps", "x", "Bad arg for --lock-fps\n"},
        {"--fake-lag", "x", "Bad arg for --fake-lag\n"},
        {"--fake-loss", "x", "Bad arg for --fake-loss\n"},
        {"--chase-center", "1,2", "Bad arg for --chase-center\n"},
        {"--glversion", "3", "bad arg for --glversion\n"},
        {"--glversion", "3.2foo",
         "unknown OpenGL dialect for --glversion (must be 'compatibility', 'core' or 'es')\n"},
    };
    for (const bad_case &c : cases) {
        // A trailing --warp tests that parsing stops at the first error, so that flag must never
        // be applied.
        parsed sep = parse({c.option, c.value, "--warp"});
        EXPECT_EQ(sep.out.exit_code, 1) << c.option;
        EXPECT_STREQ(sep.out.stderr_text, c.text) << c.option;
        EXPECT_EQ(sep.s.warp, 0) << "parsing must stop at the error";
        std::string joined = std::string(c.option) + "=" + c.value;
        parsed j = parse({joined.c_str()});
        EXPECT_EQ(j.out.exit_code, 1) << joined;
        EXPECT_STREQ(j.out.stderr_text, c.text) << joined;
        // With no value at all (the last argument) the conversion fails too.
        parsed none = parse({c.option});
        EXPECT_EQ(none.out.exit_code, 1) << c.option;
        // With no value, --glversion reports the plain bad-arg message in both of its cases,
        // because the numeric part fails before any dialect is read.
        if (std::string(c.option) != "--glversion")
            EXPECT_STREQ(none.out.stderr_text, c.text) << c.option;
        else
            EXPECT_STREQ(none.out.stderr_text, "bad arg for --glversion\n");
    }
}

// NaN and infinities are rejected in any letter case, and so is "1e999", which overflows to
// infinity when converted.
TEST(settings_options, real_options_reject_non_finite_values) {
    const char *reals[] = {"--erode",     "--detail",   "--max-detail-distance",
                           "--lod-scale", "--lod-bias", "--lock-fps",
                           "--fake-lag"};
    for (const char *opt : reals) {
        for (const char *v : {"nan", "inf", "-inf", "infinity", "1e999", "NAN"}) {
            parsed p = parse({opt, v});
            EXPECT_EQ(p.out.exit_code, 1) << opt << " " << v;
            EXPECT_EQ(std::string(p.out.stderr_text), std::string("Bad arg for ") + opt + "\n");
        }
    }
    // A non-finite value in any of the three chase-center components fails the whole option.
    for (const char *v : {"nan,1,2", "1,inf,2", "1,2,nan"}) {
        parsed p = parse({"--chase-center", v});
        EXPECT_EQ(p.out.exit_code, 1) << v;
        // Y must keep 2.52 for all three inputs; a partial write would leave 1 for "nan,1,2" or 2
        // for "1,2,nan", so this shows no component is written.
        EXPECT_FLOAT_EQ(p.s.chase_center[1], 2.52f);
    }
}

// Some value options ignore a bad conversion and keep their default, while others store 0; neither
// kind stops parsing or sets an error.
TEST(settings_options, ignored_and_zero_on_failure_values) {
    // An empty joined value ("--height=") counts as a failed conversion and leaves the default
    // 480.
    parsed p = parse({"--width", "abc", "--height=", "--rotate-lineup", "zz"});
    EXPECT_EQ(p.out.exit_code, SETTINGS_OPTIONS_GO_ON);
    EXPECT_EQ(p.r.xres, 640);
    EXPECT_EQ(p.r.yres, 480);
    EXPECT_EQ(p.s.lineup_rotation, 0);
    EXPECT_EQ(parse({"--rotate-lineup", "3"}).s.lineup_rotation, 3);
    // The depth and draw options store 0 on failure, as --depth abc and --draw-time x show, and
    // otherwise store the number given.
    p = parse({"--depth", "abc", "--zdepth", "24", "--draw-fps", "2", "--draw-time", "x",
               "--draw-ping", "0", "--draw-speed", "3", "--draw-render-stats", "1"});
    EXPECT_EQ(p.out.exit_code, SETTINGS_OPTIONS_GO_ON);
    EXPECT_EQ(p.s.depth, 0);
    EXPECT_EQ(p.s.zdepth, 24);
    EXPECT_EQ(p.s.draw_fps, 2);
    EXPECT_EQ(p.s.draw_time, 0);
    EXPECT_EQ(p.s.draw_ping, 0);
    EXPECT_EQ(p.s.draw_speed, 3);
    EXPECT_EQ(p.s.draw_render_stats, 1);
    // "%d" reads the leading digits.
    EXPECT_EQ(parse({"--width", "1024px"}).r.xres, 1024);
}

// --bikes still takes a value and prints a note without failing; file_arg being null shows that
// "whatever" was taken as its value and not as a file.
TEST(settings_options, bikes_note_and_text_values) {
    parsed p = parse({"--bikes", "whatever", "--track", "hills", "--password", "pw",
                      "--record-audio", "out.raw", "--chase-center=1.5,2,-3"});
    EXPECT_EQ(p.out.exit_code, SETTINGS_OPTIONS_GO_ON);
    // The note is the whole stderr text, so the other options here produce no output.
    EXPECT_STREQ(p.out.stderr_text, "--bikes doesn't do anything anymore\n");
    EXPECT_STREQ(p.s.start_track, "hills");
    EXPECT_STREQ(p.s.password, "pw");
    EXPECT_STREQ(p.s.record_audio_path, "out.raw");
    // The chase center is a comma-separated triple of reals, negatives allowed.
    EXPECT_FLOAT_EQ(p.s.chase_center[0], 1.5f);
    EXPECT_FLOAT_EQ(p.s.chase_center[1], 2.0f);
    EXPECT_FLOAT_EQ(p.s.chase_center[2], -3.0f);
    EXPECT_EQ(p.s.file_arg, nullptr);
}

// --connect drops a leading "zelvo:" and clears a start track given earlier on the line.
TEST(settings_options, connect_strips_scheme_keeps_127_and_clears_track) {
    parsed p = parse({"--track", "hills", "--connect", "zelvo:race.example:19800"});
    EXPECT_STREQ(p.s.connect_address, "race.example:19800");
    EXPECT_EQ(p.s.start_track, nullptr);
    EXPECT_STREQ(parse({"--connect=host"}).s.connect_address, "host");
    std::string longer(300, 'h');
    p = parse({"--connect", longer.c_str()});
    // A 300-character address reads back as its first 127 characters.
    EXPECT_EQ(std::string(p.s.connect_address), std::string(127, 'h'));
    // Without --connect, --track is kept.
    EXPECT_EQ(parse({"--track", "hills"}).s.start_track, std::string("hills"));
}

// At most one non-option argument is allowed, and a second one is an error.
TEST(settings_options, file_arguments_and_end_of_options) {
    parsed p = parse({"race.zvdemo"});
    EXPECT_STREQ(p.s.file_arg, "race.zvdemo");
    p = parse({"a.zvdemo", "b.zvdemo"});
    EXPECT_EQ(p.out.exit_code, 1);
    EXPECT_STREQ(p.out.stderr_text, "Too many files!\n");
    // After "--" every argument is a file, so "--warp" becomes the file name and the warp flag
    // stays off.
    p = parse({"--", "--warp"});
    EXPECT_EQ(p.out.exit_code, SETTINGS_OPTIONS_GO_ON);
    EXPECT_STREQ(p.s.file_arg, "--warp");
    EXPECT_EQ(p.s.warp, 0);
    // Both "-x" and "--width=3" count as files after "--", which gives two files and the error.
    p = parse({"--", "-x", "--width=3"});
    EXPECT_EQ(p.out.exit_code, 1);
    EXPECT_STREQ(p.out.stderr_text, "Too many files!\n");
    // A second "--" is an ordinary file argument.
    p = parse({"--", "--"});
    EXPECT_STREQ(p.s.file_arg, "--");
    // The three whole-string flags still count after "--".
    p = parse({"--", "--fugly", "--nosound", "--novertexarrays"});
    EXPECT_EQ(p.r.fugly, 1);
    EXPECT_EQ(p.s.sound_off, 1);
    EXPECT_EQ(p.r.novertexarrays, 1);
    EXPECT_EQ(p.s.file_arg, nullptr);
    // A single-dash argument is not an option and is reported as a bad option.
    p = parse({"-q"});
    EXPECT_EQ(p.out.exit_code, 1);
    EXPECT_STREQ(p.out.stderr_text, "bad option '-q'\nRun 'zelvo --help' for the options.\n");
    // A longer name is not a match for a shorter option.
    p = parse({"--widthx=4"});
    EXPECT_STREQ(p.out.stderr_text,
                 "bad option '--widthx=4'\nRun 'zelvo --help' for the options.\n");
}

// --glversion takes major.minor, optionally followed by a dialect name; with no name the dialect
// is compatibility.
TEST(settings_options, glversion_dialects) {
    parsed p = parse({"--glversion", "4.6"});
    EXPECT_EQ(p.out.exit_code, SETTINGS_OPTIONS_GO_ON);
    EXPECT_EQ(p.s.gl_major, 4);
    EXPECT_EQ(p.s.gl_minor, 6);
    EXPECT_EQ(p.s.gl_dialect, PLATFORM_GL_COMPATIBILITY);
    p = parse({"--glversion=3.2core"});
    EXPECT_EQ(p.s.gl_major, 3);
    EXPECT_EQ(p.s.gl_minor, 2);
    EXPECT_EQ(p.s.gl_dialect, PLATFORM_GL_CORE);
    EXPECT_EQ(parse({"--glversion", "3.0es"}).s.gl_dialect, PLATFORM_GL_ES);
    EXPECT_EQ(parse({"--glversion", "3.3compatibility"}).s.gl_dialect, PLATFORM_GL_COMPATIBILITY);
    // One space between the version and the dialect name is accepted.
    EXPECT_EQ(parse({"--glversion", "3.2 core"}).s.gl_dialect, PLATFORM_GL_CORE);
    // With no --glversion the registry defaults to 3.1 core.
    p = parse({});
    EXPECT_EQ(p.s.gl_major, 3);
    EXPECT_EQ(p.s.gl_minor, 1);
    EXPECT_EQ(p.s.gl_dialect, PLATFORM_GL_CORE);
    // Dialect names are matched exactly: a capital letter, trailing characters or a non-numeric
    // minor version all fail.
    EXPECT_EQ(parse({"--glversion", "3.2Core"}).out.exit_code, 1);
    EXPECT_EQ(parse({"--glversion", "3.2coreX"}).out.exit_code, 1);
    EXPECT_EQ(parse({"--glversion", "3.x"}).out.exit_code, 1);
}

// --open-home ends parsing with exit code 0 instead of GO_ON, so the later "--nonsense" is never
// reached and produces no error text.
TEST(settings_options, open_home_ends_with_zero) {
    parsed p = parse({"--warp", "--open-home", "--nonsense"});
    EXPECT_EQ(p.out.exit_code, 0);
    EXPECT_EQ(p.s.opens_home, 1);
    EXPECT_STREQ(p.out.stderr_text, "");
}

// Derives the render block from configuration inputs, first at their defaults and then at edge
// values.
TEST(settings_render, derivation_from_configuration_values) {
    settings_render_inputs in;
    settings_render_inputs_defaults(&in);
    settings_render_block r;
    settings_render_defaults(&r);
    settings_render_derive(&in, &r);
    // Expected values at the default inputs; max_detail_distance_plus5 is 75, so the derived
    // distance is 70.
    EXPECT_EQ(r.roost_frequency, 250);
    EXPECT_EQ(r.model_texture_reduction, 1);
    EXPECT_EQ(r.ground_texture_reduction, 1);
    EXPECT_EQ(r.ground_texture_size, 1024);
    EXPECT_FLOAT_EQ(r.detail, 0.125f / 50);
    EXPECT_FLOAT_EQ(r.lod_bias, 50 - 50 * 1.0f);
    EXPECT_FLOAT_EQ(r.lod_scale, 1.0f);
    EXPECT_EQ(r.reserved_value0, 65536);
    EXPECT_FLOAT_EQ(r.max_detail_distance_plus5, 75);

    in.model_detail = 20; // bias 50 - 50*0.5, scale (80*0.02)^3
    // A ground detail of 0 gives detail 0.125, the numerator of the default 0.125/50, and a finite
    // value instead of a division by zero.
    in.ground_detail = 0; // must not divide by zero
    in.model_texture_detail = -5;
    in.ground_texture_levels = 12;
    // Dimension choice 0 selects the smallest ground texture size, 128, against the default 1024.
    in.ground_texture_dim_choice = 0;
    in.xres = 1280;
    settings_render_derive(&in, &r);
    EXPECT_FLOAT_EQ(r.lod_bias, 25);
    EXPECT_FLOAT_EQ(r.lod_scale, 1.6f * 1.6f * 1.6f);
    EXPECT_FLOAT_EQ(r.detail, 0.125f);
    EXPECT_TRUE(std::isfinite(r.detail));
    EXPECT_EQ(r.model_texture_reduction, 10);
    EXPECT_EQ(r.ground_texture_reduction, 0);
    EXPECT_EQ(r.ground_texture_size, 128);
    EXPECT_EQ(r.xres, 1280);

    // At model detail 100 both the bias and the scale reach 0.
    in.model_detail = 100;
    settings_render_derive(&in, &r);
    EXPECT_FLOAT_EQ(r.lod_bias, 0);
    EXPECT_FLOAT_EQ(r.lod_scale, 0);

    // Command-line options applied after the derivation win; the block from the registry is
    // the derivation of its menu values with the command line over them.
    char arg0[] = "zelvo", arg1[] = "--detail=0.3";
    char *argv[] = {arg0, arg1, nullptr};
    settings_init();
    settings_options_result out;
    settings_options_parse(2, argv, &out);
    // settings_render_update rebuilds the block from the registry: the command line's detail of
    // 0.3 wins, while the ground texture size goes back to 1024 although r held 128 from the last
    // derivation.
    settings_render_update(&r);
    EXPECT_FLOAT_EQ(r.detail, 0.3f);
    EXPECT_EQ(r.roost_frequency, 250);
    EXPECT_EQ(r.ground_texture_size, 1024);
}

// The mode list starts with two fixed entries and then keeps only modes matching the depth of the
// first real mode, in input order, up to the all-zero terminator.
TEST(settings_display_modes, list_keeps_first_depth_in_order) {
    const platform_display_mode modes[] = {
        {1920, 1080, 32}, {800, 600, 16}, {1024, 768, 32}, {640, 480, 32}, {0, 0, 0}};
    // 800x600 at depth 16 is dropped, so three real modes plus the two fixed entries give 5.
    ASSERT_EQ(settings_display_modes_build(modes), 5);
    EXPECT_STREQ(settings_display_mode_at(0)->name, "Default Fullscreen");
    // The fullscreen default entry has width 0, not a real resolution.
    EXPECT_EQ(settings_display_mode_at(0)->width, 0);
    EXPECT_STREQ(settings_display_mode_at(1)->name, "Windowed");
    EXPECT_STREQ(settings_display_mode_at(2)->name, "1920x1080");
    EXPECT_STREQ(settings_display_mode_at(3)->name, "1024x768");
    EXPECT_EQ(settings_display_mode_at(3)->height, 768);
    EXPECT_STREQ(settings_display_mode_at(4)->name, "640x480");
    EXPECT_EQ(settings_display_mode_at(5), nullptr);
    EXPECT_EQ(settings_display_mode_find("1024x768"), 3);
    // Dropped modes cannot be found; find returns -1.
    EXPECT_EQ(settings_display_mode_find("800x600"), -1);
    // A null mode list still gives the two fixed entries.
    EXPECT_EQ(settings_display_modes_build(nullptr), 2);
    settings_display_modes_free();
    // After free the list is empty, so the count is 0.
    EXPECT_EQ(settings_display_mode_count(), 0);
}

} // namespace
