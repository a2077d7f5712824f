#include "base/ksc_utils_digest.h"
#include "base/ksc_utils_file.h"

#include "kstest.h"
#include "kstest_files.h"
#include "kstest_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

void write_text(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!text.empty()) fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

// The names in a folder, sorted, without . and ..
std::vector<std::string> names_in(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
        while (const dirent* e = readdir(d))
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A buffer whose bytes past the first `size` are a fence: a write beyond the size a call was given
// shows as a changed fence byte.
struct Fenced {
    explicit Fenced(unsigned size) : bytes(size + 8, '#'), size(size) {}
    char* data() { return bytes.data(); }
    std::string text() const { return std::string(bytes.data()); }
    bool fence_intact() const { return std::string(bytes.data() + size, 8) == std::string(8, '#'); }
    std::vector<char> bytes;
    unsigned size;
};

} // namespace

TEST(UtilsFile, ReadersReturnWholeFilesAndTheirSize) {
    kstest::TempDir dir;
    const std::string five = dir.file("five.bin"), empty = dir.file("empty.bin");
    write_text(five, std::string("ab\0de", 5));
    write_text(empty, "");

    unsigned size = 99;
    unsigned char* data = ksc::utils::file_content_read(five.c_str(), &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(memcmp(data, "ab\0de", 5), 0);
    ksc::utils::file_content_free(data);

    size = 99;
    data = ksc::utils::file_content_read_v2(five.c_str(), &size, true);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, 5u);
    EXPECT_EQ(memcmp(data, "ab\0de", 6), 0); // the sixth byte is the added 0
    ksc::utils::file_content_free(data);

    data = ksc::utils::read_file_content(five.c_str(), nullptr);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[4], 'e');
    ksc::utils::file_content_free(data);

    // An empty file: null, but its size is still reported.
    size = 99;
    EXPECT_EQ(ksc::utils::file_content_read(empty.c_str(), &size), nullptr);
    EXPECT_EQ(size, 0u);
    size = 99;
    EXPECT_EQ(ksc::utils::file_content_read_v2(empty.c_str(), &size, true), nullptr);
    EXPECT_EQ(size, 0u);

    // Missing files, directories and null paths: null, size untouched.
    const std::string missing = dir.file("missing");
    for (const char* path : {missing.c_str(), dir.path().c_str(), static_cast<const char*>(nullptr)}) {
        size = 99;
        EXPECT_EQ(ksc::utils::file_content_read(path, &size), nullptr) << (path ? path : "null");
        EXPECT_EQ(size, 99u);
    }
    ksc::utils::file_content_free(nullptr);

    EXPECT_EQ(ksc::utils::file_size(five.c_str()), 5);
    EXPECT_EQ(ksc::utils::file_size(empty.c_str()), 0);
    EXPECT_EQ(ksc::utils::file_size(dir.file("missing").c_str()), 0);
    EXPECT_EQ(ksc::utils::file_size(dir.path().c_str()), 0);
    EXPECT_EQ(ksc::utils::file_size(nullptr), 0);
}

TEST(UtilsFile, WriteCreatesTruncatesAndReportsFailures) {
    kstest::TempDir dir;
    const std::string path = dir.file("out.bin");
    write_text(path, "a much longer old content");
    unsigned char bytes[] = {1, 2, 0, 4};
    ASSERT_TRUE(ksc::utils::file_content_write(path.c_str(), bytes, 4));
    EXPECT_EQ(kstest::read_file(path), std::string("\1\2\0\4", 4));

    EXPECT_FALSE(ksc::utils::file_content_write(nullptr, bytes, 4));
    EXPECT_FALSE(ksc::utils::file_content_write(path.c_str(), nullptr, 4));
    EXPECT_FALSE(ksc::utils::file_content_write(path.c_str(), bytes, 0));
    EXPECT_FALSE(ksc::utils::file_content_write(dir.file("no/such/dir.bin").c_str(), bytes, 4));
    // A device that accepts the open but has no room: the lost bytes must not be reported as written.
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0) << "the test needs /dev/full";
    EXPECT_FALSE(ksc::utils::file_content_write("/dev/full", bytes, 4));
}

