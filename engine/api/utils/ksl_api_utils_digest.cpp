/*
 * Computes digests and checksums for three kinds of input: a file, a buffer and a text. A macro
 * stamps out three entry points per algorithm, which pass through digest_file, digest_buffer or
 * digest_text to a run_ adapter that gives each implementation the same signature. FileBytes holds
 * a file's content while it is being digested, and crc_and_checksums serves the CRC entry points
 * in the same three forms. The incremental hash keeps its value in ksc::utils, so begin must come
 * before the process calls and end after them.
 */
#include "api/utils/ksl_api_utils_digest.h"

#include "api/ksl_api_frame.h"
#include "ksl_engine_services.h"

#include "base/ksc_utils_digest.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_sha.h"
#include "base/ksc_utils_zip.h"

#include <cstdio>
#include <cstring>

namespace {

using Digest = bool (*)(unsigned char* data, unsigned int len, unsigned char* digest, char* hex);

// The bytes of a demo file, from its archives first, then from disk; release() frees them the way
// they were obtained.
class FileBytes {
public:
    // Leaves data_ null when the name is missing or no source has any bytes; callers test for that
    // instead of an error code.
    FileBytes(const char* zip_name, const char* filename) {
        if (!filename || !*filename) return;
        if (ksl::CoreServices* core = ksl::api::core()) {
            unsigned n = 0;
            unsigned char* bytes = core->get_buffer_from_main_scene_zip_data(zip_name, filename, &n);
            if (bytes && n) {
                data_ = bytes;
                size_ = n;
                from_zip_ = true;
                return;
            }
            // An empty archive entry counts as not found. Its buffer is released here because
            // data_ does not record it, and the search goes on to the disk.
            if (bytes) core->free_zip_buffer(bytes);
        }
        unsigned n = 0;
        unsigned char* bytes = ksc::utils::file_content_read(filename, &n);
        if (bytes && n) {
            data_ = bytes;
            size_ = n;
        } else {
            ksc::utils::file_content_free(bytes);
        }
    }
    ~FileBytes() {
        if (!data_) return;
        if (from_zip_)
            ksc::utils::zip_free(data_);
        else
            ksc::utils::file_content_free(data_);
    }
    // A copy would hold the same pointer, and both destructors would release it.
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    unsigned char* data() const { return data_; }
    unsigned size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    unsigned size_ = 0;
    // Set together with data_; the destructor needs it to pick the release call that matches the
    // source.
    bool from_zip_ = false;
};

// The SHA implementations write both outputs or none; a null output gets a scratch buffer.
int digest_buffer(Digest digest, unsigned char* data, unsigned size, unsigned char* raw, char* hex) {
    // An empty buffer is refused, and so is a file that gave no bytes; only digest_text accepts
    // length 0.
    if (!data || size == 0) return 0;
    // Sized for the largest digest, SHA-512: 64 raw bytes, and 128 hex digits with a terminator.
    // The shorter digests fit as well.
    unsigned char scratch_raw[64];
    char scratch_hex[129];
    return digest(data, size, raw ? raw : scratch_raw, hex ? hex : scratch_hex) ? 1 : 0;
}

int digest_file(Digest digest, const char* zip_name, const char* filename, unsigned char* raw, char* hex) {
    // Must live until the digest is computed, since bytes.data() points into what it owns.
    FileBytes bytes(zip_name, filename);
    return digest_buffer(digest, bytes.data(), bytes.size(), raw, hex);
}

// The empty text has a digest too: the implementations are handed a valid pointer and length 0.
int digest_text(Digest digest, const char* text, unsigned char* raw, char* hex) {
    if (!text) return 0;
    unsigned char scratch_raw[64];
    char scratch_hex[129];
    unsigned char empty = 0;
    const size_t length = strlen(text);
    // The length is narrowed to 32 bits below. Without this test a text of 4 GiB plus 5 bytes
    // would be digested as its first 5 bytes.
    if (length > 0xFFFFFFFFu) return 0;
    unsigned char* data = length ? reinterpret_cast<unsigned char*>(const_cast<char*>(text)) : &empty;
    return digest(data, static_cast<unsigned>(length), raw ? raw : scratch_raw, hex ? hex : scratch_hex) ? 1
                                                                                                         : 0;
}

// Each step writes two digits and a terminator that the next step overwrites, so hex needs 2 *
// count + 1 bytes. The bytes 0x0a and 0xff become "0aff" in 5 bytes.
void to_hex(const unsigned char* raw, unsigned count, char* hex) {
    for (unsigned i = 0; i < count; ++i)
        snprintf(hex + 2 * i, 3, "%02x", raw[i]);
}

// The core's SHA-1 and MD5 reject an empty input; these compute every length.
bool run_sha1(unsigned char* data, unsigned int len, unsigned char* digest, char* hex) {
    sha1_v2::SHA1_CTX context;
    sha1_v2::SHA1Init(&context);
    sha1_v2::SHA1Update(&context, data, len);
    // The digest comes first and the context second here, the reverse of sha256::final below.
    sha1_v2::SHA1Final(digest, &context);
    to_hex(digest, 20, hex);
    return true;
}

bool run_sha256_v0(unsigned char* data, unsigned int len, unsigned char* digest, char* hex) {
    sha256::SHA256_CTX context;
    sha256::init(&context);
    sha256::update(&context, data, len);
    sha256::final(&context, digest);
    to_hex(digest, 32, hex);
    return true;
}

bool run_sha256_v2(unsigned char* data, unsigned int len, unsigned char* digest, char* hex) {
    sha256_v2::process(data, len, digest);
    to_hex(digest, 32, hex);
    return true;
}

bool run_sha256_v3(unsigned char* data, unsigned int len, unsigned char* digest, char* hex) {
    sha256_v3::process(data, len, digest);
    to_hex(digest, 32, hex);
    return true;
}

bool run_sha512_v3(unsigned char* data, unsigned int len, unsigned char* digest, char* hex) {
    sha512_v3::process(data, len, digest);
    to_hex(digest, 64, hex);
    return true;
}

bool run_md5(unsigned char* data, unsigned int len, unsigned char* digest, char* hex) {
    md5::md5_state_s state;
    md5::init(&state);
    // append takes an int length: feed large inputs in pieces.
    for (unsigned done = 0; done < len;) {
        // At most 1 GiB a piece, which fits an int. A length of 3 GiB goes in as three pieces;
        // done stops exactly at len, so it cannot wrap. With length 0 the loop is skipped and
        // finish still writes a digest.
        const unsigned piece = len - done > (1u << 30) ? (1u << 30) : len - done;
        md5::append(&state, data + done, static_cast<int>(piece));
        done += piece;
    }
    md5::finish(&state, digest);
    to_hex(digest, 16, hex);
    return true;
}

void crc_and_checksums(unsigned char* data, unsigned size, unsigned* crc, char* crc_hex, unsigned* byte_sum,
                       unsigned* fletcher16) {
    if (crc) {
        // Eight hex digits and a terminator. It is filled even when crc_hex is null, because the
        // CRC call is given a place for its text.
        char hex[9] = {};
        *crc = size ? ksc::utils::crc32_from_buffer(data, size, 0xFFFFFFFFu, hex) : 0;
        if (!size) snprintf(hex, sizeof(hex), "%08x", 0u);
        if (crc_hex) memcpy(crc_hex, hex, sizeof(hex));
    }
    if (byte_sum) {
        // Unsigned, so the sum wraps modulo 2^32 on large inputs.
        unsigned sum = 0;
        for (unsigned i = 0; i < size; ++i)
            sum += data[i];
        *byte_sum = sum;
    }
    if (fletcher16) {
        unsigned sum = 0, sum_of_sums = 0;
        for (unsigned i = 0; i < size; ++i) {
            // Reducing both sums at each step keeps them below 255, so they cannot overflow and
            // each fits one byte of the result. For "ab" (97, 98) sum goes 97, 195 and sum_of_sums
            // 97, 37, which gives 37 * 256 + 195 = 9667.
            sum = (sum + data[i]) % 255;
            sum_of_sums = (sum_of_sums + sum) % 255;
        }
        *fletcher16 = sum_of_sums * 256 + sum;
    }
}

} // namespace

