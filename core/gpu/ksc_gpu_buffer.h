// A block of GPU memory as a scene resource. All GPU work goes to the renderer given to each call;
// without one the GPU operations do nothing and answer 0 or null (free answers 1).
#pragma once

#include "gpu/ksc_gpu_buffer_data.h"
#include "base/ksc_mat4.h"
#include "gpu/ksc_resource.h"
#include "base/ksc_vec.h"

#include <cstdint>

namespace ksc {

class Renderer;
class GpuProgramData;

class GpuBuffer : public Resource {
public:
    GpuBuffer();
    // Releases nothing on the GPU: free the buffer with its renderer first.
    ~GpuBuffer() override;

    int _cleanup(Renderer* renderer) override;
    int get_renderer_id() const override;

    GpuBufferData* get_data();
    const GpuBufferData* get_data() const;
    int set_state(const char* keywords, bool value);

    // ---- Allocation and release ----
    int alloc(Renderer* r, GPU_BUFFER_TYPE type, BUFFER_OBJECT_USAGE usage, uint32_t size,
              void* initial_data);
    int alloc_uniform_buffer(Renderer* r, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                             const char* block_name, void* initial_data);
    // The all-ones index is refused.
    int alloc_uniform_buffer_v2(Renderer* r, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                                uint32_t block_index, void* initial_data);
    int free(Renderer* r);

    // ---- Transfers between CPU memory and the buffer ----
    int sub_data_write(Renderer* r, uint32_t offset, uint32_t size, void* source);
    int sub_data_read(Renderer* r, uint32_t offset, uint32_t size, void* destination);
    int copy(Renderer* r, GpuBuffer* other, uint32_t read_offset, uint32_t write_offset, uint32_t size);

    // ---- Binding ----
    void bind(Renderer* r);
    void bind_base(Renderer* r, uint32_t index);
    void bind_range(Renderer* r, uint32_t index, int offset, uint32_t size);
    void unbind(Renderer* r);

    // ---- Mapping ----
    // "GL_READ_ONLY", "GL_READ_WRITE", anything else write only.
    void* map(Renderer* r, const char* access);
    // Words such as "GL_MAP_READ_BIT GL_MAP_WRITE_BIT", found as substrings.
    void* map_range(Renderer* r, uint32_t offset, uint32_t length, const char* access);
    void unmap(Renderer* r);
    void* get_mapped_ptr() const;

    // ---- Typed access to the mapped memory at a byte offset ----
    // 1 when done; 0 when not mapped, and 0 with an error line when the value would reach past
    // the mapped bytes. The renderer argument is not used.
    int set_value_1f(Renderer* r, uint32_t offset, float x);
    int set_value_2f(Renderer* r, uint32_t offset, float x, float y);
    int set_value_3f(Renderer* r, uint32_t offset, float x, float y, float z);
    int set_value_4f(Renderer* r, uint32_t offset, float x, float y, float z, float w);
    int set_value_4f_v2(Renderer* r, uint32_t offset, float x, float y, float z, float w);
    int set_value_vec4(Renderer* r, uint32_t offset, const vec4& v);
    int set_value_mat4(Renderer* r, uint32_t offset, const mat4& m);
    int set_value_4x4f(Renderer* r, uint32_t offset, const float* m); // null refused
    int set_value_1ui(Renderer* r, uint32_t offset, uint32_t x);
    int set_value_ui64(Renderer* r, uint32_t offset, uint64_t x); // low word first

    // Null destinations are skipped, except where noted.
    int get_value_1f(Renderer* r, uint32_t offset, float* x);
    int get_value_2f(Renderer* r, uint32_t offset, float* x, float* y);
    int get_value_3f(Renderer* r, uint32_t offset, float* x, float* y, float* z);
    int get_value_4f(Renderer* r, uint32_t offset, float* x, float* y, float* z, float* w);
    int get_value_vec4(Renderer* r, uint32_t offset, vec4* v);
    int get_value_mat4(Renderer* r, uint32_t offset, mat4* m);
    int get_value_4x4f(Renderer* r, uint32_t offset, float* m);   // null refused
    int get_value_1ui(Renderer* r, uint32_t offset, uint32_t* x); // null refused
    int get_value_ui64(Renderer* r, uint32_t offset, uint64_t* x);

    // ---- Atomic counters: the 4 bytes at index x 4 ----
    int atomic_counter_set_value(Renderer* r, uint32_t index, uint32_t value);
    int atomic_counter_get_value(Renderer* r, uint32_t index, uint32_t* value);

private:
    unsigned char* _reach(uint32_t offset, uint32_t bytes, const char* op) const;

    struct GpuBufferRecord;
    GpuBufferRecord* _rec;
};

} // namespace ksc
