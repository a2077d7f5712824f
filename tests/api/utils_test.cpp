// kz_utils: the module frame (table, names, listing, failure answers of the families still to come)
// and its application, time, random, progress, drop and program functions, driven from Lua: in a
// bare state where no window is needed, else against an engine core with a real window.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_app.h"
#include "api/utils/ksl_api_utils_desktop.h"
#include "api/utils/ksl_api_utils_lua.h"
#include "ksl_lua_modules.h"
#include "api/utils/ksl_api_utils_time.h"
#include "ksl_kernel.h"
#include "ksl_scene3d.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_window.h"
#include "ksl_utils.h"

#include "base/ksc_timer.h"

#include "kstest.h"
#include "kstest_log.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Follows the rules of stat: a directory counts as well as a file, and a failed lookup, such as a
// missing parent directory, reads as absent. The program tests use it to prove that a command left
// no file behind.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A bare Lua state holding only the standard libraries and kz_utils.
class UtilsModule : public ::testing::Test {
protected:
    // Builds the state anew for each test, so globals set by one script cannot reach the next
    // test. The standard libraries must be open as well, because the snippets lean on assert,
    // pairs, string, math and package.
    void SetUp() override {
        state = luaL_newstate();
        luaL_openlibs(state);
        // The prefix is put before "utils" to form the global name kz_utils. The ASSERT in SetUp
        // keeps the test body from running when registration fails.
        ASSERT_EQ(1, ksl::lua_module_find("utils")->register_lib(state, "kz_"));
    }
    void TearDown() override { lua_close(state); }

    // The results of `return <expressions>` as texts ("nil" for nil); empty after an error.
    std::vector<std::string> eval(const std::string& expressions) {
        std::vector<std::string> out;
        // The old stack height marks where the results begin, and both exits return to it, so many
        // eval calls can share one state without the stack growing.
        const int top = lua_gettop(state);
        // Prefixing "return" means the text must be an expression list. Statements have to be
        // wrapped in a function that is called on the spot, as several tests do, or go through
        // run().
        if (luaL_dostring(state, ("return " + expressions).c_str()) != LUA_OK) {
            ADD_FAILURE() << lua_tostring(state, -1);
            lua_settop(state, top);
            return out;
        }
        // The bound is read again on each round, so the text pushed inside the loop has to be
        // popped before the next test of it. Without the pop the loop would run on into its own
        // texts.
        for (int i = top + 1; i <= lua_gettop(state); ++i) {
            // Copied into a std::string before the pop, while the Lua text is still held by the
            // stack. The conversion keeps Lua's number kinds apart: integer zero reads "0" and
            // float zero "0.0", and the expected texts depend on that.
            out.push_back(luaL_tolstring(state, i, nullptr));
            lua_pop(state, 1);
        }
        lua_settop(state, top);
        return out;
    }
    // For statements, where eval() takes expressions. A failure is reported here with Lua's
    // message, and the false result lets a caller stop with ASSERT_TRUE. Values returned by the
    // chunk would stay on the stack, so the snippets return none.
    bool run(const std::string& code) {
        if (luaL_dostring(state, code.c_str()) == LUA_OK) return true;
        ADD_FAILURE() << lua_tostring(state, -1);
        lua_pop(state, 1);
        return false;
    }

    // Lives as long as the fixture, and TearDown closes the Lua state before the members are
    // destroyed, so closing the state still happens under the capture.
    kstest::LogCapture log;
    lua_State* state = nullptr;
};

using Results = std::vector<std::string>;

// ---- Frame ----

TEST_F(UtilsModule, HoldsTheTableNamesOnlyAndTheSameTableIsLoaded) {
    // Counts the keys of the table and insists that each value is a function. A function added to
    // or taken from the module changes this total, and an alias counts as a key of its own.
    EXPECT_EQ(Results({"392"}), eval("(function() local n = 0; for k, v in pairs(kz_utils) do"
                                     " assert(type(v) == 'function'); n = n + 1 end; return n end)()"));
    // The table in package.loaded is what require returns, so a script that requires the module
    // and one that uses the global share the same table. rawequal compares identity without asking
    // a metamethod.
    EXPECT_EQ(Results({"true"}), eval("rawequal(kz_utils, package.loaded.kz_utils)"));
    // Scripts see the table names, never the wrappers' own.
    EXPECT_EQ(
        Results({"nil", "nil", "function", "function"}),
        eval("kz_utils.GetTime, kz_utils.TimeToHourMinSec, type(kz_utils.get_time), type(kz_utils.nop)"));
    // Aliases are one function.
    EXPECT_EQ(Results({"true", "true", "true"}),
              eval("kz_utils.get_demo_dir == kz_utils.get_scenegraph_dir,"
                   " kz_utils.progress_bar_set_percent == kz_utils.set_progress_bar_percent,"
                   " kz_utils.get_lib_dir == kz_utils.get_scripting_libs_dir"));
}

