/*
 * Owns the five parallel n-body arrays of a pool and keeps them all present or all null. The entry
 * count is not stored, so code that walks the arrays must know it.
 */
#include "ksl_scene_node_vertex_pool.h"

#include <new>

namespace ksl {

SceneNodeVertexPool::SceneNodeVertexPool() : SceneNode(SCENE_NODE_TYPE_VERTEX_POOL) {}

SceneNodeVertexPool::~SceneNodeVertexPool() {
    nbody_free();
}

void SceneNodeVertexPool::nbody_alloc(unsigned count) {
    nbody_free();
    // The nothrow form gives null on failure, which lets the check below release whichever arrays
    // did succeed.
    nbody_positions = new (std::nothrow) ksc::vec4[count];
    nbody_velocities = new (std::nothrow) ksc::vec4[count];
    nbody_forces = new (std::nothrow) ksc::vec4[count];
    // Zero, so that a step over bodies whose mass was never set reads defined values.
    nbody_masses = new (std::nothrow) float[count]();
    nbody_velocity_damping = new (std::nothrow) float[count]();
    if (!nbody_positions || !nbody_velocities || !nbody_forces || !nbody_masses || !nbody_velocity_damping)
        nbody_free();
}

void SceneNodeVertexPool::nbody_free() {
    delete[] nbody_positions;
    delete[] nbody_velocities;
    delete[] nbody_forces;
    delete[] nbody_masses;
    delete[] nbody_velocity_damping;
    // Nulling makes a second call harmless; nbody_alloc and the destructor both call this
    // unconditionally.
    nbody_positions = nbody_velocities = nbody_forces = nullptr;
    nbody_masses = nbody_velocity_damping = nullptr;
}

} // namespace ksl
