/*
 * Hands out uninitialised, aligned arrays of four vertex record types and frees them again. The
 * typed functions only forward to two templates, which hold all the logic. A caller keeps two
 * pointers for an array: the aligned one it works with, and the raw one that malloc returned. Only
 * the raw pointer can be freed, so the two must stay together until the delete call.
 */
#include "ksc_vertex.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace ksc {

namespace {

// Raw storage only: these records are trivially copyable, and their users fill every element
// before reading it.
template <typename T> T* aligned_new_raw(unsigned int count, int align, unsigned char** raw) {
    static_assert(std::is_trivially_copyable<T>::value && std::is_trivially_destructible<T>::value,
                  "only plain records may live in uninitialised blocks");
    if (!raw) return nullptr;
    *raw = nullptr;
    // The mask at the end works only for a power of two; zero and negative alignments are refused
    // too.
    if (align <= 0 || (align & (align - 1)) != 0) return nullptr;
    if (count > (SIZE_MAX - size_t(align)) / sizeof(T)) return nullptr;
    // The align - 1 spare bytes leave room to move the start up to a boundary. With align 16 and a
    // block at 0x1008, start is 0x1017, and the mask gives 0x1010, 8 bytes in.
    size_t bytes = size_t(align) + size_t(count) * sizeof(T) - 1;
    unsigned char* block = static_cast<unsigned char*>(malloc(bytes ? bytes : 1));
    if (!block) return nullptr;
    *raw = block;
    uintptr_t start = reinterpret_cast<uintptr_t>(block) + uintptr_t(align) - 1;
    return reinterpret_cast<T*>(start & ~uintptr_t(align - 1));
}

// Both pointers are nulled, so a second call with the same variables does nothing.
template <typename T> void aligned_delete_raw(T** array, unsigned char** raw) {
    if (array) *array = nullptr;
    if (raw) {
        free(*raw);
        *raw = nullptr;
    }
}

} // namespace

Vertex* AlignedNew_Vertex(unsigned int count, int align, unsigned char** raw) {
    return aligned_new_raw<Vertex>(count, align, raw);
}

Vertex_64* AlignedNew_Vertex_64(unsigned int count, int align, unsigned char** raw) {
    return aligned_new_raw<Vertex_64>(count, align, raw);
}

Vertex_32* AlignedNew_Vertex_32(unsigned int count, int align, unsigned char** raw) {
    return aligned_new_raw<Vertex_32>(count, align, raw);
}

Vertex_PhysXCloth* AlignedNew_Vertex_PhysXCloth(unsigned int count, int align, unsigned char** raw) {
    return aligned_new_raw<Vertex_PhysXCloth>(count, align, raw);
}

void AlignedDelete_Vertex(Vertex** array, unsigned int, unsigned char** raw) {
    aligned_delete_raw(array, raw);
}

void AlignedDelete_Vertex_64(Vertex_64** array, unsigned int, unsigned char** raw) {
    aligned_delete_raw(array, raw);
}

void AlignedDelete_Vertex_32(Vertex_32** array, unsigned int, unsigned char** raw) {
    aligned_delete_raw(array, raw);
}

void AlignedDelete_Vertex_PhysXCloth(Vertex_PhysXCloth** array, unsigned int, unsigned char** raw) {
    aligned_delete_raw(array, raw);
}

} // namespace ksc
