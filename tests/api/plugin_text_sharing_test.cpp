// The FreeType text and texture-sharing calls of kz_utils: slots of both interfaces, absent
// answers that make no node, and the calls they make on recording fakes (the current window's
// renderer, text objects and GPU programs found by id, the add functions' text conversions, the
// texture's size for a new sender).
#include <gtest/gtest.h>

#include "fake_ftgl.h"
#include "fake_spout.h"
#include "api/common/ksl_api_plugins.h"
#include "api/utils/ksl_api_utils_ftgl.h"
#include "api/utils/ksl_api_utils_spout.h"
#include "plugin_fake_harness.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks the text-drawing and texture-sharing script calls by running Lua snippets against
// recording fakes. A loader registers a fake, makes the call that acquires the plug-in, and only
// then peeks at it to get the typed fake. A test next sets canned answers or hooks on that fake
// and passes a table of rows to expect_cases, which empties the recording before each row and
// compares the returned values and the last recorded call. Rows name script globals such as tex,
// text and prog, so these must be created by an earlier run.
class TextSharingTest : public kstest::PluginFakeTest {
protected:
    // The expectation does not stop the function, because the ASSERT macros need a void return
    // type. A failed load therefore still reaches the return, and callers must check the pointer
    // before they use it.
    FakeFreeTypeGL* load_ftgl() {
        register_fake("FreeTypeGL", "plugin_ksc_fakeftgl_x32.so");
        EXPECT_NE(nullptr, ksl_ftgl_get_plugin());
        return kstest::fake<FakeFreeTypeGL>(ksl_ftgl_peek_plugin());
    }
    // Registering clears the plug-in search path and adds the application directory again, so this
    // can follow load_ftgl within one test.
    FakeSpout* load_spout() {
        register_fake("Spout", "plugin_ksc_fakespout_x32.so");
        EXPECT_NE(nullptr, ksl_spout_get_plugin());
        return kstest::fake<FakeSpout>(ksl_spout_peek_plugin());
    }
};

TEST(TextSharingSlots, EveryOperationSitsAtTheSlotOfItsRow){
#define KSTEST_SLOT_INTERFACE ksc::FreeTypeGLPluginInterface
#define KSC_PLUGIN_TABLE "gpu/ksc_freetypegl_plugin.inc"
#include "fake_plugin_slots.inc"
// The same two macros get new values for the second expansion. That compiles only because the
// included text undefines them after use.
#define KSTEST_SLOT_INTERFACE ksc::SpoutPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_spout_plugin.inc"
#include "fake_plugin_slots.inc"
}

// Node creation is detected through ids: with a step of 1 and a marker at 12, the marker after the
// table must be 13. A node left behind by a row would push it further.
TEST_F(TextSharingTest, WithoutThePluginsEveryCallAnswersZeroAndMakesNoNode) {
    // The texture comes before the first marker because it takes an id itself. It also exists for
    // real, so the sender's 0 comes from the absent plug-in and not from a failed lookup.
    ASSERT_TRUE(run("tex = kz_texture.create_2d(8, 8, 3)")) << error;
    const long long step = marker_step();
    const long long before = marker();
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"return kz_utils.ftgl_font_texture_load('a.ttf', 12, 1, 2, 3, 4)", {"0"}},
        {"return kz_utils.ftgl_font_create(5)", {"0"}},
        {"return kz_utils.ftgl_font_create(0)", {"0"}},
        {"return kz_utils.ftgl_font_texture_kill(1)", {}},
        {"return kz_utils.ftgl_font_add_text2d(1, 0, 0, 0, 0, 0, 0, 'x')", {}},
        {"return kz_utils.ftgl_demo_start('x')", {}},
        {"return kz_utils.spout_create_sender('s', tex)", {"0"}},
        {"return kz_utils.spout_kill_sender(1)", {"0"}},
        {"return kz_utils.spout_send_texture(1, 1)", {"0"}},
        {"return kz_utils.spout_send_texture_rt(1, 1, 0, 0, 0)", {"0"}},
        {"return kz_utils.spout_register_directshow_filter(1)", {"0"}},
    };
    // A call without return values gives an empty list, while a script error gives one "error:
    // ..." text, so an error cannot pass for an empty result.
    for (const auto& [snippet, results] : cases)
        EXPECT_EQ(results, returned(snippet)) << snippet;
    EXPECT_EQ(before + step, marker());
    // The 7 must survive: without a plug-in the output is not written.
    int id = 7;
    EXPECT_EQ(0, ksl_utils_ftgl_font_load(&id, "a.ttf", 1, 2, 3, 4, 5));
    EXPECT_EQ(7, id);
    EXPECT_EQ(0, ksl_utils_ftgl_text2d_render_finish());
}

