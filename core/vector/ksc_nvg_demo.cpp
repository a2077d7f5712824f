/*
 * Draws a set of immediate-mode widgets and a demo scene, keeping nothing between calls: position,
 * size, colours and time come in as arguments, and each drawing function issues its paths and
 * paints to the kvg context it is given. Small helpers start a path, fill or stroke it, and set up
 * text; the NVG_draw functions build on them. render_demo runs most of those functions inside one
 * frame, while the nvg wrappers at the end check their numbers, fetch the current context and draw
 * a single widget without opening a frame. Font, colour and stroke settings live in the context,
 * so drawing order matters wherever a function does not save and restore them.
 */
#include "vector/ksc_nvg_demo.h"

#include "vector/ksc_nvg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ksc {

namespace {

const float kPi = 3.14159265358979f;
// One horizontal bit is ORed with one vertical bit, so CENTER | MIDDLE is 18.
enum { LEFT = 1, CENTER = 2, RIGHT = 4, TOP = 8, MIDDLE = 16, BASELINE = 64 };

// Channels are narrowed to a byte, so a value outside 0..255 wraps instead of clamping: 256 would
// become 0.
kvg::Color RGBA(int r, int g, int b, int a) {
    return kvg::rgba(static_cast<unsigned char>(r), static_cast<unsigned char>(g),
                     static_cast<unsigned char>(b), static_cast<unsigned char>(a));
}

// A null pointer selects the fallback; any other must point to four readable floats in r, g, b, a
// order.
kvg::Color or_default(const float* c, kvg::Color fallback) {
    return c ? kvg::rgbaf(c[0], c[1], c[2], c[3]) : fallback;
}

// Whole-number part, as a C cast to int truncates.
float trunc_int(float v) {
    // The result stays a float, so a large value cannot overflow as it could in a cast to int.
    return std::trunc(v);
}

// Fills the path already built and does not start another. Callers rely on the path surviving the
// fill: the button and the colour wheel's triangle lay a second fill over the same shape.
void paint_fill(kvg::Context* vg, const kvg::Paint& p) {
    kvg::fill_paint(vg, p);
    kvg::fill(vg);
}

void color_fill(kvg::Context* vg, kvg::Color c) {
    kvg::fill_color(vg, c);
    kvg::fill(vg);
}

// The stroke width is left to the caller; whatever the context holds at that moment is used.
void color_stroke(kvg::Context* vg, kvg::Color c) {
    kvg::stroke_color(vg, c);
    kvg::stroke(vg);
}

// Starts a fresh path, so a shape not yet filled or stroked is dropped.
void rounded_rect_path(kvg::Context* vg, float x, float y, float w, float h, float r) {
    kvg::begin_path(vg);
    kvg::rounded_rect(vg, x, y, w, h, r);
}

// Font size, face, alignment and fill colour stay set in the context after the call. A caller that
// must not disturb later text has to save and restore around it.
void text_at(kvg::Context* vg, const char* font, float size, int align, kvg::Color c, float x, float y,
             const char* text) {
    kvg::font_size(vg, size);
    kvg::font_face(vg, font);
    kvg::text_align(vg, align);
    kvg::fill_color(vg, c);
    kvg::text(vg, x, y, text);
}

// Eight bytes are enough: cpToUTF8 writes at most six and a terminator.
void icon_at(kvg::Context* vg, int cp, float size, int align, kvg::Color c, float x, float y) {
    char icon[8];
    text_at(vg, "icons", size, align, c, x, y, cpToUTF8(cp, icon));
}

} // namespace

float maxf(float a, float b) {
    return a > b ? a : b;
}

