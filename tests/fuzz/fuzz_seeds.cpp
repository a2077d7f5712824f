// Writes the seed inputs of every fuzz target: fuzz_seeds <dir> fills <dir>/<target>/ with small
// valid files of each kind the target reads, made by the writers the system already has.
#include "fuzz_model_seeds.h"
#include "kstest_exr.h"
#include "kstest_pic.h"
#include "gpu/ksc_image.h"
#include "gpu/ksc_image_codec_stb.h"

#include <stb/stb_image_write.h>
#include <tinyexr.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Builds small inputs in memory or through the image and EXR writers, and stores them in one
// folder per fuzz target below the given root. main makes the folders first, then runs the writers
// as one chain that stops at the first failure. Byte-level formats such as PSD and TrueType are
// put together with the big-endian helpers, and reach the disk through write_file. The image_file
// folder is filled by copying from image_memory, so the images must be written before it. Folders
// that already exist are accepted, so the program can run again over its own output.
bool make_dir(const std::string& path) {
    return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

bool write_file(const std::string& path, const Bytes& data) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose runs before ok is looked at, so the file is closed after a short write too, and
    // buffered data that fails to reach the disk counts as a failure.
    return fclose(f) == 0 && ok;
}

Bytes read_file(const std::string& path) {
    Bytes data;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return data;
    // An int, so that a 0xFF byte stays distinct from EOF.
    int c;
    while ((c = fgetc(f)) != EOF)
        data.push_back(uint8_t(c));
    fclose(f);
    return data;
}

// Writes the low 16 bits, high byte first, and drops the rest. Negative values are passed through
// uint16_t: -200 becomes 0xFF38 and is stored as FF 38.
void put16be(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

void put32be(Bytes& b, uint32_t v) {
    put16be(b, v >> 16);
    put16be(b, v & 0xFFFF);
}

// ---- images ----

// A small picture with every byte different from its neighbours, in the codec's writers.
bool write_images(const std::string& dir) {
    ksc::ImageCodecStb stb;
    const struct {
        const char* name;
        const char* type;
        ksc::PIXEL_FORMAT format;
    } files[] = {
        {"rgba.png", "png", ksc::PIXEL_FORMAT_RGBA_U8}, {"grey.png", "png", ksc::PIXEL_FORMAT_R_U8},
        {"rgb.jpg", "jpg", ksc::PIXEL_FORMAT_RGB_U8},   {"grey.jpg", "jpg", ksc::PIXEL_FORMAT_R_U8},
        {"rgb.bmp", "bmp", ksc::PIXEL_FORMAT_RGB_U8},   {"rgba.tga", "tga", ksc::PIXEL_FORMAT_RGBA_U8},
    };
    for (const auto& f : files) {
        ksc::Image image;
        if (!image.create(8, 6, 1, f.format, true, true)) return false;
        const size_t n = 8 * 6 * size_t(image.get_pixel_format_size());
        // The value rises by 37 a byte and by 38 at each fifth one, wrapping at 256: 0, 37, 74,
        // 111, 148, 186.
        for (size_t i = 0; i < n; ++i)
            image.get_u8_ptr()[i] = uint8_t(i * 37 + i / 5);
        if (!stb.save_image_to_file(&image, (dir + "/" + f.name).c_str(), f.type, "quality_50")) return false;
    }
    float hdr[4 * 4 * 3];
    // Runs from 0 to 47/7, about 6.7, so most values lie above 1.0, beyond the range of a
    // normalised 8-bit picture.
    for (int i = 0; i < 4 * 4 * 3; ++i)
        hdr[i] = float(i) / 7.0f;
    if (!stbi_write_hdr((dir + "/rgb.hdr").c_str(), 4, 4, 3, hdr)) return false;

    // A 2 x 2 GIF with a four-colour table and one LZW block.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 2,   0, 2, 0,    0x81, 0,    0, 0,
                       0,   0,   255, 0,   0,   0,   255, 0, 0, 0,    255,  0x2C, 0, 0,
                       0,   0,   2,   0,   2,   0,   0,   2, 3, 0x84, 0x1D, 0x05, 0, 0x3B};
    // A 2 x 2 binary PPM.
    Bytes ppm = {'P', '6', '\n', '2', ' ', '2', '\n', '2', '5', '5', '\n'};
    // Four pixels of three bytes; the last value is 11 * 20 = 220, still within a byte.
    for (int i = 0; i < 12; ++i)
        ppm.push_back(uint8_t(i * 20));
    // A 2 x 2 three-channel PSD, uncompressed planes.
    Bytes psd = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
    // The header goes on after the signature, version and six reserved bytes: channels, height,
    // width, bits per channel, and colour mode 3 for RGB.
    put16be(psd, 3);
    put32be(psd, 2);
    put32be(psd, 2);
    put16be(psd, 8);
    put16be(psd, 3);
    // Three empty sections: colour mode data, image resources, and layers with masks. The 16-bit
    // zero after them selects raw data.
    put32be(psd, 0);
    put32be(psd, 0);
    put32be(psd, 0);
    put16be(psd, 0);
    // Planes, not pixels: bytes 0 to 3 are the red of all four pixels, then come four green and
    // four blue.
    for (int i = 0; i < 12; ++i)
        psd.push_back(uint8_t(i * 21));
    const std::string pic = kstest::pic_picture();
    return write_file(dir + "/tiny.gif", gif) && write_file(dir + "/tiny.ppm", ppm) &&
           write_file(dir + "/tiny.psd", psd) && write_file(dir + "/tiny.pic", Bytes(pic.begin(), pic.end()));
}

