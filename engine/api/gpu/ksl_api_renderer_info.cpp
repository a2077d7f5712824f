// What a window's renderer says about itself and its GPU, the GPU measurements (memory counters,
// queries, timers) and the shadow-map passes.
#include "api/gpu/ksl_api_renderer.h"

#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_window3d.h"

#include "base/ksc_mat4.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_renderer.h"
#include "objects/ksc_camera.h"

#include <algorithm>
#include <cstring>

namespace {

using ksl::api::copy_name;
using ksl::api::renderer;

// Runs `op` with the window's renderer; 0 without one.
template <typename Op> int with_renderer(int window_id, Op op) {
    // Each entry point that goes through here reads the return code the same way: 0 when the
    // window has no renderer, otherwise whatever `op` answers. The output is written inside `op`,
    // so a caller's variable stays as it was when the renderer is missing.
    ksc::Renderer* rnd = renderer(window_id);
    if (!rnd) return 0;
    return op(rnd);
}

// As with_renderer, for the lists kept per render window.
template <typename Op> int with_render_window(int window_id, Op op) {
    ksc::Renderer* rnd = renderer(window_id);
    // The render window is looked up only once a renderer is found. Without one the pointer is
    // null as well, so the single test below covers both failures.
    ksc::RenderWindow* render_window =
        rnd ? ksl::KernelServices::get()->core3d_get_render_window(window_id) : nullptr;
    if (!render_window) return 0;
    return op(rnd, render_window);
}

// Copies a renderer string; 0 for a null buffer or a null string.
int copy_text(int window_id, char* out, const char* (ksc::Renderer::*get)()) {
    if (!out) return 0;
    // The buffer was tested above, so a null string from the renderer is turned into 0 by
    // copy_name, whose answer becomes the return code. copy_name is given no size: the caller's
    // buffer has to hold the longest name it copies.
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return copy_name(out, (rnd->*get)()); });
}

// Writes a counter; `at_least_one` turns a count below 1 (the driver has no such counter) into -1.
int write_counter(int window_id, int* out, int (ksc::Renderer::*get)(), bool at_least_one) {
    // Tested before the renderer is looked up, so a null output costs no call and the lambda can
    // write without a test of its own.
    if (!out) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        // The counter is read once and then judged. With `at_least_one`, a reading of 0 or -5 is
        // written as -1 and 2048 stays 2048; without it, 0 is written as 0. The return code is 1
        // in each of these cases, so -1 in the output is the only sign of an absent counter.
        const int value = (rnd->*get)();
        *out = at_least_one && value < 1 ? -1 : value;
        return 1;
    });
}

// The getter takes no window argument, yet the call goes through with_render_window: a window that
// has a renderer but no render window answers 0 here, where write_counter would still read its
// counter.
int write_amd_counter(int window_id, int* out, int (ksc::Renderer::*get)()) {
    if (!out) return 0;
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow*) {
        *out = (rnd->*get)();
        return 1;
    });
}

// Reads the first of the four numbers a capability holds. The other three are passed as null, so
// capability_get_4i has to go on accepting null outputs.
int first_capability_value(int window_id, const char* name, int* out) {
    if (!out) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        // Stays 0 when the capability is not registered, and the call still returns 1. A caller
        // that must tell an unregistered name from a stored 0 has to ask
        // ksl_renderer_check_capability first.
        int value = 0;
        if (rnd->capability_is_registered(name))
            rnd->capability_get_4i(name, &value, nullptr, nullptr, nullptr);
        *out = value;
        return 1;
    });
}

} // namespace

// Translates the renderer's own API number into the smaller numbering of this interface: 12 comes
// out as 2 and 5 as 3.
int ksl_renderer_get_type(int window_id, int* kind) {
    if (!kind) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        switch (rnd->get_api_type()) {
        case 1:
            *kind = 1;
            break;
        case 12:
            *kind = 2;
            break;
        case 5:
            *kind = 3;
            break;
        // For another API number `*kind` keeps the value the caller put there, while the return
        // code is still 1. A caller should set `*kind` to a value of its own first if it wants to
        // notice this.
        default:
            break;
        }
        return 1;
    });
}

// Stricter than copy_text: an empty name counts as a failure too, so 0 is returned and the buffer
// is left untouched.
int ksl_renderer_get_api_name(int window_id, char* name) {
    if (!name) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        const char* api = rnd->get_api_name();
        return api && *api ? copy_name(name, api) : 0;
    });
}

