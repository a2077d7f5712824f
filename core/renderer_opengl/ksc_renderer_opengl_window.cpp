// Render windows, their GLX contexts, and the GL and GLX extension lists and facts.
#include "renderer_opengl/internal/ksc_renderer_opengl_contexts.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "gpu/ksc_texture_data.h"
#include "gpu/ksc_window_owner.h"
#include "base/ksc_x_connection.h"

#include <GL/gl.h>
#include <GL/glx.h>
#include <GL/glxext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ksc {

namespace {

// Null for a null window, and null too for one whose record was never set, so callers test this
// one result instead of both cases.
RenderWindowOpenGL* gl_window_record(RenderWindow* window) {
    return window ? static_cast<RenderWindowOpenGL*>(window->getrdata()) : nullptr;
}

// Callers treat a null result as "no X connection" and give up before any GLX call.
Display* window_display(RenderWindow* window) {
    return window ? static_cast<Display*>(window->get_native_display()) : nullptr;
}

// The result is untyped: each caller casts it to the PFNGLX... type of the name it asked for, and
// tests it before calling.
void* glx_proc(const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

// The whole text must match: "4X MSAA" gives 4, while any other wording gives 0, which asks for no
// multisampling. `mode` must not be null, since strcmp reads it at once.
int samples_from_msaa_mode(const char* mode) {
    if (strcmp(mode, "2X MSAA") == 0) return 2;
    if (strcmp(mode, "4X MSAA") == 0) return 4;
    if (strcmp(mode, "8X MSAA") == 0) return 8;
    return 0;
}

} // namespace

// Appends to `list` without clearing it, and the new entries belong to the list until
// free_extension_list deletes them. Null text adds nothing, so the result of a failed query can be
// passed straight in.
void _split_extension_string(const char* text, std::vector<OpenGLExtension*>& list) {
    if (!text) return;
    const char* p = text;
    while (*p) {
        const char* end = strchr(p, ' ');
        size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
        // Two spaces in a row give an empty piece, which is skipped: "GL_A  GL_B" yields two
        // entries, not three.
        if (len > 0) {
            char name[128];
            // A name longer than 127 characters is cut to fit the buffer with its terminator. The
            // explicit precision is needed because `p` points into the full text, where the name
            // ends at a space and not at a null.
            snprintf(name, sizeof(name), "%.*s", static_cast<int>(std::min<size_t>(len, 127)), p);
            list.push_back(new OpenGLExtension(name));
        }
        if (!end) break;
        // After a trailing space `p` lands on the terminator, and the loop ends there.
        p = end + 1;
    }
}

namespace {

// The lists hold owning raw pointers, so emptying one without this loop would leak its entries.
// The cleared list may be filled again.
void free_extension_list(std::vector<OpenGLExtension*>& list) {
    for (OpenGLExtension* e : list)
        delete e;
    list.clear();
}

// The index is unsigned, so the one comparison covers the whole range: a negative number passed by
// a caller turns into a huge one and gives null.
const char* extension_at(const std::vector<OpenGLExtension*>& list, unsigned int index) {
    return index < list.size() ? list[index]->get_name() : nullptr;
}

// A context the driver refuses raises an X error, which by default ends the process; while this
// is installed, the error is only noted so that the next attempt can be made.
bool g_x_error_seen = false;

// Xlib ignores the value returned here; returning at all is what keeps the process running.
int note_x_error(Display*, XErrorEvent*) {
    g_x_error_seen = true;
    return 0;
}

// Makes a direct context from `attribs`, sharing with `share` when it is not null, and returns
// null when the driver refuses. Errors from X arrive asynchronously, so the call is enclosed by
// two XSync calls and a temporary handler.
GLXContext create_context_attribs(PFNGLXCREATECONTEXTATTRIBSARBPROC create, Display* dpy, GLXFBConfig config,
                                  GLXContext share, const int* attribs) {
    // Drains the requests already sent, so that an error of theirs goes to the previous handler
    // and is not taken for a refusal of this context.
    XSync(dpy, False);
    g_x_error_seen = false;
    int (*old_handler)(Display*, XErrorEvent*) = XSetErrorHandler(note_x_error);
    GLXContext ctx = nullptr;
    {
        const XRecordsInUse in_use;
        ctx = create(dpy, config, share, True, attribs);
    }
    // Waits for the server's answer to the creation while note_x_error is still installed. Without
    // it the error could arrive after the old handler is back.
    XSync(dpy, False);
    XSetErrorHandler(old_handler);
    // The call can hand back a handle although the server reported an error. Such a context is
    // destroyed here, so a non-null result means that no error was seen.
    if (g_x_error_seen && ctx) {
        const XRecordsInUse in_use;
        glXDestroyContext(dpy, ctx);
        ctx = nullptr;
    }
    return ctx;
}

// A context of the visual; with `share` when given and the driver takes it. *shared tells which.
GLXContext create_legacy_context(Display* dpy, XVisualInfo* visual, GLXContext share, bool* shared) {
    *shared = false;
    // The sharing attempt uses the same error trap as create_context_attribs, because a refused
    // share can show up as an X error and not only as a null result.
    if (share) {
        XSync(dpy, False);
        g_x_error_seen = false;
        int (*old_handler)(Display*, XErrorEvent*) = XSetErrorHandler(note_x_error);
        GLXContext ctx = nullptr;
        {
            const XRecordsInUse in_use;
            ctx = glXCreateContext(dpy, visual, share, True);
        }
        XSync(dpy, False);
        XSetErrorHandler(old_handler);
        if (ctx && !g_x_error_seen) {
            *shared = true;
            return ctx;
        }
        // A handle that came with an error is given back before the attempt without sharing below,
        // or it would leak.
        if (ctx) {
            const XRecordsInUse in_use;
            glXDestroyContext(dpy, ctx);
        }
    }
    // Reached when no share was asked for or the sharing attempt failed; *shared is still false,
    // which is how the caller learns that the context stands alone.
    const XRecordsInUse in_use;
    return glXCreateContext(dpy, visual, nullptr, True);
}

// The depth of the window's visual; 0 when the window cannot be read.
int drawable_depth(Display* dpy, Window drawable) {
    // A zero drawable is tested first, so no request is sent for it. Callers read the result 0 as
    // "depth unknown" and then accept a visual of any depth.
    XWindowAttributes attributes{};
    return drawable && XGetWindowAttributes(dpy, drawable, &attributes) ? attributes.depth : 0;
}

// A context shows its frames only in a window of its visual's depth: the server refuses every
// frame's image otherwise (a 16-bit screen whose windows are made on its 32-bit visual). The first
// configuration fitting `attribs` whose visual has `depth` (0: any); null when none does.
GLXFBConfig config_of_depth(Display* dpy, int screen, const int* attribs, int depth) {
    int count = 0;
    // The configurations come sorted with the best match first, so taking the first one of the
    // right depth keeps GLX's preference among those that fit.
    GLXFBConfig* configs = glXChooseFBConfig(dpy, screen, attribs, &count);
    GLXFBConfig found = nullptr;
    for (int i = 0; configs && i < count && !found; ++i) {
        // Each visual description is a separate allocation and is freed on every pass, also when
        // its configuration is the one chosen.
        XVisualInfo* visual = glXGetVisualFromFBConfig(dpy, configs[i]);
        if (visual && (depth == 0 || visual->depth == depth)) found = configs[i];
        if (visual) XFree(visual);
    }
    // This frees only the array. The configuration handle copied into `found` belongs to the
    // display and stays usable.
    if (configs) XFree(configs);
    return found;
}

} // namespace

// ---- Render windows ----

RenderWindow* RendererOpenGL::render_window_create() {
    // The new window has its record but no display, drawable or context yet;
    // render_window_initialize supplies those. The render_windows list owns window and record
    // until render_window_kill or render_window_killall deletes them.
    RenderWindow* window = new RenderWindow;
    window->setrdata(new RenderWindowOpenGL);
    _rec->render_windows.push_back(window);
    set_current_render_window(window);
    return window;
}

// Order matters: the request is stored first because context creation reads it back from the
// window, and the extension list is built last because its GL queries need the context that the
// bind makes current.
int RendererOpenGL::render_window_initialize(RenderWindow* window, RenderWindowData* request,
                                             RenderWindow* share_window) {
    if (!window || !request) return 0;
    // A second call succeeds without looking at the new request; the window must be cleaned up
    // before other settings can take effect.
    if (window->is_initialized()) return 1;
    window->get_request() = *request;
    window->set_native_display(request->native_display);
    // The request holds a pointer to the window id. The id is read here, and a null pointer
    // becomes 0, for which no depth check is made later.
    window->set_native_window(request->native_window ? *request->native_window : 0);
    if (render_window_create_opengl_context_linux(window, request, share_window) != 1) return 0;
    // Set only after a context exists, since render_window_cleanup uses this flag to decide
    // whether there is anything to tear down.
    window->set_initialized(true);
    render_window_bind(window, true);
    build_opengl_extensions_list(window);
    return 1;
}

// Works in two stages. A legacy context is made and bound first, because the driver's version can
// be read only with a context current. If both the request and the driver go beyond version 2,
// that context is replaced by one made from attributes. The version finally obtained is written
// back into the window's stored request.
int RendererOpenGL::render_window_create_opengl_context_linux(RenderWindow* window, RenderWindowData*,
                                                              RenderWindow* share_window) {
    RenderWindowOpenGL* rw = gl_window_record(window);
    Display* dpy = window_display(window);
    // Binding and swapping go through the window's display, so a window without one cannot work.
    if (!rw || !dpy) return 0;
    RenderWindowData& req = window->get_request();
    const int screen = DefaultScreen(dpy);
    const int samples = samples_from_msaa_mode(req.msaa_mode);
    // Depth and stencil are planned to fit 32 bits together, with at most 8 for stencil: depth 24
    // gives min(8, 8) = 8, depth 28 gives 4, and depth 32 gives 0.
    const int stencil_bits = std::max(0, std::min(32 - req.depth_bits, 8));

    // In this older list form GLX_RGBA and GLX_DOUBLEBUFFER stand alone, and their presence
    // switches them on. A value after either would be read as the next attribute.
    int visual_attribs[] = {GLX_RGBA,       GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE,
                            req.depth_bits, GLX_STENCIL_SIZE, stencil_bits,
                            GLX_SAMPLES,    samples,          None};
    // The same buffers for glXChooseFBConfig, where every attribute is followed by a value; hence
    // the explicit True after GLX_DOUBLEBUFFER. A change to depth, stencil or samples must be made
    // in both lists.
    const int fb_attribs[] = {GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_DOUBLEBUFFER,
                              True,
                              GLX_DEPTH_SIZE,
                              req.depth_bits,
                              GLX_STENCIL_SIZE,
                              stencil_bits,
                              GLX_SAMPLES,
                              samples,
                              None};
    const Window drawable = window->get_native_window();
    const int depth = drawable_depth(dpy, drawable);
    XVisualInfo* visual = glXChooseVisual(dpy, screen, visual_attribs);
    // glXChooseVisual knows nothing of the window, so its pick may have another depth, say 24 bits
    // for a window of 32. The search then goes through the framebuffer configurations for one of
    // the window's depth. With depth 0 the first pick stands.
    if (visual && depth && visual->depth != depth) {
        XFree(visual);
        visual = nullptr;
        GLXFBConfig config = config_of_depth(dpy, screen, fb_attribs, depth);
        if (config) visual = glXGetVisualFromFBConfig(dpy, config);
        if (!visual)
            tracef_error("Render window - no GL visual of the window's depth (%d bits) has the buffers asked "
                         "(depth %d bits, stencil %d bits, %d samples): the window cannot show a GL context.",
                         depth, req.depth_bits, stencil_bits, samples);
    }
    if (!visual) return 0;
    // A window asked to share another's objects shares them whatever its context's version.
    RenderWindowOpenGL* share = gl_window_record(share_window);
    GLXContext share_ctx = share ? share->context : nullptr;
    if (share_window && !share_ctx)
        tracef_warning("Render window - the window to share objects with has no GL context: this window's "
                       "context shares nothing.");
    bool shared = false;
    // From here on `share_ctx` says what was asked and `shared` what was obtained; the warning and
    // the group registration below depend on both.
    GLXContext ctx = create_legacy_context(dpy, visual, share_ctx, &shared);
    if (!ctx) {
        XFree(visual);
        return 0;
    }
    rw->context = ctx;
    // X resource ids fit in 32 bits, so the narrowing loses nothing.
    // render_window_display_framebuffer_linux swaps this stored drawable.
    rw->drawable = static_cast<unsigned int>(drawable);
    gl_contexts::make_current(dpy, drawable, ctx);

    int major = 0;
    int minor = 0;
    get_opengl_version(&major, &minor);

    PFNGLXCREATECONTEXTATTRIBSARBPROC create_attribs = nullptr;
    // Decided by the major version requested. A request for version 2 or lower leaves the pointer
    // null and keeps the legacy context, even when the driver reports 4.
    if (req.gl_version_major > 2)
        create_attribs =
            reinterpret_cast<PFNGLXCREATECONTEXTATTRIBSARBPROC>(glx_proc("glXCreateContextAttribsARB"));

    // Here `major` is what the driver reported for the first context, and the attributes below ask
    // for that version, not the requested one: a request for 3 on a driver reporting 4.6 asks for
    // 4.6.
    if (create_attribs && major > 2) {
        const GLXFBConfig config = config_of_depth(dpy, screen, fb_attribs, depth);
        if (!config) {
            XFree(visual);
            return 0;
        }
        // The first context is released before it is destroyed, because GLX puts off destroying a
        // context for as long as it is current on a thread. What is kept about it is forgotten
        // while its handle is still valid.
        gl_contexts::make_current(dpy, None, nullptr);
        gl_contexts::forget(ctx);
        {
            const XRecordsInUse in_use;
            glXDestroyContext(dpy, ctx);
        }
        // The record must not hold the destroyed handle while the replacement is being made.
        rw->context = nullptr;

        int flags = 0;
        if (req.forward_compatible) flags |= GLX_CONTEXT_FORWARD_COMPATIBLE_BIT_ARB;
        if (req.debug_context) flags |= GLX_CONTEXT_DEBUG_BIT_ARB;
        const int profile =
            req.core_profile ? GLX_CONTEXT_CORE_PROFILE_BIT_ARB : GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB;
        const int attribs[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                               major,
                               GLX_CONTEXT_MINOR_VERSION_ARB,
                               minor,
                               GLX_CONTEXT_FLAGS_ARB,
                               flags,
                               GLX_CONTEXT_PROFILE_MASK_ARB,
                               profile,
                               None};
        // Second choice for drivers that reject the flags or the profile mask: the version alone.
        const int attribs_version_only[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, major,
                                            GLX_CONTEXT_MINOR_VERSION_ARB, minor, None};
        // Three attempts, from most to least specific: all attributes, version only, then a legacy
        // context of the visual. The first two insist on sharing; only the last can fall back to a
        // context that shares nothing.
        ctx = create_context_attribs(create_attribs, dpy, config, share_ctx, attribs);
        if (!ctx) ctx = create_context_attribs(create_attribs, dpy, config, share_ctx, attribs_version_only);
        // Both attempts above passed `share_ctx`, so success with a non-null share means that the
        // objects are shared. If both failed, create_legacy_context sets the flag afresh.
        shared = ctx && share_ctx;
        if (!ctx) ctx = create_legacy_context(dpy, visual, share_ctx, &shared);
        rw->context = ctx;
        if (!ctx) {
            XFree(visual);
            return 0;
        }
        // The replacement has to be current for the version query below and for the GL calls that
        // follow initialization.
        gl_contexts::make_current(dpy, drawable, ctx);
    }
    XFree(visual);
    if (share_ctx && !shared)
        tracef_warning("Render window - the driver refused a context sharing another window's objects: this "
                       "window's context shares nothing (textures and meshes of the other window do not draw "
                       "here).");
    // Registers the final context only, with null as its partner when sharing was refused.
    // render_window_cleanup_linux undoes this through leave_group.
    gl_contexts::joined(rw->context, shared ? share_ctx : nullptr, dpy);

    // Read again because the replacement may have another version than the first context. Readers
    // of the stored request thus find the real version, not the one asked for.
    major = 0;
    minor = 0;
    get_opengl_version(&major, &minor);
    req.gl_version_major = major;
    req.gl_version_minor = minor;
    return 1;
}

// Sets the flag without making a context. Afterwards render_window_initialize returns 1 at once,
// and render_window_cleanup no longer takes its early return.
void RendererOpenGL::render_window_set_init_ok(RenderWindow* window) {
    if (window) window->set_initialized(true);
}

// The vertex array is released before the switch, while the context that was current still is.
// This happens for a null window too, although the call then returns 0.
int RendererOpenGL::render_window_bind(RenderWindow* window, bool make_current) {
    release_vertex_array(*_rec);
    if (!window) return 0;
    return render_window_bind_opengl_context_linux(window, make_current);
}

// With `make_current` false, whichever context is current on this thread is released, not just
// this window's, and the renderer then has no bound window.
int RendererOpenGL::render_window_bind_opengl_context_linux(RenderWindow* window, bool make_current) {
    RenderWindowOpenGL* rw = gl_window_record(window);
    Display* dpy = window_display(window);
    if (!rw || !dpy) return 0;
    if (make_current)
        gl_contexts::make_current(dpy, window->get_native_window(), rw->context);
    else
        gl_contexts::make_current(dpy, None, nullptr);
    set_bound_render_window(make_current ? window : nullptr);
    return 1;
}

int RendererOpenGL::render_window_display_framebuffer(RendererGpu*, RenderWindow* window) {
    release_vertex_array(*_rec);
    return render_window_display_framebuffer_linux(window);
}

// Swaps through the window's own display and stored drawable. The result is 0 only when the record
// or the display is missing.
int RendererOpenGL::render_window_display_framebuffer_linux(RenderWindow* window) {
    RenderWindowOpenGL* rw = gl_window_record(window);
    Display* dpy = window_display(window);
    if (!rw || !dpy) return 0;
    {
        const XRecordsInUse in_use;
        glXSwapBuffers(dpy, rw->drawable);
    }
    // The frame sampled textures other contexts write: its GPU work ends before they may.
    if (texture_gpu_reads::frame_has_reads(this)) {
        // A swap merely flushes the commands; glFinish blocks until the GPU has completed them. It
        // acts on the current context, and frame_done must follow it, not precede it. Frames
        // without such reads skip the wait.
        glFinish();
        texture_gpu_reads::frame_done(this);
    }
    return 1;
}

int RendererOpenGL::render_window_vsync(RenderWindow* window, bool on) {
    return render_window_vsync_linux(window, on);
}

// Takes the first of three extension functions that is found and calls no other. The MESA and SGI
// forms take no window and act on the current context, so the window should be bound first; the
// EXT form names the display and drawable. The result 0 means that none was called.
int RendererOpenGL::render_window_vsync_linux(RenderWindow* window, bool on) {
    const int interval = on ? 1 : 0;
    if (auto mesa = reinterpret_cast<PFNGLXSWAPINTERVALMESAPROC>(glx_proc("glXSwapIntervalMESA"))) {
        mesa(static_cast<unsigned int>(interval));
        return 1;
    }
    if (auto sgi = reinterpret_cast<PFNGLXSWAPINTERVALSGIPROC>(glx_proc("glXSwapIntervalSGI"))) {
        sgi(interval);
        return 1;
    }
    if (auto ext = reinterpret_cast<PFNGLXSWAPINTERVALEXTPROC>(glx_proc("glXSwapIntervalEXT"))) {
        Display* dpy = window_display(window);
        if (!dpy) return 0;
        ext(dpy, window->get_native_window(), interval);
        return 1;
    }
    return 0;
}

int RendererOpenGL::render_window_opengl_delay_before_swap(RenderWindow* window, float seconds) {
    return render_window_delay_before_swap_linux(window, seconds);
}

// Returns 1 only if the extension function exists, the window has a display and the driver reports
// success. Callers can take 0 as "no delay was made".
int RendererOpenGL::render_window_delay_before_swap_linux(RenderWindow* window, float seconds) {
    auto delay = reinterpret_cast<PFNGLXDELAYBEFORESWAPNVPROC>(glx_proc("glXDelayBeforeSwapNV"));
    Display* dpy = window_display(window);
    if (!delay || !dpy) return 0;
    return delay(dpy, window->get_native_window(), seconds) ? 1 : 0;
}

void* RendererOpenGL::render_window_opengl_get_ctx(RenderWindow* window) {
    return render_window_get_opengl_ctx_linux(window);
}

// Gives the address of the context field, not the context. The caller must read through it each
// time, since initialization and clean-up change the value, and must drop it once the window is
// killed.
void* RendererOpenGL::render_window_get_opengl_ctx_linux(RenderWindow* window) {
    RenderWindowOpenGL* rw = gl_window_record(window);
    return rw ? static_cast<void*>(&rw->context) : nullptr;
}

int RendererOpenGL::render_window_share_opengl_context_linux(RenderWindow*, RenderWindow*) {
    return 0;
}

// A window that was never initialized counts as already clean and gives 1; only a null window or a
// failure in the GLX part gives 0.
int RendererOpenGL::render_window_cleanup(RenderWindow* window) {
    if (!window) return 0;
    if (!window->is_initialized()) return 1;
    // The clean-up leaves no context current on this thread, whichever window's was.
    set_bound_render_window(nullptr);
    destroy_opengl_extensions_list(window);
    // Cleared before the GLX part runs, so a repeated clean-up returns early.
    window->set_initialized(false);
    return render_window_cleanup_linux(window);
}

int RendererOpenGL::render_window_cleanup_linux(RenderWindow* window) {
    RenderWindowOpenGL* rw = gl_window_record(window);
    Display* dpy = window_display(window);
    if (!rw || !dpy || !rw->context) return 0;
    // The context must not be current when it is destroyed, or GLX would keep it alive until it is
    // released.
    gl_contexts::make_current(dpy, None, nullptr);
    // The context's vertex arrays go with it.
    gl_contexts::forget(rw->context);
    // What this context made may live on in the others of its group, on this display's driver state:
    // the display closes with the group's last context.
    const std::vector<void*> released = gl_contexts::leave_group(rw->context);
    {
        const XRecordsInUse in_use;
        glXDestroyContext(dpy, rw->context);
    }
    // Done after glXDestroyContext, which still needs its display open. The list holds the
    // displays that leave_group handed over for release.
    for (void* display : released)
        x_release_display(static_cast<Display*>(display));
    // Clearing the handle makes a second call stop at the check above, and whoever holds the
    // address from render_window_get_opengl_ctx_linux sees null.
    rw->context = nullptr;
    rw->drawable = 0;
    texture_gpu_reads::forget(this);
    return 1;
}

// Only a window in the renderer's list is destroyed. The search compares pointers without
// following them, so a pointer that is not listed gives 0 and is left untouched.
int RendererOpenGL::render_window_kill(RenderWindow* window) {
    release_vertex_array(*_rec);
    if (!window) return 0;
    std::vector<RenderWindow*>& list = _rec->render_windows;
    auto it = std::find(list.begin(), list.end(), window);
    if (it == list.end()) return 0;
    list.erase(it);
    // The current window is cleared before the delete, or the renderer would keep a dangling
    // pointer.
    if (get_current_render_window() == window) set_current_render_window(nullptr);
    render_window_cleanup(window);
    forget_render_window_name(window);
    // The record goes first because it is reached through the window; after `delete window` it
    // could no longer be found.
    delete gl_window_record(window);
    delete window;
    return 1;
}

int RendererOpenGL::render_window_killall() {
    release_vertex_array(*_rec);
    std::vector<RenderWindow*> list;
    // The list is moved to a local one, so the renderer's own is already empty while the windows
    // are being torn down and the loop does not depend on it.
    list.swap(_rec->render_windows);
    for (RenderWindow* window : list) {
        render_window_cleanup(window);
        forget_render_window_name(window);
        delete gl_window_record(window);
        delete window;
    }
    set_current_render_window(nullptr);
    return 1;
}

// ---- Extension lists ----

int RendererOpenGL::build_opengl_extensions_list(RenderWindow* window) {
    return build_opengl_extensions_list_linux(window);
}

// Needs a current context. The lists belong to the renderer, not to the window: once one window
// has filled them, further calls return 1 at once until destroy_opengl_extensions_list empties
// them.
int RendererOpenGL::build_opengl_extensions_list_linux(RenderWindow* window) {
    if (!_rec->gl_extensions.empty()) return 1;

    GLint count = 0;
    // The indexed query comes first because core profiles no longer accept
    // glGetString(GL_EXTENSIONS). On contexts older than version 3 the count stays 0 and the
    // single string below is used.
    auto get_stringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(glx_proc("glGetStringi"));
    if (get_stringi) {
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        if (count > 0) {
            for (GLint i = 0; i < count; ++i) {
                const GLubyte* name = get_stringi(GL_EXTENSIONS, static_cast<GLuint>(i));
                if (name)
                    _rec->gl_extensions.push_back(new OpenGLExtension(reinterpret_cast<const char*>(name)));
            }
            _rec->num_gl_extensions = count;
        }
    }
    if (count <= 0 || _rec->gl_extensions.empty()) {
        const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // With neither form available the function stops here, and the GLX facts are not gathered
        // either.
        if (!all) return 0;
        _split_extension_string(all, _rec->gl_extensions);
        _rec->num_gl_extensions = static_cast<int>(_rec->gl_extensions.size());
    }

    Display* dpy = window_display(window);
    if (dpy) {
        const int screen = DefaultScreen(dpy);
        int* info = _rec->glx_info_int;
        // A pointer to rows of 128 characters, so sizeof(text[i]) below is the row size of 128 and
        // not the size of a pointer.
        char(*text)[128] = _rec->glx_info_str;

        glXQueryVersion(dpy, &info[GLX_INFO_INT_MAJOR], &info[GLX_INFO_INT_MINOR]);
        tracef("GLX version: %d.%d", info[GLX_INFO_INT_MAJOR], info[GLX_INFO_INT_MINOR]);

        struct GlxString {
            const char* value;
            int index;
            const char* format;
        };
        const GlxString strings[] = {
            {glXQueryServerString(dpy, screen, GLX_VENDOR), GLX_INFO_STR_SERVER_VENDOR,
             "GLX_VENDOR (srv): %s"},
            {glXQueryServerString(dpy, screen, GLX_VERSION), GLX_INFO_STR_SERVER_VERSION,
             "GLX_VERSION (svr): %s"},
            {glXGetClientString(dpy, GLX_VENDOR), GLX_INFO_STR_CLIENT_VENDOR, "GLX_VENDOR (client): %s"},
            {glXGetClientString(dpy, GLX_VERSION), GLX_INFO_STR_CLIENT_VERSION, "GLX_VERSION (client): %s"},
        };
        for (const GlxString& s : strings) {
            // A failed query leaves the stored text for that entry as it was.
            if (!s.value) continue;
            snprintf(text[s.index], sizeof(text[s.index]), "%s", s.value);
            tracef(s.format, text[s.index]);
        }

        auto query_int =
            reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(glx_proc("glXQueryRendererIntegerMESA"));
        if (query_int) {
            // Four slots because the number of values depends on the attribute: the version query
            // fills three (major, minor, patch), while the others read here use only the first.
            unsigned int v[4] = {0, 0, 0, 0};
            query_int(dpy, screen, 0, GLX_RENDERER_VENDOR_ID_MESA, v);
            info[GLX_INFO_INT_RENDERER_VENDOR_ID] = static_cast<int>(v[0]);
            tracef("GLX_RENDERER_VENDOR_ID_MESA: %d", info[GLX_INFO_INT_RENDERER_VENDOR_ID]);
            query_int(dpy, screen, 0, GLX_RENDERER_DEVICE_ID_MESA, v);
            info[GLX_INFO_INT_RENDERER_DEVICE_ID] = static_cast<int>(v[0]);
            tracef("GLX_RENDERER_DEVICE_ID_MESA: %d", info[GLX_INFO_INT_RENDERER_DEVICE_ID]);
            query_int(dpy, screen, 0, GLX_RENDERER_VERSION_MESA, v);
            info[GLX_INFO_INT_RENDERER_VERSION_MAJOR] = static_cast<int>(v[0]);
            info[GLX_INFO_INT_RENDERER_VERSION_MINOR] = static_cast<int>(v[1]);
            info[GLX_INFO_INT_RENDERER_VERSION_PATCH] = static_cast<int>(v[2]);
            tracef("GLX_RENDERER_VERSION_MESA: %d.%d.%d", info[GLX_INFO_INT_RENDERER_VERSION_MAJOR],
                   info[GLX_INFO_INT_RENDERER_VERSION_MINOR], info[GLX_INFO_INT_RENDERER_VERSION_PATCH]);
            query_int(dpy, screen, 0, GLX_RENDERER_ACCELERATED_MESA, v);
            info[GLX_INFO_INT_RENDERER_ACCELERATED] = static_cast<int>(v[0]);
            tracef("GLX_RENDERER_ACCELERATED_MESA: %d", info[GLX_INFO_INT_RENDERER_ACCELERATED]);
            query_int(dpy, screen, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, v);
            info[GLX_INFO_INT_RENDERER_VIDEO_MEMORY] = static_cast<int>(v[0]);
            tracef("GLX_RENDERER_VIDEO_MEMORY_MESA: %d MB", info[GLX_INFO_INT_RENDERER_VIDEO_MEMORY]);
            query_int(dpy, screen, 0, GLX_RENDERER_UNIFIED_MEMORY_ARCHITECTURE_MESA, v);
            info[GLX_INFO_INT_RENDERER_UNIFIED_MEMORY] = static_cast<int>(v[0]);
            tracef("GLX_RENDERER_UNIFIED_MEMORY_ARCHITECTURE_MESA: %s",
                   info[GLX_INFO_INT_RENDERER_UNIFIED_MEMORY] ? "YES" : "NO");
        }

        auto query_str =
            reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC>(glx_proc("glXQueryRendererStringMESA"));
        if (query_str) {
            // The same attribute names as in the integer queries, but this function returns
            // readable text for them instead of numeric ids.
            if (const char* s = query_str(dpy, screen, 0, GLX_RENDERER_VENDOR_ID_MESA)) {
                snprintf(text[GLX_INFO_STR_RENDERER_VENDOR_ID], sizeof(text[0]), "%s", s);
                tracef("GLX_RENDERER_VENDOR_ID_MESA: %s", text[GLX_INFO_STR_RENDERER_VENDOR_ID]);
            }
            if (const char* s = query_str(dpy, screen, 0, GLX_RENDERER_DEVICE_ID_MESA)) {
                snprintf(text[GLX_INFO_STR_RENDERER_DEVICE_ID], sizeof(text[0]), "%s", s);
                tracef("GLX_RENDERER_DEVICE_ID_MESA: %s", text[GLX_INFO_STR_RENDERER_DEVICE_ID]);
            }
        }

        _split_extension_string(glXQueryServerString(dpy, screen, GLX_EXTENSIONS),
                                _rec->glx_server_extensions);
        _split_extension_string(glXGetClientString(dpy, GLX_EXTENSIONS), _rec->glx_client_extensions);
        // Counts the client's list only; the server's has its own getter,
        // glx_get_server_num_extensions.
        _rec->num_glx_extensions = static_cast<int>(_rec->glx_client_extensions.size());
    }
    return _rec->num_gl_extensions != 0 ? 1 : 0;
}

// Emptying gl_extensions is also what allows the next build to run, since the builder returns
// early while that list has entries.
int RendererOpenGL::destroy_opengl_extensions_list(RenderWindow*) {
    free_extension_list(_rec->gl_extensions);
    free_extension_list(_rec->glx_server_extensions);
    free_extension_list(_rec->glx_client_extensions);
    return 1;
}

int RendererOpenGL::get_num_opengl_extensions(RenderWindow*) {
    return static_cast<int>(_rec->gl_extensions.size());
}
// Returns the number stored when the list was built, whereas get_num_opengl_extensions reads the
// list's present size.
int RendererOpenGL::get_num_GL_extensions(RenderWindow*) {
    return _rec->num_gl_extensions;
}
int RendererOpenGL::get_num_WGL_extensions(RenderWindow*) {
    return _rec->num_wgl_extensions;
}
int RendererOpenGL::get_num_GLX_extensions(RenderWindow*) {
    return _rec->num_glx_extensions;
}

const char* RendererOpenGL::get_opengl_extension(RenderWindow*, unsigned int index) {
    return extension_at(_rec->gl_extensions, index);
}

// Compares whole names, so a mere prefix does not match. Only the GL list is searched; GLX
// extensions are not found here.
int RendererOpenGL::check_opengl_extension(RenderWindow*, const char* name) {
    if (!name) return 0;
    for (const OpenGLExtension* e : _rec->gl_extensions)
        if (strcmp(e->get_name(), name) == 0) return 1;
    return 0;
}

// ---- GLX extensions and facts ----

int RendererOpenGL::glx_get_server_num_extensions(RenderWindow*) {
    return static_cast<int>(_rec->glx_server_extensions.size());
}

const char* RendererOpenGL::glx_get_server_extension(RenderWindow*, unsigned int index) {
    return extension_at(_rec->glx_server_extensions, index);
}

int RendererOpenGL::glx_get_client_num_extensions(RenderWindow*) {
    return static_cast<int>(_rec->glx_client_extensions.size());
}

const char* RendererOpenGL::glx_get_client_extension(RenderWindow*, unsigned int index) {
    return extension_at(_rec->glx_client_extensions, index);
}

// The codes share one numbering with glx_get_renderer_info_str: 5 to 8 and 11 to 16 are integers,
// the rest of 1 to 16 are texts. Code 12, for example, reads the minor version stored from v[1].
// An unknown code leaves *value untouched, so callers should set it beforehand.
void RendererOpenGL::glx_get_renderer_info_int(int code, int* value) {
    if (!value) return;
    int index = -1;
    switch (code) {
    case 5:
        index = GLX_INFO_INT_MAJOR;
        break;
    case 6:
        index = GLX_INFO_INT_MINOR;
        break;
    case 7:
        index = GLX_INFO_INT_RENDERER_VENDOR_ID;
        break;
    case 8:
        index = GLX_INFO_INT_RENDERER_DEVICE_ID;
        break;
    case 11:
        index = GLX_INFO_INT_RENDERER_VERSION_MAJOR;
        break;
    case 12:
        index = GLX_INFO_INT_RENDERER_VERSION_MINOR;
        break;
    case 13:
        index = GLX_INFO_INT_RENDERER_VERSION_PATCH;
        break;
    case 14:
        index = GLX_INFO_INT_RENDERER_ACCELERATED;
        break;
    case 15:
        index = GLX_INFO_INT_RENDERER_VIDEO_MEMORY;
        break;
    case 16:
        index = GLX_INFO_INT_RENDERER_UNIFIED_MEMORY;
        break;
    default:
        return;
    }
    *value = _rec->glx_info_int[index];
}

// Serves codes 1 to 4, 9 and 10; for any other code the caller's buffer is not written, not even
// with a terminator.
void RendererOpenGL::glx_get_renderer_info_str(int code, char* value) {
    if (!value) return;
    int index = -1;
    switch (code) {
    case 1:
        index = GLX_INFO_STR_SERVER_VENDOR;
        break;
    case 2:
        index = GLX_INFO_STR_SERVER_VERSION;
        break;
    case 3:
        index = GLX_INFO_STR_CLIENT_VENDOR;
        break;
    case 4:
        index = GLX_INFO_STR_CLIENT_VERSION;
        break;
    case 9:
        index = GLX_INFO_STR_RENDERER_VENDOR_ID;
        break;
    case 10:
        index = GLX_INFO_STR_RENDERER_DEVICE_ID;
        break;
    default:
        return;
    }
    // The buffer must have room for 128 bytes, the size of a stored row; its length cannot be
    // checked from here.
    snprintf(value, 128, "%s", _rec->glx_info_str[index]);
}

} // namespace ksc
