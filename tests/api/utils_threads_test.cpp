// kz_utils' locks shared by index, plug-in preloading, the script hosts' calls and the calls of
// other operating systems, which answer fixed values here.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_threads.h"

#include <string>
#include <thread>
#include <vector>

namespace {

using UtilsThreadsTest = kstest::ApiTest;

TEST_F(UtilsThreadsTest, LockIndexesCountFromZeroAgainAfterKillAll) {
    EXPECT_EQ((std::vector<double>{0, 1, 0}), numbers_of(R"lua(
        local a = kz_utils.thread_lock_create()
        local b = kz_utils.thread_lock_create()
        kz_utils.thread_lock_kill_all()
        return a, b, kz_utils.thread_lock_create())lua"));
    // Past the table, and an acquire by the holder, do nothing; the pair works.
    ASSERT_TRUE(run("kz_utils.thread_lock_acquire(5) kz_utils.thread_lock_release(5)"
                    " kz_utils.thread_lock_acquire(0) kz_utils.thread_lock_acquire(0)"
                    " kz_utils.thread_lock_release(0)"))
        << error;
    // Released: another thread takes it at once.
    std::thread other([] {
        EXPECT_EQ(1, ksl_thread_lock_acquire(0));
        EXPECT_EQ(1, ksl_thread_lock_release(0));
    });
    other.join();
}

TEST_F(UtilsThreadsTest, CallsOfOtherSystemsAnswerTheirFixedValues) {
    ASSERT_TRUE(run(R"lua(
        local handle = kz_utils.thread_get_handle()
        return type(handle), handle == nil, kz_utils.thread_get_id(), kz_utils.thread_suspend(handle),
               kz_utils.thread_resume(handle), kz_utils.cpu_usage_init(), kz_utils.cpu_usage_get_core_count(),
               kz_utils.cpu_usage_get_physical_core_count(), kz_utils.cpu_usage_get_core_usage(3),
               kz_utils.win_registry_write_value_dword("HKCU", "k", "v", 5),
               kz_utils.win_registry_write_value_string("HKCU", "k", "v", "text"),
               kz_utils.win_registry_create_key("HKCU", "k", "s"), kz_utils.win_registry_delete_key("HKCU", "k"))lua"))
        << error;
    ASSERT_EQ(13u, results.size());
    EXPECT_EQ("userdata", results[0].text); // a light userdata holding null
    EXPECT_EQ(0, results[1].integer);
    for (size_t i = 2; i < results.size(); ++i)
        EXPECT_EQ(0.0, results[i].number) << "result " << i;
    EXPECT_FALSE(results[8].is_integer); // the core usage is a number

    ASSERT_TRUE(run("local a, b = kz_utils.win_registry_read_value_dword('HKCU', 'k', 'v')"
                    " local c, d = kz_utils.win_registry_read_value_string('HKCU', 'k', 'v')"
                    " return a, b, c, d"))
        << error;
    ASSERT_EQ(4u, results.size());
    EXPECT_EQ(0, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    EXPECT_EQ(0, results[2].integer);
    EXPECT_EQ(LUA_TSTRING, results[3].type);
    EXPECT_EQ("", results[3].text);
    // Stubs without results.
    EXPECT_TRUE(run("kz_utils.set_thread_affinity_mask(3) kz_utils.thread_set_affinity_mask(nil, 3)"
                    " kz_utils.thread_terminate(nil, 1) kz_utils.win32_audio_volume_control('mute')"
                    " kz_utils.cpu_usage_update() kz_utils.cpu_usage_cleanup()"))
        << error;
}

TEST_F(UtilsThreadsTest, PreloadingTakesTheNameInAnyCaseAndOnlyTheListedOnes) {
    const std::string path = KSTEST_FFMPEG_PLUGIN;
    const size_t slash = path.rfind('/');
    ASSERT_EQ(1, kernel->add_dir_to_plugin_search_path(path.substr(0, slash + 1).c_str()));
    ASSERT_EQ(1, core->register_plugin_filename("FFmpeg", path.substr(slash + 1).c_str()));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 1, 1}),
              numbers_of("return kz_utils.preload_plugin('box2d'), kz_utils.preload_plugin(''),"
                         " kz_utils.preload_plugin(nil), kz_utils.preload_plugin('FFMPEG'),"
                         " kz_utils.preload_plugin('ffmpeg')"));
    EXPECT_NE(nullptr, kernel->get_plugin_ffmpeg());
}

TEST_F(UtilsThreadsTest, TheDumpAndTheParameterReachTheWindowsLuaHost) {
    EXPECT_EQ(1, ksl_utils_dump_all_funcs_lua(1)); // no host yet: nothing to ask
    window->set_lua_module(lua.get());
    ASSERT_TRUE(run("kz_utils.dump_all_funcs(1)")) << error;
    EXPECT_TRUE(log.contains("thread_lock_create()"));
    EXPECT_EQ(1, ksl_utils_script_plugin_set_param_1i(0, 1, "x", 1)); // the Lua host ignores it
    EXPECT_EQ(1, ksl_utils_script_plugin_set_param_1i(0, 9, "x", 1));
    EXPECT_EQ(0, ksl_utils_script_plugin_set_param_1i(77, 1, "x", 1));
    EXPECT_EQ(1, ksl_utils_dump_all_funcs_python(0)); // no Python hosts: skipped
    window->set_lua_module(nullptr);
}

// Every format the listing knows writes names with "<br>" lines between modules; another format
// would write the separators alone, which is refused with one line and a 0 instead.
TEST_F(UtilsThreadsTest, AListingInAnUnknownFormatIsRefusedWithOneLine) {
    window->set_lua_module(lua.get());
    for (const int format : {-1, 4, 1000}) {
        const std::string said = "format " + std::to_string(format) + " is unknown";
        log.clear();
        EXPECT_EQ(0, ksl_utils_dump_all_funcs_lua(format)) << format;
        ASSERT_TRUE(run("kz_utils.dump_all_funcs(" + std::to_string(format) + ")")) << error;
        EXPECT_EQ(0, ksl_utils_dump_all_funcs_python(format)) << format;
        EXPECT_EQ(3u, log.lines().size()) << format;
        EXPECT_EQ(3, log.count_containing(said)) << format;
        EXPECT_EQ(0, log.count("<br>")) << format;
    }
    for (const int format : {0, 3}) {
        log.clear();
        EXPECT_EQ(1, ksl_utils_dump_all_funcs_lua(format));
        EXPECT_EQ(41, log.count("<br>")) << format;
        EXPECT_TRUE(log.contains("kz_utils.thread_lock_create")) << format;
    }
    window->set_lua_module(nullptr);
}

} // namespace
