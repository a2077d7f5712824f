// kz_imagemagick and its C calls: without the plug-in every call answers its failure value and makes
// no texture; with the recording fake every call passes its arguments in order and hands back the
// plug-in's answers, texture creation keeps or removes its node by the plug-in's answer, and a texture
// that goes is announced to the plug-in once.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "plugin_fake_harness.h"
#include "fake_imagemagick.h"
#include "api/plugins/ksl_api_imagemagick.h"
#include "api/ksl_api_frame.h"
#include "module_listing.h"

#include "ksl_scene_data.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_texture.h"

#include "base/ksc_utils.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"
#include "kernel/ksc_kernel.h"
#include "kstest_zip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// The module class, for its listing copy.
#include "api/plugins/ksl_api_imagemagick_lua.h"

namespace {

// Drives the kz_imagemagick Lua module and its C calls, first with no plug-in present and then
// with a recording fake in its place. Lua snippets run through the fixture, the module forwards
// them to the fake, and the tests compare the script's results with the calls the fake recorded.
// Answers and hooks set on the fake decide whether a call succeeds, and node counts of the
// window's scene show which textures were kept. Tests that need the fake must call load_fake
// before their first module call; the test without a plug-in leaves that step out.
class ImageMagickTest : public kstest::PluginFakeTest {
protected:
    // The zip test points the core at bytes in one of its local vectors, which is gone by the time
    // this runs. The archive is therefore detached before the base class starts its own teardown.
    void TearDown() override {
        core->set_main_scene_zip_buffer(nullptr, 0);
        PluginFakeTest::TearDown();
    }
    // Loads the recording fake through the family's first acquire.
    FakeImageMagick* load_fake() {
        // The fake has to be registered before the load, since the load is what looks the family
        // name up.
        register_fake("ImageMagick", "plugin_ksc_fakeimagemagick_x32.so");
        // Any answer but 1 becomes a null pointer, which the callers check with ASSERT_NE so that
        // a test stops here and not at its first use of the fake.
        if (ksl_imagemagick_load_plugin() != 1) return nullptr;
        return kstest::fake<FakeImageMagick>(ksl_imagemagick_peek_plugin());
    }
    // Tests compare this count before and after a call and do not expect fixed totals, so textures
    // the scene already holds do not matter.
    unsigned num_textures() { return window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE); }
    // Script integers arrive as long long while the window looks textures up by int, hence the
    // cast. The tests check the result for null before they use it.
    ksc::Texture* texture(long long id) {
        return static_cast<ksc::Texture*>(window->fetch_KSC_texture(static_cast<int>(id)));
    }
    // The results of a snippet as text: integers as such, other numbers with %g, strings quoted.
    std::string results_of(const std::string& snippet) {
        // A Lua error becomes part of the text, so a failing snippet shows up as a mismatch beside
        // its source and the remaining cases still run.
        if (!run(snippet)) return "error: " + error;
        std::string out;
        for (const kstest::LuaValue& v : results) {
            // An empty string result is written as two quotes, so the text is empty only before
            // the first value and the separators stay right: 0, 0 and an empty format give 0, 0,
            // "".
            if (!out.empty()) out += ", ";
            // Integers are tested before general numbers because both have the type LUA_TNUMBER. A
            // whole float gets ".0" added, so an integer 1 reads "1" and a float 1 reads "1.0",
            // while 0.5 stays "0.5".
            if (v.type == LUA_TSTRING)
                out += "\"" + v.text + "\"";
            else if (v.is_integer)
                out += std::to_string(v.integer);
            else if (v.type == LUA_TNUMBER)
                out +=
                    kstest::fake_arg(v.number) + (v.number == static_cast<long long>(v.number) ? ".0" : "");
            else
                out += lua_typename(state, v.type);
        }
        // A snippet that returns no values gives an empty text, which differs from the two quotes
        // of a returned empty string.
        return out;
    }

    // Captures the log for the listing test, which reads the module's function names out of it.
    kstest::LogCapture log;
};

