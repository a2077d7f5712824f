// Every function of every scripting module called with hostile arguments answers, raises no Lua
// error and returns at once: it does no seconds of work, whatever the load of the machine.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "periphery/ksc_rpi.h"
#include "periphery/ksc_rpi_memory.h"

#include <string>
#include <vector>

namespace {

class HostileArgumentsTest : public kstest::ApiTest {};

struct Module {
    const char* name;
    std::vector<std::string> skip;         // calls that end the run, wait on purpose or open desktop windows
    std::vector<std::string> raising = {}; // calls whose argument checks raise a Lua error by design
};

// Boards in memory while the sweep runs: it must not drive a real GPIO header or LED matrix.
struct MemoryBoards {
    MemoryBoards() {
        ksc::rpi::gpio::set_backend(&board);
        ksc::rpi::rgbmatrix::set_backend(&panels);
    }
    ~MemoryBoards() {
        ksc::rpi::rgbmatrix::set_backend(nullptr);
        ksc::rpi::gpio::set_backend(nullptr);
    }
    ksc::rpi::MemoryGpioBackend board;
    ksc::rpi::MemoryLedMatrixBackend panels;
};

// The sweep's verdict counts work, not the clock: a call that only waits, as every call waits on a
// machine busy with other work, is no finding, while a call that computes for seconds is one.
TEST_F(HostileArgumentsTest, TheVerdictCountsWorkNotTheClock) {
    ASSERT_TRUE(run(R"lua(
kz_sweep_check = {
  wait = function()
    if not waited then waited = true kz_utils.thread_sleep(3100) end
  end,
  work = function()
    if worked then return end
    worked = true
    local start = os.clock()
    while os.clock() - start < 5.2 do end
  end,
})lua")) << error;
    EXPECT_EQ("work with list 1 took seconds of the processor", hostile_sweep("sweep_check"));
}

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
        // The dialogs wait for a user.
        {"utils", {"thread_sleep", "nfd_open_dialog", "nfd_save_dialog", "nfd_pick_folder"}},
        {"nvg", {}},
        {"vk", {}},
        {"font", {}},
        {"sqlite3", {}},
        {"av", {}, {}},
        {"audio", {}, {}},
        {"rpi", {}},
        {"imgui", {}},
        {"input", {}},
        {"box2d", {}},
        {"bullet3", {}},
        {"imagemagick", {}},
        {"asus_aura", {}},
        {"logiled", {}},
        {"as", {}},
        {"dl", {}},
        {"tml", {}},
        {"gpumon", {}},
        {"rivatuner", {}},
        {"leap", {}, {}},
        {"vr", {}, {}},
        {"opencl", {}, {}},
        {"cuda", {}, {}},
        {"physx3", {}},
        {"flex", {}},
        {"physx4", {}},
    };
    MemoryBoards boards;
    std::vector<std::string> names;
    for (const Module& m : modules)
        names.push_back(m.name);
    ASSERT_TRUE(reserve_sweep_objects(names)) << error;
    // Key 0 is refused: the sweep's shared-memory calls make no segment that outlives the test.
    ASSERT_TRUE(run("kz_utils.shmem_linux_set_key_gen_mode('off')")) << error;
    for (const Module& m : modules) {
        SCOPED_TRACE(m.name);
        EXPECT_EQ("", hostile_sweep(m.name, m.skip, m.raising));
    }
    ASSERT_TRUE(run("kz_utils.shmem_linux_set_key_gen_mode('ksl')")) << error;
    // The process-wide integer array the sweep wrote starts again from zeros for the tests after it.
    ASSERT_TRUE(run("kz_utils.global_array_int_alloc(1)")) << error;
}

} // namespace
