// Meshes drawn on a real Mesa context: a box seen by a camera through a program, and one mesh whose
// two materials colour their own runs of faces.
#include <gtest/gtest.h>

#include "gl_test_pixels.h"
#include "gl_test_programs.h"
#include "gl_mesh_scene.h"
#include "gl_test_window.h"
#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh_box.h"

#include <string>

namespace {

using kstest::GLTestWindow;
using kstest::material_with;
using kstest::pixel_rgb;
using kstest::Rgb;

const int kWidth = 64, kHeight = 48;

const auto& kProgram = kstest::kVertexColourProgram;

// A camera 5 units in front of the origin on +Z, looking at it; clears to dark grey with depth
// testing and back-face culling on, so only the box's outward front side can show.
void begin_frame(ksc::Renderer* r, ksc::Camera& camera) {
    kstest::begin_camera_frame(r, camera, kWidth, kHeight);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

const Rgb kClear{51, 51, 51};

} // namespace

TEST(MeshGl, BoxSeenByACamera) {
    GLTestWindow w(kstest::gl_window(4, 5, kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    // The test holds one reference: the materials give theirs back without a renderer.
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    ASSERT_EQ(1, program->load_from_memory(r, kProgram, sizeof(kProgram) - 1));

    ksc::MeshBox* box = new ksc::MeshBox;
    box->add_material(material_with(program, 1, 1, 1));
    ASSERT_EQ(1, box->build());
    box->set_vertices_color(0.0f, 1.0f, 0.0f, 1.0f);

    ksc::Camera camera;
    begin_frame(r, camera);
    box->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ((Rgb{0, 255, 0}), pixel_rgb(r, kWidth / 2, kHeight / 2));
    EXPECT_EQ(kClear, pixel_rgb(r, 1, 1));
    EXPECT_EQ(kClear, pixel_rgb(r, kWidth - 2, kHeight - 2));
    EXPECT_EQ(nullptr, r->gpu_program_get_active_program());

    // A new colour reaches the GPU at the next draw.
    box->set_vertices_color(1.0f, 0.0f, 0.0f, 1.0f);
    begin_frame(r, camera);
    box->render(r);
    EXPECT_EQ((Rgb{255, 0, 0}), pixel_rgb(r, kWidth / 2, kHeight / 2));

    box->release(r);
    EXPECT_EQ(0, program->release(r));
}

TEST(MeshGl, TwoMaterialsOnTwoFaceRuns) {
    GLTestWindow w(kstest::gl_window(4, 5, kWidth, kHeight));
    ASSERT_TRUE(w.ok());
    ksc::Renderer* r = w.renderer();
    // The test holds one reference: the materials give theirs back without a renderer.
    ksc::GpuProgram* program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
    ASSERT_EQ(1, program->load_from_memory(r, kProgram, sizeof(kProgram) - 1));

    ksc::MeshBox* box = new ksc::MeshBox;
    ASSERT_EQ(1, box->build());
    ksc::Material* lower = material_with(program, 1, 0, 0);
    ksc::Material* upper = material_with(program, 0, 0, 1);
    box->add_material(lower);
    box->add_material(upper);
    // The +Z side holds triangles 32 to 39: its lower row of cells first (32 to 35), then the
    // upper row. Everything up to the lower row takes one material, the rest the other.
    for (unsigned int f = 0; f < 48; ++f)
        box->set_face_material(f < 36 ? lower->getid() : upper->getid(), f);
    box->init_subsets();
    ASSERT_EQ(2u, box->get_num_subsets());

    ksc::Camera camera;
    begin_frame(r, camera);
    box->render(r);
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), glGetError());
    EXPECT_EQ((Rgb{255, 0, 0}), pixel_rgb(r, kWidth / 2, kHeight / 2 - 6));
    EXPECT_EQ((Rgb{0, 0, 255}), pixel_rgb(r, kWidth / 2, kHeight / 2 + 6));
    EXPECT_EQ(kClear, pixel_rgb(r, 1, kHeight - 2));

    box->release(r);
    EXPECT_EQ(0, program->release(r));
}
