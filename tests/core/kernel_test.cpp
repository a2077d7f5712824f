/*
 * Exercises the kernel through its public calls with Google Test: start and stop, the search path,
 * plug-in loading and unloading, loader lookup, and the core start and stop functions. Because the
 * kernel and the plug-in manager are shared by the whole process, the fixture resets them around
 * each test. Results are judged by return values, the manager's list, reference counts and
 * captured log lines. Small probe plug-ins defined here let tests see what the kernel does to a
 * plug-in without real loaders. The application directory and the current OBJ loader name are not
 * covered by the reset, so tests that change them put them back.
 */
#include "kernel/ksc_kernel.h"

#include "gpu/ksc_plugin_interfaces.h"
#include "base/ksc_plugin_mgr.h"
#include "scene/ksc_scene.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_utils.h"
#include "kernel/ksc_utils_desktop.h"

#include "kstest_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::LogCapture;

// The result ends with a separator: tests append a file name directly to it and also pass it as a
// search path entry.
std::string app_dir() {
    return ksc::utils::get_app_directory();
}

// The library must sit in the application directory, since the tests look for it there. Its base
// name "plugin_ksc_testfixture" plus the tail "_x32.so" is what ksc::utils::load_plugin resolves
// to.
const char kFixtureFile[] = "plugin_ksc_testfixture_x32.so";

// The built-in plug-ins in the order start-up lists them.
const std::vector<std::string> kBuiltins = {"stb",         "tinyexr", "lib3ds", "ObjLoaderV1",
                                            "ObjLoaderV2", "STL",     "glTF"};

// The kernel and the plug-in manager are process-wide: every test starts and ends with a stopped
// kernel, an empty plug-in list and an empty search path.
class KernelTest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Stopping comes first so that the kernel takes down its own built-ins while they are still
    // listed; the unload then clears what a test inserted or loaded itself. The search path is
    // cleared explicitly because many tests add entries without ever starting the kernel.
    void reset() {
        kernel->stop();
        kernel->unload_all_plugins();
        kernel->plugin_search_path_clear();
    }

    // Listed plug-in names in list order.
    static std::vector<std::string> listed() {
        // Names are copied into strings, so the result can still be compared after the plug-ins
        // are gone.
        std::vector<std::string> names;
        ksc::PluginMgr* mgr = ksc::PluginMgr::get();
        for (unsigned int i = 0; i < mgr->get_num_plugins(); ++i)
            names.push_back(mgr->get_plugin_by_index(i)->get_name());
        return names;
    }

    // The debug lines about built-in plug-ins, ids left out: "inserted stb", "missing lib3ds" ...
    static std::vector<std::string> builtin_lines(const LogCapture& log) {
        std::vector<std::string> out;
        for (const std::string& m : log.messages()) {
            // For a message "[debug]\tCore plugin (stb::12) inserted ok." the rest after the
            // prefix is "stb::12) inserted ok.", and cutting at the first ':' or ')' leaves "stb".
            // Other messages are skipped, and the log's order is kept, so callers can check
            // sequence as well as content.
            const std::string prefix = "[debug]\tCore plugin (";
            if (m.compare(0, prefix.size(), prefix) != 0) continue;
            const std::string rest = m.substr(prefix.size());
            const std::string name = rest.substr(0, rest.find_first_of(":)"));
            if (rest.find("inserted ok.") != std::string::npos) out.push_back("inserted " + name);
            if (rest.find("removed ok.") != std::string::npos) out.push_back("removed " + name);
            if (rest.find("not available.") != std::string::npos) out.push_back("missing " + name);
        }
        return out;
    }

    // Set when the fixture object is built, before SetUp() runs, because reset() already uses it.
    ksc::Kernel* kernel = ksc::Kernel::get();
};

// Bare plug-in with only a type and a name, for checking list membership, state flags and
// reference counts. It must be created with new when it is inserted and left for the kernel to
// unload.
class Probe : public ksc::Plugin {
public:
    Probe(ksc::PLUGIN_TYPE type, const char* name) {
        set_type(type);
        set_name(name);
    }
};

