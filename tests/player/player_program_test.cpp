// The kestrun program end to end: a copy of it runs in a directory of the test's own (it writes its
// log and conf.xml next to itself), and its exit status, output and files are checked.
#include "kstest.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kstest::ProgramRun;

class PlayerProgram : public ::testing::Test {
protected:
    // Runs the copy with these arguments in the test's directory.
    ProgramRun run(const std::vector<std::string>& args) { return program.run(args); }

    std::string log_text() { return kstest::read_file(dir.file("_kestrun_log.txt")); }

    kstest::TempDir dir;
    kstest::PlayerProcess program{dir};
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
    for (const char* help : {"/help", "-h", "/?", "/tmp/a/help/b"}) {
        const ProgramRun r = run({help});
        EXPECT_EQ(0, r.status) << help << "\n" << r.err;
        EXPECT_NE(std::string::npos, r.out.find("/demofile")) << help;
        EXPECT_FALSE(kstest::file_exists(dir.file("_kestrun_log.txt"))) << help;
        EXPECT_FALSE(kstest::file_exists(dir.file("conf.xml"))) << help;
    }
}

TEST_F(PlayerProgram, StartupLogHoldsTheBannerPlatformAndPluginSearchPath) {
    const ProgramRun r = run({"/demofile=\"missing.kslz\""});
    ASSERT_NE(-1, r.status) << r.err;
    expect_in_order(log_text(), {
                                    "Kestrun Player v0.46.0.0 (Jun  1 2022@09:04:12)",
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
    const std::string kinds = "a scrambled archive (KSLZ), a zip file holding main.bin, or a binary scene file (K35T)";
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

TEST_F(PlayerProgram, DemoFilesAreTakenOnlyInTheKindsThePlayerLoads) {
    std::ofstream(dir.file("scene.xml")) << "<norrand><window name=\"w\"/></norrand>";
    std::ofstream(dir.file("demo.kslz"), std::ios::binary) << "KSLZ" << std::string(12, '\x01');
    mkdir(dir.file("folder").c_str(), 0755);

    struct Case {
        const char* file;
        int status;
        const char* reason; // null: loaded
    };
    const Case cases[] = {
        {"scene.xml", 1, "it is not a kind of file the player loads"},
        {"folder", 1, "it is not a kind of file the player loads"},
        {"demo.kslz", 0, nullptr},
    };
    for (const Case& c : cases) {
        const ProgramRun r = run({std::string("/demofile=\"") + c.file + "\""});
        EXPECT_EQ(c.status, r.status) << c.file << "\n" << r.err;
        if (c.reason)
            EXPECT_NE(std::string::npos, r.err.find(dir.path() + "/" + c.file + ": " + c.reason)) << r.err;
        else
            EXPECT_EQ("", r.err) << c.file;
        EXPECT_NE(std::string::npos, log_text().find("Exit from Kestrun Player.")) << c.file;
    }
}

} // namespace
