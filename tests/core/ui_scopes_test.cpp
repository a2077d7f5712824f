// The one stack of scopes that decides which ends, pops and calls inside a scope reach the UI library:
// an end or a pop goes through only for the innermost open scope of its kind, the first refusal of a
// call with a log line saying what was open and later ones counted, their number told when the UI
// ends; a window's end closes what was opened inside it, the frame's end closes what is left; calls
// that act inside a scope need it innermost.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "ui/ksc_imgui_draw.h"
#include "ui/ksc_imgui_editors.h"
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_plots.h"
#include "ui/ksc_imgui_widgets.h"
#include "ui_test_fixture.h"

#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace ui = ksc::imgui;

ImGuiContext& g() {
    return *GImGui;
}

// A window of 400 x 300 pixels at the top left corner.
void window(const char* title = "w", int flags = 0) {
    ui::set_next_window_pos(0, 0, 0);
    ui::set_next_window_size(400, 300, 0);
    ui::begin_v2(title, flags, nullptr);
}

// A tree level (a leaf that pushes one).
void tree() {
    ASSERT_EQ(ui::tree_node_leaf("t", ImGuiTreeNodeFlags_Leaf), 1);
}

void colour() {
    ui::push_style_color(1, ksc::vec4(1, 0, 0, 1));
}

// A table of two columns, in its first cell.
void table() {
    ASSERT_EQ(ui::begin_table("table", 2, 0, nullptr, 0), 1);
    ui::table_next_row(0, 0);
    ui::table_next_column();
}

class UiScopes : public kstest::UiTest {
protected:
    int lines(const std::string& text) const { return log.count(text); }
    std::string text() const {
        std::string all;
        for (const std::string& line : log.lines())
            all += line + "\n";
        return all;
    }

    kstest::LogCapture log;
};

struct OutOfOrder {
    const char* what;
    const char* end_call;        // its name in the log
    std::function<void()> open;  // opens the scope to end, then one inside it
    std::function<void()> end;   // the end or pop, refused while the inner scope is open
    std::function<void()> inner; // ends the inner scope
    std::function<int()> height; // a stack height of the library the end would change
};

std::vector<OutOfOrder> out_of_order() {
    auto ids = [] { return g().CurrentWindow->IDStack.Size; };
    return {
        {"a tree level with a style colour pushed inside it", "tree_pop", [] { tree(), colour(); },
         ui::tree_pop, ui::pop_style_color, ids},
        {"a group with a tree level inside it", "group_end", [] { ui::group_begin(), tree(); }, ui::group_end,
         ui::tree_pop, [] { return g().GroupStack.Size; }},
        {"a style colour with a group begun after it", "pop_style_color", [] { colour(), ui::group_begin(); },
         ui::pop_style_color, ui::group_end, [] { return g().ColorStack.Size; }},
        {"an item width with a table begun after it", "pop_item_width",
         [] { ui::push_item_width(50), table(); }, ui::pop_item_width, ui::end_table,
         [] { return g().CurrentWindow->DC.ItemWidthStack.Size; }},
        {"a table with a tab bar open in a cell", "end_table", [] { table(), ui::tab_bar_begin("bar"); },
         ui::end_table, ui::tab_bar_end, [] { return g().CurrentTable ? 1 : 0; }},
        {"a disabled block with a clip rectangle pushed inside", "end_disabled",
         [] { ui::begin_disabled(true), ui::push_clip_rect(0, 0, 100, 100); }, ui::end_disabled,
         ui::pop_clip_rect, [] { return g().DisabledStackSize; }},
        {"a font with a child region begun after it", "pop_font",
         [] { ui::push_font(ksc::g_imgui_fonts[0]->id), ui::begin_child("child", 0, 0, false, 0); },
         ui::pop_font, ui::end_child, [] { return g().FontStack.Size; }},
        {"columns with a group inside them", "columns", [] { ui::columns(2, false), ui::group_begin(); },
         [] { ui::columns(1, false); }, ui::group_end,
         [] { return g().CurrentWindow->DC.CurrentColumns ? 1 : 0; }},
        {"a node with an output attribute open in it", "imnodes_end_node",
         [] {
             ui::imnodes_begin_node_editor();
             ui::imnodes_begin_node(1);
             ui::imnodes_begin_output_attribute(2, 0);
         },
         ui::imnodes_end_node, ui::imnodes_end_output_attribute, [] { return g().GroupStack.Size; }},
    };
}

