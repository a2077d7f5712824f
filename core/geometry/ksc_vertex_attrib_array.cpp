/*
 * Manages one block of float elements whose type is chosen at run time. The data pointer,
 * aligned_block and element_dim belong together: they decide how _release frees the block, so it
 * has to run before any of them is overwritten. reset only forgets the block, which is why
 * free_data releases first. Element writes and copy set the changed flag, while writes through the
 * raw pointers do not, so their caller has to call update_needed(true).
 */
#include "geometry/ksc_vertex_attrib_array.h"

#include "base/ksc_utils.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace ksc {

// A non-null aligned_block means the elements came from an aligned allocator and data points into
// that allocation; null means data came from plain new[].
struct VertexAttribArray::VertexAttribArrayData {
    unsigned int num_elements = 0;
    int element_dim = 0;
    int element_size = 0;
    unsigned char* aligned_block = nullptr;
    int location = -1;
    int instancing_divisor = 0;
    bool update_needed = false;
    int alignment = 0;
    unsigned int update_first = 0;
    unsigned int update_count = 0;
    char name[64] = {};
    void* data = nullptr;
};

VertexAttribArray::VertexAttribArray() : _d(new VertexAttribArrayData) {
    reset();
}

VertexAttribArray::~VertexAttribArray() {
    // Has to come before the record is deleted, since the record holds the pointers to free.
    _release();
    delete _d;
}

void VertexAttribArray::reset() {
    _d->num_elements = 0;
    _d->element_dim = 0;
    _d->element_size = 0;
    _d->data = nullptr;
    _d->aligned_block = nullptr;
    _d->alignment = 0;
    _d->update_needed = false;
    _d->update_first = 0;
    _d->update_count = 0;
}

// Frees the elements by the dimension they were made with; counts stay.
void VertexAttribArray::_release() {
    VertexAttribArrayData& d = *_d;
    if (d.aligned_block) {
        // Aligned blocks exist only for dimensions 2, 3 and 4, so the default case is the vec4
        // one.
        switch (d.element_dim) {
        case 2: {
            vec2* p = static_cast<vec2*>(d.data);
            AlignedDelete_vec2(&p, d.num_elements, &d.aligned_block);
            break;
        }
        case 3: {
            vec3* p = static_cast<vec3*>(d.data);
            AlignedDelete_vec3(&p, d.num_elements, &d.aligned_block);
            break;
        }
        default: {
            vec4* p = static_cast<vec4*>(d.data);
            AlignedDelete_vec4(&p, d.num_elements, &d.aligned_block);
            break;
        }
        }
    } else if (d.data) {
        // delete[] needs the type the array was created with, hence one case per dimension; a void
        // pointer could not be deleted correctly.
        switch (d.element_dim) {
        case 1:
            delete[] static_cast<float*>(d.data);
            break;
        case 2:
            delete[] static_cast<vec2*>(d.data);
            break;
        case 3:
            delete[] static_cast<vec3*>(d.data);
            break;
        case 4:
            delete[] static_cast<vec4*>(d.data);
            break;
        default:
            break;
        }
    }
    // Cleared so that a second call finds nothing to free. alloc_data_v2 relies on this for
    // dimension 4, where alloc_data_default releases again.
    d.data = nullptr;
    d.aligned_block = nullptr;
}

int VertexAttribArray::alloc_data(unsigned int n, int alignment) {
    return alloc_data_v2(4, n, alignment);
}

namespace {

template <typename T> T* plain_array(unsigned int n) {
    // Returns null instead of throwing when memory runs out, which is what the null checks in the
    // callers test for.
    return new (std::nothrow) T[n];
}

} // namespace

int VertexAttribArray::alloc_data_v2(int dim, unsigned int n, int alignment) {
    // Runs while element_dim still describes the old block; the lines below overwrite it.
    _release();
    if (n == 0) {
        // Nothing to keep: an empty request leaves an empty array.
        reset();
        return 0;
    }
    VertexAttribArrayData& d = *_d;
    d.num_elements = n;
    d.update_first = 0;
    // A new block is covered whole by the update range, whatever range was set before.
    d.update_count = n;
    d.alignment = alignment;
    d.element_dim = 0;
    d.element_size = 0;
    switch (dim) {
    case 1:
        // Floats are never aligned: the vector allocators have no scalar form.
        d.data = new (std::nothrow) float[n]();
        break;
    case 2:
        if (alignment <= 0)
            d.data = plain_array<vec2>(n);
        else
            d.data = AlignedNew_vec2(n, alignment, &d.aligned_block);
        break;
    case 3:
        if (alignment <= 0)
            d.data = plain_array<vec3>(n);
        else
            d.data = AlignedNew_vec3(n, alignment, &d.aligned_block);
        break;
    case 4:
        // The count and alignment stored above are all that alloc_data_default needs; it sets the
        // dimension and element size itself.
        return alloc_data_default();
    default:
        // Count and alignment remain while dimension and element size are 0. After a request for
        // dimension 5 with 10 elements, get_size is 0, yet alloc_data_default would still make 10
        // vec4 elements.
        return 0;
    }
    if (!d.data) {
        reset();
        return 0;
    }
    d.element_dim = dim;
    // Four bytes per float, so dimension 3 gives 12-byte elements.
    d.element_size = dim * 4;
    return 1;
}