// A 3D loader that answers from a table and records what the kernel handed it.
class ProbeLoader : public ksc::Loader3D {
public:
    ProbeLoader(const char* name, const char* extension, int scene_result)
        : _extension(extension), _scene(scene_result) {
        set_type(ksc::PLUGIN_TYPE_LOADER_3D);
        set_name(name);
    }
    int load_from_file(ksc::Model*, const char*) override { return 0; }
    int load_from_file_v2(ksc::Model*, const char*, const char*) override { return 0; }
    // Each call is stored as "file | what | model dir | resource dir". The two directories are
    // read from the loader itself, so the record shows what the kernel had set by the time of the
    // call. Both file and what must be non-null, as they are turned into strings.
    int load_scene_from_file(ksc::Scene*, const char* file, const char* what) override {
        scene_calls.push_back(std::string(file) + " | " + what + " | " + get_model_dir() + " | " +
                              get_resource_dir());
        return _scene;
    }
    // The question is recorded before it is answered, so refused extensions show up in asked too.
    // A null extension must be filtered out by the caller, since it would be turned into a string
    // here. "*" accepts every extension.
    int is_extension_supported(const char* extension) override {
        asked.push_back(extension);
        return _extension == "*" || _extension == extension;
    }

    std::vector<std::string> scene_calls;
    std::vector<std::string> asked;

private:
    std::string _extension;
    int _scene;
};

} // namespace

TEST_F(KernelTest, GetGivesOneKernelAcrossThreads) {
    // Each thread writes only its own element and the vector is never resized meanwhile, so no
    // lock is needed; the joins come before the results are read.
    std::vector<ksc::Kernel*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = ksc::Kernel::get(); });
    for (std::thread& t : threads)
        t.join();
    for (ksc::Kernel* k : seen)
        EXPECT_EQ(kernel, k);
}

TEST_F(KernelTest, StartAndStopRunOnceEachWithTheBuiltinsInOrder) {
    LogCapture log;
    EXPECT_EQ(1, kernel->stop()); // not started: nothing to do, nothing logged
    EXPECT_TRUE(log.messages().empty());

    EXPECT_EQ(1, kernel->start());
    // The second start reports success but does no work: the banner is counted once and the list
    // below still has seven entries.
    EXPECT_EQ(1, kernel->start());
    EXPECT_TRUE(kernel->is_started());
    EXPECT_EQ(1u, log.count_containing("Tarvix Core 0.45.0.0 (codename: Halvor) initialization ok."));
    EXPECT_TRUE(log.has("[info ]\tTarvix Core 0.45.0.0 (codename: Halvor) initialization ok."));
    // The two codecs are built in; the five 3D loaders are named in their order.
    EXPECT_EQ((std::vector<std::string>{"inserted stb", "inserted tinyexr", "inserted lib3ds",
                                        "inserted ObjLoaderV1", "inserted ObjLoaderV2", "inserted STL",
                                        "inserted glTF"}),
              builtin_lines(log));

    ksc::PluginMgr* mgr = ksc::PluginMgr::get();
    EXPECT_EQ(kBuiltins, listed());
    // The first two built-ins are image codecs and the rest are 3D loaders, so 7 - 2 = 5 loaders
    // are expected. Other tests rely on the same order when they take index 0 for stb and index 1
    // for tinyexr.
    EXPECT_EQ(kBuiltins.size() - 2, mgr->get_num_plugins_by_type(ksc::PLUGIN_TYPE_LOADER_3D));
    EXPECT_EQ(2u, mgr->get_num_plugins_by_type(ksc::PLUGIN_TYPE_IMAGE_CODEC));
    for (unsigned int i = 0; i < 2; ++i) {
        ksc::Plugin* codec = mgr->get_plugin_by_index(i);
        EXPECT_TRUE(codec->is_initialized());
        EXPECT_TRUE(codec->is_started());
        // Built-ins do not come from a shared library, so they carry no library handle.
        EXPECT_EQ(nullptr, codec->get_dynlib_handle());
        // One reference for the plug-in list, one for the texture manager's codec list.
        EXPECT_EQ(2, codec->get_ref());
    }
    EXPECT_STREQ(app_dir().c_str(), kernel->app_directory_get());

    // Gives the stop below something to clear; otherwise the empty search path checked at the end
    // would prove nothing.
    kernel->plugin_search_path_add_dir("dylibs/");
    EXPECT_EQ(1, kernel->stop());
    EXPECT_EQ(1, kernel->stop());
    EXPECT_FALSE(kernel->is_started());
    EXPECT_EQ(1u, log.count_containing("Tarvix Core stopped ok."));
    EXPECT_TRUE(log.has("[info ]\tTarvix Core stopped ok."));
    // The codecs go first (with the texture manager), then the loaders in their order.
    const std::vector<std::string> lines = builtin_lines(log);
    // The capture covers both halves: 7 insertion lines, then 7 removal lines, 14 in all. Removal
    // of built-in i is therefore at index 7 + i.
    ASSERT_EQ(7u + kBuiltins.size(), lines.size());
    for (size_t i = 0; i < kBuiltins.size(); ++i)
        EXPECT_EQ("removed " + kBuiltins[i], lines[7 + i]);
    EXPECT_TRUE(listed().empty());
    // Starts non-empty so that the comparison passes only if the call really writes an empty
    // string.
    char path[16] = "x";
    kernel->plugin_search_path_get(path, sizeof(path));
    EXPECT_STREQ("", path); // stop clears the search path
}

