// The renderer calls of the scripting API. The one-line forwarders are generated from
// ksl_api_renderer_calls.inc; what takes more than one renderer operation is written out below.
#include "api/gpu/ksl_api_renderer.h"

#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_window3d.h"

#include "objects/ksc_camera.h"
#include "base/ksc_limits.h"
#include "base/ksc_mat4.h"
#include "base/ksc_node.h"
#include "objects/ksc_object.h"
#include "gpu/ksc_renderer.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads v[0] to v[3] with no null or length test, so the caller must already hold a pointer to at
// least four floats.
ksc::vec4 vec4_of(const float* v) {
    return ksc::vec4(v[0], v[1], v[2], v[3]);
}

// The two setters come before the single apply, so face and switch are both in place when the
// state is applied. The face is set even when `on` is false.
void apply_culling(ksc::Renderer* rnd, ksc::RENDERER_POLYGON_FACE face, bool on) {
    rnd->rasterizer_set_cull_face(face);
    rnd->rasterizer_set_cull_state(on);
    rnd->rasterizer_apply_state();
}

// One mode goes to front and back faces together; the setter needs the apply call after it, as in
// apply_culling.
void apply_polygon_mode(ksc::Renderer* rnd, ksc::RENDERER_POLYGON_MODE mode) {
    rnd->rasterizer_set_polygon_mode(ksc::RENDERER_POLYGON_FACE_FRONT_AND_BACK, mode);
    rnd->rasterizer_apply_state();
}

// Prefix tests over the keyword's own length, first match wins: "alpha10" is "alpha1".
struct NamedBlending {
    // Must not be empty: a comparison over zero characters matches every mode and would hide all
    // rows below.
    const char* keyword;
    ksc::RENDERER_BLEND_FACTOR source;
    ksc::RENDERER_BLEND_FACTOR destination;
};

// Row order decides when one keyword begins with another: a row "alpha10" placed after "alpha1"
// would never be reached. None of the present keywords is a prefix of another.
const NamedBlending kNamedBlendings[] = {
    {"additive", ksc::RENDERER_BLEND_ONE, ksc::RENDERER_BLEND_ONE},
    {"multiplicative", ksc::RENDERER_BLEND_DST_COLOR, ksc::RENDERER_BLEND_ZERO},
    {"alpha1", ksc::RENDERER_BLEND_SRC_ALPHA, ksc::RENDERER_BLEND_ONE},
    {"alpha2", ksc::RENDERER_BLEND_SRC_ALPHA, ksc::RENDERER_BLEND_ONE_MINUS_SRC_ALPHA},
};

// The fixed-function matrices: projection and view from the camera (each when asked), the object's
// absolute transform after the view.
void load_fixed_matrices(ksc::Renderer* rnd, ksc::Camera* camera, bool projection, bool view,
                         ksc::Object* object) {
    // A null pointer stands for a matrix that was not asked for or has no camera to come from.
    float* projection_matrix = camera && projection ? camera->get_projection_matrix_float_ptr() : nullptr;
    float* view_matrix = camera && view ? camera->get_view_matrix_float_ptr() : nullptr;
    // Declared outside the `if` because model_view_matrix may point to its data until the load
    // call below; inside the block it would be gone by then.
    ksc::mat4 model_view;
    float* model_view_matrix = view_matrix;
    if (object) {
        // The factor order matters, since matrix products do not commute: view on the left, world
        // transform on the right. Without a view the world transform stands alone, and without an
        // object the view pointer set above is kept.
        model_view = view_matrix ? ksc::mat4(view_matrix) * object->get_absolute_transform()
                                 : object->get_absolute_transform();
        model_view_matrix = model_view.ptr();
    }
    rnd->gl2_matrix_load(projection_matrix, model_view_matrix, nullptr, nullptr);
}

// A raw draw of the bound arrays runs `count` vertices for each instance (fewer than 1 instance
// count as 1); the engine does not know the buffers a script bound, so it holds the total to
// DRAW_MAX_VERTICES, with an error line naming the call.
bool draw_allowed(const char* call, unsigned int count, int instances = 1) {
    // Testing for more than 1 before the cast keeps a negative count from turning into a huge
    // unsigned one. Both factors are 64-bit, so the product cannot wrap: 3,000,000,000 vertices
    // times 4 instances gives 12,000,000,000, where 32 bits would leave 3,410,065,408 and
    // understate the draw.
    const uint64_t runs = instances > 1 ? uint64_t(instances) : 1;
    return ksc::count_allowed(call, "vertices", uint64_t(count) * runs, ksc::DRAW_MAX_VERTICES);
}

} // namespace

