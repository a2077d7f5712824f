// GPU programs of the scripting API: creation from texts, files and archive members, live update of
// one stage, logs, binding, uniforms, compute dispatch, blocks and vertex attributes. Window id 0 is
// the only window, else the calling thread's. Each answers 1 on success and 0 when the engine core,
// the window or the program is missing; outputs are written only on success. A creator writes the
// new id to out_id (which may be null); a failed creation leaves an uncompiled node in the window.
// A creator compiles the stages; the program links at its first bind, which tells a link error.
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
// Makes a program from shader texts (vertex, pixel, geometry, tessellation control, tessellation
// evaluation, compute; nil or "" leaves a stage out) and compiles it; answers its id. It links at its
// first bind. 0, with one line, on a thread without a GL context (a script thread without a worker
// window).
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
// Makes a program from Direct3D-style shader texts, each with its entry point; every text given must
// compile. Answers the new program's id.
KSL_API_C int ksl_gpu_program_d3d_create_from_memory(int win, int* out_id, const char* name,
                                                     const char* vertex, const char* vertex_entry,
                                                     const char* pixel, const char* pixel_entry,
                                                     const char* geometry, const char* geometry_entry,
                                                     const char* tess_control, const char* tess_control_entry,
                                                     const char* tess_eval, const char* tess_eval_entry,
                                                     const char* compute, const char* compute_entry);
// Makes a program with no stage (not marked compiled) and answers its id; add_shader_from_buffer gives
// it its stages. 0, with one line, on a thread without a GL context (a script thread without a worker
// window).
KSL_API_C int ksl_gpu_program_create_empty(int win, int* out_id, const char* name);
KSL_API_C int ksl_gpu_program_add_shader_from_buffer(int win, int prog, unsigned char* text,
                                                     unsigned int size, int stage);

// ---- Creation from files; these also rename the scene node ----
// Makes a program from one shader file holding every stage, each after its marker ("[Vertex_Shader]",
// "[Pixel_Shader]", "[Geometry_Shader]", "[TessControl_Shader]", "[TessEval_Shader]",
// "[Compute_Shader]"; vertex and pixel, or compute, at least), and names it; answers its id. The file
// is the demo archive's entry `file`, else the disk file after the demo directory unless absolute.
KSL_API_C int KSL_C_GpuProgram_Create_From_File(int win, int* out_id, const char* file, bool absolute,
                                                const char* name);
// Makes a program from one shader file holding every stage after its marker, as
// KSL_C_GpuProgram_Create_From_File reads it (the demo's archive entry of that name first), its path
// used as written, and names it; answers its id.
KSL_API_C int KSL_C_GpuProgram_Create_From_File_v2(int win, int* out_id, const char* name, const char* path);
// Makes a program from one shader file per stage (vertex, pixel, geometry, tessellation control,
// tessellation evaluation, compute; nil or "" leaves a stage out), each path used as written; answers
// its id. A file that cannot be read leaves its stage out too, down to a program with no stage.
KSL_API_C int ksl_gpu_program_create_from_shader_files(int win, int* out_id, const char* name,
                                                       const char* vertex, const char* pixel,
                                                       const char* geometry, const char* tess_control,
                                                       const char* tess_eval, const char* compute);
// Makes a mesh-shading program from a mesh, a task and a pixel shader file; answers its id.
KSL_API_C int ksl_gpu_program_mesh_task_create_from_shader_files(int win, int* out_id, const char* name,
                                                                 const char* mesh, const char* task,
                                                                 const char* pixel);
// Makes a program from one SPIR-V binary file per stage (vertex, pixel, geometry, tessellation
// control, tessellation evaluation, compute); answers its id.
KSL_API_C int ksl_gpu_program_create_from_shader_files_gl_spirv(int win, int* out_id, const char* name,
                                                                const char* vertex, const char* pixel,
                                                                const char* geometry,
                                                                const char* tess_control,
                                                                const char* tess_eval, const char* compute);
