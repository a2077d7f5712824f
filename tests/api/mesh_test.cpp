// The mesh family through kz_mesh: shapes and their counts, staged geometry, instancing drawn on a
// real window, mega geometries, user mesh libraries and the module listing.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "../renderer/gl_mesh_scene.h"
#include "../renderer/gl_test_programs.h"

#include "api/scene/ksl_api_mesh.h"
#include "api/ksl_api_frame.h"
#include "ksl_lua_modules.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_texture.h"

#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "gpu/ksc_texture.h"
#include "base/ksc_utils.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

// The module class, for its listing copy.
#include "api/scene/ksl_api_mesh_lua.h"

namespace {

// Drives the mesh functions mostly through Lua snippets, and in a few places through the C
// functions directly, then checks the C++ mesh behind the returned id. The small helpers turn an
// id into a mesh, its counts or the number of mesh nodes, and the tests combine them with the
// captured log and, for instancing, with pixels read back from the window. Allocation settings
// such as separate arrays or 32-bit faces belong to the core and apply to meshes created later, so
// snippets set them, create, and set them back. MeshLibraryTest adds a temporary demo directory
// for the tests that load shared libraries.
class MeshApiTest : public kstest::ApiTest {
protected:
    // Looks the id up in the window on each call, so a test sees the mesh as it is now. The result
    // is null for an id without a mesh, which the count helpers below rely on.
    ksc::Mesh* mesh(long long id) {
        return static_cast<ksc::Mesh*>(window->fetch_KSC_mesh(static_cast<int>(id)));
    }
    // Gives -1 for a missing mesh, so it can't be mistaken for an existing mesh that is empty and
    // gives 0.
    int num_vertices(long long id) { return mesh(id) ? mesh(id)->get_num_vertices(nullptr) : -1; }
    int num_faces(long long id) { return mesh(id) ? mesh(id)->get_num_faces(nullptr) : -1; }
    // Counts nodes and not vertices, so an empty mesh left behind by a failed creation shows up
    // too.
    int num_mesh_nodes() {
        return static_cast<int>(window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_MESH));
    }
};

// ---- Shapes ----

