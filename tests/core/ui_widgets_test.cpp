// Widgets of the UI layer, the plot-line and combo-box registries, and widget calls out of order.
#include <gtest/gtest.h>

#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"
#include "kstest_log.h"
#include "ui/ksc_imgui_data.h"
#include "ui_test_fixture.h"

#include <imgui_internal.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace {

using kstest::UiTest;
using UiWidgets = UiTest;

// A checkbox clicked: pressed in one frame, released in the next, over where it was drawn.
TEST_F(UiWidgets, CheckboxAnswersTheNewStateInTheFrameOfTheClick) {
    ImVec2 at;
    int answers[4] = {};
    for (int frame = 0; frame < 4; ++frame) {
        const bool down = frame == 2;
        begin_frame(frame >= 2 ? static_cast<int>(at.x) : -100, frame >= 2 ? static_cast<int>(at.y) : -100,
                    down);
        ksc::imgui::set_next_window_pos(0, 0, 0);
        ksc::imgui::set_next_window_size(200, 100, 0);
        ksc::imgui::begin_v2("box", 0, nullptr);
        answers[frame] = ksc::imgui::checkbox("a", false);
        const ImVec2 min = ImGui::GetItemRectMin();
        at = ImVec2(min.x + 5, min.y + 5);
        ksc::imgui::end();
        end_frame();
    }
    EXPECT_EQ(answers[0], 0);
    EXPECT_EQ(answers[2], 0) << "pressed, not yet released";
    EXPECT_EQ(answers[3], 1);
}

// The library draws a label in one call, which its 16-bit indices bound: on a display wide enough to
// show every glyph, the longest label taken draws, a longer one is refused, with one log line for all.
TEST_F(UiWidgets, LabelsBeyondOneDrawCallAreRefusedWithOneLogLine) {
    kstest::LogCapture log;
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    const std::string longest(static_cast<size_t>(ksc::kImguiLabelMaxBytes), 'w');
    const std::string huge(1 << 20, 'w');
    for (int frame = 0; frame < 2; ++frame) {
        ksc::imgui::frame_begin(1 << 20, 1 << 20, -100, -100, false, false, 0.0f, 0.0f);
        ksc::imgui::set_next_window_pos(0, 0, 0);
        ksc::imgui::set_next_window_size(1 << 20, 200, 0);
        ksc::imgui::begin_v2("wide", 0, nullptr);
        ksc::imgui::button(longest.c_str(), 0, 0);
        EXPECT_GT(ImGui::GetItemRectSize().x, 50000.0f) << "the longest label is drawn";
        const ImGuiID last = GImGui->LastItemData.ID;
        EXPECT_EQ(ksc::imgui::button(huge.c_str(), 0, 0), 0);
        EXPECT_EQ(ksc::imgui::checkbox(huge.c_str(), true), 0);
        ksc::imgui::menu_item("m", huge.c_str(), false, true);
        ksc::imgui::progress_bar(0.5f, 100, 20, huge.c_str());
        EXPECT_EQ(GImGui->LastItemData.ID, last) << "a refused label adds no item";
        EXPECT_EQ(ksc::imgui::combo_box_create(huge.c_str()), -1);
        EXPECT_EQ(ksc::imgui::plotline_create(huge.c_str(), 4), -1);
        ksc::imgui::end();
        end_frame();
    }
    EXPECT_EQ(log.count("longer than 16383 bytes is refused"), 1) << "one line for every refusal";
}

