// kz_flex: without the plug-in every function answers its zeros and makes nothing; with the
// recording fake each call reaches its operation with its arguments in order and hands back the
// plug-in's answers; particle positions land in real vertex buffers (read back), with the fourth
// component 1.0 and the colour alpha faded down to 0, and copies that would reach outside a buffer
// write nothing.
#include <gtest/gtest.h>

#include "fake_flex.h"
#include "api/plugins/ksl_api_flex.h"
#include "api/scene/ksl_api_vertex_buffer.h"
#include "module_listing.h"
#include "plugin_fake_harness.h"

#include "meshes/ksc_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The fixture splits naming the fake from loading it: after register_fake() a peek at the plug-in
// still gives null, and load_fake() goes on to acquire it. Tests of the unloaded state must
// therefore not call load_fake(). The two buffer helpers write and read whole vertex buffers as
// floats, so a test can compare complete contents and notice a stray write as well as a missing
// one.
class FleXTest : public kstest::PluginFakeTest {
protected:
    // This hides the base class's two-argument function of the same name, so the base has to be
    // named in the call.
    void register_fake() { PluginFakeTest::register_fake("FleX", "plugin_ksc_fakeflex_x32.so"); }
    // The acquiring call does the loading, and the peek afterwards only fetches what it loaded. A
    // failure is recorded with EXPECT because ASSERT cannot be used in a function that returns a
    // value, so callers check the result against null before they use it.
    FakeFleX* load_fake() {
        register_fake();
        EXPECT_NE(nullptr, ksl_flex_get_plugin());
        return kstest::fake<FakeFleX>(ksl_flex_peek_plugin());
    }

    // A vertex buffer of `floats` floats holding `values` (the rest 0).
    int vertex_buffer(unsigned floats, const std::vector<float>& values) {
        int id = 0;
        EXPECT_EQ(1, ksl_vertex_buffer_create(0, &id, floats * sizeof(float), 1));
        // The values must not be longer than `floats`, because std::copy below has no bound of its
        // own. Starting from zeros gives the floats past the end of the values a known content.
        std::vector<float> all(floats, 0.0f);
        std::copy(values.begin(), values.end(), all.begin());
        void* p = ksl_vertex_buffer_map(0, id, "GL_WRITE_ONLY", nullptr);
        EXPECT_NE(nullptr, p);
        // The null check lets a failed mapping show as the failed expectation above instead of
        // crashing the whole test program.
        if (p) std::memcpy(p, all.data(), all.size() * sizeof(float));
        ksl_vertex_buffer_unmap(0, id);
        return id;
    }
    // The floats of buffer `id` read back through a read-only mapping.
    std::vector<float> floats_of(int id) {
        // Starting from 0 means that a mapping which reports no size gives an empty vector, which
        // then fails the caller's comparison instead of reading through a bad pointer.
        unsigned size = 0;
        const void* p = ksl_vertex_buffer_map(0, id, "GL_READ_ONLY", &size);
        std::vector<float> out(size / sizeof(float));
        if (p) std::memcpy(out.data(), p, out.size() * sizeof(float));
        ksl_vertex_buffer_unmap(0, id);
        return out;
    }
};

// The plug-in's particle positions: the fourth components are 7 so that a copy that keeps them shows.
float g_positions[] = {1, 2, 3, 7, 4, 5, 6, 7, 7, 8, 9, 7, 10, 11, 12, 7};

// Three vertices of a position and a colour (32 bytes each); the colour alphas 0.05, 0.5 and 1.
const std::vector<float> kVertices = {0, 0, 0, 0,    1, 1, 1, 0.05f, 0, 0, 0, 0,
                                      1, 1, 1, 0.5f, 0, 0, 0, 0,     1, 1, 1, 1.0f};

// The test body comes entirely from the include at its end. Both macros parametrise it, naming the
// interface class and its table of operations, so they have to be defined before that include.
TEST(FleXSlots, EveryOperationSitsAtTheSlotOfItsRow){
#define KSTEST_SLOT_INTERFACE ksc::FleXPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_flex_plugin.inc"
#include "fake_plugin_slots.inc"
}

// The module holds 52 entries but lists 48. The four left out are _stop_dump_ and the three older
// names solver_get_particles, solver_set_particles and solver_set_shapes. A new function changes
// the total, and the listed count too unless it is also kept out of the listing.
TEST_F(FleXTest, TheListingStopsAtItsMarkerAndTheHiddenNamesStillWork) {
    const std::vector<std::string> names = kstest::module_listing(log, "flex");
    ASSERT_EQ(48u, names.size());
    EXPECT_EQ("kz_flex.start", names.front());
    EXPECT_EQ("kz_flex.shapes_set_mesh_v2", names.back());
    EXPECT_EQ(52, integer_of("local n = 0 for _ in pairs(kz_flex) do n = n + 1 end return n"));
    // Lua compares functions by identity, so this holds only if both names are bound to the very
    // same function, not to two that behave alike.
    EXPECT_EQ(1, integer_of("return (kz_flex.solver_get_particles == kz_flex.solver_read_particles and "
                            "kz_flex.solver_set_particles == kz_flex.solver_write_particles and "
                            "kz_flex.solver_set_shapes == kz_flex.solver_write_shapes) and 1 or 0"));
}

