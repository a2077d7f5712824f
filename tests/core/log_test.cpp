/*
 * Drives ksc::Log and the process-wide ksc::LogMgr and judges them by what reaches their outputs:
 * files read back from a temporary folder, a callback that fills a Collected, and captured
 * standard output and error. Time stamps differ from run to run, so lines with a header are
 * matched against patterns, while bare lines are compared as they stand. Tests of a single log
 * build a local one, while the manager tests share one object and depend on their fixture to stop
 * it before and after each test. The tests with threads hold them all at an atomic flag so that
 * their first calls collide.
 */
#include "base/ksc_log.h"

#include "kstest.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <regex.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects what a log hands to its callback; passed as the callback's user pointer.
struct Collected {
    // One entry for each call of the callback, in call order, so the size also tells how many
    // messages got through. The entries are copies and stay valid after the call returns. Nothing
    // locks the vector, so the tests that write from several threads check files instead.
    std::vector<std::string> texts;

    static void record(const char* text, void* user) { static_cast<Collected*>(user)->texts.push_back(text); }
};

// A line break ends a line rather than separating two, so a final break adds no empty line, while
// an empty line in the middle is kept. "a\n\nb\n" gives "a", "" and "b"; an empty text gives no
// lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // A last line without a break runs to the end of the text. The step below then puts start
        // one past the size, which ends the loop.
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The count includes the entries "." and ".." and the descriptor that opendir itself holds while
// reading. These are the same in each call, so the number has a meaning only when compared with
// that of another call.
size_t open_descriptors() {
    size_t count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (readdir(fds))
            ++count;
        closedir(fds);
    }
    return count;
}

void write_text(const std::string& path, const std::string& text) {
    // The stream is flushed and closed when the function returns, so the text is in the file
    // before a log gets to open it. Whatever the file held before is replaced.
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// POSIX extended expression matched against the whole text; groups receive the subexpressions.
// (POSIX rather than std::regex, whose GCC 12 headers warn under -O1 with the sanitizers.)
bool whole_match(const std::string& text, const std::string& pattern,
                 std::vector<std::string>* groups = nullptr) {
    regex_t compiled;
    // Without REG_NEWLINE the two anchors stand for the ends of the whole text, so one pattern can
    // span several lines and has to contain their breaks. An alternation at the top level of a
    // pattern must be put in parentheses, or each anchor would bind to one branch only.
    if (regcomp(&compiled, ("^" + pattern + "$").c_str(), REG_EXTENDED) != 0) {
        // The failure is recorded here, so a broken pattern fails the test even where the caller
        // expects no match. A pattern that did not compile holds nothing to free.
        ADD_FAILURE() << "bad pattern " << pattern;
        return false;
    }
    // Slot 0 is the match of the whole expression and the subexpressions follow from 1, hence the
    // extra element.
    std::vector<regmatch_t> found(compiled.re_nsub + 1);
    bool matched = regexec(&compiled, text.c_str(), found.size(), found.data(), 0) == 0;
    if (matched && groups) {
        groups->clear();
        // Starting at 1 makes groups[0] the first parenthesised part. A group that takes no part
        // in the match has the offset -1, which substr cannot accept, so patterns used with groups
        // need every group to match.
        for (size_t i = 1; i < found.size(); ++i)
            groups->push_back(text.substr(found[i].rm_so, found[i].rm_eo - found[i].rm_so));
    }
    regfree(&compiled);
    return matched;
}

// Neither this pattern nor the next contains a group, so they can be put into a longer one without
// shifting the indices of its subexpressions. It matches a stamp such as 2024:01:31@09:05:07.
const std::string kDateTime = "[0-9]{4}:[0-9]{2}:[0-9]{2}@[0-9]{2}:[0-9]{2}:[0-9]{2}";
const std::string kTime = "[0-9]{2}:[0-9]{2}:[0-9]{2}";

} // namespace

TEST(Log, ModeZeroLinesCarryDateTimeCounterAndTag) {
    kstest::TempDir dir;
    const std::string path = dir.file("app.log");
    ksc::Log log;
    log.set_filename(path.c_str());
    log.enable();

    // The stamps in the file have a resolution of one second, as these two readings do, so the
    // comparison at the end includes both bounds.
    time_t before = time(nullptr);
    log.trace(3, "hello world");
    log.simple_trace(3, "plain line"); // does not advance the counter
    log.trace(1, "it broke");
    log.tracef(2, "value=%d", 42);
    time_t after = time(nullptr);

    const std::string content = kstest::read_file(path);
    // Only the first stamp is captured, so m holds exactly its six fields. The third message has
    // counter 2 because the plain line between took no number.
    const std::string shape = std::string("([0-9]{4}):([0-9]{2}):([0-9]{2})@([0-9]{2}):([0-9]{2}):([0-9]{2})"
                                          "\\(0000001\\)\t\\[info ]\thello world\n"
                                          "plain line\n" +
                                          kDateTime + "\\(0000002\\)\t\\[error]\tit broke\n" + kDateTime +
                                          "\\(0000003\\)\t\\[warn ]\tvalue=42\n");
    std::vector<std::string> m;
    ASSERT_TRUE(whole_match(content, shape, &m)) << content;

    // The fields are the real local date and time: catches a 0-based month or a 1900-based year.
    struct tm fields = {};
    // Undoes the usual shifts of struct tm: the year 2024 becomes 124 and January, written as 01,
    // becomes 0. A log that wrote the raw fields would give a time far outside the two bounds.
    fields.tm_year = std::stoi(m[0]) - 1900;
    fields.tm_mon = std::stoi(m[1]) - 1;
    fields.tm_mday = std::stoi(m[2]);
    fields.tm_hour = std::stoi(m[3]);
    fields.tm_min = std::stoi(m[4]);
    fields.tm_sec = std::stoi(m[5]);
    // A negative value lets mktime work out whether daylight saving time applies. With 0, a time
    // in summer could come out an hour off.
    fields.tm_isdst = -1;
    time_t written = mktime(&fields);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
}

