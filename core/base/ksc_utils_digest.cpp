/*
 * Computes CRC-32 and MD5 digests of buffers and files, optionally as lowercase hex text. The CRC
 * side looks up each byte in a shared 256-entry table that the first call builds. The MD5 side
 * keeps its progress in a caller's state: init comes first, then append as often as needed, then
 * finish, whose padding ends the stream. append gathers bytes into 64-byte blocks for md5_process.
 * The file functions load the whole file, pass it to the buffer functions and free it.
 */
#include "base/ksc_utils_digest.h"

#include "base/ksc_utils_file.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

const char kHexDigits[] = "0123456789abcdef";

// High nibble first, so 0x3F becomes "3f"; hex needs room for 2 * count + 1 characters, 33 for an
// MD5 digest.
void bytes_to_hex(const unsigned char* bytes, unsigned count, char* hex) {
    for (unsigned i = 0; i < count; ++i) {
        hex[2 * i] = kHexDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kHexDigits[bytes[i] & 0x0F];
    }
    hex[2 * count] = '\0';
}

std::once_flag g_crc_table_once;

} // namespace

namespace ksc {

std::uint32_t crc32_table[256];
std::uint32_t g_init_CRC32_Table = 0;

// Mirrors the lowest `bits` bits, so reflection(1, 8) is 0x80; higher bits of the value are
// dropped.
unsigned int reflection(unsigned int value, char bits) {
    unsigned int result = 0;
    for (int i = 1; i <= bits && i <= 32; ++i) {
        if (value & 1u) result |= 1u << (bits - i);
        value >>= 1;
    }
    return result;
}

void init_CRC32_Table() {
    // Once only: threads asking for their first CRC together must all see the finished table.
    std::call_once(g_crc_table_once, [] {
        const std::uint32_t polynomial = 0x04C11DB7u;
        for (unsigned n = 0; n < 256; ++n) {
            // The polynomial is in its high-bit-first form, so the index is mirrored before the
            // eight shifts and the result after them. The entries then suit the right-shifting
            // loops below, which consume the low byte first.
            std::uint32_t v = reflection(n, 8) << 24;
            for (int bit = 0; bit < 8; ++bit)
                v = (v << 1) ^ ((v & 0x80000000u) ? polynomial : 0u);
            crc32_table[n] = reflection(v, 32);
        }
        g_init_CRC32_Table = 1;
    });
}

// `start` is the raw register and the result its complement: begin with 0xFFFFFFFF for the
// standard CRC-32, and pass the complement of an earlier result to carry on with more data.
unsigned int get_CRC32(unsigned char* data, int length, unsigned int start) {
    init_CRC32_Table();
    std::uint32_t crc = start;
    for (int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc32_table[(crc ^ data[i]) & 0xFFu];
    return ~crc;
}

unsigned int calc_crc32_from_buffer(unsigned char* data, unsigned int length, unsigned int start, char* hex) {
    init_CRC32_Table();
    // Null data counts as empty input; with a start of 0xFFFFFFFF the result is then 0.
    if (!data) length = 0;
    std::uint32_t crc = start;
    for (unsigned int i = 0; i < length; ++i)
        crc = (crc >> 8) ^ crc32_table[(crc ^ data[i]) & 0xFFu];
    crc = ~crc;
    // Eight digits with leading zeros plus the terminator: hex must hold 9 bytes.
    if (hex) snprintf(hex, 9, "%08x", crc);
    return crc;
}

unsigned int calc_crc32_from_str(const char* text, char* hex) {
    const char* s = text ? text : "";
    return calc_crc32_from_buffer(reinterpret_cast<unsigned char*>(const_cast<char*>(s)),
                                  static_cast<unsigned int>(strlen(s)), 0xFFFFFFFFu, hex);
}

unsigned int calc_crc32_from_file(char* path, char* hex) {
    unsigned int size = 0;
    unsigned char* data = utils::file_content_read(path, &size);
    // hex stays unwritten here, and 0 is also the CRC of empty input, so the return value alone
    // does not identify a failed read.
    if (!data) return 0;
    unsigned int crc = calc_crc32_from_buffer(data, size, 0xFFFFFFFFu, hex);
    utils::file_content_free(data);
    return crc;
}

} // namespace ksc

namespace md5 {

namespace {

const std::uint32_t kInit[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

// T[i] = floor(2^32 * |sin(i + 1)|).
const std::uint32_t kT[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

const unsigned kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must be 1 to 31, since shifting by 32 is undefined; kShift stays within 4 to 23.
inline std::uint32_t rotl(std::uint32_t x, unsigned n) {
    return (x << n) | (x >> (32 - n));
}

} // namespace

void init(md5_state_s* state) {
    state->count[0] = state->count[1] = 0;
    memcpy(state->abcd, kInit, sizeof(kInit));
    memset(state->buf, 0, sizeof(state->buf));
}

void md5_process(md5_state_s* state, const unsigned char* block) {
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[4 * i]) | std::uint32_t(block[4 * i + 1]) << 8 |
               std::uint32_t(block[4 * i + 2]) << 16 | std::uint32_t(block[4 * i + 3]) << 24;

    std::uint32_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];
    for (int i = 0; i < 64; ++i) {
        int round = i / 16;
        std::uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            // Each round visits all 16 words in its own order; here i = 16, 17, 18 pick words 1,
            // 6, 11.
            k = (5 * i + 1) & 15;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) & 15;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) & 15;
            break;
        }
        std::uint32_t next = b + rotl(a + f + kT[i] + x[k], kShift[round][i & 3]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Added rather than assigned: this chains the block onto the state left by the blocks before
    // it.
    state->abcd[0] += a;
    state->abcd[1] += b;
    state->abcd[2] += c;
    state->abcd[3] += d;
}

void append(md5_state_s* state, const unsigned char* data, int length) {
    if (length <= 0) return;
    unsigned n = static_cast<unsigned>(length);
    // Bytes waiting in buf, derived from the bit count, so count and buffer must change together.
    // With 10 waiting, 100 more complete a block with 54 and leave 46 in buf.
    unsigned used = (state->count[0] >> 3) & 63u;

    // 64-bit bit count in two words: carry into the high word.
    std::uint32_t bits_low = n << 3;
    state->count[1] += n >> 29;
    state->count[0] += bits_low;
    if (state->count[0] < bits_low) ++state->count[1];

    if (used) {
        unsigned take = 64 - used;
        if (take > n) take = n;
        memcpy(state->buf + used, data, take);
        data += take;
        n -= take;
        // The block is still incomplete and must not be processed yet; its bytes wait in buf.
        if (used + take < 64) return;
        md5_process(state, state->buf);
    }
    for (; n >= 64; data += 64, n -= 64)
        md5_process(state, data);
    if (n) memcpy(state->buf, data, n);
}

void finish(md5_state_s* state, unsigned char digest[16]) {
    unsigned char length[8];
    for (int i = 0; i < 8; ++i)
        length[i] = static_cast<unsigned char>(state->count[i >> 2] >> ((i & 3) * 8));
    static const unsigned char pad[64] = {0x80};
    unsigned used = (state->count[0] >> 3) & 63u;
    // Pad to 56 bytes modulo 64, then the length (which append must not count).
    append(state, pad, static_cast<int>(((55 - used) & 63u) + 1));
    // These 8 bytes complete the last block, so append processes it and abcd is final. Padding
    // takes 1 to 64 bytes: 1 when 55 are used, 64 when 56 are, which spills into another block.
    append(state, length, 8);
    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<unsigned char>(state->abcd[i >> 2] >> ((i & 3) * 8));
}

void get_from_memory(unsigned char* data, unsigned int length, unsigned char* digest, char* hex) {
    md5_state_s state;
    init(&state);
    // append takes an int: feed larger buffers in chunks so every byte counts.
    while (length > 0) {
        // The chunk limit is a multiple of 64, so a full chunk leaves nothing waiting in buf.
        unsigned chunk = length > 0x40000000u ? 0x40000000u : length;
        append(&state, data, static_cast<int>(chunk));
        data += chunk;
        length -= chunk;
    }
    unsigned char raw[16];
    finish(&state, raw);
    if (digest) memcpy(digest, raw, sizeof(raw));
    if (hex) bytes_to_hex(raw, sizeof(raw), hex);
}

void get_from_file(char* path, unsigned char* digest, char* hex) {
    unsigned int size = 0;
    unsigned char* data = ksc::utils::file_content_read(path, &size);
    // digest and hex keep their earlier contents when the read fails.
    if (!data) return;
    get_from_memory(data, size, digest, hex);
    ksc::utils::file_content_free(data);
}

} // namespace md5
