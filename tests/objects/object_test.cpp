/*
 * Exercises ksc::Object on the CPU: default state, absolute transforms, plane and axis queries,
 * material and program references, state propagation, subtree counts, boxes and texture loading
 * counters, and ends with reads from several threads. Most tests build a small tree, make one
 * change and compare the result with values worked out by hand or with a reference count. Trees
 * made of stack nodes are unlinked before the nodes leave scope, while trees on the heap are
 * released through their root. Calls whose answers depend on earlier calls, such as reference
 * counts and the transform modes that bake, must stay in the order written.
 */
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "objects/ksc_object.h"
#include "geometry/ksc_vertex.h"
#include "kstest_log.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

using kstest::Vec4Near;

namespace {

// A drawable stand-in: fixed vertex and face counts and a local box.
class CountingObject : public ksc::Object {
public:
    // The vertex count also sets the half width of the box, so objects with different counts can
    // be told apart after a merge.
    CountingObject(int vertices, int faces) : _vertices(vertices), _faces(faces) {}
    int get_num_vertices(ksc::Node*) override { return _vertices; }
    int get_num_faces(ksc::Node*) override { return _faces; }
    // Spans -n to n in x for n vertices and -1 to 1 in y and z. With 7 vertices the box runs from
    // (-7, -1, -1) to (7, 1, 1).
    bool _bounding_volume_compute() override {
        bounding_volume_set_aabb_min(ksc::vec4(-1.0f * _vertices, -1, -1, 1));
        bounding_volume_set_aabb_max(ksc::vec4(1.0f * _vertices, 1, 1, 1));
        return true;
    }

private:
    int _vertices, _faces;
};

// Reads the translation from elements 12 to 14, where the column-major matrix keeps it, and sets w
// to 1 so the result can go to Vec4Near.
ksc::vec4 origin_of(const ksc::mat4& m) {
    return ksc::vec4(m.m[12], m.m[13], m.m[14], 1.0f);
}

} // namespace

TEST(Object, TypeAndDefaults) {
    ksc::Object o;
    EXPECT_EQ(ksc::NODE_TYPE_OBJECT, o.get_type());
    EXPECT_TRUE(o.is_type_of(ksc::NODE_TYPE_NODE));
    EXPECT_TRUE(o.get_use_generic_vertex_attribs_state());
    EXPECT_FALSE(o.get_use_fixed_mvp_matrices_state());
    EXPECT_FALSE(o.get_display_grid_state());
    EXPECT_FALSE(o.get_display_tripod_state());
    // A tolerance of 0 asks for the exact value.
    EXPECT_TRUE(Vec4Near(o.get_tripod_size(), 2, 2, 2, 1, 0.0f));
    EXPECT_TRUE(o.get_build_state());
    EXPECT_TRUE(o.get_send_camera_matrices_state());
    // Mode 0 multiplies the parent's matrix by the local one; the table in AbsoluteTransformModes
    // shows what the other modes give.
    EXPECT_EQ(0, o.absolute_transform_get_update_mode());
    EXPECT_EQ(nullptr, o.get_gpu_program());
    EXPECT_EQ(-1, o.get_mega_geometry_slab_id());
    // The v2 count walks the subtree; an object with no children and no geometry adds up to 0.
    EXPECT_EQ(0, o.get_num_vertices_v2());
    // Each of the six model-view matrices must equal a default-constructed mat4 exactly.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(kstest::MatNear(ksc::mat4(), o.get_model_view_params()->matrices[i], 0.0f));
}

