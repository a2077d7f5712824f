/*
 * Exercises the bookkeeping record of a GPU program on the CPU alone, with no renderer involved.
 * Each test builds its own GpuProgramData, so no state passes from one test to the next. Setters
 * are driven with good, out-of-range, null and empty input, and the getters or public fields then
 * show what was stored, cut short, cleared or refused. The record also has a life cycle:
 * construction sets the defaults, free_data drops names and logs, and init_data brings the
 * defaults back.
 */
#include "gpu/ksc_gpu_program_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using ksc::GpuProgramData;

// Slots 0 to 8 are named for a purpose and slots 9 to 15 by number. Each slot starts at the
// location equal to its own index.
TEST(GpuProgramData, NewRecordHasBuiltInAttributesNamesAndFlags) {
    GpuProgramData d;
    const char* expected[16] = {
        "ksl3d_Position",          "ksl3d_TexCoord0",         "ksl3d_Normal",         "ksl3d_Color",
        "ksl3d_Instance_Position", "ksl3d_Instance_Rotation", "ksl3d_Instance_Scale", "ksl3d_Instance_Color",
        "ksl3d_Instance_Misc",     "ksl3d_Attrib9",           "ksl3d_Attrib10",       "ksl3d_Attrib11",
        "ksl3d_Attrib12",          "ksl3d_Attrib13",          "ksl3d_Attrib14",       "ksl3d_Attrib15"};
    for (uint32_t slot = 0; slot < 16; ++slot) {
        EXPECT_STREQ(d.get_vertex_attrib_name(slot), expected[slot]) << slot;
        EXPECT_EQ(d.get_vertex_attrib_location(slot), static_cast<int>(slot));
    }
    EXPECT_STREQ(d.get_model_matrix_uniform_name(), "ksl3d_ModelMatrix");
    EXPECT_STREQ(d.get_view_matrix_uniform_name(), "ksl3d_ViewMatrix");
    EXPECT_STREQ(d.get_projection_matrix_uniform_name(), "ksl3d_ProjectionMatrix");
    EXPECT_STREQ(d.get_model_view_matrix_uniform_name(), "ksl3d_ModelViewMatrix");
    EXPECT_STREQ(d.get_model_view_projection_matrix_uniform_name(), "ksl3d_ModelViewProjectionMatrix");
    EXPECT_STREQ(d.get_view_projection_matrix_uniform_name(), "ksl3d_ViewProjectionMatrix");
    EXPECT_STREQ(d.get_viewport_uniform_name(), "ksl3d_Viewport");

    EXPECT_EQ(d.get_gpu_program_id(), -1);
    EXPECT_STREQ(d.get_gpu_program_name(), "");
    EXPECT_EQ(d.gpu_program_object, 0u);
    // The flags are joined with OR, so a single true one fails the check, but the failure message
    // does not tell which.
    EXPECT_FALSE(d.linked || d.bound || d.valid || d.vertex_stage_from_spirv || d.uniforms_optimized);
    EXPECT_FALSE(d.get_use_generic_vertex_attribs_state());
    // These start true, unlike the state flags above: a fresh record is already marked as having
    // attribute work pending.
    EXPECT_TRUE(d.attribs_dirty && d.core_attrib_locations_dirty && d.instancing_attrib_locations_dirty &&
                d.detect_custom_attribs_pending && d.bind_numbered_attribs_pending);
    for (int s = 0; s < GpuProgramData::NUM_STAGES; ++s) {
        EXPECT_EQ(d.get_shader_source_code(s), nullptr);
        EXPECT_EQ(d.get_shader_info_log(s), nullptr);
        EXPECT_FALSE(d.stage_loaded[s]);
    }
    EXPECT_EQ(d.get_num_uniforms(), 4u);
    // The thread that constructs the record is its owner from the start.
    EXPECT_TRUE(d.check_thread());
}

