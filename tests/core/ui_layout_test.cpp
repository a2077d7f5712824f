// Windows, layout, tables and style of the UI layer, and the named looks.
#include <gtest/gtest.h>

#include "ui/ksc_imgui_layout.h"
#include "ui_test_fixture.h"

#include <imgui_internal.h>

#include <cmath>
#include <string>

namespace {

using kstest::UiTest;
using UiLayout = UiTest;

TEST_F(UiLayout, UntitledWindowsAreNumberedWithinTheFrame) {
    begin_frame();
    ksc::imgui::begin_v2("first", 0, nullptr);
    ksc::imgui::end();
    ksc::imgui::begin_v2(nullptr, 0, nullptr);
    ksc::imgui::end();
    ksc::imgui::begin_v2("", 0, nullptr);
    ksc::imgui::end();
    end_frame();
    // The number counts every window begun in the frame, titled ones too: "first" is 1, so the
    // null and the empty title become 2 and 3.
    EXPECT_NE(ImGui::FindWindowByName("window(2)"), nullptr);
    EXPECT_NE(ImGui::FindWindowByName("window(3)"), nullptr);
    begin_frame();
    ksc::imgui::begin_v2(nullptr, 0, nullptr);
    ksc::imgui::end();
    end_frame();
    // The count starts over with each frame, so the same untitled window can have another name,
    // and with it other ImGui state, when the windows before it change.
    EXPECT_NE(ImGui::FindWindowByName("window(1)"), nullptr);

    const std::string long_title(300, 'w');
    begin_frame();
    ksc::imgui::begin_v2(long_title.c_str(), 0, nullptr);
    ksc::imgui::end();
    end_frame();
    // A title of 300 characters is cut to its first 255, and the window is found only under that
    // shorter name.
    EXPECT_NE(ImGui::FindWindowByName(long_title.substr(0, 255).c_str()), nullptr);
}

TEST_F(UiLayout, PositionConditionBelowOneMeansAlways) {
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame();
        // The x asked for moves from 10 to 11 between the frames. Were condition 0 taken as
        // "once", the second frame would still report 10.
        ksc::imgui::set_next_window_pos(10 + frame, 20, 0);
        ksc::imgui::set_next_window_size(100, 50, 0);
        ksc::imgui::begin_v2("placed", 0, nullptr);
        float x = 0, y = 0, w = 0, h = 0;
        ksc::imgui::get_window_pos_size(&x, &y, &w, &h);
        EXPECT_FLOAT_EQ(x, 10.0f + frame);
        EXPECT_FLOAT_EQ(y, 20.0f);
        EXPECT_FLOAT_EQ(w, 100.0f);
        ksc::imgui::end();
        end_frame();
    }
    // Once: the second placement is ignored.
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame();
        // Frame 0 asks for 30 and frame 1 for 31; the window has to stay at 30.
        ksc::imgui::set_next_window_pos(30 + frame, 40, ImGuiCond_Once);
        ksc::imgui::begin_v2("once", 0, nullptr);
        float x = 0;
        // Outputs the caller does not want may be null.
        ksc::imgui::get_window_pos_size(&x, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(x, 30.0f);
        ksc::imgui::end();
        end_frame();
    }
}