TEST_F(MeshApiTest, EveryShapeCreatorBuildsItsCounts) {
    // The height map of the terrains: a texture of the window, kept in a Lua global.
    ksl::SceneNode* map = core->_scene_graph_create_default_node_texture(nullptr);
    ASSERT_NE(nullptr, map);
    window->add_scene_node(map);
    ASSERT_EQ(
        1, static_cast<ksc::Texture*>(map->get_KSC_node())->create_2d(2, 2, ksc::PIXEL_FORMAT_RGBA_U8, true));
    // Kept in a global because the terrain rows below are separate runs and name it by text.
    ASSERT_TRUE(run("terrain_map = " + std::to_string(map->getid()))) << error;

    // The counts follow from the arguments. A grid of 3 by 2 segments has 4 * 3 = 12 vertices and
    // 3 * 2 * 2 = 12 faces, and the cylinder of 3 by 4 has 4 * 5 = 20 and 24. Shapes that share no
    // corners have three vertices per face: the icosphere at level 2 has 20 * 16 = 320 faces and
    // 960 vertices, and the cube by name has 36. The 8-vertex box and the solids made by number
    // share their corners. The last three rows start empty, since their geometry is added later.
    struct Case {
        const char* snippet;
        int vertices;
        int faces;
        ksc::NODE_TYPE type;
    } cases[] = {
        {"return kz_mesh.create_plane(2, 2, 3, 2)", 12, 12, ksc::NODE_TYPE_MESH_PLANE},
        {"return kz_mesh.create_plane_v3(2, 2, 3, 2, 90, 0, 0)", 12, 12, ksc::NODE_TYPE_MESH_PLANE},
        {"return kz_mesh.create_plane_v2(2, 2, 3, 2, 7, 7, 7)", 12, 12, ksc::NODE_TYPE_MESH_PLANE},
        {"return kz_mesh.create_quad(1, 1)", 4, 2, ksc::NODE_TYPE_MESH_QUAD},
        {"return kz_mesh.create_triangle()", 3, 1, ksc::NODE_TYPE_MESH_TRIANGLE},
        {"return kz_mesh.create_cylinder_xyz(1, 1, 1, 3, 4)", 20, 24, ksc::NODE_TYPE_MESH_CYLINDER},
        {"return kz_mesh.create_cylinder(1, 1, 3, 4)", 20, 24, ksc::NODE_TYPE_MESH_CYLINDER},
        {"return kz_mesh.create_disc(1, 1, 0)", 24, 8, ksc::NODE_TYPE_MESH_DISC},
        {"return kz_mesh.create_ellipse(1, 1, 10, 1, 360)", 12, 10, ksc::NODE_TYPE_MESH_ELLIPSE},
        {"return kz_mesh.create_gear(1, 4, 0.7, 1, 1)", 40, 22, ksc::NODE_TYPE_MESH_GEAR},
        {"return kz_mesh.create_sphere(1, 3, 2)", 12, 12, ksc::NODE_TYPE_MESH_SPHERE},
        {"return kz_mesh.create_icosphere(1, 2)", 960, 320, ksc::NODE_TYPE_MESH_ICOSPHERE},
        {"return kz_mesh.create_torus(1, 0.2, 0)", 4, 2, ksc::NODE_TYPE_MESH_TORUS},
        {"return kz_mesh.create_pqtorus(0, 0, 1, 0.2, 1, 0, 0, 1, 1, 2, 3)", 5, 4,
         ksc::NODE_TYPE_MESH_PQ_TORUS},
        {"return kz_mesh.create_platonic_solid_v2(6, 2)", 8, 12, ksc::NODE_TYPE_MESH_PLATONIC_SOLID},
        {"return kz_mesh.create_platonic_solid_v2(20, 1)", 12, 20, ksc::NODE_TYPE_MESH_PLATONIC_SOLID},
        {"return kz_mesh.create_box_8v(1, 1, 1)", 8, 12, ksc::NODE_TYPE_MESH_BOX_8V},
        {"return kz_mesh.create_box(1, 1, 1, 2, 2, 2)", 144, 48, ksc::NODE_TYPE_MESH_BOX},
        {"return kz_mesh.create_platonic_solid('tetrahedron')", 12, 4, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_platonic_solid('cube')", 36, 12, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_platonic_solid('octohedron')", 24, 8, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_platonic_solid('dodecahedron')", 108, 36, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_platonic_solid('icosahedron')", 60, 20, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_trefoil_knot(4, 4)", 25, 32, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_klein_bottle(10, 3)", 44, 60, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_parametric_sphere(3, 3)", 16, 18, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_subdivided_sphere(1)", 240, 80, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_rock(7, 1)", 42, 80, ksc::NODE_TYPE_MESH_PAR_SHAPE},
        {"return kz_mesh.create_terrain(terrain_map, 2, 5, 1, 0)", 9, 8, ksc::NODE_TYPE_MESH_TERRAIN},
        {"return kz_mesh.create_terrain_v2(terrain_map, 2, 5, 1, 0)", 9, 8, ksc::NODE_TYPE_MESH_TERRAIN},
        {"return kz_mesh.create_v2()", 0, 0, ksc::NODE_TYPE_MESH},
        {"return kz_mesh.create(1, 0, 0)", 0, 0, ksc::NODE_TYPE_MESH},
        {"return kz_mesh.ribbon_create(0.5)", 0, 0, ksc::NODE_TYPE_MESH_RIBBON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snippet);
        // A creator answers with the id of the new node, so anything not above 0 is a failure and
        // ends the test before the lookup.
        const long long id = integer_of(c.snippet);
        ASSERT_GT(id, 0);
        ASSERT_NE(nullptr, mesh(id));
        // The type is checked next to the counts because different creators can give equal counts,
        // as the box with 8 vertices and the solid of 6 faces do.
        EXPECT_EQ(c.type, mesh(id)->get_type());
        EXPECT_EQ(c.vertices, num_vertices(id));
        EXPECT_EQ(c.faces, num_faces(id));
    }

    // The L-system builds the built-in program for an empty or a missing one.
    const long long a = integer_of("return kz_mesh.create_lsystem(4, 8, '')");
    const long long b = integer_of("return kz_mesh.create_lsystem(4, 8)");
    // Checked first, because two failed meshes would both give -1 and pass the comparisons below.
    EXPECT_GT(num_vertices(a), 0);
    EXPECT_EQ(num_vertices(a), num_vertices(b));
    EXPECT_EQ(num_faces(a), num_faces(b));
}

TEST_F(MeshApiTest, RibbonsGrowPointByPoint) {
    // Each added point returns the number of points so far, and the call on a quad shows that
    // another kind of mesh is refused with 0. The second point is given a further vector of 1, 0,
    // 0, 1. Its second component is 0, so the 1.0 read from the first vertex at the end can't have
    // come from it.
    ASSERT_TRUE(run("local r = kz_mesh.ribbon_create(0.2)\n"
                    "kz_mesh.ribbon_set_cross_vector(r, 0, 1, 0)\n"
                    "local a = kz_mesh.ribbon_add_point(r, 0, 0, 0, 1)\n"
                    "local b = kz_mesh.ribbon_add_point_v2(r, 1, 0, 0, 1, 1, 0, 0, 1)\n"
                    "local c = kz_mesh.ribbon_add_point(r, 2, 0, 0, 1)\n"
                    "local q = kz_mesh.create_quad(1, 1)\n"
                    "return r, a, b, c, kz_mesh.ribbon_add_point(q, 0, 0, 0, 1)"))
        << error;
    ASSERT_EQ(5u, results.size());
    EXPECT_EQ(1, results[1].integer);
    EXPECT_EQ(2, results[2].integer);
    EXPECT_EQ(3, results[3].integer);
    EXPECT_EQ(0, results[4].integer); // not a ribbon
    ksc::Mesh* ribbon = mesh(results[0].integer);
    ASSERT_NE(nullptr, ribbon);
    // Adding points only records them. A new ribbon has no vertices, and the build turns the
    // recorded points into the geometry read below.
    ASSERT_EQ(1, ribbon->build(nullptr));
    EXPECT_GT(ribbon->get_num_vertices(nullptr), 0);
    // Points added with one vector are white.
    EXPECT_EQ(1.0f, ribbon->get_vertex_color(0).y);
}

// The solids are the five the page names; any other name, the generator's other shapes and a
// missing name among them, is refused with a line that says so, and nothing is made.
TEST_F(MeshApiTest, PlatonicSolidByNameRefusesAnyOtherName) {
    // Taken before the refusals and compared after them, so that a node made and then abandoned
    // would be noticed.
    const int before = num_mesh_nodes();
    // Each entry is Lua source with its own quotes, which lets nil, a number and a table be passed
    // as well as strings. The match is exact: a capital letter or a trailing space is enough to be
    // refused. The accepted spelling is octohedron, so the usual octahedron is refused too.
    for (const char* name : {"'octahedron'", "'sphere'", "''", "nil", "'Cube'", "'trefoil_knot'", "'rock'",
                             "'cube '", "5", "{}"}) {
        SCOPED_TRACE(name);
        log.clear();
        EXPECT_EQ(0, integer_of(std::string("return kz_mesh.create_platonic_solid(") + name + ")"));
        EXPECT_TRUE(log.contains("kz_mesh.create_platonic_solid: no solid named")) << log.text();
        EXPECT_TRUE(log.contains("tetrahedron, cube, octohedron, dodecahedron or icosahedron")) << log.text();
        // The name must be rejected before any build starts, so no line about a failed build may
        // appear.
        EXPECT_FALSE(log.contains("build failed")) << log.text();
    }
    EXPECT_EQ(before, num_mesh_nodes());
    // A terrain without its height texture makes nothing.
    EXPECT_EQ(0, integer_of("return kz_mesh.create_terrain(999999, 4, 1, 1, 0)"));
    EXPECT_EQ(before, num_mesh_nodes());
}

// A negative subdivision level is refused with a line that names it, not blamed on memory, and the
// refused shape leaves no node behind.
TEST_F(MeshApiTest, NegativeSubdivisionLevelsAreRefusedAndLeaveNoNode) {
    const int before = num_mesh_nodes();
    // The two ends of the range are covered: -1 and the lowest 32-bit integer from below, and 7
    // from above, one more than the 6 levels allowed. For the rock the level is the second
    // argument, after the seed.
    for (const char* call :
         {"kz_mesh.create_subdivided_sphere(-1)", "kz_mesh.create_subdivided_sphere(-2147483648)",
          "kz_mesh.create_rock(7, -1)", "kz_mesh.create_subdivided_sphere(7)"}) {
        SCOPED_TRACE(call);
        log.clear();
        EXPECT_EQ(0, integer_of(std::string("return ") + call));
        EXPECT_TRUE(log.contains("subdivision steps asked")) << log.text();
        EXPECT_FALSE(log.contains("bad_alloc")) << log.text();
        // Compared after every call, so a leftover node is reported with the call that made it.
        EXPECT_EQ(before, num_mesh_nodes());
    }
    // Level 0 is valid and gives the undivided shape. It adds the one node expected below, which
    // also shows that the node count does react to a success.
    EXPECT_GT(integer_of("return kz_mesh.create_subdivided_sphere(0)"), 0);
    EXPECT_EQ(before + 1, num_mesh_nodes());
}

TEST_F(MeshApiTest, DeprecatedFormsWarnOnEveryCall) {
    log.clear();
    // Called once with the three old extra arguments and once without them. Both must still build
    // a torus.
    EXPECT_GT(integer_of("return kz_mesh.create_torus_v2(1, 0.2, 0, 9, 9, 9)"), 0);
    EXPECT_GT(integer_of("return kz_mesh.create_torus_v2(1, 0.2, 0)"), 0);
    // Two calls must give two lines: the warning is not held back after its first use.
    EXPECT_EQ(2,
              log.count("kz_mesh.create_torus_v2() is DEPRECATED - use kz_mesh.set_vertex_alloc_params() + "
                        "kz_mesh.create_torus()."));
}

// ---- Vertex and face data ----

TEST_F(MeshApiTest, StagedVerticesAndOneFaceBuildATriangle) {
    // Vertices and the face are first staged on the mesh, and build moves them into its arrays.
    // Each staged vertex returns its index, 0, 1 and 2, and the face is given by these indices.
    // The vertex added after the build returns 0 again.
    ASSERT_TRUE(run("local m = kz_mesh.create_v2()\n"
                    "local a = kz_mesh.user_geometry_add_vertex(m, -1, -1, 0)\n"
                    "local b = kz_mesh.user_geometry_add_vertex(m, 1, -1, 0)\n"
                    "local c = kz_mesh.user_geometry_add_vertex(m, 0, 1, 0)\n"
                    "kz_mesh.user_geometry_add_face(m, a, b, c)\n"
                    "kz_mesh.build(m)\n"
                    "local r, g, bl, al = kz_mesh.get_vertex_color(m, 2)\n"
                    "local fa, fb, fc = kz_mesh.get_face_vertex_indices(m, 0)\n"
                    "local again = kz_mesh.user_geometry_add_vertex(m, 0, 0, 0)\n"
                    "return m, a, b, c, r + g + bl + al, fa, fb, fc, again"))
        << error;
    ASSERT_EQ(9u, results.size());
    // The results come in the order of the return line: the mesh, three staged indices, the sum of
    // the colour, three face indices, and the index staged after the build.
    const long long id = results[0].integer;
    EXPECT_EQ(3, num_vertices(id));
    EXPECT_EQ(1, num_faces(id));
    EXPECT_EQ(0, results[1].integer);
    EXPECT_EQ(1, results[2].integer);
    EXPECT_EQ(2, results[3].integer);
    // Red, green, blue and alpha are added into one number, so 1 + 1 + 1 + 1 = 4 stands for opaque
    // white.
    EXPECT_DOUBLE_EQ(4.0, results[4].number); // white unless set
    EXPECT_EQ(0, results[5].integer);
    EXPECT_EQ(1, results[6].integer);
    EXPECT_EQ(2, results[7].integer);
    EXPECT_EQ(0, results[8].integer); // the staging lists start again
}

TEST_F(MeshApiTest, AStagedFaceNamingAMissingVertexIsRefused) {
    // Three vertices have the indices 0 to 2, so a face naming 3 reaches one past the end. The
    // build then takes over neither the face nor the valid vertices, while the mesh node itself
    // remains.
    const long long id = integer_of("local m = kz_mesh.create_v2()\n"
                                    "for i = 1, 3 do kz_mesh.user_geometry_add_vertex(m, i, 0, 0) end\n"
                                    "kz_mesh.user_geometry_add_face(m, 0, 1, 3)\n"
                                    "kz_mesh.build(m)\n"
                                    "return m");
    ASSERT_GT(id, 0);
    EXPECT_EQ(0, num_vertices(id));
    EXPECT_EQ(0, num_faces(id));
}

TEST_F(MeshApiTest, VertexValuesRoundTripAndMissingMeshesGiveZeros) {
    // Vertex 1 gets its texture coordinates from the call without a channel, and the later call
    // with channel 2 must not replace them. Reading with channel 2 gives the values of channel 0,
    // 0.25 and 0.5, and not 0.75.
    ASSERT_TRUE(run("local m = kz_mesh.create_quad(2, 2)\n"
                    "kz_mesh.set_vertex_position(m, 1, 5, 6, 7, 1)\n"
                    // Without a seventh argument the channel is 0; channel 2 writes nothing.
                    "kz_mesh.set_vertex_uv(m, 1, 0.25, 0.5, 0, 0)\n"
                    "kz_mesh.set_vertex_uv(m, 1, 0.75, 0.75, 0, 0, 2)\n"
                    "kz_mesh.set_face_vertex_indices(m, 0, 3, 2, 1)\n"
                    "local x, y, z, w = kz_mesh.get_vertex_position(m, 1)\n"
                    "local u, v = kz_mesh.get_vertex_uv(m, 1, 2)\n"
                    "local a, b, c = kz_mesh.get_face_vertex_indices(m, 0)\n"
                    "return x, y, z, w, u, v, a, b, c"))
        << error;
    // The values can all be held exactly in single precision, so they come back as doubles without
    // rounding and can be compared for equality.
    const std::vector<double> expected = {5, 6, 7, 1, 0.25, 0.5, 3, 2, 1};
    ASSERT_EQ(expected.size(), results.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_DOUBLE_EQ(expected[i], results[i].number) << i;

    // A mesh that doesn't exist still gives four numbers and no Lua error, so a script that
    // unpacks x, y, z and w gets no nil. Here w is 0 as well.
    ASSERT_TRUE(run("return kz_mesh.get_vertex_position(987654, 0)"));
    ASSERT_EQ(4u, results.size());
    for (const kstest::LuaValue& v : results)
        EXPECT_EQ(0.0, v.number);
}

TEST_F(MeshApiTest, GpuBufferTransfersStayInsideTheBufferAndTheVertices) {
    // A box of one segment per side has 36 vertices, far more than the buffer below can take.
    const long long id = integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)");
    ASSERT_GT(id, 0);
    const int n = num_vertices(id);
    ASSERT_GT(n, 0);
    // A GPU buffer of the window that holds only four positions.
    ksl::SceneNode* node = core->_scene_graph_create_default_node_gpu_buffer(nullptr);
    ASSERT_NE(nullptr, node);
    window->add_scene_node(node);
    auto* buffer = static_cast<ksc::GpuBuffer*>(node->get_KSC_node());
    // Four positions of four floats are 4 * 16 = 64 bytes. Offsets below 64 leave room for at
    // least a part of the data, and 64 itself is the first offset outside.
    ASSERT_EQ(1, buffer->alloc(window->get_renderer(), ksc::GPU_BUFFER_SHADER_STORAGE,
                               ksc::BUFFER_OBJECT_USAGE_DYNAMIC_COPY, 4 * 16, nullptr));
    const int buffer_id = node->getid();
    const int mesh_id = static_cast<int>(id);

    // Writes run to the end of the buffer and no further; an offset past it moves nothing.
    EXPECT_EQ(1, ksl_mesh_vertices_position_to_gpu_buffer(0, mesh_id, buffer_id, 0, 16));
    // An interleaved copy from byte 32 has 32 bytes left, and the call still counts as done.
    EXPECT_EQ(1, ksl_mesh_vertices_to_gpu_buffer(0, mesh_id, buffer_id, 32, 0));
    // An offset equal to the size leaves no room, so the answer is 0. The negative offset on the
    // next line is refused in the same way and must not turn into a huge unsigned one.
    EXPECT_EQ(0, ksl_mesh_vertices_position_to_gpu_buffer(0, mesh_id, buffer_id, 4 * 16, 16));
    EXPECT_EQ(0, ksl_mesh_vertices_to_gpu_buffer(0, mesh_id, buffer_id, -16, 0));
    // Reads of a size beyond the buffer and the vertex array take what both hold.
    EXPECT_EQ(1, ksl_mesh_vertices_from_gpu_buffer(0, mesh_id, buffer_id, 0, 0xFFFFFFFFu, true, true));
    // The size asked is the largest unsigned 32-bit value, so any sum of offset and size would
    // wrap. It has to be cut down before it is used.
    EXPECT_EQ(
        1, ksl_mesh_vertices_position_from_gpu_buffer(0, mesh_id, buffer_id, 0, 16, 0xFFFFFFFFu, true, true));
    // Reading back replaces vertex values only. The number of vertices stays as it was.
    EXPECT_EQ(n, num_vertices(id));
    // The vertex arrays of a mesh with separate arrays cannot go as interleaved records.
    const long long separate = integer_of("kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1)\n"
                                          "local m = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                                          "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0)\n"
                                          "return m");
    // Such a mesh keeps each attribute in an array of its own, so there is no single record per
    // vertex to copy and the call answers 0.
    EXPECT_EQ(0, ksl_mesh_vertices_to_gpu_buffer(0, static_cast<int>(separate), buffer_id, 0, 0));
    // Frees the GPU memory while the renderer of the window still exists.
    buffer->free(window->get_renderer());
}

