/*
 * Adapts the allocation request of GeometryCore to the wrapper type that meshes pass around. The
 * wrapper forwards to the GeometryCoreAllocParams inside it, and MeshData keeps one wrapper as a
 * copy of the base store's request. The base request is the one that counts: setters write through
 * to it, and the getter refreshes the copy from it.
 */
#include "geometry/ksc_mesh_data.h"

namespace ksc {

// ---- MeshDataVertexAttribsAllocParams ----

MeshDataVertexAttribsAllocParams::MeshDataVertexAttribsAllocParams() {
    alloc_params.reset();
}

MeshDataVertexAttribsAllocParams::MeshDataVertexAttribsAllocParams(
    const MeshDataVertexAttribsAllocParams& other)
    : alloc_params(other.alloc_params) {}

MeshDataVertexAttribsAllocParams&
MeshDataVertexAttribsAllocParams::operator=(const MeshDataVertexAttribsAllocParams& other) {
    alloc_params = other.alloc_params;
    return *this;
}

MeshDataVertexAttribsAllocParams&
MeshDataVertexAttribsAllocParams::operator=(const GeometryCoreAllocParams& params) {
    alloc_params = params;
    return *this;
}

void MeshDataVertexAttribsAllocParams::reset() {
    alloc_params.reset();
}
void MeshDataVertexAttribsAllocParams::set_num_vertices(uint32_t n) {
    alloc_params.set_num_vertices(n);
}
uint32_t MeshDataVertexAttribsAllocParams::get_num_vertices() const {
    return alloc_params.get_num_vertices();
}
void MeshDataVertexAttribsAllocParams::set_num_user_attribs(uint32_t n) {
    alloc_params.set_num_user_attribs(n);
}
uint32_t MeshDataVertexAttribsAllocParams::get_num_user_attribs() const {
    return alloc_params.get_num_user_attribs();
}

void MeshDataVertexAttribsAllocParams::set_vertex_attrib_dim(unsigned int index, int dim) {
    // Keeps the write inside the fixed array of dimensions; the dimension itself is stored
    // unchecked.
    if (index >= static_cast<unsigned int>(GeometryCoreAllocParams::MAX_VERTEX_ATTRIBS)) return;
    alloc_params.vertex_attrib_dim[index] = dim;
}

// ---- MeshData ----

struct MeshData::MeshDataRecord {
    MeshDataVertexAttribsAllocParams vertex_alloc_params;
};

MeshData::MeshData() : _md(new MeshDataRecord) {
    set_primitive_type(PRIMITIVE_TRIANGLES);
}

MeshData::~MeshData() {
    delete _md;
}

int MeshData::set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) {
    _md->vertex_alloc_params = params;
    set_alloc_params(_md->vertex_alloc_params.alloc_params);
    return 1;
}

// Each call overwrites the kept record, so changes made through the base class show up here. Edits
// made through the returned pointer reach the store only when the record is passed to
// set_vertex_alloc_params, and are lost if this is called again first.
MeshDataVertexAttribsAllocParams* MeshData::get_vertex_alloc_params() {
    _md->vertex_alloc_params = *get_alloc_params();
    return &_md->vertex_alloc_params;
}

// Changes the base request directly; the kept record catches up at the next
// get_vertex_alloc_params.
void MeshData::set_vertex_alloc_params_num_vertices(uint32_t n) {
    set_alloc_params_num_vertices(n);
}
void MeshData::set_vertex_alloc_params_num_user_attribs(uint32_t n) {
    set_alloc_params_num_user_attribs(n);
}

} // namespace ksc
