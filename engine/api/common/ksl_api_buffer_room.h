// Whether bytes lie inside one of the byte buffers the engine core records for the scripts: the
// families that hand a script's buffer on (the database's blobs, the UI's memory editors) hold it to
// its room.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// 1 when the `bytes` bytes at data + offset lie inside one recorded buffer.
KSL_API_C int ksl_utils_buffer_check(const void* data, unsigned long long offset, unsigned long long bytes);
// 1 when `address` lies inside a recorded buffer (or at its end); `room` receives the bytes left.
KSL_API_C int ksl_utils_buffer_room(const void* address, unsigned long long* room);

} // extern "C"
