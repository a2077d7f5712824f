/*
 * Loads fonts into a window and draws text with them, behind plain C calls that take a window id
 * and a font id. The loaders check their input, obtain the bytes or path, and meet in `load_font`,
 * which creates a scene node and bakes the glyphs into its `ksc::Font`. Later calls find that
 * object again through `font_of` and return 0 when it is missing. The draw calls add strings to a
 * batch kept in the font, update builds the vertex buffer from it, and render draws that buffer,
 * so they are used in that order. The stbtt and bm calls share the one batch.
 */
#include "ksl_api_font.h"

#include "ksl_core3d.h"
#include "ksl_kernel.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_texture.h"
#include "ksl_window3d.h"

#include "gpu/ksc_texture.h"
#include "periphery/ksc_utils_sqlite.h"
#include "text/ksc_font.h"

#include <cstring>
#include <vector>

// The built-in fonts' bytes, assembled into the library at build time (engine/CMakeLists.txt).
#define KSL_BUILTIN_FONT(key, name)                                                                          \
    extern "C" const unsigned char g_ttf_##name##_buffer[];                                                  \
    extern "C" const unsigned char g_ttf_##name##_buffer_end[];
#include "ksl_api_font_builtin.inc"
#undef KSL_BUILTIN_FONT

using namespace ksl;

namespace {

// One font compiled into the library. `end` points one past the last byte, so the size is `end -
// begin`. The bytes are static data and must not be freed.
struct BuiltInFont {
    const char* key;
    const unsigned char* begin;
    const unsigned char* end;
};

const BuiltInFont kBuiltInFonts[] = {
#define KSL_BUILTIN_FONT(key, name) {key, g_ttf_##name##_buffer, g_ttf_##name##_buffer_end},
#include "ksl_api_font_builtin.inc"
#undef KSL_BUILTIN_FONT
};

// The match is exact and case-sensitive, and the first of two equal keys wins. `key` must not be
// null, since `strcmp` reads it; the caller checks that.
const BuiltInFont* find_built_in(const char* key) {
    for (const BuiltInFont& f : kBuiltInFonts)
        if (strcmp(f.key, key) == 0) return &f;
    return nullptr;
}

ksc::Font* font_of(int window_id, int font) {
    // A failed lookup stays null through the cast, which is what callers test.
    return static_cast<ksc::Font*>(api::find_font(window_id, font));
}

// Steps 2 to 6 of every load: a new font node in the window, baked by `bake`.
template <typename Bake> int load_font(int window_id, int* id, Bake bake) {
    // `create_node` fills this in with the window it resolved, and the bake needs it for the
    // renderer. It is read only after the node is known to exist.
    Window3D* target = nullptr;
    SceneNodeFont* node = api::create_node(
        window_id, true,
        [](Core3D* engine) { return engine->_scene_graph_create_default_node_font(nullptr); }, &target);
    if (!node) return 0;
    // The downcast holds because the node was made by the font factory in the lambda above.
    auto* font = static_cast<ksc::Font*>(node->get_KSC_node());
    // A font that did not bake is no font: nothing half-made stays in the window.
    if (!font || !bake(font, target->get_renderer())) return api::undo_create(node);
    // Reached only after a successful bake.
    return api::created(node, id);
}

// The fixed character range of the memory, zip, blob and built-in loads: codes 32 (the space) to
// 287. Only the load from a path lets the caller choose another range.
const unsigned kFirst = 32, kCount = 256;

} // namespace

// ---- Loading ----

int ksl_utils_stbtt_font_load(int window_id, int* id, const char* path, float pixel_height, unsigned width,
                              unsigned height, unsigned first_char, unsigned num_chars) {
    // Tested before `load_font`, so a missing path does not create a node that must be undone.
    if (!path) return 0;
    return load_font(window_id, id, [&](ksc::Font* f, ksc::Renderer* r) {
        // Codes and counts past the int range are past the last code too: the bake refuses them.
        const int first = first_char > 0x7FFFFFFFu ? -1 : int(first_char);
        // A plain cast could turn a huge count negative: 0xFFFFFFFF would become -1. Capping it
        // keeps it positive and far too large.
        const int count = num_chars > 0x7FFFFFFFu ? 0x7FFFFFFF : int(num_chars);
        // The mask clears the top bit so that the int is not negative. 512 stays 512, and
        // 0x80000200 also becomes 512.
        return f->stbttf_load_font_texture_v2(r, path, pixel_height, int(width & 0x7FFFFFFFu),
                                              int(height & 0x7FFFFFFFu), first, count);
    });
}

