// Registration of the engine's Lua modules (the family list engine/api installs when the library
// loads) in real states: names, identity across registrations, conflicts that must not end the
// process, prefixes, and the function listings.
#include "ksl_kmod_lua.h"
#include "ksl_lua_modules.h"
#include "lua_register_func.h"

#include "kstest_log.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks the engine's Lua module registration and function listings in real Lua states. The
// fixture starts a fresh host for each test and has it make one script state, which already holds
// the modules under the kz_ prefix. Most checks are Lua asserts sent through run(), so a failed
// one comes back as false, while the listing and conflict tests read the captured log instead.
// Tests that need another state make and close it themselves.
class LuaModulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ksl::Kmod_Lua>();
        host->start();
        state = static_cast<lua_State*>(host->create_new_script_state());
        // A fatal failure here makes the framework skip the test body, so tests use the state
        // without checking it again.
        ASSERT_NE(nullptr, state);
    }
    void TearDown() override {
        host->stop();
        host.reset();
    }
    bool run(const std::string& text) { return host->execute_string_v2(state, text.c_str(), 0, false) == 1; }

    // Declared before the host, so it is constructed first and destroyed last, and the capture
    // covers the host's start and stop.
    kstest::LogCapture log;
    std::unique_ptr<ksl::Kmod_Lua> host;
    lua_State* state = nullptr;
};

TEST_F(LuaModulesTest, EveryModuleIsOneTableUnderItsPrefixedName) {
    unsigned count = 0;
    const ksl::LuaModule* modules = ksl::lua_modules(&count);
    // Fatal on a mismatch because index 45 below, the last of 46, must exist.
    ASSERT_EQ(46u, count);
    EXPECT_STREQ("utils", modules[0].short_name);
    EXPECT_STREQ("window", modules[1].short_name);
    EXPECT_STREQ("box2d", modules[45].short_name);
    for (unsigned i = 0; i < count; ++i) {
        const std::string name = std::string("kz_") + modules[i].short_name;
        // rawequal compares identity and bypasses metamethods. For i = 0 it shows that the global
        // kz_utils and package.loaded['kz_utils'] are one table, not two with equal contents.
        EXPECT_TRUE(run("assert(type(" + name + ") == 'table'); assert(rawequal(" + name +
                        ", package.loaded['" + name + "']))"))
            << name;
    }
}

TEST_F(LuaModulesTest, RegisteringAgainKeepsEachTable) {
    // kept has to be a global, since the check runs as a separate chunk and locals end with
    // theirs. The extra field on kz_mesh shows that contents survive too, not just the table's
    // identity.
    ASSERT_TRUE(run(
        "kept = {}; for k, v in pairs(package.loaded) do if k:sub(1, 3) == 'kz_' then kept[k] = v end end;"
        " kz_mesh.saved_by_script = 5"));
    ASSERT_EQ(1, host->_init_ksl_libs(state));
    // The n == 46 check keeps the loop from passing on an empty or partly filled kept table.
    EXPECT_TRUE(run("local n = 0; for k, v in pairs(kept) do n = n + 1; assert(rawequal(_G[k], v));"
                    " assert(rawequal(package.loaded[k], v)) end; assert(n == 46); "
                    "assert(kz_mesh.saved_by_script == 5)"));
    // The lookup takes the short name without a prefix. The expected return is 1, so 1 - 1 gives
    // 0; _register_lib, by contrast, answers 0 for a null state.
    EXPECT_EQ(0, ksl::lua_module_find("utils")->register_lib(nullptr, "kz_") - 1); // a null state is harmless
}

TEST_F(LuaModulesTest, NameConflictIsLoggedAndTheProcessGoesOn) {
    // A bare state is needed because one made by the host already has its module tables, and the
    // clashing globals must exist before registration.
    lua_State* fresh = luaL_newstate();
    luaL_openlibs(fresh);
    ASSERT_EQ(LUA_OK, luaL_dostring(fresh, "kz_mesh = 5; kz_node = 'text'"));
    // Registration still reports 1 although two of the modules meet a conflict.
    ASSERT_EQ(1, host->_init_ksl_libs(fresh));
    EXPECT_EQ(1, log.count("name conflict for module 'kz_mesh'"));
    EXPECT_EQ(1, log.count("name conflict for module 'kz_node'"));
    EXPECT_EQ(1, log.count_containing("[error]\t[Lua] module mesh not registered:"));
    // The globals stay what the script made them; every other module is there.
    EXPECT_EQ(LUA_OK,
              luaL_dostring(fresh, "assert(kz_mesh == 5 and kz_node == 'text');"
                                   " assert(type(kz_utils) == 'table' and type(kz_box2d) == 'table')"));
    // Registration has to leave the stack balanced on the conflict path as well.
    EXPECT_EQ(0, lua_gettop(fresh));
    lua_close(fresh);
}

