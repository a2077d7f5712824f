// Render windows of the OpenGL renderer on real X windows: contexts, binding, swapping, extension
// lists and GLX facts.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "base/ksc_x_connection.h"
#include "gl_test_window.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_contexts.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/glext.h>
#include <X11/extensions/XShm.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using kstest::GLTestWindow;
using kstest::GLWindowOptions;

// One row of the table in the first test. The fields before expect_versioned are copied into the
// window options, and expect_versioned picks which branch of profile and flag checks the result
// has to meet.
struct ContextCase {
    const char* label;
    int major;
    int minor;
    bool core;
    bool forward_compatible;
    bool debug;
    bool expect_versioned; // a 4.x context made with glXCreateContextAttribsARB
};

// Needs a current context. An enum the context rejects leaves v at 0 and records a GL error, so a
// result of 0 can also mean a refused query; the first context test reads glGetError after its
// queries to tell the two apart.
GLint gl_int(GLenum pname) {
    GLint v = 0;
    glGetIntegerv(pname, &v);
    return v;
}

TEST(RenderWindowContext, RequestDecidesLegacyOrVersionedContextAndTheCopyRecordsTheResult) {
    // The 3.3 row still expects a major version of 4 or more, so the requested numbers choose the
    // kind of context and are not the version the window ends up with.
    const ContextCase cases[] = {
        {"2.1 default", 2, 1, false, false, false, false},
        {"4.3 core", 4, 3, true, false, false, true},
        {"4.0 compatibility", 4, 0, false, false, false, true},
        {"3.3 core forward compatible", 3, 3, true, true, false, true},
        {"4.5 core debug", 4, 5, true, false, true, true},
    };
    for (const ContextCase& c : cases) {
        SCOPED_TRACE(c.label);
        GLWindowOptions o;
        o.gl_major = c.major;
        o.gl_minor = c.minor;
        o.core_profile = c.core;
        o.forward_compatible = c.forward_compatible;
        o.debug_context = c.debug;
        o.start = false;
        GLTestWindow w(o);
        // ASSERT leaves the whole test, so a failure here also skips the rows after this one; the
        // EXPECT checks below let the loop go on.
        ASSERT_TRUE(w.initialized());
        ksc::RenderWindow* rw = w.window();
        EXPECT_TRUE(rw->is_initialized());
        ASSERT_NE(w.context(), nullptr);
        EXPECT_EQ(glXGetCurrentContext(), w.context()) << "the new context is current";
        EXPECT_EQ(glXGetCurrentDrawable(), w.xwindow());

        const GLint major = gl_int(GL_MAJOR_VERSION);
        const GLint minor = gl_int(GL_MINOR_VERSION);
        // The window keeps its own copy of the request, and initialisation overwrites the version
        // in that copy with what GL reports. If the 4.0 row gets a 4.6 context, this copy reads 4
        // and 6 while the caller's request still holds 4 and 0.
        EXPECT_EQ(rw->get_request().gl_version_major, major);
        EXPECT_EQ(rw->get_request().gl_version_minor, minor);
        // The caller's own request is copied, not changed.
        EXPECT_EQ(w.request().gl_version_major, c.major);

        const GLint profile = gl_int(GL_CONTEXT_PROFILE_MASK);
        const GLint flags = gl_int(GL_CONTEXT_FLAGS);
        if (c.expect_versioned) {
            EXPECT_GE(major, 4);
            EXPECT_EQ(profile, c.core ? GL_CONTEXT_CORE_PROFILE_BIT : GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
            // The mask leaves a bit value, not 0 or 1, so it is compared with 0 first to give a
            // bool that can be matched against the row's flag.
            EXPECT_EQ((flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT) != 0, c.forward_compatible);
            EXPECT_EQ((flags & GL_CONTEXT_FLAG_DEBUG_BIT) != 0, c.debug);
        } else {
            // A legacy context is a compatibility context without flags.
            EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, GL_CONTEXT_CORE_PROFILE_BIT);
            EXPECT_EQ(flags & (GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT | GL_CONTEXT_FLAG_DEBUG_BIT), 0);
        }
        // GL keeps an error until it is read, so this one call also covers the version, profile
        // and flag queries above.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(RenderWindowContext, VersionedContextAsksForTheVersionTheLegacyContextReports) {
    GLWindowOptions legacy;
    legacy.start = false;
    GLTestWindow probe(legacy);
    ASSERT_TRUE(probe.initialized());
    // After initialisation the window's request holds the version GL reported, so the probe gives
    // the expected numbers without fixing them to one driver.
    const int legacy_major = probe.window()->get_request().gl_version_major;
    const int legacy_minor = probe.window()->get_request().gl_version_minor;

    GLWindowOptions o;
    o.gl_major = 3;
    o.gl_minor = 0;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    // If the probe reports 4.6, this window must record 4.6 too and not the 3.0 it was given: the
    // request's own numbers do not survive initialisation.
    EXPECT_EQ(w.window()->get_request().gl_version_major, legacy_major);
    EXPECT_EQ(w.window()->get_request().gl_version_minor, legacy_minor);
}

TEST(RenderWindowContext, StencilFollowsTheDepthBitsAndUnknownMsaaNamesMeanNoSamples) {
    struct {
        int depth_bits;
        const char* msaa;
    } cases[] = {{24, "Off"}, {24, "16X MSAA"}, {24, "4x msaa"}, {16, "Off"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.depth_bits) + " " + c.msaa);
        GLWindowOptions o;
        o.depth_bits = c.depth_bits;
        o.msaa_mode = c.msaa;
        o.start = false;
        GLTestWindow w(o);
        ASSERT_TRUE(w.initialized());
        // GLX treats a requested depth size as a minimum, so the 16-bit row may come back with 24
        // bits and an exact comparison would fail on a good visual.
        EXPECT_GE(gl_int(GL_DEPTH_BITS), c.depth_bits);
        // Both the 24-bit and the 16-bit request have to give 8 stencil bits; the window options
        // set here hold no stencil size of their own.
        EXPECT_EQ(gl_int(GL_STENCIL_BITS), 8);
        EXPECT_EQ(gl_int(GL_SAMPLES), 0);
    }
}