TEST_F(UiLayout, StyleSettings) {
    // The setter returns the value it replaces: ImGui's default of 21 first, then the 30 just set.
    // The second call also puts the default back.
    EXPECT_FLOAT_EQ(ksc::imgui::set_indent_spacing(30.0f), 21.0f);
    EXPECT_FLOAT_EQ(ksc::imgui::set_indent_spacing(21.0f), 30.0f);
    // Names match by exact case. "Frame" and null are refused with 0, while 1 means the rounding
    // was stored.
    EXPECT_EQ(ksc::imgui::set_rounding("Frame", 4.0f), 0);
    EXPECT_EQ(ksc::imgui::set_rounding(nullptr, 4.0f), 0);
    EXPECT_EQ(ksc::imgui::set_rounding("frame", 4.0f), 1);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FrameRounding, 4.0f);
    EXPECT_EQ(ksc::imgui::set_window_rounding(6.0f), 1);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 6.0f);

    // Kind 24 and kinds outside 1 to 53 name the text colour.
    float c[4] = {};
    // Writing through kind 24 and reading through kind 0 shows that both lead to the same text
    // slot.
    ksc::imgui::set_color(24, 0.1f, 0.2f, 0.3f, 0.4f);
    ksc::imgui::get_color(0, c);
    EXPECT_FLOAT_EQ(c[2], 0.3f);
    ksc::imgui::set_color(99, ksc::vec4(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Text].z, 0.7f);
    // Kinds have a numbering of their own that is not ImGuiCol's: kind 1 is the window background,
    // which ImGui keeps at index 2. Indices must go through this mapping.
    EXPECT_EQ(ksc::imgui::get_color_index(1), ImGuiCol_WindowBg);
    EXPECT_EQ(ksc::imgui::get_color_index(48), ImGuiCol_ModalWindowDimBg);
    EXPECT_EQ(ksc::imgui::get_color_index(53), ImGuiCol_TabUnfocusedActive);

    // The whole style is compared byte by byte, so a single value changed by "Dark" (wrong case)
    // or by null would show.
    const ImGuiStyle before = ImGui::GetStyle();
    ksc::imgui::set_style_colors("Dark");
    ksc::imgui::set_style_colors(nullptr);
    EXPECT_EQ(memcmp(&before, &ImGui::GetStyle(), sizeof before), 0);
}

// Every look by name, from a style whose colours are all a marker: the window background and the text
// it writes, and the marker left in the table-row slot that no look writes.
TEST_F(UiLayout, EveryNamedLookWritesItsColours) {
    // The expected colours of one look, each as red, green, blue and alpha from 0 to 1.
    struct Look {
        const char* name;
        ImVec4 window_bg, text;
    };
    const Look looks[] = {
        {"light_green", {0.86f, 0.86f, 0.86f, 1}, {0, 0, 0, 1}},
        {"graphite", {0.95f, 0.95f, 0.95f, 1}, {0.1f, 0.1f, 0.1f, 1}},
        {"maya", {0.26f, 0.26f, 0.26f, 0.95f}, {0.73f, 0.73f, 0.73f, 1}},
        {"midnight", {0.06f, 0.05f, 0.07f, 1}, {0.8f, 0.8f, 0.83f, 1}},
        {"cherry", {0.13f, 0.14f, 0.17f, 1}, {0.86f, 0.93f, 0.89f, 0.78f}},
        {"dark2", {0.13f, 0.12f, 0.12f, 1}, {1, 1, 1, 0.95f}},
        {"corporate_grey", {0.25f, 0.25f, 0.25f, 1}, {1, 1, 1, 1}},
        {"fromhue", {0.1206f, 0.1462f, 0.1569f, 1}, {0.8493f, 0.9003f, 0.9216f, 1}},
        {"dark", {0.06f, 0.06f, 0.06f, 0.94f}, {1, 1, 1, 1}},
        {"light", {0.94f, 0.94f, 0.94f, 1}, {0, 0, 0, 1}},
        {"classic", {0, 0, 0, 0.85f}, {0.9f, 0.9f, 0.9f, 1}},
    };
    // No window background or text colour in the table is near this value, so a look that failed
    // to write either slot cannot pass by chance.
    const ImVec4 marker(0.123f, 0.456f, 0.789f, 0.5f);
    // Each channel may be off by 0.002, since the table holds rounded values, such as those of
    // "fromhue" with four decimals.
    auto near = [](const ImVec4& a, const ImVec4& b) {
        return std::fabs(a.x - b.x) < 2e-3f && std::fabs(a.y - b.y) < 2e-3f && std::fabs(a.z - b.z) < 2e-3f &&
               std::fabs(a.w - b.w) < 2e-3f;
    };
    for (const Look& look : looks) {
        // All slots are reset before each look; otherwise a colour left by the look before could
        // pass for one written by this one.
        for (ImVec4& c : ImGui::GetStyle().Colors)
            c = marker;
        ksc::imgui::set_style_colors(look.name);
        const ImGuiStyle& style = ImGui::GetStyle();
        EXPECT_TRUE(near(style.Colors[ImGuiCol_WindowBg], look.window_bg)) << look.name;
        EXPECT_TRUE(near(style.Colors[ImGuiCol_Text], look.text)) << look.name;
        // The std::string makes this a comparison of text and not of pointers. These three are
        // ImGui's own styles, which fill every slot, table rows included, so the marker check
        // below leaves them out.
        const bool library_look = look.name == std::string("dark") || look.name == std::string("light") ||
                                  look.name == std::string("classic");
        if (!library_look) {
            EXPECT_TRUE(near(style.Colors[ImGuiCol_TableRowBg], marker)) << look.name;
        }
    }
    // Names are exact: another case or an unknown name changes nothing.
    for (const char* name : {"Maya", "dark3", ""}) {
        for (ImVec4& c : ImGui::GetStyle().Colors)
            c = marker;
        ksc::imgui::set_style_colors(name);
        for (const ImVec4& c : ImGui::GetStyle().Colors)
            EXPECT_TRUE(near(c, marker)) << name;
    }
}

