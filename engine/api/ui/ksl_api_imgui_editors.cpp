/*
 * Gives scripts three UI tools: colour text editors, memory editors and a file browser. No state
 * is kept here; the editors live in the UI core and are reached by the integer id their create
 * call hands out, which the later calls take until kill. Most functions pass their arguments
 * unchanged to the core operation of the same name and return its answer. The ones with logic of
 * their own move bytes in or out of a memory editor: a texture's pixels, a file's content and a
 * caller's buffer all enter through the same core call, memory_editor_set_data.
 */
#include "api/ui/ksl_api_imgui_editors.h"

#include "base/ksc_utils_file.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_texture.h"
#include "ui/ksc_imgui_editors.h"

#include <cstdint>

namespace im = ksc::imgui;

// ---- Colour text editors ----

int ksl_imgui_color_text_editor_create(int* id) {
    // The new id leaves through the pointer, not the return value, which is 1 in every case; with
    // a null pointer the id is not reported at all.
    const int made = im::color_text_editor_create();
    if (id) *id = made;
    return 1;
}

int ksl_imgui_color_text_editor_kill(int id) {
    return im::color_text_editor_kill(id);
}

void ksl_imgui_color_text_editor_render(int id, const char* title, float width, float height, bool border) {
    im::color_text_editor_render(id, title, width, height, border);
}

const char* ksl_imgui_color_text_editor_get_text(int id) {
    // The core's pointer is passed on uncopied and nothing here frees it, so how long the text
    // stays valid is up to the core.
    return im::color_text_editor_get_text(id);
}

int ksl_imgui_color_text_editor_set_text(int id, const char* text) {
    return im::color_text_editor_set_text(id, text);
}

int ksl_imgui_color_text_editor_set_language(int id, const char* name) {
    return im::color_text_editor_set_language(id, name);
}

int ksl_imgui_color_text_editor_set_palette(int id, const char* name) {
    return im::color_text_editor_set_palette(id, name);
}

int ksl_imgui_color_text_editor_set_property_bool(int id, const char* name, bool value) {
    return im::color_text_editor_set_property_bool(id, name, value);
}

int ksl_imgui_color_text_editor_set_property_int(int id, const char* name, int value) {
    return im::color_text_editor_set_property_int(id, name, value);
}

const char* ksl_imgui_color_text_editor_get_selected_text(int id) {
    return im::color_text_editor_get_selected_text(id);
}

const char* ksl_imgui_color_text_editor_get_current_line_text(int id) {
    return im::color_text_editor_get_current_line_text(id);
}

int ksl_imgui_color_text_editor_get_total_lines(int id) {
    return im::color_text_editor_get_total_lines(id);
}

void ksl_imgui_color_text_editor_get_cursor_position(int id, int* position) {
    im::color_text_editor_get_cursor_position(id, position);
}

void ksl_imgui_color_text_editor_palette_set_color(int id, const char* name, const float* rgba) {
    im::color_text_editor_palette_set_color(id, name, rgba);
}

void ksl_imgui_color_text_editor_palette_get_color(int id, const char* name, float* rgba) {
    im::color_text_editor_palette_get_color(id, name, rgba);
}

void ksl_imgui_color_text_editor_copy_paste_cut(int id, const char* command) {
    im::color_text_editor_copy_paste_cut(id, command);
}

void ksl_imgui_color_text_editor_selection(int id, const char* command) {
    im::color_text_editor_selection(id, command);
}

bool ksl_imgui_color_text_editor_is_text_changed(int id) {
    return im::color_text_editor_is_text_changed(id);
}

// ---- Memory editors ----

int ksl_imgui_memory_editor_create(unsigned int size, int* id) {
    const int made = im::memory_editor_create(size);
    if (id) *id = made;
    return 1;
}

int ksl_imgui_memory_editor_kill(int id) {
    return im::memory_editor_kill(id);
}

int ksl_imgui_memory_editor_resize(int id, unsigned int size) {
    return im::memory_editor_resize(id, size);
}

int ksl_imgui_memory_editor_set_data(int id, const unsigned char* source, unsigned int length) {
    return im::memory_editor_set_data(id, source, length);
}

void ksl_imgui_memory_editor_set_data_1u8(int id, unsigned int position, unsigned char value) {
    im::memory_editor_set_data_1u8(id, position, value);
}

int ksl_imgui_memory_editor_draw_window(int id, const char* title) {
    return im::memory_editor_draw_window(id, title);
}