TEST(Log, HeaderModes) {
    struct Case {
        int mode;
        std::string expected;
    };
    // The expected texts are patterns, so literal parentheses are escaped. Mode 1 has the time but
    // no counter or tag, mode 2 has all three, and the unknown values 17 and -1 behave like mode
    // 3, without a header.
    const Case cases[] = {
        {1, "\\(" + kTime + "\\)\tfirst\n\\(" + kTime + "\\)\tsecond\n"},
        {2, kTime + "\\(0000001\\)\t\\[info ]\tfirst\n" + kTime + "\\(0000002\\)\t\\[info ]\tsecond\n"},
        {3, "first\nsecond\n"},
        {17, "first\nsecond\n"},
        {-1, "first\nsecond\n"},
    };
    kstest::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("mode" + std::to_string(c.mode) + ".log");
        // A new log for each case starts its counter at 1 again, which the pattern for mode 2
        // relies on.
        ksc::Log log;
        log.set_filename(path.c_str());
        log.enable();
        log.set_trace_header_mode(c.mode);
        log.trace(3, "first");
        log.tracef(3, "%s", "second");
        const std::string content = kstest::read_file(path);
        EXPECT_TRUE(whole_match(content, c.expected)) << "mode " << c.mode << ":\n" << content;
    }
}

