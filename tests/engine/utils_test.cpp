// Engine globals and traces: the line forms written to the log, bounded formatting, checksums.
#include "ksl_globals.h"
#include "ksl_utils.h"

#include "kstest.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

namespace {

// "hh:mm:ss - "
bool is_time_prefix(const std::string& s) {
    // The length test comes first because the indexing after it relies on 11 characters: eight for
    // the time and three for " - ".
    if (s.size() != 11 || s.substr(8) != " - " || s[2] != ':' || s[5] != ':') return false;
    // These are the digit positions between the colons. Only digits are asked for, not clock
    // ranges, so "99:99:99 - " would pass too.
    for (int i : {0, 1, 3, 4, 6, 7})
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

TEST(EngineGlobals, VersionAndBuildDate) {
    ksl::KslGlobals g;
    EXPECT_EQ(1, g.get_ksl_version(0));
    EXPECT_EQ(1, g.get_ksl_version(1));
    EXPECT_EQ(0, g.get_ksl_version(2));
    EXPECT_EQ(0, g.get_ksl_version(3));
    EXPECT_EQ(-1, g.get_ksl_version(4));
    EXPECT_EQ(-1, g.get_ksl_version(-1));
    EXPECT_NE(nullptr, strchr(g.get_ksl_build_date(), '@'));

    // A 200-character date is kept as its first 127 characters.
    const std::string long_date(200, 'd');
    g.set_ksl_build_date(long_date.c_str());
    EXPECT_EQ(std::string(127, 'd'), g.get_ksl_build_date());
    // Null leaves the stored date alone, so the length is still the 127 set just above.
    g.set_ksl_build_date(nullptr);
    EXPECT_EQ(127u, strlen(g.get_ksl_build_date()));
}

TEST(EngineGlobals, CollectedAndScriptingTraces) {
    ksl::KslGlobals g;
    // Null text still counts as a trace here and adds the bare line end. The scripting list below
    // differs: it returns 0 for null and stores nothing.
    EXPECT_EQ(1, g.add_trace(nullptr, true));
    EXPECT_EQ("\n", g.get_traces());
    g.add_trace("a", false);
    EXPECT_EQ("\na", g.get_traces());
    g.clear_traces();
    EXPECT_EQ("", g.get_traces());

    EXPECT_EQ(0, g.add_scripting_trace(nullptr, true));
    EXPECT_EQ(1, g.add_scripting_trace("x", false));
    EXPECT_EQ(1, g.add_scripting_trace("y", true));
    // "hh:mm:ss - x" without a line end, then "hh:mm:ss - y\r\n".
    const std::string traces = g.get_scripting_traces();
    // 26 is 11 + 1 for the first entry and 11 + 1 + 2 for the second, which also has "\r\n". The
    // assert stops the test before the fixed offsets below are used on a shorter text.
    ASSERT_EQ(26u, traces.size()) << traces;
    EXPECT_TRUE(is_time_prefix(traces.substr(0, 11)));
    EXPECT_EQ('x', traces[11]);
    EXPECT_TRUE(is_time_prefix(traces.substr(12, 11)));
    EXPECT_EQ("y\r\n", traces.substr(23));
    g.clear_scripting_traces();
    EXPECT_EQ("", g.get_scripting_traces());

    // A line is cut at 4095 characters.
    const std::string long_text(5000, 'z');
    // The 4095 covers the whole entry, including its 11-character time, so at most 4084 of the
    // 5000 letters remain.
    g.add_scripting_trace(long_text.c_str(), true);
    EXPECT_EQ(4095u, g.get_scripting_traces().size());
}

// A run that traces a kilobyte every frame for days keeps only the recent lines of both collected
// texts: the newest line whole at the end, a whole line at the start, never more than the bound.
TEST(EngineGlobals, CollectedTracesKeepOnlyTheirRecentLines) {
    struct Case {
        const char* list;
        std::function<void(ksl::KslGlobals&, const std::string&)> add;
        std::function<std::string(ksl::KslGlobals&)> get;
        const char* line_end;
        // Offset at which the first "line " must appear: 0 for the collected text, 11 for the
        // scripting text, whose lines open with the time.
        size_t line_start;
    };
    const Case cases[] = {
        {"collected", [](ksl::KslGlobals& g, const std::string& t) { g.add_trace(t.c_str(), true); },
         [](ksl::KslGlobals& g) { return g.get_traces(); }, "\n", 0},
        {"scripting",
         [](ksl::KslGlobals& g, const std::string& t) { g.add_scripting_trace(t.c_str(), true); },
         [](ksl::KslGlobals& g) { return g.get_scripting_traces(); }, "\r\n", 11},
    };
    const std::string filler(1000, 'f');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        ksl::KslGlobals g;
        std::string last;
        for (int i = 0; i < 10000; ++i) { // 10 MB
            last = "line " + std::to_string(i) + " " + filler;
            c.add(g, last);
            // Each get builds a string of the entire text, so the bound is sampled on every 97th
            // pass instead of all 10000.
            if (i % 97 == 0) {
                ASSERT_LE(c.get(g).size(), ksl::KslGlobals::TRACES_MAX_BYTES) << i;
            }
        }
        const std::string text = c.get(g);
        // Trimming may drop old lines but must leave at least half the bound filled; emptying the
        // list whenever it is full could fail here.
        EXPECT_GE(text.size(), ksl::KslGlobals::TRACES_MAX_BYTES / 2);
        const std::string tail = last + c.line_end;
        // Guards the unsigned subtraction below, which would wrap around if the text were shorter
        // than the tail.
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(tail, text.substr(text.size() - tail.size()));
        // Whole lines: the text starts where a line does (a scripting line after its time).
        EXPECT_EQ(c.line_start, text.find("line "));
    }
}

TEST(EngineUtils, TracesWriteTheirLineForms) {
    kstest::LogCapture capture;
    ksl::Utils::tracef("info %d", 1);
    ksl::Utils::tracef_warning("warn %d", 2);
    ksl::Utils::tracef_error("error %d", 3);
    ksl::Utils::tracef_debug("debug %d", 4);
    ksl::Utils::trace_simplef("simple %d", 5);
    EXPECT_TRUE(capture.has("[info ]\t info 1")); // info traces carry a leading blank
    EXPECT_TRUE(capture.has("[warn ]\twarn 2"));
    EXPECT_TRUE(capture.has("[error]\terror 3"));
    EXPECT_TRUE(capture.has("[debug]\tdebug 4"));
    EXPECT_TRUE(capture.contains("simple 5"));
}

TEST(EngineUtils, FormatsAtTheBufferLimitAreRefusedAndLongOutputIsCut) {
    kstest::LogCapture capture;
    // One character separates the two: a format as long as the buffer is refused, one shorter by a
    // single character is accepted. Neither contains '%', so the 0 passed along with them is never
    // formatted.
    const std::string refused(ksl::Utils::TRACE_BUFFER_SIZE, 'r');
    const std::string accepted(ksl::Utils::TRACE_BUFFER_SIZE - 1, 'a');
    ksl::Utils::tracef_error("%s", refused.c_str()); // the output is long, the format is not
    ksl::Utils::tracef_warning(refused.c_str(), 0);  // a format of 16000 characters
    ksl::Utils::tracef_debug(accepted.c_str(), 0);   // one of 15999
    EXPECT_EQ(0, capture.count_containing("[warn ]"));
    EXPECT_EQ(1, capture.count_containing("[debug]"));
    // Output beyond the buffer is cut, not overrun: the error line is logged, shorter than asked.
    ASSERT_EQ(1, capture.count_containing("[error]"));
    for (const std::string& line : capture.lines())
        EXPECT_LT(line.size(), ksl::Utils::TRACE_BUFFER_SIZE);
    // Nothing is checked afterwards; a null format only has to return without crashing.
    ksl::Utils::tracef(nullptr);
}

TEST(EngineUtils, ScriptTracesReachTheScriptingTraces) {
    kstest::LogCapture capture;
    // ksl::G is shared by the tests in this process, so its scripting text is cleared before and
    // after, keeping other entries out of the searches.
    ksl::G.clear_scripting_traces();
    EXPECT_EQ(0, ksl::Utils::trace(nullptr));
    EXPECT_EQ(1, ksl::Utils::trace("from a script"));
    EXPECT_TRUE(capture.has("[info ]\tfrom a script"));
    // Searching from " - " onwards skips the clock time, which the test cannot know, yet still
    // proves that a prefix and a line end were written.
    EXPECT_NE(std::string::npos, ksl::G.get_scripting_traces().find(" - from a script\r\n"));
    ksl::Utils::tracef_scripting("scripted %d", 9);
    EXPECT_TRUE(capture.has("[info ]\tscripted 9"));
    EXPECT_NE(std::string::npos, ksl::G.get_scripting_traces().find(" - scripted 9\r\n"));
    // This variant reaches the log but leaves the scripting text untouched.
    ksl::Utils::trace_mt("mt only");
    EXPECT_EQ(std::string::npos, ksl::G.get_scripting_traces().find("mt only"));
    EXPECT_TRUE(capture.contains("mt only"));
    ksl::G.clear_scripting_traces();
}

TEST(EngineUtils, CollectingCallbackSkipsTheV2Traces) {
    kstest::LogCapture capture;
    ksl::Utils::trace_install_callback(nullptr, nullptr);
    ksl::Utils::tracef_v2("hidden %d", 1);
    ksl::Utils::trace_v2("hidden too");
    // Still empty after both v2 calls, while the plain tracef below is collected, with the leading
    // blank of info traces and no line end.
    EXPECT_STREQ("", ksl::Utils::get_traces());
    ksl::Utils::tracef("seen %d", 2);
    EXPECT_STREQ(" seen 2", ksl::Utils::get_traces());
    // The callback and the collected text outlast this test unless they are undone here; after the
    // uninstall, trace_collection must read true.
    ksl::Utils::trace_uninstall_callback();
    ksl::Utils::clear_traces();
    EXPECT_TRUE(ksl::G.trace_collection);
}

TEST(EngineUtils, HexDigitsAndChecksums) {
    EXPECT_EQ(11, ksl::Utils::to_hex('b'));
    EXPECT_EQ(15, ksl::Utils::to_hex('F'));
    EXPECT_EQ(7, ksl::Utils::to_hex('7'));
    // A character that is no hex digit gives 16, one past the largest digit value, so callers can
    // tell it from a real digit.
    EXPECT_EQ(16, ksl::Utils::to_hex('G'));

    const unsigned char abc[] = {'a', 'b', 'c'};
    // The plain sum of the bytes: 97 + 98 + 99 = 294. The v2 checksum gives another value for the
    // same bytes, so the two cannot be compared with each other.
    EXPECT_EQ(294, ksl::Utils::get_buffer_checksum(abc, 3));
    EXPECT_EQ(19495, ksl::Utils::get_buffer_checksum_v2(abc, 3));
    const unsigned char zero[] = {0};
    EXPECT_EQ(0, ksl::Utils::get_buffer_checksum_v2(zero, 1));
    EXPECT_EQ(0, ksl::Utils::get_buffer_checksum(nullptr, 3));
    EXPECT_EQ(0, ksl::Utils::get_buffer_checksum_v2(abc, 0));
}

TEST(EngineUtils, WholeFiles) {
    kstest::TempDir dir;
    const std::string empty = dir.file("empty.txt");
    const std::string abc = dir.file("abc.txt");
    // Opening for writing and closing at once creates a file of zero bytes.
    fclose(fopen(empty.c_str(), "wb"));
    FILE* f = fopen(abc.c_str(), "wb");
    fputs("abc", f);
    fclose(f);

    // An empty file yields an allocated, terminated empty string, whereas a missing file or null
    // path yields nullptr. The caller owns the array and must release it before reusing the
    // pointer.
    char* content = ksl::Utils::read_file_content(empty.c_str());
    ASSERT_NE(nullptr, content);
    EXPECT_EQ(0, content[0]);
    ksl::Utils::safe_delete_array(content);
    content = ksl::Utils::read_file_content(abc.c_str());
    ASSERT_NE(nullptr, content);
    EXPECT_STREQ("abc", content);
    ksl::Utils::safe_delete_array(content);
    EXPECT_EQ(nullptr, ksl::Utils::read_file_content(dir.file("missing").c_str()));
    EXPECT_EQ(nullptr, ksl::Utils::read_file_content(nullptr));

    // Matches the buffer checksum of the same three bytes. An empty file and a null path both give
    // 0, so 0 alone does not reveal a failure.
    EXPECT_EQ(294, ksl::Utils::get_file_checksum(abc.c_str()));
    EXPECT_EQ(0, ksl::Utils::get_file_checksum(empty.c_str()));
    EXPECT_EQ(0, ksl::Utils::get_file_checksum(nullptr));
}

TEST(EngineUtils, ShellOperationsRunNothingAndOptionsAreNoUrls) {
    EXPECT_EQ(0, ksl::Utils::sys_exec("touch", "x", "y"));
    EXPECT_EQ(0, ksl::Utils::shellexe("a", "b", "c", 0, 0));
    // A leading '-' would be read by the opener as an option.
    EXPECT_EQ(0, ksl::Utils::open_url("--help"));
    EXPECT_EQ(0, ksl::Utils::open_url("-x"));
    EXPECT_EQ(0, ksl::Utils::open_url(""));
    EXPECT_EQ(0, ksl::Utils::open_url(nullptr));
}

} // namespace
