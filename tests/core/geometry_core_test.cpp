/*
 * Checks the store behind a mesh: its vertices, faces, material subsets and the state kept for
 * drawing. Allocation parameters are set first and alloc_vertex_data then builds one of two
 * layouts, a single interleaved array or one array per attribute, with user arrays added to
 * either; the same getters and setters work on both. Faces are allocated afterwards, because the
 * vertex count decides the index width. Writes to vertices raise update marks, which several tests
 * clear beforehand to see them return. Most operations that can be refused answer 0 or null, and
 * some also log the reason.
 */
#include "geometry/ksc_geometry_core.h"
#include "geometry/ksc_vertex_attrib_array.h"

#include "kstest_math.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using kstest::Vec4Near;

namespace {

// Allocates n vertices with the given request tweaks applied to the default one.
void alloc(ksc::GeometryCore& g, uint32_t n, bool separate = false, uint32_t user_attribs = 0,
           int alignment = 0) {
    // Anything not named in the arguments keeps its default, so a plain call gives an interleaved
    // store without user arrays.
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = n;
    p.use_separate_arrays = separate;
    p.num_user_attribs = user_attribs;
    p.alignment = alignment;
    // The parameters must be in place before the allocation, which takes no arguments and works
    // from them.
    g.set_alloc_params(p);
    // A failed ASSERT returns from this helper only; the calling test goes on, though it is marked
    // as failed.
    ASSERT_EQ(g.alloc_vertex_data(), 1);
}

} // namespace

TEST(GeometryCore, StartsEmptyWithTheDocumentedDefaults) {
    ksc::GeometryCoreAllocParams p;
    EXPECT_TRUE(p.use_std_attribs);
    EXPECT_FALSE(p.use_separate_arrays);
    EXPECT_FALSE(p.force_face_u32);
    EXPECT_EQ(p.alignment, 0);
    EXPECT_TRUE(p.use_vertex_particles);
    for (int d : p.vertex_attrib_dim)
        EXPECT_EQ(d, 4);

    // Two stores, so that their ids can be compared.
    ksc::GeometryCore g, other;
    EXPECT_NE(g.getid(), other.getid());
    EXPECT_EQ(g.get_num_vertices(), 0u);
    EXPECT_EQ(g.get_num_faces(), 0u);
    // An empty store reports separate arrays, since no interleaved array exists yet.
    EXPECT_TRUE(g.has_separate_vertex_arrays());
    EXPECT_EQ(g.get_index_type_bits(), 32u);
    EXPECT_EQ(g.get_vertex_buffer_type(), ksc::GPU_BUFFER_VERTEX);
    EXPECT_EQ(g.get_vertex_buffer_usage(), ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW);
    EXPECT_EQ(g.get_index_buffer_usage(), ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW);
    EXPECT_EQ(g.get_vb_source(), g.vb());
    EXPECT_FALSE(g.is_external_vb_source());
    EXPECT_FALSE(g.is_vb_uploaded());
    EXPECT_FALSE(g.is_ib_uploaded());
    EXPECT_FALSE(g.is_ib_update_faces_list_needed());
    EXPECT_EQ(g.get_primitive_type(), ksc::PRIMITIVE_TRIANGLES);
    EXPECT_TRUE(g.get_point_sprite_state());
    EXPECT_TRUE(g.get_use_generic_vertex_attribs_state());
    EXPECT_FALSE(g.use_gl2_built_in_vertex_attribs_get_state());
    EXPECT_EQ(g.get_first_instance_attrib(), -1);
    EXPECT_EQ(g.get_total_vertex_buffer_size(), 0u);
    EXPECT_EQ(g.get_total_index_buffer_size(), 0u);
    // The interleaved mark starts set, but there is nothing to write yet.
    EXPECT_FALSE(g.is_update_interleaved_vertex_array_needed());
    const char* names[] = {"ksl3d_Position", "ksl3d_TexCoord0", "ksl3d_Normal", "ksl3d_Color"};
    // The descriptors exist before any allocation, and each one's location equals its index.
    for (uint32_t k = 0; k < 4; ++k) {
        EXPECT_STREQ(g.get_interleaved_attrib(k)->name, names[k]);
        EXPECT_EQ(g.get_interleaved_attrib(k)->location, int(k));
        EXPECT_EQ(g.get_interleaved_attrib(k)->dim, 4);
    }
    // There are four descriptors, so index 4 is the first past the end.
    EXPECT_EQ(g.get_interleaved_attrib(4), nullptr);

    ksc::GpuBufferData external;
    // Any buffer other than the store's own counts as external; passing null goes back to its own.
    g.set_vb_source(&external);
    EXPECT_TRUE(g.is_external_vb_source());
    g.set_vb_source(nullptr);
    EXPECT_EQ(g.get_vb_source(), g.vb());
}

