// Rigid-body physics through the optional "PhysX3" plug-in. The queries and global settings acquire
// the plug-in; everything else only peeks. Absent: 0, outputs untouched.
#pragma once

#include "ksl_api_plugin_calls.h"

#include "iface/ksc_physx3_plugin.h"

#define KSL_PLUGIN_FAMILY physx3
#define KSC_PLUGIN_TABLE "iface/ksc_physx3_plugin.inc"
#include "ksl_api_plugin_declare.inc"

// Hands the plug-in the first window's OpenGL context, then starts it again; 0 without a renderer.
KSL_API_C int ksl_physx3_start();
KSL_API_C int ksl_physx3_stop();

// The queries fill their out-parameter and return 1; a null out-parameter gives 0. Names are cut at
// 127 characters.
KSL_API_C int ksl_physx3_physx_info_get_cuda_gpu_name(char* name);
KSL_API_C int ksl_physx3_physx_info_get_cuda_gpu_num_multiprocessors(int* out);
KSL_API_C int ksl_physx3_physx_info_get_cuda_gpu_clock_frequency_khz(int* out);
KSL_API_C int ksl_physx3_physx_info_get_cuda_gpu_total_memory_size_kb(int* out);
KSL_API_C int ksl_physx3_physx_info_get_cuda_gpu_is_dedicated(int* out);
KSL_API_C int ksl_physx3_physx_info_get_cuda_gpu_support_arch(const char* arch, int* out);
// "CPU" when the plug-in names no GPU.
KSL_API_C int ksl_physx3_gpu_get_name(char* name);
KSL_API_C int ksl_physx3_gpu_get_num_multiprocessors(unsigned* out);
KSL_API_C int ksl_physx3_gpu_get_clock_frequency_khz(unsigned* out);
KSL_API_C int ksl_physx3_gpu_get_total_memory_size_mb(unsigned* out);
KSL_API_C int ksl_physx3_get_physx_version(unsigned* out);

// The scene id goes through `scene` whatever it is; 1 when it is greater than 0. Gravity always
// starts at (0, -10, 0).
KSL_API_C int ksl_physx3_create_scene(int* scene, ksc::physx3_scene_config* config);
KSL_API_C int ksl_physx3_scene_sync_3d_objects(int scene);
KSL_API_C int ksl_physx3_scene_reset_all_contacts(int scene);
KSL_API_C int ksl_physx3_create_material(int* material, float a, float b, float c);

// Actor creators: a null id pointer creates nothing (0). A created actor's id goes through `actor`
// (the scene forms first add it to the scene); an id of 0 or less stores nothing and gives 0, or 1
// for the mesh forms.
KSL_API_C int ksl_physx3_create_actor_plane(int scene, int* actor, float a, float b, float c, float d,
                                            int material);
KSL_API_C int ksl_physx3_create_actor_plane_v2(int* actor, float a, float b, float c, float d, int material);
KSL_API_C int ksl_physx3_create_actor_sphere(int scene, int* actor, float a, float b, float c, float d,
                                             float e, int material);
KSL_API_C int ksl_physx3_create_actor_sphere_v2(int* actor, float a, float b, float c, float d, float e,
                                                int material);
KSL_API_C int ksl_physx3_create_actor_capsule(int scene, int* actor, float a, float b, float c, float d,
                                              float e, float f, int material);
KSL_API_C int ksl_physx3_create_actor_capsule_v2(int* actor, float a, float b, float c, float d, float e,
                                                 float f, int material);
KSL_API_C int ksl_physx3_create_actor_box(int scene, int* actor, float a, float b, float c, float d, float e,
                                          float f, float g, int material, float h, float i, float j);
KSL_API_C int ksl_physx3_create_actor_box_v2(int* actor, float a, float b, float c, float d, float e, float f,
                                             float g, int material, float h, float i, float j);
// The mesh is the first window's; 0 when it has none with that id.
KSL_API_C int ksl_physx3_create_actor_mesh(int scene, int* actor, int mesh, int flag, float a, float b,
                                           float c, float d, int material);
KSL_API_C int ksl_physx3_create_actor_mesh_v2(int* actor, int mesh, int flag, float a, float b, float c,
                                              float d, int material);

// Poses: positions carry w = 1, angles are Euler degrees.
KSL_API_C int ksl_physx3_set_actor_position(int actor, float x, float y, float z);
KSL_API_C int ksl_physx3_set_actor_euler_angles(int actor, float x, float y, float z);
KSL_API_C int ksl_physx3_set_actor_orientation(int actor, float x, float y, float z, float w);
KSL_API_C int ksl_physx3_set_actor_transform(int actor, float x, float y, float z, float qx, float qy,
                                             float qz, float qw);
// Each pointer that is not null receives its component.
KSL_API_C int ksl_physx3_get_actor_position(int actor, float* x, float* y, float* z);
KSL_API_C int ksl_physx3_get_actor_orientation(int actor, float* x, float* y, float* z, float* w);
// The actor's pose onto an object of the first window; 0 when there is no such object.
KSL_API_C int ksl_physx3_apply_actor_transform(int actor, int object);
KSL_API_C int ksl_physx3_apply_actor_transform_v2(int actor, int object);
KSL_API_C int ksl_physx3_apply_actor_transform_v3(int actor, int object);
// Scales the object and places it at the actor's position times the scale.
KSL_API_C int ksl_physx3_apply_actor_transform_with_scale(int actor, int object, float sx, float sy,
                                                          float sz);
// Links the actor to an object (or mesh) of the first window, null when neither exists; 1.
KSL_API_C int ksl_physx3_actor_set_3d_object(int actor, int object, int instance);
// The object's world transform as the actor's kinematic target; 0 without the object.
KSL_API_C int ksl_physx3_actor_set_kinematic_target_transform(int object, int actor);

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

// The scene id is not handed over; the joint id goes through `joint`.
KSL_API_C int ksl_physx3_joint_create(int scene, int* joint, int actor0, int actor1, float* position0,
                                      float* angles0, int type, float* position1, float* angles1);
