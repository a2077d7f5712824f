// Render-target calls of the scripting API. Creation and the per-target settings find the window by
// id; binding, killing, clearing, resizing and resolving act on the calling thread's window (their
// window id is not read). Each returns 1 on success and 0 when the engine core, the window, its
// renderer or the target is missing; an output is written only on success.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Creation: the pixel format is an integer code; codes outside 1 to 12 and 100 make 8-bit RGBA ----
// `create_depth_texture` asks for a depth texture instead of a depth renderbuffer; samples above 0
// give multisampled colour textures.
KSL_API_C int ksl_gpu_render_target_create(int window_id, int* rt_id, int width, int height, int pixel_format,
                                           unsigned int num_color_targets, bool linear_filtering,
                                           bool clamp_addressing, int samples, bool create_depth_texture,
                                           bool gen_mipmaps);
KSL_API_C int ksl_gpu_render_target_create_rb_depth_color(int window_id, int* rt_id, int width, int height,
                                                          int pixel_format, int samples,
                                                          unsigned int num_color_targets);
KSL_API_C int ksl_gpu_render_target_create_rect(int window_id, int* rt_id, int width, int height,
                                                int pixel_format, bool linear_filtering, int samples);
// depth_mode 2: depth renderbuffer, 3: depth texture, otherwise no depth.
KSL_API_C int ksl_gpu_render_target_create_2d_array(int window_id, int* rt_id, unsigned int num_layers,
                                                    bool layers_as_color_attachments, int width, int height,
                                                    int pixel_format, int depth_mode, bool linear_filtering,
                                                    bool clamp_addressing);
// depth_mode 1: depth cube map, 2: depth renderbuffer, 3: 2D depth texture, 0: no depth.
KSL_API_C int ksl_gpu_render_target_create_cube(int window_id, int* rt_id, int size, int pixel_format,
                                                int create_color, int depth_mode, bool linear_filtering,
                                                bool clamp_addressing);
KSL_API_C int ksl_gpu_render_target_create_depth_only(int window_id, int* rt_id, int width, int height,
                                                      bool linear_filtering);
KSL_API_C int ksl_gpu_render_target_create_depth_only_rect(int window_id, int* rt_id, int width, int height,
                                                           bool linear_filtering);

// ---- Two-step creation: an empty target, then its GPU objects (the format is not converted) ----
KSL_API_C int ksl_gpu_render_target_alloc(int window_id, int* rt_id);
KSL_API_C int ksl_gpu_render_target_init_2d(int window_id, int rt_id, int width, int height, int pixel_format,
                                            unsigned int num_color_targets, bool depth_as_renderbuffer,
                                            bool linear_filtering, bool clamp_addressing, int samples,
                                            bool gen_mipmaps);

// ---- Per-target settings (window by id) ----
KSL_API_C int ksl_gpu_render_target_2d_array_set_draw_layer(int window_id, int rt_id, unsigned int layer);
// Face 0 to 5: +X, -X, +Y, -Y, +Z, -Z.
KSL_API_C int ksl_gpu_render_target_cubemap_set_draw_face(int window_id, int rt_id, int face);
KSL_API_C int ksl_gpu_render_target_d3d12_set_optimized_clear_color(int window_id, int rt_id, float r,
                                                                    float g, float b, float a);
KSL_API_C int ksl_gpu_render_target_d3d12_set_texture_update_options(int window_id, int rt_id, unsigned int a,
                                                                     unsigned int b);
// 0 for an index above 7.
KSL_API_C int ksl_gpu_render_target_d3d12_set_color_handle_index(int window_id, int rt_id, unsigned int index,
                                                                 unsigned int value);
KSL_API_C int ksl_gpu_render_target_d3d12_set_depth_handle_index(int window_id, int rt_id,
                                                                 unsigned int value);
KSL_API_C int ksl_gpu_render_target_set_command_buffer_swapchain_buffer_index(
    int window_id, int rt_id, unsigned int command_buffer_index, unsigned int swapchain_buffer_index);

// ---- The calling thread's window ----
// The renderer's answer: 1 when the target was in its list.
KSL_API_C int ksl_gpu_render_target_kill(int window_id, int rt_id);
// 0 when no target is bound.
KSL_API_C int ksl_gpu_render_target_get_current(int window_id, int* rt_id);
// rt_id 0 pops the binding stack whatever `bind` says.
KSL_API_C int ksl_gpu_render_target_bind(int window_id, int rt_id, bool bind);
KSL_API_C int ksl_gpu_render_target_bind_v2(int window_id, int rt_id, bool bind, unsigned int index);
KSL_API_C int ksl_gpu_render_target_submit(int window_id, int rt_id);
KSL_API_C int ksl_gpu_render_target_submit_v2(int window_id, int rt_id, unsigned int index);
// Remembers the target by id, so a killed target is never reached through it.
KSL_API_C int ksl_gpu_render_target_use_with_syphon(int window_id, int rt_id);
KSL_API_C int ksl_gpu_render_target_resize(int window_id, int rt_id, int width, int height);
// The clears act on the bound framebuffer.
KSL_API_C int ksl_gpu_render_target_clear_color_buffer(int window_id, int rt_id, int draw_buffer, float r,
                                                       float g, float b, float a);
KSL_API_C int ksl_gpu_render_target_clear_depth_buffer(int window_id, int rt_id, float depth);
KSL_API_C int ksl_gpu_render_target_resolve_multisampling(int window_id, int src_rt_id, int dst_rt_id);
KSL_API_C int ksl_gpu_render_target_resolve_multisampling_v2(int window_id, int src_rt_id, int dst_rt_id,
                                                             unsigned int src_color_index,
                                                             unsigned int dst_color_index, bool color,
                                                             bool depth);
KSL_API_C int ksl_gpu_render_target_apply_cmaa_intel(int window_id);
