// kz_utils file dialogs and the temporary directory, where no user can answer: without a display
// every dialog answers "" and 0 at once, and the temporary directory is the empty text.
#include <gtest/gtest.h>

#include "api/utils/ksl_api_utils_files.h"
#include "ksl_lua_modules.h"
#include "kstest_run.h"

#include <lua.hpp>

#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

// The results of a chunk as texts, in order; "error: ..." when it fails.
std::vector<std::string> run_utils(const std::string& chunk) {
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    ksl::lua_module_find("utils")->register_lib(state, "kz_");
    std::vector<std::string> out;
    if (luaL_dostring(state, chunk.c_str()) != LUA_OK) {
        out.push_back(std::string("error: ") + lua_tostring(state, -1));
    } else {
        const int count = lua_gettop(state);
        for (int i = 1; i <= count; ++i) {
            out.push_back(luaL_tolstring(state, i, nullptr));
            lua_pop(state, 1);
        }
    }
    lua_close(state);
    return out;
}

using Texts = std::vector<std::string>;

// Runs itself again without a display, so no dialog can open and wait for a user.
TEST(UtilsDialogs, WithoutDisplayEveryDialogAnswersEmptyAndZero) {
    if (kstest::is_child_without_display()) {
        EXPECT_EQ(Texts({"", "0", "", "0", "", "0"}),
                  run_utils("local a, b = kz_utils.nfd_open_dialog('png,jpg;txt', '/')"
                            " local c, d = kz_utils.nfd_save_dialog(nil, nil)"
                            " local e, f = kz_utils.nfd_pick_folder('/')"
                            " return a, b, c, d, e, f"));
        char path[1024] = "untouched";
        EXPECT_EQ(0, ksl_utils_nfd_open_dialog("txt", "/", path));
        EXPECT_EQ(0, ksl_utils_nfd_pick_folder(nullptr, nullptr));
        EXPECT_STREQ("untouched", path);
        return;
    }
    const int status =
        kstest::run_self_without_display("UtilsDialogs.WithoutDisplayEveryDialogAnswersEmptyAndZero");
    ASSERT_NE(-1, status) << "a dialog opened without a display";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(UtilsDialogs, TemporaryDirectoryIsNotReportedHere) {
    EXPECT_EQ(Texts({""}), run_utils("return kz_utils.temp_directory_path()"));
    char path[256] = "kept";
    ksl_utils_temp_directory_path(path);
    EXPECT_STREQ("kept", path);
    ksl_utils_temp_directory_path(nullptr);
}

} // namespace
