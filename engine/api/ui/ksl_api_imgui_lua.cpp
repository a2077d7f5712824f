// The kz_imgui wrappers written by hand: arguments out of the C order or read by their Lua type,
// values shown as text, the text inputs' buffers, the number inputs whose array goes both ways, and
// results that are converted before they are pushed.
#include "api/ui/ksl_api_imgui_lua.h"

#include "api/ksl_api_frame.h"

#include "api/ui/ksl_api_imgui.h"
#include "api/ui/ksl_api_imgui_editors.h"
#include "api/ui/ksl_api_imgui_gizmo.h"
#include "api/ui/ksl_api_imgui_nodes.h"
#include "api/ui/ksl_api_imgui_plot.h"

#include "base/ksc_log.h"
#include "gpu/ksc_window_owner.h"
#include "ui/ksc_imgui.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ksl {
namespace {

std::atomic<bool> g_not_started_told{false};

// The entries a script may call before the UI starts: the start itself and what it reads then.
bool usable_before_init(const char* entry) {
    static const char* const kEntries[] = {"init",
                                           "get_version",
                                           "add_font_from_file",
                                           "add_font_from_zip_file",
                                           "add_font_from_buffer",
                                           "set_font_glyph_offset"};
    if (!entry) return false;
    for (const char* e : kEntries)
        if (!strcmp(e, entry)) return true;
    return false;
}

// Every kz_imgui call comes here first: a call while the UI is not started goes on to the UI, which
// refuses what needs it and keeps the data it holds apart (plot lines, data plots, editors); the
// first one is told with its entry (its row's "imgui.name": a call through pcall has no name
// at its call site) and the script line that made it. Another window's calls go on to the UI, which
// refuses them with their failure values and one line per window.
int ui_gate(lua_State* state, lua_CFunction row, const char* entry) {
    if (!ksc::imgui::owner().claimed() && !g_not_started_told.load(std::memory_order_relaxed) &&
        !usable_before_init(strchr(entry, '.') + 1) && !g_not_started_told.exchange(true)) {
        ksc::LogMgr::get()->tracef_warning(
            "%skz_%s called while the UI is not started (before kz_imgui.init() or after its end): "
            "what draws or needs the UI does nothing and answers failure; plot lines, data plots and "
            "editors are still made, filled and freed (no further line for any call).",
            api::script_line(state).c_str(), entry);
    }
    return row(state);
}

// One function per row, which its aliases share.
template <lua_CFunction Row, const char* Entry> int gated(lua_State* state) {
    return ui_gate(state, Row, Entry);
}

} // namespace
} // namespace ksl

// The module's table lists each row behind the gate.
#undef KSL_API_FN_TABLE
#undef KSL_API_OWN_TABLE
#undef KSL_API_ALIAS_TABLE
#undef KSL_API_WARN_TABLE
#define KSL_API_FN_TABLE(name, function, shape) {#name, &::ksl::gated<name##_fn, name##_entry>},
#define KSL_API_OWN_TABLE(name) {#name, &::ksl::gated<name##_fn, name##_entry>},
#define KSL_API_ALIAS_TABLE(name, row) {#name, &::ksl::gated<row##_fn, row##_entry>},
#define KSL_API_WARN_TABLE(name, row, message) {#name, &::ksl::gated<name##_fn, row##_entry>},

#define KSL_API_MODULE_NAME imgui
#define KSL_API_MODULE_SUFFIX KSL_ImGui
#define KSL_API_MODULE_CLASS LuaLibKslImGui
#define KSL_API_MODULE_ROWS "api/ui/ksl_api_imgui_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/ui/ksl_api_imgui_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

// The largest text-input buffer a script may ask for: a bound on what one call allocates.
constexpr int kMaxTextInputSize = 1 << 24;

// Arguments 5 and 6 of the frame calls: a Lua boolean gives its own truth, anything else is read as
// an integer.
bool read_truth_or_int(lua_State* state, int index) {
    if (lua_type(state, index) == LUA_TBOOLEAN) return lua_toboolean(state, index) != 0;
    return api::read_int(state, index) != 0;
}

// A number truncated toward zero to an int, as the binding rules' k→int reads it (held to the int
// range, never wrapped).
int read_truncated(lua_State* state, int index) {
    return api::read_int_number(state, index);
}