TEST(GeometryCore, RefusedAllocationsLogTheirReason) {
    kstest::LogCapture log;
    ksc::GeometryCore g;
    // No parameters were set, so the vertex count is still 0.
    EXPECT_EQ(g.alloc_vertex_data(), 0);
    EXPECT_TRUE(log.has("[error]\tGeometry core vertex allocation: 0 vertices asked - nothing made"));
    EXPECT_EQ(g.get_num_vertices(), 0u);
    EXPECT_EQ(g.get_vertex_ptr(), nullptr);
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 0u);

    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 5;
    // 24 is 16 + 8, hence not a power of two.
    p.alignment = 24;
    g.set_alloc_params(p);
    EXPECT_EQ(g.alloc_vertex_data(), 0);
    EXPECT_TRUE(
        log.has("[error]\tGeometry core allocation failed - 5 vertices required - error: alignment is not a "
                "power of two"));
    EXPECT_EQ(g.get_vertex_ptr(), nullptr);
    // The same bad alignment in the other layout takes another path: the log then names the array
    // that failed, counting from 1, and no half-made array stays in the list.
    p.use_separate_arrays = true;
    g.set_alloc_params(p);
    EXPECT_EQ(g.alloc_vertex_data(), 0);
    EXPECT_TRUE(
        log.has("[error]\tGeometry core allocation failed for vertex attrib array 1 - 5 vertices required - "
                "error: alignment is not a power of two"));
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 0u);
}

TEST(GeometryCore, FaceWidthFollowsVertexCountAndForceFlags) {
    // The three ways to ask for 32-bit faces: in the allocation parameters, on the store, or as an
    // argument of alloc_face_data. Each must work alone.
    enum Force { NONE, PARAM, STORE, ARG };
    struct Case {
        uint32_t vertices;
        Force force;
        uint32_t bits;
    } cases[] = {
        {65535, NONE, 16}, {65536, NONE, 32}, {100000, NONE, 32},
        {100, PARAM, 32},  {100, STORE, 32},  {100, ARG, 32},
    };
    // The first two rows sit on either side of the limit: 65535 vertices still give 16-bit
    // indices, 65536 do not. The forced rows use 100 vertices, which would otherwise get 16 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.vertices) + " vertices, force " + std::to_string(int(c.force)));
        ksc::GeometryCore g;
        ksc::GeometryCoreAllocParams p;
        p.num_vertices = c.vertices;
        p.force_face_u32 = c.force == PARAM;
        p.use_vertex_particles = false;
        g.set_alloc_params(p);
        // Set before alloc_face_data, which is where the width is chosen.
        g.force_face_type_u32(c.force == STORE);
        ASSERT_EQ(g.alloc_vertex_data(), 1);
        ASSERT_EQ(g.alloc_face_data(10, c.force == ARG), 1);
        EXPECT_EQ(g.get_index_type_bits(), c.bits);
        // A face has three indices, so ten faces take 60 bytes at 16 bits and 120 at 32.
        EXPECT_EQ(g.get_total_index_buffer_size(), 10u * (c.bits == 16 ? 6u : 12u));
        // Exactly one of the two face pointers is set, and the index buffer must be that one.
        EXPECT_EQ(g.get_index_buffer_data_ptr(), c.bits == 16 ? static_cast<void*>(g.get_faces_u16_ptr())
                                                              : static_cast<void*>(g.get_faces_u32_ptr()));
        EXPECT_EQ(c.bits == 16 ? g.get_faces_u32_ptr() == nullptr : g.get_faces_u16_ptr() == nullptr, true);
        EXPECT_NE(g.get_face_normals_ptr(), nullptr);
        EXPECT_NE(g.get_face_materials_ptr(), nullptr);
    }
}

