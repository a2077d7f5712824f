// The sound device of the code under test: an ALSA configuration in a HOME of the test's own.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace kstest {

// Points HOME at `dir` with an ALSA configuration whose default device is `pcm` (for example
// "type null", or a card that does not exist; "null" names a null device). The configuration is the
// whole of it, the machine's left out: the machine's adds the devices of sound servers, whose scans
// (a thread of the sound library makes one every few seconds) load and unload their libraries; under
// the thread checker each unload costs seconds, and starting and stopping the sound took longer than
// a clip's stop may wait.
inline void use_alsa_default(const std::string& dir, const std::string& pcm) {
    const std::string config = dir + "/.asoundrc";
    std::ofstream(config) << "pcm.null { type null }\npcm.!default { " << pcm << " }\n";
    setenv("HOME", dir.c_str(), 1);
    setenv("ALSA_CONFIG_PATH", config.c_str(), 1);
}

} // namespace kstest
