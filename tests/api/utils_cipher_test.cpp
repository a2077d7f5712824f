// kz_utils file utilities: files enciphered and deciphered with a script's key, the zip decipher
// key, hexadecimal dumps of files, hexadecimal colours and path splitting.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_cipher.h"

#include "base/ksc_utils_zip.h"
#include "kstest.h"
#include "kstest_files.h"
#include "kstest_zip.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using kstest::write_file;

// Each test works on files in its own dir and passes their paths to Lua through quoted.
class UtilsCipherTest : public kstest::ApiTest {
protected:
    void TearDown() override {
        // The key stays in force until it is replaced, so one left behind would change what later
        // extractions return.
        ksl_utils_zip_set_decypher_key(nullptr, 0);
        ApiTest::TearDown();
    }
    // Makes a single-quoted Lua literal, so the path must contain no quote or backslash. An empty
    // name gives the directory itself.
    std::string quoted(const std::string& name) const { return "'" + dir.file(name) + "'"; }
    kstest::TempDir dir;
};

std::string all_bytes() {
    std::string bytes;
    // 7 is odd, so each run of 256 steps produces each byte value once, zero included: 3, 10, ...
    // 255 at i = 36, then 262, which wraps to 6. Three runs make 768 bytes.
    for (int i = 0; i < 256 * 3; ++i)
        bytes += static_cast<char>(i * 7 + 3);
    return bytes;
}

TEST_F(UtilsCipherTest, DecipheringWithTheSameKeyRestoresTheFile) {
    const std::string input = all_bytes();
    write_file(dir.file("in.bin"), input);
    EXPECT_EQ(1, integer_of("return kz_utils.cypher_file(" + quoted("in.bin") + ", " + quoted("c.bin") +
                            ", 'secret key 16 b')"));
    const std::string enciphered = kstest::read_file(dir.file("c.bin"));
    // Equal sizes show that the cipher adds neither header nor padding.
    EXPECT_EQ(input.size(), enciphered.size());
    EXPECT_NE(input, enciphered);
    EXPECT_EQ(1, integer_of("return kz_utils.decypher_file(" + quoted("c.bin") + ", " + quoted("d.bin") +
                            ", 'secret key 16 b')"));
    EXPECT_EQ(input, kstest::read_file(dir.file("d.bin")));
}

TEST_F(UtilsCipherTest, CipherCallsFailAsTheirKeyAndFilesSay) {
    write_file(dir.file("in.bin"), "plain bytes");
    write_file(dir.file("empty.bin"), "");
    struct Case {
        std::string call;
        long long result;
        // When given, this file must exist after a result of 1 and be missing after a result of 0.
        std::string output;  // "" when nothing may be written
        std::string refusal; // the line of a refused empty key, "" for none
    };
    // The part the refusals share. The first row, for example, expects "cypher file - an empty key
    // enciphers nothing: " followed by the output path.
    const std::string no_key = " file - an empty key ";
    // Each named output is used by one row, so a file written by one case cannot satisfy or spoil
    // another.
    const Case cases[] = {
        // No key changes nothing, either way: refused, nothing written, a line says why.
        {"cypher_file(" + quoted("in.bin") + ", " + quoted("none6") + ", '')", 0, "none6",
         "cypher" + no_key + "enciphers nothing: " + dir.file("none6") + " is not written"},
        {"cypher_file(" + quoted("in.bin") + ", " + quoted("none7") + ", nil)", 0, "none7",
         "cypher" + no_key + "enciphers nothing: " + dir.file("none7") + " is not written"},
        {"decypher_file(" + quoted("in.bin") + ", " + quoted("none4") + ")", 0, "none4",
         "decypher" + no_key + "deciphers nothing: " + dir.file("none4") + " is not written"},
        {"decypher_file(" + quoted("in.bin") + ", " + quoted("none5") + ", '')", 0, "none5",
         "decypher" + no_key + "deciphers nothing: " + dir.file("none5") + " is not written"},
        {"cypher_file(" + quoted("in.bin") + ", " + quoted("k1") + ", 'k')", 1, "k1", ""},
        {"cypher_file(" + quoted("empty.bin") + ", " + quoted("none1") + ", 'k')", 0, "none1", ""},
        {"cypher_file(" + quoted("missing") + ", " + quoted("none2") + ", 'k')", 0, "none2", ""},
        {"cypher_file(" + quoted("in.bin") + ", " + quoted("no/such/dir") + ", 'k')", 0, "", ""},
        {"cypher_file(" + quoted("in.bin") + ", nil, 'k')", 0, "", ""},
        {"cypher_file(nil, " + quoted("none3") + ", 'k')", 0, "none3", ""},
        {"cypher_file(" + quoted("in.bin") + ", " + quoted("") + ", 'k')", 0, "", ""}, // a directory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Without this, a refusal logged for an earlier row could still be found.
        log.clear();
        EXPECT_EQ(c.result, integer_of("return kz_utils." + c.call));
        if (!c.refusal.empty()) {
            EXPECT_TRUE(log.contains(c.refusal)) << log.text();
        }
        // Rows without a file to look for end here, after their result and log line have been
        // checked.
        if (c.output.empty()) continue;
        if (c.result) {
            // Written, and never the plaintext itself.
            EXPECT_EQ(std::string("plain bytes").size(), kstest::read_file(dir.file(c.output)).size());
            EXPECT_NE("plain bytes", kstest::read_file(dir.file(c.output)));
        } else {
            EXPECT_FALSE(kstest::file_exists(dir.file(c.output)));
        }
    }
}

