// The scene-node kinds that add nothing to the base node but their kind code: each wraps the core
// node of its kind (created by the scripting API) and is filed by that code.
#pragma once

#include "ksl_scene_node.h"

namespace ksl {

#define KSL_THIN_SCENE_NODE(Class, code)                                                                     \
    class Class : public SceneNode {                                                                         \
    public:                                                                                                  \
        Class() : SceneNode(code) {}                                                                         \
    };

KSL_THIN_SCENE_NODE(SceneNodeObject, SCENE_NODE_TYPE_OBJECT)
KSL_THIN_SCENE_NODE(SceneNodeMaterial, SCENE_NODE_TYPE_MATERIAL)
KSL_THIN_SCENE_NODE(SceneNodeMesh, SCENE_NODE_TYPE_MESH)
KSL_THIN_SCENE_NODE(SceneNodeModel, SCENE_NODE_TYPE_MODEL)
KSL_THIN_SCENE_NODE(SceneNodeFont, SCENE_NODE_TYPE_FONT)
KSL_THIN_SCENE_NODE(SceneNodePolyline, SCENE_NODE_TYPE_POLYLINE)
KSL_THIN_SCENE_NODE(SceneNodeSpline, SCENE_NODE_TYPE_SPLINE)
KSL_THIN_SCENE_NODE(SceneNodeSkybox, SCENE_NODE_TYPE_SKYBOX)
KSL_THIN_SCENE_NODE(SceneNodeParticleSystem, SCENE_NODE_TYPE_PARTICLE_SYSTEM)
KSL_THIN_SCENE_NODE(SceneNodeLight, SCENE_NODE_TYPE_LIGHT)
KSL_THIN_SCENE_NODE(SceneNodeLedBar, SCENE_NODE_TYPE_LED_BAR)
KSL_THIN_SCENE_NODE(SceneNodeGrid, SCENE_NODE_TYPE_GRID)
KSL_THIN_SCENE_NODE(SceneNodeGpuBuffer, SCENE_NODE_TYPE_GPU_BUFFER)

#undef KSL_THIN_SCENE_NODE

} // namespace ksl
