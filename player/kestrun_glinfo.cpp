/*
 * Turns GLX and OpenGL facts into lines of text by two separate roads. The GLX dump writes to the
 * log itself, for the server, the client library and then the screen, and splits each extension
 * string into one line per name before it logs the count. The OpenGL summary logs nothing and
 * hands its finished lines to the caller's function. The lines given to a callback lie in local
 * buffers, so a callback must copy what it wants to keep.
 */
#include "kestrun_glinfo.h"

#include "ksl_app_engine.h"

#include "gpu/ksc_renderer.h"
#include "base/ksc_x_connection.h"

#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* SEPARATOR = "=========================================================";
constexpr size_t NAME_MAX_LENGTH = 127;

// One of the three GLX string sources: server, client or the screen's extensions.
struct GlxStrings {
    const char* title;
    const char* extensions_heading; // null: no vendor and version lines, no heading
    const char* kind;               // "server ", "client " or "" in the count line
};

void write_line(ksl::AppEngine& app, const char* text) {
    app.simple_tracef("%s", text);
}

void write_section_title(ksl::AppEngine& app, const char* title) {
    write_line(app, SEPARATOR);
    write_line(app, title);
    write_line(app, SEPARATOR);
}

void write_extensions(ksl::AppEngine& app, const char* extensions, const char* kind) {
    // Without an extension string neither the list nor the count line is written.
    if (!extensions) return;
    // The logged count is the number of lines just written, so the two agree.
    const int count = write_extension_list(extensions, [&app](const char* line) { write_line(app, line); });
    app.simple_tracef("- Number of GLX %sextensions: %d", kind, count);
}

// Vendor, version and extensions of the server or the client library.
template <typename Query>
void write_vendor_section(ksl::AppEngine& app, const GlxStrings& what, Query query) {
    write_section_title(app, what.title);
    // The vendor and version lines are each left out when the query returns null.
    if (const char* vendor = query(GLX_VENDOR)) app.simple_tracef("- GLX_VENDOR: %s", vendor);
    if (const char* version = query(GLX_VERSION)) app.simple_tracef("- GLX_VERSION: %s", version);
    write_line(app, what.extensions_heading);
    write_extensions(app, query(GLX_EXTENSIONS), what.kind);
}

} // namespace

int write_extension_list(const char* extensions, const std::function<void(const char* line)>& write) {
    if (!extensions) return 0;
    int count = 0;
    const char* start = extensions;
    for (const char* at = extensions; *at; ++at) {
        // A blank closes a name: "A B " gives two lines, "A B" only the first. Two blanks in a row
        // give an empty item, which is counted too.
        if (*at != ' ') continue;
        const size_t length = static_cast<size_t>(at - start);
        // The tags take 9 characters and the terminator one, so a name of 127 needs 137 of the 143
        // bytes.
        char line[NAME_MAX_LENGTH + 16] = {0};
        // The name is not zero-terminated inside the list, so the precision marks its end as well
        // as the cut.
        snprintf(line, sizeof(line), "<li>%.*s</li>",
                 static_cast<int>(length < NAME_MAX_LENGTH ? length : NAME_MAX_LENGTH), start);
        write(line);
        ++count;
        start = at + 1;
    }
    return count;
}

int dump_glx_information(Display* display) {
    ksl::AppEngine app;
    // Set only for a connection opened here; a display passed in by the caller stays open at the
    // end.
    Display* own = nullptr;
    if (!display) {
        own = display = ksc::x_open_display(nullptr);
        if (!display) {
            app.tracef("Cannot open display!");
            return 0;
        }
    }
    const int screen = DefaultScreen(display);
    int major = 0, minor = 0;
    glXQueryVersion(display, &major, &minor);
    app.simple_tracef("GLX version: %d.%d", major, minor);

    // The server query needs the screen and the client query does not; the lambdas hide this, so
    // one template serves both.
    write_vendor_section(app, {"GLX server information:", "- GLX server extensions:", "server "},
                         [&](int name) { return glXQueryServerString(display, screen, name); });
    write_vendor_section(app, {"GLX client information:", "- GLX client extensions:", "client "},
                         [&](int name) { return glXGetClientString(display, name); });
    write_section_title(app, "GLX extensions:");
    write_extensions(app, glXQueryExtensionsString(display, screen), "");

    if (own) ksc::x_close_display(own);
    return 1;
}

int write_opengl_summary(ksc::Renderer* r, ksc::RenderWindow* window,
                         const std::function<void(const char* line)>& write) {
    // Without a renderer nothing is handed to `write`, not even empty lines.
    if (!r) return 0;
    char line[512] = {0};
    // A null string becomes an empty value, as "%s" needs a valid pointer; the label is still
    // written.
    auto text = [](const char* value) { return value ? value : ""; };
    const struct {
        const char* label;
        const char* value;
    } strings[] = {{"GL_RENDERER", r->get_renderer_model()},
                   {"GL_VENDOR", r->get_renderer_vendor()},
                   {"GL_VERSION", r->get_api_version()},
                   {"GL_SHADING_LANGUAGE_VERSION", r->get_shading_language_version()}};
    for (const auto& s : strings) {
        snprintf(line, sizeof(line), "%s: %s", s.label, text(s.value));
        write(line);
    }
    int major = 0, minor = 0;
    r->get_opengl_version(&major, &minor);
    snprintf(line, sizeof(line), "OpenGL version detected: %d.%d", major, minor);
    write(line);
    const int count = r->get_num_opengl_extensions(window);
    snprintf(line, sizeof(line), "OpenGL extensions: %lu", static_cast<unsigned long>(count > 0 ? count : 0));
    write(line);
    // A negative count is returned as 0, the same number as in the line written above.
    return count > 0 ? count : 0;
}
