// The XML scene reader: nodes and their attributes, raw data, the required version, the built-in
// scenes and the probes.
#include "engine_fixture.h"

#include "ksl_globals.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_window.h"

#include "base/ksc_node.h"
#include "kstest.h"
#include "kstest_files.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kstest::write_file;

using ksl::SceneNodeWindow;

// Feeds XML scenes to the engine core and checks the nodes, scripts, warnings and log messages
// that result. Many tests pass text to read, which loads it into the fixture's scene, and then
// look into that scene's registry through data, node, window and script. Others load files from a
// temporary directory, or call checks and probes that take no scene at all. Tests with several
// loads put a new Scene3D in place, so that nodes of one load are not counted in the next. The
// core and its log stay the same throughout a test, so messages of earlier loads remain until the
// log is cleared.
class XmlScene : public kstest::EngineCoreTest {
protected:
    void SetUp() override {
        EngineCoreTest::SetUp();
        // Has to precede the loads: the tests' scenes are rooted in this name, and the reader's
        // messages quote it.
        core->set_xml_scene_root_name("norrand");
        scene = std::make_unique<ksl::Scene3D>();
    }
    void TearDown() override {
        // Without this the scene would live until the fixture's destructor, after the base
        // teardown has run.
        scene.reset();
        EngineCoreTest::TearDown();
    }

    // Returns the loader's 1 or 0. The 640 by 480 passed here does not size a window the XML
    // leaves unsized: the first test still gets 800 by 600. The built-in scenes do use the size
    // they are given.
    int read(const std::string& text) {
        return core->load_xml_scene_graph_from_memory(text.c_str(), scene.get(), 640, 480);
    }
    ksl::SceneData* data() { return scene->get_scene_data(); }
    // The cast is unchecked, so Kind has to be the class that belongs to the given node type. An
    // index with no node gives null, which is why tests assert the number of nodes before they use
    // one.
    template <typename Kind> Kind* node(ksl::SCENE_NODE_TYPE kind, unsigned i = 0) {
        return static_cast<Kind*>(data()->get_node_by_index(kind, i));
    }
    SceneNodeWindow* window(unsigned i = 0) { return node<SceneNodeWindow>(ksl::SCENE_NODE_TYPE_WINDOW, i); }
    ksl::SceneNodeScript* script(unsigned i = 0) {
        return node<ksl::SceneNodeScript>(ksl::SCENE_NODE_TYPE_SCRIPT, i);
    }
    // Joins the sources in index order with nothing between them, so a search could match across
    // two scripts. Each script needs a source: get_source_code is null for one with neither raw
    // data nor a file, and null cannot be appended.
    std::string all_script_sources() {
        std::string all;
        for (unsigned i = 0; i < data()->get_num_script_nodes(); ++i)
            all += script(i)->get_script()->get_source_code();
        return all;
    }

    std::unique_ptr<ksl::Scene3D> scene;
};

