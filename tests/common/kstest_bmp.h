// BMP pictures: small ones written byte by byte for fixtures, and the ones the player saves read
// back by the BMP rules.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kstest {

// An uncompressed 24-bit BMP of `width` x `height` grey (0x80) pixels.
inline std::string grey_bmp(unsigned width, unsigned height) {
    const unsigned row = (width * 3 + 3) & ~3u; // padded to 4 bytes
    std::string b = "BM";
    auto put = [&b](unsigned v, int n) {
        for (int i = 0; i < n; ++i)
            b += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put(54 + row * height, 4); // file size
    put(0, 4);
    put(54, 4); // pixel offset
    put(40, 4); // info header size
    put(width, 4);
    put(height, 4); // positive: rows bottom-up
    put(1, 2);      // planes
    put(24, 2);     // bits per pixel
    put(0, 4);      // no compression
    put(row * height, 4);
    put(2835, 4); // 72 dpi
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    b += std::string(row * height, '\x80');
    return b;
}

// A picture the player saved, read by the BMP rules (rows bottom-up when the height is positive).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top-down, three bytes a pixel

    struct Rgb {
        int r, g, b;
    };
    // (x, y) counted from the top-left corner, as a viewer shows the picture.
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }

    // Empty when the bytes are no uncompressed 24- or 32-bit BMP (a 32-bit one may give its channel
    // masks, when they are the usual ones).
    static Picture from_bmp(const std::string& bmp) {
        Picture p;
        if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return p;
        auto i32 = [&bmp](size_t at) {
            int32_t v = 0;
            memcpy(&v, bmp.data() + at, 4);
            return v;
        };
        const int32_t offset = i32(10), width = i32(18), height = i32(22), bits = i32(28) & 0xFFFF;
        if (offset < 54 || width <= 0 || width > 16384 || height == 0 || std::abs(height) > 16384 ||
            (bits != 24 && bits != 32))
            return p;
        const bool masks =
            bits == 32 && i32(30) == 3 && i32(54) == 0xFF0000 && i32(58) == 0xFF00 && i32(62) == 0xFF;
        if (i32(30) != 0 && !masks) return p;
        const int rows = std::abs(height);
        const size_t row = (static_cast<size_t>(width) * static_cast<size_t>(bits / 8) + 3) / 4 * 4;
        if (bmp.size() < static_cast<size_t>(offset) + row * static_cast<size_t>(rows)) return p;
        p.rgb.resize(static_cast<size_t>(width) * static_cast<size_t>(rows) * 3);
        for (int y = 0; y < rows; ++y) {
            const int stored = height > 0 ? rows - 1 - y : y;
            const uint8_t* in =
                reinterpret_cast<const uint8_t*>(bmp.data()) + offset + static_cast<size_t>(stored) * row;
            uint8_t* out = &p.rgb[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
            for (int x = 0; x < width; ++x, in += bits / 8, out += 3) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            }
        }
        p.width = width;
        p.height = rows;
        return p;
    }
};

} // namespace kstest
