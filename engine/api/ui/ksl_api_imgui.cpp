#include "api/ui/ksl_api_imgui.h"

#include "ksl_engine_services.h"
#include "ksl_window3d.h"

#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_window_owner.h"
#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_draw.h"
#include "ui/ksc_imgui_fx.h"
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"

#include <cstring>

#define KSL_IMGUI_FORWARD(result, name, params, args)                                                        \
    result ksl_imgui_##name params {                                                                         \
        return ksc::imgui::name args;                                                                        \
    }
#include "api/ui/ksl_api_imgui_forward.inc"
#undef KSL_IMGUI_FORWARD

namespace {

// The current window's renderer; null without an engine core or a current window.
ksc::Renderer* current_renderer() {
    ksl::Window3D* window = ksl::api::window(0);
    return window ? window->get_renderer() : nullptr;
}

// The current window's texture node's data, or null.
ksc::TextureData* texture_data(int texture_id) {
    auto* texture = static_cast<ksc::Texture*>(ksl::api::find_texture(0, texture_id));
    return texture ? texture->get_data_ptr() : nullptr;
}

} // namespace

// ---- Life cycle and frames ----

int ksl_imgui_init(int window_id) {
    ksl::Window3D* window = ksl::api::window(window_id);
    if (!window) return 0;
    return ksc::imgui::init(window->get_renderer(), window->get_render_window());
}

int ksl_imgui_window_is_served(int window_id) {
    ksl::CoreServices* engine = ksl::api::core();
    if (!engine) return 0;
    // Asked from the X event thread about windows other threads render and end: the window is held
    // alive while its render window is read.
    return engine->on_window3d(
        window_id,
        [](ksl::Window3D* w, void*) { return ksc::imgui::owner().serves(w->get_render_window()) ? 1 : 0; },
        nullptr);
}

int ksl_imgui_terminate(int window_id) {
    ksl::Window3D* window = ksl::api::window(window_id);
    // The UI ends with the window it serves; another window's end leaves it alone. An id that names
    // no window ends it from the thread and context it serves.
    ksc::WindowOwner& owner = ksc::imgui::owner();
    if (owner.claimed() && !(window ? owner.serves(window->get_render_window()) : owner.admits())) return 0;
    ksc::Renderer* renderer = window ? window->get_renderer() : nullptr;
    if (renderer) {
        const int api = renderer->get_api_type();
        if (api == ksc::KSC_API3D_DIRECT3D12 || api == ksc::KSC_API3D_VULKAN)
            renderer->wait_for_gpu(window->get_renderer_gpu());
        // The UI's GPU objects live in that window's context, which a thread rendering several windows
        // may have left for another's.
        window->apply_ctx(true);
    }
    ksc::imgui::terminate(renderer);
    return ksc::imgui::is_initialized() ? 0 : 1;
}

namespace {

// The window, and its frame, whose thread opened the UI frame now open.
const ksl::Window3D* g_ui_frame_window = nullptr;
unsigned long long g_ui_frame_number = 0;

// Begins nest within one frame of a window; a UI frame the same window left open in an earlier frame
// of its own is closed first, so that one unbalanced frame does not keep the UI from drawing again.
void begin_ui_frame(int width, int height, int mouse_x, int mouse_y, bool left, bool right, float wheel,
                    float dt) {
    // Another window's frame is refused (with its line) before the frame records are read.
    if (!ksc::imgui::owner().admits()) return;
    const ksl::Window3D* window = ksl::api::window(0);
    const unsigned long long number = window ? window->get_frames_counter() : 0;
    if (window && ksc::imgui::frame_level() > 0 && window == g_ui_frame_window && number != g_ui_frame_number)
        ksc::imgui::frame_close_left_open();
    if (ksc::imgui::frame_level() == 0) {
        g_ui_frame_window = window;
        g_ui_frame_number = number;
    }
    ksc::imgui::frame_begin(width, height, mouse_x, mouse_y, left, right, wheel, dt);
}

} // namespace

void ksl_imgui_frame_begin(int display_width, int display_height, int mouse_x, int mouse_y, bool left_down,
                           bool right_down, float dt) {
    begin_ui_frame(display_width, display_height, mouse_x, mouse_y, left_down, right_down, 0.0f,
                   dt > 0.0f ? dt : 0.016f);
}

void ksl_imgui_frame_begin_v2(int display_width, int display_height, int mouse_x, int mouse_y, bool left_down,
                              bool right_down, float wheel, float dt) {
    begin_ui_frame(display_width, display_height, mouse_x, mouse_y, left_down, right_down, wheel, dt);
}

