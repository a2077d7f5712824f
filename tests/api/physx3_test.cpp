// kz_physx3: without the plug-in every function answers zeros; with the recording fake each call
// reaches its operation with its arguments in order, scene records carry the fixed layout's values,
// and poses reach engine objects.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "plugin_fake_harness.h"
#include "fake_physx3.h"
#include "api/plugins/ksl_api_physx3.h"
#include "api/plugins/ksl_api_physx4.h"
#include "api/plugins/ksl_api_physx_grb.h"
#include "ksl_physx_grb.h"

#include "base/ksc_utils.h"
#include "kernel/ksc_kernel.h"

#include <string>
#include <vector>

namespace {

// Registering the fake and loading it are separate steps, so a test can run with no plug-in at
// all, with one that is registered but not yet loaded, or with one that is loaded and records its
// calls.
class PhysX3Test : public kstest::PluginFakeTest {
protected:
    // This overload hides the base's two-argument form, so the call has to name PluginFakeTest: an
    // unqualified call would find this function, which takes no arguments.
    void register_fake() { PluginFakeTest::register_fake("PhysX3", "plugin_ksc_fakephysx3_x32.so"); }
    // Loads through ksl_physx3_load_plugin and then views the peeked pointer as the fake. It
    // returns null when loading fails, so callers assert on the result before they set answers or
    // hooks.
    FakePhysX3* load_fake() {
        register_fake();
        if (!ksl_physx3_load_plugin()) return nullptr;
        return kstest::fake<FakePhysX3>(ksl_physx3_peek_plugin());
    }
};

TEST(PhysX3Slots, EveryOperationSitsAtTheSlotOfItsRow){
// Both macros have to be defined before the include, which supplies the body of the test: one
// names the interface whose slots are checked, the other the table that lists its rows.
#define KSTEST_SLOT_INTERFACE ksc::PhysX3Plugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx3_plugin.inc"
#include "fake_plugin_slots.inc"
}

// The fake is never registered in this test, so the functions are exercised with nothing behind
// them.
TEST_F(PhysX3Test, WithoutThePluginEveryFunctionAnswersZeros) {
    // Comparing whole vectors checks the number of results too: a matrix getter that returned a
    // single 0 would fail here.
    EXPECT_EQ(std::vector<double>(16, 0.0), numbers_of("return kz_physx3.actor_get_transform_mat16(1)"));
    EXPECT_EQ((std::vector<double>{0, 0, 0}), numbers_of("return kz_physx3.get_version()"));
    // Lua cuts each call in a return list to one result, except the last. The fifteen calls
    // therefore give fifteen numbers: actor_get_position adds just its first value, and
    // cloth_is_running_on_gpu, being last, must return exactly one.
    EXPECT_EQ(std::vector<double>(15, 0.0), numbers_of(R"lua(
        return kz_physx3.start(), kz_physx3.stop(), kz_physx3.create_scene(0, 2),
               kz_physx3.create_scene_broadphase_mbp(2, 0, 0, 1, -10, -20, -30, 10, 20, 30),
               kz_physx3.create_actor_plane(1, 0, 1, 0, 0, 1), kz_physx3.create_actor_mesh_v3(1, 0, 0, 0, 0, 1, 0),
               kz_physx3.create_material(0.5, 0.5, 0.1), kz_physx3.gpu_is_supported(),
               kz_physx3.get_physx_version(), kz_physx3.run_simulation(1, 0.1, 1),
               kz_physx3.joint_create(1, 2, 3, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0),
               kz_physx3.actor_get_position(1), kz_physx3.actor_is_sleeping(1),
               kz_physx3.particle_system_create(1, 100, 0, 0),
               kz_physx3.cloth_is_running_on_gpu(1))lua"));
    EXPECT_EQ("", text_of("return kz_physx3.gpu_get_name()"));
    EXPECT_EQ("false", text_of("return tostring(kz_physx3.read_physx_info())"));
    // 7 and 8 are values that no failing call should leave behind. Starting from 0 would not tell
    // an untouched output from one that was cleared.
    int scene = 7, actor = 8;
    ksc::physx3_scene_config config;
    EXPECT_EQ(0, ksl_physx3_create_scene(&scene, &config));
    EXPECT_EQ(0, ksl_physx3_create_actor_box(1, &actor, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0));
    EXPECT_EQ(7, scene);
    EXPECT_EQ(8, actor);
}

TEST_F(PhysX3Test, PeekingCallsDoNotLoadThePlugin) {
    // The fake is registered so that a load could succeed. Otherwise the null pointer checked
    // below would prove nothing about the two calls before it.
    register_fake();
    int scene = 0;
    EXPECT_EQ(0, ksl_physx3_create_scene(&scene, nullptr));
    EXPECT_EQ(0, ksl_physx3_kill_actor(1));
    EXPECT_EQ(nullptr, ksl_physx3_peek_plugin());
    // This call has to come after the null check, because it loads the plug-in itself. The peeks
    // on either side of it show the change.
    EXPECT_EQ(1, ksl_physx3_set_gpu_mem_size_factor(2)); // acquires
    EXPECT_NE(nullptr, ksl_physx3_peek_plugin());
}

TEST_F(PhysX3Test, ScenesCarryTheScriptsValuesInTheRecordsLayout) {
    FakePhysX3* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // The hook copies the record here by reference capture, so the checks can read it after the
    // call has returned. Each later scene overwrites it, and the checks always concern the latest
    // one.
    ksc::physx3_scene_conf seen;
    fake->on_create_scene = [&](ksc::physx3_scene_conf* conf) {
        seen = *conf;
        return 4;
    };
    // The script passes 3.5, three numbers of 0 or 1, and then the minimum and maximum corners.
    // The result 4 is the hook's return value, handed back to the script as the scene's id.
    EXPECT_EQ(
        4,
        integer_of("return kz_physx3.create_scene_broadphase_mbp(3.5, 1, 0, 1, -10, -20, -30, 10, 20, 30)"));
    // Gravity is not among the script's arguments, yet the record arrives with -10 on y and 1 in
    // w.
    EXPECT_EQ((std::vector<float>{0, -10, 0, 1}),
              (std::vector<float>{seen.gravity.x, seen.gravity.y, seen.gravity.z, seen.gravity.w}));
    EXPECT_EQ((std::vector<float>{-10, -20, -30, 1}),
              (std::vector<float>{seen.broadphase_min.x, seen.broadphase_min.y, seen.broadphase_min.z,
                                  seen.broadphase_min.w}));
    EXPECT_EQ((std::vector<float>{10, 20, 30, 1}),
              (std::vector<float>{seen.broadphase_max.x, seen.broadphase_max.y, seen.broadphase_max.z,
                                  seen.broadphase_max.w}));
    EXPECT_FLOAT_EQ(3.5f, seen.scene_param);
    // The mbp form gives type 2 and leaves gpu_enabled at 0, while the gpu form below gives type 3
    // and sets it.
    EXPECT_EQ(2, seen.broadphase_type);
    EXPECT_EQ((std::vector<int>{1, 1, 0, 1, 0, 0}),
              (std::vector<int>{seen.scene_flag_1, seen.scene_flag_2, seen.scene_flag_3, seen.scene_flag_4,
                                seen.gpu_enabled, seen.scene_flag_5}));

    // Without bounds the minimum y is the description's 0; the gpu form sets its flag.
    EXPECT_EQ(4, integer_of("return kz_physx3.create_scene_broadphase_gpu(2, 0, 0, 0)"));
    EXPECT_EQ(3, seen.broadphase_type);
    EXPECT_EQ(1, seen.gpu_enabled);
    EXPECT_FLOAT_EQ(0.0f, seen.broadphase_min.y);
    // The default minimum is -1000 on x but 0 on y, so checking both would reveal swapped fields.
    // It also shows that the previous scene's -10 and -20 are not carried over.
    EXPECT_FLOAT_EQ(-1000.0f, seen.broadphase_min.x);

    // Gravity fields of the description are not read.
    ksc::physx3_scene_config config;
    // -3 differs from the -10 expected below, so a gravity taken from the description would show
    // at once.
    config.gravity_y = -3.0f;
    int scene = 0;
    // The C function returns 1 for success and hands the id out through the pointer, whereas the
    // script form returns the id itself.
    EXPECT_EQ(1, ksl_physx3_create_scene(&scene, &config));
    EXPECT_EQ(4, scene);
    EXPECT_FLOAT_EQ(-10.0f, seen.gravity.y);

    // An id of 0 is stored but reported as a failure.
    fake->on_create_scene = [](ksc::physx3_scene_conf*) { return 0; };
    // 9 is neither the old id nor the new one, so finding 0 afterwards proves that the output was
    // written. Without a plug-in the output keeps its value instead.
    scene = 9;
    EXPECT_EQ(0, ksl_physx3_create_scene(&scene, &config));
    EXPECT_EQ(0, scene);
}

// Runs a table of Lua snippets against one loaded fake. Each row checks what the script gets back
// and the text of the last call recorded, so both directions of the binding are covered.
TEST_F(PhysX3Test, CallsReachTheirOperationsWithTheirArgumentsInOrder) {
    FakePhysX3* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // Answers are looked up by operation name. The ids 21, 5 and 31 differ so that a result tells
    // which operation produced it; an operation given no answer yields 0, as the row for
    // create_actor_box_v3 expects.
    fake->answers["create_actor_plane"] = 21;
    fake->answers["create_material"] = 5;
    fake->answers["joint_create"] = 31;
    // The script must receive 1 here, so the answer has to be compared with zero before it is
    // narrowed. Cut to a byte first, 256 would become 0 and read as a failure.
    fake->answers["run_simulation"] = 256; // low byte 0, but non-zero
    fake->answers["fetch_results"] = 1;
    // Unlike the run_simulation answer, this number is expected to reach the script unchanged.
    fake->answers["get_physx_version"] = 0x30400;
    // Hooks stand in for operations that answer through a pointer. The record shows such an
    // argument just as ptr, so the values written through it are checked by the script's results.
    fake->on_get_version = [](int* v) { v[0] = 3, v[1] = 4, v[2] = 1; };
    fake->on_actor_get_linear_velocity = [](int, float* v) {
        v[0] = 1, v[1] = 2, v[2] = 3;
        return 1;
    };

    struct Case {
        const char* snippet;
        std::vector<double> results;
        const char* call;
    };
    // A row names the last call only. create_actor_plane with scene 4 creates actor 21 and then
    // adds it, so its row shows scene_add_actor(4, 21), while the v2 form has no scene and ends
    // with the creation. Flags are cut to whole numbers before they become booleans: 0.5 gives
    // false, 1.5 and 2 give true. An unknown object such as 999999 arrives as null, and an index
    // left out arrives as -1.
    const Case cases[] = {
        {"return kz_physx3.create_actor_plane(4, 0, 1, 0, 2, 5)", {21}, "scene_add_actor(4, 21)"},
        {"return kz_physx3.create_actor_plane_v2(0, 1, 0, 2, 5)", {21}, "create_actor_plane(0, 1, 0, 2, 5)"},
        {"return kz_physx3.create_actor_box_v3(1, 2, 3, 4, 5, 6, 7, 5, 8, 9, 10)",
         {0},
         "create_actor_box(1, 2, 3, 4, 5, 6, 7, 5, 8, 9, 10)"},
        {"return kz_physx3.create_material(0.5, 0.25, 0.125)", {5}, "create_material(0.5, 0.25, 0.125)"},
        {"return kz_physx3.get_version()", {3, 4, 1}, "get_version(ptr)"},
        {"return kz_physx3.get_physx_version()", {0x30400}, "get_physx_version()"},
        {"return kz_physx3.run_simulation(4, 0.5, 2)", {1}, "run_simulation(4, 0.5, 2)"},
        {"return kz_physx3.fetch_results(4)", {1}, "fetch_results(4)"},
        {"return kz_physx3.set_scene_gravity(4, 0, -3, 0)", {}, "set_scene_gravity(4, 0, -3, 0)"},
        {"return kz_physx3.scene_sync_3d_objects(4)", {}, "scene_sync_3d_objects()"},
        {"return kz_physx3.actor_set_position(21, 1, 2, 3)", {}, "set_actor_position(21, ptr)"},
        {"return kz_physx3.actor_get_linear_velocity(21)", {1, 2, 3}, "actor_get_linear_velocity(21, ptr)"},
        {"return kz_physx3.actor_set_kinematic_state(21, 2)", {}, "actor_set_kinematic_state(21, true)"},
        {"return kz_physx3.actor_add_force(21, 1, 2, 3, 4)", {}, "actor_add_force(21, 1, 2, 3, 4)"},
        {"return kz_physx3.actor_set_3d_object(21, 999999)", {}, "actor_set_3d_object(21, null, -1)"},
        {"return kz_physx3.actor_set_3d_object(21, 999999, 3)", {}, "actor_set_3d_object(21, null, 3)"},
        {"return kz_physx3.joint_set_motor_params(31, 1, 2, 0.5, 1.5)",
         {},
         "joint_set_motor_params(31, 1, 2, false, true)"},
        {"return kz_physx3.joint_create(4, 21, 22, 1, 2, 3, 0, 0, 0, 2, 4, 5, 6, 0, 0, 0)",
         {31},
         "joint_create(21, 22, ptr, ptr, 2, ptr, ptr)"},
        {"return kz_physx3.cloth_set_collision_sphere(3, 1, 2, 3, 4)",
         {},
         "cloth_set_collision_sphere(3, ptr, 1)"},
        {"return kz_physx3.particle_system_create_fluid(4, 100, 1, 2, 3, 1, 0)",
         {0},
         "particle_system_create_fluid(4, 100, 1, 2, 3, true, false, 0.2, 0.2, 0.5, 0.5)"},
        {"return kz_physx3.particle_system_from_ksc_ps(6, 999999)", {}, "fetch_results(4)"},
        {"return kz_physx3.actor_apply_transform(21, 999999)", {}, "apply_actor_transform_v3(21, null)"},
        {"return kz_physx3.pvd_connect('127.0.0.1', 5425)", {0}, "pvd_connect(\"127.0.0.1\", 5425)"},
    };
    for (const Case& c : cases) {
        // The particle_system_from_ksc_ps row expects this marker, since its unknown id must not
        // reach the plug-in. The real fetch_results(4) row has the same text, so there the result
        // 1 shows that the plug-in was asked.
        fake->calls.push_back({"fetch_results", {"4"}}); // a marker: calls that reach nothing leave it last
        EXPECT_EQ(c.results, numbers_of(c.snippet)) << c.snippet;
        // The marker also guarantees that the list is not empty, which back() requires.
        EXPECT_EQ(c.call, fake->calls.back().text()) << c.snippet;
    }
    // The plane's floats and material reach the creation slot in order before the scene adds it.
    EXPECT_EQ(
        (std::vector<std::string>{"create_actor_plane(0, 1, 0, 2, 5)", "create_actor_plane(0, 1, 0, 2, 5)"}),
        fake->calls_of("create_actor_plane"));
    // A refused plane stores nothing and adds nothing; a refused mesh actor still answers 1.
    fake->answers["create_actor_plane"] = 0;
    int actor = 77;
    // The table's rows have already added an actor, so the count is compared with its value before
    // the refused call and not with 0.
    const size_t adds = fake->calls_of("scene_add_actor").size();
    EXPECT_EQ(0, ksl_physx3_create_actor_plane(4, &actor, 0, 1, 0, 0, 1));
    EXPECT_EQ(77, actor);
    EXPECT_EQ(adds, fake->calls_of("scene_add_actor").size());
    EXPECT_EQ(0, ksl_physx3_create_actor_plane(4, nullptr, 0, 1, 0, 0, 1));
}

TEST_F(PhysX3Test, PosesReachEngineObjects) {
    FakePhysX3* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // Three different coordinates make a swapped axis visible in every check that follows.
    fake->on_get_actor_position = [](int, ksc::vec4* p) { p->x = 1, p->y = 2, p->z = 3; };
    const int box = static_cast<int>(integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)"));
    ASSERT_GT(box, 0);
    // The box's id is spliced into the script twice. The scale multiplies the actor's position
    // axis by axis: 1, 2, 3 with a scale of 2 puts the box at 2, 4, 6.
    EXPECT_EQ((std::vector<double>{2, 4, 6}), numbers_of(R"lua(
        kz_physx3.apply_actor_transform_with_scale(21, )lua" +
                                                         std::to_string(box) + R"lua(, 2, 2, 2)
        local x, y, z = kz_object.get_position()lua" + std::to_string(box) +
                                                         R"lua()
        return x, y, z)lua"));
    EXPECT_EQ(0, ksl_physx3_apply_actor_transform_with_scale(21, 999999, 2, 2, 2));
    // The plain form replaces the scaled position of 2, 4, 6 and does not add to it, so the box
    // ends at 1, 2, 3.
    EXPECT_EQ(1, ksl_physx3_apply_actor_transform(21, box));
    EXPECT_EQ((std::vector<double>{1, 2, 3}),
              numbers_of("return kz_object.get_position(" + std::to_string(box) + ")"));
    // Only the pointers given are written.
    float y = 0.0f;
    EXPECT_EQ(1, ksl_physx3_get_actor_position(21, nullptr, &y, nullptr));
    EXPECT_FLOAT_EQ(2.0f, y);
    // The object's world position is the kinematic target.
    ksc::vec4 target;
    fake->on_actor_set_kinematic_target_transform = [&](int, ksc::vec4* p, ksc::quat*) {
        target = *p;
        return 1;
    };
    // The object comes first here and the actor second, the reverse of apply_actor_transform(21,
    // box). The target is where that earlier call left the box, so x is 1 and z is 3.
    EXPECT_EQ(1, ksl_physx3_actor_set_kinematic_target_transform(box, 21));
    EXPECT_FLOAT_EQ(1.0f, target.x);
    EXPECT_FLOAT_EQ(3.0f, target.z);
    // A mesh of the window reaches the mesh actor's creation.
    fake->answers["create_actor_mesh"] = 0;
    int actor = 5;
    // The plug-in answers 0 for the actor, yet the call returns 1 and leaves the output at 5. The
    // creation is also the last call recorded, so no scene_add_actor follows it, and the argument
    // after the box's id arrives as true.
    EXPECT_EQ(1, ksl_physx3_create_actor_mesh(4, &actor, box, 1, 1, 2, 3, 4, 6));
    EXPECT_EQ(5, actor);
    EXPECT_EQ("create_actor_mesh(true, ptr, 1, 2, 3, 4, 6)", fake->last());
    // An unknown mesh answers 0, which sets it apart from an actor that the plug-in refused.
    EXPECT_EQ(0, ksl_physx3_create_actor_mesh(4, &actor, 999999, 1, 1, 2, 3, 4, 6));
}

TEST_F(PhysX3Test, GpuNamesAreCutAt127Characters) {
    FakePhysX3* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    const std::string long_name(200, 'g');
    // The hook returns a pointer into long_name, so that string has to live, unchanged, until the
    // script has read the name.
    fake->on_physx_info_get_cuda_gpu_name = [&] { return long_name.c_str(); };
    EXPECT_EQ(long_name.substr(0, 127), text_of("return kz_physx3.gpu_get_name()"));
    // 127 characters and the closing zero. The C function is expected to give CPU although the
    // hook is set, so the long name is checked through the script alone.
    char name[128];
    EXPECT_EQ(1, ksl_physx3_gpu_get_name(name));
    EXPECT_STREQ("CPU", name);
    // The answer is divided by 1024 on its way out: 8388608 becomes 8192.
    fake->answers["gpu_get_total_memory_size_mb"] = 8 * 1024 * 1024;
    unsigned mb = 0;
    EXPECT_EQ(1, ksl_physx3_gpu_get_total_memory_size_mb(&mb));
    EXPECT_EQ(8u * 1024, mb);
    EXPECT_EQ(0, ksl_physx3_gpu_get_total_memory_size_mb(nullptr));
}

TEST_F(PhysX3Test, HostileArgumentsAnswerAtOnceWithThePluginLoaded) {
    // The plug-in has to be loaded first, or the sweep would meet nothing but the zeros given
    // without one.
    ASSERT_NE(nullptr, load_fake());
    // The sweep reports as text, and an empty string is a pass.
    EXPECT_EQ("", hostile_sweep("physx3", {}, {}));
}

TEST_F(PhysX3Test, ActorArraysAreTheEnginesAndCheckTheirIndexes) {
    // No plug-in is loaded in this test, as the arrays do not need one. The box is made first so
    // that its id can be compared with theirs: arrays and meshes must not share an id.
    const int box = static_cast<int>(integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)"));
    const int a = static_cast<int>(integer_of("return kz_physx3.rb_alloc_actors(10)"));
    // An array of no entries is still an array with an id of its own.
    const int b = static_cast<int>(integer_of("return kz_physx3.rb_alloc_actors(0)"));
    EXPECT_NE(0, a);
    EXPECT_NE(a, b);
    EXPECT_NE(box, a);
    EXPECT_NE(box, b);
    ksl::sPhysX_GRB_Actor_Array* array = ksl_physx3_grb_get_actors_array(a);
    ASSERT_NE(nullptr, array);
    EXPECT_EQ(10u, array->num_actors);
    EXPECT_EQ(0u, array->actors[9].actor_id);
    EXPECT_EQ(1, ksl_physx3_grb_set_actor_id(a, 9, 44));
    EXPECT_EQ(44u, array->actors[9].actor_id);
    // With ten entries 9 is the last valid index and 10 the first refused.
    EXPECT_EQ(0, ksl_physx3_grb_set_actor_id(a, 10, 45));
    // Read as a signed number this index is -1, which would pass a plain test for being below 10.
    EXPECT_EQ(0, ksl_physx3_grb_set_actor_render_state(a, 0xFFFFFFFFu, 1));
    EXPECT_EQ(0, ksl_physx3_grb_set_actor_render_state(b, 0, 1));
    // Counts whose entries would pass 2^31 bytes are refused.
    EXPECT_EQ(0, ksl_physx3_grb_alloc_actors(ksl::GRB_MAX_ACTORS + 1));
    // Without the plug-in nothing is drawn.
    EXPECT_EQ(0, ksl_physx3_grb_render_all_actors(a, box));
    // Once freed, the id is unknown to every call: looking it up gives null, and freeing or
    // writing answers 0.
    EXPECT_EQ(1, ksl_physx3_grb_free_actors(a));
    EXPECT_EQ(nullptr, ksl_physx3_grb_get_actors_array(a));
    EXPECT_EQ(0, ksl_physx3_grb_free_actors(a));
    EXPECT_EQ(0, ksl_physx3_grb_set_actor_id(a, 0, 1));
    // Freeing the first array must leave the second one reachable under its own id.
    EXPECT_EQ(b, ksl_physx3_grb_get_actors_array(b)->id);
}

TEST_F(PhysX3Test, ActorArraysDrawTheirDrawnEntriesThroughThePlugin) {
    FakePhysX3* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    const int box = static_cast<int>(integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)"));
    // Actor ids are 100 plus the entry's index, so a recorded id tells which entry it came from.
    // States are set for entries 1, 3 and 4 alone and the other seven must stay undrawn without
    // being cleared. The gaps make entry indexes differ from instance indexes: entry 3 becomes
    // instance 1.
    const std::string script = "local a = kz_physx3.rb_alloc_actors(10)\n"
                               "for i = 0, 9 do kz_physx3.rb_set_actor_id(a, i, 100 + i) end\n"
                               "kz_physx3.rb_set_actor_render_state(a, 1, 1)\n"
                               "kz_physx3.rb_set_actor_render_state(a, 3, 1)\n"
                               "kz_physx3.rb_set_actor_render_state(a, 4, 1)\n"
                               "kz_physx3.rb_render_all_actors(a, " +
                               std::to_string(box) +
                               ")\n"
                               "kz_physx3.rb_render_all_actors_instancing(a, " +
                               std::to_string(box) +
                               ")\n"
                               "return a";
    ASSERT_NE(0, integer_of(script));
    EXPECT_EQ(
        (std::vector<std::string>{"apply_actor_transform_v3(101, ptr)", "apply_actor_transform_v3(103, ptr)",
                                  "apply_actor_transform_v3(104, ptr)"}),
        fake->calls_of("apply_actor_transform_v3"));
    // The drawn actors fill the mesh's first instances.
    EXPECT_EQ((std::vector<std::string>{"actor_apply_instance_transform(101, ptr, 0)",
                                        "actor_apply_instance_transform(103, ptr, 1)",
                                        "actor_apply_instance_transform(104, ptr, 2)"}),
              fake->calls_of("actor_apply_instance_transform"));
    // A missing object or mesh draws nothing.
    const int empty = ksl_physx3_grb_alloc_actors(0);
    // The array is empty, so the 0 comes from the missing object. The last check confirms it: the
    // same array with a real box answers 1.
    EXPECT_EQ(0, ksl_physx3_grb_render_all_actors(empty, 999999));
    EXPECT_EQ(0, ksl_physx3_grb_render_all_actors_instancing(empty, 999999));
    EXPECT_EQ(1, ksl_physx3_grb_render_all_actors(empty, box));
}

TEST_F(PhysX3Test, ThePhysX4SolverTypeKeepsOnlyKnownTypes) {
    // Scenes take the solver type from the engine core, so the test reads it there. It starts at
    // 0.
    EXPECT_EQ(0, core->physx4_solver_type());
    EXPECT_EQ(1, ksl_physx4_create_scene_set_solver_type(1));
    EXPECT_EQ(0, ksl_physx4_create_scene_set_solver_type(5));
    EXPECT_EQ(0, ksl_physx4_create_scene_set_solver_type(-1));
    // The accepted 1 differs from the starting 0, so a refused value that reset the type would be
    // noticed.
    EXPECT_EQ(1, core->physx4_solver_type());
}

} // namespace