// The header expands the same list into prototypes, so one row yields both declaration and body. A
// row writes `params` in parentheses, which carries its commas through as one argument;
// KSL_API_PARAMS then strips them: (int x, int y) becomes int window_id, int x, int y. `call` is
// pasted in as a statement and sees `rnd` and the parameters by name, so renaming `rnd` here
// breaks rows that use it.
#define KSL_RENDERER_CALL(name, params, call)                                                                \
    int name(int window_id, KSL_API_PARAMS params) {                                                         \
        ksc::Renderer* rnd = ksl::api::renderer(window_id);                                                  \
        if (!rnd) return 0;                                                                                  \
        call;                                                                                                \
        return 1;                                                                                            \
    }
// `call` is pasted into both functions, so it must not mention window_id, which the _ptr form does
// not have. That form goes through live_renderer instead of casting the handle directly, and gives
// 0 when no renderer comes back.
#define KSL_RENDERER_CALL_PTR(name, params, call)                                                            \
    KSL_RENDERER_CALL(name, params, call)                                                                    \
    int name##_ptr(void* renderer, KSL_API_PARAMS params) {                                                  \
        ksc::Renderer* rnd = ksl::api::live_renderer(renderer);                                              \
        if (!rnd) return 0;                                                                                  \
        call;                                                                                                \
        return 1;                                                                                            \
    }
// A separate form for calls without parameters, because an empty list in KSL_RENDERER_CALL would
// leave a comma after window_id.
#define KSL_RENDERER_CALL0(name, call)                                                                       \
    int name(int window_id) {                                                                                \
        ksc::Renderer* rnd = ksl::api::renderer(window_id);                                                  \
        if (!rnd) return 0;                                                                                  \
        call;                                                                                                \
        return 1;                                                                                            \
    }
#define KSL_RENDERER_CALL0_PTR(name, call)                                                                   \
    KSL_RENDERER_CALL0(name, call)                                                                           \
    int name##_ptr(void* renderer) {                                                                         \
        ksc::Renderer* rnd = ksl::api::live_renderer(renderer);                                              \
        if (!rnd) return 0;                                                                                  \
        call;                                                                                                \
        return 1;                                                                                            \
    }
// `needed` is tested before the renderer is looked up, so it can use the parameters but not `rnd`.
// When it is false, `call` never runs and a null array is not read.
#define KSL_RENDERER_CALL_NEEDS(name, params, needed, call)                                                  \
    int name(int window_id, KSL_API_PARAMS params) {                                                         \
        if (!(needed)) return 0;                                                                             \
        ksc::Renderer* rnd = ksl::api::renderer(window_id);                                                  \
        if (!rnd) return 0;                                                                                  \
        call;                                                                                                \
        return 1;                                                                                            \
    }
#include "api/gpu/ksl_api_renderer_calls.inc"

namespace {

// Runs `op` with the window's renderer and render window; 0 without either.
template <typename Op> int with_render_window(int window_id, Op op) {
    ksc::RenderWindow* render_window = ksl::KernelServices::get()->core3d_get_render_window(window_id);
    ksc::Renderer* rnd = ksl::api::renderer(window_id);
    if (!render_window || !rnd) return 0;
    // The answer is whatever `op` returns, so 0 can also come from the renderer itself and not
    // only from a missing window.
    return op(rnd, render_window);
}

} // namespace

int KSL_C_Renderer_SetVsync(int window_id, bool on) {
    // The lambda runs before with_render_window returns, so capturing the parameters by reference
    // cannot outlive them.
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return rnd->render_window_vsync(rw, on);
    });
}

// Without a window or renderer the lambda does not run and `*interval` is left unwritten.
int ksl_renderer_get_vsync(int window_id, int* interval) {
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return rnd->render_window_get_vsync(rw, interval);
    });
}

int ksl_c_renderer_delay_before_swap_nv(int window_id, float seconds) {
    return with_render_window(window_id, [&](ksc::Renderer* rnd, ksc::RenderWindow* rw) {
        return rnd->render_window_opengl_delay_before_swap(rw, seconds);
    });
}

