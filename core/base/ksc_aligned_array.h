// Typed arrays in blocks aligned by hand: the array pointer lies inside the raw malloc block, and
// both are needed to release it. Internal to the core library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>

namespace ksc {
namespace detail {

inline bool is_power_of_two(int align) {
    return align > 0 && (align & (align - 1)) == 0;
}

// Null (and *raw null) when raw is null (the block could never be released), when align is not a
// power of two, or when the size overflows. `construct` value-initialises every element; without
// it the elements are left as malloc gives them (plain records filled by their users).
template <typename T>
T* aligned_array_new(unsigned int count, int align, unsigned char** raw, bool construct) {
    static_assert(std::is_trivially_destructible<T>::value, "elements are released without destructors");
    if (!raw) return nullptr;
    *raw = nullptr;
    if (!is_power_of_two(align)) return nullptr;
    if (count > (SIZE_MAX - size_t(align)) / sizeof(T)) return nullptr;
    // At least one byte, so a count of 0 with alignment 1 still gets a block of its own.
    size_t bytes = size_t(align) + size_t(count) * sizeof(T) - 1;
    unsigned char* block = static_cast<unsigned char*>(malloc(bytes ? bytes : 1));
    if (!block) return nullptr;
    *raw = block;
    uintptr_t start = reinterpret_cast<uintptr_t>(block) + uintptr_t(align) - 1;
    T* array = reinterpret_cast<T*>(start & ~uintptr_t(align - 1));
    if (construct)
        for (unsigned int i = 0; i < count; ++i)
            new (array + i) T();
    return array;
}

template <typename T> void aligned_array_delete(T** array, unsigned char** raw) {
    if (array) *array = nullptr;
    if (raw) {
        free(*raw);
        *raw = nullptr;
    }
}

} // namespace detail
} // namespace ksc
