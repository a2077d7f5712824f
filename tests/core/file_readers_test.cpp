// Every core reader of outside files against files that are not what they say: a FIFO with no
// writer, a folder, /dev/zero, a huge sparse file and a file one byte over the reader's cap. Each
// must refuse at once and name the file.
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_image_codec_tinyexr.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_utils_digest.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"
#include "kernel/ksc_utils_desktop.h"
#include "kstest.h"
#include "kstest_file_kinds.h"
#include "kstest_log.h"
#include "kstest_zip.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The sanitizer runtime's allocation hooks (the test build always has one).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*))
    __attribute__((weak));

namespace {

using ksc::TextureMgr;
using Read = std::function<bool(const char* path)>;

using Reader = kstest::FileReader;

std::string joined(const kstest::LogCapture& log) {
    std::string out;
    for (const std::string& line : log.lines())
        out += line + "\n";
    return out;
}

// Each test gets its own codecs and temporary folder, while the texture manager is fetched through
// get(). The callables built by readers() capture this, so they must run while the fixture is
// alive.
class FileReaders : public ::testing::Test {
protected:
    void SetUp() override {
        mgr = TextureMgr::get();
        // The manager is handed the addresses of the fixture's own members, so these codecs must
        // stay in place until TearDown has stopped it.
        mgr->register_image_codec_plugin(&stb);
        mgr->register_image_codec_plugin(&exr);
        // Selected by name, so the codec has to be registered first. It is the codec in force when
        // create_texture_2d_from_file runs.
        mgr->set_current_image_codec_name("stb");
    }
    void TearDown() override {
        // The memory_zip_open row compares its handle with 0 and then drops it, so an archive
        // opened by mistake can only be closed here.
        ksc::utils::memory_zip_close_all();
        // GoogleTest runs TearDown before it destroys the fixture, so the codecs still exist while
        // the manager stops.
        mgr->stop(nullptr);
    }

