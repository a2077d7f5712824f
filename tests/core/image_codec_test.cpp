// The built-in image codecs: round trips through real files, the options and types the writer
// takes, the formats the decoders deliver, and damaged files.
#include <gtest/gtest.h>

#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"
#include "gpu/ksc_image_codec_tinyexr.h"
#include "kstest_exr.h"
#include "kstest_files.h"
#include "kstest_log.h"
#include "kstest_pic.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <tinyexr.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// The allocator's hooks; GCC ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

using ksc::Image;
using ksc::PIXEL_FORMAT;

namespace {

PIXEL_FORMAT pf(int v) {
    return static_cast<PIXEL_FORMAT>(v);
}

// A pattern that no encoder flattens: every byte differs from its neighbours.
void pattern_image(Image& img, uint32_t w, uint32_t h, PIXEL_FORMAT format) {
    ASSERT_EQ(img.create(w, h, 1, format, true, true), 1);
    const size_t n = size_t(w) * h * img.get_pixel_format_size();
    for (size_t i = 0; i < n; ++i)
        img.get_u8_ptr()[i] = uint8_t((i * 37 + i / 7) & 0xFF);
}

// A smooth picture, so that JPEG quality makes a clear difference in size.
void gradient(Image& img) {
    for (uint32_t y = 0; y < img.get_height(); ++y)
        for (uint32_t x = 0; x < img.get_width(); ++x) {
            uint8_t* p = img.get_u8_ptr() + (size_t(y) * img.get_width() + x) * 3;
            p[0] = uint8_t(x * 2);
            p[1] = uint8_t(y * 2);
            p[2] = uint8_t((x * y) & 0xFF);
        }
}

std::string slurp(const std::string& path) {
    return kstest::read_file(path);
}

void write_bytes(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), std::streamsize(data.size()));
}

std::vector<uint8_t> u8(const Image& img) {
    const size_t n = size_t(img.get_width()) * img.get_height() * img.get_pixel_format_size();
    return std::vector<uint8_t>(img.get_u8_ptr(), img.get_u8_ptr() + n);
}

// ---- hostile headers ----

// The largest single allocation made while a Largest lives; the allocator's hooks exist only in the
// sanitizer builds that the tests use.
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

#if defined(__SANITIZE_ADDRESS__)
void on_malloc(const volatile void*, size_t size) {
    if (!watching) return;
    size_t seen = largest;
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}
void on_free(const volatile void*) {}
#endif

struct Largest {
    Largest() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
        hooked = installed;
#endif
        largest = 0;
        watching = true;
    }
    ~Largest() {
        watching = false;
    }
    size_t bytes() const {
        return largest;
    }
    bool hooked = false;
};

std::string be32(uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

uint32_t crc32(const std::string& s) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::string png_chunk(const std::string& type, const std::string& data) {
    return be32(uint32_t(data.size())) + type + data + be32(crc32(type + data));
}

// A PNG of the declared size whose only pixel data is a few bytes of deflate.
std::string png_declaring(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           png_chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x02\x00\x00\x00", 5)) +
           png_chunk("IDAT", std::string("\x78\x9c\x63\x00\x00\x00\x01\x00\x01", 9)) + png_chunk("IEND", "");
}

// An uncompressed true-colour TGA header of the declared size and three bytes of pixels.
std::string tga_declaring(uint16_t w, uint16_t h) {
    std::string s(18, '\0');
    s[2] = 2;
    s[12] = char(w & 0xFF);
    s[13] = char(w >> 8);
    s[14] = char(h & 0xFF);
    s[15] = char(h >> 8);
    s[16] = 24;
    return s + "abc";
}

// A real file of the given kind with its declared size patched: JPEG (SOF0) and EXR (dataWindow).
std::string jpeg_declaring(const std::string& jpeg, uint16_t w, uint16_t h) {
    std::string s = jpeg;
    const size_t sof = s.find("\xFF\xC0");
    if (sof == std::string::npos) return "";
    s[sof + 5] = char(h >> 8);
    s[sof + 6] = char(h & 0xFF);
    s[sof + 7] = char(w >> 8);
    s[sof + 8] = char(w & 0xFF);
    return s;
}

std::string exr_declaring(const std::string& exr, int32_t max_x, int32_t max_y) {
    std::string s = exr;
    const std::string key("dataWindow\0box2i\0", 17);
    const size_t at = s.find(key);
    if (at == std::string::npos) return "";
    const size_t box = at + key.size() + 4; // after the attribute's size
    for (int k = 0; k < 4; ++k) {
        const int32_t v = k == 2 ? max_x : k == 3 ? max_y : 0;
        for (int b = 0; b < 4; ++b)
            s[box + size_t(k) * 4 + size_t(b)] = char((uint32_t(v) >> (8 * b)) & 0xFF);
    }
    return s;
}

} // namespace

TEST(ImageCodec, Identity) {
    ksc::ImageCodecStb stb;
    ksc::ImageCodecTinyEXR exr;
    EXPECT_STREQ(stb.get_name(), "stb");
    EXPECT_STREQ(exr.get_name(), "tinyexr");
    EXPECT_STREQ(
        stb.get_description(),
        "STB image loader. Supported formats: *.JPEG, *.PNG, *.TGA, *.BMP, *.PSD, *.GIF, *.HDR, *.PIC");
    EXPECT_STREQ(exr.get_description(), "EXR image loader.");
    for (ksc::Plugin* p : {static_cast<ksc::Plugin*>(&stb), static_cast<ksc::Plugin*>(&exr)}) {
        EXPECT_EQ(p->get_type(), ksc::PLUGIN_TYPE_IMAGE_CODEC);
        EXPECT_EQ(p->get_version_major(), 0);
        EXPECT_EQ(p->get_version_minor(), 1);
        EXPECT_EQ(p->get_version_patch(), 0);
        const std::string info = p->get_build_info();
        // The date and time the codec was compiled, which need not be this test's.
        EXPECT_TRUE(std::regex_match(
            info, std::regex(
                      R"(BUILD_DATE: \[[A-Z][a-z]{2} [ 0-9]\d \d{4}\] - BUILD_TIME: \[\d{2}:\d{2}:\d{2}\])")))
            << info;
    }

    // Initialisation writes the description once; terminate undoes it once.
    kstest::LogCapture log;
    EXPECT_EQ(stb.initialize(), 1);
    EXPECT_EQ(stb.initialize(), 1);
    EXPECT_TRUE(stb.is_initialized());
    EXPECT_EQ(log.count_containing("STB image loader."), 1u);
    EXPECT_EQ(stb.terminate(), 1);
    EXPECT_FALSE(stb.is_initialized());
    EXPECT_EQ(stb.terminate(), 1);
}

