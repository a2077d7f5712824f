// The texture manager without a GPU: the codec registry, loads by codec name with the fallback,
// cube faces and layers, raw pixels, fonts, writing, and the resource protocol.
#include <gtest/gtest.h>

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_image_codec_tinyexr.h"
#include "base/ksc_plugin_mgr.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "kstest.h"
#include "kstest_log.h"

#include <tinyexr.h>

#include <cstdio>
#include <string>
#include <vector>

using ksc::Texture;
using ksc::TextureMgr;

namespace {

// A codec under any name that records what it is asked; its loads make a small RGB image when
// `succeed` is set and fail otherwise.
class FakeCodec : public ksc::ImageCodec {
public:
    // The name is the key by which the manager finds a codec, so a fake called "stb" stands in for
    // the real one. The type is what lets register_all_image_codec_plugins pick it up from the
    // plug-in manager.
    FakeCodec(const char* name, bool succeed) : succeed_(succeed) {
        set_name(name);
        set_type(ksc::PLUGIN_TYPE_IMAGE_CODEC);
    }
    // All four load calls ignore the path or bytes they get and end in decode(), so tests can pass
    // names of files that do not exist.
    bool load_image_from_file(ksc::Image* image, const char*, bool, ksc::PIXEL_FORMAT wanted) override {
        return decode(image, wanted);
    }
    bool load_image_from_memory(ksc::Image* image, unsigned char*, unsigned, bool,
                                ksc::PIXEL_FORMAT wanted) override {
        return decode(image, wanted);
    }
    bool load_hdr_image_from_file(ksc::Image* image, const char*, bool, ksc::PIXEL_FORMAT wanted) override {
        return decode(image, wanted);
    }
    bool load_hdr_image_from_memory(ksc::Image* image, unsigned char*, unsigned, bool,
                                    ksc::PIXEL_FORMAT wanted) override {
        return decode(image, wanted);
    }
    bool save_image_to_file(ksc::Image*, const char*, const char*, const char*) override {
        ++saves;
        return succeed_;
    }
    bool free_image_resources(ksc::Image*) override {
        ++frees;
        return true;
    }

    // One entry per load attempt, failed ones included, in call order. Its size therefore tells
    // how many times the manager tried this codec.
    std::vector<ksc::PIXEL_FORMAT> wanted_formats;
    int saves = 0;
    int frees = 0;

private:
    // The request is recorded before the outcome is decided, so failures count too. The image is
    // RGB bytes whatever was wanted; tests check the wanted format here and not in the pixels.
    bool decode(ksc::Image* image, ksc::PIXEL_FORMAT wanted) {
        wanted_formats.push_back(wanted);
        if (!succeed_) return false;
        return image->create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true) == 1;
    }
    bool succeed_;
};

