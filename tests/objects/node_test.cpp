/*
 * Checks naming, typing, reference counts, child lists and recursive hooks of ksc::Node. Plain
 * nodes live on the stack where a test only links, counts or searches; TrackNode objects live on
 * the heap where kill or release must destroy them. Each TrackNode writes "hook:name" entries into
 * the Journal it was given, so a test builds a tree, runs one hook on its root and compares the
 * entries and their order. The journal has to outlive the nodes, because their deletion is
 * recorded in it too.
 */
#include <gtest/gtest.h>

#include "base/ksc_node.h"
#include "track_node.h"

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using kstest::journal_has;
using kstest::TrackNode;
using Journal = std::vector<std::string>;

TEST(Node, IdentityAndTypes) {
    ksc::Node node;
    // The default name is built from the id: a node with id 7 is called "node_7".
    EXPECT_EQ(std::string("node_") + std::to_string(node.get_id()), node.get_name());
    EXPECT_EQ(node.get_id(), node.getid());
    node.set_name(nullptr);
    EXPECT_EQ(std::string("node_") + std::to_string(node.get_id()), node.get_name());
    node.set_name("lamp");
    EXPECT_STREQ("lamp", node.get_name());

    EXPECT_EQ(ksc::NODE_TYPE_NODE, node.get_type());
    EXPECT_TRUE(node.is_type_of(ksc::NODE_TYPE_NODE));
    // Types add up: get_type gives the last one set, while is_type_of still answers true for
    // OBJECT, set just before LIGHT. MESH was never set, so it is false.
    node.set_type(ksc::NODE_TYPE_OBJECT);
    node.set_type(ksc::NODE_TYPE_LIGHT);
    EXPECT_EQ(ksc::NODE_TYPE_LIGHT, node.get_type());
    EXPECT_TRUE(node.is_type_of(ksc::NODE_TYPE_OBJECT));
    EXPECT_FALSE(node.is_type_of(ksc::NODE_TYPE_MESH));

    ksc::Node other;
    EXPECT_NE(node.get_id(), other.get_id());
    // A new node starts at count 0, not 1; only add_ref or being added to a parent raises it.
    EXPECT_EQ(0, other.get_ref());
    EXPECT_EQ(&other, other.add_ref());
    EXPECT_EQ(1, other.get_ref());
    // Puts the count back to 0 without destroying the node, which is still read on the next line.
    other.reset_ref();
    EXPECT_EQ(0, other.get_ref());
}

TEST(Node, ChildrenListAndReferences) {
    ksc::Node parent, child;
    parent.add_child(nullptr);
    EXPECT_EQ(0u, parent.get_num_children());

    parent.add_child(&child);
    parent.add_child(&child); // listed twice, two references
    EXPECT_EQ(2u, parent.get_num_children());
    EXPECT_EQ(2, child.get_ref());
    EXPECT_EQ(&parent, child.get_parent());
    EXPECT_EQ(&child, parent.get_child(1));
    // Two entries make 0 and 1 the valid indexes; one past the end gives null.
    EXPECT_EQ(nullptr, parent.get_child(2));

    parent.clear_children_list(); // no reference released, parent link kept
    EXPECT_EQ(0u, parent.get_num_children());
    EXPECT_EQ(2, child.get_ref());
    EXPECT_EQ(&parent, child.get_parent());
}

TEST(Node, RemoveChildSearchesTheSubtree) {
    ksc::Node root, mid, leaf, stranger;
    root.add_child(&mid);
    mid.add_child(&leaf);
    // The leaf now has count 2, one from mid and one from this call.
    leaf.add_ref(); // someone else holds the leaf too

    // -1 means nothing was removed. It has to differ from 0, which is a valid result: the count
    // left after the last reference is dropped.
    EXPECT_EQ(-1, root.remove_child(nullptr));
    EXPECT_EQ(-1, root.remove_child(&stranger));
    // The search goes down from root to mid, and the result is the remaining count: 2 - 1 = 1.
    EXPECT_EQ(1, root.remove_child(&leaf));
    EXPECT_EQ(0u, mid.get_num_children());
    EXPECT_EQ(1u, root.get_num_children()); // unlinked from its own parent, not from root
    EXPECT_EQ(nullptr, leaf.get_parent());
    // The leaf still has count 1, but no list under root holds it any more, so the search fails.
    EXPECT_EQ(-1, root.remove_child(&leaf));
    // A child at count 0 is not destroyed here.
    EXPECT_EQ(0, root.remove_child(&mid));
    EXPECT_EQ(0, mid.get_ref());
}