TEST(Object, AbsoluteTransformModes) {
    // Parent at (10, 0, 0) turned 90 degrees about Z, child at (1, 0, 0): where is the child's origin
    // after one call and after a second one?
    struct Case {
        int mode;
        // The child's origin after the first query and after the second. They differ just in modes
        // 3 and 4, which rewrite the child's own transform. In mode 4 the first query turns (1, 0,
        // 0) into (0, 1, 0) and adds (10, 0, 0), giving (10, 1, 0); the second turns that into
        // (-1, 10, 0) and adds (10, 0, 0), giving (9, 10, 0). Mode 3 first subtracts the position,
        // (-9, 0, 0), then turns back by 90 degrees, giving (0, 9, 0).
        ksc::vec4 first, second;
    } cases[] = {
        {0, {10, 1, 0, 1}, {10, 1, 0, 1}}, // parent·local
        {1, {11, 0, 0, 1}, {11, 0, 0, 1}}, // local·parent
        {2, {10, 0, 0, 1}, {10, 0, 0, 1}}, // the root's own transform
        {3, {0, 9, 0, 1}, {9, 10, 0, 1}},  // inverse(parent) baked into the child each call
        {4, {10, 1, 0, 1}, {9, 10, 0, 1}}, // parent baked into the child each call
        {7, {1, 0, 0, 1}, {1, 0, 0, 1}},   // unknown: the local transform alone
    };
    ksc::quat turn;
    turn.from_axis_angle(90, 0, 0, 1, true);
    for (const Case& k : cases) {
        // Puts the mode into any failure message, since the same assertions run for each row.
        SCOPED_TRACE(k.mode);
        // Fresh objects for each row: a baking mode leaves the child changed, which would spoil
        // the next row.
        ksc::Object parent, child;
        parent.add_child(&child);
        parent.set_position(10, 0, 0);
        parent.set_orientation(turn);
        child.set_position(1, 0, 0);
        // The mode is set on the child, the object that is queried; the parent keeps its default.
        child.absolute_transform_set_update_mode(k.mode);
        // This is the first query and the next assertion is the second. Another absolute query
        // added between them would bake once more and shift the expected values of modes 3 and 4.
        EXPECT_TRUE(Vec4Near(child.get_absolute_position(), k.first.x, k.first.y, k.first.z, 1, 1e-4f));
        EXPECT_TRUE(Vec4Near(origin_of(child.get_absolute_transform()), k.second.x, k.second.y, k.second.z, 1,
                             1e-4f));
        if (k.mode == 4) { // the child's own frame now holds the baked position
            EXPECT_TRUE(Vec4Near(child.get_position(), 9, 10, 0, 1, 1e-4f));
        }

        // Without a parent there is nothing to combine, so each mode in the table must give back
        // the local transform bit for bit in value, hence the tolerance of 0.
        ksc::Object lone;
        lone.set_position(3, 4, 5);
        lone.absolute_transform_set_update_mode(k.mode);
        EXPECT_TRUE(kstest::MatNear(lone.get_transform(), lone.get_absolute_transform(), 0.0f));
        // Unlinks the stack child before both objects go out of scope at the end of the pass.
        parent.clear_children_list();
    }
}

// The plain node between root and parent adds no transform but must not end the walk upwards: x is
// 10 + 1 = 11 from parent and child, and z is 5 from the root.
TEST(Object, AbsoluteTransformThroughAChain) {
    ksc::Object root, parent, child;
    ksc::Node plain; // not an object: passed through
    root.add_child(&plain);
    plain.add_child(&parent);
    parent.add_child(&child);
    root.set_position(0, 0, 5);
    parent.set_position(10, 0, 0);
    child.set_position(1, 0, 0);
    EXPECT_TRUE(Vec4Near(child.get_absolute_position(), 11, 0, 5, 1, 0.0f));
    // The two pointer getters must show the same matrix: element 12 is the x translation and
    // element 14 the z translation.
    EXPECT_EQ(11.0f, child.get_absolute_transform_float_ptr()[12]);
    EXPECT_EQ(5.0f, child.get_absolute_transform_mat4_ptr()->m[14]);
    // Each node holds its own list of children, so each link is cleared separately.
    root.clear_children_list();
    plain.clear_children_list();
    parent.clear_children_list();
}

