// The kz_utils wrappers of the clipboard reader, which frees what it read, and of the text
// sanitiser, which sizes its own buffer.
#include "api/utils/ksl_api_utils_lua.h"
#include "api/utils/ksl_api_utils_clipboard.h"

#include <cstring>
#include <vector>

namespace ksl {

int LuaLibKslUtils::clipboard_get_text(lua_State* s) {
    char* text = nullptr;
    unsigned length = 0;
    ksl_utils_clipboard_get_text(&text, &length);
    api::push_string(s, text ? text : "");
    api::push_uint(s, text ? length : 0);
    ksl_utils_clipboard_free_ptr(reinterpret_cast<unsigned char*>(text));
    return 2;
}

// nil for a nil text, nothing for an empty one; a doubled percent needs twice the room.
int LuaLibKslUtils::sanitize_string(lua_State* s) {
    const char* text = api::read_string_only(s, 1);
    if (!text) {
        lua_pushnil(s);
        return 1;
    }
    size_t length = 0;
    text = lua_tolstring(s, 1, &length);
    if (length == 0) return 0;
    const int flags = api::read_int(s, 2);
    const bool doubling = !(flags & 1) && (flags & 8);
    const size_t room = doubling ? 2 * length : length;
    if (room > 0xFFFFFFFFu) return 0;
    std::vector<char> out(room + 1, '\0');
    ksl_utils_sanitize_string(text, out.data(), unsigned(room), flags);
    return api::push_string(s, out.data());
}

} // namespace ksl