// The replacing writer: the new bytes or the old ones, never a mix. A full disk (the file size
// limit of a child process) leaves the old file and no part file; a FIFO or folder is refused.
TEST(UtilsFile, ReplaceWritesWholeOrLeavesTheOldFile) {
    kstest::TempDir dir;
    const std::string path = dir.file("settings.xml");
    const std::string old = "<old settings that must survive/>";
    write_text(path, old);
    const std::string text(4096, 'n');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    EXPECT_EQ(1, kstest::run_with_file_size_limit(100, [&] {
                  char why[512] = {0};
                  const bool replaced =
                      ksc::utils::file_content_replace(path.c_str(), bytes, 4096, why, sizeof(why));
                  const bool named = strstr(why, path.c_str()) && strstr(why, "File too large");
                  return !replaced && named ? 1 : 2;
              }));
    EXPECT_EQ(old, kstest::read_file(path));
    EXPECT_EQ(std::vector<std::string>{"settings.xml"}, names_in(dir.path()));

    ASSERT_TRUE(ksc::utils::file_content_replace(path.c_str(), bytes, 4096));
    EXPECT_EQ(text, kstest::read_file(path));
    EXPECT_EQ(std::vector<std::string>{"settings.xml"}, names_in(dir.path()));
    ASSERT_TRUE(ksc::utils::file_content_replace(path.c_str(), bytes, 0));
    EXPECT_EQ("", kstest::read_file(path));

    char why[512] = {0};
    EXPECT_FALSE(ksc::utils::file_content_replace(dir.path().c_str(), bytes, 4, why, sizeof(why)));
    EXPECT_NE(nullptr, strstr(why, "is a folder, not a regular file: refused.")) << why;
    EXPECT_FALSE(
        ksc::utils::file_content_replace(dir.file("no/such/dir.bin").c_str(), bytes, 4, why, sizeof(why)));
    EXPECT_NE(nullptr, strstr(why, "unable to create the file")) << why;
    EXPECT_FALSE(ksc::utils::file_content_replace(nullptr, bytes, 4));
    EXPECT_FALSE(ksc::utils::file_content_replace(path.c_str(), nullptr, 4));
}

// A link another user planted at the name of a file the system writes, or at the name of its part
// file, is never written through: the file it points to keeps its bytes. The writers that open a
// file refuse the link and say so; the replacing writer removes a link at its part file's name and
// replaces a link at the file's name by the file.
TEST(UtilsFile, WritersNeverWriteThroughALinkPlantedAtTheirNames) {
    using namespace ksc::utils;
    kstest::TempDir dir;
    const std::string victim = dir.file("victim.txt");
    const std::string precious = "the user's own bytes";
    unsigned char bytes[] = {'n', 'e', 'w'};
    struct Case {
        const char* name;
        const char* link;  // the file name relative to the folder, or with %p for the part file
        bool result;       // what the writer answers
        std::string after; // what the written name holds afterwards (a file, not the link)
        std::function<bool(const char*, char*, unsigned)> write;
    };
    const Case cases[] = {
        {"file_open_regular_write", "out.txt", false, "",
         [](const char* p, char* why, unsigned n) {
             const int fd = file_open_regular_write(p, false, why, n);
             if (fd >= 0) close(fd);
             return fd >= 0;
         }},
        {"file_open_regular_write (append)", "scores.csv", false, "",
         [](const char* p, char* why, unsigned n) {
             const int fd = file_open_regular_write(p, true, why, n);
             if (fd >= 0) close(fd);
             return fd >= 0;
         }},
        {"file_fopen_regular_write", "shot.bmp", false, "",
         [](const char* p, char* why, unsigned n) {
             FILE* f = file_fopen_regular_write(p, false, why, n);
             if (f) fclose(f);
             return f != nullptr;
         }},
        {"file_writable", "maybe.txt", false, "",
         [](const char* p, char* why, unsigned n) { return file_writable(p, why, n); }},
        {"file_content_write", "written.bin", false, "",
         [&bytes](const char* p, char*, unsigned) { return file_content_write(p, bytes, 3, true); }},
        {"file_content_replace (link at the name)", "conf.xml", true, "new",
         [&bytes](const char* p, char* why, unsigned n) {
             return file_content_replace(p, bytes, 3, why, n);
         }},
        {"file_content_replace (link at the part file)", "%p", true, "new",
         [&bytes](const char* p, char* why, unsigned n) {
             return file_content_replace(p, bytes, 3, why, n);
         }},
    };
    for (const Case& c : cases) {
        write_text(victim, precious);
        const std::string path =
            dir.file(std::string(c.name).substr(0, 4) + "_" + (c.link[0] == '%' ? "x.bin" : c.link));
        const std::string part = path + "." + std::to_string(getpid()) + ".part";
        const std::string planted = c.link[0] == '%' ? part : path;
        ASSERT_EQ(0, symlink(victim.c_str(), planted.c_str())) << c.name;
        char why[1200] = {0};
        kstest::LogCapture log;
        EXPECT_EQ(c.result, c.write(path.c_str(), why, sizeof(why))) << c.name;
        EXPECT_EQ(precious, kstest::read_file(victim)) << c.name << " wrote through the link";
        if (!c.result) {
            const std::string refusal =
                "the file " + path + " is a symbolic link, not a regular file: refused.";
            EXPECT_TRUE(refusal == why || log.count(refusal) == 1) << c.name << ": " << why;
        } else {
            struct stat st = {};
            ASSERT_EQ(0, lstat(path.c_str(), &st)) << c.name;
            EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
            EXPECT_EQ(c.after, kstest::read_file(path)) << c.name;
            EXPECT_FALSE(kstest::file_exists(part)) << c.name;
        }
        unlink(planted.c_str());
        unlink(path.c_str());
    }
}

