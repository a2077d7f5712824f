// GL entry-point table and the renderer's cached GL state, on real Mesa contexts.
#include <gtest/gtest.h>

#include "gl_own_context.h"
#include "kstest_log.h"
#include "gl_test_window.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_ctx.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_func.h"

#include <cstdlib>
#include <type_traits>
#include <set>
#include <string>
#include <vector>

namespace {

// One table entry flattened to its name and raw address, so tests can loop over function pointers
// of many different types and compare them in one way.
struct Entry {
    std::string name;
    void* address;
};

// Copies the table's current state into a list in the order of KSC_GL_ENTRY_POINTS. It is a
// snapshot: after init or clear it has to be called again to see the new addresses.
std::vector<Entry> entries_of(const ksc::KSC_Renderer_OpenGL_Func& f) {
    std::vector<Entry> out;
// Only the name argument is used; it serves both as the text and as the member to read. The cast
// to void* is what lets pointers with different signatures share one vector.
#define COLLECT(type, name, major, minor, ext, compat)                                                       \
    out.push_back({#name, reinterpret_cast<void*>(f.name)});
    KSC_GL_ENTRY_POINTS(COLLECT)
#undef COLLECT
    return out;
}

// Finds an entry by name with a linear scan over a fresh snapshot. An unknown name records a test
// failure before returning null; otherwise a misspelled name would pass as an entry that is
// absent.
void* address_of(const ksc::KSC_Renderer_OpenGL_Func& f, const std::string& name) {
    for (const Entry& e : entries_of(f))
        if (e.name == name) return e.address;
    ADD_FAILURE() << "no entry " << name;
    return nullptr;
}

std::vector<std::string> split_stdout(const std::string& text) {
    // Each fetch line is written with a leading newline and none at the end.
    std::vector<std::string> lines;
    size_t pos = 0;
    // Each newline opens a line that runs to the next newline or to the end of the text. For
    // "\nA\nB", the newline at 0 yields "A" and the one at 2 yields "B". Text before the first
    // newline is dropped, and empty text gives no lines.
    while ((pos = text.find('\n', pos)) != std::string::npos) {
        size_t end = text.find('\n', pos + 1);
        lines.push_back(text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1));
        // Steps just past this newline, not past the line, so the next search finds the newline
        // that ends this line and opens the following one.
        pos = pos + 1;
    }
    return lines;
}

class GlFuncTest : public testing::Test {
protected:
    // The flag is a global that init sets from its argument, so it is put back after each test to
    // keep a logged fetch from affecting the next one.
    void TearDown() override { ksc::g_KSC_display_gl_func_ptr = false; }
};

TEST_F(GlFuncTest, TableHas179EntriesNullUntilInit) {
    ksc::KSC_Renderer_OpenGL_Func f;
    std::vector<Entry> all = entries_of(f);
    EXPECT_EQ(all.size(), 179u);
    // A set drops repeats, so equal sizes below prove that no name is listed twice in the table.
    std::set<std::string> unique;
    for (const Entry& e : all) {
        unique.insert(e.name);
        EXPECT_EQ(e.address, nullptr) << e.name;
    }
    EXPECT_EQ(unique.size(), all.size());
    EXPECT_FALSE(f.loaded);
    EXPECT_EQ(ksc::_KSC_get_proc_address(nullptr), nullptr);
}

TEST_F(GlFuncTest, LoggedFetchGivesOneLogAndOneStdoutLinePerNameStartingWithPatchParameteri) {
    kstest::OwnGlContext gl;
    ASSERT_TRUE(gl.open());
    kstest::LogCapture log;
    ksc::KSC_Renderer_OpenGL_Func f;

    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.init(true));
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_TRUE(f.loaded);
    EXPECT_TRUE(ksc::g_KSC_display_gl_func_ptr);

    std::vector<Entry> all = entries_of(f);
    std::vector<std::string> expected;
    // glPatchParameteri is reported ahead of all others, wherever it stands in the table, so it
    // goes in first and the loop skips it. The fixed FETCHED OK also requires the context to offer
    // it.
    expected.push_back("OpenGL function pointer - glPatchParameteri FETCHED OK.");
    for (const Entry& e : all) {
        if (e.name == "glPatchParameteri") continue;
        // The expected wording comes from the address init actually stored, so a report that
        // disagrees with the table fails the comparison.
        expected.push_back("OpenGL function pointer - " + e.name +
                           (e.address ? " FETCHED OK." : " NOT AVAILABLE!"));
    }
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(split_stdout(out), expected);
    // split_stdout ignores anything ahead of the first newline, so the leading newline needs a
    // check of its own.
    EXPECT_EQ(out.substr(0, 1), "\n");
}

TEST_F(GlFuncTest, FetchWithoutLoggingIsSilent) {
    kstest::OwnGlContext gl;
    ASSERT_TRUE(gl.open());
    kstest::LogCapture log;
    // Set to true beforehand so the check after init(false) shows that init writes the flag, not
    // merely that it was already false.
    ksc::g_KSC_display_gl_func_ptr = true;
    ksc::KSC_Renderer_OpenGL_Func f;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.init(false));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ksc::g_KSC_display_gl_func_ptr);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_TRUE(out.empty());
    EXPECT_NE(f.glGenBuffers, nullptr);
}

