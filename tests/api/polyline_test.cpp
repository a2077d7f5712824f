// kz_polyline on a real window: creation by mode, per-vertex and bulk updates read back, bulk
// updates of two polylines that both apply, tables and counts cut at the polyline's vertices, draw
// offsets held inside the vertices, wide-line points, and the listing up to its end marker.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_polyline.h"

#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_polyline.h"

#include <string>
#include <vector>

namespace {

// Drives the polyline Lua module with short scripts and checks the outcome by two routes: reading
// values back through the same module, or following an id to the C++ geometry behind it. Scripts
// keep ids in Lua globals such as P, A and B, so the script that creates a polyline has to run
// before the later calls of the same test that name it. Bulk tests splice generated table text
// into their scripts, with a different base per table so that a read value tells which write it
// came from.
class PolylineApiTest : public kstest::ApiTest {
protected:
    // The cast is not checked at run time, so pass only ids that a polyline creator returned. A
    // null node gives a null result here, which callers must rule out before using it.
    ksc::GeometryCore* store(long long id) {
        auto* p = static_cast<ksc::Polyline*>(window->fetch_KSC_polyline(static_cast<int>(id)));
        return p ? p->get_polyline_data() : nullptr;
    }
    // Lua: a table of n point tables {x = base + i, y = -i, z = 0.5, w = 1}.
    static std::string points(int n, int base) {
        // For example, points(2, 10) gives the entries (10, 0, 0.5, 1) and (11, -1, 0.5, 1). The
        // comma left after the last entry is legal in a Lua table.
        std::string t = "{";
        for (int i = 0; i < n; ++i)
            t += "{x = " + std::to_string(base + i) + ", y = " + std::to_string(-i) + ", z = 0.5, w = 1}, ";
        return t + "}";
    }
};

TEST_F(PolylineApiTest, ListingStopsAtItsMarker) {
    const std::vector<std::string> names = kstest::module_listing(log, "polyline");
    ASSERT_EQ(12u, names.size());
    EXPECT_EQ("kz_polyline.create_v2", names.front());
    EXPECT_EQ("kz_polyline.wideline_reset_points", names.back());
    EXPECT_EQ(1, integer_of("return type(kz_polyline.set_vertices_color_v2) == 'function' and 1 or 0"));
}

TEST_F(PolylineApiTest, CreateV2ChoosesThePrimitiveOfItsMode) {
    const long long loop = integer_of("return kz_polyline.create_v2(4, 2)");
    const long long other = integer_of("return kz_polyline.create_v2(4, 7)");
    ASSERT_NE(nullptr, store(loop));
    ASSERT_NE(nullptr, store(other));
    EXPECT_EQ(4u, store(loop)->get_num_vertices());
    EXPECT_EQ(ksc::PRIMITIVE_LINE_LOOP, store(loop)->get_primitive_type());
    // Mode 7 is accepted and ends up as separate lines instead of being refused.
    EXPECT_EQ(ksc::PRIMITIVE_LINES, store(other)->get_primitive_type());
    // Above the vertex limit: refused with a line, nothing made.
    EXPECT_EQ(0, integer_of("return kz_polyline.create_v2(4294967295, 0)"));
    EXPECT_TRUE(log.contains("polyline create_v2"));
    // A count outside the unsigned range is refused, never reduced onto a valid one.
    EXPECT_EQ(0, integer_of("return kz_polyline.create_v2(-1, 0)"));
    // Cut to 32 bits, 2^32 + 4 would become 4 and pass as a small polyline, so the 0 shows that
    // the range is checked before any narrowing.
    EXPECT_EQ(0, integer_of("return kz_polyline.create_v2(2^32 + 4, 0)"));
    // This count is 2^32 - 2, which still fits an unsigned 32-bit integer, so a range check alone
    // would not refuse it.
    EXPECT_EQ(0, integer_of("return kz_polyline.wideline_create(4294967294)"));
}

TEST_F(PolylineApiTest, VertexSettersAndGettersKeepToTheVertices) {
    ASSERT_TRUE(run("P = kz_polyline.create_v2(3, 1)\n"
                    "kz_polyline.set_vertex_position_color(P, 1, 1, 2, 3, 4, 0.5, 0.25, 0, 1)\n"
                    "kz_polyline.set_vertex_position(P, 3, 9, 9, 9, 9)"))
        << error;
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), numbers_of("return kz_polyline.get_vertex_position(P, 1)"));
    EXPECT_EQ((std::vector<double>{0.5, 0.25, 0, 1}),
              numbers_of("return kz_polyline.get_vertex_color(P, 1)"));
    // Index 3 is one past the last of three vertices, so the write of 9s above was dropped and the
    // read answers the default position, with w = 1. An id that names nothing answers a colour of
    // four zeros.
    EXPECT_EQ((std::vector<double>{0, 0, 0, 1}), numbers_of("return kz_polyline.get_vertex_position(P, 3)"));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), numbers_of("return kz_polyline.get_vertex_color(-5, 0)"));
    ASSERT_TRUE(run("kz_polyline.set_vertices_color_v2(P, 1, 0, 0, 1)")) << error;
    // Vertex 2 never had a colour of its own, so red here shows that the single call reached past
    // vertex 1.
    EXPECT_EQ((std::vector<double>{1, 0, 0, 1}), numbers_of("return kz_polyline.get_vertex_color(P, 2)"));
}

