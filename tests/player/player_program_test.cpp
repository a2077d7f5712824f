// The kestrun program end to end: a copy of it runs in a directory of the test's own (it writes its
// log and conf.xml next to itself), and its exit status, output and files are checked.
#include "kestrun_archive.h"
#include "kstest.h"
#include "kstest_command.h"
#include "kstest_run.h"
#include "kstest_bmp.h"
#include "kstest_log.h"
#include "kstest_wait.h"
#include "player_archive.h"
#include "player_process.h"

#include "base/ksc_utils_zip.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using kstest::ProgramRun;

class PlayerProgram : public kstest::PlayerProgramTest {
protected:
    // Runs the copy with these arguments in the test's directory.
    ProgramRun run(const std::vector<std::string>& args) { return player.run(args); }
};

// Each text is found after the one before it.
void expect_in_order(const std::string& text, const std::vector<std::string>& parts) {
    size_t at = 0;
    for (const std::string& p : parts) {
        const size_t found = text.find(p, at);
        EXPECT_NE(std::string::npos, found) << "\"" << p << "\" missing or out of order";
        if (found != std::string::npos) at = found + p.size();
    }
}

TEST_F(PlayerProgram, HelpPrintsTheUsageAndWritesNothing) {
    for (const char* help : {"/help", "-h", "/?", "-help"}) {
        const ProgramRun r = run({help});
        EXPECT_EQ(0, r.status) << help << "\n" << r.err;
        EXPECT_NE(std::string::npos, r.out.find("/demofile")) << help;
        EXPECT_FALSE(kstest::file_exists(dir.file("_kestrun_log.txt"))) << help;
        EXPECT_FALSE(kstest::file_exists(dir.file("conf.xml"))) << help;
    }
}

// A demo plays from any folder: a hyphen and an h, an option's text or a path far past a thousand
// bytes in the folders above its archive neither asks for help nor sets the window, and the files
// beside the archive (a texture, a script) are found there. The scene alone is packed, so that its
// files come from the folder.
TEST_F(PlayerProgram, ADemoPlaysFromAnyFolderWithItsOwnSettingsAndFiles) {
    const std::string source = dir.file("source");
    ASSERT_EQ(0, mkdir(source.c_str(), 0755));
    std::ofstream(source + "/main.xml")
        << "<norrand><window name=\"main\" title=\"Any folder\" width=\"96\" height=\"64\"/>"
           "<texture name=\"pic\" filename=\"tex/pic.bmp\"/>"
           "<script name=\"init\" run_mode=\"INIT\" filename=\"scripts/init.lua\"/></norrand>";
    std::string deep = "deep";
    while (deep.size() < 3000)
        deep += "/" + std::string(200, 'L');
    for (const std::string& folder :
         {std::string("in/path-hello"), std::string("in/my-house"), std::string("in/width=100"), deep}) {
        SCOPED_TRACE(folder.substr(0, 20) + "... (" + std::to_string(folder.size()) + " bytes)");
        const std::string path = dir.file(folder);
        std::filesystem::create_directories(path + "/tex");
        std::filesystem::create_directories(path + "/scripts");
        std::ofstream(path + "/tex/pic.bmp", std::ios::binary) << kstest::grey_bmp(2, 2);
        std::ofstream(path + "/scripts/init.lua") << "kz_utils.trace('init from the folder')\n";
        const std::string pack = std::string(KESTRUN_PACK_PROGRAM) + " " + source + "/main.xml '" + path +
                                 "/demo.kslz' 2>" + dir.file("pack_err.txt");
        ASSERT_EQ(0, kstest::run_command(pack)) << kstest::read_file(dir.file("pack_err.txt"));
        unlink(dir.file("_kestrun_log.txt").c_str());

        const ProgramRun r = run({"/demofile=\"" + folder + "/demo.kslz\"", "/benchmark_max_frames=3"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        EXPECT_EQ(std::string::npos, r.out.find("Usage:")) << r.out;
        const std::string log = log_text();
        expect_in_order(log, {"Scene compilation: SUCCESS.", "init from the folder",
                              "[Benchmark_Score] - test: Any folder - Score: 3 points, "});
        EXPECT_NE(std::string::npos, log.find("FPS (96x64 windowed, ")) << log;
    }
}

TEST_F(PlayerProgram, StartupLogHoldsTheBannerPlatformAndPluginSearchPath) {
    // The day the run starts on, read before and after it (a run over midnight has either).
    const std::string before = kstest::log_date_line();
    const ProgramRun r = run({"/demofile=\"missing.kslz\""});
    ASSERT_NE(-1, r.status) << r.err;
    const std::string log = log_text();
    const std::string date = log.find(before) != std::string::npos ? before : kstest::log_date_line();
    expect_in_order(log, {
                             "Kestrun Player v0.46.0.0 (Jun  1 2022@09:04:12)",
                             date,
                             "Kestrun Player is starting up...",
                             "Kestrun home directory: " + dir.path() + "/",
                             "HW platform type: ",
                             " information:",
                             "- sysname: ",
                             "- release: ",
                             "- version: ",
                             "- machine: ",
                             "SW platform type: ",
                             "Command line: ./kestrun /demofile=\"missing.kslz\" \n",
                             "Plugins search path: " + dir.path() + "/dylibs/",
                             "App directory: " + dir.path() + "/",
                         });
}

TEST_F(PlayerProgram, MissingDemoEndsWithAMessageTheOrderedShutdownAndAFailureStatus) {
    const ProgramRun r = run({"/demofile=\"missing.kslz\""});
    EXPECT_EQ(1, r.status) << r.err;
    const std::string missing = dir.path() + "/missing.kslz";
    const std::string kinds =
        "a scrambled archive (KSLZ) made by kestrun-pack, a zip file holding main.bin, or a "
        "binary scene file (K35T)";
    const std::string log = log_text();
    for (const std::string* where : {&r.err, &log}) {
        EXPECT_NE(std::string::npos, where->find(missing + ": the file does not exist")) << *where;
        EXPECT_NE(std::string::npos, where->find(kinds)) << *where;
    }
    expect_in_order(log_text(), {
                                    "Cannot load the demo file",
                                    "Stopping Kestrun Player...",
                                    "Shutdown: scene-initialisation log closed.",
                                    "Shutdown: dropped files cleared.",
                                    "Shutdown: Python plug-ins unloaded.",
                                    "Shutdown: online-check thread joined.",
                                    "Shutdown: demo deleted.",
                                    "Shutdown: archive buffer freed.",
                                    "Shutdown: X display closed.",
                                    "Shutdown: plug-ins stopped and optional plug-ins unloaded.",
                                    "Shutdown: engine cleaned up.",
                                    "Exit from Kestrun Player.",
                                });
    // conf.xml is rewritten last, with the time of the online check.
    EXPECT_NE(std::string::npos, kstest::read_file(dir.file("conf.xml")).find("<norrand_config"));
}

// A demo path the system cannot open for its length is named whole with that reason; one past what
// the option takes is refused with a line that says so, never cut into another path.
TEST_F(PlayerProgram, ADemoPathTooLongIsNamedWholeAsTooLong) {
    // 4,090 bytes, which the option takes; after the player's folder the path is past the system's limit.
    std::string near_limit;
    while (near_limit.size() < 4000)
        near_limit += std::string(200, 'p') + "/";
    near_limit += std::string(60, 'q') + "/demo.kslz";
    const ProgramRun r = run({"/demofile=\"" + near_limit + "\""});
    EXPECT_EQ(1, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Cannot load the demo file " + dir.path() + "/" + near_limit +
                                            ": the path is longer than the system allows."))
        << r.err;

    const ProgramRun past = run({"/demofile=\"" + std::string(5000, 'p') + "\""});
    EXPECT_EQ(1, past.status) << past.err;
    expect_in_order(past.err, {"The value of /demofile is longer than the 4095 characters it takes, so the "
                               "option is left as if not given.",
                               "Cannot load the demo file "});
}

// The packer run from the demo folder's parent, as a user runs it: the files the scene names (a
// texture whose name is used as written, as texture names are by default, a stage file and a script)
// are read as the player reads them, whatever the current directory, with and without --binary; the
// player then builds and plays each archive.
TEST_F(PlayerProgram, ThePackerRunFromAnotherDirectoryPacksWhatThePlayerPlays) {
    const std::string parent = dir.file("work");
    for (const char* sub : {"", "/demo", "/demo/textures", "/demo/shaders"})
        ASSERT_EQ(0, mkdir((parent + sub).c_str(), 0755)) << sub;
    const std::string demo = parent + "/demo";
    std::ofstream(demo + "/textures/crate.bmp", std::ios::binary) << kstest::grey_bmp(2, 2);
    std::ofstream(demo + "/shaders/box.vert")
        << "#version 120\nvoid main() { gl_Position = ftransform(); }\n";
    std::ofstream(demo + "/shaders/box.frag") << "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n";
    std::ofstream(demo + "/init.lua") << "print('packed init ran')\n";
    std::ofstream(demo + "/main.xml")
        << "<norrand><window name=\"main\" title=\"Packed\" width=\"64\" height=\"48\"/>"
           "<gpu_program name=\"p\" filename_vs=\"shaders/box.vert\" filename_ps=\"shaders/box.frag\"/>"
           "<texture name=\"crate\" filename=\"textures/crate.bmp\"/>"
           "<script name=\"init\" run_mode=\"INIT\" filename=\"init.lua\"/></norrand>";
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "--binary" : "main.xml");
        const std::string archive = binary ? "bin.kslz" : "xml.kslz";
        const std::string command = "cd " + parent + " && " + KESTRUN_PACK_PROGRAM +
                                    (binary ? " --binary" : "") + " demo " + archive + " 2>" +
                                    dir.file("pack_err.txt");
        ASSERT_EQ(0, kstest::run_command(command)) << kstest::read_file(dir.file("pack_err.txt"));

        const ProgramRun r = run({"/demofile=\"work/" + archive + "\"", "/benchmark_max_frames=3"});
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_EQ("", r.err);
        const std::string log = log_text();
        EXPECT_NE(std::string::npos, log.find("Scene compilation: SUCCESS.")) << log;
        EXPECT_NE(std::string::npos, log.find("packed init ran")) << log;
    }
}

