/*
 * Tests zip extraction, a cipher built from xor and a lookup table, and a registry of archives
 * held in memory, using small archives made in the tests. An entry can be reached through a zip
 * file, through the archive's bytes or through the id of a memory zip, and a helper runs these
 * three so that their results can be compared. The entry key, the default file key and the
 * registry outlast a single call, so the fixture resets them after each test. Extracted data
 * belongs to the caller, who releases it with zip_free.
 */
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include "kstest.h"
#include "kstest_files.h"
#include "kstest_zip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::bytes_of;

using kstest::Bytes;

// Byte i is (i * 31 + 7) modulo 256, so the data starts 7, 38, 69. As 31 is odd, 256 bytes in a
// row hold 256 different values, which makes shifted or misplaced data show up.
Bytes pattern(unsigned n) {
    Bytes v(n);
    for (unsigned i = 0; i < n; ++i)
        v[i] = static_cast<unsigned char>(i * 31 + 7);
    return v;
}

// Takes the length explicitly, so zero bytes inside the data stay in the string.
std::string text_of(const unsigned char* p, unsigned n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// A failed ASSERT returns from this helper alone; the calling test is marked as failed but carries
// on.
void write_bytes(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The data() of an empty vector may be null, so nothing is written and the file stays at
    // length 0, which some tests want.
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

// "Kestrun deflated entry. " twenty times, as a raw deflate stream.
const std::string kDeflatedText = [] {
    std::string s;
    for (int i = 0; i < 20; ++i)
        s += "Kestrun deflated entry. ";
    return s;
}();
// Has to change together with kDeflatedText. The text is 24 characters twenty times, 480 bytes,
// and this stream takes 31.
const Bytes kDeflatedStream = {0xF3, 0x4E, 0x2D, 0x2E, 0x29, 0x2A, 0xCD, 0x53, 0x48, 0x49, 0x4D,
                               0xCB, 0x49, 0x2C, 0x49, 0x4D, 0x51, 0x48, 0xCD, 0x2B, 0x29, 0xAA,
                               0xD4, 0x53, 0xF0, 0x1E, 0x15, 0x1F, 0x16, 0xE2, 0x00};

using Member = kstest::ZipMember;

Member stored_member(const std::string& name, const Bytes& data) {
    return kstest::stored_zip_member(name, data);
}

// Carries both forms of the entry: the compressed bytes that go into the archive and the text they
// inflate to. Method 8 is deflate in the zip format.
Member deflated_member(const std::string& name) {
    Member m;
    m.name = name;
    m.plain = bytes_of(kDeflatedText);
    m.stored = kDeflatedStream;
    m.method = 8;
    return m;
}

using kstest::build_zip;

// Covers both storage methods, a name with a directory, an empty entry and two names that differ
// only in case. main.xml has to stay first, because a later test computes the position of its data
// from the start of the archive.
std::vector<Member> sample_members() {
    return {
        stored_member("main.xml", bytes_of("<norrand><scene/></norrand>")),
        stored_member("tex/a.bin", pattern(300)),
        deflated_member("deflated.txt"),
        stored_member("empty.txt", {}),
        stored_member("Case.txt", bytes_of("upper")),
        stored_member("case.txt", bytes_of("lower")),
    };
}

// Every road to an entry: the zip file, the same bytes in memory, and a memory zip of the file.
struct Extracted {
    const char* road;
    // Null if this road failed; otherwise the caller has to pass it to zip_free.
    unsigned char* data;
    unsigned size;
};

// Returns one result per road even when an extraction fails, so callers check data before they use
// it.
std::vector<Extracted> extract_everywhere(const std::string& path, Bytes& archive, int memory_id,
                                          const char* entry) {
    std::vector<Extracted> all;
    // Set to 12345 again before each call, so a size that was never written cannot pass for the
    // result of the road before.
    unsigned size = 12345;
    unsigned char* d = ksc::utils::zip_extract_file(path.c_str(), entry, &size);
    all.push_back({"file", d, size});
    size = 12345;
    d = ksc::utils::zip_extract_file_from_memory(archive.data(), static_cast<unsigned>(archive.size()), entry,
                                                 &size);
    all.push_back({"memory", d, size});
    size = 12345;
    d = ksc::utils::memory_zip_extract(memory_id, entry, &size);
    all.push_back({"memory zip", d, size});
    return all;
}

class UtilsZip : public testing::Test {
protected:
    // Also runs when an ASSERT ends a test early, so no key or open archive reaches the next test.
    // This is why tests may leave their memory zips open.
    void TearDown() override {
        ksc::utils::zip_set_decypher_key(nullptr, 0);
        ksc::utils::memory_zip_close_all();
        ksc::utils::cipher_file_set_default_key(nullptr, 0);
    }

    kstest::TempDir dir;
};

} // namespace

// Asks for each entry by all three roads and expects the same bytes and size. The table includes
// names that test the lookup order, where an exact match goes before one that ignores case.
TEST_F(UtilsZip, EveryRoadYieldsTheEntryBytes) {
    const std::string path = dir.file("demo.zip");
    Bytes archive = build_zip(sample_members());
    write_bytes(path, archive);
    const Bytes pristine = archive;
    int id = ksc::utils::memory_zip_open(path.c_str(), nullptr, 0);
    ASSERT_NE(id, 0);

    const struct {
        const char* entry;
        std::string want;
    } cases[] = {
        {"main.xml", "<norrand><scene/></norrand>"},
        {"tex/a.bin", text_of(pattern(300).data(), 300)},
        {"deflated.txt", kDeflatedText},
        {"empty.txt", ""},
        {"Case.txt", "upper"}, // the exact name wins over a name that differs in case
        {"case.txt", "lower"},
        {"MAIN.XML", "<norrand><scene/></norrand>"}, // no exact match: found ignoring case
    };
    for (const auto& c : cases) {
        for (const Extracted& e : extract_everywhere(path, archive, id, c.entry)) {
            ASSERT_NE(e.data, nullptr) << c.entry << " from " << e.road;
            EXPECT_EQ(e.size, c.want.size()) << c.entry << " from " << e.road;
            EXPECT_EQ(text_of(e.data, e.size), c.want) << c.entry << " from " << e.road;
            // Reads one byte past the reported size. Extraction adds this zero without counting
            // it, so a text entry can be used as a C string, and even the empty entry yields a
            // buffer that is not null.
            EXPECT_EQ(e.data[e.size], 0) << "terminating zero after " << c.entry;
            EXPECT_TRUE(ksc::utils::zip_free(e.data));
        }
    }
    EXPECT_EQ(archive, pristine); // extraction from memory leaves the archive bytes alone

    unsigned size = 0;
    // The same service under the names in namespace ksc. The entry is 9 + 8 + 10 = 27 characters
    // long.
    unsigned char* d = ksc::ZipExtractFile(path.c_str(), "main.xml", &size);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(size, 27u);
    EXPECT_TRUE(ksc::ZipFree(d));
    // Releasing null is answered with false and has no other effect.
    EXPECT_FALSE(ksc::utils::zip_free(nullptr));
    d = ksc::utils::zip_extract_file(path.c_str(), "main.xml", nullptr); // the size is optional
    ASSERT_NE(d, nullptr);
    ksc::utils::zip_free(d);
}

TEST_F(UtilsZip, BrokenArchivesAndMissingEntriesFail) {
    const std::string good_path = dir.file("good.zip");
    Bytes good = build_zip(sample_members());
    write_bytes(good_path, good);

    // Damaged variants of the archive, each on disk and in memory.
    std::vector<std::pair<std::string, Bytes>> broken;
    // A zip keeps its directory and end record at the back, so half an archive has lost them,
    // although the data of main.xml near the front is intact.
    broken.push_back({"truncated", Bytes(good.begin(), good.begin() + good.size() / 2)});
    broken.push_back({"no archive", pattern(500)});
    Bytes flipped = good;
    // A local header has 30 bytes before the name, and "main.xml" has 8, so index 38 is the first
    // data byte: '<', 0x3C, becomes 0x69. The entry is stored uncompressed, so the checksum is
    // what gives the change away.
    flipped[30 + 8] ^= 0x55; // a byte of main.xml's stored data: its checksum no longer matches
    broken.push_back({"corrupt data", flipped});
    // 22 bytes is the length of a zip end record without a comment.
    Bytes tail_only(good.end() - 22, good.end()); // an end record pointing at a directory that is not there
    broken.push_back({"end record only", tail_only});

    for (auto& b : broken) {
        const std::string path = dir.file(b.first + ".zip");
        write_bytes(path, b.second);
        // 777 marks a size that no call has written. A failed extraction must leave it alone, and
        // the three roads share the variable, so one check after them is enough.
        unsigned size = 777;
        EXPECT_EQ(ksc::utils::zip_extract_file(path.c_str(), "main.xml", &size), nullptr) << b.first;
        EXPECT_EQ(ksc::utils::zip_extract_file_from_memory(
                      b.second.data(), static_cast<unsigned>(b.second.size()), "main.xml", &size),
                  nullptr)
            << b.first;
        int id = ksc::utils::memory_zip_open(path.c_str(), nullptr, 0);
        EXPECT_NE(id, 0) << b.first; // the file loads; only extraction fails
        EXPECT_EQ(ksc::utils::memory_zip_extract(id, "main.xml", &size), nullptr) << b.first;
        EXPECT_EQ(size, 777u) << b.first;
    }

    // Whether an archive lists an entry tells a damaged archive (-1) from a missing entry (0); an
    // entry whose data is damaged is still listed.
    const struct {
        const char* what;
        // A reference, partly into broken, so nothing may be added to that vector while the table
        // is in use: growing it would move its elements.
        const Bytes& archive;
        const char* entry;
        int listed;
    } listings[] = {
        {"good", good, "main.xml", 1},
        {"good, any case", good, "MAIN.XML", 1},
        {"good", good, "absent.xml", 0},
        {"truncated", broken[0].second, "main.xml", -1},
        {"no archive", broken[1].second, "main.xml", -1},
        {"corrupt data", broken[2].second, "main.xml", 1},
        {"end record only", broken[3].second, "main.xml", -1},
    };
    for (const auto& l : listings) {
        // Gives the call writable memory of its own and keeps the archives unchanged for the other
        // rows.
        Bytes copy = l.archive;
        EXPECT_EQ(l.listed, ksc::utils::zip_has_entry_from_memory(
                                copy.data(), static_cast<unsigned>(copy.size()), l.entry))
            << l.what << ": " << l.entry;
    }
    // Having no archive at all counts as damaged, not as a missing entry.
    EXPECT_EQ(-1, ksc::utils::zip_has_entry_from_memory(nullptr, 0, "main.xml"));

    // Entries whose headers lie about their size: bigger than the data, smaller than the data, and far
    // beyond what is ever allocated for an entry.
    for (long long claimed : {1000LL, 100LL, 0xFFFFFFF0LL}) {
        Member m = deflated_member("liar.txt");
        // The stream inflates to 480 bytes. So 1000 promises more than it yields, 100 promises
        // less, and 0xFFFFFFF0 is close to 4 GiB.
        m.declared_size = claimed;
        Bytes liar = build_zip({m});
        unsigned size = 777;
        EXPECT_EQ(ksc::utils::zip_extract_file_from_memory(liar.data(), static_cast<unsigned>(liar.size()),
                                                           "liar.txt", &size),
                  nullptr)
            << "claimed " << claimed;
        EXPECT_EQ(size, 777u);
    }

    unsigned size = 777;
    EXPECT_EQ(ksc::utils::zip_extract_file(good_path.c_str(), "missing.txt", &size), nullptr);
    EXPECT_EQ(ksc::utils::zip_extract_file_from_memory(good.data(), static_cast<unsigned>(good.size()),
                                                       "missing.txt", &size),
              nullptr);
    EXPECT_EQ(size, 777u);
    // The remaining failures come from the arguments: no such file, no path, no entry name, a null
    // archive despite its length, and a real archive of length 0. Nothing resets size in between,
    // so the check at the end covers them together.
    EXPECT_EQ(ksc::utils::zip_extract_file(dir.file("absent.zip").c_str(), "main.xml", &size), nullptr);
    EXPECT_EQ(ksc::utils::zip_extract_file(nullptr, "main.xml", &size), nullptr);
    EXPECT_EQ(ksc::utils::zip_extract_file(good_path.c_str(), nullptr, &size), nullptr);
    EXPECT_EQ(ksc::utils::zip_extract_file_from_memory(nullptr, 100, "main.xml", &size), nullptr);
    EXPECT_EQ(ksc::utils::zip_extract_file_from_memory(good.data(), 0, "main.xml", &size), nullptr);
    EXPECT_EQ(size, 777u);
}

// Checks the cipher's formula at sample positions and then the way back. A byte is xored with a
// key byte and the result is looked up in crx_table_codage; deciphering has to undo these two
// steps in reverse order.
TEST_F(UtilsZip, CipherRoundTripsForEveryKeyLength) {
    // Getting every b back shows that the first table maps no two bytes to the same value, without
    // which deciphering would be ambiguous.
    for (int b = 0; b < 256; ++b)
        ASSERT_EQ(ksc::utils::crx_table_inverse[ksc::utils::crx_table_codage[b]], b) << b;

    const Bytes original = pattern(1000);
    for (unsigned keylen : {1u, 2u, 3u, 4u, 7u, 16u, 119u, 256u}) {
        Bytes key = pattern(keylen);
        // Without this the key would equal the start of the data, and the xor would give 0 at
        // those positions.
        for (auto& k : key)
            k ^= 0xA5;
        Bytes data = original;
        ksc::utils::cypher_buffer_xor_rot(data.data(), 1000, key.data(), keylen);
        EXPECT_NE(data, original) << keylen;
        // The key index is j & (keylen - 1), which equals j % keylen just for powers of two. With
        // length 7 the mask is 6, so position 97 uses key[0], where a modulo would give key[6].
        for (unsigned j = 0; j < 1000; j += 97)
            ASSERT_EQ(data[j], ksc::utils::crx_table_codage[original[j] ^ key[j & (keylen - 1)]])
                << keylen << " @" << j;
        ksc::utils::decypher_buffer_xor_rot(data.data(), 1000, key.data(), keylen);
        EXPECT_EQ(data, original) << keylen;
    }

    // Key length 3: positions use key[j & 2], so key[1] takes no part.
    Bytes a = original, b = original;
    // The mask is 3 - 1 = 2, so positions 0, 1, 2, 3 use key bytes 0, 0, 2, 2. That is why 2 and
    // 99 in the middle give the same output.
    unsigned char k1[] = {1, 2, 3}, k2[] = {1, 99, 3};
    ksc::utils::cypher_buffer_xor_rot(a.data(), 1000, k1, 3);
    ksc::utils::cypher_buffer_xor_rot(b.data(), 1000, k2, 3);
    EXPECT_EQ(a, b);

    // Nothing happens without a buffer, a key or a length.
    Bytes c = original;
    ksc::utils::cypher_buffer_xor_rot(c.data(), 1000, nullptr, 3);
    ksc::utils::cypher_buffer_xor_rot(c.data(), 1000, k1, 0);
    ksc::utils::cypher_buffer_xor_rot(c.data(), 0, k1, 3);
    ksc::utils::decypher_buffer_xor_rot(nullptr, 1000, k1, 3);
    ksc::utils::decypher_buffer_xor_rot(c.data(), 1000, nullptr, 3);
    EXPECT_EQ(c, original);
}

TEST_F(UtilsZip, CipherFile) {
    const std::string plain = dir.file("plain.bin"), scrambled = dir.file("scrambled.bin"),
                      back = dir.file("back.bin");
    const Bytes original = pattern(700);
    write_bytes(plain, original);
    unsigned char key[] = {9, 8, 7, 6, 5, 4, 3, 2};

    // The last argument picks the direction: true scrambles, false restores. The file must hold
    // exactly what the buffer function makes of the same bytes.
    ASSERT_TRUE(ksc::utils::cipher_file(plain.c_str(), scrambled.c_str(), key, 8, true));
    Bytes expected = original;
    ksc::utils::cypher_buffer_xor_rot(expected.data(), 700, key, 8);
    EXPECT_EQ(bytes_of(kstest::read_file(scrambled)), expected);
    ASSERT_TRUE(ksc::utils::cipher_file(scrambled.c_str(), back.c_str(), key, 8, false));
    EXPECT_EQ(bytes_of(kstest::read_file(back)), original);

    // A key of length 0 copies the bytes unchanged.
    ASSERT_TRUE(ksc::utils::cipher_file(plain.c_str(), back.c_str(), key, 0, true));
    EXPECT_EQ(bytes_of(kstest::read_file(back)), original);

    // No key: the default file key, 119 characters unless a setting replaced it.
    unsigned char builtin[256];
    // The call copies the key into the buffer and returns its length. The key is read here because
    // the file scrambled below is compared with a buffer scrambled with it.
    ASSERT_EQ(ksc::utils::cipher_file_get_default_key(builtin, sizeof(builtin)), 119u);
    // Accepts printable ASCII, codes 32 to 126.
    for (unsigned i = 0; i < 119; ++i)
        ASSERT_TRUE(builtin[i] >= 32 && builtin[i] < 127) << "key character " << i;
    // The length is 0 as in the plain copy above, but the null pointer is what selects the default
    // key.
    ASSERT_TRUE(ksc::utils::cipher_file(plain.c_str(), scrambled.c_str(), nullptr, 0, true));
    expected = original;
    ksc::utils::cypher_buffer_xor_rot(expected.data(), 700, builtin, 119);
    EXPECT_EQ(bytes_of(kstest::read_file(scrambled)), expected);

    unsigned char mine[] = {'s', 'e', 't', 't', 'i', 'n', 'g'};
    ksc::utils::cipher_file_set_default_key(mine, 7);
    // With no buffer the call just reports the length.
    EXPECT_EQ(ksc::utils::cipher_file_get_default_key(nullptr, 0), 7u);
    ASSERT_TRUE(ksc::utils::cipher_file(plain.c_str(), scrambled.c_str(), nullptr, 0, true));
    expected = original;
    ksc::utils::cypher_buffer_xor_rot(expected.data(), 700, mine, 7);
    EXPECT_EQ(bytes_of(kstest::read_file(scrambled)), expected);
    // Null and 0 bring back the built-in key, and the comparison below shows that its 119 bytes
    // are the same as before.
    ksc::utils::cipher_file_set_default_key(nullptr, 0);
    unsigned char restored[256];
    ASSERT_EQ(ksc::utils::cipher_file_get_default_key(restored, sizeof(restored)), 119u);
    EXPECT_EQ(memcmp(restored, builtin, 119), 0);

    // An empty input counts as a failure and not as a successful copy of nothing.
    const std::string empty = dir.file("empty.bin");
    write_bytes(empty, {});
    EXPECT_FALSE(ksc::utils::cipher_file(empty.c_str(), back.c_str(), key, 8, true));
    EXPECT_FALSE(ksc::utils::cipher_file(dir.file("missing").c_str(), back.c_str(), key, 8, true));
    EXPECT_FALSE(ksc::utils::cipher_file(nullptr, back.c_str(), key, 8, true));
    EXPECT_FALSE(ksc::utils::cipher_file(plain.c_str(), nullptr, key, 8, true));
    EXPECT_FALSE(ksc::utils::cipher_file(plain.c_str(), dir.file("no/dir/out").c_str(), key, 8, true));
    // On Linux /dev/full can be opened, but writing to it fails for lack of space. This tests an
    // error while writing, where the line before tests one while opening. A buffered write may
    // report it no earlier than the flush or close.
    EXPECT_FALSE(ksc::utils::cipher_file(plain.c_str(), "/dev/full", key, 8, true));
}

// The entry key scrambles the bytes of one entry inside the zip, and the archive key scrambles the
// zip file as a whole. The memory zip has to undo the archive layer before it can find the entry
// and then undo the entry layer; the other two roads meet the entry layer alone.
TEST_F(UtilsZip, ZipKeyAndArchiveKeyAreSeparateLayers) {
    unsigned char entry_key[] = {0x11, 0x22, 0x33, 0x44};
    unsigned char archive_key[] = {'a', 'r', 'c', 'h', 'i', 'v', 'e', '!'};
    const Bytes secret = bytes_of("texture bytes that a script deciphers");
    Bytes scrambled_entry = secret;
    ksc::utils::cypher_buffer_xor_rot(scrambled_entry.data(), static_cast<unsigned>(secret.size()), entry_key,
                                      4);
    // The zip is built from the scrambled bytes, so its checksum belongs to them. That is why
    // extraction also succeeds further down, when no entry key is set.
    Bytes archive = build_zip({stored_member("t.bin", scrambled_entry)});

    // The whole archive scrambled as one file, for a memory zip opened with its own key.
    Bytes scrambled_archive = archive;
    ksc::utils::cypher_buffer_xor_rot(scrambled_archive.data(), static_cast<unsigned>(archive.size()),
                                      archive_key, 8);
    const std::string path = dir.file("t.zip"), scrambled_path = dir.file("t.scrambled");
    write_bytes(path, archive);
    write_bytes(scrambled_path, scrambled_archive);
    int id = ksc::utils::memory_zip_open(scrambled_path.c_str(), archive_key, 8);
    ASSERT_NE(id, 0);

    // The memory zip was opened before this key was set and is not opened again after it is
    // cleared, yet its results follow both changes: the entry key is applied at extraction, not at
    // opening.
    ksc::utils::zip_set_decypher_key(entry_key, 4);
    for (const Extracted& e : extract_everywhere(path, archive, id, "t.bin")) {
        ASSERT_NE(e.data, nullptr) << e.road;
        EXPECT_EQ(text_of(e.data, e.size), text_of(secret.data(), static_cast<unsigned>(secret.size())))
            << e.road;
        ksc::utils::zip_free(e.data);
    }
    // Cleared: entries come back as stored.
    ksc::utils::zip_set_decypher_key(nullptr, 4);
    // A null key clears the setting even with a length of 4, so here too the pointer decides.
    for (const Extracted& e : extract_everywhere(path, archive, id, "t.bin")) {
        ASSERT_NE(e.data, nullptr) << e.road;
        EXPECT_EQ(Bytes(e.data, e.data + e.size), scrambled_entry) << e.road;
        ksc::utils::zip_free(e.data);
    }

    // The wrong archive key still registers; its entries cannot be extracted.
    unsigned char wrong[] = {'w', 'r', 'o', 'n', 'g', '-', 'k', 'y'};
    int wrong_id = ksc::utils::memory_zip_open(scrambled_path.c_str(), wrong, 8);
    ASSERT_NE(wrong_id, 0);
    EXPECT_EQ(ksc::utils::memory_zip_extract(wrong_id, "t.bin", nullptr), nullptr);
}

TEST_F(UtilsZip, MemoryZipRegistry) {
    const std::string path = dir.file("reg.zip");
    write_bytes(path, build_zip(sample_members()));
    const std::string empty = dir.file("empty.zip");
    write_bytes(empty, {});

    // 0 stands for no memory zip, so a successful open has to return another number.
    EXPECT_EQ(ksc::utils::memory_zip_open(dir.file("missing.zip").c_str(), nullptr, 0), 0);
    EXPECT_EQ(ksc::utils::memory_zip_open(empty.c_str(), nullptr, 0), 0);
    EXPECT_EQ(ksc::utils::memory_zip_open(nullptr, nullptr, 0), 0);
    EXPECT_EQ(ksc::utils::memory_zip_get(empty.c_str()), 0); // failed opens register nothing

    // Opening the same path twice makes two separate records. A lookup by path answers the first
    // for as long as it is open and then the second.
    int first = ksc::utils::memory_zip_open(path.c_str(), nullptr, 0);
    int second = ksc::utils::memory_zip_open(path.c_str(), nullptr, 0);
    ASSERT_NE(first, 0);
    ASSERT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_EQ(ksc::utils::memory_zip_get(path.c_str()), first);
    EXPECT_EQ(ksc::utils::memory_zip_get(nullptr), 0);

    // Points at the registry's own record and not at a copy, so it must not be used after first is
    // closed below.
    ksc::utils::ksc_memory_zip_t* record = ksc::utils::_memory_zip_get(first);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->size, static_cast<unsigned>(kstest::read_file(path).size()));
    // The loaded file also has a zero after its last byte that size does not count.
    EXPECT_EQ(record->data[record->size], 0);
    EXPECT_EQ(record->filename, path);

    EXPECT_FALSE(ksc::utils::memory_zip_close(first + second + 1000));
    EXPECT_EQ(ksc::utils::memory_zip_extract(first + second + 1000, "main.xml", nullptr), nullptr);
    EXPECT_TRUE(ksc::utils::memory_zip_close(first));
    EXPECT_FALSE(ksc::utils::memory_zip_close(first));
    EXPECT_EQ(ksc::utils::memory_zip_extract(first, "main.xml", nullptr), nullptr);
    EXPECT_EQ(ksc::utils::memory_zip_get(path.c_str()), second); // the second record of the same file remains

    ksc::utils::memory_zip_close_all();
    EXPECT_EQ(ksc::utils::memory_zip_get(path.c_str()), 0);
    EXPECT_EQ(ksc::utils::_memory_zip_get(second), nullptr);

    // Internal removal takes the record out without releasing it.
    int third = ksc::utils::memory_zip_open(path.c_str(), nullptr, 0);
    // Fetched before the removal, because afterwards the id no longer leads to the record.
    ksc::utils::ksc_memory_zip_t* taken = ksc::utils::_memory_zip_get(third);
    ASSERT_TRUE(ksc::utils::_memory_zip_remove(third));
    EXPECT_FALSE(ksc::utils::_memory_zip_remove(third));
    EXPECT_EQ(ksc::utils::memory_zip_get(path.c_str()), 0);
    // The removed record now belongs to the test. Its data is released first, since the pointer to
    // it is lost with the record.
    ksc::utils::file_content_free(taken->data);
    delete taken;
}

