// Erosion samples, points and strokes: the byte format read back by a receiver that follows the
// stroke layout, the point and stroke rules, and the force that makes a sample.
#include "bike/bike_erosion_stroke.h"

#include "track/track_tiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Terrain side in feet that positions scale against; with 24-bit positions one step is 1024 /
// 16777215 ft, the tolerance used for single points below.
const double EXTENT = 1024.0;

// One point as read back: position in feet, two directions in [-1, 1) and a weight of 0 to 15.
struct decoded {
    double x, z, ex, ez;
    int weight;
};

// The receiving side of the format, written from the byte layout alone.
std::vector<decoded> decode(const uint8_t *b, int n, double extent) {
    std::vector<decoded> out;
    // The 17-byte head is the version byte 1, four little-endian 16-bit step bounds (dx min, dz
    // min, dx max, dz max), two 24-bit positions and the first point's two direction bytes;
    // shorter input or another version reads as no points.
    if (n < 17 || b[0] != 1) return out;
    auto u16 = [&](int at) { return b[at] | (b[at + 1] << 8); };
    auto u24 = [&](int at) { return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16); };
    // Maps a 16-bit bound code onto -1024 to 1024 ft: 0 gives -1024, 65535 gives 1024, 32768 gives
    // about 0.0156.
    auto range = [](int q) { return q * 2048.0 / 65535.0 - 1024.0; };
    // The top six bits hold the direction code: code 0 reads as -1, 32 as 0 and 63 as 63/32 - 1 =
    // 0.96875.
    auto dir = [](int byte) {
        double c = (byte >> 2) / 64.0;
        return (c < 1 ? c : 1) * 2 - 1;
    };
    double dxmin = range(u16(1)), dzmin = range(u16(3)), dxmax = range(u16(5)),
           dzmax = range(u16(7));
    decoded p;
    p.x = u24(9) / 16777215.0 * extent;
    p.z = u24(12) / 16777215.0 * extent;
    p.ex = dir(b[15]);
    p.ez = dir(b[16]);
    // The two low bits of the z byte are the weight's high half and those of the x byte its low
    // half, so 15 needs both pairs set to 3.
    p.weight = (b[16] & 3) * 4 + (b[15] & 3);
    out.push_back(p);
    // Each further point adds a delta read linearly across the head's bounds (byte 0 is the
    // minimum, 255 the maximum), summed onto the previous decoded position.
    for (int k = 1; k <= (n - 17) / 4; k++) {
        const uint8_t *q = b + 17 + 4 * (k - 1);
        p.x += dxmin + q[0] / 255.0 * (dxmax - dxmin);
        p.z += dzmin + q[1] / 255.0 * (dzmax - dzmin);
        p.ex = dir(q[2]);
        p.ez = dir(q[3]);
        p.weight = (q[3] & 3) * 4 + (q[2] & 3);
        out.push_back(p);
    }
    return out;
}

struct collected {
    std::vector<std::vector<uint8_t>> strokes;
};
// Copies each stroke into the test's list, so the bytes can be decoded after the accumulator has
// moved on.
void collect(void *ctx, const uint8_t *bytes, int n) {
    static_cast<collected *>(ctx)->strokes.emplace_back(bytes, bytes + n);
}

} // namespace

// Codes run 0 to 63; 1.0 must give 63, since 64 does not fit in six bits, and NaN gives the middle
// code 32.
TEST(BikeErosionStroke, DirectionCodeIsOneRoundingCappedAt63) {
    EXPECT_EQ(bike_erosion_direction_code(-1.0), 0);
    EXPECT_EQ(bike_erosion_direction_code(0.0), 32);
    EXPECT_EQ(bike_erosion_direction_code(1.0), 63) << "the top must not wrap to 0";
    EXPECT_EQ(bike_erosion_direction_code(0.96875), 63);
    EXPECT_EQ(bike_erosion_direction_code(0.95), 62);
    EXPECT_EQ(bike_erosion_direction_code(5.0), 63);
    EXPECT_EQ(bike_erosion_direction_code(NAN), 32);
    // Every code decodes to within one step below the value.
    for (double e = -1; e <= 1; e += 0.01) {
        int c = bike_erosion_direction_code(e);
        double back = std::min(c / 64.0, 1.0) * 2 - 1;
        EXPECT_LE(back, e + 1e-12);
        EXPECT_GT(back, e - 2.0 / 64 - 1e-12);
    }
}