// Headers 1 and 2 give no date: a log that spans days gets a line with the new date whenever the
// date changes between two lines. Header 0 has the date in every line and 3 has no header. The date
// is moved by the time zone: 26 hours lie between UTC-12 and UTC+14.
TEST(Log, ALineGivesTheNewDateWhenTheDateChanges) {
    const char* zone = getenv("TZ");
    // The value is copied because setenv may change or free the text that getenv returned. After
    // this, zone itself is only tested for null.
    const std::string saved = zone ? zone : "";
    // Setting the variable alone need not affect later conversions to local time; tzset makes the
    // C library read it again.
    auto set_zone = [](const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    };
    struct Case {
        int mode;
        bool date_line;
    };
    kstest::TempDir dir;
    for (const Case& c : {Case{1, true}, Case{2, true}, Case{0, false}, Case{3, false}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        const std::string path = dir.file("days" + std::to_string(c.mode) + ".log");
        ksc::Log log;
        log.set_filename(path.c_str());
        log.enable();
        log.set_trace_header_mode(c.mode);
        // The sign in a POSIX zone is the reverse of the usual one, so "<-12>12" lies 12 hours
        // behind UTC and "<+14>-14" 14 hours ahead. At noon UTC on the 10th the first shows 00:00
        // on the 10th and the second 02:00 on the 11th. As 26 hours exceed a day, the dates differ
        // at whatever hour the test runs.
        set_zone("<-12>12");
        log.trace(3, "evening");
        set_zone("<+14>-14");
        log.trace(3, "morning");
        log.trace(3, "later");
        // Taken while the second zone is still set, since the date line it is compared with was
        // written under that zone.
        const std::string date = kstest::log_date_line();
        const std::vector<std::string> lines = lines_of(kstest::read_file(path));
        // Three messages and at most one date line: "later" falls under the same date as "morning"
        // and must not bring another.
        ASSERT_EQ(c.date_line ? 4u : 3u, lines.size());
        const std::string tag = c.mode == 2 ? "[info ]\t" : "";
        // Takes what follows the last tab. In mode 3 there is no tab: rfind gives npos, adding 1
        // wraps it to 0, and the whole line is returned.
        auto message = [](const std::string& line) { return line.substr(line.rfind('\t') + 1); };
        EXPECT_EQ("evening", message(lines[0]));
        if (c.date_line) {
            EXPECT_EQ(date, message(lines[1]));
            EXPECT_NE(std::string::npos, lines[1].find(tag + date));
        }
        EXPECT_EQ("morning", message(lines[c.date_line ? 2 : 1]));
        EXPECT_EQ("later", message(lines.back()));
    }
    if (zone)
        set_zone(saved.c_str());
    else {
        // An unset TZ means the system's zone, while an empty one does not, so a variable that was
        // absent has to be removed rather than set to the empty saved text.
        unsetenv("TZ");
        tzset();
    }
}

TEST(Log, ThresholdAndLevelTags) {
    struct Case {
        ksc::LOG_LEVEL threshold, level;
        bool written;
        std::string tag;
    };
    // A message passes when its level is not above the threshold, with no lower limit: -7 passes
    // at 3, and 5 passes at 9 but not at 3. Levels 1 to 4 have a tag; 0, -7 and 5 are written with
    // the header but without one.
    const Case cases[] = {
        {3, 4, false, ""},           {3, 1, true, "\\[error]\t"}, {3, 2, true, "\\[warn ]\t"},
        {3, 3, true, "\\[info ]\t"}, {4, 4, true, "\\[debug]\t"}, {3, 0, true, ""},
        {3, -7, true, ""},           {3, 5, false, ""},           {9, 5, true, ""},
        {1, 2, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("threshold " + std::to_string(c.threshold) + ", level " + std::to_string(c.level));
        ksc::Log log;
        Collected got;
        log.set_trace_callback(&Collected::record, &got);
        log.set_trace_header_mode(2);
        log.set_trace_level_threshold(c.threshold);
        log.enable();
        log.tracef(c.level, "message %d", 1);
        log.simple_trace(c.level, "plain");
        if (!c.written) {
            EXPECT_TRUE(got.texts.empty());
            continue;
        }
        // Exactly two calls, one for each message. The formatted one arrives with its header and
        // no line break, the simple one without a header but with a break.
        ASSERT_EQ(got.texts.size(), 2u);
        EXPECT_TRUE(whole_match(got.texts[0], kTime + "\\(0000001\\)\t" + c.tag + "message 1"))
            << got.texts[0];
        EXPECT_EQ(got.texts[1], "plain\n");
    }
}

TEST(Log, DisabledLogWritesNothingAndCreatesNoFile) {
    kstest::TempDir dir;
    const std::string path = dir.file("quiet.log");
    // The capture begins before the log exists and is read after it is destroyed, so anything
    // printed by its construction or destruction would show up in the match too.
    testing::internal::CaptureStdout();
    {
        ksc::Log log;
        Collected got;
        log.set_filename(path.c_str());
        log.set_trace_callback(&Collected::record, &got);
        log.send_to_terminal(true);
        log.trace(1, "a");
        log.tracef(1, "%s", "b");
        log.simple_trace(1, "c");
        log.simple_tracef(1, "%s", "d");
        EXPECT_TRUE(got.texts.empty());
        EXPECT_FALSE(kstest::file_exists(path));

        log.enable();
        log.trace(3, "on");
        log.disable();
        log.trace(3, "off again");
        // One entry proves both switches: enable let "on" through, and disable stopped the message
        // after it. The four messages sent before enable were dropped rather than kept for later.
        EXPECT_EQ(got.texts, std::vector<std::string>{"on"});
    }
    const std::string echoed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(whole_match(echoed, "\n\\[" + kTime + "] on")) << echoed;
}

TEST(Log, FormattedMessagesAreCutAt8190Characters) {
    kstest::TempDir dir;
    // One below the limit, the limit itself, one above and far above. At 8191 the two formatted
    // calls lose one character, while the two plain calls keep all of them.
    for (size_t length : {size_t(8189), size_t(8190), size_t(8191), size_t(10000)}) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::string path = dir.file("long" + std::to_string(length) + ".log");
        const std::string text(length, 'x');
        ksc::Log log;
        log.set_filename(path.c_str());
        log.set_trace_header_mode(3);
        log.enable();
        log.tracef(3, "%s", text.c_str());
        log.trace(3, text.c_str());
        log.simple_tracef(3, "%s", text.c_str());
        log.simple_trace(3, text.c_str());

        const std::vector<std::string> lines = lines_of(kstest::read_file(path));
        // The count also shows that a cut message still gets its line break. Without it, the first
        // two messages of the 10000 round would run together into one line of 18190 characters.
        ASSERT_EQ(lines.size(), 4u);
        const size_t cut = std::min(length, size_t(8190));
        EXPECT_EQ(lines[0].size(), cut);
        EXPECT_EQ(lines[1].size(), length);
        EXPECT_EQ(lines[2].size(), cut);
        EXPECT_EQ(lines[3].size(), length);
    }
}

TEST(Log, CallbackGetsBareTextFullLineOrTextWithLineBreak) {
    ksc::Log log; // no file: the callback works on its own
    Collected got;
    log.set_trace_callback(&Collected::record, &got);
    log.enable();
    log.trace(3, "bare");
    log.tracef(2, "n=%d", 7);
    log.simple_trace(3, "simple");
    log.simple_tracef(3, "simple %s", "formatted");

    ASSERT_EQ(got.texts.size(), 4u);
    EXPECT_EQ(got.texts[0], "bare");
    // The counter reads 2 although the text before it came without a header: a bare message still
    // takes a number.
    EXPECT_TRUE(whole_match(got.texts[1], kDateTime + "\\(0000002\\)\t\\[warn ]\tn=7")) << got.texts[1];
    EXPECT_EQ(got.texts[2], "simple\n");
    EXPECT_EQ(got.texts[3], "simple formatted\n");

    // A null callback removes the sink even with a user pointer given, so the count below stays at
    // four.
    log.set_trace_callback(nullptr, &got);
    log.trace(3, "after removal");
    EXPECT_EQ(got.texts.size(), 4u);
}

TEST(Log, TerminalEchoPutsTheLineBreakFirst) {
    ksc::Log log;
    log.enable();
    testing::internal::CaptureStdout();
    log.trace(3, "not echoed");
    log.send_to_terminal(true);
    log.trace(3, "first");
    log.tracef(1, "second %d", 2);
    log.simple_trace(3, "third");
    log.simple_tracef(3, "fourth %s", "x");
    const std::string echoed = testing::internal::GetCapturedStdout();
    // The break comes before each message and none follows the last, so the echo ends in "fourth
    // x". The stamp is the echo's own: this log is in its default header mode, yet no date,
    // counter or tag is echoed.
    const std::string stamp = "\n\\[" + kTime + "] ";
    EXPECT_TRUE(whole_match(echoed, stamp + "first" + stamp + "second 2\nthird\nfourth x")) << echoed;
}

TEST(Log, FileSwitchSkipsLinesButCounterRuns) {
    kstest::TempDir dir;
    const std::string path = dir.file("switch.log");
    ksc::Log log;
    Collected got;
    log.set_filename(path.c_str());
    log.set_trace_callback(&Collected::record, &got);
    log.set_trace_header_mode(2);
    log.enable();
    log.write_to_file(false);
    log.trace(3, "skipped");
    log.write_to_file(true);
    log.trace(3, "kept");
    // Number 1 went to the skipped message, so the first line in the file carries 2. The callback
    // is not affected by the file switch and gets both.
    EXPECT_TRUE(whole_match(kstest::read_file(path), kTime + "\\(0000002\\)\t\\[info ]\tkept\n"));
    EXPECT_EQ(got.texts.size(), 2u);
}

TEST(Log, CloseReopensAndTruncatesAgain) {
    kstest::TempDir dir;
    const std::string path = dir.file("cycle.log");
    write_text(path, "old content\n");
    ksc::Log log;
    log.set_filename(path.c_str());
    log.set_trace_header_mode(2);
    log.enable();
    log.trace(3, "one");
    EXPECT_TRUE(whole_match(kstest::read_file(path), kTime + "\\(0000001\\)\t\\[info ]\tone\n"));
    // Closing does not disable the log. The next message opens the file again and truncates it, so
    // "one" is gone, but the counter goes on to 2 instead of starting over.
    EXPECT_TRUE(log.close());
    EXPECT_TRUE(log.close()); // closing twice is harmless
    log.trace(3, "two");
    EXPECT_TRUE(whole_match(kstest::read_file(path), kTime + "\\(0000002\\)\t\\[info ]\ttwo\n"));
}

TEST(Log, AppendModeKeepsExistingLines) {
    kstest::TempDir dir;
    const std::string path = dir.file("append.log");
    write_text(path, "old content\n");
    ksc::Log log;
    log.set_trace_header_mode(3);
    log.enable();
    EXPECT_TRUE(log.open(path.c_str(), true));
    log.trace(3, "new");
    log.close();
    // Set after the close so that it governs the next opening: "fresh" then replaces both earlier
    // lines. With append mode still on, it would have been added after them.
    log.set_append_mode(false);
    EXPECT_EQ(kstest::read_file(path), "old content\nnew\n");
    log.trace(3, "fresh");
    EXPECT_EQ(kstest::read_file(path), "fresh\n");
}

TEST(Log, OpenOnAnOpenedLogOnlyStoresTheName) {
    kstest::TempDir dir;
    const std::string first = dir.file("first.log"), second = dir.file("second.log");
    ksc::Log log;
    log.set_trace_header_mode(3);
    log.enable();
    log.open(first.c_str(), false);
    EXPECT_TRUE(kstest::file_exists(first)); // open runs the open step at once
    log.trace(3, "a");
    // The stream stays on the first file until the log is closed, although get_filename already
    // gives the new name. So "b" still lands in the first file, and the message after close
    // creates the second.
    log.open(second.c_str(), false);
    EXPECT_STREQ(log.get_filename(), second.c_str());
    log.trace(3, "b");
    EXPECT_FALSE(kstest::file_exists(second));
    log.close();
    log.trace(3, "c");
    EXPECT_EQ(kstest::read_file(first), "a\nb\n");
    EXPECT_EQ(kstest::read_file(second), "c\n");

    // A null name is ignored and the stored one stays.
    log.set_filename(nullptr);
    EXPECT_STREQ(log.get_filename(), second.c_str());
}

// The loss is said once on standard error, naming the file and why, also when the log is closed and
// opened again on the same name.
TEST(Log, UnopenableFileLosesLinesButOtherSinksWork) {
    kstest::TempDir dir;
    // The parent folder does not exist, so creating the file fails for every user. A test built on
    // file permissions would not fail for root.
    const std::string path = dir.file("no-such-dir/x.log");
    ksc::Log log;
    Collected got;
    log.set_filename(path.c_str());
    log.set_trace_callback(&Collected::record, &got);
    log.send_to_terminal(true);
    log.enable();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    log.trace(1, "lost");
    log.simple_tracef(1, "also %s", "lost");
    log.close();
    log.trace(3, "lost again");
    const std::string said = testing::internal::GetCapturedStderr();
    const std::string echoed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(got.texts, (std::vector<std::string>{"lost", "also lost\n", "lost again"}));
    EXPECT_TRUE(whole_match(echoed, "\n\\[" + kTime + "] lost\nalso lost\n\\[" + kTime + "] lost again"))
        << echoed;
    // Comparing the whole captured text proves that the notice came once: three messages were
    // lost, with a close between the second and the third, and a repeat would make the text
    // longer.
    EXPECT_EQ("*** The log file cannot be opened, so its lines are lost: unable to create the file " + path +
                  " (No such file or directory).\n",
              said);
    EXPECT_FALSE(kstest::file_exists(path));
}

// A link planted at the log's name (a shared temporary folder) is not followed, whether the log
// starts its file again or appends to it: the file it points to keeps its bytes and the lines are
// lost, as for a file that cannot be opened.
TEST(Log, ALinkAtTheLogsNameIsNotWrittenThrough) {
    kstest::TempDir dir;
    const std::string victim = dir.file("victim.txt");
    write_text(victim, "the user's own bytes\n");
    const std::string path = dir.file("_kestrun_log.txt");
    ASSERT_EQ(0, symlink(victim.c_str(), path.c_str()));
    for (bool append : {false, true}) {
        ksc::Log log;
        log.set_trace_header_mode(3);
        log.enable();
        // The result is true although no line can be written, so it does not tell a caller whether
        // the file was opened.
        EXPECT_TRUE(log.open(path.c_str(), append));
        log.trace(1, "secret line");
        log.close();
        EXPECT_EQ("the user's own bytes\n", kstest::read_file(victim))
            << (append ? "appending" : "truncating");
    }
}

TEST(Log, NullMessagesAreIgnored) {
    ksc::Log log;
    Collected got;
    log.set_trace_callback(&Collected::record, &got);
    log.set_trace_header_mode(2);
    log.enable();
    const char* none = nullptr;
    log.trace(3, none);
    log.tracef(3, none);
    log.simple_trace(3, none);
    log.simple_tracef(3, none);
    EXPECT_TRUE(got.texts.empty());
    log.tracef(3, "%s", "counted");
    ASSERT_EQ(got.texts.size(), 1u);
    // The counter is still at 1, so the null messages before it took no numbers.
    EXPECT_TRUE(whole_match(got.texts[0], kTime + "\\(0000001\\)\t\\[info ]\tcounted"));
}

TEST(Log, ConcurrentWritersGetUniqueCountersAndWholeLines) {
    constexpr int threads = 8, per_thread = 200, rounds = 5;
    kstest::TempDir dir;
    const std::string shape(kDateTime + "\\(([0-9]{7})\\)\t\\[info ]\tthread ([0-9]+) message ([0-9]+)");
    for (int round = 0; round < rounds; ++round) {
        const std::string path = dir.file("threads" + std::to_string(round) + ".log");
        {
            // The log is destroyed at the end of this block, after the threads are joined and
            // before the file is read.
            ksc::Log log;
            log.set_filename(path.c_str());
            log.enable();
            // Released together, so the first messages also race for the open step.
            std::atomic<bool> go{false};
            std::vector<std::thread> pool;
            for (int t = 0; t < threads; ++t) {
                // The thread number is captured by value because the loop goes on changing t. The
                // log and the flag are captured by reference, which holds because every thread is
                // joined before they go out of scope.
                pool.emplace_back([&log, &go, t] {
                    while (!go.load())
                        std::this_thread::yield();
                    for (int i = 0; i < per_thread; ++i)
                        log.tracef(3, "thread %d message %d", t, i);
                });
            }
            go = true;
            for (auto& th : pool)
                th.join();
        }

        const std::vector<std::string> lines = lines_of(kstest::read_file(path));
        // 8 threads with 200 messages each make 1600 lines. Two lines run together, or one lost,
        // would already fail here.
        ASSERT_EQ(lines.size(), size_t(threads * per_thread)) << "round " << round;
        std::set<int> counters;
        std::vector<int> last_counter(threads, 0), next_message(threads, 0);
        for (const std::string& line : lines) {
            std::vector<std::string> m;
            ASSERT_TRUE(whole_match(line, shape, &m)) << line;
            int counter = std::stoi(m[0]), t = std::stoi(m[1]), i = std::stoi(m[2]);
            counters.insert(counter);
            // The expected message number starts at 0 for each thread and rises by one with each
            // of its lines, so a lost, repeated or swapped line is caught at once. The counter
            // must rise within a thread too, but may have gaps there, filled by the others.
            ASSERT_EQ(i, next_message[t]++) << "lines of one thread keep their order";
            EXPECT_GT(counter, last_counter[t]);
            last_counter[t] = counter;
        }
        // 1600 different counters with 1 as the lowest and 1600 as the highest leave no room for a
        // gap or a duplicate.
        ASSERT_EQ(counters.size(), size_t(threads * per_thread));
        EXPECT_EQ(*counters.begin(), 1);
        EXPECT_EQ(*counters.rbegin(), threads * per_thread);
    }
}

TEST(Log, OpenStepRunsOnceWithoutTheLock) {
    // With the lock off, racing first messages must still open the file once: a second open on
    // the same stream fails and every later line would be lost.
    constexpr int threads = 8, rounds = 20;
    kstest::TempDir dir;
    // Taken before the first log exists and compared once the last is destroyed, so each round has
    // to give back every descriptor it opened.
    const size_t descriptors_before = open_descriptors();
    for (int round = 0; round < rounds; ++round) {
        const std::string path = dir.file("nolock" + std::to_string(round) + ".log");
        ksc::Log log;
        log.set_filename(path.c_str());
        log.set_trace_header_mode(3);
        log.use_thread_lock(false);
        log.write_to_file(false); // unlocked writes to one stream would race
        log.enable();
        std::atomic<bool> go{false};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&log, &go] {
                while (!go.load())
                    std::this_thread::yield();
                log.trace(3, "first");
            });
        }
        go = true;
        for (auto& th : pool)
            th.join();
        // Lock and file output come back only after all threads are joined. The "first" messages
        // were sent while file output was off, so the file must hold just the line written from
        // here on.
        log.use_thread_lock(true);
        log.write_to_file(true);
        log.trace(3, "after the race");
        ASSERT_EQ(kstest::read_file(path), "after the race\n") << "round " << round;
    }
    // Two racing opens would leave a second descriptor behind.
    EXPECT_EQ(open_descriptors(), descriptors_before);
}

