// The editors', file browser's and node editor's calls of the scripting API: the C calls with
// hostile ids, counts and addresses, and their kz_imgui rows, with UI frames driven on the test
// window's renderer.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "api/ui/ksl_api_imgui_editors.h"
#include "api/ui/ksl_api_imgui_nodes.h"

#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_editors.h"
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"

#include <imgui.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Exercises the text editor, memory editor, file browser and node editor, through the C functions
// and through their kz_imgui rows. Tests call init_ui first, since it creates the UI on the test
// window's renderer, and then either use an editor directly or draw whole frames with a simulated
// mouse. Lua globals carry editor ids, buffers and query results from one snippet to the next.
// Node editor input is built from consecutive frames, so the order and mouse state of those frames
// matter. Teardown closes open frames and ends the UI before the window goes.
class ImguiEditorsTest : public kstest::ApiTest {
protected:
    void TearDown() override {
        // A fatal assertion can leave a test in the middle of a frame, so frames are closed until
        // the level is 0.
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
        // Comes before the base teardown because it needs the window's renderer; a missing window
        // gives a null renderer.
        ksc::imgui::terminate(window ? window->get_renderer() : nullptr);
        ApiTest::TearDown();
    }
    void init_ui() {
        // A fatal assertion returns from this helper alone, not from the test that called it.
        ASSERT_EQ(ksc::imgui::init(window->get_renderer(), window->get_render_window()), 1);
        // With no ini file name ImGui neither loads nor saves window settings, so an earlier run
        // cannot change the layout.
        ImGui::GetIO().IniFilename = nullptr;
    }
    // Draws one complete frame with a window over the whole 640 x 480 display and runs the
    // callback inside it. The button is given as a state, so a press or a release arises from the
    // difference between two consecutive frames.
    void frame(int x, int y, bool down, const std::function<void()>& inside) {
        ksc::imgui::frame_begin(640, 480, x, y, down, false, 0.0f, 0.0f);
        ksc::imgui::set_next_window_pos(0, 0, 0);
        ksc::imgui::set_next_window_size(640, 480, 0);
        ksc::imgui::begin_v2("editors", 0, nullptr);
        inside();
        ksc::imgui::end();
        ksc::imgui::frame_end();
    }
};

