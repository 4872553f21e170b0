// Cutting fonts out of grid images, and the game's three fonts.
#include "render/render_font.h"

#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "data/data_file.h"
#include "data/data_image.h"
#include "platform/platform.h"
#include "render/render_texture.h"
#include "render/zvgl.h"

#include <cstring>

render_font render_font_main;
render_font render_font_numbers;
render_font render_font_condensed;

// Cells are given these characters in reading order, left to right along each row and rows top to
// bottom. Space has no cell and borrows the advance of '-'.
static const char ascii_glyphs[] = "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
static const char digit_glyphs[] = "0123456789";

static int same_pixel(const uint8_t *a, const uint8_t *b) {
    return !memcmp(a, b, 4);
}

// The GL texture is deleted only while GL runs; the whole struct is then zeroed, including loaded.
void render_font_release(render_font *font) {
    if (font->texture && zvglStarted()) zvglDeleteTextures(1, &font->texture);
    zv_free(font->chain);
    memset(font, 0, sizeof *font);
}

// Takes ownership of chain, freeing it on failure and keeping it in the font on success. The
// top-left pixel's colour is taken as the grid marker.
int render_font_cut(render_font *font, uint8_t *chain, int width, int height, const char *glyphs) {
    render_font_release(font);
    // Characters without a cell keep advance 2/3.
    for (int c = 0; c < 256; c++)
        font->advance[c] = 2.0f / 3.0f;
    if (!chain || width < 1 || height < 1) {
        zv_free(chain);
        return 0;
    }
    uint8_t marker[4];
    memcpy(marker, chain, 4);
    const size_t stride = (size_t)width * 4;
    auto px = [&](int x, int y) { return chain + (size_t)y * stride + (size_t)x * 4; };
    const unsigned char *g = (const unsigned char *)glyphs;
    // Rows of cells: runs of non-marker pixels down the left column.
    int y = 0;
    while (y < height && *g) {
        while (y < height && same_pixel(px(0, y), marker))
            y++;
        int top = y;
        while (y < height && !same_pixel(px(0, y), marker))
            y++;
        int bottom = y;
        // No non-marker run is left in the left column, so there are no more rows.
        if (bottom <= top) break;
        // Cells: runs of non-marker pixels along the row's top line.
        int x = 0;
        while (x < width && *g) {
            while (x < width && same_pixel(px(x, top), marker))
                x++;
            int left = x;
            while (x < width && !same_pixel(px(x, top), marker))
                x++;
            if (x <= left) break;
            unsigned char c = *g++;
            font->s0[c] = (float)left / width;
            font->s1[c] = (float)x / width;
            font->t0[c] = (float)top / height;
            font->t1[c] = (float)bottom / height;
            // Advance is cell width over cell height: a cell 24 pixels wide and 32 tall gives
            // 0.75. Texture coordinates are fractions of the image size.
            font->advance[c] = (float)(x - left) / (float)(bottom - top);
        }
    }
    font->advance[' '] = font->advance['-'];
    // Grid lines vanish: marker pixels become clear white, and the levels are rebuilt so the
    // lines leave no trace in the smaller ones either.
    for (int yy = 0; yy < height; yy++)
        for (int xx = 0; xx < width; xx++) {
            uint8_t *p = px(xx, yy);
            if (same_pixel(p, marker)) {
                p[0] = p[1] = p[2] = 255;
                p[3] = 0;
            }
        }
    // Levels are built in chain itself, so chain must be sized as render_font_load_file sizes it,
    // with data_mip_chain_bytes.
    data_mip_build(chain, width, height, 4, 0);
    font->chain = chain;
    font->width = width;
    font->height = height;
    font->loaded = 1;
    return 1;
}

int render_font_load_file(render_font *font, const char *name, const char *glyphs, int gl) {
    render_font_release(font);
    for (int c = 0; c < 256; c++)
        font->advance[c] = 2.0f / 3.0f;
    uint8_t *bytes;
    size_t len;
    data_texture_pixels px = {};
    int ok = data_image_read_file(name, &bytes, &len);
    if (ok) {
        char info_name[600];
        // The side file's name is the image name plus ".info"; snprintf truncates long names to
        // fit.
        snprintf(info_name, sizeof info_name, "%s.info", name);
        char *info = data_file_to_string(info_name);
        // Only PNG pictures are accepted as fonts.
        ok = data_image_texture_pixels(bytes, len, name, info, &px) && px.png;
        zv_free(info);
        zv_free(bytes);
    }
    if (!ok) {
        data_texture_pixels_free(&px);
        zv_message_add("Can't open font '%.512s'", name);
        return 0;
    }
    // The cutter works on RGBA; RGB pictures get full alpha.
    uint8_t *rgba = (uint8_t *)zv_alloc(data_mip_chain_bytes(px.width, px.height, 4));
    size_t n = (size_t)px.width * px.height;
    for (size_t i = 0; i < n; i++) {
        memcpy(rgba + i * 4, px.chain + i * px.bpp, 3);
        // Three colour bytes are copied per pixel whatever the stride; alpha comes from the fourth
        // byte only when bpp is 4.
        rgba[i * 4 + 3] = px.bpp == 4 ? px.chain[i * 4 + 3] : 255;
    }
    int w = px.width, h = px.height;
    data_texture_pixels_free(&px);
    // render_font_cut owns rgba from here, so this path does not free it.
    if (!render_font_cut(font, rgba, w, h, glyphs)) {
        zv_message_add("Can't open font '%.512s'", name);
        return 0;
    }
    // Only fonts loaded with gl get a texture; the numbers fonts keep pixels only.
    if (gl) font->texture = render_texture_create_plain(font->chain, w, h, 4);
    return 1;
}

void render_font_load_all(void) {
    // Failures are reported inside render_font_load_file and leave that font unloaded.
    render_font_load_file(&render_font_main, "@font.png", ascii_glyphs, 1);
    render_font_load_file(&render_font_numbers, "@numbers.png", digit_glyphs, 0);
    render_font_load_file(&render_font_condensed, "@numbers-condensed.png", digit_glyphs, 0);
}

void render_font_free_all(void) {
    render_font_release(&render_font_main);
    render_font_release(&render_font_numbers);
    render_font_release(&render_font_condensed);
}
