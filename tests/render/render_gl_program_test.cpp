// Start-up, programs and uniform setters of the GL layer, on the fake GL.
#include "render_gl_fixture.h"

#include <cstring>

namespace {

TEST_F(FakeGl, InitReadsTheContextDescription) {
    start(false);
    const zvgl_context_info *info = zvglContextInfo();
    EXPECT_STREQ(info->vendor, "Fake Vendor");
    EXPECT_STREQ(info->renderer, "Fake Renderer");
    // The default fake reports a desktop 4.5 context.
    EXPECT_EQ(info->major, 4);
    EXPECT_EQ(info->minor, 5);
    EXPECT_EQ(info->es, 0);
    EXPECT_STREQ(info->extensions, "NULL") << "core profiles give no extension string";
    zvglShutdown();

    // Each block shuts the layer down and resets the fake before restarting with a different
    // version string.
    scenes_fake_gl_reset();
    scenes_fake_gl.version = "OpenGL ES 3.0 Fake 1.2";
    scenes_fake_gl.extensions = "GL_EXT_one GL_EXT_two";
    start(false);
    info = zvglContextInfo();
    // An ES version string sets es and is read past its prefix, giving 3.0. The extension string
    // is passed through as given.
    EXPECT_EQ(info->es, 1);
    EXPECT_EQ(info->major, 3);
    EXPECT_EQ(info->minor, 0);
    EXPECT_STREQ(info->extensions, "GL_EXT_one GL_EXT_two");
    zvglShutdown();

    scenes_fake_gl_reset();
    scenes_fake_gl.version = "garbage";
    start(false);
    EXPECT_EQ(zvglContextInfo()->major, 0) << "an unreadable version must fail the caller's check";
}

TEST_F(FakeGl, InitFailsWhenAnEntryPointIsMissing) {
    scenes_fake_gl.missing_functions = {"glBindVertexArray"};
    // A missing entry point fails init with a log naming it, and a null loader fails as well.
    EXPECT_EQ(zvglInit(scenes_fake_gl_loader, nullptr), 0);
    EXPECT_EQ(gl_test_logged("GL entry point glBindVertexArray not found\n"), 1);
    EXPECT_EQ(zvglInit(nullptr, nullptr), 0);
}

TEST_F(FakeGl, InitMakesTheDefaultTexturesAndPackingState) {
    start(false);
    // Init uploads two default textures: the white one with texel (255,255,255) and the flat
    // normal one with (128,128,255).
    ASSERT_EQ(scenes_fake_gl.texture_uploads.size(), 2u);
    EXPECT_EQ(scenes_fake_gl.texture_uploads[0].texture, zvglWhiteTexture());
    EXPECT_EQ(scenes_fake_gl.texture_uploads[0].bytes, (std::vector<unsigned char>{255, 255, 255}));
    EXPECT_EQ(scenes_fake_gl.texture_uploads[1].texture, zvglFlatNormalTexture());
    EXPECT_EQ(scenes_fake_gl.texture_uploads[1].bytes, (std::vector<unsigned char>{128, 128, 255}));
    EXPECT_NE(zvglWhiteTexture(), zvglFlatNormalTexture());
    int repeat = 0, filters = 0;
    for (const auto &c : scenes_fake_gl.calls) {
        if (c.name != "glTexParameteri") continue;
        if ((c.args[0] == GL_TEXTURE_WRAP_S || c.args[0] == GL_TEXTURE_WRAP_T) &&
            c.args[1] == GL_REPEAT)
            repeat++;
        // A texture without mipmaps is only complete with a non-mipmap minifying filter.
        if (c.args[0] == GL_TEXTURE_MIN_FILTER &&
            (c.args[1] == GL_NEAREST || c.args[1] == GL_LINEAR))
            filters++;
    }
    // Two textures times the S and T wraps give four repeat calls, and each texture sets one
    // non-mipmap minifying filter.
    EXPECT_EQ(repeat, 4);
    EXPECT_EQ(filters, 2);
    int unpack = -1, pack = -1;
    for (const auto &c : scenes_fake_gl.calls) {
        // Each loop keeps overwriting, so the last value set for each alignment is the one
        // checked.
        if (c.name == "glPixelStorei" && c.args[0] == GL_UNPACK_ALIGNMENT) unpack = (int)c.args[1];
        if (c.name == "glPixelStorei" && c.args[0] == GL_PACK_ALIGNMENT) pack = (int)c.args[1];
    }
    EXPECT_EQ(unpack, 1);
    EXPECT_EQ(pack, 1);
    // On this 4.5 context the vertex array is made at init, unlike the 2.1 case in the
    // immediate-mode tests.
    EXPECT_EQ(scenes_fake_gl_count("glGenVertexArrays"), 1);
    EXPECT_EQ(zvglCurrentProgram(), ZVGL_PROGRAM_NONE);
}

TEST_F(FakeGl, ShaderVersionLinesFollowTheDialect) {
    start();
    // Five programs of two shaders each give ten texts, all starting with the version and MAX_BONE
    // lines.
    ASSERT_EQ(scenes_fake_gl.shader_texts.size(), 10u);
    for (const auto &t : scenes_fake_gl.shader_texts)
        EXPECT_EQ(t.rfind("#version 150\n#define MAX_BONE 32\n", 0), 0u) << t.substr(0, 40);
    EXPECT_EQ(std::string(zvglShaderText(ZVGL_PROGRAM_UNLIT, 1)).rfind("#version 150\n", 0), 0u);
    zvglShutdown();

    scenes_fake_gl_reset();
    scenes_fake_gl.version = "OpenGL ES 3.0 Fake";
    start();
    ASSERT_EQ(scenes_fake_gl.shader_texts.size(), 10u);
    // For ES the desktop version line stays in the text, commented out, after the ES one.
    for (const auto &t : scenes_fake_gl.shader_texts)
        EXPECT_EQ(t.rfind("#version 300 es\n//#version 150\n#define MAX_BONE 32\n", 0), 0u)
            << t.substr(0, 40);
    // Program 0 and program 6 have no shader text; only slots 1 to 5 do.
    EXPECT_EQ(zvglShaderText(0, 0), nullptr);
    EXPECT_EQ(zvglShaderText(6, 1), nullptr);
}

TEST_F(FakeGl, ProgramsAreMadeInOrderWithTheirAttributesAndSamplers) {
    start(false);
    // Set before creation so every compile reports this log.
    scenes_fake_gl.compile_log = "all fine";
    ASSERT_EQ(zvglCreatePrograms(), 1);
    const char *names[] = {"unlit", "norm_env", "norm_spec_lit", "terrain_normals", "terrain"};
    for (const char *n : names) {
        EXPECT_EQ(gl_test_logged(std::string("Creating \"") + n + "\" shader\n"), 1) << n;
        // A non-empty info log is logged on success too.
        EXPECT_EQ(gl_test_logged(std::string("vertex shader status for ") + n + ":\nall fine\n"),
                  1);
        EXPECT_EQ(gl_test_logged(std::string("fragment shader status for ") + n + ":\nall fine\n"),
                  1);
    }
    // Creation order is the slot order.
    for (int p = 1; p < 5; p++)
        EXPECT_LT(zvglProgramHandle(p), zvglProgramHandle(p + 1));
    // Slot 0, slot 6 and negative slots have no program, so their handle is 0.
    EXPECT_EQ(zvglProgramHandle(0), 0u);
    EXPECT_EQ(zvglProgramHandle(6), 0u);
    EXPECT_EQ(zvglProgramHandle(-1), 0u);

    // Every attribute location is bound before the link of every program.
    for (int p = 1; p <= 5; p++) {
        GLuint prog = zvglProgramHandle(p);
        int link = -1;
        std::map<std::string, long long> bound;
        for (size_t i = 0; i < scenes_fake_gl.calls.size(); i++) {
            const auto &c = scenes_fake_gl.calls[i];
            if (c.name == "glLinkProgram" && c.args[0] == prog) link = (int)i;
            // Binds are recorded as glBindAttribLocation:<name>, and substr(21) drops that
            // 21-character prefix to leave the attribute name.
            if (c.name.rfind("glBindAttribLocation:", 0) == 0 && c.args[0] == prog) {
                // link is still -1 only until this program's glLinkProgram is seen, so any bind
                // after the link fails here.
                EXPECT_EQ(link, -1) << "bound after link";
                bound[c.name.substr(21)] = c.args[1];
            }
        }
        EXPECT_GE(link, 0);
        // All five programs get the same attribute locations.
        EXPECT_EQ(bound, (std::map<std::string, long long>{{"vattr_position", 0},
                                                           {"vattr_normal", 2},
                                                           {"vattr_color", 3},
                                                           {"vattr_texcoord", 8},
                                                           {"vattr_tangent", 9},
                                                           {"vattr_weights", 10},
                                                           {"vattr_bones", 11},
                                                           {"vattr_material", 12}}));
    }

    // Returns the integer unit last set on program p's sampler, or -1 if none was set.
    auto sampler = [](int p, const char *name) {
        const scenes_fake_gl_uniform_set *u =
            scenes_fake_gl_last_uniform(zvglProgramHandle(p), name);
        return u ? (int)u->values[0] : -1;
    };
    EXPECT_EQ(sampler(ZVGL_PROGRAM_NORM_ENV, "u_nmap"), 1);
    EXPECT_EQ(sampler(ZVGL_PROGRAM_NORM_SPEC_LIT, "u_nmap"), 1);
    EXPECT_EQ(sampler(ZVGL_PROGRAM_NORM_SPEC_LIT, "u_smap"), 2);
    EXPECT_EQ(sampler(ZVGL_PROGRAM_TERRAIN_NORMALS, "u_shadows"), 1);
    EXPECT_EQ(sampler(ZVGL_PROGRAM_TERRAIN, "u_nmap"), 1);
    EXPECT_EQ(sampler(ZVGL_PROGRAM_TERRAIN, "u_smap"), 2);
    EXPECT_EQ(sampler(ZVGL_PROGRAM_TERRAIN, "u_heights"), 3);
    EXPECT_EQ(zvglCurrentProgram(), ZVGL_PROGRAM_NONE);
    // Creation leaves no program in use, both in the layer and in GL.
    EXPECT_EQ(scenes_fake_gl.current_program, 0u);
}

TEST_F(FakeGl, AFailedCompileOrLinkDeletesEverything) {
    // The sixth shader is the fragment shader of "norm_spec_lit".
    scenes_fake_gl.fail_compile_at = 6;
    start(false);
    // A compile failure on the sixth shader leaves no shader or program alive and every handle at
    // 0.
    EXPECT_EQ(zvglCreatePrograms(), 0);
    EXPECT_TRUE(scenes_fake_gl.live_shaders.empty());
    EXPECT_TRUE(scenes_fake_gl.live_programs.empty());
    for (int p = 0; p < 6; p++)
        EXPECT_EQ(zvglProgramHandle(p), 0u);
    EXPECT_EQ(gl_test_logged("Creating \"terrain_normals\" shader\n"), 0) << "stops at the first";
    zvglShutdown();

    scenes_fake_gl_reset();
    // The fifth link belongs to "terrain", the last program in slot order.
    scenes_fake_gl.fail_link_at = 5;
    start(false);
    EXPECT_EQ(zvglCreatePrograms(), 0);
    EXPECT_TRUE(scenes_fake_gl.live_shaders.empty());
    EXPECT_TRUE(scenes_fake_gl.live_programs.empty());

    // A later successful attempt works from scratch.
    scenes_fake_gl.fail_link_at = 0;
    // After the failed attempt, creation succeeds with exactly the five programs.
    EXPECT_EQ(zvglCreatePrograms(), 1);
    EXPECT_EQ(scenes_fake_gl.live_programs.size(), 5u);
    // Creating again replaces the set, leaving five live programs rather than ten.
    EXPECT_EQ(zvglCreatePrograms(), 1);
    EXPECT_EQ(scenes_fake_gl.live_programs.size(), 5u) << "the first set is not leaked";
}

TEST_F(FakeGl, UseProgramIgnoresBadAndRepeatedIndices) {
    start(false);
    ASSERT_EQ(zvglCreatePrograms(), 1);
    int switches = zvglProgramSwitches();
    zvglUseProgram(ZVGL_PROGRAM_TERRAIN);
    // A real change calls glUseProgram and counts one switch.
    EXPECT_EQ(zvglProgramSwitches(), switches + 1);
    EXPECT_EQ(scenes_fake_gl.current_program, zvglProgramHandle(ZVGL_PROGRAM_TERRAIN));
    // Repeating the current index, and indices -1, -7 and 6, change nothing and count nothing.
    zvglUseProgram(ZVGL_PROGRAM_TERRAIN);
    zvglUseProgram(-1);
    zvglUseProgram(-7);
    zvglUseProgram(6);
    EXPECT_EQ(zvglProgramSwitches(), switches + 1);
    EXPECT_EQ(zvglCurrentProgram(), ZVGL_PROGRAM_TERRAIN);
    // Switching to none is a real change: GL's program becomes 0 and the switch counts.
    zvglUseProgram(ZVGL_PROGRAM_NONE);
    EXPECT_EQ(scenes_fake_gl.current_program, 0u);
    EXPECT_EQ(zvglProgramSwitches(), switches + 2);
}

TEST_F(FakeGl, SwitchingProgramsFlushesTheQueueFirst) {
    start();
    zvglBegin(GL_TRIANGLES);
    zvglVertex2f(0, 0), zvglVertex2f(1, 0), zvglVertex2f(0, 1);
    zvglEnd();
    // The triangle is still queued. Switching replays it first, so it is drawn with "unlit", not
    // "terrain".
    zvglUseProgram(ZVGL_PROGRAM_TERRAIN);
    ASSERT_EQ(scenes_fake_gl.draws.size(), 1u);
    EXPECT_EQ(scenes_fake_gl.draws[0].program, zvglProgramHandle(ZVGL_PROGRAM_UNLIT));
}

TEST_F(FakeGl, EnvMatrixLeavesUnlitCurrent) {
    start();
    const float rows[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const int before[] = {ZVGL_PROGRAM_NONE, ZVGL_PROGRAM_UNLIT, ZVGL_PROGRAM_NORM_ENV,
                          ZVGL_PROGRAM_NORM_SPEC_LIT, ZVGL_PROGRAM_TERRAIN};
    for (int p : before) {
        zvglUseProgram(p);
        scenes_fake_gl.uniform_sets.clear();
        // Whatever program was current, SetEnvMatrix writes u_envmat on "norm_env" and ends with
        // "unlit" in use.
        zvglSetEnvMatrix(rows);
        EXPECT_EQ(zvglCurrentProgram(), ZVGL_PROGRAM_UNLIT) << "from " << p;
        EXPECT_EQ(scenes_fake_gl.current_program, zvglProgramHandle(ZVGL_PROGRAM_UNLIT));
        const scenes_fake_gl_uniform_set *u =
            scenes_fake_gl_last_uniform(zvglProgramHandle(ZVGL_PROGRAM_NORM_ENV), "u_envmat");
        ASSERT_NE(u, nullptr);
        // The rows are sent transposed: row-major 1..9 arrives column by column as
        // {1,4,7,2,5,8,3,6,9}.
        EXPECT_EQ(u->values, (std::vector<float>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
    }
}

TEST_F(FakeGl, BonesAreBoundedAndSetOnModelPrograms) {
    start();
    zvglUseProgram(ZVGL_PROGRAM_NORM_SPEC_LIT);
    GLuint prog = zvglProgramHandle(ZVGL_PROGRAM_NORM_SPEC_LIT);
    // Sized for 33 bones: three floats per bone for c and t, and nine for each 3x3 r.
    float c[33 * 3], t[33 * 3], r[33 * 9];
    for (int i = 0; i < 33 * 3; i++)
        c[i] = (float)i, t[i] = (float)-i;
    for (int i = 0; i < 33 * 9; i++)
        r[i] = (float)i * 0.5f;
    scenes_fake_gl.uniform_sets.clear();
    // 33 bones exceed the limit of 32, and -1 is below zero. Neither sets any uniform, and the
    // call with 33 is logged.
    zvglSetBones(33, c, t, r);
    zvglSetBones(-1, c, t, r);
    EXPECT_TRUE(scenes_fake_gl.uniform_sets.empty());
    EXPECT_EQ(gl_test_logged("Error: zvglSetBones with 33 bones (at most 32)\n"), 1);

    zvglSetBones(2, c, t, r);
    const scenes_fake_gl_uniform_set *n = scenes_fake_gl_last_uniform(prog, "u_nbones");
    const scenes_fake_gl_uniform_set *bc = scenes_fake_gl_last_uniform(prog, "u_bone_c");
    const scenes_fake_gl_uniform_set *bt = scenes_fake_gl_last_uniform(prog, "u_bone_t");
    const scenes_fake_gl_uniform_set *br = scenes_fake_gl_last_uniform(prog, "u_bone_r");
    ASSERT_TRUE(n && bc && bt && br);
    // With 2 bones only 6 floats of c and t and 18 of r are sent. bt ends with -5, and br ends
    // with r[17] = 8.5.
    EXPECT_EQ(n->values[0], 2.0f);
    EXPECT_EQ(bc->count, 2);
    EXPECT_EQ(bc->values.size(), 6u);
    EXPECT_EQ(bt->values[5], -5.0f);
    EXPECT_EQ(br->kind, "m3");
    EXPECT_EQ(br->values.size(), 18u);
    EXPECT_EQ(br->values[17], 8.5f);

    zvglSetBones(32, c, t, r);
    EXPECT_EQ(scenes_fake_gl_last_uniform(prog, "u_bone_r")->count, 32);

    scenes_fake_gl.uniform_sets.clear();
    // Zero bones with null arrays sets only u_nbones.
    zvglSetBones(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(scenes_fake_gl.uniform_sets.size(), 1u);
    EXPECT_EQ(scenes_fake_gl.uniform_sets[0].name, "u_nbones");

    scenes_fake_gl.uniform_sets.clear();
    zvglUseProgram(ZVGL_PROGRAM_NONE);
    // With no program current, nothing is set.
    zvglSetBones(1, c, t, r);
    EXPECT_TRUE(scenes_fake_gl.uniform_sets.empty());
}

TEST_F(FakeGl, SettersReachTheCurrentProgramAndSkipAbsentUniforms) {
    start();
    const float rgb[3] = {0.25f, 0.5f, 0.75f};
    const float rgba[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    const float offset[2] = {3, 4};
    scenes_fake_gl.uniform_sets.clear();
    // "unlit" has fog but no lighting.
    zvglSetFogColor(rgb);
    zvglSetFogDensity(0.01f);
    zvglSetAmbient(rgba);
    zvglSetLightPosition(rgb);
    // Of the four setters, only the two fog ones reach "unlit".
    ASSERT_EQ(scenes_fake_gl.uniform_sets.size(), 2u);
    EXPECT_EQ(scenes_fake_gl.uniform_sets[0].name, "u_fog_color");
    EXPECT_EQ(scenes_fake_gl.uniform_sets[0].values, (std::vector<float>{0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(scenes_fake_gl.uniform_sets[1].name, "u_fog_density");

    zvglUseProgram(ZVGL_PROGRAM_TERRAIN);
    GLuint terrain = zvglProgramHandle(ZVGL_PROGRAM_TERRAIN);
    scenes_fake_gl.uniform_sets.clear();
    zvglSetAmbient(rgba);
    zvglSetDiffuse(rgb);
    zvglSetSpecularColor(rgb);
    zvglSetLightPosition(rgb);
    zvglSetTerrainSpacing(4.0f);
    zvglSetTerrainTexTransform(offset, 0.125f);
    zvglSetHeightsDimInv(1.0f / 256);
    zvglSetShininess(9); // "terrain" has none: skipped
    EXPECT_EQ(scenes_fake_gl_last_uniform(terrain, "u_ambient")->values.size(), 4u);
    EXPECT_EQ(scenes_fake_gl_last_uniform(terrain, "u_spacing")->values[0], 4.0f);
    // u_spacing_inv is 1 / 4 = 0.25, sent alongside u_spacing.
    EXPECT_EQ(scenes_fake_gl_last_uniform(terrain, "u_spacing_inv")->values[0], 0.25f);
    EXPECT_EQ(scenes_fake_gl_last_uniform(terrain, "u_texoffset")->values,
              (std::vector<float>{3, 4}));
    EXPECT_EQ(scenes_fake_gl_last_uniform(terrain, "u_texscale")->values[0], 0.125f);
    EXPECT_EQ(scenes_fake_gl_last_uniform(terrain, "u_heights_dim_inv")->values[0], 1.0f / 256);
    EXPECT_EQ(scenes_fake_gl_last_uniform(terrain, "u_shininess"), nullptr);
    // Nine sets: ambient, diffuse, specular, light position, spacing and its inverse, texture
    // offset, texture scale and heights inverse. Shininess adds none.
    EXPECT_EQ(scenes_fake_gl.uniform_sets.size(), 9u);

    // A zero spacing must not send an infinite inverse.
    scenes_fake_gl.uniform_sets.clear();
    zvglSetTerrainSpacing(0.0f);
    // Only u_spacing is sent; at zero the inverse is not sent at all.
    ASSERT_EQ(scenes_fake_gl.uniform_sets.size(), 1u);
    EXPECT_EQ(scenes_fake_gl.uniform_sets[0].name, "u_spacing");

    // Terrain uniforms set while another program is current land nowhere else.
    zvglUseProgram(ZVGL_PROGRAM_UNLIT);
    scenes_fake_gl.uniform_sets.clear();
    zvglSetTerrainSpacing(2.0f);
    EXPECT_TRUE(scenes_fake_gl.uniform_sets.empty());
}

TEST_F(FakeGl, WrappersFlushBeforeCallingGl) {
    start();
    struct wrapped {
        const char *gl;
        void (*call)(void);
    };
    // Static, so the capture-less lambdas can use them and still convert to plain function
    // pointers.
    static GLuint name;
    static GLint value;
    static unsigned char pixel[4];
    const wrapped wrappers[] = {
        {"glViewport", [] { zvglViewport(0, 0, 8, 8); }},
        {"glClearColor", [] { zvglClearColor(0, 0, 0, 1); }},
        {"glGenTextures", [] { zvglGenTextures(1, &name); }},
        {"glTexImage2D",
         [] {
             zvglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
         }},
        {"glTexParameteri",
         [] { zvglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }},
        {"glPixelStorei", [] { zvglPixelStorei(GL_UNPACK_ALIGNMENT, 1); }},
        {"glReadPixels", [] { zvglReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel); }},
        {"glGenBuffers", [] { zvglGenBuffers(1, &name); }},
        {"glGenFramebuffers", [] { zvglGenFramebuffers(1, &name); }},
        {"glCheckFramebufferStatus", [] { zvglCheckFramebufferStatus(GL_FRAMEBUFFER); }},
        {"glGetIntegerv", [] { zvglGetIntegerv(GL_VIEWPORT, &value); }},
        {"glFinish", [] { zvglFinish(); }},
        {"glGenerateMipmap", [] { zvglGenerateMipmap(GL_TEXTURE_2D); }},
    };
    for (const wrapped &w : wrappers) {
        SCOPED_TRACE(w.gl);
        scenes_fake_gl.calls.clear();
        // A queued command before each wrapper, which the wrapper must replay before making its
        // own GL call.
        zvglEnable(GL_CULL_FACE);
        w.call();
        int queued = scenes_fake_gl_find("glEnable");
        int direct = scenes_fake_gl_find(w.gl);
        ASSERT_GE(queued, 0);
        ASSERT_GE(direct, 0);
        // The queued glEnable must appear in the fake's log before the wrapper's own call.
        EXPECT_LT(queued, direct);
    }
}

} // namespace
