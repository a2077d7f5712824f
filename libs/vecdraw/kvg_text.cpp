// Text of kvg: fonts read through FreeType, glyphs rasterised once into the context's atlas, laid out
// along a line with alignment and letter spacing, measured and drawn as textured quads.
#include "kvg_internal.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kvg {

namespace {

// A glyph that could not be drawn is stored too, with drawn false and the rest zero, so it is not
// rasterised again on each use.
struct Glyph {
    bool drawn;       // has a place in the atlas
    int ax, ay, w, h; // atlas rectangle
    float left, top;  // bitmap offset from the pen, in rasterised pixels
};

// The bytes have to outlive the face, so whoever drops a Font calls FT_Done_Face first.
struct Font {
    std::string name;
    FT_Face face;
    std::vector<unsigned char> data; // the file's bytes, read by FreeType as long as the face lives
};

// Glyphs at or above this size in pixels are not rasterised (they still measure).
const int kMaxGlyphPixels = 256;

} // namespace

// A font's index in fonts is its id, held in State::font and in the glyph keys. Fonts are only
// appended, so an id stays good until fonts_destroy.
struct Fonts {
    FT_Library library = nullptr;
    std::vector<Font> fonts;
    std::unordered_map<unsigned long long, Glyph> glyphs;
    // The next glyph goes at (shelf_x, shelf_y); shelf_h is the tallest glyph of the current row
    // and decides where the next row starts.
    int shelf_x = 0, shelf_y = 0, shelf_h = 0; // the atlas fills in rows, left to right
};

