// Rigid-body physics through the optional "PhysX4" plug-in: the calls of the "PhysX3" family
// (ksl_api_physx_shared_decl.inc) on this plug-in, without cloths, particle systems or debugger
// connections, plus a solver type for new scenes, a scene-scoped synchronisation and an active-actor
// count. The queries and global settings acquire the plug-in; everything else only peeks. Absent: 0,
// outputs untouched.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#include "api/plugins/iface/ksc_physx4_plugin.h"

#define KSL_PLUGIN_FAMILY physx4
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx4_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

// 1 when ksl_physx4_get_plugin gives a plug-in, else 0.
KSL_API_C int ksl_physx4_load_plugin();

// Start and stop the simulation (no render context is handed over).
KSL_API_C int ksl_physx4_start();
KSL_API_C int ksl_physx4_stop();

// As the "PhysX3" family's, with the engine core's solver type in the record (the description's own
// is not read).
KSL_API_C int ksl_physx4_create_scene(int* scene, ksc::physx4_scene_config* config);
// The solver type of every PhysX 4 scene created from now on, kept by the engine core: 0 or 1 is
// stored (1); any other value changes nothing (0).
KSL_API_C int ksl_physx4_create_scene_set_solver_type(int type);
// The count goes through `count`; 1, or 0 with a null count.
KSL_API_C int ksl_physx4_scene_get_num_active_actors(int scene, unsigned* count);

#define KSL_PHYSX_FAMILY physx4
#include "api/plugins/ksl_api_physx_shared_decl.inc"