TEST_F(FleXTest, WithoutThePluginEveryFunctionAnswersItsZerosAndMakesNothing) {
    // `mesh` and `vb` are left as script globals because the snippets below refer to them. Both
    // are made before the marker is read, so that they do not count as something made by the calls
    // under test.
    ASSERT_TRUE(run("mesh = kz_mesh.create_box(1, 1, 1, 1, 1, 1)")) << error;
    const int vb = vertex_buffer(24, kVertices);
    ASSERT_TRUE(run("vb = " + std::to_string(vb))) << error;
    // Two readings of the marker with nothing made between them differ by exactly one step. If one
    // of the calls below made a node, the second reading would come out further on and the
    // comparison after the loop would fail.
    const long long step = marker_step();
    const long long before = marker();
    const std::vector<std::string> none;
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"return kz_flex.start()", {"0"}},
        {"return kz_flex.stop()", {"0"}},
        {"return kz_flex.get_version()", {"0"}},
        {"return kz_flex.set_device_index(1)", none},
        {"return kz_flex.get_compute_device_name()", {"\"\""}},
        {"return kz_flex.solver_create(1000)", {"0"}},
        {"return kz_flex.solver_kill(1)", none},
        {"return kz_flex.solver_write_shapes(1, 2)", none},
        {"return kz_flex.solver_write_particles(1, 2)", none},
        {"return kz_flex.solver_read_particles(1, 2)", none},
        {"return kz_flex.solver_set_num_active_particles(1, 10)", none},
        {"return kz_flex.solver_update(1, 0.016, 2)", none},
        {"return kz_flex.solver_set_param_1f(1, 'radius', 0.1)", none},
        {"return kz_flex.solver_set_param_3f(1, 'gravity', 0, -9.8, 0)", none},
        {"return kz_flex.solver_set_param_collision_plane(1, 0, 0, 1, 0, 0)", none},
        {"return kz_flex.solver_set_param_1i(1, 'iterations', 3)", none},
        {"return kz_flex.solver_update_params(1)", none},
        {"return kz_flex.particles_create(100)", {"0"}},
        {"return kz_flex.particles_kill(1)", none},
        {"return kz_flex.particles_set_num_active_indices(1, 10)", none},
        {"return kz_flex.particles_map_active_indices(1)", none},
        {"return kz_flex.particles_unmap_active_indices(1)", none},
        {"return kz_flex.particles_set_active_index(1, 0, 0)", none},
        {"return kz_flex.particles_update_active(1, 5)", none},
        {"return kz_flex.particles_copy_to_vb(1, 'position', vb, 3, 0, 32, 1, 0.1)", none},
        {"return kz_flex.particles_copy_position_to_vb_fast(1, vb, 3)", none},
        {"return kz_flex.particles_map_position(1)", {"0"}},
        {"return kz_flex.particles_unmap_position(1)", none},
        {"return kz_flex.particles_set_position(1, 0, 1, 2, 3, 1)", none},
        {"return kz_flex.particles_get_position(1, 0)", {"0f", "0f", "0f", "0f"}},
        {"return kz_flex.particles_map_velocity(1)", {"0"}},
        {"return kz_flex.particles_unmap_velocity(1)", none},
        {"return kz_flex.particles_set_velocity(1, 0, 1, 2, 3)", none},
        {"return kz_flex.particles_get_velocity(1, 0)", {"0f", "0f", "0f"}},
        {"return kz_flex.particles_map_phase(1)", {"0"}},
        {"return kz_flex.particles_unmap_phase(1)", none},
        {"return kz_flex.particles_set_phase(1, 0, 7)", none},
        {"return kz_flex.particles_get_phase(1, 0)", {"0"}},
        {"return kz_flex.make_phase(1, 2, 3)", {"0"}},
        {"return kz_flex.shapes_create(8)", {"0"}},
        {"return kz_flex.shapes_kill(1)", none},
        {"return kz_flex.shapes_map(1)", none},
        {"return kz_flex.shapes_unmap(1)", none},
        {"return kz_flex.shapes_set_sphere(1, 0, 0, 1, 2, 3, 0.5)", none},
        {"return kz_flex.shapes_set_box(1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1)", none},
        {"return kz_flex.shapes_set_box_v2(1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 90, 0)", none},
        {"return kz_flex.shapes_set_mesh(1, 0, 0, mesh, 0, 0, 0, 0, 0, 0, 1)", none},
        {"return kz_flex.shapes_set_mesh_v2(1, 0, 0, mesh, 0, 0, 0, 0, 90, 0)", none},
        {"return kz_flex._stop_dump_()", none},
        {"return kz_flex.solver_get_particles(1, 2)", none},
        {"return kz_flex.solver_set_particles(1, 2)", none},
        {"return kz_flex.solver_set_shapes(1, 2)", none},
    };
    std::set<std::string> covered;
    // Inside this loop `results` is the expected list of the row and hides the fixture's member of
    // the same name. After the loop the name means the script's results again.
    for (const auto& [snippet, results] : cases) {
        EXPECT_EQ(results, returned(snippet)) << snippet;
        // The first dot is the one after the module name, so later dots in number arguments do no
        // harm. For "return kz_flex.start()" it stands at 14, which makes `dot` 15; the bracket is
        // at 20, and the five characters between them are "start".
        const size_t dot = snippet.find('.') + 1;
        covered.insert(snippet.substr(dot, snippet.find('(') - dot));
    }
    EXPECT_EQ(before + step, marker()) << "no node was made";
    EXPECT_EQ(kVertices, floats_of(vb)) << "nothing was copied";
    // Every function of the module is in the table.
    ASSERT_TRUE(
        run("local n = {} for name in pairs(kz_flex) do n[#n + 1] = name end return table.concat(n, ' ')"))
        << error;
    // The added space closes the last name like the others, so the loop below can cut off one name
    // per space and stops when the string is empty. A function added to the module without a row
    // in the table fails here by name.
    std::string names = results[0].text + " ";
    for (size_t end; (end = names.find(' ')) != std::string::npos; names.erase(0, end + 1))
        EXPECT_EQ(1u, covered.count(names.substr(0, end))) << names.substr(0, end);
    // The C calls leave their outputs untouched.
    int id = 7, version = 8;
    // Each output starts with a value that is not zero, so a call that cleared it would show. That
    // is where the C calls differ from the script functions above, which answer zeros in the same
    // situation.
    float position[4] = {5, 5, 5, 5};
    float* mapped = position;
    char name[8] = "keep";
    EXPECT_EQ(0, ksl_flex_solver_create(10, &id));
    EXPECT_EQ(0, ksl_flex_get_version(&version));
    EXPECT_EQ(0, ksl_flex_get_compute_device_name(name));
    EXPECT_EQ(0, ksl_flex_particles_get_position(1, 0, position));
    EXPECT_EQ(0, ksl_flex_particles_map_position(1, &mapped));
    EXPECT_EQ((std::vector<int>{7, 8}), (std::vector<int>{id, version}));
    EXPECT_STREQ("keep", name);
    EXPECT_EQ(5.0f, position[0]);
    // `mapped` started out pointing at `position`, so equality here means the pointer itself was
    // not replaced.
    EXPECT_EQ(position, mapped);
}

