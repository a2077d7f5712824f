/*
 * Drives the SQLite wrapper against databases in a temporary directory or in memory, and checks
 * return codes, stored values and log messages. Opening a database yields an int id, and an id has
 * one current statement, so the usual order is open, prepare, bind, step, read columns, finalize,
 * close. The fixture restarts the log for each test, gathers its messages in a vector and closes
 * the recorded ids at the end. The later tests use the wrapper from several threads, first with
 * separate databases and then with one id shared by two threads.
 */
#include "base/ksc_log.h"
#include "base/ksc_thread_stop.h"
#include "periphery/ksc_utils_sqlite.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <atomic>
#include <chrono>
#include <vector>

namespace db = ksc::sqlite3db;

namespace {

// SQLite's own result codes as plain numbers: SQLITE_OK, SQLITE_ERROR, SQLITE_ROW and SQLITE_DONE.
// The wrapper also answers 1 for an id it does not know.
const int kOk = 0, kError = 1, kRow = 100, kDone = 101;
// SQLITE_INTERRUPT, the result of a query that was stopped from outside before it finished.
const int kInterrupt = 9;

// Collects the messages of the default log while a test runs.
class UtilsSqlite : public testing::Test {
protected:
    // Stopping first gives start a known state even if a log is already running. If the ASSERT
    // below fails, gtest skips the test body but still calls TearDown.
    void SetUp() override {
        ksc::LogMgr::get()->stop();
        ASSERT_TRUE(ksc::LogMgr::get()->start(nullptr, true));
        // The address of the vector travels as the user pointer and comes back as the second
        // argument of record, which is static and so has no this.
        log()->set_trace_callback(&UtilsSqlite::record, &messages);
    }

    void TearDown() override {
        // Connections are closed while the log and the fixture's members are still alive. After a
        // failed open_db the list also holds -1.
        for (int id : opened)
            db::close(id); // ids already closed by the test answer 1 and do nothing
        ksc::LogMgr::get()->stop();
    }

    // push_back builds a std::string from the text, so the stored message does not depend on how
    // long the logger keeps its own buffer.
    static void record(const char* text, void* user) {
        static_cast<std::vector<std::string>*>(user)->push_back(text);
    }

    ksc::Log* log() { return ksc::LogMgr::get()->get_default_log(); }

    // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. A
    // failed open leaves id at -1, and the caller's next ASSERT on that id is what ends the test.
    int open_db(const std::string& name) {
        int id = -1;
        EXPECT_EQ(db::open_v1(dir.file(name).c_str(), &id), kOk);
        opened.push_back(id);
        return id;
    }

    // Matches by substring and keeps the order of arrival, so callers can compare a whole sequence
    // or demand a size of exactly 1.
    std::vector<std::string> messages_containing(const std::string& part) const {
        std::vector<std::string> found;
        for (const std::string& m : messages)
            if (m.find(part) != std::string::npos) found.push_back(m);
        return found;
    }

    // Declared first and therefore destroyed last, after TearDown has closed the databases that
    // live in it.
    kstest::TempDir dir;
    std::vector<std::string> messages;
    // Ids for TearDown to close. A test that calls open_v1 or open_v2 directly has to add its id
    // here or close it itself.
    std::vector<int> opened;
};

} // namespace

