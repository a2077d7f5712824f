// How script threads end with their window in the real player: a worker window that starts worker
// windows, a database read by threads while another steps it, and a window's end while a worker
// sleeps, queries or loops: the end comes soon, what it stops is no error, what failed is.
#include "kstest.h"
#include "kstest_run.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

using kstest::count_of;
using kstest::ProgramRun;

std::string ends_script(const std::string& name, const std::string& mode, const std::string& lua) {
    return "<script name=\"" + name + "\" run_mode=\"" + mode + "\" layer=\"1\"><raw_data><![CDATA[" + lua +
           "]]></raw_data></script>";
}

std::string ends_scene(const std::string& scripts) {
    return "<norrand><window name=\"w0\" title=\"ends\" width=\"64\" height=\"48\" layer=\"1\"/>" + scripts +
           "</norrand>";
}

class ScriptThreadEnds : public kstest::PlayerProgramTest {
protected:
    // Plays the scene as a benchmark of `benchmark_ms`; waits at most `limit_ms` for its end.
    ProgramRun play(const std::string& scene, int benchmark_ms, int limit_ms = 120000) {
        const std::string demo = kstest::pack_demo_folder(dir, "ends", {{"main.xml", scene}});
        if (!player.start({"/demofile=\"" + demo + "\"", "/demofile_abs_path=1",
                           "/benchmark_duration_ms=" + std::to_string(benchmark_ms)}))
            return ProgramRun();
        return player.finish(limit_ms);
    }

    // Whether the log holds `text`; false also once the player reported a fault on standard error.
    bool wait_for_log(const std::string& text, int timeout_ms) {
        return wait_while_playing(
                   [&] {
                       return log_text().find(text) != std::string::npos ||
                              kstest::read_file(dir.file("stderr.txt")).find("Sanitizer") !=
                                  std::string::npos;
                   },
                   timeout_ms) &&
               log_text().find(text) != std::string::npos;
    }

    // The log holds no script error: neither a stop taken for one nor a script's own.
    void expect_no_script_error() {
        const std::string log = log_text();
        EXPECT_EQ(std::string::npos, log.find("RUNTIME ERROR")) << log;
        EXPECT_EQ(std::string::npos, log.find("error object is")) << log;
    }
};

// Each link of the chain starts the next with a worker window of its own and ends at once, so that
// a link's window ends while its child makes a context that shares it; a new chain starts every ten frames.
TEST_F(ScriptThreadEnds, AChainOfWorkersEachWithAWorkerWindowEndsWithItsLinks) {
    const std::string scene =
        ends_scene(ends_script("init", "INIT", "kz_utils.shared_variable_create('links')") +
                   ends_script("frame", "FRAME",
                               "frames = (frames or 0) + 1\n"
                               "if frames % 10 == 1 then kz_utils.exe_script_v2('link', 1, 1) end") +
                   ends_script("link", "ZOMBIE",
                               "local n = kz_utils.shared_variable_get_value_4i('links') + 1\n"
                               "kz_utils.shared_variable_set_value_4i('links', n, 0, 0, 0)\n"
                               "print('link ran')\n"
                               "if n < 100000 then kz_utils.exe_script_v2('link', 1, 1) end"));
    const std::string demo = kstest::pack_demo_folder(dir, "ends", {{"main.xml", scene}});
    ASSERT_TRUE(player.start(
        {"/demofile=\"" + demo + "\"", "/demofile_abs_path=1", "/benchmark_duration_ms=600000"}));
    // Played until several chains ran, then closed while others start.
    ASSERT_TRUE(wait_while_playing([&] { return count_of(log_text(), "link ran") >= 5; }, 240000))
        << log_text() << player.finish(1000).err;
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(60000);
    kstest::expect_clean(r);
    EXPECT_EQ(0, r.signal);
    const std::string log = log_text();
    EXPECT_GE(count_of(log, "link ran"), 5) << log;
    EXPECT_NE(std::string::npos, log.find("Exit from Kestrun Player.")) << log;
    expect_no_script_error();
}

