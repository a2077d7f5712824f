// kz_bullet3: without the plug-in every function answers zeros; with the recording fake each call
// reaches its operation with its arguments in order, the scene settings carry their defaults and
// bounds, and the Lua forms convert as the module says.
#include <gtest/gtest.h>

#include "plugin_fake_harness.h"
#include "fake_bullet3.h"
#include "api/plugins/ksl_api_bullet3.h"

#include <string>
#include <vector>

namespace {

// Tests that run kz_bullet3 snippets and ksl_bullet3 C functions against a recording fake, or with
// no plug-in at all. A test that wants the fake calls load_fake, sets answers and on_ callbacks on
// the object it gets, runs its calls, then compares both the returned numbers and the logged text.
// Callbacks also copy out what stands behind pointer arguments, which the log shows only as ptr or
// null.
class Bullet3Test : public kstest::PluginFakeTest {
protected:
    // Registration has to come before init, because init is what loads the plug-in. The result is
    // null when init does not answer 1, so callers assert on it before they use it.
    FakeBullet3* load_fake() {
        register_fake("Bullet3", "plugin_ksc_fakebullet3_x32.so");
        if (integer_of("return kz_bullet3.init()") != 1) return nullptr;
        return kstest::fake<FakeBullet3>(ksl_bullet3_peek_plugin());
    }
};

TEST(Bullet3Slots, EveryOperationSitsAtTheSlotOfItsRow){
#define KSTEST_SLOT_INTERFACE ksc::Bullet3Plugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_bullet3_plugin.inc"
#include "fake_plugin_slots.inc"
}

TEST_F(Bullet3Test, WithoutThePluginEveryFunctionAnswersZeros) {
    // The zeros come at full length, 16 for a matrix and 7 for a position with a quaternion, so a
    // script that unpacks them gets its usual number of values. The quaternion's w is 0 too, not
    // the 1 of an identity rotation.
    EXPECT_EQ(std::vector<double>(16, 0.0), numbers_of("return kz_bullet3.actor_get_transform_mat16(1)"));
    EXPECT_EQ(std::vector<double>(7, 0.0), numbers_of("return kz_bullet3.actor_get_transform_pos_qrot(1)"));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0, 0, 0}),
              numbers_of("return kz_bullet3.init(), kz_bullet3.get_version(), kz_bullet3.scene_create(),"
                         " kz_bullet3.scene_create_sap(-1, -1, -1, 1, 1, 1), kz_bullet3.scene_kill(1),"
                         " kz_bullet3.actor_create_box(1, 1, 1, 0, 0, 0, 1, 0)"));
    // Filled with 7 so that a write would show: without the plug-in the C form returns 0 and
    // leaves the caller's array alone, where the Lua forms hand back zeros.
    float xyz[3] = {7, 7, 7};
    EXPECT_EQ(0, ksl_bullet3_actor_get_position(1, xyz));
    EXPECT_EQ(7.0f, xyz[0]);
}

TEST_F(Bullet3Test, ScenesAreDescribedWithTheirDefaultsOrTheirBounds) {
    FakeBullet3* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    std::vector<ksc::bullet3_scene_conf> seen;
    // The settings are stored by value, as the pointer need not outlive the call. Returning the
    // new size numbers the scenes 1 and 2, so seen[0] belongs to scene_create and seen[1] to
    // scene_create_sap.
    fake->on_scene_init = [&](ksc::bullet3_scene_conf* conf) {
        seen.push_back(*conf);
        return static_cast<int>(seen.size());
    };
    EXPECT_EQ(
        (std::vector<double>{1, 2}),
        numbers_of(
            "return kz_bullet3.scene_create(), kz_bullet3.scene_create_sap(-50, -50, -50, 50, 50, 50)"));
    ASSERT_EQ(2u, seen.size());
    auto v = [](const ksc::vec4& a) { return std::vector<float>{a.x, a.y, a.z, a.w}; };
    EXPECT_EQ((std::vector<float>{0, -9.81f, 0, 1}), v(seen[0].gravity));
    // Without bounds the world reaches from (-100, 0, -100) to (100, 100, 100) with broadphase 1.
    // The sap form takes the minimum corner, then the maximum, and selects broadphase 2; gravity
    // is the same in both.
    EXPECT_EQ((std::vector<float>{-100, 0, -100, 1}), v(seen[0].world_min));
    EXPECT_EQ((std::vector<float>{100, 100, 100, 1}), v(seen[0].world_max));
    EXPECT_EQ(1, seen[0].broadphase);
    EXPECT_EQ((std::vector<float>{0, -9.81f, 0, 1}), v(seen[1].gravity));
    EXPECT_EQ((std::vector<float>{-50, -50, -50, 1}), v(seen[1].world_min));
    EXPECT_EQ((std::vector<float>{50, 50, 50, 1}), v(seen[1].world_max));
    EXPECT_EQ(2, seen[1].broadphase);
}

