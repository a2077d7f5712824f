#include "ksl_scene_node_vertex_pool.h"

namespace ksl {

SceneNodeVertexPool::SceneNodeVertexPool() : SceneNode(SCENE_NODE_TYPE_VERTEX_POOL) {}

SceneNodeVertexPool::~SceneNodeVertexPool() { nbody_free(); }

void SceneNodeVertexPool::nbody_alloc(unsigned count) {
    nbody_free();
    nbody_positions = new ksc::vec4[count];
    nbody_velocities = new ksc::vec4[count];
    nbody_forces = new ksc::vec4[count];
    nbody_masses = new float[count];
    nbody_velocity_damping = new float[count];
}

void SceneNodeVertexPool::nbody_free() {
    delete[] nbody_positions;
    delete[] nbody_velocities;
    delete[] nbody_forces;
    delete[] nbody_masses;
    delete[] nbody_velocity_damping;
    nbody_positions = nbody_velocities = nbody_forces = nullptr;
    nbody_masses = nbody_velocity_damping = nullptr;
}

} // namespace ksl
