// Optional plug-ins in the engine core's slots and the engine kernel's cached pointers, with small
// fixture plug-ins (tests/fixtures) that report chosen names and types.
#include "engine_fixture.h"

#include "ksl_core3d.h"
#include "ksl_kernel.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin.h"
#include "base/ksc_plugin_mgr.h"
#include "base/ksc_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Plug-ins are searched in the test executable's directory, where the fixtures are built.
class PluginSlotsTest : public kstest::EngineCoreTest {
protected:
    // The base fixture goes first because the tests need its core. Clearing the search path leaves
    // the executable's directory as its one entry, and the plug-in count is taken last, as the
    // baseline for TearDown.
    void SetUp() override {
        kstest::EngineCoreTest::SetUp();
        ksc::Kernel::get()->plugin_search_path_clear();
        ksc::Kernel::get()->plugin_search_path_add_dir(ksc::utils::get_app_directory());
        plugins_before = ksc::PluginMgr::get()->get_num_plugins();
    }
    // The plug-ins must go while the core still exists, so the base TearDown runs last. Comparing
    // the count with the baseline makes any test fail that leaves a plug-in loaded.
    void TearDown() override {
        core->plugins_unload_all();
        EXPECT_EQ(plugins_before, ksc::PluginMgr::get()->get_num_plugins());
        ksc::Kernel::get()->plugin_search_path_clear();
        kstest::EngineCoreTest::TearDown();
    }
    unsigned plugins_before = 0;
};

// Each plug-in is loaded alone and unloaded before the next, so the number of filled slots must be
// exactly one or none. A plug-in that fits no slot is still loaded and started.
TEST_F(PluginSlotsTest, PluginOfTheSlotsTypeAndNameFillsIt) {
    struct Case {
        const char* file;
        ksc::Plugin* (ksl::Core3D::*getter)() const; // the slot it lands in, or null for none
    };
    const Case cases[] = {
        {"plugin_ksc_slotbox2d_x32.so", &ksl::Core3D::get_plugin_box2d},
        {"plugin_ksc_slotphysbox2d_x32.so", nullptr}, // physics, but Box2D is filed under "other"
        {"plugin_ksc_slotfreeimage_x32.so", &ksl::Core3D::get_plugin_freeimage},
        {"plugin_ksc_slotcodec_x32.so", nullptr}, // an image codec of another name
        {"plugin_ksc_slotopenvr_x32.so", &ksl::Core3D::get_plugin_openvr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A successful load answers with a positive id, a failed one with 0.
        const int id = core->load_plugin(c.file);
        ASSERT_GT(id, 0);
        ksc::Plugin* plugin = ksc::PluginMgr::get()->get_plugin(id);
        ASSERT_NE(nullptr, plugin);
        EXPECT_TRUE(plugin->is_started());
        // Counting over all slots also catches a plug-in filed in a wrong slot or in two, which
        // the getter alone would not show.
        int filled = 0;
        for (unsigned slot = 0; slot < ksl::PLUGIN_SLOT_COUNT; ++slot)
            filled += core->_get_plugin_slot(slot) ? 1 : 0;
        EXPECT_EQ(c.getter ? 1 : 0, filled);
        if (c.getter) {
            EXPECT_EQ(plugin, (core.get()->*c.getter)());
        }
        // Here 0 means success and -1 an unknown id, while unload_all_plugins answers 1 on
        // success.
        EXPECT_EQ(0, core->unload_plugin(id));
        for (unsigned slot = 0; slot < ksl::PLUGIN_SLOT_COUNT; ++slot)
            EXPECT_EQ(nullptr, core->_get_plugin_slot(slot));
    }
}

// Loading the same file twice gives two plug-ins with their own ids, and the first keeps the slot.
// Unloading the second must leave the slot alone, so the slot has to be matched by instance and
// not by name.
TEST_F(PluginSlotsTest, SecondInstanceIsLoadedButNotFiled) {
    const int first = core->load_plugin("plugin_ksc_slotbox2d_x32.so");
    const int second = core->load_plugin("plugin_ksc_slotbox2d_x32.so");
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, core->get_plugin_box2d()->get_id());
    EXPECT_EQ(0, core->unload_plugin(second));
    EXPECT_EQ(first, core->get_plugin_box2d()->get_id());
    EXPECT_EQ(1, core->unload_all_plugins());
    EXPECT_EQ(nullptr, core->get_plugin_box2d());
    EXPECT_EQ(plugins_before, ksc::PluginMgr::get()->get_num_plugins());
}