TEST_F(UiLayout, NamedLooksWriteOnlyWhatTheyList) {
    // Looks are laid over the current style. The tab alpha that "dark2" leaves must still be there
    // after "maya", so the result of a look can depend on the one applied before it.
    ksc::imgui::set_style_colors("dark2");
    const ImVec4 tab = ImGui::GetStyle().Colors[ImGuiCol_Tab];
    ksc::imgui::set_style_colors("maya");
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Tab].w, tab.w);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_NavWindowingDimBg].x, 0.8f);

    // The 0.25 is there to be kept: "cherry" changes the horizontal alignment to 0.5 and must
    // leave the vertical one alone.
    ImGui::GetStyle().WindowTitleAlign = ImVec2(0.0f, 0.25f);
    ksc::imgui::set_style_colors("cherry");
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowTitleAlign.x, 0.5f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowTitleAlign.y, 0.25f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Border].x, 0.539f);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_Border].w, 0.162f);

    const ImGuiStyle before = ImGui::GetStyle();
    ksc::imgui::set_style_colors("fromhue");
    const ImGuiStyle& after = ImGui::GetStyle();
    // The comparison stops where the Colors array starts, so it covers the sizes, roundings and
    // alignments declared before it and skips the colours, which this look does write.
    EXPECT_EQ(memcmp(&before, &after, offsetof(ImGuiStyle, Colors)), 0) << "a style value changed";
    EXPECT_NEAR(after.Colors[ImGuiCol_Text].x, 0.8493f, 1e-3);
    EXPECT_NEAR(after.Colors[ImGuiCol_Button].z, 0.6314f, 1e-3);
    EXPECT_FLOAT_EQ(after.Colors[ImGuiCol_Button].w, 0.44f);
    // A second pass must give the same bytes. If the look mixed its colours with the current ones,
    // they would drift with each call.
    const ImGuiStyle once = ImGui::GetStyle();
    ksc::imgui::set_style_colors("fromhue");
    EXPECT_EQ(memcmp(&once, &ImGui::GetStyle(), sizeof once), 0);
}