TEST(GeometryCore, RawIndexListsAndEmptyFaceRequests) {
    ksc::GeometryCore g;
    alloc(g, 4);
    // For a raw list the number counts indices, not triangles: get_num_faces reports 7, and 7
    // indices of 4 bytes make 28.
    ASSERT_EQ(g.alloc_face_data_v2(7, ksc::MESH_FACE_TRIANGLE_STRIP), 1);
    EXPECT_EQ(g.get_num_faces(), 7u);
    EXPECT_EQ(g.get_total_index_buffer_size(), 28u);
    EXPECT_EQ(g.get_index_buffer_data_ptr(), g.get_index_list_ptr());
    EXPECT_EQ(g.get_primitive_type(), ksc::PRIMITIVE_TRIANGLE_STRIP);
    EXPECT_EQ(g.set_face_indices(0, 1, 2, 3), 0); // a raw list is not written as triangles

    // Allocating over an existing list is allowed, and the primitive type follows the latest
    // request.
    ASSERT_EQ(g.alloc_face_data_v2(3, ksc::MESH_FACE_TRIANGLE_LIST), 1);
    EXPECT_EQ(g.get_primitive_type(), ksc::PRIMITIVE_TRIANGLES);
    ASSERT_EQ(g.alloc_face_data_v3(5, ksc::PRIMITIVE_LINES), 1);
    EXPECT_EQ(g.get_primitive_type(), ksc::PRIMITIVE_LINES);

    ASSERT_EQ(g.free_face_data(), 1);
    // Asking for no faces succeeds and makes nothing, unlike asking for no vertices.
    EXPECT_EQ(g.alloc_face_data(0, false), 1);
    EXPECT_EQ(g.get_num_faces(), 0u);
    EXPECT_EQ(g.get_index_buffer_data_ptr(), nullptr);
    EXPECT_EQ(g.get_face_normals_ptr(), nullptr);
    EXPECT_EQ(g.get_index_type_bits(), 32u); // kept from the raw list
}

TEST(GeometryCore, SetFaceIndicesWritesTheCurrentWidth) {
    ksc::GeometryCore g;
    alloc(g, 10);
    ASSERT_EQ(g.alloc_face_data(2, false), 1);
    // 0x10009 is 65545; its low 16 bits are 9. The call still answers 1, so keeping indices in
    // range is up to the caller.
    EXPECT_EQ(g.set_face_indices(1, 7, 8, 0x10009), 1);
    EXPECT_EQ(g.get_faces_u16_ptr()[1].a, 7);
    EXPECT_EQ(g.get_faces_u16_ptr()[1].c, 9); // truncated to 16 bits
    // Two faces were allocated, so index 2 is just past the end.
    EXPECT_EQ(g.set_face_indices(2, 0, 0, 0), 0);
    // Writing indices does not mark the face list for upload.
    EXPECT_FALSE(g.is_ib_update_faces_list_needed());
}

TEST(GeometryCore, InterleavedAttributesAndTheirBounds) {
    ksc::GeometryCore g;
    alloc(g, 3);
    EXPECT_FALSE(g.has_separate_vertex_arrays());
    EXPECT_EQ(g.get_draw_start(), 0);
    EXPECT_EQ(g.get_draw_count(), 3);
    // Lowers the mark, so that the check after set_position shows that the setter raised it.
    g.update_interleaved_vertex_array_set_state(false);

    // The three-component overloads fill in w themselves: 1 for a position and 0 for a normal, as
    // a direction needs.
    EXPECT_EQ(g.set_position(0, ksc::vec3(1, 2, 3)), 1);
    EXPECT_TRUE(g.is_update_interleaved_vertex_array_needed());
    EXPECT_EQ(g.set_normal(1, ksc::vec3(0, 1, 0)), 1);
    EXPECT_EQ(g.set_color(2, 0.5f, 0.25f, 1, 0.75f), 1);
    EXPECT_EQ(g.set_uv0(2, ksc::vec4(0.1f, 0.2f, 0, 1)), 1);
    EXPECT_TRUE(Vec4Near(g.get_position_4f(0), 1, 2, 3, 1, 0)); // vec3 position: w = 1
    EXPECT_TRUE(Vec4Near(g.get_normal(1), 0, 1, 0, 0, 0));      // vec3 normal: w = 0
    EXPECT_TRUE(Vec4Near(g.get_color(2), 0.5f, 0.25f, 1, 0.75f, 0));
    EXPECT_TRUE(Vec4Near(g.get_vertex(2)->uv0, 0.1f, 0.2f, 0, 1, 0));
    EXPECT_TRUE(Vec4Near(g.get_vertex_v2(0).position, 1, 2, 3, 1, 0));

    // Index n = num_vertices: refused and read as the default vector.
    EXPECT_EQ(g.set_position(3, ksc::vec4(9, 9, 9, 9)), 0);
    EXPECT_TRUE(Vec4Near(g.get_position_4f(3), 0, 0, 0, 1, 0));
    EXPECT_EQ(g.get_vertex(3), nullptr);
    EXPECT_TRUE(Vec4Near(g.get_vertex_v2(3).color, 0, 0, 0, 1, 0));
    g.set_vertex_position_fast(3, ksc::vec4(9, 9, 9, 9)); // ignored, not written past the array

    // Sizes come from arrays (none here); dimensions and element sizes from the descriptors.
    EXPECT_EQ(g.get_position_size(), 0u);
    EXPECT_EQ(g.get_position_vector_dim(), 4);
    EXPECT_EQ(g.get_position_elt_size(), 16u);
    EXPECT_EQ(g.get_position_ptr(), nullptr);
    EXPECT_EQ(g.get_color_attrib_location(), 3);
    // Four attributes of 16 bytes make a 64-byte vertex, and three vertices make 192 bytes.
    EXPECT_EQ(g.get_vertex_elt_size(), 64u);
    EXPECT_EQ(g.get_interleaved_vertex_array_size(), 192u);

    // Lowered again to show that the fast setter raises the mark as well, although it returns
    // nothing.
    g.update_interleaved_vertex_array_set_state(false);
    g.set_vertex_color_fast(1, ksc::vec4(1, 0, 0, 1));
    EXPECT_TRUE(g.is_update_interleaved_vertex_array_needed());
    EXPECT_TRUE(Vec4Near(g.get_color(1), 1, 0, 0, 1, 0));
}

