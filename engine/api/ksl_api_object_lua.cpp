// The Lua module kz_object. Most wrappers are generated from their C function's signature
// (ksl_api_object_lua.inc); the rest read or push more than one call's worth.
#include "ksl_api_object.h"

namespace ksl {

using api::wrap;
using api::wrap_win0;

// Each KSL_OBJECT_LUA row of the include becomes one member function. The body is pasted directly
// before "(state)", so it has to be something callable, and the using lines above let a row write
// wrap without its namespace. The preprocessor does not treat angle brackets as grouping, so a
// bare comma between template arguments in a row would be taken as a third macro argument. A name
// that has a row must not also be written by hand below, as that would define it twice.
#define KSL_OBJECT_LUA(name, body)                                                                           \
    int LuaLibKslObject::name(lua_State* state) { return body(state); }
#include "ksl_api_object_lua.inc"
#undef KSL_OBJECT_LUA

namespace {

// The local or absolute bounding volume, pushing only the part asked for (3 numbers or 1).
enum class VolumePart { size, center, radius };

// The getter is a parameter so that the local and the global volume share this code. The object id
// is Lua argument 1. The buffers start at zero, so if the getter writes nothing, the script
// receives zeros and not leftover stack contents. The return value comes from the push helper,
// because Lua takes a C function's return value as the number of results.
int push_volume_part(lua_State* state, int (*get)(int, float*, float*, float*), VolumePart part) {
    float size[3] = {}, center[3] = {}, radius = 0.0f;
    const int id = api::read_int(state, 1);
    // The getter's pointers stand in the order size, center, radius, and the parts not asked for
    // are passed as null. For VolumePart::center only the second pointer is set, and three numbers
    // are pushed.
    switch (part) {
    case VolumePart::size:
        get(id, size, nullptr, nullptr);
        return api::push_floats(state, size, 3);
    case VolumePart::center:
        get(id, nullptr, center, nullptr);
        return api::push_floats(state, center, 3);
    case VolumePart::radius:
        get(id, nullptr, nullptr, &radius);
        return api::push_float(state, radius);
    }
    // The three cases all return, so this line is reached only by a value outside the enum. It
    // gives Lua no results and keeps the function from ending without a return value.
    return 0;
}

// Only the third pointer, the z vector, is requested. The getter has the same C++ type as the
// volume getters, but its last pointer takes three floats where theirs takes a single radius. The
// compiler cannot catch a mix-up: an orientation getter handed to push_volume_part with
// VolumePart::radius would be given room for one float.
int push_vector_z(lua_State* state, int (*get)(int, float*, float*, float*)) {
    float z[3] = {};
    get(api::read_int(state, 1), nullptr, nullptr, z);
    return api::push_floats(state, z, 3);
}

} // namespace

// Takes 17 Lua arguments, the object id and then the 16 matrix elements as separate numbers rather
// than a table. The elements go to the C function in the order the script gave them, with no
// transposing here.
int LuaLibKslObject::set_transform(lua_State* state) {
    float m[16];
    // Argument 1 is the id, so element i is read from argument i + 2: m[0] comes from argument 2
    // and m[15] from argument 17. The array has no initial values, so the loop has to cover all
    // 16.
    for (int i = 0; i < 16; ++i)
        m[i] = api::read_float(state, i + 2);
    ksl_object_set_transform(api::read_int(state, 1), m);
    return 0;
}

// The index and the offset are numbers turned into unsigned, not integers.
int LuaLibKslObject::get_material(lua_State* state) {
    // The C function's own return value is dropped, so the script sees only this variable.
    // Starting it at 0 gives the script a defined answer of 0 when the call stores no id.
    int material_id = 0;
    ksl_object_get_material(api::read_int(state, 1), api::read_uint_number(state, 2), &material_id);
    return api::push_int(state, material_id);
}

// The C function has an extra "all" in its name, so a search for the Lua name alone does not find
// it. Nothing is pushed, and the script gets no result.
int LuaLibKslObject::set_materials_texture_unit_offset(lua_State* state) {
    ksl_object_set_all_materials_texture_unit_offset(api::read_int(state, 1), api::read_uint_number(state, 2));
    return 0;
}

// Pushes three numbers for the z vector alone, which spares a script from taking the other vectors
// out of get_orientation_vectors. The absolute variant below differs only in the getter it passes.
int LuaLibKslObject::get_orientation_vector_z(lua_State* state) {
    return push_vector_z(state, &ksl_object_get_orientation_vectors);
}
int LuaLibKslObject::get_absolute_orientation_vector_z(lua_State* state) {
    return push_vector_z(state, &ksl_object_get_absolute_orientation_vectors);
}
// The box and sphere wrappers all read one bounding volume through the same getter. The names say
// box for the size and sphere for the center and radius, but no separate box or sphere query
// stands behind them.
int LuaLibKslObject::get_bounding_box_size(lua_State* state) {
    return push_volume_part(state, &ksl_c_object_get_bounding_volume, VolumePart::size);
}
int LuaLibKslObject::get_bounding_sphere_center(lua_State* state) {
    return push_volume_part(state, &ksl_c_object_get_bounding_volume, VolumePart::center);
}
// Returns a single number, while the size and center wrappers return three, so a script that
// unpacks three values gets nil for the last two.
int LuaLibKslObject::get_bounding_sphere_radius(lua_State* state) {
    return push_volume_part(state, &ksl_c_object_get_bounding_volume, VolumePart::radius);
}
// From here the same three parts are read through the global getter. When adding a part, extend
// VolumePart and its switch once, then add a wrapper for the local and the global form.
int LuaLibKslObject::get_global_bounding_box_size(lua_State* state) {
    return push_volume_part(state, &ksl_c_object_get_global_bounding_volume, VolumePart::size);
}
int LuaLibKslObject::get_global_bounding_sphere_center(lua_State* state) {
    return push_volume_part(state, &ksl_c_object_get_global_bounding_volume, VolumePart::center);
}
int LuaLibKslObject::get_global_bounding_sphere_radius(lua_State* state) {
    return push_volume_part(state, &ksl_c_object_get_global_bounding_volume, VolumePart::radius);
}

// Several script names lead to one wrapper: smooth_vertices_normal runs average_vertices_normal,
// rotate_vertices runs rotate_vertices_position, update_built_in_uniforms runs
// update_automatic_uniforms, and use_old_gl2_rendering runs use_gl2_vertex_array. For positions
// the direction differs: setpos leads to set_position, but set_position_ptr leads to setpos_ptr. A
// change to a wrapper therefore reaches its aliases too, and a new wrapper needs a row here before
// scripts can call it through this listing.
KSL_API_LUA_MODULE_BEGIN(object, KSL_Object, LuaLibKslObject)
    {"add_material", LuaLibKslObject::add_material},
    {"average_vertices_normal", LuaLibKslObject::average_vertices_normal},
    {"bounding_volume_get_center_radius", LuaLibKslObject::bounding_volume_get_center_radius},
    {"bounding_volume_get_size", LuaLibKslObject::bounding_volume_get_size},
    {"bounding_volume_set_aabb_max", LuaLibKslObject::bounding_volume_set_aabb_max},
    {"bounding_volume_set_aabb_min", LuaLibKslObject::bounding_volume_set_aabb_min},
    {"bounding_volume_set_radius", LuaLibKslObject::bounding_volume_set_radius},
    {"bounding_volume_update", LuaLibKslObject::bounding_volume_update},
    {"compute_faces_normal", LuaLibKslObject::compute_faces_normal},
    {"compute_vertices_normal", LuaLibKslObject::compute_vertices_normal},
    {"copy_transform", LuaLibKslObject::copy_transform},
    {"create", LuaLibKslObject::create},
    {"dump_vertices_faces", LuaLibKslObject::dump_vertices_faces},
    {"flip_faces", LuaLibKslObject::flip_faces},
    {"flip_vertex_normals", LuaLibKslObject::flip_vertex_normals},
    {"get_absolute_orientation", LuaLibKslObject::get_absolute_orientation},
    {"get_absolute_orientation_euler_angles", LuaLibKslObject::get_absolute_orientation_euler_angles},
    {"get_absolute_orientation_vectors", LuaLibKslObject::get_absolute_orientation_vectors},
    {"get_absolute_orientation_vector_z", LuaLibKslObject::get_absolute_orientation_vector_z},
    {"get_absolute_position", LuaLibKslObject::get_absolute_position},
    {"get_distance", LuaLibKslObject::get_distance},
    {"get_material", LuaLibKslObject::get_material},
    {"get_num_faces", LuaLibKslObject::get_num_faces},
    {"get_num_faces_v2", LuaLibKslObject::get_num_faces_v2},
    {"get_num_materials", LuaLibKslObject::get_num_materials},
    {"get_num_vertices", LuaLibKslObject::get_num_vertices},
    {"get_num_vertices_v2", LuaLibKslObject::get_num_vertices_v2},
    {"get_orientation", LuaLibKslObject::get_orientation},
    {"get_orientation_euler_angles", LuaLibKslObject::get_orientation_euler_angles},
    {"get_orientation_vectors", LuaLibKslObject::get_orientation_vectors},
    {"get_orientation_vector_z", LuaLibKslObject::get_orientation_vector_z},
    {"get_plane_equation", LuaLibKslObject::get_plane_equation},
    {"get_position", LuaLibKslObject::get_position},
    {"get_transform", LuaLibKslObject::get_transform},
    {"remove_material", LuaLibKslObject::remove_material},
    {"remove_all_materials", LuaLibKslObject::remove_all_materials},
    {"render", LuaLibKslObject::render},
    {"render_geometry", LuaLibKslObject::render_geometry},
    {"render_geometry_draw", LuaLibKslObject::render_geometry_draw},
    {"render_geometry_finish", LuaLibKslObject::render_geometry_finish},
    {"render_geometry_prepare", LuaLibKslObject::render_geometry_prepare},
    {"rotate", LuaLibKslObject::rotate},
    {"rotate_vertices_position", LuaLibKslObject::rotate_vertices_position},
    {"rotate_vertices_position_euler_xyz", LuaLibKslObject::rotate_vertices_position_euler_xyz},
    {"scale_vertices_position", LuaLibKslObject::scale_vertices_position},
    {"set_absolute_transform_update_mode", LuaLibKslObject::set_absolute_transform_update_mode},
    {"set_automatic_uniform_state", LuaLibKslObject::set_automatic_uniform_state},
    {"set_euler_angles", LuaLibKslObject::set_euler_angles},
    {"set_materials_texture_unit_offset", LuaLibKslObject::set_materials_texture_unit_offset},
    {"set_orientation", LuaLibKslObject::set_orientation},
    {"set_orientation_v2", LuaLibKslObject::set_orientation_v2},
    {"set_position", LuaLibKslObject::set_position},
    {"set_scale", LuaLibKslObject::set_scale},
    {"set_tessellation_state", LuaLibKslObject::set_tessellation_state},
    {"set_transform", LuaLibKslObject::set_transform},
    {"set_transform_order", LuaLibKslObject::set_transform_order},
    {"set_vertices_color", LuaLibKslObject::set_vertices_color},
    {"smooth_vertices_normal", LuaLibKslObject::average_vertices_normal},
    {"transform_update_scale", LuaLibKslObject::transform_update_scale},
    {"translate_vertices_position", LuaLibKslObject::translate_vertices_position},
    {"update_automatic_uniforms", LuaLibKslObject::update_automatic_uniforms},
    {"_stop_dump_", LuaLibKslObject::_stop_dump_},
    {"upload_to_renderer", LuaLibKslObject::upload_to_renderer},
    {"display_tripod", LuaLibKslObject::display_tripod},
    {"set_grid_params", LuaLibKslObject::set_grid_params},
    {"display_grid", LuaLibKslObject::display_grid},
    {"set_display_grid_state", LuaLibKslObject::set_display_grid_state},
    {"set_display_tripod_state", LuaLibKslObject::set_display_tripod_state},
    {"set_tripod_size", LuaLibKslObject::set_tripod_size},
    {"update_bounding_volume", LuaLibKslObject::update_bounding_volume},
    {"get_bounding_box_size", LuaLibKslObject::get_bounding_box_size},
    {"get_bounding_sphere_center", LuaLibKslObject::get_bounding_sphere_center},
    {"get_bounding_sphere_radius", LuaLibKslObject::get_bounding_sphere_radius},
    {"get_global_bounding_box_size", LuaLibKslObject::get_global_bounding_box_size},
    {"get_global_bounding_sphere_center", LuaLibKslObject::get_global_bounding_sphere_center},
    {"get_global_bounding_sphere_radius", LuaLibKslObject::get_global_bounding_sphere_radius},
    {"rotate_vertices", LuaLibKslObject::rotate_vertices_position},
    {"rotate_vertices_euler_xyz", LuaLibKslObject::rotate_vertices_position_euler_xyz},
    {"update_built_in_uniforms", LuaLibKslObject::update_automatic_uniforms},
    {"use_opengl21", LuaLibKslObject::use_opengl21},
    {"use_generic_va", LuaLibKslObject::use_generic_va},
    {"display_tripod_ptr", LuaLibKslObject::display_tripod_ptr},
    {"set_display_tripod_state_ptr", LuaLibKslObject::set_display_tripod_state_ptr},
    {"set_tripod_size_ptr", LuaLibKslObject::set_tripod_size_ptr},
    {"set_grid_params_ptr", LuaLibKslObject::set_grid_params_ptr},
    {"display_grid_ptr", LuaLibKslObject::display_grid_ptr},
    {"set_display_grid_state_ptr", LuaLibKslObject::set_display_grid_state_ptr},
    {"set_tessellation_state_ptr", LuaLibKslObject::set_tessellation_state_ptr},
    {"get_num_vertices_ptr", LuaLibKslObject::get_num_vertices_ptr},
    {"render_ptr", LuaLibKslObject::render_ptr},
    {"render_geometry_ptr", LuaLibKslObject::render_geometry_ptr},
    {"upload_to_renderer_ptr", LuaLibKslObject::upload_to_renderer_ptr},
    {"get_num_faces_ptr", LuaLibKslObject::get_num_faces_ptr},
    {"use_fixed_mvp_matrices", LuaLibKslObject::use_fixed_mvp_matrices},
    {"use_old_gl2_rendering", LuaLibKslObject::use_gl2_vertex_array},
    {"use_gl2_vertex_array", LuaLibKslObject::use_gl2_vertex_array},
    {"use_old_opengl", LuaLibKslObject::use_old_opengl},
    {"setpos", LuaLibKslObject::set_position},
    {"setpos_ptr", LuaLibKslObject::setpos_ptr},
    {"set_position_ptr", LuaLibKslObject::setpos_ptr},
    {"get_position_ptr", LuaLibKslObject::get_position_ptr},
    {"get_absolute_position_ptr", LuaLibKslObject::get_absolute_position_ptr},
    {"set_euler_angles_ptr", LuaLibKslObject::set_euler_angles_ptr},
    {"set_scale_ptr", LuaLibKslObject::set_scale_ptr},
    {"use_fixed_mvp_matrices_ptr", LuaLibKslObject::use_fixed_mvp_matrices_ptr},
    {"use_old_gl2_rendering_ptr", LuaLibKslObject::use_gl2_vertex_array_ptr},
    {"use_gl2_vertex_array_ptr", LuaLibKslObject::use_gl2_vertex_array_ptr},
KSL_API_LUA_MODULE_END

} // namespace ksl
