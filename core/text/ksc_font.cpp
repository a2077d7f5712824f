/*
 * Queues text strings in a fixed-capacity batch and turns them into a mesh of textured glyph
 * quads, or hands a single string straight to the renderer's bitmap font. A charset and its
 * texture come first, since the mesh is not allocated without both. In each frame the bm_draw
 * calls fill slots, bm_update_vb lays the narrow strings out as vertices, bm_render_vb draws them,
 * and bm_draw_reset empties the batch for the next round. The state is shared through one private
 * record, and the slots outlive a reset, so strings and per-character factors are written into
 * memory that already exists.
 */
#include "text/ksc_font.h"

#include "text/ksc_font_record.h"

#include "base/ksc_log.h"
#include "base/ksc_utils_file.h"
#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_vertex.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "meshes/ksc_mesh.h"

#include <tinyxml2.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

namespace ksc {

// Gives each character neutral factors: no offset, scale one and opaque white. This runs once per
// slot, when its chunk is made; queuing a string later does not bring these values back.
bm_string::bm_string() {
    for (unsigned int i = 0; i < MAX_CHARS; ++i) {
        char_position_offset[i] = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        char_spare[i] = vec4(0.0f, 0.0f, 0.0f, 0.0f);
        char_scale[i] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
        char_color[i] = vec4(1.0f, 1.0f, 1.0f, 1.0f);
    }
}

// The capacity has to be set here because BmData starts with zero, and grow_to refuses every index
// at or above the capacity.
Font::Font() : _font(new FontPriv) {
    set_type(NODE_TYPE_FONT);
    BmData* b = new BmData;
    b->capacity = MAX_STRINGS;
    _font->batch = b;
}

// Frees memory only, as there is no renderer to hand GPU buffers to. The charset texture's
// reference is not dropped here either, so _cleanup with a renderer has to come first.
Font::~Font() {
    delete _font->bm_mesh;
    delete _font->ttf_mesh;
    delete[] _font->baked;
    delete[] _font->advances;
    delete[] _font->bitmap;
    // Steps by whole chunks because only slots 0, 4, 8 and so on hold the start of an allocation;
    // the pointers between them point into the same array.
    for (uint32_t k = 0; k < _font->batch->allocated; k += BmData::CHUNK)
        delete[] _font->batch->slots[k];
    delete _font->batch;
    delete _font->charset;
    delete _font->font_data;
    delete _font;
}

// Without a renderer the meshes and textures are left as they are, and only the charset and the
// baked glyph data go. Each pointer is nulled after its object is given up, so the destructor can
// still run afterwards. The queued strings are not touched.
int Font::_cleanup(Renderer* renderer) {
    FontPriv& f = *_font;
    if (renderer) {
        renderer->font_bitmap_windows_kill(f.font_data);
        bm_release_charset_texture(renderer);
        // The vertex buffer is killed before the mesh is released, because bm_free_vb reaches the
        // buffer through the mesh's data.
        bm_free_vb(renderer);
        if (f.bm_mesh) {
            f.bm_mesh->release(renderer);
            f.bm_mesh = nullptr;
        }
        stbttf_release_font_texture(renderer);
        stbttf_free_vb(renderer);
        if (f.ttf_mesh) {
            f.ttf_mesh->release(renderer);
            f.ttf_mesh = nullptr;
        }
    }
    delete f.charset;
    f.charset = nullptr;
    delete[] f.baked;
    f.baked = nullptr;
    f.num_baked = 0;
    return Object::_cleanup(renderer);
}

int Font::get_renderer_id() const {
    return _font->font_data->renderer_font_id;
}

// The text mesh is held by the font itself, so the setting is passed on to it explicitly, with a
// null node; the caller's node goes only to the base class.
void Font::set_opengl_2_3_rendering_states(bool state, Node* node) {
    if (_font->bm_mesh) _font->bm_mesh->set_opengl_2_3_rendering_states(state, nullptr);
    Object::set_opengl_2_3_rendering_states(state, node);
}

void Font::scale_vertices_position(const vec4& v, Node* node) {
    if (_font->bm_mesh) _font->bm_mesh->scale_vertices_position(v, nullptr);
    Object::scale_vertices_position(v, node);
}

// ---- Charset ----

// A charset description is a small XML text; larger files are refused before they are read.
constexpr unsigned long long kMaxCharsetFileBytes = 16ull << 20;

// The text can be freed right after parsing, since the charset keeps its numbers and its own copy
// of the page name. The result is that of the parse, 0 for a null path or an unreadable file.
int Font::bm_load_charset(const char* path) {
    if (!path) return 0;
    // Only a regular file within the cap (a FIFO, folder or device is refused and named in the log).
    unsigned size = 0;
    unsigned char* text = utils::file_content_read_capped(path, kMaxCharsetFileBytes, &size, true);
    if (!text) return 0;
    const int loaded = bm_load_charset_from_memory(reinterpret_cast<const char*>(text));
    utils::file_content_free(text);
    return loaded;
}

namespace {

// Reads an integer attribute into a 16-bit field, leaving the field alone when it is missing or not
// an integer.
template <typename T> void read_u16(const tinyxml2::XMLElement* e, const char* name, T& field) {
    int v = 0;
    if (e->QueryIntAttribute(name, &v) == tinyxml2::XML_SUCCESS) field = static_cast<T>(v);
}

// The id is the index into the table, so codes outside 0 to 255 are skipped to stay within it. A
// missing id counts as 0, and a repeated id overwrites the fields it names.
void read_char(const tinyxml2::XMLElement* e, BMCharset* cs) {
    const int id = e->IntAttribute("id", 0);
    if (id < 0 || id > 255) return;
    BMCharDescriptor& d = cs->chars[id];
    read_u16(e, "x", d.x);
    read_u16(e, "y", d.y);
    read_u16(e, "width", d.width);
    read_u16(e, "height", d.height);
    read_u16(e, "page", d.page);
    read_u16(e, "xadvance", d.xadvance);
    read_u16(e, "xoffset", d.xoffset);
    read_u16(e, "yoffset", d.yoffset);
}

// Takes what the layout needs from one child of the root and passes over elements with other
// names. In padding and spacing, numbers missing at the end of the list keep their zero.
void read_element(const tinyxml2::XMLElement* e, BMCharset* cs) {
    const char* name = e->Name();
    if (strcmp(name, "info") == 0) {
        if (const char* p = e->Attribute("padding"))
            sscanf(p, "%d,%d,%d,%d", &cs->padding[0], &cs->padding[1], &cs->padding[2], &cs->padding[3]);
        if (const char* s = e->Attribute("spacing")) sscanf(s, "%d,%d", &cs->spacing[0], &cs->spacing[1]);
    } else if (strcmp(name, "common") == 0) {
        read_u16(e, "scaleW", cs->texture_width);
        read_u16(e, "scaleH", cs->texture_height);
        read_u16(e, "base", cs->base);
        read_u16(e, "lineHeight", cs->line_height);
    } else if (strcmp(name, "pages") == 0) {
        const tinyxml2::XMLElement* page = e->FirstChildElement();
        // Only the first page's file is kept: once a name is stored, a later pages element cannot
        // replace it.
        if (cs->page_file_name.empty() && page && strcmp(page->Name(), "page") == 0) {
            if (const char* file = page->Attribute("file")) cs->page_file_name = file;
        }
    } else if (strcmp(name, "chars") == 0) {
        for (const tinyxml2::XMLElement* c = e->FirstChildElement("char"); c;
             c = c->NextSiblingElement("char"))
            read_char(c, cs);
    }
}

} // namespace

// The old charset is replaced only after the text has parsed and the new one is allocated, so a
// failed load leaves the font usable as before. Pointers from bm_get_charset and
// bm_get_charset_image_filename end with the old charset.
int Font::bm_load_charset_from_memory(const char* text) {
    if (!text) return 0;
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.Parse(text) != tinyxml2::XML_SUCCESS) return 0;
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (!root) return 0;
    BMCharset* cs = new (std::nothrow) BMCharset;
    if (!cs) return 0;
    delete _font->charset;
    _font->charset = cs;
    for (const tinyxml2::XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement())
        read_element(e, cs);
    return 1;
}