// Stop, particle creation and solver update look only for a plug-in that is already loaded, so
// they return 0 and leave it unloaded even though one is registered. The version query acquires
// it, and only after that can the fake be fetched.
TEST_F(FleXTest, PeekingCallsDoNotLoadThePlugin) {
    register_fake();
    int id = 0;
    EXPECT_EQ(0, ksl_flex_stop());
    EXPECT_EQ(0, ksl_flex_particles_create(10, &id));
    EXPECT_EQ(0, ksl_flex_solver_update(1, 0.1f, 1));
    EXPECT_EQ(nullptr, ksl_flex_peek_plugin());
    ASSERT_TRUE(run("kz_flex.get_version()")) << error;
    ASSERT_NE(nullptr, ksl_flex_peek_plugin()) << "an acquiring call loads it";
    // The interface's own start and stop are called, not the plug-in base's.
    FakeFleX* fake = kstest::fake<FakeFleX>(ksl_flex_peek_plugin());
    ASSERT_NE(nullptr, fake);
    // The version query above has already reached the fake. Without this clear, entries 0 and 1 of
    // the record would not be the start and the stop.
    fake->calls.clear();
    EXPECT_EQ(0, integer_of("return kz_flex.start()"));
    EXPECT_EQ(0, integer_of("return kz_flex.stop()"));
    EXPECT_EQ((std::vector<std::string>{"flex_start()", "flex_stop()"}),
              (std::vector<std::string>{fake->calls.at(0).text(), fake->calls.at(1).text()}));
}