void ksl_imgui_frame_end() {
    ksc::imgui::frame_end();
    if (ksc::Renderer* renderer = current_renderer()) ksc::imgui::frame_render(renderer);
}

// ---- Fonts ----

int ksl_imgui_add_font_from_file(const char* zip_name, const char* file_name, float pixel_size) {
    if (ksl::CoreServices* core = ksl::api::core()) {
        unsigned size = 0;
        unsigned char* data =
            file_name ? core->get_buffer_from_main_scene_zip_data(zip_name, file_name, &size) : nullptr;
        if (data && size > 0) {
            const int id = ksc::imgui::add_font_from_memory(data, size, pixel_size, file_name);
            core->free_zip_buffer(data);
            return id;
        }
        if (data) core->free_zip_buffer(data);
    }
    return ksc::imgui::add_font_from_file(file_name, pixel_size);
}

int ksl_imgui_add_font_from_buffer(unsigned char* data, unsigned int size, float pixel_size) {
    if (!data || size == 0) return 0;
    return ksc::imgui::add_font_from_memory(data, size, pixel_size);
}

void ksl_imgui_rebuild_all_fonts() {
    if (ksc::Renderer* renderer = current_renderer()) ksc::imgui::rebuild_all_fonts(renderer);
}

int ksl_imgui_get_version(char* dst) {
    if (!dst) return 0;
    // A bounded copy: zero-filled after a shorter text, no terminator after a text of 127 bytes.
    strncpy(dst, ksc::imgui::get_version(), 127);
    return 1;
}

// ---- Windows and style ----

int ksl_imgui_begin(const char* title, int x, int y, int width, int height, int flags, int pos_cond,
                    int size_cond, int* open) {
    bool shown = true;
    const int visible =
        ksc::imgui::begin(title, x, y, width, height, flags, pos_cond, size_cond, open ? &shown : nullptr);
    if (open) *open = shown ? 1 : 0;
    return visible ? 1 : 0;
}

int ksl_imgui_begin_v2(const char* title, int flags, int* open) {
    bool shown = true;
    const int visible = ksc::imgui::begin_v2(title, flags, open ? &shown : nullptr);
    if (open) *open = shown ? 1 : 0;
    return visible ? 1 : 0;
}

void ksl_imgui_set_rounding(const char* kind, float value) {
    ksc::imgui::set_rounding(kind, value);
}

void ksl_imgui_set_indent_spacing(float spacing) {
    ksc::imgui::set_indent_spacing(spacing);
}

// ---- Widgets ----

void ksl_imgui_clipboard_get_text(char* dst, unsigned int size) {
    const char* text = ksc::imgui::clipboard_get_text();
    if (!dst || !text || !text[0]) return;
    const size_t length = strnlen(text, size);
    memcpy(dst, text, length);
}

int ksl_imgui_tab_bar_add(const char*) {
    return 0;
}

float ksl_imgui_vslider_1f(const char* label, float width, float height, float value, float minimum,
                           float maximum, float flags) {
    // Truncated as the integer conversion does, without its undefined cases (NaN, out of range).
    const int int_flags = flags > -2147483648.0f && flags < 2147483648.0f ? static_cast<int>(flags) : 0;
    return ksc::imgui::vslider_1f(label, width, height, value, minimum, maximum, int_flags);
}

void ksl_imgui_plotline_get_value1f(unsigned int plotline, unsigned int index, float* value) {
    // Indices beyond the int range name no plot line, as negative ones do.
    if (value) *value = ksc::imgui::plotline_get_value1f(static_cast<int>(plotline), index);
}

void ksl_imgui_combo_box_add_item(unsigned int index, const char* text) {
    ksc::imgui::combo_box_add_item(index, text);
}

int ksl_imgui_list_box_draw(unsigned int index, int initial_selection, int height_in_items) {
    return ksc::imgui::list_box_draw_v2(index, initial_selection, height_in_items);
}

int ksl_imgui_image(int texture_id, float width, float height) {
    ksc::TextureData* data = texture_data(texture_id);
    if (!data) return 0;
    ksc::imgui::image(data, width, height);
    return 1;
}

int ksl_imgui_image_button(int texture_id, float width, float height, int frame_padding) {
    ksc::TextureData* data = texture_data(texture_id);
    return data ? ksc::imgui::image_button(data, width, height, frame_padding) : 0;
}

// ---- Effects ----

void ksl_imgui_fx_drawlist_coding_party_demo(const char* name, const char* window_title, int reserved,
                                             int width, int height) {
    ksc::imgui::fx_drawlist_coding_party(name, window_title, reserved, width, height);
}
