#include "gpu/ksc_truetype_bake.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <climits>
#include <cmath>
#include <cstring>

namespace ksc {

namespace {

// Scales so that ascender minus descender spans the pixel height, as the stb baker does.
bool set_pixel_height(FT_Face face, float pixel_height) {
    if (face->ascender - face->descender <= 0) return false;
    FT_Size_RequestRec request;
    memset(&request, 0, sizeof(request));
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(std::lround(double(pixel_height) * 64.0));
    return request.height > 0 && FT_Request_Size(face, &request) == 0;
}

// The glyph's pixel box around its outline (y down from the baseline), empty when it has none.
struct Box {
    int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

Box outline_box(const FT_Outline& outline) {
    Box b;
    if (outline.n_points <= 0) return b;
    FT_BBox c;
    FT_Outline_Get_CBox(&outline, &c);
    b.x0 = static_cast<int64_t>(std::floor(double(c.xMin) / 64.0));
    b.x1 = static_cast<int64_t>(std::ceil(double(c.xMax) / 64.0));
    b.y0 = -static_cast<int64_t>(std::ceil(double(c.yMax) / 64.0));
    b.y1 = -static_cast<int64_t>(std::floor(double(c.yMin) / 64.0));
    return b;
}

// Draws the outline, moved so that its box starts at the target's top left; the rasteriser clips
// to the gw x gh target, which lies inside the atlas.
void draw_outline(FT_Library library, FT_Outline* outline, const Box& b, uint8_t* target, int stride) {
    FT_Outline_Translate(outline, static_cast<FT_Pos>(-b.x0 * 64), static_cast<FT_Pos>(b.y1 * 64));
    FT_Bitmap bitmap;
    memset(&bitmap, 0, sizeof(bitmap));
    bitmap.rows = static_cast<unsigned>(b.y1 - b.y0);
    bitmap.width = static_cast<unsigned>(b.x1 - b.x0);
    bitmap.pitch = stride;
    bitmap.buffer = target;
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Get_Bitmap(library, outline, &bitmap);
}

int bake_face(FT_Library library, FT_Face face, uint8_t* pixels, int width, int height, int first, int count,
              BakedGlyph* glyphs, const char** why) {
    // Unhinted, as the stb baker draws: no font program runs.
    const FT_Int32 load_flags = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
    int64_t x = 1, y = 1, bottom = 1;
    bool any_loaded = false;
    for (int i = 0; i < count; ++i) {
        const FT_UInt index =
            FT_Get_Char_Index(face, static_cast<FT_ULong>(first) + static_cast<FT_ULong>(i));
        Box b;
        float advance = 0.0f;
        const bool loaded = FT_Load_Glyph(face, index, load_flags) == 0;
        any_loaded = any_loaded || loaded;
        const bool outlined = loaded && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE;
        if (loaded) advance = static_cast<float>(double(face->glyph->linearHoriAdvance) / 65536.0);
        if (outlined) b = outline_box(face->glyph->outline);
        const int64_t gw = b.x1 - b.x0, gh = b.y1 - b.y0;
        if (x + gw + 1 >= width) {
            y = bottom;
            x = 1;
        }
        if (y + gh + 1 >= height || gw + 2 > width) {
            if (i == 0) *why = "the atlas is too small for the first glyph";
            return -i;
        }
        if (outlined && gw > 0 && gh > 0)
            draw_outline(library, &face->glyph->outline, b, pixels + size_t(y) * size_t(width) + size_t(x),
                         width);
        if (glyphs) {
            BakedGlyph& g = glyphs[i];
            g.x0 = static_cast<uint16_t>(x);
            g.y0 = static_cast<uint16_t>(y);
            g.x1 = static_cast<uint16_t>(x + gw);
            g.y1 = static_cast<uint16_t>(y + gh);
            g.xoff = static_cast<float>(b.x0);
            g.yoff = static_cast<float>(b.y0);
            g.xadvance = advance;
        }
        x += gw + 1;
        if (y + gh + 1 > bottom) bottom = y + gh + 1;
    }
    // Glyph data that cannot be read for a single code of the range is a font in name only.
    if (!any_loaded) {
        *why = "no glyph of the range can be read from the font";
        return 0;
    }
    return static_cast<int>(bottom);
}

} // namespace

int bake_truetype_atlas(const unsigned char* font, size_t size, float pixel_height, uint8_t* pixels,
                        int width, int height, int first, int count, BakedGlyph* glyphs, const char** why) {
    const char* unused = nullptr;
    if (!why) why = &unused;
    *why = nullptr;
    if (glyphs && count > 0) memset(glyphs, 0, sizeof(BakedGlyph) * size_t(count));
    if (!font || size == 0 || size > size_t(LONG_MAX)) {
        *why = "no font data";
        return 0;
    }
    if (!pixels || width <= 0 || height <= 0) {
        *why = "no atlas";
        return 0;
    }
    if (first < 0 || count <= 0) {
        *why = "no character range";
        return 0;
    }
    if (!(pixel_height > 0.0f) || pixel_height > TRUETYPE_MAX_PIXEL_HEIGHT) {
        *why = "the pixel height is out of range";
        return 0;
    }
    FT_Library library;
    if (FT_Init_FreeType(&library) != 0) {
        *why = "the font library cannot start";
        return 0;
    }
    int result = 0;
    FT_Face face;
    if (FT_New_Memory_Face(library, font, static_cast<FT_Long>(size), 0, &face) != 0) {
        *why = "not a font file that can be read (cut, damaged or of another kind)";
    } else {
        // Only the font kinds the stb baker reads: TrueType and OpenType outlines.
        if (!FT_IS_SFNT(face) || !FT_IS_SCALABLE(face))
            *why = "not a TrueType or OpenType outline font";
        else if (!set_pixel_height(face, pixel_height))
            *why = "the font cannot be scaled to the pixel height";
        else
            result = bake_face(library, face, pixels, width, height, first, count, glyphs, why);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return result;
}

} // namespace ksc