// Sends two rows through the full cycle, one bound from caller memory and one from buffers of
// alloc_blob. The doubles 2.5 and -0.125 are exact in binary, so comparing them with == is valid,
// and the blobs contain zero bytes that string handling would cut at.
TEST_F(UtilsSqlite, BindsStepsAndReadsRowsBack) {
    int id = open_db("a.db");
    ASSERT_EQ(db::exec(id, "CREATE TABLE t (name TEXT, n INTEGER, x REAL, data BLOB)"), kOk);

    ASSERT_EQ(db::prepare(id, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)"), kOk);
    // Caller memory is copied at bind time: overwriting it before the step changes nothing.
    char name[16];
    snprintf(name, sizeof(name), "first");
    unsigned char bytes[5] = {1, 0, 2, 0, 3};
    ASSERT_TRUE(db::bind_text(id, 1, name));
    ASSERT_TRUE(db::bind_int(id, 2, -42));
    ASSERT_TRUE(db::bind_double(id, 3, 2.5));
    ASSERT_TRUE(db::bind_blob(id, 4, bytes, 5));
    memset(name, 'X', sizeof(name) - 1);
    memset(bytes, 0xEE, sizeof(bytes));
    EXPECT_EQ(db::step(id), kDone);
    // The table declares no primary key, so SQLite numbers the rows itself, starting at 1 in an
    // empty table.
    EXPECT_EQ(db::get_last_insert_rowid(id), 1);
    EXPECT_EQ(db::finalize(id), kOk);

    // The database's own buffers are bound in place.
    ASSERT_EQ(db::prepare(id, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)"), kOk);
    unsigned char* text = db::alloc_blob(id, 8);
    unsigned char* blob = db::alloc_blob(id, 3);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(blob, nullptr);
    // Seven bytes are the six letters and their terminator, so this text ends before its 8-byte
    // buffer does.
    memcpy(text, "second", 7);
    memcpy(blob, "\x7F\x00\x80", 3);
    ASSERT_TRUE(db::bind_text(id, 1, reinterpret_cast<char*>(text)));
    ASSERT_TRUE(db::bind_int(id, 2, 7));
    ASSERT_TRUE(db::bind_double(id, 3, -0.125));
    ASSERT_TRUE(db::bind_blob(id, 4, blob, 3));
    EXPECT_EQ(db::step(id), kDone);
    EXPECT_EQ(db::get_last_insert_rowid(id), 2);
    EXPECT_EQ(db::finalize(id), kOk);
    // Comes after finalize because the statement refers to these buffers for as long as it exists.
    db::free_all_blobs(id);
    db::free_all_blobs(id); // a second call finds nothing to release

    ASSERT_EQ(db::prepare(id, "SELECT name, n, x, data FROM t ORDER BY rowid"), kOk);
    EXPECT_EQ(db::get_column_count(id), 4);
    const struct {
        const char* name;
        int n;
        double x;
        std::vector<unsigned char> data;
    } rows[] = {{"first", -42, 2.5, {1, 0, 2, 0, 3}}, {"second", 7, -0.125, {0x7F, 0x00, 0x80}}};
    for (const auto& row : rows) {
        ASSERT_EQ(db::step(id), kRow) << row.name;
        // SQLite's column type codes: 3 is text, 1 integer, 2 float and 4 blob. Later tests also
        // meet 5, which is NULL.
        const int types[] = {3, 1, 2, 4};
        for (int col = 0; col < 4; ++col)
            EXPECT_EQ(db::get_column_type(id, col), types[col]) << row.name << " column " << col;
        char column[128];
        ASSERT_TRUE(db::get_column_name(id, 2, column));
        EXPECT_STREQ(column, "x");
        char got[32];
        ASSERT_TRUE(db::column_get_text(id, 0, got, sizeof(got)));
        EXPECT_STREQ(got, row.name);
        int n = 0;
        ASSERT_TRUE(db::column_get_int(id, 1, &n));
        EXPECT_EQ(n, row.n);
        double x = 0;
        ASSERT_TRUE(db::column_get_double(id, 2, &x));
        EXPECT_EQ(x, row.x);
        unsigned char* data = nullptr;
        unsigned size = 0;
        ASSERT_TRUE(db::column_get_blob(id, 3, &data, &size));
        // Fatal, because the next line reads size bytes starting at data.
        ASSERT_EQ(size, row.data.size());
        EXPECT_EQ(std::vector<unsigned char>(data, data + size), row.data);
    }
    EXPECT_EQ(db::step(id), kDone);
    EXPECT_EQ(db::finalize(id), kOk);
    EXPECT_EQ(db::get_column_count(id), 0);
    EXPECT_EQ(db::close(id), kOk);
}

// bind_text receives a pointer without a length, so for text inside an alloc_blob buffer the
// buffer's end has to serve as the limit. From the start of the 8 bytes that gives 8 characters;
// from offset 5 it gives 8 - 5 = 3, "fgh".
TEST_F(UtilsSqlite, TextInABlobEndsAtTheBlobsEnd) {
    int id = open_db("fill.db");
    ASSERT_EQ(db::exec(id, "CREATE TABLE t (name TEXT)"), kOk);
    ASSERT_EQ(db::prepare(id, "INSERT INTO t VALUES (?1)"), kOk);
    // Filled to the last byte, no terminator; a text further in ends at the same place.
    unsigned char* full = db::alloc_blob(id, 8);
    ASSERT_NE(full, nullptr);
    memcpy(full, "abcdefgh", 8);
    const struct {
        const char* text;
        const char* stored;
    } cases[] = {{reinterpret_cast<char*>(full), "abcdefgh"}, {reinterpret_cast<char*>(full) + 5, "fgh"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(db::bind_text(id, 1, c.text)) << c.stored;
        EXPECT_EQ(db::step(id), kDone) << c.stored;
        // Replaces the finished statement with a fresh one for the next case. After the last case
        // the unused insert is replaced in turn by the SELECT below.
        ASSERT_EQ(db::prepare(id, "INSERT INTO t VALUES (?1)"), kOk);
    }
    ASSERT_EQ(db::prepare(id, "SELECT name FROM t ORDER BY rowid"), kOk);
    for (const auto& c : cases) {
        ASSERT_EQ(db::step(id), kRow) << c.stored;
        char got[32];
        ASSERT_TRUE(db::column_get_text(id, 0, got, sizeof(got)));
        EXPECT_STREQ(got, c.stored);
    }
    EXPECT_EQ(db::step(id), kDone);
    EXPECT_EQ(db::finalize(id), kOk);
}

// The size passed to column_get_text includes the terminator: 4 leaves room for three characters,
// so "hello" becomes "hel". A NULL column is refused and the caller's buffer keeps its content.
TEST_F(UtilsSqlite, ColumnTextIsCutAndTerminatedAndNullsAreRefused) {
    int id = open_db("b.db");
    ASSERT_EQ(db::prepare(id, "SELECT 'hello', NULL"), kOk);
    ASSERT_EQ(db::step(id), kRow);
    char out[8];
    memset(out, '#', sizeof(out));
    ASSERT_TRUE(db::column_get_text(id, 0, out, 4));
    EXPECT_STREQ(out, "hel");
    EXPECT_EQ(out[4], '#'); // nothing past the size given
    EXPECT_EQ(db::get_column_type(id, 1), 5);
    char untouched[8] = "same";
    EXPECT_FALSE(db::column_get_text(id, 1, untouched, sizeof(untouched)));
    EXPECT_STREQ(untouched, "same");
    EXPECT_FALSE(db::column_get_text(id, 0, nullptr, 8));
    EXPECT_FALSE(db::column_get_int(id, 0, nullptr));
    EXPECT_FALSE(db::column_get_double(id, 0, nullptr));
    EXPECT_FALSE(db::get_column_name(id, 0, nullptr));
    // A parameter index the statement does not have is a failed bind, not a success.
    ASSERT_EQ(db::prepare(id, "SELECT ?1"), kOk);
    // SQLite counts parameters from 1, so for a statement with one parameter the index 0 is as
    // wrong as 5.
    EXPECT_FALSE(db::bind_int(id, 5, 1));
    EXPECT_FALSE(db::bind_text(id, 0, "x"));
    EXPECT_FALSE(db::bind_text(id, 1, nullptr));
    EXPECT_TRUE(db::bind_double(id, 1, 1.0));
}

// Runs the statement calls on an id that was not handed out and on an open database without a
// statement, expecting the same answers. Calls that need just a connection are tried on the
// unknown id alone, since on the known one they could succeed, and close would end the test's own
// database.
TEST_F(UtilsSqlite, UnknownIdsAndMissingStatements) {
    int id = open_db("c.db");
    const int unknown = id + 100000;
    EXPECT_EQ(db::step(id), kError); // nothing prepared yet

    for (int which : {unknown, id}) {
        const bool is_unknown = which == unknown;
        if (is_unknown) {
            EXPECT_EQ(db::close(which), kError);
            EXPECT_EQ(db::prepare(which, "SELECT 1"), kError);
            EXPECT_EQ(db::finalize(which), kError);
            EXPECT_EQ(db::exec(which, "SELECT 1"), kError);
            // With no connection there is no stored error to report, so these getters answer 0
            // here and not the error code 1.
            EXPECT_EQ(db::get_errcode(which), 0);
            EXPECT_EQ(db::get_extended_errcode(which), 0);
            EXPECT_EQ(db::enable_extended_result_codes(which, 1), 0);
            EXPECT_EQ(db::get_last_insert_rowid(which), 0);
            EXPECT_EQ(db::alloc_blob(which, 4), nullptr);
            db::free_all_blobs(which);
        }
        // Without a statement every statement call fails, on a known id as on an unknown one.
        int n = 5;
        // Together with the other preset values this shows that a failed getter leaves its outputs
        // alone: n, size and text are compared at the end of the loop.
        double x = 5;
        unsigned char* data = nullptr;
        unsigned size = 5;
        char text[8] = "same";
        EXPECT_EQ(db::step(which), kError);
        EXPECT_EQ(db::get_column_count(which), 0);
        EXPECT_EQ(db::get_column_type(which, 0), 0);
        EXPECT_FALSE(db::get_column_name(which, 0, text));
        EXPECT_FALSE(db::column_get_text(which, 0, text, 8));
        EXPECT_FALSE(db::column_get_int(which, 0, &n));
        EXPECT_FALSE(db::column_get_double(which, 0, &x));
        EXPECT_FALSE(db::column_get_blob(which, 0, &data, &size));
        EXPECT_FALSE(db::bind_text(which, 1, "x"));
        EXPECT_FALSE(db::bind_int(which, 1, 1));
        EXPECT_FALSE(db::bind_double(which, 1, 1));
        EXPECT_FALSE(db::bind_blob(which, 1, data, 0));
        EXPECT_EQ(n, 5);
        EXPECT_EQ(size, 5u);
        EXPECT_STREQ(text, "same");
    }
    EXPECT_EQ(db::exec(id, nullptr), kError);
    EXPECT_EQ(db::prepare(id, nullptr), kError);
    EXPECT_EQ(db::finalize(id), kOk); // finalizing no statement is harmless
}

TEST_F(UtilsSqlite, OpenFailureLogsAndWritesNoId) {
    int id = -7;
    // SQLite can create a database file but not the directories above it, so this open must fail.
    const std::string path = dir.file("no/such/dir/x.db");
    EXPECT_NE(db::open_v1(path.c_str(), &id), kOk);
    EXPECT_EQ(id, -7);
    EXPECT_EQ(messages_containing("[SQLite3] unable to open the database " + path).size(), 1u);
    EXPECT_EQ(messages_containing("[SQLite3] error: ").size(), 1u);

    // SQLite's open flags: 1 is read-only, 2 read-write and 4 create. Read-only by itself needs an
    // existing file, while 2 | 4 below creates one.
    EXPECT_NE(db::open_v2(dir.file("missing.db").c_str(), &id, 0x00000001 /* read-only, no create */), kOk);
    EXPECT_EQ(id, -7);
    EXPECT_EQ(db::open_v1(nullptr, &id), kError);

    // With flags that allow creation it opens.
    ASSERT_EQ(db::open_v2(dir.file("v2.db").c_str(), &id, 0x00000002 | 0x00000004), kOk);
    // Opened without open_db, so the id is recorded by hand for TearDown.
    opened.push_back(id);
    EXPECT_EQ(db::exec(id, "CREATE TABLE t (a)"), kOk);
}

// exec logs a row as one "column = value" message per column. The names come from the first SELECT
// of the union, so 'v3' is logged under a and 'v4' under b, and two rows give four messages.
TEST_F(UtilsSqlite, ExecLogsRowValuesAtDebugLevelOnly) {
    int id = open_db("d.db");
    const char* query = "SELECT 'v1' AS a, NULL AS b UNION ALL SELECT 'v3', 'v4'";
    log()->set_trace_level_threshold(3);
    ASSERT_EQ(db::exec(id, query), kOk);
    EXPECT_TRUE(messages_containing(" = ").empty()) << "row values must not reach the info level";

    // The vector need not be cleared before this second run, because the first has just been shown
    // to leave no message with " = ".
    log()->set_trace_level_threshold(4);
    ASSERT_EQ(db::exec(id, query), kOk);
    const std::vector<std::string> want = {"a = v1", "b = NULL", "a = v3", "b = v4"};
    EXPECT_EQ(messages_containing(" = "), want);

    // Cleared so that the count below covers the failing query alone.
    messages.clear();
    EXPECT_NE(db::exec(id, "SELECT * FROM no_such_table"), kOk);
    EXPECT_EQ(messages_containing("[SQLite3] SQL error: no such table: no_such_table").size(), 1u);
}

TEST_F(UtilsSqlite, VersionAndLifeCycle) {
    char text[128];
    int number = db::get_version(text);
    int major = 0, minor = 0, patch = 0;
    ASSERT_EQ(sscanf(text, "%d.%d.%d", &major, &minor, &patch), 3) << text;
    // SQLite packs its version with three digits each for minor and patch: 1.2.3 would give
    // 1002003.
    EXPECT_EQ(number, major * 1000000 + minor * 1000 + patch);
    EXPECT_EQ(db::get_version(nullptr), number);

    db::terminate(); // from a known state, whatever ran before in this process
    messages.clear();
    // Both calls succeed, but the version line may appear once: the second call finds the library
    // already initialized. Here 1 means success, unlike the 1 of close below, which is the error
    // code.
    EXPECT_EQ(db::initialize(), 1);
    EXPECT_EQ(db::initialize(), 1);
    EXPECT_EQ(messages_containing(std::string("[SQLite3] SQLite3 version ") + text).size(), 1u);

    int a = open_db("e.db"), b = open_db("f.db");
    ASSERT_EQ(db::prepare(a, "SELECT 1"), kOk);
    ASSERT_NE(db::alloc_blob(b, 64), nullptr);
    // One connection still has a statement and the other a buffer, and terminate has to get rid of
    // both connections anyway. The ids are unknown afterwards, and a second terminate with nothing
    // open succeeds as well.
    EXPECT_EQ(db::terminate(), 1);
    EXPECT_EQ(db::close(a), kError); // gone
    EXPECT_EQ(db::close(b), kError);
    EXPECT_EQ(db::terminate(), 1);
}

// Closing with work left over: statements are finalized and buffers released (the leak checker
// at exit reports anything left behind), and the connection really closes.
TEST_F(UtilsSqlite, CloseReleasesStatementsAndBlobs) {
    int id = open_db("g.db");
    ASSERT_EQ(db::exec(id, "CREATE TABLE t (a, b)"), kOk);
    // A statement replaced without finalize must not be lost either.
    ASSERT_EQ(db::prepare(id, "SELECT * FROM t"), kOk);
    ASSERT_EQ(db::prepare(id, "INSERT INTO t VALUES (?1, ?2)"), kOk);
    unsigned char* blob = db::alloc_blob(id, 100);
    ASSERT_NE(blob, nullptr);
    // Bound in place, so the statement still refers to the buffer when close is called.
    ASSERT_TRUE(db::bind_blob(id, 1, blob, 100));
    ASSERT_TRUE(db::bind_text(id, 2, "copied"));
    // SQLite refuses (5, busy) to close a connection that still has statements.
    EXPECT_EQ(db::close(id), kOk);
    // The id left the registry with the first close.
    EXPECT_EQ(db::close(id), kError);
}

// Covers the opposite order to the usual one: the buffer goes while a statement still has it
// bound. If the binding survived, the stored column would be a blob, type 4, instead of NULL, type
// 5.
TEST_F(UtilsSqlite, FreeingBlobsDropsParametersBoundFromThem) {
    int id = open_db("h.db");
    ASSERT_EQ(db::exec(id, "CREATE TABLE t (a)"), kOk);
    ASSERT_EQ(db::prepare(id, "INSERT INTO t VALUES (?1)"), kOk);
    unsigned char* blob = db::alloc_blob(id, 16);
    ASSERT_NE(blob, nullptr);
    memset(blob, 0x42, 16);
    ASSERT_TRUE(db::bind_blob(id, 1, blob, 16));
    db::free_all_blobs(id);
    // The step must not read the released buffer: the parameter is NULL now.
    EXPECT_EQ(db::step(id), kDone);
    ASSERT_EQ(db::finalize(id), kOk);
    ASSERT_EQ(db::prepare(id, "SELECT a FROM t"), kOk);
    ASSERT_EQ(db::step(id), kRow);
    EXPECT_EQ(db::get_column_type(id, 0), 5);
}

// Scripts on different threads each opening, using and closing their own databases: the shared
// registry must come through intact.
TEST_F(UtilsSqlite, DatabasesOnSeveralThreads) {
    // A failed ASSERT returns from this lambda alone. That ends one worker's loop, while the joins
    // below are still reached.
    auto worker = [](int which) {
        for (int i = 0; i < 300; ++i) {
            int id = 0;
            // Each open of ":memory:" creates a private database, so the threads share nothing but
            // the wrapper's own state.
            ASSERT_EQ(db::open_v1(":memory:", &id), kOk);
            ASSERT_EQ(db::prepare(id, "SELECT ?1"), kOk);
            // At the same i the three workers bind different numbers, 100, 200 and 300 for i = 0,
            // so ids mixed up between threads running in step would give a wrong value.
            ASSERT_TRUE(db::bind_int(id, 1, which * 100 + i));
            ASSERT_EQ(db::step(id), kRow);
            int got = -1;
            ASSERT_TRUE(db::column_get_int(id, 0, &got));
            EXPECT_EQ(got, which * 100 + i);
            // The statement is still on its row here, so close also has to finalize it.
            ASSERT_EQ(db::close(id), kOk);
        }
    };
    std::thread a(worker, 1), b(worker, 2);
    worker(3);
    a.join();
    b.join();
}

// A thread asked to stop has its queries interrupted: a query that would run for minutes ends at once.
TEST_F(UtilsSqlite, AQueryOfAThreadAskedToStopIsInterrupted) {
    const int id = open_db("stop.db");
    // Counts up to four thousand million one row at a time, far longer than the test waits. The
    // limit exceeds 32 bits, which SQLite's 64-bit integers hold.
    const char* forever =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 4000000000) "
        "SELECT count(*) FROM c";
    std::atomic<bool> stop{false};
    // -1 means the worker never stored a result and -2 that prepare failed, so neither can be
    // taken for one of the result codes expected below.
    std::atomic<int> exec_rc{-1}, step_rc{-1};
    std::atomic<bool> started{false};
    std::thread worker([&] {
        // Registers the address of stop, so the flag has to outlive the registration. The null at
        // the end of the lambda withdraws it before the thread ends.
        ksc::set_thread_stop_request(&stop);
        started = true;
        exec_rc = db::exec(id, forever);
        // exec comes back once stop is set, so this second query starts with the request already
        // standing and has to end as well.
        step_rc = db::prepare(id, forever) == kOk ? db::step(id) : -2;
        ksc::set_thread_stop_request(nullptr);
    });
    while (!started)
        std::this_thread::yield();
    // Gives exec time to get into the query, so that the request is likely to arrive in mid-run.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    stop = true;
    worker.join();
    EXPECT_EQ(kInterrupt, exec_rc.load());
    // The statement's own code stays with the statement until it is reset: a step answers the error.
    EXPECT_TRUE(step_rc == kInterrupt || step_rc == kError) << step_rc;
    // Another thread's queries run as usual.
    ASSERT_EQ(kOk, db::prepare(id, "SELECT 7"));
    EXPECT_EQ(kRow, db::step(id));
}

// A copy of a blob is one row's whole value while another thread steps from a large row to a small
// one and back.
TEST_F(UtilsSqlite, ABlobCopiedWhileAnotherThreadStepsIsOneRowsWholeValue) {
    const int id = open_db("copies.db");
    ASSERT_EQ(kOk, db::exec(id, "CREATE TABLE t (b BLOB)"));
    for (const unsigned size : {1u << 20, 8u, 1u << 20, 8u}) {
        ASSERT_EQ(kOk, db::prepare(id, "INSERT INTO t VALUES (?)"));
        // size & 0xFF is 0 for 1 << 20 and 8 for 8, so large rows consist of 'a' and small ones of
        // 'b'.
        const std::vector<unsigned char> bytes(size, static_cast<unsigned char>(size & 0xFF ? 'b' : 'a'));
        ASSERT_TRUE(db::bind_blob(id, 1, const_cast<unsigned char*>(bytes.data()), size));
        ASSERT_EQ(kDone, db::step(id));
    }
    ASSERT_EQ(kOk, db::finalize(id));
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        // Preparing again after the last row restarts the scan, so the current value keeps
        // changing between 1 MiB and 8 bytes while the other thread copies.
        while (!done) {
            db::prepare(id, "SELECT b FROM t");
            while (db::step(id) == kRow) {
            }
        }
    });
    int wrong = 0, whole = 0;
    std::vector<unsigned char> copy;
    // Makes at least 2000 attempts, then goes on until 20 whole values were seen or 2000000
    // attempts are used up, because an attempt that finds no row to copy proves nothing.
    for (int i = 0; i < 2000 || (whole < 20 && i < 2000000); ++i) {
        if (!db::column_copy_blob(id, 0, &copy)) continue;
        // Length, first byte and last byte must all belong to the same row. A large copy ending in
        // 'b', for example, matches neither kind and counts as wrong.
        const bool big = copy.size() == (1u << 20) && copy.front() == 'a' && copy.back() == 'a';
        const bool small = copy.size() == 8 && copy.front() == 'b' && copy.back() == 'b';
        if (big || small)
            ++whole;
        else if (!copy.empty())
            ++wrong;
    }
    // No ASSERT stands between the start of the thread and its join: returning early would destroy
    // a joinable std::thread, which terminates the process.
    done = true;
    stepper.join();
    EXPECT_EQ(0, wrong);
    EXPECT_GT(whole, 0);
}
