/*
 * Covers scenes and their manager, the scene renderer, and the window that ties a scene to a
 * camera. Tracking objects write their rendering, clean-up and deletion into a journal, and a
 * recording renderer adds the camera's calls, so one list shows the order of events. Nodes in a
 * scene's tree are reference counted, while its cameras are listed without a count and go with the
 * scene unless taken out first. The scene manager is shared by the whole program, so tests kill
 * the scenes they create and compare counts with the number found at the start.
 */
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "objects/ksc_material.h"
#include "renderer_opengl/ksc_renderer_opengl.h"
#include "scene/ksc_scene.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "kstest_log.h"
#include "track_node.h"

#include "meshes/ksc_model.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

using Journal = std::vector<std::string>;

namespace {

// A plain object (or, with `as_mesh`, an object tagged as a mesh) that writes its render, clean-up
// and deletion into a journal.
class TrackObject : public ksc::Object {
public:
    TrackObject(const char* name, Journal* journal, bool as_mesh = false) : _journal(journal) {
        set_name(name);
        // Changes only the type tag; there is no geometry behind it. That is enough to see how the
        // scene renderer chooses by node type.
        if (as_mesh) set_type(ksc::NODE_TYPE_MESH);
    }
    // The journal must outlive the object, because deletion writes one last entry.
    ~TrackObject() override { note("delete"); }
    int _render(ksc::Renderer*) override { return note("render"); }
    int _cleanup(ksc::Renderer* r) override {
        // Noted before the base class does its part, so the entry marks the start of this object's
        // clean-up.
        note("cleanup");
        return ksc::Object::_cleanup(r);
    }

private:
    // Returns 1 so that the render override can pass it on as its result.
    int note(const char* what) {
        _journal->push_back(std::string(what) + ":" + get_name());
        return 1;
    }
    Journal* _journal;
};

// An OpenGL renderer without a context that writes down what a camera hands it.
class BindRecorder : public ksc::RendererOpenGL {
public:
    explicit BindRecorder(Journal* journal) : _journal(journal) {}
    // The overrides here record and do not call the base class, so binding a camera through them
    // needs no OpenGL context.
    void set_viewport(ksc::RendererGpu*, int x, int y, int w, int h) override {
        rect("viewport", x, y, w, h);
    }
    void set_scissor(ksc::RendererGpu*, int x, int y, int w, int h) override { rect("scissor", x, y, w, h); }
    void set_projection_matrix(const ksc::mat4& m, bool load) override {
        // Keeps a copy so a test can compare it with the camera's matrix. The load flag only shows
        // in the text, as the word "fixed".
        projection = m;
        _journal->push_back(load ? "projection fixed" : "projection");
    }
    void set_view_matrix(const ksc::mat4& m, bool load) override {
        view = m;
        _journal->push_back(load ? "view fixed" : "view");
    }
    ksc::mat4 projection, view;

private:
    void rect(const char* what, int x, int y, int w, int h) {
        char text[96];
        snprintf(text, sizeof(text), "%s %d %d %d %d", what, x, y, w, h);
        _journal->push_back(text);
    }
    Journal* _journal;
};

int count_of(const Journal& j, const std::string& entry) {
    int n = 0;
    for (const std::string& e : j)
        if (e == entry) ++n;
    return n;
}

// The one manager for the whole program; scenes left by one test would show up in the next.
ksc::SceneMgr* mgr() {
    return ksc::SceneMgr::get();
}

} // namespace

TEST(Scene, NewSceneHasAnEmptyRootAndItsName) {
    ksc::Scene* s = mgr()->create_scene();
    char want[32];
    // A new scene names itself after its id, and setting a null name keeps the current one.
    snprintf(want, sizeof(want), "scene_%d", s->get_id());
    EXPECT_STREQ(want, s->get_name());
    s->set_name(nullptr);
    EXPECT_STREQ(want, s->get_name());
    s->set_name("level");
    EXPECT_STREQ("level", s->get_name());
    ASSERT_NE(nullptr, s->get_root());
    EXPECT_EQ(ksc::NODE_TYPE_OBJECT, s->get_root()->get_type());
    EXPECT_EQ(0u, s->get_root()->get_num_children());
    EXPECT_EQ(1, s->init(nullptr));
    EXPECT_TRUE(mgr()->kill_scene(nullptr, s));
}

