// Window calls of the scripting API: background colour, size, focus, the signal queue, the window
// timer and the keyboard of an engine window. Window id 0 is the current window. Unless said
// otherwise each returns 1, or 0 (storing nothing) when the engine core or the window is missing.
#pragma once

#include "api/ksl_api_export.h"

KSL_API_C int ksl_window_has_focus(int window_id, int* focused); // focused is required
KSL_API_C int KSL_C_Window_SetBgColor(int window_id, float r, float g, float b, float a);
KSL_API_C int ksl_window_set_alpha(int window_id, float alpha); // no effect: always 0
// The render window's reset; 0 also for a window without a render window.
KSL_API_C int ksl_window_update_size(int window_id, int width, int height);
// Each output is optional.
KSL_API_C int KSL_C_Window_GetSize(int window_id, int* width, int* height);
// Not settled for native windows: they store nothing and answer 0.
KSL_API_C int ksl_window_get_screen_size(int window_id, int* width, int* height);
KSL_API_C int ksl_window_set_position(int window_id, int x, int y);
KSL_API_C int ksl_window_get_position(int window_id, int* x, int* y);

// Signal 0 is never queued (and still answers 1); an empty queue reads as 0.
KSL_API_C int ksl_window3d_post_signal(int window_id, int signal);
KSL_API_C int ksl_window3d_peek_signal(int window_id, int* signal);
KSL_API_C int ksl_window3d_get_signal(int window_id, int* signal);

KSL_API_C int ksl_window3d_timer_reset(int window_id);
KSL_API_C int ksl_window3d_timer_get_milliseconds(int window_id, float* ms);
KSL_API_C int ksl_window3d_timer_get_seconds(int window_id, float* s);

KSL_API_C int ksl_window3d_keyboard_update_buffer(int window_id); // no effect: always 0
KSL_API_C int ksl_window3d_keyboard_clear_buffer(int window_id);
// `key` is an engine key code; the raw form takes the X key symbol's state slot. `down` is optional.
KSL_API_C int ksl_window3d_keyboard_is_key_down(int window_id, int key, int* down);
KSL_API_C int ksl_window3d_keyboard_is_key_down_raw(int window_id, int raw, int* down);
KSL_API_C int ksl_window3d_keyboard_set_key_state(int window_id, int key, char state);
KSL_API_C int ksl_window3d_keyboard_set_virtual_key_state(int window_id, int symbol, char state);
// 0 when unmapped or without a window.
KSL_API_C int ksl_window3d_keyboard_convert_vk_to_kc(int window_id, int symbol);
KSL_API_C int ksl_window3d_keyboard_convert_kc_to_vk(int window_id, int key);
