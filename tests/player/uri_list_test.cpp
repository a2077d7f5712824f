// The file names of a dropped "text/uri-list".
#include "kestrun_x11.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> parse(const std::string& text) { return parse_uri_list(text.data(), text.size()); }

TEST(UriList, LocalFileUrisBecomePathsWithTheirEscapesDecoded) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"three lines", "file:///tmp/a%20b.xml\r\n# comment\r\nfile://host/tmp/c.bin\r\n", {"/tmp/a b.xml", "/tmp/c.bin"}},
        {"line feeds only, no final break", "file:///x\n/plain/path", {"/x", "/plain/path"}},
        {"upper and lower hex", "file:///a%2Fb%2fc%41", {"/a/b/cA"}},
        {"malformed escapes stay literal", "file:///a%zzb\r\nfile:///c%2\r\nfile:///d%\r\nfile:///e%4g",
         {"/a%zzb", "/c%2", "/d%", "/e%4g"}},
        {"host without a path", "file://hostonly\r\nfile:///ok", {"/ok"}},
        {"empty lines and comments only", "\r\n\r\n#x\r\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.names, parse(c.text)) << c.what;
}

// The length bounds the read: nothing past it is looked at, and a zero byte ends the list.
TEST(UriList, TheGivenLengthBoundsTheText) {
    const std::string text = "file:///first\r\nfile:///second";
    EXPECT_EQ(std::vector<std::string>{"/first"}, parse_uri_list(text.data(), 13));
    const std::string with_zero("file:///a\0file:///b", 19);
    EXPECT_EQ(std::vector<std::string>{"/a"}, parse(with_zero));
    // An escape cut by the length stays literal.
    EXPECT_EQ(std::vector<std::string>{"/x%4"}, parse_uri_list("file:///x%41", 11));
    EXPECT_TRUE(parse_uri_list(nullptr, 10).empty());
}

} // namespace
