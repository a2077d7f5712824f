// Render-target calls of the scripting API. Creation and the per-target settings find the window by
// id; binding, killing, clearing, resizing and resolving act on the calling thread's window (their
// window id is not read). Each returns 1 on success and 0 when the engine core, the window, its
// renderer or the target is missing; an output is written only on success.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Creation: the pixel format is an integer code; codes outside 1 to 12 and 100 make 8-bit RGBA.
// A side below 1 pixel is refused with a line naming the size ----
// Makes a 2D render target of width x height pixels (colour targets and a depth buffer) and answers
// its id. `create_depth_texture` asks for a depth texture instead of a depth renderbuffer; samples
// above 0 give multisampled colour textures. 0, with one line naming the cause, on a thread without a GL
// context or when the context lacks framebuffer objects or the float, integer or multisample textures asked
// for.
KSL_API_C int ksl_gpu_render_target_create(int window_id, int* rt_id, int width, int height, int pixel_format,
                                           unsigned int num_color_targets, bool linear_filtering,
                                           bool clamp_addressing, int samples, bool create_depth_texture,
                                           bool gen_mipmaps);
// Makes a target of colour and depth renderbuffers (resolve it into a texture target to read them) with
// `samples` samples and `num_color_targets` colour buffers: its id, 0 on failure. Integer formats (13
// and above) make 8-bit RGBA; more than 8 colour buffers (or than the driver has) are cut to that many,
// and samples above the driver's maximum to its maximum. 0, with one line naming the cause, on a thread
// without a GL context or when the context lacks framebuffer objects or the float, integer or
// multisample textures asked for.
KSL_API_C int ksl_gpu_render_target_create_rb_depth_color(int window_id, int* rt_id, int width, int height,
                                                          int pixel_format, int samples,
                                                          unsigned int num_color_targets);
// Makes a rectangle-texture render target (texel coordinates in pixels, no mipmaps) and answers its id.
// 0, with one line naming the cause, on a thread without a GL context or when the context lacks
// framebuffer objects or the float, integer or multisample textures asked for.
KSL_API_C int ksl_gpu_render_target_create_rect(int window_id, int* rt_id, int width, int height,
                                                int pixel_format, bool linear_filtering, int samples);
// Makes a target whose colour texture is a 2D array of num_layers layers and answers its id; depth_mode
// 2: depth renderbuffer, 3: depth texture, otherwise no depth. 0, with one line naming the cause, on a
// thread without a GL context or when the context lacks framebuffer objects or the float, integer or
// multisample textures asked for.
KSL_API_C int ksl_gpu_render_target_create_2d_array(int window_id, int* rt_id, unsigned int num_layers,
                                                    bool layers_as_color_attachments, int width, int height,
                                                    int pixel_format, int depth_mode, bool linear_filtering,
                                                    bool clamp_addressing);
// Makes a cube-map target of six size x size faces and answers its id; create_color 0 leaves out the
// colour cube map. depth_mode 1: depth cube map, 2: depth renderbuffer, 3: 2D depth texture, 0: no
// depth. 0, with one line naming the cause, on a thread without a GL context or when the context lacks
// framebuffer objects or the float, integer or multisample textures asked for.
KSL_API_C int ksl_gpu_render_target_create_cube(int window_id, int* rt_id, int size, int pixel_format,
                                                int create_color, int depth_mode, bool linear_filtering,
                                                bool clamp_addressing);
// Makes a target with a depth texture and no colour (for shadow maps) and answers its id. 0, with one
// line naming the cause, on a thread without a GL context or when the context lacks framebuffer objects
// or the float, integer or multisample textures asked for.
KSL_API_C int ksl_gpu_render_target_create_depth_only(int window_id, int* rt_id, int width, int height,
                                                      bool linear_filtering);
// Makes a depth-only target whose depth texture is a rectangle texture and answers its id. 0, with one
// line naming the cause, on a thread without a GL context or when the context lacks framebuffer objects
// or the float, integer or multisample textures asked for.
KSL_API_C int ksl_gpu_render_target_create_depth_only_rect(int window_id, int* rt_id, int width, int height,
                                                           bool linear_filtering);

// ---- Two-step creation: an empty target, then its GPU objects (the format is not converted) ----
// Makes an empty target (no GPU objects yet) and answers its id; init_2d gives it its textures.
KSL_API_C int ksl_gpu_render_target_alloc(int window_id, int* rt_id);
// Gives a target made by alloc its colour textures and depth buffer; 0 when the target is missing, the
// size is refused, or the format code names no format (1 to 30), which an error line says.
KSL_API_C int ksl_gpu_render_target_init_2d(int window_id, int rt_id, int width, int height, int pixel_format,
                                            unsigned int num_color_targets, bool depth_as_renderbuffer,
                                            bool linear_filtering, bool clamp_addressing, int samples,
                                            bool gen_mipmaps);

