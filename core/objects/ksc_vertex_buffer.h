// A raw GPU vertex buffer for callers that lay out their vertices themselves: a byte block plus a
// table of attribute descriptions, mapped and written at byte offsets, bound and drawn directly.
#pragma once

#include "objects/ksc_polyline.h"
#include "gpu/ksc_renderer_types.h"
#include "geometry/ksc_vertex.h"

namespace ksc {

class GpuBuffer;
class Renderer;

class VertexBuffer {
public:
    VertexBuffer();
    // Frees nothing on the GPU: the owner calls free with the renderer first.
    virtual ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    int getid() const;
    // Only the first call allocates; later ones keep the buffer and table and answer 1. 0 when the
    // GPU buffer or the table cannot be had.
    int alloc(Renderer* renderer, unsigned int size, unsigned int num_attribs);
    int free(Renderer* renderer);
    // Both ignore an index past the table.
    void set_vertex_attrib_data(unsigned int index, unsigned int location, int value_type, int num_components,
                                int stride, int offset);
    void set_vertex_attrib_instancing_divisor(unsigned int index, int divisor);
    unsigned int get_num_attribs() const;
    const VertexAttrib* get_attrib(unsigned int index) const;
    GpuBuffer* get_gpu_buffer() const;

    void* map(Renderer* renderer, const char* access);
    void unmap(Renderer* renderer);
    // Writes into the mapped memory: 1 when written; 0 and nothing written without a buffer, when it is
    // not mapped, or (with an error line) past the mapped bytes.
    int set_value_1f(Renderer* renderer, unsigned int offset, float x);
    int set_value_2f(Renderer* renderer, unsigned int offset, float x, float y);
    int set_value_3f(Renderer* renderer, unsigned int offset, float x, float y, float z);
    int set_value_4f(Renderer* renderer, unsigned int offset, float x, float y, float z, float w);
    int set_value_4x4f(Renderer* renderer, unsigned int offset, float* m);
    int set_value_1ui(Renderer* renderer, unsigned int offset, unsigned int x);

    // Nothing for a buffer that was never allocated.
    void bind(Renderer* renderer);
    void unbind(Renderer* renderer);
    // Draw from the bound buffer. The range is cut to the vertices the described attributes can be
    // read for inside the buffer (instanced attributes aside).
    void draw_points(Renderer* renderer, unsigned int num_vertices, unsigned int first_vertex);
    // Lines, strips and loops; the adjacency modes draw nothing.
    void draw_lines(Renderer* renderer, unsigned int num_vertices, unsigned int first_vertex,
                    LINE_RENDER_MODE mode);
    // Triangles, strips and fans; any other type draws nothing.
    void draw_triangles(Renderer* renderer, unsigned int num_vertices, unsigned int first_vertex,
                        PRIMITIVE_TYPE type);

private:
    bool _clamp(unsigned int* num_vertices, unsigned int first_vertex) const;

    struct VertexBufferData;
    VertexBufferData* _data;
};

} // namespace ksc
