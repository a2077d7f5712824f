// The benchmark result: the score file that only grows, with its header once, and the score box.
#include "kestrun_benchmark.h"
#include "kestrun_settings.h"

#include "kstest.h"
#include "kstest_files.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kHeader = "DemoName,Platform,Renderer,ApiVersion,Width,Height,Fullscreen,AntiAliasing,"
                            "Duration,Score,AvgFPS,MinFPS,MaxFPS\n";

void fill(KSLAPP_Settings& s, const std::string& module) {
    s.benchmark_module = module;
    s.sw_platform = "Linux 6.1 64-bit";
    s.benchmark_renderer = "llvmpipe";
    s.benchmark_gl_version = "4.5 Mesa";
    s.window_width = 1280;
    s.window_height = 720;
    s.fullscreen = false;
    s.antialiasing = "MSAA 4X";
    s.benchmark_duration_ms = 2500;
    s.benchmark_score = 150;
    s.benchmark_avg_fps = 59.97f;
    s.benchmark_min_fps = 58.0f;
    s.benchmark_max_fps = 61.0f;
}

TEST(BenchmarkScore, TheFileGetsItsHeaderOnceAndOneLinePerRun) {
    kstest::TempDir dir;
    KSLAPP_Settings s;
    s.app_dir = dir.path() + "/";
    fill(s, "Tunnel");
    ASSERT_EQ(1, write_benchmark_score_file(s));
    s.fullscreen = true;
    s.benchmark_score = 151;
    ASSERT_EQ(1, write_benchmark_score_file(s));
    EXPECT_EQ(
        kHeader +
            "\"Tunnel\",\"Linux 6.1 64-bit\",\"llvmpipe\",\"4.5 Mesa\",1280,720,\"NO\",\"MSAA 4X\",2500,150,"
            "59.970,58.000,61.000\n"
            "\"Tunnel\",\"Linux 6.1 64-bit\",\"llvmpipe\",\"4.5 Mesa\",1280,720,\"YES\",\"MSAA 4X\",2500,151,"
            "59.970,58.000,61.000\n",
        kstest::read_file(dir.file("_kestrun_scores.csv")));

    // A directory that cannot take the file: nothing written, no failure beyond the answer.
    s.app_dir = dir.file("missing") + "/";
    EXPECT_EQ(0, write_benchmark_score_file(s));
}

long long file_size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// A full disk lets in only part of a line: the file is cut back to what it held, the reason names
// the file, and the next run's line starts where the last whole line ended.
TEST(BenchmarkScore, ALineAFullDiskCutsIsTakenOutAgain) {
    kstest::TempDir dir;
    KSLAPP_Settings s;
    s.app_dir = dir.path() + "/";
    fill(s, "Tunnel");
    const std::string path = dir.file("_kestrun_scores.csv");
    for (unsigned long long room : {20ull, 30ull}) {
        SCOPED_TRACE(room);
        // Room for part of the header of a new file, then for part of the line of a file that has one.
        const std::string before = kstest::read_file(path);
        const long long size = file_size(path) < 0 ? 0 : file_size(path);
        EXPECT_EQ(1, kstest::run_with_file_size_limit(size + room, [&] {
                      std::string why;
                      const int written = write_benchmark_score_file(s, &why);
                      const bool named = why.find(path) != std::string::npos &&
                                         why.find("File too large") != std::string::npos;
                      return written == 0 && named ? 1 : 2;
                  }));
        EXPECT_EQ(before, kstest::read_file(path));
        EXPECT_EQ(size, file_size(path));
        ASSERT_EQ(1, write_benchmark_score_file(s));
    }
    const std::string line =
        "\"Tunnel\",\"Linux 6.1 64-bit\",\"llvmpipe\",\"4.5 Mesa\",1280,720,\"NO\",\"MSAA "
        "4X\",2500,150,59.970,58.000,61.000\n";
    EXPECT_EQ(kHeader + line + line, kstest::read_file(path));
}

// A link another user planted at the score file's name, dangling or pointing at a file of the
// user's, is refused with a reason that names it; the file it points to is neither made nor written.
TEST(BenchmarkScore, ALinkAtTheScoreFilesNameIsRefusedNotFollowed) {
    kstest::TempDir dir;
    KSLAPP_Settings s;
    s.app_dir = dir.path() + "/";
    fill(s, "Tunnel");
    const std::string path = dir.file("_kestrun_scores.csv");
    const std::string victim = dir.file("victim.txt"), absent = dir.file("made_by_the_link.txt");
    kstest::write_file(victim, "the user's own bytes");
    for (const std::string& target : {victim, absent}) {
        ASSERT_EQ(0, symlink(target.c_str(), path.c_str()));
        std::string why;
        EXPECT_EQ(0, write_benchmark_score_file(s, &why)) << target;
        EXPECT_EQ("the file " + path + " is a symbolic link, not a regular file: refused.", why);
        unlink(path.c_str());
    }
    EXPECT_EQ("the user's own bytes", kstest::read_file(victim));
    EXPECT_FALSE(kstest::file_exists(absent));
}

// Quotes are doubled and commas stay inside the quoted column; a long title goes through whole.
TEST(BenchmarkScore, TextsAreQuotedAsCsvAtAnyLength) {
    struct Case {
        std::string text, quoted;
    };
    const std::string long_title(600, 'x');
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a, b", "\"a, b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"", "\"\""},
        {long_title, "\"" + long_title + "\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.quoted, csv_quoted(c.text));

    KSLAPP_Settings s;
    fill(s, "He said \"go\", then " + long_title);
    const std::string line = benchmark_score_line(s);
    EXPECT_EQ(0u, line.find("\"He said \"\"go\"\", then " + long_title + "\",\"Linux 6.1 64-bit\"")) << line;
    EXPECT_EQ(line.size() - 1, line.find('\n'));
    EXPECT_NE(std::string::npos, line.find(",2500,150,59.970,58.000,61.000\n"));
}

TEST(BenchmarkScore, TheBoxShowsTheAverageCutToAnIntegerAndTheWindowMode) {
    KSLAPP_Settings s;
    fill(s, "Tunnel");
    std::string box = benchmark_score_box_text(s);
    EXPECT_EQ(0u, box.find("Kestrun Player 0.46.0\r\n")) << box;
    EXPECT_NE(std::string::npos,
              box.find("\r\n\r\nModule: Tunnel\r\nScore: 150 points (FPS: 59)\r\n\r\nSettings:\r\n"
                       "- 1280x720 windowed\r\n- duration: 2500 ms\r\n\r\nRenderer:\r\n"
                       "- llvmpipe\r\n- OpenGL: 4.5 Mesa"))
        << box;
    s.fullscreen = true;
    box = benchmark_score_box_text(s);
    EXPECT_NE(std::string::npos, box.find("- 1280x720 fullscreen\r\n")) << box;
}

} // namespace
