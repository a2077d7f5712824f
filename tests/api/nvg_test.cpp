// kz_nvg and the vector-drawing calls against a real window: the one context of the process, calls
// before init and from other threads, and shapes read back from the window.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/ui/ksl_api_nvg.h"
#include "vector/ksc_nvg.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace {

class NvgApiTest : public kstest::ApiTest {
protected:
    void TearDown() override {
        ksc::nvg::terminate(nullptr);
        kstest::ApiTest::TearDown();
    }
    void clear() {
        glClearColor(0, 0, 0, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // Pixel (px, py) counted from the top-left.
    std::array<unsigned char, 4> top_left_pixel(int px, int py) { return pixel(px, kHeight - 1 - py); }
};

TEST_F(NvgApiTest, ListsItsFortyOneNames) {
    kstest::LogCapture log;
    const std::vector<std::string> names = kstest::module_listing(log, "nvg");
    ASSERT_EQ(41u, names.size());
    EXPECT_EQ("kz_nvg.init", names.front());
    EXPECT_EQ("kz_nvg.scale", names.back());
}

TEST_F(NvgApiTest, BeforeInitNothingIsDrawnAndBoundsAreZero) {
    clear();
    ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 1); kz_nvg.begin_path(); kz_nvg.rect(0, 0, 32, 32); "
                    "kz_nvg.fill_color(1, 0, 0, 1); kz_nvg.end_frame()"))
        << error;
    EXPECT_EQ(0, top_left_pixel(16, 16)[0]);
    EXPECT_EQ(1, ksl_nanovg_rect(0, 0, 1, 1));
    EXPECT_EQ((std::vector<double>{0, 0, 0, 0}), numbers_of("return kz_nvg.text_bounds(0, 0, 'text')"));
}

TEST_F(NvgApiTest, InitTwiceKeepsOneContextAndDraws) {
    ASSERT_TRUE(run("kz_nvg.init(1); kz_nvg.init(0)")) << error;
    EXPECT_TRUE(ksc::g_nvg_initialized);
    EXPECT_EQ(1u, ksc::nvg::get_num_contexts());
    clear();
    ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 1); kz_nvg.begin_path(); kz_nvg.rect(4, 4, 8, 8); "
                    "kz_nvg.fill_color(1, 0, 0, 1); kz_nvg.end_frame()"))
        << error;
    EXPECT_EQ(255, top_left_pixel(8, 8)[0]);
    EXPECT_EQ(0, top_left_pixel(20, 8)[0]);
    // The shape calls of the C layer: size before position.
    clear();
    ksl_nanovg_begin_frame(32, 32, 1);
    ksl_nanovg_rounded_rect_draw_fill_color(10, 4, 1, 20, 24, 0, 1, 0, 1);
    ksl_nanovg_end_frame();
    EXPECT_EQ(255, top_left_pixel(24, 25)[1]);
    EXPECT_EQ(0, top_left_pixel(18, 25)[1]);
    // Text: a font read from its file, measured and drawn.
    ASSERT_TRUE(run("kz_nvg.load_font('sans', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')")) << error;
    const std::vector<double> box =
        numbers_of("kz_nvg.font_params(10, 'sans', 0); kz_nvg.text_params(9, 0, 1); "
                   "return kz_nvg.text_bounds(2, 20, 'Hi')");
    ASSERT_EQ(4u, box.size());
    EXPECT_DOUBLE_EQ(2, box[0]);
    EXPECT_DOUBLE_EQ(20, box[1]);
    EXPECT_GT(box[2], 8);
    EXPECT_GT(box[3], 30);
    clear();
    ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 1); kz_nvg.text_draw(16, 'sans', 9, 1, 1, 1, 1, 2, 4, 'H'); "
                    "kz_nvg.end_frame()"))
        << error;
    EXPECT_GT(top_left_pixel(4, 12)[0], 200); // the stem of the H
    EXPECT_EQ(0, top_left_pixel(20, 12)[0]);
    ASSERT_TRUE(run("kz_nvg.terminate()")) << error;
    EXPECT_FALSE(ksc::g_nvg_initialized);
}

