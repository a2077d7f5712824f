// Input calls of the scripting API: the current window's mouse and keyboard state as the host's
// events left it, the frame's wheel delta, the joystick records, and the two calls that act on the
// window's X display (cursor visibility, pointer warp). Unless said otherwise each returns 1, or 0
// (storing nothing) without an engine core or a current window.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Mouse ----
// Each output is optional.
KSL_API_C int KSL_C_Input_GetMousePos(int* x, int* y);
KSL_API_C int ksl_input_mouse_get_position(int* x, int* y);
// Both outputs are required.
KSL_API_C int ksl_input_mouse_get_position_delta(int* dx, int* dy);
KSL_API_C int ksl_input_mouse_reset_position_delta();
// The wheel delta scripts see during this frame; the output is required.
KSL_API_C int KSL_C_Input_GetMouseWheelDelta(int* delta);
// Changes nothing: the frame's wheel delta is cleared when the frame ends.
KSL_API_C int KSL_C_Input_ResetMouseWheelDelta();
// Button 1 is the left button, 2 the right; any other button stores nothing (and still answers 1).
// 0 for a null `down`.
KSL_API_C int KSL_C_Input_GetMouseButtonState(int button, int* down);
// Stores `show` as the window's cursor-visible flag; 0 hides the cursor over the window, any other
// value shows the standard arrow. 0 (the flag stored) for a window without an X display or window.
KSL_API_C int KSL_C_Input_MouseShowCursor(int show);
// Moves the pointer to (x, y) in the window's coordinates; 0 without an X display or window.
KSL_API_C int ksl_input_mouse_set_position(int x, int y);
KSL_API_C int ksl_input_mouse_lock_position_to_screen_center(int lock); // no effect: always 0

// ---- Keyboard of the current window; `key` is an engine key code, `down` optional ----
KSL_API_C int ksl_input_keyboard_is_key_down(int key, int* down);
KSL_API_C int ksl_input_keyboard_clear_key_buffer();

// ---- Joysticks: no device is opened, so only the records the host feeds are read ----
KSL_API_C int ksl_input_joystick_get_num();                // always 0
KSL_API_C int ksl_input_joystick_initialize(int joystick); // no effect: always 0
KSL_API_C int ksl_input_joystick_terminate(int joystick);  // no effect: always 0
KSL_API_C int ksl_input_joystick_is_plugged(int joystick); // no effect: always 0
// Joysticks 0 and 1 only (buttons 0 to 3): 0 for any other, storing nothing.
KSL_API_C int ksl_input_joystick_get_status(int joystick, int* status);
KSL_API_C int ksl_input_joystick_get_button_state(int joystick, int button, int* state);
// x, y and z into xyz[0..2].
KSL_API_C int ksl_input_joystick_get_position(int joystick, float* xyz);
KSL_API_C int ksl_input_dxi_joystick_init(int joystick);      // no effect: always 0
KSL_API_C int ksl_input_dxi_joystick_terminate(int joystick); // no effect: always 0
KSL_API_C int ksl_input_dxi_joystick_poll(int joystick);      // no effect: always 0
