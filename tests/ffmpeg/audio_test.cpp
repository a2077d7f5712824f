// Sound of the video plug-in: the device callback called directly on queued packets, and playing
// blocks on a null ALSA device, on none, or on one that never opens.
#include <gtest/gtest.h>

#include "ffmpeg_fixture.h"
#include "kstest_wait.h"
#include "kstest_log.h"

#include "base/ksc_timer.h"

#include <SDL2/SDL.h>
#include <alsa/asoundlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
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

// Without a sound card the sound library's complaints go to the log as information, and one warning
// says that the clip plays without sound and why; nothing is an error.
TEST_F(FFmpegAudioTest, WithoutASoundCardOneLogLineSaysTheClipPlaysWithoutSound) {
    kstest::LogCapture log;
    kstest::use_alsa_default(dir.path(), "type hw card 97");
    unsetenv("SDL_AUDIODRIVER");
    const int id = open(kstest::kClipAV, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, true));
    EXPECT_TRUE(wait_until([&] { return decoded(id) > 5; }));
    EXPECT_EQ(1, plugin->audio_video_close(id));
    EXPECT_EQ(1, log.count("plays without sound"));
    EXPECT_EQ(1, log.count_containing("[warn ]\t[FFmpeg] audio/video block " + std::to_string(id) +
                                      " plays without sound"));
    EXPECT_GT(log.count_containing("[info ]\t[FFmpeg] ALSA lib "), 0);
    EXPECT_EQ(0, log.count_containing("[error]")) << log.count_containing("[error]");
}

// Without a sound card SDL asks the sound library for its devices every few seconds, and each time
// the library complains: the log keeps the first complaint, then at most one line a minute that
// counts the others and shows the last. The minute is skipped, not waited for.
TEST_F(FFmpegAudioTest, RepeatedComplaintsOfTheSoundLibraryAreCountedInOneLineAMinute) {
    kstest::LogCapture log;
    kstest::use_alsa_default(dir.path(), "type hw card 97");
    ASSERT_TRUE(ksc::sdl2_init());
    const auto complain = [](int times) {
        for (int i = 0; i < times; ++i) {
            snd_pcm_t* pcm = nullptr;
            if (snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) == 0)
                snd_pcm_close(pcm);
        }
    };
    complain(30);
    // At most the first complaint of the process (none when an earlier test in it had one).
    EXPECT_LE(log.count("[FFmpeg] ALSA lib"), 1);
    ksc::Timer::skip_ahead(61000000);
    complain(1);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(1, log.count(" more messages in the last ")) << lines.size() << " lines";
    unsigned long long counted = 0, seconds = 0;
    for (const std::string& l : lines)
        sscanf(l.c_str(), "[FFmpeg] ALSA lib: %llu more messages in the last %llu s", &counted, &seconds);
    EXPECT_GE(counted, 30u);
    EXPECT_GE(seconds, 61u);
    EXPECT_EQ(1, log.count("the last one: control_hw.c:"));
    // Within the next minute: counted, not told.
    complain(30);
    EXPECT_EQ(lines.size(), log.lines().size());
    EXPECT_EQ(1, ksc::sdl2_terminate());
}

// A sound driver the user chose stays chosen: here SDL's dummy driver, which opens where no card is.
TEST_F(FFmpegAudioTest, ASoundDriverTheUserChoseIsKept) {
    kstest::use_alsa_default(dir.path(), "type hw card 97");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const int id = open(kstest::kClipAV, true);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, true));
    EXPECT_TRUE(wait_until([&] { return block(id)->audio_device_open.load() || !block(id)->audio_enabled; }));
    EXPECT_TRUE(block(id)->audio_device_open);
    EXPECT_STREQ("dummy", getenv("SDL_AUDIODRIVER"));
    EXPECT_STREQ("dummy", SDL_GetCurrentAudioDriver());
    EXPECT_EQ(1, plugin->audio_video_close(id));
    unsetenv("SDL_AUDIODRIVER");
}

// The nice value of the first thread whose name starts with `prefix`; false when none runs.
bool thread_nice(const std::string& prefix, int* nice) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return false;
    bool found = false;
    while (dirent* entry = readdir(tasks)) {
        const std::string task = std::string("/proc/self/task/") + entry->d_name;
        if (kstest::read_file(task + "/comm").compare(0, prefix.size(), prefix) != 0) continue;
        const std::string stat = kstest::read_file(task + "/stat");
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        // The fields after the name start with the third (state); the nice value is the 19th.
        std::istringstream fields(stat.substr(name_end + 2));
        std::string field;
        for (int i = 3; i <= 19 && fields >> field; ++i)
            if (i == 19) {
                *nice = std::atoi(field.c_str());
                found = true;
            }
        if (found) break;
    }
    closedir(tasks);
    return found;
}

