/*
 * Checks ksc::MegaGeometry, one large vertex and index store shared by many source geometries, on
 * the CPU alone. Each test allocates the shared store, reserves a slab per source with alloc_slab
 * and, where contents matter, copies the source in with upload_slab, which shifts every face index
 * by the slab's first vertex. Reservation and upload are separate steps, so a source can be freed
 * or resized in between, and upload_slab has to notice that.
 */
#include "geometry/ksc_mega_geometry.h"

#include "kstest_math.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

namespace {

// An interleaved store of nv vertices (positions (i, 0, 0)) and, when nf > 0, nf triangles
// (i, i+1, i+2 modulo nv) of the requested width.
std::unique_ptr<ksc::GeometryCore> make_geometry(uint32_t nv, uint32_t nf, bool wide = true) {
    std::unique_ptr<ksc::GeometryCore> g(new ksc::GeometryCore);
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = nv;
    // With wide false, a small vertex count gives 16-bit indices, which alloc_slab refuses.
    p.force_face_u32 = wide;
    p.use_vertex_particles = false;
    g->set_alloc_params(p);
    // EXPECT rather than ASSERT, because a GoogleTest ASSERT returns without a value and cannot be
    // used in a function that returns one.
    EXPECT_EQ(g->alloc_vertex_data(), 1);
    for (uint32_t i = 0; i < nv; ++i)
        g->set_position(i, ksc::vec3(float(i), 0, 0));
    if (nf) {
        EXPECT_EQ(g->alloc_face_data(nf, false), 1);
        // The modulo keeps each index inside the store even when nf exceeds nv: with nv 400, face
        // 399 is (399, 0, 1) and face 400 starts over at (0, 1, 2).
        for (uint32_t f = 0; f < nf; ++f)
            g->set_face_indices(f, f % nv, (f + 1) % nv, (f + 2) % nv);
    }
    return g;
}

// A shared buffer of 1,000 vertices and 1,000 triangles, without GPU buffers.
struct Shared {
    Shared() {
        EXPECT_EQ(mega.alloc_vb(nullptr, 1000, false), 1);
        EXPECT_EQ(mega.alloc_ib(nullptr, 1000), 1);
    }
    ksc::MegaGeometry mega;
};

} // namespace

// g1 and g3 together fill the store exactly, 600 + 400 vertices and 200 + 800 faces, while g2
// fails between them. The third reservation therefore succeeds only if the failed one took
// nothing.
TEST(MegaGeometry, SlabsAreReservedOneAfterAnother) {
    Shared s;
    ksc::MegaGeometry& m = s.mega;
    EXPECT_EQ(m.get_vertex_capacity(), 1000u);
    EXPECT_EQ(m.get_face_capacity(), 1000u);
    EXPECT_EQ(m.get_geometry()->get_index_type_bits(), 32u); // whatever the vertex count

    auto g1 = make_geometry(600, 200);
    auto g2 = make_geometry(600, 0);
    auto g3 = make_geometry(400, 800);

    ksc::GeometrySlab* s1 = m.alloc_slab(g1.get());
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->first_vertex, 0u);
    EXPECT_EQ(s1->first_face, 0u);
    EXPECT_EQ(s1->num_vertices, 600u);
    EXPECT_EQ(s1->num_faces, 200u);
    EXPECT_EQ(s1->get_geometry(), g1.get());

    EXPECT_EQ(m.alloc_slab(g2.get()), nullptr); // 600 more vertices do not fit
    EXPECT_EQ(m.get_free_vertices(), 400u);
    EXPECT_EQ(m.get_free_faces(), 800u);
    EXPECT_EQ(m.get_num_slabs(), 1u);

    ksc::GeometrySlab* s3 = m.alloc_slab(g3.get());
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(s3->first_vertex, 600u);
    EXPECT_EQ(s3->first_face, 200u);
    EXPECT_EQ(m.get_free_vertices(), 0u);
    EXPECT_EQ(m.get_free_faces(), 0u);
    EXPECT_NE(s1->id, s3->id);
    EXPECT_EQ(m.get_slab(int(s3->id)), s3);
}

