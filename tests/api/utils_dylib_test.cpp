// kz_utils user dynamic libraries: loaded only from inside the demo directory (one setting switches
// them off), each load logged by its canonical path, and the entries a library exports reached with
// the script's arguments. The fixture libraries come from tests/fixtures.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/scene/ksl_api_mesh.h"
#include "api/utils/ksl_api_utils_dylib.h"

#include "base/ksc_utils.h"
#include "gpu/ksc_renderer.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Checks loading, calling and unloading of user shared libraries, through both Lua scripts and the
// C functions. SetUp builds a fresh demo directory with one library at its top, one in a subfolder
// and a copy outside it, then makes that directory the scenegraph directory that relative names
// resolve against. A load yields a positive id, which later calls pass back to reach the library's
// entries; 0 means the load was refused. The user library setting outlives a test, so TearDown
// turns it on again even when a test stops at a failed assertion.
class DylibApiTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        namespace fs = std::filesystem;
        demo = root.file("demo");
        fs::create_directories(demo + "/native");
        const std::string bin = ksc::utils::get_app_directory();
        fs::copy_file(bin + "userdylib_frame.so", demo + "/frame.so");
        fs::copy_file(bin + "userdylib_full.so", demo + "/native/full.so");
        fs::copy_file(bin + "userdylib_full.so", root.file("outside.so"));
        core->_set_scenegraph_directory((demo + "/").c_str());
    }
    void TearDown() override {
        ksl_mesh_set_user_libraries_state(1);
        ApiTest::TearDown();
    }
    // Pastes the path into a single-quoted Lua string, so it must hold no quote or backslash. The
    // result is the new id, or 0 after a refusal.
    long long load(const std::string& path) {
        return integer_of("return kz_utils.dylib_load('" + path + "')");
    }

    kstest::TempDir root;
    std::string demo;
};

