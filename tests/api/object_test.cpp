// kz_object and the ksl_object_* calls on a real window: placements through the parent chain in each
// mode, orientation reads, bounding volumes, flags over subtrees, counts, materials, checked handles,
// and a core box drawn through the module.
#include <gtest/gtest.h>

#include "api_core_box.h"
#include "api_harness.h"
#include "kstest_files.h"

#include "api/ksl_api_frame.h"
#include "api/scene/ksl_api_node.h"
#include "api/scene/ksl_api_object.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_kinds.h"

#include "base/ksc_global_id.h"
#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh_box.h"

#include <unistd.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

// The module class, for its listing copy.
#include "api/scene/ksl_api_object_lua.h"

namespace {

using Numbers = std::vector<double>;

// Both ways of making an object hand back its id, the form that the script calls and the
// ksl_object_* calls take alike, so a test can make an object through one layer and read it back
// through the other.
class ObjectApiTest : public kstest::ApiTest {
protected:
    int create() { return static_cast<int>(integer_of("return kz_object.create()")); }

    // The box is made with plain new and not deleted here; file_core_box takes the pointer and
    // gives the id. A failed build is reported with EXPECT because a gtest ASSERT returns without
    // a value and so cannot stand in a function that returns an int.
    int make_box() {
        auto* box = new ksc::MeshBox;
        EXPECT_EQ(1, box->build());
        return kstest::file_core_box(box);
    }

