// User dynamic libraries: native code a demo brings, loaded by a script from inside the demo
// directory and driven through up to six entry points it may export (the user-library ABI):
//   int ksl_dylib_start(const KSL_DyLibStartData* data, int a, int b, const char* message, void* reserved)
//   int ksl_dylib_stop(const char* message, void* reserved)
//   int ksl_dylib_frame(float value, const char* message, void* reserved)
//   int ksl_dylib_resize(int a, int b, const char* message, void* reserved)
//   int ksl_dylib_set_message(const char* message)
//   const char* ksl_dylib_get_message(void)
// Texts may be null; reserved is always null. The engine calls an entry only when a script asks and
// hands its result back unchanged; it never unloads a library or calls stop by itself.
#pragma once

#include "api/ksl_api_frame.h"

// What ksl_dylib_start receives, valid only during the call: the X11 display and window of the
// script's window, and the address of its GLX context handle.
struct KSL_DyLibStartData {
    void* display;
    unsigned long window;
    void* context;
};

// 1 when the library was opened (whatever it exports) and its id written; 0 for a null path, no
// engine core or window, user libraries switched off, a name out of the demo directory, or a file
// the loader refuses. Each load logs the library's canonical path and which entries it has.
KSL_API_C int ksl_utils_dylib_load(int window_id, const char* path, int* id);
// 1 when the id was found and the library closed; no entry is called.
KSL_API_C int ksl_utils_dylib_unload(int window_id, int id);
// Each: 1 when the id was found; ret (may be null) receives the entry's result, 0 without the entry.
KSL_API_C int ksl_utils_dylib_start(int window_id, int id, int a, int b, const char* message, int* ret);
KSL_API_C int ksl_utils_dylib_stop(int window_id, int id, const char* message, int* ret);
KSL_API_C int ksl_utils_dylib_frame(int window_id, int id, float value, const char* message, int* ret);
KSL_API_C int ksl_utils_dylib_resize(int window_id, int id, int a, int b, const char* message, int* ret);
KSL_API_C int ksl_utils_dylib_set_message(int window_id, int id, const char* message, int* ret);
// The library's text, to be copied at once; null when the id is unknown or there is no such entry.
KSL_API_C const char* ksl_utils_dylib_get_message(int window_id, int id);
