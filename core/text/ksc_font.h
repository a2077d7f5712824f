// The text object: strings queued each frame become one text mesh drawn with the object's transform,
// laid out from a bitmap-font charset (a BMFont XML file and its glyph image), or drawn by the
// renderer with the windowing toolkit's bitmap font.
#pragma once

#include "base/ksc_vec.h"
#include "gpu/ksc_font_data.h"
#include "gpu/ksc_renderer_types.h"
#include "objects/ksc_object.h"

#include <cstdint>
#include <cwchar>
#include <string>

namespace ksc {

class Mesh;
class Renderer;
class Texture;
class RenderWindow;

// Metrics of one charset character; all zero until the charset names it.
struct BMCharDescriptor {
    uint16_t x = 0, y = 0, width = 0, height = 0;
    int16_t xoffset = 0, yoffset = 0;
    uint16_t xadvance = 0, page = 0;
};

// A parsed BMFont charset: characters 0 to 255 and the name of its first image page.
struct BMCharset {
    int16_t line_height = 0;
    int padding[4] = {0, 0, 0, 0}; // up, right, down, left
    int spacing[2] = {0, 0};
    int16_t base = 0;
    uint16_t texture_width = 0;
    uint16_t texture_height = 0;
    int16_t reserved0 = 0;
    BMCharDescriptor chars[256];
    int reserved1[2] = {0, 0};
    std::string page_file_name; // the first page's picture, kept whole
};

// One queued string and the per-character factors of its slot (which outlive the frame).
struct bm_string {
    static const unsigned int MAX_CHARS = 256;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    uint32_t char_limit = MAX_CHARS;
    std::string text;
    wchar_t wtext[MAX_CHARS] = {};
    uint32_t wtext_len = 0;
    uint32_t width = 0;
    bool new_run = true;
    vec4 char_position_offset[MAX_CHARS];
    vec4 char_spare[MAX_CHARS];
    vec4 char_scale[MAX_CHARS];
    vec4 char_color[MAX_CHARS];
    bm_string();
};

class Font : public Object {
public:
    static const unsigned int MAX_STRINGS = 512;

    // The strings of one frame; it never grows past its capacity. Slots are made as they are first
    // used, a chunk at a time (a slot is some 17 KB): `allocated` of them exist. A made slot never
    // moves, so a slot read while the batch grows stays valid.
    struct BmData {
        static const unsigned int CHUNK = 4;
        bm_string* slots[MAX_STRINGS] = {}; // a chunk's first slot is the start of its allocation
        uint32_t capacity = 0;
        uint32_t allocated = 0;
        uint32_t total_chars = 0;
        uint32_t ttf_chars_allocated = 0;
        uint32_t num_strings = 0;
        // Slot i; i below `allocated`.
        bm_string& at(uint32_t i) const { return *slots[i]; }
    };

    Font();
    ~Font() override;

    // ---- Node and object overrides ----
    int _cleanup(Renderer* renderer) override;
    int get_renderer_id() const override;
    void set_opengl_2_3_rendering_states(bool state, Node* node = nullptr) override;
    void scale_vertices_position(const vec4& v, Node* node = nullptr) override;

    // ---- Charset and its texture ----
    int bm_load_charset(const char* path);
    int bm_load_charset_from_memory(const char* text);
    const char* bm_get_charset_image_filename() const;
    const BMCharset* bm_get_charset() const;
    int bm_load_charset_texture(Renderer* renderer, const char* path);
    int bm_load_charset_texture_v2(Renderer* renderer, const char* path, PIXEL_FORMAT format,
                                   bool gpu_compression);
    int bm_load_charset_texture_from_memory(Renderer* renderer, unsigned char* buffer, unsigned int size);
    int bm_load_charset_texture_from_memory_v2(Renderer* renderer, unsigned char* buffer, unsigned int size,
                                               PIXEL_FORMAT format, bool gpu_compression);
    Texture* bm_get_charset_texture() const;
    // Takes one reference on `texture` in place of the current charset texture (may be null).
    int bm_set_charset_texture(Renderer* renderer, Texture* texture);
    int bm_release_charset_texture(Renderer* renderer);

