// The engine core's script-language hosts: the built-in Lua host shared by windows, outside hosts
// loaded by file name (a fake Python host plug-in from tests/fixtures), and the module prefix.
#include "engine_fixture.h"

#include "ksl_core3d.h"
#include "ksl_kmod_lua.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_plugin_mgr.h"
#include "base/ksc_utils.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks how the engine core loads, shares and gives back script-language hosts, counting them
// through the process-wide plugin manager. The fixture narrows the plugin search path to the
// application directory, so the tests can load plug-ins by bare file name. Each test then drives
// the core and compares return codes, host pointers and captured log lines. Hosts can be held by
// the core, by a window or, for Python 3, by a process-wide pointer, so teardown has to empty all
// of these before the next test counts from zero.
unsigned script_hosts_loaded() {
    return ksc::PluginMgr::get()->get_num_plugins_by_type(ksc::PLUGIN_TYPE_SCRIPT_HOST);
}

class ScriptHostsTest : public kstest::EngineCoreTest {
protected:
    void SetUp() override {
        kstest::EngineCoreTest::SetUp();
        // The search path belongs to the process-wide kernel, not to the core just started, so
        // entries left from elsewhere are dropped before the one directory is added.
        ksc::Kernel::get()->plugin_search_path_clear();
        ksc::Kernel::get()->plugin_search_path_add_dir(ksc::utils::get_app_directory());
    }
    void TearDown() override {
        core->plugins_unload_all(); // leaves the process-wide Python 3 host, as the facade gives it back
        // Most tests load no Python 3 host; the pointer is then null and the call only returns -1.
        core->release_scripting_plugin(ksl::g_python37_mod);
        ksl::g_python37_mod = nullptr;
        // A host left behind would break the exact counts in later tests, since the plugin manager
        // outlives the core.
        EXPECT_EQ(0u, script_hosts_loaded());
        EXPECT_EQ(nullptr, ksl::g_python37_mod);
        ksc::Kernel::get()->plugin_search_path_clear();
        kstest::EngineCoreTest::TearDown();
    }
};

TEST_F(ScriptHostsTest, OneEngineWideLuaHostSharedByWindows) {
    ksl::Window3D* first = add_window();
    ksl::Window3D* second = add_window();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(1, core->init_window3d_scripting_plugins(first));
    ASSERT_NE(nullptr, first->get_lua_module());
    EXPECT_EQ(first->get_lua_module(), core->get_lua_module());
    EXPECT_EQ(1, core->init_window3d_scripting_plugins(second));
    // The second window gets the host that already exists, which is why the count and the log line
    // both stay at one.
    EXPECT_EQ(first->get_lua_module(), second->get_lua_module());
    EXPECT_EQ(1u, script_hosts_loaded());
    EXPECT_EQ(1, log.count("Lua core scripting plugin (Lua::"));

    // With a host present, loading returns the existing id instead of making a second host.
    const int id = core->load_lua_core_plugin();
    EXPECT_EQ(core->get_lua_module()->get_id(), id);
    EXPECT_EQ(id, core->load_lua_core_plugin());
    EXPECT_EQ(1u, script_hosts_loaded());

    // Clearing a window's hosts releases nothing.
    EXPECT_EQ(1, core->cleanup_window3d_scripting_plugins(first));
    EXPECT_EQ(nullptr, first->get_lua_module());
    EXPECT_EQ(1u, script_hosts_loaded());
    EXPECT_EQ(0, core->init_window3d_scripting_plugins(nullptr));

    // Unloading the host by id goes through the script-host unload.
    EXPECT_EQ(0, core->unload_plugin(id));
    EXPECT_EQ(nullptr, core->get_lua_module());
    EXPECT_EQ(0u, script_hosts_loaded());
    EXPECT_EQ(0, core->unload_lua_core_plugin());
    // Only the first window has been cleaned up so far; the second was handed the same host, which
    // is now unloaded.
    core->cleanup_window3d_scripting_plugins(second);

    // A window's own host; giving back the engine-wide host through a window forgets it everywhere.
    EXPECT_GT(core->load_lua_core_plugin_win3d(first), 0);
    EXPECT_EQ(nullptr, core->get_lua_module());
    // The result is 0 both when a host is unloaded and when there is none, so the pointer check
    // after it shows that the host went.
    EXPECT_EQ(0, core->unload_lua_core_plugin_win3d(first));
    EXPECT_EQ(nullptr, first->get_lua_module());
    EXPECT_EQ(0, core->unload_lua_core_plugin_win3d(first)); // none left
    // Neither the core nor this window has a host now, so this makes a new engine-wide one.
    core->init_window3d_scripting_plugins(first);
    EXPECT_EQ(0, core->unload_lua_core_plugin_win3d(first));
    EXPECT_EQ(nullptr, core->get_lua_module());
    EXPECT_EQ(0u, script_hosts_loaded());
}

