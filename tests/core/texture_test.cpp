// The texture resource without a GPU: creation, the shared record, CPU edits and the stale mark,
// render-target links and the operations that need a renderer.
#include <gtest/gtest.h>

#include "gpu/ksc_renderer.h"
#include "renderer_opengl/ksc_renderer_opengl.h"
#include "gpu/ksc_texture.h"
#include "kstest_log.h"
#include "kstest_null_renderer.h"

#include <atomic>
#include <functional>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using ksc::Texture;
using ksc::TextureData;

namespace {

// Counts the unloads a record's last holder asks for; nothing reaches GL.
class UnloadCounter : public ksc::RendererOpenGL {
public:
    int texture_unload(TextureData* texture) override {
        unloaded.push_back(texture);
        return 1;
    }
    std::vector<TextureData*> unloaded;
};

// Counts the refreshes of 2D textures; each takes a while, as a real upload does.
class SlowUpdateCounter : public kstest::NullRenderer {
public:
    int texture_2d_update(TextureData*, int, int, int, int, bool) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++updates;
        return 1;
    }
    std::atomic<int> updates{0};
};

// Runs `during` in the middle of each update, as an edit on another thread may come while one
// window's thread writes the texture to the GPU.
class EditDuringUpdate : public kstest::NullRenderer {
public:
    int texture_2d_update(TextureData*, int, int, int, int, bool) override {
        ++updates;
        if (during) during();
        during = nullptr;
        return 1;
    }
    std::function<void()> during;
    int updates = 0;
};

} // namespace

TEST(Texture, NewTextureHoldsAFreshRecord) {
    Texture t;
    EXPECT_EQ(std::string(t.get_name()), "texture_" + std::to_string(t.get_id()));
    EXPECT_EQ(t.get_type(), ksc::TEXTURE_TYPE_2D);
    EXPECT_TRUE(t.is_type_of(ksc::NODE_TYPE_RESOURCE));
    EXPECT_TRUE(t.is_type_of(ksc::NODE_TYPE_TEXTURE));
    TextureData* d = t.get_data_ptr();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->get_ref(), 1);
    EXPECT_STREQ(d->get_texture_name(), t.get_name());
    EXPECT_EQ(d->get_texture_id(), t.get_id());
    EXPECT_EQ(t.get_audio_video_block_id(), 0);
    // The renderer id is the record's, set by whoever made the GPU texture.
    d->renderer_id = 77;
    EXPECT_EQ(t.get_renderer_id(), 77);

    t.set_name("bricks");
    EXPECT_STREQ(d->get_texture_name(), "bricks");
}

TEST(Texture, CreateOperationsSetSizeFormatAndType) {
    struct Case {
        const char* what;
        int (*create)(Texture&);
        int type;
        unsigned width, height, cube;
        ksc::PIXEL_FORMAT format;
    };
    const Case cases[] = {
        {"1d", [](Texture& t) { return t.create_1d(7, ksc::PIXEL_FORMAT_RGB_U8, true); }, 1, 7, 1, 0,
         ksc::PIXEL_FORMAT_RGB_U8},
        {"2d", [](Texture& t) { return t.create_2d(5, 3, ksc::PIXEL_FORMAT_RGBA_U8, true); }, 2, 5, 3, 0,
         ksc::PIXEL_FORMAT_RGBA_U8},
        {"rect", [](Texture& t) { return t.create_2d_rectangle(6, 2, ksc::PIXEL_FORMAT_R_F32, true); }, 6, 6,
         2, 0, ksc::PIXEL_FORMAT_R_F32},
        // A cube map's main image stays empty: width and height 0, size from face +X.
        {"cube", [](Texture& t) { return t.create_cubemap(4, ksc::PIXEL_FORMAT_RGBA_U8, true); }, 4, 0, 0, 4,
         ksc::PIXEL_FORMAT_RGBA_U8},
        {"array", [](Texture& t) { return t.create_2d_array(3, 2, 4, ksc::PIXEL_FORMAT_RGB_U8, true); }, 7, 3,
         2, 0, ksc::PIXEL_FORMAT_RGB_U8},
    };
    for (const Case& c : cases) {
        Texture t;
        EXPECT_EQ(c.create(t), 1) << c.what;
        EXPECT_EQ(t.get_type(), c.type) << c.what;
        EXPECT_EQ(t.get_width(), c.width) << c.what;
        EXPECT_EQ(t.get_height(), c.height) << c.what;
        EXPECT_EQ(t.get_cubemap_size(), c.cube) << c.what;
        EXPECT_EQ(t.get_pixel_format(), c.format) << c.what;
    }

    Texture cube;
    cube.create_cubemap(4, ksc::PIXEL_FORMAT_RGBA_U8, true);
    EXPECT_EQ(cube.get_data_ptr()->get_pixel_format_size(), 0); // from the empty main image
    ASSERT_NE(cube.get_cubemap_image_ptr(ksc::CUBEMAP_FACE_NEGATIVE_Z), nullptr);
    EXPECT_NE(cube.get_cubemap_image_ptr(ksc::CUBEMAP_FACE_NEGATIVE_Z)->get_u8_ptr(), nullptr);
    EXPECT_EQ(cube.get_cubemap_image_ptr(static_cast<ksc::CUBEMAP_FACE>(6)), nullptr);

    // Without a pixmap only size and format are recorded.
    Texture empty;
    EXPECT_EQ(empty.create_2d(16, 8, ksc::PIXEL_FORMAT_RGBA_U8, false), 1);
    EXPECT_EQ(empty.get_width(), 16u);
    EXPECT_EQ(empty.get_pixmap_u8_ptr(), nullptr);

    // A format without a CPU layout fails the image and leaves the type; a cube map still reports 1.
    Texture bad;
    bad.create_1d(4, ksc::PIXEL_FORMAT_RGB_U8, true);
    EXPECT_EQ(bad.create_2d(4, 4, ksc::PIXEL_FORMAT_RGBA_UI32, true), 0);
    EXPECT_EQ(bad.get_type(), ksc::TEXTURE_TYPE_1D);
    EXPECT_EQ(bad.create_cubemap(4, ksc::PIXEL_FORMAT_RGBA_UI32, true), 1);
    EXPECT_EQ(bad.get_type(), ksc::TEXTURE_TYPE_CUBEMAP);
}

