// The font calls kz_utils names besides kz_font: the string batch both modules draw with, the simple
// bitmap font, BMFont fonts and the axis tripods. The font family defines them (ui/ksl_api_font.cpp),
// on its font nodes; the rules of ui/ksl_api_font.h hold.
#pragma once

#include "api/ksl_api_frame.h"

// ---- The string batch of BMFont and TrueType fonts ----
KSL_API_C int ksl_utils_bm_font_draw_text_2d(int window_id, int font, int x, int y, float r, float g, float b,
                                             float a, const char* text);
KSL_API_C int ksl_utils_bm_font_draw_text_3d(int window_id, int font, float x, float y, float z, float r,
                                             float g, float b, float a, const char* text);
KSL_API_C int ksl_utils_bm_font_draw_reset(int window_id, int font);
// Sets the scale the font's glyphs are drawn at (1: their baked size).
KSL_API_C int ksl_utils_bm_font_set_scale(int window_id, int font, float scale);
// Answers how many strings the font's batch holds now.
KSL_API_C int ksl_utils_bm_font_get_num_strings(int window_id, int font, unsigned* count);
// Answers how many characters string `index` of the batch has (0 past the last string).
KSL_API_C int ksl_utils_bm_font_get_string_num_chars(int window_id, int font, unsigned index,
                                                     unsigned* count);
// Moves character c of string s of the batch by x, y, z (w is added to the vertices' w) at the next
// update; an index past the batch is ignored.
KSL_API_C int ksl_utils_bm_font_set_string_char_position_offset(int window_id, int font, unsigned s,
                                                                unsigned c, float x, float y, float z,
                                                                float w);
// Scales character c of string s of the batch by x across and y up at the next update; an index past
// the batch is ignored.
KSL_API_C int ksl_utils_bm_font_set_string_char_scale(int window_id, int font, unsigned s, unsigned c,
                                                      float x, float y, float z, float w);
// Multiplies the colour of character c of string s of the batch by r, g, b, a; an index past the
// batch is ignored.
KSL_API_C int ksl_utils_bm_font_set_string_char_color(int window_id, int font, unsigned s, unsigned c,
                                                      float r, float g, float b, float a);

// ---- The simple bitmap font: the renderer's built-in characters, drawn at once ----
// The name and size are not used. The viewport becomes the window's.
KSL_API_C int KSL_C_Utils_BitmapFontCreate(int window_id, int* id, const char* name, int size);
KSL_API_C int KSL_C_Utils_BitmapFontSetViewportInfo(int window_id, int font, int x, int y, int width,
                                                    int height);
// Drawn with GPU programs switched off; the active program is restored afterwards.
KSL_API_C int KSL_C_Utils_BitmapFontRender(int window_id, int font, int x, int y, float r, float g, float b,
                                           float a, const char* text, unsigned length);
KSL_API_C int ksl_utils_bitmap_font_render_3d(int window_id, int font, float x, float y, float z, float r,
                                              float g, float b, float a, const char* text, unsigned length);
// The pointer forms: each handle is used only when it is a live font, renderer or render window.
KSL_API_C int KSL_C_Utils_GetFontPtr(int font, void** out);
KSL_API_C int KSL_C_Utils_BitmapFontSetViewportInfo_ptr(void* font, int x, int y, int width, int height);
KSL_API_C int KSL_C_Utils_BitmapFontRender_Ptr(void* font, void* renderer, void* render_window, int x, int y,
                                               float r, float g, float b, float a, const char* text,
                                               unsigned length);
KSL_API_C int ksl_utils_bitmap_font_render_3d_ptr(void* renderer, void* font, float x, float y, float z,
                                                  float r, float g, float b, float a, const char* text,
                                                  unsigned length);

// ---- BMFont fonts: a charset file and its image ----
// The charset at directory + file (after the demo directory unless absolute); 0, and no node left,
// when it cannot be read or names no image.
KSL_API_C int ksl_utils_bm_font_create(int window_id, int* id, const char* file, const char* directory,
                                       bool absolute);
// No data library is opened on this platform: always 0.
KSL_API_C int ksl_utils_bm_font_create_from_dynlib(int window_id, const char* library, bool absolute,
                                                   const char* font_name, int* id);
KSL_API_C int ksl_utils_bm_font_get_charset_texture(int window_id, int font, int* texture_id);
KSL_API_C int ksl_utils_bm_font_update(int window_id, int font, int mode);
KSL_API_C int ksl_utils_bm_font_render(int window_id, int font);

// ---- Axis tripods of a window: 0 without engine core, window or node ----
KSL_API_C int ksl_utils_tripod_visualizer_camera_render(int window_id, int camera, int x, int y, int width,
                                                        int height);
KSL_API_C int ksl_utils_tripod_visualizer_camera_scale(int window_id, float scale);
KSL_API_C int ksl_utils_tripod_visualizer_object_render(int window_id, int object);
KSL_API_C int ksl_utils_tripod_visualizer_object_scale(int window_id, float scale);