// Mesa hands out a callable-looking stub for any name; entries the context does not offer must stay
// null all the same.
TEST_F(GlFuncTest, EntriesFollowTheContextsVersionAndExtensions) {
    kstest::OwnGlContext gl;
    ASSERT_TRUE(gl.open());
    ksc::KSC_Renderer_OpenGL_Func f;
    ASSERT_TRUE(f.init(false));
    // Each name is followed by a space so a search for a name plus space cannot match a longer
    // name that merely begins with it.
    std::string extensions;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_NE(f.glGetStringi, nullptr);
    for (GLint i = 0; i < count; ++i)
        extensions += std::string(reinterpret_cast<const char*>(f.glGetStringi(GL_EXTENSIONS, i))) + " ";
    // The absent cases below hold only if the driver lacks these extensions. On a driver that has
    // them the test stops here with a clear reason instead of failing on single entries.
    ASSERT_EQ(extensions.find("GL_NV_mesh_shader "), std::string::npos) << "this test expects Mesa llvmpipe";
    ASSERT_EQ(extensions.find("GL_ARB_bindless_texture "), std::string::npos);

    struct Case {
        const char* name;
        bool present;
    };
    const Case cases[] = {
        // Offered by Mesa's 4.5 compatibility context.
        {"glPatchParameteri", true},
        {"glGenBuffers", true},
        {"glDrawArraysInstancedARB", true},
        {"glDebugMessageCallbackARB", true},
        {"glClientActiveTexture", true},
        {"glMapNamedBuffer", true},
        {"glGetIntegeri_v", true},
        {"glMaxShaderCompilerThreadsARB", true},
        // Versions and extensions the context lacks.
        {"glDrawMeshTasksNV", false},
        {"glDrawMeshTasksIndirectNV", false},
        {"glMultiDrawMeshTasksIndirectNV", false},
        {"glMultiDrawMeshTasksIndirectCountNV", false},
        {"glGetTextureHandleARB", false},
        {"glApplyFramebufferAttachmentCMAAINTEL", false},
        {"glSpecializeShader", false},
        {"glDepthBounds", false},
    };
    // Presence is compared as a bool, so an entry that is wrongly filled fails just as one that is
    // wrongly null does.
    for (const Case& c : cases)
        EXPECT_EQ(address_of(f, c.name) != nullptr, c.present) << c.name;

    // Present entries are the real functions: a buffer made through them reports its size.
    GLuint buffer = 0;
    f.glGenBuffers(1, &buffer);
    f.glBindBuffer(GL_ARRAY_BUFFER, buffer);
    // A null data pointer still allocates the 96 bytes and leaves their contents undefined, which
    // is enough for the size query.
    f.glBufferData(GL_ARRAY_BUFFER, 96, nullptr, GL_STATIC_DRAW);
    GLint size = 0;
    f.glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    EXPECT_EQ(size, 96);
    f.glBindBuffer(GL_ARRAY_BUFFER, 0);
    f.glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // clear must undo init completely: the loaded flag and every address, including the ones just
    // used.
    f.clear();
    EXPECT_FALSE(f.loaded);
    for (const Entry& e : entries_of(f))
        EXPECT_EQ(e.address, nullptr) << e.name;
}

