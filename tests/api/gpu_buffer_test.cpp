// kz_gpu_buffer on a real window: a compute shader fills a storage buffer that is read back through
// the mapping, an atomic counter counts on from the value set, typed access keeps inside the mapped
// bytes, a uniform buffer without storage is refused, the sub_data calls reach the buffer they name
// whatever is bound, and the listing has every name.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/gpu/ksl_api_gpu_buffer.h"
#include "ksl_scene_data.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// Drives GPU buffers through two ways into the same objects: Lua snippets, and direct
// ksl_gpu_buffer calls that take the same numeric id. Snippets keep handles in Lua globals such as
// B, so that later snippets and helpers can name them. A typical test creates a buffer, binds it,
// maps it, reads or writes through typed access and unmaps it. A compute run is followed by a
// memory barrier before its result is read. Refusals are judged by the return value, by the log
// and by what was left unchanged.
const char* const kShaders = R"(
FILL = [[#version 430
layout(local_size_x = 4) in;
layout(std430, binding = 0) buffer Data { float values[]; };
void main() { values[gl_GlobalInvocationID.x] = float(gl_GlobalInvocationID.x) * 2.0 + 1.0; }]]
COUNT = [[#version 430
layout(local_size_x = 1) in;
layout(binding = 0, offset = 0) uniform atomic_uint counter;
void main() { atomicCounterIncrement(counter); }]]
BLOCK_VS = [[#version 430
layout(std140) uniform Params { vec4 color; vec4 scale; };
void main() { gl_Position = color * scale; }]]
BLOCK_PS = [[#version 430
out vec4 frag;
void main() { frag = vec4(1.0); }]]
)";

class GpuBufferApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Running this chunk once per test makes the shader sources Lua globals, so that snippets
        // can pass FILL, COUNT, BLOCK_VS or BLOCK_PS by name.
        ASSERT_TRUE(run(kShaders)) << error;
    }

    // Counts the buffer nodes in the scene data. Taken before and after a creation, it shows that
    // a refusal leaves no node behind and a success adds exactly one.
    unsigned buffer_nodes() {
        return core->_get_scene_data(nullptr)->get_num_nodes(ksl::SCENE_NODE_TYPE_GPU_BUFFER);
    }
};

TEST_F(GpuBufferApiTest, ComputeShaderFillsAStorageBufferReadThroughTheMapping) {
    // Four groups of local size 4 give 16 invocations, each writing one 4-byte float, so the 64
    // bytes are filled exactly. bind_base(B, 0) matches "binding = 0" in FILL. The barrier has to
    // stand between the dispatch and the mapping, or the read could miss the shader's writes.
    ASSERT_TRUE(run("B = kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 64, '')\n"
                    "kz_gpu_buffer.bind_base(B, 0)\n"
                    "local p = kz_gpu_program.create('', '', '', '', '', FILL)\n"
                    "kz_gpu_program.bind(p)\n"
                    "kz_gpu_program.run_compute(p, 4, 1, 1)\n"
                    "kz_gpu_program.unbind(p)\n"
                    "kz_renderer.memory_barrier('GL_ALL_BARRIER_BITS')\n"
                    "kz_gpu_buffer.bind(B)"))
        << error;
    // Byte 48 is element 12, so the four floats are 12 * 2 + 1 = 25, then 27, 29 and 31. They are
    // copied into locals before unmap, because typed access works only while the buffer is mapped.
    ASSERT_TRUE(run("local address, size = kz_gpu_buffer.map(B, 'GL_READ_ONLY')\n"
                    "local first = kz_gpu_buffer.get_value_1f(B, 0)\n"
                    "local x, y, z, w = kz_gpu_buffer.get_value_4f(B, 48)\n"
                    "kz_gpu_buffer.unmap(B)\n"
                    "return address ~= nil, size, first, x, y, z, w"))
        << error;
    ASSERT_EQ(7u, results.size());
    // The snippet returns a Lua boolean here, which arrives as the integer 1 for true.
    EXPECT_EQ(1, results[0].integer);
    EXPECT_GE(results[1].integer, 64);
    EXPECT_DOUBLE_EQ(1.0, results[2].number);
    EXPECT_DOUBLE_EQ(25.0, results[3].number);
    EXPECT_DOUBLE_EQ(27.0, results[4].number);
    EXPECT_DOUBLE_EQ(29.0, results[5].number);
    EXPECT_DOUBLE_EQ(31.0, results[6].number);
}

