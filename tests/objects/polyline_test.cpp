// Polylines and their wire shapes on the CPU side: stores, block writes, draw ranges, wide lines and
// the vertices each shape lays out.
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "base/ksc_bounding_volume.h"
#include "objects/ksc_polyline.h"
#include "objects/ksc_polyline_shapes.h"

#include <cmath>

using kstest::Vec4Near;

TEST(Polyline, ModesAndAllocation) {
    const struct {
        int mode;
        ksc::PRIMITIVE_TYPE type;
    } cases[] = {{0, ksc::PRIMITIVE_LINES},
                 {1, ksc::PRIMITIVE_LINE_STRIP},
                 {2, ksc::PRIMITIVE_LINE_LOOP},
                 {3, ksc::PRIMITIVE_LINES_ADJACENCY},
                 {4, ksc::PRIMITIVE_LINE_STRIP_ADJACENCY},
                 {7, ksc::PRIMITIVE_LINES}};
    for (const auto& c : cases) {
        ksc::Polyline p;
        // Before initialize a polyline is a line strip, whichever mode comes next.
        EXPECT_EQ(ksc::PRIMITIVE_LINE_STRIP, p.get_polyline_data()->get_primitive_type());
        // The cast lets the table pass 7, a mode outside those listed above it, which falls back
        // to plain lines.
        EXPECT_EQ(1, p.initialize(5, static_cast<ksc::LINE_RENDER_MODE>(c.mode)));
        EXPECT_EQ(c.type, p.get_polyline_data()->get_primitive_type()) << "mode " << c.mode;
        EXPECT_EQ(5, p.get_num_vertices());
        EXPECT_TRUE(p.is_type_of(ksc::NODE_TYPE_POLYLINE));
    }
    // An allocation that fails is reported, not passed off as success.
    ksc::Polyline empty;
    EXPECT_EQ(0, empty.initialize(0, ksc::LINE_RENDER_MODE_LINES));
    EXPECT_EQ(0, empty.get_num_vertices());
}

TEST(Polyline, VerticesAndBlockWrites) {
    ksc::Polyline p;
    ASSERT_EQ(1, p.initialize(8, ksc::LINE_RENDER_MODE_LINE_STRIP));
    // The fourth value is not kept: a position reads back with w equal to 1.
    p.set_vertex_position(1, 1.0f, 2.0f, 3.0f, 0.5f);
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(1), 1, 2, 3, 1, 1e-4f));
    // Index 8 is one past the last vertex and is refused with 0.
    EXPECT_EQ(0, p.set_vertex_position(8, 1.0f, 1.0f, 1.0f));

    // Ten groups of four floats, each float holding its own index, so a value read back tells
    // where it came from.
    float src[10 * 4];
    for (int i = 0; i < 40; ++i)
        src[i] = float(i);
    // Vertices 6 and 7 take the first two values; the rest is cut.
    EXPECT_EQ(1, p.set_vertices_position(src, 6, 10));
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(6), 0, 1, 2, 1, 1e-4f));
    // The source advances by four floats per vertex and the fourth is dropped: vertex 7 gets 4, 5,
    // 6 and not 3, 4, 5.
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(7), 4, 5, 6, 1, 1e-4f));
    // A block write must leave a mark that the separate vertex arrays need updating.
    EXPECT_TRUE(p.get_polyline_data()->is_update_separate_vertex_arrays_needed());
    // An offset equal to the vertex count leaves nothing to write, yet the answer is 1. Callers
    // cannot tell from the result that the block was cut.
    EXPECT_EQ(1, p.set_vertices_position(src, 8, 10));
    // In 32 bits, 0xFFFFFFFF + 2 wraps to 1, so a check on offset plus count alone would let this
    // through.
    EXPECT_EQ(1, p.set_vertices_position(src, 0xFFFFFFFFu, 2)); // no wrap-around

    // Colors keep all four components, unlike positions. Vertices 2 to 4 are written and vertex 5
    // keeps its default color.
    EXPECT_EQ(1, p.set_vertices_color(src, 2, 3));
    EXPECT_TRUE(Vec4Near(p.get_vertex_color(2), 0, 1, 2, 3, 1e-4f));
    EXPECT_TRUE(Vec4Near(p.get_vertex_color(4), 8, 9, 10, 11, 1e-4f));
    EXPECT_TRUE(Vec4Near(p.get_vertex_color(5), 0, 0, 0, 1, 1e-4f));

    ksc::Polyline child;
    child.initialize(2, ksc::LINE_RENDER_MODE_LINES);
    p.add_child(&child);
    p.set_vertices_color(0.5f, 0.5f, 0.5f, 1.0f, nullptr);
    EXPECT_TRUE(Vec4Near(p.get_vertex_color(7), 0.5f, 0.5f, 0.5f, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(child.get_vertex_color(0), 0, 0, 0, 1, 1e-4f)); // a null node reaches no child
    // Passing the polyline itself as the node carries the color to its children as well.
    p.set_vertices_color(ksc::vec4(1, 0, 0, 1), &p);
    EXPECT_TRUE(Vec4Near(child.get_vertex_color(1), 1, 0, 0, 1, 1e-4f));
    // Takes the stack child out of the list before both go out of scope.
    p.remove_child(&child);
}