TEST(GeometryCore, Uv1AndTangentStoreNothing) {
    ksc::GeometryCore g;
    alloc(g, 4, true);
    ksc::vec4 src[4];
    // The calls run in order while this table is being filled; the loop below only compares their
    // results. Here 0 stands for both "refused" and "size zero".
    const struct {
        const char* op;
        int result;
    } results[] = {
        {"set_uv1", g.set_uv1(0, ksc::vec4(1, 1, 1, 1))},
        {"set_tangent", g.set_tangent(0, ksc::vec4(1, 1, 1, 1))},
        {"update_uv1_subbuffer", g.update_uv1_subbuffer(src, 0, 4)},
        {"update_uv1_buffer", g.update_uv1_buffer(src)},
        {"update_tangent_subbuffer", g.update_tangent_subbuffer(src, 0, 4)},
        {"update_tangent_buffer", g.update_tangent_buffer(src)},
        {"get_uv1_vector_dim", g.get_uv1_vector_dim()},
        {"get_tangent_elt_size", int(g.get_tangent_elt_size())},
        {"get_uv1_size", int(g.get_uv1_size())},
    };
    for (const auto& r : results)
        EXPECT_EQ(r.result, 0) << r.op;
    EXPECT_EQ(g.get_uv1_attrib_location(), -1);
    EXPECT_EQ(g.get_tangent_attrib_location(), -1);
    // Reads give the default vector rather than the ones passed to the setters above.
    EXPECT_TRUE(Vec4Near(g.get_uv1(0), 0, 0, 0, 1, 0));
    EXPECT_TRUE(Vec4Near(g.get_tangent(0), 0, 0, 0, 1, 0));
    EXPECT_EQ(g.get_uv1_ptr(), nullptr);
    EXPECT_EQ(g.get_tangent_ptr(), nullptr);
}

TEST(GeometryCore, SeparateArraysAndUserArraysAreNamedByIndex) {
    ksc::GeometryCore sep;
    alloc(sep, 5, true, 2);
    // Four standard attributes and two user arrays.
    ASSERT_EQ(sep.get_num_vertex_attrib_arrays(), 6u);
    EXPECT_EQ(sep.get_vertex_ptr(), nullptr);
    const char* names[] = {"ksl3d_Position", "ksl3d_TexCoord0", "ksl3d_Normal",
                           "ksl3d_Color",    "ksl3d_Attrib4",   "ksl3d_Attrib5"};
    for (uint32_t k = 0; k < 6; ++k) {
        EXPECT_STREQ(sep.get_vertex_attrib_array(k)->get_name(), names[k]);
        EXPECT_EQ(sep.get_vertex_attrib_array(k)->get_location(), int(k));
    }
    EXPECT_EQ(sep.get_vertex_attrib_array(6), nullptr);
    // Six arrays of five 16-byte elements: 480 bytes.
    EXPECT_EQ(sep.get_total_vertex_buffer_size(), 6u * 5u * 16u);

    EXPECT_EQ(sep.set_position(4, ksc::vec3(1, 2, 3)), 1);
    EXPECT_EQ(sep.set_normal(0, ksc::vec3(0, 0, 1)), 1);
    EXPECT_EQ(sep.set_position(5, ksc::vec3(1, 2, 3)), 0);
    EXPECT_TRUE(Vec4Near(sep.get_position_4f(4), 1, 2, 3, 1, 0));
    EXPECT_TRUE(Vec4Near(sep.get_vertex_v2(0).normal, 0, 0, 1, 0, 0));
    // The write marks its own array, and the store as a whole then reports that separate arrays
    // need an update.
    EXPECT_TRUE(sep.get_vertex_attrib_array(0)->is_update_needed());
    EXPECT_TRUE(sep.is_update_separate_vertex_arrays_needed());
    EXPECT_EQ(sep.get_position_size(), 80u);
    // Array 2 holds the normals, following the order of the names above.
    EXPECT_EQ(sep.get_normal_ptr(), sep.get_vertex_attrib_array(2)->get_data_ptr());
    // On a separate store the selector is an array index, so 5 is the last of the six.
    EXPECT_EQ(sep.assign_vertex_attrib_name_and_location(5, "inst_color", 9), 1);
    EXPECT_STREQ(sep.get_vertex_attrib_array(5)->get_name(), "inst_color");
    EXPECT_EQ(sep.assign_vertex_attrib_name_and_location(6, "none", 9), 0);

    ksc::GeometryCore inter;
    alloc(inter, 5, false, 2);
    // The standard attributes live in the interleaved array here, so only the two user arrays are
    // counted and their numbering starts at 0.
    ASSERT_EQ(inter.get_num_vertex_attrib_arrays(), 2u);
    EXPECT_STREQ(inter.get_vertex_attrib_array(0)->get_name(), "ksl3d_Attrib0");
    EXPECT_STREQ(inter.get_vertex_attrib_array(1)->get_name(), "ksl3d_Attrib1");
    EXPECT_EQ(inter.get_vertex_attrib_array(1)->get_location(), 1);
    // 320 bytes of interleaved vertices and two arrays of 80 bytes: 480, the same total as in the
    // separate layout.
    EXPECT_EQ(inter.get_total_vertex_buffer_size(), 5u * 64u + 2u * 5u * 16u);
    // User array 1 lies behind the interleaved vertices and user array 0: 320 + 80 = 400.
    EXPECT_EQ(inter.get_vertex_attrib_array_offset(1), 5u * 64u + 5u * 16u);
    // On an interleaved store the selector picks a descriptor.
    EXPECT_EQ(inter.assign_vertex_attrib_name_and_location(2, "my_normal", 6), 1);
    EXPECT_STREQ(inter.get_interleaved_attrib(2)->name, "my_normal");
    EXPECT_EQ(inter.get_normal_attrib_location(), 6);
    // Only four descriptors exist, so 4 is refused even though the store has user arrays.
    EXPECT_EQ(inter.assign_vertex_attrib_name_and_location(4, "x", 1), 0);
}