// An 8 x 8 one-channel PIZ file, and the same cut short inside its only chunk with a bitmap range
// that runs past the end of the file.
bool write_piz_exr(const std::string& dir) {
    EXRHeader header;
    InitEXRHeader(&header);
    EXRImage image;
    InitEXRImage(&image);
    // 0x3C00 is 1.0 as a half float.
    std::vector<uint16_t> half(8 * 8, 0x3C00);
    unsigned char* planes[1] = {reinterpret_cast<unsigned char*>(half.data())};
    // The image and header point at local arrays, so FreeEXRImage and FreeEXRHeader, which would
    // free them, must not be called here.
    image.images = planes;
    image.num_channels = 1;
    image.width = image.height = 8;
    EXRChannelInfo channel = {};
    channel.name[0] = 'Y';
    int types[1] = {TINYEXR_PIXELTYPE_HALF};
    header.num_channels = 1;
    header.channels = &channel;
    header.pixel_types = header.requested_pixel_types = types;
    header.compression_type = TINYEXR_COMPRESSIONTYPE_PIZ;
    const std::string path = dir + "/piz.exr";
    if (SaveEXRImageToFile(&image, &header, path.c_str(), nullptr) != TINYEXR_SUCCESS) return false;
    const Bytes data = read_file(path);
    // Looks for the entry of the chunk offset table. Eight rows fit in one PIZ chunk, so the table
    // has a single 64-bit little-endian entry and the chunk follows it directly: an entry at byte
    // 300 would hold 308. The loop bound keeps the eight-byte read inside the data.
    for (size_t p = 0; p + 8 <= data.size(); ++p) {
        uint64_t v = 0;
        for (int b = 7; b >= 0; --b)
            v = (v << 8) | data[p + size_t(b)];
        if (v != p + 8) continue;
        // Keeps the table entry and the chunk's 4-byte line number. The appended bytes are a data
        // size of 4, then a bitmap range from 0 to 0x1FFF, which calls for 8192 bytes where the
        // file has none left.
        Bytes cut(data.begin(), data.begin() + long(p + 12));
        cut.insert(cut.end(), {4, 0, 0, 0, 0, 0, 0xFF, 0x1F});
        return write_file(dir + "/piz_cut.exr", cut);
    }
    // No offset entry was found, so the cut file could not be made.
    return false;
}

bool write_exr(const std::string& dir) {
    float rgba[6 * 4 * 4];
    for (int i = 0; i < 6 * 4 * 4; ++i)
        rgba[i] = float(i % 11) / 4.0f;
    // The first file stores four channels as 32-bit floats. The second takes the first 24 values
    // as a single channel and stores them as halves.
    return SaveEXR(rgba, 6, 4, 4, 0, (dir + "/rgba.exr").c_str(), nullptr) == TINYEXR_SUCCESS &&
           SaveEXR(rgba, 6, 4, 1, 1, (dir + "/grey.exr").c_str(), nullptr) == TINYEXR_SUCCESS &&
           write_piz_exr(dir) && kstest::write_tiled_piz_exr(dir + "/tiled_piz.exr");
}

// ---- a TrueType font of three glyphs: .notdef, a square for 'A' and a triangle for 'B' ----