TEST(RenderWindowContext, SecondInitialiseKeepsTheFirstContext) {
    GLWindowOptions o;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    GLXContext first = w.context();
    // Starts from the request already in use and changes the version and the profile, so a second
    // initialisation that was really applied would show up in core_profile.
    ksc::RenderWindowData other = w.request();
    other.gl_version_major = 4;
    other.core_profile = true;
    // The result 1 means that the window has a context, not that the new request was taken: the
    // context stays the same and the stored request keeps its profile.
    EXPECT_EQ(w.renderer()->render_window_initialize(w.window(), &other, nullptr), 1);
    EXPECT_EQ(w.context(), first);
    EXPECT_FALSE(w.window()->get_request().core_profile);
}

TEST(RenderWindowContext, WindowWithoutDisplayOrVisualGetsNoContext) {
    Display* dpy = kstest::open_display();
    ASSERT_NE(dpy, nullptr);
    {
        // The renderer lives in an inner block so that it is destroyed before XCloseDisplay; the
        // second window's request points at that display.
        ksc::RendererOpenGL r;
        unsigned int xid = 0;
        ksc::RenderWindowData no_display;
        // The native window pointer is set although the display is not, so the missing display is
        // what makes this initialisation fail.
        no_display.native_window = &xid;
        ksc::RenderWindow* a = r.render_window_create();
        EXPECT_EQ(r.render_window_initialize(a, &no_display, nullptr), 0);
        EXPECT_FALSE(a->is_initialized());

        ksc::RenderWindowData impossible;
        impossible.native_display = dpy;
        impossible.native_window = &xid;
        // Display and window pointer are both given here, which leaves the choice of a visual as
        // the step that fails.
        impossible.depth_bits = 64; // no visual has that much depth
        ksc::RenderWindow* b = r.render_window_create();
        EXPECT_EQ(r.render_window_initialize(b, &impossible, nullptr), 0);
        EXPECT_FALSE(b->is_initialized());
        // A window whose initialisation failed can still be passed to bind and swap: both answer
        // 0, so callers have to look at the result.
        EXPECT_EQ(r.render_window_bind(a, true), 0);
        EXPECT_EQ(r.render_window_display_framebuffer(nullptr, a), 0);
    }
    XCloseDisplay(dpy);
}

