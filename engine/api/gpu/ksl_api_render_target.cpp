// Render targets of the scripting API: thin calls into the window's renderer, which owns the
// targets, their GPU objects and the binding stack.
#include "api/gpu/ksl_api_render_target.h"
#include "api/ksl_api_frame.h"

#include "ksl_engine_services.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "base/ksc_limits.h"
#include "base/ksc_vec.h"
#include "gpu/ksc_converters.h"
#include "gpu/ksc_renderer.h"

#include <algorithm>
#include <cstdint>

namespace {

// Each call here fills a fresh Target on its own stack, runs its checks on it, and hands the work
// to the renderer, so this code keeps no state between calls. The window comes first, either from
// the id or from the calling thread, because the renderer, the target lookup and the capability
// checks all hang on it. Calls that make GPU objects next check the size, then what the context
// offers, and only then ask the renderer for a target. Most answers are plain 1 or 0, and a new
// target's id goes out through a pointer. A resolve needs two targets at once and so has its own
// lookup, which also demands framebuffers.
struct Target {
    ksl::Window3D* window = nullptr;
    ksc::Renderer* renderer = nullptr;
    // Stays null when the id names nothing, even though with_target then returns true, so test it
    // before use.
    ksc::GpuRenderTarget* target = nullptr;
};

// The window by id with its renderer; false when either is missing.
bool by_id(int window_id, Target* out) {
    // On failure `out` may still hold a window whose renderer is null, so callers must go by the
    // return value and not by the window pointer.
    out->window = ksl::api::window(window_id);
    out->renderer = out->window ? out->window->get_renderer() : nullptr;
    return out->renderer != nullptr;
}

// The calling thread's window with its renderer.
bool this_thread(Target* out) {
    // The core, its window for this thread and the window's renderer can each be null; every step
    // tests the one before, so a thread without a window ends in false.
    ksl::CoreServices* core = ksl::api::core();
    out->window = core ? core->get_window3d_in_current_thread() : nullptr;
    out->renderer = out->window ? out->window->get_renderer() : nullptr;
    return out->renderer != nullptr;
}

// ... and the target `rt_id` names there (null when none).
bool with_target(bool found, int rt_id, Target* out) {
    // Callers pass by_id(...) or this_thread(...) as the `found` argument. It runs before this
    // body, so the renderer is already filled in when `found` is true, and nothing is dereferenced
    // when it is false.
    if (!found) return false;
    out->target = out->renderer->gpu_render_target_get(rt_id);
    if (!out->target) ksl::api::say_other_kind(out->window, rt_id, "render_target");
    // True means that the window and renderer were found, not the target. Callers that need a
    // target add `|| !t.target`; binding, resizing and the Syphon call deal with null in their own
    // way.
    return true;
}

// Sides of at least 1 pixel within the render-target pixel limit (a line naming the size otherwise):
// every plane (colour target, face or layer) and sample counted.
bool size_allowed(int width, int height, uint64_t planes, int samples = 0) {
    // This must come before the casts below: -1 would turn into a huge unsigned number, and a side
    // of 0 would give a count of 0, which no upper limit refuses.
    if (width <= 0 || height <= 0) {
        ksl::Utils::tracef_error(
            "render target: a size of %d x %d pixels is refused: each side must be at least 1.", width,
            height);
        return false;
    }
    // Widened before multiplying: 65536 x 65536 is 2^32, too much for an int, while two positive
    // ints always fit in 64 bits.
    const uint64_t area = uint64_t(width) * uint64_t(height);
    // No planes count as one, and so do 0 or 1 samples, so the count never drops below the plain
    // area. For 1920 x 1080 with 4 colour targets and 4 samples, 2,073,600 x 16 gives 33,177,600
    // pixels.
    const uint64_t per_pixel = std::max<uint64_t>(planes, 1) * (samples > 1 ? uint64_t(samples) : 1);
    // The refusal names the real count; only a product that wraps is held at the largest value.
    uint64_t count = 0;
    // On overflow the builtin stores the wrapped low bits, which could look small: 2^30 x 2^30
    // pixels with 8 planes and 2 samples is 2^64, which wraps to 0 and would pass the limit.
    if (__builtin_mul_overflow(area, per_pixel, &count)) count = UINT64_MAX;
    return ksc::count_allowed("render target", "pixels", count, ksc::RENDER_TARGET_MAX_PIXELS);
}

// The renderer makes at most 8 colour targets.
uint64_t colour_planes(unsigned int num_color_targets) {
    // Capped so that the size check counts what will be made: a request for 20 is counted as 8. A
    // request for 0 stays 0 here and is raised to one plane by size_allowed.
    return std::min(num_color_targets, 8u);
}

// Whether the window's context can make a target of the format, sampling and kind now (a context
// current on this thread, framebuffer objects, and the textures the format and kind take); the one
// refusal line names what is missing.
bool target_can_make(const Target& t, ksc::PIXEL_FORMAT format, bool multisample_textures = false,
                     bool texture_array = false) {
    using ksc::RENDERER_FEATURE;
    // The framebuffer check comes first and each failure returns at once, so later checks do not
    // run and add further refusals.
    if (!ksl::api::gpu_can_make(t.window, ksc::RENDERER_FEATURE_FRAMEBUFFER_OBJECTS)) return false;
    if (!ksl::api::gpu_offers_format(t.window, format)) return false;
    // RENDERER_FEATURE_CONTEXT serves as "nothing more needed" in this list and the loop skips it.
    // A cube map leaves both entries at that value, so the loop asks nothing; a 2D array asks only
    // about texture arrays.
    const RENDERER_FEATURE needs[] = {
        multisample_textures ? ksc::RENDERER_FEATURE_MULTISAMPLE_TEXTURES : ksc::RENDERER_FEATURE_CONTEXT,
        texture_array ? ksc::RENDERER_FEATURE_TEXTURE_ARRAYS : ksc::RENDERER_FEATURE_CONTEXT,
    };
    for (RENDERER_FEATURE need : needs)
        if (need != ksc::RENDERER_FEATURE_CONTEXT && !ksl::api::gpu_offers(t.window, need)) return false;
    return true;
}

// The two-step road takes the format code as it is (the only road to the integer formats): a code
// that names no format would be made as 8-bit RGBA while the target records the unknown code.
bool format_known(int rt_id, int pixel_format) {
    // This relies on the codes being consecutive between the two named formats, so 0 and 31 are
    // refused. A format added after the last one stays refused until this bound moves, and the
    // range in the message has to move with it.
    if (pixel_format >= ksc::PIXEL_FORMAT_RGB_U8 && pixel_format <= ksc::PIXEL_FORMAT_RGBA_I8) return true;
    ksl::Utils::tracef_error("Render target %d - pixel format %d names no format (1 to 30): not initialised.",
                             rt_id, pixel_format);
    return false;
}

// Common ending of the creation calls: a null target gives 0 and leaves *rt_id untouched. A null
// rt_id is allowed and only skips handing out the id.
int made(ksc::GpuRenderTarget* target, int* rt_id) {
    if (!target) return 0;
    if (rt_id) *rt_id = target->getid();
    return 1;
}

} // namespace

