// kz_skybox on a real window: six generated face pictures, each seen in the centre of the view when
// the camera looks along its axis; a missing face answers -1 and leaves the empty node; resize
// refuses other kinds; the listing.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "ksl_api_skybox.h"
#include "ksl_scene_data.h"

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "kernel/ksc_kernel.h"

#include <algorithm>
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
        ApiTest::TearDown();
        ksc::Kernel::get()->stop();
    }
    unsigned skybox_nodes() { return window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_SKYBOX); }
    kstest::TempDir dir;
};

TEST_F(SkyboxApiTest, EachDirectionShowsItsFace) {
    ASSERT_GT(integer_of("S = kz_skybox.create(" + faces() + "1, 3)\nreturn S"), 0);
    ASSERT_TRUE(run("C = kz_camera.create_persp(90, 1, 0.1, 100)\nkz_camera.set_position(C, 0, 0, 0)\n"
                    "kz_camera.set_viewport(C, 0, 0, 32, 32)"))
        << error;
    const char* const directions[6] = {"1, 0, 0",      "-1, 0, 0", "0, 1, 0.001",
                                       "0, -1, 0.001", "0, 0, 1",  "0, 0, -1"};
    // The sky is seen from inside, mirrored in X: along +X shows the face loaded second and along -X
    // the first; every other axis shows its own face.
    const int shown[6] = {1, 0, 2, 3, 4, 5};
    for (int f = 0; f < 6; ++f) {
        ASSERT_TRUE(run(std::string("kz_camera.set_lookat(C, ") + directions[f] +
                        ", 0)\nkz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)\n"
                        "kz_camera.bind(C)\nkz_object.render(S)"))
            << error;
        EXPECT_EQ(kFaces[shown[f]], center_pixel()) << "looking along " << directions[f];
    }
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
