// A hook costs every instruction of a state a check, so states get it only once they are to stop:
// script threads when they start, the other states when a stop request finds them running.
#include "ksl_script_interrupt.h"

#include "ksl_node_reclaim.h"

#include "base/ksc_thread_stop.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace ksl {

namespace {

std::mutex g_runs_mutex;
std::vector<ScriptRunScope*> g_runs; // guarded by g_runs_mutex

thread_local ScriptRunScope* t_run = nullptr;

// The error object that ends a stopped thread's script: it has no text, so the host reports no
// script error for it.
char g_stop_tag;

// Instructions between two looks: a loop that calls nothing still ends within a few of them.
constexpr int HOOK_COUNT = 1000;

[[noreturn]] void raise_interrupted(lua_State* state) {
    lua_Debug where{};
    if (lua_getstack(state, 0, &where) && lua_getinfo(state, "Sl", &where) && where.currentline > 0)
        lua_pushfstring(state, "%s:%d: script interrupted", where.short_src, where.currentline);
    else
        lua_pushliteral(state, "script interrupted");
    lua_error(state);
    for (;;) {
    } // lua_error does not return
}

void script_hook(lua_State* state, lua_Debug*) {
    // Between two Lua steps a script thread holds no node it looked up.
    node_use_pass();
    if (ksc::thread_stop_requested()) {
        lua_pushlightuserdata(state, &g_stop_tag);
        lua_error(state);
    }
    if (t_run && t_run->state() == state && t_run->interrupted.load()) raise_interrupted(state);
}

} // namespace

uint64_t script_clock_us() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

ScriptRunScope::ScriptRunScope(lua_State* state)
    : _state(state), _started_us(script_clock_us()), _outer(t_run) {
    t_run = this;
    std::lock_guard<std::mutex> hold(g_runs_mutex);
    g_runs.push_back(this);
}

ScriptRunScope::~ScriptRunScope() {
    {
        std::lock_guard<std::mutex> hold(g_runs_mutex);
        g_runs.erase(std::find(g_runs.begin(), g_runs.end(), this));
    }
    t_run = _outer;
}

int interrupt_script_runs(uint64_t started_before_us) {
    std::lock_guard<std::mutex> hold(g_runs_mutex);
    int count = 0;
    for (ScriptRunScope* run : g_runs) {
        if (run->started_us() >= started_before_us || !run->state() || run->interrupted.exchange(true))
            continue;
        // Lua lets a hook be set while its state runs (its own interpreter does so from a signal
        // handler); the run stays listed, so its state is open, while this lock is held.
        install_script_hook(run->state());
        ++count;
    }
    return count;
}

void set_script_thread_stop_request(const std::atomic<bool>* stop) {
    // Seen by the thread's sleeps and queries as well, which end early once it is set.
    ksc::set_thread_stop_request(stop);
}

bool script_thread_stop_requested() {
    return ksc::thread_stop_requested();
}

bool is_script_thread_stop(lua_State* state, int index) {
    return lua_touserdata(state, index) == &g_stop_tag && lua_islightuserdata(state, index);
}

void install_script_hook(lua_State* state) {
    if (state) lua_sethook(state, script_hook, LUA_MASKCALL | LUA_MASKCOUNT, HOOK_COUNT);
}

} // namespace ksl
