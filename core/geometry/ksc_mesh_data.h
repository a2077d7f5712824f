// The geometry store of meshes and the vertex layout request that meshes and models pass around.
#pragma once

#include "geometry/ksc_geometry_core.h"

#include <cstdint>

namespace ksc {

// The allocation request of a mesh's store, as the engine and the model loaders keep and hand it on.
class MeshDataVertexAttribsAllocParams {
public:
    MeshDataVertexAttribsAllocParams();
    MeshDataVertexAttribsAllocParams(const MeshDataVertexAttribsAllocParams& other);
    MeshDataVertexAttribsAllocParams& operator=(const MeshDataVertexAttribsAllocParams& other);
    MeshDataVertexAttribsAllocParams& operator=(const GeometryCoreAllocParams& params);

    void reset();
    void set_num_vertices(uint32_t n);
    uint32_t get_num_vertices() const;
    void set_num_user_attribs(uint32_t n);
    uint32_t get_num_user_attribs() const;
    // Indices above 15 are ignored.
    void set_vertex_attrib_dim(unsigned int index, int dim);

    GeometryCoreAllocParams alloc_params;
};

// Shared by reference count between the meshes that draw it; the last mesh to let go deletes it.
class MeshData : public GeometryCore {
public:
    MeshData();
    ~MeshData() override;

    // Copies the request and makes it the store's own allocation request; returns 1.
    virtual int set_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params);
    // The store's current request, copied into the record this store keeps; valid as long as the store.
    virtual MeshDataVertexAttribsAllocParams* get_vertex_alloc_params();

    void set_vertex_alloc_params_num_vertices(uint32_t n);
    void set_vertex_alloc_params_num_user_attribs(uint32_t n);

private:
    struct MeshDataRecord;
    MeshDataRecord* _md;
};

} // namespace ksc
