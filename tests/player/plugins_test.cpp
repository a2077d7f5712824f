// Optional plug-in registration: the file names the engine receives, the Python hosts switched on
// and off, the search path and the unloads at shutdown.
#include "kestrun_plugins.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"
#include "ksl_core3d.h"
#include "ksl_kernel.h"
#include "ksl_plugin_table.h"

#include "kernel/ksc_kernel.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(PluginFilename, BuiltFromTheBaseNameAndNeverCut) {
    char name[KSLAPP_PLUGIN_FILENAME_SIZE];
    make_plugin_filename("plugin_ksc_ffmpeg", name, sizeof(name));
    EXPECT_STREQ("plugin_ksc_ffmpeg_x32.so", name);

    // A name that does not fit would name another file: the buffer stays empty instead.
    char small[12];
    make_plugin_filename("plugin_ksc_ffmpeg", small, sizeof(small));
    EXPECT_STREQ("", small);

    // Nothing is touched without a base name or a buffer.
    strcpy(name, "kept");
    make_plugin_filename(nullptr, name, sizeof(name));
    EXPECT_STREQ("kept", name);
    make_plugin_filename("plugin_ksc_x", nullptr, 16);
}

// An engine kernel with its engine core, as the start-up road has it when it registers plug-ins.
class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        ksl::Kernel::get()->cleanup();
        ASSERT_EQ(1, ksl::Kernel::get()->init());
        core = ksl::Kernel::get()->get_core3d();
        ASSERT_NE(nullptr, core);
    }
    void TearDown() override { ksl::Kernel::get()->cleanup(); }

    kstest::LogCapture log;
    ksl::AppEngine app;
    KSLAPP_Settings settings;
    ksl::Core3D* core = nullptr;
};

TEST_F(Registration, TheEngineKnowsTwelveOptionalPluginFileNames) {
    register_optional_plugins(app);
    const std::pair<ksl::PLUGIN_SLOT, const char*> expected[] = {
        {ksl::PLUGIN_SLOT_Bullet3, "plugin_ksc_bullet3_x32.so"},
        {ksl::PLUGIN_SLOT_Box2D, "plugin_ksc_box2d_x32.so"},
        {ksl::PLUGIN_SLOT_ImageMagick, "plugin_ksc_imagemagick_x32.so"},
        {ksl::PLUGIN_SLOT_FreeImage, "plugin_ksc_freeimage_x32.so"},
        {ksl::PLUGIN_SLOT_Assimp, "plugin_ksc_assimp_x32.so"},
        {ksl::PLUGIN_SLOT_FFmpeg, "plugin_ksc_ffmpeg_x32.so"},
        {ksl::PLUGIN_SLOT_FMOD, "plugin_ksc_fmod_x32.so"},
        {ksl::PLUGIN_SLOT_GpuMonitor, "plugin_ksc_gpumon_x32.so"},
        {ksl::PLUGIN_SLOT_AntTweakBar, "plugin_ksc_anttweakbar_x32.so"},
        {ksl::PLUGIN_SLOT_ArtifactScanner, "plugin_ksc_as_x32.so"},
        {ksl::PLUGIN_SLOT_FreeTypeGL, "plugin_ksc_ftgl_x32.so"},
        {ksl::PLUGIN_SLOT_heman, "plugin_ksc_heman_x32.so"},
    };
    int named = 0;
    for (unsigned slot = 0; slot < ksl::PLUGIN_SLOT_COUNT; ++slot)
        if (*core->_get_plugin_slot_filename(slot)) ++named;
    EXPECT_EQ(12, named);
    for (const auto& e : expected)
        EXPECT_STREQ(e.second, core->_get_plugin_slot_filename(e.first)) << e.second;
}

TEST_F(Registration, EveryPluginRowMarkedRegisteredIsKnownUnderItsEngineName) {
    register_optional_plugins(app);
    for (unsigned slot = 0; slot < ksl::PLUGIN_SLOT_COUNT; ++slot) {
        const ksl::PluginRow& row = ksl::kPluginRows[slot];
        const std::string expected = row.registered ? std::string(row.file_base) + "_x32.so" : "";
        EXPECT_EQ(expected, core->_get_plugin_slot_filename(slot)) << row.engine_name;
    }
}