TEST_F(TextSharingTest, FreeTypeCallsPassTheWindowsObjectsAndTheirArgumentsInOrder) {
    FakeFreeTypeGL* fake = load_ftgl();
    ASSERT_NE(nullptr, fake);
    // The fake's answer serves as the font texture id, so the script gets 3 back unchanged.
    fake->answers["font_load"] = 3;
    // One id plays two parts below: render_setup finds a program and passes a pointer, while
    // font_clear finds no text object under it and passes null.
    ASSERT_TRUE(run("prog = kz_gpu_program.create_empty('ftgl_test')")) << error;
    // The two sizes show the conversion: 4000000000.7 loses its fraction, and 4294967295, the
    // largest 32-bit unsigned value, still passes. An id that finds nothing does not stop the text
    // calls; the plug-in is called with null in its place. Only the refused size and the
    // font_create(0) row must record nothing.
    expect_cases(
        *fake,
        {
            {"return kz_utils.ftgl_font_texture_load('f.ttf', 12.5, 4000000000.7, 4294967295, -3, 0.25)",
             {"3"},
             "font_load(ptr, \"f.ttf\", 12.5, 4000000000, 4294967295, -3, 0.25)"},
            // A size no unsigned holds is refused before the plug-in is called.
            {"return kz_utils.ftgl_font_texture_load('f.ttf', 12.5, 1, -1, -3, 0.25)", {"0"}, ""},
            {"return kz_utils.ftgl_font_texture_kill(3)", {}, "font_kill(ptr, 3)"},
            {"return kz_utils.ftgl_font_texture_killall()", {}, "font_killall(ptr)"},
            {"return kz_utils.ftgl_font_create(0)", {"0"}, ""},
            {"return kz_utils.ftgl_font_kill(999999)", {}, "text2d_cleanup(ptr, null)"},
            {"return kz_utils.ftgl_font_render(999999)", {}, "text2d_render(ptr, null)"},
            {"return kz_utils.ftgl_font_clear(prog)", {}, "text2d_clear(ptr, null)"},
            {"return kz_utils.ftgl_font_render_setup(prog)", {}, "text2d_render_setup(ptr, ptr)"},
            {"return kz_utils.ftgl_font_render_setup(999999)", {}, "text2d_render_setup(ptr, null)"},
            {"return kz_utils.ftgl_font_render_finish()", {}, "text2d_render_finish(ptr)"},
            {"return kz_utils.ftgl_demo_start('hello')", {}, "demo_start(ptr, \"hello\")"},
            {"return kz_utils.ftgl_demo_stop()", {}, "demo_stop(ptr)"},
            {"return kz_utils.ftgl_demo_render()", {}, "demo_render(ptr)"},
        });
    // A font texture id below 1 fails, the plug-in's id written all the same.
    fake->answers["font_load"] = 0;
    // Starting from 7 tells a written 0 from an untouched variable.
    int id = 7;
    EXPECT_EQ(0, ksl_utils_ftgl_font_load(&id, "g.ttf", 1, 2, 3, 4, 5));
    EXPECT_EQ(0, id);
}

