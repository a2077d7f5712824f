// Math and colour utilities of the scripting API.
#include "api/utils/ksl_api_utils_math.h"

#include "ksl_engine_services.h"

#include "base/ksc_math.h"
#include "base/ksc_quat.h"
#include "base/ksc_utils.h"
#include "objects/ksc_camera.h"

namespace {

// The w of 0 marks a direction rather than a place, so a 4x4 transform would turn it but not shift
// it. Three floats are read from `v`, which the callers have already tested for null.
ksc::vec4 direction(const float* v) {
    return ksc::vec4(v[0], v[1], v[2], 0.0f);
}

// Fixes the element order for the quaternion builders below: w goes last, so the identity rotation
// comes out as 0, 0, 0, 1. `out` needs room for four floats.
void store(const ksc::quat& q, float* out) {
    out[0] = q.x;
    out[1] = q.y;
    out[2] = q.z;
    out[3] = q.w;
}

// Projects with the camera of window 0 and the model matrix; 0 without the camera.
int project(int camera_id, const ksc::mat4& model, const float* point, float* xy) {
    auto* camera = static_cast<ksc::Camera*>(ksl::api::find_camera(0, camera_id));
    if (!camera) return 0;
    const ksc::mat4 projection = camera->get_projection_matrix();
    const ksc::mat4 view = camera->get_view_matrix();
    ksc::vec4 out;
    // Four floats are read from `point` but only two are written to `xy`. A w of 1 lets the
    // translations of the model and view matrices act in full; a w of 0 cancels them.
    ksc::Math::project_3d_to_2d_v2(projection, view, model, camera->get_viewport(),
                                   ksc::vec4(point[0], point[1], point[2], point[3]), &out, true);
    xy[0] = out.x;
    xy[1] = out.y;
    return 1;
}

} // namespace

// The radius and window size are kept by the engine core, not by the caller, so set them before
// asking for an orientation and again when the window changes size.
KSL_API_C int ksl_utils_trackball_init(float radius, int width, int height) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core) return 0;
    core->trackball_set(radius, width, height);
    return 1;
}

KSL_API_C int ksl_utils_trackball_get_orientation(int x0, int y0, int x1, int y1, float* quat) {
    ksl::CoreServices* core = ksl::api::core();
    if (!core || !quat) return 0;
    core->trackball_get_rotation(x0, y0, x1, y1, quat);
    return 1;
}

// The object's absolute transform serves as the model matrix, taking the local point into world
// space before the view and projection apply. Both pointers are tested here because project()
// reads and writes through them unchecked.
KSL_API_C int ksl_utils_project_3d_to_2d_v1(int camera_id, int object_id, float* point, float* xy) {
    if (!point || !xy) return 0;
    auto* object = static_cast<ksc::Object*>(ksl::api::find_object(0, object_id));
    if (!object) return 0;
    return project(camera_id, object->get_absolute_transform(), point, xy);
}

KSL_API_C int ksl_utils_project_3d_to_2d_v2(int camera_id, float* point, float* xy) {
    if (!point || !xy) return 0;
    return project(camera_id, ksc::mat4(), point, xy); // the identity
}

KSL_API_C int ksl_utils_quat_from_euler_angles(float* quat, float x_deg, float y_deg, float z_deg) {
    if (!quat) return 0;
    ksc::quat q;
    q.from_euler(x_deg, y_deg, z_deg);
    store(q, quat);
    return 1;
}

KSL_API_C int ksl_utils_quat_from_vectors_rotation(float* quat, float* from, float* to) {
    if (!quat || !from || !to) return 0;
    ksc::quat q;
    q.from_vector_rotation(direction(from), direction(to));
    store(q, quat);
    return 1;
}

KSL_API_C int ksl_utils_quat_from_lookat(float* quat, float* position, float* target, float* up) {
    if (!quat || !position || !target || !up) return 0;
    // Only the difference counts, so moving both points by the same amount gives the same
    // orientation. Position (0, 0, 5) and target (0, 0, 0) give the view (0, 0, -5); equal points
    // give a zero vector, which has no direction.
    const ksc::vec4 view(target[0] - position[0], target[1] - position[1], target[2] - position[2], 0.0f);
    // The Z axis turned onto the view: the position is a place, not the axis to turn from.
    ksc::quat q;
    q.lookat_v2(view, direction(up));
    store(q, quat);
    return 1;
}

KSL_API_C int ksl_utils_math_from_to_rotation(float* from, float* to, float matrix[3][3]) {
    if (!from || !to || !matrix) return 0;
    ksc::Math::from_to_rotation(from, to, matrix);
    return 1;
}

// Red lands in the highest byte: 255, 128, 0, 255 packs to 0xFF8000FF.
KSL_API_C unsigned ksl_utils_pack_rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
    return ksc::Math::pack_rgba_u8(r, g, b, a);
}

// The inverse of ksl_utils_pack_rgba: 0xFF8000FF comes apart as 255, 128, 0, 255.
KSL_API_C int ksl_utils_unpack_rgba(unsigned packed, unsigned char* r, unsigned char* g, unsigned char* b,
                                    unsigned char* a) {
    ksc::Math::unpack_rgba_u32(packed, r, g, b, a);
    return 1;
}

KSL_API_C int ksl_utils_hsv2rgb(float* hsv, float* rgb) {
    ksc::utils::hsv2rgb(hsv, rgb);
    return 1;
}

KSL_API_C int ksl_utils_rgb2hsv(float* rgb, float* hsv) {
    ksc::utils::rgb2hsv(rgb, hsv);
    return 1;
}

KSL_API_C int ksl_utils_rgb_change_saturation(float* rgb, float factor) {
    ksc::utils::rgb_change_saturation(rgb, factor);
    return 1;
}

// With an alignment of 16, 13 becomes 16, and 16 stays 16 because it is already a multiple.
KSL_API_C std::uint64_t ksl_utils_align_up_u64(std::uint64_t value, std::uint64_t alignment) {
    return ksc::utils::align_up_u64(value, alignment);
}

KSL_API_C unsigned ksl_utils_align_up_u32(unsigned value, unsigned alignment) {
    return ksc::utils::align_up_u32(value, alignment);
}

// With an alignment of 16, 31 becomes 16 and 13 becomes 0.
KSL_API_C std::uint64_t ksl_utils_align_down_u64(std::uint64_t value, std::uint64_t alignment) {
    return ksc::utils::align_down_u64(value, alignment);
}

KSL_API_C unsigned ksl_utils_align_down_u32(unsigned value, unsigned alignment) {
    return ksc::utils::align_down_u32(value, alignment);
}

int ksl::api::utils_from_to_rotation(const float* from, const float* to, float* matrix9) {
    if (!from || !to || !matrix9) return 0;
    // The C entry point takes non-const pointers, so the caller's const vectors are copied into
    // local arrays instead of having their constness cast away.
    float in_from[3] = {from[0], from[1], from[2]}, in_to[3] = {to[0], to[1], to[2]};
    float m[3][3];
    // The result can be ignored: its only failure is a null pointer, and all three arguments are
    // local arrays.
    ksl_utils_math_from_to_rotation(in_from, in_to, m);
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            matrix9[3 * row + column] = m[row][column];
    return 1;
}

// Copies the colour first because the C call works in place. `rgb` therefore keeps its values,
// unless the caller passes the same array as `out`, which also works.
int ksl::api::utils_rgb_change_saturation(const float* rgb, float factor, float* out) {
    if (!rgb || !out) return 0;
    for (int i = 0; i < 3; ++i)
        out[i] = rgb[i];
    return ksl_utils_rgb_change_saturation(out, factor);
}