int ksl_renderer_set_current_renderer_gpu(int window_id, unsigned int gpu_index) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        // An index without a GPU returns 0 before anything is set, so the current GPU remains the
        // one chosen earlier.
        ksc::RendererGpu* gpu = rnd->renderer_gpu_get_by_index(gpu_index);
        if (!gpu) return 0;
        rnd->renderer_gpu_set_current(gpu);
        return 1;
    });
}

// The counterpart of the setter above: the index written here is the GPU's own getindex(), and it
// is left unwritten when no GPU is current.
int ksl_renderer_get_current_renderer_gpu(int window_id, unsigned int* gpu_index) {
    if (!gpu_index) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        ksc::RendererGpu* gpu = rnd->renderer_gpu_get_current();
        if (!gpu) return 0;
        *gpu_index = gpu->getindex();
        return 1;
    });
}

// The virtual-screen calls consult no window or renderer. The two getters zero a given output
// before returning 0, so a caller that ignores the return code still reads a defined number.
int ksl_renderer_get_virtual_screen(int, int* screen) {
    if (screen) *screen = 0;
    return 0;
}

int ksl_renderer_get_num_virtual_screens(int, int* count) {
    if (count) *count = 0;
    return 0;
}

int ksl_renderer_set_virtual_screen(int, int) {
    return 0;
}

int ksl_renderer_update_virtual_screen_ctx(int) {
    return 0;
}

int ksl_renderer_get_api_version(int window_id, char* out) {
    return copy_text(window_id, out, &ksc::Renderer::get_api_version);
}

// Not routed through copy_text because the return code differs: a renderer without a model string
// still gives 1 and leaves the buffer as it was. Callers should put an empty string in it
// beforehand.
int ksl_renderer_get_renderer_model(int window_id, char* out) {
    if (!out) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        if (const char* model = rnd->get_renderer_model()) copy_name(out, model);
        return 1;
    });
}

int ksl_renderer_get_renderer_vendor(int window_id, char* out) {
    return copy_text(window_id, out, &ksc::Renderer::get_renderer_vendor);
}

int ksl_renderer_get_shading_language_version(int window_id, char* out) {
    return copy_text(window_id, out, &ksc::Renderer::get_shading_language_version);
}

// 0 has two meanings here, a renderer that is not OpenGL ES and a window without a renderer.
int ksl_renderer_is_opengl_es(int window_id) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return rnd->is_opengl_es() ? 1 : 0; });
}

int ksl_renderer_get_api_version_major(int window_id, int* out) {
    if (!out) return 0;
    // The comma expression assigns first and then yields 1, which makes the lambda's answer the
    // return code and not the version number. The same form is used below for renderer calls whose
    // own result is not wanted.
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return *out = rnd->get_api_version_major(), 1; });
}

int ksl_renderer_get_api_version_minor(int window_id, int* out) {
    if (!out) return 0;
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return *out = rnd->get_api_version_minor(), 1; });
}

int ksl_renderer_get_num_opengl_extensions(int window_id, unsigned int* count) {
    if (!count) return 0;
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        // A negative count is held to 0 before the cast: -1 would otherwise become 4294967295, and
        // a caller looping up to the count would run far past the list.
        const int n = rnd->get_num_opengl_extensions(rw);
        *count = n > 0 ? static_cast<unsigned int>(n) : 0u;
        return 1;
    });
}

// The index goes to the renderer as given. A null string for it comes back as 0 through copy_name,
// which is also the answer without a render window.
int ksl_renderer_get_opengl_extension(int window_id, unsigned int index, char* out) {
    if (!out) return 0;
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return copy_name(out, rnd->get_opengl_extension(rw, index));
    });
}

// The return code and `*present` answer different questions. 1 with `*present` 0 means that the
// extension was looked for and not found; 0 means that no lookup took place and `*present` was not
// written.
int ksl_renderer_check_opengl_extension(int window_id, const char* name, int* present) {
    if (!name || !present) return 0;
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        *present = rnd->check_opengl_extension(rw, name) ? 1 : 0;
        return 1;
    });
}

// The count itself is the return value, so 0 stands both for an empty list and for a missing
// renderer or render window. The client count below works the same way. Each count belongs to its
// own list: server indexes go to the server getter, client indexes to the client getter.
int ksl_renderer_glx_get_server_num_extensions(int window_id) {
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return rnd->glx_get_server_num_extensions(rw);
    });
}