// ---- Creation ----

int ksl_gpu_render_target_create(int window_id, int* rt_id, int width, int height, int pixel_format,
                                 unsigned int num_color_targets, bool linear_filtering, bool clamp_addressing,
                                 int samples, bool create_depth_texture, bool gen_mipmaps) {
    Target t;
    // The order matters: target_can_make reads t.window, which by_id sets. The format is converted
    // first, so the check sees the format that will really be made. Any `samples` above 0 asks for
    // multisample textures, even 1, which the size check counts as a single sample.
    if (!by_id(window_id, &t) || !size_allowed(width, height, colour_planes(num_color_targets), samples) ||
        !target_can_make(t, ksc::ConvertInt2Pf(pixel_format), samples > 0))
        return 0;
    // The depth flag is flipped because the renderer's argument means a depth renderbuffer, while
    // this call's parameter asks for a texture; init_2d passes its own flag through unflipped.
    return made(t.renderer->gpu_render_target_create_2d(t.window->get_renderer_gpu(), width, height,
                                                        ksc::ConvertInt2Pf(pixel_format), num_color_targets,
                                                        !create_depth_texture, linear_filtering,
                                                        clamp_addressing, samples, gen_mipmaps),
                rt_id);
}

int ksl_gpu_render_target_create_rb_depth_color(int window_id, int* rt_id, int width, int height,
                                                int pixel_format, int samples,
                                                unsigned int num_color_targets) {
    Target t;
    // Samples count towards the size, but multisample textures are not asked for, since this
    // target is built from renderbuffers.
    if (!by_id(window_id, &t) || !size_allowed(width, height, colour_planes(num_color_targets), samples) ||
        !target_can_make(t, ksc::ConvertInt2Pf(pixel_format)))
        return 0;
    return made(t.renderer->gpu_render_target_create_rb(t.window->get_renderer_gpu(), width, height,
                                                        ksc::ConvertInt2Pf(pixel_format), true,
                                                        num_color_targets, true, samples),
                rt_id);
}

