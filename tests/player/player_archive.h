// Scrambled archives written by the player's own writer, for the tests that read them back.
#pragma once

#include "kestrun_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace kstest {

// Writes the members, as a zip enciphered with the current archive key, to `path`; returns the path.
inline std::string
write_archive(const std::string& path,
              const std::vector<std::pair<std::string, std::vector<unsigned char>>>& members) {
    std::vector<KSLAPP_ArchiveMember> list;
    for (const auto& m : members)
        list.push_back({m.first, m.second});
    std::vector<unsigned char> zip;
    std::string error;
    EXPECT_TRUE(build_zip_archive(list, zip, error)) << error;
    EXPECT_TRUE(write_scrambled_archive(path.c_str(), zip, error)) << error;
    return path;
}

} // namespace kstest