TEST_F(KernelTest, RestartMakesTheBuiltinsAnew) {
    ASSERT_EQ(1, kernel->start());
    // The id is saved as a number because the plug-in itself does not survive the stop. A
    // different id after the restart shows a new object, and its count of 2 shows that it was
    // registered with the texture manager again.
    const int first_stb = ksc::PluginMgr::get()->get_plugin_by_index(0)->get_id();
    ASSERT_EQ(1, kernel->stop());
    ASSERT_EQ(1, kernel->start());
    EXPECT_EQ(kBuiltins, listed());
    EXPECT_NE(first_stb, ksc::PluginMgr::get()->get_plugin_by_index(0)->get_id());
    EXPECT_EQ(2, ksc::PluginMgr::get()->get_plugin_by_index(0)->get_ref());
}

TEST_F(KernelTest, SearchPathIsKeptInOrderAndWrittenWithinTheBuffer) {
    EXPECT_EQ(0, kernel->plugin_search_path_add_dir(nullptr));
    EXPECT_EQ(1, kernel->plugin_search_path_add_dir("a/"));
    EXPECT_EQ(1, kernel->plugin_search_path_add_dir("b/"));
    EXPECT_EQ(1, kernel->plugin_search_path_add_dir("a/")); // duplicates are kept

    struct Case {
        unsigned int size;
        const char* expected;
    };
    // The full text "a/;b/;a/;" has 9 characters and needs 10 bytes with its terminator. Size 10
    // therefore fits exactly, size 9 loses the last ';', size 4 keeps "a/;" and size 1 has room
    // for the terminator only. Cutting is by bytes, not by whole entries, and still returns 1.
    const Case cases[] = {{64, "a/;b/;a/;"}, {4, "a/;"}, {1, ""}, {10, "a/;b/;a/;"}, {9, "a/;b/;a/"}};
    for (const Case& c : cases) {
        // The buffer is 4 bytes larger than the size reported to the kernel and filled with '#'.
        // The byte at index c.size is the first one the kernel must leave alone, so a terminator
        // written one too far would change it.
        std::vector<char> buf(c.size + 4, '#');
        EXPECT_EQ(1, kernel->plugin_search_path_get(buf.data(), c.size)) << c.size;
        EXPECT_STREQ(c.expected, buf.data()) << c.size;
        EXPECT_EQ('#', buf[c.size]) << "written past the buffer of " << c.size;
    }
    // A null buffer or a zero size is refused with 0, and the old content must remain; even a
    // terminator would be too much for size 0.
    char buf[8] = "keep";
    EXPECT_EQ(0, kernel->plugin_search_path_get(nullptr, 8));
    EXPECT_EQ(0, kernel->plugin_search_path_get(buf, 0));
    EXPECT_STREQ("keep", buf);

    // Only the first equal entry goes.
    EXPECT_EQ(1, kernel->plugin_search_path_remove_dir("a/"));
    EXPECT_EQ(0, kernel->plugin_search_path_remove_dir("c/"));
    EXPECT_EQ(0, kernel->plugin_search_path_remove_dir(nullptr));
    kernel->plugin_search_path_get(buf, sizeof(buf));
    EXPECT_STREQ("b/;a/;", buf);
    EXPECT_EQ(1, kernel->plugin_search_path_clear());
    kernel->plugin_search_path_get(buf, sizeof(buf));
    EXPECT_STREQ("", buf);
}

