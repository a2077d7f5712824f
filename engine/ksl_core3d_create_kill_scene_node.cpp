// Default node creators: a new node of the kind, wrapping a new core object where the kind has one,
// filed in the scene's data at once (a null scene is the current scene); made for a script, it is
// marked so before.
#include "ksl_core3d_data.h"

#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_vertex_pool.h"
#include "ksl_scene_node_window.h"

#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "objects/ksc_grid.h"
#include "objects/ksc_light.h"
#include "scene/ksc_mad_led_bar.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_mini_spline.h"
#include "meshes/ksc_model.h"
#include "objects/ksc_object.h"
#include "objects/ksc_particle_system.h"
#include "objects/ksc_polyline.h"
#include "scene/ksc_skybox.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "objects/ksc_vertex_pool.h"
#include "text/ksc_font.h"

namespace ksl {

namespace {

template <typename Kind> Kind* file_node(Scene3D* scene, Kind* node, ksc::Node* core) {
    if (core) {
        core->init(nullptr, nullptr);
        // The node takes the core object's id and its default name ("texture_12", "GPU_program_13", or
        // "node_14" for kinds without a name of their own).
        node->set_KSC_node(nullptr, core);
    }
    // Marked before it is filed: from then on other windows' compilations see it.
    if (ScriptMadeScope::active()) node->set_made_by_script(true);
    scene->get_scene_data()->add_node(node);
    return node;
}

// A new scene node of `Kind` wrapping a new core `Core`.
template <typename Kind, typename Core> Kind* file_new(Scene3D* scene) {
    return scene ? file_node(scene, new Kind, new Core) : nullptr;
}

} // namespace

SceneNodeWindow* Core3D::_scene_graph_create_default_node_window(Scene3D* scene) {
    if (!scene) scene = get_scene3d();
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeWindow, nullptr);
}

SceneNodeScript* Core3D::_scene_graph_create_default_node_script(Scene3D* scene) {
    if (!scene) scene = get_scene3d();
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeScript, nullptr);
}

SceneNodeGpuProgram* Core3D::_scene_graph_create_default_node_gpu_program(Scene3D* scene) {
    if (!scene) scene = get_scene3d();
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeGpuProgram, ksc::GpuProgramMgr::get()->create_gpu_program(nullptr));
}

SceneNodeTexture* Core3D::_scene_graph_create_default_node_texture(Scene3D* scene) {
    if (!scene) scene = get_scene3d();
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeTexture, ksc::TextureMgr::get()->create_texture());
}

SceneNodeObject* Core3D::_scene_graph_create_default_node_object(Scene3D* scene) {
    return file_new<SceneNodeObject, ksc::Object>(scene ? scene : get_scene3d());
}

SceneNodeCamera* Core3D::_scene_graph_create_default_node_camera(Scene3D* scene) {
    return file_new<SceneNodeCamera, ksc::Camera>(scene ? scene : get_scene3d());
}

SceneNodeGpuBuffer* Core3D::_scene_graph_create_default_node_gpu_buffer(Scene3D* scene) {
    return file_new<SceneNodeGpuBuffer, ksc::GpuBuffer>(scene ? scene : get_scene3d());
}

// Materials are found by id through their manager, so a new one is made and kept there.
SceneNodeMaterial* Core3D::_scene_graph_create_default_node_material(Scene3D* scene) {
    if (!scene) scene = get_scene3d();
    if (!scene) return nullptr;
    return file_node(scene, new SceneNodeMaterial, ksc::MaterialMgr::get()->create_material(nullptr));
}

SceneNodeMesh* Core3D::_scene_graph_create_default_node_mesh(int, Scene3D* scene) {
    return file_new<SceneNodeMesh, ksc::Mesh>(scene ? scene : get_scene3d());
}

SceneNodePolyline* Core3D::_scene_graph_create_default_node_polyline(Scene3D* scene) {
    return file_new<SceneNodePolyline, ksc::Polyline>(scene ? scene : get_scene3d());
}

SceneNodeSpline* Core3D::_scene_graph_create_default_node_spline(Scene3D* scene) {
    return file_new<SceneNodeSpline, ksc::MiniSpline>(scene ? scene : get_scene3d());
}

SceneNodeSkybox* Core3D::_scene_graph_create_default_node_skybox(Scene3D* scene) {
    return file_new<SceneNodeSkybox, ksc::Skybox>(scene ? scene : get_scene3d());
}

SceneNodeModel* Core3D::_scene_graph_create_default_node_model(Scene3D* scene) {
    return file_new<SceneNodeModel, ksc::Model>(scene ? scene : get_scene3d());
}

SceneNodeVertexPool* Core3D::_scene_graph_create_default_node_vertex_pool(Scene3D* scene) {
    return file_new<SceneNodeVertexPool, ksc::VertexPool>(scene ? scene : get_scene3d());
}

SceneNodeParticleSystem* Core3D::_scene_graph_create_default_node_particle_system(Scene3D* scene) {
    return file_new<SceneNodeParticleSystem, ksc::ParticleSystem>(scene ? scene : get_scene3d());
}

SceneNodeLight* Core3D::_scene_graph_create_default_node_light(Scene3D* scene) {
    return file_new<SceneNodeLight, ksc::Light>(scene ? scene : get_scene3d());
}

SceneNodeLedBar* Core3D::_scene_graph_create_default_node_led_bar(Scene3D* scene) {
    return file_new<SceneNodeLedBar, ksc::MadLedBar>(scene ? scene : get_scene3d());
}

SceneNodeGrid* Core3D::_scene_graph_create_default_node_grid(Scene3D* scene) {
    return file_new<SceneNodeGrid, ksc::Grid>(scene ? scene : get_scene3d());
}

SceneNodeFont* Core3D::_scene_graph_create_default_node_font(Scene3D* scene) {
    return file_new<SceneNodeFont, ksc::Font>(scene ? scene : get_scene3d());
}

} // namespace ksl
