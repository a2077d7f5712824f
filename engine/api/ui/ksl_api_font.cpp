/*
 * Script entry points that make fonts, draw text with them and draw axis tripods. Ids, or raw
 * handles in the pointer variants, are resolved to live objects on each call, and the work is
 * passed to the font, renderer or window found. TrueType loads share one path: a new font node is
 * made, its glyphs are baked, and the node is either reported or undone. For batched text the draw
 * calls come first, then an update and then a render; the simple bitmap font draws at once, with
 * GPU programs switched off around it.
 */
#include "api/ui/ksl_api_font.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_texture.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "objects/ksc_camera.h"
#include "objects/ksc_object.h"
#include "periphery/ksc_utils_sqlite.h"
#include "text/ksc_font.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The built-in fonts' bytes, assembled into the library at build time (engine/CMakeLists.txt).
#define KSL_BUILTIN_FONT(key, name)                                                                          \
    extern "C" const unsigned char g_ttf_##name##_buffer[];                                                  \
    extern "C" const unsigned char g_ttf_##name##_buffer_end[];
#include "api/ui/ksl_api_font_builtin.inc"
#undef KSL_BUILTIN_FONT

using namespace ksl;

namespace {

// One font linked into the library. The bytes run from `begin` up to but not including `end`, so
// the size is end - begin, and nothing here ever frees them.
struct BuiltInFont {
    const char* key;
    const unsigned char* begin;
    const unsigned char* end;
};

// The rows come from the same list that declared the byte symbols above, so a font added there
// gets both its declaration and its row. The macro has a different body each time and must be
// undefined after each include.
const BuiltInFont kBuiltInFonts[] = {
#define KSL_BUILTIN_FONT(key, name) {key, g_ttf_##name##_buffer, g_ttf_##name##_buffer_end},
#include "api/ui/ksl_api_font_builtin.inc"
#undef KSL_BUILTIN_FONT
};

// Compares whole keys with case counting and takes the first match; null means no such key. The
// key itself must not be null, which the loading entry checks beforehand.
const BuiltInFont* find_built_in(const char* key) {
    for (const BuiltInFont& f : kBuiltInFonts)
        if (strcmp(f.key, key) == 0) return &f;
    return nullptr;
}

// The cast checks nothing at run time, so it relies on find_font giving fonts only. Callers test
// the result for null before using it.
ksc::Font* font_of(int window_id, int font) {
    return static_cast<ksc::Font*>(api::find_font(window_id, font));
}

// For handles a script kept from KSL_C_Utils_GetFontPtr: the font may be gone by now, so the
// handle is looked up as a live node of the font type before it is cast.
ksc::Font* live_font(void* handle) {
    return static_cast<ksc::Font*>(api::live_node(handle, ksc::NODE_TYPE_FONT, false));
}

// Steps 2 to 6 of every load: a new font node in the window, baked by `bake`.
template <typename Bake> int load_font(int window_id, int* id, Bake bake) {
    // The bake uploads the glyph texture.
    if (!api::gpu_can_make(api::window(window_id))) return 0;
    // Filled by create_node with the window it used, and read only after the node is known to
    // exist.
    Window3D* target = nullptr;
    SceneNodeFont* node = api::create_node(
        window_id, true,
        [](CoreServices* engine) { return engine->_scene_graph_create_default_node_font(nullptr); }, &target);
    if (!node) return 0;
    // The scene node wraps the kernel's font object, and that object is what gets baked. It may be
    // null, which counts as a failed load.
    auto* font = static_cast<ksc::Font*>(node->get_KSC_node());
    // A font that did not bake is no font: nothing half-made stays in the window.
    if (!font || !bake(font, target->get_renderer())) return api::undo_create(node);
    // Reached only after a good bake, so a failed load never passes its node on to the caller's
    // id.
    return api::created(node, id);
}

// Writes the id of a font's texture, giving it a texture node of the window the first time so that
// texture calls take the id.
int texture_id_of(int window_id, ksc::Texture* t, int* texture_id) {
    // Needs a texture, its window, the core and an output; if one is missing, no node is made and
    // nothing is written. A font without a texture therefore answers 0.
    Window3D* target = api::window(window_id);
    CoreServices* engine = api::core();
    if (!texture_id || !t || !target || !engine) return 0;
    // The window's node cache tells whether the texture was given a node before. A second call for
    // the same font finds it there, skips the block and only writes the id.
    if (!KernelServices::get()->fetch_win3d_KSC_node_from_cache(target->getid(), t->getid())) {
        SceneNodeTexture* node = [&] {
            // The scope object lives as long as this lambda, so it covers the creation of the node
            // and nothing after it.
            const ScriptMadeScope making;
            return engine->_scene_graph_create_default_node_texture(nullptr);
        }();
        if (!node) return 0;
        // The node receives its texture and owner before it is filed in the window, and the scene
        // data is refreshed last, so neither step meets a half-filled node.
        node->set_KSC_node(target->get_renderer(), t);
        node->set_owner_win3d_id(target->getid());
        api::file_in_window(target, node);
        engine->update_window3d_scene_data(target);
    }
    *texture_id = t->getid();
    return 1;
}

// The default range starts at code 32, the space, and holds 256 codes, so it ends at 287.
const unsigned kFirst = 32, kCount = 256;

// The bytes of a font named `source` (null: the buffer's size names it), baked with the default range.
int load_from_memory(int window_id, int* id, const unsigned char* data, unsigned size, float pixel_height,
                     unsigned width, unsigned height, const char* source) {
    // Clearing the top bit keeps the unsigned sizes from turning negative as int: 512 stays 512,
    // while 0x80000000 becomes 0. The lambda holds the arguments by reference, which works because
    // load_font runs it before returning.
    return load_font(window_id, id, [&](ksc::Font* f, ksc::Renderer* r) {
        return f->stbttf_load_font_texture_from_memory_v2(r, data, size, pixel_height,
                                                          int(width & 0x7FFFFFFFu), int(height & 0x7FFFFFFFu),
                                                          kFirst, kCount, source);
    });
}

} // namespace