    // The size check guards the loop that indexes both lists, but an ASSERT in a helper leaves
    // only the helper: a test that goes on to index the same numbers needs its own check. The
    // tolerance is absolute, 1e-4 per value.
    static void expect_near(const Numbers& expected, const Numbers& got, const std::string& what) {
        ASSERT_EQ(expected.size(), got.size()) << what;
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(expected[i], got[i], 1e-4) << what << " [" << i << "]";
    }
};

TEST_F(ObjectApiTest, ListingHasSixtyOneNamesAndOneHundredEightEntries) {
    // The table has 108 entries while the listing prints 61 lines, so the two counts are held
    // apart: a new entry changes the first, and the second only if it is listed too. The script
    // assert at the end fails the run if one of its three names is nil.
    EXPECT_EQ(108u, ksl::LuaLibKslObject::_num_lua_funcs);
    log.clear();
    ksl::LuaLibKslObject::dump_functions("kz_", "object", 0);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(61u, lines.size());
    EXPECT_EQ("kz_object.add_material\n", lines.front());
    EXPECT_EQ("kz_object.update_automatic_uniforms\n", lines.back());
    EXPECT_TRUE(run(
        "assert(kz_object.setpos and kz_object.use_gl2_vertex_array_ptr and kz_object.upload_to_renderer)"))
        << error;
}

// Once the ids are spent a creation answers 0, the failure scripts check for, and keeps nothing:
// a script that makes and kills objects in a loop gets no negative id, no id of a live object and
// no object it cannot kill. The id counter is moved near the end of its range and back.
TEST_F(ObjectApiTest, OnceTheIdsAreSpentACreationFailsAndKeepsNothing) {
    ksl::SceneData* data = core->_get_scene_data(nullptr);
    ASSERT_NE(nullptr, data);
    // The count before the creations is the baseline, so whatever the scene already holds does not
    // matter to the comparisons below.
    const unsigned objects = data->get_num_nodes(ksl::SCENE_NODE_TYPE_OBJECT);
    ksc::GlobalId* ids = ksc::GlobalId::get();
    // The counter is shared by the whole process, so its value is kept here and put back before
    // anything else needs an id.
    const int before = ids->id();
    // Five values are left below INT_MAX while eight objects are asked for, so the loop runs over
    // the end: some creations succeed and the later ones do not.
    ids->set_last_id(INT_MAX - 5);
    log.clear();
    ASSERT_TRUE(run("made = {} for i = 1, 8 do made[i] = kz_object.create() end")) << error;
    std::vector<int> made;
    for (int i = 1; i <= 8; ++i)
        made.push_back(static_cast<int>(integer_of("return made[" + std::to_string(i) + "]")));
    // The number of successes is bounded, not fixed: at least one and fewer than eight. An id is
    // either positive, and counted as live, or 0 for a refusal; a counter that wrapped round would
    // show up as a negative id.
    int live = 0;
    for (int id : made) {
        EXPECT_GE(id, 0);
        if (id > 0) ++live;
    }
    EXPECT_GT(live, 0);
    EXPECT_LT(live, 8);
    EXPECT_EQ(0, made.back());
    // The scene must have grown by exactly the successes. A refused creation that left its node
    // behind would make this count larger than live.
    EXPECT_EQ(objects + live, data->get_num_nodes(ksl::SCENE_NODE_TYPE_OBJECT));
    EXPECT_EQ(1, log.count("*** The object ids are spent"));
    // The counter goes back before the clean-up, so that the creation at the end has ids to draw
    // from. The kill loop skips the zeros, which name no object, and the node count then has to
    // return to the baseline.
    ids->set_last_id(before);
    ASSERT_TRUE(run("for i = 1, 8 do if made[i] > 0 then kz_node.kill(made[i]) end end")) << error;
    EXPECT_EQ(objects, data->get_num_nodes(ksl::SCENE_NODE_TYPE_OBJECT));
    EXPECT_GT(create(), before);
}

// Not only nodes: every kind of creation a script makes, databases, memory zips, shared memory,
// shared variables and UI items, refuses once the ids are spent, answering its failure value and
// keeping nothing that the id 0 would name; the log says once that the ids are spent.
TEST_F(ObjectApiTest, OnceTheIdsAreSpentEveryKindOfCreationRefuses) {
    kstest::TempDir dir;
    const std::string zip = dir.file("any.zip");
    kstest::write_file(zip, "some bytes");
    // The process id in the name keeps two runs of the tests at the same time from meeting in one
    // shared memory block.
    const std::string shm = "kz ids spent " + std::to_string(getpid());
    struct Case {
        std::string create; // answers 0 once the ids are spent
        std::string probe;  // null or a use of id 0 that answers 0 when nothing was kept
    };
    // Each row is worded so that 0 is the passing answer. The parentheses in the first keep only
    // the first result of db_open, and the second row turns its second result round: 0 there means
    // rc was not 0. In Lua the number 0 counts as true, so "== nil and 0 or 1" does give 0 for
    // nil.
    const Case cases[] = {
        {"return (kz_sqlite3.db_open(':memory:'))", "return kz_sqlite3.db_close(0) == 0 and 1 or 0"},
        {"local id, rc = kz_sqlite3.db_open(':memory:') return rc == 0 and 1 or 0", ""},
        {"return kz_utils.memory_zip_open('" + zip + "', '')", ""},
        {"return kz_utils.shmem_create('" + shm + "', 64)", "return kz_utils.shmem_kill('" + shm + "')"},
        {"return kz_utils.shared_variable_create('spent')",
         "kz_utils.shared_variable_set_value_4f('spent', 5, 5, 5, 5)"
         " return (kz_utils.shared_variable_get_value_4f('spent')) == 5 and 1 or 0"},
        {"return kz_imgui.color_text_editor_create()",
         "return kz_imgui.color_text_editor_get_text(0) == nil and 0 or 1"},
        {"return kz_imgui.implot_create_dataplot(10)", ""},
        {"return kz_imgui.plot_create('spent')", ""},
        {"return kz_imgui.memory_editor_create(16)", ""},
    };
    ksc::GlobalId* ids = ksc::GlobalId::get();
    const int before = ids->id();
    // Here no id is left at all, unlike the five of the test above, so the very first creation of
    // each kind has to refuse.
    ids->set_last_id(INT_MAX);
    log.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.create);
        EXPECT_EQ(0, integer_of(c.create)) << error;
        if (!c.probe.empty()) {
            EXPECT_EQ(0, integer_of(c.probe)) << error;
        }
    }
    // The log was cleared before the loop, so this one line stands for all nine refused creations
    // and whatever the probes did between them.
    EXPECT_EQ(1, log.count("*** The object ids are spent"));
    ids->set_last_id(before);
    // Made again once there are ids.
    EXPECT_GT(integer_of("return kz_utils.shared_variable_create('spent')"), 0);
    ASSERT_TRUE(run("kz_utils.shared_variable_kill('spent')")) << error;
}