// Every call with ids that name nothing (or other kinds of object), and counts and positions far
// beyond any block, outside a frame and inside one: failure values, no crash.
TEST_F(ImguiEditorsTest, CallsAnswerFailureForHostileIdsCountsAndAddresses) {
    // A real object of another kind: its id exists but must be refused as an editor.
    int camera = 0;
    ASSERT_TRUE(run("return kz_camera.create_persp(60, 1, 1, 100)")) << error;
    camera = static_cast<int>(results[0].integer);
    init_ui();
    const int ids[] = {0, -1, INT_MIN, INT_MAX, camera, 123456};
    // The values sit on the borders of signed and unsigned: 0x7FFFFFFF is the largest int, and
    // 0x80000000 is the first count that no longer fits one.
    const unsigned counts[] = {0u, 1u, 0x7FFFFFFFu, 0x80000000u, UINT_MAX};
    // A lambda because the same calls run twice, once outside a frame and once inside an open node
    // editor.
    auto sweep = [&] {
        for (int id : ids) {
            SCOPED_TRACE(id);
            EXPECT_EQ(ksl_imgui_color_text_editor_kill(id), 0);
            EXPECT_EQ(ksl_imgui_color_text_editor_get_text(id), nullptr);
            EXPECT_EQ(ksl_imgui_color_text_editor_set_text(id, "x"), 0);
            EXPECT_EQ(ksl_imgui_color_text_editor_set_language(id, "lua"), 0);
            EXPECT_EQ(ksl_imgui_color_text_editor_set_palette(id, "dark"), 0);
            EXPECT_EQ(ksl_imgui_color_text_editor_set_property_bool(id, "readonly", true), 0);
            EXPECT_EQ(ksl_imgui_color_text_editor_set_property_int(id, "tabsize", INT_MIN), 0);
            EXPECT_EQ(ksl_imgui_color_text_editor_get_selected_text(id), nullptr);
            EXPECT_EQ(ksl_imgui_color_text_editor_get_current_line_text(id), nullptr);
            EXPECT_EQ(ksl_imgui_color_text_editor_get_total_lines(id), 0);
            EXPECT_FALSE(ksl_imgui_color_text_editor_is_text_changed(id));
            // The calls without a result have nothing to compare; surviving them is the check.
            ksl_imgui_color_text_editor_render(id, "t", -1e30f, 1e30f, true);
            ksl_imgui_color_text_editor_selection(id, "end");
            ksl_imgui_color_text_editor_copy_paste_cut(id, "paste");
            EXPECT_EQ(ksl_imgui_memory_editor_kill(id), 0);
            EXPECT_EQ(ksl_imgui_memory_editor_draw_window(id, "m"), 0);
            EXPECT_EQ(ksl_imgui_memory_editor_draw_contents(id), 0);
            EXPECT_EQ(ksl_imgui_memory_editor_set_data_from_texture(id, id), 0);
            EXPECT_EQ(ksl_imgui_memory_editor_write_data_to_file(id, "/tmp/never_written"), 0);
            for (unsigned count : counts) {
                unsigned char block[16] = {};
                EXPECT_EQ(ksl_imgui_memory_editor_resize(id, count), 0);
                // The count is capped at the block's real 16 bytes here, so 0x7FFFFFFF becomes 16,
                // while the write further down gets it uncapped.
                EXPECT_EQ(ksl_imgui_memory_editor_set_data(id, block, count > 16 ? 16 : count), 0);
                EXPECT_EQ(ksl_imgui_memory_editor_read_data_from_buffer(id, nullptr, count), 0);
                EXPECT_EQ(ksl_imgui_memory_editor_write_data_to_buffer(id, nullptr, count), 0);
                EXPECT_EQ(ksl_imgui_memory_editor_write_data_to_buffer(id, block, count), 0);
                ksl_imgui_memory_editor_set_data_1u8(id, count, 7);
            }
            // Starts at -1 so that the check after the two queries shows they wrote nothing.
            int out = -1;
            EXPECT_EQ(ksl_imgui_imnodes_get_selected_node(id, &out), 0);
            EXPECT_EQ(ksl_imgui_imnodes_get_selected_link(id, &out), 0);
            EXPECT_EQ(out, -1);
            // The node calls are out of balance on purpose: an input attribute is opened and an
            // output attribute is ended.
            ksl_imgui_imnodes_begin_node(id);
            ksl_imgui_imnodes_begin_input_attribute(id, id);
            ksl_imgui_imnodes_end_output_attribute();
            ksl_imgui_imnodes_link(id, id, id);
            ksl_imgui_imnodes_set_node_grid_space_pos(id, 1e38f, -1e38f);
            ksl_imgui_imnodes_select_node(id);
            ksl_imgui_imnodes_clear_node_selection(id);
            ksl_imgui_imnodes_push_style_var(id, 1e30f);
            ksl_imgui_imnodes_pop_style_var();
            // Colour parts below 0, above 1 and not a number at all.
            const float hostile_color[4] = {-5.0f, 1e30f, NAN, 2.0f};
            ksl_imgui_imnodes_push_color_style(id, hostile_color);
            ksl_imgui_imnodes_pop_color_style();
            ksl_imgui_imnodes_minimap(NAN, id);
            ksl_imgui_imnodes_end_node();
        }
        // A memory editor of a size beyond the limit is not made.
        int made = -1;
        // The call answers 1 even though nothing was made. The refusal shows in the id, which is
        // overwritten from -1 to 0.
        EXPECT_EQ(ksl_imgui_memory_editor_create(UINT_MAX, &made), 1);
        EXPECT_EQ(made, 0);
        ksl_imgui_file_browser_set_current_directory("/proc/self/fd/0/..");
        ksl_imgui_file_browser_display(INT_MIN, INT_MAX);
        // With no file chosen the answer is an empty string, not null.
        EXPECT_STREQ(ksl_imgui_file_browser_get_selected(), "");
    };
    // Runs before the file browser is initialised and before any frame has begun.
    sweep();
    ksl_imgui_file_browser_init(INT_MIN);
    ksc::imgui::frame_begin(64, 64, 0, 0, false, false, 0.0f, 0.0f);
    // An open node editor lets the second sweep reach the node calls in the state they are meant
    // for.
    ksl_imgui_imnodes_begin_node_editor();
    sweep();
    ksl_imgui_imnodes_end_node_editor();
    ksc::imgui::frame_end();
    // The selection buffers: empty reads and indices out of range.
    ksl_imgui_imnodes_read_selected_nodes();
    ksl_imgui_imnodes_read_selected_links();
    int out = -1;
    // Nothing is selected, so even index 0 is out of range.
    for (int index : {0, 1, -1, INT_MAX, INT_MIN})
        EXPECT_EQ(ksl_imgui_imnodes_get_selected_node(index, &out), 0);
}

