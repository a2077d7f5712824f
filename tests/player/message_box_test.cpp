// The player's plain X11 message box: it stays until a key is pressed in it.
#include "kestrun_x11.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace {

Window find_box(Display* d) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name && std::string(name) == "Kestrun Player") found = children[i];
            if (name) XFree(name);
        }
    }
    if (children) XFree(children);
    return found;
}

TEST(MessageBox, AKeyPressClosesTheBoxAndANullTextShowsNone) {
    EXPECT_EQ(0, show_x11_message_box(nullptr));
    Display* d = kstest::open_display();
    ASSERT_NE(nullptr, d);
    auto shown = std::async(std::launch::async, [] { return show_x11_message_box("first line\r\nsecond line"); });
    Window box = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(box = find_box(d)) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(0ul, box);
    EXPECT_EQ(std::future_status::timeout, shown.wait_for(std::chrono::milliseconds(100)));

    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.window = box;
    key.xkey.root = DefaultRootWindow(d);
    key.xkey.same_screen = True;
    key.xkey.keycode = XKeysymToKeycode(d, XK_space);
    XSendEvent(d, box, False, KeyPressMask, &key);
    XFlush(d);
    ASSERT_EQ(std::future_status::ready, shown.wait_for(std::chrono::seconds(10)));
    EXPECT_EQ(1, shown.get());
    XCloseDisplay(d);
}

} // namespace
