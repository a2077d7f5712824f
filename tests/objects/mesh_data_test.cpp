// Meshes and their stores: sharing and release, allocation, copies, the C export and small state.
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_math.h"
#include "meshes/ksc_mesh.h"
#include "geometry/ksc_mesh_data.h"
#include "kstest_log.h"
#include "mesh_recording_renderer.h"

#include <unistd.h>
#include <sys/wait.h>
#include <sys/resource.h>
#include <csignal>
#include <string>
#include <vector>

using ksc::GeometryCore;
using ksc::Mesh;
using kstest::MeshRecordingRenderer;

namespace {

// One triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) facing +Z, with uv equal to x, y.
void make_triangle(Mesh& m) {
    // The vertex count has to be set before alloc_vertex_data, which reads it and answers 0 when
    // it is 0.
    m.set_vertex_alloc_params_num_vertices(3);
    ASSERT_EQ(1, m.alloc_vertex_data());
    ASSERT_EQ(1, m.alloc_face_data(1, false));
    GeometryCore* g = m.get_mesh_data();
    const float xy[3][2] = {{0, 0}, {1, 0}, {0, 1}};
    for (uint32_t i = 0; i < 3; ++i) {
        g->set_position(i, ksc::vec3(xy[i][0], xy[i][1], 0.0f));
        g->set_normal(i, ksc::vec3(0.0f, 0.0f, 1.0f));
        g->set_uv0(i, ksc::vec4(xy[i][0], xy[i][1], 0.0f, 1.0f));
    }
    g->set_face_indices(0, 0, 1, 2);
}

// n vertices on the X axis and `faces` triangles (f, f + 1, f + 2).
void make_strip(Mesh& m, uint32_t n, uint32_t faces, bool force_u32 = false) {
    // The caller must pass n >= faces + 2, because the last triangle ends at vertex faces + 1.
    // With 5 vertices and 3 faces the last one is (2, 3, 4).
    m.set_vertex_alloc_params_num_vertices(n);
    ASSERT_EQ(1, m.alloc_vertex_data());
    GeometryCore* g = m.get_mesh_data();
    for (uint32_t i = 0; i < n; ++i)
        g->set_position(i, ksc::vec3(float(i), 0.0f, 0.0f));
    // Leaving here gives a mesh with vertices but no face array, the kind of source that
    // copy_geometry refuses in a later test.
    if (faces == 0) return;
    ASSERT_EQ(1, m.alloc_face_data(faces, force_u32));
    for (uint32_t f = 0; f < faces; ++f)
        g->set_face_indices(f, f, f + 1, f + 2);
}

// Flattens the faces into one list of 32-bit values, so that meshes of different index widths can
// be compared directly.
std::vector<uint32_t> face_list(GeometryCore* g) {
    std::vector<uint32_t> out;
    for (uint32_t f = 0; f < g->get_num_faces(); ++f) {
        if (g->get_index_type_bits() == 16) {
            const ksc::FaceU16& t = g->get_faces_u16_ptr()[f];
            out.insert(out.end(), {t.a, t.b, t.c});
        } else {
            const ksc::FaceU32& t = g->get_faces_u32_ptr()[f];
            out.insert(out.end(), {t.a, t.b, t.c});
        }
    }
    return out;
}

} // namespace

