// The UI calls in orders and with arguments that once ended the process through the UI library's
// assertions, replayed through the script-like driver the fuzz target uses: each sequence runs to its
// end, the frames it left open close, and the next frame draws as if nothing had happened.
#include <gtest/gtest.h>

#include "kstest_null_renderer.h"
#include "kstest_ui_script.h"

#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_data.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

namespace {

using kstest::ui_script::Script;
namespace op = kstest::ui_script;

// Draws nothing; takes draw lists beyond 65536 vertices as the OpenGL back end does.
struct UiRenderer : kstest::null_renderer::NullRenderer {
    // Counts frames handed over for drawing, which is how expect_clean_frame knows that its own
    // frame arrived.
    int draws = 0;
    int imgui_initialize(ksc::RenderWindow*) override {
        // With its default 16-bit indices Dear ImGui asserts once a draw list outgrows them,
        // unless the back end declares that it handles vertex offsets. The tests with long texts
        // depend on this flag.
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        return 1;
    }
    void imgui_render_draw_lists(void*) override { ++draws; }
};

// Gives each test a fresh UI library over a renderer that draws nothing, plus the driver state
// that scripts run against. No window is needed. Both members last for the whole test, so
// sequences run in a loop share one UI context and one state.
class ImguiScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
        ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
        // Puts a loaded font into the driver's state, so that the font test has a valid id to
        // push.
        state.fonts[0] = ksc::g_imgui_fonts[0]->id;
    }
    void TearDown() override { ksc::imgui::terminate(&r); }
    // A clean frame after the sequence: one window with a button, drawn.
    void expect_clean_frame() {
        // The count is never reset during a test, so the check below compares against the value on
        // entry.
        const int draws = r.draws;
        ksc::imgui::frame_begin(640, 480, -100, -100, false, false, 0.0f, 0.016f);
        // An ASSERT that fails here returns from this helper only, so a loop in the calling test
        // goes on to its next sequence.
        ASSERT_EQ(GImGui->CurrentWindowStack.Size, 1); // the frame's own window only
        EXPECT_EQ(ksl_imgui_begin("after", 10, 10, 200, 100, 0, 0, 0, nullptr), 1);
        ksl_imgui_button("button", 0, 0);
        ksl_imgui_end();
        ksc::imgui::frame_end();
        ksc::imgui::frame_render(&r);
        // Exactly one more draw is expected: none would mean that the frame was lost.
        EXPECT_EQ(r.draws, draws + 1);
        // Groups, colours, style variables and the current table belong to the UI context rather
        // than to one window, so anything a sequence failed to close would still be visible here
        // in a later frame.
        EXPECT_EQ(GImGui->GroupStack.Size, 0);
        EXPECT_EQ(GImGui->ColorStack.Size, 0);
        EXPECT_EQ(GImGui->StyleVarStack.Size, 0);
        EXPECT_EQ(GImGui->CurrentTable, nullptr);
    }
    UiRenderer r;
    kstest::ui_script::State state;
};

// One sequence and the words that name it in a failure message. The text is only pointed to, so it
// must outlive the row, as a string literal does.
struct Row {
    const char* what;
    Script script;
};

// Starts a script with a frame begun but not ended. Rows may leave it that way, because the tests
// expect the frame level to be 0 once the driver's run returns.
Script frame(int width = 640, int height = 480) {
    Script s;
    s.frame(width, height);
    return s;
}

// A window with a table of 3 columns open in it.
Script in_table() {
    Script s;
    s.frame().window(1).table(0, 3);
    return s;
}

