// Lens flares after the scene.
#include "render/render_flare.h"

#include <cmath>

#include "base/zv_shared.h"
#include "render/render_camera.h"
#include "render/zvgl.h"

void render_flare_to_camera(const lighting_flare *f, const float eye[3], const float axes[9],
                            float out[3]) {
    float w[3] = {f->vector[0], f->vector[1], f->vector[2]};
    if (f->kind == LIGHTING_FLARE_POINT)
        for (int c = 0; c < 3; c++)
            w[c] -= eye[c];
    for (int r = 0; r < 3; r++)
        out[r] = axes[r * 3] * w[0] + axes[r * 3 + 1] * w[1] + axes[r * 3 + 2] * w[2];
}

int render_flare_project(const float c[3], float h, float v, float *x, float *y) {
    // The back axis points away from the view, so points in front of the eye have negative c[2].
    float depth = -c[2];
    // Behind the eye or on its plane the bounds below are empty: nothing to divide by.
    if (!(depth > 0)) return 0;
    // Keeps only points inside the frustum at that depth: with h 1.33 and depth 100, |x| may reach
    // 133.
    if (c[0] < -h * depth || c[0] > h * depth || c[1] < -v * depth || c[1] > v * depth) return 0;
    *x = c[0] / depth;
    *y = c[1] / depth;
    return 1;
}

int render_flare_pixel(float x, float y, float h, float v, int width, int height, int *px,
                       int *py) {
    // Maps −h..h onto 0..width: x 0 with width 1920 gives column 960. x = h gives width, which the
    // check below rejects.
    int col = (int)(zv::clamp01<float>((x + h) / (2 * h)) * (float)width);
    int row = (int)(zv::clamp01<float>((y + v) / (2 * v)) * (float)height);
    if (col < 0 || row < 0 || col >= width || row >= height) return 0;
    *px = col;
    *py = row;
    return 1;
}

int render_flare_seen(const unsigned char rgb[3], float depth, float near_plane, float far_plane,
                      int kind, float distance) {
    // Every channel must exceed 223; a pixel darker in any one channel hides the flare.
    if (rgb[0] <= 223 || rgb[1] <= 223 || rgb[2] <= 223) return 0;
    // A point flare 1000 units away needs a depth fraction of about 0.2. A nearer surface covering
    // the pixel gives a smaller fraction and hides it.
    float own =
        kind == LIGHTING_FLARE_VECTOR ? 0.4f : zv::clamp01<float>((distance - 0.25f) * 0.00020001f);
    return render_camera_linearise_depth(depth, near_plane, far_plane) >= own;
}

float render_flare_fade(float x, float y, float h, float v) {
    // The fade band k is a 32nd of the smaller extent. h 1.33 and v 0.75 give k ≈ 0.023, so x =
    // 1.32 fades to about 0.57.
    float k = (h < v ? h : v) / 32;
    if (!(k > 0)) return 0;
    float a = zv::clamp01<float>((h - std::fabs(x)) / k),
          b = zv::clamp01<float>((v - std::fabs(y)) / k);
    return a < b ? a : b;
}

// Scales and turns the light's position about the centre: a 0, b 1 sits on the light, and a 0, b
// −1 mirrors it through the centre.
void render_flare_element_centre(float a, float b, float x, float y, float out[2]) {
    out[0] = b * x + a * y;
    out[1] = b * y - a * x;
}

flare_statistics flare_stats;

void render_flare_update_all(const float eye[3], const float axes[9], float h, float v, int width,
                             int height, flare_pixel_reader read_pixel) {
    for (int i = 0; i < lighting.flare_count; i++) {
        lighting_flare *f = &lighting.flares[i];
        // Visibility is reset first, so flares off-screen or unreadable stay hidden; their
        // screen_x and screen_y keep old values in that case.
        f->visibility = 0;
        float c[3], x, y;
        int px, py;
        render_flare_to_camera(f, eye, axes, c);
        if (!render_flare_project(c, h, v, &x, &y) ||
            !render_flare_pixel(x, y, h, v, width, height, &px, &py))
            continue;
        f->screen_x = x;
        f->screen_y = y;
        unsigned char rgb[3];
        float depth;
        if (!read_pixel || !read_pixel(px, py, rgb, &depth)) continue;
        // Counts only reads that returned a pixel.
        flare_stats.read_backs++;
        if (render_flare_seen(rgb, depth, lighting.near_plane, lighting.far_plane, f->kind, -c[2]))
            f->visibility = render_flare_fade(x, y, h, v);
    }
}

void render_flare_draw_all(void) {
    // Squares on the plane at unit distance: the projection maps (X, Y, -1) to the screen.
    zvglMatrixMode(GL_MODELVIEW);
    zvglLoadIdentity();
    // Depth test always passes, colour is added scaled by source alpha, and depth writes are off.
    // All three are restored after the loop to LEQUAL, no blending and depth writes on.
    zvglDepthFunc(GL_ALWAYS);
    zvglEnable(GL_BLEND);
    zvglBlendFunc(GL_SRC_ALPHA, GL_ONE);
    zvglDepthMask(GL_FALSE);
    for (int i = 0; i < lighting.flare_count; i++) {
        const lighting_flare *f = &lighting.flares[i];
        if (!(f->visibility > 0)) continue;
        for (int e = 0; e < f->element_count; e++) {
            const lighting_flare_element *el = &f->elements[e];
            float c[2];
            render_flare_element_centre(el->a, el->b, f->screen_x, f->screen_y, c);
            float s = el->size;
            zvglBindTexture(GL_TEXTURE_2D, el->texture ? el->texture : zvglWhiteTexture());
            // Visibility scales the colour, not the alpha; under additive blending the fade dims
            // the element.
            zvglColor4f(el->color[0] * f->visibility, el->color[1] * f->visibility,
                        el->color[2] * f->visibility, 1);
            zvglBegin(GL_TRIANGLE_STRIP);
            zvglTexCoord2f(0, 0);
            zvglVertex3f(c[0] - s, c[1] - s, -1);
            zvglTexCoord2f(1, 0);
            zvglVertex3f(c[0] + s, c[1] - s, -1);
            zvglTexCoord2f(0, 1);
            zvglVertex3f(c[0] - s, c[1] + s, -1);
            zvglTexCoord2f(1, 1);
            zvglVertex3f(c[0] + s, c[1] + s, -1);
            zvglEnd();
            flare_stats.elements++;
        }
    }
    zvglDepthMask(GL_TRUE);
    zvglDisable(GL_BLEND);
    zvglDepthFunc(GL_LEQUAL);
}
