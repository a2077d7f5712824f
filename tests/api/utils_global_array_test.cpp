// kz_utils process-wide arrays: bounds, the string length limit, large allocations and two threads
// writing at once.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_global_array.h"

#include <string>
#include <thread>

namespace {

// Exercises the integer, float and text arrays that scripts and C callers share across the
// process. An array has to be allocated before its elements hold anything; reads out of bounds
// give 0 or an empty text, and writes there are dropped. Since the arrays belong to the process
// and not to a test, each test allocates what it needs first instead of relying on what an earlier
// one left.
class UtilsGlobalArrayTest : public kstest::ApiTest {};

TEST_F(UtilsGlobalArrayTest, ElementsKeepToTheirBounds) {
    ASSERT_TRUE(run(R"lua(
local u = kz_utils
local out = {}
local function add(...) for k = 1, select('#', ...) do out[#out + 1] = tostring((select(k, ...))) end end
add(u.global_array_int_get(0))
u.global_array_int_alloc(4)
u.global_array_int_set(3, -9)
u.global_array_int_set(4, 5)
add(u.global_array_int_get(3), u.global_array_int_get(4), u.global_array_int_get(-1))
u.global_array_float_alloc(2)
u.global_array_float_set(1, 0.25)
add(u.global_array_float_get(1), u.global_array_float_get(2))
u.global_array_char_alloc(1, 10000)
add(#u.global_array_char_get(0))
u.global_array_char_set(0, string.rep('c', 9000))
add(#u.global_array_char_get(0)) -- the getter's buffer holds 4095 characters
u.global_array_char_alloc(2, 256)
u.global_array_char_set(1, string.rep('d', 300))
add(#u.global_array_char_get(1), u.global_array_char_get(2))
u.global_array_int_alloc(0) -- keeps the array
add(u.global_array_int_get(3))
return table.concat(out, ' '))lua"))
        << error;
    // In order: a read before allocation, element 3, then indexes 4 and -1, both outside four
    // elements. The text lengths follow: an unset element, the getter's limit, and 255 because a
    // 256-character element keeps one place for the terminator. The double space is the empty text
    // read from index 2.
    EXPECT_EQ("0 -9 0 0 0.25 0.0 0 4095 255  -9", results.at(0).text);
    // The getter is given no buffer size, so the buffer must outsize the stored text: 255
    // characters and a terminator fit in 300.
    char text[300] = {};
    EXPECT_EQ(1, ksl_utils_global_array_char_get(1, text));
    EXPECT_EQ(std::string(255, 'd'), text);
    // A large allocation costs nothing until used; one over 1 GiB is refused and the array stays.
    EXPECT_EQ(1, ksl_utils_global_array_char_alloc(16384, 65536));
    EXPECT_EQ(1, ksl_utils_global_array_char_set(16383, "last"));
    EXPECT_EQ(1, ksl_utils_global_array_char_get(16383, text));
    EXPECT_STREQ("last", text);
    // 65536 x 65536 is 2^32 bytes, which would come out as 0 in 32-bit arithmetic; the accepted
    // 16384 x 65536 is exactly 1 GiB.
    EXPECT_EQ(0, ksl_utils_global_array_char_alloc(65536, 65536));
    EXPECT_EQ(0, ksl_utils_global_array_int_alloc(0x7FFFFFFF));
    EXPECT_EQ(1, ksl_utils_global_array_char_get(16383, text));
}

// Indexes past the unsigned range are refused, never reduced onto an element (2^32 + 1 is not 1).
TEST_F(UtilsGlobalArrayTest, IndexesPastTheUnsignedRangeAreRefused) {
    ASSERT_TRUE(run(R"lua(
local u = kz_utils
local out = {}
local function add(...) for k = 1, select('#', ...) do out[#out + 1] = tostring((select(k, ...))) end end
u.global_array_int_alloc(4)
u.global_array_int_set(1, 5)
u.global_array_int_set(2^32 + 1, 123)
u.global_array_int_set(-2^32 + 1, 124)
u.global_array_float_alloc(4)
u.global_array_float_set(2^32, 0.5)
u.global_array_char_alloc(4, 16)
u.global_array_char_set(0, 'kept')
u.global_array_char_set(2^32, 'wrapped')
add(u.global_array_int_get(1), u.global_array_int_get(2^32 + 1), u.global_array_float_get(0))
add(u.global_array_char_get(0), u.global_array_char_get(2^32) == '')
return table.concat(out, ' '))lua"))
        << error;
    // Element 1 still holds 5 after both stray writes. Cut to 32 bits, 2^32 + 1 and -2^32 + 1
    // would each become 1 and leave 123 or 124 there.
    EXPECT_EQ("5 0 0.0 kept true", results.at(0).text);
}

TEST_F(UtilsGlobalArrayTest, TwoThreadsWriteAndReadAtOnce) {
    ASSERT_EQ(1, ksl_utils_global_array_char_alloc(4, 128));
    std::thread writer([] {
        // Lengths run from 1 to 120, so every string fits its 128-character element with the
        // terminator.
        for (int n = 0; n < 20000; ++n)
            ksl_utils_global_array_char_set(n % 4, std::string(1 + n % 120, n % 2 ? 'a' : 'b').c_str());
    });
    int bad = 0;
    for (int n = 0; n < 20000; ++n) {
        char text[128] = {};
        ksl_utils_global_array_char_get(n % 4, text);
        const std::string got(text);
        // An empty text is no error, as the reader may reach an element before the writer has
        // filled it.
        if (!got.empty() && got != std::string(got.size(), got[0])) ++bad;
    }
    // The join has to come before the thread object goes out of scope, because destroying a
    // joinable std::thread ends the program.
    writer.join();
    EXPECT_EQ(0, bad);
}

} // namespace