// Builds the sequences one row at a time. Each op is followed by its operands in the order they
// are written into the script's bytes: label for a text, i for an integer, f for a float and nan
// for a float that is not a number. If an op's operands change, each row that uses it has to
// change too.
std::vector<Row> hostile_rows() {
    std::vector<Row> rows;
    // Dear ImGui asserts when a column is given a width, here 100, while neither the table nor the
    // column says whether columns are fixed or stretched.
    rows.push_back({"a column width in a table without a sizing policy",
                    in_table().op(op::TableSetupColumn).label(1).i(0).f(100).i(0).op(op::TableEnd)});
    // Comparisons with NaN are false, so limiting a corner by comparing it with a bound can let
    // the NaN through.
    rows.push_back(
        {"a clip rectangle with a NaN corner", frame().op(op::ClipRectPush).nan().f(0).f(10).f(10)});
    // Dear ImGui keeps a table by its id for the whole frame and asserts if the column count
    // changes under the same id. Label 0 is used twice here, first with 3 columns and then with 2.
    rows.push_back({"a table begun again in the frame with another column count",
                    in_table().op(op::TableEnd).table(0, 2)});
    rows.push_back({"a table begun inside itself", in_table().op(op::TableNextColumn).table(0, 3)});
    // No row has been begun, so there is no row position from which a cell or its background could
    // be placed.
    rows.push_back({"a column index before the first row",
                    in_table().op(op::TableColumnIndex).i(0).op(op::TableBgColor).i(0).f(1).i(0)});
    rows.push_back({"a row of NaN height", in_table().op(op::TableNextRow).i(0).nan().op(op::TableEnd)});
    rows.push_back({"a window begun again inside its own table",
                    in_table().op(op::TableHeadersRow).op(op::TableNextColumn).window(1).op(op::FrameEnd)});
    // An open tree level leaves its id on top of the window's id stack, while Dear ImGui's table
    // end expects to find the table's own id there.
    rows.push_back({"a table ended with a tree level open in it",
                    in_table().op(op::TableNextColumn).op(op::TreeLeaf).label(1).i(256).op(op::TableEnd)});
    // The mirror of the row above: the tree level lies outside the table, so popping it from
    // inside would remove the id the table put on top of it.
    rows.push_back(
        {"a tree level popped inside a table begun under it",
         frame().window(1).op(op::TreeLeaf).label(1).i(256).table(0, 3).op(op::TreePop).op(op::TableEnd)});
    rows.push_back({"columns begun inside a table", in_table().op(op::Columns).i(8).i(0).op(op::FrameEnd)});
    rows.push_back({"an outlined rectangle with NaN corners",
                    frame().op(op::DrawList).i(0).nan().nan().f(10).f(10).f(5).f(1).i(0)});
    // The value 1e-40 is above zero, so a test for a positive rounding accepts it. Dividing by it
    // can overflow, though: 1 / 1e-40 is 1e40, while the largest float is about 3.4e38.
    rows.push_back({"a rectangle with a rounding far below a pixel",
                    frame().op(op::DrawList).i(0).f(0).f(0).f(10).f(10).f(1e-40f).f(1).i(1)});
    // The same tiny value as above, but reaching the drawing code through the style, which the
    // button's frame then uses.
    rows.push_back({"a frame rounding far below a pixel",
                    frame().op(op::StyleSet).i(0).f(1e-40f).window(0).op(op::Button).label(1).f(0).f(0)});
    // All three columns have to carry the flag. If one stayed enabled, the table would still have
    // a column to lay out and the case would be lost.
    rows.push_back({"every column disabled", in_table()
                                                 .op(op::TableSetupColumn)
                                                 .label(0)
                                                 .i(1)
                                                 .f(0)
                                                 .i(0)
                                                 .op(op::TableSetupColumn)
                                                 .label(1)
                                                 .i(1)
                                                 .f(0)
                                                 .i(0)
                                                 .op(op::TableSetupColumn)
                                                 .label(2)
                                                 .i(1)
                                                 .f(0)
                                                 .i(0)
                                                 .op(op::TableEnd)});
    rows.push_back(
        {"a list clipped between a table's rows", in_table().op(op::ListClipping).i(222).op(op::TableEnd)});
    // Labels 0 and 1 make two separate tables. The group is still open when the first one ends, so
    // its end arrives inside a table that did not exist when the group began.
    rows.push_back({"a group begun in one table ended in another", in_table()
                                                                       .op(op::TableNextColumn)
                                                                       .op(op::GroupBegin)
                                                                       .op(op::TableEnd)
                                                                       .table(1, 3)
                                                                       .op(op::GroupEnd)
                                                                       .op(op::TableEnd)});
    // The first row locks a Dear ImGui table's layout, and the number of frozen rows and columns
    // is part of that layout.
    rows.push_back({"a scroll freeze after the first row",
                    in_table().op(op::TableNextRow).i(0).f(0).op(op::TableFreeze).i(1).i(1)});
    rows.push_back({"a window moved by name under its open table",
                    in_table().op(op::WindowByName).label(1).f(300).f(300).i(0).op(op::FrameEnd)});
    // Dear ImGui asserts when a column is switched off in a table that was not begun with the flag
    // for hideable columns.
    rows.push_back(
        {"a column hidden in a table that hides none", in_table().op(op::TableColumnEnable).i(0).i(0)});
    rows.push_back({"a tab bar left open in a table's header row",
                    in_table().op(op::TableHeadersRow).op(op::TabBarBegin).label(1).i(0).op(op::FrameEnd)});
    // A Dear ImGui list box is a group with a child window inside it. Ending one on a plain child
    // would close the child and then a group that nobody had begun.
    rows.push_back({"a list box's end on a child of the main menu bar", frame()
                                                                            .op(op::MainMenuBegin)
                                                                            .op(op::ChildBegin)
                                                                            .label(1)
                                                                            .f(0)
                                                                            .f(0)
                                                                            .i(0)
                                                                            .i(0)
                                                                            .op(op::ListBoxEnd)
                                                                            .op(op::FrameEnd)});
    // The indent moves the cursor, and the table takes its position and width from there, so a
    // single NaN would spread to each column.
    rows.push_back(
        {"a NaN indent before a table", frame().op(op::Indent).nan().table(0, 3).op(op::TableNextColumn)});
    // The imnodes library opens groups of its own for a node and an attribute. Three ends from the
    // script must not close those, since the ends of the node and the editor still count on them.
    rows.push_back({"groups ended inside a node's attribute", frame()
                                                                  .window(0)
                                                                  .op(op::NodeEditorBegin)
                                                                  .op(op::NodeBegin)
                                                                  .i(1)
                                                                  .op(op::AttributeBegin)
                                                                  .i(2)
                                                                  .i(0)
                                                                  .i(1)
                                                                  .op(op::GroupEnd)
                                                                  .op(op::GroupEnd)
                                                                  .op(op::GroupEnd)
                                                                  .op(op::NodeEnd)
                                                                  .op(op::NodeEditorEnd)});
    for (const auto& named : op::scope_order_sequences())
        rows.push_back({named.first, named.second});
    rows.push_back({"a tab bar left open in the node editor's region", frame()
                                                                           .window(0)
                                                                           .op(op::NodeEditorBegin)
                                                                           .op(op::TabBarBegin)
                                                                           .label(1)
                                                                           .i(0)
                                                                           .op(op::NodeEditorEnd)
                                                                           .op(op::FrameEnd)});
    // The width was pushed before the table began. Popping it inside would leave the stack shorter
    // than the table found it, which Dear ImGui reports as too many pops when the table ends.
    rows.push_back(
        {"an item width popped inside a table",
         frame().window(1).op(op::ItemWidthPush).f(50).table(0, 3).op(op::ItemWidthPop).op(op::TableEnd)});
    // The first ends run with no frame open at all. The later ones run in a frame where nothing
    // but the frame itself was begun, so each of them has nothing to close.
    rows.push_back({"unbalanced ends before and after frames", Script()
                                                                   .op(op::WindowEnd)
                                                                   .op(op::TreePop)
                                                                   .op(op::StyleVarPop)
                                                                   .i(3)
                                                                   .op(op::FrameEnd)
                                                                   .frame()
                                                                   .op(op::ChildEnd)
                                                                   .op(op::PopupEnd)
                                                                   .op(op::MenuEnd)
                                                                   .op(op::ListBoxEnd)
                                                                   .op(op::TabItemEnd)
                                                                   .op(op::TabBarEnd)
                                                                   .op(op::MenuBarEnd)
                                                                   .op(op::MainMenuEnd)
                                                                   .op(op::GroupEnd)
                                                                   .op(op::FontPop)
                                                                   .op(op::DisabledEnd)
                                                                   .op(op::ClipRectPop)
                                                                   .op(op::StyleColorPop)
                                                                   .op(op::PlotEnd)
                                                                   .op(op::NodeEnd)
                                                                   .op(op::NodeEditorEnd)});
    {
        // The frames of a script that begins its frame twice and ends it once: every later frame nests
        // in the first, until the window's next frame closes it.
        Script left_open;
        // Each round begins two frames and ends one, so three rounds leave 6 - 3 = 3 levels open
        // for whatever comes next.
        for (int frame = 0; frame < 3; ++frame) {
            left_open.frame().frame().op(op::Repeat).i(30).window(frame % 2);
            left_open.op(op::Repeat).i(30).op(op::ChildBegin).label(1).f(0).f(0).i(1).i(0);
            // The repeat applies to the editor's begin only. The node is begun once, yet it gets
            // 64 ends further down.
            left_open.op(op::Repeat).i(30).op(op::NodeEditorBegin).op(op::NodeBegin).i(1);
            left_open.op(op::Repeat)
                .i(30)
                .op(op::StyleColorPush)
                .i(1)
                .f(1)
                .op(op::Repeat)
                .i(30)
                .op(op::TreeNode);
            // Menus are begun here but get no end of their own in this script, so closing them is
            // left to the end of the frame.
            left_open.label(2).op(op::Repeat).i(30).op(op::MenuBegin).label(0).i(1);
            // With 30 begins and 64 ends, at least 64 - 30 = 34 pops in each round find no colour
            // left. The child, tree and window ends below are outnumbered in the same way.
            left_open.op(op::Repeat).i(64).op(op::StyleColorPop).op(op::Repeat).i(64).op(op::NodeEnd);
            left_open.op(op::Repeat).i(64).op(op::NodeEditorEnd).op(op::Repeat).i(64).op(op::ChildEnd);
            left_open.op(op::Repeat).i(64).op(op::TreePop).op(op::Repeat).i(64).op(op::WindowEnd);
            left_open.op(op::FrameEnd);
        }
        // The script is copied into the row, so the ops appended below go only into the second
        // row.
        rows.push_back({"frames left open, nested deep and ended too often", left_open});
        left_open.op(op::FrameLeftOpen).frame().window(0).op(op::Button).label(0).f(0).f(0).op(op::FrameEnd);
        rows.push_back({"frames left open, then closed at the window's next frame", left_open});
    }
    // The indices lie beyond both ends of the key array, at 512, -1 and 100000. The events are
    // sent before the frame begins, so the text input has to draw with whatever was kept of them.
    rows.push_back({"keys and characters beyond the key array", Script()
                                                                    .op(op::Key)
                                                                    .i(512)
                                                                    .i(1)
                                                                    .op(op::Key)
                                                                    .i(-1)
                                                                    .i(1)
                                                                    .op(op::Key)
                                                                    .i(100000)
                                                                    .i(0)
                                                                    .op(op::Char)
                                                                    .i(-1)
                                                                    .frame()
                                                                    .window(0)
                                                                    .op(op::InputText)
                                                                    .label(0)
                                                                    .i(300)
                                                                    .i(0)});
    return rows;
}

