// The texture record: defaults, counting, names, size and format sources, pixmap ownership.
#include <gtest/gtest.h>

#include "gpu/ksc_texture_data.h"

#include <string>
#include <vector>

using ksc::TextureData;

// The starting values a caller can rely on before setting anything. The name and the compression
// format read as empty text, but the file name is null until one is given, so it has to be checked
// before it is used as a string. An update is pending from the start, while the GL id is still 0.
TEST(TextureData, Defaults) {
    TextureData t;
    EXPECT_STREQ(t.get_texture_name(), "");
    EXPECT_EQ(t.get_texture_id(), 0);
    EXPECT_EQ(t.get_texture_filename(), nullptr);
    EXPECT_FALSE(t.is_loaded_in_gpu_memory());
    EXPECT_TRUE(t.gpu_update_pending);
    EXPECT_FALSE(t.gpu_reload_pending);
    EXPECT_EQ(t.get_type(), 2);
    EXPECT_TRUE(t.gen_mipmaps);
    EXPECT_EQ(t.get_mipmap_base_level(), 0);
    EXPECT_EQ(t.get_mipmap_max_level(), -1);
    EXPECT_EQ(t.filtering_mode, ksc::SAMPLER_FILTERING_BILINEAR);
    EXPECT_EQ(t.addressing_mode, ksc::SAMPLER_ADDRESSING_REPEAT);
    EXPECT_FLOAT_EQ(t.anisotropy, 1.0f);
    EXPECT_EQ(t.gl_internal_format, 6408);
    EXPECT_EQ(t.opengl_texture_id, 0u);
    EXPECT_EQ(t.bindless_handle, 0u);
    EXPECT_EQ(t.renderer_id, 0);
    EXPECT_STREQ(t.get_compression_format(), "");
    EXPECT_FALSE(t.get_gpu_compression_state());
    EXPECT_TRUE(t.get_s3tc_compression_state());
    EXPECT_EQ(t.get_gpu_memory_size(), 0);
    EXPECT_EQ(t.get_gpu_memory_size_compressed(), 0);
    EXPECT_EQ(t.get_ref(), 0);
    EXPECT_EQ(t.get_num_layers(), 0u);
    EXPECT_EQ(t.get_width(), 0u);
    EXPECT_EQ(t.get_pixmap_ptr(), nullptr);
}

TEST(TextureData, ReferenceCountNeverGoesBelowZero) {
    TextureData t;
    // A release at zero is not carried forward as a debt: the two inc_ref calls and one dec_ref
    // that follow give 0 + 2 - 1 = 1, where a stored -1 would have led to 0.
    t.dec_ref();
    EXPECT_EQ(t.get_ref(), 0);
    t.inc_ref();
    t.inc_ref();
    t.dec_ref();
    EXPECT_EQ(t.get_ref(), 1);
    t.dec_ref();
    t.dec_ref();
    EXPECT_EQ(t.get_ref(), 0);
}

TEST(TextureData, NamesFileAndCompressionTexts) {
    TextureData t;
    const std::string long_name(128, 'n');
    // A name of 128 characters comes back as 127: the rest is cut off, and the shortened text is
    // what later reads return.
    t.set_texture_name_and_id(long_name.c_str(), 5);
    EXPECT_EQ(std::string(t.get_texture_name()), std::string(127, 'n'));
    t.set_texture_name_and_id("short", 6);
    EXPECT_STREQ(t.get_texture_name(), "short");
    // A null name keeps the old text, yet the id is still taken, so after this call the text dates
    // from id 6 and the id is 7.
    t.set_texture_name_and_id(nullptr, 7);
    EXPECT_STREQ(t.get_texture_name(), "short");
    EXPECT_EQ(t.get_texture_id(), 7);

    t.set_texture_filename("a.png");
    // Neither an empty nor a null file name clears the stored one; it takes cleanup(), further
    // down, to make it null again.
    t.set_texture_filename("");
    t.set_texture_filename(nullptr);
    EXPECT_STREQ(t.get_texture_filename(), "a.png");
    t.set_texture_filename("b.jpg");
    EXPECT_STREQ(t.get_texture_filename(), "b.jpg");

    EXPECT_EQ(t.set_compression_format(nullptr), 0);
    EXPECT_FALSE(t.get_gpu_compression_state());
    const std::string forty(40, 'c');
    // Forty characters are cut to 31 and the call still returns 1. A non-empty name also switches
    // the compression state on, which the refused null above did not.
    EXPECT_EQ(t.set_compression_format(forty.c_str()), 1);
    EXPECT_EQ(std::string(t.get_compression_format()), std::string(31, 'c'));
    EXPECT_TRUE(t.get_gpu_compression_state());
    // The empty name is tried from both states, because with false alone a setter that switched
    // the state off would pass as well.
    t.set_gpu_compression_state(false);
    EXPECT_EQ(t.set_compression_format(""), 1);
    EXPECT_STREQ(t.get_compression_format(), "");
    EXPECT_FALSE(t.get_gpu_compression_state()); // an empty name leaves the state alone
    t.set_gpu_compression_state(true);
    EXPECT_EQ(t.set_compression_format(""), 1);
    EXPECT_TRUE(t.get_gpu_compression_state());

    // Storing a GL id also clears gpu_update_pending, which had been true since construction. Code
    // that still wants an upload after this call has to raise the flag again.
    EXPECT_EQ(t.set_opengl_texture_id(12), 1);
    EXPECT_EQ(t.opengl_texture_id, 12u);
    EXPECT_FALSE(t.gpu_update_pending);

    // Clean-up frees pixmaps and file name, keeps settings.
    t.image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    t.cleanup();
    EXPECT_EQ(t.get_texture_filename(), nullptr);
    EXPECT_EQ(t.get_pixmap_u8_ptr(), nullptr);
    EXPECT_EQ(t.opengl_texture_id, 12u);
    EXPECT_STREQ(t.get_texture_name(), "short");
}