TEST_F(UiLayout, TableDrawsItsCells) {
    // A window is laid out, unseen, in its first frame: the cells are looked at in the second.
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame();
        ksc::imgui::set_next_window_pos(0, 0, 0);
        ksc::imgui::set_next_window_size(300, 200, 0);
        ksc::imgui::begin_v2("t", 0, nullptr);
        // The calls below need an open table, so the test stops here if none was opened.
        ASSERT_EQ(ksc::imgui::begin_table("tab", 2, 0, nullptr, 0.0f), 1);
        ksc::imgui::table_setup_column("A", 0, 0.0f, 0);
        ksc::imgui::table_setup_column("B", 0, 0.0f, 0);
        ksc::imgui::table_setup_column("C", 0, 0.0f, 0); // one too many: refused
        ksc::imgui::table_headers_row();
        ksc::imgui::table_next_row(0, 0.0f);
        EXPECT_EQ(ksc::imgui::table_set_column_index(1), 1);
        // Column 2 is past the end of a two-column table. The refusal must not move the current
        // cell, which the next line still finds at 1.
        EXPECT_EQ(ksc::imgui::table_set_column_index(2), 0);
        EXPECT_EQ(ksc::imgui::table_get_column_index(), 1);
        // Column -1 stands for the current one, here 1, hence "B". An index out of range gives an
        // empty string and not null, so the result can be used as text directly.
        EXPECT_STREQ(ksc::imgui::table_get_column_name(-1), "B");
        EXPECT_STREQ(ksc::imgui::table_get_column_name(7), "");
        EXPECT_EQ(ksc::imgui::table_get_column_count(), 2);
        // Components run from 0 to 255 here, unlike the 0 to 1 of set_color; 255 must arrive as a
        // full channel and not be scaled up again.
        const float red[4] = {255, 0, 0, 255};
        ksc::imgui::table_set_bg_color(ImGuiTableBgTarget_RowBg0, red, -1);
        if (frame == 1) {
            // CurrentTable is set only between begin_table and end_table, so the row colour has to
            // be read before the table is closed.
            EXPECT_EQ(GImGui->CurrentTable->RowBgColor[0], IM_COL32(255, 0, 0, 255));
        }
        ksc::imgui::end_table();
        ksc::imgui::end();
        end_frame();
    }
}

