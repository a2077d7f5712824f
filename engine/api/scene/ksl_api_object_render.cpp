// Object calls of drawing, GPU feeding flags, tripod and grid, vertex edits and materials.
#include "api/scene/ksl_api_object.h"

#include "api/scene/ksl_api_object_lookup.h"

#include "objects/ksc_material.h"
#include "base/ksc_quat.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_vec.h"

#include <cstring>

using ksl::api::with_object;
using ksl::api::with_object_handle;
using ksl::api::with_renderer_object;
using ksl::api::with_window_object;

namespace {

// The steps of a draw that a call can ask for, by window id or by handles.
using DrawStep = void (*)(ksc::Object&, ksc::Renderer*);

// The draw_* wrappers give each object call the one shape DrawStep asks for, so a single pair of
// lookup helpers, draw_in_window and draw_by_handles, can run any of them. A new drawing step
// needs only a wrapper here and an entry point that passes its address.
void draw_all(ksc::Object& o, ksc::Renderer* r) {
    o.render(r);
}
void draw_geometry(ksc::Object& o, ksc::Renderer* r) {
    o.render_geometry(r);
}
// Prepare, draw and finish are separate steps, each with its own lookup on every call. No state is
// kept here about which one ran last, so their order is up to the caller.
void draw_prepare(ksc::Object& o, ksc::Renderer* r) {
    o.render_geometry_prepare(r);
}
void draw_draw(ksc::Object& o, ksc::Renderer* r) {
    o.render_geometry_draw(r);
}
void draw_finish(ksc::Object& o, ksc::Renderer* r) {
    o.render_geometry_finish(r);
}
void draw_grid(ksc::Object& o, ksc::Renderer* r) {
    // display_grid takes a second argument that DrawStep has no place for, so the wrapper fixes it
    // to null.
    o.display_grid(r, nullptr);
}

// The step runs only when the window, its object and its renderer are all found; otherwise the
// answer is 0 and nothing is called. A 1 means that the step was called, as the draw calls report
// no result of their own.
int draw_in_window(int window_id, int id, DrawStep step) {
    return with_window_object(window_id, id, [step](ksc::Object& o, ksc::Renderer* r) { step(o, r); });
}

// Renderer and object are looked up independently of each other, so the object is drawn with
// whichever live renderer the caller names, not with one derived from a window.
int draw_by_handles(void* renderer, void* object, DrawStep step) {
    return with_renderer_object(renderer, object, [step](ksc::Object& o, ksc::Renderer* r) { step(o, r); });
}

// A flag that the object passes on to its whole subtree (the object itself as the root).
using SubtreeFlag = void (ksc::Object::*)(bool, ksc::Node*);

int set_subtree_flag(int id, bool state, SubtreeFlag flag) {
    // The object is passed to its own member as the root, which makes the flag reach the whole
    // subtree. Capturing by reference is fine because with_object runs the lambda before it
    // returns.
    return with_object(id, [&](ksc::Object& o) { (o.*flag)(state, &o); });
}

int set_subtree_flag_ptr(void* object, bool state, SubtreeFlag flag) {
    return with_object_handle(object, [&](ksc::Object& o) { (o.*flag)(state, &o); });
}

// Counts of the object's own geometry, or of its whole subtree.
using Count = int (ksc::Object::*)(ksc::Node*);

// The node argument is null for every count, so what gets counted depends only on the member
// function that was handed in.
int write_count(ksc::Object& o, Count count, unsigned* out) {
    *out = static_cast<unsigned>((o.*count)(nullptr));
    return 1;
}

int count_of(int id, Count count, unsigned* out) {
    // The output pointer is tested before the lookup, so a null one answers 0 even for a valid
    // object. When the object is missing, *out keeps its old value.
    if (!out) return 0;
    return with_object(id, [&](ksc::Object& o) { write_count(o, count, out); });
}

int count_of_handle(void* object, Count count, unsigned* out) {
    if (!out) return 0;
    return with_object_handle(object, [&](ksc::Object& o) { write_count(o, count, out); });
}

ksc::Material* material_by_id(int material_id) {
    ksc::Resource* found = ksc::MaterialMgr::get()->get_resource(material_id);
    // The manager hands back a general resource and static_cast checks nothing at run time, so the
    // kind is tested first. An unknown id and an id of another kind of resource both come out as
    // null.
    return found && found->is_type_of(ksc::NODE_TYPE_MATERIAL) ? static_cast<ksc::Material*>(found) : nullptr;
}

} // namespace

