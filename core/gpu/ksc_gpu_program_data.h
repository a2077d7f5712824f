// The record behind every GPU program: stage texts and logs, attribute slots, built-in uniform names
// and the uniforms recorded for a later upload. Renderers read and write it directly, so it is a
// plain record with public fields; only the name caches stay hidden.
#pragma once

#include "gpu/ksc_gpu_shader_type.h"
#include "gpu/ksc_gpu_shader_uniform.h"
#include "base/ksc_mat4.h"
#include "base/ksc_reentrant_lock.h"
#include "base/ksc_thread.h"
#include "base/ksc_vec.h"

#include <cstdint>

namespace ksc {

// Value types of recorded integer and double uniforms; w starts at 1 like vec4's.
struct vec4i {
    int x = 0, y = 0, z = 0, w = 1;
};

struct vec4d {
    double x = 0.0, y = 0.0, z = 0.0, w = 1.0;
};

// 4x4 double matrix, column-major like mat4; identity when constructed.
struct mat4d {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// One recorded uniform (or subroutine selection). Owns its arrays.
struct GpuProgramUniform {
    GpuProgramUniform();
    ~GpuProgramUniform();
    GpuProgramUniform(const GpuProgramUniform&) = delete;
    GpuProgramUniform& operator=(const GpuProgramUniform&) = delete;

    void set_upload_state(bool needed) { upload_needed = needed; }
    bool is_upload_needed() const { return upload_needed; }

    int location;
    GPU_SHADER_UNIFORM kind;
    bool upload_needed;
    int upload_count;
    char name[64];
    uint32_t uint_values[4];
    vec4i int_values;
    vec4 float_values;
    vec4d double_values;
    uint64_t uint64_value;
    mat4 matrix4f;
    mat4d matrix4d;
    float matrix3f[9];
    double matrix3d[9];
    int array_count; // elements, not values
    int* int_array;
    float* float_array;
    double* double_array;
    uint64_t* uint64_array;
    // Values each array holds, so a record reused with other components never overruns one.
    int int_array_size;
    int float_array_size;
    int double_array_size;
    int uint64_array_size;
    GPU_SHADER_TYPE subroutine_stage;
    char subroutine_name[64];
    uint32_t buffer_key;
};

struct GpuProgramVertexAttrib {
    int location = -1; // -1: empty slot
    char name[64] = {};
};

// Shader module of an explicit-API renderer.
struct GpuProgramVkShaderModule {
    GpuProgramVkShaderModule() { reset(); }
    void reset();

    int stage;
    uint64_t module;
    char entry_point[128];
};

class GpuProgramData {
public:
    static const int NUM_STAGES = 15;
    static const int NUM_SUBROUTINE_STAGES = 13;
    static const int NUM_VERTEX_ATTRIBS = 16;
    static const int NUM_VK_MODULES = 128;

    // A stage index the per-stage arrays hold.
    static bool is_stage(int stage) { return stage >= 0 && stage < NUM_STAGES; }

    struct UniformLocationCache; // name maps, defined with the uniform operations

    GpuProgramData();
    ~GpuProgramData();
    GpuProgramData(const GpuProgramData&) = delete;
    GpuProgramData& operator=(const GpuProgramData&) = delete;

    // ---- Use from several threads ----
    // Windows rendering on threads of their own share a program. Whatever changes or reads its state
    // (GL object, link, attribute slots, texts, name caches, recorded uniforms) runs under its lock,
    // and a draw holds it from recording its automatic uniforms to the draw call, so that each draw
    // sends its own. The lock is recursive; GpuProgramHold takes it for a scope.
    void lock_use() const { use_lock.lock(); }
    void unlock_use() const { use_lock.unlock(); }

