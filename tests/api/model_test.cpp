// kz_model on a real window: models by loader kind from disk (OBJ, STL, 3DS, glTF), their pending textures
// loaded one by one, ids of other kinds refused, texture names that would leave the model's folder refused
// with a line, glTF with its buffer file out of zip archives, 3DS scene files with their first camera,
// and the listing up to its end marker.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_model.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node.h"

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "kernel/ksc_kernel.h"
#include "objects/ksc_material.h"

#include "kstest_models.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

class ModelApiTest : public kstest::ApiTest {
protected:
    // The core kernel brings the model loaders and the image codecs.
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_EQ(1, ksc::Kernel::get()->start());
        write("square.stl", kstest::stl_file(kstest::stl_square()));
        write("two.obj", kstest::obj_file());
        write("two.mtl", kstest::mtl_file());
        write("sample.3ds", kstest::file_3ds_sample());
        const kstest::Bytes bin = kstest::gltf_triangle_bin();
        write("tri.gltf", kstest::gltf_triangle_json("tri.bin", bin.size()));
        write("tri.bin", bin);
        ksc::Image red;
        ASSERT_EQ(1, red.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true));
        ksc::ImageCodecStb png;
        ASSERT_TRUE(png.save_image_to_file(&red, dir.file("red.png").c_str(), "png", ""));
        ASSERT_TRUE(run("D = '" + dir.path() + "/'")) << error;
    }
    void TearDown() override {
        ApiTest::TearDown();
        ksc::Kernel::get()->stop();
    }
    void write(const std::string& name, const kstest::Bytes& bytes) {
        std::ofstream(dir.file(name), std::ios::binary) << bytes;
    }
    int node_type(long long id) {
        ksl::SceneNode* node = window->fetch_scene_node_from_cache(static_cast<int>(id));
        return node ? node->get_type() : -1;
    }
    kstest::TempDir dir;
};

TEST_F(ModelApiTest, ListingStopsAtItsMarker) {
    const std::vector<std::string> names = kstest::module_listing(log, "model");
    ASSERT_EQ(16u, names.size());
    EXPECT_EQ("kz_model.create_from_file", names.front());
    EXPECT_EQ("kz_model.load_texture_next", names.back());
    EXPECT_EQ(1, integer_of("return kz_model.set_current_3d_obj_loader and 1 or 0"));
}

TEST_F(ModelApiTest, EachKindLoadsFromDiskAndGltfFromAnArchive) {
    const char* const loads[] = {
        "kz_model.create_from_file_loader_obj('two.obj', D, '')",
        "kz_model.create_from_file_loader_stl('square.stl', D, '')",
        "kz_model.create_from_file_loader_3ds('sample.3ds', D, '')",
        "kz_model.create_from_file_loader_gltf('tri.gltf', D, '', '')",
        "kz_model.create_from_file('square.stl', D, '')",
    };
    for (const char* load : loads) {
        const long long id = integer_of(std::string("return ") + load);
        EXPECT_GT(id, 0) << load;
        EXPECT_EQ(ksl::SCENE_NODE_TYPE_MODEL, node_type(id)) << load;
    }
    EXPECT_EQ(0, integer_of("return kz_model.create_from_file_loader_stl('none.stl', D, '')"));
    EXPECT_EQ(0,
              integer_of(
                  "return kz_model.create_from_zip_file_loader_stl"
                  " and 1 or kz_model.create_from_zip_file_loader_gltf(D .. 'models.zip', 'x', '', '', '')"));
    const struct {
        const char* loader;
        const char* extension;
        long long takes;
    } extensions[] = {
        {"ObjLoaderV1", ".OBJ", 1}, {"ObjLoaderV2", ".obj", 1}, {"lib3ds", ".3Ds", 1},
        {"ObjLoaderV1", ".3ds", 0}, {"STL", ".stl", 0},         {"glTF", ".gltf", 0},
        {"none", ".obj", 0},
    };
    for (const auto& e : extensions)
        EXPECT_EQ(e.takes, integer_of(std::string("return kz_model.is_extension_supported('") + e.loader +
                                      "', '" + e.extension + "')"))
            << e.loader << " " << e.extension;
}

