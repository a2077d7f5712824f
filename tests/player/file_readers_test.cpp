// The player's readers of outside files (the demo file and its probes, the version check, conf.xml,
// init0.xml, the packer's inputs) against files that are not what they say: each refuses at once and
// the file is named.
#include "kestrun_archive.h"
#include "kestrun_demo_file.h"
#include "kestrun_pack.h"
#include "kestrun_settings.h"
#include "kestrun_startup_files.h"

#include "ksl_app_engine.h"

#include "base/ksc_log.h"

#include "kstest.h"
#include "kstest_file_kinds.h"
#include "kstest_log.h"
#include "player_archive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Reader = kstest::FileReader;

class PlayerFileReaders : public kstest::PlayerArchiveTest {
protected:
    std::vector<Reader> readers() {
        // The start-up files' problems go to the log the test reads, as the start-up hands them to its error
        // log.
        const StartupErrorLog to_log = [](const char* text) { ksc::LogMgr::get()->trace_error(text); };
        const unsigned long long archive = KSLAPP_ARCHIVE_MAX_SIZE, startup = KSLAPP_STARTUP_FILE_MAX_SIZE;
        return {
            {"read_scrambled_archive", archive,
             [this](const char* p) {
                 unsigned n = 0;
                 return read_scrambled_archive(settings, p, &n) != nullptr;
             }},
            {"read_scrambled_archive_copy", archive,
             [](const char* p) {
                 std::vector<unsigned char> payload;
                 return read_scrambled_archive_copy(p, payload);
             }},
            {"load_demo_file", archive,
             [this](const char* p) { return load_demo_file(settings, app, p) == 1; }},
            {"is_loadable_demo_file", archive,
             [this](const char* p) { return is_loadable_demo_file(settings, app, p) == 1; }},
            // A scene that requires nothing may be loaded: only the answer's speed and message count.
            {"check_scene_version", archive,
             [this](const char* p) {
                 check_scene_version(app, p);
                 return false;
             }},
            {"load_conf", startup,
             [to_log](const char* p) {
                 KSLAPP_Settings s;
                 return StartupFiles::load_conf(s, p, to_log) == 1;
             }},
            {"load_init0", startup,
             [to_log](const char* p) {
                 KSLAPP_Settings s;
                 return StartupFiles::load_init0(s, p, to_log) == 1;
             }},
        };
    }
};

TEST_F(PlayerFileReaders, EveryReaderRefusesFilesThatAreNotWhatTheySayAtOnceAndNamesThem) {
    kstest::expect_every_reader_refuses(readers(), dir);
}

// The start-up files say which file they refused in their own words.
TEST_F(PlayerFileReaders, StartupFilesReportARefusalAsTheirOpenFailure) {
    kstest::SpecialFiles files(dir);
    for (const auto load : {&StartupFiles::load_conf, &StartupFiles::load_init0}) {
        std::vector<std::string> lines;
        KSLAPP_Settings s;
        const kstest::TimedCall call = kstest::call_within_a_second(files.fifo(), [&] {
            return load(s, files.fifo().c_str(), [&](const char* t) { lines.push_back(t); }) == 1;
        });
        ASSERT_TRUE(call.finished);
        EXPECT_FALSE(call.result);
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ("Configuration file - the file " + files.fifo() +
                      " is a FIFO, not a regular file: refused. Loading aborted.",
                  lines[0]);
    }
}

// The packer takes any regular file as a scene, but none larger than an archive may hold.
TEST_F(PlayerFileReaders, ThePackerRefusesAnOversizedSceneBeforeReadingIt) {
    kstest::SpecialFiles files(dir);
    for (const kstest::SpecialFile& file : files.for_cap(KSLAPP_ARCHIVE_MAX_SIZE)) {
        if (!file.regular) continue; // those are told apart by their type before any read
        kstest::LogCapture log;
        std::vector<KSLAPP_ArchiveMember> members;
        std::string error;
        const kstest::TimedCall call = kstest::call_within_a_second(
            files.fifo(), [&] { return collect_demo_members(file.path, members, error); });
        ASSERT_TRUE(call.finished) << file.label;
        EXPECT_FALSE(call.result) << file.label;
        EXPECT_TRUE(log.contains(file.path + " " + file.message)) << file.label;
        EXPECT_EQ("cannot read " + file.path, error);
    }
}

} // namespace