    // ---- Life cycle and identity ----
    int init_data();
    void free_data();
    void set_gpu_program_name(const char* n);
    const char* get_gpu_program_name() const { return name; }
    void set_gpu_program_id(int id) { gpu_program_id = id; }
    int get_gpu_program_id() const { return gpu_program_id; }
    void update_thread() { owner_thread.update(); }
    bool check_thread() const;
    Thread get_thread() const { return owner_thread; }
    Thread* get_thread_ptr() { return &owner_thread; }
    static const char* shader_type_to_string(int stage);

    // ---- Stages and logs ----
    const char* get_shader_source_code(int stage) const;
    int set_shader_info_log(int stage, const char* text, uint32_t length);
    const char* get_shader_info_log(int stage) const;
    int set_info_log(const char* text, uint32_t length);
    const char* get_info_log() const { return program_log; }
    int set_entry_point_name(int stage, const char* entry);
    const char* get_entry_point_name(int stage) const;
    int d3d11_set_entry_point_name(int stage, const char* entry) {
        return set_entry_point_name(stage, entry);
    }
    const char* d3d11_get_entry_point_name(int stage) const;
    void* d3d11_get_shader_ptr(int stage) const;
    void set_use_generic_vertex_attribs_state(bool on) { use_generic_vertex_attribs = on; }
    bool get_use_generic_vertex_attribs_state() const { return use_generic_vertex_attribs; }

    // ---- Vertex attribute slots 0 to 15 ----
    int set_vertex_attrib(const char* attrib_name, int slot);
    int set_vertex_attrib_name(uint32_t slot, const char* attrib_name);
    int set_vertex_attrib_location(uint32_t slot, int location);
    const char* get_vertex_attrib_name(uint32_t slot) const;
    int get_vertex_attrib_location(uint32_t slot) const;
    void clear_vertex_attribs();
    int init_default_vertex_attribs(bool with_builtin_names);

    // ---- Built-in uniform names: null means the value is not recorded automatically ----
    void set_model_matrix_uniform_name(const char* n);
    void set_view_matrix_uniform_name(const char* n);
    void set_projection_matrix_uniform_name(const char* n);
    void set_model_view_matrix_uniform_name(const char* n);
    void set_model_view_projection_matrix_uniform_name(const char* n);
    void set_view_projection_matrix_uniform_name(const char* n);
    void set_viewport_uniform_name(const char* n);
    const char* get_model_matrix_uniform_name() const { return model_matrix_uniform_name; }
    const char* get_view_matrix_uniform_name() const { return view_matrix_uniform_name; }
    const char* get_projection_matrix_uniform_name() const { return projection_matrix_uniform_name; }
    const char* get_model_view_matrix_uniform_name() const { return model_view_matrix_uniform_name; }
    const char* get_model_view_projection_matrix_uniform_name() const {
        return model_view_projection_matrix_uniform_name;
    }
    const char* get_view_projection_matrix_uniform_name() const {
        return view_projection_matrix_uniform_name;
    }
    const char* get_viewport_uniform_name() const { return viewport_uniform_name; }

    // ---- The built-in uniforms that every object draw records, by index ----
    enum BUILTIN_UNIFORM {
        BUILTIN_MODEL_VIEW_PROJECTION,
        BUILTIN_MODEL,
        BUILTIN_MODEL_VIEW,
        BUILTIN_VIEW,
        BUILTIN_PROJECTION,
        BUILTIN_VIEW_PROJECTION,
        BUILTIN_VIEWPORT,
        NUM_BUILTIN_UNIFORMS
    };
    const char* get_builtin_uniform_name(int which) const;
    // Whether a draw should work the value out: the name is set and, once the locations are
    // resolved, its record has one in the program (or there is no record yet).
    bool wants_builtin_uniform(int which);
    // The same answers for every built-in at once, bit (1 << which) each: a draw reads them once.
    unsigned wanted_builtin_uniforms();
    // Records the value under the built-in name as set_uniform_4x4f / set_uniform_4f do; the record
    // is looked up by name once and kept until the name changes or the records go.
    int set_builtin_uniform_4x4f(int which, const float* m);
    int set_builtin_uniform_4f(int which, float v0, float v1, float v2, float v3);
    // Drops what is kept about one built-in (its name or its records changed).
    void forget_builtin_uniform(int which);