TEST_F(ModelApiTest, TexturesLoadOneByOneAndNonModelsAreRefused) {
    ASSERT_GT(integer_of("M = kz_model.create_from_file_loader_obj('two.obj', D, '')\nreturn M"), 0);
    EXPECT_EQ(1, integer_of("return kz_model.load_textures_reset_counters(M)"));
    EXPECT_EQ(0, integer_of("return kz_model.load_texture_next(M, D)"));
    EXPECT_TRUE(log.contains("red.png) loaded ok"));
    EXPECT_EQ(0, integer_of("return kz_model.load_texture_next(M, D)"));
    // A camera, a mesh and nothing are no models.
    for (const char* other :
         {"kz_camera.create_persp(60, 1, 1, 10)", "kz_mesh.create_box(1, 1, 1, 1, 1, 1)", "-3"}) {
        const long long id = integer_of(std::string("return ") + other);
        EXPECT_EQ(0, ksl_model_load_textures_reset_counters(0, static_cast<int>(id), nullptr)) << other;
        EXPECT_EQ(0, ksl_model_load_textures(0, static_cast<int>(id), nullptr, false, nullptr)) << other;
        EXPECT_EQ(0, ksl_model_init_subsets(0, static_cast<int>(id))) << other;
    }
}

TEST_F(ModelApiTest, TextureNamesThatLeaveTheFolderAreRefused) {
    write("up.mtl", "newmtl red\nKd 1 0 0\nmap_Kd ../red.png\n");
    std::string obj = kstest::obj_file();
    obj.replace(obj.find("two.mtl"), 7, "up.mtl");
    write("up.obj", obj);
    ASSERT_GT(integer_of("M = kz_model.create_from_file_loader_obj('up.obj', D, '')\nreturn M"), 0);
    EXPECT_EQ(0, integer_of("return kz_model.load_textures(M, D .. 'sub/')"));
    EXPECT_TRUE(log.contains("../red.png")) << "the loader names the path it did not take";
    // Names that reach the materials from any loader are held to the folder too.
    ksc::Material material;
    for (const char* name : {"../red.png", "/etc/red.png", "sub/../../red.png"}) {
        log.clear();
        ASSERT_TRUE(material.async_loading_add_texture_filename(name));
        EXPECT_EQ(0, material.async_loading_process_all_texture_filenames(window->get_renderer(),
                                                                          (dir.path() + "/sub/").c_str(),
                                                                          ksc::PIXEL_FORMAT_RGBA_U8, false))
            << name;
        EXPECT_TRUE(log.contains(std::string("texture name ") + name + " leaves the model's folder: refused"))
            << name;
    }
}

} // namespace

namespace {

// Scene files: the 3DS sample (no camera records) gives a model node and camera 0; a missing file
// and the FBX kind, whose loader plug-in is absent, give 0 and 0.
TEST_F(ModelApiTest, SceneFilesGiveTheirModelAndCamera) {
    const std::vector<double> ids =
        numbers_of("return kz_model.create_from_file_loader_3ds_v3(D .. 'sample.3ds', '', '')");
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(ksl::SCENE_NODE_TYPE_MODEL, node_type(static_cast<long long>(ids[0])));
    EXPECT_EQ(0, ids[1]);
    EXPECT_EQ((std::vector<double>{0, 0}),
              numbers_of("return kz_model.create_from_file_loader_3ds_v3(D .. 'none.3ds', '', '')"));
    EXPECT_EQ((std::vector<double>{0, 0}),
              numbers_of("return kz_model.create_from_file_loader_fbx_v3(D .. 'sample.3ds', '', '')"));
    EXPECT_EQ((std::vector<double>{0, 0}),
              numbers_of("return kz_model.create_from_file_loader_3ds_v3(nil, 1, {})"));
    int model = -5, camera = -5;
    EXPECT_EQ(1, ksl_scene_load_from_file_v1(0, &model, &camera, dir.file("sample.3ds").c_str(), "", "", 2));
    EXPECT_EQ(-5, model) << "other kinds load nothing";
    EXPECT_EQ(0, ksl_scene_load_from_file_v1(7, &model, &camera, dir.file("sample.3ds").c_str(), "", "", 1));
}

} // namespace