// The last two parameters are unnamed because they are ignored; the range is `kFirst` and
// `kCount`. The zip and blob loaders release their bytes as soon as this returns, so the font must
// not keep a pointer to `data`.
int ksl_utils_stbtt_font_load_from_buffer(int window_id, int* id, const unsigned char* data, unsigned size,
                                          float pixel_height, unsigned width, unsigned height, unsigned,
                                          unsigned) {
    if (!data || size == 0) return 0;
    return load_font(window_id, id, [&](ksc::Font* f, ksc::Renderer* r) {
        return f->stbttf_load_font_texture_from_memory_v2(
            r, data, size, pixel_height, int(width & 0x7FFFFFFFu), int(height & 0x7FFFFFFFu), kFirst, kCount);
    });
}

int ksl_utils_stbtt_font_load_from_zip(int window_id, int* id, const char* zip_name, const char* entry,
                                       float pixel_height, unsigned width, unsigned height, unsigned,
                                       unsigned) {
    Core3D* engine = api::core();
    // Empty names are refused like null ones, before the archive is opened.
    if (!engine || !zip_name || !*zip_name || !entry || !*entry) return 0;
    unsigned size = 0;
    unsigned char* bytes = engine->get_buffer_from_main_scene_zip_data(zip_name, entry, &size);
    int result = 0;
    if (bytes && size > 0)
        result = ksl_utils_stbtt_font_load_from_buffer(window_id, id, bytes, size, pixel_height, width,
                                                       height, 0, 0);
    // The buffer belongs to the engine and goes back through its own function. This runs whether
    // the bake succeeded, failed or was skipped for a zero size, which is why the result is held
    // in a variable and not returned at once.
    if (bytes) engine->free_zip_buffer(bytes);
    return result;
}

int ksl_utils_stbtt_font_load_from_sqlite3_blob(int window_id, int* id, int database, int column,
                                                float pixel_height, unsigned width, unsigned height, unsigned,
                                                unsigned) {
    unsigned char* blob = nullptr;
    unsigned size = 0;
    // A failed read, a null blob and an empty one all end here, so the copy below starts from a
    // valid range.
    if (!ksc::sqlite3db::column_get_blob(database, column, &blob, &size) || !blob || size == 0) return 0;
    // The blob lives until the database steps on: the bake reads a copy of its own.
    std::vector<unsigned char> copy(blob, blob + size);
    // `copy` lives until this function returns, which covers the whole bake. The two zeroes fill
    // the ignored range parameters.
    return ksl_utils_stbtt_font_load_from_buffer(window_id, id, copy.data(), size, pixel_height, width,
                                                 height, 0, 0);
}

int ksl_utils_stbtt_font_load_built_in(int window_id, int* id, const char* key, float pixel_height,
                                       unsigned width, unsigned height) {
    if (!key || !*key) return 0;
    return load_font(window_id, id, [&](ksc::Font* f, ksc::Renderer* r) {
        // The lookup runs inside the bake, after the node exists. An unknown key returns 0, which
        // `load_font` treats as a failed bake and undoes the node.
        const BuiltInFont* b = find_built_in(key);
        if (!b) return 0;
        return f->stbttf_load_font_texture_from_memory_v2(r, b->begin, unsigned(b->end - b->begin),
                                                          pixel_height, int(width & 0x7FFFFFFFu),
                                                          int(height & 0x7FFFFFFFu), kFirst, kCount);
    });
}

// ---- The glyph texture ----

int ksl_utils_stbtt_font_build_texture(int window_id, int font, unsigned texture_unit) {
    ksc::Font* f = font_of(window_id, font);
    return f ? f->stbttf_build_font_texture(api::renderer(window_id), texture_unit) : 0;
}