int ksl_gpu_render_target_create_rect(int window_id, int* rt_id, int width, int height, int pixel_format,
                                      bool linear_filtering, int samples) {
    Target t;
    // A rectangle target has one colour plane, so only the samples multiply the area.
    if (!by_id(window_id, &t) || !size_allowed(width, height, 1, samples) ||
        !target_can_make(t, ksc::ConvertInt2Pf(pixel_format)))
        return 0;
    return made(t.renderer->gpu_render_target_create_rect(t.window->get_renderer_gpu(), width, height,
                                                          ksc::ConvertInt2Pf(pixel_format), 1, true,
                                                          linear_filtering, true, samples),
                rt_id);
}

int ksl_gpu_render_target_create_2d_array(int window_id, int* rt_id, unsigned int num_layers,
                                          bool layers_as_color_attachments, int width, int height,
                                          int pixel_format, int depth_mode, bool linear_filtering,
                                          bool clamp_addressing) {
    Target t;
    // Every layer counts as a plane, without the cap of 8 that colour targets have: 1024 x 1024
    // with 64 layers is 67,108,864 pixels. The last two arguments ask for texture arrays and not
    // for multisample textures.
    if (!by_id(window_id, &t) || !size_allowed(width, height, num_layers) ||
        !target_can_make(t, ksc::ConvertInt2Pf(pixel_format), false, true))
        return 0;
    return made(t.renderer->gpu_render_target_create_2d_array(
                    t.window->get_renderer_gpu(), num_layers, layers_as_color_attachments, width, height,
                    ksc::ConvertInt2Pf(pixel_format), depth_mode, linear_filtering, clamp_addressing),
                rt_id);
}

int ksl_gpu_render_target_create_cube(int window_id, int* rt_id, int size, int pixel_format, int create_color,
                                      int depth_mode, bool linear_filtering, bool clamp_addressing) {
    Target t;
    // Six faces are counted whether or not a colour cube map is made; a size of 1024 gives
    // 6,291,456 pixels.
    if (!by_id(window_id, &t) || !size_allowed(size, size, 6) ||
        !target_can_make(t, ksc::ConvertInt2Pf(pixel_format)))
        return 0;
    return made(t.renderer->gpu_render_target_create_cube(t.window->get_renderer_gpu(), size,
                                                          ksc::ConvertInt2Pf(pixel_format), create_color != 0,
                                                          depth_mode, linear_filtering, clamp_addressing),
                rt_id);
}

int ksl_gpu_render_target_create_depth_only(int window_id, int* rt_id, int width, int height,
                                            bool linear_filtering) {
    Target t;
    // There is no colour format to check, so RGBA_U8, neither a float nor an integer format, fills
    // the argument. It goes no further than this check.
    if (!by_id(window_id, &t) || !size_allowed(width, height, 1) ||
        !target_can_make(t, ksc::PIXEL_FORMAT_RGBA_U8))
        return 0;
    return made(t.renderer->gpu_render_target_create_depth_2d(t.window->get_renderer_gpu(), width, height,
                                                              linear_filtering, true),
                rt_id);
}

