// The sample demos the build packs, each played by the real player as a user would play it, with the
// end screenshot looked at: a few regions of each picture must show what the README says the sample
// shows. The checks hold at any moment of the animations, since the time a run of a fixed number of
// frames reaches depends on the machine.
#include "kstest.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kstest::Picture;
using kstest::ProgramRun;
using Rgb = Picture::Rgb;

struct Rect {
    int x0, y0, x1, y1; // x1 and y1 excluded
};

// Pixels of the rectangle for which the test holds.
int count_in(const Picture& p, const Rect& r, const std::function<bool(const Rgb&)>& test) {
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            n += test(p.at(x, y)) ? 1 : 0;
    return n;
}

int area(const Rect& r) {
    return (r.x1 - r.x0) * (r.y1 - r.y0);
}

bool near(const Rgb& c, const Rgb& want, int tolerance) {
    return std::abs(c.r - want.r) <= tolerance && std::abs(c.g - want.g) <= tolerance &&
           std::abs(c.b - want.b) <= tolerance;
}

std::string str(const Rgb& c) {
    std::ostringstream o;
    o << c.r << "," << c.g << "," << c.b;
    return o.str();
}

class SamplePicture : public kstest::PlayerProgramTest {
protected:
    // Plays the packed sample with its end screenshot asked for; `ending` holds the benchmark option
    // that ends the run. `beside` names files the sample reads next to its archive.
    Picture play(const std::string& name, const std::vector<std::string>& ending,
                 const std::vector<std::string>& beside = {}) {
        std::vector<std::string> files = beside;
        files.push_back(name + ".kslz");
        for (const std::string& file : files) {
            std::ifstream in(std::string(KESTRUN_DEMOS_DIR "/") + file, std::ios::binary);
            EXPECT_TRUE(in.good()) << "the build makes " << file;
            std::ofstream(dir.file(file), std::ios::binary) << in.rdbuf();
        }
        std::vector<std::string> args = {"/demofile=\"" + name + ".kslz\"", "/screenshot_at_demo_end"};
        args.insert(args.end(), ending.begin(), ending.end());
        const ProgramRun r = player.run(args);
        EXPECT_EQ(0, r.status) << name << "\n" << r.err;
        EXPECT_NE(std::string::npos, log_text().find("Scene compilation: SUCCESS.")) << log_text();
        const Picture p = player.end_screenshot();
        EXPECT_GT(p.width, 0) << "one end screenshot of " << name;
        return p;
    }

    // The plug-ins the build places beside the player, beside the copy.
    void copy_plugins() {
        namespace fs = std::filesystem;
        std::error_code error;
        fs::copy(fs::path(KESTRUN_PLAYER_PROGRAM).parent_path() / "dylibs", dir.file("dylibs"),
                 fs::copy_options::recursive, error);
        EXPECT_FALSE(error) << error.message();
    }
};

// Enough frames for a UI window to be laid out and drawn, few enough for a sanitized run.
const std::vector<std::string> kFrames = {"/benchmark_max_frames=12"};

// Predicates on one pixel.
bool lit_orange(const Rgb& c) {
    return c.r > c.g && c.g > c.b && c.r - c.b > 50;
}
bool light(const Rgb& c) {
    return c.r >= 200 && c.g >= 200 && c.b >= 200;
}
bool greyish_light(const Rgb& c) {
    return c.r >= 120 && c.g >= 120 && c.b >= 120;
}

// The box turning over the clear colour: the corners keep the clear colour, the middle shows the lit
// orange box.
TEST_F(SamplePicture, HelloShowsTheLitBoxOverTheClearColour) {
    const Picture p = play("hello", kFrames);
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    const Rgb clear = {31, 36, 46};
    for (const Rgb& corner : {p.at(4, 4), p.at(795, 4), p.at(4, 475), p.at(795, 475)})
        EXPECT_TRUE(near(corner, clear, 3)) << str(corner);
    EXPECT_GT(count_in(p, {250, 100, 550, 380}, lit_orange), 10000);
}

// Sixteen tiles in a 4 x 4 grid: each cell's middle shows a tile (its green channel is 0.6), the
// lines between the cells keep the clear colour.
TEST_F(SamplePicture, BoxesShowsItsTilesInAGrid) {
    const Picture p = play("boxes", {"/benchmark_max_frames=12", "/boxes_count=16"});
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    const Rgb clear = {13, 13, 20};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column) {
            const Rgb middle = p.at(column * 200 + 100, row * 120 + 60);
            EXPECT_NEAR(153, middle.g, 3) << "cell " << column << "," << row << ": " << str(middle);
            EXPECT_FALSE(near(middle, clear, 10)) << "cell " << column << "," << row;
            const Rgb gap = p.at(column * 200 + 5, row * 120 + 60);
            EXPECT_TRUE(near(gap, clear, 3)) << "left of cell " << column << "," << row << ": " << str(gap);
        }
}