TEST(Object, OrientationQueriesAndPlane) {
    ksc::Object o;
    o.set_position(0, 5, 0);
    float p[4];
    // The plane's normal is the object's Y axis and its last term is minus the dot product of
    // normal and position. At (0, 5, 0) without a turn that gives (0, 1, 0, -5).
    o.get_plane_equation(p);
    EXPECT_TRUE(Vec4Near(ksc::vec4(p[0], p[1], p[2], p[3]), 0, 1, 0, -5));
    // A null array has to be tolerated.
    o.get_plane_equation(nullptr);

    // Turned 90 degrees about X and placed at (0, 0, 3): its Y axis is +Z.
    ksc::Object turned;
    ksc::quat q;
    q.from_axis_angle(90, 1, 0, 0, true);
    turned.set_orientation(q);
    turned.set_position(0, 0, 3);
    float a, b, c, d;
    // The overload with four pointers follows the same rule: the normal is (0, 0, 1) and the last
    // term is -(1 * 3) = -3.
    turned.get_plane_equation(&a, &b, &c, &d);
    EXPECT_TRUE(Vec4Near(ksc::vec4(a, b, c, d), 0, 0, 1, -3));

    float x[3], y[3], z[3];
    // Null may be passed for an axis the caller does not want.
    turned.get_absolute_orientation_vectors_v2(x, y, nullptr);
    // The getters write three floats, so the w of 1 is supplied here just to use Vec4Near.
    EXPECT_TRUE(Vec4Near(ksc::vec4(y[0], y[1], y[2], 1), 0, 0, 1, 1));
    turned.get_orientation_vectors_v2(nullptr, nullptr, z);
    // The same turn that takes Y to +Z takes Z to -Y.
    EXPECT_TRUE(Vec4Near(ksc::vec4(z[0], z[1], z[2], 1), 0, -1, 0, 1));
    float ex = 0, ey = 0, ez = 0;
    // The angle getters accept null for unwanted angles in the same way.
    turned.get_absolute_orientation_euler_angles(&ex, nullptr, nullptr);
    turned.get_orientation_euler_angles(nullptr, &ey, &ez);
    // 90 degrees is pi / 2. The absolute value lets either sign of the angle pass.
    EXPECT_NEAR(1.5707963f, std::fabs(ex), 1e-4f); // radians
    ksc::quat abs_q;
    // With no parent, the absolute orientation must equal the one that was set.
    turned.get_absolute_orientation(abs_q);
    EXPECT_TRUE(kstest::QuatNear(abs_q, q.x, q.y, q.z, q.w, 1e-5f));
}

TEST(Object, MaterialsAreShared) {
    ksc::MaterialMgr* mgr = ksc::MaterialMgr::get();
    ksc::Material* m = mgr->create_material("shared");
    // Kept because the material may be gone by the end of the test, when the manager can still be
    // asked about the id.
    const int id = m->get_id();
    ksc::Object* a = new ksc::Object;
    ksc::Object* b = new ksc::Object;

    // A null material is refused and takes no entry.
    EXPECT_FALSE(a->add_material(nullptr));
    EXPECT_TRUE(a->add_material(m));
    EXPECT_TRUE(a->add_material(m)); // one entry, one reference
    EXPECT_TRUE(b->add_material(m));
    EXPECT_EQ(1u, a->get_num_materials());
    // One reference left by create_material, one from a and one from b. The second add to a did
    // not count.
    EXPECT_EQ(3, m->get_ref());
    EXPECT_EQ(m, a->get_material(id));
    EXPECT_EQ(m, a->get_material_by_index(0));
    // An index equal to the number of materials is already out of range and gives null.
    EXPECT_EQ(nullptr, a->get_material_by_index(1));

    // Releasing a also gives back its reference on the material, so the count goes from 3 to 2.
    EXPECT_EQ(0, a->release(nullptr));
    EXPECT_TRUE(mgr->has_resource(id)); // b still holds it
    EXPECT_EQ(2, m->get_ref());
    EXPECT_EQ(0, b->release(nullptr)); // the last user: the manager lets it go
    EXPECT_FALSE(mgr->has_resource(id));
}

