// Random sequences of UI calls, as a script could make them, on a UI context over a renderer that
// draws nothing: no sequence may end the process.
#include "kstest_null_renderer.h"
#include "kstest_ui_script.h"

#include "ui/ksc_imgui.h"
#include "ui/ksc_imgui_data.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>

namespace {

// Draws nothing; takes draw lists beyond 65536 vertices as the OpenGL back end does.
struct UiRenderer : kstest::null_renderer::NullRenderer {
    int imgui_initialize(ksc::RenderWindow*) override {
        ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Room for a few frames of two hundred calls each.
    if (size > 16384) return 0;
    static UiRenderer renderer;
    // A context of its own for every input, so that a finding replays alone.
    ksc::imgui::init(&renderer, nullptr);
    ImGui::GetIO().IniFilename = nullptr;
    kstest::ui_script::State state;
    state.fonts[0] = ksc::g_imgui_fonts.empty() ? 0 : ksc::g_imgui_fonts[0]->id;
    state.fonts[1] = ksc::imgui::add_font_from_file("/nonexistent/font.ttf", 0.0f);
    kstest::ui_script::run(data, size, state);
    ksc::imgui::frame_render(&renderer);
    ksc::imgui::terminate(&renderer);
    return 0;
}
