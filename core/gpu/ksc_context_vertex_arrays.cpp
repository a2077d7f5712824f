/*
 * Keeps one vertex array name per context in a list guarded by a mutex. The first entry is also
 * published as a single atomic word, so that looking it up needs no lock. Changes to the list
 * republish that word before the lock is released.
 */
#include "gpu/ksc_context_vertex_arrays.h"

#include <cstddef>

namespace ksc {

namespace {

// The one-word form of a context's array; 0 when the context number does not fit.
uint64_t packed_array(uint64_t context, uint32_t name) {
    // Context 3 with name 7 packs to 0x0000000300000007. Holding both in one word means a reader
    // cannot pair a context with another one's name.
    return context > 0 && context <= 0xFFFFFFFFull && name ? (context << 32) | name : 0;
}

// With the lock held: the word names the first array of the list, or none.
void publish_first_array(std::atomic<uint64_t>& word, const std::vector<ContextVertexArray>& arrays) {
    word.store(arrays.empty() ? 0 : packed_array(arrays.front().context, arrays.front().name),
               std::memory_order_release);
}

} // namespace

uint32_t ContextVertexArrays::get(uint64_t context) const {
    const uint64_t first = _first.load(std::memory_order_acquire);
    // The cast keeps the low 32 bits, the name. A 0 word, as for a context number too large to
    // pack, falls through to the locked search.
    if (first && first >> 32 == context) return static_cast<uint32_t>(first);
    std::lock_guard<std::mutex> hold(_lock);
    for (const ContextVertexArray& a : _arrays)
        if (a.context == context) return a.name;
    return 0;
}

// Name 0 removes the context's entry; removing the front one makes the next entry the published
// one.
void ContextVertexArrays::set(uint64_t context, uint32_t name) {
    std::lock_guard<std::mutex> hold(_lock);
    for (size_t i = 0; i < _arrays.size(); ++i) {
        if (_arrays[i].context != context) continue;
        if (name) {
            _arrays[i].name = name;
        } else {
            _arrays.erase(_arrays.begin() + static_cast<std::ptrdiff_t>(i));
        }
        publish_first_array(_first, _arrays);
        return;
    }
    if (name) _arrays.push_back({context, name});
    publish_first_array(_first, _arrays);
}

std::vector<ContextVertexArray> ContextVertexArrays::take_all() {
    std::lock_guard<std::mutex> hold(_lock);
    std::vector<ContextVertexArray> taken;
    // List and word are emptied under one lock, so each entry is handed to one caller only.
    taken.swap(_arrays);
    _first.store(0, std::memory_order_release);
    return taken;
}

uint32_t ContextVertexArrays::count() const {
    std::lock_guard<std::mutex> hold(_lock);
    return static_cast<uint32_t>(_arrays.size());
}

} // namespace ksc
