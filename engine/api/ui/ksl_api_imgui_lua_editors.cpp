// The kz_imgui wrappers of the editors written by hand: texts that answer nil for a missing editor,
// and the memory editors' copies with a script's byte buffer, held to that buffer.
#include "api/ui/ksl_api_imgui_lua.h"

#include "api/ui/ksl_api_imgui_editors.h"
#include "api/common/ksl_api_buffer_room.h"

#include <algorithm>

namespace ksl {

namespace {

int push_text_or_nil(lua_State* state, const char* text) {
    if (!text) {
        lua_pushnil(state);
        return 1;
    }
    return api::push_string(state, text);
}

// The count the script gives, cut to the bytes its buffer holds from the given address; 0 for an
// address inside no buffer the scripts were given.
unsigned int buffer_count(const void* data, unsigned int count) {
    unsigned long long room = 0;
    if (!data || !ksl_utils_buffer_room(data, &room)) return 0;
    return static_cast<unsigned int>(std::min<unsigned long long>(count, room));
}

} // namespace

int LuaLibKslImGui::color_text_editor_get_text(lua_State* state) {
    return push_text_or_nil(state, ksl_imgui_color_text_editor_get_text(api::read_int(state, 1)));
}

int LuaLibKslImGui::color_text_editor_get_selected_text(lua_State* state) {
    return push_text_or_nil(state, ksl_imgui_color_text_editor_get_selected_text(api::read_int(state, 1)));
}

int LuaLibKslImGui::color_text_editor_get_current_line_text(lua_State* state) {
    return push_text_or_nil(state,
                            ksl_imgui_color_text_editor_get_current_line_text(api::read_int(state, 1)));
}

int LuaLibKslImGui::memory_editor_read_data_from_buffer(lua_State* state) {
    unsigned char* data = static_cast<unsigned char*>(api::read_pointer(state, 2));
    const unsigned int count = buffer_count(data, api::read_uint(state, 3));
    if (count) ksl_imgui_memory_editor_read_data_from_buffer(api::read_int(state, 1), data, count);
    return 0;
}

int LuaLibKslImGui::memory_editor_write_data_to_buffer(lua_State* state) {
    unsigned char* data = static_cast<unsigned char*>(api::read_pointer(state, 2));
    const unsigned int count = buffer_count(data, api::read_uint(state, 3));
    if (count) ksl_imgui_memory_editor_write_data_to_buffer(api::read_int(state, 1), data, count);
    return 0;
}

} // namespace ksl
