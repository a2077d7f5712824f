// gtest assertions for the math value types.
#pragma once

#include "ksc_mat4.h"
#include "ksc_quat.h"
#include "ksc_vec.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kstest {

// Component-wise comparison within eps (0 means exactly equal).
inline ::testing::AssertionResult Vec4Near(const ksc::vec4& v, float x, float y, float z, float w,
                                           float eps = 1e-5f) {
    if (std::fabs(v.x - x) <= eps && std::fabs(v.y - y) <= eps && std::fabs(v.z - z) <= eps &&
        std::fabs(v.w - w) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << v.x << ", " << v.y << ", " << v.z << ", " << v.w
                                         << "), expected (" << x << ", " << y << ", " << z << ", " << w << ")";
}

inline ::testing::AssertionResult QuatNear(const ksc::quat& q, float x, float y, float z, float w,
                                           float eps = 1e-5f) {
    return Vec4Near(ksc::vec4(q.x, q.y, q.z, q.w), x, y, z, w, eps);
}

inline ::testing::AssertionResult MatNear(const ksc::mat4& a, const ksc::mat4& b, float eps = 1e-5f) {
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a.m[i] - b.m[i]) <= eps))
            return ::testing::AssertionFailure() << "element " << i << ": " << a.m[i] << " vs " << b.m[i];
    return ::testing::AssertionSuccess();
}

} // namespace kstest