TEST(LogMgrSingleton, FirstCallsFromManyThreadsShareOneManager) {
    // Nothing else in this process has touched the manager yet.
    constexpr int threads = 16;
    std::atomic<bool> go{false};
    // Sized in advance so that each thread writes to its own element without a lock; joining the
    // threads makes the values visible to the checks below.
    std::vector<ksc::LogMgr*> seen(threads, nullptr);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&go, &seen, t] {
            while (!go.load())
                std::this_thread::yield();
            // Odd threads use get and even ones getptr, so the two race against each other for the
            // first call and must still end up with one object.
            seen[t] = (t % 2) ? ksc::LogMgr::get() : ksc::LogMgr::getptr();
        });
    }
    go = true;
    for (auto& th : pool)
        th.join();
    ASSERT_NE(seen[0], nullptr);
    for (ksc::LogMgr* m : seen)
        EXPECT_EQ(m, seen[0]);
    EXPECT_EQ(ksc::LogMgr::_singleton, seen[0]);
}

class LogMgrTest : public testing::Test {
protected:
    // Leaves the manager without a default log, whatever ran before. Several tests start by
    // relying on that.
    void SetUp() override { mgr->stop(); }
    // A started manager owns every registered log, so this also releases named logs made without start.
    void TearDown() override {
        // Also works when the test left the manager running, since starting it with a live default
        // log changes nothing.
        mgr->start(nullptr, false);
        mgr->stop();
    }

