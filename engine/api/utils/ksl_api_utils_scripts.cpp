#include "api/utils/ksl_api_utils_scripts.h"

#include "api/common/ksl_api_sqlite3_blob.h"
#include "api/ksl_api_frame.h"
#include "api/utils/ksl_api_sqlite3.h"
#include "ksl_engine_services.h"
#include "ksl_kmod_script.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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

// `file_name` names the file the code came from: its error is then logged as a scene script's is
// (text run from a string only becomes the host's last error).
int run(int window_id, const char* code, unsigned length, int language, const char* file_name = nullptr) {
    if (!code || length == 0) return 0;
    ksl::Window3D* window = ksl::api::window(window_id);
    ksl::KmodScript* host = host_of(window, language);
    if (!host) return 0;
    if (language != kLua) return host->execute_string(code, false) ? 1 : 0;
    // The window's own state, made now when its scripts have not run yet.
    if (!window->get_master_lua_state()) ksl::api::core()->lua_scripts_init_master_state(window);
    void* state = window->get_master_lua_state();
    if (!state) return 0;
    const int ran = file_name ? host->execute_file_text(state, file_name, code, length)
                              : host->execute_string_v2(state, code, length, false);
    return ran ? 1 : 0;
}

// The bytes of a file run as code, as ksl_utils_execute_from_buffer runs them.
int run_file_bytes(int window_id, const unsigned char* data, unsigned size, int language, const char* name) {
    if (!data || size == 0) return 0;
    const std::string code(reinterpret_cast<const char*>(data), size);
    return run(window_id, code.c_str(), size, language, name);
}

ksl::SceneData* scene_data() {
    ksl::CoreServices* core = ksl::api::core();
    return core ? core->_get_scene_data(nullptr) : nullptr;
}

ksl::SceneNodeScript* script_by_index(unsigned index) {
    ksl::SceneData* data = scene_data();
    return data && index < data->get_num_script_nodes() ? data->get_script_by_index(index) : nullptr;
}

ksl::SceneNodeScript* script_by_id(int id) {
    ksl::SceneData* data = scene_data();
    return data ? data->get_script(id) : nullptr;
}

// The first script whose name matches on 127 characters, as the runner finds it.
ksl::SceneNodeScript* script_by_name(const char* name) {
    ksl::SceneData* data = scene_data();
    if (!name || !data) return nullptr;
    for (unsigned i = 0; i < data->get_num_script_nodes(); ++i) {
        ksl::SceneNodeScript* node = data->get_script_by_index(i);
        if (node && node->get_name() && strncmp(node->get_name(), name, ksl::api::NAME_MAX_CHARS) == 0)
            return node;
    }
    return nullptr;
}

} // namespace

int ksl_utils_execute_string(int window_id, const char* code, int language) {
    if (!code) return 0;
    return run(window_id, code, static_cast<unsigned>(std::string(code).size()), language);
}

int ksl_utils_execute_from_buffer(int window_id, unsigned char* data, unsigned size, int language) {
    if (!data || size == 0) return 0;
    const std::string code(reinterpret_cast<const char*>(data), size);
    return run(window_id, code.c_str(), size, language);
}

const char* ksl_utils_get_scripting_last_error_message(int language) {
    ksl::KmodScript* host = host_of(ksl::api::window(0), language);
    return host ? host->get_error_message() : nullptr;
}

int ksl_utils_do_file_from_zip(int window_id, const char* zip_name, const char* file_name, int language) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !zip_name || !file_name) return 0;
    // A named archive stands for itself: when it cannot be read, the demo's own entry of that name
    // is not run in its place.
    if (!core->zip_archive_opens(zip_name)) {
        ksl::Utils::tracef_error("*** unable to run %s: zip archive (%s) cannot be opened", file_name,
                                 zip_name);
        return 0;
    }
    unsigned size = 0;
    unsigned char* bytes = core->get_buffer_from_main_scene_zip_data(zip_name, file_name, &size);
    if (!bytes) return 0;
    const int result = run_file_bytes(window_id, bytes, size, language, file_name);
    core->free_zip_buffer(bytes);
    return result;
}