TEST(GeometryCore, TheSeventeenthArrayIsRefused) {
    kstest::LogCapture log;
    ksc::GeometryCore g;
    g.set_alloc_params_num_vertices(3);
    // Asking for more than the limit still answers 1, so a caller has to read the count to learn
    // how many arrays were made.
    EXPECT_EQ(g.alloc_vertex_attrib_arrays(20, 3), 1);
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 16u);
    EXPECT_EQ(g.alloc_new_vertex_attrib_array(3), nullptr);
    EXPECT_TRUE(log.has("[warn ]\tGeometry core allocation failed for vertex attrib array 17 - max number of "
                        "vertex attribs reached (16)"));
    // The refused request leaves the sixteen arrays as they were.
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 16u);
    EXPECT_STREQ(g.get_vertex_attrib_array(15)->get_name(), "ksl3d_Attrib15");
}

TEST(GeometryCore, AttributeBufferUpdatesStayInsideTheArrays) {
    kstest::LogCapture log;
    ksc::GeometryCore g;
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 4;
    p.use_separate_arrays = true;
    p.vertex_attrib_dim[1] = 2; // uv0 as pairs
    g.set_alloc_params(p);
    ASSERT_EQ(g.alloc_vertex_data(), 1);
    ASSERT_EQ(g.get_vertex_attrib_array(1)->get_element_dim(), 2);

    ksc::vec4 src[4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}};
    // The source is read from its start, not from the offset: src[0] to src[2] go to elements 1 to
    // 3, so element 3 gets (9, 10, 11, 12).
    EXPECT_EQ(g.update_position_subbuffer(src, 1, 3), 1);
    EXPECT_TRUE(Vec4Near(g.get_position_4f(3), 9, 10, 11, 12, 0));
    EXPECT_EQ(g.update_position_subbuffer(src, 2, 3), 0); // elements 2 to 4 of 4
    EXPECT_EQ(g.update_position_subbuffer(nullptr, 0, 1), 0);

    // A pair array takes x and y of each source vector and nothing past its 32 bytes.
    EXPECT_EQ(g.update_uv0_buffer(src), 1);
    // Pairs read back with z = 0 and w = 1, not with the 15 and 16 of the source.
    EXPECT_TRUE(Vec4Near(g.get_uv0(3), 13, 14, 0, 1, 0));
    EXPECT_TRUE(g.get_vertex_attrib_array(1)->is_update_needed());

    // The arguments are the array, the first element and the count.
    EXPECT_EQ(g.set_vertex_attrib_update_range(0, 1, 2), 1);
    EXPECT_EQ(g.get_vertex_attrib_array(0)->get_update_first(), 1u);
    EXPECT_EQ(g.get_vertex_attrib_array(0)->get_update_count(), 2u);
    // 3 + 2 goes past the four elements. The request is refused as a whole rather than shortened,
    // so the earlier count of 2 stands.
    EXPECT_EQ(g.set_vertex_attrib_update_range(0, 3, 2), 0);
    EXPECT_EQ(log.count_containing("update range of vertex attrib array 0 refused"), 1u);
    EXPECT_EQ(g.get_vertex_attrib_array(0)->get_update_count(), 2u);
    // There is no array 9, so this is refused too.
    EXPECT_EQ(g.set_vertex_attrib_update_range(9, 0, 1), 0);

    EXPECT_EQ(g.set_vertex_attrib_element(2, 3, 1.0f, 2.0f, 3.0f, 4.0f), 1);
    EXPECT_TRUE(Vec4Near(g.get_vertex_attrib_element(2, 3), 1, 2, 3, 4, 0));
    // Element 4 is past the end of four, and reading it gives the default vector.
    EXPECT_EQ(g.set_vertex_attrib_element(2, 4, ksc::vec3(1, 1, 1)), 0);
    EXPECT_TRUE(Vec4Near(g.get_vertex_attrib_element(2, 4), 0, 0, 0, 1, 0));
    EXPECT_EQ(g.get_vertex_attrib_buffer(16), nullptr);
}

