// The sample demo video end to end: the real player plays the clip with its sound on a null ALSA
// device (one that never blocks) in a test HOME, without a D-Bus session, and ends cleanly.
#include "kstest.h"
#include "kstest_command.h"
#include "kstest_alsa.h"
#include "kstest_wait.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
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
    ASSERT_EQ(0, kstest::run_command(command)) << command;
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

// The processor seconds and the age in seconds of the program's thread whose name starts with
// `name`; false when it has none.
bool thread_cpu_and_age(pid_t pid, const std::string& name, double* cpu, double* age) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string task = tasks + "/" + entry->d_name;
        if (kstest::read_file(task + "/comm").compare(0, name.size(), name) != 0) continue;
        const std::string stat = kstest::read_file(task + "/stat");
        const size_t name_end = stat.rfind(')');
        if (name_end == std::string::npos) continue;
        // After the name: the state, then user and system time 12th and 13th, the start 20th (ticks).
        std::istringstream fields(stat.substr(name_end + 1));
        std::vector<std::string> f;
        for (std::string field; fields >> field && f.size() < 20;)
            f.push_back(field);
        std::istringstream uptime_text(kstest::read_file("/proc/uptime"));
        double uptime = 0.0;
        if (f.size() < 20 || !(uptime_text >> uptime)) continue;
        const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
        *cpu = (std::stod(f[11]) + std::stod(f[12])) / tick;
        *age = uptime - std::stod(f[19]) / tick;
        found = true;
        break;
    }
    closedir(dir);
    return found;
}

// Sound on a device that never blocks costs no more than a real device: SDL's device thread, which a
// null device never holds up, spends a small part of its life working (it would otherwise take a
// core of its own, and the frames with it). Its processor time against its age, not frames in the
// run's seconds, which any other program on the machine would decide; read from the end of its first
// second, which opens the device and fills its buffers, over the seconds of sound after it, so that
// neither that start nor a reading's tick decides the share.
TEST_F(VideoSound, WithSoundOnANullDeviceTheDeviceThreadWorksASmallPartOfItsTime) {
    use_sound_device("type null");
    ASSERT_TRUE(player.start({"/demofile=\"video.kslz\"", "/benchmark_duration_ms=6000"}));
    // The last reading before the thread ends; none when the program ends without one.
    const std::string program_stat = "/proc/" + std::to_string(player.pid()) + "/stat";
    auto program_ended = [&] {
        const std::string stat = kstest::read_file(program_stat);
        const size_t name_end = stat.rfind(')');
        return name_end == std::string::npos || stat.compare(name_end, 3, ") Z") == 0;
    };
    double first_cpu = -1.0, first_age = 0.0, cpu = -1.0, age = 0.0;
    kstest::wait_until(
        [&] {
            double c = 0.0, a = 0.0;
            if (!thread_cpu_and_age(player.pid(), "SDLAudioP", &c, &a)) return cpu >= 0.0 || program_ended();
            if (first_cpu < 0.0 && a >= 1.0) {
                first_cpu = c;
                first_age = a;
            }
            cpu = c;
            age = a;
            return false;
        },
        180000, 20);
    const ProgramRun r = player.finish(180000);
    const std::string log = log_text();
    EXPECT_EQ(0, r.status) << r.err;
    ASSERT_NE(std::string::npos, log.find("[FFmpeg] SDL2 - format: ")) << log;
    RecordProperty("device_thread_cpu_ms", std::to_string(1000.0 * (cpu - first_cpu)));
    RecordProperty("device_thread_window_ms", std::to_string(1000.0 * (age - first_age)));
    ASSERT_GE(cpu, 0.0) << "no SDL device thread seen";
    ASSERT_GE(first_cpu, 0.0) << "the device thread lived " << age << " s";
    ASSERT_GT(age - first_age, 2.0) << "the device thread lived " << age << " s";
    EXPECT_LE(cpu - first_cpu, 0.15 * (age - first_age))
        << "after its first second the device thread worked " << cpu - first_cpu << " s of its "
        << age - first_age << " s (" << cpu << " s of " << age << " s in all)";
}

} // namespace