// Bounds clamp to the 16-bit range at both ends, so 5000 and -5000 give the end codes.
TEST(BikeErosionStroke, BoundCodes) {
    EXPECT_EQ(bike_erosion_bound_code(-1024.0), 0);
    EXPECT_EQ(bike_erosion_bound_code(1024.0), 65535);
    EXPECT_EQ(bike_erosion_bound_code(5000.0), 65535);
    EXPECT_EQ(bike_erosion_bound_code(0.0), 32768);
    EXPECT_EQ(bike_erosion_bound_code(-5000.0), 0);
}

// One point is the head alone, 17 bytes; a count of 16 does not fit in four bits and arrives as
// 15.
TEST(BikeErosionStroke, OnePointStrokeLayoutAndSixteenSamples) {
    bike_stroke_point p = {512.0f, 256.0f, 1.0f, -1.0f, 16};
    uint8_t b[BIKE_STROKE_MAX_BYTES];
    int n = bike_erosion_stroke_encode(&p, 1, 0, 0, 0, 0, EXTENT, b);
    ASSERT_EQ(n, 17);
    EXPECT_EQ(b[0], 1);
    std::vector<decoded> d = decode(b, n, EXTENT);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_NEAR(d[0].x, 512.0, EXTENT / 16777215.0);
    EXPECT_NEAR(d[0].z, 256.0, EXTENT / 16777215.0);
    EXPECT_EQ(d[0].weight, 15) << "16 samples arrive as 15, not 0";
    EXPECT_NEAR(d[0].ex, 63 / 32.0 - 1, 1e-12);
    EXPECT_NEAR(d[0].ez, -1.0, 1e-12);
    p.count = 6;
    bike_erosion_stroke_encode(&p, 1, 0, 0, 0, 0, EXTENT, b);
    EXPECT_EQ(decode(b, 17, EXTENT)[0].weight, 6);
    // Positions off the terrain clamp to its edges.
    p.x = -40, p.z = 5000;
    bike_erosion_stroke_encode(&p, 1, 0, 0, 0, 0, EXTENT, b);
    EXPECT_EQ(decode(b, 17, EXTENT)[0].x, 0.0);
    EXPECT_EQ(decode(b, 17, EXTENT)[0].z, EXTENT);
    // No points gives no bytes.
    EXPECT_EQ(bike_erosion_stroke_encode(&p, 0, 0, 0, 0, 0, EXTENT, b), 0);
}