    // Builds one row per reader: a name for failure messages, the reader's size cap (0 where none
    // is given) and a callable that turns that function's own sign of success into a bool. True
    // means that the file was accepted, which the test counts as a failure.
    std::vector<Reader> readers() {
        using namespace ksc::utils;
        const unsigned long long whole = FILE_CONTENT_MAX_SIZE;
        // The image readers stop one byte short of INT_MAX: 2147483646 with a 32-bit int.
        const unsigned long long image = unsigned(INT_MAX) - 1;
        // Adapts the digest functions, which share one signature, to the reader signature. The
        // function pointer is captured by value because the inner lambda outlives this call.
        auto digest = [](bool (*from_file)(char*, unsigned char*, char*)) {
            return [from_file](const char* p) {
                // Room for the longest digest in the list: SHA-512 has 64 bytes, which makes 128
                // hex digits and a terminator.
                char hex[129];
                return from_file(const_cast<char*>(p), nullptr, hex);
            };
        };
        // A texture made by mistake is released at once, so one failing row does not leave it
        // behind for the next. After the release the pointer is only compared with null, not read.
        auto texture = [this](ksc::Texture* t) {
            if (t) mgr->release_resource(nullptr, t, nullptr);
            return t != nullptr;
        };
        // The cipher_file row copies this path into its lambda, since the local string is gone by
        // the time the row runs.
        const std::string out = dir.file("ciphered.out");
        return {
            {"file_size", 0, [](const char* p) { return file_size(p) > 0; }},
            {"file_regular_or_absent", 0, [](const char* p) { return file_regular_or_absent(p); }},
            {"file_content_read", whole,
             [](const char* p) {
                 unsigned n = 0;
                 unsigned char* b = file_content_read(p, &n);
                 // The buffer is given back whether or not the read worked. The line after it
                 // compares the pointer's value and does not touch the memory.
                 file_content_free(b);
                 return b != nullptr;
             }},
            {"file_content_read_v2", whole,
             [](const char* p) {
                 unsigned n = 0;
                 unsigned char* b = file_content_read_v2(p, &n, true);
                 file_content_free(b);
                 return b != nullptr;
             }},
            {"crc32_from_file", whole,
             [](const char* p) { return crc32_from_file(const_cast<char*>(p), nullptr) != 0; }},
            {"calc_crc32_from_file", whole,
             [](const char* p) { return ksc::calc_crc32_from_file(const_cast<char*>(p), nullptr) != 0; }},
            {"md5_from_file", whole, digest(md5_from_file)},
            {"sha1_from_file", whole, digest(sha1_from_file)},
            {"sha256_from_file", whole, digest(sha256_from_file)},
            {"sha256_v2_from_file", whole, digest(sha256_v2_from_file)},
            {"sha256_v3_from_file", whole, digest(sha256_v3_from_file)},
            {"sha512_v3_from_file", whole, digest(sha512_v3_from_file)},
            {"cipher_file", whole,
             [out](const char* p) { return cipher_file(p, out.c_str(), nullptr, 0, true); }},
            {"memory_zip_open", whole, [](const char* p) { return memory_zip_open(p, nullptr, 0) != 0; }},
            {"zip_extract_file", 0,
             [](const char* p) {
                 // Stays 0 if the call does not set it. The row judges success by the returned
                 // pointer alone, not by this size.
                 unsigned n = 0;
                 unsigned char* b = zip_extract_file(p, "main.xml", &n);
                 zip_free(b);
                 return b != nullptr;
             }},
            {"stb load_image_from_file", image,
             [this](const char* p) {
                 ksc::Image i;
                 return stb.load_image_from_file(&i, p, false, ksc::PIXEL_FORMAT_RGBA_U8);
             }},
            {"stb load_hdr_image_from_file", image,
             [this](const char* p) {
                 ksc::Image i;
                 return stb.load_hdr_image_from_file(&i, p, false, ksc::PIXEL_FORMAT_RGB_F32);
             }},
            {"exr load_image_from_file", whole,
             [this](const char* p) {
                 ksc::Image i;
                 return exr.load_image_from_file(&i, p, false, ksc::PIXEL_FORMAT_RGBA_F32);
             }},
            {"create_texture_2d_from_file", image,
             [this, texture](const char* p) {
                 return texture(mgr->create_texture_2d_from_file(p, false, ksc::PIXEL_FORMAT_RGBA_U8));
             }},
            {"create_texture_from_truetype_file", whole,
             [this, texture](const char* p) {
                 return texture(mgr->create_texture_from_truetype_file(p, 12.0f, 64, 64));
             }},
        };
    }

