// Scene-initialisation messages and the log file they are written to.
#include "engine_fixture.h"

#include "kstest.h"

#include <string>
#include <vector>

namespace {

// Records scene-initialisation messages through the engine core, writes them out, and compares
// both the recorded lists and the text on disk. Each kind of message has its own list in the core,
// and the lists outlive a write, so a test can record, write, reopen and write again. The
// file_lines helper closes the log file and returns its lines with the time prefix cut off.
// TearDown frees the messages and the log before the base fixture's own teardown runs, so nothing
// recorded here is left in the core at that point.
class SceneInitLog : public kstest::EngineCoreTest {
protected:
    void TearDown() override {
        core->log_messages_free();
        EngineCoreTest::TearDown();
    }
    // The messages of the log file, without the time of day before each.
    std::vector<std::string> file_lines() {
        // Closed before reading, so that text still held in a buffer cannot be missed. A later
        // write works without opening the file by hand, as the first test shows.
        core->log_messages_close_file();
        std::vector<std::string> lines;
        const std::string text = kstest::read_file(path);
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            // A last line without a line feed runs to the end of the text; start then passes the
            // size and the loop ends.
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            const size_t tab = line.find('\t');
            // Only the first tab is cut at, so a tab inside a message survives.
            lines.push_back(tab == std::string::npos ? line : line.substr(tab + 1));
            start = end + 1;
        }
        return lines;
    }

    // Must stay declared before path, whose initialiser calls dir.file; members are initialised in
    // the order of declaration.
    kstest::TempDir dir;
    std::string path = dir.file("_scene_init_log.txt");
    const std::string rule = std::string(61, '-');
};

TEST_F(SceneInitLog, WritesOnlyTheSectionsThatHaveMessages) {
    ASSERT_EQ(1, core->log_messages_init(path.c_str(), true));
    core->log_messages_write_to_file();
    EXPECT_TRUE(file_lines().empty());

    core->log_message_script_python("script %s: %s", "py", "NameError");
    core->log_message_script_wren("script %s: %s", "w", "never written");
    core->log_messages_write_to_file();
    EXPECT_EQ(std::vector<std::string>({rule, ">>> Python scripts", rule, "script py: NameError"}),
              file_lines());
    EXPECT_TRUE(log.contains("script py: NameError")); // Python messages also reach the engine log

    core->log_messages_open_file(); // empties the file
    core->log_message_gpu_program("GPU program %s - Vertex shader error: %s", "p", "bad");
    core->log_message_script_lua("script %s: %s", "a", "x");
    core->log_message_script_lua("script %s: %s", "b", "y");
    core->log_messages_write_to_file();
    // The sections come as GPU, Lua, Python, although Python was recorded first. Its message is
    // there again because writing does not clear the lists.
    EXPECT_EQ(
        std::vector<std::string>({rule, ">>> GPU Programs", rule, "GPU program p - Vertex shader error: bad",
                                  rule, ">>> Lua scripts", rule, "script a: x", "script b: y", rule,
                                  ">>> Python scripts", rule, "script py: NameError"}),
        file_lines());
    EXPECT_FALSE(log.contains("script a: x")); // Lua messages do not
}

TEST_F(SceneInitLog, KeepsTheFirstLogAndForgetsItWhenFreed) {
    ASSERT_EQ(1, core->log_messages_init(path.c_str(), true));
    // A second init reports success but keeps the first path, so other.txt is never created.
    EXPECT_EQ(1, core->log_messages_init(dir.file("other.txt").c_str(), true));
    core->log_message_gpu_program("x");
    core->log_messages_write_to_file();
    EXPECT_FALSE(kstest::file_exists(dir.file("other.txt")));
    // Four lines: rule, heading, rule and the one message.
    EXPECT_EQ(4u, file_lines().size());

    EXPECT_EQ(1, core->log_messages_free());
    EXPECT_EQ(0u, core->log_message_gpu_program_get_num());
    EXPECT_EQ(0, core->log_messages_open_file());
    core->log_messages_write_to_file(); // nothing to write to
}

// No log file is set up here: recording and counting work without one.
TEST_F(SceneInitLog, RecordsBoundedMessages) {
    const std::string too_long(64000, 'f');
    core->log_message_gpu_program("%s", too_long.c_str()); // the text may be long, the format not
    EXPECT_EQ(1u, core->log_message_gpu_program_get_num());
    core->log_message_script_lua(too_long.c_str());
    EXPECT_EQ(0u, core->log_message_script_lua_get_num());
    // Skipping one character leaves a format of 63999, which is accepted, while 64000 is refused
    // and records nothing.
    core->log_message_script_lua(too_long.c_str() + 1);
    EXPECT_EQ(1u, core->log_message_script_lua_get_num());
    const std::string huge(70000, 'h');
    core->log_message_script_python("%s", huge.c_str());
    EXPECT_EQ(65535u, std::string(core->log_message_script_python_get(0)).size());
    EXPECT_EQ(nullptr, core->log_message_script_python_get(1));

    core->log_message_script_wren("w");
    core->log_message_clear_all();
    EXPECT_EQ(0u, core->log_message_gpu_program_get_num());
    EXPECT_EQ(0u, core->log_message_script_lua_get_num());
    EXPECT_EQ(0u, core->log_message_script_python_get_num());
}

} // namespace
