// The kz_rivatuner wrappers that pick the source from a text: "EPHM" when it starts so, "MAHM" for
// any other text, and no call at all without one.

#include "api/utils/ksl_api_rivatuner.h"

#include <cstring>

#define KSL_API_MODULE_NAME rivatuner
#define KSL_API_MODULE_SUFFIX KSL_RivaTunerMonitoring
#define KSL_API_MODULE_CLASS LuaLibKslRivaTunerMonitoring
#define KSL_API_MODULE_ROWS "api/utils/ksl_api_rivatuner_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

namespace {

int with_source(lua_State* state, int (*call)(unsigned long)) {
    const char* text = api::read_string(state, 1);
    if (!text) return api::push_int(state, 0);
    const unsigned long source = strncmp(text, "EPHM", 4) == 0 ? KSL_RT_SOURCE_EPHM : KSL_RT_SOURCE_MAHM;
    return api::push_int(state, call(source) ? 1 : 0);
}

} // namespace

int LuaLibKslRivaTunerMonitoring::connect(lua_State* state) {
    return with_source(state, ksl_rt_connect);
}

int LuaLibKslRivaTunerMonitoring::read_gpu_data(lua_State* state) {
    return with_source(state, ksl_rt_read_gpu_data);
}

} // namespace ksl
