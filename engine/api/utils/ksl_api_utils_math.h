// Math and colour utilities of the scripting API: the engine core's virtual trackball, projection of
// points to window coordinates, quaternion and rotation builders, RGBA packing, HSV conversions and
// the alignment of sizes. Quaternions are x, y, z, w; angles in degrees. 1 on success, 0 without an
// engine core or for a null pointer, unless a call says otherwise.
#pragma once

#include "api/ksl_api_frame.h"

#include <cstdint>

// Sets the trackball up for a sphere of `radius` in a width x height window.
KSL_API_C int ksl_utils_trackball_init(float radius, int width, int height);
// The rotation between window points (x0, y0) and (x1, y1) as x, y, z, w into `quat`.
KSL_API_C int ksl_utils_trackball_get_orientation(int x0, int y0, int x1, int y1, float* quat);

// The point (x, y, z, w) in the local space of the object, or in world space for v2, to window x, y
// with the camera's projection, view and viewport, in engine window 0. Clip x and y are divided by
// a non-zero clip w, so perspective cameras place points off the camera's axis where they are drawn.
// 0 when the window, camera or object is missing.
KSL_API_C int ksl_utils_project_3d_to_2d_v1(int camera_id, int object_id, float* point, float* xy);
KSL_API_C int ksl_utils_project_3d_to_2d_v2(int camera_id, float* point, float* xy);

// Rotation of z_deg about Z, then x_deg about X, then y_deg about Y.
KSL_API_C int ksl_utils_quat_from_euler_angles(float* quat, float x_deg, float y_deg, float z_deg);
// The rotation turning `from` into `to` (both normalised first).
KSL_API_C int ksl_utils_quat_from_vectors_rotation(float* quat, float* from, float* to);
// The orientation looking from `position` at `target` with `up` (the Z axis turned onto the view).
KSL_API_C int ksl_utils_quat_from_lookat(float* quat, float* position, float* target, float* up);
// The 3x3 rotation matrix (row index first) turning the unit vector `from` into `to`.
KSL_API_C int ksl_utils_math_from_to_rotation(float* from, float* to, float matrix[3][3]);

// red x 2^24 + green x 2^16 + blue x 2^8 + alpha.
KSL_API_C unsigned ksl_utils_pack_rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a);
// The four bytes of a packed colour; null outputs are skipped. 1.
KSL_API_C int ksl_utils_unpack_rgba(unsigned packed, unsigned char* r, unsigned char* g, unsigned char* b,
                                    unsigned char* a);
// Hue in degrees (0 to 360), saturation, value and RGB in 0 to 1. No result of meaning (1).
KSL_API_C int ksl_utils_hsv2rgb(float* hsv, float* rgb);
KSL_API_C int ksl_utils_rgb2hsv(float* rgb, float* hsv);
// Moves the colour away from (factor above 1) or toward (below 1) its perceived brightness, in place.
KSL_API_C int ksl_utils_rgb_change_saturation(float* rgb, float factor);

// The value rounded up or down to a multiple of the alignment; an alignment of 0 leaves it as it is.
KSL_API_C std::uint64_t ksl_utils_align_up_u64(std::uint64_t value, std::uint64_t alignment);
KSL_API_C unsigned ksl_utils_align_up_u32(unsigned value, unsigned alignment);
KSL_API_C std::uint64_t ksl_utils_align_down_u64(std::uint64_t value, std::uint64_t alignment);
KSL_API_C unsigned ksl_utils_align_down_u32(unsigned value, unsigned alignment);

namespace ksl::api {

// The matrix as nine values, row by row.
int utils_from_to_rotation(const float* from, const float* to, float* matrix9);
// The colour with its saturation changed, into `out`.
int utils_rgb_change_saturation(const float* rgb, float factor, float* out);

} // namespace ksl::api
