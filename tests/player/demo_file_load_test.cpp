// The demo-file loaders in the test process, with real demos: which scene of an archive is played,
// what the engine is told about the archive, and which failures leave the running demo alone.
#include "player_demo_fixture.h"

#include "kestrun_archive.h"
#include "kestrun_demo_file.h"
#include "kestrun_main_loop.h"
#include "kestrun_run_state.h"
#include "kestrun_pack.h"

#include "api/utils/ksl_api_utils_clipboard.h"
#include "kstest_files.h"
#include "kstest_zip.h"
#include "player_archive.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

using kstest::bytes_of;

using Bytes = std::vector<unsigned char>;

class DemoFileLoad : public kstest::PlayerDemo {
protected:
    void SetUp() override {
        PlayerDemo::SetUp();
        build_archive_key();
        g_settings.demo_load_count = 0;
        g_settings.demofile.clear();
        g_settings.reload_demo_zip.clear();
        free_archive_buffer(g_settings);
    }
    void TearDown() override {
        wait_for_first_frames();
        PlayerDemo::TearDown();
        free_archive_buffer(g_settings);
    }

    // A stop asked before a render thread has set its window up is lost (the set-up clears it), and
    // deleting the demo would wait for ever: every window of the demo first reaches its first frame.
    void wait_for_first_frames() {
        KSLAPP_Demo* demo = g_run.demo;
        if (!demo) return;
        for (KSLAPP_Window* w : demo->windows) {
            EXPECT_TRUE(wait_until([w] { return w->frame_count > 0 || w->render_end; })) << w->get_title();
        }
    }

    // A binary scene exported by the engine with the player's keys, the core left stopped.
    Bytes binary_scene(const std::string& xml) {
        ksl::AppEngine& app = *g_app;
        EXPECT_EQ(1, app.core3d_start());
        EXPECT_EQ(1, app.core3d_load_xml_scene_graph_from_memory(xml.c_str(), unsigned(xml.size()), 0, 0));
        const std::string path = dir.file("export.bin");
        EXPECT_EQ(1,
                  app.core3d_export_binary_scene_file(
                      path.c_str(), reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_1),
                      KSLAPP_SCENE_KEY_1_LENGTH, reinterpret_cast<const unsigned char*>(KSLAPP_SCENE_KEY_2),
                      KSLAPP_SCENE_KEY_2_LENGTH));
        app.core3d_stop();
        const std::string text = kstest::read_file(path);
        return bytes_of(text);
    }
    std::string archive(const char* name, const std::vector<std::pair<std::string, Bytes>>& members) {
        return kstest::write_archive(dir.file(name), members);
    }
    std::string main_title() {
        KSLAPP_Demo* demo = g_run.demo;
        return demo && !demo->windows.empty() ? demo->windows[0]->get_title() : "<no demo>";
    }
};

TEST_F(DemoFileLoad, AnArchiveHoldingBothScenesIsPlayedThroughMainXml) {
    const Bytes bin = binary_scene(scene(window("w", "bin scene")));
    const std::string path =
        archive("both.kslz", {{"main.bin", bin}, {"main.xml", bytes_of(scene(window("w", "xml scene")))}});

    ASSERT_EQ(1, load_demo_file(g_settings, *g_app, path.c_str()));
    EXPECT_EQ("xml scene", main_title());
    EXPECT_EQ(1, g_settings.demo_load_count);
    // The engine reads the demo's other files from the buffer the player keeps alive.
    unsigned held = 0;
    EXPECT_EQ(g_settings.archive_buffer.data(), g_app->core3d_get_main_scene_zip_buffer(&held));
    EXPECT_EQ(g_settings.archive_buffer.size(), held);
    EXPECT_STREQ(path.c_str(), g_app->core3d_get_main_scene_zip_filename());
}

