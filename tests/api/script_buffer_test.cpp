// Entries that take a script's byte buffer and a byte count: the count is held to what the buffer
// holds, so a script cannot make the engine read past its buffer.
#include <gtest/gtest.h>

#include "api_harness.h"

#include <string>

namespace {

class ScriptBufferTest : public kstest::ApiTest {};

// Each entry, with `B` standing for the buffer argument and `N` for the byte count.
struct Entry {
    const char* call;
};

const Entry kEntries[] = {
    {"kz_font.create_from_buffer(B, N, 24, 256, 256, 32, 96)"},
    {"kz_imgui.add_font_from_buffer(B, N, 16)"},
    {"kz_gpu_program.add_shader_from_buffer(prog, B, N, 0)"},
    {"kz_audio.sound_create_from_buffer(B, N, 0)"},
    {"kz_imagemagick.texture_create_from_buffer(B, N, 1, 0, 0, 0)"},
};

std::string with(const std::string& call, const std::string& buffer, const std::string& count) {
    std::string s = call;
    s.replace(s.find('B'), 1, buffer);
    s.replace(s.find('N'), 1, count);
    return s;
}

TEST_F(ScriptBufferTest, CountsPastTheBufferAreRefusedWithALine) {
    ASSERT_TRUE(run("small = kz_utils.buffer_create(1000); prog = kz_gpu_program.create_empty()")) << error;
    // The count, and the words the line gives about it.
    const struct {
        const char* count;
        const char* line;
    } cases[] = {
        {"757076", "byte count 757076 refused: the script buffer holds 1000 bytes"},
        {"1001", "byte count 1001 refused: the script buffer holds 1000 bytes"},
        {"-1", "byte count -1 refused: a whole number"},
        {"4294967296 + 1000", "byte count 4294968296 refused: a whole number"},
        {"2^32 + 1000", "byte count 4294968296 refused: a whole number"},
        {"1000.5", "byte count 1000.5 refused: a whole number"},
        {"nil", "byte count (nil) refused: a whole number"},
        {"'x'", "byte count (string) refused: a whole number"},
    };
    for (const Entry& e : kEntries) {
        for (const auto& c : cases) {
            const std::string call = with(e.call, "small", c.count);
            SCOPED_TRACE(call);
            log.clear();
            ASSERT_TRUE(run("return " + call)) << error;
            ASSERT_FALSE(results.empty());
            EXPECT_EQ(0, results[0].integer);
            EXPECT_EQ(1, log.count(c.line));
        }
        // A userdata that is no script buffer is no buffer, whatever the count.
        const std::string call = with(e.call, "io.stdout", "8");
        SCOPED_TRACE(call);
        log.clear();
        ASSERT_TRUE(run("return " + call)) << error;
        EXPECT_EQ(0, results[0].integer);
        EXPECT_TRUE(log.contains("byte count 8 refused: the address is not inside a script buffer"));
    }
}

TEST_F(ScriptBufferTest, ASharedBufferKeepsOnlyACountTheBufferHolds) {
    ASSERT_TRUE(run("small = kz_utils.buffer_create(64); kz_utils.shared_variable_create('shared_bytes')"));
    log.clear();
    ASSERT_TRUE(run("kz_utils.shared_variable_set_value_buffer('shared_bytes', small, 65)"));
    EXPECT_TRUE(log.contains("byte count 65 refused"));
    ASSERT_TRUE(run("local p, n = kz_utils.shared_variable_get_value_buffer('shared_bytes'); return n"));
    EXPECT_EQ(0, results[0].integer);
    ASSERT_TRUE(run("kz_utils.shared_variable_set_value_buffer('shared_bytes', small, 64)"));
    ASSERT_TRUE(run("local p, n = kz_utils.shared_variable_get_value_buffer('shared_bytes'); return n"));
    EXPECT_EQ(64, results[0].integer);
}

TEST_F(ScriptBufferTest, AFontBufferOfTheRightCountLoads) {
    ASSERT_TRUE(run("font_bytes, font_size = "
                    "kz_utils.file_buffer_create('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')"));
    const long long id =
        integer_of("return kz_font.create_from_buffer(font_bytes, font_size, 24, 512, 512, 0, 0)");
    EXPECT_GT(id, 0);
    EXPECT_EQ(0,
              integer_of("return kz_font.create_from_buffer(font_bytes, font_size + 1, 24, 512, 512, 0, 0)"));
}

} // namespace