    ksc::LogMgr* mgr = ksc::LogMgr::get();
    // The folder is a member, so it is destroyed after TearDown, when the logs writing into it
    // have been stopped.
    kstest::TempDir dir;
};

TEST_F(LogMgrTest, StartTwiceKeepsTheFirstLog) {
    const std::string first = dir.file("first.log"), second = dir.file("second.log");
    EXPECT_EQ(mgr->get_default_log(), nullptr);
    EXPECT_TRUE(mgr->start(first.c_str(), true));
    ksc::Log* log = mgr->get_default_log();
    ASSERT_NE(log, nullptr);
    // Returns true although the name and the disabled flag are both ignored. The message below
    // still reaches the first file, so the log was not switched off either.
    EXPECT_TRUE(mgr->start(second.c_str(), false));
    EXPECT_EQ(mgr->get_default_log(), log);
    EXPECT_STREQ(log->get_filename(), first.c_str());
    mgr->trace("hello");
    EXPECT_TRUE(whole_match(kstest::read_file(first), kDateTime + "\\(0000001\\)\t\\[info ]\thello\n"));
    EXPECT_FALSE(kstest::file_exists(second));
}

TEST_F(LogMgrTest, StartWithNullFileMakesALogWithoutFileOutput) {
    EXPECT_TRUE(mgr->start(nullptr, true));
    ksc::Log* log = mgr->get_default_log();
    ASSERT_NE(log, nullptr);
    EXPECT_STREQ(log->get_filename(), "");
    Collected got;
    log->set_trace_callback(&Collected::record, &got);
    mgr->trace("to the callback");
    EXPECT_EQ(got.texts, std::vector<std::string>{"to the callback"});

    // Its file output stays off even when it is given a file later.
    const std::string path = dir.file("later.log");
    // Needed because open on an opened log would just store the name. After the close, open
    // creates the file at once, which is why it exists but stays empty.
    log->close();
    log->open(path.c_str(), false);
    mgr->trace("not in the file");
    EXPECT_TRUE(kstest::file_exists(path));
    EXPECT_EQ(kstest::read_file(path), "");
}

