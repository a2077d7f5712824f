#include "base/ksc_global_id.h"
#include "base/ksc_thread.h"
#include "base/ksc_timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

// Must run before anything else in this process draws an id: the first id is 2.
// The first values can only be seen by a process that has taken no id yet: checked in a child
// process started fresh (threadsafe death-test style re-executes the binary for this test alone).
TEST(GlobalId, SequencesStartAtTheirFirstValues) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ksc::GlobalId* g = ksc::GlobalId::get();
            bool ok = g == ksc::GlobalId::get() && g == ksc::GlobalId::instance_ptr;
            ok = ok && g->id() == 2 && g->id() == 3;
            ok = ok && g->id_fast() == 4; // same sequence, no lock
            ok = ok && g->id() == 5 && ksc::GenId() == 6;
            ok = ok && g->get_resource_index() == 1;
            ok = ok && g->id2() == 2 && g->id2() == 3;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GlobalId, IdsFromManyThreadsAreUnique) {
    constexpr int threads = 8, per_thread = 5000;
    std::vector<std::vector<int>> drawn(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&drawn, t] {
            for (int i = 0; i < per_thread; ++i)
                drawn[t].push_back(ksc::GlobalId::get()->id());
        });
    }
    for (auto& th : pool)
        th.join();
    std::set<int> all;
    for (auto& v : drawn) {
        EXPECT_TRUE(std::is_sorted(v.begin(), v.end())) << "ids only grow";
        all.insert(v.begin(), v.end());
    }
    EXPECT_EQ(all.size(), size_t(threads * per_thread));
    EXPECT_GE(*all.begin(), 2);
}

TEST(Thread, RecordsCompareByThread) {
    ksc::Thread a, b;
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a.is_equal(b));

    ksc::Thread other;
    std::thread([&other] { other.update(); }).join();
    EXPECT_TRUE(other != a);
    other.update();
    EXPECT_TRUE(other == a);

    ksc::Thread copy;
    std::thread([&copy] { copy.update(); }).join();
    copy.set(a);
    EXPECT_TRUE(copy == a);
}

TEST(ThreadLock, MutexIsCreatedOnFirstAcquireOnly) {
    {
        ksc::ThreadLock never_used;
        EXPECT_FALSE(never_used.is_created());
    }
    ksc::ThreadLock lock;
    lock.acquire();
    EXPECT_TRUE(lock.is_created());
    lock.release();
}

TEST(ThreadLock, FirstAcquireRaceStillExcludes) {
    // Many threads make their first acquire at once on a fresh lock; the counter must not lose
    // increments, which it would if two mutexes were created.
    for (int round = 0; round < 20; ++round) {
        ksc::ThreadLock lock;
        long counter = 0;
        std::vector<std::thread> pool;
        for (int t = 0; t < 8; ++t) {
            pool.emplace_back([&] {
                for (int i = 0; i < 1000; ++i) {
                    lock.acquire();
                    ++counter;
                    lock.release();
                }
            });
        }
        for (auto& th : pool)
            th.join();
        ASSERT_EQ(counter, 8000);
    }
}

TEST(Timer, WallReadingsMeasureFromReset) {
    ksc::Timer t;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    unsigned ms = t.getMilliseconds();
    unsigned us = t.getMicroseconds();
    EXPECT_GE(ms, 150u);
    EXPECT_LT(ms, 5000u);
    EXPECT_GE(us, 150000u);
    EXPECT_GE(us / 1000, ms); // read later, never less
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(t.getMicroseconds(), us); // a reading does not reset the timer

    t.reset();
    EXPECT_LT(t.getMilliseconds(), 100u);
}

TEST(Timer, CpuReadingsCountProcessTime) {
    ksc::Timer t;
    volatile double x = 0;
    while (t.getMillisecondsCPU() < 20) {
        for (int i = 0; i < 100000; ++i)
            x = x + i * 0.5;
    }
    EXPECT_GE(t.getMicrosecondsCPU(), 20000u);
}
