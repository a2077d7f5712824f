/*
 * Tests the bookkeeping in GpuBufferData and the typed reads and writes of GpuBuffer without a
 * graphics context. The renderer is null throughout, and a mapping is imitated by pointing the
 * buffer's record at ordinary memory. Typed accessors take a byte offset, need mapped memory and
 * stay within its length; they return 1 on success and 0 on refusal. Calls that need a renderer
 * return 0 or null, except free, which reports success.
 */
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_buffer_data.h"

#include "kstest_math.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A buffer whose record claims to be mapped onto `bytes` of plain memory. The block has exactly
// that size, so AddressSanitizer reports any access past it.
class MappedBuffer {
public:
    // A mapped_size of 0 leaves the whole buffer size as the access limit; any other value narrows
    // it, as if only a range were mapped.
    explicit MappedBuffer(uint32_t bytes, uint32_t mapped_size = 0)
        : memory_(static_cast<unsigned char*>(malloc(bytes))) {
        // A non-zero fill keeps bytes that were never written from passing for zeros.
        memset(memory_, 0xEE, bytes);
        ksc::GpuBufferData* d = buffer.get_data();
        d->size = bytes;
        d->mapped = memory_;
        d->mapped_size = mapped_size;
    }
    // The buffer member is destroyed after this body runs, so its record must drop the pointer
    // before the block is freed.
    ~MappedBuffer() {
        buffer.get_data()->mapped = nullptr;
        free(memory_);
    }
    // A copy would free the same block twice.
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;

    unsigned char* bytes() { return memory_; }

    ksc::GpuBuffer buffer;

private:
    // Owned here; the buffer's record only borrows it.
    unsigned char* memory_;
};

} // namespace

TEST(GpuBufferData, StartsUnallocatedWithTheDocumentedFlags) {
    ksc::GpuBufferData a, b;
    EXPECT_EQ(a.size, 0u);
    EXPECT_EQ(a.type, ksc::GPU_BUFFER_UNIFORM);
    EXPECT_EQ(a.usage, ksc::BUFFER_OBJECT_USAGE_STATIC_READ);
    EXPECT_EQ(a.renderer_id, 0);
    EXPECT_FALSE(a.bound);
    EXPECT_EQ(a.mapped, nullptr);
    EXPECT_EQ(a.vertex_arrays.count(), 0u);
    EXPECT_FALSE(a.is_allocated());
    EXPECT_EQ(a.binding_point, -1);
    EXPECT_EQ(a.block_index, -1);
    EXPECT_EQ(a.offset_alignment, 0);
    const bool flags[] = {
        a.immutable_storage,  a.dynamic_storage,      a.client_storage,        a.map_read,
        a.map_write,          a.map_invalidate_range, a.map_invalidate_buffer, a.map_flush_explicit,
        a.map_unsynchronized, a.map_persistent,       a.map_coherent};
    // Same order as flags above. Only entries 1, 4 and 6 start set: dynamic_storage, map_write and
    // map_invalidate_buffer.
    const bool expected[] = {false, true, false, false, true, false, true, false, false, false, false};
    for (size_t i = 0; i < sizeof(flags) / sizeof(flags[0]); ++i)
        EXPECT_EQ(flags[i], expected[i]) << "flag " << i;
    EXPECT_NE(a.unique_id, b.unique_id);
    // An arbitrary non-zero handle; is_allocated looks at the record and needs no real GPU object.
    a.buffer_object = 3;
    EXPECT_TRUE(a.is_allocated());
}