TEST_F(Bullet3Test, CallsReachTheirOperationsWithTheirArgumentsInOrder) {
    FakeBullet3* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    fake->answers["actor_create_static_plane"] = 5;
    fake->answers["scene_check_contacts"] = 3;
    // Parts that the caller does not want come as null, as the pos_qrot row shows for the matrix,
    // so each pointer is tested first. Only rotation[3] is written here, yet that row expects 0,
    // 0, 0, 1: the other three must have been zeroed before the call.
    fake->on_actor_get_transform = [](int, float* matrix, float* position, float* rotation) {
        for (int i = 0; matrix && i < 16; ++i)
            matrix[i] = static_cast<float>(i);
        if (position) position[0] = 1, position[1] = 2, position[2] = 3;
        if (rotation) rotation[3] = 1;
        return 1;
    };
    // The plug-in fills a four-part vector, and the Lua function hands back only x, y and z.
    fake->on_actor_get_position = [](int, ksc::vec4* p) { *p = ksc::vec4(2, 4, 6, 1); };
    struct Case {
        const char* snippet;
        std::vector<double> results;
        const char* call;
    };
    // The short plane form fills its missing places with 0, so its 2 lands in fifth place. Masses
    // are cut toward zero: 2.7 gives 2 and -2.7 gives -2. A missing last argument of
    // actor_set_3d_object becomes -1. One Lua function, actor_set_active_state, reaches two
    // operations, chosen by its flag. The first box form passes a null rotation, while v2 turns
    // its four extra numbers, 7 to 10, into a pointer.
    const Case cases[] = {
        {"return kz_bullet3.actor_create_static_plane(0, 1, 0, 2, 0)",
         {5},
         "actor_create_static_plane(0, 1, 0, 0, 2, 0, 0)"},
        {"return kz_bullet3.actor_create_static_plane_v2(1, 2, 3, 4, 5, 6, 7)",
         {5},
         "actor_create_static_plane(1, 2, 3, 4, 5, 6, 7)"},
        {"return kz_bullet3.actor_update_mass(4, 2.7)", {}, "actor_update_mass(4, 2)"},
        {"return kz_bullet3.actor_update_mass(4, -2.7)", {}, "actor_update_mass(4, -2)"},
        {"return kz_bullet3.material_update(3, 0.5, 0.2)", {}, "material_update(3, 0.5, 0.2)"},
        {"return kz_bullet3.actor_set_3d_object(4, 999999)", {}, "actor_set_3d_object(4, null, -1)"},
        {"return kz_bullet3.actor_set_3d_object(4, 999999, 8)", {}, "actor_set_3d_object(4, null, 8)"},
        {"return kz_bullet3.actor_set_active_state(4, 1)", {}, "actor_activate(4)"},
        {"return kz_bullet3.actor_set_active_state(4, 0)", {}, "actor_deactivate(4)"},
        {"return kz_bullet3.actor_create_box(1, 2, 3, 4, 5, 6, 7, 8)",
         {0},
         "actor_create_box(1, 2, 3, ptr, 7, null, 8)"},
        {"return kz_bullet3.actor_create_box_v2(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)",
         {0},
         "actor_create_box(1, 2, 3, ptr, 7, ptr, 11)"},
        {"return kz_bullet3.scene_step_simulation(1, 0.016, 4, 0.008)",
         {1},
         "scene_step_simulation(1, 0.016, 4, 0.008)"},
        {"return kz_bullet3.scene_check_contacts(1)", {3}, "scene_check_contacts(1)"},
        {"return kz_bullet3.actor_get_position(4)", {2, 4, 6}, "actor_get_position(4, ptr)"},
        {"return kz_bullet3.actor_get_transform_pos_qrot(4)",
         {1, 2, 3, 0, 0, 0, 1},
         "actor_get_transform(4, null, ptr, ptr)"},
    };
    for (const Case& c : cases) {
        const size_t before = fake->calls.size();
        EXPECT_EQ(c.results, numbers_of(c.snippet)) << c.snippet;
        ASSERT_EQ(before + 1, fake->calls.size()) << c.snippet;
        EXPECT_EQ(c.call, fake->calls.back().text()) << c.snippet;
    }
    // The callback writes i into element i, so a changed order would show: a transposed matrix
    // would have 4 in element 1.
    std::vector<double> matrix(16);
    for (int i = 0; i < 16; ++i)
        matrix[i] = i;
    EXPECT_EQ(matrix, numbers_of("return kz_bullet3.actor_get_transform_mat16(4)"));
    // Nothing is asked for actor 0 or for an id that names no mesh.
    const size_t before = fake->calls.size();
    EXPECT_EQ(0, ksl_bullet3_actor_kill(0));
    EXPECT_EQ(0, integer_of("return kz_bullet3.actor_create_mesh(999999, 1, 0, 0, 0, 1, 0)"));
    EXPECT_EQ(before, fake->calls.size());
    const int mesh = static_cast<int>(integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)"));
    ASSERT_GT(mesh, 0);
    // The mesh id is a live one here, so this refusal is not the unknown-id case tested above.
    ksl_bullet3_actor_create_mesh(nullptr, mesh, 1, nullptr, 0, nullptr, 0);
    EXPECT_EQ(before, fake->calls.size()); // a null out-parameter makes nothing
    // With an out-parameter supplied by the Lua layer the same mesh goes through, and the log
    // shows it passed on by pointer and not by id.
    numbers_of("return kz_bullet3.actor_create_mesh(" + std::to_string(mesh) + ", 1, 0, 0, 0, 1, 0)");
    EXPECT_EQ("actor_create_mesh(true, ptr, ptr, 1, null, 0)", fake->calls.back().text());
}

TEST_F(Bullet3Test, HostileArgumentsAnswerAtOnceWithThePluginLoaded) {
    // The sweep is worth running only once the fake is loaded; otherwise each function would
    // answer zeros without reaching an operation.
    ASSERT_NE(nullptr, load_fake());
    EXPECT_EQ("", hostile_sweep("bullet3", {}, {}));
}

} // namespace
