// One stream of a vertex attribute in CPU memory: 1 to 4 floats per element, a shader name and
// location, an instancing divisor, and the changed flag and element range the renderer uploads.
#pragma once

#include "base/ksc_vec.h"

#include <cstdint>

namespace ksc {

class VertexAttribArray {
public:
    VertexAttribArray();
    // Frees the elements as well, so an owner that forgets free_data leaks nothing.
    ~VertexAttribArray();
    VertexAttribArray(const VertexAttribArray&) = delete;
    VertexAttribArray& operator=(const VertexAttribArray&) = delete;

    // Element count, dimension, sizes, data, alignment, changed flag and update range back to 0;
    // name, location and divisor stay. The caller frees the data first.
    void reset();

    // Each allocation frees the elements held before. 1 on success; 0 for a dimension outside 1 to
    // 4 (the count is kept), for a count of 0 and when memory runs out.
    int alloc_data(unsigned int n, int alignment);
    int alloc_data_v2(int dim, unsigned int n, int alignment);
    // num_elements vec4 elements, aligned when the stored alignment is above 0.
    int alloc_data_default();
    void free_data();

    // Byte copy from an array of the same byte size, with its location, divisor and (non-empty)
    // name; marks this array changed. 0 for null, itself, no data here or a size mismatch.
    int copy(VertexAttribArray* src);

    // Element i widened to (x, y, z, w) with missing components from (0, 0, 0, 1); (0, 0, 0, 1)
    // past the end.
    vec4 get_element_vec4(unsigned int i) const;
    // Stores the first element_dim components and marks the array changed; nothing past the end.
    void set_element_vec4(unsigned int i, const vec4& v);

    void* get_data_ptr() const;
    vec4* get_data_vec4_ptr() const;
    vec3* get_data_vec3_ptr() const;
    vec2* get_data_vec2_ptr() const;
    float* get_data_f32_ptr() const;

    void set_location(int location);
    int get_location() const;
    int get_attrib_location() const;
    void set_instancing_divisor(int divisor);
    int get_instancing_divisor() const;

    int get_size() const; // element size x element count
    unsigned int get_num_elements() const;
    int get_element_size() const;
    int get_element_dim() const;
    int get_alignment() const;

    bool is_update_needed() const;
    void update_needed(bool state);

    // Null and empty names are ignored; longer names keep their first 63 characters.
    void set_name(const char* name);
    void set_name_and_loc(const char* name, int location);
    const char* get_name() const;

    // The elements the next upload covers; the renderer refuses a range past the elements.
    void set_update_range(unsigned int first, unsigned int count);
    unsigned int get_update_first() const;
    unsigned int get_update_count() const;

private:
    void _release();

    struct VertexAttribArrayData;
    VertexAttribArrayData* _d;
};

} // namespace ksc
