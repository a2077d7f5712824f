// TrueType glyphs of the text object: a baked range of codes, its advances, its texture and the text
// mesh filled from the string batch.
#include "text/ksc_font.h"

#include "base/ksc_log.h"
#include "base/ksc_utils_c_numbers.h"
#include "base/ksc_utils_file.h"
#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_vertex.h"
#include "gpu/ksc_pixel_format.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "meshes/ksc_mesh.h"
#include "text/ksc_font_record.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace ksc {

namespace {

// Glyph bitmaps larger than this are refused: 64 MB of coverage is far past any atlas in use.
const int64_t kMaxBitmapBytes = int64_t(8192) * 8192;
// Font files read whole are held to this size.
const long kMaxFontFileBytes = 64L * 1024 * 1024;

// Corners in pixels with y growing downward, so (x0, y0) is the top left, and s and t as fractions
// of the atlas from 0 to 1.
struct BakedQuad {
    float x0, y0, x1, y1, s0, t0, s1, t1;
};

// The quad of a baked glyph with the pen at (px, py), pixel-aligned (OpenGL fill rule); advances
// the pen.
BakedQuad baked_quad(const BakedGlyph& g, int width, int height, float& px, float py) {
    // Rounding to whole pixels lands the atlas texels on screen pixels. With px 10.3 and xoff 1,
    // rx is floor(11.8) = 11, and a glyph 8 texels wide ends at 19.
    const float rx = std::floor(px + g.xoff + 0.5f), ry = std::floor(py + g.yoff + 0.5f);
    BakedQuad q;
    q.x0 = rx;
    q.y0 = ry;
    q.x1 = rx + float(g.x1 - g.x0);
    q.y1 = ry + float(g.y1 - g.y0);
    q.s0 = g.x0 / float(width);
    q.t0 = g.y0 / float(height);
    q.s1 = g.x1 / float(width);
    q.t1 = g.y1 / float(height);
    // The pen itself keeps its fraction: an advance of 8.4 takes it from 10.3 to 18.7, so rounding
    // errors do not pile up along a line.
    px += g.xadvance;
    return q;
}

// One line for a font that is refused, naming it and the reason; always 0.
int refuse(const char* source, const char* format, ...) __attribute__((format(printf, 2, 3)));
int refuse(const char* source, const char* format, ...) {
    char reason[256];
    va_list args;
    va_start(args, format);
    utils::c_vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    LogMgr::get()->tracef_error("*** font %s refused: %s", source, reason);
    return 0;
}

// Only a regular file within the cap is read (a FIFO, folder or device is refused); a file that
// cannot be had is refused with its reason.
bool read_whole_file(const char* path, std::vector<unsigned char>& out) {
    unsigned size = 0;
    char why[512] = "";
    unsigned char* bytes =
        utils::file_content_read_capped(path, kMaxFontFileBytes, &size, false, why, sizeof(why));
    // The bytes are copied into out before the reader's buffer is freed. A failed read leaves out
    // as the caller passed it, so callers hand in an empty vector.
    if (bytes) out.assign(bytes, bytes + size);
    utils::file_content_free(bytes);
    // An empty reason with no bytes means the read worked but found nothing, hence the fallback
    // text.
    if (out.empty()) refuse(path, "%s", why[0] ? why : "the file is empty");
    return !out.empty();
}

} // namespace

// Bakes 256 codes from 32, that is 32 to 287, or fewer if the advance table ends sooner.
int Font::stbttf_load_font_texture(Renderer* renderer, const char* path, float pixel_height, int width,
                                   int height) {
    return stbttf_load_font_texture_v2(renderer, path, pixel_height, width, height, 32, 256);
}

int Font::stbttf_load_font_texture_v2(Renderer* renderer, const char* path, float pixel_height, int width,
                                      int height, int first_char, int num_chars) {
    // A null path returns 0 without a log line, unlike the other refusals, since there is no name
    // to report.
    if (!path) return 0;
    std::vector<unsigned char> data;
    if (!read_whole_file(path, data)) return 0;
    // The path goes along as the source, so a refusal names the file. The file's bytes live just
    // until this call returns.
    return stbttf_load_font_texture_from_memory_v2(renderer, data.data(), unsigned(data.size()), pixel_height,
                                                   width, height, first_char, num_chars, path);
}