// Failure looks different from call to call: 0 from load_plugin, a null pointer from
// load_plugin_v2, -1 from unload_plugin and 0 from register_plugin_filename.
TEST_F(PluginSlotsTest, FailuresAndFileNames) {
    EXPECT_EQ(0, core->load_plugin("plugin_ksc_missing_x32.so"));
    EXPECT_EQ(nullptr, core->load_plugin_v2(nullptr, true));
    EXPECT_EQ(-1, core->unload_plugin(987654));
    EXPECT_EQ(1, core->unload_all_plugins()); // nothing loaded
    // The first argument picks the slot by name, and the file name can then be read back by slot
    // index.
    EXPECT_EQ(1, core->register_plugin_filename("Box2D", "plugin_ksc_slotbox2d_x32.so"));
    EXPECT_STREQ("plugin_ksc_slotbox2d_x32.so", core->_get_plugin_slot_filename(ksl::PLUGIN_SLOT_Box2D));
    EXPECT_EQ(0, core->register_plugin_filename("box2d", "x.so")); // names match exactly
    EXPECT_EQ(0, core->register_plugin_filename("Box2D", nullptr));
    EXPECT_EQ(0, core->register_plugin_filename(nullptr, "x.so"));
    EXPECT_TRUE(core->get_load_plugin_use_seach_path_state());
}

TEST_F(PluginSlotsTest, UnloadAllGivesTheSlotsBackInTheEnginesOrder) {
    // Loaded in another order than the one they go back in: the video plug-in first, the model-
    // and image-related ones last.
    for (const char* file : {"plugin_ksc_slotfreeimage_x32.so", "plugin_ksc_slotbox2d_x32.so",
                             "plugin_ksc_slotopenvr_x32.so", "plugin_ksc_slotffmpeg_x32.so"})
        ASSERT_GT(core->load_plugin(file), 0) << file;
    // Clearing the log here means the lines read below come from the unloading alone.
    log.clear();
    EXPECT_EQ(1, core->unload_all_plugins());
    std::vector<std::string> unloaded;
    // The name lies between "plugin " and " (". The search is case-sensitive, so it passes over
    // "[Plugin manager]". For Box2D, "plugin " starts at 17, the name at 24 and " (" at 29, which
    // leaves 29 - 17 - 7 = 5 characters.
    for (const std::string& line : log.lines())
        if (line.find("[Plugin manager] plugin ") != std::string::npos &&
            line.find(") unloaded.") != std::string::npos)
            unloaded.push_back(
                line.substr(line.find("plugin ") + 7, line.find(" (") - line.find("plugin ") - 7));
    // Comparing the whole list checks the order and also that no other plug-in was reported as
    // unloaded.
    const std::vector<std::string> expected = {"FFmpeg", "OpenVR", "Box2D", "FreeImage"};
    EXPECT_EQ(expected, unloaded);
    for (unsigned slot = 0; slot < ksl::PLUGIN_SLOT_COUNT; ++slot)
        EXPECT_EQ(nullptr, core->_get_plugin_slot(slot));
}

// The engine kernel loads on first use from the registered file and mirrors the slots.
class KernelPluginsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ksc::Kernel::get()->plugin_search_path_clear();
        kernel->add_dir_to_plugin_search_path(ksc::utils::get_app_directory());
    }
    // The kernel is a singleton that outlives each test. Without this cleanup, a core started by
    // one test would still be there for WithoutAnEngineCore, which needs none.
    void TearDown() override {
        kernel->cleanup();
        ksc::Kernel::get()->plugin_search_path_clear();
    }
    kstest::LogCapture log;
    ksl::Kernel* kernel = ksl::Kernel::get();
};