TEST(Scene, NodesAddFindAndRemove) {
    ksc::Scene* s = mgr()->create_scene();
    ksc::Object group, child, grandchild;
    group.add_child(&child);
    child.add_child(&grandchild);
    EXPECT_FALSE(s->add_node(nullptr));
    ASSERT_TRUE(s->add_node(&group));
    EXPECT_EQ(s->get_root(), group.get_parent());
    // The scene's tree holds this one reference. The objects are locals, so they must leave the
    // tree before they go out of scope.
    EXPECT_EQ(1, group.get_ref());

    EXPECT_EQ(&grandchild, s->get_node(grandchild.get_id(), nullptr));
    // The second argument is the node to start from; null means the root. The search covers what
    // lies under the start, so the group is not found from its own child.
    EXPECT_EQ(&grandchild, s->get_node(grandchild.get_id(), &child));
    EXPECT_EQ(nullptr, s->get_node(group.get_id(), &child)); // outside the start's subtree
    EXPECT_EQ(nullptr, s->get_node(-5, nullptr));

    EXPECT_FALSE(s->remove_node(nullptr));
    EXPECT_TRUE(s->remove_node(&group));
    EXPECT_EQ(0u, s->get_root()->get_num_children());
    EXPECT_EQ(nullptr, group.get_parent());
    // Removing a node drops the tree's reference but does not destroy the node at zero. That is
    // what makes local objects usable here, and it leaves the caller responsible for nodes made
    // with new.
    EXPECT_EQ(0, group.get_ref());
    EXPECT_EQ(&grandchild, group.find_child(grandchild.get_id(), &group)); // alive and whole
    EXPECT_TRUE(mgr()->kill_scene(nullptr, s));
    child.remove_child(&grandchild);
    group.remove_child(&child);
}

TEST(SceneMgr, ListsFindsAndKillsOnlyItsScenes) {
    EXPECT_EQ(mgr(), ksc::SceneMgr::instance_ptr);
    // Positions are taken relative to this count, as the manager may already list scenes from
    // elsewhere.
    const unsigned int before = mgr()->get_num_scenes();
    ksc::Scene* a = mgr()->create_scene();
    ksc::Scene* b = mgr()->create_scene();
    ASSERT_EQ(before + 2, mgr()->get_num_scenes());
    EXPECT_EQ(a, mgr()->get_scene_by_index(before));
    EXPECT_EQ(b, mgr()->get_scene_by_index(before + 1));
    EXPECT_EQ(nullptr, mgr()->get_scene_by_index(before + 2));
    EXPECT_EQ(b, mgr()->get_scene(b->get_id()));

    Journal journal; // outlives the stranger, whose destructor writes into it
    ksc::Scene stranger;
    stranger.add_node(new TrackObject("kept", &journal));
    // A scene the manager did not create is refused and its contents stay untouched.
    EXPECT_FALSE(mgr()->kill_scene(nullptr, &stranger));
    EXPECT_FALSE(mgr()->kill_scene(nullptr, nullptr));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(1u, stranger.get_root()->get_num_children());

    // Saved now because the scene is deleted by the next call and can no longer be asked for its
    // id.
    const int id = a->get_id();
    EXPECT_TRUE(mgr()->kill_scene(nullptr, a));
    EXPECT_EQ(nullptr, mgr()->get_scene(id));
    // The list closes the gap, so b moves into the position a had. Indices are not stable across a
    // kill, but ids are.
    EXPECT_EQ(b, mgr()->get_scene_by_index(before));
    EXPECT_FALSE(mgr()->kill_scene(nullptr, a)); // once only
    EXPECT_TRUE(mgr()->kill_scene(nullptr, b));
    EXPECT_EQ(before, mgr()->get_num_scenes());
}

TEST(SceneMgr, KillReleasesTheTreeBottomUp) {
    Journal journal;
    ksc::Scene* s = mgr()->create_scene();
    TrackObject* a = new TrackObject("a", &journal);
    TrackObject* b = new TrackObject("b", &journal);
    kstest::TrackNode* c = new kstest::TrackNode("c", &journal);
    TrackObject* shared = new TrackObject("shared", &journal);
    // Builds a chain, a over b over c, with shared beside it under the root.
    a->add_child(b);
    b->add_child(c);
    s->add_node(a);
    s->add_node(shared);
    shared->add_ref(); // also held outside the scene

    EXPECT_TRUE(mgr()->kill_scene(nullptr, s));
    // Children go before their parents, so no node is cleaned up after the parent it hangs from.
    // The shared object has no entry, since a survivor is not cleaned up either.
    const Journal want = {"cleanup:c", "delete:c", "cleanup:b", "delete:b", "cleanup:a", "delete:a"};
    EXPECT_EQ(want, journal);
    // The survivor lost its reference from the scene and its link to the deleted root.
    EXPECT_EQ(1, shared->get_ref());
    EXPECT_EQ(nullptr, shared->get_parent());
    journal.clear();
    // Drops the outside reference, the last one. Clean-up and deletion happen now, long after the
    // scene has gone.
    shared->release(nullptr);
    EXPECT_EQ((Journal{"cleanup:shared", "delete:shared"}), journal);
}

