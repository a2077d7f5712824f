// The registration table of the Lua module kz_renderer.
#pragma once

#include <lua.hpp>

namespace ksl {

// Entries in registration order, the closing empty entry included in count.
const luaL_Reg* lua_renderer_functions(unsigned* count);

} // namespace ksl
