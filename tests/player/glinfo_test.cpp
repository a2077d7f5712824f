// The GLX information of "/glinfo": the versions and extension lists of the test's X server.
#include <gtest/gtest.h>

#include "kestrun_glinfo.h"

#include "kstest.h"
#include "kstest_log.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace {

// Runs write_extension_list on fixed strings and dump_glx_information on a real display. The first
// test gathers the lines handed to a callback and compares them, and the returned count, with a
// table. The second reads what the dump wrote to the captured log, which is cleared before each
// dump so that one pass cannot satisfy the next.
TEST(ExtensionList, OnlyBlankEndedNamesAreWrittenAndCounted) {
    // A blank must follow a name for it to count, so "GLX_A GLX_B" yields only GLX_A. Two blanks
    // yield two empty names, and a name of 200 letters is cut to 127.
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"GLX_A GLX_B ", {"<li>GLX_A</li>", "<li>GLX_B</li>"}},
        {"GLX_A GLX_B", {"<li>GLX_A</li>"}},
        {"", {}},
        {"  ", {"<li></li>", "<li></li>"}},
        {std::string(200, 'n') + " ", {"<li>" + std::string(127, 'n') + "</li>"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        const int count =
            write_extension_list(c.text.c_str(), [&lines](const char* line) { lines.emplace_back(line); });
        EXPECT_EQ(c.lines, lines) << c.text;
        EXPECT_EQ(static_cast<int>(c.lines.size()), count);
    }
    EXPECT_EQ(0, write_extension_list(nullptr, [](const char*) {}));
}

TEST(GlxInformation, VersionsAndExtensionListsOfTheDisplay) {
    kstest::LogCapture log;
    Display* display = kstest::open_display();
    ASSERT_NE(nullptr, display);
    // The null display must pass the same checks as the open one, including non-empty lists.
    for (Display* d : {display, static_cast<Display*>(nullptr)}) {
        log.clear();
        ASSERT_EQ(1, dump_glx_information(d));
        const std::vector<std::string> lines = log.lines();
        // rfind from position 0 can match only at the start of a line, so this is a prefix test.
        auto has = [&lines](const std::string& prefix) {
            for (const std::string& l : lines)
                if (l.rfind(prefix, 0) == 0) return true;
            return false;
        };
        EXPECT_TRUE(has("GLX version: 1."));
        const char* expected[] = {"GLX server information:",
                                  "- GLX_VENDOR: ",
                                  "- GLX_VERSION: ",
                                  "- GLX server extensions:",
                                  "- Number of GLX server extensions: ",
                                  "GLX client information:",
                                  "- GLX client extensions:",
                                  "- Number of GLX client extensions: ",
                                  "GLX extensions:",
                                  "- Number of GLX extensions: ",
                                  "<li>GLX_"};
        for (const char* e : expected)
            EXPECT_TRUE(has(e)) << e;
        EXPECT_TRUE(has(std::string(57, '=')));
        // Each count is the number of list lines written before it.
        int items = 0, counted = 0;
        for (const std::string& l : lines) {
            if (l.rfind("<li>", 0) == 0) ++items;
            const size_t at = l.find("extensions: ");
            // "extensions: " is 12 characters long, so at + 12 is where the number begins.
            if (l.rfind("- Number of GLX", 0) == 0 && at != std::string::npos) {
                EXPECT_EQ(items, std::stoi(l.substr(at + 12))) << l;
                EXPECT_GT(items, 0);
                // Starting again from zero keeps one list's items out of the next list's count.
                items = 0;
                ++counted;
            }
        }
        // One count each for the server, client and plain GLX lists.
        EXPECT_EQ(3, counted);
    }
    XCloseDisplay(display);
}

} // namespace
