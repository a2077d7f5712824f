// The wait screen drawn by its own thread into a demo window while the window compiles: the red
// bar of the progress value, the caption, and a stop that is never lost.
#include <gtest/gtest.h>

#include "kestrun_wait_screen.h"

#include "demo_engine.h"
#include "kstest_log.h"
#include "kstest_wait.h"

#include <X11/Xutil.h>

namespace {

const char* const SCENE =
    "<script name=\"start\" run_mode=\"INIT\" language=\"LUA\"><raw_data>x = 1</raw_data></script>";

struct Rgb {
    int r, g, b;
};

class WaitScreen : public ::testing::Test {
protected:
    void SetUp() override {
        // Compiled by the test once the wait screen runs, as the render set-up does.
        demo.open(640, 480, SCENE, false);
        if (HasFatalFailure()) return;
        screen.x_window = *demo.x.xid();
        screen.width = 640;
        screen.height = 480;
        screen.title = "Demo";
        screen.scene_window_index = 0;
    }
    void TearDown() override {
        if (screen.started) join_wait_screen_thread(&screen);
        demo.close();
    }

    // What the X server shows of the window, top-left origin.
    Rgb pixel(XImage* image, int x, int y) {
        const unsigned long p = XGetPixel(image, x, y);
        return {static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                static_cast<int>(p & 0xff)};
    }

    // Waits until the shown picture has the red bar at (x, y), then hands it over. The thread makes a
    // context of its own first, which on a busy machine takes seconds.
    XImage* wait_for_red(int x, int y) {
        XImage* found = nullptr;
        kstest::wait_until(
            [&] {
                XImage* image = XGetImage(demo.display, demo.x.xwindow(), 0, 0, 640, 480, AllPlanes, ZPixmap);
                if (!image) return false;
                const Rgb p = pixel(image, x, y);
                if (p.r > 200 && p.g < 50 && p.b < 50) {
                    found = image;
                    return true;
                }
                XDestroyImage(image);
                return false;
            },
            60000, 20);
        return found;
    }

    kstest::LogCapture log;
    kstest::DemoEngine demo;
    KSLAPP_WaitScreen screen;
};

TEST(WaitScreenBar, HalfWayOnA640By480Window) {
    const KSLAPP_WaitScreenBar bar = wait_screen_bar(640, 480, 50.0f);
    EXPECT_EQ(0, bar.x);
    EXPECT_EQ(230, bar.y);
    EXPECT_EQ(320, bar.width);
    EXPECT_EQ(20, bar.height);
    EXPECT_EQ(0, wait_screen_bar(640, 480, 0.0f).width);
    EXPECT_EQ(640, wait_screen_bar(640, 480, 100.0f).width);
    EXPECT_EQ(229, wait_screen_bar(640, 479, 100.0f).y); // 479 / 2 rounds toward zero
}

TEST_F(WaitScreen, HalfTheProgressDrawsARedBarAcrossHalfTheWindowMiddle) {
    demo.window()->set_progress_bar(50.0f, "");
    ASSERT_EQ(0, start_wait_screen_thread(&screen));
    ASSERT_EQ(1, demo.compile());
    // The bar covers GL rows 230 to 249, X rows 230 to 249 (480 - 250 .. 480 - 231).
    XImage* image = wait_for_red(10, 240);
    ASSERT_NE(nullptr, image) << "no bar drawn";
    struct Probe {
        int x, y;
        bool red;
    } probes[] = {
        {0, 230, true},    {319, 249, true},  {160, 240, true}, // inside
        {320, 240, false}, {639, 240, false},                   // right of it
        {160, 229, false}, {160, 250, false},                   // above and below
    };
    for (const Probe& p : probes) {
        const Rgb c = pixel(image, p.x, p.y);
        if (p.red) {
            EXPECT_TRUE(c.r > 200 && c.g < 50 && c.b < 50) << p.x << "," << p.y;
        } else {
            EXPECT_TRUE(c.r < 50 && c.g < 50 && c.b < 50) << p.x << "," << p.y << " " << c.r << " " << c.g;
        }
    }
    // The caption: yellow text near the top left.
    bool yellow = false;
    for (int y = 0; y < 60 && !yellow; ++y)
        for (int x = 0; x < 300 && !yellow; ++x) {
            const Rgb c = pixel(image, x, y);
            yellow = c.r > 200 && c.g > 200 && c.b < 50;
        }
    EXPECT_TRUE(yellow) << "no caption";
    XDestroyImage(image);
    EXPECT_EQ(0, join_wait_screen_thread(&screen));
    EXPECT_TRUE(screen.joined);
}

TEST_F(WaitScreen, TheBarFollowsTheProgressWhileTheThreadRuns) {
    demo.window()->set_progress_bar(10.0f, "Compiling");
    ASSERT_EQ(0, start_wait_screen_thread(&screen));
    XImage* image = wait_for_red(10, 240);
    ASSERT_NE(nullptr, image);
    XDestroyImage(image);
    demo.window()->set_progress_bar(90.0f, "Compiling");
    image = wait_for_red(570, 240);
    ASSERT_NE(nullptr, image) << "the bar did not grow";
    XDestroyImage(image);
    EXPECT_EQ(0, join_wait_screen_thread(&screen));
}

TEST_F(WaitScreen, AStopAskedAtOnceIsNotLost) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(0, start_wait_screen_thread(&screen));
        EXPECT_EQ(0, join_wait_screen_thread(&screen));
        EXPECT_TRUE(screen.joined);
    }
}

TEST_F(WaitScreen, AWindowTheRendererCannotUseEndsTheThreadWithoutDrawing) {
    screen.x_window = 0;
    ASSERT_EQ(0, start_wait_screen_thread(&screen));
    EXPECT_EQ(0, join_wait_screen_thread(&screen));
}

} // namespace
