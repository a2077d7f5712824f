// The Lua host's private record, shared by the source files of its steps.
#pragma once

#include "ksl_kmod_lua.h"

#include "base/ksc_thread.h"

#include <mutex>
#include <string>
#include <vector>

namespace ksl {

struct Kmod_Lua::Data {
    bool started = false;
    bool initialized = false;
    lua_State* main_state = nullptr;
    lua_State* check_state = nullptr;
    ksc::ThreadLock lock;
    bool share_states = true;
    // Set on the thread that reads a scene while render and script threads make states.
    mutable std::mutex prefix_mutex;
    std::string prefix = "kz_";

    // The last error is written and read on any thread: only copies leave this lock.
    std::mutex error_mutex;
    std::string last_error;
    bool has_error = false;

    // States are made and closed by render threads and script threads alike.
    mutable std::mutex states_mutex;
    std::vector<lua_State*> states;

    // The validity-check state is shared by every caller that checks a text.
    std::mutex check_mutex;
};

// Holds the host lock for a scope when the caller asked for it.
class OptionalLock {
public:
    OptionalLock(ksc::ThreadLock& lock, bool take) : _lock(lock), _taken(take) {
        if (_taken) _lock.acquire();
    }
    ~OptionalLock() {
        if (_taken) _lock.release();
    }
    OptionalLock(const OptionalLock&) = delete;
    OptionalLock& operator=(const OptionalLock&) = delete;

private:
    ksc::ThreadLock& _lock;
    bool _taken;
};

} // namespace ksl
