// kz_node and the ksl_node_* calls on a real window: names, links, render flags, handles and kills,
// with the cycles and the dangling links that must not happen.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ksl_api_frame.h"
#include "api/scene/ksl_api_node.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_window.h"

#include "objects/ksc_object.h"

#include <string>

// The module class, for its listing copy.
#include "api/scene/ksl_api_node_lua.h"

namespace {

// Tests call either the C functions or the Lua module through the harness, so one behaviour can be
// checked from both sides. The ids 987654 and 0 stand for no node in these tests.
class NodeApiTest : public kstest::ApiTest {
protected:
    // A plain object made by the creation road in window 0; its id.
    int make_object(const char* name = nullptr) {
        // The lambda decides which kind of node is made, and its return type is what create_node
        // hands back. The camera test passes a different lambda to the same call.
        ksl::SceneNodeObject* node = ksl::api::create_node(0, true, [](ksl::CoreServices* c) {
            return c->_scene_graph_create_default_node_object(nullptr);
        });
        // A fatal ASSERT can't be used in a function that returns a value, so the failure is
        // recorded here and the next line returns 0 before the null node is touched.
        EXPECT_NE(nullptr, node);
        if (!node) return 0;
        if (name) node->set_name(name);
        return node->getid();
    }
    // Looks the id up afresh on each call, so after a kill it gives null instead of an old
    // pointer.
    ksc::Node* core_node(int id) { return ksl::api::find_node(0, id); }
    std::string lua_id(int id) { return std::to_string(id); }
};

TEST_F(NodeApiTest, ListingHasElevenNamesAndEighteenEntries) {
    // This counts the whole table, while the listing below stops at _stop_dump_. An entry added
    // before the marker changes both numbers, one added after it only this one.
    EXPECT_EQ(18u, ksl::LuaLibKslNode::_num_lua_funcs);
    log.clear();
    ksl::LuaLibKslNode::dump_functions("kz_", "node", 1);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(11u, lines.size());
    EXPECT_EQ("kz_node.add_child()\n", lines.front());
    EXPECT_EQ("kz_node.get_children_render_state()\n", lines.back());
    // Without this clear, front() below would still be the first line of the format 1 listing.
    log.clear();
    ksl::LuaLibKslNode::dump_functions("kz_", "node", 3);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ("<li><a href=\"scripting_node.php#add_child\">kz_node.add_child()</a></li>\n",
              log.lines().front());
    // The names after _stop_dump_ are there all the same.
    EXPECT_TRUE(
        run("assert(kz_node.getname and kz_node.setname and kz_node.getptr and kz_node.set_render_state"
            " and kz_node.get_render_state and kz_node._stop_dump_)"))
        << error;
}

TEST_F(NodeApiTest, NamesAreSetReadAndFound) {
    const int id = make_object("first");
    const std::string sid = lua_id(id);
    EXPECT_EQ(id, integer_of("return kz_node.getid('first')"));
    EXPECT_TRUE(run("kz_node.set_name(" + sid + ", 'renamed')")) << error;
    EXPECT_EQ("renamed", text_of("return kz_node.get_name(" + sid + ")"));
    EXPECT_EQ("renamed", text_of("return kz_node.getname(" + sid + ")"));
    EXPECT_STREQ("renamed", core_node(id)->get_name()) << "the core node is renamed with its scene node";
    EXPECT_EQ(id, integer_of("return kz_node.getid('renamed')"));

    struct Case {
        const char* call;
        long long expected;
    };
    // Made before the table because its id is an expected value there. Its name is the text 42,
    // which the numeric argument 42 must match.
    const int numbered = make_object("42");
    const Case cases[] = {
        {"return kz_node.getid('nobody')", 0},
        {"return kz_node.getid({})", 0},
        {"return kz_node.getid(nil)", 0},
        {"return kz_node.getid(42)", numbered}, // a number is looked up by its string form
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, integer_of(c.call)) << c.call;

    EXPECT_EQ("", text_of("return kz_node.get_name(987654)"));
    // A long name is cut, not refused: the call succeeds with 200 characters and 127 of them are
    // read back.
    ASSERT_TRUE(run("kz_node.setname(" + sid + ", string.rep('x', 200))")) << error;
    EXPECT_EQ(std::string(127, 'x'), text_of("return kz_node.get_name(" + sid + ")"));

    // The buffer starts with known text to show that a failed lookup returns 0 and leaves it
    // unwritten. A caller that ignores the result reads whatever was there before.
    char name[ksl::api::NAME_BUFFER_SIZE] = "untouched";
    EXPECT_EQ(0, ksl_node_get_name(987654, name));
    EXPECT_STREQ("untouched", name);
    EXPECT_EQ(1, ksl_node_set_name_core3d(id, "core3d"));
    EXPECT_EQ(1, ksl_node_get_name_core3d(id, name));
    EXPECT_STREQ("core3d", name);
    EXPECT_EQ(0, ksl_node_set_name(id, nullptr));
}

// The camera gets the name first, so the object wins by its kind and not by being older.
TEST_F(NodeApiTest, ANameSharedByKindsFindsTheObjectBeforeTheCamera) {
    ksl::SceneNodeCamera* camera = ksl::api::create_node(
        0, true, [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_camera(nullptr); });
    ASSERT_NE(nullptr, camera);
    camera->set_name("twin");
    const int object = make_object("twin");
    EXPECT_EQ(object, integer_of("return kz_node.getid('twin')"));
}

TEST_F(NodeApiTest, ChildrenByIndexAndTheCyclesThatAreRefused) {
    const int parent = make_object();
    const int child = make_object();
    const int grandchild = make_object();
    // The chain built here is parent, child, grandchild. All the refusals below try to close it
    // into a ring.
    const std::string p = lua_id(parent), c = lua_id(child), g = lua_id(grandchild);
    ASSERT_TRUE(run("kz_node.add_child(" + p + ", " + c + "); kz_node.add_child(" + c + ", " + g + ")"))
        << error;
    EXPECT_EQ(1, integer_of("return kz_node.get_num_children(" + p + ")"));
    EXPECT_EQ(child, integer_of("return kz_node.get_child_by_index(" + p + ", 0)"));
    // An index past the end and an unknown parent both give -1, whereas a failed getid gives 0.
    EXPECT_EQ(-1, integer_of("return kz_node.get_child_by_index(" + p + ", 1)"));
    EXPECT_EQ(-1, integer_of("return kz_node.get_child_by_index(987654, 0)"));

    // A node under itself, or under its own descendant, would send every recursion round for ever.
    EXPECT_EQ(0, ksl_node_add_child(parent, parent));
    // This would close a ring of three, so comparing the new child with the direct parent alone is
    // not enough: the check has to follow the chain. The next line tries the ring of two.
    EXPECT_EQ(0, ksl_node_add_child(grandchild, parent));
    EXPECT_EQ(0, ksl_node_add_child(child, parent));
    // The refused calls must also leave no half-made link behind.
    EXPECT_EQ(0, integer_of("return kz_node.get_num_children(" + g + ")"));
    EXPECT_EQ(1, ksl_node_set_render_state(parent, 0, 1)) << "the subtree walk ends";
    EXPECT_EQ(0, integer_of("return kz_node.get_render_state(" + g + ")"));

    // A grandchild is found below the direct children; a node that is nobody's child changes nothing.
    EXPECT_EQ(1, ksl_node_remove_child(parent, grandchild));
    EXPECT_EQ(0, integer_of("return kz_node.get_num_children(" + c + ")"));
    // The link is already gone, yet the result is still 1. So 1 does not mean that something was
    // unlinked; only the unknown id on the next line gives 0.
    EXPECT_EQ(1, ksl_node_remove_child(parent, grandchild));
    EXPECT_EQ(0, ksl_node_remove_child(parent, 987654));
}

TEST_F(NodeApiTest, RenderFlagsWithAndWithoutRecursion) {
    const int parent = make_object();
    const int child = make_object();
    ASSERT_EQ(1, ksl_node_add_child(parent, child));
    const std::string p = lua_id(parent), c = lua_id(child);
    // Reads four flags in a fixed order: the parent's own, the parent's flag for its children,
    // then the same two for the child.
    auto flags = [&] {
        return numbers_of("return kz_node.get_render_state(" + p + "), kz_node.get_children_render_state(" +
                          p + "), kz_node.get_render_state(" + c + "), kz_node.get_children_render_state(" +
                          c + ")");
    };
    // New nodes start with all flags on, so each 0 further down comes from a call made in this
    // test.
    EXPECT_EQ((std::vector<double>{1, 1, 1, 1}), flags());
    ASSERT_TRUE(run("kz_node.set_render_state(" + p + ", 0, 0)")) << error;
    EXPECT_EQ((std::vector<double>{0, 1, 1, 1}), flags());
    // With recursion the children flag is cleared on the parent and on the child, but the child's
    // own render flag stays 1, giving 0, 0, 1, 0.
    ASSERT_TRUE(run("kz_node.set_children_render_state(" + p + ", 0, 1)")) << error;
    EXPECT_EQ((std::vector<double>{0, 0, 1, 0}), flags());
    // The parent's own flag is already 0, so the change to look for is the third number, the
    // child's own flag, going from 1 to 0 through the recursion.
    ASSERT_TRUE(run("kz_node.set_render_state(" + p + ", true, 1)")) << error; // true reads as 0
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), flags());
    EXPECT_EQ(0, integer_of("return kz_node.get_render_state(987654)"));
}

