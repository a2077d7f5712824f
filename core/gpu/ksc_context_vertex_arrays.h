// Vertex-array objects by GL context: an array belongs to the one context that made it and means
// nothing (or another array) in any other, so each context that binds a buffer or draws a store
// keeps an array of its own, filed here under the renderer's number for that context.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace ksc {

// A vertex-array object of one GL context, by the renderer's number for that context.
struct ContextVertexArray {
    uint64_t context;
    uint32_t name;
};

// Safe to use from several threads: binds of other windows read the list while one adds to it.
class ContextVertexArrays {
public:
    ContextVertexArrays() = default;
    ContextVertexArrays(const ContextVertexArrays&) = delete;
    ContextVertexArrays& operator=(const ContextVertexArrays&) = delete;

    // The array of the context numbered `context`; 0 when it has none.
    uint32_t get(uint64_t context) const;
    // Files `name` as the context's array; name 0 forgets the context's array.
    void set(uint64_t context, uint32_t name);
    // Every context's array, forgotten here: the renderer deletes each in its own context.
    std::vector<ContextVertexArray> take_all();
    uint32_t count() const;

private:
    // The first context's array (context number high, array name low; 0 when none), read by every
    // bind without the lock; written under the lock, with the list.
    std::atomic<uint64_t> _first{0};
    mutable std::mutex _lock;
    std::vector<ContextVertexArray> _arrays;
};

} // namespace ksc
