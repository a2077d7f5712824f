// Picking rays, splines and the reference grid of kz_utils. Each call returns 1, or 0 with nothing written
// when the window, the camera, the object or the spline is missing.
#pragma once

#include "ksl_api_frame.h"

// The ray through pixel (x, y) of the camera's viewport (top-left origin, y down); `orthographic` 1
// for an orthographic camera. Origin and direction go through the non-null pointers.
KSL_API_C int ksl_utils_raycast_get_ray(int window_id, int x, int y, int camera_id, float* origin,
                                        float* direction, int orthographic);
// The nearest hit in front of the origin on the mesh object: 1 and the triangle, t and the point
// through the non-null pointers; 0 for a miss or an id that names no mesh.
KSL_API_C int ksl_utils_raycast_object(int window_id, float* origin, float* direction, int object_id,
                                       unsigned* triangle, float* t, float* point, bool sphere_test);
KSL_API_C int ksl_utils_create_spline(int window_id, int* id);
// `index` gets the keyframe's index (the count before the call).
KSL_API_C int ksl_utils_spline_add_keyframe(int window_id, int id, float time, float x, float y, float z,
                                            unsigned* index);
// An index not below the count changes nothing (still 1).
KSL_API_C int ksl_utils_spline_set_keyframe(int window_id, int id, unsigned index, float time, float x,
                                            float y, float z);
// Times outside the keyframes' are held to the first and last.
KSL_API_C int ksl_utils_spline_get_value(int window_id, int id, float time, float* point);

// ---- The reference grid: lines in the XZ plane ----
KSL_API_C int ksl_utils_grid_create(int window_id, int* id);
// Subdivisions of 1 up to GRID_MAX_SUBDIVISIONS a side; others are refused with a line.
KSL_API_C int ksl_utils_grid_set_geometry_params(int window_id, int id, float size_x, float size_z,
                                                 int subdiv_x, int subdiv_z);
KSL_API_C int ksl_utils_grid_set_lines_color(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_utils_grid_set_main_lines_color(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_utils_grid_set_main_x_axis_color(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_utils_grid_set_main_z_axis_color(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_utils_grid_set_display_lines_options(int window_id, int id, bool main_lines,
                                                       bool inner_lines);
