// The scene model: scripts, scene nodes and their core nodes, and the scene's node registry.
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_vertex_pool.h"
#include "ksl_scene_node_window.h"
#include "ksl_window3d.h"

#include "gpu/ksc_gpu_program.h"
#include "gpu/ksc_gpu_program_mgr.h"
#include "objects/ksc_particle_system.h"
#include "kstest.h"
#include "kstest_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::write_file;

TEST(Script, ReadsCrLfFilesWithContinuationsKept) {
    kstest::TempDir dir;
    using namespace std::string_literals;
    const struct {
        std::string file;
        std::string source;
    } cases[] = {
        {"x = 1\r\ny = 2\r\n", "x = 1 \ny = 2 \n"},
        // A continuation backslash stays right before the line feed.
        {"s = \"a\\\r\nb\"\r\n", "s = \"a \\\nb\" \n"},
        {"\rx", " x"},
        {"no carriage returns\n", "no carriage returns\n"},
        // Lua takes zero bytes: the text is read whole, and cleaned past them.
        {"-- a\0b\r\nx = 1\r\n"s, "-- a\0b \nx = 1 \n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = dir.file("s.lua");
        write_file(path, c.file);
        ksl::Script script;
        script.set_filename(path.c_str());
        script.set_compiled(true);
        ASSERT_EQ(1, script.update_from_file(nullptr));
        EXPECT_EQ(c.source, script.copy_source_code());
        EXPECT_EQ(static_cast<int>(c.file.size()), script.get_source_code_len());
        EXPECT_TRUE(script.is_compiled()); // only update() clears it
    }
}

TEST(Script, KeepsItsSourceWhenTheUpdateHasNone) {
    kstest::TempDir dir;
    const std::string empty = dir.file("empty.lua");
    write_file(empty, "");
    ksl::Script script;
    script.set_source_code("old");
    script.set_compiled(true);
    script.set_errors_state(true);
    EXPECT_EQ(0, script.update_from_file(empty.c_str()));
    EXPECT_EQ(0, script.update_from_file(dir.file("missing.lua").c_str()));
    ksl::Script no_source;
    EXPECT_EQ(0, script.update(&no_source));
    EXPECT_EQ(0, script.update(nullptr));
    EXPECT_STREQ("old", script.get_source_code());
    EXPECT_TRUE(script.is_compiled());
    EXPECT_TRUE(script.get_errors_state());

    ksl::Script other;
    other.set_source_code("new text");
    EXPECT_EQ(1, script.update(&other));
    EXPECT_STREQ("new text", script.get_source_code());
    EXPECT_EQ(8, script.get_source_code_len());
    EXPECT_FALSE(script.is_compiled());
    EXPECT_FALSE(script.get_errors_state());
}

// A render thread replaces a script's source (queued updates, file re-reads) while other threads
// copy it: every copy is one whole version, never a mix or freed memory.
TEST(Script, CopiesOfTheSourceAreWholeWhileAnotherThreadReplacesIt) {
    kstest::TempDir dir;
    // A version's first line holds its whole length; each is of another size.
    auto version = [](int n) {
        const std::string body = "\n--" + std::string(static_cast<size_t>(n * 7919 % 20000), 'v') + "\n";
        char head[16] = {0};
        snprintf(head, sizeof(head), "-- %08zu", body.size() + 11);
        return head + body;
    };
    auto whole = [](const std::string& text) {
        size_t length = 0;
        return sscanf(text.c_str(), "-- %8zu", &length) == 1 && text.size() == length && text.back() == '\n';
    };
    ksl::Script script;
    script.set_source_code(version(0).c_str());
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, copies{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                if (!whole(script.copy_source_code())) ++torn;
                ++copies;
            }
        });
    const std::string path = dir.file("live.lua");
    for (int n = 1; n < 600; ++n) {
        switch (n % 3) {
        case 0:
            script.set_source_code(version(n).c_str());
            break;
        case 1: {
            ksl::Script queued;
            queued.set_source_code(version(n).c_str());
            ASSERT_EQ(1, script.update(&queued));
            break;
        }
        default:
            write_file(path, version(n));
            ASSERT_EQ(1, script.update_from_file(path.c_str()));
        }
    }
    done = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(0, torn.load()) << "of " << copies.load() << " copies";
    EXPECT_EQ(version(599), script.copy_source_code());
    EXPECT_EQ(0, script.update(&script)) << "a script is no update of itself";
}

