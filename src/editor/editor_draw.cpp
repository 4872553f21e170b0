// The editor's picture: the ground seen from straight above, relief-shaded with contour lines
// and coloured by its ground types, with the brush footprint, the gradients and their profile
// points, the track's path with its points, the timing gates in order with their numbers, the
// starting-gate slots, billboards, statues, decals and the riders, and the status lines at the
// bottom left, clear of the HUD's text column. The ground picture is one texture of a texel per
// height element, built once per track and brought up to date only where heights or tiles
// changed; the race view's ground texture levels are drawn again when tiles change, and the
// overview map follows both.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bike/bike.h"
#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "race/race.h"
#include "render/render_font.h"
#include "render/render_frame.h"
#include "render/render_ground_levels.h"
#include "render/render_ground_textures.h"
#include "render/render_texture.h"
#include "render/render_view.h"
#include "render/zvgl.h"
#include "track/track_build.h"
#include "track/track_gates.h"
#include "track/track_load.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

namespace {

struct ground_picture {
    unsigned texture;
    int side;                 // texels per side (the grid's size)
    int load_count;           // the track load it was built for
    uint32_t tiles_seen;      // editor.tiles_changed when last brought up to date
    uint32_t light_seen;      // editor.light_changed when the light texture was last made
    std::vector<uint8_t> row; // scratch: the texels of an update
};

ground_picture pic;
int g_width, g_height;

// Ground type colours: earth first, then colours that stand apart from it and each other.
const uint8_t TILE_COLOURS[8][3] = {{150, 118, 80},  {96, 140, 70},  {200, 180, 120},
                                    {110, 110, 120}, {170, 90, 60},  {80, 120, 150},
                                    {190, 190, 190}, {140, 100, 150}};

// Each ground type's colour, from the kind of ground its name says (the track's pictures are
// GPU textures the editor cannot read back everywhere); other names take the table in turn.
uint8_t type_colour[TILES_MAX_TYPES][3];
int type_colours_load = -1; // the track load the colours are for

void type_colours(void) {
    static const struct {
        const char *word;
        uint8_t rgb[3];
    } kinds[] = {
        {"grass", {92, 142, 62}},    {"loam", {112, 82, 56}},       {"mud", {96, 72, 52}},
        {"sand", {208, 188, 134}},   {"dirt", {152, 116, 80}},      {"clay", {170, 100, 70}},
        {"gravel", {140, 132, 120}}, {"rock", {124, 124, 126}},     {"stone", {124, 124, 126}},
        {"asphalt", {80, 80, 84}},   {"concrete", {170, 170, 168}}, {"water", {70, 110, 160}},
        {"snow", {232, 232, 238}},   {"ice", {200, 220, 235}}};
    for (int t = 0; t < TILES_MAX_TYPES; t++) {
        const uint8_t *c = TILE_COLOURS[t & 7];
        if (t < tiles.count && tiles.types) {
            char name[TILES_NAME_SIZE];
            int n = 0;
            for (; n < TILES_NAME_SIZE - 1 && tiles.types[t].name[n]; n++)
                name[n] = (char)tolower((unsigned char)tiles.types[t].name[n]);
            name[n] = 0;
            for (const auto &k : kinds)
                if (strstr(name, k.word)) {
                    c = k.rgb;
                    break;
                }
        }
        memcpy(type_colour[t], c, 3);
    }
}

int tile_type(int i, int k) {
    int side = 1 << terrain.size_exp;
    int c = std::min(i / 2, side - 1), r = std::min(k / 2, side - 1);
    return terrain.tile_map ? terrain.tile_map[(size_t)c + (size_t)r * side] : 0;
}

// Relief shading at element (i, k), 0.35 (facing away) to 1: a light low in the north-west
// (the way maps are shaded, whatever the track's sun) on slopes steepened twice over, so a bump
// of a few feet shows from above.
float shade(int i, int k) {
    int last = terrain.size - 1;
    const float *h = terrain.heights;
    size_t n = (size_t)terrain.size;
    int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, last);
    int k0 = std::max(k - 1, 0), k1 = std::min(k + 1, last);
    float dx = 2 * (h[i1 + k * n] - h[i0 + k * n]) / ((float)(i1 - i0) * terrain.spacing);
    float dz = 2 * (h[i + k1 * n] - h[i + k0 * n]) / ((float)(k1 - k0) * terrain.spacing);
    const float lx = -0.54f, ly = 0.64f, lz = -0.54f;
    float d = (-dx * lx + ly - dz * lz) / std::sqrt(dx * dx + 1 + dz * dz);
    return 0.35f + 0.65f * std::clamp(d / ly, 0.0f, 1.3f) / 1.3f;
}

