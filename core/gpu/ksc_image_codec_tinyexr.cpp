#include "gpu/ksc_image_codec_tinyexr.h"

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_decoders.h"
#include "base/ksc_utils_file.h"

#include <tinyexr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace ksc {

namespace {

// The reader's message on one log line: line breaks become spaces, trailing ones go.
void one_line(char* out, size_t size, const char* text) {
    snprintf(out, size, "%s", text);
    size_t n = strlen(out);
    while (n > 0 && (out[n - 1] == '\n' || out[n - 1] == '\r' || out[n - 1] == ' '))
        out[--n] = 0;
    for (size_t i = 0; i < n; ++i)
        if (out[i] == '\n' || out[i] == '\r') out[i] = ' ';
}

void log_reader_error(Plugin* codec, const char* file, const char* err) {
    if (err && *err) {
        char text[512];
        one_line(text, sizeof(text), err);
        codec->tracef_error("loading %s failed: %s", file, text);
    } else {
        codec->tracef_error("loading %s failed.", file);
    }
}

// The reader's PIZ step copies a chunk's bitmap (up to 8 KiB) before it checks the chunk's length:
// the file's bytes are followed by that much zeroed room, so that a chunk at the end of a damaged
// file is read from our own memory. The reader is still told the file's true size.
const size_t EXR_READ_SLACK = 8192 + 64;

// No EXR compression gives more than about 1.4 kB per byte read (zlib's 1032 for 4/3 of PXR24).
const uint64_t EXR_MAX_EXPANSION = 2048;

// Scanlines per block for each compression; tiles use the tile size instead.
int64_t exr_lines_per_block(int compression) {
    switch (compression) {
    case TINYEXR_COMPRESSIONTYPE_ZIP:
    case 5: // PXR24
        return 16;
    case TINYEXR_COMPRESSIONTYPE_PIZ:
    case 6: // B44
    case 7: // B44A
        return 32;
    default:
        return 1;
    }
}

int64_t ceil_div(int64_t a, int64_t b) {
    return (a + b - 1) / b;
}

// The reader asserts (and so ends the process) on a "type" attribute it does not know or that
// contradicts the "tiles" attribute, and on a "tiles" attribute that is not 9 bytes long: such
// headers, and headers whose attributes do not frame, are found by walking the attributes as the
// reader frames them, before it parses them.
bool header_attributes_safe(const unsigned char* data, size_t size, bool version_tiled) {
    size_t at = 8; // magic and version
    std::string type;
    bool tiled = false;
    while (at < size && data[at] != 0) {
        const char* p = reinterpret_cast<const char*>(data + at);
        const size_t left = size - at;
        const size_t name_len = strnlen(p, left);
        if (name_len + 1 >= left) return false; // the reader goes on to use such headers
        const size_t type_len = strnlen(p + name_len + 1, left - name_len - 1);
        const size_t head = name_len + 1 + type_len + 1;
        if (head + 4 > left) return false;
        uint32_t len;
        memcpy(&len, p + head, 4); // little-endian, as the file and this host store it
        if (len > left - head - 4) return false;
        const std::string name(p, name_len);
        const char* value = p + head + 4;
        if (version_tiled && name == "tiles") {
            if (len != 9) return false;
            tiled = true;
        } else if (name == "type" && len > 0 && value[0] != 0) {
            // As the reader does: an empty "type" leaves the one before it in force.
            type.assign(value, strnlen(value, len));
        }
        at += head + 4 + len;
    }
    if (at >= size) return false; // no end to the attributes
    if (type.empty()) return true;
    return (type == "scanlineimage" && !tiled) || (type == "tiledimage" && tiled);
}

int32_t read_i32(const unsigned char* p) {
    int32_t v;
    memcpy(&v, p, 4); // little-endian, as the file and this host store it
    return v;
}

// The reader's PIZ decoder takes the bit count of a block's Huffman header as it stands and
// computes with a negative one (a signed overflow). False when the block at `block` (`len` bytes,
// handed to the decoder) would reach it with a negative count; blocks the decoder refuses earlier
// pass. The file's bytes are followed by EXR_READ_SLACK zeroed bytes, so the Huffman header of a
// block at the very end is read from our own memory.
bool piz_block_safe(const unsigned char* block, int32_t len) {
    uint16_t min_non_zero, max_non_zero;
    memcpy(&min_non_zero, block, 2);
    memcpy(&max_non_zero, block + 2, 2);
    if (max_non_zero >= 8192) return true;
    int64_t at = 4 + (min_non_zero <= max_non_zero ? max_non_zero - min_non_zero + 1 : 0);
    const int32_t huffman_len = read_i32(block + at);
    at += 4;
    if (at + huffman_len < 0 || at + huffman_len > len || huffman_len == 0) return true;
    const int32_t im = read_i32(block + at), i_m = read_i32(block + at + 4);
    if (im < 0 || im > 65536 || i_m < 0 || i_m > 65536) return true;
    return read_i32(block + at + 12) >= 0;
}

// Scanline blocks are found as the reader finds them (the offset table, or the blocks one after
// another when an entry is 0); those the reader refuses or takes as stored raw are passed over.
bool piz_scanline_chunks_safe(const unsigned char* data, size_t size, const EXRHeader& h,
                              uint64_t bytes_per_pixel) {
    const int64_t width = int64_t(h.data_window.max_x) - h.data_window.min_x + 1;
    const int64_t height = int64_t(h.data_window.max_y) - h.data_window.min_y + 1;
    const int64_t lines_per_block = exr_lines_per_block(TINYEXR_COMPRESSIONTYPE_PIZ);
    const int64_t blocks = h.chunk_count > 0 ? h.chunk_count : ceil_div(height, lines_per_block);
    const uint64_t table = uint64_t(h.header_len) + 8;
    std::vector<uint64_t> offsets;
    bool reconstruct = false;
    for (int64_t b = 0; b < blocks; ++b) {
        const uint64_t at = table + uint64_t(b) * 8;
        if (at + 8 >= size) return true; // the reader refuses the table
        uint64_t offset;
        memcpy(&offset, data + at, 8);
        if (offset >= size) return true;
        if (offset == 0) reconstruct = true;
        offsets.push_back(offset);
    }
    if (reconstruct) {
        uint64_t at = table + uint64_t(blocks) * 8;
        for (uint64_t& offset : offsets) {
            if (at + 8 >= size) return true;
            uint32_t len;
            memcpy(&len, data + at + 4, 4);
            if (len >= size) return true;
            offset = at;
            at += uint64_t(len) + 8;
        }
    }
    for (const uint64_t offset : offsets) {
        if (offset + 8 > size) continue;
        const int32_t line_no = read_i32(data + offset);
        const int32_t len = read_i32(data + offset + 4);
        if (len <= 0 || uint64_t(len) > size - (offset + 8)) continue;
        if (line_no > (2 << 20) || line_no < -(2 << 20)) continue;
        const int64_t lines =
            std::min<int64_t>(line_no + lines_per_block, int64_t(h.data_window.max_y) + 1) - line_no;
        if (lines <= 0 || int64_t(line_no) - h.data_window.min_y < 0) continue;
        if (uint64_t(len) == uint64_t(width) * uint64_t(lines) * bytes_per_pixel) continue; // stored raw
        if (!piz_block_safe(data + offset + 8, len)) return false;
    }
    return true;
}

// The number of levels along one side, as the reader counts them: one, or down to a single pixel
// halving each time (rounded down or up).
int64_t exr_levels(int64_t size, int level_mode, int rounding) {
    if (level_mode == TINYEXR_TILE_ONE_LEVEL) return 1;
    int64_t levels = 1;
    for (int64_t s = size; s > 1; ++levels)
        s = rounding == TINYEXR_TILE_ROUND_UP ? (s + 1) / 2 : s / 2;
    return levels;
}

// A level's size along one side, as the reader works it out.
int64_t exr_level_size(int64_t size, int64_t level, int rounding) {
    const int64_t b = int64_t(1) << level;
    int64_t s = size / b;
    if (rounding == TINYEXR_TILE_ROUND_UP && s * b < size) ++s;
    return std::max<int64_t>(s, 1);
}

// One level's grid of tiles and the index of its first entry in the offset table.
struct TileGrid {
    int64_t across, down, first;
};

// The levels of a tiled picture in the reader's order: level index lx (one level, mipmaps) or
// lx + ly * levels_x (ripmaps).
std::vector<TileGrid> tile_grids(const EXRHeader& h, int64_t width, int64_t height, int64_t* levels_x) {
    const int mode = h.tile_level_mode, rounding = h.tile_rounding_mode;
    const bool ripmap = mode == TINYEXR_TILE_RIPMAP_LEVELS;
    *levels_x = exr_levels(ripmap ? width : std::max(width, height), mode, rounding);
    const int64_t levels_y = ripmap ? exr_levels(height, mode, rounding) : 1;
    std::vector<TileGrid> grids;
    int64_t first = 0;
    for (int64_t ly = 0; ly < levels_y; ++ly)
        for (int64_t lx = 0; lx < *levels_x; ++lx) {
            const TileGrid g{ceil_div(exr_level_size(width, lx, rounding), h.tile_size_x),
                             ceil_div(exr_level_size(height, ripmap ? ly : lx, rounding), h.tile_size_y),
                             first};
            grids.push_back(g);
            first += g.across * g.down;
        }
    return grids;
}

// The grid a tile header names, as the reader accepts it when it rebuilds the offset table; null
// for a tile it does not accept (which ends its rebuilding).
const TileGrid* grid_of_tile(const EXRHeader& h, const std::vector<TileGrid>& grids, int64_t levels_x,
                             int32_t tile_x, int32_t tile_y, int32_t level_x, int32_t level_y) {
    if (tile_x < 0 || tile_y < 0 || level_x < 0 || level_y < 0) return nullptr;
    const int64_t levels_y = int64_t(grids.size()) / levels_x;
    int64_t index = 0;
    if (h.tile_level_mode == TINYEXR_TILE_ONE_LEVEL) {
        if (level_x != 0 || level_y != 0) return nullptr;
    } else if (h.tile_level_mode == TINYEXR_TILE_MIPMAP_LEVELS) {
        if (level_x >= levels_x || level_y >= levels_x) return nullptr;
        index = level_x;
    } else {
        if (level_x >= levels_x || level_y >= levels_y) return nullptr;
        index = level_x + int64_t(level_y) * levels_x;
    }
    const TileGrid& g = grids[size_t(index)];
    return tile_x < g.across && tile_y < g.down ? &g : nullptr;
}

// Tiles are found as the reader finds them: every entry of the offset table (the tiles of every
// level) points at a tile header (tile and level coordinates, length) and its block. When an entry
// is not above 0 the reader rebuilds the table by walking the tile headers that follow it, without
// looking at the file's end: a walk that would leave the file makes the file fail. The reader
// multiplies a tile's coordinates by the tile size in int before it checks them, so a tile whose
// coordinates are negative or take that product past int makes the file fail too (no valid file
// has one). For PIZ, so does a block the reader would decode with a negative bit count; tiles the
// reader refuses and blocks stored raw are passed over. Null when the tiles are safe to read, else
// what is wrong.
const char* tiles_damage(const unsigned char* data, size_t size, const EXRHeader& h,
                         uint64_t bytes_per_pixel) {
    const int64_t width = int64_t(h.data_window.max_x) - h.data_window.min_x + 1;
    const int64_t height = int64_t(h.data_window.max_y) - h.data_window.min_y + 1;
    const int64_t tx = h.tile_size_x, ty = h.tile_size_y;
    if (tx <= 0 || ty <= 0) return nullptr; // the reader refuses the header
    int64_t levels_x = 1;
    const std::vector<TileGrid> grids = tile_grids(h, width, height, &levels_x);
    const int64_t entries = grids.back().first + grids.back().across * grids.back().down;
    const uint64_t table = uint64_t(h.header_len) + 8;
    if (table + uint64_t(entries) * 8 >= size) return nullptr; // the reader refuses the table
    std::vector<uint64_t> offsets(size_t(entries), 0);
    bool rebuild = false;
    for (int64_t e = 0; e < entries; ++e) {
        memcpy(&offsets[size_t(e)], data + table + uint64_t(e) * 8, 8);
        if (int64_t(offsets[size_t(e)]) <= 0) rebuild = true;
    }
    if (rebuild) {
        uint64_t marker = table + uint64_t(entries) * 8;
        for (int64_t e = 0; e < entries; ++e) {
            if (marker > size || size - marker < 20) return "the tile table is damaged";
            const unsigned char* p = data + marker;
            const TileGrid* g = grid_of_tile(h, grids, levels_x, read_i32(p), read_i32(p + 4),
                                             read_i32(p + 8), read_i32(p + 12));
            if (!g) break;
            offsets[size_t(g->first + int64_t(read_i32(p + 4)) * g->across + read_i32(p))] = marker;
            const int64_t next = int64_t(marker) + 20 + read_i32(p + 16);
            if (next < 0) return "the tile table is damaged";
            marker = uint64_t(next);
        }
    }
    for (const uint64_t offset : offsets) {
        if (offset >= size || size - offset < 20) continue;
        const int32_t tile_x = read_i32(data + offset), tile_y = read_i32(data + offset + 4);
        if (tile_x < 0 || tile_y < 0 || (int64_t(tile_x) + 1) * tx > INT32_MAX ||
            (int64_t(tile_y) + 1) * ty > INT32_MAX)
            return "a tile is damaged";
        if (h.compression_type != TINYEXR_COMPRESSIONTYPE_PIZ) continue;
        const int32_t level_x = read_i32(data + offset + 8), level_y = read_i32(data + offset + 12);
        const int32_t len = read_i32(data + offset + 16);
        if (len < 2 || uint64_t(len) > size - (offset + 20)) continue;
        if (level_x < 0 || level_x >= 32 || level_y < 0 || level_y >= 32) continue;
        const int64_t level_w = exr_level_size(width, level_x, h.tile_rounding_mode);
        const int64_t level_h = exr_level_size(height, level_y, h.tile_rounding_mode);
        if (tx * tile_x > level_w || ty * tile_y > level_h) continue;
        const int64_t w = (int64_t(tile_x) + 1) * tx >= level_w ? level_w - int64_t(tile_x) * tx : tx;
        const int64_t lines = (int64_t(tile_y) + 1) * ty >= level_h ? level_h - int64_t(tile_y) * ty : ty;
        if (w <= 0 || lines <= 0) continue;
        if (uint64_t(len) == uint64_t(w) * uint64_t(lines) * bytes_per_pixel) continue; // stored raw
        if (!piz_block_safe(data + offset + 20, len)) return "a PIZ block is damaged";
    }
    return nullptr;
}

// Reads and checks the header before the reader allocates anything for the picture: a size above
// the limits is refused, and so is one that the file's bytes cannot hold. Sizes are formed in 64
// bits. Failures are logged with the file's name; the header is the caller's to free either way.
bool read_header(Plugin* codec, const char* file, const unsigned char* data, size_t size, EXRHeader* header) {
    EXRVersion version;
    if (ParseEXRVersionFromMemory(&version, data, size) != TINYEXR_SUCCESS) {
        codec->tracef_error("loading %s failed: not an EXR file", file);
        return false;
    }
    if (version.multipart || version.non_image) {
        codec->tracef_error("loading %s failed: multi-part and deep images are not read", file);
        return false;
    }
    if (!header_attributes_safe(data, size, version.tiled != 0)) {
        codec->tracef_error("loading %s failed: the header is damaged", file);
        return false;
    }
    const char* err = nullptr;
    if (ParseEXRHeaderFromMemory(header, &version, data, size, &err) != TINYEXR_SUCCESS) {
        log_reader_error(codec, file, err);
        if (err) FreeEXRErrorMessage(err);
        return false;
    }
    // The reader asserts on a level mode it does not know, and counts levels and sizes them with two
    // different readings of a rounding mode other than down or up.
    if (header->tiled && (header->tile_level_mode < TINYEXR_TILE_ONE_LEVEL ||
                          header->tile_level_mode > TINYEXR_TILE_RIPMAP_LEVELS ||
                          (header->tile_rounding_mode != TINYEXR_TILE_ROUND_DOWN &&
                           header->tile_rounding_mode != TINYEXR_TILE_ROUND_UP))) {
        codec->tracef_error("loading %s failed: the header is damaged", file);
        return false;
    }
    const int64_t w = int64_t(header->data_window.max_x) - header->data_window.min_x + 1;
    const int64_t h = int64_t(header->data_window.max_y) - header->data_window.min_y + 1;
    if (!image_size_allowed(w, h)) {
        codec->tracef_error("loading %s refused: %lld x %lld pixels is above the limit of %u x %u", file,
                            static_cast<long long>(w), static_cast<long long>(h), IMAGE_MAX_SIDE,
                            IMAGE_MAX_SIDE);
        return false;
    }
    uint64_t bytes_per_pixel = 0;
    for (int i = 0; i < header->num_channels; ++i)
        bytes_per_pixel += header->pixel_types[i] == TINYEXR_PIXELTYPE_HALF ? 2 : 4;
    const bool tiled = header->tiled != 0;
    bool fits = header->num_channels > 0 && header->num_channels <= 1024 &&
                (!tiled || image_size_allowed(header->tile_size_x, header->tile_size_y));
    if (fits) {
        const int64_t blocks = tiled ? ceil_div(w, header->tile_size_x) * ceil_div(h, header->tile_size_y)
                                     : ceil_div(h, exr_lines_per_block(header->compression_type));
        // Every block has an 8-byte entry in the offset table, and no block expands beyond what its
        // compression can give.
        // The reader sizes its offset table by a chunk count in the header where there is one.
        fits = uint64_t(blocks) * 8 <= size && uint64_t(std::max(header->chunk_count, 0)) * 8 <= size &&
               uint64_t(w) * uint64_t(h) * bytes_per_pixel <= uint64_t(size) * EXR_MAX_EXPANSION;
    }
    if (!fits) {
        codec->tracef_error("loading %s failed: the header declares more than the file holds", file);
        return false;
    }
    const char* damage = nullptr;
    if (tiled)
        damage = tiles_damage(data, size, *header, bytes_per_pixel);
    else if (header->compression_type == TINYEXR_COMPRESSIONTYPE_PIZ &&
             !piz_scanline_chunks_safe(data, size, *header, bytes_per_pixel))
        damage = "a PIZ block is damaged";
    if (damage) {
        codec->tracef_error("loading %s failed: %s", file, damage);
        return false;
    }
    return true;
}

float sample(unsigned char* const* channels, int c, size_t index) {
    float v;
    memcpy(&v, channels[c] + index * sizeof(float), sizeof(float)); // FLOAT and UINT samples alike
    return v;
}

// Where RGBA comes from, as the reader's whole-file loader takes it: a one-channel picture fills all
// four, others need R, G and B, and alpha is 1 where the file has none (-1). Null when the picture
// has them all, else why not.
const char* rgba_channels(const EXRHeader& header, const EXRImage& exr, int index[4]) {
    index[0] = index[1] = index[2] = index[3] = -1;
    if (header.num_channels == 1) {
        index[0] = index[1] = index[2] = index[3] = 0;
    } else {
        static const char* const names[4] = {"R", "G", "B", "A"};
        for (int c = 0; c < header.num_channels; ++c)
            for (int k = 0; k < 4; ++k)
                if (strcmp(header.channels[c].name, names[k]) == 0) index[k] = c;
        if (index[0] < 0) return "R channel not found";
        if (index[1] < 0) return "G channel not found";
        if (index[2] < 0) return "B channel not found";
    }
    if (!header.tiled) {
        if (!exr.images) return "no pixel data";
        for (int k = 0; k < 4; ++k)
            if (index[k] >= 0 && !exr.images[index[k]]) return "no pixel data";
    }
    return nullptr;
}

// The channels as RGBA floats into `out` of w x h pixels; tiles of the first level are placed by
// their tile coordinates, and what lies outside the picture is left out.
void copy_rgba(const EXRHeader& header, const EXRImage& exr, const int index[4], float* out, size_t w,
               size_t h) {
    auto put = [&](unsigned char* const* src, size_t from, size_t to) {
        for (int k = 0; k < 4; ++k)
            out[to * 4 + size_t(k)] = index[k] >= 0 ? sample(src, index[k], from) : 1.0f;
    };
    if (!header.tiled) {
        for (size_t i = 0; i < w * h; ++i)
            put(exr.images, i, i);
        return;
    }
    const int64_t tw = header.tile_size_x, th = header.tile_size_y;
    for (int t = 0; t < exr.num_tiles; ++t) {
        const EXRTile& tile = exr.tiles[t];
        if (!tile.images || tile.level_x != 0 || tile.level_y != 0) continue;
        bool complete = true;
        for (int k = 0; k < 4; ++k)
            if (index[k] >= 0 && !tile.images[index[k]]) complete = false;
        if (!complete) continue;
        for (int64_t j = 0; j < th; ++j)
            for (int64_t i = 0; i < tw; ++i) {
                const int64_t x = int64_t(tile.offset_x) * tw + i, y = int64_t(tile.offset_y) * th + j;
                if (x < 0 || y < 0 || x >= int64_t(w) || y >= int64_t(h)) continue;
                put(tile.images, size_t(i + j * tw), size_t(x) + size_t(y) * w);
            }
    }
}

// The reader's steps one by one, so that whatever it made is freed on every path.
bool decode_exr(Plugin* codec, Image* image, const char* file, const unsigned char* data, size_t size) {
    EXRHeader header;
    InitEXRHeader(&header);
    if (!read_header(codec, file, data, size, &header)) {
        FreeEXRHeader(&header);
        return false;
    }
    for (int i = 0; i < header.num_channels; ++i)
        if (header.pixel_types[i] == TINYEXR_PIXELTYPE_HALF)
            header.requested_pixel_types[i] = TINYEXR_PIXELTYPE_FLOAT;
    EXRImage exr;
    InitEXRImage(&exr);
    // After a failed decode the reader frees the picture itself, by this count, and leaves its
    // pointers dangling: it is freed here only after a success.
    exr.num_channels = header.num_channels;
    const char* err = nullptr;
    int index[4];
    const char* why = nullptr;
    const bool decoded = LoadEXRImageFromMemory(&exr, &header, data, size, &err) == TINYEXR_SUCCESS;
    bool ok = decoded;
    if (!ok) {
        log_reader_error(codec, file, err);
    } else if (!image_size_allowed(exr.width, exr.height)) {
        codec->tracef_error("loading %s failed: empty image", file);
        ok = false;
    } else if ((why = rgba_channels(header, exr, index)) != nullptr) {
        codec->tracef_error("loading %s failed: %s", file, why);
        ok = false;
    } else if (!image->create(uint32_t(exr.width), uint32_t(exr.height), 1, PIXEL_FORMAT_RGBA_F32,
                              header.tiled != 0, true)) {
        codec->tracef_error("loading %s failed: no memory for %d x %d pixels", file, exr.width, exr.height);
        ok = false;
    } else {
        // Tiles that the file leaves out stay zero.
        copy_rgba(header, exr, index, image->get_f32_ptr(), size_t(exr.width), size_t(exr.height));
        codec->tracef("EXR image (%s) loaded - Size: %d x %d", file, exr.width, exr.height);
    }
    if (err) FreeEXRErrorMessage(err);
    if (decoded) FreeEXRImage(&exr);
    FreeEXRHeader(&header);
    return ok;
}

} // namespace

