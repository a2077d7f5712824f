// BMFont charsets (XML text) read by the bitmap font, from memory and from a file, then laid out.
#include "fuzz_target.h"
#include "text/ksc_font.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ksc::Font font;
    font.bm_load_charset_from_memory(text.c_str());
    font.bm_load_charset(kesfuzz::input_file(data, size));
    // Whatever the charset holds, laying a string out with it stays inside the font's records.
    font.bm_draw_text_2d(1.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, "Az \xC3\xA9~");
    return 0;
}