// A reader of the current row's blob that counts the reads of no whole value, and says when it is done.
std::string blob_reader(const std::string& name) {
    return ends_script(
        name, "ZOMBIE",
        "local db = kz_utils.shared_variable_get_value_4i('db')\n"
        "while kz_utils.shared_variable_get_value_4i('stepping') == 0 do kz_utils.thread_sleep(1) end\n"
        "local wrong, whole, tries = 0, 0, 0\n"
        "while whole < 50 and tries < 200000 do\n"
        "  tries = tries + 1\n"
        "  local s = kz_sqlite3.db_column_blob_to_string(db, 0)\n"
        "  if #s == 4194304 or #s == 8 then whole = whole + 1\n"
        "  elseif #s ~= 0 then wrong = wrong + 1 end\n"
        "end\n"
        "print(string.format('reader done, wrong: %d, read: %s', wrong, whole > 0 and 'yes' or "
        "'no'))\n"
        "kz_utils.shared_variable_set_value_4i('" +
            name + "', 1, 0, 0, 0)");
}

// One worker steps rows of 4 MiB and of 8 bytes over and over while two read the current row's blob:
// each read is a whole value of the one row or of the other (or none between two passes).
TEST_F(ScriptThreadEnds, BlobsReadOnTwoThreadsWhileAThirdStepsTheRowsAreWhole) {
    const std::string scene = ends_scene(
        ends_script("init", "INIT",
                    "local db, rc = kz_sqlite3.db_open(':memory:')\n"
                    "kz_sqlite3.db_exec(db, 'CREATE TABLE t (b BLOB)')\n"
                    "for i = 1, 4 do\n"
                    "  kz_sqlite3.db_prepare(db, 'INSERT INTO t VALUES (?)')\n"
                    "  kz_sqlite3.db_bind_blob_from_string(db, 1, string.rep(i % 2 == 1 and 'a' or 'b',"
                    "    i % 2 == 1 and 4194304 or 8))\n"
                    "  kz_sqlite3.db_step(db)\n"
                    "  kz_sqlite3.db_finalize(db)\n"
                    "end\n"
                    "for _, name in ipairs({'db', 'stepping', 'reader1', 'reader2'}) do\n"
                    "  kz_utils.shared_variable_create(name)\n"
                    "end\n"
                    "kz_utils.shared_variable_set_value_4i('db', db, 0, 0, 0)\n"
                    "kz_utils.exe_script_v2('stepper', 1, 0)\n"
                    "kz_utils.exe_script_v2('reader1', 1, 0)\n"
                    "kz_utils.exe_script_v2('reader2', 1, 0)") +
        ends_script("stepper", "ZOMBIE",
                    "local db = kz_utils.shared_variable_get_value_4i('db')\n"
                    "local function done(name) return kz_utils.shared_variable_get_value_4i(name) == 1 end\n"
                    "kz_utils.shared_variable_set_value_4i('stepping', 1, 0, 0, 0)\n"
                    "while not (done('reader1') and done('reader2')) do\n"
                    "  kz_sqlite3.db_prepare(db, 'SELECT b FROM t')\n"
                    "  while kz_sqlite3.db_step(db) == 100 do kz_utils.thread_sleep(1) end\n"
                    "end\n"
                    "print('stepper done')") +
        blob_reader("reader1") + blob_reader("reader2"));
    const std::string demo = kstest::pack_demo_folder(dir, "ends", {{"main.xml", scene}});
    ASSERT_TRUE(player.start({"/demofile=\"" + demo + "\"", "/demofile_abs_path=1"}));
    ASSERT_TRUE(wait_for_log("stepper done", 240000)) << log_text() << player.finish(1000).err;
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const ProgramRun r = player.finish(60000);
    kstest::expect_clean(r);
    EXPECT_EQ(0, r.signal);
    const std::string log = log_text();
    EXPECT_EQ(2, count_of(log, "reader done, wrong: 0, read: yes")) << log;
    expect_no_script_error();
}

// A worker inside a call that takes a minute when its window's end comes: the sleep is cut short,
// the query interrupted, the loop stopped; the stop is told as such, and the run is good.
struct BusyWorker {
    const char* name;
    const char* lua; // prints "busy" before the long call
    int worker_window;
};

void PrintTo(const BusyWorker& busy, std::ostream* out) {
    *out << busy.name;
}

class ScriptThreadEndsBusy : public ScriptThreadEnds, public ::testing::WithParamInterface<BusyWorker> {};