TEST(TextureData, MipmapCount) {
    // The count follows the longer side, halved and rounded down until it reaches 1, plus the
    // full-size level: 640, 320, 160, 80, 40, 20, 10, 5, 2, 1 makes 10. The 1 x 300 and 300 x 1
    // rows show that either side can be the longer one, and an empty image has no levels.
    const struct {
        uint32_t w, h;
        int n;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {256, 256, 9}, {640, 480, 10}, {1, 300, 9}, {300, 1, 9}};
    for (const auto& c : cases) {
        TextureData t;
        t.image.create(c.w, c.h, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, false);
        EXPECT_EQ(t.get_max_number_of_mipmaps(), c.n) << c.w << " x " << c.h;
    }
}

TEST(TextureData, CubeMapAnswersFromFacePositiveX) {
    TextureData t;
    t.type = ksc::TEXTURE_TYPE_CUBEMAP;
    for (auto& face : t.cubemap_faces)
        ASSERT_EQ(face.image.create(16, 16, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true), 1);
    // Width and height still come from the main image, which was not created here, so a cube map's
    // size has to be asked with get_cubemap_size().
    EXPECT_EQ(t.get_width(), 0u);
    EXPECT_EQ(t.get_height(), 0u);
    EXPECT_EQ(t.get_cubemap_size(), 16u);
    EXPECT_EQ(t.get_pixel_format(), ksc::PIXEL_FORMAT_RGB_U8);
    EXPECT_EQ(t.get_pixel_format_size(), 0); // from the empty main image

    // Converting a cube map converts all six faces and reports 1 even when faces refuse.
    ASSERT_EQ(t.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_U8), 1);
    for (auto& face : t.cubemap_faces)
        EXPECT_EQ(face.image.get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_U8);
    // Four byte channels to one is a refused conversion, so the face keeps RGBA. A caller that
    // needs to know has to read the face's format, not the result.
    EXPECT_EQ(t.update_pixel_format(ksc::PIXEL_FORMAT_R_U8), 1);
    EXPECT_EQ(t.cubemap_faces[5].image.get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_U8);

    t.cleanup_cubemap_data();
    for (auto& face : t.cubemap_faces)
        EXPECT_EQ(face.image.get_u8_ptr(), nullptr);
}