TEST(Texture, ArrayLayersAndTheirFailure) {
    Texture t;
    ASSERT_EQ(t.create_2d_array(2, 2, 3, ksc::PIXEL_FORMAT_RGBA_U8, true), 1);
    const float red[4] = {255, 0, 0, 255};
    EXPECT_EQ(t.set_texel_2d_array_v2(2, 1, 1, red), 1);
    float out[4] = {};
    EXPECT_EQ(t.get_texel_2d_array_v2(2, 1, 1, out), 1);
    EXPECT_FLOAT_EQ(out[0], 1.0f);
    EXPECT_EQ(t.get_texel_2d_array_v2(0, 1, 1, out), 1);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    // Layer indexes at or above the count are refused by every layer operation.
    const unsigned char pixels[16] = {};
    EXPECT_EQ(t.set_texel_2d_array_v1(3, 0, 0, ksc::vec4()), 0);
    EXPECT_EQ(t.set_texel_2d_array_v3(3, 0, red), 0);
    EXPECT_EQ(t.update_pixmap_rgba_u8_2d_array(3, pixels), 0);
    EXPECT_EQ(t.get_texel_2d_array_v1(3, 0, out), 0);
    EXPECT_EQ(t.update_pixmap_rgba_u8_2d_array(1, pixels), 1);

    // A layer that cannot be made is logged with its index; the type stays.
    kstest::LogCapture log;
    Texture big;
    EXPECT_EQ(big.create_2d_array(0xFFFFFFFFu, 0xFFFFFFFFu, 2, ksc::PIXEL_FORMAT_RGBA_U8, true), 0);
    EXPECT_EQ(big.get_type(), ksc::TEXTURE_TYPE_2D);
    EXPECT_TRUE(log.has("[error]\ttexture 2D array: failed to allocate memory for layer 0"));
}

TEST(Texture, EditsMarkTheGpuCopyStaleOnlyWhenTheySucceed) {
    Texture t;
    t.create_2d(4, 4, ksc::PIXEL_FORMAT_RGBA_U8, true);
    TextureData* d = t.get_data_ptr();
    d->gpu_update_pending = false;

    EXPECT_EQ(t.set_texel_2d(1, 2, ksc::vec4(10, 20, 30, 40)), 1);
    EXPECT_TRUE(d->gpu_update_pending);
    float texel[4] = {};
    EXPECT_EQ(t.get_texel_2d_v2(1, 2, texel), 1);
    EXPECT_FLOAT_EQ(texel[1], 20.0f / 255.0f);

    d->gpu_update_pending = false;
    EXPECT_EQ(t.set_texel_2d(0, 4, ksc::vec4(1, 1, 1, 1)), 0); // past the last row
    EXPECT_FALSE(d->gpu_update_pending);
    EXPECT_EQ(t.inject_opacity_map_to_alpha_channel(nullptr), 0);
    EXPECT_FALSE(d->gpu_update_pending);

    // A flip sets the mark to its flag: false clears it.
    d->gpu_update_pending = true;
    EXPECT_EQ(t.flip_vertical(false), 1);
    EXPECT_FALSE(d->gpu_update_pending);
    EXPECT_EQ(t.get_texel_2d_v2(1, 1, texel), 1);
    EXPECT_FLOAT_EQ(texel[1], 20.0f / 255.0f);
    EXPECT_EQ(t.flip_horizontal(true), 1);
    EXPECT_TRUE(d->gpu_update_pending);

    EXPECT_EQ(t.update_pixel_format(ksc::PIXEL_FORMAT_RGBA_F32), 1);
    EXPECT_EQ(t.get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_F32);
    EXPECT_NE(t.get_pixmap_f32_ptr(), nullptr);
}