TEST_F(ImguiEditorsTest, TextEditorRowsRoundTripTextsAndPalettes) {
    init_ui(); // whose end frees the editors
    const std::string long_line(5000, 'q');
    // The id is kept as a Lua global, which the later snippets use.
    ASSERT_TRUE(run("id = kz_imgui.color_text_editor_create() return id")) << error;
    ASSERT_EQ(results.size(), 1u);
    EXPECT_GT(results[0].integer, 0);
    // The samples cover blank lines with a trailing newline, lines of 5000 characters, and text
    // beyond ASCII without a final newline.
    for (const std::string& text : {std::string("a\nb\n\nc\n"), long_line + "\n" + long_line,
                                    std::string("\xCE\xB1\xCE\xB2\xCE\xB3 \xE2\x9C\x93\n\xF0\x9F\x8E\xB2")}) {
        ASSERT_TRUE(run("local t = ... or '' return t")) << error; // keeps the state clean
        // Handed over as a global with its length, so newlines and other bytes need no escaping
        // inside a snippet.
        lua_pushlstring(state, text.data(), text.size());
        lua_setglobal(state, "sample");
        EXPECT_EQ(text_of("kz_imgui.color_text_editor_set_text(id, sample) "
                          "return kz_imgui.color_text_editor_get_text(id)"),
                  text);
    }
    EXPECT_TRUE(value_of("return kz_imgui.color_text_editor_get_text(id + 1000)").is_nil());
    EXPECT_TRUE(value_of("return kz_imgui.color_text_editor_get_selected_text(id + 1000)").is_nil());
    // 0 and 1 survive a conversion to bytes and back exactly, so the colour can be compared
    // without a tolerance.
    EXPECT_EQ(numbers_of("kz_imgui.color_text_editor_palette_set_color(id, 'Keyword', 0, 1, 0, 1) "
                         "return kz_imgui.color_text_editor_palette_get_color(id, 'Keyword')"),
              (std::vector<double>{0, 1, 0, 1}));
    EXPECT_EQ(ksl_imgui_color_text_editor_set_palette(static_cast<int>(integer_of("return id")), "Dark"), 0);
    // The C call's 0 is not handed to the script: the same request through Lua returns no values.
    ASSERT_TRUE(run("return kz_imgui.color_text_editor_set_palette(id, 'Dark')")) << error;
    EXPECT_TRUE(results.empty()) << "the row pushes nothing";
    EXPECT_EQ(numbers_of("kz_imgui.color_text_editor_set_text(id, 'ab\\ncd') "
                         "return kz_imgui.color_text_editor_get_cursor_position(id)"),
              (std::vector<double>{0, 0}));
    EXPECT_EQ(integer_of("return kz_imgui.color_text_editor_get_total_lines(id)"), 2);
    EXPECT_EQ(text_of("kz_imgui.color_text_editor_selection(id, 'start') "
                      "return kz_imgui.color_text_editor_get_current_line_text(id)"),
              "ab");
    // This test draws no frame, and the texts set above count as a change.
    EXPECT_EQ(integer_of("return kz_imgui.color_text_editor_is_text_changed(id)"), 1);
}

