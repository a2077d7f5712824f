// The application-state calls kz_utils names besides kz_app: the title-bar text and the stop request.
// The application family defines them (scene/ksl_api_app.cpp), on its one record per process.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// The text the player shows in its window's title bar.
KSL_API_C int ksl_app_set_title_bar(const char* text);
// The title-bar text a script set; "" while there is none. A C caller gets null then, and a text
// valid only until the next set.
KSL_API_C const char* ksl_app_get_title_bar();

// Asks the player to end the demo: it closes the window after the frame (with the score line when a
// score was set).
KSL_API_C int ksl_app_set_stop_demo_state(bool state);

} // extern "C"
