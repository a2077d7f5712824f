// Input calls of the scripting API: the current window's mouse and keyboard state as the host's
// events left it, the frame's wheel delta, the joystick records, and the two calls that act on the
// window's X display (cursor visibility, pointer warp). Unless said otherwise each returns 1, or 0
// (storing nothing) without an engine core or a current window.
#pragma once

#include "api/ksl_api_frame.h"

// ---- Mouse ----
// The mouse pointer's position in the window, in pixels from its top-left corner (y grows downwards),
// as the last events left it.
KSL_API_C int KSL_C_Input_GetMousePos(int* x, int* y);
// The same as mouse_get_position: the pointer's position in the window, in pixels from its top-left
// corner (y grows downwards).
KSL_API_C int ksl_input_mouse_get_position(int* x, int* y);
// The pointer's last movement delta, in pixels, as the host's events left it.
KSL_API_C int ksl_input_mouse_get_position_delta(int* dx, int* dy);
// Sets the pointer's movement delta back to 0, 0.
KSL_API_C int ksl_input_mouse_reset_position_delta();
// The wheel delta scripts see during this frame.
KSL_API_C int KSL_C_Input_GetMouseWheelDelta(int* delta);
// Changes nothing: the frame's wheel delta is cleared when the frame ends.
KSL_API_C int KSL_C_Input_ResetMouseWheelDelta();
// 1 while that mouse button is down this frame, else 0; button 1 is the left button, 2 the right (any
// other answers 0).
KSL_API_C int KSL_C_Input_GetMouseButtonState(int button, int* down);
// Stores `show` as the window's cursor-visible flag; 0 hides the cursor over the window, any other
// value shows the standard arrow. 0 (the flag stored) for a window without an X display or window.
KSL_API_C int KSL_C_Input_MouseShowCursor(int show);
// Moves the pointer to (x, y) in pixels from the window's top-left corner (y grows downwards); 0
// without an X display or window.
KSL_API_C int ksl_input_mouse_set_position(int x, int y);
// The pointer is never locked here: it does nothing and answers 0.
KSL_API_C int ksl_input_mouse_lock_position_to_screen_center(int lock);

// ---- Keyboard of the current window; `key` is an engine key code ----
KSL_API_C int ksl_input_keyboard_is_key_down(int key, int* down);
KSL_API_C int ksl_input_keyboard_clear_key_buffer();

// ---- Joysticks: no device is opened, so only the records the host feeds are read ----
// The number of joysticks this build supports: always 0.
KSL_API_C int ksl_input_joystick_get_num();
// No device is opened: it does nothing and answers 0.
KSL_API_C int ksl_input_joystick_initialize(int joystick);
// No device is opened: it does nothing and answers 0.
KSL_API_C int ksl_input_joystick_terminate(int joystick);
// No device is opened: it does nothing and answers 0.
KSL_API_C int ksl_input_joystick_is_plugged(int joystick);
// The status of joystick 0 or 1 as the host fed it; -1 for any other joystick.
KSL_API_C int ksl_input_joystick_get_status(int joystick, int* status);
// The state of button 0 to 3 of joystick 0 or 1 as the host fed it; -1 for any other joystick or
// button.
KSL_API_C int ksl_input_joystick_get_button_state(int joystick, int button, int* state);
// The x, y and z axes of joystick 0 or 1 as the host fed them; 0, 0, 0 for any other joystick.
KSL_API_C int ksl_input_joystick_get_position(int joystick, float* xyz);
// No device is opened: it does nothing and answers 0.
KSL_API_C int ksl_input_dxi_joystick_init(int joystick);
// No device is opened: it does nothing and answers 0.
KSL_API_C int ksl_input_dxi_joystick_terminate(int joystick);
// No device is opened: it does nothing and answers 0.
KSL_API_C int ksl_input_dxi_joystick_poll(int joystick);