TEST_F(XmlScene, AnEmptyRootYieldsOneDefaultWindow) {
    // The reader adds a window of its own when the root holds no window element, and that window
    // takes the node class's defaults.
    ASSERT_EQ(1, read("<norrand></norrand>"));
    ASSERT_EQ(1u, data()->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
    const SceneNodeWindow* w = window();
    EXPECT_EQ("node_window_" + std::to_string(w->getid()), w->get_name());
    EXPECT_EQ(800, w->width);
    EXPECT_EQ(600, w->height);
    EXPECT_STREQ("Kestrun demo", w->get_caption());
    // Filing the one default window is the only change counted.
    EXPECT_EQ(1, data()->get_data_version());
    // Stays at -1 when the root states no required version, which is distinct from a stated 0.
    EXPECT_EQ(-1, core->get_engine_version_required_major());
}

TEST_F(XmlScene, WindowAttributesTakeTheirKindsAndLimits) {
    using Get = std::function<long(const SceneNodeWindow&)>;
    // Each string is longer than its attribute's limit, so the cases below show where the text is
    // cut: 300 characters become 255, 40 become 31 and 200 become 127.
    const std::string t300(300, 't'), r40(40, 'r'), m200(200, 'm');
    // Each getter reduces its attribute to a long, so that one table covers numbers, flags and
    // strings: a string by its length or by a comparison, alpha scaled by 100. Since 0.25 is exact
    // in binary, 0.25 * 100 gives 25 with no rounding. A malformed number keeps the default, and a
    // flag such as resizable turns 7 into 1, whereas rpi_alpha_flag is a plain number and keeps
    // the 7.
    const struct {
        std::string attributes;
        Get get;
        long expected;
    } cases[] = {
        {"width=\"abc\"", [](const SceneNodeWindow& w) { return w.width; }, 800},
        {"width=\"1024\" height=\"70\"", [](const SceneNodeWindow& w) { return w.height; }, 70},
        {"resizable=\"7\"", [](const SceneNodeWindow& w) { return w.resizable; }, 1},
        {"resizable=\"0\"", [](const SceneNodeWindow& w) { return w.resizable; }, 0},
        {"rpi_alpha_flag=\"7\"", [](const SceneNodeWindow& w) { return w.rpi_alpha_flag; }, 7},
        {"render_timer_interval=\"0\"", [](const SceneNodeWindow& w) { return w.render_timer_interval; }, -1},
        {"render_timer_interval=\"16\"", [](const SceneNodeWindow& w) { return w.render_timer_interval; },
         16},
        {"render_timer_interval=\"x\"", [](const SceneNodeWindow& w) { return w.render_timer_interval; }, -1},
        {"title=\"" + t300 + "\"", [](const SceneNodeWindow& w) { return long(strlen(w.caption)); }, 255},
        {"renderer_type=\"" + r40 + "\"",
         [](const SceneNodeWindow& w) { return long(strlen(w.renderer_type)); }, 31},
        {"msaa=\"" + m200 + "\"", [](const SceneNodeWindow& w) { return long(strlen(w.msaa)); }, 127},
        {"gpu_index=\"3\"", [](const SceneNodeWindow& w) { return long(w.gpu_index); }, 3},
        {"alpha=\"0.25\"", [](const SceneNodeWindow& w) { return long(w.alpha * 100); }, 25},
        {"layer=\"5\"", [](const SceneNodeWindow& w) { return w.get_layer_id(); }, 5},
        {"osx_syphon_enabled=\"0\" vsync=\"0\"",
         [](const SceneNodeWindow& w) { return w.syphon_enabled + w.vsync; }, 0},
        {"vulkan_device_layers=\"a b\"",
         [](const SceneNodeWindow& w) { return long(w.vk_device_layers == "a b"); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        scene = std::make_unique<ksl::Scene3D>();
        ASSERT_EQ(1, read("<norrand><window " + c.attributes + "/></norrand>"));
        ASSERT_EQ(1u, data()->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
        EXPECT_EQ(c.expected, c.get(*window()));
    }
}

TEST_F(XmlScene, TextureRawDataIsHexCappedAtWhatTheTextFills) {
    // The node's size is limited both by the declared size and by what the text can fill: with
    // 1000000000 declared, the four characters of abcd give two bytes. In the first case the lone
    // 1 still occupies the third declared byte, as zero. For zz, a z counts as 35, that is 0x23,
    // so the pair is 0x23 * 16 + 0x23 = 0x253, of which the low byte 0x53 is kept. A size that is
    // zero or no number gives no bytes.
    const struct {
        const char* size;
        const char* text;
        std::vector<unsigned char> bytes;
    } cases[] = {
        {"3", "0a\nff1", {0x0A, 0xFF, 0x00}}, // a lone last digit is no pair
        {"2", "\n0\nA", {0x0A, 0x00}},        // one line feed before each digit
        {"1", "zz", {0x53}},                  // other characters count from 'A'
        {"1000000000", "abcd", {0xAB, 0xCD}}, // the declared size is not allocated
        {"0", "ff", {}},
        {"4", "", {}},
        {"x", "ff", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.size) + " " + c.text);
        scene = std::make_unique<ksl::Scene3D>();
        ASSERT_EQ(1, read(std::string("<norrand><texture name=\"t\"><raw_data raw_data_size_bytes=\"") +
                          c.size + "\">" + c.text + "</raw_data></texture></norrand>"));
        const ksl::SceneNodeTexture* t = data()->get_texture("t");
        ASSERT_NE(nullptr, t);
        const unsigned char* raw = t->get_raw_data();
        // Compares length and content together; with size zero the range is empty and raw is not
        // read.
        EXPECT_EQ(c.bytes, std::vector<unsigned char>(raw, raw + t->get_raw_data_size()));
    }
}

TEST_F(XmlScene, ScriptsTakeTheirSourcesModesAndLanguages) {
    ASSERT_EQ(
        1, read("<norrand>"
                "<script name=\"a\" run_mode=\"INIT\" language=\"PYTHON\"><raw_data>x=1</raw_data></script>"
                "<script name=\"b\" run_mode=\"frame\" language=\"python\">"
                "<raw_data>first</raw_data><raw_data><![CDATA[second]]></raw_data></script>"
                "<script name=\"c\" run_mode=\"TIMER\" language=\"WREN\" active=\"0\" window=\"w\"/>"
                "<scripts name=\"d\"/><Window/>"
                "</norrand>"));
    ASSERT_EQ(3u, data()->get_num_script_nodes());
    const ksl::Script* a = data()->get_script("a")->get_script();
    // The reader puts a line break before raw data, so the length is 2 + 3 = 5. A script read from
    // a file gets none, as the next test shows.
    EXPECT_STREQ("\r\nx=1", a->get_source_code());
    EXPECT_EQ(5, a->get_source_code_len());
    EXPECT_STREQ("a", a->get_name());
    EXPECT_EQ(ksl::SCRIPT_RUN_MODE_INIT, a->get_run_mode());
    EXPECT_EQ(ksl::SCRIPT_LANGUAGE_PYTHON_2, a->get_language());
    const ksl::Script* b = data()->get_script("b")->get_script();
    // Of several raw_data elements the last one replaces the others, and a CDATA section is taken
    // like plain text.
    EXPECT_STREQ("\r\nsecond", b->get_source_code());
    // Attribute values are compared with their case: "frame" and "python" are not recognised, so
    // the script falls back to ZOMBIE and Lua instead of failing the load.
    EXPECT_EQ(ksl::SCRIPT_RUN_MODE_ZOMBIE, b->get_run_mode());
    EXPECT_EQ(ksl::SCRIPT_LANGUAGE_LUA, b->get_language());
    ksl::SceneNodeScript* c = data()->get_script("c");
    EXPECT_EQ(nullptr, c->get_script()->get_source_code()); // no raw data and no file
    EXPECT_FALSE(c->get_active_state());
    EXPECT_STREQ("w", c->get_script()->get_window3d_name());
    EXPECT_EQ(ksl::SCRIPT_LANGUAGE_WREN, c->get_language());
    // The run-mode lists hold only their modes.
    EXPECT_EQ(1u, data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_INIT));
    EXPECT_EQ(1u, data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_ZOMBIE));
    EXPECT_EQ(1u, data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_TIMER));
    EXPECT_EQ(0u, data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_FRAME));
    // Element names are matched exactly too. The one window counted is the default that the reader
    // adds, since neither `scripts` nor `Window` made a node.
    EXPECT_EQ(1u, data()->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW)); // `Window` was skipped
}