int Font::stbttf_load_font_texture_from_memory(Renderer* renderer, const unsigned char* buffer,
                                               unsigned int size, float pixel_height, int width, int height) {
    return stbttf_load_font_texture_from_memory_v2(renderer, buffer, size, pixel_height, width, height, 32,
                                                   256);
}

// Checks the arguments, bakes into fresh buffers and replaces the font's state after the bake has
// succeeded, so a refused font leaves the earlier glyphs and range in place. The glyph texture is
// not touched here: stbttf_build_font_texture or stbttf_add_layer_to_texture_2d_array must follow
// to take the new bitmap to a texture.
int Font::stbttf_load_font_texture_from_memory_v2(Renderer*, const unsigned char* buffer, unsigned int size,
                                                  float pixel_height, int width, int height, int first_char,
                                                  int num_chars, const char* source) {
    char in_memory[48];
    if (!source) {
        snprintf(in_memory, sizeof in_memory, "in memory (%u bytes)", size);
        source = in_memory;
    }
    if (!buffer || size == 0) return refuse(source, "there is no font data");
    // The product is taken in 64 bits because two large sides, such as 65536 x 65536, do not fit
    // an int. An atlas of exactly 8192 x 8192 passes.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxBitmapBytes)
        return refuse(source, "the atlas size %d x %d is outside 1 x 1 to %lld pixels", width, height,
                      static_cast<long long>(kMaxBitmapBytes));
    if (first_char < 0 || unsigned(first_char) >= MAX_CODES)
        return refuse(source, "the first character %d is outside 0 to %u", first_char, MAX_CODES - 1);
    if (num_chars <= 0) return refuse(source, "the character count %d is not above 0", num_chars);
    // The negated comparison also refuses NaN, which a plain "<= 0" test would let through.
    if (!(pixel_height > 0.0f) || pixel_height > TRUETYPE_MAX_PIXEL_HEIGHT)
        return refuse(source, "the pixel height %g is outside 0 (excluded) to %g", double(pixel_height),
                      double(TRUETYPE_MAX_PIXEL_HEIGHT));
    // The advance table has one entry per code: the range stops at its end.
    const unsigned count = unsigned(num_chars) > MAX_CODES - unsigned(first_char)
                               ? MAX_CODES - unsigned(first_char)
                               : unsigned(num_chars);
    FontPriv& f = *_font;
    // The records and the bitmap are zeroed and belong to this call until the bake succeeds; each
    // failure path below frees both. The advance table belongs to the font and is kept from bake
    // to bake, so it is not freed on those paths.
    BakedGlyph* records = new (std::nothrow) BakedGlyph[count]();
    uint8_t* bitmap = new (std::nothrow) uint8_t[size_t(width) * size_t(height)]();
    if (!f.advances) f.advances = new (std::nothrow) int[MAX_CODES]();
    if (!records || !bitmap || !f.advances) {
        delete[] records;
        delete[] bitmap;
        return refuse(source, "there is no memory for a %d x %d atlas", width, height);
    }
    const char* why = nullptr;
    // A partial bake (the atlas filled up) keeps the glyphs that fit; nothing baked is no font.
    if (bake_truetype_atlas(buffer, size, pixel_height, bitmap, width, height, first_char, int(count),
                            records, &why) == 0) {
        delete[] records;
        delete[] bitmap;
        return refuse(source, "%s", why ? why : "nothing was baked");
    }
    // From here nothing can fail: the old buffers go and the records, range and atlas size change
    // together. baked_quad divides by the stored size, so records from one bake must not be mixed
    // with the size of another.
    delete[] f.baked;
    delete[] f.bitmap;
    f.baked = records;
    f.first_char = unsigned(first_char);
    f.num_baked = count;
    f.bitmap = bitmap;
    f.pixel_height = pixel_height;
    f.bitmap_width = width;
    f.bitmap_height = height;
    // Must come after the fields above, since it reads the new records and range.
    stbtt_update_glyph_sizes();
    return 1;
}

