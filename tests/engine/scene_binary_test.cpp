// The binary scene file: layout and scramble, the round trip, and cut or corrupt data.
#include "engine_fixture.h"

#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_window.h"

#include "kstest.h"
#include "kstest_log.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Both arrays also hold the literal's closing zero byte, so the calls pass the lengths 9 and 14
// explicitly; sizeof would give 10 and 15 and so another scramble.
const unsigned char kKey1[] = "first key";      // 9 bytes: only some of them take part
const unsigned char kKey2[] = "second-key-16b"; // 14 bytes

// Exports a scene through a real file, then checks the bytes, plain or scrambled, and imports them
// into a second scene. The helpers take their bytes by value, so one exported file can be
// unscrambled, cut and imported several times in a test without being changed.
class BinaryScene : public kstest::EngineCoreTest {
protected:
    void SetUp() override {
        EngineCoreTest::SetUp();
        scene = std::make_unique<ksl::Scene3D>();
    }
    // The scene goes before the engine core, the reverse of the order in SetUp.
    void TearDown() override {
        scene.reset();
        EngineCoreTest::TearDown();
    }

    // Expects the export to succeed and returns the file as written, still scrambled with both
    // keys. Each call writes the same path, so a second export replaces the first file.
    Bytes export_bytes(ksl::Scene3D* from) {
        const std::string path = dir.file("scene.bin");
        EXPECT_EQ(1, core->export_scene_file(path.c_str(), from, kKey1, 9, kKey2, 14));
        const std::string text = kstest::read_file(path);
        return Bytes(text.begin(), text.end());
    }
    // Running the scramble again with the same key undoes it, so the two keys are applied once
    // more, the second key first. The offset 4 leaves the magic alone, as it is stored plain.
    Bytes unscrambled(Bytes bytes) {
        core->_crypt_scene_buffer(bytes.data(), unsigned(bytes.size()), 4, kKey2, 14);
        core->_crypt_scene_buffer(bytes.data(), unsigned(bytes.size()), 4, kKey1, 9);
        return bytes;
    }
    int import(Bytes bytes, ksl::Scene3D* into) {
        return core->import_scene_buffer(bytes.data(), unsigned(bytes.size()), into, kKey1, 9, kKey2, 14);
    }
    // Copies the four bytes because a field may lie at an unaligned offset. There is no range
    // check: the caller must make sure that at + 4 does not pass the end.
    static uint32_t u32(const Bytes& b, size_t at) {
        uint32_t v;
        memcpy(&v, b.data() + at, 4);
        return v;
    }
    // The cast is unchecked, so Kind has to be the class that belongs to the given node type.
    template <typename Kind> Kind* node(ksl::Scene3D* s, ksl::SCENE_NODE_TYPE kind, unsigned i = 0) {
        return static_cast<Kind*>(s->get_scene_data()->get_node_by_index(kind, i));
    }

    kstest::TempDir dir;
    std::unique_ptr<ksl::Scene3D> scene;
};

TEST_F(BinaryScene, AnEmptySceneIsAHeaderOnly) {
    const Bytes file = export_bytes(scene.get());
    // The header is the 4-byte magic, a 32-bit value of 1 at byte 4 and, at byte 8, the number of
    // bytes that follow the header: 0 here, 256 for the single window in the next test.
    ASSERT_EQ(12u, file.size());
    EXPECT_EQ(0, memcmp(file.data(), "K35T", 4));
    const Bytes plain = unscrambled(file);
    EXPECT_EQ(1u, u32(plain, 4));
    EXPECT_EQ(0u, u32(plain, 8));
    ksl::Scene3D back;
    EXPECT_EQ(1, import(file, &back));
    // A data version still at 0 shows that the import added no node.
    EXPECT_EQ(0, back.get_scene_data()->get_data_version());
}