TEST(Script, FrameUpdateIsDueOncePerDelay) {
    ksl::Script script;
    const float times[] = {0.1f, 0.25f, 0.3f, 0.46f};
    const bool due[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) {
        script.update_time(times[i]);
        EXPECT_EQ(due[i], script.get_frame_update_state()) << times[i];
    }
}

TEST(SceneNodeWindow, StartsWithTheDefaultSettings) {
    ksl::SceneNodeWindow node;
    EXPECT_EQ(ksl::SCENE_NODE_TYPE_WINDOW, node.get_type());
    EXPECT_EQ("node_window_" + std::to_string(node.getid()), node.get_name());
    EXPECT_STREQ("Kestrun demo", node.get_caption());
    EXPECT_STREQ("Off", node.get_msaa());
    EXPECT_STREQ("OpenGL", node.get_renderer_type());
    EXPECT_EQ(800, node.width);
    EXPECT_EQ(600, node.height);
    EXPECT_EQ(-1, node.x_offset);
    EXPECT_EQ(-1, node.y_offset);
    EXPECT_EQ(2, node.gl_version_major);
    EXPECT_EQ(1, node.gl_version_minor);
    EXPECT_FALSE(node.gl_forward_compatible);
    EXPECT_TRUE(node.separate_render_thread);
    EXPECT_EQ(-1, node.render_timer_interval);
    EXPECT_EQ(1, node.rpi_alpha_flag);

    node.set_caption(std::string(300, 'c').c_str());
    EXPECT_EQ(255u, strlen(node.get_caption()));

    ksl::Window3D window;
    node.set_layer_id(4);
    window.bind_scene_node(&node);
    EXPECT_STREQ(node.get_name(), window.get_name());
    EXPECT_EQ(4, window.get_layer_id());
    EXPECT_EQ(window.getid(), node.getid());
}