TEST(Object, MaterialNeverListedByTheManager) {
    // Built by hand and shared by two objects: the first object letting go must not destroy it.
    ksc::Material* m = new ksc::Material;
    // Neither object is on the heap and the manager does not know m, so the material's life hangs
    // on the references of a and b alone.
    ksc::Object a, b;
    a.add_material(m);
    b.add_material(m);
    EXPECT_TRUE(a.remove_material(m));
    // A second remove finds no entry and must not lower the count again, or b would be left
    // holding a destroyed material.
    EXPECT_FALSE(a.remove_material(m));
    EXPECT_EQ(1, m->get_ref());
    EXPECT_EQ(0.9f, m->get_diffuse().x); // still alive (ASan would object otherwise)
    // Drops the last reference. The test does not delete m itself.
    EXPECT_TRUE(b.remove_material(m));
}

TEST(Object, MaterialLookupAndKill) {
    ksc::MaterialMgr* mgr = ksc::MaterialMgr::get();
    // Long enough to run past the part of a name that the lookup compares.
    std::string long_name(200, 'n');
    ksc::Material* m = mgr->create_material(long_name.c_str());
    const int id = m->get_id();
    ksc::Object* o = new ksc::Object;
    o->add_material(m);
    // Raises the count above what the object and the manager hold, so that kill meets a material
    // still in use elsewhere.
    m->add_ref(); // somebody else holds it too

    // Agrees with the stored name in the first 127 characters and differs after them, yet must
    // match. The 100-character prefix below must not, because it ends while the stored name goes
    // on.
    std::string same_start = long_name.substr(0, 127) + "different tail";
    EXPECT_EQ(m, o->get_material_by_name(same_start.c_str()));
    EXPECT_EQ(nullptr, o->get_material_by_name(long_name.substr(0, 100).c_str()));
    EXPECT_EQ(nullptr, o->get_material_by_name(nullptr));
    // The offset is passed on to the materials the object holds, which is why it is read back from
    // m.
    o->set_all_materials_texture_unit_offset(3);
    EXPECT_EQ(3u, m->get_texture_unit_offset());

    // kill destroys the materials whoever shares them.
    o->kill(nullptr);
    EXPECT_FALSE(mgr->has_resource(id));
}

TEST(Object, GpuProgramReference) {
    ksc::GpuProgram* p = new ksc::GpuProgram;
    ksc::GpuProgram* q = new ksc::GpuProgram;
    // These holds keep p and q alive when the objects let go, so their counts can still be read. A
    // new program starts at 0, so each now stands at 1.
    p->add_ref(); // the test's own hold on each
    q->add_ref();
    ksc::Object* o = new ksc::Object;
    o->set_gpu_program(p);
    // Setting the program already in place must not add a second reference: 1 from the test plus 1
    // from the object stays 2.
    o->set_gpu_program(p);
    EXPECT_EQ(2, p->get_ref());
    // Swapping gives back the old program and takes the new one: p falls to 1 and q rises to 2.
    o->set_gpu_program(q);
    EXPECT_EQ(1, p->get_ref());
    EXPECT_EQ(2, q->get_ref());
    o->set_gpu_program(nullptr);
    EXPECT_EQ(1, q->get_ref());
    EXPECT_EQ(nullptr, o->get_gpu_program());

    // The object's last release gives the program back as well.
    o->set_gpu_program(q);
    EXPECT_EQ(0, o->release(nullptr));
    EXPECT_EQ(1, q->get_ref());

    // Propagation to the object children of the node given.
    ksc::Object* parent = new ksc::Object;
    ksc::Object* child = new ksc::Object;
    parent->add_child(child);
    // Passing the object itself as the node also reaches its object children, so p counts the
    // test, the parent and the child: 3.
    parent->set_gpu_program(p, parent);
    EXPECT_EQ(p, child->get_gpu_program());
    EXPECT_EQ(3, p->get_ref());
    // Releasing the parent takes the child with it, and both references on p go: 3 - 2 = 1.
    EXPECT_EQ(0, parent->release(nullptr));
    EXPECT_EQ(1, p->get_ref());
    // Gives back the test's own holds, the last ones left.
    EXPECT_EQ(0, p->release(nullptr));
    EXPECT_EQ(0, q->release(nullptr));
}

