// The player's messages: the log line, the message box and standard output.
#include "kestrun_messages.h"

#include "kestrun_run_state.h"
#include "kestrun_settings.h"

#include "ksl_app_engine.h"

#include "base/ksc_x_connection.h"
#include "base/ksc_utils_c_numbers.h"

#include <X11/Xlib.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Room for a message that names two paths as long as the system allows.
constexpr unsigned MESSAGE_SIZE = 8192;

// A macro rather than a function because va_start must run inside the variadic function itself,
// with `format` as its last named parameter. It declares the buffer in the caller's scope; a null
// format leaves it zeroed, an empty text.
#define KSLAPP_FORMAT_MESSAGE(buffer, format)                                                                \
    char buffer[MESSAGE_SIZE] = {0};                                                                         \
    if (format) {                                                                                            \
        va_list args_;                                                                                       \
        va_start(args_, format);                                                                             \
        ksc::utils::c_vsnprintf(buffer, sizeof(buffer), format, args_);                                      \
        va_end(args_);                                                                                       \
    }

// Only the pair "\r\n" breaks a line, a lone "\n" does not. There is always at least one entry: an
// empty text gives one empty line, and "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (true) {
        const size_t next = text.find("\r\n", at);
        // Whatever a line holds beyond 255 bytes is dropped, not wrapped onto the next one.
        lines.push_back(
            text.substr(at, next == std::string::npos ? std::string::npos : next - at).substr(0, 255));
        if (next == std::string::npos) break;
        at = next + 2;
    }
    return lines;
}

// The prefix goes to standard output only. The box blocks until it is closed, so the printed line
// appears after that.
void show_and_print(const char* prefix, const char* text) {
    if (!text) return;
    message_box_show(text);
    printf("\n%s%s", prefix, text);
}

} // namespace

int show_x11_message_box(const char* text) {
    if (!text) return 0;
    Display* display = ksc::x_open_display(nullptr);
    if (!display) return 0;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 2, 10, 300, 400, 1,
                                              BlackPixel(display, screen), WhitePixel(display, screen));
    // ClientMessage events need no mask: they arrive whatever is selected here.
    XSelectInput(display, window, ExposureMask | KeyPressMask);
    XStoreName(display, window, KSLAPP_PLAYER_NAME);
    XMapWindow(display, window);
    Atom close_atom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // Without this the window manager would cut the connection on close instead of sending the
    // ClientMessage that the loop waits for.
    XSetWMProtocols(display, window, &close_atom, 1);
    const std::vector<std::string> lines = split_lines(text);
    for (bool open = true; open;) {
        XEvent e;
        XNextEvent(display, &e);
        // The server need not keep the window's contents, so the whole text is drawn again on each
        // Expose.
        if (e.type == Expose) {
            int y = 20;
            for (const std::string& line : lines) {
                XDrawString(display, window, DefaultGC(display, screen), 10, y, line.c_str(),
                            static_cast<int>(line.size()));
                // Baselines run 20, 35, 50 and so on; the 26th, at 395, is the last inside the
                // window's initial height of 400, and nothing scrolls.
                y += 15;
            }
        } else if (e.type == KeyPress || (e.type == ClientMessage && e.xclient.format == 32 &&
                                          static_cast<Atom>(e.xclient.data.l[0]) == close_atom)) {
            open = false;
        }
    }
    XDestroyWindow(display, window);
    ksc::x_close_display(display);
    return 1;
}

void message_box_show(const char* text) {
    show_x11_message_box(text);
}

void show_info_message(const char* format, ...) {
    KSLAPP_FORMAT_MESSAGE(text, format);
    // Before the engine exists there is no log, and the text still reaches the box.
    if (g_app) g_app->tracef("%s", text);
    message_box_show(text);
}

void show_error_message(const char* format, ...) {
    KSLAPP_FORMAT_MESSAGE(text, format);
    if (g_app) g_app->tracef_error("%s", text);
    message_box_show(text);
    printf("\nERROR: %s", text);
}

void show_text(const char* text) {
    show_and_print("", text);
}
void show_error_text(const char* text) {
    show_and_print("ERROR: ", text);
}
void show_warning_text(const char* text) {
    show_and_print("WARNING: ", text);
}