int ksl_renderer_glx_get_client_num_extensions(int window_id) {
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return rnd->glx_get_client_num_extensions(rw);
    });
}

int ksl_renderer_glx_get_server_extension(int window_id, unsigned int index, char* out) {
    if (!out) return 0;
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return copy_name(out, rnd->glx_get_server_extension(rw, index));
    });
}

int ksl_renderer_glx_get_client_extension(int window_id, unsigned int index, char* out) {
    if (!out) return 0;
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return copy_name(out, rnd->glx_get_client_extension(rw, index));
    });
}

int ksl_renderer_glx_get_renderer_info_int(int window_id, int kind) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        // Starts at 0 so that a kind for which the renderer writes nothing still gives a defined
        // answer. As the value is returned directly, a real 0 looks the same as a window without a
        // renderer.
        int value = 0;
        rnd->glx_get_renderer_info_int(kind, &value);
        return value;
    });
}

int ksl_renderer_glx_get_renderer_info_str(int window_id, int kind, char* out) {
    if (!out) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        // The renderer writes into a zeroed local buffer instead of the caller's. If it writes
        // nothing, the text is empty and the copy below is skipped.
        char text[ksl::api::NAME_BUFFER_SIZE] = {};
        rnd->glx_get_renderer_info_str(kind, text);
        // Ends the text at the longest length a name may have, so copy_name finds a terminator
        // even if the renderer filled the buffer up to that point.
        text[ksl::api::NAME_MAX_CHARS] = '\0';
        // With an empty text the caller's buffer keeps its old content although the call returns
        // 1.
        if (*text) copy_name(out, text);
        return 1;
    });
}

// A return code of 1 says that the error state was read, not that there was no error; the error
// code is in `*error`.
int ksl_renderer_get_opengl_error(int window_id, int* error) {
    if (!error) return 0;
    return with_renderer(
        window_id, [&](ksc::Renderer* rnd) { return *error = rnd->get_opengl_error(false, nullptr), 1; });
}

int ksl_renderer_get_opengl_error_code_str(int window_id, int code, char* out, unsigned int size) {
    // Size 0 has to be refused here: size - 1 below is unsigned and would wrap to 4294967295, and
    // there would be no room even for the terminator.
    if (!out || size == 0) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        const char* name = rnd->opengl_error_code_to_str(code);
        if (!name) name = "";
        // Keeps one byte for the terminator. With size 8 and the 15 characters of
        // "GL_INVALID_ENUM", n is min(15, 7) = 7, so "GL_INVA" is copied and the terminator goes
        // to out[7]. A code without a name gives n = 0 and an empty string.
        const size_t n = std::min<size_t>(strlen(name), size - 1);
        memcpy(out, name, n);
        out[n] = '\0';
        return 1;
    });
}

int ksl_renderer_get_num_capabilities(int window_id, unsigned int* count) {
    if (!count) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        // The same guard as for the extension count: a negative number is written as 0 instead of
        // wrapping to a huge unsigned one.
        const int n = rnd->capability_get_num();
        *count = n > 0 ? static_cast<unsigned int>(n) : 0u;
        return 1;
    });
}

int ksl_renderer_get_capability_name(int window_id, unsigned int index, char* out) {
    if (!out) return 0;
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return copy_name(out, rnd->capability_get_name(index)); });
}

// 0 covers a null name, a missing renderer and an unregistered capability alike.
int ksl_renderer_check_capability(int window_id, const char* name) {
    if (!name) return 0;
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return rnd->capability_is_registered(name) ? 1 : 0; });
}

// The four outputs are handed on untested and the renderer's own answer is the return code.
// first_capability_value relies on null being accepted for outputs that are not wanted.
int ksl_renderer_get_capability_4i(int window_id, const char* name, int* x, int* y, int* z, int* w) {
    if (!name) return 0;
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return rnd->capability_get_4i(name, x, y, z, w); });
}

// Reads the number from the capability table and does not query OpenGL here, so the result is 0
// with return code 1 as long as the renderer has not registered this name.
int ksl_renderer_get_max_subroutines(int window_id, int* out) {
    return first_capability_value(window_id, "GL_MAX_SUBROUTINES", out);
}

