// The sample demo ui played by the real player under the test display: a mouse click sent through
// the XTEST extension onto the panel's button reaches the script through the player's mouse events
// and the UI, and changes what the script does.
#include "kstest.h"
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

using kstest::ProgramRun;

bool wait_until(const std::function<bool()>& done, int timeout_ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class UiDemo : public ::testing::Test {
protected:
    void SetUp() override {
        display = kstest::open_display();
        ASSERT_NE(nullptr, display);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor))
            << "the display has no XTEST";
        previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        XSetErrorHandler(previous_handler);
    }

    std::string log_text() const { return kstest::read_file(dir.file("_kestrun_log.txt")); }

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

    void close(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, w, False, NoEventMask, &e);
        XFlush(display);
    }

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
               wait_until([&] { return (*w = kstest::find_top_level_window(display, "Kestrun - ui")) != 0; });
    }

    kstest::TempDir dir;
    kstest::PlayerProcess player{dir};
    Display* display = nullptr;
    XErrorHandler previous_handler = nullptr;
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

    close(w);
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("runtime error")) << r.err;
}

// A press and its release that both arrive between two frames still reach the UI: the click counts,
// once.
TEST_F(UiDemo, AQuickClickOnThePanelsButtonCountsOnce) {
    Window w = 0;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_TRUE(start_demo(&w, &x0, &y0, &x1, &y1)) << log_text();
    quick_click(w, (x0 + x1) / 2, (y0 + y1) / 2);
    EXPECT_TRUE(wait_until([&] { return log_text().find("ui: reversed") != std::string::npos; }, 5000))
        << log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(1, count_of(log_text(), "ui: reversed")) << log_text();
    quick_click(w, (x0 + x1) / 2, (y0 + y1) / 2);
    EXPECT_TRUE(wait_until([&] { return count_of(log_text(), "ui: reversed") == 2; }, 5000)) << log_text();
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(2, count_of(log_text(), "ui: reversed")) << log_text();

    close(w);
    const ProgramRun r = player.finish();
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("Sanitizer")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("runtime error")) << r.err;
}

} // namespace