// ASSERT_TRUE needs a void function and returns from this helper alone, so a test carries on after
// a failed open, though it is marked as failed. An empty string gives a file of zero bytes.
void write_bytes(const std::string& path, const std::string& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_TRUE(f != nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

std::vector<unsigned char> pattern_rgba(unsigned w, unsigned h) {
    std::vector<unsigned char> p(size_t(w) * h * 4);
    // The step 37 is odd, so 256 neighbouring bytes all differ, and a shifted row or swapped
    // channel shows up in a comparison. Values wrap at 256: index 6 gives 233, index 7 gives 270 -
    // 256 = 14.
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<unsigned char>(i * 37 + 11);
    return p;
}

// The manager is reached through get() and outlives each test, while the codecs are members that
// die with the fixture. Each test must therefore hand the manager back without textures and
// without pointers to these codecs; TearDown sees to both.
class TextureMgrTest : public ::testing::Test {
protected:
    void SetUp() override {
        mgr = TextureMgr::get();
        // Registered anew for each test, since stop() in the previous TearDown dropped all codecs.
        mgr->register_image_codec_plugin(&stb);
        mgr->register_image_codec_plugin(&exr);
    }
    void TearDown() override {
        // stop() releases the textures and unregisters the codecs, but the current codec name is
        // set back separately because a test may have changed it. A texture with an extra
        // reference survives stop() and fails the count below, so a test that calls add_ref must
        // undo it.
        mgr->stop(nullptr);
        mgr->set_current_image_codec_name("stb");
        EXPECT_EQ(mgr->get_num_resources(), 0u);
    }

    // A PNG of w x h RGBA pixels written by the stb codec.
    std::string write_png(const std::string& name, unsigned w, unsigned h,
                          const std::vector<unsigned char>& rgba) {
        // The pixels go straight to the stb member and not through the manager, so this works
        // whichever codec is registered or current. The vector must hold w * h * 4 bytes. A failed
        // save is reported with EXPECT, as a function that returns a value cannot use ASSERT.
        ksc::Image image;
        image.create(w, h, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
        image.update_pixmap_rgba_u8(rgba.data());
        const std::string path = dir.file(name);
        EXPECT_TRUE(stb.save_image_to_file(&image, path.c_str(), "png", nullptr));
        return path;
    }

    std::vector<unsigned char> file_bytes(const std::string& path) {
        const std::string s = kstest::read_file(path);
        return std::vector<unsigned char>(s.begin(), s.end());
    }

    TextureMgr* mgr = nullptr;
    ksc::ImageCodecStb stb;
    ksc::ImageCodecTinyEXR exr;
    kstest::TempDir dir;
};

} // namespace

TEST_F(TextureMgrTest, CodecRegistryKeepsOneEntryAndOneReference) {
    FakeCodec fake("fake", true);
    EXPECT_EQ(mgr->register_image_codec_plugin(nullptr), 0);
    EXPECT_EQ(mgr->register_image_codec_plugin(&fake), 1);
    // Registering again succeeds but adds neither an entry nor a reference, so a single unregister
    // is enough to bring the count back to 0.
    EXPECT_EQ(mgr->register_image_codec_plugin(&fake), 1);
    EXPECT_EQ(fake.get_ref(), 1);
    EXPECT_EQ(mgr->unregister_image_codec_plugin(&fake), 1);
    EXPECT_EQ(fake.get_ref(), 0);
    // A codec that is no longer listed gives 0 and its count is left alone.
    EXPECT_EQ(mgr->unregister_image_codec_plugin(&fake), 0);
    EXPECT_EQ(mgr->unregister_image_codec_plugin(nullptr), 0);

    // Every image-codec plug-in the plug-in manager lists is registered, and only those.
    FakeCodec listed("listed", true);
    ksc::Plugin other;
    other.set_type(ksc::PLUGIN_TYPE_AUDIO);
    ksc::PluginMgr* plugins = ksc::PluginMgr::get();
    plugins->insert_plugin(&listed);
    plugins->insert_plugin(&other);
    // The expected number is asked from the plug-in manager, so codecs it may already hold do not
    // upset the test. The audio plug-in is in its list but not in this count.
    const int codecs = static_cast<int>(plugins->get_num_plugins_by_type(ksc::PLUGIN_TYPE_IMAGE_CODEC));
    EXPECT_EQ(mgr->register_all_image_codec_plugins(), codecs);
    EXPECT_EQ(listed.get_ref(), 2); // the plug-in manager's and the texture manager's
    EXPECT_EQ(mgr->unregister_all_image_codec_plugins(), 1);
    EXPECT_EQ(listed.get_ref(), 1);
    // The sweep also takes out stb, which SetUp had registered directly and not through the
    // plug-in manager.
    EXPECT_EQ(stb.get_ref(), 0);
    // Both plug-ins are locals, so they have to leave the plug-in manager's list before this test
    // returns.
    plugins->remove_plugin(&listed);
    plugins->remove_plugin(&other);
}

TEST_F(TextureMgrTest, LoadsAPngByNameAndKeepsItUnderTheResourceProtocol) {
    // Unequal sides, 5 x 3, make a swapped width and height visible; the pattern is 5 * 3 * 4 = 60
    // bytes.
    const std::vector<unsigned char> rgba = pattern_rgba(5, 3);
    const std::string path = write_png("pattern.png", 5, 3, rgba);

    Texture* t = mgr->create_texture_2d_from_file(path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_type(), ksc::TEXTURE_TYPE_2D);
    EXPECT_EQ(t->get_width(), 5u);
    EXPECT_EQ(t->get_height(), 3u);
    EXPECT_EQ(t->get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_U8);
    EXPECT_EQ(std::vector<unsigned char>(t->get_pixmap_u8_ptr(), t->get_pixmap_u8_ptr() + rgba.size()), rgba);
    // The codec id stored in the image tells which codec decoded it, which the fallback test below
    // relies on too.
    EXPECT_EQ(t->get_image_ptr()->get_codec_id(), stb.get_id());
    EXPECT_TRUE(t->get_data_ptr()->gpu_update_pending);

    // Registered once, with the manager's reference; found by id and name.
    EXPECT_TRUE(mgr->has_resource(t));
    EXPECT_EQ(t->get_ref(), 1);
    EXPECT_EQ(mgr->get_resource(t->get_id()), t);
    EXPECT_EQ(mgr->get_resource(t->get_name()), t);
    // Adding a listed texture again returns 1 without a second entry.
    EXPECT_EQ(mgr->add_texture(t), 1);
    EXPECT_EQ(mgr->get_num_resources(), 1u);
    EXPECT_EQ(mgr->add_texture(nullptr), 0);

    // Another holder keeps it, and its pixmap, through a release.
    t->add_ref();
    // The result is the count that remains. With two references nothing is freed and 2 comes back;
    // after remove_ref the manager's reference is the last one, so the next release returns 0, and
    // t must not be used after it.
    EXPECT_EQ(mgr->release_texture(nullptr, t, nullptr), 2);
    EXPECT_NE(t->get_pixmap_u8_ptr(), nullptr);
    t->remove_ref();
    EXPECT_EQ(mgr->release_texture(nullptr, t, nullptr), 0);
    EXPECT_EQ(mgr->get_num_resources(), 0u);
    EXPECT_EQ(mgr->release_texture(nullptr, nullptr, nullptr), 0);
}

TEST_F(TextureMgrTest, FailedLoadsLeaveNothingRegistered) {
    const unsigned before = mgr->get_num_resources();
    EXPECT_EQ(
        mgr->create_texture_2d_from_file(dir.file("missing.png").c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8),
        nullptr);
    EXPECT_EQ(mgr->create_texture_2d_from_file(nullptr, false, ksc::PIXEL_FORMAT_RGBA_U8), nullptr);
    // Sixteen bytes in no image format reach the codecs and are refused by them; the call after it
    // has the same buffer with length 0.
    unsigned char junk[16] = {1, 2, 3};
    EXPECT_EQ(mgr->create_texture_2d_from_memory(junk, sizeof(junk), false, ksc::PIXEL_FORMAT_RGBA_U8),
              nullptr);
    EXPECT_EQ(mgr->create_texture_2d_from_memory(junk, 0, false, ksc::PIXEL_FORMAT_RGBA_U8), nullptr);
    EXPECT_EQ(mgr->create_texture_2d_from_raw_memory(nullptr, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8), nullptr);
    EXPECT_EQ(mgr->create_texture_from_truetype_file(dir.file("missing.ttf").c_str(), 12.0f, 64, 64),
              nullptr);
    // The failing calls above may create a texture on the way, but none may stay listed, as the
    // caller gets null and could not release it.
    EXPECT_EQ(mgr->get_num_resources(), before);

    // A failed load from memory still leaves type 2.
    Texture* t = mgr->create_texture_cube(4, ksc::PIXEL_FORMAT_RGB_U8, false);
    EXPECT_EQ(mgr->load_texture_2d_from_memory(t, junk, sizeof(junk), false, ksc::PIXEL_FORMAT_RGBA_U8), 0);
    EXPECT_EQ(t->get_type(), ksc::TEXTURE_TYPE_2D);
}

// The codecs stay silent: each load that fails gives one error line here naming the image and why.
TEST_F(TextureMgrTest, FailedImageLoadsLogTheFileAndWhy) {
    std::string cut = kstest::read_file(write_png("whole.png", 16, 16, pattern_rgba(16, 16)));
    // Half of a real PNG keeps its opening bytes, so it is still recognised as PNG and fails while
    // decoding. That gives a different reason from text.png, which no codec recognises.
    cut.resize(cut.size() / 2);
    write_bytes(dir.file("cut.png"), cut);
    write_bytes(dir.file("empty.png"), "");
    write_bytes(dir.file("text.png"), "not an image at all");
    // The opening bytes of a JPEG with nothing usable behind them. The zeros are added through the
    // count constructor because a string literal would end at the first one.
    std::string jpeg = "\xFF\xD8\xFF\xE0";
    jpeg += std::string(12, '\0');
    write_bytes(dir.file("cut.jpg"), jpeg);
    // Each row brings its own load call as a lambda without captures, which converts to the plain
    // function pointer, so one loop covers the 2D, HDR and cube-face paths.
    struct Case {
        const char* name;
        int (*load)(TextureMgr*, Texture*, const char*);
        const char* why;
    } cases[] = {
        {"cut.png",
         [](TextureMgr* m, Texture* t, const char* f) {
             return m->load_texture_2d_from_file(t, f, false, ksc::PIXEL_FORMAT_RGBA_U8);
         },
         "its PNG data does not decode"},
        {"cut.png",
         [](TextureMgr* m, Texture* t, const char* f) {
             return m->load_hdr_texture_2d_from_file(t, f, false, ksc::PIXEL_FORMAT_RGBA_F32);
         },
         "its PNG data does not decode"},
        {"cut.png",
         [](TextureMgr* m, Texture* t, const char* f) {
             return m->load_cubemap_face_from_file(t, ksc::CUBEMAP_FACE_NEGATIVE_Z, f, false);
         },
         "its PNG data does not decode"},
        {"cut.jpg",
         [](TextureMgr* m, Texture* t, const char* f) {
             return m->load_texture_2d_from_file(t, f, false, ksc::PIXEL_FORMAT_RGB_U8);
         },
         "its JPEG data does not decode"},
        {"text.png",
         [](TextureMgr* m, Texture* t, const char* f) {
             return m->load_texture_2d_from_file(t, f, false, ksc::PIXEL_FORMAT_RGB_U8);
         },
         "no image codec decodes it"},
        {"empty.png",
         [](TextureMgr* m, Texture* t, const char* f) {
             return m->load_texture_2d_from_file(t, f, false, ksc::PIXEL_FORMAT_RGB_U8);
         },
         "the file is empty"},
        {"missing.png",
         [](TextureMgr* m, Texture* t, const char* f) {
             return m->load_texture_2d_from_file(t, f, false, ksc::PIXEL_FORMAT_RGB_U8);
         },
         "cannot open the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        // A fresh texture for each row, so that what one failed load leaves behind cannot affect
        // the next.
        Texture* t = mgr->create_texture();
        // The capture starts after the texture is made and ends with the loop pass, so the counts
        // below belong to this one load.
        kstest::LogCapture log;
        EXPECT_EQ(c.load(mgr, t, path.c_str()), 0);
        // One line, although the manager may try two codec names for a load; the failed attempts
        // are not logged one by one.
        EXPECT_EQ(log.count_containing("[error]"), 1);
        EXPECT_EQ(log.count("unable to load image " + path + " - " + c.why), 1)
            << (log.lines().empty() ? "no line" : log.lines().back());
        mgr->release_resource(nullptr, t, nullptr);
    }

    // The same cut PNG from memory, and a texture made in one call.
    std::vector<unsigned char> bytes(cut.begin(), cut.end());
    kstest::LogCapture log;
    EXPECT_EQ(mgr->create_texture_2d_from_memory(bytes.data(), unsigned(bytes.size()), false,
                                                 ksc::PIXEL_FORMAT_RGBA_U8),
              nullptr);
    // Without a path the message gives the size of the buffer instead.
    EXPECT_EQ(log.count("unable to load image from memory (" + std::to_string(bytes.size()) +
                        " bytes) - its PNG data does not decode"),
              1);
    EXPECT_EQ(mgr->create_texture_2d_from_file(dir.file("cut.png").c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8),
              nullptr);
    EXPECT_EQ(log.count("unable to load image " + dir.file("cut.png")), 1);
    // Two failed calls since the capture began, so two error lines: creating a texture in one call
    // adds no second message of its own.
    EXPECT_EQ(log.count_containing("[error]"), 2);
}

TEST_F(TextureMgrTest, CurrentCodecFirstThenTheFallback) {
    // The real stb codec has to go first, or two codecs would share the name "stb" and the lookup
    // could find either.
    mgr->unregister_all_image_codec_plugins();
    FakeCodec failing_stb("stb", false);
    mgr->register_image_codec_plugin(&failing_stb);
    Texture* t = mgr->create_texture();
    // With both names "stb" the same codec is tried twice.
    EXPECT_EQ(mgr->load_texture_2d_from_file(t, "any.png", false, ksc::PIXEL_FORMAT_RGB_U8), 0);
    // Two entries for one load: the fake notes each attempt before it fails, first as the current
    // codec and then as the fallback.
    EXPECT_EQ(failing_stb.wanted_formats.size(), 2u);
    // failing_stb is destroyed when the test body ends, before TearDown calls stop(), so it must
    // be out of the registry by then.
    mgr->unregister_all_image_codec_plugins();

    mgr->register_image_codec_plugin(&stb);
    mgr->register_image_codec_plugin(&exr);
    mgr->set_current_image_codec_name("tinyexr");
    EXPECT_STREQ(mgr->get_current_image_codec_name(), "tinyexr");
    // A null name is ignored and the current codec stays as it was.
    mgr->set_current_image_codec_name(nullptr);
    EXPECT_STREQ(mgr->get_current_image_codec_name(), "tinyexr");

    // An EXR loads through tinyexr, as RGBA float whatever was asked...
    const float rgba[2 * 2 * 4] = {0.25f, 0.5f, 0.75f, 1.0f, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1};
    const std::string exr_path = dir.file("small.exr");
    // Written with the library itself, so the manager's loading is tested against a file its own
    // code did not make.
    ASSERT_EQ(SaveEXR(rgba, 2, 2, 4, 0, exr_path.c_str(), nullptr), TINYEXR_SUCCESS);
    Texture* hdr = mgr->create_texture_2d_from_file(exr_path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32);
    ASSERT_NE(hdr, nullptr);
    EXPECT_EQ(hdr->get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_F32);
    EXPECT_EQ(hdr->get_image_ptr()->get_codec_id(), exr.get_id());
    // Index 1 is the green value of the first pixel, 0.5 in the array above.
    EXPECT_FLOAT_EQ(hdr->get_pixmap_f32_ptr()[1], 0.5f);

    // ...and a PNG fails with tinyexr, then loads through stb.
    const std::string png = write_png("p.png", 2, 2, pattern_rgba(2, 2));
    Texture* ldr = mgr->create_texture_2d_from_file(png.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(ldr, nullptr);
    // The id proves that the fallback did the work, though "tinyexr" is still the current name.
    EXPECT_EQ(ldr->get_image_ptr()->get_codec_id(), stb.get_id());
}

TEST_F(TextureMgrTest, CubeFacesAreDecodedAsRgbBytes) {
    mgr->unregister_all_image_codec_plugins();
    FakeCodec fake("stb", true);
    mgr->register_image_codec_plugin(&fake);
    // The texture is made as RGBA on purpose: the RGB requests seen below then come from the cube
    // loader and not from the texture's format.
    Texture* t = mgr->create_texture_cube(2, ksc::PIXEL_FORMAT_RGBA_U8, true);
    const char* names[6] = {"a", "b", "c", "d", "e", "f"};
    EXPECT_EQ(mgr->load_texture_cube_from_files(t, names, false), 1);
    // Six faces give six attempts, not twelve, because the fallback is not tried once the current
    // codec has succeeded.
    ASSERT_EQ(fake.wanted_formats.size(), 6u);
    for (ksc::PIXEL_FORMAT f : fake.wanted_formats)
        EXPECT_EQ(f, ksc::PIXEL_FORMAT_RGB_U8);
    EXPECT_EQ(t->get_type(), ksc::TEXTURE_TYPE_CUBEMAP);
    EXPECT_EQ(t->get_cubemap_image_ptr(ksc::CUBEMAP_FACE_NEGATIVE_Z)->get_codec_id(), fake.get_id());
    EXPECT_EQ(mgr->load_texture_cube_from_files(t, nullptr, false), 0);

    // A name no codec bears is logged with the face and the file.
    kstest::LogCapture log;
    // With the registry empty, neither the current name nor the fallback finds a codec. It also
    // takes out the local fake before it is destroyed.
    mgr->unregister_all_image_codec_plugins();
    EXPECT_EQ(mgr->load_cubemap_face_from_file(t, ksc::CUBEMAP_FACE_POSITIVE_Y, "sky_py.png", false), 0);
    EXPECT_TRUE(log.has("[error]\tunable to load cubemap face 2 from file (sky_py.png)"));
}

TEST_F(TextureMgrTest, CubeFromMemoryStopsAtTheFirstMissingFace) {
    const std::vector<unsigned char> png = file_bytes(write_png("face.png", 2, 2, pattern_rgba(2, 2)));
    std::vector<unsigned char> copy = png;
    // The gap sits at index 3 with good data on both sides, so the three faces before it can be
    // told apart from the missing one. The buffer is a non-const copy because the loader takes
    // plain unsigned char pointers.
    unsigned char* data[6] = {copy.data(), copy.data(), copy.data(), nullptr, copy.data(), copy.data()};
    unsigned real_sizes[6];
    for (unsigned& s : real_sizes)
        s = static_cast<unsigned>(copy.size());

    kstest::LogCapture log;
    Texture* t = mgr->create_texture();
    EXPECT_EQ(mgr->load_texture_cube_from_memory(t, data, real_sizes, false), 0);
    EXPECT_TRUE(log.has("[error]\tunable to load cubemap face 3 from memory buffer"));
    // Nothing is rolled back: the call returned 0, but faces 0 to 2 keep their decoded images. A
    // caller that gives up has to release the texture or load over them.
    for (int face = 0; face < 3; ++face)
        EXPECT_EQ(t->get_cubemap_image_ptr(static_cast<ksc::CUBEMAP_FACE>(face))->get_width(), 2u) << face;
    EXPECT_EQ(t->get_cubemap_image_ptr(ksc::CUBEMAP_FACE_NEGATIVE_Y)->get_width(), 0u);

    data[3] = copy.data();
    Texture* full = mgr->create_texture_cube_from_memory(data, real_sizes, false);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->get_cubemap_size(), 2u);
    // The PNG was written as RGBA; its faces still come out as RGB bytes.
    EXPECT_EQ(full->get_pixel_format(), ksc::PIXEL_FORMAT_RGB_U8);
}

TEST_F(TextureMgrTest, ArrayLayersLoadInTheirOwnFormat) {
    const std::vector<unsigned char> rgba = pattern_rgba(2, 2);
    const std::string png = write_png("layer.png", 2, 2, rgba);
    // Two layers of 2 x 2, so layer 2 in the load below is one past the end and is refused.
    Texture* t = mgr->create_texture_2d_array(2, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8, true);
    // Cleared by hand so that the check further down means something. It stays false after a layer
    // load, so a caller who wants the new layer on the GPU has to set it.
    t->get_data_ptr()->gpu_update_pending = false;
    EXPECT_EQ(mgr->load_texture_2d_array_layer_from_file(t, 2, png.c_str(), false), 0);
    ASSERT_EQ(mgr->load_texture_2d_array_layer_from_file(t, 1, png.c_str(), false), 1);
    const unsigned char* layer = t->get_data_ptr()->get_layer_pixmap_u8_ptr(1);
    EXPECT_EQ(std::vector<unsigned char>(layer, layer + rgba.size()), rgba);
    EXPECT_EQ(t->get_type(), ksc::TEXTURE_TYPE_2D_ARRAY);
    EXPECT_FALSE(t->get_data_ptr()->gpu_update_pending);

    // Raw layer bytes go into the layer's buffer.
    std::vector<unsigned char> raw(16, 0x5A);
    EXPECT_EQ(mgr->load_texture_2d_array_layer_from_raw_memory(t, 0, raw.data()), 1);
    EXPECT_EQ(t->get_data_ptr()->get_layer_pixmap_u8_ptr(0)[15], 0x5A);
    EXPECT_EQ(mgr->load_texture_2d_array_layer_from_raw_memory(t, 2, raw.data()), 0);

    // Freeing the pixmaps frees every layer.
    EXPECT_EQ(mgr->free_image_resource(t), 1);
    EXPECT_EQ(t->get_data_ptr()->get_layer_pixmap_u8_ptr(0), nullptr);
    EXPECT_EQ(t->get_data_ptr()->get_layer_pixmap_u8_ptr(1), nullptr);
}

TEST_F(TextureMgrTest, RawPixelsFillTheBufferOfTheirFormat) {
    // Values above 1 and below 0 are included, so clamping or a detour through bytes would break
    // the comparison.
    const float pixels[2 * 2 * 4] = {0.1f, 0.2f, 0.3f, 0.4f, 1, 2, 3, 4, 5, 6, 7, 8, -1, -2, -3, -4};
    Texture* t = mgr->create_texture_2d_from_raw_memory(pixels, 2, 2, ksc::PIXEL_FORMAT_RGBA_F32);
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->get_pixmap_f32_ptr(), nullptr);
    EXPECT_EQ(std::vector<float>(t->get_pixmap_f32_ptr(), t->get_pixmap_f32_ptr() + 16),
              std::vector<float>(pixels, pixels + 16));
    EXPECT_EQ(t->get_type(), ksc::TEXTURE_TYPE_2D);

    // Rows of three one-byte pixels follow each other without padding: 3 * 2 = 6 bytes, and index
    // 5 is the last pixel.
    const unsigned char bytes[3 * 2] = {1, 2, 3, 4, 5, 6};
    Texture* r = mgr->create_texture_2d_from_raw_memory(bytes, 3, 2, ksc::PIXEL_FORMAT_R_U8);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->get_pixmap_u8_ptr()[5], 6);
    // A zero width is refused with 0, although the pixel pointer is valid.
    EXPECT_EQ(mgr->load_texture_2d_from_raw_memory(r, bytes, 0, 2, ksc::PIXEL_FORMAT_R_U8), 0);
}

TEST_F(TextureMgrTest, WritesOnly2DTextures) {
    const std::vector<unsigned char> rgba = pattern_rgba(4, 2);
    Texture* t = mgr->create_texture_2d_from_raw_memory(rgba.data(), 4, 2, ksc::PIXEL_FORMAT_RGBA_U8);
    const std::string out = dir.file("out.png");
    ASSERT_EQ(mgr->write_texture_2d_to_file(t, out.c_str(), "png", nullptr), 1);
    // PNG is lossless, so the bytes read back must match exactly, alpha included.
    Texture* back = mgr->create_texture_2d_from_file(out.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(back->get_pixmap_u8_ptr(), back->get_pixmap_u8_ptr() + rgba.size()),
              rgba);

    Texture* cube = mgr->create_texture_cube(2, ksc::PIXEL_FORMAT_RGB_U8, true);
    EXPECT_EQ(mgr->write_texture_2d_to_file(cube, dir.file("cube.png").c_str(), "png", nullptr), 0);
    // The refusal comes before the file is opened, so no empty file is left behind.
    EXPECT_FALSE(kstest::file_exists(dir.file("cube.png")));
    EXPECT_EQ(mgr->write_texture_2d_to_file(t, nullptr, "png", nullptr), 0);
    // The texture and path are fine here; the unknown format name alone makes the write fail.
    EXPECT_EQ(mgr->write_texture_2d_to_file(t, dir.file("x.xyz").c_str(), "xyz", nullptr), 0);
}

TEST_F(TextureMgrTest, TrueTypeFontsBakeIntoOneChannel) {
    const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(kstest::file_exists(font)) << "fonts-dejavu-core provides the test font";
    Texture* t = mgr->create_texture_from_truetype_file(font, 24.0f, 256, 256);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_pixel_format(), ksc::PIXEL_FORMAT_R_U8);
    EXPECT_EQ(t->get_type(), ksc::TEXTURE_TYPE_2D);
    int lit = 0;
    // Each comparison adds 0 or 1, giving the number of texels with ink. The limit of 1000 out of
    // 65536 is loose on purpose, so that small differences in rasterising do not matter.
    for (int i = 0; i < 256 * 256; ++i)
        lit += t->get_pixmap_u8_ptr()[i] != 0;
    EXPECT_GT(lit, 1000);

    // A file that is not a font, or one cut short, gives an empty atlas and never reaches past its end.
    const std::string whole = kstest::read_file(font);
    struct Bad {
        const char* name;
        std::string bytes;
    };
    // The first has no font structure at all. The second keeps the true first 300 bytes, so it
    // begins like a font but lacks most of the data its tables refer to.
    const Bad bad[] = {{"junk.ttf", std::string(4096, 'x')}, {"cut.ttf", whole.substr(0, 300)}};
    for (const Bad& b : bad) {
        const std::string path = dir.file(b.name);
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(b.bytes.data(), 1, b.bytes.size(), f);
        fclose(f);
        Texture* e = mgr->create_texture_from_truetype_file(path.c_str(), 24.0f, 64, 64);
        // Content that cannot be baked still gives a texture, while a missing file or a zero atlas
        // width gives null. A caller cannot take a non-null result as proof of a usable font.
        ASSERT_NE(e, nullptr) << b.name;
        int any = 0;
        for (int i = 0; i < 64 * 64; ++i)
            any += e->get_pixmap_u8_ptr()[i] != 0;
        EXPECT_EQ(any, 0) << b.name;
    }
    EXPECT_EQ(mgr->create_texture_from_truetype_file(font, 24.0f, 0, 64), nullptr);
}