int ksl_gpu_render_target_create_depth_only_rect(int window_id, int* rt_id, int width, int height,
                                                 bool linear_filtering) {
    Target t;
    // As for the 2D depth target, the format only satisfies the check and is not passed on to the
    // renderer.
    if (!by_id(window_id, &t) || !size_allowed(width, height, 1) ||
        !target_can_make(t, ksc::PIXEL_FORMAT_RGBA_U8))
        return 0;
    return made(t.renderer->gpu_render_target_create_depth_rect(t.window->get_renderer_gpu(), width, height,
                                                                linear_filtering, true),
                rt_id);
}

int ksl_gpu_render_target_alloc(int window_id, int* rt_id) {
    Target t;
    // No size or context check is made here, because an empty target has no GPU objects yet;
    // init_2d makes those checks when it builds them.
    if (!by_id(window_id, &t)) return 0;
    return made(t.renderer->gpu_render_target_alloc(), rt_id);
}

int ksl_gpu_render_target_init_2d(int window_id, int rt_id, int width, int height, int pixel_format,
                                  unsigned int num_color_targets, bool depth_as_renderbuffer,
                                  bool linear_filtering, bool clamp_addressing, int samples,
                                  bool gen_mipmaps) {
    Target t;
    // The null test must precede the rest, since with_target also returns true for an unknown id.
    // format_known must come before the casts, which would accept any integer.
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target || !format_known(rt_id, pixel_format) ||
        !size_allowed(width, height, colour_planes(num_color_targets), samples) ||
        !target_can_make(t, static_cast<ksc::PIXEL_FORMAT>(pixel_format), samples > 0))
        return 0;
    // The code is cast, not converted, so code 13 keeps its integer format here, whereas the
    // one-step calls turn it into 8-bit RGBA.
    return t.renderer->gpu_render_target_initialize_2d(
               t.window->get_renderer_gpu(), t.target, width, height,
               static_cast<ksc::PIXEL_FORMAT>(pixel_format), num_color_targets, depth_as_renderbuffer,
               linear_filtering, clamp_addressing, samples, gen_mipmaps)
               ? 1
               : 0;
}

// ---- Per-target settings ----

int ksl_gpu_render_target_2d_array_set_draw_layer(int window_id, int rt_id, unsigned int layer) {
    Target t;
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target) return 0;
    // A layer past the driver's limit attaches nothing: the renderer's refusal is the answer.
    return t.renderer->gpu_render_target_texture_2d_array_set_draw_layer(t.target, layer);
}

int ksl_gpu_render_target_cubemap_set_draw_face(int window_id, int rt_id, int face) {
    Target t;
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target) return 0;
    // A face outside 0..5 attaches nothing: the renderer's refusal is the answer.
    return t.renderer->gpu_render_target_cubemap_set_draw_face(t.target,
                                                               static_cast<ksc::CUBEMAP_FACE>(face));
}

int ksl_gpu_render_target_d3d12_set_optimized_clear_color(int window_id, int rt_id, float r, float g, float b,
                                                          float a) {
    Target t;
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target) return 0;
    // This is set directly on the target object; the renderer is used only to look the target up.
    t.target->d3d12_set_optimized_clear_color(ksc::vec4(r, g, b, a));
    return 1;
}

int ksl_gpu_render_target_d3d12_set_texture_update_options(int window_id, int rt_id, unsigned int a,
                                                           unsigned int b) {
    Target t;
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target) return 0;
    t.target->d3d12_set_texture_update_options(a, b);
    return 1;
}

int ksl_gpu_render_target_d3d12_set_color_handle_index(int window_id, int rt_id, unsigned int index,
                                                       unsigned int value) {
    Target t;
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target) return 0;
    // The target's own answer is returned, not a fixed 1, so that an index it refuses reaches the
    // caller as 0.
    return t.target->d3d12_set_color_handle_index(index, value);
}

int ksl_gpu_render_target_d3d12_set_depth_handle_index(int window_id, int rt_id, unsigned int value) {
    Target t;
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target) return 0;
    t.target->d3d12_set_depth_handle_index(value);
    return 1;
}

