// The application facade: its rows answer their failure values without an engine core, a scene
// read from memory is seen through the window getters, and a host drives a demo through the facade
// alone, from the kernels' start to their clean-up.
#include <gtest/gtest.h>

#include "ksl_app_engine.h"
#include "ksl_kernel.h"

#include "gpu/ksc_gpu_buffer_data.h"
#include "base/ksc_joystick_data.h"
#include "gpu/ksc_renderer.h"

#include "kstest.h"
#include "kstest_log.h"
#include "kstest_x_window.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using ksl::AppEngine;

// Every answer as text, so that one table holds rows of every type.
std::string text(const char* v) {
    // The quotes keep a null pointer apart from a string that reads null, and show an empty string
    // as a pair of quotes.
    return v ? std::string("\"") + v + "\"" : "null";
}
// Gives bool getters the same 1 and 0 as int getters, so the expected text doesn't depend on which
// of the two types a getter returns.
std::string text(bool v) {
    return v ? "1" : "0";
}
std::string text(int v) {
    return std::to_string(v);
}
std::string text(unsigned v) {
    return std::to_string(v);
}
std::string text(float v) {
    // std::to_string writes six decimals, so 1.0f reads 1.000000. Expected floats are therefore
    // passed through text as well instead of being typed by hand.
    return std::to_string(v);
}

// One getter of the facade in a form that a loop can call: its name for messages and for matching,
// the call itself, and the text it must give when no window node answers.
struct GetterRow {
    const char* name;
    std::function<std::string(AppEngine&, int)> get;
    std::string otherwise;
};

// #op turns the getter's name into the row's name, so name and call can't drift apart. The lambda
// takes the facade and the index as arguments, and the return type of the getter picks the text
// overload.
#define ROW(op, otherwise)                                                                                   \
    {                                                                                                        \
#op, [](AppEngine & a, int i) { return text(a.op(i)); }, otherwise                                   \
    }

// The answers without a window node at the index, as the host relies on them.
const std::vector<GetterRow> kGetters = {
    ROW(core3d_get_window3d_id_by_index, "0"),
    ROW(core3d_get_window3d_name_by_index, "null"),
    ROW(core3d_get_window3d_width_by_index, "0"),
    ROW(core3d_get_window3d_height_by_index, "0"),
    ROW(core3d_get_window3d_x_offset_by_index, "0"),
    ROW(core3d_get_window3d_y_offset_by_index, "0"),
    ROW(core3d_get_window3d_init_delay_by_index, "0"),
    ROW(core3d_get_window3d_build_gl_ext_list_by_index, "0"),
    ROW(core3d_get_window3d_display_waitscreen_by_index, "0"),
    ROW(core3d_get_window3d_resizable_by_index, "0"),
    ROW(core3d_get_window3d_menubar_by_index, "0"),
    ROW(core3d_get_window3d_style_by_index, "0"),
    ROW(core3d_get_window3d_fullscreen_by_index, "0"),
    ROW(core3d_get_window3d_use_desktop_resolution_by_index, "0"),
    ROW(core3d_get_window3d_update_title_bar_by_index, "0"),
    ROW(core3d_get_window3d_title_by_index, "null"),
    ROW(core3d_get_window3d_shared_win3d_name_by_index, "null"),
    ROW(core3d_get_window3d_gl_version_major_by_index, "2"),
    ROW(core3d_get_window3d_gl_version_minor_by_index, "1"),
    ROW(core3d_get_window3d_gl_core_profile_by_index, "0"),
    ROW(core3d_get_window3d_gl_debug_profile_by_index, "0"),
    ROW(core3d_get_window3d_gl_forward_compatible_by_index, "0"),
    ROW(core3d_get_window3d_double_buffer_by_index, "0"),
    ROW(core3d_get_window3d_sw_renderer_by_index, "0"),
    ROW(core3d_get_window3d_msaa_by_index, "null"),
    ROW(core3d_get_window3d_vsync_by_index, "0"),
    ROW(core3d_get_window3d_gpu_index_by_index, "0"),
    ROW(core3d_get_window3d_alpha_by_index, text(1.0f)),
    ROW(core3d_get_window3d_rpi_alpha_flag_by_index, "1"),
    ROW(core3d_get_window3d_render_timer_interval, "-1"),
    ROW(core3d_get_window3d_separate_render_thread, "0"),
    ROW(core3d_get_window3d_color_bits, "32"),
    ROW(core3d_get_window3d_depth_bits, "24"),
    ROW(core3d_get_window3d_syphon_enabled_state, "0"),
    ROW(core3d_get_window3d_renderer_type, "\"OpenGL\""),
    ROW(core3d_get_window3d_vk_present_mode, "0"),
    ROW(core3d_get_window3d_renderer_options, "null"),
    ROW(core3d_get_window3d_vulkan_instance_layers_by_index, "null"),
    ROW(core3d_get_window3d_vulkan_instance_extensions_by_index, "null"),
    ROW(core3d_get_window3d_vulkan_device_layers_by_index, "null"),
    ROW(core3d_get_window3d_vulkan_device_extensions_by_index, "null"),
    ROW(core3d_get_window3d_progress_bar_percent_by_index, text(0.0f)),
    ROW(core3d_get_window3d_progress_bar_caption_by_index, "null"),
};

