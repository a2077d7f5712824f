// Draw lists of the UI layer: colours on the 0-255 scale, the three lists, list clipping, and clip
// rectangles and disabled blocks pushed out of order.
#include <gtest/gtest.h>

#include "ui/ksc_imgui_draw.h"
#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"
#include "ui_test_fixture.h"

#include <imgui_internal.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using kstest::UiTest;
using UiDraw = UiTest;

TEST_F(UiDraw, ShapesTakeTheirPointsAndColours) {
    // With anti-aliasing on, the library adds a fringe of extra vertices around a filled shape,
    // which makes 6 for a triangle instead of 3. The vertex count and the positions read below
    // hold only with it off.
    ImGui::GetStyle().AntiAliasedFill = false;
    ImGui::GetStyle().AntiAliasedLines = false;
    begin_frame();
    ksc::imgui::begin_v2("d", 0, nullptr);
    ImDrawList* d = ksc::_get_draw_list();
    ASSERT_EQ(d, ImGui::GetWindowDrawList());
    const float p1[2] = {10, 10}, p2[2] = {50, 10}, p3[2] = {30, 40};
    const float red[4] = {255, 0, 0, 255}, small[4] = {1, 0, 0, 1};
    // The colour `small` tells the scales apart: on a 0-255 scale its 1 packs to 1, on a 0-1 scale
    // it would pack to 255. A null colour stands for opaque white.
    struct Case {
        const float* color;
        ImU32 packed;
    } cases[] = {{red, IM_COL32(255, 0, 0, 255)}, {small, IM_COL32(1, 0, 0, 1)}, {nullptr, IM_COL32_WHITE}};
    for (const Case& c : cases) {
        const int before = d->VtxBuffer.Size;
        ksc::imgui::add_triangle_to_drawlist(p1, p2, p3, c.color, 1.0f, true);
        ASSERT_EQ(d->VtxBuffer.Size, before + 3);
        // Taken after the call, since adding vertices may move the buffer.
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
    // List 2 is still selected here. The 0 after the restart shows that the selection ends with
    // the UI and does not carry over into the next one.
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
        // Moves the cursor past the rows that were not drawn. With rows 17 pixels high, for
        // example, a 200-pixel window shows about a dozen of them, yet the cursor ends 17000
        // pixels below `start`, which gives the scroll range its full length.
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
        // A segment count of INT_MAX would exhaust the vertex buffer if it were used as given. A
        // NaN radius makes ordered comparisons false, so a check such as "radius <= 0" alone would
        // let it through.
        ksc::imgui::add_circle_to_drawlist(c, 50, nullptr, 1, INT_MAX, false);
        ksc::imgui::add_circle_to_drawlist(c, NAN, nullptr, 1, 0, true);
        // Radii and roundings far beyond the screen (the library indexes its segment table by them).
        ksc::imgui::add_circle_to_drawlist(c, 3.0e9f, nullptr, 1, 0, false);
        const float far_min[2] = {-1.0e30f, -1.0e30f}, far_max[2] = {1.0e30f, 1.0e30f};
        ksc::imgui::add_rect_to_drawlist(far_min, far_max, nullptr, 1.0e30f, 1, false);
        ksc::imgui::add_rect_to_drawlist(far_min, far_max, nullptr, INFINITY, 1, true);
        ksc::imgui::add_bezier_curve_to_drawlist(c, c, c, c, nullptr, 1, INT_MAX);
        // The text has to go through as plain characters. Read as a format string, %s would fetch
        // an argument that was not passed and %n would write through one.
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
        // This window is left open together with its scopes. The foreground list gets a push as
        // well, and the selection is back at 0 when the frame ends, so the list with the open push
        // is not the selected one by then.
        ksc::imgui::push_clip_rect(0, 0, 20, 20);
        ksc::imgui::select_draw_list(2);
        ksc::imgui::drawlist_push_clip_rect(0, 0, 5, 5);
        ksc::imgui::select_draw_list(0);
        ksc::imgui::begin_disabled(true);
        end_frame();
        EXPECT_EQ(r.draw_calls, round + 1);
    }
}

// The glyph quads a text call left on a draw list from vertex `from` on whose top lies above `bottom`.
std::vector<ImDrawVert> quads_above(const ImDrawList* d, int from, float bottom) {
    std::vector<ImDrawVert> out;
    // A glyph is four vertices, and the first one gives its top. `i + 3` keeps the loop to whole
    // quads: from 8 in a list of 17 vertices it reads the quads at 8 and 12 and leaves the odd
    // vertex at 16.
    for (int i = from; i + 3 < d->VtxBuffer.Size; i += 4)
        if (d->VtxBuffer[i].pos.y < bottom) out.insert(out.end(), &d->VtxBuffer[i], &d->VtxBuffer[i] + 4);
    return out;
}

// Compares without a tolerance and in drawing order. The texture coordinates tell which glyph a
// quad shows, so a wrong letter at the right place counts as a difference.
bool same_quads(const std::vector<ImDrawVert>& a, const std::vector<ImDrawVert>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].pos.x != b[i].pos.x || a[i].pos.y != b[i].pos.y || a[i].uv.x != b[i].uv.x ||
            a[i].uv.y != b[i].uv.y || a[i].col != b[i].col)
            return false;
    return true;
}

