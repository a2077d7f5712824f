/*
 * Checks the CRC-32, MD5, SHA-1, SHA-256 and SHA-512 code, much of it present in several parallel
 * forms, against fixed reference digests. all_sha_forms sends one message through the one-shot,
 * streaming and ksc::utils forms and labels each result, and expect_all holds the results against
 * one expected text, so a failure names the form that strayed. Messages are either published
 * vectors or a generated byte pattern cut at lengths around the block boundaries. The 1000-byte
 * pattern is also written to disk, and the file forms must give the digests already listed for it
 * in memory. Streaming contexts go through init, updates and final in that order.
 */
#include "base/ksc_utils_digest.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_sha.h"

#include "kstest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lower case with the high half of each byte first, so 0x0F becomes "0f". It does not use the
// library's text writers, which lets the tests compare their output with it.
std::string to_hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[bytes[i] >> 4];
        s += digits[bytes[i] & 15];
    }
    return s;
}

// Gives 7, 38, 69 and so on, keeping the low byte: i = 9 gives 286, stored as 30. Since 31 is odd,
// all 256 values occur before the pattern repeats. The reference digests below were made from this
// formula, so changing it invalidates them.
std::vector<unsigned char> pattern(unsigned n) {
    std::vector<unsigned char> v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 31 + 7);
    return v;
}

