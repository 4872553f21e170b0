// Decals mode. The editor keeps the decals as the file has them (the track itself keeps only
// those whose picture loaded, which headless is none), so saving never drops one.
//
//   left press / hold   a decal of the current picture at the pointer; with "Spacing" Yes,
//                       another every decal length along the stroke while held
//   right press / hold  erases the decals whose centre lies within Radius of the pointer
//   "c"                 takes the picture, size, shape and angle of the decal under the pointer
//   "n"                 the next picture of the track's directory
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "data/data_index.h"
#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "track/track_objects.h"
#include "track/track_objects_edit.h"

namespace {

// Gives each record its own copy of the name; erase and editor_decals_mode_free release it.
char *copy_name(const char *s) {
    size_t n = strlen(s);
    char *d = (char *)zv_alloc(n + 1);
    memcpy(d, s, n + 1);
    return d;
}

void add_record(float x, float z, float angle, float size, float aspect, const char *name) {
    if (editor.decal_count == editor.decal_cap) {
        // Capacity goes 16, 32, 64 and so on, doubling each time the array fills.
        int cap = editor.decal_cap ? editor.decal_cap * 2 : 16;
        editor.decals =
            (editor_decal *)zv_realloc(editor.decals, sizeof(editor_decal) * (size_t)cap);
        editor.decal_cap = cap;
    }
    editor.decals[editor.decal_count++] = {x, z, angle, size, aspect, copy_name(name)};
}

// The track's decals again from the editor's records.
void rebuild(void) {
    // Clears the track's list and adds every record again, so the track follows the editor's order
    // after any insert or removal.
    track_decals_clear();
    for (int i = 0; i < editor.decal_count; i++) {
        const editor_decal *d = &editor.decals[i];
        track_decal_add(d->x, d->z, d->angle, d->size, d->aspect, d->name);
    }
    editor_changed(EDITOR_DIRTY_DECALS);
}

void take(const editor_decal *d) {
    snprintf(editor.decal_name, sizeof editor.decal_name, "%s", d->name);
    editor.decal_size = d->size, editor.decal_aspect = d->aspect, editor.decal_angle = d->angle;
}

// Places one decal of the current look, or sets the status line and returns when no picture is
// chosen; each placement rebuilds the whole track list.
void place(float x, float z) {
    if (!editor.decal_name[0]) {
        editor_set_status("No decal picture");
        return;
    }
    // Fixed orientation uses the current angle as it stands.
    float angle = editor.decal_angle;
    if (editor.choice[EDITOR_ORIENTATION] == EDITOR_ORIENT_RANDOM) {
        // Steps the editor's generator, then turns its top 24 bits into a fraction of a turn: a
        // shifted value of 8388608 gives 8388608 / 16777216 = 0.5, which is an angle of π.
        editor.rng = editor.rng * 1664525u + 1013904223u;
        angle = (float)(editor.rng >> 8) / 16777216.0f * 6.2831853f;
    } else if (editor.choice[EDITOR_ORIENTATION] == EDITOR_ORIENT_FLOW) {
        // The angle is measured from +z toward +x, so a stroke moving along +x (dx 1, dz 0) gives
        // π/2.
        angle = atan2f(editor.stroke_dx, editor.stroke_dz);
    }
    add_record(x, z, angle, editor.decal_size, editor.decal_aspect, editor.decal_name);
    rebuild();
}

void erase(float x, float z) {
    float r = editor.setting[EDITOR_RADIUS];
    int out = 0;
    for (int i = 0; i < editor.decal_count; i++) {
        editor_decal *d = &editor.decals[i];
        // The test is strict, so a decal whose centre is exactly Radius away stays. Kept records
        // slide down over the removed ones, keeping their order.
        if ((d->x - x) * (d->x - x) + (d->z - z) * (d->z - z) < r * r)
            zv_free(d->name);
        else
            editor.decals[out++] = *d;
    }
    // When nothing is removed, the track is not rebuilt and nothing is marked changed.
    if (out == editor.decal_count) return;
    editor.decal_count = out;
    rebuild();
}

int is_picture(const char *name) {
    size_t n = strlen(name);
    // Needs at least one character before ".png".
    if (n < 5 || strcasecmp(name + n - 4, ".png") != 0) return 0;
    // Names ending in these suffixes are skipped, so "rock_norm.png" never becomes a decal
    // picture.
    static const char *const maps[] = {"_tnorm.png", "_tspec.png", "_norm.png", "_spec.png"};
    for (const char *m : maps) {
        size_t l = strlen(m);
        if (n >= l && strcasecmp(name + n - l, m) == 0) return 0;
    }
    return 1;
}

// The picture after the current one among the track directory's pictures (wrapping).
void next_picture(void) {
    const char *const *files = data_index_build();
    char prefix[EDITOR_DIR_MAX + 2];
    snprintf(prefix, sizeof prefix, "%s/", editor.dir);
    size_t pl = strlen(prefix);
    const char *first = nullptr, *after = nullptr;
    // With no current picture, the first match becomes the pick.
    int passed = !editor.decal_name[0];
    for (int i = 0; files && files[i]; i++) {
        const char *f = files[i];
        // Keeps only .png pictures that sit directly in the track's directory and not in any
        // folder below it.
        if (strncasecmp(f, prefix, pl) != 0 || strchr(f + pl, '/') || !is_picture(f)) continue;
        if (!first) first = f;
        // `passed` is set after this test, so `after` lands on the picture that follows the
        // current one. When the current one is last or not found, the pick wraps to `first`.
        if (passed && !after) after = f;
        // The stored name carries a leading '@', so the comparison skips it.
        if (editor.decal_name[0] == '@' && strcasecmp(f, editor.decal_name + 1) == 0) passed = 1;
    }
    const char *pick = after ? after : first;
    if (pick) snprintf(editor.decal_name, sizeof editor.decal_name, "@%s", pick);
    editor_set_status("%s", editor.decal_name[0] ? editor.decal_name : "No decal picture");
}

} // namespace

