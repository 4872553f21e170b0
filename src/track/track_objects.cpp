// Billboards, decals, cameras and the map of the loaded track, and the objects' place in the
// track loader.
#include "track/track_objects.h"

#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/zv_alloc.h"
#include "base/zv_frontend.h"
#include "data/data_file.h"
#include "track/track_flaggers.h"
#include "track/track_gates.h"
#include "track/track_log.h"
#include "track/track_roost.h"
#include "track/track_terrain.h"

// The one global that holds every object list, the decal buckets, the statue grid and the camera
// map; every function in this file reads and writes it directly, and its zero start gives empty
// lists with null arrays.
objects_state objects;

// track_billboards_save passes this function's result straight back to its caller, so this return
// value is the save's success flag.
int objects_write_atomic(const char *dir, const char *file, const char *text);

namespace {

// Returns 0 for a null or empty name, or when the frontend has no texture loader. Callers treat 0
// as no texture: track_decal_add refuses the decal, and a billboard keeps its record with texture
// 0.
unsigned load_texture(const char *name) {
    return name && name[0] && zv_frontend.texture_load ? zv_frontend.texture_load(name, 0) : 0;
}

// Gives the value of one hex digit in either case, or -1 for any other character, which makes
// tint_of reject the tint.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB#name": the tint and where the name starts; 0 when there is no tint.
int tint_of(const char *name, uint8_t rgb[3], const char **rest) {
    // The length test makes sure name[7] exists before it is read. For example, "#ff8000#tree.png"
    // gives rgb {255,128,0} and rest "tree.png". Any other form returns 0 and leaves rgb and rest
    // untouched, so the whole string is used as the picture name.
    if (name[0] != '#' || strlen(name) < 8 || name[7] != '#') return 0;
    for (int i = 0; i < 6; i++)
        if (hex_digit(name[1 + i]) < 0) return 0;
    // Each channel is the high digit times 16 plus the low digit, so "80" gives 8*16+0 = 128.
    for (int i = 0; i < 3; i++)
        rgb[i] = (uint8_t)(hex_digit(name[1 + 2 * i]) * 16 + hex_digit(name[2 + 2 * i]));
    *rest = name + 8;
    return 1;
}

// Copies s into zv_alloc memory so that track_objects_free and track_billboard_remove can release
// it with zv_free; s must not be null.
char *dup(const char *s) {
    size_t n = strlen(s);
    char *d = (char *)zv_alloc(n + 1);
    memcpy(d, s, n + 1);
    return d;
}

// Appends a decal index to bucket b, doubling its capacity from 16 (16, 32, 64...). Duplicates are
// not checked, but track_decal_add visits each bucket only once per decal.
void bucket_add(int b, int decal) {
    if (objects.decal_bucket_count[b] == objects.decal_bucket_cap[b]) {
        int cap = objects.decal_bucket_cap[b] ? objects.decal_bucket_cap[b] * 2 : 16;
        objects.decal_bucket[b] =
            (int *)zv_realloc(objects.decal_bucket[b], (size_t)cap * sizeof(int));
        objects.decal_bucket_cap[b] = cap;
    }
    objects.decal_bucket[b][objects.decal_bucket_count[b]++] = decal;
}

// Maps a world coordinate to a bucket column 0..7 across the whole terrain extent. With an extent
// of 1024, v=300 gives floor(300/1024*8) = 2. No terrain, a non-finite v or a negative result
// gives 0; values past the far edge clamp to 7.
int bucket_of(float v) {
    float size = track_terrain_present() ? terrain.extent : 0;
    if (!(size > 0) || !std::isfinite(v)) return 0;
    float c = floorf(v / size * (float)OBJECTS_GRID);
    if (!(c >= 0)) return 0;
    return c > OBJECTS_GRID - 1 ? OBJECTS_GRID - 1 : (int)c;
}

// Checks that the file opens before loading it, and returns the first name that exists. If neither
// exists the result is 0, so a decal with no normal or specular picture gets 0 for it.
unsigned first_existing(const char *stem, const char *a, const char *b) {
    for (const char *ext : {a, b}) {
        char name[OBJECTS_NAME_MAX + 16];
        snprintf(name, sizeof name, "%s%s", stem, ext);
        data_file *f = data_open(name, "rb");
        if (!f) continue;
        data_close(f);
        return load_texture(name);
    }
    return 0;
}

} // namespace

// Clears all objects first, not only the decals. A leading '@' is removed because
// track_decals_load adds its own "@" prefix.
void track_objects_decals_load(const char *dir) {
    track_objects_free();
    track_decals_load(dir[0] == '@' ? dir + 1 : dir);
}