// Makes a mesh-shading program from SPIR-V binary files of a mesh, a task and a pixel shader; answers
// its id.
KSL_API_C int ksl_gpu_program_mesh_task_create_from_shader_files_gl_spirv(int win, int* out_id,
                                                                          const char* name, const char* mesh,
                                                                          const char* task,
                                                                          const char* pixel);
// Makes a program from one SMOL-V (compressed SPIR-V) file per stage, decoded first; answers its id.
KSL_API_C int ksl_gpu_program_create_from_shader_files_gl_smolv(int win, int* out_id, const char* name,
                                                                const char* vertex, const char* pixel,
                                                                const char* geometry,
                                                                const char* tess_control,
                                                                const char* tess_eval, const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_shader_files_gl_smolv(int win, int* out_id,
                                                                          const char* name, const char* mesh,
                                                                          const char* task,
                                                                          const char* pixel);
// Makes a program from Direct3D-style shader files, each with its entry point; answers its id.
KSL_API_C int ksl_gpu_program_d3d_create_from_file(int win, int* out_id, const char* name, const char* vertex,
                                                   const char* vertex_entry, const char* pixel,
                                                   const char* pixel_entry, const char* geometry,
                                                   const char* geometry_entry, const char* tess_control,
                                                   const char* tess_control_entry, const char* tess_eval,
                                                   const char* tess_eval_entry, const char* compute,
                                                   const char* compute_entry);
// Makes a program from SPIR-V module files, each with its entry point, for explicit-API renderers;
// answers its id, 0 when a file named cannot be read. The OpenGL renderer takes the modules read
// without effect.
KSL_API_C int ksl_gpu_program_create_from_spirv_module_file(
    int win, int* out_id, const char* name, const char* vertex, const char* vertex_entry, const char* pixel,
    const char* pixel_entry, const char* geometry, const char* geometry_entry, const char* tess_control,
    const char* tess_control_entry, const char* tess_eval, const char* tess_eval_entry, const char* compute,
    const char* compute_entry);
// Makes a mesh-shading program from SPIR-V module files with their entry points, for explicit-API
// renderers; answers its id (OpenGL takes the modules without effect).
KSL_API_C int ksl_gpu_program_mesh_task_create_from_spirv_module_file(
    int win, int* out_id, const char* name, const char* mesh, const char* mesh_entry, const char* task,
    const char* task_entry, const char* pixel, const char* pixel_entry);
KSL_API_C int ksl_gpu_program_raytracing_create_from_spirv_module_file(
    int win, int* out_id, const char* name, const char* raygen, const char* raygen_entry, const char* any_hit,
    const char* any_hit_entry, const char* closest_hit, const char* closest_hit_entry, const char* miss,
    const char* miss_entry, const char* intersection, const char* intersection_entry);
// Makes a program from SMOL-V module files with their entry points, for explicit-API renderers;
// answers its id (OpenGL takes the modules without effect).
KSL_API_C int ksl_gpu_program_create_from_smolv_module_file(
    int win, int* out_id, const char* name, const char* vertex, const char* vertex_entry, const char* pixel,
    const char* pixel_entry, const char* geometry, const char* geometry_entry, const char* tess_control,
    const char* tess_control_entry, const char* tess_eval, const char* tess_eval_entry, const char* compute,
    const char* compute_entry);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_smolv_module_file(
    int win, int* out_id, const char* name, const char* mesh, const char* mesh_entry, const char* task,
    const char* task_entry, const char* pixel, const char* pixel_entry);
// Adds a SPIR-V module file with its entry point as stage `stage` of the program, for explicit-API
// renderers; 1 when the renderer took it.
KSL_API_C int ksl_gpu_program_vk_add_spirv_module_file(int win, int prog, const char* file, const char* entry,
                                                       int stage);

// ---- Creation from archive members ("::zip::" or "" names the demo's archive) ----
// Makes a program from shader texts that are members of an archive (vertex, pixel, geometry,
// tessellation control, tessellation evaluation, compute); answers its id, 0 (with a line) when the
// archive cannot be opened or a member named is missing.
KSL_API_C int ksl_gpu_program_create_from_zip_file(int win, int* out_id, const char* zip, const char* name,
                                                   const char* vertex, const char* pixel,
                                                   const char* geometry, const char* tess_control,
                                                   const char* tess_eval, const char* compute);
KSL_API_C int ksl_gpu_program_mesh_task_create_from_zip_file(int win, int* out_id, const char* zip,
                                                             const char* name, const char* mesh,
                                                             const char* task, const char* pixel);
// Makes a program from SPIR-V binaries that are members of an archive, one per stage; answers its id,
// 0 (with a line) when the archive cannot be opened, a member named is missing, or no stage is given.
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
// Adds a SPIR-V module read from an archive member as stage `stage` of the program, for explicit-API
// renderers; 1 when the renderer took it.
KSL_API_C int ksl_gpu_program_vk_add_spirv_module_zip(int win, const char* zip, int prog, const char* member,
                                                      const char* entry, int stage);

// ---- Live update and logs ----
// Points one stage of the program (a word: vertex, pixel, geometry, tess_control, tess_eval, compute,
// mesh or task; others: vertex) at a file, after the demo directory unless absolute, and reloads it:
// 1 when the file's text is new and compiles, queued for the window's next frame, which relinks the
// program. 0 while the stage's live update is off (the name is kept), or for a file that cannot be
// read, is unchanged or does not compile (a line, and the stage's log says why).
KSL_API_C int ksl_gpu_program_update_from_file(int win, int prog, const char* file, bool absolute,
                                               const char* stage_word);
// Replaces one stage of the program (a word as for update_shader_from_file) with a shader text: 1
// when the text compiles, queued for the window's next frame, which relinks the program (a failed
// link keeps the running one). 0 for an empty text or one that does not compile (a line, and the
// stage's log says why).
KSL_API_C int ksl_gpu_program_update_from_memory(int win, int prog, const char* source,
                                                 const char* stage_word);
// Turns on (state not 0) or off the reloading of a stage (0 to 7, numbered as for
// add_shader_from_buffer) from its file while the demo runs; the program is found in the current
// scene, without a window.
KSL_API_C int ksl_gpu_program_set_livecoding_state(int prog, int stage, int state);
// Answers the compile log of one stage, named by a stage word as for update_shader_from_file (at most
// 4095 characters; "" when it compiled cleanly).
KSL_API_C int ksl_gpu_program_get_shader_info_log(int win, int prog, const char* stage_word, char* dst,
                                                  unsigned int size);
// Answers the program's link log (at most 4095 characters; "" when it linked cleanly).
KSL_API_C int ksl_gpu_program_get_info_log(int win, int prog, char* dst, unsigned int size);
// Asks the driver to compile shaders on at most `count` threads; 0 when the driver cannot.
KSL_API_C int ksl_gpu_program_set_max_compiler_threads(int win, unsigned int count);

// ---- Binding, compute and uploads ----
// Makes the program the one in use for drawing, after linking it and binding its vertex attributes'
// locations; program 0 stops using any. 0 when it does not link.
KSL_API_C int ksl_gpu_program_bind(int win, int prog);
// Makes the program the one in use for drawing (linked first, its vertex-attribute names bound);
// program 0 stops using any.
KSL_API_C int KSL_C_GpuProgram_Activate(int win, int prog);
// Stops using programs for drawing: whichever is in use, this one or another, later drawing uses none
// (the program must exist; program 0 does the same).
KSL_API_C int KSL_C_GpuProgram_Deactivate(int win, int prog);
// The pointer form of bind: a live renderer and program handle; a handle that is no live program
// stops using any.
KSL_API_C int KSL_C_GpuProgram_Activate_ptr(void* renderer, void* program);
// The pointer form of unbind: stops using any program in that renderer.
KSL_API_C int KSL_C_GpuProgram_Deactivate_ptr(void* renderer, void* program);
// Dispatches the compute program on x x y x z work groups (the program need not be in use); answers
// the renderer's result.
KSL_API_C int KSL_C_GpuProgram_RunCompute(int win, int prog, unsigned int x, unsigned int y, unsigned int z);
// Dispatches the compute program on x x y x z work groups of size_x x size_y x size_z invocations
// (for programs with a variable group size).
KSL_API_C int ksl_gpu_program_run_compute_group_size(int win, int prog, unsigned int x, unsigned int y,
                                                     unsigned int z, unsigned int size_x, unsigned int size_y,
                                                     unsigned int size_z);
// The pointer form of run_compute: a live renderer and program handle.
KSL_API_C int KSL_C_GpuProgram_RunCompute_ptr(void* renderer, void* program, unsigned int x, unsigned int y,
                                              unsigned int z);
// Sends the uniform values recorded on the program (the setters with gpu false) to the GPU; the
// program should be in use.
KSL_API_C int ksl_gpu_program_upload_uniforms(int win, int prog);
// Sends the recorded uniform values to the GPU, as upload_uniforms does.
KSL_API_C int ksl_gpu_program_bind_uniforms(int win, int prog);

// ---- Uniforms ----
// gpu true sets the value on the program in use now, false records it for the next upload. A name
// the program lacks is not an error.

// Sets the int uniform `name` of the program to x: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1i(int win, int prog, const char* name, int x, bool gpu);
// Sets the ivec2 uniform `name` of the program to x, y: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_2i(int win, int prog, const char* name, int x, int y, bool gpu);
// Sets the ivec3 uniform `name` of the program to x, y, z: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_3i(int win, int prog, const char* name, int x, int y, int z,
                                              bool gpu);
