// How the scripting families reach their optional plug-ins: the acquire calls load on first use
// from the registered file, answer null while nothing can be had, and never keep a plug-in that
// reports another name or type. Fixture plug-ins come from tests/fixtures.
#include "api/media/ksl_api_av.h"
#include "api/plugins/ksl_api_box2d.h"
#include "api/plugins/ksl_api_bullet3.h"
#include "api/plugins/ksl_api_imagemagick.h"
#include "api/plugins/ksl_api_openvr.h"
#include "api/plugins/ksl_api_physx3.h"
#include "api/plugins/ksl_api_physx4.h"
#include "api/common/ksl_api_plugins.h"
#include "ksl_core3d.h"
#include "ksl_kernel.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin.h"
#include "base/ksc_plugin_mgr.h"
#include "base/ksc_utils.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// One row for each scripting family: its prefix, used only to label a failing check through
// SCOPED_TRACE, and the acquire call that loads the plug-in on first use.
struct Family {
    const char* prefix;
    ksc::Plugin* (*get)();
};

// The rows come from expanding the shared plug-in list with a local KSL_PLUGIN, which pastes the
// prefix into ksl_<prefix>_get_plugin. A family listed there therefore needs its acquire call
// declared by one of the headers above, or this table does not compile.
const Family kFamilies[] = {
#define KSL_PLUGIN(name, type, getter, loader, prefix, ...)                                                  \
    KSL_PLUGIN_IF_SOME(prefix, {#prefix, ksl_##prefix##_get_plugin}, )
#include "ksl_plugins.inc"
#undef KSL_PLUGIN
};

// Unlike kFamilies this list is written by hand, so a new family's load call has to be added here
// to be covered.
int (*const kLoaders[])() = {ksl_box2d_load_plugin,       ksl_bullet3_load_plugin, ksl_ffmpeg_load_plugin,
                             ksl_imagemagick_load_plugin, ksl_openvr_load_plugin,  ksl_physx3_load_plugin,
                             ksl_physx4_load_plugin};

// Every engine name with the file base the player registers for it (none for the others).
const char* const kRegisteredByThePlayer[][2] = {
    {"FFmpeg", "plugin_ksc_ffmpeg_x32.so"},      {"GpuMonitor", "plugin_ksc_gpumon_x32.so"},
    {"FMOD", "plugin_ksc_fmod_x32.so"},          {"AntTweakBar", "plugin_ksc_anttweakbar_x32.so"},
    {"ArtifactScanner", "plugin_ksc_as_x32.so"}, {"FreeTypeGL", "plugin_ksc_ftgl_x32.so"},
    {"heman", "plugin_ksc_heman_x32.so"},        {"ImageMagick", "plugin_ksc_imagemagick_x32.so"},
    {"Bullet3", "plugin_ksc_bullet3_x32.so"},    {"FreeImage", "plugin_ksc_freeimage_x32.so"},
    {"Assimp", "plugin_ksc_assimp_x32.so"},      {"Box2D", "plugin_ksc_box2d_x32.so"},
};

// Works on the process-wide kernel and plug-in manager, so state left by one test would reach the
// next. Counts are therefore compared with plugins_before, taken before each test, and never with
// zero.
class PluginAccessTest : public ::testing::Test {
protected:
    // The search path is emptied first, leaving the application directory as the one place where
    // bare file names such as "plugin_ksc_slotbox2d_x32.so" are looked up. The count is read last,
    // as the baseline for loaded().
    void SetUp() override {
        ksc::Kernel::get()->plugin_search_path_clear();
        kernel->add_dir_to_plugin_search_path(ksc::utils::get_app_directory());
        plugins_before = ksc::PluginMgr::get()->get_num_plugins();
    }
    // The count is compared after both the unload and the cleanup, so a plug-in left behind fails
    // the test that leaked it and not a later one.
    void TearDown() override {
        kernel->unload_all_plugins();
        kernel->cleanup();
        EXPECT_EQ(plugins_before, ksc::PluginMgr::get()->get_num_plugins());
        ksc::Kernel::get()->plugin_search_path_clear();
    }
    // Starting the core is left to each test because the acquire calls must also cope with having
    // no core at all, as round 0 of the first test checks.
    ksl::Core3D* start_core() {
        EXPECT_EQ(1, kernel->start_core3d());
        return kernel->get_core3d();
    }
    unsigned loaded() const { return ksc::PluginMgr::get()->get_num_plugins(); }

    kstest::LogCapture log;
    ksl::Kernel* kernel = ksl::Kernel::get();
    unsigned plugins_before = 0;
};

TEST_F(PluginAccessTest, WithoutPluginFilesEveryFamilyAnswersItsFailureValue) {
    // No engine core at all, then a core with nothing registered, then the player's registrations
    // of files that are not installed: each acquire tries again and gets nothing.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The core started in round 1 stays up for round 2, which adds its registrations to that
        // same core; only TearDown ends it.
        if (round == 1) start_core();
        if (round == 2) {
            for (const auto& entry : kRegisteredByThePlayer) {
                EXPECT_EQ(1, kernel->get_core3d()->register_plugin_filename(entry[0], entry[1]));
            }
        }
        for (const Family& family : kFamilies) {
            SCOPED_TRACE(family.prefix);
            EXPECT_EQ(nullptr, family.get());
            EXPECT_EQ(nullptr, family.get()); // a failure is not remembered: asked again, it fails again
        }
        for (auto load : kLoaders)
            EXPECT_EQ(0, load());
        for (const char* name : {"imagemagick", "ffmpeg", "spout", "physx3", "physx4", "openvr", "bullet3"})
            EXPECT_EQ(0, ksl_utils_load_plugin(name)) << name;
        // Failed attempts must not leave a half-loaded plug-in in the manager either.
        EXPECT_EQ(plugins_before, loaded());
    }
}

TEST_F(PluginAccessTest, AcquireLoadsOnceAndPeekNeverLoads) {
    ksl::Core3D* core = start_core();
    core->register_plugin_filename("Box2D", "plugin_ksc_slotbox2d_x32.so");
    EXPECT_EQ(nullptr, kernel->get_plugin_box2d()); // peeking loads nothing
    EXPECT_EQ(plugins_before, loaded());

    ksc::Plugin* plugin = ksl_box2d_get_plugin();
    ASSERT_NE(nullptr, plugin);
    EXPECT_STREQ("Box2D", plugin->get_name());
    EXPECT_TRUE(plugin->is_started());
    EXPECT_EQ(plugin, kernel->get_plugin_box2d());
    EXPECT_EQ(plugin, ksl_box2d_get_plugin());
    // Load answers 1 for a plug-in that is already there; the unchanged count below shows that it
    // did not load a second copy.
    EXPECT_EQ(1, ksl_box2d_load_plugin());
    EXPECT_EQ(plugins_before + 1, loaded());
    EXPECT_EQ(nullptr, ksl_bullet3_get_plugin()); // other families stay apart

    // After an unload the peek is empty and the next acquire loads the file again.
    EXPECT_EQ(0, kernel->unload_plugin(plugin->get_id()));
    EXPECT_EQ(nullptr, kernel->get_plugin_box2d());
    EXPECT_EQ(plugins_before, loaded());
    // The registration made at the top outlives the unload, so no new one is needed. The result is
    // compared with null and not with the earlier pointer, since a reload may give another
    // address.
    EXPECT_NE(nullptr, ksl_box2d_get_plugin());
    EXPECT_EQ(plugins_before + 1, loaded());
}

TEST_F(PluginAccessTest, PluginLoadedByTheHostIsFoundWithoutAnotherLoad) {
    start_core();
    // The file is loaded by name with nothing registered for OpenVR, so the acquire below can
    // succeed only by finding this plug-in.
    const int id = kernel->load_plugin("plugin_ksc_slotopenvr_x32.so");
    ASSERT_GT(id, 0);
    // Taken after the host's load, so that any further load by the acquire or the preload would
    // show as a difference.
    const unsigned after_host = loaded();
    EXPECT_EQ(id, ksl_openvr_get_plugin()->get_id());
    EXPECT_EQ(1, ksl_utils_load_plugin("OpenVR"));
    EXPECT_EQ(after_host, loaded());
}

TEST_F(PluginAccessTest, PluginReportingAnotherNameOrTypeIsNotFiledAndIsUnloaded) {
    struct Case {
        const char* engine_name;
        const char* file;
        ksc::Plugin* (*get)();
    };
    // In each row the file loads but does not fit the engine name it is registered for: the
    // reported name, the type or both are wrong.
    const Case cases[] = {
        {"Bullet3", "plugin_ksc_slotphysbullet3_x32.so", ksl_bullet3_get_plugin},   // physics, not "other"
        {"OpenVR", "plugin_ksc_slotstranger_x32.so", ksl_openvr_get_plugin},        // no engine name
        {"PhysX3", "plugin_ksc_slotphysbox2d_x32.so", ksl_physx3_get_plugin},       // Box2D, but physics
        {"ImageMagick", "plugin_ksc_slotcodec_x32.so", ksl_imagemagick_get_plugin}, // a codec
    };
    ksl::Core3D* core = start_core();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(1, core->register_plugin_filename(c.engine_name, c.file));
        EXPECT_EQ(nullptr, c.get());
        EXPECT_EQ(plugins_before, loaded());
        // All slots are searched, not only the requested one, because a plug-in can also be filed
        // under the name it reports.
        for (unsigned slot = 0; slot < ksl::PLUGIN_SLOT_COUNT; ++slot)
            EXPECT_EQ(nullptr, core->_get_plugin_slot(slot));
    }
    // One log line for each refusal: four cases with one acquire each give four. A second acquire
    // inside the loop would change this number.
    EXPECT_EQ(static_cast<int>(std::size(cases)), log.count("not filed, unloaded"));
}

