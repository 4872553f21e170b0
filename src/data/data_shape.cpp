// Reading ".shp" files and the shape cache.
#include "data/data_shape.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "base/zv_alloc.h"
#include "data/data_file.h"
#include "platform/platform.h"

namespace {

struct shape_entry {
    char *name;
    data_shape *shape; // separately allocated: copies point at it while the table grows
};

struct shape_cache {
    shape_entry *entries;
    int count, capacity;
};

shape_cache cache;

// strtod over the text, refusing non-finite values; advances *p.
int read_number(const char **p, double *out) {
    char *end;
    double v = strtod(*p, &end);
    // strtod skips leading whitespace, so numbers may be split by any spaces or newlines; end ==
    // *p means no digits were found.
    if (end == *p || !std::isfinite(v)) return 0;
    *p = end;
    *out = v;
    return 1;
}

// Allocates at least one sphere even for an empty shape, so spheres is never null; cached points
// at the entry's separately allocated shape, which register refreshes in place.
data_shape *copy_of(const data_shape *src) {
    data_shape *s = (data_shape *)zv_alloc_zeroed(1, sizeof *s);
    s->count = src->count;
    s->bound = src->bound;
    s->spheres =
        (data_sphere *)zv_alloc((size_t)(src->count ? src->count : 1) * sizeof(data_sphere));
    if (src->count) memcpy(s->spheres, src->spheres, (size_t)src->count * sizeof(data_sphere));
    s->cached = src;
    return s;
}

shape_entry *cache_add(const char *name, const data_shape *shape) {
    if (cache.count == cache.capacity) {
        // Capacity runs 16, 32, 64 and so on; only the entries array moves, never the shapes it
        // points at.
        int cap = cache.capacity ? cache.capacity * 2 : 16;
        cache.entries =
            (shape_entry *)zv_realloc(cache.entries, (size_t)cap * sizeof *cache.entries);
        cache.capacity = cap;
    }
    shape_entry *e = &cache.entries[cache.count++];
    size_t n = strlen(name);
    e->name = (char *)zv_alloc(n + 1);
    memcpy(e->name, name, n + 1);
    e->shape = (data_shape *)zv_alloc(sizeof(data_shape));
    *e->shape = *shape;
    return e;
}

// An exact match is tried over the whole table before any case-insensitive one, so a case variant
// never hides an exact entry.
shape_entry *cache_find(const char *name) {
    for (int i = 0; i < cache.count; i++)
        if (strcmp(cache.entries[i].name, name) == 0) return &cache.entries[i];
    for (int i = 0; i < cache.count; i++) {
        if (strcasecmp(cache.entries[i].name, name) == 0) {
            platform_log("Warning: case mismatch on '%.900s'\n", name);
            return &cache.entries[i];
        }
    }
    return nullptr;
}

} // namespace

int data_shape_parse(const char *text, data_shape *out) {
    memset(out, 0, sizeof *out);
    if (!text) return 0;
    const char *p = text;
    double n;
    // The count must be a whole number from 0 to DATA_SHAPE_MAX_SPHERES: "2.5" and "300" are
    // refused, while "2e0" reads as 2.
    if (!read_number(&p, &n) || n < 0 || n > (double)DATA_SHAPE_MAX_SPHERES || n != floor(n))
        return 0;
    int count = (int)n;
    data_sphere *spheres = (data_sphere *)zv_alloc((size_t)(count ? count : 1) * sizeof *spheres);
    float bound = 0;
    for (int i = 0; i < count; i++) {
        double v[7];
        // Seven numbers per sphere, in order: centre x, y, z, radius, friction, spring, damping.
        for (int k = 0; k < 7; k++) {
            if (!read_number(&p, &v[k])) {
                zv_free(spheres);
                return 0;
            }
        }
        data_sphere *s = &spheres[i];
        for (int k = 0; k < 3; k++)
            s->centre[k] = (float)v[k];
        s->radius = (float)v[3];
        s->friction = (float)v[4];
        s->spring = (float)v[5];
        s->damping = (float)v[6];
        // A sphere without size, spring or damping would divide by zero or never push back.
        if (!(s->radius > 0) || !(s->spring > 0) || !(s->damping > 0) || !(s->friction >= 0)) {
            zv_free(spheres);
            return 0;
        }
        // Example: centre (3,4,0) with radius 1 gives 5 + 1 = 6, so every sphere lies within bound
        // of the origin.
        float r = sqrtf(s->centre[0] * s->centre[0] + s->centre[1] * s->centre[1] +
                        s->centre[2] * s->centre[2]) +
                  s->radius;
        if (r > bound) bound = r;
    }
    // On any failure out stays zeroed from the memset at the top.
    out->count = count;
    out->bound = bound;
    out->spheres = spheres;
    return 1;
}

int data_shape_register(const char *name, const char *text) {
    data_shape s;
    if (!data_shape_parse(text, &s)) return 0;
    shape_entry *e = nullptr;
    // Only exact names match here, so a name differing only in case adds a second entry.
    for (int i = 0; i < cache.count; i++)
        if (strcmp(cache.entries[i].name, name) == 0) e = &cache.entries[i];
    if (e) {
        // Same name again: keep the entry (copies point at it) and refresh its spheres.
        zv_free(e->shape->spheres);
        *e->shape = s;
        return 1;
    }
    cache_add(name, &s);
    return 1;
}

data_shape *data_shape_load(const char *name) {
    if (!name) return nullptr;
    shape_entry *e = cache_find(name);
    if (!e) {
        char *text = data_file_to_string(name);
        if (!text) return nullptr;
        data_shape s;
        int ok = data_shape_parse(text, &s);
        zv_free(text);
        if (!ok) return nullptr;
        e = cache_add(name, &s);
    }
    // Hit or miss, each call returns a fresh copy of the spheres; freeing it leaves the cache
    // untouched.
    return copy_of(e->shape);
}

void data_shape_free(data_shape *s) {
    if (!s) return;
    zv_free(s->spheres);
    zv_free(s);
}

void data_shape_cache_clear(void) {
    for (int i = 0; i < cache.count; i++) {
        zv_free(cache.entries[i].name);
        zv_free(cache.entries[i].shape->spheres);
        zv_free(cache.entries[i].shape);
    }
    zv_free(cache.entries);
    // Zeroing the table makes the next cache_add start again at capacity 16.
    memset(&cache, 0, sizeof cache);
}
