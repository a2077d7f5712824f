// Bulk vertex moves between a mesh's store and the outside: general GPU buffers (for example the
// output of a compute program) and client arrays of 4-float or 4-double vectors. A read can update
// the store's CPU copy, its own GPU vertex buffer directly, or both.
//
// Every range is cut to what both ends hold: a caller's offset, stride or length never makes a
// copy reach past the mapped buffer, the store's arrays or the store's GPU buffer.
#include "geometry/ksc_geometry_core.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_buffer_data.h"
#include "meshes/ksc_mesh.h"
#include "gpu/ksc_renderer.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ksc {

namespace {

const uint32_t kVec4Bytes = 16;
const uint32_t kVertexBytes = 64;

// A byte window: `size` bytes at `base`, or nothing (base null).
struct Window {
    unsigned char* base = nullptr;
    uint32_t size = 0;

    // The window from `offset` on; nothing when the offset lies outside.
    Window from(int64_t offset) const {
        Window w;
        if (!base || offset < 0 || offset >= static_cast<int64_t>(size)) return w;
        w.base = base + offset;
        w.size = size - static_cast<uint32_t>(offset);
        return w;
    }
};

// A general buffer made readable or writable for one call: an already mapped buffer is used where
// it is and stays mapped; otherwise the call maps it and unmaps it when done.
class BufferAccess {
public:
    BufferAccess(Renderer* r, GpuBuffer* buffer, const char* access) : _r(r), _buffer(buffer) {
        GpuBufferData* d = buffer ? buffer->get_data() : nullptr;
        if (!d) return;
        if (!d->mapped && r) {
            buffer->map(r, access);
            _own = d->mapped != nullptr;
        }
        if (d->mapped) {
            _window.base = static_cast<unsigned char*>(d->mapped);
            _window.size = d->get_mapped_limit();
        }
    }
    ~BufferAccess() {
        if (_own) _buffer->unmap(_r);
    }
    BufferAccess(const BufferAccess&) = delete;
    BufferAccess& operator=(const BufferAccess&) = delete;

    const Window& window() const { return _window; }

private:
    Renderer* _r;
    GpuBuffer* _buffer;
    bool _own = false;
    Window _window;
};

// The store's own GPU vertex buffer mapped for writing; newer GL maps it without a bind.
class StoreBufferWrite {
public:
    StoreBufferWrite(Renderer* r, GeometryCore* store) : _r(r), _vb(store ? store->vb() : nullptr) {
        if (!r || !_vb) return;
        _bind = !(r->get_api_version_major() >= 4 && r->get_api_version_minor() >= 5);
        if (_bind) r->gpu_buffer_bind(_vb);
        void* p = r->gpu_buffer_map(_vb, "GL_WRITE_ONLY");
        if (p) {
            _window.base = static_cast<unsigned char*>(p);
            _window.size = std::min(_vb->get_mapped_limit(), store->get_total_vertex_buffer_size());
        }
    }
    ~StoreBufferWrite() {
        if (!_r || !_vb) return;
        if (_window.base) _r->gpu_buffer_unmap(_vb);
        if (_bind) _r->gpu_buffer_unbind(_vb);
    }
    StoreBufferWrite(const StoreBufferWrite&) = delete;
    StoreBufferWrite& operator=(const StoreBufferWrite&) = delete;

