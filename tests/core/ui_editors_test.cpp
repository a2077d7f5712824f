// The UI's colour text editors, memory editors, file browser and node editor, driven through the
// UI's own input (mouse position and buttons of each frame, the locked key and character queues).
#include <gtest/gtest.h>

#include "ui/ksc_imgui_editors.h"
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"
#include "ui_test_fixture.h"

#include <kfb_file_browser.h>
#include <kne_node_editor.h>

#include <imgui_internal.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace im = ksc::imgui;
namespace fs = std::filesystem;

using UiEditors = kstest::UiTest;

// These are the codes that set_key takes, not the library's ImGuiKey values.
constexpr ksc::KeyCode kUp = 200, kLeft = 203, kRight = 205, kDown = 208, kHome = 199;

// ---- Colour text editors ----

class TextEditorTest : public kstest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        id = im::color_text_editor_create();
    }
    // A frame with the editor filling a window at the top left.
    void frame(int mouse_x = -100, int mouse_y = -100, bool down = false) {
        // The default mouse position lies outside the window, so a frame without arguments hovers
        // and clicks nothing.
        begin_frame(mouse_x, mouse_y, down);
        im::set_next_window_pos(0, 0, 0);
        im::set_next_window_size(400, 300, 0);
        im::begin_v2("editor window", 0, nullptr);
        im::color_text_editor_render(id, "code", 0.0f, 0.0f, false);
        im::end();
        end_frame();
    }
    // A click inside the editor gives it the keyboard.
    void focus() {
        // Hover, press and release each take a frame, because the UI sees a button only as the
        // state given with a frame. The click may also move the text cursor, which is why tests go
        // back with Up and Home before they count on a position.
        frame(200, 150, false);
        frame(200, 150, true);
        frame(200, 150, false);
        frame();
    }
    // A press is noticed when a key goes from up to down between frames. Without the frame after
    // the release, a second tap would look like one key held down.
    void tap(ksc::KeyCode key, int times = 1) {
        for (int i = 0; i < times; ++i) {
            im::set_key(key, 1);
            frame();
            im::set_key(key, 0);
            frame();
        }
    }
    std::vector<int> cursor() {
        int position[2] = {-1, -1};
        im::color_text_editor_get_cursor_position(id, position);
        return {position[0], position[1]};
    }
    int id = 0;
};

TEST_F(TextEditorTest, TextRoundTripsThroughTheEditor) {
    const std::string long_line(20000, 'x');
    // The cases cover an empty text, empty lines, a line feed at the end, which has to stay, and
    // characters of two, three and four bytes in UTF-8. The long lines catch a fixed line buffer
    // shorter than 20000 bytes.
    const std::string cases[] = {
        "",
        "one line",
        "first\nsecond\n\nfourth",
        "ends with a line feed\n",
        long_line + "\n" + long_line + "y",
        "gr\xC3\xBC\xC3\x9F dich \xE2\x82\xAC \xF0\x9F\x98\x80\n\xE6\x97\xA5\xE6\x9C\xAC",
    };
    for (const std::string& text : cases) {
        ASSERT_EQ(im::color_text_editor_set_text(id, text.c_str()), 1);
        const char* back = im::color_text_editor_get_text(id);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back), text);
    }
    im::color_text_editor_set_text(id, "a\nb\nc");
    EXPECT_EQ(im::color_text_editor_get_total_lines(id), 3);
    frame(); // drawn with colouring and white space shown
    EXPECT_EQ(im::color_text_editor_set_text(id, nullptr), 0);
    EXPECT_STREQ(im::color_text_editor_get_text(id), "a\nb\nc");
}

