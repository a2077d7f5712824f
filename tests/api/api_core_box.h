// A box made by the core library for the API's drawing tests: painted in one colour through a
// vertex-colour program and filed in window 0 as a mesh node, the way the mesh creators file theirs.
#pragma once

#include "api/ksl_api_frame.h"
#include "ksl_core3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_kinds.h"

#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh_box.h"

#include "../renderer/gl_test_programs.h"

namespace kstest {

// Files a built core box in window 0; its id, 0 when there is no engine core or window.
inline int file_core_box(ksc::MeshBox* box) {
    ksl::SceneNodeMesh* node = ksl::api::create_node(0, true, [box](ksl::CoreServices* engine) {
        auto* mesh = new ksl::SceneNodeMesh;
        mesh->set_KSC_node(nullptr, box);
        engine->_get_scene_data(nullptr)->add_node(mesh);
        return mesh;
    });
    return node ? node->getid() : 0;
}

// A box whose vertices have the colour (r, g, b), drawn by a program of vertex colour times a white
// material's diffuse, filed in window 0. `id` is its id (0 on failure); the caller releases `program`
// with the renderer.
struct PaintedCoreBox {
    ksc::GpuProgram* program = nullptr;
    int id = 0;

    PaintedCoreBox(ksc::Renderer* renderer, float r, float g, float b) {
        program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
        const auto& source = kVertexColourProgram;
        if (program->load_from_memory(renderer, source, sizeof(source) - 1) != 1) return;
        auto* material = new ksc::Material;
        material->set_gpu_program(program);
        material->gpu_program_apply_material_colors(true);
        material->set_diffuse(1, 1, 1, 1);
        auto* box = new ksc::MeshBox;
        box->add_material(material);
        if (box->build() != 1) return;
        box->set_vertices_color(r, g, b, 1.0f);
        id = file_core_box(box);
    }
};

} // namespace kstest
