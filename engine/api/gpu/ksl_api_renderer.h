// The renderer calls of the scripting API: viewport, scissor, clears, depth, rasterizer, blending,
// fixed-function state and raw draws on the renderer of a window (window id 0: the only window, else
// the calling thread's). Each answers 1 once the call was made, 0 without a window or renderer, or
// for a null array or text it needs; the _ptr forms take the renderer itself.
#pragma once

#include "api/ksl_api_export.h"

#define KSL_API_PARAMS(...) __VA_ARGS__

#define KSL_RENDERER_CALL(name, params, call) KSL_API_C int name(int window_id, KSL_API_PARAMS params);
#define KSL_RENDERER_CALL_PTR(name, params, call)                                                            \
    KSL_API_C int name(int window_id, KSL_API_PARAMS params);                                                \
    KSL_API_C int name##_ptr(void* renderer, KSL_API_PARAMS params);
#define KSL_RENDERER_CALL0(name, call) KSL_API_C int name(int window_id);
#define KSL_RENDERER_CALL0_PTR(name, call)                                                                   \
    KSL_API_C int name(int window_id);                                                                       \
    KSL_API_C int name##_ptr(void* renderer);
#include "api/gpu/ksl_api_renderer_calls.inc"

// ---- Frame and presentation ----
// Turns waiting for the vertical blank before each present on or off; the script gets no answer (the C
// call answers the renderer's, 0 without an entry point). The OpenGL renderer cannot read it back:
// get_vsync answers -1.
KSL_API_C int KSL_C_Renderer_SetVsync(int window_id, bool on);
// Would answer the window's swap interval (1: presenting waits for the vertical blank); the OpenGL
// renderer cannot read it back, so the answer is -1.
KSL_API_C int ksl_renderer_get_vsync(int window_id, int* interval);
// Asks the driver to hold the next buffer swap until `seconds` before the vertical blank; 0 without the
// extension.
KSL_API_C int ksl_c_renderer_delay_before_swap_nv(int window_id, float seconds);
// Draws a red progress bar, `percent` of the width and 20 pixels high, across the middle of a black
// window and presents it at once; the viewport stays on the bar.
KSL_API_C int ksl_renderer_display_progress_bar(int window_id, float percent);

// Sets where clip space puts the window's origin and its depth range: "ORIGIN_UPPER_LEFT" and
// "DEPTH_MODE_ZERO_TO_ONE" (exact) select the upper-left origin and 0..1 depth, any other text the
// lower-left origin and -1..1; 0 for a missing text.
KSL_API_C int ksl_renderer_set_clip_control(int window_id, const char* origin, const char* depth_mode);
// Blending on with a named pair of factors: "" and "additive" (one, one), "multiplicative" (dst colour,
// zero), "alpha1" (src alpha, one), "alpha2" (src alpha, one minus src alpha), each a prefix of the
// mode; another mode only turns blending on. 0 for null.
KSL_API_C int ksl_renderer_do_blending(int window_id, const char* mode);

// Loads into the calling thread's window's fixed-function matrices (the window id is not read) the
// projection of a camera of the engine scene (when `projection`) and as model-view its view (when
// `view`) times an object's world transform, either alone when the other is missing; 1 also when
// neither exists.
KSL_API_C int ksl_renderer_update_fixed_mvp_matrices(int window_id, int camera_id, bool projection, bool view,
                                                     int object_id);
// The pointer form of update_fixed_mvp_matrices: live renderer, camera and object handles.
KSL_API_C int ksl_renderer_update_fixed_mvp_matrices_ptr(void* renderer, void* camera, bool projection,
                                                         bool view, void* object);

// ---- Renderer information, GPU measurements and shadow passes ----
// Each answers 0 (a name "") without a window or renderer; names have at most 127 characters.

// Answers the kind of the window's renderer: 1 OpenGL, 2 Direct3D 12, 3 Vulkan (0 for another kind).
KSL_API_C int ksl_renderer_get_type(int window_id, int* kind);
// Answers the name of the window renderer's graphics API (for instance "OpenGL").
KSL_API_C int ksl_renderer_get_api_name(int window_id, char* name);
// Makes the renderer's GPU of that index the one later explicit-API work goes to; 0 for no such GPU.
KSL_API_C int ksl_renderer_set_current_renderer_gpu(int window_id, unsigned int gpu_index);
// Answers the index of the renderer's current GPU.
KSL_API_C int ksl_renderer_get_current_renderer_gpu(int window_id, unsigned int* gpu_index);
// Would answer the virtual screen in use. There are no virtual screens here: the outputs read 0 and
// every call answers 0.
KSL_API_C int ksl_renderer_get_virtual_screen(int window_id, int* screen);
// Would answer how many virtual screens there are; 0 here.
KSL_API_C int ksl_renderer_get_num_virtual_screens(int window_id, int* count);
// Would choose the virtual screen drawing goes to; there are no virtual screens here, so it changes
// nothing and answers 0.
KSL_API_C int ksl_renderer_set_virtual_screen(int window_id, int screen);
// Would update the context after a change of virtual screen; answers 0 here.
KSL_API_C int ksl_renderer_update_virtual_screen_ctx(int window_id);

