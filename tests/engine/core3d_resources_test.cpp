// Resource services of the engine core that need no window: vertex-allocation parameters, the
// next-scene request and model loading through the core kernel.
#include "ksl_core3d.h"

#include "engine_fixture.h"
#include "kstest_models.h"

#include "kernel/ksc_kernel.h"
#include "meshes/ksc_model.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using kstest::EngineCoreTest;

TEST_F(EngineCoreTest, VertexAllocParamsStartFromTheDefaultsAndIgnoreIndex16) {
    // This is a copy, so later setter calls do not show in it and it has to be fetched again.
    ksc::MeshDataVertexAttribsAllocParams p = core->get_mesh_vertex_alloc_params();
    EXPECT_FALSE(p.alloc_params.force_face_u32);
    EXPECT_TRUE(p.alloc_params.use_std_attribs);
    core->set_mesh_vertex_alloc_params_set_vertex_attrib_dim(15, 2);
    // Index 16 is ignored: the dimension 2 set at index 15 is still there afterwards.
    core->set_mesh_vertex_alloc_params_set_vertex_attrib_dim(16, 3);
    core->set_mesh_vertex_alloc_params_force_face_u32(true);
    p = core->get_mesh_vertex_alloc_params();
    EXPECT_EQ(2, p.alloc_params.vertex_attrib_dim[15]);
    EXPECT_TRUE(p.alloc_params.force_face_u32);
    core->reset_mesh_vertex_alloc_params();
    EXPECT_FALSE(core->get_mesh_vertex_alloc_params().alloc_params.force_face_u32);
}

TEST_F(EngineCoreTest, NextSceneRequestRoundTrip) {
    // An empty file name makes no request even with the other values filled in, so the length
    // stays 0.
    core->load_new_scene_set_data("", 800, 600, 7, "4X MSAA");
    EXPECT_EQ(0, core->load_new_scene_get_filename_len()); // no reload starts
    core->load_new_scene_set_data("demo2.bin", 800, 600, 7, nullptr);
    // The "x" shows that a null MSAA text comes back as an empty string and is not just left
    // unwritten.
    char file[1024], msaa[64] = "x";
    int height = 0, fullscreen = 0;
    // Outputs passed as null are skipped, here the width, and the others are still filled.
    core->load_new_scene_get_data(file, nullptr, &height, &fullscreen, msaa);
    EXPECT_STREQ("demo2.bin", file);
    EXPECT_EQ(600, height);
    // Fullscreen is kept as a yes or no, so the 7 passed in comes back as 1.
    EXPECT_EQ(1, fullscreen);
    EXPECT_STREQ("", msaa);
    // "demo2.bin" has 9 characters without the terminator. Reading the data did not use up the
    // request.
    EXPECT_EQ(9, core->load_new_scene_get_filename_len());
}

// The engine core hands its vertex-allocation parameters to the core kernel's loaders.
TEST_F(EngineCoreTest, ModelsLoadThroughTheCoreKernelWithTheCoresParameters) {
    ASSERT_EQ(1, ksc::Kernel::get()->start());
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char dir_template[] = "/tmp/ksl_models_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(dir_template));
    const std::string dir = std::string(dir_template) + "/";
    const std::string stl = kstest::stl_file(kstest::stl_square());
    FILE* f = fopen((dir + "square.stl").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(stl.data(), 1, stl.size(), f);
    fclose(f);

    EXPECT_EQ(nullptr, core->load_model3d_stl(nullptr, dir.c_str(), nullptr));
    EXPECT_EQ(nullptr, core->load_model3d_gltf_v2(nullptr, nullptr, dir.c_str(), nullptr, nullptr));
    EXPECT_EQ(nullptr, core->load_model3d_stl("missing.stl", dir.c_str(), nullptr));

    // This must be set before the load, because the parameters are applied while the model is
    // built.
    core->set_mesh_vertex_alloc_params_use_separate_arrays(true);
    ksc::Node* node = core->load_model3d_stl("square.stl", dir.c_str(), nullptr);
    ASSERT_NE(nullptr, node);
    auto* model = static_cast<ksc::Model*>(node);
    EXPECT_TRUE(model->get_separate_vertex_arrays_state());
    EXPECT_EQ(1u, model->get_num_children());
    // The caller has to release the loaded model, and does so before the core kernel stops.
    model->release(nullptr);

    // Outside loaders are not part of this build: a clear failure, not a crash.
    EXPECT_EQ(nullptr, core->load_model3d_fbx("square.stl", dir.c_str(), nullptr));
    // The file exists, so the missing loader is the cause. The count of 1 also shows that the
    // failed loads above did not log this message.
    EXPECT_EQ(1, log.count_containing("no 3D loader named"));
    // rmdir removes only an empty directory, so the file goes first.
    remove((dir + "square.stl").c_str());
    rmdir(dir_template);
    ksc::Kernel::get()->stop();
}

} // namespace