namespace {

// The next code point of UTF-8 text; malformed bytes read as U+FFFD, one byte each.
unsigned next_code_point(const unsigned char*& p) {
    const unsigned c = *p++;
    if (c < 0x80) return c;
    // Lead bytes C0 to DF take one continuation byte, E0 to EF two and F0 to F7 three. A stray
    // continuation byte (80 to BF) or F8 and above gives -1.
    int extra = c >= 0xF0 && c < 0xF8 ? 3 : (c >= 0xE0 ? (c < 0xF0 ? 2 : -1) : (c >= 0xC0 ? 1 : -1));
    if (extra < 0) return 0xFFFD;
    // The mask keeps the payload bits of the lead byte. E2 82 AC has extra = 2, so the mask is
    // 0x0F and cp goes 0x2, 0x82, 0x20AC.
    unsigned cp = c & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        // The offending byte is not consumed, so the next call starts on it. A terminating zero
        // fails this test too, which keeps a cut sequence from running past the end of the string.
        if ((*p & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (*p++ & 0x3F);
    }
    return cp;
}

// Null when no font is selected or the id is out of range. The pointer goes into a vector, so
// adding a font can invalidate it.
Font* current_font(Context* ctx) {
    const int id = state(ctx).font;
    if (!ctx->fonts || id < 0 || id >= static_cast<int>(ctx->fonts->fonts.size())) return nullptr;
    return &ctx->fonts->fonts[static_cast<size_t>(id)];
}

// The raster size for the state's font size under its transform, in whole pixels (0: nothing usable).
int pixel_size(Context* ctx) {
    const State& s = state(ctx);
    const float px = s.font_size * transform_scale(s.xform);
    // Written as a negated comparison so that NaN is refused along with sizes below one pixel.
    if (!(px >= 1.0f)) return 0;
    // The cap comes before the rounding and also keeps the size within the 16 bits it has in the
    // glyph key.
    if (px > 4096.0f) return 4096;
    return static_cast<int>(std::lround(px));
}

// A width of 0 tells FreeType to use the height for both. The size stays set on the face, and
// later glyph loads and metrics depend on it.
bool set_size(FT_Face face, int px) {
    return FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(px)) == 0;
}

// Rasterises a glyph into the atlas, once; a glyph that does not fit stays undrawn.
const Glyph& glyph_of(Context* ctx, int font, FT_Face face, FT_UInt index, int px) {
    Fonts& f = *ctx->fonts;
    // Font id from bit 48, pixel size in bits 32 to 47, glyph index below: the same glyph at two
    // sizes takes two atlas places.
    const unsigned long long key =
        (static_cast<unsigned long long>(font) << 48) | (static_cast<unsigned long long>(px) << 32) | index;
    // References into an unordered_map survive later insertions, so the returned glyph holds until
    // fonts_frame_start clears the map.
    auto found = f.glyphs.find(key);
    if (found != f.glyphs.end()) return found->second;
    Glyph g = {};
    // The face must already be set to px, which layout() does. The bitmap belongs to the face's
    // glyph slot and is overwritten by the next load, so it is uploaded before returning.
    if (px < kMaxGlyphPixels && FT_Load_Glyph(face, index, FT_LOAD_RENDER) == 0) {
        const FT_Bitmap& bm = face->glyph->bitmap;
        const int w = static_cast<int>(bm.width), h = static_cast<int>(bm.rows);
        // The extra 1 is an empty column between neighbours. With shelf_x at 1000, a glyph 30 wide
        // would need 1031 of 1024 columns, so it opens a new row one pixel below the tallest glyph
        // of the old one.
        if (f.shelf_x + w + 1 > ATLAS_SIZE) {
            f.shelf_x = 0;
            f.shelf_y += f.shelf_h + 1;
            f.shelf_h = 0;
        }
        // A space has an empty bitmap and fails here: it takes no atlas room and still advances
        // the pen.
        if (w > 0 && h > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && f.shelf_y + h <= ATLAS_SIZE &&
            w < ATLAS_SIZE) {
            g.drawn = true;
            g.ax = f.shelf_x, g.ay = f.shelf_y, g.w = w, g.h = h;
            g.left = static_cast<float>(face->glyph->bitmap_left);
            // bitmap_top counts upwards from the baseline while y grows downwards, so text_range
            // subtracts it.
            g.top = static_cast<float>(face->glyph->bitmap_top);
            backend_upload_glyph(ctx, g.ax, g.ay, w, h, bm.buffer, bm.pitch);
            f.shelf_x += w + 1;
            if (h > f.shelf_h) f.shelf_h = h;
        }
    }
    return f.glyphs.emplace(key, g).first->second;
}

// y is the baseline. The descender is below it and normally negative, as FreeType reports it.
struct Layout {
    float x, y;    // pen start after alignment, user units
    float advance; // user units
    float ascender, descender;
};

// Loads into the face's shared glyph slot at the size last set. A glyph that fails to load counts
// as zero wide.
float advance_of(FT_Face face, FT_UInt index, float unit) {
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return 0;
    // linearHoriAdvance is 16.16 fixed point: 557056 is 8.5 raster pixels, which at a unit of 1.04
    // makes 8.84 user units. The fraction is kept, so widths do not jump with the pixel grid.
    return static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f * unit;
}

// Measures the text on one line and places its start for the state's alignment.
bool layout(Context* ctx, float x, float y, const char* text, const char* end, Layout* out) {
    Font* font = current_font(ctx);
    const int px = pixel_size(ctx);
    // On failure out is left unset. On success the face is left at size px, and the callers' own
    // glyph loops rely on that.
    if (!font || !px || !text || !set_size(font->face, px)) return false;
    const State& s = state(ctx);
    // Undoes both the transform's scale and the rounding to whole pixels: size 10.4 at scale 1 is
    // rasterised at 10, and a unit of 1.04 brings it back to 10.4.
    const float unit = s.font_size / static_cast<float>(px); // user units per raster pixel
    float advance = 0;
    const unsigned char* stop = reinterpret_cast<const unsigned char*>(end ? end : text + std::strlen(text));
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p < stop && *p;) {
        const FT_UInt index = FT_Get_Char_Index(font->face, next_code_point(p));
        // Spacing follows the last glyph as well, so three glyphs with a spacing of 2 measure 6
        // more.
        advance += advance_of(font->face, index, unit) + s.letter_spacing;
    }
    // These metrics belong to the size set above and are in 1/64 pixel: 960 is 15 pixels.
    const FT_Size_Metrics& m = font->face->size->metrics;
    out->ascender = static_cast<float>(m.ascender) / 64.0f * unit;
    out->descender = static_cast<float>(m.descender) / 64.0f * unit;
    out->advance = advance;
    out->x = x;
    // Centre wins when both flags are set; with neither, x is the left end.
    if (s.align & TEXT_CENTER)
        out->x = x - advance * 0.5f;
    else if (s.align & TEXT_RIGHT)
        out->x = x - advance;
    out->y = y;
    // Moves the baseline so that the chosen edge lands on y. With ascender 12 and descender -4,
    // top gives y + 12, middle y + 4 and bottom y - 4; no vertical flag leaves y as the baseline.
    if (s.align & TEXT_TOP)
        out->y = y + out->ascender;
    else if (s.align & TEXT_MIDDLE)
        out->y = y + (out->ascender + out->descender) * 0.5f;
    else if (s.align & TEXT_BOTTOM)
        out->y = y + out->descender;
    return true;
}

} // namespace

