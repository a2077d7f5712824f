// When the playing block shows its frames: pacing at any frame rate, looping and seeking, read back
// from clips whose every frame carries its own number in two gray levels.
#include <gtest/gtest.h>

#include "ffmpeg_fixture.h"
#include "kstest_wait.h"

#include "gpu/ksc_texture.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using kstest::FFmpegTest;
using kstest::wait_until;

// A clip without sound whose frame N has a left half of gray 20 + 13 (N mod 16) and a right half of
// gray 20 + 13 floor(N / 16) (limited range): frames 0 to 255 read back exactly after lossy coding.
struct NumberedClip {
    NumberedClip(const std::string& name_, int fps, double seconds, const std::string& coding) {
        name = name_;
        args = "-f lavfi -i color=c=black:size=64x48:rate=" + std::to_string(fps) +
               ":duration=" + std::to_string(seconds) +
               ",format=yuv420p,geq=lum='if(lt(X\\,W/2)\\,20+13*mod(N\\,16)\\,20+13*floor(N/16))'"
               ":cb=128:cr=128 " +
               coding;
    }
    kstest::ClipSpec spec() const { return {name.c_str(), args.c_str()}; }
    std::string name;
    std::string args;
};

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

const char* kH264 = "-c:v libx264 -pix_fmt yuv420p";

// Played without sound, the elapsed time follows the wall clock and the frame shown is the one of
// the elapsed time, at low frame rates too.
TEST_F(FFmpegTest, WithoutSoundEachFrameIsShownAtItsTimeWhateverTheFrameRate) {
    const int rates[] = {2, 5, 10, 30, 60};
    struct Player {
        int fps = 0;
        int id = 0;
        ksc::Texture texture;
        FrameReader reader;
        float start = 0.0f;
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
    // The render side: the oldest waiting frame of each block.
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
    const auto start = std::chrono::steady_clock::now();
    for (Player& p : players)
        p.start = plugin->audio_video_get_elapsed_time(p.id);
    for (double mark : {1.0, 2.0}) {
        wait_until([&] {
            render();
            return seconds_since(start) >= mark;
        });
        render();
        const double wall = seconds_since(start);
        for (Player& p : players) {
            SCOPED_TRACE(std::to_string(p.fps) + " fps at " + std::to_string(wall) + " s");
            const double elapsed = plugin->audio_video_get_elapsed_time(p.id) - p.start;
            const double tolerance = 0.1 * wall;
            EXPECT_NEAR(wall, elapsed, tolerance);
            // The frame shown covers the elapsed time.
            const double time = p.start + elapsed;
            EXPECT_LE(p.reader.shown / static_cast<double>(p.fps), time + tolerance);
            EXPECT_GE((p.reader.shown + 1) / static_cast<double>(p.fps), time - tolerance);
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
    const double wall = seconds_since(start);
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(std::to_string(cases[i].fps) + " fps, " + std::to_string(cases[i].frames) + " frames");
        const double expected = wall * cases[i].fps;
        const int frames = decoded(ids[i]) - before[i];
        EXPECT_LE(frames, 1.1 * expected + 1.0);
        EXPECT_GE(frames, 0.5 * expected);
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
    ASSERT_TRUE(wait_until([&] { return decoded(id) == 40; }));
    std::lock_guard<std::mutex> lock(b->frames_lock);
    EXPECT_EQ(21u, b->decoded_frames.size());
    size_t bytes = 0;
    for (unsigned i = 0; i < b->frame_pool->count; ++i)
        if (const AVFrame* f = b->frame_pool->frames[i].frame)
            bytes += static_cast<size_t>(f->width) * f->height * 3;
    EXPECT_LE(bytes, ksc::kFramePoolBytes);
}

} // namespace
