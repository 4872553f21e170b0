// Frame composition on the recording GL: pass order, the view matrix, and the overlay
// projection that no track's clipping planes can reach.
#include "render_gl_fixture.h"

#include <cmath>
#include <string>
#include <vector>

#include "render/render_frame.h"
#include "render/render_ground.h"
#include "track/track_lighting.h"
#include "track/track_mesh.h"
#include "track/track_terrain.h"

namespace {

std::vector<std::string> passes;
size_t draws_at_riders;

void riders(int pass) {
    passes.push_back("riders" + std::to_string(pass));
    if (pass == 0) draws_at_riders = scenes_fake_gl.draws.size();
}
void billboards(void) {
    passes.push_back("billboards");
}

class FrameTest : public FakeGl {
  protected:
    void SetUp() override {
        FakeGl::SetUp();
        start();
        passes.clear();
        saved = frame_passes;
        frame_passes = {riders, billboards};
        track_lighting_defaults();
        track_lighting_finish();
    }
    frame_pass_hooks saved;
    void TearDown() override {
        frame_passes = saved;
        render_ground_free();
        track_mesh_free();
        track_terrain_free();
        FakeGl::TearDown();
    }
};

frame_camera looking_north(float x, float y, float z) {
    frame_camera c = {{x, y, z}, {1, 0, 0, 0, 1, 0, 0, 0, 1}, 60};
    return c;
}

TEST_F(FrameTest, PassesInOrder) {
    ASSERT_EQ(track_terrain_create(3, 4.0f, nullptr), 1);
    frame_camera cam = looking_north(32, 10, 60);
    render_frame_draw(&cam, 640, 480);
    // What goes into the scene after it (the HUD's name tags) and the lens flares are the
    // caller's.
    std::vector<std::string> want = {"riders0", "billboards", "riders1"};
    EXPECT_EQ(passes, want);
    // Sky strips first, then the ground's triangles, all before the riders.
    ASSERT_GE(draws_at_riders, 6u);
    EXPECT_EQ(scenes_fake_gl.draws[0].mode, (GLenum)GL_TRIANGLE_STRIP);
    bool ground = false;
    for (size_t i = 0; i < draws_at_riders; i++)
        ground |= scenes_fake_gl.draws[i].mode == GL_TRIANGLES;
    EXPECT_TRUE(ground);
}

TEST_F(FrameTest, ViewMatrixPutsTheEyeAtTheOrigin) {
    frame_camera cam = {{5, 6, 7}, {0, 0, -1, 0, 1, 0, 1, 0, 0}, 60};
    float m[16];
    render_frame_view_matrix(&cam, 1, m);
    const float p[3] = {5, 6, 7};
    for (int r = 0; r < 3; r++)
        EXPECT_NEAR(m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r], 0, 1e-5);
    // A point ahead (along -back = -x) lands on the -z axis of the eye.
    const float q[3] = {4, 6, 7};
    EXPECT_NEAR(m[2] * q[0] + m[6] * q[1] + m[10] * q[2] + m[14], -1, 1e-5);
}

TEST_F(FrameTest, OverlayIgnoresClippingPlanes) {
    lighting.near_plane = 0.875f;
    lighting.far_plane = 1.0f;
    render_frame_overlay_projection(800, 600);
    zvglMatrixMode(GL_PROJECTION);
    std::vector<float> a(zvglGetMatrix(), zvglGetMatrix() + 16);
    lighting.near_plane = 0.01f;
    lighting.far_plane = 100000;
    render_frame_overlay_projection(800, 600);
    zvglMatrixMode(GL_PROJECTION);
    std::vector<float> b(zvglGetMatrix(), zvglGetMatrix() + 16);
    EXPECT_EQ(a, b);
    // A HUD element at depth 0 stays inside the clip volume.
    EXPECT_NEAR(b[10] * 0 + b[14], 0, 1e-6);
}

} // namespace