const char* Font::bm_get_charset_image_filename() const {
    return _font->charset ? _font->charset->page_file_name.c_str() : "";
}

const BMCharset* Font::bm_get_charset() const {
    return _font->charset;
}

int Font::bm_load_charset_texture(Renderer* renderer, const char* path) {
    return bm_load_charset_texture_v2(renderer, path, PIXEL_FORMAT(1), false);
}

// Gives up the font's hold on the previous texture, then takes one reference on the new one, which
// bm_release_charset_texture later returns. Null simply leaves the font without a texture.
int Font::bm_set_charset_texture(Renderer* renderer, Texture* texture) {
    bm_release_charset_texture(renderer);
    if (texture) texture->add_ref();
    _font->charset_texture = texture;
    return 1;
}

namespace {

int upload_charset_texture(Renderer* renderer, Texture* t, bool gpu_compression) {
    t->set_gpu_compression_state(gpu_compression);
    t->gen_mipmaps(true);
    return t->upload(renderer, 0, false);
}

} // namespace

int Font::bm_load_charset_texture_v2(Renderer* renderer, const char* path, PIXEL_FORMAT format,
                                     bool gpu_compression) {
    if (!path) return 0;
    // The old texture goes before the new one is loaded, so a file that fails to load leaves the
    // font with none. A null path returns earlier and keeps the old one.
    bm_release_charset_texture(renderer);
    Texture* t = TextureMgr::get()->create_texture_2d_from_file(path, false, format);
    if (!t) return 0;
    // The texture is stored before its upload; if the upload fails the call returns 0, but the
    // font still holds the texture and the next load or release gives it back.
    bm_set_charset_texture(renderer, t);
    return upload_charset_texture(renderer, t, gpu_compression);
}