// The text a value shows as: a string itself, a number printed with "%f", "[nil]" for nil and
// "[_NOT_ALLOWED_]" for anything else, a missing argument included. `buffer` holds 32 bytes.
const char* text_of_value(lua_State* state, int index, char* buffer) {
    switch (lua_type(state, index)) {
    case LUA_TSTRING:
        return lua_tostring(state, index);
    case LUA_TNUMBER: {
        const double value = static_cast<double>(static_cast<float>(lua_tonumber(state, index)));
        // Numbers whose "%f" text is too long for the buffer are shown in exponent form instead.
        if (snprintf(buffer, 32, "%f", value) >= 32) snprintf(buffer, 32, "%g", value);
        return buffer;
    }
    case LUA_TNIL:
        return "[nil]";
    default:
        return "[_NOT_ALLOWED_]";
    }
}

// Pushes the buffer's text, then the changed flag.
int push_text_input(lua_State* state, const char* buffer, int changed) {
    api::push_string(state, buffer);
    return 1 + api::push_int(state, changed);
}

// An input buffer of `size` bytes, zeroed, starting with at most `size - 1` bytes of `initial` so
// that it always ends in a terminator.
std::vector<char> input_buffer(unsigned size, const char* initial) {
    std::vector<char> buffer(size, '\0');
    if (initial && size > 1) {
        const size_t length = strnlen(initial, size - 1);
        memcpy(buffer.data(), initial, length);
    }
    return buffer;
}

int text_input_256(lua_State* state, int flags) {
    std::vector<char> buffer = input_buffer(256, api::read_string(state, 2));
    int changed = 0;
    ksl_imgui_input_text256(api::read_string(state, 1), buffer.data(), flags, &changed);
    return push_text_input(state, buffer.data(), changed);
}

typedef int (*InputFloats)(const char*, float*, int, const char*);

// The number inputs: the script's N values go in and come back; the _v2 forms take flags and a
// format after them (the UI uses a format only when it converts exactly one float).
template <int N> int number_input(lua_State* state, InputFloats input, bool with_format) {
    float values[N] = {};
    api::read_floats(state, 2, values, N);
    const int flags = with_format ? api::read_int(state, 2 + N) : 0;
    const char* format = with_format ? api::read_string(state, 3 + N) : nullptr;
    input(api::read_string(state, 1), values, flags, format);
    return api::push_floats(state, values, N);
}

typedef int (*SliderFloats)(const char*, float*, const float*, float, float, float, const char*);

template <int N> int slider_n(lua_State* state, SliderFloats slider) {
    float in[N] = {};
    float out[N] = {};
    api::read_floats(state, 2, in, N);
    slider(api::read_string(state, 1), out, in, api::read_float(state, 2 + N), api::read_float(state, 3 + N),
           api::read_float(state, 4 + N), "%.3f");
    return api::push_floats(state, out, N);
}

int window_begin_with(lua_State* state, int* open) {
    const int visible =
        ksl_imgui_begin(api::read_string(state, 1), read_truncated(state, 4), read_truncated(state, 5),
                        read_truncated(state, 2), read_truncated(state, 3), api::read_int(state, 6),
                        api::read_int(state, 7), api::read_int(state, 8), open);
    return api::push_int(state, visible ? 1 : 0);
}

} // namespace

// ---- Frames, windows and fonts ----

int LuaLibKslImGui::frame_begin(lua_State* state) {
    ksl_imgui_frame_begin(api::read_int(state, 1), api::read_int(state, 2), api::read_int(state, 3),
                          api::read_int(state, 4), read_truth_or_int(state, 5), read_truth_or_int(state, 6),
                          api::read_float(state, 7));
    return 0;
}

int LuaLibKslImGui::frame_begin_v2(lua_State* state) {
    ksl_imgui_frame_begin_v2(api::read_int(state, 1), api::read_int(state, 2), api::read_int(state, 3),
                             api::read_int(state, 4), read_truth_or_int(state, 5),
                             read_truth_or_int(state, 6), api::read_float(state, 7),
                             api::read_float(state, 8));
    return 0;
}

int LuaLibKslImGui::get_window_size(lua_State* state) {
    api::push_float(state, ksl_imgui_get_window_width());
    return 1 + api::push_float(state, ksl_imgui_get_window_height());
}

int LuaLibKslImGui::set_next_window_size(lua_State* state) {
    ksl_imgui_set_next_window_size(read_truncated(state, 1), read_truncated(state, 2),
                                   api::opt_int(state, 3, 0));
    return 0;
}