// Two windows bind one texture at the same moment after an edit: exactly one of them writes the
// edit to the GPU copy, and an edit made after that is written again.
TEST(Texture, AnEditIsUploadedOnceWhenTwoThreadsBindTheTextureAtOnce) {
    Texture t;
    ASSERT_EQ(t.create_2d(8, 8, ksc::PIXEL_FORMAT_RGBA_U8, true), 1);
    SlowUpdateCounter first, second;
    t.bind(&first, 0);
    ASSERT_EQ(first.updates, 1);
    first.updates = 0;

    const int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_EQ(t.set_texel_2d(1, 1, ksc::vec4(float(round), 0, 0, 255)), 1);
        std::atomic<int> ready{0};
        auto bind_when_both_ready = [&](SlowUpdateCounter* renderer) {
            ++ready;
            while (ready < 2)
                std::this_thread::yield();
            t.bind(renderer, 0);
        };
        std::thread a(bind_when_both_ready, &first);
        std::thread b(bind_when_both_ready, &second);
        a.join();
        b.join();
        EXPECT_FALSE(t.get_data_ptr()->gpu_update_pending);
    }
    EXPECT_EQ(rounds, first.updates + second.updates);
}

// An edit made while the texture is being written to the GPU is not taken for written: the next
// bind writes it, and a bind after that writes nothing.
TEST(Texture, AnEditMadeDuringAnUploadIsWrittenAtTheNextBind) {
    Texture t;
    ASSERT_EQ(t.create_2d(8, 8, ksc::PIXEL_FORMAT_RGBA_U8, true), 1);
    EditDuringUpdate renderer;
    ASSERT_EQ(t.set_texel_2d(1, 1, ksc::vec4(10, 0, 0, 255)), 1);
    renderer.during = [&] { EXPECT_EQ(t.set_texel_2d(2, 2, ksc::vec4(20, 0, 0, 255)), 1); };
    t.bind(&renderer, 0);
    EXPECT_EQ(renderer.updates, 1);
    EXPECT_TRUE(t.get_data_ptr()->gpu_update_pending);
    t.bind(&renderer, 0);
    EXPECT_EQ(renderer.updates, 2);
    EXPECT_FALSE(t.get_data_ptr()->gpu_update_pending);
    t.bind(&renderer, 0);
    EXPECT_EQ(renderer.updates, 2);
}

TEST(Texture, SharedRecordIsFreedByItsLastHolder) {
    UnloadCounter renderer;
    Texture* a = new Texture;
    Texture* b = new Texture;
    a->create_2d(2, 2, ksc::PIXEL_FORMAT_RGB_U8, true);
    TextureData* shared = a->get_data_ptr();

    EXPECT_EQ(b->share_texture_data(&renderer, nullptr), 0);
    // b's own record had one holder: it is released, with the renderer asked to unload it.
    EXPECT_EQ(b->share_texture_data(&renderer, a), 1);
    EXPECT_EQ(renderer.unloaded.size(), 1u);
    EXPECT_EQ(b->get_data_ptr(), shared);
    EXPECT_EQ(shared->get_ref(), 2);
    // Sharing again changes nothing.
    EXPECT_EQ(b->share_texture_data(&renderer, a), 1);
    EXPECT_EQ(shared->get_ref(), 2);

    // An edit through one is seen by the other.
    shared->gpu_update_pending = false;
    b->set_texel_2d(0, 0, ksc::vec4(255, 0, 0, 0));
    EXPECT_TRUE(a->get_data_ptr()->gpu_update_pending);

    a->cleanup(&renderer);
    EXPECT_EQ(renderer.unloaded.size(), 1u);
    EXPECT_EQ(shared->get_ref(), 1);
    float texel[4] = {};
    EXPECT_EQ(b->get_texel_2d_v2(0, 0, texel), 1);
    EXPECT_FLOAT_EQ(texel[0], 1.0f);

    b->cleanup(&renderer);
    ASSERT_EQ(renderer.unloaded.size(), 2u);
    EXPECT_EQ(renderer.unloaded[1], shared);
    EXPECT_EQ(b->get_data_ptr(), nullptr);
    delete a;
    delete b;

    // init gives a fresh record and lets go of the old one.
    Texture c;
    TextureData* first = c.get_data_ptr();
    c.init(&renderer);
    EXPECT_NE(c.get_data_ptr(), first);
    EXPECT_EQ(c.get_data_ptr()->get_ref(), 1);
    EXPECT_EQ(renderer.unloaded.back(), first);
}