// Answers the graphics API's version text as the driver gives it.
KSL_API_C int ksl_renderer_get_api_version(int window_id, char* out);
// Answers the GPU's name as the driver gives it ("" when it gives none).
// 1 also when the GL gives no string (the buffer is left as it was).
KSL_API_C int ksl_renderer_get_renderer_model(int window_id, char* out);
// Answers the GPU vendor's name as the driver gives it.
KSL_API_C int ksl_renderer_get_renderer_vendor(int window_id, char* out);
// Answers the version of the shading language the driver compiles.
KSL_API_C int ksl_renderer_get_shading_language_version(int window_id, char* out);
// Answers 1 when the window renders with OpenGL ES, else 0.
KSL_API_C int ksl_renderer_is_opengl_es(int window_id);
// Answers the major number of the graphics API's version (for instance 4 for OpenGL 4.6).
KSL_API_C int ksl_renderer_get_api_version_major(int window_id, int* out);
// Answers the minor number of the graphics API's version (for instance 6 for OpenGL 4.6).
KSL_API_C int ksl_renderer_get_api_version_minor(int window_id, int* out);
// Answers how many OpenGL extensions the driver offers.
KSL_API_C int ksl_renderer_get_num_opengl_extensions(int window_id, unsigned int* count);
// Answers the name of OpenGL extension `index`.
KSL_API_C int ksl_renderer_get_opengl_extension(int window_id, unsigned int index, char* out);
// Answers 1 when the driver offers the OpenGL extension of that name, else 0.
KSL_API_C int ksl_renderer_check_opengl_extension(int window_id, const char* name, int* present);
// Answers how many GLX extensions the X server offers.
KSL_API_C int ksl_renderer_glx_get_server_num_extensions(int window_id);
// Answers how many GLX extensions the client library offers.
KSL_API_C int ksl_renderer_glx_get_client_num_extensions(int window_id);
// Answers the name of GLX server extension `index`.
KSL_API_C int ksl_renderer_glx_get_server_extension(int window_id, unsigned int index, char* out);
// Answers the name of GLX client extension `index`.
KSL_API_C int ksl_renderer_glx_get_client_extension(int window_id, unsigned int index, char* out);
// Answers an integer the GLX renderer query gives for that kind (cached); 0 for any other kind.
KSL_API_C int ksl_renderer_glx_get_renderer_info_int(int window_id, int kind);
// Answers a text the GLX renderer query gives for that kind (vendor, device).
KSL_API_C int ksl_renderer_glx_get_renderer_info_str(int window_id, int kind, char* out);
// Answers the OpenGL error code pending (0: none), clearing it.
// One read of the GL error code, without the renderer's log line.
KSL_API_C int ksl_renderer_get_opengl_error(int window_id, int* error);
// Answers the name of an OpenGL error code (for instance "GL_INVALID_ENUM"; at most 127 characters);
// "GL_UNKNOWN_ERROR" for a code that is no GL error.
KSL_API_C int ksl_renderer_get_opengl_error_code_str(int window_id, int code, char* out, unsigned int size);

// Answers how many capabilities (limits such as GL_MAX_TEXTURE_SIZE) the renderer has recorded.
KSL_API_C int ksl_renderer_get_num_capabilities(int window_id, unsigned int* count);
// Answers the name of recorded capability `index`.
KSL_API_C int ksl_renderer_get_capability_name(int window_id, unsigned int index, char* out);
// Answers 1 when the renderer has recorded a capability of that name, else 0.
KSL_API_C int ksl_renderer_check_capability(int window_id, const char* name);
// Answers the up to four integer values of the capability of that name.
KSL_API_C int ksl_renderer_get_capability_4i(int window_id, const char* name, int* x, int* y, int* z, int* w);
// Answers how many shader subroutines a stage may have (0 when unknown).
KSL_API_C int ksl_renderer_get_max_subroutines(int window_id, int* out);
// Answers how many vertex attributes a program may read (0 when unknown).
KSL_API_C int ksl_renderer_get_max_vertex_attribs(int window_id, int* out);
// Answers the OpenGL integer state `pname` (a GL enum value).
KSL_API_C int ksl_renderer_gl_get_integerv_1i(int window_id, int pname, int* out);
// Answers the four integers of the OpenGL state `pname` (a GL enum value).
KSL_API_C int ksl_renderer_gl_get_integerv_4i(int window_id, int pname, int* x, int* y, int* z, int* w);
// Answers entry `index` of the indexed OpenGL integer state `pname`.
KSL_API_C int ksl_renderer_gl_get_integeri_1i(int window_id, int pname, int index, int* out);

// Answers the GPU's dedicated video memory in kilobytes (NVIDIA drivers; 0 without the counter).
// Kilobytes as the driver reports them; the NV total, current and usage counters write -1 below 1.
KSL_API_C int ksl_renderer_get_gpu_memory_dedicated_vidmem_kb_nv(int window_id, int* out);
// Answers the GPU memory available in all, in kilobytes (NVIDIA drivers; -1 without the counter).
KSL_API_C int ksl_renderer_get_gpu_memory_total_available_kb_nv(int window_id, int* out);
// Answers the GPU memory free now, in kilobytes (NVIDIA drivers; -1 without the counter).
KSL_API_C int ksl_renderer_get_gpu_memory_current_available_kb_nv(int window_id, int* out);
// Answers the GPU memory in use, in kilobytes (NVIDIA drivers; -1 without the counter).
KSL_API_C int ksl_renderer_get_gpu_memory_usage_kb_nv(int window_id, int* out);
// Answers the GPU's physical memory in kilobytes (AMD drivers).
KSL_API_C int ksl_renderer_get_gpu_total_physical_memory_kb_amd(int window_id, int* out);
// Answers the memory free for textures in kilobytes (AMD drivers).
KSL_API_C int ksl_renderer_get_gpu_free_texture_memory_kb_amd(int window_id, int* out);
// Answers the memory free for vertex buffers in kilobytes (AMD drivers).
KSL_API_C int ksl_renderer_get_gpu_free_vbo_memory_kb_amd(int window_id, int* out);
// Answers the memory free for renderbuffers in kilobytes (AMD drivers).
KSL_API_C int ksl_renderer_get_gpu_free_renderbuffer_memory_kb_amd(int window_id, int* out);
// Answers the GPU memory in use in kilobytes (AMD drivers).
KSL_API_C int ksl_renderer_get_gpu_memory_usage_kb_amd(int window_id, int* out);
// Answers how many AMD GPUs the driver reports.
KSL_API_C int ksl_renderer_get_num_gpus_amd(int window_id, unsigned int* out);
// Answers the memory of AMD GPU `gpu` in kilobytes.
KSL_API_C int ksl_renderer_get_gpu_memory_total_available_kb_amd(int window_id, unsigned int gpu,
                                                                 unsigned int* out);