TEST_F(ImguiScriptTest, HostileSequencesEndAndTheNextFrameDraws) {
    // The rows share one UI context, so a later row can meet windows and tables that an earlier
    // one made. A row that fails here may therefore pass when run on its own.
    for (const Row& row : hostile_rows()) {
        // Adds the row's name to each failure below, including those reported from inside
        // expect_clean_frame.
        SCOPED_TRACE(row.what);
        kstest::ui_script::run(row.script.bytes.data(), row.script.bytes.size(), state);
        EXPECT_EQ(ksc::imgui::frame_level(), 0);
        expect_clean_frame();
    }
}

// Every call that takes a text, with texts of 25 KiB to 1 MiB: wrapped words, one line, many lines and
// multi-byte characters, in a window, on the draw lists at the font's size, a tiny one and with a
// wrap width, and in a chart; in a small window and in windows filling full-screen displays.
TEST_F(ImguiScriptTest, LongTextsInEveryTextCallEndAndTheNextFrameDraws) {
    using Put = std::function<void(Script&, int)>;
    // Each entry writes its calls for the text with index t into a script where a frame and a
    // window are already open. An entry closes any scope it opens, as the tree node and the chart
    // do, because the loop below adds only the ends of the window and the frame.
    const std::vector<std::pair<const char*, Put>> calls = {
        {"text", [](Script& s, int t) { s.op(op::Text).label(t); }},
        {"wrapped text", [](Script& s, int t) { s.op(op::TextWrapped).label(t); }},
        {"coloured text", [](Script& s, int t) { s.op(op::TextRgba).label(t).f(1); }},
        {"text range", [](Script& s, int t) { s.op(op::TextRange).label(t).i(300000); }},
        {"link with its tooltip", [](Script& s, int t) { s.op(op::Url).label(t).label(t); }},
        {"tooltip", [](Script& s, int t) { s.op(op::Tooltip).label(t); }},
        {"draw-list text", [](Script& s, int t) { s.op(op::DrawText).i(0).f(10).f(10).f(13).f(0).label(t); }},
        {"draw-list text wrapped",
         [](Script& s, int t) { s.op(op::DrawText).i(2).f(0).f(0).f(13).f(200).label(t); }},
        {"draw-list text at a tiny size",
         [](Script& s, int t) { s.op(op::DrawText).i(1).f(0).f(0).f(0.01f).f(0).label(t); }},
        {"draw-list text wrapped at a tiny size",
         [](Script& s, int t) { s.op(op::DrawText).i(0).f(0).f(0).f(0.01f).f(1).label(t); }},
        {"text size", [](Script& s, int t) { s.op(op::CalcText).label(t).f(100); }},
        {"text inputs", [](Script& s, int t) { s.op(op::InputLong).label(t).label(t).i(0); }},
        {"button", [](Script& s, int t) { s.op(op::Button).label(t).f(0).f(0); }},
        {"tree node and header",
         [](Script& s, int t) { s.op(op::TreeNode).label(t).op(op::TreePop).op(op::Header).label(t).i(0); }},
        {"selectable", [](Script& s, int t) { s.op(op::Selectable).label(t).i(0).f(0).f(0); }},
        {"combo box",
         [](Script& s, int t) {
             s.op(op::ComboCreate).label(t).op(op::ComboAdd).i(0).label(t).op(op::ComboDraw).i(0).i(0).i(3);
         }},
        {"chart title and text",
         [](Script& s, int t) {
             s.op(op::PlotBegin).label(t).f(200).f(100).i(0).op(op::PlotText).label(t).f(0).f(0).i(0);
             s.op(op::PlotText).label(t).f(0).f(0).i(1).op(op::PlotEnd);
         }},
    };
    // Each line holds the display size and then the window size. The two large windows are 20
    // pixels smaller than their display each way, as in 1920 - 20 = 1900, so far more of a long
    // text stays unclipped and turns into vertices than in the 300 by 200 window.
    const int screens[][4] = {{640, 480, 300, 200}, {1920, 1080, 1900, 1060}, {3840, 2160, 3820, 2140}};
    for (const auto& screen : screens)
        for (int text = op::kFirstHugeLabel; text < op::kLabelCount; ++text)
            for (const auto& call : calls) {
                SCOPED_TRACE(std::string(call.first) + " with text " + std::to_string(text) + " on " +
                             std::to_string(screen[0]));
                Script s;
                s.frame(screen[0], screen[1]).window(1, screen[2], screen[3]);
                // The calls under test land between the window's begin above and its end below.
                call.second(s, text);
                s.op(op::WindowEnd).op(op::FrameEnd);
                kstest::ui_script::run(s.bytes.data(), s.bytes.size(), state);
                // The sequence's own frame is rendered as well, so its long draw lists are handed
                // to the renderer. The clean frame takes its draw count afterwards and is not
                // disturbed by this.
                ksc::imgui::frame_render(&r);
                EXPECT_EQ(ksc::imgui::frame_level(), 0);
                expect_clean_frame();
            }
}