TEST_F(BinaryScene, AOneWindowSceneHasThePartsSizeAndReadsBack) {
    ksl::SceneNodeWindow* w = core->_scene_graph_create_default_node_window(scene.get());
    w->set_name("main");
    w->width = 1280;
    w->height = 720;
    w->x_offset = 5;
    w->set_msaa("4X MSAA");
    w->set_caption(std::string(100, 'c').c_str()); // cut to 63 in the file
    w->gl_version_major = 0x104;                   // written as its low byte
    w->render_timer_interval = 0;                  // read back as written
    w->separate_render_thread = false;
    w->alpha = 0.5f;
    w->gpu_index = 2;
    w->style = 3;

    const Bytes file = export_bytes(scene.get());
    // 12 bytes of file header, 72 of node header and 184 of window data make 268.
    ASSERT_EQ(268u, file.size());
    const Bytes plain = unscrambled(file);
    // The size at byte 8 leaves out the file header: 268 - 12 = 256.
    EXPECT_EQ(256u, u32(plain, 8));
    EXPECT_STREQ("main", reinterpret_cast<const char*>(plain.data() + 12));
    // A node header starts with 64 bytes for the name, then holds the payload size as 32 bits and
    // the kind as one byte at offset 68. For the first node these lie at bytes 76 and 80 of the
    // file.
    EXPECT_EQ(184u, u32(plain, 12 + 64));
    EXPECT_EQ(1, plain[12 + 68]);

    ksl::Scene3D back;
    ASSERT_EQ(1, import(file, &back));
    ASSERT_EQ(1u, back.get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
    const ksl::SceneNodeWindow* r = node<ksl::SceneNodeWindow>(&back, ksl::SCENE_NODE_TYPE_WINDOW);
    EXPECT_STREQ("main", r->get_name());
    EXPECT_EQ(1280, r->width);
    EXPECT_EQ(720, r->height);
    EXPECT_EQ(5, r->x_offset);
    // Not set above, as with gl_version_minor below: these show that values left at their defaults
    // come back too.
    EXPECT_EQ(-1, r->y_offset);
    EXPECT_STREQ("4X MSAA", r->get_msaa());
    EXPECT_EQ(std::string(63, 'c'), r->get_caption());
    EXPECT_EQ(4, r->gl_version_major);
    EXPECT_EQ(1, r->gl_version_minor);
    EXPECT_EQ(0, r->render_timer_interval);
    EXPECT_FALSE(r->separate_render_thread);
    EXPECT_FLOAT_EQ(0.5f, r->alpha);
    EXPECT_EQ(2u, r->gpu_index);
    EXPECT_EQ(3, r->style);
    EXPECT_STREQ("OpenGL", r->get_renderer_type());
    // Script lists by run mode are not rebuilt, and no default window is made.
    EXPECT_EQ(0u, back.get_scene_data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_ZOMBIE));
}

// A window, two scripts (one without a source), GPU programs and textures.
void fill_scene(ksl::Core3D* core, ksl::Scene3D* scene) {
    core->_scene_graph_create_default_node_window(scene)->set_name("w");
    ksl::SceneNodeScript* s = core->_scene_graph_create_default_node_script(scene);
    s->set_name("init");
    s->set_source_code("\r\nx = 1");
    s->set_run_mode(ksl::SCRIPT_RUN_MODE_INIT);
    s->set_language(ksl::SCRIPT_LANGUAGE_PYTHON_3);
    // With no source this script is left out of the file, so readers of this scene find one script
    // node and not two.
    core->_scene_graph_create_default_node_script(scene)->set_name("empty");
    ksl::SceneNodeGpuProgram* whole = core->_scene_graph_create_default_node_gpu_program(scene);
    whole->set_name("whole");
    // This node has both a whole-program text and a vertex stage. The file then holds the program
    // text alone, while the stage's length of 200 is still recorded.
    whole->set_program_source_code(std::string(1000, 'p').c_str(), 1000);
    whole->set_source_code(std::string(200, 'v').c_str(), 200, ksc::GPU_SHADER_VERTEX);
    ksl::SceneNodeGpuProgram* stages = core->_scene_graph_create_default_node_gpu_program(scene);
    stages->set_name("stages");
    stages->set_source_code("vs", 2, ksc::GPU_SHADER_VERTEX);
    stages->set_source_code("cs!", 3, ksc::GPU_SHADER_COMPUTE);
    stages->set_source_code("mesh", 4, ksc::GPU_SHADER_MESH); // never written
    ksl::SceneNodeTexture* t = core->_scene_graph_create_default_node_texture(scene);
    t->set_name("tex");
    const unsigned char pixels[5] = {1, 2, 3, 0, 255};
    t->set_raw_data(pixels, 5);
    t->set_pixel_format(7);
    core->_scene_graph_create_default_node_texture(scene)->set_name("file_only"); // not written
}