TEST(Node, AddChildRefusesCycles) {
    ksc::Node a, b, c;
    a.add_child(&b);
    b.add_child(&c);

    // Each pair would hang a node below itself or below one of its descendants in the chain a -> b
    // -> c. Recursive hooks would then never reach an end.
    struct Case {
        const char* what;
        ksc::Node* parent;
        ksc::Node* child;
    } cases[] = {
        {"itself", &a, &a},
        {"its parent", &b, &a},
        {"its grandparent", &c, &a},
        {"a parent below a shared branch", &c, &b},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // A refused add must leave no trace, so the child list size, the reference count and the
        // parent link are all taken beforehand. A count raised without a list entry would never be
        // released by the tree.
        unsigned int before = k.parent->get_num_children();
        int refs = k.child->get_ref();
        ksc::Node* link = k.child->get_parent();
        k.parent->add_child(k.child);
        EXPECT_EQ(before, k.parent->get_num_children());
        EXPECT_EQ(refs, k.child->get_ref());
        EXPECT_EQ(link, k.child->get_parent());
    }
    // Sharing without a cycle is fine.
    a.add_child(&c);
    // c is now listed under both b and a, one reference for each.
    EXPECT_EQ(2u, a.get_num_children());
    EXPECT_EQ(2, c.get_ref());
}

// Builds root -> {a -> {a1, a2}, b -> {b1}} of journalling nodes owned by the tree.
static TrackNode* make_tree(Journal* journal) {
    // Root stays at count 0 and every other node gets count 1 from its parent's add_child. The
    // caller must end with kill or release on root, which destroys the other nodes as well.
    TrackNode* root = new TrackNode("root", journal);
    TrackNode* a = new TrackNode("a", journal);
    TrackNode* b = new TrackNode("b", journal);
    root->add_child(a);
    root->add_child(b);
    a->add_child(new TrackNode("a1", journal));
    a->add_child(new TrackNode("a2", journal));
    b->add_child(new TrackNode("b1", journal));
    return root;
}

TEST(Node, RecursionOrder) {
    // In pre-order a node runs before its children; in post-order the children come first, so a
    // parent is still alive while they are cleaned up or deleted. Siblings run in the order they
    // were added.
    const Journal pre{"root", "a", "a1", "a2", "b", "b1"};
    const Journal post{"a1", "a2", "a", "b1", "b", "root"};
    struct Case {
        const char* hook;
        std::function<void(TrackNode*)> run;
        const Journal* order;
    } cases[] = {
        {"init", [](TrackNode* n) { n->init(nullptr); }, &pre},
        {"update", [](TrackNode* n) { n->update(0.5f); }, &pre},
        {"build", [](TrackNode* n) { n->build(); }, &pre},
        {"render", [](TrackNode* n) { n->render(nullptr); }, &pre},
        {"cleanup", [](TrackNode* n) { n->cleanup(nullptr); }, &post},
        {"delete", [](TrackNode* n) { n->kill(nullptr); }, &post},
        {"delete", [](TrackNode* n) { EXPECT_EQ(0, n->release(nullptr)); }, &post},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.hook);
        Journal journal;
        TrackNode* root = make_tree(&journal);
        // Both "delete" cases, kill and release, free the tree themselves; another kill afterwards
        // would use a deleted root.
        bool destroys = std::string(k.hook) == "delete";
        k.run(root);
        Journal seen;
        // One run can journal several hooks, as release writes cleanup entries beside delete
        // entries. Only those with the tested prefix are kept, and the name follows the colon:
        // "delete:a1" gives "a1" from position 7.
        for (const std::string& e : journal)
            if (e.compare(0, strlen(k.hook) + 1, std::string(k.hook) + ":") == 0)
                seen.push_back(e.substr(strlen(k.hook) + 1));
        EXPECT_EQ(*k.order, seen);
        if (!destroys) root->kill(nullptr);
    }
}

