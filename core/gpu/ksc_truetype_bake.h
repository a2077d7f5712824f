// Glyph atlases from TrueType and OpenType font files, which come from outside: FreeType parses the
// font (checking every table against the file) and rasterises the outlines, in the placement of the
// stb_truetype baker, so atlases keep their layout whichever library drew them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ksc {

// One baked character, laid out as stb_truetype's baked-character record (20 bytes): its rectangle
// in the atlas, the offset of the rectangle's top left from the pen on the baseline, and the advance.
struct BakedGlyph {
    uint16_t x0, y0, x1, y1;
    float xoff, yoff, xadvance;
};

// Bakes `count` characters from code `first` of the font (face 0) at `pixel_height` (ascender to
// descender) into the width x height one-channel atlas, which the caller has cleared: left to right
// from (1, 1), one pixel between glyphs, a new row below the lowest glyph when one does not fit the
// row. Returns the row below the lowest glyph when all fit, minus the number of characters baked
// when one did not fit, and 0 when nothing was baked: the arguments are out of range, the font cannot
// be read, not one glyph of the range can be read, or the first does not fit. `glyphs` (count
// records, or null) receives the records; characters that did not fit keep zero records. `why`
// (when given) receives the reason for a 0, a phrase in lower case, and null otherwise.
int bake_truetype_atlas(const unsigned char* font, size_t size, float pixel_height, uint8_t* pixels,
                        int width, int height, int first, int count, BakedGlyph* glyphs,
                        const char** why = nullptr);

// Pixel heights above this bake nothing: no atlas worth having holds such glyphs.
constexpr float TRUETYPE_MAX_PIXEL_HEIGHT = 16384.0f;

} // namespace ksc
