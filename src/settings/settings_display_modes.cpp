// The display-mode list the "Video Mode" item offers.
#include "settings/settings_display_modes.h"

#include "base/zv_alloc.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

namespace {

// Owns the heap array behind the menu list; count is the number of filled entries, which can be
// smaller than the allocation when platform modes are filtered out.
struct display_mode_list {
    settings_display_mode *entries;
    int count;
};

display_mode_list g_modes;

// A platform that reports absurd numbers of modes must not make the menu list unbounded.
constexpr int DISPLAY_MODES_MAX = 1024;

} // namespace

// Any previous list is freed first, so a rebuild is allowed. Room is counted before filtering:
// platform modes of 32, 16 and 32 bpp allocate 5 entries and fill 4 (the two fixed entries plus
// two sizes). Entries 0 and 1 keep width and height 0 from the zeroed allocation.
int settings_display_modes_build(const platform_display_mode *modes) {
    settings_display_modes_free();
    int platform_count = 0;
    while (modes && platform_count < DISPLAY_MODES_MAX && modes[platform_count].width != 0)
        platform_count++;
    g_modes.entries = (settings_display_mode *)zv_alloc_zeroed((size_t)platform_count + 2,
                                                               sizeof(settings_display_mode));
    snprintf(g_modes.entries[0].name, SETTINGS_DISPLAY_MODE_NAME, "Default Fullscreen");
    snprintf(g_modes.entries[1].name, SETTINGS_DISPLAY_MODE_NAME, "Windowed");
    int n = 2;
    for (int i = 0; i < platform_count; i++) {
        // Only modes sharing the first platform mode's colour depth are offered.
        if (modes[i].bpp != modes[0].bpp) continue;
        settings_display_mode *e = &g_modes.entries[n++];
        snprintf(e->name, SETTINGS_DISPLAY_MODE_NAME, "%dx%d", modes[i].width, modes[i].height);
        e->width = modes[i].width;
        e->height = modes[i].height;
    }
    g_modes.count = n;
    return n;
}

void settings_display_modes_free(void) {
    zv_free(g_modes.entries);
    g_modes.entries = nullptr;
    g_modes.count = 0;
}

int settings_display_mode_count(void) {
    return g_modes.count;
}

const settings_display_mode *settings_display_mode_at(int i) {
    return i >= 0 && i < g_modes.count ? &g_modes.entries[i] : nullptr;
}

// A null name or no match gives -1; with duplicate names the lowest index wins.
int settings_display_mode_find(const char *name) {
    for (int i = 0; name && i < g_modes.count; i++)
        if (strcmp(g_modes.entries[i].name, name) == 0) return i;
    return -1;
}