TEST_F(LuaModulesTest, PrefixOfTheModuleName) {
    const luaL_Reg functions[] = {{"f", [](lua_State*) { return 0; }}, {nullptr, nullptr}};
    // A null prefix falls back to ksl_, giving ksl_one, while an empty one adds nothing, giving
    // plain two.
    ksl::KSL_Lua_Register_lib(state, nullptr, "one", functions);
    ksl::KSL_Lua_Register_lib(state, "", "two", functions);
    ksl::KSL_Lua_Register_lib(state, "my_", "three", functions);
    EXPECT_TRUE(run("assert(type(ksl_one.f) == 'function'); assert(type(two.f) == 'function');"
                    " assert(type(my_three.f) == 'function')"));
    // A changed prefix adds tables and leaves the old ones in place.
    host->set_lib_prefix("zz_");
    // Setting the prefix does not rename anything in an existing state; the zz_ tables come from
    // this second registration.
    host->_init_ksl_libs(state);
    EXPECT_TRUE(run("assert(type(zz_utils) == 'table' and type(kz_utils) == 'table')"));
    EXPECT_EQ(0, ksl::_register_lib(nullptr, "kz_x", functions));
    EXPECT_EQ(0, ksl::_register_func(nullptr, "g", functions[0].func));
    EXPECT_EQ(1, ksl::_register_func(state, "g", functions[0].func));
    EXPECT_TRUE(run("assert(type(g) == 'function')"));
    // The terminating null entry is not counted: two array entries give a size of 1.
    EXPECT_EQ(1, ksl::_libsize(functions));
    EXPECT_EQ(0, host->_init_ksl_libs(nullptr));
}

// States made on other threads while the prefix changes get every module under one prefix.
TEST_F(LuaModulesTest, PrefixChangesWhileThreadsMakeStates) {
    // Failures are tallied here by the workers and asserted on the main thread after the joins.
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                void* made = host->create_new_script_state();
                // A registration that read the prefix anew for each module could leave, say, 20
                // kz_ and 26 zz_ tables, which fails both halves of the condition.
                const char* check = "local n, m = 0, 0; for k in pairs(package.loaded) do"
                                    " if k:sub(1, 3) == 'kz_' then n = n + 1 elseif k:sub(1, 3) == 'zz_' "
                                    "then m = m + 1 end end;"
                                    " assert((n == 46 and m == 0) or (n == 0 and m == 46))";
                // run() would use the fixture's shared state; each worker must stay on the state
                // it made, and kills it afterwards.
                if (host->execute_string_v2(made, check, 0, false) != 1) ++bad;
                host->kill_script_state(made);
            }
        });
    }
    for (int i = 0; i < 400; ++i)
        host->set_lib_prefix(i % 2 ? "zz_" : "kz_");
    // The workers capture locals and the host by reference, so they must end before this scope
    // does.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, bad.load());
}

TEST_F(LuaModulesTest, FindTableWalksDottedNames) {
    lua_pushglobaltable(state);
    // With index 0 the search starts from the table on top of the stack. Null means the whole path
    // was found or created, and one value is left to pop.
    EXPECT_EQ(nullptr, ksl::_lua_findtable(state, 0, "a.b.c", 4));
    lua_pop(state, 1);
    EXPECT_TRUE(run("assert(type(a.b.c) == 'table')"));
    ASSERT_TRUE(run("x = { y = 3 }"));
    lua_pushglobaltable(state);
    const char* rest = ksl::_lua_findtable(state, 0, "x.y.z", 0);
    ASSERT_NE(nullptr, rest);
    // The result points at the first name whose value is not a table: x is a table but y is 3, so
    // "y.z" remains.
    EXPECT_STREQ("y.z", rest);
    // On failure the call also removes the starting table, so nothing is left to pop.
    EXPECT_EQ(0, lua_gettop(state));
}