TEST(BikeErosionStroke, RoundTripDoesNotAccumulateError) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(-1.2, 1.2), dir(-1, 1);
    for (int trial = 0; trial < 20; trial++) {
        bike_stroke_point pts[BIKE_STROKE_MAX_POINTS];
        // Lengths vary with the trial (the modulo binds before the addition), and the last trial
        // fills a whole stroke.
        int n = 1 + trial * 3 % BIKE_STROKE_MAX_POINTS;
        if (trial == 19) n = BIKE_STROKE_MAX_POINTS;
        double x = 300, z = 700;
        double mnx = 1e9, mxx = -1e9, mnz = 1e9, mxz = -1e9;
        for (int k = 0; k < n; k++) {
            if (k) {
                double dx = step(rng), dz = step(rng);
                x += dx, z += dz;
                mnx = std::min(mnx, dx), mxx = std::max(mxx, dx);
                mnz = std::min(mnz, dz), mxz = std::max(mxz, dz);
            }
            pts[k] = {(float)x, (float)z, (float)dir(rng), (float)dir(rng), 1 + k % 16};
        }
        uint8_t b[BIKE_STROKE_MAX_BYTES];
        // The bounds passed are the true minimum and maximum steps of this walk.
        int len = bike_erosion_stroke_encode(pts, n, mnx, mnz, mxx, mxz, EXTENT, b);
        ASSERT_EQ(len, 17 + 4 * (n - 1));
        std::vector<decoded> d = decode(b, len, EXTENT);
        ASSERT_EQ((int)d.size(), n);
        for (int k = 0; k < n; k++) {
            // Half a step of the widest bound (2.4 + 1/8 over 255) plus the float position.
            double tol = 0.5 * 2.6 / 255 + 1e-3;
            EXPECT_NEAR(d[k].x, pts[k].x, tol) << "point " << k;
            EXPECT_NEAR(d[k].z, pts[k].z, tol) << "point " << k;
            EXPECT_NEAR(d[k].ex, pts[k].ex, 2.0 / 64 + 1e-6);
            // Counts of 1 to 16 come back capped at 15.
            EXPECT_EQ(d[k].weight, std::min(pts[k].count, 15));
        }
    }
}

TEST(BikeErosionAcc, SamplesAFootApartMakeOnePointEach) {
    bike_erosion_acc a;
    bike_erosion_reset(&a);
    collected c;
    // 1/8 ft per tic: a point closes when the distance reaches 1 ft (after 8 samples).
    for (int t = 0; t < 40; t++)
        bike_erosion_sample(&a, 100 + 0.125 * t, 50, 0.5, -0.5, t, EXTENT, collect, &c);
    // 40 samples close four points; the fifth stays open and is not counted.
    EXPECT_EQ(a.point_count, 4);
    EXPECT_EQ(a.points[0].count, 8);
    // A point sits at the mean of its samples: 100 + 0.125 x 3.5 = 100.4375.
    EXPECT_NEAR(a.points[0].x, 100.4375, 1e-4);
    EXPECT_NEAR(a.points[0].ex, 0.5, 1e-6);
    EXPECT_NEAR(a.points[1].x - a.points[0].x, 1.0, 1e-4);
    EXPECT_TRUE(c.strokes.empty());
    // Wheel leaves the ground: after 64 idle tics the point closes and the stroke is sent.
    for (int t = 40; t <= 39 + 64; t++)
        bike_erosion_idle(&a, t, EXTENT, collect, &c);
    EXPECT_TRUE(c.strokes.empty());
    // Tic 104 is 65 tics after the last sample at 39: the open point closes and all five points go
    // out in one stroke.
    bike_erosion_idle(&a, 39 + 65, EXTENT, collect, &c);
    ASSERT_EQ(c.strokes.size(), 1u);
    std::vector<decoded> d = decode(c.strokes[0].data(), (int)c.strokes[0].size(), EXTENT);
    ASSERT_EQ(d.size(), 5u);
    // The fifth point averages samples 32 to 39: 100 + 0.125 x 35.5 = 104.4375.
    EXPECT_NEAR(d[4].x, 104.4375, 0.01);
    EXPECT_NEAR(d[4].z, 50.0, 0.01);
    EXPECT_EQ(d[4].weight, 8);
    EXPECT_EQ(a.point_count, 0);
    EXPECT_FALSE(a.open);
}

TEST(BikeErosionAcc, StandingStillFillsPointsOfSixteen) {
    bike_erosion_acc a;
    bike_erosion_reset(&a);
    collected c;
    // Without movement a point closes at 16 samples: 33 samples give two closed points and one
    // open point with one sample.
    for (int t = 0; t < 33; t++)
        bike_erosion_sample(&a, 10, 10, 0.2, 0.2, t, EXTENT, collect, &c);
    EXPECT_EQ(a.point_count, 2);
    EXPECT_EQ(a.points[0].count, 16);
    EXPECT_EQ(a.count, 1);
    bike_erosion_flush(&a, EXTENT, collect, &c);
    ASSERT_EQ(c.strokes.size(), 1u);
    std::vector<decoded> d = decode(c.strokes[0].data(), (int)c.strokes[0].size(), EXTENT);
    ASSERT_EQ(d.size(), 3u);
    // Flush sends the open point as well; the first weight is capped at 15 and the last is 1.
    EXPECT_EQ(d[0].weight, 15);
    EXPECT_EQ(d[2].weight, 1);
}