// NaN fails both comparisons and comes back unchanged.
float clampf(float v, float lo, float hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Alpha counts too, so this matches fully transparent black alone; opaque black is an ordinary
// colour. NVG_drawButton takes the transparent value to mean that no colour was chosen.
bool isBlack(kvg::Color c) {
    return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f;
}

// Encodes one code point as a terminated string and returns buf, which must hold at least 7 bytes.
// For 0x2713 the length is 3: the low six bits give 0x93, the next six 0x9C, and the remaining 2
// joins the lead 0xE0 to make 0xE2, so the bytes are E2 9C 93.
char* cpToUTF8(int cp, char* buf) {
    // A negative cp turns into a large unsigned value and falls through to the six-byte case,
    // which keeps n within 1..6.
    const unsigned u = static_cast<unsigned>(cp);
    int n = 1;
    if (u < 0x80)
        n = 1;
    else if (u < 0x800)
        n = 2;
    else if (u < 0x10000)
        n = 3;
    else if (u < 0x200000)
        n = 4;
    else if (u < 0x4000000)
        n = 5;
    else
        n = 6;
    // Indexed by the sequence length. Entries 0 and 1 are placeholders, since a single byte
    // carries no length marker.
    static const unsigned char lead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
    unsigned v = u;
    // Works from the last byte back, taking six bits a time; what is left in v afterwards belongs
    // to the lead byte.
    for (int i = n - 1; i > 0; --i) {
        buf[i] = static_cast<char>(0x80 | (v & 0x3F));
        v >>= 6;
    }
    buf[0] = static_cast<char>(n == 1 ? v : (lead[n] | v));
    buf[n] = 0;
    return buf;
}

// Null for bg or title_color selects the built-in colour. The title bar is a fixed 30 pixels high
// whatever h is.
void NVG_drawWindow(kvg::Context* vg, const char* title, float x, float y, float w, float h, const float* bg,
                    const float* title_color) {
    const float r = 3;
    kvg::save(vg);
    rounded_rect_path(vg, x, y, w, h, r);
    color_fill(vg, or_default(bg, RGBA(28, 30, 34, 192)));

    // The shadow is a larger rectangle with the window cut out as a hole. Without the hole it
    // would also darken the body, which is translucent by default.
    kvg::begin_path(vg);
    kvg::rect(vg, x - 10, y - 10, w + 20, h + 30);
    kvg::rounded_rect(vg, x, y, w, h, r);
    kvg::path_winding(vg, kvg::HOLE);
    paint_fill(vg, kvg::box_gradient(vg, x, y + 2, w, h, r * 2, 10, RGBA(0, 0, 0, 128), RGBA(0, 0, 0, 0)));

    // Inset by one pixel with the radius reduced to match, which leaves a thin rim of the body
    // visible around the title bar.
    rounded_rect_path(vg, x + 1, y + 1, w - 2, 30, r - 1);
    paint_fill(vg, kvg::linear_gradient(vg, x, y, x, y + 15, RGBA(255, 255, 255, 8), RGBA(0, 0, 0, 16)));

    kvg::begin_path(vg);
    // The half-pixel offset centres the separator on a row of pixels, so a line of width 1 stays
    // crisp. The width itself is not set here and comes from the context.
    kvg::move_to(vg, x + 0.5f, y + 0.5f + 30);
    kvg::line_to(vg, x + 0.5f + w - 1, y + 0.5f + 30);
    color_stroke(vg, RGBA(0, 0, 0, 32));

    // The shadow is drawn sharp: glyphs are not blurred here.
    text_at(vg, "sans-bold", 18, CENTER | MIDDLE, RGBA(0, 0, 0, 128), x + w / 2, y + 17, title);
    text_at(vg, "sans-bold", 18, CENTER | MIDDLE, or_default(title_color, RGBA(220, 220, 220, 160)),
            x + w / 2, y + 16, title);
    kvg::restore(vg);
}

void NVG_drawSearchBox(kvg::Context* vg, const char* text, float x, float y, float w, float h) {
    // Nearly half the height, which makes the ends almost semicircular: a height of 25 gives 11.5.
    const float r = h / 2 - 1;
    rounded_rect_path(vg, x, y, w, h, r);
    // Moving the gradient box down 1.5 pixels lets the darker outer colour reach further in along
    // the top edge, for a sunken look.
    paint_fill(vg, kvg::box_gradient(vg, x, y + 1.5f, w, h, h / 2, 5, RGBA(0, 0, 0, 16), RGBA(0, 0, 0, 92)));
    icon_at(vg, 0x1F50D, h * 1.3f, CENTER | MIDDLE, RGBA(255, 255, 255, 64), x + h * 0.55f, y + h * 0.55f);
    // Offsets scale with h, so the text starts just past the left icon at any height.
    text_at(vg, "sans", 20, LEFT | MIDDLE, RGBA(255, 255, 255, 32), x + h * 1.05f, y + h * 0.5f, text);
    icon_at(vg, 0x2716, h * 1.3f, CENTER | MIDDLE, RGBA(255, 255, 255, 32), x + w - h * 0.55f, y + h * 0.55f);
}

void NVG_drawDropDown(kvg::Context* vg, const char* text, float x, float y, float w, float h) {
    const float r = 4;
    // The radius shrinks by the same amount as the inset: 3 at one pixel here, 3.5 at half a pixel
    // for the outline below. Both corners then share a centre, x + 4, and the border stays even
    // round the bend.
    rounded_rect_path(vg, x + 1, y + 1, w - 2, h - 2, r - 1);
    paint_fill(vg, kvg::linear_gradient(vg, x, y, x, y + h, RGBA(255, 255, 255, 16), RGBA(0, 0, 0, 16)));
    rounded_rect_path(vg, x + 0.5f, y + 0.5f, w - 1, h - 1, r - 0.5f);
    color_stroke(vg, RGBA(0, 0, 0, 48));
    text_at(vg, "sans", 20, LEFT | MIDDLE, RGBA(255, 255, 255, 160), x + h * 0.3f, y + h * 0.5f, text);
    icon_at(vg, 0xE75E, h * 1.3f, CENTER | MIDDLE, RGBA(255, 255, 255, 64), x + w - h * 0.5f, y + h * 0.5f);
}

// The width is ignored, so long text is neither clipped nor wrapped; h only centres the line
// vertically. A null color gives translucent white.
void NVG_drawLabel(kvg::Context* vg, const char* text, float x, float y, float w, float h,
                   const float* color) {
    (void)w;
    text_at(vg, "sans", 18, LEFT | MIDDLE, or_default(color, RGBA(255, 255, 255, 128)), x, y + h * 0.5f,
            text);
}

// The sunken frame shared by both edit boxes. It leaves a stroke colour and a fill paint behind,
// and the text drawn afterwards sets its own fill colour.
void NVG_drawEditBoxBase(kvg::Context* vg, float x, float y, float w, float h) {
    rounded_rect_path(vg, x + 1, y + 1, w - 2, h - 2, 3);
    paint_fill(vg, kvg::box_gradient(vg, x + 1, y + 1 + 1.5f, w - 2, h - 2, 3, 4, RGBA(255, 255, 255, 32),
                                     RGBA(32, 32, 32, 32)));
    rounded_rect_path(vg, x + 0.5f, y + 0.5f, w - 1, h - 1, 3.5f);
    color_stroke(vg, RGBA(0, 0, 0, 48));
}

void NVG_drawEditBox(kvg::Context* vg, const char* text, float x, float y, float w, float h) {
    NVG_drawEditBoxBase(vg, x, y, w, h);
    text_at(vg, "sans", 20, LEFT | MIDDLE, RGBA(255, 255, 255, 64), x + h * 0.3f, y + h * 0.5f, text);
}

void NVG_drawEditBoxNum(kvg::Context* vg, const char* text, const char* units, float x, float y, float w,
                        float h) {
    NVG_drawEditBoxBase(vg, x, y, w, h);
    const float uw = kvg::text_bounds(vg, 0, 0, units, nullptr);
    text_at(vg, "sans", 18, RIGHT | MIDDLE, RGBA(255, 255, 255, 64), x + w - h * 0.3f, y + h * 0.5f, units);
    text_at(vg, "sans", 20, RIGHT | MIDDLE, RGBA(255, 255, 255, 128), x + w - uw - h * 0.5f, y + h * 0.5f,
            text);
}

// The box is 18 pixels square and the label starts at x + 28 whatever the size passed; w is
// ignored and h serves only to find the middle line.
void NVG_drawCheckBox(kvg::Context* vg, const char* text, float x, float y, float w, float h, bool checked,
                      const float* text_color, const float* check_color) {
    (void)w;
    // Truncating the half height keeps the box on whole pixels when y is whole. With y 278 and h
    // 28, cy is 292 and the box starts at 283.
    const float cy = y + trunc_int(h * 0.5f);
    text_at(vg, "sans", 18, LEFT | MIDDLE, or_default(text_color, RGBA(255, 255, 255, 160)), x + 28,
            y + h * 0.5f, text);
    rounded_rect_path(vg, x + 1, cy - 9, 18, 18, 3);
    paint_fill(vg, kvg::box_gradient(vg, x + 1, cy - 8, 18, 18, 3, 3, RGBA(0, 0, 0, 32), RGBA(0, 0, 0, 92)));
    if (checked)
        icon_at(vg, 0x2713, 40, CENTER | MIDDLE, or_default(check_color, RGBA(255, 255, 255, 128)), x + 11,
                y + h * 0.5f);
}

// Draws a coloured button, or a neutral one when col is transparent black. An icon of 0 means
// none, and the label is then centred alone.
void NVG_drawButton(kvg::Context* vg, int icon, const char* text, float x, float y, float w, float h,
                    kvg::Color col) {
    const float r = 4;
    // With no colour beneath it the sheen is laid directly on the background, so it is made half
    // as strong.
    const int s = isBlack(col) ? 16 : 32;
    const kvg::Paint bg = kvg::linear_gradient(vg, x, y, x, y + h, RGBA(255, 255, 255, s), RGBA(0, 0, 0, s));
    rounded_rect_path(vg, x + 1, y + 1, w - 2, h - 2, r - 1);
    // The flat colour goes first and the translucent sheen is laid over the same path; in the
    // other order the colour could cover the sheen.
    if (!isBlack(col)) color_fill(vg, col);
    paint_fill(vg, bg);
    rounded_rect_path(vg, x + 0.5f, y + 0.5f, w - 1, h - 1, r - 0.5f);
    color_stroke(vg, RGBA(0, 0, 0, 48));

    kvg::font_size(vg, 20);
    kvg::font_face(vg, "sans-bold");
    // Measured with the size and face the label is drawn in later, and before the icon's font
    // replaces them.
    const float tw = kvg::text_bounds(vg, 0, 0, text, nullptr);
    float iw = 0;
    char glyph[8];
    if (icon != 0) {
        kvg::font_size(vg, h * 1.3f);
        kvg::font_face(vg, "icons");
        // This call also fills glyph, which the drawing call below reuses. The added h * 0.15 is
        // the gap between icon and label.
        iw = kvg::text_bounds(vg, 0, 0, cpToUTF8(icon, glyph), nullptr) + h * 0.15f;
        text_at(vg, "icons", h * 1.3f, LEFT | MIDDLE, RGBA(255, 255, 255, 96),
                x + w * 0.5f - tw * 0.5f - iw * 0.75f, y + h * 0.5f, glyph);
    }
    // The label starts exactly iw to the right of the icon. For a centre at 268, tw 60 and iw 20,
    // the icon starts at 223 and the label at 243. With no icon iw is 0 and the label is centred.
    const float tx = x + w * 0.5f - tw * 0.5f + iw * 0.25f;
    // The dark copy sits one pixel above the light one and must be drawn first, so that the light
    // text stays on top.
    text_at(vg, "sans-bold", 20, LEFT | MIDDLE, RGBA(0, 0, 0, 160), tx, y + h * 0.5f - 1, text);
    text_at(vg, "sans-bold", 20, LEFT | MIDDLE, RGBA(255, 255, 255, 160), tx, y + h * 0.5f, text);
}

// pos is the fraction of the track, 0 at the left and 1 at the right. It is not clamped here, so a
// value beyond that range puts the knob off the track.
void NVG_drawSlider(kvg::Context* vg, float pos, float x, float y, float w, float h,
                    const float* knob_color) {
    // Whole-pixel offsets keep the knob from blurring as it moves. For y 348, h 28, x 60, w 170
    // and pos 0.4, cy is 362, kr is 7 and kx is 128.
    const float cy = y + trunc_int(h * 0.5f);
    const float kr = trunc_int(h * 0.25f);
    const float kx = x + trunc_int(pos * w);
    kvg::save(vg);
    rounded_rect_path(vg, x, cy - 2, w, 4, 2);
    paint_fill(vg, kvg::box_gradient(vg, x, cy - 2 + 1, w, 4, 2, 2, RGBA(0, 0, 0, 32), RGBA(0, 0, 0, 128)));

    kvg::begin_path(vg);
    // The shadow's rectangle reaches 5 pixels past the knob and 8 below it. The gradient, centred
    // one pixel low, ends 3 pixels past the knob's radius, so it has faded out before the
    // rectangle's edge.
    kvg::rect(vg, kx - kr - 5, cy - kr - 5, kr * 2 + 5 + 5, kr * 2 + 5 + 5 + 3);
    kvg::circle(vg, kx, cy, kr);
    kvg::path_winding(vg, kvg::HOLE);
    paint_fill(vg, kvg::radial_gradient(vg, kx, cy + 1, kr - 3, kr + 3, RGBA(0, 0, 0, 64), RGBA(0, 0, 0, 0)));

    const kvg::Paint knob = kvg::linear_gradient(
        vg, x, cy - kr, x, cy + kr, or_default(knob_color, RGBA(255, 255, 255, 16)), RGBA(0, 0, 0, 16));
    kvg::begin_path(vg);
    kvg::circle(vg, kx, cy, kr - 1);
    // An opaque base comes first because the default knob colour is nearly transparent; without it
    // the track would show through.
    color_fill(vg, RGBA(40, 43, 48, 255));
    paint_fill(vg, knob);

    kvg::begin_path(vg);
    kvg::circle(vg, kx, cy, kr - 0.5f);
    color_stroke(vg, RGBA(0, 0, 0, 92));
    kvg::restore(vg);
}

// Six points moving with t, joined by a smooth curve over a shaded area. There is no save and
// restore here, so the settings it changes remain in the context.
void NVG_drawGraph(kvg::Context* vg, float x, float y, float w, float h, float t) {
    const float dx = w / 5.0f;
    // For each point: the rate of its sine, the rate of the cosine that disturbs the phase, and
    // the weight of that cosine.
    const float abc[6][3] = {{1.2345f, 0.33457f, 0.44f}, {0.68363f, 1.3f, 1.55f}, {1.1642f, 0.33457f, 1.24f},
                             {0.56345f, 1.63f, 0.14f},   {1.6245f, 0.254f, 0.3f}, {0.345f, 0.03f, 0.6f}};
    float sx[6], sy[6];
    for (int i = 0; i < 6; ++i) {
        // The sine is moved from -1..1 to 0..1, and the height below uses 0.8 of h, so points stay
        // between y and y + 0.8h.
        const float s = (1 + std::sin(t * abc[i][0] + std::cos(t * abc[i][1]) * abc[i][2])) * 0.5f;
        sx[i] = x + static_cast<float>(i) * dx;
        sy[i] = y + h * s * 0.8f;
    }
    // Each control point lies half a step from its end at that end's height. The curve is
    // therefore level at every data point, and neighbouring pieces meet without a kink.
    auto curve = [&](float shift) {
        kvg::begin_path(vg);
        kvg::move_to(vg, sx[0], sy[0] + shift);
        for (int i = 1; i < 6; ++i)
            kvg::bezier_to(vg, sx[i - 1] + dx * 0.5f, sy[i - 1] + shift, sx[i] - dx * 0.5f, sy[i] + shift,
                           sx[i], sy[i] + shift);
    };
    curve(0);
    // Going down to the two bottom corners turns the open curve into an area that can be filled.
    kvg::line_to(vg, x + w, y + h);
    kvg::line_to(vg, x, y + h);
    paint_fill(vg, kvg::linear_gradient(vg, x, y, x, y + h, RGBA(0, 160, 192, 0), RGBA(0, 160, 192, 64)));

    // A faint copy two pixels lower acts as a shadow and is drawn before the line itself. The
    // width of 3 set here serves both strokes.
    curve(2);
    kvg::stroke_width(vg, 3);
    color_stroke(vg, RGBA(0, 0, 0, 32));
    curve(0);
    color_stroke(vg, RGBA(0, 160, 192, 255));

    // The glow ends 8 pixels from its centre while the square reaches 10, so the square's edges do
    // not show.
    for (int i = 0; i < 6; ++i) {
        kvg::begin_path(vg);
        kvg::rect(vg, sx[i] - 10, sy[i] - 10 + 2, 20, 20);
        paint_fill(vg, kvg::radial_gradient(vg, sx[i], sy[i] + 2, 3, 8, RGBA(0, 0, 0, 32), RGBA(0, 0, 0, 0)));
    }
    // All six dots go into one path and share one fill; the smaller light dots follow on top.
    kvg::begin_path(vg);
    for (int i = 0; i < 6; ++i)
        kvg::circle(vg, sx[i], sy[i], 4);
    color_fill(vg, RGBA(0, 160, 192, 255));
    kvg::begin_path(vg);
    for (int i = 0; i < 6; ++i)
        kvg::circle(vg, sx[i], sy[i], 2);
    color_fill(vg, RGBA(220, 220, 220, 255));
    // Put back to 1 because several widgets outline themselves with whatever width is current, and
    // the demo draws them after this graph.
    kvg::stroke_width(vg, 1);
}

// Two eyes whose pupils follow the point (mx, my), with a blink driven by t.
void NVG_drawEyes(kvg::Context* vg, float x, float y, float w, float h, float mx, float my, float t) {
    const float ex = w * 0.23f, ey = h * 0.5f;
    const float lx = x + ex, ly = y + ey, rx = x + w - ex, ry = y + ey;
    const float br = (ex < ey ? ex : ey) * 0.5f;
    // The 200th power is close to 0 except where the sine is near 1 or -1, so blink stays at about
    // 1 and dips briefly to 0.2. That happens once in about 6.28 units of t, for example at t =
    // 3.14.
    const float blink = 1 - static_cast<float>(std::pow(std::sin(t * 0.5f), 200.0)) * 0.8f;

    kvg::begin_path(vg);
    kvg::ellipse(vg, lx + 3, ly + 16, ex, ey);
    kvg::ellipse(vg, rx + 3, ry + 16, ex, ey);
    paint_fill(vg, kvg::linear_gradient(vg, x, y + h * 0.5f, x + w * 0.1f, y + h, RGBA(0, 0, 0, 32),
                                        RGBA(0, 0, 0, 16)));
    kvg::begin_path(vg);
    kvg::ellipse(vg, lx, ly, ex, ey);
    kvg::ellipse(vg, rx, ry, ex, ey);
    paint_fill(vg, kvg::linear_gradient(vg, x, y + h * 0.25f, x + w * 0.1f, y + h, RGBA(220, 220, 220, 255),
                                        RGBA(128, 128, 128, 255)));

    const float centres[2][2] = {{lx, ly}, {rx, ry}};
    for (const auto& c : centres) {
        // Both pupils are aimed from the right eye's centre, so they move in parallel. The offset
        // grows with distance and is capped once its length reaches 1, ten eye radii away: with ex
        // 34.5, a mouse 345 pixels to the right shifts the pupils by 13.8.
        float dx = (mx - rx) / (ex * 10), dy = (my - ry) / (ey * 10);
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d > 1.0f) {
            dx /= d;
            dy /= d;
        }
        dx *= ex * 0.4f;
        dy *= ey * 0.5f;
        kvg::begin_path(vg);
        // A blink flattens the pupil and lowers it. With ey 50, br 17.25 and blink 0.2, its
        // vertical radius is 3.45 and it drops 10 pixels.
        kvg::ellipse(vg, c[0] + dx, c[1] + dy + ey * 0.25f * (1 - blink), br, br * blink);
        color_fill(vg, RGBA(32, 32, 32, 255));
    }
    // Highlights need a pass after the pupils, since they are translucent and have to lie over
    // them.
    for (const auto& c : centres) {
        kvg::begin_path(vg);
        kvg::ellipse(vg, c[0], c[1], ex, ey);
        paint_fill(vg, kvg::radial_gradient(vg, c[0] - ex * 0.25f, c[1] - ey * 0.5f, ex * 0.1f, ex * 0.75f,
                                            RGBA(255, 255, 255, 128), RGBA(255, 255, 255, 0)));
    }
}