// ---- How the object feeds the GPU ----

int ksl_object_set_use_fixed_mvp_matrices_state(int id, bool state) {
    return set_subtree_flag(id, state, &ksc::Object::set_use_fixed_mvp_matrices_state);
}
int ksl_object_set_use_fixed_mvp_matrices_state_ptr(void* object, bool state) {
    return set_subtree_flag_ptr(object, state, &ksc::Object::set_use_fixed_mvp_matrices_state);
}
int ksl_object_use_gl2_vertex_array(int id, bool state) {
    return set_subtree_flag(id, state, &ksc::Object::set_use_gl2_vertex_array_state);
}
int ksl_object_use_gl2_vertex_array_ptr(void* object, bool state) {
    return set_subtree_flag_ptr(object, state, &ksc::Object::set_use_gl2_vertex_array_state);
}
// The state goes through without being inverted: true turns the OpenGL 2/3 rendering states on for
// the subtree.
int ksl_object_use_old_opengl(int id, bool state) {
    return set_subtree_flag(id, state, &ksc::Object::set_opengl_2_3_rendering_states);
}
int ksl_object_use_generic_vertex_attribs(int id, bool state) {
    return set_subtree_flag(id, state, &ksc::Object::set_use_generic_vertex_attribs_state);
}
int ksl_object_set_tessellation_state(int id, bool state) {
    return set_subtree_flag(id, state, &ksc::Object::set_tessellation_state);
}
int ksl_object_set_tessellation_state_ptr(void* object, bool state) {
    return set_subtree_flag_ptr(object, state, &ksc::Object::set_tessellation_state);
}

// The uniforms go to the program that is active in the window's renderer at the time of the call,
// so the wanted program must be made active first. The matrix mode is read back from the object,
// so it follows the last ksl_object_set_use_fixed_mvp_matrices_state.
int ksl_object_update_automatic_uniforms(int window_id, int id) {
    return with_window_object(window_id, id, [](ksc::Object& o, ksc::Renderer* r) {
        // The object binds nothing for renderers other than the OpenGL one.
        o.bind_gpu_program_uniforms(r, r->gpu_program_get_active_program(),
                                    o.get_use_fixed_mvp_matrices_state());
    });
}

int ksl_object_set_automatic_uniform_state(int id, int state, const char* which) {
    if (!which) return 0;
    return with_object(id, [&](ksc::Object& o) {
        // The name is searched as a case-sensitive substring: "camera" and "camera_matrices" both
        // match, "Camera" does not. A name without a match changes nothing and still answers 1
        // when the object exists. Any state other than 0 means on, so 2 works like 1.
        if (strstr(which, "camera")) o.automatic_uniform_send_camera_matrices(state != 0);
    });
}

// ---- Drawing ----

int ksl_object_render(int window_id, int id) {
    return draw_in_window(window_id, id, &draw_all);
}
int ksl_object_render_ptr(void* renderer, void* object) {
    return draw_by_handles(renderer, object, &draw_all);
}
int ksl_object_render_geometry(int window_id, int id) {
    return draw_in_window(window_id, id, &draw_geometry);
}
int ksl_object_render_geometry_ptr(void* renderer, void* object) {
    return draw_by_handles(renderer, object, &draw_geometry);
}
int ksl_object_render_geometry_prepare(int window_id, int id) {
    return draw_in_window(window_id, id, &draw_prepare);
}
int ksl_object_render_geometry_prepare_ptr(void* renderer, void* object) {
    return draw_by_handles(renderer, object, &draw_prepare);
}
int ksl_object_render_geometry_draw(int window_id, int id) {
    return draw_in_window(window_id, id, &draw_draw);
}
int ksl_object_render_geometry_finish(int window_id, int id) {
    return draw_in_window(window_id, id, &draw_finish);
}

// ---- Tripod and grid ----