TEST(Polyline, DrawRangeStaysInsideTheVertices) {
    ksc::Polyline p;
    ASSERT_EQ(1, p.initialize(100, ksc::LINE_RENDER_MODE_LINE_STRIP));
    ksc::GeometryCore* g = p.get_polyline_data();
    // The offsets cut vertices from the two ends: 100 - 10 - 5 = 85 are drawn, starting at 10.
    p.set_vertex_start_offset(10);
    p.set_vertex_end_offset(5);
    EXPECT_EQ(10, g->get_draw_start());
    EXPECT_EQ(85, g->get_draw_count());
    EXPECT_EQ(5, p.get_vertex_end_offset());

    // A start past the vertices draws nothing; the count never reaches past the last vertex.
    p.set_vertex_start_offset(150);
    EXPECT_EQ(100, g->get_draw_start());
    EXPECT_EQ(0, g->get_draw_count());
    p.set_vertex_start_offset(95);
    // With no cut at the end, 100 - 95 = 5 vertices remain.
    p.set_vertex_end_offset(0);
    EXPECT_EQ(5, g->get_draw_count());
    p.set_vertex_start_offset(50);
    // Start and end cuts overlap here: 100 - 50 - 100 is below zero and becomes 0.
    p.set_vertex_end_offset(100);
    EXPECT_EQ(0, g->get_draw_count());
    // A negative start is raised to 0.
    p.set_vertex_start_offset(-3);
    EXPECT_EQ(0, g->get_draw_start());
}

