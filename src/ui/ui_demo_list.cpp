// The demo list of the Playback page.
#include "ui/ui_demo_list.h"

#include "base/zv_alloc.h"
#include "data/data_index.h"
#include "demo/demo.h"
#include "platform/platform.h"
#include "settings/settings_render.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace {

// Both strings are heap copies owned by the list and freed in ui_demo_list_free.
struct demo_entry {
    char *name;    // data name
    char *display; // shown in the menus
};

struct demo_list {
    demo_entry *entries;
    int count;
};

demo_list g_demos;

// Capacity of g_demos.entries. It starts at 16 and doubles when full.
int g_cap;

int is_demo_name(const char *name) {
    size_t len = strlen(name);
    // The length check of at least 13 keeps the "demos/" prefix and ".zvdemo" suffix from
    // overlapping. For example, "demos/a.zvdemo" (14) passes.
    return strncmp(name, "demos/", 6) == 0 && len >= 13 && strcmp(name + len - 7, ".zvdemo") == 0;
}

void add(const char *name) {
    size_t len = strlen(name);
    if (g_demos.count == g_cap) {
        g_cap = g_cap ? g_cap * 2 : 16;
        g_demos.entries = (demo_entry *)zv_realloc(g_demos.entries, sizeof(demo_entry) * g_cap);
    }
    // Each caller passes only names that passed is_demo_name, so a '/' is always found. The
    // display name runs up to the last dot: "demos/race.1.zvdemo" shows "race.1".
    const char *base = strrchr(name, '/') + 1;
    const char *dot = strrchr(base, '.');
    size_t shown = dot ? (size_t)(dot - base) : strlen(base);
    demo_entry *e = &g_demos.entries[g_demos.count++];
    e->name = (char *)zv_alloc(len + 1);
    memcpy(e->name, name, len + 1);
    e->display = (char *)zv_alloc(shown + 1);
    memcpy(e->display, base, shown);
    e->display[shown] = 0;
    if (settings_render.debug_level) platform_log("%s -> %s\n", e->name, e->display);
}

// Linear search with data_name_compare, so a name equal by that comparison is never added twice.
int listed(const char *name) {
    for (int i = 0; i < g_demos.count; i++)
        if (data_name_compare(g_demos.entries[i].name, name) == 0) return 1;
    return 0;
}

} // namespace

// Rebuilds from scratch from a null-terminated list. It returns the total listed, not just what
// was added.
int ui_demo_list_build(const char *const *file_list) {
    ui_demo_list_free();
    for (int i = 0; file_list && file_list[i]; i++)
        if (is_demo_name(file_list[i])) add(file_list[i]);
    return g_demos.count;
}

int ui_demo_list_refresh(void) {
    const char *home = data_home();
    char dir[1100];
    // data_home is joined to "demos" with no separator added. A path that does not fit adds
    // nothing.
    if (!home || snprintf(dir, sizeof dir, "%sdemos", home) >= (int)sizeof dir) return 0;
    int added = 0;
    // The recording under way is offered by the name it will have (the race set-up that plays
    // it finishes it first), not by the name it has while it records.
    char recording[1100] = "", unfinished[1100] = "";
    size_t n = strlen(dir);
    // Applies only to a recording directly under that directory. unfinished receives the name it
    // has while recording, so the scan below skips that file.
    if (demo_recording_active() && strncmp(demo_rec.name, dir, n) == 0 && demo_rec.name[n] == '/' &&
        snprintf(recording, sizeof recording, "demos%s", demo_rec.name + n) <
            (int)sizeof recording &&
        is_demo_name(recording) && demo_unfinished_name(recording, unfinished, sizeof unfinished) &&
        !listed(recording)) {
        add(recording);
        added++;
    }
    DIR *d = opendir(dir);
    if (!d) return added;
    while (struct dirent *ent = readdir(d)) {
        char name[300];
        // Names too long for the buffer are skipped.
        if (snprintf(name, sizeof name, "demos/%s", ent->d_name) >= (int)sizeof name ||
            !is_demo_name(name) || listed(name) || data_name_compare(name, unfinished) == 0)
            continue;
        add(name);
        added++;
    }
    closedir(d);
    return added;
}

// Leaves the list empty and ready to be built again.
void ui_demo_list_free(void) {
    for (int i = 0; i < g_demos.count; i++) {
        zv_free(g_demos.entries[i].name);
        zv_free(g_demos.entries[i].display);
    }
    zv_free(g_demos.entries);
    g_demos.entries = nullptr;
    g_demos.count = 0;
    g_cap = 0;
}

int ui_demo_count(void) {
    return g_demos.count;
}
// Out-of-range indices return nullptr.
const char *ui_demo_name(int i) {
    return i >= 0 && i < g_demos.count ? g_demos.entries[i].name : nullptr;
}
const char *ui_demo_display_name(int i) {
    return i >= 0 && i < g_demos.count ? g_demos.entries[i].display : nullptr;
}
