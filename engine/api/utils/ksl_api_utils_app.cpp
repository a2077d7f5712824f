/*
 * Gives scripts plain C entry points for facts about the application, its machine and its windows.
 * Nearly all of them forward to KernelServices, the engine core or the ksc utility functions and
 * turn the answer into a 0 or 1 result with outputs through pointers. Texts leave in two ways:
 * copied into a buffer of the caller, or as a pointer to text owned elsewhere, handed over by
 * store_text. Nothing is cached here, so each call asks again.
 */
#include "api/utils/ksl_api_utils_app.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"
#include "ksl_utils.h"

#include "base/ksc_log.h"
#include "base/ksc_utils.h"
#include "base/ksc_utils_file.h"

#include <cstdio>
#include <cstring>

namespace {

// These two numbers must equal what get_platform_type returns for the boards, because the board
// checks below compare against them.
constexpr int kPlatformRaspberryPi = 4;
constexpr int kPlatformTinkerBoard = 5;
constexpr unsigned kNameBufferSize = ksl::api::NAME_BUFFER_SIZE;
constexpr ksc::LOG_LEVEL kLogInfo = 3;

// A name into a 128-byte buffer; 0 for a null buffer or an empty name.
int copy_name(char* buffer, const char* name) {
    // An empty name leaves the buffer untouched, so the caller must look at the result before
    // reading it.
    if (!name || !*name) return 0;
    return ksl::api::copy_name(buffer, name);
}

// At most `length` characters and a terminator after them (the caller's buffer holds length + 1).
void copy_cut(char* buffer, unsigned length, const char* text) {
    // strnlen never looks past `length` characters, so a longer text is cut: "b.txt" with length 3
    // becomes "b.t" and a zero in the fourth byte. Length 0 writes only the terminator.
    const size_t kept = strnlen(text, length);
    memcpy(buffer, text, kept);
    buffer[kept] = 0;
}

// A null text is handed out as an empty literal, so after a result of 1 the pointer can be read
// without a null check. The const is cast away only to fit the C signature; the caller must
// neither write to the text nor free it.
int store_text(char** out, const char* text) {
    if (!out) return 0;
    *out = const_cast<char*>(text ? text : "");
    return 1;
}

} // namespace

