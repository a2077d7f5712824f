// A UI context on a renderer that only records the UI calls it gets, for the UI layer's tests.
// Include gtest before this header.
#pragma once

#include "kstest_null_renderer.h"
#include "ui/ksc_imgui_data.h"

#include <imgui.h>

#include <string>

namespace kstest {

// The UI tests' clipboard: the display's is shared by every test running beside these, so they copy
// and paste within the test process (the player's tests, which run alone, use the display's).
inline std::string& ui_test_clipboard() {
    static std::string text;
    return text;
}

struct RecordingUiRenderer : null_renderer::NullRenderer {
    int initialize_calls = 0, terminate_calls = 0, font_texture_calls = 0, draw_calls = 0;
    void* last_draw = nullptr;
    int imgui_initialize(ksc::RenderWindow*) override { return ++initialize_calls, 1; }
    int imgui_terminate() override { return ++terminate_calls, 1; }
    void imgui_build_fonts_texture() override { ++font_texture_calls; }
    void imgui_render_draw_lists(void* d) override {
        ++draw_calls;
        last_draw = d;
    }
};

class UiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
        ImGui::GetIO().IniFilename = nullptr; // no settings file from tests
        ImGui::GetIO().SetClipboardTextFn = [](void*, const char* text) {
            ui_test_clipboard() = text ? text : "";
        };
        ImGui::GetIO().GetClipboardTextFn = [](void*) { return ui_test_clipboard().c_str(); };
    }
    void TearDown() override {
        while (ksc::imgui::frame_level() > 0)
            ksc::imgui::frame_end();
        ksc::imgui::terminate(&r);
    }
    void begin_frame(int mouse_x = -100, int mouse_y = -100, bool left = false) {
        ksc::imgui::frame_begin(640, 480, mouse_x, mouse_y, left, false, 0.0f, 0.0f);
    }
    void end_frame() {
        ksc::imgui::frame_end();
        ksc::imgui::frame_render(&r);
    }
    RecordingUiRenderer r;
};

} // namespace kstest