TEST_F(MeshApiTest, AllocParamsTakeTheirArgumentsInTheirOwnOrder) {
    // std attribs, user attribs, separate arrays, alignment, vertex particles, then force 32-bit faces.
    ASSERT_TRUE(run("kz_mesh.set_vertex_alloc_params_v2(1, 2, 1, 16, 0, 1)")) << error;
    // This is a copy, so it has to be fetched again after each change below. The values passed
    // differ enough to expose swapped arguments: 2 must arrive as user attributes, 16 as
    // alignment, and of the last two only the 32-bit faces are on.
    ksc::GeometryCoreAllocParams p = core->get_mesh_vertex_alloc_params().alloc_params;
    EXPECT_TRUE(p.use_separate_arrays);
    EXPECT_TRUE(p.force_face_u32);
    EXPECT_FALSE(p.use_vertex_particles);
    EXPECT_EQ(16, p.alignment);
    EXPECT_EQ(2u, p.num_user_attribs);
    // The first form always clears the 32-bit faces.
    ASSERT_TRUE(run("kz_mesh.set_vertex_alloc_params(1, 0, 0, 0, 1)")) << error;
    // The 32-bit faces were on after the call above, so finding them off shows that the shorter
    // form clears them and doesn't just leave them alone.
    p = core->get_mesh_vertex_alloc_params().alloc_params;
    EXPECT_FALSE(p.use_separate_arrays);
    EXPECT_FALSE(p.force_face_u32);
    EXPECT_TRUE(p.use_vertex_particles);
    EXPECT_EQ(0, p.alignment);
    // An attribute index past the last changes nothing.
    EXPECT_EQ(1, ksl_mesh_alloc_params_set_vertex_attrib_dim(0, 16, 2));
    // Index 16 in the call above is one past the last attribute, 15. It answers 1 just as this
    // valid call does, so only the stored sizes tell the two apart.
    EXPECT_EQ(1, ksl_mesh_alloc_params_set_vertex_attrib_dim(0, 3, 2));
    p = core->get_mesh_vertex_alloc_params().alloc_params;
    EXPECT_EQ(2, p.vertex_attrib_dim[3]);
    // Attribute 15 still has 4 components, so the call with index 16 didn't spill onto its
    // neighbour.
    EXPECT_EQ(4, p.vertex_attrib_dim[15]);
}