TEST(MeshData, ConstructionAndAllocParams) {
    Mesh m;
    EXPECT_TRUE(m.is_type_of(ksc::NODE_TYPE_OBJECT));
    EXPECT_EQ(ksc::NODE_TYPE_MESH, m.get_type());
    GeometryCore* g = m.get_mesh_data();
    ASSERT_NE(nullptr, g);
    EXPECT_EQ(g, m.get_data());
    // A new mesh holds its own store once, and the store records that mesh as its owner.
    EXPECT_EQ(1, g->get_ref());
    EXPECT_EQ(m.getid(), g->get_owner_node_id());
    EXPECT_EQ(ksc::PRIMITIVE_TRIANGLES, g->get_primitive_type());
    EXPECT_TRUE(m.get_build_state());

    // The wrapper starts at the defaults and copies every field, from its own kind and a bare request.
    ksc::MeshDataVertexAttribsAllocParams p;
    EXPECT_TRUE(p.alloc_params.use_std_attribs);
    EXPECT_TRUE(p.alloc_params.use_vertex_particles);
    EXPECT_FALSE(p.alloc_params.force_face_u32);
    ksc::GeometryCoreAllocParams bare;
    bare.force_face_u32 = true;
    bare.alignment = 16;
    // Slot 15 is the last one, so copying it shows that the whole array is carried over and not
    // just its start.
    bare.vertex_attrib_dim[15] = 2;
    bare.num_vertices = 7;
    bare.num_user_attribs = 2;
    bare.use_vertex_particles = false;
    // The bare request goes into p and from there into q, so both assignment operators are covered
    // by the checks on q.
    p = bare;
    ksc::MeshDataVertexAttribsAllocParams q;
    q = p;
    EXPECT_TRUE(q.alloc_params.force_face_u32);
    EXPECT_EQ(16, q.alloc_params.alignment);
    EXPECT_EQ(2, q.alloc_params.vertex_attrib_dim[15]);
    EXPECT_EQ(7u, q.get_num_vertices());
    EXPECT_EQ(2u, q.get_num_user_attribs());
    EXPECT_FALSE(q.alloc_params.use_vertex_particles);
    q.set_vertex_attrib_dim(3, 3);
    q.set_vertex_attrib_dim(16, 1); // past the last slot: ignored
    EXPECT_EQ(3, q.alloc_params.vertex_attrib_dim[3]);
    q.reset();
    EXPECT_FALSE(q.alloc_params.force_face_u32);
    EXPECT_EQ(0u, q.get_num_vertices());

    // The mesh hands the request to its store; reading it back mirrors the store's own request.
    m.set_vertex_alloc_params(p);
    EXPECT_TRUE(g->get_alloc_params()->force_face_u32);
    // The two calls below change one field apiece in the request the store already has. The
    // wide-index flag handed over before must still be set when the request is read back.
    m.set_vertex_alloc_params_num_vertices(9);
    m.set_vertex_alloc_params_num_user_attribs(1);
    ksc::MeshDataVertexAttribsAllocParams* back = m.get_vertex_alloc_params();
    ASSERT_NE(nullptr, back);
    EXPECT_EQ(9u, back->get_num_vertices());
    EXPECT_EQ(1u, back->get_num_user_attribs());
    EXPECT_TRUE(back->alloc_params.force_face_u32);
}

TEST(MeshData, SharedStoreLivesUntilTheLastMeshLetsGo) {
    MeshRecordingRenderer r;
    Mesh* a = new Mesh;
    Mesh* b = new Mesh;
    make_triangle(*a);
    GeometryCore* store = a->get_mesh_data();
    // A link answers null once its store is freed. The test can therefore watch a store's end
    // without touching a pointer that may dangle.
    ksc::GeometryLink link = store->get_link();
    ksc::GeometryLink b_own = b->get_mesh_data()->get_link();

    // Without a source mesh the call is refused, and b keeps the store it has.
    EXPECT_EQ(0, b->share_mesh_data(&r, nullptr));
    EXPECT_EQ(1, b->share_mesh_data(&r, a));
    EXPECT_EQ(nullptr, b_own.get()); // b's own store had no other holder
    EXPECT_EQ(store, b->get_mesh_data());
    // Both meshes now hold the store, so it takes two releases to free it.
    EXPECT_EQ(2, store->get_ref());
    // The owner id follows the mesh that attached last, not the one that created the store.
    EXPECT_EQ(b->getid(), store->get_owner_node_id());

    // Sharing again with a mesh that already draws the store: down and up, nothing freed.
    EXPECT_EQ(1, a->share_mesh_data(&r, b));
    EXPECT_EQ(2, store->get_ref());
    EXPECT_EQ(a->getid(), store->get_owner_node_id());
    // A mesh re-attaching a store it holds alone keeps it.
    Mesh solo;
    GeometryCore* solo_store = solo.get_mesh_data();
    // Source and destination are the same mesh and the count is 1. Letting go of the old store
    // before taking hold of the new one must not free it, since they are the same object.
    EXPECT_EQ(1, solo.share_mesh_data(&r, &solo));
    EXPECT_EQ(solo_store, solo.get_mesh_data());
    EXPECT_EQ(1, solo_store->get_ref());

    // The recorder is emptied so that what follows counts only the buffers killed from here on,
    // not those of stores released by the sharing above.
    r.killed.clear();
    // Killing one of two holders lowers the count. The vertices and the GPU buffers have to
    // survive because b still draws them.
    a->kill(&r);
    EXPECT_EQ(store, link.get());
    EXPECT_EQ(3u, store->get_num_vertices());
    EXPECT_TRUE(r.killed.empty());

    b->kill(&r);
    EXPECT_EQ(nullptr, link.get());
    ASSERT_EQ(1u, r.killed.size());
    // The store is freed by now. Its address is only compared with the recorded one and must not
    // be dereferenced.
    EXPECT_EQ(store, r.killed[0]);
}