ImageCodecTinyEXR::ImageCodecTinyEXR() {
    set_type(PLUGIN_TYPE_IMAGE_CODEC);
    set_name("tinyexr");
    set_description("EXR image loader.");
    set_author("Kestrun");
    char info[128];
    snprintf(info, sizeof(info), "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    set_build_info(info);
    set_version(0, 1, 0);
}

ImageCodecTinyEXR::~ImageCodecTinyEXR() {}

int ImageCodecTinyEXR::initialize() {
    if (!is_initialized()) Plugin::initialize();
    return 1;
}

int ImageCodecTinyEXR::terminate() {
    if (is_initialized()) Plugin::terminate();
    return 1;
}

bool ImageCodecTinyEXR::load_image_from_file(Image* image, const char* file, bool, PIXEL_FORMAT) {
    if (!image || !file || !*file) return false;
    unsigned int size = 0;
    unsigned char* content = utils::file_content_read(file, &size);
    unsigned char* data =
        content ? new (std::nothrow) unsigned char[size_t(size) + EXR_READ_SLACK]() : nullptr;
    if (!data) {
        utils::file_content_free(content);
        tracef_error("loading %s failed: cannot read the file", file);
        return false;
    }
    memcpy(data, content, size);
    utils::file_content_free(content);
    bool ok = false;
    // The reader is C++ and may throw: nothing of it passes this point.
    try {
        ok = decode_exr(this, image, file, data, size);
    } catch (const std::exception& e) {
        tracef_error("loading %s failed: %s", file, e.what());
    } catch (...) {
        tracef_error("loading %s failed.", file);
    }
    delete[] data;
    return ok;
}

bool ImageCodecTinyEXR::load_image_from_memory(Image*, unsigned char*, unsigned, bool, PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::load_hdr_image_from_file(Image*, const char*, bool, PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::load_hdr_image_from_memory(Image*, unsigned char*, unsigned, bool, PIXEL_FORMAT) {
    return false;
}

bool ImageCodecTinyEXR::save_image_to_file(Image*, const char*, const char*, const char*) {
    return false;
}

bool ImageCodecTinyEXR::free_image_resources(Image*) {
    return true;
}

} // namespace ksc
