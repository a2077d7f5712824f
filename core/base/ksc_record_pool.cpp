#include "base/ksc_record_pool.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#define KSC_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KSC_POOL_ASAN 1
#endif
#endif

#if defined(KSC_POOL_ASAN)
#include <sanitizer/asan_interface.h>
#define KSC_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KSC_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KSC_POOL_POISON(p, n) ((void)(p), (void)(n))
#define KSC_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace ksc {

namespace {

// Blocks are whole cache lines, so that no two records share a line and every alignment up to a
// line holds. Each size has chunks of its own, so records of one kind run on without gaps. Larger
// records, and stricter alignments, come from the heap.
constexpr std::size_t kLine = 64;
constexpr std::size_t kLargestBlock = 2048;
constexpr std::size_t kClasses = kLargestBlock / kLine;
constexpr std::size_t kChunk = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct SizeClass {
    FreeBlock* free = nullptr;
    char* cursor = nullptr;
    char* end = nullptr;
};

#if defined(KSC_POOL_ASAN)
constexpr bool kEnabledAtStart = false;
#else
constexpr bool kEnabledAtStart = true;
#endif

struct Pool {
    std::mutex lock;
    bool enabled = kEnabledAtStart;
    SizeClass classes[kClasses];
    // Chunk start to its size class. The chunks stay for the life of the process: records come and
    // go with scenes, and a freed block serves the next record of its size.
    std::map<const char*, std::size_t, std::greater<const char*>> chunks;
};

Pool& pool() {
    // Never destroyed: static destructors that run after this one may still free records.
    static Pool* p = new Pool;
    return *p;
}

bool pooled(std::size_t size, std::size_t align) {
    return size > 0 && size <= kLargestBlock && align <= kLine;
}

std::size_t class_of(std::size_t size) {
    return (size + kLine - 1) / kLine - 1;
}

std::size_t block_bytes(std::size_t c) {
    return (c + 1) * kLine;
}

void* take(Pool& p, std::size_t c) {
    SizeClass& k = p.classes[c];
    const std::size_t bytes = block_bytes(c);
    if (FreeBlock* block = k.free) {
        KSC_POOL_UNPOISON(block, bytes);
        k.free = block->next;
        return block;
    }
    if (static_cast<std::size_t>(k.end - k.cursor) < bytes) {
        // What is left of the old chunk is smaller than one block.
        char* chunk = static_cast<char*>(::operator new(kChunk, std::align_val_t(kLine)));
        p.chunks.emplace(chunk, c);
        k.cursor = chunk;
        k.end = chunk + kChunk;
        KSC_POOL_POISON(chunk, kChunk);
    }
    void* block = k.cursor;
    k.cursor += bytes;
    KSC_POOL_UNPOISON(block, bytes);
    return block;
}

void give_back(Pool& p, void* block, std::size_t c) {
    FreeBlock* freed = static_cast<FreeBlock*>(block);
    freed->next = p.classes[c].free;
    p.classes[c].free = freed;
    // A use after free reads poisoned memory, as it would on the heap.
    KSC_POOL_POISON(block, block_bytes(c));
}

void heap_free(void* block, std::size_t align) noexcept {
    if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__)
        ::operator delete(block, std::align_val_t(align));
    else
        ::operator delete(block);
}

} // namespace

void* record_pool_alloc(std::size_t size, std::size_t align) {
    Pool& p = pool();
    if (pooled(size, align)) {
        std::lock_guard<std::mutex> hold(p.lock);
        if (p.enabled) return take(p, class_of(size));
    }
    if (align > __STDCPP_DEFAULT_NEW_ALIGNMENT__) return ::operator new(size, std::align_val_t(align));
    return ::operator new(size);
}

void* record_pool_alloc_nothrow(std::size_t size, std::size_t align) noexcept {
    try {
        return record_pool_alloc(size, align);
    } catch (...) {
        return nullptr;
    }
}

void record_pool_free(void* block, std::size_t align) noexcept {
    if (!block) return;
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> hold(p.lock);
        // The nearest chunk start at or below the block: the block is the pool's when it lies inside.
        const auto it = p.chunks.lower_bound(static_cast<const char*>(block));
        if (it != p.chunks.end() && static_cast<const char*>(block) < it->first + kChunk) {
            give_back(p, block, it->second);
            return;
        }
    }
    heap_free(block, align);
}

void record_pool_set_enabled(bool state) {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    p.enabled = state;
}

bool record_pool_is_enabled() {
    Pool& p = pool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.enabled;
}

} // namespace ksc
