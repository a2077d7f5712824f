// Rigid-body physics through the optional "PhysX3" plug-in. The queries and global settings acquire
// the plug-in; everything else only peeks. Absent: 0, outputs untouched.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#include "api/plugins/iface/ksc_physx3_plugin.h"

#define KSL_PLUGIN_FAMILY physx3
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx3_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

// 1 when ksl_physx3_get_plugin gives a plug-in, else 0.
KSL_API_C int ksl_physx3_load_plugin();

// Hands the plug-in the first window's OpenGL context, then starts it again; 0 without a renderer.
KSL_API_C int ksl_physx3_start();
KSL_API_C int ksl_physx3_stop();

// The scene id goes through `scene` whatever it is; 1 when it is greater than 0. Gravity always
// starts at (0, -10, 0).
KSL_API_C int ksl_physx3_create_scene(int* scene, ksc::physx3_scene_config* config);

#define KSL_PHYSX_FAMILY physx3
#include "api/plugins/ksl_api_physx_shared_decl.inc"

// Cloth: the mesh is looked up in `window`.
KSL_API_C int ksl_physx3_cloth_create_from_mesh(int window, int scene, int mesh, int* cloth, int flag,
                                                float* position, float* angles, float* vector);
KSL_API_C int ksl_physx3_cloth_is_running_on_gpu(int cloth, int* out);
KSL_API_C int ksl_physx3_cloth_set_gpu_state(int cloth, int state);
KSL_API_C int ksl_physx3_cloth_update_mesh_vertex_data(int window, int cloth, int mesh, int a, int b);
KSL_API_C int ksl_physx3_cloth_update_particles_from_mesh_particles(int window, int cloth, int mesh);
KSL_API_C int ksl_physx3_cloth_add_collision_plane(int cloth, float* plane);
KSL_API_C int ksl_physx3_cloth_set_collision_sphere(int cloth, float* sphere);

// Particle systems; the pools are the first window's.
KSL_API_C int ksl_physx3_particle_system_create(int scene, int* ps, unsigned max_particles, int a, int b);
KSL_API_C int ksl_physx3_particle_system_create_fluid(int scene, int* ps, unsigned max_particles, float f1,
                                                      float f2, float f3, int a, int b, float g1, float g2,
                                                      float g3, float g4);
KSL_API_C int ksl_physx3_particle_system_position_to_vertex_pool(int ps, int pool);
KSL_API_C int ksl_physx3_particle_system_position_from_vertex_pool(int ps, int pool);
KSL_API_C int ksl_physx3_particle_system_from_KSC_ps(int ps, int engine_ps);
KSL_API_C int ksl_physx3_particle_system_to_KSC_ps(int ps, int engine_ps);
KSL_API_C int ksl_physx3_particle_system_set_gpu_state(int ps, int state);