TEST_F(MeshApiTest, CopyFlagsAreTrueOnlyForOneAndNegativeCountsReadAsZero) {
    // box, tri and empty are globals because the checks below run as separate snippets. The first
    // copy passes 2 as its flag, to show that only 1 counts as true.
    ASSERT_TRUE(run("box = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                    "tri = kz_mesh.create_triangle()\n"
                    "kz_mesh.copy_vertex_data(box, tri, 2)\n"
                    "empty = kz_mesh.create_v2()\n"
                    "return kz_mesh.alloc_mesh_data(empty, -5, 0)"))
        << error;
    const long long box = integer_of("return box");
    const long long tri = integer_of("return tri");
    EXPECT_EQ(3, num_vertices(tri)); // 2 passes false: too small to take the box without reallocating
    // With 1 the triangle may be reallocated, so it grows from 3 vertices to the 36 of the box.
    ASSERT_TRUE(run("kz_mesh.copy_vertex_data(box, tri, 1)")) << error;
    EXPECT_EQ(num_vertices(box), num_vertices(tri));
    // -5 vertices read as 0, which the allocation refuses.
    EXPECT_EQ(0, integer_of("return kz_mesh.alloc_mesh_data(empty, -5, 0)"));
    // A fractional count is cut and not rounded: 5.9 gives 5 vertices.
    EXPECT_EQ(1, integer_of("return kz_mesh.alloc_mesh_data(empty, 5.9, 1)"));
    EXPECT_EQ(5, num_vertices(integer_of("return empty")));
}

