#include "base/ksc_utils.h"

#include "base/ksc_aligned_array.h"
#include "base/ksc_vec.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace ksc {

using detail::is_power_of_two;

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

// Powers of two clear the low bits; any other alignment rounds to a true multiple, and 0 leaves the
// value as it is (the mask forms would give 0 or a value that is no multiple).
namespace {

template <typename T> T align_up(T v, T a) {
    if (a == 0) return v;
    if ((a & (a - 1)) == 0) return (v + a - 1) & ~(a - 1);
    const T rest = v % a;
    return rest ? v + (a - rest) : v;
}

template <typename T> T align_down(T v, T a) {
    if (a == 0) return v;
    if ((a & (a - 1)) == 0) return v & ~(a - 1);
    return v - v % a;
}

} // namespace

unsigned int align_up_u32(unsigned int v, unsigned int a) {
    return align_up(v, a);
}

std::uint64_t align_up_u64(std::uint64_t v, std::uint64_t a) {
    return align_up(v, a);
}

unsigned int align_down_u32(unsigned int v, unsigned int a) {
    return align_down(v, a);
}

std::uint64_t align_down_u64(std::uint64_t v, std::uint64_t a) {
    return align_down(v, a);
}

} // namespace utils

std::uint32_t* AlignedNew_u32(unsigned int count, int align, unsigned char** raw) {
    return detail::aligned_array_new<std::uint32_t>(count, align, raw, true);
}

vec4* AlignedNew_vec4(unsigned int count, int align, unsigned char** raw) {
    return detail::aligned_array_new<vec4>(count, align, raw, true);
}

vec3* AlignedNew_vec3(unsigned int count, int align, unsigned char** raw) {
    return detail::aligned_array_new<vec3>(count, align, raw, true);
}

vec2* AlignedNew_vec2(unsigned int count, int align, unsigned char** raw) {
    return detail::aligned_array_new<vec2>(count, align, raw, true);
}

void AlignedDelete_u32(std::uint32_t** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

void AlignedDelete_vec4(vec4** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

void AlignedDelete_vec3(vec3** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

void AlignedDelete_vec2(vec2** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

} // namespace ksc
