// The Lua host on real Lua states: libraries of a state, error reports and their streaks, the host's
// last error under many threads, and the small operations scripts and the engine core rely on.
#include "ksl_kmod_lua.h"
#include "ksl_script.h"

#include "kstest.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

// After gtest: X11's macros would break it.
#include "../renderer/gl_own_context.h"

namespace {

class LuaHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<ksl::Kmod_Lua>();
        host->initialize();
        host->start();
    }
    void TearDown() override {
        host->stop();
        host->terminate();
        host.reset();
    }
    // Runs `text` in a fresh script state; 1 on success.
    int run_in_script_state(const char* text) {
        void* state = host->create_new_script_state();
        const int result = host->execute_string_v2(state, text, 0, false);
        host->kill_script_state(state);
        return result;
    }

    kstest::LogCapture log;
    std::unique_ptr<ksl::Kmod_Lua> host;
};

TEST_F(LuaHostTest, StartLogsEachLibraryOfTheMainState) {
    for (const char* line : {"[Lua] LuaFileSystem initialized ok.", "[Lua] LuaSocket core initialized ok.",
                             "[Lua] Mime core initialized ok.", "[Lua] LuaSQL SQLite3 driver initialized ok.",
                             "[Lua] LuaGL initialized ok.", "[Lua] initialization ok."})
        EXPECT_EQ(1, log.count(line)) << line; // the validity-check state is made silently
    EXPECT_EQ(2u, host->get_num_states());
    EXPECT_EQ(9, host->get_type());
    EXPECT_STREQ("Lua", host->get_name());
}

TEST_F(LuaHostTest, ExtensionLibrariesAreReachableFromScripts) {
    const char* cases[] = {
        "local lfs = require 'lfs'; assert(lfs.currentdir() ~= nil); assert(lfs == _G.lfs)",
        "local socket = require 'socket'; assert(type(socket.gettime()) == 'number')",
        "local mime = require 'mime'; assert(mime.b64('abc') == 'YWJj')",
        "local driver = require 'luasql.sqlite3'; local env = driver.sqlite3();"
        " local con = assert(env:connect(':memory:')); assert(con:execute('create table t (a)'));"
        " assert(con:execute('insert into t values (42)') == 1);"
        " local cur = con:execute('select a from t'); assert(cur:fetch() == 42);"
        " cur:close(); con:close(); env:close()",
        "assert(type(gl) == 'table' and type(gl.Clear) == 'function'); assert(package.loaded.gl == gl)",
    };
    for (const char* text : cases)
        EXPECT_EQ(1, run_in_script_state(text)) << text;
    EXPECT_EQ(0, run_in_script_state("require 'no_such_module_here'"));
}

TEST_F(LuaHostTest, SyntaxErrorIsLoggedOnceInTheFixedForm) {
    void* state = host->create_new_script_state();
    EXPECT_EQ(0, host->compile_chunk(state, "bad_script", "bad_script.lua", "x = = 1", 7, false));
    const std::vector<std::string> lines = log.lines();
    int matches = 0;
    for (const std::string& line : lines) {
        if (line.find("*** SYNTAX ERROR ***") == std::string::npos) continue;
        ++matches;
        EXPECT_EQ(
            0u, line.find(
                    "[Lua] *** SYNTAX ERROR *** > SCRIPT:[\"bad_script\"] > [string \"bad_script.lua\"]:1:"))
            << line;
    }
    EXPECT_EQ(1, matches);
    ASSERT_NE(nullptr, host->get_error_message());
    EXPECT_NE(nullptr, strstr(host->get_error_message(), "bad_script.lua"));
    EXPECT_EQ(1, log.count_containing("[error]\t[Lua] *** SYNTAX ERROR ***"));
    host->kill_script_state(state);
}