TEST_F(FleXTest, CallsReachTheirOperationsWithTheirArgumentsInOrder) {
    FakeFleX* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    ASSERT_TRUE(run("mesh = kz_mesh.create_box(1, 1, 1, 1, 1, 1)")) << error;
    const int mesh = static_cast<int>(integer_of("return mesh"));
    // The answers are numbers keyed by the plug-in's operation name, not the script's. solver_kill
    // answers 1 here although its script function returns nothing, so its row below shows that the
    // answer is dropped.
    fake->answers = {{"flex_start", 1},    {"flex_stop", 1},        {"get_version", 120},
                     {"solver_create", 3}, {"particles_create", 4}, {"shapes_create", 5},
                     {"make_phase", 77},   {"solver_kill", 1}};
    // The name is longer than the script can receive: of these 200 characters the row below
    // expects the first 127. The hook returns a pointer into this string, so it has to outlive the
    // calls.
    const std::string long_name(200, 'g');
    fake->on_get_compute_device_name = [&] { return long_name.c_str(); };
    // The position, velocity and mesh hooks all write to this one vector, so it holds the data of
    // whichever ran last. The hooks are needed because the fake records a pointer argument only as
    // "ptr", which says nothing about the values behind it. They capture locals by reference and
    // so may run only while this test body does.
    std::vector<float> received;
    fake->on_particles_set_position = [&](int, unsigned, float* p) { received.assign(p, p + 4); };
    fake->on_particles_set_velocity = [&](int, unsigned, float* v) { received.assign(v, v + 3); };
    fake->on_particles_get_position = [](int, unsigned, float* p) {
        p[0] = 1.5f, p[1] = 2.5f, p[2] = 3.5f, p[3] = 4.5f;
    };
    fake->on_particles_get_velocity = [](int, unsigned, float* v) { v[0] = -1.0f, v[1] = 0.5f, v[2] = 2.0f; };
    fake->on_particles_get_phase = [](int, unsigned, int* phase) { *phase = 9; };
    // This list has room for four entries. The one row that fills it uses a count of 3, and a
    // larger count there would write past the array.
    int indices[4] = {};
    fake->on_particles_map_active_indices = [&](int) { return indices; };
    fake->on_particles_map_position = [](int) { return g_positions; };
    ksc::Mesh* mesh_seen = nullptr;
    fake->on_shapes_set_mesh = [&](int, int, int, ksc::Mesh* m, ksc::vec4* at, ksc::quat* turn) {
        mesh_seen = m;
        received = {at->x, at->y, at->z, at->w, turn->x, turn->y, turn->z, turn->w};
        return 1;
    };
    const std::vector<std::string> none;
    // The last column is the last operation a snippet reached: particles_update_active makes three
    // calls and its row names just the closing unmap. An empty column expects no call. Script
    // names can differ from operations, as solver_write_shapes arrives as solver_set_shapes. The
    // index -1 is passed on unsigned, as 4294967295, and the sphere's final 1 is a w the script
    // never gives.
    expect_cases(
        *fake,
        {
            {"return kz_flex.start()", {"1"}, "flex_start()"},
            {"return kz_flex.stop()", {"1"}, "flex_stop()"},
            {"return kz_flex.get_version()", {"120"}, "get_version()"},
            {"return kz_flex.set_device_index(2)", none, "set_device_index(2)"},
            {"return kz_flex.get_compute_device_name()",
             {"\"" + std::string(127, 'g') + "\""},
             "get_compute_device_name()"},
            {"return kz_flex.solver_create(1000)", {"3"}, "solver_create(1000)"},
            {"return kz_flex.solver_kill(3)", none, "solver_kill(3)"},
            {"return kz_flex.solver_write_shapes(3, 5)", none, "solver_set_shapes(3, 5)"},
            {"return kz_flex.solver_set_shapes(3, 6)", none, "solver_set_shapes(3, 6)"},
            {"return kz_flex.solver_write_particles(3, 4)", none, "solver_set_particles(3, 4)"},
            {"return kz_flex.solver_set_particles(3, 8)", none, "solver_set_particles(3, 8)"},
            {"return kz_flex.solver_read_particles(3, 4)", none, "solver_get_particles(3, 4)"},
            {"return kz_flex.solver_get_particles(3, 8)", none, "solver_get_particles(3, 8)"},
            {"return kz_flex.solver_set_num_active_particles(3, 64)", none,
             "solver_set_num_active_particles(3, 64)"},
            {"return kz_flex.solver_update(3, 0.5, 2)", none, "solver_update(3, 0.5, 2)"},
            {"return kz_flex.solver_set_param_1f(3, 'radius', 0.25)", none,
             "solver_set_param_1f(3, \"radius\", 0.25)"},
            {"return kz_flex.solver_set_param_3f(3, 'gravity', 0, -9.5, 0)", none,
             "solver_set_param_3f(3, \"gravity\", 0, -9.5, 0)"},
            {"return kz_flex.solver_set_param_collision_plane(3, 1, 0, 1, 0, 2.5)", none,
             "solver_set_param_collision_plane(3, 1, 0, 1, 0, 2.5)"},
            {"return kz_flex.solver_set_param_1i(3, 'iterations', 4)", none,
             "solver_set_param_1i(3, \"iterations\", 4)"},
            {"return kz_flex.solver_update_params(3)", none, "solver_update_params(3)"},
            {"return kz_flex.particles_create(64)", {"4"}, "particles_create(64)"},
            {"return kz_flex.particles_kill(4)", none, "particles_kill(4)"},
            {"return kz_flex.particles_set_num_active_indices(4, 16)", none,
             "particles_set_num_active_indices(4, 16)"},
            {"return kz_flex.particles_map_active_indices(4)", none, "particles_map_active_indices(4)"},
            {"return kz_flex.particles_unmap_active_indices(4)", none, "particles_unmap_active_indices(4)"},
            {"return kz_flex.particles_set_active_index(4, 2, 9)", none,
             "particles_set_active_index(4, 2, 9)"},
            {"return kz_flex.particles_update_active(4, 3)", none, "particles_unmap_active_indices(4)"},
            {"return kz_flex.particles_map_position(4)", {"1"}, "particles_map_position(4)"},
            {"return kz_flex.particles_unmap_position(4)", none, "particles_unmap_position(4)"},
            {"return kz_flex.particles_set_position(4, 7, 1, 2, 3, 4)", none,
             "particles_set_position(4, 7, ptr)"},
            {"return kz_flex.particles_set_position(4, -1, 1, 2, 3, 4)", none,
             "particles_set_position(4, 4294967295, ptr)"},
            {"return kz_flex.particles_get_position(4, 7)",
             {"1.5f", "2.5f", "3.5f", "4.5f"},
             "particles_get_position(4, 7, ptr)"},
            {"return kz_flex.particles_map_velocity(4)", {"1"}, "particles_map_velocity(4)"},
            {"return kz_flex.particles_unmap_velocity(4)", none, "particles_unmap_velocity(4)"},
            {"return kz_flex.particles_get_velocity(4, 7)",
             {"-1f", "0.5f", "2f"},
             "particles_get_velocity(4, 7, ptr)"},
            {"return kz_flex.particles_map_phase(4)", {"1"}, "particles_map_phase(4)"},
            {"return kz_flex.particles_unmap_phase(4)", none, "particles_unmap_phase(4)"},
            {"return kz_flex.particles_set_phase(4, 7, 12)", none, "particles_set_phase(4, 7, 12)"},
            {"return kz_flex.particles_get_phase(4, 7)", {"9"}, "particles_get_phase(4, 7, ptr)"},
            {"return kz_flex.make_phase(1, 2, 3)", {"77"}, "make_phase(1, 2, 3)"},
            {"return kz_flex.shapes_create(8)", {"5"}, "shapes_create(8)"},
            {"return kz_flex.shapes_kill(5)", none, "shapes_kill(5)"},
            {"return kz_flex.shapes_map(5)", none, "shapes_map(5)"},
            {"return kz_flex.shapes_unmap(5)", none, "shapes_unmap(5)"},
            {"return kz_flex.shapes_set_sphere(5, 0, 1, 1, 2, 3, 0.5)", none,
             "shapes_set_sphere(5, 0, 1, 1, 2, 3, 0.5, 1)"},
            {"return kz_flex.shapes_set_box(5, 1, 2, 0.5, 1, 1.5, 10, 20, 30, 0, 0, 0, 1)", none,
             "shapes_set_box(5, 1, 2, 0.5, 1, 1.5, ptr, ptr)"},
            {"return kz_flex.shapes_set_box_v2(5, 1, 2, 0.5, 1, 1.5, 10, 20, 30, 0, 90, 0)", none,
             "shapes_set_box(5, 1, 2, 0.5, 1, 1.5, ptr, ptr)"},
            {"return kz_flex.shapes_set_mesh(5, 2, 3, mesh, 1, 2, 3, 0, 0, 0, 1)", none,
             "shapes_set_mesh(5, 2, 3, ptr, ptr, ptr)"},
            {"return kz_flex.shapes_set_mesh_v2(5, 2, 3, mesh, 1, 2, 3, 0, 0, 0)", none,
             "shapes_set_mesh(5, 2, 3, ptr, ptr, ptr)"},
            // No mesh of the window by that id: the plug-in is not called.
            {"return kz_flex.shapes_set_mesh(5, 2, 3, 999999, 1, 2, 3, 0, 0, 0, 1)", none, ""},
            {"return kz_flex.shapes_set_mesh_v2(5, 2, 3, 0, 1, 2, 3, 0, 0, 0)", none, ""},
            // Only "position" has a source.
            {"return kz_flex.particles_copy_to_vb(4, 'Position', 1, 1, 0, 32, 0, 0)", none, ""},
            {"return kz_flex.particles_copy_to_vb(4, 'color', 1, 1, 0, 32, 0, 0)", none, ""},
            {"return kz_flex._stop_dump_()", none, ""},
        });
    // Only particles_update_active(4, 3) writes to this list, filling 0, 1 and 2 and leaving the
    // fourth entry at its initial 0. particles_set_active_index went to the fake as an operation
    // and did not touch the array.
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0}), (std::vector<int>(indices, indices + 4)));
    EXPECT_EQ(static_cast<ksc::Mesh*>(ksl::api::find_mesh(0, mesh)), mesh_seen);
    // The last row to reach this hook was shapes_set_mesh_v2 with the position 1, 2, 3 and three
    // zero angles, so the last four values are the identity rotation made from those angles.
    EXPECT_EQ((std::vector<float>{1, 2, 3, 1, 0, 0, 0, 1}), received) << "the position's w is 1.0";
    // The position is set once more because the mesh rows have since overwritten `received`. Here
    // w is the script's own fourth argument, 4, and is not replaced by 1.
    ASSERT_TRUE(run("kz_flex.particles_set_position(4, 7, 1, 2, 3, 4)")) << error;
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), received);
    ASSERT_TRUE(run("kz_flex.particles_set_velocity(4, 7, -1, 0.5, 2)")) << error;
    EXPECT_EQ((std::vector<float>{-1, 0.5f, 2}), received);
    EXPECT_EQ("particles_set_velocity(4, 7, ptr)", fake->last());
}

