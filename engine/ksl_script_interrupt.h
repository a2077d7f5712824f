// Stopping Lua scripts that run too long: a run marks itself while it runs, and a stop request
// installs a hook in the states of the runs it finds, which raises "script interrupted" there.
#pragma once

#include <atomic>
#include <cstdint>

struct lua_State;
struct lua_Debug;

namespace ksl {

// Marks a script run on this thread for its scope; runs nest.
class ScriptRunScope {
public:
    explicit ScriptRunScope(lua_State* state);
    ~ScriptRunScope();
    ScriptRunScope(const ScriptRunScope&) = delete;
    ScriptRunScope& operator=(const ScriptRunScope&) = delete;

    lua_State* state() const { return _state; }
    uint64_t started_us() const { return _started_us; }
    std::atomic<bool> interrupted{false};

private:
    lua_State* _state;
    uint64_t _started_us;
    ScriptRunScope* _outer;
};

// Microseconds of the monotonic clock the runs are stamped with.
uint64_t script_clock_us();

// Interrupts every run that started before `started_before_us` and still runs; scripts that start
// later run as usual. Returns how many runs were interrupted.
int interrupt_script_runs(uint64_t started_before_us);

// The hook of script states: raises "script interrupted" in an interrupted run and ends a script
// thread asked to stop (`stop` is that thread's request, null elsewhere).
void set_script_thread_stop_request(const std::atomic<bool>* stop);
// Whether the calling thread is a script thread asked to stop (its window ends).
bool script_thread_stop_requested();
// Whether the error object at `index` is the one that ends a script thread asked to stop: no error
// of the script's.
bool is_script_thread_stop(lua_State* state, int index);
void install_script_hook(lua_State* state);

} // namespace ksl
