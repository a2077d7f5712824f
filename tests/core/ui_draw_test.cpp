// Draw lists of the UI layer: colours on the 0-255 scale, the three lists, list clipping, and clip
// rectangles and disabled blocks pushed out of order.
#include <gtest/gtest.h>

#include "ui/ksc_imgui_draw.h"
#include "ui/ksc_imgui_layout.h"
#include "ui_test_fixture.h"

#include <imgui_internal.h>

#include <climits>

namespace {

using kstest::UiTest;
using UiDraw = UiTest;

TEST_F(UiDraw, ShapesTakeTheirPointsAndColours) {
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    begin_frame();
    ksc::imgui::begin_v2("d", 0, nullptr);
    ImDrawList* d = ksc::_get_draw_list();
    ASSERT_EQ(d, ImGui::GetWindowDrawList());
    const float p1[2] = {10, 10}, p2[2] = {50, 10}, p3[2] = {30, 40};
    const float red[4] = {255, 0, 0, 255}, small[4] = {1, 0, 0, 1};
    struct Case {
        const float* color;
        ImU32 packed;
    } cases[] = {{red, IM_COL32(255, 0, 0, 255)}, {small, IM_COL32(1, 0, 0, 1)}, {nullptr, IM_COL32_WHITE}};
    for (const Case& c : cases) {
        const int before = d->VtxBuffer.Size;
        ksc::imgui::add_triangle_to_drawlist(p1, p2, p3, c.color, 1.0f, true);
        ASSERT_EQ(d->VtxBuffer.Size, before + 3);
        const ImDrawVert* v = &d->VtxBuffer[before];
        EXPECT_EQ(v[0].pos.x, 10.0f);
        EXPECT_EQ(v[1].pos.x, 50.0f);
        EXPECT_EQ(v[2].pos.y, 40.0f);
        EXPECT_EQ(v[0].col, c.packed);
    }
    ksc::imgui::select_draw_list(1);
    EXPECT_EQ(ksc::_get_draw_list(), ImGui::GetBackgroundDrawList());
    ksc::imgui::select_draw_list(3);
    EXPECT_EQ(ksc::_get_draw_list(), ImGui::GetBackgroundDrawList()) << "an unknown list kept the selection";
    ksc::imgui::select_draw_list(2);
    EXPECT_EQ(ksc::_get_draw_list(), ImGui::GetForegroundDrawList());
    ksc::imgui::end();
    end_frame();
    ksc::imgui::terminate(&r);
    ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
    ImGui::GetIO().IniFilename = nullptr;
    EXPECT_EQ(ksc::g_imgui_draw_list_type, 0);
}

TEST_F(UiDraw, ListClippingLeavesTheCursorAfterTheWholeList) {
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame();
        ksc::imgui::set_next_window_size(200, 200, 0);
        ksc::imgui::begin_v2("list", 0, nullptr);
        const float start = ImGui::GetCursorPosY();
        int first = -1, last = -1;
        ksc::imgui::list_clipping_begin(1000, &first, &last);
        EXPECT_GE(first, 0);
        EXPECT_LE(last, 1000);
        for (int i = first; i < last; ++i)
            ImGui::TextUnformatted("row");
        ksc::imgui::list_clipping_end(1000, first, last);
        if (frame == 1) {
            EXPECT_LT(last - first, 1000) << "nothing was clipped";
            EXPECT_NEAR(ImGui::GetCursorPosY(), start + 1000 * ImGui::GetTextLineHeightWithSpacing(), 0.5f);
        }
        ksc::imgui::end();
        end_frame();
    }
    float x = 7, y = 8;
    ksc::imgui::get_cur_font_display_offset(&x, &y);
    EXPECT_EQ(x, 7.0f);
    EXPECT_EQ(y, 8.0f);
}

TEST_F(UiDraw, ClipRectsAndDisabledBlocksOutOfOrderNeverEndTheProcess) {
    for (int round = 0; round < 2; ++round) {
        begin_frame();
        ksc::imgui::pop_clip_rect();
        ksc::imgui::drawlist_pop_clip_rect();
        ksc::imgui::end_disabled();
        EXPECT_EQ(ksc::imgui::invisible_button("inv", 0, 10, 0), 0);
        EXPECT_EQ(ksc::imgui::invisible_button(nullptr, 10, 10, 0), 0);
        const float c[2] = {100, 100};
        ksc::imgui::add_circle_to_drawlist(c, 50, nullptr, 1, INT_MAX, false);
        ksc::imgui::add_circle_to_drawlist(c, NAN, nullptr, 1, 0, true);
        // Radii and roundings far beyond the screen (the library indexes its segment table by them).
        ksc::imgui::add_circle_to_drawlist(c, 3.0e9f, nullptr, 1, 0, false);
        const float far_min[2] = {-1.0e30f, -1.0e30f}, far_max[2] = {1.0e30f, 1.0e30f};
        ksc::imgui::add_rect_to_drawlist(far_min, far_max, nullptr, 1.0e30f, 1, false);
        ksc::imgui::add_rect_to_drawlist(far_min, far_max, nullptr, INFINITY, 1, true);
        ksc::imgui::add_bezier_curve_to_drawlist(c, c, c, c, nullptr, 1, INT_MAX);
        ksc::imgui::add_text_to_drawlist(13, c, "%s%n", nullptr, 0);
        // A push in the frame's window, popped in another: refused there.
        ksc::imgui::push_clip_rect(0, 0, 10, 10);
        ksc::imgui::begin_v2("w", 0, nullptr);
        ksc::imgui::pop_clip_rect();
        ksc::imgui::drawlist_push_clip_rect(0, 0, 5, 5);
        ksc::imgui::push_clip_rect(0, 0, 20, 20);
        ksc::imgui::begin_disabled(true);
        ksc::imgui::end(); // the window's pushes are popped first
        ksc::imgui::begin_v2("w2", 0, nullptr);
        ksc::imgui::push_clip_rect(0, 0, 20, 20);
        ksc::imgui::select_draw_list(2);
        ksc::imgui::drawlist_push_clip_rect(0, 0, 5, 5);
        ksc::imgui::select_draw_list(0);
        ksc::imgui::begin_disabled(true);
        end_frame();
        EXPECT_EQ(r.draw_calls, round + 1);
    }
}

} // namespace