TEST_F(ScriptHostsTest, ImmediateLuaCommandsRunInTheRealHost) {
    ksl::Window3D* window = add_window();
    ASSERT_NE(nullptr, window);
    core->init_window3d_scripting_plugins(window);
    // Sending only queues the text, so even the command that raises an error is accepted with 1.
    EXPECT_EQ(1, core->script_send_im_command("counter = (counter or 0) + 1", ksl::SCRIPT_LANGUAGE_LUA));
    EXPECT_EQ(1, core->script_send_im_command("error('bad command')", ksl::SCRIPT_LANGUAGE_LUA));
    // There is no fallback to 0 here: the addition works only if the first command ran earlier in
    // the same Lua state. The counter goes from unset to 1, then to 2.
    EXPECT_EQ(1, core->script_send_im_command("counter = counter + 1", ksl::SCRIPT_LANGUAGE_LUA));
    EXPECT_EQ(1, core->render_frame_execute_im_scripts(window));
    // A failing command is silent and does not stop the ones after it.
    EXPECT_EQ(1, window->get_lua_module()->execute_string("assert(counter == 2)", false));
    EXPECT_EQ(0, log.count("bad command"));
    core->cleanup_window3d_scripting_plugins(window);
}

TEST_F(ScriptHostsTest, PrefixReachesTheHostsModules) {
    core->set_scripting_lib_prefix("abcdefghijabcdefghijabcdefghijabcdefghij"); // 40 characters
    // The prefix is cut to 31 characters: three runs of ten and one more letter.
    EXPECT_STREQ("abcdefghijabcdefghijabcdefghija", core->get_scripting_lib_prefix());
    core->load_lua_core_plugin();
    ksl::KmodScript* lua = core->get_lua_module();
    ASSERT_NE(nullptr, lua);
    core->set_scripting_lib_prefix("kz_");
    ASSERT_EQ(1, core->python_37_init("plugin_ksc_fakepython3_x32.so"));
    // Drops what loading the host logged, so the counts below cover only the prefix call.
    log.clear();
    core->init_scripting_plugins_lib_prefix();
    // The module must be reachable under its prefixed name both as a global and in package.loaded,
    // as one and the same table.
    EXPECT_EQ(1, lua->execute_string(
                     "assert(type(kz_utils) == 'table' and kz_utils == package.loaded.kz_utils)", false));
    EXPECT_EQ(1, log.count("[Python3] prefix: kz_"));
    EXPECT_EQ(1, log.count("[Python3] init_libs"));

    // An empty prefix changes no host.
    core->set_scripting_lib_prefix("");
    log.clear();
    core->init_scripting_plugins_lib_prefix();
    EXPECT_EQ(0, log.count("[Python3]"));
}

