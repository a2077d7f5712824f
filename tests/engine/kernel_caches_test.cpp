// The engine kernel's node caches over the engine core's current scene: lookups by id and name, and
// typed fetches that hand out a core node only when its type passes.
#include "ksl_kernel.h"
#include "ksl_scene3d.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_texture.h"

#include "objects/ksc_camera.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_mesh_box.h"

#include <gtest/gtest.h>

namespace {

// The kernel is one process-wide instance, so cleanup() comes first to drop a core that an earlier
// test may have left. With no core there is nowhere to cache a node: add returns 0, and every
// lookup by id, by name or per window answers null instead of failing.
TEST(EngineKernelCaches, WithoutACoreEveryLookupIsEmpty) {
    ksl::Kernel* kernel = ksl::Kernel::get();
    kernel->cleanup();
    ksc::Camera camera;
    EXPECT_EQ(0, kernel->add_KSC_node_to_cache(&camera));
    EXPECT_EQ(nullptr, kernel->fetch_KSC_node_from_cache(camera.get_id()));
    EXPECT_EQ(nullptr, kernel->fetch_KSC_camera(camera.get_id()));
    EXPECT_EQ(nullptr, kernel->fetch_scene_node_from_cache("anything"));
    EXPECT_EQ(nullptr, kernel->fetch_win3d_KSC_object(1, camera.get_id()));
    EXPECT_EQ(nullptr, kernel->find_scene_node(1));
    EXPECT_EQ(nullptr, kernel->find_scene_node("anything"));
    EXPECT_EQ(nullptr, kernel->get_node_mesh(1));
}

TEST(EngineKernelCaches, SceneNodeAccessAnswersEachKindFromTheCurrentScene) {
    ksl::Kernel* kernel = ksl::Kernel::get();
    ASSERT_EQ(1, kernel->start_core3d());
    ksl::Core3D* core = kernel->get_core3d();
    // The core's own factories make these nodes, so they belong to the current scene, which is
    // where the kernel's lookups below search. The test never deletes them.
    ksl::SceneNodeGpuProgram* program = core->_scene_graph_create_default_node_gpu_program(nullptr);
    ksl::SceneNodeTexture* texture = core->_scene_graph_create_default_node_texture(nullptr);
    ksl::SceneNodeCamera* camera = core->_scene_graph_create_default_node_camera(nullptr);
    ksl::SceneNodeMesh* mesh = core->_scene_graph_create_default_node_mesh(0, nullptr);
    ksl::SceneNodeObject* object = core->_scene_graph_create_default_node_object(nullptr);
    // The lines below call methods on these pointers, so a failed creation has to end the test
    // here.
    ASSERT_TRUE(program && texture && camera && mesh && object);
    texture->set_name("wall");

    // Both pointers are of the base type, so results of different node kinds fit one table and are
    // compared as the same kind of address.
    struct Case {
        const char* what;
        const ksl::SceneNode* got;
        const ksl::SceneNode* expected;
    };
    // The lookups run while this table is being built, with the core still alive; the loop
    // afterwards only compares addresses. Ids of one kind are also passed to getters of another:
    // the texture's id gives the texture from get_node_texture but null from get_node_object and
    // get_node_gpu_program, so a caller never receives a node of the wrong kind.
    const Case cases[] = {
        {"find by id", kernel->find_scene_node(mesh->getid()), mesh},
        {"find by name", kernel->find_scene_node("wall"), texture},
        {"find an unknown name", kernel->find_scene_node("nowhere"), nullptr},
        {"find by a null name", kernel->find_scene_node(static_cast<const char*>(nullptr)), nullptr},
        {"get by id", kernel->get_scene_node(camera->getid()), camera},
        {"a mesh is an object", kernel->get_node_object(mesh->getid()), mesh},
        {"a camera is an object", kernel->get_node_object(camera->getid()), camera},
        {"an object is an object", kernel->get_node_object(object->getid()), object},
        {"a texture is no object", kernel->get_node_object(texture->getid()), nullptr},
        {"a GPU program", kernel->get_node_gpu_program(program->getid()), program},
        {"a texture is no GPU program", kernel->get_node_gpu_program(texture->getid()), nullptr},
        {"a texture", kernel->get_node_texture(texture->getid()), texture},
        {"a camera", kernel->get_node_camera(camera->getid()), camera},
        {"an object is no camera", kernel->get_node_camera(object->getid()), nullptr},
        {"a mesh", kernel->get_node_mesh(mesh->getid()), mesh},
        {"a camera is no mesh", kernel->get_node_mesh(camera->getid()), nullptr},
        {"no font in a scene without fonts", kernel->get_node_font(mesh->getid()), nullptr},
        {"an unknown id", kernel->get_scene_node(-5), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.got) << c.what;
    kernel->cleanup();
    EXPECT_EQ(nullptr, kernel->get_scene_node(1)) << "no core after the clean-up";
}

// The cached nodes are locals of this test and fetches hand back their very addresses, so each
// must leave the cache before the function returns.
TEST(EngineKernelCaches, TypedFetchesTestTheCoreNodesType) {
    ksl::Kernel* kernel = ksl::Kernel::get();
    ASSERT_EQ(1, kernel->start_core3d());
    ASSERT_NE(nullptr, kernel->get_core3d()->get_scene3d());
    ksc::Camera camera;
    ksc::Mesh mesh;
    ksc::MeshBox box;
    // The casts give the braced list a single element type; with three different pointer types the
    // loop could not deduce one.
    for (ksc::Node* node :
         {static_cast<ksc::Node*>(&camera), static_cast<ksc::Node*>(&mesh), static_cast<ksc::Node*>(&box)})
        ASSERT_EQ(1, kernel->add_KSC_node_to_cache(node));

    struct Case {
        const char* what;
        ksc::Node* got;
        ksc::Node* expected;
    };
    // The box is asked for by the same id three ways: null as a plain mesh, but &box as an object
    // and as any node. The null therefore comes from the type test, not from a missing entry.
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
    // The mesh and the box are both cached at this point, so null here is due to the window id,
    // which belongs to no window made in this test.
    EXPECT_EQ(nullptr, kernel->fetch_win3d_scene_node_from_cache(987654, mesh.get_id()));
    EXPECT_EQ(nullptr, kernel->fetch_win3d_KSC_object(987654, box.get_id()));

    // Removal touches the cache entry only. The box itself is still a live local, so its id can be
    // asked for again, and the id that gave &box above now gives null.
    EXPECT_EQ(1, kernel->remove_KSC_node_from_cache(&box));
    EXPECT_EQ(nullptr, kernel->fetch_KSC_object(box.get_id()));
    kernel->remove_KSC_node_from_cache(&camera);
    kernel->remove_KSC_node_from_cache(&mesh);
    kernel->cleanup();
}

} // namespace
