#include "render/render_loading.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "render/render_font.h"
#include "render/render_frame.h"
#include "render/render_target.h"
#include "render/render_texture.h"
#include "render/zvgl.h"
#include "settings/settings.h"
#include "settings/settings_binding.h"

namespace {

loading_lines g_lines;

// When the screen was last drawn (platform clock, seconds); -1 before the first time.
double g_drawn_at = -1;
// A status may change hundreds of times a second (a line per billboard read): the screen is
// drawn again no sooner than a display refresh after the last drawing ended.
constexpr double REDRAW_INTERVAL = 1.0 / 60;

double now_seconds(void) {
    return platform_seconds(platform_clock());
}

// The step a status text names: the text without trailing dots, "...done" or a share done
// (": 40%").
size_t step_length(const char *text) {
    size_t n = strlen(text);
    const char done[] = "...done";
    size_t d = sizeof done - 1;
    if (n >= d && strcmp(text + n - d, done) == 0) n -= d;
    if (n > 0 && text[n - 1] == '%') {
        size_t k = n - 1;
        while (k > 0 && text[k - 1] >= '0' && text[k - 1] <= '9')
            k--;
        if (k >= 2 && k < n - 1 && text[k - 1] == ' ' && text[k - 2] == ':') n = k - 2;
    }
    while (n > 0 && text[n - 1] == '.')
        n--;
    return n;
}

int same_step(const char *a, const char *b) {
    size_t n = step_length(a);
    return n > 0 && n == step_length(b) && strncmp(a, b, n) == 0;
}

// Keys pressed while loading are not meant for the race that follows; a close request is kept.
void drain_input(void) {
    platform_event ev;
    while (render_target.window && platform_next_event(render_target.window, &ev))
        if (ev.code == PLATFORM_CLOSE && ev.pressed) render_target.close_requested = 1;
    for (int i = 0; i < SETTINGS_BINDINGS; i++)
        settings_bindings[i].value = 0;
}

// One quad in overlay coordinates (y up); t runs down the picture, whose top row comes first.
void quad(float x0, float y0, float x1, float y1, const float top[4], const float bottom[4]) {
    zvglBegin(GL_TRIANGLE_STRIP);
    zvglColor4f(bottom[0], bottom[1], bottom[2], bottom[3]);
    zvglTexCoord2f(0, 1);
    zvglVertex2f(x0, y0);
    zvglTexCoord2f(1, 1);
    zvglVertex2f(x1, y0);
    zvglColor4f(top[0], top[1], top[2], top[3]);
    zvglTexCoord2f(0, 0);
    zvglVertex2f(x0, y1);
    zvglTexCoord2f(1, 0);
    zvglVertex2f(x1, y1);
    zvglEnd();
}

// The title picture (twice as wide as high) as large as it fits in the box, centred in it.
void title_picture(float x, float y, float w, float h) {
    GLuint title = render_texture_load("!@title.png");
    if (!title) return;
    zvglUseProgram(ZVGL_PROGRAM_UNLIT);
    const float aspect = 2.0f;
    float pw = w, ph = pw / aspect;
    if (ph > h) {
        ph = h;
        pw = ph * aspect;
    }
    float x0 = x + (w - pw) / 2, y0 = y + (h - ph) / 2;
    static const float white[4] = {1, 1, 1, 1};
    zvglBindTexture(GL_TEXTURE_2D, title);
    quad(x0, y0, x0 + pw, y0 + ph, white, white);
    zvglBindTexture(GL_TEXTURE_2D, zvglWhiteTexture());
}

// The picture keeps the top of the screen; the status lines have the bottom to themselves, on
// a dark panel, the newest lowest and older ones fading above it.
void draw(void) {
    if (!render_target.window || !zvglStarted()) return;
    int w = 0, h = 0;
    if (!platform_frame_begin(render_target.window, &w, &h)) return;
    float size = (float)h * 0.03f;
    if (size < 12) size = 12;
    float step = size * 1.4f, bottom = (float)h * 0.06f;
    float panel = bottom + step * (float)LOADING_LINES + size * 0.5f;
    render_title_screen_background(w, h);
    title_picture(0, panel, (float)w, (float)h - panel);
    static const float shade[4] = {0, 0, 0, 0.55f};
    quad(0, bottom - size * 0.5f, (float)w, panel, shade, shade);
    for (int i = 0; i < g_lines.count; i++) {
        int age = g_lines.count - 1 - i;
        float alpha = age == 0 ? 1.0f : 0.65f - 0.07f * (float)age;
        zvglPushMatrix();
        zvglTranslatef(0, bottom + step * (float)age, 0);
        zvglScalef(size, size, 1);
        render_text_centred(1, 1, 1, alpha, 0, (float)w / size, g_lines.text[i]);
        zvglPopMatrix();
    }
    zvglFlush();
    platform_swap(render_target.window);
    g_drawn_at = now_seconds();
}

void draw_when_due(void) {
    double now = now_seconds();
    if (g_drawn_at >= 0 && now >= g_drawn_at && now - g_drawn_at < REDRAW_INTERVAL) return;
    draw();
}

} // namespace