TEST(MeshData, ReleaseWithoutRendererFreesWithoutGpuCalls) {
    Mesh* m = new Mesh;
    make_triangle(*m);
    ksc::GeometryLink link = m->get_mesh_data()->get_link();
    // The last holder lets go without a renderer: the store is still freed, and the mesh is left
    // with a null store pointer that later calls must cope with.
    EXPECT_EQ(1, m->cleanup_mesh_data(nullptr));
    EXPECT_EQ(nullptr, link.get());
    EXPECT_EQ(nullptr, m->get_mesh_data());
    // Without a store the mesh answers as an empty one.
    EXPECT_EQ(0, m->get_num_vertices());
    EXPECT_EQ(0, m->alloc_vertex_data());
    EXPECT_EQ(0, m->set_face_material(1, 0));
    // Release has to work on a mesh whose store is already gone, without giving it back a second
    // time.
    m->release(nullptr);
}

TEST(MeshData, MeshDeletedOutsideTheLifeCycleGivesItsStoreBack) {
    Mesh keeper;
    ksc::GeometryLink link;
    {
        // This mesh lives on the stack and is never passed to kill or release, so its destructor
        // is what gives up the hold at the end of the block.
        Mesh temporary;
        make_triangle(temporary);
        link = temporary.get_mesh_data()->get_link();
        // The keeper drops its own store and takes this one, which brings the count to 2 and lets
        // the store outlive the temporary mesh.
        keeper.share_mesh_data(nullptr, &temporary);
        EXPECT_EQ(2, link.get()->get_ref());
    }
    ASSERT_NE(nullptr, link.get());
    EXPECT_EQ(1, link.get()->get_ref());
    {
        Mesh alone;
        // The same link now watches a store with a single holder, which must disappear together
        // with that mesh.
        link = alone.get_mesh_data()->get_link();
    }
    EXPECT_EQ(nullptr, link.get());
}

TEST(MeshData, VertexAndFaceAllocation) {
    kstest::LogCapture log;
    Mesh m;
    m.set_name("cube");
    // No vertex count has been set, so the allocation is refused, with one error in the log.
    EXPECT_EQ(0, m.alloc_vertex_data());
    // The expected line carries the mesh's name and id, which are what tells one mesh's failure
    // from another's. The id is read from the mesh because it differs from run to run.
    const std::string zero = "Mesh cube::" + std::to_string(m.getid()) +
                             " - vertices memory allocation failed - number of vertices is 0.";
    EXPECT_EQ(1, log.count(zero));
    EXPECT_EQ(1, log.count_containing("[error]"));

    make_strip(m, 5, 3);
    EXPECT_EQ(5, m.get_num_vertices());
    EXPECT_EQ(3, m.get_num_faces());
    EXPECT_EQ(16u, m.get_mesh_data()->get_index_type_bits());
    // Allocating faces again replaces the three 16-bit ones with two 32-bit ones. The second
    // argument forces the width, though five vertices would fit in 16 bits.
    EXPECT_EQ(1, m.alloc_face_data(2, true));
    EXPECT_EQ(32u, m.get_mesh_data()->get_index_type_bits());
    EXPECT_EQ(0, log.count("faces memory allocation failed"));

    // A new vertex count takes effect at the next allocation only.
    m.free_mesh_data();
    EXPECT_EQ(0, m.get_num_vertices());
    EXPECT_EQ(0, m.get_num_faces());
    EXPECT_NE(nullptr, m.get_mesh_data());
}