// Duplicates are found by string comparison against the names gathered so far, and gathering stops
// once max names are found. The pointers returned point into the statues' own strings and stay
// valid only until those strings are freed.
int track_objects_shape_files(const char **names, int max) {
    int n = 0;
    for (int i = 0; i < objects.statue_count && n < max; i++) {
        const char *s = objects.statues[i].shape_name;
        if (!s) continue;
        int seen = 0;
        for (int k = 0; k < n && !seen; k++)
            seen = strcmp(names[k], s) == 0;
        if (!seen) names[n++] = s;
    }
    return n;
}

// Any non-finite number refuses the billboard with -1, before anything is allocated.
int track_billboard_add(float x, float y, float z, float size, float aspect, const char *name) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || !std::isfinite(size) ||
        !std::isfinite(aspect))
        return -1;
    // The array grows by doubling from 16. zv_realloc may move it, so a pointer into billboards
    // goes stale after an add, but indices stay valid.
    if (objects.billboard_count == objects.billboard_cap) {
        int cap = objects.billboard_cap ? objects.billboard_cap * 2 : 16;
        objects.billboards = (track_billboard *)zv_realloc(objects.billboards,
                                                           (size_t)cap * sizeof(track_billboard));
        objects.billboard_cap = cap;
    }
    int index = objects.billboard_count++;
    track_billboard *b = &objects.billboards[index];
    memset(b, 0, sizeof *b);
    // All four colour bytes start at 255; a tint replaces only the first three.
    memset(b->colour, 255, sizeof b->colour);
    b->x = x, b->z = z, b->height = y, b->size = size, b->aspect = aspect;
    // y holds the absolute foot height, and height keeps the offset as given. That lets
    // track_billboards_format write the original value and lets a move or a reseat work out y
    // again.
    b->y = (track_terrain_present() ? track_terrain_height(x, z) : 0.0f) + y;
    if (name && name[0]) {
        const char *rest = name;
        uint8_t rgb[3];
        if (tint_of(name, rgb, &rest)) memcpy(b->colour, rgb, 3);
        // Only the part after the tint is stored as the name; track_billboards_format rebuilds
        // "#rrggbb#name" from colour and name.
        b->name = dup(rest);
        b->texture = load_texture(rest);
    }
    return index;
}

// The animation tic restarts only when the texture really changes, so calling again with the same
// texture does not reset the animation.
void track_billboard_set_texture(int index, unsigned texture, int tic) {
    if (index < 0 || index >= objects.billboard_count) return;
    track_billboard *b = &objects.billboards[index];
    if (b->texture == texture) return;
    b->texture = texture;
    b->anim_tic = tic;
}

int track_billboards_parse(const char *text) {
    int n = 0;
    const char *p = text;
    for (;;) {
        float x, y, z, size, aspect;
        char pic[OBJECTS_NAME_MAX];
        int used = 0;
        // Each record is "[x y z] size aspect picture", and %n moves p past it. Parsing stops at
        // the first malformed record or at the end of the text, keeping the records made before
        // it.
        if (sscanf(p, " [ %f %f %f ] %f %f %1023s %n", &x, &y, &z, &size, &aspect, pic, &used) !=
                6 ||
            used <= 0)
            break;
        p += used;
        int i = track_billboard_add(x, y, z, size, aspect, pic);
        // A non-finite number ends the whole parse here, while track_decals_parse skips a bad
        // decal and goes on.
        if (i < 0) break;
        // Only billboards marked here are written back by track_billboards_format; those added by
        // scripts stay out of the file.
        objects.billboards[i].from_file = 1;
        n++;
        if (zv_frontend.status) zv_frontend.status("Loading billboards");
    }
    return n;
}

int track_billboards_load(const char *dir) {
    char name[OBJECTS_NAME_MAX];
    // A null dir gives "@/billboards". The function returns 1 whenever the file reads, even if it
    // holds no valid records.
    snprintf(name, sizeof name, "@%s/billboards", dir ? dir : "");
    char *text = data_file_to_string(name);
    if (!text) return 0;
    track_billboards_parse(text);
    zv_free(text);
    return 1;
}

// The buffer starts at 256 bytes and begins as "", so an empty list gives an empty string, not
// null. The caller frees it with zv_free.
char *track_billboards_format(void) {
    size_t cap = 256, len = 0;
    char *out = (char *)zv_alloc(cap);
    out[0] = 0;
    for (int i = 0; i < objects.billboard_count; i++) {
        const track_billboard *b = &objects.billboards[i];
        if (!b->from_file || !b->name) continue;
        char line[OBJECTS_NAME_MAX + 160];
        int n = snprintf(line, sizeof line, "[%f %f %f] %f %f ", b->x, b->height, b->z, b->size,
                         b->aspect);
        // A white billboard is written without a tint, so a name that was loaded without one comes
        // back unchanged.
        if (b->colour[0] == 255 && b->colour[1] == 255 && b->colour[2] == 255)
            n += snprintf(line + n, sizeof line - (size_t)n, "%s\n", b->name);
        else
            n += snprintf(line + n, sizeof line - (size_t)n, "#%02x%02x%02x#%s\n", b->colour[0],
                          b->colour[1], b->colour[2], b->name);
        // A line that does not fit in the buffer (a very long name) is skipped rather than written
        // cut short.
        if (n <= 0 || n >= (int)sizeof line) continue;
        // The +1 keeps room for the terminator that is copied with each line.
        while (len + (size_t)n + 1 > cap) {
            cap *= 2;
            out = (char *)zv_realloc(out, cap);
        }
        memcpy(out + len, line, (size_t)n + 1);
        len += (size_t)n;
    }
    return out;
}