TEST_F(TextEditorTest, TypedCursorMovesAndSelectionCommandsSelectARange) {
    im::color_text_editor_set_text(id, "hello w\xC3\xB6rld\nsecond line\nthird");
    EXPECT_EQ(cursor(), (std::vector<int>{0, 0}));
    focus();
    // The click may have put the cursor on any of the three lines, so Up is tapped often enough
    // for the lowest one before Home.
    tap(kUp, 3);
    tap(kHome);
    EXPECT_EQ(cursor(), (std::vector<int>{0, 0}));
    tap(kRight, 6);
    im::color_text_editor_selection(id, "start");
    tap(kDown);
    tap(kRight, 2);
    EXPECT_EQ(cursor(), (std::vector<int>{8, 1})) << "column first, then line";
    im::color_text_editor_selection(id, "end");
    EXPECT_STREQ(im::color_text_editor_get_selected_text(id), "w\xC3\xB6rld\nsecond l");
    EXPECT_STREQ(im::color_text_editor_get_current_line_text(id), "second line");

    im::color_text_editor_selection(id, "clear");
    EXPECT_STREQ(im::color_text_editor_get_selected_text(id), "");
    // Typed characters go in at the cursor.
    tap(kLeft, 2);
    // Two steps left of column 8 is column 6, just behind "second", so the Z lands before the
    // blank.
    im::add_input_char('Z');
    frame();
    EXPECT_TRUE(im::color_text_editor_is_text_changed(id));
    EXPECT_STREQ(im::color_text_editor_get_current_line_text(id), "secondZ line");
    frame();
    EXPECT_FALSE(im::color_text_editor_is_text_changed(id)) << "cleared by the next drawing";
}

TEST_F(TextEditorTest, EndWithoutStartSelectsFromTheBeginning) {
    im::color_text_editor_set_text(id, "abc\ndef");
    focus();
    tap(kUp);
    tap(kHome);
    tap(kDown);
    tap(kRight, 2);
    im::color_text_editor_selection(id, "end");
    EXPECT_STREQ(im::color_text_editor_get_selected_text(id), "abc\nde");
    // Cut and paste through the UI's clipboard.
    im::color_text_editor_copy_paste_cut(id, "cut");
    EXPECT_STREQ(im::color_text_editor_get_text(id), "f");
    // The cut left the cursor where the selection began, so pasting there restores the whole text.
    im::color_text_editor_copy_paste_cut(id, "paste");
    EXPECT_STREQ(im::color_text_editor_get_text(id), "abc\ndef");
}

TEST_F(TextEditorTest, PalettesAndSettingsByName) {
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    // Palette colours are on a 0-1 scale, unlike the 0-255 colours of the draw lists.
    im::color_text_editor_palette_set_color(id, "Keyword", red);
    float back[4] = {-1, -1, -1, -1};
    im::color_text_editor_palette_get_color(id, "Keyword", back);
    EXPECT_FLOAT_EQ(back[0], 1.0f);
    EXPECT_FLOAT_EQ(back[1], 0.0f);
    EXPECT_FLOAT_EQ(back[2], 0.0f);
    EXPECT_FLOAT_EQ(back[3], 1.0f);

    // Names are compared exactly.
    EXPECT_EQ(im::color_text_editor_set_palette(id, "Dark"), 0);
    // The comma expression calls the getter first, then compares the value it has just written:
    // the refused "Dark" left the edited red in place.
    EXPECT_FLOAT_EQ((im::color_text_editor_palette_get_color(id, "Keyword", back), back[0]), 1.0f);
    EXPECT_EQ(im::color_text_editor_set_palette(id, "dark"), 1);
    im::color_text_editor_palette_get_color(id, "Keyword", back);
    EXPECT_LT(back[0], 1.0f) << "the dark palette replaced the edited one";
    float untouched[4] = {-1, -1, -1, -1};
    // "keyword" differs from the palette's "Keyword" in case alone. None of the four names may
    // write to the array, which therefore keeps its -1.
    for (const char* name : {"keyword", "CharLiteral", "", static_cast<const char*>(nullptr)})
        im::color_text_editor_palette_get_color(id, name, untouched);
    EXPECT_EQ(untouched[0], -1.0f);
    EXPECT_EQ(ksc::_imgui_color_text_editor_palette_index("AccentLine"), 21);
    EXPECT_EQ(ksc::_imgui_color_text_editor_palette_index("Punctuation"), 5);
    EXPECT_EQ(ksc::_imgui_color_text_editor_palette_index(nullptr), -1);
    im::color_text_editor_palette_get_color(id, "AccentLine", back);
    EXPECT_EQ(back[3], 0.0f) << "built-in palettes leave the accent line transparent";

    for (const char* language : {"lua", "glsl", "hlsl", "cpp", "c", "sql", "angelscript"})
        EXPECT_EQ(im::color_text_editor_set_language(id, language), 1) << language;
    EXPECT_EQ(im::color_text_editor_set_language(id, "Lua"), 0);
    EXPECT_EQ(im::color_text_editor_set_property_bool(id, "readonly", true), 1);
    EXPECT_EQ(im::color_text_editor_set_property_bool(id, "read_only", true), 0);
    EXPECT_EQ(im::color_text_editor_set_property_int(id, "tabsize", 8), 1);
    EXPECT_EQ(im::color_text_editor_set_property_int(id, "tab", 8), 0);
    // Read-only: typing changes nothing.
    im::color_text_editor_set_text(id, "fixed");
    // Read-only stops typing but not set_text, which has just replaced the text. The editor needs
    // the focus here, or the Q would be lost for that reason and the check would prove nothing.
    focus();
    im::add_input_char('Q');
    frame();
    EXPECT_STREQ(im::color_text_editor_get_text(id), "fixed");
}

