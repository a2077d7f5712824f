// Window calls of the scripting API: background colour, size, focus, the signal queue, the window
// timer and the keyboard of an engine window. Window id 0 is the current window. Unless said
// otherwise each returns 1, or 0 (storing nothing) when the engine core or the window is missing.
#pragma once

int ksl_window_has_focus(int window_id, int* focused); // focused is required
int KSL_C_Window_SetBgColor(int window_id, float r, float g, float b, float a);
int ksl_window_set_alpha(int window_id, float alpha); // no effect: always 0
// The render window's reset; 0 also for a window without a render window.
int ksl_window_update_size(int window_id, int width, int height);
// Each output is optional.
int KSL_C_Window_GetSize(int window_id, int* width, int* height);
// Not settled for native windows: they store nothing and answer 0.
int ksl_window_get_screen_size(int window_id, int* width, int* height);
int ksl_window_set_position(int window_id, int x, int y);
int ksl_window_get_position(int window_id, int* x, int* y);

// Signal 0 is never queued (and still answers 1); an empty queue reads as 0.
int ksl_window3d_post_signal(int window_id, int signal);
int ksl_window3d_peek_signal(int window_id, int* signal);
int ksl_window3d_get_signal(int window_id, int* signal);

int ksl_window3d_timer_reset(int window_id);
int ksl_window3d_timer_get_milliseconds(int window_id, float* ms);
int ksl_window3d_timer_get_seconds(int window_id, float* s);

int ksl_window3d_keyboard_update_buffer(int window_id); // no effect: always 0
int ksl_window3d_keyboard_clear_buffer(int window_id);
// `key` is an engine key code; the raw form takes the X key symbol's state slot. `down` is optional.
int ksl_window3d_keyboard_is_key_down(int window_id, int key, int* down);
int ksl_window3d_keyboard_is_key_down_raw(int window_id, int raw, int* down);
int ksl_window3d_keyboard_set_key_state(int window_id, int key, char state);
int ksl_window3d_keyboard_set_virtual_key_state(int window_id, int symbol, char state);
// 0 when unmapped or without a window.
int ksl_window3d_keyboard_convert_vk_to_kc(int window_id, int symbol);
int ksl_window3d_keyboard_convert_kc_to_vk(int window_id, int key);
