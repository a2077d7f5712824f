// One frame of one engine window, on the thread that renders it: context, script steps in a fixed
// order, then the renderer's frame end and the buffer swap. Also the loading-screen frame.
#include "ksl_core3d_data.h"

#include "ksl_kmod_script.h"
#include "ksl_node_reclaim.h"
#include "ksl_plugin_notices.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"
#include "ksl_window3d.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture_data.h"
#include "base/ksc_utils.h"

#include <functional>

namespace ksl {

namespace {

const int kApiOpenGL = 1;

} // namespace

double Core3D::get_uptime() const {
    return static_cast<double>(_data->uptime_clock.getMicroseconds64()) * 1e-6;
}
int Core3D::get_mouse_wheel_delta() const {
    // The window that the calling thread renders, as the scripting calls find it.
    Window3D* window = const_cast<Core3D*>(this)->get_win3d(0);
    return window ? window->get_frame_mouse_wheel_delta() : 0;
}

int Core3D::render_frame(Window3D* window, float dt) {
    return render_frame_v2(window, dt, true);
}

int Core3D::render_frame_v2(Window3D* window, float dt, bool swap) {
    return render_frame_v3(window, dt, swap, true, true);
}

int Core3D::render_frame_v3(Window3D* window, float dt, bool swap, bool begin_end, bool vr_hooks) {
    if (!window) return 0;
    update_window3d_scene_data(window);
    // Once the context went to another thread, scripts and the swap would run without it: the
    // rest of this frame is skipped (the wheel waits for the next frame that runs).
    if (_release_ctx_on_request(window)) return 1;
    // From its first frame on, the window's frames end its samplings of textures others write.
    if (swap) ksc::texture_gpu_reads::shows_frames(window->get_renderer());
    window->mouse_buttons_frame_begin();
    window->keyboard_frame_begin();
    window->mouse_wheel_frame_begin();

    const std::function<int()> steps[] = {
        [&] { return render_frame_begin_v2(window, dt, true, begin_end, vr_hooks); },
        [&] { return render_frame_run_scripts_init(window, dt); },
        [&] { return render_frame_live_coding_update(window); },
        [&] { return render_frame_run_scripts_size(window, dt); },
        [&] { return render_frame_execute_im_scripts(window); },
        [&] { return render_frame_run_scripts_drag_n_drop(window, dt); },
        [&] { return render_frame_run_scripts_timer(window); },
        [&] { return render_frame_run_scripts_frame(window, dt); },
        [&] { return render_frame_run_scripts_frame2(window, dt); },
        [&] { return render_frame_end_v3(window, dt, begin_end, swap, vr_hooks); },
    };
    for (const auto& step : steps)
        if (!step() && _data->quit_at_first_error) return 0;
    window->mouse_wheel_frame_end();
    return 1;
}

// With no active script left the window shows its background colour instead of a frozen frame.
void Core3D::_clear_black_screen(Window3D* window) {
    ksc::Renderer* r = window->get_renderer();
    if (!_data->render_black_screen || !r) return;
    r->set_viewport(window->get_renderer_gpu(), 0, 0, window->get_width(), window->get_height());
    r->clear_color_buffer(window->get_bgcolor());
}

// The program a window's renderer still uses from an earlier frame may have been killed since by
// another thread, and is freed once that thread's wait is over, while this frame may run: the
// renderer stops using it before the frame draws. A program killed while the frame runs is freed
// only after it.
void Core3D::_forget_killed_program(Window3D* window) {
    ksc::Renderer* r = window->get_renderer();
    if (!r || !window->nodes_killed_since(node_kill_epoch())) return;
    const ksc::GpuProgramData* in_use = r->gpu_program_get_active_program();
    if (!in_use) return;
    // Only addresses are compared until a program is known to be filed.
    const auto filed_here = [in_use](const ksc::Node* node) {
        return node->is_type_of(ksc::NODE_TYPE_GPU_PROGRAM) &&
               static_cast<const ksc::GpuProgram*>(node)->get_data_ptr() == in_use;
    };
    SceneData* scene = _data->scene ? _data->scene->get_scene_data() : nullptr;
    SceneData* view = window->get_scene_data();
    if ((scene && scene->any_KSC_node(filed_here)) ||
        (view && view != scene && view->any_KSC_node(filed_here)))
        return;
    r->gpu_program_unbind(nullptr);
}

int Core3D::render_frame_test(Window3D* window, float dt) {
    if (!window) return 0;
    if (_release_ctx_on_request(window)) return 1;
    window->apply_ctx(true);
    if (_data->scene) _data->scene->update_elapsed_time(dt);
    render_frame_run_scripts_init(window, dt);
    render_scene_update_gpu_programs(window, _data->scene);
    render_scene_update_scripts(_data->scene, window);
    render_frame_run_scripts_size(window, dt);
    render_frame_run_scripts_frame(window, dt);
    render_frame_run_scripts_frame2(window, dt);
    _clear_black_screen(window);
    window->display_framebuffer();
    return 1;
}

bool Core3D::_release_ctx_on_request(Window3D* window) {
    ksc::Renderer* r = window->get_renderer();
    if (!r || r->get_api_type() != kApiOpenGL || !window->get_drop_ctx_request()) return false;
    window->apply_ctx(false);
    window->set_drop_ctx_ack(true);
    ksc::ThreadSleep(10);
    return true;
}

int Core3D::render_frame_begin(Window3D* window, float dt, bool make_current) {
    return render_frame_begin_v2(window, dt, make_current, true, true);
}

int Core3D::render_frame_begin_v2(Window3D* window, float dt, bool make_current, bool begin_end,
                                  bool vr_hooks) {
    if (!window) return 0;
    ksc::Renderer* r = window->get_renderer();
    if (r && r->get_api_type() == kApiOpenGL) {
        if (_release_ctx_on_request(window)) return 1;
        window->apply_ctx(make_current);
        window->update_ctx();
        if (make_current) _forget_killed_program(window);
    }
    // Only a plug-in already filed is called: the hooks never load one.
    if (ksc::Plugin* vr = vr_hooks ? get_plugin_openvr() : nullptr) plugin_notice_vr_frame_begin(vr);
    if (begin_end) window->render_frame_begin();
    window->update_elapsed_time(dt);
    return 1;
}

int Core3D::render_frame_end(Window3D* window, float dt) {
    return render_frame_end_v2(window, dt, true);
}

int Core3D::render_frame_end_v2(Window3D* window, float dt, bool swap) {
    return render_frame_end_v3(window, dt, true, swap, true);
}

int Core3D::render_frame_end_v3(Window3D* window, float, bool begin_end, bool swap, bool vr_hooks) {
    if (!window) return 0;
    _clear_black_screen(window);
    int result = begin_end ? window->render_frame_end() : 1;
    if (result == 1 && swap) result = window->display_framebuffer();
    if (ksc::Plugin* vr = vr_hooks ? get_plugin_openvr() : nullptr) plugin_notice_vr_frame_end(vr);
    return result;
}

int Core3D::render_frame_run_scripts_init(Window3D* window, float) {
    if (!window) return 0;
    if (!window->get_init_pending()) return 1;
    if (ksc::Renderer* r = window->get_renderer()) r->reset_render_states();
    const int result = run_scripts_init(window);
    window->set_init_pending(false);
    return result;
}

int Core3D::render_frame_live_coding_update(Window3D* window) {
    if (!window) return 0;
    update_all_gpu_programs_from_file(window->get_elapsed_time());
    render_scene_update_gpu_programs(window, _data->scene);
    render_scene_update_scripts(_data->scene, window);
    return 1;
}

int Core3D::render_frame_run_scripts_size(Window3D* window, float) {
    if (!window) return 0;
    if (!window->get_resized_state()) return 1;
    const int result = run_scripts_size(window);
    window->set_resized_state(false);
    return result;
}

int Core3D::render_frame_run_scripts_drag_n_drop(Window3D* window, float) {
    if (!window) return 0;
    if (!_data->drop_pending) return 1;
    const int result = run_scripts_drag_n_drop(window);
    _data->drop_pending = false;
    return result;
}

int Core3D::render_frame_can_run_scripts_timer(Window3D* window) {
    if (!window) return 0;
    window->set_timer_due(true);
    return 1;
}

int Core3D::render_frame_run_scripts_timer(Window3D* window) {
    if (!window) return 0;
    if (!window->get_timer_due()) return 1;
    window->set_timer_due(false);
    return run_scripts_timer(window);
}

int Core3D::render_frame_run_scripts_frame(Window3D* window, float) {
    if (!window) return 0;
    return window->get_frame_scripts_enabled() ? run_scripts_frame(window) : 1;
}

int Core3D::render_frame_run_scripts_frame2(Window3D* window, float) {
    if (!window) return 0;
    return window->get_frame2_scripts_enabled() ? run_scripts_frame2(window) : 1;
}

// ---- Loading screen ----

int Core3D::render_loading_data_draw_scene(Window3D* window) {
    if (!window) return 0;
    render_loading_data_begin(window, true);
    render_loading_data_draw_progress_bar(window);
    render_loading_data_end(window);
    return 1;
}

int Core3D::render_loading_data_begin(Window3D* window, bool make_current) {
    if (!window) return 0;
    if (window->get_drop_ctx_request()) {
        window->apply_ctx(false);
        window->set_drop_ctx_ack(true);
        ksc::ThreadSleep(10);
        return 1;
    }
    window->apply_ctx(make_current);
    window->update_ctx();
    return 1;
}

int Core3D::render_loading_data_draw_progress_bar(Window3D* window) {
    if (!window) return 0;
    ksc::Renderer* r = window->get_renderer();
    if (!r) return 0;
    const int w = window->get_width(), h = window->get_height();
    r->set_viewport(window->get_renderer_gpu(), 0, 0, w, h);
    r->clear_color_buffer(0.0f, 0.0f, 0.0f, 1.0f);
    r->set_viewport(window->get_renderer_gpu(), 0, 0, w / 2, 20);
    r->clear_color_buffer(1.0f, 1.0f, 1.0f, 1.0f);
    return 1;
}

int Core3D::render_loading_data_end(Window3D* window) {
    if (!window) return 0;
    window->display_framebuffer();
    return 1;
}

int Core3D::render_loading_data_run_scripts_init(Window3D* window) {
    if (!window || !window->get_init_pending()) return 0;
    if (ksc::Renderer* r = window->get_renderer()) r->reset_render_states();
    const int result = run_scripts_init(window);
    window->set_init_pending(false);
    return result;
}

} // namespace ksl