TEST(ImageCodec, LosslessFormatsReloadIdenticalPixels) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    const struct {
        const char* type;
        int format;
    } cases[] = {{"png", 3}, {"png", 1}, {"png", 11}, {"png", 12}, {"bmp", 1}, {"tga", 3}, {"tga", 1}};
    for (const auto& c : cases) {
        Image src;
        pattern_image(src, 13, 7, pf(c.format));
        const std::string file = dir.file(std::string("round_") + c.type + std::to_string(c.format));
        ASSERT_TRUE(stb.save_image_to_file(&src, file.c_str(), c.type, nullptr)) << c.type << " " << c.format;
        Image back;
        ASSERT_TRUE(stb.load_image_from_file(&back, file.c_str(), false, pf(c.format))) << c.type << c.format;
        EXPECT_EQ(back.get_width(), 13u);
        EXPECT_EQ(back.get_height(), 7u);
        EXPECT_EQ(back.get_depth(), 1u);
        EXPECT_EQ(back.get_pixel_format(), c.format);
        EXPECT_EQ(u8(back), u8(src)) << c.type << " " << c.format;
    }

    // The same bytes through the memory form.
    Image src;
    pattern_image(src, 5, 4, ksc::PIXEL_FORMAT_RGBA_U8);
    const std::string file = dir.file("mem.png");
    ASSERT_TRUE(stb.save_image_to_file(&src, file.c_str(), "png", ""));
    std::string data = slurp(file);
    Image back;
    ASSERT_TRUE(stb.load_image_from_memory(&back, reinterpret_cast<unsigned char*>(&data[0]),
                                           unsigned(data.size()), false, ksc::PIXEL_FORMAT_RGBA_U8));
    EXPECT_EQ(u8(back), u8(src));
    EXPECT_FALSE(stb.free_image_resources(&back)); // the codec keeps nothing
}

TEST(ImageCodec, JpegQualityOptions) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    Image img;
    img.create(96, 64, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true);
    gradient(img);
    auto save = [&](const char* type, const char* options) {
        const std::string file =
            dir.file(std::string("q_") + (type ? type : "null") + "_" + (options ? options : "null"));
        EXPECT_TRUE(stb.save_image_to_file(&img, file.c_str(), type, options))
            << (options ? options : "null");
        return slurp(file);
    };
    const std::string q10 = save("jpg", "quality_10");
    const std::string q100 = save("jpg", "quality_100");
    EXPECT_LT(q10.size(), q100.size());
    EXPECT_EQ(q10.rfind("\xFF\xD8", 0), 0u); // a JPEG stream

    // Anything but the ten exact texts means 90, and a missing type means JPEG.
    const std::string q90 = save("jpg", "quality_90");
    for (const char* other : {"", "quality_85", "QUALITY_80", "quality_80 ", "quality_1000"})
        EXPECT_EQ(save("jpg", other), q90) << other;
    EXPECT_EQ(save(nullptr, nullptr), q90);
    EXPECT_EQ(save("", "quality_90"), q90);
    EXPECT_NE(save("jpg", "quality_80"), q90);
}

TEST(ImageCodec, WriterRefusesWhatItCannotWrite) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    Image img;
    pattern_image(img, 4, 4, ksc::PIXEL_FORMAT_RGB_U8);
    for (const char* type : {"JPG", "jpeg", "gif", "png "}) {
        const std::string file = dir.file(std::string("t_") + type);
        EXPECT_FALSE(stb.save_image_to_file(&img, file.c_str(), type, nullptr)) << type;
        EXPECT_FALSE(kstest::file_exists(file)) << type;
    }
    EXPECT_FALSE(stb.save_image_to_file(nullptr, dir.file("x").c_str(), "png", nullptr));
    EXPECT_FALSE(stb.save_image_to_file(&img, nullptr, "png", nullptr));

    // Formats without a writer layout, and images short of pixels, write nothing.
    Image rf;
    rf.create(4, 4, 1, ksc::PIXEL_FORMAT_R_F32, true, true);
    Image bare;
    bare.create(4, 4, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, false);
    Image grown;
    pattern_image(grown, 2, 2, ksc::PIXEL_FORMAT_RGBA_U8);
    grown.create(64, 64, 1, ksc::PIXEL_FORMAT_RGBA_U8, false, false);
    Image empty;
    empty.create(0, 4, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true);
    int n = 0;
    for (Image* bad : {&rf, &bare, &grown, &empty}) {
        const std::string file = dir.file("bad" + std::to_string(n++));
        EXPECT_FALSE(stb.save_image_to_file(bad, file.c_str(), "png", nullptr)) << n;
        EXPECT_FALSE(kstest::file_exists(file)) << n;
    }
}