// The overlay panel's title, label, check box text and the clock in the bottom-left corner are
// drawn in light text; the box turns beside the panel.
TEST_F(SamplePicture, VectorShowsTheOverlayPanelWithItsTextsOverTheBox) {
    const Picture p = play("vector", kFrames);
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    struct Text {
        const char* what;
        Rect where;
    };
    for (const Text& t : {Text{"title", {60, 24, 240, 46}}, Text{"label", {28, 60, 100, 82}},
                          Text{"check box text", {56, 148, 200, 172}}, Text{"clock", {16, 448, 100, 472}}}) {
        const int glyphs = count_in(p, t.where, greyish_light);
        EXPECT_GT(glyphs, 20) << t.what;
        EXPECT_LT(glyphs, area(t.where) / 2) << t.what << ": text, not a light block";
    }
    const Rgb panel = p.at(200, 130), clear = {31, 36, 46};
    EXPECT_FALSE(near(panel, clear, 2)) << "the panel's fill: " << str(panel);
    EXPECT_GT(count_in(p, {300, 120, 560, 380}, lit_orange), 8000);
}

// The box goes to the render target, whose colour covers the window through the post-processing
// pass: the middle shows the box, the edges the target's clear colour, the corners the vignette.
TEST_F(SamplePicture, RttShowsTheRenderTargetThroughThePostProcessingQuad) {
    const Picture p = play("rtt", kFrames);
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    const Rect middle = {250, 100, 550, 380};
    EXPECT_GT(count_in(p, middle, [](const Rgb& c) { return c.r + c.g + c.b > 150; }), 8000)
        << "the box in the target";
    const Rgb left = p.at(150, 240), right = p.at(650, 240), corner = p.at(2, 2);
    for (const Rgb& edge : {left, right}) {
        // The clear colour 0.12, 0.14, 0.18 with its channels shifted: never black, never bright.
        EXPECT_GT(edge.r + edge.g + edge.b, 80) << str(edge);
        EXPECT_LT(std::max(edge.r, std::max(edge.g, edge.b)), 60) << str(edge);
    }
    EXPECT_LT(corner.r + corner.g + corner.b, (left.r + left.g + left.b) / 2) << "vignette: " << str(corner);
}

// The 2D title in white and the clock line in light blue, as glyphs on the clear colour.
TEST_F(SamplePicture, TextShowsTheTitleAndTheClockLine) {
    const Picture p = play("text", kFrames);
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    const Rect title = {16, 22, 300, 58}, clock = {16, 72, 200, 108};
    const int white = count_in(p, title, [](const Rgb& c) { return near(c, {255, 255, 255}, 8); });
    EXPECT_GT(white, 600);
    EXPECT_LT(white, area(title) / 2);
    const int blue = count_in(p, clock, [](const Rgb& c) { return near(c, {153, 204, 255}, 8); });
    EXPECT_GT(blue, 200);
    EXPECT_LT(blue, area(clock) / 2);
    const Rgb clear = {20, 23, 31};
    for (const Rgb& c : {p.at(4, 4), p.at(600, 40), p.at(795, 475), p.at(4, 475)})
        EXPECT_TRUE(near(c, clear, 2)) << str(c);
}

// The sky box fills the background (bluer at the top, warmer at the bottom, never the clear
// colour) and the lit model stands in the middle.
TEST_F(SamplePicture, SceneShowsTheSkyBoxAndTheLitModel) {
    const Picture p = play("scene", kFrames);
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    const Rgb clear = {26, 31, 41};
    for (int x : {10, 400, 790}) {
        const Rgb top = p.at(x, 5), bottom = p.at(x, 470);
        EXPECT_FALSE(near(top, clear, 20)) << str(top);
        EXPECT_GT(top.b, top.r + 20) << "sky at the top: " << str(top);
        EXPECT_GT(bottom.r + bottom.g + bottom.b, 240) << "horizon: " << str(bottom);
    }
    EXPECT_GT(count_in(p, {300, 150, 500, 370}, [](const Rgb& c) { return c.r > c.b + 60 && c.r > 100; }),
              2500)
        << "the model";
}