TEST(MeshData, FaceMaterials) {
    Mesh m;
    make_strip(m, 6, 4);
    // The pointer is taken once and read after the calls below, which works because setting
    // materials writes into the existing array and does not reallocate it.
    const int32_t* materials = m.get_mesh_data()->get_face_materials_ptr();
    EXPECT_EQ(1, m.set_material_to_all_faces(7));
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(7, materials[f]);
    struct Case {
        unsigned int face;
        // Faces run from 0 to 3. Index 4 is the first one past the end, and the largest unsigned
        // value catches a check that would treat the index as signed.
        int result;
    } cases[] = {{0, 1}, {3, 1}, {4, 0}, {0xFFFFFFFFu, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, m.set_face_material(9, c.face)) << c.face;
        if (c.result) {
            EXPECT_EQ(9, materials[c.face]);
        }
    }
    // Face 1 was not among the cases, so it must still have the material given to the whole mesh.
    EXPECT_EQ(7, materials[1]);
}

TEST(MeshData, CopyGeometry) {
    Mesh src, dst;
    make_strip(src, 5, 3);
    make_strip(dst, 4, 2);
    // The marker at vertex 0 shows whether a refused copy has touched the destination.
    dst.get_mesh_data()->set_position(0, ksc::vec3(9, 9, 9));

    EXPECT_EQ(0, dst.copy_geometry(nullptr));
    Mesh no_faces;
    make_strip(no_faces, 3, 0);
    // The source is checked before the destination is emptied, so the two refusals leave its 4
    // vertices and the marker in place.
    EXPECT_EQ(0, dst.copy_geometry(&no_faces));
    EXPECT_EQ(4, dst.get_num_vertices()); // untouched
    EXPECT_EQ(9.0f, dst.get_mesh_data()->get_position(0).x);

    EXPECT_EQ(1, dst.copy_geometry(&src));
    ASSERT_EQ(5, dst.get_num_vertices());
    EXPECT_EQ(face_list(src.get_mesh_data()), face_list(dst.get_mesh_data()));
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(float(i), dst.get_mesh_data()->get_position(i).x);
    // A copy has a store of its own. Changing one mesh afterwards does not change the other,
    // unlike with share_mesh_data.
    EXPECT_NE(src.get_mesh_data(), dst.get_mesh_data());

    // The copy keeps the copying mesh's index width; indices of the other width are carried over.
    Mesh wide;
    make_strip(wide, 5, 3, true);
    ASSERT_EQ(32u, wide.get_mesh_data()->get_index_type_bits());
    Mesh narrow;
    // The receiving mesh did not ask for wide indices and five vertices fit in 16 bits, so the
    // indices are narrowed one by one. The face lists must still agree in value.
    EXPECT_EQ(1, narrow.copy_geometry(&wide));
    EXPECT_EQ(16u, narrow.get_mesh_data()->get_index_type_bits());
    EXPECT_EQ(face_list(wide.get_mesh_data()), face_list(narrow.get_mesh_data()));

    // Copying from a mesh that draws the same store leaves the geometry in place.
    Mesh twin;
    twin.share_mesh_data(nullptr, &src);
    // Source and destination are one store here. Freeing the destination before reading the source
    // would wipe the geometry of both meshes.
    EXPECT_EQ(1, twin.copy_geometry(&src));
    EXPECT_EQ(5, src.get_num_vertices());
    EXPECT_EQ(3, src.get_num_faces());
}

