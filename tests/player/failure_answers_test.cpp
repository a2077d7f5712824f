// Failures a stranger's demo can cause, played by the real player: broken UI fonts, models with nothing
// to draw and archive chunks that do not compile or fail are each answered with the failure value of
// the entry's page and one log line, and a mistake made every frame is not told every frame.
#include "kstest.h"
#include "kstest_run.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using kstest::count_of;
using kstest::ProgramRun;

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A window with the INIT script scripts/init.lua and, when asked, the FRAME script scripts/frame.lua.
std::string scene(bool frame_script) {
    return std::string("<norrand><window name=\"w\" title=\"Failures\" width=\"160\" height=\"120\"/>"
                       "<script name=\"init\" run_mode=\"INIT\" filename=\"scripts/init.lua\"/>") +
           (frame_script ? "<script name=\"frame\" run_mode=\"FRAME\" filename=\"scripts/frame.lua\"/>"
                         : "") +
           "</norrand>";
}

// The number after `prefix` in the log's line that holds it; -1 when there is none.
long long number_after(const std::string& log, const std::string& prefix) {
    const size_t at = log.find(prefix);
    return at == std::string::npos ? -1 : std::atoll(log.c_str() + at + prefix.size());
}

class FailureAnswers : public kstest::PlayerProgramTest {};

// A cut font, noise and a missing entry get no font id from the UI's font entries, each with one line,
// as kz_font refuses the same files; a good font still gets its id. The script that pushes the refused
// id and pops it every frame gets one line for the refused pop and its count when the UI ends.
TEST_F(FailureAnswers, BrokenUiFontsGetNoIdAndAPopWithNothingPushedIsToldOnce) {
    const std::string good = kstest::read_file(kFontFile);
    ASSERT_FALSE(good.empty()) << kFontFile;
    std::mt19937 random(11);
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = char(random() & 0xFF);
    const std::string cut_on_disk = dir.file("cut_on_disk.ttf");
    std::ofstream(cut_on_disk, std::ios::binary) << good.substr(0, good.size() / 3);
    const std::string init =
        "kz_imgui.init()\n"
        "CUT = kz_imgui.add_font_from_zip_file('', 'fonts/cut.ttf', 16)\n"
        "local noise = kz_imgui.add_font_from_zip_file('', 'fonts/noise.ttf', 16)\n"
        "local disk = kz_imgui.add_font_from_file('" +
        cut_on_disk +
        "', 16)\n"
        "local buffer = kz_utils.buffer_create(4096)\n"
        "local from_buffer = kz_imgui.add_font_from_buffer(buffer, 4096, 16)\n"
        "local kz_font_answer = kz_font.create_from_zip('', 'fonts/cut.ttf', 16, 256, 256, 32, 96)\n"
        "local good = kz_imgui.add_font_from_zip_file('', 'fonts/good.ttf', 16)\n"
        "kz_utils.trace(string.format('answers: %d %d %d %d %d good=%s', CUT, noise, disk, from_buffer, "
        "kz_font_answer, tostring(good > 0)))\n";
    const std::string frame = "kz_imgui.frame_begin(160, 120, 0, 0, false, false, 0.016)\n"
                              "kz_imgui.window_begin('w', 100, 80, 0, 0, 0, 0, 0)\n"
                              "kz_imgui.push_font(CUT)\n"
                              "kz_imgui.text('text')\n"
                              "kz_imgui.pop_font()\n"
                              "kz_imgui.window_end()\n"
                              "kz_imgui.frame_end()\n"
                              "FRAMES = (FRAMES or 0) + 1\n";
    kstest::pack_demo_folder(dir, "fonts",
                             {{"main.xml", scene(true)},
                              {"scripts/init.lua", init},
                              {"scripts/frame.lua", frame},
                              {"fonts/cut.ttf", good.substr(0, good.size() / 3)},
                              {"fonts/noise.ttf", noise},
                              {"fonts/good.ttf", good}});
    const ProgramRun r = player.run({"/demofile=\"fonts.kslz\"", "/benchmark_max_frames=20"});
    EXPECT_EQ(0, r.signal) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("answers: 0 0 0 0 0 good=true")) << log;
    EXPECT_EQ(1, count_of(log, "*** UI font fonts/cut.ttf refused: ")) << log;
    EXPECT_EQ(1, count_of(log, "*** UI font fonts/noise.ttf refused: not a font file that can be read"))
        << log;
    EXPECT_EQ(1, count_of(log, "*** UI font " + cut_on_disk + " refused: ")) << log;
    EXPECT_EQ(1, count_of(log, "*** UI font in memory (4096 bytes) refused: ")) << log;
    EXPECT_EQ(1, count_of(log, "UI - pop_font refused: ")) << log;
    EXPECT_GE(number_after(log, "UI - pop_font was refused "), 10) << log;
}