// Wraps a fixed text to width, marks the line under the mouse with a caret and a line number, and
// draws a hint below. The height is ignored: the text takes as many lines as it needs.
void NVG_drawParagraph(kvg::Context* vg, float x, float y, float width, float height, float mx, float my) {
    (void)height;
    static const char* const text =
        "This is longer chunk of text.\n  \n  Would have used lorem ipsum but she    was "
        "busy jumping over the lazy dog with the fox and all the men who came to the aid "
        "of the party.";
    kvg::save(vg);
    kvg::font_size(vg, 18);
    kvg::font_face(vg, "sans");
    kvg::text_align(vg, LEFT | TOP);
    float lh = 0;
    // The line height depends on the font size and face, so it is read after both are set.
    kvg::text_metrics(vg, nullptr, nullptr, &lh);

    kvg::TextRow rows[3];
    int lnum = 0, gutter = 0;
    float gx = 0, gy = 0;
    const char* start = text;
    int nrows;
    // Rows are fetched up to three at a time, each batch starting where the last row of the
    // previous one ended, until none are left.
    while ((nrows = kvg::text_break_lines(vg, start, nullptr, width, rows, 3)) > 0) {
        for (int i = 0; i < nrows; ++i) {
            const kvg::TextRow& row = rows[i];
            // The test includes the top edge and excludes the bottom one, so a mouse on the border
            // between two lines hits just the lower one.
            const bool hit = mx > x && mx < x + width && my >= y && my < y + lh;
            kvg::begin_path(vg);
            kvg::rect(vg, x, y, row.width, lh);
            color_fill(vg, RGBA(255, 255, 255, hit ? 64 : 16));
            kvg::fill_color(vg, RGBA(255, 255, 255, 255));
            kvg::text_range(vg, x, y, row.start, row.end);
            if (hit) {
                // The starting guess is the nearer end of the row. It stands when no glyph below
                // claims the mouse, as happens to the right of the last one.
                float caret = mx < x + row.width / 2 ? x : x + row.width;
                kvg::GlyphPosition glyphs[100];
                const int n = kvg::text_glyph_positions(vg, x, y, row.start, row.end, glyphs, 100);
                float px = x;
                for (int j = 0; j < n; ++j) {
                    const float x0 = glyphs[j].x;
                    // The last glyph has no successor, so the end of the row serves as its right
                    // edge.
                    const float x1 = j + 1 < n ? glyphs[j + 1].x : x + row.width;
                    // The caret switches sides 70% of the way across a glyph. For one spanning 10
                    // to 20 the limit is 17: a mouse at 16 puts the caret at 10, one at 18 puts it
                    // at 20.
                    const float gxm = x0 * 0.3f + x1 * 0.7f;
                    if (mx >= px && mx < gxm) caret = glyphs[j].x;
                    px = gxm;
                }
                kvg::begin_path(vg);
                kvg::rect(vg, caret, y, 1, lh);
                color_fill(vg, RGBA(255, 192, 0, 255));
                // Stored counting from 1, which leaves 0 to mean that no line was hit.
                gutter = lnum + 1;
                gx = x - 10;
                gy = y + lh / 2;
            }
            ++lnum;
            y += lh;
        }
        start = rows[nrows - 1].next;
    }

    if (gutter) {
        char number[16];
        snprintf(number, sizeof(number), "%d", gutter);
        kvg::font_size(vg, 13);
        kvg::text_align(vg, RIGHT | MIDDLE);
        float b[4] = {0, 0, 0, 0};
        // Measured after the size and alignment are set, so the box fits the right-aligned number
        // as it will be drawn.
        kvg::text_bounds(vg, gx, gy, number, b);
        const float bh = trunc_int(b[3] - b[1]) + 4;
        kvg::begin_path(vg);
        // The halving is done on integers: a bh of 17 gives 8, and so a radius of 7.
        kvg::rounded_rect(vg, trunc_int(b[0]) - 4, trunc_int(b[1]) - 2, trunc_int(b[2] - b[0]) + 8, bh,
                          static_cast<float>(static_cast<int>(bh) / 2 - 1));
        color_fill(vg, RGBA(255, 192, 0, 255));
        kvg::fill_color(vg, RGBA(32, 32, 32, 255));
        kvg::text(vg, gx, gy, number);
    }

    static const char* const hover = "Hover your mouse over the text to see calculated caret position.";
    // By now y is just below the last line of text, so the hint moves down as the text wraps into
    // more lines.
    y += 20;
    kvg::font_size(vg, 13);
    kvg::text_align(vg, LEFT | TOP);
    kvg::text_line_height(vg, 1.2f);
    float b[4] = {0, 0, 0, 0};
    // The width of 150, the font size and the line spacing must match those of the text_box call
    // below, or the background will not fit the hint.
    kvg::text_box_bounds(vg, x, y, 150, hover, b);
    // The mouse's distance from the hint's centre, in box sizes, minus a half: 0 over the box,
    // where the hint vanishes, and 1 from one and a half sizes away. On a box 150 wide, a mouse
    // 150 pixels to the side at the same height gives 0.5.
    const float a = clampf(maxf(std::fabs((mx - (b[0] + b[2]) * 0.5f) / (b[0] - b[2])),
                                std::fabs((my - (b[1] + b[3]) * 0.5f) / (b[1] - b[3]))) -
                               0.5f,
                           0, 1);
    kvg::global_alpha(vg, a);
    kvg::begin_path(vg);
    kvg::rounded_rect(vg, b[0] - 2, b[1] - 2, trunc_int(b[2] - b[0]) + 4, trunc_int(b[3] - b[1]) + 4, 3);
    const float px = trunc_int((b[2] + b[0]) / 2);
    // A small triangle pointing up at the text. Its base overlaps the box and both go into one
    // fill, so no seam shows between them.
    kvg::move_to(vg, px, b[1] - 10);
    kvg::line_to(vg, px + 7, b[1] + 1);
    kvg::line_to(vg, px - 7, b[1] + 1);
    color_fill(vg, RGBA(220, 220, 220, 255));
    kvg::fill_color(vg, RGBA(0, 0, 0, 220));
    kvg::text_box(vg, x, y, 150, hover);
    // This also undoes the global alpha, which would otherwise fade everything drawn later.
    kvg::restore(vg);
}

