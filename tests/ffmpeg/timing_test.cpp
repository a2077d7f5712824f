// When the playing block shows its frames: pacing at any frame rate, looping and seeking, read back
// from clips whose every frame carries its own number in two gray levels.
#include <gtest/gtest.h>

#include "ffmpeg_fixture.h"
#include "kstest_alsa.h"
#include "kstest_wait.h"

#include "base/ksc_timer.h"
#include "gpu/ksc_texture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::FFmpegTest;
using kstest::kH264;
using kstest::NumberedClip;
using kstest::wait_until;

// Reads the number of every RGB frame the plug-in hands to the renderer.
class FrameReader : public kstest::NullRenderer {
public:
    int texture_2d_update_pixmap(ksc::TextureData*, int, int, int width, int height, ksc::PIXEL_FORMAT,
                                 void* pixels) override {
        const unsigned char* rgb = static_cast<const unsigned char*>(pixels);
        auto digit = [&](int x) {
            const double luma = rgb[(height / 2 * width + x) * 3] * 219.0 / 255.0 + 16.0;
            return static_cast<int>(std::lround((luma - 20.0) / 13.0));
        };
        shown = digit(width / 4) + 16 * digit(3 * width / 4);
        ++updates;
        return 1;
    }
    int shown = -1;
    int updates = 0;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A block's clock (its elapsed time), read between two readings of the steady clock: however long
// the test is held up around the reading, the steady time of the reading lies between them.
struct ClockReading {
    Clock::time_point before, after;
    double value = 0.0;
};

ClockReading read_clock(ksc::SimpleVideoFFmpeg* plugin, int id) {
    ClockReading r;
    r.before = Clock::now();
    r.value = plugin->audio_video_get_elapsed_time(id);
    r.after = Clock::now();
    return r;
}

// Checks that a block's clock followed the steady clock from `from` to `to`: it advanced by no less
// than the time surely between the readings, and no more than the time around them, give or take
// `tolerance` and 5 %.
void expect_clock_followed(const ClockReading& from, const ClockReading& to, double tolerance) {
    const double advanced = to.value - from.value;
    const double least = seconds_between(from.after, to.before);
    const double most = seconds_between(from.before, to.after);
    EXPECT_GE(advanced, least - tolerance - 0.05 * least) << "the clock fell behind";
    EXPECT_LE(advanced, most + tolerance + 0.05 * most) << "the clock ran ahead";
}

// A block played into a texture, with the number of the frame it shows read from the picture.
struct Screen {
    int id = 0;
    double fps = 0.0;
    ksc::Texture texture;
    FrameReader reader;
    ClockReading start; // when the measure starts
};

// Opens `clip` and starts it, with or without its sound, paused or not; false when it does not open.
bool play(ksc::SimpleVideoFFmpeg* plugin, Screen& s, const std::string& path, double fps, bool sound,
          bool paused = false) {
    s.fps = fps;
    s.id = plugin->audio_video_open(path.c_str(), false);
    if (s.id > 0 && paused) plugin->audio_video_pause(s.id, true);
    return s.id > 0 && plugin->video_init_texture_rgb24(s.id, &s.reader, &s.texture) == 1 &&
           plugin->audio_video_start_processing_thread(s.id, true, sound) == 1;
}

// Checks that the clock followed the steady clock since the measure started, and that the frame
// shown is the one of the clock: never one ahead of it, nor, once `draw` has let the decoder catch
// up with a clock a loaded machine may have run past it, one left behind.
void expect_frame_of_the_clock(ksc::SimpleVideoFFmpeg* plugin, const Screen& s,
                               const std::function<void()>& draw, double tolerance) {
    expect_clock_followed(s.start, read_clock(plugin, s.id), tolerance);
    // The clock only grows: read after the frame was drawn, it is at least the frame's.
    EXPECT_LE(s.reader.shown / s.fps, plugin->audio_video_get_elapsed_time(s.id) + tolerance)
        << "frame " << s.reader.shown;
    EXPECT_TRUE(wait_until(
        [&] {
            draw();
            return (s.reader.shown + 1) / s.fps >= plugin->audio_video_get_elapsed_time(s.id) - tolerance;
        },
        20000))
        << "frame " << s.reader.shown << " stays behind the clock";
}

// Played without sound, the elapsed time follows the wall clock and the frame shown is the one of
// the elapsed time, at low frame rates too.
TEST_F(FFmpegTest, WithoutSoundEachFrameIsShownAtItsTimeWhateverTheFrameRate) {
    const int rates[] = {2, 5, 10, 30, 60};
    struct Player {
        int fps = 0;
        int id = 0;
        ksc::Texture texture;
        FrameReader reader;
        ClockReading start;
    };
    std::vector<Player> players(5);
    for (size_t i = 0; i < players.size(); ++i) {
        Player& p = players[i];
        p.fps = rates[i];
        const NumberedClip clip("numbered_" + std::to_string(p.fps) + ".mp4", p.fps, 4.0, kH264);
        p.id = open(clip.spec());
        ASSERT_GT(p.id, 0) << p.fps;
        ASSERT_EQ(1, plugin->video_init_texture_rgb24(p.id, &p.reader, &p.texture));
    }
    for (Player& p : players)
        ASSERT_EQ(1, plugin->audio_video_start_processing_thread(p.id, true, false));
    // The render side: the newest due frame of each block.
    auto render = [&] {
        for (Player& p : players)
            while (plugin->video_update_texture_rgb24(p.id, &p.reader, &p.texture) == 1) {
            }
    };
    // Measured from the moment every block shows its first frame, which sets its clock.
    ASSERT_TRUE(wait_until([&] {
        render();
        for (const Player& p : players)
            if (p.reader.shown < 0) return false;
        return true;
    }));
    for (Player& p : players)
        p.start = read_clock(plugin, p.id);
    const auto start = std::chrono::steady_clock::now();
    for (double mark : {1.0, 2.0}) {
        wait_until([&] {
            render();
            return seconds_since(start) >= mark;
        });
        render();
        for (Player& p : players) {
            const ClockReading now = read_clock(plugin, p.id);
            const double wall = seconds_between(p.start.after, now.before);
            SCOPED_TRACE(std::to_string(p.fps) + " fps at " + std::to_string(wall) + " s");
            const double tolerance = 0.05 * wall;
            expect_clock_followed(p.start, now, tolerance);
            // The frame shown covers the clock's time: never ahead of it, and not behind it once
            // the decoder had the time to catch up with a clock a loaded machine ran past it.
            EXPECT_LE(p.reader.shown / static_cast<double>(p.fps), now.value + tolerance);
            EXPECT_TRUE(wait_until(
                [&] {
                    render();
                    return (p.reader.shown + 1) / static_cast<double>(p.fps) >=
                           plugin->audio_video_get_elapsed_time(p.id) - tolerance;
                },
                20000))
                << "frame " << p.reader.shown << " stays behind the clock";
        }
    }
}

// Each pass of a looping clip lasts as long as its frames: a one-frame clip is decoded once per
// frame interval, not as fast as the decoder goes. Each rewind adds its own time to the pass.
TEST_F(FFmpegTest, ALoopingClipShowsEachFrameForItsDuration) {
    struct Case {
        int fps;
        int frames;
    };
    const Case cases[] = {{25, 1}, {5, 1}, {5, 2}};
    std::vector<int> ids;
    for (const Case& c : cases) {
        const NumberedClip clip("loop_" + std::to_string(c.fps) + "_" + std::to_string(c.frames) + ".mp4",
                                c.fps, static_cast<double>(c.frames) / c.fps, kH264);
        ids.push_back(open(clip.spec(), true));
        ASSERT_GT(ids.back(), 0);
        ASSERT_EQ(c.frames, plugin->video_get_num_frames(ids.back()));
    }
    for (int id : ids)
        ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    ASSERT_TRUE(wait_until([&] {
        for (int id : ids)
            if (decoded(id) < 1) return false;
        return true;
    }));
    std::vector<int> before;
    for (int id : ids)
        before.push_back(decoded(id));
    const auto start = std::chrono::steady_clock::now();
    kstest::let_time_pass(2000);
    // The passes go on: half of the frames of these 2 s are waited for (a loaded machine may take
    // longer over them), and no more came than the time that passed holds.
    EXPECT_TRUE(wait_until([&] {
        for (size_t i = 0; i < ids.size(); ++i)
            if (decoded(ids[i]) - before[i] < cases[i].fps) return false;
        return true;
    }));
    std::vector<int> frames;
    for (size_t i = 0; i < ids.size(); ++i)
        frames.push_back(decoded(ids[i]) - before[i]);
    const double wall = seconds_since(start);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].fps) + " fps, " + std::to_string(cases[i].frames) + " frames");
        EXPECT_LE(frames[i], 1.1 * wall * cases[i].fps + 1.0) << wall << " s";
    }
}

