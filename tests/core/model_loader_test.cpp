/*
 * Exercises the kernel's loaders for STL, OBJ, glTF and 3DS models by writing small model files
 * into a temporary folder, loading them through the kernel and comparing the result with expected
 * geometry, materials, texture names and log lines. The fixture starts the kernel, holds the
 * folder and offers put and load, so a test usually writes its files, opens a LogCapture, loads,
 * inspects the model and then releases it. Bad input is covered by tables of cases that pair file
 * contents with the text the log must hold. A second group of helpers builds glTF text with its
 * buffer embedded, for primitives and accessors that need exact control. The choice of OBJ loader
 * is state held by the kernel, so a test that changes it affects the loads that follow.
 */
#include "kernel/ksc_kernel.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "geometry/ksc_mesh_data.h"
#include "meshes/ksc_model.h"
#include "base/ksc_plugin_mgr.h"
#include "scene/ksc_scene.h"

#include "kstest.h"
#include "kstest_file_kinds.h"
#include "kstest_log.h"
#include "kstest_models.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using kstest::LogCapture;

// Replaces any file of that name, which lets a loop reuse one name for several cases. The ASSERT
// leaves only this helper when it fails: the calling test goes on and meets the missing file at
// its load.
void write(const std::string& path, const std::string& bytes) {
    // Binary mode keeps the bytes as given, which the STL, 3DS and GLB contents need: a newline
    // translation would shift the offsets inside them.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// The cast is not checked at run time, so this holds only for models whose direct children are
// meshes. Tests that rely on a certain number of children assert it before they index.
ksc::Mesh* mesh_at(ksc::Model* model, unsigned int i) {
    return static_cast<ksc::Mesh*>(model->get_child(i));
}

// Compares with gtest's float tolerance of a few units in the last place, not bit for bit. The
// fourth component counts too: the tests expect 1 for positions and colours and 0 for normals.
void expect_vec(const ksc::vec4& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(x, v.x);
    EXPECT_FLOAT_EQ(y, v.y);
    EXPECT_FLOAT_EQ(z, v.z);
    EXPECT_FLOAT_EQ(w, v.w);
}

// Every test runs with the kernel started, so that its five built-in loaders are there.
class ModelLoaderTest : public testing::Test {
protected:
    // The folder ends in a slash because names are appended to it directly, both here and in the
    // paths the tests expect to find in the log.
    void SetUp() override {
        kernel->start();
        dir = tmp.path() + "/";
    }
    // Plugins are unloaded only after the kernel has stopped.
    void TearDown() override {
        kernel->stop();
        kernel->unload_all_plugins();
    }
    void put(const std::string& name, const std::string& bytes) { write(dir + name, bytes); }
    // Goes through the kernel's generic load, which picks the loader itself, unlike the
    // load_model_from_file_* calls that name a format. The same folder serves for both directory
    // arguments. A model that comes back must be released by the caller.
    ksc::Model* load(const char* file) {
        return kernel->load_model_from_file(params, file, dir.c_str(), dir.c_str());
    }

    // Obtained from Kernel::get() and not owned by the fixture, so nothing here deletes it.
    ksc::Kernel* kernel = ksc::Kernel::get();
    ksc::MeshDataVertexAttribsAllocParams params;
    // gtest builds a new fixture object for each test, so files written by one test are not in the
    // folder of the next.
    kstest::TempDir tmp;
    std::string dir;
};

} // namespace

// An STL triangle brings its own three corners, so two triangles give 2 x 3 = 6 vertices and, with
// no index list, a face count of 0. A reader of the mesh must therefore not take 0 faces for an
// empty mesh.
TEST_F(ModelLoaderTest, StlGivesOneUnindexedMeshTurnedToYUp) {
    put("square.STL", kstest::stl_file(kstest::stl_square()));
    ksc::Model* model = kernel->load_model_from_file_stl(params, "square.STL", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    ksc::Mesh* mesh = mesh_at(model, 0);
    EXPECT_EQ(6, mesh->get_num_vertices());
    EXPECT_EQ(0, mesh->get_num_faces());
    // The three coordinates differ in size, so a swapped axis or a lost sign in the turn to y-up
    // shows here.
    expect_vec(mesh->get_vertex_position(0), 1, -3, 2, 1);
    // Covers the three corners of the first triangle: they share the facet's normal, and the
    // vertex colour is white.
    for (unsigned int v = 0; v < 3; ++v) {
        expect_vec(mesh->get_vertex_normal(v), 0, -1, 0, 0);
        expect_vec(mesh->get_vertex_color(v), 1, 1, 1, 1);
    }
    EXPECT_EQ(0u, model->get_num_materials());
    model->release(nullptr);

    // No triangles: nothing built, still a success.
    put("empty.stl", kstest::stl_file({}));
    // An empty model is not a null one: the caller still gets an object that it has to release.
    ksc::Model* empty = kernel->load_model_from_file_stl(params, "empty.stl", dir.c_str(), nullptr);
    ASSERT_TRUE(empty != nullptr);
    EXPECT_EQ(0u, empty->get_num_children());
    empty->release(nullptr);
}

// A name the STL loader does not take is refused without a line of its own.
TEST_F(ModelLoaderTest, StlRefusesOtherNamesWithoutATrace) {
    // The contents are a valid STL in both files, so only the name can cause the refusal. The
    // second name is nothing but the ending, with no base name in front of it.
    put("square.txt", kstest::stl_file(kstest::stl_square()));
    put(".stl", kstest::stl_file(kstest::stl_square()));
    for (const char* name : {"square.txt", ".stl"}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_EQ(nullptr, kernel->load_model_from_file_stl(params, name, dir.c_str(), nullptr));
        // The streamed text is evaluated only when the check fails, that is when there is at least
        // one line, so front() is never called on an empty list.
        EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    }
}

// Each broken file must give null and exactly one error line. The announced triangle count is
// checked against the file's size, so a wrong count is caught before it is used for reading.
TEST_F(ModelLoaderTest, BrokenStlFilesFailWithALogLine) {
    std::string cut = kstest::stl_file(kstest::stl_square());
    // Takes the end off the last triangle while the count in the header still says 2.
    cut.resize(cut.size() - 10);
    // The huge count guards the size arithmetic. A binary STL takes 84 + 50 x n bytes, and for n =
    // 4294967295 that sum wraps to 34 in 32 bits, less than the real file, so a 32-bit check would
    // let it through. The 50-byte file ends before the 84 bytes of header and count are complete.
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"cut.stl", cut, "announces 2 triangles"},
        {"huge.stl", kstest::stl_file(kstest::stl_square(), 0xFFFFFFFFll), "announces 4294967295 triangles"},
        {"header.stl", std::string(50, 'x'), "too short for an STL header"},
        {"absent.stl", std::string(), "unable to load file"},
    };
    for (Case& c : cases) {
        // Empty bytes mean that the file is not written at all, which is how absent.stl stays
        // absent.
        if (!c.bytes.empty()) put(c.name, c.bytes);
        LogCapture log;
        EXPECT_EQ(nullptr, kernel->load_model_from_file_stl(params, c.name, dir.c_str(), nullptr)) << c.name;
        EXPECT_EQ(1, log.count_containing("[error]")) << c.name;
        EXPECT_EQ(1, log.count(c.logged)) << c.name;
    }
}