// ---- Loading ----

int ksl_utils_stbtt_font_load(int window_id, int* id, const char* path, float pixel_height, unsigned width,
                              unsigned height, unsigned first_char, unsigned num_chars) {
    // Refused before any node exists, so there is nothing to undo.
    if (!path) {
        Utils::tracef_error("*** font refused: no file name was given");
        return 0;
    }
    return load_font(window_id, id, [&](ksc::Font* f, ksc::Renderer* r) {
        // Codes and counts past the int range are past the last code too: the bake refuses them.
        const int first = first_char > 0x7FFFFFFFu ? -1 : int(first_char);
        // A first code of 0x80000000 was turned into -1 above; a count of that size is held at
        // 2147483647 instead.
        const int count = num_chars > 0x7FFFFFFFu ? 0x7FFFFFFF : int(num_chars);
        return f->stbttf_load_font_texture_v2(r, path, pixel_height, int(width & 0x7FFFFFFFu),
                                              int(height & 0x7FFFFFFFu), first, count);
    });
}

// The last two arguments, which are the range in ksl_utils_stbtt_font_load, are accepted but
// ignored: the default range is baked. The archive and database loads do the same.
int ksl_utils_stbtt_font_load_from_buffer(int window_id, int* id, const unsigned char* data, unsigned size,
                                          float pixel_height, unsigned width, unsigned height, unsigned,
                                          unsigned) {
    if (!data || size == 0) return 0;
    return load_from_memory(window_id, id, data, size, pixel_height, width, height, nullptr);
}

int ksl_utils_stbtt_font_load_from_zip(int window_id, int* id, const char* zip_name, const char* entry,
                                       float pixel_height, unsigned width, unsigned height, unsigned,
                                       unsigned) {
    CoreServices* engine = api::core();
    // Empty names count as missing, and the test comes before the archive is touched.
    if (!engine || !zip_name || !*zip_name || !entry || !*entry) return 0;
    unsigned size = 0;
    // The engine hands out this buffer and takes it back through free_zip_buffer. Every path from
    // here must reach that call, so do not add an early return in between.
    unsigned char* bytes = engine->get_buffer_from_main_scene_zip_data(zip_name, entry, &size);
    // Names the font both for the bake and for the error line, as in "a.ttf of archive demo". It
    // is a local string because its characters must last through the bake.
    std::string source = std::string(entry) + " of archive " + zip_name;
    int result = 0;
    if (bytes && size > 0)
        result = load_from_memory(window_id, id, bytes, size, pixel_height, width, height, source.c_str());
    else
        Utils::tracef_error("*** font %s refused: the entry is missing or empty", source.c_str());
    // Runs after a good bake, a failed one and an entry of size 0 alike; only a null buffer is
    // skipped.
    if (bytes) engine->free_zip_buffer(bytes);
    return result;
}

