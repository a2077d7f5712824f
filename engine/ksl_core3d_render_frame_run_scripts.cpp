// The runners: each executes the scripts of one run mode of a window, in the order of the window's
// prepared list for that mode, with the host of each script's language.
#include "ksl_core3d_data.h"

#include "ksl_kmod_script.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"
#include "ksl_window3d.h"

namespace ksl {

KmodScript* window_script_host(Window3D* window, SCRIPT_LANGUAGE language) {
    switch (language) {
    case SCRIPT_LANGUAGE_LUA:
        return window->get_lua_module();
    case SCRIPT_LANGUAGE_PYTHON_2:
        return window->get_python27_module();
    case SCRIPT_LANGUAGE_PYTHON_3:
        return window->get_python37_module();
    case SCRIPT_LANGUAGE_WREN:
        return window->get_wren_module();
    default:
        return nullptr;
    }
}

int execute_script_node(KmodScript* host, SceneNodeScript* node) {
    node->begin_run();
    const int result = host->execute_script(node->get_script(), false);
    node->end_run();
    return result;
}

namespace {

// The window's four hosts, fetched once per pass.
struct WindowHosts {
    KmodScript* by_language[5] = {nullptr, nullptr, nullptr, nullptr, nullptr};

    explicit WindowHosts(Window3D* w) {
        for (int lang = 1; lang <= 4; ++lang)
            by_language[lang] = window_script_host(w, SCRIPT_LANGUAGE(lang));
    }
    KmodScript* of(SCRIPT_LANGUAGE language) const {
        return language >= 1 && language <= 4 ? by_language[language] : nullptr;
    }
};

// What a runner does with a script that failed.
enum class OnFailure { KEEP, DEACTIVATE };

// A window runs only the scripts it owns: its scene data lists every script of the scene, and two
// windows may share a layer (or have none), while a script's state may be entered by one thread only.
bool runs_on(const SceneNodeScript* node, const Window3D* window) {
    return node && node->get_owner_win3d_id() == window->getid();
}

bool watches_file(SceneNodeScript* node) {
    const Script* script = node->get_script();
    return script && script->get_update_from_file_state() && script->get_filename();
}

} // namespace

// Shared walk of the FRAME, FRAME2, SIZE, TIMER and DRAG_N_DROP runners: 0 at the first failure
// when quit-at-first-error is on, else 1.
static int run_mode_pass(Core3DData* d, Window3D* window, SCRIPT_RUN_MODE mode, bool skip_errors,
                         OnFailure on_failure, bool update_time) {
    SceneData* data = window->get_scene_data();
    if (!data) return 1;
    const unsigned count = data->get_num_scripts(mode);
    if (count == 0) return 1;
    const WindowHosts hosts(window);
    const float now = window->get_elapsed_time();
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeScript* node = data->get_script(mode, i);
        if (!runs_on(node, window) || !node->get_active_state()) continue;
        // A watched script that did not compile waits for its file: its host looks at the file.
        if (skip_errors && node->get_errors_state() && !watches_file(node)) continue;
        if (update_time) node->update_time(now);
        KmodScript* host = hosts.of(node->get_language());
        if (host && execute_script_node(host, node) == 1) continue;
        // A script whose language has no host is told once at its set-up, as for INIT.
        if (host) ++d->script_failures;
        if (on_failure == OnFailure::DEACTIVATE) node->set_active_state(false);
        if (d->quit_at_first_error) return 0;
    }
    return 1;
}

int Core3D::run_scripts_frame(Window3D* window) {
    if (!window) return 0;
    return run_mode_pass(_data, window, SCRIPT_RUN_MODE_FRAME, true, OnFailure::KEEP, true);
}

int Core3D::run_scripts_frame2(Window3D* window) {
    if (!window) return 0;
    return run_mode_pass(_data, window, SCRIPT_RUN_MODE_FRAME2, false, OnFailure::DEACTIVATE, false);
}

int Core3D::run_scripts_size(Window3D* window) {
    if (!window) return 0;
    return run_mode_pass(_data, window, SCRIPT_RUN_MODE_SIZE, false, OnFailure::DEACTIVATE, false);
}

