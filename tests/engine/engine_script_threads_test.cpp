// Scene scripts run by name: in threads with states of their own (two runs of one script at once
// share nothing), optionally with a worker window, and at once on the calling thread.
#include <gtest/gtest.h>

#include "engine_gl_fixture.h"

#include "ksl_kmod_lua.h"
#include "ksl_scene_data.h"

#include "kstest.h"
#include "kstest_log.h"
#include "kstest_wait.h"

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <thread>

namespace {

class ScriptThreadTest : public kstest::EngineGlTest {
protected:
    void SetUp() override {
        EngineGlTest::SetUp();
        add_window_node();
        out = dir.file("runs.txt");
        // Counts its runs in a global of the state it runs in, and appends that count to a file.
        const std::string text =
            "n = (n or 0) + 1 local f = io.open('" + out + "', 'a') f:write(n, '\\n') f:close()";
        worker_script = add_script("job", ksl::SCRIPT_RUN_MODE_ZOMBIE, text.c_str());
        add_script("frame", ksl::SCRIPT_RUN_MODE_FRAME, "x = 1");
        add_script("bad", ksl::SCRIPT_RUN_MODE_ZOMBIE, "local t = nil return t.field");
        const std::string busy =
            "local f = io.open('" + out + "', 'a') f:write('busy\\n') f:close() while true do end";
        add_script("busy", ksl::SCRIPT_RUN_MODE_ZOMBIE, busy.c_str());
        ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
        ASSERT_EQ(1, frame());
    }
    int global_in_master(const char* name) {
        lua_State* L = static_cast<lua_State*>(window->get_master_lua_state());
        lua_getglobal(L, name);
        const int v = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return v;
    }