int ksl_object_set_display_tripod_state(int id, bool state) {
    // Tripod and grid setters pass a null node, where the subtree flags above pass the object
    // itself as the root.
    return with_object(id, [&](ksc::Object& o) { o.set_display_tripod_state(state, nullptr); });
}
int ksl_object_set_display_tripod_state_ptr(void* object, bool state) {
    return with_object_handle(object, [&](ksc::Object& o) { o.set_display_tripod_state(state, nullptr); });
}
int ksl_object_set_tripod_size(int id, float x, float y, float z) {
    return with_object(id, [&](ksc::Object& o) { o.set_tripod_size(x, y, z, nullptr); });
}
int ksl_object_set_tripod_size_ptr(void* object, float x, float y, float z) {
    return with_object_handle(object, [&](ksc::Object& o) { o.set_tripod_size(x, y, z, nullptr); });
}

namespace {
void show_tripod(ksc::Object& o, ksc::Renderer* r, float x, float y, float z) {
    // display_tripod takes no size, so the size has to be set on the object before the draw. It
    // replaces the one given earlier through ksl_object_set_tripod_size.
    o.set_tripod_size(x, y, z, nullptr);
    o.display_tripod(r, nullptr);
}
} // namespace

int ksl_object_display_tripod(int window_id, int id, float x, float y, float z) {
    return with_window_object(window_id, id,
                              [&](ksc::Object& o, ksc::Renderer* r) { show_tripod(o, r, x, y, z); });
}
int ksl_object_display_tripod_ptr(void* renderer, void* object, float x, float y, float z) {
    return with_renderer_object(renderer, object,
                                [&](ksc::Object& o, ksc::Renderer* r) { show_tripod(o, r, x, y, z); });
}

int ksl_object_set_display_grid_state(int id, bool state) {
    return with_object(id, [&](ksc::Object& o) { o.set_display_grid_state(state, nullptr); });
}
int ksl_object_set_display_grid_state_ptr(void* object, bool state) {
    return with_object_handle(object, [&](ksc::Object& o) { o.set_display_grid_state(state, nullptr); });
}
int ksl_object_set_grid_params(int id, float size_x, float size_z, int subdivisions_x, int subdivisions_z,
                               bool flag1, bool flag2) {
    return with_object(id, [&](ksc::Object& o) {
        o.set_grid_params(size_x, size_z, subdivisions_x, subdivisions_z, flag1, flag2);
    });
}
int ksl_object_set_grid_params_ptr(void* object, float size_x, float size_z, int subdivisions_x,
                                   int subdivisions_z, bool flag1, bool flag2) {
    return with_object_handle(object, [&](ksc::Object& o) {
        o.set_grid_params(size_x, size_z, subdivisions_x, subdivisions_z, flag1, flag2);
    });
}
int ksl_object_display_grid(int window_id, int id) {
    // The grid draw takes no sizes either; they come from the object, through
    // ksl_object_set_grid_params.
    return draw_in_window(window_id, id, &draw_grid);
}
int ksl_object_display_grid_ptr(void* renderer, void* object) {
    return draw_by_handles(renderer, object, &draw_grid);
}

// ---- Vertices and faces ----

int ksl_object_get_num_vertices(int id, unsigned* count) {
    return count_of(id, &ksc::Object::get_num_vertices, count);
}
int ksl_object_get_num_vertices_v2(int id, unsigned* count) {
    // Differs from ksl_object_get_num_vertices only in the member function it hands to count_of;
    // the null test and the lookup are the same.
    return count_of(id, &ksc::Object::get_num_vertices_v2, count);
}
int ksl_object_get_num_vertices_ptr(void* object, unsigned* count) {
    return count_of_handle(object, &ksc::Object::get_num_vertices, count);
}
int ksl_object_get_num_faces(int id, unsigned* count) {
    return count_of(id, &ksc::Object::get_num_faces, count);
}
int ksl_object_get_num_faces_v2(int id, unsigned* count) {
    return count_of(id, &ksc::Object::get_num_faces_v2, count);
}
int ksl_object_get_num_faces_ptr(void* object, unsigned* count) {
    return count_of_handle(object, &ksc::Object::get_num_faces, count);
}

