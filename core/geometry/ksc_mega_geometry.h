// One GPU vertex buffer and one GPU index buffer shared by many meshes. Each mesh's geometry is
// copied in as a slab (a run of vertices and triangles); the shared buffers are bound once and
// every slab is drawn with one draw call.
#pragma once

#include "geometry/ksc_geometry_core.h"

#include <cstdint>

namespace ksc {

class Renderer;

// One slab of a shared buffer, owned by the shared buffer that made it. It links to its source
// store and to the shared store without keeping either alive: a destroyed store reads as null.
class GeometrySlab {
public:
    explicit GeometrySlab(uint32_t slab_id);

    GeometryCore* get_geometry() const { return _geometry.get(); }
    // The shared store the slab lies in; null once its shared buffer is gone.
    GeometryCore* get_shared_geometry() const { return _shared.get(); }

    uint32_t id;
    uint32_t num_vertices;
    uint32_t first_vertex;
    uint32_t num_faces;
    uint32_t first_face;

private:
    friend class MegaGeometry;
    GeometryLink _geometry;
    GeometryLink _shared;
};

class MegaGeometry {
public:
    MegaGeometry();
    // Frees the CPU data and the slab records; GPU buffers must have been released with
    // cleanup(renderer) on the owner thread before.
    virtual ~MegaGeometry();
    MegaGeometry(const MegaGeometry&) = delete;
    MegaGeometry& operator=(const MegaGeometry&) = delete;

    uint32_t getid() const;

    // Shared storage for n interleaved vertices, and for n 32-bit triangles. With a renderer the
    // GPU buffer is created too (the calling thread becomes its owner) and its result is returned.
    // A new allocation starts reserving from the beginning again.
    int alloc_vb(Renderer* renderer, uint32_t n, bool separate);
    int alloc_ib(Renderer* renderer, uint32_t n);

    // Reserves room for g, or null when g has no interleaved vertices, has 16-bit triangles or a
    // raw index list, or does not fit; nothing is reserved then.
    GeometrySlab* alloc_slab(GeometryCore* g);
    // Copies the slab's source data into the shared storage and marks it for the next upload.
    void upload_slab(GeometrySlab* slab);
    void upload(Renderer* renderer);
    void bind(Renderer* renderer);
    void unbind(Renderer* renderer);
    // Draws from the shared buffers bound at the time.
    void draw_slab(Renderer* renderer, GeometrySlab* slab);

    GeometrySlab* get_slab(int id) const;
    unsigned int get_num_slabs() const;
    // The space of a removed slab is not reused.
    int kill_slab(GeometrySlab* slab);
    void killall_slabs();
    // Releases the GPU buffers (with a renderer, on the owner thread) and the shared CPU data.
    int cleanup(Renderer* renderer);

    GeometryCore* get_geometry() const;
    uint32_t get_vertex_capacity() const;
    uint32_t get_free_vertices() const;
    uint32_t get_next_vertex() const;
    uint32_t get_face_capacity() const;
    uint32_t get_free_faces() const;
    uint32_t get_next_face() const;

private:
    struct MegaGeometryData;
    MegaGeometryData* _data;
};

} // namespace ksc
