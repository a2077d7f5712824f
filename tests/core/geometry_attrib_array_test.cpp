/*
 * Checks a growable-by-reallocation array of 1 to 4 floats per element that is read and written
 * through four-component vectors. Allocation fixes the dimension, count and alignment; writes then
 * store as many components as the dimension allows and raise an update flag, while reads fill the
 * missing ones from (0, 0, 0, 1). Name, location and divisor live apart from the elements:
 * free_data leaves them alone, but copy takes them over from the source. Allocation and copy
 * answer 1 on success and 0 on refusal.
 */
#include "geometry/ksc_vertex_attrib_array.h"

#include "kstest_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using kstest::Vec4Near;

TEST(VertexAttribArray, StartsEmptyAndResetKeepsNameLocationAndDivisor) {
    ksc::VertexAttribArray a;
    EXPECT_EQ(a.get_num_elements(), 0u);
    EXPECT_EQ(a.get_element_dim(), 0);
    EXPECT_EQ(a.get_location(), -1);
    EXPECT_EQ(a.get_instancing_divisor(), 0);
    EXPECT_STREQ(a.get_name(), "");
    EXPECT_EQ(a.get_data_ptr(), nullptr);
    EXPECT_FALSE(a.is_update_needed());

    a.set_name_and_loc("inst_pos", 5);
    a.set_instancing_divisor(1);
    ASSERT_EQ(a.alloc_data(8, 0), 1);
    // Raised by hand so that free_data has a flag to clear.
    a.update_needed(true);
    a.free_data();
    EXPECT_EQ(a.get_num_elements(), 0u);
    EXPECT_EQ(a.get_data_ptr(), nullptr);
    EXPECT_FALSE(a.is_update_needed());
    EXPECT_EQ(a.get_update_count(), 0u);
    EXPECT_STREQ(a.get_name(), "inst_pos");
    // Read through the second getter this time; both must give the location set above.
    EXPECT_EQ(a.get_attrib_location(), 5);
    EXPECT_EQ(a.get_instancing_divisor(), 1);
}

TEST(VertexAttribArray, EachDimensionStoresItsComponentsAndWidensOnRead) {
    struct Case {
        int dim;
        int alignment;
        // Components beyond the dimension come back as y = 0, z = 0 and w = 1, so a pair stored
        // from (1, 2, 3, 4) reads (1, 2, 0, 1).
        float x, y, z, w; // what element 2 reads back after storing (1, 2, 3, 4)
    } cases[] = {
        {1, 0, 1, 0, 0, 1}, {1, 16, 1, 0, 0, 1}, {2, 0, 1, 2, 0, 1}, {2, 32, 1, 2, 0, 1},
        {3, 0, 1, 2, 3, 1}, {3, 64, 1, 2, 3, 1}, {4, 0, 1, 2, 3, 4}, {4, 16, 1, 2, 3, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("dim " + std::to_string(c.dim) + " alignment " + std::to_string(c.alignment));
        ksc::VertexAttribArray a;
        ASSERT_EQ(a.alloc_data_v2(c.dim, 10, c.alignment), 1);
        EXPECT_EQ(a.get_element_dim(), c.dim);
        EXPECT_EQ(a.get_element_size(), 4 * c.dim);
        EXPECT_EQ(a.get_size(), 40 * c.dim);
        EXPECT_EQ(a.get_update_first(), 0u);
        // A new array's update range already spans all ten elements, although the update flag
        // stays down until something is written.
        EXPECT_EQ(a.get_update_count(), 10u);
        // Alignment is checked only for two or more components; nothing is promised here for
        // single floats.
        if (c.alignment > 0 && c.dim > 1) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get_data_ptr()) % uintptr_t(c.alignment), 0u);
        }
        // New elements read as the default vector, and for dimension 4 that includes a w of 1.
        for (unsigned i = 0; i < 10; ++i)
            ASSERT_TRUE(Vec4Near(a.get_element_vec4(i), 0, 0, 0, 1, 0)) << i;
        EXPECT_FALSE(a.is_update_needed());

        a.set_element_vec4(2, ksc::vec4(1, 2, 3, 4));
        EXPECT_TRUE(Vec4Near(a.get_element_vec4(2), c.x, c.y, c.z, c.w, 0));
        EXPECT_TRUE(a.is_update_needed());
        // Neighbours are untouched: the write covers exactly element_dim floats.
        EXPECT_TRUE(Vec4Near(a.get_element_vec4(1), 0, 0, 0, 1, 0));
        EXPECT_TRUE(Vec4Near(a.get_element_vec4(3), 0, 0, 0, 1, 0));

        // Past the end: reads the default, writes nothing.
        a.update_needed(false);
        // Index 10 is the first one past the end of ten elements.
        a.set_element_vec4(10, ksc::vec4(9, 9, 9, 9));
        EXPECT_FALSE(a.is_update_needed());
        EXPECT_TRUE(Vec4Near(a.get_element_vec4(10), 0, 0, 0, 1, 0));
        a.free_data();
    }
}

