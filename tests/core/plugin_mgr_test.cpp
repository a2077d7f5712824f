/*
 * Exercises the plug-in manager's list, its reference counts and its loading of shared objects,
 * using both plug-ins made in memory and real library files. A test inserts or loads plug-ins,
 * looks them up, then removes or unloads them and checks return values, counts and log text. Each
 * list entry holds one reference, so a heap plug-in with no other holder dies on unload, while
 * plug-ins on the stack have to leave through remove_plugin before their scope ends. Since a
 * destroyed object can't be asked anything, its end is seen through flags or counters in the
 * test's own frame, and the closing of a library through the dynamic loader.
 */
#include "base/ksc_plugin_mgr.h"

#include "base/ksc_utils.h"

#include "kstest_log.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Plug-in that reports its own destruction through a caller's flag, so a test can check for
// deletion without touching freed memory. The flag has to outlive the probe; null means nobody is
// watching.
class Probe : public ksc::Plugin {
public:
    Probe(ksc::PLUGIN_TYPE type, const char* name, bool* destroyed = nullptr) : _destroyed(destroyed) {
        set_type(type);
        set_name(name);
    }
    ~Probe() override {
        if (_destroyed) *_destroyed = true;
    }

private:
    bool* _destroyed;
};

// The fixture plug-ins are built next to the test executable.
std::string fixture_path(const char* name) {
    // No separator is added, so the application directory has to end in a slash. The name
    // "testfixture" gives the file plugin_ksc_testfixture_x32.so in that directory.
    return std::string(ksc::utils::get_app_directory()) + "plugin_ksc_" + name + "_x32.so";
}

// RTLD_NOLOAD yields a handle only if the library is already in the process and never loads it. A
// handle that is returned counts as one more opening, so it is closed again; otherwise the check
// itself would keep the library loaded.
bool library_is_loaded(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) return false;
    dlclose(handle);
    return true;
}

// The manager is process-wide: every test starts and ends with an empty list.
class PluginMgrTest : public testing::Test {
protected:
    void SetUp() override { mgr->unload_all_plugins(); }
    void TearDown() override { mgr->unload_all_plugins(); }

    ksc::PluginMgr* mgr = ksc::PluginMgr::get();
};

TEST_F(PluginMgrTest, GetGivesOneManagerAcrossThreads) {
    // The slots exist before the threads start and each thread writes only its own, so no lock is
    // needed; the joins come before the results are read.
    std::vector<ksc::PluginMgr*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ksc::PluginMgr::get(); });
    for (std::thread& t : threads)
        t.join();
    for (ksc::PluginMgr* m : seen)
        EXPECT_EQ(m, mgr);
}

TEST_F(PluginMgrTest, LookupsByIndexIdAndType) {
    const ksc::PLUGIN_TYPE L = ksc::PLUGIN_TYPE_LOADER_3D;
    // The loaders sit at list positions 0, 2 and 4 with other types between them, so an index
    // within the type differs from the index in the list.
    Probe* list[] = {new Probe(L, "loader0"), new Probe(ksc::PLUGIN_TYPE_IMAGE_CODEC, "codec"),
                     new Probe(L, "loader1"), new Probe(ksc::PLUGIN_TYPE_RENDERER, "renderer"),
                     new Probe(L, "loader2")};
    EXPECT_EQ(mgr->insert_plugin(nullptr), 0);
    for (Probe* p : list)
        EXPECT_EQ(mgr->insert_plugin(p), 1);

    EXPECT_EQ(mgr->get_num_plugins(), 5u);
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(mgr->get_plugin_by_index(i), list[i]);
        EXPECT_EQ(mgr->get_plugin(list[i]->get_id()), list[i]);
        // A new probe starts without references; the list's own is the first.
        EXPECT_EQ(list[i]->get_ref(), 1);
    }
    EXPECT_EQ(mgr->get_plugin_by_index(5), nullptr);
    EXPECT_EQ(mgr->get_plugin(-1), nullptr);

    EXPECT_EQ(mgr->get_num_plugins_by_type(L), 3u);
    EXPECT_EQ(mgr->get_num_plugins_by_type(ksc::PLUGIN_TYPE_VIDEO), 0u);
    EXPECT_EQ(mgr->get_plugin_by_type(L, 0), list[0]);
    // Index 2 among the loaders is the third one, at list position 4.
    EXPECT_EQ(mgr->get_plugin_by_type(L, 2), list[4]);
    EXPECT_EQ(mgr->get_plugin_by_type(L, 3), nullptr);
    EXPECT_EQ(mgr->get_plugin_by_type(ksc::PLUGIN_TYPE_RENDERER, 0), list[3]);

    // Fewer than three loaders: the third is not there.
    EXPECT_EQ(mgr->unload_plugin(list[4]), 0);
    EXPECT_EQ(mgr->get_plugin_by_type(L, 2), nullptr);
}