    kstest::TempDir dir;
    std::string out;
    ksl::SceneNodeScript* worker_script = nullptr;
};

TEST_F(ScriptThreadTest, ConcurrentThreadRunsEachHaveTheirOwnState) {
    void* master = window->get_master_lua_state();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(1, core->execute_script("job", window, true, false, 0));
    core->cleanup_aux_threads();
    // Every run started from an empty state of its own.
    EXPECT_EQ("1\n1\n1\n1\n", kstest::read_file(out));
    EXPECT_EQ(0, global_in_master("n"));
    // The scene's script record is the scene's still.
    EXPECT_EQ(master, worker_script->get_script()->get_lua_state());
    EXPECT_EQ(1, frame());
}

TEST_F(ScriptThreadTest, ThreadWithWorkerWindowRunsAndTheWorkerGoes) {
    ASSERT_EQ(1, core->execute_script("job", window, true, true, 0));
    core->cleanup_aux_threads();
    EXPECT_EQ("1\n", kstest::read_file(out));
    EXPECT_EQ(1u, core->get_num_win3d());
    EXPECT_EQ(nullptr, core->get_first_window3d(true));
}

// A thread's runtime error is a failed script of the demo, with a worker window or without; a thread
// its window's end stops failed nothing.
TEST_F(ScriptThreadTest, AThreadsRuntimeErrorCountsAsAFailedScriptAndAStopDoesNot) {
    const uint64_t before = core->get_num_script_failures();
    ASSERT_EQ(1, core->execute_script("bad", window, true, false, 0));
    ASSERT_EQ(1, core->execute_script("bad", window, true, true, 0));
    core->cleanup_aux_threads();
    EXPECT_EQ(before + 2, core->get_num_script_failures());
    ASSERT_EQ(1, core->execute_script("busy", window, true, false, 0));
    ASSERT_TRUE(kstest::wait_until([&] { return kstest::read_file(out) == "busy\n"; }, 60000));
    EXPECT_EQ(1, core->stop_window_script_threads(window));
    EXPECT_EQ(before + 2, core->get_num_script_failures());
}

TEST_F(ScriptThreadTest, UnknownNameRunsNothing) {
    EXPECT_EQ(0, core->execute_script("nope", window, true, false, 0));
    EXPECT_EQ(0, core->execute_script(nullptr, window, false, false, 0));
    core->cleanup_aux_threads();
    EXPECT_EQ("", kstest::read_file(out));
}

TEST_F(ScriptThreadTest, ImmediateRunsUseTheMasterStateOrAFreshOwnState) {
    ASSERT_EQ(1, core->execute_script("job", window, false, false, 0));
    ASSERT_EQ(1, core->execute_script("job", window, false, false, 0));
    EXPECT_EQ(2, global_in_master("n"));
    worker_script->get_script()->set_own_state(true);
    auto* lua = static_cast<ksl::Kmod_Lua*>(core->get_lua_module());
    ASSERT_EQ(1, core->execute_script("job", window, false, false, 0));
    const unsigned states = lua->get_num_states();
    ASSERT_EQ(1, core->execute_script("job", window, false, false, 0));
    EXPECT_EQ(states, lua->get_num_states()); // the replaced own state was released
    EXPECT_EQ("1\n2\n1\n1\n", kstest::read_file(out));
    EXPECT_EQ(2, global_in_master("n"));
}

// Names are told apart by their first 127 characters: of two that agree there, the first listed runs.
TEST_F(ScriptThreadTest, NamesAgreeingInTheirFirst127CharactersRunTheFirstListed) {
    const std::string stem(127, 'n');
    for (const char* mark : {"first", "second"}) {
        const std::string text = "local f = io.open('" + out + "', 'a') f:write('" + mark + "\\n') f:close()";
        add_script((stem + mark).c_str(), ksl::SCRIPT_RUN_MODE_ZOMBIE, text.c_str());
    }
    for (const bool in_thread : {false, true}) {
        SCOPED_TRACE(in_thread);
        ASSERT_EQ(1, core->execute_script((stem + "third").c_str(), window, in_thread, false, 0));
        core->cleanup_aux_threads();
    }
    EXPECT_EQ("first\nfirst\n", kstest::read_file(out));
    EXPECT_EQ(0, core->execute_script(stem.substr(1).c_str(), window, false, false, 0));
}

// Among two windows, window 0 is the calling thread's: a thread that renders neither has none, and
// an immediate run there runs nothing, though the script exists.
TEST_F(ScriptThreadTest, AnImmediateRunWithoutAWindowZeroRunsNothing) {
    ksl::Window3D* second = core->create_window3d(ksc::Thread(), display, x.xid(), false, kWidth, kHeight, 32,
                                                  24, "Off", nullptr, 2, 1, false, false, false);
    ASSERT_NE(nullptr, second);
    int answer = -1;
    std::thread caller([&] { answer = core->execute_script("job", nullptr, false, false, 0); });
    caller.join();
    EXPECT_EQ(1, answer);
    EXPECT_EQ("", kstest::read_file(out));
    EXPECT_EQ(1, core->kill_window3d(second));
    window->apply_ctx(true);
}

// The worker window lives exactly as long as its script's run.
TEST_F(ScriptThreadTest, AWorkerWindowIsRegisteredWhileItsScriptRuns) {
    ASSERT_EQ(1, core->execute_script("busy", window, true, true, 0));
    ASSERT_TRUE(kstest::wait_until([&] { return kstest::read_file(out) == "busy\n"; }, 60000));
    EXPECT_EQ(2u, core->get_num_win3d());
    EXPECT_EQ(1, core->stop_window_script_threads(window));
    EXPECT_EQ(1u, core->get_num_win3d());
}

// The core's stop returns only once its script threads have ended: what a thread says as it ends is
// in the log by then.
TEST_F(ScriptThreadTest, TheCoresStopWaitsForARunningScriptThread) {
    kstest::LogCapture log;
    ASSERT_EQ(1, core->execute_script("busy", window, true, false, 0));
    ASSERT_TRUE(kstest::wait_until([&] { return kstest::read_file(out) == "busy\n"; }, 60000));
    core->stop();
    EXPECT_TRUE(log.contains("Script thread (busy) stopped")) << log.text();
}

// A thread that has ended is joined when the next one starts: a demo that starts one a frame keeps
// no stacks of threads long gone until its end.
TEST_F(ScriptThreadTest, ThreadsThatEndedAreNotKeptUntilTheCoreStops) {
    std::string expected;
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(1, core->execute_script("job", window, true, false, 0));
        expected += "1\n";
        ASSERT_TRUE(kstest::wait_until([&] { return kstest::read_file(out) == expected; }, 60000));
    }
    EXPECT_TRUE(kstest::wait_until([&] { return core->get_num_script_threads() == 0; }, 60000));
}

} // namespace
