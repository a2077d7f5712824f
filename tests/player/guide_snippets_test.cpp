// Every code block of docs/guide.md runs: the guide's marked blocks become the files of small demos,
// which are packed and played by the real player as a user would, then judged by what a user sees
// (exit status, error lines, log lines, the end screenshot where a demo draws).
//
// The marking, an HTML comment on the line(s) before a fenced block (blank lines may stand between):
//   <!-- snippet demo=NAME file=PATH -->    the block is the file PATH of demo NAME
//   <!-- snippet demo=NAME append=PATH -->  the block is added at the end of that file
//   <!-- snippet demo=NAME disk=PATH -->    the block is the file PATH beside the archive (not packed)
//   <!-- snippet not-run -->                the block (a command line) is shown only
// (a snippet marker may also say base=OTHER, as a demo marker does)
// and, anywhere, without a block:
//   <!-- demo NAME key=value ... -->        base=OTHER (starts from OTHER's files), copy=FROM:TO (a file
//     of the source tree, or an absolute path, into the demo folder), beside=FROM (a file of the source tree,
//     of the build's demos folder or an absolute path, next to the archive), draws=X0,Y0,X1,Y1 (the end
//     screenshot is not blank there), expect=TEXT (a log line holds TEXT; _ stands for a space), fails=TEXT
//     (the run fails with an error line holding TEXT).
// A base gives its packed files and copies; its disk and beside files and its checks stay its own.
// A fenced block without a marker, a marker without its block, or an indented code block fails the
// test.
#include "kstest.h"
#include "kstest_command.h"
#include "kstest_alsa.h"
#include "kstest_files.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using kstest::Picture;
using kstest::ProgramRun;

const std::string kSourceDir = std::string(KESTRUN_DEMOS_SOURCE_DIR) + "/..";

struct Rect {
    int x0, y0, x1, y1; // x1 and y1 excluded
};

struct GuideDemo {
    std::string base;
    std::vector<std::pair<std::string, std::string>> files;  // path, text; in the guide's order
    std::vector<bool> appends;                               // beside `files`
    std::vector<std::pair<std::string, std::string>> disk;   // path beside the archive, text
    std::vector<std::pair<std::string, std::string>> copies; // from (source tree), to (demo folder)
    std::vector<std::string> beside;
    std::vector<Rect> draws;
    std::vector<std::string> expects;
    std::string fails;
    int line = 0; // where the demo is first named
};

struct Guide {
    std::map<std::string, GuideDemo> demos;
    std::vector<std::string> faults; // "line N: what is wrong"
    int blocks = 0;
};

// key=value words of a marker in their order (a key may come back); a word without '=' is a key with
// an empty value.
std::vector<std::pair<std::string, std::string>> words_of(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        const size_t eq = word.find('=');
        words.emplace_back(word.substr(0, eq), eq == std::string::npos ? "" : word.substr(eq + 1));
    }
    return words;
}

bool parse_rect(const std::string& text, Rect& r) {
    return sscanf(text.c_str(), "%d,%d,%d,%d", &r.x0, &r.y0, &r.x1, &r.y1) == 4 && r.x0 < r.x1 && r.y0 < r.y1;
}

std::string spaced(std::string text) {
    std::replace(text.begin(), text.end(), '_', ' ');
    return text;
}

