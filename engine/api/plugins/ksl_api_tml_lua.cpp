// The kz_tml wrappers whose results leave the C order: all six limiting policies, the memory
// figures before their texts, percentages before milliwatts, and process texts after the numbers.

#include "api/plugins/ksl_api_tml.h"

// The include below reads these four macros, so they have to be defined before it.
#define KSL_API_MODULE_NAME tml
#define KSL_API_MODULE_SUFFIX KSL_TML
#define KSL_API_MODULE_CLASS LuaLibKslTml
#define KSL_API_MODULE_ROWS "api/plugins/ksl_api_tml_lua.inc"
#include "api/ksl_api_module.inc"

namespace ksl {

// The sum of the push calls' return values is handed back to Lua as the number of results.
int LuaLibKslTml::get_all_limiting_policies(lua_State* state) {
    const unsigned gpu = static_cast<unsigned>(api::read_int(state, 1));
    int pushed = 0;
    for (unsigned policy = 0; policy < 6; ++policy) {
        // Declared inside the loop so that each policy starts from 0. When the call answers 0 and
        // writes nothing, the script gets 0 and not the previous policy's value.
        int value = 0;
        ksl_tml_get_limiting_policy(gpu, policy, &value, nullptr);
        pushed += api::push_int(state, value);
    }
    return pushed;
}

int LuaLibKslTml::get_memory_info(lua_State* state) {
    unsigned size = 0;
    int bus_width = 0;
    // Zero-filled, so without the plug-in or a record the three texts reach the script as empty
    // strings.
    char texts[3][api::NAME_BUFFER_SIZE] = {};
    ksl_tml_get_memory_info(static_cast<unsigned>(api::read_int(state, 1)), &size, texts[0], texts[1],
                            texts[2], &bus_width);
    int pushed = api::push_uint(state, size) + api::push_int(state, bus_width);
    // Runs after both numbers are pushed, so the texts follow them on the Lua stack.
    for (const char* text : texts)
        pushed += api::push_string(state, text);
    return pushed;
}

int LuaLibKslTml::gpu_power_get_min_max_default_values(lua_State* state) {
    float v[6] = {};
    ksl_tml_gpu_power_get_min_max_default_values(static_cast<unsigned>(api::read_int(state, 1)), &v[0], &v[1],
                                                 &v[2], &v[3], &v[4], &v[5]);
    // The C call fills percent and milliwatt pairs for minimum, maximum and default. For example
    // {50, 100000, 110, 220000, 100, 200000} becomes 50, 110, 100, 100000, 220000, 200000.
    const float ordered[6] = {v[0], v[2], v[4], v[1], v[3], v[5]};
    return api::push_floats(state, ordered, 6);
}

int LuaLibKslTml::get_power_management_limits_watts_nv(lua_State* state) {
    float current = 0, minimum = 0, maximum = 0;
    ksl_nvml_gpu_get_power_management_limits(static_cast<unsigned>(api::read_int(state, 1)), &current,
                                             &minimum, &maximum);
    // The C order is current, minimum, maximum: 250, 100, 300 is pushed as 100, 300, 250.
    const float ordered[3] = {minimum, maximum, current};
    return api::push_floats(state, ordered, 3);
}

int LuaLibKslTml::get_process_info_nv(lua_State* state) {
    unsigned process_id = 0, first = 0, second = 0;
    // 256 and 1024 bytes are the smallest buffers the C call accepts for the name and the path.
    char name[256] = {};
    char path[1024] = {};
    ksl_nvml_gpu_get_process_info(static_cast<unsigned>(api::read_int(state, 1)),
                                  static_cast<unsigned>(api::read_int(state, 2)), &process_id, name, path,
                                  &first, &second);
    return api::push_uint(state, process_id) + api::push_uint(state, first) + api::push_uint(state, second) +
           api::push_string(state, name) + api::push_string(state, path);
}

} // namespace ksl
