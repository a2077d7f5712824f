// Particle physics through the optional "FleX" plug-in. Start, the version and device queries, the
// device choice and solver creation acquire the plug-in; every other call only peeks. Absent: 0,
// outputs untouched.
#pragma once

#include "api/common/ksl_api_plugin_calls.h"

#define KSL_PLUGIN_FAMILY flex
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_flex_plugin.inc"
#include "api/common/ksl_api_plugin_declare.inc"

KSL_API_C bool ksl_flex_start();
KSL_API_C bool ksl_flex_stop();
// The plug-in's version through `version`; 1.
KSL_API_C int ksl_flex_get_version(int* version);
// At most 127 characters of the device's name and the terminator; 0 when the plug-in gives no name.
KSL_API_C int ksl_flex_get_compute_device_name(char* name);
// The creators write the plug-in's id through their out-parameter, and answer 1 only when it is above
// 0. A null out-parameter creates nothing (0).
KSL_API_C int ksl_flex_solver_create(int size, int* solver);
KSL_API_C int ksl_flex_particles_create(int size, int* particles);
KSL_API_C int ksl_flex_shapes_create(int size, int* shapes);
// The plug-in's phase through `phase`; 1.
KSL_API_C int ksl_flex_make_phase(int a, int b, int c, int* phase);
// The maps hand the plug-in's array through `out` when it is not null; 1.
KSL_API_C int ksl_flex_particles_map_active_indices(int particles, int** out);
KSL_API_C int ksl_flex_particles_map_position(int particles, float** out);
KSL_API_C int ksl_flex_particles_map_velocity(int particles, float** out);
KSL_API_C int ksl_flex_particles_map_phase(int particles, int** out);
// Sets `count` active particles, the list being 0, 1, ... count - 1; 1.
KSL_API_C int ksl_flex_particles_update_active(int particles, int count);
// Writes the positions of `count` particles into vertex buffer `vb` of the engine core, the first at
// byte `offset`, each next `stride` bytes on, with 1.0 as the fourth component. With `fade` the alpha
// of the four-float attribute right behind each position (28 bytes after it) drops by `fade_step`,
// not below 0. Only the attribute "position" has a source. 0 and nothing written for another
// attribute, an unknown buffer, a mapping that yields nothing, or vertices that would reach outside
// the buffer.
KSL_API_C int ksl_flex_particles_copy_to_vb(int particles, const char* attribute, int vb, int count,
                                            int offset, int stride, bool fade, float fade_step);
// count x 16 bytes of positions, unchanged, to the start of vertex buffer `vb`; 0 as above.
KSL_API_C int ksl_flex_particles_copy_position_to_vb_fast(int particles, int vb, int count);
// A shape placed at `position` (four floats; (0, 0, 0, 1) when null) with `rotation`: a quaternion
// (x, y, z, w), or in the _v2 forms three Euler angles in degrees (identity when null). The mesh forms
// take a mesh of the current window by node id and answer 0 without one. The plug-in's answer.
KSL_API_C int ksl_flex_shapes_set_box(int shapes, int index, int flags, float x, float y, float z,
                                      float* position, float* rotation);
KSL_API_C int ksl_flex_shapes_set_box_v2(int shapes, int index, int flags, float x, float y, float z,
                                         float* position, float* angles);
KSL_API_C int ksl_flex_shapes_set_mesh(int shapes, int index, int flags, int mesh, float* position,
                                       float* rotation);
KSL_API_C int ksl_flex_shapes_set_mesh_v2(int shapes, int index, int flags, int mesh, float* position,
                                          float* angles);