// A hue ring with a marker and a colour triangle that swing together as t changes the hue.
void NVG_drawColorwheel(kvg::Context* vg, float x, float y, float w, float h, float t) {
    const float hue = std::sin(t * 0.12f);
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    // The ring is 20 pixels thick and stays 5 inside the smaller side: a 250 by 250 area gives
    // radii of 120 and 100.
    const float r1 = (w < h ? w : h) * 0.5f - 5.0f, r0 = r1 - 20.0f;
    // Half a pixel along the outer edge, as an angle. Each segment is extended by it at both ends
    // so that neighbours overlap and no gap shows between them.
    const float aeps = 0.5f / r1;
    kvg::save(vg);
    for (int i = 0; i < 6; ++i) {
        const float a0 = static_cast<float>(i) / 6.0f * kPi * 2.0f - aeps;
        const float a1 = (static_cast<float>(i) + 1.0f) / 6.0f * kPi * 2.0f + aeps;
        kvg::begin_path(vg);
        // Along the inner edge one way and back along the outer edge the other way, which makes
        // one closed band.
        kvg::arc(vg, cx, cy, r0, a0, a1, kvg::HOLE);
        kvg::arc(vg, cx, cy, r1, a1, a0, kvg::SOLID);
        kvg::close_path(vg);
        // The gradient runs between the segment's two ends at mid-ring, with hues equal to the
        // angles as fractions of a turn; adjoining segments therefore meet in nearly the same
        // colour.
        const float rm = (r0 + r1) * 0.5f;
        const float ax = cx + std::cos(a0) * rm, ay = cy + std::sin(a0) * rm;
        const float bx = cx + std::cos(a1) * rm, by = cy + std::sin(a1) * rm;
        paint_fill(vg, kvg::linear_gradient(vg, ax, ay, bx, by, kvg::hsla(a0 / (kPi * 2), 1.0f, 0.55f, 255),
                                            kvg::hsla(a1 / (kPi * 2), 1.0f, 0.55f, 255)));
    }
    kvg::begin_path(vg);
    kvg::circle(vg, cx, cy, r0 - 0.5f);
    kvg::circle(vg, cx, cy, r1 + 0.5f);
    kvg::stroke_width(vg, 1.0f);
    color_stroke(vg, RGBA(0, 0, 0, 64));

    kvg::save(vg);
    // From here the origin is the wheel's centre and the x axis points at the chosen hue, so the
    // marker and the triangle are laid out as if the hue were at angle 0.
    kvg::translate(vg, cx, cy);
    kvg::rotate(vg, hue * kPi * 2);
    kvg::stroke_width(vg, 2.0f);
    kvg::begin_path(vg);
    kvg::rect(vg, r0 - 1, -3, r1 - r0 + 2, 6);
    color_stroke(vg, RGBA(255, 255, 255, 192));
    kvg::begin_path(vg);
    kvg::rect(vg, r0 - 2 - 10, -4 - 10, r1 - r0 + 4 + 20, 8 + 20);
    kvg::rect(vg, r0 - 2, -4, r1 - r0 + 4, 8);
    kvg::path_winding(vg, kvg::HOLE);
    fill_paint(
        vg, kvg::box_gradient(vg, r0 - 3, -5, r1 - r0 + 6, 10, 2, 4, RGBA(0, 0, 0, 128), RGBA(0, 0, 0, 0)));

    const float r = r0 - 6;
    // The corners lie on a circle 6 pixels inside the ring, at 0, 120 and -120 degrees, with the
    // first one pointing at the marker.
    const float ax = std::cos(120.0f / 180.0f * kPi) * r, ay = std::sin(120.0f / 180.0f * kPi) * r;
    const float bx = std::cos(-120.0f / 180.0f * kPi) * r, by = std::sin(-120.0f / 180.0f * kPi) * r;
    kvg::begin_path(vg);
    kvg::move_to(vg, r, 0);
    kvg::line_to(vg, ax, ay);
    kvg::line_to(vg, bx, by);
    kvg::close_path(vg);
    // Two fills on one path build the shading: first from the hue to white along one edge, then
    // from clear at that edge's middle to black at the third corner. The second has to come last,
    // as the first is opaque.
    paint_fill(vg, kvg::linear_gradient(vg, r, 0, ax, ay, kvg::hsla(hue, 1.0f, 0.5f, 255),
                                        RGBA(255, 255, 255, 255)));
    paint_fill(vg, kvg::linear_gradient(vg, (r + ax) * 0.5f, (0 + ay) * 0.5f, bx, by, RGBA(0, 0, 0, 0),
                                        RGBA(0, 0, 0, 255)));
    color_stroke(vg, RGBA(0, 0, 0, 64));

    const float mx = std::cos(120.0f / 180.0f * kPi) * r * 0.3f,
                my = std::sin(120.0f / 180.0f * kPi) * r * 0.4f;
    kvg::stroke_width(vg, 2.0f);
    kvg::begin_path(vg);
    kvg::circle(vg, mx, my, 5);
    color_stroke(vg, RGBA(255, 255, 255, 192));
    kvg::begin_path(vg);
    kvg::rect(vg, mx - 20, my - 20, 40, 40);
    kvg::circle(vg, mx, my, 7);
    kvg::path_winding(vg, kvg::HOLE);
    paint_fill(vg, kvg::radial_gradient(vg, mx, my, 7, 9, RGBA(0, 0, 0, 64), RGBA(0, 0, 0, 0)));
    // One restore for the rotated axes and one for the state saved at the start.
    kvg::restore(vg);
    kvg::restore(vg);
}