int ksl_gpu_render_target_set_command_buffer_swapchain_buffer_index(int window_id, int rt_id, unsigned int,
                                                                    unsigned int swapchain_buffer_index) {
    Target t;
    if (!with_target(by_id(window_id, &t), rt_id, &t) || !t.target) return 0;
    t.renderer->gpu_render_target_set_command_buffer_swapchain_buffer_index(t.target, swapchain_buffer_index);
    return 1;
}

// ---- The calling thread's window ----

int ksl_gpu_render_target_kill(int, int rt_id) {
    Target t;
    if (!with_target(this_thread(&t), rt_id, &t) || !t.target) return 0;
    // The id is looked up in this thread's window only, so the same number in another window is
    // not touched. The target pointer must not be used after this call.
    return t.renderer->gpu_render_target_kill(t.window->get_renderer_gpu(), t.target);
}

int ksl_gpu_render_target_get_current(int, int* rt_id) {
    Target t;
    if (!this_thread(&t)) return 0;
    ksc::GpuRenderTarget* current = t.renderer->gpu_render_target_get_current();
    // With no target bound this writes 0 and still returns 1, so a caller can tell "drawing goes
    // to the window" from "this thread has no window", which returns 0 and writes nothing.
    if (rt_id) *rt_id = current ? current->getid() : 0;
    return 1;
}

int ksl_gpu_render_target_bind(int, int rt_id, bool bind) {
    Target t;
    if (!this_thread(&t)) return 0;
    // Handled before the lookup, so that 0 is not reported as a wrong id. The answer is 1 whatever
    // the renderer's unbind returns.
    if (rt_id == 0) {
        t.renderer->gpu_render_target_unbind(nullptr);
        return 1;
    }
    // The result is ignored because it is always true here: this_thread has already succeeded. A
    // null target is let through on purpose, for the unbind below.
    with_target(true, rt_id, &t);
    if (bind) return t.renderer->gpu_render_target_bind(t.target) ? 1 : 0;
    // A killed target has already left the stack; its unbind still pops, pairing with its bind.
    return t.renderer->gpu_render_target_unbind(t.target) ? 1 : 0;
}

int ksl_gpu_render_target_bind_v2(int, int rt_id, bool bind, unsigned int index) {
    Target t;
    if (!this_thread(&t)) return 0;
    if (rt_id == 0) {
        t.renderer->gpu_render_target_unbind(nullptr);
        return 1;
    }
    with_target(true, rt_id, &t);
    // Unlike the plain bind, an unknown id stops here in both directions, so id 0 is the only way
    // to pop without naming a live target.
    if (!t.target) return 0;
    return (bind ? t.renderer->gpu_render_target_bind_v2(t.target, index)
                 : t.renderer->gpu_render_target_unbind_v2(t.target, index))
               ? 1
               : 0;
}

int ksl_gpu_render_target_submit(int, int rt_id) {
    Target t;
    if (!with_target(this_thread(&t), rt_id, &t) || !t.target) return 0;
    return t.renderer->vk_gpu_render_target_submit(t.window->get_renderer_gpu(), t.target);
}

int ksl_gpu_render_target_submit_v2(int, int rt_id, unsigned int index) {
    Target t;
    if (!with_target(this_thread(&t), rt_id, &t) || !t.target) return 0;
    // The index is reduced to a yes or no, so 1 and 7 make the same call.
    return t.renderer->vk_gpu_render_target_submit_v2(t.window->get_renderer_gpu(), t.target, index != 0);
}

int ksl_gpu_render_target_use_with_syphon(int, int rt_id) {
    Target t;
    if (!with_target(this_thread(&t), rt_id, &t)) return 0;
    // The id is recorded only when it names a target now. Both 0 and an unknown id therefore clear
    // the record.
    t.window->syphon_set_render_target(t.target ? rt_id : 0);
    return 1;
}