TEST_F(UiWidgets, ValuesAreCopiedAndFormatsAreOnlyNumberConversions) {
    begin_frame();
    float out[2] = {-1, -1};
    const float in[2] = {0.25f, 0.5f};
    EXPECT_EQ(ksc::imgui::slider_2f("s2", out, in, 0.0f, 1.0f, 1.0f, "%.2f"), 0);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out[1], 0.5f);
    // Formats that are no single number conversion are replaced, never handed to printf.
    for (const char* format : {"", "%s", "%n", "%f %f", "%d", "%.999f", "x%%y", "%123f"})
        ksc::imgui::slider_2f("hostile", out, in, 0.0f, 1.0f, 2.0f, format);
    float v[4] = {1, 2, 3, 4};
    EXPECT_EQ(ksc::imgui::input_1f("i", v, 0, ""), 0);
    EXPECT_EQ(ksc::imgui::input_4f("i4", v, -1, "%s%s%s"), 0);
    EXPECT_FLOAT_EQ(ksc::imgui::slider_1f("nan", 0.5f, NAN, 1.0f, 1.0f, nullptr), 0.5f);
    EXPECT_EQ(ksc::imgui::slider_1i("wide", 7, INT_MIN, INT_MAX, -1), 7);
    EXPECT_EQ(ksc::imgui::slider_1i(nullptr, 7, 0, 10, 0), 0);
    // Texts are literal.
    ksc::imgui::text("%s%s%n%d");
    ksc::imgui::text_rgba("%s%n", 1, 0, 0, 1);
    ksc::imgui::text_wrapped("%s");
    ksc::imgui::set_tooltip("%n%s");
    ksc::imgui::tree_node_leaf("%s%n", 0);
    end_frame();
}

TEST_F(UiWidgets, PlotLinesStayWithinTheirValues) {
    const int p = ksc::imgui::plotline_create("p", 100);
    ASSERT_EQ(p, 0);
    EXPECT_EQ(ksc::imgui::plotline_create(nullptr, 10), -1);
    EXPECT_EQ(ksc::imgui::plotline_create("z", 0), -1);
    ksc::imgui::plotline_set_value1f(p, 99, 5.0f);
    ksc::imgui::plotline_set_value1f(p, 100, 6.0f); // beyond: ignored
    EXPECT_FLOAT_EQ(ksc::imgui::plotline_get_value1f(p, 99), 5.0f);
    EXPECT_FLOAT_EQ(ksc::imgui::plotline_get_value1f(p, 100), 0.0f);
    EXPECT_FLOAT_EQ(ksc::imgui::plotline_get_value1f(7, 0), 0.0f);
    const float src[3] = {1, 2, 3};
    ksc::imgui::plotline_set_value1fv(p, 3, 98, src); // would run past the end: ignored
    EXPECT_FLOAT_EQ(ksc::imgui::plotline_get_value1f(p, 98), 0.0f);
    ksc::imgui::plotline_set_value1fv(p, 3, 97, src);
    EXPECT_FLOAT_EQ(ksc::imgui::plotline_get_value1f(p, 99), 3.0f);
    begin_frame();
    // Counts beyond the record and offsets of any sign read only its 100 values.
    ksc::imgui::plotline_draw_v2(p, 0, nullptr, 1000, -7, FLT_MAX, FLT_MAX, 0, 0);
    ksc::imgui::plotline_draw_v2(p, 1, "o", -1, INT_MIN, -2, 2, 0, 60);
    ksc::imgui::plotline_draw(p, 1, nullptr, INT_MAX, -2, 2, 0, 60);
    ksc::imgui::plotline_draw(-1, 0, nullptr, 0, 0, 0, 0, 0);
    end_frame();
}

TEST_F(UiWidgets, ComboBoxKeepsItsSelectionAndCutsLongItems) {
    const int c = ksc::imgui::combo_box_create("combo");
    ASSERT_EQ(c, 0);
    for (const char* item : {"one", "two", "three"})
        EXPECT_EQ(ksc::imgui::combo_box_add_item(c, item), 1);
    EXPECT_EQ(ksc::imgui::combo_box_add_item(5, "x"), 0);
    EXPECT_EQ(ksc::imgui::combo_box_add_item(c, nullptr), 0);
    begin_frame();
    EXPECT_EQ(ksc::imgui::combo_box_draw(c, 2, 4), 2);
    EXPECT_EQ(ksc::imgui::combo_box_draw(c, 0, 4), 2);
    const std::string long_item(200, 'x');
    ksc::imgui::combo_box_add_item(c, long_item.c_str());
    EXPECT_EQ(ksc::imgui::list_box_draw(c, 0), 2);
    EXPECT_EQ(ksc::imgui::combo_box_draw(99, 0, 4), -1);
    end_frame();
    const ksc::imgui_combo_box_s* rec = ksc::g_imgui_combobox_vector.at(0);
    ASSERT_EQ(rec->copy_count, 4);
    EXPECT_EQ(strlen(rec->item_copies[3]), 127u);
}