int ksl_utils_stbtt_font_load_from_sqlite3_blob(int window_id, int* id, int database, int column,
                                                float pixel_height, unsigned width, unsigned height, unsigned,
                                                unsigned) {
    // The blob lives until the database steps on, on any thread: the bake reads a copy of its own.
    std::vector<unsigned char> copy;
    // An empty blob is treated like one that could not be read, so no node is made for it.
    if (!ksc::sqlite3db::column_copy_blob(database, column, &copy) || copy.empty()) return 0;
    // Column 2 of database 1 gives "blob of column 2 of database 1".
    const std::string source =
        "blob of column " + std::to_string(column) + " of database " + std::to_string(database);
    return load_from_memory(window_id, id, copy.data(), static_cast<unsigned>(copy.size()), pixel_height,
                            width, height, source.c_str());
}

int ksl_utils_stbtt_font_load_built_in(int window_id, int* id, const char* key, float pixel_height,
                                       unsigned width, unsigned height) {
    if (!key || !*key) return 0;
    // The key is looked up inside the bake, when the node already exists. An unknown key returns 0
    // from the lambda, and load_font then undoes the node. Both returns of the lambda must have
    // the same type, int.
    return load_font(window_id, id, [&](ksc::Font* f, ksc::Renderer* r) {
        const BuiltInFont* b = find_built_in(key);
        if (!b) {
            Utils::tracef_error("*** font \"%s\" refused: no built-in font has this key", key);
            return 0;
        }
        // The quotes around the key set a built-in font's name apart from those of the other
        // loads.
        const std::string source = std::string("\"") + key + "\"";
        return f->stbttf_load_font_texture_from_memory_v2(
            r, b->begin, unsigned(b->end - b->begin), pixel_height, int(width & 0x7FFFFFFFu),
            int(height & 0x7FFFFFFFu), kFirst, kCount, source.c_str());
    });
}

// ---- The glyph texture ----

int ksl_utils_stbtt_font_build_texture(int window_id, int font, unsigned texture_unit) {
    // Here and in the entries below, the window id is used twice: once to find the font and once
    // to find the renderer it works with.
    ksc::Font* f = font_of(window_id, font);
    return f ? f->stbttf_build_font_texture(api::renderer(window_id), texture_unit) : 0;
}

int ksl_utils_stbtt_font_update_texture_2d_array_layer(int window_id, int font, int texture, unsigned layer) {
    ksc::Font* f = font_of(window_id, font);
    // The target texture is looked up in the same window as the font, and both must exist before
    // the layer is written.
    auto* t = static_cast<ksc::Texture*>(api::find_texture(window_id, texture));
    if (!f || !t) return 0;
    return f->stbttf_add_layer_to_texture_2d_array(api::renderer(window_id), t, layer);
}

int ksl_utils_stbtt_font_get_texture(int window_id, int font, int* texture_id) {
    // The texture belongs to the font; texture_id_of gives it a node in the window so that its id
    // works in texture calls.
    ksc::Font* f = font_of(window_id, font);
    return f ? texture_id_of(window_id, f->stbttf_get_font_texture(), texture_id) : 0;
}

// ---- Strings, widths and drawing ----

int ksl_utils_stbtt_font_draw_text_2d(int window_id, int font, int x, int y, float r, float g, float b,
                                      float a, const char* text) {
    // The batch's own answer is dropped, so 1 means only that the font and the text were there.
    // ksl_utils_bm_font_draw_text_2d makes the same font call but returns what it answers.
    ksc::Font* f = font_of(window_id, font);
    if (!f || !text) return 0;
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
    // This entry takes no position, so the string is placed at 0, 0.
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
    // The output is optional: with null nothing is measured and the call still answers 1.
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
    // Only mode 1 turns the option on; 2 or -1 count as off. The flag entries below differ, as any
    // value but 0 counts there.
    return f ? f->stbtt_update_vb(api::renderer(window_id), mode == 1) : 0;
}

