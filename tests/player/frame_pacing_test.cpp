// How frames are driven and ended: the frame timer of the main loop, the benchmark duration, and the
// title texts of a window.
#include "kestrun_benchmark.h"
#include "kestrun_frame_timer.h"
#include "kestrun_main_loop.h"
#include "player_demo_fixture.h"
#include "player_process.h"

#include "api/scene/ksl_api_app.h"

#include "base/ksc_timer.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <regex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::PlayerDemo;

// A frame script that tells, from the first frame whose elapsed time reaches `duration_ms` on, the
// elapsed time at the frame's start and the step that led to it: the run's last frame is the
// last told.
std::string crossing_script(long long duration_ms) {
    return "<script name=\"crossing\" run_mode=\"FRAME\"><raw_data><![CDATA["
           "local e = kz_utils.get_elapsed_time() "
           "if e * 1000 >= " +
           std::to_string(duration_ms) +
           " - 2 then print(string.format('crossing frame at %.6f after %.6f', e, kz_utils.get_time_step())) "
           "end]]></raw_data></script>";
}

struct Crossing {
    bool told = false;
    double at = 0.0, step = 0.0; // seconds
};

// The last frame a crossing script told of.
Crossing last_crossing(const kstest::LogCapture& log) {
    Crossing c;
    for (const std::string& line : log.lines()) {
        double at = 0.0, step = 0.0;
        if (sscanf(line.c_str(), "crossing frame at %lf after %lf", &at, &step) == 2) c = {true, at, step};
    }
    return c;
}

// The run ended at the first frame whose elapsed time reached the duration: the frame before it
// started before the duration. A millisecond either way for the script's float steps.
void expect_ended_at_the_crossing(const kstest::LogCapture& log, const KSLAPP_Window* w,
                                  long long duration_ms) {
    const Crossing c = last_crossing(log);
    ASSERT_TRUE(c.told) << log.text();
    EXPECT_NEAR(w->elapsed_time, c.at, 0.002) << "the told frame is the last";
    EXPECT_GE(w->elapsed_time * 1000.0, static_cast<double>(duration_ms));
    EXPECT_LT((c.at - c.step) * 1000.0, static_cast<double>(duration_ms) + 1.0)
        << "the frame before the last was already past the duration";
}

TEST(FramePacing, TheTimerIntervalSplitsIntoSecondsAndMicroseconds) {
    struct Case {
        int ms;
        long seconds, micro;
    };
    for (const Case& c : {Case{16, 0, 16000}, Case{1500, 1, 500000}, Case{1000, 1, 0}, Case{1, 0, 1000}}) {
        const itimerval v = frame_timer_value(c.ms);
        EXPECT_EQ(c.seconds, v.it_value.tv_sec) << c.ms;
        EXPECT_EQ(c.micro, v.it_value.tv_usec) << c.ms;
        EXPECT_EQ(v.it_value.tv_sec, v.it_interval.tv_sec) << c.ms;
        EXPECT_EQ(v.it_value.tv_usec, v.it_interval.tv_usec) << c.ms;
    }
}

// One ready window of the main loop, the run's main window while it lives.
struct TimedWindow {
    KSLAPP_Window window;
    KSLAPP_Demo demo;
    TimedWindow() {
        window.ready = window.render_ready = true;
        window.main_thread = true;
        demo.windows.push_back(&window);
        window.host = &demo;
        g_run.demo = &demo;
        g_run.main_window = &window;
    }
    ~TimedWindow() {
        g_run.main_window = nullptr;
        g_run.demo = nullptr;
    }
    TimedWindow(const TimedWindow&) = delete;
    TimedWindow& operator=(const TimedWindow&) = delete;
};

