// kz_utils over raw data: digests and checksums of texts, buffers and demo files, and the byte
// buffers (created, read and written at offsets, checked against their recorded size, written out
// and filled from zip entries), against an engine core with real zip archives.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/utils/ksl_api_utils_buffer.h"
#include "api/utils/ksl_api_utils_digest.h"
#include "api/utils/ksl_api_utils_files.h"

#include "kstest.h"
#include "kstest_files.h"
#include "kstest_zip.h"

#include <cstdio>
#include <cstring>
#include <sys/shm.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using kstest::write_file;

// The fixture joins the scripting harness of the base class, which runs a snippet and keeps its
// results and error text, with a folder for the files of one test. Most tests build one Lua chunk,
// run it through texts_of and compare the whole result list at once.
class UtilsDataTest : public kstest::ApiTest {
protected:
    // Makes an archive with a single stored entry and returns its path, so a call can be nested
    // where an archive name is wanted. The entry bytes are copied by range, not as a C string, so
    // zero bytes would survive.
    static std::string write_zip(const std::string& path, const std::string& name, const std::string& bytes) {
        const kstest::Bytes zip =
            kstest::build_stored_zip({{name, kstest::Bytes(bytes.begin(), bytes.end())}});
        write_file(path, std::string(zip.begin(), zip.end()));
        return path;
    }
    // Every value a snippet returns, as text (integers without a fraction).
    std::vector<std::string> texts_of(const std::string& snippet) {
        std::vector<std::string> out;
        // An EXPECT, as an ASSERT cannot be used in a function that returns a value. After a
        // failed run the loop still turns whatever results there are into texts, and the caller's
        // comparison goes ahead.
        EXPECT_TRUE(run(snippet)) << error;
        for (const kstest::LuaValue& v : results) {
            // The integer subtype is tested first because the two number kinds print differently:
            // integer 0 gives "0", while float 0.0 gives "0.000000" through std::to_string.
            // Expected lists therefore pin the Lua number type as well as the value.
            if (v.type == LUA_TNUMBER && v.is_integer)
                out.push_back(std::to_string(v.integer));
            else if (v.type == LUA_TNUMBER)
                out.push_back(std::to_string(v.number));
            else
                out.push_back(v.text);
        }
        return out;
    }
    kstest::TempDir dir;
};

using Texts = std::vector<std::string>;

// ---- Digests ----

