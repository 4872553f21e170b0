// The configuration lines the game does not read, kept for the rewrite.
#include "settings/settings_config_keep.h"

#include <cstring>

#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "platform/platform.h"

namespace {

// dropped counts refused lines so the warning is logged once per clear. Once allocated, text ends
// with a NUL after its last '\n'.
struct kept_lines {
    char *text; // lines, each ended by '\n'
    size_t len, cap;
    int dropped;
};
kept_lines g_kept;

} // namespace

// Frees the text and zeroes every field, including the dropped count.
void settings_config_keep_clear(void) {
    zv_free(g_kept.text);
    g_kept = kept_lines();
}

// Line ends are stripped before the limits are checked, and an empty line is not stored. A refused
// line is dropped whole, never cut.
void settings_config_keep(const char *line, size_t len) {
    while (len > 0 && (line[len - 1] == '\r' || line[len - 1] == '\n'))
        len--;
    if (len == 0) return;
    if (len >= SETTINGS_CONFIG_KEEP_LINE_MAX || g_kept.len + len + 1 > SETTINGS_CONFIG_KEEP_MAX) {
        if (!g_kept.dropped++)
            platform_log("config warning: a line of %zu characters is too long to keep\n", len);
        return;
    }
    // The 2 covers the '\n' and the terminating NUL. Capacity starts at 1024 and doubles until the
    // line fits.
    if (g_kept.len + len + 2 > g_kept.cap) {
        size_t cap = g_kept.cap ? g_kept.cap : 1024;
        while (cap < g_kept.len + len + 2)
            cap *= 2;
        g_kept.text = (char *)zv_realloc(g_kept.text, cap);
        g_kept.cap = cap;
    }
    memcpy(g_kept.text + g_kept.len, line, len);
    g_kept.len += len;
    g_kept.text[g_kept.len++] = '\n';
    g_kept.text[g_kept.len] = 0;
}

// All kept lines go to the sink in one call.
void settings_config_keep_write(void (*sink)(void *ctx, const char *line), void *ctx) {
    if (g_kept.len) sink(ctx, g_kept.text);
}

// Returns the line length with its CR removed, or -1 at end of file with nothing read. A line that
// does not fit in size - 1 characters is handed to the keep store and gives -2 instead of being
// returned. A last line without '\n' is still returned.
int settings_config_keep_getline(data_file *f, char *buf, int size) {
    int n = 0, c = 0;
    char *lng = nullptr;
    size_t lng_len = 0, lng_cap = 0;
    while ((c = data_getc(f)) >= 0 && c != '\n') {
        if (!lng && n < size - 1) {
            buf[n++] = (char)c;
            continue;
        }
        if (!lng) { // the line will not fit: collect it whole for keeping
            lng_cap = 2 * (size_t)size;
            lng = (char *)zv_alloc(lng_cap);
            memcpy(lng, buf, (size_t)n);
            lng_len = (size_t)n;
        }
        // Characters past SETTINGS_CONFIG_KEEP_LINE_MAX are counted but not stored.
        if (lng_len < SETTINGS_CONFIG_KEEP_LINE_MAX) {
            if (lng_len == lng_cap) {
                lng_cap *= 2;
                lng = (char *)zv_realloc(lng, lng_cap);
            }
            lng[lng_len] = (char)c;
        }
        lng_len++;
    }
    if (lng) {
        platform_log("config warning: line longer than %d characters kept, not read\n", size - 1);
        size_t held = SETTINGS_CONFIG_KEEP_LINE_MAX;
        settings_config_keep(lng, lng_len < held ? lng_len : held);
        zv_free(lng);
        return -2;
    }
    if (c < 0 && n == 0) return -1;
    if (n > 0 && buf[n - 1] == '\r') n--;
    buf[n] = 0;
    return n;
}