// A seek shows the frame of the asked time, whatever the key frames; a time past the end is refused
// and changes nothing.
TEST_F(FFmpegTest, ASeekShowsTheFrameOfTheAskedTimeWithAnyKeyFrames) {
    const char* codings[] = {"-c:v libx264 -pix_fmt yuv420p -g 1", "-c:v libx264 -pix_fmt yuv420p -g 10",
                             "-c:v libx264 -pix_fmt yuv420p -g 1000 -sc_threshold 0"};
    const char* names[] = {"keys_every_frame.mp4", "keys_every_second.mp4", "keys_at_0.mp4"};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(names[k]);
        const NumberedClip clip(names[k], 10, 10.0, codings[k]);
        const int id = open(clip.spec());
        ASSERT_GT(id, 0);
        ksc::_FFmpegBlock* b = block(id);
        ksc::Texture texture;
        FrameReader reader;
        ASSERT_EQ(1, plugin->video_init_texture_rgb24(id, &reader, &texture));
        ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
        ASSERT_TRUE(wait_until([&] {
            plugin->video_update_texture_rgb24(id, &reader, &texture);
            return reader.shown >= 3;
        }));
        // Paused, a seek shows the one frame of its time.
        plugin->audio_video_pause(id, true);
        for (int target : {7, 3, 9, 0, 5}) {
            SCOPED_TRACE(target);
            ASSERT_EQ(1, plugin->audio_video_stream_seek_frame_time(id, target));
            // The seek drops the frames converted before it.
            ASSERT_TRUE(wait_until([&] { return !b->seek_request; }));
            const int updates = reader.updates;
            ASSERT_TRUE(wait_until([&] {
                plugin->video_update_texture_rgb24(id, &reader, &texture);
                return reader.updates > updates;
            }));
            EXPECT_EQ(10 * target, reader.shown);
            EXPECT_NEAR(target, plugin->audio_video_get_elapsed_time(id), 0.05);
        }
        // Past the end: refused; the block stays where it was.
        const float elapsed = plugin->audio_video_get_elapsed_time(id);
        for (int target : {10, 11, 1000}) {
            SCOPED_TRACE(target);
            EXPECT_EQ(0, plugin->audio_video_stream_seek_frame_time(id, target));
            EXPECT_FALSE(b->seek_request);
        }
        kstest::let_time_pass(200);
        EXPECT_EQ(0, plugin->video_update_texture_rgb24(id, &reader, &texture));
        EXPECT_EQ(50, reader.shown);
        EXPECT_EQ(elapsed, plugin->audio_video_get_elapsed_time(id));
        // Playing on from a seek: the asked frame, then the ones after it.
        plugin->audio_video_pause(id, false);
        ASSERT_EQ(1, plugin->audio_video_stream_seek_frame_time(id, 8));
        ASSERT_TRUE(wait_until([&] { return !b->seek_request; }));
        std::vector<int> seen;
        ASSERT_TRUE(wait_until([&] {
            if (plugin->video_update_texture_rgb24(id, &reader, &texture) == 1) seen.push_back(reader.shown);
            return seen.size() >= 3;
        }));
        EXPECT_EQ((std::vector<int>{80, 81, 82}), seen);
        EXPECT_EQ(1, plugin->audio_video_close(id));
    }
}