// The panel's title bar, its button and its texts over the window, and the box beside it still drawn
// after the UI's frame.
TEST_F(SamplePicture, UiShowsThePanelAndTheBoxBesideIt) {
    const Picture p = play("ui", kFrames);
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    const auto blue = [](const Rgb& c) { return c.b > c.r + 40 && c.b > 90; };
    EXPECT_GT(count_in(p, {22, 22, 318, 36}, blue), 2000) << "title bar";
    EXPECT_GT(count_in(p, {30, 48, 146, 76}, blue), 2000) << "button";
    EXPECT_GT(count_in(p, {150, 46, 300, 146}, greyish_light), 150) << "texts beside the button";
    const Rgb body = p.at(200, 190);
    EXPECT_LT(body.r + body.g + body.b, 80) << "window background: " << str(body);
    EXPECT_GT(count_in(p, {330, 120, 560, 400}, lit_orange), 6000) << "the box";
}

// The plots sample: the pie's labels give the shares in percent, and the highest step's label
// stands above its bar inside the chart, clear of the title.
TEST_F(SamplePicture, PlotsLabelThePieInPercentAndThePeakAboveItsBar) {
    const Picture p = play("plots", kFrames);
    ASSERT_EQ(1024, p.width);
    ASSERT_EQ(640, p.height);

    // The pie in the third chart of the left window: its slices are the saturated pixels there.
    const Rect shares = {10, 380, 430, 630};
    const auto saturated = [](const Rgb& c) {
        return std::max(c.r, std::max(c.g, c.b)) - std::min(c.r, std::min(c.g, c.b)) > 80;
    };
    long sx = 0, sy = 0, n = 0;
    for (int y = shares.y0; y < shares.y1; ++y)
        for (int x = shares.x0; x < shares.x1; ++x)
            if (saturated(p.at(x, y))) sx += x, sy += y, ++n;
    ASSERT_GT(n, 10000) << "the pie";
    const int cx = static_cast<int>(sx / n), cy = static_cast<int>(sy / n);
    int x0 = cx, x1 = cx, y0 = cy, y1 = cy;
    for (int x = shares.x0; x < shares.x1; ++x)
        if (saturated(p.at(x, cy))) x0 = std::min(x0, x), x1 = std::max(x1, x);
    for (int y = shares.y0; y < shares.y1; ++y)
        if (saturated(p.at(cx, y))) y0 = std::min(y0, y), y1 = std::max(y1, y);
    const double mx = (x0 + x1) / 2.0, my = (y0 + y1) / 2.0, rx = (x1 - x0) / 2.0, ry = (y1 - y0) / 2.0;
    ASSERT_GT(rx, 20);
    ASSERT_GT(ry, 20);
    // The labels: white pixels inside the pie, grouped into words by their nearness.
    struct Px {
        int x, y;
    };
    std::vector<Px> white;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = (x - mx) / rx, dy = (y - my) / ry;
            if (dx * dx + dy * dy < 0.64 && light(p.at(x, y))) white.push_back({x, y});
        }
    std::vector<size_t> group(white.size());
    for (size_t i = 0; i < white.size(); ++i)
        group[i] = i;
    const std::function<size_t(size_t)> root = [&](size_t i) {
        return group[i] == i ? i : group[i] = root(group[i]);
    };
    for (size_t i = 0; i < white.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (std::abs(white[i].x - white[j].x) <= 3 && std::abs(white[i].y - white[j].y) <= 2)
                group[root(i)] = root(j);
    std::vector<Rect> labels;
    for (size_t i = 0; i < white.size(); ++i) {
        if (root(i) != i) continue;
        Rect r = {white[i].x, white[i].y, white[i].x, white[i].y};
        for (size_t j = 0; j < white.size(); ++j)
            if (root(j) == i)
                r = {std::min(r.x0, white[j].x), std::min(r.y0, white[j].y), std::max(r.x1, white[j].x + 1),
                     std::max(r.y1, white[j].y + 1)};
        labels.push_back(r);
    }
    ASSERT_EQ(4u, labels.size()) << "one label a slice";
    // "40%" is three glyphs, at least twice as wide as high; "0%" is not.
    for (const Rect& r : labels)
        EXPECT_GE(r.x1 - r.x0, 2 * (r.y1 - r.y0))
            << "label at " << r.x0 << "," << r.y0 << " is " << r.x1 - r.x0 << " x " << r.y1 - r.y0;

    // The steps chart, the second of the left window: its highest bar is the longest column of the
    // bar colour, and its label stands just above it.
    const Rect steps = {10, 215, 430, 405};
    const auto bar = [](const Rgb& c) { return c.b > 140 && c.b - c.r > 70 && c.g > 90 && c.g < 150; };
    std::vector<int> column(static_cast<size_t>(steps.x1), 0), top(static_cast<size_t>(steps.x1), steps.y1);
    int longest = 0;
    for (int x = steps.x0; x < steps.x1; ++x) {
        for (int y = steps.y0; y < steps.y1; ++y)
            if (bar(p.at(x, y)))
                ++column[static_cast<size_t>(x)],
                    top[static_cast<size_t>(x)] = std::min(top[static_cast<size_t>(x)], y);
        longest = std::max(longest, column[static_cast<size_t>(x)]);
    }
    ASSERT_GT(longest, 40) << "the bars";
    Rect peak = {steps.x1, steps.y1, steps.x0, steps.y1};
    for (int x = steps.x0; x < steps.x1; ++x)
        if (column[static_cast<size_t>(x)] >= longest - 2)
            peak = {std::min(peak.x0, x), steps.y1, std::max(peak.x1, x + 1),
                    std::min(peak.y1, top[static_cast<size_t>(x)])};
    const Rect above = {peak.x0 - 12, peak.y1 - 32, peak.x1 + 12, peak.y1 - 6};
    EXPECT_GT(count_in(p, above, light), 20)
        << "no label above the highest bar, x " << peak.x0 << ".." << peak.x1 << ", top " << peak.y1;
}

