// The kz_sqlite3 wrappers written by hand: the 64-bit row id, texts and blobs of a size the script
// or the value decides, and blobs bound from strings and byte buffers.

#include "api/utils/ksl_api_sqlite3.h"
#include "api/common/ksl_api_buffer_room.h"

#include <cstring>
#include <string>
#include <vector>

#define KSL_API_MODULE_NAME sqlite3
#define KSL_API_MODULE_SUFFIX ksl_sqlite3
#define KSL_API_MODULE_CLASS LuaLibKslSQLite3
#define KSL_API_MODULE_ROWS "api/utils/ksl_api_sqlite3_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

int LuaLibKslSQLite3::db_get_last_insert_rowid(lua_State* state) {
    lua_pushinteger(state,
                    static_cast<lua_Integer>(ksl_sqlite3_db_get_last_insert_rowid(api::read_int(state, 1))));
    return 1;
}

int LuaLibKslSQLite3::db_column_get_text(lua_State* state) {
    const int id = api::read_int(state, 1);
    const int column = api::read_int(state, 2);
    const int max_len = api::read_int(state, 3);
    std::string text;
    int ok = 0;
    unsigned size = 0;
    // The buffer is as long as the value allows, not as the script asks.
    if (max_len > 0 && ksl_sqlite3_db_column_get_blob(id, column, nullptr, &size)) {
        const unsigned limit = size < static_cast<unsigned>(max_len) ? size : static_cast<unsigned>(max_len);
        text.assign(limit + 1, '\0');
        ok = ksl_sqlite3_db_column_get_text(id, column, &text[0], limit);
    }
    api::push_string(state, text.c_str());
    return 1 + api::push_int(state, ok);
}

int LuaLibKslSQLite3::db_column_blob_to_string(lua_State* state) {
    // One copy, taken whole while no other thread steps the database.
    const int id = api::read_int(state, 1);
    const int column = api::read_int(state, 2);
    std::vector<unsigned char> bytes;
    api::sqlite3_column_blob_copy(id, column, &bytes);
    bytes.push_back(0);
    return api::push_string(state, reinterpret_cast<const char*>(bytes.data()));
}

int LuaLibKslSQLite3::db_bind_blob_from_string(lua_State* state) {
    const char* text = api::read_string_only(state, 3);
    int index = 0;
    if (!text || !api::read_int_checked(state, 2, &index)) return api::push_int(state, 0);
    const size_t length = strlen(text);
    return api::push_int(
        state, ksl_sqlite3_db_bind_blob_from_buffer(api::read_int(state, 1), index,
                                                    reinterpret_cast<unsigned char*>(const_cast<char*>(text)),
                                                    static_cast<unsigned>(length)));
}

// Only memory of a recorded byte buffer is bound, and only as far as it reaches.
int LuaLibKslSQLite3::db_bind_blob_from_buffer(lua_State* state) {
    unsigned char* data = static_cast<unsigned char*>(api::read_pointer(state, 3));
    int is_integer = 0;
    const lua_Integer size = lua_tointegerx(state, 4, &is_integer);
    int index = 0;
    if (!data || !is_integer || size < 0 || size > 0xFFFFFFFFll || !api::read_int_checked(state, 2, &index) ||
        !ksl_utils_buffer_check(data, 0, static_cast<unsigned long long>(size)))
        return api::push_int(state, 0);
    return api::push_int(state, ksl_sqlite3_db_bind_blob_from_buffer_v2(api::read_int(state, 1), index, data,
                                                                        static_cast<unsigned>(size)));
}

} // namespace ksl