// Fills the advance table by laying out each glyph with the pen at 0 and rounding where the pen
// ends: 7.6 gives 8, 7.4 gives 7. The mesh moves its pen by the unrounded advance, so a summed
// width can differ from the drawn one: three glyphs of 7.6 measure 24 but are drawn across 22.8.
// Widths also leave out the font's scale.
int Font::stbtt_update_glyph_sizes() {
    FontPriv& f = *_font;
    if (!f.baked || !f.advances) return 0;
    for (unsigned i = 0; i < f.num_baked; ++i) {
        float pen = 0.0f;
        baked_quad(f.baked[i], f.bitmap_width, f.bitmap_height, pen, 0.0f);
        f.advances[f.first_char + i] = int(unsigned(pen + 0.5f));
    }
    return 1;
}

// Turns the baked bitmap into the glyph texture and uses the bitmap up, so a second call returns 0
// until the next bake.
int Font::stbttf_build_font_texture(Renderer* renderer, unsigned int texture_unit) {
    FontPriv& f = *_font;
    if (!f.bitmap || !renderer) return 0;
    Texture* t = TextureMgr::get()->create_texture_2d_from_raw_memory(
        f.bitmap, unsigned(f.bitmap_width), unsigned(f.bitmap_height), PIXEL_FORMAT_R_U8);
    // Freed whether or not the texture was made: after a failure here the font must be baked again
    // before another try.
    delete[] f.bitmap;
    f.bitmap = nullptr;
    if (!t) return 0;
    t->gen_mipmaps(false);
    t->set_gpu_compression_state(false);
    // If the upload fails the new texture is dropped and the previous glyph texture stays in use.
    if (!t->upload(renderer, texture_unit, true)) {
        TextureMgr::get()->release_texture(renderer, t, nullptr);
        return 0;
    }
    // The old texture goes after the new one has uploaded. This call also clears glyph_texture, so
    // it has to come before the assignment below.
    stbttf_release_font_texture(renderer);
    // The font's own reference, given back in stbttf_release_font_texture.
    t->add_ref();
    f.glyph_texture = t;
    return 1;
}

// The other way to use up the bitmap: it fills one layer of the caller's array texture and leaves
// glyph_texture alone. A mismatch in size or format returns 0 and keeps the bitmap for another
// try; once the copy has been attempted the bitmap is gone, whatever the result.
int Font::stbttf_add_layer_to_texture_2d_array(Renderer* renderer, Texture* array_texture,
                                               unsigned int layer) {
    FontPriv& f = *_font;
    if (!array_texture || !f.bitmap || !renderer) return 0;
    // The layer must have the bitmap's size and one byte a pixel, or the copy would read past it.
    if (array_texture->get_width() != unsigned(f.bitmap_width) ||
        array_texture->get_height() != unsigned(f.bitmap_height) ||
        array_texture->get_pixel_format() != PIXEL_FORMAT_R_U8)
        return 0;
    const int r =
        TextureMgr::get()->load_texture_2d_array_layer_from_raw_memory(array_texture, layer, f.bitmap);
    delete[] f.bitmap;
    f.bitmap = nullptr;
    return r;
}

// Gives back the font's reference and returns 1 even when there is no texture to release.
int Font::stbttf_release_font_texture(Renderer* renderer) {
    Texture* t = _font->glyph_texture;
    _font->glyph_texture = nullptr;
    if (!t) return 1;
    t->remove_ref();
    // A count above 1 after the font's reference is gone means the texture is still held
    // elsewhere, so it is left alone.
    if (t->get_ref() <= 1) TextureMgr::get()->release_texture(renderer, t, nullptr);
    return 1;
}

Texture* Font::stbttf_get_font_texture() const {
    return _font->glyph_texture;
}

// Null before the first bake and again once a texture or an array layer has taken the bitmap.
const unsigned char* Font::stbttf_get_bitmap() const {
    return _font->bitmap;
}

