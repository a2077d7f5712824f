// Widgets of the immediate-mode UI and the index-keyed plot-line and combo-box registries. Texts are
// shown literally; a caller's format text is only used when it is a single number conversion.
#pragma once

#include "base/ksc_vec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ksc {

class TextureData;

// A float array drawn as lines or a histogram.
struct imgui_plotline_s {
    std::string label;
    float* values = nullptr;
    uint32_t size = 0;
};

// Items shown by a combo box or a list box, with the user's selection.
struct imgui_combo_box_s {
    std::string label;
    std::vector<std::string> items;
    char** item_copies = nullptr; // 128-byte copies of the items
    int copy_count = 0;
    int selection = -1;
};

namespace imgui {

// Text.
void text(const char* text);
void text_wrapped(const char* text);
void text_rgba(const char* text, float r, float g, float b, float a);
void text_unformatted(const char* begin, const char* end);
void set_tooltip(const char* text);
int url(const char* text, const char* url, const char* tooltip);
void underline(const vec4& color);
void underline(const float* color);
const char* clipboard_get_text();
void clipboard_set_text(const char* text);

// Buttons and toggles.
int button(const char* label, float width, float height);
int button_arrow(const char* id, int direction);
int checkbox(const char* label, bool state);
int radio_button(const char* label, bool active);
int selectable(const char* label, bool selected, int flags, const float* size);
void progress_bar(float fraction, int width, int height, const char* overlay);

// Sliders and inputs.
int slider_1i(const char* label, int value, int minimum, int maximum, int flags);
float slider_1f(const char* label, float value, float minimum, float maximum, float power,
                const char* format);
int slider_2f(const char* label, float* out, const float* in, float minimum, float maximum, float power,
              const char* format);
int slider_3f(const char* label, float* out, const float* in, float minimum, float maximum, float power,
              const char* format);
int slider_4f(const char* label, float* out, const float* in, float minimum, float maximum, float power,
              const char* format);
float vslider_1f(const char* label, float width, float height, float value, float minimum, float maximum,
                 int flags);
int vslider_1i(const char* label, float width, float height, int value, int minimum, int maximum, int flags);
int input_text256(const char* label, char* buffer, int flags, int* changed);
int input_text(const char* label, unsigned int buffer_size, char* buffer, int flags, int* changed);
int input_text_multiline(const char* label, char* buffer, unsigned int buffer_size, float width, float height,
                         int flags, int* changed);
int input_1f(const char* label, float* values, int flags, const char* format);
int input_2f(const char* label, float* values, int flags, const char* format);
int input_3f(const char* label, float* values, int flags, const char* format);
int input_4f(const char* label, float* values, int flags, const char* format);
int color_edit_4f(const char* label, float* out, const float* in, int flags);
int color_picker_4f(const char* label, float* out, const float* in, int flags);

// Trees, headers and tabs.
int tree_node(const char* label);
int tree_node_leaf(const char* label, int flags);
void tree_pop();
int collapsing_header(const char* label, int flags);
int tab_bar_begin(const char* id);
int tab_bar_begin_v2(const char* id, int flags);
void tab_bar_end();
int tab_item_begin(const char* label, const bool* open, int flags);
void tab_item_end();
void tab_item_set_closed(const char* label);

// Menus and popups.
int menu_begin_main_bar();
void menu_end_main_bar();
int menu_begin_bar();
void menu_end_bar();
int menu_begin(const char* label, bool enabled);
void menu_end();
int menu_item(const char* label, const char* shortcut, bool selected, bool enabled);
void popup_open(const char* id);
int popup_begin(const char* id);
int popup_begin_context(const char* id);
void popup_end();

// Images of textures.
void image(TextureData* texture, float width, float height);
int image_button(TextureData* texture, float width, float height, int frame_padding);

// Item and mouse queries.
int is_item_hovered();
int is_any_item_hovered();
int is_item_clicked(int mouse_button);
int is_mouse_clicked(int mouse_button);

// Plot lines: index, -1 when refused (no label, or a size of 0 or above IMGUI_PLOTLINE_MAX_VALUES).
constexpr unsigned int IMGUI_PLOTLINE_MAX_VALUES = 1u << 20;
int plotline_create(const char* label, unsigned int size);
void plotline_set_value1f(int index, unsigned int value_index, float value);
void plotline_set_value1fv(int index, unsigned int count, unsigned int first, const float* source);
float plotline_get_value1f(int index, unsigned int value_index);
void plotline_draw_v2(int index, int type, const char* overlay, int count, int values_offset, float scale_min,
                      float scale_max, float width, float height);
void plotline_draw(int index, int type, const char* overlay, int values_offset, float scale_min,
                   float scale_max, float width, float height);

// Combo boxes and list boxes.
int combo_box_create(const char* label);
int combo_box_add_item(unsigned int index, const char* text);
int combo_box_draw(unsigned int index, int initial_selection, int popup_height_in_items);
int list_box_draw_v2(unsigned int index, int initial_selection, int height_in_items);
int list_box_draw(unsigned int index, int initial_selection);
int list_box_begin(unsigned int index, float width, float height);
void list_box_end();

} // namespace imgui
} // namespace ksc
