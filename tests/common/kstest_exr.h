// EXR fixtures written with the EXR library itself.
#pragma once

#include <tinyexr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

// A 16 x 16 one-channel half-float PIZ file in four 8 x 8 tiles, every pixel 1.0 (so the blocks
// compress and are not stored raw). False when the library does not write it.
inline bool write_tiled_piz_exr(const std::string& path) {
    std::vector<uint16_t> half(8 * 8, 0x3C00);
    unsigned char* planes[1] = {reinterpret_cast<unsigned char*>(half.data())};
    EXRTile tiles[4] = {};
    for (int t = 0; t < 4; ++t) {
        tiles[t].offset_x = t % 2;
        tiles[t].offset_y = t / 2;
        tiles[t].width = tiles[t].height = 8;
        tiles[t].images = planes;
    }
    EXRImage image;
    InitEXRImage(&image);
    image.tiles = tiles;
    image.num_tiles = 4;
    image.num_channels = 1;
    image.width = image.height = 16;
    EXRChannelInfo channel = {};
    channel.name[0] = 'Y';
    channel.pixel_type = TINYEXR_PIXELTYPE_HALF;
    int types[1] = {TINYEXR_PIXELTYPE_HALF};
    EXRHeader header;
    InitEXRHeader(&header);
    header.num_channels = 1;
    header.channels = &channel;
    header.pixel_types = header.requested_pixel_types = types;
    header.compression_type = TINYEXR_COMPRESSIONTYPE_PIZ;
    header.tiled = 1;
    header.tile_size_x = header.tile_size_y = 8;
    header.tile_level_mode = TINYEXR_TILE_ONE_LEVEL;
    header.data_window.max_x = header.data_window.max_y = 15; // the writer counts tiles from it
    header.display_window = header.data_window;
    return SaveEXRImageToFile(&image, &header, path.c_str(), nullptr) == TINYEXR_SUCCESS;
}

} // namespace kstest