int ksl_renderer_display_progress_bar(int window_id, float percent) {
    ksl::Window3D* window = ksl::api::window(window_id);
    ksc::Renderer* rnd = window ? window->get_renderer() : nullptr;
    if (!rnd) return 0;
    // The window's context is applied before the first renderer call, as the clears below must
    // land in this window.
    window->apply_ctx(true);
    const int width = window->get_width();
    const int height = window->get_height();
    rnd->set_viewport(nullptr, 0, 0, width, height);
    rnd->clear_color_buffer(0.0f, 0.0f, 0.0f, 1.0f);
    // Percents past 0 and 100 (NaN too) fill nothing or all: the width stays an int.
    const float share = percent > 0.0f ? std::min(percent, 100.0f) : 0.0f;
    // For width 800 and 25 percent this is 800 * 25 / 100 = 200 pixels; the cast drops any
    // fraction.
    const int bar_width = static_cast<int>(static_cast<float>(width) * share / 100.0f);
    // Centres the 20-pixel bar: height 600 gives 290, so it covers rows 290 to 309. Below a height
    // of 20 the value is negative.
    const int bar_y = height / 2 - 10;
    // The bar is a second clear confined by the scissor rectangle, which needs no shader or vertex
    // data. A viewport alone does not limit a clear, so without the scissor the whole window would
    // turn red.
    rnd->set_scissor_state(true);
    rnd->set_viewport_scissor(nullptr, 0, bar_y, bar_width, 20);
    rnd->clear_color_buffer(1.0f, 0.0f, 0.0f, 1.0f);
    // Switched off again, or later clears and draws would stay confined to the bar.
    rnd->set_scissor_state(false);
    window->display_framebuffer();
    return 1;
}

int ksl_renderer_set_clip_control(int window_id, const char* origin, const char* depth_mode) {
    // Checked first because strcmp must not be given a null pointer.
    if (!origin || !depth_mode) return 0;
    ksc::Renderer* rnd = ksl::api::renderer(window_id);
    if (!rnd) return 0;
    // The two choices are independent and case-sensitive. A misspelt word is not an error:
    // "origin_upper_left" selects the lower-left origin and the call still answers 1.
    rnd->set_clip_control(strcmp(origin, "ORIGIN_UPPER_LEFT") == 0 ? ksc::RENDERER_CLIP_CONTROL_UPPER_LEFT
                                                                   : ksc::RENDERER_CLIP_CONTROL_LOWER_LEFT,
                          strcmp(depth_mode, "DEPTH_MODE_ZERO_TO_ONE") == 0
                              ? ksc::RENDERER_CLIP_CONTROL_ZERO_TO_ONE
                              : ksc::RENDERER_CLIP_CONTROL_NEGATIVE_ONE_TO_ONE);
    return 1;
}

int ksl_renderer_do_blending(int window_id, const char* mode) {
    if (!mode) return 0;
    ksc::Renderer* rnd = ksl::api::renderer(window_id);
    if (!rnd) return 0;
    // Done before the mode is examined, so an unknown mode leaves blending on with the factors set
    // earlier.
    rnd->set_blend_state(true);
    // Needs its own branch, since an empty mode matches no keyword in the table.
    if (!*mode) {
        rnd->set_blend_factors(ksc::RENDERER_BLEND_ONE, ksc::RENDERER_BLEND_ONE);
        return 1;
    }
    for (const NamedBlending& named : kNamedBlendings) {
        // Only the keyword's length is compared, so "additive_soft" matches "additive" while "add"
        // and "Additive" do not.
        if (strncmp(mode, named.keyword, strlen(named.keyword)) == 0) {
            rnd->set_blend_factors(named.source, named.destination);
            break;
        }
    }
    return 1;
}

int ksl_renderer_update_fixed_mvp_matrices(int, int camera_id, bool projection, bool view, int object_id) {
    ksl::KernelServices* kernel = ksl::KernelServices::get();
    ksl::CoreServices* core = ksl::api::core();
    // Each step passes a null on, so a missing core, window or renderer all end at the one test of
    // `rnd`.
    ksl::Window3D* window = core ? core->get_window3d_in_current_thread() : nullptr;
    ksc::Renderer* rnd = window ? window->get_renderer() : nullptr;
    if (!rnd) return 0;
    auto* camera = static_cast<ksc::Camera*>(kernel->fetch_KSC_camera(camera_id));
    auto* object = static_cast<ksc::Object*>(kernel->fetch_KSC_object(object_id));
    // A failed lookup does not stop the call: the null goes on to load_fixed_matrices, which
    // leaves that part out. The camera is looked up even when `projection` and `view` are both
    // false.
    if (!camera) ksl::api::say_other_kind(window, camera_id, "camera");
    if (!object) ksl::api::say_other_kind(window, object_id, "object");
    load_fixed_matrices(rnd, camera, projection, view, object);
    return 1;
}

int ksl_renderer_update_fixed_mvp_matrices_ptr(void* renderer, void* camera, bool projection, bool view,
                                               void* object) {
    ksc::Renderer* rnd = ksl::api::live_renderer(renderer);
    if (!rnd) return 0;
    // The raw handles pass through live_node and live_object before any cast, and a null from
    // either counts as a missing camera or object. Unlike the id form, this one makes no
    // say_other_kind call for them.
    load_fixed_matrices(rnd,
                        static_cast<ksc::Camera*>(ksl::api::live_node(camera, ksc::NODE_TYPE_CAMERA, false)),
                        projection, view, static_cast<ksc::Object*>(ksl::api::live_object(object)));
    return 1;
}