// The three editors: the text editor colours the script's comment and keywords, the memory editor
// shows its rows of bytes, the node editor its two nodes joined by a link.
TEST_F(SamplePicture, EditorsShowTheTextMemoryAndNodeEditors) {
    const Picture p = play("editors", kFrames);
    ASSERT_EQ(960, p.width);
    ASSERT_EQ(600, p.height);
    const Rect code = {30, 24, 470, 120};
    EXPECT_GT(count_in(p, code, [](const Rgb& c) { return c.g > c.r + 40 && c.g > c.b + 40; }), 100)
        << "comments";
    EXPECT_GT(count_in(p, code, [](const Rgb& c) { return c.b > c.r + 80 && c.b > 150; }), 100) << "keywords";
    const int bytes = count_in(p, {486, 24, 860, 270}, greyish_light);
    EXPECT_GT(bytes, 3000) << "the memory editor's rows";
    const auto title = [](const Rgb& c) { return near(c, {41, 74, 122}, 6); };
    EXPECT_GT(count_in(p, {10, 330, 200, 420}, title), 500) << "the first node's title bar";
    EXPECT_GT(count_in(p, {200, 380, 450, 470}, title), 500) << "the second node's title bar";
    EXPECT_GT(count_in(p, {110, 400, 280, 470}, [](const Rgb& c) { return c.b > c.r + 100 && c.b > 150; }),
              150)
        << "the link";
}

// The clip's colour bars on the turning box: pure greens, blues and magentas no orange box has.
TEST_F(SamplePicture, VideoShowsTheClipsColourBarsOnTheBox) {
    copy_plugins();
    const Picture p = play("video", {"/benchmark_duration_ms=3000"}, {"video_clip.mp4"});
    ASSERT_EQ(800, p.width);
    ASSERT_EQ(480, p.height);
    EXPECT_NE(std::string::npos, log_text().find("video: playing a 320x240 clip")) << log_text();
    const Rect box = {200, 60, 600, 420};
    EXPECT_GT(count_in(p, box, [](const Rgb& c) { return c.g > 2 * c.r && c.g > 2 * c.b && c.g > 60; }), 300)
        << "green";
    EXPECT_GT(count_in(p, box, [](const Rgb& c) { return c.b > 2 * c.r && c.b > 2 * c.g && c.b > 60; }), 300)
        << "blue";
    EXPECT_GT(count_in(p, box, [](const Rgb& c) { return c.r > 2 * c.g && c.b > 2 * c.g && c.r > 60; }), 300)
        << "magenta";
    const Rgb clear = {31, 36, 46};
    EXPECT_TRUE(near(p.at(4, 4), clear, 3)) << str(p.at(4, 4));
}

// Every sample (a folder of demos/) is named in the README's list of samples.
TEST(SampleList, TheReadmeNamesEverySample) {
    namespace fs = std::filesystem;
    const std::string readme = kstest::read_file(KESTRUN_DEMOS_SOURCE_DIR "/../README.md");
    ASSERT_FALSE(readme.empty());
    int samples = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(KESTRUN_DEMOS_SOURCE_DIR)) {
        if (!e.is_directory()) continue;
        ++samples;
        const std::string name = "`demos/" + e.path().filename().string() + "`";
        EXPECT_NE(std::string::npos, readme.find(name)) << name;
    }
    EXPECT_GE(samples, 10);
}

} // namespace