TEST(RenderWindowContext, BindReleasesAndRestoresTheContext) {
    GLWindowOptions o;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    ksc::RendererOpenGL* r = w.renderer();
    // Passing false releases the context from this thread without destroying it, which is why the
    // same context can be made current again two lines further down.
    EXPECT_EQ(r->render_window_bind(w.window(), false), 1);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_EQ(r->render_window_bind(w.window(), true), 1);
    EXPECT_EQ(glXGetCurrentContext(), w.context());
    EXPECT_EQ(r->render_window_bind(nullptr, true), 0);
    EXPECT_EQ(r->render_window_opengl_get_ctx(nullptr), nullptr);
    // The swap goes by its second argument: with a null first argument and a window it succeeds,
    // and with both null it returns 0.
    EXPECT_EQ(r->render_window_display_framebuffer(nullptr, w.window()), 1);
    EXPECT_EQ(r->render_window_display_framebuffer(nullptr, nullptr), 0);
    // Mesa offers a swap-interval entry point but not the NVIDIA delay.
    EXPECT_EQ(r->render_window_vsync(w.window(), false), 1);
    EXPECT_EQ(r->render_window_opengl_delay_before_swap(w.window(), 0.001f), 0);
}

// Windows end on their render threads and close their connections while other windows draw: each
// swap's shared-memory image looks up the X extension library's record of its connection, in a list a
// closing connection frees its own record from, which the look-up may be reading.
TEST(RenderWindowContext, ConnectionsClosedOnAnotherThreadWhileAWindowSwapsLeaveTheProcessWhole) {
    // Turns on Xlib's own locking before the window below opens its connection, because from here
    // on two threads work in Xlib at the same time.
    XInitThreads();
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    std::atomic<bool> stop{false};
    std::atomic<int> closed{0};
    // Opens, queries and closes a connection of its own in each round. A failed open just tries
    // again and is not counted, so closed holds the number of full rounds.
    std::thread ending([&] {
        while (!stop) {
            Display* d = ksc::x_open_display(nullptr);
            if (!d) continue;
            {
                // As a new window's first swap does on its connection.
                const ksc::XRecordsInUse in_use;
                // This look-up is what the in_use guard covers. The inner block ends the guard
                // before the same thread goes on to x_close_display.
                XShmQueryExtension(d);
            }
            ksc::x_close_display(d);
            ++closed;
        }
    });
    // swapped and bound add up the results of their calls, which are 1 on success, so being equal
    // to frames at the end means that no swap and no bind failed.
    int frames = 0, swapped = 0, bound = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Runs for at least three seconds and also until 20 connections were closed, so a slow X
    // server makes the test longer and does not leave the overlap untested.
    while (std::chrono::steady_clock::now() < end || closed.load() < 20) {
        // The lowest bit of the frame number switches the red clear between 0 and 1, so
        // neighbouring frames have different contents.
        glClearColor(static_cast<float>(frames & 1), 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        swapped += r->render_window_display_framebuffer(nullptr, w.window());
        bound += r->render_window_bind(w.window(), true);
        ++frames;
    }
    // The flag has to be set before the join, as the thread's loop ends on nothing else. No ASSERT
    // stands between thread start and join: an early return would destroy a joinable std::thread,
    // which ends the process.
    stop = true;
    ending.join();
    EXPECT_EQ(frames, swapped);
    EXPECT_EQ(frames, bound);
    EXPECT_GE(closed.load(), 20);
}

TEST(RenderWindowContext, SharedWorkerContextSeesTheObjectsOfTheMainContext) {
    GLWindowOptions o;
    o.gl_major = 4;
    o.gl_minor = 5;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());

    GLuint texture = 0;
    glGenTextures(1, &texture);
    // glGenTextures only reserves a name. glIsTexture answers true from the first bind on, so
    // without this line the check below would fail even in the main context.
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(glIsTexture(texture));

    GLWindowOptions worker_options = o;
    worker_options.share_window = w.window();
    // Adding a window leaves the new window's context current, so the glIsTexture call further
    // down asks the worker and not the main window.
    ksc::RenderWindow* worker = w.add_window(worker_options);
    ASSERT_NE(worker, nullptr);
    ASSERT_NE(w.context_of(worker), w.context());
    EXPECT_EQ(glXGetCurrentContext(), w.context_of(worker));
    EXPECT_GE(worker->get_request().gl_version_major, 4);
    EXPECT_TRUE(glIsTexture(texture)) << "the worker context does not share the main context's objects";

    // A worker without a share window sees nothing of it.
    GLWindowOptions lone_options = o;
    ksc::RenderWindow* lone = w.add_window(lone_options);
    ASSERT_NE(lone, nullptr);
    // Without sharing, each context has its own texture names, so the number that is a texture in
    // the main context means nothing in this one.
    EXPECT_FALSE(glIsTexture(texture));

    // The unshared context is current at this point, and glDeleteTextures silently ignores names
    // it does not know, so the owner has to be bound before the delete.
    w.renderer()->render_window_bind(w.window(), true);
    glDeleteTextures(1, &texture);
}