// Makes a GPU query object and answers its id.
KSL_API_C int ksl_renderer_query_create(int window_id, unsigned int* query);
// Frees the GPU query of that id.
KSL_API_C int ksl_renderer_query_kill(int window_id, unsigned int query);
// Starts the GPU query counting what its target names: "GL_PRIMITIVES_SUBMITTED_ARB" for instance,
// "GL_TIME_ELAPSED" or another pipeline-statistics target such as "GL_FRAGMENT_SHADER_INVOCATIONS_ARB";
// any other name ("GL_SAMPLES_PASSED" among them) is refused with a line listing the accepted ones.
KSL_API_C int ksl_renderer_query_start(int window_id, unsigned int query, const char* target_name);
// Stops the GPU query started with that target; an unknown name is refused as query_start refuses it.
KSL_API_C int ksl_renderer_query_stop(int window_id, unsigned int query, const char* target_name);
// Answers 1 when the query's result is ready, else 0.
KSL_API_C int ksl_renderer_query_is_available(int window_id, unsigned int query, bool* available);
// Answers the query's result (waiting for it).
KSL_API_C int ksl_renderer_query_get(int window_id, unsigned int query, int* result);
// Starts a GPU timer on the work that follows and answers its id.
KSL_API_C int ksl_renderer_gpu_timer_start(int window_id, unsigned int* timer);
// Stops the GPU timer of that id.
KSL_API_C int ksl_renderer_gpu_timer_stop(int window_id, unsigned int timer);
// Answers the GPU time in nanoseconds between the timer's start and stop, waiting for the result, and
// deletes the timer's query.
KSL_API_C int ksl_renderer_gpu_timer_read(int window_id, unsigned int timer, unsigned int* nanoseconds);

// Answers the sub-pixel precision bits in x and y and the largest bias of conservative rasterization
// (NVIDIA).
KSL_API_C int ksl_renderer_conservative_rasterization_get_properties_nv(int window_id, int* x_bits,
                                                                        int* y_bits, int* max_bias_bits);
// Sets the sub-pixel precision bias of conservative rasterization in x and y (NVIDIA).
KSL_API_C int ksl_renderer_conservative_rasterization_set_sub_pixel_precision_bias_nv(int window_id,
                                                                                      int x_bits, int y_bits);
// Answers the warp size, the warps per multiprocessor and the multiprocessor count (NVIDIA).
KSL_API_C int ksl_renderer_shader_thread_group_get_properties_nv(int window_id, int* warp_size,
                                                                 int* warps_per_sm, int* sm_count);

// Prepares the lit pass that samples the shadow map of render target `rt_id`: depth test on, depth
// writes off, comparison equal; with the target, the program's ksl3d_TextureMatrix records bias x the
// light camera's projection x its view x the inverse of the current view (identity light matrices
// without the camera), and the target's depth texture is bound on `texture_unit` with comparison on.
KSL_API_C int ksl_renderer_shadow_mapping_prepare_light_pass(int window_id, int rt_id,
                                                             unsigned int texture_unit, int light_camera_id,
                                                             int gpu_program_id);
// Ends the lit pass begun by shadow_mapping_prepare_light_pass: comparison off on the target's unit,
// depth test and writes on, comparison less; 1 also without a window.
KSL_API_C int ksl_renderer_shadow_mapping_finish_light_pass(int window_id, int rt_id,
                                                            unsigned int texture_unit);
// Sets the states for drawing depth only (the shadow pass): no blending, no colour writes, the depth
// test and depth writes on (less), the depth buffer cleared to 1 and back faces culled.
KSL_API_C int ksl_renderer_shadow_mapping_enable_zpass_states(int window_id);
// Brings back the states changed for the depth-only pass: colour writes on, the depth test less, no
// culling.
KSL_API_C int ksl_renderer_shadow_mapping_disable_zpass_states(int window_id);
// Sets the states for drawing depth only as shadow_mapping_enable_zpass_states does, culling as `cull`
// says: 0 no culling, 1 back faces, 2 front faces, any other value leaves culling as it is.
KSL_API_C int ksl_renderer_shadow_mapping_enable_zpass_states_v2(int window_id, int cull);
// Brings back the states changed for the depth-only pass, culling as `cull` says (0 none, 1 back faces,
// 2 front faces, any other value as it is).
KSL_API_C int ksl_renderer_shadow_mapping_disable_zpass_states_v2(int window_id, int cull);

