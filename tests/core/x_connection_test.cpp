// Connections to the X server opened and closed on many threads at once, as windows ending on their
// render threads close theirs: the X extension library's per-process records stay whole.
#include "base/ksc_x_connection.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xge.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

TEST(XConnection, ConnectionsOpenedAndClosedOnManyThreadsAtOnceLeaveTheExtensionRecordsWhole) {
    XInitThreads();
    Display* probe = ksc::x_open_display(nullptr);
    ASSERT_NE(nullptr, probe) << "no X display";
    ksc::x_close_display(probe);
    ksc::x_close_display(nullptr);

    // Each connection asks for the generic-event extension, whose records the library makes on the
    // first use and frees when the connection closes; then all close at once, as windows ending
    // together do. The library reads its records without a lock while it looks one up, so a look-up
    // during another thread's close is its own hazard, not this one: the asking is done one
    // connection at a time before the closing starts. A server busy with other tests' clients may
    // turn a connection away: that is no fault of these calls, which must only keep the records whole.
    std::atomic<int> opened{0}, failures{0};
    std::mutex asking;
    for (int round = 0; round < 20; ++round) {
        std::vector<Display*> displays(8, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                Display* d = ksc::x_open_display("");
                if (!d) return;
                ++opened;
                std::lock_guard<std::mutex> hold(asking);
                int major = 0, minor = 0;
                if (!XGEQueryVersion(d, &major, &minor)) ++failures;
                displays[t] = d;
            });
        for (std::thread& t : threads)
            t.join();
        threads.clear();
        std::atomic<int> ready{0};
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready.load() < 8)
                    std::this_thread::yield();
                ksc::x_close_display(displays[t]);
            });
        for (std::thread& t : threads)
            t.join();
    }
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(0, failures.load());
}

// A connection's first swap looks up its records in the extension library (made there on the first
// look-up), while windows ending on other threads close theirs: the look-up reads the library's lists
// without their lock and a close can take the last record and the list with it. Looking up under the
// hold the GL calls take, and closing through the connection calls, each thread goes on unharmed.
TEST(XConnection, ConnectionsLookedUpWhileOthersCloseOnOtherThreadsLeaveTheProcessWhole) {
    XInitThreads();
    std::atomic<int> rounds{0}, failures{0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 200 || std::chrono::steady_clock::now() < end; ++round) {
                Display* d = ksc::x_open_display(nullptr);
                if (!d) continue;
                {
                    const ksc::XRecordsInUse in_use;
                    if (!XShmQueryExtension(d)) ++failures;
                }
                ksc::x_close_display(d);
                ++rounds;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_GE(rounds.load(), 800);
    EXPECT_EQ(0, failures.load());
}