// Each mode is tried on a fresh child of one parent, because modes 3 and 4 rewrite the child's
// local transform and would carry their result into the next case.
TEST_F(ObjectApiTest, ChildPlacementInEachAbsoluteMode) {
    struct Case {
        int mode;
        Numbers absolute;
        Numbers local_after_read;
    };
    // The parent stands at x = 10 and the child is placed at x = 1. Following gives 10 + 1 = 11,
    // the root's transform alone gives 10, and compensating gives 1 - 10 = -9. In modes 3 and 4
    // the local position ends equal to the absolute one, in the others it stays at 1.
    const Case cases[] = {
        {0, {11, 0, 0}, {1, 0, 0}},  // follows the parent
        {1, {11, 0, 0}, {1, 0, 0}},  // the reverse product: the same for two translations
        {2, {10, 0, 0}, {1, 0, 0}},  // takes the root's local transform
        {3, {-9, 0, 0}, {-9, 0, 0}}, // compensates the parent, rewriting the local transform
        {4, {11, 0, 0}, {11, 0, 0}}, // accumulates the parent into the local transform
        {7, {1, 0, 0}, {1, 0, 0}},   // any other mode: the local transform alone
    };
    const int parent = create();
    ASSERT_TRUE(run("kz_object.set_position(" + std::to_string(parent) + ", 10, 0, 0)")) << error;
    for (const Case& c : cases) {
        const std::string child = std::to_string(create());
        ASSERT_TRUE(run("kz_node.add_child(" + std::to_string(parent) + ", " + child +
                        ");"
                        " kz_object.set_position(" +
                        child +
                        ", 1, 0, 0);"
                        " kz_object.set_absolute_transform_update_mode(" +
                        child + ", " + std::to_string(c.mode) + ")"))
            << error;
        const std::string what = "mode " + std::to_string(c.mode);
        // The absolute position is read first and the local one second, so that the second read
        // shows what working out the first left in the local transform.
        expect_near(c.absolute, numbers_of("return kz_object.get_absolute_position(" + child + ")"), what);
        expect_near(c.local_after_read, numbers_of("return kz_object.get_position(" + child + ")"), what);
    }
}

TEST_F(ObjectApiTest, OrientationAnglesAxesAndOrders) {
    const std::string id = std::to_string(create());
    expect_near({0, 0, 1}, numbers_of("return kz_object.get_orientation_vector_z(" + id + ")"),
                "no rotation");
    ASSERT_TRUE(run("kz_object.set_euler_angles(" + id + ", 90, 0, 0)")) << error;
    expect_near({M_PI / 2, 0, 0}, numbers_of("return kz_object.get_orientation_euler_angles(" + id + ")"),
                "degrees in, radians out");
    EXPECT_EQ(9u, numbers_of("return kz_object.get_orientation_vectors(" + id + ")").size());
    EXPECT_EQ(4u, numbers_of("return kz_object.get_orientation(" + id + ")").size());

    // Order 0 keeps the object where it is placed; order 1 turns the translation with the yaw.
    const std::string other = std::to_string(create());
    // A yaw of 90 degrees about y takes the point (1, 0, 0) to (0, 0, -1). In order 0 the yaw
    // turns the object on the spot and the position stays (1, 0, 0); in order 1 the position is
    // turned as well.
    ASSERT_TRUE(run("kz_object.set_position(" + other + ", 1, 0, 0); kz_object.set_euler_angles(" + other +
                    ", 0, 90, 0)"))
        << error;
    expect_near({1, 0, 0}, numbers_of("return kz_object.get_absolute_position(" + other + ")"), "order 0");
    // Only the order changes here, after the position has already been read once. The next read
    // has to give the turned place, so a change of order must itself cause the transform to be
    // worked out again.
    ASSERT_TRUE(run("kz_object.set_transform_order(" + other + ", 1)")) << error;
    const Numbers turned = numbers_of("return kz_object.get_absolute_position(" + other + ")");
    expect_near({0, 0, -1}, turned, "order 1");

    expect_near({0}, numbers_of("return kz_object.get_distance(" + other + ", " + other + ")"),
                "self distance");
    // Two opposite directions have a zero cross product and therefore no rotation axis of their
    // own; normalising it would divide by zero and fill the quaternion with NaN.
    ASSERT_TRUE(run("kz_object.set_orientation_v2(" + id + ", 1, 0, 0, -1, 0, 0)")) << error;
    for (double v : numbers_of("return kz_object.get_orientation(" + id + ")"))
        EXPECT_FALSE(std::isnan(v)) << "opposite directions give a half turn, not NaN";
}