// glClientActiveTexture belongs to the fixed-function pipeline that core profiles removed, while
// glActiveTexture and glBindVertexArray remain in 3.3 core.
TEST_F(GlFuncTest, CoreProfileDropsCompatibilityOnlyEntries) {
    kstest::OwnGlContext gl;
    ASSERT_TRUE(gl.open(3, 3, GLX_CONTEXT_CORE_PROFILE_BIT_ARB));
    ksc::KSC_Renderer_OpenGL_Func f;
    ASSERT_TRUE(f.init(false));
    EXPECT_EQ(f.glClientActiveTexture, nullptr);
    EXPECT_NE(f.glActiveTexture, nullptr);
    EXPECT_NE(f.glBindVertexArray, nullptr);
    // In a core profile glGetString(GL_EXTENSIONS) raises GL_INVALID_ENUM, so an init that read
    // the extension list that way would leave an error to be found here.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "reading the context's facts left an error";
}

TEST_F(GlFuncTest, Gl21ContextTakesOnlyWhatItOffers) {
    // Mesa reads the override when the context is made.
    setenv("MESA_GL_VERSION_OVERRIDE", "2.1", 1);
    kstest::OwnGlContext gl;
    bool opened = gl.open();
    // The result is kept and the override removed before asserting. A failed ASSERT returns from
    // the test at once, and the variable would then stay set for contexts made by later tests.
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    ASSERT_TRUE(opened);
    // Confirms that the override took effect; with a newer context the null checks below would
    // test the wrong thing. The trailing space ends the version number.
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(glGetString(GL_VERSION))).substr(0, 4), "2.1 ");
    ksc::KSC_Renderer_OpenGL_Func f;
    ASSERT_TRUE(f.init(false));
    EXPECT_NE(f.glCreateProgram, nullptr); // 2.0
    EXPECT_EQ(f.glGetStringi, nullptr);    // 3.0, no extension
    EXPECT_EQ(f.glUniform1ui, nullptr);    // 3.0, no extension
    EXPECT_EQ(f.glSpecializeShader, nullptr);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// OpenGL ES has its own version numbering and version string format, so this covers init reading a
// context that is not desktop GL. glGetStringi exists from ES 3.0 on, while glClientActiveTexture
// is not part of ES 3.
TEST_F(GlFuncTest, OpenGlEsContextReadsWithoutErrors) {
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.1", 1);
    kstest::OwnGlContext gl;
    bool opened = gl.open(3, 1, GLX_CONTEXT_ES2_PROFILE_BIT_EXT);
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    ASSERT_TRUE(opened);
    ksc::KSC_Renderer_OpenGL_Func f;
    ASSERT_TRUE(f.init(false));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NE(f.glGenBuffers, nullptr);
    EXPECT_NE(f.glGetStringi, nullptr);
    EXPECT_EQ(f.glClientActiveTexture, nullptr);
}

