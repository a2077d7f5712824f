// Connections to the X server opened and closed on many threads at once, as windows ending on their
// render threads close theirs: the X extension library's per-process records stay whole.
#include "base/ksc_x_connection.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/Xge.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(XConnection, ConnectionsOpenedAndClosedOnManyThreadsAtOnceLeaveTheExtensionRecordsWhole) {
    XInitThreads();
    Display* probe = ksc::x_open_display(nullptr);
    ASSERT_NE(nullptr, probe) << "no X display";
    ksc::x_close_display(probe);
    ksc::x_close_display(nullptr);

    // Each connection asks for the generic-event extension, whose records the library makes on the
    // first use and frees when the last connection closes. A server busy with other tests' clients may
    // turn a connection away: that is no fault of these calls, which must only keep the records whole.
    std::atomic<int> opened{0}, failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&opened, &failures] {
            for (int i = 0; i < 150; ++i) {
                Display* d = ksc::x_open_display("");
                if (!d) continue;
                ++opened;
                int major = 0, minor = 0;
                if (!XGEQueryVersion(d, &major, &minor)) ++failures;
                ksc::x_close_display(d);
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_GT(opened.load(), 0);
    EXPECT_EQ(0, failures.load());
}
