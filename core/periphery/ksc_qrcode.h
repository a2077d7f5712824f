// QR codes: reading the first code of a grey buffer or a texture's pixels, and drawing a text as a
// code into a texture's main image.
#pragma once

namespace ksc {

class TextureData;

// Name of a decoded code's data type: 1 "NUMERIC", 2 "ALPHA", 4 "BYTE", 8 "KANJI", else "unknown".
const char* _data_type_str(int data_type);

// Stateless: every call makes and frees its own decoder or encoder buffers, so calls on different
// buffers and textures may run in parallel.
//
// A scan returns 1 when it ran, whether or not a code was found; its outputs (each optional) are
// written only when the first code found decodes. Corners are 8 ints, the x and y of the code's four
// corners from its top-left corner clockwise, in image pixels. The decoder does not report the
// version, error-correction level, mask or data type: the log shows them as version 0, level '?',
// mask -1 and data type 0 ("unknown").
class qrcode {
public:
    // A payload buffer of this size holds every payload the decoder returns, with its NUL.
    static constexpr int MAX_PAYLOAD_SIZE = 8896;

    // Version text of the recognition library.
    static const char* get_version();

    // Scans width x height bytes, rows one after another. The payload buffer must hold
    // MAX_PAYLOAD_SIZE bytes; the payload is copied whole with a NUL after it and length gets its
    // byte count. 0 for null pixels, a size that is not positive or a decoder that cannot be made.
    static int scan_v1(unsigned char* grey, int width, int height, int* length, char* payload, int* corners);

    // Turns the texture's pixels (formats 1, 2, 3 and 11, rows in the texture's own order) grey,
    // then white where the grey exceeds threshold and black elsewhere, and scans that. On entry a
    // length above 0 is the payload buffer's size in bytes, otherwise the buffer holds
    // MAX_PAYLOAD_SIZE; the payload is cut to leave room for the NUL that always follows it, and the
    // count of bytes copied (NUL not counted) is written back. 0 for null data, any other format,
    // missing or short 8-bit pixels, or a decoder that cannot be made.
    static int scan_v2(TextureData* data, int threshold, int* length, char* payload, int* corners);

    // Encodes text at error-correction level 0 low, 1 medium, 2 quartile or 3 high (raised where the
    // chosen version allows), versions 1 to 40, automatic mask. The main image becomes one byte per
    // module (format 11) with a 6-module quiet zone: 255 light, 0 dark, row 0 the code's top; the
    // texture becomes 2D. False, with the texture unchanged, for a null text or data, another level,
    // a text too long for version 40 or an image that cannot be made.
    static bool gen_v1(const char* text, TextureData* data, int ecc_level);
};

} // namespace ksc
