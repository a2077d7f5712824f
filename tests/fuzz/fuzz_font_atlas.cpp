// Font files given to the UI, built into its atlas on a UI over a renderer that draws nothing: no
// font may end the process.
#include "kstest_null_renderer.h"

#include "ui/ksc_imgui.h"

#include <imgui.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kstest::null_renderer::NullRenderer renderer;
    // A context of its own for every input, so that a finding replays alone.
    ksc::imgui::init(&renderer, nullptr);
    ImGui::GetIO().IniFilename = nullptr;
    // Sizes from small to the largest taken, chosen by the input's length.
    const float sizes[] = {13.0f, 40.0f, 256.0f};
    ksc::imgui::add_font_from_memory(data, static_cast<unsigned>(size), sizes[size % 3]);
    ksc::imgui::rebuild_all_fonts(&renderer);
    ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.0f);
    ksc::imgui::frame_end();
    ksc::imgui::frame_render(&renderer);
    ksc::imgui::terminate(&renderer);
    return 0;
}
