// Colour of one back-buffer pixel as an RGB triple, for drawing tests that compare exact colours.
// Include gtest before this header.
#pragma once

#include "ksc_renderer.h"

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

} // namespace kstest
