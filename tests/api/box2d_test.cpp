// kz_box2d: without the plug-in every function answers zeros; with the recording fake each call
// reaches its operation with its arguments in order, and the creators hand back the plug-in's ids.
#include <gtest/gtest.h>

#include "plugin_fake_harness.h"
#include "fake_box2d.h"
#include "api/plugins/ksl_api_box2d.h"

#include <string>
#include <vector>

namespace {

// Tests that drive the kz_box2d Lua module and the ksl_box2d C functions, with a fixture that can
// put a recording fake in the plug-in's place. A test that skips register_fake sees the module
// with no plug-in; one that calls it must still run init or ksl_box2d_start before the fake is
// loaded. From then on the fake logs operations as text in calls and answers from its answers map
// or its on_ callbacks, and the tests compare the Lua results with that log.
class Box2DTest : public kstest::PluginFakeTest {
protected:
    // The base method is hidden by this one of the same name, so the qualified call is needed: an
    // unqualified one would find only this form without arguments and not compile.
    void register_fake() { PluginFakeTest::register_fake("Box2D", "plugin_ksc_fakebox2d_x32.so"); }
};

TEST(Box2DSlots, EveryOperationSitsAtTheSlotOfItsRow){
// Both macros are the parameters of the shared fragment, so they must be defined before the
// include.
#define KSTEST_SLOT_INTERFACE ksc::Box2DPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_box2d_plugin.inc"
#include "fake_plugin_slots.inc"
}

TEST_F(Box2DTest, WithoutThePluginEveryFunctionAnswersZeros) {
    // Thirteen numbers: one each from init and world_init, three each from the version, raycast
    // and contact calls, then the quad and awake answers. The three-value calls go through locals
    // because Lua cuts a call in the middle of a return list to its first value.
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), numbers_of(R"lua(
        local major, minor, patch = kz_box2d.get_version()
        local hit, x, y = kz_box2d.actor_raycast(1, 0, 0, 1, 1)
        local count, cx, cy = kz_box2d.actor_read_contacts(1)
        return kz_box2d.init(), kz_box2d.world_init(), major, minor, patch, hit, x, y, count, cx, cy,
               kz_box2d.world_create_actor_quad(1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1, "q", 1, 1, 1),
               kz_box2d.actor_is_awake(1))lua"));
    // The C form signals failure by returning 0 and does not touch its out-parameter, so the 5 put
    // in beforehand must survive.
    int world = 5;
    EXPECT_EQ(0, ksl_box2d_world_init(&world));
    EXPECT_EQ(5, world);
}

TEST_F(Box2DTest, PeekingCallsDoNotLoadThePlugin) {
    register_fake();
    // These calls must come before init: if one of them loaded the registered fake, the peek below
    // would not be null. The same box build answers 1 after init, so its 0 here comes from the
    // unloaded plug-in and not from its argument.
    EXPECT_EQ(0, ksl_box2d_actor_box_build(1));
    EXPECT_EQ(0, ksl_box2d_stop());
    EXPECT_EQ(0, ksl_box2d_actor_apply_transform(1, 1));
    EXPECT_EQ(nullptr, ksl_box2d_peek_plugin());
    EXPECT_EQ(1, integer_of("return kz_box2d.init()"));
    EXPECT_EQ(1, ksl_box2d_actor_box_build(1));
}