// A face of n corners becomes n - 2 triangles and each triangle gets vertices of its own. The quad
// thus gives 2 triangles and 6 vertices, the five-cornered face 3 triangles and 9 vertices.
TEST_F(ModelLoaderTest, ObjGivesOneMeshPerGroupWithItsMaterialAndFansItsFaces) {
    put("two.obj", kstest::obj_file());
    put("two.mtl", kstest::mtl_file());
    LogCapture log;
    ksc::Model* model = load("two.obj"); // the generic load: the first OBJ loader reads it
    ASSERT_TRUE(model != nullptr);
    // The logged number counts f statements, here one quad and one five-cornered face, not the 5
    // triangles made from them.
    EXPECT_EQ(1, log.count("[ObjLoaderV1] # of faces: 2"));
    EXPECT_EQ(1, log.count("[ObjLoaderV1] # of materials: 3")); // the default one included
    ASSERT_EQ(2u, model->get_num_children());
    // The log counts the default material too, while the model keeps only red and blue: the
    // default one joins a model when some face uses it, as the quirks test below shows.
    ASSERT_EQ(2u, model->get_num_materials());
    ksc::Mesh* quad = mesh_at(model, 0);
    ksc::Mesh* five = mesh_at(model, 1);
    // The name ends in a running number, and it carries the material's name because usemtl opens a
    // group just as g does.
    EXPECT_STREQ("obj_group_red_0", quad->get_name());
    EXPECT_STREQ("obj_group_blue_1", five->get_name());
    EXPECT_EQ(6, quad->get_num_vertices());
    EXPECT_EQ(2, quad->get_num_faces());
    EXPECT_EQ(9, five->get_num_vertices());
    EXPECT_EQ(3, five->get_num_faces());
    // Corners 1 2 3 5 4 fan into (1,2,3), (1,3,5), (1,5,4).
    const float fan[9][2] = {{0, 0},       {1, 0}, {1, 1},       {0, 0}, {1, 1},
                             {0.5f, 1.5f}, {0, 0}, {0.5f, 1.5f}, {0, 1}};
    // The table is read three rows to a triangle, and the first row of each three is corner 1, the
    // centre of the fan. Order matters, since it fixes the winding of the triangles.
    for (unsigned int v = 0; v < 9; ++v) {
        expect_vec(five->get_vertex_position(v), fan[v][0], fan[v][1], 0, 1);
        expect_vec(five->get_vertex_normal(v), 0, 0, 1, 0);
    }
    // Vertex 5 closes the second triangle, so it is the face's corner at (0.5, 1.5). The unused
    // third component is 0 here, where the other OBJ loader gives 1.
    expect_vec(five->get_vertex_uv(5, 0), 0.5f, 1, 0, 1); // v is not flipped
    unsigned int a, b, c;
    // Vertices are not shared, so face i uses vertices 3i to 3i + 2, and face 2 runs from 6 to 8.
    five->get_face_indexes(2, &a, &b, &c);
    EXPECT_EQ(6u, a);
    EXPECT_EQ(8u, c);

    ksc::Material* red = model->get_material_by_name("red");
    ksc::Material* blue = model->get_material_by_name("blue");
    // Both pointers are used right below, so a missing material has to end the test here.
    ASSERT_TRUE(red && blue);
    expect_vec(red->get_diffuse(), 1, 0, 0, 1);
    EXPECT_FLOAT_EQ(64.0f, red->get_shininess());
    ASSERT_EQ(1u, red->async_loading_get_num_texture_filenames());
    EXPECT_STREQ("red.png", red->async_loading_get_texture_filename(0));
    expect_vec(blue->get_specular(), 0.5f, 0.5f, 0.5f, 1);
    EXPECT_FLOAT_EQ(0.5f, blue->get_opacity());
    EXPECT_EQ(1u, quad->get_num_materials());
    // Materials hang on a mesh under their own id, not under their position in a list, and the
    // mesh refers to the same object as the model.
    EXPECT_EQ(red, quad->get_material(red->get_id()));
    model->release(nullptr);
}