    const Window& window() const { return _window; }

private:
    Renderer* _r;
    GpuBufferData* _vb;
    bool _bind = false;
    Window _window;
};

bool is_standard_attrib(VERTEX_ATTRIB_TYPE a) {
    return a >= VERTEX_ATTRIB_POSITION && a <= VERTEX_ATTRIB_COLOR;
}

void set_attrib(GeometryCore* s, VERTEX_ATTRIB_TYPE a, uint32_t i, const vec4& v) {
    switch (a) {
    case VERTEX_ATTRIB_POSITION:
        s->set_position(i, v);
        break;
    case VERTEX_ATTRIB_UV0:
        s->set_uv0(i, v);
        break;
    case VERTEX_ATTRIB_NORMAL:
        s->set_normal(i, v);
        break;
    case VERTEX_ATTRIB_COLOR:
        s->set_color(i, v);
        break;
    default:
        break;
    }
}

vec4 get_attrib(GeometryCore* s, VERTEX_ATTRIB_TYPE a, uint32_t i) {
    switch (a) {
    case VERTEX_ATTRIB_UV0:
        return s->get_uv0(i);
    case VERTEX_ATTRIB_NORMAL:
        return s->get_normal(i);
    case VERTEX_ATTRIB_COLOR:
        return s->get_color(i);
    default:
        return s->get_position_4f(i);
    }
}

// The attribute's separate array when it is a plain run of 4-float elements covering every vertex.
VertexAttribArray* packed_array(GeometryCore* s, VERTEX_ATTRIB_TYPE a) {
    if (!s->has_separate_vertex_arrays() || !is_standard_attrib(a)) return nullptr;
    VertexAttribArray* arr = s->get_vertex_attrib_array(static_cast<uint32_t>(a));
    if (!arr || !arr->get_data_ptr() || arr->get_element_size() != static_cast<int>(kVec4Bytes) ||
        arr->get_num_elements() < s->get_num_vertices())
        return nullptr;
    return arr;
}

// Byte offset of vertex i's value of attribute a in the store's GPU buffer image.
uint32_t gpu_attrib_offset(GeometryCore* s, VERTEX_ATTRIB_TYPE a, uint32_t i) {
    if (s->has_separate_vertex_arrays())
        return s->get_vertex_attrib_array_offset(static_cast<uint32_t>(a)) + kVec4Bytes * i;
    return kVertexBytes * i + kVec4Bytes * static_cast<uint32_t>(a);
}

// Copies min(len, both windows) bytes; the bytes copied.
uint32_t copy_clamped(const Window& dst, const Window& src, uint64_t len) {
    if (!dst.base || !src.base) return 0;
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(len, std::min(dst.size, src.size)));
    memmove(dst.base, src.base, n);
    return n;
}

// Number of stride-spaced 16-byte values that fit in `w`, at most `wanted`.
uint32_t strided_fit(const Window& w, int stride, uint32_t wanted) {
    if (!w.base || w.size < kVec4Bytes) return 0;
    if (stride <= 0) return wanted;
    return std::min<uint32_t>(wanted, (w.size - kVec4Bytes) / static_cast<uint32_t>(stride) + 1);
}

vec4 read_vec4(const unsigned char* p) {
    vec4 v;
    memcpy(&v, p, sizeof(vec4));
    return v;
}

// Writes one 16-byte value of vertex i's attribute into the store's mapped GPU buffer.
void write_gpu_value(const Window& gpu, GeometryCore* s, VERTEX_ATTRIB_TYPE a, uint32_t i,
                     const void* value) {
    const uint32_t at = gpu_attrib_offset(s, a, i);
    if (gpu.base && uint64_t(at) + kVec4Bytes <= gpu.size) memcpy(gpu.base + at, value, kVec4Bytes);
}

// Client values into the store. On the CPU side a separate array may take them in one block, which
// leaves the array unmarked (the caller writes the GPU copy itself); otherwise they go vertex by
// vertex through the setters, which mark what they change.
void values_to_store(Renderer* renderer, GeometryCore* s, const vec4* values, uint32_t n,
                     VERTEX_ATTRIB_TYPE a, bool to_cpu, bool to_gpu, bool whole_block) {
    if (!is_standard_attrib(a)) return;
    if (to_cpu) {
        VertexAttribArray* packed = whole_block ? packed_array(s, a) : nullptr;
        if (packed)
            memcpy(packed->get_data_ptr(), values, size_t(n) * kVec4Bytes);
        else
            for (uint32_t i = 0; i < n; ++i)
                set_attrib(s, a, i, values[i]);
        s->update_interleaved_vertex_array_set_state(true);
    }
    if (to_gpu) {
        StoreBufferWrite gpu(renderer, s);
        for (uint32_t i = 0; i < n; ++i)
            write_gpu_value(gpu.window(), s, a, i, &values[i]);
    }
}

} // namespace

// ---- Whole vertices ----