TEST_F(UtilsDataTest, TextDigestsGiveThePublishedValues) {
    // One row for each digest function: the name spliced into the Lua call, then the hex digests
    // of the empty text and of 'abc'. sha256 and sha256_v0 share the same expected values.
    struct Case {
        const char* call;
        const char* empty;
        const char* abc;
    };
    const Case cases[] = {
        {"md5", "d41d8cd98f00b204e9800998ecf8427e", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1", "da39a3ee5e6b4b0d3255bfef95601890afd80709", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"sha256", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha256_v0", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"sha512",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b"
         "931bd47"
         "417a81a538327af927da3e",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454"
         "d4423643c"
         "e80e2a9ac94fa54ca49f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.empty, text_of(std::string("return kz_utils.") + c.call + "('')")) << c.call;
        EXPECT_EQ(c.abc, text_of(std::string("return kz_utils.") + c.call + "('abc')")) << c.call;
        // A nil text is told apart from an empty one: '' has a real digest, nil gives the empty
        // text.
        EXPECT_EQ("", text_of(std::string("return kz_utils.") + c.call + "(nil)")) << c.call;
    }
    // Both results are one value in two forms: 891568578 is 352441c2 in hexadecimal. The second
    // row shows that the hex form keeps its leading zeros, eight digits even for 0.
    EXPECT_EQ(Texts({"891568578", "352441c2"}), texts_of("return kz_utils.crc32('abc')"));
    EXPECT_EQ(Texts({"0", "00000000"}), texts_of("return kz_utils.crc32('')"));
    // The first result is the plain byte sum, 97 + 98 + 99 = 294. The second is a Fletcher sum
    // modulo 255: the running sums are 97, 195 and 39, their own sum ends at 76, and 76 * 256 + 39
    // = 19495.
    EXPECT_EQ(Texts({"294", "19495"}), texts_of("return kz_utils.checksum('abc')"));
    EXPECT_EQ(Texts({"0", "0"}), texts_of("return kz_utils.checksum('')"));
    EXPECT_EQ(Texts({"0"}),
              texts_of("kz_utils.hash_begin() kz_utils.hash_process('abc') return kz_utils.hash_end()"));

    // The three SHA-256 implementations agree past one block, and the C calls fill both outputs.
    const std::string text(200, 'q');
    // SHA-256 works on 64-byte blocks, so 200 bytes fill three of them and leave 8 bytes for a
    // fourth with the padding. A fault in carrying state from block to block would not show with
    // 'abc', which fits in one.
    unsigned char raw[3][32] = {};
    // 64 hex digits and the closing zero, which EXPECT_STREQ needs to find the end.
    char hex[3][65] = {};
    EXPECT_EQ(1, ksl_utils_calc_sha256(text.c_str(), raw[0], hex[0]));
    EXPECT_EQ(1, ksl_utils_calc_sha256_v2(text.c_str(), raw[1], hex[1]));
    EXPECT_EQ(1, ksl_utils_calc_sha256_v3(text.c_str(), raw[2], hex[2]));
    EXPECT_STREQ(hex[0], hex[1]);
    EXPECT_STREQ(hex[0], hex[2]);
    // Raw digests may hold zero bytes, so they are compared by length with memcmp and not as
    // strings.
    EXPECT_EQ(0, memcmp(raw[0], raw[2], 32));
}

TEST_F(UtilsDataTest, FileDigestsPreferTheArchiveOverTheDisk) {
    // The name must be the same as an archive entry and as a path: relative, in the test's folder.
    char cwd[4096] = {};
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end of the test. An ASSERT guards both calls, as the relative name below means nothing in
    // another folder.
    ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
    ASSERT_EQ(0, chdir(dir.path().c_str()));
    const std::string disk = "same.txt";
    write_file(disk, "abc");
    // The demo's archive holds an entry of the same name with other bytes.
    core->set_main_scene_zip_filename(write_zip(dir.file("demo.zip"), disk, "zip bytes").c_str());
    // The expected digest is computed from the entry's text. The disk file holds 'abc', so a
    // lookup that took the disk first would give another value.
    const std::string zip_md5 = text_of("return kz_utils.md5('zip bytes')");
    // '::zip::' and nil both lead to the demo's archive, and the entry wins over the disk file of
    // the same name.
    EXPECT_EQ(zip_md5, text_of("return kz_utils.file_md5('::zip::', '" + disk + "')"));
    EXPECT_EQ(zip_md5, text_of("return kz_utils.file_md5(nil, '" + disk + "')"));

    // Without the archive the disk file is hashed; a missing file and an empty name give "".
    core->set_main_scene_zip_filename("");
    EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d",
              text_of("return kz_utils.file_sha1('', '" + disk + "')"));
    // The same numbers as for the text 'abc' in the digest test above, so file and text digests
    // must agree on equal bytes.
    EXPECT_EQ(Texts({"891568578", "352441c2"}), texts_of("return kz_utils.file_crc32('', '" + disk + "')"));
    EXPECT_EQ(Texts({"294", "19495"}), texts_of("return kz_utils.file_checksum('', '" + disk + "')"));
    EXPECT_EQ("", text_of("return kz_utils.file_sha256('', '" + dir.file("missing") + "')"));
    EXPECT_EQ("", text_of("return kz_utils.file_sha512('', '')"));

    // A named archive is looked into first.
    const std::string other = write_zip(dir.file("other.zip"), "inner.txt", "abc");
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
              text_of("return kz_utils.file_sha256('" + other + "', 'inner.txt')"));
    // Goes back before the fixture removes its folder and before other tests use relative paths.
    // The checks since the change of folder are EXPECTs, so a failed one still gets here.
    EXPECT_EQ(0, chdir(cwd));
}

