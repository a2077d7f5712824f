// The container a 3D model file becomes: an object whose children are the meshes a model loader
// creates through it, all sharing one vertex layout request.
#pragma once

#include "meshes/ksc_mesh.h"
#include "geometry/ksc_mesh_data.h"
#include "objects/ksc_object.h"

namespace ksc {

class Model : public Object {
public:
    Model();
    ~Model() override;

    // A new mesh with the model's layout request, not yet attached: the caller adds it as a child.
    Mesh* create_mesh();
    Object* create_object();
    // Meshes created afterwards use `params`.
    void set_mesh_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params);
    bool get_separate_vertex_arrays_state() const;
    int get_vertex_alignment() const;
    // The material subsets of every direct child mesh.
    void init_meshes_subsets();
    // The bare geometry of every direct child object, in child order.
    void render_geometry(Renderer* renderer) override;

private:
    struct ModelData;
    ModelData* _model;
};

} // namespace ksc
