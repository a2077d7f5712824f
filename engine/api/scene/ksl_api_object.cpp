// Object calls of placement, orientation, scale and bounding volume.
#include "api/scene/ksl_api_object.h"

#include "api/scene/ksl_api_object_lookup.h"
#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"

#include "base/ksc_mat4.h"
#include "base/ksc_quat.h"
#include "base/ksc_tripod.h"
#include "base/ksc_vec.h"

#include <cmath>

using ksl::api::with_object;
using ksl::api::with_object_handle;

namespace {

// Each output is tested by itself, so a caller may pass null for a component it doesn't want and
// still get the others. The w of the vector is dropped.
void write3(const ksc::vec4& v, float* x, float* y, float* z) {
    if (x) *x = v.x;
    if (y) *y = v.y;
    if (z) *z = v.z;
}

// The array form needs room for three floats. The null test comes first because the addresses of
// elements 1 and 2 would not be null for a null array, so the tests in the other overload would
// not catch it.
void write3(const ksc::vec4& v, float* out) {
    if (out) write3(v, &out[0], &out[1], &out[2]);
}

// Euler angles from the core into outputs that may be null.
void write_euler(ksc::Object& object, bool absolute, float* x, float* y, float* z) {
    // The core writes into this local array, so it never sees the caller's pointers, and a null
    // among them is sorted out afterwards by write3.
    float angles[3] = {};
    if (absolute)
        object.get_absolute_orientation_euler_angles(&angles[0], &angles[1], &angles[2]);
    else
        object.get_orientation_euler_angles(&angles[0], &angles[1], &angles[2]);
    write3(ksc::vec4(angles[0], angles[1], angles[2], 0.0f), x, y, z);
}

// Each axis goes to its own array of three floats, and an array passed as null is left out without
// affecting the other two.
void write_axes(ksc::Object& object, bool absolute, float* x_axis, float* y_axis, float* z_axis) {
    ksc::vec4 axes[3];
    if (absolute)
        object.get_absolute_orientation_vectors(&axes[0], &axes[1], &axes[2]);
    else
        object.get_orientation_vectors(&axes[0], &axes[1], &axes[2]);
    write3(axes[0], x_axis);
    write3(axes[1], y_axis);
    write3(axes[2], z_axis);
}

// Size, centre and radius of the local or the absolute bounding volume; each output may be null.
int write_volume(int id, bool absolute, float* size, float* center, float* radius) {
    // Null outputs are skipped, not treated as an error, so the result depends on finding the
    // object and not on how many outputs were given.
    return with_object(id, [&](ksc::Object& o) {
        write3(absolute ? o.get_absolute_bounding_box_size() : o.get_bounding_box_size(), size);
        write3(absolute ? o.get_absolute_bounding_volume_center() : o.get_bounding_volume_center(), center);
        if (radius)
            *radius = absolute ? o.get_absolute_bounding_sphere_radius() : o.get_bounding_sphere_radius();
    });
}

// The 16 floats become the local transform while the parts (position, orientation) stay those of
// the matrix before the call, with scale 1: a later change of a part rebuilds from them.
void set_local_transform(ksc::Object& o, const float* m) {
    // This has to be a copy taken before set_transform_v2 replaces the matrix, since both the old
    // position and the old orientation are read from it.
    const ksc::mat4 before = o.get_transform();
    ksc::quat orientation;
    before.to_quat(orientation);
    // Elements 12 to 14 hold the translation of a column-major matrix. If the old matrix sits at
    // (1, 2, 3) and the new one at (9, 9, 9), the transform moves to (9, 9, 9) while the position
    // part handed over is (1, 2, 3).
    o.set_transform_v2(ksc::mat4(m), ksc::vec4(before.m[12], before.m[13], before.m[14], 1.0f), orientation);
}

} // namespace

int ksl_object_create(int* id) {
    if (!id) return 0;
    // The node is made for window 0. The id is written only through created(), so a failed
    // creation returns 0 from here and leaves the caller's variable untouched.
    ksl::SceneNodeObject* node = ksl::api::create_node(0, false, [](ksl::CoreServices* engine) {
        return engine->_scene_graph_create_default_node_object(nullptr);
    });
    return node ? ksl::api::created(node, id) : 0;
}

int ksl_object_copy_transform(int destination_id, int source_id) {
    ksc::Object* source = ksl::api::object_by_id(0, source_id);
    if (!source) return 0;
    // Held by value, so the numbers stay fixed while the destination is rewritten, even when both
    // ids name the same object.
    const ksc::mat4 m = source->get_transform();
    return with_object(destination_id, [&](ksc::Object& o) { set_local_transform(o, m.m); });
}

int KSL_C_Object_Set_Position(int id, float x, float y, float z) {
    return with_object(id, [&](ksc::Object& o) { o.set_position(x, y, z); });
}