TEST_F(XmlScene, AScriptFileIsReadFromTheDemoDirectory) {
    kstest::TempDir dir;
    write_file(dir.file("main.lua"), "print(1)");
    write_file(dir.file("main.xml"), "<norrand><script name=\"s\" filename=\"main.lua\"/></norrand>");
    // Loading from a path makes the XML file's directory the demo directory, against which the
    // relative main.lua is resolved.
    ASSERT_EQ(1, core->load_xml_scene_graph(dir.file("main.xml").c_str(), scene.get(), 1, 1));
    EXPECT_EQ(dir.path() + "/", core->get_demo_dir());
    const ksl::Script* s = data()->get_script("s")->get_script();
    EXPECT_STREQ("print(1)", s->get_source_code());
    // The script keeps the resolved path rather than the name written in the XML, so a later
    // re-read does not depend on the demo directory.
    EXPECT_EQ(dir.file("main.lua"), s->get_filename());
}

TEST_F(XmlScene, GpuProgramsOfOtherPlatformsAreSkipped) {
    // The platform's spelling matters: "Linux" is skipped with a message while "linux" is read.
    // The nameless "windows" element is skipped without a message, which the second log count
    // below pins down.
    ASSERT_EQ(1, read("<norrand>"
                      "<gpu_program name=\"other\" target_platform=\"Linux\"/>"
                      "<gpu_program target_platform=\"windows\"/>"
                      "<gpu_program name=\"p\" target_platform=\"linux\" filename_ps=\"p.glsl\""
                      " absolute_path_ps=\"1\" livecoding_from_file_vs=\"1\" livecoding_vs=\"0\""
                      " livecoding_ts=\"1\" livecoding_from_file_update_delay=\"1.5\""
                      " livecoding_update_delay=\"0.5\">"
                      "<raw_data_vs>vs text</raw_data_vs><raw_data_ms/><raw_data>whole</raw_data>"
                      "</gpu_program></norrand>"));
    EXPECT_EQ(1u, data()->get_num_nodes(ksl::SCENE_NODE_TYPE_GPU_PROGRAM));
    EXPECT_EQ(1, log.count("GPU program other can be compiled on Linux platform only."));
    EXPECT_EQ(1, log.count("can be compiled on"));
    const ksl::SceneNodeGpuProgram* p = data()->get_gpu_program("p");
    ASSERT_NE(nullptr, p);
    // Both delay attributes are given, 1.5 and 0.5; the 0.5 of livecoding_update_delay holds, and
    // for all eight stages.
    for (int stage = 0; stage < 8; ++stage)
        EXPECT_FLOAT_EQ(0.5f, p->get_frame_update_delay(stage));
    // The attribute's suffix picks the stage index: vs is 0, ps is 1 and ts is 7.
    EXPECT_STREQ("p.glsl", p->get_shader_filename(1));
    EXPECT_TRUE(p->get_shader_filename_abspath_state(1));
    EXPECT_FALSE(p->get_frame_update_from_file_state(0)); // the second name wins
    EXPECT_TRUE(p->get_frame_update_from_file_state(7));
    EXPECT_STREQ("vs text", p->get_source_code(0));
    EXPECT_STREQ("whole", p->get_program_source_code());
    // The reader also makes a core node for the program and gives it the same name.
    EXPECT_STREQ("p", p->get_KSC_node()->get_name());
}

