// ".shp" shapes: lists of spheres with contact surface values, the collision geometry of bike
// parts, riders and statues. Parsed once per file name and cached; each user gets a copy.
#pragma once

#include <cstddef>

enum { DATA_SHAPE_MAX_SPHERES = 256 }; // every pair of shapes costs up to 256 x 256 sphere tests

struct data_sphere {
    float centre[3];
    float radius, friction, spring, damping;
};

struct data_shape {
    int count;
    float bound; // largest |centre| + radius
    data_sphere *spheres;
    const data_shape *cached; // the cache entry this copy came from
};

// Parses shape text; 1 ok (out owns a zv_alloc'd sphere list), 0 on any missing or bad number.
int data_shape_parse(const char *text, data_shape *out);
// Cached by exact name, then ignoring case (with the case-mismatch warning); reads the data
// file on a miss. Returns a new copy (free with data_shape_free) or null.
data_shape *data_shape_load(const char *name);
// Puts shape text into the cache under a name without touching data files (tests, tools).
int data_shape_register(const char *name, const char *text);
void data_shape_free(data_shape *s);
// Drops every cached shape (program exit, tests).
void data_shape_cache_clear(void);
