/*
 * Exercises the plug-in base class and the 3D loader interface without loading a shared library.
 * Most tests use a small subclass that records the format strings handed to its trace method and
 * raises a flag when it is deleted, so callbacks and lifetime can be seen from outside. Log text
 * is checked through a capture object, created before the plug-in traces anything. The loader
 * tests use a class that overrides just three load methods, so the other answers come from the
 * interface's own defaults.
 */
#include "base/ksc_plugin.h"
#include "gpu/ksc_plugin_interfaces.h"

#include "kstest_log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// An in-process plug-in that reports its destruction and the traces its initialize makes.
class Probe : public ksc::Plugin {
public:
    // The flag belongs to the caller and must outlive the probe, because the destructor writes
    // through the pointer. Null means that nobody wants to know.
    explicit Probe(bool* destroyed = nullptr) : _destroyed(destroyed) {}
    ~Probe() override {
        if (_destroyed) *_destroyed = true;
    }
    // Stores the raw format string, not the expanded text, so a test can tell whether a
    // description arrived as a format or as an argument. The variable arguments are not read: the
    // description is forwarded instead. The qualified call reaches the base version; an
    // unqualified one would recurse.
    void tracef(const char* format, ...) override {
        traced.push_back(format);
        Plugin::tracef("%s", get_description());
    }
    std::vector<std::string> traced;

private:
    bool* _destroyed;
};

TEST(Plugin, NewPluginHasAnIdAndEmptyState) {
    // Both probes are alive at the same time, so their ids are compared while both are in use.
    Probe a, b;
    EXPECT_GT(a.get_id(), 0);
    EXPECT_EQ(a.getid(), a.get_id());
    EXPECT_NE(a.get_id(), b.get_id());
    EXPECT_EQ(a.get_type(), ksc::PLUGIN_TYPE_NONE);
    for (const char* text :
         {a.get_name(), a.get_description(), a.get_author(), a.get_build_info(), a.get_full_filename()})
        EXPECT_STREQ(text, "");
    EXPECT_EQ(a.get_version_major(), 0);
    EXPECT_EQ(a.get_version_minor(), 0);
    EXPECT_EQ(a.get_version_patch(), 0);
    EXPECT_EQ(a.get_ref(), 0);
    EXPECT_FALSE(a.is_initialized());
    EXPECT_FALSE(a.is_started());
    EXPECT_FALSE(a.get_core_plugin_state());
    EXPECT_EQ(a.get_dynlib_handle(), nullptr);
    EXPECT_EQ(a.create_instance(), nullptr);
    int instance = 0;
    EXPECT_EQ(a.kill_instance(&instance), 0); // no library to ask
}

// The full file name is a path: kept whole.
TEST(Plugin, TextSettersCutToTheirFieldAndIgnoreNull) {
    struct Case {
        const char* field;
        // Member pointers let a single loop run the same checks on five setter and getter pairs.
        void (ksc::Plugin::*set)(const char*);
        const char* (ksc::Plugin::*get)() const;
        // Characters that survive a long input. With npos, substr(0, kept) gives the whole string,
        // which is how the uncut path is expressed.
        size_t kept;
    };
    const Case cases[] = {
        {"name", &ksc::Plugin::set_name, &ksc::Plugin::get_name, 127},
        {"author", &ksc::Plugin::set_author, &ksc::Plugin::get_author, 127},
        {"build info", &ksc::Plugin::set_build_info, &ksc::Plugin::get_build_info, 127},
        {"description", &ksc::Plugin::set_description, &ksc::Plugin::get_description, 255},
        {"full file name", &ksc::Plugin::set_full_filename, &ksc::Plugin::get_full_filename,
         std::string::npos},
    };
    // 2000 characters that cycle through the alphabet, so text taken from the wrong offset would
    // differ. A field that keeps 127 ends at index 126, which is 'w' (126 % 26 = 22).
    std::string long_text;
    for (int i = 0; long_text.size() < 2000; ++i)
        long_text += static_cast<char>('a' + i % 26);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        Probe p;
        (p.*c.set)(long_text.c_str());
        EXPECT_EQ(std::string((p.*c.get)()), long_text.substr(0, c.kept));
        (p.*c.set)(nullptr);
        EXPECT_EQ(std::string((p.*c.get)()), long_text.substr(0, c.kept));
        (p.*c.set)("short");
        // Writing a shorter text over a cut one must leave no tail of the old text behind.
        EXPECT_STREQ((p.*c.get)(), "short");
    }
}

