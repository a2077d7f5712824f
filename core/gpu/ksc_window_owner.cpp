/*
 * Tracks which render window is bound on each thread, keeps a locked table of window names for log
 * lines, and uses both to decide whether a caller may use something that belongs to one window and
 * thread. try_claim records the owner and its name, admits compares each caller with that record,
 * and release clears it so that another claim can succeed.
 */
#include "gpu/ksc_window_owner.h"

#include "base/ksc_log.h"
#include "base/ksc_thread.h"

#include <algorithm>
#include <map>

namespace ksc {

namespace {

KSC_TLS_FAST thread_local RenderWindow* t_bound = nullptr;

std::mutex g_names_lock;
std::map<const RenderWindow*, std::string> g_names;

// "window "main"", or "a window without a name".
std::string label_of(const RenderWindow* window) {
    if (!window) return "a thread of no window";
    std::lock_guard<std::mutex> hold(g_names_lock);
    const auto it = g_names.find(window);
    return it == g_names.end() || it->second.empty() ? "a window without a name"
                                                     : "window \"" + it->second + "\"";
}

} // namespace

RenderWindow* bound_render_window() {
    return t_bound;
}

void set_bound_render_window(RenderWindow* window) {
    t_bound = window;
}

void set_render_window_name(const RenderWindow* window, const char* name) {
    if (!window) return;
    std::lock_guard<std::mutex> hold(g_names_lock);
    // A null name is stored as an empty string, which label_of reports as a window without a name.
    g_names[window] = name ? name : "";
}

void forget_render_window_name(const RenderWindow* window) {
    std::lock_guard<std::mutex> hold(g_names_lock);
    // Names are keyed by address, so an entry left behind would be given to a later window
    // allocated at the same place.
    g_names.erase(window);
}

WindowOwner::WindowOwner(const char* what) : _what(what) {}

bool WindowOwner::try_claim(RenderWindow* window) {
    std::lock_guard<std::mutex> hold(_log_lock);
    if (_claimed.load(std::memory_order_acquire)) return false;
    _thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    _window.store(window, std::memory_order_relaxed);
    // The label is copied here, so refusal lines keep this name even if the window is renamed or
    // forgotten later. label_of takes g_names_lock while _log_lock is held; nothing here takes
    // them in the opposite order.
    _name = label_of(window);
    _logged.clear();
    // Stored last with release order: a thread whose acquire load sees true also sees the thread
    // and window stored above.
    _claimed.store(true, std::memory_order_release);
    return true;
}

void WindowOwner::release() {
    std::lock_guard<std::mutex> hold(_log_lock);
    _claimed.store(false, std::memory_order_release);
    _window.store(nullptr, std::memory_order_relaxed);
    _thread.store(std::thread::id(), std::memory_order_relaxed);
}

bool WindowOwner::claimed() const {
    return _claimed.load(std::memory_order_acquire);
}

bool WindowOwner::serves(const RenderWindow* window) const {
    return claimed() && window && _window.load(std::memory_order_relaxed) == window;
}

bool WindowOwner::admits() {
    if (!_claimed.load(std::memory_order_acquire)) return false;
    RenderWindow* current = bound_render_window();
    RenderWindow* owner = _window.load(std::memory_order_relaxed);
    if (_thread.load(std::memory_order_relaxed) == std::this_thread::get_id() &&
        (!current || !owner || current == owner))
        return true;
    // Null is a key too, so all refused callers with no bound window share one log line per claim.
    const RenderWindow* key = current;
    std::lock_guard<std::mutex> hold(_log_lock);
    // The claim is tested again under the lock because release may have run since the first test;
    // _name and _logged are stable only while it is held.
    if (!_claimed.load(std::memory_order_acquire) ||
        std::find(_logged.begin(), _logged.end(), key) != _logged.end())
        return false;
    _logged.push_back(key);
    LogMgr::get()->tracef_warning("%s serves %s, which started it: calls from %s are refused (one line per "
                                  "window).",
                                  _what, _name.c_str(), label_of(current).c_str());
    return false;
}

} // namespace ksc
