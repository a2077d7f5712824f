// kz_texture creation on a real window: images read from the demo (its directory, its archive, zip
// files, database blobs, script strings and user libraries) decode, upload and read back their
// texels; failures leave no node and log their line; sizes from scripts are checked.
#define GL_GLEXT_PROTOTYPES 1
#include <gtest/gtest.h>

#include "api_harness.h"
#include "fake_heman.h"
#include "module_listing.h"
#include "plugin_fake_harness.h"

#include "api/ksl_api_frame.h"
#include "api/scene/ksl_api_mesh.h"
#include "api/gpu/ksl_api_render_target.h"
#include "api/gpu/ksl_api_texture.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_texture.h"

#include "kstest_zip.h"

#include "base/ksc_utils.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_image_codec_tinyexr.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_data.h"
#include "gpu/ksc_texture_mgr.h"
#include "periphery/ksc_utils_sqlite.h"

#include <tinyexr.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using kstest::Bytes;

// Fixture that gives each test an empty demo directory under a temporary root and a registered
// picture codec. A test writes pictures with encoded and write, runs a kz_texture script, then
// turns the returned id back into a texture and compares its texels through expect_texel.
// num_textures, taken before and after a call, shows whether a refused call left a node behind.
class TextureApiTest : public kstest::ApiTest {
protected:
    // The base set-up runs first because core is used right after it. The scene graph directory is
    // given with a trailing slash, so a bare name such as orange.png resolves to demo +
    // "/orange.png", the path the filename and log checks spell out.
    void SetUp() override {
        ApiTest::SetUp();
        demo = root.file("demo");
        std::filesystem::create_directories(demo);
        core->_set_scenegraph_directory((demo + "/").c_str());
        // The player's kernel registers the built-in codec; this bench does it itself.
        ksc::TextureMgr::get()->register_image_codec_plugin(&codec);
    }
    // Undoes what the tests leave outside the fixture, and does so before the base tear-down. An
    // archive passed to set_main_scene_zip_buffer lives in a local vector of the test body, which
    // is already gone when this runs, so the pointer is dropped first.
    void TearDown() override {
        core->set_main_scene_zip_buffer(nullptr, 0);
        // The manager is reached through a static accessor and was given the address of a member,
        // so the registration has to end before the fixture, and the codec with it, is destroyed.
        ksc::TextureMgr::get()->unregister_image_codec_plugin(&codec);
        // The switch takes no window or core, so a test that turned user libraries off would
        // affect the tests after it. Restoring it here also covers a test that stopped early on a
        // failed assertion.
        ksl_mesh_set_user_libraries_state(1);
        ApiTest::TearDown();
    }

    // A 2 x 2 picture of one colour in a file type the built-in codec writes.
    Bytes encoded(unsigned char r, unsigned char g, unsigned char b, const char* type) {
        // The codec writes to a path, so the bytes take a detour through tmp.img, which each call
        // overwrites. The type argument picks the format, as the .img ending says nothing about
        // it.
        ksc::Image image;
        image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
        image.fill_color_rgba_u8(r, g, b, 255);
        const std::string path = root.file("tmp.img");
        ksc::ImageCodecStb stb;
        // An EXPECT is needed here because the ASSERT macros return without a value and cannot be
        // used in a function that returns something. After a failed save the function still goes
        // on to read the file.
        EXPECT_TRUE(stb.save_image_to_file(&image, path.c_str(), type, "quality_100"));
        const std::string s = kstest::read_file(path);
        return Bytes(s.begin(), s.end());
    }
    Bytes png_of(unsigned char r, unsigned char g, unsigned char b) { return encoded(r, g, b, "png"); }
    // Binary mode keeps bytes that look like line ends unchanged. A failed open ends this helper
    // alone: the ASSERT returns from write, and the calling test carries on with the failure
    // recorded.
    void write(const std::string& path, const Bytes& bytes) {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // Scripts answer ids as 64-bit integers while the window looks nodes up by int, hence the
    // narrowing. The result is null for an id whose node was killed, so callers check it before
    // use.
    ksc::Texture* texture(long long id) {
        return static_cast<ksc::Texture*>(window->fetch_KSC_texture(static_cast<int>(id)));
    }
    unsigned num_textures() { return window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE); }
    // Texel (0, 0) of the CPU image (unless the loader frees it) and of the GPU copy.
    void expect_texel(long long id, float r, float g, float b, const std::array<unsigned char, 4>& gpu) {
        ksc::Texture* t = texture(id);
        ASSERT_NE(nullptr, t);
        // The -1 start values lie outside the 0 to 1 range of a colour, so a read that answers 1
        // without writing its output cannot pass the comparisons below.
        float out[4] = {-1, -1, -1, -1};
        // The CPU side is compared as floats and the GPU side as bytes: a stored 128 reads as 128
        // / 255 = 0.50196, which matches an expected 0.502 within 0.001. When the CPU image has
        // been freed this block is skipped and the GPU copy alone decides.
        if (t->get_pixmap_u8_ptr()) {
            ASSERT_EQ(1, t->get_texel_2d_v2(0, 0, out));
            EXPECT_NEAR(r, out[0], 0.001f);
            EXPECT_NEAR(g, out[1], 0.001f);
            EXPECT_NEAR(b, out[2], 0.001f);
            EXPECT_NEAR(1.0f, out[3], 0.001f);
        }
        EXPECT_EQ(gpu, gpu_texel(id));
    }
    // Texel (0, 0) of the GPU copy.
    std::array<unsigned char, 4> gpu_texel(long long id) {
        ksc::Texture* t = texture(id);
        // A texture that is missing or has no GL name gives 0 here. The EXPECT below records the
        // failure and the early return avoids reading from name 0.
        const GLuint name = t ? t->get_data_ptr()->opengl_texture_id : 0;
        EXPECT_NE(0u, name);
        if (!name) return {};
        // glGetTexImage writes the whole of level 0, so the buffer must cover width x height x 4
        // bytes even though four bytes are returned. Rows of RGBA bytes are multiples of 4, so the
        // default pack alignment adds no padding.
        std::vector<unsigned char> texels(t->get_width() * t->get_height() * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The active unit is left with no 2D texture instead of its former one. A test that checks
        // a binding has to query it before calling this helper or bind again afterwards.
        glBindTexture(GL_TEXTURE_2D, 0);
        return {texels[0], texels[1], texels[2], texels[3]};
    }

    ksc::ImageCodecStb codec;
    kstest::TempDir root;
    std::string demo;
};

// Follows one name through the places it can be found: the demo directory on disk, the archive
// held in memory, and a zip file with the archive behind it. Each picture has its own colour, so
// the texel read back tells which source supplied it.
TEST_F(TextureApiTest, RelativeNamesLoadFromTheDemoDirectoryAndItsArchive) {
    write(demo + "/orange.png", png_of(255, 128, 0));
    const long long id = integer_of("return kz_texture.create_from_file('orange.png', 3)");
    ASSERT_NE(0, id);
    expect_texel(id, 1.0f, 0.502f, 0.0f, {255, 128, 0, 255});
    // The node keeps the name as the script gave it, while the filename is the resolved path. Both
    // are checked because a loader could store the same text in both.
    EXPECT_STREQ("orange.png", texture(id)->get_name());
    EXPECT_EQ(demo + "/orange.png", texture(id)->get_filename());

    // A name only the demo's archive holds.
    Bytes zip = kstest::build_stored_zip({{"green.png", png_of(0, 255, 0)}});
    // The buffer is passed by pointer and size, so zip must stay alive and unchanged while it is
    // registered. Here it lives to the end of the test body, and TearDown withdraws it.
    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    const long long from_archive = integer_of("return kz_texture.create_from_file('green.png', 3)");
    ASSERT_NE(0, from_archive);
    expect_texel(from_archive, 0.0f, 1.0f, 0.0f, {0, 255, 0, 255});
    // Every form that puts the demo directory before the name looks the name up in the archive.
    for (const char* call : {"kz_texture.create_from_file_v2('green.png', 3, 0, 0)",
                             "kz_texture.create_from_file_v3('green.png', 3, 0, 0, 0, 0)",
                             "kz_texture.create_from_file_v4('green.png', 3, 0, 0, '', 0)"}) {
        SCOPED_TRACE(call);
        const long long made = integer_of(std::string("return ") + call);
        ASSERT_NE(0, made);
        expect_texel(made, 0.0f, 1.0f, 0.0f, {0, 255, 0, 255});
        EXPECT_STREQ("green.png", texture(made)->get_name());
    }
    // The zip loaders free the CPU image after the upload.
    const long long named =
        integer_of("return kz_texture.create_from_zip_file('::zip::', 'green.png', 1, 3)");
    ASSERT_NE(0, named);
    // With a null CPU pointer, expect_texel passes over its float comparisons, so the line after
    // this one rests on the GPU copy alone.
    EXPECT_EQ(nullptr, texture(named)->get_pixmap_u8_ptr());
    expect_texel(named, 0.0f, 1.0f, 0.0f, {0, 255, 0, 255});
    // A zip on disk without the member: the demo's archive is searched next.
    const std::string other = root.file("other.zip");
    // other.zip holds only blue.png and the demo's archive only green.png. Of the three calls
    // below, the first and third must therefore find their picture in the zip on disk, and the
    // second must go on to the archive to answer green.
    write(other, kstest::build_stored_zip({{"blue.png", png_of(0, 0, 255)}}));
    ASSERT_TRUE(run("return kz_texture.create_from_zip_file('" + other +
                    "', 'blue.png', 1, 3),"
                    " kz_texture.create_from_zip_file('" +
                    other +
                    "', 'green.png', 1, 3),"
                    " kz_texture.create_from_zip_file_v2('" +
                    other + "', 'blue.png', 1, 3, 0, 0, nil, '')"))
        << error;
    ASSERT_EQ(3u, results.size());
    expect_texel(results[0].integer, 0.0f, 0.0f, 1.0f, {0, 0, 255, 255});
    expect_texel(results[1].integer, 0.0f, 1.0f, 0.0f, {0, 255, 0, 255});
    expect_texel(results[2].integer, 0.0f, 0.0f, 1.0f, {0, 0, 255, 255});
}

// A texture's GPU copy is replaced from a picture of the demo: its archive's entry first, then the
// disk file after the demo directory.
TEST_F(TextureApiTest, GpuMemoryUpdatesReadTheDemosArchiveThenItsDirectory) {
    write(demo + "/orange.png", png_of(255, 128, 0));
    // The texture starts orange, a colour none of the updates below uses, so a green or blue texel
    // can only come from the update under test.
    const long long id = integer_of("return kz_texture.create_from_file('orange.png', 1)");
    ASSERT_NE(0, id);
    Bytes zip = kstest::build_stored_zip({{"green.png", png_of(0, 255, 0)}});
    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    const std::string call = "kz_texture.update_gpu_memory_from_file(" + std::to_string(id) + ", ";
    // green.png exists in the archive and not on disk, which makes this the archive's turn.
    // blue.png, written further down, is on disk and not in the archive, which makes that the
    // directory's turn.
    ASSERT_TRUE(run(call + "'green.png', 0)")) << error;
    EXPECT_EQ((std::array<unsigned char, 4>{0, 255, 0, 255}), gpu_texel(id));
    write(demo + "/blue.png", png_of(0, 0, 255));
    ASSERT_TRUE(run(call + "'blue.png', 0)")) << error;
    EXPECT_EQ((std::array<unsigned char, 4>{0, 0, 255, 255}), gpu_texel(id));
    // Clearing the log makes the count below belong to this call alone. The script itself still
    // runs to its end, since a failed update raises no Lua error and shows up as a logged line.
    log.clear();
    ASSERT_TRUE(run(call + "'gone.png', 0)")) << error;
    EXPECT_EQ(1, log.count("unable to update from " + demo +
                           "/gone.png: No such file or directory, and the "
                           "demo's archive has no entry gone.png"));
    // A failed update leaves the GPU copy as it was: blue from the update before, neither cleared
    // nor partly overwritten.
    EXPECT_EQ((std::array<unsigned char, 4>{0, 0, 255, 255}), gpu_texel(id));
}

// The picture files the guide names load from a demo by their bytes, whatever their names end in:
// the ones the codec writes, and one-pixel files of the others written here by hand.
TEST_F(TextureApiTest, ThePictureFormatsTheGuideNamesLoad) {
    auto bytes = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    // The length is passed explicitly because the data contains zero bytes. Built from the literal
    // alone, the string would end at the first of them. Any change to these bytes has to change
    // the count, 35 here and 43 for the next one.
    const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\xff\x00\x00\x00\x00"
                          ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                          35);
    // One channel plane after another, no compression.
    const std::string psd("8BPS\x00\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x01\x00\x00\x00\x01"
                          "\x00\x08\x00\x03"
                          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
                          "\x00\xff\x00",
                          43);
    const std::string hdr("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x00\x80\x00\x81", 49);
    const struct {
        const char* kind;
        Bytes file;
    } cases[] = {
        {"PNG", encoded(0, 255, 0, "png")},
        {"JPEG", encoded(0, 255, 0, "jpg")},
        {"BMP", encoded(0, 255, 0, "bmp")},
        {"TGA", encoded(0, 255, 0, "tga")},
        {"GIF", bytes(gif)},
        {"PSD", bytes(psd)},
        {"PNM", bytes(std::string("P6\n1 1\n255\n\x00\xff\x00", 14))},
        {"Radiance HDR", bytes(hdr)},
    };
    // Every kind is written to the same picture.dat, one after the other, so neither the name nor
    // its ending can tell the loader what it is reading.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        write(demo + "/picture.dat", c.file);
        const long long id = integer_of("return kz_texture.create_from_file('picture.dat', 3)");
        ASSERT_NE(0, id);
        float texel[4] = {};
        ASSERT_EQ(1, texture(id)->get_texel_2d_v2(0, 0, texel));
        // The tolerance of 0.02, about five steps out of 255, leaves room for JPEG, which is
        // lossy. The exact formats pass it as well.
        EXPECT_NEAR(0.0f, texel[0], 0.02f);
        EXPECT_NEAR(1.0f, texel[1], 0.02f);
        EXPECT_NEAR(0.0f, texel[2], 0.02f);
    }
    // OpenEXR: only from disk, through the EXR codec once chosen, into a texture that exists.
    const std::vector<float> green = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};
    const std::string exr_file = demo + "/picture.exr";
    // The 16 floats are 2 x 2 pixels of 4 channels, each pixel green with full alpha. The 0 after
    // the channel count asks for full floats in the file instead of half floats.
    ASSERT_EQ(TINYEXR_SUCCESS, SaveEXR(green.data(), 2, 2, 4, 0, exr_file.c_str(), nullptr));
    ksc::ImageCodecTinyEXR exr;
    ksc::TextureMgr::get()->register_image_codec_plugin(&exr);
    // With the EXR codec chosen, creating a texture straight from the file answers 0, while
    // loading the same file into layer 0 of an existing array answers 1. The second call takes the
    // full path.
    EXPECT_EQ(0, integer_of("kz_texture.set_current_image_codec('tinyexr')\n"
                            "return kz_texture.create_from_file('picture.exr', 3)"));
    EXPECT_EQ(1, integer_of("local t = kz_texture.create_2d_array(2, 2, 1, 3)\n"
                            "return kz_texture.load_texture_2d_array_layer_from_file(t, 0, '" +
                            exr_file + "')"));
    // The choice of codec outlasts the script that made it, so the stb codec is chosen again
    // before the EXR codec is unregistered. The unregistering must happen in this scope, as exr is
    // a local object.
    ASSERT_TRUE(run("kz_texture.set_current_image_codec('stb')")) << error;
    ksc::TextureMgr::get()->unregister_image_codec_plugin(&exr);
}

