#include "ksc_utils.h"

#include "ksc_vec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace ksc {

namespace {

bool is_power_of_two(int align) {
    return align > 0 && (align & (align - 1)) == 0;
}

} // namespace

namespace utils {

namespace {

// Sizes are unsigned 32-bit but the sums below must not wrap on a 32-bit size_t either.
bool add_size(size_t a, size_t b, size_t* out) {
    if (a > SIZE_MAX - b) return false;
    *out = a + b;
    return true;
}

} // namespace

unsigned char* aligned_alloc_u8(unsigned int size, int align, bool zero) {
    if (!is_power_of_two(align)) return nullptr;
    // Room for the alignment and for the raw address kept in the word before the block.
    size_t total;
    if (!add_size(size, size_t(align) + sizeof(void*) - 1, &total)) return nullptr;
    unsigned char* raw = static_cast<unsigned char*>(malloc(total));
    if (!raw) return nullptr;
    if (zero) memset(raw, 0, total);
    uintptr_t start = reinterpret_cast<uintptr_t>(raw) + uintptr_t(align) + sizeof(void*) - 1;
    unsigned char* block = reinterpret_cast<unsigned char*>(start & ~uintptr_t(align - 1));
    memcpy(block - sizeof(void*), &raw, sizeof(void*));
    return block;
}

void aligned_free(void* block) {
    if (!block) return;
    void* raw;
    memcpy(&raw, static_cast<unsigned char*>(block) - sizeof(void*), sizeof(void*));
    free(raw);
}

unsigned int align_up_u32(unsigned int v, unsigned int a) {
    return (v + a - 1) & ~(a - 1);
}

std::uint64_t align_up_u64(std::uint64_t v, std::uint64_t a) {
    return (v + a - 1) & ~(a - 1);
}

unsigned int align_down_u32(unsigned int v, unsigned int a) {
    return v & ~(a - 1);
}

std::uint64_t align_down_u64(std::uint64_t v, std::uint64_t a) {
    return v & ~(a - 1);
}

} // namespace utils

namespace {

template <typename T> T* aligned_new(unsigned int count, int align, unsigned char** raw) {
    // Without raw the block could never be released.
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
    for (unsigned int i = 0; i < count; ++i)
        new (array + i) T();
    return array;
}

// Elements are never destroyed one by one: only trivially destructible types may live here.
template <typename T> void aligned_delete(T** array, unsigned char** raw) {
    static_assert(std::is_trivially_destructible<T>::value, "elements are released without destructors");
    if (array) *array = nullptr;
    if (raw) {
        free(*raw);
        *raw = nullptr;
    }
}

} // namespace

std::uint32_t* AlignedNew_u32(unsigned int count, int align, unsigned char** raw) {
    return aligned_new<std::uint32_t>(count, align, raw);
}

vec4* AlignedNew_vec4(unsigned int count, int align, unsigned char** raw) {
    return aligned_new<vec4>(count, align, raw);
}

vec3* AlignedNew_vec3(unsigned int count, int align, unsigned char** raw) {
    return aligned_new<vec3>(count, align, raw);
}

vec2* AlignedNew_vec2(unsigned int count, int align, unsigned char** raw) {
    return aligned_new<vec2>(count, align, raw);
}

void AlignedDelete_u32(std::uint32_t** array, unsigned int, unsigned char** raw) {
    aligned_delete(array, raw);
}

void AlignedDelete_vec4(vec4** array, unsigned int, unsigned char** raw) {
    aligned_delete(array, raw);
}

void AlignedDelete_vec3(vec3** array, unsigned int, unsigned char** raw) {
    aligned_delete(array, raw);
}

void AlignedDelete_vec2(vec2** array, unsigned int, unsigned char** raw) {
    aligned_delete(array, raw);
}

} // namespace ksc