TEST_F(KernelTest, LoadPluginTriesTheSearchPathInOrder) {
    LogCapture log;
    // An existing directory without the library: the first attempt fails there and the search has
    // to move on to the next entry.
    kstest::TempDir empty;
    // The slash is needed because an entry and the file name are joined as they are, as the
    // expected dlopen() text below shows.
    const std::string first = empty.path() + "/";
    kernel->plugin_search_path_add_dir(first.c_str());
    kernel->plugin_search_path_add_dir(app_dir().c_str());
    kernel->plugin_search_path_add_dir("/never/reached/");

    ksc::Plugin* p = kernel->load_plugin(kFixtureFile, false, true);
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("testfixture", p->get_name());
    EXPECT_EQ(app_dir() + kFixtureFile, p->get_full_filename());
    // The manager's current directory is the entry that gave the plug-in, not the first one tried.
    EXPECT_EQ(app_dir(), ksc::PluginMgr::get()->get_current_plugin_dir());
    EXPECT_FALSE(p->get_core_plugin_state());
    EXPECT_EQ(p, kernel->get_plugin(p->get_id()));
    EXPECT_EQ(1u, log.count_containing("dlopen(" + first + kFixtureFile + ")"));
    EXPECT_EQ(1u, log.count_containing("dlopen(" + app_dir() + kFixtureFile + ")"));
    // The search ends at the first hit, so a later entry is not even attempted.
    EXPECT_EQ(0u, log.count_containing("/never/reached/"));

    // Without force reload the listed plug-in comes back; with it a second instance is made.
    EXPECT_EQ(p, kernel->load_plugin(kFixtureFile, false, true));
    ksc::Plugin* second = kernel->load_plugin(kFixtureFile, true, true);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(p, second);
    // Unloading the second instance leaves the first one listed, which is why it can still be
    // unloaded by its id below.
    EXPECT_EQ(0, kernel->unload_plugin(second));
    // Saved before the unload, after which p may no longer be used. The repeated unload with the
    // same id then shows that an unknown id gives -1, while a null pointer gives 0.
    const int id = p->get_id();
    EXPECT_EQ(0, kernel->unload_plugin(id));
    EXPECT_EQ(-1, kernel->unload_plugin(id));
    EXPECT_EQ(0, kernel->unload_plugin(static_cast<ksc::Plugin*>(nullptr)));
}

TEST_F(KernelTest, LoadPluginFailures) {
    LogCapture log;
    // Must outlive the table below, which keeps only the pointer from whole.c_str().
    const std::string whole = app_dir() + kFixtureFile;
    struct Case {
        const char* what;
        const char* file;
        bool use_search_path;
        bool loads;
        bool not_loaded_line;
    };
    // The search path holds only an empty directory; without it the name goes to the dynamic loader.
    kstest::TempDir empty;
    const std::string dir = empty.path() + "/";
    kernel->plugin_search_path_add_dir(dir.c_str());
    const Case cases[] = {
        {"null name", nullptr, true, false, false},
        {"null name, no search path", nullptr, false, false, false},
        {"not in the search path: silent", kFixtureFile, true, false, false},
        {"whole path without the search path", whole.c_str(), false, true, false},
        {"missing file without the search path", "plugin_ksc_none_x32.so", false, false, true},
    };
    for (const Case& c : cases) {
        // The log keeps growing over the cases, so each one is judged by the difference in count.
        // Only the missing file without a search path adds a line; a null name and a failed search
        // add none.
        const size_t before = log.count_containing("ksc::Kernel - Plugin (");
        // Forced reload keeps an already listed plug-in from answering for the file, so each case
        // goes through a real attempt.
        ksc::Plugin* p = kernel->load_plugin(c.file, true, c.use_search_path);
        EXPECT_EQ(c.loads, p != nullptr) << c.what;
        EXPECT_EQ(c.not_loaded_line ? 1u : 0u, log.count_containing("ksc::Kernel - Plugin (") - before)
            << c.what;
        if (p) kernel->unload_plugin(p);
    }
    EXPECT_TRUE(log.has("[debug]\tksc::Kernel - Plugin (plugin_ksc_none_x32.so) not loaded."));

    kernel->plugin_search_path_clear();
    EXPECT_EQ(nullptr, kernel->load_plugin(kFixtureFile, true, true)); // an empty path finds nothing
}

