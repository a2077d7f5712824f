/*
 * Exercises the resource manager's listing, reference counting and renderer ownership with
 * resources that log their own deletion. The manager holds one reference to what it lists, and
 * users add theirs on top. Releasing respects those other holders, killing does not, and removing
 * only gives up the manager's share. Both releasing and killing are refused when the resource
 * belongs to a different renderer.
 */
#include <gtest/gtest.h>

#include "renderer_opengl/ksc_renderer_opengl.h"
#include "gpu/ksc_resource.h"
#include "track_node.h"

#include <string>
#include <vector>

using kstest::journal_has;
using Journal = std::vector<std::string>;

namespace {

// Writes to the journal from its destructor, so the journal has to outlive it. The tests declare
// the journal before the manager for that reason, as locals are destroyed in reverse order.
class TrackResource : public ksc::Resource {
public:
    TrackResource(const char* name, Journal* journal) : _journal(journal) { set_name(name); }
    ~TrackResource() override { _journal->push_back(std::string("delete:") + get_name()); }

private:
    Journal* _journal;
};

// A manager of its own per test, so tests never see each other's resources.
class TestMgr : public ksc::ResourceMgr {};

// Names in list order, which lets tests check that removals keep the order of the rest.
std::vector<std::string> names_of(const ksc::ResourceMgr& mgr) {
    std::vector<std::string> out;
    for (unsigned int i = 0; i < mgr.get_num_resources(); ++i)
        out.push_back(mgr.get_resource_by_index(i)->get_name());
    return out;
}

} // namespace

TEST(Resource, TypeAndRegistration) {
    Journal journal;
    TestMgr mgr;
    // Allocated with new because the manager deletes it once the last reference is gone.
    TrackResource* r = new TrackResource("r", &journal);
    EXPECT_EQ(ksc::NODE_TYPE_RESOURCE, r->get_type());
    EXPECT_TRUE(r->is_type_of(ksc::NODE_TYPE_NODE));

    EXPECT_FALSE(mgr.add_resource(nullptr));
    EXPECT_TRUE(mgr.add_resource(r));
    EXPECT_TRUE(mgr.add_resource(r)); // listed once, one manager reference
    EXPECT_EQ(1u, mgr.get_num_resources());
    EXPECT_EQ(1, r->get_ref());
    EXPECT_TRUE(mgr.has_resource(r));
    EXPECT_TRUE(mgr.has_resource(r->get_id()));
    EXPECT_FALSE(mgr.has_resource(static_cast<ksc::Resource*>(nullptr)));
    EXPECT_EQ(r, mgr.get_resource(r->get_id()));
    // The second add did not create a second entry, so index 1 is past the end and gives null.
    EXPECT_EQ(nullptr, mgr.get_resource_by_index(1));

    TrackResource* twin = new TrackResource("r", &journal);
    mgr.add_resource(twin);
    EXPECT_EQ(r, mgr.get_resource("r")); // the earlier of two with the same name
    EXPECT_EQ(nullptr, mgr.get_resource("nobody"));
    EXPECT_EQ(nullptr, mgr.get_resource(static_cast<const char*>(nullptr)));

    EXPECT_EQ(1, mgr.kill_all_resources(nullptr));
    EXPECT_EQ(0u, mgr.get_num_resources());
    EXPECT_EQ((Journal{"delete:r", "delete:r"}), journal);
}

TEST(Resource, SharedReleaseProtocol) {
    Journal journal;
    TestMgr mgr;
    TrackResource* r = new TrackResource("shared", &journal);
    mgr.add_resource(r);
    // With the manager's own reference the count is now 3.
    r->add_ref(); // first user
    r->add_ref(); // second user

    // First user lets go: two holders remain.
    r->remove_ref();
    EXPECT_EQ(2, mgr.release_resource(nullptr, r));
    EXPECT_TRUE(mgr.has_resource(r));
    EXPECT_TRUE(journal.empty());

    // Last user lets go: the manager's reference was the last one.
    r->remove_ref();
    // The count is down to the manager's 1, so this call drops it, unlists the resource and
    // deletes it.
    EXPECT_EQ(0, mgr.release_resource(nullptr, r));
    EXPECT_EQ(0u, mgr.get_num_resources());
    EXPECT_EQ((Journal{"delete:shared"}), journal);

    EXPECT_EQ(0, mgr.release_resource(nullptr, nullptr));
    // Not listed: released as a node.
    TrackResource* loose = new TrackResource("loose", &journal);
    loose->add_ref();
    loose->add_ref();
    // For an unlisted resource the call itself drops a reference: 2 becomes 1, and the next call
    // reaches 0 and deletes. Calling remove_ref first, as for a listed one, would drop two.
    EXPECT_EQ(1, mgr.release_resource(nullptr, loose));
    EXPECT_EQ(0, mgr.release_resource(nullptr, loose));
    EXPECT_TRUE(journal_has(journal, "delete:loose"));
}