TEST(Polyline, WideLineLayout) {
    ksc::Polyline p;
    const ksc::vec4 c(1, 0, 0, 1);
    // Without a store both calls must refuse, each with its own value: -1 for adding and 0 for
    // setting.
    EXPECT_EQ(-1, p.wideline_add_point(ksc::vec4(0, 0, 0, 1), c)); // before initialize
    EXPECT_EQ(0, p.wideline_set_point_attribs(0, ksc::vec4(), c));
    // Room for 4 points means 6 vertices, because a strip with adjacency needs one extra vertex at
    // each end.
    ASSERT_EQ(1, p.wideline_initialize(nullptr, 4, 3.0f));
    EXPECT_FLOAT_EQ(3.0f, p.wideline_get_line_width());
    EXPECT_EQ(ksc::PRIMITIVE_LINE_STRIP_ADJACENCY, p.get_polyline_data()->get_primitive_type());
    p.wideline_reset_points();

    // The first point also answers -1, although it is accepted: with one point there is no segment
    // yet. Callers cannot take -1 as a refusal without knowing how many points they have added.
    EXPECT_EQ(-1, p.wideline_add_point(ksc::vec4(0, 0, 0, 1), c));
    EXPECT_EQ(2, p.wideline_add_point(ksc::vec4(1, 0, 0, 1), c));
    // The leading extra vertex mirrors the second point about the first: 2 * 0 - 1 = -1. The
    // trailing one mirrors the first about the second: 2 * 1 - 0 = 2.
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(0), -1, 0, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(1), 0, 0, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(2), 1, 0, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(3), 2, 0, 0, 1, 1e-4f));
    EXPECT_EQ(4, p.get_polyline_data()->get_draw_count());
    // The new point overwrites the old trailing vertex at index 3, and a new one is placed after
    // it: 2 * (1, 1) - (1, 0) = (1, 2).
    EXPECT_EQ(3, p.wideline_add_point(ksc::vec4(1, 1, 0, 1), c));
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(3), 1, 1, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(4), 1, 2, 0, 1, 1e-4f));
    // The draw count is the number of points plus the two extra vertices.
    EXPECT_EQ(5, p.get_polyline_data()->get_draw_count());

    // Four points fill the store; a fifth is refused and leaves everything as it was.
    EXPECT_EQ(4, p.wideline_add_point(ksc::vec4(2, 1, 0, 1), c));
    EXPECT_EQ(-1, p.wideline_add_point(ksc::vec4(9, 9, 0, 1), c));
    EXPECT_EQ(6, p.get_polyline_data()->get_draw_count());
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(5), 3, 1, 0, 1, 1e-4f));

    // The index counts vertices, the leading extra one included, so 2 names the second point.
    EXPECT_EQ(1, p.wideline_set_point_attribs(2, ksc::vec4(5, 5, 5, 1), c));
    EXPECT_TRUE(Vec4Near(p.get_vertex_position(2), 5, 5, 5, 1, 1e-4f));
    // Index 6 is one past the six vertices.
    EXPECT_EQ(0, p.wideline_set_point_attribs(6, ksc::vec4(5, 5, 5, 1), c));
}

TEST(Polyline, SharedStoreOutlivesItsFirstHolder) {
    ksc::Polyline* a = new ksc::Polyline;
    ksc::Polyline* b = new ksc::Polyline;
    a->initialize(4, ksc::LINE_RENDER_MODE_LINES);
    // Sharing needs a source; null is refused.
    EXPECT_EQ(0, b->share_polyline_data(nullptr, nullptr));
    ASSERT_EQ(1, b->share_polyline_data(nullptr, a));
    ksc::GeometryCore* shared = a->get_polyline_data();
    EXPECT_EQ(shared, b->get_polyline_data());
    // One reference for each polyline holding the store.
    EXPECT_EQ(2, shared->get_ref());
    a->release(nullptr);
    // The pointer may still be read after a is gone, because b's reference keeps the store alive.
    EXPECT_EQ(1, shared->get_ref());
    EXPECT_EQ(4u, shared->get_num_vertices());
    b->release(nullptr); // the last holder frees it (checked by the leak sanitizer)
}

TEST(Polyline, MappingWithoutABufferGivesNull) {
    ksc::Polyline p;
    p.initialize(4, ksc::LINE_RENDER_MODE_LINES);
    // No buffer stands behind the vertices here, so mapping yields null. Unmapping still answers
    // 1, so the pointer is what a caller has to test.
    EXPECT_EQ(nullptr, p.map_vertex_buffer(nullptr));
    EXPECT_EQ(1, p.unmap_vertex_buffer(nullptr));
    EXPECT_EQ(nullptr, p.get_mapped_vertex_buffer());
}