TEST_F(TextEditorTest, MissingIdsAnswerNothing) {
    // An id far above that of the one editor made here. The text getters answer null, the setter
    // and the line count 0, and an output array keeps what it held, so a caller can tell a missing
    // editor from an empty text.
    const int missing = id + 1000;
    EXPECT_EQ(im::color_text_editor_get_text(missing), nullptr);
    EXPECT_EQ(im::color_text_editor_get_selected_text(missing), nullptr);
    EXPECT_EQ(im::color_text_editor_get_current_line_text(missing), nullptr);
    EXPECT_EQ(im::color_text_editor_set_text(missing, "x"), 0);
    EXPECT_EQ(im::color_text_editor_get_total_lines(missing), 0);
    int position[2] = {7, 7};
    im::color_text_editor_get_cursor_position(missing, position);
    EXPECT_EQ(position[0], 7);
    im::color_text_editor_selection(missing, "start");
    im::color_text_editor_copy_paste_cut(missing, "paste");
    im::color_text_editor_render(missing, "x", 10, 10, true);
    // Drawing outside a frame, or with no title, does nothing.
    im::color_text_editor_render(id, "x", 10, 10, true);
    begin_frame();
    im::color_text_editor_render(id, nullptr, NAN, INFINITY, true);
    end_frame();
    EXPECT_EQ(im::color_text_editor_kill(id), 1);
    EXPECT_EQ(im::color_text_editor_kill(id), 0);
    EXPECT_EQ(im::color_text_editor_get_text(id), nullptr);
}

// ---- Memory editors ----

std::vector<unsigned char> editor_bytes(int id) {
    // Filled with 0xEE beforehand, so that a read that stops short does not pass for zeroed
    // memory.
    std::vector<unsigned char> out(im::memory_editor_get_data_size(id), 0xEE);
    if (!out.empty()) im::memory_editor_get_data(id, out.data(), static_cast<unsigned>(out.size()));
    return out;
}