TEST_F(GpuBufferApiTest, AtomicCounterSetToFiveAndIncrementedOnceReadsSix) {
    // One group of local size 1 is a single invocation, so the counter goes from 5 to 6. The start
    // value has to be set before the dispatch, and binding point 0 has to match the one in COUNT.
    ASSERT_TRUE(run("C = kz_gpu_buffer.create('ATOMIC_COUNTER', 'GL_DYNAMIC_DRAW', 16, '')\n"
                    "kz_gpu_buffer.bind(C)\n"
                    "kz_gpu_buffer.atomic_counter_set_value(C, 0, 5)\n"
                    "kz_gpu_buffer.bind_base(C, 0)\n"
                    "local p = kz_gpu_program.create('', '', '', '', '', COUNT)\n"
                    "kz_gpu_program.bind(p)\n"
                    "kz_gpu_program.run_compute(p, 1, 1, 1)\n"
                    "kz_gpu_program.unbind(p)\n"
                    "kz_renderer.memory_barrier('GL_ATOMIC_COUNTER_BARRIER_BIT')\n"
                    "kz_gpu_buffer.bind(C)"))
        << error;
    EXPECT_EQ(6, integer_of("return kz_gpu_buffer.atomic_counter_get_value(C, 0)"));
    // A missing buffer pushes the all-ones sentinel.
    EXPECT_EQ(4294967295LL, integer_of("return kz_gpu_buffer.atomic_counter_get_value(987654, 0)"));
}

