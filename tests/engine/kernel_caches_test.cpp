// The engine kernel's node caches over the engine core's current scene: lookups by id and name, and
// typed fetches that hand out a core node only when its type passes.
#include "ksl_kernel.h"
#include "ksl_scene3d.h"

#include "ksc_camera.h"
#include "ksc_mesh.h"
#include "ksc_mesh_box.h"

#include <gtest/gtest.h>

namespace {

TEST(EngineKernelCaches, WithoutACoreEveryLookupIsEmpty) {
    ksl::Kernel* kernel = ksl::Kernel::get();
    kernel->cleanup();
    ksc::Camera camera;
    EXPECT_EQ(0, kernel->add_KSC_node_to_cache(&camera));
    EXPECT_EQ(nullptr, kernel->fetch_KSC_node_from_cache(camera.get_id()));
    EXPECT_EQ(nullptr, kernel->fetch_KSC_camera(camera.get_id()));
    EXPECT_EQ(nullptr, kernel->fetch_scene_node_from_cache("anything"));
    EXPECT_EQ(nullptr, kernel->fetch_win3d_KSC_object(1, camera.get_id()));
}

TEST(EngineKernelCaches, TypedFetchesTestTheCoreNodesType) {
    ksl::Kernel* kernel = ksl::Kernel::get();
    ASSERT_EQ(1, kernel->start_core3d());
    ASSERT_NE(nullptr, kernel->get_core3d()->get_scene3d());
    ksc::Camera camera;
    ksc::Mesh mesh;
    ksc::MeshBox box;
    for (ksc::Node* node : {static_cast<ksc::Node*>(&camera), static_cast<ksc::Node*>(&mesh),
                            static_cast<ksc::Node*>(&box)})
        ASSERT_EQ(1, kernel->add_KSC_node_to_cache(node));

    struct Case {
        const char* what;
        ksc::Node* got;
        ksc::Node* expected;
    };
    const Case cases[] = {
        {"a camera is a camera", kernel->fetch_KSC_camera(camera.get_id()), &camera},
        {"a mesh is no camera", kernel->fetch_KSC_camera(mesh.get_id()), nullptr},
        {"a plain mesh is a mesh", kernel->fetch_KSC_mesh(mesh.get_id()), &mesh},
        {"a generated box is not a plain mesh", kernel->fetch_KSC_mesh(box.get_id()), nullptr},
        {"a box is an object", kernel->fetch_KSC_object(box.get_id()), &box},
        {"a mesh is no texture", kernel->fetch_KSC_texture(mesh.get_id()), nullptr},
        {"an unknown id", kernel->fetch_KSC_object(-5), nullptr},
        {"any node by id", kernel->fetch_KSC_node_from_cache(box.get_id()), &box},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;
    EXPECT_EQ(nullptr, kernel->fetch_win3d_scene_node_from_cache(987654, mesh.get_id()));
    EXPECT_EQ(nullptr, kernel->fetch_win3d_KSC_object(987654, box.get_id()));

    EXPECT_EQ(1, kernel->remove_KSC_node_from_cache(&box));
    EXPECT_EQ(nullptr, kernel->fetch_KSC_object(box.get_id()));
    kernel->remove_KSC_node_from_cache(&camera);
    kernel->remove_KSC_node_from_cache(&mesh);
    kernel->cleanup();
}

} // namespace
