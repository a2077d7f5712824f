// Math utilities of the scripting API.
#include "ksl_api_utils_math.h"

#include "ksl_core3d.h"

KSL_API_C int ksl_utils_trackball_init(float radius, int width, int height) {
    ksl::Core3D* core = ksl::api::core();
    if (!core) return 0;
    // The trackball belongs to the core, not to a window, so callers share it, and a new init
    // changes what later orientation calls work from.
    core->trackball_set(radius, width, height);
    return 1;
}

KSL_API_C int ksl_utils_trackball_get_orientation(int x0, int y0, int x1, int y1, float* quat) {
    ksl::Core3D* core = ksl::api::core();
    if (!core || !quat) return 0;
    core->trackball_get_rotation(x0, y0, x1, y1, quat);
    return 1;
}