void render_loading_screen_pump(int redraw) {
    drain_input();
    if (redraw) draw_when_due();
}

void render_loading_lines_clear(loading_lines *lines) {
    lines->count = 0;
}

void render_loading_lines_add(loading_lines *lines, const char *text) {
    if (!text) return;
    int at;
    if (lines->count > 0 && same_step(lines->text[lines->count - 1], text)) {
        at = lines->count - 1;
    } else if (lines->count < LOADING_LINES) {
        at = lines->count++;
    } else {
        memmove(lines->text[0], lines->text[1], sizeof lines->text[0] * (LOADING_LINES - 1));
        at = LOADING_LINES - 1;
    }
    snprintf(lines->text[at], sizeof lines->text[at], "%s", text);
}

const loading_lines *render_loading_screen_lines(void) {
    return &g_lines;
}

void render_loading_screen_show(const char *text) {
    // "Resetting..." starts every load: the screen starts empty with it.
    if (text && strncmp(text, "Resetting", 9) == 0) render_loading_lines_clear(&g_lines);
    render_loading_lines_add(&g_lines, text);
    drain_input();
    draw_when_due();
}

void render_title_screen_draw(int w, int h) {
    render_title_screen_background(w, h);
    title_picture(0, 0, (float)w, (float)h);
    zvglFlush();
}

void render_title_screen_background(int w, int h, int version) {
    zvglClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    zvglDisable(GL_DEPTH_TEST);
    render_frame_overlay_projection(w, h);
    // Above and below the title picture the sky and the dirt of its own edges carry on.
    static const float sky[4] = {0.12f, 0.35f, 0.75f, 1}, dirt[4] = {0.42f, 0.27f, 0.16f, 1};
    zvglUseProgram(ZVGL_PROGRAM_UNLIT);
    zvglBindTexture(GL_TEXTURE_2D, zvglWhiteTexture());
    quad(0, (float)h / 2, (float)w, (float)h, sky, sky);
    quad(0, 0, (float)w, (float)h / 2, dirt, dirt);
    // The version in the bottom right corner (not under a menu page that reaches the corner).
    if (!version) {
        zvglFlush();
        return;
    }
    float size = (float)h * 0.022f < 10 ? 10 : (float)h * 0.022f;
    zvglPushMatrix();
    zvglTranslatef((float)w - size * 0.5f, size * 0.5f, 0);
    zvglScalef(size, size, 1);
    render_text_right(1, 1, 1, 0.8f, 0, SETTINGS_VERSION);
    zvglPopMatrix();
    zvglFlush();
}

void render_overlay_text_centred(const char *text, float size, float dy) {
    if (!render_target.window || !zvglStarted()) return;
    int w = render_target.width, h = render_target.height;
    if (w <= 0 || h <= 0) return;
    zvglDisable(GL_DEPTH_TEST);
    render_frame_overlay_projection(w, h);
    // Sizes count in 480ths of the window height, as the menus' do.
    float s = size * (float)h / 480.0f, y = (float)h / 2 - dy * (float)h / 480.0f;
    zvglPushMatrix();
    zvglTranslatef(0, y, 0);
    zvglScalef(s, s, 1);
    render_text_centred_shadowed(1, 1, 1, 1, 0, (float)w / s, text);
    zvglPopMatrix();
    zvglFlush();
}
