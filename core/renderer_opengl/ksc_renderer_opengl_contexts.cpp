// The numbers of the GL contexts and the vertex arrays waiting for their context.
#include "renderer_opengl/internal/ksc_renderer_opengl_contexts.h"

#include "base/ksc_thread.h"
#include "base/ksc_x_connection.h"

#include <GL/glx.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace ksc::gl_contexts {

namespace {

// A number belongs to one registration of a context and is not given out again. A number kept
// after forget() therefore matches no entry, even when GLX later returns the same pointer for a
// new context.
struct Context {
    uint64_t number;
    std::vector<uint32_t> handed_over;
};

// Contexts that share objects, and the displays they were made on (one entry per context).
struct ShareGroup {
    // joined() raises this and leave_group() lowers it; the displays are given back only when it
    // falls to 0.
    int contexts = 0;
    std::vector<Display*> displays;
};

struct Registry {
    std::mutex lock;
    std::unordered_map<GLXContext, Context> contexts;
    std::unordered_map<GLXContext, std::shared_ptr<ShareGroup>> groups;
    // Raised before use, so the first context gets 1 and 0 stays free to mean no context.
    uint64_t last_number = 0;
    // Bumped by every forget: a thread's cached answer older than it is asked again.
    std::atomic<uint64_t> generation{0};
    // Arrays handed over and not yet taken, so that binds need not look while there are none.
    std::atomic<uint64_t> waiting{0};
};

Registry& registry() {
    static Registry* r = new Registry; // used until the process ends, by threads that outlive statics
    return *r;
}

// The context this thread made current, and its number, good while no context was forgotten since.
struct Cached {
    GLXContext context = nullptr;
    uint64_t number = 0;
    uint64_t generation = ~uint64_t(0);
};
KSC_TLS_FAST thread_local Cached t_cached;

} // namespace

bool make_current(void* display, unsigned long drawable, void* glx_context) {
    auto context = static_cast<GLXContext>(glx_context);
    bool made = false;
    {
        const XRecordsInUse in_use;
        made = glXMakeCurrent(static_cast<Display*>(display), drawable, context);
    }
    if (!made) return false;
    // A generation of all ones does not match the registry's, so the next current() looks the new
    // context up. Making the same context current again keeps the cached number, and a null
    // context makes current() return 0. A failed call has returned already, because GLX then
    // leaves the old context in place.
    if (t_cached.context != context) t_cached = Cached{context, 0, ~uint64_t(0)};
    return true;
}

// Returns the number of this thread's context, giving it one at the first request. While the
// generation has not moved, the thread's cached answer is returned without taking the lock.
uint64_t current() {
    GLXContext context = t_cached.context;
    if (!context) return 0;
    Registry& r = registry();
    const uint64_t generation = r.generation.load(std::memory_order_acquire);
    if (t_cached.context == context && t_cached.generation == generation) return t_cached.number;
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.contexts.find(context);
    if (found == r.contexts.end()) found = r.contexts.emplace(context, Context{++r.last_number, {}}).first;
    // The generation is read again under the lock that forget() holds while raising it, so the
    // cached number and generation belong together.
    t_cached = {context, found->second.number, r.generation.load(std::memory_order_acquire)};
    return found->second.number;
}

bool alive(uint64_t number) {
    if (!number) return false;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const auto& entry : r.contexts)
        if (entry.second.number == number) return true;
    return false;
}

void forget(void* glx_context) {
    if (!glx_context) return;
    // Only the calling thread's cache can be reached from here; other threads notice the raised
    // generation and ask the registry again.
    if (t_cached.context == glx_context) t_cached = Cached{};
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.contexts.find(static_cast<GLXContext>(glx_context));
    if (found == r.contexts.end()) return;
    // Names still queued for this context disappear with its entry, so they must leave the waiting
    // count before the erase.
    r.waiting.fetch_sub(found->second.handed_over.size(), std::memory_order_relaxed);
    r.contexts.erase(found);
    r.generation.fetch_add(1, std::memory_order_release);
}

void joined(void* glx_context, void* share_context, void* display) {
    if (!glx_context || !display) return;
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        // The lookup creates an empty entry for a new context, so a null group below means it was
        // not filed yet. A share context that was never filed gives the new one a group of its
        // own.
        std::shared_ptr<ShareGroup>& group = r.groups[static_cast<GLXContext>(glx_context)];
        if (group) return; // already filed
        auto shared = share_context ? r.groups.find(static_cast<GLXContext>(share_context)) : r.groups.end();
        group = shared != r.groups.end() ? shared->second : std::make_shared<ShareGroup>();
        ++group->contexts;
        group->displays.push_back(static_cast<Display*>(display));
    }
    // Reached once for each filed context, because a repeated call returns above. Each hold thus
    // matches one entry in the group's displays.
    x_hold_display(static_cast<Display*>(display));
}

std::vector<void*> leave_group(void* glx_context) {
    std::vector<void*> released;
    if (!glx_context) return released;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.groups.find(static_cast<GLXContext>(glx_context));
    if (found == r.groups.end()) return released;
    // This copy keeps the group alive after the erase, when its last map entry may be gone. With
    // two contexts on one display, the first call returns nothing and the second returns that
    // display twice, once for each hold.
    std::shared_ptr<ShareGroup> group = found->second;
    r.groups.erase(found);
    if (--group->contexts == 0) released.assign(group->displays.begin(), group->displays.end());
    return released;
}

bool share_objects(uint64_t a, uint64_t b) {
    if (!a || !b) return false;
    if (a == b) return true;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    const ShareGroup* groups[2] = {nullptr, nullptr};
    for (const auto& entry : r.contexts) {
        // Picks slot 0 for a, slot 1 for b and -1 for other contexts. A number whose context has
        // no group leaves its slot null, and the answer is then false.
        const int which = entry.second.number == a ? 0 : entry.second.number == b ? 1 : -1;
        if (which < 0) continue;
        const auto group = r.groups.find(entry.first);
        if (group != r.groups.end()) groups[which] = group->second.get();
    }
    return groups[0] && groups[0] == groups[1];
}

// Queues a vertex array name for the context that owns it, to be collected by
// take_vertex_arrays(). If no context has the number, the name is dropped.
void hand_over_vertex_array(uint64_t number, uint32_t name) {
    if (!number || !name) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto& entry : r.contexts) {
        if (entry.second.number != number) continue;
        entry.second.handed_over.push_back(name);
        r.waiting.fetch_add(1, std::memory_order_relaxed);
        return;
    }
}

std::vector<uint32_t> take_vertex_arrays(uint64_t number) {
    std::vector<uint32_t> taken;
    Registry& r = registry();
    // The count is read without the lock, so an array handed over at this very moment may be
    // missed; it stays queued for a later call.
    if (!number || r.waiting.load(std::memory_order_relaxed) == 0) return taken;
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto& entry : r.contexts) {
        if (entry.second.number != number) continue;
        taken.swap(entry.second.handed_over);
        r.waiting.fetch_sub(taken.size(), std::memory_order_relaxed);
        break;
    }
    return taken;
}

} // namespace ksc::gl_contexts
