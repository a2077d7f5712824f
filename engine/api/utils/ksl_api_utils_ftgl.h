// The FreeType text calls of the utility module, through the optional "FreeTypeGL" plug-in: font
// textures, text objects (font nodes of the current window whose core font the plug-in fills),
// staged text rendering and the plug-in's own demo. Everything works on the current window: its
// renderer is passed, and text objects and GPU programs are found there (an id it does not hold
// reaches the plug-in as null). The loading, text-object creation and demo start acquire the plug-in,
// the rest only peek; while it is absent every call answers 0 with nothing written.
#pragma once

#include "api/ksl_api_frame.h"

#include <cstdint>

// 1 when the plug-in gave a font texture id of 1 or more; the id it gave is written to `id` (when
// not null) either way.
KSL_API_C int ksl_utils_ftgl_font_load(int* id, const char* path, float size, uint32_t a, uint32_t b, int c,
                                       float d);
KSL_API_C int ksl_utils_ftgl_font_kill(int font_texture);
KSL_API_C int ksl_utils_ftgl_font_killall();
// A new font node in the current window handed to the plug-in with the font texture and the text;
// its id is written to `id`. A font texture id of 0 writes 0 and fails before anything else.
KSL_API_C int ksl_utils_ftgl_text2d_init(int* id, int font_texture, const char* text);
KSL_API_C int ksl_utils_ftgl_text2d_cleanup(int text_object);
// 0 for a null text.
KSL_API_C int ksl_utils_ftgl_text2d_add(int text_object, float v0, float v1, float v2, float v3, float v4,
                                        float v5, const char* text);
KSL_API_C int ksl_utils_ftgl_text3d_add(int text_object, float v0, float v1, float v2, float v3, float v4,
                                        float v5, float v6, const char* text);
KSL_API_C int ksl_utils_ftgl_text2d_render(int text_object);
KSL_API_C int ksl_utils_ftgl_text2d_clear(int text_object);
// Staged rendering: set-up with a GPU program, one draw per text object, then finish.
KSL_API_C int ksl_utils_ftgl_text2d_render_setup(int gpu_program);
KSL_API_C int ksl_utils_ftgl_text2d_render_draw(int text_object, int gpu_program);
KSL_API_C int ksl_utils_ftgl_text2d_render_finish();
// 0 also without an engine core.
KSL_API_C int ksl_utils_ftgl_demo_start(const char* text);
KSL_API_C int ksl_utils_ftgl_demo_stop();
KSL_API_C int ksl_utils_ftgl_demo_render();