TEST_F(Box2DTest, CallsReachTheirOperationsWithTheirArgumentsInOrder) {
    register_fake();
    ASSERT_EQ(1, integer_of("return kz_box2d.init()"));
    FakeBox2D* fake = kstest::fake<FakeBox2D>(ksl_box2d_peek_plugin());
    ASSERT_NE(nullptr, fake);
    float gravity[4] = {};
    // The log shows a pointer argument only as ptr, so the settings behind it are copied out while
    // the call runs and checked after the loop. The 3 returned is the world id that the first case
    // expects.
    fake->on_world_init = [&](ksc::box2d_world_conf* conf) {
        gravity[0] = conf->gravity.x, gravity[1] = conf->gravity.y, gravity[2] = conf->gravity.z;
        gravity[3] = conf->gravity.w;
        return 3;
    };
    fake->answers["world_create_actor_triangle"] = 11;
    fake->answers["world_create_joint_distance"] = 21;
    fake->on_actor_raycast = [](int, float*, float*, float* hit) { hit[0] = 0.5f, hit[1] = -2.0f; };
    fake->on_get_version = [](int* major, int* minor, int* patch) { *major = 2, *minor = 4, *patch = 1; };

    struct Case {
        const char* snippet;
        std::vector<double> results;
        const char* call;
    };
    // Flags are read as numbers: a Lua true is logged as false, and only the 1 gives true. The
    // triangle's six corner numbers arrive as three pointers, and the id 999999, which names no
    // object, arrives as null. The raycast's leading 1 does not come from its callback, which
    // returns nothing.
    const Case cases[] = {
        {"return kz_box2d.world_init()", {3}, "world_init(ptr)"},
        {"return kz_box2d.get_version()", {2, 4, 1}, "get_version(ptr, ptr, ptr)"},
        {"return kz_box2d.world_step_simulation(3, 0.5, 8, 3)", {}, "world_step_simulation(3, 0.5, 8, 3)"},
        {"return kz_box2d.world_create_actor_box(3, 1, 2, 3, 4, 'box', 5, 6, 7)",
         {0},
         "world_create_actor_box(3, 1, 2, 3, 4, \"box\", 5, 6, 7)"},
        {"return kz_box2d.world_create_actor_triangle(3, 1, 2, 0, 0, 1, 0, 0.5, 1, 'tri', 5, 6, 7)",
         {11},
         "world_create_actor_triangle(3, 1, 2, ptr, ptr, ptr, \"tri\", 5, 6, 7)"},
        {"return kz_box2d.actor_set_ccd(11, true)", {}, "actor_set_ccd(11, false)"},
        {"return kz_box2d.actor_set_ccd(11, 1)", {}, "actor_set_ccd(11, true)"},
        {"return kz_box2d.actor_apply_force(11, 1, 2, 3, 4, 1)",
         {},
         "actor_apply_force(11, 1, 2, 3, 4, true)"},
        {"return kz_box2d.actor_raycast(11, 0, 0, 1, 1)", {1, 0.5, -2}, "actor_raycast(11, ptr, ptr, ptr)"},
        {"return kz_box2d.actor_get_contact_actor(11, 2)",
         {0, 0, 0},
         "actor_get_contact_actor_id(11, 2, ptr, ptr, ptr)"},
        {"return kz_box2d.world_create_joint_distance(3, 11, 12, 0, 1, 2, 3)",
         {21},
         "world_create_joint_distance(3, 11, 12, ptr, ptr)"},
        {"return kz_box2d.joint_distance_compute_linear_stiffness(21, 4, 0.5)",
         {0, 0},
         "joint_distance_compute_linear_stiffness(21, 4, 0.5, ptr, ptr)"},
        {"return kz_box2d.actor_apply_transform(11, 999999)", {}, "actor_apply_transform(11, null)"},
    };
    for (const Case& c : cases) {
        const size_t before = fake->calls.size();
        EXPECT_EQ(c.results, numbers_of(c.snippet)) << c.snippet;
        // Each snippet must log exactly one call. This is asserted before back() is read, since a
        // snippet that logged nothing would be compared with the call of the row before it.
        ASSERT_EQ(before + 1, fake->calls.size()) << c.snippet;
        EXPECT_EQ(c.call, fake->calls.back().text()) << c.snippet;
    }
    // The default world settings: gravity (0, -9.81) in a 2D world.
    EXPECT_FLOAT_EQ(0.0f, gravity[0]);
    EXPECT_FLOAT_EQ(-9.81f, gravity[1]);
    EXPECT_FLOAT_EQ(1.0f, gravity[3]);
    // The corners reach the plug-in as two-float arrays.
    std::vector<float> corners;
    // The eight numbers after the world and the position are taken in pairs, so a is (1, 2) and d
    // is (7, 8). The returned 12 is the id that Lua must get back.
    fake->on_world_create_actor_quad = [&](int, float, float, float* a, float* b, float* c, float* d,
                                           const char*, float, float, float) {
        corners = {a[0], a[1], b[0], b[1], c[0], c[1], d[0], d[1]};
        return 12;
    };
    EXPECT_EQ(
        12,
        integer_of("return kz_box2d.world_create_actor_quad(3, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 'q', 0, 0, 0)"));
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}), corners);
    // A scene object's id gives the object.
    const int box = static_cast<int>(integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)"));
    ASSERT_GT(box, 0);
    // A second init with the plug-in already loaded still answers 1, which leaves 0 after the
    // subtraction.
    EXPECT_EQ(0, integer_of("return kz_box2d.init() - 1"));
    ksl_box2d_actor_apply_transform(11, box);
    EXPECT_EQ("actor_apply_transform(11, ptr)", fake->calls.back().text());
}

TEST_F(Box2DTest, HostileArgumentsAnswerAtOnceWithThePluginLoaded) {
    register_fake();
    // Loading comes first: without the plug-in the sweep would meet only the zero answers, and its
    // arguments would not get as far as the fake.
    ASSERT_EQ(1, ksl_box2d_start());
    EXPECT_EQ("", hostile_sweep("box2d", {}, {}));
}

} // namespace