// Calls out of order or out of range: each is refused, and the frame still ends and draws.
TEST_F(UiLayout, MisuseNeverEndsTheProcess) {
    ksc::imgui::end(); // before any frame
    ksc::imgui::push_style_var_1f(ImGuiStyleVar_Alpha, 0.5f);
    // The second round repeats everything after a frame that ended with scopes open, so state
    // leaking from one frame into the next would show here.
    for (int round = 0; round < 2; ++round) {
        begin_frame();
        // Nothing has been opened in this frame yet. Passed on to ImGui, these ends and pops would
        // unbalance its stacks or trip its assertions.
        ksc::imgui::end();
        ksc::imgui::end_child();
        ksc::imgui::group_end();
        ksc::imgui::pop_style_var(5);
        ksc::imgui::pop_style_color();
        ksc::imgui::pop_item_width();
        ksc::imgui::end_table();
        ksc::imgui::table_next_row(0, 0);
        ksc::imgui::table_next_column();
        ksc::imgui::table_setup_column("x", 0, 0, 0);
        ksc::imgui::table_headers_row();
        ksc::imgui::table_header("x");
        ksc::imgui::table_set_column_enabled(0, false);
        EXPECT_EQ(ksc::imgui::table_get_sort_specs(), nullptr);
        ksc::imgui::push_style_var_1f(ImGuiStyleVar_WindowPadding, 1.0f); // a two-float variable
        ksc::imgui::push_style_var_2f(ImGuiStyleVar_Alpha, 1.0f, 1.0f);   // a one-float variable
        ksc::imgui::push_style_var_1f(-1, 1.0f);
        ksc::imgui::push_style_var_1f(1000, 1.0f);
        // Column counts from both sides of the usable range: none at all, and far too many.
        ksc::imgui::columns(0, true);
        ksc::imgui::columns(100000, true);
        ksc::imgui::column_set_width(3, 10.0f);
        ksc::imgui::column_set_offset(3, 10.0f);
        ksc::imgui::column_get_width(50);
        // ImGui takes a scroll ratio from 0 to 1 and asserts on others; 2 and -1 lie on either
        // side.
        ksc::imgui::set_scroll_from_pos_y(10.0f, 2.0f);
        ksc::imgui::set_scroll_here_y(-1.0f);
        ksc::imgui::set_keyboard_focus_here(-5);
        // A condition of 3 has two bits set, while ImGui accepts a single condition and asserts on
        // a combination. The -7 below is under 1, the range that stands for "always".
        ksc::imgui::set_next_window_pos(0, 0, 3);
        ksc::imgui::set_next_window_size(10, 10, -7);
        ksc::imgui::set_window_pos(nullptr, 1, 1, 0);
        ksc::imgui::begin_child(nullptr, 0, 0, false, 0);
        // A refused table returns 0 and opens nothing, so no end_table is owed for these three
        // calls.
        EXPECT_EQ(ksc::imgui::begin_table(nullptr, 2, 0, nullptr, 0), 0);
        EXPECT_EQ(ksc::imgui::begin_table("t", 0, 0, nullptr, 0), 0);
        EXPECT_EQ(ksc::imgui::begin_table("t", 65, 0, nullptr, 0), 0);

        // Every window and table flag bit, and pairs of table flags, reach the library only as sets it takes.
        for (int bit = 0; bit < 32; ++bit) {
            // The shift is done on an unsigned value because bit 31 would overflow a signed one;
            // as an int it becomes a negative flag set, which the call must cope with as well.
            ksc::imgui::begin_v2("flags", static_cast<int>(1u << bit), nullptr);
            if (ksc::imgui::begin_child("child", 50, 50, true, static_cast<int>(1u << bit)))
                ImGui::TextUnformatted("in");
            // A child is ended whatever its begin returned, as ImGui requires. A table is ended
            // only if its begin succeeded.
            ksc::imgui::end_child();
            // When both bits are the same the set is a single flag, so this loop covers single
            // flags as well as pairs: 32 by 32 tables in each round.
            for (int other = 0; other < 32; ++other) {
                const int flags = static_cast<int>((1u << bit) | (1u << other));
                if (ksc::imgui::begin_table("ft", 3, flags, nullptr, -5.0f)) {
                    // The table's flag bits are reused as column flags here and as row flags
                    // below, where many of them have another meaning or none.
                    ksc::imgui::table_setup_column("a", flags, 0, 0);
                    ksc::imgui::table_setup_scroll_freeze(1, 1);
                    ksc::imgui::table_next_row(flags, 0);
                    ksc::imgui::table_next_column();
                    // The low two bits run through the targets 0 to 3: none, the two row
                    // backgrounds and the cell background. The colour is null each time.
                    ksc::imgui::table_set_bg_color(bit & 3, nullptr, 0);
                    ksc::imgui::end_table();
                }
            }
            ksc::imgui::end();
        }
        // Left open: a window, a child, a group, a table, pushes of every kind.
        ksc::imgui::begin_v2("open", 0, nullptr);
        // From here on nothing is closed by the test, so end_frame has to unwind scopes of
        // different kinds nested in one another.
        ksc::imgui::begin_child("c", 0, 0, false, 0);
        ksc::imgui::group_begin();
        ksc::imgui::push_item_width(30);
        ksc::imgui::push_style_color(1, ksc::vec4(1, 0, 0, 1));
        ksc::imgui::push_style_var_2f(ImGuiStyleVar_ItemSpacing, 1, 1);
        ksc::imgui::columns(3, true);
        ksc::imgui::begin_table("open table", 2, 0, nullptr, 0);
        end_frame();
        // Each round adds exactly one drawn frame, so the count is 1 and then 2; the two calls
        // made before any frame add nothing.
        EXPECT_EQ(r.draw_calls, round + 1);
    }
}

} // namespace