TEST(VertexAttribArray, RefusesBadDimensionsAndEmptyRequests) {
    ksc::VertexAttribArray a;
    EXPECT_EQ(a.alloc_data_v2(5, 10, 0), 0);
    EXPECT_EQ(a.get_num_elements(), 10u); // the count is kept, nothing allocated
    EXPECT_EQ(a.get_data_ptr(), nullptr);
    EXPECT_EQ(a.get_size(), 0);
    EXPECT_EQ(a.alloc_data_v2(0, 10, 0), 0);

    // A valid dimension with no elements is refused too, and so is the default request that
    // follows.
    EXPECT_EQ(a.alloc_data_v2(3, 0, 0), 0);
    EXPECT_EQ(a.alloc_data_default(), 0);
    // An alignment that is not a power of two cannot be served.
    EXPECT_EQ(a.alloc_data_v2(4, 10, 24), 0);
    EXPECT_EQ(a.get_data_ptr(), nullptr);
}

TEST(VertexAttribArray, ReallocatingReplacesTheElements) {
    // Leak checking at exit shows whether the first block was released.
    ksc::VertexAttribArray a;
    ASSERT_EQ(a.alloc_data_v2(3, 100, 16), 1);
    ASSERT_EQ(a.alloc_data_v2(2, 50, 0), 1);
    // 50 elements of 2 floats make 400 bytes; the first block held 1200.
    EXPECT_EQ(a.get_size(), 400);
    ASSERT_EQ(a.alloc_data(7, 0), 1);
    // alloc_data takes no dimension and gives four components, whatever the array held before.
    EXPECT_EQ(a.get_element_dim(), 4);
    EXPECT_EQ(a.get_num_elements(), 7u);
    // No free_data: the destructor releases the elements.
}

TEST(VertexAttribArray, NamesAreCutAndEmptyNamesIgnored) {
    ksc::VertexAttribArray a;
    a.set_name("normal_map");
    a.set_name("");
    a.set_name(nullptr);
    EXPECT_STREQ(a.get_name(), "normal_map");
    const std::string long_name(70, 'n');
    a.set_name(long_name.c_str());
    // 63 of the 70 characters are kept.
    EXPECT_EQ(std::string(a.get_name()), long_name.substr(0, 63));
}

TEST(VertexAttribArray, CopyComparesByteSizesOnly) {
    // Different shapes with equal sizes: 10 times 16 bytes and 20 times 8 bytes are both 160.
    ksc::VertexAttribArray v4, v2;
    ASSERT_EQ(v4.alloc_data_v2(4, 10, 0), 1);
    ASSERT_EQ(v2.alloc_data_v2(2, 20, 0), 1);
    // Pair i holds (i, 100 + i), so a value shows which pair it came from after the copy.
    for (unsigned i = 0; i < 20; ++i)
        v2.set_element_vec4(i, ksc::vec4(float(i), float(100 + i), 0, 1));
    v2.set_name_and_loc("uv_pairs", 7);
    v2.set_instancing_divisor(2);
    v4.set_name_and_loc("keep", 1);

    // The target keeps its dimension of 4 and its ten elements; only bytes and descriptive fields
    // come across.
    ASSERT_EQ(v4.copy(&v2), 1);
    EXPECT_EQ(memcmp(v4.get_data_ptr(), v2.get_data_ptr(), 160), 0);
    EXPECT_EQ(v4.get_location(), 7);
    EXPECT_EQ(v4.get_instancing_divisor(), 2);
    EXPECT_STREQ(v4.get_name(), "uv_pairs");
    EXPECT_TRUE(v4.is_update_needed());
    // Element 0 of the vec4 array now holds the first two pairs.
    EXPECT_TRUE(Vec4Near(v4.get_element_vec4(0), 0, 100, 1, 101, 0));

    ksc::VertexAttribArray small, empty;
    // 3 elements of 16 bytes make 48, against 160 in v4.
    ASSERT_EQ(small.alloc_data_v2(4, 3, 0), 1);
    struct Case {
        const char* what;
        ksc::VertexAttribArray* target;
        ksc::VertexAttribArray* source;
    } refused[] = {
        {"null source", &v4, nullptr},
        {"itself", &v4, &v4},
        {"unallocated target", &empty, &v4},
        {"size mismatch", &small, &v4},
    };
    for (const Case& c : refused)
        EXPECT_EQ(c.target->copy(c.source), 0) << c.what;
}
