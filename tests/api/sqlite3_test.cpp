// kz_sqlite3 on real SQLite database files: open, create, bind every kind of value, step row by row,
// read texts and blobs back byte for byte, blobs to and from files and buffers, and the answers for
// unknown ids and missing statements.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_sqlite3.h"

#include "kstest.h"
#include "kstest_files.h"
#include "kstest_log.h"

#include "base/ksc_log.h"

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class SQLite3Test : public kstest::ApiTest {
protected:
    std::vector<std::string> texts_of(const std::string& snippet) {
        std::vector<std::string> out;
        EXPECT_TRUE(run(snippet)) << error;
        for (const kstest::LuaValue& v : results) {
            if (v.type == LUA_TNUMBER && v.is_integer)
                out.push_back(std::to_string(v.integer));
            else if (v.type == LUA_TNUMBER)
                out.push_back(std::to_string(v.number));
            else
                out.push_back(v.text);
        }
        return out;
    }
    std::string prelude() const { return "local path = '" + dir.file("test.db") + "'\n"; }
    kstest::TempDir dir;
};

using Texts = std::vector<std::string>;

TEST_F(SQLite3Test, RowsOfEveryKindComeBackAsBound) {
    const std::string blob_file = dir.file("blob.bin");
    EXPECT_EQ(Texts({"0", "0",  "1", "1",        "1", "1", "101", "0", "0",   "100", "name", "3", "hello",
                     "1", "42", "1", "2.500000", "4", "a", "1",   "1", "100", "5",   "101",  "0"}),
              texts_of(prelude() + R"lua(
local db, rc = kz_sqlite3.db_open(path)
local out = {rc}
out[#out + 1] = kz_sqlite3.db_exec(db, 'CREATE TABLE t(name TEXT, n INTEGER, x REAL, b BLOB)')
kz_sqlite3.db_prepare(db, 'INSERT INTO t VALUES(?, ?, ?, ?)')
-- The bound text is a copy: a string built here and dropped before the step still arrives.
out[#out + 1] = kz_sqlite3.db_bind_text(db, 1, string.rep('hel', 1) .. 'lo')
collectgarbage()
out[#out + 1] = kz_sqlite3.db_bind_int(db, 2, 42)
out[#out + 1] = kz_sqlite3.db_bind_double(db, 3, 2.5)
out[#out + 1] = kz_sqlite3.db_bind_blob_from_string(db, 4, 'a\0b') -- up to the zero byte
out[#out + 1] = kz_sqlite3.db_step(db)
out[#out + 1] = kz_sqlite3.db_finalize(db)
local count, zero = kz_sqlite3.db_get_column_count(db)
out[#out + 1] = count
kz_sqlite3.db_prepare(db, 'SELECT name, n, x, b FROM t')
out[#out + 1] = kz_sqlite3.db_step(db)
out[#out + 1] = kz_sqlite3.db_get_column_name(db, 0)
out[#out + 1] = kz_sqlite3.db_get_column_type(db, 0)
local text, ok = kz_sqlite3.db_column_get_text1024(db, 0)
out[#out + 1] = text out[#out + 1] = ok
local n, ok2 = kz_sqlite3.db_column_get_int(db, 1)
out[#out + 1] = n out[#out + 1] = ok2
out[#out + 1] = kz_sqlite3.db_column_get_double(db, 2)
out[#out + 1] = kz_sqlite3.db_get_column_type(db, 3)
out[#out + 1] = kz_sqlite3.db_column_blob_to_string(db, 3)
local ptr, size = kz_sqlite3.db_column_get_blob(db, 3)
out[#out + 1] = size
out[#out + 1] = type(ptr) == 'userdata' and 1 or 0
kz_sqlite3.db_finalize(db)
kz_sqlite3.db_prepare(db, 'SELECT n FROM t')
out[#out + 1] = kz_sqlite3.db_step(db)
local cut = kz_sqlite3.db_column_get_text(db, 0, 1)
out[#out + 1] = kz_sqlite3.db_column_get_int(db, 0) + 5 - 42 + #cut - 1
out[#out + 1] = kz_sqlite3.db_step(db)
kz_sqlite3.db_finalize(db)
out[#out + 1] = kz_sqlite3.db_close(db)
return table.unpack(out))lua"));
}

// An integer is bound whole or not at all: values outside the int range are refused with a line and
// leave the parameter unbound (NULL), never cut to their low 32 bits.
TEST_F(SQLite3Test, BindIntRefusesValuesOutsideTheIntRange) {
    const struct {
        const char* value;
        const char* bound; // what the row holds afterwards
        bool refused;
    } cases[] = {
        {"2147483647", "2147483647", false}, {"-2147483648", "-2147483648", false}, {"2^40", "NULL", true},
        {"2^32 + 5", "NULL", true},          {"-2^31 - 1", "NULL", true},           {"2^31", "NULL", true},
        {"1 << 40", "NULL", true},
    };
    ASSERT_EQ(Texts({"0", "0"}), texts_of(prelude() + R"lua(
DB, rc = kz_sqlite3.db_open(path)
return rc, kz_sqlite3.db_exec(DB, 'CREATE TABLE t(n INTEGER)'))lua"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        log.clear();
        EXPECT_EQ(Texts({c.refused ? "0" : "1", "101", c.bound}), texts_of(std::string(R"lua(
kz_sqlite3.db_exec(DB, 'DELETE FROM t')
kz_sqlite3.db_prepare(DB, 'INSERT INTO t VALUES(?)')
local ok = kz_sqlite3.db_bind_int(DB, 1, )lua") + c.value + R"lua()
local done = kz_sqlite3.db_step(DB)
kz_sqlite3.db_finalize(DB)
kz_sqlite3.db_prepare(DB, 'SELECT quote(n) FROM t')
kz_sqlite3.db_step(DB)
local text = kz_sqlite3.db_column_get_text1024(DB, 0)
kz_sqlite3.db_finalize(DB)
return ok, done, text)lua"));
        EXPECT_EQ(c.refused, log.contains("kz_sqlite3.db_bind_int: argument 3")) << log.text();
    }
    ASSERT_TRUE(run("kz_sqlite3.db_close(DB)")) << error;
}

// The parameter index of every bind entry is an int: one outside the int range is refused (0, with
// a line naming the argument), never cut to 32 bits, where 2^32 + 1 would bind parameter 1.
TEST_F(SQLite3Test, EveryBindRefusesAnIndexOutsideTheIntRange) {
    ASSERT_EQ(Texts({"0", "0"}), texts_of(prelude() + R"lua(
DB, rc = kz_sqlite3.db_open(path)
PATH = path
BUF = kz_utils.buffer_create(4)
return rc, kz_sqlite3.db_exec(DB, 'CREATE TABLE t(v)'))lua"));
    const char* const binds[] = {
        "db_bind_text(DB, INDEX, 'x')",
        "db_bind_int(DB, INDEX, 7)",
        "db_bind_double(DB, INDEX, 2.5)",
        "db_bind_blob_from_file(DB, INDEX, PATH)",
        "db_bind_blob_from_string(DB, INDEX, 'x')",
        "db_bind_blob_from_buffer(DB, INDEX, BUF, 4)",
    };
    for (const char* bind : binds)
        for (const char* index : {"2^32 + 1", "-2^32 + 1", "2^31"}) {
            SCOPED_TRACE(std::string(bind) + " at " + index);
            log.clear();
            std::string call = bind;
            call.replace(call.find("INDEX"), 5, index);
            EXPECT_EQ(Texts({"0", "NULL"}), texts_of(std::string(R"lua(
kz_sqlite3.db_exec(DB, 'DELETE FROM t')
kz_sqlite3.db_prepare(DB, 'INSERT INTO t VALUES(?)')
local ok = kz_sqlite3.)lua") + call + R"lua(
kz_sqlite3.db_step(DB)
kz_sqlite3.db_finalize(DB)
kz_sqlite3.db_prepare(DB, 'SELECT quote(v) FROM t')
kz_sqlite3.db_step(DB)
local text = kz_sqlite3.db_column_get_text1024(DB, 0)
kz_sqlite3.db_finalize(DB)
return ok, text)lua"));
            EXPECT_TRUE(log.contains(": argument 2")) << log.text();
        }
    ASSERT_TRUE(run("kz_utils.buffer_kill(BUF) kz_sqlite3.db_close(DB)")) << error;
}

TEST_F(SQLite3Test, StepGivesOneHundredPerRowThenOneHundredOne) {
    EXPECT_EQ(Texts({"100", "100", "100", "101", "3", "row2", "1023", "", "0", "", "0"}),
              texts_of(prelude() + R"lua(
local db = kz_sqlite3.db_open(path)
kz_sqlite3.db_exec(db, 'CREATE TABLE r(v TEXT)')
for i = 0, 2 do
  kz_sqlite3.db_prepare(db, 'INSERT INTO r VALUES(?)')
  kz_sqlite3.db_bind_text(db, 1, i == 1 and string.rep('x', 2000) or ('row' .. i))
  kz_sqlite3.db_step(db)
  kz_sqlite3.db_finalize(db)
end
local rowid = kz_sqlite3.db_get_last_insert_rowid(db)
kz_sqlite3.db_prepare(db, 'SELECT v FROM r ORDER BY rowid')
local out = {}
local long
for i = 1, 4 do
  out[#out + 1] = kz_sqlite3.db_step(db)
  if i == 2 then long = kz_sqlite3.db_column_get_text1024(db, 0) end
  if i == 3 then out[5] = kz_sqlite3.db_column_get_text(db, 0, 100) end
end
out[4] = out[4]
out[5] = rowid
out[6] = 'row2'
out[7] = #long
local t0, ok0 = kz_sqlite3.db_column_get_text(db, 0, 0)
out[#out + 1] = t0 out[#out + 1] = ok0
kz_sqlite3.db_finalize(db)
local t1, ok1 = kz_sqlite3.db_column_get_text(db, 0, 10)
out[#out + 1] = t1 out[#out + 1] = ok1
kz_sqlite3.db_close(db)
return table.unpack(out))lua"));
}

TEST_F(SQLite3Test, BlobsMoveBetweenFilesBuffersAndRows) {
    const std::string in = dir.file("in.bin");
    const std::string out_file = dir.file("out.bin");
    const std::string none = dir.file("none.bin");
    const std::string bytes("\x01\x00\xff\x7f\x00z", 6);
    FILE* f = fopen(in.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    EXPECT_EQ(Texts({"1", "0", "1", "0", "1", "1", "4", "1", "0"}),
              texts_of(prelude() + "local in_file, out_file, none = '" + in + "', '" + out_file + "', '" +
                       none + "'\n" + R"lua(
local db = kz_sqlite3.db_open(path)
kz_sqlite3.db_exec(db, 'CREATE TABLE b(v BLOB)')
kz_sqlite3.db_prepare(db, 'INSERT INTO b VALUES(?)')
local out = {}
out[#out + 1] = kz_sqlite3.db_bind_blob_from_file(db, 1, in_file)
out[#out + 1] = kz_sqlite3.db_bind_blob_from_file(db, 1, none)
kz_sqlite3.db_step(db) kz_sqlite3.db_finalize(db)
-- A byte buffer is bound as far as it reaches, never past it.
local buf = kz_utils.buffer_create(4)
kz_utils.buffer_write_u32(buf, 0, 0x04030201)
kz_sqlite3.db_prepare(db, 'INSERT INTO b VALUES(?)')
out[#out + 1] = kz_sqlite3.db_bind_blob_from_buffer(db, 1, buf, 4)
out[#out + 1] = kz_sqlite3.db_bind_blob_from_buffer(db, 1, buf, 5)
kz_sqlite3.db_step(db) kz_sqlite3.db_finalize(db)
kz_utils.buffer_kill(buf)
kz_sqlite3.db_prepare(db, 'SELECT v FROM b ORDER BY rowid')
kz_sqlite3.db_step(db)
out[#out + 1] = kz_sqlite3.db_column_blob_to_file(db, 0, out_file)
out[#out + 1] = #kz_sqlite3.db_column_blob_to_string(db, 0) -- cut at the zero byte
kz_sqlite3.db_step(db)
local _, size = kz_sqlite3.db_column_get_blob(db, 0)
out[#out + 1] = size
out[#out + 1] = kz_sqlite3.db_column_blob_to_string(db, 0) == '\1\2\3\4' and 1 or 0
kz_sqlite3.db_step(db)
out[#out + 1] = kz_sqlite3.db_column_blob_to_file(db, 0, none)
kz_sqlite3.db_finalize(db)
kz_sqlite3.db_close(db)
return table.unpack(out))lua"));
    EXPECT_EQ(bytes, kstest::read_file(out_file));
    EXPECT_FALSE(kstest::file_exists(none));
}

// A blob written to a file replaces the file whole or not at all: a full disk (the file size limit
// of a child process) leaves the old bytes and no part file.
TEST_F(SQLite3Test, ABlobWrittenToAFileReplacesItWholeOrLeavesItAsItWas) {
    const std::string out_file = dir.file("blob.out");
    const std::string old = "the old picture";
    kstest::write_file(out_file, old);
    const std::vector<std::string> opened = texts_of(prelude() + R"lua(
local db = kz_sqlite3.db_open(path)
kz_sqlite3.db_exec(db, 'CREATE TABLE b(v BLOB)')
kz_sqlite3.db_exec(db, "INSERT INTO b VALUES(zeroblob(4096))")
kz_sqlite3.db_prepare(db, 'SELECT v FROM b')
return db, kz_sqlite3.db_step(db))lua");
    ASSERT_EQ(2u, opened.size());
    const int db = std::stoi(opened[0]);
    EXPECT_EQ(0, kstest::run_with_file_size_limit(
                     100, [&] { return ksl_sqlite3_db_column_blob_to_file(db, 0, out_file.c_str()); }));
    EXPECT_EQ(old, kstest::read_file(out_file));
    EXPECT_EQ((std::vector<std::string>{"blob.out", "test.db"}), kstest::folder_names(dir.path()));
    EXPECT_EQ(1, ksl_sqlite3_db_column_blob_to_file(db, 0, out_file.c_str()));
    EXPECT_EQ(std::string(4096, '\0'), kstest::read_file(out_file));
    EXPECT_TRUE(run("kz_sqlite3.db_close(" + opened[0] + ")")) << error;
}

TEST_F(SQLite3Test, UnknownIdsAndMissingStatementsAnswerTheirFailureValues) {
    EXPECT_EQ(
        Texts({"0", "14", "1", "1", "1", "1", "0", "0", "", "0", "0", "0", "0", "0", "0", "1", "0", "0"}),
        texts_of(prelude() + "local bad = '" + dir.file("no/such/dir/x.db") + "'\n" + R"lua(
local id, rc = kz_sqlite3.db_open(bad)
local out = {id, rc}
out[#out + 1] = kz_sqlite3.db_step(0)
out[#out + 1] = kz_sqlite3.db_close(0)
out[#out + 1] = kz_sqlite3.db_exec(0, 'SELECT 1')
out[#out + 1] = kz_sqlite3.db_prepare(0, 'SELECT 1')
local count, second = kz_sqlite3.db_get_column_count(0)
out[#out + 1] = count out[#out + 1] = second
out[#out + 1] = kz_sqlite3.db_get_column_name(0, 0)
out[#out + 1] = kz_sqlite3.db_get_column_type(0, 0)
out[#out + 1] = kz_sqlite3.db_get_last_insert_rowid(0)
-- An open database without a statement.
local db = kz_sqlite3.db_open(path)
out[#out + 1] = kz_sqlite3.db_bind_int(db, 1, 1)
local v, ok = kz_sqlite3.db_column_get_int(db, 0)
out[#out + 1] = v out[#out + 1] = ok
out[#out + 1] = kz_sqlite3.db_column_blob_to_file(db, 0, path .. '.out')
out[#out + 1] = kz_sqlite3.db_step(db)
out[#out + 1] = kz_sqlite3.db_close(db)
out[#out + 1] = kz_sqlite3.db_get_errcode(db)
return table.unpack(out))lua"));
}

// The column getters answer ok only for a column of the row the statement stands on: not before the
// first step, not after the last row, not for a column outside the row.
TEST_F(SQLite3Test, ColumnGettersFailWithoutARowOrOutsideIt) {
    struct Case {
        const char* when; // Lua run before the probe
        int column;
        const char* answer; // int,ok|number,ok|text,ok|type
    };
    const char* const kFailed = "0,0|0,0|,0|0";
    const Case cases[] = {
        {"", 0, kFailed}, // prepared, not stepped
        {"kz_sqlite3.db_step(db)", 0, "7,1|7,1|7,1|1"},
        {"kz_sqlite3.db_step(db)", 1, "2,1|2.5,1|2.5,1|2"},
        {"kz_sqlite3.db_step(db)", 2, kFailed},
        {"kz_sqlite3.db_step(db)", -1, kFailed},
        {"kz_sqlite3.db_step(db) kz_sqlite3.db_step(db)", 0, kFailed}, // done
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.when) + " column " + std::to_string(c.column));
        EXPECT_EQ(Texts({c.answer}), texts_of(prelude() + "local col = " + std::to_string(c.column) + R"lua(
local db = kz_sqlite3.db_open(path)
kz_sqlite3.db_prepare(db, 'SELECT 7, 2.5')
)lua" + c.when + R"lua(
local i, iok = kz_sqlite3.db_column_get_int(db, col)
local n, nok = kz_sqlite3.db_column_get_double(db, col)
local t, tok = kz_sqlite3.db_column_get_text1024(db, col)
local kind = kz_sqlite3.db_get_column_type(db, col)
kz_sqlite3.db_close(db)
return string.format('%d,%d|%g,%d|%s,%d|%d', i, iok, n, nok, t, tok, kind))lua"));
    }
}

TEST_F(SQLite3Test, VersionAndRowIdsAreReportedWhole) {
    char text[128] = {};
    const int number = ksl_sqlite3_get_version(text);
    EXPECT_GE(number, 3038000);
    EXPECT_EQ(std::to_string(number / 1000000) + "." + std::to_string(number / 1000 % 1000),
              std::string(text).substr(0, 4));
    EXPECT_EQ(Texts({std::to_string(number), text, "5000000000"}), texts_of(prelude() + R"lua(
local number, text = kz_sqlite3.db_get_version()
local db = kz_sqlite3.db_open(path)
kz_sqlite3.db_exec(db, 'CREATE TABLE big(v); INSERT INTO big(rowid, v) VALUES(5000000000, 1)')
local rowid = kz_sqlite3.db_get_last_insert_rowid(db)
kz_sqlite3.db_close(db)
return number, text, rowid)lua"));
}

TEST_F(SQLite3Test, ResultValuesAreLoggedAtDebugLevelOnly) {
    const std::string snippet = prelude() + R"lua(
local db = kz_sqlite3.db_open(path)
local rc = kz_sqlite3.db_exec(db, "SELECT 'secret-value' AS v")
kz_sqlite3.db_close(db)
return rc)lua";
    ksc::Log* default_log = ksc::LogMgr::get()->get_default_log();
    ASSERT_NE(nullptr, default_log);
    default_log->set_trace_level_threshold(3); // information and above
    EXPECT_EQ(Texts({"0"}), texts_of(snippet));
    EXPECT_FALSE(log.contains("secret-value"));
    default_log->set_trace_level_threshold(4);
    EXPECT_EQ(Texts({"0"}), texts_of(snippet));
    EXPECT_TRUE(log.contains("v = secret-value"));
}

} // namespace

namespace {

// True when `size` bytes at `data` are all `byte`.
bool all_of(const unsigned char* data, unsigned size, unsigned char byte) {
    for (unsigned i = 0; i < size; ++i)
        if (data[i] != byte) return false;
    return true;
}

} // namespace

// The pointer db_column_get_blob hands out is the calling thread's: another thread's steps, finalize
// and close leave it whole, as a stepper racing the reads from a large row to a small one does.
TEST_F(SQLite3Test, ABlobPointerOfOneThreadOutlivesAnotherThreadsStepsAndFinalize) {
    int id = 0;
    ASSERT_EQ(0, ksl_sqlite3_db_open(dir.file("held.db").c_str(), &id));
    ASSERT_NE(0, id);
    ASSERT_EQ(0, ksl_sqlite3_db_exec(id, "CREATE TABLE t (b BLOB)"));
    const unsigned big = 1u << 20;
    for (const unsigned size : {big, 8u, big, 8u}) {
        ASSERT_EQ(0, ksl_sqlite3_db_prepare(id, "INSERT INTO t VALUES (?)"));
        std::vector<unsigned char> bytes(size, size == big ? 'a' : 'b');
        ASSERT_EQ(1, ksl_sqlite3_db_bind_blob(id, 1, bytes.data(), size));
        ASSERT_EQ(101, ksl_sqlite3_db_step(id));
        ASSERT_EQ(0, ksl_sqlite3_db_finalize(id));
    }

    // This thread reads the large row; another steps on past it and finalizes.
    ASSERT_EQ(0, ksl_sqlite3_db_prepare(id, "SELECT b FROM t"));
    ASSERT_EQ(100, ksl_sqlite3_db_step(id));
    unsigned char* data = nullptr;
    unsigned size = 0;
    ASSERT_EQ(1, ksl_sqlite3_db_column_get_blob(id, 0, &data, &size));
    ASSERT_EQ(big, size);
    std::thread([id] {
        while (ksl_sqlite3_db_step(id) == 100) {
        }
        ksl_sqlite3_db_finalize(id);
    }).join();
    EXPECT_TRUE(all_of(data, size, 'a'));

    // Reads while another thread steps row after row: each is one row's whole value.
    std::atomic<bool> done{false};
    std::thread stepper([&] {
        while (!done) {
            ksl_sqlite3_db_prepare(id, "SELECT b FROM t");
            while (ksl_sqlite3_db_step(id) == 100) {
            }
        }
    });
    int wrong = 0, whole = 0;
    for (int i = 0; i < 2000 || (whole < 20 && i < 2000000); ++i) {
        if (!ksl_sqlite3_db_column_get_blob(id, 0, &data, &size) || !data) continue;
        if ((size == big && all_of(data, size, 'a')) || (size == 8 && all_of(data, size, 'b')))
            ++whole;
        else
            ++wrong;
    }
    done = true;
    stepper.join();
    EXPECT_EQ(0, wrong);
    EXPECT_GT(whole, 0);
    ksl_sqlite3_db_finalize(id);
    EXPECT_EQ(0, ksl_sqlite3_db_close(id));
}