// Contour lines every CONTOUR ft: an element whose height band differs from its next
// neighbour's along either axis.
const float CONTOUR = 2.0f;
int on_contour(int i, int k) {
    int last = terrain.size - 1;
    const float *h = terrain.heights;
    size_t n = (size_t)terrain.size;
    float band = std::floor(h[i + k * n] / CONTOUR);
    return (i < last && std::floor(h[i + 1 + k * n] / CONTOUR) != band) ||
           (k < last && std::floor(h[i + (k + 1) * n] / CONTOUR) != band);
}

void texel(int i, int k, uint8_t *out) {
    const uint8_t *c = type_colour[tile_type(i, k) & 0xff];
    float s = shade(i, k) * (on_contour(i, k) ? 0.8f : 1.0f);
    for (int j = 0; j < 3; j++)
        out[j] = (uint8_t)std::min(255.0f, (float)c[j] * s * 1.1f);
    out[3] = 255;
}

} // namespace

void editor_draw_texels(int i0, int k0, int w, int h, uint8_t *rgba) {
    if (type_colours_load != track_loaded.load_count) {
        type_colours();
        type_colours_load = track_loaded.load_count;
    }
    for (int k = k0; k < k0 + h; k++)
        for (int i = i0; i < i0 + w; i++)
            texel(i, k, &rgba[((size_t)(k - k0) * w + (i - i0)) * 4]);
}

namespace {

// Texels (i0..i1) x (k0..k1) made again and uploaded.
void picture_update(int i0, int k0, int i1, int k1) {
    int last = pic.side - 1;
    i0 = std::max(i0, 0), k0 = std::max(k0, 0), i1 = std::min(i1, last), k1 = std::min(k1, last);
    if (i1 < i0 || k1 < k0) return;
    int w = i1 - i0 + 1, h = k1 - k0 + 1;
    pic.row.resize((size_t)w * h * 4);
    editor_draw_texels(i0, k0, w, h, pic.row.data());
    zvglBindTexture(GL_TEXTURE_2D, pic.texture);
    zvglPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    zvglTexSubImage2D(GL_TEXTURE_2D, 0, i0, k0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pic.row.data());
}

void picture_build(void) {
    editor_draw_free();
    pic.side = terrain.size;
    pic.load_count = track_loaded.load_count;
    pic.tiles_seen = editor.tiles_changed;
    zvglGenTextures(1, &pic.texture);
    zvglBindTexture(GL_TEXTURE_2D, pic.texture);
    zvglTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pic.side, pic.side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   nullptr);
    zvglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    zvglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    zvglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    zvglTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    picture_update(0, 0, pic.side - 1, pic.side - 1);
    editor.draw_i1 = editor.draw_k1 = -1;
    editor.draw_i0 = editor.draw_k0 = 0;
}

// Heights and tiles changed since the last frame, and a light map baked again by a save, reach
// the textures.
void picture_sync(void) {
    if (!pic.texture || pic.side != terrain.size || pic.load_count != track_loaded.load_count) {
        picture_build();
    } else {
        if (editor.draw_i1 >= editor.draw_i0)
            picture_update(editor.draw_i0 - 1, editor.draw_k0 - 1, editor.draw_i1 + 1,
                           editor.draw_k1 + 1);
        editor.draw_i1 = editor.draw_k1 = -1;
        editor.draw_i0 = editor.draw_k0 = 0;
        if (pic.tiles_seen != editor.tiles_changed && editor.tile_i1 >= editor.tile_i0) {
            picture_update(editor.tile_i0 * 2, editor.tile_k0 * 2, editor.tile_i1 * 2 + 2,
                           editor.tile_k1 * 2 + 2);
            editor.tile_i1 = editor.tile_k1 = -1;
            editor.tile_i0 = editor.tile_k0 = 0;
            // The race view's ground is drawn from the tile map too.
            render_ground_levels_invalidate();
        }
        pic.tiles_seen = editor.tiles_changed;
    }
    if (pic.light_seen != editor.light_changed && terrain.light_map) {
        // The race view's light texture follows the light map the save baked.
        if (terrain.light_texture) render_ground_textures_delete(terrain.light_texture);
        terrain.light_texture = render_ground_textures_light_create(terrain.light_map, terrain.size,
                                                                    terrain.size, terrain.size);
        pic.light_seen = editor.light_changed;
    }
}