TEST(BikeErosionAcc, LongJumpsBetweenSamplesCarryNoDistance) {
    bike_erosion_acc a;
    bike_erosion_reset(&a);
    collected c;
    bike_erosion_sample(&a, 10, 10, 0, 0, 0, EXTENT, collect, &c);
    bike_erosion_sample(&a, 10.6, 10, 0, 0, 1, EXTENT, collect, &c);
    bike_erosion_sample(&a, 11.2, 10, 0, 0, 2, EXTENT, collect, &c); // 1.2 ft: closes
    // 0.6 + 0.6 = 1.2 ft closes a point and keeps the 0.2 beyond one foot.
    EXPECT_NEAR(a.distance, 0.2, 1e-9) << "carried over";
    // A 2.8 ft jump makes 3.0 ft: the point still closes, but no distance is carried.
    bike_erosion_sample(&a, 14.0, 10, 0, 0, 3, EXTENT, collect, &c); // sum >= 2: starts at 0
    EXPECT_EQ(a.distance, 0.0);
    EXPECT_EQ(a.point_count, 2);
}

TEST(BikeErosionAcc, FullStrokesAndWideStrokesAreSentBeforeAppending) {
    bike_erosion_acc a;
    bike_erosion_reset(&a);
    collected c;
    int t = 0;
    // 1.05 ft apart: every sample closes the previous point.
    for (int i = 0; i <= 65; i++, t++)
        bike_erosion_sample(&a, 100 + 1.05 * i * 0.6, 100 + 1.05 * i * 0.8, 0.1, 0.1, t, EXTENT,
                            collect, &c);
    ASSERT_EQ(c.strokes.size(), 1u);
    // The 65th point to close finds a full stroke of 64 points, which is sent first; the new point
    // then stays alone.
    EXPECT_EQ(c.strokes[0].size(), 17u + 4 * 63);
    EXPECT_EQ(a.point_count, 1);
    // Step spread beyond 64 ft: a far point starts a new stroke.
    bike_erosion_reset(&a);
    c.strokes.clear();
    bike_erosion_sample(&a, 100, 100, 0, 0, 0, EXTENT, collect, &c);
    bike_erosion_sample(&a, 101.5, 100, 0, 0, 1, EXTENT, collect, &c);
    bike_erosion_sample(&a, 103.0, 100, 0, 0, 2, EXTENT, collect, &c);
    // The 97 ft step cannot fit within the bounds of the points before it, so those three go out
    // first.
    bike_erosion_sample(&a, 200.0, 100, 0, 0, 3, EXTENT, collect, &c);
    bike_erosion_sample(&a, 200.0, 190, 0, 0, 4, EXTENT, collect, &c);
    ASSERT_EQ(c.strokes.size(), 1u);
    EXPECT_EQ(c.strokes[0].size(), 17u + 4 * 2);
    EXPECT_EQ(a.point_count, 1);
    // Non-finite samples are dropped.
    bike_erosion_sample(&a, NAN, 100, 0, 0, 5, EXTENT, collect, &c);
    // The NaN sample leaves the open point's count at one.
    EXPECT_EQ(a.count, 1);
}