TEST(Plugin, NumbersAndFlagsAreStored) {
    Probe p;
    p.set_version(4, 5, 6);
    p.set_type(ksc::PLUGIN_TYPE_LOADER_3D);
    p.set_core_plugin_state(true);
    int marker = 0;
    // Any distinct address will do here, since the handle is just compared, not used as a library.
    p.set_dynlib_handle(&marker);
    EXPECT_EQ(p.get_version_major(), 4);
    EXPECT_EQ(p.get_version_minor(), 5);
    EXPECT_EQ(p.get_version_patch(), 6);
    EXPECT_EQ(p.get_type(), ksc::PLUGIN_TYPE_LOADER_3D);
    EXPECT_TRUE(p.get_core_plugin_state());
    EXPECT_EQ(p.get_dynlib_handle(), &marker);
    p.set_dynlib_handle(nullptr); // no library behind the marker: it must not reach dlsym
}

TEST(Plugin, ReferenceCountNeverGoesBelowZero) {
    Probe p;
    p.dec_ref();
    EXPECT_EQ(p.get_ref(), 0);
    p.add_ref();
    p.add_ref();
    p.dec_ref();
    EXPECT_EQ(p.get_ref(), 1);
    // The count is 1 here, so the second of these two calls would reach -1 without the floor at
    // zero. Dropping to zero this way does not delete the plug-in, which lives on the stack.
    p.dec_ref();
    p.dec_ref();
    EXPECT_EQ(p.get_ref(), 0);
}

TEST(Plugin, ReleaseDeletesAnInProcessPluginAtZero) {
    bool destroyed = false;
    // Allocated with new because the last release deletes the object. The flag is kept outside it,
    // since p may not be read after that point.
    Probe* p = new Probe(&destroyed);
    p->add_ref();
    p->add_ref();
    EXPECT_EQ(p->release(), 1);
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(p->release(), 0);
    EXPECT_TRUE(destroyed);

    // Never referenced: the first release is the last one.
    destroyed = false;
    // The count starts at 0, so this release must still answer 0, not -1, and delete the object.
    EXPECT_EQ((new Probe(&destroyed))->release(), 0);
    EXPECT_TRUE(destroyed);
}

TEST(Plugin, LifeCycleKeepsTheFlagsAndInitializeTracesTheDescriptionOnce) {
    kstest::LogCapture log;
    Probe p;
    p.set_name("probe");
    // The percent sign is deliberate: used as a format, "% r" would be taken for a conversion and
    // garble the text.
    p.set_description("100% ready");
    EXPECT_EQ(p.initialize(), 1);
    // A repeated call still reports success but must not trace again, which the single recorded
    // entry below confirms.
    EXPECT_EQ(p.initialize(), 1);
    EXPECT_TRUE(p.is_initialized());
    // Through the plug-in's own tracef, with the description as an argument, never as a format.
    EXPECT_EQ(p.traced, std::vector<std::string>{"%s"});
    EXPECT_TRUE(log.has("[info ]\t[probe] 100% ready"));

    EXPECT_EQ(p.start(), 1);
    EXPECT_TRUE(p.is_started());
    EXPECT_EQ(p.stop(), 1);
    EXPECT_FALSE(p.is_started());
    EXPECT_EQ(p.terminate(), 1);
    EXPECT_FALSE(p.is_initialized());
    EXPECT_EQ(p.initialize(), 1);
    // Terminating cleared the initialized state, so this later initialize traces a second time.
    EXPECT_EQ(p.traced.size(), 2u);
}

TEST(Plugin, TracesCarryTheNameAtTheirLevel) {
    kstest::LogCapture log;
    // A plain plug-in, because the probe's override would replace the message with the
    // description.
    ksc::Plugin p;
    p.set_name("FFmpeg");
    p.tracef("%s", "ready");
    p.tracef_warning("w%d", 2);
    p.tracef_error("e%d", 1);
    p.tracef_debug("d%d", 4);
    // Comparing the complete list checks the order and the number of messages as well as their
    // text.
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"[info ]\t[FFmpeg] ready", "[warn ]\t[FFmpeg] w2",
                                                        "[error]\t[FFmpeg] e1", "[debug]\t[FFmpeg] d4"}));
}

