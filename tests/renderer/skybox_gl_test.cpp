// The sky box on a real Mesa context: six generated face images loaded from files, and the face
// seen when the camera looks along each axis.
#include <gtest/gtest.h>

#include "gl_test_pixels.h"
#include "gl_test_window.h"
#include "kstest.h"
#include "kstest_log.h"
#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "meshes/ksc_mesh_plane.h"
#include "scene/ksc_skybox.h"
#include "gpu/ksc_texture_mgr.h"

#include <string>
#include <vector>

namespace {

using kstest::GLTestWindow;
using kstest::GLWindowOptions;
using kstest::pixel_rgb;
using kstest::Rgb;

const int kSize = 32;

// One colour per face, in the loader's order +X, -X, +Y, -Y, +Z, -Z.
const Rgb kFaceColours[6] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                             {255, 255, 0}, {255, 0, 255}, {0, 255, 255}};

class SkyboxGl : public ::testing::Test {
protected:
    void SetUp() override { ksc::TextureMgr::get()->register_image_codec_plugin(&stb); }
    void TearDown() override { ksc::TextureMgr::get()->unregister_image_codec_plugin(&stb); }

    // Six solid 4 x 4 images written as PNG files.
    std::vector<std::string> write_faces() {
        std::vector<std::string> paths;
        for (int f = 0; f < 6; ++f) {
            std::vector<unsigned char> rgba(4 * 4 * 4);
            for (size_t k = 0; k < rgba.size(); k += 4) {
                rgba[k] = static_cast<unsigned char>(kFaceColours[f].r);
                rgba[k + 1] = static_cast<unsigned char>(kFaceColours[f].g);
                rgba[k + 2] = static_cast<unsigned char>(kFaceColours[f].b);
                rgba[k + 3] = 255;
            }
            ksc::Image image;
            image.create(4, 4, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
            image.update_pixmap_rgba_u8(rgba.data());
            paths.push_back(dir.file("face" + std::to_string(f) + ".png"));
            EXPECT_TRUE(stb.save_image_to_file(&image, paths.back().c_str(), "png", nullptr));
        }
        return paths;
    }

    ksc::ImageCodecStb stb;
    kstest::TempDir dir;
};

Rgb centre(ksc::Renderer* r) {
    return pixel_rgb(r, kSize / 2, kSize / 2);
}

} // namespace

TEST_F(SkyboxGl, EachDirectionShowsItsFace) {
    GLWindowOptions o;
    o.gl_major = 4;
    o.gl_minor = 5;
    o.width = kSize;
    o.height = kSize;
    GLTestWindow w(o);
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();

    ksc::Skybox* sky = new ksc::Skybox;
    EXPECT_EQ(nullptr, sky->get_cubemap());
    EXPECT_EQ(nullptr, sky->get_cubemap_gpu_program());
    const std::vector<std::string> files = write_faces();
    std::vector<const char*> names;
    for (const std::string& f : files)
        names.push_back(f.c_str());
    ASSERT_EQ(1, sky->load_all_faces_from_files(r, names.data(), ksc::PIXEL_FORMAT_RGBA_U8));
    ASSERT_NE(nullptr, sky->get_cubemap());

    // The pixel stage mirrors X (the cube map is seen from inside), so looking toward +X shows the
    // face loaded second; every other axis shows its own face.
    // The camera looks down its -Z axis; each case turns it by an angle (degrees) about an axis.
    struct Case {
        const char* name;
        ksc::vec4 axis;
        float degrees;
        int face;
    } cases[] = {
        {"+X", ksc::vec4(0, 1, 0, 0), -90, 1}, {"-X", ksc::vec4(0, 1, 0, 0), 90, 0},
        {"+Y", ksc::vec4(1, 0, 0, 0), 90, 2},  {"-Y", ksc::vec4(1, 0, 0, 0), -90, 3},
        {"+Z", ksc::vec4(0, 1, 0, 0), 180, 4}, {"-Z", ksc::vec4(0, 1, 0, 0), 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ksc::Camera camera;
        camera.set_viewport(0, 0, kSize, kSize);
        // Where the camera stands changes nothing: only its direction counts.
        camera.set_position(ksc::vec4(3, -2, 7, 1));
        ksc::quat q;
        q.from_axis_angle(c.degrees, c.axis, false);
        camera.set_orientation(q);
        camera.build_projection_persp(60.0f, 1.0f, 0.5f, 50.0f, true);
        camera.bind(r, true, false, true, true, false);
        glClearColor(0.2f, 0.2f, 0.2f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        sky->render(r);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
        EXPECT_EQ(kFaceColours[c.face], centre(r));
    }
    ASSERT_NE(nullptr, sky->get_cubemap_gpu_program());
    EXPECT_STREQ("KSC_skybox_gl3_prog", sky->get_cubemap_gpu_program()->get_name());

    // A missing file leaves the sky box without a cube map; drawing then draws nothing.
    kstest::LogCapture log;
    names[3] = "/nonexistent/face.png";
    EXPECT_EQ(0, sky->load_all_faces_from_files(r, names.data(), ksc::PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(nullptr, sky->get_cubemap());
    glClear(GL_COLOR_BUFFER_BIT);
    sky->render(r);
    EXPECT_EQ((Rgb{51, 51, 51}), centre(r));

    sky->release(r);
}
