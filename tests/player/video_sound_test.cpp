// The sample demo video end to end: the real player plays the clip with its sound on a null ALSA
// device (one that never blocks) in a test HOME, without a D-Bus session, and ends cleanly.
#include "kstest.h"
#include "kstest_alsa.h"
#include "kstest_wait.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using kstest::ProgramRun;

class VideoSound : public kstest::PlayerProgramTest {
protected:
    void SetUp() override {
        for (const char* name : {"video.kslz", "video_clip.mp4"}) {
            std::ifstream in(std::string(KESTRUN_DEMOS_DIR "/") + name, std::ios::binary);
            ASSERT_TRUE(in.good()) << "the build makes " << name;
            std::ofstream(dir.file(name), std::ios::binary) << in.rdbuf();
        }
        ASSERT_EQ(0, symlink(KESTRUN_PLUGINS_DIR, dir.file("dylibs").c_str()));
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    // Points the player's HOME at an ALSA configuration whose default device is `pcm`.
    void use_sound_device(const std::string& pcm) { kstest::use_alsa_default(dir.path(), pcm); }

    ProgramRun play(int duration_ms) {
        return player.run(
            {"/demofile=\"video.kslz\"", "/benchmark_duration_ms=" + std::to_string(duration_ms)});
    }

    // The frame count of the run's statistics; -1 when the log has none.
    int frames_rendered() {
        const std::string log = log_text();
        const size_t at = log.find(" frames rendered during ");
        if (at == std::string::npos) return -1;
        const size_t start = log.rfind("- ", at);
        return start == std::string::npos ? -1 : std::atoi(log.c_str() + start + 2);
    }
};

// The sanitizer build's run of the sample: the TERMINATE script's stop and close come back, and the
// exit's leak check finds nothing, neither in the player nor in the libraries the plug-in brought.
// The user stops it once its sound plays: a stop made while the sound library still starts waits for
// that start, which under the thread checker on two busy cores takes longer than the stop waits.
TEST_F(VideoSound, TheSampleWithSoundOnANullDevicePlaysUntilStoppedAndExitsCleanly) {
    player.check_leaks_at_exit();
    use_sound_device("type null");
    ASSERT_TRUE(player.start({"/demofile=\"video.kslz\""}));
    const bool playing = kstest::wait_until(
        [&] { return log_text().find("[FFmpeg] SDL2 - format: ") != std::string::npos; }, 180000, 50);
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(180000);
    const std::string log = log_text();
    ASSERT_TRUE(playing) << log;
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("LeakSanitizer")) << r.err;
    EXPECT_NE(std::string::npos, log.find("video: playing a 320x240 clip of 4 s")) << log;
    EXPECT_EQ(std::string::npos, log.find("did not stop")) << log;
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
}

// Loading the video plug-in brings libraries that keep blocks for the process's life; they stay
// loaded, so even a script whose only call into the plug-in fails leaves the leak check clean.
TEST_F(VideoSound, AFailedOpenThroughThePlugInLeavesTheLeakCheckClean) {
    player.check_leaks_at_exit();
    const std::string folder = dir.file("failed_open");
    ASSERT_EQ(0, mkdir(folder.c_str(), 0755));
    std::ofstream(folder + "/main.xml")
        << "<norrand><window name=\"w\" title=\"failed open\" width=\"64\" height=\"48\"/>"
           "<script name=\"init\" run_mode=\"INIT\"><raw_data><![CDATA["
           "kz_utils.trace('open: ' .. kz_av.decoder_open('missing.mp4', "
           "0))]]></raw_data></script></norrand>";
    const std::string command =
        std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file("failed_open.kslz");
    ASSERT_EQ(0, system(command.c_str())) << command;
    const ProgramRun r = player.run({"/demofile=\"failed_open.kslz\"", "/benchmark_max_frames=3"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("LeakSanitizer")) << r.err;
    EXPECT_NE(std::string::npos, log_text().find("open: 0")) << log_text();
}

// Without a sound card the sample plays silent and says so once, in its log and (as a warning) on
// standard error; the sound library's own complaints go to the log alone.
TEST_F(VideoSound, WithoutASoundCardTheSamplePlaysSilentAndSaysSoOnce) {
    use_sound_device("type hw card 97");
    const ProgramRun r = play(1000);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("ALSA lib")) << r.err;
    const size_t told = r.err.find("[FFmpeg]");
    ASSERT_NE(std::string::npos, told) << r.err;
    EXPECT_EQ(r.err.find("[FFmpeg]"), r.err.find("[FFmpeg] audio/video block")) << r.err;
    EXPECT_EQ(std::string::npos, r.err.find("[FFmpeg]", told + 1)) << r.err;
    const std::string log = log_text();
    const size_t line = log.find("plays without sound");
    ASSERT_NE(std::string::npos, line) << log;
    EXPECT_EQ(std::string::npos, log.find("plays without sound", line + 1)) << log;
    EXPECT_NE(std::string::npos, log.find("[FFmpeg] ALSA lib ")) << log;
}

// Sound on a device that never blocks costs the render thread no more than a real device: the
// sample keeps at least half the frames it renders without sound (no such card: the clip plays
// silent).
TEST_F(VideoSound, WithSoundOnANullDeviceTheSampleKeepsAtLeastHalfItsFrameRate) {
    use_sound_device("type hw card 97");
    ProgramRun r = play(2000);
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_NE(std::string::npos, log_text().find("plays without sound")) << log_text();
    const int silent = frames_rendered();

    use_sound_device("type null");
    r = play(2000);
    ASSERT_EQ(0, r.status) << r.err;
    ASSERT_NE(std::string::npos, log_text().find("[FFmpeg] SDL2 - format: ")) << log_text();
    const int with_sound = frames_rendered();
    RecordProperty("frames_without_sound", silent);
    RecordProperty("frames_with_sound", with_sound);
    ASSERT_GT(silent, 0);
    EXPECT_GE(2 * with_sound, silent) << "with sound " << with_sound << " frames, without " << silent;
}

} // namespace