std::vector<unsigned char> bytes_of(const std::string& s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

// ASSERT_NE needs a function returning void. When it fails it leaves just this helper, and the
// calling test carries on. With no data the file is still created, with length zero.
void write_bytes(const std::string& path, const std::vector<unsigned char>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// Every SHA form over the same bytes, with the name of the form for failure messages.
struct ShaResults {
    // Each pair holds the name of the form first and its hex digest second.
    std::vector<std::pair<std::string, std::string>> sha1, sha256, sha512;
};

// Streaming forms are fed in chunks of `chunk` bytes, so buffering across blocks is exercised too.
ShaResults all_sha_forms(std::vector<unsigned char> data, unsigned chunk) {
    ShaResults r;
    unsigned char* p = data.empty() ? reinterpret_cast<unsigned char*>(const_cast<char*>("")) : data.data();
    const unsigned n = static_cast<unsigned>(data.size());
    // Sized for the longest digest, SHA-512: 64 bytes, or 128 hex digits and a terminator. The
    // shorter digests use the front of the same arrays.
    unsigned char d[64];
    char hex[129];

    sha1::calc(p, static_cast<int>(n), d);
    r.sha1.push_back({"sha1::calc", to_hex(d, 20)});
    // This form takes the output first and the input second, the reverse of the call above.
    sha1_v2::SHA1(reinterpret_cast<char*>(d), reinterpret_cast<const char*>(p), static_cast<int>(n));
    r.sha1.push_back({"sha1_v2::SHA1", to_hex(d, 20)});
    sha1_v2::SHA1_CTX c1;
    sha1_v2::SHA1Init(&c1);
    // The last piece is cut to what remains: 129 bytes in chunks of 65 go in as 65 and 64. A
    // message of length 0 makes no update at all, so the final step works on a fresh context. The
    // chunk size must not be 0, or the loop would not advance.
    for (unsigned off = 0; off < n; off += chunk)
        sha1_v2::SHA1Update(&c1, p + off, std::min(chunk, n - off));
    sha1_v2::SHA1Final(d, &c1);
    r.sha1.push_back({"sha1_v2 chunks", to_hex(d, 20)});
    EXPECT_TRUE(ksc::utils::sha1_from_buffer(p, n, d, hex));
    r.sha1.push_back({"sha1_from_buffer", hex});
    r.sha1.push_back({"sha1_from_buffer digest", to_hex(d, 20)});

    sha256::SHA256_CTX c2;
    sha256::init(&c2);
    for (unsigned off = 0; off < n; off += chunk)
        sha256::update(&c2, p + off, std::min(chunk, n - off));
    sha256::final(&c2, d);
    r.sha256.push_back({"sha256 chunks", to_hex(d, 32)});
    sha256_v2::sha256_ctx c3;
    memset(&c3, 0, sizeof(c3));
    sha256_v2::_init(&c3);
    for (unsigned off = 0; off < n; off += chunk)
        sha256_v2::_update(&c3, p + off, std::min(chunk, n - off));
    sha256_v2::_final(&c3, d);
    r.sha256.push_back({"sha256_v2 chunks", to_hex(d, 32)});
    sha256_v2::process(p, n, d);
    r.sha256.push_back({"sha256_v2::process", to_hex(d, 32)});
    sha256_v3::process(p, n, d);
    r.sha256.push_back({"sha256_v3::process", to_hex(d, 32)});
    for (auto fn : {ksc::utils::sha256_from_buffer, ksc::utils::sha256_v2_from_buffer,
                    ksc::utils::sha256_v3_from_buffer}) {
        // Cleared because the previous form left the same digest here. Without this, a function
        // that returned true and wrote no digest would still pass.
        memset(d, 0, sizeof(d));
        EXPECT_TRUE(fn(p, n, d, hex));
        r.sha256.push_back({"sha256*_from_buffer", hex});
        r.sha256.push_back({"sha256*_from_buffer digest", to_hex(d, 32)});
    }

    sha512_v3::process(p, n, d);
    r.sha512.push_back({"sha512_v3::process", to_hex(d, 64)});
    // As above, removes the digest that sha512_v3::process has just written to the same array.
    memset(d, 0, sizeof(d));
    EXPECT_TRUE(ksc::utils::sha512_v3_from_buffer(p, n, d, hex));
    r.sha512.push_back({"sha512_v3_from_buffer", hex});
    r.sha512.push_back({"sha512_v3_from_buffer digest", to_hex(d, 64)});
    return r;
}

void expect_all(const std::vector<std::pair<std::string, std::string>>& got, const std::string& want,
                const std::string& what) {
    // EXPECT rather than ASSERT, so one run lists all the forms that differ and not just the
    // first.
    for (const auto& g : got)
        EXPECT_EQ(g.second, want) << what << " by " << g.first;
}

// Feeds the message in pieces of at most chunk bytes, which must not be 0. The piece length is
// worked out as size_t and then narrowed to the int that append takes.
std::string md5_in_chunks(const std::vector<unsigned char>& data, unsigned chunk) {
    md5::md5_state_s s;
    md5::init(&s);
    for (unsigned off = 0; off < data.size(); off += chunk)
        md5::append(&s, data.data() + off, static_cast<int>(std::min<size_t>(chunk, data.size() - off)));
    unsigned char d[16];
    md5::finish(&s, d);
    return to_hex(d, 16);
}

} // namespace

TEST(UtilsDigest, Crc32MatchesTheStandardCheckValue) {
    // Eight hex digits and the terminator.
    char hex[9];
    EXPECT_EQ(ksc::calc_crc32_from_str("123456789", hex), 0xCBF43926u);
    EXPECT_STREQ(hex, "cbf43926");
    EXPECT_EQ(ksc::utils::crc32_from_str("123456789", hex), 0xCBF43926u);

    unsigned char empty = 0;
    // With no bytes to process the start value is merely complemented at the end, and ~0xFFFFFFFF
    // is 0.
    EXPECT_EQ(ksc::calc_crc32_from_buffer(&empty, 0, 0xFFFFFFFFu, hex), 0u);
    EXPECT_STREQ(hex, "00000000");
    // Leading zeros are kept in the text.
    std::vector<unsigned char> v = pattern(55);
    // The text output may be null when just the number is wanted.
    EXPECT_EQ(ksc::calc_crc32_from_buffer(v.data(), 55, 0xFFFFFFFFu, nullptr), 0x7BCE8A99u);
    v = pattern(129);
    EXPECT_EQ(ksc::utils::crc32_from_buffer(v.data(), 129, 0xFFFFFFFFu, hex), 0x0F93DFACu);
    EXPECT_STREQ(hex, "0f93dfac");
    EXPECT_EQ(ksc::g_init_CRC32_Table, 1u);

    // A message in two chunks: the complement of the first result starts the second.
    unsigned char digits[] = "123456789";
    // The function returns the complement of its running value, so complementing the first result
    // restores that value. "1234" followed by "56789" then gives the same CRC as the nine digits
    // in one call.
    unsigned first = ksc::get_CRC32(digits, 4, 0xFFFFFFFFu);
    EXPECT_EQ(ksc::get_CRC32(digits + 4, 5, ~first), 0xCBF43926u);
}

// The function reverses the lowest bits of the value and drops those above them. 0x3 over 4 bits
// is 0011, which turns into 1100, or 0xC; 0xF0F0 over 8 bits keeps 0xF0 and gives 0x0F.
TEST(UtilsDigest, Reflection) {
    const struct {
        unsigned value;
        int bits;
        unsigned want;
    } cases[] = {
        {1, 8, 0x80}, {0x80000000u, 32, 1}, {0x01, 1, 1}, {0x3, 4, 0xC}, {0x1FF, 8, 0xFF}, {0xF0F0, 8, 0x0F},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ksc::reflection(c.value, static_cast<char>(c.bits)), c.want) << c.value << "/" << c.bits;
}

TEST(UtilsDigest, Md5MatchesTheRfcSuite) {
    const struct {
        const char* text;
        const char* want;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        char hex[33];
        unsigned char digest[16];
        ASSERT_TRUE(ksc::utils::md5_from_str(c.text, digest, hex));
        EXPECT_STREQ(hex, c.want) << '"' << c.text << '"';
        EXPECT_EQ(to_hex(digest, 16), c.want);
        // Chunks of 1 fill the 64-byte block slowly, chunks of 64 fill it exactly, and chunks of 7
        // straddle its end: nine of them make 63 bytes, so the tenth is split between two blocks.
        // The 80-byte message is long enough for that.
        for (unsigned chunk : {1u, 7u, 64u})
            EXPECT_EQ(md5_in_chunks(bytes_of(c.text), chunk), c.want)
                << '"' << c.text << "\" in chunks of " << chunk;
    }
    // Lengths of zero or less add nothing.
    md5::md5_state_s s;
    md5::init(&s);
    // The length is a signed int, so a negative value can arrive. It must not be taken for a huge
    // unsigned count, and the digest has to stay that of a message with no bytes.
    md5::append(&s, reinterpret_cast<const unsigned char*>("abc"), -3);
    md5::append(&s, reinterpret_cast<const unsigned char*>("abc"), 0);
    unsigned char d[16];
    md5::finish(&s, d);
    EXPECT_EQ(to_hex(d, 16), "d41d8cd98f00b204e9800998ecf8427e");

    // A refused call must not write to the text buffer, so a caller has to check the result before
    // using the text.
    char untouched[33] = "unchanged";
    EXPECT_FALSE(ksc::utils::md5_from_str(nullptr, nullptr, untouched));
    EXPECT_FALSE(ksc::utils::md5_from_buffer(nullptr, 3, nullptr, untouched));
    EXPECT_STREQ(untouched, "unchanged");
}

TEST(UtilsDigest, ShaFormsMatchPublishedVectors) {
    const struct {
        std::string message;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f"
         "63b931bd47417a81a538327af927da3e"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d",
         "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
         "454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
         "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca0"
         "31ad85c7a71dd70354ec631238ca3445"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "p"
         "qrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
         "c7d329eeb6dd26545e96e55b874be909"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f",
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
         "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31b"
         "eb009c5c2c49aa2e4eadb217ad8cc09b"},
    };
    for (const auto& c : cases) {
        // Messages are named by their length, since printing a million characters on a failure
        // would help nobody.
        const std::string what = "message of " + std::to_string(c.message.size()) + " bytes";
        // The longest message goes in as 1000 pieces of 1000 bytes. As 1000 = 15 * 64 + 40, the
        // pieces do not end on block boundaries and a remainder is carried from one update to the
        // next. The short messages go in whole.
        ShaResults r = all_sha_forms(bytes_of(c.message), 1000);
        expect_all(r.sha1, c.sha1, what);
        expect_all(r.sha256, c.sha256, what);
        expect_all(r.sha512, c.sha512, what);
    }
}

