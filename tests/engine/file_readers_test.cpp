// The engine's readers of scene, shader and script files against files that are not what they say:
// each refuses at once, before reading, and the log names the file.
#include "engine_fixture.h"

#include "ksl_scene3d.h"
#include "ksl_script.h"
#include "ksl_utils.h"

#include "kstest.h"
#include "kstest_file_kinds.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ksl::Utils;

using Reader = kstest::FileReader;

// Puts readers with different signatures and results behind one shape: a name for failure
// messages, a size limit and a callback from path to bool, where true means the file was accepted.
// One shared check can then drive them all, and a new reader needs only a new entry in the table.
class EngineFileReaders : public kstest::EngineCoreTest {
protected:
    void SetUp() override {
        EngineCoreTest::SetUp();
        core->set_xml_scene_root_name("norrand");
    }

    // The callbacks hold the core as a raw pointer, so the list must not outlive the fixture's
    // core. Readers that answer with an int count as accepting only on exactly 1; any other value
    // is a refusal.
    std::vector<Reader> readers() {
        const unsigned long long text = Utils::MAX_TEXT_FILE_SIZE, binary = Utils::MAX_BINARY_SCENE_FILE_SIZE;
        ksl::Core3D* c = core.get();
        return {
            {"Utils::read_file_content", text,
             [](const char* p) {
                 char* t = Utils::read_file_content(p);
                 Utils::safe_delete_array(t);
                 return t != nullptr;
             }},
            {"load_xml_scene_graph", text,
             [c](const char* p) {
                 // A scene of its own for each call, so that nothing one file leaves in it can
                 // affect the next.
                 ksl::Scene3D scene;
                 return c->load_xml_scene_graph(p, &scene, 64, 64) == 1;
             }},
            {"is_xml_valid", text, [c](const char* p) { return c->is_xml_valid(p) == 1; }},
            {"is_xml_scene_graph", text, [c](const char* p) { return c->is_xml_scene_graph(p) == 1; }},
            {"is_kestrun_xml", text, [c](const char* p) { return c->is_kestrun_xml(p) == 1; }},
            {"read_xml_scene_version_required", text,
             [c](const char* p) { return c->read_xml_scene_version_required(p) == 1; }},
            {"is_ciphered_scene_file", binary,
             [c](const char* p) { return c->is_ciphered_scene_file(p) == 1; }},
            {"check_binary_scene_file", binary,
             [c](const char* p) { return c->check_binary_scene_file(p) == 1; }},
            {"import_scene_file", binary,
             [c](const char* p) {
                 ksl::Scene3D scene;
                 return c->import_scene_file(p, &scene, nullptr, 0, nullptr, 0) == 1;
             }},
            {"is_zip_scene_file", 0,
             [c](const char* p) { return c->is_zip_scene_file(p, "main.xml", true) == 1; }},
            // Every file a scene names (GPU-program stages, scripts, textures) on disk.
            {"read_demo_file", binary,
             [c](const char* p) {
                 ksl::Core3D_DemoFile file;
                 return c->read_demo_file(nullptr, p, p, file) == 1;
             }},
            {"Script::update_from_file", text,
             [](const char* p) {
                 ksl::Script script;
                 return script.update_from_file(p) == 1;
             }},
        };
    }
};

TEST_F(EngineFileReaders, EveryReaderRefusesFilesThatAreNotWhatTheySayAtOnceAndNamesThem) {
    kstest::TempDir dir;
    kstest::expect_every_reader_refuses(readers(), dir);
}

// Callers tell an empty file from an unreadable one by the pointer, not by the length: zero bytes
// give a terminated string of length 0, a missing file gives null.
TEST_F(EngineFileReaders, AnEmptyTextFileIsAnEmptyText) {
    kstest::TempDir dir;
    const std::string empty = dir.file("empty.glsl");
    // Opening for writing and closing at once leaves a file of zero bytes on disk.
    FILE* f = fopen(empty.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fclose(f);
    // The returned array belongs to the caller even when the text is empty, so it is released
    // below.
    char* text = Utils::read_file_content(empty.c_str());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    Utils::safe_delete_array(text);
    // This name was never created in the fresh directory; the null result leaves nothing to
    // release.
    EXPECT_EQ(Utils::read_file_content(dir.file("missing.glsl").c_str()), nullptr);
}

} // namespace