int track_billboards_save(const char *dir) {
    char *text = track_billboards_format();
    int ok = objects_write_atomic(dir, "billboards", text);
    zv_free(text);
    return ok;
}

// A decal also needs a name and a texture that loads; otherwise it returns -1 and nothing is
// stored.
int track_decal_add(float x, float z, float angle, float size, float aspect, const char *name) {
    if (!std::isfinite(x) || !std::isfinite(z) || !std::isfinite(angle) || !std::isfinite(size) ||
        !std::isfinite(aspect) || !name)
        return -1;
    unsigned tex = load_texture(name);
    if (!tex) return -1;
    if (objects.decal_count == objects.decal_cap) {
        int cap = objects.decal_cap ? objects.decal_cap * 2 : 16;
        objects.decals =
            (track_decal *)zv_realloc(objects.decals, (size_t)cap * sizeof(track_decal));
        objects.decal_cap = cap;
    }
    int index = objects.decal_count++;
    track_decal *d = &objects.decals[index];
    d->x = x, d->z = z, d->angle = angle, d->size = size, d->aspect = aspect;
    // angle goes to sinf and cosf, so it is in radians; the results also bound the buckets below.
    d->s = sinf(angle), d->c = cosf(angle);
    d->tex = tex;
    char stem[OBJECTS_NAME_MAX];
    // The stem loses its last extension: "mud.png" becomes "mud", then "mud_tnorm.png" is tried
    // before "mud_tnorm.ppm". A name with no dot is used whole.
    snprintf(stem, sizeof stem, "%s", name);
    if (char *dot = strrchr(stem, '.')) *dot = 0;
    d->norm = first_existing(stem, "_tnorm.png", "_tnorm.ppm");
    d->spec = first_existing(stem, "_tspec.png", "_tspec.ppm");
    // The rotated rectangle's corners bound the buckets it may touch.
    float hw = size / 2, hl = size * aspect / 2, ex = fabsf(d->c) * hw + fabsf(d->s) * hl,
          ez = fabsf(d->s) * hw + fabsf(d->c) * hl;
    // For size 10, aspect 2 and angle 0: hw=5 and hl=10, so ex=5 and ez=10. At a quarter turn the
    // two extents swap.
    int i0 = bucket_of(x - ex), i1 = bucket_of(x + ex), k0 = bucket_of(z - ez),
        k1 = bucket_of(z + ez);
    // Buckets are row-major, with z choosing the row (k*8+i). Every bucket in the covered range
    // gets this index once.
    for (int k = k0; k <= k1; k++)
        for (int i = i0; i <= i1; i++)
            bucket_add(k * OBJECTS_GRID + i, index);
    return index;
}

int track_decals_parse(const char *text) {
    int n = 0;
    const char *p = text;
    for (;;) {
        float x, z, a, size, aspect;
        char pic[OBJECTS_NAME_MAX];
        int used = 0;
        // The decal format is like the billboard one but has no height: "[x z] angle size aspect
        // picture".
        if (sscanf(p, " [ %f %f ] %f %f %f %1023s %n", &x, &z, &a, &size, &aspect, pic, &used) !=
                6 ||
            used <= 0)
            break;
        p += used;
        // Counts only the decals that were actually added.
        n += track_decal_add(x, z, a, size, aspect, pic) >=
             0; // a picture that does not load is skipped
    }
    return n;
}

void track_decals_load(const char *dir) {
    char name[OBJECTS_NAME_MAX];
    snprintf(name, sizeof name, "@%s/decals", dir ? dir : "");
    char *text = data_file_to_string(name);
    if (!text) return;
    if (zv_frontend.status) zv_frontend.status("Loading decals");
    track_decals_parse(text);
    zv_free(text);
}

// An out-of-range bucket is clamped to 0 or 63 rather than refused. A bucket that was never filled
// returns a null list with a count of 0.
int track_decals_in_bucket(int bucket, const int **list) {
    if (bucket < 0) bucket = 0;
    if (bucket > OBJECTS_GRID * OBJECTS_GRID - 1) bucket = OBJECTS_GRID * OBJECTS_GRID - 1;
    *list = objects.decal_bucket[bucket];
    return objects.decal_bucket_count[bucket];
}