TEST(GpuProgramData, AttributeSlotsRefuseBadInputAndMarkRelink) {
    GpuProgramData d;
    EXPECT_EQ(d.set_vertex_attrib("x", 16), 0);
    EXPECT_EQ(d.set_vertex_attrib("x", -1), 0);
    EXPECT_EQ(d.set_vertex_attrib_name(16, "x"), 0);
    EXPECT_EQ(d.set_vertex_attrib_location(16, 3), 0);
    // A bad slot reads as null and -1, whereas a cleared slot reads as an empty name and -1, so
    // only the name tells the two apart.
    EXPECT_EQ(d.get_vertex_attrib_name(16), nullptr);
    EXPECT_EQ(d.get_vertex_attrib_location(16), -1);
    EXPECT_EQ(d.set_vertex_attrib(nullptr, 2), 0);
    EXPECT_EQ(d.set_vertex_attrib("", 2), 0);
    EXPECT_EQ(d.set_vertex_attrib_name(2, ""), 0);
    // The three refused calls on slot 2 must leave its built-in name in place.
    EXPECT_STREQ(d.get_vertex_attrib_name(2), "ksl3d_Normal");

    // Lambdas without captures convert to plain function pointers, which lets one loop drive
    // setters with different signatures.
    struct Case {
        const char* what;
        int (*change)(GpuProgramData&);
    } cases[] = {
        {"set_vertex_attrib", [](GpuProgramData& g) { return g.set_vertex_attrib("myPos", 4); }},
        {"set_vertex_attrib_name", [](GpuProgramData& g) { return g.set_vertex_attrib_name(4, "myPos"); }},
        {"set_vertex_attrib_location", [](GpuProgramData& g) { return g.set_vertex_attrib_location(4, 11); }},
        {"clear_vertex_attribs",
         [](GpuProgramData& g) {
             // This call has no result to check, so the wrapper returns 1 to satisfy the loop's
             // common expectation.
             g.clear_vertex_attribs();
             return 1;
         }},
        {"init_default_vertex_attribs",
         [](GpuProgramData& g) { return g.init_default_vertex_attribs(false); }},
    };
    for (const Case& c : cases) {
        // The record is shared by the cases, so both flags are put back before each one. Otherwise
        // the first case would leave them in the expected state and the later ones would pass
        // without doing anything.
        d.linked = true;
        d.attribs_dirty = false;
        EXPECT_EQ(c.change(d), 1) << c.what;
        EXPECT_FALSE(d.linked) << c.what;
        EXPECT_TRUE(d.attribs_dirty) << c.what;
    }

    // The last case left every slot with its numbered name.
    EXPECT_STREQ(d.get_vertex_attrib_name(0), "ksl3d_Attrib0");
    // A new record has ksl3d_Instance_Misc here; passing false gives numbered names to the low
    // slots too. These checks need init_default_vertex_attribs to stay last in the table.
    EXPECT_STREQ(d.get_vertex_attrib_name(8), "ksl3d_Attrib8");
    d.clear_vertex_attribs();
    EXPECT_STREQ(d.get_vertex_attrib_name(0), "");
    EXPECT_EQ(d.get_vertex_attrib_location(0), -1);

    std::string long_name(80, 'a');
    ASSERT_EQ(d.set_vertex_attrib(long_name.c_str(), 15), 1);
    // Of 80 characters the first 63 are kept. An overlong name is shortened and still reported as
    // success.
    EXPECT_EQ(std::string(d.get_vertex_attrib_name(15)), long_name.substr(0, 63));
    // set_vertex_attrib also gives the slot its own index as location, replacing the -1 left by
    // the clear.
    EXPECT_EQ(d.get_vertex_attrib_location(15), 15);
}

