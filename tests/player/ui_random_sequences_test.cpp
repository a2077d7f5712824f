// Seeded random sequences of the UI's scope calls, as a hostile script calls them, played by the real
// player: each sequence in a window of its own, 20 to 200 calls a frame drawn from the kz_imgui entries
// that begin, end, push, pop or act inside a scope (frames and the node editor's included) with texts
// and buttons between them, over several frames; every run ends normally and every window's last frame
// shows the UI drawn over it.
#include "kstest.h"
#include "kstest_command.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using kstest::Picture;
using kstest::ProgramRun;

// Windows of one player, and the players that play them all. The UI serves the window that started
// it, so each player has one window, and each sequence has the UI to itself.
constexpr int kWindowsPerPlayer = 1;
constexpr int kPlayers = 50;
constexpr int kFramesPerSequence = 4;

// The script every window runs, after SEED and INDEX are set. The windows take turns (a shared
// variable names the window whose turn it is), as the UI is one for the process; the first makes the
// UI and the turn. The scope entries are read from the module itself, by the words of their names.
const char* const kSequenceInit = R"(
math.randomseed(SEED)
W, H = kz_window.getsize(0)
if INDEX == 1 then
  kz_imgui.init()
  kz_utils.shared_variable_create("ui_turn")
end
local verbs = {begin = true, ["end"] = true, push = true, pop = true}
local firsts = {imnodes = true, table = true, tab = true, tree = true, menu = true, popup = true,
  columns = true, column = true, list = true, indent = true, unindent = true, text = true, button = true,
  collapsing = true}
entries = {}
for name, f in pairs(kz_imgui) do
  if type(f) == "function" then
    local first, scope = nil, false
    for word in name:gmatch("[^_]+") do
      first = first or word
      scope = scope or verbs[word] ~= nil
    end
    if scope or firsts[first] then entries[#entries + 1] = name end
  end
end
table.sort(entries)
labels = {"a", "b", "c"}
numbers = {0, 1, 2, 3, 4, 100, 300, -1}
frame = 0
done = false
)";

const char* const kSequenceFrame = R"(
kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
local turn_id = kz_utils.shared_variable_get_id("ui_turn")
local turn = turn_id ~= 0 and kz_utils.shared_variable_get_value_4i_v2(turn_id) or -1
if not done and turn == INDEX - 1 then
  frame = frame + 1
  kz_imgui.frame_begin(W, H, 40, 40, 0, 0, 1 / 60)
  for call = 1, math.random(20, 200) do
    local args = {}
    args[1] = math.random(10) <= 8 and labels[math.random(3)] or numbers[math.random(8)]
    for i = 2, 8 do
      args[i] = math.random(10) <= 8 and numbers[math.random(8)] or (math.random(2) == 1 and 0.5 or 64.0)
    end
    kz_imgui[entries[math.random(#entries)]](table.unpack(args, 1, 8))
  end
  -- Every frame the calls left open ends, as the script's own frame end would.
  for i = 1, 250 do kz_imgui.frame_end() end
  if frame == FRAMES then
    -- The last frame: one UI window over the whole window in magenta, then its picture.
    kz_imgui.frame_begin(W, H, -100, -100, 0, 0, 1 / 60)
    kz_imgui.set_next_window_pos(0, 0, 0)
    kz_imgui.set_next_window_size(W, H, 0)
    kz_imgui.push_style_color(1, 1, 0, 1, 1)
    kz_imgui.window_begin_v3("drawn", 47, 0)
    kz_imgui.window_end()
    kz_imgui.pop_style_color()
    kz_imgui.frame_end()
    kz_utils.do_screenshot_v4("ui_" .. SEED .. ".bmp", 0, 0, W, H, 0, "bmp", "default")
    kz_utils.trace("ui sequence " .. SEED .. " played")
    done = true
    kz_utils.shared_variable_set_value_4i_v2(turn_id, INDEX, 0, 0, 0)
    if INDEX == COUNT then kz_utils.stop_demo() end
  end
end
)";

std::string sequence_script(const std::string& name, const char* mode, int layer, const std::string& lua) {
    return "<script name=\"" + name + "\" run_mode=\"" + mode + "\" layer=\"" + std::to_string(layer) +
           "\"><raw_data><![CDATA[" + lua + "]]></raw_data></script>";
}

// The scene of one player: its windows side by side, each on a render thread of its own with its
// seed's sequence.
std::string sequences_scene(int first_seed) {
    std::string xml = "<norrand>";
    for (int i = 1; i <= kWindowsPerPlayer; ++i) {
        const int seed = first_seed + i - 1;
        xml += "<window name=\"w" + std::to_string(i) + "\" title=\"sequence " + std::to_string(seed) +
               "\" width=\"160\" height=\"120\" x_offset=\"" + std::to_string((i - 1) % 5 * 170) +
               "\" y_offset=\"" + std::to_string((i - 1) / 5 * 160) +
               "\" separate_render_thread=\"1\" layer=\"" + std::to_string(i) + "\"/>";
        const std::string globals = "SEED = " + std::to_string(seed) + "\nINDEX = " + std::to_string(i) +
                                    "\nCOUNT = " + std::to_string(kWindowsPerPlayer) +
                                    "\nFRAMES = " + std::to_string(kFramesPerSequence) + "\n";
        xml += sequence_script("init" + std::to_string(i), "INIT", i, globals + kSequenceInit);
        xml += sequence_script("frame" + std::to_string(i), "FRAME", i, kSequenceFrame);
    }
    return xml + "</norrand>";
}

class UiRandomSequences : public kstest::PlayerProgramTest {
protected:
    // Packs the scene with the real packer: the option that loads it.
    std::string pack(const std::string& name, const std::string& xml) {
        const std::string folder = dir.file(name);
        mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/main.xml", std::ios::binary) << xml;
        const std::string command =
            std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file(name + ".kslz");
        EXPECT_EQ(0, kstest::run_command(command)) << command;
        return "/demofile=\"" + name + ".kslz\"";
    }
};

TEST_F(UiRandomSequences, FiftySeededSequencesEndNormallyWithTheUiDrawnInTheirLastFrame) {
    const auto start = std::chrono::steady_clock::now();
    for (int player_index = 0; player_index < kPlayers; ++player_index) {
        const int first_seed = 1 + player_index * kWindowsPerPlayer;
        SCOPED_TRACE("seeds " + std::to_string(first_seed) + " on");
        const std::string name = "sequences" + std::to_string(player_index);
        ASSERT_TRUE(player.start({pack(name, sequences_scene(first_seed))}));
        // A generous hang guard for a sanitized player on a loaded machine.
        const ProgramRun r = player.finish(300000);
        kstest::expect_clean(r);
        EXPECT_EQ(0, r.signal);
        const std::string log = log_text();
        for (int seed = first_seed; seed < first_seed + kWindowsPerPlayer; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            EXPECT_NE(std::string::npos, log.find("ui sequence " + std::to_string(seed) + " played"))
                << log.substr(log.size() > 4000 ? log.size() - 4000 : 0);
            const Picture p =
                Picture::from_bmp(kstest::read_file(dir.file("ui_" + std::to_string(seed) + ".bmp")));
            ASSERT_EQ(160, p.width);
            ASSERT_EQ(120, p.height);
            const Picture::Rgb c = p.at(80, 60);
            EXPECT_TRUE(c.r > 200 && c.g < 60 && c.b > 200) << c.r << "," << c.g << "," << c.b;
        }
    }
    // How long the players took, in the test's report.
    RecordProperty(
        "wall_seconds",
        std::to_string(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count()));
}

} // namespace