TEST_F(MeshApiTest, SharedStoresAndMeshlets) {
    // In share_mesh_data the first mesh takes over the arrays of the second. The position is then
    // written through a and read through b, and only a shared store gives 9 there. Meshlets are
    // counted from 0, so asking for number n of n is one past the last and must give 0.
    ASSERT_TRUE(run("local a = kz_mesh.create_quad(1, 1)\n"
                    "local b = kz_mesh.create_quad(3, 3)\n"
                    "local shared = kz_mesh.share_mesh_data(b, a)\n"
                    "kz_mesh.set_vertex_position(a, 0, 9, 8, 7, 1)\n"
                    "local x = kz_mesh.get_vertex_position(b, 0)\n"
                    "local box = kz_mesh.create_box(1, 1, 1, 2, 2, 2)\n"
                    "local made = kz_mesh.meshlet_generate(box, 64, 126)\n"
                    "local n = kz_mesh.meshlet_get_count(box)\n"
                    "local past = kz_mesh.meshlet_get_vertex_count(box, n)\n"
                    "return shared, x, made, n, past"))
        << error;
    ASSERT_EQ(5u, results.size());
    EXPECT_EQ(1, results[0].integer);
    EXPECT_DOUBLE_EQ(9.0, results[1].number);
    EXPECT_EQ(1, results[2].integer);
    EXPECT_GT(results[3].integer, 0);
    EXPECT_EQ(0, results[4].integer);
}

