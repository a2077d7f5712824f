// kz_utils math and colour rows against values worked out by hand: quaternions from Euler angles,
// vector pairs and look-at, the from-to rotation matrix, RGBA packing, HSV conversions and round
// trips, alignment (0 and alignments that are no power of two included), and the projection of known
// points with a camera of window 0.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_math.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

class UtilsMathTest : public kstest::ApiTest {
protected:
    void expect_numbers(const std::string& call, const std::vector<double>& expected, double tolerance) {
        SCOPED_TRACE(call);
        const std::vector<double> got = numbers_of("return kz_utils." + call);
        ASSERT_EQ(expected.size(), got.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], got[i], tolerance) << "value " << i;
    }
};

constexpr double kHalfRoot2 = 0.70710678;

TEST_F(UtilsMathTest, QuaternionsAndRotationsFromKnownValues) {
    const struct {
        const char* call;
        std::vector<double> expected;
    } cases[] = {
        {"math_quat_from_euler_angles(0, 0, 0)", {0, 0, 0, 1}},
        {"math_quat_from_euler_angles(90, 0, 0)", {kHalfRoot2, 0, 0, kHalfRoot2}},
        {"math_quat_from_euler_angles(0, 90, 0)", {0, kHalfRoot2, 0, kHalfRoot2}},
        {"math_quat_from_euler_angles(0, 0, 90)", {0, 0, kHalfRoot2, kHalfRoot2}},
        {"math_quat_from_euler_angles(0, 0, -180)", {0, 0, -1, 0}},
        // qy(90) x qx(90): z about Z first (none here), then X, then Y.
        {"math_quat_from_euler_angles(90, 90, 0)", {0.5, 0.5, -0.5, 0.5}},
        // X onto Y is a quarter turn about Z; the vectors need not be of unit length.
        {"math_quat_from_vectors_rotation(3, 0, 0, 0, 2, 0)", {0, 0, kHalfRoot2, kHalfRoot2}},
        {"math_quat_from_vectors_rotation(0, 0, 1, 0, 0, 5)", {0, 0, 0, 1}},
        // From (5, 0, 0) towards the origin: the Z axis turned onto -X, a quarter turn about -Y.
        {"math_quat_from_lookat(5, 0, 0, 0, 0, 0, 0, 1, 0)", {0, -kHalfRoot2, 0, kHalfRoot2}},
        // The same view from elsewhere gives the same orientation.
        {"math_quat_from_lookat(7, 3, -2, 2, 3, -2, 0, 1, 0)", {0, -kHalfRoot2, 0, kHalfRoot2}},
        {"math_quat_from_lookat(0, 0, -4, 0, 0, 9, 0, 1, 0)", {0, 0, 0, 1}},
        // Row by row: X onto Y.
        {"math_from_to_rotation_matrix3x3(1, 0, 0, 0, 1, 0)", {0, -1, 0, 1, 0, 0, 0, 0, 1}},
        {"math_from_to_rotation_matrix3x3(0, 0, 1, 0, 0, 1)", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        // Opposite vectors: a half turn that still maps from onto to.
        {"math_from_to_rotation_matrix3x3(1, 0, 0, -1, 0, 0)", {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
    };
    for (const auto& c : cases)
        expect_numbers(c.call, c.expected, 1e-5);
}

TEST_F(UtilsMathTest, PackingAndAlignment) {
    EXPECT_EQ(0xFF008001LL, integer_of("return kz_utils.pack_rgba_u8(255, 0, 128, 1)"));
    // Components are truncated toward zero and keep their low 8 bits; one outside the unsigned range
    // refuses the call with a line.
    EXPECT_EQ(0x07000100LL, integer_of("return kz_utils.pack_rgba_u8(263, 0, 1.9, 0.99)"));
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_utils.pack_rgba_u8(263, -1, 1.9, 0.99)"));
    EXPECT_EQ(1, log.count("*** kz_utils.pack_rgba_u8: argument 2 (-1) lies outside 0 to 4294967295"));
    // Called through pcall, the entry has no name at its call site: the line still names it.
    log.clear();
    ASSERT_TRUE(run("return pcall(kz_utils.pack_rgba_u8, 263, -1, 1, 1)")) << error;
    EXPECT_EQ(1, log.count("*** kz_utils.pack_rgba_u8: argument 2 (-1) lies outside 0 to 4294967295"));
    ASSERT_TRUE(run("return kz_utils.unpack_rgba_u8(kz_utils.pack_rgba_u8(255, 0, 128, 1))")) << error;
    ASSERT_EQ(4u, results.size());
    EXPECT_EQ((std::vector<long long>{255, 0, 128, 1}),
              (std::vector<long long>{results[0].integer, results[1].integer, results[2].integer,
                                      results[3].integer}));
    unsigned char r = 0, a = 0;
    EXPECT_EQ(1, ksl_utils_unpack_rgba(0x11223344u, &r, nullptr, nullptr, &a));
    EXPECT_EQ(0x11, r);
    EXPECT_EQ(0x44, a);

    const struct {
        const char* value;
        const char* alignment;
        long long up, down;
    } cases[] = {
        {"13", "8", 16, 8},
        {"16", "8", 16, 16},
        {"0", "8", 0, 0},
        {"1", "1", 1, 1},
        {"13", "0", 13, 13}, // no alignment: the value as it is
        {"13", "6", 18, 12},
        {"12", "6", 12, 12},
        {"7", "3", 9, 6},
        {"100", "1000", 1000, 0},
        {"2^33 + 1", "4096", 8589938688LL, 8589934592LL}, // the 64-bit rule
    };
    for (const auto& c : cases) {
        const std::string args = std::string("(") + c.value + ", " + c.alignment + ")";
        SCOPED_TRACE(args);
        EXPECT_EQ(c.up, integer_of("return kz_utils.align_up" + args));
        EXPECT_EQ(c.down, integer_of("return kz_utils.align_down" + args));
    }
    EXPECT_EQ(24u, ksl_utils_align_up_u32(17, 12));
    EXPECT_EQ(12u, ksl_utils_align_down_u32(17, 12));
    EXPECT_EQ(32u, ksl_utils_align_up_u32(17, 16));
    EXPECT_EQ(0x100000000ull, ksl_utils_align_up_u64(0xFFFFFFFFull, 256));
}

TEST_F(UtilsMathTest, ColoursFromKnownValuesAndRoundTrips) {
    const struct {
        const char* call;
        std::vector<double> expected;
    } cases[] = {
        {"hsv2rgb(0, 1, 1)", {1, 0, 0}},
        {"hsv2rgb(120, 1, 1)", {0, 1, 0}},
        {"hsv2rgb(240, 1, 0.5)", {0, 0, 0.5}},
        {"hsv2rgb(60, 0.5, 1)", {1, 1, 0.5}},
        {"hsv2rgb(0, 0, 0.25)", {0.25, 0.25, 0.25}},
        {"hsv2rgb(-30, 1, 1)", {0, 0, 0}}, // a negative hue falls in no sector
        {"rgb2hsv(0, 0, 1)", {240, 1, 1}},
        {"rgb2hsv(1, 0, 1)", {300, 1, 1}},
        {"rgb2hsv(0.5, 0.5, 0.5)", {0, 0, 0.5}},
        {"rgb2hsv(1, 0.5, 0)", {30, 1, 1}},
        {"rgb_change_saturation(0.2, 0.4, 0.6, 1)", {0.2, 0.4, 0.6}},
        // Factor 0: the grey of the perceived brightness sqrt(0.299 r^2 + 0.587 g^2 + 0.114 b^2).
        {"rgb_change_saturation(1, 0, 0, 0)", {0.5468089, 0.5468089, 0.5468089}},
        {"rgb_change_saturation(0.2, 0.4, 0.6, 10)", {0, 0.5502870, 1}}, // red and blue clamped
    };
    for (const auto& c : cases)
        expect_numbers(c.call, c.expected, 1e-5);

    for (const char* hsv : {"0, 1, 1", "45, 0.5, 0.8", "200, 0.25, 0.6", "300, 1, 0.1", "359, 0.9, 1"}) {
        SCOPED_TRACE(hsv);
        const std::vector<double> in = numbers_of(std::string("return ") + hsv);
        expect_numbers(std::string("rgb2hsv(kz_utils.hsv2rgb(") + hsv + "))", in, 1e-3);
    }
}

TEST_F(UtilsMathTest, ProjectionOfKnownPoints) {
    // A horizontal field of 90 degrees and an aspect of 2: x = -z and y = -z / 2 reach the edges of
    // the viewport (10, 20, 200 x 100).
    ASSERT_TRUE(run(R"lua(
cam = kz_camera.create_persp_v2(90, 0, 2, 1, 100)
kz_camera.set_position(cam, 0, 0, 0)
kz_camera.set_lookat(cam, 0, 0, -1)
kz_camera.set_viewport(cam, 10, 20, 200, 100)
obj = kz_object.create()
kz_object.set_position(obj, 0, 0, -5)
)lua")) << error;
    const struct {
        const char* call;
        std::vector<double> expected;
    } cases[] = {
        {"project_3d_to_2d_v2(cam, 0, 0, -5, 1)", {110, 70}},
        {"project_3d_to_2d_v2(cam, 5, 0, -5, 1)", {210, 70}}, // divided by w = 5
        {"project_3d_to_2d_v2(cam, -10, 5, -10, 1)", {10, 120}},
        {"project_3d_to_2d_v2(cam, 2.5, -1.25, -5, 1)", {160, 45}},
        {"project_3d_to_2d_v1(cam, obj, 0, 0, 0, 1)", {110, 70}},
        {"project_3d_to_2d_v1(cam, obj, 5, 2.5, 0, 1)", {210, 120}},
        {"project_3d_to_2d_v2(0, 0, 0, -5, 1)", {0, 0}},       // no camera
        {"project_3d_to_2d_v1(cam, 0, 0, 0, 0, 1)", {0, 0}},   // no object
        {"project_3d_to_2d_v1(obj, obj, 0, 0, 0, 1)", {0, 0}}, // an object is no camera
    };
    for (const auto& c : cases)
        expect_numbers(c.call, c.expected, 1e-3);
    float xy[2] = {-1, -1};
    float point[4] = {0, 0, -5, 1};
    EXPECT_EQ(0, ksl_utils_project_3d_to_2d_v2(1, point, nullptr));
    EXPECT_EQ(0, ksl_utils_project_3d_to_2d_v2(1, nullptr, xy));
    EXPECT_EQ(-1, xy[0]);
}

} // namespace