extern "C" {

int ksl_utils_trace(const char* text) {
    // A missing log or a null text is skipped silently and still gives 1, whereas the _mt variant
    // reports a missing log with 0.
    if (ksc::Log* log = ksc::LogMgr::get()->get_default_log(); log && text) log->trace(kLogInfo, text);
    return 1;
}

int ksl_utils_trace_mt(const char* text) {
    ksc::Log* log = ksc::LogMgr::get()->get_default_log();
    if (!log) return 0;
    // The lock goes on before the trace, so this very line is already written under it. A null
    // text still switches it on.
    log->use_thread_lock(true);
    if (text) log->trace(kLogInfo, text);
    return 1;
}

int ksl_utils_get_vertex_size() {
    return 64;
}

int ksl_utils_get_date_str(char* buffer) {
    if (!buffer) return 0;
    ksc::utils::date_to_str_v1(buffer);
    // The terminator is not counted: 8 + 1 + 6 = 15 for this format.
    return static_cast<int>(strlen(buffer));
}

int ksl_utils_get_date_str_v2(char* buffer, int mode) {
    // The mode is checked before the formatter runs, so a refused mode leaves the buffer as it
    // was.
    if (!buffer || (mode != 0 && mode != 1)) return 0;
    ksc::utils::date_to_str_v2(buffer, mode);
    return static_cast<int>(strlen(buffer));
}

const char* ksl_utils_vendor_name_from_vendor_id(int vendor_id) {
    return ksc::utils::get_vendor_name(vendor_id);
}

int ksl_utils_is_kestrun() {
    return ksl::KernelServices::get()->is_kestrun() ? 1 : 0;
}

int ksl_utils_get_app_version(int* major, int* minor, int* patch, int* build) {
    // The service gets four valid addresses whatever the caller passed, so null outputs need
    // handling only below.
    int version[4] = {};
    ksl::KernelServices::get()->get_app_version(&version[0], &version[1], &version[2], &version[3]);
    if (major) *major = version[0];
    if (minor) *minor = version[1];
    if (patch) *patch = version[2];
    if (build) *build = version[3];
    return 1;
}

int ksl_utils_get_app_build_date(char* buffer) {
    return copy_name(buffer, ksl::KernelServices::get()->get_app_buld_date());
}

int ksl_utils_get_app_name(char* buffer) {
    return copy_name(buffer, ksl::KernelServices::get()->get_app_name());
}

int ksl_utils_get_platform() {
    return ksc::utils::get_platform_type();
}

int ksl_utils_get_platform_name(char** name) {
    // The platform information is initialised before the name is asked for; keep this order.
    ksc::utils::init_platform_information();
    return store_text(name, ksc::utils::get_platform_name());
}

int ksl_utils_is_rpi() {
    return ksl_utils_get_platform() == kPlatformRaspberryPi ? 1 : 0;
}

int ksl_utils_is_tinker_board() {
    return ksl_utils_get_platform() == kPlatformTinkerBoard ? 1 : 0;
}

int ksl_utils_is_sbc() {
    return ksl_utils_is_rpi() || ksl_utils_is_tinker_board() ? 1 : 0;
}

int ksl_utils_is_64bit() {
    return ksc::Is64BitApp() ? 1 : 0;
}

int ksl_utils_get_os_info(char* name, char* code_name, int* major, int* minor, int* build) {
    // snprintf cuts a long name to fit and terminates it; the "%s" keeps a percent sign in the
    // name from being read as a format.
    if (name) snprintf(name, kNameBufferSize, "%s", ksc::utils::get_os_name());
    if (code_name) snprintf(code_name, kNameBufferSize, "%s", ksc::utils::get_os_codename());
    if (major) *major = ksc::utils::get_os_version_major();
    if (minor) *minor = ksc::utils::get_os_version_minor();
    if (build) *build = ksc::utils::get_os_version_build();
    return 1;
}

int ksl_utils_get_host_app_dir(char** dir) {
    return store_text(dir, ksl::KernelServices::get()->get_app_directory());
}

int ksl_utils_get_scripting_libs_dir(char** dir) {
    return store_text(dir, ksl::KernelServices::get()->get_scripting_libs_directory());
}

int ksl_utils_get_command_line(char** text) {
    return store_text(text, ksl::KernelServices::get()->get_command_line());
}

int KSL_C_Utils_GetScenegraphDirectory(char** dir) {
    ksl::CoreServices* core = ksl::api::core();
    // Without a core the out-pointer is not written, so the caller's variable keeps its old value.
    if (!core) return 0;
    return store_text(dir, core->get_scenegraph_directory());
}

int ksl_utils_get_demo_zip_filename(char* buffer, unsigned length) {
    ksl::CoreServices* core = ksl::api::core();
    if (!buffer || !core) return 0;
    const char* name = core->get_main_scene_zip_filename();
    // Tested before the copy, so a result of 0 leaves the buffer untouched.
    if (!name || !*name) return 0;
    copy_cut(buffer, length, name);
    return 1;
}

int ksl_utils_extract_file_name(const char* path, char* buffer, unsigned length) {
    if (!path || !buffer) return 0;
    copy_cut(buffer, length, ksc::utils::extract_file_name(path));
    return 1;
}

int ksl_utils_extract_dir_from_filename(const char* path, char* buffer, unsigned length) {
    if (!path || !buffer || !*path) return 0;
    // Here the whole buffer size is passed, terminator included, while copy_cut takes the
    // character count without it.
    return ksc::utils::extract_dir_from_filename(path, buffer, length + 1) ? 1 : 0;
}

int KSL_C_Utils_GetRendererPtr(int window_id, void** renderer) {
    // A result of 1 does not mean that a renderer was found; the caller must still test the stored
    // pointer for null.
    if (!renderer) return 0;
    *renderer = ksl::api::renderer(window_id);
    return 1;
}

int KSL_C_Utils_GetRenderWindowPtr(int window_id, void** render_window) {
    if (!render_window) return 0;
    *render_window = ksl::KernelServices::get()->core3d_get_render_window(window_id);
    return 1;
}

} // extern "C"
