// How the facade's rows reach the engine: the kernel, its engine core and the core's windows, with
// the row's failure value when one is missing. Private to the facade's source files.
#pragma once

#include "ksl_core3d.h"
#include "ksl_kernel.h"
#include "ksl_node_reclaim.h"
#include "ksl_window3d.h"

namespace ksl {
namespace app_engine {

inline Kernel* kernel() {
    return Kernel::get();
}
inline Core3D* core() {
    return Kernel::get()->get_core3d();
}

// The engine window of that id; null without an engine core or such a window.
inline Window3D* window(int id) {
    Core3D* c = core();
    return c ? c->get_window3d(id) : nullptr;
}

// `op`(core), or `otherwise` without an engine core.
template <typename T, typename Op> T on_core(T otherwise, Op op) {
    Core3D* c = core();
    return c ? op(c) : otherwise;
}

template <typename Op> int on_core(Op op) {
    return on_core(0, op);
}

// `op`(core, window of that id), or `otherwise` when either is missing. The call is a stretch in
// which the thread may hold nodes: none it looked up is freed under it by another thread.
template <typename T, typename Op> T on_window(int id, T otherwise, Op op) {
    Window3D* w = window(id);
    if (!w) return otherwise;
    const NodeUseScope use(w->getid());
    return op(core(), w);
}

template <typename Op> int on_window(int id, Op op) {
    return on_window(id, 0, op);
}

} // namespace app_engine
} // namespace ksl