// Each end waits for the scope opened inside its own: the library's stacks stay as they are, the first
// refusal's line names the call and what was open, and the end goes through once the inner scope ended.
TEST_F(UiScopes, AnEndOrPopGoesThroughOnlyForTheInnermostOpenScope) {
    for (const OutOfOrder& c : out_of_order()) {
        SCOPED_TRACE(c.what);
        // The second frame: a window's first lays it out unseen.
        for (int frame = 0; frame < 2; ++frame) {
            log.clear();
            begin_frame();
            window();
            const int before = c.height();
            c.open();
            const int opened = c.height();
            for (int i = 0; i < 3; ++i)
                c.end();
            EXPECT_EQ(c.height(), opened);
            EXPECT_EQ(lines(std::string("UI - ") + c.end_call + " refused: the innermost open scope is "),
                      frame == 0 ? 1 : 0);
            c.inner();
            c.end();
            EXPECT_EQ(c.height(), before);
            ui::end();
            end_frame();
            EXPECT_EQ(lines("frame ended with"), 0) << "nothing was left open";
        }
    }
    EXPECT_EQ(r.draw_calls, 2 * static_cast<int>(out_of_order().size()));
}

TEST_F(UiScopes, ARefusalSaysWhatWasOpenAndWhatTheCallNeeded) {
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame();
        ui::tree_pop();
        window();
        tree();
        colour();
        ui::tree_pop();
        ui::end_table();
        ui::menu_item("item", nullptr, false, true);
        ui::pop_style_var(3);
        end_frame();
    }
    const std::string all = text();
    EXPECT_EQ(lines("UI - tree_pop refused: no scope is open, it needs a tree node"), 1) << all;
    EXPECT_EQ(lines("UI - tree_pop refused"), 1) << "the first refusal of a call has a line";
    EXPECT_EQ(lines("UI - end_table refused: the innermost open scope is a style colour, it needs a table"),
              1);
    EXPECT_EQ(
        lines("UI - menu_item refused: the innermost open scope is a tree node, it needs a popup, a menu, "
              "the main menu bar or a menu bar"),
        1);
    EXPECT_EQ(
        lines("UI - pop_style_var refused: the innermost open scope is a style colour, it needs a style "
              "variable"),
        1);
    // A call refused every frame for many frames: no more lines while the UI runs, then its count.
    for (int frame = 0; frame < 100; ++frame) {
        begin_frame();
        ui::pop_font();
        end_frame();
    }
    EXPECT_EQ(lines("UI - pop_font refused: no scope is open, it needs a font"), 1) << text();
    EXPECT_EQ(lines("UI - pop_font"), 1) << text();
    ksc::imgui::terminate(&r);
    EXPECT_EQ(lines("UI - pop_font was refused 99 more time(s) after its first line."), 1) << text();
    // Two refusals a frame in the two frames above.
    EXPECT_EQ(lines("UI - tree_pop was refused 3 more time(s) after its first line."), 1) << text();
    EXPECT_EQ(lines("UI - end_table was refused 1 more time(s) after its first line."), 1) << text();
    // A new start tells each call's first refusal again.
    ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
    ImGui::GetIO().IniFilename = nullptr;
    begin_frame();
    ui::pop_font();
    end_frame();
    EXPECT_EQ(lines("UI - pop_font refused: no scope is open, it needs a font"), 2) << text();
}

// A window's end closes, innermost first, whatever was opened inside it, children and tables
// included, and says so in one line; the frame then ends with nothing left.
TEST_F(UiScopes, AWindowsEndClosesWhatWasOpenedInsideIt) {
    for (int frame = 0; frame < 2; ++frame) {
        log.clear();
        begin_frame();
        window();
        ui::group_begin();
        tree();
        colour();
        ui::begin_child("child", 0, 0, true, 0);
        ui::push_style_var_1f(ImGuiStyleVar_Alpha, 0.5f);
        table();
        ui::push_item_width(40);
        ui::tab_bar_begin("bar");
        ui::end();
        EXPECT_EQ(g().CurrentWindowStack.Size, 1) << "back in the frame's own window";
        EXPECT_EQ(g().GroupStack.Size, 0);
        EXPECT_EQ(g().ColorStack.Size, 0);
        EXPECT_EQ(g().StyleVarStack.Size, 0);
        EXPECT_EQ(g().CurrentTable, nullptr);
        EXPECT_EQ(g().CurrentTabBar, nullptr);
        EXPECT_EQ(g().CurrentWindow->IDStack.Size, 1);
        EXPECT_EQ(
            lines("UI - window_end closes first the 8 scope(s) still open inside, the innermost a tab bar"),
            frame == 0 ? 1 : 0)
            << text();
        ui::end_child(); // its child went with it
        end_frame();
        EXPECT_EQ(lines("UI - end_child refused: no scope is open, it needs a child region"),
                  frame == 0 ? 1 : 0);
        EXPECT_EQ(lines("frame ended with"), 0);
    }
    EXPECT_EQ(r.draw_calls, 2);
}