    // ---- Shader modules ----
    int add_vulkan_module(int stage, uint64_t module, const char* entry_point);
    bool is_vulkan_module_valid(uint32_t index) const;

    // ---- Uniform recording (no GPU work): 1 recorded, 0 refused ----
    int set_uniform_1i(const char* n, int v0);
    int set_uniform_2i(const char* n, int v0, int v1);
    int set_uniform_3i(const char* n, int v0, int v1, int v2);
    int set_uniform_4i(const char* n, int v0, int v1, int v2, int v3);
    int set_uniform_1f(const char* n, float v0);
    int set_uniform_2f(const char* n, float v0, float v1);
    int set_uniform_3f(const char* n, float v0, float v1, float v2);
    int set_uniform_4f(const char* n, float v0, float v1, float v2, float v3);
    int set_uniform_1d(const char* n, double v0);
    int set_uniform_2d(const char* n, double v0, double v1);
    int set_uniform_3d(const char* n, double v0, double v1, double v2);
    int set_uniform_4d(const char* n, double v0, double v1, double v2, double v3);
    int set_uniform_1ui(const char* n, uint32_t v0);
    int set_uniform_2ui(const char* n, uint32_t v0, uint32_t v1);
    int set_uniform_3ui(const char* n, uint32_t v0, uint32_t v1, uint32_t v2);
    int set_uniform_4ui(const char* n, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3);
    int set_uniform_1ui64(const char* n, uint64_t v);
    int set_uniform_3x3f(const char* n, const float* m);
    int set_uniform_4x4f(const char* n, const float* m);
    int set_uniform_3x3d(const char* n, const double* m);
    int set_uniform_4x4d(const char* n, const double* m);
    int set_uniform_1fv(const char* n, const float* v, int count);
    int set_uniform_2fv(const char* n, const float* v, int count);
    int set_uniform_3fv(const char* n, const float* v, int count);
    int set_uniform_4fv(const char* n, const float* v, int count);
    int set_uniform_1dv(const char* n, const double* v, int count);
    int set_uniform_2dv(const char* n, const double* v, int count);
    int set_uniform_3dv(const char* n, const double* v, int count);
    int set_uniform_4dv(const char* n, const double* v, int count);
    int set_uniform_1iv(const char* n, const int* v, int count);
    int set_uniform_2iv(const char* n, const int* v, int count);
    int set_uniform_3iv(const char* n, const int* v, int count);
    int set_uniform_4iv(const char* n, const int* v, int count);
    int set_uniform_1ui64v(const char* n, const uint64_t* v, int count);
    int set_uniform_subroutine(int stage, const char* uniform_name, const char* subroutine);

    // By key: records without a name.
    int gpu_buffer_set_uniform_1i(uint32_t key, int v0);
    int gpu_buffer_set_uniform_1f(uint32_t key, float v0);
    int gpu_buffer_set_uniform_4f(uint32_t key, float v0, float v1, float v2, float v3);
    int gpu_buffer_set_uniform_4x4f(uint32_t key, const float* m);

    GpuProgramUniform* find_uniform(const char* n) const;
    GpuProgramUniform* find_uniform_v2(uint32_t key) const;
    GpuProgramUniform* get_new_uniform();
    GpuProgramUniform** get_uniforms_list() const { return uniform_slots; }
    uint32_t get_num_uniforms() const { return num_uniform_slots; } // slot capacity
    int need_bind_uniforms();

    void init_uniforms();
    void kill_uniforms();

    void _uniforms_optimization_dirty() { uniforms_optimized = false; }
    // The locations are resolved: lists the records the linked program has for the draws.
    void _uniforms_optimization_ok();
    bool _are_uniforms_optimized() const { return uniforms_optimized; }
    int _check_uniforms_optimization();

