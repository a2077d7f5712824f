// Resident memory of the video plug-in, printed at intervals, in two runs:
// - "4k": a looping 3840x2160 H.264 clip played with nobody taking its frames (the worst case for
//   the decoded-frame pool), for `seconds` (default 10);
// - "churn": 16 small clips (H.264 with AAC sound, played without it) opened, started and closed
//   every 0.5 s, for `seconds` (default 120); "churn-sound" plays their sound too (on the default
//   sound device, which may be ALSA's null device: `pcm.!default { type null }` in ~/.asoundrc).
// The clips are made once by the `ffmpeg` program into `clips_dir` (default /tmp/kestrun_video_bench).
// Usage: video_memory_bench [4k|churn|churn-sound|both] [seconds] [clips_dir]
#include "ksc_simple_video_ffmpeg.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

namespace {

using Clock = std::chrono::steady_clock;

double resident_mb() {
    long pages = 0;
    long resident = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f) return 0.0;
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

int thread_count() {
    FILE* f = fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    int threads = 0;
    while (fgets(line, sizeof(line), f))
        if (strncmp(line, "Threads:", 8) == 0) threads = atoi(line + 8);
    fclose(f);
    return threads;
}

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The clip's path, made by ffmpeg when it is not there yet; empty on failure.
std::string make_clip(const std::string& dir, const char* name, const char* args) {
    const std::string path = dir + "/" + name;
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return path;
    const std::string part = dir + "/part_" + name;
    const std::string command = std::string("ffmpeg -nostdin -v error -y ") + args + " '" + part + "'";
    printf("making %s...\n", name);
    fflush(stdout);
    if (std::system(command.c_str()) != 0 || rename(part.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "ffmpeg could not make %s\n", path.c_str());
        return std::string();
    }
    return path;
}

void run_4k(ksc::SimpleVideoFFmpeg* plugin, const std::string& dir, double seconds) {
    const std::string clip =
        make_clip(dir, "uhd.mp4",
                  "-f lavfi -i testsrc2=size=3840x2160:rate=30:duration=2 -c:v libx264 -preset ultrafast "
                  "-pix_fmt yuv420p");
    if (clip.empty()) return;
    printf("4k: %.1f MB before the open\n", resident_mb());
    const int id = plugin->audio_video_open(clip.c_str(), true);
    if (!id) {
        fprintf(stderr, "4k: the clip does not open\n");
        return;
    }
    plugin->audio_video_start_processing_thread(id, true, false);
    const Clock::time_point start = Clock::now();
    double peak = 0.0;
    double next = 1.0;
    while (since(start) < seconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double mb = resident_mb();
        if (mb > peak) peak = mb;
        if (since(start) >= next) {
            printf("4k: %4.1f s  %7.1f MB  decoded %d\n", since(start), mb,
                   plugin->get_num_video_frames_decoded(id));
            fflush(stdout);
            next += 1.0;
        }
    }
    plugin->audio_video_close(id);
    printf("4k: peak %.1f MB, %.1f MB after the close\n", peak, resident_mb());
}

void run_churn(ksc::SimpleVideoFFmpeg* plugin, const std::string& dir, double seconds, bool sound) {
    const std::string clip =
        make_clip(dir, "churn.mp4",
                  "-f lavfi -i testsrc=size=320x240:rate=25:duration=2 -f lavfi -i "
                  "sine=frequency=440:sample_rate=44100:duration=2 -c:v libx264 -pix_fmt yuv420p -c:a aac");
    if (clip.empty()) return;
    const int kClips = 16;
    int ids[kClips];
    long opens = 0;
    const Clock::time_point start = Clock::now();
    double at_30 = 0.0;
    double next = 0.0;
    while (since(start) < seconds) {
        for (int& id : ids) {
            id = plugin->audio_video_open(clip.c_str(), true);
            if (id) plugin->audio_video_start_processing_thread(id, true, sound);
            ++opens;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int id : ids)
            if (id) plugin->audio_video_close(id);
        const double t = since(start);
        if (at_30 == 0.0 && t >= 30.0) at_30 = resident_mb();
        if (t >= next) {
            printf("churn: %5.1f s  %7.1f MB  %5ld opens  %d threads\n", t, resident_mb(), opens,
                   thread_count());
            fflush(stdout);
            next += 10.0;
        }
    }
    const double end = resident_mb();
    printf("churn: %ld opens, %.1f MB at the end", opens, end);
    if (at_30 > 0.0) printf(", %+.1f MB since 30 s", end - at_30);
    printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    const std::string which = argc > 1 ? argv[1] : "both";
    const double seconds = argc > 2 ? atof(argv[2]) : 0.0;
    const std::string dir = argc > 3 ? argv[3] : "/tmp/kestrun_video_bench";
    mkdir(dir.c_str(), 0700);
    av_log_set_level(AV_LOG_QUIET);
    ksc::SimpleVideoFFmpeg* plugin = new ksc::SimpleVideoFFmpeg();
    plugin->initialize();
    plugin->start();
    if (which == "4k" || which == "both") run_4k(plugin, dir, seconds > 0.0 ? seconds : 10.0);
    if (which == "churn" || which == "churn-sound" || which == "both")
        run_churn(plugin, dir, seconds > 0.0 ? seconds : 120.0, which == "churn-sound");
    plugin->stop();
    plugin->terminate();
    delete plugin;
    return 0;
}
