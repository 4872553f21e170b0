// Track objects: billboards (flat pictures on the ground), statues (models with collision
// shapes, the starting-gate objects among them), decals lying on the ground, the replay
// cameras with their checkpoint map, and the 8 x 8 grid that finds the objects near a bike (the
// overview map is the HUD's). Loaded with the track, written back by the editor; scripts add more.
#pragma once

#include <cstdint>

#include "data/data_shape.h"

enum {
    OBJECTS_GRID = 8,            // cells per side of the object grid and the decal buckets
    OBJECTS_CAMERA_GATES = 1024, // checkpoints the camera map covers
    OBJECTS_NAME_MAX = 1024,
};

struct track_billboard {
    float x, y, z; // foot; y = ground + height
    float size;    // picture height
    float height;  // above the ground, as given
    float aspect;  // width / height
    uint32_t reserved;
    unsigned texture;
    uint8_t colour[4];
    char *name;    // picture name (zv_alloc), null when none
    int anim_tic;  // tic its picture's animation started
    int from_file; // loaded from the billboards file (the ones the editor saves)
};

struct track_statue {
    char *model, *texture, *shape_name; // zv_alloc'd; null for "null"
    unsigned tex, norm, spec;
    float x, z, height, y; // height above the ground, y absolute
    float angle;
    float rot[9];      // row-major; the orientation collisions use
    float draw_rot[9]; // the orientation it is drawn with (camera-facing statues turn)
    float facing;      // R: faces the camera beyond this distance; 0 otherwise
    data_shape *shape; // collision shape; null for none
    int touch_tic;     // tic a bike last touched it, -1 never
    int from_file;
    int gate; // a starting-gate object
};

struct track_decal {
    float x, z, angle, size, aspect;
    float s, c; // sine and cosine of the angle
    unsigned tex, norm, spec;
};

struct track_camera {
    float pos[3];
    float fov;     // degrees, 10..170
    float autofov; // auto field-of-view size
};

struct objects_state {
    track_billboard *billboards;
    int billboard_count, billboard_cap;
    track_statue *statues;
    int statue_count, statue_cap;
    track_decal *decals;
    int decal_count, decal_cap;
    int *decal_bucket[OBJECTS_GRID * OBJECTS_GRID];
    int decal_bucket_count[OBJECTS_GRID * OBJECTS_GRID],
        decal_bucket_cap[OBJECTS_GRID * OBJECTS_GRID];
    int *grid[OBJECTS_GRID * OBJECTS_GRID]; // statue indices per cell
    int grid_count[OBJECTS_GRID * OBJECTS_GRID], grid_cap[OBJECTS_GRID * OBJECTS_GRID];
    track_camera *cameras;
    int camera_count, camera_cap;
    int camera_of_gate[OBJECTS_CAMERA_GATES]; // -1 none
    int decals_hidden;                        // console toggledecals
};
extern objects_state objects;

// ---- billboards --------------------------------------------------------------------------------
// Adds a billboard standing at (x, ground + y, z); the name may carry a "#RRGGBB#" tint. Returns
// its index.
int track_billboard_add(float x, float y, float z, float size, float aspect, const char *name);
// Records of a billboards file from text (zero-terminated); returns how many were made.
int track_billboards_parse(const char *text);
// Reads "@" + dir + "/billboards"; 1 when the file opened.
int track_billboards_load(const char *dir);
// The text track_billboards_save writes (zv_alloc, zero-terminated).
char *track_billboards_format(void);
// Writes the loaded billboards back atomically; 1 on success.
int track_billboards_save(const char *dir);
void track_billboard_set_texture(int index, unsigned texture, int tic);

// ---- statues -----------------------------------------------------------------------------------
int track_statue_add(float x, float y, float z, float angle, const char *model, const char *texture,
                     const char *shape);
int track_statues_parse(const char *text); // records made
int track_statues_load(const char *dir);
char *track_statues_format(void);
int track_statues_save(const char *dir);
// Orientation rules of an angle at (x, z): upright turn, turn and tilt to the ground, or
// camera-facing (returns R, the facing distance, else 0).
float track_statue_orientation(float x, float z, float angle, float rot[9]);
// Camera-facing statues turn their drawn orientation toward the camera.
void track_statues_face_camera(const float camera[3], float lod_scale, float lod_bias);
// A starting-gate object turned about its hinge (the race passes fall angle x 0.589 rad).
void track_statue_gate_turn(int index, float hinge);
// Creates a gate object (the starting gate's board); returns its statue index.
int track_statue_gate_create(const char *model, const char *texture, const char *shape, float x,
                             float y, float z, float angle);

// ---- the object grid ---------------------------------------------------------------------------
// Cell of a coordinate (0..7): the grid spans the middle three quarters of the terrain.
int track_objects_cell(float coordinate);
// Enters every statue with a shape into every cell its bounding circle overlaps.
void track_objects_grid_rebuild(void);
// Statue indices in the cells that (x +- reach, z +- reach) falls in, each once; returns count.
int track_objects_near(float x, float z, float reach, int *out, int max);

// ---- decals ------------------------------------------------------------------------------------
int track_decals_parse(const char *text); // decals made
void track_decals_load(const char *dir);
int track_decal_add(float x, float z, float angle, float size, float aspect, const char *name);
// Bucket (0..63) list of decal indices.
int track_decals_in_bucket(int bucket, const int **list);

// ---- cameras -----------------------------------------------------------------------------------
int track_cameras_parse(const char *text);
int track_cameras_load(const char *dir);
// The camera covering checkpoint n, -1 when none.
int track_camera_for_checkpoint(int n);

// Frees every object (track load and shutdown); the roost pool goes with the billboards.
void track_objects_free(void);
// The objects of a new ground: the last track's go, then the decals of dir ("@" + directory
// or the directory) are read.
void track_objects_decals_load(const char *dir);
// The collision shape files of the statues (gate objects among them), each once, in the order
// the objects were made; returns how many (at most max) were put in names.
int track_objects_shape_files(const char **names, int max);