void fonts_frame_start(Context* ctx) {
    Fonts* f = ctx->fonts;
    // The limit is row 768 of 1024: a shelf at 740 with height 30 reaches 770 and triggers the
    // restart.
    if (!f || f->shelf_y + f->shelf_h <= ATLAS_SIZE * 3 / 4) return;
    // The map and the shelf position are reset together, since a surviving entry would point at a
    // place that another glyph then overwrites.
    f->glyphs.clear();
    f->shelf_x = f->shelf_y = f->shelf_h = 0;
}

// When FreeType fails to start, ctx->fonts stays allocated; fonts_destroy copes with that because
// it tests the library on its own.
bool fonts_create(Context* ctx) {
    ctx->fonts = new (std::nothrow) Fonts;
    return ctx->fonts && FT_Init_FreeType(&ctx->fonts->library) == 0;
}

// Faces go before the library, and both before the delete that frees the font bytes they read.
// Clearing the pointer makes a second call harmless.
void fonts_destroy(Context* ctx) {
    if (!ctx->fonts) return;
    for (Font& f : ctx->fonts->fonts)
        FT_Done_Face(f.face);
    if (ctx->fonts->library) FT_Done_FreeType(ctx->fonts->library);
    delete ctx->fonts;
    ctx->fonts = nullptr;
}

// Returns the new font's id, or -1 with the reason in *why. The text in *why means something only
// after -1, as it is filled in before the checks. The bytes are copied, so the caller keeps its
// own buffer.
int create_font_mem(Context* ctx, const char* name, const unsigned char* data, size_t size,
                    const char** why) {
    const char* unused = nullptr;
    // With a stand-by target the assignments below need no null test.
    if (!why) why = &unused;
    *why = "the font name or its bytes are missing";
    if (!ctx->fonts || !name || !data || size == 0) return -1;
    // FreeType takes the length as a signed long.
    if (size > size_t(LONG_MAX)) {
        *why = "the font file is too large";
        return -1;
    }
    std::vector<unsigned char> bytes(data, data + size);
    FT_Face face = nullptr;
    // Index 0 picks the first face when the file is a collection.
    const FT_Error error = FT_New_Memory_Face(ctx->fonts->library, bytes.data(), FT_Long(size), 0, &face);
    if (error != 0) {
        *why = error == FT_Err_Unknown_File_Format ? "not a font file" : "the font file is cut or damaged";
        return -1;
    }
    if (!FT_IS_SCALABLE(face)) {
        // The face has to go before the return destroys the bytes it reads.
        FT_Done_Face(face);
        *why = "not an outline font";
        return -1;
    }
    // The vector's buffer moves with it, so the face keeps reading the same bytes.
    ctx->fonts->fonts.push_back(Font{name, face, std::move(bytes)});
    return static_cast<int>(ctx->fonts->fonts.size() - 1);
}

