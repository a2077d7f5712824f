/*
 * Holds one GPU buffer together with a table of attribute descriptions, and passes mapping,
 * writes, binding and draws on to them. alloc makes both or neither; the attribute setters then
 * fill rows of the table, and bind hands the whole table to the renderer. The draw calls read the
 * same table again to work out how many vertices fit, and shorten the requested range before the
 * renderer sees it. Mapping, writes and binding test for a null buffer first, so before alloc and
 * after free they do nothing or answer 0 or null.
 */
#include "objects/ksc_vertex_buffer.h"

#include "base/ksc_global_id.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_renderer.h"

#include <cstdint>
#include <new>

namespace ksc {

// gpu_buffer and attribs are set together by alloc and cleared together by free; a null gpu_buffer
// is the sign that nothing is allocated.
struct VertexBuffer::VertexBufferData {
    // Taken once at construction, so the id stays the same through any free and new alloc.
    int id = GenId();
    GpuBuffer* gpu_buffer = nullptr;
    VertexAttrib* attribs = nullptr;
    unsigned int num_attribs = 0;
};

VertexBuffer::VertexBuffer() : _data(new VertexBufferData) {}

VertexBuffer::~VertexBuffer() {
    delete[] _data->attribs;
    // The GPU object must have gone with free(renderer); the record itself is ours to delete.
    delete _data->gpu_buffer;
    delete _data;
}

int VertexBuffer::getid() const {
    return _data->id;
}

// Both parts are built in locals and stored only after everything has succeeded, so a failed call
// leaves the object unallocated and can be repeated. To change the size or the table length, call
// free first.
int VertexBuffer::alloc(Renderer* renderer, unsigned int size, unsigned int num_attribs) {
    if (_data->gpu_buffer) return 1;
    GpuBuffer* b = new (std::nothrow) GpuBuffer;
    // A count of 0 still allocates one element, but num_attribs stays 0, so no index reaches it.
    VertexAttrib* attribs = new (std::nothrow) VertexAttrib[num_attribs ? num_attribs : 1];
    if (!b || !attribs ||
        !b->alloc(renderer, GPU_BUFFER_VERTEX, BUFFER_OBJECT_USAGE_STATIC_READ, size, nullptr)) {
        // This also runs when only the table allocation failed, so GpuBuffer::free may get a
        // record whose alloc was not called.
        if (b) b->free(renderer);
        delete b;
        delete[] attribs;
        return 0;
    }
    _data->gpu_buffer = b;
    _data->attribs = attribs;
    _data->num_attribs = num_attribs;
    return 1;
}

int VertexBuffer::free(Renderer* renderer) {
    if (_data->gpu_buffer) {
        // The GPU object goes first, while the record describing it still exists.
        _data->gpu_buffer->free(renderer);
        delete _data->gpu_buffer;
        _data->gpu_buffer = nullptr;
    }
    delete[] _data->attribs;
    _data->attribs = nullptr;
    // With a count of 0 the setters and get_attrib reject each index, so the descriptions have to
    // be set again after the next alloc.
    _data->num_attribs = 0;
    return 1;
}

// Stride and offset are in bytes. The instancing divisor is left alone, so the two setters can be
// called in either order.
void VertexBuffer::set_vertex_attrib_data(unsigned int index, unsigned int location, int value_type,
                                          int num_components, int stride, int offset) {
    if (index >= _data->num_attribs) return;
    VertexAttrib& a = _data->attribs[index];
    a.location = static_cast<int>(location);
    a.value_type = value_type;
    a.num_components = num_components;
    a.stride = stride;
    a.offset = offset;
}

void VertexBuffer::set_vertex_attrib_instancing_divisor(unsigned int index, int divisor) {
    if (index < _data->num_attribs) _data->attribs[index].instancing_divisor = divisor;
}

unsigned int VertexBuffer::get_num_attribs() const {
    return _data->num_attribs;
}

const VertexAttrib* VertexBuffer::get_attrib(unsigned int index) const {
    return index < _data->num_attribs ? _data->attribs + index : nullptr;
}

GpuBuffer* VertexBuffer::get_gpu_buffer() const {
    return _data->gpu_buffer;
}

void* VertexBuffer::map(Renderer* renderer, const char* access) {
    return _data->gpu_buffer ? _data->gpu_buffer->map(renderer, access) : nullptr;
}

void VertexBuffer::unmap(Renderer* renderer) {
    if (_data->gpu_buffer) _data->gpu_buffer->unmap(renderer);
}

int VertexBuffer::set_value_1f(Renderer* r, unsigned int offset, float x) {
    return _data->gpu_buffer ? _data->gpu_buffer->set_value_1f(r, offset, x) : 0;
}
int VertexBuffer::set_value_2f(Renderer* r, unsigned int offset, float x, float y) {
    return _data->gpu_buffer ? _data->gpu_buffer->set_value_2f(r, offset, x, y) : 0;
}
int VertexBuffer::set_value_3f(Renderer* r, unsigned int offset, float x, float y, float z) {
    return _data->gpu_buffer ? _data->gpu_buffer->set_value_3f(r, offset, x, y, z) : 0;
}
int VertexBuffer::set_value_4f(Renderer* r, unsigned int offset, float x, float y, float z, float w) {
    return _data->gpu_buffer ? _data->gpu_buffer->set_value_4f(r, offset, x, y, z, w) : 0;
}
int VertexBuffer::set_value_4x4f(Renderer* r, unsigned int offset, float* m) {
    return _data->gpu_buffer ? _data->gpu_buffer->set_value_4x4f(r, offset, m) : 0;
}
int VertexBuffer::set_value_1ui(Renderer* r, unsigned int offset, unsigned int x) {
    return _data->gpu_buffer ? _data->gpu_buffer->set_value_1ui(r, offset, x) : 0;
}

void VertexBuffer::bind(Renderer* renderer) {
    if (!renderer || !_data->gpu_buffer) return;
    // OpenGL attribute pointers refer to the buffer bound when they are set, so the bind comes
    // before the table is handed over.
    _data->gpu_buffer->bind(renderer);
    renderer->vertex_buffer_enable_attribs(_data->attribs, _data->num_attribs);
}

void VertexBuffer::unbind(Renderer* renderer) {
    if (!renderer || !_data->gpu_buffer) return;
    renderer->vertex_buffer_disable_attribs(_data->attribs, _data->num_attribs);
    _data->gpu_buffer->unbind(renderer);
}

// Vertices the described per-vertex attributes can be read for without leaving the buffer.
static uint64_t vertex_capacity(const GpuBuffer* b, const VertexAttrib* attribs, unsigned int count) {
    // Stays at the maximum when no attribute sets a limit; the range is then not cut.
    uint64_t cap = UINT64_MAX;
    const uint64_t size = b ? b->get_data()->size : 0;
    for (unsigned int i = 0; i < count; ++i) {
        const VertexAttrib& a = attribs[i];
        // Instanced attributes advance per instance, so they say nothing about the vertex count.
        // Negative locations and other value types are left out of the limit too.
        if (a.location < 0 || (a.value_type != 1 && a.value_type != 2) || a.instancing_divisor > 0) continue;
        const uint64_t elem = uint64_t(a.num_components > 0 ? a.num_components : 0) * 4;
        // As in OpenGL, a stride of 0 means tightly packed elements.
        const uint64_t step = a.stride > 0 ? uint64_t(a.stride) : elem;
        // Not even the first element fits. Leaving here also keeps the unsigned subtraction below
        // from wrapping.
        if (a.offset < 0 || uint64_t(a.offset) + elem > size) return 0;
        // The last element needs only its own bytes, not a full stride. With size 100, offset 12,
        // four components and stride 28: (100 - 12 - 16) / 28 + 1 = 3 vertices, the last one
        // ending at byte 84.
        const uint64_t n = step ? (size - uint64_t(a.offset) - elem) / step + 1 : UINT64_MAX;
        if (n < cap) cap = n;
    }
    return cap;
}

bool VertexBuffer::_clamp(unsigned int* n, unsigned int first) const {
    const uint64_t cap = vertex_capacity(_data->gpu_buffer, _data->attribs, _data->num_attribs);
    if (first >= cap) return false;
    // The sum is taken in 64 bits so it cannot wrap. With a capacity of 3, first 1 and n 5, n
    // becomes 2.
    if (uint64_t(first) + *n > cap) *n = static_cast<unsigned int>(cap - first);
    return *n > 0;
}

void VertexBuffer::draw_points(Renderer* renderer, unsigned int n, unsigned int first) {
    if (renderer && _clamp(&n, first)) renderer->draw_points(n, first);
}

void VertexBuffer::draw_lines(Renderer* renderer, unsigned int n, unsigned int first, LINE_RENDER_MODE mode) {
    // The cut counts vertices, not whole primitives: OpenGL drops an unpaired last vertex of a
    // line list, and a shortened loop closes from its last kept vertex.
    if (!renderer || !_clamp(&n, first)) return;
    switch (mode) {
    case LINE_RENDER_MODE_LINES:
        renderer->draw_lines(n, first);
        break;
    case LINE_RENDER_MODE_LINE_STRIP:
        renderer->draw_lines_strip(n, first);
        break;
    case LINE_RENDER_MODE_LINE_LOOP:
        renderer->draw_lines_loop(n, first);
        break;
    default:
        break;
    }
}

void VertexBuffer::draw_triangles(Renderer* renderer, unsigned int n, unsigned int first,
                                  PRIMITIVE_TYPE type) {
    if (!renderer || !_clamp(&n, first)) return;
    switch (type) {
    case PRIMITIVE_TRIANGLES:
        renderer->draw_triangles(n, first);
        break;
    case PRIMITIVE_TRIANGLE_STRIP:
        renderer->draw_triangles_strip(n, first);
        break;
    case PRIMITIVE_TRIANGLE_FAN:
        renderer->draw_triangles_fan(n, first);
        break;
    default:
        break;
    }
}

} // namespace ksc
