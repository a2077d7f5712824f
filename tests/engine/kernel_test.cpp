// The engine kernel: one engine core, its restart, identity, buffer usages and global script arrays.
#include "ksl_core3d.h"
#include "ksl_kernel.h"
#include "ksl_window3d.h"

#include "kstest_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

// The kernel is process-wide: each test leaves it cleaned up.
class EngineKernel : public ::testing::Test {
protected:
    // Runs even when an ASSERT has ended the test early, and before the fixture's members are
    // destroyed, so the log capture is still in place during the clean-up.
    void TearDown() override { kernel->cleanup(); }
    // Declared ahead of `kernel` because members are initialised in this order: the capture exists
    // before Kernel::get() is called.
    kstest::LogCapture log;
    ksl::Kernel* kernel = ksl::Kernel::get();
};

// Eight concurrent calls must all return the pointer the fixture already holds; eight equal
// pointers collapse to a set of size 1.
TEST_F(EngineKernel, IsCreatedOnceFromManyThreads) {
    std::vector<ksl::Kernel*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it. Each thread writes only its
    // own slot, so the vector needs no lock.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ksl::Kernel::get(); });
    // Joining comes before `seen` is read, and destroying a thread that is still joinable would
    // end the process.
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(1u, std::set<ksl::Kernel*>(seen.begin(), seen.end()).size());
    EXPECT_EQ(kernel, seen[0]);
}

// Start and stop can be repeated: a second start returns 1 and keeps the same core, and a stop
// returns 1 with nothing to stop, both before the first start and after the clean-up.
TEST_F(EngineKernel, StartingTwiceMakesOneCore) {
    EXPECT_EQ(nullptr, kernel->get_core3d());
    EXPECT_EQ(1, kernel->stop_core3d()); // never started
    // No core exists yet, so the kernel has to keep both names itself and pass them on when the
    // core is made.
    kernel->set_app_name("Kestrun");
    kernel->set_xml_root_node_name("norrand");
    ASSERT_EQ(1, kernel->start_core3d());
    ksl::Core3D* core = kernel->get_core3d();
    ASSERT_NE(nullptr, core);
    EXPECT_TRUE(core->is_started());
    EXPECT_EQ(1, kernel->start_core3d());
    EXPECT_EQ(core, kernel->get_core3d());
    EXPECT_STREQ("Kestrun", core->get_app_name(false));
    EXPECT_STREQ("norrand", core->_get_xml_scene_root_name());
    EXPECT_STREQ("kz_", core->get_scripting_lib_prefix());

    EXPECT_EQ(1, kernel->cleanup());
    EXPECT_EQ(nullptr, kernel->get_core3d());
    EXPECT_EQ(1, kernel->stop_core3d());
}

// Unlike cleanup(), a stop keeps the core object, and the next start reuses the same pointer. What
// the core held must go, so the test plants a window, a signal, a message, a script command and a
// lock, then looks for each after the restart.
TEST_F(EngineKernel, StopThenStartGivesAnEmptyCore) {
    ASSERT_EQ(1, kernel->start_core3d());
    ksl::Core3D* core = kernel->get_core3d();
    const int scene_id = kernel->core3d_get_scene3d_id();
    EXPECT_NE(0, scene_id);

    ksl::Window3D* window = new ksl::Window3D;
    ASSERT_EQ(1, core->_file_new_window3d(window, true));
    // Kept as a number so that the lookup after the restart does not need the window object.
    const int window_id = window->getid();
    core->post_signal(3);
    core->post_message("m", 1.0f);
    core->script_send_im_command("x = 1", ksl::SCRIPT_LANGUAGE_LUA);
    unsigned lock_index = 0;
    core->thread_lock_create(&lock_index);

    EXPECT_EQ(1, kernel->stop_core3d());
    EXPECT_FALSE(core->is_started());
    EXPECT_EQ(0, kernel->core3d_get_scene3d_id());
    ASSERT_EQ(1, kernel->start_core3d());
    EXPECT_EQ(core, kernel->get_core3d());

    // The new scene gets a new id, so an id remembered from before the stop cannot match it. Zero
    // stands for no scene, as seen between the stop and the start.
    EXPECT_NE(scene_id, kernel->core3d_get_scene3d_id());
    EXPECT_NE(0, kernel->core3d_get_scene3d_id());
    EXPECT_EQ(0u, core->get_num_win3d());
    EXPECT_EQ(nullptr, kernel->core3d_get_window3d(window_id));
    EXPECT_EQ(nullptr, core->get_main_window3d());
    EXPECT_EQ(0, core->get_signal());
    EXPECT_EQ(0, core->get_message(nullptr, nullptr));
    EXPECT_EQ(0u, core->thread_lock_get_num());
    // The command "x = 1" was queued before the stop. The call has to succeed even for a record
    // whose Lua module is null.
    ksl::Window3D window_record;
    window_record.set_lua_module(nullptr);
    EXPECT_EQ(1, core->render_frame_execute_im_scripts(&window_record));

    // Scene forwards reach the new scene; a window record without GL has no renderer.
    ksl::Window3D* again = new ksl::Window3D;
    core->_file_new_window3d(again, true);
    EXPECT_EQ(1, kernel->core3d_init_scene3d(again->getid()));
    EXPECT_EQ(0, kernel->core3d_init_scene3d(again->getid() + 100000));
    EXPECT_EQ(1, kernel->core3d_cleanup_scene3d(nullptr));
    EXPECT_EQ(nullptr, kernel->core3d_get_renderer(again->getid()));
}

