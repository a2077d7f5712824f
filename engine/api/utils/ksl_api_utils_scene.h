// Picking rays, splines, the reference grid and the webcam calls of kz_utils. Each call but the webcams'
// returns 1, or 0 with nothing written when the window, the camera, the object or the spline is missing.
#pragma once

#include "api/ksl_api_frame.h"

#include <cwchar>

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

// ---- Wire guides ----
// A box, a sphere, a circle and a line, each an object of the window. The updates answer 0 for an id
// that names no guide of their kind.

// A wire box guide of that size and colour: its id.
KSL_API_C int ksl_utils_box_create(int window_id, int* id, float size_x, float size_y, float size_z, float r,
                                   float g, float b, float a);
KSL_API_C int ksl_utils_box_update_size(int window_id, int id, float size_x, float size_y, float size_z);
// Sized and centred on the other object's bounding volume.
KSL_API_C int ksl_utils_box_update_size_from_bv(int window_id, int id, int object_id);
KSL_API_C int ksl_utils_sphere_create(int window_id, int* id, float radius, unsigned segments, float r,
                                      float g, float b, float a);
KSL_API_C int ksl_utils_sphere_update_radius(int window_id, int id, float radius);
// The other object's absolute bounding-sphere radius.
KSL_API_C int ksl_utils_sphere_update_radius_from_bv(int window_id, int id, int object_id);
// plane 0: XZ, 1: XY, 2: YZ.
KSL_API_C int ksl_utils_circle_create(int window_id, int* id, int plane, float radius, unsigned segments,
                                      float r, float g, float b, float a);
KSL_API_C int ksl_utils_circle_update_radius(int window_id, int id, float radius);
// From (-5, 0, 0) to (5, 0, 0), white at both ends.
KSL_API_C int ksl_utils_line_create(int window_id, int* id);
KSL_API_C int ksl_utils_line_set_start_position(int window_id, int id, float x, float y, float z);
KSL_API_C int ksl_utils_line_set_end_position(int window_id, int id, float x, float y, float z);
KSL_API_C int ksl_utils_line_set_start_color(int window_id, int id, float r, float g, float b, float a);
KSL_API_C int ksl_utils_line_set_end_color(int window_id, int id, float r, float g, float b, float a);

// ---- Webcams ----
// This platform has none, so every call answers 0 and writes nothing; the calls keep the signatures
// scripts and host programs written for other systems use.

// This system has no webcam: answers 0.
KSL_API_C int ksl_utils_webcam_get_num(int window_id, unsigned* count);
KSL_API_C int ksl_utils_webcam_create(int window_id, int* id);
KSL_API_C int ksl_utils_webcam_kill(int window_id, int id);
KSL_API_C int ksl_utils_webcam_start(int window_id, int id, int device, int width, int height);
KSL_API_C int ksl_utils_webcam_stop(int window_id, int id);
KSL_API_C int ksl_utils_webcam_grab_frame(int window_id, int id);
KSL_API_C int ksl_utils_webcam_get_frame_size(int window_id, int id, int* width, int* height);
KSL_API_C int ksl_utils_webcam_get_name(int window_id, int id, char* name);
KSL_API_C int ksl_utils_webcam_get_name_w(int window_id, int id, wchar_t* name);
KSL_API_C int ksl_utils_webcam_update_texture(int window_id, int id, int texture_id);

namespace ksl::api {
// For the Lua rows: the new guide's id, 0 when none.
int utils_box_create(float size_x, float size_y, float size_z, float r, float g, float b, float a);
int utils_sphere_create(float radius, unsigned segments, float r, float g, float b, float a);
int utils_circle_create(float radius, unsigned segments, float r, float g, float b, float a);
int utils_circle_create_v2(int plane, float radius, unsigned segments, float r, float g, float b, float a);
int utils_line_create();
// The Lua webcam_start: one integer, -1 for the other two.
int utils_webcam_start(int id, int device);
// The Lua webcam_get_name_w: the wide name in the current encoding (at most NAME_MAX_CHARS bytes), ""
// when there is none or it cannot be expressed.
int utils_webcam_get_name_w(int id, char* name);
} // namespace ksl::api