// Every font refused writes one line naming the file, the font's name and the reason.
TEST_F(NvgApiTest, AFontThatCannotBeUsedIsRefusedWithOneLine) {
    log.clear();
    EXPECT_EQ(
        0, integer_of("return kz_nvg.load_font('sans', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')"));
    EXPECT_EQ(1,
              log.count("*** vector font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf (sans) refused: no "
                        "vector drawing context is current"));
    ASSERT_TRUE(run("kz_nvg.init(1)")) << error;
    kstest::TempDir dir;
    const std::string good = kstest::read_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    const struct {
        const char* file;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"noise.ttf", std::string(4096, '\x5a'), "not a font file"},
        {"cut.ttf", good.substr(0, 2000), "not a font file"},
        {"tiny.bdf",
         "STARTFONT 2.1\nFONT -x-t-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
         "FONTBOUNDINGBOX 8 8 0 0\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 500 0\nDWIDTH 8 0\n"
         "BBX 8 8 0 0\nBITMAP\nFF\n81\n81\n81\n81\n81\n81\nFF\nENDCHAR\nENDFONT\n",
         "not an outline font"},
        {"missing.ttf", "", "refused: "},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        if (!c.bytes.empty()) {
            FILE* f = fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, f);
            fwrite(c.bytes.data(), 1, c.bytes.size(), f);
            fclose(f);
        }
        log.clear();
        EXPECT_EQ(0, integer_of("return kz_nvg.load_font('f', '" + path + "')")) << c.file;
        ASSERT_EQ(1u, log.lines().size()) << c.file;
        EXPECT_NE(std::string::npos, log.lines()[0].find("*** vector font " + path + " (f) refused: "))
            << log.lines()[0];
        EXPECT_NE(std::string::npos, log.lines()[0].find(c.reason)) << log.lines()[0];
    }
    log.clear();
    EXPECT_EQ(0, integer_of("return kz_nvg.load_font('f', nil)"));
    EXPECT_EQ(1,
              log.count("*** vector font (no file name) (f) refused: the font name or file name is missing"));
}