// init() makes the core without starting it and overwrites the application directory, so a
// directory set beforehand is lost. A second init() keeps the existing core.
TEST_F(EngineKernel, InitMakesTheCoreAndTakesTheApplicationDirectory) {
    kernel->set_app_directory("/elsewhere/");
    ASSERT_EQ(1, kernel->init());
    ksl::Core3D* core = kernel->get_core3d();
    ASSERT_NE(nullptr, core);
    EXPECT_STRNE("/elsewhere/", kernel->get_app_directory());
    EXPECT_EQ(1, kernel->init());
    EXPECT_EQ(core, kernel->get_core3d());
    EXPECT_FALSE(core->is_started());
    // A core that was never started has no scene: the scene forwards fail.
    EXPECT_EQ(0, kernel->core3d_get_scene3d_id());
    // The same null argument gives 1 on a started core in the test above, so the 0 here comes from
    // the absent scene.
    EXPECT_EQ(0, kernel->core3d_cleanup_scene3d(0));
}

// The fixture starts no core, so each forward has to report failure in its own return type: null,
// 0 or false.
TEST_F(EngineKernel, ForwardingWithoutACoreFails) {
    EXPECT_EQ(nullptr, kernel->core3d_get_window3d(0));
    EXPECT_EQ(nullptr, kernel->core3d_get_renderer(0));
    EXPECT_EQ(nullptr, kernel->core3d_get_render_window(0));
    EXPECT_EQ(nullptr, kernel->core3d_get_renderer_gpu(0));
    EXPECT_EQ(0, kernel->core3d_init_scene3d(0));
    EXPECT_EQ(nullptr, kernel->core3d_get_window3d_from_handle(nullptr, nullptr));
    EXPECT_EQ(0, kernel->core3d_get_scene3d_id());
    ksl::Window3D window;
    EXPECT_FALSE(kernel->core3d_kill_window3d(&window));
}

TEST_F(EngineKernel, IdentityAndVersion) {
    EXPECT_EQ(0, kernel->set_app_directory(nullptr));
    EXPECT_EQ(1, kernel->set_app_directory("/app/"));
    EXPECT_STREQ("/app/", kernel->get_app_directory());
    EXPECT_EQ(0, kernel->set_scripting_libs_directory(nullptr));
    // A null platform does not leave a null behind: the getter still returns a usable string.
    kernel->set_hw_platform(nullptr);
    EXPECT_STREQ("pc", kernel->get_hw_platform());

    kernel->set_app_version(0, 46, 0, 0);
    int major = -9, minor = -9, patch = -9, build = -9;
    kernel->get_app_version(&major, nullptr, &patch, nullptr);
    EXPECT_EQ(0, major);
    EXPECT_EQ(0, patch);
    kernel->get_app_version(&major, &minor, &patch, &build);
    EXPECT_EQ(46, minor);
    EXPECT_EQ(0, build);
    // The kernel outlives this test, so 0.46 is not left behind for later ones.
    kernel->set_app_version(1, 1, 0, 0);
}