TEST_F(BinaryScene, NodesOfEveryKindReadBack) {
    fill_scene(core.get(), scene.get());
    const Bytes file = export_bytes(scene.get());
    // The file header, then the nodes in file order: the window (72 + 184), the script (7
    // characters after 72 + 8), the program "whole" (1000 after 72 + 28), "stages" (2 + 3 after 72
    // + 28) and the texture (5 pixels after 72 + 8). That makes 1645 bytes; the 200 vertex
    // characters, the mesh stage, the empty script and the file-only texture add nothing.
    const unsigned expected = 12 + 256 + (7 + 80) + (1000 + 100) + (5 + 100) + (5 + 80);
    ASSERT_EQ(expected, file.size());
    EXPECT_EQ(expected, core->_get_scene_buffer_size(scene.get()));
    const Bytes plain = unscrambled(file);
    // Skips the file header, the window, the script and the program's own node header: 12 + 256 +
    // 87 + 72 = 427. Seven 32-bit lengths start there, the whole text first and then six stages.
    const size_t whole_payload = 12 + 256 + 87 + 72;
    EXPECT_EQ(1000u, u32(plain, whole_payload));
    EXPECT_EQ(200u, u32(plain, whole_payload + 4));

    ksl::Scene3D back;
    ASSERT_EQ(1, import(file, &back));
    ksl::SceneData* data = back.get_scene_data();
    EXPECT_EQ(1u, data->get_num_script_nodes());
    const ksl::Script* s = data->get_script("init")->get_script();
    EXPECT_STREQ("\r\nx = 1", s->get_source_code());
    EXPECT_STREQ("init", s->get_name());
    EXPECT_EQ(ksl::SCRIPT_RUN_MODE_INIT, s->get_run_mode());
    EXPECT_EQ(ksl::SCRIPT_LANGUAGE_PYTHON_3, s->get_language());
    const ksl::SceneNodeGpuProgram* whole = data->get_gpu_program("whole");
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(1000, whole->get_program_source_code_len());
    // The recorded length of 200 must not turn into a stage on reading, because no such text
    // follows in the file.
    EXPECT_EQ(0, whole->get_source_code_len(0));
    const ksl::SceneNodeGpuProgram* stages = data->get_gpu_program("stages");
    ASSERT_NE(nullptr, stages);
    EXPECT_STREQ("vs", stages->get_source_code(0));
    EXPECT_STREQ("cs!", stages->get_source_code(5));
    // Index 6 is the mesh stage set in fill_scene, for which the file has no length field.
    EXPECT_EQ(0, stages->get_source_code_len(6));
    EXPECT_EQ(1u, data->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
    const ksl::SceneNodeTexture* t = data->get_texture("tex");
    ASSERT_NE(nullptr, t);
    EXPECT_EQ(7, t->get_pixel_format());
    EXPECT_EQ(Bytes({1, 2, 3, 0, 255}), Bytes(t->get_raw_data(), t->get_raw_data() + 5));
}

TEST_F(BinaryScene, ACutFileKeepsTheNodesBeforeTheCut) {
    fill_scene(core.get(), scene.get());
    const Bytes file = export_bytes(scene.get());
    // The texture comes last, with 5 pixel bytes after 80 bytes of headers: it starts at 1645 - 85
    // = 1560.
    const size_t last_node = file.size() - (5 + 80);
    // Every cut inside the last node (its header or its payload) fails and keeps the others.
    for (size_t cut = last_node + 1; cut < file.size(); cut += 7) {
        // Cuts run from 1561 upwards in steps of 7, so some fall inside the 72-byte node header
        // and others in the payload. A cut at 1560 itself is not tried, as it would end between
        // two nodes and not inside one.
        SCOPED_TRACE(cut);
        ksl::Scene3D back;
        EXPECT_EQ(0, import(Bytes(file.begin(), file.begin() + cut), &back));
        ksl::SceneData* data = back.get_scene_data();
        EXPECT_EQ(1u, data->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
        EXPECT_EQ(1u, data->get_num_script_nodes());
        EXPECT_EQ(2u, data->get_num_nodes(ksl::SCENE_NODE_TYPE_GPU_PROGRAM));
        EXPECT_EQ(0u, data->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE));
    }
    // Trailing bytes after the last node are no node header either.
    Bytes longer = unscrambled(file);
    // The extra byte is added to the unscrambled data and the import below gets no keys, so what
    // it meets after the last node is exactly one zero byte.
    longer.push_back(0);
    ksl::Scene3D back;
    EXPECT_EQ(
        0, core->import_scene_buffer(longer.data(), unsigned(longer.size()), &back, nullptr, 0, nullptr, 0));
}

TEST_F(BinaryScene, LengthsBeyondTheDataAreRefused) {
    // Plain (keyless) files built by hand: a header, then one node whose lengths lie.
    auto file_with = [](uint8_t type, const Bytes& payload) {
        // The size at byte 8 stays 0 although a node follows. The unknown kind below still imports
        // with 1, so this field is not what makes the other cases fail.
        Bytes b = {'K', '3', '5', 'T', 1, 0, 0, 0, 0, 0, 0, 0};
        // Filled as a real node header: name from byte 0, payload size at 64, kind at 68. The size
        // is the true one, so in these cases the lie sits inside the payload.
        Bytes header(72, 0);
        header[0] = 'n';
        const uint32_t size = uint32_t(payload.size());
        memcpy(header.data() + 64, &size, 4);
        header[68] = type;
        b.insert(b.end(), header.begin(), header.end());
        b.insert(b.end(), payload.begin(), payload.end());
        return b;
    };
    const Bytes ff4 = {0xFF, 0xFF, 0xFF, 0xFF};
    // Room for seven 32-bit lengths and no text at all. The first, for the whole program, stays 0,
    // so the stage lengths are what count.
    Bytes program(28, 0);
    for (int i = 1; i < 7; ++i)
        memcpy(program.data() + 4 * i, ff4.data(), 4); // six lengths ~4 GiB
    Bytes program_wrap(28, 0);
    const uint32_t wrap[2] = {0x80000000u, 0x80000000u}; // sums to 2^32 in 32 bits: 0
    memcpy(program_wrap.data() + 4, wrap, 8);
    // Each payload claims or needs more than it holds. The script declares 0x7FFFFFFF characters
    // and has one, the texture declares 0xFFFFFFFF bytes and has one, and the window has 100 of
    // its 184 bytes.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"script length", file_with(10, Bytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 0, 0, 'x'}))},
        {"texture count", file_with(5, Bytes({1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9}))},
        {"stage lengths", file_with(4, program)},
        {"wrapping stage lengths", file_with(4, program_wrap)},
        {"short window", file_with(1, Bytes(100, 0))},
        {"unknown kind", file_with(77, Bytes(3, 0)) /* declared 3, holds 3: passed over */},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = c.bytes;
        // This case runs twice: as built, an unknown kind is skipped by its declared size and the
        // import succeeds. With the size raised from 3 to 4 it runs past the data and must fail
        // like the others.
        if (std::string(c.what) == "unknown kind") {
            ksl::Scene3D s;
            EXPECT_EQ(1, core->import_scene_buffer(bytes.data(), unsigned(bytes.size()), &s, nullptr, 0,
                                                   nullptr, 0));
            bytes[12 + 64] = 4; // now it declares more than the data holds
        }
        ksl::Scene3D s;
        EXPECT_EQ(
            0, core->import_scene_buffer(bytes.data(), unsigned(bytes.size()), &s, nullptr, 0, nullptr, 0));
        EXPECT_EQ(0, s.get_scene_data()->get_data_version()); // no node was made
    }
}

