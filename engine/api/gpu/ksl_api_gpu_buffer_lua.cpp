// The kz_gpu_buffer wrapper written by hand: the value it writes is read as a clamped number, not
// as an integer, while an offset outside the unsigned range refuses the write. The module's other wrappers
// are rows of ksl_api_gpu_buffer_lua.inc.
#include "api/gpu/ksl_api_gpu_buffer.h"

#define KSL_API_MODULE_NAME gpu_buffer
#define KSL_API_MODULE_SUFFIX KSL_GpuBuffer
#define KSL_API_MODULE_CLASS LuaLibKslGpuBuffer
#define KSL_API_MODULE_ROWS "api/gpu/ksl_api_gpu_buffer_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

int LuaLibKslGpuBuffer::sub_data_write_1ui(lua_State* L) {
    unsigned int offset = 0;
    unsigned int value = api::read_uint_clamped(L, 3);
    if (api::read_uint_checked(L, 2, &offset))
        ksl_gpu_buffer_sub_data_write_1ui(0, api::read_int(L, 1), offset, &value);
    return 0;
}

} // namespace ksl