// Sets the ivec4 uniform `name` of the program to x, y, z, w: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4i(int win, int prog, const char* name, int x, int y, int z, int w,
                                              bool gpu);
// Sets the float uniform `name` of the program to x: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1f(int win, int prog, const char* name, float x, bool gpu);
// Sets the vec2 uniform `name` of the program to x, y: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int ksl_gpu_program_set_uniform2f(int win, int prog, const char* name, float x, float y, bool gpu);
// Sets the vec3 uniform `name` of the program to x, y, z: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int ksl_gpu_program_set_uniform3f(int win, int prog, const char* name, float x, float y, float z,
                                            bool gpu);
// Sets the vec4 uniform `name` of the program to x, y, z, w: on the program in use at once when gpu is
// set, else recorded for upload_uniforms (or bind_uniforms) to send.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4f(int win, int prog, const char* name, float x, float y, float z,
                                              float w, bool gpu);
// Arrays are always recorded: count elements of 1 to 4 components.

KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1iv(int win, int prog, const char* name, int* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_2iv(int win, int prog, const char* name, int* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_3iv(int win, int prog, const char* name, int* values, int count);
// Records the ivec4 array uniform `name`: `count` elements of four integers, sent at the next upload.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4iv(int win, int prog, const char* name, int* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1fv(int win, int prog, const char* name, float* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_2fv(int win, int prog, const char* name, float* values, int count);
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_3fv(int win, int prog, const char* name, float* values, int count);
// Records the vec4 array uniform `name`: `count` elements of four numbers, sent at the next upload.
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4fv(int win, int prog, const char* name, float* values, int count);
// Records the uint uniform `name` of the program as x, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_1ui(int win, int prog, const char* name, unsigned int x);
// Records the uvec2 uniform `name` of the program as x, y, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_2ui(int win, int prog, const char* name, unsigned int x,
                                              unsigned int y);
// Records the uvec3 uniform `name` of the program as x, y, z, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_3ui(int win, int prog, const char* name, unsigned int x,
                                              unsigned int y, unsigned int z);
