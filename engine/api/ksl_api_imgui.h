// UI calls of the scripting API that the main program makes too: the key and character input its X
// event loop hands over (from any thread: they only fill the UI's locked queues) and the end of the
// UI when the main window stops rendering.
#pragma once

#include "ksl_api_frame.h"

KSL_API_C void ksl_imgui_set_key(unsigned int code, int state);
KSL_API_C void ksl_imgui_add_input_char(unsigned int c);
// Ends the UI with the window's renderer, or with none when the id names no window; always 1.
KSL_API_C int ksl_imgui_terminate(int window_id);