TEST_F(DylibApiTest, LibraryWithOnlyTheFrameEntry) {
    log.clear();
    const long long id = load("frame.so");
    ASSERT_GT(id, 0);
    EXPECT_TRUE(log.contains("Loading frame.so..."));
    EXPECT_TRUE(log.contains(std::filesystem::canonical(demo + "/frame.so").string()));
    // The two texts can't match each other's lines, because NOT stands between "pointer" and
    // "found". One found and five missing add up to the six entries looked up in each library.
    EXPECT_EQ(1, log.count("function pointer found"));
    EXPECT_EQ(5, log.count("function pointer NOT found"));
    EXPECT_TRUE(log.contains("ksl_dylib_frame() function pointer found"));

    const std::string lib = "kz_utils.dylib_";
    const std::string i = std::to_string(id);
    // frame: 10 x value + the message's length (1000 for no message).
    EXPECT_EQ(25 + 3, integer_of("return " + lib + "frame(" + i + ", 2.5, 'abc')"));
    EXPECT_EQ(1000, integer_of("return " + lib + "frame(" + i + ", 0, 12)")); // a number is no message
    for (const std::string& call :
         std::vector<std::string>{"start(" + i + ", 800, 600, 'x')", "stop(" + i + ", 'x')",
                                  "resize(" + i + ", 2, 3, 'x')", "set_message(" + i + ", 'x')"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(0, integer_of("return " + lib + call));
    }
    EXPECT_EQ("", text_of("return " + lib + "get_message(" + i + ")"));
    // The odd start value shows whether the call writes its output. The return value 1 says the id
    // is known, while ret drops to 0 because this library has no start entry.
    int ret = -5;
    EXPECT_EQ(1, ksl_utils_dylib_start(0, static_cast<int>(id), 1, 2, nullptr, &ret));
    EXPECT_EQ(0, ret); // found, no entry
}

TEST_F(DylibApiTest, EntriesReceiveTheScriptsArgumentsAndTheWindow) {
    const long long id = load("native/full.so");
    ASSERT_GT(id, 0);
    EXPECT_EQ(6, log.count("function pointer found"));
    const std::string i = std::to_string(id);
    // The start entry answers with width plus height: 800 + 600 = 1400.
    EXPECT_EQ(1400, integer_of("return kz_utils.dylib_start(" + i + ", 800, 600, 'hello')"));
    char expected[256];
    ksc::RenderWindow* rw = window->get_render_window();
    ASSERT_NE(nullptr, rw);
    // The library builds this text from what start passed to it, so the display and window handles
    // here must be formatted exactly as the library formats them.
    snprintf(expected, sizeof(expected), "800 600 hello %p %lu 1", rw->get_native_display(),
             static_cast<unsigned long>(rw->get_native_window()));
    EXPECT_EQ(expected, text_of("return kz_utils.dylib_get_message(" + i + ")"));
    EXPECT_NE(0u, rw->get_native_window());

    EXPECT_EQ(1, integer_of("return kz_utils.dylib_stop(" + i + ", 'bye')"));
    // Stop answers 1 when it gets a text and 2 when it gets none; the number 42 reaches the
    // library as a null pointer instead of being turned into "42".
    EXPECT_EQ(2, integer_of("return kz_utils.dylib_stop(" + i + ", 42)")); // a null message
    EXPECT_EQ(7, integer_of("return kz_utils.dylib_resize(" + i + ", 2, 3, 'm')"));
    EXPECT_EQ(7, integer_of("return kz_utils.dylib_set_message(" + i + ", 'new text')"));
    EXPECT_EQ("new text", text_of("return kz_utils.dylib_get_message(" + i + ")"));

    // The same file twice gives two records; each unloads once.
    const long long again = load("native/full.so");
    ASSERT_GT(again, 0);
    EXPECT_NE(id, again);
    // The first unload removes the record, so the second finds no such id and answers 0. Script
    // calls with the dead id then give an empty text or 0.
    EXPECT_EQ(1, ksl_utils_dylib_unload(0, static_cast<int>(id)));
    EXPECT_EQ(0, ksl_utils_dylib_unload(0, static_cast<int>(id)));
    EXPECT_EQ("", text_of("return kz_utils.dylib_get_message(" + i + ")"));
    EXPECT_EQ(0, integer_of("return kz_utils.dylib_frame(" + i + ", 1, 'x')"));
    int ret = -5;
    EXPECT_EQ(0, ksl_utils_dylib_frame(0, static_cast<int>(id), 1.0f, "x", &ret));
    EXPECT_EQ(-5, ret); // not written for an unknown id
    // The text was set through the first id but is read through the second: both records refer to
    // one loaded library with one set of data, and unloading the first must not take it away from
    // the other.
    EXPECT_EQ("new text", text_of("return kz_utils.dylib_get_message(" + std::to_string(again) + ")"));
    EXPECT_TRUE(run("kz_utils.dylib_unload(" + std::to_string(again) + ")")) << error;
}

TEST_F(DylibApiTest, NamesOutOfTheDemoDirectoryAreRefused) {
    const std::string inside_absolute = demo + "/frame.so";
    const std::string refused[] = {
        "../outside.so",
        "native/../../outside.so",
        root.file("outside.so"), // absolute, outside
        "libc.so.6",             // a bare name is never looked up on the loader's path
        "missing.so",
        "native", // a directory
        "",
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        // Cleared on each pass, so that a message left by the previous path can't satisfy the
        // check below.
        log.clear();
        EXPECT_EQ(0, load(path));
        // Which message appears depends on where the path fails: in the lookup, in the loader, or
        // because it names a folder. One of them must be logged, since a bare 0 would not tell the
        // user why.
        EXPECT_TRUE(log.contains("not found in the demo directory") || log.contains("Unable to load") ||
                    log.contains("is a folder, not a regular file: refused."));
    }
    EXPECT_EQ(0, integer_of("return kz_utils.dylib_load(nil)"));
    EXPECT_EQ(0, integer_of("return kz_utils.dylib_load(12)"));
    int id = -5;
    // A null name is refused before the output is touched, so id keeps its -5.
    EXPECT_EQ(0, ksl_utils_dylib_load(0, nullptr, &id));
    EXPECT_EQ(-5, id);
    // An absolute path into the demo directory is fine.
    EXPECT_GT(load(inside_absolute), 0);
}

TEST_F(DylibApiTest, ALibraryTheLoaderRefusesLogsItsError) {
    // The file really exists inside the demo directory, so it passes the path check and gets as
    // far as the system loader, which rejects it for lack of an ELF header.
    FILE* file = fopen((demo + "/broken.so").c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs("not an ELF file", file);
    fclose(file);
    log.clear();
    EXPECT_EQ(0, load("broken.so"));
    EXPECT_TRUE(log.contains("Unable to load " + std::filesystem::canonical(demo + "/broken.so").string() +
                             " - Error: "));
}

TEST_F(DylibApiTest, OneSettingForbidsThem) {
    ksl_mesh_set_user_libraries_state(0);
    log.clear();
    EXPECT_EQ(0, load("frame.so"));
    EXPECT_TRUE(log.contains("user libraries are disabled"));
    // The same name loads once the setting is back on, which proves that the setting caused the
    // refusal and not the path.
    ksl_mesh_set_user_libraries_state(1);
    EXPECT_GT(load("frame.so"), 0);
}

TEST_F(DylibApiTest, WithoutAWindowNothingLoads) {
    int id = -5;
    // The name is one that loads in window 0, so only the unknown window id can make this fail.
    EXPECT_EQ(0, ksl_utils_dylib_load(12345, "frame.so", &id));
    EXPECT_EQ(-5, id);
}

// Script threads load, call and unload at the same time.
TEST_F(DylibApiTest, ThreadsShareTheList) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    // Four threads with 25 rounds each make 100 loads of one file. Every round needs an id of its
    // own, or one thread's unload would pull the record from under another's call.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int n = 0; n < 25; ++n) {
                int id = 0, ret = 0;
                if (!ksl_utils_dylib_load(0, "frame.so", &id) || id <= 0) {
                    ++failures;
                    // Without an id there is nothing to call or unload, so the round counts as a
                    // single failure.
                    continue;
                }
                // The frame entry gives 10 x 1.0 plus the 2 characters of "ab", which is 12.
                if (!ksl_utils_dylib_frame(0, id, 1.0f, "ab", &ret) || ret != 12) ++failures;
                if (!ksl_utils_dylib_unload(0, id)) ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
}

} // namespace