#undef ROW

// How many getters the facade has, counted from the table it is built from.
constexpr int kNumFacadeGetters = 0
#define KSL_WINDOW_SETTING(type, operation, otherwise, value) +1
#include "ksl_app_engine_window_settings.inc"
#undef KSL_WINDOW_SETTING
    ;

// Asks each getter in the table for one index; the caller must choose an index, or a state of the
// engine, for which no window node exists. The name and index in the message tell which row broke.
void expect_every_getter_fails(AppEngine& app, int index) {
    for (const GetterRow& row : kGetters)
        EXPECT_EQ(row.otherwise, row.get(app, index)) << row.name << "(" << index << ")";
}

// Each test starts from an engine kernel without an engine core and leaves it so.
class Facade : public ::testing::Test {
protected:
    // Kernel::get() hands every test the same kernel, so an engine core left behind elsewhere in
    // the process would otherwise still answer here.
    void SetUp() override { ksl::Kernel::get()->cleanup(); }
    void TearDown() override {
        ksl::Kernel::get()->cleanup();
        // The forced usages sit in the shared kernel and would reach windows made by later tests;
        // 0 and 0 drop them.
        ksl::Kernel::get()->force_buffer_object_usage(0, 0);
    }

    // Hands over the text with its length, not counting the terminating zero, and passes on the
    // facade's answer: 1 when the scene was read, 0 when it was not.
    int load(const std::string& xml) {
        return app.core3d_load_xml_scene_graph_from_memory(xml.c_str(), static_cast<unsigned>(xml.size()),
                                                           640, 480);
    }

    // Declared before app, so it is constructed first and destroyed last, and log lines can be
    // caught for as long as app exists.
    kstest::LogCapture log;
    AppEngine app;
};

