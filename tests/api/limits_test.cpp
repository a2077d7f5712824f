// Counts and sizes a script asks for: every mesh generator, mesh allocation, voxelization, GPU buffer
// and raw draw given huge, negative and wrapping counts returns at once with an error line naming
// the call and makes nothing.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "ksl_scene_data.h"
#include "ksl_scene_node.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_texture.h"

#include "base/ksc_limits.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_mesh_sphere.h"
#include "gpu/ksc_texture.h"

#include <string>

namespace {

// Runs Lua snippets with extreme counts and reads the outcome from three places: the value the
// script returned, the log, and the meshes left in the window. Tables of snippets go through
// expect_refused, which wants an answer of 0 and a given piece of text in the log, while the raw
// draws return nothing and have a loop of their own. Tests that need a mesh or a texture first
// keep it in a Lua global, so that later snippets can name it. Most tests end with a call that
// stays within the limits, which shows that the limit refused the others and not a broken call.
class LimitsApiTest : public kstest::ApiTest {
protected:
    // Vertices held by all the meshes of the window.
    long long vertices_in_window() {
        // Walks the mesh nodes of the scene and skips a node that has no mesh behind it. The sum
        // is a long long, so adding several large meshes can't wrap. A mesh node without geometry
        // adds 0.
        ksl::SceneData* scene = window->get_scene_data();
        long long total = 0;
        for (unsigned i = 0; i < scene->get_num_nodes(ksl::SCENE_NODE_TYPE_MESH); ++i) {
            ksl::SceneNode* node = scene->get_node_by_index(ksl::SCENE_NODE_TYPE_MESH, i);
            auto* mesh = node ? static_cast<ksc::Mesh*>(node->get_KSC_node()) : nullptr;
            if (mesh) total += mesh->get_num_vertices(nullptr);
        }
        return total;
    }

    // One row of a refusal table. The snippet must return a value, because expect_refused reads
    // the first result, and the line needs to be only a part of the logged text.
    struct Refusal {
        const char* snippet; // returns the call's answer
        const char* line;    // in the error line
    };