// With no core, loading and unloading answer 0 and the cached pointers stay null. The search-path
// state reads false even after it is set to true, while the pointer sync still answers 1.
TEST_F(KernelPluginsTest, WithoutAnEngineCore) {
    EXPECT_EQ(0, kernel->load_plugin("plugin_ksc_slotbox2d_x32.so"));
    EXPECT_EQ(0, kernel->unload_plugin(1));
    EXPECT_EQ(0, kernel->unload_all_plugins());
    kernel->set_load_plugin_use_seach_path_state(true);
    EXPECT_FALSE(kernel->get_load_plugin_use_seach_path_state());
    EXPECT_EQ(1, kernel->_sync_plugins_pointers());
    EXPECT_EQ(nullptr, kernel->get_plugin_gpumon());
    EXPECT_EQ(1, kernel->load_plugins_3d_loader()); // tries, and always answers 1
    EXPECT_EQ(nullptr, kernel->get_plugin_assimp());
}

TEST_F(KernelPluginsTest, LazyLoadersFillTheCachedPointers) {
    EXPECT_EQ(0, kernel->load_plugin_box2d()); // no engine core
    ASSERT_EQ(1, kernel->start_core3d());
    ksl::Core3D* core = kernel->get_core3d();
    core->register_plugin_filename("Box2D", "plugin_ksc_slotbox2d_x32.so");
    core->register_plugin_filename("PhysX3", "plugin_ksc_slotphysbox2d_x32.so"); // reports "Box2D"
    core->register_plugin_filename("FreeImage", "plugin_ksc_slotfreeimage_x32.so");

    // The loader takes the file registered with the core, and the kernel then caches the pointer
    // from the core's slot. Both getters must therefore give the same plug-in.
    EXPECT_EQ(1, kernel->load_plugin_box2d());
    ASSERT_NE(nullptr, kernel->get_plugin_box2d());
    EXPECT_EQ(core->get_plugin_box2d(), kernel->get_plugin_box2d());
    EXPECT_EQ(1, kernel->load_plugin_box2d());  // already there: nothing more is loaded
    EXPECT_EQ(0, kernel->load_plugin_openvr()); // no file registered
    EXPECT_EQ(nullptr, kernel->get_plugin_openvr());
    // The count taken here shows that the rejected plug-in below does not stay loaded: it reports
    // "Box2D", so the PhysX3 slot remains empty.
    const unsigned loaded = ksc::PluginMgr::get()->get_num_plugins();
    EXPECT_EQ(0, kernel->load_plugin_physx3()); // loads, lands in no slot and is given back
    EXPECT_EQ(nullptr, kernel->get_plugin_physx3());
    EXPECT_EQ(loaded, ksc::PluginMgr::get()->get_num_plugins());
    EXPECT_TRUE(log.contains("not filed, unloaded"));

    EXPECT_EQ(1, kernel->load_plugins_image_codec());
    EXPECT_NE(nullptr, kernel->get_plugin_freeimage());
    EXPECT_EQ(1, kernel->unload_plugins_image_codec());
    // The cached pointer has to be cleared along with the unload, or it would still point to a
    // plug-in that is gone.
    EXPECT_EQ(nullptr, kernel->get_plugin_freeimage());

    // The kernel passes this state on to the core, where it is read back.
    kernel->set_load_plugin_use_seach_path_state(false);
    EXPECT_FALSE(core->get_load_plugin_use_seach_path_state());
    kernel->set_load_plugin_use_seach_path_state(true);
    // Loading by file name needs no registered file, so OpenVR works here although
    // load_plugin_openvr gave 0 above. It refreshes the cached pointers as well.
    const int openvr = kernel->load_plugin("plugin_ksc_slotopenvr_x32.so");
    EXPECT_GT(openvr, 0);
    EXPECT_NE(nullptr, kernel->get_plugin_openvr());

    // The result is checked at three levels: the kernel's cached pointers, the core's slot and the
    // plug-in manager, which must have no physics plug-in left.
    EXPECT_EQ(1, kernel->unload_all_plugins());
    EXPECT_EQ(nullptr, kernel->get_plugin_box2d());
    EXPECT_EQ(nullptr, kernel->get_plugin_openvr());
    EXPECT_EQ(nullptr, core->get_plugin_box2d());
    EXPECT_EQ(nullptr, ksc::PluginMgr::get()->get_plugin_by_type(ksc::PLUGIN_TYPE_PHYSICS, 0));
}

} // namespace