TEST_F(UiEditors, MemoryEditorBuffersStartZeroedAndGrowOnlyWhenSetDataIsLonger) {
    const int id = im::memory_editor_create(256);
    ASSERT_GT(id, 0);
    EXPECT_EQ(editor_bytes(id), std::vector<unsigned char>(256, 0));

    std::vector<unsigned char> source(300);
    // Since 7 and 256 share no factor, 256 bytes in a row all differ and a shifted copy cannot
    // match. Byte 36 is 253, and byte 37 wraps from 260 to 4.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<unsigned char>(i * 7 + 1);
    ASSERT_EQ(im::memory_editor_set_data(id, source.data(), 300), 1);
    EXPECT_EQ(im::memory_editor_get_data_size(id), 300u);
    EXPECT_EQ(editor_bytes(id), source);

    const unsigned char ten[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(im::memory_editor_set_data(id, ten, 10), 1);
    EXPECT_EQ(im::memory_editor_get_data_size(id), 300u);
    std::vector<unsigned char> expected = source;
    std::fill(expected.begin(), expected.begin() + 10, 9);
    EXPECT_EQ(editor_bytes(id), expected);

    // A longer read copies what there is.
    std::vector<unsigned char> big(1000, 0xAA);
    EXPECT_EQ(im::memory_editor_get_data(id, big.data(), 1000), 1);
    EXPECT_EQ(big[299], expected[299]);
    EXPECT_EQ(big[300], 0xAA);

    // Resizing replaces the buffer with a zeroed one; the same size is refused.
    EXPECT_EQ(im::memory_editor_resize(id, 300), 0);
    EXPECT_EQ(editor_bytes(id), expected);
    EXPECT_EQ(im::memory_editor_resize(id, 400), 1);
    EXPECT_EQ(editor_bytes(id), std::vector<unsigned char>(400, 0));

    // In a buffer of 400 the last index is 399. Writes at 400 and at UINT_MAX are ignored and do
    // not make the buffer grow, unlike a longer set_data.
    im::memory_editor_set_data_1u8(id, 399, 5);
    im::memory_editor_set_data_1u8(id, 400, 6);
    im::memory_editor_set_data_1u8(id, UINT_MAX, 6);
    EXPECT_EQ(editor_bytes(id)[399], 5);
    EXPECT_EQ(im::memory_editor_get_data_size(id), 400u);
    EXPECT_EQ(im::memory_editor_set_data(id, nullptr, 10), 0);
    EXPECT_EQ(im::memory_editor_get_data(id, nullptr, 10), 0);
}

TEST_F(UiEditors, MemoryEditorSizesAreBoundedAndMissingIdsRefused) {
    EXPECT_EQ(im::memory_editor_create(UINT_MAX), 0) << "4 GiB is refused, not allocated";
    const int empty = im::memory_editor_create(0);
    ASSERT_GT(empty, 0);
    EXPECT_EQ(im::memory_editor_get_data_size(empty), 0u);
    EXPECT_EQ(im::memory_editor_get_data_buffer(empty), nullptr);
    EXPECT_EQ(im::memory_editor_resize(empty, UINT_MAX), 0);
    // The source is a single byte, so the length has to be refused before anything is copied;
    // otherwise the read would run far beyond it.
    const unsigned char byte = 1;
    EXPECT_EQ(im::memory_editor_set_data(empty, &byte, UINT_MAX), 0) << "a length beyond the limit";
    EXPECT_EQ(im::memory_editor_get_data_size(empty), 0u);
    const int missing = empty + 1000;
    EXPECT_EQ(im::memory_editor_resize(missing, 10), 0);
    EXPECT_EQ(im::memory_editor_set_data(missing, &byte, 1), 0);
    EXPECT_EQ(im::memory_editor_get_data_size(missing), 0u);
    EXPECT_EQ(im::memory_editor_get_data_buffer(missing), nullptr);
    EXPECT_EQ(im::memory_editor_draw_window(missing, "m"), 0);
    EXPECT_EQ(im::memory_editor_draw_contents(missing), 0);
    EXPECT_EQ(im::memory_editor_kill(empty), 1);
    EXPECT_EQ(im::memory_editor_kill(empty), 0);
}

TEST_F(UiEditors, MemoryEditorTakesTypedHexDigitsIntoTheClickedByte) {
    const int id = im::memory_editor_create(64);
    auto frame = [&](int x, int y, bool down) {
        begin_frame(x, y, down);
        im::set_next_window_pos(0, 0, 0);
        im::set_next_window_size(600, 300, 0);
        EXPECT_EQ(im::memory_editor_draw_window(id, "memory"), 1);
        end_frame();
    };
    // The editor's windows exist once it has been drawn, so this frame comes before the search for
    // them.
    frame(-100, -100, false);
    // The first byte's cell: the hex column starts after the address and two blanks.
    ImGuiWindow* hex = nullptr;
    // The library builds a child window's name from its parent's name, its own and an id, so the
    // search is for a part of the name.
    for (ImGuiWindow* w : GImGui->Windows)
        if (std::string(w->Name).find("##hex") != std::string::npos) hex = w;
    ASSERT_NE(hex, nullptr);
    const float glyph = ImGui::CalcTextSize("F").x;
    const int x = static_cast<int>(hex->DC.CursorStartPos.x + glyph * 7.0f);
    const int y = static_cast<int>(hex->DC.CursorStartPos.y + 4.0f);
    frame(x, y, true);
    frame(x, y, false);
    // Two hex digits fill one byte, the high one first: 4 and 1 make 0x41. The second byte stays
    // 0, so the digits did not run on into it.
    im::add_input_char('4');
    im::add_input_char('1');
    frame(x, y, false);
    EXPECT_EQ(editor_bytes(id)[0], 0x41);
    EXPECT_EQ(editor_bytes(id)[1], 0);
}

// ---- Node editor ----

class NodeEditorTest : public kstest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The two nodes are set apart so that they do not overlap, and one frame is drawn at once
        // because the pins get their screen positions from a drawing.
        im::imnodes_set_node_grid_space_pos(1, 40.0f, 40.0f);
        im::imnodes_set_node_grid_space_pos(3, 300.0f, 80.0f);
        frame();
    }
    // Node 1 with output pin 2 and node 3 with input pin 5; `after` runs after the editor ended.
    void frame(int x = -100, int y = -100, bool down = false, const std::function<void()>& after = {}) {
        begin_frame(x, y, down);
        im::set_next_window_pos(0, 0, 0);
        im::set_next_window_size(640, 480, 0);
        im::begin_v2("nodes", 0, nullptr);
        im::imnodes_begin_node_editor();
        im::imnodes_begin_node(1);
        im::imnodes_begin_node_title_bar();
        im::text("one");
        im::imnodes_end_node_title_bar();
        im::imnodes_begin_output_attribute(2, -1);
        im::text("out");
        im::imnodes_end_output_attribute();
        im::imnodes_end_node();
        im::imnodes_begin_node(3);
        im::imnodes_begin_input_attribute(5, 0);
        im::text("in");
        im::imnodes_end_input_attribute();
        im::imnodes_end_node();
        // Links name pins, so they come after the nodes that declare them and still inside the
        // editor.
        for (const auto& l : links)
            im::imnodes_link(l[0], l[1], l[2]);
        im::imnodes_end_node_editor();
        // The answers about links and hovering belong to the editor frame that has just ended, so
        // they are asked for before the next one begins.
        if (after) after();
        im::end();
        end_frame();
    }
    ImVec2 pin(int id) {
        ImVec2 p(-1, -1);
        EXPECT_TRUE(kne::GetPinScreenPos(id, &p)) << id;
        return p;
    }
    // Press at one pin, move to the other and release there; the answers of the release frame.
    std::vector<int> drag(ImVec2 from, ImVec2 to) {
        const int fx = static_cast<int>(from.x), fy = static_cast<int>(from.y);
        const int tx = static_cast<int>(to.x), ty = static_cast<int>(to.y);
        // A frame with the button up comes first, so that the pin is already hovered when the
        // press comes.
        frame(fx, fy, false);
        int started = -1;
        frame(fx, fy, true, [&] { im::imnodes_is_link_started(&started); });
        // The mouse travels with the button down, by way of the middle, and reaches the target a
        // frame before the release, so the target is hovered when the button goes up.
        frame((fx + tx) / 2, (fy + ty) / 2, true);
        frame(tx, ty, true);
        // Holds whether a link was created, its two pins, and the pin of a dropped one; a -1 means
        // that the query wrote nothing. So {1, 2, 5, -1} is a link made from pin 2 to pin 5, and
        // {0, -1, -1, 2} is one from pin 2 that was let go.
        std::vector<int> answer(4, -1);
        frame(tx, ty, false, [&] {
            int a = -1, b = -1;
            answer[0] = im::imnodes_is_link_created(&a, &b) ? 1 : 0;
            answer[1] = a;
            answer[2] = b;
            im::imnodes_is_link_dropped(&answer[3], false);
        });
        last_started = started;
        return answer;
    }
    std::vector<std::array<int, 3>> links;
    int last_started = -1;
};