int ksl_object_compute_faces_normal(int id) {
    // The vertex and face edits from here on hand the object to itself as the node to work from,
    // as set_subtree_flag does.
    return with_object(id, [](ksc::Object& o) { o.compute_faces_normal(&o); });
}
int ksl_object_compute_vertices_normal(int id) {
    return with_object(id, [](ksc::Object& o) { o.compute_vertices_normal(&o); });
}
int ksl_object_average_vertices_normal(int id, float threshold) {
    return with_object(id, [&](ksc::Object& o) { o.average_vertices_normal(threshold, &o); });
}
int ksl_object_set_vertices_color(int id, float r, float g, float b, float a) {
    return with_object(id, [&](ksc::Object& o) { o.set_vertices_color(r, g, b, a, &o); });
}
int ksl_object_translate_vertices_position(int id, float x, float y, float z) {
    return with_object(id, [&](ksc::Object& o) { o.translate_vertices_position(ksc::vec3(x, y, z), &o); });
}
int ksl_object_scale_vertices_position(int id, float x, float y, float z) {
    // The object takes four scale factors and the call offers three, so the fourth is fixed at 1,
    // the neutral factor. A scale of 1, 1, 1 therefore asks for no change.
    return with_object(id, [&](ksc::Object& o) { o.scale_vertices_position(ksc::vec4(x, y, z, 1.0f), &o); });
}
int ksl_object_rotate_vertices_quaternion(int id, float x, float y, float z, float w) {
    // The quaternion arrives with w last, so 0, 0, 0, 1 is no rotation. It is passed on as given,
    // without being normalized here.
    return with_object(id, [&](ksc::Object& o) { o.rotate_vertices_position(ksc::quat(x, y, z, w), &o); });
}
int ksl_object_rotate_vertices_euler_xyz(int id, float x, float y, float z) {
    // The three separate floats select the Euler overload of rotate_vertices_position. The angles
    // are not converted on the way, so they must already be in the unit the object expects.
    return with_object(id, [&](ksc::Object& o) { o.rotate_vertices_position(x, y, z, &o); });
}
int ksl_object_flip_faces(int id) {
    return with_object(id, [](ksc::Object& o) { o.flip_faces(&o); });
}
int ksl_object_flip_vertex_normals(int id) {
    return with_object(id, [](ksc::Object& o) { o.flip_vertex_normals(&o); });
}
int ksl_object_dump_all_vertices_and_faces(int id, bool vertices, bool faces) {
    return with_object(id, [&](ksc::Object& o) {
        // The two dumps are independent, vertices first when both are asked for. With both flags
        // false nothing is written, and the answer is still 1 for an object that exists.
        if (vertices) o.dump_all_vertices();
        if (faces) o.dump_all_faces();
    });
}

// ---- Materials ----

int ksl_object_set_all_materials_texture_unit_offset(int id, unsigned offset) {
    return with_object(id, [&](ksc::Object& o) { o.set_all_materials_texture_unit_offset(offset, &o); });
}

int ksl_object_get_num_materials(int id, unsigned* count) {
    if (!count) return 0;
    return with_object(id, [&](ksc::Object& o) { *count = o.get_num_materials(); });
}

int ksl_object_get_material(int id, unsigned index, int* material_id) {
    if (!material_id) return 0;
    return with_object(id, [&](ksc::Object& o) {
        // Valid indices run from 0 to the count minus 1. With two materials, index 2 leaves
        // *material_id as it was while the call still answers 1, so callers should compare with
        // ksl_object_get_num_materials or preset the variable.
        if (index < o.get_num_materials()) *material_id = o.get_material_by_index(index)->getid();
    });
}

int ksl_object_add_material(int id, int material_id) {
    return with_object(id, [&](ksc::Object& o) {
        // The answer tells whether the object was found. A material id that material_by_id turns
        // down leaves the object's materials as they are and does not change that answer.
        if (ksc::Material* material = material_by_id(material_id)) o.add_material(material, nullptr);
    });
}

int ksl_object_remove_material(int id, int material_id) {
    return with_object(id, [&](ksc::Object& o) {
        // The material is resolved through the manager before it is taken off the object, so its
        // id must still be known there when this is called.
        if (ksc::Material* material = material_by_id(material_id)) o.remove_material(material, nullptr);
    });
}

int ksl_object_remove_all_materials(int id) {
    return with_object(id, [](ksc::Object& o) { o.remove_all_materials(nullptr, nullptr); });
}
