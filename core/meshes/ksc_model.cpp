/*
 * Keeps one vertex layout request and hands it to each mesh it creates, so a loader sets the
 * request before its first create_mesh call and attaches the results itself. The two child walks
 * look at direct children only and pass over null entries and other node types.
 */
#include "meshes/ksc_model.h"

namespace ksc {

struct Model::ModelData {
    MeshDataVertexAttribsAllocParams mesh_alloc_params;
};

Model::Model() : _model(new ModelData) {
    set_type(NODE_TYPE_MODEL);
}

Model::~Model() {
    delete _model;
}

Mesh* Model::create_mesh() {
    Mesh* mesh = new Mesh;
    mesh->set_vertex_alloc_params(_model->mesh_alloc_params);
    return mesh;
}

Object* Model::create_object() {
    return new Object;
}

void Model::set_mesh_vertex_alloc_params(const MeshDataVertexAttribsAllocParams& params) {
    _model->mesh_alloc_params = params;
}

bool Model::get_separate_vertex_arrays_state() const {
    return _model->mesh_alloc_params.alloc_params.use_separate_arrays;
}

int Model::get_vertex_alignment() const {
    return _model->mesh_alloc_params.alloc_params.alignment;
}

void Model::init_meshes_subsets() {
    for (unsigned int i = 0; i < get_num_children(); ++i) {
        Node* child = get_child(i);
        // The type test has to come before the cast, because static_cast checks nothing at run
        // time.
        if (child && child->is_type_of(NODE_TYPE_MESH)) static_cast<Mesh*>(child)->init_subsets();
    }
}

void Model::render_geometry(Renderer* renderer) {
    for (unsigned int i = 0; i < get_num_children(); ++i) {
        Node* child = get_child(i);
        if (child && child->is_type_of(NODE_TYPE_OBJECT))
            static_cast<Object*>(child)->render_geometry(renderer);
    }
}

} // namespace ksc