// The node editor's region ended under an open node and begun again by its name in the same frame no
// longer holds what the node pushed: the node's ends leave it alone.
TEST_F(ImguiScriptTest, ANodeEditorRegionBegunAgainByItsNameIsNotTheEditorsAnyMore) {
    ksc::imgui::frame_begin(640, 480, -100, -100, false, false, 0.0f, 0.016f);
    ASSERT_EQ(ksl_imgui_begin("w", 10, 10, 300, 200, 0, 0, 0, nullptr), 1);
    ksl_imgui_imnodes_begin_node_editor();
    ksl_imgui_imnodes_begin_node(1);
    ksl_imgui_imnodes_begin_output_attribute(2, 0);
    // Closes the editor's region while the node and its attribute are still open, which leaves
    // their ends below without the region they were begun in.
    ksl_imgui_end_child();
    // The name has to match the one the editor gives its region. Under another name this would
    // open an ordinary child, and the case would no longer be tested.
    ASSERT_EQ(ksl_imgui_begin_child("##kne_editor", 0, 0, true, 0), 1);
    ksl_imgui_imnodes_end_output_attribute();
    ksl_imgui_imnodes_end_node();
    ksl_imgui_imnodes_end_node_editor();
    // This end belongs to the child begun again above, which must still be open after the three
    // node ends.
    ksl_imgui_end_child();
    ksl_imgui_end();
    ksc::imgui::frame_end();
    EXPECT_EQ(ksc::imgui::frame_level(), 0);
    expect_clean_frame();
}

