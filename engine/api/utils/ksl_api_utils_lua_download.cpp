// The kz_utils wrapper of the size-limited download: the text up to its first zero byte and 1, or
// "" and 0. A max_len of 0 makes no transfer.
#include "api/utils/ksl_api_utils_lua.h"

#include "api/utils/ksl_api_utils_download.h"

#include <cstring>
#include <string>

namespace ksl {

int LuaLibKslUtils::curl_get_data_v1(lua_State* state) {
    std::string text;
    const int ok =
        api::utils_curl_get_data_text(api::read_string_only(state, 1), api::read_string_only(state, 2),
                                      api::read_uint_clamped(state, 3), &text);
    lua_pushlstring(state, text.c_str(), strlen(text.c_str()));
    return 1 + api::push_int(state, ok);
}

} // namespace ksl