TEST(Resource, KillIgnoresOtherHolders) {
    Journal journal;
    TestMgr mgr;
    TrackResource* r = new TrackResource("k", &journal);
    mgr.add_resource(r);
    r->add_ref();
    r->add_ref();
    EXPECT_FALSE(mgr.kill_resource(nullptr, nullptr));
    // The count is 3 here, yet one call destroys the resource. Pointers kept by other holders are
    // dangling afterwards.
    EXPECT_TRUE(mgr.kill_resource(nullptr, r));
    EXPECT_EQ((Journal{"delete:k"}), journal);
    EXPECT_EQ(0u, mgr.get_num_resources());
}

TEST(Resource, ReleaseAllKeepsSharedOnesInOrder) {
    Journal journal;
    TestMgr mgr;
    const char* names[] = {"a", "b", "c", "d", "e"};
    // References besides the manager's. Only b and d have none, and a mix of kept and dropped
    // neighbours shows whether the walk skips an entry after removing one.
    const int extra_users[] = {1, 0, 2, 0, 1};
    for (int i = 0; i < 5; ++i) {
        TrackResource* r = new TrackResource(names[i], &journal);
        mgr.add_resource(r);
        for (int u = 0; u < extra_users[i]; ++u)
            r->add_ref();
    }
    EXPECT_EQ(1, mgr.stop(nullptr)); // stop releases whatever nobody else holds
    EXPECT_EQ((std::vector<std::string>{"a", "c", "e"}), names_of(mgr));
    EXPECT_EQ((Journal{"delete:b", "delete:d"}), journal);
    // The survivors still carry references that nobody will drop, so a plain release would leave
    // them alive.
    mgr.kill_all_resources(nullptr);
}

TEST(Resource, RemoveResource) {
    Journal journal;
    TestMgr mgr;
    TrackResource* kept = new TrackResource("kept", &journal);
    TrackResource* gone = new TrackResource("gone", &journal);
    mgr.add_resource(kept);
    mgr.add_resource(gone);
    kept->add_ref();
    EXPECT_FALSE(mgr.remove_resource(nullptr, nullptr));
    EXPECT_TRUE(mgr.remove_resource(nullptr, kept)); // unlisted; the other holder keeps it
    EXPECT_TRUE(mgr.remove_resource(nullptr, gone)); // unlisted and destroyed
    EXPECT_EQ(0u, mgr.get_num_resources());
    EXPECT_EQ((Journal{"delete:gone"}), journal);
    EXPECT_EQ(1, kept->get_ref());
    // Drops the one remaining reference, which destroys the object while the journal still exists.
    EXPECT_EQ(0, kept->release(nullptr));
}

TEST(Resource, RendererOwnership) {
    ksc::RendererOpenGL owner, stranger;
    // The ownership test compares renderer ids, so the two must differ. They must also be positive
    // to stand apart from a resource without an owner.
    ASSERT_NE(owner.get_id(), stranger.get_id());
    ASSERT_GT(owner.get_id(), 0);

    struct Case {
        const char* what;
        ksc::Renderer* renderer;
        bool acts;
    } cases[] = {
        {"another renderer", &stranger, false},
        {"no renderer", nullptr, true},
        {"the owner", &owner, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Journal journal;
        TestMgr mgr;
        TrackResource* released = new TrackResource("released", &journal);
        TrackResource* killed = new TrackResource("killed", &journal);
        TrackResource* all = new TrackResource("all", &journal);
        for (TrackResource* r : {released, killed, all}) {
            r->set_renderer_id(owner.get_id());
            mgr.add_resource(r);
        }
        // The extra reference makes a refused kill visible later as an unchanged count of 2.
        killed->add_ref();

        // Gives 0 both when the resource is destroyed and when the renderer is refused. The return
        // value cannot tell the two apart, so the journal has to.
        EXPECT_EQ(0, mgr.release_resource(k.renderer, released));
        EXPECT_EQ(k.acts, mgr.kill_resource(k.renderer, killed));
        mgr.release_all_resources(k.renderer);
        if (k.acts) {
            EXPECT_EQ((Journal{"delete:released", "delete:killed", "delete:all"}), journal);
            EXPECT_EQ(0u, mgr.get_num_resources());
        } else {
            EXPECT_TRUE(journal.empty());
            EXPECT_EQ((std::vector<std::string>{"released", "killed", "all"}), names_of(mgr));
            EXPECT_EQ(2, killed->get_ref());
        }
        // A resource nobody owns is open to every renderer.
        TrackResource* free_one = new TrackResource("free", &journal);
        mgr.add_resource(free_one);
        EXPECT_TRUE(mgr.kill_resource(&stranger, free_one));
        // In the refused case the three owned resources are still listed, and this removes them
        // despite the foreign renderer.
        mgr.kill_all_resources(&stranger); // no ownership test
        EXPECT_EQ(0u, mgr.get_num_resources());
    }
}
