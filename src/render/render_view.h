// The race view: picks the camera of the view mode from the viewed bike and draws the frame with
// every present bike posed from its bodies.
#pragma once

#include <cstdio>

struct frame_camera;
struct bike_record;

// The picture a frame shows.
enum render_view_mode {
    RENDER_VIEW_RIDER = 0,     // the viewed rider's own camera
    RENDER_VIEW_SPECTATOR = 1, // the chase camera
    RENDER_VIEW_EDITOR = 2,    // the track editor
    RENDER_VIEW_ORBIT = 3,     // the orbit camera around the viewed bike
    RENDER_VIEW_CAMERAS = 4,   // the track cameras
    RENDER_VIEW_TITLE = 5,     // no track loaded: the title screen
};

// What the views show and from where. The program's loop keeps the mode, the viewed slot and
// the cameras it steers; the views keep the rest and leave the listener of the drawn picture.
struct render_view_state {
    int mode;        // render_view_mode
    int viewed_slot; // the rider slot the views follow (0..159)
    // The orbit camera: yaw (radians), distance and height (feet).
    float orbit_yaw, orbit_distance, orbit_height;
    int auto_camera;  // the track cameras follow the viewed rider's progress
    int track_camera; // the selected track camera; -1 the free camera
    // The free camera as the track-camera view last placed it (position, yaw and pitch in
    // radians, y up, yaw about y then pitch); aimed: the console fixed its yaw and pitch, so it
    // no longer turns toward the filmed rider.
    float free_position[3], free_yaw, free_pitch, free_fov;
    int free_aimed;
    // The last drawn view: the listener of its camera (the engines are heard from there; set
    // when a scene was drawn) and whether a track camera films a bike (the ticker goes over it).
    float ear_position[3], ear_right[3], ear_velocity[3];
    int ear_set;
    int filming;
};

extern render_view_state render_view;

// The view state as at the start of a run: rider view, orbit distance 10 and height 5, the free
// camera selected.
void render_view_reset(void);

// Camera at eye looking at target, world up +y (a target straight above or below keeps a
// level forward axis). fov in degrees.
void render_view_look_at(const float eye[3], const float target[3], float fov, frame_camera *out);
// Column-major model matrix of a part whose model coordinates put the body's centre at rest[3]:
// world = rotation * (v - rest) + position. rotation is a 3x4 row-major body rotation.
void render_view_body_matrix(const float position[3], const float rotation[12], const float rest[3],
                             float m[16]);

// Where a body's model puts the body's centre: wheel models are built around their own axle,
// every other part (and the skinned rider) in place on the whole bike.
void render_view_part_rest(const bike_record *b, int body, float rest[3]);
// The model matrix of the part a body wears, from the body's current position and rotation.
// 0 when the bike has no such body or its pose is not finite.
int render_view_part_matrix(const bike_record *b, int body, float m[16]);
// Skinning data over the bike's seven bodies in body order: rest centres (the bodies' places on
// the whole bike), world positions and column-major rotations. 0 when a pose is not finite.
int render_view_bones(const bike_record *b, float centres[21], float translations[21],
                      float rotations[63]);

// The rider view's camera: at the rider's eyes, turning with the rider body, with the eye
// height, view angle, gimbal and field-of-view settings. With --print-orientation each call
// prints the clock, the eye and the camera's x and z axes.
void render_view_rider_camera(const bike_record *b, frame_camera *out);

// The gimbal's levelling, on the game clock: it restarts from no correction when no levelled
// frame came for VIEW_LEVEL_PAUSE seconds and reaches the full roll VIEW_LEVEL_EASE seconds later.
constexpr double VIEW_LEVEL_PAUSE = 0.5, VIEW_LEVEL_EASE = 1.0;
struct view_levelling {
    int valid;
    double last;  // clock of the last levelled frame
    double since; // clock the easing started
    float roll;   // roll applied last, radians
};
extern view_levelling view_level;
// Where --print-orientation lines go; null: standard output (standard error while video frames
// go there).
extern FILE *view_orientation_out;

// A trackside camera post that films a bike: it stays put while the bike is in reach and in
// front of it, and moves ahead of the bike otherwise. fov zooms so the bike keeps its size.
struct view_post_state {
    int valid;
    int slot;
    float position[3];
};
void render_view_track_camera(view_post_state *post, const bike_record *b, frame_camera *out);

// The track-camera view from the track's cameras file: the selected camera (or, with automatic
// switching, the one covering the checkpoint the rider rides toward) films the bike. 0 when no
// track camera is selected (the free camera films instead).
int render_view_trackside_camera(const bike_record *b, frame_camera *out);
// Moves the free camera toward (speed > 0) or away from the filmed rider.
void render_view_free_camera_step(float speed, float dt);

// The rider pass alone for a camera whose projection and model-view are already set (the frame
// draws it between the ground and the billboards).
void render_view_draw_riders(const frame_camera *camera, int first_person_slot);
// The frame's rider pass (0 before the billboards, 1 after them) for the view being drawn.
void render_view_riders_pass(int pass);

// The picture of a view mode: the title screen (with its picture; a menu over it draws the
// background alone), or the rider, orbit and track-camera views of
// the viewed bike up to the scene's last pass. Returns 1 when it drew a scene: its camera is
// still current for what goes into it (name tags), then render_view_draw_finish adds the lens
// flares.
int render_view_draw(int view_mode, int width, int height);
void render_view_draw_finish(int width, int height);
// The camera of the spectator (chase) and orbit views.
void render_view_chase_camera(const bike_record *b, int view_mode, frame_camera *out);
// Frees the number plate pictures and forgets every slot's textures; before the GL layer stops.
void render_view_release_textures(void);
