// Media clips for the video tests, made by the ffmpeg command line from its own test sources
// (testsrc pictures, sine tones) into a directory of the build. Every clip a test plays is in
// test_clips(): the clip fixture (tests/fixtures/make_test_clips.cpp) makes them all once before the
// tests that play them, so no test's verdict hangs on whether a tool could be started just then.
// Needs KSTEST_FFMPEG_PROGRAM.
#pragma once

#include "kstest_alsa.h"
#include "kstest_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace kstest {

struct ClipSpec {
    std::string name;
    std::string args; // the ffmpeg arguments between the program and the output file
};

// 64x48 at 25 frames a second for 2 s, with a stereo 44.1 kHz tone.
inline const ClipSpec kClipAV = {
    "av.mp4", "-f lavfi -i testsrc=size=64x48:rate=25:duration=2 -f lavfi -i "
              "sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:v mpeg4 -c:a aac -shortest"};
// An odd size, video only.
inline const ClipSpec kClipOdd = {"odd.avi", "-f lavfi -i testsrc=size=65x49:rate=25:duration=1 -c:v mpeg4"};
// Ten frames, video only: loops quickly.
inline const ClipSpec kClipShort = {"short.avi",
                                    "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.4 -c:v mpeg4"};
inline const ClipSpec kClipStereo = {
    "stereo.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 2 -c:a pcm_s16le"};
inline const ClipSpec kClipMono = {
    "mono.wav", "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=1 -ac 1 -c:a pcm_s16le"};

inline const char* const kH264 = "-c:v libx264 -pix_fmt yuv420p";

// A clip whose frame N has a left half of gray 20 + 13 (N mod 16) and a right half of gray
// 20 + 13 floor(N / 16) (limited range): frames 0 to 255 read back exactly after lossy coding. With
// `sound`, a stereo tone of the same length plays along.
struct NumberedClip {
    NumberedClip(const std::string& name, double fps, double seconds, const std::string& coding,
                 bool sound = false) {
        clip.name = name;
        char rate[32];
        snprintf(rate, sizeof(rate), "%g", fps);
        clip.args = "-f lavfi -i color=c=black:size=64x48:rate=" + std::string(rate) +
                    ":duration=" + std::to_string(seconds) +
                    ",format=yuv420p,geq=lum='if(lt(X\\,W/2)\\,20+13*mod(N\\,16)\\,20+13*floor(N/16))'"
                    ":cb=128:cr=128 ";
        if (sound)
            clip.args +=
                "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) +
                " -ac 2 -c:a aac ";
        clip.args += coding;
    }
    const ClipSpec& spec() const { return clip; }
    ClipSpec clip;
};

// Every clip the tests play.
inline const std::vector<ClipSpec>& test_clips() {
    static const std::vector<ClipSpec> clips = [] {
        std::vector<ClipSpec> c = {kClipAV, kClipOdd, kClipShort, kClipStereo, kClipMono};
        // The plug-in's codec tests.
        c.push_back({"theora16.ogv", "-f lavfi -i testsrc=size=16x16:rate=25:duration=1 -c:v libtheora"});
        c.push_back({"theora16_sound.ogv",
                     "-f lavfi -i testsrc=size=16x16:rate=25:duration=1 -f lavfi -i "
                     "sine=frequency=440:sample_rate=44100:duration=1 -c:v libtheora -c:a flac"});
        c.push_back({"pcm_video.avi",
                     "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -f lavfi -i "
                     "sine=frequency=440:sample_rate=44100:duration=1 -c:v mpeg4 -c:a pcm_s16le"});
        c.push_back({"theora64.ogv", "-f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v libtheora"});
        c.push_back({"hd.mp4", "-f lavfi -i testsrc=size=1920x1080:rate=50:duration=0.8 -c:v libx264 "
                               "-preset ultrafast -pix_fmt yuv420p"});
        // The timing tests' numbered clips.
        for (int fps : {2, 5, 10, 30, 60})
            c.push_back(NumberedClip("numbered_" + std::to_string(fps) + ".mp4", fps, 4.0, kH264).spec());
        for (int fps : {25, 5})
            c.push_back(NumberedClip("loop_" + std::to_string(fps) + "_1.mp4", fps, 1.0 / fps, kH264).spec());
        c.push_back(NumberedClip("loop_5_2.mp4", 5, 2.0 / 5, kH264).spec());
        c.push_back(
            NumberedClip("keys_every_frame.mp4", 10, 10.0, "-c:v libx264 -pix_fmt yuv420p -g 1").spec());
        c.push_back(
            NumberedClip("keys_every_second.mp4", 10, 10.0, "-c:v libx264 -pix_fmt yuv420p -g 10").spec());
        c.push_back(
            NumberedClip("keys_at_0.mp4", 10, 10.0, "-c:v libx264 -pix_fmt yuv420p -g 1000 -sc_threshold 0")
                .spec());
        for (bool sound : {false, true}) {
            const std::string with = sound ? "_sound" : "";
            c.push_back(NumberedClip("numbered_60" + with + ".mp4", 60, 4.0, kH264, sound).spec());
            c.push_back(NumberedClip("numbered_slow20_1" + with + ".mp4", 1, 20.0, kH264, sound).spec());
            c.push_back(NumberedClip("numbered_slow20_half" + with + ".mp4", 0.5, 20.0, kH264, sound).spec());
            c.push_back(NumberedClip("loop_pass_200ms" + with + ".mp4", 25, 0.2, kH264, sound).spec());
        }
        c.push_back(NumberedClip("numbered_10_long.mp4", 10, 25.0, kH264).spec());
        c.push_back(NumberedClip("numbered_25_days.mp4", 25, 8.0, kH264).spec());
        return c;
    }();
    return clips;
}

// Makes the clip in `dir` unless it is there. Tests running side by side may share `dir`: a clip
// appears under its name only once it is complete. False, with why in `failure`, when ffmpeg could
// not make it.
inline bool write_clip(const std::string& dir, const ClipSpec& clip, std::string* failure) {
    const std::string path = dir + "/" + clip.name;
    if (std::ifstream(path).good()) return true;
    const std::string part = dir + "/part" + std::to_string(getpid()) + "_" + clip.name;
    const std::string command =
        std::string(KSTEST_FFMPEG_PROGRAM) + " -nostdin -v error -y " + clip.args + " '" + part + "'";
    // Said in full when it fails, with how the command ended: ffmpeg says nothing of a failure that is
    // not its own.
    int start_errno = 0;
    const int status = run_command(command, &start_errno);
    if (status != 0) {
        *failure = "\"" + command + "\" " + command_status_text(status, start_errno);
        unlink(part.c_str());
        return false;
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        *failure = part + " not renamed to " + path + ": " + strerror(errno);
        return false;
    }
    return true;
}

// The path of the clip in `dir`, made when it is not there yet (the clip fixture made it unless the
// test program runs alone); empty, with why on standard error, when it could not be made or is not
// one of test_clips() as it stands there.
inline std::string make_clip(const std::string& dir, const ClipSpec& clip) {
    bool listed = false;
    for (const ClipSpec& c : test_clips())
        listed = listed || (c.name == clip.name && c.args == clip.args);
    if (!listed) {
        fprintf(stderr, "make_clip: %s is not in kstest::test_clips() with these arguments: %s\n",
                clip.name.c_str(), clip.args.c_str());
        return std::string();
    }
    std::string failure;
    if (!write_clip(dir, clip, &failure)) {
        fprintf(stderr, "make_clip: %s\n", failure.c_str());
        return std::string();
    }
    return dir + "/" + clip.name;
}

} // namespace kstest