TEST(Object, StatePropagation) {
    struct Case {
        const char* what;
        // Plain function pointers are enough, since lambdas without captures convert to them. Each
        // row pairs a setter, which takes the node to spread from, with the getter that shows its
        // effect.
        void (*set)(ksc::Object*, ksc::Node*);
        bool (*get)(const ksc::Object*);
    } cases[] = {
        {"tripod", [](ksc::Object* o, ksc::Node* n) { o->set_display_tripod_state(true, n); },
         [](const ksc::Object* o) { return o->get_display_tripod_state(); }},
        {"grid", [](ksc::Object* o, ksc::Node* n) { o->set_display_grid_state(true, n); },
         [](const ksc::Object* o) { return o->get_display_grid_state(); }},
        {"fixed mvp", [](ksc::Object* o, ksc::Node* n) { o->set_use_fixed_mvp_matrices_state(true, n); },
         [](const ksc::Object* o) { return o->get_use_fixed_mvp_matrices_state(); }},
        {"gl2 arrays", [](ksc::Object* o, ksc::Node* n) { o->set_use_gl2_vertex_array_state(true, n); },
         [](const ksc::Object* o) { return o->get_use_gl2_vertex_array_state(); }},
        {"gl 2/3 states", [](ksc::Object* o, ksc::Node* n) { o->set_opengl_2_3_rendering_states(true, n); },
         [](const ksc::Object* o) {
             // This setter changes two states, so the getter is true when both have flipped. With
             // the defaults, generic attributes on and fixed matrices off, it is false.
             return !o->get_use_generic_vertex_attribs_state() && o->get_use_fixed_mvp_matrices_state();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // Builds root > child > grandchild next to root > plain > behind_plain, so one call on the
        // root tests both depth and the stop at a plain node.
        ksc::Object root, child, grandchild, behind_plain;
        ksc::Node plain;
        root.add_child(&child);
        child.add_child(&grandchild);
        root.add_child(&plain);
        plain.add_child(&behind_plain);

        k.set(&root, nullptr); // only the object called
        EXPECT_TRUE(k.get(&root));
        EXPECT_FALSE(k.get(&child));
        // Naming the object itself as the node spreads the state down through its object children.
        k.set(&root, &root); // its object subtree
        EXPECT_TRUE(k.get(&child));
        EXPECT_TRUE(k.get(&grandchild));
        // Unlike the absolute transform, which passes through a plain node, the spreading of
        // states stops there.
        EXPECT_FALSE(k.get(&behind_plain)); // below a node that is no object
        root.clear_children_list();
        child.clear_children_list();
        plain.clear_children_list();
    }

    ksc::Object o;
    // Turning generic attributes off switches on both the fixed matrices and the GL2 arrays.
    o.set_use_generic_vertex_attribs_state(false);
    EXPECT_TRUE(o.get_use_fixed_mvp_matrices_state());
    EXPECT_TRUE(o.get_use_gl2_vertex_array_state());
    o.set_tripod_size(1, 2, 3);
    EXPECT_TRUE(Vec4Near(o.get_tripod_size(), 1, 2, 3, 1, 0.0f));
}

TEST(Object, SubtreeCountsAndBoundingVolume) {
    ksc::Object* root = new ksc::Object;
    CountingObject* a = new CountingObject(3, 1);
    CountingObject* b = new CountingObject(5, 2);
    CountingObject* under_b = new CountingObject(7, 4);
    root->add_child(a);
    root->add_child(b);
    b->add_child(under_b);
    // 3 + 5 + 7 vertices and 1 + 2 + 4 faces; the root adds none of its own.
    EXPECT_EQ(15, root->get_num_vertices_v2());
    EXPECT_EQ(7, root->get_num_faces_v2());
    // The root's own 0 plus the 7 of under_b. The 5 vertices of b itself are not counted.
    EXPECT_EQ(7, root->get_num_vertices_v2(b)); // this object's own, plus the subtrees below b
    EXPECT_EQ(0, root->get_num_vertices());
    // A plain object has no vertex to point at, so this getter gives null, while the one below
    // answers with a default vertex.
    EXPECT_EQ(nullptr, root->get_vertex(0));
    const ksc::Vertex empty = root->get_vertex_v2(3);
    EXPECT_TRUE(kstest::Vec4Near(empty.position, 0, 0, 0, 1));
    EXPECT_TRUE(kstest::Vec4Near(empty.normal, 0, 0, 0, 1));
    EXPECT_TRUE(kstest::Vec4Near(empty.color, 0, 0, 0, 1));

    // build runs bounding_volume_update(true): the children's local boxes merge into the parent's.
    root->set_position(100, 0, 0);
    root->build();
    // The widest box comes from under_b, two levels down: of the half widths 3, 5 and 7, the 7
    // must reach the root through b.
    EXPECT_TRUE(Vec4Near(root->get_bounding_box_min(), -7, -1, -1, 1, 0.0f));
    EXPECT_TRUE(Vec4Near(root->get_bounding_box_max(), 7, 1, 1, 1, 0.0f));
    EXPECT_TRUE(Vec4Near(root->get_absolute_bounding_box_min(), 93, -1, -1, 1, 1e-4f));
    EXPECT_FALSE(root->bounding_volume_is_dirty());
    EXPECT_EQ(0, root->release(nullptr));
}

TEST(Object, ProgressiveLoadingCounters) {
    // Has to exist before the loading calls, because the failure message is counted from it.
    kstest::LogCapture log;
    ksc::Object o;
    // With no materials there is nothing to count and nothing to load.
    EXPECT_EQ(0, o.async_texture_loading_reset_counters());
    EXPECT_EQ(0, o.async_texture_loading_process_next_texture(nullptr, nullptr, ksc::PIXEL_FORMAT_RGBA_U8));

    // A material without names in front of one with a name: the first call goes to the name.
    ksc::Material* plain = new ksc::Material;
    ksc::Material* textured = new ksc::Material;
    textured->set_name("textured");
    // A path that does not exist makes the load fail in a predictable way, so the test needs no
    // image file.
    textured->async_loading_add_texture_filename("/nonexistent/dir/missing.png");
    o.add_material(plain);
    o.add_material(textured);
    // Counts the names waiting in the object's materials: none in plain, one in textured.
    EXPECT_EQ(1, o.async_texture_loading_reset_counters());
    // Returns 0 because the file could not be loaded; the log line shows that the attempt skipped
    // plain and reached textured.
    EXPECT_EQ(0, o.async_texture_loading_process_next_texture(nullptr, nullptr, ksc::PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(1, log.count("Material textured: texture 0 (/nonexistent/dir/missing.png) loading FAILED."));
    EXPECT_EQ(1, textured->async_loading_get_texture_counter()); // a failed name stays pending

    // Loading all at once empties every list, whatever failed.
    EXPECT_EQ(
        0, o.async_texture_loading_process_all_materials(nullptr, nullptr, ksc::PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_EQ(0u, textured->async_loading_get_num_texture_filenames());
    o.remove_material(plain);
    o.remove_material(textured);
}

namespace {

// Compares bytes rather than using a tolerance, so a matrix mixed from two frames cannot pass as
// nearly equal.
bool same_matrix(const ksc::mat4& a, const ksc::mat4& b) {
    return memcmp(a.m, b.m, sizeof(a.m)) == 0;
}

// One whole frame of an object, set by one call.
struct FrameState {
    // A std::function rather than a function pointer, because some of the lambdas capture the
    // test's matrices and quaternions by reference; those locals outlive the table.
    std::function<void(ksc::Object&)> set;
};

} // namespace

// Windows share objects: one window turns an object (each turn one call) while the others read its
// local and absolute matrices from their own threads. Every matrix read is one that a turn left,
// never parts of two.
TEST(ObjectFrame, ReadersOnOtherThreadsSeeWholeFramesWhileOneThreadTurnsIt) {
    ksc::quat qa, qb;
    qa.from_euler(30.0f, 10.0f, 0.0f);
    qb.from_euler(-75.0f, 0.0f, 40.0f);
    ksc::mat4 ma, mb;
    ma.init_translate(1.0f, 2.0f, 3.0f);
    mb.from_quat(qb);
    // Makes mb differ from ma in both turn and translation, so a mix of the two matches neither.
    mb.m[12] = -4.0f;
    const struct Case {
        const char* what;
        FrameState a, b;
    } cases[] = {
        {"orientations turned on a fixed position",
         {[&](ksc::Object& o) { o.set_orientation(qa); }},
         {[&](ksc::Object& o) { o.set_orientation(qb); }}},
        {"whole transforms set", {[&](ksc::Object& o) { o.set_transform(ma); }}, {[&](ksc::Object& o) {
             o.set_transform(mb);
         }}},
        {"Euler angles turned",
         {[](ksc::Object& o) { o.set_orientation_euler_xyz(10.0f, 20.0f, 30.0f); }},
         {[](ksc::Object& o) { o.set_orientation_euler_xyz(-50.0f, 5.0f, 80.0f); }}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The matrices each state gives, worked out on objects no other thread touches.
        ksc::Object ref_a, ref_b, ref_child;
        // The same starting position as the object turned below: setting an orientation leaves the
        // position in place, so the reference matrices must include it.
        ref_a.set_position(0.5f, -1.0f, 2.0f);
        ref_b.set_position(0.5f, -1.0f, 2.0f);
        c.a.set(ref_a);
        c.b.set(ref_b);
        ref_child.set_position(0.0f, 3.0f, 0.0f);
        ref_child.set_scale(2.0f, 2.0f, 2.0f);
        const ksc::mat4 local[2] = {ref_a.get_transform(), ref_b.get_transform()};
        const ksc::mat4 child_local = ref_child.get_transform();
        // Parent times local, as in mode 0. Using the same operator on the same inputs is what
        // lets the comparison be exact to the bit.
        const ksc::mat4 absolute[2] = {local[0] * child_local, local[1] * child_local};
        // If both states gave the same matrix, a mixed read could not be noticed and the test
        // would prove nothing.
        ASSERT_FALSE(same_matrix(local[0], local[1]));

        ksc::Object turned, child;
        turned.set_position(0.5f, -1.0f, 2.0f);
        // Starts in state a, so a reader that runs before the first turn already finds one of the
        // two expected matrices.
        c.a.set(turned);
        child.set_position(0.0f, 3.0f, 0.0f);
        child.set_scale(2.0f, 2.0f, 2.0f);
        turned.add_child(&child);
        // Checks on a single thread that the object yields the reference bits, so that a mismatch
        // counted later can be put down to the threads.
        ASSERT_TRUE(same_matrix(child.get_absolute_transform(), absolute[0]));

        std::atomic<bool> done{false};
        std::atomic<int> torn{0}, reads{0};
        auto reader = [&] {
            while (!done) {
                // Takes one copy and compares it with both states. Reading again for the second
                // comparison could return a different frame.
                const ksc::mat4 m = turned.get_transform();
                if (!same_matrix(m, local[0]) && !same_matrix(m, local[1])) ++torn;
                const ksc::mat4 a = child.get_absolute_transform();
                // The child itself does not change, so its absolute matrix can take just two
                // values, one for each state of its parent.
                if (!same_matrix(a, absolute[0]) && !same_matrix(a, absolute[1])) ++torn;
                ++reads;
            }
        };
        std::thread r1(reader), r2(reader);
        // Makes at least 20000 turns and goes on until the readers have finished 1000 passes
        // between them, so threads that start slowly still overlap with the writes. The first turn
        // sets state b, as the object starts in a.
        for (int i = 0; i < 20000 || reads < 1000; ++i)
            (i % 2 ? c.a : c.b).set(turned);
        // Has to come before the joins, because the readers loop until they see it.
        done = true;
        r1.join();
        r2.join();
        // The link may be changed now that no reader is running.
        turned.remove_child(&child);
        EXPECT_EQ(0, torn.load()) << "of " << reads.load() << " reads";
    }
}
