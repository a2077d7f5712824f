// kz_vertex_pool on a real window: points through the core pool and through a mapping of the vertex
// buffer, Lua-table updates cut at the pool, separate-array pools, the n-body step's numbers, and
// the listing up to its end marker.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_vertex_pool.h"

#include "geometry/ksc_vertex.h"
#include "objects/ksc_vertex_pool.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

class VertexPoolApiTest : public kstest::ApiTest {
protected:
    ksc::VertexPool* pool(long long id) {
        return static_cast<ksc::VertexPool*>(window->fetch_KSC_vertex_pool(static_cast<int>(id)));
    }
};

TEST_F(VertexPoolApiTest, ListingStopsAtItsMarker) {
    const std::vector<std::string> names = kstest::module_listing(log, "vertex_pool");
    ASSERT_EQ(23u, names.size());
    EXPECT_EQ("kz_vertex_pool.create", names.front());
    EXPECT_EQ("kz_vertex_pool.update_vertices_color", names[5]);
    EXPECT_EQ("kz_vertex_pool.vertices_to_gpu_buffer", names.back());
    EXPECT_EQ(1, integer_of("return kz_vertex_pool.vb_get_vertex_color_ptr and 1 or 0"));
}

TEST_F(VertexPoolApiTest, PointsThroughThePoolAndThroughTheMapping) {
    ASSERT_TRUE(run("V = kz_vertex_pool.create(4)\n"
                    "kz_vertex_pool.vertex_set_position(V, 1, 1, 2, 3, 1)\n"
                    "kz_vertex_pool.vertex_set_color(V, 1, 0.5, 0.25, 1, 1)\n"
                    "kz_vertex_pool.render(V, 0, 4)"))
        << error;
    EXPECT_EQ((std::vector<double>{1, 2, 3, 1}),
              numbers_of("return kz_vertex_pool.vertex_get_position(V, 1)"));
    EXPECT_EQ((std::vector<double>{0.5, 0.25, 1, 1}),
              numbers_of("return kz_vertex_pool.vertex_get_color(V, 1)"));
    ASSERT_TRUE(run("P, N = kz_vertex_pool.vb_map(V)")) << error;
    EXPECT_EQ(4, integer_of("return N"));
    ASSERT_NE(nullptr, value_of("return P").pointer);
    ASSERT_TRUE(run("kz_vertex_pool.vb_set_vertex_position(V, 3, 7, 8, 9, 1)\n"
                    "kz_vertex_pool.vb_set_vertex_color(V, 3, 0, 1, 0, 1)\n"
                    "kz_vertex_pool.vb_set_vertex_normal(V, 3, 0, 0, 1, 0)\n"
                    "kz_vertex_pool.vb_set_vertex_tangent(V, 3, 5, 5, 5, 5)"))
        << error;
    EXPECT_EQ((std::vector<double>{0, 1, 0, 1}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_color(V, 3)"));
    EXPECT_EQ((std::vector<double>{7, 8, 9, 1}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_position(V, 3)"));
    EXPECT_EQ((std::vector<double>{0, 0, 1, 0}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_normal(V, 3)"));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_tangent(V, 3)"));
    // Past the mapped vertices: refused, zeros.
    for (const char* index : {"4", "4294967295", "67108864"})
        EXPECT_EQ((std::vector<double>{0, 0, 0, 0}),
                  numbers_of(std::string("kz_vertex_pool.vb_set_vertex_color(V, ") + index +
                             ", 1, 1, 1, 1)\nreturn kz_vertex_pool.vb_get_vertex_color(V, " + index + ")"))
            << index;
    ASSERT_TRUE(run("kz_vertex_pool.vb_unmap(V)")) << error;
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_color(V, 3)"));
    // A pool with separate arrays has no mapping of the interleaved layout: a failed mapping has no size.
    ASSERT_TRUE(run("S = kz_vertex_pool.create_v2(8, 1, 4)\nSP, SN = kz_vertex_pool.vb_map(S)")) << error;
    EXPECT_EQ(nullptr, value_of("return SP").pointer);
    EXPECT_EQ(0, integer_of("return SN"));
    ASSERT_TRUE(run("kz_vertex_pool.update_vertices_position(S, 8, {{x = 1}})")) << error;
}

// A pool never drawn (as in INIT) maps its vertices at once, and what is written through the
// mapping survives the first draw.
TEST_F(VertexPoolApiTest, MappingBeforeTheFirstDrawHoldsThePoolsVertices) {
    ASSERT_TRUE(run("V = kz_vertex_pool.create(4)\n"
                    "kz_vertex_pool.vertex_set_position(V, 1, 1, 2, 3, 1)\n"
                    "P, N = kz_vertex_pool.vb_map(V)"))
        << error;
    ASSERT_NE(nullptr, value_of("return P").pointer);
    EXPECT_EQ((std::vector<double>{1, 2, 3, 1}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_position(V, 1)"));
    ASSERT_TRUE(run("kz_vertex_pool.vb_set_vertex_color(V, 2, 0.5, 0.25, 1, 1)")) << error;
    EXPECT_EQ((std::vector<double>{0.5, 0.25, 1, 1}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_color(V, 2)"));
    ASSERT_TRUE(run("kz_vertex_pool.vb_unmap(V)\nkz_vertex_pool.render(V, 0, 4)\nkz_vertex_pool.vb_map(V)"))
        << error;
    EXPECT_EQ((std::vector<double>{0.5, 0.25, 1, 1}),
              numbers_of("return kz_vertex_pool.vb_get_vertex_color(V, 2)"));
    ASSERT_TRUE(run("kz_vertex_pool.vb_unmap(V)")) << error;
}

TEST_F(VertexPoolApiTest, TableUpdatesAreCutAtTheCountAndThePool) {
    const long long id = integer_of("V = kz_vertex_pool.create(3)\nreturn V");
    ASSERT_NE(nullptr, pool(id));
    ASSERT_TRUE(run("kz_vertex_pool.update_vertices_position(V, 2, {{x = 1}, 7, {x = 2}, {x = 3}})"))
        << error;
    const ksc::Vertex* v = pool(id)->get_pool_ptr();
    EXPECT_EQ(1, v[0].position.x);
    EXPECT_EQ(2, v[1].position.x);
    EXPECT_EQ(0, v[2].position.x);
    // A count above the pool and a table longer than it: three vertices written, nothing past them.
    std::string many = "{";
    for (int i = 0; i < 100; ++i)
        many += "{x = " + std::to_string(i + 10) + ", y = 1, z = 2, w = 3}, ";
    many += "}";
    for (const char* count : {"100", "4294967295", "1e300"})
        ASSERT_TRUE(run(std::string("kz_vertex_pool.update_vertices_color(V, ") + count + ", " + many + ")"))
            << error;
    EXPECT_EQ(12, v[2].color.x);
    EXPECT_FALSE(run("kz_vertex_pool.update_vertices_color(V, 1, 5)"));
}

TEST_F(VertexPoolApiTest, NbodyStepGivesTheGravitationalVelocity) {
    const long long id =
        integer_of("B = kz_vertex_pool.nbody_create(2)\n"
                   "kz_vertex_pool.nbody_set_positions(B, 2, {{x = 0, w = 1}, {x = 1e9, w = 1}})\n"
                   "kz_vertex_pool.nbody_set_masses(B, 5, {1e24, 1e24, 1e24})\n"
                   "kz_vertex_pool.nbody_run_gravitational_simulation_step(B, 1, 20)\n"
                   "return B");
    ASSERT_NE(nullptr, pool(id));
    // v = G m / r^2 = 6.67428e-11 * 1e24 / 1e18 after one second; the position moved as far.
    const ksc::vec4 p0 = pool(id)->get_pool_ptr()[0].position;
    const ksc::vec4 p1 = pool(id)->get_pool_ptr()[1].position;
    EXPECT_NEAR(6.67428e-5 * 20 / 1.4959788e11, p0.x, 1e-17);
    EXPECT_NEAR((1e9 - 6.67428e-5) * 20 / 1.4959788e11, p1.x, 1e-6);
    EXPECT_FLOAT_EQ(1.0f, p0.w) << "w times scale / 20";
    // Without masses (zero) and with a zero mass: no division by zero, nothing moves.
    const long long still =
        integer_of("Z = kz_vertex_pool.nbody_create(2)\n"
                   "kz_vertex_pool.nbody_set_position(Z, 1, 5, 0, 0, 1)\n"
                   "kz_vertex_pool.nbody_set_mass(Z, 0, 1e24)\n"
                   "kz_vertex_pool.nbody_run_gravitational_simulation_step(Z, 1, 1.4959788e11)\n"
                   "return Z");
    ASSERT_NE(nullptr, pool(still));
    const ksc::vec4 q0 = pool(still)->get_pool_ptr()[0].position;
    const ksc::vec4 q1 = pool(still)->get_pool_ptr()[1].position;
    EXPECT_TRUE(std::isfinite(q0.x) && std::isfinite(q1.x));
    EXPECT_NEAR(5, q1.x, 1e-3);
    // A pool without n-body arrays is refused.
    EXPECT_EQ(0, ksl_vertexpool_nbody_run_gravitational_simulation_step(
                     0, static_cast<int>(integer_of("return kz_vertex_pool.create(2)")), 1, 1));
}

} // namespace
