// Picture loading: dispatch by the first token, size checks, the shared error text.
#include "data/data_image.h"

#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

// Turns picture files or byte buffers into pixels. data_image_load reads the file through
// data_image_read_file, which grows its buffer only up to the size data_image_file_budget derives
// from the header. data_image_decode then picks a decoder by the first two bytes. data_image_size
// is the one size gate, used both before allocation and inside the budget. Failures leave their
// text in this shared static buffer, which data_image_error returns; a later failure overwrites
// it.
static char data_image_last_error[256] = "";

void data_image_set_error(const char *text) {
    snprintf(data_image_last_error, sizeof data_image_last_error, "%s", text);
}

const char *data_image_error(void) {
    return data_image_last_error;
}

// Sides are checked first, so the products below stay far inside uint64. Example: 4096 x 4096 RGBA
// at one byte is exactly 64 MiB and passes, since only a larger count is refused. A bad side,
// channel count or sample size returns 0 without setting any text.
uint64_t data_image_size(int64_t width, int64_t height, int channels, int bytes_per_sample) {
    if (width <= 0 || height <= 0 || width > DATA_IMAGE_MAX_SIDE || height > DATA_IMAGE_MAX_SIDE)
        return 0;
    if (channels < 1 || channels > 4 || (bytes_per_sample != 1 && bytes_per_sample != 2)) return 0;
    uint64_t pixels = (uint64_t)width * (uint64_t)height;
    uint64_t bytes = pixels * (uint64_t)channels * (uint64_t)bytes_per_sample;
    if (pixels > DATA_IMAGE_MAX_PIXELS || bytes > DATA_IMAGE_MAX_BYTES) {
        char text[160];
        snprintf(text, sizeof text,
                 "Picture too large: %lld x %lld (at most %d pixels and %d MiB decoded)",
                 (long long)width, (long long)height, DATA_IMAGE_MAX_PIXELS,
                 DATA_IMAGE_MAX_BYTES >> 20);
        data_image_set_error(text);
        return 0;
    }
    return bytes;
}

int data_image_alloc(data_image *out, int width, int height, int channels, int bits) {
    out->pixels = nullptr;
    out->width = out->height = out->channels = 0;
    out->bits = 8;
    if (bits != 8 && bits != 16) {
        data_image_set_error("Bad image size");
        return 0;
    }
    // data_image_size writes text only when over budget, so this default explains the other
    // refusals.
    data_image_set_error("Bad image size");
    uint64_t n = data_image_size(width, height, channels, bits == 16 ? 2 : 1);
    // The SIZE_MAX test matters where size_t is 32 bits.
    if (!n || n > SIZE_MAX) return 0; // the error names the reason
    out->pixels = zv_alloc_zeroed(1, (size_t)n);
    out->width = width;
    out->height = height;
    out->channels = channels;
    out->bits = bits;
    return 1;
}

void data_image_free(data_image *img) {
    if (!img) return;
    zv_free(img->pixels);
    img->pixels = nullptr;
    img->width = img->height = img->channels = 0;
}

int data_image_decode(const uint8_t *bytes, size_t len, data_image *out) {
    out->pixels = nullptr;
    // Only P2, P3, P5 and P6 go to the PNM decoder. Anything not matched falls through to PNG,
    // whose decoder reports its own error.
    if (len >= 2 && bytes[0] == 'P' && bytes[1] >= '2' && bytes[1] <= '6' && bytes[1] != '4')
        return data_image_decode_pnm(bytes, len, out, nullptr);
    if (len >= 2 && bytes[0] == 'J' && (bytes[1] == '6' || bytes[1] == '7'))
        return data_image_decode_predictive(bytes, len, out, nullptr);
    return data_image_decode_png(bytes, len, 0, out);
}

enum {
    DATA_IMAGE_HEAD = 65536,        // bytes read before the header decides the budget
    DATA_IMAGE_SLACK = 4 << 20,     // PNG chunks besides the pixels (text, colour profiles)
    DATA_IMAGE_TEXT_MAX = 64 << 20, // animations, links and text picture maps
};

static int data_image_token(const uint8_t *bytes, size_t len, const char *magic) {
    size_t n = strlen(magic);
    if (len < n || memcmp(bytes, magic, n) != 0) return 0;
    // The token must end at the buffer end, white space or '#', so "LINKS" is not a link.
    return len == n || bytes[n] == ' ' || (bytes[n] >= '\t' && bytes[n] <= '\r') || bytes[n] == '#';
}

static uint32_t data_image_be32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

