// The sample demo ui played by the real player under the test display: a mouse click sent through
// the XTEST extension onto the panel's button reaches the script through the player's mouse events
// and the UI, and changes what the script does.
#include "kstest.h"
#include "kstest_run.h"
#include "player_client_fixture.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include "player_x_client.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using kstest::count_of;
using kstest::ProgramRun;
using kstest::wait_until;

class UiDemo : public kstest::PlayerClientTest {
protected:
    void SetUp() override {
        PlayerClientTest::SetUp();
        ASSERT_NE(nullptr, display);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor))
            << "the display has no XTEST";
    }

    // The pointer moved onto (x, y) of the window and left there for a few frames of a slow (sanitized,
    // software-rendered) player, then the left button pressed and released there: `held` apart, or at
    // once (zero), as a quick click or a touchpad tap comes.
    void click(Window w, int x, int y, std::chrono::milliseconds held = std::chrono::milliseconds(1000)) {
        int root_x = 0, root_y = 0;
        Window child = 0;
        XRaiseWindow(display, w);
        XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &root_x, &root_y, &child);
        XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
        XFlush(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        if (held.count() > 0) {
            XFlush(display);
            std::this_thread::sleep_for(held);
        }
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XFlush(display);
    }
    void quick_click(Window w, int x, int y) { click(w, x, y, std::chrono::milliseconds(0)); }

    // Plays the sample and answers its window and the button's rectangle, once the panel is drawn.
    bool start_demo(Window* w, int* x0, int* y0, int* x1, int* y1) {
        std::ifstream in(KESTRUN_DEMOS_DIR "/ui.kslz", std::ios::binary);
        if (!in.good()) return false;
        std::ofstream(dir.file("ui.kslz"), std::ios::binary) << in.rdbuf();
        if (!player.start({"/demofile=\"ui.kslz\""})) return false;
        const bool told = wait_until(
            [&] {
                const std::string log = log_text();
                const size_t at = log.find("ui: button at ");
                return at != std::string::npos &&
                       sscanf(log.c_str() + at, "ui: button at %d %d %d %d", x0, y0, x1, y1) == 4;
            },
            60000); // a loaded machine takes its time to start a sanitized player
        return told &&
               wait_until([&] { return (*w = kstest::find_top_level_window(display, "Kestrun - ui")) != 0; },
                          20000);
    }
};

TEST_F(UiDemo, AClickOnThePanelsButtonReversesTheBox) {
    // The script tells where its button is once the panel is drawn.
    Window w = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(start_demo(&w, &x0, &y0, &x1, &y1)) << "the build packs the sample demo ui\n" << log_text();
    ASSERT_LT(x0, x1);
    ASSERT_LT(y0, y1);
    EXPECT_EQ(std::string::npos, log_text().find("ui: reversed"));

    // The click is sent again while none shows in the log, for a player slow to draw its first frames.
    for (int attempt = 0; attempt < 4 && log_text().find("ui: reversed") == std::string::npos; ++attempt) {
        click(w, (x0 + x1) / 2, (y0 + y1) / 2);
        wait_until([&] { return log_text().find("ui: reversed") != std::string::npos; }, 3000);
    }
    EXPECT_NE(std::string::npos, log_text().find("ui: reversed 1 time(s), direction -1")) << log_text();

    // A click beside the panel changes nothing.
    const int reversals = count_of(log_text(), "ui: reversed");
    click(w, x1 + 400, y1 + 200);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(reversals, count_of(log_text(), "ui: reversed")) << log_text();

    kstest::send_close_request(display, w);
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
}

// A press and its release that both arrive between two frames still reach the UI: the click counts,
// once.
TEST_F(UiDemo, AQuickClickOnThePanelsButtonCountsOnce) {
    Window w = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(start_demo(&w, &x0, &y0, &x1, &y1)) << log_text();
    quick_click(w, (x0 + x1) / 2, (y0 + y1) / 2);
    EXPECT_TRUE(wait_until([&] { return log_text().find("ui: reversed") != std::string::npos; }, 20000))
        << log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(1, count_of(log_text(), "ui: reversed")) << log_text();
    quick_click(w, (x0 + x1) / 2, (y0 + y1) / 2);
    EXPECT_TRUE(wait_until([&] { return count_of(log_text(), "ui: reversed") == 2; }, 20000)) << log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(2, count_of(log_text(), "ui: reversed")) << log_text();

    kstest::send_close_request(display, w);
    const ProgramRun r = player.finish();
    kstest::expect_clean(r);
}

} // namespace