TEST(SceneMgr, CleanupLeavesTheSceneWithoutARoot) {
    Journal journal;
    ksc::Scene* s = mgr()->create_scene();
    s->add_node(new TrackObject("x", &journal));
    EXPECT_FALSE(mgr()->cleanup_scene(nullptr, nullptr));
    EXPECT_TRUE(mgr()->cleanup_scene(nullptr, s));
    EXPECT_EQ((Journal{"cleanup:x", "delete:x"}), journal);
    // Cleaning up deletes the root as well, so the scene still exists but cannot take nodes any
    // more. Code that reads the root afterwards has to expect null.
    EXPECT_EQ(nullptr, s->get_root());
    EXPECT_TRUE(mgr()->cleanup_scene(nullptr, s)); // nothing left to release
    ksc::Object extra;
    EXPECT_FALSE(s->add_node(&extra));
    EXPECT_TRUE(mgr()->kill_scene(nullptr, s));
    EXPECT_FALSE(mgr()->release_scene_node(nullptr, nullptr));
}

TEST(SceneMgr, ResourcesGoBackToTheirManagers) {
    ksc::MaterialMgr* materials = ksc::MaterialMgr::get();
    ksc::GpuProgramMgr* programs = ksc::GpuProgramMgr::get();
    ksc::TextureMgr* textures = ksc::TextureMgr::get();
    ksc::Material* shared = materials->create_material("scene_shared");
    ksc::Material* alone = materials->create_material("scene_alone");
    ksc::GpuProgram* program = programs->create_gpu_program("scene_program");
    ksc::Texture* texture = textures->create_texture();
    ASSERT_TRUE(shared && alone && program && texture);
    ASSERT_TRUE(textures->has_resource(texture));
    ksc::Object outside;
    outside.add_material(shared);
    // One reference from the material manager and one from the outside object. After the scene is
    // killed the count has to be back at this number.
    ASSERT_EQ(2, shared->get_ref());

    ksc::Scene* s = mgr()->create_scene();
    ksc::Object* group = new ksc::Object;
    s->add_node(group);
    // Placed one level down, so the walk must recognise resources anywhere in the tree and not
    // just under the root.
    group->add_child(shared);
    s->add_node(alone);
    s->add_node(program);
    s->add_node(texture);
    EXPECT_TRUE(mgr()->kill_scene(nullptr, s));

    // Held by the object outside: alive, with the manager's and that object's references only.
    ASSERT_TRUE(materials->has_resource(shared));
    EXPECT_EQ(2, shared->get_ref());
    EXPECT_EQ(nullptr, shared->get_parent());
    // Held by nobody else: destroyed by their managers.
    EXPECT_FALSE(materials->has_resource(alone));
    // With the scene's reference gone only the manager's was left, so the manager unlisted and
    // destroyed it.
    EXPECT_FALSE(programs->has_resource(program));
    EXPECT_FALSE(textures->has_resource(texture));

    // The last user lets go, and that alone makes the manager drop the material; no separate
    // release call is needed.
    EXPECT_TRUE(outside.remove_material(shared));
    EXPECT_FALSE(materials->has_resource(shared));
}