TEST(BikeErosionForce, SampleFromTheContactForce) {
    tiles_type t;
    track_tiles_default_type(&t);
    const tiles_erosion *p = &t.erosion; // lower 50, upper 150, off 10, on 15, slip 0..5 x1..1.5
    bike_erosion_input in = {};
    in.depth = 0.05;
    in.pos[0] = 10, in.pos[2] = 10;
    in.vel[2] = -30;                     // riding toward -z
    in.force[1] = 200, in.force[2] = 90; // braking force on the wheel points backward (+z)
    in.normal[1] = 1;
    in.slip = 0;
    double ex, ez;
    // The 200 along the normal is removed, leaving m = 90; (90 - 50) / (150 - 50) = 0.4 of the way
    // from lower to upper.
    ASSERT_EQ(bike_erosion_force(&in, p, &ex, &ez), 1);
    // m = 90 (normal part removed), q = 0.125 + 0.875 x 0.4.
    EXPECT_NEAR(ez, 0.125 + 0.875 * 0.4, 1e-9);
    EXPECT_NEAR(ex, 0.0, 1e-12);
    // Sliding raises the force by the slip scale up to 1.5.
    in.slip = 10;
    bike_erosion_force(&in, p, &ex, &ez);
    // Slip 10 is past the 0 to 5 range, so the full 1.5 applies: 90 x 1.5 = 135.
    EXPECT_NEAR(ez, 0.125 + 0.875 * (135.0 - 50) / 100, 1e-9);
    // Slow wheels leave no mark; nor does a weak force or no contact.
    in.vel[2] = -5;
    // 5 ft/s is below the off speed of 10.
    EXPECT_EQ(bike_erosion_force(&in, p, &ex, &ez), 0);
    in.vel[2] = -30;
    in.force[2] = 20;
    // 20 is below the lower bound of 50.
    EXPECT_EQ(bike_erosion_force(&in, p, &ex, &ez), 0);
    in.force[2] = 90;
    in.depth = 0;
    EXPECT_EQ(bike_erosion_force(&in, p, &ex, &ez), 0);
    // Lateral scale widens only the sideways part; the front scale scales both.
    in.depth = 0.05;
    in.slip = 0;
    in.force[0] = 60;
    t.erosion.lateral_scale = 2;
    // A doubled sideways part gives (120, 90), of length 150, at the upper bound, so q is 1.
    bike_erosion_force(&in, p, &ex, &ez);
    double mx = 120, mz = 90, m = std::hypot(mx, mz);
    EXPECT_NEAR(ex, mx / m * (0.125 + 0.875 * 1.0), 1e-9);
    t.erosion.lateral_scale = 1;
    t.erosion.front_scale = 0.5;
    in.front = 1;
    in.force[0] = 0;
    bike_erosion_force(&in, p, &ex, &ez);
    // The front wheel's 90 becomes 45 under the 0.5 scale.
    EXPECT_EQ(bike_erosion_force(&in, p, &ex, &ez), 0) << "45 after the front scale: below lower";
}

TEST(BikeErosionQueue, StrokesWaitInOrderAndTheOldestGoWhenFull) {
    bike_erosion_stroke_clear();
    uint8_t b[BIKE_STROKE_MAX_BYTES] = {1};
    // Three more strokes than the queue holds: the three oldest are dropped, so the first taken
    // carries marker 3.
    for (int i = 0; i < BIKE_STROKE_QUEUE + 3; i++) {
        b[9] = (uint8_t)i;
        bike_erosion_stroke_send(nullptr, b, 17);
    }
    EXPECT_EQ(bike_erosion_stroke_pending(), BIKE_STROKE_QUEUE);
    uint8_t out[BIKE_STROKE_MAX_BYTES];
    ASSERT_EQ(bike_erosion_stroke_take(out), 17);
    EXPECT_EQ(out[9], 3);
    // Empty and oversized strokes are not queued, so only the earlier take lowers the count.
    bike_erosion_stroke_send(nullptr, b, 0);
    bike_erosion_stroke_send(nullptr, b, BIKE_STROKE_MAX_BYTES + 1);
    EXPECT_EQ(bike_erosion_stroke_pending(), BIKE_STROKE_QUEUE - 1);
    bike_erosion_stroke_clear();
    // After clear there is nothing to take, and take returns 0.
    EXPECT_EQ(bike_erosion_stroke_take(out), 0);
}
