// The facade's engine-core rows: settings, plug-ins, engine windows and frames.
#include "ksl_app_engine.h"

#include "ksl_app_engine_access.h"
#include "ksl_kernel.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_window.h"
#include "ksl_window3d.h"

#include "kernel/ksc_kernel.h"
#include "base/ksc_thread.h"

namespace ksl {

using namespace app_engine;

namespace {

// Turns the kernel's window pointer into the id callers get. A null pointer becomes 0, the
// "nothing was made or found" answer of the create and lookup rows below. The id is read through
// the pointer, so the window must still exist at this moment.
int id_of(Window3D* w) {
    return w ? w->getid() : 0;
}

} // namespace

// ---- Engine core and settings ----

int AppEngine::core3d_start() {
    // Asks the kernel directly and not through on_core, which would answer 0 as long as there is
    // no engine core and so could never start one.
    return kernel()->start_core3d();
}
int AppEngine::core3d_stop() {
    return kernel()->stop_core3d();
}

void AppEngine::core3d_set_renderer_options(const char* text) {
    // Without an engine core the text is dropped, not kept for a core started later: call this
    // once core3d_start has made one.
    if (Core3D* c = core()) c->set_renderer_options(text);
}

void AppEngine::set_lua_scripts_share_state(bool on) {
    // This setting goes to the kernel and not to the engine core, so the row itself does not need
    // a core to pass it on.
    kernel()->set_lua_scripts_share_state(on);
}

void AppEngine::set_state_quit_demo_at_first_error(bool on) {
    if (Core3D* c = core()) c->set_state_quit_demo_at_first_error(on);
}

bool AppEngine::get_state_quit_demo_at_first_error() {
    // false has two meanings here: the setting is off, or there is no engine core. A setter call
    // made without a core is lost, so it also reads back as false.
    return on_core(false, [](Core3D* c) { return c->get_state_quit_demo_at_first_error(); });
}

void AppEngine::core3d_abort_compile_at_first_error(bool on) {
    if (Core3D* c = core()) c->abort_scene_compile_at_first_error(on);
}

int AppEngine::set_check_opengl_errors_state(int id, bool on) {
    // The 1 says there was an engine core to hand the setting to; nothing the core makes of `id`
    // reaches the caller. Capturing by reference is sound in these rows because on_core runs the
    // operation before it returns and does not store it.
    return on_core(0, [&](Core3D* c) {
        c->set_check_opengl_errors_state(id, on);
        return 1;
    });
}

int AppEngine::core3d_set_render_black_screen_state(bool on) {
    return on_core(0, [&](Core3D* c) {
        c->set_render_black_screen_state(on);
        return 1;
    });
}

int AppEngine::set_forced_buffer_object_usage(unsigned vbo_usage, unsigned ibo_usage) {
    // The two usages are converted separately, so one unsupported value does not refuse the call
    // or touch the other: a vbo_usage of 3 goes on as 0 while the ibo_usage beside it is converted
    // by itself.
    return kernel()->force_buffer_object_usage(Kernel::convert_buffer_object_usage(vbo_usage),
                                               Kernel::convert_buffer_object_usage(ibo_usage));
}

// ---- Plug-ins ----

int AppEngine::load_plugins_image_codec() {
    return kernel()->load_plugins_image_codec();
}
int AppEngine::unload_plugins_image_codec() {
    return kernel()->unload_plugins_image_codec();
}
int AppEngine::load_plugins_3d_loader() {
    return kernel()->load_plugins_3d_loader();
}
int AppEngine::unload_plugins_3d_loader() {
    return kernel()->unload_plugins_3d_loader();
}
int AppEngine::load_core_image_plugins() {
    // Reaches the core kernel, ksc::Kernel, whose texture manager takes these plug-ins. It is
    // spelled out because the kernel() helper used by the neighbouring rows gives the engine
    // kernel, ksl::Kernel.
    return ksc::Kernel::get()->init_texture_mgr_core_image_plugins();
}
int AppEngine::plugins_unload_all() {
    // Same kernel call as unload_all_plugins below. Both names are linked against, so a change of
    // behaviour has to be made in both rows.
    return kernel()->unload_all_plugins();
}
int AppEngine::unload_all_plugins() {
    return kernel()->unload_all_plugins();
}
int AppEngine::load_plugin(const char* file) {
    // The result is an id, not a success flag: keep it, as unload_plugin takes that id and not the
    // file name.
    return kernel()->load_plugin(file);
}
int AppEngine::unload_plugin(int id) {
    return kernel()->unload_plugin(id);
}
int AppEngine::add_dir_to_plugin_search_path(const char* dir) {
    return kernel()->add_dir_to_plugin_search_path(dir);
}
int AppEngine::initialize_all_plugins() {
    return kernel()->initialize_all_plugins();
}
int AppEngine::terminate_all_plugins() {
    return kernel()->terminate_all_plugins();
}
int AppEngine::start_all_plugins() {
    return kernel()->start_all_plugins();
}
int AppEngine::stop_all_plugins() {
    return kernel()->stop_all_plugins();
}
void AppEngine::set_load_plugin_use_seach_path_state(bool on) {
    kernel()->set_load_plugin_use_seach_path_state(on);
}
bool AppEngine::get_load_plugin_use_seach_path_state() {
    return kernel()->get_load_plugin_use_seach_path_state();
}

int AppEngine::register_plugin_filename(const char* name, const char* file) {
    // From here on the plug-in rows go through the engine core, so they answer 0 until there is
    // one, unlike the kernel rows above. The engine name comes first and the file second; both are
    // plain strings, so the compiler does not notice if they are swapped.
    return on_core(0, [&](Core3D* c) { return c->register_plugin_filename(name, file); });
}

int AppEngine::load_lua_core_plugin() {
    return on_core(0, [](Core3D* c) { return c->load_lua_core_plugin(); });
}

int AppEngine::unload_lua_core_plugin() {
    return on_core(0, [](Core3D* c) { return c->unload_lua_core_plugin(); });
}

int AppEngine::load_python_27_plugin(const char* file) {
    return on_core(0, [&](Core3D* c) { return c->load_python_27_plugin(file); });
}

int AppEngine::unload_python_27_plugin() {
    return on_core(0, [](Core3D* c) { return c->unload_python_27_plugin(); });
}

int AppEngine::load_python_37_plugin(const char* file) {
    return on_core(0, [&](Core3D* c) { return c->load_python_37_plugin(file); });
}

int AppEngine::unload_python_37_plugin() {
    return on_core(0, [](Core3D* c) { return c->unload_python_37_plugin(); });
}

int AppEngine::core3d_set_python_27_plugin_filename(const char* file) {
    return on_core(0, [&](Core3D* c) { return c->set_python_27_plugin_filename(file); });
}

int AppEngine::core3d_set_python_37_plugin_filename(const char* file) {
    return on_core(0, [&](Core3D* c) { return c->set_python_37_plugin_filename(file); });
}

int AppEngine::core3d_python_27_init(const char* text) {
    return on_core(0, [&](Core3D* c) { return c->python_27_init(text); });
}

int AppEngine::core3d_python_27_cleanup() {
    return on_core(0, [](Core3D* c) { return c->python_27_cleanup(); });
}

int AppEngine::core3d_python_37_init(const char* text) {
    return on_core(0, [&](Core3D* c) { return c->python_37_init(text); });
}

int AppEngine::core3d_python_37_cleanup() {
    return on_core(0, [](Core3D* c) { return c->python_37_cleanup(); });
}

int AppEngine::python27_set_home_dir(const char* dir) {
    // The 1 means that a core received the directory. It does not say that the directory exists or
    // that a Python host could use it.
    return on_core(0, [&](Core3D* c) {
        c->python27_set_home_dir(dir);
        return 1;
    });
}

int AppEngine::python37_set_home_dir(const char* dir) {
    return on_core(0, [&](Core3D* c) {
        c->python37_set_home_dir(dir);
        return 1;
    });
}

int AppEngine::python3_set_path(const char* path) {
    return on_core(0, [&](Core3D* c) {
        c->python3_set_path(path);
        return 1;
    });
}

int AppEngine::python_plugins_unload() {
    Core3D* c = core();
    // The host is released through the engine core, so with a host but no core this also answers
    // -1 and leaves g_python37_mod as it is. The value differs from 0 so that callers can tell
    // "nothing to unload" from an unload that answers 0.
    if (!c || !g_python37_mod) return -1;
    // When the core holds the same host, its own unload forgets both pointers: neither may dangle.
    if (c->get_python37_module() == g_python37_mod) return c->unload_python_37_plugin();
    // Reached when the global names a host other than the core's own. The pointer is copied and
    // the global cleared before the release, so whatever reads the global while the host is being
    // released finds null and not a host that is going away.
    KmodScript* host = g_python37_mod;
    g_python37_mod = nullptr;
    return c->release_scripting_plugin(host);
}

// ---- Engine windows ----

int AppEngine::core3d_create_window3d_v3(const char* renderer_file, void* display, void* native, bool worker,
                                         int shared_id, int width, int height, int color_bits, int depth_bits,
                                         const char* msaa, int gl_major, int gl_minor, bool core_profile,
                                         bool debug_profile, bool forward_compatible, bool software_renderer,
                                         bool vsync, unsigned gpu_index, create_window3d_params* params) {
    if (!core()) return 0;
    // A negative shared_id means no sharing: -1 leaves `shared` null without a lookup. Ids from 0
    // up are looked up in the kernel, so pass a negative value, not 0, to ask for an unshared
    // window.
    Window3D* shared = shared_id >= 0 ? kernel()->core3d_get_window3d(shared_id) : nullptr;
    ksc::Thread thread; // the calling thread renders the window
    // The kernel takes the arguments in another order: the shared window follows msaa, while the
    // facade has shared_id right after worker. With so many int and bool arguments in a row, a
    // slip in the order still compiles.
    return id_of(kernel()->core3d_create_window3d_v3(
        renderer_file, thread, display, native, worker, width, height, color_bits, depth_bits, msaa, shared,
        gl_major, gl_minor, core_profile, debug_profile, forward_compatible, software_renderer, vsync,
        gpu_index, params));
}

int AppEngine::core3d_create_window3d_v2(const char* renderer_file, void* display, void* native, bool worker,
                                         int shared_id, int width, int height, int color_bits, int depth_bits,
                                         const char* msaa, int gl_major, int gl_minor, bool core_profile,
                                         bool debug_profile, bool software_renderer, bool, unsigned,
                                         create_window3d_params*) {
    // The last three parameters are accepted for the callers' sake and ignored. The window is
    // created without forward compatibility, without vsync, on GPU index 0 and with no extra
    // parameters; a host that needs any of these must call v3.
    return core3d_create_window3d_v3(renderer_file, display, native, worker, shared_id, width, height,
                                     color_bits, depth_bits, msaa, gl_major, gl_minor, core_profile,
                                     debug_profile, false, software_renderer, false, 0, nullptr);
}

int AppEngine::core3d_create_window3d(void* display, void* native, bool worker, int shared_id, int width,
                                      int height, int color_bits, int depth_bits, const char* msaa,
                                      int gl_major, int gl_minor, bool core_profile, bool debug_profile,
                                      bool software_renderer) {
    // Passes a null renderer file and goes through v2 to v3, so the engine core check and the
    // shared_id rule of v3 hold here too.
    return core3d_create_window3d_v2(nullptr, display, native, worker, shared_id, width, height, color_bits,
                                     depth_bits, msaa, gl_major, gl_minor, core_profile, debug_profile,
                                     software_renderer, false, 0, nullptr);
}

int AppEngine::core3d_create_window3d_osx(void* handle) {
    ksc::Thread thread;
    // There is no engine core check at this level, unlike in v3: the kernel decides, and a null
    // window comes back as 0.
    return id_of(kernel()->core3d_create_window3d_osx(thread, handle));
}

int AppEngine::core3d_create_worker_window3d(int id) {
    ksc::Thread thread;
    return id_of(kernel()->core3d_create_worker_window3d(id, thread));
}

int AppEngine::core3d_kill_window3d(int id) {
    // Called outside on_window, so this row holds no NodeUseScope over the window while it is
    // being killed. The kernel's answer is reduced to 1 or 0.
    return kernel()->core3d_kill_window3d(window(id)) ? 1 : 0;
}

int AppEngine::core3d_connect_window3d_with_scene3d(int id, int index) {
    Core3D* c = core();
    Window3D* w = window(id);
    SceneData* data = c ? c->_get_scene_data(nullptr) : nullptr;
    // Valid indexes run from 0 to the number of window nodes less one: with two window nodes, 0
    // and 1 pass and 2 is refused. `data` is tested before the count is asked of it, so the order
    // of the conditions matters.
    if (!w || !data || index < 0 ||
        static_cast<unsigned>(index) >= data->get_num_nodes(SCENE_NODE_TYPE_WINDOW))
        return 0;
    // The cast is not checked at run time. It holds because the lookup asks for
    // SCENE_NODE_TYPE_WINDOW, so the node type and the class must be changed together.
    auto* node = static_cast<SceneNodeWindow*>(
        data->get_node_by_index(SCENE_NODE_TYPE_WINDOW, static_cast<unsigned>(index)));
    if (!node) return 0;
    w->bind_scene_node(node);
    return 1;
}

int AppEngine::core3d_set_server_window3d(int id) {
    return on_core(0, [&](Core3D* c) { return c->set_server_window3d(id); });
}

int AppEngine::core3d_cleanup_server_scene_graph() {
    return on_core(0, [](Core3D* c) { return c->cleanup_server_scene_graph(); });
}

int AppEngine::core3d_get_window3d_from_handle(void* display, void* native) {
    return id_of(kernel()->core3d_get_window3d_from_handle(display, native));
}

int AppEngine::core3d_apply_window3d_ctx(int id, bool on) {
    return kernel()->core3d_apply_window3d_ctx(id, on);
}
int AppEngine::core3d_display_window3d_framebuffer(int id) {
    return kernel()->core3d_display_window3d_framebuffer(id);
}

int AppEngine::core3d_drop_window3d_render_contex(int id, bool drop) {
    return on_window(id, [&](Core3D* c, Window3D* w) { return c->drop_win3d_ctx(w, drop); });
}

ksc::Renderer* AppEngine::core3d_get_renderer(int id) {
    return kernel()->core3d_get_renderer(id);
}
ksc::RenderWindow* AppEngine::core3d_get_render_window(int id) {
    return kernel()->core3d_get_render_window(id);
}
ksc::RendererGpu* AppEngine::core3d_get_renderer_gpu(int id) {
    return kernel()->core3d_get_renderer_gpu(id);
}
int AppEngine::core3d_init_scene3d(int id) {
    return kernel()->core3d_init_scene3d(id);
}
int AppEngine::core3d_cleanup_scene3d(int id) {
    return kernel()->core3d_cleanup_scene3d(id);
}

int AppEngine::core3d_update_window3d_scene_data(int id) {
    return on_window(id, [](Core3D* c, Window3D* w) { return c->update_window3d_scene_data(w); });
}

int AppEngine::core3d_update_window_size(int id, int width, int height) {
    // The core's call takes the id and not the window, so this row checks for a core alone: it
    // answers 1 even when no window has that id.
    return on_core(0, [&](Core3D* c) {
        c->update_window3d_size(id, width, height);
        return 1;
    });
}

int AppEngine::core3d_render_wait_screen(int id) {
    return on_window(id, [](Core3D* c, Window3D* w) { return c->render_loading_data_draw_scene(w); });
}

int AppEngine::lua_scripts_init_master_state(int id) {
    return on_window(id, [](Core3D* c, Window3D* w) { return c->lua_scripts_init_master_state(w); });
}

int AppEngine::core3d_run_scripts_init(int id) {
    return on_window(id, [](Core3D* c, Window3D* w) {
        // GL calls made by an init script need a context that is current on the calling thread, so
        // it is applied before the scripts run. The compile rows below do not do this themselves.
        w->apply_ctx(true);
        return c->render_loading_data_run_scripts_init(w);
    });
}

int AppEngine::core3d_compile_scene_window(int id) {
    return on_window(id, [](Core3D* c, Window3D* w) { return c->compile_scene_graph_window(nullptr, w); });
}

int AppEngine::core3d_compile_scene_window_v2(int id, int* failed_steps) {
    // Cleared before the window is looked up, so a missing core or window does not leave an old
    // value behind. When steps fail their numbers are summed: textures (2) and scripts (4)
    // together give 6.
    if (failed_steps) *failed_steps = 0;
    return on_window(id, [failed_steps](Core3D* c, Window3D* w) {
        return c->compile_scene_graph_window_v2(nullptr, w, failed_steps);
    });
}

int AppEngine::core3d_window3d_get_mouse_cursor_mode(int id, int* out) {
    Window3D* w = window(id);
    // Both the window and the output are needed, and on failure `out` is left unwritten. The mode
    // travels through `out` because the return value is the success flag.
    if (!w || !out) return 0;
    *out = w->get_mouse_cursor_mode();
    return 1;
}

int AppEngine::core3d_window3d_enable_mouse_control(int id, bool on) {
    return on_window(id, [&](Core3D*, Window3D* w) {
        w->set_mouse_control(on);
        return 1;
    });
}

int AppEngine::core3d_window3d_set_focus_state(int id, bool on) {
    return on_window(id, [&](Core3D*, Window3D* w) {
        w->set_focus(on);
        return 1;
    });
}

unsigned AppEngine::core3d_syphon_get_gl_texture_name(int id) {
    // The 0u makes the result type unsigned; the form of on_window without a failure value would
    // turn the texture name into an int. GL reserves 0, so it cannot be mistaken for a texture
    // made by the renderer.
    return on_window(id, 0u, [](Core3D*, Window3D* w) { return w->syphon_get_texture_name(); });
}

int AppEngine::core3d_syphon_get_gl_texture_width(int id) {
    return on_window(id, [](Core3D*, Window3D* w) { return w->syphon_get_texture_width(); });
}

int AppEngine::core3d_syphon_get_gl_texture_height(int id) {
    return on_window(id, [](Core3D*, Window3D* w) { return w->syphon_get_texture_height(); });
}

int AppEngine::core3d_syphon_blit_render_target_color_buffer(int id) {
    return on_window(id, [](Core3D*, Window3D* w) { return w->syphon_blit_render_target_color_buffer(); });
}

// ---- Frames ----

int AppEngine::core3d_render_frame_v3(int id, float dt, bool swap, bool begin_end, bool openvr) {
    return on_window(
        id, [&](Core3D* c, Window3D* w) { return c->render_frame_v3(w, dt, swap, begin_end, openvr); });
}

int AppEngine::core3d_render_frame_v2(int id, float dt, bool swap) {
    // Fixes begin_end and openvr to true. A host that does either of these itself has to call v3.
    return core3d_render_frame_v3(id, dt, swap, true, true);
}

int AppEngine::core3d_render_frame(int id, float dt) {
    // Takes the kernel's own frame path and not core3d_render_frame_v3, so a change made in the v3
    // row does not reach this one.
    return kernel()->core3d_render_frame(id, dt) ? 1 : 0;
}

int AppEngine::core3d_render_frame_begin_v2(int id, float dt, bool apply_ctx, bool begin_end, bool openvr) {
    return on_window(id, [&](Core3D* c, Window3D* w) {
        return c->render_frame_begin_v2(w, dt, apply_ctx, begin_end, openvr);
    });
}

int AppEngine::core3d_render_frame_begin(int id, float dt, bool apply_ctx) {
    // Passes true for begin_end and openvr, as core3d_render_frame_end does, so the two short
    // forms match. A host that begins a frame with other values should end it through v3 with the
    // same ones.
    return core3d_render_frame_begin_v2(id, dt, apply_ctx, true, true);
}

int AppEngine::core3d_render_frame_end_v3(int id, float dt, bool begin_end, bool swap, bool openvr) {
    // Here begin_end comes before swap, while core3d_render_frame_v3 has swap first. Both are
    // bool, so a call copied from one to the other compiles with the two exchanged.
    return on_window(
        id, [&](Core3D* c, Window3D* w) { return c->render_frame_end_v3(w, dt, begin_end, swap, openvr); });
}

int AppEngine::core3d_render_frame_end(int id, float dt) {
    // The short form asks for the buffer swap as well; to end a frame without it, call v3 with
    // swap false.
    return core3d_render_frame_end_v3(id, dt, true, true, true);
}

int AppEngine::core3d_render_frame_run_scripts_init(int id, float dt) {
    // This and the rows below let a host run the steps of a frame one by one. Each call opens and
    // closes its own NodeUseScope, so a node looked up in one step is not protected until the
    // next.
    return on_window(id, [&](Core3D* c, Window3D* w) { return c->render_frame_run_scripts_init(w, dt); });
}

int AppEngine::core3d_render_frame_live_coding_update(int id) {
    // Script updates queued by core3d_update_script are applied in this step. A host that drives
    // the steps itself must include it, or those updates stay queued.
    return on_window(id, [](Core3D* c, Window3D* w) { return c->render_frame_live_coding_update(w); });
}

int AppEngine::core3d_render_frame_run_im_scripts(int id) {
    return on_window(id, [](Core3D* c, Window3D* w) { return c->render_frame_execute_im_scripts(w); });
}

int AppEngine::core3d_render_frame_run_scripts_size(int id, float dt) {
    return on_window(id, [&](Core3D* c, Window3D* w) { return c->render_frame_run_scripts_size(w, dt); });
}

int AppEngine::core3d_render_frame_run_scripts_timer(int id) {
    // Takes no dt, unlike the size and frame steps. The row does not ask
    // core3d_render_frame_can_run_scripts_timer first; a host that wants that answer to count has
    // to ask before calling.
    return on_window(id, [](Core3D* c, Window3D* w) { return c->render_frame_run_scripts_timer(w); });
}

int AppEngine::core3d_render_frame_run_scripts_frame(int id, float dt) {
    return on_window(id, [&](Core3D* c, Window3D* w) { return c->render_frame_run_scripts_frame(w, dt); });
}

int AppEngine::core3d_render_frame_run_scripts_frame2(int id, float dt) {
    return on_window(id, [&](Core3D* c, Window3D* w) { return c->render_frame_run_scripts_frame2(w, dt); });
}

int AppEngine::core3d_render_frame_can_run_scripts_timer(int id) {
    // A 0 can also mean that the engine core or the window is missing, not just that the timer
    // scripts may not run now.
    return on_window(id, [](Core3D* c, Window3D* w) { return c->render_frame_can_run_scripts_timer(w); });
}

} // namespace ksl