// ---- shapes in window pixels (y up) ---------------------------------------------------------

void to_pixel(float x, float z, float *px, float *py) {
    editor_ground_to_pixel(x, z, g_width, g_height, px, py);
    *py = (float)g_height - *py;
}

void colour(float r, float g, float b, float a = 1) {
    zvglColor4f(r, g, b, a);
}

void line(float x0, float z0, float x1, float z1) {
    float a[2], b[2];
    to_pixel(x0, z0, &a[0], &a[1]);
    to_pixel(x1, z1, &b[0], &b[1]);
    zvglBegin(GL_LINES);
    zvglVertex2f(a[0], a[1]);
    zvglVertex2f(b[0], b[1]);
    zvglEnd();
}

void circle(float x, float z, float r) {
    zvglBegin(GL_LINE_LOOP);
    for (int s = 0; s < 48; s++) {
        float a = (float)s * (float)(2 * M_PI / 48), px, py;
        to_pixel(x + r * std::cos(a), z + r * std::sin(a), &px, &py);
        zvglVertex2f(px, py);
    }
    zvglEnd();
}

// A marker of `size` pixels around a ground point: a filled square.
void dot(float x, float z, float size) {
    float px, py;
    to_pixel(x, z, &px, &py);
    zvglBegin(GL_TRIANGLE_FAN);
    zvglVertex2f(px - size, py - size);
    zvglVertex2f(px + size, py - size);
    zvglVertex2f(px + size, py + size);
    zvglVertex2f(px - size, py + size);
    zvglEnd();
}

void text_at(float px, float py, float size, float r, float g, float b, const char *text) {
    zvglPushMatrix();
    zvglTranslatef(px, py, 0);
    zvglScalef(size, size, 1);
    render_text_shadowed(r, g, b, 1, text);
    zvglPopMatrix();
    zvglBindTexture(GL_TEXTURE_2D, zvglWhiteTexture());
}

void text_on_ground(float x, float z, float size, float r, float g, float b, const char *text) {
    float px, py;
    to_pixel(x, z, &px, &py);
    text_at(px + 4, py + 4, size, r, g, b, text);
}

// ---- the layers -----------------------------------------------------------------------------

void draw_ground(void) {
    float x0, y0, x1, y1, e = terrain.extent, half = 0.5f / (float)pic.side;
    to_pixel(0, 0, &x0, &y0);
    to_pixel(e, e, &x1, &y1);
    zvglBindTexture(GL_TEXTURE_2D, pic.texture);
    colour(1, 1, 1);
    zvglBegin(GL_TRIANGLE_FAN);
    zvglTexCoord2f(half, half);
    zvglVertex2f(x0, y0);
    zvglTexCoord2f(1 - half, half);
    zvglVertex2f(x1, y0);
    zvglTexCoord2f(1 - half, 1 - half);
    zvglVertex2f(x1, y1);
    zvglTexCoord2f(half, 1 - half);
    zvglVertex2f(x0, y1);
    zvglEnd();
    zvglBindTexture(GL_TEXTURE_2D, zvglWhiteTexture());
}

void draw_gradients(void) {
    for (int i = 0; i < editor.gradient_count; i++) {
        const editor_gradient *g = &editor.gradients[i];
        int selected = i == editor.gradient;
        colour(1, selected ? 0.9f : 0.6f, selected ? 0.2f : 0.1f);
        line(g->x0, g->z0, g->x1, g->z1);
        dot(g->x0, g->z0, 4);
        dot(g->x1, g->z1, 3);
        // The profile as a graph beside the segment, its points as dots (switch points blue).
        float px = 0, pz = 0;
        for (int p = 0; p < g->count; p++) {
            float x, z;
            editor_gradient_point_position(g, p, &x, &z);
            colour(0.9f, 0.9f, 0.3f, 0.8f);
            if (p > 0) line(px, pz, x, z);
            px = x, pz = z;
            if (g->flags[p])
                colour(0.3f, 0.5f, 1);
            else if (selected && p == editor.point)
                colour(1, 1, 1);
            else
                colour(0.9f, 0.9f, 0.3f);
            dot(x, z, selected && p == editor.point ? 4 : 3);
        }
    }
}