int ksl_gpu_render_target_resize(int, int rt_id, int width, int height) {
    Target t;
    if (!with_target(this_thread(&t), rt_id, &t)) return 0;
    // The target's own colour count and samples multiply the new size: with 4 colour targets and 4
    // samples, 2048 x 2048 counts as 67,108,864 pixels. A refusal returns before the renderer is
    // called, so the old size stays.
    if (t.target &&
        !size_allowed(width, height, colour_planes(t.target->num_color_targets), t.target->samples))
        return 0;
    if (t.target) t.renderer->gpu_render_target_resize(t.target, width, height);
    return 1;
}

// The clears act on the bound framebuffer; an id that names no target is refused, so that a
// mistaken id never clears the window.
int ksl_gpu_render_target_clear_color_buffer(int, int rt_id, int draw_buffer, float r, float g, float b,
                                             float a) {
    Target t;
    if (!with_target(this_thread(&t), rt_id, &t) || !t.target) return 0;
    // Nothing is bound here, so the caller has to bind the target first for the clear to land on
    // it. `draw_buffer` goes to the renderer unchecked.
    t.renderer->gpu_render_target_clear_color_buffer(t.target, draw_buffer, r, g, b, a);
    return 1;
}

int ksl_gpu_render_target_clear_depth_buffer(int, int rt_id, float depth) {
    Target t;
    if (!with_target(this_thread(&t), rt_id, &t) || !t.target) return 0;
    t.renderer->gpu_render_target_clear_depth_buffer(t.target, depth);
    return 1;
}

namespace {

// The two targets of a resolve on the calling thread's window, each said when its id names none;
// false unless both have a framebuffer (an allocated, never initialised one would make the resolve a
// copy from or to the window).
bool resolve_pair(int src_rt_id, int dst_rt_id, Target* t, ksc::GpuRenderTarget** src,
                  ksc::GpuRenderTarget** dst) {
    if (!this_thread(t)) return false;
    *src = t->renderer->gpu_render_target_get(src_rt_id);
    *dst = t->renderer->gpu_render_target_get(dst_rt_id);
    // Both ids are looked up and tested before returning, so one call reports two wrong ids
    // together.
    if (!*src) ksl::api::say_other_kind(t->window, src_rt_id, "render_target");
    if (!*dst) ksl::api::say_other_kind(t->window, dst_rt_id, "render_target");
    // OpenGL uses framebuffer 0 for the window's own framebuffer, so a zero here must never reach
    // the resolve.
    return *src && *dst && (*src)->gl.fbo && (*dst)->gl.fbo;
}

} // namespace

int ksl_gpu_render_target_resolve_multisampling(int, int src_rt_id, int dst_rt_id) {
    Target t;
    ksc::GpuRenderTarget *src = nullptr, *dst = nullptr;
    if (!resolve_pair(src_rt_id, dst_rt_id, &t, &src, &dst)) return 0;
    // Each framebuffer travels with the size of its own target. The 1 returned afterwards says
    // that both targets had framebuffers; no result of the copy is read.
    t.renderer->fbo_resolve_multisampling(src->gl.fbo, src->width, src->height, dst->gl.fbo, dst->width,
                                          dst->height);
    return 1;
}

int ksl_gpu_render_target_resolve_multisampling_v2(int, int src_rt_id, int dst_rt_id,
                                                   unsigned int src_color_index, unsigned int dst_color_index,
                                                   bool color, bool depth) {
    Target t;
    ksc::GpuRenderTarget *src = nullptr, *dst = nullptr;
    if (!resolve_pair(src_rt_id, dst_rt_id, &t, &src, &dst)) return 0;
    // The renderer takes the two flags before the two indices, the reverse of this function's
    // parameters. Bools and unsigned ints convert silently, so a swapped pair would still compile.
    t.renderer->fbo_resolve_multisampling_v3(src->gl.fbo, src->width, src->height, dst->gl.fbo, dst->width,
                                             dst->height, color, depth, src_color_index, dst_color_index);
    return 1;
}

int ksl_gpu_render_target_apply_cmaa_intel(int) {
    Target t;
    if (!this_thread(&t)) return 0;
    // No target is looked up, since this works on whatever is bound; bind the wanted target before
    // calling.
    return t.renderer->gpu_render_target_apply_cmaa_intel();
}
