// Downloads and the version check of the scripting API. Downloads go through the core's transfer
// library, loaded at run time: http and https URLs only, the TLS peer and host verified, 5 seconds
// at most. The version check is a plain HTTP/1.1 GET over TCP that logs nothing.
#pragma once

#include "api/ksl_api_frame.h"

#include <string>

// 1 when the server's 2xx answer announces "[major.minor.patch.build]" in its body and that
// version is above `current` (4 ints), 0 when it is not; -1 on any failure: a missing text, port 0,
// a text holding a line break or a request longer than 511 bytes, an unresolvable host, no
// connection within `timeout_s` seconds, a failed send, no answer within the same time (at least a
// second), an answer that is not 2xx, or an announcement that is not four non-negative numbers in
// brackets. The components read are written to `latest` (4 ints), also when they are fewer than
// four. `wait_ms` is slept after the request is sent. `flag` has no effect.
KSL_API_C int ksl_utils_check_for_new_version_func_v2(const char* host, unsigned short port, const char* path,
                                                      const char* user_agent, int* current, int* latest,
                                                      unsigned wait_ms, int timeout_s, bool flag);
KSL_API_C int ksl_utils_check_for_new_version_func(const char* host, unsigned short port, const char* path,
                                                   const char* user_agent, int* current, int* latest,
                                                   unsigned wait_ms, int timeout_s);

// Each takes the directory of the transfer library first: null or empty names the application
// directory's "dylibs/" (recorded only; the library is found by the system's search).
// The body into the file (created or replaced); 1, or 0 on failure.
KSL_API_C int ksl_utils_curl_download_file(const char* lib_dir, const char* url, const char* filename);
// The body into a new buffer, filed with the engine core's byte buffers (when there is a core) so
// the buffer calls read it; `size` when not null, the buffer when `data` is not null and the body
// not empty. 1, or 0.
KSL_API_C int ksl_utils_curl_download_file_in_memory(const char* lib_dir, const char* url,
                                                     unsigned char** data, unsigned* size);
// Releases a buffer of the in-memory download. 0 for null, and, while there is an engine core, for
// a pointer it does not hold.
KSL_API_C int ksl_utils_curl_free_memory(unsigned char* data);
// Headers only: the remote file's time (seconds since 1970), its ctime text (into 128 bytes) and
// the content length, each where reported and its pointer not null. 1 when both were reported.
KSL_API_C int ksl_utils_curl_get_file_time_and_size(const char* lib_dir, const char* url, double* time,
                                                    char* date_text, long* size);
// The first max_len bytes of the body into `buffer` (not terminated) and the full size; 1, or 0.
KSL_API_C int ksl_utils_curl_get_data(const char* lib_dir, const char* url, char* buffer, unsigned max_len,
                                      unsigned* size);

namespace ksl {
namespace api {

// As scripts see them: the buffer as a pointer; the size first, then the time and the text.
int utils_curl_free_buffer(void* data);
int utils_curl_get_file_time_and_size(const char* lib_dir, const char* url, long* size, double* time,
                                      char* date_text);
// The first max_len bytes of the body into `text`, without a buffer of max_len bytes made first.
int utils_curl_get_data_text(const char* lib_dir, const char* url, unsigned max_len, std::string* text);

} // namespace api
} // namespace ksl