// Lengths on both sides of the padding boundaries: 55/56 and 63/64/65 for 64-byte blocks, 111/112 and
// 127/128/129 for SHA-512. Reference digests of the byte pattern i * 31 + 7.
TEST(UtilsDigest, EveryFormAgreesAcrossBlockBoundaries) {
    // Padding adds one byte and then the message length, 8 bytes for the 64-byte blocks and 16 for
    // SHA-512. So 55 + 1 + 8 = 64 just fits one block while 56 spills into a second, and for
    // SHA-512 the same happens between 111 + 1 + 16 = 128 and 112.
    const struct {
        unsigned len;
        const char *md5, *sha1, *sha256, *sha512;
    } cases[] = {
        {0, "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709",
         "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b"
         "931bd47417a81a538327af927da3e"},
        {55, "c9e512626618c9980ef21a96597af94c", "749bbefb28edc4638b28b2b9a9e03ab9a4032b90",
         "8aa994584139d128848eeebc4e815639ba5ab6e6e39574195a63ac4f14f7c43b",
         "330eb5e81b4d722cae1e0efbf883efb180c3e346d2b3b797dafc90409583ed35af65dc2d7974a353f0c21663e196b60d3ee"
         "5a2c70c50b7b3bccdb93a5dbce6bf"},
        {56, "ecde7caa08e9f5657c863df107cac60a", "a5b6e9c29d201c774753ff8e7fb64931656f5e63",
         "ad574708f75c044c9b85de64cb568ee7711ff4f36448c6242f053ba8f6cc2b63",
         "1b5b63bfd5420b2dc480abce3dbdb3e19e5f9d4fabffba7764883937eaae878a55362c938c141712c44c3076c3fabb2c608"
         "14c2994c311c33049a8d6de2a8898"},
        {63, "2f0301069e1c40af7f6c8f843b1b13f2", "d1a454409359fc372b4d22b3cea6488d6ba1be00",
         "280ed3e8ff1df845b2e7dfe6ac6cee817bef20e783cc65abc41b818b4d2fe076",
         "b16f76c30db64b5ee1ef166d2d37e13ff6cee9fd88bae9ba283cd58e0a2133b220a76db56279406461f84ce2cffd1d116d3"
         "8fd9f38fc5df18770a987ff695499"},
        {64, "b6bf87c24b1bc334e2541387a92b981b", "39a0d8b645ad85f1f976731ed112ac9455e28b78",
         "c6ab9724ade5b6a7a1edfffb12f3aa9181351355af8fd08c919952ad211339dd",
         "4c7aba3659929c4fd87604c532a3b5f174d0626b2d661dbbbfac76c97a49a5a7789d2c68324c754f66bf629fa72054f334f"
         "eaad8b1cf4c885ae03a1e634afc18"},
        {65, "f168246f08b6134d66bd2a10343fa9f1", "d0c96e18890114a14716e9686528d2e3fdba8d9e",
         "788367c73c7ddf4c53f65e68cc0d943e6227ab55b0e78ba63ace822b1c6301c0",
         "31ad8ce60482e91ec7f83455c280f2dbb4940a400795ae90815bc86891210ebe07b51995eb2d123d6a55a79a998e20cc077"
         "16aea7848f6c955b4a4bf14ad0b0a"},
        {111, "e145219ba825c566b3905b008ac4c378", "b7b42d19ae6be209c36efe0c5dfe5bde4d306c43",
         "dd1413178fb627f9abbc041ffe39c44aa7aaa0e2e6d2ca5c4528ac7073a2da45",
         "da780d8338a8a920ceb6892cb4ecbb0cc0c66956269aadd5dd0f48790a00857bd975890f3b2955a317738cc7a770820c29f"
         "922ffbc22020f1909d594cc987d1b"},
        {112, "78e1458b5371b996a9d07fec4f8edd17", "11e920cd4ed45c60c05a916e48a942f9e39c770b",
         "a65c92dac124062d0ab951a42773cb04fc98d1d4bf8897b176f8cff3509d379e",
         "053182f7fa4e59f8636e415a77ed4fdc650f0a43834c9d35adf899599c3ab9c4153f02ff50bd01888060cd36a6fa12d9db2"
         "42fc35164c80135613514186d5843"},
        {113, "1e6ec1c88dd52428bd6f28e3d53b22e0", "2a7237734453edb508687d4fcec7e027f10be533",
         "6f184b6619128e865ecb2b3ea96c03d461f0664d87689480988dbee53a449161",
         "766fea2f90094ecec1166ea4d6e9ddc6ae6fbe4a060e049300ecbe631a7d6547409b6ac39865409e6dd5dada112955fddf3"
         "2698feb98806c1910f446ac5af7e3"},
        {127, "27670172396247fa5f68637f13f8933d", "bebc42d2d3d1e5fb8ad8895c2dcef2d68a6c279a",
         "192409cd280e14b743642ad1343fbd3e82d9305de72c078117745a679210cc3d",
         "a7a75593826fd37d4e60f6101eabb9f8ab1cf4d5319ebc805266d5da8deb5097de1a235fc5d9d3d73c50ac100ffc75089fb"
         "454674ab61232091bd19cbdc67396"},
        {128, "3e85b70ffc8df5c735ecf2a8f14f1bee", "0060f2a7e34b6e4d459f560197ef93243732a400",
         "cc548ca2dec1f6fe4f58b2e27aa9c7521607df1130d140b55a4dad0665302356",
         "df007a08f3aaae47e0c92ef840ecd43645ae6098c819f2a4a66174ef1cd49e5c6dfccf0616895e570b7564af641de5863df"
         "f9f89c752913d30cf0ecf678e1635"},
        {129, "e45ecac9930fe93de302f98ba673ba36", "3a16082d1bf09b604907ec6908b9893ca3e937c0",
         "81e89a7b2911aaa7795f9e3d4910cb47d6cd2b00d83b8399481527261a1a7519",
         "a10ea769b79831bca33e9efb29fc501ded6e9c88885d079acb76eecaa8ac58d68bdc7e00103053e1519352c0d064c87accc"
         "3d553a6039decc2c4f1e7667eef79"},
        {1000, "2b1e78d5765de9e10495a01412a1cf22", "414475341017ec91703435a6f290324818f983e9",
         "5097e7d587352f5097062ae679f37bda5802d9f875aba14c8cb4d1a188ada179",
         "b41d42e106eca6bf57123566b7ed1550c37d33af23afbfa8e302dfd44c988b3003a26b4140ef42f535e66ea424e7c4a3161"
         "6307269e6d520a6508f726da23d0a"},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> data = pattern(c.len);
        // A chunk of 64 ends exactly on a block, 65 runs one byte further past it each time, and 1
        // and 13 build blocks up from small pieces.
        for (unsigned chunk : {1u, 13u, 64u, 65u}) {
            const std::string what = std::to_string(c.len) + " bytes in chunks of " + std::to_string(chunk);
            ShaResults r = all_sha_forms(data, chunk);
            expect_all(r.sha1, c.sha1, what);
            expect_all(r.sha256, c.sha256, what);
            expect_all(r.sha512, c.sha512, what);
            EXPECT_EQ(md5_in_chunks(data, chunk), c.md5) << what;
        }
        char hex[33];
        // The one-shot form with a null digest, so just the text is asked for. In the row of
        // length 0 the data pointer may be null too, and the text is still expected.
        md5::get_from_memory(data.data(), c.len, nullptr, hex);
        EXPECT_STREQ(hex, c.md5) << c.len;
    }
}

