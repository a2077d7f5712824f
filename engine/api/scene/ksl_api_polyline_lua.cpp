// The kz_polyline wrappers written by hand: bulk updates from tables of point tables. The module's
// other wrappers are rows of ksl_api_polyline_lua.inc.
#include "api/scene/ksl_api_polyline.h"

#include <lua.hpp>

#define KSL_API_MODULE_NAME polyline
#define KSL_API_MODULE_SUFFIX KSL_Polyline
#define KSL_API_MODULE_CLASS LuaLibKslPolyline
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_polyline_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

using namespace api;

namespace {

// Arguments: polyline id, first index, count, table of tables with x, y, z, w. The table fills the
// polyline's own staging in iteration order; entries past the polyline's vertices are not read, and
// elements the table leaves out keep the polyline's current values.
int bulk_update(lua_State* L, bool colors) {
    check_table(L, 4);
    const int id = read_int(L, 1);
    unsigned first = 0, count = 0;
    // An index or count outside the unsigned range is refused, never reduced onto a valid one.
    if (!read_uint_checked(L, 2, &first) || !read_uint_checked(L, 3, &count)) return 0;
    unsigned elements = 0;
    std::vector<float>* staging = polyline_staging(id, first, count, colors, &elements);
    if (!staging) return 0;
    unsigned filled = 0;
    lua_pushnil(L);
    while (filled < elements && lua_next(L, 4) != 0) {
        if (lua_istable(L, -1)) {
            float* out = staging->data() + size_t(filled) * 4;
            out[0] = ksl_lua_utils_gettablefield_real(L, "x");
            out[1] = ksl_lua_utils_gettablefield_real(L, "y");
            out[2] = ksl_lua_utils_gettablefield_real(L, "z");
            out[3] = ksl_lua_utils_gettablefield_real(L, "w");
            ++filled;
        }
        lua_pop(L, 1);
    }
    lua_settop(L, 4); // the key a stopped walk leaves
    if (colors)
        ksl_polyline_set_vertices_color(id, staging->data(), first, elements);
    else
        ksl_polyline_set_vertices_position(id, staging->data(), first, elements);
    return 0;
}

} // namespace

int LuaLibKslPolyline::set_vertices_position(lua_State* L) {
    return bulk_update(L, false);
}

int LuaLibKslPolyline::set_vertices_color(lua_State* L) {
    return bulk_update(L, true);
}

} // namespace ksl