// What a frame leaves open is closed at its end and the next frame starts clean; each place (the begin
// entry and its title) is told once however many frames leave it open, a new place once more.
TEST_F(UiScopes, TheFramesEndClosesWhatIsLeftTellingEachPlaceOnce) {
    for (int frame = 0; frame < 120; ++frame) {
        begin_frame();
        colour();
        window(frame < 60 ? "w" : "other");
        table();
        tree();
        ui::popup_open("popup");
        ASSERT_EQ(ui::popup_begin("popup"), 1);
        ASSERT_EQ(ui::menu_begin_main_bar(), 1);
        end_frame();
        EXPECT_EQ(g().ColorStack.Size, 0);
        EXPECT_EQ(r.draw_calls, frame + 1);
    }
    // Six places, and the window of a second title: seven lines in 120 frames.
    EXPECT_EQ(lines("UI - a frame ended with "), 7) << text();
    for (const char* place :
         {"a frame ended with a style colour still open, begun by kz_imgui.push_style_color(\"\")",
          "a frame ended with a window still open, begun by kz_imgui.window_begin(\"w\")",
          "a frame ended with a window still open, begun by kz_imgui.window_begin(\"other\")",
          "a frame ended with a table still open, begun by kz_imgui.begin_table(\"table\")",
          "a frame ended with a tree node still open, begun by kz_imgui.tree_node(\"t\")",
          "a frame ended with a popup still open, begun by kz_imgui.popup_begin(\"popup\")",
          "a frame ended with the main menu bar still open, begun by "
          "kz_imgui.menu_begin_main_bar(\"##MainMenuBar\")"})
        EXPECT_EQ(lines(place), 1) << place << "\n" << text();
}

// Table rows and cells need their table innermost, past colours and the like and past a tree's level
// (a tree of rows); tab items their tab bar; menu items a menu, popup or menu bar; node attributes
// their node.
TEST_F(UiScopes, CallsInsideAScopeNeedItInnermost) {
    for (int frame = 0; frame < 2; ++frame) {
        log.clear();
        begin_frame();
        window("w", ImGuiWindowFlags_MenuBar);
        table();
        ui::group_begin();
        EXPECT_EQ(ui::table_next_column(), 0);
        ui::group_end();
        colour();
        tree();
        EXPECT_EQ(ui::table_next_column(), 1);
        EXPECT_EQ(ui::table_get_column_index(), 1);
        ui::tree_pop();
        ui::pop_style_color();
        ui::end_table();
        EXPECT_EQ(
            lines("UI - table_next_column refused: the innermost open scope is a group, it needs a table"),
            frame == 0 ? 1 : 0);

        ASSERT_EQ(ui::tab_bar_begin("bar"), 1);
        tree();
        ui::tab_item_begin("tab", nullptr, 0);
        ui::tree_pop();
        colour();
        ui::tab_item_begin("tab", nullptr, 0);
        ui::pop_style_color(); // refused while the selected tab is open
        ui::tab_item_end();
        ui::pop_style_color();
        ui::tab_bar_end();
        EXPECT_EQ(lines("UI - tab_item_begin refused"), frame == 0 ? 1 : 0);

        ui::menu_item("outside", nullptr, false, true);
        ASSERT_EQ(ui::menu_begin_bar(), 1);
        colour();
        ui::menu_item("in the bar", nullptr, false, true);
        ui::pop_style_color();
        ui::menu_end_bar();
        EXPECT_EQ(lines("UI - menu_item refused"), frame == 0 ? 1 : 0);

        ui::imnodes_begin_node_editor();
        const int groups = g().GroupStack.Size;
        ui::imnodes_begin_input_attribute(2, 0);
        EXPECT_EQ(g().GroupStack.Size, groups);
        ui::imnodes_begin_node(1);
        colour();
        ui::imnodes_begin_input_attribute(2, 0);
        EXPECT_EQ(g().GroupStack.Size, groups + 2) << "the node's group and the attribute's";
        ui::imnodes_end_input_attribute();
        ui::pop_style_color();
        ui::imnodes_end_node();
        ui::imnodes_end_node_editor();
        EXPECT_EQ(lines("UI - imnodes_begin_input_attribute refused"), frame == 0 ? 1 : 0);

        ui::column_next();
        EXPECT_EQ(lines("UI - column_next refused"), frame == 0 ? 1 : 0);
        ui::end();
        end_frame();
        EXPECT_EQ(lines("frame ended with"), 0);
    }
}

} // namespace