// A save cut short by a full disk leaves the old picture as it was (or no file when there was none)
// and no part file beside it, whatever the type.
TEST(ImageCodec, ASaveThatFailsLeavesTheOldFileWhole) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    Image img;
    // Noise, which no encoder makes smaller than the limit.
    ASSERT_EQ(1, img.create(64, 64, 1, ksc::PIXEL_FORMAT_RGBA_U8, true, true));
    uint32_t seed = 12345;
    for (size_t i = 0; i < 64 * 64 * 4; ++i) {
        seed = seed * 1664525u + 1013904223u;
        img.get_u8_ptr()[i] = uint8_t(seed >> 24);
    }
    const std::string old = "the old picture";
    for (const char* type : {"png", "jpg", "bmp", "tga"}) {
        const std::string file = dir.file(std::string("shot.") + type);
        for (const bool existed : {true, false}) {
            unlink(file.c_str());
            if (existed) kstest::write_file(file, old);
            const int failed = kstest::run_with_file_size_limit(
                1024, [&] { return stb.save_image_to_file(&img, file.c_str(), type, nullptr) ? 0 : 1; });
            EXPECT_EQ(1, failed) << type;
            EXPECT_EQ(existed ? std::vector<std::string>{"shot." + std::string(type)}
                              : std::vector<std::string>{},
                      kstest::folder_names(dir.path()))
                << type << (existed ? " over an old file" : "");
            if (existed) {
                EXPECT_EQ(old, slurp(file)) << type;
            }
        }
        // Without the limit the picture takes the old file's place.
        kstest::write_file(file, old);
        ASSERT_TRUE(stb.save_image_to_file(&img, file.c_str(), type, nullptr)) << type;
        Image back;
        EXPECT_TRUE(stb.load_image_from_file(&back, file.c_str(), false, ksc::PIXEL_FORMAT_RGBA_U8)) << type;
        EXPECT_EQ((std::vector<std::string>{"shot." + std::string(type)}), kstest::folder_names(dir.path()));
        unlink(file.c_str());
    }
}

TEST(ImageCodec, FloatImagesAreWrittenAsJpeg) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    Image img;
    img.create(16, 16, 1, ksc::PIXEL_FORMAT_RGBA_F32, true, true);
    img.fill_color_rgba_f32(1.0f, 0.5f, 0.0f, 1.0f);
    const std::string file = dir.file("float.png");
    ASSERT_TRUE(stb.save_image_to_file(&img, file.c_str(), "JPG", "quality_100")); // any type
    EXPECT_EQ(slurp(file).rfind("\xFF\xD8", 0), 0u);
    Image back;
    ASSERT_TRUE(stb.load_image_from_file(&back, file.c_str(), false, ksc::PIXEL_FORMAT_RGB_U8));
    const uint8_t* p = back.get_u8_ptr() + (8 * 16 + 8) * 3;
    EXPECT_NEAR(p[0], 255, 3);
    EXPECT_NEAR(p[1], 127, 3);
    EXPECT_NEAR(p[2], 0, 3);

    Image rgb;
    rgb.create(8, 8, 1, ksc::PIXEL_FORMAT_RGB_F32, true, true);
    EXPECT_TRUE(stb.save_image_to_file(&rgb, dir.file("rgbf").c_str(), "tga", nullptr));
}

TEST(ImageCodec, DecoderDeliversTheFormatItWasAskedFor) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    Image src;
    pattern_image(src, 6, 3, ksc::PIXEL_FORMAT_RGBA_U8);
    const std::string file = dir.file("src.png");
    ASSERT_TRUE(stb.save_image_to_file(&src, file.c_str(), "png", nullptr));

    const struct {
        int asked, got;
    } cases[] = {{1, 1}, {2, 1}, {3, 3}, {4, 1},   {5, 5},   {6, 6},
                 {7, 7}, {8, 1}, {9, 1}, {11, 11}, {12, 12}, {0, 1}};
    for (const auto& c : cases) {
        Image img;
        ASSERT_TRUE(stb.load_image_from_file(&img, file.c_str(), false, pf(c.asked))) << c.asked;
        EXPECT_EQ(img.get_pixel_format(), c.got) << c.asked;
        EXPECT_EQ(img.get_width(), 6u);
        const bool is_float = c.got >= 5 && c.got <= 7;
        EXPECT_EQ(img.get_f32_ptr() != nullptr, is_float) << c.asked;
        EXPECT_EQ(img.get_u8_ptr() != nullptr, !is_float) << c.asked;
    }
    Image rgb;
    stb.load_image_from_file(&rgb, file.c_str(), false, ksc::PIXEL_FORMAT_RGB_U8);
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(rgb.get_u8_ptr()[i * 3 + 1], src.get_u8_ptr()[i * 4 + 1]);

    // The HDR forms always decode to floats: RGBA when asked, else RGB.
    for (int asked : {6, 3, 5, 1}) {
        Image img;
        ASSERT_TRUE(stb.load_hdr_image_from_file(&img, file.c_str(), false, pf(asked)));
        EXPECT_EQ(img.get_pixel_format(),
                  asked == 6 ? ksc::PIXEL_FORMAT_RGBA_F32 : ksc::PIXEL_FORMAT_RGB_F32);
        ASSERT_NE(img.get_f32_ptr(), nullptr);
    }
}