TEST_F(NodeEditorTest, DragFromOutputPinToInputPinAsksForTheLink) {
    EXPECT_EQ(drag(pin(2), pin(5)), (std::vector<int>{1, 2, 5, -1}));
    EXPECT_EQ(last_started, 2);
    // From the input end the output pin still comes first.
    EXPECT_EQ(drag(pin(5), pin(2)), (std::vector<int>{1, 2, 5, -1}));
    // Released on the background: dropped, not created.
    EXPECT_EQ(drag(pin(2), ImVec2(200, 400)), (std::vector<int>{0, -1, -1, 2}));
    int start_node = -1, start_pin = -1, end_node = -1, end_pin = -1;
    frame(-100, -100, false, [&] {
        EXPECT_FALSE(im::imnodes_is_link_created_v2(&start_node, &start_pin, &end_node, &end_pin));
    });

    // The node form names the nodes too; a made link is then drawn and can be selected.
    const ImVec2 a = pin(2), b = pin(5);
    frame(static_cast<int>(a.x), static_cast<int>(a.y), true);
    frame(static_cast<int>(b.x), static_cast<int>(b.y), true);
    frame(static_cast<int>(b.x), static_cast<int>(b.y), false,
          [&] { EXPECT_TRUE(im::imnodes_is_link_created_v2(&start_node, &start_pin, &end_node, &end_pin)); });
    EXPECT_EQ((std::vector<int>{start_node, start_pin, end_node, end_pin}), (std::vector<int>{1, 2, 3, 5}));
}