TEST(UiWidgetsBeforeInit, RegistriesBeforeInit) {
    EXPECT_EQ(ksc::imgui::combo_box_create("c"), -1);
    EXPECT_EQ(ksc::imgui::combo_box_draw(0, 0, 0), -1);
    // A plot line may be made before the UI; the end of the UI frees it.
    EXPECT_EQ(ksc::imgui::plotline_create("early", 4), 0);
    kstest::RecordingUiRenderer r;
    ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
    ImGui::GetIO().IniFilename = nullptr;
    ksc::imgui::terminate(&r);
    EXPECT_TRUE(ksc::g_imgui_plotline_vector.empty());
}

// Ends without begins, calls outside their containers, out-of-range arguments, and containers left
// open at the end of the frame: each is refused or closed, and the frame draws.
TEST_F(UiWidgets, MisuseNeverEndsTheProcess) {
    const int combo = ksc::imgui::combo_box_create("lb");
    ksc::imgui::combo_box_add_item(combo, "a");
    for (int round = 0; round < 2; ++round) {
        begin_frame();
        ksc::imgui::tree_pop();
        ksc::imgui::tab_item_end();
        ksc::imgui::tab_bar_end();
        ksc::imgui::menu_end();
        ksc::imgui::popup_end();
        ksc::imgui::list_box_end();
        ksc::imgui::menu_end_main_bar();
        ksc::imgui::menu_end_bar();
        ksc::imgui::tab_item_set_closed("x");
        EXPECT_EQ(ksc::imgui::tab_item_begin("outside", nullptr, 0), 0);
        EXPECT_EQ(ksc::imgui::is_item_clicked(99), 0);
        EXPECT_EQ(ksc::imgui::is_mouse_clicked(-1), 0);
        EXPECT_EQ(ksc::imgui::button_arrow("arrow", 9), 0);
        EXPECT_EQ(ksc::imgui::button(nullptr, 0, 0), 0);
        float out[4];
        const float in[4] = {0.1f, 0.2f, 0.3f, 1.0f};
        char buf[8] = "abc";
        for (int bit = 0; bit < 32; ++bit) {
            const int flags = static_cast<int>(1u << bit);
            ksc::imgui::color_edit_4f("ce", out, in, flags | -1 * (bit == 31));
            ksc::imgui::color_picker_4f("cp", out, in, flags);
            ksc::imgui::selectable("sel", false, flags, nullptr);
            ksc::imgui::tree_node_leaf("leaf", flags);
            ksc::imgui::collapsing_header("hdr", flags);
            ksc::imgui::slider_1i("si", 1, 0, 10, flags);
            ksc::imgui::vslider_1f("vs", 10, 40, 0.5f, 0, 1, flags);
            int changed = -1;
            EXPECT_EQ(ksc::imgui::input_text("it", sizeof buf, buf, flags, &changed), 1);
            EXPECT_EQ(ksc::imgui::input_text_multiline("im", buf, sizeof buf, 0, 0, flags, &changed), 1);
            if (ksc::imgui::tab_bar_begin_v2("bar", flags)) {
                if (ksc::imgui::tab_item_begin("tab", nullptr, flags)) ksc::imgui::tab_item_end();
                ksc::imgui::tab_bar_end();
            }
        }
        int changed = -1;
        EXPECT_EQ(ksc::imgui::input_text("empty", 0, buf, 0, &changed), 1);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(ksc::imgui::input_text(nullptr, sizeof buf, buf, 0, &changed), 0);
        ksc::imgui::image(nullptr, 10, 10);
        EXPECT_EQ(ksc::imgui::image_button(nullptr, 10, 10, 1), 0);

        // Left open: a window with a menu bar, a tree level, a tab bar with a tab, a popup, a
        // list box, a menu bar of the frame.
        ksc::imgui::begin_v2("open", ImGuiWindowFlags_MenuBar, nullptr);
        ksc::imgui::menu_begin_bar();
        ksc::imgui::end(); // inside the menu bar: the window's contents are closed first
        ksc::imgui::begin_v2("open2", 0, nullptr);
        ksc::imgui::tree_node_leaf("t", ImGuiTreeNodeFlags_DefaultOpen);
        ksc::imgui::tree_node("n");
        ksc::imgui::tab_bar_begin("tb");
        ksc::imgui::tab_item_begin("ti", nullptr, 0);
        ksc::imgui::popup_open("pp");
        ksc::imgui::popup_begin("pp");
        ksc::imgui::list_box_begin(combo, 50, 50);
        ksc::imgui::menu_begin_main_bar();
        end_frame();
        EXPECT_EQ(r.draw_calls, round + 1);
    }
}

