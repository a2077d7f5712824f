// kz_gpumon over the GPU-monitoring plug-in: without it every call answers 0 (init tries to load it);
// with a recording fake each call hands the window's renderer and the objects its ids name to the
// plug-in, and a plug-in that draws its bars in the call leaves them in the window.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "plugin_fake_harness.h"
#include "fake_gpumon.h"
#include "api/plugins/ksl_api_gpumon.h"
#include "api/common/ksl_api_plugins.h"

#include "base/ksc_utils.h"
#include "kernel/ksc_kernel.h"
#include "text/ksc_font.h"

#include <string>
#include <vector>

namespace {

class GpumonTest : public kstest::PluginFakeTest {
protected:
    // Loading happens through kz_gpumon.init, as a script would do it, and peek then returns what
    // was loaded without loading anything itself. The calls made by init are cleared, so a test
    // starts with an empty record. Null is returned when loading failed, so callers assert on it.
    FakeGpuMonitor* load_fake() {
        register_fake("GpuMonitor", "plugin_ksc_fakegpumon_x32.so");
        EXPECT_TRUE(run("kz_gpumon.init(0)")) << error; // loads
        FakeGpuMonitor* fake = kstest::fake<FakeGpuMonitor>(ksl_gpumon_peek_plugin());
        if (fake) fake->calls.clear();
        return fake;
    }