int LuaLibKslImGui::set_window_size(lua_State* state) {
    ksl_imgui_set_window_size(api::read_string(state, 1), api::read_float(state, 2),
                              api::read_float(state, 3), api::opt_int(state, 4, 0));
    return 0;
}

int LuaLibKslImGui::set_window_pos(lua_State* state) {
    ksl_imgui_set_window_pos(api::read_string(state, 1), api::read_float(state, 2), api::read_float(state, 3),
                             api::opt_int(state, 4, 0));
    return 0;
}

int LuaLibKslImGui::set_window_collapsed(lua_State* state) {
    ksl_imgui_set_window_collapsed(api::read_string(state, 1), api::read_flag(state, 2),
                                   api::opt_int(state, 3, 0));
    return 0;
}

// Lua gives the size before the place.
int LuaLibKslImGui::window_begin(lua_State* state) {
    return window_begin_with(state, nullptr);
}

int LuaLibKslImGui::window_begin_v2(lua_State* state) {
    int open = api::read_int(state, 9);
    const int pushed = window_begin_with(state, &open);
    return pushed + api::push_int(state, open ? 1 : 0);
}

int LuaLibKslImGui::window_begin_v3(lua_State* state) {
    int open = api::read_int(state, 3);
    const int visible = ksl_imgui_begin_v2(api::read_string(state, 1), api::read_int(state, 2), &open);
    api::push_int(state, visible ? 1 : 0);
    return 1 + api::push_int(state, open ? 1 : 0);
}

// Only bytes that lie inside one of the scripts' recorded buffers are handed over.
int LuaLibKslImGui::add_font_from_buffer(lua_State* state) {
    auto* data = static_cast<unsigned char*>(api::read_buffer(state, 1));
    const unsigned size = data ? api::read_uint(state, 2) : 0u;
    return api::push_int(state, ksl_imgui_add_font_from_buffer(data, size, api::read_float(state, 3)));
}

int LuaLibKslImGui::calc_text_size(lua_State* state) {
    float width = 0.0f, height = 0.0f;
    ksl_imgui_calc_text_size(api::read_string(state, 1), nullptr, false, -1.0f, &width, &height);
    api::push_float(state, width);
    return 1 + api::push_float(state, height);
}

// ---- Widgets ----

// A refusal is -1, as the C call answers: never an index a later box could have.
int LuaLibKslImGui::combo_box_create(lua_State* state) {
    return api::push_int(state, ksl_imgui_combo_box_create(api::read_string(state, 1)));
}

int LuaLibKslImGui::combo_box_draw(lua_State* state) {
    return api::push_int(state,
                         ksl_imgui_combo_box_draw(api::read_uint(state, 1), api::read_int(state, 2), -1));
}

int LuaLibKslImGui::list_box_draw(lua_State* state) {
    return api::push_int(state,
                         ksl_imgui_list_box_draw(api::read_uint(state, 1), api::read_int(state, 2), -1));
}

int LuaLibKslImGui::plotline_create(lua_State* state) {
    return api::push_int(state,
                         ksl_imgui_plotline_create(api::read_string(state, 1), api::read_uint(state, 2)));
}

int LuaLibKslImGui::slider_1f(lua_State* state) {
    return api::push_float(state, ksl_imgui_slider_1f(api::read_string(state, 1), api::read_float(state, 2),
                                                      api::read_float(state, 3), api::read_float(state, 4),
                                                      api::read_float(state, 5), "%.3f"));
}

int LuaLibKslImGui::slider_2f(lua_State* state) {
    return slider_n<2>(state, ksl_imgui_slider_2f);
}

int LuaLibKslImGui::slider_3f(lua_State* state) {
    return slider_n<3>(state, ksl_imgui_slider_3f);
}

int LuaLibKslImGui::slider_4f(lua_State* state) {
    return slider_n<4>(state, ksl_imgui_slider_4f);
}

int LuaLibKslImGui::tab_bar_add(lua_State* state) {
    api::trace_warning("kz_imgui.tab_bar_add() is DEPRECATED and disabled - use kz_imgui.tab_item_begin() "
                       "and kz_imgui.tab_item_end().");
    return api::push_int(state, 0);
}

int LuaLibKslImGui::text(lua_State* state) {
    char buffer[32] = {};
    ksl_imgui_text(text_of_value(state, 1, buffer));
    return 0;
}