TEST_F(GpuBufferApiTest, TypedAccessStaysInsideTheMappedBytes) {
    const long long id =
        integer_of("B = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 64, '')\nreturn B");
    ASSERT_GT(id, 0);
    // The id made in Lua names the same buffer in the direct calls, which lets the test see return
    // codes and untouched outputs that the Lua functions do not show.
    const int buf = static_cast<int>(id);
    // Not mapped: nothing happens, and that is not an error.
    EXPECT_EQ(1, ksl_gpu_buffer_set_value_1f(0, buf, 0, 1.0f));
    ASSERT_EQ(1, ksl_gpu_buffer_bind(0, buf));
    unsigned size = 0;
    // Maps bytes 16 to 31 of the buffer. From here on typed offsets count from the start of the
    // mapping, so offset 0 is byte 16 of the buffer.
    ASSERT_NE(nullptr, ksl_gpu_buffer_map_range(0, buf, 16, 16, "GL_MAP_READ_BIT GL_MAP_WRITE_BIT", &size));
    // The size handed back is that of the whole buffer, not of the 16-byte range, so callers
    // cannot use it as the limit for typed access.
    EXPECT_GE(size, 64u);
    // Four floats at offset 0 fill the mapping to its last byte. The next call then replaces the
    // fourth, leaving 1, 2, 3, 3.5.
    EXPECT_EQ(1, ksl_gpu_buffer_set_value_4f(0, buf, 0, 1, 2, 3, 4));
    EXPECT_EQ(1, ksl_gpu_buffer_set_value_1f(0, buf, 12, 3.5f));
    // Emptied here so that the "refused" looked for below can only come from the calls that
    // follow.
    log.clear();
    EXPECT_EQ(0, ksl_gpu_buffer_set_value_1f(0, buf, 16, 1.0f)) << "past the 16 mapped bytes";
    // Starts inside the mapping but ends at 4 + 16 = 20, past the 16 bytes. The end of an access
    // counts, not just its offset.
    EXPECT_EQ(0, ksl_gpu_buffer_set_value_4f(0, buf, 4, 1, 2, 3, 4));
    float m[16] = {};
    // A 4x4 matrix takes 64 bytes and cannot fit in this mapping even at offset 0, although the
    // buffer itself is large enough.
    EXPECT_EQ(0, ksl_gpu_buffer_set_value_4x4f(0, buf, 0, m));
    float x = -1.0f;
    // In 32 bits 0xFFFFFFFC + 4 wraps to 0, so a bounds check that adds offset and size as
    // unsigned would let this through. The -1 in x shows that a refused read does not write its
    // output.
    EXPECT_EQ(0, ksl_gpu_buffer_get_value_1f(0, buf, 0xFFFFFFFCu, &x)) << "no wrap-around either";
    EXPECT_EQ(-1.0f, x);
    EXPECT_TRUE(log.contains("refused"));
    // Lua pushes zeros for a refused read.
    EXPECT_EQ((std::vector<double>{0, 0}), numbers_of("return kz_gpu_buffer.get_value_2f(B, 12)"));
    // 12 + 4 = 16 just fits, while the two floats asked for above would end at 20.
    EXPECT_EQ((std::vector<double>{3.5}), numbers_of("return kz_gpu_buffer.get_value_1f(B, 12)"));
    // Mapping again while mapped gives the same address.
    void* mapped = ksl_gpu_buffer_map(0, buf, "GL_READ_ONLY", nullptr);
    EXPECT_NE(nullptr, mapped);
    EXPECT_EQ(mapped, ksl_gpu_buffer_map(0, buf, "GL_READ_ONLY", nullptr));
    // One unmap ends the mapping, however many map calls answered with the same address. If it did
    // not, the next map would still give the 16-byte range and offset 28 would be refused.
    ASSERT_EQ(1, ksl_gpu_buffer_unmap(0, buf));
    // Mapped again from the start, the value sits at byte 16 + 12 of the buffer.
    ASSERT_TRUE(run("kz_gpu_buffer.map(B, 'GL_READ_ONLY')")) << error;
    EXPECT_EQ((std::vector<double>{3.5}), numbers_of("return kz_gpu_buffer.get_value_1f(B, 28)"));
    EXPECT_EQ((std::vector<double>{1, 2}), numbers_of("return kz_gpu_buffer.get_value_2f(B, 16)"));
    ASSERT_TRUE(run("kz_gpu_buffer.unmap(B)")) << error;
}