// ---- Instancing and shared geometry ----

// The view spans about +-2.89 at z = 0 in both directions.
int to_pixel(float v) {
    // Maps a world coordinate to a pixel of a window 32 pixels wide: 0 goes to the centre at 16, 2
    // to 16 + 11.08, cut to 27, and -2 to 4. The one formula serves x and y. It holds only for
    // points at z = 0, with the camera these tests use.
    return static_cast<int>(16.0f + v / 2.887f * 16.0f);
}

// A mesh whose arrays in memory are freed, with or without its GPU buffers, draws nothing from then
// on: one line says so, naming the mesh, and no frame writes a refused draw.
TEST_F(MeshApiTest, AMeshWhoseArraysAreFreedDrawsNothingAndSaysSoOnce) {
    // The two flags are pasted into the Lua call as its last arguments. The first run frees only
    // the arrays in memory, the second the GPU buffers too.
    for (const char* flags : {"1, 0", "1, 1"}) {
        SCOPED_TRACE(flags);
        const long long box = integer_of("return kz_mesh.create_box(1, 1, 1, 1, 1, 1)");
        ASSERT_NE(nullptr, mesh(box));
        ksc::Renderer* r = window->get_renderer();
        // Rendered once before the release, so that the mesh has GPU buffers and the first run
        // really has something left there that could be drawn.
        mesh(box)->render(r); // on the GPU
        // From here on the log must hold exactly one line, so what creation and the first draw
        // wrote is dropped.
        log.clear();
        ASSERT_TRUE(run("kz_mesh.clear_cpu_gpu_data(" + std::to_string(box) + ", " + flags + ")")) << error;
        // Several frames, because the message must come once and not once per frame.
        for (int frame = 0; frame < 3; ++frame)
            mesh(box)->render(r);
        // 0 and not -1: the mesh itself still exists and only its data is gone.
        EXPECT_EQ(0, num_vertices(box));
        EXPECT_EQ(0, log.count("draw refused")) << log.text();
        EXPECT_EQ(1, log.count("(" + std::to_string(box) +
                               ") - its vertex and face data are freed: it draws nothing until they are "
                               "filled again."))
            << log.text();
        // Catches any other line too, such as an error written by the draws that follow the
        // release.
        EXPECT_EQ(1u, log.lines().size()) << log.text();
    }
}