// Nine samples in a row, one for each pairing of three line caps with three joins. The height is
// ignored.
void NVG_drawLines(kvg::Context* vg, float x, float y, float w, float h, float t) {
    (void)h;
    // One ninth of the width less padding on both sides: 600 gives about 56.7.
    const float pad = 5.0f, s = w / 9.0f - pad * 2;
    const int joins[3] = {kvg::MITER, kvg::ROUND, kvg::BEVEL};
    const int caps[3] = {kvg::BUTT, kvg::ROUND, kvg::SQUARE};
    // The middle segment is fixed, and the two outer points circle its ends at radius s / 2,
    // mirrored vertically, so the joins pass through many angles as t runs.
    const float pts[8] = {-s * 0.25f + std::cos(t * 0.3f) * s * 0.5f,
                          std::sin(t * 0.3f) * s * 0.5f,
                          -s * 0.25f,
                          0,
                          s * 0.25f,
                          0,
                          s * 0.25f + std::cos(-t * 0.3f) * s * 0.5f,
                          std::sin(-t * 0.3f) * s * 0.5f};
    kvg::save(vg);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // i picks the cap and j the join, so sample 4, in the middle, has both round.
            const float fx = x + s * 0.5f + static_cast<float>(i * 3 + j) / 9.0f * w + pad;
            const float fy = y - s * 0.5f + pad;
            auto polyline = [&] {
                kvg::begin_path(vg);
                kvg::move_to(vg, fx + pts[0], fy + pts[1]);
                for (int k = 1; k < 4; ++k)
                    kvg::line_to(vg, fx + pts[k * 2], fy + pts[k * 2 + 1]);
            };
            kvg::line_cap(vg, caps[i]);
            kvg::line_join(vg, joins[j]);
            kvg::stroke_width(vg, s * 0.3f);
            polyline();
            color_stroke(vg, RGBA(0, 0, 0, 160));
            // A thin line over the thick one traces the true path, which shows how far the cap and
            // join extend beyond it.
            kvg::line_cap(vg, kvg::BUTT);
            kvg::line_join(vg, kvg::BEVEL);
            kvg::stroke_width(vg, 1.0f);
            polyline();
            color_stroke(vg, RGBA(0, 192, 255, 255));
        }
    }
    kvg::restore(vg);
}