// With two fonts of one name the one added first is found.
int find_font(Context* ctx, const char* name) {
    if (!ctx->fonts || !name) return -1;
    for (size_t i = 0; i < ctx->fonts->fonts.size(); ++i)
        if (ctx->fonts->fonts[i].name == name) return static_cast<int>(i);
    return -1;
}

void font_size(Context* ctx, float size) {
    state(ctx).font_size = size;
}
// An unknown name selects -1: text then draws nothing and measures 0 until a known font is set.
void font_face(Context* ctx, const char* name) {
    state(ctx).font = find_font(ctx, name);
}
// Replaces the horizontal and vertical flags together.
void text_align(Context* ctx, int align) {
    state(ctx).align = align;
}
void text_letter_spacing(Context* ctx, float spacing) {
    state(ctx).letter_spacing = spacing;
}
// A factor on the font's own line height, applied in text_metrics; it does not affect a single
// line of text.
void text_line_height(Context* ctx, float height) {
    state(ctx).line_height = height;
}

float text_bounds(Context* ctx, float x, float y, const char* text, float* bounds) {
    return text_bounds_range(ctx, x, y, text, nullptr, bounds);
}

// Returns the advance in user units, before the transform; on failure it returns 0 and leaves
// bounds untouched.
float text_bounds_range(Context* ctx, float x, float y, const char* text, const char* end, float* bounds) {
    Layout l;
    if (!layout(ctx, x, y, text, end, &l)) return 0;
    if (bounds) {
        bounds[0] = l.x;
        // The box uses the font's ascender and descender, not the ink of these glyphs. A baseline
        // at 100 with 12 and -4 spans 88 to 104.
        bounds[1] = l.y - l.ascender;
        bounds[2] = l.x + l.advance;
        bounds[3] = l.y - l.descender;
    }
    return l.advance;
}

float text(Context* ctx, float x, float y, const char* text) {
    return text_range(ctx, x, y, text, nullptr);
}

// Returns the x where the pen ends, letter spacing included, or the given x when nothing can be
// laid out.
float text_range(Context* ctx, float x, float y, const char* text, const char* end) {
    Layout l;
    if (!layout(ctx, x, y, text, end, &l)) return x;
    const unsigned char* stop = reinterpret_cast<const unsigned char*>(end ? end : text + std::strlen(text));
    Font* font = current_font(ctx);
    // Same state as in layout(), so the same nonzero size: the division below is sound and the
    // quads match the measured advance.
    const int px = pixel_size(ctx);
    const State& s = state(ctx);
    const float unit = s.font_size / static_cast<float>(px);
    const int id = s.font;
    Call call;
    call.kind = Call::TEXT;
    call.paint = painted(s.fill, s.alpha);
    call.paint.kind = 3;
    for (int i = 0; i < 6; ++i)
        call.scissor_xform[i] = s.scissor_xform[i];
    call.scissor_ext[0] = s.scissor_ext[0];
    call.scissor_ext[1] = s.scissor_ext[1];
    const size_t first = vertex_count(ctx);
    const float inv = 1.0f / static_cast<float>(ATLAS_SIZE);
    float pen = l.x;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p < stop && *p;) {
        const FT_UInt index = FT_Get_Char_Index(font->face, next_code_point(p));
        const float advance = advance_of(font->face, index, unit) + s.letter_spacing;
        const Glyph& g = glyph_of(ctx, id, font->face, index, px);
        if (g.drawn) {
            // Whole raster pixels from the pen keep the glyph crisp at its raster size.
            const float x0 = pen + g.left * unit, y0 = l.y - g.top * unit;
            const float x1 = x0 + static_cast<float>(g.w) * unit, y1 = y0 + static_cast<float>(g.h) * unit;
            // Atlas pixels become texture coordinates from 0 to 1: column 256 is 0.25.
            const float u0 = static_cast<float>(g.ax) * inv, v0 = static_cast<float>(g.ay) * inv;
            const float u1 = static_cast<float>(g.ax + g.w) * inv, v1 = static_cast<float>(g.ay + g.h) * inv;
            // Each corner is transformed on its own, so rotated or skewed text keeps its shape.
            // The quad is then the triangles a b c and b d c.
            const Pt a = apply(s.xform, x0, y0), b = apply(s.xform, x1, y0);
            const Pt c = apply(s.xform, x0, y1), d = apply(s.xform, x1, y1);
            push_vertex(ctx, a.x, a.y, u0, v0);
            push_vertex(ctx, b.x, b.y, u1, v0);
            push_vertex(ctx, c.x, c.y, u0, v1);
            push_vertex(ctx, b.x, b.y, u1, v0);
            push_vertex(ctx, d.x, d.y, u1, v1);
            push_vertex(ctx, c.x, c.y, u0, v1);
        }
        pen += advance;
    }
    call.tris = Range{first, vertex_count(ctx) - first};
    // The whole string is one draw call; text with no drawn glyph, such as spaces, adds none.
    if (call.tris.count) ctx->calls.push_back(call);
    return l.x + l.advance;
}

