/*
 * Enciphers and deciphers whole files with a key, dumps files as hexadecimal text, and parses
 * colours. Both cipher directions share cipher_file, which reads the input into memory, changes
 * the bytes in place and writes them out. The functions in ksl::api take keys as zero-terminated
 * texts and turn them into the pointer and length that the C calls expect. The zip key is the one
 * lasting state, and the ksc library keeps it.
 */
#include "api/utils/ksl_api_utils_cipher.h"

#include "ksl_utils.h"

#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// The dump has about three characters per byte and the writer takes a 32-bit length.
constexpr unsigned long long kDumpMaxInput = ksc::utils::FILE_CONTENT_MAX_SIZE / 3;

int cipher_file(const char* input, const char* output, unsigned char* key, uint32_t key_length,
                bool encipher) {
    // No key changes nothing: a copy written as the (de)ciphered file would pass for it.
    if (!key || key_length == 0) {
        // The key is tested before the paths, so the output may still be null here and needs the
        // substitute text.
        ksl::Utils::tracef_error("%s file - an empty key %s nothing: %s is not written",
                                 encipher ? "cypher" : "decypher", encipher ? "enciphers" : "deciphers",
                                 output ? output : "(no file)");
        return 0;
    }
    if (!input || !output) return 0;
    unsigned size = 0;
    unsigned char* bytes = ksc::utils::file_content_read(input, &size);
    if (!bytes) return 0;
    if (encipher)
        ksc::utils::cypher_buffer_xor_rot(bytes, size, key, key_length);
    else
        ksc::utils::decypher_buffer_xor_rot(bytes, size, key, key_length);
    // The result is kept in a variable because the bytes must be freed before returning, whether
    // or not the write worked.
    const bool written = ksc::utils::file_content_write(output, bytes, size, true);
    ksc::utils::file_content_free(bytes);
    return written ? 1 : 0;
}

// The cast drops const only because the C calls take a non-const key.
unsigned char* key_bytes(const char* key) {
    return reinterpret_cast<unsigned char*>(const_cast<char*>(key));
}

// A null text counts as length 0, which clears the zip key and makes the file calls refuse.
uint32_t key_length(const char* key) {
    return key ? static_cast<uint32_t>(strlen(key)) : 0;
}

} // namespace

int ksl_utils_zip_set_decypher_key(unsigned char* key, uint32_t length) {
    ksc::utils::zip_set_decypher_key(key, length);
    return 1;
}

int ksl_utils_cypher_file(const char* input, const char* output, unsigned char* key, uint32_t key_length) {
    return cipher_file(input, output, key, key_length, true);
}

int ksl_utils_decypher_file(const char* input, const char* output, unsigned char* key, uint32_t key_length) {
    return cipher_file(input, output, key, key_length, false);
}

int ksl_utils_convert_file_to_bin(const char* input, const char* output) {
    if (!input || !output) return 0;
    // An empty file reads as null with size 0; one that cannot be read leaves the size untouched.
    unsigned size = UINT_MAX;
    unsigned char* bytes = ksc::utils::file_content_read_capped(input, kDumpMaxInput, &size, false);
    // Null bytes with size 0 mean an empty file, which goes on and yields just "\n0 BYTES\n"; the
    // loop below then never touches the null pointer. Null with the preset size still in place is
    // a failed read.
    if (!bytes && size != 0) return 0;
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text = "\n" + std::to_string(size) + " BYTES\n";
    // Two digits per byte plus one line feed per 15 bytes: 30 bytes need 60 + 2 characters beyond
    // the heading. This spares the string repeated growth on large files.
    text.reserve(text.size() + size_t(size) * 2 + size / 15);
    for (unsigned i = 0; i < size; ++i) {
        // The high half comes first, so the byte 0xA7 becomes "A7".
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
        // Counting from i + 1 puts the line feed after the 15th byte, not before it; 16 bytes give
        // one full line and a single pair on the next.
        if ((i + 1) % 15 == 0) text += '\n';
    }
    ksc::utils::file_content_free(bytes);
    return ksc::utils::file_content_write(output, reinterpret_cast<unsigned char*>(text.data()),
                                          static_cast<unsigned>(text.size()), true)
               ? 1
               : 0;
}

int ksl_utils_hex_color_to_rgb(const char* text, float* rgb) {
    if (!text || !rgb) return 0;
    if (text[0] == '#') ++text;
    // Measured after the optional "#", and before anything is written, so a wrong length leaves
    // `rgb` alone.
    const size_t length = strlen(text);
    if (length == 6) {
        // Each pair is one channel from 0 to 255: "FF8000" gives 1.0, 128 / 255 (about 0.502) and
        // 0.0.
        for (int i = 0; i < 3; ++i)
            rgb[i] =
                float(16 * ksl::Utils::to_hex(text[2 * i]) + ksl::Utils::to_hex(text[2 * i + 1])) / 255.0f;
        return 1;
    }
    if (length == 3) {
        // Times 17 is the same as doubling the digit (16 * d + d), so "F80" equals "FF8800" and
        // its middle value is 136 / 255.
        for (int i = 0; i < 3; ++i)
            rgb[i] = float(ksl::Utils::to_hex(text[i]) * 17) / 255.0f;
        return 1;
    }
    return 0;
}

namespace ksl::api {

void utils_zip_set_decypher_key_text(const char* key) {
    ksl_utils_zip_set_decypher_key(key_bytes(key), key_length(key));
}

int utils_cypher_file_text(const char* input, const char* output, const char* key) {
    return ksl_utils_cypher_file(input, output, key_bytes(key), key_length(key));
}

int utils_decypher_file_text(const char* input, const char* output, const char* key) {
    return ksl_utils_decypher_file(input, output, key_bytes(key), key_length(key));
}

void utils_extract_filename_from_path(const char* path, char* name, char* dir) {
    // The sizes are fixed here, so `dir` must hold 2048 bytes and `name` 1024. The directory comes
    // first in this call, the reverse of the parameters above.
    ksc::ExtractFilenameFromPath(path, dir, 2048, name, 1024);
}

} // namespace ksl::api
