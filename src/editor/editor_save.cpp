// Saving the edited track and the "edinfo" file.
//
// Only the files whose data the editor changed since the last save are written, each through
// editor_write_file: files the editor never touched stay as they are, even ones it could only
// read in part. Heights go into terrain.hf with the samples inline, so the header and the
// samples can never disagree; terrain.png gets the same samples as a picture (the ray tracer's
// height field), and a track with baked shading gets its light map baked again where the ground
// changed, and shadows.pgm.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "editor/editor_new_track.h"
#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "editor/editor_save.h"
#include "track/track_build.h"
#include "track/track_gates.h"
#include "track/track_lighting.h"
#include "track/track_list.h"
#include "track/track_load.h"
#include "track/track_modified.h"
#include "track/track_objects.h"
#include "track/track_terrain.h"
#include "track/track_terrain_save.h"

namespace {

enum { EDINFO_LINE_MAX = 1000 };

struct text_buf {
    char *data;
    size_t len, cap;
};

void text_add(text_buf *t, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void text_add(text_buf *t, const char *fmt, ...) {
    va_list ap, ap2;
    va_start(ap, fmt);
    va_copy(ap2, ap);
    int n = vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return;
    }
    if (t->len + (size_t)n + 1 > t->cap) {
        size_t cap = t->cap ? t->cap : 256;
        while (t->len + (size_t)n + 1 > cap)
            cap *= 2;
        t->data = (char *)zv_realloc(t->data, cap);
        t->cap = cap;
    }
    vsnprintf(t->data + t->len, (size_t)n + 1, fmt, ap2);
    va_end(ap2);
    t->len += (size_t)n;
}

// Writes "@" + track directory + "/" + file; the message names the file on failure.
int write_track_file(const char *file, const void *data, size_t len) {
    char name[EDITOR_DIR_MAX + 64];
    snprintf(name, sizeof name, "@%s/%s", editor.dir, file);
    int ok = data && editor_write_file(name, data, len);
    if (!ok) zv_message_add("Can't open '%s'\n", file);
    return ok;
}

int write_text(const char *file, char *text) {
    int ok = write_track_file(file, text, text ? strlen(text) : 0);
    zv_free(text);
    return ok;
}

int write_bytes(const char *file, uint8_t *bytes, size_t len) {
    int ok = write_track_file(file, bytes, len);
    zv_free(bytes);
    return ok;
}

// The light map baked again wherever a changed height may have moved light or shadow.
void bake_shading(void) {
    if (editor.shade_i1 < editor.shade_i0) return;
    int reach = track_terrain_shade_reach(&terrain);
    track_terrain_shade(&terrain, lighting.sun_vector, editor.shade_i0 - reach,
                        editor.shade_k0 - reach, editor.shade_i1 + reach, editor.shade_k1 + reach);
    editor.shade_i1 = editor.shade_k1 = -1;
    editor.shade_i0 = editor.shade_k0 = 0;
    editor.dirty |= EDITOR_DIRTY_SHADOWS;
    editor.light_changed++;
}

int save_terrain(void) {
    track_terrain_update_range();
    size_t len = 0;
    uint8_t *bytes = track_terrain_encode_hf(&terrain, &len);
    if (!write_bytes("terrain.hf", bytes, len)) return 0;
    bytes = nullptr;
    if (!track_terrain_encode_png(&terrain, &bytes, &len) ||
        !write_bytes("terrain.png", bytes, len))
        return 0;
    if (editor.has_shadows) {
        bake_shading();
        bytes = track_terrain_encode_shadows(&terrain, &len);
        if (!write_bytes("shadows.pgm", bytes, len)) return 0;
        editor.dirty &= ~EDITOR_DIRTY_SHADOWS;
    }
    return 1;
}

int save_file(int bit) {
    size_t len = 0;
    switch (bit) {
    case EDITOR_DIRTY_BILLBOARDS:
        return write_text("billboards", track_billboards_format());
    case EDITOR_DIRTY_GATES: {
        char *text = track_gates_format(&len);
        return write_bytes("timing_gates", (uint8_t *)text, len);
    }
    case EDITOR_DIRTY_HEIGHTS:
        return save_terrain();
    case EDITOR_DIRTY_TILES: {
        uint8_t *bytes = track_terrain_encode_tilemap(&terrain, &len);
        return write_bytes("tilemap", bytes, len);
    }
    case EDITOR_DIRTY_DECALS:
        return write_text("decals", editor_decals_mode_format());
    case EDITOR_DIRTY_STATUES:
        return write_text("statues", track_statues_format());
    case EDITOR_DIRTY_PATH:
        return write_bytes("path", (uint8_t *)editor_path_format(&len), len);
    case EDITOR_DIRTY_MAP: {
        // The overview map follows the ground: what was painted or built shows on it.
        uint8_t roles[256], *png = nullptr;
        track_build_roles_of_tiles(roles);
        return track_build_map_png(&terrain, roles, &png, &len) && write_bytes("map.png", png, len);
    }
    default:
        return 1;
    }
}

// Reads a number list after a keyword; 1 when every value converted and is finite.
int finite_all(const float *v, int n) {
    for (int i = 0; i < n; i++)
        if (!(v[i] == v[i]) || v[i] > 3.0e38f || v[i] < -3.0e38f) return 0;
    return 1;
}

} // namespace