// The editor holds 256 bytes and the script's buffer 16, filled with 100 to 115. Requests far
// larger than either show where copying stops.
TEST_F(ImguiEditorsTest, MemoryEditorRowsStayInsideTheScriptsBuffer) {
    init_ui();
    ASSERT_TRUE(run(R"lua(
        ed = kz_imgui.memory_editor_create(256)
        buf = kz_utils.buffer_create(16)
        for i = 0, 15 do kz_utils.buffer_write_byte(buf, i, 100 + i) end
    )lua"))
        << error;
    const int id = static_cast<int>(integer_of("return ed"));
    ASSERT_GT(id, 0);
    // A count far beyond the 16-byte block reads only the block, and the editor keeps its size.
    ASSERT_TRUE(run("kz_imgui.memory_editor_read_data_from_buffer(ed, buf, 1000000)")) << error;
    EXPECT_EQ(ksc::imgui::memory_editor_get_data_size(id), 256u);
    // One byte more than the block: index 15 must hold its last value, 100 + 15 = 115, and index
    // 16 the editor's own zero.
    unsigned char bytes[17] = {};
    ksc::imgui::memory_editor_get_data(id, bytes, 17);
    EXPECT_EQ(bytes[15], 115);
    EXPECT_EQ(bytes[16], 0) << "the rest stays zero";
    // Writes into the block stop at its end; an address that is no block is refused.
    ASSERT_TRUE(run(R"lua(
        kz_imgui.memory_editor_set_value_1u8(ed, 0, 300)
        kz_imgui.memory_editor_set_value_1u8(ed, 1, -1)
        kz_imgui.memory_editor_set_value_1u8(ed, 256, 9)
        kz_imgui.memory_editor_write_data_to_buffer(ed, buf, 4294967295)
        kz_imgui.memory_editor_write_data_to_buffer(ed, kz_utils.buffer_create(0), 10)
    )lua"))
        << error;
    // Values are cut to a byte: 300 - 256 = 44, and -1 becomes 255. The write at index 256 lies
    // one past the editor's end.
    EXPECT_EQ(integer_of("return kz_utils.buffer_read_byte(buf, 0)"), 44);
    EXPECT_EQ(integer_of("return kz_utils.buffer_read_byte(buf, 1)"), 255);
    EXPECT_EQ(integer_of("return kz_utils.buffer_read_byte(buf, 15)"), 115);

    // Files: the whole file in, the whole block out.
    const std::string in = "/tmp/ks_memory_editor_in_" + std::to_string(getpid());
    // The process id keeps test runs at the same time from sharing files.
    const std::string out = "/tmp/ks_memory_editor_out_" + std::to_string(getpid());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script reads it.
    std::ofstream(in) << std::string(300, 'z');
    lua_pushstring(state, in.c_str());
    lua_setglobal(state, "in_path");
    lua_pushstring(state, out.c_str());
    lua_setglobal(state, "out_path");
    ASSERT_TRUE(run("kz_imgui.memory_editor_read_data_from_file(ed, in_path) "
                    "kz_imgui.memory_editor_write_data_to_file(ed, out_path) "
                    "kz_imgui.memory_editor_read_data_from_file(ed, '/no/such/file')"))
        << error;
    std::ifstream written(out, std::ios::binary);
    const std::string back((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // The file is longer than the editor's first 256 bytes, so all 300 coming back means the
    // editor grew to the file's size.
    EXPECT_EQ(back, std::string(300, 'z'));
    std::remove(in.c_str());
    std::remove(out.c_str());
}

// Two nodes are drawn by a script while the test moves the mouse: first to find the pins, then to
// drag a link between them, and at last to select both nodes with a box.
TEST_F(ImguiEditorsTest, NodeEditorRowsAnswerLinksAndSelections) {
    init_ui();
    // The script's node editor, drawn inside a UI frame that the test opens.
    const char* draw = R"lua(
        kz_imgui.imnodes_begin_node_editor()
        kz_imgui.imnodes_begin_node(1)
        kz_imgui.imnodes_begin_node_title_bar() kz_imgui.text("one") kz_imgui.imnodes_end_node_title_bar()
        kz_imgui.imnodes_begin_output_attribute(2, -1) kz_imgui.text("out") kz_imgui.imnodes_end_output_attribute()
        kz_imgui.imnodes_end_node()
        kz_imgui.imnodes_begin_node(3)
        kz_imgui.imnodes_begin_input_attribute(5, -1) kz_imgui.text("in") kz_imgui.imnodes_end_input_attribute()
        kz_imgui.imnodes_end_node()
        kz_imgui.imnodes_end_node_editor()
        created = {kz_imgui.imnodes_is_link_created()}
        hovered = {kz_imgui.imnodes_is_node_hovered()}
    )lua";
    // Fixed positions, set before the first frame, keep the nodes apart and let the box further
    // down enclose both.
    ASSERT_TRUE(run("kz_imgui.imnodes_set_node_grid_space_pos(1, 40, 40) "
                    "kz_imgui.imnodes_set_node_grid_space_pos(3, 300, 80)"))
        << error;
    auto script_frame = [&](int x, int y, bool down) {
        // A Lua error is reported for each frame drawn here; the searches below ignore it and rely
        // on finding their pin.
        frame(x, y, down, [&] { EXPECT_TRUE(run(draw)) << error; });
    };
    // The mouse is off the display, so this first frame lays the nodes out with nothing hovered:
    // flag 0 and ids of -1.
    script_frame(-100, -100, false);
    EXPECT_EQ(numbers_of("return table.unpack(hovered)"), (std::vector<double>{0, -1}));
    EXPECT_EQ(numbers_of("return table.unpack(created)"), (std::vector<double>{0, -1, -1}));

    // Pin 2 sits on node 1's right edge, pin 5 on node 3's left edge, each beside its text.
    const std::vector<double> n1 = numbers_of("return kz_imgui.imnodes_get_node_screen_space_pos(1)");
    const std::vector<double> n3 = numbers_of("return kz_imgui.imnodes_get_node_screen_space_pos(3)");
    ASSERT_EQ(n1.size(), 2u);
    // -1 means not found yet and also ends the searches, whose loops run only while it stands.
    int pin2[2] = {-1, -1}, pin5[2] = {-1, -1};
    // Found by hovering: the pin query names the pin under the mouse.
    for (int x = static_cast<int>(n1[0]); x < static_cast<int>(n1[0]) + 200 && pin2[0] < 0; x += 4)
        for (int y = static_cast<int>(n1[1]); y < static_cast<int>(n1[1]) + 60 && pin2[0] < 0; y += 4) {
            // At most 50 x 15 positions are tried, each needing a frame of its own because
            // hovering is worked out while the editor is drawn.
            frame(x, y, false, [&] { run(draw); });
            if (numbers_of("return kz_imgui.imnodes_is_pin_hovered()") == std::vector<double>{1, 2}) {
                pin2[0] = x;
                pin2[1] = y;
            }
        }
    for (int y = static_cast<int>(n3[1]); y < static_cast<int>(n3[1]) + 60 && pin5[0] < 0; y += 2) {
        // Pin 5 lies on the left edge, so the search goes down that one column in finer steps of 2
        // pixels.
        const int x = static_cast<int>(n3[0]);
        frame(x, y, false, [&] { run(draw); });
        if (numbers_of("return kz_imgui.imnodes_is_pin_hovered()") == std::vector<double>{1, 5}) {
            pin5[0] = x;
            pin5[1] = y;
        }
    }
    ASSERT_GE(pin2[0], 0);
    ASSERT_GE(pin5[0], 0);
    for (int i = 0; i < 25; ++i) // no double click with what came before
        script_frame(pin2[0], pin2[1], false);
    // Press on pin 2, move to pin 5 with the button held, then release there. The link is read
    // from the release frame, as flag 1 with start pin 2 and end pin 5.
    script_frame(pin2[0], pin2[1], true);
    script_frame(pin5[0], pin5[1], true);
    script_frame(pin5[0], pin5[1], false);
    EXPECT_EQ(numbers_of("return table.unpack(created)"), (std::vector<double>{1, 2, 5}));

    // A box over both nodes, then the selection read one by one.
    script_frame(20, 460, false);
    script_frame(20, 460, true);
    script_frame(620, 35, true);
    script_frame(620, 35, false);
    EXPECT_EQ(integer_of("return kz_imgui.imnodes_num_selected_nodes()"), 2);
    // The order of the selected ids is not relied on, hence min and max. Index n, here 2, is one
    // past the last and gives -1.
    EXPECT_EQ(numbers_of(R"lua(
        kz_imgui.imnodes_read_selected_nodes()
        local n = kz_imgui.imnodes_num_selected_nodes()
        local a, b = kz_imgui.imnodes_get_selected_node(0), kz_imgui.imnodes_get_selected_node(1)
        return math.min(a, b), math.max(a, b), kz_imgui.imnodes_get_selected_node(n)
    )lua"),
              (std::vector<double>{1, 3, -1}));
    // The row returns the id alone, without the success flag of the C call.
    ASSERT_TRUE(run("return kz_imgui.imnodes_get_selected_node(0)")) << error;
    EXPECT_EQ(results.size(), 1u);
    // The last frame made no link, so the flag is 0 and the four ids are -1.
    EXPECT_EQ(numbers_of("return kz_imgui.imnodes_is_link_created_v2()"),
              (std::vector<double>{0, -1, -1, -1, -1}));
}

} // namespace
