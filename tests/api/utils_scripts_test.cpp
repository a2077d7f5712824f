// kz_utils running code: texts and buffers in the window's script state, and the host's last error.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_scripts.h"
#include "ksl_window3d.h"

#include <string>

namespace {

class UtilsScriptsTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        kstest::ApiTest::SetUp();
        if (!HasFatalFailure() && !window->get_lua_module()) window->set_lua_module(lua.get());
    }
};

TEST_F(UtilsScriptsTest, CodeRunsInTheWindowStateAndErrorsAreKept) {
    ASSERT_TRUE(run(R"lua(
local ok = kz_utils.exe_string('shared_by_exe = 41 + 1')
local bad = kz_utils.exe_string('x = = 1')
local message = kz_utils.scripting_get_last_error_message()
local empty = kz_utils.exe_string('')
local b = kz_utils.buffer_create(32)
kz_utils.buffer_write_string(b, 0, 'shared_by_exe = shared_by_exe + 1', 32)
local from_buffer = kz_utils.exe_from_buffer(b, 32)
local outside = kz_utils.execute_from_buffer(b, 33)
kz_utils.buffer_kill(b)
return ok, bad, message, empty, from_buffer, outside)lua"))
        << error;
    ASSERT_EQ(6u, results.size());
    EXPECT_EQ(1, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    EXPECT_NE(std::string::npos, results[2].text.find("'='")) << results[2].text;
    EXPECT_EQ(0, results[3].integer);
    EXPECT_EQ(0, results[4].integer); // the buffer's zero bytes after the code are no Lua
    EXPECT_EQ(0, results[5].integer);
    // The code ran in the window's own state, not in the caller's.
    lua_State* window_state = static_cast<lua_State*>(window->get_master_lua_state());
    ASSERT_NE(nullptr, window_state);
    lua_getglobal(window_state, "shared_by_exe");
    EXPECT_EQ(42, lua_tointeger(window_state, -1));
    lua_pop(window_state, 1);
    EXPECT_EQ(0, ksl_utils_execute_string(0, "x = 1", 4)); // no host of that language
    EXPECT_EQ(nullptr, ksl_utils_get_scripting_last_error_message(9));
}

TEST_F(UtilsScriptsTest, BuffersRunTheirBytesWithoutATerminator) {
    const char code[] = {'y', '=', '7'}; // no terminating zero
    EXPECT_EQ(
        1, ksl_utils_execute_from_buffer(0, reinterpret_cast<unsigned char*>(const_cast<char*>(code)), 3, 1));
    lua_State* window_state = static_cast<lua_State*>(window->get_master_lua_state());
    ASSERT_NE(nullptr, window_state);
    lua_getglobal(window_state, "y");
    EXPECT_EQ(7, lua_tointeger(window_state, -1));
    lua_pop(window_state, 1);
}

} // namespace