    // ---- Name caches filled by the renderer; a lookup miss is -1 ----
    int _update_uniform_location_cache(const char* n, int location);
    int _get_uniform_location_from_cache(const char* n) const;
    // True when the cache knows the name, -1 (no such uniform in the linked program) included. The
    // last names asked for are compared by address first: a script passes the same string each
    // frame, so a repeated name costs no map search.
    bool _find_uniform_location_in_cache(const char* n, int* location) const;
    int _update_uniform_subroutine_location_cache(const char* n, int location);
    int _get_uniform_subroutine_location_from_cache(const char* n) const;
    int _update_subroutine_index_cache(const char* n, uint32_t index);
    uint32_t _get_subroutine_index_from_cache(const char* n) const;
    void _clear_uniform_location_cache();
    // True the first time a name the linked program lacks is reported for it, false after.
    bool _first_report_of_missing_uniform(const char* n);
    void _clear_uniform_subroutine_location_cache();
    void _clear_subroutine_index_cache();
    void _clear_all_uniform_caches();

    // ---- Fields ----
    char name[128];
    Thread owner_thread;
    bool bound;
    uint32_t gpu_program_object;
    bool use_generic_vertex_attribs;
    bool detect_custom_attribs_pending;
    bool bind_numbered_attribs_pending;
    bool linked;
    bool attribs_dirty;
    bool core_attrib_locations_dirty;
    bool instancing_attrib_locations_dirty;
    bool valid;
    bool stage_loaded[NUM_STAGES];
    uint32_t stage_objects[NUM_STAGES];
    char* stage_sources[NUM_STAGES];
    char* stage_logs[NUM_STAGES];
    uint32_t stage_log_capacity[NUM_STAGES];
    char* program_log;
    uint32_t program_log_capacity;
    char* entry_points[NUM_STAGES];
    void* d3d11_shaders[5]; // vertex, pixel, tessellation control, tessellation evaluation, geometry
    int renderer_id;
    bool vertex_stage_from_spirv;
    GpuProgramVkShaderModule vk_modules[NUM_VK_MODULES];
    uint32_t num_vk_modules;
    char* model_matrix_uniform_name;
    char* view_matrix_uniform_name;
    char* projection_matrix_uniform_name;
    char* model_view_matrix_uniform_name;
    char* model_view_projection_matrix_uniform_name;
    char* view_projection_matrix_uniform_name;
    char* viewport_uniform_name;
    GpuProgramVertexAttrib vertex_attribs[NUM_VERTEX_ATTRIBS];
    bool uniforms_optimized;
    // The built-in names' records, found on first use (null until then), and per built-in whether
    // its answer to wants_builtin_uniform is known since the locations were last resolved, and
    // that answer: a draw then reads this line only.
    uint8_t builtin_checked_bits;
    uint8_t builtin_wanted_bits;
    GpuProgramUniform* builtin_uniforms[NUM_BUILTIN_UNIFORMS];
    GpuProgramUniform** uniform_slots;
    uint32_t num_uniform_slots;
    // The records whose uniform the linked program has (location not -1), listed when the locations
    // are resolved: a draw uploads from these and reads no record of a uniform the program lacks.
    GpuProgramUniform** live_uniforms;
    uint32_t num_live_uniforms;
    uint32_t live_uniforms_capacity;
    int subroutine_uniform_counts[NUM_SUBROUTINE_STAGES];
    uint32_t* subroutine_indices[NUM_SUBROUTINE_STAGES];
    UniformLocationCache* location_cache;
    int gpu_program_id;
    mutable ReentrantLock use_lock;
};

// The program's lock for a scope; a null program holds nothing.
using GpuProgramHold =
    ScopedHold<const GpuProgramData, &GpuProgramData::lock_use, &GpuProgramData::unlock_use>;

} // namespace ksc
