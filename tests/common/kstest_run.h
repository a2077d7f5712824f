// Looking at what another process did: occurrences in its output, and this test program run again
// without a display.
#pragma once

#include "kstest_wait.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kstest {

// How many times `part` stands in `text`, overlapping ones counted.
inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// True in the copy of the test program that run_self_without_display started.
inline bool is_child_without_display() {
    return std::getenv("KSTEST_DIALOG_CHILD") != nullptr;
}

// Runs this test program again for the one test `test_name` ("Suite.Name") without DISPLAY and
// WAYLAND_DISPLAY, so that nothing can open a window and wait for a user; that copy knows itself by
// is_child_without_display(). Its wait status, or -1 when it did not start or did not end within
// `timeout_ms` (it is killed then).
inline int run_self_without_display(const std::string& test_name, int timeout_ms = 30000) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0) continue;
        env.push_back(v);
    }
    env.push_back("KSTEST_DIALOG_CHILD=1");
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(&v[0]);
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=" + test_name;
    char* argv[] = {&self[0], &filter[0], nullptr};
    pid_t child = 0;
    // A start the system refused for want of processes or memory is tried again after a pause.
    int error = 0;
    for (int attempt = 0, pause_ms = 250; attempt < 8; ++attempt, pause_ms *= 2) {
        error = posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data());
        if (error != EAGAIN && error != ENOMEM) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    if (error != 0) {
        ADD_FAILURE() << "cannot run the test program again: " << strerror(error);
        return -1;
    }
    int status = -1;
    if (!wait_until([&] { return waitpid(child, &status, WNOHANG) == child; }, timeout_ms, 10)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return status;
}

} // namespace kstest