// Stack objects work here because remove_plugin lowers the count without deleting at zero. Both
// entries of p have to be gone before the test returns, or TearDown would unload an object that no
// longer exists. The count goes 2, 1, 0 as the two entries are removed one by one.
TEST_F(PluginMgrTest, RemovePluginDropsTheListReferenceOfTheFirstEntryOnly) {
    Probe p(ksc::PLUGIN_TYPE_OTHER, "twice");
    Probe stranger(ksc::PLUGIN_TYPE_OTHER, "stranger");
    EXPECT_EQ(mgr->remove_plugin(nullptr), -1);
    mgr->insert_plugin(&p);
    mgr->insert_plugin(&p);
    EXPECT_EQ(p.get_ref(), 2);

    // A plug-in that isn't listed gives 0 and changes nothing, unlike null, which gives -1.
    EXPECT_EQ(mgr->remove_plugin(&stranger), 0);
    EXPECT_EQ(mgr->get_num_plugins(), 2u);
    EXPECT_EQ(mgr->remove_plugin(&p), 1);
    EXPECT_EQ(p.get_ref(), 1);
    EXPECT_EQ(mgr->get_num_plugins(), 1u);
    EXPECT_EQ(mgr->remove_plugin(&p), 1);
    EXPECT_EQ(p.get_ref(), 0);
    EXPECT_EQ(mgr->get_num_plugins(), 0u);
}

TEST_F(PluginMgrTest, UnloadDestroysAPluginOnlyTheListHolds) {
    kstest::LogCapture log;
    bool destroyed = false;
    Probe* p = new Probe(ksc::PLUGIN_TYPE_OTHER, "alone", &destroyed);
    // Read now, because the expected log text needs the id after the plug-in has been deleted.
    const int id = p->get_id();
    mgr->insert_plugin(p);
    p->initialize();
    p->start();

    EXPECT_EQ(mgr->unload_plugin(p), 0);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(mgr->get_num_plugins(), 0u);
    EXPECT_TRUE(log.has("[debug]\t[Plugin manager] plugin alone (" + std::to_string(id) + ") unloaded."));
}