TEST_F(Registration, EagerLoadsFollowTheirFlagsInLoadOrderAndUnloadInTheirOwn) {
    // Without the search path the files are asked for by name alone; none of them is installed.
    app.set_load_plugin_use_seach_path_state(false);
    settings.load_ffmpeg = false; // the one a test build may find
    settings.load_box2d = false;
    log.clear();
    EXPECT_EQ(1, load_optional_plugins(settings, app));
    std::vector<std::string> asked;
    const std::string unable = "[Plugin manager] unable to load plugin: ";
    for (const std::string& line : log.lines())
        if (line.compare(0, unable.size(), unable) == 0) asked.push_back(line.substr(unable.size()));
    // PhysX 3 and 4 and FMOD are switched off whatever the settings say, the tweak bar on.
    const std::vector<std::string> expected = {
        "plugin_ksc_assimp_x32.so",  "plugin_ksc_freeimage_x32.so", "plugin_ksc_opencl_x32.so",
        "plugin_ksc_cuda_x32.so",    "plugin_ksc_gpumon_x32.so",    "plugin_ksc_anttweakbar_x32.so",
        "plugin_ksc_ftgl_x32.so",    "plugin_ksc_heman_x32.so",     "plugin_ksc_imagemagick_x32.so",
        "plugin_ksc_bullet3_x32.so",
    };
    EXPECT_EQ(expected, asked);
    for (int id : settings.plugin_ids)
        EXPECT_EQ(0, id);

    // The id slots are in load order (Assimp's first); the unloads go compute, physics, media, then
    // the rest. Ids of no plug-in are taken as unloaded.
    for (int slot = 0; slot < KSLAPP_EAGER_PLUGIN_COUNT; ++slot)
        settings.plugin_ids[slot] = 9000 + slot;
    log.clear();
    EXPECT_EQ(1, unload_optional_plugins(settings, app));
    std::vector<int> unloaded;
    for (const std::string& line : log.lines()) {
        int id = 0;
        if (sscanf(line.c_str(), "Plugin (id=%d) successfully unloaded.", &id) == 1)
            unloaded.push_back(id - 9000);
    }
    const std::vector<int> expected_order = {2, 3, 4, 5, 6, 7, 8, 0, 9, 1, 10, 11, 12, 13, 14};
    EXPECT_EQ(expected_order, unloaded);
    for (int id : settings.plugin_ids)
        EXPECT_EQ(0, id);
}

TEST_F(Registration, PythonHostsSwitchedOffGiveTheEngineNoFileName) {
    settings.load_python2 = true;
    settings.load_python3 = false;
    EXPECT_EQ(1, set_python2_plugin_filename(settings, app));
    EXPECT_EQ(1, set_python3_plugin_filename(settings, app));
    EXPECT_EQ("plugin_ksl_python2_x32.so", settings.python2_plugin_filename);
    EXPECT_EQ("", settings.python3_plugin_filename);
    EXPECT_EQ(nullptr, core->get_python_37_plugin_filename());
    EXPECT_TRUE(log.contains("Python 3 plugin loading disabled."));
    EXPECT_FALSE(log.contains("Python 2 plugin loading disabled."));

    settings.load_python3 = true;
    set_python3_plugin_filename(settings, app);
    EXPECT_STREQ("plugin_ksl_python3_x32.so", core->get_python_37_plugin_filename());
}

TEST_F(Registration, SearchPathEndsWithTheApplicationsDylibsDirectory) {
    app.set_app_directory("/opt/kestrun-test/");
    set_plugin_search_path(app);
    EXPECT_TRUE(app.get_load_plugin_use_seach_path_state());
    char path[1024] = {0};
    ksc::Kernel::get()->plugin_search_path_get(path, sizeof(path));
    const std::string search = path;
    EXPECT_NE(std::string::npos, search.find("/opt/kestrun-test/dylibs/")) << search;
    EXPECT_TRUE(log.contains("Plugins search path: " + search));
}

TEST_F(Registration, ShutdownWithoutEagerLoadsUnloadsNothing) {
    log.clear();
    EXPECT_EQ(1, unload_optional_plugins(settings, app));
    for (int id : settings.plugin_ids)
        EXPECT_EQ(0, id);
    EXPECT_FALSE(log.contains("unloaded"));
    EXPECT_FALSE(log.contains("Unloading failed"));
    // An id of no plug-in is no longer referenced: its slot is cleared.
    settings.plugin_ids[3] = 9999;
    EXPECT_EQ(1, unload_optional_plugins(settings, app));
    EXPECT_EQ(0, settings.plugin_ids[3]);
    // An eager load of a plug-in that is not there leaves 0 in its slot.
    EXPECT_EQ(0, load_plugin_by_name(app, "plugin_ksc_not_here"));
    EXPECT_EQ(0, load_plugin_by_name(app, nullptr));
}

} // namespace
