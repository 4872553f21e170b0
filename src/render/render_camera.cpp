// Projection and keyframed camera.
#include "render/render_camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/zv_alloc.h"
#include "render/zvgl.h"
#include "track/track_lighting.h"

// Starts as a 4:3 projection (h 1, v 0.75, planes 0.25 to 5000) until render_camera_set_projection
// overwrites it.
camera_projection camera_current = {1, 0.75f, 0.25f, 5000};

camera_projection render_camera_projection_for(int width, int height, float fov_degrees,
                                               float near_plane, float far_plane) {
    camera_projection p;
    if (width < 1) width = 1;
    if (height < 1) height = 1;
    // Non-finite, non-positive or 179-degree-and-wider fields of view fall back to 60 degrees,
    // which keeps the tangent finite and positive.
    if (!std::isfinite(fov_degrees) || fov_degrees <= 0 || fov_degrees >= 179) fov_degrees = 60;
    double t = std::tan(fov_degrees * 0.008726646259971648);
    // The two branches meet at 4:3. 800x600 takes the else branch and gets h = t, v = 600t/800 =
    // 0.75t. 1920x1080 takes this branch and gets v = 0.75t, h = 1920·0.75t/1080 ≈ 1.33t.
    if ((double)width / height > 4.0 / 3.0) {
        p.v = (float)(0.75 * t);
        p.h = (float)(width * (0.75 * t) / height);
    } else {
        p.h = (float)t;
        p.v = (float)(height * t / width);
    }
    // This is the same clamp render_camera_linearise_depth applies, so the frustum and the depth
    // linearisation use identical planes.
    track_lighting_clamp_planes(&near_plane, &far_plane);
    p.near_plane = near_plane;
    p.far_plane = far_plane;
    return p;
}

void render_camera_set_projection(int width, int height, float fov_degrees) {
    camera_current = render_camera_projection_for(width, height, fov_degrees, lighting.near_plane,
                                                  lighting.far_plane);
    const camera_projection &p = camera_current;
    zvglViewport(0, 0, width, height);
    zvglMatrixMode(GL_PROJECTION);
    zvglLoadIdentity();
    // Unit-distance half-extents times the near distance give the bounds on the near plane: h 1.33
    // with near 0.25 gives left and right of ±0.33.
    zvglFrustum(-p.h * p.near_plane, p.h * p.near_plane, -p.v * p.near_plane, p.v * p.near_plane,
                p.near_plane, p.far_plane);
    zvglMatrixMode(GL_MODELVIEW);
    zvglLoadIdentity();
}

float render_camera_linearise_depth(float z, float near_plane, float far_plane) {
    // The planes go through the same limits as the projection, so f - n is never 0.
    track_lighting_clamp_planes(&near_plane, &far_plane);
    double n = near_plane, f = far_plane;
    // Inverts the perspective depth mapping. The eye distance is f·n/(f − z(f−n)), which is n at z
    // 0 and f at z 1, and it is then rescaled to 0..1. With n 0.25 and f 5000, z 0.5 gives only
    // about 0.00005.
    double den = z * (f - n) - f;
    // den is zero only at z = f/(f−n), which is above 1 and outside the depth range; that case
    // reads as the far plane.
    if (den == 0) return 1;
    return (float)((-(f * n) / den - n) / (f - n));
}

// Hermite step from p1 (f 0) to p2 (f 1). e and g are the neighbouring intervals as fractions of
// this one, so (p1−p0)/e rescales the previous slope before it is averaged with delta into a
// tangent. A zero length gives a zero tangent.
static float hermite(float p0, float p1, float p2, float p3, float e, float g, float f) {
    float delta = p2 - p1;
    float m1 = e > 0 ? ((p1 - p0) / e + delta) / 2 : 0;
    float m2 = g > 0 ? ((p3 - p2) / g + delta) / 2 : 0;
    // At f 1 the terms sum to p1 + delta = p2, and the slopes at the two ends are m1 and m2.
    return p1 + m1 * f + (3 * delta - 2 * m1 - m2) * f * f + (m1 + m2 - 2 * delta) * f * f * f;
}