// The handler only notes the tick; the frame runs when the loop takes the tick.
TEST_F(PlayerDemo, TheTimerSignalNeverRendersInsideTheHandler) {
    TimedWindow timed;
    KSLAPP_Window& w = timed.window;
    on_alarm_signal(SIGALRM);
    EXPECT_EQ(0, w.frame_count);
    EXPECT_EQ(1, run_pending_timer_frame());
    EXPECT_EQ(1, w.frame_count);
    EXPECT_EQ(0, run_pending_timer_frame()); // one tick, one frame

    // Nothing for another signal, while quitting, or before the window is ready.
    on_alarm_signal(SIGUSR1);
    EXPECT_EQ(0, run_pending_timer_frame());
    g_run.quit = true;
    on_alarm_signal(SIGALRM);
    EXPECT_EQ(0, run_pending_timer_frame());
    g_run.quit = false;
    w.ready = false;
    on_alarm_signal(SIGALRM);
    EXPECT_EQ(0, run_pending_timer_frame());
    EXPECT_EQ(1, w.frame_count);
}

// The kernel runs the timer's handler on any thread that does not block the signal (the script
// watcher's, a window's): ticks noted there reach the loop, each tick at most one frame.
TEST_F(PlayerDemo, TicksNotedOnAnotherThreadAreTakenByTheLoop) {
    TimedWindow timed;
    KSLAPP_Window& w = timed.window;
    constexpr int kTicks = 300;
    std::atomic<bool> done{false};
    std::thread other([&] {
        for (int i = 0; i < kTicks; ++i) {
            on_alarm_signal(SIGALRM);
            std::this_thread::yield();
        }
        done = true;
    });
    int frames = 0;
    while (!done)
        frames += run_pending_timer_frame();
    other.join();
    frames += run_pending_timer_frame();
    EXPECT_GE(frames, 1);
    EXPECT_LE(frames, kTicks);
    EXPECT_EQ(frames, w.frame_count);
    EXPECT_EQ(0, run_pending_timer_frame());
}

// A scene without render threads and with a frame timer: the main loop renders the timer's frames on
// this thread until the benchmark duration ends the run.
TEST_F(PlayerDemo, InTimerModeTheMainLoopRendersTheTicksUntilTheDurationEnds) {
    g_settings.benchmark_duration_ms = 300;
    ASSERT_EQ(
        1, load(scene(window("main", "Timed", false, "render_timer_interval=\"20\""), crossing_script(300))));
    KSLAPP_Demo* demo = g_run.demo;
    ASSERT_NE(nullptr, demo);
    EXPECT_FALSE(g_settings.render_thread_per_window);
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    EXPECT_FALSE(w->render_thread_started);
    EXPECT_TRUE(w->render_ready);

    const auto loop_start = std::chrono::steady_clock::now();
    run_main_loop(demo);
    const double loop_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - loop_start).count();
    EXPECT_TRUE(g_run.quit);
    EXPECT_TRUE(demo->timer_armed);
    EXPECT_GE(w->elapsed_time, 0.3f);
    expect_ended_at_the_crossing(log, w, 300);
    // The frames came from the timer, not from a free-running loop: no more than the ticks of 20 ms
    // the loop's time held (the loop arms the timer). No count from below: a loaded machine may run
    // few of them, and the crossing above shows they ran until the duration.
    EXPECT_LE(w->frame_count, static_cast<int64_t>(loop_seconds / 0.020) + 1) << loop_seconds << " s";
    EXPECT_TRUE(w->closed);
    EXPECT_EQ(1, demo_delete(demo));
    g_run.quit = false;
}

// The run ends when the elapsed time reaches the duration in milliseconds, not in whole seconds.
TEST_F(PlayerDemo, ABenchmarkEndsWhenTheElapsedTimeReachesItsDurationInMilliseconds) {
    for (int duration : {500, 1500}) {
        SCOPED_TRACE(duration);
        log.clear();
        g_settings.benchmark_duration_ms = duration;
        ASSERT_EQ(1, load(scene(window("main", "Timed run"), crossing_script(duration))));
        KSLAPP_Window* w = g_run.main_window;
        ASSERT_NE(nullptr, w);
        ASSERT_TRUE(wait_until([] { return g_run.quit.load(); }));
        expect_ended_at_the_crossing(log, w, duration);
        // How many frames fit in the duration is the machine's (a loaded one may take all of it for the
        // first); the crossing shows that the frames went on until it.
        EXPECT_GE(w->frame_count, 1);
        EXPECT_EQ(w->frame_count, g_settings.benchmark_score);
        EXPECT_TRUE(w->exit_requested);
        EXPECT_TRUE(g_run.quit);
        EXPECT_EQ(1, demo_delete(g_run.demo));
        g_run.quit = false;
    }
}

