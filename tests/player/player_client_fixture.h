// A test that runs the player program and talks to its windows as another X client, on a
// connection of its own.
#pragma once

#include "kstest.h"
#include "kstest_command.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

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

    // Packs the scene in a demo folder of its name with the real packer; the option names the archive.
    std::string pack(const std::string& name, const std::string& scene) {
        const std::string folder = dir.file(name);
        mkdir(folder.c_str(), 0755);
        std::ofstream(folder + "/main.xml", std::ios::binary) << scene;
        const std::string command =
            std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file(name + ".kslz");
        EXPECT_EQ(0, kstest::run_command(command)) << command;
        return "/demofile=\"" + name + ".kslz\"";
    }

    Display* display = nullptr;
    XErrorHandler previous_handler = nullptr;
};

} // namespace kstest
