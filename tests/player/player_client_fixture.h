// A test that runs the player program and talks to its windows as another X client, on a
// connection of its own.
#pragma once

#include "kstest.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace kstest {

class PlayerClientTest : public PlayerProgramTest {
protected:
    void SetUp() override {
        display = open_display();
        ASSERT_NE(nullptr, display);
        // A player that ends early destroys the windows this test still talks to.
        previous_handler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
        XSetErrorHandler(previous_handler);
    }

    Display* display = nullptr;
    XErrorHandler previous_handler = nullptr;
};

} // namespace kstest