bool text_metrics(Context* ctx, float* ascender, float* descender, float* line_height) {
    Layout l;
    // The empty string makes layout() set the size and read the font's metrics without measuring a
    // glyph.
    if (!layout(ctx, 0, 0, "", nullptr, &l)) return false;
    if (ascender) *ascender = l.ascender;
    if (descender) *descender = l.descender;
    // The descender is negative, so subtracting it adds: 12 and -4 with a factor of 1.5 give 24.
    if (line_height) *line_height = (l.ascender - l.descender) * state(ctx).line_height;
    return true;
}

// Fills at most max entries and returns how many; further glyphs are dropped. The entries point
// into the caller's text.
int text_glyph_positions(Context* ctx, float x, float y, const char* text, const char* end,
                         GlyphPosition* out, int max) {
    Layout l;
    if (!out || max <= 0 || !layout(ctx, x, y, text, end, &l)) return 0;
    Font* font = current_font(ctx);
    const State& s = state(ctx);
    const float unit = s.font_size / static_cast<float>(pixel_size(ctx));
    const unsigned char* stop = reinterpret_cast<const unsigned char*>(end ? end : text + std::strlen(text));
    float pen = l.x;
    int n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); p < stop && *p && n < max;) {
        const char* at = reinterpret_cast<const char*>(p);
        const FT_UInt index = FT_Get_Char_Index(font->face, next_code_point(p));
        // Spacing is left out of the glyph's own extent and added to the pen only: advances 8 and
        // 6 with spacing 2 give 0 to 8 and 10 to 16.
        const float advance = advance_of(font->face, index, unit);
        out[n++] = GlyphPosition{at, pen, pen, pen + advance};
        pen += advance + s.letter_spacing;
    }
    return n;
}

// Rows point into the text and are not copied. When max rows are filled, the caller goes on from
// the last row's next.
int text_break_lines(Context* ctx, const char* text, const char* end, float width, TextRow* rows, int max) {
    if (!text || !rows || max <= 0) return 0;
    const char* stop = end ? end : text + std::strlen(text);
    int n = 0;
    const char* p = text;
    while (p < stop && n < max) {
        // One row: up to a newline, broken at the last space that keeps it within the width.
        const char* line_end = p;
        while (line_end < stop && *line_end != '\n')
            ++line_end;
        const char* row_end = line_end;
        // Without a usable font the measure is 0, so with a width of zero or more rows end at
        // newlines only.
        if (text_bounds_range(ctx, 0, 0, p, line_end, nullptr) > width) {
            const char* last_fit = nullptr;
            // Each candidate is measured afresh from the row's start, so a long line costs roughly
            // its length times its number of spaces. A space at the very start is no candidate, as
            // it would give an empty row.
            for (const char* q = p; q < line_end; ++q)
                if (*q == ' ' && q > p && text_bounds_range(ctx, 0, 0, p, q, nullptr) <= width) last_fit = q;
            if (last_fit) row_end = last_fit;
        }
        const char* next = row_end;
        // The spaces at a break belong to neither row, so the next one does not start indented.
        while (next < stop && *next == ' ')
            ++next;
        // One newline is consumed per row, so "a\n\nb" gives three rows with an empty one in the
        // middle.
        if (next < stop && *next == '\n' && row_end == line_end) ++next;
        const float w = text_bounds_range(ctx, 0, 0, p, row_end, nullptr);
        rows[n++] = TextRow{p, row_end, next, w, 0, w};
        if (next == p) break;
        p = next;
    }
    return n;
}

