// The demo list of the Playback page.
#include "ui/ui_demo_list.h"

#include "base/zv_alloc.h"
#include "platform/platform.h"
#include "settings/settings_render.h"

#include <cstring>

namespace {

struct demo_entry {
    char *name;    // data name
    char *display; // shown in the menus
};

struct demo_list {
    demo_entry *entries;
    int count;
};

demo_list g_demos;

} // namespace

int ui_demo_list_build(const char *const *file_list) {
    ui_demo_list_free();
    int count = 0, cap = 0;
    for (int i = 0; file_list && file_list[i]; i++) {
        const char *name = file_list[i];
        size_t len = strlen(name);
        if (strncmp(name, "demos/", 6) != 0 || len < 13 || strcmp(name + len - 7, ".zvdemo") != 0)
            continue;
        if (count == cap) {
            cap = cap ? cap * 2 : 16;
            g_demos.entries = (demo_entry *)zv_realloc(g_demos.entries, sizeof(demo_entry) * cap);
        }
        const char *base = strrchr(name, '/') + 1;
        const char *dot = strrchr(base, '.');
        size_t shown = dot ? (size_t)(dot - base) : strlen(base);
        demo_entry *e = &g_demos.entries[count++];
        e->name = (char *)zv_alloc(len + 1);
        memcpy(e->name, name, len + 1);
        e->display = (char *)zv_alloc(shown + 1);
        memcpy(e->display, base, shown);
        e->display[shown] = 0;
        if (settings_render.debug_level) platform_log("%s -> %s\n", e->name, e->display);
    }
    g_demos.count = count;
    return count;
}

void ui_demo_list_free(void) {
    for (int i = 0; i < g_demos.count; i++) {
        zv_free(g_demos.entries[i].name);
        zv_free(g_demos.entries[i].display);
    }
    zv_free(g_demos.entries);
    g_demos.entries = nullptr;
    g_demos.count = 0;
}

int ui_demo_count(void) {
    return g_demos.count;
}
const char *ui_demo_name(int i) {
    return i >= 0 && i < g_demos.count ? g_demos.entries[i].name : nullptr;
}
const char *ui_demo_display_name(int i) {
    return i >= 0 && i < g_demos.count ? g_demos.entries[i].display : nullptr;
}