// A mapping that fails answers a null pointer and the size 0, never the buffer's size.
TEST_F(GpuBufferApiTest, AFailedMappingAnswersANullPointerAndNoSize) {
    ASSERT_GT(integer_of("B = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 64, '')\n"
                         "kz_gpu_buffer.bind(B)\nreturn B"),
              0);
    // The inner quotes are part of the text, because it is pasted into Lua source as a string
    // argument.
    const char* const kFlags = "'GL_MAP_READ_BIT GL_MAP_WRITE_BIT'";
    struct Case {
        std::string call;
        long long size; // -1: the mapping succeeds with at least the buffer's 64 bytes
    };
    // Of 64 bytes, 48 + 32 = 80 runs over the end and offset 65 starts beyond it, while 48 + 16 =
    // 64 ends exactly on it and must succeed. The two calls on 987654 check that an unknown id
    // also gives size 0.
    const Case cases[] = {
        {"map_range(B, 48, 32, " + std::string(kFlags) + ")", 0}, // past the end
        {"map_range(B, 65, 1, " + std::string(kFlags) + ")", 0},
        {"map_range(987654, 0, 16, " + std::string(kFlags) + ")", 0}, // no such buffer
        {"map(987654, 'GL_READ_WRITE')", 0},
        {"map_range(B, 48, 16, " + std::string(kFlags) + ")", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The unmap runs after each case, failed ones included. Without it a mapping left by one
        // case could answer the next with its old address. The pointer is dead by the time it is
        // returned and is only compared with null.
        ASSERT_TRUE(
            run("local p, size = kz_gpu_buffer." + c.call + "\nkz_gpu_buffer.unmap(B)\nreturn p, size"))
            << error;
        ASSERT_EQ(2u, results.size());
        // Holds for an expected failure with a null pointer and for an expected success with a
        // non-null one; either mismatch fails.
        EXPECT_EQ(c.size == 0, results[0].pointer == nullptr);
        if (c.size == 0) {
            EXPECT_EQ(0, results[1].integer);
        } else {
            EXPECT_GE(results[1].integer, 64);
        }
    }
}

TEST_F(GpuBufferApiTest, UniformBufferWithoutStorageIsRefusedAndLeavesNothing) {
    ASSERT_GT(integer_of("P = kz_gpu_program.create(BLOCK_VS, BLOCK_PS)\nkz_gpu_program.bind(P)\nreturn P"),
              0);
    const unsigned before = buffer_nodes();
    // 4294967295 is GL_INVALID_INDEX, which GL answers for a block name it does not find, so this
    // is what a script passes on after a failed lookup.
    EXPECT_EQ(0, integer_of(
                     "return kz_gpu_buffer.create_from_uniform_block('GL_DYNAMIC_DRAW', P, 4294967295, '')"));
    EXPECT_EQ(before, buffer_nodes());
    // A real block gives a buffer of at least the block's size.
    const long long index =
        integer_of("return kz_gpu_program.get_interface_block_index(P, 'UNIFORM', 'Params')");
    // Stops here if the block was not found, since the calls below would otherwise work with an
    // invalid index.
    ASSERT_NE(4294967295LL, index);
    // Under std140 each vec4 takes 16 bytes, so color and scale make 32.
    EXPECT_EQ(32,
              integer_of("return kz_gpu_program.get_uniform_block_size(P, " + std::to_string(index) + ")"));
    ASSERT_TRUE(run("U = kz_gpu_buffer.create_from_uniform_block('GL_DYNAMIC_DRAW', P, " +
                    std::to_string(index) + ", '')\nreturn U"))
        << error;
    ASSERT_GT(results[0].integer, 0);
    EXPECT_EQ(before + 1, buffer_nodes());
    ASSERT_TRUE(run(
        "kz_gpu_buffer.bind(U)\nlocal a, size = kz_gpu_buffer.map(U)\nkz_gpu_buffer.unmap(U)\nreturn size"));
    EXPECT_GE(results[0].integer, 32);
}

TEST_F(GpuBufferApiTest, CreationChecksItsArguments) {
    const unsigned before = buffer_nodes();
    // Starts at -1 so that the check below can tell that a refused creation does not write the id.
    int id = -1;
    // Each of the three calls has one thing wrong: size 0, no buffer type, or no place to store
    // the id.
    EXPECT_EQ(0, ksl_gpu_buffer_create(0, &id, "UNIFORM", nullptr, 0, nullptr));
    EXPECT_EQ(0, ksl_gpu_buffer_create(0, &id, nullptr, nullptr, 16, nullptr));
    EXPECT_EQ(0, ksl_gpu_buffer_create(0, nullptr, "UNIFORM", nullptr, 16, nullptr));
    EXPECT_EQ(-1, id);
    EXPECT_EQ(before, buffer_nodes());
    ASSERT_EQ(1, ksl_gpu_buffer_create(0, &id, "ATOMIC_COUNTER", "GL_DYNAMIC_DRAW", 16, nullptr));
    EXPECT_GT(id, 0);
    EXPECT_EQ(before + 1, buffer_nodes());
    // Copies through the bound buffer.
    ASSERT_TRUE(run("local b = " + std::to_string(id) +
                    "\nkz_gpu_buffer.bind(b)\nkz_gpu_buffer.sub_data_write_4f(b, 0, 1, 2, 3, 4)\n"
                    "return kz_gpu_buffer.sub_data_read_4f(b, 0)"))
        << error;
    ASSERT_EQ(4u, results.size());
    EXPECT_DOUBLE_EQ(4.0, results[3].number);
}

// The sub_data calls write and read the buffer they name, with nothing bound at its target, with
// another buffer bound there or with the buffer itself, and leave that binding as they found it.
TEST_F(GpuBufferApiTest, SubDataReachesTheNamedBufferWhateverIsBound) {
    ASSERT_TRUE(run(R"lua(
A = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 16, '')
B = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 16, '')
-- Filled and read with the buffer itself bound, as the calls always did it right.
function fill(buf, v) kz_gpu_buffer.bind(buf) kz_gpu_buffer.sub_data_write_4f(buf, 0, v, v, v, v) kz_gpu_buffer.unbind(buf) end
function held(buf)
  kz_gpu_buffer.bind(buf)
  local x, y, z, w = kz_gpu_buffer.sub_data_read_4f(buf, 0)
  kz_gpu_buffer.unbind(buf)
  return x, y, z, w
end
)lua")) << error;
    struct Case {
        const char* bound; // Lua that sets what is bound at the storage target
        bool write;
    };
    // The storage target holds nothing, then A, then B itself, once for a write to B and once for
    // a read of it.
    const Case cases[] = {{"kz_gpu_buffer.unbind(A)", true}, {"kz_gpu_buffer.bind(A)", true},
                          {"kz_gpu_buffer.bind(B)", true},   {"kz_gpu_buffer.unbind(A)", false},
                          {"kz_gpu_buffer.bind(A)", false},  {"kz_gpu_buffer.bind(B)", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bound) + (c.write ? ", a write to B" : ", a read of B"));
        // fill binds and unbinds the buffer it writes, so the state under test has to be set after
        // it. A then holds only 1s and B only 2s, which tells afterwards which buffer a call
        // reached.
        ASSERT_TRUE(run(std::string("fill(A, 1) fill(B, 2) ") + c.bound)) << error;
        GLint before = -1, after = -1;
        // Asks GL itself for the binding, so the comparison does not depend on what the renderer
        // believes is bound.
        glGetIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &before);
        ASSERT_TRUE(run(c.write ? "kz_gpu_buffer.sub_data_write_1f(B, 4, 9)"
                                : "return kz_gpu_buffer.sub_data_read_1f(B, 4)"))
            << error;
        if (!c.write) {
            ASSERT_EQ(1u, results.size());
            EXPECT_DOUBLE_EQ(2.0, results[0].number) << "the read did not read B";
        }
        glGetIntegerv(GL_SHADER_STORAGE_BUFFER_BINDING, &after);
        EXPECT_EQ(before, after) << "the binding was not put back";
        // held changes the binding too, so it may run only after the second query. A must still be
        // all 1s, even when it was the buffer bound during the write.
        EXPECT_EQ((std::vector<double>{1, 1, 1, 1}), numbers_of("return held(A)"));
        // Byte 4 is the second float, so a write gives 2, 9, 2, 2 and a read leaves 2, 2, 2, 2.
        EXPECT_EQ((std::vector<double>{2, c.write ? 9.0 : 2.0, 2, 2}), numbers_of("return held(B)"));
    }
}