Guide read_guide(const std::string& markdown) {
    Guide g;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    std::map<std::string, std::string> pending; // the snippet marker waiting for its block
    int pending_line = 0;
    bool after_blank = true; // an indented line after a blank one is code
    auto fault = [&g](int at, const std::string& what) {
        g.faults.push_back("line " + std::to_string(at) + ": " + what);
    };
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("<!-- snippet", 0) == 0 || line.rfind("<!-- demo ", 0) == 0) {
            const size_t end = line.find("-->");
            if (end == std::string::npos) {
                fault(number, "a marker ends on its own line");
                continue;
            }
            const bool snippet = line.rfind("<!-- snippet", 0) == 0;
            const std::string body = line.substr(snippet ? 12 : 10, end - (snippet ? 12 : 10));
            if (snippet) {
                if (!pending.empty()) fault(pending_line, "a snippet marker without its block");
                for (const auto& [key, value] : words_of(body))
                    pending[key] = value;
                pending["@"] = "";
                pending_line = number;
                continue;
            }
            std::istringstream words(body);
            std::string name;
            words >> name;
            GuideDemo& d = g.demos[name];
            if (d.line == 0) d.line = number;
            std::string rest;
            std::getline(words, rest);
            for (const auto& [key, value] : words_of(rest)) {
                Rect r{};
                if (key == "base")
                    d.base = value;
                else if (key == "copy" && value.find(':') != std::string::npos)
                    d.copies.emplace_back(value.substr(0, value.find(':')),
                                          value.substr(value.find(':') + 1));
                else if (key == "beside")
                    d.beside.push_back(value);
                else if (key == "draws" && parse_rect(value, r))
                    d.draws.push_back(r);
                else if (key == "expect")
                    d.expects.push_back(spaced(value));
                else if (key == "fails")
                    d.fails = spaced(value);
                else
                    fault(number, "an unknown or malformed demo word: " + key);
            }
            continue;
        }
        const bool fence = line.rfind("```", 0) == 0 || line.rfind("~~~", 0) == 0;
        if (!fence) {
            if (after_blank && (line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0))
                fault(number, "an indented code block: fence it and mark it");
            after_blank = line.find_first_not_of(" \t") == std::string::npos;
            if (!pending.empty() && !line.empty()) {
                fault(pending_line, "a snippet marker not followed by a block");
                pending.clear();
            }
            continue;
        }
        // A fenced block: read it whole.
        const std::string fence_text = line.substr(0, 3);
        after_blank = false;
        const int start = number;
        std::string text;
        bool closed = false;
        while (std::getline(in, line)) {
            ++number;
            if (line.rfind(fence_text, 0) == 0) {
                closed = true;
                break;
            }
            text += line + "\n";
        }
        ++g.blocks;
        if (!closed) fault(start, "a block that is never closed");
        if (pending.empty()) {
            fault(start, "a code block without a snippet marker");
            continue;
        }
        const auto marker = pending;
        pending.clear();
        if (marker.count("not-run")) continue;
        const auto demo = marker.find("demo");
        auto file = marker.find("file");
        if (file == marker.end()) file = marker.find("append");
        if (file == marker.end()) file = marker.find("disk");
        if (demo == marker.end() || demo->second.empty() || file == marker.end() || file->second.empty()) {
            fault(pending_line, "a snippet marker names no demo and file");
            continue;
        }
        GuideDemo& d = g.demos[demo->second];
        if (d.line == 0) d.line = start;
        if (marker.count("base")) d.base = marker.at("base");
        if (file->first == "disk") {
            d.disk.emplace_back(file->second, text);
            continue;
        }
        d.files.emplace_back(file->second, text);
        d.appends.push_back(file->first == "append");
    }
    if (!pending.empty()) fault(pending_line, "a snippet marker without its block");
    return g;
}

const Guide& guide() {
    static const Guide g = read_guide(kstest::read_file(kSourceDir + "/docs/guide.md"));
    return g;
}

// The demo's files, its base's first; false when a base is missing or loops.
bool resolve(const Guide& g, const std::string& name, std::map<std::string, std::string>& files,
             std::vector<std::pair<std::string, std::string>>& copies, int depth = 0) {
    const auto it = g.demos.find(name);
    if (it == g.demos.end() || depth > 8) return false;
    const GuideDemo& d = it->second;
    if (!d.base.empty() && !resolve(g, d.base, files, copies, depth + 1)) return false;
    for (size_t i = 0; i < d.files.size(); ++i) {
        if (d.appends[i])
            files[d.files[i].first] += d.files[i].second;
        else
            files[d.files[i].first] = d.files[i].second;
    }
    copies.insert(copies.end(), d.copies.begin(), d.copies.end());
    return true;
}

bool copy_file(const std::string& from, const std::string& to) {
    std::error_code error;
    fs::create_directories(fs::path(to).parent_path(), error);
    return fs::copy_file(from, to, fs::copy_options::overwrite_existing, error) && !error;
}

