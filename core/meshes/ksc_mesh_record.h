// The private state of ksc::Mesh, shared by the source files that implement the mesh's families of
// operations (store, drawing, instancing, vertex processing, user geometry, transfers).
#pragma once

#include "meshes/ksc_mesh.h"
#include "base/ksc_record_pool.h"
#include "geometry/ksc_vertex.h"

#include <vector>

namespace ksc {

// The lists a script fills before the next build turns them into the mesh's geometry.
struct Mesh::MeshBuildUserGeometryData {
    std::vector<Vertex> vertices;
    std::vector<FaceU32> faces32;
    std::vector<FaceU16> faces16;
};

struct Mesh::MeshRecord {
    KSC_RECORD_POOL_ALLOCATED
    MeshData* mesh_data = nullptr;
    // Its arrays were freed on request: while the store stays empty the mesh tries no draw.
    bool arrays_freed = false;
    MeshBuildUserGeometryData* user_geometry = nullptr;
};

} // namespace ksc