// Fonts added while the UI never starts are freed at the end: the sanitizer build's leak check at the
// program's exit finds nothing.
TEST_F(FailureAnswers, UiFontsAddedWithoutTheUiStartedAreFreedAtTheEnd) {
    if (!player.check_leaks_at_exit()) GTEST_SKIP() << "a build without the sanitizers has no leak check";
    const std::string good = kstest::read_file(kFontFile);
    ASSERT_FALSE(good.empty()) << kFontFile;
    const std::string init =
        std::string("local n = 0\n"
                    "for i = 1, 3 do\n"
                    "  if kz_imgui.add_font_from_zip_file('', 'fonts/good.ttf', 12 + i) > 0 "
                    "then n = n + 1 end\n"
                    "  if kz_imgui.add_font_from_file('") +
        kFontFile +
        "', 12 + i) > 0 then n = n + 1 end\n"
        "end\n"
        "kz_utils.trace('fonts added: ' .. n)\n";
    kstest::pack_demo_folder(
        dir, "unstarted", {{"main.xml", scene(false)}, {"scripts/init.lua", init}, {"fonts/good.ttf", good}});
    const ProgramRun r = player.run({"/demofile=\"unstarted.kslz\"", "/benchmark_max_frames=3"});
    kstest::expect_clean(r);
    EXPECT_NE(std::string::npos, log_text().find("fonts added: 6")) << log_text();
}

// An OBJ file without faces or with lines only is no model: 0 with a line, and nothing is left in the
// window; a file with a triangle loads.
TEST_F(FailureAnswers, ModelFilesWithNothingToDrawAnswerZeroWithALine) {
    std::ofstream(dir.file("faceless.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    std::ofstream(dir.file("lines.obj")) << "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n";
    std::ofstream(dir.file("tri.obj")) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string init =
        "local D = '" + dir.path() +
        "/'\n"
        "local a = kz_model.create_from_file_loader_obj('faceless.obj', D, '')\n"
        "local b = kz_model.create_from_file_loader_obj('lines.obj', D, '')\n"
        "local c = kz_model.create_from_file('faceless.obj', D, '')\n"
        "local t = kz_model.create_from_file_loader_obj('tri.obj', D, '')\n"
        "kz_utils.trace(string.format('models: %d %d %d tri=%s', a, b, c, tostring(t > 0)))\n";
    kstest::pack_demo_folder(dir, "models", {{"main.xml", scene(false)}, {"scripts/init.lua", init}});
    const ProgramRun r = player.run({"/demofile=\"models.kslz\"", "/benchmark_max_frames=3"});
    EXPECT_EQ(0, r.signal) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("models: 0 0 0 tri=true")) << log;
    EXPECT_EQ(2, count_of(log, "*** model (faceless.obj): the file gives no mesh")) << log;
    EXPECT_EQ(1, count_of(log, "*** model (lines.obj): the file gives no mesh")) << log;
    EXPECT_EQ(0, count_of(log, "*** model (tri.obj)")) << log;
}

// A chunk of the archive that does not compile, or fails as it runs, answers 0 and is told as a scene
// script's error is, named after its entry; a good chunk answers 1.
TEST_F(FailureAnswers, ArchiveChunksThatFailAnswerZeroAndAreToldAsScriptErrors) {
    const std::string init =
        "local s = kz_utils.do_file_from_zip('', 'lib/syntax.lua')\n"
        "local e = kz_utils.do_file_from_zip('', 'lib/runtime.lua')\n"
        "local g = kz_utils.do_file_from_zip('', 'lib/good.lua')\n"
        "kz_utils.trace(string.format('chunks: %d %d %d %s', s, e, g, tostring(GOOD)))\n";
    kstest::pack_demo_folder(dir, "chunks",
                             {{"main.xml", scene(false)},
                              {"scripts/init.lua", init},
                              {"lib/syntax.lua", "local x = = 1\n"},
                              {"lib/runtime.lua", "local t = {}\nt.missing.field = 1\n"},
                              {"lib/good.lua", "GOOD = 42\n"}});
    const ProgramRun r = player.run({"/demofile=\"chunks.kslz\"", "/benchmark_max_frames=3"});
    EXPECT_EQ(0, r.signal) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("chunks: 0 0 1 42")) << log;
    EXPECT_EQ(1, count_of(log, "*** SYNTAX ERROR *** > SCRIPT:[\"lib/syntax.lua\"] > lib/syntax.lua:1: "))
        << log;
    EXPECT_EQ(1, count_of(log, "*** RUNTIME ERROR *** > SCRIPT:[\"lib/runtime.lua\"] > lib/runtime.lua:2: "))
        << log;
    // Standard error gets the same lines, as a scene script's errors.
    EXPECT_EQ(1, count_of(r.err, "lib/syntax.lua:1: ")) << r.err;
}

} // namespace