// Records the uvec4 uniform `name` of the program as x, y, z, w, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_4ui(int win, int prog, const char* name, unsigned int x,
                                              unsigned int y, unsigned int z, unsigned int w);
// Records the double uniform `name` of the program as x, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_1d(int win, int prog, const char* name, double x);
// Records the dvec2 uniform `name` of the program as x, y, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_2d(int win, int prog, const char* name, double x, double y);
// Records the dvec3 uniform `name` of the program as x, y, z, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_3d(int win, int prog, const char* name, double x, double y,
                                             double z);
// Records the dvec4 uniform `name` of the program as x, y, z, w, sent at the next upload.
KSL_API_C int ksl_gpu_program_set_uniform_4d(int win, int prog, const char* name, double x, double y,
                                             double z, double w);
// Records x as the bindless texture handle in the sampler uniform `name` of the program (a handle
// from a texture made resident), sent at the next upload; not a 64-bit integer uniform. Without
// bindless textures in the driver nothing is recorded and a line says so.
KSL_API_C int ksl_gpu_program_set_uniform_1ui64(int win, int prog, const char* name, unsigned long long x);
KSL_API_C int ksl_gpu_program_set_uniform_1ui64v(int win, int prog, const char* name,
                                                 unsigned long long* values, int count);
// Records the bindless handle of a texture of the window as the 64-bit uniform `name`, sent at the
// next upload; 0 for a missing texture. Without bindless textures in the driver nothing is recorded
// and a line says so.
KSL_API_C int ksl_gpu_program_set_uniform_1ui64_bindless_texture(int win, int prog, const char* name,
                                                                 int texture);