int Font::bm_load_charset_texture_from_memory(Renderer* renderer, unsigned char* buffer, unsigned int size) {
    return bm_load_charset_texture_from_memory_v2(renderer, buffer, size, PIXEL_FORMAT(1), false);
}

int Font::bm_load_charset_texture_from_memory_v2(Renderer* renderer, unsigned char* buffer, unsigned int size,
                                                 PIXEL_FORMAT format, bool gpu_compression) {
    if (!buffer) return 0;
    bm_release_charset_texture(renderer);
    Texture* t = TextureMgr::get()->create_texture_2d_from_memory(buffer, size, false, format);
    if (!t) return 0;
    bm_set_charset_texture(renderer, t);
    return upload_charset_texture(renderer, t, gpu_compression);
}

Texture* Font::bm_get_charset_texture() const {
    return _font->charset_texture;
}

// Returns the font's own reference and lets the texture manager release the texture when at most
// one is left. A count going from 2 to 1 releases it, while one going from 3 to 2 leaves it to its
// other users. Having no texture counts as success.
int Font::bm_release_charset_texture(Renderer* renderer) {
    Texture* t = _font->charset_texture;
    _font->charset_texture = nullptr;
    if (!t) return 1;
    t->remove_ref();
    if (t->get_ref() <= 1) TextureMgr::get()->release_texture(renderer, t, nullptr);
    return 1;
}

// ---- The string batch ----

namespace {

// grow_to fills in a full chunk of pointers at a time; with a remainder, the last chunk would
// write past the end of the slots array.
static_assert(Font::MAX_STRINGS % Font::BmData::CHUNK == 0, "the batch is whole chunks");

// Makes the batch's chunks up to the one of slot i and gives slot i; null past the capacity or when
// memory runs out. Kept out of line: the drawing entries take a made slot nearly always.
__attribute__((noinline)) bm_string* grow_to(Font::BmData* b, unsigned int i) {
    // For i = 9 in an empty batch the loop makes three chunks, leaving 12 slots allocated. If
    // memory runs out midway, the chunks already made stay counted and usable.
    if (i >= b->capacity) return nullptr;
    while (b->allocated <= i) {
        bm_string* chunk = new (std::nothrow) bm_string[Font::BmData::CHUNK];
        if (!chunk) return nullptr;
        for (uint32_t k = 0; k < Font::BmData::CHUNK; ++k)
            b->slots[b->allocated + k] = &chunk[k];
        b->allocated += Font::BmData::CHUNK;
    }
    return &b->at(i);
}

// Slot i of the batch, made when first used.
inline bm_string* slot(Font::BmData* b, unsigned int i) {
    return i < b->allocated ? &b->at(i) : grow_to(b, i);
}

// The next free slot is the one just past the queued strings. It is not claimed until the caller
// raises num_strings, so a call that is refused leaves the batch's counts as they were.
bm_string* next_slot(Font::BmData* b) {
    return slot(b, b->num_strings);
}

// Sets what narrow and wide strings have in common. The per-character factors are left alone, so
// values set for a slot carry over to whichever string lands in it next.
void place(bm_string* s, float x, float y, float z, float r, float g, float b, float a, bool new_run) {
    s->x = x;
    s->y = y;
    s->z = z;
    s->color = vec4(r, g, b, a);
    s->new_run = new_run;
}

} // namespace

