// Storage for the object model's records (nodes and the records behind them), kept together in the
// order they are made. A scripted draw reads several records per object; records of one size made
// one after another sit one after another, so a loop over objects in the order they were made (a
// FRAME script's loop over its meshes) reads ascending runs of memory that the processor's
// prefetchers follow, instead of wherever the heap had a hole. A freed block serves the next record
// of its size.
#pragma once

#include <cstddef>
#include <new>

namespace ksc {

void* record_pool_alloc(std::size_t size, std::size_t align);
void* record_pool_alloc_nothrow(std::size_t size, std::size_t align) noexcept;
// Takes back a block from either source: the pool knows its own blocks by address.
void record_pool_free(void* block, std::size_t align) noexcept;
// Whether new records come from the pool. Builds with the address sanitizer start with it off, so
// that each record is a heap block of its own to the sanitizers (leaks, exact bounds); their tests
// turn it on to check the pool itself. Blocks made either way may be freed in either state.
void record_pool_set_enabled(bool state);
bool record_pool_is_enabled();

} // namespace ksc

// Inside a class: its objects, and those of every class derived from it, live in the record pool.
// Deleting through a base pointer needs a virtual destructor, as for any class-specific delete.
#define KSC_RECORD_POOL_ALLOCATED                                                                            \
    static void* operator new(std::size_t size) {                                                            \
        return ksc::record_pool_alloc(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);                               \
    }                                                                                                        \
    static void* operator new(std::size_t size, std::align_val_t align) {                                    \
        return ksc::record_pool_alloc(size, static_cast<std::size_t>(align));                                \
    }                                                                                                        \
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {                            \
        return ksc::record_pool_alloc_nothrow(size, __STDCPP_DEFAULT_NEW_ALIGNMENT__);                       \
    }                                                                                                        \
    static void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {    \
        return ksc::record_pool_alloc_nothrow(size, static_cast<std::size_t>(align));                        \
    }                                                                                                        \
    static void* operator new(std::size_t, void* where) noexcept {                                           \
        return where;                                                                                        \
    }                                                                                                        \
    static void operator delete(void* block) noexcept {                                                      \
        ksc::record_pool_free(block, __STDCPP_DEFAULT_NEW_ALIGNMENT__);                                      \
    }                                                                                                        \
    static void operator delete(void* block, std::align_val_t align) noexcept {                              \
        ksc::record_pool_free(block, static_cast<std::size_t>(align));                                       \
    }                                                                                                        \
    static void operator delete(void* block, const std::nothrow_t&) noexcept {                               \
        ksc::record_pool_free(block, __STDCPP_DEFAULT_NEW_ALIGNMENT__);                                      \
    }                                                                                                        \
    static void operator delete(void* block, std::align_val_t align, const std::nothrow_t&) noexcept {       \
        ksc::record_pool_free(block, static_cast<std::size_t>(align));                                       \
    }                                                                                                        \
    static void operator delete(void*, void*) noexcept {}