// Reads line by line. "fov", "autofovsize" and "gate" lines collect settings for the next
// "addcamera", which uses them and resets them to fov 90, autofov 0 and no gates. Gates listed
// after the last addcamera are dropped. The camera array's memory is reused.
int track_cameras_parse(const char *text) {
    for (int &c : objects.camera_of_gate)
        c = -1;
    objects.camera_count = 0;
    float fov = 90, autofov = 0;
    int pending[OBJECTS_CAMERA_GATES], pending_count = 0;
    const char *p = text;
    while (p && *p) {
        const char *end = strchr(p, '\n');
        size_t n = end ? (size_t)(end - p) : strlen(p);
        char line[1024];
        // A line longer than 1023 characters is cut short, not refused.
        if (n > sizeof line - 1) n = sizeof line - 1;
        memcpy(line, p, n);
        line[n] = 0;
        p = end ? end + 1 : nullptr;
        const char *l = line;
        while (*l == ' ' || *l == '\t' || *l == '\r')
            l++;
        float a, b, c;
        if (sscanf(l, "fov %f", &a) == 1 && std::isfinite(a)) {
            // A negative value is taken as its magnitude.
            fov = fabsf(a);
        } else if (sscanf(l, "autofovsize %f", &a) == 1 && std::isfinite(a)) {
            autofov = fabsf(a);
        } else if (strncmp(l, "gate", 4) == 0) {
            const char *q = l + 4;
            for (;;) {
                char *stop;
                long v = strtol(q, &stop, 10);
                if (stop == q || v < 0 || v >= OBJECTS_CAMERA_GATES) break;
                // Numbers past 1024 queued entries are dropped.
                if (pending_count < OBJECTS_CAMERA_GATES) pending[pending_count++] = (int)v;
                q = stop;
            }
        } else if (sscanf(l, "addcamera %f %f %f", &a, &b, &c) == 3 && std::isfinite(a) &&
                   std::isfinite(b) && std::isfinite(c)) {
            if (objects.camera_count == objects.camera_cap) {
                int cap = objects.camera_cap ? objects.camera_cap * 2 : 16;
                objects.cameras =
                    (track_camera *)zv_realloc(objects.cameras, (size_t)cap * sizeof(track_camera));
                objects.camera_cap = cap;
            }
            track_camera *cam = &objects.cameras[objects.camera_count];
            cam->pos[0] = a;
            // The height given is above the ground; it is stored as an absolute height.
            cam->pos[1] = (track_terrain_present() ? track_terrain_height(a, c) : 0.0f) + b;
            cam->pos[2] = c;
            // The fov is clamped, so 5 becomes 10 and 200 becomes 170.
            cam->fov = fov < 10 ? 10 : (fov > 170 ? 170 : fov);
            cam->autofov = autofov;
            // A later camera that names the same gate replaces the earlier mapping.
            for (int i = 0; i < pending_count; i++)
                objects.camera_of_gate[pending[i]] = objects.camera_count;
            objects.camera_count++;
            fov = 90, autofov = 0, pending_count = 0;
        }
    }
    return objects.camera_count;
}

int track_cameras_load(const char *dir) {
    char name[OBJECTS_NAME_MAX];
    snprintf(name, sizeof name, "@%s/cameras", dir ? dir : "");
    char *text = data_file_to_string(name);
    // A missing file is parsed as empty text. That still resets the camera map and sets the count
    // to 0.
    int n = track_cameras_parse(text ? text : "");
    zv_free(text);
    return n;
}

int track_camera_for_checkpoint(int n) {
    // Returns -1 for an n outside 0..1023, as well as for an unmapped checkpoint.
    if (n < 0 || n >= OBJECTS_CAMERA_GATES) return -1;
    return objects.camera_of_gate[n];
}

// Frees the strings and shapes the objects own but keeps the arrays and their capacities for the
// next load. It sets every count, grid cell and bucket to empty, then clears the roost and the
// flaggers.
void track_objects_free(void) {
    for (int i = 0; i < objects.billboard_count; i++)
        zv_free(objects.billboards[i].name);
    for (int i = 0; i < objects.statue_count; i++) {
        track_statue *s = &objects.statues[i];
        zv_free(s->model);
        zv_free(s->texture);
        zv_free(s->shape_name);
        data_shape_free(s->shape);
    }
    objects.billboard_count = objects.statue_count = objects.decal_count = 0;
    objects.camera_count = 0;
    for (int c = 0; c < OBJECTS_GRID * OBJECTS_GRID; c++)
        objects.grid_count[c] = objects.decal_bucket_count[c] = 0;
    for (int &c : objects.camera_of_gate)
        c = -1;
    track_roost_clear();
    roost.made = 0;
    track_flaggers_free();
}