void NVG_drawCaps(kvg::Context* vg, float x, float y, float width) {
    const int caps[3] = {kvg::BUTT, kvg::ROUND, kvg::SQUARE};
    const float line_width = 8.0f;
    kvg::save(vg);
    kvg::begin_path(vg);
    // Wider than the inner rectangle by half a line width on each side. Round and square caps
    // reach this outer edge, while butt caps stop at the inner one.
    kvg::rect(vg, x - line_width / 2, y, width + line_width, 40);
    color_fill(vg, RGBA(255, 255, 255, 32));
    kvg::begin_path(vg);
    kvg::rect(vg, x, y, width, 40);
    color_fill(vg, RGBA(255, 255, 255, 32));
    kvg::stroke_width(vg, line_width);
    for (int i = 0; i < 3; ++i) {
        kvg::line_cap(vg, caps[i]);
        kvg::begin_path(vg);
        kvg::move_to(vg, x, y + static_cast<float>(i) * 10 + 5);
        kvg::line_to(vg, x + width, y + static_cast<float>(i) * 10 + 5);
        color_stroke(vg, RGBA(0, 0, 0, 255));
    }
    kvg::restore(vg);
}

void NVG_drawWidths(kvg::Context* vg, float x, float y, float width) {
    kvg::save(vg);
    kvg::stroke_color(vg, RGBA(0, 0, 0, 255));
    for (int i = 0; i < 20; ++i) {
        // Widths run from 0.05 to 1.95 in steps of 0.1.
        kvg::stroke_width(vg, (static_cast<float>(i) + 0.5f) / 10.0f);
        kvg::begin_path(vg);
        kvg::move_to(vg, x, y);
        kvg::line_to(vg, x + width, y + width * 0.3f);
        kvg::stroke(vg);
        y += 10;
    }
    kvg::restore(vg);
}

