// Vector drawing on a real GL window: the context registry, and fills, strokes, paints, transforms and
// scissor checked pixel by pixel against where the shapes must and must not cover.
#include <gtest/gtest.h>

#include "gl_test_pixels.h"
#include "kstest_log.h"
#include "vector/ksc_nvg.h"

#include "kvg.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

const int W = 128;
const int H = 96;

struct Px {
    int r, g, b;
};

class VectorDraw : public ::testing::Test {
protected:
    void SetUp() override {
        window_.reset(new kstest::GLTestWindow(kstest::gl_window(2, 1, W, H)));
        ASSERT_TRUE(window_->ok());
        ASSERT_EQ(1, ksc::nvg::init(window_->renderer(), false));
        vg = ksc::vgctx;
        ASSERT_NE(nullptr, vg);
    }
    void TearDown() override {
        ksc::nvg::terminate(nullptr);
        window_.reset();
    }

    void clear() {
        glClearColor(0, 0, 0, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    void begin() {
        clear();
        ksc::nvg::begin_frame(W, H, 1);
    }
    // Ends the frame and reads it back, rows from the top.
    void end() {
        ksc::nvg::end_frame();
        pixels_.assign(W * H * 4, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    }
    // Pixel (x, y) counted from the top-left, as the drawing counts.
    Px at(int x, int y) const {
        const unsigned char* p = &pixels_[((H - 1 - y) * W + x) * 4];
        return Px{p[0], p[1], p[2]};
    }
    bool is(int x, int y, Px want, int tolerance = 2) const {
        const Px p = at(x, y);
        return std::abs(p.r - want.r) <= tolerance && std::abs(p.g - want.g) <= tolerance &&
               std::abs(p.b - want.b) <= tolerance;
    }
    void expect(int x, int y, Px want, const char* what, int tolerance = 2) const {
        const Px p = at(x, y);
        EXPECT_TRUE(is(x, y, want, tolerance))
            << what << ": pixel (" << x << ", " << y << ") is (" << p.r << ", " << p.g << ", " << p.b
            << "), want (" << want.r << ", " << want.g << ", " << want.b << ")";
    }

    std::unique_ptr<kstest::GLTestWindow> window_;
    std::vector<unsigned char> pixels_;
    kvg::Context* vg = nullptr;
};

const Px kBlack{0, 0, 0};
const Px kRed{255, 0, 0};
const Px kWhite{255, 255, 255};

TEST_F(VectorDraw, RegistryKeepsOneCurrentContext) {
    const int first = ksc::nvg::get_context_id(0);
    EXPECT_GT(first, 0);
    EXPECT_EQ(1, ksc::nvg::init(window_->renderer(), true));
    EXPECT_EQ(1u, ksc::nvg::get_num_contexts());
    EXPECT_EQ(vg, ksc::vgctx);

    const int second = ksc::nvg::create_context(window_->renderer(), false);
    EXPECT_GT(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(2u, ksc::nvg::get_num_contexts());
    EXPECT_EQ(vg, ksc::vgctx);
    EXPECT_EQ(0, ksc::nvg::get_context_id(2));
    EXPECT_EQ(nullptr, ksc::NVG_get_context_nvg(2));
    EXPECT_NE(nullptr, ksc::NVG_get_context(second));
    EXPECT_EQ(nullptr, ksc::NVG_get_context(second + 1000));

    ksc::nvg::terminate(nullptr);
    EXPECT_FALSE(ksc::g_nvg_initialized);
    EXPECT_EQ(0u, ksc::nvg::get_num_contexts());
    EXPECT_EQ(0, ksc::nvg::create_context(window_->renderer(), false));
    // Without a context every call is a no-op.
    begin();
    ksc::nvg::rounded_rect_draw_fill_color(50, 50, 0, 0, 0, 1, 0, 0, 1);
    end();
    expect(10, 10, kBlack, "drawn with no context");

    EXPECT_EQ(1, ksc::nvg::init(window_->renderer(), false));
    EXPECT_GT(ksc::nvg::get_context_id(0), second);
}

TEST_F(VectorDraw, KillAllLeavesTheFlagAndDrawingOff) {
    ksc::NVG_kill_all_contexts();
    EXPECT_TRUE(ksc::g_nvg_initialized);
    EXPECT_EQ(1, ksc::nvg::init(window_->renderer(), false));
    EXPECT_EQ(nullptr, ksc::vgctx);
    begin();
    ksc::nvg::rounded_rect_draw_fill_color(50, 50, 0, 0, 0, 1, 0, 0, 1);
    end();
    expect(10, 10, kBlack, "drawn after kill-all");
}

TEST_F(VectorDraw, RoundedRectFillsAtItsTopLeft) {
    begin();
    ksc::nvg::rounded_rect_draw_fill_color(100, 20, 4, 10, 30, 1, 0, 0, 1);
    end();
    expect(15, 35, kRed, "inside near the top-left");
    expect(105, 45, kRed, "inside near the bottom-right");
    expect(10, 40, kRed, "left edge");
    expect(10, 30, kBlack, "rounded corner");
    expect(9, 40, kBlack, "left of it");
    expect(110, 40, kBlack, "right of it");
    expect(50, 29, kBlack, "above it");
    expect(50, 50, kBlack, "below it");
}

TEST_F(VectorDraw, ConcaveShapesAndHolesFollowTheNonZeroRule) {
    begin();
    // A U: its notch stays empty.
    ksc::nvg::begin_path();
    ksc::nvg::move_to(10, 10);
    const float u[][2] = {{70, 10}, {70, 70}, {50, 70}, {50, 30}, {30, 30}, {30, 70}, {10, 70}};
    for (const auto& p : u)
        ksc::nvg::line_to(p[0], p[1]);
    ksc::nvg::close_path();
    ksc::nvg::fill_color(1, 0, 0, 1);
    // A frame: a rectangle with a hole.
    ksc::nvg::begin_path();
    ksc::nvg::rect(80, 10, 40, 40);
    ksc::nvg::rect(90, 20, 20, 20);
    ksc::nvg::path_winding(2);
    ksc::nvg::fill_color(1, 1, 1, 1);
    end();
    expect(20, 50, kRed, "left arm");
    expect(60, 50, kRed, "right arm");
    expect(40, 20, kRed, "base");
    expect(40, 50, kBlack, "notch");
    expect(85, 30, kWhite, "frame");
    expect(100, 30, kBlack, "hole");
    expect(100, 60, kBlack, "below the frame");
}

// With anti-aliasing, a one-pixel band outside each edge fades from the fill to the background; the
// pixel whose centre lies half way across the band is half covered.
TEST_F(VectorDraw, AntialiasedEdgesBlendHalfAPixelOut) {
    for (bool antialias : {false, true}) {
        ksc::nvg::terminate(nullptr);
        ASSERT_EQ(1, ksc::nvg::init(window_->renderer(), antialias));
        begin();
        ksc::nvg::begin_path();
        ksc::nvg::rect(10, 10, 20, 20);
        ksc::nvg::fill_color(1, 0, 0, 1);
        // A concave shape goes through the stencil: its band is drawn outside the shape only.
        ksc::nvg::begin_path();
        ksc::nvg::move_to(40, 10);
        const float l[][2] = {{70, 10}, {70, 20}, {50, 20}, {50, 40}, {40, 40}};
        for (const auto& p : l)
            ksc::nvg::line_to(p[0], p[1]);
        ksc::nvg::close_path();
        ksc::nvg::fill_color(1, 0, 0, 1);
        end();
        const int half = antialias ? 128 : 0;
        expect(29, 20, kRed, "inside the right edge");
        expect(30, 20, Px{half, 0, 0}, "across the right edge", 4);
        expect(31, 20, kBlack, "past the band");
        expect(20, 9, Px{half, 0, 0}, "across the top edge", 4);
        expect(45, 30, kRed, "inside the concave shape");
        expect(50, 30, Px{half, 0, 0}, "across the concave shape's inner edge", 4);
        expect(55, 20, Px{half, 0, 0}, "across the concave shape's inner step", 4);
        expect(55, 30, kBlack, "inside the concave shape's notch");
    }
}

// An anti-aliased stroke fades over its last pixel on each side; a line thinner than a pixel is a
// pixel wide and as much fainter.
TEST_F(VectorDraw, AntialiasedStrokesFadeAtTheirSides) {
    for (bool antialias : {false, true}) {
        ksc::nvg::terminate(nullptr);
        ASSERT_EQ(1, ksc::nvg::init(window_->renderer(), antialias));
        begin();
        // Width 4 about y = 40.5: the sides run through the centres of rows 38 and 42.
        ksc::nvg::begin_path();
        ksc::nvg::move_to(10, 40.5f);
        ksc::nvg::line_to(100, 40.5f);
        ksc::nvg::stroke(1, 1, 1, 1, 4);
        ksc::nvg::begin_path();
        ksc::nvg::move_to(10, 70.5f);
        ksc::nvg::line_to(100, 70.5f);
        ksc::nvg::stroke(1, 1, 1, 1, 0.5f);
        end();
        expect(50, 40, kWhite, "middle");
        expect(50, 41, kWhite, "inside the side");
        expect(50, 39, kWhite, "inside the other side");
        expect(50, 43, kBlack, "past the side");
        expect(50, 37, kBlack, "past the other side");
        if (antialias) {
            expect(50, 42, Px{128, 128, 128}, "across the side", 4);
            expect(50, 38, Px{128, 128, 128}, "across the other side", 4);
        }
        // Half a pixel wide: aliased, the row whose centre it covers; anti-aliased, a pixel at half strength.
        expect(50, 70, antialias ? Px{128, 128, 128} : kWhite, "thin line", 4);
        expect(50, 71, kBlack, "below the thin line", 4);
    }
}

TEST_F(VectorDraw, FillingTwiceFillsTheSamePathAgain) {
    begin();
    ksc::nvg::begin_path();
    ksc::nvg::rect(10, 10, 20, 20);
    ksc::nvg::fill_color(1, 1, 1, 0.5f);
    ksc::nvg::fill_color(1, 1, 1, 0.5f);
    end();
    expect(20, 20, Px{191, 191, 191}, "two half-covers", 3);
}

// A right-angled polyline (20,20)-(50,20)-(50,50) of width 10 and a line (20,80)-(60,80).
struct CapJoinCase {
    int cap, join;
    int x, y;
    bool covered;
    const char* what;
};

TEST_F(VectorDraw, StrokesHaveEachCapAndJoin) {
    const CapJoinCase cases[] = {
        {kvg::BUTT, kvg::MITER, 54, 16, true, "miter tip"},
        {kvg::BUTT, kvg::ROUND, 54, 16, false, "round join leaves the corner"},
        {kvg::BUTT, kvg::ROUND, 52, 16, true, "round join arc"},
        {kvg::BUTT, kvg::BEVEL, 52, 16, false, "bevel cuts the arc"},
        {kvg::BUTT, kvg::BEVEL, 51, 17, true, "bevel triangle"},
        {kvg::BUTT, kvg::MITER, 17, 80, false, "butt cap ends at the point"},
        {kvg::SQUARE, kvg::MITER, 17, 80, true, "square cap"},
        {kvg::SQUARE, kvg::MITER, 16, 84, true, "square cap corner"},
        {kvg::ROUND, kvg::MITER, 17, 80, true, "round cap"},
        {kvg::ROUND, kvg::MITER, 16, 84, false, "round cap corner"},
        {kvg::ROUND, kvg::MITER, 63, 80, true, "round cap at the end"},
    };
    for (const CapJoinCase& c : cases) {
        begin();
        kvg::line_cap(vg, c.cap);
        kvg::line_join(vg, c.join);
        ksc::nvg::begin_path();
        ksc::nvg::move_to(20, 20);
        ksc::nvg::line_to(50, 20);
        ksc::nvg::line_to(50, 50);
        ksc::nvg::move_to(20, 80);
        ksc::nvg::line_to(60, 80);
        ksc::nvg::stroke(1, 0, 0, 1, 10);
        end();
        expect(c.x, c.y, c.covered ? kRed : kBlack, c.what);
        expect(35, 20, kRed, "segment");
    }
}

TEST_F(VectorDraw, TranslucentStrokesCoverEachPixelOnce) {
    begin();
    kvg::line_join(vg, kvg::ROUND);
    ksc::nvg::begin_path();
    ksc::nvg::move_to(20, 20);
    ksc::nvg::line_to(50, 20);
    ksc::nvg::line_to(50, 50);
    ksc::nvg::line_to(20, 50);
    ksc::nvg::stroke(1, 1, 1, 0.5f, 10);
    end();
    expect(35, 20, Px{128, 128, 128}, "segment", 3);
    expect(50, 20, Px{128, 128, 128}, "joint", 3);
    expect(50, 50, Px{128, 128, 128}, "joint", 3);
}

TEST_F(VectorDraw, GradientsRunBetweenTheirColours) {
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    begin();
    ksc::nvg::begin_path();
    ksc::nvg::rect(0, 0, 128, 30);
    ksc::nvg::fill_paint_linear_gradient(10, 0, 110, 0, red, blue);
    ksc::nvg::begin_path();
    ksc::nvg::rect(0, 30, 64, 66);
    ksc::nvg::fill_paint_radial_gradient(32, 63, 10, 30, red, blue);
    ksc::nvg::begin_path();
    ksc::nvg::rect(64, 30, 64, 66);
    ksc::nvg::fill_paint_box_gradient(76, 42, 40, 40, 0, 10, red, blue);
    end();
    // Linear: the colours hold before the start and after the end, and mix in between.
    expect(5, 10, kRed, "before the start");
    expect(120, 10, Px{0, 0, 255}, "after the end");
    const Px mid = at(60, 10);
    EXPECT_NEAR(mid.r, 125, 4);
    EXPECT_NEAR(mid.b, 130, 4);
    // Radial: inner colour inside r0, outer beyond r1, half way at (r0 + r1) / 2.
    expect(34, 63, kRed, "radial centre");
    expect(32 + 32, 63, Px{0, 0, 255}, "radial outside", 2);
    expect(1, 63, Px{0, 0, 255}, "radial beyond r1");
    const Px half = at(32 - 20, 63);
    EXPECT_NEAR(half.r, 127, 10);
    EXPECT_NEAR(half.b, 127, 10);
    // Box: inner colour deep inside, outer far outside, half way on the box's edge.
    expect(96, 62, kRed, "box centre");
    expect(70, 92, Px{0, 0, 255}, "box far outside");
    const Px edge = at(76, 62);
    EXPECT_NEAR(edge.r, 127, 16);
}

TEST_F(VectorDraw, ShapeGradientsTakeTheirEndColourOnTheByteScale) {
    const float white[4] = {1, 1, 1, 1}, bytes[4] = {255, 0, 0, 255}, unit[4] = {1, 0, 0, 1};
    begin();
    ksc::nvg::rounded_rect_draw_fill_gradient(40, 60, 0, 10, 10, white, bytes);
    ksc::nvg::rounded_rect_draw_fill_gradient(40, 60, 0, 70, 10, white, unit);
    end();
    expect(30, 11, Px{251, 251, 251}, "start", 6);
    expect(30, 68, Px{255, 4, 4}, "ends in opaque red", 6);
    // {1, 0, 0, 1} on the byte scale is an almost transparent near-black.
    expect(90, 68, kBlack, "ends near transparent", 6);
}

TEST_F(VectorDraw, TransformsPlaceAndScissorClips) {
    begin();
    ksc::nvg::save();
    ksc::nvg::translate(30, 20);
    ksc::nvg::scale(2, 1);
    ksc::nvg::begin_path();
    ksc::nvg::rect(0, 0, 10, 10);
    ksc::nvg::fill_color(1, 0, 0, 1);
    ksc::nvg::restore();
    // Rotated a quarter turn about the origin, then moved: (0..10, 0..20) lands on (80..100, 10..20).
    ksc::nvg::save();
    ksc::nvg::translate(100, 10);
    ksc::nvg::rotate(1.5707963f);
    ksc::nvg::begin_path();
    ksc::nvg::rect(0, 0, 10, 20);
    ksc::nvg::fill_color(1, 1, 1, 1);
    ksc::nvg::restore();
    // Scissor: a large rectangle shows only inside (10, 50, 20, 20) narrowed to (20, 60, 20, 20).
    kvg::scissor(vg, 10, 50, 20, 20);
    kvg::intersect_scissor(vg, 20, 60, 20, 20);
    ksc::nvg::begin_path();
    ksc::nvg::rect(0, 40, 128, 56);
    ksc::nvg::fill_color(1, 0, 0, 1);
    end();
    expect(48, 25, kRed, "scaled rectangle");
    expect(52, 25, kBlack, "past the scaled rectangle");
    expect(90, 15, kWhite, "rotated rectangle");
    expect(90, 25, kBlack, "below the rotated rectangle");
    expect(75, 15, kBlack, "left of the rotated rectangle");
    expect(25, 65, kRed, "inside both scissors");
    expect(15, 65, kBlack, "outside the narrowed scissor");
    expect(35, 65, kBlack, "outside the first scissor");
    expect(25, 75, kBlack, "below the scissor");
}

TEST_F(VectorDraw, AnotherThreadIsRefusedWithALine) {
    kstest::LogCapture log;
    begin();
    std::thread other([] {
        ksc::nvg::begin_frame(W, H, 1);
        ksc::nvg::rounded_rect_draw_fill_color(50, 50, 0, 0, 0, 1, 0, 0, 1);
        ksc::nvg::end_frame();
    });
    other.join();
    end();
    expect(10, 10, kBlack, "drawn from another thread");
    EXPECT_EQ(1, log.count("Vector drawing serves "));
    EXPECT_EQ(1, log.count("calls from a thread of no window are refused"));
}

} // namespace

namespace {

const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Lit pixels of the frame read back: their count and the box around them.
struct Ink {
    int count = 0, minx = W, miny = H, maxx = -1, maxy = -1;
};

class VectorText : public VectorDraw {
protected:
    Ink ink() const {
        Ink k;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(x, y).r > 64) {
                    ++k.count;
                    k.minx = std::min(k.minx, x), k.miny = std::min(k.miny, y);
                    k.maxx = std::max(k.maxx, x), k.maxy = std::max(k.maxy, y);
                }
        return k;
    }
};

TEST_F(VectorText, DejaVuTextHasItsMetricBoundsAndInksInsideThem) {
    ASSERT_TRUE(ksc::nvg::load_font("sans", kSans));
    EXPECT_FALSE(ksc::nvg::load_font("missing", "/nonexistent/font.ttf"));
    begin();
    ksc::nvg::font_params(20, "sans", 0);
    ksc::nvg::text_params(1 | 64, 0, 1);
    float b[4] = {0, 0, 0, 0};
    ksc::nvg::text_bounds(10, 50, b, "Hello");
    // DejaVu Sans: advances H 1540, e 1260, l 569, o 1253 of 2048 units; ascender 1901, descender -483.
    EXPECT_FLOAT_EQ(10, b[0]);
    EXPECT_NEAR(10 + (1540 + 1260 + 569 + 569 + 1253) * 20.0 / 2048, b[2], 0.05);
    EXPECT_NEAR(50 - 1901 * 20.0 / 2048, b[1], 1.0);
    EXPECT_NEAR(50 + 483 * 20.0 / 2048, b[3], 1.0);
    ksc::nvg::text_render(1, 1, 1, 1, 10, 50, "Hello");
    end();
    const Ink k = ink();
    EXPECT_GT(k.count, 60);
    EXPECT_GE(k.minx, 10);
    EXPECT_LE(k.maxx, static_cast<int>(b[2]) + 1);
    EXPECT_GE(k.miny, static_cast<int>(b[1]) - 1);
    EXPECT_LE(k.maxy, 50); // no descenders in "Hello"
    EXPECT_GE(k.maxy, 47); // the letters stand on the baseline
}

// Text whose size changes every frame fills the glyph atlas; it starts again between frames, so text
// keeps showing.
TEST_F(VectorText, TextOfEverChangingSizesKeepsShowing) {
    ASSERT_TRUE(ksc::nvg::load_font("sans", kSans));
    for (int size = 60; size < 250; size += 2) {
        begin();
        ksc::nvg::text_draw(static_cast<float>(size), "sans", 1 | 64, 1, 1, 1, 1, 0, 90, "Hello, world");
        end();
    }
    begin();
    ksc::nvg::text_draw(30, "sans", 1 | 64, 1, 1, 1, 1, 10, 60, "Hello");
    end();
    EXPECT_GT(ink().count, 100);
}

TEST_F(VectorText, AlignmentPlacesTheBox) {
    ASSERT_TRUE(ksc::nvg::load_font("sans", kSans));
    begin();
    float left[4], centre[4], right_top[4], zero[4];
    ksc::nvg::text_prepare(20, "sans", 1 | 64);
    ksc::nvg::text_bounds(60, 50, left, "Hello");
    ksc::nvg::text_prepare(20, "sans", 2 | 16);
    ksc::nvg::text_bounds(60, 50, centre, "Hello");
    ksc::nvg::text_prepare(20, "sans", 4 | 8);
    ksc::nvg::text_bounds(60, 50, right_top, "Hello");
    ksc::nvg::text_prepare(20, "sans", 0);
    ksc::nvg::text_bounds(60, 50, zero, "Hello");
    end();
    const float width = left[2] - left[0];
    EXPECT_NEAR(60 - width / 2, centre[0], 1e-3);
    EXPECT_NEAR(50, (centre[1] + centre[3]) / 2, 1e-3);
    EXPECT_NEAR(60, right_top[2], 1e-3);
    EXPECT_NEAR(50, right_top[1], 1e-3);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(left[i], zero[i]) << "alignment 0 is left on the baseline";
    // A null text or box measures nothing.
    float untouched[4] = {7, 7, 7, 7};
    ksc::nvg::text_bounds(0, 0, untouched, nullptr);
    ksc::nvg::text_bounds(0, 0, nullptr, "x");
    EXPECT_FLOAT_EQ(7, untouched[0]);
}

} // namespace

namespace {

class VectorDemo : public ::testing::Test {
protected:
    static const int DW = 1000;
    static const int DH = 600;
    void SetUp() override {
        window_.reset(new kstest::GLTestWindow(kstest::gl_window(2, 1, DW, DH)));
        ASSERT_TRUE(window_->ok());
    }
    void TearDown() override {
        ksc::nvg::terminate(nullptr);
        window_.reset();
    }
    Px at(int x, int y) const {
        unsigned char p[4] = {};
        glReadPixels(x, DH - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return Px{p[0], p[1], p[2]};
    }
    std::unique_ptr<kstest::GLTestWindow> window_;
};

TEST_F(VectorDemo, SceneLaysOutItsDrawings) {
    EXPECT_FALSE(ksc::nvg::render_demo(DW, DH, 0, 0, 0));
    ASSERT_EQ(1, ksc::nvg::init(window_->renderer(), true));
    ASSERT_TRUE(ksc::nvg::load_font("sans", kSans));
    ASSERT_TRUE(ksc::nvg::load_font("sans-bold", "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"));
    ASSERT_TRUE(ksc::nvg::load_font("icons", kSans));
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ASSERT_TRUE(ksc::nvg::render_demo(DW, DH, 0, 0, 0));

    struct Spot {
        int x, y;
        int r, g, b, tolerance;
        const char* what;
    };
    const Spot spots[] = {
        {500, 20, 0, 0, 0, 0, "nothing above the scene"},
        // The window body, RGBA(28, 30, 34, 192) over black.
        {300, 190, 21, 23, 26, 3, "widget window body"},
        // The colour wheel's ring straight below its centre: hue a quarter round, lightness 0.55.
        {825, 535, 140, 255, 26, 12, "colour wheel ring"},
        // The right half of the left eye's white, away from its pupil.
        {805, 100, 196, 196, 196, 24, "left eye white"},
        // The caps' backdrop: two white rectangles of alpha 32 over black, between the strokes.
        {25, 335, 61, 61, 61, 4, "caps backdrop"},
    };
    for (const Spot& s : spots) {
        const Px p = at(s.x, s.y);
        EXPECT_NEAR(s.r, p.r, s.tolerance) << s.what;
        EXPECT_NEAR(s.g, p.g, s.tolerance) << s.what;
        EXPECT_NEAR(s.b, p.b, s.tolerance) << s.what;
    }
    // The labels and buttons put text in the window: lit pixels on the "Sign in" button's row.
    int lit = 0;
    for (int x = 200; x < 336; ++x)
        if (at(x, 292).r > 150) ++lit;
    EXPECT_GT(lit, 5);
}

} // namespace

// The drawing sets its vertex state on array 0: a vertex array the caller left bound keeps its own
// and is bound again afterwards.
TEST_F(VectorDraw, ACallersVertexArrayIsLeftAsItWas) {
    const auto proc = [](const char* name) {
        return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
    };
    const auto gen = reinterpret_cast<PFNGLGENVERTEXARRAYSPROC>(proc("glGenVertexArrays"));
    const auto bind = reinterpret_cast<PFNGLBINDVERTEXARRAYPROC>(proc("glBindVertexArray"));
    const auto remove = reinterpret_cast<PFNGLDELETEVERTEXARRAYSPROC>(proc("glDeleteVertexArrays"));
    const auto attrib_iv = reinterpret_cast<PFNGLGETVERTEXATTRIBIVPROC>(proc("glGetVertexAttribiv"));
    ASSERT_TRUE(gen && bind && remove && attrib_iv);
    GLuint array = 0;
    gen(1, &array);
    bind(array);

    begin();
    ksc::nvg::rounded_rect_draw_fill_color(100, 20, 4, 10, 30, 1, 0, 0, 1);
    end();
    expect(50, 40, kRed, "drawn with a caller's array bound");

    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), array);
    for (GLuint location : {0u, 1u}) {
        GLint enabled = -1, source = -1;
        attrib_iv(location, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        attrib_iv(location, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
        EXPECT_EQ(enabled, 0) << "location " << location;
        EXPECT_EQ(source, 0) << "location " << location;
    }
    bind(0);
    remove(1, &array);
}