// The reader's documented quirks, each on a small file of its own.
TEST_F(ModelLoaderTest, ObjReaderQuirks) {
    struct Case {
        const char* what;
        std::string obj;
        std::string mtl;
        // A plain function pointer, so the lambdas in the table cannot capture anything: what they
        // check reaches them through the loaded model and the log of that one load.
        void (*check)(ksc::Model* model, const LogCapture& log);
    };
    // Three positions, of which the first is unlike the others, so that a corner replaced by the
    // first position can be told apart from a correct one.
    const std::string square = "v 5 6 7\nv 1 0 0\nv 1 1 0\n";
    const Case cases[] = {
        {"index 0, negative and too large take the first position", square + "f 0 -1 9\n", "",
         [](ksc::Model* m, const LogCapture& log) {
             // All three corners of the face are bad, so all three vertices are (5, 6, 7) and one
             // log line counts the 3 corners together. The face itself is kept.
             ksc::Mesh* mesh = mesh_at(m, 0);
             for (unsigned int v = 0; v < 3; ++v)
                 expect_vec(mesh->get_vertex_position(v), 5, 6, 7, 1);
             EXPECT_EQ(1, log.count("3 face corners name a missing vertex"));
         }},
        {"two corners give one triangle ending at the first position", square + "f 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
             ksc::Mesh* mesh = mesh_at(m, 0);
             // The missing third corner is filled with the first position, so the face still makes
             // a whole triangle.
             EXPECT_EQ(1, mesh->get_num_faces());
             expect_vec(mesh->get_vertex_position(2), 5, 6, 7, 1);
         }},
        {"faces before any group take the default group and material", square + "f 1 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
             // The file has neither g nor usemtl, yet its mesh gets a name and a material, and
             // here the default material is part of the model.
             EXPECT_STREQ("obj_default_group", mesh_at(m, 0)->get_name());
             ASSERT_EQ(1u, m->get_num_materials());
             EXPECT_STREQ("KSC_obj_default_material",
                          m->get_material_by_name("KSC_obj_default_material")->get_name());
         }},
        {"group names count g and usemtl statements",
         square + "g a\nusemtl q1\ng b\nusemtl q2\nf 1 2 3\ng\nf 1 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
             // The counter starts at 0 and moves on at each g and usemtl: a is 0, q1 is 1, b is 2,
             // q2 is 3 and the bare g is 4. Only the groups numbered 3 and 4 hold faces, so only
             // they become meshes. A group without a name leaves just the number after the prefix.
             ASSERT_EQ(2u, m->get_num_children());
             EXPECT_STREQ("obj_group_q2_3", mesh_at(m, 0)->get_name());
             EXPECT_STREQ("obj_group_4", mesh_at(m, 1)->get_name());
         }},
        {"g after usemtl takes the first material, not the last one named",
         square + "usemtl q3\nusemtl q4\nf 1 2 3\ng plain\nf 1 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
             // Mesh 0 has the faces under q4 and mesh 1 those under the plain g. The g statement
             // drops the current material and goes back to the first one of the file, q3, although
             // no face was listed under q3 itself. No library is named in this case, so both
             // materials exist from their usemtl lines alone.
             ASSERT_EQ(2u, m->get_num_children());
             ksc::Material* first = m->get_material_by_name("q4");
             ASSERT_TRUE(first != nullptr);
             EXPECT_EQ(nullptr, mesh_at(m, 1)->get_material_by_name("q4"));
             EXPECT_TRUE(mesh_at(m, 1)->get_material_by_name("q3") != nullptr);
         }},
        {"Ks before illum 2, Tr and Ns 0", "mtllib q.mtl\n" + square + "usemtl q5\nf 1 2 3\n",
         "newmtl q5\nKs 0.9 0.9 0.9\nillum 2\nTr 0.25\nNs 0\n",
         [](ksc::Model* m, const LogCapture&) {
             ksc::Material* q = m->get_material_by_name("q5");
             ASSERT_TRUE(q != nullptr);
             // The illum 2 line comes after Ks and overrides it, so the result is 0.2 and not 0.9.
             // The order of the statements in the library matters.
             expect_vec(q->get_specular(), 0.2f, 0.2f, 0.2f, 1);
             // Tr is taken as the opacity itself: 0.25 stays 0.25 and is not turned into 1 - 0.25
             // = 0.75.
             EXPECT_FLOAT_EQ(0.25f, q->get_opacity());
             // Shininess has a lower limit of 1, which Ns 0 is raised to. The next case shows the
             // upper limit, 128.
             EXPECT_FLOAT_EQ(1.0f, q->get_shininess());
         }},
        {"Ns 1000 is 128 and a texture outside the folder is refused",
         "mtllib q.mtl\n" + square + "usemtl q6\nf 1 2 3\n", "newmtl q6\nNs 1000\nmap_Kd ../secret.png\n",
         [](ksc::Model* m, const LogCapture& log) {
             ksc::Material* q = m->get_material_by_name("q6");
             ASSERT_TRUE(q != nullptr);
             EXPECT_FLOAT_EQ(128.0f, q->get_shininess());
             // The refused texture is left out and the log says so, but the material and the model
             // still load.
             EXPECT_EQ(0u, q->async_loading_get_num_texture_filenames());
             EXPECT_EQ(1, log.count("outside the model's folder"));
         }},
        {"a library outside the folder is not read", "mtllib /etc/q.mtl\n" + square + "f 1 2 3\n", "",
         [](ksc::Model*, const LogCapture& log) { EXPECT_EQ(1, log.count("outside the model's folder")); }},
        {"the face count counts statements, quads make two triangles each",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n" + std::string("f 1 2 3 4\nf 1 2 3 4\nf 1 2 3 4\n"), "",
         [](ksc::Model* m, const LogCapture& log) {
             // Three quads are three statements for the log and 3 x 2 = 6 triangles for the mesh.
             EXPECT_EQ(1, log.count("# of faces: 3"));
             EXPECT_EQ(6, mesh_at(m, 0)->get_num_faces());
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new name for each case, with the ending in capitals, so the reader must accept .OBJ as
        // well as .obj. The library keeps one name, and both cases that refer to q.mtl write their
        // own text to it first.
        const std::string name = "q" + std::to_string(n++) + ".OBJ";
        put(name, c.obj);
        if (!c.mtl.empty()) put("q.mtl", c.mtl);
        LogCapture log;
        ksc::Model* model = kernel->load_model_from_file_obj(params, name.c_str(), dir.c_str(), nullptr);
        ASSERT_TRUE(model != nullptr);
        // An ASSERT that fails inside the check returns from the lambda only, so the model is
        // still released below and the remaining cases still run.
        c.check(model, log);
        model->release(nullptr);
    }
    // The contents would load under another name: a name that is only the ending is what gets
    // refused.
    put(".obj", "v 0 0 0\nf 1 1 1\n");
    EXPECT_EQ(nullptr, kernel->load_model_from_file_obj(params, ".obj", dir.c_str(), nullptr));
}