TEST(MeshData, ExportToCAppends) {
    kstest::TempDir dir;
    const std::string path = dir.file("mesh.c");
    {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        // The earlier text has no newline at its end. The exported block opens with its own, so
        // the two do not run together.
        fputs("// earlier", f);
        fclose(f);
    }
    Mesh m;
    make_triangle(m);
    ASSERT_EQ(1, m.export_to_c(path.c_str()));
    // A vertex row holds position, normal and then u, v with six decimals; a face row holds three
    // indices and the material. The text is compared in full, so a change of spacing in the
    // exporter fails here.
    const std::string one =
        "\ntypedef struct MeshVertexStruct {"
        "\n\tfloat x, y, z; // Position"
        "\n\tfloat nx, ny, nz; // Normal"
        "\n\tfloat u, v; // UV Map"
        "\n} MeshVertex;"
        "\n\ntypedef struct MeshFaceStruct {"
        "\n\tlong a, b, c; // Vertices list indexes"
        "\n\tint material_index;"
        "\n} MeshFace;"
        "\n\nstatic MeshVertex vertices_list[] = {"
        "\n\t{0.000000f,0.000000f,0.000000f,0.000000f,0.000000f,1.000000f,0.000000f,0.000000f},"
        "\n\t{1.000000f,0.000000f,0.000000f,0.000000f,0.000000f,1.000000f,1.000000f,0.000000f},"
        "\n\t{0.000000f,1.000000f,0.000000f,0.000000f,0.000000f,1.000000f,0.000000f,1.000000f},"
        "\n};"
        "\n\nstatic MeshFace faces_list[] = {"
        "\n\t{0,1,2,0},"
        "\n};";
    EXPECT_EQ("// earlier" + one, kstest::read_file(path));
    // Exporting again appends the same block, type definitions included, after the first one and
    // does not replace it.
    ASSERT_EQ(1, m.export_to_c(path.c_str()));
    EXPECT_EQ("// earlier" + one + one, kstest::read_file(path));

    // A file in a folder that does not exist cannot be opened, and a null path is refused too.
    EXPECT_EQ(0, m.export_to_c(dir.file("missing/mesh.c").c_str()));
    EXPECT_EQ(0, m.export_to_c(nullptr));
}

// A vertex of very large coordinates is written whole: its line is longer than the usual fragment.
TEST(MeshData, ExportToCWritesLongLinesWhole) {
    kstest::TempDir dir;
    const std::string path = dir.file("big.c");
    Mesh m;
    make_triangle(m);
    // Printed with %f, 1e30f takes 31 digits before the point and 7 characters after, 38 in all.
    // Six such numbers alone take 228 characters, and the signs, separators and texture
    // coordinates bring the row past 256.
    const float big = 1e30f;
    m.get_mesh_data()->set_position(0, ksc::vec3(big, -big, big));
    m.get_mesh_data()->set_normal(0, ksc::vec3(big, big, -big));
    ASSERT_EQ(1, m.export_to_c(path.c_str()));
    char b[64];
    // The float nearest to 1e30 is not exactly that number, so the digits are printed here from
    // the same value and not typed in.
    snprintf(b, sizeof(b), "%f", double(big));
    const std::string B = b;
    // The text runs on into the start of the next row, so a cut in the long row or a lost line
    // break makes the search fail.
    const std::string line = "\n\t{" + B + "f,-" + B + "f," + B + "f," + B + "f," + B + "f,-" + B +
                             "f,0.000000f,0.000000f},\n\t{1.000000f,";
    // Guards the test's own premise: a shorter text would pass without exercising the long case.
    ASSERT_GT(line.size(), 256u);
    EXPECT_NE(std::string::npos, kstest::read_file(path).find(line));
}