namespace {

// A glTF and its buffer file as entries of an archive: from a zip file named by the script, from the
// demo's archive held as a file on disk ("" and "::zip::" name it) and held in memory.
TEST_F(ModelApiTest, GltfWithItsBufferFileLoadsFromAZipOnDisk) {
    const kstest::Bytes bin = kstest::gltf_triangle_bin();
    const kstest::Bytes zip = kstest::stored_zip(
        {{"models/tri.gltf", kstest::gltf_triangle_json("tri.bin", bin.size())}, {"models/tri.bin", bin}});
    write("models.zip", zip);
    const char* const loads[] = {
        "kz_model.create_from_zip_file_loader_gltf(D .. 'models.zip', 'tri.gltf', 'models/', '', '')",
        "kz_model.create_from_zip_file_loader_gltf('', 'tri.gltf', 'models/', '', '')",
        "kz_model.create_from_zip_file_loader_gltf('::zip::', 'tri.gltf', 'models/', '', '')",
    };
    auto expect_loads = [&](const char* where) {
        for (const char* load : loads) {
            const long long id = integer_of(std::string("return ") + load);
            EXPECT_EQ(ksl::SCENE_NODE_TYPE_MODEL, node_type(id)) << where << ": " << load;
        }
    };
    EXPECT_GT(integer_of(std::string("return ") + loads[0]), 0) << "no demo archive";
    core->set_main_scene_zip_filename(dir.file("models.zip").c_str());
    expect_loads("demo archive as a file");
    core->set_main_scene_zip_filename("");
    std::string held = zip;
    core->set_main_scene_zip_buffer(reinterpret_cast<unsigned char*>(&held[0]),
                                    static_cast<unsigned>(held.size()));
    expect_loads("demo archive in memory");
    core->set_main_scene_zip_buffer(nullptr, 0);
    // The buffer file missing from the archive: no model.
    write("nobin.zip",
          kstest::stored_zip({{"models/tri.gltf", kstest::gltf_triangle_json("tri.bin", bin.size())}}));
    EXPECT_EQ(0, integer_of("return kz_model.create_from_zip_file_loader_gltf(D .. 'nobin.zip', 'tri.gltf', "
                            "'models/', '', '')"));
}

// The textures a model names, read as entries under a folder of an archive: a zip file the script
// names, and the demo's archive ("" and "::zip::") held as its file on disk or in memory.
TEST_F(ModelApiTest, TexturesLoadFromAFolderOfEachArchive) {
    const kstest::Bytes zip = kstest::stored_zip({{"tex/red.png", kstest::read_file(dir.file("red.png"))}});
    write("textures.zip", zip);
    std::string held = zip;
    struct Case {
        const char* where;
        const char* zip_argument;
        std::string demo_file;
        bool demo_in_memory;
    };
    const Case cases[] = {
        {"a named zip", "D .. 'textures.zip'", "", false},
        {"the demo's archive as a file", "''", dir.file("textures.zip"), false},
        {"the demo's archive as a file, ::zip::", "'::zip::'", dir.file("textures.zip"), false},
        {"the demo's archive in memory", "''", "", true},
    };
    // Each case's model names a material of its own: a loader reuses a material of the same name,
    // whose names the previous case loaded.
    int k = 0;
    for (const Case& c : cases) {
        const std::string name = "tex" + std::to_string(++k);
        write(name + ".mtl", "newmtl " + name + "\nKd 1 0 0\nmap_Kd red.png\n");
        write(name + ".obj",
              "mtllib " + name + ".mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nusemtl " + name + "\nf 1 2 3\n");
        core->set_main_scene_zip_filename(c.demo_file.c_str());
        core->set_main_scene_zip_buffer(c.demo_in_memory ? reinterpret_cast<unsigned char*>(&held[0])
                                                         : nullptr,
                                        c.demo_in_memory ? static_cast<unsigned>(held.size()) : 0);
        ASSERT_GT(integer_of("M = kz_model.create_from_file_loader_obj('" + name + ".obj', D, '')\nreturn M"),
                  0);
        EXPECT_EQ(1, integer_of(std::string("return kz_model.load_textures_from_zip(M, ") + c.zip_argument +
                                ", 'tex/')"))
            << c.where;
    }
    core->set_main_scene_zip_filename("");
    core->set_main_scene_zip_buffer(nullptr, 0);
}

// A missing archive entry and a file with nothing to draw each say so on one line; a file without a
// mesh is no model (0), and leaves no node in the window.
TEST_F(ModelApiTest, MissingEntriesAndMeshlessFilesSayWhy) {
    write("empty.obj", "");
    write("lines.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n");
    write("faceless.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n");
    write("models.zip", kstest::stored_zip({{"models/other.txt", "x"}}));
    log.clear();
    const unsigned models = window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_MODEL);
    for (const char* file : {"empty.obj", "lines.obj", "faceless.obj"}) {
        EXPECT_EQ(
            0, integer_of(std::string("return kz_model.create_from_file_loader_obj('") + file + "', D, '')"))
            << file;
        EXPECT_EQ(1, log.count(std::string("*** model (") + file + "): the file gives no mesh")) << file;
        EXPECT_EQ(0, integer_of(std::string("return kz_model.create_from_file('") + file + "', D, '')"))
            << file;
    }
    EXPECT_EQ(models, window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_MODEL));
    EXPECT_EQ(0, integer_of("return kz_model.create_from_zip_file_loader_gltf(D .. 'models.zip', 'tri.gltf', "
                            "'models/', '', '')"));
    EXPECT_EQ(1, log.count("*** model (models/tri.gltf): no entry of that name (or an empty one) in " +
                           dir.file("models.zip")));
    EXPECT_EQ(0, integer_of("return kz_model.create_from_zip_file_loader_gltf('', 'tri.gltf', '', '', '')"));
    EXPECT_EQ(
        1, log.count("*** model (tri.gltf): no entry of that name (or an empty one) in the demo's archive"));
    // A model with meshes loads without that line.
    log.clear();
    EXPECT_GT(integer_of("return kz_model.create_from_file_loader_obj('two.obj', D, '')"), 0);
    EXPECT_EQ(0, log.count("gives no mesh"));
}