// Codes past the table, and any code before the first bake, count as 0, so the width functions can
// add up results without checks of their own.
int Font::stbttf_get_glyph_advance(unsigned int code) const {
    return _font->advances && code < MAX_CODES ? _font->advances[code] : 0;
}

unsigned int Font::stbttf_get_first_char() const {
    return _font->first_char;
}

unsigned int Font::stbttf_get_num_chars() const {
    return _font->num_baked;
}

// ---- Widths ----

unsigned int Font::stbttf_get_string_width_v1(const char* text) const {
    if (!text) return 0;
    unsigned w = 0;
    // Bytes are read as unsigned: 0xE9 in a signed char would be -23, turn into a huge code and
    // measure 0. Each byte is one code, so UTF-8 sequences are not decoded.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        w += unsigned(stbttf_get_glyph_advance(*p));
    return w;
}

unsigned int Font::stbttf_get_string_width_w1(const wchar_t* wtext) const {
    if (!wtext) return 0;
    unsigned w = 0;
    // Codes are cut to 16 bits as in stbtt_update_vb, so the code measured is the one drawn:
    // 0x1F600 is looked up as 0xF600.
    for (const wchar_t* p = wtext; *p; ++p)
        w += unsigned(stbttf_get_glyph_advance(unsigned(*p) & 0xFFFFu));
    return w;
}

// Measures string i of the batch and stores the result in its width field. A nonzero wtext_len
// selects the wide text over the narrow one, the same choice the mesh update makes.
unsigned int Font::stbttf_get_string_width_v2(unsigned int i) {
    BmData* b = _font->batch;
    if (i >= b->num_strings) return 0;
    bm_string& s = b->at(i);
    unsigned w = 0;
    if (s.wtext_len) {
        for (uint32_t c = 0; c < s.wtext_len; ++c)
            w += unsigned(stbttf_get_glyph_advance(unsigned(s.wtext[c]) & 0xFFFFu));
    } else {
        w = stbttf_get_string_width_v1(s.text.c_str());
    }
    s.width = w;
    return w;
}

// ---- The TrueType text mesh ----

int Font::stbttf_alloc_vb(Renderer* renderer, unsigned int num_chars) {
    FontPriv& f = *_font;
    // Capacity does not shrink: a mesh that already holds enough characters is kept.
    if (f.ttf_mesh && f.ttf_capacity >= num_chars) return 1;
    if (!f.baked) return 0;
    // At least 512 characters, and 512 to spare above that, so growing text does not reallocate at
    // each step: 512 gives 512, 513 gives 1025.
    uint32_t capacity = 512;
    if (num_chars > capacity) capacity = num_chars + 512;
    if (f.ttf_mesh) {
        // The GPU buffer is dropped before the mesh data that describes it is freed.
        if (renderer) renderer->vertex_buffer_gcore_kill(f.ttf_mesh->get_mesh_data());
        f.ttf_mesh->free_mesh_data();
    } else {
        f.ttf_mesh = new (std::nothrow) Mesh;
        if (!f.ttf_mesh) return 0;
    }
    // Zero until the new vertices exist, so a failure below leaves a mesh that counts as empty and
    // a later call tries again.
    f.ttf_capacity = 0;
    GeometryCore* g = f.ttf_mesh->get_mesh_data();
    MeshDataVertexAttribsAllocParams* current = f.ttf_mesh->get_vertex_alloc_params();
    if (!g || !current) return 0;
    g->set_vertex_buffer_usage(BUFFER_OBJECT_USAGE(4));
    MeshDataVertexAttribsAllocParams params(*current);
    // stbtt_update_vb writes whole Vertex structs one after another, which needs a single
    // interleaved array.
    params.alloc_params.use_separate_arrays = false;
    // Two triangles without shared vertices take 6 vertices a character: 512 characters need 3072.
    params.set_num_vertices(capacity * 6);
    f.ttf_mesh->set_vertex_alloc_params(params);
    if (!f.ttf_mesh->alloc_vertex_data()) return 0;
    f.ttf_capacity = capacity;
    if (renderer && renderer->get_api_type() == KSC_API3D_OPENGL) {
        GeometryDrawHold hold(g);
        f.ttf_mesh->render_geometry_prepare(renderer);
        f.ttf_mesh->render_geometry_finish(renderer);
    } else if (renderer && renderer->get_api_type() == 5) {
        renderer->vertex_buffer_gcore_upload(nullptr, g);
    }
    return 1;
}