// The part file is made where nothing is and renamed over the file only while its name still names
// the file made for it: a file put at its name meanwhile is neither renamed nor removed, and the old
// file stays. A discarded part file leaves nothing.
TEST(UtilsFile, APartFileIsRenamedOverTheFileOnlyWhileItIsStillTheOneMade) {
    using namespace ksc::utils;
    kstest::TempDir dir;
    const std::string path = dir.file("shot.bmp");
    const std::string part = file_part_name(path.c_str());
    EXPECT_EQ(path + "." + std::to_string(getpid()) + ".part", part);
    write_text(path, "old picture");

    int fd = file_part_create(path.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(3, write(fd, "new", 3));
    char why[1200] = {0};
    EXPECT_EQ(-1, file_create_exclusive(part.c_str(), why, sizeof(why))); // it is there now
    EXPECT_EQ("unable to create the file " + part + " (File exists).", std::string(why));
    ASSERT_TRUE(file_part_commit(fd, path.c_str()));
    EXPECT_EQ("new", kstest::read_file(path));
    EXPECT_FALSE(kstest::file_exists(part));

    fd = file_part_create(path.c_str());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, unlink(part.c_str()));
    write_text(part, "put there by another");
    EXPECT_FALSE(file_part_commit(fd, path.c_str(), why, sizeof(why)));
    EXPECT_NE(nullptr, strstr(why, "was replaced meanwhile")) << why;
    EXPECT_EQ("new", kstest::read_file(path));
    EXPECT_EQ("put there by another", kstest::read_file(part));
    unlink(part.c_str());

    fd = file_part_create(path.c_str());
    ASSERT_GE(fd, 0);
    file_part_discard(fd, path.c_str());
    EXPECT_EQ((std::vector<std::string>{"shot.bmp"}), names_in(dir.path()));

    EXPECT_EQ(-1, file_part_create(dir.path().c_str(), why, sizeof(why)));
    EXPECT_NE(nullptr, strstr(why, "is a folder, not a regular file: refused.")) << why;

    // A part file that cannot be made is said with the name of the file written, the one its
    // reader knows.
    const std::string blocked = dir.file("blocked.png");
    ASSERT_EQ(0, mkdir(file_part_name(blocked.c_str()).c_str(), 0700));
    EXPECT_EQ(-1, file_part_create(blocked.c_str(), why, sizeof(why)));
    EXPECT_EQ("unable to create the file " + blocked + " (File exists).", std::string(why));
}

