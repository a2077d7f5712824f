// UI calls of the scripting API: the engine's side of the one process-wide UI. Most hand their
// arguments to the core's UI operation of the same name (ksl_api_imgui_forward.inc); those below
// first find the window, its renderer or a node, convert an argument or copy results out. The UI
// core checks every precondition itself, so no call here can end the process. Begins, ends, pushes
// and pops follow one stack of open scopes: an end or a pop goes through only for the innermost open
// scope of its kind, a call that acts inside a scope (a table's rows, a tab item, a menu item, a
// node's attribute) only with that scope innermost past colours and the like, and a refused one
// writes a log line once per frame; a window's end closes what is still open inside it, and the
// frame's end closes the rest (the first frame end of each place that left scopes open tells it). The
// UI serves the window that started it (kz_imgui.init): calls from any other window are refused, never
// ended in an abort, with one line per window; a call while the UI is not started that draws or needs
// the UI does nothing and answers failure, while plot lines, data plots and editors are still made,
// filled and freed; the first such call is told. The main program makes three of the calls too: set_key and
// add_input_char from its X event loop (from any thread: they only fill the UI's locked queues), for keys
// typed in the window the UI serves, and terminate when that window (or the main window, with no UI started)
// stops rendering.
#pragma once

#include "api/ksl_api_frame.h"

struct ImGuiTableSortSpecs;

#define KSL_IMGUI_FORWARD(result, name, params, args) KSL_API_C result ksl_imgui_##name params;
#include "api/ui/ksl_api_imgui_forward.inc"
#undef KSL_IMGUI_FORWARD

// ---- Life cycle and frames ----

// Starts the UI on the window's renderer and render window: 1, and from then on the UI serves that
// window alone (the one UI of the process lives in its GL context). Once started, a call from the
// window it serves answers 1, from any other window 0; 0 without an engine core or that window.
// Every kz_imgui call from another window does nothing and answers its failure values; the first of each
// window writes one line naming both windows. Keys and characters typed reach the UI from its window
// only. When that window ends the UI ends with it; another window may start it again then.
KSL_API_C int ksl_imgui_init(int window_id);
// Ends the UI with the window's renderer (a Direct3D 12 or Vulkan one waits for its GPU first), or
// with none when the id names no window; a frame left open is closed first. Only the window the UI
// serves ends it: 1 then (and when it is not started), 0 for another window, whose UI calls are
// refused as before.
KSL_API_C int ksl_imgui_terminate(int window_id);
// 1 when the UI is started and serves that window, else 0.
KSL_API_C int ksl_imgui_window_is_served(int window_id);
// A time step that is not above 0 (NaN included) becomes 0.016; no wheel movement.
KSL_API_C void ksl_imgui_frame_begin(int display_width, int display_height, int mouse_x, int mouse_y,
                                     bool left_down, bool right_down, float dt);
KSL_API_C void ksl_imgui_frame_begin_v2(int display_width, int display_height, int mouse_x, int mouse_y,
                                        bool left_down, bool right_down, float wheel, float dt);
// Ends the frame and draws it through the current window's renderer (nothing is drawn without one).
KSL_API_C void ksl_imgui_frame_end();

// ---- Fonts ----

// Adds a TrueType font at `pixel_size` pixels and answers its font id: the entry `file_name` of the
// archive `zip_name` (the demo's archive for nil), else the file.
KSL_API_C int ksl_imgui_add_font_from_file(const char* zip_name, const char* file_name, float pixel_size);
// 0 for null data or size 0.
KSL_API_C int ksl_imgui_add_font_from_buffer(unsigned char* data, unsigned int size, float pixel_size);
// Builds the font atlas again with every font added (outside a frame), through the current window's
// renderer; nothing without one.
KSL_API_C void ksl_imgui_rebuild_all_fonts();
// Answers the UI library's version text (at most 127 characters).
KSL_API_C int ksl_imgui_get_version(char* dst);

// ---- Windows and style ----

// With `open`, the window has a close button; 1 or 0 is stored through it afterwards (0 once the
// user closed the window). The pointed value is not read.
KSL_API_C int ksl_imgui_begin(const char* title, int x, int y, int width, int height, int flags, int pos_cond,
                              int size_cond, int* open);
KSL_API_C int ksl_imgui_begin_v2(const char* title, int flags, int* open);
KSL_API_C void ksl_imgui_set_rounding(const char* kind, float value);
KSL_API_C void ksl_imgui_set_indent_spacing(float spacing);

// ---- Widgets ----

// Copies at most `size` bytes of the clipboard's text into dst (no terminator when the text is that
// long); dst is left alone when there is no text.
KSL_API_C void ksl_imgui_clipboard_get_text(char* dst, unsigned int size);
// An entry with no effect: 0.
KSL_API_C int ksl_imgui_tab_bar_add(const char* name);
// Draws a vertical slider of one number, width x height pixels, between `minimum` and `maximum`
// (flags: a number truncated to the slider flags): the value after the user's change.
KSL_API_C float ksl_imgui_vslider_1f(const char* label, float width, float height, float value, float minimum,
                                     float maximum, float flags);
KSL_API_C void ksl_imgui_plotline_get_value1f(unsigned int plotline, unsigned int index, float* value);
KSL_API_C void ksl_imgui_combo_box_add_item(unsigned int index, const char* text);
KSL_API_C int ksl_imgui_list_box_draw(unsigned int index, int initial_selection, int height_in_items);
// Draws a texture of the current window as an image of width x height pixels; 0 without the window or
// the texture (image_button also answers the button's click).
KSL_API_C int ksl_imgui_image(int texture_id, float width, float height);
KSL_API_C int ksl_imgui_image_button(int texture_id, float width, float height, int frame_padding);

// ---- Effects ----

// Draws one of the named animated pictures in a canvas of a UI window.
KSL_API_C void ksl_imgui_fx_drawlist_coding_party_demo(const char* name, const char* window_title,
                                                       int reserved, int width, int height);