TEST(GpuBufferData, SetStateFindsEveryKeywordInTheText) {
    ksc::GpuBufferData d;
    // map_read is off by default, so map_write, which starts on, is the flag that proves the call
    // cleared something.
    EXPECT_EQ(d.set_state("map_read map_write", false), 1);
    EXPECT_FALSE(d.map_read);
    EXPECT_FALSE(d.map_write);

    // Spaces, commas and bars all work as separators, because the keywords are looked up inside
    // the text.
    EXPECT_EQ(d.set_state("immutable_storage,client_storage|map_coherent", true), 1);
    EXPECT_TRUE(d.immutable_storage);
    EXPECT_TRUE(d.client_storage);
    EXPECT_TRUE(d.map_coherent);
    EXPECT_TRUE(d.dynamic_storage); // untouched

    EXPECT_EQ(d.set_state("", true), 1);
    EXPECT_FALSE(d.map_read);
    // Null text is refused, and no flag changes.
    EXPECT_EQ(d.set_state(nullptr, true), 0);
    EXPECT_FALSE(d.map_read);

    ksc::GpuBuffer b;
    EXPECT_EQ(b.set_state("map_persistent", true), 1);
    EXPECT_TRUE(b.get_data()->map_persistent);
}

TEST(GpuBufferData, TypeStackAndBlockRing) {
    ksc::GpuBufferData d;
    d.pop_buffer_type(); // empty: nothing happens
    EXPECT_EQ(d.type, ksc::GPU_BUFFER_UNIFORM);

    d.type = ksc::GPU_BUFFER_SHADER_STORAGE;
    d.push_buffer_type();
    d.type = ksc::GPU_BUFFER_VERTEX;
    d.push_buffer_type();
    // INDEX is never pushed, so the first pop discards it and restores VERTEX, and the second
    // restores SHADER_STORAGE.
    d.type = ksc::GPU_BUFFER_INDEX;
    d.pop_buffer_type();
    EXPECT_EQ(d.type, ksc::GPU_BUFFER_VERTEX);
    d.pop_buffer_type();
    EXPECT_EQ(d.type, ksc::GPU_BUFFER_SHADER_STORAGE);
    EXPECT_EQ(d.get_type_stack_depth(), 0u);

    // This is the last valid index, not the number of blocks: 2 means three blocks. Starting from
    // 0, five steps give 1, 2, 0, 1, 2, and block 2 begins at 2 * 256 = 512 bytes.
    d.max_block_index = 2;
    d.block_size = 256;
    std::vector<uint32_t> seen;
    for (int i = 0; i < 5; ++i) {
        d.inc_block_index();
        seen.push_back(d.get_current_block_index());
    }
    EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 0, 1, 2}));
    EXPECT_EQ(d.get_block_offset_in_bytes(), 512u);
}

TEST(GpuBuffer, IsAResourceOfItsOwnNodeTypeAndDoesNothingWithoutRenderer) {
    ksc::GpuBuffer b;
    EXPECT_TRUE(b.is_type_of(ksc::NODE_TYPE_RESOURCE));
    EXPECT_EQ(b.get_type(), ksc::NODE_TYPE_GPU_BUFFER);
    b.get_data()->renderer_id = 7;
    EXPECT_EQ(b.get_renderer_id(), 7);

    EXPECT_EQ(b.alloc(nullptr, ksc::GPU_BUFFER_VERTEX, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 64, nullptr), 0);
    EXPECT_EQ(
        b.alloc_uniform_buffer(nullptr, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, nullptr, "Block", nullptr), 0);
    EXPECT_EQ(b.alloc_uniform_buffer_v2(nullptr, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, nullptr, 0, nullptr),
              0);
    EXPECT_EQ(b.map(nullptr, "GL_READ_ONLY"), nullptr);
    EXPECT_EQ(b.map_range(nullptr, 0, 4, "GL_MAP_READ_BIT"), nullptr);
    uint32_t v = 0;
    EXPECT_EQ(b.atomic_counter_get_value(nullptr, 0, &v), 0);
    EXPECT_EQ(b.sub_data_write(nullptr, 0, 4, &v), 0);

    // Without a renderer free reports success and releases nothing.
    b.get_data()->buffer_object = 9;
    EXPECT_EQ(b.free(nullptr), 1);
    EXPECT_TRUE(b.get_data()->is_allocated());
    // Clears the made-up handle, so that b is not destroyed while its record still claims an
    // allocation.
    b.get_data()->buffer_object = 0;
}