TEST_F(LuaHostTest, FailingFrameScriptLogsOncePerStreak) {
    void* state = host->create_new_script_state();
    const char* source = "if broken then error('frame failed') end";
    ASSERT_EQ(1, host->compile_chunk(state, "frame_script", nullptr, source, strlen(source), false));
    int error_count = 0;
    ASSERT_EQ(1, host->execute_string_v2(state, "broken = true", 0, false));
    for (int frame = 0; frame < 5; ++frame)
        EXPECT_EQ(0, host->run_compiled(state, "frame_script", &error_count));
    EXPECT_EQ(5, error_count);
    EXPECT_EQ(1, log.count("[Lua] *** RUNTIME ERROR *** > SCRIPT:[\"frame_script\"] > "));
    EXPECT_EQ(1, log.count("frame failed"));

    // The script re-read from its file: a good run ends the streak with "OK", a new failure logs again.
    std::string script_error;
    EXPECT_EQ(0, host->run_source(state, "frame_script", "frame.lua", source, strlen(source), &error_count,
                                  &script_error));
    EXPECT_NE(std::string::npos, script_error.find("frame failed"));
    EXPECT_EQ(1, log.count("frame failed"));
    ASSERT_EQ(1, host->execute_string_v2(state, "broken = false", 0, false));
    EXPECT_EQ(1, host->run_source(state, "frame_script", "frame.lua", source, strlen(source), &error_count,
                                  &script_error));
    EXPECT_EQ(0, error_count);
    EXPECT_TRUE(script_error.empty());
    EXPECT_EQ(1, log.count("[Lua] OK"));
    ASSERT_EQ(1, host->execute_string_v2(state, "broken = true", 0, false));
    EXPECT_EQ(0, host->run_source(state, "frame_script", "frame.lua", source, strlen(source), &error_count,
                                  &script_error));
    EXPECT_EQ(2, log.count("frame failed"));

    // Results and errors do not pile up on the stack, however many frames run.
    EXPECT_EQ(0, lua_gettop(static_cast<lua_State*>(state)));
    host->kill_script_state(state);
}

// A streak ends with a good run or a new text: the next error is told again, while a run of one
// error stays one line.
TEST_F(LuaHostTest, AGoodRunOrANewTextLetsTheNextErrorBeTold) {
    ksl::Script script;
    script.set_name("streaky");
    script.set_source_code("if broken then error('streak one') end");
    script.set_own_state(true);
    ASSERT_EQ(1, host->compile_script(&script, false));
    void* state = script.get_lua_state();
    ASSERT_EQ(1, host->execute_string_v2(state, "broken = true", 0, false));
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(0, host->execute_script(&script, false));
    EXPECT_EQ(1, log.count_containing("streak one"));
    ASSERT_EQ(1, host->execute_string_v2(state, "broken = false", 0, false));
    EXPECT_EQ(1, host->execute_script(&script, false));
    EXPECT_EQ(0, script.get_error_count());
    EXPECT_EQ(1, log.count_containing("SCRIPT:[\"streaky\"] runs again after 3 failed runs."));
    ASSERT_EQ(1, host->execute_string_v2(state, "broken = true", 0, false));
    EXPECT_EQ(0, host->execute_script(&script, false));
    EXPECT_EQ(2, log.count_containing("streak one"));

    // A new text (as an update brings it) fails with another error: that one is told too.
    ksl::Script update;
    update.set_source_code("error('streak two')");
    ASSERT_EQ(1, script.update(&update));
    EXPECT_EQ(0, script.get_error_count());
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(0, host->execute_script(&script, false));
    EXPECT_EQ(1, log.count_containing("streak two"));
    host->kill_script_state(state);
}

// A watched file read again unchanged keeps its run of errors counted; an edited one starts afresh,
// so its first error is told.
TEST_F(LuaHostTest, AnEditedWatchedFileLetsItsFirstErrorBeTold) {
    kstest::TempDir dir;
    const std::string path = dir.file("watched.lua");
    ksl::Script watched;
    watched.set_filename(path.c_str());
    std::ofstream(path) << "error('first version')";
    ASSERT_EQ(1, watched.update_from_file(nullptr));
    watched.set_error_count(5);
    ASSERT_EQ(1, watched.update_from_file(nullptr));
    EXPECT_EQ(5, watched.get_error_count());
    std::ofstream(path) << "error('second version')";
    ASSERT_EQ(1, watched.update_from_file(nullptr));
    EXPECT_EQ(0, watched.get_error_count());
}