// Windows with the default GL 2.1 context asked to share another window's objects: a texture and a
// vertex buffer the first window made draw in the second one, whether the first window's context is
// a legacy one or a versioned one.
TEST(RenderWindowContext, ALegacyContextAskedToShareDrawsTheOtherWindowsTextureAndMesh) {
    // The first pass makes a 2.1 context and the second a 4.5 one. The second window uses default
    // options in both passes, so just the side that owns the objects changes.
    for (int first_major : {2, 4}) {
        SCOPED_TRACE(first_major);
        GLWindowOptions o;
        o.gl_major = first_major;
        o.gl_minor = first_major == 2 ? 1 : 5;
        o.start = false;
        GLTestWindow w(o);
        ASSERT_TRUE(w.initialized());

        // A red 1x1 texture and a quad over the whole viewport, made in the first window's context.
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        const unsigned char red[4] = {255, 0, 0, 255};
        // Nearest filtering needs no level beyond 0 and returns the stored texel unblended, so the
        // pixel read at the end can be compared with exact values.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, red);
        // GLX entry points are independent of the context, so the pointers fetched here still
        // serve after the second window's context has become current.
        auto gen_buffers = reinterpret_cast<PFNGLGENBUFFERSPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGenBuffers")));
        auto bind_buffer = reinterpret_cast<PFNGLBINDBUFFERPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glBindBuffer")));
        auto buffer_data = reinterpret_cast<PFNGLBUFFERDATAPROC>(
            glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glBufferData")));
        ASSERT_TRUE(gen_buffers && bind_buffer && buffer_data);
        GLuint buffer = 0;
        gen_buffers(1, &buffer);
        bind_buffer(GL_ARRAY_BUFFER, buffer);
        // Four x, y corners in order around the square from -1 to 1, which a triangle fan turns
        // into two triangles over the full viewport.
        const float quad[] = {-1, -1, 1, -1, 1, 1, -1, 1};
        buffer_data(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        bind_buffer(GL_ARRAY_BUFFER, 0);
        // Another context may rely on these objects only once the commands that filled them are
        // complete, so the first context finishes its work before the second one is made.
        glFinish();

        GLWindowOptions second = GLWindowOptions();
        second.share_window = w.window();
        // Starts after the first window exists, so the captured text belongs to the making of the
        // second window.
        kstest::LogCapture log;
        ksc::RenderWindow* other = w.add_window(second);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(glXGetCurrentContext(), w.context_of(other));
        EXPECT_EQ(std::string::npos, log.text().find("shares nothing")) << log.text();

        glViewport(0, 0, second.width, second.height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Replace mode lets the texel stand in for the vertex colour. No texture coordinates are
        // sent; with a 1x1 texture the current coordinate does just as well.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        bind_buffer(GL_ARRAY_BUFFER, buffer);
        glEnableClientState(GL_VERTEX_ARRAY);
        // With a buffer bound to GL_ARRAY_BUFFER the pointer is an offset into it, so nullptr
        // means the first byte of the shared quad and not client memory.
        glVertexPointer(2, GL_FLOAT, 0, nullptr);
        glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
        glDisableClientState(GL_VERTEX_ARRAY);
        bind_buffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_TEXTURE_2D);
        unsigned char px[4] = {};
        // A missing quad leaves the black clear colour, so red would be 0. A quad drawn without
        // its texture would be white, which the green and blue checks catch.
        glReadPixels(second.width / 2, second.height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        EXPECT_EQ(255, px[0]) << "the second window's context does not share the first one's objects";
        EXPECT_EQ(0, px[1]);
        EXPECT_EQ(0, px[2]);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

        w.renderer()->render_window_bind(w.window(), true);
        glDeleteTextures(1, &texture);
    }
}

// The renderer's number of the current context follows the binds of this thread's windows, which
// it notes as it makes them current: each context keeps its number, a release gives 0, and a
// destroyed context's number is given up.
TEST(RenderWindowContext, TheCurrentContextNumberFollowsTheBindsOfThisThread) {
    GLWindowOptions o;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    ksc::RendererOpenGL* r = w.renderer();
    const uint64_t first = ksc::gl_contexts::current();
    EXPECT_NE(first, 0u);
    ksc::RenderWindow* worker = w.add_window(o);
    ASSERT_NE(worker, nullptr);
    const uint64_t second = ksc::gl_contexts::current();
    EXPECT_NE(second, 0u);
    EXPECT_NE(second, first);

    // The worker's context is the current one here, yet releasing the first window still leaves
    // this thread with none: a release is not limited to the window's own context.
    ASSERT_EQ(r->render_window_bind(w.window(), false), 1);
    EXPECT_EQ(ksc::gl_contexts::current(), 0u);
    ASSERT_EQ(r->render_window_bind(w.window(), true), 1);
    EXPECT_EQ(ksc::gl_contexts::current(), first);
    ASSERT_EQ(r->render_window_bind(worker, true), 1);
    EXPECT_EQ(ksc::gl_contexts::current(), second);

    // The worker is current when it is cleaned up, so its number has to leave both places:
    // current() falls back to 0 and alive() turns false, while the first context is untouched.
    EXPECT_EQ(r->render_window_cleanup(worker), 1);
    EXPECT_EQ(ksc::gl_contexts::current(), 0u);
    EXPECT_FALSE(ksc::gl_contexts::alive(second));
    EXPECT_TRUE(ksc::gl_contexts::alive(first));
    ASSERT_EQ(r->render_window_bind(w.window(), true), 1);
    EXPECT_EQ(ksc::gl_contexts::current(), first);
}

TEST(RenderWindowContext, CleanupDestroysTheContextAndEmptiesTheListsButKeepsTheCounts) {
    GLWindowOptions o;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::RenderWindow* rw = w.window();
    const int counted = r->get_num_GL_extensions(rw);
    ASSERT_GT(counted, 0);
    ASSERT_GT(r->glx_get_client_num_extensions(rw), 0);

    EXPECT_EQ(r->render_window_cleanup(rw), 1);
    EXPECT_FALSE(rw->is_initialized());
    EXPECT_EQ(w.context(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    // Two getters that agree before the cleanup part here: get_num_opengl_extensions follows the
    // emptied list, while get_num_GL_extensions still gives the count taken earlier.
    EXPECT_EQ(r->get_num_opengl_extensions(rw), 0);
    EXPECT_EQ(r->glx_get_client_num_extensions(rw), 0);
    EXPECT_EQ(r->glx_get_server_num_extensions(rw), 0);
    EXPECT_EQ(r->get_num_GL_extensions(rw), counted);
    // Cleaning up a window that has no context any more counts as success; a null window is what
    // gives 0.
    EXPECT_EQ(r->render_window_cleanup(rw), 1);
    EXPECT_EQ(r->render_window_cleanup(nullptr), 0);

    // Initialising again builds the lists again.
    EXPECT_EQ(r->render_window_initialize(rw, &w.request(), nullptr), 1);
    EXPECT_EQ(r->get_num_opengl_extensions(rw), counted);

    EXPECT_EQ(r->render_window_kill(rw), 1);
    EXPECT_EQ(r->get_current_render_window(), nullptr);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
}

TEST(RenderWindowExtensions, GlListMatchesTheContextAndLookupIsExact) {
    GLWindowOptions o;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::RenderWindow* rw = w.window();

    const int n = r->get_num_opengl_extensions(rw);
    ASSERT_EQ(n, gl_int(GL_NUM_EXTENSIONS));
    EXPECT_EQ(r->get_num_GL_extensions(rw), n);
    EXPECT_EQ(r->get_num_WGL_extensions(rw), 0);
    // Indices run from 0 to n - 1, so n is the first one out of range and must give null.
    EXPECT_EQ(r->get_opengl_extension(rw, static_cast<unsigned int>(n)), nullptr);
    const std::string first = r->get_opengl_extension(rw, 0);
    EXPECT_EQ(r->check_opengl_extension(rw, first.c_str()), 1);
    EXPECT_EQ(r->check_opengl_extension(nullptr, first.c_str()), 1) << "the window is not needed";
    // GL extension names begin with GL_ in capitals, so the lower-case copy is a different string
    // and shows that the look-up minds case.
    std::string lower = first;
    for (char& ch : lower)
        ch = static_cast<char>(tolower(ch));
    EXPECT_EQ(r->check_opengl_extension(rw, lower.c_str()), 0);
    // Drops the last character: a name that is merely the beginning of a listed one must not be
    // found.
    EXPECT_EQ(r->check_opengl_extension(rw, first.substr(0, first.size() - 1).c_str()), 0);
    EXPECT_EQ(r->check_opengl_extension(rw, nullptr), 0);
    // Built once per renderer: a second build changes nothing.
    EXPECT_EQ(r->build_opengl_extensions_list(rw), 1);
    EXPECT_EQ(r->get_num_opengl_extensions(rw), n);
}

TEST(RenderWindowExtensions, GlxListsAndFactsComeFromTheDisplay) {
    // Set up before the window, because the GLX lines checked at the end are logged while the
    // window is initialised.
    kstest::LogCapture log;
    GLWindowOptions o;
    o.start = false;
    GLTestWindow w(o);
    ASSERT_TRUE(w.initialized());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::RenderWindow* rw = w.window();
    Display* dpy = w.display();

    std::vector<ksc::OpenGLExtension*> expected;
    // Splits the client string with the renderer's own splitter, so both lists follow the same
    // rules. The entries belong to the caller, which deletes them after the comparison.
    ksc::_split_extension_string(glXGetClientString(dpy, GLX_EXTENSIONS), expected);
    ASSERT_FALSE(expected.empty());
    // Equal sizes are asserted before the loop, which uses the indices of expected to ask the
    // renderer.
    ASSERT_EQ(r->glx_get_client_num_extensions(rw), static_cast<int>(expected.size()));
    EXPECT_EQ(r->get_num_GLX_extensions(rw), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_STREQ(r->glx_get_client_extension(rw, static_cast<unsigned int>(i)), expected[i]->get_name());
    for (ksc::OpenGLExtension* e : expected)
        delete e;
    EXPECT_EQ(r->glx_get_client_extension(rw, 100000), nullptr);
    EXPECT_GT(r->glx_get_server_num_extensions(rw), 0);
    EXPECT_EQ(r->glx_get_server_extension(rw, 100000), nullptr);

    int major = 0, minor = 0;
    glXQueryVersion(dpy, &major, &minor);
    int value = -1;
    // Numbers 5 and 6 select the major and minor GLX version, both checked against a direct query
    // on the window's own display.
    r->glx_get_renderer_info_int(5, &value);
    EXPECT_EQ(value, major);
    r->glx_get_renderer_info_int(6, &value);
    EXPECT_EQ(value, minor);
    // Back to -1, which no version number is, so the next check can tell that a string fact left
    // the output alone.
    value = -1;
    r->glx_get_renderer_info_int(1, &value); // a string fact
    EXPECT_EQ(value, -1);
    r->glx_get_renderer_info_int(5, nullptr);

    char text[128] = "untouched";
    r->glx_get_renderer_info_str(3, text);
    EXPECT_STREQ(text, glXGetClientString(dpy, GLX_VENDOR));
    r->glx_get_renderer_info_str(1, text);
    EXPECT_STREQ(text, glXQueryServerString(dpy, DefaultScreen(dpy), GLX_VENDOR));
    // Restores the marker text over the vendor name, so that an int fact writing into the buffer
    // would be noticed.
    snprintf(text, sizeof(text), "untouched");
    r->glx_get_renderer_info_str(5, text); // an int fact
    EXPECT_STREQ(text, "untouched");

    char line[256];
    snprintf(line, sizeof(line), "[OpenGL] GLX version: %d.%d", major, minor);
    EXPECT_TRUE(log.contains(line)) << line;
    EXPECT_TRUE(log.contains("[OpenGL] GLX_VENDOR (srv): "));
    EXPECT_TRUE(log.contains("[OpenGL] GLX_VERSION (client): "));
}

} // namespace
