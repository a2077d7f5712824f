// The plug-in interface tables: every operation sits at the slot its row gives, and the C calls the
// table makes pass their arguments in order to the plug-in and hand back its answers; without the
// plug-in, or for an id that names no such object, they answer the failure value and call nothing.
#include <gtest/gtest.h>

#include "plugin_fake_harness.h"
#include "fake_imagemagick.h"
#include "api/plugins/ksl_api_imagemagick.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using PluginTableTest = kstest::PluginFakeTest;

TEST(PluginTableSlots, EveryOperationSitsAtTheSlotOfItsRow) {
#define KSTEST_SLOT_INTERFACE ksc::ImageMagickPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_imagemagick_plugin.inc"
#include "fake_plugin_slots.inc"
    // The base operations keep theirs.
    EXPECT_EQ(6, kstest::vtable_slot(&ksc::Plugin::initialize));
    EXPECT_EQ(9, kstest::vtable_slot(&ksc::Plugin::stop));
}

TEST_F(PluginTableTest, WithoutThePluginTheMadeCallsAnswerTheirFailureValues) {
    unsigned width = 7;
    EXPECT_EQ(0, ksl_imagemagick_file_ping("a.png", &width, nullptr, nullptr));
    EXPECT_EQ(7u, width);
    EXPECT_FALSE(ksl_imagemagick_texture_blur(0, 1, 1.0, 2.0));
    EXPECT_EQ(nullptr, ksl_imagemagick_peek_plugin());
}

TEST_F(PluginTableTest, MadeCallsPassTheirArgumentsInOrderAndHandBackTheAnswers) {
    register_fake("ImageMagick", "plugin_ksc_fakeimagemagick_x32.so");
    EXPECT_EQ(0, ksl_imagemagick_file_blur("in.png", "out.png", 1.5, -2.0)); // loads the fake
    FakeImageMagick* fake = kstest::fake<FakeImageMagick>(ksl_imagemagick_peek_plugin());
    ASSERT_NE(nullptr, fake);
    fake->answers["file_resize"] = 1;
    fake->on_file_ping = [](const char*, unsigned* width, unsigned* height, char* format) {
        *width = 64;
        *height = 48;
        std::strcpy(format, "PNG");
        return 1;
    };
    EXPECT_EQ(1, ksl_imagemagick_file_resize("a", "b", 4000000000u, 3, "!"));
    unsigned width = 0, height = 0;
    char format[64] = {};
    EXPECT_EQ(1, ksl_imagemagick_file_ping("p.png", &width, &height, format));
    EXPECT_EQ(64u, width);
    EXPECT_EQ(48u, height);
    EXPECT_STREQ("PNG", format);
    EXPECT_EQ((std::vector<std::string>{"file_blur(\"in.png\", \"out.png\", 1.5, -2)",
                                        "file_resize(\"a\", \"b\", 4000000000, 3, \"!\")",
                                        "file_ping(\"p.png\", ptr, ptr, ptr)"}),
              (std::vector<std::string>{fake->calls.at(0).text(), fake->calls.at(1).text(),
                                        fake->calls.at(2).text()}));
}

TEST_F(PluginTableTest, CallsOnAnEngineObjectFindItFirstAndPassItsRecord) {
    register_fake("ImageMagick", "plugin_ksc_fakeimagemagick_x32.so");
    ASSERT_EQ(1, ksl_imagemagick_load_plugin());
    FakeImageMagick* fake = kstest::fake<FakeImageMagick>(ksl_imagemagick_peek_plugin());
    ASSERT_NE(nullptr, fake);
    fake->answers["texture_chop"] = 1;
    const int texture = static_cast<int>(integer_of("return kz_texture.create_2d(4, 4, 3)"));
    ASSERT_GT(texture, 0);
    const int camera = static_cast<int>(integer_of("return kz_camera.create_persp(60, 1, 0.1, 10)"));
    ASSERT_GT(camera, 0);
    EXPECT_TRUE(ksl_imagemagick_texture_chop(0, texture, -1, 2, 3, 4));
    EXPECT_FALSE(ksl_imagemagick_texture_chop(0, camera, 1, 2, 3, 4)); // not a texture
    EXPECT_FALSE(ksl_imagemagick_texture_chop(0, 999999, 1, 2, 3, 4));
    EXPECT_FALSE(ksl_imagemagick_texture_chop(77, texture, 1, 2, 3, 4)); // no such window
    EXPECT_EQ((std::vector<std::string>{"texture_chop(ptr, -1, 2, 3, 4)"}), fake->calls_of("texture_chop"));
}

} // namespace