// A device that never blocks gets sound no faster than it plays, and the device's thread keeps the
// priority of the player's threads (SDL would raise it to the highest it may set).
TEST_F(FFmpegAudioTest, OnANullDeviceTheSoundGoesOutInRealTimeAtThePlayersPriority) {
    kstest::use_alsa_default(dir.path(), "type null");
    const int id = open(kstest::kClipAV);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, false, true));
    ksc::_FFmpegBlock* b = block(id);
    ASSERT_TRUE(wait_until([&] { return b->audio_device_open.load(); }));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return b->audio_position > 0.05; }));
    kstest::let_time_pass(600);
    const double position = b->audio_position;
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(position, elapsed + 0.4) << "the 2 s clip's sound went out faster than it plays";
    int nice = 99;
    ASSERT_TRUE(thread_nice("SDLAudioP", &nice));
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nice);
    EXPECT_EQ(1, plugin->audio_video_close(id));
}

// SDL's start would reach for the D-Bus session bus, and without an address the D-Bus library forks
// a helper to start one (here a stand-in that leaves a mark). The process's own address is kept.
TEST_F(FFmpegAudioTest, SoundStartsWithoutTheSessionBusAndLeavesItsAddressAsItWas) {
    const std::string bin = dir.file("bin");
    ASSERT_EQ(0, mkdir(bin.c_str(), 0755));
    const std::string mark = dir.file("launched");
    std::ofstream(bin + "/dbus-launch") << "#!/bin/sh\ntouch '" << mark << "'\nexit 1\n";
    ASSERT_EQ(0, chmod((bin + "/dbus-launch").c_str(), 0755));
    setenv("PATH", (bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin")).c_str(), 1);
    setenv("DISPLAY", ":0", 0); // the D-Bus library starts a bus only for an X session
    for (const char* address : {static_cast<const char*>(nullptr), "unix:path=/nonexistent/bus"}) {
        SCOPED_TRACE(address ? address : "no address");
        if (address)
            setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(ksc::sdl2_init());
        EXPECT_FALSE(kstest::file_exists(mark));
        const char* after = getenv("DBUS_SESSION_BUS_ADDRESS");
        EXPECT_EQ(std::string(address ? address : "(unset)"), std::string(after ? after : "(unset)"));
        EXPECT_EQ(1, ksc::sdl2_terminate());
        EXPECT_FALSE(ksc::g_sdl2_initialized);
    }
}

// A sound device that never answers (here an ALSA file device on a pipe nobody reads, whose open
// waits for a reader) holds the block's thread: the stop gives up after its stated time with a log
// line, the close forgets the block, and the thread frees it once it gets free.
TEST_F(FFmpegAudioTest, ADeviceThatNeverOpensHoldsUpNeitherTheStopNorTheClose) {
    kstest::LogCapture log;
    signal(SIGPIPE, SIG_IGN);
    const std::string fifo = dir.file("sound.fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    kstest::use_alsa_default(dir.path(), "type file slave.pcm \"null\" file \"" + fifo + "\" format \"raw\"");
    const int id = open(kstest::kClipAV);
    ASSERT_EQ(1, plugin->audio_video_start_processing_thread(id, true, true));
    kstest::let_time_pass(200);

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, plugin->audio_video_stop_processing_thread(id));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(ksc::kStopWaitMs - 50));
    EXPECT_LT(waited, std::chrono::milliseconds(ksc::kStopWaitMs * 2));
    EXPECT_EQ(1, log.count("the processing thread did not stop within " + std::to_string(ksc::kStopWaitMs) +
                           " ms"));

    start = std::chrono::steady_clock::now();
    EXPECT_EQ(1, plugin->audio_video_close(id));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(ksc::kStopWaitMs * 2));
    EXPECT_EQ(0u, plugin->_get_num_ffmpeg_blocks());
    EXPECT_EQ(0, plugin->audio_video_close(id));

    // A reader lets the device open; what it writes is read away until the thread has ended.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::atomic<bool> done{false};
    std::thread drain([&] {
        char bytes[4096];
        while (!done) {
            if (read(reader, bytes, sizeof(bytes)) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    EXPECT_TRUE(wait_until(
        [&] { return log.contains("the processing thread ended after the block was closed"); }, 30000));
    done = true;
    drain.join();
    close(reader);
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