TEST_F(NodeEditorTest, BoxSelectionSelectsTheNodesItCrosses) {
    links.push_back({7, 2, 5});
    frame();
    EXPECT_EQ(im::imnodes_num_selected_nodes(), 0);
    // The box is drawn from the lower left to the upper right, so its second corner has the
    // smaller y. It spans x 20 to 620 and y 35 to 460, over both nodes and the link between them.
    frame(20, 460, false);
    frame(20, 460, true);
    frame(620, 35, true);
    frame(620, 35, false);
    EXPECT_EQ(im::imnodes_num_selected_nodes(), 2);
    EXPECT_EQ(im::imnodes_num_selected_links(), 1);
    int ids[2] = {0, 0};
    im::imnodes_get_selected_nodes(ids);
    EXPECT_TRUE((ids[0] == 1 && ids[1] == 3) || (ids[0] == 3 && ids[1] == 1));
    EXPECT_TRUE(im::imnodes_is_link_selected(7));
    // A click on the background clears it; one on a node selects that node only.
    frame(20, 460, true);
    frame(20, 460, false);
    EXPECT_EQ(im::imnodes_num_selected_nodes(), 0);
    float p[2] = {0, 0};
    im::imnodes_get_node_screen_space_pos(3, p);
    frame(static_cast<int>(p[0]) + 20, static_cast<int>(p[1]) + 4, true);
    frame(static_cast<int>(p[0]) + 20, static_cast<int>(p[1]) + 4, false);
    EXPECT_EQ(im::imnodes_num_selected_nodes(), 1);
    EXPECT_TRUE(im::imnodes_is_node_selected(3));
}

TEST_F(NodeEditorTest, DraggingANodeMovesItUnlessItIsHeld) {
    float before[2] = {0, 0}, after[2] = {0, 0}, grid[2] = {0, 0};
    im::imnodes_get_node_screen_space_pos(1, before);
    im::imnodes_get_node_grid_space_pos(1, grid);
    EXPECT_EQ(grid[0], 40.0f);
    const int x = static_cast<int>(before[0]) + 10, y = static_cast<int>(before[1]) + 5;
    frame(x, y, true);
    frame(x + 30, y + 20, true);
    frame(x + 30, y + 20, false);
    im::imnodes_get_node_screen_space_pos(1, after);
    EXPECT_FLOAT_EQ(after[0] - before[0], 30.0f);
    EXPECT_FLOAT_EQ(after[1] - before[1], 20.0f);
    // The node now lies 30 and 20 pixels further on, so the same spot on it is pressed again.
    // Held, it stays put while the mouse moves another 30 and 20.
    im::imnodes_set_node_draggable(1, false);
    frame(x + 30, y + 20, true);
    frame(x + 60, y + 40, true);
    frame(x + 60, y + 40, false);
    im::imnodes_get_node_screen_space_pos(1, before);
    EXPECT_EQ(before[0], after[0]);
    // Screen, editor and grid space differ by the editor's corner.
    im::imnodes_set_node_editor_space_pos(3, 100.0f, 50.0f);
    im::imnodes_get_node_grid_space_pos(3, grid);
    EXPECT_EQ(grid[0], 100.0f);
    EXPECT_EQ(grid[1], 50.0f);
}