TEST(ImageCodec, DamagedFilesFailWithoutAMessage) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    Image src;
    pattern_image(src, 40, 30, ksc::PIXEL_FORMAT_RGB_U8);
    const std::string png = dir.file("ok.png"), jpg = dir.file("ok.jpg");
    ASSERT_TRUE(stb.save_image_to_file(&src, png.c_str(), "png", nullptr));
    ASSERT_TRUE(stb.save_image_to_file(&src, jpg.c_str(), "jpg", nullptr));
    const std::string png_data = slurp(png), jpg_data = slurp(jpg);

    auto corrupt = [](std::string s, size_t at, size_t n) {
        for (size_t i = at; i < at + n && i < s.size(); ++i)
            s[i] = char(0xFF);
        return s;
    };
    const struct {
        const char* name;
        std::string data;
    } files[] = {
        {"empty.png", ""},
        {"header_only.png", png_data.substr(0, 8)},
        {"truncated.png", png_data.substr(0, png_data.size() / 2)},
        {"nearly.png", png_data.substr(0, png_data.size() - 20)},
        {"signature.png", corrupt(png_data, 1, 3)},
        {"pixels.png", corrupt(png_data, 45, 40)},
        {"truncated.jpg", jpg_data.substr(0, jpg_data.size() / 2)},
        {"nearly.jpg", jpg_data.substr(0, jpg_data.size() - 10)},
        {"markers.jpg", corrupt(jpg_data, 2, 30)},
        {"noise.bin", std::string(300, '\x5A')},
    };
    kstest::LogCapture log;
    for (const auto& f : files) {
        const std::string path = dir.file(f.name);
        write_bytes(path, f.data);
        Image img;
        EXPECT_FALSE(stb.load_image_from_file(&img, path.c_str(), false, ksc::PIXEL_FORMAT_RGB_U8)) << f.name;
        EXPECT_FALSE(stb.load_hdr_image_from_file(&img, path.c_str(), false, ksc::PIXEL_FORMAT_RGB_F32))
            << f.name;
        EXPECT_EQ(img.get_width(), 0u) << f.name; // nothing is made before a good decode
        EXPECT_EQ(img.get_u8_ptr(), nullptr);
        std::string data = f.data + '\0';
        EXPECT_FALSE(stb.load_image_from_memory(&img, reinterpret_cast<unsigned char*>(&data[0]),
                                                unsigned(data.size()), false, ksc::PIXEL_FORMAT_RGBA_U8))
            << f.name;
    }

    Image img;
    EXPECT_FALSE(
        stb.load_image_from_file(&img, dir.file("missing.png").c_str(), false, ksc::PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(stb.load_image_from_file(nullptr, png.c_str(), false, ksc::PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(stb.load_image_from_file(&img, nullptr, false, ksc::PIXEL_FORMAT_RGB_U8));
    unsigned char byte = 0;
    EXPECT_FALSE(stb.load_image_from_memory(&img, &byte, 0, false, ksc::PIXEL_FORMAT_RGB_U8));
    EXPECT_FALSE(stb.load_image_from_memory(&img, nullptr, 10, false, ksc::PIXEL_FORMAT_RGB_U8));
    // The codec writes no messages: its callers report a failed load.
    EXPECT_TRUE(log.messages().empty()) << log.messages().front();
    // Only a path that is not a regular file is named by the file reader itself.
    EXPECT_FALSE(stb.load_image_from_file(&img, dir.path().c_str(), false, ksc::PIXEL_FORMAT_RGB_U8));
    EXPECT_TRUE(log.contains(dir.path() + " is a folder")) << log.messages().size();
}

TEST(ImageCodec, ExrLoadsAsFloatRgba) {
    kstest::TempDir dir;
    const int w = 7, h = 5;
    std::vector<float> rgba(size_t(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = float(i % 23) / 8.0f - 0.5f;
    const std::string file = dir.file("in.exr");
    const char* err = nullptr;
    ASSERT_EQ(SaveEXR(rgba.data(), w, h, 4, 0, file.c_str(), &err), TINYEXR_SUCCESS);

    ksc::ImageCodecTinyEXR exr;
    kstest::LogCapture log;
    Image img;
    ASSERT_TRUE(exr.load_image_from_file(&img, file.c_str(), false, ksc::PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(img.get_pixel_format(), ksc::PIXEL_FORMAT_RGBA_F32);
    EXPECT_EQ(img.get_width(), unsigned(w));
    EXPECT_EQ(img.get_height(), unsigned(h));
    EXPECT_EQ(img.get_depth(), 1u);
    ASSERT_NE(img.get_f32_ptr(), nullptr);
    EXPECT_EQ(std::vector<float>(img.get_f32_ptr(), img.get_f32_ptr() + rgba.size()), rgba);
    EXPECT_TRUE(log.has("[info ]\t[tinyexr] EXR image (" + file + ") loaded - Size: 7 x 5"));
    EXPECT_TRUE(exr.free_image_resources(&img));

    // The reader handles files only, and writes nothing.
    std::string data = slurp(file);
    Image other;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(&data[0]);
    EXPECT_FALSE(
        exr.load_image_from_memory(&other, bytes, unsigned(data.size()), false, ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_FALSE(exr.load_hdr_image_from_memory(&other, bytes, unsigned(data.size()), false,
                                                ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_FALSE(exr.load_hdr_image_from_file(&other, file.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_FALSE(exr.save_image_to_file(&img, dir.file("out.exr").c_str(), "exr", nullptr));
    EXPECT_FALSE(kstest::file_exists(dir.file("out.exr")));
    EXPECT_FALSE(exr.load_image_from_file(&other, "", false, ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_FALSE(exr.load_image_from_file(nullptr, file.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(other.get_width(), 0u);
}

TEST(ImageCodec, DamagedExrFilesFailWithALogLine) {
    kstest::TempDir dir;
    const int w = 16, h = 16;
    std::vector<float> rgba(size_t(w) * h * 4, 0.25f);
    const std::string good = dir.file("good.exr");
    ASSERT_EQ(SaveEXR(rgba.data(), w, h, 4, 0, good.c_str(), nullptr), TINYEXR_SUCCESS);
    const std::string data = slurp(good);
    std::string bad_magic = data;
    bad_magic[0] = 'X';
    std::string bad_header = data;
    for (size_t i = 8; i < 40; ++i)
        bad_header[i] = char(0xEE);
    // An unknown "type" followed by an empty one, which the reader skips: the unknown one stays in
    // force, and the reader would assert on it.
    const std::string attribute = std::string("type\0string\0", 12) + std::string("\1\0\0\0", 4);
    std::string unknown_type = data;
    unknown_type.insert(8, attribute + "\x9f" + attribute + std::string(1, '\0'));

    // A PIZ chunk whose Huffman header declares a negative bit count: the reader's decoder would
    // compute with it (a signed overflow).
    const std::string piz_bits(
        "\x76\x2f\x31\x01\x02\x00\x00\x00\x63\x68\x61\x6e\x6e\x65\x6c\x73\x00\x63\x68\x6c\x69\x73\x74\x00"
        "\x13\x00\x00\x00\x59\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x63"
        "\x6f\x6d\x70\x72\x65\x73\x73\x69\x6f\x6e\x00\x63\x6f\x6d\x70\x72\x65\x73\x73\x69\x6f\x6e\x00\x01"
        "\x00\x00\x00\x04\x64\x61\x74\x61\x57\x69\x6e\x64\x6f\x77\x00\x62\x6f\x78\x32\x69\x00\x10\x00\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x07\x00\x00\x00\x64\x69\x73\x70\x6c\x61\x79"
        "\x57\x69\x6e\x64\x6f\x77\x00\x62\x6f\x78\x32\x69\x00\x10\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x07\x00\x00\x00\x07\x00\x00\x00\x6c\x69\x6e\x65\x4f\x72\x64\x65\x72\x00\x6c\x69\x6e\x65\x4f"
        "\x72\x64\x65\x72\x00\x01\x00\x00\x00\x00\x70\x69\x78\x65\x6c\x41\x73\x70\x65\x63\x74\x52\x61\x74"
        "\x69\x6f\x00\x66\x6c\x6f\x61\x74\x00\x04\x00\x00\x00\x00\x00\x80\x3f\x73\x63\x72\x65\x65\x6e\x57"
        "\x69\x6e\x64\x6f\x77\x43\x65\x6e\x74\x65\x72\x00\x76\x32\x66\x00\x08\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x00\x00\x00\x73\x63\x72\x65\x65\x6e\x57\x69\x6e\x64\x6f\x77\x57\x69\x64\x74\x68\x00\x66\x6c"
        "\x6f\x61\x74\x00\x04\x00\x00\x00\x00\x00\x80\x3f\x00\x1d\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00"
        "\x00\x22\x00\x00\x00\x80\x07\x80\x07\x01\x19\x00\x00\x00\x00\x00\x00\x00\x04\x00\x00\x00\x03\x00"
        "\x00\x00\x00\x00\x00\x80\x00\x00\x0d\x00\x04\x20\x80\x29\xf0",
        327);

    const struct {
        const char* name;
        std::string data;
    } files[] = {
        {"empty.exr", ""},
        {"piz_bits.exr", piz_bits},
        {"magic.exr", bad_magic},
        {"header.exr", bad_header},
        {"type.exr", unknown_type},
        {"half.exr", data.substr(0, data.size() / 2)},
        {"nearly.exr", data.substr(0, data.size() - 16)},
        {"stub.exr", data.substr(0, 12)},
    };
    ksc::ImageCodecTinyEXR exr;
    kstest::LogCapture log;
    for (const auto& f : files) {
        const std::string path = dir.file(f.name);
        write_bytes(path, f.data);
        Image img;
        const bool ok = exr.load_image_from_file(&img, path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32);
        EXPECT_FALSE(ok) << f.name;
        EXPECT_EQ(img.get_width(), 0u) << f.name;
        EXPECT_EQ(log.count_containing("[error]\t[tinyexr] loading " + path + " failed"), 1u) << f.name;
    }
    EXPECT_FALSE(exr.load_image_from_file(nullptr, dir.file("missing.exr").c_str(), false,
                                          ksc::PIXEL_FORMAT_RGBA_F32));
    Image img;
    EXPECT_FALSE(
        exr.load_image_from_file(&img, dir.file("missing.exr").c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(log.count_containing("missing.exr failed"), 1u);
    // The reader's multi-line texts arrive as one log line each.
    for (const std::string& m : log.messages())
        EXPECT_EQ(m.rfind("[", 0), 0u) << m;
}

// A tiled PIZ file reads, also when its offset table must be rebuilt from the tiles. Damage that the
// reader would compute with is refused first: a tile's Huffman header declaring a negative bit count,
// a tile sitting where the reader's int arithmetic overflows, an unknown level mode, a table rebuild
// that would walk out of the file.
TEST(ImageCodec, TiledPizFilesAreReadAndDamagedTilesRefused) {
    kstest::TempDir dir;
    const std::string good = dir.file("tiled.exr");
    ASSERT_TRUE(kstest::write_tiled_piz_exr(good));

    ksc::ImageCodecTinyEXR exr;
    auto load = [&](const std::string& name, const std::string& bytes, Image* out) {
        const std::string path = dir.file(name);
        write_bytes(path, bytes);
        return exr.load_image_from_file(out, path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32);
    };
    const std::string data = slurp(good);
    Image img;
    ASSERT_TRUE(load("good.exr", data, &img));
    EXPECT_EQ(img.get_width(), 16u);
    EXPECT_EQ(img.get_f32_ptr()[0], 1.0f);

    // The table's four entries, the first pointing just past the table: coordinates and levels
    // (16 bytes), length, block.
    size_t table = 0;
    for (size_t p = 0; p + 8 <= data.size() && !table; ++p) {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = (v << 8) | uint8_t(data[p + size_t(b)]);
        if (v == p + 32) table = p;
    }
    ASSERT_NE(table, 0u);
    const size_t tile = table + 32, block = tile + 20;
    uint16_t min_non_zero, max_non_zero;
    memcpy(&min_non_zero, &data[block], 2);
    memcpy(&max_non_zero, &data[block + 2], 2);
    ASSERT_LE(min_non_zero, max_non_zero);
    // After the bitmap: the Huffman length, then its header (im, iM, table length, bit count).
    const size_t bits = block + 4 + (max_non_zero - min_non_zero + 1) + 4 + 12;
    ASSERT_LT(bits + 4, data.size());
    const size_t mode = data.find(std::string("tiles\0tiledesc\0", 15)) + 15 + 4 + 8;
    ASSERT_LT(mode, table);
    const std::string no_table = data.substr(0, table) + std::string(32, '\0') + data.substr(tile);

    Image rebuilt;
    EXPECT_TRUE(load("rebuilt.exr", no_table, &rebuilt));
    EXPECT_EQ(rebuilt.get_width(), 16u);

    const struct {
        const char* name;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"bits.exr", std::string(data).replace(bits, 4, std::string("\x00\x00\x00\x80", 4)),
         "a PIZ block is damaged"},
        {"far.exr", std::string(data).replace(tile, 4, std::string("\xF0\xFF\xFF\x7F", 4)),
         "a tile is damaged"},
        {"mode.exr", std::string(data).replace(mode, 1, std::string("\x03", 1)), "the header is damaged"},
        {"walk.exr", std::string(no_table).replace(tile + 16, 4, std::string("\x00\x00\x00\x40", 4)),
         "the tile table is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kstest::LogCapture log;
        Image none;
        EXPECT_FALSE(load(c.name, c.bytes, &none));
        EXPECT_EQ(none.get_width(), 0u);
        EXPECT_EQ(
            log.count_containing("[error]\t[tinyexr] loading " + dir.file(c.name) + " failed: " + c.logged),
            1);
    }
}

TEST(ImageCodec, HugeDeclaredPicturesAreRefusedBeforeAllocating) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    ksc::ImageCodecTinyEXR exr;
    Image small;
    pattern_image(small, 16, 16, ksc::PIXEL_FORMAT_RGB_U8);
    const std::string jpg = dir.file("small.jpg");
    ASSERT_TRUE(stb.save_image_to_file(&small, jpg.c_str(), "jpg", nullptr));
    std::vector<float> rgba(16 * 16 * 4, 0.5f);
    const std::string exr_file = dir.file("small.exr");
    ASSERT_EQ(SaveEXR(rgba.data(), 16, 16, 4, 0, exr_file.c_str(), nullptr), TINYEXR_SUCCESS);

    // JPEG and TGA headers hold 16-bit sizes: 65535 is the most they can declare.
    const struct {
        const char* name;
        std::string data;
        const char* refusal; // the log line's size, or null when the data alone shows the lie
    } files[] = {
        {"huge.png", png_declaring(100000, 100000), "100000 x 100000 pixels is above the limit"},
        {"wide.png", png_declaring(16385, 1), "16385 x 1 pixels is above the limit"},
        {"huge.jpg", jpeg_declaring(slurp(jpg), 65535, 65535), "65535 x 65535 pixels is above the limit"},
        {"huge.tga", tga_declaring(65535, 65535), "65535 x 65535 pixels is above the limit"},
        {"huge.exr", exr_declaring(slurp(exr_file), 99999, 99999),
         "100000 x 100000 pixels is above the limit"},
        // Within the limits, but far more than a few bytes can code.
        {"big.png", png_declaring(10000, 10000), nullptr},
        {"big.tga", tga_declaring(16000, 16000), nullptr},
        {"big.exr", exr_declaring(slurp(exr_file), 9999, 9999), nullptr},
    };
    kstest::LogCapture log;
    for (const auto& f : files) {
        ASSERT_FALSE(f.data.empty()) << f.name;
        const std::string path = dir.file(f.name);
        write_bytes(path, f.data);
        const bool is_exr = std::string(f.name).find(".exr") != std::string::npos;
        Image img;
        Largest watch;
        const bool ok = is_exr
                            ? exr.load_image_from_file(&img, path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32)
                            : stb.load_image_from_file(&img, path.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32);
        EXPECT_FALSE(ok) << f.name;
        EXPECT_EQ(img.get_width(), 0u) << f.name;
        if (watch.hooked) {
            EXPECT_LT(watch.bytes(), size_t(1) << 20) << f.name;
        }
        const std::string codec = is_exr ? "[tinyexr]" : "[stb]";
        if (f.refusal)
            EXPECT_EQ(
                log.count_containing("[error]\t" + codec + " loading " + path + " refused: " + f.refusal), 1)
                << f.name;
        else if (is_exr)
            EXPECT_EQ(log.count_containing(path + " failed: the header declares more than the file holds"),
                      1);
        else
            EXPECT_EQ(log.count_containing(path), 0) << f.name; // an ordinary damaged file: no message
    }

    // From memory the line names the source as such.
    std::string data = png_declaring(100000, 100000);
    Image img;
    EXPECT_FALSE(stb.load_image_from_memory(&img, reinterpret_cast<unsigned char*>(&data[0]),
                                            unsigned(data.size()), false, ksc::PIXEL_FORMAT_RGB_U8));
    EXPECT_EQ(log.count_containing("loading image from memory refused: 100000 x 100000 pixels"), 1);
}

TEST(ImageCodec, InputsThatStbImageMishandlesNeverReachIt) {
    ksc::ImageCodecStb stb;
    // A 2 x 1 PPM of 16-bit samples: stb_image reads them in the wrong byte order and converts them
    // with its 8-bit step, past its buffers.
    std::string ppm16 = "P6\n2 1\n65535\n";
    for (int i = 0; i < 12; ++i)
        ppm16 += char(0x10 + i * 19);
    const std::string refused[] = {
        ppm16,
        // Header numbers that overflow its int.
        "P6\n99999999999 1\n255\nabc",
        // Leading fill bytes before a JPEG start marker: its own JPEG reader would take it.
        std::string("\xFF\xFF\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 14) + std::string(64, '\x02'),
    };
    for (std::string data : refused) {
        Image img;
        EXPECT_FALSE(stb.load_image_from_memory(&img, reinterpret_cast<unsigned char*>(&data[0]),
                                                unsigned(data.size()), false, ksc::PIXEL_FORMAT_RGBA_U8));
    }
}

// A Radiance file of run-length scanlines cut inside its pixels, or with a literal count of 0,
// would keep stb_image's reader looping for ever: it is refused at once; the whole file reads.
TEST(ImageCodec, RadianceScanlinesThatNeverEndAreRefused) {
    std::vector<float> rgb(16 * 4 * 3);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = float(i % 13) / 4.0f;
    std::string hdr;
    stbi_write_hdr_to_func(
        [](void* out, void* bytes, int n) {
            static_cast<std::string*>(out)->append(static_cast<char*>(bytes), size_t(n));
        },
        &hdr, 16, 4, 3, rgb.data());
    const size_t pixels = hdr.find("+X 16\n") + 6;
    ASSERT_EQ(hdr.compare(pixels, 2, "\x02\x02"), 0) << "written with run-length scanlines";

    ksc::ImageCodecStb stb;
    auto load = [&](std::string data) {
        Image img;
        return stb.load_hdr_image_from_memory(&img, reinterpret_cast<unsigned char*>(&data[0]),
                                              unsigned(data.size()), false, ksc::PIXEL_FORMAT_RGB_F32);
    };
    EXPECT_TRUE(load(hdr));
    EXPECT_FALSE(load(hdr.substr(0, pixels + 10)));
    std::string zero_count = hdr;
    zero_count[pixels + 4] = '\0'; // the first count of the first scanline
    EXPECT_FALSE(load(zero_count));
    // A header line starting with a zero byte ends the header for the reader.
    EXPECT_FALSE(
        load(std::string("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\0\n-Y 8 +X 41\n\x02\x02\x00\x29\x00", 52)));
}

// stb_image's PIC reader fails on packets it cannot decode and then converts a null picture: such
// files are refused before it reads them; sound ones decode.
TEST(ImageCodec, PicPacketsThatDoNotDecodeAreRefused) {
    ksc::ImageCodecStb stb;
    auto load = [&](std::string data, PIXEL_FORMAT wanted, Image* img) {
        return stb.load_image_from_memory(img, reinterpret_cast<unsigned char*>(&data[0]),
                                          unsigned(data.size()), false, wanted);
    };
    const std::string pic = kstest::pic_picture();
    Image rgba, rgb;
    ASSERT_TRUE(load(pic, ksc::PIXEL_FORMAT_RGBA_U8, &rgba));
    ASSERT_EQ(rgba.get_width(), 4u);
    ASSERT_EQ(rgba.get_height(), 3u);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            const int first = 10 * y + (x < 2 ? 1 + 3 * x : 7);
            expected.insert(expected.end(),
                            {uint8_t(first), uint8_t(first + 1), uint8_t(first + 2), uint8_t(200 + y)});
        }
    }
    EXPECT_EQ(u8(rgba), expected);
    ASSERT_TRUE(load(pic, ksc::PIXEL_FORMAT_RGB_U8, &rgb));
    EXPECT_EQ(rgb.get_pixel_format(), ksc::PIXEL_FORMAT_RGB_U8);

    const std::string rgb_raw = kstest::pic_header(4, 1, {{0, 0xE0}});
    const std::string rgb_pure = kstest::pic_header(4, 2, {{1, 0xE0}});
    const std::string rgb_mixed = kstest::pic_header(4, 1, {{2, 0xE0}});
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"unknown type", kstest::pic_header(4, 1, {{3, 0xE0}}) + std::string(40, '\x01')},
        {"uncompressed, one byte short", rgb_raw + std::string(11, '\x01')},
        {"pure runs ending on a count", rgb_pure + std::string("\x04\x01\x02\x03\x04", 5)},
        {"raw run past the row", rgb_mixed + "\x04" + std::string(15, '\x01')},
        {"long repeat past the row", rgb_mixed + std::string("\x80\x01\x00\x01\x02\x03", 6)},
    };
    for (const auto& c : cases) {
        Image none;
        EXPECT_FALSE(load(c.data, ksc::PIXEL_FORMAT_RGB_U8, &none)) << c.name;
        EXPECT_EQ(none.get_width(), 0u) << c.name;
    }
    // Cut anywhere, also inside the header and the packets.
    for (size_t n = 1; n < pic.size(); ++n) {
        Image none;
        EXPECT_FALSE(load(pic.substr(0, n), ksc::PIXEL_FORMAT_R_U8, &none)) << n;
    }
    // Uncompressed and with a channel-less packet, whole: read.
    Image whole;
    EXPECT_TRUE(load(rgb_raw + std::string(12, '\x01'), ksc::PIXEL_FORMAT_RGB_U8, &whole));
    EXPECT_TRUE(load(kstest::pic_header(4, 1, {{0, 0x00}, {1, 0xE0}}) + std::string("\x04\x01\x02\x03", 4),
                     ksc::PIXEL_FORMAT_RGB_U8, &whole));
}

// PNG decodes through libpng, TGA through stb_image: the same picture must come back the same in
// every layout the codec delivers, floats included, and floats as stb_image makes them.
TEST(ImageCodec, PngDecodesAsTheOtherFormatsDo) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    for (const PIXEL_FORMAT source :
         {ksc::PIXEL_FORMAT_RGBA_U8, ksc::PIXEL_FORMAT_RGB_U8, ksc::PIXEL_FORMAT_R_U8}) {
        Image src;
        pattern_image(src, 13, 7, source);
        const std::string png = dir.file("same.png"), tga = dir.file("same.tga");
        ASSERT_TRUE(stb.save_image_to_file(&src, png.c_str(), "png", nullptr));
        ASSERT_TRUE(stb.save_image_to_file(&src, tga.c_str(), "tga", nullptr));
        for (int asked : {1, 2, 3, 4, 5, 6, 7, 11, 12}) {
            Image a, b;
            ASSERT_TRUE(stb.load_image_from_file(&a, png.c_str(), false, pf(asked)))
                << source << " " << asked;
            ASSERT_TRUE(stb.load_image_from_file(&b, tga.c_str(), false, pf(asked)))
                << source << " " << asked;
            ASSERT_EQ(a.get_pixel_format(), b.get_pixel_format());
            const size_t n = size_t(13) * 7 * size_t(a.get_pixel_format_num_channels());
            if (a.get_f32_ptr()) {
                const std::vector<float> floats(a.get_f32_ptr(), a.get_f32_ptr() + n);
                EXPECT_EQ(floats, std::vector<float>(b.get_f32_ptr(), b.get_f32_ptr() + n))
                    << source << " " << asked;
                // Both take stb_image's own 8-bit to float conversion.
                const std::string data = slurp(tga);
                int w = 0, h = 0, c = 0;
                float* ref =
                    stbi_loadf_from_memory(reinterpret_cast<const unsigned char*>(data.data()),
                                           int(data.size()), &w, &h, &c, a.get_pixel_format_num_channels());
                ASSERT_NE(ref, nullptr);
                EXPECT_EQ(floats, std::vector<float>(ref, ref + n)) << source << " " << asked;
                stbi_image_free(ref);
            } else
                EXPECT_EQ(u8(a), u8(b)) << source << " " << asked;
        }
    }
}

// JPEG decodes through libjpeg-turbo; its pixels stay within a level or two of stb_image's.
TEST(ImageCodec, JpegDecodesCloseToTheFormerDecoder) {
    kstest::TempDir dir;
    ksc::ImageCodecStb stb;
    Image src;
    ASSERT_EQ(src.create(48, 40, 1, ksc::PIXEL_FORMAT_RGB_U8, true, true), 1);
    gradient(src);
    const std::string jpg = dir.file("g.jpg");
    ASSERT_TRUE(stb.save_image_to_file(&src, jpg.c_str(), "jpg", "quality_80"));
    std::string data = slurp(jpg);
    for (int channels : {1, 3, 4}) {
        Image img;
        const PIXEL_FORMAT asked = channels == 1   ? ksc::PIXEL_FORMAT_R_U8
                                   : channels == 3 ? ksc::PIXEL_FORMAT_RGB_U8
                                                   : ksc::PIXEL_FORMAT_RGBA_U8;
        ASSERT_TRUE(stb.load_image_from_file(&img, jpg.c_str(), false, asked));
        int w = 0, h = 0, n = 0;
        unsigned char* old = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(data.data()),
                                                   int(data.size()), &w, &h, &n, channels);
        ASSERT_NE(old, nullptr);
        ASSERT_EQ(unsigned(w), img.get_width());
        ASSERT_EQ(unsigned(h), img.get_height());
        int worst = 0;
        for (size_t i = 0; i < size_t(w) * h * size_t(channels); ++i)
            worst = std::max(worst, std::abs(int(old[i]) - int(img.get_u8_ptr()[i])));
        stbi_image_free(old);
        EXPECT_LE(worst, 2) << channels;
    }
}

// A PIZ chunk whose bitmap range runs past the end of the file: the reader copies the bitmap before
// it checks the chunk's length. (The packaged reader's copy escapes this build's checks; the fuzz
// seeds hold the same file, where the reader is compiled with them.)
TEST(ImageCodec, ExrChunkThatEndsTheFileEarlyFailsWithinTheFile) {
    kstest::TempDir dir;
    EXRHeader header;
    InitEXRHeader(&header);
    EXRImage image;
    InitEXRImage(&image);
    std::vector<uint16_t> half(8 * 8, 0x3C00); // 1.0
    unsigned char* planes[1] = {reinterpret_cast<unsigned char*>(half.data())};
    image.images = planes;
    image.num_channels = 1;
    image.width = 8;
    image.height = 8;
    EXRChannelInfo channel;
    memset(&channel, 0, sizeof(channel));
    snprintf(channel.name, sizeof(channel.name), "Y");
    channel.pixel_type = TINYEXR_PIXELTYPE_HALF;
    int types[1] = {TINYEXR_PIXELTYPE_HALF};
    header.num_channels = 1;
    header.channels = &channel;
    header.pixel_types = types;
    header.requested_pixel_types = types;
    header.compression_type = TINYEXR_COMPRESSIONTYPE_PIZ;
    const std::string good = dir.file("piz.exr");
    ASSERT_EQ(SaveEXRImageToFile(&image, &header, good.c_str(), nullptr), TINYEXR_SUCCESS);

    ksc::ImageCodecTinyEXR exr;
    Image img;
    ASSERT_TRUE(exr.load_image_from_file(&img, good.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(img.get_f32_ptr()[0], 1.0f);

    // One chunk: the offset table's only entry points just past itself.
    std::string data = slurp(good);
    size_t chunk = 0;
    for (size_t p = 0; p + 8 <= data.size() && !chunk; ++p) {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = (v << 8) | uint8_t(data[p + size_t(b)]);
        if (v == p + 8) chunk = p + 8;
    }
    ASSERT_NE(chunk, 0u);
    // Four bytes of chunk data: a bitmap from 0 to 0x1FFF, and the file ends there.
    const std::string piz_start("\x00\x00\xFF\x1F", 4);
    data = data.substr(0, chunk + 4) + std::string("\x04\x00\x00\x00", 4) + piz_start;
    const std::string bad = dir.file("short_piz.exr");
    write_bytes(bad, data);
    kstest::LogCapture log;
    Image none;
    EXPECT_FALSE(exr.load_image_from_file(&none, bad.c_str(), false, ksc::PIXEL_FORMAT_RGBA_F32));
    EXPECT_EQ(none.get_width(), 0u);
    EXPECT_EQ(log.count_containing("[error]\t[tinyexr] loading " + bad + " failed"), 1);
}