TEST_F(TextureMgrTest, StopReleasesTexturesAndFreesPixmapsOfTexturesStillHeld) {
    const std::vector<unsigned char> rgba = pattern_rgba(2, 2);
    Texture* kept = mgr->create_texture_2d_from_raw_memory(rgba.data(), 2, 2, ksc::PIXEL_FORMAT_RGBA_U8);
    // The result is dropped because the manager holds the one reference; this is the texture that
    // stop() can destroy outright.
    mgr->create_texture_2d(8, 8, ksc::PIXEL_FORMAT_RGB_U8, true);
    // A second holder, so the release inside stop() leaves this texture alive, at the price of its
    // pixels.
    kept->add_ref();
    const int stb_refs = stb.get_ref();
    EXPECT_EQ(stb_refs, 1);
    EXPECT_EQ(mgr->stop(nullptr), 1);
    // The unshared texture is gone; the held one stays listed without its pixmap.
    EXPECT_EQ(mgr->get_num_resources(), 1u);
    EXPECT_EQ(kept->get_pixmap_u8_ptr(), nullptr);
    EXPECT_EQ(stb.get_ref(), 0);
    // The test's own reference goes first, so that the release brings the count to 0 and unlists
    // the texture. In the other order it would stay listed and TearDown would find one resource
    // left.
    kept->remove_ref();
    mgr->release_texture(nullptr, kept, nullptr);
}
