// Name tags over the riders: a rounded box with the number and name over each rider's head. The
// scene pass finds where the heads are on the screen; the tags are then laid out flat on the
// screen, the same size near and far, nearest first, a tag that would cover another lifted
// clear of it with a line down to its rider, and left out where the screen is too crowded.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/zv_label.h"
#include "bike/bike.h"
#include "render/render_view.h"
#include "render/render_camera.h"
#include "render/render_font.h"
#include "render/zvgl.h"
#include "ui/hud.h"

namespace {

// A box with rounded ends around [x0, x1] x [y0, y1], as one triangle fan from its centre.
void rounded_box(float x0, float y0, float x1, float y1, float radius) {
    const float PI = 3.14159265358979f;
    const int steps = 6;
    zvglBegin(GL_TRIANGLE_FAN);
    zvglVertex2f((x0 + x1) / 2, (y0 + y1) / 2);
    const float corners[4][2] = {{x1, y1}, {x0, y1}, {x0, y0}, {x1, y0}};
    for (int c = 0; c < 4; c++)
        for (int i = 0; i <= steps; i++) {
            float a = (c + (float)i / steps) * PI / 2;
            float cx = corners[c][0] + (c == 0 || c == 3 ? -radius : radius);
            float cy = corners[c][1] + (c < 2 ? -radius : radius);
            zvglVertex2f(cx + radius * std::cos(a), cy + radius * std::sin(a));
        }
    zvglVertex2f(x1, y1 - radius);
    zvglEnd();
}

// Texts facing the camera: blended over the scene, both sides, without writing depth.
void begin_facing(void) {
    zvglUseProgram(ZVGL_PROGRAM_UNLIT);
    zvglEnable(GL_BLEND);
    zvglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    zvglDisable(GL_CULL_FACE);
    zvglDepthMask(GL_FALSE);
}

// The model matrix that stands a text at p facing the camera whose model-view is mv: the
// camera's right, up and back axes in world coordinates are the rotation's rows.
void facing_matrix(const float mv[16], const float p[3], float face[16]) {
    const float m[16] = {mv[0], mv[4], mv[8],  0, mv[1], mv[5], mv[9], 0,
                         mv[2], mv[6], mv[10], 0, p[0],  p[1],  p[2],  1};
    for (int i = 0; i < 16; i++)
        face[i] = m[i];
}

// The debug labels of the logging commands: yellow text facing the camera, nearer than 400 ft.
void draw_debug_labels(const float mv[16]) {
    if (zv_labels.count <= 0) return;
    begin_facing();
    for (int i = 0; i < zv_labels.count; i++) {
        const zv_label &l = zv_labels.items[i];
        const float *p = l.position;
        float depth = mv[2] * p[0] + mv[6] * p[1] + mv[10] * p[2] + mv[14];
        if (!(depth < -1 && depth > -400)) continue;
        float scale = std::max(0.25f, 0.03f * camera_current.v * -depth);
        float face[16];
        facing_matrix(mv, p, face);
        zvglPushMatrix();
        zvglMultMatrixf(face);
        zvglScalef(scale, scale, scale);
        float w = render_text_width(l.text);
        render_text_centred(1, 1, 0, 1, -w / 2, w / 2, l.text);
        zvglPopMatrix();
    }
    zvglDepthMask(GL_TRUE);
    zvglEnable(GL_CULL_FACE);
}

// The tags found in the last scene pass: where each rider's head is on the screen (-1..1 across
// and up) and how far it is.
struct screen_tag {
    int slot;
    float depth; // eye distance, feet
    float x, y;  // the point above the rider's head, normalised screen coordinates
};
screen_tag g_tags[BIKE_SLOTS];
int g_tag_count;

} // namespace

void hud_draw_name_tags(void) {
    const float *m = zvglGetMatrix(); // the camera's model-view
    float mv[16];
    for (int i = 0; i < 16; i++)
        mv[i] = m[i];
    draw_debug_labels(mv);
    g_tag_count = 0;
    int own = render_view.mode == RENDER_VIEW_RIDER ? render_view.viewed_slot : -1;
    const camera_projection &pr = camera_current;
    if (!(pr.h > 0) || !(pr.v > 0)) return;
    for (int s = 0; s < BIKE_SLOTS && s < RACE_SLOTS; s++) {
        const bike_record *b = &bike_world.bikes[s];
        if (!b->present || !b->m || s == own || !race_rider_shown(s)) continue;
        dBodyID body = b->body[BIKE_RIDER] ? b->body[BIKE_RIDER] : b->body[BIKE_FRAME];
        if (!body) continue;
        const dReal *p = dBodyGetPosition(body);
        float w[3] = {(float)p[0], (float)p[1] + 2.5f, (float)p[2]};
        float e[3];
        for (int r = 0; r < 3; r++)
            e[r] = mv[r] * w[0] + mv[4 + r] * w[1] + mv[8 + r] * w[2] + mv[12 + r];
        if (!std::isfinite(e[0]) || !std::isfinite(e[1]) || !(e[2] < -1)) continue;
        screen_tag t = {s, -e[2], e[0] / -e[2] / pr.h, e[1] / -e[2] / pr.v};
        if (std::fabs(t.x) > 1.2f || std::fabs(t.y) > 1.2f) continue; // off the screen
        g_tags[g_tag_count++] = t;
    }
}