TEST(GpuBuffer, TypedAccessNeedsMappedMemory) {
    ksc::GpuBuffer b;
    // Both destinations start with recognisable values, so the final checks show that a refused
    // read leaves them alone.
    float x = 5.0f;
    uint64_t big = 1;
    EXPECT_EQ(b.set_value_4f(nullptr, 0, 1, 2, 3, 4), 0);
    EXPECT_EQ(b.set_value_4f_v2(nullptr, 0, 1, 2, 3, 4), 0);
    EXPECT_EQ(b.set_value_1ui(nullptr, 0, 3), 0);
    EXPECT_EQ(b.get_value_1f(nullptr, 0, &x), 0);
    EXPECT_EQ(b.get_value_ui64(nullptr, 0, &big), 0);
    EXPECT_EQ(x, 5.0f);
    EXPECT_EQ(big, 1u);
}

// Values are packed without gaps, each offset being the previous one plus its size: the matrix at
// 72 takes 64 bytes and ends at 136, and the last value ends at 212 of 256. The 64-bit value at
// 204 is aligned to 4 bytes but not to 8, so its accessors must cope with that.
TEST(GpuBuffer, TypedValuesRoundTripAtTheirOffsets) {
    MappedBuffer m(256);
    ksc::GpuBuffer& b = m.buffer;

    ASSERT_EQ(b.set_value_1f(nullptr, 0, 1.5f), 1);
    ASSERT_EQ(b.set_value_2f(nullptr, 4, 2, 3), 1);
    ASSERT_EQ(b.set_value_3f(nullptr, 12, 4, 5, 6), 1);
    ASSERT_EQ(b.set_value_4f(nullptr, 24, 7, 8, 9, 10), 1);
    ASSERT_EQ(b.set_value_4f_v2(nullptr, 40, 11, 12, 13, 14), 1);
    ASSERT_EQ(b.set_value_vec4(nullptr, 56, ksc::vec4(15, 16, 17, 18)), 1);
    ksc::mat4 mat;
    // Sixteen different elements, so a transposed or shifted matrix cannot compare equal.
    for (int i = 0; i < 16; ++i)
        mat.m[i] = float(100 + i);
    ASSERT_EQ(b.set_value_mat4(nullptr, 72, mat), 1);
    float arr[16];
    for (int i = 0; i < 16; ++i)
        arr[i] = float(200 + i);
    ASSERT_EQ(b.set_value_4x4f(nullptr, 136, arr), 1);
    ASSERT_EQ(b.set_value_1ui(nullptr, 200, 0xDEADBEEFu), 1);
    ASSERT_EQ(b.set_value_ui64(nullptr, 204, 0x1122334455667788ull), 1);

    // Floats land as native 32-bit values, the 64-bit value as low word then high word.
    float raw[3];
    // memcpy reads the bytes as floats without breaking the aliasing rules.
    memcpy(raw, m.bytes() + 12, sizeof(raw));
    EXPECT_EQ(raw[0], 4.0f);
    EXPECT_EQ(raw[2], 6.0f);
    uint32_t words[2];
    memcpy(words, m.bytes() + 204, 8);
    EXPECT_EQ(words[0], 0x55667788u);
    EXPECT_EQ(words[1], 0x11223344u);

    float a = 0, c = 0, d = 0, e = 0;
    EXPECT_EQ(b.get_value_1f(nullptr, 0, &a), 1);
    EXPECT_EQ(a, 1.5f);
    // Skipping the first destination must not move the second: c still comes from offset 8.
    EXPECT_EQ(b.get_value_2f(nullptr, 4, nullptr, &c), 1); // null destinations are skipped
    EXPECT_EQ(c, 3.0f);
    EXPECT_EQ(b.get_value_3f(nullptr, 12, &a, nullptr, &d), 1);
    EXPECT_EQ(a, 4.0f);
    EXPECT_EQ(d, 6.0f);
    // Reads back what set_value_4f_v2 wrote, so both setters have to use the same layout.
    EXPECT_EQ(b.get_value_4f(nullptr, 40, &a, &c, &d, &e), 1);
    EXPECT_EQ(e, 14.0f);
    ksc::vec4 v;
    EXPECT_EQ(b.get_value_vec4(nullptr, 56, &v), 1);
    EXPECT_TRUE(kstest::Vec4Near(v, 15, 16, 17, 18, 0));
    ksc::mat4 back;
    EXPECT_EQ(b.get_value_mat4(nullptr, 72, &back), 1);
    EXPECT_TRUE(kstest::MatNear(back, mat, 0));
    float arr_back[16];
    EXPECT_EQ(b.get_value_4x4f(nullptr, 136, arr_back), 1);
    EXPECT_EQ(memcmp(arr, arr_back, sizeof(arr)), 0);
    uint32_t u = 0;
    EXPECT_EQ(b.get_value_1ui(nullptr, 200, &u), 1);
    EXPECT_EQ(u, 0xDEADBEEFu);
    uint64_t big = 0;
    EXPECT_EQ(b.get_value_ui64(nullptr, 204, &big), 1);
    EXPECT_EQ(big, 0x1122334455667788ull);

    // Null pointers where the operation refuses them, and where it does not.
    EXPECT_EQ(b.get_value_1ui(nullptr, 200, nullptr), 0);
    EXPECT_EQ(b.get_value_4x4f(nullptr, 136, nullptr), 0);
    EXPECT_EQ(b.set_value_4x4f(nullptr, 136, nullptr), 0);
    // Unlike the two readers above, this one counts a null destination as success, so a result of
    // 1 does not prove that a value was stored.
    EXPECT_EQ(b.get_value_ui64(nullptr, 204, nullptr), 1);
}

