// File cipher calls, hexadecimal dumps and colours, and path splitting of the scripting API.
// Failures are the results; only a refused empty key is also logged.
#pragma once

#include "api/ksl_api_frame.h"

#include <cstdint>

// 1; stores a copy of the key with which every later zip extraction is deciphered. A null key or
// a length of 0 clears it.
KSL_API_C int ksl_utils_zip_set_decypher_key(unsigned char* key, uint32_t length);
// The whole input enciphered (deciphered) with the key into the output, created or truncated: the
// writer's result, 1 or 0. 0 when the input is missing, unreadable or empty, and for a null key or a
// length of 0 (which would change nothing): then nothing is written and a line says why.
KSL_API_C int ksl_utils_cypher_file(const char* input, const char* output, unsigned char* key,
                                    uint32_t key_length);
KSL_API_C int ksl_utils_decypher_file(const char* input, const char* output, unsigned char* key,
                                      uint32_t key_length);
// A text dump of the input: "\n<size> BYTES\n", then each byte as two upper-case hex digits with a
// line feed after every 15th. 1 when written; 0 for a null path, an input that cannot be read or
// an output that cannot be written.
KSL_API_C int ksl_utils_convert_file_to_bin(const char* input, const char* output);
// "RRGGBB" or "RGB", with or without a leading "#", into three values of 0.0 to 1.0 (digits are not
// checked: other characters give values out of that range). 0 for a null argument or another length,
// `rgb` untouched.
KSL_API_C int ksl_utils_hex_color_to_rgb(const char* text, float* rgb);

namespace ksl::api {
// Keys that scripts give are texts: their length ends at the first zero byte.
void utils_zip_set_decypher_key_text(const char* key);
int utils_cypher_file_text(const char* input, const char* output, const char* key);
int utils_decypher_file_text(const char* input, const char* output, const char* key);
// The path split at its last "/" or "\": the file name (at most 1023 characters) and the directory
// with its separator (at most 2047); both empty for a path without separator or a null path.
void utils_extract_filename_from_path(const char* path, char* name, char* dir);
} // namespace ksl::api
