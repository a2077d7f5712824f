/*
 * Checks the default values and byte offsets of the vertex and face records, and the aligned
 * allocation functions of four vertex types. Each allocation yields two pointers: the raw block,
 * which owns the memory, and the aligned array inside it. Both go back to the matching delete
 * function, which clears them.
 */
#include "geometry/ksc_vertex.h"

#include "kstest_math.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

bool aligned_to(const void* p, int align) {
    return reinterpret_cast<uintptr_t>(p) % uintptr_t(align) == 0;
}

// Allocates, fills every byte (AddressSanitizer checks the block is large enough), releases.
template <typename T, typename New, typename Del>
void check_family(New alloc, Del release, const char* name) {
    // A count of 0 must still give a valid array and raw block, so callers can tell an empty array
    // from a failure.
    for (int align : {1, 4, 16, 64, 256}) {
        for (unsigned count : {0u, 1u, 37u}) {
            SCOPED_TRACE(std::string(name) + " align " + std::to_string(align) + " count " +
                         std::to_string(count));
            unsigned char* raw = nullptr;
            T* a = alloc(count, align, &raw);
            ASSERT_NE(a, nullptr);
            ASSERT_NE(raw, nullptr);
            EXPECT_TRUE(aligned_to(a, align));
            // The array may start later than its block because of alignment padding, which is why
            // the raw pointer has to be kept for the release.
            EXPECT_GE(reinterpret_cast<unsigned char*>(a), raw);
            if (count) memset(static_cast<void*>(a), 0x5A, count * sizeof(T));
            release(&a, count, &raw);
            EXPECT_EQ(a, nullptr);
            EXPECT_EQ(raw, nullptr);
        }
    }
    // A non-null marker that is never dereferenced; it shows that a failed call resets the
    // caller's raw pointer. The alignment 24 fails because it is not a power of two.
    unsigned char* raw = reinterpret_cast<unsigned char*>(1);
    EXPECT_EQ(alloc(4, 24, &raw), nullptr) << name;
    EXPECT_EQ(raw, nullptr) << name;
    // Without a place to return the raw block the caller could never release it, so the call is
    // refused.
    EXPECT_EQ(alloc(4, 16, nullptr), nullptr) << name;
}

} // namespace

TEST(Vertex, RecordsHaveTheirDocumentedLayout) {
    ksc::Vertex v;
    EXPECT_TRUE(kstest::Vec4Near(v.position, 0, 0, 0, 1, 0));
    EXPECT_TRUE(kstest::Vec4Near(v.uv0, 0, 0, 0, 1, 0));
    EXPECT_TRUE(kstest::Vec4Near(v.normal, 0, 0, 0, 1, 0));
    EXPECT_TRUE(kstest::Vec4Near(v.color, 0, 0, 0, 1, 0));
    EXPECT_EQ(offsetof(ksc::Vertex, uv0), 16u);
    EXPECT_EQ(offsetof(ksc::Vertex, normal), 32u);
    EXPECT_EQ(offsetof(ksc::Vertex, color), 48u);

    ksc::FaceU16 f16;
    ksc::FaceU32 f32;
    EXPECT_EQ(f16.a + f16.b + f16.c, 0);
    EXPECT_EQ(f32.a + f32.b + f32.c, 0u);
}

TEST(Vertex, AlignedArraysOfEveryVertexRecord) {
    // The record type appears in no parameter of check_family, so it cannot be deduced and has to
    // be named.
    check_family<ksc::Vertex>(ksc::AlignedNew_Vertex, ksc::AlignedDelete_Vertex, "Vertex");
    check_family<ksc::Vertex_64>(ksc::AlignedNew_Vertex_64, ksc::AlignedDelete_Vertex_64, "Vertex_64");
    check_family<ksc::Vertex_32>(ksc::AlignedNew_Vertex_32, ksc::AlignedDelete_Vertex_32, "Vertex_32");
    check_family<ksc::Vertex_PhysXCloth>(ksc::AlignedNew_Vertex_PhysXCloth,
                                         ksc::AlignedDelete_Vertex_PhysXCloth, "Vertex_PhysXCloth");

    // Releasing with no raw block only clears the array pointer.
    ksc::Vertex dummy;
    // Points at a stack object, so this also shows that the release never frees through the array
    // pointer.
    ksc::Vertex* p = &dummy;
    ksc::AlignedDelete_Vertex(&p, 1, nullptr);
    EXPECT_EQ(p, nullptr);
}