TEST(Node, NodeArgumentChoosesTheChildrenVisited) {
    Journal journal;
    TrackNode* root = make_tree(&journal);
    TrackNode other("other", &journal);
    // other runs its own hook, then walks root's children.
    other.update(0.0f, root);
    // "update:root" is absent: root only lends its child list and its own hook does not run.
    EXPECT_EQ((Journal{"update:other", "update:a", "update:a1", "update:a2", "update:b", "update:b1"}),
              journal);
    root->kill(nullptr);
}

TEST(Node, ReleaseKeepsWhatOthersHold) {
    Journal journal;
    TrackNode* root = new TrackNode("root", &journal);
    TrackNode* child = new TrackNode("child", &journal);
    TrackNode* leaf = new TrackNode("leaf", &journal);
    TrackNode* keeper = new TrackNode("keeper", &journal);
    // keeper takes the leaf first, so the later add under child decides the parent link. Only then
    // does deleting child put that link to the test.
    keeper->add_child(leaf);
    root->add_child(child);
    child->add_child(leaf); // leaf: count 2, parent link to child
    ASSERT_EQ(0, root->get_ref());
    ASSERT_EQ(1, child->get_ref());
    ASSERT_EQ(2, leaf->get_ref());

    // Root goes at count 0, child drops from 1 to 0 and goes too, but leaf only drops from 2 to 1
    // and gets neither cleanup nor delete.
    EXPECT_EQ(0, root->release(nullptr));
    EXPECT_TRUE(journal_has(journal, "delete:root"));
    EXPECT_TRUE(journal_has(journal, "delete:child"));
    EXPECT_TRUE(journal_has(journal, "cleanup:child"));
    EXPECT_FALSE(journal_has(journal, "delete:leaf"));
    EXPECT_FALSE(journal_has(journal, "cleanup:leaf"));
    EXPECT_EQ(1, leaf->get_ref());
    // The leaf's parent was deleted: its link must not point there.
    EXPECT_EQ(nullptr, leaf->get_parent());
    EXPECT_EQ(1u, keeper->get_num_children());

    // Drops the leaf's last reference, from 1 to 0, so it is deleted along with keeper.
    EXPECT_EQ(0, keeper->release(nullptr));
    EXPECT_TRUE(journal_has(journal, "delete:leaf"));
}

TEST(Node, ReleaseCountsDown) {
    Journal journal;
    TrackNode* lone = new TrackNode("lone", &journal);
    lone->add_ref();
    lone->add_ref();
    // From 2 to 1: a release that leaves references runs no hook at all.
    EXPECT_EQ(1, lone->release(nullptr));
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(0, lone->release(nullptr));
    EXPECT_EQ((Journal{"cleanup:lone", "delete:lone"}), journal);

    // Never added anywhere: count 0, destroyed by the first release.
    journal.clear();
    // The result stays 0 for a node that had no reference; it does not go down to -1.
    EXPECT_EQ(0, (new TrackNode("fresh", &journal))->release(nullptr));
    EXPECT_TRUE(journal_has(journal, "delete:fresh"));
}

TEST(Node, KillDeletesEachNodeOnce) {
    Journal journal;
    // Five nodes fill six child entries, since twice is listed two times under root and shared
    // sits under both a and b. Deleting once per entry, plus root, would give 7 deletes.
    TrackNode* root = new TrackNode("root", &journal);
    TrackNode* twice = new TrackNode("twice", &journal);
    TrackNode* a = new TrackNode("a", &journal);
    TrackNode* b = new TrackNode("b", &journal);
    TrackNode* shared = new TrackNode("shared", &journal);
    root->add_child(twice);
    root->add_child(twice);
    root->add_child(a);
    root->add_child(b);
    a->add_child(shared);
    b->add_child(shared);
    root->kill(nullptr);
    int deletes = 0;
    for (const std::string& e : journal)
        if (e.compare(0, 7, "delete:") == 0) ++deletes;
    EXPECT_EQ(5, deletes); // ASan reports any second delete
}