// Frames nobody takes wait in the pool up to its byte bound: 21 RGB frames of 1920x1080, not 100.
TEST_F(FFmpegTest, ThePoolOfDecodedFramesIsBoundedByBytes) {
    const kstest::ClipSpec hd = {"hd.mp4",
                                 "-f lavfi -i testsrc=size=1920x1080:rate=50:duration=0.8 -c:v libx264 "
                                 "-preset ultrafast -pix_fmt yuv420p"};
    const int id = open(hd);
    ASSERT_GT(id, 0);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    ksc::_FFmpegBlock* b = block(id);
    // A frame counts as decoded before the decoder thread hands it to the pool: the check waits for
    // the pool too.
    const auto pool_size = [&] {
        std::lock_guard<std::mutex> lock(b->frames_lock);
        return b->decoded_frames.size();
    };
    EXPECT_TRUE(wait_until([&] { return decoded(id) == 40 && pool_size() >= 21; })) << pool_size();
    std::lock_guard<std::mutex> lock(b->frames_lock);
    EXPECT_EQ(21u, b->decoded_frames.size());
    size_t bytes = 0;
    for (unsigned i = 0; i < b->frame_pool->count; ++i)
        if (const AVFrame* f = b->frame_pool->frames[i].frame)
            bytes += static_cast<size_t>(f->width) * f->height * 3;
    EXPECT_LE(bytes, ksc::kFramePoolBytes);
}