TEST_F(MeshApiTest, HundredInstancesWithThreeDrawnShowThreeCopies) {
    // The separate arrays must be on before the box is created, since instancing needs them, and
    // they are switched off again for later meshes. All 100 instances are first put at y = 2.2,
    // then the first three are moved to x = -2, 0 and 2. Drawing 3 must leave the other 97 out.
    // Both ways of setting a position are used.
    ASSERT_TRUE(run("kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1)\n"
                    "local m = kz_mesh.create_box(0.8, 0.8, 0.8, 1, 1, 1)\n"
                    "kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0)\n"
                    "kz_mesh.set_vertices_color(m, 1, 1, 0, 1)\n"
                    "local ok = kz_mesh.instancing_init(m, 100)\n"
                    "for i = 0, 99 do kz_mesh.instancing_set_position(m, i, 0, 2.2, 0) end\n"
                    "kz_mesh.instancing_set_position(m, 0, -2, 0, 0)\n"
                    "kz_mesh.set_instance_position(m, 1, 0, 0, 0)\n"
                    "kz_mesh.instancing_set_position(m, 2, 2, 0, 0)\n"
                    "kz_mesh.instancing_set_num_instances_to_render(m, 3)\n"
                    "local x, y = kz_mesh.instancing_get_position(m, 2)\n"
                    "return m, ok, x, y"))
        << error;
    ASSERT_EQ(4u, results.size());
    EXPECT_EQ(1, results[1].integer);
    EXPECT_DOUBLE_EQ(2.0, results[2].number);
    EXPECT_DOUBLE_EQ(0.0, results[3].number);
    ksc::Mesh* box = mesh(results[0].integer);
    ASSERT_NE(nullptr, box);
    // The box already uses the vertex arrays 0 to 3, so the instance positions take the next free
    // index, 4. The shader has to read them from there.
    EXPECT_EQ(4, box->get_instance_pos_va_index()); // after the four standard arrays

    ksc::Renderer* r = window->get_renderer();
    // The test takes a reference of its own and gives it back at the end, so the program stays
    // alive while the material is built and used.
    auto* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    ASSERT_EQ(1,
              program->load_from_memory(r, kstest::kInstancedProgram, sizeof(kstest::kInstancedProgram) - 1));
    box->add_material(kstest::material_with(program, 1.0f, 1.0f, 1.0f));
    ksc::Camera camera;
    kstest::begin_camera_frame(r, camera, kWidth, kHeight);
    box->render(r);
    // Full red and green without blue, as set by the vertex colours of the box.
    const std::array<unsigned char, 4> yellow{255, 255, 0, 255};
    // The boxes are 0.8 wide, so the one at x = 2 covers about 1.6 to 2.4. The points at -1 and 1
    // lie in the gaps between the copies and must not be yellow.
    for (float x : {-2.0f, 0.0f, 2.0f})
        EXPECT_EQ(yellow, pixel(to_pixel(x), to_pixel(0.0f))) << x;
    for (float x : {-1.0f, 1.0f})
        EXPECT_NE(yellow, pixel(to_pixel(x), to_pixel(0.0f))) << x;
    // The other 97 wait at the top, undrawn.
    EXPECT_NE(yellow, pixel(to_pixel(0.0f), to_pixel(2.2f)));
    program->release(r); // the material keeps its own reference
}

TEST_F(MeshApiTest, InstancingOnInterleavedArraysIsRefusedWithBothMessages) {
    log.clear();
    // The box is created without asking for separate arrays, so its attributes are interleaved and
    // the call must answer 0 without stopping the script.
    EXPECT_EQ(0, integer_of("local m = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
                            "return kz_mesh.instancing_init(m, 100)"));
    EXPECT_TRUE(log.contains("instancing requires separate vertex arrays. Instancing init failed."));
    // The advice is an information line of its own, with the log's header and level as any other.
    EXPECT_TRUE(log.has(
        "[info ]\tCall kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(1) before mesh creation."))
        << log.text();
}

TEST_F(MeshApiTest, AMegaGeometryRefusesAMeshWithSixteenBitFaces) {
    ASSERT_TRUE(
        run("local g = kz_mesh.mega_geometry_create(1000, 1000)\n"
            "local small = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
            "kz_mesh.set_vertex_alloc_params_force_face_u32(1)\n"
            "local wide = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\n"
            "kz_mesh.set_vertex_alloc_params_force_face_u32(0)\n"
            "return g, kz_mesh.mega_geometry_add_mesh(g, small), kz_mesh.mega_geometry_add_mesh(g, wide)"))
        << error;
    ASSERT_EQ(3u, results.size());
    EXPECT_GT(results[0].integer, 0);
    // Lua evaluates the return list from left to right, so the refusal comes first and must not
    // spoil the geometry for the mesh added after it.
    EXPECT_EQ(0, results[1].integer);
    EXPECT_EQ(1, results[2].integer);
}

// ---- User mesh libraries ----

class MeshLibraryTest : public MeshApiTest {
protected:
    // The base class comes first because it provides the core used at the end. One copy of the
    // library goes into the demo directory and another beside it. With the second copy in place, a
    // path that climbs out of the directory names a real file, so its refusal is due to the path
    // and not to a missing file.
    void SetUp() override {
        MeshApiTest::SetUp();
        namespace fs = std::filesystem;
        const std::string fixture = ksc::utils::get_app_directory() + std::string("usermesh_fixture.so");
        demo = root.file("demo");
        fs::create_directories(demo);
        fs::copy_file(fixture, demo + "/usermesh.so");
        fs::copy_file(fixture, root.file("outside.so"));
        // The directory is given with a closing slash, while demo is kept without one for building
        // paths.
        core->_set_scenegraph_directory((demo + "/").c_str());
    }
    void TearDown() override {
        // Done here and not in the test that switches the libraries off, so the state is restored
        // even when an ASSERT ends that test early.
        ksl_mesh_set_user_libraries_state(1);
        MeshApiTest::TearDown();
    }

    // Holds the demo directory and the copy outside it, and provides paths below its own.
    kstest::TempDir root;
    std::string demo;
};

