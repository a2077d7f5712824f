/*
 * Runs source code in the script host that a window keeps for one language. Both execute calls end
 * in run, which finds the window, then the host, and then splits. Python code is passed as
 * terminated text, while Lua code goes with its length and needs the window's master state, which
 * is created on demand. Failures come back as 0.
 */
#include "ksl_api_utils_scripts.h"

#include "ksl_api_frame.h"
#include "ksl_core3d.h"
#include "ksl_core3d_data.h"
#include "ksl_kmod_script.h"
#include "ksl_window3d.h"

#include <string>

namespace {

constexpr int kLua = 1;
constexpr int kPython2 = 2;
constexpr int kPython3 = 3;

ksl::KmodScript* host_of(ksl::Window3D* window, int language) {
    if (!window) return nullptr;
    switch (language) {
    case kLua:
        return ksl::window_script_host(window, ksl::SCRIPT_LANGUAGE_LUA);
    case kPython2:
        return ksl::window_script_host(window, ksl::SCRIPT_LANGUAGE_PYTHON_2);
    case kPython3:
        return ksl::window_script_host(window, ksl::SCRIPT_LANGUAGE_PYTHON_3);
    default:
        return nullptr;
    }
}

int run(int window_id, const char* code, unsigned length, int language) {
    if (!code || length == 0) return 0;
    ksl::Window3D* window = ksl::api::window(window_id);
    ksl::KmodScript* host = host_of(window, language);
    if (!host) return 0;
    // The length is not passed on here, so the Python hosts depend on the terminator and see
    // nothing after an embedded zero byte.
    if (language != kLua) return host->execute_string(code, false) ? 1 : 0;
    // The window's own state, made now when its scripts have not run yet.
    if (!window->get_master_lua_state()) ksl::api::core()->lua_scripts_init_master_state(window);
    // Read again, as the state may have just been made; if it is still null, the call returns 0.
    void* state = window->get_master_lua_state();
    return state && host->execute_string_v2(state, code, length, false) ? 1 : 0;
}

} // namespace

int ksl_utils_execute_string(int window_id, const char* code, int language) {
    if (!code) return 0;
    return run(window_id, code, static_cast<unsigned>(std::string(code).size()), language);
}

int ksl_utils_execute_from_buffer(int window_id, unsigned char* data, unsigned size, int language) {
    if (!data || size == 0) return 0;
    // The copy supplies the terminator that the raw bytes may lack and the Python path needs.
    const std::string code(reinterpret_cast<const char*>(data), size);
    return run(window_id, code.c_str(), size, language);
}

const char* ksl_utils_get_scripting_last_error_message(int language) {
    ksl::KmodScript* host = host_of(ksl::api::window(0), language);
    return host ? host->get_error_message() : nullptr;
}