TEST(GpuBuffer, AccessPastTheMappedBytesIsRefusedAndLogged) {
    kstest::LogCapture log;
    MappedBuffer m(64);
    ksc::GpuBuffer& b = m.buffer;
    float f = 0;
    uint32_t u = 0;
    uint64_t big = 0;
    ksc::mat4 mat;

    // The last value that fits, then one byte further.
    EXPECT_EQ(b.set_value_4f(nullptr, 48, 1, 2, 3, 4), 1);
    EXPECT_EQ(b.set_value_mat4(nullptr, 0, mat), 1);
    EXPECT_EQ(b.get_value_ui64(nullptr, 56, &big), 1);

    // The four writes each end at byte 65, one too far. For the wrapping case, 0xFFFFFFFE + 4 is 2
    // in 32 bits, which would look in range, so the bounds check must not rely on a 32-bit sum.
    struct Case {
        const char* name;
        int result;
    } cases[] = {
        {"set_value_1f", b.set_value_1f(nullptr, 61, 1.0f)},
        {"set_value_4f", b.set_value_4f(nullptr, 49, 1, 2, 3, 4)},
        {"set_value_mat4", b.set_value_mat4(nullptr, 1, mat)},
        {"set_value_ui64", b.set_value_ui64(nullptr, 57, 1)},
        {"get_value_1f", b.get_value_1f(nullptr, 64, &f)},
        {"get_value_1ui", b.get_value_1ui(nullptr, 0xFFFFFFFEu, &u)}, // offset + size wraps in 32 bits
        {"get_value_4x4f", b.get_value_4x4f(nullptr, 16, &mat.m[0])},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, 0) << c.name;
        // The dash before and the word after pin down the whole method name, so set_value_4f
        // cannot match set_value_4f_v2. A count of exactly 1 also shows that the successful calls
        // above logged no refusal.
        EXPECT_EQ(log.count_containing(std::string("- ") + c.name + " refused"), 1u) << c.name;
    }

    // A mapped range limits access to its own length.
    MappedBuffer r(64, 16);
    EXPECT_EQ(r.buffer.set_value_4f(nullptr, 0, 1, 2, 3, 4), 1);
    // Bytes 16 to 19 exist in the 64-byte block but lie beyond the 16 mapped bytes, so mapped_size
    // decides and not the buffer size.
    EXPECT_EQ(r.buffer.set_value_1f(nullptr, 16, 1.0f), 0);
}