TEST_F(NodeApiTest, HandlesAndKills) {
    const int id = make_object();
    ASSERT_TRUE(run("return kz_node.getptr(" + lua_id(id) + ")")) << error;
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(LUA_TLIGHTUSERDATA, results[0].type);
    // The handle given to Lua is the bare address of the core node, not of its scene node. It
    // holds no reference a script could rely on after a kill.
    EXPECT_EQ(core_node(id), results[0].pointer);
    ASSERT_TRUE(run("return kz_node.getptr(987654)")) << error;
    EXPECT_EQ(nullptr, results[0].pointer);

    EXPECT_EQ(1, ksl_node_kill(0, id));
    EXPECT_EQ(0, ksl_node_kill(0, id)) << "killed twice";
    // A killed node has to vanish from both lookups, the core node by id and the kernel's scene
    // node cache.
    EXPECT_EQ(nullptr, core_node(id));
    EXPECT_EQ(nullptr, kernel->fetch_scene_node_from_cache(id));
    EXPECT_EQ(0, ksl_node_kill(987654, make_object())) << "no such window";
}

TEST_F(NodeApiTest, KillingAChildReachedThroughItsParentUnlinksItFirst) {
    const int parent = make_object();
    auto* parent_object = static_cast<ksc::Object*>(core_node(parent));
    // Core children without scene nodes of their own, as models and scenes hold them.
    auto* loose = new ksc::Object;
    // Neither object is deleted by the test: once linked, they go with the node above them.
    auto* below = new ksc::Object;
    parent_object->add_child(loose);
    loose->add_child(below);
    const std::string p = lua_id(parent);
    // The ids are saved while the objects live. After the kill both pointers dangle, so the later
    // checks use these numbers only.
    const int loose_id = static_cast<int>(integer_of("return kz_node.get_child_by_index(" + p + ", 0)"));
    ASSERT_EQ(loose->getid(), loose_id);
    const int below_id =
        static_cast<int>(integer_of("return kz_node.get_child_by_index(" + lua_id(loose_id) + ", 0)"));
    ASSERT_EQ(below->getid(), below_id);

    EXPECT_EQ(1, ksl_node_kill(0, loose_id));
    EXPECT_EQ(0, integer_of("return kz_node.get_num_children(" + p + ")")) << "the parent lists it no more";
    EXPECT_EQ(nullptr, core_node(loose_id));
    EXPECT_EQ(nullptr, core_node(below_id)) << "its child went with it and is not found by id";
    EXPECT_EQ(nullptr, kernel->fetch_KSC_node_from_cache(below_id));
    // Drawing and walking the parent touch no freed node (the sanitizer would say so).
    EXPECT_EQ(1, ksl_node_set_render_state(parent, 1, 1));
    parent_object->render(window->get_renderer());
}