TEST_F(LogMgrTest, StopEndsTheDefaultLogAndStartWorksAgain) {
    const std::string first = dir.file("first.log"), second = dir.file("second.log");
    ASSERT_TRUE(mgr->start(first.c_str(), true));
    // A second log registered beside the default one, so stop has more than one to end.
    mgr->create_log(dir.file("named.log").c_str(), true)->trace(3, "named");
    mgr->simple_trace("before stop");
    EXPECT_TRUE(mgr->stop());
    EXPECT_EQ(mgr->get_default_log(), nullptr);

    // Without a default log these calls do nothing: they neither fail nor bring the stopped log
    // back, and the first file keeps its single line.
    mgr->trace("after stop");
    mgr->tracef_error("after %s", "stop");
    mgr->simple_tracef("after %s", "stop");
    EXPECT_EQ(kstest::read_file(first), "before stop\n");

    ASSERT_TRUE(mgr->start(second.c_str(), true));
    ASSERT_NE(mgr->get_default_log(), nullptr);
    mgr->simple_trace("restarted");
    EXPECT_EQ(kstest::read_file(second), "restarted\n");
    EXPECT_EQ(kstest::read_file(first), "before stop\n");
}

TEST_F(LogMgrTest, TraceFunctionsWriteAtTheirLevels) {
    const std::string path = dir.file("levels.log");
    ASSERT_TRUE(mgr->start(path.c_str(), true));
    ksc::Log* log = mgr->get_default_log();
    Collected got;
    log->set_trace_callback(&Collected::record, &got);
    log->set_trace_header_mode(2);

    // The default threshold drops level 4. The dropped messages take no numbers either, as "i"
    // below is still number 1.
    mgr->trace_debug("dropped at the default threshold");
    mgr->tracef_debug("%s", "dropped too");
    // Raised by one so that debug messages pass; the other levels were passing already.
    log->set_trace_level_threshold(4);

    mgr->trace("i");
    mgr->trace_warning("w");
    mgr->trace_error("e");
    mgr->trace_debug("d");
    mgr->simple_trace("s");
    mgr->tracef("fi%d", 1);
    mgr->tracef_warning("fw%d", 2);
    mgr->tracef_error("fe%d", 3);
    mgr->tracef_debug("fd%d", 4);
    mgr->simple_tracef("fs%d", 5);
    const char* none = nullptr;
    mgr->trace(none);
    mgr->tracef(none);
    mgr->simple_trace(none);

    const std::vector<std::string> lines = lines_of(kstest::read_file(path));
    const std::string t = kTime;
    // The simple lines carry no header and take no number, so the counter goes from 4 to 5 across
    // "s". The null messages left no trace at all.
    const std::vector<std::string> expected = {
        t + "\\(0000001\\)\t\\[info ]\ti",
        t + "\\(0000002\\)\t\\[warn ]\tw",
        t + "\\(0000003\\)\t\\[error]\te",
        t + "\\(0000004\\)\t\\[debug]\td",
        "s",
        t + "\\(0000005\\)\t\\[info ]\tfi1",
        t + "\\(0000006\\)\t\\[warn ]\tfw2",
        t + "\\(0000007\\)\t\\[error]\tfe3",
        t + "\\(0000008\\)\t\\[debug]\tfd4",
        "fs5",
    };
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_TRUE(whole_match(lines[i], expected[i])) << lines[i];
    // The manager hands its formatted text to the log's plain trace, so the callback gets it bare.
    EXPECT_EQ(got.texts,
              (std::vector<std::string>{"i", "w", "e", "d", "s\n", "fi1", "fw2", "fe3", "fd4", "fs5\n"}));
}