// A 3DS scene with two cameras: the model and the first camera get nodes, the second camera none.
TEST_F(ModelApiTest, SceneFileWithTwoCamerasGivesTheFirstOnly) {
    const kstest::Bytes two = kstest::file_3ds(
        {}, {{"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, ""}},
        {{"first", {1, -2, 3}, {0, 0, 0}, 40, 0.5f, 200}, {"second", {7, 8, 9}, {0, 0, 0}, 20, 1, 50}});
    write("two_cameras.3ds", two);
    const unsigned cameras = window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_CAMERA);
    const std::vector<double> ids = numbers_of(
        "M, C = kz_model.create_from_file_loader_3ds_v3(D .. 'two_cameras.3ds', '', '')\nreturn M, C");
    ASSERT_EQ(2u, ids.size());
    EXPECT_EQ(ksl::SCENE_NODE_TYPE_MODEL, node_type(static_cast<long long>(ids[0])));
    EXPECT_EQ(ksl::SCENE_NODE_TYPE_CAMERA, node_type(static_cast<long long>(ids[1])));
    EXPECT_EQ(cameras + 1, window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_CAMERA));
    // The first camera's place, turned Y-up: (x, z, -y).
    const std::vector<double> position = numbers_of("return kz_camera.get_position(C)");
    ASSERT_EQ(3u, position.size());
    EXPECT_NEAR(1, position[0], 1e-5);
    EXPECT_NEAR(3, position[1], 1e-5);
    EXPECT_NEAR(2, position[2], 1e-5);
    EXPECT_NEAR(60, numbers_of("return kz_camera.get_fov(C)").at(0), 1e-3);
}

} // namespace
