// gtest assertions for the math value types.
#pragma once

#include "base/ksc_mat4.h"
#include "base/ksc_quat.h"
#include "base/ksc_vec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kstest {

// Component-wise comparison within eps (0 means exactly equal).
inline ::testing::AssertionResult Vec4Near(const ksc::vec4& v, float x, float y, float z, float w,
                                           float eps = 1e-5f) {
    // A NaN component fails, since every comparison with NaN is false; so do two equal infinities,
    // whose difference is NaN.
    if (std::fabs(v.x - x) <= eps && std::fabs(v.y - y) <= eps && std::fabs(v.z - z) <= eps &&
        std::fabs(v.w - w) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << "), expected (" << x << ", " << y
           << ", " << z << ", " << w << ")";
}

// x, y and z within eps; w is not compared.
inline ::testing::AssertionResult Vec3Near(const ksc::vec4& v, float x, float y, float z, float eps = 1e-5f) {
    // Zero on both sides makes w always match, so a failure message shows w as 0 whatever v holds.
    return Vec4Near(ksc::vec4(v.x, v.y, v.z, 0.0f), x, y, z, 0.0f, eps);
}

// The same as non-fatal expectations against a wanted vector.
inline void expect_xyz_near(const ksc::vec4& want, const ksc::vec4& got, float eps = 1e-4f) {
    EXPECT_TRUE(Vec3Near(got, want.x, want.y, want.z, eps));
}

// Here w counts too: (1, 2, 3, 0) does not match (1, 2, 3, 1).
inline void expect_xyzw_near(const ksc::vec4& want, const ksc::vec4& got, float eps = 1e-4f) {
    EXPECT_TRUE(Vec4Near(got, want.x, want.y, want.z, want.w, eps));
}

// Signs matter: q and -q are the same rotation, yet (0, 0, 0, 1) against (0, 0, 0, -1) fails with
// a difference of 2 in w.
inline ::testing::AssertionResult QuatNear(const ksc::quat& q, float x, float y, float z, float w,
                                           float eps = 1e-5f) {
    return Vec4Near(ksc::vec4(q.x, q.y, q.z, q.w), x, y, z, w, eps);
}

// eps is absolute: near 1000 neighbouring floats lie about 6e-5 apart, so the default there
// demands equal elements.
inline ::testing::AssertionResult MatNear(const ksc::mat4& a, const ksc::mat4& b, float eps = 1e-5f) {
    // Written as !(<=) rather than > so that a NaN element is reported as a mismatch.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= eps))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

} // namespace kstest