int hud_name_tag_layout(const hud_tag_place *in, int count, float box_h, float gap,
                        hud_tag_place *out) {
    // Nearest first: a near rider's tag stands right over him, a far one finds a free place
    // above (with a line down to its rider) or is left out when the screen is crowded there.
    int placed = 0;
    for (int i = 0; i < count; i++) {
        hud_tag_place t = in[i];
        t.lifted = 0;
        int free = 0;
        for (int tries = 0; tries <= HUD_TAG_LIFTS && !free; tries++) {
            free = 1;
            for (int k = 0; k < placed && free; k++) {
                const hud_tag_place &o = out[k];
                if (t.x0 < o.x1 + gap && o.x0 < t.x1 + gap && t.y0 < o.y1 + gap &&
                    o.y0 < t.y1 + gap)
                    free = 0;
            }
            if (free) break;
            t.y0 += box_h + gap;
            t.y1 += box_h + gap;
            t.lifted++;
        }
        if (free) out[placed++] = t;
    }
    return placed;
}

void hud_draw_name_tag_labels(int width, int height) {
    if (g_tag_count == 0 || width <= 0 || height <= 0) return;
    std::sort(g_tags, g_tags + g_tag_count, [](const screen_tag &a, const screen_tag &b) {
        return a.depth != b.depth ? a.depth < b.depth : a.slot < b.slot;
    });
    float sw, sh;
    hud_overlay_begin(width, height, &sw, &sh);
    // A fortieth of the screen's height for the text, whatever the distance.
    float size = 2 * sh / 40, pad = 0.3f * size, gap = 0.15f * size;
    static hud_tag_place want[BIKE_SLOTS], got[BIKE_SLOTS];
    static char texts[BIKE_SLOTS][96];
    for (int i = 0; i < g_tag_count; i++) {
        const screen_tag &t = g_tags[i];
        char number[16];
        hud_rider_number(t.slot, number, sizeof number);
        const char *name = hud_rider_name(t.slot);
        snprintf(texts[i], sizeof texts[i], name[0] ? "%s %.60s" : "%s", number, name);
        float w = render_text_width(texts[i]) * size + 2 * pad;
        float ax = t.x * sw, ay = t.y * sh;
        // A rider at the edge of the picture keeps the whole of his tag on the screen.
        float x0 = std::clamp(ax - w / 2, -sw, std::max(-sw, sw - w));
        want[i] = {i, ax, ay, x0, ay + gap, x0 + w, ay + gap + size + 2 * pad, 0};
    }
    int n = hud_name_tag_layout(want, g_tag_count, size + 2 * pad, gap, got);
    for (int i = 0; i < n; i++) {
        const hud_tag_place &t = got[i];
        if (t.y1 > sh) continue; // lifted off the top: no room for it
        // Farther riders' tags fade a little, so the near ones stand out.
        float depth = g_tags[t.index].depth;
        float alpha = depth < 60 ? 0.85f : depth > 300 ? 0.55f : 0.85f - 0.3f * (depth - 60) / 240;
        zvglBindTexture(GL_TEXTURE_2D, zvglWhiteTexture());
        if (t.lifted) {
            zvglColor4f(1, 1, 1, alpha);
            zvglBegin(GL_LINES);
            zvglVertex2f(t.anchor_x, t.anchor_y);
            zvglVertex2f((t.x0 + t.x1) / 2, t.y0);
            zvglEnd();
        }
        zvglColor4f(1, 1, 1, alpha);
        rounded_box(t.x0, t.y0, t.x1, t.y1, pad);
        zvglPushMatrix();
        zvglTranslatef(t.x0 + pad, t.y0 + pad, 0);
        zvglScalef(size, size, 1);
        render_text_draw(0, 0, 0, 1, texts[t.index]);
        zvglPopMatrix();
    }
    zvglFlush();
}