TEST_F(KernelTest, UtilitiesLoadByBaseNameThroughTheKernel) {
    EXPECT_EQ(nullptr, ksc::utils::load_plugin(nullptr));
    // Returns null although the library exists, which shows that this helper depends on the
    // kernel's search path and does not look in the application directory by itself.
    EXPECT_EQ(nullptr, ksc::utils::load_plugin("plugin_ksc_testfixture")); // no search path yet
    kernel->plugin_search_path_add_dir(app_dir().c_str());
    ksc::Plugin* a = ksc::utils::load_plugin("plugin_ksc_testfixture");
    ksc::Plugin* b = ksc::utils::load_plugin("plugin_ksc_testfixture");
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    EXPECT_NE(a, b); // always a new instance
    EXPECT_EQ(app_dir() + kFixtureFile, a->get_full_filename());
    EXPECT_EQ(0, ksc::utils::unload_plugin(a));
    EXPECT_EQ(0, ksc::utils::unload_plugin(b));
    EXPECT_EQ(0, ksc::utils::unload_plugin(nullptr));
    // Each instance needs its own unload; the list is empty only after both are gone.
    EXPECT_EQ(0u, ksc::PluginMgr::get()->get_num_plugins());
}

// A built-in codec unloaded by id is also taken from the texture manager and forgotten by the
// kernel: the later stop must not touch it again (the sanitizer sees any second use).
TEST_F(KernelTest, UnloadingABuiltinCodecByIdLeavesNothingBehind) {
    LogCapture log;
    ASSERT_EQ(1, kernel->start());
    ksc::PluginMgr* mgr = ksc::PluginMgr::get();
    ksc::Plugin* stb = mgr->get_plugin_by_index(0);
    ASSERT_STREQ("stb", stb->get_name());
    // The cast is done while the plug-in still exists; after the unload only the resulting address
    // is used.
    ksc::ImageCodec* stb_codec = static_cast<ksc::ImageCodec*>(stb);
    // The codec starts with two references, one from the list and one from the texture manager.
    // Both have to be given back here, or the object would stay alive behind the list.
    EXPECT_EQ(0, kernel->unload_plugin(stb->get_id())); // destroyed: no reference left anywhere
    // Only the pointer's value is compared: the texture manager no longer lists it.
    EXPECT_EQ(0, ksc::TextureMgr::get()->unregister_image_codec_plugin(stb_codec));
    EXPECT_EQ(std::vector<std::string>(kBuiltins.begin() + 1, kBuiltins.end()), listed());
    // tinyexr has moved up to index 0, and its two references are untouched by the removal of its
    // neighbour.
    EXPECT_EQ(2, mgr->get_plugin_by_index(0)->get_ref());

    EXPECT_EQ(1, kernel->stop());
    std::vector<std::string> lines = builtin_lines(log);
    // Six built-ins remain, so the last six lines are the removals made by the stop, and the first
    // of them must be tinyexr. With 7 insertions before them that is index 13 - 6 = 7.
    EXPECT_EQ("removed tinyexr", lines[lines.size() - (kBuiltins.size() - 1)]);
    EXPECT_EQ(1u, log.count_containing("Core plugin (stb::")); // only its insertion
    EXPECT_TRUE(listed().empty());
}