TEST(UtilsDigest, FilesDigestLikeTheirBytes) {
    kstest::TempDir dir;
    std::string full = dir.file("data.bin"), empty = dir.file("empty.bin"), missing = dir.file("missing.bin");
    write_bytes(full, pattern(1000));
    write_bytes(empty, {});

    char hex[129];
    unsigned char digest[64];
    // The file functions are given a plain char pointer, so the path is copied into a writable
    // array with its own terminator.
    std::vector<char> path(full.begin(), full.end());
    path.push_back('\0');
    // The file holds pattern(1000), so the MD5 and SHA values below are those of the 1000-byte row
    // in the test above.
    EXPECT_EQ(ksc::utils::crc32_from_file(path.data(), hex), 0x8902161Eu);
    EXPECT_STREQ(hex, "8902161e");
    ASSERT_TRUE(ksc::utils::md5_from_file(path.data(), digest, hex));
    EXPECT_STREQ(hex, "2b1e78d5765de9e10495a01412a1cf22");
    EXPECT_EQ(to_hex(digest, 16), hex);
    // The text already holds this very digest from the call before, and the next function's
    // success is judged by its text alone. Without clearing, a call that wrote nothing would pass.
    memset(hex, 0, sizeof(hex));
    md5::get_from_file(path.data(), nullptr, hex);
    EXPECT_STREQ(hex, "2b1e78d5765de9e10495a01412a1cf22");
    ASSERT_TRUE(ksc::utils::sha1_from_file(path.data(), digest, hex));
    EXPECT_STREQ(hex, "414475341017ec91703435a6f290324818f983e9");
    for (auto fn :
         {ksc::utils::sha256_from_file, ksc::utils::sha256_v2_from_file, ksc::utils::sha256_v3_from_file}) {
        ASSERT_TRUE(fn(path.data(), digest, hex));
        EXPECT_STREQ(hex, "5097e7d587352f5097062ae679f37bda5802d9f875aba14c8cb4d1a188ada179");
    }
    ASSERT_TRUE(ksc::utils::sha512_v3_from_file(path.data(), digest, hex));
    EXPECT_EQ(to_hex(digest, 64), "b41d42e106eca6bf57123566b7ed1550c37d33af23afbfa8e302dfd44c988b3003a26b4140"
                                  "ef42f535e66ea424e7c4a31616307269e6d520a6508f726da23d0a");

    // Empty and missing files: 0 or false, and nothing written.
    for (const std::string& name : {empty, missing}) {
        std::vector<char> p(name.begin(), name.end());
        p.push_back('\0');
        char text[129] = "untouched";
        // The first byte is a marker; a digest written by mistake would almost surely change it.
        unsigned char raw[64] = {0x5A};
        // A CRC of 0 is also the result for a buffer of length 0, so the return value alone does
        // not tell a caller that reading failed.
        EXPECT_EQ(ksc::calc_crc32_from_file(p.data(), text), 0u) << name;
        md5::get_from_file(p.data(), raw, text);
        // The file forms treat a file without content as a failure, although the buffer forms
        // accept a length of 0. A caller cannot tell such a file from a missing one by the result.
        EXPECT_FALSE(ksc::utils::md5_from_file(p.data(), raw, text));
        EXPECT_FALSE(ksc::utils::sha1_from_file(p.data(), raw, text));
        EXPECT_FALSE(ksc::utils::sha256_v3_from_file(p.data(), raw, text));
        EXPECT_FALSE(ksc::utils::sha512_v3_from_file(p.data(), raw, text));
        EXPECT_STREQ(text, "untouched") << name;
        EXPECT_EQ(raw[0], 0x5A) << name;
    }
    EXPECT_EQ(ksc::calc_crc32_from_file(nullptr, hex), 0u);
}