TEST_F(TextSharingTest, TextObjectsAreFontNodesOfTheWindowAndTheAddsConvertTheirText) {
    FakeFreeTypeGL* fake = load_ftgl();
    ASSERT_NE(nullptr, fake);
    fake->answers["text2d_init"] = 0; // refused: the node stays, empty
    // Measured before the object is made, so that the distance between the next two markers can be
    // compared with it.
    const long long step = marker_step();
    const long long before = marker();
    const long long text = integer_of("return kz_utils.ftgl_font_create(4)");
    const long long after = marker();
    EXPECT_GT(text, before);
    EXPECT_LT(text, after);
    // With a step of 1, markers at 12 and 14 leave 13 for the text node. Asking only for more than
    // one step leaves open how many ids such a node takes.
    EXPECT_GT(after - before, step);
    // This is still the last recorded call although a marker was made since, because creating a
    // camera calls nothing on this fake.
    EXPECT_EQ("text2d_init(ptr, 4, null)", fake->last());
    // The id is known only in C++, so it is written into the script as a global for the rows to
    // use.
    ASSERT_TRUE(run("text = " + std::to_string(text) + "\nprog = kz_gpu_program.create_empty('ftgl_draw')"))
        << error;
    // A string passes as it is and a number gets six decimals, even the whole number 100. Both nil
    // and a missing argument become "nil", true becomes "0", and a table becomes a fixed marker
    // text. The 2D call takes six numbers before its text and the 3D call seven. The kill row
    // comes last because the rows before it need the object.
    expect_cases(*fake,
                 {
                     {"kz_utils.ftgl_font_add_text2d(text, 1, 2, 3, 4, 5, 6, 'Hi')",
                      {},
                      "text2d_add(ptr, \"Hi\", 1, 2, 3, 4, 5, 6)"},
                     {"kz_utils.ftgl_font_add_text2d(text, 0, 0, 0, 0, 0, 0, 2.5)",
                      {},
                      "text2d_add(ptr, \"2.500000\", 0, 0, 0, 0, 0, 0)"},
                     {"kz_utils.ftgl_font_add_text2d(text, 0, 0, 0, 0, 0, 0, nil)",
                      {},
                      "text2d_add(ptr, \"nil\", 0, 0, 0, 0, 0, 0)"},
                     {"kz_utils.ftgl_font_add_text2d(text, 0, 0, 0, 0, 0, 0)",
                      {},
                      "text2d_add(ptr, \"nil\", 0, 0, 0, 0, 0, 0)"},
                     {"kz_utils.ftgl_font_add_text2d(text, 0, 0, 0, 0, 0, 0, true)",
                      {},
                      "text2d_add(ptr, \"0\", 0, 0, 0, 0, 0, 0)"},
                     {"kz_utils.ftgl_font_add_text2d(text, 0, 0, 0, 0, 0, 0, {})",
                      {},
                      "text2d_add(ptr, \"[_NOT_ALLOWED_]\", 0, 0, 0, 0, 0, 0)"},
                     {"kz_utils.ftgl_font_add_text3d(text, 1, 2, 3, 4, 5, 6, 7, 'Far')",
                      {},
                      "text3d_add(ptr, \"Far\", 1, 2, 3, 4, 5, 6, 7)"},
                     {"kz_utils.ftgl_font_add_text3d(text, 1, 2, 3, 4, 5, 6, 7, 100)",
                      {},
                      "text3d_add(ptr, \"100.000000\", 1, 2, 3, 4, 5, 6, 7)"},
                     {"kz_utils.ftgl_font_render(text)", {}, "text2d_render(ptr, ptr)"},
                     {"kz_utils.ftgl_font_render_draw(text, prog)", {}, "text2d_render_draw(ptr, ptr, ptr)"},
                     {"kz_utils.ftgl_font_kill(text)", {}, "text2d_cleanup(ptr, ptr)"},
                 });
    EXPECT_EQ(0, ksl_utils_ftgl_text2d_add(static_cast<int>(text), 0, 0, 0, 0, 0, 0, nullptr));
}

