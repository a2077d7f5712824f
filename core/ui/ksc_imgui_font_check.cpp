// The UI atlas's fonts read as its FreeType builder reads them: the builder stops the process on a
// glyph it cannot draw and fails the whole atlas on a face it cannot open, so each font is tried here
// first, with the builder's own steps and flags.
#include "ui/ksc_imgui_font_check.h"

#include <imgui.h>
#include <imgui_freetype.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ksc {

namespace {

const unsigned kBuilderFlags = ImGuiFreeTypeBuilderFlags_NoHinting;
// The builder's load flags for kBuilderFlags.
const FT_Int32 kLoadFlags = FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING | FT_LOAD_TARGET_NORMAL;
// The narrowest atlas texture is 512 pixels wide; a glyph and its padding must fit across it.
const unsigned kMaxGlyphSide = 500;
// The builder draws each glyph into a scratch block of 256 KiB at 4 bytes a pixel, and writes past it
// for a larger one. It draws at the pixel size alone: oversampling is the other builder's.
const unsigned long long kMaxGlyphPixels = 256ull * 1024ull / 4ull;
const unsigned kFirstCode = 0x20, kLastCode = 0xFF;

// The builder asks for the pixel size cut to a whole number, as ascender to descender.
bool set_size(FT_Face face, unsigned pixels) {
    FT_Size_RequestRec request;
    memset(&request, 0, sizeof request);
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = static_cast<FT_Long>(pixels) * 64;
    return FT_Request_Size(face, &request) == 0;
}

// Draws every glyph of the range as the builder does; false with the reason at the first it cannot.
bool draw_range(FT_Face face, unsigned long long* glyph_pixels, unsigned* drawn, char* why, size_t why_size) {
    for (unsigned code = kFirstCode; code <= kLastCode; ++code) {
        const FT_UInt index = FT_Get_Char_Index(face, code);
        // Codes without a glyph, and glyphs that do not load, the builder leaves out.
        if (index == 0 || FT_Load_Glyph(face, index, kLoadFlags) != 0) continue;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
            snprintf(why, why_size, "the glyph of U+%04X is no outline", code);
            return false;
        }
        // Measured before it is drawn: a giant glyph would take the memory of its bitmap.
        FT_BBox box;
        FT_Outline_Get_CBox(&slot->outline, &box);
        const long long bw = (static_cast<long long>(box.xMax) - box.xMin) / 64 + 2;
        const long long bh = (static_cast<long long>(box.yMax) - box.yMin) / 64 + 2;
        if (bw > kMaxGlyphSide || bh > kMaxGlyphSide) {
            snprintf(why, why_size, "the glyph of U+%04X is about %lld x %lld pixels, more than %u x %u",
                     code, bw, bh, kMaxGlyphSide, kMaxGlyphSide);
            return false;
        }
        if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0 ||
            slot->bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) {
            snprintf(why, why_size, "the glyph of U+%04X cannot be drawn", code);
            return false;
        }
        const unsigned w = slot->bitmap.width, h = slot->bitmap.rows;
        if (w > kMaxGlyphSide || h > kMaxGlyphSide) {
            snprintf(why, why_size, "the glyph of U+%04X is %u x %u pixels, more than %u x %u", code, w, h,
                     kMaxGlyphSide, kMaxGlyphSide);
            return false;
        }
        if (static_cast<unsigned long long>(w) * h > kMaxGlyphPixels) {
            snprintf(why, why_size,
                     "the glyph of U+%04X is %u x %u pixels, more than the %llu pixels of one glyph", code, w,
                     h, kMaxGlyphPixels);
            return false;
        }
        *glyph_pixels += (w + 1ull) * (h + 1ull);
        ++*drawn;
    }
    return true;
}

bool check_face(FT_Face face, unsigned pixels, unsigned long long* area, char* why, size_t why_size) {
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0) {
        snprintf(why, why_size, "the font has no Unicode character map");
        return false;
    }
    if (!FT_IS_SCALABLE(face)) {
        snprintf(why, why_size, "not an outline font");
        return false;
    }
    if (!set_size(face, pixels)) {
        snprintf(why, why_size, "the font cannot be scaled to %u pixels", pixels);
        return false;
    }
    unsigned long long glyph_pixels = 0;
    unsigned drawn = 0;
    if (!draw_range(face, &glyph_pixels, &drawn, why, why_size)) return false;
    if (drawn == 0) {
        snprintf(why, why_size, "no glyph of U+%04X to U+%04X can be drawn", kFirstCode, kLastCode);
        return false;
    }
    if (*area + glyph_pixels > IMGUI_ATLAS_MAX_GLYPH_PIXELS) {
        snprintf(why, why_size, "the UI font atlas would hold more than %llu glyph pixels",
                 IMGUI_ATLAS_MAX_GLYPH_PIXELS);
        return false;
    }
    *area += glyph_pixels;
    return true;
}

} // namespace

void imgui_use_freetype_builder(ImFontAtlas* atlas) {
    atlas->FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas->FontBuilderFlags = kBuilderFlags;
}

bool imgui_font_check(const unsigned char* data, size_t size, float pixel_size, unsigned long long* area,
                      char* why, size_t why_size) {
    if (!(pixel_size >= 1.0f) || pixel_size > IMGUI_FONT_MAX_PIXEL_SIZE) {
        snprintf(why, why_size, "the pixel size %g is outside 1 to %g", double(pixel_size),
                 double(IMGUI_FONT_MAX_PIXEL_SIZE));
        return false;
    }
    // The builder hands FreeType the size as a 32-bit count.
    if (!data || size == 0 || size > size_t(INT32_MAX)) {
        snprintf(why, why_size, "there is no font data");
        return false;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        snprintf(why, why_size, "the font library cannot start");
        return false;
    }
    FT_Face face = nullptr;
    bool ok = false;
    if (FT_New_Memory_Face(library, data, static_cast<FT_Long>(size), 0, &face) != 0) {
        snprintf(why, why_size, "not a font file that can be read (cut, damaged or of another kind)");
    } else {
        ok = check_face(face, static_cast<unsigned>(pixel_size), area, why, why_size);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ok;
}

} // namespace ksc