int ksl_renderer_get_max_vertex_attribs(int window_id, int* out) {
    return first_capability_value(window_id, "GL_MAX_VERTEX_ATTRIBS", out);
}

// The three gl_get calls hand the outputs straight to the renderer and drop any result. Their 1
// only says that a renderer was there, not that OpenGL knew `pname`.
int ksl_renderer_gl_get_integerv_1i(int window_id, int pname, int* out) {
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return rnd->gl_get_integerv_1i(pname, out), 1; });
}

int ksl_renderer_gl_get_integerv_4i(int window_id, int pname, int* x, int* y, int* z, int* w) {
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return rnd->gl_get_integerv_4i(pname, x, y, z, w), 1; });
}

int ksl_renderer_gl_get_integeri_1i(int window_id, int pname, int index, int* out) {
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return rnd->gl_get_integeri_1i(pname, index, out), 1; });
}

// The only one of the four NV counters that passes false: a reading of 0 is reported as 0 here,
// while the three below turn it into -1.
int ksl_renderer_get_gpu_memory_dedicated_vidmem_kb_nv(int window_id, int* out) {
    return write_counter(window_id, out, &ksc::Renderer::get_gpu_memory_dedicated_vidmem_kb_nv, false);
}

int ksl_renderer_get_gpu_memory_total_available_kb_nv(int window_id, int* out) {
    return write_counter(window_id, out, &ksc::Renderer::get_gpu_memory_total_available_kb_nv, true);
}

int ksl_renderer_get_gpu_memory_current_available_kb_nv(int window_id, int* out) {
    return write_counter(window_id, out, &ksc::Renderer::get_gpu_memory_current_available_kb_nv, true);
}

int ksl_renderer_get_gpu_memory_usage_kb_nv(int window_id, int* out) {
    return write_counter(window_id, out, &ksc::Renderer::get_gpu_memory_usage_kb_nv, true);
}

// The AMD counters below that go through write_amd_counter write the reading unchanged. The -1
// mark of the NV counters does not exist for them, so callers cannot share one test for an absent
// counter.
int ksl_renderer_get_gpu_total_physical_memory_kb_amd(int window_id, int* out) {
    return write_amd_counter(window_id, out, &ksc::Renderer::get_gpu_total_physical_memory_amd);
}

int ksl_renderer_get_gpu_free_texture_memory_kb_amd(int window_id, int* out) {
    return write_amd_counter(window_id, out, &ksc::Renderer::get_gpu_free_texture_memory_amd);
}

int ksl_renderer_get_gpu_free_vbo_memory_kb_amd(int window_id, int* out) {
    return write_amd_counter(window_id, out, &ksc::Renderer::get_gpu_free_vbo_memory_amd);
}

int ksl_renderer_get_gpu_free_renderbuffer_memory_kb_amd(int window_id, int* out) {
    return write_amd_counter(window_id, out, &ksc::Renderer::get_gpu_free_renderbuffer_memory_amd);
}

int ksl_renderer_get_gpu_memory_usage_kb_amd(int window_id, int* out) {
    return write_amd_counter(window_id, out, &ksc::Renderer::get_gpu_memory_usage_kb_amd);
}

// Needs only a renderer, unlike the AMD memory counters above, so it can answer for a window that
// has no render window.
int ksl_renderer_get_num_gpus_amd(int window_id, unsigned int* out) {
    if (!out) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        *out = static_cast<unsigned int>(rnd->get_num_gpus_amd());
        return 1;
    });
}

int ksl_renderer_get_gpu_memory_total_available_kb_amd(int window_id, unsigned int gpu, unsigned int* out) {
    if (!out) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        *out = static_cast<unsigned int>(rnd->get_gpu_memory_total_available_kb_amd(gpu));
        return 1;
    });
}

// The number written here is the handle the other query calls take. The order is create, start,
// stop, wait until available, get, and finally kill, after which the handle must not be used
// again.
int ksl_renderer_query_create(int window_id, unsigned int* query) {
    if (!query) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return *query = rnd->query_create(), 1; });
}

int ksl_renderer_query_kill(int window_id, unsigned int query) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return rnd->query_kill(query), 1; });
}

// The return code is the renderer's own answer, not a fixed 1 as in create and kill, so a refused
// start can be seen by the caller.
int ksl_renderer_query_start(int window_id, unsigned int query, const char* target_name) {
    if (!target_name) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return rnd->query_start(query, target_name); });
}