int LuaLibKslImGui::text_rgba(lua_State* state) {
    char buffer[32] = {};
    ksl_imgui_text_rgba(text_of_value(state, 1, buffer), api::read_float(state, 2), api::read_float(state, 3),
                        api::read_float(state, 4), api::read_float(state, 5));
    return 0;
}

int LuaLibKslImGui::text_wrapped(lua_State* state) {
    char buffer[32] = {};
    ksl_imgui_text_wrapped(text_of_value(state, 1, buffer));
    return 0;
}

// A second Lua string never lies inside the first: the text ends where the second first occurs in it,
// or runs to its end.
int LuaLibKslImGui::text_unformatted_v2(lua_State* state) {
    const char* text = api::read_string(state, 1);
    const char* end_text = api::read_string(state, 2);
    const char* end = text && end_text && end_text[0] ? strstr(text, end_text) : nullptr;
    ksl_imgui_text_unformatted(text, end);
    return 0;
}

// The last item's rectangle as four integers: its left, top, right and bottom in window pixels (all 0
// outside a frame; a value beyond the 32-bit range reads 0).
int LuaLibKslImGui::get_item_rect(lua_State* state) {
    float rect[4] = {};
    ksl_imgui_get_item_rect(rect);
    for (float v : rect)
        api::push_int(state, std::isfinite(v) && std::fabs(v) < 2147483648.0f ? static_cast<int>(v) : 0);
    return 4;
}

// The size is the script's (0: 4096); the buffer one byte longer, so that the size's worth of the
// initial text fits with its terminator.
int LuaLibKslImGui::input_text(lua_State* state) {
    int size = api::read_int(state, 2);
    if (size == 0) size = 4096;
    int changed = 0;
    if (size < 0 || size > kMaxTextInputSize) return push_text_input(state, "", changed);
    std::vector<char> buffer = input_buffer(static_cast<unsigned>(size) + 1, api::read_string(state, 3));
    ksl_imgui_input_text(api::read_string(state, 1), static_cast<unsigned>(size), buffer.data(),
                         api::read_int(state, 4), &changed);
    return push_text_input(state, buffer.data(), changed);
}

// The buffer is exactly the size the script gives, and the UI is told that size; the initial text is
// cut to fit with its terminator. A size below 1 shows no input.
int LuaLibKslImGui::input_text_multiline(lua_State* state) {
    const int size = api::read_int(state, 3);
    int changed = 0;
    if (size < 1 || size > kMaxTextInputSize) return push_text_input(state, "", changed);
    std::vector<char> buffer = input_buffer(static_cast<unsigned>(size), api::read_string(state, 2));
    ksl_imgui_input_text_multiline(api::read_string(state, 1), buffer.data(), static_cast<unsigned>(size),
                                   api::read_float(state, 4), api::read_float(state, 5),
                                   api::read_int(state, 6), &changed);
    return push_text_input(state, buffer.data(), changed);
}

int LuaLibKslImGui::input_text256(lua_State* state) {
    return text_input_256(state, 0);
}

int LuaLibKslImGui::input_text256_v2(lua_State* state) {
    return text_input_256(state, api::read_int(state, 3));
}

int LuaLibKslImGui::clipboard_get_text_64k(lua_State* state) {
    std::vector<char> buffer(65536, '\0');
    ksl_imgui_clipboard_get_text(buffer.data(), 65535);
    return api::push_string(state, buffer.data());
}

int LuaLibKslImGui::input_1f(lua_State* state) {
    return number_input<1>(state, ksl_imgui_input_1f, false);
}

int LuaLibKslImGui::input_1f_v2(lua_State* state) {
    return number_input<1>(state, ksl_imgui_input_1f, true);
}

int LuaLibKslImGui::input_2f(lua_State* state) {
    return number_input<2>(state, ksl_imgui_input_2f, false);
}

int LuaLibKslImGui::input_2f_v2(lua_State* state) {
    return number_input<2>(state, ksl_imgui_input_2f, true);
}

int LuaLibKslImGui::input_3f(lua_State* state) {
    return number_input<3>(state, ksl_imgui_input_3f, false);
}

int LuaLibKslImGui::input_3f_v2(lua_State* state) {
    return number_input<3>(state, ksl_imgui_input_3f, true);
}

int LuaLibKslImGui::input_4f(lua_State* state) {
    return number_input<4>(state, ksl_imgui_input_4f, false);
}

int LuaLibKslImGui::input_4f_v2(lua_State* state) {
    return number_input<4>(state, ksl_imgui_input_4f, true);
}

} // namespace ksl
