#include "ksl_api_imgui.h"

#include "ksl_window3d.h"

#include "gpu/ksc_renderer.h"
#include "ui/ksc_imgui.h"

namespace {

// API types of the renderers whose queued GPU work may still use the UI's objects.
constexpr int kApiDirect3D12 = 12;
constexpr int kApiVulkan = 5;

} // namespace

void ksl_imgui_set_key(unsigned int code, int state) {
    ksc::imgui::set_key(static_cast<ksc::KeyCode>(code), state);
}

void ksl_imgui_add_input_char(unsigned int c) {
    ksc::imgui::add_input_char(c);
}

int ksl_imgui_terminate(int window_id) {
    ksl::Window3D* w = ksl::api::window(window_id);
    ksc::Renderer* r = w ? w->get_renderer() : nullptr;
    if (r && (r->get_api_type() == kApiDirect3D12 || r->get_api_type() == kApiVulkan))
        r->wait_for_gpu(w->get_renderer_gpu());
    ksc::imgui::terminate(r);
    return 1;
}
