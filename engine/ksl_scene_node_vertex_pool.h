// A vertex pool of the scene, with the n-body arrays the scripting API simulates on: one entry per
// vertex of the pool, none until nbody_alloc.
#pragma once

#include "ksl_scene_node.h"

#include "base/ksc_vec.h"

namespace ksl {

class SceneNodeVertexPool : public SceneNode {
public:
    SceneNodeVertexPool();
    // Frees the n-body arrays.
    ~SceneNodeVertexPool() override;

    // Positions, velocities and forces start at (0, 0, 0, 1), masses and damping at 0; no arrays when
    // one cannot be allocated.
    void nbody_alloc(unsigned count);
    void nbody_free();

    ksc::vec4* nbody_positions = nullptr;
    ksc::vec4* nbody_velocities = nullptr;
    ksc::vec4* nbody_forces = nullptr;
    float* nbody_masses = nullptr;
    float* nbody_velocity_damping = nullptr;
};

} // namespace ksl
