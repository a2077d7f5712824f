#include "ksc_kernel.h"
#include "ksc_material.h"
#include "ksc_mesh.h"
#include "ksc_mesh_data.h"
#include "ksc_model.h"
#include "ksc_plugin_mgr.h"
#include "ksc_scene.h"

#include "kstest.h"
#include "kstest_file_kinds.h"
#include "kstest_log.h"
#include "kstest_models.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using kstest::LogCapture;

void write(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

ksc::Mesh* mesh_at(ksc::Model* model, unsigned int i) {
    return static_cast<ksc::Mesh*>(model->get_child(i));
}

void expect_vec(const ksc::vec4& v, float x, float y, float z, float w) {
    EXPECT_FLOAT_EQ(x, v.x);
    EXPECT_FLOAT_EQ(y, v.y);
    EXPECT_FLOAT_EQ(z, v.z);
    EXPECT_FLOAT_EQ(w, v.w);
}

// Every test runs with the kernel started, so that its five built-in loaders are there.
class ModelLoaderTest : public testing::Test {
protected:
    void SetUp() override {
        kernel->start();
        dir = tmp.path() + "/";
    }
    void TearDown() override {
        kernel->stop();
        kernel->unload_all_plugins();
    }
    void put(const std::string& name, const std::string& bytes) { write(dir + name, bytes); }
    ksc::Model* load(const char* file) { return kernel->load_model_from_file(params, file, dir.c_str(), dir.c_str()); }

    ksc::Kernel* kernel = ksc::Kernel::get();
    ksc::MeshDataVertexAttribsAllocParams params;
    kstest::TempDir tmp;
    std::string dir;
};

} // namespace

TEST_F(ModelLoaderTest, StlGivesOneUnindexedMeshTurnedToYUp) {
    put("square.STL", kstest::stl_file(kstest::stl_square()));
    ksc::Model* model = kernel->load_model_from_file_stl(params, "square.STL", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    ksc::Mesh* mesh = mesh_at(model, 0);
    EXPECT_EQ(6, mesh->get_num_vertices());
    EXPECT_EQ(0, mesh->get_num_faces());
    expect_vec(mesh->get_vertex_position(0), 1, -3, 2, 1);
    for (unsigned int v = 0; v < 3; ++v) {
        expect_vec(mesh->get_vertex_normal(v), 0, -1, 0, 0);
        expect_vec(mesh->get_vertex_color(v), 1, 1, 1, 1);
    }
    EXPECT_EQ(0u, model->get_num_materials());
    model->release(nullptr);

    // No triangles: nothing built, still a success.
    put("empty.stl", kstest::stl_file({}));
    ksc::Model* empty = kernel->load_model_from_file_stl(params, "empty.stl", dir.c_str(), nullptr);
    ASSERT_TRUE(empty != nullptr);
    EXPECT_EQ(0u, empty->get_num_children());
    empty->release(nullptr);
}

TEST_F(ModelLoaderTest, BrokenStlFilesFailWithALogLine) {
    std::string cut = kstest::stl_file(kstest::stl_square());
    cut.resize(cut.size() - 10);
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
        if (!c.bytes.empty()) put(c.name, c.bytes);
        LogCapture log;
        EXPECT_EQ(nullptr, kernel->load_model_from_file_stl(params, c.name, dir.c_str(), nullptr)) << c.name;
        EXPECT_EQ(1, log.count_containing("[error]")) << c.name;
        EXPECT_EQ(1, log.count(c.logged)) << c.name;
    }
}