int VertexAttribArray::alloc_data_default() {
    _release();
    VertexAttribArrayData& d = *_d;
    // The count comes from an earlier alloc_data_v2 call. After reset or free_data it is 0 and
    // there is nothing to allocate.
    if (d.num_elements == 0) return 0;
    d.update_first = 0;
    d.update_count = d.num_elements;
    if (d.alignment <= 0)
        d.data = plain_array<vec4>(d.num_elements);
    else
        d.data = AlignedNew_vec4(d.num_elements, d.alignment, &d.aligned_block);
    if (!d.data) {
        reset();
        return 0;
    }
    d.element_dim = 4;
    d.element_size = 16;
    return 1;
}

void VertexAttribArray::free_data() {
    // reset clears the pointers and the dimension that _release needs, so the order cannot be
    // swapped.
    _release();
    reset();
}

int VertexAttribArray::copy(VertexAttribArray* src) {
    if (!src || src == this || !_d->data || !src->_d->data) return 0;
    // Only byte sizes are compared: 4 vec2 elements match 2 vec4 elements, both 32 bytes. This
    // array keeps its own dimension and count, so the floats are then read in its own layout.
    if (get_size() != src->get_size()) return 0;
    memcpy(_d->data, src->_d->data, size_t(get_size()));
    _d->location = src->_d->location;
    _d->instancing_divisor = src->_d->instancing_divisor;
    _d->update_needed = true;
    set_name(src->_d->name);
    return 1;
}

vec4 VertexAttribArray::get_element_vec4(unsigned int i) const {
    const VertexAttribArrayData& d = *_d;
    vec4 r;
    if (i >= d.num_elements || !d.data) return r;
    // The element types are read as tightly packed floats: element 2 of a vec3 array is floats 6,
    // 7 and 8, and its w becomes 1.
    const float* p = static_cast<const float*>(d.data);
    switch (d.element_dim) {
    case 4:
        r.set(p[i * 4], p[i * 4 + 1], p[i * 4 + 2], p[i * 4 + 3]);
        break;
    case 3:
        r.set(p[i * 3], p[i * 3 + 1], p[i * 3 + 2], 1.0f);
        break;
    case 2:
        r.set(p[i * 2], p[i * 2 + 1], 0.0f, 1.0f);
        break;
    case 1:
        r.set(p[i], 0.0f, 0.0f, 1.0f);
        break;
    default:
        break;
    }
    return r;
}

void VertexAttribArray::set_element_vec4(unsigned int i, const vec4& v) {
    VertexAttribArrayData& d = *_d;
    if (i >= d.num_elements || !d.data || d.element_dim < 1 || d.element_dim > 4) return;
    // The index is widened before the multiplication, so the offset is computed in size_t. Element
    // 2 of a vec2 array starts at float 4, and the z and w of v are dropped.
    float* p = static_cast<float*>(d.data) + size_t(i) * d.element_dim;
    const float src[4] = {v.x, v.y, v.z, v.w};
    memcpy(p, src, size_t(d.element_dim) * sizeof(float));
    d.update_needed = true;
}

void* VertexAttribArray::get_data_ptr() const {
    return _d->data;
}
// The typed getters cast the same block without looking at the dimension; the caller picks the one
// that matches get_element_dim.
vec4* VertexAttribArray::get_data_vec4_ptr() const {
    return static_cast<vec4*>(_d->data);
}
vec3* VertexAttribArray::get_data_vec3_ptr() const {
    return static_cast<vec3*>(_d->data);
}
vec2* VertexAttribArray::get_data_vec2_ptr() const {
    return static_cast<vec2*>(_d->data);
}
float* VertexAttribArray::get_data_f32_ptr() const {
    return static_cast<float*>(_d->data);
}

void VertexAttribArray::set_location(int location) {
    _d->location = location;
}
int VertexAttribArray::get_location() const {
    return _d->location;
}
int VertexAttribArray::get_attrib_location() const {
    return _d->location;
}
void VertexAttribArray::set_instancing_divisor(int divisor) {
    _d->instancing_divisor = divisor;
}
int VertexAttribArray::get_instancing_divisor() const {
    return _d->instancing_divisor;
}

int VertexAttribArray::get_size() const {
    return static_cast<int>(uint64_t(uint32_t(_d->element_size)) * _d->num_elements);
}
unsigned int VertexAttribArray::get_num_elements() const {
    return _d->num_elements;
}
int VertexAttribArray::get_element_size() const {
    return _d->element_size;
}
int VertexAttribArray::get_element_dim() const {
    return _d->element_dim;
}
int VertexAttribArray::get_alignment() const {
    return _d->alignment;
}

bool VertexAttribArray::is_update_needed() const {
    return _d->update_needed;
}
void VertexAttribArray::update_needed(bool state) {
    _d->update_needed = state;
}

void VertexAttribArray::set_name(const char* name) {
    // An ignored empty name also lets copy pass on the source's name unconditionally without
    // wiping the one held here.
    if (!name || !name[0]) return;
    snprintf(_d->name, sizeof(_d->name), "%s", name);
}

void VertexAttribArray::set_name_and_loc(const char* name, int location) {
    set_name(name);
    set_location(location);
}

const char* VertexAttribArray::get_name() const {
    return _d->name;
}

// Stores the range without checking it against the element count and leaves the changed flag as it
// is.
void VertexAttribArray::set_update_range(unsigned int first, unsigned int count) {
    _d->update_first = first;
    _d->update_count = count;
}

unsigned int VertexAttribArray::get_update_first() const {
    return _d->update_first;
}
unsigned int VertexAttribArray::get_update_count() const {
    return _d->update_count;
}

} // namespace ksc