TEST(GpuProgramData, LogsStoreTheLatestTextAndClearOnEmpty) {
    GpuProgramData d;
    const std::string forty(40, 'E');
    const std::string ten = "0: error X";

    // Gives the log of stage 2 and the link log one common shape, so both must pass the same
    // sequence of steps.
    struct Log {
        const char* what;
        int (*set)(GpuProgramData&, const char*, uint32_t);
        const char* (*get)(const GpuProgramData&);
        uint32_t (*capacity)(const GpuProgramData&);
    } logs[] = {
        {"stage log",
         [](GpuProgramData& g, const char* t, uint32_t n) { return g.set_shader_info_log(2, t, n); },
         [](const GpuProgramData& g) { return g.get_shader_info_log(2); },
         [](const GpuProgramData& g) { return g.stage_log_capacity[2]; }},
        {"link log", [](GpuProgramData& g, const char* t, uint32_t n) { return g.set_info_log(t, n); },
         [](const GpuProgramData& g) { return g.get_info_log(); },
         [](const GpuProgramData& g) { return g.program_log_capacity; }},
    };
    for (const Log& l : logs) {
        EXPECT_EQ(l.set(d, forty.c_str(), 40), 1) << l.what;
        // 40 characters and the terminator make 41.
        EXPECT_EQ(l.capacity(d), 41u) << l.what;
        EXPECT_EQ(std::string(l.get(d)), forty) << l.what;
        // A shorter log is a newer report: it must replace the longer one, not be dropped.
        EXPECT_EQ(l.set(d, ten.c_str(), 10), 1) << l.what;
        // Comparing the whole string shows that no E from the longer log remains after the tenth
        // character.
        EXPECT_EQ(std::string(l.get(d)), ten) << l.what;
        // Ten characters need 11 bytes, but the capacity stays at 41: a shorter log does not
        // shrink it.
        EXPECT_EQ(l.capacity(d), 41u) << l.what;
        // Only `length` bytes are taken from the text.
        EXPECT_EQ(l.set(d, "abcdef", 3), 1) << l.what;
        EXPECT_STREQ(l.get(d), "abc") << l.what;
        // Here 0 does not mean that nothing happened. A zero length, like a null text further
        // down, discards the stored log and takes the capacity back to 0.
        EXPECT_EQ(l.set(d, forty.c_str(), 0), 0) << l.what;
        EXPECT_EQ(l.get(d), nullptr) << l.what;
        EXPECT_EQ(l.capacity(d), 0u) << l.what;
        // Stores a log again, so that the null text below has something to clear.
        EXPECT_EQ(l.set(d, ten.c_str(), 10), 1) << l.what;
        EXPECT_EQ(l.set(d, nullptr, 10), 0) << l.what;
        EXPECT_EQ(l.get(d), nullptr) << l.what;
    }
    // Stages run from 0 to 14, so 15 is the first index refused.
    EXPECT_EQ(d.set_shader_info_log(15, "x", 1), 0);
    EXPECT_EQ(d.get_shader_info_log(15), nullptr);
}

TEST(GpuProgramData, StageWordsAndEntryPoints) {
    const char* words[] = {"Vertex",
                           "Pixel",
                           "Geometry",
                           "Tessellation control",
                           "Tessellation evaluation",
                           "Compute",
                           "Mesh",
                           "Task",
                           "RayGen",
                           "AnyHit",
                           "ClosestHit",
                           "Miss",
                           "Intersection",
                           "",
                           "Direct3D effect"};
    for (int s = 0; s < 15; ++s)
        EXPECT_STREQ(GpuProgramData::shader_type_to_string(s), words[s]) << s;
    // An index out of range gives the same empty word as stage 13, so the word cannot be used to
    // test whether an index is valid.
    EXPECT_STREQ(GpuProgramData::shader_type_to_string(-1), "");
    EXPECT_STREQ(GpuProgramData::shader_type_to_string(15), "");

    GpuProgramData d;
    const char* d3d_defaults[] = {"VS", "PS", "GS", "HS", "DS", "main", "main"};
    for (int s = 0; s < 7; ++s)
        EXPECT_STREQ(d.d3d11_get_entry_point_name(s), d3d_defaults[s]) << s;
    // The plain getter reports null when no name was set, while the Direct3D getter falls back to
    // the default of the stage. A name that was set wins in both.
    EXPECT_EQ(d.get_entry_point_name(3), nullptr);
    EXPECT_EQ(d.set_entry_point_name(3, "hull_main"), 1);
    EXPECT_STREQ(d.get_entry_point_name(3), "hull_main");
    EXPECT_STREQ(d.d3d11_get_entry_point_name(3), "hull_main");
    // An empty name removes the override, and the fallback applies again.
    d.set_entry_point_name(3, "");
    EXPECT_EQ(d.get_entry_point_name(3), nullptr);
    EXPECT_STREQ(d.d3d11_get_entry_point_name(3), "HS");
    for (int s = 0; s < 15; ++s)
        EXPECT_EQ(d.d3d11_get_shader_ptr(s), nullptr);
}