void draw_gates(void) {
    char n[16];
    for (int c = 0; c < gates.checkpoint_count; c++) {
        const gates_checkpoint *g = &gates.checkpoints[c];
        float x0 = g->origin[0], z0 = g->origin[2];
        float x1 = x0 + g->direction[0], z1 = z0 + g->direction[2];
        int selected = c == editor.checkpoint;
        // Riders pass by entering the half-disc ahead of the origin: the line across the track
        // through the origin, and the direction of travel to the tip.
        float ax = -g->direction[2], az = g->direction[0];
        colour(selected ? 1 : 0.2f, selected ? 1 : 0.9f, selected ? 1 : 0.3f);
        line(x0 - ax, z0 - az, x0 + ax, z0 + az);
        line(x0, z0, x1, z1);
        dot(x0, z0, 3);
        dot(x1, z1, 2);
        snprintf(n, sizeof n, "%d", c);
        text_on_ground(x0, z0, 16, 0.6f, 1, 0.6f, n);
    }
    // The lap order: each checkpoint of the normal lap joined to the next.
    colour(0.2f, 0.9f, 0.3f, 0.35f);
    int first = gates.first_count, count = gates.normal_count, prev = -1;
    for (int e = 0; e <= count && count > 0; e++) {
        int c = track_gates_sequence_checkpoint(first + e % count);
        if (c < 0 || c >= gates.checkpoint_count) continue;
        const gates_checkpoint *g = &gates.checkpoints[c];
        if (prev >= 0) {
            const gates_checkpoint *p = &gates.checkpoints[prev];
            line(p->origin[0], p->origin[2], g->origin[0], g->origin[2]);
        }
        prev = c;
    }
    for (int s = 0; s < gates.slot_count; s++) {
        const gates_slot *g = &gates.slots[s];
        colour(1, s == editor.slot ? 1 : 0.5f, 0.1f);
        dot(g->pos[0], g->pos[2], 3);
        // Riders face -z at angle 0.
        line(g->pos[0], g->pos[2], g->pos[0] - 3 * std::sin(g->angle),
             g->pos[2] - 3 * std::cos(g->angle));
    }
}

void draw_objects(void) {
    for (int i = 0; i < objects.billboard_count; i++) {
        const track_billboard *b = &objects.billboards[i];
        colour(0.05f, i == editor.billboard ? 0.6f : 0.3f, 0.05f);
        dot(b->x, b->z, 3);
    }
    for (int i = 0; i < objects.statue_count; i++) {
        const track_statue *s = &objects.statues[i];
        colour(i == editor.statue ? 1 : 0.7f, 0.3f, i == editor.statue ? 1 : 0.7f);
        dot(s->x, s->z, 3);
    }
    for (int i = 0; i < editor.decal_count; i++) {
        const editor_decal *d = &editor.decals[i];
        colour(0.4f, 0.3f, 0.2f, i == editor.decal ? 1 : 0.6f);
        circle(d->x, d->z, d->size / 2);
    }
}

// The path's line with its riding surface's edges, and its points numbered in race order (the
// first, where the gate stands, larger; the selected one white).
void draw_path(void) {
    static std::vector<float> pts;
    static uint32_t line_seen = ~0u;
    const track_path &p = editor.path;
    if (line_seen != editor.path_changed) {
        pts.resize(3 * 4096);
        pts.resize(3 * (size_t)track_build_preview(&p, terrain.extent, pts.data(), 4096));
        line_seen = editor.path_changed;
    }
    int n = (int)pts.size() / 3;
    for (int side = -1; side <= 1; side++) {
        colour(0.95f, 0.75f, 0.3f, side ? 0.6f : 0.9f);
        for (int i = 0; i < n; i++) {
            const float *a = &pts[3 * i], *b = &pts[3 * ((i + 1) % n)];
            float dx = b[0] - a[0], dz = b[1] - a[1], l = std::sqrt(dx * dx + dz * dz);
            if (!(l > 0)) continue;
            float ox = -dz / l * a[2] * (float)side, oz = dx / l * a[2] * (float)side;
            line(a[0] + ox, a[1] + oz, b[0] + ox, b[1] + oz);
        }
    }
    char num[16];
    for (int i = 0; i < p.count; i++) {
        int selected = i == editor.path_point;
        float x = (float)p.points[i].x, z = (float)p.points[i].z;
        colour(selected ? 1 : 0.95f, selected ? 1 : 0.55f, selected ? 1 : 0.1f);
        dot(x, z, i == 0 ? 6 : 4);
        snprintf(num, sizeof num, "%d%s", i + 1,
                 p.points[i].feature_count
                     ? (p.points[i].features[0].kind == TRACK_FEATURE_BERM ? " berm" : " *")
                     : "");
        text_on_ground(x, z, 16, 1, 0.8f, 0.4f, num);
    }
}

