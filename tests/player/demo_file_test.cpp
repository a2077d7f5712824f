// Demo files: which files the player recognises and loads, what a refused file leaves behind, and
// the required-version check of XML scenes. Real engine probes, real archives written by the packer.
#include "kestrun_archive.h"
#include "kestrun_demo_file.h"
#include "kestrun_run_state.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "kstest.h"
#include "kstest_files.h"
#include "kstest_log.h"
#include "kstest_zip.h"
#include "player_archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using kstest::bytes_of;
using kstest::write_file;

using Bytes = std::vector<unsigned char>;

const char SCENE[] = "<norrand><window name=\"w\" width=\"64\" height=\"64\"/></norrand>";

class DemoFile : public kstest::PlayerArchiveTest {
protected:
    // Hands back what write_archive returns, which the tests use as the path of the new archive.
    std::string archive(const char* name, const std::vector<std::pair<std::string, Bytes>>& members) {
        return kstest::write_archive(dir.file(name), members);
    }
    // Writes the bytes into the test's directory and returns the full path, so a call can stand
    // directly in a case table. A second call with the same name leaves the new content under the
    // same path.
    std::string file(const char* name, const Bytes& bytes) {
        write_file(dir.file(name), bytes);
        return dir.file(name);
    }
    // A binary scene of one window, as the engine exports it.
    Bytes binary_scene() {
        // The length leaves out the terminating zero, so the engine parses just the markup. EXPECT
        // is used because an ASSERT macro needs a void function, and this one returns bytes.
        EXPECT_EQ(1, app.core3d_load_xml_scene_graph_from_memory(SCENE, sizeof(SCENE) - 1, 0, 0));
        const std::string path = dir.file("export.bin");
        // The arrays hold three bytes with their terminator; the length 2 passed below covers the
        // two letters alone.
        const unsigned char k1[] = "k1", k2[] = "k2";
        EXPECT_EQ(1, app.core3d_export_binary_scene_file(path.c_str(), k1, 2, k2, 2));
        const std::string text = kstest::read_file(path);
        return Bytes(text.begin(), text.end());
    }
};