TEST_F(LuaModulesTest, FunctionListingFormatsStopAtTheMarker) {
    auto nothing = [](lua_State*) { return 0; };
    // The entry after the marker must never be printed, which shows that the marker ends the
    // listing before the null entry does.
    const luaL_Reg table[] = {{"alpha", nothing},       {"beta", nothing},   {"gamma", nothing},
                              {"_stop_dump_", nothing}, {"hidden", nothing}, {nullptr, nullptr}};
    struct Case {
        int format;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {0, {"kz_mod.alpha", "kz_mod.beta", "kz_mod.gamma"}},
        {1, {"kz_mod.alpha()", "kz_mod.beta()", "kz_mod.gamma()"}},
        {2, {"<li>kz_mod.alpha()</li>", "<li>kz_mod.beta()</li>", "<li>kz_mod.gamma()</li>"}},
        {3,
         {"<li><a href=\"scripting_mod.php#alpha\">kz_mod.alpha()</a></li>",
          "<li><a href=\"scripting_mod.php#beta\">kz_mod.beta()</a></li>",
          "<li><a href=\"scripting_mod.php#gamma\">kz_mod.gamma()</a></li>"}},
        {4, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        log.clear();
        ksl::dump_funcs(6, table, "kz_", "mod", c.format);
        std::vector<std::string> expected;
        for (const std::string& line : c.lines)
            expected.push_back(line + "\n"); // plain lines end the line
        // Comparing all the lines catches extra output and wrong order too; formats 4 and -1 must
        // print nothing.
        EXPECT_EQ(expected, log.lines()) << "format " << c.format;
    }
    // All modules: 42 listed (app, as, dl and gpumon are not), so 41 separators; every other line
    // is a name of a module that has its functions.
    log.clear();
    host->dump_all_funcs(1);
    EXPECT_EQ(41, log.count("<br>"));
    // An exact count, so adding or removing a listed kz_utils function means changing it.
    EXPECT_EQ(316, log.count_containing("kz_utils."));
    for (const std::string& line : log.lines()) {
        if (line.find("<br>") == std::string::npos) {
            EXPECT_EQ(0u, line.rfind("kz_", 0)) << line;
        }
    }
    // A format no module lists in writes no separators either.
    for (const int format : {-1, 4}) {
        log.clear();
        host->dump_all_funcs(format);
        EXPECT_TRUE(log.lines().empty()) << format;
    }
}

// The full listing takes the modules by their listing position in ksl_families.inc, not in
// registration order.
TEST_F(LuaModulesTest, FullListingFollowsTheListingPositions) {
    log.clear();
    host->dump_all_funcs(0);
    std::vector<std::string> order;
    for (const std::string& line : log.lines()) {
        // In "kz_utils.f" the dot is at 8, so the 5 characters from index 3 give "utils".
        const size_t dot = line.find('.');
        if (line.rfind("kz_", 0) != 0 || dot == std::string::npos) continue;
        const std::string module = line.substr(3, dot - 3);
        // Only neighbouring repeats are merged, so a module whose functions were split into two
        // runs would appear twice and fail the comparison.
        if (order.empty() || order.back() != module) order.push_back(module);
    }
    struct Row {
        const char* name;
        unsigned position;
    };
    // Each KSL_FAMILY entry of the included list expands to one row here, with its suffix dropped.
    const Row rows[] = {
#define KSL_FAMILY(name, suffix, position) {#name, position},
#include "ksl_families.inc"
#undef KSL_FAMILY
    };
    // The position comes first in the pair so that sorting goes by number. Position 0 marks a
    // module left out of the listing.
    std::vector<std::pair<unsigned, std::string>> listed;
    for (const Row& row : rows)
        if (row.position) listed.emplace_back(row.position, row.name);
    std::sort(listed.begin(), listed.end());
    std::vector<std::string> expected;
    for (const auto& entry : listed)
        expected.push_back(entry.second);
    EXPECT_EQ(expected, order);
}

TEST_F(LuaModulesTest, TableFieldAsReal) {
    ASSERT_TRUE(run("t = { x = 1.5, y = '2.25', z = 'abc' }"));
    lua_getglobal(state, "t");
    // The table must be on top of the stack. Numeric strings are converted, while 'abc' and the
    // missing w both give 0, so a caller cannot tell these from a stored zero.
    EXPECT_FLOAT_EQ(1.5f, ksl::ksl_lua_utils_gettablefield_real(state, "x"));
    EXPECT_FLOAT_EQ(2.25f, ksl::ksl_lua_utils_gettablefield_real(state, "y"));
    EXPECT_FLOAT_EQ(0.0f, ksl::ksl_lua_utils_gettablefield_real(state, "z"));
    EXPECT_FLOAT_EQ(0.0f, ksl::ksl_lua_utils_gettablefield_real(state, "w"));
    // Four lookups leave just the table, so each one pops what it pushed.
    EXPECT_EQ(1, lua_gettop(state));
    lua_pop(state, 1);
}

} // namespace