// Drawn at about 16 frames a second, a 60 fps clip shows the frame of its clock: the late frames are
// dropped, not shown one after the other. With sound, the picture keeps to the sound.
TEST_F(FFmpegTest, DrawnSlowerThanTheClipThePictureKeepsToTheClock) {
    kstest::use_alsa_default(dir.path(), "type null");
    for (bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        const NumberedClip clip(std::string("numbered_60") + (sound ? "_sound" : "") + ".mp4", 60, 4.0, kH264,
                                sound);
        // Started paused until the sound device is open, so the 4 s of the clip are all measured.
        Screen s;
        ASSERT_TRUE(play(plugin, s, this->clip(clip.spec()), 60, sound, true));
        const ksc::_FFmpegBlock* b = block(s.id);
        if (sound) {
            EXPECT_TRUE(wait_until([&] { return b->audio_device_open.load(); }));
        }
        plugin->audio_video_pause(s.id, false);
        auto draw = [&] { plugin->video_update_texture_rgb24(s.id, &s.reader, &s.texture); };
        ASSERT_TRUE(wait_until([&] {
            draw();
            return s.reader.shown >= 0;
        }));
        s.start = read_clock(plugin, s.id);
        const auto start = std::chrono::steady_clock::now();
        for (double mark : {1.5, 3.0}) {
            while (seconds_since(start) < mark) {
                kstest::let_time_pass(60);
                draw();
            }
            SCOPED_TRACE("at " + std::to_string(seconds_since(start)) + " s");
            expect_frame_of_the_clock(plugin, s, draw, 0.25);
            if (sound) {
                EXPECT_NEAR(b->audio_position.load(), s.reader.shown / 60.0, 0.5);
            }
        }
        EXPECT_EQ(1, plugin->audio_video_close(s.id));
    }
}

