/*
 * Gives the shared aligned array templates one plain function per vertex record type. Each
 * allocation function fixes the element type, and so the element size, and must be paired with the
 * delete function of the same type, which takes both the array pointer and the raw pointer.
 */
#include "geometry/ksc_vertex.h"

#include "base/ksc_aligned_array.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace ksc {

// Raw storage: these records are plain, and their users fill every element before reading it.

Vertex* AlignedNew_Vertex(unsigned int count, int align, unsigned char** raw) {
    // The element type sets the size of the block: 10 Vertex elements take 640 bytes, while 10
    // Vertex_32 take 320.
    return detail::aligned_array_new<Vertex>(count, align, raw, false);
}

Vertex_64* AlignedNew_Vertex_64(unsigned int count, int align, unsigned char** raw) {
    return detail::aligned_array_new<Vertex_64>(count, align, raw, false);
}

Vertex_32* AlignedNew_Vertex_32(unsigned int count, int align, unsigned char** raw) {
    return detail::aligned_array_new<Vertex_32>(count, align, raw, false);
}

Vertex_PhysXCloth* AlignedNew_Vertex_PhysXCloth(unsigned int count, int align, unsigned char** raw) {
    return detail::aligned_array_new<Vertex_PhysXCloth>(count, align, raw, false);
}

// The count is not used here or in the other three: the two pointers are enough to release the
// array.
void AlignedDelete_Vertex(Vertex** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

void AlignedDelete_Vertex_64(Vertex_64** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

void AlignedDelete_Vertex_32(Vertex_32** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

void AlignedDelete_Vertex_PhysXCloth(Vertex_PhysXCloth** array, unsigned int, unsigned char** raw) {
    detail::aligned_array_delete(array, raw);
}

} // namespace ksc
