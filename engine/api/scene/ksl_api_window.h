// Window calls of the scripting API: background colour, size, focus, the signal queue, the window
// timer and the keyboard of an engine window. Window id 0 is the current window. Unless said
// otherwise each returns 1, or 0 (storing nothing) when the engine core or the window is missing.
#pragma once

#include "api/ksl_api_export.h"

// 1 when the window has the keyboard focus, else 0.
KSL_API_C int ksl_window_has_focus(int window_id, int* focused);
// The colour the window is cleared to at each frame.
KSL_API_C int KSL_C_Window_SetBgColor(int window_id, float r, float g, float b, float a);
// A window's alpha is not settled: it does nothing and answers 0.
KSL_API_C int ksl_window_set_alpha(int window_id, float alpha);
// Resizes the window's drawing surface to width x height pixels; 0 also for a window without one.
KSL_API_C int ksl_window_update_size(int window_id, int width, int height);
// The window's width and height in pixels.
KSL_API_C int KSL_C_Window_GetSize(int window_id, int* width, int* height);
// Not settled for native windows: they store nothing and answer 0.
KSL_API_C int ksl_window_get_screen_size(int window_id, int* width, int* height);
// Moving a native window is not settled: it does nothing and answers 0.
KSL_API_C int ksl_window_set_position(int window_id, int x, int y);
// Not settled for native windows: answers 0, 0.
KSL_API_C int ksl_window_get_position(int window_id, int* x, int* y);

// Adds the signal to the window's queue; signal 0 is never queued (and still answers 1).
KSL_API_C int ksl_window3d_post_signal(int window_id, int signal);
// The oldest signal of the window's queue, left in it; 0 when the queue is empty.
KSL_API_C int ksl_window3d_peek_signal(int window_id, int* signal);
// Takes the oldest signal off the window's queue; 0 when the queue is empty.
KSL_API_C int ksl_window3d_get_signal(int window_id, int* signal);

// Restarts the window's timer from zero.
KSL_API_C int ksl_window3d_timer_reset(int window_id);
// The time on the window's timer since its start or last reset, in milliseconds.
KSL_API_C int ksl_window3d_timer_get_milliseconds(int window_id, float* ms);
// The time on the window's timer since its start or last reset, in seconds.
KSL_API_C int ksl_window3d_timer_get_seconds(int window_id, float* s);

// The keyboard has no buffer of its own to update: it does nothing and answers 0.
KSL_API_C int ksl_window3d_keyboard_update_buffer(int window_id);
// Forgets every key the window holds as down.
KSL_API_C int ksl_window3d_keyboard_clear_buffer(int window_id);
// 1 while the key of that engine key code is down, else 0.
KSL_API_C int ksl_window3d_keyboard_is_key_down(int window_id, int key, int* down);
// 1 while the key of that X key symbol's state slot is down, else 0.
KSL_API_C int ksl_window3d_keyboard_is_key_down_raw(int window_id, int raw, int* down);
KSL_API_C int ksl_window3d_keyboard_set_key_state(int window_id, int key, char state);
KSL_API_C int ksl_window3d_keyboard_set_virtual_key_state(int window_id, int symbol, char state);
// 0 when unmapped or without a window.
KSL_API_C int ksl_window3d_keyboard_convert_vk_to_kc(int window_id, int symbol);
KSL_API_C int ksl_window3d_keyboard_convert_kc_to_vk(int window_id, int key);