TEST(SceneNodeGpuProgram, TracksStageChangesByChecksum) {
    ksl::SceneNodeGpuProgram node;
    EXPECT_TRUE(node.get_shader_update_needed_state(0));
    EXPECT_FLOAT_EQ(0.2f, node.get_frame_update_delay(7));
    EXPECT_EQ(nullptr, node.get_shader_type_string(8));
    EXPECT_EQ(0, node.get_source_code_len(8));
    EXPECT_EQ(0, node.set_shader_filename("", true, 0));

    const char text[] = "void main() {}";
    node.update_source_code_checksum(text, sizeof(text) - 1, 1);
    // Byte sum against Fletcher-16: reported changed once, then not.
    EXPECT_NE(0u, node.check_source_code_checksum(text, sizeof(text) - 1, 1));
    EXPECT_TRUE(node.get_shader_update_needed_state(1));
    EXPECT_STREQ(text, node.get_source_code(1));
    node.check_source_code_checksum(text, sizeof(text) - 1, 1);
    EXPECT_FALSE(node.get_shader_update_needed_state(1));

    const float times[] = {0.1f, 0.3f, 0.45f, 0.51f};
    const bool due[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(due[i], node.check_frame_update_delay(0, times[i]));
}

TEST(SceneNode, WrapsACoreNodeAndHandsItBackToItsManager) {
    ksc::GpuProgramMgr* mgr = ksc::GpuProgramMgr::get();
    const unsigned before = mgr->get_num_resources();
    ksc::GpuProgram* program = mgr->create_gpu_program("wrapped");
    ksl::SceneNodeGpuProgram node;
    const int own_id = node.getid();
    node.set_KSC_node(nullptr, program);
    EXPECT_EQ(program->getid(), node.getid());
    EXPECT_NE(own_id, node.getid());
    EXPECT_STREQ("wrapped", node.get_name());
    node.set_name("renamed");
    EXPECT_STREQ("renamed", program->get_name());
    EXPECT_EQ(2, program->get_ref());

    const int wrapped_id = node.getid();
    node.set_KSC_node(nullptr, nullptr);
    EXPECT_EQ(nullptr, node.get_KSC_node());
    EXPECT_EQ(wrapped_id, node.getid());
    // The manager's reference was the last: the program is gone from it.
    EXPECT_EQ(before, mgr->get_num_resources());
}

TEST(SceneData, FilesNodesByKindAndScriptsByRunMode) {
    ksl::SceneData data;
    ksl::SceneNodeWindow* window = new ksl::SceneNodeWindow;
    ksl::SceneNodeScript* timer = new ksl::SceneNodeScript;
    timer->set_run_mode(ksl::SCRIPT_RUN_MODE_TIMER);
    ksl::SceneNodeScript* mode6 = new ksl::SceneNodeScript;
    mode6->set_run_mode(static_cast<ksl::SCRIPT_RUN_MODE>(6));
    ksl::SceneNode* plain = new ksl::SceneNode;
    EXPECT_EQ(0, data.add_node(nullptr));
    ASSERT_EQ(1, data.add_node(window));
    ASSERT_EQ(1, data.add_node(timer));
    ASSERT_EQ(1, data.add_node(plain));
    EXPECT_EQ(3, data.get_data_version());
    EXPECT_EQ(1u, data.get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
    EXPECT_EQ(plain, data.get_node(plain->getid()));
    EXPECT_EQ(window, data.get_window(window->getid()));
    EXPECT_EQ(nullptr, data.get_window(timer->getid()));
    EXPECT_EQ(timer, data.get_script(timer->get_name()));

    ASSERT_EQ(1, data.add_node(mode6));
    EXPECT_EQ(0u, data.get_num_scripts(ksl::SCRIPT_RUN_MODE_TIMER)); // until rebuilt
    data.optimize_script_lists();
    EXPECT_EQ(2u, data.get_num_script_nodes());
    EXPECT_EQ(1u, data.get_num_scripts(ksl::SCRIPT_RUN_MODE_TIMER));
    EXPECT_EQ(timer, data.get_script(ksl::SCRIPT_RUN_MODE_TIMER, 0));
    const ksl::SCRIPT_RUN_MODE others[] = {ksl::SCRIPT_RUN_MODE_ZOMBIE,     ksl::SCRIPT_RUN_MODE_INIT,
                                           ksl::SCRIPT_RUN_MODE_FRAME,      ksl::SCRIPT_RUN_MODE_FRAME2,
                                           ksl::SCRIPT_RUN_MODE_SIZE,       ksl::SCRIPT_RUN_MODE_TERMINATE,
                                           ksl::SCRIPT_RUN_MODE_DRAG_N_DROP};
    for (ksl::SCRIPT_RUN_MODE mode : others)
        EXPECT_EQ(0u, data.get_num_scripts(mode)) << mode;

    EXPECT_EQ(1, data.remove_node(mode6));
    EXPECT_EQ(0, data.remove_node(mode6));
    delete mode6;
    // The plain node is in the id map only: the registry never deletes it.
    EXPECT_EQ(0, data.remove_node(plain));
    delete plain;
}

TEST(SceneData, AViewSharesNodesAndDeletesNone) {
    ksl::SceneData scene;
    ksl::SceneNodeTexture* first = new ksl::SceneNodeTexture;
    ksl::SceneNodeTexture* second = new ksl::SceneNodeTexture;
    first->set_name("same");
    second->set_name("same");
    scene.add_node(first);
    scene.add_node(second);
    EXPECT_EQ(first, scene.get_texture("same"));

    {
        ksl::SceneData view;
        view.set_view_mode(true);
        ASSERT_EQ(1, scene.copy_all_lists(&view));
        EXPECT_EQ(scene.get_data_version(), view.get_data_version());
        EXPECT_EQ(second, view.get_texture(second->getid()));
        EXPECT_EQ(1, view.kill_node(first, nullptr, 99));
        EXPECT_EQ(nullptr, view.get_texture(first->getid()));
        EXPECT_EQ(first, scene.get_texture(first->getid()));
    } // the view's clean-up deletes nothing

    EXPECT_EQ(first, scene.get_node("same"));
    EXPECT_EQ(1, scene.cleanup(nullptr, 0));
    EXPECT_EQ(0, scene.get_data_version());
    EXPECT_EQ(0u, scene.get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
}

// A window's view may copy the scene between a node's filing in the scene and in the view: the node
// is listed there once, and its removal leaves nothing of it behind.
TEST(SceneData, ANodeFiledInAViewThatCopiedItAlreadyIsListedOnce) {
    ksl::SceneData scene;
    ksl::SceneData view;
    view.set_view_mode(true);
    ksl::SceneNodeTexture* node = new ksl::SceneNodeTexture;
    scene.add_node(node);
    ASSERT_EQ(1, scene.copy_all_lists(&view));
    view.add_node(node);
    EXPECT_EQ(1u, view.get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
    EXPECT_EQ(1, view.remove_node(node));
    EXPECT_EQ(0u, view.get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
    EXPECT_EQ(nullptr, view.get_node(node->getid()));
    EXPECT_EQ(nullptr, view.get_node_by_index(ksl::SCENE_NODE_TYPE_TEXTURE, 0));
    EXPECT_EQ(0, view.remove_node(node));
    EXPECT_EQ(1, scene.cleanup(nullptr, 0));
}

// The core-node table places ids by their low bits: ids that share them (a run that wraps past the
// table's end among them) must all be found, also after removals from the middle of the run, in a
// copy and after the table grew.
TEST(SceneData, CoreNodeLookupsSurviveCollidingIdsRemovalsAndGrowth) {
    std::vector<std::unique_ptr<ksc::Node>> made;
    std::vector<ksc::Node*> colliding, low;
    while (colliding.size() < 20 || low.size() < 6) {
        made.push_back(std::make_unique<ksc::Node>());
        ksc::Node* n = made.back().get();
        if (n->getid() % 64 == 62 && colliding.size() < 20) colliding.push_back(n);
        if (n->getid() % 64 < 3 && low.size() < 6) low.push_back(n);
    }
    ksl::SceneData data;
    std::vector<ksc::Node*> filed(colliding);
    filed.insert(filed.end(), low.begin(), low.end());
    for (ksc::Node* n : filed)
        ASSERT_EQ(1, data.add_KSC_node(n));
    for (ksc::Node* n : filed)
        EXPECT_EQ(n, data.get_KSC_node(n->getid())) << n->getid();

    std::vector<ksc::Node*> kept, removed;
    for (size_t i = 0; i < filed.size(); ++i)
        (i % 3 == 1 ? removed : kept).push_back(filed[i]);
    for (ksc::Node* n : removed)
        ASSERT_EQ(1, data.remove_KSC_node(n));
    auto check = [&](ksl::SceneData& d, const char* what) {
        for (ksc::Node* n : kept) {
            EXPECT_EQ(n, d.get_KSC_node(n->getid())) << what << " " << n->getid();
            EXPECT_TRUE(d.has_KSC_node(n)) << what;
        }
        for (ksc::Node* n : removed) {
            EXPECT_EQ(nullptr, d.get_KSC_node(n->getid())) << what << " " << n->getid();
            EXPECT_FALSE(d.has_KSC_node(n)) << what;
        }
    };
    check(data, "after removals");
    {
        ksl::SceneData view;
        view.set_view_mode(true);
        ASSERT_EQ(1, data.copy_all_lists(&view));
        check(view, "copy");
    }
    // Many more: the table grows and keeps what it held.
    for (size_t i = 0; i < 200 && i < made.size(); ++i)
        if (std::find(filed.begin(), filed.end(), made[i].get()) == filed.end()) {
            data.add_KSC_node(made[i].get());
            kept.push_back(made[i].get());
        }
    check(data, "after growth");
}

// A thread answers repeated lookups from what it remembers: every change to a table, made on any
// thread, and a table's end are seen by the next lookup; two tables never answer for each other.
TEST(SceneData, RepeatedCoreNodeLookupsSeeEveryChange) {
    ksc::Node a, b, c;
    auto scene = std::make_unique<ksl::SceneData>();
    ASSERT_EQ(1, scene->add_KSC_node(&a));
    ASSERT_EQ(1, scene->add_KSC_node(&b));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(&a, scene->get_KSC_node(a.getid()));
        EXPECT_EQ(&b, scene->get_KSC_node(b.getid()));
    }
    ksl::SceneData other;
    EXPECT_EQ(nullptr, other.get_KSC_node(a.getid()));
    ASSERT_EQ(1, other.add_KSC_node(&c));

    // Removed on another thread: gone here as well.
    std::thread([&] { scene->remove_KSC_node(&a); }).join();
    EXPECT_EQ(nullptr, scene->get_KSC_node(a.getid()));
    EXPECT_EQ(&b, scene->get_KSC_node(b.getid()));
    // Filed again under its id, on this thread.
    ASSERT_EQ(1, scene->add_KSC_node(&a));
    EXPECT_EQ(&a, scene->get_KSC_node(a.getid()));
    // Emptied.
    EXPECT_EQ(1, scene->cleanup(nullptr, 0));
    EXPECT_EQ(nullptr, scene->get_KSC_node(b.getid()));
    // A table made where the last one was holds only its own.
    ASSERT_EQ(1, scene->add_KSC_node(&b));
    EXPECT_EQ(&b, scene->get_KSC_node(b.getid()));
    scene = std::make_unique<ksl::SceneData>();
    EXPECT_EQ(nullptr, scene->get_KSC_node(b.getid()));
    // A view copies the table; lookups in the view and the scene alternate.
    ASSERT_EQ(1, other.add_KSC_node(&a));
    {
        ksl::SceneData view;
        view.set_view_mode(true);
        ASSERT_EQ(1, other.copy_all_lists(&view));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(&c, view.get_KSC_node(c.getid()));
            EXPECT_EQ(&c, other.get_KSC_node(c.getid()));
        }
        ASSERT_EQ(1, view.remove_KSC_node(&c));
        EXPECT_EQ(nullptr, view.get_KSC_node(c.getid()));
        EXPECT_EQ(&c, other.get_KSC_node(c.getid()));
    }
    other.cleanup(nullptr, 0);
}

// Draws on other threads look nodes up without the table's lock while one thread files and removes
// nodes (the table growing meanwhile) and copies the table into a view: a lookup finds a node that
// stays filed every time, and any other id gives its own node or none, never another node. The ids
// share their low bits, so the nodes lie in one long run that every removal shifts.
TEST(SceneData, LookupsOnOtherThreadsFindEachNodeOrNoneWhileOneThreadChangesTheTable) {
    std::vector<std::unique_ptr<ksc::Node>> stays, comes_and_goes;
    while (stays.size() < 40 || comes_and_goes.size() < 200) {
        auto n = std::make_unique<ksc::Node>();
        if (n->getid() % 1024 >= 16) continue;
        const bool stay =
            stays.size() < 40 && (comes_and_goes.size() >= 200 || comes_and_goes.size() % 5 == 4);
        (stay ? stays : comes_and_goes).push_back(std::move(n));
    }
    ksl::SceneData data, view;
    view.set_view_mode(true);
    for (auto& n : stays)
        ASSERT_EQ(1, data.add_KSC_node(n.get()));
    ASSERT_EQ(1, data.copy_all_lists(&view));

    std::atomic<bool> done{false};
    std::atomic<long> wrong{0}, lost{0}, lookups{0};
    auto look = [&](ksl::SceneData& table) {
        while (!done.load()) {
            for (auto& n : stays)
                if (table.get_KSC_node(n->getid()) != n.get()) ++lost;
            for (auto& n : comes_and_goes) {
                ksc::Node* found = table.get_KSC_node(n->getid());
                if (found && found != n.get()) ++wrong;
            }
            ++lookups;
        }
    };
    std::thread first(look, std::ref(data)), second(look, std::ref(view));
    for (int round = 0; round < 20; ++round) {
        for (auto& n : comes_and_goes)
            data.add_KSC_node(n.get());
        data.copy_all_lists(&view);
        for (size_t i = round % 2; i < comes_and_goes.size(); i += 2)
            data.remove_KSC_node(comes_and_goes[i].get());
        data.copy_all_lists(&view);
        for (auto& n : comes_and_goes)
            data.remove_KSC_node(n.get());
    }
    // The readers looked up at least once after the last change.
    const long seen = lookups.load();
    while (lookups.load() < seen + 2)
        std::this_thread::yield();
    done = true;
    first.join();
    second.join();
    EXPECT_EQ(0, lost.load());
    EXPECT_EQ(0, wrong.load());
    for (auto& n : comes_and_goes)
        EXPECT_EQ(nullptr, data.get_KSC_node(n->getid()));
    view.cleanup(nullptr, 0);
    data.cleanup(nullptr, 0);
}

TEST(SceneData, LooksNodesUpInTheListsOfTheirKind) {
    ksl::SceneData data;
    ksl::SceneNodeMesh* mesh = new ksl::SceneNodeMesh;
    ksl::SceneNodeCamera* camera = new ksl::SceneNodeCamera;
    ksl::SceneNodeVertexPool* pool = new ksl::SceneNodeVertexPool;
    ksl::SceneNodeLight* light = new ksl::SceneNodeLight;
    camera->set_name("cam");
    for (ksl::SceneNode* n : std::initializer_list<ksl::SceneNode*>{mesh, camera, pool, light})
        data.add_node(n);
    EXPECT_EQ(nullptr, data.get_camera(mesh->getid()));
    EXPECT_EQ(mesh, data.get_object(mesh->getid()));
    EXPECT_EQ(camera, data.get_object("cam"));
    EXPECT_EQ(camera, data.get_camera(camera->getid()));
    EXPECT_EQ(pool, data.get_vertex_pool(pool->getid()));
    EXPECT_EQ(light, data.get_light(light->getid()));
    EXPECT_EQ(nullptr, data.get_grid(light->getid()));
    EXPECT_FLOAT_EQ(60.0f, camera->get_fov_x());
    EXPECT_FLOAT_EQ(10.0f, camera->get_position().y);

    pool->nbody_alloc(3);
    EXPECT_FLOAT_EQ(1.0f, pool->nbody_forces[2].w);
    EXPECT_FLOAT_EQ(0.0f, pool->nbody_positions[1].x);
} // the registry deletes the nodes, the pool its arrays

// A particle system's emitters and actions die with it: killing the scene's nodes takes them out of
// the core-node map, so that a lookup by their ids never meets a freed node. Another window's system
// keeps its parts filed.
TEST(SceneData, KillingTheNodesForgetsTheEmittersAndActionsOfTheirParticleSystems) {
    ksl::SceneData data;
    struct Filed {
        ksl::SceneNodeParticleSystem* node;
        std::vector<int> part_ids;
    };
    std::vector<Filed> systems;
    for (int owner : {0, 7}) {
        auto* node = new ksl::SceneNodeParticleSystem;
        auto* system = new ksc::ParticleSystem;
        node->set_KSC_node(nullptr, system);
        node->set_owner_win3d_id(owner);
        ASSERT_EQ(1, data.add_node(node));
        Filed f{node, {}};
        for (ksc::Node* part : {static_cast<ksc::Node*>(system->create_emitter()),
                                static_cast<ksc::Node*>(system->create_emitter()),
                                static_cast<ksc::Node*>(system->create_action())}) {
            ASSERT_EQ(1, data.add_KSC_node(part));
            f.part_ids.push_back(part->getid());
        }
        systems.push_back(f);
    }
    // Window 7's system is that window's to release: it outlives the scene nodes here.
    ksc::Node* others = systems[1].node->get_KSC_node();
    const int version = data.get_data_version();

    ASSERT_EQ(1, data.kill_all_nodes(nullptr, 0));
    for (int id : systems[0].part_ids)
        EXPECT_EQ(nullptr, data.get_KSC_node(id)) << id;
    EXPECT_EQ(version + 3, data.get_data_version()) << "one change for each part forgotten";
    for (int id : systems[1].part_ids)
        EXPECT_NE(nullptr, data.get_KSC_node(id)) << id;
    EXPECT_EQ(0u, data.get_num_nodes(ksl::SCENE_NODE_TYPE_PARTICLE_SYSTEM));
    data.cleanup(nullptr, 0);
    others->release(nullptr, nullptr);
}

TEST(Scene3D, OwnsItsRegistryAndCoreScene) {
    ksl::Scene3D scene;
    EXPECT_EQ(nullptr, scene.get_KSC_scene());
    ASSERT_EQ(1, scene.init(nullptr));
    ASSERT_NE(nullptr, scene.get_KSC_scene());
    scene.get_scene_data()->add_node(new ksl::SceneNodeWindow);
    EXPECT_EQ(1, scene.get_scene_data()->get_data_version());
    scene.update_elapsed_time(0.5f);
    scene.update_elapsed_time(0.25f);
    EXPECT_FLOAT_EQ(0.75f, scene.get_elapsed_time());
    // The scene's clean-up forgets nodes without deleting them: the registry deletes them first.
    scene.get_scene_data()->cleanup(nullptr, 0);
    EXPECT_EQ(1, scene.cleanup(nullptr));
    EXPECT_EQ(nullptr, scene.get_KSC_scene());
}

} // namespace
