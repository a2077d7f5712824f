// The loading progress bar of the current window, as kz_utils moves it and as the demo library's plug-in
// is handed it for its own loading steps. The utility family defines the calls
// (utils/ksl_api_utils_desktop.cpp).
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// The current window's bar: the percent kept within 0 to 100; a non-null caption replaces the
// caption (at most 255 characters). Nothing happens without a current window.
KSL_API_C void ksl_utils_progress_bar_set_params(float percent, const char* caption);
// Adds `delta` to the percent, then as above.
KSL_API_C void ksl_utils_progress_bar_inc(float delta, const char* caption);

} // extern "C"