// Drops the GPU buffer but keeps the Mesh object. The zero capacity makes the next update with
// text allocate again.
int Font::stbttf_free_vb(Renderer* renderer) {
    _font->ttf_capacity = 0;
    if (renderer && _font->ttf_mesh) renderer->vertex_buffer_gcore_kill(_font->ttf_mesh->get_mesh_data());
    return 1;
}

namespace {

const vec4 kNoOffset(0.0f, 0.0f, 0.0f, 0.0f), kOne(1.0f, 1.0f, 1.0f, 1.0f);

// Position and pen carried from string to string: one without new_run goes on where the previous
// string ended, so a line can be made of pieces with different colors.
struct Run {
    float X = -1.0f, Y = -1.0f, Z = -1.0f;
    float px = -1.0f, py = -1.0f;
};

// Writes the two triangles of a quad. Baked quads have y growing downward and the mesh upward, so
// y is subtracted: with run.Y at 100, a top edge at -12 lands at 112. The offset's w is added to
// the usual 1.
void glyph_vertices(Vertex* v, const BakedQuad& q, const Run& run, const vec4& offset, const vec4& color) {
    const float xs[6] = {q.x0, q.x0, q.x1, q.x1, q.x0, q.x1};
    const float ys[6] = {q.y1, q.y0, q.y1, q.y1, q.y0, q.y0};
    const float ss[6] = {q.s0, q.s0, q.s1, q.s1, q.s0, q.s1};
    const float ts[6] = {q.t1, q.t0, q.t1, q.t1, q.t0, q.t0};
    for (int k = 0; k < 6; ++k) {
        v[k].position =
            vec4(run.X + xs[k] + offset.x, run.Y - ys[k] + offset.y, run.Z + offset.z, 1.0f + offset.w);
        v[k].uv0.x = ss[k];
        v[k].uv0.y = ts[k];
        v[k].color = color;
    }
}

} // namespace