// A 2 x 2 RGBA image attached to the texture's record, as a plug-in that read one would.
bool attach_image(ksc::TextureData* data) {
    data->image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
    data->image.fill_color_rgba_u8(255, 0, 0, 255);
    // True is the answer for an image that was read, so a creation call using this helper keeps
    // its node.
    return true;
}

// The fake is not loaded here, so the module has no plug-in to forward to. The exact failure
// values come first, then a loop over the whole module table that also catches functions missing
// from the list.
TEST_F(ImageMagickTest, WithoutThePluginEveryFunctionAnswersItsFailureValuesAndMakesNoTexture) {
    // Counted before the test makes its own texture, which is why the final check expects one
    // more.
    const unsigned before = num_textures();
    const int texture = static_cast<int>(integer_of("return kz_texture.create_2d(4, 4, 3)"));
    ASSERT_GT(texture, 0);
    const std::string t = std::to_string(texture);
    struct Case {
        std::string snippet;
        std::string results;
    };
    // The expected texts fix the number and kind of results as well as their values: file_chop
    // answers a float, file_ping two integers and a string, and the rows with an empty text return
    // no values.
    const Case cases[] = {
        {"return kz_imagemagick.file_blur('a.png', 'b.png', 1, 2)", "0"},
        {"return kz_imagemagick.file_chop('a.png', 'b.png', 1, 2, 3, 4)", "0.0"},
        {"return kz_imagemagick.file_convert('a.png', 'b.jpg', 1)", "0"},
        {"return kz_imagemagick.file_ping('a.png')", "0, 0, \"\""},
        {"return kz_imagemagick.file_exif_to_log('a.jpg')", ""},
        {"return kz_imagemagick.file_exif_get_num_properties('a.jpg')", "0"},
        {"return kz_imagemagick.file_exif_get_property('a.jpg', 0)", "\"\", \"\""},
        {"return kz_imagemagick.texture_create_from_file('a.png', 3, 1, 1, 1)", "0"},
        {"return kz_imagemagick.texture_create_from_zip_file('', 'a.png', 3, 1, 1, 1)", "0"},
        {"local b = kz_utils.buffer_create(8) return kz_imagemagick.texture_create_from_buffer(b, 8, 3, 0, "
         "0, 1)",
         "0"},
        {"return kz_imagemagick.texture_cleanup(" + t + ")", ""},
        {"return kz_imagemagick.texture_blur(" + t + ", 1, 2)", "0"},
        {"return kz_imagemagick.texture_label(" + t + ", 'x')", "0"},
        {"return kz_imagemagick._stop_dump_()", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.results, results_of(c.snippet)) << c.snippet;
    // Every function of the module, with the texture and texts and numbers after it: zeros only.
    EXPECT_EQ("", text_of("local odd = {} "
                          "for name, f in pairs(kz_imagemagick) do "
                          "  for _, v in ipairs({f(" +
                          t +
                          ", 'a.png', 3, 1, 1, 1, 1)}) do "
                          "    if v ~= 0 and v ~= '' then odd[#odd + 1] = name end "
                          "  end "
                          "end "
                          "table.sort(odd) return table.concat(odd, ' ')"));
    // The one extra node is the texture from kz_texture.create_2d; the failed creation calls left
    // none behind.
    EXPECT_EQ(before + 1, num_textures());
    // Still null after all those calls, so none of them brought a plug-in in.
    EXPECT_EQ(nullptr, ksl_imagemagick_peek_plugin());
    // The id starts at a value the call would not write on failure, so finding 7 afterwards shows
    // that the output was left alone.
    int id = 7;
    EXPECT_FALSE(ksl_imagemagick_texture_create_from_file(0, &id, "a.png", 3, false, false, false));
    EXPECT_EQ(7, id);
}

// Each row of the table holds a snippet, the call the fake must record and the results the script
// must see. Differing argument values within a row make swapped arguments visible.
TEST_F(ImageMagickTest, EveryFunctionPassesItsArgumentsInOrderAndHandsBackTheAnswers) {
    FakeImageMagick* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    const int texture = static_cast<int>(integer_of("return kz_texture.create_2d(4, 4, 3)"));
    ASSERT_GT(texture, 0);
    const std::string t = std::to_string(texture);
    // Answering 1 makes a result that was handed on distinguishable from the 0 these functions
    // give when they fail.
    for (const char* op :
         {"file_blur",           "file_chop",         "file_convert",          "file_crop",
          "file_negate",         "file_posterize",    "file_quantize",         "file_resize",
          "texture_read",        "texture_write",     "texture_update",        "texture_negate",
          "texture_blur",        "texture_quantize",  "texture_posterize",     "texture_chop",
          "texture_crop",        "texture_resize",    "texture_sepia",         "texture_oil_paint",
          "texture_encipher",    "texture_decipher",  "texture_wave",          "texture_transpose",
          "texture_swirl",       "texture_spread",    "texture_solarize",      "texture_sketch",
          "texture_motion_blur", "texture_label",     "texture_gaussian_blur", "texture_flip",
          "texture_flop",        "texture_enhance",   "texture_deskew",        "texture_emboss",
          "texture_edge",        "texture_despeckle", "texture_charcoal",      "texture_auto_level",
          "texture_add_noise",   "texture_sharpen"})
        fake->answers[op] = 1;
    // The size and format travel back through output pointers, so the hook fills them in and the
    // script must receive them as three results.
    fake->on_file_ping = [](const char*, unsigned* width, unsigned* height, char* format) {
        *width = 640;
        *height = 480;
        std::strcpy(format, "PNG");
        return 1;
    };
    // One plug-in call serves three script functions, and each passes null for the outputs it does
    // not want. The hook therefore checks a pointer before it writes through it.
    fake->on_file_exif_info = [](const char*, unsigned* count, unsigned index, char* name, char* value, char*,
                                 char*, bool) {
        if (count) *count = 12;
        if (name) std::snprintf(name, 128, "Make%u", index);
        // Writes 255 bytes and no terminating zero. The script can get back exactly 255 characters
        // only if the byte after them in the caller's buffer is already zero.
        if (value) std::memset(value, 'v', 255); // the whole value buffer
        return 1;
    };
    struct Case {
        std::string snippet;
        std::string call;
        std::string results;
    };
    const std::string v255(255, 'v');
    // Addresses change from run to run, so the fake records a pointer just as ptr or null. Boolean
    // arguments are numbers in the script: 2 and 1 arrive as true, 0 as false. The index
    // 4294967295, the largest 32-bit unsigned value, is passed when no single property is asked
    // for.
    const Case cases[] = {
        {"return kz_imagemagick.file_blur('a', 'b', 1.5, -2)", "file_blur(\"a\", \"b\", 1.5, -2)", "1"},
        // Sizes and coordinates are numbers cut toward zero.
        {"return kz_imagemagick.file_chop('a', 'b', -1.7, 2.9, 3.5, 4)",
         "file_chop(\"a\", \"b\", -1, 2, 3, 4)", "1.0"},
        {"return kz_imagemagick.file_convert('a', 'b', 2)", "file_convert(\"a\", \"b\", true)", "1"},
        {"return kz_imagemagick.file_crop('a', 'b', 1, 2, 3, 4)", "file_crop(\"a\", \"b\", 1, 2, 3, 4)", "1"},
        {"return kz_imagemagick.file_negate('a', 'b', 0)", "file_negate(\"a\", \"b\", false)", "1"},
        {"return kz_imagemagick.file_ping('p.png')", "file_ping(\"p.png\", ptr, ptr, ptr)",
         "640, 480, \"PNG\""},
        {"return kz_imagemagick.file_posterize('a', 'b', 4.9, 'fs')",
         "file_posterize(\"a\", \"b\", 4, \"fs\")", "1"},
        {"return kz_imagemagick.file_quantize('a', 'b', 8, 'x', 9, 'y')",
         "file_quantize(\"a\", \"b\", 8, \"x\", 9, \"y\")", "1"},
        {"return kz_imagemagick.file_resize('a', 'b', 64, 32, '!')",
         "file_resize(\"a\", \"b\", 64, 32, \"!\")", "1"},
        {"return kz_imagemagick.file_exif_to_log('e.jpg')",
         "file_exif_info(\"e.jpg\", null, 4294967295, null, null, null, null, true)", ""},
        {"return kz_imagemagick.file_exif_get_num_properties('e.jpg')",
         "file_exif_info(\"e.jpg\", ptr, 4294967295, null, null, null, null, false)", "12"},
        {"return kz_imagemagick.file_exif_get_property('e.jpg', 3)",
         "file_exif_info(\"e.jpg\", null, 3, ptr, ptr, null, null, false)", "\"Make3\", \"" + v255 + "\""},
        {"return kz_imagemagick.texture_cleanup(" + t + ")", "texture_cleanup(ptr)", ""},
        {"return kz_imagemagick.texture_read(" + t + ", 'r.png', 3)", "texture_read(ptr, \"r.png\", 3)", "1"},
        {"return kz_imagemagick.texture_write(" + t + ", 'w.png')", "texture_write(ptr, \"w.png\")", "1"},
        {"return kz_imagemagick.texture_update(" + t + ")", "texture_update(ptr)", "1"},
        {"return kz_imagemagick.texture_negate(" + t + ", 1)", "texture_negate(ptr, true)", "1"},
        {"return kz_imagemagick.texture_blur(" + t + ", 0.5, 2)", "texture_blur(ptr, 0.5, 2)", "1"},
        {"return kz_imagemagick.texture_quantize(" + t + ", 16, 'rgb', 2, 'no')",
         "texture_quantize(ptr, 16, \"rgb\", 2, \"no\")", "1"},
        {"return kz_imagemagick.texture_posterize(" + t + ", 3, 'd')", "texture_posterize(ptr, 3, \"d\")",
         "1"},
        {"return kz_imagemagick.texture_chop(" + t + ", -1, 2, 3, 4)", "texture_chop(ptr, -1, 2, 3, 4)", "1"},
        {"return kz_imagemagick.texture_crop(" + t + ", 1, 2, 3.99, 4)", "texture_crop(ptr, 1, 2, 3, 4)",
         "1"},
        {"return kz_imagemagick.texture_resize(" + t + ", 8, 9, '>')", "texture_resize(ptr, 8, 9, \">\")",
         "1"},
        {"return kz_imagemagick.texture_sepia(" + t + ", 0.8)", "texture_sepia(ptr, 0.8)", "1"},
        {"return kz_imagemagick.texture_oil_paint(" + t + ", 1, 2)", "texture_oil_paint(ptr, 1, 2)", "1"},
        {"return kz_imagemagick.texture_encipher(" + t + ", 'pw')", "texture_encipher(ptr, \"pw\")", "1"},
        {"return kz_imagemagick.texture_decipher(" + t + ", 'pw')", "texture_decipher(ptr, \"pw\")", "1"},
        {"return kz_imagemagick.texture_wave(" + t + ", 1, 2, 'm')", "texture_wave(ptr, 1, 2, \"m\")", "1"},
        {"return kz_imagemagick.texture_transpose(" + t + ")", "texture_transpose(ptr)", "1"},
        {"return kz_imagemagick.texture_swirl(" + t + ", 90, 'm')", "texture_swirl(ptr, 90, \"m\")", "1"},
        {"return kz_imagemagick.texture_spread(" + t + ", 3, 'm')", "texture_spread(ptr, 3, \"m\")", "1"},
        {"return kz_imagemagick.texture_solarize(" + t + ", 0.5)", "texture_solarize(ptr, 0.5)", "1"},
        {"return kz_imagemagick.texture_sketch(" + t + ", 1, 2, 3)", "texture_sketch(ptr, 1, 2, 3)", "1"},
        {"return kz_imagemagick.texture_motion_blur(" + t + ", 1, 2, 3)", "texture_motion_blur(ptr, 1, 2, 3)",
         "1"},
        {"return kz_imagemagick.texture_gaussian_blur(" + t + ", 1, 2)", "texture_gaussian_blur(ptr, 1, 2)",
         "1"},
        {"return kz_imagemagick.texture_flip(" + t + ")", "texture_flip(ptr)", "1"},
        {"return kz_imagemagick.texture_flop(" + t + ")", "texture_flop(ptr)", "1"},
        {"return kz_imagemagick.texture_enhance(" + t + ")", "texture_enhance(ptr)", "1"},
        {"return kz_imagemagick.texture_deskew(" + t + ", 40)", "texture_deskew(ptr, 40)", "1"},
        {"return kz_imagemagick.texture_emboss(" + t + ", 1, 2)", "texture_emboss(ptr, 1, 2)", "1"},
        {"return kz_imagemagick.texture_edge(" + t + ", 1)", "texture_edge(ptr, 1)", "1"},
        {"return kz_imagemagick.texture_despeckle(" + t + ")", "texture_despeckle(ptr)", "1"},
        {"return kz_imagemagick.texture_charcoal(" + t + ", 1, 2)", "texture_charcoal(ptr, 1, 2)", "1"},
        {"return kz_imagemagick.texture_auto_level(" + t + ")", "texture_auto_level(ptr)", "1"},
        {"return kz_imagemagick.texture_add_noise(" + t + ", 'gauss', 0.5)",
         "texture_add_noise(ptr, \"gauss\", 0.5)", "1"},
        {"return kz_imagemagick.texture_sharpen(" + t + ", 1, 2)", "texture_sharpen(ptr, 1, 2)", "1"},
        // Registered though the listing stops before it.
        {"return kz_imagemagick.texture_label(" + t + ", 'hi')", "texture_label(ptr, \"hi\")", "1"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the last call and the count below belong to this snippet
        // alone.
        fake->calls.clear();
        EXPECT_EQ(c.results, results_of(c.snippet)) << c.snippet;
        EXPECT_EQ(c.call, fake->last()) << c.snippet;
        // One script call must make exactly one plug-in call; matching the last call would not
        // reveal an extra one before it.
        EXPECT_EQ(1u, fake->calls.size()) << c.snippet;
    }
    // The plug-in's own failure is handed on; an id that names no texture calls nothing.
    fake->calls.clear();
    // Overrides the answer 1 set above, so the 0 in the next check comes from the plug-in itself.
    fake->answers["texture_flip"] = 0;
    EXPECT_EQ(0, integer_of("return kz_imagemagick.texture_flip(" + t + ")"));
    EXPECT_EQ(0, integer_of("return kz_imagemagick.texture_flip(999999)"));
    // Two script calls but one record: the call with the real texture reached the plug-in, the one
    // with id 999999 did not.
    EXPECT_EQ(1u, fake->calls.size());
}

// The read hook is unset at first, so the plug-in fails and the new node has to go again. With the
// hook in place the same function keeps its node, and the flags after the pixel format decide on
// mipmaps, on freeing the CPU image and on the upload.
TEST_F(ImageMagickTest, TextureFromFileKeepsItsNodeOnlyWhenThePluginReadsTheImage) {
    FakeImageMagick* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    const unsigned before = num_textures();
    // An image the plug-in cannot read: no node stays.
    EXPECT_EQ(0, integer_of("return kz_imagemagick.texture_create_from_file('bad.png', 3, 1, 1, 1)"));
    EXPECT_EQ(before, num_textures());
    // The plug-in was really asked, once, so the unchanged node count is not due to a refusal
    // before the read.
    EXPECT_EQ((std::vector<std::string>{"texture_read(ptr, \"bad.png\", 3)"}),
              fake->calls_of("texture_read"));

    fake->on_texture_read = [](ksc::TextureData* data, const char*, int) { return attach_image(data); };
    // Mipmaps and free_cpu_image without upload: the CPU image stays, nothing reaches the GPU.
    const long long kept =
        integer_of("return kz_imagemagick.texture_create_from_file('dir/a.png', 3, 1, 1, 0)");
    ASSERT_GT(kept, 0);
    EXPECT_EQ(before + 1, num_textures());
    ksc::Texture* t = texture(kept);
    ASSERT_NE(nullptr, t);
    EXPECT_STREQ("dir/a.png", t->get_name());
    // The free flag is 1 in this call, yet the pixels remain because the upload flag is 0: freeing
    // them would leave the texture without any image.
    EXPECT_NE(nullptr, t->get_pixmap_u8_ptr());
    EXPECT_TRUE(t->get_data_ptr()->gen_mipmaps);
    // OpenGL does not hand out 0 as a texture name, so 0 here means that no GPU texture was made.
    EXPECT_EQ(0u, t->get_data_ptr()->opengl_texture_id);
    ksl::SceneNode* node = window->get_scene_data()->get_node(static_cast<int>(kept));
    ASSERT_NE(nullptr, node);
    // The state is set although 'dir/a.png' is a relative path.
    EXPECT_TRUE(static_cast<ksl::SceneNodeTexture*>(node)->get_absolute_path_state());
    EXPECT_TRUE(node->is_compiled());

    // Uploaded with free_cpu_image: on the GPU, the CPU image gone.
    const long long freed = integer_of("return kz_imagemagick.texture_create_from_file('b.png', 3, 0, 1, 1)");
    ASSERT_GT(freed, 0);
    ksc::Texture* u = texture(freed);
    ASSERT_NE(nullptr, u);
    // The counterpart of the first call: upload is 1, so there is a GPU texture and the free flag
    // takes effect on the CPU image.
    EXPECT_NE(0u, u->get_data_ptr()->opengl_texture_id);
    EXPECT_EQ(nullptr, u->get_pixmap_u8_ptr());
    EXPECT_FALSE(u->get_data_ptr()->gen_mipmaps);
}

// The fake's memory hook keeps a copy of the bytes it is given, so the test can compare them with
// the archive member and with the script's buffer.
TEST_F(ImageMagickTest, TexturesFromZipArchivesAndBuffersReadTheBytesThroughThePlugin) {
    FakeImageMagick* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    std::vector<std::string> seen;
    fake->on_texture_read_from_memory = [&](ksc::TextureData* data, unsigned char* bytes, unsigned size,
                                            int) {
        // The size is passed along because the bytes carry no terminating zero, and the copy stays
        // valid after the caller's memory is gone.
        seen.emplace_back(reinterpret_cast<const char*>(bytes), size);
        return attach_image(data);
    };
    const std::string member = "PIXELS";
    // A stored member is not compressed, so the archive holds the six bytes of the text as they
    // are.
    kstest::Bytes zip = kstest::build_stored_zip({{"img.png", kstest::Bytes(member.begin(), member.end())}});
    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    // Both names must lead to the archive that was just set on the core.
    for (const char* name : {"::zip::", ""}) {
        const long long id = integer_of(std::string("return kz_imagemagick.texture_create_from_zip_file('") +
                                        name + "', 'img.png', 3, 0, 0, 1)");
        EXPECT_GT(id, 0) << name;
        ksc::Texture* t = texture(id);
        ASSERT_NE(nullptr, t);
        EXPECT_STREQ("img.png", t->get_name());
    }
    // Two creations, two reads of the same member: the bytes were unpacked in full for either
    // name.
    EXPECT_EQ((std::vector<std::string>{member, member}), seen);
    const unsigned before = num_textures();
    EXPECT_EQ(0,
              integer_of("return kz_imagemagick.texture_create_from_zip_file('', 'none.png', 3, 0, 0, 1)"));
    // A member the archive lacks gives id 0 and leaves no node in the scene.
    EXPECT_EQ(before, num_textures());

    // The script's buffer stays its own, whether the plug-in reads it or not.
    ASSERT_TRUE(
        run("buf = kz_utils.buffer_create(4) for i = 0, 3 do kz_utils.buffer_write_byte(buf, i, 65 + i) end"))
        << error;
    EXPECT_GT(integer_of("return kz_imagemagick.texture_create_from_buffer(buf, 4, 3, 0, 0, 1)"), 0);
    // Without the hook the next read fails, which covers the buffer after a failed read as well as
    // after a good one.
    fake->on_texture_read_from_memory = nullptr; // the fake's answer: 0
    EXPECT_EQ(0, integer_of("return kz_imagemagick.texture_create_from_buffer(buf, 4, 3, 0, 0, 1)"));
    EXPECT_EQ(0, integer_of("return kz_imagemagick.texture_create_from_buffer(nil, 4, 3, 0, 0, 1)"));
    EXPECT_EQ(0, integer_of("return kz_imagemagick.texture_create_from_buffer(buf, 0, 3, 0, 0, 1)"));
    // The last entry comes from the successful buffer read, since the hook was removed before the
    // other calls.
    EXPECT_EQ(std::string("ABCD"), seen.back());
    // The script wrote 65 + 3 = 68 at index 3 and can still read it, so neither read released or
    // changed its buffer.
    EXPECT_EQ(68, integer_of("return kz_utils.buffer_read_byte(buf, 3)"));
    ASSERT_TRUE(run("kz_utils.buffer_kill(buf)")) << error;
    // The nil buffer, the size 0 and the missing archive member do not show up in this count: they
    // were refused before the plug-in was called.
    EXPECT_EQ(4u, fake->calls_of("texture_read_from_memory").size()); // two from archives, two from buffers
}

// The cleanup hook notes the record of each texture that goes, first for a single killed node and
// then for a whole window.
TEST_F(ImageMagickTest, EveryReleasedTextureIsAnnouncedToThePluginOnce) {
    FakeImageMagick* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    const int a = static_cast<int>(integer_of("return kz_texture.create_2d(4, 4, 3)"));
    const int b = static_cast<int>(integer_of("return kz_texture.create_2d(4, 4, 3)"));
    const int c = static_cast<int>(integer_of("return kz_texture.create_2d(4, 4, 3)"));
    // A failed creation gives id 0, which makes the product 0.
    ASSERT_GT(a * b * c, 0);
    // Taken while the node still lives. After the kill it serves as an address to compare and must
    // not be read through.
    const ksc::TextureData* record_a = texture(a)->get_data_ptr();
    std::vector<const ksc::TextureData*> announced;
    fake->on_texture_cleanup = [&](ksc::TextureData* data) {
        announced.push_back(data);
        return true;
    };
    // One node killed.
    ASSERT_TRUE(run("kz_node.kill(" + std::to_string(a) + ")")) << error;
    EXPECT_EQ((std::vector<const ksc::TextureData*>{record_a}), announced);
    // The window's scene released: each of the other textures once.
    announced.clear();
    // Counted before the window goes, because its scene data cannot be asked afterwards. It covers
    // b, c and any other texture still in the scene.
    const unsigned left = num_textures();
    ASSERT_TRUE(core->kill_window3d(window));
    // The window no longer exists, so the fixture's pointer is cleared before teardown can use it.
    window = nullptr;
    EXPECT_EQ(left, announced.size());
    EXPECT_GE(announced.size(), 2u);
    // adjacent_find sees only neighbours that are equal, so the addresses are sorted first. With
    // the count equal to the textures left and no address twice, each one was announced once.
    std::sort(announced.begin(), announced.end());
    EXPECT_EQ(announced.end(), std::adjacent_find(announced.begin(), announced.end()));
}

TEST_F(ImageMagickTest, TheListingStopsBeforeTextureLabel) {
    // The module registers 52 functions but its listing names 49, so the two numbers are checked
    // apart. A newly added function changes the first and, if it is listed, the second too.
    EXPECT_EQ(52u, ksl::LuaLibKslImageMagick::_num_lua_funcs);
    const std::vector<std::string> names = kstest::module_listing(log, "imagemagick");
    ASSERT_EQ(49u, names.size());
    EXPECT_EQ("kz_imagemagick.file_blur", names.front());
    EXPECT_EQ("kz_imagemagick.texture_sharpen", names.back());
}

} // namespace
