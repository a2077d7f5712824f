// Desktop services: file dialogs, the X11 clipboard and a process-local one, opening URLs, the
// desktop size and downloads through the transfer library loaded at run time.
#pragma once

#include <string>

// Xlib's own types, declared the way Xlib declares them, so this header does not pull in Xlib.
typedef struct _XDisplay Display;
typedef unsigned long XID;
typedef XID Window;
typedef unsigned long Atom;

namespace ksc {

class Plugin;

namespace utils {

// ---- File dialogs: `out` must hold 1024 bytes; at most 1023 characters are copied ----
// filter_list: "png,jpg;pdf" (extensions of a filter separated by ',', filters by ';').
// False on cancel, on error and when there is no display.

bool nfd_open_dialog(const char* filter_list, const char* default_path, char* out);
bool nfd_save_dialog(const char* filter_list, const char* default_path, char* out);
bool nfd_pick_folder(const char* default_path, char* out);

// ---- Process-local clipboard ----

void clipboard_set_data(const char* text); // null or empty makes it empty
const char* clipboard_get_data();
// A copy taken under the clipboard's lock, safe while another thread replaces the text.
std::string clipboard_get_data_copy();

// ---- Desktop clipboard (the CLIPBOARD selection) ----

// Offers `len` bytes of `text` (all of it when len is 0). A hidden window of this process owns the
// selection and a thread of its own serves every paste until another client takes the selection
// or the text is replaced; the call returns once the ownership is confirmed. False for an empty
// text, without a display, or when the ownership is not granted.
bool clipboard_set_text(const char* text, unsigned int len);
char* clipboard_get_text(unsigned int* len); // always null: no paste in this form
// The clipboard text in a new zero-terminated buffer (release with clipboard_free_ptr), its length
// through `len`; null, `len` untouched, when there is no text or no display.
char* clipboard_get_text_v2(unsigned int* len, void* unused1, void* unused2);
void clipboard_free_ptr(unsigned char* buf); // null is ignored

// Takes the clipboard with `window` and serves paste requests until one has taken the text or the
// ownership is lost. Blocks meanwhile.
void XCopy(Display* display, Window window, const char* text, unsigned int len);
// The clipboard text as UTF8_STRING (when the server knows that type), else as STRING; null when
// there is none or the owner does not answer within a few seconds. Release with clipboard_free_ptr.
char* XPaste(Display* display, Window window);
char* XPasteType(Display* display, Window window, Atom target);
int x11_set_selection_owner_clipboard(Display* display, Window window);
// Gives up the CLIPBOARD selection when `window` owns it; 0 when it does not.
int x11_set_selection_owner_none(Display* display, Window window);

// ---- Desktop ----

// Starts xdg-open with the URL as its only argument (no shell) and returns without waiting. False
// for a null or empty URL, one starting with '-', or when xdg-open cannot be started.
bool open_url(const char* url);
// Size of the default screen in pixels; false without a display.
bool get_desktop_resolution(int* width, int* height);

// ---- Downloads of http and https URLs (redirects too): TLS peer and host are verified; 5 seconds
// at most per transfer ----
// Each call loads the transfer library, uses it and closes it again; calls from several threads
// are taken one at a time. Without the library every call fails with an error message.

// The body written to `path`, whole or not at all: it goes to the part file of `path`
// (file_part_create), renamed over it only when the transfer succeeded, so a failed one leaves the
// old file as it was. An answer of HTTP status 400 and above is a failure, with a line naming it.
bool curl_download_file(const char* url, const char* path);
// The body in a new buffer of exactly its size, stored through `data` when the body is not empty;
// its size through `size`. Release with curl_free_memory. An answer of HTTP status 400 and above is a
// failure, with a line naming it, unless `error_pages` asks for its page as the body.
bool curl_download_file_in_memory(const char* url, unsigned char** data, unsigned int* size,
                                  bool error_pages = false);
bool curl_free_memory(unsigned char* data); // false for null
// The first min(body size, max) bytes into `buf` (no terminator added); the whole size through `size`.
bool curl_get_data(const char* url, char* buf, unsigned int max, unsigned int* size);
// The remote modification time (seconds since the epoch), the same in ctime form (`text` holds 128
// bytes) and the size in bytes, without the body. Each output is written only when given.
bool curl_get_file_time_and_size(const char* url, double* time, char* text, long* size);
void curl_set_dll_dir(const char* dir); // stored only; null is ignored
// Posts `form` as application/x-www-form-urlencoded with the user agent (no redirects; an HTTP error
// status fails). The first min(reply size, max) bytes of the reply into `reply` (no terminator added),
// their count through `size`.
bool curl_post_form(const char* url, const char* user_agent, const char* form, char* reply, unsigned int max,
                    unsigned int* size);

// ---- Plug-ins by base name, through the core kernel ----

// Loads "<base_name>_x32.so" as a new instance from the kernel's plug-in search path; null for a
// null name or when no directory holds a loadable file.
Plugin* load_plugin(const char* base_name);
// The kernel's unload of the plug-in (a ksc::Plugin*): the references left, 0 for null.
int unload_plugin(void* plugin);

} // namespace utils

} // namespace ksc