// The id and the verdict are separate: the plug-in's number is handed on whatever it is, while the
// C call's result is 1 only for an id of at least 1. An answer of -2 thus gives the script -2, and
// gives a C caller the result 0 with -2 in its output.
TEST_F(FleXTest, CreatorsHandTheScriptThePluginsIdButFailBelowOne) {
    FakeFleX* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    struct Case {
        double answer;
        int result;
    };
    for (const Case c : {Case{9, 1}, Case{0, 0}, Case{-2, 0}}) {
        fake->answers = {
            {"solver_create", c.answer}, {"particles_create", c.answer}, {"shapes_create", c.answer}};
        EXPECT_EQ((std::vector<double>(3, c.answer)),
                  numbers_of("return kz_flex.solver_create(10), kz_flex.particles_create(10), "
                             "kz_flex.shapes_create(10)"));
        // The ids start at 5, which none of the answers equals, so the check below shows that the
        // output is written even when the call returns 0. This is unlike the calls without a
        // plug-in, which leave it alone.
        int ids[3] = {5, 5, 5};
        EXPECT_EQ(
            (std::vector<int>{c.result, c.result, c.result}),
            (std::vector<int>{ksl_flex_solver_create(10, &ids[0]), ksl_flex_particles_create(10, &ids[1]),
                              ksl_flex_shapes_create(10, &ids[2])}));
        EXPECT_EQ((std::vector<int>(3, static_cast<int>(c.answer))), (std::vector<int>(ids, ids + 3)));
    }
    // Nothing is made for an id that could not be handed back.
    fake->calls.clear();
    // A null output is refused before the plug-in is asked, since an object made then would have
    // an id nobody could use to release it. That is why the record has to stay empty.
    EXPECT_EQ(0, ksl_flex_solver_create(10, nullptr));
    EXPECT_EQ(0, ksl_flex_shapes_create(10, nullptr));
    EXPECT_TRUE(fake->calls.empty());
}