int ksl_utils_stbtt_font_render(int window_id, int font) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    // The render call's outcome is not passed on, so 1 says only that the font was found.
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
    // Runs the font's own cleanup with the window's renderer. Unlike a failed load, this entry
    // does not call undo_create on the node.
    f->cleanup(api::renderer(window_id), nullptr);
    return 1;
}

// ---- The string batch ----

int ksl_utils_bm_font_draw_text_2d(int window_id, int font, int x, int y, float r, float g, float b, float a,
                                   const char* text) {
    ksc::Font* f = font_of(window_id, font);
    // Null text is not stopped here but handed to the font, whose answer is returned.
    return f ? f->bm_draw_text_2d(x, y, r, g, b, a, text) : 0;
}

int ksl_utils_bm_font_draw_text_3d(int window_id, int font, float x, float y, float z, float r, float g,
                                   float b, float a, const char* text) {
    ksc::Font* f = font_of(window_id, font);
    return f ? f->bm_draw_text_3d(x, y, z, r, g, b, a, text) : 0;
}

int ksl_utils_bm_font_draw_reset(int window_id, int font) {
    // Both families of calls work on the same batch of the same font object, so a reset through
    // either one clears strings added through the other.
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
    // The output is required here, unlike the widths above, because the count is all this call
    // gives.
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
    // What the font makes of the two indexes is not reported: 1 means that the font was found. The
    // scale and colour entries below answer in the same way.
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

// ---- The simple bitmap font ----

namespace {

// Draws with GPU programs off, then gives the active program back.
template <typename Draw> int without_programs(ksc::Renderer* r, Draw draw) {
    // The active program is remembered before it is switched off, since afterwards it could no
    // longer be asked for. When none was active, nothing is switched back on.
    ksc::GpuProgramData* active = r->gpu_program_get_active_program();
    r->gpu_program_deactivate(nullptr);
    // Kept in a variable so that the program is restored before the answer goes back.
    const int result = draw();
    if (active) r->gpu_program_activate(active);
    return result;
}

// The charset file or its image: the demo's archive entry `directory` + `file`, else that name after
// the demo directory (unless absolute) on disk. False with a line when neither can be read.
bool read_bm_file(const char* directory, const char* file, bool absolute, Core3D_DemoFile& out) {
    CoreServices* engine = api::core();
    if (!engine) return false;
    // The parts are joined as they are, so the directory must end with its own separator: "fonts/"
    // and "a.fnt" give "fonts/a.fnt", while "fonts" gives "fontsa.fnt".
    const std::string name = std::string(directory) + file;
    // An absolute name gets no prefix, and neither does one for which the engine knows no
    // directory. With "/demo/" as that directory, "fonts/a.fnt" becomes "/demo/fonts/a.fnt".
    const char* dir = absolute ? nullptr : engine->get_scenegraph_directory();
    const std::string path = std::string(dir ? dir : "") + name;
    // The short name serves for the archive and the full path for the disk. Data must be non-empty
    // and its size must fit 32 bits, because callers take its first byte and pass the size on as
    // unsigned.
    if (engine->read_demo_file(nullptr, name.c_str(), path, out) && !out.data.empty() &&
        out.data.size() < UINT32_MAX)
        return true;
    // When the reader left no error text, the line says "empty" instead.
    Utils::tracef_error("*** bitmap font file (%s): %s", path.c_str(),
                        out.error.empty() ? "empty" : out.error.c_str());
    return false;
}

} // namespace

// The last two arguments are ignored. Nothing is baked here, so there is no GPU test beforehand,
// and a node without a font object is kept rather than undone.
int KSL_C_Utils_BitmapFontCreate(int window_id, int* id, const char*, int) {
    Window3D* target = nullptr;
    SceneNodeFont* node = api::create_node(
        window_id, true,
        [](CoreServices* engine) { return engine->_scene_graph_create_default_node_font(nullptr); }, &target);
    if (!node) return 0;
    auto* font = static_cast<ksc::Font*>(node->get_KSC_node());
    // The viewport starts as the whole window, 0, 0, 640, 480 for one of 640 by 480. The size is
    // read once, so after a resize the caller sets it again with
    // KSL_C_Utils_BitmapFontSetViewportInfo.
    if (font) font->set_viewport_info(0, 0, target->get_width(), target->get_height());
    return api::created(node, id);
}

int KSL_C_Utils_BitmapFontSetViewportInfo(int window_id, int font, int x, int y, int width, int height) {
    ksc::Font* f = font_of(window_id, font);
    return f ? f->set_viewport_info(x, y, width, height) : 0;
}

int KSL_C_Utils_BitmapFontRender(int window_id, int font, int x, int y, float r, float g, float b, float a,
                                 const char* text, unsigned length) {
    ksc::Font* f = font_of(window_id, font);
    Window3D* target = api::window(window_id);
    ksc::Renderer* rnd = api::renderer(window_id);
    // The 2D draw goes to the native render window, so the window object is needed besides its
    // renderer. The 3D variant needs only the renderer.
    if (!f || !target || !rnd || !text) return 0;
    return without_programs(rnd, [&] {
        return f->bitmap_font_linux_render(rnd, target->get_render_window(), x, y, r, g, b, a, text, length);
    });
}

int ksl_utils_bitmap_font_render_3d(int window_id, int font, float x, float y, float z, float r, float g,
                                    float b, float a, const char* text, unsigned length) {
    ksc::Font* f = font_of(window_id, font);
    ksc::Renderer* rnd = api::renderer(window_id);
    if (!f || !rnd || !text) return 0;
    return without_programs(rnd, [&] {
        // Must stay inside the lambda, so that it runs after the active program is off and
        // directly before the draw.
        f->bind_gpu_program_uniforms(rnd, nullptr, true);
        return rnd->font_bitmap_linux_render_3d(f->get_font_data(), x, y, z, r, g, b, a, text, length);
    });
}

int KSL_C_Utils_GetFontPtr(int font, void** out) {
    // Looks only in the current window, id 0. A font that is not found still answers 1 and stores
    // null, so callers must test the pointer and not just the answer.
    if (!out) return 0;
    *out = font_of(0, font);
    return 1;
}

int KSL_C_Utils_BitmapFontSetViewportInfo_ptr(void* font, int x, int y, int width, int height) {
    ksc::Font* f = live_font(font);
    return f ? f->set_viewport_info(x, y, width, height) : 0;
}

int KSL_C_Utils_BitmapFontRender_Ptr(void* font, void* renderer, void* render_window, int x, int y, float r,
                                     float g, float b, float a, const char* text, unsigned length) {
    // Each of the three handles is checked separately before use, as any one of them may have
    // ended since the script got it.
    ksc::Font* f = live_font(font);
    ksc::Renderer* rnd = api::live_renderer(renderer);
    ksc::RenderWindow* rw = api::live_render_window(render_window);
    if (!f || !rnd || !rw || !text) return 0;
    return without_programs(
        rnd, [&] { return f->bitmap_font_linux_render(rnd, rw, x, y, r, g, b, a, text, length); });
}

int ksl_utils_bitmap_font_render_3d_ptr(void* renderer, void* font, float x, float y, float z, float r,
                                        float g, float b, float a, const char* text, unsigned length) {
    // This entry takes the renderer before the font, the reverse of
    // KSL_C_Utils_BitmapFontRender_Ptr. Both are untyped pointers, so the compiler does not notice
    // a swap.
    ksc::Font* f = live_font(font);
    ksc::Renderer* rnd = api::live_renderer(renderer);
    if (!f || !rnd || !text) return 0;
    return without_programs(rnd, [&] {
        f->bind_gpu_program_uniforms(rnd, nullptr, true);
        return rnd->font_bitmap_linux_render_3d(f->get_font_data(), x, y, z, r, g, b, a, text, length);
    });
}

// ---- BMFont fonts ----

int ksl_utils_bm_font_create(int window_id, int* id, const char* file, const char* directory, bool absolute) {
    // Checked before the node is made. From there on, every failure up to the image name goes
    // through undo_create.
    if (!file || !directory || !api::gpu_can_make(api::window(window_id))) return 0;
    Window3D* target = nullptr;
    SceneNodeFont* node = api::create_node(
        window_id, true,
        [](CoreServices* engine) { return engine->_scene_graph_create_default_node_font(nullptr); }, &target);
    if (!node) return 0;
    auto* font = static_cast<ksc::Font*>(node->get_KSC_node());
    Core3D_DemoFile charset;
    // The order matters: the font object must exist, then the charset is read, and only then can
    // it be parsed. The parser is given plain terminated text without a length.
    if (!font || !read_bm_file(directory, file, absolute, charset) ||
        !font->bm_load_charset_from_memory(charset.data.c_str()))
        return api::undo_create(node);
    // The image's name stands in the charset, so it is known only after the parse. The image is
    // then read with the same directory and the same `absolute` flag.
    const char* image = font->bm_get_charset_image_filename();
    if (!image || !*image) return api::undo_create(node);
    // A charset image that does not load leaves the font without texture, not without node.
    Core3D_DemoFile picture;
    // A true answer guarantees at least one byte, so taking the address of the first is valid, and
    // the size fits the unsigned argument.
    if (read_bm_file(directory, image, absolute, picture))
        font->bm_load_charset_texture_from_memory(target->get_renderer(),
                                                  reinterpret_cast<unsigned char*>(&picture.data[0]),
                                                  static_cast<unsigned>(picture.data.size()));
    // Also reached when the picture could not be read, so the caller gets an id for a font that
    // has metrics only.
    return api::created(node, id);
}

// Answers 0 for every call and leaves the id output untouched.
int ksl_utils_bm_font_create_from_dynlib(int, const char*, bool, const char*, int*) {
    return 0;
}

int ksl_utils_bm_font_get_charset_texture(int window_id, int font, int* texture_id) {
    ksc::Font* f = font_of(window_id, font);
    // When the font has no charset texture, texture_id_of answers 0 and the output keeps its
    // value.
    return f ? texture_id_of(window_id, f->bm_get_charset_texture(), texture_id) : 0;
}

int ksl_utils_bm_font_update(int window_id, int font, int mode) {
    ksc::Font* f = font_of(window_id, font);
    // The mode is read as in ksl_utils_stbtt_font_update: only 1 turns the option on.
    return f ? f->bm_update_vb(api::renderer(window_id), mode == 1) : 0;
}

int ksl_utils_bm_font_render(int window_id, int font) {
    ksc::Font* f = font_of(window_id, font);
    if (!f) return 0;
    f->bm_render_vb(api::renderer(window_id));
    return 1;
}

// ---- Axis tripods ----

int ksl_utils_tripod_visualizer_camera_render(int window_id, int camera, int x, int y, int width,
                                              int height) {
    Window3D* target = api::window(window_id);
    // The camera is looked up in the same window that draws the tripod; if either is missing,
    // nothing is drawn.
    auto* c = static_cast<ksc::Camera*>(api::find_camera(window_id, camera));
    if (!target || !c) return 0;
    target->render_tripod_camera(c, x, y, width, height);
    return 1;
}

int ksl_utils_tripod_visualizer_camera_scale(int window_id, float scale) {
    Window3D* target = api::window(window_id);
    if (!target) return 0;
    // The scale is set on the window and not on a camera. Object tripods have a setter of their
    // own, so the two sizes are chosen separately.
    target->tripod_camera_set_scale(scale);
    return 1;
}

int ksl_utils_tripod_visualizer_object_render(int window_id, int object) {
    Window3D* target = api::window(window_id);
    auto* o = static_cast<ksc::Object*>(api::find_object(window_id, object));
    // As with the camera, 1 means that the window and the object were found and the draw was
    // called.
    if (!target || !o) return 0;
    target->render_tripod_object(o);
    return 1;
}

int ksl_utils_tripod_visualizer_object_scale(int window_id, float scale) {
    Window3D* target = api::window(window_id);
    if (!target) return 0;
    target->tripod_object_set_scale(scale);
    return 1;
}
