// Ground deformation: stroke decoding, the queue's bound and message, the deferral next to the
// local rider, the frame budget, volume conservation, rut depth limits and edge handling.
#include "track_fixture.h"

#include <cmath>
#include <vector>

#include "bike/bike_erosion_stroke.h"
#include "track/track_erosion.h"
#include "track/track_tiles.h"

namespace track_test {
namespace {

// Each test starts from flat ground of 129 x 129 samples with ground type 0 set up by
// SetUpErosion, and TearDown empties the queue before the fixture frees the terrain.
class Erosion : public TrackFixture {
  protected:
    void SetUp() override {
        TrackFixture::SetUp();
        // No heights are given, so every sample starts at 0. The tests rely on this: after erosion
        // the heights must still sum to 0.
        ASSERT_EQ(track_terrain_create(6, 0.5f, nullptr), 1); // 129 x 129, extent 64
        SetUpErosion();
    }
    // Sets ground type 0 to dig and deposit with slopes from -10 to 10, wide enough that no
    // deposit is refused for slope. It has one limit entry whose factors are 1 at depth 0, and
    // tests change single fields after this call. full_reported is cleared so the one-time
    // queue-full message can be seen again.
    void SetUpErosion() {
        track_erosion_reset();
        erosion.full_reported = 0;
        tiles_erosion *e = &tiles.types[0].erosion;
        e->depth = 0.02f;
        e->radius = 1.5f;
        e->inner_depth = 0.01f;
        e->inner_radius = 0.75f;
        e->displacement = 1.0f;
        e->min_slope = -10.0f;
        e->max_slope = 10.0f;
        e->downhill_scale = 0.5f;
        e->limit_count = 1;
        e->limit_depth[0] = 0.0f;
        e->limit_outer[0] = 1.0f;
        e->limit_inner[0] = 1.0f;
    }
    void TearDown() override {
        track_erosion_reset();
        TrackFixture::TearDown();
    }