// Every rider as an arrow along its heading with its number: the viewed one white, robots
// yellow, others light blue.
void draw_riders(void) {
    char num[16];
    for (int i = 0; i < bike_world.present_count; i++) {
        int slot = bike_world.present_slots[i];
        const bike_record *b = &bike_world.bikes[slot];
        if (!b->present || !b->body[BIKE_FRAME]) continue;
        const dReal *pos = dBodyGetPosition(b->body[BIKE_FRAME]);
        const dReal *r = dBodyGetRotation(b->body[BIKE_FRAME]);
        // A bike faces -z in its own frame: its heading is minus the third column.
        float hx = -(float)r[2], hz = -(float)r[10], hl = std::sqrt(hx * hx + hz * hz);
        if (hl > 0) hx /= hl, hz /= hl;
        float x = (float)pos[0], z = (float)pos[2];
        if (slot == render_view.viewed_slot)
            colour(1, 1, 1);
        else if (race.status[slot] == RACE_ROBOT_DRIVEN)
            colour(1, 0.85f, 0.1f);
        else
            colour(0.5f, 0.8f, 1);
        float s = std::max(editor_view_side() / 120, 1.5f);
        float tip[2], l[2], rr[2];
        to_pixel(x + hx * s, z + hz * s, &tip[0], &tip[1]);
        to_pixel(x - hx * s * 0.6f + hz * s * 0.6f, z - hz * s * 0.6f - hx * s * 0.6f, &l[0],
                 &l[1]);
        to_pixel(x - hx * s * 0.6f - hz * s * 0.6f, z - hz * s * 0.6f + hx * s * 0.6f, &rr[0],
                 &rr[1]);
        zvglBegin(GL_TRIANGLES);
        zvglVertex2f(tip[0], tip[1]);
        zvglVertex2f(l[0], l[1]);
        zvglVertex2f(rr[0], rr[1]);
        zvglEnd();
        race_rider_number(slot, num, sizeof num);
        text_on_ground(x, z, 14, 1, 1, 1, num);
    }
}

void draw_brush(void) {
    int m = editor.mode;
    if (m > EDITOR_RADIAL_ADD && m != EDITOR_TILEMAP && m != EDITOR_DECALS) {
        colour(1, 1, 1, 0.8f);
        circle(editor.gx, editor.gz, editor_pick_radius());
        return;
    }
    float r = editor.setting[EDITOR_RADIUS];
    colour(1, 1, 1, 0.9f);
    circle(editor.gx, editor.gz, r);
    colour(1, 1, 1, 0.45f);
    circle(editor.gx, editor.gz, r * editor.setting[EDITOR_FOCUS]);
}

