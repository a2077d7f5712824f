#include "base/ksc_global_id.h"
#include "base/ksc_thread.h"
#include "base/ksc_thread_stop.h"
#include "base/ksc_timer.h"

#include "kstest_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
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

// At the end of the int range every sequence answers 0 (a failure to whoever draws it), never a
// negative id or one handed out before; the log says so once. The counter is moved there and back.
TEST(GlobalId, AtTheEndOfTheRangeIdsAreZeroNeverNegativeOrRepeated) {
    kstest::LogCapture log;
    ksc::GlobalId* g = ksc::GlobalId::get();
    const int before = g->id();
    g->set_last_id(INT_MAX - 2);
    EXPECT_EQ(INT_MAX - 1, g->id());
    EXPECT_EQ(INT_MAX, g->id_fast());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, g->id());
        EXPECT_EQ(0, g->id_fast());
        EXPECT_EQ(0, ksc::GenId());
    }
    EXPECT_EQ(1, log.count("*** The object ids are spent (all 2147483647 were handed out)"));
    g->set_last_id(before);
    EXPECT_EQ(before + 1, g->id());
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

// A thread's stack as its thread sees it.
void* own_stack_size(void* out) {
    pthread_attr_t attributes;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        pthread_attr_getstacksize(&attributes, &size);
        pthread_attr_destroy(&attributes);
    }
    *static_cast<size_t*>(out) = size;
    return nullptr;
}

// A small default (what a small `ulimit -s` gives threads made with default attributes) is not the
// stack of a thread started with a size of its own; without one the thread keeps the default.
TEST(ThreadStart, AThreadGetsTheStackAskedWhateverTheDefault) {
    pthread_attr_t saved;
    ASSERT_EQ(0, pthread_getattr_default_np(&saved));
    pthread_attr_t small;
    pthread_attr_init(&small);
    pthread_attr_setstacksize(&small, 256 * 1024);
    ASSERT_EQ(0, pthread_setattr_default_np(&small));
    pthread_attr_destroy(&small);
    const struct {
        size_t asked, least, most;
    } cases[] = {{ksc::SCRIPT_THREAD_STACK_BYTES, ksc::SCRIPT_THREAD_STACK_BYTES, SIZE_MAX},
                 {0, 256 * 1024, 256 * 1024 + 65536}};
    for (const auto& c : cases) {
        pthread_t thread;
        size_t size = 0;
        ASSERT_EQ(0, ksc::thread_start(&thread, own_stack_size, &size, c.asked)) << c.asked;
        pthread_join(thread, nullptr);
        EXPECT_GE(size, c.least) << c.asked;
        EXPECT_LE(size, c.most) << c.asked;
    }
    pthread_setattr_default_np(&saved);
    pthread_attr_destroy(&saved);
}

// A start the system refuses answers its error number, never an exception, and the cause reads as
// words that name the limit met.
TEST(ThreadStart, ARefusedStartAnswersItsErrorAndCause) {
    pthread_t thread;
    size_t size = 0;
    EXPECT_EQ(EINVAL, ksc::thread_start(nullptr, own_stack_size, &size));
    EXPECT_EQ(EINVAL, ksc::thread_start(&thread, nullptr, &size));
    // No address space holds such a stack.
    const int error = ksc::thread_start(&thread, own_stack_size, &size, size_t(1) << 60);
    EXPECT_NE(0, error);
    if (error == 0) pthread_join(thread, nullptr);
    EXPECT_NE(nullptr, strstr(ksc::thread_start_failure(EAGAIN), "ulimit -u"));
    EXPECT_NE(nullptr, strstr(ksc::thread_start_failure(ENOMEM), "memory"));
    EXPECT_STREQ(strerror(EIO), ksc::thread_start_failure(EIO));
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
    // Each reading is bounded by the steady clock read around the reset and around the reading,
    // so however long the test is preempted between them the bounds hold.
    using Clock = std::chrono::steady_clock;
    auto us_between = [](Clock::time_point from, Clock::time_point to) {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
    };
    const auto before_start = Clock::now();
    ksc::Timer t;
    const auto after_start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const auto before_read = Clock::now();
    unsigned ms = t.getMilliseconds();
    unsigned us = t.getMicroseconds();
    const auto after_read = Clock::now();
    EXPECT_GE(ms, 150u);
    EXPECT_GE(us, 150000u);
    // One microsecond either way for the clocks' rounding.
    EXPECT_GE(ms + 1, us_between(after_start, before_read) / 1000);
    EXPECT_LE(ms, us_between(before_start, after_read) / 1000 + 1);
    EXPECT_GE(us + 1, us_between(after_start, before_read));
    EXPECT_LE(us, us_between(before_start, after_read) + 1);
    EXPECT_GE(us / 1000, ms); // read later, never less
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_GT(t.getMicroseconds(), us); // a reading does not reset the timer

    // After a reset a reading counts from the reset, not from the start: at most the time since
    // just before the reset.
    const auto before_reset = Clock::now();
    t.reset();
    const unsigned since_reset = t.getMicroseconds();
    const unsigned since_reset_ms = t.getMilliseconds();
    const auto after_reset_read = Clock::now();
    EXPECT_LE(since_reset, us_between(before_reset, after_reset_read) + 1);
    EXPECT_LE(since_reset_ms, us_between(before_reset, after_reset_read) / 1000 + 1);
}