// Clips of one frame a second and less keep their own pace, with and without sound: each frame is
// shown for its whole second (or two), not all of them at once.
TEST_F(FFmpegTest, ClipsOfOneFrameASecondAndLessPlayAtTheirOwnSpeed) {
    kstest::use_alsa_default(dir.path(), "type null");
    struct Case {
        double fps;
        bool sound;
    };
    const Case cases[] = {{1, false}, {1, true}, {0.5, false}, {0.5, true}};
    Screen screens[4];
    for (int i = 0; i < 4; ++i) {
        const Case& c = cases[i];
        const NumberedClip clip(std::string("numbered_slow20_") + (c.fps < 1 ? "half" : "1") +
                                    (c.sound ? "_sound" : "") + ".mp4",
                                c.fps, 20.0, kH264, c.sound);
        ASSERT_TRUE(play(plugin, screens[i], this->clip(clip.spec()), c.fps, c.sound, true)) << i;
    }
    // Played once every sound device is open, so the frames follow the sound from the first.
    for (int i = 0; i < 4; ++i) {
        if (cases[i].sound) {
            EXPECT_TRUE(wait_until([&] { return block(screens[i].id)->audio_device_open.load(); }));
        }
    }
    for (const Screen& s : screens)
        plugin->audio_video_pause(s.id, false);
    auto draw = [&] {
        for (Screen& s : screens)
            while (plugin->video_update_texture_rgb24(s.id, &s.reader, &s.texture) == 1) {
            }
    };
    ASSERT_TRUE(wait_until([&] {
        draw();
        for (const Screen& s : screens)
            if (s.reader.shown < 0) return false;
        return true;
    }));
    for (Screen& s : screens)
        s.start = read_clock(plugin, s.id);
    const auto start = std::chrono::steady_clock::now();
    for (double mark : {2.5, 4.5}) {
        wait_until([&] {
            draw();
            return seconds_since(start) >= mark;
        });
        draw();
        const double wall = seconds_since(start);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::to_string(cases[i].fps) + " fps " + (cases[i].sound ? "with" : "without") +
                         " sound at " + std::to_string(wall) + " s");
            expect_frame_of_the_clock(plugin, screens[i], draw, 0.3);
        }
    }
}

