// Painted ground shows in the race view at once, through the game's own start-up with a GL
// context: `--editor --track pinehollow`, the ground ahead of the rider looked at, then in the
// editor's Tilemap Edit (chosen on its menu) sand painted where the rider stands, and back in
// the rider view the same ground is sand-coloured, without a save or a reload.
#include <gtest/gtest.h>

#include "gl/gl_probe.h"

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/zv_alloc.h"
#include "bike/bike.h"
#include "data/data_index.h"
#include "editor/editor_main.h"
#include "program/program_run.h"
#include "render/render_target.h"
#include "render/render_texture.h"
#include "render/render_view.h"
#include "ui/ui_menu.h"

namespace {

int W, H;

struct tiles_run {
    int step, wait, mode_painted, mode_after;
    std::vector<uint8_t> before, after; // the orbit view's frames
};
tiles_run g_run;

void key(SDL_Scancode k, int times = 1) {
    for (int i = 0; i < times; i++) {
        SDL_Event e = {};
        e.type = SDL_KEYDOWN;
        e.key.state = SDL_PRESSED;
        e.key.keysym.scancode = k;
        SDL_PushEvent(&e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        SDL_PushEvent(&e);
    }
}

void mouse(Uint32 type, int x, int y) {
    SDL_Event e = {};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x, e.button.y = y;
    if (type == SDL_MOUSEMOTION) e.motion.x = x, e.motion.y = y;
    SDL_PushEvent(&e);
}

// The last drawn frame (rows bottom to top).
void frame(std::vector<uint8_t> *out) {
    uint8_t *rgb = render_texture_read_back_rgb(W, H);
    if (rgb) out->assign(rgb, rgb + (size_t)W * H * 3);
    zv_free(rgb);
}

// Rider view, editor, orbit view (the "before"), rider view, editor (paint), orbit view again.
void each_frame(int) {
    tiles_run &r = g_run;
    if (r.wait > 0) {
        r.wait--;
        return;
    }
    switch (r.step++) {
    case 0: // the race started, the editor ready
        if (!editor.started || render_view.mode != RENDER_VIEW_RIDER) r.step = 0;
        r.wait = 2;
        break;
    case 1:
        W = render_target.width, H = render_target.height;
        key(SDL_SCANCODE_TAB, 2);
        r.wait = 20;
        break;
    case 2:
        frame(&r.before);
        key(SDL_SCANCODE_TAB);
        r.wait = 3;
        break;
    case 3: // the editor's menu: Mode back three to Tilemap Edit, Radius up, Tile to Sand
        key(SDL_SCANCODE_TAB);
        r.wait = 3;
        break;
    case 4:
        key(SDL_SCANCODE_ESCAPE);
        r.wait = 3;
        break;
    case 5:
        key(SDL_SCANCODE_DOWN, 3);
        key(SDL_SCANCODE_LEFT, 3);
        key(SDL_SCANCODE_DOWN, 2);
        key(SDL_SCANCODE_RIGHT, 64);
        key(SDL_SCANCODE_DOWN, 4);
        key(SDL_SCANCODE_RIGHT, 2);
        r.wait = 3;
        break;
    case 6: {
        key(SDL_SCANCODE_ESCAPE);
        r.mode_painted = editor.mode;
        // The pointer over the viewed bike, the button held for a few tics.
        const dReal *p = dBodyGetPosition(bike_world.bikes[render_view.viewed_slot].body[0]);
        float px, py;
        editor_ground_to_pixel((float)p[0], (float)p[2], W, H, &px, &py);
        mouse(SDL_MOUSEMOTION, (int)px, (int)py);
        r.wait = 3;
        break;
    }
    case 7:
        mouse(SDL_MOUSEBUTTONDOWN, (int)editor.px, (int)editor.py);
        r.wait = 4;
        break;
    case 8:
        mouse(SDL_MOUSEBUTTONUP, (int)editor.px, (int)editor.py);
        key(SDL_SCANCODE_TAB);
        r.wait = 20;
        break;
    case 9: {
        r.mode_after = render_view.mode;
        frame(&r.after);
        SDL_Event e = {};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
        break;
    }
    default:
        break;
    }
}

TEST(EditorGl, PaintedSandShowsInTheRiderViewAtOnce) {
    if (std::string why = gl_context_missing(); !why.empty()) GTEST_SKIP() << why;
    char tmpl[] = "/tmp/zv_editor_tiles_gl_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string home = tmpl;
    setenv("XDG_DATA_HOME", home.c_str(), 1);
    setenv("ZV_HOME", ZV_BINARY_DIR, 1);
    data_index_free();
    data_root_reset();
    g_run = tiles_run{};
    int rc = program_run_frames({"--nosound", "--editor", "--lock-fps", "30", "--track",
                                 "pinehollow", "--width", "320", "--height", "240"},
                                each_frame);
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    unsetenv("XDG_DATA_HOME");
    unsetenv("ZV_HOME");
    EXPECT_EQ(rc, 0);
    ASSERT_EQ(g_run.step, 10);
    EXPECT_EQ(g_run.mode_painted, EDITOR_TILEMAP);
    EXPECT_EQ(g_run.mode_after, RENDER_VIEW_ORBIT);
    // Sand is lighter than the hard-packed dirt of the start: over the middle of the picture
    // (the riders at the gate, the ground around and beyond them, no HUD), an eighth of it or more
    // lightened (with the race view's ground left as it was, a few per cent change).
    ASSERT_EQ(g_run.before.size(), (size_t)W * H * 3);
    ASSERT_EQ(g_run.after.size(), g_run.before.size());
    int lighter = 0, count = 0;
    for (int y = H / 4; y < 3 * H / 5; y++)
        for (int x = W / 4; x < 3 * W / 4; x++, count++) {
            const uint8_t *a = &g_run.before[((size_t)y * W + x) * 3];
            const uint8_t *b = &g_run.after[((size_t)y * W + x) * 3];
            lighter += (b[0] + b[1] + b[2]) - (a[0] + a[1] + a[2]) > 40;
        }
    EXPECT_GT(lighter, count / 8) << lighter << " of " << count << " pixels lighter";
}

} // namespace