TEST_F(NodeEditorTest, QueriesAnswerMinusOneWhereNothingHappened) {
    int id = -1;
    frame(-100, -100, false, [&] {
        EXPECT_FALSE(im::imnodes_is_editor_hovered());
        EXPECT_FALSE(im::imnodes_is_node_hovered(&id));
        EXPECT_FALSE(im::imnodes_is_pin_hovered(&id));
        EXPECT_FALSE(im::imnodes_is_link_hovered(&id));
        EXPECT_FALSE(im::imnodes_is_link_started(&id));
        EXPECT_FALSE(im::imnodes_is_link_destroyed(&id));
    });
    EXPECT_EQ(id, -1);
    const ImVec2 p = pin(5);
    frame(static_cast<int>(p.x), static_cast<int>(p.y), false, [&] {
        EXPECT_TRUE(im::imnodes_is_editor_hovered());
        EXPECT_TRUE(im::imnodes_is_pin_hovered(&id));
    });
    EXPECT_EQ(id, 5);
    // Minimap and styles balance; a pop with nothing pushed is ignored.
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    frame(-100, -100, false, [&] {
        im::imnodes_push_color_style(0, color);
        im::imnodes_push_color_style(999, color);
        im::imnodes_pop_color_style();
        im::imnodes_pop_color_style();
        im::imnodes_push_style_var(0, 10.0f);
        im::imnodes_push_style_var(1, 2.0f);
        im::imnodes_pop_style_var();
        im::imnodes_pop_style_var();
        im::imnodes_pop_style_var();
    });
    // Scopes left open, or used out of order, are closed or ignored.
    begin_frame();
    // First come an end without a node and a node outside the editor. Inside the editor an input
    // pin is ended as an output pin and a tree node stays open. Then end_frame has to close what
    // is left, and the plain frame after it shows that nothing carried over.
    im::imnodes_end_node();
    im::imnodes_begin_node(9);
    im::imnodes_begin_node_editor();
    im::imnodes_minimap(0.2f, -1);
    im::imnodes_begin_node(9);
    im::imnodes_begin_input_attribute(10, 99);
    im::tree_node("left open");
    im::imnodes_end_output_attribute();
    end_frame();
    frame();
}

// ---- File browser ----