// The opposite direction to the test before: the child is never killed by its own id, but its id
// must stop resolving once the parent is gone.
TEST_F(NodeApiTest, KillingAParentForgetsTheChildrenItTakesAlong) {
    const int parent = make_object();
    auto* loose = new ksc::Object;
    static_cast<ksc::Object*>(core_node(parent))->add_child(loose);
    const int loose_id =
        static_cast<int>(integer_of("return kz_node.get_child_by_index(" + lua_id(parent) + ", 0)"));
    ASSERT_EQ(loose->getid(), loose_id);
    EXPECT_EQ(1, ksl_node_kill(0, parent));
    EXPECT_EQ(nullptr, core_node(loose_id));
    EXPECT_EQ("", text_of("return kz_node.get_name(" + lua_id(loose_id) + ")"));
}

// Scene scripts of the window that kill nodes while the frame runs them: a script or window that is
// running is left alive with an error line, a script that is not running goes and runs no more.
class NodeKillFromScripts : public NodeApiTest {
protected:
    void SetUp() override {
        NodeApiTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so without this check the
        // lines below would use a core or window that may not exist.
        if (HasFatalFailure()) return;
        // Gives the real window a scene node of its own, so that a script can name the window by
        // id and try to kill it.
        window_node = core->_scene_graph_create_default_node_window(core->get_scene3d());
        window_node->set_win3d(window);
    }
    // Scripts must be added before play(), which compiles the scene. The name is set on both the
    // node and the script object inside it.
    ksl::SceneNodeScript* add_script(const char* name, ksl::SCRIPT_RUN_MODE mode, const std::string& lua) {
        ksl::SceneNodeScript* node = core->_scene_graph_create_default_node_script(core->get_scene3d());
        node->set_name(name);
        node->get_script()->set_name(name);
        node->set_run_mode(mode);
        node->set_language(ksl::SCRIPT_LANGUAGE_LUA);
        node->set_source_code(lua.c_str());
        return node;
    }
    // Compiles the scene, runs the INIT scripts and three frames.
    void play() {
        // The order matters: scripts are compiled first, INIT scripts run once, then FRAME scripts
        // run in each of the three frames. The counts of 3 in the tests rest on this loop.
        ASSERT_EQ(1, core->compile_scene_graph_window(nullptr, window));
        core->update_window3d_scene_data(window);
        EXPECT_EQ(1, core->render_loading_data_run_scripts_init(window));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(1, core->render_frame_v2(window, 0.02f, false));
    }
    ksl::SceneNodeWindow* window_node = nullptr;
};