int ksl_utils_do_file_from_sqlite3_blob(int window_id, int database_id, int column, int language) {
    // The blob lives until the statement moves on, which the code it holds (or another thread) may
    // make it do.
    std::vector<unsigned char> bytes;
    if (!ksl::api::sqlite3_column_blob_copy(database_id, column, &bytes) || bytes.empty()) return 0;
    const std::string copy(bytes.begin(), bytes.end());
    const std::string name = "sqlite3 blob (column " + std::to_string(column) + ")";
    return run(window_id, copy.c_str(), static_cast<unsigned>(copy.size()), language, name.c_str());
}

int ksl_utils_exe_lua_script_dynlib(int, const char*, bool, const char*) {
    return 0;
}

int ksl_utils_execute_script(const char* name, int window_id, bool in_thread, bool worker_window,
                             unsigned reserved) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !name) return 0;
    return core->execute_script(name, ksl::api::window(window_id), in_thread, worker_window, reserved);
}

int KSL_C_Utils_Core3DExecuteScript(const char* name, int window_id, bool in_thread) {
    return ksl_utils_execute_script(name, window_id, in_thread, true, 0);
}

const char* ksl_script_get_error_message(const char* name) {
    ksl::SceneNodeScript* node = script_by_name(name);
    if (!node || !node->get_script()) return nullptr;
    // The running thread replaces the message at any time: the caller gets a copy of its own, kept
    // until its thread's next call (null when the script has no message).
    thread_local std::string copy;
    copy = node->get_script()->copy_error_msg();
    return copy.empty() ? nullptr : copy.c_str();
}

int ksl_script_check_file_compilation(ksl::SCRIPT_LANGUAGE language, const char* file_name,
                                      const char* chunk_name) {
    ksl::CoreServices* core = ksl::api::core();
    return core && core->script_check_file_compilation(language, file_name, chunk_name) ? 1 : 0;
}

int ksl_script_update_from_file(const char* name, const char* file_name) {
    ksl::CoreServices* core = ksl::api::core();
    ksl::SceneNodeScript* node = core ? script_by_name(name) : nullptr;
    return node ? core->load_script_file_live_coding(node, file_name) : 0;
}

// ---- The script enumerator ----

int KSL_C_Script_GetNumOf(unsigned* count) {
    if (!ksl::api::core() || !count) return 0;
    ksl::SceneData* data = scene_data();
    *count = data ? data->get_num_script_nodes() : 0;
    return 1;
}

int KSL_C_Script_GetId_ByIndex(unsigned index, int* id) {
    ksl::SceneNodeScript* node = id ? script_by_index(index) : nullptr;
    if (!node) return 0;
    *id = node->getid();
    return 1;
}

int KSL_C_Script_GetName_ByIndex(unsigned index, char* name) {
    ksl::SceneNodeScript* node = name ? script_by_index(index) : nullptr;
    return node ? ksl::api::copy_name(name, node->get_name() ? node->get_name() : "") : 0;
}

int KSL_C_Script_GetProperties(int id, ksl::SCRIPT_RUN_MODE* run_mode, ksl::SCRIPT_LANGUAGE* language) {
    ksl::SceneNodeScript* node = script_by_id(id);
    if (!node) return 0;
    if (run_mode) *run_mode = node->get_run_mode();
    if (language) *language = node->get_language();
    return 1;
}

int KSL_C_Script_GetSourceCode(int id, char* buffer, unsigned* length) {
    ksl::SceneNodeScript* node = script_by_id(id);
    ksl::Script* script = node ? node->get_script() : nullptr;
    if (!script) return 0;
    // A render thread may replace the source meanwhile: the length and the text come from one copy.
    const std::string source = script->copy_source_code();
    const unsigned source_length = static_cast<unsigned>(source.size());
    // Without a length the buffer's size is unknown: nothing is copied.
    if (buffer && length && source_length) memcpy(buffer, source.data(), std::min(*length, source_length));
    if (length) *length = source_length;
    return 1;
}

int KSL_C_Script_IsValid(ksl::SCRIPT_LANGUAGE language, const char* source) {
    ksl::CoreServices* core = ksl::api::core();
    return core && source && core->is_script_valid(language, source, "ksl_lua_noname") ? 1 : 0;
}

int KSL_C_Script_Update(int id, const char* source, ksl::SCRIPT_LANGUAGE language,
                        ksl::SCRIPT_RUN_MODE run_mode) {
    ksl::CoreServices* core = ksl::api::core();
    return core && source ? core->update_script(id, source, language, run_mode) : 0;
}
