// Scrambled archives written by the player's own writer, for the tests that read them back, and an
// engine with the player's archive key to read them.
#pragma once

#include "kestrun_archive.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "kstest.h"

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

// A started engine facade of the player's root element, the archive key built, and the player's
// settings, for the player's readers of demo files.
class PlayerArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        build_archive_key();
        ASSERT_EQ(1, app.init());
        ASSERT_EQ(1, app.core3d_start());
        app.set_xml_root_node_name("norrand");
    }
    void TearDown() override {
        app.core3d_set_main_scene_zip_buffer(nullptr, 0);
        app.core3d_stop();
        app.cleanup();
    }

    TempDir dir;
    ksl::AppEngine app;
    KSLAPP_Settings settings;
};

} // namespace kstest
