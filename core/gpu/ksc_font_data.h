// The font record that renderers read to draw bitmap-font text: face, size and the viewport the text
// is placed in. A plain record with public fields, owned by its font.
#pragma once

namespace ksc {

class FontData {
public:
    char face_name[128] = "Arial";
    int size = 14;
    int reserved0 = 0;
    int viewport_x = 0;
    int viewport_y = 0;
    int viewport_width = 0;
    int viewport_height = 0;
    int reserved1[4] = {0, 0, 0, 0};
    int renderer_font_id = 0;
};

} // namespace ksc