// Every index of the frame's draw data names a vertex of its list.
bool indices_in_range(const ImDrawData* data) {
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* d = data->CmdLists[l];
        // An index counts from its command's VtxOffset: index 10 with an offset of 65000 names
        // vertex 65010. The position in the index buffer is checked first, so that no index is
        // read from beyond its end.
        for (const ImDrawCmd& c : d->CmdBuffer)
            for (unsigned k = c.IdxOffset; k < c.IdxOffset + c.ElemCount; ++k)
                if (k >= static_cast<unsigned>(d->IdxBuffer.Size) ||
                    d->IdxBuffer[static_cast<int>(k)] + c.VtxOffset >=
                        static_cast<unsigned>(d->VtxBuffer.Size))
                    return false;
    }
    return true;
}

// Texts far longer than one draw call can index (16-bit) are drawn in pieces: what shows of them in a
// window is what the library draws for a shorter text with the same start, wrapped or not.
TEST_F(UiDraw, LongTextsShowWhatTheLibraryShowsForTheirStart) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    std::string words, lines;
    // 5000 words of four drawn letters need 80000 vertices, more than the 65536 a 16-bit index can
    // name.
    while (words.size() < 25000)
        words += "abcd ";
    // The numbers make the lines differ, so a piece that resumed at the wrong line would not pass
    // for the right one.
    for (int i = 0; lines.size() < 40000; ++i)
        lines += "line " + std::to_string(i) + " of many\n";
    const float yellow[4] = {255, 255, 0, 255};
    struct Case {
        const char* what;
        const std::string* text;
        std::function<void(const char*, const char*)> draw;
    } cases[] = {
        {"wrapped text", &words,
         [](const char* b, const char* e) {
             ImGui::PushTextWrapPos(0.0f);
             ksc::imgui::text_unformatted(b, e);
             ImGui::PopTextWrapPos();
         }},
        {"text_wrapped", &words, [](const char* b, const char*) { ksc::imgui::text_wrapped(b); }},
        {"lines of text", &lines, [](const char* b, const char* e) { ksc::imgui::text_unformatted(b, e); }},
        {"draw-list text with a wrap width", &words,
         [&](const char* b, const char* e) {
             const std::string t(b, e ? e : b + strlen(b));
             const float at[2] = {20, 40};
             ksc::imgui::add_text_to_drawlist(13, at, t.c_str(), yellow, 200);
         }},
        {"draw-list lines", &lines,
         [&](const char* b, const char* e) {
             const std::string t(b, e ? e : b + strlen(b));
             const float at[2] = {-30, 25};
             ksc::imgui::add_text_to_drawlist(0, at, t.c_str(), yellow, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The start is short enough for the library's own drawing.
        const std::string start = c.text->substr(0, 3000);
        // The first entry is drawn from the start alone, the second from the whole text. Each is
        // taken twice and the later frame stays, since a new window shows from its second frame.
        std::vector<ImDrawVert> shown[2];
        for (int i = 0; i < 2; ++i)
            for (int frame = 0; frame < 2; ++frame) {
                begin_frame();
                ImGui::SetNextWindowPos(ImVec2(10, 10));
                ImGui::SetNextWindowSize(ImVec2(300, 200));
                ksc::imgui::begin_v2("long", ImGuiWindowFlags_NoScrollbar, nullptr);
                ImDrawList* d = ImGui::GetWindowDrawList();
                const int from = d->VtxBuffer.Size;
                c.draw(i == 0 ? start.c_str() : c.text->c_str(), nullptr);
                // Lines at the lower edge are left out, as there the two texts may leave different
                // quads. With the edge at 210 and a line height of 13, quads that begin above 197
                // count.
                shown[i] = quads_above(d, from, d->GetClipRectMax().y - ImGui::GetTextLineHeight());
                ksc::imgui::end();
                end_frame();
                EXPECT_TRUE(indices_in_range(ImGui::GetDrawData()));
            }
        // Two empty results would compare equal, so more than 50 glyphs have to show.
        EXPECT_GT(shown[0].size(), 4u * 50u) << "too little shows to compare";
        EXPECT_TRUE(same_quads(shown[0], shown[1]))
            << shown[0].size() << " vertices against " << shown[1].size();
    }
}

// A line of a mebibyte at a size where every glyph fits the window, wrapped or not, and wrapped words
// in the window's text: no draw call takes more vertices than its indices reach.
TEST_F(UiDraw, TextsOfAMebibyteDrawWithinTheIndexRange) {
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    // At four vertices a glyph this line comes to 4194304 of them, 64 times what 16-bit indices
    // can name.
    const std::string line(1 << 20, 'w');
    std::string words;
    while (words.size() < (1u << 20))
        words += "abcd ";
    // A new window shows from its second frame.
    for (int frame = 0; frame < 2; ++frame) {
        begin_frame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ksc::imgui::begin_v2("huge", 0, nullptr);
        const float at[2] = {20, 40};
        ksc::imgui::add_text_to_drawlist(0.01f, at, line.c_str(), nullptr, 0);
        ksc::imgui::add_text_to_drawlist(0.01f, at, words.c_str(), nullptr, 1);
        ksc::imgui::add_text_to_drawlist(13, at, words.c_str(), nullptr, 100);
        ksc::imgui::text_wrapped(words.c_str());
        ksc::imgui::text(line.c_str());
        ksc::imgui::end();
        end_frame();
    }
    EXPECT_EQ(r.draw_calls, 2);
    EXPECT_TRUE(indices_in_range(ImGui::GetDrawData()));
}

} // namespace
