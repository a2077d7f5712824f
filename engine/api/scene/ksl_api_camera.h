// Camera calls of the scripting API. Cameras are looked up by id in window 0 (a node of another kind
// counts as missing); unless said otherwise each returns 1, or 0 with no output written when the
// camera, a required pointer or window 0 is missing. The `_ptr` forms take core camera, renderer and
// object handles instead of ids and act only on live ones of the engine: 0 for a null, stale or
// foreign handle. A new camera looks down -Z from the eye (0, 0, 10), which its view matrix holds
// until set_position or set_lookat; get_position answers (0, 0, 0) until then.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Creation ----
// Each answers the new camera's id, or 0 without an engine core; the camera is filed in window 0
// when there is one (the default-settings creators need it).

// A perspective camera from its vertical fov in degrees.
KSL_API_C int KSL_C_Camera_Create_Perspective(int* id, float fov, float aspect, float znear, float zfar);
// A perspective camera; `vertical` says whether the fov (degrees) is the vertical or the horizontal one.
KSL_API_C int KSL_C_Camera_Create_Perspective_v2(int* id, float fov, bool vertical, float aspect, float znear,
                                                 float zfar);
// A perspective camera from both its horizontal and its vertical fov (degrees).
KSL_API_C int KSL_C_Camera_Create_Perspective_v3(int* id, float fov_x, float fov_y, float aspect, float znear,
                                                 float zfar);
// A perspective camera whose projection is built for Vulkan (y flipped).
KSL_API_C int ksl_camera_create_perspective_projection_vk(int* id, float fov, float aspect, float znear,
                                                          float zfar);
// Fov 60, the window's aspect, near 1, far 1000, the window's viewport, looking at the target.
KSL_API_C int KSL_C_Camera_Create_Perspective_Default_Settings(int* id, float px, float py, float pz,
                                                               float tx, float ty, float tz);
// An orthographic camera with that view volume.
KSL_API_C int KSL_C_Camera_Create_Ortho(int* id, float left, float right, float bottom, float top,
                                        float znear, float zfar);
// A pixel-sized orthographic view of window 0 centred on the origin, at (0, 0, 1).
KSL_API_C int KSL_C_Camera_Create_Ortho_Default_Settings(int* id);

// ---- Projection ----
// Rebuilds the camera's perspective projection (vertical fov in degrees).
KSL_API_C int KSL_C_Camera_Update_Perspective(int id, float fov, float aspect, float znear, float zfar);
// Rebuilds the perspective projection; `vertical` says which fov (degrees) is given.
KSL_API_C int KSL_C_Camera_Update_Perspective_v2(int id, float fov, bool vertical, float aspect, float znear,
                                                 float zfar);
// Rebuilds the perspective projection of a live camera handle.
KSL_API_C int KSL_C_Camera_Update_Perspective_ptr(void* camera, float fov, float aspect, float znear,
                                                  float zfar);
// Rebuilds the projection for Vulkan (y flipped).
KSL_API_C int ksl_camera_update_perspective_projection_vk(int id, float fov, float aspect, float znear,
                                                          float zfar);
// Rebuilds the camera's projection as orthographic with that view volume.
KSL_API_C int KSL_C_Camera_Update_Ortho(int id, float left, float right, float bottom, float top, float znear,
                                        float zfar);
// Rebuilds the orthographic projection of a live camera handle.
KSL_API_C int KSL_C_Camera_Update_Ortho_ptr(void* camera, float left, float right, float bottom, float top,
                                            float znear, float zfar);
// Sets the vertical field of view in degrees (get_fov reads it back) and makes the camera perspective;
// the projection is rebuilt at its next read.
KSL_API_C int KSL_C_Camera_Set_FOV(int id, float fov);
// The camera's fov in degrees.
KSL_API_C int KSL_C_Camera_Get_FOV(int id, float* fov);
// Replaces the projection matrix with the 16 numbers (column-major).
KSL_API_C int ksl_camera_set_projection_matrix(int id, const float* m);
// The projection matrix, 16 numbers column-major.
KSL_API_C int ksl_camera_get_projection_matrix(int id, float* m);
// The viewport that binding the camera sets, in window pixels from the bottom-left corner (as
// kz_renderer.set_viewport counts, y growing upwards).
KSL_API_C int KSL_C_Camera_Set_Viewport(int id, int x, int y, int width, int height);
// Sets the viewport of a live camera handle.
KSL_API_C int ksl_camera_set_viewport_ptr(void* camera, int x, int y, int width, int height);