TEST_F(LogMgrTest, FormattedManagerMessagesAreCutAt8190) {
    ASSERT_TRUE(mgr->start(nullptr, true));
    Collected got;
    mgr->get_default_log()->set_trace_callback(&Collected::record, &got);
    const std::string text(10000, 'y');
    mgr->tracef("%s", text.c_str());
    mgr->trace(text.c_str());
    mgr->simple_tracef("%s", text.c_str());
    ASSERT_EQ(got.texts.size(), 3u);
    // The cut is made for the formatted calls alone. In the simple one the line break is added
    // after it, which gives 8191 characters.
    EXPECT_EQ(got.texts[0], text.substr(0, 8190));
    EXPECT_EQ(got.texts[1], text);
    EXPECT_EQ(got.texts[2], text.substr(0, 8190) + "\n");
}

TEST_F(LogMgrTest, CreatedLogDisabledNeverMakesItsFile) {
    const std::string path = dir.file("disabled.log");
    ksc::Log* log = mgr->create_log(path.c_str(), false);
    ASSERT_NE(log, nullptr);
    log->trace(1, "x");
    log->tracef(1, "%s", "x");
    log->simple_trace(1, "x");
    log->simple_tracef(1, "%s", "x");
    // A log that was created disabled is registered like any other, so it can be killed through
    // the manager.
    EXPECT_TRUE(mgr->kill_log(log));
    EXPECT_FALSE(kstest::file_exists(path));
}

TEST_F(LogMgrTest, CreatedLogTruncatesItsFileAtTheFirstMessage) {
    const std::string path = dir.file("truncate.log");
    write_text(path, "old content\n");
    ksc::Log* log = mgr->create_log(path.c_str(), true);
    // Creating an enabled log does not touch its file; the old content goes when the first message
    // opens it.
    EXPECT_EQ(kstest::read_file(path), "old content\n");
    log->simple_trace(3, "new");
    EXPECT_EQ(kstest::read_file(path), "new\n");
}

