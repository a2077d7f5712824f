// kz_as and kz_dl: without their plug-ins every call answers zeros; with the recording fakes the
// scanner acts only for its own id and the demo library runs its init stages in order, stopping at
// the first that fails, and passes every other call's arguments on in order.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "plugin_fake_harness.h"
#include "fake_as.h"
#include "fake_demolib.h"
#include "api/plugins/ksl_api_as.h"
#include "api/plugins/ksl_api_demolib.h"
#include "module_listing.h"

#include "ksl_scene_data.h"
#include "ksl_scene_node_kinds.h"

#include "base/ksc_utils.h"
#include "kernel/ksc_kernel.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fixture for both modules: a test registers a fake plug-in, drives the entries from Lua or C,
// then compares the calls the fake recorded with the results that came back. The recording grows
// with every call, so a test clears it before each step it wants to check on its own.
class ArtifactDemoLibTest : public kstest::PluginFakeTest {
protected:
    // Hands back the loaded fake with an empty recording, or null when no plug-in was loaded,
    // which is why callers assert on it before use. The fake has to be registered before the init
    // call, since that call is what looks the plug-in up.
    FakeDemoLib* load_demolib() {
        register_fake("DemoLib", "plugin_ksc_fakedemolib_x32.so");
        // Only the init calls load the plug-in; this one fails on its first stage.
        ksl_demolib_strovik_init(0, 0, 0, 0, 0, 0.0f, nullptr, false, 0.0f, 0.0f, 0, 0.0f);
        FakeDemoLib* fake = kstest::fake<FakeDemoLib>(ksl_demolib_peek_plugin());
        // Drops what the loading call recorded, so the first exact comparison in a test sees only
        // that test's own calls.
        if (fake) fake->calls.clear();
        return fake;
    }
    // The results of a snippet as text: numbers with %g, strings quoted.
    std::string results_of(const std::string& snippet) {
        // The error becomes the result text. A snippet that fails is thereby told apart from one
        // that returns nothing, whose text is "" and is what many rows expect.
        if (!run(snippet)) return "error: " + error;
        std::string out;
        for (const kstest::LuaValue& v : results) {
            // Several results are joined by a comma and a space, so the pair 64 and 4000000000
            // reads "64, 4e+09": %g keeps six significant digits and turns to an exponent for
            // large numbers.
            if (!out.empty()) out += ", ";
            if (v.type == LUA_TSTRING)
                out += "\"" + v.text + "\"";
            else
                out += kstest::fake_arg(v.number);
        }
        return out;
    }
    // Every recorded call as one line of text in call order, so a single comparison checks the
    // operations, their arguments and their sequence. Pointers show only as "ptr" or "null"; the
    // data behind them has to be checked in another way.
    std::vector<std::string> texts(const kstest::FakeRecorder& fake) {
        std::vector<std::string> out;
        for (const kstest::FakeCall& call : fake.calls)
            out.push_back(call.text());
        return out;
    }
    // Reads through the fixture's window, so it must not be called once a test has set that
    // pointer to null.
    unsigned num_textures() { return window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE); }

    // Passed to kstest::module_listing by the last test.
    kstest::LogCapture log;
    kstest::TempDir root;
};

TEST(ArtifactDemoLibSlots, EveryOperationSitsAtTheSlotOfItsRow){
// The two macros choose the interface and the operation table for one round of the included
// checks. Nothing here undefines them between the rounds, so the included file has to do it: a
// second #define with another value would clash with the first.
#define KSTEST_SLOT_INTERFACE ksc::ArtifactScannerPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_artifact_scanner_plugin.inc"
#include "fake_plugin_slots.inc"
#define KSTEST_SLOT_INTERFACE ksc::DemoLibPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_demolib_plugin.inc"
#include "fake_plugin_slots.inc"
}

