// Scene scripts run on request by name: at once on the calling thread, or once in a thread of
// their own with a fresh Lua state and, if asked, a worker window that shares the GL context.
#include "ksl_core3d_data.h"

#include "ksl_kmod_script.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"
#include "ksl_window3d.h"

#include <cstring>
#include <memory>

namespace ksl {

namespace {

// Runs a private copy of the node's script, so that two runs of one script at once never share a
// Lua state, a compiled flag or an error count, and the scene's record is left as it was.
void run_private_copy(SceneNodeScript* node, Window3D* hosts_window) {
    const Script* shared = node->get_script();
    if (!shared || !hosts_window) return;
    const SCRIPT_LANGUAGE language = node->get_language();
    KmodScript* host = window_script_host(hosts_window, language);
    if (!host) return;
    Script copy;
    copy.set_name(shared->get_name());
    copy.set_filename(shared->get_filename());
    copy.set_source_code(shared->copy_source_code().c_str());
    copy.set_language(language);
    copy.set_run_mode(node->get_run_mode());
    copy.set_own_state(true);
    copy.set_compiled(false);
    if (language == SCRIPT_LANGUAGE_LUA) {
        void* state = host->create_new_script_state();
        copy.set_lua_state(state);
        host->execute_script(&copy, false);
        host->kill_script_state(state);
    } else {
        host->execute_script(&copy, false);
    }
}

} // namespace

void* execute_script_thread(void* arg) {
    std::unique_ptr<_KSL_Core3D_Script_Exe_Params> params(static_cast<_KSL_Core3D_Script_Exe_Params*>(arg));
    if (!params) return nullptr;
    Core3D* core = params->core;
    Window3D* worker = core->create_worker_window3d(params->window, ksc::Thread());
    if (!worker) return nullptr; // no context to share: nothing runs
    worker->apply_ctx(true);
    run_private_copy(params->script_node, worker);
    const int id = worker->getid();
    core->cleanup_window3d(id);
    core->kill_window3d(id);
    return nullptr;
}

void* execute_script_thread_v2(void* arg) {
    std::unique_ptr<_KSL_Core3D_Script_Exe_Params> params(static_cast<_KSL_Core3D_Script_Exe_Params*>(arg));
    if (!params || !params->window) return nullptr;
    run_private_copy(params->script_node, params->window);
    return nullptr;
}

int Core3D::_add_aux_thread_data(Core3D_Thread_Data* thread) {
    if (!thread) return 0;
    _data->aux_threads_lock.acquire();
    _data->aux_threads.push_back(thread);
    _data->aux_threads_lock.release();
    return 1;
}

int Core3D::cleanup_aux_threads() {
    _data->aux_threads_lock.acquire();
    std::vector<Core3D_Thread_Data*> threads;
    threads.swap(_data->aux_threads);
    _data->aux_threads_lock.release();
    // Joined without the lock: a finishing thread may still look windows up or start no other.
    for (Core3D_Thread_Data* t : threads) {
        if (t->started) pthread_join(t->thread, nullptr);
        delete t;
    }
    return 1;
}

int Core3D::execute_script(const char* name, Window3D* window, bool in_thread, bool own_worker_window,
                           unsigned) {
    SceneData* data = _get_scene_data(nullptr);
    if (!name || !data || data->get_num_script_nodes() == 0) return 0;
    SceneNodeScript* node = nullptr;
    for (unsigned i = 0; i < data->get_num_script_nodes() && !node; ++i) {
        SceneNodeScript* candidate = data->get_script_by_index(i);
        if (candidate && strncmp(candidate->get_name(), name, 127) == 0) node = candidate;
    }
    if (!node) return 0;
    Script* script = node->get_script();
    if (script && window) script->set_lua_state(window->get_master_lua_state());

    if (in_thread) {
        _KSL_Core3D_Script_Exe_Params* params = new _KSL_Core3D_Script_Exe_Params;
        params->core = this;
        params->window = window;
        params->script_node = node;
        Core3D_Thread_Data* record = new Core3D_Thread_Data;
        void* (*body)(void*) = own_worker_window ? execute_script_thread : execute_script_thread_v2;
        record->started = pthread_create(&record->thread, nullptr, body, params) == 0;
        if (!record->started) delete params;
        _add_aux_thread_data(record);
        return 1;
    }

    Window3D* runner = get_window3d(0);
    if (!runner || !script) return 1;
    KmodScript* host = window_script_host(runner, node->get_language());
    if (!host) return 1;
    if (node->get_language() == SCRIPT_LANGUAGE_LUA && script->get_own_state()) {
        void* state = host->create_new_script_state();
        script->set_lua_state(state);
        script->set_compiled(false);
        // The state an earlier own-state run made is released, not left behind.
        void* replaced = nullptr;
        _data->own_states_lock.acquire();
        bool found = false;
        for (auto& entry : _data->own_states) {
            if (entry.first != script) continue;
            replaced = entry.second;
            entry.second = state;
            found = true;
        }
        if (!found) _data->own_states.emplace_back(script, state);
        _data->own_states_lock.release();
        if (replaced) host->kill_script_state(replaced);
    }
    execute_script_node(host, node);
    return 1;
}

} // namespace ksl