int Mesh::vertices_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int, unsigned int byte_offset) {
    GeometryCore* s = get_mesh_data();
    if (!buffer || !s || !s->get_vertex_ptr()) return 0;
    BufferAccess access(renderer, buffer, "GL_WRITE_ONLY");
    const Window dst = access.window().from(byte_offset);
    if (!dst.base) return 0;
    std::vector<unsigned char> image(s->get_total_vertex_buffer_size());
    if (image.empty() || !s->vertex_arrays_to_memory(image.data())) return 0;
    Window src;
    src.base = image.data();
    src.size = static_cast<uint32_t>(image.size());
    copy_clamped(dst, src, image.size());
    return 1;
}

int Mesh::vertices_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, unsigned int len,
                                   bool to_cpu, bool to_gpu) {
    GeometryCore* s = get_mesh_data();
    if (!buffer || !s || !s->get_vertex_ptr()) return 0;
    BufferAccess access(renderer, buffer, "GL_READ_ONLY");
    const Window src = access.window().from(byte_offset);
    if (!src.base) return 0;
    if (to_cpu) {
        Window cpu;
        cpu.base = reinterpret_cast<unsigned char*>(s->get_vertex_ptr());
        cpu.size = s->get_interleaved_vertex_array_size();
        copy_clamped(cpu, src, len);
        s->update_interleaved_vertex_array_set_state(true);
    }
    if (to_gpu) {
        StoreBufferWrite gpu(renderer, s);
        copy_clamped(gpu.window(), src, len);
    }
    return 1;
}

// ---- One attribute out ----

int Mesh::vertices_attrib_to_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                        VERTEX_ATTRIB_TYPE a) {
    GeometryCore* s = get_mesh_data();
    if (!buffer || !s || stride < 0) return 0;
    BufferAccess access(renderer, buffer, "GL_WRITE_ONLY");
    const Window dst = access.window().from(byte_offset);
    if (!dst.base) return 0;
    const uint32_t n = s->get_num_vertices();
    if (stride == 0) {
        Window src;
        if (VertexAttribArray* arr = packed_array(s, a)) {
            src.base = static_cast<unsigned char*>(arr->get_data_ptr());
            src.size = n * kVec4Bytes;
        } else if (s->get_vertex_ptr()) {
            src.base = reinterpret_cast<unsigned char*>(s->get_vertex_ptr());
            src.size = s->get_interleaved_vertex_array_size();
        }
        if (src.base) {
            copy_clamped(dst, src, src.size);
            return 1;
        }
    }
    // A stride of 0 with nothing to copy whole writes every value at the same place.
    const uint32_t count = strided_fit(dst, stride, n);
    for (uint32_t i = 0; i < count; ++i) {
        const vec4 v = get_attrib(s, a, i);
        memcpy(dst.base + uint64_t(i) * static_cast<uint32_t>(stride), &v, kVec4Bytes);
    }
    return 1;
}

int Mesh::vertices_position_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_POSITION);
}
int Mesh::vertices_normal_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_NORMAL);
}
int Mesh::vertices_color_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_COLOR);
}
int Mesh::vertices_uv0_to_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride) {
    return vertices_attrib_to_gpu_buffer(r, b, offset, stride, VERTEX_ATTRIB_UV0);
}

// ---- One attribute in ----

