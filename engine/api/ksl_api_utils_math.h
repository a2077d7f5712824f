// Math utilities of the scripting API: the engine core's virtual trackball. 1 on success, 0 without
// an engine core or for a null output.
#pragma once

#include "ksl_api_frame.h"

// Sets the trackball up for a sphere of `radius` in a width x height window.
KSL_API_C int ksl_utils_trackball_init(float radius, int width, int height);
// The rotation between window points (x0, y0) and (x1, y1) as x, y, z, w into `quat`.
KSL_API_C int ksl_utils_trackball_get_orientation(int x0, int y0, int x1, int y1, float* quat);
