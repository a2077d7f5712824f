// Resource services of the engine core that need no window: vertex-allocation parameters, the
// next-scene request and the model loaders of this build.
#include "ksl_core3d.h"

#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace {

using kstest::EngineCoreTest;

TEST_F(EngineCoreTest, VertexAllocParamsStartFromTheDefaultsAndIgnoreIndex16) {
    ksc::MeshDataVertexAttribsAllocParams p = core->get_mesh_vertex_alloc_params();
    EXPECT_FALSE(p.alloc_params.force_face_u32);
    EXPECT_TRUE(p.alloc_params.use_std_attribs);
    core->set_mesh_vertex_alloc_params_set_vertex_attrib_dim(15, 2);
    core->set_mesh_vertex_alloc_params_set_vertex_attrib_dim(16, 3);
    core->set_mesh_vertex_alloc_params_force_face_u32(true);
    p = core->get_mesh_vertex_alloc_params();
    EXPECT_EQ(2, p.alloc_params.vertex_attrib_dim[15]);
    EXPECT_TRUE(p.alloc_params.force_face_u32);
    core->reset_mesh_vertex_alloc_params();
    EXPECT_FALSE(core->get_mesh_vertex_alloc_params().alloc_params.force_face_u32);
}

TEST_F(EngineCoreTest, NextSceneRequestRoundTrip) {
    core->load_new_scene_set_data("", 800, 600, 7, "4X MSAA");
    EXPECT_EQ(0, core->load_new_scene_get_filename_len()); // no reload starts
    core->load_new_scene_set_data("demo2.bin", 800, 600, 7, nullptr);
    char file[1024], msaa[64] = "x";
    int height = 0, fullscreen = 0;
    core->load_new_scene_get_data(file, nullptr, &height, &fullscreen, msaa);
    EXPECT_STREQ("demo2.bin", file);
    EXPECT_EQ(600, height);
    EXPECT_EQ(1, fullscreen);
    EXPECT_STREQ("", msaa);
    EXPECT_EQ(9, core->load_new_scene_get_filename_len());
}

TEST_F(EngineCoreTest, ModelLoadersOfThisBuildSaySoInTheLog) {
    EXPECT_EQ(nullptr, core->load_model3d_obj(nullptr, "", ""));
    EXPECT_EQ(0, log.count_containing("model loading is not available"));
    EXPECT_EQ(nullptr, core->load_model3d_obj("cube.obj", "", ""));
    EXPECT_EQ(nullptr, core->load_model3d_gltf_v2(nullptr, "m.gltf", "", "", nullptr));
    EXPECT_EQ(2, log.count_containing("model loading is not available"));
}

} // namespace