// Answers 1 when the GPU of that index supports the feature of that name, else 0.
// Explicit-API property questions to the window renderer's GPU of that index; 0 when the GPU does not
// exist or the name is null. The OpenGL renderer answers 0 to every one.
KSL_API_C int ksl_renderer_vk_get_feature_state(int window_id, unsigned int gpu_index, const char* feature);
// Answers an integer limit of the GPU by its name (for instance "maxImageDimension2D").
KSL_API_C unsigned int ksl_renderer_vk_gpu_get_limit_ui32(int window_id, unsigned int gpu_index,
                                                          const char* limit);
// Answers a number limit of the GPU by its name.
KSL_API_C float ksl_renderer_vk_gpu_get_limit_f32(int window_id, unsigned int gpu_index, const char* limit);
// Answers a limit of up to four integers of the GPU by its name.
KSL_API_C int ksl_renderer_vk_gpu_get_limit_4ui32(int window_id, unsigned int gpu_index, const char* limit,
                                                  unsigned int* values);
// Answers a limit of up to four numbers of the GPU by its name.
KSL_API_C int ksl_renderer_vk_gpu_get_limit_4f32(int window_id, unsigned int gpu_index, const char* limit,
                                                 float* values);
// Answers a mesh-shader property of the GPU by name.
// The renderer answers one value: it goes to x; y and z read 0.
KSL_API_C int ksl_renderer_vk_mesh_shader_get_property_value_nv(int window_id, unsigned int gpu_index,
                                                                const char* property, unsigned int* x,
                                                                unsigned int* y, unsigned int* z);
// Answers a ray-tracing property of the GPU by its name.
KSL_API_C int ksl_renderer_vk_raytracing_get_property_value_nv(int window_id, unsigned int gpu_index,
                                                               const char* property, unsigned int* value);
// Answers a ray-tracing pipeline property of the GPU by its name.
KSL_API_C int ksl_renderer_vk_raytracing_pipeline_get_property_value_u32(int window_id,
                                                                         unsigned int gpu_index,
                                                                         const char* property,
                                                                         unsigned int* value);
// Answers an acceleration-structure property of the GPU by its name.
KSL_API_C int ksl_renderer_vk_raytracing_acceleration_structure_get_property_value_u32(int window_id,
                                                                                       unsigned int gpu_index,
                                                                                       const char* property,
                                                                                       unsigned int* value);
// Answers a 64-bit acceleration-structure property of the GPU by its name.
KSL_API_C int ksl_renderer_vk_raytracing_acceleration_structure_get_property_value_u64(
    int window_id, unsigned int gpu_index, const char* property, unsigned long long* value);
// Answers a shader-core property of an AMD GPU by its name.
KSL_API_C int ksl_renderer_vk_shader_core_properties_amd_get_value(int window_id, unsigned int gpu_index,
                                                                   const char* property, unsigned int* value);
// Answers 1 when the GPU supports the device extension of that name, else 0.
KSL_API_C int ksl_renderer_vk_gpu_is_extension_supported(int window_id, unsigned int gpu_index,
                                                         const char* extension);

// ---- Explicit-API descriptor sets, push constants, swap chain and frame command buffers ----
// Makes an empty descriptor set and answers its id; -1 with the OpenGL renderer.
// Pass-throughs to the window's renderer (its GPU record where the operation takes one); engine
// nodes are found by id in the window. The OpenGL renderer leaves them empty: a set is -1, resource
// indices 0 or -1, counts 0.
KSL_API_C int ksl_renderer_descriptorset_create(int window_id, int* ds);
// Frees the descriptor set; 0 for the handle 0.
KSL_API_C int ksl_renderer_descriptorset_kill(int window_id, int ds);
// Adds a GPU buffer at `binding` of the descriptor set for the shader stages in `flags` and answers the
// resource's index; the OpenGL renderer adds nothing (index 0).
KSL_API_C int ksl_renderer_descriptorset_add_resource_gpu_buffer(int window_id, int ds, int gpu_buffer_id,
                                                                 unsigned int binding, int flags,
                                                                 unsigned int* resource_index);
// Points a descriptor-set resource at another GPU buffer. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_update_resource_gpu_buffer(int window_id, int ds,
                                                                    unsigned int resource_index,
                                                                    int gpu_buffer_id, unsigned int binding,
                                                                    int flags);
// Adds a mesh's vertex and index data to the set's geometry list (for ray tracing). The OpenGL renderer does
// nothing.
KSL_API_C int ksl_renderer_descriptorset_push_geometry_core(int window_id, int ds, int mesh_id);
// Adds the vertices of every geometry pushed into the set as one resource at `binding` and answers its index;
// -1 with the OpenGL renderer.
KSL_API_C int ksl_renderer_descriptorset_add_all_geometry_cores_vertices(int window_id, int ds,
                                                                         unsigned int binding, int flags,
                                                                         unsigned int* resource_index);
// Adds the indices of every geometry pushed into the set as one resource at `binding` and answers its index;
// -1 with the OpenGL renderer.
KSL_API_C int ksl_renderer_descriptorset_add_all_geometry_cores_indices(int window_id, int ds,
                                                                        unsigned int binding, int flags,
                                                                        unsigned int* resource_index);
// Adds a mesh's vertex buffer at `binding` of the set and answers the resource's index; -1 with the OpenGL
// renderer.
KSL_API_C int ksl_renderer_descriptorset_add_resource_vertex_buffer(int window_id, int ds, int mesh_id,
                                                                    unsigned int binding, int flags,
                                                                    unsigned int* resource_index);