void text_box(Context* ctx, float x, float y, float width, const char* text) {
    float lh = 0;
    if (!text || !text_metrics(ctx, nullptr, nullptr, &lh)) return;
    State& s = state(ctx);
    const int align = s.align;
    // Rows are placed by hand below, so text_range must see left alignment or it would shift them
    // a second time. The vertical flags stay in force, and the saved value is put back at the end.
    s.align = (align & ~(TEXT_CENTER | TEXT_RIGHT)) | TEXT_LEFT;
    TextRow rows[4];
    const char* p = text;
    int n;
    // Rows come in batches of four: six rows take a batch of 4, one of 2, and a last call that
    // finds no text and returns 0.
    while ((n = text_break_lines(ctx, p, nullptr, width, rows, 4)) > 0) {
        for (int i = 0; i < n; ++i) {
            float rx = x;
            if (align & TEXT_CENTER)
                rx = x + (width - rows[i].width) * 0.5f;
            else if (align & TEXT_RIGHT)
                rx = x + width - rows[i].width;
            text_range(ctx, rx, y, rows[i].start, rows[i].end);
            y += lh;
        }
        p = rows[n - 1].next;
    }
    s.align = align;
}

void text_box_bounds(Context* ctx, float x, float y, float width, const char* text, float* bounds) {
    float asc = 0, desc = 0, lh = 0;
    if (!bounds) return;
    // Zeroed before the checks, so missing text or an unusable font gives an all-zero box.
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    if (!text || !text_metrics(ctx, &asc, &desc, &lh)) return;
    const int align = state(ctx).align;
    // Vertical placement as in layout(), and rows as in text_box: a change to either has to be
    // made here too, or the box no longer matches what is drawn.
    float baseline = y;
    if (align & TEXT_TOP)
        baseline = y + asc;
    else if (align & TEXT_MIDDLE)
        baseline = y + (asc + desc) * 0.5f;
    else if (align & TEXT_BOTTOM)
        baseline = y + desc;
    const float top = baseline - asc;
    // Starts inside out, at the opposite edges, so that the rows themselves set the extent.
    float minx = x + width, maxx = x;
    int lines = 0;
    TextRow rows[4];
    const char* p = text;
    int n;
    while ((n = text_break_lines(ctx, p, nullptr, width, rows, 4)) > 0) {
        for (int i = 0; i < n; ++i) {
            float rx = x;
            if (align & TEXT_CENTER)
                rx = x + (width - rows[i].width) * 0.5f;
            else if (align & TEXT_RIGHT)
                rx = x + width - rows[i].width;
            minx = rx < minx ? rx : minx;
            maxx = rx + rows[i].width > maxx ? rx + rows[i].width : maxx;
            ++lines;
        }
        p = rows[n - 1].next;
    }
    // Empty text gives a box of no width or height at x.
    bounds[0] = lines ? minx : x;
    bounds[1] = top;
    bounds[2] = lines ? maxx : x;
    // Full line heights are counted, the last row's included: three rows of 16 reach 48 below the
    // top.
    bounds[3] = top + lh * static_cast<float>(lines);
}

} // namespace kvg
