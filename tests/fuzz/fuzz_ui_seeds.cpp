// Writes the seed inputs of the UI call target: fuzz_ui_seeds <dir> fills <dir>/ui_script/ with
// call sequences, balanced ones and ones that leave things open or end what never began, the orders
// that once ended the process, and seeded random sequences of the scope entries.
#include "kstest_ui_script.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

namespace {

using kstest::ui_script::Script;
namespace op = kstest::ui_script;

// Returns true only when the whole byte string was written and the close succeeded as well. fclose
// runs before ok is tested, so the handle is released after a short write too, and an error that
// shows up only when buffered bytes are flushed still counts as a failure. An existing file of
// that name is replaced.
bool write_script(const std::string& path, const Script& s) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(s.bytes.data(), 1, s.bytes.size(), f) == s.bytes.size();
    return fclose(f) == 0 && ok;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_ui_seeds <dir>\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/ui_script";
    // mkdir makes one level at a time, so the given directory has to come before ui_script inside
    // it, and its own parent must exist already. EEXIST is accepted so that a second run can
    // refill the same directory.
    if ((mkdir(argv[1], 0755) != 0 && errno != EEXIST) ||
        (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)) {
        fprintf(stderr, "fuzz_ui_seeds: cannot make %s\n", dir.c_str());
        return 1;
    }
    Script widgets;
    widgets.frame().window(0);
    widgets.op(op::Button)
        .label(1)
        .f(0)
        .f(0)
        .op(op::Text)
        .label(8)
        .op(op::Slider)
        .label(2)
        .f(1)
        .f(0)
        .f(2)
        .f(1);
    widgets.op(op::TreeNode).label(0).op(op::Text).label(1).op(op::TreePop);
    // Going back to one column ends the three-column layout before the combo is drawn.
    widgets.op(op::Columns).i(3).i(1).op(op::ColumnNext).op(op::Columns).i(1).i(0);
    widgets.op(op::ComboCreate).label(0).op(op::ComboAdd).i(0).label(1).op(op::ComboDraw).i(0).i(0).i(3);
    widgets.op(op::WindowEnd).op(op::FrameEnd);

    Script table;
    table.frame().window(1).table(0, 3);
    // Dear ImGui wants the columns declared before the first row, so the setup call precedes the
    // header row.
    table.op(op::TableSetupColumn).label(1).i(0).f(0).i(0).op(op::TableHeadersRow);
    table.op(op::TableNextRow).i(0).f(0).op(op::TableNextColumn).op(op::Text).label(2);
    table.op(op::TableEnd).op(op::WindowEnd).op(op::FrameEnd);

    Script menus;
    menus.frame()
        .op(op::MainMenuBegin)
        .op(op::MenuBegin)
        .label(0)
        .i(1)
        .op(op::MenuItem)
        .label(1)
        .label(3)
        .i(0)
        .i(1);
    // The menu closes before the bar that holds it. The popup is opened and begun with the same
    // label in the same window, because Dear ImGui derives a popup's id from both.
    menus.op(op::MenuEnd)
        .op(op::MainMenuEnd)
        .window(2)
        .op(op::PopupOpen)
        .label(0)
        .op(op::PopupBegin)
        .label(0);
    menus.op(op::Text).label(0).op(op::PopupEnd).op(op::TabBarBegin).label(1).i(0);
    menus.op(op::TabItemBegin).label(2).i(1).i(0).op(op::TabItemEnd).op(op::TabBarEnd).op(op::WindowEnd);
    menus.op(op::FrameEnd);

    // Left open and ended out of order, over two frames.
    Script unbalanced;
    // These two run before any frame has begun, so they end a window and pop three style variables
    // that were never opened.
    unbalanced.op(op::WindowEnd)
        .op(op::StyleVarPop)
        .i(3)
        .frame()
        .window(0)
        .op(op::ChildBegin)
        .label(1)
        .f(0)
        .f(0);
    unbalanced.i(1)
        .i(0)
        .op(op::GroupBegin)
        .op(op::StyleColorPush)
        .i(1)
        .f(1)
        .op(op::StyleVarPush1)
        .i(0)
        .f(0.5f);
    // The window ends while its child, group and tree node are still open, and their own ends
    // follow only afterwards, with the group and child closed before the inner tree node.
    unbalanced.op(op::TreeNode).label(2).op(op::WindowEnd).op(op::GroupEnd).op(op::ChildEnd).op(op::TreePop);
    // The clip rectangle is still pushed when the frame ends, and the next frame starts by ending
    // a child it never began.
    unbalanced.op(op::ClipRectPush).f(0).f(0).f(10).f(10).op(op::FrameEnd).frame().op(op::ChildEnd);
    // Ends for four scopes that were not begun, then a new frame without a FrameEnd for the one in
    // progress.
    unbalanced.op(op::PopupEnd).op(op::MenuEnd).op(op::TableEnd).op(op::ListBoxEnd).frame().window(1);
    unbalanced.op(op::Key).i(600).i(1).op(op::Key).i(-1).i(1).op(op::Char).i(65).op(op::FrameEnd);