// Loading code and scripts may take turns on different threads: a record closed on one must never be
// read by an extraction running on the other.
TEST_F(UtilsZip, RegistryTakesTurnsBetweenThreads) {
    const std::string path = dir.file("shared.zip");
    write_bytes(path, build_zip(sample_members()));
    std::atomic<bool> stop{false};
    // Odd turns close their own id and even turns close everything. One thread does all the
    // opening, so at most one record exists at a time and none is left after the loop.
    std::thread opener([&] {
        for (int i = 0; i < 300; ++i) {
            int id = ksc::utils::memory_zip_open(path.c_str(), nullptr, 0);
            if (i % 2)
                ksc::utils::memory_zip_close(id);
            else
                ksc::utils::memory_zip_close_all();
        }
        // The lambda contains no ASSERT: returning early would leave stop false and the loop below
        // running forever.
        stop = true;
    });
    // The lookup may return 0, or an id that is closed before the extraction starts. Both give
    // null and the loop just tries again; what matters is that a result, when there is one, is the
    // complete text.
    while (!stop) {
        int id = ksc::utils::memory_zip_get(path.c_str());
        unsigned size = 0;
        if (unsigned char* d = ksc::utils::memory_zip_extract(id, "deflated.txt", &size)) {
            // The extracted buffer is separate from the record, so it stays valid even if the
            // opener closes the archive during this comparison.
            EXPECT_EQ(text_of(d, size), kDeflatedText);
            ksc::utils::zip_free(d);
        }
    }
    // Joined before the last lookup, so no open can still be under way when the registry is
    // expected to be empty.
    opener.join();
    EXPECT_EQ(ksc::utils::memory_zip_get(path.c_str()), 0);
}