// Takes the target name again because OpenGL ends a query by its target, not by its handle; it
// should be the name given to the start.
int ksl_renderer_query_stop(int window_id, unsigned int query, const char* target_name) {
    if (!target_name) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return rnd->query_stop(query, target_name); });
}

// The GPU finishes a query some time after it was stopped. Polling here before
// ksl_renderer_query_get matters because in OpenGL asking for a result that is not ready makes the
// CPU wait. The return code only says that the question was asked.
int ksl_renderer_query_is_available(int window_id, unsigned int query, bool* available) {
    if (!available) return 0;
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return *available = rnd->query_is_available(query), 1; });
}

// The result is handed over as an int, so it can carry values up to 2147483647.
int ksl_renderer_query_get(int window_id, unsigned int query, int* result) {
    if (!result) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        *result = static_cast<int>(rnd->query_get(query));
        return 1;
    });
}

// Writes the handle that the stop and the read need; both take it by value, so the caller has to
// keep it until the time has been read.
int ksl_renderer_gpu_timer_start(int window_id, unsigned int* timer) {
    if (!timer) return 0;
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return *timer = rnd->gpu_timer_begin(), 1; });
}

int ksl_renderer_gpu_timer_stop(int window_id, unsigned int timer) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) { return rnd->gpu_timer_end(timer), 1; });
}

int ksl_renderer_gpu_timer_read(int window_id, unsigned int timer, unsigned int* nanoseconds) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        // The timer is read even when no output is given; a null pointer only skips the write. An
        // unsigned 32-bit count of nanoseconds reaches 4294967295, so the longest span it can
        // express is about 4.29 seconds.
        const unsigned int elapsed = rnd->gpu_timer_read(timer);
        if (nanoseconds) *nanoseconds = elapsed;
        return 1;
    });
}

int ksl_renderer_conservative_rasterization_get_properties_nv(int window_id, int* x_bits, int* y_bits,
                                                              int* max_bias_bits) {
    // The outputs are not tested here but passed to the renderer as they are, and 1 is returned
    // whatever it reports about the extension.
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        return rnd->conservative_rasterization_get_properties_nv(x_bits, y_bits, max_bias_bits), 1;
    });
}

int ksl_renderer_conservative_rasterization_set_sub_pixel_precision_bias_nv(int window_id, int x_bits,
                                                                            int y_bits) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        return rnd->conservative_rasterization_set_sub_pixel_precision_bias_nv(x_bits, y_bits), 1;
    });
}

int ksl_renderer_shader_thread_group_get_properties_nv(int window_id, int* warp_size, int* warps_per_sm,
                                                       int* sm_count) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        return rnd->shader_thread_group_get_properties_nv(warp_size, warps_per_sm, sm_count), 1;
    });
}

int ksl_renderer_shadow_mapping_prepare_light_pass(int window_id, int rt_id, unsigned int texture_unit,
                                                   int light_camera_id, int gpu_program_id) {
    return with_renderer(window_id, [&](ksc::Renderer* rnd) {
        ksc::GpuRenderTarget* target = rnd->gpu_render_target_get(rt_id);
        // An id that is no render target is reported, but the pass is still prepared, with a null
        // target. The return code therefore does not tell the two cases apart.
        if (!target) ksl::api::say_other_kind(ksl::api::window(window_id), rt_id, "render_target");
        auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(window_id, light_camera_id));
        auto* program = static_cast<ksc::GpuProgram*>(ksl::api::find_gpu_program(window_id, gpu_program_id));
        // Both matrices keep their default-constructed value when the light camera id finds
        // nothing. They are copied out of the camera here, so moving the camera later does not
        // alter the pass already prepared.
        ksc::mat4 projection;
        ksc::mat4 view;
        if (camera) {
            projection = camera->get_projection_matrix();
            view = camera->get_view_matrix();
        }
        // The program is optional in the same way as the camera: an id that finds none is passed
        // on as null.
        rnd->shadow_mapping_prepare_light_pass(target, texture_unit, projection, view,
                                               program ? program->get_data_ptr() : nullptr);
        return 1;
    });
}