// Part files whose process is gone are removed; those of running processes, this one's and other
// names stay.
TEST(UtilsFile, StalePartFilesOfProcessesThatAreGoneAreRemoved) {
    using namespace ksc::utils;
    kstest::TempDir dir;
    const std::string path = dir.file("conf.xml");
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(gone, waitpid(gone, nullptr, 0));
    const std::string dead = path + "." + std::to_string(gone) + ".part";
    const std::vector<std::string> kept = {
        "conf.xml",
        "conf.xml." + std::to_string(getpid()) + ".part",  // this process
        "conf.xml." + std::to_string(getppid()) + ".part", // a running one
        "conf.xml.abc.part",
        "conf.xml.part",
        "conf.xml." + std::to_string(gone) + ".txt",
        "other.xml." + std::to_string(gone) + ".part",
    };
    for (const std::string& name : kept)
        write_text(dir.file(name), "x");
    write_text(dead, "half a file");
    // A process id above any the system hands out: gone too. A link there is removed, not followed.
    ASSERT_EQ(0, symlink(path.c_str(), (path + ".999999999.part").c_str()));
    EXPECT_EQ(2, file_part_remove_stale(path.c_str()));
    std::vector<std::string> expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, names_in(dir.path()));
    EXPECT_EQ("x", kstest::read_file(path));
    EXPECT_EQ(0, file_part_remove_stale(nullptr));
    EXPECT_EQ(0, file_part_remove_stale(dir.file("missing/conf.xml").c_str()));
}

TEST(UtilsFile, ExtractFileName) {
    const struct {
        const char* path;
        const char* want;
    } cases[] = {
        {"dir/a.txt", "a.txt"},    {"a/b/", "b/"},  {"/a.txt", "/a.txt"},
        {"dir/", "dir/"},          {"x", "x"},      {"", ""},
        {"c:\\d\\f.txt", "f.txt"}, {"a/b\\c", "c"}, {"ab", "ab"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ksc::utils::extract_file_name(c.path), c.want) << c.path;
    const char* path = "dir/a.txt";
    EXPECT_EQ(ksc::utils::extract_file_name(path), path + 4); // a pointer into the argument
    EXPECT_EQ(ksc::utils::extract_file_name(nullptr), nullptr);
}

TEST(UtilsFile, ExtractDirFromFilename) {
    const struct {
        const char* path;
        unsigned max;
        const char* want;
    } cases[] = {
        {"/a/b/c.txt", 64, "/a/b/"}, {"c.txt", 64, "./"},      {"/c.txt", 64, "//"},
        {"a/b/", 64, "a/"},          {"/a/b/c.txt", 4, "/a/"}, {"/a/b/c.txt", 1, ""},
    };
    for (const auto& c : cases) {
        Fenced out(c.max);
        ASSERT_TRUE(ksc::utils::extract_dir_from_filename(c.path, out.data(), c.max)) << c.path;
        EXPECT_EQ(out.text(), c.want) << c.path << " in " << c.max;
        EXPECT_TRUE(out.fence_intact()) << c.path << " in " << c.max;
    }
    char out[16] = "untouched";
    EXPECT_FALSE(ksc::utils::extract_dir_from_filename(nullptr, out, 16));
    EXPECT_FALSE(ksc::utils::extract_dir_from_filename("", out, 16));
    EXPECT_FALSE(ksc::utils::extract_dir_from_filename("a/b", nullptr, 16));
    EXPECT_STREQ(out, "untouched");
}

TEST(UtilsFile, ExtractFilenameFromPath) {
    const struct {
        const char* path;
        unsigned dir_size, name_size;
        int result;
        const char *dir, *name;
    } cases[] = {
        {"\"C:\\dir\\f.txt\"", 64, 64, 1, "C:\\dir\\", "f.txt"},
        {"/usr/lib/x.so", 64, 64, 1, "/usr/lib/", "x.so"},
        {"dir/", 64, 64, 1, "dir/", ""},
        {"/usr/lib/x.so", 5, 3, 1, "/usr", "x."}, // cut to the buffers, terminated
        {"plain.txt", 64, 64, 0, "", ""},
    };
    for (const auto& c : cases) {
        Fenced dir(c.dir_size), name(c.name_size);
        dir.bytes[0] = name.bytes[0] = '\0';
        EXPECT_EQ(ksc::ExtractFilenameFromPath(c.path, dir.data(), c.dir_size, name.data(), c.name_size),
                  c.result)
            << c.path;
        EXPECT_EQ(dir.text(), c.dir) << c.path;
        EXPECT_EQ(name.text(), c.name) << c.path;
        EXPECT_TRUE(dir.fence_intact() && name.fence_intact()) << c.path;
    }
    char name[8] = "";
    EXPECT_EQ(ksc::ExtractFilenameFromPath(nullptr, nullptr, 0, name, 8), 1);
    EXPECT_EQ(ksc::ExtractFilenameFromPath("a/b", nullptr, 0, name, 8), 1); // either output may be left out
    EXPECT_STREQ(name, "b");
}

TEST(UtilsFile, StringCleanupAndHexDigits) {
    const struct {
        const char* in;
        const char* crlf;
        const char* lf;
    } cases[] = {
        {"\rab", " ab", "\rab"},
        {"a\\\rb", "a \\b", "a\\\rb"},
        {"a\r\nb", "a \nb", "a\r b"},
        {"a\\\nb\\", "a\\\nb\\", "a \\b\\"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        std::string a = c.in, b = c.in;
        EXPECT_EQ(ksc::utils::cleanup_crlf(a.data()), a.data());
        EXPECT_EQ(a, c.crlf) << c.in;
        ksc::utils::cleanup_lf(b.data());
        EXPECT_EQ(b, c.lf) << c.in;
    }
    EXPECT_EQ(ksc::utils::cleanup_crlf(nullptr), nullptr);

    const struct {
        char c;
        unsigned short v;
    } digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'A', 10}, {'f', 15}, {'F', 15}};
    for (const auto& d : digits)
        EXPECT_EQ(ksc::utils::tohex(d.c), d.v) << d.c;
    EXPECT_EQ(ksc::utils::strtohex('0', '0', '4', '1'), 0x41);
    EXPECT_EQ(ksc::utils::strtohex('F', 'f', '0', '9'), 0xFF09);

    char lower[16];
    memset(lower, '#', sizeof(lower));
    ksc::utils::strtolower("MiXeD 1\xC9", lower);
    EXPECT_STREQ(lower, "mixed 1\xC9");
    ksc::utils::strtolower(nullptr, lower);
}