// A font pushed in one window is not popped in a window begun after it: the library would take the
// texture off the draw list of the window popping it.
TEST_F(ImguiScriptTest, AFontPushedInAnotherWindowIsNotPoppedHere) {
    ksc::imgui::frame_begin(640, 480, -100, -100, false, false, 0.0f, 0.016f);
    ASSERT_EQ(ksl_imgui_begin("a", 10, 10, 300, 200, 0, 0, 0, nullptr), 1);
    ASSERT_EQ(ksl_imgui_push_font(state.fonts[0]), 1);
    ASSERT_EQ(ksl_imgui_push_font(state.fonts[0]), 1);
    // Window "b" is begun while "a" is still open, so both fonts were pushed in the window that
    // lies beneath it.
    ASSERT_EQ(ksl_imgui_begin("b", 50, 50, 300, 200, 0, 0, 0, nullptr), 1);
    for (int i = 0; i < 3; ++i)
        ksl_imgui_pop_font();
    // All three pops were refused in "b", so both of the fonts pushed in "a" are still there.
    EXPECT_EQ(GImGui->FontStack.Size, 2);
    ksl_imgui_end();
    ksl_imgui_pop_font();
    // Back in "a" a pop works again, taking the stack from 2 to 1. The remaining font is left for
    // the end of the frame to remove.
    EXPECT_EQ(GImGui->FontStack.Size, 1);
    ksl_imgui_end();
    ksc::imgui::frame_end();
    EXPECT_EQ(ksc::imgui::frame_level(), 0);
    expect_clean_frame();
}