// Adds a mesh's index buffer at `binding` of the set and answers the resource's index; -1 with the OpenGL
// renderer.
KSL_API_C int ksl_renderer_descriptorset_add_resource_index_buffer(int window_id, int ds, int mesh_id,
                                                                   unsigned int binding, int flags,
                                                                   unsigned int* resource_index);
// Adds a texture with a sampler at `binding` of the set and answers the resource's index; 0 with the OpenGL
// renderer.
KSL_API_C int ksl_renderer_descriptorset_add_resource_texture(int window_id, int ds, int texture_id,
                                                              int sampler_id, unsigned int binding, int flags,
                                                              unsigned int* resource_index);
// Points a descriptor-set resource at another texture. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_update_resource_texture(int window_id, int ds,
                                                                 unsigned int resource_index, int texture_id,
                                                                 int sampler_id, unsigned int binding,
                                                                 int flags);
// Adds a colour texture of a render target at `binding` of the set and answers the resource's index; the
// OpenGL renderer makes nothing and answers 1.
KSL_API_C int ksl_renderer_descriptorset_add_resource_rt_color(int window_id, int ds, int rt_id,
                                                               unsigned int color_index, int sampler_id,
                                                               unsigned int binding, int flags,
                                                               unsigned int* resource_index);
// Points a descriptor-set resource at a colour texture of another render target. The OpenGL renderer does
// nothing.
KSL_API_C int ksl_renderer_descriptorset_update_resource_rt_color(int window_id, int ds,
                                                                  unsigned int resource_index, int rt_id,
                                                                  unsigned int color_index, int sampler_id,
                                                                  unsigned int binding, int flags);
// Adds an array of `count` empty texture slots at `binding` of the set and answers the resource's
// index; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_descriptorset_add_resource_empty_texture_array(int window_id, int ds,
                                                                          unsigned int count,
                                                                          unsigned int binding, int flags,
                                                                          unsigned int* resource_index);
// Puts a texture into slot `array_index` of the set's texture array `resource_index`; 0 without the
// texture.
KSL_API_C int ksl_renderer_descriptorset_update_resource_texture_array(int window_id, int ds,
                                                                       unsigned int resource_index,
                                                                       unsigned int array_index,
                                                                       int texture_id, int sampler_id);
// Adds a storage image at `binding` of the set and answers the resource's index (0 with the OpenGL
// renderer).
// The renderer's storage-image entry names a storage image only: a texture or a render target given
// instead is looked up but cannot be handed over.
KSL_API_C int ksl_renderer_descriptorset_add_resource_storage_image(int window_id, int ds,
                                                                    int storage_image_id, int texture_id,
                                                                    int rt_id, unsigned int color_index,
                                                                    unsigned int binding, int flags,
                                                                    unsigned int* resource_index);
// Points a storage-image resource of the set at another storage image. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_update_resource_storage_image(int window_id, int ds,
                                                                       unsigned int resource_index,
                                                                       int storage_image_id, int texture_id,
                                                                       int rt_id, unsigned int color_index,
                                                                       unsigned int binding, int flags);
// Adds the ray-tracing output image at `binding` of the set and answers the resource's index; 0 with the
// OpenGL renderer.
KSL_API_C int ksl_renderer_descriptorset_add_raytracing_storage_image(int window_id, int ds,
                                                                      unsigned int rt_index,
                                                                      unsigned int binding, int flags,
                                                                      unsigned int* resource_index);
// Points the set's ray-tracing output image at `binding` to storage image `storage_image` of width x
// height; the OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_update_raytracing_storage_image(
    int window_id, int ds, unsigned int binding, unsigned int width, unsigned int height, int storage_image);
// Adds the top-level acceleration structure at `binding` of the set and answers the resource's index; 0 with
// the OpenGL renderer.
KSL_API_C int ksl_renderer_descriptorset_add_raytracing_tlas(int window_id, int ds, unsigned int rt_index,
                                                             unsigned int binding, int flags,
                                                             unsigned int* resource_index);
// Builds the descriptor set from the resources added, ready to bind. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_build(int window_id, int ds);
// Sends the set's changed resources to the GPU. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_update(int window_id, int ds);
// Binds the descriptor set for the next draws. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_bind(int window_id, int ds);
// Declares a push-constant range of the set for the shader stages in `flags`; the OpenGL renderer
// does nothing.
// The renderer takes the range's size and stages; the offset is not part of its operation.
KSL_API_C int ksl_renderer_descriptorset_add_push_constant_range(int window_id, int ds, unsigned int offset,
                                                                 unsigned int size, int flags);
// Pushes one number as a push constant of the set; the OpenGL renderer does nothing.
// The renderer's push takes the data and its size; offset and flags are not part of its operation.
KSL_API_C int ksl_renderer_descriptorset_push_constant_1f(int window_id, int ds, float value,
                                                          unsigned int offset, int flags);
// Pushes four numbers as push constants of the set. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_push_constant_4f(int window_id, int ds, const float* values,
                                                          unsigned int offset, int flags);
// Pushes sixteen numbers (a 4x4 matrix) as push constants of the set. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_push_constant_4x4f(int window_id, int ds, const float* values,
                                                            unsigned int offset, int flags);
// Pushes one integer as a push constant of the set. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_push_constant_1i(int window_id, int ds, int value,
                                                          unsigned int offset, int flags);