TEST_F(ModelLoaderTest, ObjGivesOneMeshPerGroupWithItsMaterialAndFansItsFaces) {
    put("two.obj", kstest::obj_file());
    put("two.mtl", kstest::mtl_file());
    LogCapture log;
    ksc::Model* model = load("two.obj"); // the generic load: the first OBJ loader reads it
    ASSERT_TRUE(model != nullptr);
    EXPECT_EQ(1, log.count("[ObjLoaderV1] # of faces: 2"));
    EXPECT_EQ(1, log.count("[ObjLoaderV1] # of materials: 3")); // the default one included
    ASSERT_EQ(2u, model->get_num_children());
    ASSERT_EQ(2u, model->get_num_materials());
    ksc::Mesh* quad = mesh_at(model, 0);
    ksc::Mesh* five = mesh_at(model, 1);
    EXPECT_STREQ("obj_group_red_0", quad->get_name());
    EXPECT_STREQ("obj_group_blue_1", five->get_name());
    EXPECT_EQ(6, quad->get_num_vertices());
    EXPECT_EQ(2, quad->get_num_faces());
    EXPECT_EQ(9, five->get_num_vertices());
    EXPECT_EQ(3, five->get_num_faces());
    // Corners 1 2 3 5 4 fan into (1,2,3), (1,3,5), (1,5,4).
    const float fan[9][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0.5f, 1.5f}, {0, 0}, {0.5f, 1.5f}, {0, 1}};
    for (unsigned int v = 0; v < 9; ++v) {
        expect_vec(five->get_vertex_position(v), fan[v][0], fan[v][1], 0, 1);
        expect_vec(five->get_vertex_normal(v), 0, 0, 1, 0);
    }
    expect_vec(five->get_vertex_uv(5, 0), 0.5f, 1, 0, 1); // v is not flipped
    unsigned int a, b, c;
    five->get_face_indexes(2, &a, &b, &c);
    EXPECT_EQ(6u, a);
    EXPECT_EQ(8u, c);

    ksc::Material* red = model->get_material_by_name("red");
    ksc::Material* blue = model->get_material_by_name("blue");
    ASSERT_TRUE(red && blue);
    expect_vec(red->get_diffuse(), 1, 0, 0, 1);
    EXPECT_FLOAT_EQ(64.0f, red->get_shininess());
    ASSERT_EQ(1u, red->async_loading_get_num_texture_filenames());
    EXPECT_STREQ("red.png", red->async_loading_get_texture_filename(0));
    expect_vec(blue->get_specular(), 0.5f, 0.5f, 0.5f, 1);
    EXPECT_FLOAT_EQ(0.5f, blue->get_opacity());
    EXPECT_EQ(1u, quad->get_num_materials());
    EXPECT_EQ(red, quad->get_material(red->get_id()));
    model->release(nullptr);
}

