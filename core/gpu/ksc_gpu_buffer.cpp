/*
 * Wraps one GPU buffer record: allocation, transfers, binding and mapping go to the renderer
 * passed in, together with the record, which the renderer fills. Typed reads and writes need no
 * renderer: they copy to and from the mapped memory through _reach, which checks the range first.
 * The usual course is therefore alloc, map, typed access, unmap, and free while the renderer still
 * exists. While nothing is mapped, the typed accessors answer 0.
 */
#include "gpu/ksc_gpu_buffer.h"

#include "base/ksc_log.h"
#include "base/ksc_node.h"
#include "gpu/ksc_renderer.h"

#include <cstring>

namespace ksc {

// Held behind a pointer, so the record keeps one address for the buffer's whole life while
// renderers are handed &_rec->data.
struct GpuBuffer::GpuBufferRecord {
    GpuBufferData data;
};

GpuBuffer::GpuBuffer() : _rec(new GpuBufferRecord) {
    set_type(NODE_TYPE_GPU_BUFFER);
}

GpuBuffer::~GpuBuffer() {
    // A null renderer makes free answer 1 at once, so no GPU call is made while the object is
    // destroyed.
    _cleanup(nullptr);
    delete _rec;
}

int GpuBuffer::_cleanup(Renderer* renderer) {
    // This is the member free below, not the C library's. Its answer is dropped, so cleanup
    // reports 1 even when the renderer could not free the buffer.
    free(renderer);
    return 1;
}

int GpuBuffer::get_renderer_id() const {
    return _rec->data.renderer_id;
}

// Gives out the live record, not a copy: changes made through it affect later calls, and the
// pointer dies with the buffer.
GpuBufferData* GpuBuffer::get_data() {
    return &_rec->data;
}
const GpuBufferData* GpuBuffer::get_data() const {
    return &_rec->data;
}

int GpuBuffer::set_state(const char* keywords, bool value) {
    return _rec->data.set_state(keywords, value);
}

int GpuBuffer::alloc(Renderer* r, GPU_BUFFER_TYPE type, BUFFER_OBJECT_USAGE usage, uint32_t size,
                     void* initial_data) {
    if (!r) return 0;
    return r->gpu_buffer_alloc(nullptr, &_rec->data, type, usage, size, initial_data);
}

int GpuBuffer::alloc_uniform_buffer(Renderer* r, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                                    const char* block_name, void* initial_data) {
    if (!r) return 0;
    return r->uniform_buffer_alloc(&_rec->data, usage, program, block_name, initial_data);
}

int GpuBuffer::alloc_uniform_buffer_v2(Renderer* r, BUFFER_OBJECT_USAGE usage, GpuProgramData* program,
                                       uint32_t block_index, void* initial_data) {
    // A -1 from GpuProgram::get_interface_block_index becomes 0xFFFFFFFF as a uint32_t, so a block
    // that was not found stops here.
    if (!r || block_index == 0xFFFFFFFFu) return 0;
    return r->uniform_buffer_alloc_v2(&_rec->data, usage, program, block_index, initial_data);
}

int GpuBuffer::free(Renderer* r) {
    if (!r) return 1;
    return r->gpu_buffer_free(&_rec->data);
}

int GpuBuffer::sub_data_write(Renderer* r, uint32_t offset, uint32_t size, void* source) {
    if (!r) return 0;
    return r->gpu_buffer_sub_data_write(&_rec->data, offset, size, source);
}

int GpuBuffer::sub_data_read(Renderer* r, uint32_t offset, uint32_t size, void* destination) {
    if (!r) return 0;
    return r->gpu_buffer_sub_data_read(&_rec->data, offset, size, destination);
}

int GpuBuffer::copy(Renderer* r, GpuBuffer* other, uint32_t read_offset, uint32_t write_offset,
                    uint32_t size) {
    if (!r || !other) return 0;
    return r->gpu_buffer_copy(&_rec->data, &other->_rec->data, read_offset, write_offset, size);
}

void GpuBuffer::bind(Renderer* r) {
    if (!r) return;
    // The vertex array goes first: OpenGL records an index buffer binding in whichever vertex
    // array is current, so the other order could put it in the wrong array.
    r->gpu_buffer_bind_vao(&_rec->data);
    r->gpu_buffer_bind(&_rec->data);
}

void GpuBuffer::bind_base(Renderer* r, uint32_t index) {
    if (!r) return;
    r->gpu_buffer_bind_vao(&_rec->data);
    r->gpu_buffer_bind_base(&_rec->data, index);
}

void GpuBuffer::bind_range(Renderer* r, uint32_t index, int offset, uint32_t size) {
    if (!r) return;
    r->gpu_buffer_bind_vao(&_rec->data);
    r->gpu_buffer_bind_range(&_rec->data, index, offset, size);
}

void GpuBuffer::unbind(Renderer* r) {
    if (!r) return;
    r->gpu_buffer_unbind(&_rec->data);
    r->gpu_buffer_unbind_vao(&_rec->data);
}

void* GpuBuffer::map(Renderer* r, const char* access) {
    if (!r) return nullptr;
    return r->gpu_buffer_map(&_rec->data, access);
}

void* GpuBuffer::map_range(Renderer* r, uint32_t offset, uint32_t length, const char* access) {
    if (!r) return nullptr;
    return r->gpu_buffer_map_range(&_rec->data, offset, length, access);
}

void GpuBuffer::unmap(Renderer* r) {
    if (!r) return;
    // This class does not change the mapped pointer itself; the typed accessors go by it until the
    // renderer sets it to null.
    r->gpu_buffer_unmap(&_rec->data);
}

void* GpuBuffer::get_mapped_ptr() const {
    return _rec->data.mapped;
}

// The address of `bytes` bytes at `offset` of the mapped memory, or null. Reaching past the mapped
// bytes is refused with an error line; an unmapped buffer is refused quietly.
unsigned char* GpuBuffer::_reach(uint32_t offset, uint32_t bytes, const char* op) const {
    // Offsets count from the mapped pointer, so after a range is mapped, offset 0 is the first
    // byte of that range, not of the buffer.
    const GpuBufferData& d = _rec->data;
    if (!d.mapped) return nullptr;
    uint64_t limit = d.get_mapped_limit();
    // The sum is made in 64 bits because 32 would wrap: offset 0xFFFFFFFC plus 4 would become 0
    // and pass. With 16 bytes mapped, 4 bytes at offset 12 end at 16 and fit, while offset 13
    // gives 17 and is refused.
    if (uint64_t(offset) + bytes > limit) {
        LogMgr::get()->tracef_error(
            "GPU buffer %d - %s refused: %u bytes at offset %u reach past the %u mapped bytes.", getid(), op,
            bytes, offset, static_cast<unsigned int>(limit));
        return nullptr;
    }
    return static_cast<unsigned char*>(d.mapped) + offset;
}

namespace {

// Takes a null p as a refusal by _reach and passes it on as 0. The count must match the bytes
// asked of _reach, 3 floats for 12 bytes. Because memcpy does the store, the offset need not be a
// multiple of 4.
int write_floats(unsigned char* p, const float* v, unsigned int n) {
    if (!p) return 0;
    memcpy(p, v, n * sizeof(float));
    return 1;
}

// Fills each non-null destination from the floats at p.
int read_floats(const unsigned char* p, float* const* dst, unsigned int n) {
    if (!p) return 0;
    for (unsigned int i = 0; i < n; ++i)
        if (dst[i]) memcpy(dst[i], p + i * sizeof(float), sizeof(float));
    return 1;
}

} // namespace

int GpuBuffer::set_value_1f(Renderer*, uint32_t offset, float x) {
    return write_floats(_reach(offset, 4, "set_value_1f"), &x, 1);
}

int GpuBuffer::set_value_2f(Renderer*, uint32_t offset, float x, float y) {
    const float v[2] = {x, y};
    return write_floats(_reach(offset, 8, "set_value_2f"), v, 2);
}

int GpuBuffer::set_value_3f(Renderer*, uint32_t offset, float x, float y, float z) {
    const float v[3] = {x, y, z};
    return write_floats(_reach(offset, 12, "set_value_3f"), v, 3);
}

int GpuBuffer::set_value_4f(Renderer*, uint32_t offset, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    return write_floats(_reach(offset, 16, "set_value_4f"), v, 4);
}

int GpuBuffer::set_value_4f_v2(Renderer* r, uint32_t offset, float x, float y, float z, float w) {
    return set_value_4f(r, offset, x, y, z, w);
}

int GpuBuffer::set_value_vec4(Renderer*, uint32_t offset, const vec4& v) {
    const float f[4] = {v.x, v.y, v.z, v.w};
    return write_floats(_reach(offset, 16, "set_value_vec4"), f, 4);
}

int GpuBuffer::set_value_mat4(Renderer*, uint32_t offset, const mat4& m) {
    float f[16];
    // mat4 decides the order of the 16 floats, and get_value_mat4 reads them back through
    // from_float_array. set_value_4x4f stores the caller's order unchanged.
    m.to_float_array(f);
    return write_floats(_reach(offset, 64, "set_value_mat4"), f, 16);
}

int GpuBuffer::set_value_4x4f(Renderer*, uint32_t offset, const float* m) {
    if (!m) return 0;
    return write_floats(_reach(offset, 64, "set_value_4x4f"), m, 16);
}

int GpuBuffer::set_value_1ui(Renderer*, uint32_t offset, uint32_t x) {
    unsigned char* p = _reach(offset, 4, "set_value_1ui");
    if (!p) return 0;
    memcpy(p, &x, 4);
    return 1;
}

int GpuBuffer::set_value_ui64(Renderer*, uint32_t offset, uint64_t x) {
    unsigned char* p = _reach(offset, 8, "set_value_ui64");
    if (!p) return 0;
    // For 0x0000000100000002 the words are 2 and then 1; get_value_ui64 joins them in the same
    // order.
    const uint32_t words[2] = {static_cast<uint32_t>(x), static_cast<uint32_t>(x >> 32)};
    memcpy(p, words, 8);
    return 1;
}

int GpuBuffer::get_value_1f(Renderer*, uint32_t offset, float* x) {
    float* const dst[1] = {x};
    return read_floats(_reach(offset, 4, "get_value_1f"), dst, 1);
}

int GpuBuffer::get_value_2f(Renderer*, uint32_t offset, float* x, float* y) {
    float* const dst[2] = {x, y};
    return read_floats(_reach(offset, 8, "get_value_2f"), dst, 2);
}

int GpuBuffer::get_value_3f(Renderer*, uint32_t offset, float* x, float* y, float* z) {
    float* const dst[3] = {x, y, z};
    return read_floats(_reach(offset, 12, "get_value_3f"), dst, 3);
}

int GpuBuffer::get_value_4f(Renderer*, uint32_t offset, float* x, float* y, float* z, float* w) {
    float* const dst[4] = {x, y, z, w};
    return read_floats(_reach(offset, 16, "get_value_4f"), dst, 4);
}

int GpuBuffer::get_value_vec4(Renderer*, uint32_t offset, vec4* v) {
    if (!v) return 0;
    float* const dst[4] = {&v->x, &v->y, &v->z, &v->w};
    return read_floats(_reach(offset, 16, "get_value_vec4"), dst, 4);
}

int GpuBuffer::get_value_mat4(Renderer*, uint32_t offset, mat4* m) {
    if (!m) return 0;
    const unsigned char* p = _reach(offset, 64, "get_value_mat4");
    if (!p) return 0;
    float f[16];
    memcpy(f, p, sizeof(f));
    m->from_float_array(f);
    return 1;
}

int GpuBuffer::get_value_4x4f(Renderer*, uint32_t offset, float* m) {
    if (!m) return 0;
    const unsigned char* p = _reach(offset, 64, "get_value_4x4f");
    if (!p) return 0;
    memcpy(m, p, 64);
    return 1;
}

int GpuBuffer::get_value_1ui(Renderer*, uint32_t offset, uint32_t* x) {
    if (!x) return 0;
    const unsigned char* p = _reach(offset, 4, "get_value_1ui");
    if (!p) return 0;
    memcpy(x, p, 4);
    return 1;
}

int GpuBuffer::get_value_ui64(Renderer*, uint32_t offset, uint64_t* x) {
    const unsigned char* p = _reach(offset, 8, "get_value_ui64");
    if (!p) return 0;
    // A null x is no error here: the call then only tells whether 8 bytes at the offset can be
    // reached.
    if (x) {
        uint32_t words[2];
        memcpy(words, p, 8);
        *x = uint64_t(words[0]) | (uint64_t(words[1]) << 32);
    }
    return 1;
}

int GpuBuffer::atomic_counter_set_value(Renderer* r, uint32_t index, uint32_t value) {
    // A buffer object must exist for the renderer to work on, but unlike the typed accessors this
    // call does not ask for a mapping.
    if (!r || !_rec->data.is_allocated()) return 0;
    return r->atomic_counter_set_value(&_rec->data, index, value) ? 1 : 0;
}

int GpuBuffer::atomic_counter_get_value(Renderer* r, uint32_t index, uint32_t* value) {
    if (!r || !value || !_rec->data.is_allocated()) return 0;
    return r->atomic_counter_get_value(&_rec->data, index, value) ? 1 : 0;
}

} // namespace ksc