// Coordinates and sizes that are not numbers or are infinite, in every call that takes some: the call
// draws nothing and returns at once (a frame of twenty rounds of them ends within a generous bound, where
// the graph alone over an infinite width used to take seconds), and a shape drawn after them in the same
// frame shows. Huge finite ones are held to the range: a rectangle of 1e30 pixels covers the window.
TEST_F(NvgApiTest, CoordinatesThatAreNotNumbersDrawNothingAndHugeOnesAreHeldToTheRange) {
    ASSERT_TRUE(run("kz_nvg.init(1)")) << error;
    ASSERT_TRUE(run("kz_nvg.load_font('sans', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')")) << error;
    const std::string not_numbers =
        "local n, i = 0/0, math.huge\n"
        "kz_nvg.demo_graph_draw(30, 0, i, 0, 0); kz_nvg.demo_graph_draw(0, 0, 32, 32, n)\n"
        "kz_nvg.demo_eyes_draw(0, 0, i, 32, 0, 0, 0); kz_nvg.demo_eyes_draw(n, 0, 32, 32, 0, 0, 0)\n"
        "kz_nvg.window_draw('w', 0, 0, i, 32); kz_nvg.button_draw(0, 'b', 0, n, 32, 32, 1, 0, 0, 1)\n"
        "kz_nvg.check_box_draw(0, 0, 32, i, 1, 'c', 1, 0, 0, 1, 1, 0, 0, 1)\n"
        "kz_nvg.slider_draw(n, 0, 0, 32, 32, 1, 0, 0, 1); kz_nvg.label_draw('l', -i, 0, 32, 32, 1, 0, 0, 1)\n"
        "kz_nvg.text_draw(i, 'sans', 0, 1, 0, 0, 1, 0, 16, 'text'); kz_nvg.text_draw(16, 'sans', 0, 1, 0, 0, "
        "1, "
        "n, 16, 'text')\n"
        "kz_nvg.begin_path(); kz_nvg.rect(0, 0, i, 32); kz_nvg.circle(n, 16, 16); kz_nvg.ellipse(8, 8, 16, "
        "-i)\n"
        "kz_nvg.rounded_rect(0, 0, 32, 32, n); kz_nvg.move_to(n, 0); kz_nvg.line_to(32, i)\n"
        "kz_nvg.fill_color(1, 0, 0, 1)\n"
        "kz_nvg.begin_path(); kz_nvg.move_to(0, 0); kz_nvg.bezier_to(n, 0, 32, i, 32, 32); kz_nvg.line_to(0, "
        "32)\n"
        "kz_nvg.fill_paint_linear_gradient(0, 0, i, 32, 1, 0, 0, 1, 1, 0, 0, 1)\n"
        "kz_nvg.begin_path(); kz_nvg.rect(0, 0, 32, 32); kz_nvg.stroke(1, 0, 0, 1, i)\n"
        "kz_nvg.fill_paint_radial_gradient(16, 16, 0, n, 1, 0, 0, 1, 1, 0, 0, 1)\n"
        "kz_nvg.fill_paint_box_gradient(0, 0, 32, 32, 0, i, 1, 0, 0, 1, 1, 0, 0, 1)\n"
        "kz_nvg.translate(n, 0); kz_nvg.scale(i, i); kz_nvg.rotate(n)\n";
    clear();
    // The work the calls do, in the process's processor time: a busy machine stretches the clock.
    const std::clock_t start = std::clock();
    ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 0/0)")) << error;
    for (int round = 0; round < 20; ++round)
        ASSERT_TRUE(run(not_numbers)) << error;
    ASSERT_TRUE(run("kz_nvg.begin_path(); kz_nvg.rect(4, 4, 8, 8); kz_nvg.fill_color(0, 1, 0, 1); "
                    "kz_nvg.end_frame()"))
        << error;
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    EXPECT_LT(seconds, 5.0) << "a hang guard: the calls return at once";
    EXPECT_EQ(255, top_left_pixel(8, 8)[1]) << "the shape drawn after them";
    for (const auto& at : {std::make_pair(24, 24), std::make_pair(20, 8), std::make_pair(8, 20)})
        EXPECT_EQ(0, top_left_pixel(at.first, at.second)[0]) << at.first << ", " << at.second;

    // Sizes and positions of 1e30 draw as at the range's edge.
    const char* const huge[] = {
        "kz_nvg.begin_path(); kz_nvg.rect(0, 0, 1e30, 1e30); kz_nvg.fill_color(1, 0, 0, 1)",
        "kz_nvg.begin_path(); kz_nvg.circle(1e30, 16, 16); kz_nvg.fill_color(1, 0, 0, 1)",
        "kz_nvg.begin_path(); kz_nvg.rect(-1e30, -1e30, 1e30, 1e30); kz_nvg.translate(1e30, 1e30); "
        "kz_nvg.rect(-65536, -65536, 65600, 65600); kz_nvg.fill_color(1, 0, 0, 1); kz_nvg.reset_transform()",
        "kz_nvg.begin_path(); kz_nvg.move_to(16, -1e30); kz_nvg.line_to(16, 1e30); kz_nvg.stroke(1, 0, 0, 1, "
        "1e30)",
    };
    for (const char* call : huge) {
        clear();
        ASSERT_TRUE(run(std::string("kz_nvg.begin_frame(32, 32, 1); ") + call + "; kz_nvg.end_frame()"))
            << error;
        EXPECT_EQ(255, top_left_pixel(16, 16)[0]) << call;
        EXPECT_EQ(255, top_left_pixel(2, 30)[0]) << call;
    }
}

