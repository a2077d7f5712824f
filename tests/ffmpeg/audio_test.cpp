// Sound of the video plug-in: the device callback called directly on queued packets, and playing
// blocks on a null ALSA device or on none. Nothing here is timed on the sound.
#include <gtest/gtest.h>

#include "ffmpeg_fixture.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using kstest::FFmpegTest;
using kstest::wait_until;

class FFmpegAudioTest : public FFmpegTest {
protected:
    // An audio block with every packet of its file in the audio queue, as the processing thread
    // would leave them.
    ksc::_FFmpegBlock* queued(const kstest::ClipSpec& spec) {
        const int id = open(spec);
        EXPECT_GT(id, 0);
        ksc::_FFmpegBlock* b = block(id);
        if (!b) return nullptr;
        AVPacket* packet = av_packet_alloc();
        while (av_read_frame(b->format_ctx, packet) >= 0) {
            if (packet->stream_index != b->audio_stream_index) {
                av_packet_unref(packet);
                continue;
            }
            ksc::packet_queue_put(&b->audio_queue, packet);
            packet = av_packet_alloc();
        }
        av_packet_free(&packet);
        return b;
    }

    // Runs the callback with buffers of `piece` bytes until the queued sound is used up; the
    // samples it wrote, the last buffer's silent tail included.
    static std::vector<int16_t> play_all(ksc::_FFmpegBlock* b, int piece) {
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> buffer(piece);
        while (ksc::packet_queue_size(&b->audio_queue) > 0 || b->pcm_offset < b->pcm_length) {
            ksc::sdl2_audio_callback_v2(b, buffer.data(), piece);
            bytes.insert(bytes.end(), buffer.begin(), buffer.end());
        }
        std::vector<int16_t> samples(bytes.size() / 2);
        memcpy(samples.data(), bytes.data(), samples.size() * 2);
        return samples;
    }
};

TEST_F(FFmpegAudioTest, TheCallbackWritesTheSoundAtTheBlocksVolume) {
    ksc::_FFmpegBlock* full = queued(kstest::kClipStereo);
    ASSERT_NE(nullptr, full);
    full->volume = 1.0f;
    const std::vector<int16_t> copy = play_all(full, 8192);
    ASSERT_GE(copy.size(), 88200u); // one second of stereo samples
    int loud = 0;
    for (int16_t s : copy)
        if (s > 2000 || s < -2000) ++loud;
    EXPECT_GT(loud, 10000);

    struct Case {
        float volume;
        int scale; // of 128
    };
    for (Case c : {Case{0.5f, 64}, Case{0.0f, 0}, Case{0.25f, 32}}) {
        SCOPED_TRACE(c.volume);
        ksc::_FFmpegBlock* b = queued(kstest::kClipStereo);
        ASSERT_NE(nullptr, b);
        b->volume = c.volume;
        const std::vector<int16_t> mixed = play_all(b, 8192);
        ASSERT_EQ(copy.size(), mixed.size());
        int wrong = 0;
        for (size_t i = 0; i < copy.size(); ++i)
            if (mixed[i] != copy[i] * c.scale / 128) ++wrong;
        EXPECT_EQ(0, wrong);
    }
}

// Buffers that end inside a decoded frame take the rest of it in the next call.
TEST_F(FFmpegAudioTest, PcmLeftOverFromOneCallbackStartsTheNext) {
    ksc::_FFmpegBlock* whole = queued(kstest::kClipStereo);
    ksc::_FFmpegBlock* pieces = queued(kstest::kClipStereo);
    ASSERT_NE(nullptr, whole);
    ASSERT_NE(nullptr, pieces);
    whole->volume = pieces->volume = 1.0f;
    const std::vector<int16_t> a = play_all(whole, 1 << 16);
    const std::vector<int16_t> b = play_all(pieces, 1000);
    const size_t n = std::min(a.size(), b.size());
    ASSERT_GE(n, 88200u);
    EXPECT_EQ(0, memcmp(a.data(), b.data(), n * 2));
}

