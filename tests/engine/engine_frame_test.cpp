// The engine's half of the main road on a real window: a scene's GPU programs and scripts are
// compiled for an engine window and its scripts run frame by frame in their run modes.
#include <gtest/gtest.h>

#include "engine_gl_fixture.h"

#include "ksl_scene_data.h"

#include "gpu/ksc_gpu_program.h"

#include <lua.hpp>

#include <cstring>
#include <string>

namespace {

using kstest::EngineGlTest;

const char* const kVertexShader = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
const char* const kPixelShader = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

TEST_F(EngineGlTest, WindowHasContextSceneDataAndDefaults) {
    EXPECT_EQ(window, core->get_main_window3d());
    EXPECT_NE(nullptr, window->get_renderer());
    EXPECT_NE(nullptr, window->get_render_window());
    EXPECT_NE(nullptr, window->get_scene_data());
    EXPECT_TRUE(window->get_scene_data()->get_view_mode());
    EXPECT_EQ(kWidth, window->get_width());
    EXPECT_EQ(kHeight, window->get_height());
    EXPECT_NE(nullptr, glXGetCurrentContext());
    // The render window is always asked for 16 depth bits, whatever the window's setting.
    EXPECT_EQ(24, window->get_depth_bits());
    EXPECT_EQ(1, window->apply_ctx(true));
    EXPECT_EQ(1, window->apply_ctx(true)); // already current: answered at once
}

TEST_F(EngineGlTest, FrameScriptClearsToItsColourAfterCompilingTwoStageProgram) {
    add_window_node();
    ksl::SceneNodeGpuProgram* program = add_program("prog", kVertexShader, kPixelShader);
    add_script("paint", ksl::SCRIPT_RUN_MODE_FRAME,
               "gl.ClearColor(0, 1, 0, 1) gl.Clear(\"COLOR_BUFFER_BIT\")");
    ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    EXPECT_TRUE(program->is_compiled());
    EXPECT_NE(nullptr, window->fetch_KSC_gpu_program(program->get_KSC_node()->getid()));
    EXPECT_EQ(nullptr, window->fetch_KSC_texture(program->get_KSC_node()->getid()));

    ASSERT_EQ(1, frame()) << (core->get_lua_module()->get_error_message()
                                  ? core->get_lua_module()->get_error_message()
                                  : "-");
    const auto rgba = pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(0, rgba[0]);
    EXPECT_EQ(255, rgba[1]);
    EXPECT_EQ(0, rgba[2]);
}

TEST_F(EngineGlTest, SceneWithoutScriptsDoesNotCompile) {
    add_window_node();
    add_program("prog", kVertexShader, kPixelShader);
    EXPECT_EQ(0, core->compile_scene_graph_window(nullptr, window));
}

// Each run mode's script counts its runs in a Lua global of the window's master state.
class RunModeTest : public EngineGlTest {
protected:
    void add_counter(const char* name, ksl::SCRIPT_RUN_MODE mode) {
        // A script's chunk is a global named after it: the counter has a name of its own.
        std::string text = std::string(name) + " = (" + name + " or 0) + 1";
        add_script((std::string("s_") + name).c_str(), mode, text.c_str());
    }
    // The global's value in the window's master state, 0 when unset.
    int count(const char* name) {
        lua_State* L = static_cast<lua_State*>(window->get_master_lua_state());
        lua_getglobal(L, name);
        const int value = static_cast<int>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return value;
    }
};

TEST_F(RunModeTest, InitOnceFrameEverySizeAfterResizeTimerWhenDue) {
    add_window_node();
    add_counter("init_runs", ksl::SCRIPT_RUN_MODE_INIT);
    add_counter("frame_runs", ksl::SCRIPT_RUN_MODE_FRAME);
    add_counter("size_runs", ksl::SCRIPT_RUN_MODE_SIZE);
    add_counter("timer_runs", ksl::SCRIPT_RUN_MODE_TIMER);
    ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(1, frame());
    EXPECT_EQ(1, count("init_runs"));
    EXPECT_EQ(3, count("frame_runs"));
    EXPECT_EQ(0, count("size_runs"));
    EXPECT_EQ(1, count("timer_runs")); // due on the first frame

    // Several resizes and timer ticks between two frames give one pass each.
    core->update_window3d_size(window->getid(), 32, 32);
    core->update_window3d_size(window->getid(), 40, 40);
    for (int i = 0; i < 3; ++i)
        core->render_frame_can_run_scripts_timer(window);
    ASSERT_EQ(1, frame());
    ASSERT_EQ(1, frame());
    EXPECT_EQ(1, count("size_runs"));
    EXPECT_EQ(2, count("timer_runs"));
    EXPECT_EQ(5, count("frame_runs"));
    EXPECT_EQ(1, count("init_runs"));
}

TEST_F(RunModeTest, FailingInitWithoutQuitDeactivatesItsLanguage) {
    core->set_state_quit_demo_at_first_error(false);
    add_window_node();
    add_script("bad_init", ksl::SCRIPT_RUN_MODE_INIT, "error('boom')");
    add_counter("later_init", ksl::SCRIPT_RUN_MODE_INIT);
    ksl::SceneNodeScript* frame_script = add_script("f", ksl::SCRIPT_RUN_MODE_FRAME, "frame_runs = 1");
    ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    EXPECT_EQ(1, frame());
    EXPECT_EQ(0, count("later_init")); // the rest of the INIT list does not run
    EXPECT_EQ(0, count("frame_runs"));
    EXPECT_FALSE(frame_script->get_active_state());
    EXPECT_EQ(1u, core->log_message_script_lua_get_num());
    EXPECT_NE(nullptr, strstr(core->log_message_script_lua_get(0), "script bad_init: "));
}

TEST_F(RunModeTest, FailingInitWithQuitEndsTheFrame) {
    add_window_node();
    add_script("bad_init", ksl::SCRIPT_RUN_MODE_INIT, "error('boom')");
    add_counter("frame_runs", ksl::SCRIPT_RUN_MODE_FRAME);
    ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    EXPECT_EQ(0, frame());
    EXPECT_EQ(0, count("frame_runs"));
    EXPECT_EQ(1, frame()); // INIT is not pending any more
    EXPECT_EQ(1, count("frame_runs"));
}

TEST_F(RunModeTest, ReducedFrameRunsInitOnceThenFrameScripts) {
    add_window_node();
    add_counter("init_runs", ksl::SCRIPT_RUN_MODE_INIT);
    add_counter("frame_runs", ksl::SCRIPT_RUN_MODE_FRAME);
    ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    core->update_window3d_scene_data(window); // the reduced frame does not refresh the window's view
    EXPECT_EQ(1, core->render_frame_test(window, 0.016f));
    EXPECT_EQ(1, core->render_frame_test(window, 0.016f));
    EXPECT_EQ(1, count("init_runs"));
    EXPECT_EQ(2, count("frame_runs"));
    EXPECT_EQ(0, core->render_frame_test(nullptr, 0.016f));
}

// The older script step: a failing INIT compile switches its language off, and a window with no
// active script clears to red at every frame end.
TEST_F(RunModeTest, OlderScriptStepClearsToRedWhenNoScriptIsLeft) {
    core->set_state_quit_demo_at_first_error(false);
    add_window_node();
    ksl::SceneNodeScript* bad = add_script("bad_init", ksl::SCRIPT_RUN_MODE_INIT, "x = = 1");
    ksl::SceneNodeScript* later = add_script("f", ksl::SCRIPT_RUN_MODE_FRAME, "frame_runs = 1");
    ASSERT_GT(core->load_lua_core_plugin_win3d(window), 0); // this step loads no host itself
    ASSERT_EQ(1, core->compile_script_nodes_v1(nullptr, window));
    EXPECT_FALSE(bad->get_active_state());
    EXPECT_FALSE(later->get_active_state());
    EXPECT_TRUE(core->get_render_black_screen_state());
    ASSERT_EQ(1, frame());
    EXPECT_EQ(0, count("frame_runs"));
    const auto rgba = pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(255, rgba[0]);
    EXPECT_EQ(0, rgba[1]);
    EXPECT_EQ(0, rgba[2]);
}

TEST_F(RunModeTest, OlderScriptStepWithGoodScriptsLeavesTheWindowAlone) {
    add_window_node();
    ksl::SceneNodeScript* script = add_script("f", ksl::SCRIPT_RUN_MODE_FRAME, "frame_runs = 1");
    core->set_render_black_screen_state(true);
    ASSERT_GT(core->load_lua_core_plugin_win3d(window), 0);
    ASSERT_EQ(1, core->compile_script_nodes_v1(nullptr, window));
    EXPECT_TRUE(script->is_compiled());
    EXPECT_FALSE(core->get_render_black_screen_state());
    ASSERT_EQ(1, frame());
    EXPECT_EQ(1, count("frame_runs"));
}

// An immediate Lua command runs where the window's first script keeps its globals when that script
// has a Lua state of its own.
TEST_F(RunModeTest, ImmediateLuaCommandRunsInTheFirstScriptsOwnState) {
    add_window_node();
    ksl::SceneNodeScript* first = add_script("own", ksl::SCRIPT_RUN_MODE_INIT, "x = 1");
    ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    ASSERT_EQ(1, frame());
    ksl::KmodScript* lua = window->get_lua_module();
    ASSERT_NE(nullptr, lua);
    lua_State* own = static_cast<lua_State*>(lua->create_new_script_state());
    ASSERT_NE(nullptr, own);
    const char* globals = "secret = 42";
    ASSERT_EQ(1, lua->execute_string_v2(own, globals, static_cast<unsigned>(strlen(globals)), false));
    ksl::Script* script = first->get_script();
    void* master = script->get_lua_state();
    script->set_lua_state(own);
    script->set_own_state(true);

    ASSERT_EQ(1, core->script_send_im_command("seen = secret", ksl::SCRIPT_LANGUAGE_LUA));
    ASSERT_EQ(1, frame());
    lua_getglobal(own, "seen");
    EXPECT_EQ(42, lua_tointeger(own, -1));
    lua_pop(own, 1);
    EXPECT_EQ(0, count("seen"));

    script->set_own_state(false);
    script->set_lua_state(master);
    lua->kill_script_state(own);
}

} // namespace