// Past 71.6 minutes of play (2^32 microseconds) frames still take their time: a benchmark longer
// than that ends at its duration and the frames go on until then. The clock is skipped to a second
// before that point while the window renders.
TEST_F(PlayerDemo, ABenchmarkLongerThan2To32MicrosecondsEndsAtItsDuration) {
    constexpr uint64_t kWrapUs = 1ull << 32;
    const int duration = static_cast<int>(kWrapUs / 1000) + 2000; // 71 min 37 s
    g_settings.benchmark_duration_ms = duration;
    ASSERT_EQ(1, load(scene(window("main", "Long run"), crossing_script(duration))));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(wait_until([w] { return w->frame_count > 2; }));
    ksc::Timer::skip_ahead(kWrapUs - 1000000);
    const int64_t frames = w->frame_count;
    ASSERT_TRUE(wait_until([] { return g_run.quit.load(); }));
    expect_ended_at_the_crossing(log, w, duration);
    EXPECT_GT(w->frame_count, frames + 2);
    EXPECT_EQ(w->frame_count, g_settings.benchmark_score);
    EXPECT_EQ(1, demo_delete(g_run.demo));
    g_run.quit = false;
}

// A main-thread window that draws only on events ends a benchmark longer than 71.6 minutes (2^32
// microseconds) at its time: the main loop's check between events reads the 64-bit clock. The clock
// is skipped to half a second before that point; a close request after 10 s ends a run that would
// not end.
TEST_F(PlayerDemo, AnEventDrivenBenchmarkLongerThan2To32MicrosecondsEndsAtItsDuration) {
    constexpr uint64_t kWrapUs = 1ull << 32;
    g_settings.benchmark_duration_ms = static_cast<int>(kWrapUs / 1000) + 1000;
    ASSERT_EQ(1, load(scene(window("main", "On events", false))));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    ASSERT_FALSE(w->render_thread_started);
    ksc::Timer::skip_ahead(kWrapUs - 500000);
    std::atomic<bool> loop_over{false};
    std::atomic<bool> closed{false};
    const unsigned long x_window = w->x_window;
    std::thread guard([&] {
        if (wait_until([&] { return loop_over.load(); })) return;
        closed = true;
        kstest::send_close_request(display, x_window);
        XSync(display, False);
    });
    run_main_loop(g_run.demo);
    loop_over = true;
    guard.join();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(log.contains("[Benchmark_Score] - test: On events - Score: "));
    EXPECT_TRUE(g_run.quit);
    EXPECT_EQ(1, demo_delete(g_run.demo));
    g_run.quit = false;
}

// A window whose frames go nowhere: the frame step's clock, counts and statistics are what the
// tests look at.
class NoFrames : public KSLAPP_WindowHost {
public:
    bool init_window3d(KSLAPP_Window*) override { return true; }
    bool kill_window3d(KSLAPP_Window*) override { return true; }
    bool render_frame(KSLAPP_Window*, bool, bool, float frame_time) override {
        steps += frame_time;
        return true;
    }
    double steps = 0.0;
};

// A record ready for frames, with its clock started as the render set-up starts it.
void ready_for_frames(KSLAPP_Window& w, KSLAPP_WindowHost& host) {
    w.host = &host;
    w.update_title_bar = false;
    start_frame_clock(&w);
    w.render_ready = true;
}

