// The kz_imagemagick wrapper written by hand: file_chop answers its result as a float number. The
// module's other wrappers are rows of ksl_api_imagemagick_lua.inc.
#include "api/plugins/ksl_api_imagemagick.h"

#define KSL_API_MODULE_NAME imagemagick
#define KSL_API_MODULE_SUFFIX ksl_imagemagick
#define KSL_API_MODULE_CLASS LuaLibKslImageMagick
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_imagemagick_lua.inc"
#define KSL_API_MODULE_CLASS_HEADER "api/plugins/ksl_api_imagemagick_lua.h"
#include "api/ksl_api_module.inc"

namespace ksl {

int LuaLibKslImageMagick::file_chop(lua_State* s) {
    int x = 0, y = 0;
    unsigned width = 0, height = 0;
    // A value outside its type's range is refused, never reduced onto a valid one.
    if (!api::read_int_checked(s, 3, &x) || !api::read_int_checked(s, 4, &y) ||
        !api::read_uint_checked(s, 5, &width) || !api::read_uint_checked(s, 6, &height))
        return api::push_float(s, 0.0f);
    const int result =
        ksl_imagemagick_file_chop(api::read_string(s, 1), api::read_string(s, 2), x, y, width, height);
    return api::push_float(s, result ? 1.0f : 0.0f);
}

} // namespace ksl