TEST_F(PluginMgrTest, UnloadKeepsAPluginStillHeldElsewhere) {
    kstest::LogCapture log;
    bool destroyed = false;
    Probe* p = new Probe(ksc::PLUGIN_TYPE_OTHER, "shared", &destroyed);
    const int id = p->get_id();
    mgr->insert_plugin(p);
    p->add_ref(); // a second holder, e.g. a registry that lists the plug-in too
    p->initialize();
    p->start();

    // The result is the number of references left: the list's and the second holder's make 2, and
    // dropping the list's leaves 1. That remaining reference is what allows p to be used below.
    EXPECT_EQ(mgr->unload_plugin(p), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(mgr->get_plugin(id), nullptr);
    // Unloading stops and shuts down the plug-in even though the object survives.
    EXPECT_FALSE(p->is_started());
    EXPECT_FALSE(p->is_initialized());
    EXPECT_TRUE(log.has("[debug]\t[Plugin manager] plugin shared (" + std::to_string(id) +
                        ") not unloaded: still referenced (1)."));

    // The holder's own release is the last one.
    EXPECT_EQ(p->release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST_F(PluginMgrTest, UnloadByIdAndByType) {
    bool gone[3] = {false, false, false};
    Probe* a = new Probe(ksc::PLUGIN_TYPE_LOADER_3D, "a", &gone[0]);
    Probe* b = new Probe(ksc::PLUGIN_TYPE_IMAGE_CODEC, "b", &gone[1]);
    Probe* c = new Probe(ksc::PLUGIN_TYPE_LOADER_3D, "c", &gone[2]);
    for (Probe* p : {a, b, c})
        mgr->insert_plugin(p);
    const int b_id = b->get_id();

    EXPECT_EQ(mgr->unload_plugin(nullptr), -1);
    // An id that matches no entry gives the same -1 as a null plug-in.
    EXPECT_EQ(mgr->unload_plugin(-5), -1);
    EXPECT_EQ(mgr->unload_plugins_by_type(ksc::PLUGIN_TYPE_VIDEO), 0);
    // Here the result counts the plug-ins unloaded, not the references left.
    EXPECT_EQ(mgr->unload_plugins_by_type(ksc::PLUGIN_TYPE_LOADER_3D), 2);
    EXPECT_TRUE(gone[0]);
    EXPECT_TRUE(gone[2]);
    ASSERT_EQ(mgr->get_num_plugins(), 1u);
    EXPECT_EQ(mgr->get_plugin_by_index(0), b);

    EXPECT_EQ(mgr->unload_plugin(b_id), 0);
    EXPECT_TRUE(gone[1]);
    EXPECT_EQ(mgr->get_num_plugins(), 0u);
}

TEST_F(PluginMgrTest, UnloadAllEmptiesTheListAndDropsOneReferenceEach) {
    {
        kstest::LogCapture log;
        EXPECT_EQ(mgr->unload_all_plugins(), 0);
        EXPECT_EQ(log.count_containing("[Plugin manager]"), 0u);
    }
    kstest::LogCapture log;
    bool gone[3] = {false, false, false};
    Probe* a = new Probe(ksc::PLUGIN_TYPE_OTHER, "a", &gone[0]);
    Probe* held = new Probe(ksc::PLUGIN_TYPE_OTHER, "held", &gone[1]);
    Probe* c = new Probe(ksc::PLUGIN_TYPE_OTHER, "c", &gone[2]);
    for (Probe* p : {a, held, c})
        mgr->insert_plugin(p);
    held->add_ref();
    held->start();

    // The count covers list entries dropped, so the held plug-in is included although it lives on:
    // 3 dropped, 2 destroyed.
    EXPECT_EQ(mgr->unload_all_plugins(), 3);
    EXPECT_EQ(mgr->get_num_plugins(), 0u);
    EXPECT_TRUE(gone[0]);
    EXPECT_FALSE(gone[1]);
    EXPECT_TRUE(gone[2]);
    EXPECT_EQ(held->get_ref(), 1);
    EXPECT_FALSE(held->is_started());
    // The closing bracket in the pattern matters: the held plug-in's message reads ") not
    // unloaded:" and so isn't counted.
    EXPECT_EQ(log.count_containing(") unloaded."), 2u);
    EXPECT_EQ(log.count_containing("still referenced (1)."), 1u);
    EXPECT_EQ(held->release(), 0);
}

TEST_F(PluginMgrTest, CurrentPluginDirIsACopy) {
    std::string dir = "/opt/plugins/";
    mgr->set_current_plugin_dir(dir.c_str());
    // Changing the caller's buffer after the call shows whether the manager kept the pointer or
    // the text.
    dir[1] = 'X';
    EXPECT_STREQ(mgr->get_current_plugin_dir(), "/opt/plugins/");
    mgr->set_current_plugin_dir(nullptr);
    EXPECT_STREQ(mgr->get_current_plugin_dir(), "");
}

TEST_F(PluginMgrTest, ConcurrentInsertsAndLookupsKeepEveryEntry) {
    constexpr int kPerThread = 200;
    std::vector<Probe*> made[2];
    for (auto& v : made)
        for (int i = 0; i < kPerThread; ++i)
            v.push_back(new Probe(ksc::PLUGIN_TYPE_RENDERER, "r"));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            unsigned n = mgr->get_num_plugins();
            if (n > 0) {
                // Nothing is removed while the reader runs, so an index below a count already seen
                // stays valid however many inserts follow.
                EXPECT_NE(mgr->get_plugin_by_index(n - 1), nullptr);
            }
            mgr->get_plugin_by_type(ksc::PLUGIN_TYPE_RENDERER, n / 2);
        }
    });
    std::thread w0([&] {
        for (Probe* p : made[0])
            mgr->insert_plugin(p);
    });
    std::thread w1([&] {
        for (Probe* p : made[1])
            mgr->insert_plugin(p);
    });
    w0.join();
    w1.join();
    // Set after both writers have finished, so the reader keeps looking things up for as long as
    // inserts are going on.
    done = true;
    reader.join();

    EXPECT_EQ(mgr->get_num_plugins(), 2u * kPerThread);
    // Finding each probe under its own id shows both that no insert was lost and that no two
    // probes share an id.
    for (auto& v : made)
        for (Probe* p : v)
            EXPECT_EQ(mgr->get_plugin(p->get_id()), p);
}