double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The elapsed time keeps every frame step however long the run: at 36 hours (where a sum of floats
// drops steps shorter than 3.9 ms), at 146 hours and at 50 days. Frames come about 1 ms apart.
TEST_F(PlayerDemo, TheElapsedTimeKeepsEveryFrameStepOnARunOfDays) {
    for (double hours : {36.0, 146.0, 1200.0}) {
        SCOPED_TRACE(std::to_string(hours) + " hours");
        KSLAPP_Window w;
        NoFrames host;
        const auto a = std::chrono::steady_clock::now();
        ready_for_frames(w, host);
        const auto b = std::chrono::steady_clock::now();
        const double start = hours * 3600.0;
        w.elapsed_time = start;
        std::chrono::steady_clock::time_point c, d;
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            c = std::chrono::steady_clock::now();
            ASSERT_TRUE(Benchmark_Score(&w, true));
            d = std::chrono::steady_clock::now();
        }
        // The sum of the steps lies between what passed from the clock's start to the last frame.
        const double grown = w.elapsed_time - start;
        EXPECT_GE(grown, seconds_between(b, c) - 1e-6);
        EXPECT_LE(grown, seconds_between(a, d) + 1e-6);
        EXPECT_NEAR(grown, host.steps, 1e-5);
        EXPECT_EQ(40, w.frame_count);
    }
}

// Past 2^31 frames the frame count, the score and the frames-rendered line stay right.
TEST_F(PlayerDemo, PastTwoBillionFramesTheCountAndTheScoreStayRight) {
    KSLAPP_Window w;
    w.set_title("Frames");
    NoFrames host;
    ready_for_frames(w, host);
    w.frame_count = INT32_MAX - 1;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Benchmark_Score(&w, true));
    g_settings.benchmark_duration_ms = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(Benchmark_Score(&w, true));
    const int64_t frames = static_cast<int64_t>(INT32_MAX) + 3;
    EXPECT_EQ(frames, w.frame_count);
    EXPECT_EQ(frames, g_settings.benchmark_score);
    EXPECT_TRUE(w.exit_requested);
    EXPECT_TRUE(log.contains("[Benchmark_Score] - test: Frames - Score: 2147483650 points, "));
    EXPECT_EQ(0, RenderThread(&w));
    EXPECT_TRUE(log.contains("- 2147483650 frames rendered during "));
    EXPECT_NE(std::string::npos, benchmark_score_line(g_settings).find(",1,2147483650,"));
}

// A window that reaches its frame limit and its duration in the same frame, and then a script's stop
// request with a score, logs one score line: one a window and run.
TEST_F(PlayerDemo, AWindowLogsOneScoreLineWhateverEndsItReachesInOneFrame) {
    KSLAPP_Window w;
    w.set_title("Both ends");
    NoFrames host;
    ready_for_frames(w, host);
    KSLAPP_Settings& s = g_settings;
    s.benchmark_max_frames = 3;
    s.benchmark_duration_ms = 60 * 1000;
    ASSERT_TRUE(Benchmark_Score(&w, true));
    ASSERT_TRUE(Benchmark_Score(&w, true));
    EXPECT_FALSE(w.exit_requested);
    // The third frame is also the one past the duration.
    ksc::Timer::skip_ahead(61ull * 1000000);
    Benchmark_Score(&w, true);
    EXPECT_TRUE(w.exit_requested);
    EXPECT_EQ(3, s.benchmark_score);
    EXPECT_EQ(1, log.count("[Benchmark_Score] - test: Both ends - Score: "));
    ksl_app_set_benchmark_score(42, 60, 50, 70);
    ksl_app_set_stop_demo_state(true);
    Benchmark_Score(&w, true);
    EXPECT_EQ(1, log.count("[Benchmark_Score] - test: Both ends - Score: "));
    ksl_app_set_stop_demo_state(false);
    ksl_app_set_benchmark_score(0, 0, 0, 0);
    ksl_app_set_benchmark_completed_state(false);
}

