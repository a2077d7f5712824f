// The kz_vertex_pool wrappers written by hand: point and n-body loads from Lua tables. The module's
// other wrappers are rows of ksl_api_vertex_pool_lua.inc.
#include "api/scene/ksl_api_vertex_pool.h"

#include <lua.hpp>

#include <cstddef>
#include <vector>

#define KSL_API_MODULE_NAME vertex_pool
#define KSL_API_MODULE_SUFFIX KSL_VertexPool
#define KSL_API_MODULE_CLASS LuaLibKslVertexPool
#define KSL_API_MODULE_ROWS "api/scene/ksl_api_vertex_pool_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

using namespace api;

namespace {

// Walks the table at argument 3 while `take` (which reads the value on top) asks for more.
template <typename Take> void walk_table(lua_State* L, Take take) {
    lua_pushnil(L);
    while (lua_next(L, 3) != 0) {
        const bool more = take();
        lua_pop(L, 1);
        if (!more) {
            lua_pop(L, 1); // the key
            return;
        }
    }
}

// Arguments: pool id, count, table of tables with x, y, z, w for the vertices from 0 on; the count
// and the table are cut at the pool's size.
int update_vertices(lua_State* L, bool colours) {
    check_table(L, 3);
    const int id = read_int(L, 1);
    const unsigned count = read_uint_clamped(L, 2);
    unsigned size = 0;
    if (!ksl_vertex_pool_get_vertex_buffer(0, id) || !ksl_vertex_pool_get_vertices_buffer(id, &size))
        return 0;
    const unsigned limit = count < size ? count : size;
    std::vector<float> values;
    walk_table(L, [&] {
        if (values.size() >= size_t(limit) * 4) return false;
        if (lua_istable(L, -1)) {
            for (const char* field : {"x", "y", "z", "w"})
                values.push_back(ksl_lua_utils_gettablefield_real(L, field));
        }
        return values.size() < size_t(limit) * 4;
    });
    vertex_pool_write_vertices(id, colours, values.data(), static_cast<unsigned>(values.size() / 4));
    return 0;
}

// Arguments: pool id, count, table: the first min(count, bodies) entries of an n-body array, from
// point tables (`width` 4) or numbers (`width` 1); the other entries keep their values.
int nbody_load(lua_State* L, int kind, int width) {
    check_table(L, 3);
    const int id = read_int(L, 1);
    const int count = read_int(L, 2);
    unsigned bodies = 0;
    float* array = vertex_pool_nbody_array(id, kind, &bodies);
    if (!array || count <= 0) return 0;
    const unsigned limit = static_cast<unsigned>(count) < bodies ? static_cast<unsigned>(count) : bodies;
    unsigned k = 0;
    walk_table(L, [&] {
        if (k >= limit) return false;
        float* out = array + size_t(k) * width;
        if (width == 1) {
            out[0] = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
            ++k;
        } else if (lua_istable(L, -1)) {
            out[0] = ksl_lua_utils_gettablefield_real(L, "x");
            out[1] = ksl_lua_utils_gettablefield_real(L, "y");
            out[2] = ksl_lua_utils_gettablefield_real(L, "z");
            out[3] = ksl_lua_utils_gettablefield_real(L, "w");
            ++k;
        }
        return k < limit;
    });
    return 0;
}

} // namespace

int LuaLibKslVertexPool::update_vertices_color(lua_State* L) {
    return update_vertices(L, true);
}
int LuaLibKslVertexPool::update_vertices_position(lua_State* L) {
    return update_vertices(L, false);
}
int LuaLibKslVertexPool::nbody_set_positions(lua_State* L) {
    return nbody_load(L, 0, 4);
}
int LuaLibKslVertexPool::nbody_set_velocities(lua_State* L) {
    return nbody_load(L, 1, 4);
}
int LuaLibKslVertexPool::nbody_set_masses(lua_State* L) {
    return nbody_load(L, 2, 1);
}
int LuaLibKslVertexPool::nbody_set_vel_damping(lua_State* L) {
    return nbody_load(L, 3, 1);
}

} // namespace ksl