// The mode, the last word of the editor, the ground under the pointer and the settings, from the
// bottom left upward: the HUD's text column (frame rate, messages) holds the top left.
void draw_status(void) {
    float size = std::max(12.0f, (float)g_height / 40), y = size * 0.6f;
    char text[256];
    if (editor_unsaved()) {
        text_at(8, y, size * 0.8f, 1, 0.5f, 0.4f, "Modified");
        y += size * 1.2f;
    }
    int t = (int)editor.setting[EDITOR_TILE];
    snprintf(text, sizeof text, "Radius %g  Focus %g  Strength %g  Height %g  Zoom %g  Tile %s",
             (double)editor.setting[EDITOR_RADIUS], (double)editor.setting[EDITOR_FOCUS],
             (double)editor.setting[EDITOR_STRENGTH], (double)editor.setting[EDITOR_HEIGHT],
             (double)editor.setting[EDITOR_ZOOM],
             tiles.types && t >= 0 && t < tiles.count ? tiles.types[t].name : "-");
    if (editor.mode == EDITOR_TRACK_PATH)
        snprintf(text, sizeof text, "Width %g  Bank %g  Zoom %g  Points %d",
                 (double)editor.setting[EDITOR_WIDTH], (double)editor.setting[EDITOR_BANK],
                 (double)editor.setting[EDITOR_ZOOM], editor.path.count);
    text_at(8, y, size * 0.8f, 0.85f, 0.85f, 0.85f, text);
    y += size * 1.2f;
    int under = track_tile_at(editor.gx, editor.gz);
    snprintf(text, sizeof text, "x %.1f  z %.1f  height %.2f  %s", (double)editor.gx,
             (double)editor.gz, (double)track_terrain_height(editor.gx, editor.gz),
             tiles.types && under >= 0 && under < tiles.count ? tiles.types[under].name : "");
    text_at(8, y, size, 0.85f, 0.85f, 0.85f, text);
    y += size * 1.2f;
    text_at(8, y, size, 1, 1, 1, editor.status);
    y += size * 1.4f;
    snprintf(text, sizeof text, "%s%s", editor_mode_labels[editor.mode],
             editor_read_only() ? "  (read only)" : "");
    text_at(8, y, size * 1.2f, 1, 0.9f, 0.4f, text);
}

} // namespace

void editor_draw(int width, int height) {
    if (!editor.started || !track_terrain_present() || width <= 0 || height <= 0) return;
    g_width = width, g_height = height;
    picture_sync();
    zvglClear(GL_DEPTH_BUFFER_BIT);
    zvglDisable(GL_DEPTH_TEST);
    zvglDisable(GL_CULL_FACE);
    render_frame_overlay_projection(width, height);
    zvglUseProgram(ZVGL_PROGRAM_UNLIT);
    zvglEnable(GL_BLEND);
    zvglBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Beyond the ground: a dark backdrop.
    zvglBindTexture(GL_TEXTURE_2D, zvglWhiteTexture());
    colour(0.12f, 0.12f, 0.14f);
    zvglBegin(GL_TRIANGLE_FAN);
    zvglVertex2f(0, 0);
    zvglVertex2f((float)width, 0);
    zvglVertex2f((float)width, (float)height);
    zvglVertex2f(0, (float)height);
    zvglEnd();
    draw_ground();
    draw_objects();
    draw_gates();
    draw_gradients();
    if (editor.mode == EDITOR_TRACK_PATH) draw_path();
    draw_riders();
    draw_brush();
    draw_status();
    zvglDisable(GL_BLEND);
    zvglEnable(GL_DEPTH_TEST);
    zvglEnable(GL_CULL_FACE);
}

namespace {
struct live_map {
    unsigned texture;
    uint32_t seen;  // editor.map_changed it shows
    int load_count; // the track load it was made for
    std::vector<uint8_t> rgba;
} map;
} // namespace

unsigned editor_draw_map(void) {
    if (!editor.started || !editor.map_changed || !track_terrain_present()) return 0;
    if (map.texture && map.seen == editor.map_changed && map.load_count == track_loaded.load_count)
        return map.texture;
    map.rgba.resize((size_t)TRACK_BUILD_MAP_SIDE * TRACK_BUILD_MAP_SIDE * 4);
    uint8_t roles[256];
    track_build_roles_of_tiles(roles);
    if (!track_build_map_rgba(&terrain, roles, map.rgba.data())) return 0;
    if (map.texture) zvglDeleteTextures(1, &map.texture);
    map.texture =
        render_texture_create_plain(map.rgba.data(), TRACK_BUILD_MAP_SIDE, TRACK_BUILD_MAP_SIDE, 4);
    map.seen = editor.map_changed;
    map.load_count = track_loaded.load_count;
    return map.texture;
}

void editor_draw_free(void) {
    if (pic.texture) zvglDeleteTextures(1, &pic.texture);
    pic.texture = 0;
    pic.side = 0;
    if (map.texture) zvglDeleteTextures(1, &map.texture);
    map.texture = 0;
}
