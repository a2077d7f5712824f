// The hand-tracking and virtual-reality modules: slots of both interfaces, their absent answers,
// and the calls they make on recording fakes, with the values they hand back.
#include <gtest/gtest.h>

#include "fake_leapmotion.h"
#include "fake_openvr.h"
#include "api/plugins/ksl_api_leapmotion.h"
#include "api/ksl_api_frame.h"
#include "api/plugins/ksl_api_openvr.h"
#include "ksl_scene3d.h"
#include "ksl_scene_node_script.h"
#include "module_listing.h"
#include "plugin_fake_harness.h"

#include "base/ksc_mat4.h"
#include "base/ksc_vec.h"

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The module classes, for their listing copy.
#include "api/plugins/ksl_api_leapmotion_lua.h"
#include "api/plugins/ksl_api_openvr_lua.h"

namespace {

using kstest::ScriptCase;

// Checks the hand-tracking and virtual-reality script calls, and the plug-in hooks of the frame
// driver, against recording fakes. A loader registers a fake and triggers its load, and only then
// can a test set answers or hooks on it. Most script tests compare returned values and the last
// recorded call row by row. The frame tests further down build on this fixture, call the core's
// render functions directly, and compare the whole recording in order, so they empty it before the
// frames they measure.
class TrackingTest : public kstest::PluginFakeTest {
protected:
    // The answer 0 is the same with and without the plug-in, so it does not prove that the load
    // worked. The null check in the calling test does.
    FakeLeapMotion* load_leap() {
        register_fake("LeapMotion", "plugin_ksc_fakeleapmotion_x32.so");
        EXPECT_EQ(0, ksl_leapmotion_is_connected()); // loads the fake
        return kstest::fake<FakeLeapMotion>(ksl_leap_peek_plugin());
    }
    // This interface has a load call of its own that answers 1 on success. A failure is reported
    // here, but the function goes on and returns what the peek finds, so callers check for null.
    FakeOpenVR* load_vr() {
        register_fake("OpenVR", "plugin_ksc_fakeopenvr_x32.so");
        EXPECT_EQ(1, ksl_openvr_load_plugin());
        return kstest::fake<FakeOpenVR>(ksl_openvr_peek_plugin());
    }
};

// A plain TEST is enough, since slots are read from the interfaces' member pointers and no plug-in
// has to be loaded.
TEST(TrackingSlots, EveryOperationSitsAtTheSlotOfItsRow){
#define KSTEST_SLOT_INTERFACE ksc::LeapMotionPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_leapmotion_plugin.inc"
#include "fake_plugin_slots.inc"
#define KSTEST_SLOT_INTERFACE ksc::OpenVRPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_openvr_plugin.inc"
#include "fake_plugin_slots.inc"
}

// The absent values differ by function: hand and finger counts give the integer -1, the device
// count gives -1 as a floating-point number and hence "-1f", the name is empty, and vectors are
// zeros. A bone position has six of them because it is two points. The virtual-reality calls give
// zeros or, for the state update, nothing.
TEST_F(TrackingTest, WithoutThePluginsEveryFunctionAnswersItsAbsentValue) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"return kz_leap.is_connected()", {"0"}},
        {"return kz_leap.get_num_devices()", {"-1f"}},
        {"return kz_leap.update()", {}},
        {"return kz_leap.get_device_name(0)", {"\"\""}},
        {"return kz_leap.get_num_hands()", {"-1"}},
        {"return kz_leap.get_num_fingers(0)", {"-1"}},
        {"return kz_leap.get_hand_palm_position(0)", {"0f", "0f", "0f"}},
        {"return kz_leap.get_hand_palm_normal(0)", {"0f", "0f", "0f"}},
        {"return kz_leap.get_hand_palm_angles(0)", {"0f", "0f", "0f"}},
        {"return kz_leap.get_finger_bone_position(0, 1, 2)", {"0f", "0f", "0f", "0f", "0f", "0f"}},
        {"return kz_leap.get_finger_bone_direction(0, 1, 2)", {"0f", "0f", "0f"}},
        {"return kz_vr.is_initialized()", {"0"}},
        {"return kz_vr.get_recommended_render_target_size()", {"0", "0"}},
        {"return kz_vr.submit(1, 2)", {"0"}},
        {"return kz_vr.compose(1, 2)", {"0"}},
        {"return kz_vr.get_num_controllers()", {"0"}},
        {"return kz_vr.update_controllers_state()", {}},
        {"return kz_vr.get_controller_button_state(0)", {"0", "0"}},
        {"return kz_vr.draw_controllers(1)", {"0"}},
        {"return kz_vr.update_controller_transform(0, 1, 2)", {"0"}},
        {"return kz_vr.apply_controller_transform(0, 1, 2)", {"0"}},
        {"return kz_vr.update_cameras(1, 2)", {"0"}},
        {"return kz_vr.update_cameras_v2(1, 2, 3)", {"0"}},
    };
    for (const auto& [snippet, results] : cases)
        EXPECT_EQ(results, returned(snippet)) << snippet;
    // The 7 shows that a failed count leaves the caller's variable alone.
    unsigned count = 7;
    EXPECT_EQ(0, ksl_openvr_get_num_controllers(&count));
    EXPECT_EQ(7u, count);
    // The connection query in the table does try to load, but nothing is registered here, so both
    // peeks must still find nothing.
    EXPECT_EQ(nullptr, ksl_leap_peek_plugin());
    EXPECT_EQ(nullptr, ksl_openvr_peek_plugin());
}