int Font::bm_draw_text_2d(int x, int y, float r, float g, float b, float a, const char* text) {
    return bm_draw_text_2d_v2(x, y, r, g, b, a, true, text);
}

int Font::bm_draw_text_2d_v2(int x, int y, float r, float g, float b, float a, bool new_run,
                             const char* text) {
    BmData* batch = _font->batch;
    bm_string* s = next_slot(batch);
    if (!text || !s) return 0;
    // Screen y counts downwards while the text mesh's y falls from one row to the next, hence the
    // sign: y = 20 is stored as -20. The 3D form stores its y unchanged.
    place(s, float(x), -float(y), 0.0f, r, g, b, a, new_run);
    s->text = text;
    // A zero wide length marks the slot as narrow; without it, a slot that held wide text before
    // would still be counted and skipped as wide.
    s->wtext_len = 0;
    batch->total_chars += uint32_t(s->text.size());
    batch->num_strings++;
    return 1;
}

int Font::bm_draw_wtext_2d(int x, int y, float r, float g, float b, float a, const wchar_t* wtext) {
    return bm_draw_wtext_2d_v2(x, y, r, g, b, a, true, wtext);
}

int Font::bm_draw_wtext_2d_v2(int x, int y, float r, float g, float b, float a, bool new_run,
                              const wchar_t* wtext) {
    BmData* batch = _font->batch;
    bm_string* s = next_slot(batch);
    if (!wtext || !s) return 0;
    place(s, float(x), -float(y), 0.0f, r, g, b, a, new_run);
    uint32_t n = 0;
    // Wide text is cut at 256 characters. At exactly that length no terminator fits, so readers
    // must go by wtext_len and not look for a closing zero.
    while (n < bm_string::MAX_CHARS && wtext[n]) {
        s->wtext[n] = wtext[n];
        ++n;
    }
    if (n < bm_string::MAX_CHARS) s->wtext[n] = 0;
    s->wtext_len = n;
    batch->total_chars += n;
    batch->num_strings++;
    return 1;
}

int Font::bm_draw_text_3d(float x, float y, float z, float r, float g, float b, float a, const char* text) {
    BmData* batch = _font->batch;
    bm_string* s = next_slot(batch);
    if (!text || !s) return 0;
    place(s, x, y, z, r, g, b, a, true);
    s->text = text;
    s->wtext_len = 0;
    batch->total_chars += uint32_t(s->text.size());
    batch->num_strings++;
    return 1;
}

// The result is cut to 511 characters by the buffer. It is then queued as plain text, so a percent
// sign in the finished string is not read as a format again.
int Font::bm_draw_text_2df(int x, int y, float r, float g, float b, float a, const char* format, ...) {
    if (!format) return 0;
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return bm_draw_text_2d(x, y, r, g, b, a, buf);
}

int Font::bm_draw_text_2df_v2(int x, int y, float r, float g, float b, float a, bool new_run,
                              const char* format, ...) {
    if (!format) return 0;
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return bm_draw_text_2d_v2(x, y, r, g, b, a, new_run, buf);
}

int Font::bm_draw_text_3df(float x, float y, float z, float r, float g, float b, float a, const char* format,
                           ...) {
    if (!format) return 0;
    char buf[512];
    va_list args;
    va_start(args, format);
    vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    return bm_draw_text_3d(x, y, z, r, g, b, a, buf);
}

// Only the counts go back to zero. Slots keep their memory, so pointers to them stay valid and the
// next frame needs no new allocation for the same number of strings.
int Font::bm_draw_reset() {
    _font->batch->num_strings = 0;
    _font->batch->total_chars = 0;
    return 1;
}

