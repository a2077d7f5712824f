// Default node creators: a new node of the kind, wrapping a new core object where the kind has one,
// filed in the scene's data at once.
#include "ksl_core3d_data.h"

#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_window.h"

#include "ksc_gpu_program.h"
#include "ksc_gpu_program_mgr.h"
#include "ksc_texture.h"
#include "ksc_texture_mgr.h"

namespace ksl {

namespace {

template <typename Kind> Kind* file_node(Scene3D* scene, Kind* node, ksc::Node* core) {
    if (core) {
        core->init(nullptr, nullptr);
        node->set_KSC_node(nullptr, core);
        // The node now has the core object's id: its default name follows it, on both.
        node->make_default_name(nullptr);
    }
    scene->get_scene_data()->add_node(node);
    return node;
}

} // namespace

SceneNodeWindow* Core3D::_scene_graph_create_default_node_window(Scene3D* scene) {
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeWindow, nullptr);
}

SceneNodeScript* Core3D::_scene_graph_create_default_node_script(Scene3D* scene) {
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeScript, nullptr);
}

SceneNodeGpuProgram* Core3D::_scene_graph_create_default_node_gpu_program(Scene3D* scene) {
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeGpuProgram,
                     ksc::GpuProgramMgr::get()->create_gpu_program(nullptr));
}

SceneNodeTexture* Core3D::_scene_graph_create_default_node_texture(Scene3D* scene) {
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeTexture, ksc::TextureMgr::get()->create_texture());
}

} // namespace ksl