// Pixels of the rectangle that stand apart from the picture's most common colour.
int drawn_in(const Picture& p, const Rect& r) {
    std::map<int, int> counts;
    for (int y = 0; y < p.height; y += 2)
        for (int x = 0; x < p.width; x += 2) {
            const auto c = p.at(x, y);
            ++counts[(c.r << 16) | (c.g << 8) | c.b];
        }
    int background = 0, most = 0;
    for (const auto& [colour, n] : counts)
        if (n > most) most = n, background = colour;
    const int br = background >> 16, bg = (background >> 8) & 255, bb = background & 255;
    int n = 0;
    for (int y = std::max(0, r.y0); y < std::min(p.height, r.y1); ++y)
        for (int x = std::max(0, r.x0); x < std::min(p.width, r.x1); ++x) {
            const auto c = p.at(x, y);
            n += std::abs(c.r - br) + std::abs(c.g - bg) + std::abs(c.b - bb) > 40 ? 1 : 0;
        }
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// Every fenced block carries its marker, every marker its block, every demo has a main.xml.
TEST(GuideSnippets, EveryCodeBlockIsMarkedAndEveryDemoIsComplete) {
    const Guide& g = guide();
    ASSERT_GT(g.blocks, 0) << "docs/guide.md holds code blocks";
    for (const std::string& fault : g.faults)
        ADD_FAILURE() << "docs/guide.md " << fault;
    for (const auto& [name, demo] : g.demos) {
        std::map<std::string, std::string> files;
        std::vector<std::pair<std::string, std::string>> copies;
        ASSERT_TRUE(resolve(g, name, files, copies)) << "demo " << name << " (line " << demo.line << ")";
        EXPECT_EQ(1u, files.count("main.xml")) << "demo " << name << " has a main.xml";
    }
}

class GuideDemoRun : public ::testing::TestWithParam<std::string> {
protected:
    kstest::TempDir dir;
    kstest::PlayerProcess player{dir};
};

// The demo as the guide writes it, packed and played for a few frames: it runs to its end with no
// error line (or fails as the guide says it does), logs what the guide says and draws where it says.
TEST_P(GuideDemoRun, PlaysAsTheGuideSays) {
    const Guide& g = guide();
    const std::string name = GetParam();
    const auto found = g.demos.find(name);
    ASSERT_NE(g.demos.end(), found) << "docs/guide.md names no demo";
    const GuideDemo& demo = found->second;
    SCOPED_TRACE("guide demo " + name + " (docs/guide.md line " + std::to_string(demo.line) + ")");
    std::map<std::string, std::string> files;
    std::vector<std::pair<std::string, std::string>> copies;
    ASSERT_TRUE(resolve(g, name, files, copies));

    const std::string folder = dir.file("src/" + name);
    for (const auto& [path, text] : files) {
        std::error_code error;
        fs::create_directories(fs::path(folder + "/" + path).parent_path(), error);
        ASSERT_NO_FATAL_FAILURE(kstest::write_file(folder + "/" + path, text));
    }
    for (const auto& [from, to] : copies)
        ASSERT_TRUE(copy_file(from[0] == '/' ? from : kSourceDir + "/" + from, folder + "/" + to)) << from;
    for (const std::string& from : demo.beside) {
        const std::string path = from[0] == '/'                        ? from
                                 : fs::exists(kSourceDir + "/" + from) ? kSourceDir + "/" + from
                                                                       : KESTRUN_DEMOS_DIR "/" + from;
        ASSERT_TRUE(copy_file(path, dir.file(fs::path(from).filename().string()))) << from;
    }
    for (const auto& [path, text] : demo.disk) {
        std::error_code error;
        fs::create_directories(fs::path(dir.file(path)).parent_path(), error);
        ASSERT_NO_FATAL_FAILURE(kstest::write_file(dir.file(path), text));
    }
    std::error_code error;
    fs::copy(fs::path(KESTRUN_PLAYER_PROGRAM).parent_path() / "dylibs", dir.file("dylibs"),
             fs::copy_options::recursive, error);

    const std::string pack = std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " +
                             dir.file(name + ".kslz") + " 2>" + dir.file("pack_err.txt");
    ASSERT_EQ(0, kstest::run_command(pack)) << kstest::read_file(dir.file("pack_err.txt"));

    // The sound of a clip goes to a null ALSA device, so a machine without a sound card stays quiet.
    const char* home = getenv("HOME");
    const std::string saved_home = home ? home : "";
    kstest::use_alsa_default(dir.path(), "type null");
    const ProgramRun r = player.run(
        {"/demofile=\"" + name + ".kslz\"", "/screenshot_at_demo_end", "/benchmark_max_frames=12"});
    if (home)
        setenv("HOME", saved_home.c_str(), 1);
    else
        unsetenv("HOME");
    const std::string log = kstest::read_file(dir.file("_kestrun_log.txt"));
    const std::vector<std::string> errors = lines_of(r.err);
    if (demo.fails.empty()) {
        EXPECT_EQ(0, r.status) << r.err;
        EXPECT_TRUE(errors.empty()) << r.err;
        EXPECT_NE(std::string::npos, log.find("Scene compilation: SUCCESS.")) << log;
    } else {
        EXPECT_EQ(3, r.status) << "a benchmark run of a failing demo" << r.err;
        EXPECT_TRUE(
            std::any_of(errors.begin(), errors.end(),
                        [&demo](const std::string& e) { return e.find(demo.fails) != std::string::npos; }))
            << "an error line holding \"" << demo.fails << "\":\n"
            << r.err;
    }
    for (const std::string& text : demo.expects)
        EXPECT_NE(std::string::npos, log.find(text)) << "the log holds \"" << text << "\":\n" << log;
    if (!demo.draws.empty()) {
        const Picture p = player.end_screenshot();
        ASSERT_GT(p.width, 0) << "one end screenshot";
        for (const Rect& rect : demo.draws) {
            const int area = (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
            EXPECT_GT(drawn_in(p, rect), area / 50)
                << "something drawn in " << rect.x0 << "," << rect.y0 << " - " << rect.x1 << "," << rect.y1;
        }
    }
}

std::vector<std::string> demo_names() {
    std::vector<std::string> names;
    for (const auto& entry : guide().demos)
        names.push_back(entry.first);
    // A guide without demos still gives the structure test something to say; this keeps the suite
    // from being empty.
    if (names.empty()) names.push_back("none");
    return names;
}

INSTANTIATE_TEST_SUITE_P(Guide, GuideDemoRun, ::testing::ValuesIn(demo_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

} // namespace