TEST(Node, RenderStates) {
    // The two flags are independent: own covers the node's own hook, children covers the descent.
    // With own off and children on, root is left out but its five descendants still render.
    struct Case {
        bool own, children;
        Journal expected;
    } cases[] = {
        {true, true, {"render:root", "render:a", "render:a1", "render:a2", "render:b", "render:b1"}},
        {false, true, {"render:a", "render:a1", "render:a2", "render:b", "render:b1"}},
        {true, false, {"render:root"}},
        {false, false, {}},
    };
    for (const Case& k : cases) {
        Journal journal;
        TrackNode* root = make_tree(&journal);
        root->set_render_state(k.own);
        root->set_children_render_state(k.children);
        root->render(nullptr);
        // Compared before kill, which adds its own entries to the journal.
        EXPECT_EQ(k.expected, journal) << "own " << k.own << " children " << k.children;
        root->kill(nullptr);
    }
}

TEST(Node, RenderStateSetters) {
    Journal journal;
    TrackNode* root = make_tree(&journal);
    ksc::Node* a = root->get_child(0);
    ksc::Node* a1 = a->get_child(0);

    root->set_render_state(false); // only this node
    EXPECT_FALSE(root->get_render_state());
    EXPECT_TRUE(a->get_render_state());

    // The second argument names the node whose children are walked; without it the setter stops at
    // the node itself.
    root->set_render_state(false, root); // the whole subtree
    EXPECT_FALSE(a->get_render_state());
    EXPECT_FALSE(a1->get_render_state());
    EXPECT_FALSE(root->get_child(1)->get_child(0)->get_render_state());

    root->set_children_render_state(false, root);
    EXPECT_FALSE(a1->get_children_render_state());
    EXPECT_TRUE(root->get_render_state() == false && root->get_children_render_state() == false);
    root->kill(nullptr);
}

TEST(Node, FindChild) {
    // The tree is root -> {a -> x -> b1, b -> b1}. The variable deep is the b1 in the first
    // branch, and a1 carries the name x.
    ksc::Node root, a, b, a1, b1, deep;
    root.set_name("root");
    a.set_name("a");
    b.set_name("b");
    a1.set_name("x");
    b1.set_name("b1");
    deep.set_name("b1"); // same name deeper in the first branch
    root.add_child(&a);
    root.add_child(&b);
    a.add_child(&a1);
    b.add_child(&b1);
    a1.add_child(&deep);

    EXPECT_EQ(&b, root.find_child("b"));
    EXPECT_EQ(nullptr, root.find_child("x")); // no node: direct children only
    EXPECT_EQ(&a1, root.find_child("x", &root));
    // Branch by branch: the first branch's depth is searched before the second branch.
    EXPECT_EQ(&deep, root.find_child("b1", &root));
    EXPECT_EQ(nullptr, root.find_child("nobody", &root));
    // find_child takes a name or an id; the cast selects the name form for a null argument.
    EXPECT_EQ(nullptr, root.find_child(static_cast<const char*>(nullptr), &root));

    // An id tells apart the two nodes that share the name b1. Without the second argument the id
    // search also covers direct children only.
    EXPECT_EQ(&b1, root.find_child(b1.get_id(), &root));
    EXPECT_EQ(nullptr, root.find_child(b1.get_id()));
    EXPECT_EQ(&a, root.find_child(a.get_id()));
}

TEST(Node, OtherStateAndThread) {
    ksc::Node node;
    EXPECT_EQ(0, node.get_layer());
    EXPECT_EQ(0, node.get_renderer_id());
    EXPECT_EQ(nullptr, node.get_user_data_ptr());
    int tag = 0;
    node.set_layer(4);
    node.set_renderer_id(9);
    node.set_user_data_ptr(&tag);
    EXPECT_EQ(4, node.get_layer());
    EXPECT_EQ(9, node.get_renderer_id());
    EXPECT_EQ(&tag, node.get_user_data_ptr());

    EXPECT_TRUE(node.check_thread());
    // Both flags start at the opposite of what is expected, so the test fails if the thread body
    // never runs.
    bool other_sees_own = true, after_update = false;
    std::thread t([&] {
        other_sees_own = node.check_thread();
        node.update_thread();
        after_update = node.check_thread();
    });
    // The lambda writes these locals by reference, so they may be read only after the join.
    t.join();
    EXPECT_FALSE(other_sees_own);
    EXPECT_TRUE(after_update);
    // update_thread moved the node to the other thread, so the thread that created it no longer
    // matches.
    EXPECT_FALSE(node.check_thread());
}