TEST_F(PluginAccessTest, PluginFiledUnderTheNameItReportsStaysThere) {
    ksl::Core3D* core = start_core();
    // The name is wrong for Bullet3, but name and type fit the Box2D family. The Bullet3 acquire
    // still answers null, while the plug-in stays loaded in the Box2D slot instead of being
    // unloaded as in the test above.
    core->register_plugin_filename("Bullet3", "plugin_ksc_slotbox2d_x32.so"); // reports "Box2D"
    EXPECT_EQ(nullptr, ksl_bullet3_get_plugin());
    ASSERT_NE(nullptr, kernel->get_plugin_box2d());
    EXPECT_EQ(kernel->get_plugin_box2d(), ksl_box2d_get_plugin()); // found without another load
    EXPECT_EQ(plugins_before + 1, loaded());
}

TEST_F(PluginAccessTest, PreloadNamesAreComparedLowerCased) {
    ksl::Core3D* core = start_core();
    core->register_plugin_filename("FFmpeg", "plugin_ksc_slotffmpeg_x32.so");
    // Box2D is registered with a working file so that the 0 for "box2d" below comes from the name
    // not being preloadable, not from a missing file.
    core->register_plugin_filename("Box2D", "plugin_ksc_slotbox2d_x32.so");
    EXPECT_EQ(0, ksl_utils_load_plugin(nullptr));
    EXPECT_EQ(0, ksl_utils_load_plugin("box2d")); // not preloadable
    EXPECT_EQ(0, ksl_utils_load_plugin(""));
    // A name far longer than any engine name must be turned down like any unknown one.
    EXPECT_EQ(0, ksl_utils_load_plugin(std::string(2000, 'f').c_str()));
    EXPECT_EQ(nullptr, kernel->get_plugin_box2d());
    EXPECT_EQ(1, ksl_utils_load_plugin("FFMPEG"));
    ASSERT_NE(nullptr, kernel->get_plugin_ffmpeg());
    EXPECT_TRUE(kernel->get_plugin_ffmpeg()->is_started());
    EXPECT_EQ(1, ksl_ffmpeg_load_plugin());
    EXPECT_EQ(plugins_before + 1, loaded());
}

} // namespace