TEST_F(FleXTest, FillingTheActiveListSetsTheCountAndNumbersThePositions) {
    FakeFleX* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // The list is longer than the largest count used with it, 5, and is refilled with -1 for every
    // case. An entry written past the count would therefore show in the comparison.
    int indices[8];
    fake->on_particles_map_active_indices = [&](int) { return indices; };
    struct Case {
        int count;
        std::vector<int> list;
    };
    const Case cases[] = {
        {5, {0, 1, 2, 3, 4, -1, -1, -1}},
        {0, std::vector<int>(8, -1)},
        {-3, std::vector<int>(8, -1)},
    };
    for (const Case& c : cases) {
        std::fill(indices, indices + 8, -1);
        fake->calls.clear();
        // The count goes to the plug-in exactly as given, -3 included, while the numbering loop
        // writes nothing for zero or less. The list is mapped and unmapped in those cases too, and
        // the call still counts as a success.
        EXPECT_EQ(1, ksl_flex_particles_update_active(4, c.count));
        EXPECT_EQ(c.list, std::vector<int>(indices, indices + 8)) << c.count;
        const std::string count = std::to_string(c.count);
        EXPECT_EQ((std::vector<std::string>{"particles_set_num_active_indices(4, " + count + ")",
                                            "particles_map_active_indices(4)",
                                            "particles_unmap_active_indices(4)"}),
                  (std::vector<std::string>{fake->calls.at(0).text(), fake->calls.at(1).text(),
                                            fake->calls.at(2).text()}));
    }
    // A list the plug-in does not give is not written.
    fake->on_particles_map_active_indices = [](int) -> int* { return nullptr; };
    // Here the unmap follows even a mapping that gave null, and the result stays 1. The position
    // copies behave differently: a null mapping ends them with 0 and no unmap.
    EXPECT_EQ(1, ksl_flex_particles_update_active(4, 5));
    EXPECT_EQ("particles_unmap_active_indices(4)", fake->last());
}