int render_camera_keyframe_at(const camera_keyframe *keys, int count, double t, float position[3],
                              float quat[4], float *fov) {
    if (!keys || count <= 0) return 0;
    int i = 0;
    // Stops at the first keyframe later than t, so a key exactly at t starts its interval. With
    // tics 0, 10, 20 and t 10, i is 2 and f comes out 0.
    while (i < count && !(keys[i].tic > t))
        i++;
    // Before the first key, at or after the last key, or with a NaN t (no comparison succeeds, so
    // i reaches count), the end keyframe is held.
    if (i == 0 || i == count) {
        const camera_keyframe &k = keys[i == 0 ? 0 : count - 1];
        for (int c = 0; c < 3; c++)
            position[c] = k.position[c];
        for (int c = 0; c < 4; c++)
            quat[c] = k.quat[c];
        *fov = k.fov;
        return 1;
    }
    const camera_keyframe &k1 = keys[i - 1], &k2 = keys[i];
    // Missing neighbours repeat the end keys, which makes e or g zero. Tics 10, 20, 40 with t 25
    // give k0 = 10, k3 = k2 = 40, d 20, f 0.25, e 0.5 and g 0.
    const camera_keyframe &k0 = keys[i >= 2 ? i - 2 : 0];
    const camera_keyframe &k3 = keys[i + 1 < count ? i + 1 : count - 1];
    // In a sorted list k1.tic ≤ t < k2.tic, so d is positive; the d ≤ 0 paths hold k1 for arrays
    // out of order.
    float d = (float)(k2.tic - k1.tic);
    float f = 0;
    if (d != 0) {
        f = (float)((t - k1.tic) / d);
        f = f < 0 ? 0 : f > 1 ? 1 : f;
    }
    float e = d > 0 ? (float)(k1.tic - k0.tic) / d : 0;
    float g = d > 0 ? (float)(k3.tic - k2.tic) / d : 0;
    *fov = k1.fov + f * (k2.fov - k1.fov);
    // The field of view above is blended linearly, not along the curve; with no usable interval,
    // position and orientation stay at k1.
    if (d <= 0) {
        for (int c = 0; c < 3; c++)
            position[c] = k1.position[c];
        for (int c = 0; c < 4; c++)
            quat[c] = k1.quat[c];
        return 1;
    }
    for (int c = 0; c < 3; c++)
        position[c] =
            hermite(k0.position[c], k1.position[c], k2.position[c], k3.position[c], e, g, f);
    // All four quaternions into k2's hemisphere, so the curve takes the short way round.
    float q[4][4];
    const camera_keyframe *ks[4] = {&k0, &k1, &k2, &k3};
    // A quaternion and its negation are the same rotation. Flipping each one whose dot product
    // with k2 is negative keeps neighbouring samples close, and k2 itself is never flipped.
    for (int s = 0; s < 4; s++) {
        float dot = 0;
        for (int c = 0; c < 4; c++)
            dot += ks[s]->quat[c] * k2.quat[c];
        float sign = (s != 2 && dot < 0) ? -1.0f : 1.0f;
        for (int c = 0; c < 4; c++)
            q[s][c] = sign * ks[s]->quat[c];
    }
    // The blended quaternion is not unit length in general; a zero or non-finite length falls back
    // to k1's orientation.
    float len = 0;
    for (int c = 0; c < 4; c++) {
        quat[c] = hermite(q[0][c], q[1][c], q[2][c], q[3][c], e, g, f);
        len += quat[c] * quat[c];
    }
    len = std::sqrt(len);
    if (len > 0 && std::isfinite(len)) {
        for (int c = 0; c < 4; c++)
            quat[c] /= len;
    } else {
        for (int c = 0; c < 4; c++)
            quat[c] = k1.quat[c];
    }
    return 1;
}

// Row r is the world direction of the camera's r-th axis, that is, column r of the rotation the
// quaternion describes. The array is therefore that rotation transposed, the world-to-camera map
// render_flare_to_camera applies; (0, 0, 0, 1) gives the identity.
void render_camera_quat_to_matrix(const float q[4], float m[9]) {
    float x = q[0], y = q[1], z = q[2], w = q[3];
    m[0] = 1 - 2 * (y * y + z * z);
    m[1] = 2 * (x * y + w * z);
    m[2] = 2 * (x * z - w * y);
    m[3] = 2 * (x * y - w * z);
    m[4] = 1 - 2 * (x * x + z * z);
    m[5] = 2 * (y * z + w * x);
    m[6] = 2 * (x * z + w * y);
    m[7] = 2 * (y * z - w * x);
    m[8] = 1 - 2 * (x * x + y * y);
}

// ---- keyframes of the keyframed camera ---------------------------------------------------------

render_camera_key_list render_camera_keys;

