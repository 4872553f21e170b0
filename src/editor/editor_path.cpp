// Track Path mode: the control points of the track's path, and Build, which grades the loaded
// track along it with the one track builder. A Build is undone as a whole: Backspace takes back
// its heights through the undo ring, and its tiles and timing gates from the copy kept here.
// Building again with nothing else changed starts from that copy too, so moving a point and
// building again moves the track instead of leaving the old one behind.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_message.h"
#include "data/data_file.h"
#include "editor/editor_main.h"
#include "editor/editor_modes.h"
#include "track/track_build.h"
#include "track/track_centerline.h"
#include "track/track_gates.h"
#include "track/track_gates_edit.h"
#include "track/track_terrain.h"
#include "track/track_tiles.h"

namespace {

// The track as it was before the last Build, while nothing but Builds changed it since (its
// heights are the undo ring's level before the Build's).
struct build_base {
    uint8_t *tiles;
    char *gates;      // timing_gates text
    int level;        // undo levels after the Build's snapshot
    uint32_t changes; // editor.changes right after the Build
} base;

void base_free(void) {
    zv_free(base.tiles);
    zv_free(base.gates);
    base = {};
}

void path_changed(void) {
    editor.path_changed++;
    editor_changed(EDITOR_DIRTY_PATH);
}

int nearest_point(float x, float z) {
    float r = fmaxf(editor_pick_radius() * 3, 2.0f), best = r * r;
    int pick = -1;
    for (int i = 0; i < editor.path.count; i++) {
        float dx = (float)editor.path.points[i].x - x, dz = (float)editor.path.points[i].z - z;
        if (dx * dx + dz * dz <= best) best = dx * dx + dz * dz, pick = i;
    }
    return pick;
}

// The selected point's values shown in the settings.
void show_point(int i) {
    if (i < 0 || i >= editor.path.count) return;
    const track_path_point &p = editor.path.points[i];
    editor.setting[EDITOR_WIDTH] = (float)p.width;
    editor.setting[EDITOR_BANK] = (float)p.bank;
    editor.choice[EDITOR_FEATURE] = p.loam                ? EDITOR_FEATURE_LOAM
                                    : p.feature_count > 0 ? p.features[0].kind + 1
                                                          : EDITOR_FEATURE_NONE;
}

float clamp_ground(float v) {
    return fminf(fmaxf(v, 0.0f), terrain.extent);
}

// Every slot and checkpoint removed through the editing calls, so their gate objects go too.
void gates_remove_all(void) {
    while (gates.slot_count > 0)
        track_gates_slot_remove(gates.slot_count - 1);
    while (gates.checkpoint_count > 0)
        track_gates_checkpoint_remove(gates.checkpoint_count - 1);
}

// Gates from text, with their gate objects.
void gates_set(const char *text, size_t len) {
    gates_remove_all();
    track_gates_parse(text, len);
    editor.gates_changed++;
}

// The tile type each role paints: the track's first type named for it, else its first type.
void role_types(uint8_t types[TRACK_ROLES]) {
    for (int r = 0; r < TRACK_ROLES; r++) {
        types[r] = 0;
        for (int t = tiles.count - 1; t >= 0; t--)
            if (tiles.types && track_build_role_of_name(tiles.types[t].name) == r)
                types[r] = (uint8_t)t;
    }
}

void refuse(const char *why) {
    editor_set_status("Can't build: %.100s", why);
    zv_message_add("Can't build the track: %s", why);
}

} // namespace

void editor_path_starter(track_path *p, const char *name, int size) {
    track_path_init(p, name);
    p->size = size;
    double e = TRACK_PATH_SPACING * (size - 1), cx = e / 2, cz = e / 2;
    // Clockwise on the map from the bottom left, the first stretch running east.
    for (int k = 0; k < 6; k++) {
        double a = (120.0 - 60.0 * k) * M_PI / 180.0;
        track_path_point *q = &p->points[p->count++];
        *q = {};
        q->x = std::round(cx + 0.3 * e * cos(a));
        q->z = std::round(cz + 0.22 * e * sin(a));
        q->width = 30;
        q->bank = 5;
    }
}

void editor_path_start(void) {
    base_free();
    editor.path_point = -1;
    editor.path_changed++;
    char name[EDITOR_DIR_MAX + 32], why[TRACK_PATH_WHY_MAX];
    snprintf(name, sizeof name, "@%s/path", editor.dir);
    int len = 0;
    char *text = data_file_to_string(name, &len);
    if (!text || !track_path_parse(text, (size_t)len, &editor.path, why, sizeof why)) {
        if (text) zv_message_add("path: %s", why);
        track_path_init(&editor.path, "");
    }
    zv_free(text);
    editor.path.size = terrain.size;
}

char *editor_path_format(size_t *len) {
    return track_path_format(&editor.path, len);
}

void editor_path_mode_press(float x, float z) {
    int i = nearest_point(x, z);
    if (i < 0) {
        if (editor.path.count >= TRACK_PATH_POINTS_MAX) {
            editor_set_status("A path holds at most %d points", TRACK_PATH_POINTS_MAX);
            return;
        }
        // After the selected point, the new one taking the settings.
        i = editor.path_point >= 0 ? editor.path_point + 1 : editor.path.count;
        memmove(&editor.path.points[i + 1], &editor.path.points[i],
                sizeof(track_path_point) * (size_t)(editor.path.count - i));
        editor.path.count++;
        editor.path.points[i] = {};
        editor.path.points[i].x = clamp_ground(x);
        editor.path.points[i].z = clamp_ground(z);
        editor.path_point = i;
        editor_path_settings_changed();
        editor_set_status("Point %d of %d", i + 1, editor.path.count);
    } else {
        editor.path_point = i;
        show_point(i);
        editor_set_status("Point %d of %d", i + 1, editor.path.count);
    }
    editor.drag = EDITOR_DRAG_PATH_POINT;
    editor.drag_index = i;
}