KSL_API_C int ksl_renderer_descriptorset_push_constant_4i(int window_id, int ds, const int* values,
                                                          unsigned int offset, int flags);
// Pushes an object's transform as push constants of the set. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_push_constant_object_matrix(int window_id, int ds, int object_id,
                                                                     unsigned int offset, int flags);
// Pushes a camera's view matrix as push constants of the set. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_push_constant_camera_view_matrix(int window_id, int ds,
                                                                          int camera_id, unsigned int offset,
                                                                          int flags);
// Pushes a camera's projection matrix as push constants of the set. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_descriptorset_push_constant_camera_projection_matrix(int window_id, int ds,
                                                                                int camera_id,
                                                                                unsigned int offset,
                                                                                int flags);

// Pushes one integer as a push constant of the set, recorded on the command list of that id; the
// OpenGL renderer does nothing.
// The same pushes on the command list of that id (null when none); 0 for a null array.
KSL_API_C int ksl_renderer_push_constant_1i(int window_id, int list_id, int ds, int value,
                                            unsigned int offset, int flags);
// Pushes one number as a push constant of the set, recorded on the command list of that id. The OpenGL
// renderer does nothing.
KSL_API_C int ksl_renderer_push_constant_1f(int window_id, int list_id, int ds, float value,
                                            unsigned int offset, int flags);
// Pushes four numbers as push constants of the set, recorded on the command list of that id. The OpenGL
// renderer does nothing.
KSL_API_C int ksl_renderer_push_constant_4f(int window_id, int list_id, int ds, const float* values,
                                            unsigned int offset, int flags);

// Answers how many images the window's swap chain has; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_swapchain_get_buffer_count(int window_id, unsigned int* count);
// Answers the index of the swap-chain image being drawn; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_swapchain_get_current_buffer_index(int window_id, unsigned int* index);
// Answers how many times the swap chain was made again (after resizes); 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_swapchain_get_reset_counter(int window_id, int* counter);
// Answers 1 when the swap chain was made again since the last frame; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_swapchain_has_changed(int window_id);
// Answers the index of the frame's command buffer being recorded; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_frame_get_active_command_buffer_index(int window_id, int* index);
// Chooses which of the frame's command buffers is recorded. The OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_vk_frame_set_active_command_buffer_index(int window_id, int index);
// Starts recording the frame's command buffer, clearing colour and depth when asked; the OpenGL
// renderer answers 1 and does nothing.
KSL_API_C int ksl_renderer_vk_frame_command_buffer_begin(int window_id, bool clear_color, bool clear_depth);
// Ends recording the frame's command buffer; the OpenGL renderer answers 1 and does nothing.
KSL_API_C int ksl_renderer_vk_frame_command_buffer_end(int window_id, bool clear_color, bool clear_depth);
// Waits until the GPU has finished the work submitted; the OpenGL renderer answers 1 at once.
KSL_API_C int ksl_renderer_wait_for_gpu_completion(int window_id);

// ---- Explicit-API command lists, render passes, pipeline states, samplers and vendor calls ----
// Lists, states and samplers are found by id (none when the id names none); the OpenGL renderer
// answers 1 to the list, state and sampler calls and 0 to the vendor and command-buffer ones.

// Makes a command list of that kind (1: a bundle) and answers its id; 0 when the renderer makes none
// (the OpenGL one).
KSL_API_C int ksl_renderer_command_list_create(int window_id, int* list_id, int kind);
// Makes a command buffer of that kind on the renderer's GPU of that id and answers its id; 0 with the
// OpenGL renderer.
KSL_API_C int ksl_renderer_vk_command_buffer_create(int window_id, int gpu_id, int* list_id, int kind);
// Frees the command list of that id; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_kill(int window_id, int list_id);
// Makes the command list the one later commands are recorded on; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_set_current(int window_id, int list_id);
// Opens the command list for recording; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_open(int window_id, int list_id);
// Closes the command list after recording; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_close(int window_id, int list_id);
// Empties the command list so it can be recorded again; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_reset(int window_id, int list_id);
// Submits the recorded command list to the GPU; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_execute(int window_id, int list_id);
// Runs a secondary command list from the list; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_execute_secondary_cmd(int window_id, int list_id,
                                                              int secondary_list_id);
// Runs every secondary command list of the list; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_execute_all_secondary_cmds(int window_id, int list_id);
// Begins a render pass on the window's framebuffer in the list, cleared when `flag` is not 0; the OpenGL
// renderer has none.
KSL_API_C int ksl_renderer_command_list_render_pass_begin(int window_id, int list_id, int flag);
// Begins a render pass on render target `index` in the list, cleared when `flag` is not 0; the OpenGL
// renderer has none. `index` names the render target of the pass (null when none). The renderer's pass takes
// whether to clear, not the clear values: v3 clears colour and depth when the flag is set.
KSL_API_C int ksl_renderer_command_list_render_pass_begin_v2(int window_id, int list_id, unsigned int index,
                                                             int flag);
// Begins a render pass on render target `index` in the list, clearing colour and depth when `flag` is
// not 0 (the five clear values are not used); the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_render_pass_begin_v3(int window_id, int list_id, const float* values,
                                                             unsigned int index, int flag);
