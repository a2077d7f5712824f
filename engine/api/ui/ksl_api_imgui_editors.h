// The UI calls of the scripting API over the colour text editors, the memory editors and the file
// browser: each forwards to the UI layer's operation of the same name (ids of editors are the UI
// layer's); the creators store the new id through their required `id` and answer 1.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Colour text editors ----
KSL_API_C int ksl_imgui_color_text_editor_create(int* id);
KSL_API_C int ksl_imgui_color_text_editor_kill(int id);
KSL_API_C void ksl_imgui_color_text_editor_render(int id, const char* title, float width, float height,
                                                  bool border);
// Texts stay valid until the next call of the same kind on that editor; null for a missing id.
KSL_API_C const char* ksl_imgui_color_text_editor_get_text(int id);
KSL_API_C int ksl_imgui_color_text_editor_set_text(int id, const char* text);
KSL_API_C int ksl_imgui_color_text_editor_set_language(int id, const char* name);
KSL_API_C int ksl_imgui_color_text_editor_set_palette(int id, const char* name);
KSL_API_C int ksl_imgui_color_text_editor_set_property_bool(int id, const char* name, bool value);
KSL_API_C int ksl_imgui_color_text_editor_set_property_int(int id, const char* name, int value);
KSL_API_C const char* ksl_imgui_color_text_editor_get_selected_text(int id);
KSL_API_C const char* ksl_imgui_color_text_editor_get_current_line_text(int id);
KSL_API_C int ksl_imgui_color_text_editor_get_total_lines(int id);
// Answers the editor's cursor position: its column and its line.
KSL_API_C void ksl_imgui_color_text_editor_get_cursor_position(int id, int* position);
KSL_API_C void ksl_imgui_color_text_editor_palette_set_color(int id, const char* name, const float* rgba);
KSL_API_C void ksl_imgui_color_text_editor_palette_get_color(int id, const char* name, float* rgba);
KSL_API_C void ksl_imgui_color_text_editor_copy_paste_cut(int id, const char* command);
KSL_API_C void ksl_imgui_color_text_editor_selection(int id, const char* command);
KSL_API_C bool ksl_imgui_color_text_editor_is_text_changed(int id);

// ---- Memory editors ----
// Makes a memory editor of `size` bytes and answers its id; 0 when the size is refused.
KSL_API_C int ksl_imgui_memory_editor_create(unsigned int size, int* id);
KSL_API_C int ksl_imgui_memory_editor_kill(int id);
KSL_API_C int ksl_imgui_memory_editor_resize(int id, unsigned int size);
KSL_API_C int ksl_imgui_memory_editor_set_data(int id, const unsigned char* source, unsigned int length);
KSL_API_C void ksl_imgui_memory_editor_set_data_1u8(int id, unsigned int position, unsigned char value);
KSL_API_C int ksl_imgui_memory_editor_draw_window(int id, const char* title);
KSL_API_C int ksl_imgui_memory_editor_draw_contents(int id);
// Loads the CPU image of a texture of the current window into the memory editor: its 8-bit pixels,
// else its float pixels.
KSL_API_C int ksl_imgui_memory_editor_set_data_from_texture(int editor, int texture_id);
// Loads a file's bytes into the memory editor.
KSL_API_C int ksl_imgui_memory_editor_read_data_from_file(int editor, const char* path);
// Saves the memory editor's bytes to a file; 0 for an editor without bytes.
KSL_API_C int ksl_imgui_memory_editor_write_data_to_file(int editor, const char* path);
// `size` bytes of `data` into the editor (growing it), and up to `size` bytes of the editor into
// `data`; the caller's block holds `size` bytes.
KSL_API_C int ksl_imgui_memory_editor_read_data_from_buffer(int editor, unsigned char* data,
                                                            unsigned int size);
KSL_API_C int ksl_imgui_memory_editor_write_data_to_buffer(int editor, unsigned char* data,
                                                           unsigned int size);

// ---- File browser ----
KSL_API_C void ksl_imgui_file_browser_init(int flags);
KSL_API_C void ksl_imgui_file_browser_set_title(const char* title);
KSL_API_C void ksl_imgui_file_browser_set_current_directory(const char* path);
KSL_API_C void ksl_imgui_file_browser_clear_type_filters();
KSL_API_C void ksl_imgui_file_browser_add_type_filter(const char* text);
KSL_API_C void ksl_imgui_file_browser_open();
KSL_API_C void ksl_imgui_file_browser_close();
KSL_API_C void ksl_imgui_file_browser_display(int width, int height);
KSL_API_C bool ksl_imgui_file_browser_has_selected();
// Answers the path the user chose in the file browser, once; "" when there is none.
KSL_API_C const char* ksl_imgui_file_browser_get_selected();