TEST_P(ScriptThreadEndsBusy, AWindowsEndStopsAWorkerInsideALongCallWithinSeconds) {
    const BusyWorker& busy = GetParam();
    const std::string scene = ends_scene(
        ends_script("init", "INIT",
                    "kz_utils.exe_script_v2('busy', 1, " + std::to_string(busy.worker_window) + ")") +
        ends_script("busy", "ZOMBIE", busy.lua));
    const std::string demo = kstest::pack_demo_folder(dir, "ends", {{"main.xml", scene}});
    // Played until closed: the end begins when the worker is inside its call.
    ASSERT_TRUE(player.start({"/demofile=\"" + demo + "\"", "/demofile_abs_path=1"}));
    ASSERT_TRUE(wait_for_log("busy\n", 120000)) << log_text() << player.finish(1000).err;
    ASSERT_TRUE(player.send_signal(SIGTERM));
    const auto asked = std::chrono::steady_clock::now();
    // A run that waited for the call would take a minute: it is ended long before that.
    const ProgramRun r = player.finish(30000);
    const auto took = std::chrono::steady_clock::now() - asked;
    ASSERT_FALSE(r.killed_at_limit) << r.err;
    EXPECT_LT(took, std::chrono::seconds(5)) << log_text();
    kstest::expect_clean(r);
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("Script thread (busy) stopped: its window w0 ends.")) << log;
    EXPECT_EQ(std::string::npos, log.find("call returned")) << log;
    expect_no_script_error();
}

const char* const kSleep = "print('busy')\nkz_utils.thread_sleep(60000)\nprint('call returned')";
const char* const kQuery = "local db, rc = kz_sqlite3.db_open(':memory:')\n"
                           "print('busy')\n"
                           "kz_sqlite3.db_exec(db, 'WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                           "FROM c WHERE x < 4000000000) SELECT count(*) FROM c')\n"
                           "print('call returned')";
const char* const kLoop = "print('busy')\nlocal x = 0\nwhile true do x = x + 1 end";

INSTANTIATE_TEST_SUITE_P(Calls, ScriptThreadEndsBusy,
                         ::testing::Values(BusyWorker{"Sleep", kSleep, 0},
                                           BusyWorker{"SleepInAWorkerWindow", kSleep, 1},
                                           BusyWorker{"Query", kQuery, 0}, BusyWorker{"Loop", kLoop, 1}),
                         [](const ::testing::TestParamInfo<BusyWorker>& info) { return info.param.name; });

// A worker's runtime error fails the benchmark as a window's failed script does, whichever thread ran
// it. The run is ended once the error is logged: the window's end waits for the thread, which counts
// it.
TEST_F(ScriptThreadEnds, AWorkersRuntimeErrorEndsTheBenchmarkWithTheDemoErrorsStatus) {
    for (const int worker_window : {0, 1}) {
        const std::string scene = ends_scene(
            ends_script("init", "INIT",
                        "kz_utils.exe_script_v2('bad', 1, " + std::to_string(worker_window) + ")") +
            ends_script("bad", "ZOMBIE", "local t = nil\nprint('bad runs')\nreturn t.field"));
        const std::string demo = kstest::pack_demo_folder(dir, "ends", {{"main.xml", scene}});
        unlink(dir.file("_kestrun_log.txt").c_str()); // the run before's
        ASSERT_TRUE(player.start(
            {"/demofile=\"" + demo + "\"", "/demofile_abs_path=1", "/benchmark_duration_ms=600000"}));
        ASSERT_TRUE(wait_for_log("RUNTIME ERROR", 120000)) << log_text() << player.finish(1000).err;
        ASSERT_TRUE(player.send_signal(SIGTERM));
        const ProgramRun r = player.finish(60000);
        EXPECT_EQ(3, r.status) << "worker window " << worker_window << "\n" << r.err;
        EXPECT_NE(std::string::npos, log_text().find("bad runs")) << log_text();
    }
}

// A script name no script has runs nothing and is said, whether in a thread or at once.
TEST_F(ScriptThreadEnds, AScriptNameNoScriptHasIsTold) {
    const std::string scene = ends_scene(ends_script("init", "INIT",
                                                     "kz_utils.exe_script_v2('no_such_script', 1, 0)\n"
                                                     "kz_utils.exe_script_v2('no_such_script', 0, 0)\n"
                                                     "print('init went on')"));
    const ProgramRun r = play(scene, 500);
    EXPECT_EQ(0, r.status) << r.err;
    const std::string log = log_text();
    EXPECT_NE(std::string::npos, log.find("init went on")) << log;
    EXPECT_EQ(2, count_of(log, "Script no_such_script not run: no script of the scene has this name."))
        << log;
}

} // namespace
