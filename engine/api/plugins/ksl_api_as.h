// The artifact scanner family: scans what a window renders into a render target and counts the
// artifacts found, through the optional "ArtifactScanner" plug-in. Only create acquires (loading the
// plug-in); the other calls peek, and act only for the id create gave (the plug-in's own id) and a
// window that is there: 0 otherwise, with nothing called.
#pragma once

#include "api/ksl_api_frame.h"
#include "api/common/ksl_api_plugins.h"

// 0 when the plug-in cannot be had; else 1 with its id stored through id (when not null).
KSL_API_C int ksl_as_create(int window, int* id);
// The render target with that id of the window's renderer (null when there is none) is scanned.
KSL_API_C int ksl_as_set_render_target(int window, int scanner, int target);
// Scans (the plug-in's plain scan, not the threaded one) and stores the count found through count
// when not null.
KSL_API_C int ksl_as_scan(int window, int scanner, bool flag, int* count);
// Scans on a worker thread of the plug-in and stores the count found through count when not null.
KSL_API_C int ksl_as_scan_threaded(int window, int scanner, bool flag, int* count);
KSL_API_C int ksl_as_reset(int window, int scanner);
// The scanner's clean-up for the window's renderer.
KSL_API_C int ksl_as_cleanup(int window, int scanner);