TEST(MegaGeometry, UploadMovesIndicesByTheSlabsFirstVertex) {
    Shared s;
    ksc::MegaGeometry& m = s.mega;
    ksc::GeometryCore* shared = m.get_geometry();
    auto g1 = make_geometry(600, 200);
    auto g3 = make_geometry(400, 800);
    ksc::GeometrySlab* s1 = m.alloc_slab(g1.get());
    ksc::GeometrySlab* s3 = m.alloc_slab(g3.get());
    ASSERT_TRUE(s1 && s3);

    // Cleared first, so that finding the flags set afterwards proves upload_slab marked the shared
    // store for update.
    shared->update_interleaved_vertex_array_set_state(false);
    shared->ib_update_faces_list_set_state(false);
    m.upload_slab(s3);
    EXPECT_TRUE(shared->is_update_interleaved_vertex_array_needed());
    EXPECT_TRUE(shared->is_ib_update_faces_list_needed());

    const ksc::FaceU32* faces = shared->get_faces_u32_ptr();
    const ksc::FaceU32* src = g3->get_faces_u32_ptr();
    // Slab 3 starts at vertex 600 and face 200, so source face 399, (399, 0, 1), must arrive as
    // shared face 599 with the indices (999, 600, 601).
    for (uint32_t j = 0; j < 800; ++j) {
        ASSERT_EQ(faces[200 + j].a, src[j].a + 600) << j;
        ASSERT_EQ(faces[200 + j].c, src[j].c + 600) << j;
    }
    EXPECT_EQ(faces[0].a + faces[0].b + faces[0].c, 0u); // slab 1 not uploaded yet
    // Positions are copied unshifted: shared vertex 999 keeps the x of source vertex 399. Vertex
    // 599 belongs to slab 1, whose source has x 599 there, so a zero shows that the upload stayed
    // inside its own slab.
    EXPECT_TRUE(kstest::Vec4Near(shared->get_position_4f(600 + 399), 399, 0, 0, 1, 0));
    EXPECT_TRUE(kstest::Vec4Near(shared->get_position_4f(599), 0, 0, 0, 1, 0));
}

TEST(MegaGeometry, GeometriesThatCannotBePlacedAreRefused) {
    Shared s;
    ksc::MegaGeometry& m = s.mega;
    auto narrow = make_geometry(10, 4, false);
    ASSERT_EQ(narrow->get_index_type_bits(), 16u);

    ksc::GeometryCore separate;
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 10;
    p.use_separate_arrays = true;
    separate.set_alloc_params(p);
    ASSERT_EQ(separate.alloc_vertex_data(), 1);

    auto raw = make_geometry(10, 0);
    ASSERT_EQ(raw->alloc_face_data_v2(12, ksc::MESH_FACE_TRIANGLE_LIST), 1);

    // Ten vertices fit easily; only the face count, one above the 1,000 available, can cause the
    // refusal.
    auto too_many_faces = make_geometry(10, 1001);

    struct Case {
        const char* what;
        ksc::GeometryCore* g;
    } cases[] = {{"null", nullptr},
                 {"16-bit triangles", narrow.get()},
                 {"separate arrays", &separate},
                 {"raw index list", raw.get()},
                 {"more faces than room", too_many_faces.get()}};
    for (const Case& c : cases)
        EXPECT_EQ(m.alloc_slab(c.g), nullptr) << c.what;
    // A refusal must leave no trace, or failed attempts would use up the shared space.
    EXPECT_EQ(m.get_num_slabs(), 0u);
    EXPECT_EQ(m.get_free_vertices(), 1000u);
    EXPECT_EQ(m.get_free_faces(), 1000u);

    // A geometry without faces reserves no triangles.
    auto points = make_geometry(50, 0);
    ksc::GeometrySlab* slab = m.alloc_slab(points.get());
    ASSERT_NE(slab, nullptr);
    EXPECT_EQ(slab->num_faces, 0u);
    EXPECT_EQ(m.get_free_faces(), 1000u);
}

TEST(MegaGeometry, RemovedSlabsKeepTheirSpace) {
    Shared s;
    ksc::MegaGeometry& m = s.mega;
    auto g1 = make_geometry(600, 0);
    ksc::GeometrySlab* s1 = m.alloc_slab(g1.get());
    ASSERT_NE(s1, nullptr);
    // Read before the slab is killed, so the later lookup needs nothing from the removed record.
    const int id = int(s1->id);
    EXPECT_EQ(m.kill_slab(s1), 1);
    EXPECT_EQ(m.get_slab(id), nullptr);
    EXPECT_EQ(m.kill_slab(s1), 0);
    EXPECT_EQ(m.alloc_slab(g1.get()), nullptr); // the space is not reused
    EXPECT_EQ(m.get_slab(-5), nullptr);

    // The temporary geometry dies with this statement, so killall_slabs has to remove a slab whose
    // source is already gone.
    ASSERT_NE(m.alloc_slab(make_geometry(10, 0).get()), nullptr);
    m.killall_slabs();
    EXPECT_EQ(m.get_num_slabs(), 0u);

    EXPECT_EQ(m.cleanup(nullptr), 1);
    EXPECT_EQ(m.get_vertex_capacity(), 0u);
    EXPECT_EQ(m.get_free_vertices(), 0u);
    EXPECT_EQ(m.get_face_capacity(), 0u);
    EXPECT_EQ(m.get_geometry()->get_num_vertices(), 0u);
}