// The archive holds an entry that was enciphered before it was packed. Extracting it without a key
// must give those enciphered bytes, and with the key the text.
TEST_F(UtilsCipherTest, TheZipKeyDeciphersEveryLaterExtraction) {
    std::string stored = "entry text of the archive";
    unsigned char key[] = "k3y!";
    std::vector<unsigned char> bytes(stored.begin(), stored.end());
    // Works in place, hence the copy of the text made above. The length is given as 4 because the
    // key array also holds a terminator that is not part of the key.
    ksc::utils::cypher_buffer_xor_rot(bytes.data(), static_cast<unsigned>(bytes.size()), key, 4);
    // A stored entry is not compressed, so the enciphered bytes lie in the archive as they are.
    const kstest::Bytes zip =
        kstest::build_stored_zip({{"entry.txt", kstest::Bytes(bytes.begin(), bytes.end())}});
    write_file(dir.file("data.zip"), std::string(zip.begin(), zip.end()));
    // Each run opens the archive afresh, so the key in force at that moment applies. The text is
    // copied into a Lua string before the buffer is killed; the other order would read a dead
    // buffer.
    const std::string read = "local z, n = kz_utils.zip_buffer_create(" + quoted("data.zip") +
                             ", 'entry.txt')\n"
                             "local t = kz_utils.buffer_read_string(z, 0, n)\n"
                             "kz_utils.zip_buffer_kill(z)\n"
                             "return t";
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text_of(read));
    ASSERT_TRUE(run("kz_utils.zip_set_decypher_key('k3y!')")) << error;
    EXPECT_EQ(stored, text_of(read));
    EXPECT_EQ(stored, text_of(read)); // every extraction, not only the next
    ASSERT_TRUE(run("kz_utils.zip_set_decypher_key(nil)")) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text_of(read));
}

TEST_F(UtilsCipherTest, HexDumps) {
    struct Case {
        std::string input;
        std::string dump;
    };
    // The dump is an empty line, the byte count, then two uppercase digits per byte with a line
    // break after each 15 bytes. Fifteen bytes therefore end with a break, while sixteen leave a
    // last line "41" without one.
    const Case cases[] = {
        {"", "\n0 BYTES\n"},
        {std::string("\x01\xAB\xFF", 3), "\n3 BYTES\n01ABFF"},
        {std::string(15, '\x10'), "\n15 BYTES\n101010101010101010101010101010\n"},
        {std::string(16, 'A'), "\n16 BYTES\n414141414141414141414141414141\n41"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dump);
        write_file(dir.file("in.bin"), c.input);
        ASSERT_TRUE(run("kz_utils.convert_file_to_bin(" + quoted("in.bin") + ", " + quoted("dump.txt") + ")"))
            << error;
        EXPECT_EQ(c.dump, kstest::read_file(dir.file("dump.txt")));
    }
    // The C function is called directly to see its result: 0 for a missing input, with no output
    // file created, for a directory as the output, and for a null path on either side.
    EXPECT_EQ(0, ksl_utils_convert_file_to_bin(dir.file("missing").c_str(), dir.file("out").c_str()));
    EXPECT_FALSE(kstest::file_exists(dir.file("out")));
    EXPECT_EQ(0, ksl_utils_convert_file_to_bin(dir.file("in.bin").c_str(), dir.path().c_str()));
    EXPECT_EQ(0, ksl_utils_convert_file_to_bin(nullptr, dir.file("out").c_str()));
    EXPECT_EQ(0, ksl_utils_convert_file_to_bin(dir.file("in.bin").c_str(), nullptr));
}