TEST_F(PluginMgrTest, LoadsAFixtureFindsItAndClosesItOnTheLastRelease) {
    kstest::LogCapture log;
    const std::string path = fixture_path("testfixture");
    EXPECT_EQ(mgr->load_plugin(nullptr, false), -1);

    const int id = mgr->load_plugin(path.c_str(), false);
    ASSERT_GT(id, 0) << path;
    ksc::Plugin* p = mgr->get_plugin(id);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->get_name(), "testfixture");
    EXPECT_EQ(p->get_type(), ksc::PLUGIN_TYPE_OTHER);
    EXPECT_EQ(mgr->get_plugin_by_type(ksc::PLUGIN_TYPE_OTHER, 0), p);
    // Packs the version into one number: 1.2.3 gives 100 + 20 + 3.
    EXPECT_EQ(p->get_version_major() * 100 + p->get_version_minor() * 10 + p->get_version_patch(), 123);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(std::string(p->get_build_info()).rfind("BUILD_DATE: [", 0), 0u);
    EXPECT_STREQ(p->get_full_filename(), path.c_str());
    EXPECT_NE(p->get_dynlib_handle(), nullptr);
    EXPECT_EQ(p->get_ref(), 1);
    EXPECT_FALSE(p->is_initialized()); // loading never initialises or starts
    EXPECT_FALSE(p->is_started());
    EXPECT_TRUE(log.has("[debug]\t[Plugin manager] dlopen(" + path + ")"));
    EXPECT_TRUE(
        log.has("[debug]\t[Plugin manager] dlsym ok, KSC_create_plugin symbol found for plugin: " + path));
    EXPECT_TRUE(log.has("[debug]\t[Plugin manager] plugin (testfixture::" + std::to_string(id) +
                        ") loaded ok. Plugin filename: " + path));

    // The same path again is the same plug-in, and the file is not opened again.
    const size_t opens = log.count_containing("dlopen(");
    EXPECT_EQ(mgr->load_plugin(path.c_str(), false), id);
    EXPECT_EQ(mgr->get_num_plugins(), 1u);
    EXPECT_EQ(log.count_containing("dlopen("), opens);

    int instance = 7;
    EXPECT_EQ(p->kill_instance(&instance), 1);
    EXPECT_EQ(p->kill_instance(nullptr), 0);

    typedef void (*WatchFunc)(int*, int*);
    WatchFunc watch = reinterpret_cast<WatchFunc>(dlsym(p->get_dynlib_handle(), "fixture_watch"));
    ASSERT_NE(watch, nullptr);
    int destroy_calls = 0, destructor_calls = 0;
    // Hands the library two counters in this frame, because the plug-in's end has to be observed
    // after both the object and its code are gone. They have to stay alive until the unload below.
    watch(&destroy_calls, &destructor_calls);

    p->initialize();
    p->start();
    EXPECT_EQ(mgr->unload_plugin(p), 0);
    EXPECT_EQ(destroy_calls, 1);
    EXPECT_EQ(destructor_calls, 1);
    EXPECT_EQ(mgr->get_num_plugins(), 0u);
    // The list held the sole reference, so the unload also ends the manager's opening of the file.
    EXPECT_FALSE(library_is_loaded(path));
}

