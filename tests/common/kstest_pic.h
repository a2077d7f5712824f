// Softimage PIC pictures written byte by byte (the codec writes none).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

namespace kstest {

struct PicPacket {
    uint8_t type;    // 0 uncompressed, 1 pure runs, 2 mixed runs
    uint8_t channel; // 0x80 red, 0x40 green, 0x20 blue, 0x10 alpha
};

// The header of a w x h picture and its chained packets of 8-bit channels; the pixels follow.
inline std::string pic_header(uint16_t w, uint16_t h, std::initializer_list<PicPacket> packets) {
    std::string pic("\x53\x80\xF6\x34", 4);
    pic += std::string(4, '\0'); // version
    pic += std::string(80, ' '); // comment
    pic += "PICT";
    pic += char(w >> 8);
    pic += char(w & 0xFF);
    pic += char(h >> 8);
    pic += char(h & 0xFF);
    pic += std::string("\x3F\x80\x00\x00", 4); // ratio 1.0
    pic += std::string("\x00\x03\x00\x00", 4); // both fields, pad
    size_t left = packets.size();
    for (const PicPacket& p : packets) {
        pic += char(--left ? 1 : 0);
        pic += char(8);
        pic += char(p.type);
        pic += char(p.channel);
    }
    return pic;
}

// A 4 x 3 picture: in each row, colour in a raw run of two pixels (10y+1 ... 10y+6) and a repeat of
// two (10y+7, 10y+8, 10y+9), alpha 200+y in one pure run.
inline std::string pic_picture() {
    std::string pic = pic_header(4, 3, {{2, 0xE0}, {1, 0x10}});
    for (int y = 0; y < 3; ++y) {
        pic += char(1);
        for (int i = 1; i <= 6; ++i)
            pic += char(10 * y + i);
        pic += char(0x81);
        for (int i = 7; i <= 9; ++i)
            pic += char(10 * y + i);
        pic += char(4);
        pic += char(200 + y);
    }
    return pic;
}

} // namespace kstest