// ---- Per-target settings (window by id) ----
// Chooses the layer of a 2D-array target that the next drawing goes to; 0 with nothing changed for a
// layer past the driver's limit of layers.
KSL_API_C int ksl_gpu_render_target_2d_array_set_draw_layer(int window_id, int rt_id, unsigned int layer);
// Chooses the face of a cube-map target that the next drawing goes to: 0 to 5 for +X, -X, +Y, -Y, +Z,
// -Z; 0 with nothing changed for any other face.
KSL_API_C int ksl_gpu_render_target_cubemap_set_draw_face(int window_id, int rt_id, int face);
// Stores the clear colour a Direct3D 12 renderer would optimise for; kept on the target, unused by
// OpenGL.
KSL_API_C int ksl_gpu_render_target_d3d12_set_optimized_clear_color(int window_id, int rt_id, float r,
                                                                    float g, float b, float a);
// Stores two texture-update options for a Direct3D 12 renderer; kept on the target, unused by OpenGL.
KSL_API_C int ksl_gpu_render_target_d3d12_set_texture_update_options(int window_id, int rt_id, unsigned int a,
                                                                     unsigned int b);
// Stores a colour descriptor-handle index for a Direct3D 12 renderer (unused by OpenGL); 0 for an index
// above 7.
KSL_API_C int ksl_gpu_render_target_d3d12_set_color_handle_index(int window_id, int rt_id, unsigned int index,
                                                                 unsigned int value);
// Stores the depth descriptor-handle index for a Direct3D 12 renderer; unused by OpenGL.
KSL_API_C int ksl_gpu_render_target_d3d12_set_depth_handle_index(int window_id, int rt_id,
                                                                 unsigned int value);
// Tells an explicit renderer which swap-chain buffer the target's commands go with (the command-buffer
// index is not read); OpenGL ignores it.
KSL_API_C int ksl_gpu_render_target_set_command_buffer_swapchain_buffer_index(
    int window_id, int rt_id, unsigned int command_buffer_index, unsigned int swapchain_buffer_index);

// ---- The calling thread's window ----
// Frees the target and its textures; the renderer's answer: 1 when the target was in its list.
KSL_API_C int ksl_gpu_render_target_kill(int window_id, int rt_id);
// Answers the id of the target drawing goes to now; 0 when no target is bound.
KSL_API_C int ksl_gpu_render_target_get_current(int window_id, int* rt_id);
// Binds the target so that drawing goes to it (pushed on a stack), or unbinds it, going back to the
// target or window below; rt_id 0 pops the binding stack whatever `bind` says.
KSL_API_C int ksl_gpu_render_target_bind(int window_id, int rt_id, bool bind);
// Binds or unbinds the target with only colour target `index` drawn to; rt_id 0 pops the binding stack.
KSL_API_C int ksl_gpu_render_target_bind_v2(int window_id, int rt_id, bool bind, unsigned int index);
// Submits the target's recorded command buffer on an explicit renderer; OpenGL answers 0.
KSL_API_C int ksl_gpu_render_target_submit(int window_id, int rt_id);
// Submits the target's command buffer on an explicit renderer, waiting for it when `index` is not 0;
// OpenGL answers 0.
KSL_API_C int ksl_gpu_render_target_submit_v2(int window_id, int rt_id, unsigned int index);
// Records the target as the one the window would share with other programs (0 clears it); nothing
// here shares it yet. Remembers the target by
// id, so a killed target is never reached through it.
KSL_API_C int ksl_gpu_render_target_use_with_syphon(int window_id, int rt_id);
// Gives the target a new size, remaking its textures; 0 when the size is refused.
KSL_API_C int ksl_gpu_render_target_resize(int window_id, int rt_id, int width, int height);
// Clears colour target `draw_buffer` to r, g, b, a. The clears act on the bound framebuffer; an id
// that names no target clears nothing (0).
KSL_API_C int ksl_gpu_render_target_clear_color_buffer(int window_id, int rt_id, int draw_buffer, float r,
                                                       float g, float b, float a);
// Clears the depth buffer of the bound framebuffer to `depth` (0 to 1); an id that names no target
// clears nothing (0).
KSL_API_C int ksl_gpu_render_target_clear_depth_buffer(int window_id, int rt_id, float depth);
// Copies a multisampled target's colour and depth into another target, averaging the samples; 0 when
// either target is missing or has no framebuffer.
KSL_API_C int ksl_gpu_render_target_resolve_multisampling(int window_id, int src_rt_id, int dst_rt_id);
// Resolves one colour target of a multisampled target into one of another, and its depth when `depth`
// is set; 0 when either target is missing or has no framebuffer.
KSL_API_C int ksl_gpu_render_target_resolve_multisampling_v2(int window_id, int src_rt_id, int dst_rt_id,
                                                             unsigned int src_color_index,
                                                             unsigned int dst_color_index, bool color,
                                                             bool depth);
// Runs the driver's conservative morphological anti-aliasing on the bound framebuffer; 0 when the
// driver lacks the extension.
KSL_API_C int ksl_gpu_render_target_apply_cmaa_intel(int window_id);
