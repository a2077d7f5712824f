// The registration table of kz_app, the Lua module over the application-state calls.
#include "ksl_api_app_lua.h"
#include "ksl_lua_modules.h"

namespace ksl {

using A = LuaLibKslApp;

// Each row pairs the name a script calls with the static wrapper that serves it, reached through
// the alias `A`. The string is the script-facing contract: changing it breaks scripts, while a C++
// method can be renamed freely as long as its row follows. A wrapper added to the class stays out
// of reach of scripts until it has a row here, and a row whose method is missing does not compile.
// New rows belong between the BEGIN and END macros, which open and close the table.
KSL_API_LUA_MODULE_BEGIN(app, KSL_App, LuaLibKslApp)
    {"get_run_mode", A::get_run_mode},
    {"get_benchmark_duration", A::get_benchmark_duration},
    {"get_mem_test_size", A::get_mem_test_size},
    {"get_benchmark_params", A::get_benchmark_params},
    {"get_benchmark_preset", A::get_benchmark_preset},
    {"get_descriptor", A::get_descriptor},
    {"get_tessellation_levels", A::get_tessellation_levels},
    {"set_benchmark_score", A::set_benchmark_score},
    {"get_benchmark_display_score_state", A::get_benchmark_display_score_state},
    {"stop_demo", A::stop_demo},
    {"get_data_dynlib_filename", A::get_data_dynlib_filename},
    {"set_current_artifact_counter", A::set_current_artifact_counter},
    {"get_artifact_scanner_state", A::get_artifact_scanner_state},
    {"get_artifact_counters", A::get_artifact_counters},
    {"get_gpu_monitoring_app_codename", A::get_gpu_monitoring_app_codename},
    {"set_title_bar", A::set_title_bar},
    {"get_title_bar", A::get_title_bar},
    {"get_num_data", A::get_num_data},
    {"clear_data_list", A::clear_data_list},
    {"is_data_available", A::is_data_available},
    {"set_data_float", A::set_data_float},
    {"set_data_4f", A::set_data_4f},
    {"set_data_int", A::set_data_int},
    {"set_data_str", A::set_data_str},
    {"get_data_float", A::get_data_float},
    {"get_data_4f", A::get_data_4f},
    {"get_data_int", A::get_data_int},
    {"get_data_str128", A::get_data_str128},
    {"get_data_str256", A::get_data_str256},
KSL_API_LUA_MODULE_END

} // namespace ksl