TEST_F(TrackingTest, HandTrackingPeeksUntilAConnectionQueryLoadsThePlugin) {
    // Registering only makes the fake known under its engine name. It is not loaded until a call
    // acquires it.
    register_fake("LeapMotion", "plugin_ksc_fakeleapmotion_x32.so");
    EXPECT_EQ(-1, integer_of("return kz_leap.get_num_hands()")) << "a peek never loads";
    EXPECT_EQ(nullptr, ksl_leap_peek_plugin());
    EXPECT_EQ(0, integer_of("return kz_leap.is_connected()"));
    // The 0 above could also be the absent answer, so this peek is what shows that the query
    // loaded the plug-in.
    FakeLeapMotion* fake = kstest::fake<FakeLeapMotion>(ksl_leap_peek_plugin());
    ASSERT_NE(nullptr, fake);
    // The same script call that gave -1 before the load now gives the fake's 2.
    fake->answers["get_num_hands"] = 2;
    EXPECT_EQ(2, integer_of("return kz_leap.get_num_hands()"));
}

TEST_F(TrackingTest, HandTrackingPassesItsArgumentsAndHandsBackTheAnswers) {
    FakeLeapMotion* fake = load_leap();
    ASSERT_NE(nullptr, fake);
    // The 3 must reach the script as 1, a plain yes. The two device count comes back as a
    // floating-point "2f", while the finger count stays an integer.
    fake->answers["is_connected"] = 3;
    fake->answers["get_num_devices"] = 2;
    fake->answers["get_num_fingers"] = 5;
    // The name is copied into a buffer owned by the caller. The signature carries no size, so a
    // text used here has to be short enough for it, terminator included.
    fake->on_get_device_name = [](int, char* name) {
        std::strcpy(name, "Hand sensor");
        return true;
    };
    // Only position and angles get a hook. The palm normal has none, and its row expects the zeros
    // that remain when nothing is written.
    fake->on_get_hand_palm_position = [](int, float* xyz) {
        xyz[0] = 1.5f, xyz[1] = -2.0f, xyz[2] = 0.25f;
        return true;
    };
    fake->on_get_hand_palm_angles = [](int, float* a, float* b, float* c) {
        *a = 0.5f, *b = 1.0f, *c = 2.0f;
        return true;
    };
    // The vectors reach the plug-in default-built; x, y and z come back whatever it answers.
    fake->on_get_finger_bone_position = [](int, int, int, ksc::vec4* first, ksc::vec4* second) {
        // A w of 1 tells a default-built vector from a zeroed one. The 9 written to w below must
        // not show up in the script, which gets six numbers and not eight.
        EXPECT_EQ(1.0f, first->w);
        *first = ksc::vec4(1, 2, 3, 9);
        *second = ksc::vec4(4, 5, 6, 9);
        return false;
    };
    fake->on_get_finger_bone_direction = [](int, int, int, ksc::vec4* direction) {
        *direction = ksc::vec4(0, 0, -1, 0);
        return true;
    };
    expect_cases(
        *fake,
        {
            {"return kz_leap.is_connected()", {"1"}, "is_connected()"},
            {"return kz_leap.get_num_devices()", {"2f"}, "get_num_devices()"},
            {"return kz_leap.update()", {}, "update()"},
            {"return kz_leap.get_device_name(4)", {"\"Hand sensor\""}, "get_device_name(4, ptr)"},
            {"return kz_leap.get_num_fingers(1)", {"5"}, "get_num_fingers(1)"},
            {"return kz_leap.get_hand_palm_position(1)",
             {"1.5f", "-2f", "0.25f"},
             "get_hand_palm_position(1, ptr)"},
            {"return kz_leap.get_hand_palm_normal(0)", {"0f", "0f", "0f"}, "get_hand_palm_normal(0, ptr)"},
            {"return kz_leap.get_hand_palm_angles(2)",
             {"0.5f", "1f", "2f"},
             "get_hand_palm_angles(2, ptr, ptr, ptr)"},
            {"return kz_leap.get_finger_bone_position(1, 2, 3)",
             {"1f", "2f", "3f", "4f", "5f", "6f"},
             "get_finger_bone_position(1, 2, 3, ptr, ptr)"},
            {"return kz_leap.get_finger_bone_direction(0, 4, 1)",
             {"0f", "0f", "-1f"},
             "get_finger_bone_direction(0, 4, 1, ptr)"},
        });
    // The hook set above writes through both pointers, so the call must not hand these nulls on to
    // it.
    EXPECT_EQ(0, ksl_leapmotion_get_finger_bone_position(0, 0, 0, nullptr, nullptr));
}