// A shape's tessellation is bounded by what the frame shows, not by its size: circles, ellipses,
// rounded rectangles, curves and the demo widgets at 1e30 (held to 65536) each cost a drawing call
// under 10 ms of the processor (a busy machine stretches the clock, not the processor's work; the
// least of three tries leaves out a one-off stall), and still draw where the frame shows them.
TEST_F(NvgApiTest, HugeShapesCostACallNoMoreThanTheFrameShows) {
    ASSERT_TRUE(run("kz_nvg.init(1)")) << error;
    ASSERT_TRUE(run("kz_nvg.load_font('sans', '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf')")) << error;
    const char* const calls[] = {
        "kz_nvg.begin_path(); kz_nvg.circle(1e30, 16, 16); kz_nvg.fill_color(1, 0, 0, 1)",
        "kz_nvg.begin_path(); kz_nvg.circle(1e30, 16, 16); kz_nvg.stroke(1, 0, 0, 1, 4)",
        "kz_nvg.begin_path(); kz_nvg.circle(1e30, -1e30, 16); kz_nvg.fill_color(1, 0, 0, 1)",
        "kz_nvg.begin_path(); kz_nvg.ellipse(1e30, 1e30, 16, 16); kz_nvg.fill_color(1, 0, 0, 1)",
        "kz_nvg.begin_path(); kz_nvg.ellipse(1e30, 20, 16, 16); kz_nvg.stroke(1, 0, 0, 1, 2)",
        "kz_nvg.begin_path(); kz_nvg.rounded_rect(-1e30, -1e30, 1e30, 1e30, 1e30); kz_nvg.fill_color(1, 0, "
        "0, 1)",
        "kz_nvg.begin_path(); kz_nvg.move_to(0, 0); kz_nvg.bezier_to(1e30, 0, 0, 1e30, 32, 32); "
        "kz_nvg.stroke(1, 0, 0, 1, 2)",
        "kz_nvg.scale(1e30, 1e30); kz_nvg.begin_path(); kz_nvg.circle(1, 0, 0); kz_nvg.fill_color(1, 0, 0, "
        "1); "
        "kz_nvg.reset_transform()",
        "kz_nvg.demo_graph_draw(0, 0, 1e30, 1e30, 1)",
        "kz_nvg.demo_eyes_draw(0, 0, 1e30, 1e30, 16, 16, 1)",
        "kz_nvg.window_draw('w', 0, 0, 1e30, 1e30)",
        "kz_nvg.button_draw(0, 'b', 0, 0, 1e30, 1e30, 1, 0, 0, 1)",
        "kz_nvg.check_box_draw(0, 0, 1e30, 1e30, 1, 'c', 1, 0, 0, 1, 1, 0, 0, 1)",
        "kz_nvg.slider_draw(0.5, 0, 0, 1e30, 1e30, 1, 0, 0, 1)",
        "kz_nvg.label_draw('l', 0, 0, 1e30, 1e30, 1, 0, 0, 1)",
    };
    for (const char* call : calls) {
        SCOPED_TRACE(call);
        double least = 1e9;
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 1)")) << error;
            const std::clock_t start = std::clock();
            ASSERT_TRUE(run(call)) << error;
            least = std::min(least, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
            ASSERT_TRUE(run("kz_nvg.end_frame()")) << error;
        }
        EXPECT_LT(least, 0.010) << "seconds of the processor for one call";
    }
    // A huge circle around the frame still covers it, and one whose edge crosses it shows that edge.
    clear();
    ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 1); kz_nvg.begin_path(); kz_nvg.circle(1e30, 16, 16); "
                    "kz_nvg.fill_color(1, 0, 0, 1); kz_nvg.end_frame()"))
        << error;
    for (const auto& at : {std::make_pair(1, 1), std::make_pair(16, 16), std::make_pair(30, 30)})
        EXPECT_EQ(255, top_left_pixel(at.first, at.second)[0]) << at.first << ", " << at.second;
    clear();
    ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 1); kz_nvg.begin_path(); kz_nvg.circle(65536, 16, -65520); "
                    "kz_nvg.fill_color(1, 0, 0, 1); kz_nvg.end_frame()"))
        << error;
    EXPECT_EQ(255, top_left_pixel(16, 8)[0]) << "inside the circle, above its lowest point";
    EXPECT_EQ(0, top_left_pixel(16, 24)[0]) << "below it";
}

TEST_F(NvgApiTest, ThreadsThatOwnNoWindowAreRefused) {
    ASSERT_NE(nullptr, open_second_window());
    // With two windows, a thread that owns neither finds no window: init makes nothing.
    EXPECT_TRUE(run_on_other_thread("kz_nvg.init(0)")) << error;
    EXPECT_FALSE(ksc::g_nvg_initialized);
    ASSERT_TRUE(run("kz_nvg.init(0)")) << error;
    // Drawing from another thread reaches the same context and is refused with a line.
    kstest::LogCapture log;
    clear();
    ASSERT_TRUE(run("kz_nvg.begin_frame(32, 32, 1)")) << error;
    EXPECT_TRUE(
        run_on_other_thread("kz_nvg.begin_path(); kz_nvg.rect(0, 0, 32, 32); kz_nvg.fill_color(1, 0, 0, 1)"))
        << error;
    ASSERT_TRUE(run("kz_nvg.end_frame()")) << error;
    EXPECT_EQ(0, top_left_pixel(16, 16)[0]);
    EXPECT_EQ(1, log.count("Vector drawing serves "));
    EXPECT_EQ(1, log.count("calls from a thread of no window are refused"));
}

} // namespace