int Core3D::run_scripts_timer(Window3D* window) {
    if (!window) return 0;
    return run_mode_pass(_data, window, SCRIPT_RUN_MODE_TIMER, false, OnFailure::DEACTIVATE, false);
}

int Core3D::run_scripts_drag_n_drop(Window3D* window) {
    if (!window) return 0;
    SceneData* data = window->get_scene_data();
    if (!data || data->get_num_scripts(SCRIPT_RUN_MODE_DRAG_N_DROP) == 0) return 1;
    const int result =
        run_mode_pass(_data, window, SCRIPT_RUN_MODE_DRAG_N_DROP, false, OnFailure::DEACTIVATE, false);
    drop_files_cleanup();
    return result;
}

int Core3D::run_scripts_terminate(Window3D* window) {
    if (!window) return 0;
    SceneData* data = window->get_scene_data();
    if (!data) return 0;
    const unsigned count = data->get_num_scripts(SCRIPT_RUN_MODE_TERMINATE);
    const WindowHosts hosts(window);
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeScript* node = data->get_script(SCRIPT_RUN_MODE_TERMINATE, i);
        if (!runs_on(node, window) || !node->get_active_state() || node->get_errors_state()) continue;
        KmodScript* host = hosts.of(node->get_language());
        if (host && execute_script_node(host, node) != 1) ++_data->script_failures;
    }
    return 1;
}

uint64_t Core3D::get_num_script_failures() const {
    return _data->script_failures.load();
}

void Core3D::_count_script_failure() {
    ++_data->script_failures;
}

int Core3D::run_scripts_init(Window3D* window) {
    if (!window) return 0;
    SceneData* data = window->get_scene_data();
    if (!data) return 1;
    const unsigned count = data->get_num_scripts(SCRIPT_RUN_MODE_INIT);
    if (count == 0) return 1;
    const WindowHosts hosts(window);
    bool failed[5] = {false, false, false, false, false};
    for (unsigned i = 0; i < count; ++i) {
        SceneNodeScript* node = data->get_script(SCRIPT_RUN_MODE_INIT, i);
        if (!runs_on(node, window)) continue;
        const SCRIPT_LANGUAGE language = node->get_language();
        KmodScript* host = hosts.of(language);
        if (node->get_active_state() && host && execute_script_node(host, node) != 1) {
            const char* message = host->get_error_message();
            if (message && *message) {
                if (language == SCRIPT_LANGUAGE_LUA)
                    log_message_script_lua("script %s: %s", node->get_name(), message);
                else if (language == SCRIPT_LANGUAGE_WREN)
                    log_message_script_wren("script %s: %s", node->get_name(), message);
                else
                    log_message_script_python("script %s: %s", node->get_name(), message);
            }
            if (_data->quit_at_first_error) return 0;
            failed[language] = true;
        }
        bool any_failed = false;
        for (int lang = 1; lang <= 4; ++lang) {
            if (!failed[lang]) continue;
            any_failed = true;
            // One failing INIT script switches off every script of its language in the window.
            for (unsigned j = 0; j < data->get_num_script_nodes(); ++j) {
                SceneNodeScript* other = data->get_script_by_index(j);
                if (runs_on(other, window) && other->get_language() == lang) other->set_active_state(false);
            }
        }
        if (any_failed) return 1;
    }
    return 1;
}

int Core3D::lua_scripts_init_master_state(Window3D* window) {
    if (!window) return 0;
    if (window->get_master_lua_state()) return 1;
    KmodScript* lua = window->get_lua_module();
    if (!lua) return 0;
    window->set_master_lua_state(lua->create_new_script_state());
    SceneData* data = window->get_scene_data();
    if (!data) return 0;
    // The window's list holds the whole scene: another window's scripts keep the state they are
    // compiled into, which that window's thread may be running right now.
    for (unsigned i = 0; i < data->get_num_script_nodes(); ++i) {
        SceneNodeScript* node = data->get_script_by_index(i);
        if (!runs_on(node, window) || !node->get_script()) continue;
        node->get_script()->set_lua_state(window->get_master_lua_state());
    }
    return 1;
}

int Core3D::lua_call_func(Window3D* window, const char* name, bool flag) {
    if (!window || !window->get_lua_module()) return 0;
    return window->get_lua_module()->call_script_func(window->get_master_lua_state(), name, flag);
}

} // namespace ksl