    // Each snippet runs and logs its line, and no other reason, and answers 0.
    void expect_refused(const Refusal* rows, size_t count) {
        // The trace names the snippet in a failure. An ASSERT in here ends this helper and skips
        // the remaining rows, but the test that called it goes on.
        for (size_t i = 0; i < count; ++i) {
            SCOPED_TRACE(rows[i].snippet);
            // Cleared for each row, otherwise a line logged by an earlier row with the same
            // generator name would satisfy this one.
            log.clear();
            // A refusal is an ordinary answer of 0, so the script itself has to finish without a
            // Lua error.
            ASSERT_TRUE(run(rows[i].snippet)) << error;
            ASSERT_FALSE(results.empty());
            EXPECT_EQ(0, results[0].integer);
            EXPECT_TRUE(log.contains(rows[i].line)) << (log.lines().empty() ? "" : log.lines().back());
            // The limit's own line is the only reason given.
            EXPECT_FALSE(log.contains("bad_alloc"));
        }
    }
};

TEST_F(LimitsApiTest, EveryGeneratorRefusesCountsPastTheMeshLimitsAndBuildsNothing) {
    // The terrain rows need a real height texture. With an unknown texture id the terrain call
    // would fail for that reason, and its count would not be what is tested.
    ksl::SceneNode* map = core->_scene_graph_create_default_node_texture(nullptr);
    ASSERT_NE(nullptr, map);
    window->add_scene_node(map);
    ASSERT_EQ(
        1, static_cast<ksc::Texture*>(map->get_KSC_node())->create_2d(2, 2, ksc::PIXEL_FORMAT_RGBA_U8, true));
    // The id is written into a Lua global because the rows are fixed strings and can't carry a
    // number known only at run time.
    ASSERT_TRUE(run("terrain_map = " + std::to_string(map->getid()))) << error;

    // Rows that name a total show how it is counted. A plane of 65535 by 65537 segments has 65536
    // * 65538 = 4295098368 vertices, which a 32-bit product would cut to 131072. A torus of 65536
    // has 65537 * 65537 = 4295098369, cut to 131073. Such remainders look harmless, so the count
    // has to be made in a wider type before it is compared. The Klein bottle of 300 by 300 needs
    // no wrap: 301 * 301 = 90601 points is already above 65535.
    const Refusal rows[] = {
        // Huge counts, and counts whose 32-bit products wrapped to small ones.
        {"return kz_mesh.create_box(1, 1, 1, 987654321, 987654321, 987654321)", "box generator"},
        {"return kz_mesh.create_box(1, 1, 1, 65536, 65536, 1)", "box generator"},
        {"return kz_mesh.create_box(1, 1, 1, 2147483647, 2147483647, 2147483647)", "box generator"},
        {"return kz_mesh.create_plane(2, 2, 987654321, 987654321)", "plane generator"},
        {"return kz_mesh.create_plane(2, 2, 65535, 65537)", "4295098368 vertices asked"},
        {"return kz_mesh.create_plane_v3(2, 2, 2147483647, 3, 90, 0, 0)", "plane generator"},
        {"return kz_mesh.create_cylinder(1, 1, 987654321, 987654321)", "cylinder generator"},
        {"return kz_mesh.create_cylinder_xyz(1, 1, 1, 65536, 65536)", "cylinder generator"},
        {"return kz_mesh.create_disc(1, 1, 2147483647)", "disc generator"},
        {"return kz_mesh.create_ellipse(1, 1, 987654321, 987654321, 360)", "ellipse generator"},
        {"return kz_mesh.create_sphere(1, 987654321, 987654321)", "sphere generator"},
        {"return kz_mesh.create_sphere(1, 65535, 65535)", "sphere generator"},
        {"return kz_mesh.create_torus(1, 0.2, 987654321)", "torus generator"},
        {"return kz_mesh.create_torus(1, 0.2, 65536)", "4295098369 vertices asked"},
        {"return kz_mesh.create_pqtorus(987654321, 987654321, 1, 0.2, 1, 0, 0, 1, 1, 2, 3)",
         "PQ torus generator"},
        {"return kz_mesh.create_pqtorus(65536, 65536, 1, 0.2, 1, 0, 0, 1, 1, 2, 3)", "PQ torus generator"},
        {"return kz_mesh.create_gear(1, 4, 0.7, 987654321, 1)", "gear generator"},
        {"return kz_mesh.create_gear(1, 4, 0.7, 2147483647, 1)", "gear generator"},
        {"return kz_mesh.create_terrain(terrain_map, 987654321, 5, 1, 0)", "terrain generator"},
        {"return kz_mesh.create_terrain(terrain_map, 65536, 5, 1, 0)", "terrain generator"},
        // The parametric shapes' library holds 65535 points, 6 subdivisions and 1000 nested calls.
        {"return kz_mesh.create_trefoil_knot(987654321, 987654321)", "trefoil_knot generator"},
        {"return kz_mesh.create_trefoil_knot(2147483647, 3)", "trefoil_knot generator"},
        {"return kz_mesh.create_klein_bottle(300, 300)", "klein_bottle generator"},
        {"return kz_mesh.create_parametric_sphere(2147483647, 2147483647)", "sphere generator"},
        {"return kz_mesh.create_subdivided_sphere(987654321)", "subdivided_sphere generator"},
        {"return kz_mesh.create_rock(1, 2147483647)", "rock generator"},
        {"return kz_mesh.create_lsystem(3, 987654321, '')", "nested calls asked"},
        {"return kz_mesh.create_lsystem(2147483647, 10, '')", "tube sides asked"},
    };
    expect_refused(rows, std::size(rows));
    // The height map is a texture node, so it isn't counted here, and the window must hold no
    // vertices after all the refusals.
    EXPECT_EQ(0, vertices_in_window());
}

// The parametric shapes need 3 slices and 3 stacks: fewer is refused with a line that names them,
// not taken for memory running out.
TEST_F(LimitsApiTest, ParametricShapesRefuseFewerThanThreeSlicesOrStacksWithALine) {
    // Values from 2 down to the lowest 32-bit integer. Lua's 2^31 is one past the largest signed
    // 32-bit value and is reported as -2147483648, so it falls under the lower bound, not the
    // upper one.
    const Refusal rows[] = {
        {"return kz_mesh.create_trefoil_knot(2, 2)", "slices asked, below the least of 3"},
        {"return kz_mesh.create_trefoil_knot(0, 0)", "trefoil_knot generator (mesh"},
        {"return kz_mesh.create_trefoil_knot(3, -5)", "-5 stacks asked, below the least of 3"},
        {"return kz_mesh.create_klein_bottle(1, 8)", "1 slices asked, below the least of 3"},
        {"return kz_mesh.create_parametric_sphere(8, 2)", "2 stacks asked, below the least of 3"},
        {"return kz_mesh.create_parametric_sphere(2^31, 8)", "-2147483648 slices asked"},
    };
    expect_refused(rows, std::size(rows));
    // Three of each is the least that is accepted, so the bound is inclusive.
    EXPECT_NE(0, integer_of("return kz_mesh.create_trefoil_knot(3, 3)"));
}

// Here a count below the smallest is raised, not refused. The box gets 1 segment per side, 6 sides
// * 2 triangles * 3 vertices = 36, the plane 2 * 2 = 4, and the sphere 4 * 3 = 12. An icosphere at
// level 0 has 20 faces * 3 = 60 vertices, and each level multiplies the faces by 4, hence the
// shift by twice the level. The rock has 12 corners and 30 edge midpoints, 42 in all.
TEST_F(LimitsApiTest, NegativeCountsBuildTheSmallestShapes) {
    struct Case {
        const char* snippet;
        int vertices;
    } cases[] = {
        {"return kz_mesh.create_box(1, 1, 1, -987654321, -1, -2147483647)", 36},
        {"return kz_mesh.create_plane(2, 2, -987654321, -987654321)", 4},
        {"return kz_mesh.create_sphere(1, -987654321, -987654321)", 12},
        {"return kz_mesh.create_torus(1, 0.2, -987654321)", 4},
        // The level is held to the cap, whatever the script asks.
        {"return kz_mesh.create_icosphere(1, -987654321)", 60},
        {"return kz_mesh.create_icosphere(1, 987654321)",
         60 << (2 * ksc::MeshIcoSphere::MAX_RECURSION_LEVEL)},
        // A seed at the end of the integers no longer overflows the noise's sums.
        {"return kz_mesh.create_rock(2147483647, 1)", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snippet);
        const long long id = integer_of(c.snippet);
        // Stops before the lookup, so an answer of 0 is reported as a failed creation and not as a
        // missing mesh.
        ASSERT_GT(id, 0);
        auto* mesh = static_cast<ksc::Mesh*>(window->fetch_KSC_mesh(static_cast<int>(id)));
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(c.vertices, mesh->get_num_vertices(nullptr));
    }
}

TEST_F(LimitsApiTest, AllocationsAndVoxelizationRefuseCountsPastTheLimits) {
    // M stays an empty mesh and BOX holds 36 vertices. Both are globals, since each snippet below
    // is a separate run.
    ASSERT_TRUE(run("M = kz_mesh.create_v2()\nBOX = kz_mesh.create_box(1, 1, 1, 1, 1, 1)")) << error;
    // 2147483648 is one more than a signed 32-bit count can hold, and 4294967295 would read as -1
    // in one. The messages must show the number as the script gave it. In the voxel rows the last
    // one needs only about 1000 * 1000 cells, so the limit is met without any extreme cell size.
    const Refusal rows[] = {
        {"return kz_mesh.alloc_mesh_data(M, 100, 2147483648)", "2147483648 faces asked"},
        {"return kz_mesh.alloc_mesh_data(M, 2147483648, 100)", "2147483648 vertices asked"},
        {"return kz_mesh.alloc_mesh_data(M, 4294967295, 100)", "4294967295 vertices asked"},
        {"return kz_mesh.alloc_mesh_data(M, 100, 4294967295)", "4294967295 faces asked"},
        // Negative counts read as 0: no vertices is refused as before.
        {"return kz_mesh.alloc_mesh_data(M, -1, 100)", "# vertices=0"},
        // A unit box in cells of a millionth, and of sizes too small to move a coordinate.
        {"return kz_mesh.voxelize(BOX, 1e-6, 1e-6, 1e-6, 0)", "grid cells asked"},
        {"return kz_mesh.voxelize(BOX, 1e-30, 1e-30, 1e-30, 0)", "grid cells asked"},
        {"return kz_mesh.voxelize(BOX, 1e-3, 1e-3, 1, 0)", "grid cells asked"},
    };
    expect_refused(rows, std::size(rows));
    // Reads the mesh again after the refusals: a refused allocation must not leave it with one of
    // its two arrays or with a changed count.
    long long id = integer_of("return M");
    auto* mesh = static_cast<ksc::Mesh*>(window->fetch_KSC_mesh(static_cast<int>(id)));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(0, mesh->get_num_vertices(nullptr));
    EXPECT_EQ(0, mesh->get_num_faces(nullptr));
    id = integer_of("return BOX");
    mesh = static_cast<ksc::Mesh*>(window->fetch_KSC_mesh(static_cast<int>(id)));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(36, mesh->get_num_vertices(nullptr)) << "the refused voxelization left the box alone";

    // Within the limits both still work.
    EXPECT_EQ(1, integer_of("return kz_mesh.alloc_mesh_data(M, 100, 50)"));
    // Cells of a quarter cut the unit box into roughly 4 along each axis, far below the grid
    // limit.
    EXPECT_EQ(1, integer_of("return kz_mesh.voxelize(BOX, 0.25, 0.25, 0.25, 0)"));
}

TEST_F(LimitsApiTest, GpuBufferSizesAreHeldToTheSetting) {
    // Sizes are clamped to the unsigned 32-bit range before the check and do not wrap: 4294967296
    // is reported as 4294967295, where wrapping would give 0, and -1 becomes 0, which has a
    // refusal line of its own.
    const Refusal rows[] = {
        {"return kz_gpu_buffer.create('STORAGE', '', 2147483648, '')", "2147483648 bytes asked"},
        {"return kz_gpu_buffer.create('UNIFORM', '', 4294967296, '')", "4294967295 bytes asked"},
        {"return kz_gpu_buffer.create('UNIFORM', '', -1, '')", "a buffer of 0 bytes"},
    };
    expect_refused(rows, std::size(rows));
    // Read before the setting is changed below, so this checks the default.
    EXPECT_EQ(ksc::GPU_BUFFER_SCRIPT_MAX_SIZE, core->get_script_gpu_buffer_max_size());

    // The limit is inclusive: 4096 bytes pass and 4097 are refused.
    core->set_script_gpu_buffer_max_size(4096);
    EXPECT_GT(integer_of("return kz_gpu_buffer.create('STORAGE', '', 4096, '')"), 0);
    // The log is emptied so that the line found below belongs to the call with 4097 bytes.
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_gpu_buffer.create('STORAGE', '', 4097, '')"));
    EXPECT_TRUE(log.contains("4097 bytes asked, above the limit of 4096"));
}

TEST_F(LimitsApiTest, RawDrawsRefuseVertexCountsPastTheLimit) {
    // The draw calls give no answer to the script, so these rows can't use expect_refused and only
    // the log tells. For instanced draws the limit applies to vertices times instances: 1000000 *
    // 1000000 must be reported in full, though it doesn't fit in 32 bits.
    struct Case {
        const char* snippet;
        const char* line;
    } cases[] = {
        {"kz_renderer.draw_points(987654321, 0)", "draw_points: 987654321 vertices asked"},
        {"kz_renderer.draw_lines(4294967295, 0)", "draw_lines: 4294967295 vertices asked"},
        {"kz_renderer.draw_lines_strip(987654321, 3)", "draw_lines_strip"},
        {"kz_renderer.draw_lines_loop(987654321, 0)", "draw_lines_loop"},
        {"kz_renderer.draw_triangles(987654321, 0)", "draw_triangles"},
        // Lua order: type, count, first; a negative count is a wrapped unsigned one.
        {"kz_renderer.draw_primitives(0, -1, 0)", "draw_primitives: 4294967295 vertices asked"},
        {"kz_renderer.draw_primitives(4, 987654321, -5)", "draw_primitives"},
        {"kz_renderer.draw_primitives_instancing(0, 1000000, 0, 1000000)",
         "draw_primitives_instancing: 1000000000000 vertices asked"},
        {"kz_renderer.draw_primitives_instancing(0, -1, 0, -1)", "draw_primitives_instancing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snippet);
        log.clear();
        // A refused draw must not raise a Lua error, because that would stop the rest of the
        // script.
        ASSERT_TRUE(run(c.snippet)) << error;
        EXPECT_TRUE(log.contains(c.line));
    }
    // A count within the limit is drawn without a word.
    log.clear();
    // The instanced call asks for 3 * 2 = 6 vertices, so neither line comes near the limit.
    ASSERT_TRUE(run("kz_renderer.draw_points(3, 0)\nkz_renderer.draw_primitives_instancing(0, 3, 0, 2)"))
        << error;
    EXPECT_FALSE(log.contains("vertices asked"));
}

} // namespace