TEST(GeometryCore, ReallocationReleasesWhatCameBefore) {
    // Leak checking at exit shows whether earlier arrays were released.
    ksc::GeometryCore g;
    // Interleaved, with one user array and 32-byte alignment.
    alloc(g, 10, false, 1, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(g.get_vertex_ptr()) % 32u, 0u);
    ASSERT_EQ(g.alloc_face_data(4, false), 1);
    ASSERT_EQ(g.alloc_quad_edge_data(6), 1);
    ASSERT_NE(g.alloc_material_subsets(2), nullptr);

    // Allocating again without freeing first.
    alloc(g, 20, true, 1);
    ASSERT_EQ(g.alloc_face_data(8, true), 1);
    EXPECT_EQ(g.get_num_vertices(), 20u);
    // Four standard arrays and one user array; the user array of the first allocation is not added
    // to them.
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 5u);
    EXPECT_EQ(g.get_num_faces(), 8u);
    // The draw range follows the new vertex count without being set.
    EXPECT_EQ(g.get_draw_count(), 20);

    // One call clears vertices, faces, particles, quad edges and subsets, including the parts made
    // before the second vertex allocation.
    ASSERT_EQ(g.free_data(), 1);
    EXPECT_EQ(g.get_num_vertices(), 0u);
    EXPECT_EQ(g.get_num_faces(), 0u);
    EXPECT_EQ(g.get_num_vertex_attrib_arrays(), 0u);
    EXPECT_EQ(g.get_vertex_particles_ptr(), nullptr);
    EXPECT_EQ(g.get_quad_edge_data_ptr(), nullptr);
    EXPECT_EQ(g.get_num_subsets(), 0);

    // The store can be used again after free_data.
    alloc(g, 7);
    EXPECT_EQ(g.get_interleaved_vertex_array_size(), 7u * 64u);
    // The arguments are a start and a count, not a start and an end.
    g.set_vertex_draw_range(2, 3);
    EXPECT_EQ(g.get_draw_start(), 2);
    EXPECT_EQ(g.get_draw_count(), 3);
}

TEST(GeometryCore, CopiesOfFacesAndVertices) {
    ksc::GeometryCore narrow, wide;
    // The two stores differ only in the width of their indices.
    alloc(narrow, 10);
    alloc(wide, 10);
    ASSERT_EQ(narrow.alloc_face_data(3, false), 1);
    ASSERT_EQ(wide.alloc_face_data(3, true), 1);
    narrow.set_face_indices(0, 1, 2, 3);
    narrow.get_face_normals_ptr()[2] = ksc::vec4(0, 0, 1, 0);
    narrow.get_face_materials_ptr()[1] = 42;

    // Different widths: normals and material ids only.
    EXPECT_EQ(wide.copy_face_data(&narrow, false), 1);
    // Still 0 as allocated, whereas the 16-bit source holds 1 here.
    EXPECT_EQ(wide.get_faces_u32_ptr()[0].a, 0u);
    EXPECT_TRUE(Vec4Near(wide.get_face_normals_ptr()[2], 0, 0, 1, 0, 0));
    EXPECT_EQ(wide.get_face_materials_ptr()[1], 42);

    ksc::GeometryCore copy;
    alloc(copy, 10);
    // With true the target allocates its own faces first, taking count and width from the source;
    // it had none before.
    EXPECT_EQ(copy.copy_face_data(&narrow, true), 1);
    EXPECT_EQ(copy.get_faces_u16_ptr()[0].c, 3);
    ksc::GeometryCore fewer;
    alloc(fewer, 10);
    ASSERT_EQ(fewer.alloc_face_data(2, false), 1);
    // With false nothing is allocated, so 2 faces cannot take 3.
    EXPECT_EQ(fewer.copy_face_data(&narrow, false), 0);

    // Vertices: a store too small for the source is refused rather than overrun.
    kstest::LogCapture log;
    // The last of the ten vertices, so finding it in the copy shows that the copy reached the end.
    narrow.set_position(9, ksc::vec3(9, 8, 7));
    ksc::GeometryCore small;
    alloc(small, 4);
    EXPECT_EQ(small.copy_vertex_data(&narrow, false), 0);
    EXPECT_EQ(log.count_containing("Geometry core copy refused - 10 vertices do not fit in 4."), 1u);
    // With true the target is reallocated to the source's ten vertices, so the same copy now fits.
    EXPECT_EQ(small.copy_vertex_data(&narrow, true), 1);
    EXPECT_EQ(small.get_num_vertices(), 10u);
    EXPECT_TRUE(Vec4Near(small.get_position_4f(9), 9, 8, 7, 1, 0));
    EXPECT_EQ(small.copy_vertex_data(nullptr, true), 0);
}