// Runs the second OBJ loader, whose results differ from the first one's. The whole file becomes
// one mesh that holds several materials, the third texture component is 1, and faces with bad
// indices are dropped instead of being repaired with the first position.
TEST_F(ModelLoaderTest, ObjOnTheParsingLibraryGivesMaterialsPerFaceAndDropsBadFaces) {
    // The choice stays in the kernel for every later OBJ load until another name is set.
    kernel->set_current_3d_obj_loader_name("ObjLoaderV2");
    // Cuts the shared sample text at its first vertex, which removes whatever comes before it, and
    // puts a reference to this test's own library in front.
    put("v2.obj", "mtllib v2.mtl\n" + kstest::obj_file().substr(kstest::obj_file().find("v 0 0 0")));
    put("v2.mtl", "newmtl v2_red\nKd 1 0 0\nmap_Kd ../up.png\nnewmtl v2_blue\nKd 0 0 1\nTf 0.5 0.5 0.5\n");
    // Reads the text back so that its usemtl lines can be renamed to match the v2_ names in the
    // library; the result then replaces the file. The 7 below is the length of "usemtl " with its
    // blank. Both statements must be in the sample, as replace throws when find comes back with
    // npos.
    std::string obj = kstest::read_file(dir + "v2.obj");
    for (const char* from : {"red", "blue"}) // the fixture's names, made unique to this test
        obj.replace(obj.find(std::string("usemtl ") + from), 7 + strlen(from),
                    std::string("usemtl v2_") + from);
    put("v2.obj", obj);
    LogCapture log;
    ksc::Model* model = kernel->load_model_from_file_obj(params, "v2.obj", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children()); // one shape: the whole file
    ksc::Mesh* mesh = mesh_at(model, 0);
    EXPECT_EQ(5, mesh->get_num_faces()); // the quad as two triangles, the five corners as three
    // Five triangles with three vertices each: corners are not shared between triangles here
    // either.
    EXPECT_EQ(15, mesh->get_num_vertices());
    ksc::Material* red = model->get_material_by_name("v2_red");
    ksc::Material* blue = model->get_material_by_name("v2_blue");
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(2u, mesh->get_num_materials());
    expect_vec(mesh->get_vertex_uv(0, 0), 0, 0, 1, 1); // third component 1
    EXPECT_FLOAT_EQ(0.5f, blue->get_opacity());        // from the transmittance
    // The library gives red a texture one folder up, which is refused while the material is kept.
    EXPECT_EQ(0u, red->async_loading_get_num_texture_filenames());
    EXPECT_EQ(1, log.count("outside the model's folder"));
    model->release(nullptr);

    // Indices past the lists: those faces go, with a line saying so; the rest is built.
    put("bad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf 1 2 3\nf 1 2 9\nf 1//1 2//1 3//4\n");
    // The same capture serves both loads, so the lines of the first have to go before the second
    // is counted.
    log.clear();
    model = kernel->load_model_from_file_obj(params, "bad.obj", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    // Of the three faces only the first survives. The second asks for vertex 9 of 3, the third for
    // normal 4 of 1.
    EXPECT_EQ(1, mesh_at(model, 0)->get_num_faces());
    EXPECT_EQ(1, log.count("2 faces with a missing vertex, normal or texture coordinate dropped"));
    model->release(nullptr);

    // An unknown name can be set, but the load then gives null and does not fall back on another
    // OBJ loader, even for a file that loaded a moment ago.
    kernel->set_current_3d_obj_loader_name("no such loader");
    EXPECT_EQ(nullptr, kernel->load_model_from_file_obj(params, "bad.obj", dir.c_str(), nullptr));
    // Puts back the loader whose log lines the tests using the generic load expect.
    kernel->set_current_3d_obj_loader_name("ObjLoaderV1");
}

// Covers a glTF whose buffer is a separate file next to it. The image it names is never written,
// which must cost only a warning and not the model.
TEST_F(ModelLoaderTest, GltfWithItsBufferFileBuildsPlacedMeshesAndNamesTextures) {
    const std::string bin = kstest::gltf_triangle_bin();
    put("tri.bin", bin);
    // The JSON states the buffer's length, so it is built from the size of the very bytes written
    // to tri.bin.
    put("tri.gltf", kstest::gltf_triangle_json("tri.bin", bin.size()));
    LogCapture log;
    ksc::Model* model = kernel->load_model_from_file_gltf(params, "tri.gltf", dir.c_str(), nullptr, nullptr);
    ASSERT_TRUE(model != nullptr);
    // The parser's own warning about the missing image file is passed on.
    EXPECT_TRUE(
        log.has("[warn ]\t[glTF] file " + dir +
                "tri.gltf: File not found : base.png; Failed to load external 'uri' for image[0] name = []"));
    ASSERT_EQ(1u, model->get_num_children());
    ksc::Mesh* mesh = mesh_at(model, 0);
    EXPECT_EQ(3, mesh->get_num_vertices());
    EXPECT_EQ(1, mesh->get_num_faces());
    expect_vec(mesh->get_vertex_position(1), 1, 0, 0, 1);
    expect_vec(mesh->get_vertex_uv(2, 0), 0.25f, -0.75f, 0, 1);
    expect_vec(mesh->get_vertex_color(0), 1, 1, 1, 1);
    // The matrix is stored by columns, so element 13 is the y translation. It stays in the mesh's
    // transform: the vertex positions, such as (1, 0, 0) above, are not moved by it.
    EXPECT_FLOAT_EQ(2.0f, mesh->get_transform().m[13]); // the node's translation
    ksc::Material* material = model->get_material_by_name("gltf_mat");
    ASSERT_TRUE(material != nullptr);
    ASSERT_EQ(1u, material->async_loading_get_num_texture_filenames());
    // The material keeps the file's name for a later load of the texture, even though no such file
    // exists now.
    EXPECT_STREQ("base.png", material->async_loading_get_texture_filename(0));
    EXPECT_EQ(1u, mesh->get_num_materials());
    model->release(nullptr);
}

// Goes through the sources a buffer can come from besides a plain file: inside the GLB itself, in
// a zip on disk and in a zip held in memory. The last load takes the archive away to show that the
// buffer really came from it.
TEST_F(ModelLoaderTest, GltfFromMemoryAsGlbAndWithItsBufferFromAZip) {
    std::string glb = kstest::glb_triangle();
    // A GLB carries its buffer along with the JSON, so the three archive arguments at the end stay
    // empty.
    ksc::Model* model = kernel->load_model_from_memory_gltf_v1(
        params, &glb[0], unsigned(glb.size()), dir.c_str(), nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    EXPECT_EQ(1, mesh_at(model, 0)->get_num_faces());
    model->release(nullptr);

    // The archive holds the model folder "m/" with the JSON and its buffer.
    const std::string bin = kstest::gltf_triangle_bin();
    std::string json = kstest::gltf_triangle_json("tri.bin", bin.size());
    // The JSON names its buffer as tri.bin, without a folder. It is found because the folder
    // argument "m/" is the path inside the archive, which makes the entry m/tri.bin.
    std::string zip = kstest::stored_zip({{"m/tri.gltf", json}, {"m/tri.bin", bin}});
    put("models.zip", zip);
    const std::string zip_path = dir + "models.zip";
    model =
        kernel->load_model_from_file_gltf_v2(params, zip_path.c_str(), "m/tri.gltf", "m/", nullptr, nullptr);
    ASSERT_TRUE(model != nullptr);
    EXPECT_EQ(1u, model->get_num_children());
    model->release(nullptr);
    // The same archive held in memory.
    model = kernel->load_model_from_memory_gltf_v1(params, &json[0], unsigned(json.size()), "m/", nullptr,
                                                   nullptr, reinterpret_cast<unsigned char*>(&zip[0]),
                                                   unsigned(zip.size()), "");
    ASSERT_TRUE(model != nullptr);
    EXPECT_EQ(1u, model->get_num_children());
    model->release(nullptr);
    // Without the archive the JSON has no buffer to read.
    LogCapture log;
    // The JSON and the folder are the same as in the load before, and only the archive is gone.
    // The failure must come as null with a single error line.
    EXPECT_EQ(nullptr, kernel->load_model_from_memory_gltf_v1(params, &json[0], unsigned(json.size()), "m/",
                                                              nullptr, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(1, log.count_containing("[error]\t[glTF] unable to parse memory"));
}

// Faults inside the JSON or its buffer must refuse the whole file: no partly built model comes
// back.
TEST_F(ModelLoaderTest, BrokenGltfFilesFailWithALogLine) {
    const std::string bin = kstest::gltf_triangle_bin();
    put("tri.bin", bin);
    // This is the intact JSON. The last case edits a copy, putting two nodes that name each other
    // as children in front of the node list, so a walk down from either would never end. The
    // mesh's node moves to index 2.
    const std::string cycle = kstest::gltf_triangle_json("tri.bin", bin.size());
    // The number passed as third argument replaces the count of positions. With 100 it asks for
    // 100 x 12 = 1200 bytes, far more than the buffer has. With 2 it fits, but no longer agrees
    // with another attribute of 3 elements.
    struct Case {
        const char* what;
        std::string json;
        const char* logged;
    } cases[] = {
        {"positions past the buffer", kstest::gltf_triangle_json("tri.bin", bin.size(), 100),
         "reads past its buffer"},
        {"attribute counts differ", kstest::gltf_triangle_json("tri.bin", bin.size(), 2),
         "has 3 elements, not 2"},
        {"buffer outside the folder", kstest::gltf_triangle_json("../tri.bin", bin.size()),
         "../tri.bin is outside the model's folder"},
        {"absolute buffer path", kstest::gltf_triangle_json("/etc/passwd", bin.size()),
         "outside the model's folder"},
        {"node cycle",
         std::string(cycle).replace(cycle.find("\"nodes\":[{\"mesh\":0,"), strlen("\"nodes\":[{\"mesh\":0,"),
                                    "\"nodes\":[{\"children\":[1]},{\"children\":[0]},{\"mesh\":0,"),
         "its own ancestor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("bad.gltf", c.json);
        LogCapture log;
        EXPECT_EQ(nullptr,
                  kernel->load_model_from_file_gltf(params, "bad.gltf", dir.c_str(), nullptr, nullptr));
        EXPECT_EQ(1, log.count(c.logged));
        // At least one, since a failing glTF load may log more than the line looked for above.
        EXPECT_GE(log.count_containing("[error]"), 1);
    }
    // Indices past the vertices.
    std::string indices = bin;
    // Overwrites the low byte of the third entry in the index list, making it 7 for a mesh of 3
    // vertices. The "index 2" in the message is the place in that list, not the value found there.
    indices[64] = 7;
    put("idx.bin", indices);
    put("idx.gltf", kstest::gltf_triangle_json("idx.bin", bin.size()));
    LogCapture log;
    EXPECT_EQ(nullptr, kernel->load_model_from_file_gltf(params, "idx.gltf", dir.c_str(), nullptr, nullptr));
    EXPECT_EQ(1, log.count("index 2 is past the 3 vertices"));
}

// Loads a file with two meshes and two materials. Vertices stay shared here, so the quad keeps 4
// vertices for its 2 faces, where the OBJ loaders make 6.
TEST_F(ModelLoaderTest, ThreeDsGivesMaterialsAndMeshesTurnedToYUp) {
    put("sample.3DS", kstest::file_3ds_sample());
    ksc::Model* model = load("sample.3DS");
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(2u, model->get_num_children());
    ASSERT_EQ(2u, model->get_num_materials());
    // The test accepts the meshes in either order and finds out by name which one came first.
    const bool tri_first = std::string("tri") == mesh_at(model, 0)->get_name();
    ksc::Mesh* tri = mesh_at(model, tri_first ? 0 : 1);
    ksc::Mesh* quad = mesh_at(model, tri_first ? 1 : 0);
    EXPECT_STREQ("tri", tri->get_name());
    EXPECT_EQ(3, tri->get_num_vertices());
    EXPECT_EQ(1, tri->get_num_faces());
    EXPECT_EQ(4, quad->get_num_vertices());
    EXPECT_EQ(2, quad->get_num_faces());
    expect_vec(tri->get_vertex_position(0), 1, 3, -2, 1); // (x, y, z) -> (x, z, -y)
    expect_vec(quad->get_vertex_normal(0), 0, 1, 0, 0);   // +z of the file is up
    ksc::Material* red = model->get_material_by_name("m3_red");
    ASSERT_TRUE(red != nullptr);
    expect_vec(red->get_diffuse(), 1, 0, 0, 1);
    // The file's strength of 0.5 gives the exponent 10 x 0.5 + 1 = 6, and 2^6 = 64. The tolerance
    // is wider than for the other values because the number goes through a power.
    EXPECT_NEAR(64.0f, red->get_shininess(), 0.01f); // 2^(10 x 0.5 + 1)
    ASSERT_EQ(1u, red->async_loading_get_num_texture_filenames());
    EXPECT_STREQ("red.png", red->async_loading_get_texture_filename(0));
    EXPECT_TRUE(tri->get_material(red->get_id()) != nullptr);
    // Faces without material take the first one of the file's list.
    ksc::Material* green = model->get_material_by_name("m3_green");
    ASSERT_TRUE(green != nullptr);
    EXPECT_EQ(1u, quad->get_num_materials());
    // Which material comes first in the list is left open, so either is accepted, but the mesh
    // must have exactly one.
    EXPECT_TRUE(quad->get_material(red->get_id()) || quad->get_material(green->get_id()));
    model->release(nullptr);

    // A scene load also gives the model to the scene.
    ksc::Scene scene;
    EXPECT_EQ(1, kernel->load_scene_from_file_lib3ds_v1(&scene, "sample.3DS", dir.c_str(), nullptr));
    ASSERT_EQ(1u, scene.model_get_num());
    EXPECT_EQ(2u, scene.model_get_by_index(0)->get_num_children());
}

// The second face asks for vertex 40000 of 3. That number is also too large for a signed 16-bit
// integer, where it would read as -25536, so a check of the upper bound alone on such a type would
// miss it. The good face stays and the load succeeds.
TEST_F(ModelLoaderTest, ThreeDsFacesWithAMissingVertexAreDropped) {
    put("bad.3ds",
        kstest::file_3ds({}, {{"bad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1, 40000}}, ""}}));
    LogCapture log;
    ksc::Model* model = kernel->load_model_from_file_lib3ds(params, "bad.3ds", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    EXPECT_EQ(1, mesh_at(model, 0)->get_num_faces());
    EXPECT_EQ(1, log.count("1 faces name a missing vertex: dropped"));
    model->release(nullptr);
}

// lib3ds keeps one nesting record for the whole process, and a chunk it fails inside is never
// closed there: files failing that way must not add up to a crash of later loads.
TEST_F(ModelLoaderTest, ManyThreeDsFilesFailingInsideAChunkLeaveLaterLoadsWhole) {
    // A material name longer than the library's 64 characters stops its read inside three chunks.
    const std::string material = kstest::chunk(0xAFFF, kstest::chunk(0xA000, std::string(100, 'm') + '\0'));
    put("broken.3ds", kstest::chunk(0x4D4D, kstest::chunk(0x3D3D, material)));
    put("sample.3ds", kstest::file_3ds_sample());
    // Each failing file stops three chunks deep, so records left open would add up to 600 levels
    // over the 200 loads. The good sample afterwards must still give both of its meshes.
    for (int i = 0; i < 200; ++i) {
        LogCapture log;
        EXPECT_EQ(nullptr, kernel->load_model_from_file_lib3ds(params, "broken.3ds", dir.c_str(), nullptr));
    }
    ksc::Model* model = kernel->load_model_from_file_lib3ds(params, "sample.3ds", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    EXPECT_EQ(2u, model->get_num_children());
    model->release(nullptr);
}

// The FBX and Assimp loads depend on loaders that are not built in. With none loaded, the call
// must give null and name the loader it looked for, without looking at the file, which does not
// exist here.
TEST_F(ModelLoaderTest, OutsideLoadersAndUnreadableFilesGiveNullWithALine) {
    struct Case {
        const char* what;
        // Each case calls a different kernel function, so the call itself is in the table. The
        // lambdas capture nothing and get the kernel, the parameters and the folder passed in.
        ksc::Model* (*load)(ksc::Kernel*, const ksc::MeshDataVertexAttribsAllocParams&, const char*);
        const char* logged;
    } cases[] = {
        {"FBX",
         [](ksc::Kernel* k, const ksc::MeshDataVertexAttribsAllocParams& p, const char* d) {
             return k->load_model_from_file_fbx(p, "a.fbx", d, nullptr);
         },
         "*** no 3D loader named FBX is loaded"},
        {"Assimp",
         [](ksc::Kernel* k, const ksc::MeshDataVertexAttribsAllocParams& p, const char* d) {
             return k->load_model_from_file_assimp_v2(p, "a.dae", d, nullptr, "");
         },
         "*** no 3D loader named Assimp is loaded"},
        {"model missing from the zip",
         [](ksc::Kernel* k, const ksc::MeshDataVertexAttribsAllocParams& p, const char* d) {
             return k->load_model_from_file_gltf_v2(p, (std::string(d) + "none.zip").c_str(), "a.gltf", d,
                                                    nullptr, nullptr);
         },
         "*** unable to extract model (a.gltf) from zip file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(nullptr, c.load(kernel, params, dir.c_str()));
        EXPECT_EQ(1, log.count(c.logged));
    }
    // A file that no loader reads: every loader is tried, the model goes.
    put("note.txt", "not a model");
    EXPECT_EQ(nullptr, load("note.txt"));
}

namespace {

// Encodes the buffer for a data URI. Three bytes are packed into 24 bits and read out as four
// digits of 6 bits. At the end, a missing second or third byte becomes '='. The single byte 0xFF
// gives the digits 63 and 48 and two pads: "/w==".
std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        // The step through uint8_t matters where char is signed: a byte of 0x80 or more would
        // otherwise be sign-extended, and its upper bits would spoil the bytes packed before it.
        uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 2]));
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[v >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[v & 63] : '=';
    }
    return out;
}

// A one-mesh glTF whose buffer is a data URI: positions (VEC3 floats), indices when given
// (unsigned shorts) and, for a skinned mesh, joints, weights, a skin of MAT4 inverse bind matrices
// and unused MAT2 byte and MAT3 short accessors (their columns padded to 4 bytes). `mat3_bytes`
// is the length of the MAT3 accessor's buffer view.
struct GltfPrimitive {
    // Three floats per vertex; the vertex count is the size divided by 3.
    std::vector<float> positions;
    // Left empty, the JSON gets no indices at all, and the vertices are used in the order they are
    // stored.
    std::vector<uint16_t> indices = {};
    // The glTF primitive mode: 4 is a list of triangles, 5 a strip, 6 a fan.
    int mode = 4;
    bool skinned = false;
    // A column of three shorts takes 6 bytes and is padded to 8, so a full matrix needs 3 x 8 =
    // 24. The 18 bytes used by one of the tests below are the size without padding, which must be
    // refused.
    int mat3_bytes = 24;
};

// Collects the buffer and the JSON pieces side by side and joins them at the end. Accessors are
// numbered in the order of the add calls: positions, then indices if there are any, then joints,
// weights, inverse bind matrices, MAT2 and MAT3. Tests that expect an accessor's number in the log
// depend on this order.
std::string gltf_with_data_uri(const GltfPrimitive& p) {
    kstest::Bytes bin;
    std::string views, accessors, attributes, extra;
    // Appends the bytes to the buffer with a view and an accessor of their own and returns the
    // index they share. The view's offset is taken from the buffer's size, so it has to be written
    // before the bytes go in.
    auto add = [&](const kstest::Bytes& bytes, const std::string& accessor) {
        // Each view is one flat object, so the number of opening braces so far is the index of the
        // next one. A nested object in a view would break this count.
        const int index = int(std::count(views.begin(), views.end(), '{'));
        views += std::string(views.empty() ? "" : ",") +
                 "{\"buffer\":0,\"byteOffset\":" + std::to_string(bin.size()) +
                 ",\"byteLength\":" + std::to_string(bytes.size()) + "}";
        accessors += std::string(accessors.empty() ? "" : ",") + "{\"bufferView\":" + std::to_string(index) +
                     "," + accessor + "}";
        bin += bytes;
        // Keeps the next view's offset a multiple of 4, which its floats need. The byte length
        // noted above leaves the padding out: three shorts are listed as 6 bytes and the next view
        // starts 8 further on.
        while (bin.size() % 4)
            bin += '\0';
        return index;
    };
    const size_t n = p.positions.size() / 3;
    kstest::Bytes positions;
    for (float f : p.positions)
        kstest::put_f32(positions, f);
    attributes = "\"POSITION\":" +
                 std::to_string(add(positions, "\"componentType\":5126,\"count\":" + std::to_string(n) +
                                                   ",\"type\":\"VEC3\""));
    std::string indices;
    if (!p.indices.empty()) {
        kstest::Bytes b;
        for (uint16_t i : p.indices)
            kstest::put_u16(b, i);
        indices =
            ",\"indices\":" +
            std::to_string(add(b, "\"componentType\":5123,\"count\":" + std::to_string(p.indices.size()) +
                                      ",\"type\":\"SCALAR\""));
    }
    if (p.skinned) {
        // Every vertex has joint 0 with weight 1, and its other three weights are 0, so the
        // weights add up to 1.
        kstest::Bytes joints(4 * n, '\0'), weights, matrices;
        for (size_t i = 0; i < n; ++i)
            for (float w : {1.0f, 0.0f, 0.0f, 0.0f})
                kstest::put_f32(weights, w);
        // Two identity matrices, one for each joint of the skin: in a 4 x 4 matrix the diagonal is
        // at 0, 5, 10 and 15, the multiples of 5.
        for (int m = 0; m < 2; ++m)
            for (int k = 0; k < 16; ++k)
                kstest::put_f32(matrices, k % 5 == 0 ? 1.0f : 0.0f);
        attributes += ",\"JOINTS_0\":" +
                      std::to_string(add(joints, "\"componentType\":5121,\"count\":" + std::to_string(n) +
                                                     ",\"type\":\"VEC4\""));
        attributes += ",\"WEIGHTS_0\":" +
                      std::to_string(add(weights, "\"componentType\":5126,\"count\":" + std::to_string(n) +
                                                      ",\"type\":\"VEC4\""));
        const int inverse = add(matrices, "\"componentType\":5126,\"count\":2,\"type\":\"MAT4\"");
        // Two columns of two bytes, each padded to 4, make 8 bytes. No attribute or skin refers to
        // this accessor or the next; they are there for the loader's size check.
        add(kstest::Bytes(8, '\1'), "\"componentType\":5121,\"count\":1,\"type\":\"MAT2\"");
        add(kstest::Bytes(size_t(p.mat3_bytes), '\0'),
            "\"componentType\":5123,\"count\":1,\"type\":\"MAT3\"");
        // The joints are nodes 1 and 2, which the JSON below contains in every case, with 2 as the
        // child of 1.
        extra = ",\"skins\":[{\"inverseBindMatrices\":" + std::to_string(inverse) + ",\"joints\":[1,2]}]";
    }
    // Must come after the last add, since the buffer's length and its base64 text are taken here
    // from the finished bytes. Node 0 places the mesh, and the scene lists nodes 0 and 1.
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],"
           "\"nodes\":[{\"mesh\":0" +
           std::string(p.skinned ? ",\"skin\":0" : "") + "},{\"children\":[2]},{}]," +
           "\"meshes\":[{\"primitives\":[{\"attributes\":{" + attributes + "}" + indices +
           ",\"mode\":" + std::to_string(p.mode) + "}]}],\"accessors\":[" + accessors +
           "],\"bufferViews\":[" + views + "],\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) +
           ",\"uri\":\"data:application/octet-stream;base64," + base64(bin) + "\"}]" + extra + "}";
}

// Five points in a zigzag: 0 and 2 and 4 below, 1 and 3 above.
const std::vector<float> kZigzag = {0, 0, 0, 1, 1, 0, 2, 0, 0, 3, 1, 0, 4, 0, 0};

} // namespace

// Strips and fans are rewritten as plain triangles. In a strip every second triangle has two
// corners swapped to keep its winding: points 0 to 4 give (0,1,2), (1,3,2), (2,3,4). In a fan the
// shared point goes last: (1,2,0), (2,3,0), (3,4,0).
TEST_F(ModelLoaderTest, GltfSkinnedStripAndFanPrimitivesGiveTriangles) {
    // The case with two corners left over has 5 vertices in a plain list: 5 / 3 gives one face,
    // and the last two vertices belong to none.
    struct Case {
        const char* what;
        GltfPrimitive primitive;
        int faces;
        std::vector<unsigned int> corners; // of the faces, in order
    } cases[] = {
        {"skinned list with matrix accessors",
         {{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}, {0, 1, 2, 2, 1, 3}, 4, true},
         2,
         {0, 1, 2, 2, 1, 3}},
        {"strip without indices", {kZigzag, {}, 5}, 3, {0, 1, 2, 1, 3, 2, 2, 3, 4}},
        {"strip with indices", {kZigzag, {4, 3, 2, 1}, 5}, 2, {4, 3, 2, 3, 1, 2}},
        {"fan with indices", {kZigzag, {0, 1, 2, 3, 4}, 6}, 3, {1, 2, 0, 2, 3, 0, 3, 4, 0}},
        {"fan without indices", {kZigzag, {}, 6}, 3, {1, 2, 0, 2, 3, 0, 3, 4, 0}},
        {"list of two corners past the last face", {kZigzag, {}, 4}, 1, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("prim.gltf", gltf_with_data_uri(c.primitive));
        LogCapture log;
        ksc::Model* model =
            kernel->load_model_from_file_gltf(params, "prim.gltf", dir.c_str(), nullptr, nullptr);
        ASSERT_TRUE(model != nullptr) << (log.lines().empty() ? "" : log.lines().back());
        ASSERT_EQ(1u, model->get_num_children());
        ksc::Mesh* mesh = mesh_at(model, 0);
        // Must hold before the loop below, which asks the mesh for as many faces as the case
        // names.
        ASSERT_EQ(c.faces, mesh->get_num_faces());
        std::vector<unsigned int> corners;
        for (int f = 0; f < c.faces; ++f) {
            unsigned int a, b, d;
            mesh->get_face_indexes(unsigned(f), &a, &b, &d);
            // Corners are compared as one flat list, so both the order of the faces and the order
            // within a face have to match.
            corners.insert(corners.end(), {a, b, d});
        }
        EXPECT_EQ(c.corners, corners);
        // The skin and the unused matrix accessors must pass without a complaint, not just without
        // stopping the load.
        EXPECT_EQ(0, log.count_containing("[error]"));
        model->release(nullptr);
    }
}

// A model no loader takes gives one error line naming the file and the reason of the loader its
// name's ending points to, or each loader's reason when none does.
TEST_F(ModelLoaderTest, RefusedModelFilesLogWhy) {
    const float inf = INFINITY;
    // JSON has no way to write NaN, but the positions travel as raw floats in the buffer, so the
    // value reaches the loader intact.
    GltfPrimitive nan_positions{{0, 0, 0, NAN, 0, 0, 0, 1, 0}};
    // Without indices the accessors are positions 0, joints 1, weights 2, inverse bind matrices 3,
    // MAT2 4 and MAT3 5, hence "accessor 5" in the expected text.
    GltfPrimitive short_mat3{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, 4, true, 18};
    // A GLB header of version 1 and nothing more: the magic number, the version, the total length
    // of 5 x 4 = 20 bytes, and two zero words.
    kstest::Bytes glb1;
    kstest::put_u32(glb1, 0x46546C67);
    kstest::put_u32(glb1, 1);
    kstest::put_u32(glb1, 20);
    kstest::put_u32(glb1, 0);
    kstest::put_u32(glb1, 0);
    // The same overlong material name as in the repeated-failure test: its chunks are well formed,
    // so the refusal comes from the library's own read.
    const std::string material = kstest::chunk(0xAFFF, kstest::chunk(0xA000, std::string(100, 'm') + '\0'));
    // A %s in the reason stands for the file's full path and may occur several times, as where
    // several loaders report. Some reasons are only a part of the line.
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason; // after "no 3D loader could read file <path>: "
    } cases[] = {
        {"v1.gltf", "{\"asset\":{\"version\":\"1.0\"},\"meshes\":{\"m\":{}}}",
         "[glTF] unable to load file %s - glTF 1.0 is not supported"},
        {"v1_buffer.gltf",
         "{\"asset\":{\"version\":\"1.1\"},\"buffers\":[{\"uri\":\"none.bin\",\"byteLength\":4}]}",
         "[glTF] unable to load file %s - glTF 1.0 is not supported"},
        {"v1.glb", glb1, "[glTF] unable to load file %s - glTF 1.0 is not supported"},
        {"nodeless.gltf", "{\"asset\":{\"version\":\"2.0\"}}",
         "[glTF] unable to load file %s - it has no nodes"},
        {"meshless.gltf", "{\"asset\":{\"version\":\"2.0\"},\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{}]}",
         "[glTF] unable to load file %s - no node places a mesh with vertex positions"},
        {"bad_array.gltf", "{\"asset\":{\"version\":\"2.0\"},\"nodes\":{\"mesh\":0}}",
         "[glTF] unable to load file %s - its \"nodes\" is not an array"},
        {"nan.gltf", gltf_with_data_uri(nan_positions),
         "[glTF] unable to load file %s - a vertex position is not a finite number"},
        {"short_mat3.gltf", gltf_with_data_uri(short_mat3), "accessor 5 reads past its buffer"},
        {"empty.3ds", "", "[lib3ds] unable to load file %s - cannot read it"},
        {"text.3ds", "not a 3DS file",
         "[lib3ds] unable to load file %s - it does not start with a 3DS main chunk"},
        {"cut.3ds", kstest::file_3ds_sample().substr(0, 40), "a chunk or array does not fit in the file"},
        {"unread.3ds", kstest::chunk(0x4D4D, kstest::chunk(0x3D3D, material)),
         "[lib3ds] unable to load file %s - lib3ds cannot read it"},
        {"nan.3ds", kstest::file_3ds({}, {{"bad", {{0, 0, 0}, {1, inf, 0}, {1, 1, 0}}, {{0, 1, 2}}, ""}}),
         "[lib3ds] unable to load file %s - a vertex position is not a finite number"},
        {"nan.stl", kstest::stl_file({{{0, 0, 1}, {{0, 0, 0}, {1, 0, -inf}, {1, 1, 0}}}}),
         "[STL] unable to load file %s - a vertex position is not a finite number"},
        {"nan.obj", "v 0 0 0\nv 1e999 0 0\nv 0 1 0\nf 1 2 3\n",
         "[ObjLoaderV1] unable to load file %s - a vertex position is not a finite number; [ObjLoaderV2] "
         "unable to "
         "load file %s - a vertex position is not a finite number"},
        {"absent.obj", "", // not written
         "[ObjLoaderV1] unable to load file %s - cannot open it; [ObjLoaderV2] failed to load / parse %s - "
         "cannot "
         "open it"},
        {"note.txt", "not a model",
         "[lib3ds] unable to load file %s - its name does not end in .3ds; [ObjLoaderV1] unable to load file "
         "%s - "
         "its name does not end in .obj; [ObjLoaderV2] unable to load file %s - its name does not end in "
         ".obj; [STL] "
         "unable to load file %s - its name does not end in .stl; [glTF] unable to parse file %s - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes by the name and not by empty bytes, because empty.3ds has to exist as a file of no
        // bytes.
        if (strncmp(c.name, "absent", 6) != 0) put(c.name, c.bytes);
        std::string reason = c.reason;
        // The search goes on at the start of the path just put in, so the path must not contain %s
        // itself.
        for (size_t at = reason.find("%s"); at != std::string::npos; at = reason.find("%s", at))
            reason.replace(at, 2, dir + c.name);
        LogCapture log;
        EXPECT_EQ(nullptr, load(c.name));
        // However many loaders were tried, their reasons must be gathered in a single error line.
        EXPECT_EQ(1, log.count_containing("[error]")) << (log.lines().empty() ? "" : log.lines().back());
        EXPECT_EQ(1, log.count("*** no 3D loader could read file " + dir + c.name + ": "))
            << log.lines().back();
        EXPECT_EQ(1, log.count(reason)) << log.lines().back();
        // A case whose expected text has no "; [" is one where a single loader answers, so the
        // logged line must not list a second one.
        if (!strstr(c.reason, "; [")) {
            EXPECT_EQ(0, log.count("; [")); // only the reason of the name's loader
        }
    }
}

// Points alone are a valid OBJ, so both OBJ loaders must return a model without children and warn,
// where a file they cannot read gives null.
TEST_F(ModelLoaderTest, ObjWithoutFacesLoadsEmptyWithAWarning) {
    put("points.obj", "v 0 0 0\nv 1 0 0\n");
    for (const char* loader : {"ObjLoaderV1", "ObjLoaderV2"}) {
        SCOPED_TRACE(loader);
        kernel->set_current_3d_obj_loader_name(loader);
        LogCapture log;
        ksc::Model* model = kernel->load_model_from_file_obj(params, "points.obj", dir.c_str(), nullptr);
        ASSERT_TRUE(model != nullptr);
        EXPECT_EQ(0u, model->get_num_children());
        EXPECT_EQ(1, log.count_containing(std::string("[warn ]\t[") + loader + "] file " + dir +
                                          "points.obj holds no geometry: the model is empty"))
            << (log.lines().empty() ? "" : log.lines().back());
        model->release(nullptr);
    }
    kernel->set_current_3d_obj_loader_name("ObjLoaderV1");
}

// A model file, or an OBJ's material library, that is a FIFO with no writer is refused at once and
// named, by every built-in loader.
TEST_F(ModelLoaderTest, FifosAreRefusedAtOnceByEveryLoader) {
    const std::string obj_with_fifo_library = "mtllib library.mtl\n" + kstest::obj_file();
    put("with_library.obj", obj_with_fifo_library);
    // Made once, since both cases with a library meet the same FIFO. The model file beside it is a
    // regular one.
    ASSERT_EQ(0, mkfifo((dir + "library.mtl").c_str(), 0600));
    struct Case {
        const char* loader; // OBJ loader to use, or null
        const char* file;
        const char* fifo; // the FIFO the load meets
    } cases[] = {
        {nullptr, "m.stl", "m.stl"},
        {"ObjLoaderV1", "m.obj", "m.obj"},
        {"ObjLoaderV2", "m.obj", "m.obj"},
        {"ObjLoaderV1", "with_library.obj", "library.mtl"},
        {"ObjLoaderV2", "with_library.obj", "library.mtl"},
        {nullptr, "m.gltf", "m.gltf"},
        {nullptr, "m.3ds", "m.3ds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.loader ? c.loader : "") + " " + c.file);
        const std::string fifo = dir + c.fifo;
        if (std::string(c.fifo) != "library.mtl") {
            // Made anew for each case and removed at its end, because m.obj is used by two cases
            // and mkfifo fails on a path that exists.
            ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        }
        // A null name leaves the kernel's current choice as it is; the cases without one load
        // other formats.
        if (c.loader) kernel->set_current_3d_obj_loader_name(c.loader);
        LogCapture log;
        // The load and the release both happen inside the timed call, and only a bool comes out,
        // so no model pointer has to outlive it.
        const kstest::TimedCall call = kstest::call_within_a_second(fifo, [&] {
            ksc::Model* model = load(c.file);
            if (model) model->release(nullptr);
            return model != nullptr;
        });
        // The result is looked at only after this, since a call that did not finish has none to
        // offer.
        ASSERT_TRUE(call.finished);
        EXPECT_TRUE(log.contains(fifo + " is a FIFO"));
        // For a library only the log line is required. Whether the OBJ itself still loads without
        // its materials is not checked here.
        if (std::string(c.fifo) != "library.mtl") {
            EXPECT_FALSE(call.result);
            unlink(fifo.c_str());
        }
    }
}