TEST_F(FleXTest, PositionsLandInTheVertexBufferWithTheirAlphasFaded) {
    FakeFleX* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    fake->on_particles_map_position = [](int) { return g_positions; };

    // Fade on: the fourth component becomes 1.0; alphas 0.05, 0.5 and 1 drop by 0.1, the first to 0.
    const int vb = vertex_buffer(24, kVertices);
    // With offset 0 and stride 32 the positions go to floats 0, 8 and 16. The alpha that fades is
    // the last float of the 16 bytes after each position, so floats 7, 15 and 23.
    EXPECT_EQ(1, ksl_flex_particles_copy_to_vb(4, "position", vb, 3, 0, 32, true, 0.1f));
    std::vector<float> got = floats_of(vb);
    ASSERT_EQ(24u, got.size());
    EXPECT_EQ((std::vector<float>{1, 2, 3, 1, 4, 5, 6, 1, 7, 8, 9, 1}),
              (std::vector<float>{got[0], got[1], got[2], got[3], got[8], got[9], got[10], got[11], got[16],
                                  got[17], got[18], got[19]}));
    // 0.05 less 0.1 would be negative and is held at 0. The other two become 0.4 and 0.9, compared
    // with a tolerance because the subtraction is done in floating point.
    EXPECT_EQ(0.0f, got[7]);
    EXPECT_NEAR(0.4f, got[15], 1e-6);
    EXPECT_NEAR(0.9f, got[23], 1e-6);
    EXPECT_EQ((std::vector<float>{1, 1, 1}), (std::vector<float>{got[4], got[5], got[6]})) << "rgb untouched";
    // Only the last two records are compared, as loading the fake may already have left earlier
    // ones. The mapping has to be released once the copy is done.
    EXPECT_EQ((std::vector<std::string>{"particles_map_position(4)", "particles_unmap_position(4)"}),
              (std::vector<std::string>{fake->calls.at(fake->calls.size() - 2).text(), fake->last()}));

    // Fade off, through the script (fade 0), from the second vertex on: the colours stay as they were.
    const int plain = vertex_buffer(24, kVertices);
    // An offset of 32 bytes skips the first vertex, so the first two particles land in the second
    // and third. The fade step of 0.1 is still passed, which shows that the flag alone decides
    // whether the alphas change.
    ASSERT_TRUE(
        run("kz_flex.particles_copy_to_vb(4, 'position', " + std::to_string(plain) + ", 2, 32, 32, 0, 0.1)"))
        << error;
    got = floats_of(plain);
    std::vector<float> expected = kVertices;
    // Particle 0 goes to floats 8 to 11 and particle 1 to floats 16 to 19. This also copies the
    // source's 7 into each fourth place, which the next statement replaces with the 1.0 that this
    // kind of copy writes.
    for (int k = 0; k < 4; ++k)
        expected[8 + k] = g_positions[k], expected[16 + k] = g_positions[4 + k];
    expected[11] = expected[19] = 1.0f;
    EXPECT_EQ(expected, got);

    // The fast copy takes count x 16 bytes as they are, fourth components included.
    const int fast = vertex_buffer(24, kVertices);
    // Four positions are 64 bytes, floats 0 to 15, written as one block with no stride. The
    // colours of the first two vertices are overwritten along the way, so this copy suits only a
    // buffer of tightly packed positions.
    EXPECT_EQ(1, ksl_flex_particles_copy_position_to_vb_fast(4, fast, 4));
    got = floats_of(fast);
    EXPECT_EQ(std::vector<float>(g_positions, g_positions + 16),
              std::vector<float>(got.begin(), got.begin() + 16));
    EXPECT_EQ(std::vector<float>(kVertices.begin() + 16, kVertices.end()),
              std::vector<float>(got.begin() + 16, got.end()));
    EXPECT_EQ(1, ksl_flex_particles_copy_position_to_vb_fast(4, fast, 0)) << "nothing to copy is no failure";
}