// No fake is registered here. The expected text also fixes the shape of each answer: "" for an
// entry that returns nothing, "0" for a number, a quoted empty string for a name and "0, 0" for
// the entry with two results. A new entry of either module needs a row of its own.
TEST_F(ArtifactDemoLibTest, WithoutThePluginsEveryFunctionAnswersZeros) {
    // Taken before the Julia init calls, which can create textures for a window; the count
    // afterwards shows that they left none behind without a plug-in.
    const unsigned before = num_textures();
    const std::pair<std::string, std::string> cases[] = {
        {"return kz_as.create()", "0"},
        {"return kz_as.set_render_target(1, 1)", ""},
        {"return kz_as.scan(1, 1)", "0"},
        {"return kz_as.scan_threaded(1, 0)", "0"},
        {"return kz_as.reset(1)", ""},
        {"return kz_as.cleanup(1)", ""},
        {"return kz_dl.strovik_init(1, 2, 3, 4, 0.5, 'x', 0, 1, 2, 3, 10)", "0"},
        {"return kz_dl.strovik_cleanup()", ""},
        {"return kz_dl.strovik_render(0.5, 0)", ""},
        {"return kz_dl.julia4d_init_from_file(0, 8, 8, 'k.cl', 0, 1, 0, 10)", "0"},
        {"return kz_dl.julia4d_init_from_dynlib(0, 8, 8, 'k.so', 0, 'k', 1, 0, 10)", "0"},
        {"return kz_dl.julia4d_init_from_memory(0, 8, 8, 'src', 1, 0, 10)", "0"},
        {"return kz_dl.julia4d_get_num_cl_devices(0)", "0"},
        {"return kz_dl.julia4d_get_cl_device_texture_id(0, 0)", "0"},
        {"return kz_dl.julia4d_cl_get_device_type(0, 0)", "0"},
        {"return kz_dl.julia4d_cl_device_indices_init(0, 2)", ""},
        {"return kz_dl.julia4d_cl_device_indices_set_value(0, 0, 1)", ""},
        {"return kz_dl.julia4d_cl_device_indices_get_value(0, 0)", "0"},
        {"return kz_dl.julia4d_cleanup()", ""},
        {"return kz_dl.julia4d_compute(0.5, 0)", "0"},
        {"return kz_dl.julia4d_set_current_cl_platform(0)", ""},
        {"return kz_dl.julia4d_get_num_cl_platforms()", "0"},
        {"return kz_dl.julia4d_get_cl_platform_name(0)", "\"\""},
        {"return kz_dl.julia4d_get_cl_device_name(0, 0)", "\"\""},
        {"return kz_dl.julia4d_get_cl_device_config(0, 0)", "0, 0"},
        {"return kz_dl.julia4d_cl_get_num_devices_by_type(0, 2)", "0"},
        {"return kz_dl.julia4d_update_render_params(1, 2, 3, 4, 0.5, 6)", ""},
        {"return kz_dl.julia4d_update_global_params(1, 2)", ""},
        {"return kz_dl.julia4d_update_device_params(0, 1, 2, 3, 4, 5)", ""},
        {"return kz_dl.julia4d_update_light_params(1, 2, 3)", ""},
        {"return kz_dl.julia4d_update_camera_params(1, 2, 3, 4, 5, 6)", ""},
        {"return kz_dl.julia4d_update_mu_params(1, 2, 3, 4)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, results_of(c.first)) << c.first;
    EXPECT_EQ(before, num_textures());
    // Starts at a value other than zero so that a write by the failing create would show: the call
    // returns 0 and leaves the output as it was.
    int id = 5;
    EXPECT_EQ(0, ksl_as_create(0, &id));
    EXPECT_EQ(5, id);
}

TEST_F(ArtifactDemoLibTest, TheScannerActsOnlyForItsOwnIdAndCountsAfterEachScan) {
    register_fake("ArtifactScanner", "plugin_ksc_fakeas_x32.so");
    const long long id = integer_of("return kz_as.create()");
    FakeArtifactScanner* fake = kstest::fake<FakeArtifactScanner>(ksl_as_peek_plugin());
    ASSERT_NE(nullptr, fake);
    // The id a script gets is the plug-in's own, and the later calls compare against it; id + 1
    // therefore serves as an id that is not the scanner's.
    EXPECT_EQ(fake->getid(), id);
    EXPECT_TRUE(fake->calls.empty()); // create calls no operation
    // Both scan entries return this count and not the answer of the scan operation itself, so a
    // scan gives 5 in Lua although no answer was set for "scan".
    fake->answers["get_num_artifacts"] = 5;
    const long long target = integer_of("return kz_render_target.create(16, 16)");
    ASSERT_GT(target, 0);
    const std::string s = std::to_string(id);
    // Each snippet is paired with the calls it must cause, joined by "|". An id that names no
    // render target, 999999, still reaches the plug-in, as a null pointer, whereas a wrong scanner
    // id stops the call before the plug-in.
    const std::pair<std::string, std::string> cases[] = {
        {"return kz_as.set_render_target(" + s + ", " + std::to_string(target) + ")",
         "set_render_target(ptr)"},
        {"return kz_as.set_render_target(" + s + ", 999999)", "set_render_target(null)"},
        {"return kz_as.scan(" + s + ", 1)", "scan(ptr, true)|get_num_artifacts()"},
        {"return kz_as.scan_threaded(" + s + ", 0)", "scan_threaded(ptr, false)|get_num_artifacts()"},
        {"return kz_as.reset(" + s + ")", "reset()"},
        {"return kz_as.cleanup(" + s + ")", "cleanup(ptr)"},
        // Another id: nothing is called.
        {"return kz_as.scan(" + std::to_string(id + 1) + ", 1)", ""},
        {"return kz_as.reset(" + std::to_string(id + 1) + ")", ""},
    };
    for (const auto& c : cases) {
        fake->calls.clear();
        ASSERT_TRUE(run(c.first)) << error;
        // Stays empty when nothing was called, which is what the rows with another id expect.
        std::string joined;
        for (const std::string& t : texts(*fake))
            joined += (joined.empty() ? "" : "|") + t;
        EXPECT_EQ(c.second, joined) << c.first;
    }
    EXPECT_EQ(5, integer_of("return kz_as.scan(" + s + ", 1)"));
    // The fake would still answer 5, so the 0 shows that the entry returned before asking for the
    // count.
    EXPECT_EQ(0, integer_of("return kz_as.scan(" + std::to_string(id + 1) + ", 1)"));
    EXPECT_EQ(0, ksl_as_reset(77, static_cast<int>(id))); // no such window
    // The engine cleans the scanner up for a window that goes.
    fake->calls.clear();
    ASSERT_TRUE(core->kill_window3d(window));
    // The window has been killed, so the fixture must not keep a pointer to it. The fake stays
    // readable and holds the one cleanup call.
    window = nullptr;
    EXPECT_EQ((std::vector<std::string>{"cleanup(ptr)"}), texts(*fake));
}

TEST_F(ArtifactDemoLibTest, StrovikInitRunsItsStagesInOrderAndStopsAtTheFirstThatFails) {
    FakeDemoLib* fake = load_demolib();
    ASSERT_NE(nullptr, fake);
    // The directory put in front of a relative data path: "data.bin" with the flag 0 after it
    // becomes "/demo/dir/data.bin".
    core->_set_scenegraph_directory("/demo/dir/");
    // An operation without an answer counts as failed, so every stage needs a 1 here for the init
    // to reach the last one.
    for (const char* op : {"strovik_load_data", "strovik_first_stage", "strovik_second_stage",
                           "strovik_third_stage", "strovik_last_stage"})
        fake->answers[op] = 1;
    // The first five numbers go to strovik_settings unchanged. The last stage takes 7, 8 and 9 in
    // another order, the integer first: (9, 7, 8). Distinct values make a swap of arguments
    // visible.
    EXPECT_EQ(1, integer_of("return kz_dl.strovik_init(640, 480, -3, 4, 0.5, 'data.bin', 0, 7, 8, 9, 10)"));
    EXPECT_EQ((std::vector<std::string>{
                  "set_progress_callbacks(ptr, ptr, null)", "strovik_settings(640, 480, -3, 4, 0.5)",
                  "strovik_load_data(ptr, \"/demo/dir/data.bin\")", "strovik_first_stage(ptr, 5)",
                  "strovik_second_stage(ptr, 3)", "strovik_third_stage(ptr)", "strovik_last_stage(9, 7, 8)"}),
              texts(*fake));
    EXPECT_STREQ("Strovik - initialization done", window->get_progress_bar_caption());
    // An absolute path goes as written; without a path no data file is loaded.
    fake->calls.clear();
    EXPECT_EQ(1, integer_of("return kz_dl.strovik_init(1, 1, 1, 1, 1, '/abs/data.bin', 1, 1, 1, 1, 1)"));
    EXPECT_EQ((std::vector<std::string>{"strovik_load_data(ptr, \"/abs/data.bin\")"}),
              fake->calls_of("strovik_load_data"));
    fake->calls.clear();
    // A nil path skips the load stage without failing the init: the result is still 1.
    EXPECT_EQ(1, integer_of("return kz_dl.strovik_init(1, 1, 1, 1, 1, nil, 0, 1, 1, 1, 1)"));
    EXPECT_TRUE(fake->calls_of("strovik_load_data").empty());
    // The second stage fails: nothing after it runs.
    fake->answers["strovik_second_stage"] = 0;
    fake->calls.clear();
    // The other stages keep their answer of 1, so only the second can end this run, and it must be
    // the last call recorded.
    EXPECT_EQ(0, integer_of("return kz_dl.strovik_init(1, 1, 1, 1, 1, nil, 0, 1, 1, 1, 10)"));
    EXPECT_EQ("strovik_second_stage(ptr, 3)", fake->last());
    // The earlier runs succeeded and left the "done" caption, so this text shows that the failing
    // run set its own caption at the start and never reached the end.
    EXPECT_EQ("Strovik - initializing...", std::string(window->get_progress_bar_caption()));

    const long long camera = integer_of("return kz_camera.create_persp(60, 1, 0.1, 10)");
    fake->calls.clear();
    // Lua gives the number first and the camera second, while the plug-in gets window, camera,
    // number. An unknown camera id does not stop the call; it arrives as null.
    ASSERT_TRUE(run("kz_dl.strovik_render(0.25, " + std::to_string(camera) +
                    ") kz_dl.strovik_render(0.5, 999999)"
                    " kz_dl.strovik_cleanup()"))
        << error;
    EXPECT_EQ((std::vector<std::string>{"strovik_render(ptr, ptr, 0.25)", "strovik_render(ptr, null, 0.5)",
                                        "strovik_cleanup(ptr)"}),
              texts(*fake));
}

TEST_F(ArtifactDemoLibTest, JuliaInitGivesEveryListedDeviceATextureThenInits) {
    FakeDemoLib* fake = load_demolib();
    ASSERT_NE(nullptr, fake);
    fake->answers["julia4d_prepare_compute"] = 1;
    fake->answers["julia4d_init"] = 1;
    // Counts and indices come back through output pointers, which a plain entry in answers cannot
    // fill, so these operations get functions that write the value and report success.
    fake->on_julia4d_get_num_cl_platforms = [](unsigned* count) {
        *count = 2;
        return true;
    };
    fake->on_julia4d_get_num_cl_devices = [](unsigned, unsigned* count) {
        *count = 2;
        return true;
    };
    // Device indices are made to differ from their positions in the list: positions 0 and 1 hold
    // 10 and 11. The attach calls must name 10 and 11, so passing the position by mistake would
    // fail.
    fake->on_julia4d_cl_device_indices_get_value = [](unsigned, unsigned position, unsigned* value) {
        *value = position + 10;
        return true;
    };
    const unsigned before = num_textures();
    // Texture id 0 means none is given, so each of the two listed devices gets a new one and the
    // count rises by 2. In the final init call 6 is the length of "kernel", the texture is null,
    // and the last number arrives scaled by 0.8: 10 becomes 8.
    EXPECT_EQ(1, integer_of("return kz_dl.julia4d_init_from_memory(1, 8, 4, 'kernel', 1, 0, 10)"));
    EXPECT_EQ(before + 2, num_textures());
    EXPECT_EQ(
        (std::vector<std::string>{
            "julia4d_prepare_compute()", "julia4d_get_num_cl_platforms(ptr)",
            "julia4d_cl_device_indices_get_length(1, ptr)", "julia4d_get_num_cl_devices(1, ptr)",
            "julia4d_cl_device_indices_init(1, 2)", "julia4d_cl_device_indices_get_value(1, 0, ptr)",
            "julia4d_attach_device_texture(1, 10, ptr)", "julia4d_cl_device_indices_get_value(1, 1, ptr)",
            "julia4d_attach_device_texture(1, 11, ptr)", "set_progress_callbacks(ptr, ptr, null)",
            "julia4d_init(ptr, ptr, 1, 8, 4, \"kernel\", 6, true, null, 8)"}),
        texts(*fake));
    EXPECT_STREQ("Julia4D - initializing...", window->get_progress_bar_caption());

    // A texture of the window is handed over and no other is made; a platform past the count stops.
    const long long texture = integer_of("return kz_texture.create_2d(4, 4, 3)");
    fake->calls.clear();
    // Counted after the texture above was made, so that one does not count as a texture created by
    // the init.
    const unsigned with_given = num_textures();
    EXPECT_EQ(1, integer_of("return kz_dl.julia4d_init_from_memory(0, 8, 4, 'k', 0, " +
                            std::to_string(texture) + ", 1)"));
    EXPECT_EQ(with_given, num_textures());
    EXPECT_EQ("julia4d_init(ptr, ptr, 0, 8, 4, \"k\", 1, false, ptr, 0.8)", fake->last());
    fake->calls.clear();
    // The fake reports two platforms, so 0 and 1 are valid and 2 is the first past the end. The
    // init gives up right after asking for the count.
    EXPECT_EQ(0, integer_of("return kz_dl.julia4d_init_from_memory(2, 8, 4, 'k', 0, 0, 1)"));
    EXPECT_EQ("julia4d_get_num_cl_platforms(ptr)", fake->last());
    // An empty source is refused even though the platform is valid and every stage would succeed.
    EXPECT_EQ(0, integer_of("return kz_dl.julia4d_init_from_memory(0, 8, 4, '', 0, 0, 1)"));

    // From a file: its bytes and size; from a library: nothing on this platform.
    const std::string file = root.file("julia.cl");
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(nullptr, out);
    // Writes exactly 8 bytes, with no newline or terminator, which is the size the init call must
    // report after the text "__kernel".
    std::fputs("__kernel", out);
    std::fclose(out);
    fake->calls.clear();
    // The first 1 after the path marks it as absolute, so the scenegraph directory is not put in
    // front; the second is the flag that shows as true in the init call.
    EXPECT_EQ(1, integer_of("return kz_dl.julia4d_init_from_file(0, 8, 4, '" + file + "', 1, 1, " +
                            std::to_string(texture) + ", 1)"));
    EXPECT_EQ("julia4d_init(ptr, ptr, 0, 8, 4, \"__kernel\", 8, true, ptr, 0.8)", fake->last());
    fake->calls.clear();
    EXPECT_EQ(0, integer_of("return kz_dl.julia4d_init_from_file(0, 8, 4, '" + root.file("none.cl") +
                            "', 1, 1, 0, 1)"));
    EXPECT_EQ(0, integer_of("return kz_dl.julia4d_init_from_dynlib(0, 8, 4, 'lib.so', 1, 'k', 1, 0, 1)"));
    // Covers both calls above: a file that cannot be read and the library variant each end before
    // any plug-in operation, even the prepare step.
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(ArtifactDemoLibTest, JuliaCallsPassTheirArgumentsInOrderAndHandBackTheAnswers) {
    FakeDemoLib* fake = load_demolib();
    ASSERT_NE(nullptr, fake);
    // The 1 only says that the operation succeeded. A query takes its result from the output
    // parameter, so it still gives 0 or "" below unless a function fills that in; julia4d_compute
    // hands the 1 itself back.
    for (const char* op :
         {"julia4d_compute", "julia4d_get_num_cl_platforms", "julia4d_get_cl_platform_name",
          "julia4d_cl_get_num_devices_by_type", "julia4d_get_num_cl_devices", "julia4d_cl_get_device_type",
          "julia4d_get_cl_device_name", "julia4d_get_cl_device_config", "julia4d_get_cl_device_texture_id",
          "julia4d_cl_device_indices_init", "julia4d_cl_device_indices_set_value",
          "julia4d_cl_device_indices_get_value"})
        fake->answers[op] = 1;
    fake->on_julia4d_get_cl_device_name = [](unsigned, unsigned device, char* name) {
        std::snprintf(name, 128, "device %u", device);
        return true;
    };
    // The second value is above 2147483647, the largest signed 32-bit integer, so it would come
    // back negative if it passed through an int on its way to Lua.
    fake->on_julia4d_get_cl_device_config = [](unsigned, unsigned, unsigned* a, unsigned* b) {
        *a = 64;
        *b = 4000000000u;
        return true;
    };
    // Float arrays are recorded merely as "ptr", so the functions below copy their contents during
    // the call, while the pointers are valid, and append them to one list.
    std::vector<float> floats;
    auto keep = [&](const float* values, int count) { floats.insert(floats.end(), values, values + count); };
    fake->on_julia4d_update_device_params = [&](unsigned, const float* values, float) { keep(values, 4); };
    fake->on_julia4d_update_light_params = [&](const float* values) { keep(values, 3); };
    fake->on_julia4d_update_camera_params = [&](const float* a, const float* b) {
        keep(a, 3);
        keep(b, 3);
    };
    fake->on_julia4d_update_mu_params = [&](const float* values) { keep(values, 4); };
    struct Case {
        std::string snippet;
        std::string call;
        std::string results;
    };
    // The index entries do no range check of their own: platform 3 is passed on as given. A
    // fraction is cut off (1.9 becomes 1), a negative type keeps its sign, and an unknown camera
    // becomes null.
    const Case cases[] = {
        {"return kz_dl.julia4d_compute(0.25, 999999)", "julia4d_compute(ptr, 0.25, null)", "1"},
        {"return kz_dl.julia4d_cleanup()", "julia4d_cleanup(ptr)", ""},
        {"return kz_dl.julia4d_get_num_cl_platforms()", "julia4d_get_num_cl_platforms(ptr)", "0"},
        {"return kz_dl.julia4d_get_cl_platform_name(1.9)", "julia4d_get_cl_platform_name(1, ptr)", "\"\""},
        {"return kz_dl.julia4d_cl_get_num_devices_by_type(1, -2)",
         "julia4d_cl_get_num_devices_by_type(1, -2, ptr)", "0"},
        {"return kz_dl.julia4d_get_num_cl_devices(3)", "julia4d_get_num_cl_devices(3, ptr)", "0"},
        {"return kz_dl.julia4d_cl_get_device_type(1, 2)", "julia4d_cl_get_device_type(1, 2, ptr)", "0"},
        {"return kz_dl.julia4d_get_cl_device_name(1, 2)", "julia4d_get_cl_device_name(1, 2, ptr)",
         "\"device 2\""},
        {"return kz_dl.julia4d_get_cl_device_config(1, 2)", "julia4d_get_cl_device_config(1, 2, ptr, ptr)",
         "64, 4e+09"},
        {"return kz_dl.julia4d_get_cl_device_texture_id(1, 2)", "julia4d_get_cl_device_texture_id(1, 2, ptr)",
         "0"},
        {"return kz_dl.julia4d_cl_device_indices_init(1, 4)", "julia4d_cl_device_indices_init(1, 4)", ""},
        {"return kz_dl.julia4d_cl_device_indices_set_value(1, 2, 3)",
         "julia4d_cl_device_indices_set_value(1, 2, 3)", ""},
        {"return kz_dl.julia4d_cl_device_indices_get_value(1, 2)",
         "julia4d_cl_device_indices_get_value(1, 2, ptr)", "0"},
        {"return kz_dl.julia4d_set_current_cl_platform(2)", "julia4d_set_current_cl_platform(2)", ""},
        // The C call's fifth parameter (the number) goes last to the plug-in.
        {"return kz_dl.julia4d_update_render_params(1, 2, 3, 4, 0.5, 6)",
         "julia4d_update_render_params(1, 2, 3, 4, 6, 0.5)", ""},
        {"return kz_dl.julia4d_update_global_params(-1, 2)", "julia4d_update_global_params(-1, 2)", ""},
        {"return kz_dl.julia4d_update_device_params(1, 1, 2, 3, 4, 0.5)",
         "julia4d_update_device_params(1, ptr, 0.5)", ""},
        {"return kz_dl.julia4d_update_light_params(5, 6, 7)", "julia4d_update_light_params(ptr)", ""},
        {"return kz_dl.julia4d_update_camera_params(8, 9, 10, 11, 12, 13)",
         "julia4d_update_camera_params(ptr, ptr)", ""},
        {"return kz_dl.julia4d_update_mu_params(14, 15, 16, 17)", "julia4d_update_mu_params(ptr)", ""},
    };
    // The snippet runs inside the first check, so that check has to come first. Looking at both
    // the last call and the number of calls proves that an entry makes this one call and no other.
    for (const Case& c : cases) {
        fake->calls.clear();
        EXPECT_EQ(c.results, results_of(c.snippet)) << c.snippet;
        EXPECT_EQ(c.call, fake->last()) << c.snippet;
        EXPECT_EQ(1u, fake->calls.size()) << c.snippet;
    }
    // The update rows use 1 to 17 across their arrays in table order: 4 for the device, 3 for the
    // light, 3 and 3 for the camera, 4 for mu. Moving those rows or changing their numbers breaks
    // this comparison.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}), floats);
    EXPECT_EQ(0, ksl_demolib_julia4d_compute(77, 0.0f, 0)); // no such window
    EXPECT_EQ(0, ksl_demolib_strovik_cleanup(77));
}

TEST_F(ArtifactDemoLibTest, BothModulesListAllTheirEntries) {
    // The listing is compared as a whole, order included, so adding or moving a kz_as entry means
    // changing this list.
    EXPECT_EQ((std::vector<std::string>{"kz_as.create", "kz_as.set_render_target", "kz_as.scan",
                                        "kz_as.scan_threaded", "kz_as.reset", "kz_as.cleanup"}),
              kstest::module_listing(log, "as"));
    const std::vector<std::string> dl = kstest::module_listing(log, "dl");
    // Only the count and the two ends are checked here. The 26 entries match the kz_dl rows of the
    // test without plug-ins, so a new entry changes both places.
    ASSERT_EQ(26u, dl.size());
    EXPECT_EQ("kz_dl.strovik_init", dl.front());
    EXPECT_EQ("kz_dl.julia4d_update_mu_params", dl.back());
}

} // namespace
