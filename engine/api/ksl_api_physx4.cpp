/*
 * Checks the solver type and hands it to the engine core that keeps it.
 */
#include "ksl_api_physx4.h"

#include "ksl_core3d.h"

int ksl_physx4_create_scene_set_solver_type(int type) {
    ksl::Core3D* core = ksl::api::core();
    if (!core || (type != 0 && type != 1)) return 0;
    core->set_physx4_solver_type(type);
    return 1;
}
