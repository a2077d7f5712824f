// 3D rigid-body physics through the optional "Bullet3" plug-in. Start, the API version and the two
// scene creations acquire the plug-in; everything else peeks. Absent: 0, outputs untouched.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY bullet3
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_bullet3_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

// 1 when ksl_bullet3_get_plugin gives a plug-in, else 0.
KSL_API_C int ksl_bullet3_load_plugin();

KSL_API_C int ksl_bullet3_start();
KSL_API_C int ksl_bullet3_stop();
// The creators write the new id through their out-parameter and return 1; a null out-parameter
// creates nothing (0). Second vectors may be null.
KSL_API_C int ksl_bullet3_scene_init(int* scene);
KSL_API_C int ksl_bullet3_scene_init_sap(int* scene, float* world_min, float* world_max);
KSL_API_C int ksl_bullet3_actor_create_box(int* actor, float a, float b, float c, float* vector, float d,
                                           float* vector2, int e);
KSL_API_C int ksl_bullet3_actor_create_sphere(int* actor, float a, float* vector, float d, float* vector2,
                                              int e);
KSL_API_C int ksl_bullet3_actor_create_cylinder(int* actor, int k, float a, float b, float* vector, float d,
                                                float* vector2, int e);
KSL_API_C int ksl_bullet3_actor_create_static_plane(int* actor, float a, float b, float c, float d, float e,
                                                    float f, int g);
// 0 when the id names no mesh of the current window.
KSL_API_C int ksl_bullet3_actor_create_mesh(int* actor, int mesh, int flag, float* vector, float d,
                                            float* vector2, int e);
KSL_API_C int ksl_bullet3_material_create(int* material, float a, float b);
// Counts and values through their out-parameter; 1.
KSL_API_C int ksl_bullet3_scene_get_num_collision_objects(int scene, int* count);
KSL_API_C int ksl_bullet3_scene_get_collision_object_user_index(int scene, int index, int* value);
KSL_API_C int ksl_bullet3_scene_check_contacts(int scene, int* count);
// Scene objects of the current window by id (null to the plug-in when the id names none).
KSL_API_C int ksl_bullet3_scene_sync_object_transform(int scene, int index, int object);
KSL_API_C int ksl_bullet3_actor_set_3d_object(int actor, int object, int value);
KSL_API_C int ksl_bullet3_actor_apply_transform(int actor, int object);
// 0 for actor 0, without asking the plug-in.
KSL_API_C int ksl_bullet3_actor_kill(int actor);
// x, y, z and x, y, z, w; 0 for a null output.
KSL_API_C int ksl_bullet3_actor_get_position(int actor, float* xyz);
KSL_API_C int ksl_bullet3_actor_get_orientation(int actor, float* xyzw);
KSL_API_C int ksl_bullet3_actor_set_active_state(int actor, bool active);
KSL_API_C int ksl_bullet3_actor_update_mass(int actor, int mass);

namespace ksl::api {
// The Lua static plane: the plane's four numbers go as a, b, c, 0, d, 0.
int bullet3_actor_create_static_plane(int* actor, float a, float b, float c, float d, int g);
// The Lua mass update: the mass is truncated toward zero (2.7 goes as 2).
int bullet3_actor_update_mass(int actor, double mass);
} // namespace ksl::api