// A watched file edited while it runs: an edit with a syntax error, or one that fails in its first
// run, is told once with the file and its line and the last good text goes on running; a fix runs
// at the next due read. A save that changed nothing is not read as an edit.
TEST_F(LuaHostTest, AWatchedFileKeepsItsLastGoodTextAndTellsEachEditsErrorOnce) {
    kstest::TempDir dir;
    const std::string path = dir.file("live_frame.lua");
    auto save = [&](const char* text) { std::ofstream(path, std::ios::binary) << text; };
    save("version = 1\n");
    ksl::Script live;
    live.set_name("live_frame");
    live.set_filename(path.c_str());
    live.set_source_code("version = 1\n");
    live.set_own_state(true);
    live.set_update_from_file_state(true);
    live.set_update_delay(0.0f);
    ASSERT_EQ(1, host->compile_script(&live, false));
    lua_State* state = static_cast<lua_State*>(live.get_lua_state());
    float now = 0.0f;
    // Runs `frames` frames, each with a due read of the file; the number of good runs.
    auto run_frames = [&](int frames) {
        int good = 0;
        for (int i = 0; i < frames; ++i) {
            now += 1.0f;
            live.update_time(now);
            good += host->execute_script(&live, false);
        }
        return good;
    };
    auto version = [&] {
        lua_getglobal(state, "version");
        const lua_Integer v = lua_tointeger(state, -1);
        lua_pop(state, 1);
        return v;
    };
    EXPECT_EQ(3, run_frames(3));
    EXPECT_EQ(1, version());

    save("version = 2\nversion = = 3\n");
    EXPECT_EQ(4, run_frames(4)); // the last good text runs on
    EXPECT_EQ(1, version());
    EXPECT_EQ(1, log.count_containing("*** SYNTAX ERROR *** > SCRIPT:[\"live_frame\"] > ")) << log.text();
    EXPECT_EQ(1, log.count_containing("live_frame.lua:2: unexpected symbol near '='")) << log.text();
    EXPECT_EQ(1, log.count_containing("SCRIPT:[\"live_frame\"] keeps running its last good text."));
    EXPECT_STREQ("version = 1\n", live.copy_source_code().c_str()); // read back, the running text
    ASSERT_NE(nullptr, live.get_error_msg());
    EXPECT_NE(nullptr, strstr(live.get_error_msg(), "live_frame.lua:2:"));

    // Texts that fail in their first run are refused as well, each told once with its line.
    save("version = 4\nlocal t = nil\nlocal x = t.first_field\n");
    EXPECT_EQ(4, run_frames(4));
    EXPECT_EQ(1, version());
    EXPECT_EQ(1, log.count_containing("live_frame.lua:3: attempt to index a nil value (local 't')"))
        << log.text();
    ASSERT_NE(nullptr, live.get_error_msg());
    EXPECT_NE(nullptr, strstr(live.get_error_msg(), "(local 't')"));
    save("version = 5\n\nerror('second failure')\n");
    EXPECT_EQ(4, run_frames(4));
    EXPECT_EQ(1, version());
    EXPECT_EQ(1, log.count_containing("live_frame.lua:3: second failure")) << log.text();
    EXPECT_EQ(1, log.count_containing("(local 't')"));
    EXPECT_EQ(2, log.count_containing("*** RUNTIME ERROR *** > SCRIPT:[\"live_frame\"] > "));
    EXPECT_EQ(3, log.count_containing("SCRIPT:[\"live_frame\"] keeps running its last good text."));
    EXPECT_STREQ("version = 1\n", live.copy_source_code().c_str());

    save("version = 6\n");
    EXPECT_EQ(3, run_frames(3));
    EXPECT_EQ(6, version());
    EXPECT_EQ(0, live.get_error_count());
    EXPECT_EQ(nullptr, live.get_error_msg());
    save("version = 6\n"); // saved again unchanged
    EXPECT_EQ(3, run_frames(3));
    EXPECT_EQ(1, log.count_containing("SYNTAX ERROR"));
    EXPECT_EQ(2, log.count_containing("RUNTIME ERROR"));

    // The file gone for a moment, as some editors save: the last good text runs, not the first one.
    ASSERT_EQ(0, unlink(path.c_str()));
    EXPECT_EQ(2, run_frames(2));
    EXPECT_EQ(6, version());
    EXPECT_EQ(0, lua_gettop(state));
}

