// The private state of the text object, shared by its bitmap-font and TrueType sources.
#pragma once

#include "gpu/ksc_truetype_bake.h"
#include "text/ksc_font.h"

#include <cstdint>

namespace ksc {

struct Font::FontPriv {
    FontData* font_data = new FontData;
    BmData* batch = nullptr;
    BMCharset* charset = nullptr;
    Texture* charset_texture = nullptr;
    Mesh* bm_mesh = nullptr;
    uint32_t mesh_capacity = 0;
    float scale = 1.0f;
    void* ftgl_data = nullptr;
    bool map_update = false;
    bool dynamic = true;

    // TrueType glyphs: the baked range, its records, the advance of every code and the bitmap until
    // it becomes a texture.
    Mesh* ttf_mesh = nullptr;
    uint32_t ttf_capacity = 0; // characters the TrueType mesh holds
    Texture* glyph_texture = nullptr;
    BakedGlyph* baked = nullptr;
    uint32_t first_char = 0;
    uint32_t num_baked = 0;
    int* advances = nullptr; // MAX_CODES entries, made at the first bake
    uint8_t* bitmap = nullptr;
    float pixel_height = 0.0f;
    int bitmap_width = 0;
    int bitmap_height = 0;
};

} // namespace ksc
