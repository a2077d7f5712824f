// The engine's own CPU cost per scripted draw of the sample demo "boxes", without the GL driver's:
// the demo runs in this process through the engine facade on a real GLX window, and once its
// meshes are uploaded the GL calls that set state or draw (and the buffer swap) return at once.
// What remains per mesh is the Lua loop and the engine path from the script's calls to the GL call.
// The Lua loop alone is measured by a second run whose two per-mesh calls are a trivial C function
// of Lua's base library; the engine path is the difference. Needs an X display (tools/with-xvfb).
//
// Usage: engine_draw_bench <demo directory>                      the table, each run a child process
//        engine_draw_bench <demo directory> <meshes> <frames> [lua]   one run (for perf or valgrind)
#define GL_GLEXT_PROTOTYPES 1

#include "ksl_app_engine.h"

#include "bench_gl_window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// ---- The GL calls that do nothing while `g_null_gl` is set ----
//
// The engine reaches GL 1.1 entry points through libGL's symbols and the others through
// glXGetProcAddressARB; this program defines both (its symbols come first for the libraries it
// loads), so every call of the list below passes here and is forwarded only while the flag is off.

namespace {

bool g_null_gl = false;
// Draw calls that reached GL while it did nothing: the check that the demo really drew.
long g_null_draws = 0;

template <typename F> F real_symbol(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

#define BENCH_GL_VOID(name, params, args)                                                                    \
    namespace {                                                                                              \
    void(APIENTRY * real_##name) params = nullptr;                                                           \
    long calls_##name = 0;                                                                                   \
    void APIENTRY null_##name params {                                                                       \
        if (!g_null_gl) {                                                                                    \
            real_##name args;                                                                                \
            return;                                                                                          \
        }                                                                                                    \
        ++calls_##name;                                                                                      \
        if (strncmp(#name, "glDraw", 6) == 0) ++g_null_draws;                                                \
    }                                                                                                        \
    }

// Entry points fetched by name.
#define BENCH_GL_FETCHED(X)                                                                                  \
    X(glUseProgram, (GLuint p), (p))                                                                         \
    X(glUniform1i, (GLint l, GLint a), (l, a))                                                               \
    X(glUniform1f, (GLint l, GLfloat a), (l, a))                                                             \
    X(glUniform2f, (GLint l, GLfloat a, GLfloat b), (l, a, b))                                               \
    X(glUniform3f, (GLint l, GLfloat a, GLfloat b, GLfloat c), (l, a, b, c))                                 \
    X(glUniform4f, (GLint l, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (l, a, b, c, d))                   \
    X(glUniform4fv, (GLint l, GLsizei n, const GLfloat* v), (l, n, v))                                       \
    X(glUniformMatrix3fv, (GLint l, GLsizei n, GLboolean t, const GLfloat* v), (l, n, t, v))                 \
    X(glUniformMatrix4fv, (GLint l, GLsizei n, GLboolean t, const GLfloat* v), (l, n, t, v))                 \
    X(glBindVertexArray, (GLuint a), (a))                                                                    \
    X(glBindBuffer, (GLenum t, GLuint b), (t, b))                                                            \
    X(glEnableVertexAttribArray, (GLuint i), (i))                                                            \
    X(glDisableVertexAttribArray, (GLuint i), (i))                                                           \
    X(glVertexAttribPointer, (GLuint i, GLint s, GLenum t, GLboolean n, GLsizei st, const void* p),          \
      (i, s, t, n, st, p))                                                                                   \
    X(glDrawRangeElements, (GLenum m, GLuint a, GLuint b, GLsizei c, GLenum t, const void* i),               \
      (m, a, b, c, t, i))                                                                                    \
    X(glDrawElementsInstancedARB, (GLenum m, GLsizei c, GLenum t, const void* i, GLsizei n),                 \
      (m, c, t, i, n))                                                                                       \
    X(glActiveTexture, (GLenum t), (t))                                                                      \
    X(glBindSampler, (GLuint u, GLuint s), (u, s))                                                           \
    X(glBindFramebuffer, (GLenum t, GLuint f), (t, f))                                                       \
    X(glBindBufferBase, (GLenum t, GLuint i, GLuint b), (t, i, b))                                           \
    X(glBlendEquation, (GLenum m), (m))                                                                      \
    X(glBlendFuncSeparate, (GLenum a, GLenum b, GLenum c, GLenum d), (a, b, c, d))                           \
    X(glPatchParameteri, (GLenum p, GLint v), (p, v))                                                        \
    X(glPrimitiveRestartIndex, (GLuint i), (i))                                                              \
    X(glVertexAttrib4f, (GLuint i, GLfloat a, GLfloat b, GLfloat c, GLfloat d), (i, a, b, c, d))             \
    X(glVertexAttrib4fv, (GLuint i, const GLfloat* v), (i, v))                                               \
    X(glDrawBuffers, (GLsizei n, const GLenum* b), (n, b))

BENCH_GL_FETCHED(BENCH_GL_VOID)

// libGL's own symbols: the draws, the clear, the swap and the state calls of GL 1.1 (a lookup by
// name of these gets the stand-in too). The state calls are counted so that a change that adds one
// per draw shows in the table below.
#define BENCH_GL_LINKED(X)                                                                                   \
    X(glDrawElements, (GLenum m, GLsizei c, GLenum t, const void* i), (m, c, t, i))                          \
    X(glDrawArrays, (GLenum m, GLint f, GLsizei c), (m, f, c))                                               \
    X(glClear, (GLbitfield b), (b))                                                                          \
    X(glFlush, (), ())                                                                                       \
    X(glFinish, (), ())                                                                                      \
    X(glXSwapBuffers, (Display * d, GLXDrawable w), (d, w))                                                  \
    X(glEnable, (GLenum c), (c))                                                                             \
    X(glDisable, (GLenum c), (c))                                                                            \
    X(glBindTexture, (GLenum t, GLuint x), (t, x))                                                           \
    X(glBlendFunc, (GLenum a, GLenum b), (a, b))                                                             \
    X(glDepthMask, (GLboolean f), (f))                                                                       \
    X(glDepthFunc, (GLenum f), (f))                                                                          \
    X(glCullFace, (GLenum m), (m))                                                                           \
    X(glFrontFace, (GLenum m), (m))                                                                          \
    X(glColorMask, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a))                       \
    X(glPolygonMode, (GLenum f, GLenum m), (f, m))                                                           \
    X(glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                    \
    X(glScissor, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h))                                     \
    X(glPixelStorei, (GLenum p, GLint v), (p, v))                                                            \
    X(glPolygonOffset, (GLfloat f, GLfloat u), (f, u))                                                       \
    X(glLineWidth, (GLfloat w), (w))                                                                         \
    X(glPointSize, (GLfloat s), (s))                                                                         \
    X(glStencilMask, (GLuint m), (m))                                                                        \
    X(glClearColor, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a))                              \
    X(glClearDepth, (GLclampd d), (d))

BENCH_GL_LINKED(BENCH_GL_VOID)

#define BENCH_GL_DEFINE_LINKED(name, params, args)                                                           \
    extern "C" __attribute__((visibility("default"))) void name params {                                     \
        if (!real_##name) real_##name = real_symbol<decltype(real_##name)>(#name);                           \
        null_##name args;                                                                                    \
    }
BENCH_GL_LINKED(BENCH_GL_DEFINE_LINKED)

extern "C" __attribute__((visibility("default"))) __GLXextFuncPtr glXGetProcAddressARB(const GLubyte* name) {
    using Fetch = __GLXextFuncPtr (*)(const GLubyte*);
    static const Fetch real_fetch = real_symbol<Fetch>("glXGetProcAddressARB");
    __GLXextFuncPtr found = real_fetch ? real_fetch(name) : nullptr;
    const char* text = reinterpret_cast<const char*>(name);
    if (!found || !text) return found;
#define BENCH_GL_SWAP(fn, params, args)                                                                      \
    if (strcmp(text, #fn) == 0) {                                                                            \
        real_##fn = reinterpret_cast<decltype(real_##fn)>(found);                                            \
        return reinterpret_cast<__GLXextFuncPtr>(&null_##fn);                                                \
    }
    BENCH_GL_FETCHED(BENCH_GL_SWAP)
    BENCH_GL_LINKED(BENCH_GL_SWAP)
#undef BENCH_GL_SWAP
    return found;
}

namespace {

const int kWidth = 800, kHeight = 480;
const int kWarmUpFrames = 5;
// The same threshold as the player's and player_boxes_bench's plain-GL side.
const int kTrimThreshold = 256 << 20;

// The two calls of the demo's loop become Lua's `type`: a C function that reads one argument and
// returns an interned string, so that the run keeps the loop, its arithmetic and two C calls.
const char kLuaOnlyScript[] =
    "<script name=\"bench_lua_only\" run_mode=\"INIT\" language=\"LUA\"><raw_data>"
    "kz_gpu_program.gpu_uniform4f = type\nkz_object.render = type</raw_data></script>";

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The demo's scene, with the Lua-only stand-ins after its own INIT script when asked.
std::string scene_text(const std::string& dir, bool lua_only) {
    std::string xml = read_text(dir + "main.xml");
    const size_t end = xml.rfind("</norrand>");
    if (end == std::string::npos) return std::string();
    if (lua_only) xml.insert(end, kLuaOnlyScript);
    return xml;
}

// The GL calls that reached the stand-ins: per draw those made at least once every 100 draws, per
// frame the others.
void print_gl_calls(double draws, double frames) {
    fprintf(stderr, "engine_draw_bench: GL calls per draw:");
#define BENCH_GL_PRINT(name, params, args)                                                                   \
    if (calls_##name * 100.0 >= draws) fprintf(stderr, " %s %.2f", #name, double(calls_##name) / draws);
    BENCH_GL_FETCHED(BENCH_GL_PRINT)
    BENCH_GL_LINKED(BENCH_GL_PRINT)
#undef BENCH_GL_PRINT
    fprintf(stderr, "; per frame:");
#define BENCH_GL_PRINT(name, params, args)                                                                   \
    if (calls_##name > 0 && calls_##name * 100.0 < draws)                                                    \
        fprintf(stderr, " %s %.2f", #name, double(calls_##name) / frames);
    BENCH_GL_FETCHED(BENCH_GL_PRINT)
    BENCH_GL_LINKED(BENCH_GL_PRINT)
#undef BENCH_GL_PRINT
    fprintf(stderr, "\n");
}

// Microseconds per mesh and frame of one run; below 0 when the run failed.
double run_once(const std::string& dir, int meshes, int frames, bool lua_only) {
    const std::string xml = scene_text(dir, lua_only);
    if (xml.empty()) {
        fprintf(stderr, "engine_draw_bench: no scene in %smain.xml\n", dir.c_str());
        return -1.0;
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        fprintf(stderr, "engine_draw_bench: no X display (set DISPLAY or run under tools/with-xvfb)\n");
        return -1.0;
    }
    double result = -1.0;
    {
        int attribs[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 16, GLX_STENCIL_SIZE, 8, None};
        kstest::XGlWindow x;
        ksl::AppEngine app;
        const std::string command_line = "/boxes_count=" + std::to_string(meshes);
        app.set_app_name("Kestrun");
        app.set_xml_root_node_name("norrand");
        app.set_scripting_module_lib_prefix("kz_");
        app.set_command_line(command_line.c_str());
        int id = 0;
        const bool ready =
            bench::open_named_window(x, display, "engine_draw_bench", kWidth, kHeight, attribs) &&
            app.init() == 1 && app.core3d_start() == 1 && app.set_demo_dir(dir.c_str()) == 1 &&
            app.core3d_load_xml_scene_graph_from_memory(xml.c_str(), unsigned(xml.size()), kWidth, kHeight) ==
                1 &&
            (id = app.core3d_create_window3d(display, x.xid(), false, -1, kWidth, kHeight, 32, 24, "Off", 3,
                                             2, false, false, false)) != 0 &&
            app.core3d_connect_window3d_with_scene3d(id, 0) == 1 &&
            app.core3d_update_window3d_scene_data(id) == 1 && app.core3d_compile_scene_window(id) == 1;
        if (ready) {
            for (int i = 0; i < kWarmUpFrames; ++i)
                app.core3d_render_frame_v3(id, 0.016f, true, true, true);
            using Clock = std::chrono::steady_clock;
            g_null_gl = true;
            // Under callgrind with --collect-atstart=no only the measured frames are counted.
            CALLGRIND_TOGGLE_COLLECT;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < frames; ++i)
                app.core3d_render_frame_v3(id, 0.016f, true, true, true);
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            CALLGRIND_TOGGLE_COLLECT;
            g_null_gl = false;
            result = seconds * 1e6 / (double(frames) * meshes);
            fprintf(stderr, "engine_draw_bench: %d meshes, %d frames, %.1f draws per frame\n", meshes, frames,
                    double(g_null_draws) / frames);
            print_gl_calls(double(frames) * meshes, frames);
        } else {
            fprintf(stderr, "engine_draw_bench: the demo did not start (%d meshes)\n", meshes);
        }
        app.core3d_stop();
        app.cleanup();
        x.close();
    }
    XCloseDisplay(display);
    return result;
}

// One run in a child process (a fresh engine each time); its figure read from its output.
double run_child(const char* self, const std::string& dir, int meshes, int frames, bool lua_only) {
    int out[2];
    if (pipe(out) != 0) return -1.0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string m = std::to_string(meshes), f = std::to_string(frames);
    std::vector<char*> argv = {const_cast<char*>(self), const_cast<char*>(dir.c_str()),
                               const_cast<char*>(m.c_str()), const_cast<char*>(f.c_str())};
    if (lua_only) argv.push_back(const_cast<char*>("lua"));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof(buffer))) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    // The last line holds the figure.
    const size_t line = text.find_last_of('\n', text.size() > 1 ? text.size() - 2 : 0);
    return strtod(text.c_str() + (line == std::string::npos ? 0 : line + 1), nullptr);
}

int parse_count(const char* text, int low, int high) {
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    return end && *end == '\0' && value >= low && value <= high ? int(value) : -1;
}

} // namespace

int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
    if (argc != 2 && argc != 4 && argc != 5) {
        fprintf(stderr, "usage: %s <demo directory> [<meshes> <frames> [lua]]\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    if (dir.empty() || dir.back() != '/') dir += '/';
    if (argc >= 4) {
        const int meshes = parse_count(argv[2], 1, 65536), frames = parse_count(argv[3], 1, 1000000);
        const bool lua_only = argc == 5 && strcmp(argv[4], "lua") == 0;
        if (meshes < 0 || frames < 0 || (argc == 5 && !lua_only)) {
            fprintf(stderr, "%s: meshes 1..65536, frames 1..1000000, then optionally \"lua\"\n", argv[0]);
            return 2;
        }
        const double us = run_once(dir, meshes, frames, lua_only);
        if (us < 0.0) return 1;
        printf("%.4f\n", us);
        return 0;
    }

    const int counts[] = {100, 1000, 10000};
    printf("engine_draw_bench: microseconds per mesh and frame, GL state and draw calls doing nothing\n");
    printf("%8s %12s %12s %12s\n", "meshes", "scripted", "Lua loop", "engine path");
    for (int n : counts) {
        // About a million draws per run.
        const int frames = 1000000 / n;
        const double all = run_child(argv[0], dir, n, frames, false);
        const double lua = run_child(argv[0], dir, n, frames, true);
        if (all < 0.0 || lua < 0.0) {
            fprintf(stderr, "%s: a run failed on %d meshes\n", argv[0], n);
            return 1;
        }
        printf("%8d %12.3f %12.3f %12.3f\n", n, all, lua, all - lua);
        fflush(stdout);
    }
    printf("goal: engine path at most 1.0, scripted (Lua loop included) at most 2.0\n");
    return 0;
}
