// Script threads make and kill nodes by the thousand while windows look ids up and draw: a window's
// lookup never reads a node another thread is freeing, an id that names no node answers its failure
// value, and the player ends cleanly.
#include "kstest.h"
#include "kstest_run.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kstest::count_of;
using kstest::ProgramRun;

std::string kill_test_script(const std::string& name, const std::string& mode, int layer,
                             const std::string& lua) {
    return "<script name=\"" + name + "\" run_mode=\"" + mode + "\" layer=\"" + std::to_string(layer) +
           "\"><raw_data><![CDATA[" + lua + "]]></raw_data></script>";
}

// A worker of `boxes` made and killed one after the other, which says when it is done.
std::string churning_worker(const std::string& name, int boxes) {
    return kill_test_script(name, "ZOMBIE", 1,
                            "local failed = 0\n"
                            "for i = 1, " +
                                std::to_string(boxes) +
                                " do\n"
                                "  local id = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                                "  if kz_node.kill(id) ~= 1 then failed = failed + 1 end\n"
                                "end\n"
                                "print('" +
                                name + " done, kills failed: ' .. failed)");
}

class ScriptThreadKills : public kstest::PlayerProgramTest {
protected:
    // One window whose INIT starts `workers` script threads (no worker windows) and whose frames set
    // the position of ids that name no node (a nil global's 0, and 12345) and report what they got.
    std::string lookup_scene(int workers) {
        std::string init = "frames = 0\n";
        std::string scene =
            "<norrand><window name=\"w0\" title=\"kills\" width=\"64\" height=\"48\" layer=\"1\"/>";
        for (int i = 0; i < workers; ++i) {
            const std::string name = "worker" + std::to_string(i);
            init += "kz_utils.exe_script_v2('" + name + "', 1, 0)\n";
            scene += churning_worker(name, 20000);
        }
        scene += kill_test_script("init", "INIT", 1, init);
        scene += kill_test_script("frame", "FRAME", 1,
                                  "frames = frames + 1\n"
                                  "local a = kz_object.set_position(missing or 0, 1, 2, 3)\n"
                                  "local b = kz_object.set_position(12345, 1, 2, 3)\n"
                                  "if frames % 50 == 0 then print('frame answers ' .. tostring(a) .. ' ' "
                                  ".. tostring(b)) end");
        return scene + "</norrand>";
    }

    void play_until_workers_end(const std::string& scene, int workers) {
        const std::string demo = kstest::pack_demo_folder(dir, "kills", {{"main.xml", scene}});
        // Frames as fast as they come (a benchmark run), so that the window copies the scene often.
        ASSERT_TRUE(player.start(
            {"/demofile=\"" + demo + "\"", "/demofile_abs_path=1", "/benchmark_duration_ms=600000"}));
        ASSERT_TRUE(wait_while_playing(
            [&] { return count_of(log_text(), " done, kills failed: 0") == workers; }, 240000))
            << log_text() << player.finish(1000).err;
        ASSERT_TRUE(player.send_signal(SIGTERM));
        const ProgramRun r = player.finish(60000);
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal);
        const std::string log = log_text();
        EXPECT_EQ(std::string::npos, log.find("frame answers 1")) << log;
        EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    }
};

TEST_F(ScriptThreadKills, AWindowLooksUpIdsOfNoNodeWhileAWorkerMakesAndKillsBoxes) {
    play_until_workers_end(lookup_scene(1), 1);
}

TEST_F(ScriptThreadKills, AWindowLooksUpIdsOfNoNodeWhileTwoWorkersMakeAndKillBoxes) {
    play_until_workers_end(lookup_scene(2), 2);
}

// A worker with a window of its own makes a box, hands its id to two windows on render threads of
// their own, which move and draw it every frame, and kills it: over and over.
TEST_F(ScriptThreadKills, AWorkerKillsTheBoxesOtherWindowsDraw) {
    const std::string draw = "local id, n = kz_utils.shared_variable_get_value_4i('box')\n"
                             "if id == 0 then return end\n"
                             "kz_object.set_position(id, n % 3, 0, -5)\n"
                             "kz_object.get_position(id)\n"
                             "kz_object.render(id)\n"
                             "drawn = drawn + 1\n"
                             "kz_utils.shared_variable_set_value_4i('seen_' .. me, drawn, 0, 0, 0)";
    std::string scene =
        "<norrand><window name=\"w0\" title=\"drawer one\" width=\"64\" height=\"48\" layer=\"1\"/>"
        "<window name=\"w1\" title=\"drawer two\" width=\"64\" height=\"48\" x_offset=\"80\" "
        "shared_window=\"w0\" layer=\"2\"/>";
    scene += kill_test_script("init0", "INIT", 1,
                              "me = 'w0'\ndrawn = 0\nkz_utils.shared_variable_create('box')\n"
                              "kz_utils.shared_variable_create('seen_w0')\n"
                              "kz_utils.shared_variable_create('seen_w1')\n"
                              "kz_utils.exe_script_v2('worker', 1, 1)");
    scene += kill_test_script("init1", "INIT", 2, "me = 'w1'\ndrawn = 0");
    scene += kill_test_script("frame0", "FRAME", 1, draw);
    scene += kill_test_script("frame1", "FRAME", 2, draw);
    scene += kill_test_script(
        "worker", "ZOMBIE", 1,
        "local failed = 0\n"
        "local function seen(w) return kz_utils.shared_variable_get_value_4i('seen_' .. w) end\n"
        "local i = 0\n"
        "-- Until both windows drew with the boxes a while.\n"
        "while i < 5000 or ((seen('w0') < 100 or seen('w1') < 100) and i < 1000000) do\n"
        "  i = i + 1\n"
        "  local id = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
        "  kz_utils.shared_variable_set_value_4i('box', id, i, 0, 0)\n"
        "  if i % 10 == 0 then kz_utils.thread_sleep(1) end\n"
        "  if kz_node.kill(id) ~= 1 then failed = failed + 1 end\n"
        "end\n"
        "kz_utils.shared_variable_set_value_4i('box', 0, 0, 0, 0)\n"
        "print(string.format('worker done, kills failed: %d, drawn: %d %d', failed, "
        "seen('w0') >= 100 and 1 or 0, seen('w1') >= 100 and 1 or 0))");
    scene += "</norrand>";
    const std::string demo = kstest::pack_demo_folder(dir, "drawn", {{"main.xml", scene}});
    ASSERT_TRUE(player.start({"/demofile=\"" + demo + "\"", "/demofile_abs_path=1"}));
    ASSERT_TRUE(
        wait_while_playing([&] { return count_of(log_text(), "worker done, kills failed: ") == 1; }, 240000))
        << log_text() << player.finish(1000).err;
    EXPECT_EQ(1, count_of(log_text(), "worker done, kills failed: 0, drawn: 1 1")) << log_text();
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(60000);
    kstest::expect_clean(r);
    EXPECT_EQ(0, r.signal);
    EXPECT_NE(std::string::npos, log_text().find("Exit from Kestrun Player.")) << log_text();
}

} // namespace
