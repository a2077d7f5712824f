// Digests and checksums of the scripting API: SHA-1, SHA-256 (three implementations with equal
// results), SHA-512, MD5, CRC-32, the byte sum and Fletcher-16 of a demo file, a memory buffer or a
// text, and the process-wide incremental hash. 1 on success, 0 on failure.
//
// A file's bytes come from the first source that has a non-empty entry: the named archive (a memory
// zip, then a zip file; not for "" or "::zip::"), the demo's archive in memory, the demo's zip file,
// then the file on disk.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// digest: 20, 32, 64 or 16 raw bytes; hex: 41, 65, 129 or 33 bytes. Either may be null.
KSL_API_C int ksl_utils_calc_file_sha1(const char* zip_name, const char* filename, unsigned char* digest,
                                       char* hex);
KSL_API_C int ksl_utils_calc_buffer_sha1(unsigned char* data, unsigned size, unsigned char* digest,
                                         char* hex);
KSL_API_C int ksl_utils_calc_sha1(const char* text, unsigned char* digest, char* hex);
KSL_API_C int ksl_utils_calc_file_sha256(const char* zip_name, const char* filename, unsigned char* digest,
                                         char* hex);
KSL_API_C int ksl_utils_calc_buffer_sha256(unsigned char* data, unsigned size, unsigned char* digest,
                                           char* hex);
KSL_API_C int ksl_utils_calc_sha256(const char* text, unsigned char* digest, char* hex);
KSL_API_C int ksl_utils_calc_file_sha256_v2(const char* zip_name, const char* filename, unsigned char* digest,
                                            char* hex);
KSL_API_C int ksl_utils_calc_buffer_sha256_v2(unsigned char* data, unsigned size, unsigned char* digest,
                                              char* hex);
KSL_API_C int ksl_utils_calc_sha256_v2(const char* text, unsigned char* digest, char* hex);
KSL_API_C int ksl_utils_calc_file_sha256_v3(const char* zip_name, const char* filename, unsigned char* digest,
                                            char* hex);
KSL_API_C int ksl_utils_calc_buffer_sha256_v3(unsigned char* data, unsigned size, unsigned char* digest,
                                              char* hex);
KSL_API_C int ksl_utils_calc_sha256_v3(const char* text, unsigned char* digest, char* hex);
KSL_API_C int ksl_utils_calc_file_sha512_v3(const char* zip_name, const char* filename, unsigned char* digest,
                                            char* hex);
KSL_API_C int ksl_utils_calc_buffer_sha512_v3(unsigned char* data, unsigned size, unsigned char* digest,
                                              char* hex);
KSL_API_C int ksl_utils_calc_sha512_v3(const char* text, unsigned char* digest, char* hex);
KSL_API_C int ksl_utils_calc_file_md5(const char* zip_name, const char* filename, unsigned char* digest,
                                      char* hex);
KSL_API_C int ksl_utils_calc_buffer_md5(unsigned char* data, unsigned size, unsigned char* digest, char* hex);
KSL_API_C int ksl_utils_calc_md5(const char* text, unsigned char* digest, char* hex);

// Only the outputs given are computed; crc_hex (9 bytes) only together with crc. An empty text
// succeeds with zeros and "00000000".
KSL_API_C int ksl_utils_calc_file_crc32_and_checksum(const char* zip_name, const char* filename,
                                                     unsigned* crc, char* crc_hex, unsigned* byte_sum,
                                                     unsigned* fletcher16);
KSL_API_C int ksl_utils_calc_buffer_crc32_and_checksum(unsigned char* data, unsigned size, unsigned* crc,
                                                       char* crc_hex, unsigned* byte_sum,
                                                       unsigned* fletcher16);
KSL_API_C int ksl_utils_calc_crc32_and_checksum(const char* text, unsigned* crc, char* crc_hex,
                                                unsigned* byte_sum, unsigned* fletcher16);

// The process-wide 64-bit value: begin sets it to 0; the core's fold steps leave it as it is.
KSL_API_C void ksl_utils_hash_begin();
KSL_API_C void ksl_utils_hash_process_v1(const unsigned char* data, unsigned long long size);
KSL_API_C void ksl_utils_hash_process_v2(const char* text);
KSL_API_C unsigned long long ksl_utils_hash_end();

} // extern "C"