TEST_F(TrackingTest, VirtualRealityPassesItsArgumentsAndHandsBackTheAnswers) {
    FakeOpenVR* fake = load_vr();
    ASSERT_NE(nullptr, fake);
    fake->answers["get_num_controllers"] = 2;
    // Both submit and compose end in this one operation, so a single answer serves the two rows.
    fake->answers["compose"] = 1;
    fake->answers["draw_controllers"] = 1;
    // Likewise apply_controller_transform is recorded as update_controller_transform.
    fake->answers["update_controller_transform"] = 1;
    // The second value is negative to show that button states come back signed.
    fake->on_get_controller_button_state = [](unsigned, int* a, int* b) {
        *a = 4, *b = -1;
        return 1;
    };
    fake->on_get_recommended_render_target_size = [](unsigned* width, unsigned* height) {
        *width = 1512, *height = 1680;
        return 1;
    };
    // These are locals, so they last for one snippet only. Each row that needs the box or the
    // camera puts this text in front and makes its own.
    const std::string setup = "local cube = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                              "local cam = kz_camera.create_persp(60, 1, 0.1, 10)\n";
    // An index is cut to a whole number, 3.7 to 3, and the largest 32-bit unsigned value passes.
    // Ids that find nothing are treated in two ways: submit and compose go on with null, while the
    // controller calls are refused when the mesh is missing. A camera id of 0 is accepted there
    // and becomes null. The is_initialized row records nothing, so its 1 does not come from a
    // plug-in call.
    expect_cases(*fake,
                 {
                     {"return kz_vr.is_initialized()", {"1"}, ""},
                     {"return kz_vr.get_num_controllers()", {"2"}, "get_num_controllers()"},
                     {"return kz_vr.get_controller_button_state(3.7)",
                      {"4", "-1"},
                      "get_controller_button_state(3, ptr, ptr)"},
                     {"return kz_vr.get_controller_button_state(4294967295)",
                      {"4", "-1"},
                      "get_controller_button_state(4294967295, ptr, ptr)"},
                     // A controller index no unsigned holds is refused, not wrapped onto another.
                     {"return kz_vr.get_controller_button_state(-1)", {"0", "0"}, ""},
                     {"return kz_vr.get_recommended_render_target_size()",
                      {"1512", "1680"},
                      "get_recommended_render_target_size(ptr, ptr)"},
                     {"return kz_vr.update_controllers_state()", {}, "update_controllers_state()"},
                     {"return kz_vr.submit(12345, 54321)", {"1"}, "compose(ptr, null, null)"},
                     {"return kz_vr.compose(12345, 54321)", {"1"}, "compose(ptr, null, null)"},
                     {setup + "return kz_vr.draw_controllers(cube)", {"1"}, "draw_controllers(ptr, ptr)"},
                     {"return kz_vr.draw_controllers(999999)", {"0"}, ""},
                     {setup + "return kz_vr.update_controller_transform(1, cube, 0)",
                      {"1"},
                      "update_controller_transform(1, ptr, null)"},
                     {setup + "return kz_vr.apply_controller_transform(2, cube, cam)",
                      {"1"},
                      "update_controller_transform(2, ptr, ptr)"},
                     {"return kz_vr.apply_controller_transform(2, 999999, 0)", {"0"}, ""},
                 });
    // The C call returns success and hands the count over through the pointer, which is why this
    // is 1 although the fake counts 2.
    EXPECT_EQ(1, ksl_openvr_get_num_controllers(nullptr)) << "a null count stores nothing";
}