// What Lua's own interpreter prints: an error object that is no string is told by its __tostring
// or by its type, with the script's name, and every runtime error carries a traceback. A syntax
// error in a live file is a syntax error.
TEST_F(LuaHostTest, ErrorObjectsAreToldAsLuaTellsThemWithATraceback) {
    void* state = host->create_new_script_state();
    const struct {
        const char* source;
        const char* told;
    } cases[] = {
        {"error({code = 42})", "(error object is a table value)"},
        {"error(setmetatable({}, {__tostring = function() return 'custom failure 42' end}))",
         "custom failure 42"},
        {"error(true)", "(error object is a boolean value)"},
        {"local function deep() local x = nil; return x.field end\ndeep()", "attempt to index a nil value"},
    };
    for (const auto& k : cases) {
        log.clear();
        ASSERT_EQ(1, host->compile_chunk(state, "objects", "objects.lua", k.source, strlen(k.source), false));
        int error_count = 0;
        EXPECT_EQ(0, host->run_compiled(state, "objects", &error_count)) << k.source;
        const std::string all = log.text();
        EXPECT_EQ(1, log.count("*** RUNTIME ERROR *** > SCRIPT:[\"objects\"] > ")) << all;
        EXPECT_NE(std::string::npos, all.find(k.told)) << all;
        EXPECT_NE(std::string::npos, all.find("stack traceback:")) << all;
        EXPECT_NE(std::string::npos, all.find("objects.lua")) << all;
    }
    log.clear();
    int error_count = 0;
    std::string message;
    EXPECT_EQ(0, host->run_source(state, "watched", "watched.lua", "x = = 1", 7, &error_count, &message));
    EXPECT_EQ(1, log.count("*** SYNTAX ERROR *** > SCRIPT:[\"watched\"]")) << log.text();
    EXPECT_EQ(0, log.count("RUNTIME ERROR"));
    EXPECT_EQ(0, lua_gettop(static_cast<lua_State*>(state)));
    host->kill_script_state(state);
}