unsigned int Font::bm_get_num_strings() const {
    return _font->batch->num_strings;
}

unsigned int Font::bm_get_string_num_chars(unsigned int i) const {
    const BmData* b = _font->batch;
    if (i >= b->num_strings) return 0;
    const bm_string& s = b->at(i);
    return s.wtext_len ? s.wtext_len : uint32_t(s.text.size());
}

// Counts afresh from the slots instead of relying on the running total, and stores the result
// back. bm_update_vb sizes its mesh by this number, which therefore has to match the strings as
// they are now.
unsigned int Font::bm_get_num_chars() {
    BmData* b = _font->batch;
    uint32_t total = 0;
    for (uint32_t i = 0; i < b->num_strings; ++i)
        total += bm_get_string_num_chars(i);
    b->total_chars = total;
    return total;
}

const bm_string* Font::bm_get_string(unsigned int i) const {
    const BmData* b = _font->batch;
    if (i >= b->capacity) return nullptr;
    // One shared, never written slot stands in for those not made yet, so reading a string does
    // not allocate.
    static const bm_string unused;
    return i < b->allocated ? &b->at(i) : &unused;
}

namespace {

// Finds one character's entry in whichever factor array the caller names. The slot is made if
// needed, so factors can be set before a string is queued there, without raising the string count.
// Indexes out of range give null, and the setters then do nothing.
vec4* char_vector(Font::BmData* b, vec4 (bm_string::*array)[bm_string::MAX_CHARS], unsigned int s,
                  unsigned int c) {
    if (c >= bm_string::MAX_CHARS) return nullptr;
    bm_string* string = slot(b, s);
    return string ? &(string->*array)[c] : nullptr;
}

} // namespace

void Font::bm_set_string_char_position_offset(unsigned int s, unsigned int c, float x, float y, float z,
                                              float w) {
    if (vec4* v = char_vector(_font->batch, &bm_string::char_position_offset, s, c)) *v = vec4(x, y, z, w);
}

void Font::bm_set_string_char_scale(unsigned int s, unsigned int c, float x, float y, float z, float w) {
    if (vec4* v = char_vector(_font->batch, &bm_string::char_scale, s, c)) *v = vec4(x, y, z, w);
}

void Font::bm_set_string_char_color(unsigned int s, unsigned int c, float r, float g, float b, float a) {
    if (vec4* v = char_vector(_font->batch, &bm_string::char_color, s, c)) *v = vec4(r, g, b, a);
}

void Font::bm_set_scale(float scale) {
    _font->scale = scale;
}

float Font::bm_get_scale() const {
    return _font->scale;
}

Font::BmData* Font::get_bm_data() const {
    return _font->batch;
}

// ---- The bitmap-font text mesh ----

int Font::bm_alloc_vb(Renderer* renderer, unsigned int num_chars) {
    // A mesh that is already large enough is kept, even when no renderer is passed. Otherwise
    // capacity is at least 1000 characters, with 1000 to spare above that: 800 gives 1000, and
    // 1001 gives 2001, or 12006 vertices. The spare room keeps slowly growing text from
    // reallocating in every frame.
    FontPriv& f = *_font;
    if (f.mesh_capacity >= num_chars && f.bm_mesh) return 1;
    if (!renderer || !f.charset_texture || !f.charset) return 0;
    uint32_t capacity = 1000;
    if (num_chars > capacity) capacity = num_chars + 1000;
    if (f.bm_mesh) {
        // The GPU buffer is killed while the mesh data that names it still exists; freeing the
        // data first would lose the buffer.
        renderer->vertex_buffer_gcore_kill(f.bm_mesh->get_mesh_data());
        f.bm_mesh->free_mesh_data();
    } else {
        f.bm_mesh = new (std::nothrow) Mesh;
        if (!f.bm_mesh) return 0;
    }
    // Zero until the allocation has succeeded, so any early return below reports no room and
    // bm_update_vb writes nothing into missing storage.
    f.mesh_capacity = 0;
    MeshDataVertexAttribsAllocParams* current = f.bm_mesh->get_vertex_alloc_params();
    if (!current) return 0;
    MeshDataVertexAttribsAllocParams params(*current);
    // bm_update_vb writes whole Vertex records one after another, which needs position, texture
    // coordinates and color interleaved in a single array.
    params.alloc_params.use_separate_arrays = false;
    params.set_num_vertices(capacity * 6);
    f.bm_mesh->set_vertex_alloc_params(params);
    if (!f.bm_mesh->alloc_vertex_data()) return 0;
    f.mesh_capacity = capacity;
    return 1;
}