TEST_F(TrackingTest, CameraUpdatesSetBothEyesFromThePluginsMatrices) {
    FakeOpenVR* fake = load_vr();
    ASSERT_NE(nullptr, fake);
    std::vector<float> planes;
    // Each eye gets its own number so that a swap would show. The hook answers 0, yet
    // update_cameras must still report 1, so the plug-in's answer does not decide the result.
    fake->on_get_eye_projections = [&](ksc::mat4* left, ksc::mat4* right, float z_near, float z_far) {
        planes = {z_near, z_far};
        left->m[0] = 2.0f;
        right->m[0] = 3.0f;
        return 0;
    };
    const ksc::mat4* reference_seen = nullptr;
    // The reference pointer is kept for comparison after each call. Element 12 is again different
    // for each eye.
    fake->on_get_eye_views = [&](const ksc::mat4* reference, ksc::mat4* left, ksc::mat4* right) {
        reference_seen = reference;
        left->m[12] = -0.5f;
        right->m[12] = 0.5f;
        return 0;
    };
    // These are globals because later snippets use them. The two cameras have different planes,
    // 0.5 to 50 and 0.1 to 10, so the pair that arrives tells which camera supplied it.
    ASSERT_TRUE(run("left = kz_camera.create_persp(60, 1, 0.5, 50)\n"
                    "right = kz_camera.create_persp(60, 1, 0.1, 10)\n"
                    "ref = kz_mesh.create_box(1, 1, 1, 1, 1, 1)"))
        << error;
    const std::string left_projection = "return kz_camera.get_projection_matrix(left)";
    const std::vector<double> before = numbers_of(left_projection);
    // Both cameras must be found before either is changed or the plug-in is asked, otherwise the
    // left eye would be updated alone.
    EXPECT_EQ(0, integer_of("return kz_vr.update_cameras(left, 999999)"));
    EXPECT_EQ(before, numbers_of(left_projection)) << "a missing right camera leaves the left one alone";
    EXPECT_TRUE(fake->calls_of("get_eye_projections").empty());

    EXPECT_EQ(1, integer_of("return kz_vr.update_cameras(left, right)"));
    EXPECT_EQ((std::vector<float>{0.5f, 50.0f}), planes) << "the left camera's planes";
    // The plain update has no reference node and passes null.
    EXPECT_EQ(nullptr, reference_seen);
    // Exact comparison works here because 2, 3 and 0.5 have exact float values, which do not
    // change on their way to a Lua number.
    EXPECT_EQ(2.0, numbers_of(left_projection).at(0));
    EXPECT_EQ(3.0, numbers_of("return kz_camera.get_projection_matrix(right)").at(0));
    EXPECT_EQ(-0.5, numbers_of("return kz_camera.get_view_matrix(left)").at(12));
    EXPECT_EQ(0.5, numbers_of("return kz_camera.get_view_matrix(right)").at(12));

    EXPECT_EQ(1, integer_of("return kz_vr.update_cameras_v2(left, right, ref)"));
    // The pointer must be set here first, so that the null after the next call is a real change.
    EXPECT_NE(nullptr, reference_seen);
    // A missing reference node is no failure, unlike a missing camera: the call succeeds and
    // passes null.
    EXPECT_EQ(1, integer_of("return kz_vr.update_cameras_v2(left, right, 999999)"));
    EXPECT_EQ(nullptr, reference_seen);
}