int ksl_imgui_memory_editor_draw_contents(int id) {
    return im::memory_editor_draw_contents(id);
}

int ksl_imgui_memory_editor_set_data_from_texture(int editor, int texture_id) {
    // Window 0 is the current window, so the id must name a texture there. An unknown id or a
    // texture without a CPU-side image ends in 0 before the editor is touched.
    ksc::Texture* texture = static_cast<ksc::Texture*>(ksl::api::find_texture(0, texture_id));
    ksc::Image* image = texture ? texture->get_image_ptr() : nullptr;
    if (!image) return 0;
    // Widening the first factor makes the whole product 64-bit. At 4 bytes a pixel, 40000 x 40000
    // needs 6,400,000,000 bytes, which 32 bits would wrap to 2,105,032,704 and so slip past the
    // checks below.
    const uint64_t size = uint64_t(image->get_pixel_format_size()) * image->get_width() * image->get_height();
    // The pixels the image is known to hold bound what is copied.
    if (uint8_t* u8 = image->get_u8_ptr()) {
        // The second test protects the cast on the next line, since the core takes a 32-bit
        // length. A size equal to the capacity still passes.
        if (size > image->get_u8_capacity() || size > UINT32_MAX) return 0;
        return im::memory_editor_set_data(editor, u8, static_cast<unsigned int>(size));
    }
    // Reached only when the image has no 8-bit pixels, as the branch above returns either way.
    if (float* f32 = image->get_f32_ptr()) {
        // This capacity counts floats, not bytes: 256 x 256 pixels of 16 bytes take 1,048,576
        // bytes, so at least 262,144 floats.
        if (size > uint64_t(image->get_f32_capacity()) * sizeof(float) || size > UINT32_MAX) return 0;
        return im::memory_editor_set_data(editor, reinterpret_cast<const unsigned char*>(f32),
                                          static_cast<unsigned int>(size));
    }
    return 0;
}

int ksl_imgui_memory_editor_read_data_from_file(int editor, const char* path) {
    unsigned int size = 0;
    unsigned char* content = ksc::utils::read_file_content(path, &size);
    if (!content) return 0;
    // The file buffer is freed right after this call, so the editor must hold its own copy by
    // then. Keeping the result lets the free happen on failure too.
    const int result = im::memory_editor_set_data(editor, content, size);
    ksc::utils::file_content_free(content);
    return result;
}

int ksl_imgui_memory_editor_write_data_to_file(int editor, const char* path) {
    const unsigned int size = im::memory_editor_get_data_size(editor);
    unsigned char* data = im::memory_editor_get_data_buffer(editor);
    // An empty or unknown editor stops here, before the file is opened, so an existing file at
    // that path is left as it was.
    if (!size || !data) return 0;
    return ksc::utils::file_content_write(path, data, size, true) ? 1 : 0;
}

int ksl_imgui_memory_editor_read_data_from_buffer(int editor, unsigned char* data, unsigned int size) {
    return im::memory_editor_set_data(editor, data, size);
}

int ksl_imgui_memory_editor_write_data_to_buffer(int editor, unsigned char* data, unsigned int size) {
    // Read and write are named from the editor's side: this one copies out of it, so the caller's
    // buffer needs room for size bytes.
    return im::memory_editor_get_data(editor, data, size);
}

// ---- File browser ----

void ksl_imgui_file_browser_init(int flags) {
    // Unlike the editors, the browser calls carry no id: they share one browser kept by the core.
    im::file_browser_init(flags);
}

void ksl_imgui_file_browser_set_title(const char* title) {
    im::file_browser_set_title(title);
}

void ksl_imgui_file_browser_set_current_directory(const char* path) {
    im::file_browser_set_current_directory(path);
}

void ksl_imgui_file_browser_clear_type_filters() {
    im::file_browser_clear_type_filters();
}

void ksl_imgui_file_browser_add_type_filter(const char* text) {
    im::file_browser_add_type_filter(text);
}

void ksl_imgui_file_browser_open() {
    im::file_browser_open();
}

void ksl_imgui_file_browser_close() {
    im::file_browser_close();
}

void ksl_imgui_file_browser_display(int width, int height) {
    im::file_browser_display(width, height);
}

bool ksl_imgui_file_browser_has_selected() {
    return im::file_browser_has_selected();
}

const char* ksl_imgui_file_browser_get_selected() {
    // As with the editor texts, this is the core's own pointer, neither copied nor freed here.
    return im::file_browser_get_selected();
}