// A copy the renderer refuses (a range past the buffer's end, no values) answers 0 with one error
// line and leaves the bytes as they were; a range that fits answers 1.
TEST_F(GpuBufferApiTest, CopiesTheRendererRefusesAnswerZero) {
    int id = 0;
    ASSERT_EQ(1, ksl_gpu_buffer_create(0, &id, "STORAGE", "GL_DYNAMIC_DRAW", 16, nullptr));
    using Copy = std::function<int(unsigned offset, float* values)>;
    // Passes the floats' own storage to the integer calls. The bits are copied unchanged, so the
    // same float checks serve all five widths.
    const auto as_ui = [](float* v) { return reinterpret_cast<unsigned*>(v); };
    // One row per width. bytes is the size of one copy, from which the loop works out the last
    // offset that fits.
    const struct {
        const char* name;
        unsigned bytes;
        Copy write, read;
    } copies[] = {
        {"1ui", 4,
         [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_write_1ui(0, id, o, as_ui(v)); },
         [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_read_1ui(0, id, o, as_ui(v)); }},
        {"1f", 4, [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_write_1f(0, id, o, v); },
         [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_read_1f(0, id, o, v); }},
        {"2f", 8, [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_write_2f(0, id, o, v); },
         [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_read_2f(0, id, o, v); }},
        {"3f", 12, [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_write_3f(0, id, o, v); },
         [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_read_3f(0, id, o, v); }},
        {"4f", 16, [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_write_4f(0, id, o, v); },
         [&](unsigned o, float* v) { return ksl_gpu_buffer_sub_data_read_4f(0, id, o, v); }},
    };
    for (const auto& c : copies) {
        SCOPED_TRACE(c.name);
        float zeros[4] = {0, 0, 0, 0}, ones[4] = {1, 1, 1, 1};
        // Clears what the previous row wrote, so that the final check sees only this row's copy.
        ASSERT_EQ(1, ksl_gpu_buffer_sub_data_write_4f(0, id, 0, zeros));
        // The last place that fits, then one byte past it, then far past the end.
        EXPECT_EQ(1, c.write(16 - c.bytes, ones));
        // For 3f the last fitting offset is 16 - 12 = 4, so the loop tries 8, where 8 + 12 = 20 is
        // too far, and then 4000000000, which does not fit a signed 32-bit integer. The step is
        // one float, keeping the offset aligned.
        for (const unsigned offset : {16 - c.bytes + 4, 4000000000u}) {
            SCOPED_TRACE(offset);
            // Hides the fixture's log inside this block, so the count of 4 covers just the four
            // refused calls made for this offset.
            kstest::LogCapture log;
            float values[4] = {7, 7, 7, 7};
            EXPECT_EQ(0, c.write(offset, values));
            EXPECT_EQ(0, c.read(offset, values));
            EXPECT_EQ(0, c.write(0, nullptr));
            EXPECT_EQ(0, c.read(0, nullptr));
            EXPECT_EQ(4, log.count("refused (buffer of 16 bytes")) << log.text();
            // The 7s survive because a refused read leaves the caller's values alone.
            EXPECT_EQ((std::vector<float>{7, 7, 7, 7}), std::vector<float>(values, values + 4));
        }
        float back[4] = {-1, -1, -1, -1};
        EXPECT_EQ(1, c.read(16 - c.bytes, back));
        EXPECT_EQ(1.0f, back[0]);
        float whole[4] = {};
        ASSERT_EQ(1, ksl_gpu_buffer_sub_data_read_4f(0, id, 0, whole));
        // Only the floats written by the one accepted copy may be 1. For 2f, written at byte 8,
        // that is elements 2 and 3, while 0 and 1 keep their zeros.
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(i * 4 >= 16 - c.bytes ? 1.0f : 0.0f, whole[i]) << i;
    }
}

TEST_F(GpuBufferApiTest, ListingHasEveryName) {
    const std::vector<std::string> names = kstest::module_listing(log, "gpu_buffer");
    // The count is exact, so adding or removing a function of the module means changing it here.
    ASSERT_EQ(34u, names.size());
    EXPECT_EQ("kz_gpu_buffer.atomic_counter_set_value", names.front());
    EXPECT_EQ("kz_gpu_buffer.unmap", names.back());
}

} // namespace