void editor_path_mode_drag(float x, float z) {
    int i = editor.drag_index;
    if (editor.drag != EDITOR_DRAG_PATH_POINT || i < 0 || i >= editor.path.count) return;
    track_path_point &p = editor.path.points[i];
    if (p.x == clamp_ground(x) && p.z == clamp_ground(z)) return;
    p.x = clamp_ground(x), p.z = clamp_ground(z);
    path_changed();
}

int editor_path_mode_key(int code, float x, float z) {
    if (code == 'b') {
        editor_path_build();
        return 1;
    }
    if (code != 'x' && code != 127) return 0;
    int i = nearest_point(x, z);
    if (i < 0) i = editor.path_point;
    if (i < 0 || i >= editor.path.count) return 1;
    memmove(&editor.path.points[i], &editor.path.points[i + 1],
            sizeof(track_path_point) * (size_t)(editor.path.count - i - 1));
    editor.path.count--;
    editor.path_point = editor.path.count ? (i > 0 ? i - 1 : 0) : -1;
    editor_set_status("Point %d removed, %d left", i + 1, editor.path.count);
    path_changed();
    return 1;
}

void editor_path_settings_changed(void) {
    int i = editor.path_point;
    if (i < 0 || i >= editor.path.count) return;
    track_path_point &p = editor.path.points[i];
    p.width = editor.setting[EDITOR_WIDTH];
    p.bank = editor.setting[EDITOR_BANK];
    int f = editor.choice[EDITOR_FEATURE];
    p.loam = f == EDITOR_FEATURE_LOAM;
    p.feature_count = 0;
    if (f > EDITOR_FEATURE_NONE && f < EDITOR_FEATURE_LOAM) {
        // Each kind at a size every rider can take, 10 ft past its point.
        static const double sizes[TRACK_FEATURE_KINDS][2] = {{60, 3},   {82, 4}, {120, 4}, {80, 4},
                                                             {96, 1.2}, {80, 2}, {40, 7}};
        int kind = f - 1;
        p.features[p.feature_count++] = {kind, 10, sizes[kind][0], sizes[kind][1]};
    }
    path_changed();
}

int editor_path_build(void) {
    if (editor_read_only() || !track_terrain_present() || !terrain.tile_map) return 0;
    char why[TRACK_PATH_WHY_MAX];
    editor.path.size = terrain.size;
    if (!track_build_check(&editor.path, terrain.extent, why, sizeof why)) {
        refuse(why);
        return 0;
    }
    size_t tile_bytes = (size_t)1 << (2 * terrain.size_exp);
    int last = terrain.size - 1, i0, k0, i1, k1;
    if (base.tiles && base.changes == editor.changes && editor_undo_levels() == base.level &&
        editor_undo_back(&i0, &k0, &i1, &k1)) {
        // Nothing but the last Build changed the track: build from what it built on.
        memcpy(terrain.tile_map, base.tiles, tile_bytes);
        gates_set(base.gates, strlen(base.gates));
    } else {
        base_free();
        base.tiles = (uint8_t *)zv_alloc(tile_bytes);
        memcpy(base.tiles, terrain.tile_map, tile_bytes);
        size_t len = 0;
        base.gates = track_gates_format(&len);
    }
    editor_undo_touch(0, 0, last, last);
    uint8_t types[TRACK_ROLES];
    role_types(types);
    char *line = nullptr;
    size_t line_len = 0;
    track_centerline c = {};
    if (!track_build_shape(&editor.path, &terrain, 0, types, &line, &line_len) ||
        !track_centerline_parse(line, line_len, &c)) {
        zv_free(line);
        refuse("the path could not be built");
        return 0;
    }
    zv_free(line);
    track_build_gates plan;
    track_build_gates_plan(&c, editor.path.slots, &plan);
    track_centerline_free(&c);
    gates_remove_all();
    track_build_gates_store(&plan);
    size_t len = 0;
    char *text = track_gates_format(&len);
    gates_set(text, len);
    zv_free(text);
    editor_brush_restored(0, 0, last, last);
    editor_tiles_changed_all();
    editor_changed(EDITOR_DIRTY_TILES | EDITOR_DIRTY_GATES | EDITOR_DIRTY_PATH);
    editor_undo_snapshot();
    base.level = editor_undo_levels();
    base.changes = editor.changes;
    editor_set_status("Built: %d checkpoints, %d slots (Backspace undoes)", gates.checkpoint_count,
                      gates.slot_count);
    return 1;
}

void editor_path_free(void) {
    base_free();
}

void editor_path_undone(void) {
    if (!base.tiles || editor_undo_levels() >= base.level) return;
    // The heights came back through the ring; the tiles and gates of before come from here.
    memcpy(terrain.tile_map, base.tiles, (size_t)1 << (2 * terrain.size_exp));
    gates_set(base.gates, strlen(base.gates));
    editor_tiles_changed_all();
    editor_changed(EDITOR_DIRTY_TILES | EDITOR_DIRTY_GATES);
    base_free();
}