// Ends the render pass begun in the list; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_render_pass_end(int window_id, int list_id);
KSL_API_C int ksl_renderer_command_list_pipeline_barrier(int window_id, int list_id);
// Marks the start of a frame's commands in the list; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_frame_begin(int window_id, int list_id);
// Marks the end of a frame's commands in the list; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_frame_end(int window_id, int list_id);
// Starts recording a bundle (a reusable command list); the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_bundle_begin(int window_id, int list_id);
// Ends recording a bundle; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_bundle_end(int window_id, int list_id);
// Tells the list which swap-chain image its commands draw to; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_command_list_set_swapchain_buffer_index(int window_id, int list_id,
                                                                   unsigned int buffer_index);
// Makes the command list the one the next frame submits; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_set_next_frame_command_buffer(int window_id, int list_id);
// Begins, ends or submits a command buffer on the window's GPU by the word "begin", "end" or
// "submit"; another word or nil calls nothing and gives 0.
KSL_API_C int ksl_renderer_vk_command_buffer_op(int window_id, int list_id, const char* op);

// Makes a pipeline state for a GPU program of the window, named `name` (at most 127 characters), and
// answers its id; 0 when the renderer makes none (the OpenGL one).
KSL_API_C int ksl_renderer_pipeline_state_create(int window_id, int* ps_id, const char* name,
                                                 int gpu_program_id, const char* unused);
// Writes a four-integer attribute of the pipeline state by its exact name; 1 when the name matched,
// 0 for an empty or unknown name or a missing state. Building the state again applies it.
KSL_API_C int ksl_renderer_pipeline_state_set_attrib_4i(int window_id, int ps_id, const char* attribute,
                                                        int x, int y, int z, int w);
// Writes a four-number attribute of the pipeline state by its exact name; the OpenGL renderer keeps it
// unused.
KSL_API_C int ksl_renderer_pipeline_state_set_attrib_4f(int window_id, int ps_id, const char* attribute,
                                                        float x, float y, float z, float w);
// Frees the pipeline state of that id; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_pipeline_state_kill(int window_id, int ps_id);
// Builds the pipeline state (its program and attributes) with descriptor set `ds`, ready to bind; the
// OpenGL renderer answers 1 and does nothing.
KSL_API_C int ksl_renderer_pipeline_state_build(int window_id, int ps_id, int ds);
// Builds the pipeline state with descriptor set `ds` for render target `rt_id`; the OpenGL renderer
// answers 1 and does nothing.
KSL_API_C int ksl_renderer_pipeline_state_build_v3(int window_id, int ps_id, int ds, int rt_id);
// Binds the pipeline state for the next draws; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_pipeline_state_bind(int window_id, int ps_id);

// Makes a texture sampler and answers its id: filtering "NONE" 1, "TRILINEAR" 3, else 2; addressing
// "CLAMP" 2, "MIRROR" 3, else 1 (exact words; nil keeps the default); d is not used. 0 when none is
// made (the OpenGL renderer).
KSL_API_C int ksl_renderer_texture_sampler_create(int window_id, int* sampler_id, const char* filtering,
                                                  const char* addressing, float anisotropy, unsigned int d);
// Frees the sampler of that id; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_texture_sampler_kill(int window_id, int sampler_id);
// Binds the sampler on texture unit 0; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_texture_sampler_bind(int window_id, int sampler_id);
// Binds the sampler root table of a Direct3D 12 renderer; the OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_texture_sampler_d3d12_bind_root(int window_id);

// Binds the window's framebuffer on a Direct3D 12 renderer; the OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_d3d12_bind_framebuffer(int window_id, int list_id);
// Sets the root constant at `root_index` to `value` on a Direct3D 12 renderer; the OpenGL renderer
// does nothing.
KSL_API_C int ksl_renderer_d3d12_set_graphics_root_constant_u32(int window_id, unsigned int root_index,
                                                                unsigned int value);
// Makes a Direct3D 12 text font of that name and size (the fraction dropped) and answers its id; a and
// b are not used. 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_d3d12_font_create(int window_id, int* font_id, const char* font, float size,
                                             const char* a, const char* b, unsigned int d);
// Empties the texts of every Direct3D 12 font; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_d3d12_font_reset_all_text_counters(int window_id);
// Empties the texts of one Direct3D 12 font; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_d3d12_font_reset_text_counter(int window_id, int font_id);
// Adds a text at x, y in the colour red, green, blue, alpha to a Direct3D 12 font; the OpenGL
// renderer has none.
KSL_API_C int ksl_renderer_d3d12_add_text(int window_id, int font_id, float x, float y, float red,
                                          float green, float blue, float alpha, const char* text);

// Starts a vendor on-screen display on the GPU; the OpenGL renderer has none and answers 0.
KSL_API_C int ksl_renderer_evga_osd_init(int window_id, int list_id, const char* name, float value);
// Stops the vendor on-screen display; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_evga_osd_terminate(int window_id);
// Empties the texts of the vendor on-screen display; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_evga_osd_text_reset(int window_id);
// Adds a text at pixel x, y in the colour given to the vendor on-screen display; the OpenGL renderer
// has none.
KSL_API_C int ksl_renderer_evga_osd_text2d(int window_id, int x, int y, float red, float green, float blue,
                                           float alpha, const char* text);
// Draws the vendor on-screen display's texts; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_evga_osd_draw_font(int window_id, int list_id, int a, int b);
// Draws the vendor on-screen display's test triangle; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_evga_osd_draw_traingle(int window_id, int list_id);

// ---- Storage images and render-target copies ----
// Storage images are ids of the renderer, made on its current GPU; the OpenGL renderer makes none
// (id 0) and copies nothing (0).

