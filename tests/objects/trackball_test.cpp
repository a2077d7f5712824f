#include <gtest/gtest.h>

#include "kstest_math.h"
#include "base/ksc_trackball.h"

#include <cmath>
#include <string>

using kstest::QuatNear;
using kstest::Vec4Near;

namespace {

::testing::AssertionResult Vec3Near(const ksc::vec3& v, float x, float y, float z, float eps = 1e-3f) {
    return Vec4Near(ksc::vec4(v), x, y, z, 1.0f, eps);
}

} // namespace

TEST(Trackball, UnsetTrackballMapsEverythingToZero) {
    ksc::Trackball unset;
    EXPECT_TRUE(Vec3Near(unset.getVector(10, 20), 0, 0, 0, 0.0f));
    EXPECT_TRUE(QuatNear(unset.getRotationQuaternion(1, 2, 30, 40), 0, 0, 0, 1, 1e-6f));

    // A zero width or height also answers zero, whatever the radius.
    ksc::Trackball t(100.0f, 200, 200);
    t.setScreenSize(0, 200);
    EXPECT_TRUE(Vec3Near(t.getVector(50, 50), 0, 0, 0, 0.0f));
    t.setScreenSize(200, 0);
    EXPECT_TRUE(Vec3Near(t.getVector(50, 50), 0, 0, 0, 0.0f));
}

TEST(Trackball, ArcMappingOfWindowPositions) {
    ksc::Trackball t(100.0f, 200, 200);
    const float s1 = 100.0f * std::sin(1.0f), c1 = 100.0f * std::cos(1.0f);
    struct Case {
        int x, y;
        float vx, vy, vz;
    };
    const Case cases[] = {
        {100, 100, 0, 0, 100}, // the centre is the sphere's pole
        {200, 100, s1, 0, c1}, // 100 pixels right is an arc of one radian
        {100, 0, 0, s1, c1},   // window y grows downward, the sphere's y upward
        {0, 100, -s1, 0, c1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        EXPECT_TRUE(Vec3Near(t.getVector(k.x, k.y), k.vx, k.vy, k.vz));
    }
    ksc::vec3 u = t.getUnitVector(200, 100);
    EXPECT_NEAR(1.0f, u.length(), 1e-6f);

    // set keeps the mode and moves the centre with the new size.
    t.set(50.0f, 400, 100);
    EXPECT_TRUE(Vec3Near(t.getVector(200, 50), 0, 0, 50));
}

TEST(Trackball, ProjectionMappingJoinsSphereAndSheet) {
    ksc::Trackball t(100.0f, 200, 200);
    const float r = std::sqrt(7500.0f); // 86.6
    struct Case {
        float x, y;
        float vx, vy, vz;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 100},                                        // on the sphere
        {30, 40, 30, 40, r},                                      // still on the sphere (d below r^2 / 2)
        {100, 0, r, 0, 50},                                       // on the sheet
        {0, -100, 0, -r, 50},                                     // on the sheet straight down: the sign of y
        {-60, -80, -std::sqrt(2700.0f), -std::sqrt(4800.0f), 50}, // on the sheet, the sign of x
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        EXPECT_TRUE(Vec3Near(t.getVectorWithProject(k.x, k.y), k.vx, k.vy, k.vz));
    }
}

TEST(Trackball, RotationTurnsTheSecondPointOntoTheFirst) {
    ksc::Trackball t(100.0f, 200, 200);
    EXPECT_TRUE(QuatNear(t.getRotationQuaternion(130, 70, 130, 70), 0, 0, 0, 1, 1e-6f));
    const int pairs[][4] = {{100, 100, 150, 100}, {60, 140, 120, 90}, {180, 30, 20, 170}};
    for (const auto& p : pairs) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1] << " <- " << p[2] << "," << p[3]);
        ksc::quat q = t.getRotationQuaternion(p[0], p[1], p[2], p[3]);
        ksc::vec3 from = t.getUnitVector(p[2], p[3]), to = t.getUnitVector(p[0], p[1]);
        EXPECT_TRUE(Vec3Near(q * from, to.x, to.y, to.z, 1e-5f));
    }
}

TEST(Trackball, ClampKeepsCoordinatesOnePixelInside) {
    ksc::Trackball t(10.0f, 200, 100);
    struct Case {
        float in, x, y;
    };
    const Case cases[] = {{-500, -99, -49}, {500, 99, 49}, {100, 99, 49}, {-50, -50, -49}, {20, 20, 20}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in);
        EXPECT_FLOAT_EQ(k.x, t.clampX(k.in));
        EXPECT_FLOAT_EQ(k.y, t.clampY(k.in));
    }
}

TEST(Trackball, CopiesAndPrintsItsState) {
    ksc::Trackball t(100.0f, 200, 100);
    ksc::Trackball copy(t);
    ksc::Trackball assigned;
    assigned = t;
    t.set(1.0f, 2, 2); // the copies keep their own state
    EXPECT_TRUE(Vec3Near(copy.getVector(100, 50), 0, 0, 100));
    EXPECT_TRUE(Vec3Near(assigned.getVector(100, 50), 0, 0, 100));

    testing::internal::CaptureStdout();
    copy.printSelf();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("===== Trackball =====\n     Radius: 100\nScreen Size: (200, 100)\n       Mode: ARC\n\n", out);
}