TEST(Plugin, TraceTextIsCutAt4095Characters) {
    kstest::LogCapture log;
    ksc::Plugin p;
    p.set_name("long");
    const std::string text(5000, 'x');
    p.tracef("%s", text.c_str());
    // The limit applies to the formatted text alone: 4095 of the 5000 characters remain, and the
    // bracketed name comes on top.
    EXPECT_EQ(log.messages(), std::vector<std::string>{"[info ]\t[long] " + text.substr(0, 4095)});
}

TEST(Plugin, OwnerThreadIsTheConstructingOneUntilUpdated) {
    Probe p;
    EXPECT_TRUE(p.check_thread());
    EXPECT_EQ(p.get_thread(), p.get_thread_ptr());
    // Both start at the opposite of the expected value, so a check that never ran would show up.
    bool other_before = true, other_after = false;
    // Joining at once makes the worker's writes to the two locals visible before they are read
    // below.
    std::thread([&] {
        other_before = p.check_thread();
        p.update_thread();
        other_after = p.check_thread();
    }).join();
    EXPECT_FALSE(other_before);
    EXPECT_TRUE(other_after);
    // Ownership moved to the worker, so the constructing thread is now refused.
    EXPECT_FALSE(p.check_thread());
}

// A loader that implements only what the interface leaves pure.
class MinimalLoader : public ksc::Loader3D {
public:
    // These overrides answer 1, so they cannot be mistaken for the interface's default of 0.
    int load_from_file(ksc::Model*, const char*) override { return 1; }
    int load_from_file_v2(ksc::Model*, const char*, const char*) override { return 1; }
    int load_scene_from_file(ksc::Scene*, const char*, const char*) override { return 1; }
};

TEST(Loader3D, UnimplementedOperationsAnswerZero) {
    MinimalLoader loader;
    ksc::Loader3D& base = loader;
    unsigned char bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(base.load_from_memory_v2(nullptr, bytes, sizeof(bytes), ""), 0);
    EXPECT_EQ(base.load_from_memory_v3(nullptr, bytes, sizeof(bytes), "", bytes, sizeof(bytes), "zip"), 0);
    // The cast gives the braced list a single element type; a bare nullptr beside string literals
    // would not compile.
    for (const char* ext : {"obj", "gltf", "3ds", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(base.is_extension_supported(ext), 0);
    EXPECT_EQ(base.get_type(), ksc::PLUGIN_TYPE_NONE); // the implementing class sets it
}

TEST(Loader3D, TextsStartEmptyAndNullKeepsThePreviousValue) {
    struct Case {
        const char* field;
        void (ksc::Loader3D::*set)(const char*);
        const char* (ksc::Loader3D::*get)() const;
    };
    const Case cases[] = {
        {"loader name", &ksc::Loader3D::set_loader_name, &ksc::Loader3D::get_loader_name},
        {"loader description", &ksc::Loader3D::set_loader_description,
         &ksc::Loader3D::get_loader_description},
        {"model dir", &ksc::Loader3D::set_model_dir, &ksc::Loader3D::get_model_dir},
        {"resource dir", &ksc::Loader3D::set_resource_dir, &ksc::Loader3D::get_resource_dir},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        MinimalLoader loader;
        EXPECT_STREQ((loader.*c.get)(), "");
        (loader.*c.set)("/data/models/");
        (loader.*c.set)(nullptr);
        // Null leaves the stored text alone, whereas the empty string set next really clears it.
        EXPECT_STREQ((loader.*c.get)(), "/data/models/");
        (loader.*c.set)("");
        EXPECT_STREQ((loader.*c.get)(), "");
    }
    // The four are separate fields.
    MinimalLoader loader;
    loader.set_model_dir("m");
    loader.set_resource_dir("r");
    EXPECT_STREQ(loader.get_model_dir(), "m");
    EXPECT_STREQ(loader.get_resource_dir(), "r");
    EXPECT_STREQ(loader.get_loader_name(), "");
}

} // namespace