TEST_F(XmlScene, OnlyTheFirstTopLevelElementIsRead) {
    // A second top-level element is no error: the load succeeds, and the ignored part is only
    // mentioned in the log.
    ASSERT_EQ(1, read("<norrand><window name=\"a\"/></norrand><norrand><window name=\"b\"/></norrand>"));
    EXPECT_EQ(1u, data()->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
    EXPECT_STREQ("a", window()->get_name());
    EXPECT_TRUE(log.contains("XML scene parser - the XML has some nodes outside root node <norrand>."));
}

TEST_F(XmlScene, ASyntaxErrorLeavesTheSceneUntouched) {
    EXPECT_EQ(0, read("<norrand><window></norrand>"));
    // A failed parse adds nothing, not even the default window that an empty root would get.
    EXPECT_EQ(0u, data()->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
    EXPECT_TRUE(log.contains("XML scene parser: the xml code has some syntax errors."));
    // Text loaded from memory has no file name of its own; the messages say main.xml in its place.
    EXPECT_TRUE(
        log.contains("main.xml:1: an end tag does not match the element it closes (XMLElement name=window)."))
        << log.text();
    EXPECT_FALSE(log.contains("XML_ERROR")) << "the parser's failure is said in words";
    // A declaration alone parses but holds no element, so it fails later than the syntax error
    // above and with a message of its own.
    EXPECT_EQ(0, read("<?xml version=\"1.0\"?>"));
    EXPECT_TRUE(log.contains("unable to find the XML root element"));
}

// The parser stops at a NUL byte and blames what it left open lines before: the reader and the check
// name the NUL's own line.
TEST_F(XmlScene, ANulByteIsNamedAtItsOwnLine) {
    using namespace std::string_literals;
    const std::string text = "<norrand>\n<window name=\"w\"/>\n\n\n\n \0\n</norrand>\n"s;
    // This loader takes the length explicitly; one that gets only a pointer could not see past the
    // NUL.
    EXPECT_EQ(
        0, core->load_xml_scene_graph_from_memory_v2(text.data(), unsigned(text.size()), scene.get(), 1, 1));
    EXPECT_TRUE(log.contains("main.xml:6: the text holds a NUL byte, which XML does not allow."))
        << log.text();
    std::string message;
    // The check needs no scene and returns its finding in the string, worded without the file name
    // that the log puts in front.
    EXPECT_EQ(0, core->check_xml_scene_from_memory(text.data(), unsigned(text.size()), message));
    EXPECT_EQ("the text holds a NUL byte, which XML does not allow at line 6", message);
}

// UTF-8 as the standard has it: overlong forms, UTF-16 surrogates and code points above U+10FFFF are
// not, and the warning names where the first such byte stands.
TEST_F(XmlScene, OnlyWellFormedUtf8PassesAndTheWarningNamesWhere) {
    const struct {
        const char* body;
        const char* said; // empty: no warning
    } cases[] = {
        {"<window title=\"caf\xc3\xa9 \xed\x9f\xbf \xf4\x8f\xbf\xbf\"/>", ""},
        {"<!-- \xed\xa0\x80 -->\n<window/>", "main.xml:2: the byte 0xED in a comment is not UTF-8"},
        {"<window title=\"\xe0\x80\x80\"/>", "main.xml:2: the byte 0xE0 in <window> attribute title"},
        {"<window title=\"\xf0\x80\x80\x80\"/>", "main.xml:2: the byte 0xF0 in <window> attribute title"},
        {"<window title=\"\xf4\x90\x80\x80\"/>", "main.xml:2: the byte 0xF4 in <window> attribute title"},
        {"<window/>\n<script name=\"s\"><raw_data>x = '\xff'</raw_data></script>",
         "main.xml:3: the byte 0xFF in the text of <raw_data>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        std::vector<std::string> warnings;
        const std::string text = std::string("<norrand>\n") + c.body + "\n</norrand>\n";
        ASSERT_EQ(1, core->collect_xml_scene_warnings(text.c_str(), unsigned(text.size()), warnings));
        std::string utf8;
        // Other kinds of warning may be collected as well; only those about UTF-8 count here.
        for (const std::string& w : warnings)
            if (w.find("UTF-8") != std::string::npos) utf8 += w + "\n";
        // An expected text has to stand at the very start, so the first warning must name that
        // place; whatever follows it is left open.
        if (!*c.said)
            EXPECT_EQ("", utf8);
        else
            EXPECT_EQ(0u, utf8.find(c.said)) << utf8;
    }
}

// Numbers beyond an int are said and ignored, as malformed ones are, not wrapped into another value;
// a window size below 1 keeps the default.
TEST_F(XmlScene, NumbersOutOfRangeAndWindowSizesBelowOneAreSaidAndIgnored) {
    std::vector<std::string> warnings;
    // 4294967296 is 2 to the power of 32, which would wrap to 0 in 32 bits and pass for a stated
    // version 0. The gpu_index is unsigned, hence its range starts at 0 and -1 falls outside it.
    const std::string text =
        "<norrand required_version_major=\"4294967296\">\n<window width=\"-5\" height=\"0\" "
        "x_offset=\"100000000000000000000000\" gpu_index=\"-1\"/>\n</norrand>\n";
    // Returns 1 although it has found things to say: warnings do not make the scene invalid.
    ASSERT_EQ(1, core->collect_xml_scene_warnings(text.c_str(), unsigned(text.size()), warnings));
    std::string all;
    for (const std::string& w : warnings)
        all += w + "\n";
    for (const char* said : {
             "main.xml:1: <norrand> required_version_major=\"4294967296\" is out of range",
             "main.xml:2: <window> width=\"-5\" is below 1, so it is ignored",
             "main.xml:2: <window> height=\"0\" is below 1, so it is ignored",
             "main.xml:2: <window> x_offset=\"100000000000000000000000\" is out of range",
             "main.xml:2: <window> gpu_index=\"-1\" is out of range (a whole number from 0 to 4294967295)",
         })
        EXPECT_NE(std::string::npos, all.find(said)) << said << "\n" << all;
    // The ignored number leaves the required version unset, not 0.
    EXPECT_EQ(-1, core->get_engine_version_required_major());
}

// A layer that is no integer would be read as 0 and put its node in another window than its author
// meant: the scene is refused and the log names the element and its line; the check behind the
// packer's and the player's refusals says the same.
TEST_F(XmlScene, ALayerThatIsNoIntegerRefusesTheSceneNamingTheElementAndItsLine) {
    // Only a whole integer that fits is accepted: an empty value, a fraction, trailing text after
    // a number, a prefix without digits and a number too large for an int are all refused with the
    // same words.
    const struct {
        const char* element;
        const char* layer;
    } cases[] = {
        {"script", "game"},        {"window", ""},   {"texture", "1.5"}, {"gpu_program", "2 x"},
        {"script", "99999999999"}, {"window", "0x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " layer=\"" + c.layer + "\"");
        scene = std::make_unique<ksl::Scene3D>();
        log.clear();
        const std::string text = std::string("<norrand>\n<window name=\"w\" layer=\"1\"/>\n\n<") + c.element +
                                 " name=\"n\" layer=\"" + c.layer + "\"/>\n</norrand>\n";
        const std::string why = std::string("the <") + c.element + "> element at line 4 has the layer \"" +
                                c.layer + "\", which is not an integer";
        EXPECT_EQ(0, read(text));
        EXPECT_EQ(0u, data()->get_num_nodes(ksl::SCENE_NODE_TYPE_WINDOW));
        EXPECT_EQ(0u, data()->get_num_script_nodes());
        EXPECT_TRUE(log.contains("XML scene parser - " + why + ". Loading aborted.")) << why;
        std::string message;
        EXPECT_EQ(0, core->check_xml_scene_from_memory(text.c_str(), unsigned(text.size()), message));
        // The check gives the bare reason, while the log wraps the same words in a prefix and
        // "Loading aborted."
        EXPECT_EQ(why, message);
    }
    // Integers keep being read, spaces around them and signs too.
    scene = std::make_unique<ksl::Scene3D>();
    ASSERT_EQ(1, read("<norrand><window layer=\" 4 \"/><texture name=\"t\" layer=\"-2\"/></norrand>"));
    EXPECT_EQ(4, window()->get_layer_id());
    EXPECT_EQ(-2, data()->get_node_by_index(ksl::SCENE_NODE_TYPE_TEXTURE, 0)->get_layer_id());
}

// A script that no window takes never runs: the reader names it in a warning. A script of a window's
// layer, one without a layer (the first window's) and a zombie (run by no window) give none.
TEST_F(XmlScene, AScriptWhoseLayerNoWindowHasIsNamedInAWarning) {
    // Windows a and b have layers 1 and 2. The script found matches b, first names no layer and
    // asleep is a zombie, so only lost, with layer 3, is reported.
    const std::string text = "<norrand><window name=\"a\" layer=\"1\"/><window name=\"b\" layer=\"2\"/>"
                             "<script name=\"lost\" layer=\"3\" run_mode=\"FRAME\"/>"
                             "<script name=\"found\" layer=\"2\" run_mode=\"FRAME\"/>"
                             "<script name=\"first\" run_mode=\"INIT\"/>"
                             "<script name=\"asleep\" layer=\"9\" run_mode=\"ZOMBIE\"/></norrand>";
    ASSERT_EQ(1, read(text));
    // The warning does not drop the script: all four are filed.
    EXPECT_EQ(4u, data()->get_num_script_nodes());
    EXPECT_EQ(1, log.count("has the layer"));
    EXPECT_TRUE(log.contains("XML scene parser - the script lost has the layer 3, which no window has: it is "
                             "never run."));
    // Without window elements the one window the reader makes has no layer.
    scene = std::make_unique<ksl::Scene3D>();
    // Clears the warning about lost, so that the next check sees only what this load logs.
    log.clear();
    ASSERT_EQ(1, read("<norrand><script name=\"alone\" layer=\"1\" run_mode=\"INIT\"/></norrand>"));
    EXPECT_TRUE(log.contains("the script alone has the layer 1, which no window has"));
}

TEST_F(XmlScene, RequiredVersionTable) {
    // The engine version is global state, so it is saved here and put back at the end; otherwise
    // later tests would run as version 0.46.0.0.
    const int saved[4] = {ksl::G.get_ksl_version(0), ksl::G.get_ksl_version(1), ksl::G.get_ksl_version(2),
                          ksl::G.get_ksl_version(3)};
    ksl::G.set_ksl_version(0, 46, 0, 0);
    const struct {
        const char* attributes;
        int supported;
    } cases[] = {
        {"", 1},
        {"required_version_major=\"0\" required_version_minor=\"46\"", 1},
        {"required_version_major=\"0\" required_version_minor=\"47\"", 0},
        {"required_version_major=\"1\"", 0},
        {"required_version_major=\"0\" required_version_minor=\"45\" required_version_patch=\"9\"", 1},
        {"required_version_minor=\"50\"", 1},
        {"required_version_major=\"0\" required_version_minor=\"46\" required_version_patch=\"0\""
         " required_version_build=\"1\"",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attributes);
        ASSERT_EQ(1, core->read_xml_scene_version_required_from_memory(
                         (std::string("<norrand ") + c.attributes + "/>").c_str()));
        // Judges what the read just above stored in the core, so the two calls belong together in
        // this order.
        EXPECT_EQ(c.supported, core->is_required_version_supported());
    }
    // Another root stores nothing.
    EXPECT_EQ(0,
              core->read_xml_scene_version_required_from_memory("<whatever required_version_major=\"9\"/>"));
    // Still the 0 of the last table case, not the 9 under the foreign root.
    EXPECT_EQ(0, core->get_engine_version_required_major());
    ksl::G.set_ksl_version(saved[0], saved[1], saved[2], saved[3]);
}

TEST_F(XmlScene, TheDefaultSceneForKestrunNamesOnlyTheActiveModules) {
    // The application's name selects the template of the built-in scene and appears in its script,
    // so it has to be set before the load.
    core->set_app_name("Kestrun");
    ASSERT_EQ(1, core->load_default_xml_scene_graph(scene.get(), 320, 200));
    // Unlike a scene that merely lacks a window size, the built-in one takes the size passed to
    // the loader.
    EXPECT_EQ(320, window()->width);
    EXPECT_EQ(200, window()->height);
    EXPECT_STREQ("scene::default", window()->get_caption());
    EXPECT_STREQ("kz_", core->get_scripting_lib_prefix());
    const std::string sources = all_script_sources();
    // No ksl_ name may be left in the script; its calls use the kz_ prefix reported above.
    EXPECT_EQ(std::string::npos, sources.find("ksl_"));
    EXPECT_NE(std::string::npos, sources.find("winW, winH = kz_window.getsize(0)"));
    EXPECT_NE(std::string::npos, sources.find("\"Kestrun - "));
    EXPECT_NE(std::string::npos, sources.find("font_create(\"Arial\", 14)"));
    // The script's own %d has to arrive unexpanded, because the script formats it when it runs.
    EXPECT_NE(std::string::npos, sources.find("\"- OpenGL extensions: %d\""));
    EXPECT_EQ(1u, data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_INIT));
    EXPECT_EQ(1u, data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_FRAME));
    EXPECT_EQ(1u, data()->get_num_scripts(ksl::SCRIPT_RUN_MODE_SIZE));
    ASSERT_NE(nullptr, data()->get_gpu_program("color_prog"));
}

TEST_F(XmlScene, OtherApplicationsAndTheErrorSceneUseTheirTemplates) {
    core->set_app_name("Demo Player");
    ASSERT_EQ(1, core->load_default_xml_scene_graph(scene.get(), 100, 50));
    const std::string sources = all_script_sources();
    EXPECT_NE(std::string::npos, sources.find("\"Demo Player - "));
    // This template names its variables kz_winW and kz_winH, where the one for Kestrun has plain
    // winW and winH, so the line tells which of the two was used.
    EXPECT_NE(std::string::npos, sources.find("kz_winW, kz_winH = kz_window.getsize(0)"));
    const ksl::SceneNodeGpuProgram* program = data()->get_gpu_program("color_prog");
    ASSERT_NE(nullptr, program);
    EXPECT_NE(nullptr, strstr(program->get_source_code(ksc::GPU_SHADER_PIXEL), "gl_FragColor"));

    // A new scene, so that window() returns the error scene's window and not the one loaded
    // before.
    scene = std::make_unique<ksl::Scene3D>();
    ASSERT_EQ(1, core->load_default_error_xml_scene_graph(scene.get()));
    // The error loader takes no size; its window is fixed at 850 by 300.
    EXPECT_EQ(850, window()->width);
    EXPECT_EQ(300, window()->height);
    EXPECT_STREQ("win3d01", window()->get_name());
    EXPECT_NE(std::string::npos, all_script_sources().find("*** LOADING SCENE FAILED ***"));
}

TEST_F(XmlScene, AnEmptyFileReadsTheDefaultScene) {
    kstest::TempDir dir;
    write_file(dir.file("empty.xml"), "");
    // An empty file is no error: it gives the built-in scene in the size passed in. A missing file
    // returns 0 instead.
    ASSERT_EQ(1, core->load_xml_scene_graph(dir.file("empty.xml").c_str(), scene.get(), 321, 123));
    EXPECT_EQ(321, window()->width);
    EXPECT_EQ(0, core->load_xml_scene_graph(dir.file("missing.xml").c_str(), scene.get(), 1, 1));
    EXPECT_TRUE(log.contains("XML scene parser - unable to open the file"));
}

TEST_F(XmlScene, ProbesTellWhatAFileHolds) {
    kstest::TempDir dir;
    write_file(dir.file("other.xml"), "<whatever/>");
    write_file(dir.file("scene.xml"), "<kestrun/>");
    write_file(dir.file("lz8"), "KSLZ1234");
    write_file(dir.file("lz9"), "KSLZ12345");
    // Being valid only means that the XML parses, so the same file passes here and fails the next
    // probe, which also looks at the root element.
    EXPECT_EQ(1, core->is_xml_valid(dir.file("other.xml").c_str()));
    EXPECT_EQ(0, core->is_xml_scene_graph(dir.file("other.xml").c_str()));
    EXPECT_TRUE(log.contains("is not a valid Kestrun file"));
    // Both <kestrun> and the configured root <norrand> are accepted by this probe, the latter in
    // its memory form below.
    EXPECT_EQ(1, core->is_kestrun_xml(dir.file("scene.xml").c_str()));
    // A length of zero fails, whatever text the pointer leads to.
    EXPECT_EQ(0, core->is_xml_valid_from_memory("<norrand/>", 0));
    EXPECT_EQ(1, core->is_kestrun_xml_from_memory("<norrand/>", 10));
    // Eight bytes are refused and nine accepted although both files begin alike, so there must be
    // something after the first eight.
    EXPECT_EQ(0, core->is_ciphered_scene_file(dir.file("lz8").c_str()));
    EXPECT_EQ(1, core->is_ciphered_scene_file(dir.file("lz9").c_str()));
    const unsigned char xml[] = "<norrand/>";
    // The length of 10 leaves out the array's closing zero. The last argument decides whether
    // plain XML counts as a scene file: the same bytes give 1 with true and 0 with false.
    EXPECT_EQ(1, core->is_scene_file_from_memory(xml, 10, true));
    EXPECT_EQ(0, core->is_scene_file_from_memory(xml, 10, false));

    core->set_main_scene_zip_filename("demo.zip");
    EXPECT_STREQ("demo.zip", core->get_main_scene_zip_filename());
    // Null clears the stored name, and the getter then returns null rather than an empty string.
    core->set_main_scene_zip_filename(nullptr);
    EXPECT_EQ(nullptr, core->get_main_scene_zip_filename());
}

} // namespace