// A scene script goes through the host interface: compiled once into its own state, then run as
// its stored chunk; with live re-reading on, its current source runs instead.
TEST_F(LuaHostTest, SceneScriptsCompileAndRunThroughTheHost) {
    ksl::Script counter;
    counter.set_name("counter");
    counter.set_source_code("n = (n or 0) + 1");
    counter.set_own_state(true);
    ASSERT_EQ(1, host->compile_script(&counter, true));
    EXPECT_TRUE(counter.is_compiled());
    EXPECT_FALSE(counter.get_errors_state());
    void* state = counter.get_lua_state();
    ASSERT_NE(nullptr, state);
    EXPECT_NE(static_cast<void*>(host->get_main_state()), state);
    EXPECT_EQ(1, host->execute_script(&counter, false));
    EXPECT_EQ(1, host->execute_script(&counter, false));
    EXPECT_EQ(1, host->execute_string_v2(state, "assert(n == 2)", 0, false));

    ksl::Script broken;
    broken.set_name("broken");
    broken.set_source_code("x = = 1");
    EXPECT_EQ(0, host->compile_script(&broken, false));
    EXPECT_FALSE(broken.is_compiled());
    EXPECT_TRUE(broken.get_errors_state());
    EXPECT_EQ(static_cast<void*>(host->get_main_state()), broken.get_lua_state());
    EXPECT_EQ(1, log.count_containing("*** SYNTAX ERROR *** > SCRIPT:[\"broken\"]"));
    EXPECT_EQ(0, host->execute_script(&broken, false)); // tries to compile it again, and fails again

    ksl::Script live;
    live.set_name("live");
    live.set_filename("live.lua");
    live.set_source_code("v = 1");
    live.set_own_state(true);
    ASSERT_EQ(1, host->compile_script(&live, false));
    live.set_update_from_file_state(true);
    live.set_source_code("v = 2"); // not compiled again: only the live road can run it
    EXPECT_EQ(1, host->execute_script(&live, false));
    EXPECT_EQ(1, host->execute_string_v2(live.get_lua_state(), "assert(v == 2)", 0, false));
    live.set_source_code("error('live failure')");
    EXPECT_EQ(0, host->execute_script(&live, false));
    EXPECT_EQ(1, live.get_error_count());
    ASSERT_NE(nullptr, live.get_error_msg());
    EXPECT_NE(nullptr, strstr(live.get_error_msg(), "live failure"));

    live.set_override_state(state);
    EXPECT_EQ(1, host->cleanup_script(&live));
    EXPECT_EQ(nullptr, live.get_override_state());
    host->kill_script_state(live.get_lua_state());
    host->kill_script_state(state);
}