// A write that fails (here: the file-size limit) answers 0 and leaves the file as it was.
TEST(MeshData, ExportToCThatCannotBeWrittenFailsAndLeavesTheFile) {
    kstest::TempDir dir;
    const std::string path = dir.file("limited.c");
    {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(nullptr, f);
        fputs("// earlier", f);
        fclose(f);
    }
    // The size limit applies to a whole process, so it is set in a child. The test program itself
    // can then go on writing its own output.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored the write fails with an error instead, and the exporter gets to see it.
        signal(SIGXFSZ, SIG_IGN);
        // The file already holds 10 bytes and the type definitions alone exceed the remaining 90,
        // so the export cannot fit.
        const struct rlimit limit = {100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        Mesh m;
        m.set_vertex_alloc_params_num_vertices(3);
        m.alloc_vertex_data();
        // The child leaves through _exit, which skips exit handlers and does not flush output
        // buffers inherited from the parent. The exit code is 0 when the export reported failure,
        // the result wanted here.
        _exit(m.export_to_c(path.c_str()) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the export answered success";
    // Up to 90 bytes could be written before the limit is hit, so finding just the earlier text
    // means that no partial block stays behind.
    EXPECT_EQ("// earlier", kstest::read_file(path));
}

TEST(MeshData, ClearCpuGpuData) {
    MeshRecordingRenderer r;
    Mesh m;
    make_triangle(m);
    // The build clears the build state, which the call to build further down depends on: with the
    // state still set it could generate again.
    m.build();
    ASSERT_FALSE(m.get_build_state());

    // With both flags false nothing is cleared, even though a renderer is given.
    EXPECT_EQ(1, m.clear_cpu_gpu_data(&r, false, false));
    EXPECT_TRUE(r.killed.empty());
    EXPECT_EQ(3, m.get_num_vertices());

    // The renderer is asked to kill this store's buffers and the CPU arrays are emptied. The store
    // object stays with the mesh, so its address can still be compared.
    EXPECT_EQ(1, m.clear_cpu_gpu_data(&r, true, true));
    ASSERT_EQ(1u, r.killed.size());
    EXPECT_EQ(m.get_mesh_data(), r.killed[0]);
    EXPECT_EQ(0, m.get_num_vertices());
    EXPECT_EQ(0, m.get_num_faces());
    // A build with the state clear refills nothing.
    EXPECT_EQ(1, m.build());
    EXPECT_EQ(0, m.get_num_vertices());

    // The GPU buffers are killed only with a renderer.
    EXPECT_EQ(1, m.clear_cpu_gpu_data(nullptr, true, true));
    // The recorder still holds the one entry from before, as the call without a renderer did not
    // reach it.
    EXPECT_EQ(1u, r.killed.size());
}

TEST(MeshData, StoreStateAccessors) {
    Mesh* m = new Mesh;
    Mesh* child = new Mesh;
    m->add_child(child);
    make_strip(*m, 10, 2);
    GeometryCore* g = m->get_mesh_data();

    // The arguments are a start and an end, while the store keeps a start and a count: 7 - 2 = 5.
    m->set_draw_start_end_vertex(2, 7);
    EXPECT_EQ(2, g->get_draw_start());
    EXPECT_EQ(5, g->get_draw_count());

    // The second argument is the node whose children receive the state too. Passing the mesh
    // itself reaches the child attached above.
    m->set_tessellation_state(true, m);
    EXPECT_TRUE(g->get_tessellation_state());
    EXPECT_TRUE(child->get_mesh_data()->get_tessellation_state());
    m->set_tessellation_state(false, nullptr); // no node: the child keeps its state
    EXPECT_FALSE(g->get_tessellation_state());
    EXPECT_TRUE(child->get_mesh_data()->get_tessellation_state());

    m->set_render_wireframe_quad_state(true);
    EXPECT_TRUE(m->get_render_wireframe_quad_state());
    // The id is written into the store directly and read back through the mesh, which shows that
    // the mesh keeps no copy of its own. The vertex buffer id was not set and stays 0.
    g->set_ibo(12);
    EXPECT_EQ(12u, m->get_index_buffer_opengl_id());
    EXPECT_EQ(0u, m->get_vertex_buffer_opengl_id());
    EXPECT_EQ(0, m->get_renderer_id());

    // Colour reaches this mesh's vertices only.
    make_strip(*child, 3, 0);
    // A node is passed here as well, yet the child's vertex must keep the black with alpha 1 it
    // had after allocation.
    m->set_vertices_color(0.5f, 0.25f, 1.0f, 0.75f, m);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_TRUE(kstest::Vec4Near(g->get_color(i), 0.5f, 0.25f, 1.0f, 0.75f, 0.0f)) << i;
    EXPECT_TRUE(kstest::Vec4Near(child->get_mesh_data()->get_color(0), 0.0f, 0.0f, 0.0f, 1.0f, 0.0f));

    m->release(nullptr);
}
