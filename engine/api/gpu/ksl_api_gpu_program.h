// GPU programs of the scripting API: creation from texts, files and archive members, live update of
// one stage, logs, binding, uniforms, compute dispatch, blocks and vertex attributes. Window id 0 is
// the only window, else the calling thread's. Each answers 1 on success and 0 when the engine core,
// the window or the program is missing; outputs are written only on success. A creator writes the
// new id to out_id (which may be null); a failed creation leaves an uncompiled node in the window.
#pragma once

#include "api/ksl_api_export.h"

#include <cstdint>

// ---- Enumeration: the GPU programs of the engine core's current scene ----
KSL_API_C int KSL_C_GpuProgram_GetNumOf(unsigned int* count);
KSL_API_C int KSL_C_GpuProgram_GetId_ByIndex(unsigned int index, int* id);
// At most 127 characters and a terminator: name must hold 128 bytes.
KSL_API_C int KSL_C_GpuProgram_GetName_ByIndex(unsigned int index, char* name);
// Length of a stage's source (stages 0 to 7) in len; with dst, the text and its terminator, so dst
// holds length + 1 bytes.
KSL_API_C int KSL_C_GpuProgram_GetSourceCodeByShaderType(int prog, int stage, char* dst, unsigned int* len);

// ---- Creation from memory; the name goes to the core program only ----
KSL_API_C int KSL_C_GpuProgram_Create(int win, int* out_id, const char* name, const char* vertex,
                                      const char* pixel, const char* geometry, const char* tess_control,
                                      const char* tess_eval, const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create(int win, int* out_id, const char* name, const char* mesh,
                                               const char* task, const char* pixel);
KSL_API_C int ksl_gpu_program_create_gl_spirv(int win, int* out_id, const char* name, unsigned char* vertex,
                                              unsigned int vertex_size, unsigned char* pixel,
                                              unsigned int pixel_size, unsigned char* geometry,
                                              unsigned int geometry_size, unsigned char* tess_control,
                                              unsigned int tess_control_size, unsigned char* tess_eval,
                                              unsigned int tess_eval_size, unsigned char* compute,
                                              unsigned int compute_size);
KSL_API_C int ksl_gpu_program_mesh_task_create_gl_spirv(int win, int* out_id, const char* name,
                                                        unsigned char* mesh, unsigned int mesh_size,
                                                        unsigned char* task, unsigned int task_size,
                                                        unsigned char* pixel, unsigned int pixel_size);
KSL_API_C int ksl_gpu_program_d3d_create_from_memory(int win, int* out_id, const char* name,
                                                     const char* vertex, const char* vertex_entry,
                                                     const char* pixel, const char* pixel_entry,
                                                     const char* geometry, const char* geometry_entry,
                                                     const char* tess_control, const char* tess_control_entry,
                                                     const char* tess_eval, const char* tess_eval_entry,
                                                     const char* compute, const char* compute_entry);
// A program with no stage; not marked compiled. Stages come with ksl_gpu_program_add_shader_from_buffer.
KSL_API_C int ksl_gpu_program_create_empty(int win, int* out_id, const char* name);
KSL_API_C int ksl_gpu_program_add_shader_from_buffer(int win, int prog, unsigned char* text,
                                                     unsigned int size, int stage);

// ---- Creation from files; these also rename the scene node ----
KSL_API_C int KSL_C_GpuProgram_Create_From_File(int win, int* out_id, const char* file, bool absolute,
                                                const char* name);
KSL_API_C int KSL_C_GpuProgram_Create_From_File_v2(int win, int* out_id, const char* name, const char* path);
KSL_API_C int ksl_gpu_program_create_from_shader_files(int win, int* out_id, const char* name,
                                                       const char* vertex, const char* pixel,
                                                       const char* geometry, const char* tess_control,
                                                       const char* tess_eval, const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_shader_files(int win, int* out_id, const char* name,
                                                                 const char* mesh, const char* task,
                                                                 const char* pixel);
KSL_API_C int ksl_gpu_program_create_from_shader_files_gl_spirv(int win, int* out_id, const char* name,
                                                                const char* vertex, const char* pixel,
                                                                const char* geometry,
                                                                const char* tess_control,
                                                                const char* tess_eval, const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_shader_files_gl_spirv(int win, int* out_id,
                                                                          const char* name, const char* mesh,
                                                                          const char* task,
                                                                          const char* pixel);
KSL_API_C int ksl_gpu_program_create_from_shader_files_gl_smolv(int win, int* out_id, const char* name,
                                                                const char* vertex, const char* pixel,
                                                                const char* geometry,
                                                                const char* tess_control,
                                                                const char* tess_eval, const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_shader_files_gl_smolv(int win, int* out_id,
                                                                          const char* name, const char* mesh,
                                                                          const char* task,
                                                                          const char* pixel);
KSL_API_C int ksl_gpu_program_d3d_create_from_file(int win, int* out_id, const char* name, const char* vertex,
                                                   const char* vertex_entry, const char* pixel,
                                                   const char* pixel_entry, const char* geometry,
                                                   const char* geometry_entry, const char* tess_control,
                                                   const char* tess_control_entry, const char* tess_eval,
                                                   const char* tess_eval_entry, const char* compute,
                                                   const char* compute_entry);
// Shader modules of explicit-API renderers; the OpenGL renderer takes them without effect.
KSL_API_C int ksl_gpu_program_create_from_spirv_module_file(
    int win, int* out_id, const char* name, const char* vertex, const char* vertex_entry, const char* pixel,
    const char* pixel_entry, const char* geometry, const char* geometry_entry, const char* tess_control,
    const char* tess_control_entry, const char* tess_eval, const char* tess_eval_entry, const char* compute,
    const char* compute_entry);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_spirv_module_file(
    int win, int* out_id, const char* name, const char* mesh, const char* mesh_entry, const char* task,
    const char* task_entry, const char* pixel, const char* pixel_entry);
KSL_API_C int ksl_gpu_program_raytracing_create_from_spirv_module_file(
    int win, int* out_id, const char* name, const char* raygen, const char* raygen_entry, const char* any_hit,
    const char* any_hit_entry, const char* closest_hit, const char* closest_hit_entry, const char* miss,
    const char* miss_entry, const char* intersection, const char* intersection_entry);
KSL_API_C int ksl_gpu_program_create_from_smolv_module_file(
    int win, int* out_id, const char* name, const char* vertex, const char* vertex_entry, const char* pixel,
    const char* pixel_entry, const char* geometry, const char* geometry_entry, const char* tess_control,
    const char* tess_control_entry, const char* tess_eval, const char* tess_eval_entry, const char* compute,
    const char* compute_entry);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_smolv_module_file(
    int win, int* out_id, const char* name, const char* mesh, const char* mesh_entry, const char* task,
    const char* task_entry, const char* pixel, const char* pixel_entry);
KSL_API_C int ksl_gpu_program_vk_add_spirv_module_file(int win, int prog, const char* file, const char* entry,
                                                       int stage);

// ---- Creation from archive members ("::zip::" or "" names the demo's archive) ----
KSL_API_C int ksl_gpu_program_create_from_zip_file(int win, int* out_id, const char* zip, const char* name,
                                                   const char* vertex, const char* pixel,
                                                   const char* geometry, const char* tess_control,
                                                   const char* tess_eval, const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_zip_file(int win, int* out_id, const char* zip,
                                                             const char* name, const char* mesh,
                                                             const char* task, const char* pixel);
KSL_API_C int ksl_gpu_program_create_from_zip_file_gl_spirv(int win, int* out_id, const char* zip,
                                                            const char* name, const char* vertex,
                                                            const char* pixel, const char* geometry,
                                                            const char* tess_control, const char* tess_eval,
                                                            const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_zip_file_gl_spirv(int win, int* out_id, const char* zip,
                                                                      const char* name, const char* mesh,
                                                                      const char* task, const char* pixel);
KSL_API_C int ksl_gpu_program_create_from_spirv_module_file_zip(
    int win, int* out_id, const char* name, const char* zip, const char* vertex, const char* vertex_entry,
    const char* pixel, const char* pixel_entry, const char* geometry, const char* geometry_entry,
    const char* tess_control, const char* tess_control_entry, const char* tess_eval,
    const char* tess_eval_entry, const char* compute, const char* compute_entry);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_spirv_module_zip(
    int win, int* out_id, const char* name, const char* zip, const char* mesh, const char* mesh_entry,
    const char* task, const char* task_entry, const char* pixel, const char* pixel_entry);
KSL_API_C int ksl_gpu_program_vk_add_spirv_module_zip(int win, const char* zip, int prog, const char* member,
                                                      const char* entry, int stage);

// ---- Live update and logs ----
KSL_API_C int ksl_gpu_program_update_from_file(int win, int prog, const char* file, bool absolute,
                                               const char* stage_word);
KSL_API_C int ksl_gpu_program_update_from_memory(int win, int prog, const char* source,
                                                 const char* stage_word);
KSL_API_C int ksl_gpu_program_set_livecoding_state(int prog, int stage, int state);
// At most size - 1 characters and a terminator: dst holds size bytes.
KSL_API_C int ksl_gpu_program_get_shader_info_log(int win, int prog, const char* stage_word, char* dst,
                                                  unsigned int size);
KSL_API_C int ksl_gpu_program_get_info_log(int win, int prog, char* dst, unsigned int size);
KSL_API_C int ksl_gpu_program_set_max_compiler_threads(int win, unsigned int count);

// ---- Binding, compute and uploads ----
KSL_API_C int ksl_gpu_program_bind(int win, int prog);
KSL_API_C int KSL_C_GpuProgram_Activate(int win, int prog);
KSL_API_C int KSL_C_GpuProgram_Deactivate(int win, int prog);
KSL_API_C int KSL_C_GpuProgram_Activate_ptr(void* renderer, void* program);
KSL_API_C int KSL_C_GpuProgram_Deactivate_ptr(void* renderer, void* program);
KSL_API_C int KSL_C_GpuProgram_RunCompute(int win, int prog, unsigned int x, unsigned int y, unsigned int z);
KSL_API_C int ksl_gpu_program_run_compute_group_size(int win, int prog, unsigned int x, unsigned int y,
                                                     unsigned int z, unsigned int size_x, unsigned int size_y,
                                                     unsigned int size_z);
KSL_API_C int KSL_C_GpuProgram_RunCompute_ptr(void* renderer, void* program, unsigned int x, unsigned int y,
                                              unsigned int z);
KSL_API_C int ksl_gpu_program_upload_uniforms(int win, int prog);
KSL_API_C int ksl_gpu_program_bind_uniforms(int win, int prog);

// ---- Uniforms: gpu true sets the value on the program in use now, false records it for the next
// upload. A name the program lacks is not an error. ----
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1i(int win, int prog, const char* name, int x, bool gpu);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_2i(int win, int prog, const char* name, int x, int y, bool gpu);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_3i(int win, int prog, const char* name, int x, int y, int z,
                                              bool gpu);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4i(int win, int prog, const char* name, int x, int y, int z, int w,
                                              bool gpu);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1f(int win, int prog, const char* name, float x, bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform2f(int win, int prog, const char* name, float x, float y, bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform3f(int win, int prog, const char* name, float x, float y, float z,
                                            bool gpu);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4f(int win, int prog, const char* name, float x, float y, float z,
                                              float w, bool gpu);
// Arrays are always recorded: count elements of 1 to 4 components.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1iv(int win, int prog, const char* name, int* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_2iv(int win, int prog, const char* name, int* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_3iv(int win, int prog, const char* name, int* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4iv(int win, int prog, const char* name, int* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1fv(int win, int prog, const char* name, float* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_2fv(int win, int prog, const char* name, float* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_3fv(int win, int prog, const char* name, float* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4fv(int win, int prog, const char* name, float* values, int count);
KSL_API_C int ksl_gpu_program_set_uniform_1ui(int win, int prog, const char* name, unsigned int x);
KSL_API_C int ksl_gpu_program_set_uniform_2ui(int win, int prog, const char* name, unsigned int x,
                                              unsigned int y);
KSL_API_C int ksl_gpu_program_set_uniform_3ui(int win, int prog, const char* name, unsigned int x,
                                              unsigned int y, unsigned int z);
KSL_API_C int ksl_gpu_program_set_uniform_4ui(int win, int prog, const char* name, unsigned int x,
                                              unsigned int y, unsigned int z, unsigned int w);
KSL_API_C int ksl_gpu_program_set_uniform_1d(int win, int prog, const char* name, double x);
KSL_API_C int ksl_gpu_program_set_uniform_2d(int win, int prog, const char* name, double x, double y);
KSL_API_C int ksl_gpu_program_set_uniform_3d(int win, int prog, const char* name, double x, double y,
                                             double z);
KSL_API_C int ksl_gpu_program_set_uniform_4d(int win, int prog, const char* name, double x, double y,
                                             double z, double w);
KSL_API_C int ksl_gpu_program_set_uniform_1ui64(int win, int prog, const char* name, unsigned long long x);
KSL_API_C int ksl_gpu_program_set_uniform_1ui64v(int win, int prog, const char* name,
                                                 unsigned long long* values, int count);
KSL_API_C int ksl_gpu_program_set_uniform_1ui64_bindless_texture(int win, int prog, const char* name,
                                                                 int texture);
KSL_API_C int ksl_gpu_program_set_uniform_subroutine(int win, int prog, const char* name, int stage,
                                                     const char* subroutine);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1i_ptr(void* renderer, void* program, const char* name, int x);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1f_ptr(void* renderer, void* program, const char* name, float x);
KSL_API_C int ksl_gpu_program_set_uniform2f_ptr(void* renderer, void* program, const char* name, float x,
                                                float y);
KSL_API_C int ksl_gpu_program_set_uniform3f_ptr(void* renderer, void* program, const char* name, float x,
                                                float y, float z);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4f_ptr(void* renderer, void* program, const char* name, float x,
                                                  float y, float z, float w);
// Keyed entries: recorded without a name, so the OpenGL renderer never sends them.
KSL_API_C int ksl_gpu_program_gpu_buffer_set_uniform_1i(int win, int prog, unsigned int key, int x);
KSL_API_C int ksl_gpu_program_gpu_buffer_set_uniform_1f(int win, int prog, unsigned int key, float x);
KSL_API_C int ksl_gpu_program_gpu_buffer_set_uniform_4f(int win, int prog, unsigned int key, float x, float y,
                                                        float z, float w);

// ---- Matrices ----
KSL_API_C int ksl_gpu_program_set_uniform_3x3_matrix(int win, int prog, const char* name, float* m, bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform_4x4_matrix(int win, int prog, const char* name, float* m, bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform_camera_matrices(int win, int prog, int camera, const char* view,
                                                          const char* projection, const char* view_projection,
                                                          bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform_camera_matrices_v2(int win, int prog, int camera, const char* view,
                                                             const char* inv_view, const char* projection,
                                                             const char* inv_projection, bool gpu);
// Kind words: "camera" with "view_projection", "inv_view", "view", "inv_projection" or "projection";
// "object" with "local_transform" or "global_transform".
KSL_API_C int ksl_gpu_program_set_uniform_matrix(int win, int prog, int node, const char* uniform,
                                                 const char* kind, bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform_object_matrix(int win, int prog, int object, const char* name,
                                                        bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform_modelviewproj_matrices(int win, int prog, int camera, int object,
                                                                 const char* mvp, const char* mv, bool gpu);
// order 0: T R S, 1: R T S, 2: T S R, 3: R S T, other: identity. Angles in degrees.
KSL_API_C int ksl_gpu_program_set_uniform_transform_matrix_v1(int win, int prog, const char* name,
                                                              float* position, float* angles, float* scale,
                                                              int order, bool gpu);
KSL_API_C int ksl_gpu_program_set_uniform_transform_matrix_v2(int win, int prog, const char* name,
                                                              float* position, float* rotation, float* scale,
                                                              int order, bool gpu);
KSL_API_C int ksl_gpu_program_shadow_mapping_set_texture_matrix(int win, int viewer_camera, int light_camera,
                                                                int prog, const char* name);
KSL_API_C int KSL_C_GpuProgram_Update_MVP_Matrix(int win, int prog, const char* name, int camera, int object);
KSL_API_C int KSL_C_GpuProgram_Update_MVP_Matrix_ptr(void* renderer, void* program, const char* name,
                                                     void* camera, void* object);
KSL_API_C int KSL_C_GpuProgram_Update_Model_View_Proj_Matrices(int win, int prog, int camera,
                                                               const char* view, const char* projection,
                                                               int object, const char* model);
KSL_API_C int KSL_C_GpuProgram_Update_Model_View_Proj_Matrices_ptr(void* renderer, void* program,
                                                                   void* camera, const char* view,
                                                                   const char* projection, void* object,
                                                                   const char* model);

// ---- Uniform and storage blocks (the invalid index has all bits set) ----
KSL_API_C int ksl_gpu_program_get_uniform_block_size(int win, int prog, const char* block, unsigned int index,
                                                     unsigned int* size);
KSL_API_C int ksl_gpu_program_set_uniform_block_binding(int win, int prog, unsigned int index,
                                                        unsigned int binding);
KSL_API_C int ksl_gpu_program_get_uniform_size_and_offset(int win, int prog, const char* uniform, int* size,
                                                          int* offset);
KSL_API_C int ksl_gpu_program_get_uniform_array_stride(int win, int prog, const char* uniform, int* stride);
KSL_API_C int ksl_gpu_program_set_shader_storage_block_binding(int win, int prog, unsigned int index,
                                                               unsigned int binding);
KSL_API_C int ksl_gpu_program_get_interface_block_index(int win, int prog, const char* interface_kind,
                                                        const char* block, unsigned int* index);

// ---- Vertex-attribute slots 0 to 15 ----
KSL_API_C int ksl_gpu_program_init_vertex_attribs_name_and_loc(int win, int prog, int standard);
KSL_API_C int ksl_gpu_program_set_vertex_attrib(int win, int prog, const char* name, int location);
KSL_API_C int ksl_gpu_program_set_vertex_attrib_name(int win, int prog, unsigned int slot, const char* name);
// At most 127 characters and a terminator.
KSL_API_C int ksl_gpu_program_get_vertex_attrib_name(int win, int prog, unsigned int slot, char* name);
// The second form, its arguments in this order: at most 63 characters and a terminator. (Two C
// calls cannot share a name, so it carries the suffix of extended variants.)
KSL_API_C int ksl_gpu_program_get_vertex_attrib_name_v2(int win, int prog, char* name, int slot);
KSL_API_C int ksl_gpu_program_bind_vertex_attrib_location(int win, int prog, const char* name, int location);
KSL_API_C int ksl_gpu_program_get_vertex_attrib_location(int win, int prog, const char* name, int* location);
KSL_API_C int ksl_gpu_program_set_generic_vertex_attribs_state(int win, int prog, int state);
KSL_API_C int ksl_gpu_program_get_generic_vertex_attribs_state(int win, int prog, int* state);