// The CPU time a clock counts (the calling thread's or the whole process's), in seconds.
double cpu_seconds(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// The texture road's seeks, by time and by frame, land on the asked frame, never make the caller
// (the render thread) wait for the decoder, and leave the clip at its own speed.
TEST_F(FFmpegTest, TheStreamRoadsSeeksLandOnTheAskedFrameWithoutHoldingTheCaller) {
    const NumberedClip clip("numbered_10_long.mp4", 10, 25.0, kH264);
    ksc::Texture texture;
    FrameReader reader;
    ASSERT_EQ(1, plugin->stream_open(&reader, &texture, this->clip(clip.spec()).c_str(), 0));
    const int id = texture.get_audio_video_block_id();
    ksc::_FFmpegBlock* b = block(id);
    ASSERT_NE(nullptr, b);
    auto grab = [&] { return plugin->stream_grab_frame(&reader, &texture); };
    ASSERT_TRUE(wait_until([&] {
        grab();
        return reader.shown >= 3;
    }));
    struct Seek {
        bool by_frame;
        int value;
        int frame;
    };
    const Seek seeks[] = {{false, 15, 150}, {true, 42, 42}, {false, 20, 200}, {true, 123, 123}};
    for (const Seek& seek : seeks) {
        SCOPED_TRACE(std::string(seek.by_frame ? "frame " : "time ") + std::to_string(seek.value));
        // The seek is asked from another thread while this one holds the demuxer and the video
        // decoder: a seek that waited for either, or for the processing thread to make it, could
        // not return until they are let go.
        std::atomic<bool> returned{false};
        std::atomic<bool> still_asked{false};
        int result = 0;
        double cpu = 0.0;
        std::chrono::steady_clock::time_point asked;
        {
            // In the plug-in's own order: decoder, then demuxer.
            std::unique_lock<std::mutex> decoder(b->video_decoder_lock);
            std::unique_lock<std::mutex> demuxer(b->demuxer_lock);
            std::thread caller([&] {
                const double cpu_start = cpu_seconds();
                asked = std::chrono::steady_clock::now();
                result = seek.by_frame ? plugin->stream_seek_frame(&texture, seek.value)
                                       : plugin->stream_seek_frame_time(&texture, seek.value);
                cpu = cpu_seconds() - cpu_start;
                still_asked = b->seek_request.load();
                returned = true;
            });
            const bool in_time = wait_until([&] { return returned.load(); }, 20000);
            demuxer.unlock();
            decoder.unlock();
            caller.join();
            ASSERT_TRUE(in_time) << "the seek waits for the decoder";
        }
        EXPECT_TRUE(still_asked) << "the seek was made before the caller got its answer";
        // The request itself is a few field writes: its processor time, which no load adds to.
        EXPECT_LT(cpu, 0.05);
        ASSERT_EQ(1, result);
        ASSERT_TRUE(wait_until([&] { return !b->seek_request; }));
        ASSERT_TRUE(wait_until([&] { return grab() == 1; }));
        const auto first_shown = std::chrono::steady_clock::now();
        // The asked frame, or, for a grab a busy machine made late, the newest frame the clock (read
        // after it) had reached: the render side shows the newest due frame.
        const double clock_then = plugin->audio_video_get_elapsed_time(id);
        EXPECT_GE(reader.shown, seek.frame);
        EXPECT_LE(reader.shown, std::max(seek.frame, static_cast<int>(std::floor(10.0 * clock_then + 0.01))))
            << "at " << clock_then << " s";
        // Playing on from there at 10 frames a second by the clip's own clock: no frame is shown
        // before the clock reaches it, and the clock runs with the steady clock from the asked
        // frame's time, set between the ask and the first frame shown.
        const double from = seek.frame / 10.0;
        ASSERT_TRUE(wait_until([&] {
            if (grab() == 1) {
                const double clock = plugin->audio_video_get_elapsed_time(id);
                EXPECT_LE(reader.shown, 10.0 * clock + 1.0) << "shown early";
            }
            return reader.shown >= seek.frame + 15;
        }));
        const auto before_reading = std::chrono::steady_clock::now();
        const double clock = plugin->audio_video_get_elapsed_time(id);
        const double after_asked = seconds_since(asked);
        // A tenth of a second either way for the frame the clock was set from. The clock steps
        // back only for a frame more than a second late, which no load of this small clip makes.
        EXPECT_LE(clock - from, after_asked + 0.1);
        EXPECT_GE(clock - from, std::chrono::duration<double>(before_reading - first_shown).count() - 0.1);
    }
    EXPECT_EQ(1, plugin->stream_close(&texture));
}

// A looping clip with nothing to show or play (sound only, played without it) takes the time of the
// clip for each pass instead of rewinding as fast as it can.
TEST_F(FFmpegTest, ALoopingClipWithNothingToShowOrPlayWaitsForItsOwnTime) {
    const int id = open(kstest::kClipStereo, true); // 1 s
    ASSERT_GT(id, 0);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, false));
    // Measured once the thread plays, over four passes: its start is no part of the share.
    ASSERT_TRUE(wait_until([&] { return plugin->audio_video_get_elapsed_time(id) > 0.0f; }));
    const double cpu_start = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto start = std::chrono::steady_clock::now();
    float highest = 0.0f;
    while (seconds_since(start) < 4.0) {
        highest = std::max(highest, plugin->audio_video_get_elapsed_time(id));
        kstest::let_time_pass(20);
    }
    const double cpu = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_start;
    EXPECT_LT(cpu, 0.25 * seconds_since(start));
    // Each pass runs its second on the clock, then rewinds it.
    EXPECT_GT(highest, 0.8f);
    EXPECT_LT(highest, 1.3f);
}

