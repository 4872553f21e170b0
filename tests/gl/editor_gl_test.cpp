// The editor's picture through the game's own start-up with a GL context: `--editor --track
// pinehollow`, Tab to the editor view, then the left button held over the middle of the window.
// The frame shows the ground (not the backdrop), and the picture follows the raised ground.
#include <gtest/gtest.h>

#include "gl/gl_probe.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/zv_alloc.h"
#include "data/data_index.h"
#include "editor/editor_main.h"
#include "platform/platform.h"
#include "program/program_run.h"
#include "render/render_target.h"
#include "render/render_texture.h"
#include "render/render_view.h"
#include "track/track_terrain.h"

namespace {

// The window as drawn (a full-screen window takes the display's size).
int W, H;

struct picture_run {
    int step, wait, mode;
    long before, after; // summed brightness of the middle of the window
    uint8_t middle[3];
    float raised;
};
picture_run g_pic;

void push(Uint32 type, SDL_Scancode key) {
    SDL_Event e = {};
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = key;
    SDL_PushEvent(&e);
}

void button(int down) {
    SDL_Event e = {};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = W / 2, e.button.y = H / 2;
    SDL_PushEvent(&e);
}

// The last drawn frame's middle 80 x 80 pixels, summed.
long middle_sum(uint8_t middle[3]) {
    uint8_t *rgb = render_texture_read_back_rgb(W, H);
    if (!rgb) return -1;
    long sum = 0;
    for (int y = H / 2 - 40; y < H / 2 + 40; y++)
        for (int x = W / 2 - 40; x < W / 2 + 40; x++)
            for (int c = 0; c < 3; c++)
                sum += rgb[(y * W + x) * 3 + c];
    if (middle) memcpy(middle, rgb + (H / 2 * W + W / 2) * 3, 3);
    zv_free(rgb);
    return sum;
}

void each_frame(int) {
    picture_run &r = g_pic;
    if (r.wait > 0) {
        r.wait--;
        return;
    }
    switch (r.step++) {
    case 0:
        if (!editor.started || render_view.mode == RENDER_VIEW_TITLE)
            r.step = 0;
        else
            push(SDL_KEYDOWN, SDL_SCANCODE_TAB), push(SDL_KEYUP, SDL_SCANCODE_TAB);
        r.wait = 2;
        break;
    case 1: {
        r.mode = render_view.mode;
        W = render_target.width, H = render_target.height;
        SDL_Event e = {};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = W / 2, e.motion.y = H / 2;
        SDL_PushEvent(&e);
        r.wait = 2;
        break;
    }
    case 2:
        r.raised = track_terrain_height(editor.cx, editor.cz);
        r.before = middle_sum(r.middle);
        button(1);
        r.wait = 60; // two seconds at 30 frames a second
        break;
    case 3:
        button(0);
        r.wait = 2;
        break;
    case 4: {
        r.raised = track_terrain_height(editor.cx, editor.cz) - r.raised;
        r.after = middle_sum(nullptr);
        SDL_Event e = {};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        break;
    }
    default:
        break;
    }
}

TEST(EditorGl, ThePictureShowsTheGroundAndFollowsTheBrush) {
    if (std::string why = gl_context_missing(); !why.empty()) GTEST_SKIP() << why;
    char tmpl[] = "/tmp/zv_editor_gl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    data_index_free();
    data_root_reset();
    g_pic = picture_run{};
    int rc = program_run_frames({"--nosound", "--editor", "--lock-fps", "30", "--track",
                                 "pinehollow", "--width", "320", "--height", "240"},
                                each_frame);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    unsetenv("XDG_DATA_HOME");
    unsetenv("ZV_HOME");
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(g_pic.step, 5);
    EXPECT_EQ(g_pic.mode, RENDER_VIEW_EDITOR);
    ASSERT_GT(W, 80);
    ASSERT_GT(H, 80);
    // Ground, not the dark backdrop beyond it.
    EXPECT_GT(g_pic.middle[0] + g_pic.middle[1] + g_pic.middle[2], 3 * 60);
    EXPECT_GT(g_pic.raised, 3.0f); // Strength 3 ft a second, held two seconds
    ASSERT_GT(g_pic.before, 0);
    // The mound's lit and shaded flanks and its contour lines change the picture.
    EXPECT_NE(g_pic.after, g_pic.before);
}

} // namespace