// The score line's duration is the benchmark's setting, whatever time the run took: 0 for a run that
// only a frame limit ends.
TEST_F(PlayerDemo, TheScoreLineGivesTheDurationSetting) {
    struct Case {
        int max_frames;
        int duration_ms;
        const char* ending;
    } cases[] = {{2, 0, " duration:0 ms)."}, {0, 60 * 1000, " duration:60000 ms)."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        log.clear();
        KSLAPP_Window w;
        w.set_title("Setting");
        NoFrames host;
        ready_for_frames(w, host);
        g_settings.benchmark_max_frames = c.max_frames;
        g_settings.benchmark_duration_ms = c.duration_ms;
        ASSERT_TRUE(Benchmark_Score(&w, true));
        ksc::Timer::skip_ahead(61ull * 1000000);
        Benchmark_Score(&w, true);
        ASSERT_TRUE(w.exit_requested);
        const std::vector<std::string> lines = log.lines();
        std::string score_line;
        for (const std::string& line : lines)
            if (line.find("[Benchmark_Score] - test: Setting - Score: 2 points, ") != std::string::npos)
                score_line = line;
        ASSERT_FALSE(score_line.empty());
        ASSERT_GE(score_line.size(), strlen(c.ending));
        EXPECT_EQ(c.ending, score_line.substr(score_line.size() - strlen(c.ending))) << score_line;
    }
}

// Frames that come seldom (one each half hour, as in a run that renders only on events) give a
// minimum, average and maximum frame rate that agree: each is frames over the time they took.
TEST_F(PlayerDemo, SeldomFramesGiveFrameRatesThatAgree) {
    KSLAPP_Window w;
    w.set_title("Seldom");
    NoFrames host;
    ready_for_frames(w, host);
    KSLAPP_Settings& s = g_settings;
    s.benchmark_duration_ms = 3600 * 1000;
    s.benchmark_avg_fps = 0.0f;
    s.benchmark_min_fps = s.benchmark_max_fps = -1.0f;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(Benchmark_Score(&w, true));
        if (i < 2) ksc::Timer::skip_ahead(1800ull * 1000000);
    }
    EXPECT_TRUE(w.exit_requested);
    EXPECT_EQ(3, s.benchmark_score);
    EXPECT_NEAR(3.0 / 3600.0, s.benchmark_avg_fps, 1e-5);
    EXPECT_LE(s.benchmark_min_fps, s.benchmark_avg_fps);
    EXPECT_LE(s.benchmark_avg_fps, s.benchmark_max_fps);
    EXPECT_LT(s.benchmark_max_fps, 0.01f);
    const std::string line = benchmark_score_line(s);
    EXPECT_NE(std::string::npos, line.find(",3600000,3,0.001,0.001,0.001\n")) << line;
}

TEST_F(PlayerDemo, TheTitleBaseIsBoundedWhateverTheTitleLength) {
    KSLAPP_Window w;
    g_settings.app_name = "Kestrun Player";
    struct Case {
        std::string title;
        bool errors;
        std::string base;
    };
    const std::string long_title(300, 't');
    const Case cases[] = {
        {"Demo", false, "Demo | Kestrun Player 0.46.0.0"},
        {"", false, "Kestrun Player 0.46.0.0"},
        {"Demo", true, "*** ERRORS detected *** | Demo | Kestrun Player 0.46.0.0"},
        {long_title, false, long_title.substr(0, 127)},
        {long_title, true, ("*** ERRORS detected *** | " + long_title).substr(0, 127)},
    };
    for (const Case& c : cases) {
        w.title = c.title;
        w.errors = c.errors;
        compose_title_base(&w);
        EXPECT_EQ(c.base, std::string(w.title_base)) << c.title.size() << " " << c.errors;
    }
}