// Calls the facade before core3d_start, so each row has to notice the missing engine core itself.
// The failure value isn't the same everywhere: most rows here give 0, the version and Python rows
// -1, and rows that return pointers give null.
TEST_F(Facade, WithoutEngineCoreEveryRowAnswersItsFailureValue) {
    ASSERT_EQ(nullptr, ksl::Kernel::get()->get_core3d());
    // The left side is counted from the settings list, so a setting added there without a row in
    // kGetters fails here instead of going untested.
    EXPECT_EQ(kNumFacadeGetters, static_cast<int>(kGetters.size())) << "a getter has no row here";
    // Without an engine core even index 0 has no node behind it, so it fails like the negative and
    // the large ones.
    for (int index : {0, 1, -1, 99})
        expect_every_getter_fails(app, index);

    EXPECT_EQ(0, app.core3d_get_num_window3d());
    EXPECT_EQ(0, app.core3d_get_window3d_id("main"));
    EXPECT_EQ(-1, app.getRequiredVersionMajor());
    EXPECT_EQ(-1, app.getRequiredVersionBuild());
    EXPECT_EQ(0, load(""));
    EXPECT_EQ(0, app.core3d_load_error_xml_scene_graph());
    EXPECT_EQ(0, app.core3d_post_signal(5));
    EXPECT_EQ(0, app.core3d_get_signal());
    EXPECT_EQ(0, app.core3d_event_mouse_down(0, ksl::INPUT_MOUSE_BUTTON_LEFT, 1, 2, 0));
    EXPECT_EQ(0, app.core3d_check_script_command("x = 1", ksl::SCRIPT_LANGUAGE_LUA));
    EXPECT_EQ(0, app.core3d_execute_script_command("x = 1", ksl::SCRIPT_LANGUAGE_LUA));
    EXPECT_EQ(0, app.core3d_render_frame_v3(0, 0.01f, true, true, true));
    EXPECT_EQ(0, app.core3d_create_window3d(nullptr, nullptr, false, -1, 8, 8, 32, 24, "Off", 2, 1, false,
                                            false, false));
    EXPECT_EQ(0, app.set_demo_dir("/tmp/"));
    EXPECT_FALSE(app.get_state_quit_demo_at_first_error());
    EXPECT_EQ(nullptr, app.core3d_get_joystick_data(0));
    EXPECT_EQ(nullptr, app.core3d_get_main_scene_zip_filename());
    EXPECT_EQ(0, app.log_messages_init("x.txt", false));
    EXPECT_EQ(nullptr, app.log_messages_gpu_program_get(0));
    EXPECT_EQ(-1, app.python_plugins_unload());
    EXPECT_EQ(0, app.core3d_get_num_active_frame_scripts());
    EXPECT_EQ(0, app.core3d_get_num_scripts());
    // Null outputs with size 0 are passed on purpose: the row must give its answer without writing
    // through them.
    EXPECT_EQ(0, app.core3d_get_script_info_by_index(0, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(0, app.core3d_get_script_source_code(1, nullptr, 0));
    EXPECT_EQ(0, app.core3d_is_script_valid(ksl::SCRIPT_LANGUAGE_LUA, "x = 1"));
    EXPECT_EQ(0, app.core3d_update_script(1, "x = 1", ksl::SCRIPT_LANGUAGE_LUA, ksl::SCRIPT_RUN_MODE_FRAME));
    EXPECT_EQ(0, app.core3d_close_live_edits());
    EXPECT_EQ(0, app.core3d_get_num_gpu_programs());
    EXPECT_EQ(0, app.core3d_get_gpu_program_info_by_index(0, nullptr, nullptr, 0));
    EXPECT_EQ(0, app.core3d_get_gpu_program_source_code(1, 0, nullptr, 0));
    // Nothing of that made an engine core on the way.
    EXPECT_EQ(nullptr, ksl::Kernel::get()->get_core3d());
}

TEST_F(Facade, IndexesPastTheScenesWindowNodesAnswerTheFailureValues) {
    ASSERT_EQ(1, app.core3d_start());
    ASSERT_EQ(1, load("<norrand><window name=\"only\" width=\"320\" gl_version_major=\"4\"/></norrand>"));
    ASSERT_EQ(1, app.core3d_get_num_window3d());
    // 4 differs from the failure value 2, which proves that the node was read and that the
    // failures below come from the index alone.
    EXPECT_EQ(4, app.core3d_get_window3d_gl_version_major_by_index(0));
    // With one window node, 1 is the first index past the end; -1 covers the other side.
    for (int index : {1, -1, 99})
        expect_every_getter_fails(app, index);
}

TEST_F(Facade, WindowSettingsOfAnXmlSceneAreReadByIndex) {
    ASSERT_EQ(1, app.core3d_start());
    // Each attribute of the first window is set to something other than the failure value in
    // kGetters, for example depth_bits 16 against 24 and rpi_alpha_flag 0 against 1. A getter that
    // misses the node, or reads the wrong attribute name, can't pass by accident.
    ASSERT_EQ(
        1, load("<norrand>"
                "<window name=\"main\" title=\"Demo title\" width=\"320\" height=\"200\" x_offset=\"7\""
                " y_offset=\"9\" init_delay=\"3\" build_opengl_extensions_list=\"1\""
                " display_progress_bar=\"1\" resizable=\"1\" menubar=\"1\" style=\"2\" fullscreen=\"1\""
                " use_desktop_resolution=\"1\" update_title_bar=\"1\" shared_window=\"other\""
                " gl_version_major=\"4\" gl_version_minor=\"5\" gl_core_profile=\"1\" gl_debug_profile=\"1\""
                " gl_forward_compatible=\"1\" double_buffer=\"1\" sw_renderer=\"1\" msaa=\"MSAA 4X\""
                " vsync=\"1\" gpu_index=\"2\" alpha=\"0.5\" rpi_alpha_flag=\"0\" render_timer_interval=\"40\""
                " separate_render_thread=\"1\" color_bits=\"24\" depth_bits=\"16\" osx_syphon_enabled=\"1\""
                " renderer_type=\"Vulkan\" vk_present_mode=\"3\" renderer_options=\"opt=1\""
                " vulkan_instance_layers=\"il\" vulkan_instance_extensions=\"ie\""
                " vulkan_device_layers=\"dl\" vulkan_device_extensions=\"de\"/>"
                "<window name=\"second\"/>"
                "</norrand>"));
    ASSERT_EQ(2, app.core3d_get_num_window3d());

    // The id getter is left out because its value isn't written in the scene; it is checked after
    // the loop by being nonzero and different for the two nodes.
    const std::vector<std::pair<const char*, std::string>> expected = {
        {"core3d_get_window3d_name_by_index", "\"main\""},
        {"core3d_get_window3d_width_by_index", "320"},
        {"core3d_get_window3d_height_by_index", "200"},
        {"core3d_get_window3d_x_offset_by_index", "7"},
        {"core3d_get_window3d_y_offset_by_index", "9"},
        {"core3d_get_window3d_init_delay_by_index", "3"},
        {"core3d_get_window3d_build_gl_ext_list_by_index", "1"},
        {"core3d_get_window3d_display_waitscreen_by_index", "1"},
        {"core3d_get_window3d_resizable_by_index", "1"},
        {"core3d_get_window3d_menubar_by_index", "1"},
        {"core3d_get_window3d_style_by_index", "2"},
        {"core3d_get_window3d_fullscreen_by_index", "1"},
        {"core3d_get_window3d_use_desktop_resolution_by_index", "1"},
        {"core3d_get_window3d_update_title_bar_by_index", "1"},
        {"core3d_get_window3d_title_by_index", "\"Demo title\""},
        {"core3d_get_window3d_shared_win3d_name_by_index", "\"other\""},
        {"core3d_get_window3d_gl_version_major_by_index", "4"},
        {"core3d_get_window3d_gl_version_minor_by_index", "5"},
        {"core3d_get_window3d_gl_core_profile_by_index", "1"},
        {"core3d_get_window3d_gl_debug_profile_by_index", "1"},
        {"core3d_get_window3d_gl_forward_compatible_by_index", "1"},
        {"core3d_get_window3d_double_buffer_by_index", "1"},
        {"core3d_get_window3d_sw_renderer_by_index", "1"},
        {"core3d_get_window3d_msaa_by_index", "\"MSAA 4X\""},
        {"core3d_get_window3d_vsync_by_index", "1"},
        {"core3d_get_window3d_gpu_index_by_index", "2"},
        {"core3d_get_window3d_alpha_by_index", text(0.5f)},
        {"core3d_get_window3d_rpi_alpha_flag_by_index", "0"},
        {"core3d_get_window3d_render_timer_interval", "40"},
        {"core3d_get_window3d_separate_render_thread", "1"},
        {"core3d_get_window3d_color_bits", "24"},
        {"core3d_get_window3d_depth_bits", "16"},
        {"core3d_get_window3d_syphon_enabled_state", "1"},
        {"core3d_get_window3d_renderer_type", "\"Vulkan\""},
        {"core3d_get_window3d_vk_present_mode", "3"},
        {"core3d_get_window3d_renderer_options", "\"opt=1\""},
        {"core3d_get_window3d_vulkan_instance_layers_by_index", "\"il\""},
        {"core3d_get_window3d_vulkan_instance_extensions_by_index", "\"ie\""},
        {"core3d_get_window3d_vulkan_device_layers_by_index", "\"dl\""},
        {"core3d_get_window3d_vulkan_device_extensions_by_index", "\"de\""},
        // No engine window is bound to the node yet.
        {"core3d_get_window3d_progress_bar_percent_by_index", text(0.0f)},
        {"core3d_get_window3d_progress_bar_caption_by_index", "null"},
    };
    for (const auto& want : expected) {
        // Without this flag a name in the expected list that matches no row, say after a getter is
        // renamed, would be skipped silently and the test would still pass.
        bool found = false;
        for (const GetterRow& row : kGetters) {
            if (strcmp(row.name, want.first) != 0) continue;
            found = true;
            EXPECT_EQ(want.second, row.get(app, 0)) << row.name;
        }
        EXPECT_TRUE(found) << want.first;
    }
    EXPECT_NE(0, app.core3d_get_window3d_id_by_index(0));
    EXPECT_NE(app.core3d_get_window3d_id_by_index(0), app.core3d_get_window3d_id_by_index(1));

    // The second node keeps the defaults; its empty renderer options read as none.
    EXPECT_STREQ("second", app.core3d_get_window3d_name_by_index(1));
    EXPECT_EQ(nullptr, app.core3d_get_window3d_renderer_options(1));
    EXPECT_EQ(-1, app.core3d_get_window3d_render_timer_interval(1));

    // Names find nodes, but no engine window is bound to them: 0.
    EXPECT_EQ(0, app.core3d_get_window3d_id("main"));
    EXPECT_EQ(0, app.core3d_get_window3d_id(""));
    EXPECT_EQ(0, app.core3d_get_window3d_id(nullptr));
    // Window id 0 stands for no window throughout the facade, and the scene has no node 5, so
    // there is nothing to connect.
    EXPECT_EQ(0, app.core3d_connect_window3d_with_scene3d(0, 5));
}

TEST_F(Facade, ForcedBufferUsagesKeepOnlyTheUsagesThatDrawOrRead) {
    struct Case {
        unsigned vbo, ibo;
        int want_vbo, want_ibo;
    };
    // Each pair is judged value by value: {10, 4} drops the vertex usage to 0 and still keeps 4
    // for the index buffer. 3, 6, 9, 10 and 0xFFFFFFFF are turned into 0, the others pass
    // unchanged.
    const Case cases[] = {
        {3, 9, 0, 0}, {1, 8, 1, 8},  {2, 7, 2, 7},           {4, 5, 4, 5},
        {6, 0, 0, 0}, {10, 4, 0, 4}, {0xFFFFFFFFu, 1, 0, 1},
    };
    for (const Case& c : cases) {
        // Works before any engine core exists: the usages belong to the kernel.
        EXPECT_EQ(1, app.set_forced_buffer_object_usage(c.vbo, c.ibo));
        // The call answers 1 even when it drops a usage, so what was kept has to be read back from
        // the kernel.
        EXPECT_EQ(c.want_vbo, ksl::Kernel::get()->get_forced_vbo_usage()) << c.vbo;
        EXPECT_EQ(c.want_ibo, ksl::Kernel::get()->get_forced_ibo_usage()) << c.ibo;
    }
}

TEST_F(Facade, IdentitySignalsAndVersionRequirement) {
    app.setVersion(0, 46, 0, 0);
    EXPECT_EQ(0, app.getVersionMajor());
    EXPECT_EQ(46, app.getVersionMinor());
    EXPECT_EQ(0, app.getVersionBuild());
    app.set_app_name("Kestrun");
    // A null name is ignored and the earlier one stays, as the next check shows.
    app.set_app_name(nullptr);
    EXPECT_STREQ("Kestrun", app.get_app_name());
    ASSERT_NE(nullptr, app.get_copyright_info());
    EXPECT_NE(nullptr, strchr(app.get_copyright_info(), '\n'));

    ASSERT_EQ(1, app.core3d_start());
    // 0 is what core3d_get_signal answers when nothing waits, so it can't be posted as a signal:
    // the post is refused and nothing is queued.
    EXPECT_EQ(0, app.core3d_post_signal(0));
    EXPECT_EQ(0, app.core3d_get_signal());
    EXPECT_EQ(1, app.core3d_post_signal(7));
    EXPECT_EQ(1, app.core3d_post_signal(8));
    // Signals come back in the order they were posted, one for each call: 7 first, then 8.
    EXPECT_EQ(7, app.core3d_get_signal());
    EXPECT_EQ(8, app.core3d_get_signal());
    // Mouse events answer 1 with an engine core, also for a window id that names none.
    EXPECT_EQ(1, app.core3d_event_mouse_move(42, 1, 2, 0));

    EXPECT_EQ(1, app.readXmlSceneVersionRequiredFromMemory(
                     "<norrand required_version_major=\"0\" required_version_minor=\"40\" "
                     "required_version_patch=\"1\" required_version_build=\"2\"/>"));
    EXPECT_EQ(0, app.getRequiredVersionMajor());
    EXPECT_EQ(40, app.getRequiredVersionMinor());
    EXPECT_EQ(1, app.isRequiredVersionSupported());
    EXPECT_EQ(1, app.core3d_stop());
}

TEST_F(Facade, JoysticksKeepWhatTheHostFeedsAndIgnoreNumbersOutOfRange) {
    ASSERT_EQ(1, app.core3d_start());
    // Two joysticks means that 0 and 1 are valid numbers. The test feeds joystick 1 and leaves 0
    // untouched, so that stray writes to slot 0 can be seen later.
    app.core3d_set_num_joysticks(2);
    EXPECT_EQ(2, app.core3d_get_num_joysticks());
    app.core3d_joystick_set_initialized_state(1, 1);
    EXPECT_EQ(1, app.core3d_event_joystick_button_state(0, 1, 3, 1));
    EXPECT_EQ(1, app.core3d_event_joystick_move(0, 1, 0.25f, -0.5f));
    EXPECT_EQ(1, app.core3d_event_joystick_zmove(0, 1, 0.75f));
    // The events went in through separate calls, so this one record has to gather the state, the
    // button and all three axes. The axis values are exact in binary.
    const ksc::joystick_data* js = app.core3d_get_joystick_data(1);
    ASSERT_NE(nullptr, js);
    EXPECT_EQ(1, js->status);
    EXPECT_EQ(1, js->buttons[3]);
    EXPECT_FLOAT_EQ(0.25f, js->x);
    EXPECT_FLOAT_EQ(-0.5f, js->y);
    EXPECT_FLOAT_EQ(0.75f, js->z);
    // Numbers outside the slots and buttons change nothing; unknown joysticks read as slot 0.
    EXPECT_EQ(1, app.core3d_event_joystick_button_state(0, 99, 0, 1));
    EXPECT_EQ(1, app.core3d_event_joystick_button_state(0, 0, 40, 1));
    // The 9.0 would show up in x of slot 0 if -1 were mapped to the first joystick, as it is for
    // reads of an unknown number.
    EXPECT_EQ(1, app.core3d_event_joystick_move(0, -1, 9.0f, 9.0f));
    EXPECT_EQ(app.core3d_get_joystick_data(0), app.core3d_get_joystick_data(5));
    const ksc::joystick_data* first = app.core3d_get_joystick_data(0);
    EXPECT_EQ(0, first->status);
    // Every button is looked at, because button 40 or joystick 99 might have been folded into some
    // other button of this slot.
    for (int b : first->buttons)
        EXPECT_EQ(0, b);
    EXPECT_FLOAT_EQ(0.0f, first->x);
}

TEST_F(Facade, TraceThresholdAndLongFormattedTraces) {
    kstest::TempDir dir;
    const std::string file = dir.file("trace.txt");
    // The capture's log is replaced by one of the facade's own.
    ksc::LogMgr::get()->stop();
    // At threshold 7 the tracef_debug line is dropped while the tracef line gets through; at 4,
    // further down, the debug line is written as well.
    ASSERT_EQ(1, app.init_traces(file.c_str(), 7, true));
    app.send_traces_to_terminal(false);
    app.tracef_debug("hidden %d", 1);
    app.tracef("shown %d", 2);
    // Longer than the format buffer: cut, never overrun.
    const std::string long_text(10000, 'a');
    // The text must stay longer than TRACE_FORMAT_BUFFER_SIZE for the cut to happen; if that
    // constant grows to 10000 or beyond, the length has to grow too.
    app.tracef("%s", long_text.c_str());
    // The engine's collector gathered the lines; a new init_traces starts it afresh.
    EXPECT_NE(nullptr, strstr(app.get_traces(), "shown 2"));
    // Opens the same file again. The collected text starts empty, but the file keeps its earlier
    // lines: shown 2 is still found in it below.
    ASSERT_EQ(1, app.init_traces(file.c_str(), 4, true));
    EXPECT_STREQ("", app.get_traces());
    app.tracef_debug("debug %d", 3);
    // The file is closed before it is read, so that no line is still held in a buffer.
    ASSERT_EQ(1, app.close_tracefile());
    const std::string written = kstest::read_file(file);
    EXPECT_EQ(std::string::npos, written.find("hidden 1"));
    EXPECT_NE(std::string::npos, written.find("shown 2"));
    EXPECT_NE(std::string::npos, written.find("debug 3"));
    // One byte of the format buffer goes to the terminating zero, so a run of the buffer size
    // minus one must be in the file and a run of the full size must not.
    EXPECT_NE(std::string::npos, written.find(std::string(AppEngine::TRACE_FORMAT_BUFFER_SIZE - 1, 'a')));
    EXPECT_EQ(std::string::npos, written.find(std::string(AppEngine::TRACE_FORMAT_BUFFER_SIZE, 'a')));
    // Closing the file leaves the collected text alone; only clear_traces empties it.
    EXPECT_NE(nullptr, strstr(app.get_traces(), "debug 3"));
    EXPECT_EQ(1, app.clear_traces());
    EXPECT_STREQ("", app.get_traces());
    ksc::LogMgr::get()->stop();
}

// A host that knows only the facade: both kernels, a scene read from memory, its window opened on
// an X window, INIT and FRAME scripts run over a few frames, and the ordered stop.
TEST_F(Facade, HostDrivesADemoThroughTheFacadeAlone) {
    Display* display = kstest::open_display();
    ASSERT_NE(nullptr, display);
    {
        // The engine asks for 16 depth bits (and so 8 stencil bits): the X window has that visual.
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        // Lives in the inner block so that it is destroyed before XCloseDisplay at the end; the X
        // window needs its connection for as long as it exists.
        kstest::XGlWindow x;
        ASSERT_TRUE(x.open(display, 64, 48, attribs));

        app.setVersion(0, 46, 0, 0);
        app.set_app_name("Kestrun");
        // The scene below uses norrand as its root node, so the name has to be set before the
        // scene is loaded.
        app.set_xml_root_node_name("norrand");
        app.set_scripting_module_lib_prefix("kz_");
        // The first kernel starts before the engine core. The end of the test runs the other way
        // round, core3d_stop and then cleanup.
        ASSERT_EQ(1, app.init());
        ASSERT_EQ(1, app.core3d_start());
        // The INIT script sets frames to 0 and the FRAME script adds 1 and prints it, so the log
        // shows both that INIT ran first and how many frames were run. The script named off is
        // inactive and must stay out of the count of active scripts.
        const std::string xml =
            "<norrand>"
            "<window name=\"main\" width=\"64\" height=\"48\"/>"
            "<script name=\"start\" run_mode=\"INIT\" language=\"LUA\"><raw_data><![CDATA[frames = "
            "0]]></raw_data></script>"
            "<script name=\"tick\" run_mode=\"FRAME\" language=\"LUA\"><raw_data><![CDATA["
            "frames = frames + 1\nprint('facade frame ' .. frames)]]></raw_data></script>"
            "<script name=\"off\" run_mode=\"FRAME\" language=\"LUA\" active=\"0\"><raw_data>x = "
            "1</raw_data></script>"
            "</norrand>";
        ASSERT_EQ(1, load(xml));
        ASSERT_EQ(1, app.core3d_get_num_window3d());
        // Three scripts are loaded, but INIT scripts and inactive ones don't count, which leaves
        // tick.
        EXPECT_EQ(1, app.core3d_get_num_active_frame_scripts());

        // Windows made after the usages are forced get them; copy usages are not kept.
        ASSERT_EQ(1, app.set_forced_buffer_object_usage(4, 3));
        // The size comes from the loaded node, 64 by 48, so the scene has to be loaded before the
        // window is made.
        const int id = app.core3d_create_window3d(
            display, x.xid(), false, -1, app.core3d_get_window3d_width_by_index(0),
            app.core3d_get_window3d_height_by_index(0), 32, 24, "Off", 2, 1, false, false, false);
        ASSERT_NE(0, id);
        ksc::Renderer* renderer = app.core3d_get_renderer(id);
        ASSERT_NE(nullptr, renderer);
        EXPECT_EQ(ksc::BUFFER_OBJECT_USAGE(4), renderer->gpu_buffer_get_global_usage(ksc::GPU_BUFFER_VERTEX));
        // The forced 3 was turned into 0 by the kernel, so the index buffers get no forced usage
        // while the vertex buffers get 4.
        EXPECT_EQ(ksc::BUFFER_OBJECT_USAGE(0), renderer->gpu_buffer_get_global_usage(ksc::GPU_BUFFER_INDEX));
        EXPECT_EQ(id, app.core3d_get_window3d_from_handle(display, x.xid()));
        // Binds the engine window to node 0. Only from here on does the name main lead to an id;
        // before the binding the same look-up gives 0.
        ASSERT_EQ(1, app.core3d_connect_window3d_with_scene3d(id, 0));
        EXPECT_EQ(id, app.core3d_get_window3d_id("main"));
        EXPECT_EQ(1, app.core3d_update_window3d_scene_data(id));
        // Compiling comes after the window is bound and has taken the scene's data, and before the
        // first frame is rendered.
        ASSERT_EQ(1, app.core3d_compile_scene_window(id));

        EXPECT_EQ(1, app.core3d_check_script_command("x = 1", ksl::SCRIPT_LANGUAGE_LUA));
        EXPECT_EQ(0, app.core3d_check_script_command("x = = 1", ksl::SCRIPT_LANGUAGE_LUA));
        // The same text passes as Lua, so the 0 comes from the language and not from the script.
        EXPECT_EQ(0, app.core3d_check_script_command("x = 1", ksl::SCRIPT_LANGUAGE_WREN));
        EXPECT_EQ(0, app.core3d_check_script_command("x = 1", static_cast<ksl::SCRIPT_LANGUAGE>(99)));

        // A source longer than the buffer: its whole length, the part that fits, zero-terminated.
        int script_id = 0;
        // Preset to another language than the scene uses, so a call that forgets to write it would
        // be noticed.
        ksl::SCRIPT_LANGUAGE language = ksl::SCRIPT_LANGUAGE_WREN;
        char name[4] = {0};
        // The name buffer holds four bytes, so start is cut to sta and its terminating zero, and
        // the call still answers 1.
        ASSERT_EQ(1, app.core3d_get_script_info_by_index(0, &script_id, &language, name, sizeof(name)));
        EXPECT_STREQ("sta", name);
        EXPECT_EQ(ksl::SCRIPT_LANGUAGE_LUA, language);
        // A null buffer of size 0 only asks for the length, which doesn't count the terminating
        // zero; the buffer below is therefore one larger.
        const int length = app.core3d_get_script_source_code(script_id, nullptr, 0);
        // Filled with x so that the terminating zero has to come from the call; without it,
        // building a string from the buffer would read past its end.
        std::vector<char> whole(static_cast<size_t>(length) + 1, 'x');
        EXPECT_EQ(length, app.core3d_get_script_source_code(script_id, whole.data(), length + 1));
        EXPECT_NE(std::string::npos, std::string(whole.data()).find("frames = 0"));
        char part[6] = {0};
        // Six bytes take five characters and the zero. The answer is still the whole length, which
        // lets a caller see that the text was cut.
        EXPECT_EQ(length, app.core3d_get_script_source_code(script_id, part, sizeof(part)));
        EXPECT_EQ(std::string(whole.data(), 5), part);
        EXPECT_EQ(0, app.core3d_get_script_info_by_index(-1, nullptr, nullptr, nullptr, 0));
        // The scene has three scripts, so 3 is the first index past the end.
        EXPECT_EQ(0, app.core3d_get_script_info_by_index(3, nullptr, nullptr, nullptr, 0));

        // Each call runs tick once, so the third one prints facade frame 3, the line looked for in
        // the log.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(1, app.core3d_render_frame_v3(id, 0.016f, true, true, true));
        EXPECT_TRUE(log.contains("facade frame 3"));

        EXPECT_EQ(1, app.core3d_stop());
        // The X window itself is still open here, but stopping the engine has dropped its own
        // window for it, so the handle finds nothing.
        EXPECT_EQ(0, app.core3d_get_window3d_from_handle(display, x.xid()));
        EXPECT_EQ(1, app.cleanup());
        EXPECT_EQ(nullptr, ksl::Kernel::get()->get_core3d());
        // The facade object outlives the engine core and can still be asked; it is back to the
        // failure values of the first test.
        EXPECT_EQ(0, app.core3d_get_num_window3d());
    }
    XCloseDisplay(display);
}

} // namespace