// Closes the pass opened by ksl_renderer_shadow_mapping_prepare_light_pass and takes the same
// render target id and texture unit.
int ksl_renderer_shadow_mapping_finish_light_pass(int window_id, int rt_id, unsigned int texture_unit) {
    with_renderer(window_id, [&](ksc::Renderer* rnd) {
        ksc::GpuRenderTarget* target = rnd->gpu_render_target_get(rt_id);
        if (!target) ksl::api::say_other_kind(ksl::api::window(window_id), rt_id, "render_target");
        return rnd->shadow_mapping_finish_light_pass(target, texture_unit), 1;
    });
    // The answer of with_renderer is dropped, so this returns 1 even for a window without a
    // renderer. Use the return code of the prepare call to find out whether there was one.
    return 1;
}

// Enable and disable change renderer state that outlasts the call, so each enable needs its
// disable once the depth pass has been drawn. The v2 pair additionally hands `cull` to the
// renderer without interpreting it.
int ksl_renderer_shadow_mapping_enable_zpass_states(int window_id) {
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return rnd->shadow_mapping_enable_zpass_states(), 1; });
}

int ksl_renderer_shadow_mapping_disable_zpass_states(int window_id) {
    return with_renderer(window_id,
                         [&](ksc::Renderer* rnd) { return rnd->shadow_mapping_disable_zpass_states(), 1; });
}

int ksl_renderer_shadow_mapping_enable_zpass_states_v2(int window_id, int cull) {
    return with_renderer(
        window_id, [&](ksc::Renderer* rnd) { return rnd->shadow_mapping_enable_zpass_states_v2(cull), 1; });
}

int ksl_renderer_shadow_mapping_disable_zpass_states_v2(int window_id, int cull) {
    return with_renderer(
        window_id, [&](ksc::Renderer* rnd) { return rnd->shadow_mapping_disable_zpass_states_v2(cull), 1; });
}

namespace {

// Runs `op` with the window's renderer and its GPU of that index; 0 without either or for a null name.
template <typename R, typename Op>
R with_renderer_gpu(int window_id, unsigned int gpu_index, const char* name, Op op) {
    // A null name is treated like a missing renderer, and a missing renderer gives a null GPU, so
    // the one test of `gpu` below covers all three failures.
    ksc::Renderer* rnd = name ? renderer(window_id) : nullptr;
    // The GPU is chosen by the caller's index, independent of the one made current with
    // ksl_renderer_set_current_renderer_gpu, so GPUs can be compared without switching.
    ksc::RendererGpu* gpu = rnd ? rnd->renderer_gpu_get_by_index(gpu_index) : nullptr;
    // R is named by the caller, since it cannot be deduced from the arguments; the failure value
    // is then a zero of the right type, such as 0.0f for the float limits.
    if (!gpu) return R(0);
    return op(rnd, gpu);
}

// A property answered as one value, written when the output is given; 1 when the answer is not 0.
template <typename T, typename Get>
int gpu_property(int window_id, unsigned int gpu_index, const char* property, T* value, Get get) {
    return with_renderer_gpu<int>(window_id, gpu_index, property,
                                  [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                                      // The answer is converted to the type of the output, so the
                                      // u64 property keeps its 64 bits while the return code stays
                                      // a plain int. An answer of 32 writes 32 and returns 1; an
                                      // answer of 0 writes 0 and returns 0. Without a GPU or a
                                      // name nothing is written, so 0 with an unchanged output
                                      // means that the property was never asked for.
                                      const T answer = static_cast<T>(get(rnd, gpu));
                                      if (value) *value = answer;
                                      return answer != 0 ? 1 : 0;
                                  });
}

} // namespace

// The renderer's answer is passed on unchanged, and 0 is also what a missing GPU or a null feature
// name gives.
int ksl_renderer_vk_get_feature_state(int window_id, unsigned int gpu_index, const char* feature) {
    return with_renderer_gpu<int>(window_id, gpu_index, feature,
                                  [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                                      return rnd->vk_renderer_gpu_get_feature_state(gpu, feature);
                                  });
}

// The limit is the return value itself, so there is no separate error code: 0 may be a real limit
// or a failed lookup. The float version below behaves the same.
unsigned int ksl_renderer_vk_gpu_get_limit_ui32(int window_id, unsigned int gpu_index, const char* limit) {
    return with_renderer_gpu<unsigned int>(window_id, gpu_index, limit,
                                           [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                                               return rnd->vk_renderer_gpu_get_limit_ui32(gpu, limit);
                                           });
}