TEST(Scene, CameraList) {
    ksc::Scene* s = mgr()->create_scene();
    ksc::Camera* a = s->camera_create();
    ksc::Camera* b = s->camera_create();
    ksc::Camera* c = s->camera_create();
    ASSERT_EQ(3u, s->camera_get_num());
    EXPECT_EQ(b, s->camera_get_by_index(1));
    EXPECT_EQ(nullptr, s->camera_get_by_index(3));
    EXPECT_EQ(c, s->camera_get(c->get_id()));
    EXPECT_EQ(nullptr, s->camera_get(-1));
    // With no count to keep it alive, a camera taken from a scene has a single owner at a time:
    // the scene until it is removed, then the caller.
    EXPECT_EQ(0, a->get_ref()); // not reference counted

    // Read before the kill, because the camera is deleted by it.
    const int b_id = b->get_id();
    EXPECT_TRUE(s->camera_kill(nullptr, b));
    EXPECT_FALSE(s->camera_kill(nullptr, b));
    EXPECT_FALSE(s->camera_kill(nullptr, nullptr));
    EXPECT_EQ(nullptr, s->camera_get(b_id));

    // Taken out before the scene goes: still usable afterwards.
    EXPECT_TRUE(s->camera_remove(a));
    EXPECT_FALSE(s->camera_remove(a));
    EXPECT_FALSE(s->camera_remove(nullptr));
    EXPECT_EQ(1u, s->camera_get_num());
    EXPECT_TRUE(mgr()->kill_scene(nullptr, s)); // c goes with the scene
    a->set_position(ksc::vec4(1, 2, 3, 1));
    // Element 14 is the z translation of the view matrix. The camera at z = 3 moves the world the
    // other way, hence -3.
    EXPECT_FLOAT_EQ(-3.0f, a->get_view_matrix().m[14]);
    a->release(nullptr);

    // cleanup and a scene deleted outside the manager release what they still list.
    ksc::Scene* t = mgr()->create_scene();
    t->camera_create();
    // Empties the camera list while the scene itself stays alive and still has to be killed.
    EXPECT_EQ(1, t->cleanup(nullptr));
    EXPECT_EQ(0u, t->camera_get_num());
    EXPECT_TRUE(mgr()->kill_scene(nullptr, t));
    ksc::Scene* loose = new ksc::Scene;
    loose->camera_create();
    loose->add_node(new ksc::Object);
    delete loose; // the leak checker would report the camera and the nodes otherwise
}

TEST(Scene, ModelList) {
    ksc::Scene* s = mgr()->create_scene();
    EXPECT_EQ(0u, s->model_get_num());
    EXPECT_FALSE(s->model_remove(nullptr));
    EXPECT_FALSE(s->model_kill(nullptr, nullptr));
    EXPECT_EQ(nullptr, s->model_get_by_index(0));
    ksc::Model* m = s->model_create();
    ksc::Model* n = s->model_create();
    ASSERT_TRUE(m && n);
    EXPECT_EQ(2u, s->model_get_num());
    EXPECT_EQ(n, s->model_get(n->get_id()));
    // As with cameras, removal hands the model back to the caller, who releases it at the end of
    // the test.
    EXPECT_TRUE(s->model_remove(m));
    EXPECT_TRUE(mgr()->kill_scene(nullptr, s)); // n goes with the scene
    m->release(nullptr);
}

TEST(SceneRenderer, DrawsPlainObjectGroupsUnderTheStartOnce) {
    Journal journal;
    BindRecorder r(&journal);
    ksc::Scene* s = mgr()->create_scene();
    TrackObject* group = new TrackObject("group", &journal);
    TrackObject* inner = new TrackObject("inner", &journal);
    // Has the mesh tag and sits inside a group; the next object has the same tag but sits directly
    // under the root. The pair shows that position decides whether it is drawn.
    TrackObject* mesh_in_group = new TrackObject("mesh_in_group", &journal, true);
    TrackObject* mesh_at_root = new TrackObject("mesh_at_root", &journal, true);
    kstest::TrackNode* node_at_root = new kstest::TrackNode("node_at_root", &journal);
    TrackObject* second = new TrackObject("second", &journal);
    group->add_child(inner);
    group->add_child(mesh_in_group);
    s->add_node(mesh_at_root);
    s->add_node(group);
    s->add_node(node_at_root);
    s->add_node(second);
    ksc::Camera camera;
    camera.set_viewport(1, 2, 30, 40);
    camera.set_position(ksc::vec4(0, 0, 4, 1));

    ksc::SceneRenderer sr;
    EXPECT_EQ(1, sr.init(&r));
    EXPECT_EQ(1, sr.render_scene(&r, s, &camera, nullptr));
    // The camera is bound before anything is drawn. Under the start only plain objects are picked,
    // so the mesh and the node at the root are skipped, but a picked group has its own children
    // drawn as well, the mesh included. Each object appears once.
    const Journal want = {"viewport 1 2 30 40", "scissor 1 2 30 40", "projection fixed",     "view fixed",
                          "render:group",       "render:inner",      "render:mesh_in_group", "render:second"};
    EXPECT_EQ(want, journal);
    EXPECT_TRUE(kstest::MatNear(camera.get_view_matrix(), r.view, 0.0f));
    EXPECT_TRUE(kstest::MatNear(camera.get_projection_matrix(), r.projection, 0.0f));

    // A start node of its own, no camera: only the plain-object children of the start.
    journal.clear();
    // The start itself is not drawn, and its direct children are filtered by type. The mesh that
    // was drawn as part of the group is therefore left out when the group is the start.
    EXPECT_EQ(1, sr.render_scene(&r, nullptr, nullptr, group));
    EXPECT_EQ((Journal{"render:inner"}), journal);

    // Neither a scene nor a start: nothing drawn, the camera still bound.
    journal.clear();
    EXPECT_EQ(1, sr.render_scene(&r, nullptr, &camera, nullptr));
    // The entries are the viewport, the scissor and the two matrices.
    EXPECT_EQ(4u, journal.size());
    EXPECT_EQ(0, count_of(journal, "render:group"));
    EXPECT_EQ(1, sr.cleanup(&r));

    journal.clear();
    EXPECT_TRUE(mgr()->kill_scene(&r, s));
    // Being skipped by the renderer makes no difference to ownership: these were never drawn and
    // are still deleted once with the scene.
    EXPECT_EQ(1, count_of(journal, "delete:mesh_in_group"));
    EXPECT_EQ(1, count_of(journal, "delete:node_at_root"));
}

