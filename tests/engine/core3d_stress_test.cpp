// Threads that create and remove windows and post signals and messages while another thread looks
// windows up: the window array and every queue must hold up under the sanitizers.
#include "engine_fixture.h"

#include <atomic>
#include <thread>
#include <vector>

namespace {

using EngineStress = kstest::EngineCoreTest;

TEST_F(EngineStress, WindowsComeAndGoWhileOthersLookThemUp) {
    const int kWorkers = 4;
    const int kRounds = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> registered{0};
    std::atomic<long> taken{0};

    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            int native = 0;
            for (int round = 0; round < kRounds; ++round) {
                ksl::Window3D* window = add_window(ksc::Thread(), &native);
                ASSERT_NE(nullptr, window); // never more than kWorkers at once
                ++registered;
                EXPECT_EQ(window, core->get_window3d(window->getid()));
                EXPECT_EQ(window, core->get_window3d_in_current_thread());
                window->post_signal(round + 1);
                EXPECT_EQ(round + 1, window->get_signal());
                core->post_signal(w + 1);
                core->post_message("stress", static_cast<float>(round));
                core->script_send_im_command("x = 1", ksl::SCRIPT_LANGUAGE_LUA);
                if (round % 2) core->render_frame_execute_im_scripts(window);
                EXPECT_EQ(1, core->kill_window3d(window));
            }
        });
    }
    // Looks windows up in every way and drains the core's queues, never touching a window it finds.
    std::thread looker([&] {
        char name[128];
        while (!done) {
            for (int id = -1; id < 64; ++id)
                core->get_window3d(id);
            core->get_first_window3d(false);
            core->get_window3d_from_handle(nullptr, &name);
            core->get_win3d_by_index(core->get_num_win3d() / 2);
            if (core->get_signal()) ++taken;
            if (core->get_message(name, nullptr)) ++taken;
        }
    });
    for (std::thread& t : workers)
        t.join();
    done = true;
    looker.join();

    EXPECT_EQ(kWorkers * kRounds, registered);
    EXPECT_EQ(0u, core->get_num_win3d());
    while (core->get_signal())
        ++taken;
    while (core->get_message(nullptr, nullptr))
        ++taken;
    EXPECT_EQ(2L * kWorkers * kRounds, taken.load()); // nothing lost, nothing twice
}

} // namespace