// Rewrites the text mesh from the strings in the batch, six vertices a character, either into the
// mapped GPU buffer or into the mesh's own copy. No characters counts as success and leaves the
// mesh and its draw range as they were.
int Font::stbtt_update_vb(Renderer* renderer, bool map) {
    FontPriv& f = *_font;
    BmData* b = f.batch;
    const uint32_t n = bm_get_num_chars();
    if (n == 0) return 1;
    // The mesh can be too small even when the batch's count says otherwise, for instance after
    // stbttf_free_vb set the capacity to 0, so both are checked.
    if (b->ttf_chars_allocated < n || !f.ttf_mesh || f.ttf_capacity < n) {
        stbttf_alloc_vb(renderer, n);
        b->ttf_chars_allocated = n;
    }
    if (!f.ttf_mesh || !f.baked) return 0;
    GeometryCore* g = f.ttf_mesh->get_mesh_data();
    // The loop below steps through the buffer by sizeof(Vertex); any other element size would put
    // the writes in the wrong places.
    if (!g || g->get_vertex_elt_size() != sizeof(Vertex)) return 0;
    // Never more quads than the mesh has vertices for, whatever the counts say.
    const uint32_t room = g->get_num_vertices() / 6 < n ? g->get_num_vertices() / 6 : n;
    g->set_vertex_draw_range(0, int(room * 6));
    Vertex* mapped = nullptr;
    if (map && renderer)
        mapped = static_cast<Vertex*>(renderer->vertex_buffer_map(g->get_gl_vertex_buffer_name()));
    // Until the text mesh has a GPU buffer to map (before its first draw) a mapped update writes the
    // mesh's own copy, sent at the draw, as a plain one does: the first update in any mode shows the text.
    Vertex* out = mapped ? mapped : g->get_vertex_ptr();
    if (!out) return 0;

    Run run;
    uint32_t cursor = 0;
    for (uint32_t i = 0; i < b->num_strings && cursor < room; ++i) {
        const bm_string& s = b->at(i);
        // A new run restarts the pen at 0; its position is added later, in glyph_vertices, so the
        // pixel rounding works on distances within the run.
        if (s.new_run) {
            run.X = s.x;
            run.Y = s.y;
            run.Z = s.z;
            run.px = run.py = 0.0f;
        }
        const size_t len = s.wtext_len ? s.wtext_len : s.text.size();
        // cursor counts characters across all strings while p starts again in each: cursor picks
        // the vertices, p the per-character vectors.
        for (size_t p = 0; p < len && cursor < room; ++p, ++cursor) {
            Vertex* v = out + cursor * 6;
            const unsigned code =
                s.wtext_len ? unsigned(s.wtext[p]) & 0xFFFFu : static_cast<unsigned char>(s.text[p]);
            // With first_char 32 and 96 records, codes 32 to 127 are drawn. For any other code the
            // pen stays where it is.
            if (code < f.first_char || code - f.first_char >= f.num_baked) {
                // A code outside the range keeps its room as a degenerate quad.
                memset(static_cast<void*>(v), 0, 6 * sizeof(Vertex));
                continue;
            }
            BakedQuad q =
                baked_quad(f.baked[code - f.first_char], f.bitmap_width, f.bitmap_height, run.px, run.py);
            // Characters past the slot's 256 per-character vectors take the neutral ones.
            const bool has = p < bm_string::MAX_CHARS;
            const vec4& k = has ? s.char_scale[p] : kOne;
            // The pen stays in unscaled pixels and the scale is applied to the whole distance from
            // the run's origin, so at scale 2 a glyph from 30 to 38 lands at 60 to 76 and the
            // spacing grows with the glyphs.
            q.x0 *= f.scale * k.x;
            q.x1 *= f.scale * k.x;
            q.y0 *= f.scale * k.y;
            q.y1 *= f.scale * k.y;
            const vec4& factor = has ? s.char_color[p] : kOne;
            const vec4 color(s.color.x * factor.x, s.color.y * factor.y, s.color.z * factor.z,
                             s.color.w * factor.w);
            glyph_vertices(v, q, run, has ? s.char_position_offset[p] : kNoOffset, color);
        }
    }
    // Nothing returns between the map and this point, so a mapped buffer is unmapped on every
    // path. Without a mapping, the mesh's own copy is marked as changed instead.
    if (mapped)
        renderer->vertex_buffer_unmap(g->get_gl_vertex_buffer_name());
    else
        g->update_interleaved_vertex_array_set_state(true);
    if (renderer && renderer->get_api_type() == 5) renderer->vertex_buffer_gcore_update(g);
    return 1;
}

// Draws what the last stbtt_update_vb wrote and does not refresh it, so changed strings need an
// update first. Returns 0 when there are no strings, no renderer or no mesh yet.
int Font::stbtt_render_vb(Renderer* renderer) {
    FontPriv& f = *_font;
    if (f.batch->num_strings == 0 || !renderer || !f.ttf_mesh) return 0;
    // Handed over at each draw, so moving the text object needs no new vertices.
    f.ttf_mesh->set_transform(get_transform());
    // The text mesh has no material: the glyphs are bound on unit 0 for the draw (scripts have no
    // other way to reach the font's texture).
    if (f.glyph_texture) f.glyph_texture->bind(renderer, 0);
    const int result = f.ttf_mesh->render(renderer, nullptr);
    if (f.glyph_texture) f.glyph_texture->unbind(renderer, 0);
    return result;
}

Mesh* Font::stbttf_get_mesh() const {
    return _font->ttf_mesh;
}

// Counted in characters, not vertices; 0 before the first allocation, after stbttf_free_vb and
// after an allocation that failed partway.
unsigned int Font::stbttf_get_mesh_capacity() const {
    return _font->ttf_capacity;
}

} // namespace ksc