TEST_F(UtilsModule, NullPrefixNamesTheModuleKslUtils) {
    // SetUp has already registered the module as kz_utils in this state, so this second
    // registration also shows that two names can live side by side.
    ASSERT_EQ(1, ksl::lua_module_find("utils")->register_lib(state, nullptr));
    EXPECT_EQ(Results({"table", "function"}), eval("type(ksl_utils), type(ksl_utils.time_to_hour_min_sec)"));
}

TEST_F(UtilsModule, ListingEndsBeforeTheMarkerInEveryFormat) {
    log.clear();
    ksl::LuaLibKslUtils::dump_functions("kz_", "utils", 1);
    const std::vector<std::string> lines = log.lines();
    // Fewer lines than the 392 table entries: functions placed behind the marker can be called but
    // are not listed. Moving an entry across the marker changes this number but not the table's
    // total.
    ASSERT_EQ(316u, lines.size());
    EXPECT_EQ("kz_utils.clipboard_get_text()\n", lines.front());
    EXPECT_EQ("kz_utils.dnd_set_check_scene_file()\n", lines.back());
    EXPECT_EQ(0, log.count("check_for_new_version"));
    EXPECT_EQ(0, log.count("_stop_dump_"));

    struct Case {
        int mode;
        const char* get_time_line; // null: nothing is listed at all
    };
    const Case cases[] = {
        {0, "kz_utils.get_time\n"},
        {2, "<li>kz_utils.get_time()</li>\n"},
        {3, "<li><a href=\"scripting_utils.php#get_time\">kz_utils.get_time()</a></li>\n"},
        {4, nullptr},
        {-1, nullptr},
    };
    // Mode 1 was checked above, so the rows hold the other known formats and one unknown number on
    // either side of the range 0 to 3.
    for (const Case& c : cases) {
        log.clear();
        ksl::LuaLibKslUtils::dump_functions("kz_", "utils", c.mode);
        const std::vector<std::string> listed = log.lines();
        // An unknown mode leaves the list empty, so the row has to end here, before the fixed
        // index below is read.
        if (!c.get_time_line) {
            EXPECT_TRUE(listed.empty()) << "mode " << c.mode;
            continue;
        }
        ASSERT_EQ(316u, listed.size()) << "mode " << c.mode;
        // The index counts from zero, so get_time is the 83rd line. An entry added ahead of it
        // shifts this index as well as the total of 316.
        EXPECT_EQ(c.get_time_line, listed[82]) << "mode " << c.mode;
    }
}

TEST_F(UtilsModule, MarkersAndFamiliesStillToComeAnswerWithoutErrors) {
    struct Case {
        const char* call;
        Results results;
    };
    const Case cases[] = {
        {"kz_utils.nop()", {}},
        {"kz_utils._stop_dump_()", {}},
        {"kz_utils.get_signal_from_core3d()", {"0"}},
        {"kz_utils.get_messagefrom_core3d()", {"", "0.0"}},
        {"kz_utils.shared_variable_get_value_str('x')", {"nil"}},
        {"kz_utils.check_for_new_version()", {"-1", "0", "0", "0", "0"}},
        {"kz_utils.buffer_read_4f(nil, 0)", {"0.0", "0.0", "0.0", "0.0"}},
        {"kz_utils.cpu_get_name()", {""}},
        {"kz_utils.do_screenshot()", {}},
    };
    for (const Case& c : cases) {
        // select('#', ...) counts the results even when they are nil, which tells "no result" from
        // "one nil". nop() gives just "0", while the shared variable call gives "1", "nil".
        const std::string code =
            std::string("(function(...) return select('#', ...), ... end)(") + c.call + ")";
        Results expected = c.results;
        // The expected count goes in front to match the wrapper's first result: the row with ""
        // and "0.0" becomes "2", "", "0.0".
        expected.insert(expected.begin(), std::to_string(c.results.size()));
        EXPECT_EQ(expected, eval(code)) << c.call;
    }
    // Only the type is compared, because the text Lua makes of a userdata contains an address.
    EXPECT_EQ(Results({"userdata"}), eval("type(kz_utils.shmem_map('x', 0))"));
}

// ---- Time, random numbers and vectors ----

TEST_F(UtilsModule, HoursMinutesSeconds) {
    // 3725.9 s is one hour (3600), two minutes (120) and 5.9 s. The fraction is cut, not rounded,
    // so the seconds read 5.
    EXPECT_EQ(Results({"01:02:05", "1", "2", "5"}), eval("kz_utils.time_to_hour_min_sec(3725.9)"));
    // Hours do not wrap at a day: 360000 / 3600 = 100, and the text grows to three digits for
    // them.
    EXPECT_EQ(Results({"100:00:00", "100", "0", "0"}), eval("kz_utils.time_to_hour_min_sec(360000)"));
    // A missing argument counts as zero seconds and raises no error.
    EXPECT_EQ(Results({"00:00:00", "0", "0", "0"}), eval("kz_utils.time_to_hour_min_sec()"));
}

