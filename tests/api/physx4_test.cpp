// kz_physx4: without the plug-in every function answers zeros and makes nothing; with the recording
// fake each call reaches its operation at its own slot with its arguments in order, scene records carry
// the scripts' values and the engine core's solver type in their fixed layout, poses reach engine
// objects, and the actor arrays shared with kz_physx3 link and draw their actors.
#include <gtest/gtest.h>

#include "fake_physx3.h"
#include "fake_physx4.h"
#include "api/plugins/ksl_api_physx3.h"
#include "api/plugins/ksl_api_physx4.h"
#include "api/plugins/ksl_api_physx_grb.h"
#include "ksl_physx_grb.h"
#include "module_listing.h"
#include "plugin_fake_harness.h"

#include "geometry/ksc_geometry_core.h"
#include "meshes/ksc_mesh.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// No separate registering step is wrapped here: tests that need the plug-in registered but not
// loaded, or both plug-ins at once, call the base's register_fake themselves.
class PhysX4Test : public kstest::PluginFakeTest {
protected:
    // Registers, loads and returns the fake, or null when loading fails. A test may use the engine
    // before calling this, to see the behaviour with and without the plug-in in one run.
    FakePhysX4* load_fake() {
        register_fake("PhysX4", "plugin_ksc_fakephysx4_x32.so");
        if (!ksl_physx4_load_plugin()) return nullptr;
        return kstest::fake<FakePhysX4>(ksl_physx4_peek_plugin());
    }
    // Makes a new box on each call, so a test that needs the same object twice has to keep the id.
    int box() { return static_cast<int>(integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)")); }
};

TEST(PhysX4Slots, EveryOperationSitsAtTheSlotOfItsRow){
// The same included body as for kz_physx3 is compiled here against the other interface and its
// table; the two macros are its only inputs in this test.
#define KSTEST_SLOT_INTERFACE ksc::PhysX4Plugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_physx4_plugin.inc"
#include "fake_plugin_slots.inc"
}

// Both tables take their shared rows from one place: each operation still sits at its own table's slot.
TEST(PhysX4Slots, SharedOperationsSitAtEachInterfacesOwnSlot) {
    // The distance between the two interfaces is not constant: set_scene_gravity sits at 37 and
    // 29, eight apart, but actor_apply_instance_transform at 65 and 62, three apart. A slot of one
    // can't be derived from the other by adding an offset.
    EXPECT_EQ(37, kstest::vtable_slot(&ksc::PhysX4Plugin::set_scene_gravity));
    EXPECT_EQ(29, kstest::vtable_slot(&ksc::PhysX3Plugin::set_scene_gravity));
    EXPECT_EQ(65, kstest::vtable_slot(&ksc::PhysX4Plugin::actor_apply_instance_transform));
    EXPECT_EQ(62, kstest::vtable_slot(&ksc::PhysX3Plugin::actor_apply_instance_transform));
    EXPECT_EQ(112, kstest::vtable_slot(&ksc::PhysX4Plugin::joint_spherical_set_limit_cone));
    // physics_start is an operation of its own and not the start that every plug-in inherits,
    // which sits at slot 8. Mixing them up would call the wrong function.
    EXPECT_EQ(11, kstest::vtable_slot(&ksc::PhysX4Plugin::physics_start));
    EXPECT_EQ(8, kstest::vtable_slot(&ksc::Plugin::start));
}

TEST_F(PhysX4Test, TheListingEndsBeforeTheActorArrays) {
    const std::vector<std::string> names = kstest::module_listing(log, "physx4");
    // This has to stop the test on failure, because fixed positions up to 59 are read from the
    // list below.
    ASSERT_EQ(94u, names.size());
    EXPECT_EQ("kz_physx4.actor_add_force", names.front());
    EXPECT_EQ("kz_physx4.set_contact_rest_offset", names.back());
    // These positions pin the order of the listing, in particular where the functions that
    // kz_physx3 lacks or orders differently were put in.
    const std::vector<std::string> picked = {names[35], names[36], names[37], names[56], names[59]};
    EXPECT_EQ((std::vector<std::string>{
                  "kz_physx4.scene_sync_3d_objects", "kz_physx4.scene_sync_3d_objects_v2",
                  "kz_physx4.scene_get_num_active_actors", "kz_physx4.create_scene_set_solver_type",
                  "kz_physx4.create_scene_broadphase_abp"}),
              picked);
    for (const std::string& name : names)
        EXPECT_EQ(std::string::npos, name.find("cloth")) << name;
    // Functions can be present in the module without being listed, so their types are asked for
    // directly. type() returns the string nil for a missing one, which table.concat accepts; a
    // real nil would leave a hole in the list.
    EXPECT_EQ("function function function function nil nil", text_of(R"lua(
        return table.concat({type(kz_physx4.create_scene_v2), type(kz_physx4.rb_instancing_apply_transform),
                             type(kz_physx4.rb_render_all_actors_instancing), type(kz_physx4.get_physx_version),
                             type(kz_physx4.pvd_connect), type(kz_physx4.particle_system_create)}, ' '))lua"));
}

TEST_F(PhysX4Test, WithoutThePluginEveryFunctionAnswersZerosAndMakesNothing) {
    EXPECT_EQ(std::vector<double>(16, 0.0), numbers_of("return kz_physx4.actor_get_transform_mat16(1)"));
    EXPECT_EQ((std::vector<double>{0, 0, 0}), numbers_of("return kz_physx4.get_version()"));
    EXPECT_EQ(0, integer_of("return kz_physx4.scene_get_num_active_actors(1)"));
    EXPECT_EQ("", text_of("return kz_physx4.gpu_get_name()"));
    EXPECT_EQ("false", text_of("return tostring(kz_physx4.read_physx_info())"));
    // Every function (the array allocator aside: its arrays are the engine's) with ones for arguments
    // answers only zeros, empty names and false.
    const long long first = marker();
    const long long step = marker() - first;
    const long long before = marker();
    // Names are gathered and sorted first, because pairs has no fixed order and the calls should
    // run the same way each time. pcall puts its own success flag in results[1], so the values
    // start at 2. Going up to results.n includes nils, so a function that returns nil is reported
    // as odd, while one that returns nothing passes.
    EXPECT_EQ("", text_of(R"lua(
        local names, odd = {}, {}
        for name in pairs(kz_physx4) do
            if name:sub(1, 1) ~= '_' and name ~= 'rb_alloc_actors' then names[#names + 1] = name end
        end
        table.sort(names)
        for _, name in ipairs(names) do
            local results = table.pack(pcall(kz_physx4[name], 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1))
            if not results[1] then odd[#odd + 1] = name .. ': ' .. tostring(results[2]) end
            for i = 2, results.n do
                local v = results[i]
                if v ~= 0 and v ~= '' and v ~= false then odd[#odd + 1] = name .. ' ' .. tostring(v) end
            end
        end
        return table.concat(odd, ', '))lua"));
    EXPECT_EQ(before + step, marker());
    // Each output starts at a different non-zero value, so the comparison at the end shows both
    // that nothing was written and that no output was mixed up with another.
    int scene = 7, actor = 8;
    unsigned count = 9;
    ksc::physx4_scene_config config;
    EXPECT_EQ(0, ksl_physx4_create_scene(&scene, &config));
    EXPECT_EQ(0, ksl_physx4_create_actor_plane(1, &actor, 0, 1, 0, 0, 1));
    EXPECT_EQ(0, ksl_physx4_scene_get_num_active_actors(1, &count));
    EXPECT_EQ(0, ksl_physx4_start());
    // The wider type lets the signed ids and the unsigned count be compared in one vector.
    EXPECT_EQ((std::vector<long long>{7, 8, 9}), (std::vector<long long>{scene, actor, count}));
}

TEST_F(PhysX4Test, PeekingCallsDoNotLoadThePlugin) {
    // Registered but not loaded, so a call that loads by itself would succeed and be noticed by
    // the null check below.
    register_fake("PhysX4", "plugin_ksc_fakephysx4_x32.so");
    int scene = 0;
    EXPECT_EQ(0, ksl_physx4_create_scene(&scene, nullptr));
    EXPECT_EQ(0, ksl_physx4_stop());
    EXPECT_EQ(0, ksl_physx4_scene_sync_3d_objects_v2(1));
    EXPECT_EQ(nullptr, ksl_physx4_peek_plugin());
    EXPECT_EQ(0, integer_of("return kz_physx4.start()")); // acquires; the fake answers 0
    FakePhysX4* fake = kstest::fake<FakePhysX4>(ksl_physx4_peek_plugin());
    ASSERT_NE(nullptr, fake);
    // The script's 0 would look the same without a plug-in, so it is the recorded call that proves
    // start() loaded the fake and reached physics_start.
    EXPECT_EQ("physics_start()", fake->last());
}

TEST_F(PhysX4Test, ScenesCarryTheScriptsValuesAndTheSolverTypeInTheRecordsLayout) {
    FakePhysX4* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    ksc::physx4_scene_conf seen;
    // Holds the four bytes found at offset 68 of the record. Reading them by position checks the
    // layout itself, which the member's name could not do. It starts at -1 because 0 and 1 are
    // both valid results.
    std::int32_t solver_at_68 = -1;
    fake->on_create_scene = [&](ksc::physx4_scene_conf* conf) {
        seen = *conf;
        // memcpy reads the bytes without assuming that an int object lies at that address.
        std::memcpy(&solver_at_68, reinterpret_cast<const char*>(conf) + 68, sizeof solver_at_68);
        return 4;
    };
    EXPECT_EQ(
        4,
        integer_of("return kz_physx4.create_scene_broadphase_mbp(3.5, 1, 0, 1, -10, -20, -30, 10, 20, 30)"));
    // A reference, so it follows every later copy into seen. The bounds checked through it further
    // down are those of the newest scene, not of this one.
    const ksc::physx3_scene_conf& r = seen.base;
    EXPECT_EQ((std::vector<float>{0, -10, 0, 1}),
              (std::vector<float>{r.gravity.x, r.gravity.y, r.gravity.z, r.gravity.w}));
    EXPECT_EQ(
        (std::vector<float>{-10, -20, -30, 1}),
        (std::vector<float>{r.broadphase_min.x, r.broadphase_min.y, r.broadphase_min.z, r.broadphase_min.w}));
    EXPECT_EQ(
        (std::vector<float>{10, 20, 30, 1}),
        (std::vector<float>{r.broadphase_max.x, r.broadphase_max.y, r.broadphase_max.z, r.broadphase_max.w}));
    EXPECT_FLOAT_EQ(3.5f, r.scene_param);
    EXPECT_EQ(2, r.broadphase_type);
    // No type has been set yet, so the record carries the engine core's starting value of 0.
    EXPECT_EQ(0, solver_at_68);

    // The solver type set before a scene reaches its record; an unknown type keeps it.
    EXPECT_EQ(4,
              integer_of("kz_physx4.create_scene_set_solver_type(1) return kz_physx4.create_scene(0, 2.0)"));
    // The two arguments of create_scene, 0 and 2.0, land in gpu_enabled and scene_param.
    EXPECT_EQ(1, solver_at_68);
    EXPECT_EQ(0, seen.base.gpu_enabled);
    EXPECT_FLOAT_EQ(2.0f, seen.base.scene_param);
    EXPECT_EQ(
        4, integer_of("kz_physx4.create_scene_set_solver_type(5) return kz_physx4.create_scene_v2(1, 2, 1)"));
    // The setter refuses 5 and the script goes on, so the scene is made with the 1 set earlier.
    // Had the type been reset, this would read 0.
    EXPECT_EQ(1, solver_at_68);
    EXPECT_EQ(1, seen.base.gpu_enabled);
    EXPECT_EQ(1, seen.base.scene_flag_1);
    EXPECT_EQ(1, core->physx4_solver_type());

    // The fourth broad phase: type 4 on the CPU with the default bounds.
    EXPECT_EQ(4, integer_of("return kz_physx4.create_scene_broadphase_abp(2, 0, 1, 0)"));
    // The previous scene had gpu_enabled at 1, so finding 0 shows that the record is filled afresh
    // for each scene.
    EXPECT_EQ(4, seen.base.broadphase_type);
    EXPECT_EQ(0, seen.base.gpu_enabled);
    EXPECT_EQ(1, seen.base.scene_flag_3);
    EXPECT_EQ((std::vector<float>{-1000, 0, -1000, 1000, 1000, 1000}),
              (std::vector<float>{r.broadphase_min.x, r.broadphase_min.y, r.broadphase_min.z,
                                  r.broadphase_max.x, r.broadphase_max.y, r.broadphase_max.z}));

    // The description's own solver type is not read; an id of 0 is stored but reported as a failure.
    ksc::physx4_scene_config config;
    // The engine core still holds 1, so a record that took its type from the description would
    // arrive with 0.
    config.solver_type = 0;
    int scene = 9;
    // This hook no longer fills solver_at_68, which is why the last check reads the member
    // solver_type from the copied record.
    fake->on_create_scene = [&](ksc::physx4_scene_conf* conf) {
        seen = *conf;
        return 0;
    };
    EXPECT_EQ(0, ksl_physx4_create_scene(&scene, &config));
    EXPECT_EQ(0, scene);
    EXPECT_EQ(1, seen.solver_type);
}

TEST_F(PhysX4Test, CallsReachTheirOperationsWithTheirArgumentsInOrder) {
    FakePhysX4* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // The answers for start and stop are 1 here, where the fake would otherwise give 0, so a
    // script result of 1 must have come from the plug-in.
    fake->answers["create_actor_plane"] = 21;
    fake->answers["create_actor_sphere"] = 22;
    fake->answers["physics_start"] = 1;
    fake->answers["physics_stop"] = 1;
    fake->answers["scene_get_num_active_actors"] = 12;
    fake->answers["set_simulation_scales"] = 1;
    fake->answers["joint_create"] = 31;
    fake->on_get_version = [](int* v) { v[0] = 4, v[1] = 1, v[2] = 2; };
    // Expected results are strings here. init and terminate reach the same operations as start and
    // stop. scene_sync_3d_objects drops its scene number, while the v2 form passes 4 on. Creating
    // a sphere in scene 4 ends with scene_add_actor(4, 22), so that is the call its row names. The
    // row for the solver type expects an empty call, as the type is kept by the engine core and
    // the plug-in is not asked.
    expect_cases(
        *fake,
        {
            {"return kz_physx4.start()", {"1"}, "physics_start()"},
            {"return kz_physx4.init()", {"1"}, "physics_start()"},
            {"return kz_physx4.terminate()", {"1"}, "physics_stop()"},
            {"return kz_physx4.get_version()", {"4", "1", "2"}, "get_version(ptr)"},
            {"return kz_physx4.set_simulation_scales(1.5, 2)", {}, "set_simulation_scales(1.5, 2)"},
            {"return kz_physx4.create_actor_plane_v2(0, 1, 0, 2, 5)",
             {"21"},
             "create_actor_plane(0, 1, 0, 2, 5)"},
            {"return kz_physx4.create_actor_sphere(4, 1, 2, 3, 4, 0.5, 5)", {"22"}, "scene_add_actor(4, 22)"},
            {"return kz_physx4.scene_sync_3d_objects(4)", {}, "scene_sync_3d_objects()"},
            {"return kz_physx4.scene_sync_3d_objects_v2(4)", {}, "scene_sync_3d_objects_v2(4)"},
            {"return kz_physx4.scene_get_num_active_actors(4)", {"12"}, "scene_get_num_active_actors(4)"},
            {"return kz_physx4.scene_reset_all_contacts(4)", {}, "scene_reset_all_contacts()"},
            {"return kz_physx4.set_scene_gravity(4, 0, -3, 0)", {}, "set_scene_gravity(4, 0, -3, 0)"},
            {"return kz_physx4.actor_set_position(21, 1, 2, 3)", {}, "set_actor_position(21, ptr)"},
            {"return kz_physx4.actor_set_3d_object(21, 999999, 3)", {}, "actor_set_3d_object(21, null, 3)"},
            {"return kz_physx4.actor_add_force_at_position(21, 1, 2, 3, 4, 5, 6, 1)",
             {},
             "actor_add_force_at_position(21, 1, 2, 3, 4, 5, 6, 1)"},
            {"return kz_physx4.actor_set_gravity_state(21, 0)", {}, "actor_set_gravity_state(21, false)"},
            {"return kz_physx4.joint_create(4, 21, 22, 1, 2, 3, 0, 0, 0, 2, 4, 5, 6, 0, 0, 0)",
             {"31"},
             "joint_create(21, 22, ptr, ptr, 2, ptr, ptr)"},
            {"return kz_physx4.joint_spherical_set_limit_cone(31, 1, 2, 3)",
             {},
             "joint_spherical_set_limit_cone(31, 1, 2, 3)"},
            {"return kz_physx4.create_scene_set_solver_type(1)", {}, ""},
        });
    // A static plane: its four numbers and material in order, then the scene adds it.
    fake->calls.clear();
    // The record was emptied just before, so the two calls at its front are this plane's own. The
    // scene number is missing from the creation and appears when the actor is added.
    EXPECT_EQ(21, integer_of("return kz_physx4.create_actor_plane(4, 0, 1, 0, 2, 5)"));
    EXPECT_EQ((std::vector<std::string>{"create_actor_plane(0, 1, 0, 2, 5)", "scene_add_actor(4, 21)"}),
              (std::vector<std::string>{fake->calls[0].text(), fake->calls[1].text()}));
    // A null count asks nothing.
    fake->calls.clear();
    EXPECT_EQ(0, ksl_physx4_scene_get_num_active_actors(4, nullptr));
    // The answer of 12 is still set, so an empty record shows that the null pointer was noticed
    // before the plug-in was called.
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(PhysX4Test, GpuQueriesAskThePhysX4PluginWhenBothAreLoaded) {
    // The other plug-in is loaded first, so it is already available when the queries run and could
    // answer by mistake.
    register_fake("PhysX3", "plugin_ksc_fakephysx3_x32.so");
    ASSERT_EQ(1, ksl_physx3_load_plugin());
    FakePhysX3* physx3 = kstest::fake<FakePhysX3>(ksl_physx3_peek_plugin());
    FakePhysX4* physx4 = load_fake();
    ASSERT_NE(nullptr, physx3);
    ASSERT_NE(nullptr, physx4);
    // The fakes answer 3 and 4 to the same question, so the number received tells which of them
    // was asked.
    physx3->answers["gpu_get_num_multiprocessors"] = 3;
    physx4->answers["gpu_get_num_multiprocessors"] = 4;
    // The division by 1024 applies here as well: 6144 becomes 6.
    physx4->answers["gpu_get_total_memory_size_mb"] = 6 * 1024;
    unsigned count = 0, mb = 0;
    EXPECT_EQ(1, ksl_physx4_gpu_get_num_multiprocessors(&count));
    EXPECT_EQ(4u, count);
    EXPECT_EQ(1, ksl_physx4_gpu_get_total_memory_size_mb(&mb));
    EXPECT_EQ(6u, mb);
    // The right number alone would not rule out a second question to the other plug-in; its empty
    // record does.
    EXPECT_TRUE(physx3->calls_of("gpu_get_num_multiprocessors").empty());
    char name[128];
    EXPECT_EQ(1, ksl_physx4_gpu_get_name(name));
    EXPECT_STREQ("CPU", name);
}

TEST_F(PhysX4Test, PosesReachEngineObjects) {
    FakePhysX4* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    fake->on_get_actor_position = [](int, ksc::vec4* p) { p->x = 1, p->y = 2, p->z = 3; };
    // The id is kept as text because most uses splice it into a script; the C calls turn it back
    // into a number.
    const std::string object = std::to_string(box());
    EXPECT_EQ((std::vector<double>{2, 4, 6}),
              numbers_of("kz_physx4.apply_actor_transform_with_scale(21, " + object +
                         ", 2, 2, 2) return kz_object.get_position(" + object + ")"));
    // Checked before the later calls add their own entries: applying one pose asks the plug-in for
    // the position exactly once.
    EXPECT_EQ((std::vector<std::string>{"get_actor_position(21, ptr)"}),
              fake->calls_of("get_actor_position"));
    EXPECT_EQ(0, ksl_physx4_apply_actor_transform_with_scale(21, 999999, 2, 2, 2));
    // Writes the unscaled position over the 2, 4, 6 left by the scaled call.
    EXPECT_EQ(1, ksl_physx4_apply_actor_transform(21, std::stoi(object)));
    EXPECT_EQ((std::vector<double>{1, 2, 3}), numbers_of("return kz_object.get_position(" + object + ")"));
    // The mesh actor is made from a mesh of the first window; none without it.
    int actor = 5;
    // No answer is set for create_actor_mesh, so the returned 1 does not depend on the id that the
    // plug-in gives.
    EXPECT_EQ(1, ksl_physx4_create_actor_mesh(4, &actor, std::stoi(object), 1, 1, 2, 3, 4, 6));
    EXPECT_EQ("create_actor_mesh(true, ptr, 1, 2, 3, 4, 6)", fake->last());
    EXPECT_EQ(0, ksl_physx4_create_actor_mesh(4, &actor, 999999, 1, 1, 2, 3, 4, 6));
}

TEST_F(PhysX4Test, HostileArgumentsAnswerAtOnceWithThePluginLoaded) {
    // With the plug-in loaded the sweep's arguments can travel past the early answer that a
    // missing plug-in gives.
    ASSERT_NE(nullptr, load_fake());
    EXPECT_EQ("", hostile_sweep("physx4", {}, {}));
}

TEST_F(PhysX4Test, ActorArraysAreSharedWithPhysX3AndCheckTheirIndexes) {
    // Allocated through kz_physx3 and used below through kz_physx4 with the same id: there is one
    // set of arrays for both modules.
    const int a = static_cast<int>(integer_of("return kz_physx3.rb_alloc_actors(4)"));
    ASSERT_NE(0, a);
    const int object = box();
    // Without the plug-in the entry is stored all the same, and nothing is drawn.
    EXPECT_EQ(1, ksl_physx4_grb_set_actor_id(a, 3, 40, object));
    // Read back through the other module, which shows that the entry went into the shared array
    // and not into a copy.
    EXPECT_EQ(40u, ksl_physx3_grb_get_actors_array(a)->actors[3].actor_id);
    EXPECT_EQ(0, ksl_physx4_grb_render_all_actors(a, object));
    EXPECT_EQ(0, ksl_physx4_grb_instancing_apply_transform(a, object));

    // Loaded only now, so the link check further down starts from an empty record and the entry
    // stored above, actor 40, does not appear in it.
    FakePhysX4* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    struct Case {
        int result;
        int got;
        const char* what;
    };
    // The calls run while this array is being built, from top to bottom, and the loop afterwards
    // just compares. The array has four entries, so index 4 is the first refused and 0xFFFFFFFF
    // would be -1 as a signed number.
    const Case cases[] = {
        {1, ksl_physx4_grb_set_actor_id(a, 0, 41, object), "an entry"},
        {0, ksl_physx4_grb_set_actor_id(a, 4, 42, object), "one past the end"},
        {0, ksl_physx4_grb_set_actor_id(a, 0xFFFFFFFFu, 43, object), "the largest index"},
        {0, ksl_physx4_grb_set_actor_id(a + 1000, 0, 44, object), "no such array"},
        {0, ksl_physx4_grb_set_actor_render_state(a, 4, 1), "a state one past the end"},
        {1, ksl_physx4_grb_set_actor_render_state(a, 0, 1), "a state"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.got) << c.what;
    // Only the stored entry links its actor to the object, as the entry's instance.
    EXPECT_EQ((std::vector<std::string>{"actor_set_3d_object(41, ptr, 0)"}),
              fake->calls_of("actor_set_3d_object"));
    // A missing object stores the actor without linking it.
    EXPECT_EQ(1, ksl_physx4_grb_set_actor_id(a, 1, 45, 999999));
    // The actor id is stored although the object is unknown, and the link count below stays at 1
    // because the plug-in was not asked again.
    EXPECT_EQ(45u, ksl_physx4_grb_get_actors_array(a)->actors[1].actor_id);
    EXPECT_EQ(1u, fake->calls_of("actor_set_3d_object").size());

    // A state set through kz_physx3 is the one kz_physx4 reads; freed through either, gone for both.
    ASSERT_TRUE(run("kz_physx3.rb_set_actor_render_state(" + std::to_string(a) + ", 3, 1)")) << error;
    // Entry 3 was filled before the plug-in was loaded and is still in use, so loading did not
    // replace the array.
    EXPECT_EQ(1, ksl_physx4_grb_get_actors_array(a)->actors[3].render_state);
    // The trailing return 1 merely shows that the script ran to its end; whether the array is gone
    // is checked by the lookups that follow.
    EXPECT_EQ(1, integer_of("kz_physx4.rb_free_actors(" + std::to_string(a) + ") return 1"));
    EXPECT_EQ(nullptr, ksl_physx3_grb_get_actors_array(a));
    EXPECT_EQ(0, ksl_physx3_grb_free_actors(a));
    EXPECT_EQ(0, ksl_physx4_grb_set_actor_render_state(a, 0, 1));
    EXPECT_EQ(0, ksl_physx4_grb_render_all_actors(a, object));
}

TEST_F(PhysX4Test, ActorArraysPoseAndCountTheDrawnEntriesOfAMesh) {
    FakePhysX4* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // Instancing needs the box's vertex arrays apart.
    const int mesh = static_cast<int>(integer_of("kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1)\n"
                                                 "local m = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                                                 "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0)\n"
                                                 "return m"));
    // Room for ten instances, as many as the array has entries, though three will be drawn.
    ASSERT_EQ(1, integer_of("return kz_mesh.instancing_init(" + std::to_string(mesh) + ", 10)"));
    // The cast to Mesh relies on the id being the box made above. The geometry is fetched because
    // it holds the instance count that the checks below read and set.
    ksc::GeometryCore* geometry = static_cast<ksc::Mesh*>(ksl::api::find_mesh(0, mesh))->get_mesh_data();
    ASSERT_NE(nullptr, geometry);
    const std::string m = std::to_string(mesh);
    const int a =
        static_cast<int>(integer_of("local a = kz_physx4.rb_alloc_actors(10)\n"
                                    "for i = 0, 9 do kz_physx4.rb_set_actor_id(a, i, 100 + i, 0) end\n"
                                    "for i = 0, 2 do kz_physx4.rb_set_actor_render_state(a, i, 1) end\n"
                                    "return a"));
    ASSERT_NE(0, a);
    // Drops whatever the setup recorded, so the comparison sees the calls of the next step alone.
    fake->calls.clear();
    ASSERT_TRUE(run("kz_physx4.rb_instancing_apply_transform(" + std::to_string(a) + ", " + m + ")"))
        << error;
    EXPECT_EQ((std::vector<std::string>{"actor_apply_instance_transform(100, ptr, 0)",
                                        "actor_apply_instance_transform(101, ptr, 1)",
                                        "actor_apply_instance_transform(102, ptr, 2)"}),
              fake->calls_of("actor_apply_instance_transform"));
    // The count follows the three drawn entries and not the ten in the array or the ten the mesh
    // has room for.
    EXPECT_EQ(3u, geometry->get_instances_to_render());
    // One object per drawn actor, posed by the plug-in.
    fake->calls.clear();
    EXPECT_EQ(1, ksl_physx4_grb_render_all_actors(a, mesh));
    EXPECT_EQ(
        (std::vector<std::string>{"apply_actor_transform_v3(100, ptr)", "apply_actor_transform_v3(101, ptr)",
                                  "apply_actor_transform_v3(102, ptr)"}),
        fake->calls_of("apply_actor_transform_v3"));
    // With nothing drawn, applying sets the count to 0; drawing leaves the count as it was.
    const int empty = ksl_physx4_grb_alloc_actors(10);
    // 7 matches neither the number of drawn entries nor the array's size, so any write to the
    // count by the next call would show.
    geometry->set_instances_to_render(7);
    EXPECT_EQ(1, ksl_physx4_grb_render_all_actors_instancing(empty, mesh));
    EXPECT_EQ(7u, geometry->get_instances_to_render());
    // This is the call that sets the count, so a caller who changes render states has to apply the
    // transforms again before drawing by instancing, or the old count stays in use.
    EXPECT_EQ(1, ksl_physx4_grb_instancing_apply_transform(empty, mesh));
    EXPECT_EQ(0u, geometry->get_instances_to_render());
    // An object that is not a mesh is no instancing target, but is drawn one actor at a time.
    const int plain = static_cast<int>(integer_of("return kz_object.create()"));
    // The array still has three drawn entries, so the 0 is due to the object's kind and not to an
    // empty array.
    EXPECT_EQ(0, ksl_physx4_grb_render_all_actors_instancing(a, plain));
    EXPECT_EQ(0, ksl_physx4_grb_instancing_apply_transform(a, plain));
    EXPECT_EQ(1, ksl_physx4_grb_render_all_actors(a, plain));
}

} // namespace