// Unloading everything also gives back the texture manager's references on the built-in codecs,
// so they are destroyed rather than left registered there.
TEST_F(KernelTest, UnloadAllPluginsDestroysTheBuiltins) {
    LogCapture log;
    ASSERT_EQ(1, kernel->start());
    ksc::Plugin* exr = ksc::PluginMgr::get()->get_plugin_by_index(1);
    ASSERT_STREQ("tinyexr", exr->get_name());
    ksc::ImageCodec* exr_codec = static_cast<ksc::ImageCodec*>(exr);
    // Adds a plug-in that start-up did not create, to show that unloading everything is not
    // limited to the built-ins. The test must not delete it.
    kernel->insert_core_plugin(new Probe(ksc::PLUGIN_TYPE_OTHER, "probe"));
    EXPECT_EQ(1, kernel->unload_all_plugins());
    EXPECT_TRUE(listed().empty());
    // Only the pointer's value is compared: the texture manager no longer lists it.
    EXPECT_EQ(0, ksc::TextureMgr::get()->unregister_image_codec_plugin(exr_codec));
    EXPECT_EQ(1, kernel->stop());
    // Unloading everything writes no removal lines, and the stop afterwards finds no built-in left
    // to remove, yet still reports that the kernel stopped.
    EXPECT_EQ(0u, log.count_containing("removed ok."));
    EXPECT_EQ(1u, log.count_containing("Tarvix Core stopped ok."));
}

TEST_F(KernelTest, CorePluginsAndTheAllPluginOperations) {
    LogCapture log;
    EXPECT_EQ(0, kernel->insert_core_plugin(nullptr));
    EXPECT_EQ(0, kernel->remove_core_plugin(nullptr));
    Probe* a = new Probe(ksc::PLUGIN_TYPE_OTHER, "probe_a");
    Probe* b = new Probe(ksc::PLUGIN_TYPE_AUDIO, "probe_b");
    EXPECT_EQ(1, kernel->insert_core_plugin(a));
    EXPECT_EQ(1, kernel->insert_core_plugin(b));
    EXPECT_TRUE(log.has("[debug]\tCore plugin (probe_a::" + std::to_string(a->get_id()) + ") inserted ok."));

    struct Step {
        const char* what;
        bool initialized, started;
    };
    // The order matters, because each row expects the state left by the one before it. After
    // "stop", for example, the probes are no longer started but still initialized; only
    // "terminate" clears that flag.
    const Step steps[] = {{"initialize", true, false},
                          {"start", true, true},
                          {"stop", true, false},
                          {"terminate", false, false}};
    Probe* const probes[] = {a, b};
    for (const Step& s : steps) {
        const std::string what = s.what;
        int result = 0;
        if (what == "initialize") result = kernel->initialize_all_plugins();
        if (what == "start") result = kernel->start_all_plugins();
        if (what == "stop") result = kernel->stop_all_plugins();
        if (what == "terminate") result = kernel->terminate_all_plugins();
        EXPECT_EQ(1, result) << what;
        for (Probe* p : probes) {
            EXPECT_EQ(s.initialized, p->is_initialized()) << what << " " << p->get_name();
            EXPECT_EQ(s.started, p->is_started()) << what << " " << p->get_name();
        }
    }

    EXPECT_EQ(1, kernel->remove_core_plugin(a));
    EXPECT_TRUE(log.has("[debug]\tCore plugin (probe_a::" + std::to_string(a->get_id()) + ") removed ok."));
    EXPECT_EQ((std::vector<std::string>{"probe_b"}), listed());
    // Removing a core plug-in drops the list's reference without destroying the object. Ownership
    // is back with the test, which deletes it; probe_b stays listed and is left to the fixture's
    // reset.
    EXPECT_EQ(0, a->get_ref());
    delete a;
}