KSL_API_C int ksl_gpu_program_set_uniform_subroutine(int win, int prog, const char* name, int stage,
                                                     const char* subroutine);
// The pointer forms of the setters: a live program handle, and a live renderer to set the value at
// once (null: recorded).
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1i_ptr(void* renderer, void* program, const char* name, int x);
// Sets the float uniform `name` through a program handle (see uniform1i_ptr).
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_1f_ptr(void* renderer, void* program, const char* name, float x);
// Sets the vec2 uniform `name` through a program handle (see uniform1i_ptr).
KSL_API_C int ksl_gpu_program_set_uniform2f_ptr(void* renderer, void* program, const char* name, float x,
                                                float y);
// Sets the vec3 uniform `name` through a program handle (see uniform1i_ptr).
KSL_API_C int ksl_gpu_program_set_uniform3f_ptr(void* renderer, void* program, const char* name, float x,
                                                float y, float z);
// Sets the vec4 uniform `name` through a program handle (see uniform1i_ptr).
KSL_API_C int KSL_C_GpuProgram_Set_Uniform_4f_ptr(void* renderer, void* program, const char* name, float x,
                                                  float y, float z, float w);
// Records an integer under a numeric key for explicit-API renderers.
// Keyed entries: recorded without a name, so the OpenGL renderer never sends them.
KSL_API_C int ksl_gpu_program_gpu_buffer_set_uniform_1i(int win, int prog, unsigned int key, int x);
// Records a float under a numeric key for explicit-API renderers.
KSL_API_C int ksl_gpu_program_gpu_buffer_set_uniform_1f(int win, int prog, unsigned int key, float x);
// Records four floats under a numeric key for explicit-API renderers.
KSL_API_C int ksl_gpu_program_gpu_buffer_set_uniform_4f(int win, int prog, unsigned int key, float x, float y,
                                                        float z, float w);

// ---- Matrices ----
// Sets the mat3 uniform `name` from nine numbers (column by column); 1 even when the program is
// missing.
KSL_API_C int ksl_gpu_program_set_uniform_3x3_matrix(int win, int prog, const char* name, float* m, bool gpu);
// Sets the mat4 uniform `name` from sixteen numbers (column by column); 1 even when the program is
// missing.
KSL_API_C int ksl_gpu_program_set_uniform_4x4_matrix(int win, int prog, const char* name, float* m, bool gpu);
// Sets the camera's view, projection and view-projection matrices as the mat4 uniforms of those
// names (nil or "" leaves one out); 0 for a missing camera.
KSL_API_C int ksl_gpu_program_set_uniform_camera_matrices(int win, int prog, int camera, const char* view,
                                                          const char* projection, const char* view_projection,
                                                          bool gpu);