TEST_F(TextSharingTest, SharingCallsFindTexturesAndRenderTargetsInTheWindow) {
    FakeSpout* fake = load_spout();
    ASSERT_NE(nullptr, fake);
    // The answers are chosen to show what is passed on: 7 is a sender id and comes back as it is,
    // while the 5 of kill_sender and the -2 of send_texture_rt reach the script as 1.
    fake->answers["create_sender"] = 7;
    fake->answers["kill_sender"] = 5;
    fake->answers["send_texture"] = 1;
    fake->answers["send_texture_rt"] = -2;
    fake->answers["register_directshow_filter"] = 1;
    unsigned sent_texture = 0;
    // The hook keeps the texture name it is given, since the test cannot know beforehand which one
    // the render target holds.
    fake->on_send_texture_rt = [&](int, uint32_t gl_texture, int, int) {
        sent_texture = gl_texture;
        return -2;
    };
    // Width and height differ so that a swap would show in the recorded create_sender call.
    ASSERT_TRUE(run("tex = kz_texture.create_2d(512, 256, 3)\nrt = kz_render_target.create(16, 16)"))
        << error;
    // Unlike the text calls, these stop at a failed lookup: an unknown id, a nil name, or a render
    // target where a texture is wanted gives 0 and records nothing. The filter switch takes any
    // nonzero number as true, here 2.
    expect_cases(
        *fake,
        {
            {"return kz_utils.spout_create_sender('demo', tex)", {"7"}, "create_sender(\"demo\", 512, 256)"},
            {"return kz_utils.spout_create_sender('demo', 999999)", {"0"}, ""},
            {"return kz_utils.spout_create_sender(nil, tex)", {"0"}, ""},
            {"return kz_utils.spout_kill_sender(7)", {"1"}, "kill_sender(7)"},
            {"return kz_utils.spout_send_texture(7, tex)", {"1"}, "send_texture(7, ptr)"},
            {"return kz_utils.spout_send_texture(7, rt)", {"0"}, ""},
            {"return kz_utils.spout_send_texture_rt(7, 999999, 0, 1, 2)", {"0"}, ""},
            {"return kz_utils.spout_register_directshow_filter(2)",
             {"1"},
             "register_directshow_filter(true)"},
            {"return kz_utils.spout_register_directshow_filter(0)",
             {"1"},
             "register_directshow_filter(false)"},
        });
    // This call stands outside the table because its expected text contains the texture name
    // caught by the hook. The argument 99 is not among the values handed on; 3 and -4 are.
    fake->calls.clear();
    EXPECT_EQ(1, integer_of("return kz_utils.spout_send_texture_rt(7, rt, 99, 3, -4)"));
    EXPECT_NE(0u, sent_texture) << "the render target's colour texture";
    EXPECT_EQ("send_texture_rt(7, " + std::to_string(sent_texture) + ", 3, -4)", fake->last());
    fake->answers["create_sender"] = 0;
    int sender = 9;
    // Running this puts the texture's id into results, from where the C call below reads it.
    ASSERT_TRUE(run("return tex")) << error;
    EXPECT_EQ(0, ksl_utils_spout_create_sender(0, "x", static_cast<int>(results.at(0).integer), &sender));
    EXPECT_EQ(0, sender) << "the plug-in's id, written even when it refused";
}

TEST_F(TextSharingTest, HostileArgumentsReachTheLoadedPluginsWithoutHarm) {
    // Both fakes are loaded first so that the sweep goes through to a plug-in instead of ending at
    // the absent answers.
    ASSERT_NE(nullptr, load_ftgl());
    ASSERT_NE(nullptr, load_spout());
    // Only the ftgl_ and spout_ functions: the rest of kz_utils has its own sweep.
    ASSERT_TRUE(run(
        "local others = {}\n"
        "for name in pairs(kz_utils) do\n"
        "  if not name:match('^ftgl_') and not name:match('^spout_') then others[#others + 1] = name end\n"
        "end\n"
        "return table.concat(others, ' ')"))
        << error;
    // Lua returned the names joined by spaces, and reading them with >> splits them again. They
    // are the functions the sweep leaves out.
    std::vector<std::string> others;
    std::istringstream names(results.at(0).text);
    for (std::string name; names >> name;)
        others.push_back(name);
    EXPECT_EQ("", hostile_sweep("utils", others));
}

} // namespace