int Mesh::vertices_attrib_from_gpu_buffer(Renderer* renderer, GpuBuffer* buffer, int byte_offset, int stride,
                                          unsigned int len, VERTEX_ATTRIB_TYPE a, bool to_cpu, bool to_gpu) {
    GeometryCore* s = get_mesh_data();
    if (!buffer || !s || stride < 0) return 0;
    BufferAccess access(renderer, buffer, "GL_READ_ONLY");
    const Window src = access.window().from(byte_offset);
    if (!src.base) return 0;
    const uint32_t n = s->get_num_vertices();
    VertexAttribArray* packed = packed_array(s, a);
    const uint32_t count = strided_fit(src, stride, n);

    if (to_cpu && is_standard_attrib(a)) {
        if (packed && stride == 0) {
            Window cpu;
            cpu.base = static_cast<unsigned char*>(packed->get_data_ptr());
            cpu.size = n * kVec4Bytes;
            copy_clamped(cpu, src, cpu.size);
        } else {
            for (uint32_t i = 0; i < count; ++i)
                set_attrib(s, a, i, read_vec4(src.base + uint64_t(i) * static_cast<uint32_t>(stride)));
        }
        s->update_interleaved_vertex_array_set_state(true);
    }
    if (to_gpu && is_standard_attrib(a)) {
        StoreBufferWrite gpu(renderer, s);
        if (s->has_separate_vertex_arrays() && stride == 0) {
            copy_clamped(gpu.window().from(gpu_attrib_offset(s, a, 0)), src,
                         std::min<uint64_t>(len, n * kVec4Bytes));
        } else {
            for (uint32_t i = 0; i < count; ++i)
                write_gpu_value(gpu.window(), s, a, i,
                                src.base + uint64_t(i) * static_cast<uint32_t>(stride));
        }
    }
    return 1;
}

int Mesh::vertices_position_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride,
                                            unsigned int len, bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, len, VERTEX_ATTRIB_POSITION, to_cpu, to_gpu);
}
int Mesh::vertices_normal_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride, unsigned int len,
                                          bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, len, VERTEX_ATTRIB_NORMAL, to_cpu, to_gpu);
}
int Mesh::vertices_color_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride, unsigned int len,
                                         bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, len, VERTEX_ATTRIB_COLOR, to_cpu, to_gpu);
}
int Mesh::vertices_uv0_from_gpu_buffer(Renderer* r, GpuBuffer* b, int offset, int stride, unsigned int len,
                                       bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_gpu_buffer(r, b, offset, stride, len, VERTEX_ATTRIB_UV0, to_cpu, to_gpu);
}

// ---- From client arrays ----

int Mesh::vertices_attrib_from_vec4_buffer(Renderer* renderer, float* src, int count, VERTEX_ATTRIB_TYPE a,
                                           bool to_cpu, bool to_gpu) {
    GeometryCore* s = get_mesh_data();
    if (!src || !s) return 0;
    const uint32_t n =
        count > 0 ? std::min<uint32_t>(static_cast<uint32_t>(count), s->get_num_vertices()) : 0;
    values_to_store(renderer, s, reinterpret_cast<const vec4*>(src), n, a, to_cpu, to_gpu, true);
    return 1;
}

int Mesh::vertices_position_from_vec4_buffer(Renderer* r, float* src, int count, bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_vec4_buffer(r, src, count, VERTEX_ATTRIB_POSITION, to_cpu, to_gpu);
}
int Mesh::vertices_color_from_vec4_buffer(Renderer* r, float* src, int count, bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_vec4_buffer(r, src, count, VERTEX_ATTRIB_COLOR, to_cpu, to_gpu);
}

int Mesh::vertices_attrib_from_vec4d_buffer(Renderer* renderer, double* src, int count, VERTEX_ATTRIB_TYPE a,
                                            bool to_cpu, bool to_gpu) {
    GeometryCore* s = get_mesh_data();
    if (!src || !s) return 0;
    const uint32_t n =
        count > 0 ? std::min<uint32_t>(static_cast<uint32_t>(count), s->get_num_vertices()) : 0;
    std::vector<vec4> values(n);
    for (uint32_t i = 0; i < n; ++i)
        values[i] = vec4(static_cast<float>(src[4 * i]), static_cast<float>(src[4 * i + 1]),
                         static_cast<float>(src[4 * i + 2]), static_cast<float>(src[4 * i + 3]));
    values_to_store(renderer, s, values.data(), n, a, to_cpu, to_gpu, false);
    return 1;
}

int Mesh::vertices_position_from_vec4d_buffer(Renderer* r, double* src, int count, bool to_cpu, bool to_gpu) {
    return vertices_attrib_from_vec4d_buffer(r, src, count, VERTEX_ATTRIB_POSITION, to_cpu, to_gpu);
}

int Mesh::set_vertex_source(GpuBufferData* data) {
    GeometryCore* s = get_mesh_data();
    if (s) s->set_vb_source(data);
    return 1;
}

} // namespace ksc