// Sets the camera's view, inverse view, projection and inverse projection matrices as the mat4
// uniforms of those names (nil or "" leaves one out); 0 for a missing camera.
KSL_API_C int ksl_gpu_program_set_uniform_camera_matrices_v2(int win, int prog, int camera, const char* view,
                                                             const char* inv_view, const char* projection,
                                                             const char* inv_projection, bool gpu);
// Sets a camera's or object's matrix, chosen by kind words, as the mat4 uniform `uniform`.
// Kind words: "camera" with "view_projection", "inv_view", "view", "inv_projection" or "projection";
// "object" with "local_transform" or "global_transform".
KSL_API_C int ksl_gpu_program_set_uniform_matrix(int win, int prog, int node, const char* uniform,
                                                 const char* kind, bool gpu);
// Sets the object's world transform as the mat4 uniform `name`; 0 for a missing object.
KSL_API_C int ksl_gpu_program_set_uniform_object_matrix(int win, int prog, int object, const char* name,
                                                        bool gpu);
// Sets projection x view x the object's world transform as the mat4 uniform `mvp`, and view x world as
// `mv`; 0 for a missing camera or object.
KSL_API_C int ksl_gpu_program_set_uniform_modelviewproj_matrices(int win, int prog, int camera, int object,
                                                                 const char* mvp, const char* mv, bool gpu);
// Builds a matrix from a position, Euler angles and a scale and sets it as the mat4 uniform `name`.
// order 0: T R S, 1: R T S, 2: T S R, 3: R S T, other: identity. Angles in degrees.
KSL_API_C int ksl_gpu_program_set_uniform_transform_matrix_v1(int win, int prog, const char* name,
                                                              float* position, float* angles, float* scale,
                                                              int order, bool gpu);
// Builds a matrix from a position, a rotation quaternion (x, y, z, w) and a scale, in the order
// the v1 form gives, and sets it as the mat4 uniform `name`.
KSL_API_C int ksl_gpu_program_set_uniform_transform_matrix_v2(int win, int prog, const char* name,
                                                              float* position, float* rotation, float* scale,
                                                              int order, bool gpu);
KSL_API_C int ksl_gpu_program_shadow_mapping_set_texture_matrix(int win, int viewer_camera, int light_camera,
                                                                int prog, const char* name);
// Sets projection x view x the object's world transform as the mat4 uniform `name` at once; 0 for a
// missing camera or object.
KSL_API_C int KSL_C_GpuProgram_Update_MVP_Matrix(int win, int prog, const char* name, int camera, int object);
// The pointer form of update_mvp_matrix: live renderer, program, camera and object handles (no
// object: the camera's view-projection).
KSL_API_C int KSL_C_GpuProgram_Update_MVP_Matrix_ptr(void* renderer, void* program, const char* name,
                                                     void* camera, void* object);
// Sets the camera's view and projection and the object's world transform as the mat4 uniforms of
// those names at once; a missing camera or object leaves its matrices out, and so does a nil view
// name the projection.
KSL_API_C int KSL_C_GpuProgram_Update_Model_View_Proj_Matrices(int win, int prog, int camera,
                                                               const char* view, const char* projection,
                                                               int object, const char* model);
// The pointer form of update_modelviewproj_matrices: live renderer and program handles.
KSL_API_C int KSL_C_GpuProgram_Update_Model_View_Proj_Matrices_ptr(void* renderer, void* program,
                                                                   void* camera, const char* view,
                                                                   const char* projection, void* object,
                                                                   const char* model);

// ---- Uniform and storage blocks (the invalid index has all bits set) ----
// Answers the size in bytes of uniform block `index` of the program (0 for no such block).
KSL_API_C int ksl_gpu_program_get_uniform_block_size(int win, int prog, const char* block, unsigned int index,
                                                     unsigned int* size);
