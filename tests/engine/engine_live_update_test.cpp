// Live coding on a real window: a watched shader file is recompiled once per real edit, an
// unchanged save does nothing, a broken edit keeps the running program; queued script texts
// replace a running script at the next frame.
#include <gtest/gtest.h>

#include "engine_gl_fixture.h"

#include "ksl_scene_data.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_data.h"

#include <lua.hpp>

#include <fstream>
#include <string>

namespace {

const char* const kVertex = "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
const char* const kRed = "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";
const char* const kBlue = "#version 120\nvoid main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n";
const char* const kBroken = "#version 120\nvoid main() { gl_FragColor = vec4(; }\n";
// Compiles, does not link: a fragment shader without main.
const char* const kUnlinked = "#version 120\nvoid helper() { gl_FragColor = vec4(1.0); }\n";

void save(const std::string& path, const char* text) {
    std::ofstream(path, std::ios::binary) << text;
}

class LiveUpdateTest : public kstest::EngineGlTest {
protected:
    void SetUp() override {
        EngineGlTest::SetUp();
        add_window_node();
        path = dir.file("p.glsl");
        save(path, kRed);
        node = add_program("prog", kVertex, nullptr);
        node->set_shader_filename(path.c_str(), true, 1);
        node->set_frame_update_from_file_state(1, true);
        node->set_frame_update_delay(1, 0.0f);
        add_script("noop", ksl::SCRIPT_RUN_MODE_FRAME, "x = 1");
        ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
        ASSERT_NE(0u, program_object());
    }
    unsigned program_object() {
        return static_cast<ksc::GpuProgram*>(node->get_KSC_node())->get_data_ptr()->gpu_program_object;
    }
    // How often the program was rebuilt over `n` frames.
    int rebuilds_over(int n) {
        int rebuilds = 0;
        for (int i = 0; i < n; ++i) {
            const unsigned before = program_object();
            EXPECT_EQ(1, frame());
            if (program_object() != before) ++rebuilds;
        }
        return rebuilds;
    }

    kstest::TempDir dir;
    std::string path;
    ksl::SceneNodeGpuProgram* node = nullptr;
};

TEST_F(LiveUpdateTest, EditRecompilesOnceSameContentDoesNothingBrokenEditKeepsProgram) {
    EXPECT_EQ(0, rebuilds_over(3)); // untouched since the compile
    save(path, kBlue);
    EXPECT_EQ(1, rebuilds_over(3));
    save(path, kBlue); // saved again, same content
    EXPECT_EQ(0, rebuilds_over(3));

    save(path, kBroken);
    EXPECT_EQ(0, rebuilds_over(3));
    EXPECT_EQ(1, log.count_containing("GPU program prog - pixel shader error: "));
    EXPECT_STRNE("", node->get_last_shader_error());
}

// An edit that compiles but does not link is linked as a program of its own and thrown away: the
// running program stays, linked, and the error names the program, its stages and the driver's
// message. The next good edit replaces it.
TEST_F(LiveUpdateTest, AnEditThatDoesNotLinkKeepsTheRunningProgram) {
    ksc::GpuProgramData* data = static_cast<ksc::GpuProgram*>(node->get_KSC_node())->get_data_ptr();
    EXPECT_TRUE(data->linked); // linked when the scene was compiled
    save(path, kUnlinked);
    EXPECT_EQ(0, rebuilds_over(3));
    EXPECT_TRUE(data->linked);
    EXPECT_EQ(1, log.count_containing("[error]\tGPU program prog - link error (stages: Vertex, Pixel): "))
        << log.text();
    save(path, kBlue);
    EXPECT_EQ(1, rebuilds_over(3));
    EXPECT_TRUE(data->linked);
    EXPECT_EQ(1, log.count_containing("link error"));
}

// A scene whose program does not link fails to compile, as one whose program does not compile.
TEST_F(LiveUpdateTest, AProgramThatDoesNotLinkFailsTheScene) {
    ksl::SceneNodeGpuProgram* unlinked = add_program("unlinked", kVertex, kUnlinked);
    EXPECT_EQ(0, core->compile_gpu_program_node(unlinked, window));
    EXPECT_FALSE(static_cast<ksc::GpuProgram*>(unlinked->get_KSC_node())->is_valid());
    EXPECT_EQ(1,
              log.count_containing("[error]\tGPU program unlinked - link error (stages: Vertex, Pixel): "));
}

TEST_F(LiveUpdateTest, QueuedScriptTextReplacesTheScriptAtTheNextFrame) {
    ksl::SceneNodeScript* script = core->get_scene3d()->get_scene_data()->get_script("noop");
    ASSERT_NE(nullptr, script);
    ASSERT_EQ(1, frame());
    ASSERT_EQ(1, core->update_script(script->getid(), "x = 41", ksl::SCRIPT_LANGUAGE_LUA,
                                     ksl::SCRIPT_RUN_MODE_FRAME));
    ASSERT_EQ(1, core->update_script(script->getid(), "x = 42", ksl::SCRIPT_LANGUAGE_LUA,
                                     ksl::SCRIPT_RUN_MODE_FRAME)); // the newest text wins
    ASSERT_EQ(1, frame());
    lua_State* L = static_cast<lua_State*>(window->get_master_lua_state());
    lua_getglobal(L, "x");
    EXPECT_EQ(42, lua_tointeger(L, -1));
    lua_pop(L, 1);
}

} // namespace
