// The sound device of the code under test: an ALSA configuration in a HOME of the test's own.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

namespace kstest {

// Points HOME at `dir` with an ALSA configuration whose default device is `pcm` (for example
// "type null", or a card that does not exist).
inline void use_alsa_default(const std::string& dir, const std::string& pcm) {
    std::ofstream(dir + "/.asoundrc") << "pcm.!default { " << pcm << " }\n";
    setenv("HOME", dir.c_str(), 1);
}

} // namespace kstest