// The driver's Entry op reaches every kz_imgui entry that opens, closes or acts inside a scope, as the
// module's rows list them, through the module's own wrappers.
TEST_F(ImguiScriptTest, TheEntryOpDrivesEveryScopeEntryOfTheRows) {
    const std::vector<std::string>& entries = op::scope_entries();
    // These names are picked by hand from different kinds of scope. Some could not be found by the
    // word test below: "end_disabled" has no "_end" in it, and "text" and "button" hold none of
    // the words.
    for (const char* name :
         {"frame_begin", "frame_end", "window_begin_v3", "window_end", "begin_child", "tree_pop",
          "table_begin", "table_next_row", "tab_item_begin_v2", "menu_item", "pop_clip_rect", "end_disabled",
          "imnodes_end_output_attribute", "implot_end_plot", "text", "button"})
        EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << name;
    for (const std::string& name : op::imgui_rows()) {
        // The underscores matter. A bare "end" would also match "render", and "pop_" counts only
        // at the start of a name, while "_pop" catches names such as "tree_pop".
        const bool scope_word = name.find("begin") != std::string::npos ||
                                name.find("_end") != std::string::npos ||
                                name.find("push") != std::string::npos || name.find("pop_") == 0 ||
                                name.find("_pop") != std::string::npos;
        // Names with "popup" are left out because "_popup" contains "_pop" and would be taken for
        // a pop.
        if (scope_word && name.find("render") == std::string::npos &&
            name.find("popup") == std::string::npos) {
            EXPECT_NE(std::find(entries.begin(), entries.end(), name), entries.end()) << name;
        }
    }
    ASSERT_LT(entries.size(), 256u) << "an entry's place is one byte";
    // A window with a table of two rows, written through the wrappers.
    Script s;
    // The number after the name is how many arguments follow, and the two must agree. Here six
    // integers and the float on the next line make 7.
    s.entry("frame_begin", 7).arg_int(640).arg_int(480).arg_int(-100).arg_int(-100).arg_int(0).arg_int(0);
    s.arg_num(0.016f);
    // One label and seven integers, the last two of them on the next line, make the 8 arguments
    // announced.
    s.entry("window_begin", 8).arg_label(0).arg_int(300).arg_int(200).arg_int(10).arg_int(10).arg_int(0);
    s.arg_int(0).arg_int(0).entry("begin_table", 2).arg_label(1).arg_int(2);
    s.entry("table_next_row", 0).entry("table_next_column", 0).entry("text", 1).arg_label(2);
    // The script is stepped through call by call instead of being given to run, which would close
    // the open frame before the checks below could look at the table and the window.
    kstest::ui_script::Reader in(s.bytes.data(), s.bytes.size());
    while (!in.done())
        kstest::ui_script::call(in, state);
    // Asserted because the next line reads through this pointer.
    ASSERT_NE(GImGui->CurrentTable, nullptr);
    // A new row starts before its first cell, so a single step to the next column lands on column
    // 0.
    EXPECT_EQ(GImGui->CurrentTable->CurrentColumn, 0);
    EXPECT_STREQ(GImGui->CurrentWindow->Name, "a");
    // The table and the window are still open at this point, so ending the frame has to close both
    // before the clean frame is drawn.
    ksl_imgui_frame_end();
    expect_clean_frame();
}

