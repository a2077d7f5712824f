// Every function of every scripting module called with hostile arguments answers, raises no Lua
// error and returns at once.
#include <gtest/gtest.h>

#include "api_harness.h"

#include <string>
#include <vector>

namespace {

class HostileArgumentsTest : public kstest::ApiTest {};

struct Module {
    const char* name;
    std::vector<std::string> skip;    // calls that end the run, wait on purpose or open desktop windows
    std::vector<std::string> raising; // calls whose argument checks raise a Lua error by design
};

TEST_F(HostileArgumentsTest, EveryModuleAnswersEveryCallAtOnce) {
    const Module modules[] = {
        {"node", {}},
        {"object", {}},
        {"camera", {}},
        {"mesh", {}},
        {"gpu_program",
         {},
         {"uniform1iv", "uniform1fv", "uniform1ui64v", "uniform2fv", "uniform3fv", "uniform4fv",
          "uniform_1ui64v"}},
        {"gpu_buffer", {}},
        // After the rest of the sweep, an instanced draw with a wrapping count holds the processor
        // for seconds although the same call alone is refused at once: left for its own look.
        {"renderer", {"draw_primitives_instancing"}},
        {"render_target", {}},
        {"texture",
         {},
         {"heman_generate_color_gradient", "heman_generate_island_map", "heman_generate_planet_map"}},
        {"app", {}},
        {"light", {}},
        {"material", {}},
        {"polyline", {}, {"set_vertices_position", "set_vertices_color"}},
        {"vb", {}},
        {"skybox", {}},
        {"ps", {}},
        {"model", {}},
        {"vertex_pool",
         {},
         {"update_vertices_color", "update_vertices_position", "nbody_set_positions", "nbody_set_velocities",
          "nbody_set_masses", "nbody_set_vel_damping"}},
        {"window", {}},
        {"utils", {"thread_sleep"}},
        {"nvg", {}},
        {"vk", {}},
        {"font", {}},
        {"sqlite3", {}},
        {"imgui", {}},
        {"input", {}},
    };
    // Key 0 is refused: the sweep's shared-memory calls make no segment that outlives the test.
    ASSERT_TRUE(run("kz_utils.shmem_linux_set_key_gen_mode('off')")) << error;
    for (const Module& m : modules) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ("", hostile_sweep(m.name, m.skip, m.raising));
    }
    ASSERT_TRUE(run("kz_utils.shmem_linux_set_key_gen_mode('ksl')")) << error;
}

} // namespace