TEST_F(LogMgrTest, CreateLogWithNullNameReturnsTheDefaultLog) {
    // With no default log to hand out the result is null, so a null name does not create a log.
    EXPECT_EQ(mgr->create_log(nullptr, true), nullptr);
    ASSERT_TRUE(mgr->start(nullptr, false));
    EXPECT_EQ(mgr->create_log(nullptr, true), mgr->get_default_log());
}

TEST_F(LogMgrTest, CreateLogTwiceWithOneNameKeepsTheSecond) {
    const std::string path = dir.file("twice.log");
    ksc::Log* first = mgr->create_log(path.c_str(), true);
    first->set_trace_header_mode(3);
    first->trace(3, "first");
    ksc::Log* second = mgr->create_log(path.c_str(), true);
    ASSERT_NE(first, second);
    second->set_trace_header_mode(3);
    second->trace(3, "second");
    // The second log opened the file afresh at its first message, which removed the line "first".
    EXPECT_EQ(kstest::read_file(path), "second\n");
    // The replaced log is still alive for its holder (a deleted one would fail here), but it no
    // longer writes into the file its successor owns, and the manager no longer knows it.
    Collected got;
    first->set_trace_callback(&Collected::record, &got);
    first->trace(3, "late");
    EXPECT_EQ(got.texts, std::vector<std::string>{"late"});
    EXPECT_EQ(kstest::read_file(path), "second\n");
    // The manager looks for the object itself: the name is still registered, but to the second
    // log.
    EXPECT_FALSE(mgr->kill_log(first));
    // Stop on a manager that was never started leaves named logs alone.
    mgr->stop();
    second->trace(3, "still alive");
    first->trace(3, "also alive");
    EXPECT_EQ(kstest::read_file(path), "second\nstill alive\n");
    // Once started, stop releases the survivor and the replaced log, each once (the leak checker
    // reports either one left behind).
    ASSERT_TRUE(mgr->start(nullptr, true));
    mgr->stop();
}

TEST_F(LogMgrTest, ReplacingTheDefaultLogMovesTheDefaultPointer) {
    const std::string path = dir.file("default.log");
    ASSERT_TRUE(mgr->start(path.c_str(), true));
    ksc::Log* replacement = mgr->create_log(path.c_str(), true);
    // The new log has the name of the default one and so takes its place; calls through the
    // manager go to it without another start.
    EXPECT_EQ(mgr->get_default_log(), replacement);
    replacement->set_trace_header_mode(3);
    mgr->trace("through the manager");
    EXPECT_EQ(kstest::read_file(path), "through the manager\n");
}

TEST_F(LogMgrTest, KillLog) {
    const std::string path = dir.file("named.log");
    EXPECT_FALSE(mgr->kill_log(nullptr));

    ksc::Log* registered = mgr->create_log(path.c_str(), true);
    registered->set_trace_header_mode(3);
    {
        // Shares the registered name but is not the manager's: left alone.
        ksc::Log stranger;
        stranger.set_filename(path.c_str());
        EXPECT_FALSE(mgr->kill_log(&stranger)); // deleting it would fail at the end of this scope
    }
    registered->trace(3, "registered still works");
    EXPECT_EQ(kstest::read_file(path), "registered still works\n");

    // Found by identity even after it was renamed.
    registered->set_filename(dir.file("renamed.log").c_str());
    EXPECT_TRUE(mgr->kill_log(registered));
    EXPECT_EQ(mgr->create_log(nullptr, true), nullptr);
}

TEST_F(LogMgrTest, KillingTheDefaultLogClearsTheDefaultPointer) {
    const std::string path = dir.file("default.log");
    ASSERT_TRUE(mgr->start(path.c_str(), true));
    ksc::Log* log = mgr->get_default_log();
    log->set_trace_header_mode(3);
    mgr->trace("before");
    EXPECT_TRUE(mgr->kill_log(log));
    EXPECT_EQ(mgr->get_default_log(), nullptr);
    // With the default pointer cleared, the manager drops these messages instead of using the
    // deleted log.
    mgr->trace("after");
    mgr->tracef("%s", "after");
    EXPECT_EQ(kstest::read_file(path), "before\n");
}

TEST_F(LogMgrTest, StartAfterTheDefaultLogWasKilledMakesANewOne) {
    const std::string first = dir.file("first.log");
    const std::string second = dir.file("second.log");
    ASSERT_TRUE(mgr->start(first.c_str(), true));
    ASSERT_TRUE(mgr->kill_log(mgr->get_default_log()));

    // Killing the default log does not stop the manager, yet start has to make a new log here
    // rather than treat itself as already running.
    ASSERT_TRUE(mgr->start(second.c_str(), true));
    ASSERT_NE(mgr->get_default_log(), nullptr);
    mgr->get_default_log()->set_trace_header_mode(3);
    mgr->trace("again");
    EXPECT_EQ(kstest::read_file(second), "again\n");
    // A second start with a live default log changes nothing.
    EXPECT_TRUE(mgr->start(first.c_str(), true));
    mgr->trace("still second");
    EXPECT_EQ(kstest::read_file(second), "again\nstill second\n");
}