TEST_F(KernelTest, LoadersAreChosenByExactName) {
    // Inserted first, with a name that begins with "glTF" and an answer of 1 for any extension. If
    // the lookup accepted partial names, asking "glTF" about "obj" would reach this loader and
    // give 1 instead of 0.
    ProbeLoader* any = new ProbeLoader("glTF_other", "*", 1);
    ProbeLoader* gltf = new ProbeLoader("glTF", "gltf", 1);
    // Answers scene loads with 7, while the kernel's calls below are expected to return 1: a
    // non-zero result from the loader is reported as plain success.
    ProbeLoader* fbx = new ProbeLoader("FBX", "fbx", 7);
    for (ksc::Plugin* p :
         {static_cast<ksc::Plugin*>(any), static_cast<ksc::Plugin*>(gltf), static_cast<ksc::Plugin*>(fbx)})
        kernel->insert_core_plugin(p);

    struct Case {
        const char* loader;
        const char* extension;
        int expected;
    };
    // Only the first three rows reach a loader. "gltf" fails because case counts, "missing" is not
    // listed, and the null rows are answered with 0 without asking anyone, as the asked lists
    // confirm.
    const Case cases[] = {{"glTF", "gltf", 1}, {"glTF", "obj", 0},     {"glTF_other", "obj", 1},
                          {"gltf", "gltf", 0}, {"missing", "gltf", 0}, {nullptr, "gltf", 0},
                          {"glTF", nullptr, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, kernel->loader3d_is_extension_supported(c.loader, c.extension))
            << (c.loader ? c.loader : "null") << " " << (c.extension ? c.extension : "null");
    EXPECT_EQ((std::vector<std::string>{"obj"}), any->asked); // asked only when named
    EXPECT_EQ((std::vector<std::string>{"gltf", "obj"}), gltf->asked);

    // Scenes go to the loader named "FBX" with its directories set; a null directory keeps the old one.
    ksc::Scene scene;
    EXPECT_EQ(1, kernel->load_scene_from_file_fbx_v1(&scene, "a.fbx", "models/", "res/"));
    EXPECT_EQ(1, kernel->load_scene_from_file_fbx_v1(&scene, "b.fbx", nullptr, "other/"));
    // Null arguments are turned down before the loader is called, so scene_calls below holds only
    // the two valid loads.
    EXPECT_EQ(0, kernel->load_scene_from_file_fbx_v1(nullptr, "c.fbx", "m/", "r/"));
    EXPECT_EQ(0, kernel->load_scene_from_file_fbx_v1(&scene, nullptr, "m/", "r/"));
    // The middle field is chosen by the kernel, as the callers pass no such text. The second
    // record still shows "models/" from the first call, because null was given for the model
    // directory.
    EXPECT_EQ((std::vector<std::string>{"a.fbx | material + mesh + camera | models/ | res/",
                                        "b.fbx | material + mesh + camera | models/ | other/"}),
              fbx->scene_calls);
    // The kernel is not started, so there is no built-in 3DS loader to call.
    EXPECT_EQ(0, kernel->load_scene_from_file_lib3ds_v1(&scene, "a.3ds", "m/", "r/"));

    EXPECT_STREQ("ObjLoaderV1", kernel->get_current_3d_obj_loader_name());
    kernel->set_current_3d_obj_loader_name("ObjLoaderV2");
    // A null name is ignored and leaves the name set just before in place.
    kernel->set_current_3d_obj_loader_name(nullptr);
    EXPECT_STREQ("ObjLoaderV2", kernel->get_current_3d_obj_loader_name());
    // The reset does not set this name, so it is put back to the value that this test expects to
    // find at its beginning.
    kernel->set_current_3d_obj_loader_name("ObjLoaderV1");
}

TEST_F(KernelTest, ApplicationDirectory) {
    // Copied into a string before the directory is changed, so that it can be restored at the end.
    const std::string saved = kernel->app_directory_get();
    EXPECT_EQ(0, kernel->app_directory_set(nullptr));
    EXPECT_EQ(1, kernel->app_directory_set("/opt/app/"));
    EXPECT_EQ(1, kernel->app_directory_init()); // a stored directory is kept
    EXPECT_STREQ("/opt/app/", kernel->app_directory_get());
    // Starting the kernel must not overwrite a directory chosen earlier by the application.
    ASSERT_EQ(1, kernel->start());
    EXPECT_STREQ("/opt/app/", kernel->app_directory_get());
    // The directory outlives the test, and the start and stop test compares it with the real one.
    // If none was stored before, the real directory is used instead of an empty string.
    kernel->app_directory_set(saved.empty() ? app_dir().c_str() : saved.c_str());
}

TEST_F(KernelTest, PlatformForwardersAndFixedAnswers) {
    EXPECT_EQ(0, kernel->get_version_major());
    EXPECT_EQ(45, kernel->get_version_minor());
    EXPECT_EQ(0, kernel->get_version_patch());
    EXPECT_EQ(0, kernel->get_version_build());
    EXPECT_STREQ("Halvor", kernel->get_codename());
    EXPECT_EQ(nullptr, kernel->get_null_renderer());
    EXPECT_EQ(nullptr, kernel->create_color_texture_from_render_target(nullptr, 0));
    EXPECT_EQ(nullptr, kernel->create_depth_texture_from_render_target(nullptr));
    EXPECT_EQ(1, kernel->init_platform_information());
    EXPECT_STREQ(ksc::utils::get_platform_name(), kernel->get_platform_name());
    EXPECT_EQ(ksc::utils::get_platform_bitness(), kernel->get_platform_bitness());
    EXPECT_STREQ(ksc::utils::get_linux_machine(), kernel->get_linux_machine());
    // The value -7 marks a slot as unwritten. The null pointer passed for the middle part must be
    // skipped while the first and third are still filled in, leaving version[1] at -7.
    int version[3] = {-7, -7, -7};
    kernel->get_osx_version(&version[0], nullptr, &version[2]);
    EXPECT_EQ(ksc::utils::get_os_version_major(), version[0]);
    EXPECT_EQ(-7, version[1]);
    EXPECT_EQ(ksc::utils::get_os_version_build(), version[2]);
}

namespace {

// Log callback that treats user as a vector of strings and copies the text into it, so text need
// only be valid during the call. The vector must live until the log is stopped.
void collect(const char* text, void* user) {
    static_cast<std::vector<std::string>*>(user)->push_back(text);
}

} // namespace

TEST_F(KernelTest, CoreStartAndStopWrapTheLogAndTheKernel) {
    // Ends any log that is still running, so that the start below sets up its own file and
    // callback.
    ksc::LogMgr::get()->stop();
    kstest::TempDir dir;
    const std::string file = dir.file("core.log");
    std::vector<std::string> seen;
    ASSERT_EQ(1, ksc::core::start(file.c_str(), true, &collect, &seen));
    EXPECT_TRUE(kernel->is_started());
    EXPECT_STREQ("Halvor", ksc::core::get_engine_codename());
    // The text contains format characters on purpose: it has to reach both the file and the
    // callback unchanged, not be read as a format string.
    ksc::core::log_trace_warning("100% done %s");
    ASSERT_EQ(1, ksc::core::stop("core going down"));
    EXPECT_FALSE(kernel->is_started());
    // Stopping the core also closes the log, which leaves no default log; the file is read only
    // after that.
    EXPECT_EQ(nullptr, ksc::core::log_get_default());

    const std::string text = kstest::read_file(file);
    for (const char* line : {"initialization ok.", "[warn ]\t100% done %s", "Tarvix Core stopped ok.",
                             "[info ]\tcore going down"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    // The kernel has to stop while the log is still open, and the caller's message comes after it.
    // In the other order the kernel's own stop line would not reach the file.
    EXPECT_LT(text.find("stopped ok."), text.find("core going down"));
    bool called = false;
    // Looks for the text inside each message, since a callback line may carry more than the bare
    // text.
    for (const std::string& s : seen)
        called = called || s.find("100% done %s") != std::string::npos;
    EXPECT_TRUE(called);

    // A log started disabled writes nothing.
    const std::string quiet = dir.file("quiet.log");
    ASSERT_EQ(1, ksc::core::start(quiet.c_str(), false, nullptr, nullptr));
    ksc::core::log_trace("not written");
    ksc::core::stop(nullptr);
    // Holds both when no file was created and when one exists without the message; the file is
    // read only if it exists.
    EXPECT_FALSE(kstest::file_exists(quiet) &&
                 kstest::read_file(quiet).find("not written") != std::string::npos);
}
