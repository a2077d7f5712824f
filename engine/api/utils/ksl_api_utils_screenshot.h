// Screenshot calls of the scripting API: the colour buffer of a window (or a rectangle of it) saved
// by an image codec of the texture manager, at once or on the image-saving thread. 1 on success; 0
// for a null file name, without an engine core or for a window that does not exist.
#pragma once

#include "api/ksl_api_frame.h"

// The whole buffer as "jpg" with "quality_80", current codec then fallback. A name that is not
// absolute is taken in the demo's directory.
KSL_API_C int ksl_do_screenshot(int window_id, const char* filename, bool absolute);
// The forms below take the name as it is and refuse an empty one.
KSL_API_C int ksl_do_screenshot_v2(int window_id, const char* filename, bool flip);
KSL_API_C int ksl_do_screenshot_v3(int window_id, const char* filename, int x, int y, int width, int height,
                                   bool flip);
KSL_API_C int ksl_do_screenshot_v4(int window_id, const char* filename, int x, int y, int width, int height,
                                   bool flip, const char* format, const char* options);
// Through the named codec only; the flip applies only to "stb".
KSL_API_C int ksl_do_screenshot_v5(int window_id, const char* codec, const char* filename, int x, int y,
                                   int width, int height, bool flip, const char* format, const char* options);
// Read at once, saved on the image-saving thread (started on first use).
KSL_API_C int ksl_do_screenshot_v6(int window_id, const char* codec, const char* filename, int x, int y,
                                   int width, int height, bool flip, const char* format, const char* options);
KSL_API_C int ksl_screenshot_stop_image_saving_thread(int window_id);
// Images the thread wrote since the last reset, and images still queued; each through a non-null
// pointer. Always 1.
KSL_API_C int ksl_screenshot_threaded_get_stats(unsigned* saved, unsigned* queued);
KSL_API_C int ksl_screenshot_reset_num_image_saved_counter();