TEST(GeometryCore, VertexBufferImageRoundTrip) {
    // Both stores need the same layout, since the image is loaded without any description of it.
    auto make = [](ksc::GeometryCore& g) {
        ksc::GeometryCoreAllocParams p;
        p.num_vertices = 6;
        p.num_user_attribs = 2;
        // In an interleaved store this entry shapes user array 1, not the standard attribute at
        // index 1: that array gets 12-byte elements while the interleaved vertex stays at 64.
        p.vertex_attrib_dim[1] = 3;
        g.set_alloc_params(p);
        ASSERT_EQ(g.alloc_vertex_data(), 1);
    };
    ksc::GeometryCore a, b;
    make(a);
    make(b);
    for (uint32_t i = 0; i < 6; ++i) {
        a.set_position(i, ksc::vec4(float(i), 1, 2, 1));
        a.set_color(i, ksc::vec4(0, 0, float(i), 1));
        a.set_vertex_attrib_element(0, i, ksc::vec4(float(i), 10, 20, 30));
        a.set_vertex_attrib_element(1, i, ksc::vec4(float(i), -1, -2, 1));
    }
    const uint32_t size = a.get_total_vertex_buffer_size();
    // 384 + 96 + 72 = 552 bytes.
    ASSERT_EQ(size, 6u * 64u + 6u * 16u + 6u * 12u);
    std::vector<unsigned char> image(size);
    ASSERT_EQ(a.vertex_arrays_to_memory(image.data()), 1);
    // The packed place of array 1 follows the interleaved array and array 0.
    float third[3];
    // The offset is 384 + 96 = 480, and element 5 lies 60 bytes further, so these are the last 12
    // of the 552 bytes. Copying them out avoids reading floats through a byte pointer.
    memcpy(third, image.data() + a.get_vertex_attrib_array_offset(1) + 5 * 12, sizeof(third));
    EXPECT_EQ(third[0], 5.0f);
    EXPECT_EQ(third[2], -2.0f);

    // Lowered so that the checks below show that loading raises it.
    b.update_interleaved_vertex_array_set_state(false);
    // No size is passed, so the caller must supply at least get_total_vertex_buffer_size() bytes
    // laid out for this store.
    ASSERT_EQ(b.vertex_arrays_from_memory(image.data()), 1);
    EXPECT_TRUE(b.is_update_interleaved_vertex_array_needed());
    EXPECT_TRUE(b.get_vertex_attrib_array(0)->is_update_needed());
    EXPECT_TRUE(b.get_vertex_attrib_array(1)->is_update_needed());
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(Vec4Near(b.get_color(i), 0, 0, float(i), 1, 0)) << i;
        EXPECT_TRUE(Vec4Near(b.get_vertex_attrib_element(1, i), float(i), -1, -2, 1, 0)) << i;
    }
    EXPECT_EQ(a.vertex_arrays_to_memory(nullptr), 0);
    EXPECT_EQ(a.interleaved_vertex_array_from_memory(nullptr), 0);
}

