/*
 * Passes the lock calls to the engine core and the script-host calls to the modules of a window,
 * answering 0 when the core or the window is absent. No lock is held in this code: an index only
 * has meaning in the core's table. The host calls find the window first and the module second, and
 * a missing module still counts as success. The remaining exported calls return constants and
 * touch none of their arguments.
 */
#include "api/utils/ksl_api_utils_threads.h"

#include "ksl_engine_services.h"
#include "ksl_kmod_script.h"
#include "ksl_utils.h"
#include "lua_register_func.h"
#include "ksl_window3d.h"

#include <cstring>

using ksl::api::core;

int ksl_thread_lock_create(unsigned* index) {
    ksl::CoreServices* c = core();
    return c ? c->thread_lock_create(index) : 0;
}

int ksl_thread_lock_kill_all() {
    ksl::CoreServices* c = core();
    return c ? c->thread_lock_kill_all() : 0;
}

int ksl_thread_lock_acquire(unsigned index) {
    ksl::CoreServices* c = core();
    return c ? c->thread_lock_acquire(index) : 0;
}

int ksl_thread_lock_release(unsigned index) {
    ksl::CoreServices* c = core();
    return c ? c->thread_lock_release(index) : 0;
}

int ksl_utils_script_plugin_set_param_1i(int window, int language, const char* name, int value) {
    ksl::Window3D* w = ksl::api::window(window);
    if (!w) return 0;
    // Stays null both for a language outside 1 to 3 and for a window without that module. Either
    // way nothing is set and the answer is still 1: language 5 on an open window answers 1, so 1
    // only tells that the window exists.
    ksl::KmodScript* host = nullptr;
    switch (language) {
    case 1:
        host = w->get_lua_module();
        break;
    case 2:
        host = w->get_python27_module();
        break;
    case 3:
        host = w->get_python37_module();
        break;
    default:
        break;
    }
    if (host) host->set_param_1i(name, value);
    return 1;
}

namespace {

// A listing in a format the hosts do not know would be nothing at all: refused with a line.
bool listing_format_taken(const char* entry, int format) {
    if (ksl::dump_format_known(format)) return true;
    ksl::Utils::tracef_error("%s - format %d is unknown (0 to 3 are listed): nothing listed", entry, format);
    return false;
}

} // namespace

int ksl_utils_dump_all_funcs_lua(int format) {
    // Tested before the window is looked up, so an unknown format is logged even when window 0
    // does not exist.
    if (!listing_format_taken("dump_all_funcs", format)) return 0;
    ksl::Window3D* w = ksl::api::window(0);
    if (!w) return 0;
    if (ksl::KmodScript* host = w->get_lua_module()) host->dump_all_funcs(format);
    return 1;
}

int ksl_utils_dump_all_funcs_python(int format) {
    if (!listing_format_taken("dump_all_funcs", format)) return 0;
    ksl::Window3D* w = ksl::api::window(0);
    if (!w) return 0;
    // The two Python hosts are independent: with both present the log gets two listings, the 2.7
    // one first.
    if (ksl::KmodScript* host = w->get_python27_module()) host->dump_all_funcs(format);
    if (ksl::KmodScript* host = w->get_python37_module()) host->dump_all_funcs(format);
    return 1;
}

int ksl_utils_set_thread_affinity_mask(unsigned) {
    return 0;
}
int ksl_utils_set_thread_affinity_mask_v2(void*, unsigned) {
    return 0;
}
void* ksl_utils_get_thread_handle() {
    return nullptr;
}
int ksl_utils_get_thread_id(int*) {
    return 0;
}
int ksl_utils_suspend_thread(void*, unsigned*) {
    return 0;
}
int ksl_utils_resume_thread(void*, unsigned*) {
    return 0;
}
int ksl_utils_terminate_thread(void*, unsigned) {
    return 0;
}
int ksl_utils_win_registry_read_value_dword(const char*, const char*, const char*, unsigned*) {
    return 0;
}
int ksl_utils_win_registry_read_value_string(const char*, const char*, const char*, char*, unsigned) {
    return 0;
}
int ksl_utils_win_registry_write_value_dword(const char*, const char*, const char*, unsigned) {
    return 0;
}
int ksl_utils_win_registry_write_value_string(const char*, const char*, const char*, const char*, unsigned) {
    return 0;
}
int ksl_utils_win_registry_create_key(const char*, const char*, const char*) {
    return 0;
}
int ksl_utils_win_registry_delete_key(const char*, const char*) {
    return 0;
}
int ksl_utils_win32_audio_volume_control(const char*) {
    return 0;
}
int ksl_utils_cpu_usage_init() {
    return 0;
}
void ksl_utils_cpu_usage_cleanup() {}
void ksl_utils_cpu_usage_update() {}
// With 0 cores a caller's loop over them runs no times, but a caller that averages over the count
// has to test it before dividing.
int ksl_utils_cpu_usage_get_core_count() {
    return 0;
}
int ksl_utils_cpu_usage_get_physical_core_count() {
    return 0;
}
float ksl_utils_cpu_usage_get_core_usage(unsigned) {
    return 0.0f;
}

namespace ksl::api {

int utils_win_registry_write_value_string(const char* root, const char* key, const char* value_name,
                                          const char* text) {
    // The length leaves out the closing zero byte, so "abc" is passed with 3. A null text is
    // passed with 0, because strlen needs a real string.
    return ksl_utils_win_registry_write_value_string(root, key, value_name, text,
                                                     text ? static_cast<unsigned>(std::strlen(text)) : 0);
}

} // namespace ksl::api