TEST(PolylineShapes, LineAndFactors) {
    ksc::Line line;
    EXPECT_TRUE(line.is_type_of(ksc::NODE_TYPE_LINE));
    EXPECT_TRUE(line.is_type_of(ksc::NODE_TYPE_POLYLINE));
    // A new line runs from (-1, 0, 0) to (1, 0, 0) in white.
    EXPECT_TRUE(Vec4Near(line.get_vertex_position(0), -1, 0, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(line.get_vertex_color(1), 1, 1, 1, 1, 1e-4f));
    // Moves the drawn start this fraction of the way towards the end: -1 + 0.5 * 2 = 0.
    line.set_start_factor(0.5f);
    EXPECT_TRUE(Vec4Near(line.get_vertex_position(0), 0, 0, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(line.get_vertex_position(1), 1, 0, 0, 1, 1e-4f));
    // The stored start is left alone; the factor changes the vertex that is drawn.
    EXPECT_FLOAT_EQ(-1.0f, line.get_start_position().x);
    // Measured on the stored ends, not on the shortened line: 1 - 0.25 * 2 = 0.5, whereas starting
    // from the moved start at 0 would give 0.75.
    line.set_end_factor(0.25f);
    EXPECT_TRUE(Vec4Near(line.get_vertex_position(1), 0.5f, 0, 0, 1, 1e-4f));
}

TEST(PolylineShapes, BoxVerticesAndUpdates) {
    ksc::Box box;
    // The vertices are laid out by build, not by the constructor.
    EXPECT_EQ(0, box.get_num_vertices());
    box.build();
    // Twelve edges with two vertices each, none shared, as the lines are drawn in pairs. The
    // default size of 10 puts the corners at 5 and -5.
    ASSERT_EQ(24, box.get_num_vertices());
    EXPECT_TRUE(Vec4Near(box.get_vertex_position(0), -5, -5, 5, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(box.get_vertex_position(23), -5, 5, 5, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(box.get_vertex_position(13), 5, 5, -5, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(box.get_vertex_color(7), 0, 0, 0, 1, 1e-4f));
    EXPECT_EQ(ksc::PRIMITIVE_LINES, box.get_polyline_data()->get_primitive_type());

    ksc::BoundingVolume bv;
    bv.set_aabb_min(ksc::vec4(9, -2, -3, 1));
    bv.set_aabb_max(ksc::vec4(11, 2, 3, 1));
    // Applies an identity transform, so the box keeps the limits just set.
    bv.update(ksc::mat4());
    box.update_size_from_bv(bv);
    // Vertex 0 is the corner with the smallest x and y and the largest z: (9, -2, 3). The shape
    // takes over the volume's place as well as its size.
    EXPECT_TRUE(Vec4Near(box.get_vertex_position(0), 9, -2, 3, 1, 1e-4f));

    // Stores the parameters but touches no vertex, so the old color is still read until build
    // runs.
    box.set_build_params(2, 2, 2, 1, 0, 0, 1);
    EXPECT_TRUE(Vec4Near(box.get_vertex_color(0), 0, 0, 0, 1, 1e-4f)); // until the next build
    box.build();
    // Build centers the box on the origin again, giving up the place taken from the volume: size 2
    // means corners at 1 and -1.
    EXPECT_TRUE(Vec4Near(box.get_vertex_position(0), -1, -1, 1, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(box.get_vertex_color(0), 1, 0, 0, 1, 1e-4f));
}

TEST(PolylineShapes, BoneCircleAndPyramid) {
    ksc::Bone bone;
    bone.set_build_params(2.0f, 4, 0.0f, 0, 0, 0, 1);
    bone.build();
    EXPECT_EQ(24, bone.get_num_vertices());
    // A bone built with length 0 has 24 vertices and no tip to move, so the update reports 0.
    EXPECT_EQ(0, bone.update_bone_length(3.0f));
    bone.set_build_params(2.0f, 4, 10.0f, 0, 0, 0, 1);
    bone.build();
    // A length above 0 adds 16 vertices to the 24.
    ASSERT_EQ(40, bone.get_num_vertices());
    // The tip lies at length plus radius: 10 + 2 = 12.
    EXPECT_TRUE(Vec4Near(bone.get_vertex_position(33), 0, 12, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(bone.get_vertex_position(0), 2, 0, 0, 1, 1e-4f));
    // Moves the tip in place without a rebuild, to 5 + 2 = 7.
    EXPECT_EQ(1, bone.update_bone_length(5.0f));
    EXPECT_TRUE(Vec4Near(bone.get_vertex_position(39), 0, 7, 0, 1, 1e-4f));

    // A closed loop needs at least three segments; 0 and 2 are both raised to 3, and the getter
    // reports the raised number.
    for (unsigned int n : {0u, 2u}) {
        ksc::Circle circle;
        circle.set_params(1, 10.0f, n, 0, 1, 0, 1);
        circle.build();
        EXPECT_EQ(3, circle.get_num_vertices());
        EXPECT_EQ(3u, circle.get_num_segments());
        EXPECT_EQ(ksc::PRIMITIVE_LINE_LOOP, circle.get_polyline_data()->get_primitive_type());
        EXPECT_TRUE(Vec4Near(circle.get_vertex_position(0), 10, 0, 0, 1, 1e-4f));
    }
    ksc::Circle yz;
    yz.set_params(2, 1.0f, 4, 0, 0, 0, 1);
    yz.build();
    // In this plane the circle starts on +Y and turns towards +Z; with 4 segments, vertex 1 is a
    // quarter turn on.
    EXPECT_TRUE(Vec4Near(yz.get_vertex_position(1), 0, 0, 1, 1, 1e-4f));
    // Rewrites the vertices at once, with no build needed.
    yz.update_radius(2.0f);
    EXPECT_TRUE(Vec4Near(yz.get_vertex_position(0), 0, 2, 0, 1, 1e-4f));

    ksc::Pyramid pyramid;
    pyramid.set_params_v2(4, 10, 3, 1, 1, 1, 1);
    pyramid.set_params(4, 10, 1, 1, 1, 1);
    pyramid.build();
    // Eight lines with two vertices each: four around the base and four up to the tip.
    ASSERT_EQ(16, pyramid.get_num_vertices());
    EXPECT_TRUE(Vec4Near(pyramid.get_vertex_position(9), 0, 10, 0, 1, 1e-4f));
    // The base is centered on the origin at y = 0, so a side of 4 puts its corners at 2 and -2.
    EXPECT_TRUE(Vec4Near(pyramid.get_vertex_position(0), -2, 0, 2, 1, 1e-4f));
    // Moves the tip from 10 to 4 without a rebuild.
    pyramid.update_length(4);
    EXPECT_TRUE(Vec4Near(pyramid.get_vertex_position(15), 0, 4, 0, 1, 1e-4f));
}

TEST(PolylineShapes, CurveValues) {
    ksc::Curve curve;
    // Before alloc there are no values: setting is refused and the pointer getter gives null.
    EXPECT_EQ(0, curve.set_value(0, ksc::vec4(1, 1, 1, 1)));
    EXPECT_EQ(nullptr, curve.get_value_vec4_ptr(0));
    ASSERT_EQ(1, curve.alloc(5));
    EXPECT_EQ(ksc::PRIMITIVE_LINE_STRIP, curve.get_polyline_data()->get_primitive_type());
    // Alloc fills the values with (0, 0, 0, 1), so they can be read before any is set.
    EXPECT_TRUE(Vec4Near(curve.get_value_vec4(2), 0, 0, 0, 1, 1e-4f));
    EXPECT_EQ(0, curve.set_value(5, ksc::vec4(1, 1, 1, 1)));
    // The cast picks the overload that takes a float pointer, which has to refuse null.
    EXPECT_EQ(0, curve.set_value(1, static_cast<float*>(nullptr)));
    EXPECT_EQ(1, curve.set_value(4, 1.0f, 2.0f, 3.0f, 1.0f));
    // Setting a value also writes the vertex of the same index.
    EXPECT_TRUE(Vec4Near(curve.get_vertex_position(4), 1, 2, 3, 1, 1e-4f));
    // Indices past the values are answered safely, never read past the array.
    EXPECT_TRUE(Vec4Near(curve.get_value_vec4(5), 0, 0, 0, 1, 1e-4f));
    EXPECT_TRUE(Vec4Near(curve.get_value_vec4(1000000), 0, 0, 0, 1, 1e-4f));
    // Getters that return a pointer answer null past the end, while those that return a value
    // answer with zeros, and w = 1 where there is a w.
    EXPECT_EQ(nullptr, curve.get_value_xyzw_ptr(5));
    EXPECT_FLOAT_EQ(0.0f, curve.get_value_vec3(99).x);
    EXPECT_FLOAT_EQ(2.0f, curve.get_value_xyzw_ptr(4)[1]);
    // Drops the value array alone; the vertex store stays, so the two counts differ afterwards.
    curve.free();
    EXPECT_EQ(0u, curve.get_num_points());
    EXPECT_EQ(5, curve.get_num_vertices()); // the vertices stay
}
