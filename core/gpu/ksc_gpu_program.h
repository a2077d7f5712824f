// The shader-program resource. It does no GPU work itself: every compile, link, bind and upload goes
// to the renderer given to the call. Without a renderer, uniform values are recorded in the program
// data and sent at the next upload.
#pragma once

#include "gpu/ksc_gpu_program_data.h"
#include "gpu/ksc_resource.h"

#include <cstdint>

namespace ksc {

class Renderer;

class GpuProgram : public Resource {
public:
    GpuProgram();
    ~GpuProgram() override;

    int _cleanup(Renderer* renderer) override;
    void set_name(const char* name) override;
    int get_renderer_id() const override;

    GpuProgramData* get_data_ptr() { return _data; }
    const GpuProgramData* get_data_ptr() const { return _data; }
    Thread get_thread() const;
    Thread* get_thread_ptr();
    void set_valid_state(bool valid);
    bool is_valid() const;
    const char* get_shader_source_code(int stage) const;
    // Where a stage's text came from (a file name), told with its compile errors; empty for none.
    void set_stage_origin(int stage, const char* origin);
    // The non-empty stage logs joined; valid until the next call or the program's destruction.
    const char* get_shaders_info_log();

    // ---- Loading: 1 on success, 0 on failure ----
    int shader_load_from_memory(Renderer* r, int stage, const char* text, uint32_t length);
    int shader_load_from_file(Renderer* r, int stage, const char* path);
    // One text with "[Vertex_Shader]", "[Pixel_Shader]" ... section markers.
    int load_from_memory(Renderer* r, const char* text, uint32_t length);
    int load_from_file(Renderer* r, const char* path);
    int gl_spirv_shader_load_from_memory(Renderer* r, int stage, const unsigned char* bytes, uint32_t length);
    int gl_spirv_shader_load_from_file(Renderer* r, int stage, const char* path);
    int d3d_shader_load_from_memory(Renderer* r, int stage, const char* text, uint32_t length,
                                    const char* entry);
    int d3d_load_from_file(Renderer* r, int stage, const char* path, const char* entry);
    int spirv_shader_module_load_from_memory(Renderer* r, int stage, const unsigned char* bytes,
                                             uint32_t length, const char* entry);
    int spirv_shader_module_load_from_file(Renderer* r, int stage, const char* path, const char* entry);

    // ---- SMOL-V: no codec is available here, so every conversion fails with an error line ----
    static int spirv_to_smolv(const char* in_path, const char* out_path, uint32_t flags);
    static int smolv_to_spirv(const char* in_path, const char* out_path);
    static unsigned char* spirv_to_smolv_memory(const unsigned char* bytes, uint32_t length,
                                                uint32_t* out_length, uint32_t flags);
    static unsigned char* smolv_to_spirv_memory(const unsigned char* bytes, uint32_t length,
                                                uint32_t* out_length);
    static unsigned char* smolv_file_to_spirv_memory(const char* path, uint32_t* out_length);

    // ---- Binding and dispatch: 0 without a renderer ----
    int bind(Renderer* r);
    int activate(Renderer* r);
    int unbind(Renderer* r);
    int deactivate(Renderer* r);
    int upload_uniforms(Renderer* r);
    int bind_uniforms(Renderer* r);
    int run_compute(Renderer* r, uint32_t x, uint32_t y, uint32_t z);
    int run_compute_group_size(Renderer* r, uint32_t x, uint32_t y, uint32_t z, uint32_t size_x,
                               uint32_t size_y, uint32_t size_z);

    // ---- Locations and blocks ----
    int get_vertex_attrib_location(Renderer* r, const char* name);
    int get_uniform_location(Renderer* r, const char* name);
    int get_uniform_block_size(Renderer* r, const char* block_name, uint32_t block_index);
    int set_uniform_block_binding(Renderer* r, uint32_t block_index, uint32_t binding_point);
    int set_shader_storage_block_binding(Renderer* r, uint32_t block_index, uint32_t binding_point);
    int get_uniform_size_and_offset(Renderer* r, const char* name, int* size, int* offset);
    int get_uniform_array_stride(Renderer* r, const char* name, int* stride);
    // "UNIFORM" in the word asks for a uniform block, else "SHADER_STORAGE" for a storage block.
    int get_interface_block_index(Renderer* r, const char* interface_word, const char* block_name);