// 1, 2, 4, 5, 7 and 8 convert to themselves; the gaps 3 and 6, and the values above 8, become 0.
TEST_F(EngineKernel, BufferUsages) {
    const struct {
        unsigned usage;
        int converted;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 4}, {5, 5}, {6, 0}, {7, 7}, {8, 8}, {9, 0}, {10, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(c.converted, ksl::Kernel::convert_buffer_object_usage(c.usage)) << c.usage;
    // The first argument is the vertex buffer usage and the second the index buffer usage. Both
    // are set to 0 again below because the kernel is shared.
    EXPECT_EQ(1, kernel->force_buffer_object_usage(4, 0));
    EXPECT_EQ(4, kernel->get_forced_vbo_usage());
    EXPECT_EQ(0, kernel->get_forced_ibo_usage());
    kernel->force_buffer_object_usage(0, 0);
}

TEST_F(EngineKernel, NumberArrays) {
    int value = -1;
    // Has to precede the allocation: without an array even index 0 is refused.
    EXPECT_EQ(0, kernel->global_array_int_set(0, 1)); // not allocated
    // Five entries allow indices 0 to 4, so 4 is accepted and 5 refused, for writing and reading
    // alike. A null destination still returns 1 when the index is in range.
    kernel->global_array_int_alloc(5);
    EXPECT_EQ(1, kernel->global_array_int_set(4, 44));
    EXPECT_EQ(0, kernel->global_array_int_set(5, 55));
    kernel->global_array_int_alloc(0); // keeps the array
    EXPECT_EQ(1, kernel->global_array_int_get(4, &value));
    EXPECT_EQ(44, value);
    EXPECT_EQ(1, kernel->global_array_int_get(4, nullptr));
    EXPECT_EQ(0, kernel->global_array_int_get(5, &value));

    float f = 0;
    kernel->global_array_float_alloc(2);
    EXPECT_EQ(1, kernel->global_array_float_set(1, 2.5f));
    EXPECT_EQ(1, kernel->global_array_float_get(1, &f));
    // 2.5 is exact in binary, so plain equality is enough.
    EXPECT_EQ(2.5f, f);
    EXPECT_EQ(0, kernel->global_array_float_get(2, &f));
}

TEST_F(EngineKernel, StringArrayEntriesAreAlwaysTerminatedWithinTheirLength) {
    // Two entries of 8 bytes each, terminator included. "abcdefghij" has 10 characters and is cut
    // to the first 7.
    kernel->global_array_char_alloc(2, 8);
    EXPECT_EQ(0, kernel->global_array_char_set(0, nullptr));
    EXPECT_EQ(1, kernel->global_array_char_set(0, "abcdefghij"));
    // The getter takes no buffer size, so the caller must provide the full entry length. The ninth
    // byte is a guard: it keeps its 'X' only if nothing is written past 8 bytes.
    char dest[9];
    memset(dest, 'X', sizeof(dest));
    ASSERT_EQ(1, kernel->global_array_char_get(0, dest));
    EXPECT_STREQ("abcdefg", dest); // 7 characters and the terminator, inside the entry length
    EXPECT_EQ('X', dest[8]);

    // Filled again so that "hi" can compare equal only if the getter writes the terminator itself.
    memset(dest, 'X', sizeof(dest));
    kernel->global_array_char_set(1, "hi");
    kernel->global_array_char_get(1, dest);
    EXPECT_STREQ("hi", dest);
    EXPECT_EQ(0, kernel->global_array_char_get(2, dest));
    EXPECT_EQ(0, kernel->global_array_char_set(2, "x"));
}

// Return values are ignored because they depend on timing: index 5 is valid only while the integer
// array has 6 entries. The test passes when all threads finish without a crash.
TEST_F(EngineKernel, ArraysSurviveConcurrentUseAndReallocation) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            // Each thread reads into its own buffer; entries are at most 4 + 4 = 8 bytes long, so
            // 16 is enough.
            char text[16];
            for (int i = 0; i < 2000; ++i) {
                // Only the first thread reallocates, 40 times in 2000 rounds, while all four keep
                // reading and writing. The integer array takes 4, 6 and 5 entries at rounds 0, 50
                // and 100.
                if (t == 0 && i % 50 == 0) {
                    kernel->global_array_int_alloc(4 + i % 3);
                    kernel->global_array_char_alloc(3, 4 + i % 5);
                }
                kernel->global_array_int_set(i % 6, i);
                kernel->global_array_int_get(i % 6, nullptr);
                kernel->global_array_char_set(i % 3, "concurrent");
                kernel->global_array_char_get(i % 3, text);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
}

} // namespace