TEST_F(PlayerDemo, AFrameLimitEndsTheRunAndTheEndScreenshotIsSavedWithTheBuiltInCodec) {
    g_settings.benchmark_max_frames = 10;
    g_settings.screenshot_at_demo_end = true;
    ASSERT_EQ(1, load(scene(window("main", "Counted"))));
    ASSERT_TRUE(wait_until([] { return g_run.quit.load(); }));
    KSLAPP_Window* w = g_run.main_window;
    ASSERT_NE(nullptr, w);
    EXPECT_EQ(10, w->frame_count);
    EXPECT_EQ(10, g_settings.benchmark_score);
    EXPECT_TRUE(log.contains("[Benchmark_Score] - test: Counted - Score: 10 points, "));
    EXPECT_EQ(1, demo_delete(g_run.demo));

    // img_<date>.<time>_<window>.bmp in the application directory, of the window's size.
    const std::string shot = kstest::end_screenshot_file(dir);
    ASSERT_FALSE(shot.empty());
    // As /help names it: img_yyyymmdd.hhmmss_<window name>.bmp.
    EXPECT_TRUE(
        std::regex_match(shot.substr(shot.rfind('/') + 1), std::regex("img_[0-9]{8}\\.[0-9]{6}_main\\.bmp")))
        << shot;
    const kstest::Picture picture = kstest::Picture::from_bmp(kstest::read_file(shot));
    EXPECT_EQ(64, picture.width);
    EXPECT_EQ(48, picture.height);
}

TEST_F(PlayerDemo, AScriptsStopRequestEndsTheWindowAndKeepsTheScoreItSet) {
    struct Case {
        int score;
        bool score_line;
    };
    for (const Case& c : {Case{0, false}, Case{42, true}}) {
        log.clear();
        ASSERT_EQ(1, load(scene(window("main", "Stoppable"))));
        KSLAPP_Window* w = g_run.main_window;
        ASSERT_TRUE(wait_until([w] { return w->frame_count > 2; }));
        g_settings.benchmark_avg_fps = 12.0f;
        if (c.score) ksl_app_set_benchmark_score(c.score, 60, 50, 70);
        ksl_app_set_stop_demo_state(true);
        ASSERT_TRUE(wait_until([] { return g_run.quit.load(); }));
        EXPECT_TRUE(w->exit_requested);
        EXPECT_EQ(c.score_line,
                  log.contains("[Benchmark_Score] - test: Stoppable - Score: 42 points, 60FPS"));
        EXPECT_EQ(c.score ? 60.0f : 12.0f, g_settings.benchmark_avg_fps);
        EXPECT_EQ(c.score_line, ksl_app_is_benchmark_completed());
        EXPECT_EQ(1, demo_delete(g_run.demo));
        g_run.quit = false;
        ksl_app_set_benchmark_score(0, 0, 0, 0);
        ksl_app_set_benchmark_completed_state(false);
    }
}

// A close request for a further window closes that window only; for the main window it ends the run.
TEST_F(PlayerDemo, ACloseRequestForASecondWindowClosesOnlyThatWindow) {
    ASSERT_EQ(1, load("<norrand>" + window("w1", "one") + window("w2", "two") + "</norrand>"));
    KSLAPP_Demo* demo = g_run.demo;
    ASSERT_EQ(2u, demo->windows.size());
    KSLAPP_Window* main = demo->windows[0];
    const unsigned long second = demo->windows[1]->x_window;

    XEvent close = kstest::close_request(g_run.x_display, second);
    handle_x_event(&close, g_run.x_display, second);
    ASSERT_EQ(1u, demo->windows.size());
    EXPECT_EQ(main, demo->windows[0]);
    EXPECT_FALSE(g_run.quit);
    const int frames = main->frame_count;
    EXPECT_TRUE(wait_until([&] { return main->frame_count > frames; }));

    close = kstest::close_request(g_run.x_display, main->x_window);
    handle_x_event(&close, g_run.x_display, main->x_window);
    EXPECT_TRUE(g_run.quit);
    EXPECT_EQ(1u, demo->windows.size());
}

} // namespace