int editor_save(void) {
    if (!editor.started) return 0;
    // Billboards, gates, the terrain's files, decals and statues, then the edit file.
    static const int order[] = {EDITOR_DIRTY_BILLBOARDS, EDITOR_DIRTY_GATES,  EDITOR_DIRTY_HEIGHTS,
                                EDITOR_DIRTY_TILES,      EDITOR_DIRTY_DECALS, EDITOR_DIRTY_STATUES,
                                EDITOR_DIRTY_PATH,       EDITOR_DIRTY_MAP};
    for (int bit : order) {
        if (!(editor.dirty & bit)) continue;
        if (!save_file(bit)) return 0;
        editor.dirty &= ~bit;
    }
    size_t len = 0;
    char *text = editor_format_edinfo(&len);
    char name[EDITOR_DIR_MAX + 32];
    snprintf(name, sizeof name, "@%s/edinfo", editor.dir);
    int ok = editor_write_file(name, text, len);
    zv_free(text);
    if (!ok) {
        zv_message_add("Can't open 'edinfo'\n");
        return 0;
    }
    track_modified &= ~TRACK_MODIFIED_UNSAVED;
    editor_set_status("Saved!");
    return 1;
}

int editor_save_as(const char *name) {
    char dir[64];
    if (!editor.started || !editor_new_track_name(name, dir, sizeof dir)) return 0;
    // Every file of the track's directory as the game reads it (the home folder's over the
    // game's data), under the new directory.
    char prefix[EDITOR_DIR_MAX + 2];
    snprintf(prefix, sizeof prefix, "%s/", editor.dir);
    size_t plen = strlen(prefix);
    data_index_build();
    int ok = 1, count = data_index_count(), copied = 0;
    const char *last = "";
    for (int i = 0; i < count && ok; i++) {
        const file_index_entry *e = data_index_entry_at(i);
        if (!e || strlen(e->name) <= plen || strncasecmp(e->name, prefix, plen) ||
            strchr(e->name + plen, '/') || !data_name_compare(e->name, last))
            continue;
        last = e->name;
        char from[DATA_NAME_MAX + 2], to[DATA_NAME_MAX + 2];
        snprintf(from, sizeof from, "@%s", e->name);
        snprintf(to, sizeof to, "@%s/%s", dir, e->name + plen);
        int len = 0;
        char *bytes = data_file_to_string(from, &len);
        ok = bytes && editor_write_file(to, bytes, (size_t)len);
        if (!ok) zv_message_add("Can't copy '%s'\n", e->name + plen);
        zv_free(bytes);
        copied++;
    }
    char desc[64];
    snprintf(desc, sizeof desc, "%s\n", name);
    snprintf(prefix, sizeof prefix, "@%s/desc", dir);
    ok = ok && copied > 0 && editor_write_file(prefix, desc, strlen(desc));
    if (!ok) return 0;
    char from[EDITOR_DIR_MAX];
    snprintf(from, sizeof from, "%s", editor.dir);
    snprintf(editor.dir, sizeof editor.dir, "%s", dir);
    snprintf(editor.path.name, sizeof editor.path.name, "%s", name);
    editor.dirty |= EDITOR_DIRTY_PATH;
    if (!editor_save()) return 0;
    // The copy is a track of its own from now on: listed, chosen and loaded as that.
    data_index_free();
    data_index_build();
    track_scan();
    track_loaded_rename(dir, name);
    editor_set_status("Saved as '%s' (%s is as it was)", name, from);
    zv_message_add("Track saved as '%s'\n", name);
    return 1;
}