    // ---- Uniforms: sent at once with a renderer (the program must be bound), else recorded ----
    int set_uniform_1i(Renderer* r, const char* name, int v0);
    int set_uniform_2i(Renderer* r, const char* name, int v0, int v1);
    int set_uniform_3i(Renderer* r, const char* name, int v0, int v1, int v2);
    int set_uniform_4i(Renderer* r, const char* name, int v0, int v1, int v2, int v3);
    int set_uniform_1f(Renderer* r, const char* name, float v0);
    int set_uniform_2f(Renderer* r, const char* name, float v0, float v1);
    int set_uniform_3f(Renderer* r, const char* name, float v0, float v1, float v2);
    int set_uniform_4f(Renderer* r, const char* name, float v0, float v1, float v2, float v3);
    int set_uniform_4f_v2(Renderer* r, const char* name, const vec4& v);
    int set_uniform_1d(Renderer* r, const char* name, double v0);
    int set_uniform_2d(Renderer* r, const char* name, double v0, double v1);
    int set_uniform_3d(Renderer* r, const char* name, double v0, double v1, double v2);
    int set_uniform_4d(Renderer* r, const char* name, double v0, double v1, double v2, double v3);
    int set_uniform_1ui(Renderer* r, const char* name, uint32_t v0);
    int set_uniform_2ui(Renderer* r, const char* name, uint32_t v0, uint32_t v1);
    int set_uniform_3ui(Renderer* r, const char* name, uint32_t v0, uint32_t v1, uint32_t v2);
    int set_uniform_4ui(Renderer* r, const char* name, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3);
    int set_uniform_1ui64(Renderer* r, const char* name, uint64_t v);
    int set_uniform_1fv(Renderer* r, const char* name, float* v, int count);
    int set_uniform_2fv(Renderer* r, const char* name, vec2* v, int count);
    int set_uniform_3fv(Renderer* r, const char* name, vec3* v, int count);
    int set_uniform_4fv(Renderer* r, const char* name, vec4* v, int count);
    int set_uniform_1dv(Renderer* r, const char* name, double* v, int count);
    int set_uniform_2dv(Renderer* r, const char* name, double* v, int count);
    int set_uniform_3dv(Renderer* r, const char* name, double* v, int count);
    int set_uniform_4dv(Renderer* r, const char* name, double* v, int count);
    int set_uniform_1iv(Renderer* r, const char* name, int* v, int count);
    int set_uniform_2iv(Renderer* r, const char* name, int* v, int count);
    int set_uniform_3iv(Renderer* r, const char* name, int* v, int count);
    int set_uniform_4iv(Renderer* r, const char* name, int* v, int count);
    int set_uniform_1ui64v(Renderer* r, const char* name, uint64_t* v, int count);
    // Without a renderer only the first matrix is recorded.
    int set_uniform_3x3fv(Renderer* r, const char* name, float* m, int count);
    int set_uniform_4x4fv(Renderer* r, const char* name, float* m, int count);
    // Always recorded; the renderer applies it at the next upload.
    int set_uniform_subroutine(Renderer* r, int stage, const char* uniform_name, const char* subroutine);

    // ---- Forwarders to the program data ----
    void set_model_matrix_uniform_name(const char* n);
    void set_view_matrix_uniform_name(const char* n);
    void set_projection_matrix_uniform_name(const char* n);
    void set_model_view_matrix_uniform_name(const char* n);
    void set_model_view_projection_matrix_uniform_name(const char* n);
    const char* get_model_matrix_uniform_name() const;
    const char* get_view_matrix_uniform_name() const;
    const char* get_projection_matrix_uniform_name() const;
    const char* get_model_view_matrix_uniform_name() const;
    const char* get_model_view_projection_matrix_uniform_name() const;
    int set_vertex_attrib_name(uint32_t slot, const char* name);
    const char* get_vertex_attrib_name(uint32_t slot) const;
    int need_bind_uniforms();
    void set_use_generic_vertex_attribs_state(bool on);
    bool get_use_generic_vertex_attribs_state() const;

private:
    struct GpuProgramInternals;
    GpuProgramData* _data;
    GpuProgramInternals* _internals;
};

} // namespace ksc