// Errors reach the person at the shell: each error line of the log also goes to standard error,
// once; the closing line says what failed; a benchmark of a demo that did not build or whose scripts
// failed ends with status 3. A GPU program's errors are in the scene-initialisation log too, whichever
// way its stages were given.
TEST_F(PlayerProgram, ErrorsGoToStandardErrorOnceAndFailTheBenchmark) {
    const std::string ok_script = "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[x = 1]]>"
                                  "</raw_data></script>";
    struct Case {
        const char* name;
        std::string body;          // elements after the window
        std::string error;         // the error message, in the log and once on standard error
        std::string what;          // the closing line's account
        std::string init_log = ""; // a line of the scene-initialisation log ("": not looked at)
        std::vector<std::pair<std::string, std::string>> files = {}; // the demo's other files
    };
    const Case cases[] = {
        {"lua_error",
         "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[error('boom in init')]]></raw_data>"
         "</script>",
         "boom in init", "an INIT script failed"},
        {"shader_compile",
         "<gpu_program name=\"bad\"><raw_data_vs><![CDATA[#version 120\nvoid main() { gl_Position = "
         "undeclared_thing; }]]>"
         "</raw_data_vs><raw_data_ps><![CDATA[#version 120\nvoid main() { gl_FragColor = vec4(1.0); }]]>"
         "</raw_data_ps></gpu_program>" +
             ok_script,
         "GPU program bad - Vertex shader: ", "a GPU program (shader) failed to build",
         "GPU program bad - Vertex shader error: "},
        // The same from stage files.
        {"shader_file_compile",
         "<gpu_program name=\"filed\" filename_vs=\"box.vert\" filename_ps=\"box.frag\"/>" + ok_script,
         "GPU program filed - Pixel shader (box.frag): ",
         "a GPU program (shader) failed to build",
         "GPU program filed - Pixel shader error: ",
         {{"box.vert", "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n"},
          {"box.frag", "#version 120\nvoid main() { gl_FragColor = undeclared_colour; }\n"}}},
        // A whole-program file.
        {"program_file_compile",
         "<gpu_program name=\"whole\" filename=\"whole.glsl\"/>" + ok_script,
         "GPU program whole - Pixel shader (whole.glsl): ",
         "a GPU program (shader) failed to build",
         "GPU program whole - Pixel shader error: ",
         {{"whole.glsl",
           "[Vertex_Shader]\n#version 120\nvoid main() { gl_Position = gl_Vertex; }\n"
           "[Pixel_Shader]\n#version 120\nvoid main() { gl_FragColor = undeclared_colour; }\n"}}},
        // Its stages compile; the pixel stage has no main, so the program does not link. It is linked
        // when the scene is built, not at its first use.
        {"shader_link",
         "<gpu_program name=\"unlinked\"><raw_data_vs><![CDATA[#version 120\nvoid main() { gl_Position = "
         "gl_Vertex; }]]></raw_data_vs><raw_data_ps><![CDATA[#version 120\nvoid helper() {}\n]]>"
         "</raw_data_ps></gpu_program>" +
             ok_script,
         "GPU program unlinked - link error (stages: Vertex, Pixel): ",
         "a GPU program (shader) failed to build", "GPU program unlinked - link error: "},
        {"missing_shader_file", "<gpu_program name=\"lost\" filename_vs=\"lost.vert\"/>" + ok_script,
         "GPU program lost - vertex shader error - unable to open ", "a GPU program (shader) failed to build",
         "GPU program lost - vertex shader error - unable to open "},
        {"missing_texture", "<texture name=\"crate\" filename=\"lost.bmp\"/>" + ok_script,
         "Texture crate error: loading failed", "a texture failed to load"},
        {"missing_script", "<script name=\"init\" run_mode=\"INIT\" filename=\"lost.lua\"/>",
         "Lua/Python - loading ", "a script failed to load or compile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file(c.name);
        ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
        std::ofstream(folder + "/main.xml")
            << "<norrand><window name=\"main\" title=\"Broken\" width=\"64\" height=\"48\"/>" + c.body +
                   "</norrand>";
        for (const auto& [name, text] : c.files)
            std::ofstream(folder + "/" + name) << text;
        const std::string archive = std::string(c.name) + ".kslz";
        const std::string pack = std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file(archive);
        ASSERT_EQ(0, kstest::run_command(pack));

        const ProgramRun r = run({"/demofile=\"" + archive + "\"", "/benchmark_max_frames=3"});
        EXPECT_EQ(3, r.status) << r.err;
        const std::string log = log_text();
        EXPECT_EQ(1, kstest::count_of(log, c.error)) << log;
        EXPECT_EQ(1, kstest::count_of(r.err, c.error)) << r.err;
        const std::string closing = "some errors have been detected in initialization: " + c.what + ".";
        EXPECT_NE(std::string::npos, log.find("[error]\t" + closing)) << log;
        EXPECT_EQ(1, kstest::count_of(r.err, closing)) << r.err;
        // Only error lines go there.
        EXPECT_EQ(std::string::npos, r.err.find("Scene statistics")) << r.err;
        // The log line and its stderr twin are the same text.
        const size_t at = log.find(c.error);
        ASSERT_NE(std::string::npos, at);
        const size_t start = log.rfind('\t', at) + 1;
        const std::string line = log.substr(start, log.find('\n', at) - start);
        EXPECT_NE(std::string::npos, log.rfind("[error]\t", at)) << line;
        EXPECT_NE(std::string::npos, r.err.find(line + "\n")) << line << "\n" << r.err;
        if (!c.init_log.empty()) {
            const std::string init_log = kstest::read_file(dir.file("_scene_init_log.txt"));
            EXPECT_NE(std::string::npos, init_log.find(">>> GPU Programs")) << init_log;
            EXPECT_EQ(1, kstest::count_of(init_log, "\t" + c.init_log)) << init_log;
        }
    }

    // Without a benchmark the run ends as the user ended it: status 0, the errors still on stderr.
    unlink(dir.file("_kestrun_log.txt").c_str()); // the benchmark runs' log holds the line looked for
    ASSERT_TRUE(player.start({"/demofile=\"missing_texture.kslz\""}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (log_text().find("some errors have been detected") == std::string::npos &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(1, kstest::count_of(r.err, "Texture crate error: loading failed")) << r.err;
}

// Each line of a compile error on the terminal names the program, the stage and the stage's file,
// so that two failing stages are told apart.
TEST_F(PlayerProgram, CompileErrorsNameTheProgramTheStageAndTheFile) {
    const std::string demo = dir.file("stages");
    for (const char* sub : {"", "/shaders"})
        ASSERT_EQ(0, mkdir((demo + sub).c_str(), 0755)) << sub;
    std::ofstream(demo + "/shaders/box.vert") << "#version 120\nvoid main() { gl_Position = vertex_typo; }\n";
    std::ofstream(demo + "/shaders/box.frag") << "#version 120\nvoid main() { gl_FragColor = pixel_typo; }\n";
    std::ofstream(demo + "/main.xml")
        << "<norrand><window name=\"main\" title=\"Stages\" width=\"64\" height=\"48\"/>"
           "<gpu_program name=\"lighting_prog\" filename_vs=\"shaders/box.vert\" "
           "filename_ps=\"shaders/box.frag\"/>"
           "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA[x = "
           "1]]></raw_data></script></norrand>";
    const std::string pack = std::string(KESTRUN_PACK_PROGRAM) + " " + demo + " " + dir.file("stages.kslz");
    ASSERT_EQ(0, kstest::run_command(pack));
    const ProgramRun r = run({"/demofile=\"stages.kslz\"", "/benchmark_max_frames=3"});
    EXPECT_EQ(3, r.status) << r.err;
    std::string vertex_line, pixel_line;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("vertex_typo") != std::string::npos) vertex_line = line;
        if (line.find("pixel_typo") != std::string::npos) pixel_line = line;
    }
    EXPECT_EQ(0u, vertex_line.find("GPU program lighting_prog - Vertex shader (shaders/box.vert): "))
        << r.err;
    EXPECT_EQ(0u, pixel_line.find("GPU program lighting_prog - Pixel shader (shaders/box.frag): ")) << r.err;
}

// Start-up files and a demo file that are FIFOs with no writer: each is refused by name, and the
// player ends as for a demo it cannot load instead of waiting for a writer.
TEST_F(PlayerProgram, FifosAsStartupAndDemoFilesAreRefusedAndTheRunEnds) {
    for (const char* name : {"conf.xml", "init0.xml", "demo.kslz"}) {
        unlink(dir.file(name).c_str()); // the default init0.xml laid beside the player's copy
        ASSERT_EQ(0, mkfifo(dir.file(name).c_str(), 0600)) << name;
    }
    ASSERT_TRUE(player.start({"/demofile=\"demo.kslz\""}));
    const ProgramRun r = player.finish(30000);
    EXPECT_EQ(1, r.status) << r.err;
    const std::string all = r.out + r.err + log_text();
    // conf.xml is read before the log opens: its refusal has no log to go to yet.
    for (const char* name : {"init0.xml", "demo.kslz"})
        EXPECT_NE(std::string::npos, all.find(dir.file(name) + " is a FIFO, not a regular file"))
            << name << "\n"
            << all;
    // Nor is conf.xml written back into the FIFO at exit: that would wait for a reader too.
    struct stat st;
    ASSERT_EQ(0, stat(dir.file("conf.xml").c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The Python 2 host is always offered to the engine; the Python 3 host only when not switched off.
// An online-check time in the future is taken back to now.
TEST_F(PlayerProgram, StartupRoadForcesPluginFlagsAndMendsTheOnlineCheckTime) {
    std::ofstream(dir.file("conf.xml")) << "<?xml version=\"1.0\"?>\n<norrand_config lts=\"4102444800\"/>";
    const long long before = static_cast<long long>(time(nullptr));
    const ProgramRun r = run({"/noload_plugin_python27", "/noload_plugin_python37", "/tl=4"});
    EXPECT_EQ(1, r.status) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("Python 3 plugin loading disabled."));
    EXPECT_EQ(std::string::npos, log.find("Python 2 plugin loading disabled."));

    const std::string conf = kstest::read_file(dir.file("conf.xml"));
    const size_t at = conf.find("lts=\"");
    ASSERT_NE(std::string::npos, at) << conf;
    const long long lts = std::atoll(conf.c_str() + at + 5);
    EXPECT_GE(lts, before);
    EXPECT_LE(lts, static_cast<long long>(time(nullptr)));
}

using kstest::pack_demo_folder;

// A scene whose window title names it and whose INIT script, a file of the archive, says it ran.
std::string traced_scene(const std::string& title) {
    return "<norrand><window name=\"w\" title=\"" + title +
           "\" width=\"64\" height=\"48\"/>"
           "<script name=\"init\" run_mode=\"INIT\" filename=\"scripts/init.lua\"/></norrand>";
}

TEST_F(PlayerProgram, DemoFilesAreTakenOnlyInTheKindsThePlayerLoadsAndRefusalsSayWhy) {
    const std::string good = kstest::read_file(
        pack_demo_folder(dir, "good", {{"main.xml", traced_scene("good")}, {"scripts/init.lua", "x = 1"}}));
    std::ofstream(dir.file("scene.xml")) << "<norrand><window name=\"w\"/></norrand>";
    std::ofstream(dir.file("eight.kslz"), std::ios::binary) << "KSLZ" << std::string(4, '\0');
    std::ofstream(dir.file("lower.kslz"), std::ios::binary) << "kslz" << good.substr(4);
    std::ofstream(dir.file("cut.kslz"), std::ios::binary) << good.substr(0, good.size() / 2);
    std::ofstream(dir.file("noise.kslz"), std::ios::binary) << "KSLZ" << std::string(12, '\x01');
    mkdir(dir.file("folder").c_str(), 0755);
    build_archive_key();
    const std::string bad_xml = "<norrand>\n<window name=\"w\">\n</norrand>\n";
    kstest::write_archive(dir.file("badxml.kslz"), {{"main.xml", {bad_xml.begin(), bad_xml.end()}}});

    const std::string not_loaded = "it is not a kind of file the player loads";
    const std::string damaged = "the archive is damaged";
    const struct {
        const char* file;
        std::string reason;
    } cases[] = {
        {"scene.xml", not_loaded},
        {"folder", not_loaded},
        {"eight.kslz", not_loaded},
        {"lower.kslz", not_loaded},
        {"cut.kslz", damaged},
        {"noise.kslz", damaged},
        {"badxml.kslz",
         "main.xml: an end tag does not match the element it closes (XMLElement name=window) at line 2"},
    };
    for (const auto& c : cases) {
        const ProgramRun r = run({std::string("/demofile=\"") + c.file + "\""});
        EXPECT_EQ(1, r.status) << c.file << "\n" << r.err;
        EXPECT_NE(std::string::npos, r.err.find(dir.path() + "/" + c.file + ": " + c.reason + ".")) << r.err;
        EXPECT_NE(std::string::npos, log_text().find("Exit from Kestrun Player.")) << c.file;
    }
}

// A damaged binary scene ends the run as a damaged XML scene does: refused before anything plays, with
// where the data fail and a failure status, instead of the error scene played as a loaded demo.
TEST_F(PlayerProgram, ADamagedBinarySceneIsRefusedAsADamagedXmlSceneIs) {
    const std::string folder = dir.file("binsrc");
    mkdir(folder.c_str(), 0755);
    std::ofstream(folder + "/main.xml") << "<norrand><window name=\"w\" width=\"64\" height=\"48\"/>"
                                           "<script name=\"init\" run_mode=\"INIT\"><raw_data>x = 1"
                                           "</raw_data></script></norrand>";
    const std::string packed = dir.file("packed.kslz");
    const std::string command = std::string(KESTRUN_PACK_PROGRAM) + " --binary " + folder + " " + packed;
    ASSERT_EQ(0, system(command.c_str())) << command;
    build_archive_key();
    std::vector<unsigned char> zip;
    ASSERT_TRUE(read_scrambled_archive_copy(packed.c_str(), zip));
    unsigned size = 0;
    unsigned char* bytes =
        ksc::utils::zip_extract_file_from_memory(zip.data(), unsigned(zip.size()), "main.bin", &size);
    ASSERT_NE(nullptr, bytes);
    const std::vector<unsigned char> whole(bytes, bytes + size);
    ksc::utils::zip_free(bytes);
    ASSERT_GT(whole.size(), 12u + 72u + 184u);
    std::vector<unsigned char> longer = whole;
    longer.insert(longer.end(), 5, 0x55);
    const struct {
        const char* file;
        std::vector<unsigned char> bytes;
        std::string said;
    } cases[] = {
        {"cutbin.kslz", std::vector<unsigned char>(whole.begin(), whole.end() - 4),
         "runs past the end of the data"},
        {"longbin.kslz", longer, "is cut short by the end of the data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        kstest::write_archive(dir.file(c.file), {{"main.bin", c.bytes}});
        const ProgramRun r = run({std::string("/demofile=\"") + c.file + "\"", "/benchmark_max_frames=3"});
        EXPECT_EQ(1, r.status) << r.err;
        EXPECT_NE(std::string::npos,
                  r.err.find(dir.path() + "/" + c.file + ": main.bin: the binary scene is damaged: "))
            << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.said)) << r.err;
        const std::string log = log_text();
        EXPECT_EQ(std::string::npos, log.find("Scene compilation: SUCCESS")) << log;
        EXPECT_EQ(std::string::npos, log.find("INIT execution: OK")) << log;
        EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    }
    // The whole scene still plays.
    kstest::write_archive(dir.file("wholebin.kslz"), {{"main.bin", whole}});
    const ProgramRun r = run({"/demofile=\"wholebin.kslz\"", "/benchmark_max_frames=3"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, log_text().find("Scene compilation: SUCCESS")) << log_text();
}

// The archive holds both scenes; the XML one is played, and its script is read from the archive.
TEST_F(PlayerProgram, APackedDemoPlaysThroughItsXmlSceneWithItsFilesFromTheArchive) {
    const std::string archive =
        pack_demo_folder(dir, "both",
                         {{"main.xml", traced_scene("xml scene")},
                          {"main.bin", "K35T not a scene the XML one must win over"},
                          {"scripts/init.lua", "kz_utils.trace('INIT from the archive')"}});
    rename(dir.file("both").c_str(), dir.file("moved").c_str()); // nothing may be read from the folder
    const ProgramRun r = run({"/demofile=\"both.kslz\"", "/benchmark_max_frames=5"});
    EXPECT_EQ(0, r.status) << r.err;
    expect_in_order(log_text(), {
                                    "Render window (xml scene) initialized",
                                    "Scene compilation: SUCCESS.",
                                    "INIT from the archive",
                                    "Shutdown: archive buffer freed.",
                                });
}

// A script's require finds the demo's own modules before the system's: one named like a module
// LuaSocket installs on the machine, from the archive or from the demo's folder beside it, is the demo's; a
// dotted name is a path from the demo's root, whichever script asks.
TEST_F(PlayerProgram, RequireFindsTheDemosModulesBeforeTheSystems) {
    pack_demo_folder(dir, "shadow",
                     {{"main.xml", traced_scene("shadow")},
                      {"socket.lua", "return {origin = 'the archive'}"},
                      {"scripts/helper.lua", "return {origin = 'scripts/helper.lua'}"},
                      {"scripts/init.lua",
                       "local socket, ltn12 = require('socket'), require('ltn12')\n"
                       "local helper = require('scripts.helper')\n"
                       "kz_utils.trace('socket from ' .. tostring(socket.origin) .. ', ltn12 from ' ..\n"
                       "               tostring(ltn12.origin) .. ', helper from ' .. helper.origin)"}});
    std::ofstream(dir.file("ltn12.lua")) << "return {origin = 'the folder'}";
    const ProgramRun r = run({"/demofile=\"shadow.kslz\"", "/benchmark_max_frames=1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(
        std::string::npos,
        log_text().find("socket from the archive, ltn12 from the folder, helper from scripts/helper.lua"))
        << log_text();
}

// Lua takes zero bytes in a script's text: after a NUL in a comment and one in a string, the code
// runs on, whichever road the text comes by: a member of the archive, the binary scene the packer
// made of it, or a file on the disk that the scene names.
TEST_F(PlayerProgram, AScriptWithNulBytesRunsWholeByEveryRoad) {
    using namespace std::string_literals;
    const std::string init = "-- a comment \0 with a NUL\nlocal s = 'a\0b'\n"
                             "kz_utils.trace('after the NUL, ' .. #s .. ' bytes in s')\n"s;
    ASSERT_EQ(2, std::count(init.begin(), init.end(), '\0'));
    const std::string disk_script = dir.file("on_disk.lua");
    std::ofstream(disk_script, std::ios::binary) << init;
    build_archive_key();
    const std::string disk_scene = "<norrand><window name=\"w\" title=\"disk\" width=\"64\" height=\"48\"/>"
                                   "<script name=\"init\" run_mode=\"INIT\" absolute_path=\"1\" filename=\"" +
                                   disk_script + "\"/></norrand>";
    kstest::write_archive(dir.file("disk.kslz"), {{"main.xml", {disk_scene.begin(), disk_scene.end()}}});
    pack_demo_folder(dir, "member", {{"main.xml", traced_scene("member")}, {"scripts/init.lua", init}});
    const std::string binary = std::string(KESTRUN_PACK_PROGRAM) + " --binary " + dir.file("member") + " " +
                               dir.file("binary.kslz") + " >/dev/null";
    ASSERT_EQ(0, kstest::run_command(binary)) << binary;
    for (const char* demo : {"member.kslz", "binary.kslz", "disk.kslz"}) {
        const ProgramRun r = run({std::string("/demofile=\"") + demo + "\"", "/benchmark_max_frames=3"});
        EXPECT_EQ(0, r.status) << demo << "\n" << r.err;
        EXPECT_NE(std::string::npos, log_text().find("after the NUL, 3 bytes in s")) << demo << "\n"
                                                                                     << log_text();
    }
}

// The sample demos the build packs: each loads, compiles (its shaders come from the archive) and
// runs its INIT script; the benchmark scene takes its mesh count from the command line.
TEST_F(PlayerProgram, TheSampleDemosLoadCompileAndRunTheirInitScripts) {
    struct Case {
        const char* archive;
        const char* option; // null: none
        const char* title;
        const char* init_line;
    };
    const Case cases[] = {
        {"hello.kslz", nullptr, "Kestrun - hello", "hello: INIT - a lit box turning"},
        {"boxes.kslz", "/boxes_count=7", "Kestrun - boxes", "boxes: INIT - 7 meshes of 32 triangles"},
        {"vector.kslz", nullptr, "Kestrun - vector", "vector: INIT - a lit box under a vector overlay"},
        {"rtt.kslz", nullptr, "Kestrun - rtt",
         "rtt: INIT - a box rendered to a texture, then post-processed"},
        {"text.kslz", nullptr, "Kestrun - text", "text: INIT - two fonts in 2D and 3D"},
        {"scene.kslz", nullptr, "Kestrun - scene",
         "scene: INIT - model loaded, sparks, a path of 64 points, sky box loaded"},
        {"ui.kslz", nullptr, "Kestrun - ui", "ui: INIT - a lit box under a UI panel"},
        {"plots.kslz", nullptr, "Kestrun - plots and gizmos",
         "plots: INIT - every plot and gizmo over a lit box"},
        {"editors.kslz", nullptr, "Kestrun - editors", "editors: INIT - text, memory and node editors"},
    };
    for (const Case& c : cases) {
        std::ifstream in(std::string(KESTRUN_DEMOS_DIR "/") + c.archive, std::ios::binary);
        ASSERT_TRUE(in.good()) << "the build packs the sample demos: " << c.archive;
        std::ofstream(dir.file(c.archive), std::ios::binary) << in.rdbuf();
        std::vector<std::string> args = {std::string("/demofile=\"") + c.archive + "\"",
                                         "/benchmark_max_frames=5"};
        if (c.option) args.push_back(c.option);
        const ProgramRun r = run(args);
        EXPECT_EQ(0, r.status) << c.archive << "\n" << r.err;
        // Every element, attribute and argument the samples use is known to the reader.
        EXPECT_EQ(std::string::npos, r.err.find("main.xml:")) << c.archive << "\n" << r.err;
        EXPECT_EQ(std::string::npos, r.err.find(" is wanted, so ")) << c.archive << "\n" << r.err;
        expect_in_order(log_text(), {std::string("Render window (") + c.title + ") initialized",
                                     "Scene compilation: SUCCESS.", c.init_line});
    }
}

// A scripted draw asks GLX nothing: the renderer knows the context its thread made current, where
// GLX's query of the current context costs a system call (the dispatch library's fork check). The
// benchmark scene drawing 1,000 meshes queries it hardly more than the same scene drawing one, over
// the same 20 frames.
TEST_F(PlayerProgram, ScriptedDrawsDoNotQueryTheCurrentGlxContext) {
    std::ifstream in(KESTRUN_DEMOS_DIR "/boxes.kslz", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream(dir.file("boxes.kslz"), std::ios::binary) << in.rdbuf();
    player.preload(KSTEST_GLX_CURRENT_CONTEXT_CALLS);
    const std::string counted = dir.file("glx_calls.txt");
    player.set_environment("KSTEST_GLX_CALLS_FILE", counted);
    long long calls[2] = {-1, -1};
    const int meshes[2] = {1, 1000};
    const int frames = 20;
    for (int i = 0; i < 2; ++i) {
        remove(counted.c_str());
        const ProgramRun r =
            run({"/demofile=\"boxes.kslz\"", "/benchmark_max_frames=" + std::to_string(frames),
                 "/boxes_count=" + std::to_string(meshes[i])});
        ASSERT_EQ(0, r.status) << r.err;
        const std::string text = kstest::read_file(counted);
        ASSERT_FALSE(text.empty()) << "the preloaded counter wrote nothing";
        calls[i] = atoll(text.c_str());
    }
    player.preload("");
    const double draws = double(meshes[1] - meshes[0]) * frames;
    EXPECT_LT(double(calls[1] - calls[0]), draws / 100)
        << calls[0] << " queries with " << meshes[0] << " mesh, " << calls[1] << " with " << meshes[1];
}

// A first run as the build leaves the player: no start-up file is reported missing, and without
// /glinfo the log holds the quick OpenGL information and exactly the seven limits, in their order.
TEST_F(PlayerProgram, AFreshRunReportsNoStartupFileAndLogsTheQuickOpenGlInformation) {
    std::ifstream in(KESTRUN_DEMOS_DIR "/hello.kslz", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream(dir.file("hello.kslz"), std::ios::binary) << in.rdbuf();
    const ProgramRun r = run({"/demofile=\"hello.kslz\"", "/benchmark_max_frames=3"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.out.find("init0")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("unable to open")) << r.out;

    const std::string log = log_text();
    expect_in_order(log,
                    {"Quick OpenGL information (use /glinfo for more limits):\n", "\tGL_RENDERER: llvmpipe",
                     "\tGL_VENDOR: ", "\tGL_VERSION: ", "\tGL_SHADING_LANGUAGE_VERSION: ",
                     "\tOpenGL version detected: ", "\tOpenGL extensions: ", "\tOpenGL hardware limits:\n"});
    const size_t extensions = log.find("\tOpenGL extensions: ");
    ASSERT_NE(std::string::npos, extensions);
    EXPECT_GT(std::atoi(log.c_str() + extensions + 21), 0);
    std::vector<std::string> limits;
    for (size_t at = log.find("\t  GL_"); at != std::string::npos; at = log.find("\t  GL_", at + 1))
        limits.push_back(log.substr(at + 3, log.find(':', at) - at - 3));
    const std::vector<std::string> expected = {"GL_MAX_VERTEX_ATTRIBS",
                                               "GL_MAX_VERTEX_UNIFORM_COMPONENTS",
                                               "GL_MAX_FRAGMENT_UNIFORM_COMPONENTS",
                                               "GL_MAX_TEXTURE_SIZE",
                                               "GL_MAX_VIEWPORT_DIMS",
                                               "GL_MAX_TEXTURE_IMAGE_UNITS",
                                               "GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS"};
    EXPECT_EQ(expected, limits);
}

// An init0.xml that is there but cannot be read, whatever stands at its name, is named once on
// standard error with why and what the run goes on with, as conf.xml is; the run goes on. A sound one
// is read without a word, and a FIFO does not hold the start.
TEST_F(PlayerProgram, AnInit0XmlThatCannotBeReadIsNamedOnStandardErrorWithWhy) {
    pack_demo_folder(dir, "plain", {{"main.xml", traced_scene("plain")}, {"scripts/init.lua", "x = 1"}});
    const std::string path = dir.file("init0.xml");
    const std::string sound = "<?xml version=\"1.0\"?>\n<kestrun_init width=\"400\" height=\"300\"/>";
    std::string noise(4096, '\0');
    unsigned seed = 12345;
    for (char& c : noise)
        c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    const auto text = [&path](const std::string& content) {
        return [&path, content] { std::ofstream(path, std::ios::binary) << content; };
    };
    struct Case {
        const char* state;
        std::function<void()> make;
        std::string why; // what the message says after the file's name
    };
    const Case cases[] = {
        {"empty", text(""), "XML init0 file parser ERROR - "},
        {"a missing quote", text("<kestrun_init width=\"400 height=\"300\"/>"),
         "XML init0 file parser ERROR - "},
        {"a duplicate attribute", text("<kestrun_init width=\"400\" width=\"400\" height=\"300\"/>"),
         "XML init0 file parser ERROR - "},
        {"random bytes", text(noise), "XML init0 file parser"},
        {"a folder", [&path] { mkdir(path.c_str(), 0755); },
         "Configuration file - the file " + path + " is a folder"},
        {"a FIFO", [&path] { mkfifo(path.c_str(), 0600); },
         "Configuration file - the file " + path + " is a FIFO"},
        {"a link to /dev/zero", [&path] { EXPECT_EQ(0, symlink("/dev/zero", path.c_str())); },
         "Configuration file - the file " + path + " is a device"},
        {"100 MB",
         [&path] {
             std::ofstream(path).close();
             EXPECT_EQ(0, truncate(path.c_str(), 100 << 20));
         },
         "Configuration file - the file " + path + " holds 104857600 bytes, more than the 262144 taken"},
        {"unreadable",
         [&] {
             text(sound)();
             chmod(path.c_str(), 0);
         },
         "Configuration file - unable to open the file " + path + " (Permission denied)"},
    };
    player.obey_file_modes();
    const std::string named = "The start-up file " + path +
                              " cannot be read, so the run goes on with the defaults, conf.xml and the "
                              "command line: ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        std::filesystem::remove(path);
        c.make();
        const ProgramRun r = run({"/demofile=\"plain.kslz\"", "/benchmark_max_frames=1"});
        EXPECT_EQ(0, r.status) << r.err;
        const size_t at = r.err.find(named);
        ASSERT_NE(std::string::npos, at) << r.err;
        EXPECT_EQ(at + named.size(), r.err.find(c.why, at)) << r.err;
        EXPECT_EQ(std::string::npos, r.err.find(named, at + 1)) << r.err;
    }
    std::filesystem::remove(path);
    text(sound)();
    const ProgramRun r = run({"/demofile=\"plain.kslz\"", "/benchmark_max_frames=1"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("init0.xml")) << r.err;
}

// A benchmark run of the sample demo hello: it ends on its own, appends its score line and leaves an
// end screenshot whose middle shows the box over the clear colour of the corners.
TEST_F(PlayerProgram, AHelloBenchmarkRunScoresAndItsEndScreenshotShowsTheBox) {
    std::ifstream in(KESTRUN_DEMOS_DIR "/hello.kslz", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream(dir.file("hello.kslz"), std::ios::binary) << in.rdbuf();
    const ProgramRun r = run({"/demofile=\"hello.kslz\"", "/benchmark_duration_ms=1500",
                              "/benchmark_log_score", "/screenshot_at_demo_end"});
    ASSERT_EQ(0, r.status) << r.err;
    const std::string scores = kstest::read_file(dir.file("_kestrun_scores.csv"));
    EXPECT_EQ(0u, scores.find("DemoName,")) << scores;
    EXPECT_NE(std::string::npos, scores.find("\n\"Kestrun - hello\",")) << scores;

    const kstest::Picture shot = player.end_screenshot();
    ASSERT_EQ(800, shot.width);
    ASSERT_EQ(480, shot.height);
    auto rgb = [&](int x, int y) {
        const kstest::Picture::Rgb p = shot.at(x, y);
        return std::vector<int>{p.r, p.g, p.b};
    };
    // The clear colour (0.12, 0.14, 0.18) in the corners, the lit box in the middle.
    for (const auto& corner : {rgb(4, shot.height - 5), rgb(shot.width - 5, 4)}) {
        EXPECT_NEAR(31, corner[0], 3);
        EXPECT_NEAR(36, corner[1], 3);
        EXPECT_NEAR(46, corner[2], 3);
    }
    const std::vector<int> middle = rgb(shot.width / 2, shot.height / 2);
    EXPECT_GT(std::abs(middle[0] - 31) + std::abs(middle[1] - 36) + std::abs(middle[2] - 46), 60)
        << middle[0] << "," << middle[1] << "," << middle[2];
}

// What the dynamic loader finds for each library of this build that `binary` needs: "name path"
// lines, from ldd with no LD_LIBRARY_PATH; "name not found" for one it cannot find.
std::vector<std::string> own_libraries_found(const std::string& binary) {
    std::vector<std::string> found;
    std::string listing;
    kstest::command_output("env -u LD_LIBRARY_PATH ldd '" + binary + "' 2>&1", &listing);
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        char name[256] = {0}, path[4000] = {0};
        if (sscanf(line.c_str(), " %255s => %3999s", name, path) == 2 && strncmp(name, "libks", 5) == 0)
            found.push_back(std::string(name) + " " +
                            std::filesystem::path(path).lexically_normal().string());
    }
    return found;
}

// The program, the packer, the libraries and the video plug-in copied out of the build, and the
// build's libraries out of their search (no LD_LIBRARY_PATH, nothing in their RUNPATH names the
// build): each binary finds the copies beside itself, and the copied player plays hello with them.
TEST_F(PlayerProgram, ACopiedBinFolderRunsOnItsOwnLibrariesAndPlaysHello) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(KESTRUN_PLAYER_PROGRAM).parent_path();
    const std::string ksc = dir.file("libksc_arm_x32.so"), ksl = dir.file("libksl_arm_x32.so");
    for (const std::string& library : {ksc, ksl}) {
        unlink(library.c_str()); // the fixture's link to the build's library
        fs::copy_file(bin / fs::path(library).filename(), library);
    }
    fs::copy_file(KESTRUN_PACK_PROGRAM, dir.file("kestrun-pack"));
    fs::copy(bin / "dylibs", dir.file("dylibs"), fs::copy_options::recursive);
    struct Case {
        const char* binary;
        std::vector<std::string> found;
    };
    const Case cases[] = {
        {"kestrun", {"libksl_arm_x32.so " + ksl, "libksc_arm_x32.so " + ksc}},
        {"kestrun-pack", {"libksl_arm_x32.so " + ksl, "libksc_arm_x32.so " + ksc}},
        {"libksl_arm_x32.so", {"libksc_arm_x32.so " + ksc}},
        {"libksc_arm_x32.so", {}},
        {"dylibs/plugin_ksc_ffmpeg_x32.so", {"libksc_arm_x32.so " + ksc}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> found = own_libraries_found(dir.file(c.binary));
        std::vector<std::string> expected = c.found;
        std::sort(found.begin(), found.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, found) << c.binary;
    }

    std::ifstream in(KESTRUN_DEMOS_DIR "/hello.kslz", std::ios::binary);
    ASSERT_TRUE(in.good());
    std::ofstream(dir.file("hello.kslz"), std::ios::binary) << in.rdbuf();
    ASSERT_TRUE(
        player.start({"/demofile=\"hello.kslz\"", "/benchmark_max_frames=5", "/screenshot_at_demo_end"}));
    // Once the program runs (not the test's fork of itself), the engine library it mapped.
    const std::string proc = "/proc/" + std::to_string(player.pid());
    std::string maps;
    EXPECT_TRUE(kstest::wait_until([&] {
        std::error_code error;
        if (fs::read_symlink(proc + "/exe", error) != fs::path(dir.file("kestrun"))) return false;
        maps = kstest::read_file(proc + "/maps");
        return maps.find("libksl_arm_x32.so") != std::string::npos;
    }));
    EXPECT_NE(std::string::npos, maps.find(ksl)) << maps;
    EXPECT_EQ(std::string::npos, maps.find((bin / "libksl_arm_x32.so").string())) << maps;
    const ProgramRun r = player.finish();
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, log_text().find("Scene compilation: SUCCESS.")) << log_text();
    EXPECT_EQ(800, player.end_screenshot().width);
}

// The pixels of the one end screenshot in the test's directory, which is then removed.
std::string take_end_screenshot_pixels(const kstest::TempDir& dir) {
    const std::string path = kstest::end_screenshot_file(dir);
    if (path.empty()) return "";
    const std::string bmp = kstest::read_file(path);
    remove(path.c_str());
    uint32_t offset = 0;
    if (bmp.size() < 54) return "";
    memcpy(&offset, bmp.data() + 10, 4);
    return offset < bmp.size() ? bmp.substr(offset) : "";
}

// hello packed as a binary scene plays the picture its XML scene plays: the binary scene carries
// the shader stages the XML scene names as files. The box is held at one angle so that the two
// end screenshots can be compared pixel for pixel.
TEST_F(PlayerProgram, HelloPackedAsABinarySceneEndsOnTheScreenshotOfItsXmlScene) {
    namespace fs = std::filesystem;
    const std::string folder = dir.file("hello");
    fs::copy(KESTRUN_DEMOS_SOURCE_DIR "/hello", folder, fs::copy_options::recursive);
    std::string frame = kstest::read_file(folder + "/scripts/frame.lua");
    const std::string clock = "kz_utils.get_elapsed_time()";
    ASSERT_NE(std::string::npos, frame.find(clock));
    frame.replace(frame.find(clock), clock.size(), "1.0");
    std::ofstream(folder + "/scripts/frame.lua") << frame;

    std::string pixels[2];
    for (int binary = 0; binary < 2; ++binary) {
        const std::string archive = dir.file(binary ? "hello_bin.kslz" : "hello_xml.kslz");
        const std::string command = std::string(KESTRUN_PACK_PROGRAM) + (binary ? " --binary " : " ") +
                                    folder + " " + archive + " >/dev/null";
        ASSERT_EQ(0, kstest::run_command(command)) << command;
        const ProgramRun r = run({"/demofile=\"" + archive + "\"", "/demofile_abs_path=1",
                                  "/benchmark_max_frames=3", "/screenshot_at_demo_end"});
        ASSERT_EQ(0, r.status) << r.err;
        EXPECT_NE(std::string::npos, log_text().find("Scene compilation: SUCCESS.")) << log_text() << r.err;
        pixels[binary] = take_end_screenshot_pixels(dir);
        ASSERT_GT(pixels[binary].size(), 800u * 480u * 3u) << "one end screenshot of the window";
    }
    ASSERT_EQ(pixels[0].size(), pixels[1].size());
    size_t differing = 0;
    for (size_t i = 0; i < pixels[0].size(); ++i)
        differing += pixels[0][i] != pixels[1][i];
    EXPECT_EQ(0u, differing) << "bytes of the binary scene's screenshot that differ from the XML scene's";
}

} // namespace

namespace {

// A newcomer's mistakes in the scene and on the command line: the run goes on as it always did, and
// standard error names each mistake where it was made, once.
TEST_F(PlayerProgram, ANewcomersMistakesAreNamedOnStandardErrorWhereTheyWereMade) {
    using namespace std::string_literals;
    build_archive_key();
    // A window (line 2), the body (from line 3) and a script that runs, as a scene without one fails.
    auto scene = [](const std::string& body, const std::string& window = " title=\"Mistakes\" width=\"64\"") {
        return "<norrand>\n<window name=\"w\" height=\"48\"" + window + "/>\n" + body +
               "<script name=\"init\" run_mode=\"INIT\"><raw_data>x = 1</raw_data></script>\n</norrand>\n";
    };
    const std::string fine = scene("");
    struct Case {
        std::string xml;
        std::vector<std::string> args;
        int status;
        std::vector<std::string> said;
    };
    const std::string abs = dir.file("mistake.kslz");
    const Case cases[] = {
        {scene("<scirpt name=\"s\" run_mode=\"INIT\"/>\n"),
         {},
         0,
         {"main.xml:3: unknown element <scirpt>, so it is skipped (did you mean `script`?)"}},
        {scene("<gpu_program name=\"p\" filename_fs=\"a.frag\"/>\n"),
         {},
         0,
         {"main.xml:3: <gpu_program> has no attribute filename_fs, so it is ignored (did you mean "
          "`filename_"}},
        {scene("", " width=\"wide\""),
         {},
         0,
         {"main.xml:2: <window> width=\"wide\" is not a whole number, so it is ignored"}},
        {scene("<script name=\"s\"><raw_data>x = 1</raw_data></script>\n"),
         {},
         0,
         {"main.xml:3: <script> s has no run_mode, so it runs only when a script asks for it"}},
        {scene("<script name=\"s\" run_mode=\"Init\"><raw_data>x = 1</raw_data></script>\n"),
         {},
         0,
         {"main.xml:3: <script> run_mode=\"Init\" is none of INIT, FRAME", "(did you mean `INIT`?)"}},
        {scene("<script name=\"t\" run_mode=\"INIT\"><raw_data>x = 1</raw_data></script>\n"
               "<script name=\"t\" run_mode=\"INIT\"><raw_data>x = 2</raw_data></script>\n"),
         {},
         0,
         {"main.xml:4: a second <script> named t: the first, at line 3, is the one found by that name"}},
        {scene("", " title=\"caf\xe9\""),
         {},
         0,
         {"main.xml:2: the byte 0xE9 in <window> attribute title is not UTF-8"}},
        // A UTF-16 surrogate encoded as UTF-8 is no UTF-8, and a comment is named as the place.
        {scene("<!-- \xed\xa0\x80 -->\n"), {}, 0, {"main.xml:3: the byte 0xED in a comment is not UTF-8"}},
        // Numbers beyond an int are said, as a 1 that asks for a newer player is.
        {"<norrand required_version_major=\"100000000000000000000000\" "
         "required_version_minor=\"4294967296\">\n"
         "<window name=\"w\" width=\"64\" height=\"48\"/>\n"
         "<script name=\"init\" run_mode=\"INIT\"><raw_data>x = 1</raw_data></script>\n</norrand>\n",
         {},
         0,
         {"main.xml:1: <norrand> required_version_major=\"100000000000000000000000\" is out of range (a "
          "whole "
          "number from -2147483648 to 2147483647), so it is ignored",
          "main.xml:1: <norrand> required_version_minor=\"4294967296\" is out of range"}},
        // The parser stops at a NUL byte and blames the element left open lines before it.
        {scene("<!-- 3 -->\n<!-- 4 -->\n<!-- 5 -->\n \0\n"s),
         {},
         1,
         {"main.xml: the text holds a NUL byte, which XML does not allow at line 6"}},
        {fine,
         {"/benchmark_max_frame=50"},
         0,
         {"The argument /benchmark_max_frame=50 is no option of the player: did you mean "
          "/benchmark_max_frames?"}},
        {fine,
         {"mistake.kslz"},
         0,
         {"The argument mistake.kslz is no option of the player: options start with /"}},
        // What a shell leaves of /demofile="<path>" is read as the path.
        {fine, {"/demofile=" + abs, "/demofile_abs_path=1"}, 0, {}},
        {fine,
         {"/demofile=\"" + abs + "\""},
         1,
         {"(the path " + abs +
          " is read from the player's folder: add /demofile_abs_path=1 to use it as given)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml + (c.args.empty() ? "" : c.args[0]));
        kstest::write_archive(abs, {{"main.xml", {c.xml.begin(), c.xml.end()}}});
        std::vector<std::string> args = c.args;
        if (args.empty() || args[0].find("/demofile") != 0) args.push_back("/demofile=\"mistake.kslz\"");
        args.push_back("/benchmark_max_frames=3");
        const ProgramRun r = run(args);
        EXPECT_EQ(c.status, r.status) << r.err;
        for (const std::string& said : c.said) {
            const size_t at = r.err.find(said);
            EXPECT_NE(std::string::npos, at) << said << "\n" << r.err;
            if (at != std::string::npos) {
                EXPECT_EQ(std::string::npos, r.err.find(said, at + 1)) << "said once";
            }
        }
        if (c.said.empty()) {
            EXPECT_EQ(std::string::npos, r.err.find("main.xml:")) << r.err;
        }
    }
}

} // namespace

// Fifty mistakes newcomers make (scene XML, Lua scripts, GPU programs, resources, packing and the
// command line), each played through the real player or packer in a short benchmark run: standard
// error names the file, the line where there is one and the cause; the run ends by itself; the exit
// status says a failure as a failure. Mistakes that leave the run going share one start.
namespace newcomer_mistakes {

using kstest::ProgramRun;

struct Mistake {
    const char* what;
    std::vector<std::string> said; // each on standard error, in any order
};

// One player start: the demo's members (main.xml first), files beside the player, the arguments
// (/demofile of the demo and a frame limit are added when no /demofile or limit is given) and the
// exit status.
struct Start {
    const char* name;
    std::vector<std::pair<std::string, std::string>> members;
    std::vector<std::pair<std::string, std::string>> disk;
    std::vector<std::string> args;
    int status;
    std::vector<Mistake> mistakes;
};

const char* const VS = "#version 150\nin vec3 gxl3d_Position;\nvoid main() { gl_Position = "
                       "vec4(gxl3d_Position, 1.0); }\n";
const char* const FS = "#version 150\nuniform vec4 colour;\nout vec4 frag_color;\nvoid main() { frag_color = "
                       "colour; }\n";

// A scene of one window (line 2), then `body` from line 3, and an INIT script from init.lua.
std::string scene(const std::string& body, const std::string& window = "title=\"Mistakes\" width=\"64\"") {
    return "<norrand>\n<window name=\"w\" height=\"48\" " + window + "/>\n" + body +
           "<script name=\"init\" run_mode=\"INIT\" filename=\"init.lua\"/>\n</norrand>\n";
}

std::vector<std::pair<std::string, std::string>>
demo(const std::string& xml, const std::string& init,
     std::vector<std::pair<std::string, std::string>> more = {}) {
    more.insert(more.begin(), {{"main.xml", xml}, {"init.lua", init}});
    return more;
}

class NewcomerMistakes : public kstest::PlayerProgramTest {
protected:
    ProgramRun play(const Start& s) {
        std::vector<std::pair<std::string, std::vector<unsigned char>>> members;
        for (const auto& m : s.members)
            members.push_back({m.first, {m.second.begin(), m.second.end()}});
        if (!members.empty()) kstest::write_archive(dir.file(std::string(s.name) + ".kslz"), members);
        for (const auto& f : s.disk)
            std::ofstream(dir.file(f.first), std::ios::binary) << f.second;
        std::vector<std::string> args = s.args;
        bool demofile = false, limit = false;
        for (const std::string& a : args) {
            demofile = demofile || a.find("/demofile=") == 0;
            limit = limit || a.find("/benchmark_") == 0;
        }
        if (!demofile) args.push_back(std::string("/demofile=\"") + s.name + ".kslz\"");
        if (!limit) args.push_back("/benchmark_max_frames=3");
        // A hang is the one verdict the clock gives: far beyond any run of a few frames.
        return player.run(args);
    }

    // The packer on `args`: its exit status and standard error.
    std::pair<int, std::string> pack(const std::string& args) {
        const std::string command =
            std::string(KESTRUN_PACK_PROGRAM) + " " + args + " >/dev/null 2>" + dir.file("pack_err.txt");
        const int status = kstest::run_command(command);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, kstest::read_file(dir.file("pack_err.txt"))};
    }
};

void expect_said(const std::string& err, const Mistake& m) {
    SCOPED_TRACE(m.what);
    for (const std::string& said : m.said)
        EXPECT_NE(std::string::npos, err.find(said)) << said << "\n" << err;
}

TEST_F(NewcomerMistakes, EachIsNamedWhereItWasMadeAndNoneHangsOrPassesForSuccess) {
    build_archive_key();
    const std::string ok_init = "x = 1\n";
    const std::string abs = dir.file("fine.kslz");
    const Start starts[] = {
        // ---- The scene file: warnings, the run goes on ----
        {"scene",
         demo(scene("<scirpt name=\"s\" run_mode=\"INIT\"/>\n"                                   // 3
                    "<gpu_program name=\"p\" filename_vs=\"a.vert\" filename_fs=\"a.frag\"/>\n"  // 4
                    "<script name=\"n\"><raw_data>y = 1</raw_data></script>\n"                   // 5
                    "<script name=\"m\" run_mode=\"Init\"><raw_data>y = 2</raw_data></script>\n" // 6
                    "<script name=\"t\" run_mode=\"INIT\"><raw_data>y = 3</raw_data></script>\n" // 7
                    "<script name=\"t\" run_mode=\"INIT\"><raw_data>y = 4</raw_data></script>\n" // 8
                    "<texture name=\"tex\" filename=\"missing.png\"/>\n",                        // 9
                    "title=\"caf\xe9\" width=\"wide\""),
              ok_init, {{"a.vert", VS}}),
         {},
         {},
         3,
         {{"an unknown element", {"main.xml:3: unknown element <scirpt>", "(did you mean `script`?)"}},
          {"an unknown attribute",
           {"main.xml:4: <gpu_program> has no attribute filename_fs", "did you mean"}},
          {"a value not of its type", {"main.xml:2: <window> width=\"wide\" is not a whole number"}},
          {"a script without run_mode", {"main.xml:5: <script> n has no run_mode"}},
          {"a run_mode in the wrong case",
           {"main.xml:6: <script> run_mode=\"Init\"", "(did you mean `INIT`?)"}},
          {"two nodes of one kind with one name", {"main.xml:8: a second <script> named t"}},
          {"a byte that is not UTF-8",
           {"main.xml:2: the byte 0xE9 in <window> attribute title is not UTF-8"}},
          {"a texture file that is missing", {"missing.png"}}}},
        {"brokentex",
         demo(scene("<texture name=\"tex\" filename=\"broken.png\"/>\n"), ok_init,
              {{"broken.png", "not a picture"}}),
         {},
         {},
         3,
         {{"a texture file that is not a picture", {"broken.png"}}}},
        {"malformed",
         demo("<norrand>\n<window name=\"w\" width=\"64\" height=\"48\">\n</norrand>\n", ok_init),
         {},
         {},
         1,
         {{"an element left open", {"main.xml: an end tag does not match", "at line 2"}}}},
        {"root",
         demo("<demo>\n<window name=\"w\" width=\"64\" height=\"48\"/>\n</demo>\n", ok_init),
         {},
         {},
         1,
         {{"a root element of another name", {"<demo>", "<norrand>"}}}},
        {"newer",
         demo("<norrand required_version_major=\"9\" required_version_minor=\"1\">\n"
              "<window name=\"w\" width=\"64\" height=\"48\"/>\n"
              "<script name=\"init\" run_mode=\"INIT\" filename=\"init.lua\"/>\n</norrand>\n",
              ok_init),
         {},
         {},
         0,
         {{"a scene for a newer player",
           {"main.xml:1: <norrand> requires player version 9.1.x.x and this player is 0.46.0.0"}}}},
        {"nostage",
         demo(scene("<gpu_program name=\"empty\"/>\n"), ok_init),
         {},
         {},
         0,
         {{"a GPU program with no stage", {"GPU program empty has no stage"}}}},
        {"noscript",
         demo(scene("<script name=\"s\" run_mode=\"FRAME\" filename=\"frame.lua\"/>\n"), ok_init),
         {},
         {},
         3,
         {{"a script file that is not in the demo", {"frame.lua"}}}},
        // ---- Lua scripts ----
        {"syntax",
         demo(scene(""), "x = = 1\n"),
         {},
         {},
         3,
         {{"a syntax error", {"init.lua\"]:1:", "unexpected symbol"}}}},
        {"nilindex",
         demo(scene("<script name=\"f\" run_mode=\"FRAME\" filename=\"frame.lua\"/>\n"), ok_init,
              {{"frame.lua", "local a = 1\nkz_object.render(no_such.mesh)\n"}}),
         {},
         {},
         3,
         {{"indexing a nil global in FRAME",
           {"frame.lua\"]:2:", "attempt to index a nil value", "traceback"}}}},
        {"errortable",
         demo(scene(""), "\nerror({code = 42})\n"),
         {},
         {},
         3,
         {{"an error whose value is a table", {"init.lua", "(error object is a table value)"}}}},
        {"loopinit",
         demo(scene(""), "local n = 0\nwhile true do n = n + 1 end\n"),
         {},
         {"/benchmark_duration_ms=1500"},
         3,
         {{"an endless loop in INIT", {"init.lua\"]:2:", "script interrupted"}}}},
        {"loopframe",
         demo(scene("<script name=\"f\" run_mode=\"FRAME\" filename=\"frame.lua\"/>\n"), ok_init,
              {{"frame.lua", "\n\nwhile true do end\n"}}),
         {},
         {"/benchmark_duration_ms=1500"},
         3,
         {{"a FRAME that never returns", {"frame.lua\"]:3:", "script interrupted"}}}},
        {"require",
         demo(scene(""), "local m = require('helpers')\n"),
         {},
         {},
         3,
         {{"a require of a module the demo lacks", {"init.lua\"]:1:", "module 'helpers' not found"}}}},
        {"callnil",
         demo(scene(""), "\nkz_camera.bnd(1)\n"),
         {},
         {},
         3,
         {{"an entry that does not exist", {"init.lua\"]:2:", "bnd"}}}},
        {"arguments",
         demo(scene(""),
              "mesh = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"      // 1
              "cam = kz_camera.create_persp(60, 1, 1, 100)\n"      // 2
              "kz_camera.bind()\n"                                 // 3
              "kz_camera.bind(nil)\n"                              // 4
              "kz_camera.bind(mesh)\n"                             // 5
              "kz_camera.set_position(cam, 'left', 0, 0)\n"        // 6
              "kz_texture.create_from_file()\n"                    // 7
              "kz_imgui.frame_begin(64, 48, 0, 0, 0, 0, 0.01)\n"), // 8
         {},
         {},
         0,
         {{"a missing argument", {"init.lua\"]:3: kz_camera.bind: argument 1 is missing"}},
          {"nil where an id is wanted", {"init.lua\"]:4: kz_camera.bind: argument 1 is nil"}},
          {"an id of another kind", {"init.lua\"]:5: kz_camera.bind: argument 1 is the id", "of a mesh"}},
          {"a string where a number is wanted",
           {"init.lua\"]:6: kz_camera.set_position: argument 2 is the string"}},
          {"a missing argument to a hand-written entry",
           {"init.lua\"]:7: kz_texture.create_from_file: argument 1 is missing"}},
          {"a UI call before its init",
           {"init.lua\"]:8: kz_imgui.frame_begin called while the UI is not started"}}}},
        {"wrongkinds",
         demo(scene(""),
              "mesh = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"             // 1
              "kz_texture.bind(mesh, 0)\n"                                // 2
              "kz_gpu_program.bind(mesh)\n"                               // 3
              "kz_render_target.bind(mesh)\n"                             // 4
              "pcall(kz_camera.bind, mesh)\n"                             // 5
              "pcall(kz_imgui.frame_begin, 64, 48, 0, 0, 0, 0, 0.01)\n"), // 6
         {},
         {},
         0,
         {{"a mesh's id to a texture bind",
           {"init.lua\"]:2: kz_texture.bind: argument 1 is the id",
            "of a mesh, where the id of a texture is"}},
          {"a mesh's id to a program bind",
           {"init.lua\"]:3: kz_gpu_program.bind: argument 1 is the id",
            "of a mesh, where the id of a gpu_program is"}},
          {"a mesh's id to a render target bind",
           {"init.lua\"]:4: kz_render_target.bind: argument 1 is the id",
            "of a mesh, where the id of a render_target is"}},
          {"a mistake through pcall", {"init.lua\"]:5: kz_camera.bind: argument 1 is the id"}},
          {"a UI call through pcall before its init",
           {"init.lua\"]:6: kz_imgui.frame_begin called while the UI is not started"}}}},
        {"uiscope",
         demo(scene("<script name=\"f\" run_mode=\"FRAME\" filename=\"frame.lua\"/>\n"), "kz_imgui.init()\n",
              {{"frame.lua", "kz_imgui.frame_begin(64, 48, 0, 0, 0, 0, 0.01)\n"
                             "kz_imgui.window_begin('Panel', 30, 20, 0, 0, 0, 0, 0)\n"
                             "kz_imgui.frame_end()\n"}}),
         {},
         {},
         0,
         {{"a UI window begun and never ended", {"a frame ended with", "kz_imgui.window_begin(\"Panel\")"}}}},
        {"module",
         demo(scene(""), "\n\nkz_Camera.bind(0)\n"),
         {},
         {},
         3,
         {{"a module name in the wrong case", {"init.lua\"]:3:", "kz_Camera"}}}},
        // ---- GPU programs ----
        {"compile",
         demo(scene("<gpu_program name=\"prog\" filename_vs=\"a.vert\" filename_ps=\"a.frag\"/>\n"), ok_init,
              {{"a.vert", VS}, {"a.frag", "#version 150\nout vec4 c;\nvoid main() { c = colour; }\n"}}),
         {},
         {},
         3,
         {{"an undeclared name in a fragment shader", {"prog", "Pixel shader", "a.frag", "colour"}}}},
        {"version",
         demo(scene("<gpu_program name=\"prog\" filename_vs=\"a.vert\" filename_ps=\"a.frag\"/>\n"), ok_init,
              {{"a.vert", "#version 460\nvoid main() {}\n"}, {"a.frag", "#version 460\nvoid main() {}\n"}}),
         {},
         {},
         3,
         {{"two stages on a version the driver lacks", {"Vertex shader (a.vert)", "Pixel shader (a.frag)"}}}},
        {"link",
         demo(scene("<gpu_program name=\"prog\" filename_vs=\"a.vert\" filename_ps=\"a.frag\"/>\n"), ok_init,
              {{"a.vert", VS}, {"a.frag", "#version 150\nout vec4 c;\nvoid notmain() { c = vec4(1.0); }\n"}}),
         {},
         {},
         3,
         {{"a fragment shader without main", {"prog", "link"}}}},
        {"shaderfile",
         demo(scene("<gpu_program name=\"prog\" filename_vs=\"a.vert\" filename_ps=\"gone.frag\"/>\n"),
              ok_init, {{"a.vert", VS}}),
         {},
         {},
         3,
         {{"a shader file that is not in the demo", {"gone.frag"}}}},
        {"uniform",
         demo(scene("<gpu_program name=\"prog\" filename_vs=\"a.vert\" filename_ps=\"a.frag\"/>\n"
                    "<script name=\"f\" run_mode=\"FRAME\" filename=\"frame.lua\"/>\n"),
              ok_init,
              {{"a.vert", VS},
               {"a.frag", FS},
               {"frame.lua", "local p = kz_node.getid('prog')\nkz_gpu_program.bind(p)\n"
                             "kz_gpu_program.gpu_uniform4f(p, 'box_colour', 1, 0, 0, 1)\n"}}),
         {},
         {},
         0,
         {{"a uniform the program lacks", {"uniform box_colour does not exist in prog"}}}},
        // ---- Resources ----
        {"resources",
         demo(scene(""),
              "t = kz_texture.create_from_file('broken.jpg', 0, 0)\n"
              "m = kz_model.create_from_file('gone.obj', '', '')\n"
              "b = kz_model.create_from_file('broken.obj', '', '')\n"
              "f = kz_font.create('gone.ttf', 20, 256, 256)\n"
              "g = kz_font.create('broken.ttf', 20, 256, 256)\n",
              {{"broken.jpg", "not a picture"}}),
         {{"broken.obj", "v x y z\nf 1 2 9\n"}, {"broken.ttf", "not a font"}},
         {},
         0,
         {{"a texture file that is not a picture, from a script", {"broken.jpg"}},
          {"a model file that is missing", {"gone.obj"}},
          {"a model file that is broken", {"broken.obj: ", "face corners name a missing vertex"}},
          {"a font file that is missing", {"gone.ttf"}},
          {"a font file that is broken", {"broken.ttf"}}}},
        // ---- The command line ----
        {"fine",
         demo(scene(""), ok_init),
         {},
         {"/benchmark_max_frame=50", "/benchmark_max_frames=3"},
         0,
         {{"an option misspelt",
           {"The argument /benchmark_max_frame=50 is no option of the player: did you mean "
            "/benchmark_max_frames?"}}}},
        {"fine",
         demo(scene(""), ok_init),
         {},
         {"fine.kslz"},
         0,
         {{"a demo named without /demofile", {"The argument fine.kslz is no option of the player"}}}},
        {"fine",
         {},
         {},
         {"/demofile=\"" + abs + "\""},
         1,
         {{"an absolute path without /demofile_abs_path", {"add /demofile_abs_path=1"}}}},
        {"fine",
         {},
         {},
         {"/demofile=\"nowhere.kslz\""},
         1,
         {{"a demo file that does not exist", {"nowhere.kslz"}}}},
        {"fine",
         {},
         {},
         {"/benchmark_duration_ms=soon", "/benchmark_max_frames=3"},
         0,
         {{"an option's value that is not a number",
           {"The value of /benchmark_duration_ms=soon is not a whole number"}}}},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(s.name);
        const ProgramRun r = play(s);
        ASSERT_NE(-1, r.status) << "killed: no end of its own (signal " << r.signal << ")\n" << r.err;
        EXPECT_EQ(s.status, r.status) << r.err;
        for (const Mistake& m : s.mistakes)
            expect_said(r.err, m);
    }

    // ---- Packing ----
    namespace fs = std::filesystem;
    auto folder = [&](const std::string& name,
                      const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string path = dir.file(name);
        fs::create_directories(path);
        for (const auto& f : files)
            std::ofstream(path + "/" + f.first, std::ios::binary) << f.second;
        return path;
    };
    const std::string warned =
        folder("warned", demo(scene("<scirpt name=\"s\"/>\n", "width=\"wide\""), ok_init));
    const std::string bad = folder("bad", demo("<norrand>\n<window name=\"w\">\n</norrand>\n", ok_init));
    const std::string empty = folder("empty", {{"init.lua", ok_init}});
    const std::string lacking = folder("lacking", demo(scene("<script name=\"f\" run_mode=\"FRAME\" "
                                                             "filename=\"frame.lua\"/>\n"),
                                                       ok_init));
    const std::string outside = folder("outside", demo(scene(""), ok_init));
    fs::create_symlink("/etc/hostname", outside + "/leak.txt");
    struct Packing {
        Mistake mistake;
        std::string args;
        int status;
        std::string archive; // what must (or must not, with a failure) be written
    };
    const Packing packings[] = {
        {{"a scene with mistakes packed",
          {"main.xml:3: unknown element <scirpt>", "main.xml:2: <window> width"}},
         warned + " " + dir.file("warned.kslz"),
         0,
         dir.file("warned.kslz")},
        {{"a lone main.xml given for its folder", {}},
         warned + "/main.xml " + dir.file("lone.kslz"),
         0,
         dir.file("lone.kslz")},
        {{"a scene the parser refuses", {"main.xml: an end tag does not match", "at line 2"}},
         bad + " " + dir.file("bad.kslz"),
         1,
         dir.file("bad.kslz")},
        {{"a folder without main.xml", {"holds no main.xml"}},
         empty + " " + dir.file("empty.kslz"),
         1,
         dir.file("empty.kslz")},
        {{"a binary scene naming a file the folder lacks", {"frame.lua"}},
         "--binary " + lacking + " " + dir.file("lacking.kslz"),
         1,
         dir.file("lacking.kslz")},
        {{"a link leading out of the demo folder", {"leak.txt"}},
         outside + " " + dir.file("outside.kslz"),
         1,
         dir.file("outside.kslz")},
    };
    for (const Packing& p : packings) {
        SCOPED_TRACE(p.mistake.what);
        const auto [status, err] = pack(p.args);
        EXPECT_EQ(p.status, status) << err;
        expect_said(err, p.mistake);
        EXPECT_EQ(p.status == 0, kstest::file_exists(p.archive)) << "a failure writes nothing";
    }
}

} // namespace newcomer_mistakes