// The mesh object stays, but its capacity of zero makes the next bm_alloc_vb with characters to
// place build new storage.
int Font::bm_free_vb(Renderer* renderer) {
    _font->mesh_capacity = 0;
    if (renderer && _font->bm_mesh) renderer->vertex_buffer_gcore_kill(_font->bm_mesh->get_mesh_data());
    return 1;
}

namespace {

void put(Vertex* v, float x, float y, float z, float s, float t, const vec4& color) {
    v->position.x = x;
    v->position.y = y;
    v->position.z = z;
    v->uv0.x = s;
    v->uv0.y = t;
    v->color = color;
}

// Writes the six vertices of one glyph quad and returns the pen's advance.
float glyph_quad(Vertex* v, const BMCharset& cs, unsigned char ch, float pen, float y, float z, float k,
                 const vec4& color) {
    const BMCharDescriptor& d = cs.chars[ch];
    // With pen 10, xoffset 2, width 8 and scale 2, left is 14 and right is 30; an xadvance of 11
    // then moves the pen by 22, to 32. Vertically the offset and height are subtracted: y = -20,
    // yoffset 3 and height 12 give top -26 and bottom -50.
    const float left = pen + d.xoffset * k, top = y - d.yoffset * k;
    const float right = left + d.width * k, bottom = top - d.height * k;
    const float tw = cs.texture_width, th = cs.texture_height;
    const float s0 = d.x / tw, s1 = s0 + d.width / tw;
    // The page image keeps the file's rows, top row first: t grows down the page as y does.
    const float t0 = d.y / th, t1 = (d.y + d.height) / th;
    // Two triangles share the diagonal from top left to bottom right. There is no index buffer
    // here, so those two corners are written twice.
    put(v + 0, left, top, z, s0, t0, color);
    put(v + 1, right, top, z, s1, t0, color);
    put(v + 2, right, bottom, z, s1, t1, color);
    put(v + 3, right, bottom, z, s1, t1, color);
    put(v + 4, left, bottom, z, s0, t1, color);
    put(v + 5, left, top, z, s0, t0, color);
    float advance = d.xadvance * k;
    // The charset's horizontal spacing widens only the space character; other glyphs advance by
    // xadvance alone.
    if (ch == ' ') advance += cs.spacing[0] * k;
    return advance;
}

} // namespace

// Lays the batch out as vertices, either in the mapped GPU buffer or in the mesh's own array. An
// empty batch succeeds without touching the mesh; bm_render_vb refuses to draw in that case, so
// the last frame's text does not reappear.
int Font::bm_update_vb(Renderer* renderer, bool map) {
    FontPriv& f = *_font;
    BmData* b = f.batch;
    if (!renderer) return 0;
    if (b->num_strings == 0) return 1;
    const uint32_t n = bm_get_num_chars();
    // The result is not needed here: the checks below catch a missing mesh, and the room computed
    // from mesh_capacity covers a failed allocation.
    bm_alloc_vb(renderer, n);
    if (!f.bm_mesh || !f.charset) return 0;
    GeometryCore* g = f.bm_mesh->get_mesh_data();
    // The writes below step by sizeof(Vertex), so a mesh with another vertex size would be filled
    // out of step.
    if (!g || g->get_vertex_elt_size() != sizeof(Vertex)) return 0;
    // The batch may hold more characters than a failed reallocation left room for.
    const uint32_t room = f.mesh_capacity < n ? f.mesh_capacity : n;
    g->set_vertex_draw_range(0, int(room * 6));
    Vertex* mapped =
        map ? static_cast<Vertex*>(renderer->vertex_buffer_map(g->get_gl_vertex_buffer_name())) : nullptr;
    // When mapping is not asked for or gives null, the mesh's own array is filled instead and
    // marked as changed further down.
    Vertex* out = mapped ? mapped : g->get_vertex_ptr();
    if (!out) return 0;
    // Counts glyphs across all strings, so each quad starts at six times this number. With 5 wide
    // and 3 narrow characters, room is 8, the loop writes 3 quads and the last 30 vertices are
    // zeroed.
    uint32_t written = 0;
    for (uint32_t i = 0; i < b->num_strings; ++i) {
        const bm_string& s = b->at(i);
        // Only narrow text has quads here; a wide slot's count still reserved its room.
        if (s.wtext_len) continue;
        // Each string starts again at its own x. A line break is looked up in the charset like any
        // other character and does not move the pen down.
        float pen = s.x;
        for (size_t c = 0; c < s.text.size() && written < room; ++c, ++written)
            pen += glyph_quad(out + written * 6, *f.charset, static_cast<unsigned char>(s.text[c]), pen, s.y,
                              s.z, f.scale, s.color);
    }
    // Room the wide slots reserved is drawn as empty quads.
    if (written < room)
        memset(static_cast<void*>(out + written * 6), 0, (room - written) * 6 * sizeof(Vertex));
    if (mapped)
        renderer->vertex_buffer_unmap(g->get_gl_vertex_buffer_name());
    else
        g->update_interleaved_vertex_array_set_state(true);
    return 1;
}

