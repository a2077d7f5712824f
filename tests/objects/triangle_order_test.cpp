// The triangle-order optimiser: exact orders for a small grid at two cache sizes, and the edges of
// its contract.
#include <gtest/gtest.h>

#include "base/ksc_triangle_order.h"

#include <cstdint>
#include <vector>

namespace {

// A 3 x 3 grid of vertices numbered row by row, its eight triangles given out of order.
const std::vector<uint32_t> kGrid = {4, 5, 8, 0, 1, 4, 4, 8, 7, 1, 2, 5, 3, 4, 7, 0, 4, 3, 1, 5, 4, 3, 7, 6};

template <typename T>
std::vector<T> optimise(const std::vector<T>& in, uint32_t vertices, T base, uint16_t cache) {
    std::vector<T> out(in.size(), T(0xFFFF));
    Forsyth::OptimizeFaces(in.data(), uint32_t(in.size()), vertices, base, out.data(), cache);
    return out;
}

template <typename T> std::vector<T> as(const std::vector<uint32_t>& v, uint32_t add = 0) {
    std::vector<T> out;
    for (uint32_t x : v)
        out.push_back(T(x + add));
    return out;
}

} // namespace

TEST(TriangleOrder, GridOrders) {
    const struct {
        uint16_t cache;
        std::vector<uint32_t> expected;
    } cases[] = {
        {8, {1, 2, 5, 1, 5, 4, 0, 1, 4, 4, 5, 8, 0, 4, 3, 4, 8, 7, 3, 4, 7, 3, 7, 6}},
        {0, {1, 2, 5, 0, 1, 4, 1, 5, 4, 4, 5, 8, 0, 4, 3, 4, 8, 7, 3, 4, 7, 3, 7, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cache " << c.cache);
        EXPECT_EQ(c.expected, optimise<uint32_t>(kGrid, 9, 0, c.cache));
        EXPECT_EQ(as<uint16_t>(c.expected), optimise<uint16_t>(as<uint16_t>(kGrid), 9, 0, c.cache));
        // A window of a larger vertex array: the same order, the base kept in the output.
        EXPECT_EQ(as<uint32_t>(c.expected, 1000),
                  optimise<uint32_t>(as<uint32_t>(kGrid, 1000), 9, 1000, c.cache));
        EXPECT_EQ(as<uint16_t>(c.expected, 70), optimise<uint16_t>(as<uint16_t>(kGrid, 70), 9, 70, c.cache));
    }
}

TEST(TriangleOrder, SmallAndSeparateLists) {
    EXPECT_EQ((std::vector<uint32_t>{}), optimise<uint32_t>({}, 0, 0, 8));
    std::vector<uint32_t> untouched(3, 77);
    Forsyth::OptimizeFaces(kGrid.data(), 0, 9, 0, untouched.data(), 8);
    EXPECT_EQ((std::vector<uint32_t>{77, 77, 77}), untouched);
    EXPECT_EQ((std::vector<uint32_t>{2, 0, 1}), optimise<uint32_t>({2, 0, 1}, 3, 0, 8));
    // Triangles sharing no vertex keep their order.
    const std::vector<uint32_t> apart = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(apart, optimise<uint32_t>(apart, 9, 0, 16));
}

TEST(TriangleOrder, BrokenContractCopiesTheList) {
    // An index outside the window, a count that is not a multiple of 3: copied as they are.
    const std::vector<uint32_t> outside = {0, 1, 9, 0, 2, 1};
    EXPECT_EQ(outside, optimise<uint32_t>(outside, 9, 0, 8));
    const std::vector<uint16_t> below_base = {3, 4, 5};
    EXPECT_EQ(below_base, optimise<uint16_t>(below_base, 3, 4, 8));
    const std::vector<uint32_t> ragged = {0, 1, 2, 3};
    EXPECT_EQ(ragged, optimise<uint32_t>(ragged, 4, 0, 8));
    // A cache size above 64 is taken as 64.
    EXPECT_EQ(optimise<uint32_t>(kGrid, 9, 0, 64), optimise<uint32_t>(kGrid, 9, 0, 1000));
}
