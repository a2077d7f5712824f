// kz_skybox on a real window: six generated face pictures, each seen in the centre of the view when
// the camera looks along its axis, read from files or from the demo's archive; a missing face answers
// -1 and leaves the empty node; resize refuses other kinds; the listing.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "kstest_zip.h"

#include "api/scene/ksl_api_skybox.h"
#include "ksl_scene_data.h"

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "kernel/ksc_kernel.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Rgba = std::array<unsigned char, 4>;

// Face colours in the face order +X, -X, +Y, -Y, +Z, -Z.
const Rgba kFaces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                        {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
const char* const kNames[6] = {"px.png", "nx.png", "py.png", "ny.png", "pz.png", "nz.png"};

class SkyboxApiTest : public kstest::ApiTest {
protected:
    // The core kernel brings the image codecs.
    void SetUp() override {
        ApiTest::SetUp();
        ASSERT_EQ(1, ksc::Kernel::get()->start());
        ksc::ImageCodecStb png;
        for (int f = 0; f < 6; ++f) {
            ksc::Image face;
            ASSERT_EQ(1, face.create(16, 16, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true));
            for (int i = 0; i < 16 * 16; ++i)
                std::copy(kFaces[f].begin(), kFaces[f].end(), face.get_u8_ptr() + 4 * i);
            ASSERT_TRUE(png.save_image_to_file(&face, dir.file(kNames[f]).c_str(), "png", ""));
        }
    }
    // Lua: the six face names as arguments, the last replaced by `last` when given.
    std::string faces(const std::string& last = "") {
        std::string args;
        for (int f = 0; f < 6; ++f)
            args += "'" + (f == 5 && !last.empty() ? last : dir.file(kNames[f])) + "', ";
        return args;
    }
    void TearDown() override {
        core->set_main_scene_zip_buffer(nullptr, 0);
        core->set_main_scene_zip_filename("");
        ApiTest::TearDown();
        ksc::Kernel::get()->stop();
    }
    // Looking along each axis from the centre shows that axis's face. The sky is seen from inside,
    // mirrored in X: along +X shows the face loaded second and along -X the first; every other axis
    // shows its own face.
    void expect_each_face() {
        ASSERT_TRUE(
            run("C = C or kz_camera.create_persp(90, 1, 0.1, 100)\nkz_camera.set_position(C, 0, 0, 0)\n"
                "kz_camera.set_viewport(C, 0, 0, 32, 32)"))
            << error;
        const char* const directions[6] = {"1, 0, 0",      "-1, 0, 0", "0, 1, 0.001",
                                           "0, -1, 0.001", "0, 0, 1",  "0, 0, -1"};
        const int shown[6] = {1, 0, 2, 3, 4, 5};
        for (int f = 0; f < 6; ++f) {
            ASSERT_TRUE(run(std::string("kz_camera.set_lookat(C, ") + directions[f] +
                            ", 0)\nkz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
                            "kz_camera.bind(C)\nkz_object.render(S)"))
                << error;
            EXPECT_EQ(kFaces[shown[f]], center_pixel()) << "looking along " << directions[f];
        }
    }
    unsigned skybox_nodes() { return window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_SKYBOX); }
    kstest::TempDir dir, other;
};

TEST_F(SkyboxApiTest, EachDirectionShowsItsFace) {
    ASSERT_GT(integer_of("S = kz_skybox.create(" + faces() + "1, 3)\nreturn S"), 0);
    expect_each_face();
}

// Relative names are read as textures are: the demo's archive (held in memory or as a file) before
// the scene-graph directory on disk.
TEST_F(SkyboxApiTest, RelativeFacesComeFromTheDemoArchiveOrItsDirectory) {
    std::vector<std::pair<std::string, kstest::Bytes>> members;
    for (const char* name : kNames) {
        const std::string png = kstest::read_file(dir.file(name));
        members.emplace_back(std::string("sky/") + name, kstest::Bytes(png.begin(), png.end()));
    }
    kstest::Bytes zip = kstest::build_stored_zip(members);
    const std::string zip_file = other.file("demo.zip");
    std::ofstream(zip_file, std::ios::binary)
        .write(reinterpret_cast<const char*>(zip.data()), static_cast<std::streamsize>(zip.size()));
    const std::string relative = "'sky/px.png', 'sky/nx.png', 'sky/py.png', 'sky/ny.png', 'sky/pz.png', "
                                 "'sky/nz.png', 0, 3";
    // The demo's directory has no sky folder: only the archive holds the faces.
    core->_set_scenegraph_directory((other.path() + "/").c_str());
    EXPECT_EQ(-1, integer_of("return kz_skybox.create(" + relative + ")"));

    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    ASSERT_GT(integer_of("S = kz_skybox.create(" + relative + ")\nreturn S"), 0);
    expect_each_face();
    core->set_main_scene_zip_buffer(nullptr, 0);

    core->set_main_scene_zip_filename(zip_file.c_str());
    ASSERT_GT(integer_of("S = kz_skybox.create(" + relative + ")\nreturn S"), 0);
    expect_each_face();
    core->set_main_scene_zip_filename("");

    // Without an archive, the directory: faces beside it under sky/.
    std::filesystem::create_directories(other.file("sky"));
    for (const char* name : kNames)
        std::filesystem::copy_file(dir.file(name), other.file(std::string("sky/") + name));
    ASSERT_GT(integer_of("S = kz_skybox.create(" + relative + ")\nreturn S"), 0);
    expect_each_face();
}

TEST_F(SkyboxApiTest, MissingFaceAnswersMinusOneAndKeepsTheNode) {
    const unsigned before = skybox_nodes();
    EXPECT_EQ(-1, integer_of("return kz_skybox.create(" + faces(dir.file("none.png")) + "1, 3)"));
    EXPECT_EQ(before + 1, skybox_nodes());
    // A name that is no string reads as missing: nothing made.
    EXPECT_EQ(0, integer_of("return kz_skybox.create('a', {}, 'b', 'c', 'd', 'e', 1, 3)"));
    EXPECT_EQ(before + 1, skybox_nodes());
    ASSERT_TRUE(run("M = kz_mesh.create_box(1, 1, 1, 1, 1, 1)")) << error;
    EXPECT_EQ(0, ksl_skybox_resize(0, static_cast<int>(integer_of("return M")), 10, 10));
    EXPECT_EQ((std::vector<std::string>{"kz_skybox.create", "kz_skybox.resize"}),
              kstest::module_listing(log, "skybox"));
}

} // namespace
