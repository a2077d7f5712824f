/*
 * Checks the aligned allocator, the helpers that round to a multiple, and the typed arrays made
 * with a chosen alignment. A typed array comes with a second pointer, raw, which the New call
 * fills and which goes back to the matching Delete call with the same count. One raw variable
 * serves several arrays in turn, so each release has to come before the next allocation.
 */
#include "base/ksc_utils.h"
#include "base/ksc_vec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Takes the remainder of the address, so align must not be 0. A negative align would turn into a
// huge unsigned divisor.
bool aligned_to(const void* p, int align) {
    return reinterpret_cast<uintptr_t>(p) % uintptr_t(align) == 0;
}

} // namespace

TEST(UtilsAligned, AllocatesAlignedZeroedBlocks) {
    for (int align : {1, 2, 4, 8, 16, 64, 256, 4096}) {
        unsigned char* p = ksc::utils::aligned_alloc_u8(100, align, true);
        ASSERT_NE(p, nullptr) << align;
        EXPECT_TRUE(aligned_to(p, align)) << align;
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(p[i], 0) << "align " << align << " byte " << i;
        memset(p, 0xAB, 100); // the whole block is ours; ASan reports any write past it
        ksc::utils::aligned_free(p);
    }
    // Zero bytes still give a non-null, aligned pointer that has to be released, so a caller can
    // read null as failure.
    unsigned char* empty = ksc::utils::aligned_alloc_u8(0, 16, false);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(aligned_to(empty, 16));
    ksc::utils::aligned_free(empty);
    ksc::utils::aligned_free(nullptr);
}

TEST(UtilsAligned, RefusesAlignmentsThatAreNotPowersOfTwo) {
    // 24 is a multiple of 8 but has two bits set, so a check for divisibility alone would let it
    // through.
    for (int align : {0, -16, 3, 24})
        EXPECT_EQ(ksc::utils::aligned_alloc_u8(16, align, false), nullptr) << align;
}

// An alignment of 0 leaves the value; alignments other than powers of two give true multiples.
TEST(UtilsAligned, AlignUpAndDown) {
    // The rows with 6 and 3 rule out the bit mask that suits powers of two: 13 & ~5 is 8, while
    // the multiple of 6 below 13 is 12.
    const struct {
        unsigned v, a, up, down;
    } cases[] = {
        {13, 8, 16, 8},        {16, 8, 16, 16}, {0, 8, 0, 0},    {1, 1, 1, 1},    {17, 16, 32, 16},
        {4095, 4096, 4096, 0}, {13, 0, 13, 13}, {13, 6, 18, 12}, {12, 6, 12, 12}, {1000, 3, 1002, 999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ksc::utils::align_up_u32(c.v, c.a), c.up) << c.v << "/" << c.a;
        EXPECT_EQ(ksc::utils::align_down_u32(c.v, c.a), c.down) << c.v << "/" << c.a;
        EXPECT_EQ(ksc::utils::align_up_u64(c.v, c.a), c.up) << c.v << "/" << c.a;
        EXPECT_EQ(ksc::utils::align_down_u64(c.v, c.a), c.down) << c.v << "/" << c.a;
    }
    // The 64-bit forms keep the high half.
    EXPECT_EQ(ksc::utils::align_up_u64(0x100000001ull, 16), 0x100000010ull);
    // Only the low 12 bits may go. A mask built in 32 bits and widened with zeros would also drop
    // bit 32 and give 0xFFFFF000.
    EXPECT_EQ(ksc::utils::align_down_u64(0x1FFFFFFFFull, 4096), 0x1FFFFF000ull);
}

TEST(UtilsAligned, TypedArraysAreAlignedAndInitialised) {
    unsigned char* raw = nullptr;
    std::uint32_t* words = ksc::AlignedNew_u32(33, 64, &raw);
    ASSERT_NE(words, nullptr);
    ASSERT_NE(raw, nullptr);
    EXPECT_TRUE(aligned_to(words, 64));
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(words[i], 0u) << i;
    words[32] = 7; // last element lies inside the allocation
    ksc::AlignedDelete_u32(&words, 33, &raw);
    EXPECT_EQ(words, nullptr);
    EXPECT_EQ(raw, nullptr);

    ksc::vec4* v4 = ksc::AlignedNew_vec4(5, 16, &raw);
    ASSERT_NE(v4, nullptr);
    EXPECT_TRUE(aligned_to(v4, 16));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(v4[i].x, 0.0f);
        EXPECT_EQ(v4[i].y, 0.0f);
        EXPECT_EQ(v4[i].z, 0.0f);
        // w starts at 1, unlike the other components, so merely zeroing the block is not enough
        // for vec4.
        EXPECT_EQ(v4[i].w, 1.0f);
    }
    ksc::AlignedDelete_vec4(&v4, 5, &raw);
    EXPECT_EQ(raw, nullptr);

    ksc::vec3* v3 = ksc::AlignedNew_vec3(7, 32, &raw);
    ASSERT_NE(v3, nullptr);
    EXPECT_TRUE(aligned_to(v3, 32));
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(v3[i].x == 0.0f && v3[i].y == 0.0f && v3[i].z == 0.0f) << i;
    ksc::AlignedDelete_vec3(&v3, 7, &raw);

    ksc::vec2* v2 = ksc::AlignedNew_vec2(3, 8, &raw);
    ASSERT_NE(v2, nullptr);
    EXPECT_TRUE(aligned_to(v2, 8));
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(v2[i].x == 0.0f && v2[i].y == 0.0f) << i;
    ksc::AlignedDelete_vec2(&v2, 3, &raw);
    EXPECT_EQ(v2, nullptr);
    EXPECT_EQ(raw, nullptr);
}

TEST(UtilsAligned, EmptyTypedArray) {
    for (int align : {1, 16}) {
        unsigned char* raw = nullptr;
        ksc::vec4* v = ksc::AlignedNew_vec4(0, align, &raw);
        ASSERT_NE(v, nullptr) << align;
        ASSERT_NE(raw, nullptr) << align;
        EXPECT_TRUE(aligned_to(v, align));
        ksc::AlignedDelete_vec4(&v, 0, &raw);
        EXPECT_EQ(v, nullptr);
        EXPECT_EQ(raw, nullptr);
    }
}

TEST(UtilsAligned, TypedArrayFailuresReturnNull) {
    unsigned char* raw = reinterpret_cast<unsigned char*>(&raw); // stale value must be cleared
    EXPECT_EQ(ksc::AlignedNew_u32(4, 3, &raw), nullptr);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(ksc::AlignedNew_vec2(4, 16, nullptr), nullptr); // could never be released
    // Set again because the first failure cleared it; otherwise the check below would pass even if
    // the call wrote nothing.
    raw = reinterpret_cast<unsigned char*>(&raw);
    EXPECT_EQ(ksc::AlignedNew_vec4(4, 0, &raw), nullptr);
    EXPECT_EQ(raw, nullptr);

    // Releasing tolerates missing pointers.
    ksc::AlignedDelete_u32(nullptr, 0, nullptr);
    // Here the addresses are valid but both pointers hold null, unlike the call above, which gets
    // no addresses.
    std::uint32_t* none = nullptr;
    ksc::AlignedDelete_u32(&none, 0, &raw);
    EXPECT_EQ(raw, nullptr);
}