// Without a current context init still returns true and sets loaded, so loaded means that the
// fetch has run, not that any function was found. All 179 entries are still reported, as NOT
// AVAILABLE, with glPatchParameteri first as usual.
TEST_F(GlFuncTest, WithoutCurrentContextNothingIsTaken) {
    kstest::LogCapture log;
    ksc::KSC_Renderer_OpenGL_Func f;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(f.init(true));
    fflush(stdout);
    EXPECT_EQ(split_stdout(testing::internal::GetCapturedStdout()).size(), 179u);
    EXPECT_TRUE(f.loaded);
    for (const Entry& e : entries_of(f))
        EXPECT_EQ(e.address, nullptr) << e.name;
    EXPECT_EQ(log.lines().size(), 179u);
    EXPECT_EQ(log.lines().front(), "OpenGL function pointer - glPatchParameteri NOT AVAILABLE!");
}

TEST(GlCtx, NewCacheHasIdentityMatricesAndNoUnits) {
    ksc::RendererOpenGLCtx ctx;
    EXPECT_EQ(ctx.texture_units, nullptr);
    EXPECT_EQ(ctx.num_texture_units, 0);
    for (int i = 0; i < 16; ++i) {
        // In a 4x4 matrix stored as 16 floats the diagonal sits at 0, 5, 10 and 15, the indices
        // divisible by 5.
        EXPECT_EQ(ctx.projection.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
        EXPECT_EQ(ctx.view.m[i], (i % 5 == 0) ? 1.0f : 0.0f);
    }
    EXPECT_TRUE(ctx.depth_test);
    EXPECT_EQ(ctx.line_stipple_pattern, 0xF0F0);
}

// Every field is first moved off its default, so each check afterwards shows either a real reset
// or a value that was really kept.
TEST(GlCtx, InitResetsStateButKeepsUnitsAndMatrices) {
    ksc::RendererOpenGLCtx ctx;
    ctx.init_texture_units(4096, 8);
    ctx.texture_units[3].texture = 77;
    ctx.active_texture_unit = 3;
    ctx.projection.m[12] = 5.0f;
    ctx.view.m[13] = 6.0f;
    ctx.depth_test = false;
    ctx.depth_write = false;
    ctx.stencil_test = true;
    ctx.scissor_test = true;
    ctx.blending = true;
    ctx.dithering = false;
    ctx.blend_src = ctx.blend_dst = ctx.depth_func = 7;
    ctx.current_program_id = 9;
    // Only a non-null marker is needed to see the pointer reset; the address does not refer to
    // real program data.
    ctx.current_program = reinterpret_cast<ksc::GpuProgramData*>(&ctx);
    ctx.line_stipple_factor = 3;
    ctx.line_stipple_pattern = 0x1234;
    ctx.line_width = 4.0f;

    EXPECT_EQ(ctx.init(), 1);

    EXPECT_TRUE(ctx.depth_test);
    EXPECT_TRUE(ctx.depth_write);
    EXPECT_FALSE(ctx.stencil_test);
    EXPECT_FALSE(ctx.scissor_test);
    EXPECT_FALSE(ctx.blending);
    EXPECT_TRUE(ctx.dithering);
    EXPECT_EQ(ctx.blend_src, 1);
    EXPECT_EQ(ctx.blend_dst, 1);
    EXPECT_EQ(ctx.depth_func, 1);
    EXPECT_EQ(ctx.current_program_id, 0u);
    EXPECT_EQ(ctx.current_program, nullptr);
    EXPECT_EQ(ctx.line_stipple_factor, 1);
    EXPECT_EQ(ctx.line_stipple_pattern, 0xF0F0);
    EXPECT_EQ(ctx.line_width, 1.0f);
    // Untouched by init.
    EXPECT_EQ(ctx.max_texture_size, 4096);
    EXPECT_EQ(ctx.num_texture_units, 8);
    EXPECT_EQ(ctx.active_texture_unit, 3);
    EXPECT_EQ(ctx.texture_units[3].texture, 77u);
    EXPECT_EQ(ctx.projection.m[12], 5.0f);
    EXPECT_EQ(ctx.view.m[13], 6.0f);
}

// The second call must start over, not extend the old table: the texture id 5 in unit 1 and the
// active unit 2 must both be gone. A count of zero also succeeds and leaves a null table.
TEST(GlCtx, InitTextureUnitsReplacesTheTable) {
    ksc::RendererOpenGLCtx ctx;
    EXPECT_EQ(ctx.init_texture_units(2048, 4), 1);
    ctx.texture_units[1].texture = 5;
    ctx.active_texture_unit = 2;

    EXPECT_EQ(ctx.init_texture_units(16384, 16), 1);
    EXPECT_EQ(ctx.max_texture_size, 16384);
    EXPECT_EQ(ctx.num_texture_units, 16);
    EXPECT_EQ(ctx.active_texture_unit, 0);
    ASSERT_NE(ctx.texture_units, nullptr);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(ctx.texture_units[i].texture, 0u) << i;

    EXPECT_EQ(ctx.init_texture_units(16384, 0), 1);
    EXPECT_EQ(ctx.num_texture_units, 0);
    EXPECT_EQ(ctx.texture_units, nullptr);
}

// ---- The renderer's table and the published variables ----

const ksc::KSC_Renderer_OpenGL_Func& table_of(ksc::RendererOpenGL* r) {
    return r->get_record()->gl_funcs;
}

TEST(GlRendererFunc, StartFillsTheTableWithLoggingAndStopEmptiesIt) {
    kstest::GLWindowOptions options;
    // The window is created without starting its renderer, so the test can see the empty table
    // first and then call start_v2 with logging on.
    options.start = false;
    kstest::GLTestWindow w(options);
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(table_of(w.renderer()).loaded);

    kstest::LogCapture log;
    testing::internal::CaptureStdout();
    EXPECT_EQ(w.renderer()->start_v2(true), 1);
    fflush(stdout);
    std::vector<std::string> out = split_stdout(testing::internal::GetCapturedStdout());
    // This test does not use the GlFuncTest fixture, so it has to put the global flag back itself.
    ksc::g_KSC_display_gl_func_ptr = false;

    const ksc::KSC_Renderer_OpenGL_Func& f = table_of(w.renderer());
    EXPECT_TRUE(f.loaded);
    EXPECT_NE(f.glGenBuffers, nullptr);
    std::vector<std::string> fetches;
    // Starting a renderer may log other messages too, so only lines that begin with the prefix are
    // kept; rfind with position 0 tests for exactly that. Standard output is compared unfiltered.
    for (const std::string& line : log.lines())
        if (line.rfind("OpenGL function pointer - ", 0) == 0) fetches.push_back(line);
    ASSERT_EQ(fetches.size(), 179u);
    EXPECT_EQ(fetches.front(), "OpenGL function pointer - glPatchParameteri FETCHED OK.");
    EXPECT_EQ(out, fetches);

    EXPECT_EQ(w.renderer()->stop(), 1);
    // f still refers to the live table, so this reads the state after stop.
    EXPECT_FALSE(f.loaded);
    for (const Entry& e : entries_of(f))
        EXPECT_EQ(e.address, nullptr) << e.name;
}

// The published pointers are process-wide variables, so tests clear them first to avoid depending
// on what ran before.
void reset_published() {
#define RESET(type, name) ksc::name = nullptr;
    KSC_GL_EXPORTED_ENTRY_POINTS(RESET)
#undef RESET
}

// Every published variable next to the table entry of the same name.
std::vector<std::pair<void*, void*>> published_vs(const ksc::KSC_Renderer_OpenGL_Func& f) {
    std::vector<std::pair<void*, void*>> out;
#define PAIR(type, name) out.push_back({reinterpret_cast<void*>(ksc::name), reinterpret_cast<void*>(f.name)});
    KSC_GL_EXPORTED_ENTRY_POINTS(PAIR)
#undef PAIR
    return out;
}

// The calls run in a fixed order: null renderer, unstarted renderer, first started one, second
// started one. Only the null renderer returns 0; the last call returns 1 although it leaves the
// published pointers alone.
TEST(GlRendererFunc, FirstStartedRendererPublishesAndLaterOnesChangeNothing) {
    reset_published();
    EXPECT_EQ(ksc::_gl_init_func_pointers(nullptr), 0);

    kstest::GLWindowOptions unstarted;
    unstarted.start = false;
    kstest::GLTestWindow idle(unstarted);
    ASSERT_TRUE(idle.ok());
    // An empty table publishes nulls, so a later call copies again.
    EXPECT_EQ(ksc::_gl_init_func_pointers(idle.renderer()), 1);
    EXPECT_EQ(ksc::glDeleteBuffers, nullptr);

    kstest::GLTestWindow first;
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(ksc::_gl_init_func_pointers(first.renderer()), 1);
    std::vector<std::pair<void*, void*>> pairs = published_vs(table_of(first.renderer()));
    EXPECT_EQ(pairs.size(), 76u);
    for (size_t i = 0; i < pairs.size(); ++i) {
        EXPECT_NE(pairs[i].first, nullptr) << i;
        EXPECT_EQ(pairs[i].first, pairs[i].second) << i;
    }

    // GL addresses do not depend on the context, so the second table is marked to tell them apart.
    kstest::GLTestWindow second;
    ASSERT_TRUE(second.ok());
    ksc::KSC_Renderer_OpenGL_Func& other = second.renderer()->get_record()->gl_funcs;
    // The two marks catch different mistakes: a null would show up if the second table were copied
    // over, and a wrong but non-null address would show up even if copying skipped nulls.
    other.glBindSampler = nullptr;
    other.glDeleteBuffers = reinterpret_cast<PFNGLDELETEBUFFERSPROC>(other.glGenBuffers);
    EXPECT_EQ(ksc::_gl_init_func_pointers(second.renderer()), 1);
    EXPECT_EQ(ksc::glBindSampler, table_of(first.renderer()).glBindSampler);
    EXPECT_EQ(ksc::glDeleteBuffers, table_of(first.renderer()).glDeleteBuffers);

    // The published entries are the working functions.
    GLuint buffer = 0;
    // buffer starts at 0, a name GL never generates, so a non-zero value proves that the published
    // function ran and wrote its result.
    ksc::glGenBuffers(1, &buffer);
    EXPECT_NE(buffer, 0u);
    ksc::glDeleteBuffers(1, &buffer);
    // Leaves no pointers published from this test's renderers for the tests that follow.
    reset_published();
}

// A renderer of another API: every operation answers a default.
template <class T> T default_answer() {
    if constexpr (std::is_void_v<T>) {
        return;
    } else if constexpr (std::is_reference_v<T>) {
        // Static so the returned reference stays valid after the call. There is one object per T,
        // shared by all operations that return that type.
        static std::remove_reference_t<T> value;
        return value;
    } else {
        return T();
    }
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
namespace other_api {
using namespace ksc;
class OtherApiRenderer : public Renderer {
public:
// The included list expands this once per operation, giving each one an override. Because of
// override, an entry whose signature does not match a virtual in Renderer fails to compile.
#define KSC_OP(ret, name, params)                                                                            \
    ret name params override {                                                                               \
        return default_answer<ret>();                                                                        \
    }
#include "gpu/ksc_renderer_ops.inc"
};
} // namespace other_api
#pragma GCC diagnostic pop

TEST(GlRendererFunc, AnotherApisRendererPublishesNothing) {
    // Cleared first because pointers left from an earlier OpenGL renderer would make the null
    // check below fail.
    reset_published();
    other_api::OtherApiRenderer other;
    // A non-null renderer of another API gets the same answer, 0, as a null one.
    EXPECT_EQ(ksc::_gl_init_func_pointers(&other), 0);
    EXPECT_EQ(ksc::glDeleteBuffers, nullptr);
}

} // namespace