// Shows clipping under rotation: a second rectangle turns with t and is drawn solid only where it
// lies inside the first.
void NVG_drawScissor(kvg::Context* vg, float x, float y, float t) {
    kvg::save(vg);
    kvg::translate(vg, x, y);
    kvg::rotate(vg, 5.0f / 180.0f * kPi);
    kvg::begin_path(vg);
    kvg::rect(vg, -20, -20, 60, 40);
    color_fill(vg, RGBA(255, 0, 0, 255));
    // The clip is given in the current axes, so it covers the red rectangle just drawn, tilt
    // included.
    kvg::scissor(vg, -20, -20, 60, 40);
    kvg::translate(vg, 40, 0);
    kvg::rotate(vg, t);
    // The clip is lifted inside this save so that the whole rotating rectangle can be drawn
    // faintly; the restore brings the clip back for the solid part.
    kvg::save(vg);
    kvg::reset_scissor(vg);
    kvg::begin_path(vg);
    kvg::rect(vg, -20, -10, 60, 30);
    color_fill(vg, RGBA(255, 128, 0, 64));
    kvg::restore(vg);
    kvg::intersect_scissor(vg, -20, -10, 60, 30);
    kvg::begin_path(vg);
    kvg::rect(vg, -20, -10, 60, 30);
    color_fill(vg, RGBA(255, 128, 0, 255));
    kvg::restore(vg);
}