TEST_F(MeshLibraryTest, ALibraryInTheDemoDirectoryBuildsAWhiteMesh) {
    log.clear();
    // The second argument of the creator stays 0, and the last one is a string handed to the
    // library, which selects what the fixture builds. The colour is summed as in the staged
    // triangle, so 4 means white.
    ASSERT_TRUE(run("local m = kz_mesh.create_from_dynlib('usermesh.so', 0, 'triangle')\n"
                    "local r, g, b, a = kz_mesh.get_vertex_color(m, 1)\n"
                    "local u, v = kz_mesh.get_vertex_uv(m, 2, 0)\n"
                    "return m, r + g + b + a, u, v"))
        << error;
    ASSERT_EQ(4u, results.size());
    const long long id = results[0].integer;
    ASSERT_GT(id, 0);
    EXPECT_EQ(3, num_vertices(id));
    EXPECT_EQ(1, num_faces(id));
    EXPECT_DOUBLE_EQ(4.0, results[1].number);
    EXPECT_DOUBLE_EQ(0.5, results[2].number);
    EXPECT_DOUBLE_EQ(1.0, results[3].number);
    // The opened library is logged by its canonical path.
    const std::string canonical = std::filesystem::canonical(demo + "/usermesh.so").string();
    // The canonical form has links and dots resolved, so the comparison also holds when the
    // temporary directory is reached through a symbolic link.
    EXPECT_TRUE(log.contains(canonical));
}

TEST_F(MeshLibraryTest, NamesOutOfTheDemoDirectoryAndBadLibrariesAreRefused) {
    const int before = num_mesh_nodes();
    // The path with sub first goes down and then up twice, so looking only at the start of the
    // name would not catch it. The bad face comes from a library that loads and runs well: its
    // mesh has the vertices 0 to 2, and the index 3 has to be caught when its data is taken over.
    for (const char* snippet : {
             "return kz_mesh.create_from_dynlib('../outside.so', 0, 'triangle')",
             "return kz_mesh.create_from_dynlib_v2('../outside.so', 'triangle')",
             "return kz_mesh.create_from_dynlib('sub/../../outside.so', 0, 'triangle')",
             "return kz_mesh.create_from_dynlib('missing.so', 0, 'triangle')",
             // A face naming vertex 3 of 3, and a library without faces.
             "return kz_mesh.create_from_dynlib('usermesh.so', 0, 'bad_face')",
             "return kz_mesh.create_from_dynlib('usermesh.so', 0, 'no_faces')",
             "return kz_mesh.create_from_dynlib('usermesh.so', 0, nil)",
         }) {
        SCOPED_TRACE(snippet);
        EXPECT_EQ(0, integer_of(snippet));
    }
    // Some of these calls fail only after the library has run, so this also covers a node that was
    // begun and has to be removed.
    EXPECT_EQ(before, num_mesh_nodes()); // nothing left behind
    // An absolute path is the caller's choice.
    EXPECT_GT(
        integer_of("return kz_mesh.create_from_dynlib_v2('" + root.file("outside.so") + "', 'triangle')"), 0);
}

TEST_F(MeshLibraryTest, UserLibrariesCanBeSwitchedOff) {
    // Loading is on by default. The same snippet is then run in both states, so the switch alone
    // explains the different answers.
    EXPECT_EQ(1, ksl_mesh_get_user_libraries_state());
    ksl_mesh_set_user_libraries_state(0);
    EXPECT_EQ(0, integer_of("return kz_mesh.create_from_dynlib('usermesh.so', 0, 'triangle')"));
    ksl_mesh_set_user_libraries_state(1);
    // Switching back takes effect at once, and the earlier refusal leaves nothing that blocks the
    // library.
    EXPECT_GT(integer_of("return kz_mesh.create_from_dynlib('usermesh.so', 0, 'triangle')"), 0);
}

// ---- The module ----

TEST_F(MeshApiTest, TheListingShowsTheNamesBeforeTheStopEntry) {
    // This counts the whole function table, while the 91 below are the names listed before the
    // stop entry. A function added before that entry changes both numbers, one added after it only
    // this one.
    EXPECT_EQ(165, static_cast<int>(ksl::LuaLibKslMesh::_num_lua_funcs));
    const ksl::LuaModule* module = ksl::lua_module_find("mesh");
    ASSERT_NE(nullptr, module);
    log.clear();
    // The prefix and the module name are joined into the kz_mesh. that the loop below searches
    // for, so headings and other lines are not counted.
    module->dump_functions("kz_", "mesh", 0);
    const std::vector<std::string> lines = log.lines();
    int listed = 0;
    std::string last;
    for (const std::string& line : lines)
        if (line.find("kz_mesh.") != std::string::npos) {
            // Keeps the latest match as well as the count, because the last name listed shows
            // where the listing stopped.
            ++listed;
            last = line;
        }
    EXPECT_EQ(91, listed);
    EXPECT_NE(std::string::npos, last.find("kz_mesh.set_vertex_source"));
    // This name is in the table but behind the stop entry, so it must be absent from the listing
    // and yet remain a function that scripts can call.
    EXPECT_FALSE(log.contains("mega_geometry_create"));
    // Names after the stop entry are still callable, aliases share their wrapper.
    EXPECT_EQ(1, integer_of("return type(kz_mesh.mega_geometry_create) == 'function' and "
                            "kz_mesh.init_instancing == kz_mesh.instancing_init and 1 or 0"));
}

} // namespace