TEST_F(ScriptHostsTest, OutsideHostsGetTheirSettings) {
    // The settings are made before any Python host exists; the core keeps them and hands them over
    // on loading, as the log lines below show. An empty directory is refused.
    EXPECT_EQ(0, core->python37_set_home_dir(""));
    EXPECT_EQ(1, core->python37_set_home_dir("/opt/py3"));
    EXPECT_EQ(1, core->python3_set_path("/opt/py3/lib"));
    EXPECT_EQ(1, core->python27_set_home_dir("/opt/py2"));
    EXPECT_EQ(0, core->set_python_37_plugin_filename(nullptr));
    EXPECT_EQ(nullptr, core->get_python_37_plugin_filename());
    EXPECT_EQ(1, core->set_python_37_plugin_filename("plugin_ksc_fakepython3_x32.so"));
    EXPECT_STREQ("plugin_ksc_fakepython3_x32.so", core->get_python_37_plugin_filename());

    const int id3 = core->load_python_37_plugin(core->get_python_37_plugin_filename());
    ASSERT_GT(id3, 0);
    // A loaded host wins over the file name, so this file is never looked for.
    EXPECT_EQ(id3, core->load_python_37_plugin("ignored.so"));
    EXPECT_EQ(ksl::g_python37_mod, core->get_python37_module());
    EXPECT_EQ(ksl::SCRIPT_LANGUAGE_PYTHON_3, core->get_python37_module()->get_language());
    EXPECT_EQ(1, log.count("[Python3] home dir: [/opt/py3]"));
    EXPECT_EQ(1, log.count("[Python3] module path: [/opt/py3/lib]"));
    EXPECT_EQ(1, log.count("Python 3.7 plugin loaded ok."));

    EXPECT_EQ(0, core->python_27_cleanup()); // none yet
    EXPECT_EQ(1, core->python_27_init("plugin_ksc_fakepython2_x32.so"));
    EXPECT_EQ(1, core->python_27_init(nullptr)); // already there: nothing loaded
    EXPECT_EQ(1, log.count("[Python2] home dir: [/opt/py2]"));
    // Only the home directory was set for Python 2, so no module path is passed on.
    EXPECT_EQ(0, log.count("[Python2] module path"));

    ksl::Window3D* window = add_window();
    ASSERT_NE(nullptr, window);
    core->init_window3d_scripting_plugins(window);
    EXPECT_EQ(core->get_python27_module(), window->get_python27_module());
    EXPECT_EQ(core->get_python37_module(), window->get_python37_module());
    core->cleanup_window3d_scripting_plugins(window);

    EXPECT_EQ(1, core->python_27_cleanup());
    EXPECT_EQ(nullptr, core->get_python27_module());
    EXPECT_EQ(1, core->python_37_cleanup());
    EXPECT_EQ(nullptr, ksl::g_python37_mod);
}

TEST_F(ScriptHostsTest, PluginOfAnotherTypeIsNoScriptHost) {
    // Counts plug-ins of every type, because a rejected one that stayed loaded would not show up
    // among the script hosts.
    const unsigned before = ksc::PluginMgr::get()->get_num_plugins();
    EXPECT_EQ(nullptr, core->load_scripting_plugin("plugin_ksc_slotbox2d_x32.so"));
    EXPECT_EQ(1,
              log.count("Plugin (plugin_ksc_slotbox2d_x32.so) is not a SCRIPTING module. Plugin unloaded."));
    EXPECT_EQ(before, ksc::PluginMgr::get()->get_num_plugins());
    EXPECT_EQ(nullptr, core->load_scripting_plugin(nullptr));
    EXPECT_EQ(nullptr, core->load_python27_plugin("plugin_ksc_missing_x32.so"));

    // Giving back nothing.
    EXPECT_EQ(-1, core->release_scripting_plugin(nullptr));
    // An id that no host has gives -1, like a null pointer, whereas the per-language unload calls
    // below return 0 when there is nothing to unload.
    EXPECT_EQ(-1, core->release_scripting_plugin(987654));
    EXPECT_EQ(0, core->unload_python_27_plugin());
    EXPECT_EQ(0, core->load_wren_core_plugin());
    EXPECT_EQ(0, core->unload_wren_core_plugin());
    EXPECT_EQ(nullptr, core->create_wren_scripting_core_plugin("kz_"));
}

} // namespace
