// The default track's frills script in the drawing program, started as the executable starts
// it on a real GL context: the frame drawing calls the script's frame handler with its camera,
// whose custom frames put the lap number on the board's texture in GL, and the flagman it poses
// is drawn through the model's bones.
#include <gtest/gtest.h>

#include "gl/gl_probe.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/platform.h"
#include "program/program_run.h"
#include "render/render_texture.h"
#include "render/zvgl.h"
#include "script/script.h"
#include "script/script_internal.h"
#include "track/track_objects.h"

namespace {

// Bright texels (all channels above 200) of a texture's level 0 inside columns x0..x1 and rows
// y0..y1, read through a framebuffer.
int bright_texels(unsigned tex, int x0, int x1, int y0, int y1) {
    GLuint fb = 0;
    zvglGenFramebuffers(1, &fb);
    zvglBindFramebuffer(GL_FRAMEBUFFER, fb);
    zvglFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    int n = -1;
    if (zvglCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        static unsigned char px[128 * 64 * 4];
        zvglReadPixels(0, 0, 128, 64, GL_RGBA, GL_UNSIGNED_BYTE, px);
        n = 0;
        for (int y = y0; y <= y1; y++)
            for (int x = x0; x <= x1; x++) {
                const unsigned char *p = px + (y * 128 + x) * 4;
                n += p[0] > 200 && p[1] > 200 && p[2] > 200;
            }
    }
    zvglBindFramebuffer(GL_FRAMEBUFFER, 0);
    zvglDeleteFramebuffers(1, &fb);
    return n;
}

struct seen {
    int frames = 0;
    int digit_after = -1; // bright texels where the lap digit goes: the "LAP" board is dark there
    double frame_seconds = 0;
    float camera_height = 0; // of the camera the handler sees
    int flagman_bones = 0;
    std::string error = "(not seen)";
} g_seen;

const track_billboard *board(void) {
    for (int i = 0; i < objects.billboard_count; i++)
        if (objects.billboards[i].name && strstr(objects.billboards[i].name, "board.seq"))
            return &objects.billboards[i];
    return nullptr;
}

TEST(ScriptGl, TheFrameHandlerComposesTheLapBoardAndPosesTheFlagman) {
    if (std::string why = gl_context_missing(); !why.empty()) GTEST_SKIP() << why;
    char tmpl[] = "/tmp/zv_script_gl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    std::filesystem::create_directories(home + "/Zelvo");
    {
        std::ofstream out(home + "/Zelvo/config");
        out << "laps=2\nminutes=0\nskill=Expert\nrecord=No\nslot00=Human\n";
        for (int i = 1; i < 40; i++)
            out << "slot" << (i < 10 ? "0" : "") << i << "=Empty\n";
    }
    g_seen = seen();
    int rc = program_run_frames({"--nosound", "--lock-fps", "30", "--track", "pinehollow",
                                 "--width", "320", "--height", "240"},
                                [](int frame) {
                                    g_seen.frames = frame;
                                    const track_billboard *b = board();
                                    if (frame == 20) {
                                        if (b)
                                            g_seen.digit_after =
                                                bright_texels(b->texture, 77, 102, 8, 56);
                                        script_info i;
                                        script_info_get(&i);
                                        g_seen.frame_seconds = i.frame_us;
                                        g_seen.error = i.error;
                                        g_seen.camera_height = script_state.camera_position[1];
                                        for (int k = 0; k < objects.statue_count; k++)
                                            if (objects.statues[k].pose)
                                                g_seen.flagman_bones =
                                                    objects.statues[k].pose->bones;
                                        SDL_Event e = {};
                                        e.type = SDL_QUIT;
                                        SDL_PushEvent(&e);
                                    }
                                });
    EXPECT_EQ(rc, 0);
    EXPECT_GE(g_seen.frames, 20);
    EXPECT_GT(g_seen.frame_seconds, 0) << "the frame drawing called the frame handler";
    EXPECT_EQ(g_seen.error, "");
    EXPECT_GT(g_seen.digit_after, 20) << "the lap number is pasted on the board";
    EXPECT_GT(g_seen.camera_height, 1.0f) << "the handler sees the frame's camera";
    EXPECT_EQ(g_seen.flagman_bones, 3);
    unsetenv("XDG_DATA_HOME");
    unsetenv("ZV_HOME");
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
