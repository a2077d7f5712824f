// The class of the Lua module kz_camera: its wrappers, and the listing copy of its table.
#pragma once

#include "ksl_api_camera.h"
#include "ksl_api_frame.h"

namespace ksl {

namespace lua_camera {

// `count` numbers from argument `first` on.
inline void read_floats(lua_State* s, int first, float* out, int count) {
    // Arguments are read by stack index and in order: `first` 5 with `count` 3 reads arguments 5,
    // 6 and 7 into out[0] to out[2]. `out` must have room for `count` floats.
    for (int i = 0; i < count; ++i)
        out[i] = api::read_float(s, first + i);
}

// A camera id followed by 16 numbers, handed to `set`.
inline int set_matrix(lua_State* s, int (*set)(int, const float*)) {
    float m[16];
    // The id is argument 1, so the matrix fills arguments 2 to 17: m[0] comes from argument 2 and
    // m[15] from argument 17. The numbers are passed on in the order given, with no transposing
    // here.
    read_floats(s, 2, m, 16);
    set(api::read_int(s, 1), m);
    // The setter's own int result is dropped, so a script learns nothing about a failed call.
    return 0;
}

// A camera id, then three outputs pushed as numbers.
inline int get_vector(lua_State* s, int (*get)(int, float&, float&, float&)) {
    // The zeroes are what the script sees if `get` writes nothing, for instance for an id it does
    // not find. The int result of `get` is dropped too, so 0, 0, 0 may be a real vector or a
    // failure.
    float v[3] = {0.0f, 0.0f, 0.0f};
    get(api::read_int(s, 1), v[0], v[1], v[2]);
    return api::push_floats(s, v, 3);
}

} // namespace lua_camera

// Most methods only bind a C function to `api::wrap` or `api::wrap_win0`. Those that must gather
// numbers into an array, or spread an array into results, use the `lua_camera` helpers or are
// written out. In these the camera id is argument 1 and the numbers start at argument 2.
class LuaLibKslCamera : public LuaLib<LuaLibKslCamera> {
public:
    static int bind(lua_State* s) { return api::wrap_win0<&ksl_camera_bind>(s); }
    static int bind_v2(lua_State* s) { return api::wrap_win0<&ksl_camera_bind_v2>(s); }
    static int create_ortho(lua_State* s) { return api::wrap<&KSL_C_Camera_Create_Ortho>(s); }
    // Close names lead to different engine calls. `create_ortho` goes to the full call and
    // `create_orthographic` to the one with default settings; `create_persp` and
    // `create_perspective` differ in the same way. Check the bound function before changing
    // either.
    static int create_orthographic(lua_State* s) {
        return api::wrap<&KSL_C_Camera_Create_Ortho_Default_Settings>(s);
    }
    static int create_persp(lua_State* s) { return api::wrap<&KSL_C_Camera_Create_Perspective>(s); }
    static int create_persp_v2(lua_State* s) { return api::wrap<&KSL_C_Camera_Create_Perspective_v2>(s); }
    static int create_persp_v3(lua_State* s) { return api::wrap<&KSL_C_Camera_Create_Perspective_v3>(s); }
    static int create_perspective(lua_State* s) {
        return api::wrap<&KSL_C_Camera_Create_Perspective_Default_Settings>(s);
    }
    static int create_perspective_vk(lua_State* s) {
        return api::wrap<&ksl_camera_create_perspective_projection_vk>(s);
    }
    static int update_perspective_vk(lua_State* s) {
        return api::wrap<&ksl_camera_update_perspective_projection_vk>(s);
    }
    static int frustum_check_object_aa_box(lua_State* s) {
        return api::wrap<&ksl_camera_frustum_check_object_aa_box>(s);
    }
    static int frustum_check_object_sphere(lua_State* s) {
        return api::wrap<&ksl_camera_frustum_check_object_sphere>(s);
    }
    static int frustum_check_point(lua_State* s) { return api::wrap<&ksl_camera_frustum_check_point>(s); }
    static int frustum_check_sphere(lua_State* s) { return api::wrap<&ksl_camera_frustum_check_sphere>(s); }
    static int frustum_update(lua_State* s) { return api::wrap<&ksl_camera_frustum_update>(s); }
    static int get_euler_angles(lua_State* s) { return api::wrap<&ksl_camera_get_euler_angles>(s); }
    static int get_fov(lua_State* s) { return api::wrap<&KSL_C_Camera_Get_FOV>(s); }
    // `get_vector` takes getters with three float reference outputs. A getter that fills an array
    // does not match its parameter and has to go through `api::wrap` with a count, as the
    // quaternion and matrix getters do.
    static int get_position(lua_State* s) { return lua_camera::get_vector(s, &ksl_camera_get_position); }
    static int get_view(lua_State* s) { return lua_camera::get_vector(s, &ksl_camera_get_view); }
    static int get_up_vector(lua_State* s) { return lua_camera::get_vector(s, &ksl_camera_get_up); }
    // The extra template argument equals the number of components: 4 for a quaternion here, 16 for
    // the view and projection matrices below.
    static int get_view_quaternion(lua_State* s) { return api::wrap<&ksl_camera_get_view_quaternion, 4>(s); }
    static int set_view_matrix(lua_State* s) {
        return lua_camera::set_matrix(s, &ksl_camera_set_view_matrix);
    }
    static int get_view_matrix(lua_State* s) { return api::wrap<&ksl_camera_get_view_matrix, 16>(s); }
    static int set_projection_matrix(lua_State* s) {
        return lua_camera::set_matrix(s, &ksl_camera_set_projection_matrix);
    }
    static int get_projection_matrix(lua_State* s) {
        return api::wrap<&ksl_camera_get_projection_matrix, 16>(s);
    }
    static int reset_reflection_matrix(lua_State* s) {
        // This is the engine call behind `set_reflection_matrix_v1`, given null for both the point
        // and the normal. Only the camera id is read from the script.
        ksl_camera_set_reflection_matrix_v1(api::read_int(s, 1), nullptr, nullptr);
        return 0;
    }
    static int set_fov(lua_State* s) { return api::wrap<&KSL_C_Camera_Set_FOV>(s); }
    // The fifth argument is w only when it is a number: anything else aims at the point.
    static int set_lookat(lua_State* s) {
        // `set_lookat(cam, 1, 2, 3)` passes w = 1.0, the usual mark of a point in homogeneous
        // coordinates, while a fifth argument of 0 is passed on as 0.
        ksl_camera_set_lookat(api::read_int(s, 1), api::read_float(s, 2), api::read_float(s, 3),
                              api::read_float(s, 4), api::opt_float(s, 5, 1.0f));
        return 0;
    }
    static int set_orientation_cubemap(lua_State* s) {
        return api::wrap<&ksl_camera_set_orientation_cubemap>(s);
    }
    static int set_pitch(lua_State* s) { return api::wrap<&ksl_camera_set_pitch>(s); }
    static int set_position(lua_State* s) { return api::wrap<&ksl_camera_set_position>(s); }
    static int set_reflection_matrix_v1(lua_State* s) {
        // The arrays can start uninitialised because `read_floats` writes all three elements of
        // each. The point is arguments 2 to 4 and the normal arguments 5 to 7, so a script passes
        // seven values with the id.
        float point[3], normal[3];
        lua_camera::read_floats(s, 2, point, 3);
        lua_camera::read_floats(s, 5, normal, 3);
        ksl_camera_set_reflection_matrix_v1(api::read_int(s, 1), point, normal);
        return 0;
    }
    static int set_reflection_matrix_v2(lua_State* s) {
        // The same setting given as one plane of four numbers, arguments 2 to 5, where v1 takes a
        // point and a normal and v3 takes a whole matrix of 16.
        float plane[4];
        lua_camera::read_floats(s, 2, plane, 4);
        ksl_camera_set_reflection_matrix_v2(api::read_int(s, 1), plane);
        return 0;
    }
    static int set_reflection_matrix_v3(lua_State* s) {
        return lua_camera::set_matrix(s, &ksl_camera_set_reflection_matrix_v3);
    }
    static int set_roll(lua_State* s) { return api::wrap<&ksl_camera_set_roll>(s); }
    static int set_up_vec(lua_State* s) { return api::wrap<&ksl_camera_set_up>(s); }
    static int set_viewport(lua_State* s) { return api::wrap<&KSL_C_Camera_Set_Viewport>(s); }
    static int set_yaw(lua_State* s) { return api::wrap<&ksl_camera_set_yaw>(s); }
    static int update_ortho(lua_State* s) { return api::wrap<&KSL_C_Camera_Update_Ortho>(s); }
    static int update_persp(lua_State* s) { return api::wrap<&KSL_C_Camera_Update_Perspective>(s); }
    static int update_persp_v2(lua_State* s) { return api::wrap<&KSL_C_Camera_Update_Perspective_v2>(s); }
    static int load_gl2_matrix(lua_State* s) { return api::wrap_win0<&KSL_C_Camera_Load_GL2_Matrix>(s); }
    // `load_gl2_matrix_ptr` and `bind_ptr` use plain `wrap` where `load_gl2_matrix` and `bind` use
    // `wrap_win0`, so a change to one binding should not be copied blindly to its twin.
    static int load_gl2_matrix_ptr(lua_State* s) { return api::wrap<&KSL_C_Camera_Load_GL2_Matrix_ptr>(s); }
    static int set_viewport_ptr(lua_State* s) { return api::wrap<&ksl_camera_set_viewport_ptr>(s); }
    static int bind_ptr(lua_State* s) { return api::wrap<&ksl_camera_bind_ptr>(s); }
    static int spline(lua_State* s) { return api::wrap<&ksl_camera_spline>(s); }
    static int update_ortho_ptr(lua_State* s) { return api::wrap<&KSL_C_Camera_Update_Ortho_ptr>(s); }
    static int update_persp_ptr(lua_State* s) { return api::wrap<&KSL_C_Camera_Update_Perspective_ptr>(s); }
};

} // namespace ksl
