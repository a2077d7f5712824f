// Fonts of the UI's atlas: the atlas is drawn by the UI library's FreeType builder, and every font is
// first read here the way that builder reads it, so that a font it cannot draw is refused with a
// reason instead of stopping the builder.
#pragma once

#include <cstddef>

struct ImFontAtlas;

namespace ksc {

// Pixel sizes above this are refused: their glyphs would not fit the atlas's narrowest texture.
constexpr float IMGUI_FONT_MAX_PIXEL_SIZE = 256.0f;
// Glyph pixels the whole atlas takes at most (a 4096 x 4096 texture).
constexpr unsigned long long IMGUI_ATLAS_MAX_GLYPH_PIXELS = 4096ull * 4096ull;

// Makes `atlas` draw its fonts through FreeType, unhinted (no font program runs).
void imgui_use_freetype_builder(ImFontAtlas* atlas);

// Whether the builder can draw the font (face 0) at `pixel_size` over the UI's default range (U+0020
// to U+00FF). `area` holds the glyph pixels the atlas already takes; the font's are added to it when
// it passes and the total stays within IMGUI_ATLAS_MAX_GLYPH_PIXELS. On refusal, `why` (why_size
// bytes) receives the reason, a phrase in lower case.
bool imgui_font_check(const unsigned char* data, size_t size, float pixel_size, unsigned long long* area,
                      char* why, size_t why_size);

} // namespace ksc