struct Table {
    // Must be four characters long: tiny_font copies that many into the table directory, without
    // the terminating zero.
    const char* tag;
    Bytes data;
};

// Encodes one closed contour, given in absolute font units, as a simple glyph. Both lists need the
// same length and at least one point, and coordinates must stay within -10000 to 10000 for the
// bounding box to come out right.
Bytes glyph(const std::vector<int>& xs, const std::vector<int>& ys) {
    Bytes g;
    int x_min = 10000, y_min = 10000, x_max = -10000, y_max = -10000;
    for (size_t i = 0; i < xs.size(); ++i) {
        x_min = std::min(x_min, xs[i]);
        x_max = std::max(x_max, xs[i]);
        y_min = std::min(y_min, ys[i]);
        y_max = std::max(y_max, ys[i]);
    }
    put16be(g, 1); // one contour
    put16be(g, uint16_t(x_min));
    put16be(g, uint16_t(y_min));
    put16be(g, uint16_t(x_max));
    put16be(g, uint16_t(y_max));
    // The index of the contour's last point, not a count: 3 for the square.
    put16be(g, uint16_t(xs.size() - 1));
    put16be(g, 0); // no instructions
    for (size_t i = 0; i < xs.size(); ++i)
        g.push_back(0x01); // on the curve, 16-bit deltas
    // Coordinates are stored as steps from the previous point, the first from 0, with all x before
    // all y. The triangle's y values 0, 700, 0 become 0, 700, -700.
    int last = 0;
    for (int x : xs) {
        put16be(g, uint16_t(x - last));
        last = x;
    }
    last = 0;
    for (int y : ys) {
        put16be(g, uint16_t(y - last));
        last = y;
    }
    // Short loca entries hold half the offset, so a glyph must end on an even byte. The triangle's
    // 29 bytes become 30; the square already has 34.
    if (g.size() % 2) g.push_back(0);
    return g;
}