TEST(MegaGeometry, SlabsNeverReachAFreedOrChangedGeometry) {
    kstest::LogCapture log;
    Shared s;
    ksc::MegaGeometry& m = s.mega;
    ksc::GeometryCore* shared = m.get_geometry();

    // The source store goes away before its slab is uploaded.
    auto gone = make_geometry(20, 5);
    ksc::GeometrySlab* s1 = m.alloc_slab(gone.get());
    ASSERT_NE(s1, nullptr);
    gone.reset();
    EXPECT_EQ(s1->get_geometry(), nullptr);
    shared->update_interleaved_vertex_array_set_state(false);
    m.upload_slab(s1);
    // Still clear, so the refused upload did not schedule a needless update of the shared
    // vertices.
    EXPECT_FALSE(shared->is_update_interleaved_vertex_array_needed());
    EXPECT_EQ(log.count_containing("its geometry no longer exists"), 1u);

    // The source shrinks after its reservation.
    auto shrinks = make_geometry(30, 6);
    ksc::GeometrySlab* s2 = m.alloc_slab(shrinks.get());
    ASSERT_NE(s2, nullptr);
    // Starts from the current parameters so that only the vertex count changes, from the 30
    // reserved down to 3. Copying 30 vertices would then read past the source.
    ksc::GeometryCoreAllocParams p = *shrinks->get_alloc_params();
    p.num_vertices = 3;
    shrinks->set_alloc_params(p);
    ASSERT_EQ(shrinks->alloc_vertex_data(), 1);
    m.upload_slab(s2);
    EXPECT_EQ(log.count_containing("no longer holds the reserved vertices and faces"), 1u);

    // A face naming a vertex outside its own slab would draw another slab's vertices.
    auto bad = make_geometry(8, 2);
    // Valid indices here are 0 to 7. The slab starts at vertex 50, after the 20 and 30 reserved
    // above, so index 8 would become 58, the first vertex beyond it.
    bad->set_face_indices(1, 0, 1, 8);
    ksc::GeometrySlab* s3 = m.alloc_slab(bad.get());
    ASSERT_NE(s3, nullptr);
    m.upload_slab(s3);
    EXPECT_EQ(log.count_containing("face 1 names a vertex past the slab's 8 vertices"), 1u);
    // Face 0 is valid and would have stored 2 + 50 = 52 here. The zero shows that one bad face
    // keeps the slab's other faces from being written too.
    EXPECT_EQ(shared->get_faces_u32_ptr()[s3->first_face].c, 0u);

    // The slab knows its shared store only while the shared buffer lives.
    ksc::GeometrySlab* kept = nullptr;
    {
        // Locals are destroyed in reverse order, so g goes before local and the shared buffer is
        // torn down while its slab's source no longer exists. The kept pointer must not be used
        // after this block.
        ksc::MegaGeometry local;
        ASSERT_EQ(local.alloc_vb(nullptr, 100, false), 1);
        auto g = make_geometry(10, 0);
        kept = local.alloc_slab(g.get());
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->get_shared_geometry(), local.get_geometry());
        // The destructor releases the slab records with the shared store.
    }
}

TEST(MegaGeometry, ANewAllocationStartsReservingAfresh) {
    ksc::MegaGeometry m;
    ASSERT_EQ(m.alloc_vb(nullptr, 100, false), 1);
    // Eighty of 100 vertices leave room for only 20, and killing slabs returns none of it. The
    // second reservation of 80 can succeed only if cleanup and the new alloc_vb restart the count
    // at 0.
    auto g = make_geometry(80, 0);
    ASSERT_NE(m.alloc_slab(g.get()), nullptr);
    m.killall_slabs();
    m.cleanup(nullptr);
    ASSERT_EQ(m.alloc_vb(nullptr, 100, false), 1);
    ksc::GeometrySlab* again = m.alloc_slab(g.get());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->first_vertex, 0u);
    m.upload_slab(again); // inside the 100 new vertices
    EXPECT_TRUE(kstest::Vec4Near(m.get_geometry()->get_position_4f(79), 79, 0, 0, 1, 0));
}