// Sequences of 20 to 200 calls a frame drawn at random from the scope entries, as a hostile script
// drives them, over three frames each: every one runs to its end, and the next frame draws.
TEST_F(ImguiScriptTest, SeededRandomSequencesOfTheScopeEntriesEndAndTheNextFrameDraws) {
    // The seeds are fixed, so a failure can be repeated from the number in its trace. With 64
    // seeds and 3 frames each, 192 random frames are run.
    for (uint32_t seed = 1; seed <= 64; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Script s = op::seeded_sequence(seed, 3, 20, 200);
        kstest::ui_script::run(s.bytes.data(), s.bytes.size(), state);
        EXPECT_EQ(ksc::imgui::frame_level(), 0);
        expect_clean_frame();
    }
}

// Ends without their begins answer nothing and change nothing; begins the library cannot take answer 0.
TEST_F(ImguiScriptTest, RefusedBeginsAnswerFailure) {
    ksc::imgui::frame_begin(640, 480, -100, -100, false, false, 0.0f, 0.016f);
    ASSERT_EQ(ksl_imgui_begin_v2("w", 0, nullptr), 1);
    // The refused begin must not have opened anything, since only one window end follows at the
    // bottom of the test.
    EXPECT_EQ(ksl_imgui_begin_v2("w", 0, nullptr), 0) << "a window inside itself";
    ASSERT_EQ(ksl_imgui_begin_table("t", 3, 0, nullptr, 0), 1);
    EXPECT_EQ(ksl_imgui_table_set_column_index(1), 0) << "a cell before the first row";
    EXPECT_EQ(ksl_imgui_begin_table("t", 3, 0, nullptr, 0), 0) << "a table inside itself";
    ksl_imgui_end_table();
    // The frame remembers "t" with 3 columns even after the table has ended, so 2 is refused here
    // while 3 is accepted on the next line.
    EXPECT_EQ(ksl_imgui_begin_table("t", 2, 0, nullptr, 0), 0) << "another column count in the frame";
    EXPECT_EQ(ksl_imgui_begin_table("t", 3, 0, nullptr, 0), 1) << "the same count again";
    ksl_imgui_end_table();
    // Taken after both tables have ended, so that only the three stray ends below could change it.
    // An unmatched tree pop would take an id off this stack.
    const int ids = GImGui->CurrentWindow->IDStack.Size;
    ksl_imgui_tree_pop();
    ksl_imgui_group_end();
    ksl_imgui_pop_item_width();
    EXPECT_EQ(GImGui->CurrentWindow->IDStack.Size, ids);
    ksl_imgui_end();
    ksc::imgui::frame_end();
    EXPECT_EQ(ksc::imgui::frame_level(), 0);
}

} // namespace