// The whole check reads the data as the import would, without making a node or changing a byte, and
// says where damaged data fail.
TEST_F(BinaryScene, TheWholeCheckReadsAsTheImportAndSaysWhereDataFail) {
    fill_scene(core.get(), scene.get());
    const Bytes file = export_bytes(scene.get());
    // Starts non-empty to show that a successful check clears the text instead of leaving an old
    // reason in it.
    std::string why = "stale";
    EXPECT_EQ(1, core->check_scene_buffer(file.data(), unsigned(file.size()), kKey1, 9, kKey2, 14, why));
    EXPECT_EQ("", why);
    Bytes longer = file;
    longer.push_back(0);
    // The positions are worked out from the file size. For 1645 bytes, the cut case names the node
    // at byte 1560 and an end at 1642, and the added byte is reported as a node header at 1645.
    const struct {
        const char* what;
        Bytes bytes;
        std::string said;
    } cases[] = {
        {"cut in the last node", Bytes(file.begin(), file.end() - 3),
         "the binary scene is damaged: the node at byte " + std::to_string(file.size() - (5 + 80)) +
             " (kind 5) runs past the end of the data, " + std::to_string(file.size() - 3) + " bytes"},
        {"a byte after the last node", longer,
         "the binary scene is damaged: the node header at byte " + std::to_string(file.size()) +
             " is cut short by the end of the data"},
        {"another magic", Bytes({'K', '3', '5', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0}),
         "it does not start as a binary scene"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes before = c.bytes;
        EXPECT_EQ(
            0, core->check_scene_buffer(c.bytes.data(), unsigned(c.bytes.size()), kKey1, 9, kKey2, 14, why));
        // Position 0 means that the message begins with the expected text; whatever follows it is
        // left open.
        EXPECT_EQ(0u, why.find(c.said)) << why;
        EXPECT_EQ(before, c.bytes);
        ksl::Scene3D back;
        // The same bytes must fail in the import as well, which keeps the two readers in
        // agreement.
        EXPECT_EQ(0, import(c.bytes, &back));
    }
}

// A window of no pixels or of a negative size is refused with a line and keeps the default size.
TEST_F(BinaryScene, AWindowOfANegativeSizeKeepsTheDefaultSize) {
    ksl::SceneNodeWindow* w = core->_scene_graph_create_default_node_window(scene.get());
    w->set_name("neg");
    w->width = -5;
    w->height = INT32_MIN;
    // The export writes the odd sizes as they are; the limit is applied on reading, where the
    // import still succeeds.
    const Bytes file = export_bytes(scene.get());
    // Capturing starts after the export, so the line counted below can come only from the import.
    kstest::LogCapture log;
    ksl::Scene3D back;
    ASSERT_EQ(1, import(file, &back));
    ksl::SceneNodeWindow* read = node<ksl::SceneNodeWindow>(&back, ksl::SCENE_NODE_TYPE_WINDOW);
    ASSERT_NE(nullptr, read);
    EXPECT_EQ(800, read->width);
    EXPECT_EQ(600, read->height);
    EXPECT_EQ(1, log.count("the window neg has the size -5 x -2147483648")) << log.text();
}

TEST_F(BinaryScene, ScrambleUsesKeyBytesByBitMask) {
    // Scrambling zero bytes lays the key bytes bare, and the first four stay 0 because the work
    // starts at offset 4.
    Bytes b(12, 0);
    const unsigned char one[1] = {0x5A};
    core->_crypt_scene_buffer(b.data(), 12, 4, one, 1);
    EXPECT_EQ(Bytes({0, 0, 0, 0, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}), b);
    Bytes c(12, 0);
    const unsigned char four[4] = {1, 2, 3, 4};
    core->_crypt_scene_buffer(c.data(), 12, 4, four, 4);
    EXPECT_EQ(Bytes({0, 0, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4}), c);
    Bytes d(12, 0);
    // Positions 4, 5, 6 and 7 masked with 2 give the indexes 0, 0, 2 and 2, hence 1, 1, 3, 3; key
    // byte 1 is never used. With four key bytes the mask is 3 and each of them takes its turn.
    const unsigned char three[3] = {1, 2, 3}; // index p & 2: bytes 0 and 2 only
    core->_crypt_scene_buffer(d.data(), 12, 4, three, 3);
    EXPECT_EQ(Bytes({0, 0, 0, 0, 1, 1, 3, 3, 1, 1, 3, 3}), d);
    // An empty key is answered with 0, as there is no key byte to pick.
    EXPECT_EQ(0, core->_crypt_scene_buffer(d.data(), 12, 4, three, 0));
}

TEST_F(BinaryScene, ChecksLookAtTheMagicAndSize) {
    // The two files differ by a single byte after the header. The check wants more than the 12
    // header bytes, so the file of an empty scene does not pass it, although the import accepts
    // such data.
    const std::string twelve = dir.file("12.bin"), thirteen = dir.file("13.bin");
    FILE* f = fopen(twelve.c_str(), "wb");
    // The count is given explicitly because the literal contains zero bytes, at which a string
    // function would stop.
    fwrite("K35T\1\0\0\0\0\0\0\0", 1, 12, f);
    fclose(f);
    f = fopen(thirteen.c_str(), "wb");
    fwrite("K35T\1\0\0\0\0\0\0\0x", 1, 13, f);
    fclose(f);
    EXPECT_EQ(0, core->check_binary_scene_file(twelve.c_str()));
    EXPECT_EQ(1, core->check_binary_scene_file(thirteen.c_str()));
    EXPECT_EQ(0, core->check_binary_scene_file(dir.file("none").c_str()));
    EXPECT_EQ(0, core->import_scene_file(dir.file("none").c_str(), scene.get(), nullptr, 0, nullptr, 0));
}

} // namespace