// Which parts a rebuild of the local transform takes, and when: an unknown order keeps the last
// matrix, Euler angles not yet used are lost to a rotation, and a scale is set, not multiplied.
TEST_F(ObjectApiTest, TransformPartsTakenAtTheirRebuild) {
    // A get call in the middle of the steps makes the pending parts be used, and that is all that
    // separates the second and third cases. The rotation in both is the identity 0, 0, 0, 1, so
    // what comes out is what was kept: nothing, or 90 degrees about x as sin 45 and cos 45, both
    // the root of 0.5. A scale that multiplied would give 4, 6, 8 in the last case.
    const struct {
        const char* what;
        const char* steps; // on the object O
        const char* read;
        Numbers expected;
    } cases[] = {
        {"an unknown order keeps the last matrix",
         "kz_object.set_position(O, 1, 2, 3); kz_object.get_transform(O); kz_object.set_transform_order(O, "
         "7); "
         "kz_object.set_position(O, 4, 5, 6)",
         "local m = {kz_object.get_transform(O)} return m[13], m[14], m[15]",
         {1, 2, 3}},
        {"Euler angles not used before a rotation are lost",
         "kz_object.set_euler_angles(O, 90, 0, 0); kz_object.rotate(O, 0, 0, 0, 1, 0)",
         "return kz_object.get_orientation(O)",
         {0, 0, 0, 1}},
        {"Euler angles used before a rotation are kept",
         "kz_object.set_euler_angles(O, 90, 0, 0); kz_object.get_orientation(O); "
         "kz_object.rotate(O, 0, 0, 0, 1, 0)",
         "return kz_object.get_orientation(O)",
         {std::sqrt(0.5), 0, 0, std::sqrt(0.5)}},
        {"a scale set twice is the last one",
         "kz_object.set_scale(O, 2, 2, 2); kz_object.get_transform(O); kz_object.set_scale(O, 2, 3, 4)",
         "local m = {kz_object.get_transform(O)} return m[1], m[6], m[11]",
         {2, 3, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // O has to be a Lua global, since the read is a separate snippet and would not see a local
        // of this one. Matrix elements in the reads count from 1 there: m[13] to m[15] are the
        // translation and m[1], m[6], m[11] the diagonal.
        ASSERT_TRUE(run("O = kz_object.create(); " + std::string(c.steps))) << error;
        expect_near(c.expected, numbers_of(c.read), c.what);
    }
}

// Vertex rotations turn positions only; Euler angles turn about z, then x, then y.
TEST_F(ObjectApiTest, VertexRotationsTurnPositionsNotNormals) {
    // Vertex 0 starts at (0, 1, 0). The first case turns it about x to (0, 0, 1) and then about y
    // to (1, 0, 0); with y before x it would stop at (0, 0, 1). The second case is 90 degrees
    // about x with the quaternion given as x, y, z, w; read with w first it would turn about z and
    // give (-1, 0, 0).
    const struct {
        const char* rotation;
        Numbers position;
    } cases[] = {
        {"kz_object.rotate_vertices_euler_xyz(M, 90, 90, 0)", {1, 0, 0}},
        {"kz_object.rotate_vertices(M, math.sqrt(0.5), 0, 0, math.sqrt(0.5))", {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        ASSERT_TRUE(
            run("M = kz_mesh.create_box(1, 1, 1, 1, 1, 1); kz_mesh.set_vertex_position(M, 0, 0, 1, 0, 1); "
                "kz_mesh.set_vertex_normal(M, 0, 0, 1, 0); " +
                std::string(c.rotation)))
            << error;
        const Numbers position = numbers_of("return kz_mesh.get_vertex_position(M, 0)");
        // A vertex position has four components and only the first three are compared. The count
        // is asserted here because begin() + 3 on a shorter list would run past its end.
        ASSERT_EQ(4u, position.size());
        expect_near(c.position, Numbers(position.begin(), position.begin() + 3), "position");
        expect_near({0, 1, 0}, numbers_of("return kz_mesh.get_vertex_normal(M, 0)"), "normal");
    }
}

TEST_F(ObjectApiTest, TransformMatrixAndItsParts) {
    const std::string id = std::to_string(create());
    ASSERT_TRUE(run("kz_object.set_position(" + id + ", 2, 0, 0); kz_object.get_transform(" + id + ")"))
        << error;
    // A matrix set directly replaces the result but not the parts: the absolute position becomes
    // 5, from element 12 of the matrix, while the position part still reads 2.
    ASSERT_TRUE(run("kz_object.set_transform(" + id + ", 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1)")) << error;
    const Numbers m = numbers_of("return kz_object.get_transform(" + id + ")");
    ASSERT_EQ(16u, m.size());
    EXPECT_EQ(5, m[12]);
    expect_near({5, 0, 0}, numbers_of("return kz_object.get_absolute_position(" + id + ")"),
                "the matrix rules");
    expect_near({2, 0, 0}, numbers_of("return kz_object.get_position(" + id + ")"), "parts from before");

    const std::string scaled = std::to_string(create());
    // The scale is applied over the finished matrix, translation included, so x = 1 becomes 2 in
    // element 12 along with the 2s on the diagonal. It is not stored as a part: setting even the
    // same position again rebuilds the matrix and element 0 is back to 1.
    ASSERT_TRUE(run("kz_object.set_position(" + scaled + ", 1, 0, 0); kz_object.transform_update_scale(" +
                    scaled + ", 2, 2, 2)"))
        << error;
    const Numbers s = numbers_of("return kz_object.get_transform(" + scaled + ")");
    ASSERT_EQ(16u, s.size());
    EXPECT_EQ((Numbers{2, 2, 2, 2, 0, 0}), (Numbers{s[0], s[5], s[10], s[12], s[13], s[14]}));
    ASSERT_TRUE(run("kz_object.set_position(" + scaled + ", 1, 0, 0)")) << error;
    EXPECT_EQ(1, numbers_of("return kz_object.get_transform(" + scaled + ")")[0]) << "a rebuild discards it";
}

TEST_F(ObjectApiTest, BoundingVolumeKeepsItsValuesUntilUpdated) {
    const std::string id = std::to_string(create());
    ASSERT_TRUE(run("kz_object.bounding_volume_set_aabb_min(" + id +
                    ", -1, -2, -3);"
                    " kz_object.bounding_volume_set_aabb_max(" +
                    id + ", 1, 2, 3)"))
        << error;
    // The size is read between setting the corners and the update. From -1, -2, -3 to 1, 2, 3 it
    // should be 2, 4, 6, but only after bounding_volume_update; a caller that skips the update
    // gets the earlier size.
    const Numbers before = numbers_of("return kz_object.get_bounding_box_size(" + id + ")");
    ASSERT_TRUE(run("kz_object.bounding_volume_update(" + id + ", 0)")) << error;
    expect_near({2, 4, 6}, numbers_of("return kz_object.get_bounding_box_size(" + id + ")"), "after update");
    EXPECT_NE((Numbers{2, 4, 6}), before) << "the size is the old one until the update";
    EXPECT_EQ(4u, numbers_of("return kz_object.bounding_volume_get_center_radius(" + id + ")").size());
    EXPECT_EQ(1u, numbers_of("return kz_object.get_global_bounding_sphere_radius(" + id + ")").size());
}

TEST_F(ObjectApiTest, GettersOnAMissingObjectPushZerosAndCallersSeeNoWrite) {
    struct Case {
        const char* call;
        size_t count;
    };
    // The count is how many numbers each getter pushes. A missing object yields the full count as
    // zeros, so a script that unpacks a fixed number of results never meets nil in these calls.
    const Case cases[] = {
        {"get_position", 3},       {"get_absolute_position", 3},   {"get_orientation", 4},
        {"get_transform", 16},     {"get_orientation_vectors", 9}, {"bounding_volume_get_center_radius", 4},
        {"get_plane_equation", 4}, {"get_num_vertices", 1},        {"get_bounding_sphere_radius", 1},
    };
    for (const Case& c : cases) {
        const Numbers got = numbers_of(std::string("return kz_object.") + c.call + "(987654)");
        EXPECT_EQ(Numbers(c.count, 0.0), got) << c.call;
    }
    // The C layer differs from the script one: for a missing object it returns 0 and leaves the
    // caller's variable as it was, here 7, instead of writing a zero.
    float x = 7.0f;
    EXPECT_EQ(0, ksl_object_get_position(987654, &x, nullptr, nullptr));
    EXPECT_EQ(7.0f, x);
    // A camera passes the object lookup: cameras are objects.
    ksl::SceneNodeCamera* camera = ksl::api::create_node(0, true, [](ksl::CoreServices* engine) {
        return engine->_scene_graph_create_default_node_camera(nullptr);
    });
    ASSERT_NE(nullptr, camera);
    EXPECT_EQ(1, KSL_C_Object_Set_Position(camera->getid(), 1, 2, 3));
}

TEST_F(ObjectApiTest, FlagsAndCountsOverASubtree) {
    const int parent = create();
    const int first = make_box();
    const int second = make_box();
    ASSERT_EQ(1, ksl_node_add_child(parent, first));
    ASSERT_EQ(1, ksl_node_add_child(parent, second));
    const std::string p = std::to_string(parent);
    // The plain count covers the object's own vertices, and the parent has none. The v2 count adds
    // up the subtree, so with two equal boxes below it must be twice the count of one.
    EXPECT_EQ(0, integer_of("return kz_object.get_num_vertices(" + p + ")"));
    unsigned box_vertices = 0;
    ASSERT_EQ(1, ksl_object_get_num_vertices(first, &box_vertices));
    EXPECT_GT(box_vertices, 0u);
    EXPECT_EQ(2 * box_vertices, integer_of("return kz_object.get_num_vertices_v2(" + p + ")"));

    auto* parent_object = static_cast<ksc::Object*>(ksl::api::find_object(0, parent));
    // The child looked at is the second one, so a flag that stopped after the first child would be
    // caught.
    auto* box = static_cast<ksc::Object*>(ksl::api::find_object(0, second));
    ASSERT_TRUE(run("kz_object.use_gl2_vertex_array(" + p + ", 1)")) << error;
    EXPECT_TRUE(parent_object->get_use_gl2_vertex_array_state());
    EXPECT_TRUE(box->get_use_gl2_vertex_array_state()) << "the whole subtree";
    ASSERT_TRUE(run("kz_object.use_old_opengl(" + p + ", 1); kz_object.use_generic_va(" + p + ", 1)"))
        << error;
    EXPECT_FALSE(parent_object->get_use_fixed_mvp_matrices_state()) << "the last call wins";
    EXPECT_TRUE(parent_object->get_use_generic_vertex_attribs_state());

    // An unknown word still answers 1 and changes nothing, so the return value does not tell a
    // caller whether a uniform was switched. A phrase that contains the word camera is enough to
    // switch the camera matrices off.
    EXPECT_EQ(1, ksl_object_set_automatic_uniform_state(parent, 0, "no such word"));
    EXPECT_TRUE(parent_object->get_send_camera_matrices_state());
    ASSERT_TRUE(run("kz_object.set_automatic_uniform_state(" + p + ", 0, 'the camera ones')")) << error;
    EXPECT_FALSE(parent_object->get_send_camera_matrices_state());
}

TEST_F(ObjectApiTest, MaterialsAreListedOnce) {
    ksc::Material* material = ksc::MaterialMgr::get()->create_material("api_material");
    const std::string id = std::to_string(create());
    const std::string mid = std::to_string(material->getid());
    // The same material is added twice and then an id that names none. None of this is a script
    // error, and the list must end with the single entry at index 0.
    ASSERT_TRUE(run("kz_object.add_material(" + id + ", " + mid + "); kz_object.add_material(" + id + ", " +
                    mid + "); kz_object.add_material(" + id + ", 987654)"))
        << error;
    EXPECT_EQ(1, integer_of("return kz_object.get_num_materials(" + id + ")"));
    EXPECT_EQ(material->getid(), integer_of("return kz_object.get_material(" + id + ", 0)"));
    EXPECT_EQ(0, integer_of("return kz_object.get_material(" + id + ", 1)")) << "index equal to the count";
    ASSERT_TRUE(run("kz_object.remove_material(" + id + ", " + mid + ")")) << error;
    EXPECT_EQ(0, integer_of("return kz_object.get_num_materials(" + id + ")"))
        << "handed back to its manager";
}

TEST_F(ObjectApiTest, HandlesAreCheckedBeforeUse) {
    const std::string id = std::to_string(create());
    ASSERT_TRUE(run("local h = kz_node.getptr(" + id + "); kz_object.setpos_ptr(h, 4, 5, 6)")) << error;
    expect_near({4, 5, 6}, numbers_of("return kz_object.get_position(" + id + ")"), "through the handle");
    expect_near({4, 5, 6}, numbers_of("return kz_object.get_position_ptr(kz_node.getptr(" + id + "))"),
                "read back");

    // A handle of a killed object, a table's userdata, a texture's handle and null: refused untouched.
    void* stale = nullptr;
    ASSERT_EQ(1, ksl_node_getptr(create(), &stale));
    // The id is read through the pointer while the object is still alive. After the kill the
    // pointer is only passed on as a value and must not be followed here.
    int stale_id = static_cast<ksc::Node*>(stale)->getid();
    ASSERT_EQ(1, ksl_node_kill(0, stale_id));
    EXPECT_EQ(0, KSL_C_Object_Set_Position_ptr(stale, 1, 1, 1));
    int local = 0;
    EXPECT_EQ(0, KSL_C_Object_Set_Position_ptr(&local, 1, 1, 1));
    EXPECT_EQ(0, KSL_C_Object_Set_Position_ptr(nullptr, 1, 1, 1));
    expect_near({0, 0, 0}, numbers_of("return kz_object.get_position_ptr(io.stdout)"),
                "full userdata of another kind");
    EXPECT_EQ(0, ksl_object_render_ptr(window, stale)) << "a window record is no renderer";
}

TEST_F(ObjectApiTest, CoreBoxDrawnThroughTheModuleShowsItsColour) {
    ksc::Renderer* renderer = window->get_renderer();
    ASSERT_NE(nullptr, renderer);
    // The box is painted pure green, which neither the clear colour nor an unpainted draw is
    // expected to give, so one pixel at the centre tells whether it was drawn.
    kstest::PaintedCoreBox box(renderer, 0.0f, 1.0f, 0.0f);
    ASSERT_NE(0, box.id);
    ksc::GpuProgram* program = box.program;
    const std::string id = std::to_string(box.id);

    // No camera module here: the camera is bound through the core.
    ksc::Camera camera;
    camera.set_viewport(0, 0, kWidth, kHeight);
    camera.set_position(ksc::vec4(0, 0, 5, 1));
    camera.build_projection_persp(60.0f, 1.0f, 0.5f, 50.0f, true);
    // A clear value of 0.2 reads back as 0.2 * 255 = 51, the grey of the checks below. The depth
    // buffer is cleared with it, or the box of an earlier picture could hide the next one at the
    // same depth.
    auto clear = [] {
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
    };
    camera.bind(renderer, true, false, true, true, false);
    clear();
    ASSERT_TRUE(run("kz_object.render(" + id + ")")) << error;
    EXPECT_EQ((std::array<unsigned char, 4>{0, 255, 0, 255}), center_pixel());
    EXPECT_EQ((std::array<unsigned char, 4>{51, 51, 51, 255}), pixel(1, 1));

    clear();
    ASSERT_TRUE(run("kz_node.set_render_state(" + id + ", 0, 0); kz_object.render(" + id + ")")) << error;
    EXPECT_EQ((std::array<unsigned char, 4>{51, 51, 51, 255}), center_pixel())
        << "a hidden node draws nothing";

    clear();
    // The render state set to 0 above lasts, so it is turned on again first. Otherwise the grey
    // centre would only show that the node is hidden, not that the wrong handle was refused.
    ASSERT_TRUE(run("kz_node.set_render_state(" + id +
                    ", 1, 0);"
                    " kz_object.render_ptr(kz_node.getptr(" +
                    id + "), kz_node.getptr(" + id + "))"))
        << error;
    EXPECT_EQ((std::array<unsigned char, 4>{51, 51, 51, 255}), center_pixel()) << "an object is no renderer";
    // There is no clear before this draw: the centre was just found grey, so green now can come
    // only from this call with the real renderer.
    EXPECT_EQ(1, ksl_object_render_ptr(renderer, ksl::api::find_object(0, std::stoi(id))));
    EXPECT_EQ((std::array<unsigned char, 4>{0, 255, 0, 255}), center_pixel());
    EXPECT_EQ(0, ksl_object_render(987654, std::stoi(id))) << "no such window";

    // The draw step alone reads the arrays bound for drawing: before the prepare step binds the box's,
    // or after the finish step unbinds them, it is refused instead of drawing from whatever is bound.
    for (const char* steps : {"kz_object.render_geometry_draw(%s)",
                              "kz_object.render_geometry_prepare(%s); kz_object.render_geometry_finish(%s);"
                              " kz_object.render_geometry_draw(%s)"}) {
        std::string snippet = steps;
        // Both step strings name the object through %s, the second one three times, so the loop
        // runs until none is left. It ends because the id is all digits and never brings in a new
        // %s.
        for (size_t at; (at = snippet.find("%s")) != std::string::npos;)
            snippet.replace(at, 2, id);
        clear();
        log.clear();
        ASSERT_TRUE(run(snippet)) << error;
        EXPECT_EQ((std::array<unsigned char, 4>{51, 51, 51, 255}), center_pixel()) << snippet;
        EXPECT_TRUE(log.contains("draw refused: it is not bound for drawing")) << snippet;
    }
    clear();
    ASSERT_TRUE(run("kz_object.render_geometry_prepare(" + id + "); kz_object.render_geometry_draw(" + id +
                    "); kz_object.render_geometry_finish(" + id + ")"))
        << error;
    // The steps draw the geometry only: no program of the object's is bound, but the box is there.
    EXPECT_NE((std::array<unsigned char, 4>{51, 51, 51, 255}), center_pixel());
    program->release(renderer);
}

} // namespace

namespace {

// Adds a camera looking at the origin and pixel counters to the object fixture. A test calls
// begin() before each picture, draws, and then counts, since the counters read whatever the window
// holds at that moment.
class ObjectOverlayTest : public ObjectApiTest {
protected:
    // Setting up the camera here is only arithmetic on its own members. It is bound to the
    // renderer in begin(), once the base SetUp has run.
    void SetUp() override {
        ObjectApiTest::SetUp();
        camera.set_viewport(0, 0, kWidth, kHeight);
        camera.set_position(ksc::vec4(0, 0, 5, 1));
        camera.build_projection_persp(60.0f, 1.0f, 0.5f, 50.0f, true);
    }
    void begin() {
        camera.bind(window->get_renderer(), true, false, true, true, false);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // Pixels of the window that are not the clear colour.
    int drawn_pixels() {
        std::vector<unsigned char> rgba(kWidth * kHeight * 4);
        // Nothing has been swapped when the counters run, so the picture is still in the back
        // buffer. Four bytes a pixel also keep the rows free of padding under the default pack
        // alignment.
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        int drawn = 0;
        for (size_t i = 0; i < rgba.size(); i += 4)
            if (rgba[i] != 51 || rgba[i + 1] != 51 || rgba[i + 2] != 51) ++drawn;
        return drawn;
    }
    // Pure red pixels right of the centre, where the tripod's X axis runs.
    int red_on_x_axis() {
        int red = 0;
        // The scan starts one pixel right of the centre and takes four rows, from two below the
        // middle to one above it, because a line on the boundary between two rows may land in
        // either.
        for (int x = kWidth / 2 + 1; x < kWidth; ++x)
            for (int y = kHeight / 2 - 2; y <= kHeight / 2 + 1; ++y) {
                const auto p = pixel(x, y);
                if (p[0] == 255 && p[1] == 0 && p[2] == 0) ++red;
            }
        return red;
    }
    ksc::Camera camera;
};

TEST_F(ObjectOverlayTest, TripodDrawnByEveryRenderOnceItsFlagIsOn) {
    const std::string id = std::to_string(create());
    begin();
    ASSERT_TRUE(run("kz_object.render(" + id + ")")) << error;
    EXPECT_EQ(0, drawn_pixels()) << "a plain object draws nothing of its own";
    begin();
    ASSERT_TRUE(run("kz_object.set_display_tripod_state(" + id + ", 1); kz_object.set_tripod_size(" + id +
                    ", 2, 2, 2); kz_object.render(" + id + ")"))
        << error;
    EXPECT_GT(red_on_x_axis(), 0);

    // Drawn once, whatever the flag, at the size given, which stays.
    begin();
    // The flag goes off first, so the red pixels can come only from display_tripod and not from a
    // render that still draws the tripod.
    ASSERT_TRUE(run("kz_object.set_display_tripod_state(" + id + ", 0); kz_object.display_tripod(" + id +
                    ", 2, 2, 2)"))
        << error;
    EXPECT_GT(red_on_x_axis(), 0);
    auto* object = static_cast<ksc::Object*>(ksl::api::find_object(0, std::stoi(id)));
    EXPECT_EQ(2.0f, object->get_tripod_size().x);
}

// The core's grid draws its lines with the first flag and its border and axes with the second.
TEST_F(ObjectOverlayTest, GridDrawsWhatItsFlagsAskFor) {
    const std::string id = std::to_string(create());
    begin();
    ASSERT_TRUE(
        run("kz_object.set_grid_params(" + id + ", 4, 4, 4, 4, 0, 0); kz_object.display_grid(" + id + ")"))
        << error;
    EXPECT_EQ(0, drawn_pixels());
    begin();
    // The last two numbers are the flags. With 0, 0 the window stayed at the clear colour, and
    // with 1, 0 only the lines are asked for, so whatever is counted here is theirs.
    ASSERT_TRUE(
        run("kz_object.set_grid_params(" + id + ", 4, 4, 4, 4, 1, 0); kz_object.display_grid(" + id + ")"))
        << error;
    EXPECT_GT(drawn_pixels(), 0);
}

} // namespace
