// Media clips for the video tests, made by the ffmpeg command line from its own test sources
// (testsrc pictures, sine tones) into a directory of the test. Needs KSTEST_FFMPEG_PROGRAM.
#pragma once

#include "kstest_alsa.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace kstest {

struct ClipSpec {
    const char* name;
    const char* args; // the ffmpeg arguments between the program and the output file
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

// The clip's path in `dir`, made when it is not there yet; empty when ffmpeg failed. Tests running
// side by side may share `dir`: a clip appears under its name only once it is complete.
inline std::string make_clip(const std::string& dir, const ClipSpec& clip) {
    const std::string path = dir + "/" + clip.name;
    if (std::ifstream(path).good()) return path;
    const std::string part = dir + "/part" + std::to_string(getpid()) + "_" + clip.name;
    const std::string command =
        std::string(KSTEST_FFMPEG_PROGRAM) + " -nostdin -v error -y " + clip.args + " '" + part + "'";
    // Said in full when it fails, with how the command ended (an exit code, or the signal that ended
    // it): ffmpeg says nothing of a failure that is not its own.
    const int status = std::system(command.c_str());
    if (status != 0) {
        fprintf(stderr, "make_clip: \"%s\" %s %d\n", command.c_str(),
                status == -1          ? "could not start, errno"
                : WIFSIGNALED(status) ? "ended by signal"
                                      : "exited with",
                status == -1          ? errno
                : WIFSIGNALED(status) ? WTERMSIG(status)
                                      : WEXITSTATUS(status));
        unlink(part.c_str());
        return std::string();
    }
    if (std::rename(part.c_str(), path.c_str()) != 0) {
        fprintf(stderr, "make_clip: %s not renamed to %s: errno %d\n", part.c_str(), path.c_str(), errno);
        return std::string();
    }
    return path;
}

} // namespace kstest