TEST(GpuProgramData, ShaderModulesFillUpTo128) {
    GpuProgramData d;
    for (int i = 0; i < 128; ++i) {
        // Modules are numbered in the order they are added. i % 13 keeps the stage between 0 and
        // 12, and the handle equals the index, which gives module 0 the handle 0 that is tested
        // below.
        ASSERT_EQ(d.add_vulkan_module(i % 13, static_cast<uint64_t>(i), i == 5 ? "entry5" : ""), i);
    }
    // The 129th module is turned away with -1.
    EXPECT_EQ(d.add_vulkan_module(0, 99, "x"), -1);
    EXPECT_FALSE(d.is_vulkan_module_valid(0)); // its handle is 0
    EXPECT_TRUE(d.is_vulkan_module_valid(1));
    EXPECT_TRUE(d.is_vulkan_module_valid(127));
    EXPECT_FALSE(d.is_vulkan_module_valid(128));
    EXPECT_STREQ(d.vk_modules[5].entry_point, "entry5");
    // An empty entry point is stored as main, so a module added without a name still has one.
    EXPECT_STREQ(d.vk_modules[6].entry_point, "main");
}

TEST(GpuProgramData, NamesAndBuiltInUniformNames) {
    GpuProgramData d;
    d.set_gpu_program_name("shader_a");
    // For the program name, null and empty are ignored and the old name stays. The built-in
    // uniform names below differ: null is stored as null and empty as empty.
    d.set_gpu_program_name(nullptr);
    d.set_gpu_program_name("");
    EXPECT_STREQ(d.get_gpu_program_name(), "shader_a");
    std::string long_name(200, 'n');
    d.set_gpu_program_name(long_name.c_str());
    // The name is cut from 200 to 127 characters.
    EXPECT_EQ(std::string(d.get_gpu_program_name()), long_name.substr(0, 127));

    d.set_viewport_uniform_name(nullptr);
    EXPECT_EQ(d.get_viewport_uniform_name(), nullptr);
    d.set_model_matrix_uniform_name("");
    EXPECT_STREQ(d.get_model_matrix_uniform_name(), "");
    d.set_view_matrix_uniform_name("uView");
    EXPECT_STREQ(d.get_view_matrix_uniform_name(), "uView");

    d.set_shader_info_log(0, "log", 3);
    d.free_data();
    // After free_data the built-in names are null, not their defaults, so a caller has to run
    // init_data before relying on them.
    EXPECT_EQ(d.get_view_matrix_uniform_name(), nullptr);
    EXPECT_EQ(d.get_model_view_projection_matrix_uniform_name(), nullptr);
    EXPECT_EQ(d.get_shader_info_log(0), nullptr);
    // The capacity has to fall with the buffer; the 4 bytes that "log" needed would otherwise
    // describe memory that is gone.
    EXPECT_EQ(d.stage_log_capacity[0], 0u);
    // Starting over restores the defaults without leaking what was there.
    d.set_view_matrix_uniform_name("again");
    EXPECT_EQ(d.init_data(), 1);
    EXPECT_STREQ(d.get_view_matrix_uniform_name(), "ksl3d_ViewMatrix");
}

TEST(GpuProgramData, OwnerThreadFollowsUpdate) {
    GpuProgramData d;
    bool other_owns = true, after_update = false;
    std::thread t([&] {
        // The record was constructed on the test's thread, so this thread is a stranger until
        // update_thread makes it the owner.
        other_owns = d.check_thread();
        d.update_thread();
        after_update = d.check_thread();
    });
    // Joining before the reads below orders them after the thread's writes, and keeps the captured
    // locals alive while the thread runs.
    t.join();
    EXPECT_FALSE(other_owns);
    EXPECT_TRUE(after_update);
    // Ownership moves and is not shared: the constructing thread has now lost it.
    EXPECT_FALSE(d.check_thread());
}
