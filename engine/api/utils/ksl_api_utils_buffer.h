// Byte buffers of the scripting API: zero-filled memory, a whole file or a zip entry, recorded by
// the engine core until killed; bytes, 32-bit integers, floats, texts and lines at byte offsets, in
// the machine's byte order and without alignment. 1 on success, 0 on failure.
//
// The access calls trust their caller to stay inside the buffer (they are given no size);
// ksl_utils_buffer_check (common/ksl_api_buffer_room.h) tells whether a range lies inside a recorded
// buffer.
#pragma once

#include "api/common/ksl_api_buffer_room.h"
#include "api/ksl_api_export.h"

extern "C" {

// Zero-filled; null for size 0 or without an engine core.
KSL_API_C unsigned char* ksl_utils_buffer_create(unsigned size);
// The whole file; `size` (when given) receives its length, 0 on failure. Null for a missing or
// empty file.
KSL_API_C unsigned char* ksl_utils_file_buffer_create(const char* path, unsigned* size);
// An entry of the named archive or of the demo's ("" or "::zip::"); null when a name or `size` is
// null or the entry is missing or empty.
KSL_API_C unsigned char* ksl_utils_zip_buffer_create(const char* zip_name, const char* file_name,
                                                     unsigned* size);
// Frees the recorded buffer as its kind says; a pointer no record holds is left alone. 0 for null.
KSL_API_C int ksl_utils_buffer_kill(unsigned char* data);
KSL_API_C int ksl_utils_file_buffer_kill(unsigned char* data);
KSL_API_C int ksl_utils_zip_buffer_kill(unsigned char* data);
KSL_API_C int ksl_utils_buffer_to_file(unsigned char* data, unsigned size, const char* path);
KSL_API_C int ksl_utils_zip_to_file(const char* zip_name, const char* file_name, const char* output_path);

KSL_API_C int ksl_utils_buffer_copy(unsigned char* src, unsigned src_offset, unsigned char* dst,
                                    unsigned dst_offset, unsigned size);
KSL_API_C int ksl_utils_buffer_read_byte(unsigned char* data, unsigned offset, unsigned char* value);
KSL_API_C int ksl_utils_buffer_write_byte(unsigned char* data, unsigned offset, unsigned char value);
KSL_API_C int ksl_utils_buffer_read_u32(unsigned char* data, unsigned offset, unsigned* value);
KSL_API_C int ksl_utils_buffer_write_u32(unsigned char* data, unsigned offset, unsigned value);
KSL_API_C int ksl_utils_buffer_read_1f(unsigned char* data, unsigned offset, float* values);
KSL_API_C int ksl_utils_buffer_read_2f(unsigned char* data, unsigned offset, float* values);
KSL_API_C int ksl_utils_buffer_read_3f(unsigned char* data, unsigned offset, float* values);
KSL_API_C int ksl_utils_buffer_read_4f(unsigned char* data, unsigned offset, float* values);
KSL_API_C int ksl_utils_buffer_write_1f(unsigned char* data, unsigned offset, float value);
KSL_API_C int ksl_utils_buffer_write_2f(unsigned char* data, unsigned offset, float* values);
KSL_API_C int ksl_utils_buffer_write_3f(unsigned char* data, unsigned offset, float* values);
KSL_API_C int ksl_utils_buffer_write_4f(unsigned char* data, unsigned offset, float* values);
// At most max_count bytes of the text, no terminator; `written` (not null) receives the count.
KSL_API_C int ksl_utils_buffer_write_string(unsigned char* data, unsigned offset, const char* text,
                                            unsigned max_count, unsigned* written);
// With `text`: at most max_count bytes of the zero-terminated text at data + offset, no terminator;
// without: the text's full length. `count` must not be null.
KSL_API_C int ksl_utils_buffer_read_string(unsigned char* data, unsigned offset, char* text,
                                           unsigned max_count, unsigned* count);
// The line from `position` up to the next line feed or the end: its byte count + 1, and its bytes
// without the line feed and without a terminator. 0 when `position` is not below `size`.
KSL_API_C int ksl_utils_buffer_read_line_len(unsigned char* data, unsigned size, unsigned position,
                                             unsigned* length);
KSL_API_C int ksl_utils_buffer_read_line(unsigned char* data, unsigned size, unsigned position, char* line);

} // extern "C"