TEST_F(FleXTest, CopiesThatWouldLeaveTheBufferWriteNothingAndReleaseThePositions) {
    FakeFleX* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    fake->on_particles_map_position = [](int) { return g_positions; };
    const int vb = vertex_buffer(24, kVertices); // 96 bytes
    struct Case {
        const char* what;
        int count, offset, stride;
        bool fade;
        int result;
    };
    // A copy ends at offset + (count - 1) x stride + 16 bytes, or + 32 when it also fades, and
    // must stay within 0 to 96. The first row ends at 64 + 32 = 96 and fits. The fourth ends at 16
    // + 64 + 32 = 112: its last position still fits, its last alpha does not. A negative stride is
    // fine while every vertex stays inside, as in 64, 32, 0. The last two rows need sums beyond
    // the range of int.
    const Case cases[] = {
        {"exactly the buffer", 3, 0, 32, true, 1},
        {"the last position on the last byte", 3, 48, 16, false, 1},
        {"one vertex too many", 4, 0, 32, false, 0},
        {"the last alpha past the end", 3, 16, 32, true, 0},
        {"a negative offset", 1, -4, 32, false, 0},
        {"a stride walking below the start", 3, 32, -32, false, 0},
        {"a stride walking back inside", 3, 64, -32, true, 1},
        {"a count that wraps the arithmetic", 2147483647, 0, 32, false, 0},
        {"a stride that wraps the arithmetic", 2, 0, 2147483647, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh buffer, so a write by one cannot hide or imitate a write by
        // another.
        const int target = vertex_buffer(24, kVertices);
        fake->calls.clear();
        EXPECT_EQ(c.result, ksl_flex_particles_copy_to_vb(4, "position", target, c.count, c.offset, c.stride,
                                                          c.fade, 0.1f));
        // A refused copy must leave the buffer entirely as it was, including the vertices that
        // would have fitted. In the row with one vertex too many, the first three are not written
        // either.
        if (!c.result) {
            EXPECT_EQ(kVertices, floats_of(target));
        }
        // The positions are mapped first and released last whether the copy was made or refused,
        // so no early return may skip the release.
        EXPECT_EQ((std::vector<std::string>{"particles_map_position(4)", "particles_unmap_position(4)"}),
                  (std::vector<std::string>{fake->calls.front().text(), fake->last()}));
    }
    // The fast copy: six positions fill the 96 bytes, seven do not fit; a negative count copies nothing.
    EXPECT_EQ(0, ksl_flex_particles_copy_position_to_vb_fast(4, vb, 7));
    EXPECT_EQ(kVertices, floats_of(vb));
    // A negative count is treated like zero: nothing is copied and the call succeeds.
    EXPECT_EQ(1, ksl_flex_particles_copy_position_to_vb_fast(4, vb, -5));
    EXPECT_EQ(kVertices, floats_of(vb));
    EXPECT_EQ("particles_unmap_position(4)", fake->last());
    // An id that names no vertex buffer.
    fake->calls.clear();
    EXPECT_EQ(0, ksl_flex_particles_copy_to_vb(4, "position", 999999, 1, 0, 32, false, 0.0f));
    EXPECT_EQ(0, ksl_flex_particles_copy_position_to_vb_fast(4, 999999, 1));
    // Four records are two pairs of map and unmap, one pair for each call, so the positions are
    // mapped and released even when the buffer does not exist.
    EXPECT_EQ(4u, fake->calls.size());
    EXPECT_EQ("particles_unmap_position(4)", fake->last());
    // Positions the plug-in does not give: nothing to release, nothing written.
    fake->on_particles_map_position = [](int) -> float* { return nullptr; };
    fake->calls.clear();
    EXPECT_EQ(0, ksl_flex_particles_copy_to_vb(4, "position", vb, 1, 0, 32, false, 0.0f));
    EXPECT_EQ(0, ksl_flex_particles_copy_position_to_vb_fast(4, vb, 1));
    EXPECT_EQ((std::vector<std::string>{"particles_map_position(4)", "particles_map_position(4)"}),
              fake->calls_of("particles_map_position"));
    // The total equals the two mappings listed above, which proves that no unmap was sent for a
    // mapping that gave null.
    EXPECT_EQ(2u, fake->calls.size());
    EXPECT_EQ(kVertices, floats_of(vb));
}

TEST_F(FleXTest, ShapesArePlacedWithTheirPositionAndRotation) {
    FakeFleX* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    std::vector<float> seen;
    // Position and rotation reach the plug-in by pointer, so the hook copies their eight values
    // out during the call. Its answer of 6 is used below to show that the C calls return what the
    // plug-in said.
    fake->on_shapes_set_box = [&](int, int, int, float, float, float, ksc::vec4* at, ksc::quat* turn) {
        seen = {at->x, at->y, at->z, at->w, turn->x, turn->y, turn->z, turn->w};
        return 6;
    };
    // A 90-degree turn about Y, as a quaternion and as Euler angles.
    const float h = std::sqrt(0.5f);
    // A turn by 90 degrees has a quaternion made from half the angle, so y and w are both the sine
    // and cosine of 45 degrees, about 0.7071. std::to_string keeps six decimals, and the
    // comparison below therefore allows a difference of 1e-5.
    ASSERT_TRUE(run("kz_flex.shapes_set_box(5, 0, 0, 1, 1, 1, 1, 2, 3, 0, " + std::to_string(h) + ", 0, " +
                    std::to_string(h) + ")"))
        << error;
    // The result is copied because the next call overwrites `seen`.
    const std::vector<float> by_quaternion = seen;
    ASSERT_TRUE(run("kz_flex.shapes_set_box_v2(5, 0, 0, 1, 1, 1, 1, 2, 3, 0, 90, 0)")) << error;
    ASSERT_EQ(8u, seen.size());
    for (size_t k = 0; k < 8; ++k)
        EXPECT_NEAR(by_quaternion[k], seen[k], 1e-5) << k;
    EXPECT_EQ((std::vector<float>{1, 2, 3, 1}), std::vector<float>(seen.begin(), seen.begin() + 4));
    // The C calls: null placement gives (0, 0, 0, 1) and the identity; the plug-in's answer comes back.
    EXPECT_EQ(6, ksl_flex_shapes_set_box(5, 0, 0, 1, 1, 1, nullptr, nullptr));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1}), seen);
    // The fourth component of 0.5 shows that a C caller's w is passed on as given, while the
    // script functions, which take only three coordinates, supply 1.
    float position[4] = {4, 5, 6, 0.5f};
    float angles[3] = {0, 0, 0};
    EXPECT_EQ(6, ksl_flex_shapes_set_box_v2(5, 0, 0, 1, 1, 1, position, angles));
    EXPECT_EQ((std::vector<float>{4, 5, 6, 0.5f, 0, 0, 0, 1}), seen);
    EXPECT_EQ("shapes_set_box(5, 0, 0, 1, 1, 1, ptr, ptr)", fake->last());
    EXPECT_EQ(0, ksl_flex_shapes_set_mesh(5, 0, 0, 999999, position, nullptr));
    // The last record is still the box from before, so the unknown mesh id was refused without a
    // call to the plug-in.
    EXPECT_EQ("shapes_set_box(5, 0, 0, 1, 1, 1, ptr, ptr)", fake->last());
}

TEST_F(FleXTest, HostileArgumentsAnswerAtOnceWithThePluginLoaded) {
    FakeFleX* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // With real positions behind the mapping, the copy functions get past their null check and go
    // on to check the buffer and the range. With a null mapping they would return before either
    // check.
    fake->on_particles_map_position = [](int) { return g_positions; };
    EXPECT_EQ("", hostile_sweep("flex", {}, {}));
}

} // namespace