int KSL_C_Object_Set_Position_ptr(void* object, float x, float y, float z) {
    return with_object_handle(object, [&](ksc::Object& o) { o.set_position(x, y, z); });
}

int ksl_object_get_position(int id, float* x, float* y, float* z) {
    // A null among x, y and z is accepted here and skipped by write3, while the handle form below
    // returns 0 for it.
    return with_object(id, [&](ksc::Object& o) { write3(o.get_position(), x, y, z); });
}

int ksl_object_get_position_ptr(void* object, float* x, float* y, float* z) {
    if (!x || !y || !z) return 0;
    return with_object_handle(object, [&](ksc::Object& o) { write3(o.get_position(), x, y, z); });
}

int ksl_object_get_absolute_position(int id, float* x, float* y, float* z) {
    return with_object(id, [&](ksc::Object& o) { write3(o.get_absolute_position(), x, y, z); });
}

int ksl_object_get_absolute_position_ptr(void* object, float* x, float* y, float* z) {
    // All three outputs are required and tested before the handle is looked at, unlike in the
    // by-id form above.
    if (!x || !y || !z) return 0;
    return with_object_handle(object, [&](ksc::Object& o) { write3(o.get_absolute_position(), x, y, z); });
}

int ksl_object_set_absolute_transform_update_mode(int id, int mode) {
    return with_object(id, [&](ksc::Object& o) { o.absolute_transform_set_update_mode(mode); });
}

int ksl_object_set_transform(int id, const float* m) {
    if (!m) return 0;
    return with_object(id, [&](ksc::Object& o) { set_local_transform(o, m); });
}

int ksl_object_get_transform(int id, float* m) {
    if (!m) return 0;
    return with_object(id, [&](ksc::Object& o) {
        // The reference is only read inside this lambda. The caller gets its own 16 floats, so
        // later changes to the object don't reach them.
        const ksc::mat4& local = o.get_transform();
        for (int i = 0; i < 16; ++i)
            m[i] = local.m[i];
    });
}

int ksl_object_set_transform_order(int id, int order) {
    // The order is kept by the object's tripod, not by the object itself, and the number is cast
    // without a range check.
    return with_object(
        id, [&](ksc::Object& o) { o.get_tripod()->set_transform_order(ksc::TRANSFORM_ORDER(order)); });
}

int ksl_object_set_orientation(int id, float x, float y, float z, float w) {
    // The quaternion is handed over as given, with no normalizing here, so a caller that wants a
    // pure rotation passes one of unit length.
    return with_object(id, [&](ksc::Object& o) { o.set_orientation(ksc::quat(x, y, z, w)); });
}

int ksl_object_rotate(int id, float x, float y, float z, float w, int mode) {
    return with_object(id, [&](ksc::Object& o) { o.rotate(ksc::quat(x, y, z, w), mode); });
}

int ksl_object_set_orientation_v2(int id, float x1, float y1, float z1, float x2, float y2, float z2) {
    return with_object(id, [&](ksc::Object& o) {
        ksc::quat q;
        // Opposite directions give a half turn about an axis perpendicular to the first.
        q.from_vector_rotation(ksc::vec4(x1, y1, z1, 0.0f), ksc::vec4(x2, y2, z2, 0.0f));
        // Brings the quaternion to unit length before it replaces the old orientation. Turning (1,
        // 0, 0) onto (0, 1, 0) is a quarter turn about z, which gives about (0, 0, 0.707, 0.707).
        q.normalize();
        o.set_orientation(q);
    });
}

// The angles go in as degrees, but the Euler getters answer in radians: a pitch of 30 with no yaw
// or roll reads back as about 0.52, so a value read can't be passed straight back.
int KSL_C_Object_Set_Orientation_Euler(int id, float pitch, float yaw, float roll) {
    return with_object(id, [&](ksc::Object& o) { o.set_orientation_euler_xyz(pitch, yaw, roll); });
}

int KSL_C_Object_Set_Orientation_Euler_ptr(void* object, float pitch, float yaw, float roll) {
    return with_object_handle(object, [&](ksc::Object& o) { o.set_orientation_euler_xyz(pitch, yaw, roll); });
}

int ksl_object_get_orientation(int id, float* x, float* y, float* z, float* w) {
    return with_object(id, [&](ksc::Object& o) {
        const ksc::quat q = o.get_orientation();
        // The vec4 only carries x, y and z through write3 for its null tests. The quaternion's w
        // needs its own test on the next line.
        write3(ksc::vec4(q.x, q.y, q.z, 0.0f), x, y, z);
        if (w) *w = q.w;
    });
}

int ksl_object_get_orientation_euler_angles(int id, float* x, float* y, float* z) {
    return with_object(id, [&](ksc::Object& o) { write_euler(o, false, x, y, z); });
}

int ksl_object_get_absolute_orientation_euler_angles(int id, float* x, float* y, float* z) {
    return with_object(id, [&](ksc::Object& o) { write_euler(o, true, x, y, z); });
}