// Draws what the last bm_update_vb wrote, without laying anything out, so the update has to come
// first. The font's transform is copied to the mesh at each draw, so moving the font needs no new
// vertices.
int Font::bm_render_vb(Renderer* renderer) {
    FontPriv& f = *_font;
    if (f.batch->num_strings == 0 || !renderer || !f.bm_mesh) return 0;
    f.bm_mesh->set_transform(get_transform());
    // As for TrueType text: the charset image is bound on unit 0 for the draw.
    if (f.charset_texture) f.charset_texture->bind(renderer, 0);
    const int result = f.bm_mesh->render(renderer, nullptr);
    if (f.charset_texture) f.charset_texture->unbind(renderer, 0);
    return result;
}

Mesh* Font::bm_get_mesh() const {
    return _font->bm_mesh;
}

unsigned int Font::get_mesh_capacity() const {
    return _font->mesh_capacity;
}

// Only stores the choice; bm_update_vb itself goes by its map argument.
void Font::map_gpu_memory_for_update(bool state) {
    _font->map_update = state;
}

void Font::set_dynamic_state(bool state) {
    _font->dynamic = state;
}

bool Font::get_dynamic_state() const {
    return _font->dynamic;
}

// ---- The toolkit's bitmap font ----

int Font::set_viewport_info(int x, int y, int width, int height) {
    FontData* d = _font->font_data;
    d->viewport_x = x;
    d->viewport_y = y;
    d->viewport_width = width;
    d->viewport_height = height;
    return 1;
}

FontData* Font::get_font_data() const {
    return _font->font_data;
}

// Nothing is freed: the font data lives until the destructor, and get_renderer_id and
// set_viewport_info use it without a null check.
int Font::free_font_data() {
    return 1;
}

int Font::bitmap_font_linux_render(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                   float b, float a, const char* text, unsigned int length) {
    // The window must be given but is not passed on; the renderer gets the font data, position,
    // color and text.
    if (!renderer || !window || !text) return 0;
    return renderer->font_bitmap_linux_render(_font->font_data, x, y, r, g, b, a, text, length);
}

int Font::bitmap_font_linux_renderf(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                    float b, float a, const char* format, ...) {
    if (!format) return 0;
    char buf[4096];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return 0;
    // vsnprintf returns the length the full text would have had. A result of 5000 is therefore
    // clamped to 4095, the characters really in the buffer, so that the renderer does not read
    // past its end.
    const unsigned int length = n < int(sizeof buf) ? unsigned(n) : unsigned(sizeof buf - 1);
    return bitmap_font_linux_render(renderer, window, x, y, r, g, b, a, buf, length);
}

void* Font::get_ftgl_data() const {
    return _font->ftgl_data;
}

// The pointer is only kept for the caller. The font does not free it, neither when it is replaced
// nor in the destructor.
void Font::set_ftgl_data(void* data) {
    _font->ftgl_data = data;
}

} // namespace ksc