// Runs failing loads through several loaders and checks three things for each: an answer of 0, the
// exact log line or its absence, and, at the end, an unchanged number of texture nodes.
TEST_F(TextureApiTest, ADecodeFailureLeavesNoNodeAndLogsTheFile) {
    write(demo + "/bad.png", Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    const unsigned before = num_textures();
    log.clear();
    // Each failure of a file is the one line of its loader, with nothing after the name: a file that
    // does not decode, a missing file, one missing from the disk and the archive.
    Bytes zip = kstest::build_stored_zip({{"other.png", png_of(0, 255, 0)}});
    struct Case {
        std::string script;
        std::string line; // empty: no line at all
    } cases[] = {
        {"return kz_texture.create_from_file('bad.png', 3)",
         "***Texture loading failed (" + demo + "/bad.png)"},
        {"return kz_texture.create_from_file('missing.png', 3)",
         "***Texture loading failed (" + demo + "/missing.png)"},
        {"return kz_texture.create_from_file_v5('" + demo + "/bad.png', 3)",
         "***Texture loading failed (" + demo + "/bad.png)"},
        {"return kz_texture.create_from_file('gone.png', 3)",
         "***Texture loading failed (" + demo + "/gone.png)"},
        // A zip entry that is not there is no texture source: no line.
        {"return kz_texture.create_from_zip_file('::zip::', 'missing.png', 1, 3)", ""},
        {"return kz_texture.create_from_zip_file('" + demo + "/none.zip', 'x.png', 1, 3)", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // The archive comes into play at the gone.png case, so the cases before it run without
        // one. It stays registered afterwards, which lets the ::zip:: case search a real archive
        // that lacks missing.png. The log is cleared after this step, so the count covers the load
        // alone.
        if (c.script.find("gone.png") != std::string::npos)
            core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
        log.clear();
        EXPECT_EQ(0, integer_of(c.script));
        const std::vector<std::string> errors = log.lines_with("***");
        if (c.line.empty()) {
            EXPECT_TRUE(errors.empty()) << log.text();
        } else {
            ASSERT_EQ(1u, errors.size()) << log.text();
            // The expected text must be found and must also end the line: its position plus its
            // length has to equal the length of the whole line. A reason or a second message
            // appended after the closing bracket would fail here.
            const size_t at = errors[0].find(c.line);
            ASSERT_NE(std::string::npos, at) << errors[0];
            EXPECT_EQ(errors[0].size(), at + c.line.size()) << errors[0];
        }
    }
    EXPECT_EQ(before, num_textures());
    // 77 is a marker. The C call answers through its result and writes the id through a pointer,
    // and on failure the caller's variable must keep what it held.
    int id = 77;
    log.clear();
    EXPECT_EQ(0, ksl_texture_create_from_file_v3(0, &id, (demo + "/bad.png").c_str(), true, 3, 0, false,
                                                 false, nullptr, false));
    EXPECT_EQ(77, id);
    EXPECT_EQ(1, log.count("***Texture loading failed (" + demo + "/bad.png)"));
}

// Decodes one red PNG from three kinds of memory: a database blob, a Lua string with a format
// argument, and a Lua string without one. The second half asks for byte counts the string cannot
// supply.
TEST_F(TextureApiTest, BlobsAndScriptStringsDecode) {
    const Bytes png = png_of(255, 0, 0);
    int db = 0;
    // The database functions take just the connection number and no statement, so the order
    // matters: prepare, bind, step for the insert, then prepare and step again for the select.
    ASSERT_EQ(0, ksc::sqlite3db::open_v1(":memory:", &db));
    ASSERT_EQ(0, ksc::sqlite3db::exec(db, "CREATE TABLE t (img BLOB)"));
    ASSERT_EQ(0, ksc::sqlite3db::prepare(db, "INSERT INTO t VALUES (?)"));
    // png is const, so a modifiable copy supplies the pointer. It is a local of the test and is
    // still there when the step below runs the insert.
    Bytes copy = png;
    ASSERT_TRUE(ksc::sqlite3db::bind_blob(db, 1, copy.data(), static_cast<unsigned>(copy.size())));
    ksc::sqlite3db::step(db);
    ASSERT_EQ(0, ksc::sqlite3db::prepare(db, "SELECT img FROM t"));
    // This step puts the connection on the first row of the select. The script call then reads
    // column 0 of that current row, so it must come after the step and before the close.
    ksc::sqlite3db::step(db);
    const long long from_blob =
        integer_of("return kz_texture.create_from_sqlite3_blob(" + std::to_string(db) + ", 0, 1, 3)");
    // The connection is closed before the texels are checked, so the texture has to hold its own
    // pixels and may not lean on the blob's memory.
    ksc::sqlite3db::close(db);
    ASSERT_NE(0, from_blob);
    expect_texel(from_blob, 1.0f, 0.0f, 0.0f, {255, 0, 0, 255});

    // An image in a Lua string; a byte count past the string is refused with a line.
    lua_pushlstring(state, reinterpret_cast<const char*>(png.data()), png.size());
    // The string was pushed with its length because a PNG contains zero bytes. Storing it as a
    // global pops it from the stack and lets the scripts below use it by name.
    lua_setglobal(state, "png");
    ASSERT_TRUE(run(
        "return kz_texture.create_from_buffer(png, #png, 1, 3), kz_texture.create_from_memory(png, #png, 3)"))
        << error;
    expect_texel(results[0].integer, 1.0f, 0.0f, 0.0f, {255, 0, 0, 255});
    expect_texel(results[1].integer, 1.0f, 0.0f, 0.0f, {255, 0, 0, 255});
    const unsigned before = num_textures();
    log.clear();
    // Three requests that cannot be met: one byte more than the string has, a thousand million
    // bytes, and a number where a string is expected. Each answers 0 and the script still
    // finishes, so all three results can be read.
    ASSERT_TRUE(run("return kz_texture.create_from_buffer(png, #png + 1, 1, 3),"
                    " kz_texture.create_from_memory(png, 1e9, 3), kz_texture.create_from_memory(5, 10, 3)"))
        << error;
    EXPECT_EQ(0, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    EXPECT_EQ(0, results[2].integer);
    EXPECT_EQ(before, num_textures());
    EXPECT_TRUE(log.contains("bytes asked of a buffer of"));
    EXPECT_TRUE(log.contains("***Texture loading from memory failed"));
    // A negative size is named as given, not as its unsigned wrap.
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_texture.create_from_buffer(png, -5, 1, 3)"));
    EXPECT_TRUE(log.contains("texture.create_from_buffer: -5 bytes asked of a buffer of " +
                             std::to_string(png.size())));
    EXPECT_EQ(before, num_textures());
}

// Uses two copies of one fixture library, one inside the demo directory and one beside it. Since
// the files are identical, a refusal of the outer copy comes from where it lies and not from what
// it contains.
TEST_F(TextureApiTest, UserLibrariesLoadOnlyFromInsideTheDemoDirectory) {
    namespace fs = std::filesystem;
    const std::string fixture = ksc::utils::get_app_directory() + std::string("usertexture_fixture.so");
    fs::copy_file(fixture, demo + "/usertex.so");
    fs::copy_file(fixture, root.file("outside.so"));
    log.clear();
    const long long id = integer_of("return kz_texture.create_from_dynlib('usertex.so', 0, 'blue', 3)");
    ASSERT_NE(0, id);
    expect_texel(id, 0.0f, 0.0f, 1.0f, {0, 0, 255, 255});
    // The log is searched for the canonical path, with links and dots resolved, because that is
    // the form in which the loaded library is named.
    EXPECT_TRUE(log.contains(fs::canonical(demo + "/usertex.so").string()));
    EXPECT_NE(0, integer_of("return kz_texture.create_from_dynlib_v2('usertex.so', 'blue', 3, 1)"));

    const unsigned before = num_textures();
    // The first three calls reach for the copy outside, once by climbing with .. and twice by an
    // absolute path through the two loader versions. The last two use the accepted library but
    // pass a texture name it gives nothing for, and nil.
    for (const std::string& call :
         std::vector<std::string>{"create_from_dynlib('../outside.so', 0, 'blue', 3)",
                                  "create_from_dynlib('" + root.file("outside.so") + "', 1, 'blue', 3)",
                                  "create_from_dynlib_v2('" + root.file("outside.so") + "', 'blue', 3, 1)",
                                  "create_from_dynlib('usertex.so', 0, 'red', 3)",
                                  "create_from_dynlib('usertex.so', 0, nil, 3)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(0, integer_of("return kz_texture." + call));
    }
    // The call repeated below is the one that succeeded at the start of the test, so the switch is
    // the one thing that changed. TearDown turns it back on.
    ksl_mesh_set_user_libraries_state(0);
    EXPECT_EQ(0, integer_of("return kz_texture.create_from_dynlib('usertex.so', 0, 'blue', 3)"));
    EXPECT_TRUE(log.contains("user libraries are disabled"));
    EXPECT_EQ(before, num_textures());
}

// Creates a plain, a 1D and an array texture without any picture, fills and uploads the array,
// then tries sizes that must be refused.
TEST_F(TextureApiTest, EmptyTexturesAndLayersCheckTheirSizes) {
    ASSERT_TRUE(run("return kz_texture.create(4, 2, 3), kz_texture.create_1d(8, 3), "
                    "kz_texture.create_2d_array(2, 2, 2, 3)"))
        << error;
    ASSERT_EQ(3u, results.size());
    ksc::Texture* plain = texture(results[0].integer);
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(4u, plain->get_width());
    EXPECT_EQ(2u, plain->get_height());
    EXPECT_NE(0u, plain->get_data_ptr()->opengl_texture_id);
    EXPECT_NE(nullptr, texture(results[1].integer));
    const long long array = results[2].integer;
    ASSERT_NE(nullptr, texture(array));
    // An array texture has no GL name after creation, unlike the plain 2D one above. Its layers
    // are filled on the CPU first, and upload_texture_2d_array makes the GPU copy, which the check
    // after the upload confirms.
    EXPECT_EQ(0u, texture(array)->get_data_ptr()->opengl_texture_id);

    write(demo + "/layer.png", png_of(0, 255, 0));
    const std::string layer = demo + "/layer.png";
    log.clear();
    // The array has two layers, numbered 0 and 1, so layer 1 loads and layer 2 is the first one
    // past the end. The upload follows in the same script and must still succeed after the refused
    // layer.
    ASSERT_TRUE(run("local a = " + std::to_string(array) + "\n" +
                    "return kz_texture.load_texture_2d_array_layer_from_file(a, 1, '" + layer +
                    "'),"
                    " kz_texture.load_texture_2d_array_layer_from_file(a, 2, '" +
                    layer +
                    "'),"
                    " kz_texture.upload_texture_2d_array(a, 0, nil, 0)"))
        << error;
    EXPECT_EQ(1, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    EXPECT_TRUE(log.contains("***Texture 2D array loading failed (" + layer + ") for layer 2"));
    EXPECT_EQ(1, results[2].integer);
    EXPECT_NE(0u, texture(array)->get_data_ptr()->opengl_texture_id);

    // Sizes that do not fit: 2^31 is one more than the largest int, 20000 x 20000 at 4 bytes a
    // texel would take 1.6 GB, and 16384 x 16384 x 16 is exactly 2^32 texels, which a 32-bit
    // product would turn into 0. Zero and negative sizes are refused as well.
    const unsigned before = num_textures();
    for (const char* call :
         {"create(2^31, 2, 3)", "create(0, 2, 3)", "create(20000, 20000, 3)", "create_1d(-1, 3)",
          "create_2d_array(16384, 16384, 16, 3)", "create_2d_array(2, 2, 0, 3)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(0, integer_of(std::string("return kz_texture.") + call));
    }
    EXPECT_EQ(before, num_textures());
}

// Unloading drops the GPU copy but keeps the node, so the same id can be uploaded again. An id
// that names no texture answers 0. Setting a compression format through the C function also turns
// the texture's compression state on.
TEST_F(TextureApiTest, GpuMemoryAndSettings) {
    const long long id = integer_of("return kz_texture.create(4, 4, 3)");
    ASSERT_NE(0, id);
    const std::string t = std::to_string(id);
    EXPECT_EQ(1, integer_of("return kz_texture.gpu_memory_unload(" + t + ")"));
    EXPECT_FALSE(texture(id)->is_loaded_in_gpu_memory());
    EXPECT_EQ(1, integer_of("return kz_texture.gpu_memory_upload(" + t + ", 0, 0, 1)"));
    EXPECT_TRUE(texture(id)->is_loaded_in_gpu_memory());
    EXPECT_EQ(0, integer_of("return kz_texture.gpu_memory_upload(999999)"));
    EXPECT_EQ(1, ksl_texture_set_compression_format(0, static_cast<int>(id), "RGB_S3TC_DXT1"));
    EXPECT_STREQ("RGB_S3TC_DXT1", texture(id)->get_compression_format());
    EXPECT_TRUE(texture(id)->get_gpu_compression_state());
}

TEST_F(TextureApiTest, TexelsWrittenAreReadBackAndReachTheGpuOnBind) {
    // The texture is 4 wide, so index 4 in get_texel_2d_v2 is x = 0, y = 1, the texel written as
    // blue two lines earlier. The bind comes after the writes because it is what carries them to
    // the GPU copy that is read back below.
    ASSERT_TRUE(run("t = kz_texture.create(4, 2, 3)\n"
                    "kz_texture.set_texel_2d(t, 1, 1, 255, 128, 0, 255)\n"
                    "kz_texture.set_texel_2d(t, 0, 1, 0, 0, 255, 255)\n"
                    "local r, g, b, a = kz_texture.get_texel_2d(t, 1, 1)\n"
                    "local w, h, d = kz_texture.get_size(t)\n"
                    "local _, _, b2 = kz_texture.get_texel_2d_v2(t, 4)\n"
                    "kz_texture.bind(t, 0)\n"
                    "return t, r, g, b, a, w, h, d, b2, kz_texture.get_num_mipmaps(t)"))
        << error;
    ASSERT_EQ(10u, results.size());
    // Texels are written from 0 to 255 and read from 0 to 1, so 255 comes back as 1.0 and 128 as
    // about 0.502.
    EXPECT_DOUBLE_EQ(1.0, results[1].number);
    EXPECT_NEAR(0.502, results[2].number, 0.001);
    EXPECT_DOUBLE_EQ(0.0, results[3].number);
    EXPECT_DOUBLE_EQ(1.0, results[4].number);
    EXPECT_EQ(4, results[5].integer);
    EXPECT_EQ(2, results[6].integer);
    EXPECT_EQ(1, results[7].integer);
    // (0, 1) is the first texel of the second row.
    EXPECT_DOUBLE_EQ(1.0, results[8].number);
    // A 4 x 2 texture halves to 2 x 1 and then to 1 x 1, which makes three levels with the full
    // size counted.
    EXPECT_EQ(3, results[9].integer);
    ksc::Texture* t = texture(results[0].integer);
    std::vector<unsigned char> texels(4 * 2 * 4);
    glBindTexture(GL_TEXTURE_2D, t->get_data_ptr()->opengl_texture_id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Byte offsets follow (y x width + x) x 4 + channel. Texel (1, 1) is number 5, so its red is
    // byte 20 and its green byte 21. Texel (0, 1) is number 4, and its blue is byte 18.
    EXPECT_EQ(255, texels[(4 + 1) * 4 + 0]);
    EXPECT_EQ(128, texels[(4 + 1) * 4 + 1]);
    EXPECT_EQ(255, texels[4 * 4 + 2]);
    // An id that names no texture unbinds the unit.
    ASSERT_TRUE(run("kz_texture.bind(999999, 0)")) << error;
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
}

// Each coordinate is checked against its own size: a texel past the width, the height or the layers
// (or before the first) is neither written nor read, never another texel in its place.
TEST_F(TextureApiTest, TexelCoordinatesAreCheckedAgainstTheirOwnSizes) {
    // T, A and all_texels are globals so that the later scripts can use them. all_texels lists the
    // indices of the texels whose red is not 0, from layer of A or, with nil, from T. The and/or
    // choice works because 0 counts as true in Lua, so a black texel of A does not fall through to
    // T.
    ASSERT_TRUE(run("T = kz_texture.create(4, 3, 3)\n"
                    "A = kz_texture.create_2d_array(4, 3, 2, 3)\n"
                    "function all_texels(layer)\n"
                    "  local lit = {}\n"
                    "  for i = 0, 11 do\n"
                    "    local r = layer and kz_texture.get_texel_2d_array_v2(A, i, layer) or\n"
                    "              kz_texture.get_texel_2d_v2(T, i)\n"
                    "    if r ~= 0 then lit[#lit + 1] = i end\n"
                    "  end\n"
                    "  return table.concat(lit, ' ')\n"
                    "end\n"
                    "return T, A"))
        << error;
    ASSERT_NE(0, results[0].integer);
    ASSERT_NE(0, results[1].integer);
    // Most refused writes would hit a real texel if the index alone were checked. On T, (4, 0)
    // gives 4, which is (0, 1), and (-1, 1) gives 3, which is (3, 0). 2^32 + 1 cut to 32 bits
    // would become 1. The accepted corner (3, 2) gives 2 x 4 + 3 = 11, the last of the 12 texels.
    const struct {
        const char* write; // on T (4 x 3) or on A (4 x 3, layers 0 and 1)
        const char* lit;   // the texels lit afterwards, by index y x 4 + x
        const char* layer; // "nil" for T
    } cases[] = {
        {"kz_texture.set_texel_2d(T, 9, 0, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d(T, 4, 0, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d(T, 0, 3, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d(T, -1, 1, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d(T, 1, -1, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d(T, 2^32 + 1, 0, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d(T, 3, 2, 255, 0, 0, 255)", "11", "nil"},
        {"kz_texture.set_texel_2d(T, 1, 2, 255, 0, 0, 255)", "9", "nil"},
        {"kz_texture.set_texel_2d_v2(T, 12, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d_v2(T, -1, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_1d(T, -12, 255, 0, 0, 255)", "", "nil"},
        {"kz_texture.set_texel_2d_array(A, 5, 1, 1, 255, 0, 0, 255)", "", "1"},
        {"kz_texture.set_texel_2d_array(A, 1, 3, 1, 255, 0, 0, 255)", "", "1"},
        {"kz_texture.set_texel_2d_array(A, 1, 1, 2, 255, 0, 0, 255)", "", "1"},
        {"kz_texture.set_texel_2d_array(A, -1, 1, 1, 255, 0, 0, 255)", "", "1"},
        {"kz_texture.set_texel_2d_array(A, 1, 1, -1, 255, 0, 0, 255)", "", "0"},
        {"kz_texture.set_texel_2d_array(A, 3, 2, 1, 255, 0, 0, 255)", "11", "1"},
        {"kz_texture.set_texel_2d_array_v2(A, 12, 1, 255, 0, 0, 255)", "", "1"},
        {"kz_texture.set_texel_2d_array_v2(A, -12, 1, 255, 0, 0, 255)", "", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.write);
        // T and both layers of A are blackened before each case, so what is lit afterwards comes
        // from that one write. The index form is used since it covers an image with a single loop.
        ASSERT_TRUE(run("for i = 0, 11 do kz_texture.set_texel_2d_v2(T, i, 0, 0, 0, 0)\n"
                        "  kz_texture.set_texel_2d_array_v2(A, i, 0, 0, 0, 0, 0)\n"
                        "  kz_texture.set_texel_2d_array_v2(A, i, 1, 0, 0, 0, 0) end"))
            << error;
        // A refused write is no script error: the run succeeds and the image shows that nothing
        // was written.
        ASSERT_TRUE(run(c.write)) << error;
        const std::string layer = c.layer;
        EXPECT_EQ(c.lit, text_of("return all_texels(" + layer + ")"));
        if (layer != "nil") {
            // 1 minus the layer is the other layer of A. It has to stay black too, which catches a
            // write that landed in the right position of the wrong layer.
            EXPECT_EQ("", text_of("return all_texels(" + std::to_string(1 - std::stoi(layer)) + ")"));
        }
    }
    // Reads past a size answer zeros, not another texel's colour.
    ASSERT_TRUE(run("kz_texture.set_texel_2d(T, 1, 1, 255, 255, 255, 255)\n"
                    "kz_texture.set_texel_2d_array(A, 1, 1, 1, 255, 255, 255, 255)"))
        << error;
    // White sits at (1, 1), index 5, and several of these reads compute to that same 5: (5, 0)
    // directly and (-3, 2) as 2 x 4 - 3. Without a check on each coordinate they would answer 1
    // instead of 0.
    for (const char* read :
         {"kz_texture.get_texel_2d(T, 5, 0)", "kz_texture.get_texel_2d(T, 1, 4)",
          "kz_texture.get_texel_2d(T, -3, 2)", "kz_texture.get_texel_2d_array(A, 5, 0, 1)",
          "kz_texture.get_texel_2d_array(A, 1, 1, -1)", "kz_texture.get_texel_2d_v2(T, -1)"}) {
        SCOPED_TRACE(read);
        EXPECT_EQ(0.0, number_of(std::string("return ") + read));
    }
    // The two valid reads prove that the white texels are really there, so the zeros above mean a
    // refusal and not an empty image.
    EXPECT_EQ(1.0, number_of("return kz_texture.get_texel_2d(T, 1, 1)"));
    EXPECT_EQ(1.0, number_of("return kz_texture.get_texel_2d_array(A, 1, 1, 1)"));
    // The C writes answer whether they wrote: 0 for a texel past the image or no value.
    const int t = static_cast<int>(integer_of("return T"));
    float red[4] = {255, 0, 0, 255};
    // The calls run while the table is being filled, in the order of its rows. T has 12 texels, so
    // index 11 is the last good one and 12 the first refused. For the width of 4, x = 3 is good
    // and x = 4 is not.
    const struct {
        const char* what;
        int answer;
        int expected;
    } answers[] = {
        {"1d past the image", ksl_texture_set_texel_1d(0, t, 12, red), 0},
        {"1d without a value", ksl_texture_set_texel_1d(0, t, 0, nullptr), 0},
        {"1d", ksl_texture_set_texel_1d(0, t, 11, red), 1},
        {"2d past the width", ksl_texture_set_texel_2d(0, t, 4, 0, red), 0},
        {"2d", ksl_texture_set_texel_2d(0, t, 3, 2, red), 1},
        {"2d by index past the image", ksl_texture_set_texel_2d_v2(0, t, 12, red), 0},
    };
    for (const auto& a : answers)
        EXPECT_EQ(a.expected, a.answer) << a.what;
}

// A noise fill paints the background over the whole image (count 0: nothing else) and answers
// whether it filled: a format it does not take is left as it was, with 0.
TEST_F(TextureApiTest, NoiseFillsAnswerWhetherTheyFilled) {
    // Two textures that differ in their pixel format alone: the fill accepts the first and refuses
    // the second.
    const int rgba = static_cast<int>(integer_of("return kz_texture.create(4, 3, 3)"));
    const int grey = static_cast<int>(integer_of("return kz_texture.create(4, 3, 11)"));
    ASSERT_NE(0, rgba);
    ASSERT_NE(0, grey);
    // The fill takes colours from 0 to 1, so 1 is full red here. The texel writes take 0 to 255,
    // which is why the value written further down is 9 and not a fraction.
    float red[4] = {1, 0, 0, 1};
    // With a count of 0 no second colour is needed and null is accepted for it. All twelve texels
    // are then compared, as a fill that stopped early would leave some of them unpainted.
    EXPECT_EQ(1, ksl_texture_fill_with_noise(0, rgba, 0, red, nullptr, 7));
    for (unsigned int i = 0; i < 12; ++i) {
        float texel[4] = {};
        ASSERT_EQ(1, ksl_texture_get_texel_2d_v2(0, rgba, i, texel)) << i;
        EXPECT_EQ((std::array<float, 4>{1, 0, 0, 1}),
                  (std::array<float, 4>{texel[0], texel[1], texel[2], texel[3]}))
            << i;
    }
    float value[4] = {9, 0, 0, 0};
    // A known value goes in before the refused fill. It reads back as 9 / 255, about 0.035, which
    // neither a red background nor a cleared image would give.
    ASSERT_EQ(1, ksl_texture_set_texel_2d_v2(0, grey, 0, value));
    EXPECT_EQ(0, ksl_texture_fill_with_noise(0, grey, 5, red, red, 7));
    float texel[4] = {};
    ASSERT_EQ(1, ksl_texture_get_texel_2d_v2(0, grey, 0, texel));
    EXPECT_FLOAT_EQ(9.0f / 255.0f, texel[0]);
}

// The plain-C forms on raw handles do what the id forms do, and refuse handles that are no live
// renderer or texture.
TEST_F(TextureApiTest, PointerFormsBindFlipSizeAndUpdate) {
    const long long id = integer_of("t = kz_texture.create(4, 2, 3)\n"
                                    "kz_texture.set_texel_2d(t, 0, 0, 255, 0, 0, 255)\n"
                                    "return t");
    ksc::Texture* t = texture(id);
    ASSERT_NE(nullptr, t);
    ksc::Renderer* r = window->get_renderer();
    // The address of this int is a valid, non-null pointer that belongs to no renderer and no
    // texture, so it tests the handle check itself and not just the null check.
    int not_a_handle = 0;
    const GLint name = static_cast<GLint>(t->get_data_ptr()->opengl_texture_id);
    // Reads the 2D binding of the active unit. It is compared with the texture's GL name after
    // each bind and with 0 after each unbind.
    auto bound = [] {
        GLint v = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &v);
        return v;
    };

    EXPECT_EQ(1, KSL_C_Texture_Activate_ptr(r, t, 0));
    EXPECT_EQ(name, bound());
    EXPECT_EQ(1, KSL_C_Texture_Deactivate_ptr(r, t, 0));
    EXPECT_EQ(0, bound());
    // A handle that is no texture unbinds, as an unknown id does.
    ASSERT_EQ(1, KSL_C_Texture_Activate_ptr(r, t, 0));
    KSL_C_Texture_Activate_ptr(r, &not_a_handle, 0);
    EXPECT_EQ(0, bound());
    // The texture is bound again so that the reset has something to undo. Otherwise the 0 read
    // after it would be left over from the line before.
    ASSERT_EQ(1, KSL_C_Texture_Activate_ptr(r, t, 0));
    EXPECT_EQ(1, KSL_C_Texture_ResetTextureUnit_ptr(r, 0));
    EXPECT_EQ(0, bound());
    EXPECT_EQ(0, KSL_C_Texture_Activate_ptr(nullptr, t, 0));
    EXPECT_EQ(0, KSL_C_Texture_Activate_ptr(&not_a_handle, t, 0));
    EXPECT_EQ(0, KSL_C_Texture_Deactivate_ptr(nullptr, t, 0));
    EXPECT_EQ(0, KSL_C_Texture_ResetTextureUnit_ptr(nullptr, 0));

    // Image units, with the access code given directly.
    EXPECT_EQ(1, ksl_texture_image_bind_ptr(r, t, 0, ksc::DATA_ACCESS_WRITE_ONLY));
    GLint image = -1, access = -1;
    // Image units have bindings of their own, apart from the texture units, so they are asked for
    // with the indexed query and unit number 0.
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &image);
    glGetIntegeri_v(GL_IMAGE_BINDING_ACCESS, 0, &access);
    EXPECT_EQ(name, image);
    EXPECT_EQ(GL_WRITE_ONLY, access);
    EXPECT_EQ(1, ksl_texture_image_unbind_ptr(r, t, 0, 0));
    glGetIntegeri_v(GL_IMAGE_BINDING_NAME, 0, &image);
    EXPECT_EQ(0, image);
    EXPECT_EQ(0, ksl_texture_image_bind_ptr(nullptr, t, 0, 0));
    EXPECT_EQ(0, ksl_texture_image_unbind_ptr(nullptr, t, 0, 0));

    int w = 0, h = 0, d = 0;
    EXPECT_EQ(1, ksl_texture_get_size_ptr(t, &w, &h, &d));
    EXPECT_EQ((std::vector<int>{4, 2, 1}), (std::vector<int>{w, h, d}));
    // Each output pointer may be null. The call still answers 1, since the texture is live, and
    // simply has nowhere to write.
    EXPECT_EQ(1, ksl_texture_get_size_ptr(t, nullptr, nullptr, nullptr));
    EXPECT_EQ(0, ksl_texture_get_size_ptr(&not_a_handle, &w, &h, &d));
    EXPECT_EQ(0, ksl_texture_get_size_ptr(nullptr, &w, &h, &d));

    // The red texel moves from the first to the last column of its row. The texture is bound (and so
    // uploaded) first: a rectangle update needs the GPU copy made.
    ASSERT_EQ(1, KSL_C_Texture_Activate_ptr(r, t, 0));
    EXPECT_EQ(1, ksl_texture_flip_horizontal_ptr(t));
    float texel[4] = {};
    // The flip sends column x to width - 1 - x, so the red texel of column 0 is found in column 3.
    // This reads the CPU image, as the GPU copy gets the change from the rectangle update below.
    ASSERT_EQ(1, t->get_texel_2d_v2(3, 0, texel));
    EXPECT_FLOAT_EQ(1.0f, texel[0]);
    EXPECT_EQ(0, ksl_texture_flip_horizontal_ptr(nullptr));
    EXPECT_EQ(0, ksl_texture_flip_horizontal_ptr(&not_a_handle));

    // The flipped first row reaches the GPU copy; rectangles outside the texture are refused.
    EXPECT_EQ(1, ksl_texture_renderer_update2d_ptr(r, t, 0, 0, 4, 1));
    std::vector<unsigned char> texels(4 * 2 * 4);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // Texel (3, 0) starts at byte 12. The rectangle 0, 0, 4, 1 covers just the first row, which is
    // enough to carry the flipped texel. Widths past 4 and a start of -1 are refused below.
    EXPECT_EQ(255, texels[3 * 4 + 0]);
    EXPECT_EQ(0, ksl_texture_renderer_update2d_ptr(r, t, 0, 0, 5, 1));
    EXPECT_EQ(0, ksl_texture_renderer_update2d_ptr(r, t, -1, 0, 1, 1));
    EXPECT_EQ(0, ksl_texture_renderer_update2d_ptr(nullptr, t, 0, 0, 1, 1));
    EXPECT_EQ(0, ksl_texture_renderer_update2d_ptr(r, &not_a_handle, 0, 0, 1, 1));
}

// Rectangles, byte counts and positions from a script are held to the texture.
TEST_F(TextureApiTest, SizesFromScriptsAreCheckedAgainstTheTexture) {
    const long long id = integer_of("return kz_texture.create(4, 4, 3)");
    ASSERT_NE(0, id);
    const std::string t = std::to_string(id);
    log.clear();
    // 4 x 4 RGBA needs 64 bytes.
    ASSERT_TRUE(run("kz_texture.update_gpu_memory_from_buffer(" + t +
                    ", string.rep('\\255', 63), 63)\n"
                    "kz_texture.update_gpu_memory_from_buffer(" +
                    t +
                    ", string.rep('\\255', 8), 64)\n"
                    "kz_texture.renderer_update2d(" +
                    t +
                    ", 2, 2, 3, 3)\n"
                    "kz_texture.renderer_update2d(" +
                    t +
                    ", -1, 0, 2, 2)\n"
                    "kz_texture.copy_sub_texture(" +
                    t + ", " + t +
                    ", 3, 3, 2, 2)\n"
                    "return kz_texture.create_from_sub_texture(" +
                    t + ", 0, 0, 5, 1)"))
        << error;
    // Each count matches particular calls above. 63 bytes fall one short of the 64 needed. A
    // string of 8 bytes cannot supply the 64 asked of it. The two rectangles fail because 2 + 3 =
    // 5 runs past the size of 4 and because -1 lies before the first column.
    EXPECT_EQ(1, log.count("64 needed"));
    EXPECT_EQ(1, log.count("bytes asked of a buffer of 8"));
    EXPECT_EQ(2, log.count("update rectangle"));
    int sub = 0;
    // The same limits through the C functions: here 2 + 3 = 5 exceeds the width of 4, and in the
    // next call a height of 5 exceeds 4. Both answer 0.
    EXPECT_EQ(0, ksl_texture_create_from_sub_texture(0, static_cast<int>(id), &sub, 2, 2, 3, 1));
    EXPECT_EQ(0, ksl_texture_copy_sub_texture(0, static_cast<int>(id), static_cast<int>(id), 0, 0, 4, 5));
    int x = 0;
    // The byte count is that of a single int, far below the 64 bytes the texture needs, so the
    // update is refused.
    EXPECT_EQ(0, ksl_texture_update_gpu_memory_from_buffer(0, static_cast<int>(id), &x, sizeof(x)));

    // The whole of it is taken.
    ASSERT_TRUE(
        run("kz_texture.update_gpu_memory_from_buffer(" + t + ", string.rep('\\0\\255\\0\\255', 16), 64)"))
        << error;
    std::vector<unsigned char> texels(4 * 4 * 4);
    glBindTexture(GL_TEXTURE_2D, texture(id)->get_data_ptr()->opengl_texture_id);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // The last four bytes are texel (3, 3). Green there shows that the buffer was taken to its
    // very end and not just at its start.
    EXPECT_EQ(std::vector<unsigned char>({0, 255, 0, 255}),
              std::vector<unsigned char>(texels.end() - 4, texels.end()));
    // Source and destination are the same texture. The destination takes the size of the copied
    // rectangle, so the 4 x 4 texture is 2 wide afterwards.
    EXPECT_EQ(1, ksl_texture_copy_sub_texture(0, static_cast<int>(id), static_cast<int>(id), 1, 1, 2, 2));
    EXPECT_EQ(2u, texture(id)->get_width());
}

// Writes one two-coloured texture through all five versions of the writer, loads each file back
// and checks which way up it came out. The picture differs between top and bottom so that a flip
// can be seen.
TEST_F(TextureApiTest, WrittenFilesRoundTripAndAFlippedWriteLeavesTheTexture) {
    // 16 x 16: rows 0 to 7 red, 8 to 15 blue (large enough blocks for the default JPEG type).
    ASSERT_TRUE(run("t = kz_texture.create(16, 16, 3)\n"
                    "for y = 0, 15 do for x = 0, 15 do\n"
                    "  if y < 8 then kz_texture.set_texel_2d(t, x, y, 255, 0, 0, 255)\n"
                    "  else kz_texture.set_texel_2d(t, x, y, 0, 0, 255, 255) end\n"
                    "end end\n"
                    "kz_texture.renderer_update(t)\n"
                    "return t"))
        << error;
    const std::string t = std::to_string(results[0].integer);
    // The first three versions take no file type and the last two ask for png. The files are
    // written by full path, all ending in .img, and are later read back by bare name from the demo
    // directory.
    const std::string calls[] = {
        "write_to_file(" + t + ", '" + demo + "/v1.img')",
        "write_to_file_v2(" + t + ", '" + demo + "/v2.img')",
        "write_to_file_v3(" + t + ", '" + demo + "/v3.img', 0)",
        "write_to_file_v4(" + t + ", '" + demo + "/v4.img', 1, 'png', '')",
        "write_to_file_v5(" + t + ", '" + demo + "/v5.img', 0, 'png', '', 1)",
    };
    // Flipped writes put the first row last; the texture's own first row stays red.
    const bool flipped[] = {true, true, false, true, false};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(calls[i]);
        ASSERT_TRUE(run("kz_texture." + calls[i])) << error;
        const std::string name = "v" + std::to_string(i + 1) + ".img";
        const long long back = integer_of("return kz_texture.create_from_file('" + name + "', 3)");
        ASSERT_NE(0, back);
        float first[4] = {};
        // Row 2 is red in an unflipped file. In a flipped one it holds row 15 - 2 = 13, which is
        // blue. The point lies well away from the colour change at row 8, and the tolerance of 0.1
        // allows for lossy compression.
        ASSERT_EQ(1, texture(back)->get_texel_2d_v2(8, 2, first));
        EXPECT_NEAR(flipped[i] ? 0.0f : 1.0f, first[0], 0.1f);
        EXPECT_NEAR(flipped[i] ? 1.0f : 0.0f, first[2], 0.1f);
        // Texel (0, 0) of the original has to be red after every write, so a version that flips
        // for the file must not leave the texture itself flipped for the next one.
        EXPECT_EQ(std::vector<double>({1, 0, 0, 1}),
                  numbers_of("return kz_texture.get_texel_2d(" + t + ", 0, 0)"));
    }
}

// A texture made from a render target shares the target's GL texture instead of holding a copy.
// The test clears the target twice, in green and then in red, and follows both colours through the
// node.
TEST_F(TextureApiTest, RenderTargetTexturesShowTheFrameWithoutAnUpload) {
    ASSERT_TRUE(
        run("rt = kz_render_target.create(256, 128)\n"
            "kz_render_target.bind(rt)\n"
            "kz_render_target.clear_color_buffer(rt, 0, 0, 1, 0, 1)\n"
            "kz_render_target.unbind(rt)\n"
            "return rt, kz_texture.create_2d_from_rt(rt, 0), kz_texture.create_2d_from_rt(999999, 0)"))
        << error;
    const long long rt = results[0].integer;
    const long long id = results[1].integer;
    ASSERT_NE(0, id);
    EXPECT_EQ(0, results[2].integer);
    ksc::GpuRenderTarget* target = window->get_renderer()->gpu_render_target_get(static_cast<int>(rt));
    const GLuint colour = target->gl_get_color_texture(0);
    // Equal GL names are the proof of sharing: what is drawn to the target is what the node shows,
    // with nothing to upload in between.
    EXPECT_EQ(colour, texture(id)->get_data_ptr()->opengl_texture_id);
    EXPECT_EQ(256u, texture(id)->get_width());
    // Reads the texel at column 128, row 64, which is byte (64 x 256 + 128) x 4 = 66048. The
    // texture is left bound afterwards, so the later check that an unknown target resets the unit
    // starts from a unit that is in use.
    auto centre = [&](GLuint name) {
        std::vector<unsigned char> texels(256 * 128 * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        const size_t at = (64 * 256 + 128) * 4;
        return std::array<unsigned char, 4>{texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    };
    EXPECT_EQ((std::array<unsigned char, 4>{0, 255, 0, 255}),
              centre(texture(id)->get_data_ptr()->opengl_texture_id));
    // A new frame shows at once; binding the target's colour puts that texture on the unit.
    const std::string r = std::to_string(rt);
    ASSERT_TRUE(run("kz_render_target.bind(" + r + ")\nkz_render_target.clear_color_buffer(" + r +
                    ", 0, 1, 0, 0, 1)\nkz_render_target.unbind(" + r + ")\nkz_texture.rt_color_bind(" + r +
                    ", 0)"))
        << error;
    // The binding is read before centre is called again, because centre binds a texture itself and
    // would hide what rt_color_bind did.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(colour), bound);
    // A colour index past the attachments binds nothing and fails; the unit keeps what it had.
    EXPECT_EQ(0, KSL_C_Texture_Activate_RT_Color(0, static_cast<int>(rt), 8, 0));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLint>(colour), bound);
    EXPECT_EQ((std::array<unsigned char, 4>{255, 0, 0, 255}),
              centre(texture(id)->get_data_ptr()->opengl_texture_id));
    // An unknown target resets the unit.
    EXPECT_EQ(0, KSL_C_Texture_Activate_RT_Color(0, 999999, 0, 0));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(0, bound);
    // Killing the texture leaves the target's texture alive.
    ASSERT_TRUE(run("kz_node.kill(" + std::to_string(id) + ")")) << error;
    EXPECT_EQ(nullptr, texture(id));
    // The GL texture belongs to the render target. Killing the node that showed it must not delete
    // the GL name, and the red of the last frame must still be readable.
    EXPECT_EQ(GL_TRUE, glIsTexture(colour));
    EXPECT_EQ((std::array<unsigned char, 4>{255, 0, 0, 255}), centre(colour));
}

// A colour attachment is bound only when the target has it and the unit exists; otherwise nothing
// is bound, the call answers 0 and one error line says why.
TEST_F(TextureApiTest, BindingAColourAttachmentTheTargetLacksFailsWithALine) {
    const long long rt = integer_of("return kz_render_target.create_ex_v3(32, 16, 2, 3, 1, 1, 0)");
    ASSERT_GT(rt, 0);
    ksc::GpuRenderTarget* target = window->get_renderer()->gpu_render_target_get(static_cast<int>(rt));
    ASSERT_NE(nullptr, target);
    // The cases below depend on this count: with two attachments, 0 and 1 exist and 2 is the first
    // that does not.
    ASSERT_EQ(2u, target->num_color_targets);
    const std::string r = std::to_string(rt);
    const std::string lacks = "Render target " + r + " has 2 colour attachments: attachment ";
    // The index 4000000000 fits an unsigned int but not a signed one, so a signed comparison would
    // see a negative number and might let it through. The line must print it in full. The last
    // case pairs a valid attachment with a unit that does not exist.
    const struct {
        unsigned index;
        int unit, result;
        std::string line; // empty: none
    } cases[] = {
        {0, 1, 1, ""},
        {1, 1, 1, ""},
        {2, 1, 0, lacks + "2 is not bound."},
        {8, 1, 0, lacks + "8 is not bound."},
        {4000000000u, 1, 0, lacks + "4000000000 is not bound."},
        {1, 100000, 0, "Render target " + r + " - colour attachment 1 is not bound on texture unit 100000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " on unit " + std::to_string(c.unit));
        // Unit 1 is made active and emptied before each case, so a texture left by the case before
        // cannot pass for a new binding, and a refused call can be seen to leave 0.
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, 0);
        // This capture hides the fixture's log inside the loop and starts empty, so the line count
        // belongs to the one call that follows.
        kstest::LogCapture log;
        EXPECT_EQ(c.result, KSL_C_Texture_Activate_RT_Color(0, static_cast<int>(rt), c.index, c.unit));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(c.result ? static_cast<GLint>(target->gl_get_color_texture(c.index)) : 0, bound);
        const std::vector<std::string> lines = log.lines();
        if (c.line.empty()) {
            EXPECT_TRUE(lines.empty()) << log.text();
        } else {
            ASSERT_EQ(1u, lines.size()) << log.text();
            EXPECT_NE(std::string::npos, lines[0].find(c.line)) << lines[0];
        }
    }
}

// A compilation of the scene takes the scene's own texture and leaves alone every node a script
// made: a texture that shows a render target and an empty program (neither ever marked compiled),
// and a texture the compilation meets after its creator filed it and before the script filled it.
TEST_F(TextureApiTest, ACompilationLoadsTheScenesTexturesAndLeavesAloneTheNodesScriptsMake) {
    write(demo + "/orange.png", png_of(255, 128, 0));
    // The scene's own texture is made straight through the core with a file name and no loading,
    // as opposed to the nodes that go through the script API below. The compilation is what has to
    // load it.
    ksl::SceneNodeTexture* from_scene = core->_scene_graph_create_default_node_texture(core->get_scene3d());
    from_scene->set_filename("orange.png");
    // Runs the program pass and then the texture pass over all nodes and adds their answers. Both
    // runs in this test are expected to give 2.
    const auto compile = [&] {
        return core->compile_gpu_program_nodes(nullptr, window) +
               core->compile_texture_nodes(nullptr, window);
    };
    std::vector<ksl::SceneNode*> made;
    int during = -1;
    // The callback runs inside create_node, after the texture node exists and before the call
    // returns it. Compiling at that point reproduces the moment when a node is already filed but
    // still empty.
    made.push_back(ksl::api::create_node(0, true, [&](ksl::CoreServices* c) {
        ksl::SceneNodeTexture* node = c->_scene_graph_create_default_node_texture(nullptr);
        // Another window's compilation, while the script has yet to fill the node.
        during = compile();
        return node;
    }));
    EXPECT_EQ(2, during);
    EXPECT_TRUE(from_scene->is_compiled());
    // A width of 2 is that of the encoded picture, so the scene's texture was really loaded and
    // not just marked as compiled.
    EXPECT_EQ(2u, static_cast<ksc::Texture*>(from_scene->get_KSC_node())->get_width());

    ASSERT_TRUE(run("local rt = kz_render_target.create(16, 16)\n"
                    "return kz_texture.create_2d_from_rt(rt, 0), kz_gpu_program.create_empty('empty')"))
        << error;
    ASSERT_EQ(2u, results.size());
    ksl::SceneData* data = core->_get_scene_data(nullptr);
    for (const auto& result : results)
        made.push_back(data->get_node(static_cast<int>(result.integer)));
    // By now made holds the half-made texture, the render target's texture and the empty program.
    // A second compilation has to pass over all three, and the loop below checks that each is
    // still marked as a script's node and not as compiled.
    EXPECT_EQ(2, compile());
    for (ksl::SceneNode* node : made) {
        ASSERT_NE(nullptr, node);
        EXPECT_TRUE(node->is_made_by_script()) << node->get_name();
        EXPECT_FALSE(node->is_compiled()) << node->get_name();
    }
    EXPECT_FALSE(from_scene->is_made_by_script());
    EXPECT_EQ(0, log.count("loading failed")) << log.text();
    EXPECT_EQ(0, log.count("has no stage")) << log.text();
}

// Loads six pictures into one cube map and reads each face back on its own. Then a nil name, a
// file that is absent and an oversized cube map must be refused without leaving a node.
TEST_F(TextureApiTest, CubeMapFacesComeFromSixFiles) {
    // Six different colours, so two faces stored in each other's place would be noticed.
    const unsigned char colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                         {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    std::string names;
    for (int face = 0; face < 6; ++face) {
        const std::string name = "face" + std::to_string(face) + ".png";
        write(demo + "/" + name, png_of(colours[face][0], colours[face][1], colours[face][2]));
        // Each name is followed by a comma and a space, so the text can be put straight in front
        // of the remaining arguments of the call.
        names += "'" + name + "', ";
    }
    const long long id = integer_of("return kz_texture.create_cube_from_file(" + names + "3, 0, 0)");
    ASSERT_NE(0, id);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture(id)->get_data_ptr()->opengl_texture_id);
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        unsigned char texels[2 * 2 * 4] = {};
        // The GL constants of the six faces are consecutive from positive X, so adding the face
        // number selects each in turn.
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        EXPECT_EQ(colours[face][0], texels[0]);
        EXPECT_EQ(colours[face][1], texels[1]);
        EXPECT_EQ(colours[face][2], texels[2]);
    }
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    const unsigned before = num_textures();
    log.clear();
    // The nil stands in fourth place, which is face 3 when counted from 0, and that is the number
    // the log line has to give.
    EXPECT_EQ(0,
              integer_of("return kz_texture.create_cube_from_file('face0.png', 'face1.png', 'face2.png', nil,"
                         " 'face4.png', 'face5.png', 3)"));
    EXPECT_TRUE(log.contains("***Cubemap loading failed - face 3 is missing"));
    EXPECT_EQ(0, integer_of("return kz_texture.create_cube_from_file('face0.png', 'face1.png', 'face2.png',"
                            " 'absent.png', 'face4.png', 'face5.png', 3)"));
    EXPECT_EQ(before, num_textures());
    EXPECT_NE(0, integer_of("return kz_texture.create_cubemap(16, 3)"));
    // 2^20 is 1048576 texels along an edge, whereas the edge of 16 in the line above is accepted.
    EXPECT_EQ(0, integer_of("return kz_texture.create_cubemap(2^20, 3)"));
}

// An image unit's access is read from the start of the text: "GL_WRITE_O" and "GL_READ_O" decide,
// whatever follows; any other text, or none, gives read-write.
TEST_F(TextureApiTest, ImageUnitAccessComesFromTheTextsStart) {
    const long long id = integer_of("return kz_texture.create_2d(4, 4, 3)");
    ASSERT_NE(0, id);
    // Reads a property of image unit 1, the unit all the bind calls of this test use.
    const auto image_unit = [](GLenum what) {
        GLint value = -1;
        glGetIntegeri_v(what, 1, &value);
        return value;
    };
    // The cases stand on both sides of the deciding letter. 'GL_WRITE_Oops' has it and counts as
    // write-only, while 'GL_WRITE' stops before it and gives read-write. Lower case does not match
    // either, so the comparison depends on case.
    const struct {
        const char* access;
        GLint expected;
    } cases[] = {{"'GL_WRITE_ONLY'", GL_WRITE_ONLY},
                 {"'GL_WRITE_Oops'", GL_WRITE_ONLY},
                 {"'GL_READ_ONLY'", GL_READ_ONLY},
                 {"'GL_READ_Ox'", GL_READ_ONLY},
                 {"'GL_READ_WRITE'", GL_READ_WRITE},
                 {"'GL_WRITE'", GL_READ_WRITE},
                 {"'gl_write_only'", GL_READ_WRITE},
                 {"''", GL_READ_WRITE},
                 {"nil", GL_READ_WRITE}};
    const std::string t = std::to_string(id);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.access);
        ASSERT_TRUE(run("kz_texture.image_bind(" + t + ", 1, " + c.access + ")")) << error;
        EXPECT_EQ(static_cast<GLint>(texture(id)->get_data_ptr()->opengl_texture_id),
                  image_unit(GL_IMAGE_BINDING_NAME));
        EXPECT_EQ(c.expected, image_unit(GL_IMAGE_BINDING_ACCESS));
    }
    // Unbinding leaves the unit with no texture, write-only, whatever access is given.
    ASSERT_TRUE(run("kz_texture.image_unbind(" + t + ", 1, 'GL_READ_ONLY')")) << error;
    EXPECT_EQ(0, image_unit(GL_IMAGE_BINDING_NAME));
    EXPECT_EQ(GL_WRITE_ONLY, image_unit(GL_IMAGE_BINDING_ACCESS));
}

// Six faces from an archive (the demo's own, or a zip file) or from a user library: a face that is
// missing ends the call with 0, no line and no node.
TEST_F(TextureApiTest, CubeMapFacesComeFromAnArchiveOrAUserLibrary) {
    const unsigned char colours[6][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                         {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};
    std::vector<std::pair<std::string, Bytes>> members;
    for (int face = 0; face < 6; ++face)
        members.push_back({"face" + std::to_string(face) + ".png",
                           png_of(colours[face][0], colours[face][1], colours[face][2])});
    // The same archive is used twice, as the demo's archive in memory and as faces.zip on disk, so
    // both sources must give identical faces.
    Bytes zip = kstest::build_stored_zip(members);
    core->set_main_scene_zip_buffer(zip.data(), static_cast<unsigned>(zip.size()));
    const std::string on_disk = root.file("faces.zip");
    write(on_disk, zip);
    // Reads the first texel of one face and leaves the cube map target unbound. The buffer is
    // sized for faces of 2 x 2, so larger faces must not be read with it.
    const auto face_texel = [&](long long id, int face) {
        std::array<unsigned char, 4> texel{};
        unsigned char texels[2 * 2 * 4] = {};
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture(id)->get_data_ptr()->opengl_texture_id);
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        std::copy(texels, texels + 4, texel.begin());
        return texel;
    };
    const std::string faces = "'face0.png', 'face1.png', 'face2.png', 'face3.png', 'face4.png', 'face5.png'";
    for (const std::string& archive : {std::string("::zip::"), on_disk}) {
        SCOPED_TRACE(archive);
        const long long id =
            integer_of("return kz_texture.create_cube_from_zip_file('" + archive + "', " + faces + ", 3)");
        ASSERT_NE(0, id);
        for (int face = 0; face < 6; ++face)
            EXPECT_EQ(
                (std::array<unsigned char, 4>{colours[face][0], colours[face][1], colours[face][2], 255}),
                face_texel(id, face))
                << face;
    }

    namespace fs = std::filesystem;
    fs::copy_file(ksc::utils::get_app_directory() + std::string("usertexture_fixture.so"),
                  demo + "/usertex.so");
    // The library makes one blue picture for each name, so all six names are the same. Reading the
    // last face shows that the call went through to the end of the list.
    const long long blue =
        integer_of("return kz_texture.create_cube_from_dynlib('usertex.so', 0, 'blue', 'blue',"
                   " 'blue', 'blue', 'blue', 'blue', 3)");
    ASSERT_NE(0, blue);
    EXPECT_EQ((std::array<unsigned char, 4>{0, 0, 255, 255}), face_texel(blue, 5));

    const unsigned before = num_textures();
    log.clear();
    // In each call the third face is the bad one, after two that can be found. The node count
    // below therefore shows that faces already read leave nothing behind.
    for (const std::string& call : std::vector<std::string>{
             "create_cube_from_zip_file('::zip::', 'face0.png', 'face1.png', 'gone.png', 'face3.png', "
             "'face4.png',"
             " 'face5.png', 3)",
             "create_cube_from_zip_file('" + on_disk +
                 "', 'face0.png', 'face1.png', 'gone.png', 'face3.png', 'face4.png', 'face5.png', 3)",
             "create_cube_from_dynlib('usertex.so', 0, 'blue', 'blue', 'red', 'blue', 'blue', 'blue', 3)"}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(0, integer_of("return kz_texture." + call));
    }
    EXPECT_EQ(before, num_textures());
    EXPECT_EQ(0, log.count("***")) << log.text();
}

// The terrain plug-in is not part of the system: every generator answers its failure values.
TEST_F(TextureApiTest, TerrainGeneratorsAnswerTheirFailureValues) {
    const unsigned before = num_textures();
    // Eight values come back: one from the first gradient, three each from the island and planet
    // maps, and one from the gradient with no control points.
    ASSERT_TRUE(
        run("local g = kz_texture.heman_generate_color_gradient(1, 2, {0, 255}, {{x = 255}, {y = 300}})\n"
            "local a, b, c = kz_texture.heman_generate_island_map(1, 2, 3, 1, {0}, {{x = 1}})\n"
            "local d, e, f = kz_texture.heman_generate_planet_map(1, 2, 3, 0)\n"
            "return g, a, b, c, d, e, f, kz_texture.heman_generate_color_gradient(1, 0)"))
        << error;
    ASSERT_EQ(8u, results.size());
    for (const kstest::LuaValue& v : results)
        EXPECT_EQ(0, v.integer);
    // With control points the tables are required.
    EXPECT_FALSE(run("kz_texture.heman_generate_color_gradient(1, 2, 5, {})"));
    // The point table is nil although one control point is asked for, so the script stops with an
    // error instead of getting the failure values. With a count of 0, as in the script above, the
    // tables may be left out.
    EXPECT_FALSE(run("kz_texture.heman_generate_island_map(1, 2, 3, 1, {1}, nil)"));
    EXPECT_EQ(before, num_textures());
}

// With the terrain plug-in: the textures are made before it is called and handed over in order, its
// arguments pass unchanged, each texture it filled is uploaded and answered under the default name
// of a texture; a failure is said once and leaves none of the call's nodes.
class TerrainGeneratorTest : public kstest::PluginFakeTest {
protected:
    unsigned num_textures() { return window->get_scene_data()->get_num_nodes(ksl::SCENE_NODE_TYPE_TEXTURE); }
    // Texel (0, 0) of a texture's GPU copy.
    std::array<unsigned char, 4> gpu_texel(long long id) {
        // A missing texture or one without a GL name gives four zeros instead of a test failure.
        // The colours expected by the caller all have an alpha of 255, so zeros cannot match them.
        auto* t = static_cast<ksc::Texture*>(window->fetch_KSC_texture(static_cast<int>(id)));
        std::array<unsigned char, 4> texel{};
        if (!t || !t->get_data_ptr()->opengl_texture_id) return texel;
        // The buffer holds one 2 x 2 level of RGBA bytes. Use this on textures of that size or
        // smaller, because glGetTexImage writes the whole level.
        unsigned char texels[2 * 2 * 4] = {};
        glBindTexture(GL_TEXTURE_2D, t->get_data_ptr()->opengl_texture_id);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
        glBindTexture(GL_TEXTURE_2D, 0);
        std::copy(texels, texels + 4, texel.begin());
        return texel;
    }
};

TEST_F(TerrainGeneratorTest, TexturesAreMadeBeforeTheCallAndUploadedAfter) {
    // The fake has to be registered under the plug-in's name before the kernel is asked to load
    // it. The test then gets the loaded object back from the core and inspects the calls it
    // recorded.
    register_fake("heman", "plugin_ksc_fakeheman_x32.so");
    ASSERT_EQ(1, kernel->load_plugin_heman());
    FakeHeman* fake = kstest::fake<FakeHeman>(core->get_plugin_heman());
    ASSERT_NE(nullptr, fake);
    const unsigned before = num_textures();
    ASSERT_TRUE(run("return kz_texture.heman_generate_color_gradient(7, 2, {0, 255},"
                    " {{x = 1, y = 2, z = 3}, {x = 4, y = 5, z = 6}}),"
                    " kz_texture.heman_generate_island_map(11, 12, 13, 1, {9}, {{x = 10, y = 20, z = 30}})"))
        << error;
    // The gradient answers one texture and the island map three, in that order, so index 0 is the
    // gradient and 1 to 3 are the maps.
    ASSERT_EQ(4u, results.size());
    // The fake writes each call as text, with a control point shown as its position, a colon and
    // its three coordinates. 0:1.2.3 is position 0 with x = 1, y = 2 and z = 3, so swapped or
    // altered arguments would show.
    EXPECT_EQ((std::vector<std::string>{"generate_color_gradient(7, 2, 0:1.2.3 255:4.5.6)",
                                        "generate_island_map(11, 12, 13, 1, 9:10.20.30)"}),
              (std::vector<std::string>{fake->calls.at(0).text(), fake->calls.at(1).text()}));
    // The three maps come back in different colours, red, green and blue, so textures handed over
    // in the wrong order would be noticed.
    const std::array<unsigned char, 4> red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    EXPECT_EQ(red, gpu_texel(results[0].integer));
    EXPECT_EQ(red, gpu_texel(results[1].integer));
    EXPECT_EQ(green, gpu_texel(results[2].integer));
    EXPECT_EQ(blue, gpu_texel(results[3].integer));
    auto* gradient =
        static_cast<ksc::Texture*>(window->fetch_KSC_texture(static_cast<int>(results[0].integer)));
    EXPECT_EQ("texture_" + std::to_string(results[0].integer), gradient->get_name());
    EXPECT_EQ(before + 4, num_textures());

    // Null out ids: the three textures are made all the same.
    EXPECT_EQ(
        1, ksl_texture_heman_generate_planet_map(0, nullptr, nullptr, nullptr, 1, 2, 3, 0, nullptr, nullptr));
    // Four textures from the script and three from this call make seven. The count rises although
    // the caller asked for no ids.
    EXPECT_EQ(before + 7, num_textures());

    // The plug-in's failure: one line, and no node of the call is left.
    fake->answers["generate_island_map"] = 0;
    // From here the fake answers 0 for both generators, so the calls below fail inside the plug-in
    // and not in the checks before it.
    fake->answers["generate_color_gradient"] = 0;
    log.clear();
    // The -1 values are markers: a failed call must leave all three ids of the caller untouched.
    int ids[3] = {-1, -1, -1};
    EXPECT_EQ(
        0, ksl_texture_heman_generate_island_map(0, &ids[0], &ids[1], &ids[2], 1, 2, 3, 0, nullptr, nullptr));
    EXPECT_EQ(0, integer_of("return kz_texture.heman_generate_color_gradient(1, 0)"));
    EXPECT_EQ((std::array<int, 3>{-1, -1, -1}), (std::array<int, 3>{ids[0], ids[1], ids[2]}));
    // Two calls failed, one in C and one from a script, and each says so once. The node count must
    // be back at seven, so the textures made ahead of the plug-in's call were removed.
    EXPECT_EQ(2, log.count("***Texture creation / loading failed")) << log.text();
    EXPECT_EQ(before + 7, num_textures());
}

// A control-point count beyond what the tables hold is refused before anything is sized by it: the
// failure values and one line, at once, where a count of 2^31-1 asked for gigabytes.
TEST_F(TextureApiTest, TerrainGeneratorsRefuseACountTheTablesCannotFill) {
    // results is how many values the call answers on failure: one for a gradient and three for a
    // map.
    struct Case {
        const char* call;
        size_t results;
    };
    // The second case asks for 3 points from tables that hold 2 and 1, a small count that is still
    // too large. The others ask for 2^31 - 1. The planet map gets empty tables.
    const Case cases[] = {
        {"kz_texture.heman_generate_color_gradient(1, 2147483647, {0, 255}, {{x = 1}, {y = 2}})", 1},
        {"kz_texture.heman_generate_color_gradient(1, 3, {0, 255}, {{x = 1}})", 1},
        {"kz_texture.heman_generate_island_map(1, 2, 3, 2147483647, {0}, {{x = 1}})", 3},
        {"kz_texture.heman_generate_planet_map(1, 2, 3, 2147483647, {}, {})", 3},
    };
    const unsigned before = num_textures();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        log.clear();
        ASSERT_TRUE(run(std::string("return ") + c.call)) << error;
        ASSERT_EQ(c.results, results.size());
        for (const kstest::LuaValue& v : results)
            EXPECT_EQ(0, v.integer);
        // One line for each call, whichever generator refused it. The log is cleared at the top of
        // the loop, so lines do not add up over the cases.
        EXPECT_EQ(1u, log.lines_with("control points asked of tables").size()) << log.text();
    }
    EXPECT_EQ(before, num_textures());
}

// The spare unit value of the file loaders (given a full path) is a count the loader does not use: a
// negative one is held at 0 and the picture loads.
TEST_F(TextureApiTest, FileLoadersHoldANegativeSpareValue) {
    const std::string file = demo + "/green.png";
    write(file, png_of(0, 255, 0));
    const std::string name = "'" + file + "'";
    // Each loader has its own argument list, and the -1 stands where its spare value goes. The
    // d3d12 forms are called on the same window as the others and must give an ordinary texture
    // with the same texels.
    for (const std::string& call : {"kz_texture.create_from_file_v7(" + name + ", 3, -1)",
                                    "kz_texture.create_from_file_v8(" + name + ", 3, -1, 0, '')",
                                    "kz_texture.create_from_file_v9(" + name + ", 1, 3, -1, 0, '')",
                                    "kz_texture.d3d12_create_from_file_v1(" + name + ", 3, -1, 0)",
                                    "kz_texture.d3d12_create_from_file_v2(" + name + ", 3, -1, 0, 0, '')"}) {
        SCOPED_TRACE(call);
        const long long made = integer_of("return " + call);
        ASSERT_NE(0, made);
        expect_texel(made, 0.0f, 1.0f, 0.0f, {0, 255, 0, 255});
    }
}

// Pins the listing of the texture module by its length, its first and last entries and one in
// between. Adding or removing a function changes the 71, and one that sorts before
// create_from_file also moves the index 11.
TEST_F(TextureApiTest, ListingStopsAtTheStopEntry) {
    const std::vector<std::string> lines = kstest::module_listing(log, "texture");
    ASSERT_EQ(71u, lines.size());
    EXPECT_EQ("kz_texture.bind", lines.front());
    EXPECT_EQ("kz_texture.create_from_file", lines[11]);
    EXPECT_EQ("kz_texture.write_to_file_v5", lines.back());
    // The comma expression runs the script first and then looks at its result, giving 0 when
    // nothing came back. The listing holds names alone, so this checks that such a name is a real
    // function.
    EXPECT_EQ(LUA_TFUNCTION, (run("return kz_texture.create"), results.empty() ? 0 : results[0].type));
}

// An update sends the CPU image to the GPU copy of the texture it names, whatever texture the script
// left bound on the active unit, and leaves that binding as it was: the bound texture keeps its texels.
TEST_F(TextureApiTest, UpdatesReachTheNamedTextureWhateverIsBound) {
    // Both textures are bound once to upload them, b in green and a in red. Then b is filled with
    // blue on the CPU side only, so its two copies differ and an update that reaches b can be seen
    // as green turning to blue.
    ASSERT_TRUE(
        run("a = kz_texture.create(4, 4, 3)\n"
            "b = kz_texture.create(4, 4, 3)\n"
            "local function fill(t, r, g, bl)\n"
            "  for y = 0, 3 do for x = 0, 3 do kz_texture.set_texel_2d(t, x, y, r, g, bl, 255) end end\n"
            "end\n"
            "fill(a, 255, 0, 0) fill(b, 0, 255, 0)\n"
            "kz_texture.bind(b, 0) kz_texture.bind(a, 0)\n" // both uploaded, a left bound
            "fill(b, 0, 0, 255)\n"
            "return a, b"))
        << error;
    const long long a = results[0].integer, b = results[1].integer;
    const GLuint a_name = texture(a)->get_data_ptr()->opengl_texture_id;
    const GLuint b_name = texture(b)->get_data_ptr()->opengl_texture_id;
    ASSERT_NE(0u, a_name);
    ASSERT_NE(0u, b_name);
    // Puts the former binding back after reading, because the binding itself is under test here.
    // The fixture's gpu_texel would leave the unit empty.
    auto first_texel = [](GLuint name) {
        GLint previous = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        std::vector<unsigned char> texels(4 * 4 * 4);
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        return std::vector<int>(texels.begin(), texels.begin() + 4);
    };
    // Three ways to update b: its whole CPU image, a rectangle covering all of it, and a buffer of
    // 16 blue texels, 64 bytes. All of them must end in the same picture.
    const std::string calls[] = {
        "kz_texture.renderer_update(b)", "kz_texture.renderer_update2d(b, 0, 0, 4, 4)",
        "kz_texture.update_gpu_memory_from_buffer(b, string.rep('\\0\\0\\255\\255', 16), 64)"};
    for (const std::string& call : calls) {
        SCOPED_TRACE(call);
        // a is bound just before the update of b. An update that wrote to whatever is bound would
        // turn a blue and leave b green, and both are checked below.
        ASSERT_TRUE(run("kz_texture.bind(a, 0)\n" + call)) << error;
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLint>(a_name), bound);
        EXPECT_EQ(std::vector<int>({255, 0, 0, 255}), first_texel(a_name));
        EXPECT_EQ(std::vector<int>({0, 0, 255, 255}), first_texel(b_name));
        // Back to green for the next road.
        ASSERT_TRUE(
            run("for y = 0, 3 do for x = 0, 3 do kz_texture.set_texel_2d(b, x, y, 0, 255, 0, 255) end end\n"
                "kz_texture.bind(b, 0)\n"
                "for y = 0, 3 do for x = 0, 3 do kz_texture.set_texel_2d(b, x, y, 0, 0, 255, 255) end end"))
            << error;
        // Confirms the starting point of the next call: the bind carried green to the GPU, and the
        // blue written after it is still on the CPU side. Without this state the next update could
        // do nothing and still appear to work.
        ASSERT_EQ(std::vector<int>({0, 255, 0, 255}), first_texel(b_name));
    }
}

} // namespace