TEST_F(PolylineApiTest, BulkUpdatesOfTwoPolylinesBothApply) {
    ASSERT_TRUE(run("A = kz_polyline.create_v2(8, 1)\nB = kz_polyline.create_v2(8, 1)\n"
                    "kz_polyline.set_vertices_position(A, 0, 8, " +
                    points(8, 10) +
                    ")\n"
                    "kz_polyline.set_vertices_position(B, 0, 8, " +
                    points(8, 20) +
                    ")\n"
                    "kz_polyline.set_vertices_position(A, 0, 16, " +
                    points(8, 30) + ")"))
        << error;
    // The third write wins on A: base 30 plus index 7 gives 37. Its count of 16 exceeds both the 8
    // vertices and the 8 tables, and the call still applies what fits.
    EXPECT_EQ((std::vector<double>{37, -7, 0.5, 1}),
              numbers_of("return kz_polyline.get_vertex_position(A, 7)"));
    // Both ends of B still hold base 20, so the later write to A did not spill into it.
    EXPECT_EQ((std::vector<double>{20, 0, 0.5, 1}),
              numbers_of("return kz_polyline.get_vertex_position(B, 0)"));
    EXPECT_EQ((std::vector<double>{27, -7, 0.5, 1}),
              numbers_of("return kz_polyline.get_vertex_position(B, 7)"));
    // Colours: two tables for a count of 4 change the first two vertices; the others keep theirs.
    ASSERT_TRUE(run("kz_polyline.set_vertices_color_v2(B, 0, 1, 0, 1)\n"
                    "kz_polyline.set_vertices_color(B, 0, 4, {{x = 1, y = 0, z = 0, w = 1}, 'skip', "
                    "{x = 0, y = 0, z = 1}})"))
        << error;
    EXPECT_EQ((std::vector<double>{1, 0, 0, 1}), numbers_of("return kz_polyline.get_vertex_color(B, 0)"));
    // The string entry is passed over without using up a vertex, so the third entry lands on
    // vertex 1. Its missing w reads as 0.
    EXPECT_EQ((std::vector<double>{0, 0, 1, 0}), numbers_of("return kz_polyline.get_vertex_color(B, 1)"));
    EXPECT_EQ((std::vector<double>{0, 1, 0, 1}), numbers_of("return kz_polyline.get_vertex_color(B, 2)"));
}

TEST_F(PolylineApiTest, BulkTablesAndCountsAreCutAtTheVertices) {
    ASSERT_TRUE(run("P = kz_polyline.create_v2(4, 1)")) << error;
    // A table longer than the polyline, a count far above it, a first index past it.
    for (const char* args : {"0, 4, ", "0, 1e12, ", "2, 4294967295, ", "9, 8, ", "-1, 4, "})
        ASSERT_TRUE(run(std::string("kz_polyline.set_vertices_position(P, ") + args + points(64, 100) + ")"))
            << args << error;
    EXPECT_EQ((std::vector<double>{100, 0, 0.5, 1}),
              numbers_of("return kz_polyline.get_vertex_position(P, 0)"));
    // The call starting at vertex 2 takes the table from its first entry, so vertex 2 gets 100 and
    // vertex 3 gets 101. The later calls with first index 9 and -1 must leave that alone; treating
    // -1 as 0 would have put 103 here.
    EXPECT_EQ((std::vector<double>{101, -1, 0.5, 1}),
              numbers_of("return kz_polyline.get_vertex_position(P, 3)"));
    // Argument 4 must be a table.
    EXPECT_FALSE(run("kz_polyline.set_vertices_position(P, 0, 4, 5)"));
}

TEST_F(PolylineApiTest, DrawRangesStayInsideTheVertices) {
    ASSERT_TRUE(run("P = kz_polyline.create_v2(10, 1)")) << error;
    const long long id = integer_of("return P");
    // The second number of set_vertex_offsets is a count left off the end: 10 - 1 - 1 = 8. For
    // set_vertex_draw_range it is the length, cut to what remains after the start: 10 - 4 = 6.
    struct Case {
        const char* call;
        int start;
        int count;
    } cases[] = {
        {"kz_polyline.set_vertex_offsets(P, 1, 1)", 1, 8},
        {"kz_polyline.set_vertex_offsets(P, 20, 0)", 10, 0},
        {"kz_polyline.set_vertex_draw_range(P, 2, 5)", 2, 5},
        {"kz_polyline.set_vertex_draw_range(P, 4, 1000)", 4, 6},
        {"kz_polyline.set_vertex_draw_range(P, -3, -1)", 0, 0},
    };
    // All cases act on the same polyline, so each call must replace the range left by the one
    // before, including the empty one at start 10.
    for (const Case& c : cases) {
        ASSERT_TRUE(run(c.call)) << error;
        EXPECT_EQ(c.start, store(id)->get_draw_start()) << c.call;
        EXPECT_EQ(c.count, store(id)->get_draw_count()) << c.call;
    }
}

TEST_F(PolylineApiTest, WideLinePointsAnswerTheirVertexFromTheSecondOn) {
    const std::vector<double> got = numbers_of(
        "W = kz_polyline.wideline_create(4)\n"
        "local a = kz_polyline.wideline_add_point(W, 0, 0, 0, 1, 1, 1, 1, 1)\n"
        "local b = kz_polyline.wideline_add_point(W, 1, 0, 0, 1, 1, 1, 1, 1)\n"
        "local c = kz_polyline.wideline_add_point(kz_polyline.create_v2(4, 4), 1, 0, 0, 1, 1, 1, 1, 1)\n"
        "return a, b, c");
    ASSERT_EQ(3u, got.size());
    EXPECT_EQ(-1, got[0]);
    EXPECT_GT(got[1], 0);
    // The third call names an ordinary polyline, not a wide line, and gets the same -1 as a first
    // point.
    EXPECT_EQ(-1, got[2]);
}

} // namespace