    // ---- The string batch: 0 for a null text or a full batch ----
    int bm_draw_text_2d(int x, int y, float r, float g, float b, float a, const char* text);
    int bm_draw_text_2d_v2(int x, int y, float r, float g, float b, float a, bool new_run, const char* text);
    int bm_draw_wtext_2d(int x, int y, float r, float g, float b, float a, const wchar_t* wtext);
    int bm_draw_wtext_2d_v2(int x, int y, float r, float g, float b, float a, bool new_run,
                            const wchar_t* wtext);
    int bm_draw_text_3d(float x, float y, float z, float r, float g, float b, float a, const char* text);
    // Formatted forms for the system's own texts: never hand them a script's text as the format.
    int bm_draw_text_2df(int x, int y, float r, float g, float b, float a, const char* format, ...)
        __attribute__((format(printf, 8, 9)));
    int bm_draw_text_2df_v2(int x, int y, float r, float g, float b, float a, bool new_run,
                            const char* format, ...) __attribute__((format(printf, 9, 10)));
    int bm_draw_text_3df(float x, float y, float z, float r, float g, float b, float a, const char* format,
                         ...) __attribute__((format(printf, 9, 10)));
    int bm_draw_reset();
    unsigned int bm_get_num_strings() const;
    unsigned int bm_get_num_chars();
    unsigned int bm_get_string_num_chars(unsigned int i) const;
    // Null past the batch's capacity; a slot never used reads as an empty string.
    const bm_string* bm_get_string(unsigned int i) const;
    void bm_set_string_char_position_offset(unsigned int s, unsigned int c, float x, float y, float z,
                                            float w);
    void bm_set_string_char_scale(unsigned int s, unsigned int c, float x, float y, float z, float w);
    void bm_set_string_char_color(unsigned int s, unsigned int c, float r, float g, float b, float a);
    void bm_set_scale(float scale);
    float bm_get_scale() const;
    BmData* get_bm_data() const;

    // ---- The bitmap-font text mesh ----
    int bm_alloc_vb(Renderer* renderer, unsigned int num_chars);
    int bm_free_vb(Renderer* renderer);
    int bm_update_vb(Renderer* renderer, bool map);
    int bm_render_vb(Renderer* renderer);
    Mesh* bm_get_mesh() const;
    unsigned int get_mesh_capacity() const;
    void map_gpu_memory_for_update(bool state);
    void set_dynamic_state(bool state);
    bool get_dynamic_state() const;

    // ---- The toolkit's bitmap font, drawn by the renderer ----
    int set_viewport_info(int x, int y, int width, int height);
    FontData* get_font_data() const;
    int free_font_data();
    int bitmap_font_linux_render(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                 float b, float a, const char* text, unsigned int length);
    int bitmap_font_linux_renderf(Renderer* renderer, RenderWindow* window, int x, int y, float r, float g,
                                  float b, float a, const char* format, ...)
        __attribute__((format(printf, 10, 11)));

    // ---- TrueType glyphs (codes below MAX_CODES) ----
    static const unsigned int MAX_CODES = 65536;
    // Bakes characters 32 to 287. The renderer is not used.
    int stbttf_load_font_texture(Renderer* renderer, const char* path, float pixel_height, int width,
                                 int height);
    int stbttf_load_font_texture_v2(Renderer* renderer, const char* path, float pixel_height, int width,
                                    int height, int first_char, int num_chars);
    int stbttf_load_font_texture_from_memory(Renderer* renderer, const unsigned char* buffer,
                                             unsigned int size, float pixel_height, int width, int height);
    // A range reaching past the last code is cut at it; a range starting past it, or an empty bitmap
    // or range, is refused. A refusal, and a font that bakes nothing, is 0 and one logged line that
    // names `source` (the font's file or entry; the buffer's size when null) and the reason.
    int stbttf_load_font_texture_from_memory_v2(Renderer* renderer, const unsigned char* buffer,
                                                unsigned int size, float pixel_height, int width, int height,
                                                int first_char, int num_chars, const char* source = nullptr);
    int stbttf_build_font_texture(Renderer* renderer, unsigned int texture_unit);
    int stbttf_add_layer_to_texture_2d_array(Renderer* renderer, Texture* array_texture, unsigned int layer);
    int stbttf_release_font_texture(Renderer* renderer);
    Texture* stbttf_get_font_texture() const;
    const unsigned char* stbttf_get_bitmap() const; // null once it became a texture
    int stbttf_get_glyph_advance(unsigned int code) const;
    unsigned int stbttf_get_first_char() const;
    unsigned int stbttf_get_num_chars() const;
    unsigned int stbttf_get_string_width_v1(const char* text) const;
    unsigned int stbttf_get_string_width_w1(const wchar_t* wtext) const;
    unsigned int stbttf_get_string_width_v2(unsigned int i);
    int stbttf_alloc_vb(Renderer* renderer, unsigned int num_chars);
    int stbttf_free_vb(Renderer* renderer);
    int stbtt_update_vb(Renderer* renderer, bool map);
    int stbtt_render_vb(Renderer* renderer);
    int stbtt_update_glyph_sizes();
    Mesh* stbttf_get_mesh() const;
    unsigned int stbttf_get_mesh_capacity() const;

    // ---- Data kept for a text plug-in ----
    void* get_ftgl_data() const;
    void set_ftgl_data(void* data);

private:
    struct FontPriv;
    FontPriv* _font;
};

} // namespace ksc
