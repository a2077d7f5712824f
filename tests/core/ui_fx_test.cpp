// The animated draw-list pictures: what each draws into its canvas, names that match none, and sizes
// from outside.
#include <gtest/gtest.h>

#include "ui/ksc_imgui_fx.h"
#include "ui_test_fixture.h"

#include <imgui_internal.h>

namespace {

using kstest::UiTest;
using UiFx = UiTest;

// Vertices the picture added to its window's draw list in one frame.
int vertices_of(const char* name, int width = 320, int height = 200) {
    // The count covers the whole draw list, with whatever the window itself draws, so callers
    // subtract a baseline. ImGui clears the list at a window's first begin of a frame: ask for one
    // picture per frame. A window that was never made gives -1.
    ksc::imgui::fx_drawlist_coding_party(name, "fx", 0, width, height);
    ImGuiWindow* w = ImGui::FindWindowByName("fx");
    return w ? w->DrawList->VtxBuffer.Size : -1;
}

TEST_F(UiFx, PicturesDrawTheirShapes) {
    // Anti-aliasing adds fringe vertices around a fill. Without it a filled quad has exactly four,
    // so 144 quads give the 576 expected of "squares".
    ImGui::GetStyle().AntiAliasedFill = false;
    begin_frame();
    const int empty = vertices_of("nothing");
    end_frame();
    for (const char* name : {"squares", "waves", "thunder_storm", "blobs", "racetrack", "googly_eyes",
                             "disco_ball", "particles", "Squares", ""}) {
        SCOPED_TRACE(name);
        begin_frame();
        // Taking off the vertices of the empty canvas leaves those of the picture alone.
        const int n = vertices_of(name) - empty;
        end_frame();
        if (!strcmp(name, "squares"))
            EXPECT_EQ(n, 144 * 4);
        else if (!strcmp(name, "racetrack"))
            EXPECT_EQ(n, (2 + 2 * 299) * 4);
        else if (!strcmp(name, "Squares") || !name[0])
            EXPECT_EQ(n, 0) << "a name of no picture draws only the canvas";
        else
            EXPECT_GT(n, 0);
    }
}

TEST_F(UiFx, NullNameOpensNoWindowAndSizesAreHeld) {
    begin_frame();
    ksc::imgui::fx_drawlist_coding_party(nullptr, "nowin", 0, 100, 100);
    EXPECT_EQ(ImGui::FindWindowByName("nowin"), nullptr);
    ksc::imgui::fx_drawlist_coding_party("thunder_storm", "zero", 0, 0, 0);
    ksc::imgui::fx_drawlist_coding_party("blobs", "huge", 0, INT_MAX, INT_MAX);
    ksc::imgui::fx_drawlist_coding_party("googly_eyes", "neg", 0, -5, -5);
    ksc::imgui::fx_drawlist_coding_party("squares", nullptr, 0, 10, 10);
    end_frame();
    // The null name, the zero, negative and huge sizes and the null title still leave one frame
    // that is drawn once.
    EXPECT_EQ(r.draw_calls, 1);
}

} // namespace