// The reader's documented quirks, each on a small file of its own.
TEST_F(ModelLoaderTest, ObjReaderQuirks) {
    struct Case {
        const char* what;
        std::string obj;
        std::string mtl;
        void (*check)(ksc::Model* model, const LogCapture& log);
    };
    const std::string square = "v 5 6 7\nv 1 0 0\nv 1 1 0\n";
    const Case cases[] = {
        {"index 0, negative and too large take the first position", square + "f 0 -1 9\n", "",
         [](ksc::Model* m, const LogCapture& log) {
             ksc::Mesh* mesh = mesh_at(m, 0);
             for (unsigned int v = 0; v < 3; ++v)
                 expect_vec(mesh->get_vertex_position(v), 5, 6, 7, 1);
             EXPECT_EQ(1, log.count("3 face corners name a missing vertex"));
         }},
        {"two corners give one triangle ending at the first position", square + "f 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
             ksc::Mesh* mesh = mesh_at(m, 0);
             EXPECT_EQ(1, mesh->get_num_faces());
             expect_vec(mesh->get_vertex_position(2), 5, 6, 7, 1);
         }},
        {"faces before any group take the default group and material", square + "f 1 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
             EXPECT_STREQ("obj_default_group", mesh_at(m, 0)->get_name());
             ASSERT_EQ(1u, m->get_num_materials());
             EXPECT_STREQ("KSC_obj_default_material", m->get_material_by_name("KSC_obj_default_material")->get_name());
         }},
        {"group names count g and usemtl statements",
         square + "g a\nusemtl q1\ng b\nusemtl q2\nf 1 2 3\ng\nf 1 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
             ASSERT_EQ(2u, m->get_num_children());
             EXPECT_STREQ("obj_group_q2_3", mesh_at(m, 0)->get_name());
             EXPECT_STREQ("obj_group_4", mesh_at(m, 1)->get_name());
         }},
        {"g after usemtl takes the first material, not the last one named",
         square + "usemtl q3\nusemtl q4\nf 1 2 3\ng plain\nf 1 2 3\n", "",
         [](ksc::Model* m, const LogCapture&) {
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
             expect_vec(q->get_specular(), 0.2f, 0.2f, 0.2f, 1);
             EXPECT_FLOAT_EQ(0.25f, q->get_opacity());
             EXPECT_FLOAT_EQ(1.0f, q->get_shininess());
         }},
        {"Ns 1000 is 128 and a texture outside the folder is refused",
         "mtllib q.mtl\n" + square + "usemtl q6\nf 1 2 3\n", "newmtl q6\nNs 1000\nmap_Kd ../secret.png\n",
         [](ksc::Model* m, const LogCapture& log) {
             ksc::Material* q = m->get_material_by_name("q6");
             ASSERT_TRUE(q != nullptr);
             EXPECT_FLOAT_EQ(128.0f, q->get_shininess());
             EXPECT_EQ(0u, q->async_loading_get_num_texture_filenames());
             EXPECT_EQ(1, log.count("outside the model's folder"));
         }},
        {"a library outside the folder is not read", "mtllib /etc/q.mtl\n" + square + "f 1 2 3\n", "",
         [](ksc::Model*, const LogCapture& log) { EXPECT_EQ(1, log.count("outside the model's folder")); }},
        {"the face count counts statements, quads make two triangles each",
         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n" + std::string("f 1 2 3 4\nf 1 2 3 4\nf 1 2 3 4\n"), "",
         [](ksc::Model* m, const LogCapture& log) {
             EXPECT_EQ(1, log.count("# of faces: 3"));
             EXPECT_EQ(6, mesh_at(m, 0)->get_num_faces());
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "q" + std::to_string(n++) + ".OBJ";
        put(name, c.obj);
        if (!c.mtl.empty()) put("q.mtl", c.mtl);
        LogCapture log;
        ksc::Model* model = kernel->load_model_from_file_obj(params, name.c_str(), dir.c_str(), nullptr);
        ASSERT_TRUE(model != nullptr);
        c.check(model, log);
        model->release(nullptr);
    }
    put(".obj", "v 0 0 0\nf 1 1 1\n");
    EXPECT_EQ(nullptr, kernel->load_model_from_file_obj(params, ".obj", dir.c_str(), nullptr));
}

