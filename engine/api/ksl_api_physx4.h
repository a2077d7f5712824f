// Rigid-body physics through the optional "PhysX4" plug-in.
#pragma once

#include "ksl_api_frame.h"

// The solver type of every PhysX 4 scene created from now on, kept by the engine core: 0 or 1 is
// stored (1); any other value changes nothing (0).
KSL_API_C int ksl_physx4_create_scene_set_solver_type(int type);