namespace nvg {

bool render_demo(int width, int height, int mouse_x, int mouse_y, float t) {
    kvg::Context* vg = NVG_current();
    // Leaves before begin_frame, so a refused call leaves no frame open.
    if (!vg) return false;
    // Clamped while still integers; within this range a float holds every whole number exactly.
    const int limit = static_cast<int>(kNvgMaxExtent);
    width = std::clamp(width, -limit, limit);
    height = std::clamp(height, -limit, limit);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    const float mx = static_cast<float>(std::clamp(mouse_x, -limit, limit));
    const float my = static_cast<float>(std::clamp(mouse_y, -limit, limit));
    // A time that is not a number is 0.
    if (!std::isfinite(t)) t = 0.0f;
    kvg::begin_frame(vg, W, H, 1.0f);
    // Placed from the right edge, so the eyes follow a change of width, while the widgets further
    // down keep fixed positions.
    NVG_drawEyes(vg, W - 250, 50, 150, 100, mx, my, t);
    // Integer division keeps the graph on a whole pixel: a height of 601 gives 300.
    NVG_drawGraph(vg, 0, static_cast<float>(height / 2), W, static_cast<float>(height / 2), t);
    NVG_drawParagraph(vg, W - 450, 50, 150, 100, mx, my);
    NVG_drawColorwheel(vg, W - 300, H - 300, 250, 250, t);
    NVG_drawLines(vg, 120, H - 50, 600, 50, t);
    NVG_drawWidths(vg, 10, 50, 30);
    NVG_drawCaps(vg, 10, 300, 30);
    kvg::save(vg);
    // Drawn before its controls, which would otherwise lie under the window's body.
    NVG_drawWindow(vg, "Widgets `n Stuff", 50, 50, 300, 400, nullptr, nullptr);
    NVG_drawSearchBox(vg, "Search", 60, 95, 280, 25);
    NVG_drawDropDown(vg, "Effects", 60, 135, 280, 28);
    NVG_drawLabel(vg, "Login", 60, 180, 280, 20, nullptr);
    NVG_drawEditBox(vg, "Email", 60, 205, 280, 28);
    NVG_drawEditBox(vg, "Password", 60, 240, 280, 28);
    NVG_drawCheckBox(vg, "Remember me", 60, 278, 140, 28, true, nullptr, nullptr);
    NVG_drawButton(vg, 0xE740, "Sign in", 198, 278, 140, 28, RGBA(0, 96, 128, 255));
    NVG_drawLabel(vg, "Diameter", 60, 323, 280, 20, nullptr);
    NVG_drawEditBoxNum(vg, "123.00", "px", 240, 348, 100, 28);
    NVG_drawSlider(vg, 0.4f, 60, 348, 170, 28, nullptr);
    NVG_drawButton(vg, 0xE729, "Delete", 60, 403, 160, 28, RGBA(128, 16, 8, 255));
    // Transparent black asks for the neutral style, and icon 0 leaves the label centred alone.
    NVG_drawButton(vg, 0, "Cancel", 230, 403, 110, 28, RGBA(0, 0, 0, 0));
    kvg::restore(vg);
    kvg::end_frame(vg);
    return true;
}

void check_box_draw(float x, float y, float w, float h, bool checked, const char* label,
                    const float* label_color, const float* check_color) {
    // NVG_held adjusts the parameters in place, so the values drawn below are the held ones. The
    // label and colours are not part of the check.
    if (!NVG_held({&x, &y, &w, &h})) return;
    if (kvg::Context* vg = NVG_current())
        NVG_drawCheckBox(vg, label, x, y, w, h, checked, label_color, check_color);
}

void slider_draw(float pos, float x, float y, float w, float h, const float* knob_color) {
    // pos must be finite as well, but it is held only to the general range, not to 0..1.
    if (!NVG_held({&pos, &x, &y, &w, &h})) return;
    if (kvg::Context* vg = NVG_current()) NVG_drawSlider(vg, pos, x, y, w, h, knob_color);
}

void label_draw(const char* text, float x, float y, float w, float h, const float* color) {
    if (!NVG_held({&x, &y, &w, &h})) return;
    if (kvg::Context* vg = NVG_current()) NVG_drawLabel(vg, text, x, y, w, h, color);
}

void button_draw(int icon, const char* label, float x, float y, float w, float h, const float* color) {
    kvg::Context* vg = NVG_current();
    // A null color draws nothing here, unlike in the other widgets, where null selects a default.
    // Four zeros give the neutral button.
    if (!vg || !color || !NVG_held({&x, &y, &w, &h})) return;
    NVG_drawButton(vg, icon, label, x, y, w, h, kvg::rgbaf(color[0], color[1], color[2], color[3]));
}

void window_draw(const char* title, float x, float y, float w, float h, const float* bg,
                 const float* title_color) {
    if (!NVG_held({&x, &y, &w, &h})) return;
    if (kvg::Context* vg = NVG_current()) NVG_drawWindow(vg, title, x, y, w, h, bg, title_color);
}

// The time animates; any number will do.
void demo_graph_draw(float x, float y, float w, float h, float t) {
    // t is checked for being finite but is not held, because it is a time and not a length.
    if (!std::isfinite(t) || !NVG_held({&x, &y, &w, &h})) return;
    if (kvg::Context* vg = NVG_current()) NVG_drawGraph(vg, x, y, w, h, t);
}

void demo_eyes_draw(float x, float y, float w, float h, float mx, float my, float t) {
    // The mouse position is held like the coordinates; t only has to be finite.
    if (!std::isfinite(t) || !NVG_held({&x, &y, &w, &h, &mx, &my})) return;
    if (kvg::Context* vg = NVG_current()) NVG_drawEyes(vg, x, y, w, h, mx, my, t);
}

} // namespace nvg
} // namespace ksc