float ksl_renderer_vk_gpu_get_limit_f32(int window_id, unsigned int gpu_index, const char* limit) {
    return with_renderer_gpu<float>(window_id, gpu_index, limit,
                                    [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                                        return rnd->vk_renderer_gpu_get_limit_f32(gpu, limit);
                                    });
}

int ksl_renderer_vk_gpu_get_limit_4ui32(int window_id, unsigned int gpu_index, const char* limit,
                                        unsigned int* values) {
    // Tested here because with_renderer_gpu checks only the name. `values` must have room for four
    // numbers, and the return code is the renderer's own.
    if (!values) return 0;
    return with_renderer_gpu<int>(window_id, gpu_index, limit,
                                  [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                                      return rnd->vk_renderer_gpu_get_limit_4ui32(gpu, limit, values);
                                  });
}

int ksl_renderer_vk_gpu_get_limit_4f32(int window_id, unsigned int gpu_index, const char* limit,
                                       float* values) {
    if (!values) return 0;
    return with_renderer_gpu<int>(window_id, gpu_index, limit,
                                  [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                                      return rnd->vk_renderer_gpu_get_limit_4f32(gpu, limit, values);
                                  });
}

int ksl_renderer_vk_mesh_shader_get_property_value_nv(int window_id, unsigned int gpu_index,
                                                      const char* property, unsigned int* x, unsigned int* y,
                                                      unsigned int* z) {
    // The renderer answers with a single number, which goes to `x`. The other two are cleared
    // before the lookup, so they read 0 even when there is no GPU, whereas `x` is then left
    // unwritten.
    if (y) *y = 0;
    if (z) *z = 0;
    return gpu_property(window_id, gpu_index, property, x, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
        return rnd->vk_renderer_gpu_get_mesh_shader_properties_nv(gpu, property);
    });
}

// This and the property getters below differ only in the renderer operation they name; the rules
// for the output and the return code are those of gpu_property.
int ksl_renderer_vk_raytracing_get_property_value_nv(int window_id, unsigned int gpu_index,
                                                     const char* property, unsigned int* value) {
    return gpu_property(window_id, gpu_index, property, value,
                        [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                            return rnd->vk_raytracing_get_property_value_nv(gpu, property);
                        });
}

int ksl_renderer_vk_raytracing_pipeline_get_property_value_u32(int window_id, unsigned int gpu_index,
                                                               const char* property, unsigned int* value) {
    return gpu_property(window_id, gpu_index, property, value,
                        [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                            return rnd->vk_raytracing_pipeline_get_property_value_khr_u32(gpu, property);
                        });
}

int ksl_renderer_vk_raytracing_acceleration_structure_get_property_value_u32(int window_id,
                                                                             unsigned int gpu_index,
                                                                             const char* property,
                                                                             unsigned int* value) {
    return gpu_property(
        window_id, gpu_index, property, value, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
            return rnd->vk_raytracing_acceleration_structure_get_property_value_khr_u32(gpu, property);
        });
}

int ksl_renderer_vk_raytracing_acceleration_structure_get_property_value_u64(int window_id,
                                                                             unsigned int gpu_index,
                                                                             const char* property,
                                                                             unsigned long long* value) {
    // The 64-bit output type makes gpu_property work in unsigned long long, so sizes and counts
    // above 4294967295 arrive whole.
    return gpu_property(
        window_id, gpu_index, property, value, [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
            return rnd->vk_raytracing_acceleration_structure_get_property_value_khr_u64(gpu, property);
        });
}

int ksl_renderer_vk_shader_core_properties_amd_get_value(int window_id, unsigned int gpu_index,
                                                         const char* property, unsigned int* value) {
    return gpu_property(window_id, gpu_index, property, value,
                        [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                            return rnd->vk_shader_core_properties_amd_get_value(gpu, property);
                        });
}

// 0 means either that the GPU lacks the extension or that there was no such GPU to ask; check the
// index first where the difference matters.
int ksl_renderer_vk_gpu_is_extension_supported(int window_id, unsigned int gpu_index, const char* extension) {
    return with_renderer_gpu<int>(window_id, gpu_index, extension,
                                  [&](ksc::Renderer* rnd, ksc::RendererGpu* gpu) {
                                      return rnd->vk_gpu_is_extension_supported(gpu, extension) ? 1 : 0;
                                  });
}