uint64_t data_image_file_budget(const uint8_t *head, size_t n) {
    static const uint8_t png_magic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The 33 bytes are the 8-byte signature, the IHDR length and type, its 13 data bytes and its
    // CRC. Width is at 16, height at 20, depth at 24 and colour type at 25.
    if (n >= 33 && memcmp(head, png_magic, 8) == 0 && memcmp(head + 12, "IHDR", 4) == 0) {
        int64_t w = data_image_be32(head + 16), h = data_image_be32(head + 20);
        int depth = head[24], type = head[25];
        // Samples per pixel by colour type. Types 1 and 5 map to 0 and are refused; palette type 3
        // counts one index.
        static const int channels[7] = {1, 0, 3, 1, 2, 0, 4};
        int ch = type <= 6 ? channels[type] : 0;
        if (!ch || depth < 1 || depth > 16) {
            data_image_set_error("Bad PNG header");
            return 0;
        }
        // The decoder holds the decoded layout to its own budget; here the pixel count decides.
        if (!data_image_size(w, h, 1, 1)) return 0;
        // Rows are rounded up to whole bytes, plus one filter byte each. Example: 100 pixels of
        // 8-bit RGB is 2400 bits, so 300 + 1 = 301 bytes.
        uint64_t row = ((uint64_t)w * (uint64_t)ch * (uint64_t)depth + 7) / 8 + 1;
        uint64_t raw = row * (uint64_t)h;
        // Deflate never grows data by more than a few bytes per 16 KiB block.
        return raw + raw / 256 + DATA_IMAGE_SLACK;
    }
    int pnm = n >= 2 && head[0] == 'P' &&
              (head[1] == '2' || head[1] == '3' || head[1] == '5' || head[1] == '6');
    int predictive = n >= 2 && head[0] == 'J' && (head[1] == '6' || head[1] == '7');
    if (pnm || predictive) {
        int ch = pnm ? (head[1] == '2' || head[1] == '5' ? 1 : 3) : head[1] == '7' ? 4 : 3;
        size_t pos = 2;
        int64_t w, h, maxval = 255;
        // Set before parsing, because data_image_header_int sets no text on failure.
        data_image_set_error(pnm ? "Can't get PPM dimensions"
                                 : "Can't get predictive image "
                                   "dimensions");
        if (!data_image_header_int(head, n, &pos, &w) ||
            !data_image_header_int(head, n, &pos, &h) ||
            (pnm && !data_image_header_int(head, n, &pos, &maxval)))
            return 0;
        if (!data_image_size(w, h, ch, 1)) return 0;
        uint64_t samples = (uint64_t)w * (uint64_t)h * (uint64_t)ch;
        if (pnm && (head[1] == '2' || head[1] == '3')) { // digits, spaces and comments
            // Text samples are budgeted at 12 bytes each, capped at 128 MiB. Example: 1000 x 1000
            // RGB gives 36,000,000 bytes plus 4 MiB.
            uint64_t text = samples * 12 + DATA_IMAGE_SLACK;
            return text < 2ull * DATA_IMAGE_TEXT_MAX ? text : 2ull * DATA_IMAGE_TEXT_MAX;
        }
        // The binary forms are the header, one separator byte, then one or two bytes per sample.
        return pos + 1 + samples * (maxval > 255 ? 2 : 1);
    }
    if (data_image_token(head, n, "ANIM1") || data_image_token(head, n, "LINK"))
        return DATA_IMAGE_TEXT_MAX;
    data_image_set_error("Not a picture this game reads");
    return 0;
}

int data_image_read_file(const char *name, uint8_t **bytes, size_t *len) {
    *bytes = nullptr;
    *len = 0;
    data_file *f = data_open(name, "rb");
    if (!f) return 0;
    // The header says how large the picture is; no more of the file than that picture needs is
    // ever read, so a small compressed file that inflates without end costs nothing.
    size_t cap = DATA_IMAGE_HEAD, n = 0;
    // The budget is worked out only once the first 64 KiB are full.
    uint8_t *buf = (uint8_t *)zv_alloc(cap);
    uint64_t budget = 0;
    for (;;) {
        if (n == cap) {
            if (!budget) budget = data_image_file_budget(buf, n);
            if (!budget || n >= budget) break;
            // Doubling stops at the budget. Example: with a budget of 300000, the buffer goes
            // 65536, 131072, 262144, 300000.
            cap = (uint64_t)cap * 2 < budget ? cap * 2 : (size_t)budget;
            buf = (uint8_t *)zv_realloc(buf, cap);
        }
        // data_read takes an int, so a single read asks for at most 2^30 bytes.
        int got = data_read(f, buf + n, (int)(cap - n < (1u << 30) ? cap - n : 1u << 30));
        if (got <= 0) break;
        n += (size_t)got;
    }
    data_close(f);
    // A file shorter than 64 KiB never filled the buffer, so its header is judged on what was
    // read.
    if (!budget) budget = data_image_file_budget(buf, n);
    if (!budget) {
        platform_log("%.900s: %s; not read\n", name, data_image_error());
        zv_free(buf);
        return 0;
    }
    *bytes = buf;
    *len = n < budget ? n : (size_t)budget;
    return 1;
}

int data_image_load(const char *name, data_image *out) {
    out->pixels = nullptr;
    uint8_t *bytes;
    size_t len;
    // A refused header has already been logged inside data_image_read_file.
    if (!data_image_read_file(name, &bytes, &len)) {
        platform_log("Can't open image \"%.900s\"\n", name);
        return 0;
    }
    int ok = data_image_decode(bytes, len, out);
    zv_free(bytes);
    if (!ok) platform_log("%.900s: %s\n", name, data_image_error());
    return ok;
}

// Skips runs of white space and '#' lines, ending at a newline, until a sign or digit is reached.
// A minus sign is accepted, so a negative side reaches data_image_size and is refused there.
int data_image_header_int(const uint8_t *bytes, size_t len, size_t *pos, int64_t *value) {
    size_t p = *pos;
    for (;;) {
        while (p < len && (bytes[p] == ' ' || (bytes[p] >= '\t' && bytes[p] <= '\r')))
            p++;
        if (p < len && bytes[p] == '#') {
            while (p < len && bytes[p] != '\n')
                p++;
            continue;
        }
        break;
    }
    int neg = 0;
    if (p < len && (bytes[p] == '-' || bytes[p] == '+')) neg = bytes[p++] == '-';
    if (p >= len || bytes[p] < '0' || bytes[p] > '9') return 0;
    int64_t v = 0;
    while (p < len && bytes[p] >= '0' && bytes[p] <= '9') {
        v = v * 10 + (bytes[p++] - '0');
        // Stopping past 2^31-1 keeps v * 10 from overflowing.
        if (v > 0x7fffffff) return 0;
    }
    *value = neg ? -v : v;
    *pos = p;
    return 1;
}
