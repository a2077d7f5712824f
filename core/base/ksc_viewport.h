// Pixel rectangle of a 3D view.
#pragma once

namespace ksc {

// Plain copyable value whose four ints start at zero, an empty rectangle; set overwrites them
// together and stores any value, negatives included.
class Viewport {
public:
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    Viewport() = default;
    Viewport(const Viewport&) = default;
    Viewport& operator=(const Viewport&) = default;
    virtual ~Viewport() {}

    void set(int x_, int y_, int width_, int height_) {
        x = x_;
        y = y_;
        width = width_;
        height = height_;
    }
};

} // namespace ksc