TEST(GeometryCore, ReferencesOwnerThreadAndSubsets) {
    ksc::GeometryCore g;
    // A count of 0 stays at 0 instead of going negative.
    EXPECT_EQ(g.dec_ref(), 0);
    EXPECT_EQ(g.inc_ref(), 1);
    EXPECT_EQ(g.inc_ref(), 2);
    EXPECT_EQ(g.dec_ref(), 1);
    EXPECT_EQ(g.get_ref(), 1);

    // The thread that created the store starts as its owner.
    EXPECT_TRUE(g.check_thread());
    bool other_sees_owner = true;
    // The other thread looks first and then takes ownership. The join comes before the plain bool
    // is read, so the two threads do not race on it.
    std::thread([&] {
        other_sees_owner = g.check_thread();
        g.update_thread();
    }).join();
    EXPECT_FALSE(other_sees_owner);
    EXPECT_FALSE(g.check_thread()); // the other thread became the owner
    g.update_thread();
    EXPECT_TRUE(g.check_thread());

    ksc::MaterialSubset* s = g.alloc_material_subsets(2);
    ASSERT_NE(s, nullptr);
    // A new subset spans every possible face, from 0 up to the largest 32-bit number.
    EXPECT_EQ(s[1].first_face, 0u);
    EXPECT_EQ(s[1].last_face, 0xFFFFFFFFu);
    ksc::MaterialSubset foreign;
    // Only a subset from the store's own list can become active; this one is not in it, so the
    // active subset stays null.
    g.set_active_subset(&foreign);
    EXPECT_EQ(g.get_active_subset(), nullptr);
    g.set_active_subset(&s[1]);
    EXPECT_EQ(g.get_active_subset(), &s[1]);
    // Frees the list that s points into, so s must not be used after this. The active subset has
    // to be cleared along with it.
    g.free_data();
    EXPECT_EQ(g.get_active_subset(), nullptr);
    EXPECT_EQ(g.get_material_subsets(), nullptr);

    // The two states are opposites: turning generic attributes off turns the built-in ones on.
    g.set_use_generic_vertex_attribs_state(false);
    EXPECT_TRUE(g.use_gl2_built_in_vertex_attribs_get_state());
    g.set_use_generic_vertex_attribs_state(true);
    EXPECT_FALSE(g.use_gl2_built_in_vertex_attribs_get_state());
}

// A store's vertex arrays by context: the first context's is read without the list's lock, so each
// change (a context added, replaced, dropped; all taken) must leave every context its own array, and
// a context number too wide for that one word still finds its array in the list.
TEST(GeometryCore, EachContextFindsItsOwnVertexArrayThroughEveryChange) {
    ksc::GeometryCore g;
    // 4294967303, whose low 32 bits are 7. Cutting it to 32 bits would confuse it with context 7.
    const uint64_t wide = (uint64_t(1) << 32) + 7;
    struct Step {
        const char* what;
        uint64_t context;
        // A name of 0 drops the context's entry; any other adds or replaces it.
        uint32_t name;
        // Expected afterwards for contexts 1, 2, 3 and the wide one.
        uint32_t want[4];
    };
    // Each step starts from what the one before left behind, so the rows cannot be reordered or
    // removed without changing the expected values.
    const Step steps[] = {
        {"the first context", 1, 11, {11, 0, 0, 0}},
        {"a second", 2, 22, {11, 22, 0, 0}},
        {"a wide one", wide, 44, {11, 22, 0, 44}},
        {"the first replaced", 1, 12, {12, 22, 0, 44}},
        {"the first dropped", 1, 0, {0, 22, 0, 44}},
        {"a dropped one dropped again", 1, 0, {0, 22, 0, 44}},
        {"the first back", 1, 13, {13, 22, 0, 44}},
        {"the second dropped", 2, 0, {13, 0, 0, 44}},
        {"only the wide one left", 1, 0, {0, 0, 0, 44}},
        {"a third after it", 3, 33, {0, 0, 33, 44}},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        g.set_vertex_array_object(s.context, s.name);
        // All four contexts are read after each step, so a change that disturbs another context's
        // entry shows up at once.
        const uint64_t contexts[4] = {1, 2, 3, wide};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(s.want[i], g.get_vertex_array_object(contexts[i])) << "context " << contexts[i];
        // Context 0 was not given an array, so it must find none, even when the first context's
        // place is empty.
        EXPECT_EQ(0u, g.get_vertex_array_object(0));
        // This asks for context 7, which no step sets; finding 44 would mean that only the low
        // half was compared.
        EXPECT_EQ(0u, g.get_vertex_array_object(wide - (uint64_t(1) << 32))) << "the low half alone";
    }
    // Contexts 3 and the wide one are left, with the names 33 and 44. Taking them hands the list
    // to the caller and empties the store.
    EXPECT_EQ(2u, g.take_vertex_array_objects().size());
    for (uint64_t c : {uint64_t(1), uint64_t(2), uint64_t(3), wide})
        EXPECT_EQ(0u, g.get_vertex_array_object(c)) << "taken, context " << c;
    EXPECT_EQ(0u, g.get_num_vertex_array_objects());
}