// The PCM takes the device's channel count and rate, whatever the source has.
TEST_F(FFmpegAudioTest, TheSoundIsConvertedToTheDevicesChannelsAndRate) {
    struct Case {
        int channels;
        int rate;
    };
    for (Case c : {Case{1, 22050}, Case{2, 44100}, Case{2, 48000}}) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels at " + std::to_string(c.rate));
        ksc::_FFmpegBlock* b = queued(kstest::kClipMono);
        ASSERT_NE(nullptr, b);
        ASSERT_TRUE(ksc::audio_configure_output(b, c.channels, c.rate));
        b->volume = 1.0f;
        const int piece = 64;
        const std::vector<int16_t> samples = play_all(b, piece);
        const double expected = c.channels * c.rate; // samples of one second
        EXPECT_NEAR(expected, static_cast<double>(samples.size()), expected * 0.01 + piece);
        if (c.channels == 2) {
            for (size_t i = 0; i + 1 < samples.size(); i += 2)
                ASSERT_EQ(samples[i], samples[i + 1]) << i;
        }
    }
}

TEST_F(FFmpegAudioTest, PausedSeekingOrStoppedTheCallbackWritesSilence) {
    ksc::_FFmpegBlock* b = queued(kstest::kClipStereo);
    ASSERT_NE(nullptr, b);
    std::vector<uint8_t> buffer(4096, 0x55);
    for (int state = 0; state < 3; ++state) {
        b->paused = state == 0;
        b->seeking = state == 1;
        b->audio_stop_request = state == 2;
        const int queued_before = ksc::packet_queue_size(&b->audio_queue);
        ksc::sdl2_audio_callback_v2(b, buffer.data(), static_cast<int>(buffer.size()));
        EXPECT_EQ(std::vector<uint8_t>(buffer.size(), 0), buffer) << state;
        EXPECT_EQ(queued_before, ksc::packet_queue_size(&b->audio_queue));
    }
    ksc::sdl2_audio_callback_v2(nullptr, buffer.data(), static_cast<int>(buffer.size()));
}

TEST_F(FFmpegAudioTest, OnANullAlsaDeviceSoundAndVideoPlay) {
    kstest::use_alsa_default(dir.path(), "type null");
    const int id = open(kstest::kClipAV, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, true));
    ksc::_FFmpegBlock* b = block(id);
    EXPECT_TRUE(wait_until([&] { return b->audio_device_open.load(); }));
    EXPECT_TRUE(wait_until([&] { return b->audio_position > 0.3; }));
    EXPECT_TRUE(wait_until([&] { return decoded(id) > 5; }));
    EXPECT_GE(b->output_channel_count, 1);
    EXPECT_GT(b->output_sample_rate, 0);
    EXPECT_EQ(1, plugin->audio_video_close(id));
    EXPECT_FALSE(ksc::g_sdl2_initialized);
}

TEST_F(FFmpegAudioTest, WithoutASoundDeviceTheVideoStillPlays) {
    kstest::use_alsa_default(dir.path(), "type hw card 97");
    const int id = open(kstest::kClipAV, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, true));
    EXPECT_TRUE(wait_until([&] { return decoded(id) > 5; }));
    EXPECT_FALSE(block(id)->audio_device_open);
    EXPECT_FALSE(block(id)->audio_enabled);
    EXPECT_EQ(0, ksc::packet_queue_size(&block(id)->audio_queue));
}

// The sound system is shut down only when the last device closes.
TEST_F(FFmpegAudioTest, ClosingOneOfTwoPlayingBlocksLeavesTheOtherPlaying) {
    kstest::use_alsa_default(dir.path(), "type null");
    const int first = open(kstest::kClipAV, true);
    const int second = open(kstest::kClipAV, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(first, true, true));
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(second, true, true));
    ksc::_FFmpegBlock* other = block(second);
    EXPECT_TRUE(wait_until([&] { return block(first)->audio_device_open && other->audio_device_open; }));
    EXPECT_EQ(1, plugin->audio_video_close(first));
    EXPECT_TRUE(ksc::g_sdl2_initialized);
    EXPECT_TRUE(other->audio_device_open);
    const int frames = decoded(second);
    const double position = other->audio_position;
    EXPECT_TRUE(wait_until(
        [&] { return other->audio_position > position + 0.2 || other->audio_position < position; }));
    EXPECT_TRUE(wait_until([&] { return decoded(second) > frames + 3; }));
}

} // namespace