// The definitions carry no linkage of their own: they take C linkage from the header, so a new
// suffix needs its three declarations there.
#define KSL_DIGEST_FAMILY(suffix, implementation)                                                            \
    int ksl_utils_calc_file_##suffix(const char* zip_name, const char* filename, unsigned char* digest,      \
                                     char* hex) {                                                            \
        return digest_file(implementation, zip_name, filename, digest, hex);                                 \
    }                                                                                                        \
    int ksl_utils_calc_buffer_##suffix(unsigned char* data, unsigned size, unsigned char* digest,            \
                                       char* hex) {                                                          \
        return digest_buffer(implementation, data, size, digest, hex);                                       \
    }                                                                                                        \
    int ksl_utils_calc_##suffix(const char* text, unsigned char* digest, char* hex) {                        \
        return digest_text(implementation, text, digest, hex);                                               \
    }

KSL_DIGEST_FAMILY(sha1, run_sha1)
KSL_DIGEST_FAMILY(sha256, run_sha256_v0)
KSL_DIGEST_FAMILY(sha256_v2, run_sha256_v2)
KSL_DIGEST_FAMILY(sha256_v3, run_sha256_v3)
KSL_DIGEST_FAMILY(sha512_v3, run_sha512_v3)
KSL_DIGEST_FAMILY(md5, run_md5)

#undef KSL_DIGEST_FAMILY

int ksl_utils_calc_file_crc32_and_checksum(const char* zip_name, const char* filename, unsigned* crc,
                                           char* crc_hex, unsigned* byte_sum, unsigned* fletcher16) {
    FileBytes bytes(zip_name, filename);
    // A missing file and an empty one both end here, whereas an empty text succeeds in the text
    // form below.
    if (!bytes.data()) return 0;
    crc_and_checksums(bytes.data(), bytes.size(), crc, crc_hex, byte_sum, fletcher16);
    return 1;
}

int ksl_utils_calc_buffer_crc32_and_checksum(unsigned char* data, unsigned size, unsigned* crc, char* crc_hex,
                                             unsigned* byte_sum, unsigned* fletcher16) {
    if (!data || size == 0) return 0;
    crc_and_checksums(data, size, crc, crc_hex, byte_sum, fletcher16);
    return 1;
}

int ksl_utils_calc_crc32_and_checksum(const char* text, unsigned* crc, char* crc_hex, unsigned* byte_sum,
                                      unsigned* fletcher16) {
    if (!text) return 0;
    const size_t length = strlen(text);
    if (length > 0xFFFFFFFFu) return 0;
    crc_and_checksums(reinterpret_cast<unsigned char*>(const_cast<char*>(text)),
                      static_cast<unsigned>(length), crc, crc_hex, byte_sum, fletcher16);
    return 1;
}

void ksl_utils_hash_begin() {
    ksc::utils::hash_begin();
}

void ksl_utils_hash_process_v1(const unsigned char* data, unsigned long long size) {
    // There is no return value, so null data is skipped and the running value stays as it was.
    if (data) ksc::utils::hash_process_v1(data, size);
}

void ksl_utils_hash_process_v2(const char* text) {
    if (text) ksc::utils::hash_process_v2(text);
}

unsigned long long ksl_utils_hash_end() {
    return ksc::utils::hash_end();
}