TEST(UtilsFile, SanitizeString) {
    const struct {
        const char* src;
        int flags;
        unsigned max;
        const char* want;
    } cases[] = {
        {"a b-c!", 1, 32, "ab-c"},
        {"x_Y-9.z", 1, 32, "x_Y-9z"},
        {"5%", 8, 32, "5%%"},
        {"a%b", 8, 3, "a"},   // "%%" would need two places of the two left: neither is written
        {"a%b", 8, 4, "a%%"}, // both halves fit, the b does not
        {"tab\there\x7f\xe9", 0, 32, "tabhere"},
        {"tab\there\x7f\xe9", 2, 32, "tabhere\x7f\xe9"},
        {"tab\there\x7f\xe9", 4, 32, "tab\there"},
        {"abcdef", 0, 4, "abc"},
    };
    for (const auto& c : cases) {
        Fenced out(c.max);
        ASSERT_TRUE(ksc::utils::sanitize_string(c.src, out.data(), c.max, c.flags)) << c.src;
        EXPECT_EQ(out.text(), c.want) << c.src << " flags " << c.flags << " max " << c.max;
        EXPECT_TRUE(out.fence_intact()) << c.src;
    }
    char out[4] = "xyz";
    EXPECT_FALSE(ksc::utils::sanitize_string(nullptr, out, 4, 0));
    EXPECT_FALSE(ksc::utils::sanitize_string("a", nullptr, 4, 0));
    EXPECT_TRUE(ksc::utils::sanitize_string("a", out, 0, 0));
    EXPECT_STREQ(out, "xyz");
}

