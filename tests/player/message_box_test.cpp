// The player's plain X11 message box: it stays until a key is pressed in it.
#include "kestrun_messages.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include "player_x_client.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

TEST(MessageBox, AKeyPressClosesTheBoxAndANullTextShowsNone) {
    EXPECT_EQ(0, show_x11_message_box(nullptr));
    Display* d = kstest::open_display();
    ASSERT_NE(nullptr, d);
    auto shown =
        std::async(std::launch::async, [] { return show_x11_message_box("first line\r\nsecond line"); });
    Window box = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Exactly the box's title: demo windows of other tests carry the player's name in theirs.
    while (!(box = kstest::find_top_level_window(d, "Kestrun Player", true)) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A box that never closes would keep the future (and so the test) waiting for ever.
    if (!box) {
        ADD_FAILURE() << "no message box appeared";
        std::_Exit(1);
    }
    EXPECT_EQ(std::future_status::timeout, shown.wait_for(std::chrono::milliseconds(100)));

    kstest::send_key_press(d, box, XK_space);
    if (shown.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the key press did not close the box";
        std::_Exit(1);
    }
    EXPECT_EQ(1, shown.get());
    XCloseDisplay(d);
}

} // namespace
