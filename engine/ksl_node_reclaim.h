// Killed nodes freed only once no other thread can still hold them: a thread holds nodes it looked
// up only within a stretch (an engine call on a window, such as a frame; a run of a script thread,
// which holds none at each Lua call), and a node killed while another thread is within a stretch it
// began before the kill is freed once that thread has left it.
#pragma once

#include <cstdint>
#include <functional>

namespace ksc {
class Renderer;
} // namespace ksc

namespace ksl {

// A stretch of the calling thread in which it may hold nodes from lookups; stretches nest. Nodes
// killed for `window_id` that wait for other threads are freed at the end of such a stretch.
class NodeUseScope {
public:
    explicit NodeUseScope(int window_id);
    ~NodeUseScope();
    NodeUseScope(const NodeUseScope&) = delete;
    NodeUseScope& operator=(const NodeUseScope&) = delete;
};

// The stretch of a script thread's run: it holds no node at a Lua call (`node_use_pass`).
class ScriptThreadNodeUse {
public:
    explicit ScriptThreadNodeUse(int window_id);
    ~ScriptThreadNodeUse();
    ScriptThreadNodeUse(const ScriptThreadNodeUse&) = delete;
    ScriptThreadNodeUse& operator=(const ScriptThreadNodeUse&) = delete;
};

// A point of a script thread's run at which it holds no node from a lookup.
void node_use_pass();

// `free`(renderer) runs now when no other thread is within a stretch begun before this call (the
// node must be out of every lookup already), else later: at the end of a stretch of this thread or
// of window `window_id`, on this thread or that window's, or when the renderer's window ends (then
// with a null renderer once its wait ran out).
void retire_node(int window_id, ksc::Renderer* renderer, std::function<void(ksc::Renderer*)> free);

// A window ends: what waits with its renderer is freed, waiting a little for other threads; what
// still waits after that is freed later without the renderer.
void retire_flush_renderer(ksc::Renderer* renderer);

// The engine core stops: everything that waits is freed without a renderer (their windows are gone)
// once no other thread holds nodes, or left, if one still does after a while.
void retire_flush_all();

// Nodes killed that wait to be freed.
unsigned retired_waiting();

// Moved on by every kill: while it stays, no node was killed, so none was freed either.
uint64_t node_kill_epoch();

} // namespace ksl