// Makes a width x height storage image (for shader writes) in the pixel format given and answers its
// id.
KSL_API_C int ksl_renderer_vk_create_storage_image(int window_id, int* image_id, unsigned int width,
                                                   unsigned int height, int pixel_format);
// Frees the storage image of that id; the OpenGL renderer has none.
KSL_API_C int ksl_renderer_vk_kill_storage_image(int window_id, int image_id);
// Copies a storage image into the texture on an explicit-API renderer; 0 without the texture.
KSL_API_C int ksl_renderer_vk_texture_copy_from_storage_image(int window_id, int image_id, int texture_id);
// Copies a storage image into the render target on an explicit-API renderer.
// The renderer copies into the target as a whole: the colour index is not part of its operation.
KSL_API_C int ksl_renderer_vk_gpu_render_target_copy_from_storage_image(int window_id, int image_id,
                                                                        int rt_id, unsigned int color_index);
// Copies the colour of one render target into another on an explicit-API renderer; the OpenGL renderer copies
// nothing.
KSL_API_C int ksl_renderer_render_target_copy_color(int window_id, int src_rt_id, int dst_rt_id,
                                                    unsigned int index);
// Moves a render target's colour image into layout `layout` on an explicit-API renderer (`index` is not
// used); the OpenGL renderer does nothing.
KSL_API_C int ksl_renderer_render_target_update_color_layout(int window_id, int rt_id, unsigned int index,
                                                             int layout);

// ---- Ray tracing ----
// Makes a ray-tracing context on the renderer's GPU of that index and answers its index.
// rt_index is the renderer's ray-tracing context; the operations run on the window's GPU record.
// The OpenGL renderer makes nothing: results 0 (the recursion depth 1), instance indices 0.
KSL_API_C int ksl_renderer_vk_raytracing_new(int window_id, unsigned int gpu_index);
// 0 without the mesh.
KSL_API_C int ksl_renderer_vk_raytracing_build_mesh_blas(int window_id, unsigned int rt_index, int mesh_id);
KSL_API_C int ksl_renderer_vk_raytracing_build_mesh_tlas(int window_id, unsigned int rt_index, int mesh_id);
// Adds a mesh's geometry to the bottom-level acceleration structure `rt_index`; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_blas_add_geometry(int window_id, unsigned int rt_index, int mesh_id);
// Builds the bottom-level acceleration structure `rt_index` from its geometries; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_build_blas(int window_id, unsigned int rt_index);
// The instance transform: a mesh of the window gives its absolute transform, else `matrix` its 16
// floats, else T (position), R (euler_angles in degrees, replaced by quaternion x, y, z, w when
// given) and S (scale) by `order`: 0 T*R*S, 1 R*T*S, 2 T*S*R, 3 R*S*T, any other the identity. A
// missing position or scale counts as none. The instance values a, b and c are not part of the
// renderer's operation.
KSL_API_C int ksl_renderer_raytracing_tlas_add_instance_data(int window_id, unsigned int rt_index,
                                                             int mesh_id, const float* matrix,
                                                             const float* position, const float* euler_angles,
                                                             const float* quaternion, const float* scale,
                                                             int order, unsigned int a, unsigned int b,
                                                             unsigned int c, unsigned int* instance);
// Gives instance `instance` of the top-level acceleration structure a new transform, made as for
// tlas_add_instance_data; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_raytracing_tlas_update_instance_transform(
    int window_id, unsigned int rt_index, unsigned int instance, int mesh_id, const float* matrix,
    const float* position, const float* euler_angles, const float* quaternion, const float* scale, int order);
// Builds (or with `update` refits) the top-level acceleration structure from its instances; 0 with the OpenGL
// renderer.
KSL_API_C int ksl_renderer_vk_raytracing_build_tlas(int window_id, unsigned int rt_index, bool update);
KSL_API_C int ksl_renderer_vk_raytracing_update_tlas_instances(int window_id, unsigned int rt_index);
// Makes the width x height image ray tracing writes to; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_create_storage_image(int window_id, unsigned int rt_index,
                                                              unsigned int width, unsigned int height,
                                                              int pixel_format);
KSL_API_C int ksl_renderer_vk_gpu_render_target_copy_from_raytracing_storage_image(int window_id, int rt_id,
                                                                                   unsigned int a,
                                                                                   unsigned int b);
// Sets how deep rays may recurse in the ray-tracing pipeline.
KSL_API_C int ksl_renderer_vk_raytracing_set_ray_recursion_depth(int window_id, unsigned int rt_index,
                                                                 unsigned int depth);
// Builds the ray-tracing pipeline from the pipeline state's GPU program and descriptor set `ds`
// (`unused` is not read); 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_pipeline_build(int window_id, unsigned int rt_index, int ps_id,
                                                        int ds, int unused);
// Binds the ray-tracing pipeline; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_pipeline_bind(int window_id, int list_id, int ps_id);
// Binds the descriptor set for ray tracing; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_descriptor_set_bind(int window_id, int list_id, int ds);
// Builds the shader binding table of the ray-tracing pipeline; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_shader_binding_table_build(int window_id, unsigned int rt_index,
                                                                    int ps_id);
// Traces width x height rays into the ray-tracing storage image; 0 with the OpenGL renderer.
KSL_API_C int ksl_renderer_vk_raytracing_raytrace(int window_id, int list_id, unsigned int width,
                                                  unsigned int height, unsigned int depth, int rt_id,
                                                  unsigned int e);
