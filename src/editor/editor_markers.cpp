// The timing gates as markers in the race views while editing: each checkpoint a pair of posts
// across the riding surface joined by a banner (the first checkpoint of the lap red, the others
// green), each starting-gate slot an orange stripe on the ground toward where its rider faces
// (flat, so that it hides nothing from a rider lined up on it). The course an author lays stays
// visible from the saddle.
#include <cmath>

#include "editor/editor_main.h"
#include "render/zvgl.h"
#include "track/track_gates.h"
#include "track/track_terrain.h"

namespace {

// A vertical panel from (x0, z0) to (x1, z1), from y0 to y1 above sea level.
void panel(float x0, float z0, float x1, float z1, float y0, float y1) {
    zvglBegin(GL_TRIANGLE_STRIP);
    zvglVertex3f(x0, y0, z0);
    zvglVertex3f(x0, y1, z0);
    zvglVertex3f(x1, y0, z1);
    zvglVertex3f(x1, y1, z1);
    zvglEnd();
}

// A post at (x, z) of the given height, its broad side across (ax, az) (unit).
void post(float x, float z, float ax, float az, float height, float width) {
    float y = track_terrain_height(x, z);
    panel(x - ax * width / 2, z - az * width / 2, x + ax * width / 2, z + az * width / 2, y,
          y + height);
}

} // namespace

void editor_draw_markers(void) {
    if (!editor.started || !track_terrain_present()) return;
    zvglUseProgram(ZVGL_PROGRAM_UNLIT);
    zvglBindTexture(GL_TEXTURE_2D, zvglWhiteTexture());
    zvglDisable(GL_CULL_FACE);
    int first = gates.first_count > 0 ? track_gates_sequence_checkpoint(0) : -1;
    for (int c = 0; c < gates.checkpoint_count; c++) {
        const gates_checkpoint *g = &gates.checkpoints[c];
        float l = std::sqrt(g->direction[0] * g->direction[0] + g->direction[2] * g->direction[2]);
        if (!(l > 0)) continue;
        // Across the track through the origin, as far as the checkpoint reaches.
        float ax = -g->direction[2] / l, az = g->direction[0] / l, r = g->length;
        float x0 = g->origin[0] - ax * r, z0 = g->origin[2] - az * r;
        float x1 = g->origin[0] + ax * r, z1 = g->origin[2] + az * r;
        if (c == first)
            zvglColor4f(0.9f, 0.15f, 0.1f, 1);
        else
            zvglColor4f(0.15f, 0.8f, 0.25f, 1);
        post(x0, z0, -az, ax, 7, 0.5f);
        post(x1, z1, -az, ax, 7, 0.5f);
        float top = std::fmax(track_terrain_height(x0, z0), track_terrain_height(x1, z1)) + 7;
        panel(x0, z0, x1, z1, top - 0.9f, top);
    }
    zvglColor4f(1, 0.55f, 0.1f, 1);
    for (int s = 0; s < gates.slot_count; s++) {
        const gates_slot *g = &gates.slots[s];
        // Riders face -z at angle 0.
        float fx = -std::sin(g->angle), fz = -std::cos(g->angle);
        float y = track_terrain_height(g->pos[0], g->pos[2]) + 0.05f;
        zvglBegin(GL_TRIANGLE_STRIP);
        zvglVertex3f(g->pos[0] - fz * 0.15f, y, g->pos[2] + fx * 0.15f);
        zvglVertex3f(g->pos[0] + fz * 0.15f, y, g->pos[2] - fx * 0.15f);
        zvglVertex3f(g->pos[0] + fx * 3 - fz * 0.15f, y, g->pos[2] + fz * 3 + fx * 0.15f);
        zvglVertex3f(g->pos[0] + fx * 3 + fz * 0.15f, y, g->pos[2] + fz * 3 - fx * 0.15f);
        zvglEnd();
    }
    zvglColor4f(1, 1, 1, 1);
    zvglEnable(GL_CULL_FACE);
}