void editor_decals_mode_free(void) {
    for (int i = 0; i < editor.decal_count; i++)
        zv_free(editor.decals[i].name);
    zv_free(editor.decals);
    editor.decals = nullptr;
    editor.decal_count = editor.decal_cap = 0;
}

void editor_decals_mode_start(void) {
    // Records from an earlier track are freed before the file is read.
    editor_decals_mode_free();
    editor.decal_name[0] = 0;
    editor.decal_size = 4, editor.decal_aspect = 1, editor.decal_angle = 0;
    char name[EDITOR_DIR_MAX + 32];
    snprintf(name, sizeof name, "@%s/decals", editor.dir);
    char *text = data_file_to_string(name);
    // With no decals file, the list starts empty.
    if (!text) return;
    const char *p = text;
    for (;;) {
        float x, z, a, size, aspect;
        char pic[EDITOR_NAME_MAX];
        int used = 0;
        // Each record reads "[x z] angle size aspect picture". Reading stops at the first record
        // that does not match or holds a non-finite number (its sum becomes NaN or infinite), and
        // anything after it is ignored.
        if (sscanf(p, " [ %f %f ] %f %f %f %1023s %n", &x, &z, &a, &size, &aspect, pic, &used) !=
                6 ||
            used <= 0 || !std::isfinite(x + z + a + size + aspect))
            break;
        p += used;
        add_record(x, z, a, size, aspect, pic);
    }
    zv_free(text);
    // The first record's look becomes the current picture, size, shape and angle.
    if (editor.decal_count > 0) take(&editor.decals[0]);
}

void editor_decals_mode_press(int button, float x, float z) {
    if (button == EDITOR_BUTTON_RIGHT) {
        erase(x, z);
        return;
    }
    place(x, z);
    // Spacing is counted from the press point.
    editor.stroke_travel = 0;
}

void editor_decals_mode_hold(int button, float x, float z, float travelled) {
    if (button == EDITOR_BUTTON_RIGHT) {
        erase(x, z);
        return;
    }
    // The step is the decal's longer side: size 4 with aspect 2 gives 8, while aspect 0.5 stays at
    // 4.
    float step = editor.decal_size * (editor.decal_aspect > 1 ? editor.decal_aspect : 1);
    if (editor.choice[EDITOR_SPACING] == EDITOR_YES && step > 0 && travelled >= step) {
        place(x, z);
        editor.stroke_travel = 0;
    }
}

int editor_decals_mode_key(int code, float x, float z) {
    if (code == 'n') {
        next_picture();
        return 1;
    }
    if (code == 'c') {
        // Starting from Radius squared means only decals within Radius can be chosen. With `<=`,
        // the later of two equally near decals wins.
        float best = editor.setting[EDITOR_RADIUS] * editor.setting[EDITOR_RADIUS];
        for (int i = 0; i < editor.decal_count; i++) {
            const editor_decal *d = &editor.decals[i];
            float dd = (d->x - x) * (d->x - x) + (d->z - z) * (d->z - z);
            if (dd <= best) best = dd, editor.decal = i;
        }
        // Takes the look of the record that editor.decal names, if that index is in range.
        if (editor.decal >= 0 && editor.decal < editor.decal_count)
            take(&editor.decals[editor.decal]);
        return 1;
    }
    return 0;
}

char *editor_decals_mode_format(void) {
    size_t cap = 256, len = 0;
    char *out = (char *)zv_alloc(cap);
    out[0] = 0;
    for (int i = 0; i < editor.decal_count; i++) {
        const editor_decal *d = &editor.decals[i];
        // The first call only measures the record's length. The buffer then doubles until the text
        // and its NUL fit: with 256 bytes held and 300 needed, it grows to 512.
        int n = snprintf(nullptr, 0, "[%f %f] %f %f %f %s\n", (double)d->x, (double)d->z,
                         (double)d->angle, (double)d->size, (double)d->aspect, d->name);
        // A record that cannot be formatted is skipped.
        if (n < 0) continue;
        while (len + (size_t)n + 1 > cap) {
            cap *= 2;
            out = (char *)zv_realloc(out, cap);
        }
        snprintf(out + len, (size_t)n + 1, "[%f %f] %f %f %f %s\n", (double)d->x, (double)d->z,
                 (double)d->angle, (double)d->size, (double)d->aspect, d->name);
        len += (size_t)n;
    }
    // The result is always NUL-terminated and is empty when there are no decals. Its text has the
    // same shape that editor_decals_mode_start reads.
    return out;
}