// Labels the UI library cannot tell from their window (empty, or hashing to it) and menu bars begun
// twice or ended through their window's contents.
TEST_F(UiWidgets, EmptyLabelsAndMenuBarsAreRefused) {
    begin_frame();
    ksc::imgui::begin_v2("w", ImGuiWindowFlags_MenuBar, nullptr);
    float out[4];
    const float in[4] = {};
    char buf[8] = "";
    int changed = -1;
    EXPECT_EQ(ksc::imgui::button("", 10, 10), 0);
    EXPECT_EQ(ksc::imgui::checkbox("", true), 0);
    EXPECT_EQ(ksc::imgui::tree_node(""), 0);
    EXPECT_EQ(ksc::imgui::slider_2f("", out, in, 0, 1, 1, nullptr), 0);
    EXPECT_EQ(ksc::imgui::input_text("", sizeof buf, buf, 0, &changed), 1);
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(ksc::imgui::begin_child("", 10, 10, false, 0), 0);
    EXPECT_EQ(ksc::imgui::begin_table("", 2, 0, nullptr, 0), 0);
    EXPECT_EQ(ksc::imgui::menu_begin_bar(), 1);
    EXPECT_EQ(ksc::imgui::menu_begin_bar(), 0) << "a second menu bar while the first is open";
    ksc::imgui::menu_end_bar();
    ksc::imgui::end();
    if (ksc::imgui::menu_begin_main_bar()) {
        EXPECT_EQ(ksc::imgui::menu_begin_main_bar(), 0);
        ksc::imgui::group_end(); // the bar's own group: refused
        ksc::imgui::popup_open("p");
        if (ksc::imgui::popup_begin("p")) {
            EXPECT_EQ(ksc::imgui::menu_begin_main_bar(), 0) << "the bar is open below this popup";
            ksc::imgui::popup_end();
        }
        ksc::imgui::group_begin();
        ksc::imgui::menu_end_main_bar();
    }
    ksc::imgui::begin_v2("cols", 0, nullptr);
    ksc::imgui::columns(3, true);
    ksc::imgui::pop_item_width(); // the columns' own item width: refused
    ksc::imgui::columns(1, true);
    if (ksc::imgui::tab_bar_begin("tb")) {
        // Both ends at once is no place for a tab.
        if (ksc::imgui::tab_item_begin("both", nullptr,
                                       ImGuiTabItemFlags_Leading | ImGuiTabItemFlags_Trailing))
            ksc::imgui::tab_item_end();
        ksc::imgui::tab_bar_end();
    }
    ksc::imgui::end();
    end_frame();
    EXPECT_EQ(r.draw_calls, 1);
}

} // namespace