TEST_F(NodeKillFromScripts, AScriptThatKillsItselfLivesOnAndSaysWhy) {
    struct Case {
        const char* name;
        ksl::SCRIPT_RUN_MODE mode;
        int runs; // INIT once, FRAME in each of the three frames
    };
    const Case cases[] = {{"self_init", ksl::SCRIPT_RUN_MODE_INIT, 1},
                          {"self_frame", ksl::SCRIPT_RUN_MODE_FRAME, 3}};
    // The print comes after the kill, so each "lives" line proves that the script carried on past
    // the attempt to kill itself.
    for (const Case& c : cases)
        add_script(c.name, c.mode,
                   std::string("kz_node.kill(kz_node.getid('") + c.name + "'))\nprint('" + c.name +
                       " lives')");
    play();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.runs, log.count(std::string(c.name) + " lives"));
        // One error line is expected per attempt, so the count equals the number of runs: 1 for
        // INIT and 3 for FRAME.
        EXPECT_EQ(c.runs, log.count(std::string("script ") + c.name + " is running"));
        EXPECT_NE(nullptr, core->get_scene3d()->get_scene_data()->get_script(c.name));
    }
}

TEST_F(NodeKillFromScripts, TheWindowBeingRenderedIsNotKilled) {
    // The window's id is written into the source as a number, so the script needs no lookup by
    // name.
    add_script("close", ksl::SCRIPT_RUN_MODE_FRAME,
               "kz_node.kill(" + std::to_string(window_node->getid()) + ")\nprint('closed')");
    play();
    EXPECT_EQ(3, log.count("closed"));
    EXPECT_EQ(3, log.count(" is being rendered"));
    EXPECT_EQ(window_node,
              core->get_scene3d()->get_scene_data()->get_node_by_index(ksl::SCENE_NODE_TYPE_WINDOW, 0));
}

// A script killed by the one before it in the same pass, and one killed by a later one: each runs
// no more from the kill on.
TEST_F(NodeKillFromScripts, AScriptKilledByAnotherRunsNoMore) {
    // Scripts run in the order they are added. "early" kills "late" before its first turn, so
    // "late" runs 0 times. "victim" comes before "killer", so it runs once in the first frame and
    // is gone from the second.
    add_script("early", ksl::SCRIPT_RUN_MODE_FRAME,
               "print('early ran'); kz_node.kill(kz_node.getid('late'))");
    add_script("late", ksl::SCRIPT_RUN_MODE_FRAME, "print('late ran')");
    add_script("victim", ksl::SCRIPT_RUN_MODE_FRAME, "print('victim ran')");
    add_script("killer", ksl::SCRIPT_RUN_MODE_FRAME,
               "print('killer ran'); kz_node.kill(kz_node.getid('victim'))");
    play();
    // From the second frame on getid finds no "late" and gives 0. The print stands before the
    // kill, so this count stays at 3 whatever kill does with that id.
    EXPECT_EQ(3, log.count("early ran"));
    EXPECT_EQ(0, log.count("late ran"));
    EXPECT_EQ(1, log.count("victim ran"));
    EXPECT_EQ(3, log.count("killer ran"));
    EXPECT_EQ(nullptr, core->get_scene3d()->get_scene_data()->get_script("late"));
    EXPECT_EQ(nullptr, core->get_scene3d()->get_scene_data()->get_script("victim"));
}

} // namespace