TEST(UtilsFile, Utf8AndUtf16RoundTrip) {
    const struct {
        const char* utf8;
        std::vector<unsigned short> utf16;
    } cases[] = {
        {"", {}},
        {"plain", {'p', 'l', 'a', 'i', 'n'}},
        {"\xC3\xA9t\xC3\xA9", {0xE9, 't', 0xE9}},
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xEF\xBF\xBF", {0xFFFF}},
        {"\xF0\x9F\x98\x80!", {0xD83D, 0xDE00, '!'}},
        {"\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    };
    for (const auto& c : cases) {
        std::vector<unsigned short> wide(c.utf16.size() + 1, 0xAAAA);
        // Exactly enough room, terminator included.
        ASSERT_EQ(ksc::utils::utf8_to_widechar(c.utf8, wide.data(), static_cast<unsigned>(wide.size())),
                  wide.data())
            << c.utf8;
        std::vector<unsigned short> want = c.utf16;
        want.push_back(0);
        EXPECT_EQ(wide, want) << c.utf8;

        std::vector<char> narrow(strlen(c.utf8) + 1, '#');
        ASSERT_EQ(
            ksc::utils::widechar_to_utf8(want.data(), narrow.data(), static_cast<unsigned>(narrow.size())),
            narrow.data())
            << c.utf8;
        EXPECT_STREQ(narrow.data(), c.utf8);

        // One unit (byte) less does not fit.
        if (!c.utf16.empty()) {
            EXPECT_EQ(
                ksc::utils::utf8_to_widechar(c.utf8, wide.data(), static_cast<unsigned>(wide.size() - 1)),
                nullptr)
                << c.utf8;
            EXPECT_EQ(ksc::utils::widechar_to_utf8(want.data(), narrow.data(),
                                                   static_cast<unsigned>(narrow.size() - 1)),
                      nullptr)
                << c.utf8;
        }
    }
}

TEST(UtilsFile, Utf8RejectsMalformedInput) {
    const char* bad[] = {
        "\x80",             // continuation byte without a lead
        "\xC0\x80",         // overlong NUL
        "\xC1\xBF",         // overlong
        "\xE0\x80\x80",     // overlong
        "\xE0\x9F\xBF",     // overlong (below U+0800)
        "\xF0\x8F\xBF\xBF", // overlong (below U+10000)
        "\xED\xA0\x80",     // encoded surrogate U+D800
        "\xED\xBF\xBF",     // encoded surrogate U+DFFF
        "\xF4\x90\x80\x80", // above U+10FFFF
        "\xF5\x80\x80\x80", // lead byte that no code point uses
        "\xFF",
        "\xE2\x82", // cut short by the terminator
        "ok\xC3",   // cut short at the end
        "\xC3(",    // continuation missing
    };
    for (const char* s : bad) {
        unsigned short wide[16];
        EXPECT_EQ(ksc::utils::utf8_to_widechar(s, wide, 16), nullptr)
            << "byte " << +static_cast<unsigned char>(s[0]);
    }
    unsigned short wide[4];
    EXPECT_EQ(ksc::utils::utf8_to_widechar(nullptr, wide, 4), nullptr);
    EXPECT_EQ(ksc::utils::utf8_to_widechar("a", wide, 0), nullptr);
    // A pair needs two units: with one left there is no room for half of it.
    EXPECT_EQ(ksc::utils::utf8_to_widechar("a\xF0\x9F\x98\x80", wide, 3), nullptr);

    const std::vector<unsigned short> unpaired[] = {
        {0xDC00, 0},      // low half alone
        {'a', 0xD800, 0}, // high half at the end: the terminator is not its partner
        {0xD800, 'a', 0}, // high half followed by an ordinary unit
        {0xD800, 0xD800, 0xDC00, 0},
    };
    for (const auto& u : unpaired) {
        char narrow[16];
        EXPECT_EQ(ksc::utils::widechar_to_utf8(u.data(), narrow, 16), nullptr)
            << std::hex << u[0] << " " << u[1];
    }
}

TEST(UtilsFile, Checksums) {
    unsigned char abcde[] = {'a', 'b', 'c', 'd', 'e'};
    EXPECT_EQ(ksc::utils::checksum_v1(abcde, 5), 495);
    EXPECT_EQ(ksc::utils::checksum_v2(abcde, 5), 0xC8F0);
    std::vector<unsigned char> ff(1000, 0xFF);
    EXPECT_EQ(ksc::utils::checksum_v1(ff.data(), 1000), 255000);
    EXPECT_EQ(ksc::utils::checksum_v2(ff.data(), 1000), 0); // 255 is 0 modulo 255
    EXPECT_EQ(ksc::utils::checksum_v1(nullptr, 5), 0);
    EXPECT_EQ(ksc::utils::checksum_v1(abcde, 0), 0);
    EXPECT_EQ(ksc::utils::checksum_v2(nullptr, 5), 0);

    ksc::utils::hash_begin();
    ksc::utils::hash_process_v1(abcde, 5);
    ksc::utils::hash_process_v2("text");
    EXPECT_EQ(ksc::utils::hash_end(), 0u);
}