    // Sums every height in double so that rounding over 16641 float samples stays under the 1e-4
    // tolerances used below. With even spacing this sum stands for the volume.
    static double volume() {
        double v = 0;
        for (int i = 0; i < terrain.size * terrain.size; i++)
            v += terrain.heights[i];
        return v;
    }
    // Queues one point at (x, z) with direction codes and weight through a 17-byte stroke.
    static void point(float x, float z, int cx, int cz, int w) {
        // Byte 0 is 1. StrokeLengthsGiveTheirPoints shows that a first byte of 2 is refused.
        uint8_t s[17] = {1};
        // Bytes 1 to 8 are four two-byte fields, each written as low byte 0 and high byte 0x80.
        for (int k = 1; k < 9; k += 2)
            s[k] = 0, s[k + 1] = 0x80; // bounds near 0
        // Positions are scaled over the extent to 24 bits. For example, x = 32 on extent 64 gives
        // lround(0.5 * 16777215) = 8388608, stored little-endian in bytes 9 to 11 as 0, 0, 0x80.
        unsigned qx = (unsigned)lround(x / terrain.extent * 16777215.0);
        unsigned qz = (unsigned)lround(z / terrain.extent * 16777215.0);
        s[9] = qx & 255, s[10] = qx >> 8 & 255, s[11] = qx >> 16;
        s[12] = qz & 255, s[13] = qz >> 8 & 255, s[14] = qz >> 16;
        // The 4-bit weight is split, with its low two bits in byte 15 and its high two bits in
        // byte 16, each under a direction code shifted up by 2. Codes must fit in 6 bits (0 to
        // 63), and 32 decodes to a zero direction, as ZeroDirectionDepositsOnTheDigPoint checks.
        s[15] = (uint8_t)((w & 3) | cx << 2);
        s[16] = (uint8_t)((w >> 2 & 3) | cz << 2);
        track_erosion_decode(s, 17);
    }
    // Applies frames until the queue is empty. The guard stops after a million frames, so a queue
    // that never drains fails the test instead of hanging it.
    static void drain(int tic = 0) {
        for (int guard = 0; erosion.count > 0 && guard < 1000000; guard++)
            track_erosion_apply(nullptr, 1.0f, tic);
    }
};

// Three points encode to 25 bytes: 17 for the first and 4 for each further one. Decoding a prefix
// yields only the whole points in it. Counts add up over calls, 0 + 1 + 2 + 3 = 6, so queue slots
// 3 to 5 hold the last, full decode.
TEST_F(Erosion, StrokeLengthsGiveTheirPoints) {
    std::vector<bike_stroke_point> pts = {
        {10, 20, 0.5f, -0.5f, 16}, {11, 20.5f, 0.2f, 0.1f, 8}, {12, 21, 0, 0, 1}};
    uint8_t buf[BIKE_STROKE_MAX_BYTES];
    int len = bike_erosion_stroke_encode(pts.data(), 3, 1.0, 0.5, 1.0, 0.5, terrain.extent, buf);
    ASSERT_EQ(len, 25);
    track_erosion_decode(buf, 16);
    EXPECT_EQ(erosion.count, 0);
    track_erosion_decode(buf, 17);
    EXPECT_EQ(erosion.count, 1);
    track_erosion_decode(buf, 21);
    EXPECT_EQ(erosion.count, 3);
    track_erosion_decode(buf, 25);
    EXPECT_EQ(erosion.count, 6);
    const erosion_point &p0 = erosion.queue[3], &p1 = erosion.queue[4], &p2 = erosion.queue[5];
    EXPECT_NEAR(p0.x, 10.0f, 0.01f);
    EXPECT_NEAR(p0.z, 20.0f, 0.01f);
    // Later points get looser tolerances than the first, which carries the full 24-bit position.
    EXPECT_NEAR(p1.x, 11.0f, 0.05f);
    EXPECT_NEAR(p1.z, 20.5f, 0.05f);
    EXPECT_NEAR(p2.x, 12.0f, 0.05f);
    EXPECT_NEAR(p0.dx, 0.5f, 0.04f);
    EXPECT_NEAR(p0.dz, -0.5f, 0.04f);
    uint8_t bad[17] = {2};
    track_erosion_decode(bad, 17);
    EXPECT_EQ(erosion.count, 6);
    track_erosion_reset();
    EXPECT_EQ(erosion.count, 0);
}

// The 400 extra bytes would be 100 further points, but one stroke adds at most 64.
TEST_F(Erosion, LongStrokeStopsAtSixtyFourPoints) {
    std::vector<uint8_t> s(17 + 4 * 100, 0);
    s[0] = 1;
    track_erosion_decode(s.data(), (int)s.size());
    EXPECT_EQ(erosion.count, 64);
}

// Each 269-byte stroke adds exactly 64 points, so EROSION_QUEUE_SIZE / 64 strokes fill the queue
// with nothing logged. The two strokes after that are dropped, and the message appears only once.
TEST_F(Erosion, FullQueueDropsAndSaysSoOnce) {
    std::vector<uint8_t> s(17 + 4 * 63, 0);
    s[0] = 1;
    for (int i = 0; i < EROSION_QUEUE_SIZE / 64; i++)
        track_erosion_decode(s.data(), (int)s.size());
    ASSERT_EQ(erosion.count, EROSION_QUEUE_SIZE);
    EXPECT_TRUE(log_lines().empty());
    track_erosion_decode(s.data(), 17);
    track_erosion_decode(s.data(), 17);
    EXPECT_EQ(erosion.count, EROSION_QUEUE_SIZE);
    int shown = 0;
    for (const auto &l : log_lines())
        shown += l == "Erode queue full!";
    EXPECT_EQ(shown, 1);
}

// The frame budget is backlog / 512 + 4, plus (backlog - 8192) / 64 above 8192. So 100 points give
// 0 + 4 = 4, and 10000 points give 1808 / 64 = 28, plus 19, plus 4 = 51.
TEST_F(Erosion, BudgetGrowsWithTheBacklog) {
    for (int i = 0; i < 100; i++)
        point(32, 32, 40, 32, 8);
    EXPECT_EQ(track_erosion_apply(nullptr, 1.0f, 0), 100 / 512 + 4);
    track_erosion_reset();
    for (int i = 0; i < 10000; i++)
        point(32, 32, 40, 32, 8);
    EXPECT_EQ(track_erosion_apply(nullptr, 1.0f, 0), (10000 - 8192) / 64 + 10000 / 512 + 4);
}

// A point near the rider is held: at x = 20, 29.9 waits and 30.1 does not. At tic 100 the deadline
// becomes 100 + 256 = 356, and the point applies only once the tic passes it. A deadline of -1
// means nothing is waiting, and above 8192 queued points the rider no longer holds work back.
TEST_F(Erosion, PointsNextToTheRiderWait) {
    float rider[2] = {20.0f, 20.0f};
    point(29.9f, 20.0f, 40, 32, 8);
    EXPECT_EQ(track_erosion_apply(rider, 1.0f, 100), 0);
    EXPECT_EQ(erosion.count, 1);
    EXPECT_EQ(erosion.deadline, 356);
    EXPECT_EQ(track_erosion_apply(rider, 1.0f, 356), 0); // not yet past
    EXPECT_EQ(track_erosion_apply(rider, 1.0f, 357), 1); // waited 256 tics
    track_erosion_reset();
    point(30.1f, 20.0f, 40, 32, 8);
    EXPECT_EQ(track_erosion_apply(rider, 1.0f, 100), 1);
    EXPECT_EQ(erosion.deadline, -1);
    // A big backlog ignores the rider.
    track_erosion_reset();
    for (int i = 0; i < 8193; i++)
        point(20.0f, 20.0f, 40, 32, 1);
    EXPECT_GT(track_erosion_apply(rider, 1.0f, 0), 0);
}

// Direction codes 32, 32 give dx = 0, so material dug at (32, 32) is laid back on the same spot.
// Total volume holds, and no sample ends lower than rounding.
TEST_F(Erosion, ZeroDirectionDepositsOnTheDigPoint) {
    double before = volume();
    point(32, 32, 32, 32, 15);
    ASSERT_EQ(erosion.queue[0].dx, 0.0f);
    drain();
    EXPECT_NEAR(volume(), before, 1e-4);
    // The dig and the deposit cancel where they coincide; nothing moved beyond rounding.
    float lowest = 0;
    for (int i = 0; i < terrain.size * terrain.size; i++)
        lowest = std::min(lowest, terrain.heights[i]);
    EXPECT_GT(lowest, -1e-5f);
}

// 200 points run along x from 20 to 39.9 while z cycles from 32 to 33.2, centred near 32.6. The
// lowest sample must fall in that band. Digging must also raise terrain.top above 0, drop
// terrain.bottom below 0, and mark block (0, 0) and the change counter.
TEST_F(Erosion, DigMovesMaterialBehindAndConservesVolume) {
    double before = volume();
    for (int i = 0; i < 200; i++)
        point(20.0f + i * 0.1f, 32.0f + (i % 7) * 0.2f, 60, 40, 12);
    drain();
    EXPECT_NEAR(volume(), before, 1e-4);
    // The deepest spot lies on the path ridden.
    int low = 0;
    for (int i = 1; i < terrain.size * terrain.size; i++)
        if (terrain.heights[i] < terrain.heights[low]) low = i;
    // Converts a flat index to a world position: the column is index % size and the row is index /
    // size, each times the 0.5 spacing.
    float lx = (low % terrain.size) * terrain.spacing, lz = (low / terrain.size) * terrain.spacing;
    EXPECT_LT(terrain.heights[low], -1e-5f);
    EXPECT_GE(lx, 19.0f);
    EXPECT_LE(lx, 41.0f);
    EXPECT_NEAR(lz, 32.6f, 2.0f);
    EXPECT_GT(terrain.top, 0.0f);
    EXPECT_LT(terrain.bottom, 0.0f);
    EXPECT_TRUE(track_terrain_block_changed(0, 0));
    EXPECT_GT(terrain.change_counter, 0u);
}

// One run drains only at the end; the other also applies a frame after every third point.
// Identical heights show that the order and size of frames do not change the result, and the sum
// stays at the flat start's 0.
TEST_F(Erosion, FinalHeightsDoNotDependOnTheFrameBudget) {
    auto run = [&](bool interleave) {
        // Rebuilds flat ground and resets the queue and ground type, so both runs start alike.
        track_terrain_create(6, 0.5f, nullptr);
        SetUpErosion();
        for (int i = 0; i < 3000; i++) {
            point(10.0f + (i % 300) * 0.15f, 20.0f + (i / 300) * 0.9f, 20 + i % 40, 10 + i % 50,
                  i % 16);
            if (interleave && i % 3 == 0) track_erosion_apply(nullptr, 1.0f, i);
        }
        drain(5000);
        return std::vector<float>(terrain.heights, terrain.heights + terrain.size * terrain.size);
    };
    std::vector<float> a = run(false), b = run(true);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    double v = 0;
    for (float h : a)
        v += h;
    EXPECT_NEAR(v, 0.0, 1e-4);
}

// A second limit entry with factors 0 at depth 0.05 makes 2000 digs at one spot stop short, so the
// rut ends between 0.03 and 0.06 deep.
TEST_F(Erosion, RutDepthLimitStopsDigging) {
    tiles_erosion *e = &tiles.types[0].erosion;
    e->limit_count = 2;
    e->limit_depth[0] = 0.0f, e->limit_outer[0] = 1.0f, e->limit_inner[0] = 1.0f;
    e->limit_depth[1] = 0.05f, e->limit_outer[1] = 0.0f, e->limit_inner[1] = 0.0f;
    for (int i = 0; i < 2000; i++)
        point(32, 32, 32, 32 + 20, 15); // straight along +z
    drain();
    // The height is read only when terrain.loaded_heights is set. Otherwise depth stays 0 and the
    // first check below fails.
    float depth = terrain.loaded_heights ? -track_terrain_height(32, 32) : 0.0f;
    // Digging fades out as the rut nears its limit depth.
    EXPECT_GT(depth, 0.03f);
    EXPECT_LT(depth, 0.06f);
}

// With every deposit too steep, an exactly unchanged volume and a zero height at the dig point
// show that the dig is not made either.
TEST_F(Erosion, SteepDepositIsSkipped) {
    tiles_erosion *e = &tiles.types[0].erosion;
    e->max_slope = -1.0f; // any level deposit is too steep
    double before = volume();
    point(32, 32, 63, 32, 15);
    drain();
    EXPECT_EQ(volume(), before);
    EXPECT_EQ(track_terrain_height(32, 32), 0.0f);
}

// A radius of 1e30 must still leave a bounded amount of work, so drain empties the queue.
TEST_F(Erosion, HugeRadiusIsBoundedAndEdgeDepositsStayOnTheGrid) {
    tiles_erosion *e = &tiles.types[0].erosion;
    e->radius = 1e30f;
    e->inner_radius = 1e30f;
    point(32, 32, 40, 32, 15);
    drain(); // must finish
    EXPECT_EQ(erosion.count, 0);
    // At the corner: nothing outside changes, and what was dug is all put back.
    e->radius = 3.0f;
    e->inner_radius = 1.0f;
    // track_erosion_dig returns the volume it removed. Laying that volume back at the corner,
    // where the radius-3 circle runs off the grid, must raise the total by the same amount.
    double v = track_erosion_dig(0.1f, 0.1f, 3.0f, 0.01);
    double before = volume();
    track_erosion_deposit(0.1f, 0.1f, 3.0f, v);
    EXPECT_NEAR(volume() - before, v, 1e-5);
    // A position far off the grid, or NaN, digs nothing and returns 0.
    EXPECT_EQ(track_erosion_dig(1e30f, 5.0f, 3.0f, 1.0), 0.0);
    EXPECT_EQ(track_erosion_dig(NAN, 5.0f, 3.0f, 1.0), 0.0);
}

} // namespace
} // namespace track_test
