// The registration tables of the Lua modules kz_gpu_program and kz_gpu_buffer.
#pragma once

#include <lua.hpp>

namespace ksl {

// Entries in registration order, the closing empty entry included in count.
const luaL_Reg* lua_gpu_program_functions(unsigned* count);
const luaL_Reg* lua_gpu_buffer_functions(unsigned* count);

} // namespace ksl