// Past the ends of their ranges the 32-bit readings wrap (microseconds after 2^32 of them, about
// 71.6 minutes; milliseconds after 2^32 of them, about 49.7 days) and the 64-bit reading goes on:
// a frame step taken from them never freezes. The clock is skipped forward, not waited for.
TEST(Timer, ThirtyTwoBitReadingsWrapAndTheSixtyFourBitReadingGoesOn) {
    constexpr uint64_t kWrapUs = 1ull << 32;
    constexpr uint64_t kWrapMs = (1ull << 32) * 1000u;
    struct Case {
        const char* when;
        uint64_t skipped_us;
    };
    const Case cases[] = {
        {"a second before the microseconds wrap", kWrapUs - 1000000},
        {"5 s after the microseconds wrap", kWrapUs + 5000000},
        {"80 hours", 80ull * 3600 * 1000000},
        {"7 s after the milliseconds wrap", kWrapMs + 7000000},
    };
    // Real time that may pass between the skip and the readings on a busy machine.
    constexpr uint64_t kSlackUs = 10000000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.when);
        ksc::Timer t;
        ksc::Timer::skip_ahead(c.skipped_us);
        const uint64_t us64 = t.getMicroseconds64();
        const unsigned us = t.getMicroseconds();
        const unsigned ms = t.getMilliseconds();
        EXPECT_GE(us64, c.skipped_us);
        EXPECT_LT(us64, c.skipped_us + kSlackUs);
        // Read after the 64-bit reading: the same count modulo 2^32, a little later.
        EXPECT_LT(static_cast<uint32_t>(us - static_cast<uint32_t>(us64)), kSlackUs);
        EXPECT_LT(static_cast<uint32_t>(ms - static_cast<uint32_t>(us64 / 1000)), kSlackUs / 1000);
    }
    // The readings modulo 2^32 themselves, where the wrap puts them.
    ksc::Timer t;
    ksc::Timer::skip_ahead(kWrapUs + 5000000);
    EXPECT_GE(t.getMicroseconds(), 5000000u);
    EXPECT_LT(t.getMicroseconds(), 5000000u + kSlackUs);
    ksc::Timer days;
    ksc::Timer::skip_ahead(kWrapMs + 7000000);
    EXPECT_GE(days.getMilliseconds(), 7000u);
    EXPECT_LT(days.getMilliseconds(), 7000u + kSlackUs / 1000);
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

// A thread asked to stop wakes from its sleep at once; a sleep of a thread no one asks goes its length.
TEST(ThreadStop, ASleepEndsWhenItsThreadIsAskedToStop) {
    std::atomic<bool> stop{false};
    std::atomic<int> slept_whole{-1};
    std::atomic<bool> asleep{false};
    std::thread sleeper([&] {
        ksc::set_thread_stop_request(&stop);
        asleep = true;
        slept_whole = ksc::thread_sleep_unless_stopped(60000) ? 1 : 0;
        ksc::set_thread_stop_request(nullptr);
    });
    while (!asleep)
        std::this_thread::yield();
    // A wake-up without the request leaves it asleep.
    ksc::wake_stopped_threads();
    EXPECT_EQ(-1, slept_whole.load());
    stop = true;
    ksc::wake_stopped_threads();
    sleeper.join();
    EXPECT_EQ(0, slept_whole.load());
    EXPECT_FALSE(ksc::thread_stop_requested());
    EXPECT_TRUE(ksc::thread_sleep_unless_stopped(1));
}