TEST(Window3D, RendersItsSceneThroughItsCamera) {
    Journal journal;
    BindRecorder r(&journal);
    ksc::Scene* s = mgr()->create_scene();
    s->add_node(new TrackObject("group", &journal));
    ksc::Camera camera;
    ksc::SceneRenderer sr;
    ksc::Window_3D w;

    // Missing pieces are refused rather than followed.
    EXPECT_EQ(0, w.render());
    w.set_camera(&camera);
    // A camera alone is not enough; without a renderer, a scene renderer and a scene the call
    // returns 0 and binds nothing.
    EXPECT_EQ(0, w.render());
    EXPECT_TRUE(journal.empty());

    w.set_scene_renderer(&sr);
    w.set_renderer(&r);
    w.set_scene(s);
    w.set_layer(2);
    w.set_render_window(nullptr);
    w.set_viewport(5, 6, 70, 80);
    EXPECT_EQ(1, w.render());
    const ksc::Viewport& vp = camera.get_viewport();
    // The window copies its own rectangle into the camera before binding it, so a viewport set
    // directly on the camera is overwritten.
    EXPECT_EQ((std::vector<int>{5, 6, 70, 80}), (std::vector<int>{vp.x, vp.y, vp.width, vp.height}));
    EXPECT_EQ((Journal{"viewport 5 6 70 80", "scissor 5 6 70 80", "projection fixed", "view fixed",
                       "render:group"}),
              journal);

    // The start node replaces the root.
    TrackObject* other = new TrackObject("other", &journal);
    other->add_child(new TrackObject("leaf", &journal));
    w.set_start_node(other);
    journal.clear();
    EXPECT_EQ(1, w.render());
    // The start's child is drawn in place of the scene's contents.
    EXPECT_EQ(1, count_of(journal, "render:leaf"));
    EXPECT_EQ(0, count_of(journal, "render:group"));
    other->release(nullptr);
    EXPECT_TRUE(mgr()->kill_scene(&r, s));
}

TEST(SceneMgr, ScenesMadeAndKilledFromSeveralThreads) {
    const unsigned int before = mgr()->get_num_scenes();
    std::atomic<bool> stop{false};
    // Keeps reading the list while the workers change it. It runs until told to stop, so it
    // overlaps all of their work.
    std::thread reader([&] {
        while (!stop.load()) {
            unsigned int n = mgr()->get_num_scenes();
            for (unsigned int i = 0; i < n; ++i) {
                ksc::Scene* s = mgr()->get_scene_by_index(i);
                // The list may shrink between the count and the lookup, so null is a normal
                // answer. The scene is not dereferenced either, because a worker may delete it at
                // any moment.
                if (s) (void)mgr()->get_scene(-1);
            }
        }
    });
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    for (int t = 0; t < 4; ++t) {
        // Four workers make and kill 100 scenes apiece. Each one touches only the scene it
        // created, so the manager's list is what they share.
        workers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                ksc::Scene* s = mgr()->create_scene();
                s->add_node(new ksc::Object);
                if (!mgr()->kill_scene(nullptr, s)) ++failures;
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    // Set after the workers have been joined; setting it earlier would end the concurrent reads
    // before the changes are over.
    stop = true;
    reader.join();
    EXPECT_EQ(0, failures.load());
    // A lost removal or a damaged list would leave a different count than at the start.
    EXPECT_EQ(before, mgr()->get_num_scenes());
}