namespace {

// Capacity doubles from 16, or jumps straight to need when doubling falls short. On a failed
// realloc, or a need above the maximum, the keys and capacity stay unchanged.
int grow_keys(camera_keyframe **keys, int *capacity, int need) {
    if (need <= *capacity) return 1;
    if (need > RENDER_CAMERA_KEYS_MAX) return 0;
    int cap = *capacity ? *capacity * 2 : 16;
    if (cap < need) cap = need;
    void *p = zv_realloc(*keys, sizeof(camera_keyframe) * (size_t)cap);
    if (!p) return 0;
    *keys = (camera_keyframe *)p;
    *capacity = cap;
    return 1;
}

// Before the first keyframe with a later tic, so keyframes of one tic keep their order.
int insert_key(camera_keyframe **keys, int *count, int *capacity, const camera_keyframe *k) {
    if (!grow_keys(keys, capacity, *count + 1)) return 0;
    int at = 0;
    // Scans past every key whose tic is not later than k's: inserting 10 into 0, 10, 10, 20 lands
    // at index 3.
    while (at < *count && (*keys)[at].tic <= k->tic)
        at++;
    memmove(*keys + at + 1, *keys + at, sizeof(camera_keyframe) * (size_t)(*count - at));
    (*keys)[at] = *k;
    (*count)++;
    return 1;
}

} // namespace

int render_camera_keys_add(const camera_keyframe *k) {
    return insert_key(&render_camera_keys.keys, &render_camera_keys.count,
                      &render_camera_keys.capacity, k);
}

// With tics 0, 10, 20: deleting 10 removes 20, deleting 25 also removes 20 (no key is later), and
// deleting −5 removes 0. The buffer is kept; only count shrinks.
void render_camera_keys_delete(int tic) {
    int n = render_camera_keys.count;
    if (n < 2) {
        render_camera_keys.count = 0;
        return;
    }
    int at = 0;
    while (at < n && render_camera_keys.keys[at].tic <= tic)
        at++;
    if (at == n) at = n - 1;
    memmove(render_camera_keys.keys + at, render_camera_keys.keys + at + 1,
            sizeof(camera_keyframe) * (size_t)(n - at - 1));
    render_camera_keys.count = n - 1;
}

void render_camera_keys_clear(void) {
    zv_free(render_camera_keys.keys);
    render_camera_keys.keys = nullptr;
    render_camera_keys.count = render_camera_keys.capacity = 0;
}

// Expanded Hamilton product of the yaw quaternion (0, sy, 0, cy) and the pitch quaternion (sp, 0,
// 0, cp). The cross term yields z = −sy·sp, and zero angles give (0, 0, 0, 1).
void render_camera_yaw_pitch_quat(float yaw, float pitch, float q[4]) {
    float cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
    float cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
    q[0] = cy * sp;
    q[1] = sy * cp;
    q[2] = -sy * sp;
    q[3] = cy * cp;
}

// Builds a separate sorted list and swaps it in only after every line has passed, so any failure
// frees the new keys and keeps the current list.
int render_camera_keys_parse(const char *text) {
    camera_keyframe *keys = nullptr;
    int count = 0, capacity = 0, ok = 1;
    for (const char *line = text; ok && *line;) {
        const char *end = strchr(line, '\n');
        size_t len = end ? (size_t)(end - line) : strlen(line);
        char buf[512];
        if (len >= sizeof buf) {
            ok = 0;
            break;
        }
        memcpy(buf, line, len);
        buf[len] = 0;
        line = end ? end + 1 : line + len;
        if (buf[strspn(buf, " \t\r")] == 0) continue;
        camera_keyframe k;
        ok = sscanf(buf, "%f %f %f %f %f %f %f %f %d", &k.position[0], &k.position[1],
                    &k.position[2], &k.quat[0], &k.quat[1], &k.quat[2], &k.quat[3], &k.fov,
                    &k.tic) == 9;
        for (int c = 0; c < 3 && ok; c++)
            ok = std::isfinite(k.position[c]);
        for (int c = 0; c < 4 && ok; c++)
            ok = std::isfinite(k.quat[c]);
        // insert_key sorts as it goes, so the file need not be in tic order, and equal tics keep
        // their file order.
        ok = ok && std::isfinite(k.fov) && insert_key(&keys, &count, &capacity, &k);
    }
    if (!ok) {
        zv_free(keys);
        return 0;
    }
    render_camera_keys_clear();
    render_camera_keys.keys = keys;
    render_camera_keys.count = count;
    render_camera_keys.capacity = capacity;
    return 1;
}
