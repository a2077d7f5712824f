// A material's textures on a real context: consecutive texture units, and loading its texture names
// from disk, from a zip file, from a zip in memory and from a memory zip of the demo.
#include <gtest/gtest.h>

#include "../renderer/gl_test_window.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "objects/ksc_material.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_utils_zip.h"
#include "kstest_log.h"
#include "kstest_zip.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using kstest::Bytes;
using kstest::GLTestWindow;

// Writes a whole buffer to a file. ASSERT_NE needs a function returning void and leaves only this
// helper, so after a failed open the calling test runs on.
void write_bytes(const std::string& path, const Bytes& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

// Gives each test a window with a real context, the shared texture manager with the stb codec
// registered, and a fresh material held by the material manager. The window is declared first and
// so destroyed last, after the members that may depend on its context.
class MaterialTextures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(window.ok());
        r = window.renderer();
        mgr = ksc::TextureMgr::get();
        mgr->register_image_codec_plugin(&stb);
        material = ksc::MaterialMgr::get()->create_material(nullptr);
    }
    // The order matters: the material gives up its texture references first, then the manager
    // drops its own while the context still exists. Any texture left in the manager's list after
    // that fails the test.
    void TearDown() override {
        ksc::MaterialMgr::get()->release_resource(nullptr, material, nullptr);
        mgr->stop(r);
        EXPECT_EQ(mgr->get_num_resources(), 0u);
    }

    // The bytes of a 2 x 2 PNG of one colour.
    Bytes png_of(unsigned char red) {
        // Goes through the codec and a scratch file that each call overwrites. PNG is lossless, so
        // the red value survives and can identify the texture later.
        ksc::Image image;
        image.create(2, 2, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true);
        image.fill_color_rgba_u8(red, 0, 0, 255);
        const std::string path = dir.file("tmp.png");
        EXPECT_TRUE(stb.save_image_to_file(&image, path.c_str(), "png", nullptr));
        const std::string s = kstest::read_file(path);
        return Bytes(s.begin(), s.end());
    }

    // Every texture of the material is uploaded and holds its red value at texel 0.
    void expect_loaded(const std::vector<unsigned char>& reds) {
        // This check is fatal because the loop fetches one texture per expected value and uses the
        // pointer without testing it.
        ASSERT_EQ(material->get_num_textures(), reds.size());
        for (unsigned i = 0; i < reds.size(); ++i) {
            ksc::Texture* t = material->get_texture_by_index(i);
            EXPECT_TRUE(t->is_loaded_in_gpu_memory()) << i;
            EXPECT_EQ(t->get_renderer_id(), r->get_id()) << i;
            // Byte 0 of the RGBA pixels is red. Reading it here relies on the texture keeping its
            // pixels in main memory after the upload.
            EXPECT_EQ(t->get_pixmap_u8_ptr()[0], reds[i]) << i;
            EXPECT_TRUE(mgr->has_resource(t)) << i;
            EXPECT_EQ(t->get_ref(), 2) << i; // the manager's and the material's
        }
    }

    GLTestWindow window;
    ksc::RendererOpenGL* r = nullptr;
    ksc::TextureMgr* mgr = nullptr;
    // The manager is given a pointer to this codec, so it has to outlive the stop call in
    // TearDown; as a member it does.
    ksc::ImageCodecStb stb;
    ksc::Material* material = nullptr;
    kstest::TempDir dir;
};

} // namespace