TEST_F(TrackingTest, ModulesListTheirNamesAndTheVirtualRealityListingStopsEarly) {
    EXPECT_EQ(12u, ksl::LuaLibKslLeapMotion::_num_lua_funcs); // with the terminating entry
    EXPECT_EQ(14u, ksl::LuaLibKslOpenVR::_num_lua_funcs);
    const std::vector<std::string> leap = kstest::module_listing(log, "leap");
    // Twelve table entries less the terminating one give these eleven names.
    EXPECT_EQ(11u, leap.size());
    const std::vector<std::string> vr = kstest::module_listing(log, "vr");
    // This is an ASSERT because front and back below may not be called on an empty list. Fourteen
    // table entries give only ten names here.
    ASSERT_EQ(10u, vr.size());
    EXPECT_EQ("kz_vr.apply_controller_transform", vr.front());
    EXPECT_EQ("kz_vr.update_controllers_state", vr.back());
    // The type is asked of the script module itself, so this holds whether or not the listing
    // names the two functions.
    EXPECT_EQ("function", text_of("return type(kz_vr.draw_controllers)"));
    EXPECT_EQ("function", text_of("return type(kz_vr.compose)"));
}

TEST_F(TrackingTest, HostileArgumentsReachTheLoadedPluginsWithoutHarm) {
    // With both fakes loaded, the sweeps reach plug-in calls. No names are left out this time, so
    // both modules are covered whole.
    ASSERT_NE(nullptr, load_leap());
    ASSERT_NE(nullptr, load_vr());
    EXPECT_EQ("", hostile_sweep("leap"));
    EXPECT_EQ("", hostile_sweep("vr"));
}

} // namespace

// ---- The frame hooks: the window's frames run through the engine core's frame driver on the test
// thread, which renders the window ----

class VrFrameHooksTest : public TrackingTest {
protected:
    // Gives the window a scene graph with one Lua script node that runs every frame. The mode,
    // language and source must be set before the compile call, which comes last. A failed ASSERT
    // leaves only this helper, and the calling test goes on.
    void add_frame_script(const char* lua) {
        window->bind_scene_node(core->_scene_graph_create_default_node_window(core->get_scene3d()));
        ksl::SceneNodeScript* script = core->_scene_graph_create_default_node_script(core->get_scene3d());
        script->set_name("vr_frame");
        script->get_script()->set_name("vr_frame");
        script->set_run_mode(ksl::SCRIPT_RUN_MODE_FRAME);
        script->set_language(ksl::SCRIPT_LANGUAGE_LUA);
        script->set_source_code(lua);
        ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
    }
    // Returns the whole recording in call order, which last() cannot show.
    static std::vector<std::string> heard(const FakeOpenVR& fake) {
        std::vector<std::string> out;
        for (const kstest::FakeCall& call : fake.calls)
            out.push_back(call.text());
        return out;
    }
};