int ksl_object_get_absolute_orientation(int id, float* q) {
    // Unlike the local getter with its four separate outputs, this one fills a single array, which
    // must hold four floats in the order x, y, z, w.
    if (!q) return 0;
    return with_object(id, [&](ksc::Object& o) {
        ksc::quat absolute;
        o.get_absolute_orientation(absolute);
        q[0] = absolute.x;
        q[1] = absolute.y;
        q[2] = absolute.z;
        q[3] = absolute.w;
    });
}

int ksl_object_get_orientation_vectors(int id, float* x_axis, float* y_axis, float* z_axis) {
    return with_object(id, [&](ksc::Object& o) { write_axes(o, false, x_axis, y_axis, z_axis); });
}

int ksl_object_get_absolute_orientation_vectors(int id, float* x_axis, float* y_axis, float* z_axis) {
    return with_object(id, [&](ksc::Object& o) { write_axes(o, true, x_axis, y_axis, z_axis); });
}

int KSL_C_Object_Set_Scale(int id, float x, float y, float z) {
    return with_object(id, [&](ksc::Object& o) { o.set_scale(x, y, z); });
}

int KSL_C_Object_Set_Scale_ptr(void* object, float x, float y, float z) {
    return with_object_handle(object, [&](ksc::Object& o) { o.set_scale(x, y, z); });
}

int ksl_object_transform_update_scale(int id, float x, float y, float z) {
    return with_object(id, [&](ksc::Object& o) {
        o.get_transform(); // rebuilt first when due, so the scaling applies to the current matrix
        float* m = o.get_transform_float_ptr();
        m[0] *= x;
        m[12] *= x;
        m[5] *= y;
        m[13] *= y;
        m[10] *= z;
        m[14] *= z;
    });
}

int ksl_c_object_get_distance(int id1, int id2, float* distance) {
    ksc::Object* first = ksl::api::object_by_id(0, id1);
    ksc::Object* second = ksl::api::object_by_id(0, id2);
    if (!first || !second || !distance) return 0;
    // Copied: both references may name the same object's storage.
    const ksc::vec4 a = first->get_absolute_position();
    const ksc::vec4 b = second->get_absolute_position();
    // World positions are compared, so objects under different parents can be measured. For (1, 2,
    // 3) and (4, 6, 3) the differences are -3, -4 and 0, and the distance is 5. The same id twice
    // gives 0.
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    *distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    return 1;
}

int ksl_object_get_plane_equation(int id, float* a, float* b, float* c, float* d) {
    // The core writes through these four pointers directly, so none may be null.
    if (!a || !b || !c || !d) return 0;
    return with_object(id, [&](ksc::Object& o) { o.get_plane_equation(a, b, c, d); });
}

int ksl_object_bounding_volume_update(int id, int recompute) {
    return with_object(id, [&](ksc::Object& o) { o.bounding_volume_update(recompute != 0); });
}

int ksl_c_object_update_bounding_volume(int id) {
    // Passing 0 keeps the measured volume and only moves it, which spares the pass over the
    // vertices.
    return ksl_object_bounding_volume_update(id, 0);
}

int ksl_object_bounding_volume_set_radius(int id, float radius) {
    return with_object(id, [&](ksc::Object& o) { o.bounding_volume_set_sphere_radius(radius); });
}

int ksl_object_bounding_volume_set_aabb_min(int id, float x, float y, float z) {
    // The corner is passed as a point, with w 1. Set the other corner too if needed, then call the
    // update so that size and centre follow.
    return with_object(id, [&](ksc::Object& o) { o.bounding_volume_set_aabb_min(ksc::vec4(x, y, z, 1.0f)); });
}

int ksl_object_bounding_volume_set_aabb_max(int id, float x, float y, float z) {
    return with_object(id, [&](ksc::Object& o) { o.bounding_volume_set_aabb_max(ksc::vec4(x, y, z, 1.0f)); });
}

int ksl_object_bounding_volume_get_center_radius(int id, float* out) {
    if (!out) return 0;
    return with_object(id, [&](ksc::Object& o) {
        write3(o.get_absolute_bounding_volume_center(), out);
        // The array needs four floats: write3 fills 0 to 2 with the centre and the radius goes
        // into the fourth.
        out[3] = o.get_absolute_bounding_sphere_radius();
    });
}

int ksl_object_bounding_volume_get_size(int id, float* out) {
    if (!out) return 0;
    return with_object(id, [&](ksc::Object& o) { write3(o.get_absolute_bounding_box_size(), out); });
}

int ksl_c_object_get_bounding_volume(int id, float* size, float* center, float* radius) {
    // False picks the volume in the object's own space, and true in the next function picks the
    // one in the world, which is only as fresh as its last update.
    return write_volume(id, false, size, center, radius);
}

int ksl_c_object_get_global_bounding_volume(int id, float* size, float* center, float* radius) {
    return write_volume(id, true, size, center, radius);
}