TEST_F(ModelLoaderTest, ObjOnTheParsingLibraryGivesMaterialsPerFaceAndDropsBadFaces) {
    kernel->set_current_3d_obj_loader_name("ObjLoaderV2");
    put("v2.obj", "mtllib v2.mtl\n" + kstest::obj_file().substr(kstest::obj_file().find("v 0 0 0")));
    put("v2.mtl", "newmtl v2_red\nKd 1 0 0\nmap_Kd ../up.png\nnewmtl v2_blue\nKd 0 0 1\nTf 0.5 0.5 0.5\n");
    std::string obj = kstest::read_file(dir + "v2.obj");
    for (const char* from : {"red", "blue"}) // the fixture's names, made unique to this test
        obj.replace(obj.find(std::string("usemtl ") + from), 7 + strlen(from), std::string("usemtl v2_") + from);
    put("v2.obj", obj);
    LogCapture log;
    ksc::Model* model = kernel->load_model_from_file_obj(params, "v2.obj", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children()); // one shape: the whole file
    ksc::Mesh* mesh = mesh_at(model, 0);
    EXPECT_EQ(5, mesh->get_num_faces()); // the quad as two triangles, the five corners as three
    EXPECT_EQ(15, mesh->get_num_vertices());
    ksc::Material* red = model->get_material_by_name("v2_red");
    ksc::Material* blue = model->get_material_by_name("v2_blue");
    ASSERT_TRUE(red && blue);
    EXPECT_EQ(2u, mesh->get_num_materials());
    expect_vec(mesh->get_vertex_uv(0, 0), 0, 0, 1, 1); // third component 1
    EXPECT_FLOAT_EQ(0.5f, blue->get_opacity()); // from the transmittance
    EXPECT_EQ(0u, red->async_loading_get_num_texture_filenames());
    EXPECT_EQ(1, log.count("outside the model's folder"));
    model->release(nullptr);

    // Indices past the lists: those faces go, with a line saying so; the rest is built.
    put("bad.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf 1 2 3\nf 1 2 9\nf 1//1 2//1 3//4\n");
    log.clear();
    model = kernel->load_model_from_file_obj(params, "bad.obj", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    EXPECT_EQ(1, mesh_at(model, 0)->get_num_faces());
    EXPECT_EQ(1, log.count("2 faces with a missing vertex, normal or texture coordinate dropped"));
    model->release(nullptr);

    kernel->set_current_3d_obj_loader_name("no such loader");
    EXPECT_EQ(nullptr, kernel->load_model_from_file_obj(params, "bad.obj", dir.c_str(), nullptr));
    kernel->set_current_3d_obj_loader_name("ObjLoaderV1");
}

TEST_F(ModelLoaderTest, GltfWithItsBufferFileBuildsPlacedMeshesAndNamesTextures) {
    const std::string bin = kstest::gltf_triangle_bin();
    put("tri.bin", bin);
    put("tri.gltf", kstest::gltf_triangle_json("tri.bin", bin.size()));
    ksc::Model* model = kernel->load_model_from_file_gltf(params, "tri.gltf", dir.c_str(), nullptr, nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    ksc::Mesh* mesh = mesh_at(model, 0);
    EXPECT_EQ(3, mesh->get_num_vertices());
    EXPECT_EQ(1, mesh->get_num_faces());
    expect_vec(mesh->get_vertex_position(1), 1, 0, 0, 1);
    expect_vec(mesh->get_vertex_uv(2, 0), 0.25f, -0.75f, 0, 1);
    expect_vec(mesh->get_vertex_color(0), 1, 1, 1, 1);
    EXPECT_FLOAT_EQ(2.0f, mesh->get_transform().m[13]); // the node's translation
    ksc::Material* material = model->get_material_by_name("gltf_mat");
    ASSERT_TRUE(material != nullptr);
    ASSERT_EQ(1u, material->async_loading_get_num_texture_filenames());
    EXPECT_STREQ("base.png", material->async_loading_get_texture_filename(0));
    EXPECT_EQ(1u, mesh->get_num_materials());
    model->release(nullptr);
}

TEST_F(ModelLoaderTest, GltfFromMemoryAsGlbAndWithItsBufferFromAZip) {
    std::string glb = kstest::glb_triangle();
    ksc::Model* model = kernel->load_model_from_memory_gltf_v1(params, &glb[0], unsigned(glb.size()), dir.c_str(),
                                                               nullptr, nullptr, nullptr, 0, nullptr);
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(1u, model->get_num_children());
    EXPECT_EQ(1, mesh_at(model, 0)->get_num_faces());
    model->release(nullptr);

    // The archive holds the model folder "m/" with the JSON and its buffer.
    const std::string bin = kstest::gltf_triangle_bin();
    std::string json = kstest::gltf_triangle_json("tri.bin", bin.size());
    std::string zip = kstest::stored_zip({{"m/tri.gltf", json}, {"m/tri.bin", bin}});
    put("models.zip", zip);
    const std::string zip_path = dir + "models.zip";
    model = kernel->load_model_from_file_gltf_v2(params, zip_path.c_str(), "m/tri.gltf", "m/", nullptr, nullptr);
    ASSERT_TRUE(model != nullptr);
    EXPECT_EQ(1u, model->get_num_children());
    model->release(nullptr);
    // The same archive held in memory.
    model = kernel->load_model_from_memory_gltf_v1(params, &json[0], unsigned(json.size()), "m/", nullptr, nullptr,
                                                   reinterpret_cast<unsigned char*>(&zip[0]), unsigned(zip.size()), "");
    ASSERT_TRUE(model != nullptr);
    EXPECT_EQ(1u, model->get_num_children());
    model->release(nullptr);
    // Without the archive the JSON has no buffer to read.
    LogCapture log;
    EXPECT_EQ(nullptr, kernel->load_model_from_memory_gltf_v1(params, &json[0], unsigned(json.size()), "m/", nullptr,
                                                              nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(1, log.count_containing("[error]\t[glTF] unable to parse memory"));
}

TEST_F(ModelLoaderTest, BrokenGltfFilesFailWithALogLine) {
    const std::string bin = kstest::gltf_triangle_bin();
    put("tri.bin", bin);
    const std::string cycle = kstest::gltf_triangle_json("tri.bin", bin.size());
    struct Case {
        const char* what;
        std::string json;
        const char* logged;
    } cases[] = {
        {"positions past the buffer", kstest::gltf_triangle_json("tri.bin", bin.size(), 100), "reads past its buffer"},
        {"attribute counts differ", kstest::gltf_triangle_json("tri.bin", bin.size(), 2), "has 3 elements, not 2"},
        {"buffer outside the folder", kstest::gltf_triangle_json("../tri.bin", bin.size()),
         "../tri.bin is outside the model's folder"},
        {"absolute buffer path", kstest::gltf_triangle_json("/etc/passwd", bin.size()), "outside the model's folder"},
        {"node cycle",
         std::string(cycle).replace(cycle.find("\"nodes\":[{\"mesh\":0,"), strlen("\"nodes\":[{\"mesh\":0,"),
                                    "\"nodes\":[{\"children\":[1]},{\"children\":[0]},{\"mesh\":0,"),
         "its own ancestor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("bad.gltf", c.json);
        LogCapture log;
        EXPECT_EQ(nullptr, kernel->load_model_from_file_gltf(params, "bad.gltf", dir.c_str(), nullptr, nullptr));
        EXPECT_EQ(1, log.count(c.logged));
        EXPECT_GE(log.count_containing("[error]"), 1);
    }
    // Indices past the vertices.
    std::string indices = bin;
    indices[64] = 7;
    put("idx.bin", indices);
    put("idx.gltf", kstest::gltf_triangle_json("idx.bin", bin.size()));
    LogCapture log;
    EXPECT_EQ(nullptr, kernel->load_model_from_file_gltf(params, "idx.gltf", dir.c_str(), nullptr, nullptr));
    EXPECT_EQ(1, log.count("index 2 is past the 3 vertices"));
}

TEST_F(ModelLoaderTest, ThreeDsGivesMaterialsAndMeshesTurnedToYUp) {
    put("sample.3DS", kstest::file_3ds_sample());
    ksc::Model* model = load("sample.3DS");
    ASSERT_TRUE(model != nullptr);
    ASSERT_EQ(2u, model->get_num_children());
    ASSERT_EQ(2u, model->get_num_materials());
    const bool tri_first = std::string("tri") == mesh_at(model, 0)->get_name();
    ksc::Mesh* tri = mesh_at(model, tri_first ? 0 : 1);
    ksc::Mesh* quad = mesh_at(model, tri_first ? 1 : 0);
    EXPECT_STREQ("tri", tri->get_name());
    EXPECT_EQ(3, tri->get_num_vertices());
    EXPECT_EQ(1, tri->get_num_faces());
    EXPECT_EQ(4, quad->get_num_vertices());
    EXPECT_EQ(2, quad->get_num_faces());
    expect_vec(tri->get_vertex_position(0), 1, 3, -2, 1); // (x, y, z) -> (x, z, -y)
    expect_vec(quad->get_vertex_normal(0), 0, 1, 0, 0);  // +z of the file is up
    ksc::Material* red = model->get_material_by_name("m3_red");
    ASSERT_TRUE(red != nullptr);
    expect_vec(red->get_diffuse(), 1, 0, 0, 1);
    EXPECT_NEAR(64.0f, red->get_shininess(), 0.01f); // 2^(10 x 0.5 + 1)
    ASSERT_EQ(1u, red->async_loading_get_num_texture_filenames());
    EXPECT_STREQ("red.png", red->async_loading_get_texture_filename(0));
    EXPECT_TRUE(tri->get_material(red->get_id()) != nullptr);
    // Faces without material take the first one of the file's list.
    ksc::Material* green = model->get_material_by_name("m3_green");
    ASSERT_TRUE(green != nullptr);
    EXPECT_EQ(1u, quad->get_num_materials());
    EXPECT_TRUE(quad->get_material(red->get_id()) || quad->get_material(green->get_id()));
    model->release(nullptr);

    // A scene load also gives the model to the scene.
    ksc::Scene scene;
    EXPECT_EQ(1, kernel->load_scene_from_file_lib3ds_v1(&scene, "sample.3DS", dir.c_str(), nullptr));
    ASSERT_EQ(1u, scene.model_get_num());
    EXPECT_EQ(2u, scene.model_get_by_index(0)->get_num_children());
}

TEST_F(ModelLoaderTest, ThreeDsFacesWithAMissingVertexAreDropped) {
    put("bad.3ds", kstest::file_3ds({}, {{"bad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, {{0, 1, 2}, {0, 1, 40000}}, ""}}));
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
    for (int i = 0; i < 200; ++i) {
        LogCapture log;
        EXPECT_EQ(nullptr, kernel->load_model_from_file_lib3ds(params, "broken.3ds", dir.c_str(), nullptr));
    }
    ksc::Model* model = kernel->load_model_from_file_lib3ds(params, "sample.3ds", dir.c_str(), nullptr);
    ASSERT_TRUE(model != nullptr);
    EXPECT_EQ(2u, model->get_num_children());
    model->release(nullptr);
}

TEST_F(ModelLoaderTest, OutsideLoadersAndUnreadableFilesGiveNullWithALine) {
    struct Case {
        const char* what;
        ksc::Model* (*load)(ksc::Kernel*, const ksc::MeshDataVertexAttribsAllocParams&, const char*);
        const char* logged;
    } cases[] = {
        {"FBX", [](ksc::Kernel* k, const ksc::MeshDataVertexAttribsAllocParams& p,
                   const char* d) { return k->load_model_from_file_fbx(p, "a.fbx", d, nullptr); },
         "*** no 3D loader named FBX is loaded"},
        {"Assimp", [](ksc::Kernel* k, const ksc::MeshDataVertexAttribsAllocParams& p,
                      const char* d) { return k->load_model_from_file_assimp_v2(p, "a.dae", d, nullptr, ""); },
         "*** no 3D loader named Assimp is loaded"},
        {"model missing from the zip", [](ksc::Kernel* k, const ksc::MeshDataVertexAttribsAllocParams& p,
                                          const char* d) {
             return k->load_model_from_file_gltf_v2(p, (std::string(d) + "none.zip").c_str(), "a.gltf", d, nullptr,
                                                    nullptr);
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

// A model file, or an OBJ's material library, that is a FIFO with no writer is refused at once and
// named, by every built-in loader.
TEST_F(ModelLoaderTest, FifosAreRefusedAtOnceByEveryLoader) {
    const std::string obj_with_fifo_library = "mtllib library.mtl\n" + kstest::obj_file();
    put("with_library.obj", obj_with_fifo_library);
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
        if (std::string(c.fifo) != "library.mtl") ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
        if (c.loader) kernel->set_current_3d_obj_loader_name(c.loader);
        LogCapture log;
        const kstest::TimedCall call = kstest::call_within_a_second(fifo, [&] {
            ksc::Model* model = load(c.file);
            if (model) model->release(nullptr);
            return model != nullptr;
        });
        ASSERT_TRUE(call.finished);
        EXPECT_TRUE(log.contains(fifo + " is a FIFO"));
        if (std::string(c.fifo) != "library.mtl") {
            EXPECT_FALSE(call.result);
            unlink(fifo.c_str());
        }
    }
}