class FileBrowserTest : public kstest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // mkdtemp writes the final name into the array, so it cannot be a string constant.
        char pattern[] = "/tmp/ks_browser_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        fs::create_directory(dir / "target");
        std::ofstream(dir / "target" / "inner.txt") << "inner";
        std::ofstream(dir / "b.txt") << "b";
        // If it were run, this script would leave the file `ran` behind; it is made executable so
        // that running it would work.
        std::ofstream(dir / "run.sh") << "#!/bin/sh\ntouch " << (dir / "ran").string() << "\n";
        chmod((dir / "run.sh").c_str(), 0755);
        // The link's place in the listing depends on the flags: taken as a file it comes after
        // target/, followed as a folder it comes before it.
        fs::create_directory_symlink(dir / "target", dir / "a_link");
    }
    void TearDown() override {
        // The UI goes first, while the folder it worked on still exists. The error_code form does
        // not throw, and remove_all deletes the link itself without entering it.
        UiTest::TearDown();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void frame(int x = -100, int y = -100, bool down = false) {
        begin_frame(x, y, down);
        im::file_browser_display(500, 400);
        end_frame();
    }
    // Double-clicks row `row` of the listing (row 0 is the parent folder).
    void double_click(int row) {
        // A modal window takes its place over its first frames, and clicks closer in time than the
        // double-click time would count on as a third and fourth click.
        for (int i = 0; i < 25; ++i)
            frame();
        ImGuiWindow* list = nullptr;
        // The library keeps the windows of earlier browsers in its list, so the one drawn last is
        // the current listing.
        for (ImGuiWindow* w : GImGui->Windows)
            if (std::string(w->Name).find("##entries") != std::string::npos &&
                (!list || w->LastFrameActive > list->LastFrameActive))
                list = w;
        ASSERT_NE(list, nullptr);
        const int x = static_cast<int>(list->DC.CursorStartPos.x + 10.0f);
        // Five pixels into the row. With rows 17 pixels high, row 4 starts at 68 and the click
        // goes to 73.
        const int y =
            static_cast<int>(list->DC.CursorStartPos.y +
                             ImGui::GetTextLineHeightWithSpacing() * static_cast<float>(row) + 5.0f);
        frame(x, y, true);
        frame(x, y, false);
        frame(x, y, true);
        frame(x, y, false);
        frame();
    }
    void open(int flags) {
        // Init comes first and, called again, puts a new browser in place of the old one; the
        // folder and the opening then apply to that one.
        im::file_browser_init(flags);
        im::file_browser_set_current_directory(dir.c_str());
        im::file_browser_open();
    }
    fs::path dir;
};

TEST_F(FileBrowserTest, AClickedFileIsHandedBackOnceAndNeverRun) {
    open(0);
    // Rows: ../, target/, a_link@, b.txt, run.sh
    double_click(4);
    EXPECT_TRUE(im::file_browser_has_selected());
    EXPECT_EQ(std::string(im::file_browser_get_selected()), (dir / "run.sh").string());
    // Handing out the path uses up the selection, so a caller that asks in every frame gets a
    // chosen file once.
    EXPECT_FALSE(im::file_browser_has_selected());
    EXPECT_STREQ(im::file_browser_get_selected(), "");
    EXPECT_FALSE(fs::exists(dir / "ran")) << "the browser ran what it listed";

    // Type filters narrow the files: rows ../, target/, b.txt. The list outlives the browser and
    // reaches a new one with the next change.
    im::file_browser_add_type_filter(".txt");
    open(0);
    im::file_browser_add_type_filter(".TXT");
    double_click(2);
    EXPECT_EQ(std::string(im::file_browser_get_selected()), (dir / "b.txt").string());
    // The filters outlive the browser, so without this they would narrow the listings of tests
    // that run later in the process.
    im::file_browser_clear_type_filters();
}

TEST_F(FileBrowserTest, SymbolicLinksAreFollowedOnlyWhenAsked) {
    open(0);
    double_click(2); // a_link@: chosen as the link itself, not entered
    EXPECT_EQ(std::string(im::file_browser_get_selected()), (dir / "a_link").string());

    open(kfb::Flags_FollowSymlinks);
    // Rows: ../, a_link/, target/, b.txt, run.sh; inside the link: ../, inner.txt
    double_click(1);
    // The folder keeps the link's name and is not resolved to `target`, so the paths handed back
    // run through a_link as well.
    EXPECT_EQ(ksc::g_file_browser_ptr->GetPwd(), dir / "a_link");
    double_click(1);
    EXPECT_EQ(std::string(im::file_browser_get_selected()), (dir / "a_link" / "inner.txt").string());
}

TEST_F(FileBrowserTest, WithoutABrowserNothingIsSelected) {
    // No browser has been made in this test yet, so these calls and the drawing have nothing to
    // act on and just return.
    EXPECT_FALSE(im::file_browser_has_selected());
    im::file_browser_open();
    im::file_browser_set_title(nullptr);
    im::file_browser_set_current_directory(nullptr);
    frame();
    EXPECT_STREQ(im::file_browser_get_selected(), "");
    im::file_browser_init(-5);
    im::file_browser_set_current_directory("/no/such/folder");
    im::file_browser_close();
    frame();
}

} // namespace
