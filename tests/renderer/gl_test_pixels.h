// Reading back what a drawing test drew: RGB pixels of the back buffer and a window of a given GL
// version and size. Include gtest before this header.
#pragma once

#include "gl_test_window.h"
#include "gpu/ksc_renderer.h"

#include <ostream>

namespace kstest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Pixel (x, y) of the back buffer, y counted from the bottom row.
inline Rgb pixel_rgb(ksc::Renderer* r, int x, int y) {
    unsigned char px[4] = {};
    EXPECT_EQ(1, r->get_color_buffer_v2(px, x, y, 1, 1));
    return Rgb{px[0], px[1], px[2]};
}

inline GLWindowOptions gl_window(int major, int minor, int width, int height) {
    GLWindowOptions o;
    o.gl_major = major;
    o.gl_minor = minor;
    o.width = width;
    o.height = height;
    return o;
}

} // namespace kstest