TEST_F(MaterialTextures, TexturesBindToConsecutiveUnitsFromTheOffset) {
    std::vector<GLuint> ids;
    for (unsigned char red : {10, 20, 30}) {
        const Bytes png = png_of(red);
        // The loader takes a non-const pointer, hence the cast. The PNG bytes live for one pass of
        // the loop only, while the texture is used long after.
        ksc::Texture* t = material->load_texture_from_memory(r, const_cast<unsigned char*>(png.data()),
                                                             static_cast<unsigned>(png.size()),
                                                             ksc::PIXEL_FORMAT_RGBA_U8, false);
        ASSERT_NE(t, nullptr);
        ids.push_back(t->get_data_ptr()->opengl_texture_id);
        ASSERT_NE(ids.back(), 0u);
    }
    // With offset 2 the three textures go to units 2, 3 and 4 in the order they were added. Unit
    // 1, just below the offset, must stay empty.
    material->set_texture_unit_offset(2);
    EXPECT_EQ(material->bind_textures(r), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(r->gl_texture_get_current(2 + i), ids[i]) << i;
    EXPECT_EQ(r->gl_texture_get_current(1), 0u);
    EXPECT_EQ(material->unbind_textures(r), 3u);
    for (unsigned i = 0; i < 3; ++i)
        EXPECT_EQ(r->gl_texture_get_current(2 + i), 0u) << i;

    // Removing a texture gives back the material's reference; the manager still lists it.
    ksc::Texture* first = material->get_texture_by_index(0);
    // Removal goes by the texture's id, not by its index. The pointer stays valid afterwards
    // because the manager still holds a reference.
    EXPECT_TRUE(material->remove_texture(first->get_id()));
    EXPECT_EQ(first->get_ref(), 1);
    EXPECT_TRUE(mgr->has_resource(first));
    EXPECT_EQ(material->get_num_textures(), 2u);

    // A failed load from memory leaves nothing behind.
    const unsigned before = mgr->get_num_resources();
    unsigned char junk[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(material->load_texture_from_memory(r, junk, sizeof(junk), ksc::PIXEL_FORMAT_RGBA_U8, false),
              nullptr);
    EXPECT_EQ(mgr->get_num_resources(), before);
    // Two of the three textures remain after the removal above, and the failed load added none.
    EXPECT_EQ(material->get_num_textures(), 2u);
}

TEST_F(MaterialTextures, NamesLoadFromDiskWithASecondAttemptOnTheBareName) {
    write_bytes(dir.file("a.png"), png_of(40));
    write_bytes(dir.file("b.png"), png_of(50));
    // Folder and name are joined as they are, so the folder has to end with a slash.
    const std::string folder = dir.path() + "/";
    kstest::LogCapture log;
    material->async_loading_add_texture_filename("a.png");
    material->async_loading_add_texture_filename("textures/b.png"); // found only as "b.png"
    material->async_loading_add_texture_filename("missing.png");
    // The result is the number of textures loaded: a.png at once, b.png on the second attempt, and
    // missing.png not at all. No counter reset is needed before this call.
    EXPECT_EQ(material->async_loading_process_all_texture_filenames(r, folder.c_str(),
                                                                    ksc::PIXEL_FORMAT_RGBA_U8, false),
              2);
    expect_loaded({40, 50});
    EXPECT_STREQ(material->get_texture_by_index(0)->get_filename(), (folder + "a.png").c_str());
    // The texture keeps the path that worked, so "textures/" is gone from it.
    EXPECT_STREQ(material->get_texture_by_index(1)->get_filename(), (folder + "b.png").c_str());
    // Only missing.png reaches the final message; textures/b.png fails once and then loads.
    EXPECT_EQ(log.count("loading FAILED, no hope!"), 1);
    EXPECT_EQ(log.count("loaded ok."), 2);
    EXPECT_EQ(material->async_loading_get_num_texture_filenames(), 0u);

    // A name that fails twice, with the stb codec tried for each attempt, logs exactly its three lines
    // and the texture manager's one line per attempt.
    log.clear();
    material->async_loading_add_texture_filename("sub/missing.png");
    EXPECT_EQ(material->async_loading_process_all_texture_filenames(r, folder.c_str(),
                                                                    ksc::PIXEL_FORMAT_RGBA_U8, false),
              0);
    ASSERT_EQ(log.lines().size(), 5u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    // A line from any other source fails.
    for (const std::string& line : log.lines())
        EXPECT_TRUE(line.rfind("Material ", 0) == 0 || line.rfind("unable to load image " + folder, 0) == 0)
            << line;
    EXPECT_EQ(log.count("unable to load image " + folder + "sub/missing.png - cannot open the file"), 1);
    EXPECT_EQ(log.count("unable to load image " + folder + "missing.png - cannot open the file"), 1);
    EXPECT_EQ(log.count("loading FAILED, no hope!"), 1);

    // One name per call: a failing name stays current.
    material->async_loading_add_texture_filename("missing.png");
    material->async_loading_add_texture_filename("a.png");
    // Sets the counter to the two names queued again, so the call below begins with the first.
    material->async_loading_texture_reset_counter();
    unsigned left = 99;
    EXPECT_FALSE(material->async_loading_process_next_texture(r, folder.c_str(), ksc::PIXEL_FORMAT_RGBA_U8,
                                                              false, &left));
    // Both names are still waiting: missing.png failed and a.png was not reached. The two textures
    // counted next are those of the first batch.
    EXPECT_EQ(left, 2u);
    EXPECT_EQ(material->get_num_textures(), 2u);
}

TEST_F(MaterialTextures, NamesLoadFromAZipOnDiskAndInMemory) {
    // The entry names are what the material asks for, directory part included. Red values 60 and
    // 70 tell the two images apart.
    const Bytes zip = kstest::build_stored_zip({{"red.png", png_of(60)}, {"maps/blue.png", png_of(70)}});
    const std::string zip_path = dir.file("demo.zip");
    write_bytes(zip_path, zip);
    kstest::LogCapture log;

    material->async_loading_add_texture_filename("red.png");
    material->async_loading_add_texture_filename("maps/blue.png");
    material->async_loading_add_texture_filename("absent.png");
    // A name absent from the archive is logged and skipped, and the names around it still load.
    EXPECT_EQ(material->async_loading_process_all_texture_filenames_v2(r, zip_path.c_str(), nullptr,
                                                                       ksc::PIXEL_FORMAT_RGBA_U8, false),
              2);
    expect_loaded({60, 70});
    // A texture from an archive is named after its entry, without the path of the zip.
    EXPECT_STREQ(material->get_texture_by_index(1)->get_filename(), "maps/blue.png");
    EXPECT_EQ(log.count("*** unable to extract texture (absent.png) from zip file (" + zip_path + ")"), 1);
    // expect_loaded compares the whole texture list, so the material is emptied before the next
    // source is tried.
    material->remove_all_textures();

    // The same archive from a caller's buffer.
    Bytes copy = zip;
    material->async_loading_add_texture_filename("maps/blue.png");
    material->async_loading_add_texture_filename("absent.png");
    EXPECT_EQ(
        material->async_loading_process_all_texture_filenames_v3(
            r, copy.data(), static_cast<unsigned>(copy.size()), nullptr, ksc::PIXEL_FORMAT_RGBA_U8, false),
        1);
    expect_loaded({70});
    EXPECT_EQ(log.count("*** unable to extract texture (absent.png) from memoryy zip buffer"), 1);
    material->remove_all_textures();

    // The demo archive held as a memory zip.
    const int id = ksc::utils::memory_zip_open(zip_path.c_str(), nullptr, 0);
    ASSERT_NE(id, 0);
    ksc::utils::ksc_memory_zip_t* demo = ksc::utils::_memory_zip_get(id);
    ASSERT_NE(demo, nullptr);
    material->async_loading_add_texture_filename("red.png");
    EXPECT_EQ(material->async_loading_process_all_texture_filenames_v3(r, demo->data, demo->size, nullptr,
                                                                       ksc::PIXEL_FORMAT_RGBA_U8, false),
              1);
    expect_loaded({60});
    // Closed only after the last load, since that load reads straight from the data of the memory
    // zip.
    EXPECT_TRUE(ksc::utils::memory_zip_close(id));
}