// The buffer has exactly 3 bytes, so a length of 3 is the longest that is accepted. The three
// empty texts at the end of the list are a length of 0, a length of 4 that passes the end by one
// byte, and a buffer already killed.
TEST_F(UtilsDataTest, BufferDigestsReadOnlyRecordedBuffers) {
    EXPECT_EQ(
        Texts({"900150983cd24fb0d6963f7d28e17f72", "891568578", "352441c2", "294", "19495", "", "", ""}),
        texts_of(R"lua(
local b = kz_utils.buffer_create(3)
kz_utils.buffer_write_string(b, 0, 'abc', 3)
local md5 = kz_utils.buffer_md5(b, 3)
local crc, hex = kz_utils.buffer_crc32(b, 3)
local sum, fletcher = kz_utils.buffer_checksum(b, 3)
local empty = kz_utils.buffer_md5(b, 0)
local past_end = kz_utils.buffer_sha1(b, 4)
kz_utils.buffer_kill(b)
local killed = kz_utils.buffer_sha256(b, 3)
return md5, crc, hex, sum, fletcher, empty, past_end, killed)lua"));
}

// ---- Byte buffers ----

TEST_F(UtilsDataTest, BuffersHoldValuesAtUnalignedOffsets) {
    // The writes overlap on purpose, so each value is read before the next write covers it. The
    // u32 fills bytes 1 to 4, hence 255 at byte 4. The three floats take 5 to 16, the four floats
    // 8 to 23, the last byte of the buffer, and 0.5 then replaces the fourth at 20. Writing 263
    // keeps the low eight bits: 263 - 256 = 7.
    EXPECT_EQ(Texts({"0", "0", "4294967295", "255", "1", "2", "3", "1", "2", "3", "4", "0.500000", "7"}),
              texts_of(R"lua(
local b = kz_utils.buffer_create(24)
local zero0, zero4 = kz_utils.buffer_read_u32(b, 0), kz_utils.buffer_read_u32(b, 4)
kz_utils.buffer_write_u32(b, 1, 4294967295)
local u = kz_utils.buffer_read_u32(b, 1)
local byte = kz_utils.buffer_read_byte(b, 4)
kz_utils.buffer_write_3f(b, 5, 1, 2, 3)
local x, y, z = kz_utils.buffer_read_3f(b, 5)
kz_utils.buffer_write_4f(b, 8, 1, 2, 3, 4)
local a1, a2, a3, a4 = kz_utils.buffer_read_4f(b, 8)
kz_utils.buffer_write_1f(b, 20, 0.5)
local half = kz_utils.buffer_read_1f(b, 20)
kz_utils.buffer_write_byte(b, 0, 263)
local low = kz_utils.buffer_read_byte(b, 0)
kz_utils.buffer_kill(b)
return zero0, zero4, u, byte, math.tointeger(x), math.tointeger(y), math.tointeger(z),
       math.tointeger(a1), math.tointeger(a2), math.tointeger(a3), math.tointeger(a4), half, low)lua"));
}

// The offsets sit close to the edge: a u32 at 5 needs bytes 5 to 8, while the last valid byte is
// 7. The copies fail once at the target's end (4 bytes at offset 6 of 8) and once with 5 bytes for
// a target of 4. Offset 2^40 checks that a huge offset is not cut down to a small valid one.
TEST_F(UtilsDataTest, AccessOutsideABufferIsRefused) {
    // Each access reaches past the buffer's 8 bytes or uses no buffer: reads answer zeros, writes
    // change nothing (the last line reads the whole buffer back, still zero).
    EXPECT_EQ(Texts({"0", "0", "0", "0.000000", "0", "0", "0", "", "0", "0", "0"}), texts_of(R"lua(
local b = kz_utils.buffer_create(8)
local other = kz_utils.buffer_create(4)
kz_utils.buffer_write_u32(b, 5, 4294967295)
kz_utils.buffer_write_u32(b, -1, 4294967295)
kz_utils.buffer_write_byte(b, 8, 1)
kz_utils.buffer_write_4f(b, 0, 1, 2, 3, 4)
kz_utils.buffer_copy(other, 0, b, 6, 4)
kz_utils.buffer_copy(b, 0, other, 0, 5)
local written = kz_utils.buffer_write_string(b, 6, 'abcd', 4)
local r1 = kz_utils.buffer_read_u32(b, 5)
local r2 = kz_utils.buffer_read_byte(b, 2^40)
local r3 = kz_utils.buffer_read_1f(b, 6)
local r4 = kz_utils.buffer_read_byte(nil, 0)
local r5 = kz_utils.buffer_to_file(b, 9, os.tmpname())
local text, count = kz_utils.buffer_read_string(b, 9, 4)
local line, step = kz_utils.buffer_read_line(b, 9, 0)
local lo, hi = kz_utils.buffer_read_u32(b, 0), kz_utils.buffer_read_u32(b, 4)
kz_utils.buffer_kill(b) kz_utils.buffer_kill(other)
return written, r1, r2, r3, r4, r5, count, text, step, lo, hi)lua"));
}

// Byte buffers stop at 1 GiB, as global arrays do: a larger size makes no buffer (writes land nowhere)
// and takes no time.
TEST_F(UtilsDataTest, BufferSizesStopAtOneGibibyte) {
    // The test tells a refused size by its effect: the 7 written to byte 0 reads back as 0. The
    // last size, 2^20, is accepted and gives 7, which proves that the write and read in the loop
    // do work.
    EXPECT_EQ(Texts({"0", "0", "0", "0", "7"}), texts_of(R"lua(
local results = {}
for _, size in ipairs({2^30 + 1, 2^32 - 1, 2^53, math.huge, 2^20}) do
  local b = kz_utils.buffer_create(size)
  kz_utils.buffer_write_byte(b, 0, 7)
  results[#results + 1] = kz_utils.buffer_read_byte(b, 0)
  kz_utils.buffer_kill(b)
end
return table.unpack(results))lua"));
}

TEST_F(UtilsDataTest, LinesStringsAndCopies) {
    // A step is the line's length plus one for its line break, so the positions run 0, 3, 4, 6.
    // The last line 'c' has no break but still steps by 2, past the end at 5, where the next step
    // is 0. An empty line steps by 1, so 0 can only mean the end. The string read of 10 bytes
    // gives 4, stopping at the zero after 'abcd'.
    EXPECT_EQ(Texts({"ab", "3", "", "1", "c", "2", "", "0", "4", "abcd", "4", "cd", "2", "", "0", "", "0"}),
              texts_of(R"lua(
local b = kz_utils.buffer_create(5)
kz_utils.buffer_write_string(b, 0, 'ab\n\nc', 5)
local out, pos = {}, 0
while true do
  local line, step = kz_utils.buffer_read_line(b, 5, pos)
  out[#out + 1] = line out[#out + 1] = step
  if step == 0 then break end
  pos = pos + step
end
local s = kz_utils.buffer_create(6)
out[#out + 1] = kz_utils.buffer_write_string(s, 0, 'abcdefghij', 4)
local t, n = kz_utils.buffer_read_string(s, 0, 10)
out[#out + 1] = t out[#out + 1] = n
local c = kz_utils.buffer_create(3)
kz_utils.buffer_copy(s, 2, c, 0, 2)
t, n = kz_utils.buffer_read_string(c, 0, 3)
out[#out + 1] = t out[#out + 1] = n
t, n = kz_utils.buffer_read_string(s, 0, 0)
out[#out + 1] = t out[#out + 1] = n
t, n = kz_utils.buffer_read_string(s, 0, -1)
out[#out + 1] = t out[#out + 1] = n
kz_utils.buffer_kill(b) kz_utils.buffer_kill(s) kz_utils.buffer_kill(c)
return table.unpack(out))lua"));
}

TEST_F(UtilsDataTest, FileAndZipBuffers) {
    const std::string plain = dir.file("plain.bin");
    write_file(plain, "hello");
    write_file(dir.file("empty.bin"), "");
    const std::string zip = write_zip(dir.file("data.zip"), "entry.txt", "zipped");
    // This archive is the one that '::zip::' stands for in the snippet; data.zip is reached by its
    // path instead.
    core->set_main_scene_zip_filename(write_zip(dir.file("demo.zip"), "demo.txt", "from demo").c_str());
    const std::string copy = dir.file("copy.bin");
    const std::string extracted = dir.file("extracted.txt");
    // Sizes come back beside the buffers: 5, 6 and 9 are the lengths of "hello", "zipped" and
    // "from demo". An empty file and a missing entry both report size 0, so the size alone does
    // not tell them apart.
    EXPECT_EQ(Texts({"5", "hello", "1", "6", "zipped", "9", "from demo", "0", "0", "1", "0"}),
              texts_of("local plain, zip, copy, extracted, empty = '" + plain + "', '" + zip + "', '" + copy +
                       "', '" + extracted + "', '" + dir.file("empty.bin") + "'\n" + R"lua(
local b, n = kz_utils.file_buffer_create(plain)
local t1 = kz_utils.buffer_read_string(b, 0, n)
local wrote = kz_utils.buffer_to_file(b, n, copy)
kz_utils.file_buffer_kill(b)
local z, zn = kz_utils.zip_buffer_create(zip, 'entry.txt')
local t2 = kz_utils.buffer_read_string(z, 0, zn)
kz_utils.zip_buffer_kill(z)
local d, dn = kz_utils.zip_buffer_create('::zip::', 'demo.txt')
local t3 = kz_utils.buffer_read_string(d, 0, dn)
kz_utils.zip_buffer_kill(d)
local _, en = kz_utils.file_buffer_create(empty)
local _, mn = kz_utils.zip_buffer_create(zip, 'missing.txt')
return n, t1, wrote, zn, t2, dn, t3, en, mn,
       kz_utils.zip_to_file(zip, 'entry.txt', extracted), kz_utils.zip_to_file(zip, 'missing', extracted))lua"));
    EXPECT_EQ("hello", kstest::read_file(copy));
    // Both zip_to_file calls name this target, and the one for the missing entry answers 0. The
    // text found here shows that the failed call did not empty or remove the file.
    EXPECT_EQ("zipped", kstest::read_file(extracted));
}

// The read takes the last four bytes of the 64 MiB buffer, at its size minus 4, so the zero fill
// must reach the very end.
TEST_F(UtilsDataTest, BuffersLeftAliveAreFreedWithTheEngineCore) {
    // A buffer never killed and a large zero-filled one: the engine core's stop frees both, which the
    // leak checker verifies at exit.
    EXPECT_EQ(Texts({"0"}), texts_of(R"lua(
local big = kz_utils.buffer_create(64 * 1024 * 1024)
kz_utils.buffer_create(16)
return kz_utils.buffer_read_u32(big, 64 * 1024 * 1024 - 4))lua"));
    // A size of 0 makes no buffer. The shared memory test uses this null as its value to compare
    // with.
    EXPECT_EQ(nullptr, ksl_utils_buffer_create(0));
    EXPECT_EQ(0, ksl_utils_buffer_kill(nullptr));
    // The address of the fixture is no buffer, yet the answer is 1, where null gives 0. A 1 from
    // this call is therefore no proof that something was freed.
    EXPECT_EQ(1, ksl_utils_buffer_kill(reinterpret_cast<unsigned char*>(this))); // no record: left alone
}

// ---- Whole files, memory zips, shared memory ----

TEST_F(UtilsDataTest, WholeFilesAndMemoryZips) {
    const std::string zero = dir.file("zero.bin");
    // The length is given because a std::string made from the bare literal would stop at the zero
    // byte and hold two bytes instead of five.
    write_file(zero, std::string("ab\0cd", 5));
    const std::string zip = write_zip(dir.file("mem.zip"), "in.txt", "abc");
    const std::string made = dir.file("made.txt");
    // This file is never made: the snippet reads it to get nil and 0, then tries to write an empty
    // text to it.
    const std::string never = dir.file("never.txt");
    EXPECT_EQ(Texts({"whole", "5", "nil", "0", "1", "0", "1", "1", "3", "0", "5",
                     "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", "1", "0"}),
              texts_of("local zero, zip, made, never = '" + zero + "', '" + zip + "', '" + made + "', '" +
                       never + "'\n" + R"lua(
local out = {}
-- Every byte comes back, those after a zero byte too.
local t, n = kz_utils.file_read(nil, zero)
out[#out + 1] = t == 'ab\0cd' and 'whole' or ('cut to ' .. #t) out[#out + 1] = n
local missing, mn = kz_utils.file_read(nil, never)
out[#out + 1] = tostring(missing) out[#out + 1] = mn
out[#out + 1] = kz_utils.file_write(made, 'xy\0z')
out[#out + 1] = kz_utils.file_write(never, '')
out[#out + 1] = kz_utils.memory_zip_open(zip)
out[#out + 1] = kz_utils.memory_zip_open(zip, 'some key') -- open already: the first stays
out[#out + 1] = kz_utils.file_size(zip, 'in.txt')
out[#out + 1] = kz_utils.file_size(zip, 'zero.bin')
out[#out + 1] = kz_utils.file_size('', zero)
out[#out + 1] = kz_utils.file_sha256(zip, 'in.txt')
out[#out + 1] = kz_utils.memory_zip_close(zip)
out[#out + 1] = kz_utils.memory_zip_close(zip)
return table.unpack(out))lua"));
    EXPECT_EQ(std::string("xy\0z", 4), kstest::read_file(made));
    // Writing an empty text answers 0 and leaves no file behind, not even one of zero bytes.
    EXPECT_FALSE(kstest::file_exists(never));
}

// kz_utils.file_write replaces a file whole or not at all: a full disk (the file size limit of a
// child process) leaves the old bytes and no part file, a link at the name is replaced by the file
// rather than written through.
TEST_F(UtilsDataTest, FileWriteReplacesTheFileWholeOrLeavesItAsItWas) {
    const std::string path = dir.file("saved.txt");
    const std::string old = "the old saved game";
    write_file(path, old);
    std::string text(4096, 'n');
    // The write of 4096 bytes runs into the limit of 100. The 0 expected here is the failure
    // result of the write, handed back by the child; a successful write gives 1.
    EXPECT_EQ(0, kstest::run_with_file_size_limit(100, [&] {
                  return ksl_utils_file_write(path.c_str(), reinterpret_cast<unsigned char*>(&text[0]), 4096);
              }));
    EXPECT_EQ(old, kstest::read_file(path));
    // The listing is compared as a whole, so a leftover part file under whatever name would show.
    EXPECT_EQ((std::vector<std::string>{"saved.txt"}), kstest::folder_names(dir.path()));

    const std::string victim = dir.file("victim.txt");
    write_file(victim, "the user's own bytes");
    ASSERT_EQ(0, unlink(path.c_str()));
    // The name now leads to another file. A write that opened it in place would follow the link
    // and change that file.
    ASSERT_EQ(0, symlink(victim.c_str(), path.c_str()));
    EXPECT_EQ(1, integer_of("return kz_utils.file_write('" + path + "', 'new')"));
    EXPECT_EQ("new", kstest::read_file(path));
    // This check settles the matter: reading the first name gives "new" whether the link was
    // replaced or followed, but the second file keeps its text only if it was replaced.
    EXPECT_EQ("the user's own bytes", kstest::read_file(victim));
}

// The name is a decimal number from 1200000000 to 1299999999, which fits an int and cannot be 0,
// the key refused at the end of this test.
TEST_F(UtilsDataTest, SharedMemorySegmentsAreTheOwnersOnly) {
    // "atoi" keys from the process id keep this test's segment apart from any other.
    const std::string name = std::to_string(1200000000 + getpid() % 100000000);
    // A null address is a light userdata like any other: compared with the null of buffer_create(0).
    const std::string prelude = "local NULL = kz_utils.buffer_create(0)\nlocal name = '" + name +
                                "'\nkz_utils.shmem_linux_set_key_gen_mode('atoi')\n";
    // The last u32 of 64 bytes starts at 60. A write at 61 that went through would spoil the value
    // read back there. A second map gives the same pointer, and the value outlives an unmap and a
    // new map. After the kill, reads through the old pointer give 0, and a second kill, a map and
    // the availability check all answer no.
    EXPECT_EQ(Texts({"0", "1", "1", "0", "1", "4294967295", "1", "1", "4294967295", "1", "1", "0", "0", "0"}),
              texts_of(prelude + R"lua(
local out = {}
out[#out + 1] = kz_utils.shmem_is_available(name, 64)
out[#out + 1] = kz_utils.shmem_create(name, 64)
out[#out + 1] = kz_utils.shmem_is_available(name, 64)
out[#out + 1] = kz_utils.shmem_is_available(name, 65)
local p = kz_utils.shmem_map(name, 64)
out[#out + 1] = p ~= NULL and 1 or 0
kz_utils.buffer_write_u32(p, 60, 4294967295)
kz_utils.buffer_write_u32(p, 61, 7) -- past the segment: refused
out[#out + 1] = kz_utils.buffer_read_u32(p, 60)
out[#out + 1] = kz_utils.shmem_map(name, 64) == p and 1 or 0
kz_utils.shmem_unmap(name)
local again = kz_utils.shmem_map(name, 64)
out[#out + 1] = again ~= NULL and 1 or 0
out[#out + 1] = kz_utils.buffer_read_u32(again, 60)
out[#out + 1] = kz_utils.shmem_kill(name)
out[#out + 1] = kz_utils.buffer_read_u32(again, 60) == 0 and 1 or 0 -- no longer reachable
out[#out + 1] = kz_utils.shmem_kill(name)
out[#out + 1] = kz_utils.shmem_map(name, 64) == NULL and 0 or 1
out[#out + 1] = kz_utils.shmem_is_available(name, 64)
kz_utils.shmem_unmap(name)
return table.unpack(out))lua"));

    // Created with the owner's permissions only.
    ASSERT_TRUE(run(prelude + "return kz_utils.shmem_create(name, 16)")) << error;
    // With size 0 and no create flag, shmget only looks up a segment that exists. It goes past
    // kz_utils to ask the system itself, using the same number as key.
    const int shmid = shmget(std::stoi(name), 0, 0);
    ASSERT_NE(-1, shmid);
    struct shmid_ds info;
    ASSERT_EQ(0, shmctl(shmid, IPC_STAT, &info));
    // The mode field also carries status flags above the nine permission bits, so these are masked
    // off. 0600 is read and write for the owner and nothing for group or others.
    EXPECT_EQ(0600u, info.shm_perm.mode & 0777u);
    EXPECT_TRUE(run(prelude + "return kz_utils.shmem_kill(name)")) << error;
    // The same lookup now fails, so the kill removed the segment from the system and not just from
    // the engine's records.
    EXPECT_EQ(-1, shmget(std::stoi(name), 0, 0));

    // Key 0 would be a private segment: refused in every mode that gives it.
    EXPECT_EQ(Texts({"0", "0", "0", "0", "0"}), texts_of(R"lua(
local NULL = kz_utils.buffer_create(0)
kz_utils.shmem_linux_set_key_gen_mode('atoi')
local a = kz_utils.shmem_create('not a number', 16)
local b = kz_utils.shmem_map('0', 16) == NULL and 0 or 1
kz_utils.shmem_linux_set_key_gen_mode('other')
local c = kz_utils.shmem_map('x', 16) == NULL and 0 or 1
local d = kz_utils.shmem_create('x', 16)
local e = kz_utils.shmem_is_available('x', 16)
kz_utils.shmem_linux_set_key_gen_mode('ksl')
return a, b, c, d, e)lua"));
}

} // namespace
