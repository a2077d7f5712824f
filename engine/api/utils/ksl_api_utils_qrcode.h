// QR codes of the scripting API: reading the first code of a texture and drawing a text as a code
// into a new texture, both in engine window 0.
#pragma once

#include "api/ksl_api_frame.h"

// Reads the texture's pixels (formats 1, 2, 3 and 11) grey, white above `threshold`. On entry a
// `length` above 0 is the payload buffer's size; the payload is copied with a zero after it and its
// byte count written back. 1 whether or not a code was found (the outputs are written only when
// one was); 0 for an unknown texture, another format, pixels no longer in memory or a null buffer.
KSL_API_C int ksl_utils_qr_code_scan(int texture_id, int threshold, int* length, char* payload, int* corners);
// A new texture of one byte per module with a 6-module quiet zone, uploaded without mipmaps; its id
// through `texture_id`. 0, with no node left behind, for a null text, a level outside 0 to 3 or a text
// too long for a code. 0, with one line, on a thread without a GL context (a script thread without a
// worker window).
KSL_API_C int ksl_utils_qr_code_gen(const char* text, int* texture_id, int ecc_level);

namespace ksl {
namespace api {

// The scan as scripts see it: the payload into QR_SCAN_CAPACITY bytes, whose size is handed over as
// the length; length and corners stay as they were when no code is found.
constexpr int QR_SCAN_CAPACITY = 10240;
int utils_qr_code_scan(int texture_id, int threshold, char* payload, int* length, int* corners);

} // namespace api
} // namespace ksl