// A looping clip starts each pass at its length after the last, with and without sound: the sound
// device, which takes the next pass's sound only after the rewind, and the clock's wait at the end
// of a pass add nothing up. Each frame seen tells when its pass started (its time less its place in
// the clip); the earliest such time of each pass, the one seen with the least delay, is fitted to a
// line over the passes.
TEST_F(FFmpegTest, ALoopingClipStartsEachPassOnTimeWithAndWithoutSound) {
    kstest::use_alsa_default(dir.path(), "type null");
    constexpr double kFps = 25.0;
    constexpr double kLength = 0.2;
    for (bool sound : {false, true}) {
        SCOPED_TRACE(sound ? "with sound" : "without sound");
        const NumberedClip clip(std::string("loop_pass_200ms") + (sound ? "_sound" : "") + ".mp4", kFps,
                                kLength, kH264, sound);
        Screen s;
        s.fps = kFps;
        s.id = plugin->audio_video_open(this->clip(clip.spec()).c_str(), true);
        ASSERT_GT(s.id, 0);
        // Played once the sound device is open.
        plugin->audio_video_pause(s.id, true);
        ASSERT_EQ(1, plugin->video_init_texture_rgb24(s.id, &s.reader, &s.texture));
        ASSERT_EQ(1, plugin->audio_video_start_processing_thread(s.id, true, sound));
        const ksc::_FFmpegBlock* b = block(s.id);
        if (sound) {
            EXPECT_TRUE(wait_until([&] { return b->audio_device_open.load(); }));
        }
        plugin->audio_video_pause(s.id, false);
        // Pass starts after the first pass, in wall seconds, with their pass numbers.
        struct PassStart {
            double number, seconds;
        };
        std::vector<PassStart> starts;
        // Passes are numbered by the clip's clock, which goes back by a pass at each rewind: read at
        // every turn, it tells how many passes went by even when a busy machine kept this thread (or
        // the decoder) from seeing some, since between two readings the clock moved by the wall time
        // that passed. Frames shown late say nothing of it.
        double pass = 0.0;
        double clock_before = plugin->audio_video_get_elapsed_time(s.id);
        auto read_before = std::chrono::steady_clock::now();
        const auto start = read_before;
        // Ten seconds of passes after a first one left out: the passes a busy machine showed late
        // weigh less in fifty than in twenty-five, and the start's (the decoder and the device
        // warming up) are no part of the fit.
        while (seconds_since(start) < 11.0) {
            const bool shown = plugin->video_update_texture_rgb24(s.id, &s.reader, &s.texture) == 1;
            const auto read_at = std::chrono::steady_clock::now();
            const double clock = plugin->audio_video_get_elapsed_time(s.id);
            if (clock < clock_before - 0.5 * kLength) {
                const double wall = std::chrono::duration<double>(read_at - read_before).count();
                pass += std::max(1.0, 1.0 + std::round((wall - (kLength - clock_before) - clock) / kLength));
            }
            clock_before = clock;
            read_before = read_at;
            if (shown) {
                const double at = s.reader.shown / kFps;
                const double begun = seconds_since(start) - at;
                // A frame past the clock is the last pass's, shown after the rewind.
                const double number = at > clock + 1.0 / kFps ? pass - 1.0 : pass;
                if (!starts.empty() && starts.back().number == number)
                    starts.back().seconds = std::min(starts.back().seconds, begun);
                else if (starts.empty() || starts.back().number < number)
                    starts.push_back({number, begun});
            }
            kstest::let_time_pass(1);
        }
        starts.erase(
            std::remove_if(starts.begin(), starts.end(), [](const PassStart& p) { return p.seconds < 1.0; }),
            starts.end());
        ASSERT_GE(starts.size(), 10u);
        // Least-squares slope of start time over pass number: the mean length of a pass. A start is
        // only ever seen late, never early: a pass whose every frame the busy machine kept this thread
        // (or the decoder's) from seeing in time lies above the line by that delay. Such starts are
        // left out one at a time, the latest first, while over a tenth of a pass above the fit of the
        // rest, a quarter of them at most. Passes that drift move every later start with them, which
        // the fit of the rest still shows.
        struct Fit {
            double slope = 0.0, offset = 0.0;
        };
        auto fit = [](const std::vector<PassStart>& points) {
            const double n = static_cast<double>(points.size());
            double sx = 0, sy = 0, sxx = 0, sxy = 0;
            for (const PassStart& p : points) {
                sx += p.number;
                sy += p.seconds;
                sxx += p.number * p.number;
                sxy += p.number * p.seconds;
            }
            Fit f;
            f.slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
            f.offset = (sy - f.slope * sx) / n;
            return f;
        };
        std::vector<PassStart> kept = starts;
        std::string left_out;
        Fit line = fit(kept);
        const size_t keep_at_least = std::max<size_t>(10, starts.size() - starts.size() / 4);
        while (kept.size() > keep_at_least) {
            auto late_by = [&](const PassStart& p) {
                return p.seconds - line.offset - line.slope * p.number;
            };
            auto latest =
                std::max_element(kept.begin(), kept.end(), [&](const PassStart& a, const PassStart& b) {
                    return late_by(a) < late_by(b);
                });
            const double late = late_by(*latest);
            if (late <= 0.1 * kLength) break;
            left_out += " " + std::to_string(static_cast<int>(latest->number)) + " (" +
                        std::to_string(static_cast<int>(late * 1000.0)) + " ms)";
            kept.erase(latest);
            line = fit(kept);
        }
        EXPECT_NEAR(kLength, line.slope, 0.0004)
            << starts.size() << " passes; seen late and left out:" << (left_out.empty() ? " none" : left_out);
        EXPECT_EQ(1, plugin->audio_video_close(s.id));
    }
}