TEST(TextureData, LayersAnswerFromTheFirstLayer) {
    TextureData t;
    t.type = ksc::TEXTURE_TYPE_2D_ARRAY;
    // The main image differs from the layers in size and format, so an answer taken from it by
    // mistake cannot match the checks below.
    t.image.create(1, 1, 1, ksc::PIXEL_FORMAT_R_U8, true, true);
    // The record takes over this array, so it must come from new[], and num_layers has to be set
    // to its true length by hand.
    t.layers.layer_images = new ksc::Image[3];
    t.layers.num_layers = 3;
    for (uint32_t i = 0; i < 3; ++i)
        ASSERT_EQ(t.layers.layer_images[i].create(8, 4, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true), 1);
    EXPECT_EQ(t.get_num_layers(), 3u);
    EXPECT_EQ(t.get_width(), 8u);
    EXPECT_EQ(t.get_height(), 4u);
    EXPECT_EQ(t.get_depth(), 1u);
    EXPECT_EQ(t.get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_F32);
    // Four channels of four bytes each.
    EXPECT_EQ(t.get_pixel_format_size(), 16);
    EXPECT_EQ(t.get_pixmap_f32_ptr(), t.layers.layer_images[0].get_f32_ptr());
    // The untyped getter picks the buffer that fits the format: floats here, bytes after the
    // conversion below.
    EXPECT_EQ(t.get_pixmap_ptr(), t.layers.layer_images[0].get_f32_ptr());
    EXPECT_EQ(t.get_layer_pixmap_ptr(2), t.layers.layer_images[2].get_f32_ptr());
    EXPECT_EQ(t.get_layer_pixmap_u8_ptr(2), nullptr);
    // Valid indices run from 0 to 2; one past the end gives null.
    EXPECT_EQ(t.get_layer_pixmap_ptr(3), nullptr);

    ASSERT_EQ(t.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_U8), 1);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(t.layers.layer_images[i].get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_U8);
    EXPECT_EQ(t.image.get_pixel_format(), ksc::PIXEL_FORMAT_R_U8); // the main image is not a layer
    EXPECT_EQ(t.get_pixmap_ptr(), t.layers.layer_images[0].get_u8_ptr());

    t.layers.cleanup();
    EXPECT_EQ(t.get_num_layers(), 0u);
    EXPECT_EQ(t.layers.layer_images, nullptr);
    // With the layers gone the type is still 2D array, but the width falls back to the main image.
    EXPECT_EQ(t.get_width(), 1u);
}

TEST(TextureData, MainImageConversionAndNoiseReportTheImagesResult) {
    TextureData t;
    t.image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    // For a plain 2D texture the result can be trusted as the image's own answer, unlike the cube
    // map case: RGBA to R fails, RGBA bytes to RGB floats works.
    EXPECT_EQ(t.update_pixel_format(ksc::PIXEL_FORMAT_R_U8), 0);
    EXPECT_EQ(t.update_pixel_format(ksc::PIXEL_FORMAT_RGB_F32), 1);
    EXPECT_EQ(t.get_pixmap_ptr(), t.image.get_f32_ptr());
    EXPECT_EQ(t.fill_with_noise(1, ksc::vec4(), ksc::vec4(1, 1, 1, 1), 3), 1);
    // The noise call is the same as above; the one-channel float format alone makes it fail.
    t.image.create(2, 2, 1, ksc::PIXEL_FORMAT_R_F32, true, true);
    EXPECT_EQ(t.fill_with_noise(1, ksc::vec4(), ksc::vec4(1, 1, 1, 1), 3), 0);
}

TEST(TextureData, AttachedPixmapsOutliveTheRecord) {
    std::vector<unsigned char> pixels(4 * 4 * 4, 33);
    std::vector<float> fpixels(4 * 4 * 4, 0.5f);
    {
        TextureData* t = new TextureData();
        t->image.create(4, 4, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, false);
        t->set_pixmap_u8_ptr(pixels.data());
        t->set_pixmap_f32_ptr(fpixels.data());
        // Both buffers are attached, and the RGBA_U8 format decides that the bytes are returned.
        EXPECT_EQ(t->get_pixmap_ptr(), pixels.data());
        // Clean-up leaves attached pointers in place, as they belong to the vectors, which would
        // otherwise free them a second time.
        t->cleanup();
        EXPECT_EQ(t->get_pixmap_u8_ptr(), pixels.data());
        delete t; // must not free either outside buffer
    }
    EXPECT_EQ(pixels[0], 33);
    EXPECT_FLOAT_EQ(fpixels[0], 0.5f);

    // Owned buffers of the main image, the faces and the layers all go with the record (the leak
    // checker of the test build reports any that stays).
    TextureData* t = new TextureData();
    t->image.create(4, 4, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    // The type is still 2D here, so faces and layers must be freed whatever the type says. Layer 0
    // stays empty to cover a layer without a pixmap.
    for (auto& face : t->cubemap_faces)
        face.image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true);
    t->layers.layer_images = new ksc::Image[2];
    t->layers.num_layers = 2;
    t->layers.layer_images[1].create(2, 2, 1, ksc::PIXEL_FORMAT_R_U8, true, true);
    t->set_texture_filename("owned.png");
    delete t;
}