int ksl_utils_stbtt_font_update_texture_2d_array_layer(int window_id, int font, int texture, unsigned layer) {
    ksc::Font* f = font_of(window_id, font);
    auto* t = static_cast<ksc::Texture*>(api::find_texture(window_id, texture));
    // Both ids are looked up in the same window, so a font cannot be added to a texture array of
    // another window through this call.
    if (!f || !t) return 0;
    return f->stbttf_add_layer_to_texture_2d_array(api::renderer(window_id), t, layer);
}

int ksl_utils_stbtt_font_get_texture(int window_id, int font, int* texture_id) {
    ksc::Font* f = font_of(window_id, font);
    Window3D* target = api::window(window_id);
    Core3D* engine = api::core();
    if (!texture_id || !f || !target || !engine) return 0;
    ksc::Texture* t = f->stbttf_get_font_texture();
    // The font has no glyph texture to hand out yet; `texture_id` is left unwritten.
    if (!t) return 0;
    // The font makes its glyph texture itself, so at first no scene node stands for it and its id
    // could not be found in the window. The first request wraps it in a node; later ones find it
    // in the cache and skip this block, so repeated calls do not pile up nodes.
    if (!Kernel::get()->fetch_win3d_KSC_node_from_cache(target->getid(), t->getid())) {
        SceneNodeTexture* node = engine->_scene_graph_create_default_node_texture(nullptr);
        if (!node) return 0;
        // The node receives its texture and its owner before it is filed in the window, so it is
        // complete by the time the scene data is updated.
        node->set_KSC_node(target->get_renderer(), t);
        node->set_owner_win3d_id(target->getid());
        api::file_in_window(target, node);
        engine->update_window3d_scene_data(target);
    }
    *texture_id = t->getid();
    return 1;
}

// ---- Strings, widths and drawing ----

int ksl_utils_stbtt_font_draw_text_2d(int window_id, int font, int x, int y, float r, float g, float b,
                                      float a, const char* text) {
    ksc::Font* f = font_of(window_id, font);
    if (!f || !text) return 0;
    // The method's result is ignored here, whereas `ksl_utils_bm_font_draw_text_2d` calls the same
    // method and returns it. Use that one to learn whether the string was taken.
    f->bm_draw_text_2d(x, y, r, g, b, a, text);
    return 1; // a full batch drops the string quietly
}

int ksl_utils_stbtt_font_draw_wtext_2d(int window_id, int font, int x, int y, float r, float g, float b,
                                       float a, const wchar_t* text) {
    ksc::Font* f = font_of(window_id, font);
    if (!f || !text) return 0;
    f->bm_draw_wtext_2d(x, y, r, g, b, a, text);
    return 1;
}

int ksl_utils_stbtt_font_draw_text_2d_v2(int window_id, int font, float r, float g, float b, float a,
                                         const char* text) {
    ksc::Font* f = font_of(window_id, font);
    if (!f || !text) return 0;
    // This form has no position parameters, so x and y are fixed at 0.
    f->bm_draw_text_2d_v2(0, 0, r, g, b, a, false, text);
    return 1;
}

int ksl_utils_stbtt_font_draw_wtext_2d_v2(int window_id, int font, float r, float g, float b, float a,
                                          const wchar_t* text) {
    ksc::Font* f = font_of(window_id, font);
    if (!f || !text) return 0;
    f->bm_draw_wtext_2d_v2(0, 0, r, g, b, a, false, text);
    return 1;
}

int ksl_utils_stbtt_font_draw_reset(int window_id, int font) {
    ksc::Font* f = font_of(window_id, font);
    return f ? f->bm_draw_reset() : 0;
}

int ksl_utils_stbttf_get_string_width(int window_id, int font, const char* text, unsigned* width) {
    ksc::Font* f = font_of(window_id, font);
    if (!f || !text) return 0;
    // `width` is optional: with a valid font and text the call returns 1 even if it is null. On
    // failure it is left untouched.
    if (width) *width = f->stbttf_get_string_width_v1(text);
    return 1;
}