// Two seeds are covered: srandom for random32, random16 and random, random_init for the uniform
// and normal draws. The second pass draws in the same order and number as the first, since
// functions that share one sequence would otherwise meet it at another place. The loop of 2000
// rounds then checks the ranges, with the upper end excluded for random16 and uniform reals but
// allowed for uniform integers.
TEST_F(UtilsModule, SeedingTwiceRepeatsTheSequences) {
    ASSERT_TRUE(run(R"(
        local function draw(f, ...) local t = {}; for i = 1, 8 do t[i] = f(...) end; return t end
        local function same(a, b) for i = 1, #a do if a[i] ~= b[i] then return false end end; return true end
        local function varied(a) for i = 2, #a do if a[i] ~= a[1] then return true end end; return false end
        kz_utils.srandom(1234)
        local a32, a16, a = draw(kz_utils.random32, 0, 10), draw(kz_utils.random16, 0, 10), draw(kz_utils.random)
        kz_utils.srandom(1234)
        local b32, b16, b = draw(kz_utils.random32, 0, 10), draw(kz_utils.random16, 0, 10), draw(kz_utils.random)
        assert(same(a32, b32) and same(a16, b16) and same(a, b), 'same seed, same numbers')
        assert(varied(a32) and varied(a16), 'the numbers vary')
        kz_utils.random_init(99)
        local r = draw(kz_utils.random_uniform_real, -1, 1)
        local n = draw(kz_utils.random_normal, 5, 2)
        kz_utils.random_init(99)
        assert(same(r, draw(kz_utils.random_uniform_real, -1, 1)) and same(n, draw(kz_utils.random_normal, 5, 2)))
        for i = 1, 2000 do
            local x = kz_utils.random16(0, 1); assert(x >= 0 and x < 1, 'random16 stays below b')
            local y = kz_utils.random(); assert(y >= 0 and y <= 1)
            local u = kz_utils.random_uniform_real(2, 3); assert(u >= 2 and u < 3)
            local k = kz_utils.random_uniform_int(-2, 2); assert(math.type(k) == 'integer' and k >= -2 and k <= 2)
            local p = kz_utils.random_poisson(3); assert(p >= 0 and p == math.floor(p))
        end
        assert(kz_utils.random_uniform_int(3, 3) == 3)
    )"));
}

// Bounds are whole ints, exact over the int range; one an int cannot hold refuses the draw with a
// line instead of drawing from some other range.
TEST_F(UtilsModule, UniformIntegersTakeExactBoundsAndRefuseOthers) {
    // Equal bounds leave one possible answer, so a random draw can be compared exactly. 16777217
    // is 2^24 + 1, the first whole number a float cannot hold; bounds passed through a float would
    // give 16777216. In Lua 2^31 - 1 is a float value, so whole floats are accepted as bounds too.
    EXPECT_EQ(Results({"16777217", "2147483647", "-2147483648"}),
              eval("kz_utils.random_uniform_int(16777217, 16777217), kz_utils.random_uniform_int(2^31 - 1, "
                   "2^31 - 1), kz_utils.random_uniform_int(-2^31, -2^31)"));
    // Each kind of bad bound stands once in either place, so checking just one argument would not
    // pass. 2^31 is the nearest miss, one above the largest int.
    for (const char* bounds : {"0/0, 1", "1, 0/0", "math.huge, 1", "1, math.huge", "-math.huge, 1",
                               "1, -math.huge", "2^53, 2^53", "1, 2^53", "-2^53, 1", "2^31, 2^31"}) {
        log.clear();
        EXPECT_EQ(Results({"0"}), eval(std::string("kz_utils.random_uniform_int(") + bounds + ")")) << bounds;
        // One line per refused call, even where both bounds are bad, as with 2^53, 2^53.
        EXPECT_EQ(1, log.count("kz_utils.random_uniform_int: argument ")) << bounds;
    }
}

TEST_F(UtilsModule, SmallVectorMath) {
    // A zero vector has no direction. The Lua call answers zeros here instead of the NaN a
    // division by its length would give.
    EXPECT_EQ(Results({"0.0", "0.0", "0.0"}), eval("kz_utils.math_normalize_vec3(0, 0, 0)"));
    // The length of (3, 0, -4) is 5, which gives (0.6, 0, -0.8). The tolerance covers single
    // precision; the zero component must be exact.
    EXPECT_EQ(Results({"true"}),
              eval("(function() local x, y, z = kz_utils.math_normalize_vec3(3, 0, -4);"
                   " return math.abs(x - 0.6) < 1e-6 and y == 0 and math.abs(z + 0.8) < 1e-6 end)()"));
    // With two points the result is their distance: from (1, 1, 0) to (4, 5, 0) the differences
    // are 3 and 4, so 5.
    EXPECT_EQ(
        Results({"0.0", "5.0"}),
        eval("kz_utils.math_length_vec3(1, 2, 3, 1, 2, 3), kz_utils.math_length_vec3(1, 1, 0, 4, 5, 0)"));
    EXPECT_EQ(Results({"1.5"}), eval("kz_utils.math_sqrt(2.25)"));

    float length = -1.0f;
    const float b[3] = {0.0f, 3.0f, 4.0f};
    EXPECT_EQ(1, ksl_utils_math_length_vec3(nullptr, b, &length)); // one point: its length
    EXPECT_FLOAT_EQ(5.0f, length);
    EXPECT_EQ(0, ksl_utils_math_length_vec3(nullptr, nullptr, &length));
    // The sevens show whether a refused call writes its output. The C function reports failure
    // through its 0 and leaves the array alone, unlike the zeros that Lua sees for the same
    // vector.
    float out[3] = {7.0f, 7.0f, 7.0f};
    const float zero[3] = {};
    EXPECT_EQ(0, ksl_utils_math_normalize_vec3(zero, out));
    EXPECT_EQ(7.0f, out[0]); // untouched
}

TEST_F(UtilsModule, WithoutAnEngineCoreWindowCallsFailQuietly) {
    // The kernel is shared by the whole process, so a core left by another test would turn the
    // failures expected below into real answers. The ASSERT stops the test in that case.
    ASSERT_EQ(nullptr, ksl::Kernel::get()->get_core3d());
    // Values the calls would hardly produce. The same variable goes through four failing calls, so
    // the single comparison afterwards shows that none of them stored a time.
    float seconds = -1.0f;
    double microseconds = -1.0;
    unsigned count = 99;
    EXPECT_EQ(0, ksl_utils_get_time(&seconds));
    EXPECT_EQ(0, ksl_utils_get_uptime(&seconds));
    EXPECT_EQ(0, KSL_C_Utils_GetElapsedTime(&seconds));
    EXPECT_EQ(0, ksl_utils_get_time_step(&seconds));
    EXPECT_EQ(0, ksl_utils_get_time_microseconds(&microseconds));
    EXPECT_EQ(-1.0f, seconds);
    EXPECT_EQ(-1.0, microseconds);
    EXPECT_EQ(0u, ksl_utils_get_frame_counter());
    EXPECT_EQ(0, ksl_utils_set_progress_bar_percent(0, 10.0f));
    EXPECT_EQ(0, ksl_utils_drop_files_get_num_files(&count));
    EXPECT_EQ(99u, count);
    char* dir = nullptr;
    EXPECT_EQ(0, KSL_C_Utils_GetScenegraphDirectory(&dir));
    // Lua sees zeros, nil for the demo directory and null pointers.
    EXPECT_EQ(Results({"0.0", "0", "0", "nil", "true", "true", ""}),
              eval("kz_utils.get_time(), kz_utils.get_frame_counter(), kz_utils.drop_files_get_num_files(),"
                   " kz_utils.get_demo_dir(), kz_utils.renderer_getptr() == kz_utils.thread_get_handle(),"
                   " kz_utils.render_window_getptr() == kz_utils.thread_get_handle(),"
                   " kz_utils.drop_files_get_file_by_index(0)"));
}

// ---- Other programs ----

TEST_F(UtilsModule, ProgramCallsRunNothingAndTheOpenerTakesTheUrlAsOneArgument) {
    kstest::TempDir dir;
    // Program launches do nothing on this system, from Lua or from C.
    ASSERT_TRUE(run("kz_utils.sys_exec('touch', 'made', '" + dir.file("") + "')"));
    ASSERT_TRUE(run("kz_utils.shell_exe('touch', 'made', '" + dir.file("") + "', 1, 1)"));
    EXPECT_FALSE(exists(dir.file("made")));
    EXPECT_EQ(0, ksl_utils_sys_exec("touch", dir.file("made").c_str(), nullptr));
    EXPECT_EQ(0, ksl_utils_shell_exe("touch", dir.file("made").c_str(), nullptr, 0, 1));
    EXPECT_FALSE(exists(dir.file("made")));

    // A stand-in opener first on PATH records its arguments: under a shell the ';' would end the
    // command and run a second one.
    const std::string opener = dir.file("xdg-open");
    FILE* script = fopen(opener.c_str(), "w");
    ASSERT_NE(nullptr, script);
    // The shell's printf repeats its format for each argument, so every argument ends in its own
    // '|': one URL gives "url|", while a split one would show several bars. Writing to a .tmp name
    // and then moving it makes the file appear complete, so the reader below cannot catch it half
    // written.
    fprintf(script, "#!/bin/sh\nprintf '%%s|' \"$@\" > \"%s.tmp\" && mv \"%s.tmp\" \"%s\"\n",
            dir.file("args").c_str(), dir.file("args").c_str(), dir.file("args").c_str());
    fclose(script);
    // fopen creates the script without execute permission, and a PATH search cannot start it until
    // that is set.
    ASSERT_EQ(0, chmod(opener.c_str(), 0755));
    const char* old_path = getenv("PATH");
    // Copied, because the pointer from getenv may no longer hold the old value once setenv has
    // replaced the variable.
    const std::string saved = old_path ? old_path : "";
    setenv("PATH", (dir.file("") + ":" + saved).c_str(), 1);
    // Holds what a shell would act on: the ';' would start a touch command, the blanks would split
    // the text and $HOME would be expanded. The recorded argument must carry all of it unchanged.
    const std::string url = "http://127.0.0.1/a;touch " + dir.file("second") + " $HOME";
    EXPECT_EQ(1, ksl_utils_open_url(url.c_str()));
    setenv("PATH", saved.c_str(), 1);
    std::string recorded;
    // Up to 30 s for the opener to start, which a loaded machine may take.
    for (int i = 0; i < 3000 && recorded.empty(); ++i) {
        // The call may return before the opener has written anything, so the file is polled. A
        // failed open means not yet and waits 10 ms; a successful read ends the loop through the
        // text it stores.
        if (FILE* f = fopen(dir.file("args").c_str(), "r")) {
            char buffer[512] = {};
            // Reads at most 511 bytes, so the URL with its closing '|' has to fit into that for
            // the comparison to hold.
            recorded.assign(buffer, fread(buffer, 1, sizeof buffer - 1, f));
            fclose(f);
        } else {
            usleep(10000);
        }
    }
    EXPECT_EQ(url + "|", recorded);
    EXPECT_FALSE(exists(dir.file("second")));
    EXPECT_EQ(0, ksl_utils_open_url(""));
    EXPECT_EQ(0, ksl_utils_open_url(nullptr));
}

TEST_F(UtilsModule, ApplicationAndPlatformAnswers) {
    ksl::Kernel::get()->set_app_version(0, 46, 0, 1);
    ksl::Kernel::get()->set_app_name("Kestrun");
    EXPECT_EQ(Results({"5", "4", "4"}), eval("kz_utils.get_lua_version()"));
    EXPECT_EQ(Results({"Kestrun", "0", "46", "0", "1"}),
              eval("kz_utils.get_app_name(), kz_utils.get_app_version()"));
    // is_kestrun answers a Lua boolean, the others integer flags. Only the types are compared, as
    // several of the values depend on the machine the test runs on.
    EXPECT_EQ(Results({"boolean", "integer", "integer", "integer", "integer", "integer"}),
              eval("type(kz_utils.is_kestrun()), math.type(kz_utils.is_rpi()), math.type(kz_utils.is_sbc()),"
                   " math.type(kz_utils.is_tinker_board()), math.type(kz_utils.is_64bit()),"
                   " math.type(kz_utils.is_luajit())"));
    // This machine's own answers, not a fixed board.
    EXPECT_EQ(Results({std::to_string(sizeof(void*) == 8 ? 1 : 0)}), eval("kz_utils.is_64bit()"));
    EXPECT_EQ(Results({"64", "NVIDIA", "unknown"}),
              eval("kz_utils.get_vertex_size(), kz_utils.vendor_id_to_vendor_name(4318),"
                   " kz_utils.vendor_id_to_vendor_name(1)"));
    // The first form is checked by shape only, since the clock moves on: eight characters, a dot
    // and six more make 15. The second form has a dated pattern for format 1 and answers an empty
    // text for format 2.
    EXPECT_EQ(Results({"true", "true", "true", ""}),
              eval("#kz_utils.get_date_str() == 15, kz_utils.get_date_str():sub(9, 9) == '.',"
                   " kz_utils.get_date_str_v2(1):match('^%d%d%d%d%.%d%d%.%d%d@%d%d:%d%d:%d%d$') ~= nil,"
                   " kz_utils.get_date_str_v2(2)"));
    EXPECT_EQ(Results({"Linux", "", "0", "0", "0"}), eval("kz_utils.get_os_info()"));

    // Directories and the command line as the host gave them to the engine kernel.
    ksl::Kernel* kernel = ksl::Kernel::get();
    // Kept as own strings, so that the setters below cannot change the saved values.
    const std::string kept[] = {kernel->get_app_directory(), kernel->get_scripting_libs_directory(),
                                kernel->get_command_line()};
    kernel->set_app_directory("/opt/kestrun/");
    kernel->set_scripting_libs_directory("/opt/kestrun/libs/lua/");
    kernel->set_command_line("kestrun /demofile=intro.zip /width=640");
    EXPECT_EQ(Results({"/opt/kestrun/", "/opt/kestrun/", "/opt/kestrun/libs/lua/", "/opt/kestrun/libs/lua/",
                       "kestrun /demofile=intro.zip /width=640"}),
              eval("kz_utils.get_app_dir(), kz_utils.get_host_app_dir(), kz_utils.get_lib_dir(),"
                   " kz_utils.get_scripting_libs_dir(), kz_utils.get_command_line()"));
    // The kernel outlives this test, so later tests would otherwise see the made-up paths. The
    // comparison above is an EXPECT, which does not leave the function, so these lines run even
    // when it fails.
    kernel->set_app_directory(kept[0].c_str());
    kernel->set_scripting_libs_directory(kept[1].c_str());
    kernel->set_command_line(kept[2].c_str());
    char* text = nullptr;
    EXPECT_EQ(0, ksl_utils_get_command_line(nullptr));
    EXPECT_EQ(1, ksl_utils_get_platform_name(&text));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(ksl_utils_is_rpi() ? std::string("Raspbian (X11)") : std::string("Linux (X11)"), text);
}

TEST_F(UtilsModule, PathParts) {
    struct Case {
        const char* call;
        const char* result;
    };
    // The directory part keeps its trailing slash, and a bare name yields "./". For the file name
    // a slash at the very start or end of the text does not split: "/name" comes back whole, and
    // "dir/name/" gives "name/".
    const Case cases[] = {
        {"kz_utils.extract_dir_from_filename('a/b/c.txt')", "a/b/"},
        {"kz_utils.extract_dir_from_filename('c.txt')", "./"},
        {"kz_utils.extract_dir_from_filename('')", ""},
        {"kz_utils.extract_file_name('a/b/c.txt')", "c.txt"},
        {"kz_utils.extract_file_name('/name')", "/name"},
        {"kz_utils.extract_file_name('dir/name/')", "name/"},
        {"kz_utils.extract_file_name()", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Results({c.result}), eval(c.call)) << c.call;
}

TEST_F(UtilsModule, TracesTakeTextsOnly) {
    log.clear();
    ASSERT_TRUE(
        run("kz_utils.trace('one'); kz_utils.trace(2); kz_utils.trace_v2('three'); kz_utils.trace_p('four');"
            " kz_utils.trace_p(5)"));
    // A number is no trace line (the argument warning about it is another line).
    const std::vector<std::string> lines = log.lines();
    // Compares whole lines, so a "2" or "5" inside the warning text is not mistaken for a trace.
    // Traced lines carry no line end, unlike those of the function listing.
    const auto traced = [&lines](const char* text) { return std::count(lines.begin(), lines.end(), text); };
    EXPECT_EQ(1, traced("one")) << log.text();
    EXPECT_EQ(0, traced("2")) << log.text();
    EXPECT_EQ(1, traced("three")) << log.text();
    EXPECT_EQ(1, traced("four")) << log.text();
    EXPECT_EQ(0, traced("5")) << log.text();
}

// ---- With an engine core and a window ----

using UtilsWindow = kstest::ApiTest;

TEST_F(UtilsWindow, FrameScriptSeesRisingClockCountersAndTimeStep) {
    window->bind_scene_node(core->_scene_graph_create_default_node_window(core->get_scene3d()));
    ksl::SceneNodeScript* script = core->_scene_graph_create_default_node_script(core->get_scene3d());
    script->set_name("clock");
    script->get_script()->set_name("clock");
    // The source runs once per rendered frame in this mode, so each render call below adds one
    // clock line.
    script->set_run_mode(ksl::SCRIPT_RUN_MODE_FRAME);
    script->set_language(ksl::SCRIPT_LANGUAGE_LUA);
    script->set_source_code(
        "kz_utils.trace(string.format('clock %d %.6f %.6f %.6f', kz_utils.get_frame_counter(),"
        " kz_utils.get_time(), kz_utils.get_time_step(), kz_utils.get_elapsed_time()))");
    ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    // Cleared after compiling, so the lines gathered below come from the rendered frames.
    log.clear();
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(1, core->render_frame_v2(window, 0.02f, false));

    std::vector<std::string> lines;
    for (const std::string& line : log.lines())
        if (line.rfind("clock ", 0) == 0) lines.push_back(line);
    ASSERT_EQ(5u, lines.size());
    // Below any clock reading, so the first frame passes the rising check even at time zero.
    double previous_time = -1.0;
    for (int i = 0; i < 5; ++i) {
        long long frame = 0;
        double time = 0.0, step = 0.0, elapsed = 0.0;
        ASSERT_EQ(4, sscanf(lines[i].c_str(), "clock %lld %lf %lf %lf", &frame, &time, &step, &elapsed))
            << lines[i];
        // The counter already includes the frame being rendered: the first script run reads 1, not
        // 0.
        EXPECT_EQ(i + 1, frame);
        EXPECT_GT(time, previous_time);
        EXPECT_NEAR(0.02, step, 1e-6);
        // The step handed to the render call is what the engine adds up, whatever time really
        // passed: 0.02 after the first frame, 0.1 after the fifth. get_time is just required to
        // rise, since its values are not fixed by those steps.
        EXPECT_NEAR(0.02 * (i + 1), elapsed, 1e-5);
        previous_time = time;
    }
    // The microsecond clock runs with the window's timer.
    ASSERT_TRUE(run("return kz_utils.get_time(), kz_utils.get_time_microseconds()")) << error;
    // Seconds times 1e6 against microseconds. The two clocks are read one after the other, so they
    // may differ by up to 0.2 s.
    EXPECT_NEAR(results[0].number * 1e6, results[1].number, 2e5);
    EXPECT_EQ(5, integer_of("return kz_utils.get_frame_counter()"));
}

// The up-time reads a steady clock from the engine's start: frames add nothing to it (three
// windows each adding their frame steps made a 10 s run read 29.4 s), and it runs between frames.
TEST_F(UtilsWindow, TheUptimeIsTheTimeSinceTheEngineStartedNotASumOfFrameSteps) {
    // Taken before the first up-time reading, while the matching end is taken after the last one.
    // The measured span therefore encloses both readings and gives an upper limit for their
    // difference.
    const auto begin = std::chrono::steady_clock::now();
    const double before = number_of("return kz_utils.get_uptime()");
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, core->render_frame_v2(window, 5.0f, false));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double after = number_of("return kz_utils.get_uptime()");
    const double passed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_GE(after - before, 0.1);
    // The three frames claim 5 s each. Were steps added to the up-time, the difference would be
    // over 15 s and far beyond the time that really passed; the sleep supplies the lower limit of
    // 0.1 s.
    EXPECT_LE(after - before, passed + 0.001);
    float seconds = 0.0f;
    ASSERT_EQ(1, ksl_utils_get_uptime(&seconds));
    EXPECT_GE(seconds, after - 0.001);
}

// After a run of days a script still reads its clocks to the millisecond: the elapsed time and the
// up-time reach it as the engine keeps them, not through a float's thirty-second of a second.
TEST_F(UtilsWindow, AfterDaysOfPlayScriptsReadTheirClocksToTheMillisecond) {
    // 288000 s lies between 2^18 and 2^19, where neighbouring floats are 1/32 s = 0.03125 s apart.
    // The value itself is a whole number a float holds exactly, so the cast in the render call
    // loses nothing.
    const double day_seconds = 80.0 * 3600.0;
    ASSERT_EQ(1, core->render_frame_v2(window, static_cast<float>(day_seconds), false));
    const double elapsed_before = number_of("return kz_utils.get_elapsed_time()");
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(1, core->render_frame_v2(window, 0.001f, false));
    const double elapsed_after = number_of("return kz_utils.get_elapsed_time()");
    EXPECT_GE(elapsed_before, day_seconds);
    // Ten steps of 1 ms must add up to 0.010 s. In a float at this size each step is below half
    // the spacing and would vanish, and differences could only be multiples of 0.03125.
    EXPECT_NEAR(0.010, elapsed_after - elapsed_before, 1e-4);

    // Frames do not move the up-time, so the timer itself is pushed forward. It takes
    // microseconds: 288000 s makes 2.88e11, which needs the 64-bit type.
    ksc::Timer::skip_ahead(static_cast<uint64_t>(day_seconds * 1e6));
    const double engine_before = core->get_uptime();
    const double uptime = number_of("return kz_utils.get_uptime()");
    const double engine_after = core->get_uptime();
    EXPECT_GE(engine_before, day_seconds);
    // The script's reading is held between two direct readings of the engine with no tolerance, so
    // rounding to a float on the way to Lua could push it outside.
    EXPECT_GE(uptime, engine_before);
    EXPECT_LE(uptime, engine_after);
}

TEST_F(UtilsWindow, ProgressBarStaysWithinItsRangeAndKeepsItsCaption) {
    struct Step {
        const char* snippet;
        float percent;
        const char* caption;
    };
    // The rows build on each other and their order matters: each starts from the percent and
    // caption the row before it left. 50 + 30 gives 80, and a further 30 would give 110 but stops
    // at 100.
    const Step steps[] = {
        {"kz_utils.progress_bar_set(50, 'Loading')", 50.0f, "Loading"},
        {"kz_utils.progress_bar_inc(30)", 80.0f, "Loading"},
        {"kz_utils.progress_bar_inc(30)", 100.0f, "Loading"},
        {"kz_utils.progress_bar_inc(30, 'Done')", 100.0f, "Done"},
        {"kz_utils.progress_bar_set(-1)", 0.0f, "Done"},
        {"kz_utils.progress_bar_set(250, 42)", 100.0f, "Done"}, // a number is no caption
        {"kz_utils.progress_bar_set(10, '')", 10.0f, ""},
        {"kz_utils.set_progress_bar_percent(-5)", 0.0f, ""},
        {"kz_utils.progress_bar_set_percent(33.5)", 33.5f, ""},
        {"kz_utils.set_progress_bar_caption('Shaders')", 33.5f, "Shaders"},
        {"kz_utils.progress_bar_set_caption(nil)", 33.5f, "Shaders"},
        {"kz_utils.progress_bar_set(0/0)", 0.0f, "Shaders"},
        {"kz_utils.progress_bar_set(1, string.rep('c', 300))", 1.0f, nullptr},
        // A delta that is no number adds nothing.
        {"kz_utils.progress_bar_inc(0/0)", 1.0f, nullptr},
        {"kz_utils.progress_bar_inc('x')", 1.0f, nullptr},
        {"kz_utils.progress_bar_inc(-math.huge)", 0.0f, nullptr},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(run(s.snippet)) << error;
        EXPECT_FLOAT_EQ(s.percent, window->get_progress_bar_percent()) << s.snippet;
        // A null caption skips this check for the rows after the 300-character text, whose stored
        // form is compared once behind the loop.
        if (s.caption) {
            EXPECT_STREQ(s.caption, window->get_progress_bar_caption()) << s.snippet;
        }
    }
    // The 300 characters are cut to 255. The later rows pass no caption, so the cut text still
    // stands here.
    EXPECT_EQ(std::string(255, 'c'), window->get_progress_bar_caption());
    EXPECT_EQ(0, ksl_utils_set_progress_bar_caption(0, nullptr));
    EXPECT_EQ(0, ksl_utils_set_progress_bar_percent(12345, 5.0f)); // no such window
}

TEST_F(UtilsWindow, DroppedFilesByIndexNarrowThenWide) {
    EXPECT_EQ(0, integer_of("return kz_utils.drop_files_get_num_files()"));
    core->drop_files_add("/data/a.xml");
    core->drop_files_add("b.png");
    ASSERT_TRUE(run("return kz_utils.drop_files_get_num_files(), kz_utils.drop_files_get_file_by_index(0),"
                    " kz_utils.drop_files_get_file_by_index(1), kz_utils.drop_files_get_file_by_index(2),"
                    " kz_utils.drop_files_get_file_by_index(-1), kz_utils.drop_files_get_file_by_index_w(0)"))
        << error;
    // Checked before the entries are read by index. An answer for each call matters here, because
    // a refused index yields an empty text and not a missing result.
    ASSERT_EQ(6u, results.size());
    EXPECT_EQ(2, results[0].integer);
    EXPECT_EQ("/data/a.xml", results[1].text);
    EXPECT_EQ("b.png", results[2].text);
    EXPECT_EQ("", results[3].text); // the count as index
    EXPECT_EQ("", results[4].text);
    EXPECT_EQ("", results[5].text); // the wide list is empty

    // Only wide names: they are counted and read through the wide call.
    core->drop_files_cleanup();
    core->drop_files_add_w(L"wide.txt");
    ASSERT_TRUE(run("return kz_utils.drop_files_get_num_files(), kz_utils.drop_files_get_file_by_index_w(0),"
                    " kz_utils.drop_files_get_file_by_index(0)"))
        << error;
    EXPECT_EQ(1, results[0].integer);
    EXPECT_EQ("wide.txt", results[1].text);
    EXPECT_EQ("", results[2].text);
}

TEST_F(UtilsWindow, WindowObjectsAndDemoPlace) {
    ASSERT_TRUE(run("return kz_utils.renderer_getptr(), kz_utils.render_window_getptr()")) << error;
    EXPECT_EQ(static_cast<void*>(window->get_renderer()), results[0].pointer);
    EXPECT_EQ(static_cast<void*>(window->get_render_window()), results[1].pointer);
    // Two null pointers would also pass the comparisons above, so this shows that a real object
    // came back.
    EXPECT_NE(nullptr, results[0].pointer);

    // With two windows a thread that owns neither reaches no window.
    ASSERT_NE(nullptr, open_second_window());
    ASSERT_TRUE(run_on_other_thread("return kz_utils.renderer_getptr(), kz_utils.get_frame_counter()"))
        << error;
    EXPECT_EQ(nullptr, results[0].pointer);
    EXPECT_EQ(0, results[1].integer);

    // With an engine core the directory is a string; without one the same call answers nil, as the
    // test of the bare state shows.
    EXPECT_EQ(LUA_TSTRING, value_of("return kz_utils.get_demo_dir()").type);
    // No archive has been named yet, which reads as an empty text. The name set next comes back
    // unchanged.
    EXPECT_EQ("", text_of("return kz_utils.get_demo_zip_filename()"));
    core->set_main_scene_zip_filename("/demos/intro.zip");
    EXPECT_EQ("/demos/intro.zip", text_of("return kz_utils.get_demo_zip_filename()"));
}

} // namespace
