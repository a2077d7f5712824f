// Immediate-mode shapes and pixel reads for tests of fixed pipeline state on compatibility contexts.
// Include gtest before this header.
#pragma once

#include "gl_test_window.h"

#include <GL/gl.h>

#include <cstdlib>
#include <ostream>
#include <vector>

namespace kstest {

struct Rgba {
    int r, g, b, a;
};

inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Every channel within tolerance; blending and interpolation round either way.
inline ::testing::AssertionResult RgbaNear(const Rgba& got, const Rgba& want, int tolerance = 2) {
    if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
        std::abs(got.b - want.b) <= tolerance && std::abs(got.a - want.a) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << got << ", expected " << want;
}

// The back-buffer pixel at window coordinates (x, y), read through the renderer.
inline Rgba pixel(ksc::Renderer* r, int x, int y) {
    unsigned char px[4] = {0, 0, 0, 0};
    EXPECT_EQ(r->get_color_buffer_v2(px, x, y, 1, 1), 1);
    return Rgba{px[0], px[1], px[2], px[3]};
}

// An axis-aligned rectangle in normalised device coordinates at depth z, counter-clockwise.
inline void draw_rect(float x0, float y0, float x1, float y1, float z, float r, float g, float b, float a) {
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, z);
    glVertex3f(x1, y0, z);
    glVertex3f(x1, y1, z);
    glVertex3f(x0, y1, z);
    glEnd();
}

// A triangle covering the middle of the viewport, wound counter-clockwise or clockwise as seen.
inline void draw_centre_triangle(bool ccw, float r, float g, float b) {
    glColor4f(r, g, b, 1.0f);
    glBegin(GL_TRIANGLES);
    glVertex3f(-0.9f, -0.9f, 0.0f);
    if (ccw) {
        glVertex3f(0.9f, -0.9f, 0.0f);
        glVertex3f(0.0f, 0.9f, 0.0f);
    } else {
        glVertex3f(0.0f, 0.9f, 0.0f);
        glVertex3f(0.9f, -0.9f, 0.0f);
    }
    glEnd();
}

inline int gl_int(GLenum name) {
    GLint v[16] = {0};
    glGetIntegerv(name, v);
    return v[0];
}

inline float gl_float(GLenum name) {
    GLfloat v[16] = {0};
    glGetFloatv(name, v);
    return v[0];
}

// The first `count` floats GL answers for `name` (16 read, so matrices fit).
inline std::vector<float> gl_floats(GLenum name, int count = 16) {
    std::vector<float> v(16, 0.0f);
    glGetFloatv(name, v.data());
    v.resize(count);
    return v;
}

inline std::vector<float> floats_of(const ksc::mat4& m) {
    return std::vector<float>(m.ptr(), m.ptr() + 16);
}

// A matrix whose elements are base, base + 1, ... base + 15: every element tells where it went.
inline ksc::mat4 sample_matrix(float base) {
    ksc::mat4 m;
    for (int i = 0; i < 16; ++i)
        m.m[i] = base + static_cast<float>(i);
    return m;
}

// A compatibility context of the given version: immediate mode and the newer state alike.
inline GLWindowOptions compat_context(int major, int minor) {
    GLWindowOptions o;
    o.gl_major = major;
    o.gl_minor = minor;
    return o;
}

} // namespace kstest
