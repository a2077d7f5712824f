// Font calls of the scripting API: TrueType font nodes (loaded from a file, the demo's archive, a
// database blob, a buffer or one of the built-in fonts) and the string batch that BMFont and
// TrueType fonts share. Every call takes a window id first (0: the current window) and finds the
// font by its node id there (a node of another kind counts as missing); unless said otherwise each
// returns 1, or 0 when the window, the font or a required pointer is missing.
#pragma once

#include "api/common/ksl_api_font_calls.h"
#include "api/ksl_api_frame.h"

#include <cwchar>

// ---- Loading: each makes a new font node in the window and answers its id ----
// A source that fails its check makes nothing; a bake that fails takes its node away again.

// Loads a TrueType file (the path as given: not below the demo directory, nor from its archive) and
// bakes num_chars glyphs from code first_char, at pixel_height, into a width x height glyph bitmap;
// answers the new font's id. 0, with one line, on a thread without a GL context
// (a script thread without a worker window).
KSL_API_C int ksl_utils_stbtt_font_load(int window_id, int* id, const char* path, float pixel_height,
                                        unsigned width, unsigned height, unsigned first_char,
                                        unsigned num_chars);
// Loads the font file `entry` of the zip archive `zip_name` ("::zip::": the demo's archive; an empty
// name loads nothing) into a new font node; it bakes codes 32 to 287 whatever `first_char` and
// `num_chars` say, as the SQLite-blob and buffer loads do.
KSL_API_C int ksl_utils_stbtt_font_load_from_zip(int window_id, int* id, const char* zip_name,
                                                 const char* entry, float pixel_height, unsigned width,
                                                 unsigned height, unsigned first_char, unsigned num_chars);
// Loads a TrueType font from a blob column of the row a database has stepped to and bakes codes 32 to
// 287; answers the new font's id, 0 when the column holds no blob.
KSL_API_C int ksl_utils_stbtt_font_load_from_sqlite3_blob(int window_id, int* id, int database, int column,
                                                          float pixel_height, unsigned width, unsigned height,
                                                          unsigned first_char, unsigned num_chars);
KSL_API_C int ksl_utils_stbtt_font_load_from_buffer(int window_id, int* id, const unsigned char* data,
                                                    unsigned size, float pixel_height, unsigned width,
                                                    unsigned height, unsigned first_char, unsigned num_chars);
// Loads one of the fonts built into the player and bakes codes 32 to 287; answers the new font's id.
// Keys, exactly: roboto_bold, roboto_medium, roboto_medium_italic, technott, hacked, top_secret,
// timeless_bold, vcr_osd_mono1. 0, with one line, on a thread without a GL context (a script thread
// without a worker window).
KSL_API_C int ksl_utils_stbtt_font_load_built_in(int window_id, int* id, const char* key, float pixel_height,
                                                 unsigned width, unsigned height);

// ---- The glyph texture: the bitmap of a load is uploaded once ----
// Uploads the baked glyph bitmap as the font's texture on texture unit `texture_unit`; 0 once the
// bitmap has gone (uploaded already, or put into an array layer).
KSL_API_C int ksl_utils_stbtt_font_build_texture(int window_id, int font, unsigned texture_unit);
// Copies the baked glyph bitmap into layer `layer` of a 2D-array texture of the window; 0 unless the
// texture has the bitmap's size and one 8-bit channel.
KSL_API_C int ksl_utils_stbtt_font_update_texture_2d_array_layer(int window_id, int font, int texture,
                                                                 unsigned layer);
// Answers the id of the font's glyph texture; it gets a texture node of the window the first time, so
// texture calls take its id.
KSL_API_C int ksl_utils_stbtt_font_get_texture(int window_id, int font, int* texture_id);

// ---- Strings, widths and drawing ----
KSL_API_C int ksl_utils_stbtt_font_draw_text_2d(int window_id, int font, int x, int y, float r, float g,
                                                float b, float a, const char* text);
KSL_API_C int ksl_utils_stbtt_font_draw_wtext_2d(int window_id, int font, int x, int y, float r, float g,
                                                 float b, float a, const wchar_t* text);
// Continues after the string queued before it.
KSL_API_C int ksl_utils_stbtt_font_draw_text_2d_v2(int window_id, int font, float r, float g, float b,
                                                   float a, const char* text);
KSL_API_C int ksl_utils_stbtt_font_draw_wtext_2d_v2(int window_id, int font, float r, float g, float b,
                                                    float a, const wchar_t* text);
// Empties the font's string batch, so that the next frame's strings start afresh.
KSL_API_C int ksl_utils_stbtt_font_draw_reset(int window_id, int font);
// Answers the width in pixels the text takes in this font: the sum of its bytes' glyph advances, each
// byte one code from 0 to 255 (a letter of two UTF-8 bytes counts, and draws, as two glyphs).
KSL_API_C int ksl_utils_stbttf_get_string_width(int window_id, int font, const char* text, unsigned* width);
KSL_API_C int ksl_utils_stbttf_get_string_width_w(int window_id, int font, const wchar_t* text,
                                                  unsigned* width);
// Builds the vertex buffer of the queued strings' glyphs; call it before render. Mode 1 writes through
// mapped GPU memory.
KSL_API_C int ksl_utils_stbtt_font_update(int window_id, int font, int mode);
// Draws the glyphs built by update with the font's texture on unit 0 and the program in use.
KSL_API_C int ksl_utils_stbtt_font_render(int window_id, int font);
// Records whether the font's strings change every frame (flag not 0); kept, nothing reads it here.
KSL_API_C int ksl_utils_stbttf_set_dynamic_state(int window_id, int font, int flag);
// Records whether updates should write through mapped GPU memory (flag not 0); kept, update's mode
// decides.
KSL_API_C int ksl_utils_font_map_gpu_memory_for_update(int window_id, int font, int flag);
// Frees what the font holds (textures, meshes, glyphs); the node stays.
KSL_API_C int ksl_utils_stbtt_font_kill(int window_id, int font);