    Script editors;
    // Each scope here is closed by its own end in reverse order of opening: title bar and
    // attribute inside the node, the node inside the editor, the pushed plot style inside the
    // plot.
    editors.frame().window(0).op(op::NodeEditorBegin).op(op::NodeBegin).i(1).op(op::TitleBarBegin);
    editors.op(op::Text).label(0).op(op::TitleBarEnd).op(op::AttributeBegin).i(2).i(0).i(1);
    editors.op(op::AttributeEnd).i(1).op(op::NodeEnd).op(op::NodeEditorEnd);
    editors.op(op::PlotBegin).label(0).f(200).f(100).i(0).op(op::PlotStylePush).i(0).f(1).i(0);
    editors.op(op::PlotStylePop).i(1).i(0).op(op::PlotEnd).op(op::WindowEnd).op(op::FrameEnd);

    // Texts of 25 KiB to 1 MiB in the text calls, on the draw lists and in a chart.
    Script texts;
    texts.frame()
        .window(0)
        .op(op::TextWrapped)
        .label(16)
        .op(op::Text)
        .label(17)
        .op(op::TextRange)
        .label(18)
        .i(9);
    texts.op(op::DrawText).i(0).f(10).f(10).f(13).f(200).label(16).op(op::DrawText).i(2).f(0).f(0).f(0.01f);
    texts.f(0).label(19).op(op::InputLong).label(0).label(18).i(0).op(op::Url).label(19).label(16);
    texts.op(op::PlotBegin).label(0).f(200).f(100).i(0).op(op::PlotText).label(17).f(0).f(0).i(1);
    texts.op(op::PlotEnd).op(op::WindowEnd).op(op::FrameEnd);

    // A frame begun twice and ended once, nested deep and ended too often, then closed as the engine
    // closes it at the window's next frame.
    Script left_open;
    left_open.frame().frame().op(op::Repeat).i(40).window(0).op(op::Repeat).i(40).op(op::ChildBegin).label(1);
    left_open.f(0).f(0).i(1).i(0).op(op::Repeat).i(40).op(op::NodeEditorBegin).op(op::Repeat).i(40);
    // One pushed colour meets 64 pops. The editor and the window are likewise begun with a count
    // of 40 and ended with 64.
    left_open.op(op::StyleColorPush).i(1).f(1).op(op::Repeat).i(64).op(op::StyleColorPop);
    left_open.op(op::Repeat).i(64).op(op::NodeEditorEnd).op(op::Repeat).i(64).op(op::WindowEnd);
    left_open.op(op::FrameEnd).op(op::FrameLeftOpen).frame().window(1).op(op::FrameEnd);

    // The chain stops at the first file that fails, so the ones after it are not written.
    bool ok = write_script(dir + "/left_open", left_open) && write_script(dir + "/texts", texts) &&
              write_script(dir + "/widgets", widgets) && write_script(dir + "/table", table) &&
              write_script(dir + "/menus", menus) && write_script(dir + "/unbalanced", unbalanced) &&
              write_script(dir + "/editors", editors);
    // Sequence names become file names with each character other than a letter or digit turned
    // into an underscore: "a/b c" would give "a_b_c". Names that differ only in such characters
    // would share one file, the later replacing the earlier. The cast matters because isalnum is
    // undefined for negative char values.
    for (const auto& named : op::scope_order_sequences()) {
        std::string file = named.first;
        for (char& c : file)
            if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        ok = ok && write_script(dir + "/" + file, named.second);
    }
    // Seeded random sequences of the scope entries, as a hostile script calls them.
    for (uint32_t seed = 1; seed <= 64 && ok; ++seed)
        ok = write_script(dir + "/sequence_" + std::to_string(seed), op::seeded_sequence(seed, 3, 20, 200));
    // Files written before the failure stay in the directory.
    if (!ok) {
        fprintf(stderr, "fuzz_ui_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