Bytes tiny_font() {
    const Bytes square = glyph({100, 100, 600, 600}, {0, 600, 600, 0});
    const Bytes triangle = glyph({50, 350, 650}, {0, 700, 0});
    Bytes glyf = square;
    glyf.insert(glyf.end(), triangle.begin(), triangle.end());
    Bytes loca;
    // One entry more than there are glyphs, each glyph ending where the next begins. The entries
    // are 0, 0, 17 and 32, so .notdef is empty, the square takes bytes 0 to 34 and the triangle 34
    // to 64.
    put16be(loca, 0);
    put16be(loca, 0);
    put16be(loca, uint16_t(square.size() / 2));
    put16be(loca, uint16_t(glyf.size() / 2));

    Bytes head;
    put32be(head, 0x00010000);
    put32be(head, 0x00010000);
    put32be(head, 0);
    put32be(head, 0x5F0F3CF5);
    put16be(head, 0);    // flags
    put16be(head, 1000); // units per em
    for (int i = 0; i < 4; ++i)
        put32be(head, 0); // created, modified
    // The font's bounding box, 0, 0 to 700, 700, encloses both outlines.
    put16be(head, 0);
    put16be(head, 0);
    put16be(head, 700);
    put16be(head, 700);
    put16be(head, 0); // mac style
    put16be(head, 8); // lowest size
    put16be(head, 2);
    put16be(head, 0); // short loca
    put16be(head, 0);

    Bytes hhea;
    put32be(hhea, 0x00010000);
    // Ascent 800 and descent -200 add up to the 1000 units per em set in head.
    put16be(hhea, 800);
    put16be(hhea, uint16_t(-200));
    put16be(hhea, 0);
    put16be(hhea, 700);
    for (int i = 0; i < 3; ++i)
        put16be(hhea, 0);
    put16be(hhea, 1);
    for (int i = 0; i < 7; ++i)
        put16be(hhea, 0);
    // Equals the glyph count in maxp, so hmtx needs a full advance and bearing pair for each
    // glyph.
    put16be(hhea, 3); // horizontal metrics

    Bytes maxp;
    put32be(maxp, 0x00010000);
    // Three glyphs, with at most four points and one contour in each. Another glyph also needs
    // entries in loca and hmtx and a higher metric count in hhea.
    put16be(maxp, 3);
    put16be(maxp, 4);
    put16be(maxp, 1);
    put16be(maxp, 0);
    put16be(maxp, 0);
    put16be(maxp, 2);
    for (int i = 0; i < 8; ++i)
        put16be(maxp, 0);

    Bytes hmtx;
    for (int advance : {500, 700, 700}) {
        put16be(hmtx, uint16_t(advance));
        put16be(hmtx, 0);
    }

    // cmap: one Windows Unicode subtable of format 4 mapping 'A' and 'B' to glyphs 1 and 2.
    Bytes cmap;
    put16be(cmap, 0);
    put16be(cmap, 1);
    put16be(cmap, 3);
    put16be(cmap, 1);
    // The subtable starts at byte 12, after the 4-byte header and one 8-byte encoding record.
    put32be(cmap, 12);
    put16be(cmap, 4);
    put16be(cmap, 32); // length: 14 + 4 arrays of 2 segments + reserved
    put16be(cmap, 0);
    put16be(cmap, 4); // two segments
    // Search hints for two segments: range 4, selector 1, shift 0. They change with the segment
    // count.
    put16be(cmap, 4);
    put16be(cmap, 1);
    put16be(cmap, 0);
    // The arrays follow in fixed order: end codes, a reserved zero, start codes, deltas, range
    // offsets. The format requires the last segment to be 0xFFFF.
    put16be(cmap, 'B');
    put16be(cmap, 0xFFFF);
    put16be(cmap, 0);
    put16be(cmap, 'A');
    put16be(cmap, 0xFFFF);
    // The delta is added modulo 65536: 1 - 65 is stored as 0xFFC0, so 65 gives glyph 1 and 66
    // gives glyph 2. The last segment's delta of 1 turns 0xFFFF into glyph 0.
    put16be(cmap, uint16_t(1 - 'A'));
    put16be(cmap, 1);
    put16be(cmap, 0);
    put16be(cmap, 0);

    // Listed in ascending tag order, as the table directory requires.
    const std::vector<Table> tables = {{"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
                                       {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    Bytes font;
    put32be(font, 0x00010000);
    put16be(font, uint16_t(tables.size()));
    // 64 and 2 hold for four to seven tables, being 16 times the largest power of two and its
    // logarithm; an eighth table needs 128 and 3. The shift is 7 * 16 - 64 = 48.
    put16be(font, 64);
    put16be(font, 2);
    put16be(font, uint16_t(tables.size() * 16 - 64));
    // Table data begins right after the directory, at 12 + 16 * 7 = 124.
    uint32_t offset = uint32_t(12 + 16 * tables.size());
    for (const Table& t : tables) {
        font.insert(font.end(), t.tag, t.tag + 4);
        put32be(font, 0); // checksum: not checked by readers
        put32be(font, offset);
        put32be(font, uint32_t(t.data.size()));
        // The directory records the unpadded length, while the offset advances by the length
        // rounded up to 4: head has 54 bytes and takes 56. The padding loop below must round the
        // same way, or later offsets miss their tables.
        offset += uint32_t((t.data.size() + 3) & ~size_t(3));
    }
    for (const Table& t : tables) {
        font.insert(font.end(), t.data.begin(), t.data.end());
        while (font.size() % 4)
            font.push_back(0);
    }
    return font;
}

// ---- a BDF font of one glyph: a font FreeType opens that has no outlines ----

Bytes bdf_font() {
    // BBX gives an 8 by 8 glyph, so BITMAP has eight rows of two hex digits.
    const char text[] = "STARTFONT 2.1\nFONT -x-t-medium-r-normal--8-80-75-75-c-80-iso10646-1\nSIZE 8 75 75\n"
                        "FONTBOUNDINGBOX 8 8 0 0\nSTARTPROPERTIES 2\nCHARSET_REGISTRY \"ISO10646\"\n"
                        "CHARSET_ENCODING \"1\"\nENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\n"
                        "SWIDTH 500 0\nDWIDTH 8 0\nBBX 8 8 0 0\nBITMAP\nFF\n81\n81\nFF\n81\n81\n81\n81\n"
                        "ENDCHAR\nENDFONT\n";
    // Leaves out the literal's terminating zero.
    return Bytes(text, text + sizeof(text) - 1);
}

// ---- a BMFont charset: every element the reader knows ----

Bytes bm_charset() {
    // The second char has only an id and an advance, so the reader also meets missing attributes.
    const char text[] = "<?xml version=\"1.0\"?>\n<font>\n"
                        "<info face=\"F\" size=\"16\" padding=\"1,2,3,4\" spacing=\"5,6\"/>\n"
                        "<common lineHeight=\"18\" base=\"14\" scaleW=\"128\" scaleH=\"64\" pages=\"1\"/>\n"
                        "<pages><page id=\"0\" file=\"page.png\"/></pages>\n<chars count=\"2\">\n"
                        "<char id=\"65\" x=\"10\" y=\"20\" width=\"8\" height=\"12\" xoffset=\"-2\" "
                        "yoffset=\"3\" xadvance=\"9\" page=\"0\"/>\n"
                        "<char id=\"32\" xadvance=\"4\"/>\n</chars>\n</font>\n";
    return Bytes(text, text + sizeof(text) - 1);
}

// ---- replies of the hardware-data submission server ----

bool write_replies(const std::string& dir) {
    // The replies cover a header with a body, bare bodies without a header, and an error status
    // that still carries a bracketed body.
    const char* replies[] = {"HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\n[1234]", "[MSG=Thanks]",
                             "[x&p=7&q=a.b]", "HTTP/1.1 500 Error\r\n\r\n[1]"};
    int n = 0;
    for (const char* text : replies)
        if (!write_file(dir + "/reply" + std::to_string(n++) + ".txt", Bytes(text, text + strlen(text))))
            return false;
    return true;
}

// ---- streams of the command server's framed messages (the first byte picks the piece size) ----

bool write_tcp_frames(const std::string& dir) {
    // Frames have the form length:text, with the length counting the text alone, as in 16 for
    // /get_app_version. Two lengths do not fit their text: 3 before the four bytes of /MSG, and 05
    // before bad. The last stream needs its explicit size of 51, as a plain literal would end at
    // the first zero byte.
    const std::string streams[] = {
        std::string("\x05") + "32:/token=s3cret-token-of-the-tests,16:/get_app_version,",
        std::string("\x41") + "0:,5:/init,19:STOP_KSC_TCP_SERVER,",
        std::string("\x02") + "40:/script_update=3&print('a,b:c') -- 9:x,X,3:/MSG,",
        std::string("\x47") + "05:bad,",
        // Zero bytes inside a token and a message: both are bytes like any other.
        std::string("\x03") + std::string("32:/token=s3cret\0token-of-the-tests,11:/MSG=a\0b\0cd,", 51),
    };
    int n = 0;
    for (const std::string& s : streams)
        if (!write_file(dir + "/stream" + std::to_string(n++) + ".bin", Bytes(s.begin(), s.end())))
            return false;
    return true;
}

// The named files must already be in the source folder, so a name added here must also be one that
// write_images produces.
bool copy_dir_files(const std::string& from, const std::string& to, const std::vector<const char*>& names) {
    for (const char* n : names)
        if (!write_file(to + "/" + n, read_file(from + "/" + n))) return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds <dir>\n");
        return 2;
    }
    const std::string root = argv[1];
    const std::string memory = root + "/image_memory", file = root + "/image_file", exr = root + "/exr",
                      font = root + "/font", bmfont = root + "/bmfont", reply = root + "/gpudb_reply",
                      font_atlas = root + "/font_atlas", tcp_frames = root + "/tcp_frames";
    // The root comes first, because mkdir makes one level only. The model seeds make their own
    // folders.
    for (const std::string& d : {root, memory, file, exr, font, bmfont, reply, font_atlas, tcp_frames})
        if (!make_dir(d)) {
            fprintf(stderr, "fuzz_seeds: cannot make %s\n", d.c_str());
            return 1;
        }
    // The order matters: write_images must fill the memory folder before its files are copied.
    // Files written before a failure stay on disk.
    const bool ok = write_images(memory) &&
                    copy_dir_files(memory, file,
                                   {"rgba.png", "grey.png", "rgb.jpg", "grey.jpg", "rgb.bmp", "rgba.tga",
                                    "rgb.hdr", "tiny.gif", "tiny.ppm", "tiny.psd", "tiny.pic"}) &&
                    write_exr(exr) && write_file(font + "/tiny.ttf", tiny_font()) &&
                    write_file(font_atlas + "/tiny.ttf", tiny_font()) &&
                    write_file(font_atlas + "/tiny.bdf", bdf_font()) &&
                    write_file(bmfont + "/charset.fnt", bm_charset()) && write_replies(reply) &&
                    write_tcp_frames(tcp_frames) && kesfuzz::write_model_seeds(root);
    if (!ok) {
        fprintf(stderr, "fuzz_seeds: cannot write the seeds\n");
        return 1;
    }
    return 0;
}