TEST_F(PluginMgrTest, ForceReloadMakesASecondPluginFromTheSameFile) {
    const std::string path = fixture_path("testfixture");
    const int first = mgr->load_plugin(path.c_str(), false);
    const int second = mgr->load_plugin(path.c_str(), true);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(mgr->get_num_plugins(), 2u);

    // Each plug-in closes its own opening of the file.
    EXPECT_EQ(mgr->unload_plugin(first), 0);
    // The dynamic loader counts openings per file: two loads make 2, the first unload leaves 1 and
    // the library stays, and the second brings it to 0.
    EXPECT_TRUE(library_is_loaded(path));
    EXPECT_EQ(mgr->unload_plugin(second), 0);
    EXPECT_FALSE(library_is_loaded(path));
}

TEST_F(PluginMgrTest, RefusesFilesThatGiveNoPlugin) {
    kstest::LogCapture log;
    // Stands in the list throughout to show that failed loads leave existing entries alone. It
    // lives on the stack, so it is taken out by hand at the end.
    ksc::Plugin resident;
    mgr->insert_plugin(&resident);

    // A shared object without the factory.
    const std::string nofactory = fixture_path("nofactory");
    // Without this check a missing file would also give -1, and the test would pass without
    // reaching the symbol lookup.
    ASSERT_TRUE(kstest::file_exists(nofactory)) << nofactory;
    EXPECT_EQ(mgr->load_plugin(nofactory.c_str(), false), -1);
    EXPECT_TRUE(log.has("[error]\t[Plugin manager] plugin creation failed for plugin: " + nofactory));
    EXPECT_EQ(log.count_containing("[error]\t[Plugin manager] dlsym error: "), 1u);
    EXPECT_FALSE(library_is_loaded(nofactory));

    // A file that is not there.
    const std::string missing = fixture_path("missing");
    EXPECT_EQ(mgr->load_plugin(missing.c_str(), false), -1);
    EXPECT_TRUE(log.has("[debug]\t[Plugin manager] unable to load plugin: " + missing));
    EXPECT_EQ(log.count_containing("[debug]\t[Plugin manager] dlerror: "), 1u);

    // A factory that answers null: the test keeps the library open to switch the fixture's answer.
    const std::string fixture = fixture_path("testfixture");
    void* handle = dlopen(fixture.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    typedef void (*FailFunc)(bool);
    FailFunc fail_create = reinterpret_cast<FailFunc>(dlsym(handle, "fixture_fail_create"));
    ASSERT_NE(fail_create, nullptr);
    // The switch is state inside the library, so it lasts until the manager's load only because
    // the test's own handle keeps the library in memory.
    fail_create(true);
    EXPECT_EQ(mgr->load_plugin(fixture.c_str(), false), -1);
    fail_create(false);
    dlclose(handle);
    // With the test's handle closed, a library still loaded would mean the failed load had left
    // its opening behind.
    EXPECT_FALSE(library_is_loaded(fixture));

    // Nothing of the failures reached the list.
    ASSERT_EQ(mgr->get_num_plugins(), 1u);
    EXPECT_EQ(mgr->get_plugin_by_index(0), &resident);
    mgr->remove_plugin(&resident);
}

TEST_F(PluginMgrTest, KillInstanceWithoutTheOptionalEntryPointAnswersZero) {
    const std::string nofactory = fixture_path("nofactory");
    void* handle = dlopen(nofactory.c_str(), RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    ksc::Plugin p;
    p.set_dynlib_handle(handle);
    int instance = 1;
    // The instance is not null, so the 0 comes from the absent entry point and not from the null
    // case.
    EXPECT_EQ(p.kill_instance(&instance), 0);
    // Cleared before dlclose because p outlives the handle and would otherwise still refer to a
    // closed library.
    p.set_dynlib_handle(nullptr);
    dlclose(handle);
}

} // namespace