TEST_F(LuaHostTest, ErrorTextsReadFromManyThreadsStayWhole) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    std::vector<void*> states;
    for (int i = 0; i < kThreads; ++i)
        states.push_back(host->create_new_script_state());
    std::set<std::string> expected;
    for (int i = 0; i < kThreads; ++i) {
        const std::string name = "thread_script_" + std::to_string(i);
        const std::string text = "error('" + std::string(200 + i * 37, static_cast<char>('a' + i)) + "', 0)";
        ASSERT_EQ(1, host->compile_chunk(states[i], name.c_str(), nullptr, text.c_str(),
                                         static_cast<unsigned>(text.size()), false));
        expected.insert(std::string(200 + i * 37, static_cast<char>('a' + i)));
    }
    std::atomic<int> bad{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            const std::string name = "thread_script_" + std::to_string(i);
            int error_count = 0;
            for (int round = 0; round < kRounds; ++round) {
                host->run_compiled(states[i], name.c_str(), &error_count);
                const char* message = host->get_error_message();
                if (!message || expected.count(message) == 0) ++bad;
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(0, bad.load());
    for (void* state : states)
        EXPECT_EQ(1, host->kill_script_state(state));
}

TEST_F(LuaHostTest, SmallOperations) {
    // Validity checks name a nameless chunk "ksl_lua_noname" and run nothing.
    EXPECT_EQ(1, host->check_script_validity("checked = 1", "c", false));
    EXPECT_EQ(1, host->execute_string("assert(checked == nil)", false));
    EXPECT_EQ(0, host->check_script_validity("x = = 1", nullptr, false));
    EXPECT_EQ(1,
              log.count("*** SYNTAX ERROR *** > SCRIPT:[\"ksl_lua_noname\"] > [string \"ksl_lua_noname\"]"));
    EXPECT_EQ(0, host->check_script_validity(nullptr, "c", false));

    // Direct texts: length 0 means the whole text; an empty text is refused; failures log nothing.
    lua_State* main = host->get_main_state();
    EXPECT_EQ(1, host->execute_string_v2(main, "v = 7", 0, false));
    EXPECT_EQ(1, host->execute_string("assert(v == 7)", false));
    EXPECT_EQ(0, host->execute_string_v2(main, "", 0, false));
    EXPECT_EQ(0, host->execute_string_v2(nullptr, "v = 8", 0, false));
    log.clear();
    EXPECT_EQ(0, host->execute_string("error('quiet')", true));
    EXPECT_EQ(0, log.count("quiet"));

    // Functions by name.
    EXPECT_EQ(1, host->execute_string("called = 0; function f() called = called + 1 end", false));
    EXPECT_EQ(1, host->call_script_func(main, "f", true));
    EXPECT_EQ(1, host->execute_string("assert(called == 0)", false));
    EXPECT_EQ(1, host->call_script_func(main, "f", false));
    EXPECT_EQ(1, host->execute_string("assert(called == 1)", false));
    EXPECT_EQ(0, host->call_script_func(main, "missing", true));
    EXPECT_EQ(1, log.count("[Lua] error: function missing is unknown."));

    // Only the host's own states are closed.
    lua_State* foreign = luaL_newstate();
    EXPECT_EQ(0, host->kill_script_state(foreign));
    lua_pushinteger(foreign, 1); // still open
    lua_close(foreign);
    EXPECT_EQ(0, host->kill_script_state(nullptr));
    EXPECT_EQ(0, host->kill_script_state(main)); // the host's own state stays open until stop
    EXPECT_EQ(1, host->execute_string("assert(v == 7)", false));

    EXPECT_EQ(0, host->compile_chunk(host->get_main_state(), nullptr, nullptr, "x = 1", 5, true));
    EXPECT_EQ(1, host->execute_string("x = 1", true)); // the host lock is free again
}

TEST_F(LuaHostTest, PrintTracesStringsAndNumbersOnly) {
    log.clear();
    EXPECT_EQ(1, host->execute_string("print(12, nil, 'hello')", false));
    std::vector<std::string> lines = log.lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("12", lines[0]);
    EXPECT_EQ("hello", lines[1]);
}

TEST_F(LuaHostTest, StopClosesEveryStateAndStartMakesNewOnes) {
    host->create_new_script_state();
    EXPECT_EQ(3u, host->get_num_states());
    EXPECT_EQ(1, host->stop());
    EXPECT_EQ(0u, host->get_num_states());
    EXPECT_EQ(nullptr, host->get_main_state());
    EXPECT_EQ(0, host->execute_string("x = 1", false));
    EXPECT_EQ(1, host->start());
    EXPECT_EQ(2u, host->get_num_states());
    EXPECT_EQ(1, host->execute_string("x = 1", false));
}

// The `gl` table drives the context current on the script's thread.
TEST_F(LuaHostTest, GlModuleClearsTheCurrentContext) {
    kstest::OwnGlContext context;
    ASSERT_TRUE(context.open());
    struct Case {
        const char* script;
        unsigned char rgb[3];
    };
    const Case cases[] = {
        {"gl.ClearColor(1, 0, 0); gl.Clear('COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT')", {255, 0, 0}},
        {"gl.ClearColor(0, 0, 1, 1); gl.Clear(0x4000)", {0, 0, 255}},
        {"gl.ClearColor(0, 1, 0, 1); gl.Enable('SCISSOR_TEST'); assert(gl.IsEnabled('SCISSOR_TEST'));"
         " gl.Disable('SCISSOR_TEST'); gl.Clear('COLOR_BUFFER_BIT'); gl.Finish()",
         {0, 255, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(1, run_in_script_state(c.script)) << c.script;
        unsigned char pixel[4] = {};
        glReadPixels(160, 120, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(c.rgb[0], pixel[0]) << c.script;
        EXPECT_EQ(c.rgb[1], pixel[1]) << c.script;
        EXPECT_EQ(c.rgb[2], pixel[2]) << c.script;
    }
    EXPECT_EQ(1, run_in_script_state("gl.Enable(0); assert(gl.GetError() == 'INVALID_ENUM');"
                                     " assert(gl.GetError() == 'NO_ERROR')"));
    EXPECT_EQ(0, run_in_script_state("gl.Enable('NOT_A_NAME')")); // a script error, not a silent 0
}

} // namespace