TEST_F(DemoFile, RecognisedKindsAndTheLoadRoadsRefusal) {
    const Bytes scene = bytes_of(SCENE);
    const Bytes bin = binary_scene();
    struct Case {
        std::string path;
        int loadable;
    };
    // Building the table writes the files, so they are all on disk before the first probe and the
    // second loop can find them again by name. "none.kslz" holds the same valid scene as
    // "xml.kslz" but under readme.txt, which shows that the member name decides. "missing" is a
    // path that is never written.
    const Case cases[] = {
        {archive("xml.kslz", {{"main.xml", scene}}), 1},
        {archive("bin.kslz", {{"main.bin", bin}}), 1},
        {archive("none.kslz", {{"readme.txt", scene}}), 0},
        {file("eight.kslz", bytes_of("KSLZ\1\2\3\4")), 0},
        {file("xml.zip", kstest::build_stored_zip({{"main.xml", scene}})), 1},
        {file("bin.zip", kstest::build_stored_zip({{"main.bin", bin}})), 1},
        {file("scene.xml", scene), 1},
        {file("scene.bin", bin), 1},
        {file("text.txt", bytes_of("hello")), 0},
        {dir.file("missing"), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.loadable, is_loadable_demo_file(settings, app, c.path.c_str())) << c.path;

    // Plain XML, in a file or in a plain zip, is recognised but not loaded on this road.
    for (const char* name : {"xml.zip", "scene.xml", "text.txt", "eight.kslz", "missing"})
        EXPECT_EQ(0, load_demo_file(settings, app, dir.file(name).c_str())) << name;
    EXPECT_EQ(0, load_demo_file(settings, app, nullptr));
    // A refusal must leave no trace: after five refused files and a null path nothing was counted
    // as a load and no demo object exists.
    EXPECT_EQ(0, settings.demo_load_count);
    EXPECT_EQ(nullptr, g_run.demo);
}

TEST_F(DemoFile, ProbingAnArchiveLeavesTheBufferOfTheRunningDemo) {
    const std::string running = archive("running.kslz", {{"main.xml", bytes_of(SCENE)}});
    unsigned n = 0;
    // The returned pointer is the start of settings.archive_buffer, and n receives the size. The
    // engine is then given that same address, so the buffer must neither move nor change while the
    // demo runs.
    unsigned char* buffer = read_scrambled_archive(settings, running.c_str(), &n);
    ASSERT_NE(nullptr, buffer);
    app.core3d_set_main_scene_zip_buffer(buffer, n);
    // A full copy is kept because a probe that overwrote the buffer in place would leave its
    // address unchanged. The pointer check below catches a reallocation, this copy catches new
    // content.
    const Bytes before = settings.archive_buffer;

    const std::string other = archive("other.kslz", {{"main.xml", bytes_of(SCENE)}});
    EXPECT_EQ(1, is_loadable_demo_file(settings, app, other.c_str()));
    EXPECT_EQ(buffer, settings.archive_buffer.data());
    EXPECT_EQ(before, settings.archive_buffer);
    unsigned held = 0;
    EXPECT_EQ(buffer, app.core3d_get_main_scene_zip_buffer(&held));
    EXPECT_EQ(n, held);
}

TEST_F(DemoFile, AnArchiveWithoutASceneIsDroppedAndTheEngineForgetsTheOldOne) {
    const std::string running = archive("running.kslz", {{"main.xml", bytes_of(SCENE)}});
    unsigned n = 0;
    app.core3d_set_main_scene_zip_buffer(read_scrambled_archive(settings, running.c_str(), &n), n);

    const std::string none = archive("none.kslz", {{"readme.txt", bytes_of("no scene")}});
    EXPECT_EQ(0, load_demo_file(settings, app, none.c_str()));
    // Once the buffer is emptied, an address still held by the engine would dangle, so the engine
    // has to return null afterwards.
    EXPECT_TRUE(settings.archive_buffer.empty());
    unsigned held = 7;
    EXPECT_EQ(nullptr, app.core3d_get_main_scene_zip_buffer(&held));
}

TEST_F(DemoFile, AZipWithoutMainBinSaysWhichMemberIsMissing) {
    kstest::LogCapture capture;
    // The zip itself is valid and has one member, so both loaders get as far as looking for their
    // own member name and fail there.
    const std::string zip = file("other.zip", kstest::build_stored_zip({{"other.bin", bytes_of("x")}}));
    EXPECT_EQ(0, load_zip_binary_scene(settings, app, zip.c_str()));
    EXPECT_TRUE(capture.contains("*** unable to extract main.bin from the compressed file " + zip));
    EXPECT_EQ(0, load_zip_xml_scene(settings, app, zip.c_str()));
    EXPECT_TRUE(capture.contains("*** unable to extract main.xml from the compressed file " + zip));
    EXPECT_EQ(0, settings.demo_load_count);
}

TEST(RequiredVersion, PartsAreComparedInOrderAndUnsetPartsAcceptTheRest) {
    struct Case {
        int v[4];
        bool satisfied;
    };
    const Case cases[] = {
        {{-1, -1, -1, -1}, true}, {{0, 46, -1, -1}, true},  {{0, 46, 0, -1}, true},   {{0, 46, 0, 0}, true},
        {{0, 45, 9, 9}, true},    {{0, -1, 5, 5}, true},    {{0, 46, 0, 1}, false},   {{0, 46, 1, -1}, false},
        {{0, 47, -1, -1}, false}, {{1, -1, -1, -1}, false}, {{-2, 99, 99, 99}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.satisfied, is_required_version_satisfied(c.v[0], c.v[1], c.v[2], c.v[3]))
            << c.v[0] << "." << c.v[1] << "." << c.v[2] << "." << c.v[3];
}

TEST_F(DemoFile, SceneVersionCheckLogsTheRequirement) {
    struct Case {
        const char* attributes;
        int result;
        const char* logged;
    };
    // The log writes unset parts in two ways: as x in the requirement line of an accepted scene,
    // as -1 in the refusal. With no attributes the scene passes, and just the start of the line is
    // compared.
    const Case cases[] = {
        {"required_version_major=\"0\" required_version_minor=\"46\"", 1,
         "Scene file requires Kestrun Player version 0.46.x.x"},
        {"required_version_major=\"0\" required_version_minor=\"45\" required_version_patch=\"9\" "
         "required_version_build=\"9\"",
         1, "Scene file requires Kestrun Player version 0.45.9.9"},
        {"required_version_major=\"0\" required_version_minor=\"46\" required_version_patch=\"0\" "
         "required_version_build=\"1\"",
         0,
         "Scene file requires Kestrun Player version 0.46.0.1.\n\rCurrent Kestrun Player version is "
         "0.46.0.0.\n\rLoading scene file stopped."},
        {"required_version_major=\"0\" required_version_minor=\"47\"", 0,
         "Scene file requires Kestrun Player version 0.47.-1.-1."},
        {"", 1, "Scene file requires Kestrun Player version "},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps a line logged by an earlier one from satisfying this
        // check.
        kstest::LogCapture capture;
        const std::string path =
            file("versioned.xml", bytes_of(std::string("<norrand ") + c.attributes + "><window/></norrand>"));
        EXPECT_EQ(c.result, check_scene_version(app, path.c_str())) << c.attributes;
        EXPECT_TRUE(capture.contains(c.logged)) << c.attributes;
        if (c.result) {
            EXPECT_TRUE(capture.contains("Current Kestrun Player version is 0.46.0.0.")) << c.attributes;
        }
    }
    // A null path and a missing file also give 1: the result says that no requirement stands in
    // the way, not that the file can be read.
    EXPECT_EQ(1, check_scene_version(app, nullptr));
    EXPECT_EQ(1, check_scene_version(app, dir.file("missing.xml").c_str()));
}

} // namespace
