// kz_utils running code: texts and buffers in the window's script state, and the host's last error.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_scripts.h"
#include "ksl_window3d.h"

#include "kstest_files.h"
#include "kstest_zip.h"

#include <dlfcn.h>
#include <lfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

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

// `require` finds the demo's own modules: name.lua and name/init.lua in its archive first, then in
// its folder, and C modules name.so in its folder. The folder the player was started from is not
// searched (no relative template is left in package.path or package.cpath): a Lua or C module
// planted there is not run.
TEST_F(UtilsScriptsTest, RequireSearchesTheDemoAndNotTheCurrentFolder) {
    kstest::TempDir demo, started;
    kstest::write_file(demo.file("folder_mod.lua"), "return 'from the folder'");
    kstest::write_file(demo.file("both.lua"), "return 'from the folder'");
    ASSERT_EQ(0, mkdir(demo.file("pkg").c_str(), 0755));
    kstest::write_file(demo.file("pkg/init.lua"), "return 'package init'");
    // A C module: LuaFileSystem's library under a versioned name, so it opens through luaopen_lfs.
    Dl_info lfs{};
    ASSERT_NE(0, dladdr(reinterpret_cast<void*>(&luaopen_lfs), &lfs));
    ASSERT_EQ(0, symlink(lfs.dli_fname, demo.file("lfs-demo.so").c_str()));
    kstest::write_file(started.file("planted.lua"), "planted_ran = true return 'planted'");
    ASSERT_EQ(0, symlink(lfs.dli_fname, started.file("cplanted-x.so").c_str()));

    const kstest::Bytes module = kstest::bytes_of("return 'from the archive'");
    kstest::Bytes zip = kstest::build_zip(
        {kstest::stored_zip_member("zip_mod.lua", module), kstest::stored_zip_member("both.lua", module)});
    core->_set_scenegraph_directory((demo.path() + "/").c_str());
    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    char before[4096] = {0};
    ASSERT_NE(nullptr, getcwd(before, sizeof(before)));
    ASSERT_EQ(0, chdir(started.path().c_str()));
    const bool ran = run(R"lua(
local out = {}
out[#out + 1] = require 'zip_mod'
out[#out + 1] = require 'folder_mod'
out[#out + 1] = require 'pkg'
out[#out + 1] = require 'both'
out[#out + 1] = type(require('lfs-demo').currentdir)
for _, name in ipairs({'planted', 'cplanted-x'}) do
  local ok, message = pcall(require, name)
  out[#out + 1] = ok and 'ran' or (message:find("module '" .. name .. "' not found", 1, true) and 'not found' or message)
end
out[#out + 1] = tostring(planted_ran)
for _, field in ipairs({'path', 'cpath'}) do
  local relative = 'none'
  for template in package[field]:gmatch('[^;]+') do
    if template:sub(1, 1) ~= '/' then relative = template end
  end
  out[#out + 1] = relative
end
return table.unpack(out))lua");
    EXPECT_EQ(0, chdir(before));
    core->set_main_scene_zip_buffer(nullptr, 0);
    core->_set_scenegraph_directory("");
    ASSERT_TRUE(ran) << error;
    std::vector<std::string> texts;
    for (const kstest::LuaValue& v : results)
        texts.push_back(v.text);
    EXPECT_EQ(
        (std::vector<std::string>{"from the archive", "from the folder", "package init", "from the archive",
                                  "function", "not found", "not found", "nil", "none", "none"}),
        texts);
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