TEST(Texture, DeletedWithoutCleanupStillGivesBackItsRecord) {
    // LeakSanitizer fails this test if the record or its pixmap is lost.
    Texture* t = new Texture;
    t->create_2d(64, 64, ksc::PIXEL_FORMAT_RGBA_U8, true);
    t->set_filename("kept.png");
    delete t;

    Texture* holder = new Texture;
    Texture* sharer = new Texture;
    sharer->share_texture_data(nullptr, holder);
    TextureData* d = holder->get_data_ptr();
    delete holder;
    EXPECT_EQ(d->get_ref(), 1); // still held by the sharer
    delete sharer;
}

TEST(Texture, RenderTargetLinksNameTheTargetTexture) {
    ksc::GpuRenderTarget target;
    target.width = 32;
    target.height = 16;
    target.pixel_format = ksc::PIXEL_FORMAT_RGBA_F32;
    for (unsigned i = 0; i < 8; ++i)
        target.gl.color_textures[i] = 100 + i;
    target.gl.depth_texture = 42;

    Texture t;
    t.create_1d(8, ksc::PIXEL_FORMAT_RGB_U8, true);
    EXPECT_EQ(t.init_color_texture_from_render_target(nullptr, 0), 0);
    ASSERT_EQ(t.init_color_texture_from_render_target(&target, 3), 1);
    TextureData* d = t.get_data_ptr();
    EXPECT_EQ(d->opengl_texture_id, 103u);
    EXPECT_FALSE(d->gpu_update_pending);
    EXPECT_TRUE(d->is_loaded_in_gpu_memory());
    EXPECT_EQ(t.get_type(), ksc::TEXTURE_TYPE_2D);
    EXPECT_EQ(t.get_width(), 32u);
    EXPECT_EQ(t.get_height(), 16u);
    EXPECT_EQ(t.get_depth(), 1u);
    EXPECT_EQ(t.get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_F32);
    // No CPU buffer: the 1D pixmap made before is gone, not left at the wrong size.
    EXPECT_EQ(t.get_pixmap_u8_ptr(), nullptr);
    EXPECT_EQ(t.get_pixmap_f32_ptr(), nullptr);

    EXPECT_EQ(t.init_color_texture_from_render_target(&target, 8), 1);
    EXPECT_EQ(d->opengl_texture_id, 0u);
    EXPECT_EQ(t.init_depth_texture_from_render_target(&target), 1);
    EXPECT_EQ(d->opengl_texture_id, 42u);
}

TEST(Texture, OperationsNeedingARendererFailWithoutOne) {
    Texture t;
    t.create_2d(2, 2, ksc::PIXEL_FORMAT_RGBA_U8, true);
    ksc::GpuRenderTarget target;
    EXPECT_EQ(t.upload(nullptr, 0, false), 0);
    EXPECT_EQ(t.unload(nullptr), 0);
    EXPECT_EQ(t.bind(nullptr, 0), 0);
    EXPECT_EQ(t.activate(nullptr, 0), 0);
    EXPECT_EQ(t.unbind(nullptr, 0), 0);
    EXPECT_EQ(t.image_bind(nullptr, 0, ksc::DATA_ACCESS_READ_WRITE), 0);
    EXPECT_EQ(t.image_unbind(nullptr, 0), 0);
    EXPECT_EQ(t.gpu_memory_update(nullptr), 0);
    EXPECT_EQ(t.init_color_texture_from_render_target_v2(nullptr, &target, 0), 0);
    EXPECT_EQ(t.init_depth_texture_from_render_target_v2(nullptr, &target), 0);
    EXPECT_EQ(t.update_pixmap_rgba_u8_from_framebuffer(nullptr), 0);
    EXPECT_EQ(t.update_pixmap_rgb_u8_from_render_target(nullptr, &target, 0), 0);
    EXPECT_TRUE(t.get_data_ptr()->gpu_update_pending);

    // Sampler setters still store the value.
    t.set_filtering_mode(nullptr, ksc::SAMPLER_FILTERING_NEAREST);
    t.set_addressing_mode(nullptr, ksc::SAMPLER_ADDRESSING_MIRRORED_REPEAT);
    t.set_anisotropy(nullptr, 4.0f);
    EXPECT_EQ(t.get_filtering_mode(), ksc::SAMPLER_FILTERING_NEAREST);
    EXPECT_EQ(t.get_addressing_mode(), ksc::SAMPLER_ADDRESSING_MIRRORED_REPEAT);
    EXPECT_FLOAT_EQ(t.get_anisotropy(), 4.0f);
}