TEST_F(VrFrameHooksTest, EachFrameBeginsAndEndsOnTheLoadedPluginAroundItsScripts) {
    FakeOpenVR* fake = load_vr();
    ASSERT_NE(nullptr, fake);
    add_frame_script("kz_vr.update_controllers_state()");
    std::vector<std::thread::id> threads;
    // The hooks answer 7, neither 0 nor 1, while render_frame_v3 must still answer 1: their
    // answers do not become the frame's result.
    fake->on_frame_begin = [&](void*) {
        threads.push_back(std::this_thread::get_id());
        return 7;
    };
    fake->on_frame_end = [&](int) {
        threads.push_back(std::this_thread::get_id());
        return 7;
    };
    // Drops whatever was recorded while the plug-in was loaded and the script compiled, so that
    // only the frames count.
    fake->calls.clear();
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(1, core->render_frame_v3(window, 0.02f, true, true, true));
        // Three frames give nine calls. Because the script's own call is in the list, the
        // comparison also proves that it runs between the two hooks.
        expected.insert(expected.end(), {"frame_begin(null)", "update_controllers_state()", "frame_end(0)"});
    }
    EXPECT_EQ(expected, heard(*fake));
    // Two hooks in each of three frames make six thread ids.
    EXPECT_EQ(std::vector<std::thread::id>(6, std::this_thread::get_id()), threads)
        << "on the thread that renders the window";
}

TEST_F(VrFrameHooksTest, OnlyFramesThatAskForTheHooksCallThemEachHalfItsOwn) {
    FakeOpenVR* fake = load_vr();
    ASSERT_NE(nullptr, fake);
    const float dt = 0.02f;
    struct Case {
        const char* frame;
        std::function<int()> run;
        std::vector<std::string> heard;
    };
    // The last flag of the newer calls asks for the hooks. The older render_frame_v2 has no such
    // flag and makes both calls. A begin or end half makes only its own hook call, and without a
    // window nothing is called even when hooks are asked for. No frame script is added in this
    // test, so the hooks are the only calls expected.
    const Case cases[] = {
        {"whole frame, hooks asked",
         [&] { return core->render_frame_v3(window, dt, false, true, true); },
         {"frame_begin(null)", "frame_end(0)"}},
        {"whole frame, hooks not asked",
         [&] { return core->render_frame_v3(window, dt, false, true, false); },
         {}},
        {"older whole frame",
         [&] { return core->render_frame_v2(window, dt, false); },
         {"frame_begin(null)", "frame_end(0)"}},
        {"begin, hooks asked",
         [&] { return core->render_frame_begin_v2(window, dt, true, false, true); },
         {"frame_begin(null)"}},
        {"begin, hooks not asked",
         [&] { return core->render_frame_begin_v2(window, dt, true, false, false); },
         {}},
        {"end, hooks asked",
         [&] { return core->render_frame_end_v3(window, dt, false, false, true); },
         {"frame_end(0)"}},
        {"end, hooks not asked",
         [&] { return core->render_frame_end_v3(window, dt, false, false, false); },
         {}},
        {"no window", [&] { return core->render_frame_v3(nullptr, dt, false, true, true); }, {}},
    };
    for (const Case& c : cases) {
        fake->calls.clear();
        // The return value is left unchecked, since the table is about the recorded calls and also
        // holds a frame without a window.
        c.run();
        EXPECT_EQ(c.heard, heard(*fake)) << c.frame;
    }
}

TEST_F(VrFrameHooksTest, FramesNeverLoadThePlugin) {
    // A frame must succeed even when no plug-in is known at all, and again below when one is
    // registered but not loaded.
    EXPECT_EQ(1, core->render_frame_v3(window, 0.02f, false, true, true)) << "nothing registered";
    register_fake("OpenVR", "plugin_ksc_fakeopenvr_x32.so");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(1, core->render_frame_v3(window, 0.02f, false, true, true));
    // Both ways of asking, the core's getter and the C peek, must find nothing after three frames
    // that asked for the hooks.
    EXPECT_EQ(nullptr, core->get_plugin_openvr());
    EXPECT_EQ(nullptr, ksl_openvr_peek_plugin());
    // Loaded afterwards, it hears only the frames from then on.
    FakeOpenVR* fake = load_vr();
    ASSERT_NE(nullptr, fake);
    // The earlier frames are not made up for at load time, so the single frame below brings the
    // count to exactly one.
    EXPECT_TRUE(fake->calls_of("frame_begin").empty());
    EXPECT_EQ(1, core->render_frame_v3(window, 0.02f, false, true, true));
    EXPECT_EQ(1u, fake->calls_of("frame_begin").size());
}