// Attaches uniform block `index` of the program to binding point `binding`; 0 for the invalid index.
KSL_API_C int ksl_gpu_program_set_uniform_block_binding(int win, int prog, unsigned int index,
                                                        unsigned int binding);
// Answers the array size in elements of the uniform `uniform` (1 when it is no array) and its byte
// offset in its block (-1 outside a block); 0, 0 for a name the program lacks or before its first bind.
KSL_API_C int ksl_gpu_program_get_uniform_size_and_offset(int win, int prog, const char* uniform, int* size,
                                                          int* offset);
// Answers the bytes between elements of the array uniform `uniform` in its block: 0 for a uniform of
// a block that is no array, -1 outside a block, 0 for a name the program lacks.
KSL_API_C int ksl_gpu_program_get_uniform_array_stride(int win, int prog, const char* uniform, int* stride);
// Attaches storage block `index` of the program to binding point `binding`; 0 for the invalid index.
KSL_API_C int ksl_gpu_program_set_shader_storage_block_binding(int win, int prog, unsigned int index,
                                                               unsigned int binding);
// Answers the index of the uniform block (a kind word holding "UNIFORM") or storage block (holding
// "SHADER_STORAGE") named `block`; 4294967295 when the program has none of that name.
KSL_API_C int ksl_gpu_program_get_interface_block_index(int win, int prog, const char* interface_kind,
                                                        const char* block, unsigned int* index);

// ---- Vertex-attribute slots 0 to 15 ----
// Names the program's 16 vertex-attribute slots ksl3d_Attrib0 to ksl3d_Attrib15 at their own
// locations; `standard` not 0 gives slots 0 to 8 the engine's names (ksl3d_Position, ksl3d_TexCoord0,
// ksl3d_Normal, ksl3d_Color and the instance attributes).
KSL_API_C int ksl_gpu_program_init_vertex_attribs_name_and_loc(int win, int prog, int standard);
// Gives slot `location` (0 to 15) the attribute name `name` at that location, relinking the program
// at its next use; 0 for a location outside or an empty name.
KSL_API_C int ksl_gpu_program_set_vertex_attrib(int win, int prog, const char* name, int location);
// Names vertex-attribute slot 0 to 15 of the program; a slot outside or an empty name changes
// nothing.
KSL_API_C int ksl_gpu_program_set_vertex_attrib_name(int win, int prog, unsigned int slot, const char* name);
// At most 127 characters and a terminator.
KSL_API_C int ksl_gpu_program_get_vertex_attrib_name(int win, int prog, unsigned int slot, char* name);
// The second form, its arguments in this order: at most 63 characters and a terminator. (Two C
// calls cannot share a name, so it carries the suffix of extended variants.)
KSL_API_C int ksl_gpu_program_get_vertex_attrib_name_v2(int win, int prog, char* name, int slot);
// Binds the vertex attribute `name` to location `location`; it takes effect at the next link.
KSL_API_C int ksl_gpu_program_bind_vertex_attrib_location(int win, int prog, const char* name, int location);
// Answers the location of the vertex attribute `name` in the linked program; -1 when it has none
// or has not linked yet (a program links at its first bind).
KSL_API_C int ksl_gpu_program_get_vertex_attrib_location(int win, int prog, const char* name, int* location);
// Chooses whether meshes drawn with the program feed its generic vertex attributes (the named slots,
// state not 0) or the fixed-function vertex arrays (gl_Vertex ...). The program's first bind decides
// it anew (the arrays when it reads gl_Vertex), replacing a choice made before.
KSL_API_C int ksl_gpu_program_set_generic_vertex_attribs_state(int win, int prog, int state);
// Answers 1 when meshes drawn with the program feed its generic vertex attributes, 0 when they feed
// the fixed-function arrays; before the program's first bind, the choice last set (at first 0).
KSL_API_C int ksl_gpu_program_get_generic_vertex_attribs_state(int win, int prog, int* state);