TEST_F(UtilsCipherTest, HexColours) {
    struct Case {
        const char* argument; // a Lua expression
        float r, g, b;
    };
    // Three digits are short for six, each digit doubled: "abc" is AA BB CC, so 170, 187 and 204
    // over 255. Other lengths give black.
    const Case cases[] = {
        {"'#FF8000'", 1.0f, 128 / 255.0f, 0.0f},
        {"'ff8000'", 1.0f, 128 / 255.0f, 0.0f},
        {"'abc'", 170 / 255.0f, 187 / 255.0f, 204 / 255.0f},
        {"'#000'", 0.0f, 0.0f, 0.0f},
        {"'#12345'", 0.0f, 0.0f, 0.0f}, // five digits
        {"'#'", 0.0f, 0.0f, 0.0f},
        {"''", 0.0f, 0.0f, 0.0f},
        {"'#FF80000'", 0.0f, 0.0f, 0.0f},
        {"123", 0.0f, 0.0f, 0.0f}, // only a Lua string counts
        {"nil", 0.0f, 0.0f, 0.0f},
        // Characters are not checked: "G" is 16, so the component exceeds 1.
        {"'G00'", 16 * 17 / 255.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::vector<double> rgb =
            numbers_of(std::string("return kz_utils.hex_color_to_rgb(") + c.argument + ")");
        ASSERT_EQ(3u, rgb.size());
        // The components are float quotients widened to double, so they are compared with a
        // tolerance.
        EXPECT_NEAR(c.r, rgb[0], 1e-6);
        EXPECT_NEAR(c.g, rgb[1], 1e-6);
        EXPECT_NEAR(c.b, rgb[2], 1e-6);
    }
    // A refused colour returns 0 and leaves the array alone, so the black that Lua sees is not
    // written by this function.
    float rgb[3] = {-1.0f, -1.0f, -1.0f};
    EXPECT_EQ(0, ksl_utils_hex_color_to_rgb("12", rgb));
    EXPECT_EQ(-1.0f, rgb[0]); // untouched
    EXPECT_EQ(0, ksl_utils_hex_color_to_rgb("123", nullptr));
}

TEST_F(UtilsCipherTest, PathSplitting) {
    struct Case {
        const char* argument; // a Lua expression
        const char* name;
        const char* dir;
    };
    // Backslashes are halved twice, by C++ and then by Lua: four in this source are one in the
    // path. The split falls after the last separator of either kind, which stays with the
    // directory, and surrounding double quotes are dropped.
    const Case cases[] = {
        {"'demo/data/scene.xml'", "scene.xml", "demo/data/"},
        {"'C:\\\\demo\\\\a.txt'", "a.txt", "C:\\demo\\"},
        {"'\"/tmp/x y/a.lua\"'", "a.lua", "/tmp/x y/"},
        {"'/'", "", "/"},
        {"'scene.xml'", "", ""}, // no separator
        {"42", "", ""},
        {"nil", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        ASSERT_TRUE(run(std::string("return kz_utils.extract_filename_from_path(") + c.argument + ")"))
            << error;
        ASSERT_EQ(2u, results.size());
        EXPECT_EQ(c.name, results[0].text);
        EXPECT_EQ(c.dir, results[1].text);
    }
    // Long parts are cut at their buffers' limits.
    const std::string long_dir(3000, 'd');
    const std::string long_name(1500, 'n');
    ASSERT_TRUE(run("return kz_utils.extract_filename_from_path('" + long_dir + "/" + long_name + "')"))
        << error;
    // The limits are 1023 characters for the name and 2047 for the directory, one short of 1024
    // and 2048. The cut directory loses its closing slash, so joining the two parts no longer
    // gives a path.
    EXPECT_EQ(long_name.substr(0, 1023), results[0].text);
    EXPECT_EQ(long_dir.substr(0, 2047), results[1].text);
}

} // namespace
