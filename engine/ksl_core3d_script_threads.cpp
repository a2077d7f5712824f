// Scene scripts run on request by name: at once on the calling thread, or once in a thread of
// their own with a fresh Lua state and, if asked, a worker window that shares the GL context.
#include "ksl_core3d_data.h"

#include "base/ksc_thread.h"

#include "ksl_kmod_script.h"
#include "ksl_node_reclaim.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"
#include "ksl_script_interrupt.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_thread_stop.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <pthread.h>
#include <time.h>

namespace ksl {

namespace {

// Runs a private copy of the node's script, so that two runs of one script at once never share a
// Lua state, a compiled flag or an error count, and the scene's record is left as it was. Whether
// it ran without error.
bool run_private_copy(SceneNodeScript* node, Window3D* hosts_window) {
    const Script* shared = node->get_script();
    if (!shared || !hosts_window) return false;
    // Nodes this run looks up are not freed under it by other threads (nor theirs by it).
    const ScriptThreadNodeUse use(hosts_window->getid());
    const SCRIPT_LANGUAGE language = node->get_language();
    KmodScript* host = window_script_host(hosts_window, language);
    if (!host) return false;
    Script copy;
    copy.set_name(shared->get_name());
    copy.set_filename(shared->get_filename());
    copy.set_source_code(shared->copy_source_code());
    copy.set_language(language);
    copy.set_run_mode(node->get_run_mode());
    copy.set_own_state(true);
    copy.set_compiled(false);
    if (language == SCRIPT_LANGUAGE_LUA) {
        void* state = host->create_new_script_state();
        // A loop that calls anything (a sleep included) ends at its next call once the thread stops.
        install_script_hook(static_cast<lua_State*>(state));
        copy.set_lua_state(state);
        const int ran = host->execute_script(&copy, false);
        host->kill_script_state(state);
        return ran == 1;
    }
    return host->execute_script(&copy, false) == 1;
}

bool stop_requested(const _KSL_Core3D_Script_Exe_Params& params) {
    return params.stop && params.stop->load();
}

// A stop asked by the window's end is told as such; a run that failed otherwise counts as a failed
// script of the demo, as a failed run of a window's own script does.
void tell_how_it_ended(const _KSL_Core3D_Script_Exe_Params& params, bool ran) {
    if (stop_requested(params))
        Utils::tracef("Script thread (%s) stopped: its window %s ends.", params.script_node->get_name(),
                      params.window->get_name());
    else if (!ran)
        params.core->_count_script_failure();
}

// What a script thread holds when it ends is released, whatever way its script ended.
struct ReleaseLocksAtEnd {
    Core3D* core;
    ~ReleaseLocksAtEnd() {
        if (core) core->_release_script_locks_of_caller();
    }
};

} // namespace

void* execute_script_thread(void* arg) {
    std::unique_ptr<_KSL_Core3D_Script_Exe_Params> params(static_cast<_KSL_Core3D_Script_Exe_Params*>(arg));
    // A window whose end has begun gets no worker window: its context is about to go.
    if (!params || stop_requested(*params)) return nullptr;
    set_script_thread_stop_request(params->stop);
    Core3D* core = params->core;
    const ReleaseLocksAtEnd release{core};
    Window3D* worker = core->create_worker_window3d(params->window, ksc::Thread());
    if (!worker) return nullptr; // no context to share: nothing runs
    worker->apply_ctx(true);
    tell_how_it_ended(*params, run_private_copy(params->script_node, worker));
    // The worker's own threads share its context: they are stopped and joined before it goes.
    core->kill_window3d(worker);
    return nullptr;
}

void* execute_script_thread_v2(void* arg) {
    std::unique_ptr<_KSL_Core3D_Script_Exe_Params> params(static_cast<_KSL_Core3D_Script_Exe_Params*>(arg));
    if (!params || !params->window || stop_requested(*params)) return nullptr;
    set_script_thread_stop_request(params->stop);
    const ReleaseLocksAtEnd release{params->core};
    tell_how_it_ended(*params, run_private_copy(params->script_node, params->window));
    return nullptr;
}

namespace {

// How long a stopped thread may take before the wait for it is told in the log.
constexpr unsigned STOP_WAIT_TOLD_MS = 3000;

// Joins the thread; a thread asked to stop that is still inside a call nothing can cut short after
// the bounded wait is named once, and waited for still: its window, script host and node are what
// it reads when the call returns.
void join_stopped(Core3D_Thread_Data* t) {
    if (!t->stop.load()) {
        pthread_join(t->thread, nullptr);
        return;
    }
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += STOP_WAIT_TOLD_MS / 1000;
    if (pthread_timedjoin_np(t->thread, nullptr, &until) == 0) return;
    Utils::tracef_warning("Script thread (%s) has not stopped within %u ms: it is inside a call that "
                          "cannot be cut short, and its window's end waits for that call.",
                          t->script_name.c_str(), STOP_WAIT_TOLD_MS);
    pthread_join(t->thread, nullptr);
}

// Joined without the lock: a finishing thread may still look windows up or start no other.
void join_and_delete(const std::vector<Core3D_Thread_Data*>& threads) {
    for (Core3D_Thread_Data* t : threads) {
        if (t->started) join_stopped(t);
        delete t;
    }
}

// Joins and forgets the threads that have ended; with the list's lock held, as no join here waits.
// A demo that starts a thread a frame keeps no stacks of threads long gone until its end.
void forget_ended_locked(std::vector<Core3D_Thread_Data*>& threads) {
    size_t kept = 0;
    for (Core3D_Thread_Data* t : threads) {
        if (pthread_tryjoin_np(t->thread, nullptr) == 0)
            delete t;
        else
            threads[kept++] = t;
    }
    threads.resize(kept);
}

} // namespace

unsigned Core3D::get_num_script_threads() {
    _data->aux_threads_lock.acquire();
    forget_ended_locked(_data->aux_threads);
    const unsigned count = static_cast<unsigned>(_data->aux_threads.size());
    _data->aux_threads_lock.release();
    return count;
}

int Core3D::cleanup_aux_threads(bool stop) {
    _data->aux_threads_lock.acquire();
    std::vector<Core3D_Thread_Data*> threads;
    threads.swap(_data->aux_threads);
    _data->aux_threads_lock.release();
    if (stop) {
        for (Core3D_Thread_Data* t : threads)
            t->stop = true;
        ksc::wake_stopped_threads();
    }
    join_and_delete(threads);
    return 1;
}

int Core3D::stop_window_script_threads(Window3D* window) {
    if (!window) return 0;
    Core3DData* d = _data;
    std::vector<Core3D_Thread_Data*> threads;
    d->aux_threads_lock.acquire();
    if (std::find(d->ending_windows.begin(), d->ending_windows.end(), window) == d->ending_windows.end())
        d->ending_windows.push_back(window);
    auto mine = std::stable_partition(d->aux_threads.begin(), d->aux_threads.end(),
                                      [window](const Core3D_Thread_Data* t) { return t->window != window; });
    threads.assign(mine, d->aux_threads.end());
    d->aux_threads.erase(mine, d->aux_threads.end());
    d->aux_threads_lock.release();
    for (Core3D_Thread_Data* t : threads)
        t->stop = true;
    // A thread waiting for a script lock would never see its stop request: its wait answers 0. A
    // sleeping one wakes.
    if (!threads.empty()) {
        _wake_script_lock_waiters();
        ksc::wake_stopped_threads();
    }
    join_and_delete(threads);
    return static_cast<int>(threads.size());
}

void Core3D::_forget_ending_window(const Window3D* window) {
    Core3DData* d = _data;
    d->aux_threads_lock.acquire();
    d->ending_windows.erase(std::remove(d->ending_windows.begin(), d->ending_windows.end(), window),
                            d->ending_windows.end());
    d->aux_threads_lock.release();
}

bool Core3D::_window_ends(const Window3D* window) {
    Core3DData* d = _data;
    d->aux_threads_lock.acquire();
    const bool ends =
        std::find(d->ending_windows.begin(), d->ending_windows.end(), window) != d->ending_windows.end();
    d->aux_threads_lock.release();
    return ends;
}

// Started and filed under the list's lock, so a window's end either finds the thread or has refused it.
int Core3D::_start_script_thread(SceneNodeScript* node, Window3D* window, bool own_worker_window) {
    Core3DData* d = _data;
    d->aux_threads_lock.acquire();
    if (window &&
        std::find(d->ending_windows.begin(), d->ending_windows.end(), window) != d->ending_windows.end()) {
        d->aux_threads_lock.release();
        Utils::tracef_warning("Script %s is not started in a thread: its window %s ends.", node->get_name(),
                              window->get_name());
        return 0;
    }
    Core3D_Thread_Data* record = new Core3D_Thread_Data;
    record->window = window;
    record->script_name = node->get_name() ? node->get_name() : "";
    _KSL_Core3D_Script_Exe_Params* params = new _KSL_Core3D_Script_Exe_Params;
    params->core = this;
    params->window = window;
    params->script_node = node;
    params->stop = &record->stop;
    void* (*body)(void*) = own_worker_window ? execute_script_thread : execute_script_thread_v2;
    // The thread runs a script: its stack is its own, not the account's default.
    const int error = ksc::thread_start(&record->thread, body, params, ksc::SCRIPT_THREAD_STACK_BYTES);
    record->started = error == 0;
    if (error) {
        delete params;
        delete record;
        d->aux_threads_lock.release();
        Utils::tracef_error("Script %s is not started in a thread: %s.", node->get_name(),
                            ksc::thread_start_failure(error));
        return 0;
    }
    forget_ended_locked(d->aux_threads);
    d->aux_threads.push_back(record);
    d->aux_threads_lock.release();
    return 1;
}

int Core3D::execute_script(const char* name, Window3D* window, bool in_thread, bool own_worker_window,
                           unsigned) {
    SceneData* data = _get_scene_data(nullptr);
    if (!name) return 0;
    SceneNodeScript* node = nullptr;
    for (unsigned i = 0; data && i < data->get_num_script_nodes() && !node; ++i) {
        SceneNodeScript* candidate = data->get_script_by_index(i);
        if (candidate && strncmp(candidate->get_name(), name, 127) == 0) node = candidate;
    }
    if (!node) {
        Utils::tracef_warning("Script %s not run: no script of the scene has this name.", name);
        return 0;
    }
    Script* script = node->get_script();
    if (script && window) script->set_lua_state(window->get_master_lua_state());

    if (in_thread) return _start_script_thread(node, window, own_worker_window);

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