// ---- View ----
// Replaces the view matrix with the 16 numbers (column-major).
KSL_API_C int ksl_camera_set_view_matrix(int id, const float* m);
// The view matrix, 16 numbers column-major.
KSL_API_C int ksl_camera_get_view_matrix(int id, float* m);
// Turns the camera to look through a cube-map face (0 to 5: +x, -x, +y, -y, +z, -z).
KSL_API_C int ksl_camera_set_orientation_cubemap(int id, int face);
// Moves the camera to that point.
KSL_API_C int ksl_camera_set_position(int id, float x, float y, float z);
KSL_API_C int KSL_C_Camera_Set_Position_ptr(void* camera, float x, float y, float z);
// w 1: a target point; w 0: a direction; any other w: no turn.
KSL_API_C int ksl_camera_set_lookat(int id, float x, float y, float z, float w);
KSL_API_C int KSL_C_Camera_Set_Lookat_ptr(void* camera, float x, float y, float z);
// Also the fixed yaw axis; the camera does not turn until its next look-at or yaw.
KSL_API_C int ksl_camera_set_up(int id, float x, float y, float z, float w);
// The camera's position.
KSL_API_C int ksl_camera_get_position(int id, float& x, float& y, float& z);
// The camera's view direction.
KSL_API_C int ksl_camera_get_view(int id, float& x, float& y, float& z);
// The camera's up vector.
KSL_API_C int ksl_camera_get_up(int id, float& x, float& y, float& z);
// Pitches the camera up or down by the angle (degrees), further at each call.
KSL_API_C int ksl_camera_set_pitch(int id, float degrees);
// Turns the camera about its yaw axis by the angle (degrees), further at each call.
KSL_API_C int ksl_camera_set_yaw(int id, float degrees);
// Rolls the camera about its view direction by the angle (degrees), further at each call.
KSL_API_C int ksl_camera_set_roll(int id, float degrees);
// Degrees, from the view direction; each output may be null.
KSL_API_C int ksl_camera_get_euler_angles(int id, float* pitch, float* yaw, float* roll);
// The view matrix's rotation as a quaternion x, y, z, w.
KSL_API_C int ksl_camera_get_view_quaternion(int id, float* q);
// Moves the camera along the built-in five-key path; t is taken within 0 to 1.
KSL_API_C int ksl_camera_spline(int id, float t);

// ---- Renderer ----
// Camera and object of that window. With an object, the model-view is view x object transform
// whatever the view flag; a matrix not chosen is left as it is in the pipeline.
KSL_API_C int KSL_C_Camera_Load_GL2_Matrix(int window_id, int camera_id, bool projection, bool view,
                                           int object_id);
// load_gl2_matrix with live renderer, camera and object handles; a handle that is no live object
// counts as no object.
KSL_API_C int KSL_C_Camera_Load_GL2_Matrix_ptr(void* renderer, void* camera, bool projection, bool view,
                                               void* object);
// The camera of that window: viewport, scissor, projection and view; fixed-function unless the
// window's context is core profile.
KSL_API_C int ksl_camera_bind(int window_id, int camera_id);
// Like bind, choosing what it sets: viewport, scissor, projection, view, and whether through the
// fixed-function pipeline.
KSL_API_C int ksl_camera_bind_v2(int window_id, int camera_id, bool viewport, bool scissor, bool projection,
                                 bool view, bool fixed);
// All four; fixed-function when the camera's fixed-function matrices flag is on.
KSL_API_C int ksl_camera_bind_ptr(void* renderer, void* camera);

// ---- Frustum: the checks use the planes of the last frustum_update, not the camera as it is now ----
// Takes the frustum planes from the camera's current projection and view; call it after moving or
// turning the camera and before the checks.
KSL_API_C int ksl_camera_frustum_update(int id);
// Answers 1 when the point is inside the frustum of the last frustum_update, else 0; before any update
// every point counts as outside.
KSL_API_C int ksl_camera_frustum_check_point(int id, float x, float y, float z, int* inside);
// Answers 1 when the sphere is at least partly inside the frustum of the last frustum_update, else 0;
// before any update every sphere counts as inside.
KSL_API_C int ksl_camera_frustum_check_sphere(int id, float radius, float x, float y, float z, int* inside);
// Answers 1 when the object's bounding sphere (as of its last update) is at least partly inside the
// frustum of the last frustum_update, else 0; 0 for a missing object. Before any frustum update every
// object counts as inside.
KSL_API_C int ksl_camera_frustum_check_object_sphere(int camera_id, int object_id, int* inside);
// Answers 1 when the object's axis-aligned bounding box (as of its last update) is at least partly
// inside the frustum of the last frustum_update, else 0; 0 for a missing object. Before any frustum
// update every object counts as inside.
KSL_API_C int ksl_camera_frustum_check_object_aa_box(int camera_id, int object_id, int* inside);

// ---- Reflection: the view is built as view x reflection ----
// About the plane through point with that (unit) normal; the identity when either is null.
KSL_API_C int ksl_camera_set_reflection_matrix_v1(int id, const float* point, const float* normal);
// About a x + b y + c z + d = 0; the identity for null.
KSL_API_C int ksl_camera_set_reflection_matrix_v2(int id, const float* plane);
// 0 for null.
KSL_API_C int ksl_camera_set_reflection_matrix_v3(int id, const float* m);