    TextureMgr* mgr = nullptr;
    ksc::ImageCodecStb stb;
    ksc::ImageCodecTinyEXR exr;
    kstest::TempDir dir;
};

// The helper gets the table and the folder, so a new reader is covered by adding a row to
// readers().
TEST_F(FileReaders, EveryReaderRefusesFilesThatAreNotWhatTheySayAtOnceAndNamesThem) {
    kstest::expect_every_reader_refuses(readers(), dir);
}

// The whole-file writer never waits for a FIFO's reader, nor writes into a folder or a device.
TEST(FileWriter, RefusesFilesThatAreNotRegularAtOnce) {
    kstest::TempDir dir;
    kstest::SpecialFiles files(dir);
    unsigned char bytes[4] = {1, 2, 3, 4};
    // With a cap of 0 the list holds only the kinds of file that are wrong whatever their size.
    for (const kstest::SpecialFile& file : files.for_cap(0)) {
        const kstest::TimedCall call = kstest::call_within_a_second(
            files.fifo(), [&] { return ksc::utils::file_content_write(file.path.c_str(), bytes, 4); });
        // A call that did not come back has no result worth checking, so a hang ends the test
        // here.
        ASSERT_TRUE(call.finished) << file.label;
        EXPECT_FALSE(call.result) << file.label;
    }
    // Looks at the FIFO again after all the writes: a writer that deleted the path and created a
    // new file there would otherwise go unnoticed.
    struct stat st;
    ASSERT_EQ(0, stat(files.fifo().c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // not replaced by a regular file either
}

// Every writer of a file a script or scene names, given a FIFO without a reader, a folder and
// /dev/zero: each answers false within a second, and the log names the file with what it is, once.
TEST_F(FileReaders, EveryWriterRefusesFilesThatAreNotRegularAtOnceAndNamesThemOnce) {
    using namespace ksc::utils;
    kstest::SpecialFiles files(dir);
    // The cipher_file row needs a readable input, so that its refusal can only come from the
    // output path.
    const std::string source = dir.file("source.bin");
    unsigned char bytes[4] = {1, 2, 3, 4};
    ASSERT_TRUE(file_content_write(source.c_str(), bytes, 4));
    // A real 4 by 4 image, so that the save rows are not refused for having no pixels.
    ksc::Image image;
    ASSERT_NE(0, image.create(4, 4, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, true));
    // Same row layout as in readers(), but the middle number is not read here because the loop
    // asks for_cap(0) itself. The download row points at the loopback address, so it needs no
    // outside host.
    const std::vector<Reader> writers = {
        {"file_open_regular_write", 0,
         [](const char* p) {
             const int fd = file_open_regular_write(p, false);
             // Descriptor 0 is valid too, hence the test for >= 0. A descriptor opened by mistake
             // is closed so that later rows do not inherit it.
             if (fd >= 0) close(fd);
             return fd >= 0;
         }},
        {"file_open_regular_write (append)", 0,
         [](const char* p) {
             const int fd = file_open_regular_write(p, true);
             if (fd >= 0) close(fd);
             return fd >= 0;
         }},
        {"file_fopen_regular_write", 0,
         [](const char* p) {
             FILE* f = file_fopen_regular_write(p);
             if (f) fclose(f);
             return f != nullptr;
         }},
        {"file_writable", 0, [](const char* p) { return file_writable(p); }},
        {"file_content_write (logged)", 0,
         [&bytes](const char* p) { return file_content_write(p, bytes, 4, true); }},
        {"cipher_file", 0,
         [source](const char* p) { return cipher_file(source.c_str(), p, nullptr, 0, true); }},
        {"stb save_image_to_file (png)", 0,
         [this, &image](const char* p) { return stb.save_image_to_file(&image, p, "png", ""); }},
        {"stb save_image_to_file (jpg)", 0,
         [this, &image](const char* p) { return stb.save_image_to_file(&image, p, "jpg", "quality_80"); }},
        {"curl_download_file", 0,
         [](const char* p) { return curl_download_file("http://127.0.0.1:9/x", p); }},
    };
    // Each writer meets each special file, so the failure messages carry both names.
    for (const Reader& writer : writers) {
        for (const kstest::SpecialFile& file : files.for_cap(0)) {
            // A fresh capture for each pair, so that the count below covers this one call.
            kstest::LogCapture log;
            const kstest::TimedCall call =
                kstest::call_within_a_second(files.fifo(), [&] { return writer.read(file.path.c_str()); });
            ASSERT_TRUE(call.finished) << writer.name << " hangs on " << file.label;
            EXPECT_FALSE(call.result) << writer.name << " took " << file.label;
            const std::string line =
                "the file " + file.path + " " + file.message + ", not a regular file: refused.";
            // Exactly one: 0 would mean a silent refusal, and 2 that both a helper and its caller
            // reported it.
            EXPECT_EQ(1, log.count(line)) << writer.name << " on " << file.label << ":\n" << joined(log);
        }
    }
    struct stat st;
    ASSERT_EQ(0, stat(files.fifo().c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A regular file is written, truncated or appended to; a new one is created; a file in a folder
// that does not exist is named with the reason, in one line.
TEST(FileWriter, WritesRegularAndNewFilesAndTellsWhyAFileCannotBeMade) {
    using namespace ksc::utils;
    kstest::TempDir dir;
    const std::string path = dir.file("out.txt");
    // Two rounds on the same path: the second open meets an existing file, and appending would
    // leave "firstsecond".
    for (const char* text : {"first", "second"}) {
        FILE* f = file_fopen_regular_write(path.c_str());
        ASSERT_NE(nullptr, f);
        fputs(text, f);
        fclose(f);
    }
    EXPECT_EQ("second", kstest::read_file(path)); // truncated, not appended
    // The second argument switches from truncating to appending.
    FILE* f = file_fopen_regular_write(path.c_str(), true);
    ASSERT_NE(nullptr, f);
    fputs("+more", f);
    fclose(f);
    EXPECT_EQ("second+more", kstest::read_file(path));
    EXPECT_TRUE(file_writable(path.c_str()));
    // This name does not exist yet, which must not count as unwritable.
    EXPECT_TRUE(file_writable(dir.file("new.txt").c_str()));

    // The parent folder is missing, so the system's reason is "No such file or directory".
    const std::string lost = dir.file("no-such-folder/out.txt");
    kstest::LogCapture log;
    EXPECT_FALSE(file_writable(lost.c_str()));
    EXPECT_EQ(nullptr, file_fopen_regular_write(lost.c_str()));
    // Two calls failed above and each must log one line, so the count is 2.
    EXPECT_EQ(2,
              log.count("File writer - unable to create the file " + lost + " (No such file or directory)."))
        << joined(log);
    char why[512];
    // Drops the two lines from above, so that the check for an empty log covers only the next
    // call.
    log.clear();
    EXPECT_EQ(-1, file_open_regular_write(lost.c_str(), false, why, sizeof(why)));
    // The same sentence as in the log, but without the "File writer - " prefix.
    EXPECT_EQ("unable to create the file " + lost + " (No such file or directory).", std::string(why));
    EXPECT_EQ(0u, log.lines().size()); // with a reason buffer, the caller tells it
}

// The largest single allocation while the hook is armed.
std::atomic<bool> g_watch{false};
std::atomic<size_t> g_largest{0};
// Runs inside the allocator, so it must not allocate, log or lock. It touches nothing but the two
// atomics.
void watch_malloc(const volatile void*, size_t size) {
    if (!g_watch.load()) return;
    size_t seen = g_largest.load();
    // A failed exchange reloads seen, so the comparison is made afresh. With seen 100 and size
    // 300, if another thread stores 500 first, seen becomes 500 and the loop ends without lowering
    // the maximum.
    while (size > seen && !g_largest.compare_exchange_weak(seen, size)) {
    }
}
// The installer takes a pair of hooks, but frees do not matter for this measurement.
void watch_free(const volatile void*) {}

TEST(ZipEntries, ADeclaredSizeOverAFewRealBytesCostsOnlyThoseBytes) {
    // The symbol is declared weak, so its address is null when the runtime is not linked in, and
    // calling it would crash.
    ASSERT_NE(&__sanitizer_install_malloc_and_free_hooks, nullptr)
        << "allocation hooks need the sanitizer build";
    // Static, so that repeating the test in one process installs the pair once. A result of 0
    // means that it was not installed.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(watch_malloc, watch_free);
    ASSERT_NE(installed, 0);
    // A deflate stream of "0123456789" (stored block) under a directory that claims 1 GiB.
    kstest::ZipMember m;
    m.name = "main.xml";
    m.plain = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The header of a stored deflate block: the last-block mark, the length 10 in two bytes and
    // the complement of that length. The ten plain bytes follow unchanged.
    m.stored = {0x01, 0x0A, 0x00, 0xF5, 0xFF};
    m.stored.insert(m.stored.end(), m.plain.begin(), m.plain.end());
    // Method 8 is deflate in the ZIP format.
    m.method = 8;
    // 1073741824 bytes are declared for 10 real ones.
    m.declared_size = 1ll << 30;
    kstest::Bytes zip = kstest::build_zip({m});
    kstest::TempDir dir;
    const std::string path = dir.file("bomb.zip");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(zip.data(), 1, zip.size(), f);
    fclose(f);

    // Reset before arming, so that building and writing the archive do not count.
    g_largest = 0;
    g_watch = true;
    unsigned n = 0;
    unsigned char* from_file = ksc::utils::zip_extract_file(path.c_str(), "main.xml", &n);
    unsigned char* from_memory =
        ksc::utils::zip_extract_file_from_memory(zip.data(), unsigned(zip.size()), "main.xml", &n);
    // Disarmed before the checks, because GoogleTest's own messages allocate as well.
    g_watch = false;
    EXPECT_EQ(from_file, nullptr); // the stream ends long before the declared size
    EXPECT_EQ(from_memory, nullptr);
    // The limit is 1 MiB: room for working buffers, but a thousandth of the declared size, so a
    // buffer sized from the directory entry would fail here.
    EXPECT_LT(g_largest.load(), size_t(1) << 20);
}

} // namespace