    // Runs one snippet and returns the plug-in calls it caused, in order, as text. Pointers appear
    // there only as "ptr" or "null", so tests that care which object was passed also capture it in
    // a callback.
    std::vector<std::string> calls_after(FakeGpuMonitor* fake, const std::string& snippet) {
        fake->calls.clear();
        EXPECT_TRUE(run(snippet)) << error;
        std::vector<std::string> texts;
        for (const kstest::FakeCall& call : fake->calls)
            texts.push_back(call.text());
        return texts;
    }
};

TEST_F(GpumonTest, WithoutThePluginEveryCallAnswersZero) {
    ASSERT_TRUE(run("return kz_gpumon.init(1), kz_gpumon.get_num_gpus(), "
                    "kz_gpumon.driver_settings_get_vsync_status()"))
        << error;
    // Three calls give four results because the last call in a return list keeps all its values:
    // the success flag and the status, which is -1 when nothing could be read.
    ASSERT_EQ(4u, results.size());
    EXPECT_EQ(0, results[0].integer);
    EXPECT_EQ(0, results[1].integer);
    EXPECT_EQ(0, results[2].integer);
    EXPECT_EQ(-1, results[3].integer);
    EXPECT_EQ(0, integer_of("return kz_gpumon.driver_settings_set_vsync_status(1)"));
    EXPECT_TRUE(
        run("kz_gpumon.cleanup() kz_gpumon.update_dynamic_data() kz_gpumon.draw_gpu_data_v1(1, 2, 3, 4)"))
        << error;
    EXPECT_EQ(0, ksl_gpu_monitor_set_bkg_quad_color(0, 1, 1, 1, 1));
    // The failed init must not leave a half-loaded plug-in behind for later calls.
    EXPECT_EQ(nullptr, ksl_gpumon_peek_plugin());
}

TEST_F(GpumonTest, InitSelectsTheSourceThenSetsTheOverlayUp) {
    FakeGpuMonitor* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    fake->answers["overlay_init"] = 1;
    // The source number is the four letters packed with the first in the highest byte: "MAHM" is
    // 0x4D41484D, or 1296123981. Source 3 selects 0 explicitly, while 0 and negative numbers skip
    // the selection and go straight to the overlay.
    const struct {
        const char* source;
        std::vector<std::string> calls;
    } cases[] = {
        {"1", {"select_source(1296123981)", "overlay_init(ptr)"}}, // "MAHM"
        {"2", {"select_source(1162889293)", "overlay_init(ptr)"}}, // "EPHM"
        {"3", {"select_source(0)", "overlay_init(ptr)"}},
        {"0", {"overlay_init(ptr)"}},
        {"-1", {"overlay_init(ptr)"}},
    };
    for (const auto& c : cases) {
        // calls_after() returns only the recorded calls, so the snippet keeps the result of init
        // in a global that the next snippet reads.
        EXPECT_EQ(c.calls, calls_after(fake, std::string("init_result = kz_gpumon.init(") + c.source + ")"))
            << c.source;
        EXPECT_EQ(1, integer_of("return init_result"));
    }
    ksc::Renderer* given = nullptr;
    fake->on_overlay_cleanup = [&given](ksc::Renderer* renderer) {
        given = renderer;
        return 1;
    };
    // The order is part of the check: the plug-in releases its data first and cleans up the
    // overlay after that.
    EXPECT_EQ((std::vector<std::string>{"release()", "overlay_cleanup(ptr)"}),
              calls_after(fake, "kz_gpumon.cleanup()"));
    EXPECT_EQ(window->get_renderer(), given);
}

TEST_F(GpumonTest, DrawAndColourCallsPassWhatTheIdsName) {
    FakeGpuMonitor* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // Version 3 takes a camera by id, so a real one is made; the ids 998 and 999 in the table
    // stand for fonts that do not exist.
    const std::string camera = std::to_string(integer_of("return kz_camera.create_persp(60, 1, 1, 100)"));
    // Some arguments change on the way: version 1 gains a final 1, version 3 passes the 0.5 last
    // instead of before 5, 6, 7, and the colour index 2.9 is cut to 2. An empty list means that
    // the plug-in must not be called at all.
    const struct {
        std::string snippet;
        std::vector<std::string> calls;
    } cases[] = {
        {"kz_gpumon.set_viewport(1, 2, 30, 40)", {"set_viewport(1, 2, 30, 40)"}},
        {"kz_gpumon.update_dynamic_data()", {"update()"}},
        {"kz_gpumon.get_num_gpus()", {"get_num_gpus()"}},
        // No font of that id: the simplified panel is refused, version 2 draws without a font.
        {"kz_gpumon.draw_gpu_info_simplified(999, 1, 2, 3)", {}},
        {"kz_gpumon.draw_gpu_data_v1(1, 2, 3, 4)", {"draw_gpu_data_v1(ptr, 1, 2, 3, 4, 1)"}},
        {"kz_gpumon.draw_gpu_data_v2(1, 2, 3, 4, 999)", {"draw_gpu_data_v2(ptr, 1, 2, 3, 4, ptr, null)"}},
        {"kz_gpumon.draw_gpu_data_v3(1, 2, 3, 4, 999, 998, " + camera + ", 0.5, 5, 6, 7)",
         {"draw_gpu_data_v3(ptr, 1, 2, 3, 4, null, null, ptr, 5, 6, 7, 0.5)"}},
        // Without the TrueType text plug-in version 4 draws nothing.
        {"kz_gpumon.draw_gpu_data_v4(1, 2, 3, 4, 999, 998, " + camera + ", 0.5, 5, 6, 7)", {}},
        {"kz_gpumon.set_gpu_data_color(2.9, 0.25, 0.5, 0.75, 1)",
         {"set_gpu_data_color(2, 0.25, 0.5, 0.75, 1)"}},
        {"kz_gpumon.set_bkg_quad_color(0.25, 0.5, 0.75, 1)", {"set_bkg_quad_color(0.25, 0.5, 0.75, 1)"}},
        {"kz_gpumon.set_bkg_quad_vertex_color(3, 0, 0, 0, 0.5)",
         {"set_bkg_quad_vertex_color(3, 0, 0, 0, 0.5)"}},
        {"kz_gpumon.driver_settings_set_vsync_status(1)", {"driver_settings_set_vsync_status(1)"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.calls, calls_after(fake, c.snippet)) << c.snippet;
    // A font the window has goes to the plug-in as that font node, with the window's render window.
    const int font = static_cast<int>(
        integer_of("return kz_font.create('/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf', 24, 512, 512)"));
    // Without a valid id the lookup further down could compare null with null and pass for the
    // wrong reason.
    ASSERT_GT(font, 0);
    ksc::Font* given_font = nullptr;
    ksc::RenderWindow* given_window = nullptr;
    fake->on_draw_gpu_info_simplified = [&](ksc::Renderer*, ksc::RenderWindow* render_window, ksc::Font* node,
                                            int, int, int) {
        given_window = render_window;
        given_font = node;
        return 1;
    };
    EXPECT_EQ((std::vector<std::string>{"draw_gpu_info_simplified(ptr, ptr, ptr, 1, 2, 3)"}),
              calls_after(fake, "kz_gpumon.draw_gpu_info_simplified(" + std::to_string(font) + ", 1, 2, 3)"));
    EXPECT_EQ(ksl::api::find_font(0, font), static_cast<ksc::Node*>(given_font));
    EXPECT_EQ(window->get_render_window(), given_window);
    EXPECT_EQ(0, ksl_gpu_monitor_set_gpu_data_color(77, 0, 1, 1, 1, 1)); // no such window
    EXPECT_EQ(0, ksl_gpu_monitor_draw_gpu_data_v1(77, 1, 2, 3, 4));

    fake->on_driver_settings_get_vsync_status = [](int* status) {
        *status = 1;
        return 1;
    };
    ASSERT_TRUE(run("return kz_gpumon.driver_settings_get_vsync_status()")) << error;
    ASSERT_EQ(2u, results.size());
    EXPECT_EQ(1, results[0].integer);
    EXPECT_EQ(1, results[1].integer);
    // When the plug-in reports failure the status has to be -1 again, not the 1 left from the
    // successful call before.
    fake->on_driver_settings_get_vsync_status = [](int*) { return 0; };
    ASSERT_TRUE(run("return kz_gpumon.driver_settings_get_vsync_status()")) << error;
    EXPECT_EQ(0, results.at(0).integer);
    EXPECT_EQ(-1, results.at(1).integer);
}

TEST_F(GpumonTest, TheOverlayDrawsItsBarsIntoTheWindow) {
    FakeGpuMonitor* fake = load_fake();
    ASSERT_NE(nullptr, fake);
    // A plug-in drawing one bar per GPU with the renderer it is handed: x, y, bar width, bar height.
    ksc::Renderer* expected = window->get_renderer();
    fake->on_draw_gpu_data_v1 = [expected](ksc::Renderer* renderer, int x, int y, int w, int h, int) {
        // With any other renderer nothing is drawn, so a wrong pointer shows up in the pixel
        // checks below.
        if (renderer != expected) return 0;
        glEnable(GL_SCISSOR_TEST);
        for (int bar = 0; bar < 2; ++bar) {
            // glClear respects the scissor box, which makes each clear a filled bar. For (4, 2, 6,
            // 10) the first covers x 4 to 9 and y 2 to 11, the second x 16 to 21 and y 2 to 21,
            // leaving x 10 to 15 as the gap.
            glScissor(x + bar * 2 * w, y, w, h * (bar + 1));
            glClearColor(bar ? 0.0f : 1.0f, bar ? 1.0f : 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        // Left on, the scissor test would confine later clears of the window to the last bar.
        glDisable(GL_SCISSOR_TEST);
        return 1;
    };
    // A black background gives the points outside the bars a known colour.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(run("kz_gpumon.update_dynamic_data() kz_gpumon.draw_gpu_data_v1(4, 2, 6, 10)")) << error;
    glFinish();
    EXPECT_EQ((std::array<unsigned char, 4>{255, 0, 0, 255}), pixel(6, 5));   // first bar
    EXPECT_EQ((std::array<unsigned char, 4>{0, 0, 0, 255}), pixel(6, 15));    // above it
    EXPECT_EQ((std::array<unsigned char, 4>{0, 255, 0, 255}), pixel(18, 15)); // the taller second bar
    EXPECT_EQ((std::array<unsigned char, 4>{0, 0, 0, 255}), pixel(12, 5));    // the gap
}

} // namespace
