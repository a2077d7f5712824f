// The kz_imagemagick wrapper written by hand: file_chop answers its result as a float number. The
// module's other wrappers are rows of ksl_api_imagemagick_lua.inc.
#include "ksl_api_imagemagick.h"
#include "ksl_api_modules.h"

namespace ksl {

int LuaLibKslImageMagick::file_chop(lua_State* s) {
    const int result = ksl_imagemagick_file_chop(api::read_string(s, 1), api::read_string(s, 2),
                                                 static_cast<int>(api::read_uint_number(s, 3)),
                                                 static_cast<int>(api::read_uint_number(s, 4)),
                                                 api::read_uint_number(s, 5), api::read_uint_number(s, 6));
    return api::push_float(s, result ? 1.0f : 0.0f);
}

} // namespace ksl