// A clip open for days keeps its pace: after the equivalent of 80 hours (a clock of float seconds
// then moves in steps of 31 ms) and of 50 days (a 32-bit count of milliseconds has run out), its clock
// moves at every reading and its frames come at their rate. The clock is skipped forward while the
// clip is paused, so the clip goes on from where it was.
TEST_F(FFmpegTest, AClipOpenForDaysShowsItsFramesAtTheirRate) {
    const NumberedClip clip("numbered_25_days.mp4", 25, 8.0, kH264);
    for (double hours : {80.0, 50.0 * 24.0}) {
        SCOPED_TRACE(std::to_string(hours) + " hours");
        Screen s;
        ASSERT_TRUE(play(plugin, s, this->clip(clip.spec()), 25, false));
        auto draw = [&] {
            while (plugin->video_update_texture_rgb24(s.id, &s.reader, &s.texture) == 1) {
            }
        };
        ASSERT_TRUE(wait_until([&] {
            draw();
            return s.reader.shown >= 2;
        }));
        plugin->audio_video_pause(s.id, true);
        ksc::Timer::skip_ahead(static_cast<uint64_t>(hours * 3600.0 * 1e6));
        plugin->audio_video_pause(s.id, false);
        draw();
        const int first = s.reader.shown;
        s.start = read_clock(plugin, s.id);
        const auto start = std::chrono::steady_clock::now();
        // Two readings more than 2 ms of wall time apart never show the same time.
        double previous = s.start.value;
        auto previous_wall = start;
        int stuck = 0, readings = 0;
        while (seconds_since(start) < 1.5) {
            kstest::let_time_pass(3);
            draw();
            const auto before = std::chrono::steady_clock::now();
            const double now = plugin->audio_video_get_elapsed_time(s.id);
            if (std::chrono::duration<double>(before - previous_wall).count() > 0.002 && now <= previous)
                ++stuck;
            ++readings;
            previous = now;
            previous_wall = std::chrono::steady_clock::now();
        }
        EXPECT_EQ(0, stuck) << readings << " readings";
        const double wall = seconds_since(start);
        expect_frame_of_the_clock(plugin, s, draw, 0.25);
        // Caught up with the clock, which followed the steady clock.
        EXPECT_GE(s.reader.shown - first, static_cast<int>(0.6 * 25 * wall));
        EXPECT_EQ(1, plugin->audio_video_close(s.id));
    }
}

} // namespace