TEST(UtilsDigest, ShaHelpersAndNullArguments) {
    // SHA1Final leaves nothing of the message behind.
    sha1_v2::SHA1_CTX ctx;
    sha1_v2::SHA1Init(&ctx);
    sha1_v2::SHA1Update(&ctx, reinterpret_cast<const unsigned char*>("secret"), 6);
    unsigned char digest[20];
    sha1_v2::SHA1Final(digest, &ctx);
    // Looks at the context as raw bytes, so the counters and the buffered input are covered along
    // with the hash state.
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&ctx);
    for (size_t i = 0; i < sizeof(ctx); ++i)
        ASSERT_EQ(raw[i], 0) << "byte " << i;

    // Text writers write nothing through a null pointer, and nothing from a null digest.
    char text[129] = "untouched";
    // Either pointer may be null in these writers, and in both cases the call has to return
    // without touching the other side.
    sha256::tohexastr(digest, nullptr);
    sha512_v3::tohexastr(nullptr, text);
    sha1::toHexString(nullptr, text);
    sha1_v2::toHexString(nullptr, text);
    EXPECT_STREQ(text, "untouched");
    sha1_v2::toHexString(digest, text);
    // Twenty digest bytes make 40 digits. strlen also shows that the terminator was written, since
    // the array had other text in it before.
    EXPECT_EQ(strlen(text), 40u);

    // Null data is refused; a null digest still yields the text.
    EXPECT_FALSE(ksc::utils::sha1_from_buffer(nullptr, 4, digest, text));
    EXPECT_FALSE(ksc::utils::sha512_v3_from_buffer(nullptr, 4, nullptr, text));
    unsigned char abc[] = {'a', 'b', 'c'};
    ASSERT_TRUE(ksc::utils::sha256_v3_from_buffer(abc, 3, nullptr, text));
    EXPECT_STREQ(text, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // The byte is widened first and then moved left, so 0xAB shifted by 24 fills the top byte of a
    // 32-bit word. At 32 it has left that word and gives 0, while the 64-bit form still holds
    // 0xAB00000000. Shifting by the full width or more is undefined in C++, so the functions must
    // handle 64 and 200 themselves.
    const struct {
        unsigned shift;
        std::uint32_t want32;
        std::uint64_t want64;
    } shifts[] = {{0, 0xAB, 0xAB},
                  {8, 0xAB00, 0xAB00},
                  {24, 0xAB000000u, 0xAB000000ull},
                  {32, 0, 0xAB00000000ull},
                  {56, 0, 0xAB00000000000000ull},
                  {64, 0, 0},
                  {200, 0, 0}};
    for (const auto& s : shifts) {
        EXPECT_EQ(sha256_v3::B2U32(0xAB, static_cast<unsigned char>(s.shift)), s.want32) << s.shift;
        EXPECT_EQ(sha512_v3::B2U64(0xAB, static_cast<unsigned char>(s.shift)), s.want64) << s.shift;
    }
    // The exported SHA-256 constants are the standard ones.
    EXPECT_EQ(sha256_v2::sha256_h0[0], 0x6A09E667u);
    // The last of the 64 round constants; with the first start value checked above, it samples one
    // entry of each table.
    EXPECT_EQ(sha256_v2::sha256_k[63], 0xC67178F2u);
}
