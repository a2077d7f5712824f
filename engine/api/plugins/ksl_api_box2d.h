// 2D physics through the optional "Box2D" plug-in. Start, the creators and most calls acquire the
// plug-in; stop, the seven shape-building calls and apply-transform only peek. Absent: 0, outputs
// untouched.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY box2d
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_box2d_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

// 1 when ksl_box2d_get_plugin gives a plug-in, else 0.
KSL_API_C int ksl_box2d_load_plugin();

KSL_API_C int ksl_box2d_start();
KSL_API_C int ksl_box2d_stop();
// The creators write the new id through their out-parameter and return 1; a null out-parameter
// creates nothing (0).
KSL_API_C int ksl_box2d_world_init(int* world);
KSL_API_C int ksl_box2d_world_create_actor(int world, int* actor, float x, float y, const char* text);
KSL_API_C int ksl_box2d_world_create_actor_box(int world, int* actor, float a, float b, float c, float d,
                                               const char* text, float e, float f, float g);
KSL_API_C int ksl_box2d_world_create_actor_circle(int world, int* actor, float a, float b, float c,
                                                  const char* text, float e, float f, float g);
KSL_API_C int ksl_box2d_world_create_actor_triangle(int world, int* actor, float x, float y, float* p0,
                                                    float* p1, float* p2, const char* text, float e, float f,
                                                    float g);
KSL_API_C int ksl_box2d_world_create_actor_quad(int world, int* actor, float x, float y, float* p0, float* p1,
                                                float* p2, float* p3, const char* text, float e, float f,
                                                float g);
// The scene object of the current window with that id (null when there is none) takes the actor's
// transform; the plug-in's answer.
KSL_API_C int ksl_box2d_actor_apply_transform(int actor, int object);
// The number of contacts through `count`; 1.
KSL_API_C int ksl_box2d_actor_read_contacts(int actor, int* count, float* point);
KSL_API_C int ksl_box2d_world_create_joint_distance(int world, int* joint, int actor_a, int actor_b,
                                                    float* anchor_a, float* anchor_b);
