// Cameras of the frame: the projection rule, depth linearisation, and the keyframed camera that
// glides through recorded keyframes with cubic Hermite curves (the console records them).
#pragma once

struct camera_projection {
    float h, v; // horizontal and vertical half-extents at unit distance
    float near_plane, far_plane;
};

// Half-extents for a window of width x height and a horizontal field of view in degrees: wider
// than 4:3 keeps the vertical view of a 4:3 screen and widens the sides; narrower keeps the
// horizontal view and extends the vertical one. Planes are made usable (far beyond near).
camera_projection render_camera_projection_for(int width, int height, float fov_degrees,
                                               float near_plane, float far_plane);
// Viewport, frustum on the projection stack, identity model-view.
void render_camera_set_projection(int width, int height, float fov_degrees);
// The projection last set by render_camera_set_projection (the flare pass needs its extents).
extern camera_projection camera_current;

// Eye distance of a depth-buffer value z in 0..1, as a fraction of near..far (0 at near).
float render_camera_linearise_depth(float z, float near_plane, float far_plane);

struct camera_keyframe {
    int tic;
    float position[3];
    float quat[4]; // x, y, z, w
    float fov;
};

// Position, orientation (unit quaternion) and field of view at tic t from keyframes sorted by
// tic. 0 when there are none.
int render_camera_keyframe_at(const camera_keyframe *keys, int count, double t, float position[3],
                              float quat[4], float *fov);
// Rows of the camera's axes (right, up, back) from a unit quaternion.
void render_camera_quat_to_matrix(const float q[4], float m[9]);

// The keyframes the keyframed camera glides through, in increasing tic order; keycam: the
// track-camera view flies them.
enum { RENDER_CAMERA_KEYS_MAX = 100000 };
struct render_camera_key_list {
    camera_keyframe *keys;
    int count, capacity;
    int keycam;
};
extern render_camera_key_list render_camera_keys;

// Inserts before the first keyframe with a later tic; 0 when the list is full or memory ran out.
int render_camera_keys_add(const camera_keyframe *k);
// With fewer than two keyframes every one goes; otherwise the first one later than tic (the last
// when none is later).
void render_camera_keys_delete(int tic);
void render_camera_keys_clear(void);
// Keyframe lines "%f %f %f %f %f %f %f %f %d" (position, quaternion, fov, tic), blank lines
// skipped; on success they replace the list. 0 (list unchanged) on a line that does not scan nine
// finite values or when there are too many.
int render_camera_keys_parse(const char *text);
// The quaternion a camera turned by yaw about y, then pitch about its own x axis has (x, y, z,
// w); radians.
void render_camera_yaw_pitch_quat(float yaw, float pitch, float q[4]);