// Both kinds of packed archive are played, and the files beside the archive are the demo's: the
// demo folder is the archive's folder, whichever scene it holds.
TEST_F(DemoFileLoad, ArchivesFromThePackerArePlayedWithTheirFolderAsTheDemoFolder) {
    const std::string folder = dir.file("demo");
    mkdir(folder.c_str(), 0755);
    mkdir(dir.file("out").c_str(), 0755);
    const std::string dir_script =
        "<script name=\"where\" run_mode=\"INIT\"><raw_data><![CDATA["
        "print('demo dir: [' .. kz_utils.get_demo_dir() .. ']')]]></raw_data></script>";
    for (bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        const std::string title = binary ? "packed binary" : "packed xml";
        std::ofstream(folder + "/main.xml") << scene(window("w", title), dir_script);
        KSLAPP_PackOptions options;
        options.input = folder;
        options.output = dir.file(binary ? "out/bin.kslz" : "out/xml.kslz");
        options.binary = binary;
        options.scene_key1.assign(KSLAPP_SCENE_KEY_1, KSLAPP_SCENE_KEY_1 + KSLAPP_SCENE_KEY_1_LENGTH);
        options.scene_key2.assign(KSLAPP_SCENE_KEY_2, KSLAPP_SCENE_KEY_2 + KSLAPP_SCENE_KEY_2_LENGTH);
        std::string error;
        ASSERT_TRUE(pack_demo(options, error)) << error;
        ASSERT_EQ(1, g_app->init()); // the packer's engine run cleaned the kernel up

        ASSERT_EQ(1, load_demo_file(g_settings, *g_app, options.output.c_str()));
        EXPECT_EQ(title, main_title());
        wait_for_first_frames();
        EXPECT_EQ(1, log.count("demo dir: [" + dir.file("out") + "/]"));
        demo_terminate_and_delete();
        log.clear();
    }
}

TEST_F(DemoFileLoad, AFailedProbeLeavesTheRunningDemoAndAFailedZipRecordsItsPath) {
    ASSERT_EQ(1, load(scene(window("w", "running"))));
    KSLAPP_Demo* running = g_run.demo;

    Bytes noise = bytes_of("no binary scene magic here");
    EXPECT_EQ(0, load_binary_scene_buffer(g_settings, *g_app, noise.data(), unsigned(noise.size())));
    EXPECT_EQ(running, g_run.demo);

    const std::string zip = dir.file("broken.zip");
    const Bytes bytes = kstest::build_stored_zip({{"main.bin", noise}});
    std::ofstream(zip, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(0, load_zip_binary_scene(g_settings, *g_app, zip.c_str()));
    EXPECT_EQ(running, g_run.demo);
    EXPECT_EQ(zip, g_settings.demofile);
    EXPECT_EQ("running", main_title());
    EXPECT_EQ(0, g_settings.demo_load_count);
}

TEST_F(DemoFileLoad, TheErrorSceneReplacesTheDemoWithoutCountingAsALoad) {
    ASSERT_EQ(1, load(scene(window("w", "running"))));
    wait_for_first_frames();
    EXPECT_EQ(1, load_error_scene(g_settings, *g_app));
    EXPECT_NE(nullptr, g_run.demo);
    EXPECT_EQ("ERROR detected", main_title());
    EXPECT_EQ(0, g_settings.demo_load_count);
    EXPECT_TRUE(log.contains("Loading error scene..."));
}

// A dropped demo replaces the running one only while the scripts' switch lets it; otherwise every
// name goes to the engine's DRAG_N_DROP scripts.
TEST_F(DemoFileLoad, ADroppedDemoReplacesTheRunningOneOnlyWhenTheScriptsLetIt) {
    const std::string path = archive("dropped.kslz", {{"main.xml", bytes_of(scene(window("w", "dropped")))}});
    const std::string plain = dir.file("notes.txt");
    std::ofstream(plain) << "not a demo";
    ASSERT_EQ(1, load(scene(window("w", "running"))));
    wait_for_first_frames();

    ksl_utils_drag_n_drop_set_check_scene_file(false);
    g_run.dropped_files = {plain, path};
    EXPECT_EQ(2, process_dropped_files());
    clear_dropped_files();
    EXPECT_EQ("running", main_title());

    ksl_utils_drag_n_drop_set_check_scene_file(true);
    g_run.dropped_files = {plain};
    EXPECT_EQ(2, process_dropped_files());
    clear_dropped_files();
    EXPECT_EQ("running", main_title());

    g_run.dropped_files = {plain, path, plain};
    EXPECT_EQ(1, process_dropped_files());
    clear_dropped_files();
    EXPECT_EQ("dropped", main_title());
}

} // namespace