int ksl_utils_stbttf_get_string_width_w(int window_id, int font, const wchar_t* text, unsigned* width) {
    ksc::Font* f = font_of(window_id, font);
    if (!f || !text) return 0;
    if (width) *width = f->stbttf_get_string_width_w1(text);
    return 1;
}

int ksl_utils_stbtt_font_update(int window_id, int font, int mode) {
    ksc::Font* f = font_of(window_id, font);
    // Only the exact value 1 selects the mode, so 2 counts as off. The flags of the calls below
    // accept anything but zero.
    return f ? f->stbtt_update_vb(api::renderer(window_id), mode == 1) : 0;
}

int ksl_utils_stbtt_font_render(int window_id, int font) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    f->stbtt_render_vb(api::renderer(window_id));
    return 1;
}

int ksl_utils_stbttf_set_dynamic_state(int window_id, int font, int flag) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    f->set_dynamic_state(flag != 0);
    return 1;
}

int ksl_utils_font_map_gpu_memory_for_update(int window_id, int font, int flag) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    f->map_gpu_memory_for_update(flag != 0);
    return 1;
}

int ksl_utils_stbtt_font_kill(int window_id, int font) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    // Cleanup needs the renderer of the font's window. This function does not itself take the
    // scene node out of the window.
    f->cleanup(api::renderer(window_id), nullptr);
    return 1;
}

// ---- The string batch ----

int ksl_utils_bm_font_draw_text_2d(int window_id, int font, int x, int y, float r, float g, float b, float a,
                                   const char* text) {
    ksc::Font* f = font_of(window_id, font);
    // The result comes from the font, so 0 can mean a missing font or a string that was not added.
    return f ? f->bm_draw_text_2d(x, y, r, g, b, a, text) : 0;
}

int ksl_utils_bm_font_draw_text_3d(int window_id, int font, float x, float y, float z, float r, float g,
                                   float b, float a, const char* text) {
    ksc::Font* f = font_of(window_id, font);
    return f ? f->bm_draw_text_3d(x, y, z, r, g, b, a, text) : 0;
}

int ksl_utils_bm_font_draw_reset(int window_id, int font) {
    // Both families add to the same batch, so this also drops strings added through the stbtt
    // calls.
    return ksl_utils_stbtt_font_draw_reset(window_id, font);
}

int ksl_utils_bm_font_set_scale(int window_id, int font, float scale) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    f->bm_set_scale(scale);
    return 1;
}

int ksl_utils_bm_font_get_num_strings(int window_id, int font, unsigned* count) {
    ksc::Font* f = font_of(window_id, font);
    // The output is required here, unlike the optional `width` of the string-width calls.
    if (!f || !count) return 0;
    *count = f->bm_get_num_strings();
    return 1;
}

int ksl_utils_bm_font_get_string_num_chars(int window_id, int font, unsigned index, unsigned* count) {
    ksc::Font* f = font_of(window_id, font);
    if (!f || !count) return 0;
    *count = f->bm_get_string_num_chars(index);
    return 1;
}

int ksl_utils_bm_font_set_string_char_position_offset(int window_id, int font, unsigned s, unsigned c,
                                                      float x, float y, float z, float w) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    // `s` selects the string and `c` a character in it. They are passed on without a range check
    // here, and the 1 below says only that the font was found. Take the limits from
    // `ksl_utils_bm_font_get_num_strings` and `ksl_utils_bm_font_get_string_num_chars`. The scale
    // and colour setters below follow the same rule.
    f->bm_set_string_char_position_offset(s, c, x, y, z, w);
    return 1;
}

int ksl_utils_bm_font_set_string_char_scale(int window_id, int font, unsigned s, unsigned c, float x, float y,
                                            float z, float w) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    f->bm_set_string_char_scale(s, c, x, y, z, w);
    return 1;
}

int ksl_utils_bm_font_set_string_char_color(int window_id, int font, unsigned s, unsigned c, float r, float g,
                                            float b, float a) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    f->bm_set_string_char_color(s, c, r, g, b, a);
    return 1;
}