char *editor_format_edinfo(size_t *len) {
    text_buf t = {nullptr, 0, 0};
    text_add(&t, "%s", "");
    for (int i = 0; i < editor.gradient_count; i++) {
        const editor_gradient *g = &editor.gradients[i];
        text_add(&t, "add_gradient %f %f %f %f\n", (double)g->x0, (double)g->z0, (double)g->x1,
                 (double)g->z1);
        for (int p = 0; p < g->count; p++)
            text_add(&t, "add_point %d %f %f\n", g->flags[p] ? 1 : 0, (double)g->points[2 * p],
                     (double)g->points[2 * p + 1]);
    }
    if (len) *len = t.len;
    return t.data;
}

void editor_parse_edinfo(const char *text) {
    const char *p = text;
    while (p && *p) {
        const char *end = strchr(p, '\n');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        char line[EDINFO_LINE_MAX + 1];
        if (n > EDINFO_LINE_MAX) n = EDINFO_LINE_MAX;
        memcpy(line, p, n);
        line[n] = 0;
        p = end ? end + 1 : nullptr;
        const char *l = line;
        while (*l == ' ' || *l == '\t' || *l == '\r')
            l++;
        char word[32];
        int used = 0;
        if (sscanf(l, "%31s%n", word, &used) != 1) continue;
        float v[4];
        int flag;
        if (strcmp(word, "add_gradient") == 0) {
            if (sscanf(l + used, "%f %f %f %f", &v[0], &v[1], &v[2], &v[3]) == 4 &&
                finite_all(v, 4))
                editor_gradient_add(v[0], v[1], v[2], v[3]);
        } else if (strcmp(word, "add_point") == 0) {
            editor_gradient *g = editor_gradient_selected();
            if (g && g->count < 65536 && sscanf(l + used, "%d %f %f", &flag, &v[0], &v[1]) == 3 &&
                finite_all(v, 2))
                editor_gradient_add_point(g, v[0], v[1], flag == 1);
        }
    }
}

void editor_read_edinfo(void) {
    char name[EDITOR_DIR_MAX + 32];
    snprintf(name, sizeof name, "@%s/edinfo", editor.dir);
    char *text = data_file_to_string(name);
    if (!text) return;
    editor_parse_edinfo(text);
    zv_free(text);
    // Profiles are read by distance; points the file gives out of order are put in order.
    for (int i = 0; i < editor.gradient_count; i++) {
        editor_gradient *g = &editor.gradients[i];
        for (int a = 1; a < g->count; a++)
            for (int b = a; b > 0 && g->points[2 * b - 2] > g->points[2 * b]; b--) {
                std::swap(g->points[2 * b - 2], g->points[2 * b]);
                std::swap(g->points[2 * b - 1], g->points[2 * b + 1]);
                std::swap(g->flags[b - 1], g->flags[b]);
            }
    }
}
