// GL queries of the OpenGL renderer on Mesa: errors, strings, version, capabilities, plain reads,
// GPU memory, query objects, GPU timers and debug output.
#include <gtest/gtest.h>

#include "gl_own_context.h"
#include "kstest_log.h"
#include "gl_test_window.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_info.h"

#include <GL/glext.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kstest::GLTestWindow;
using kstest::GLWindowOptions;

// Returns the first error GL hands back and clears the rest, so a test can both check a code and
// leave nothing pending. GL may hold several flags at once, which is why one glGetError is not
// enough.
GLenum drain_errors() {
    GLenum first = glGetError();
    while (glGetError() != GL_NO_ERROR) {
    }
    return first;
}

// ---- Errors ----

TEST(GlInfoErrors, CodesHaveTheirNames) {
    // No window is opened, because turning a code into its name needs no context.
    ksc::RendererOpenGL r;
    struct Case {
        int code;
        const char* name;
    };
    // The last two rows try the fallback: 0x508 lies one past the highest code of the 0x500 run,
    // and -1 is no GL code at all.
    const Case cases[] = {
        {0, "GL_NO_ERROR"},           {0x500, "GL_INVALID_ENUM"},
        {0x501, "GL_INVALID_VALUE"},  {0x502, "GL_INVALID_OPERATION"},
        {0x503, "GL_STACK_OVERFLOW"}, {0x504, "GL_STACK_UNDERFLOW"},
        {0x505, "GL_OUT_OF_MEMORY"},  {0x506, "GL_INVALID_FRAMEBUFFER_OPERATION"},
        {0x507, "GL_CONTEXT_LOST"},   {0x8031, "GL_TABLE_TOO_LARGE"},
        {0x508, "GL_UNKNOWN_ERROR"},  {-1, "GL_UNKNOWN_ERROR"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(r.opengl_error_code_to_str(c.code), c.name) << c.code;
}

TEST(GlInfoErrors, VerboseReadLogsAndReturnsThePendingError) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Errors left by opening the window would turn the first GL_OK expectations below into
    // failures.
    drain_errors();
    // Starts after the window is open, because the whole list of lines is compared at the end and
    // start-up messages would be in it.
    kstest::LogCapture log;

    // The label is optional: with a null one the line ends after GL_OK, with no trailing dash.
    EXPECT_EQ(r->get_opengl_error(true, "frame"), 0);
    EXPECT_EQ(r->get_opengl_error(true, nullptr), 0);

    glEnable(0xFFFF); // GL_INVALID_ENUM
    EXPECT_EQ(r->get_opengl_error(true, "after enable"), GL_INVALID_ENUM);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the verbose read drains";

    glLineWidth(-1.0f); // GL_INVALID_VALUE
    EXPECT_EQ(r->get_opengl_error(true, nullptr), GL_INVALID_VALUE);

    // A quiet read still returns the code but writes nothing, label included, so the five reads of
    // this test leave only four lines in the log.
    glEnable(0xFFFF);
    EXPECT_EQ(r->get_opengl_error(false, "ignored"), GL_INVALID_ENUM);

    // Each error name is written after a blank, so the text follows the dash with two blanks.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "[OpenGL] GL_OK - frame",
                               "[OpenGL] GL_OK",
                               "[OpenGL] GL_ERROR - after enable -  GL_INVALID_ENUM (1280)",
                               "[OpenGL] GL_ERROR -  GL_INVALID_VALUE (1281)",
                           }));
}

// ---- Strings and version ----

TEST(GlInfoStrings, StringsAreThoseOfTheContext) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Pairs the renderer's answer with the GL name it should come from. The answers are fetched
    // while the array is built, so the context must already be current.
    struct Case {
        const char* got;
        GLenum name;
    };
    const Case cases[] = {
        {r->get_renderer_model(), GL_RENDERER},
        {r->get_renderer_vendor(), GL_VENDOR},
        {r->get_shading_language_version(), GL_SHADING_LANGUAGE_VERSION},
        {r->get_api_version(), GL_VERSION},
        {r->get_renderer_gl_extensions_raw_string(), GL_EXTENSIONS},
    };
    for (const Case& c : cases) {
        // Stops the test on null, since std::string is built from the model name further down and
        // cannot take a null pointer.
        ASSERT_NE(c.got, nullptr) << c.name;
        EXPECT_STREQ(c.got, reinterpret_cast<const char*>(glGetString(c.name)));
    }
    // Ties the test to Mesa's software rasteriser; on a hardware driver this line fails although
    // the strings agree with GL.
    EXPECT_NE(std::string(r->get_renderer_model()).find("llvmpipe"), std::string::npos);
    EXPECT_FALSE(r->is_opengl_es());

    // Starting from -1 shows that both outputs are written, since no version has a negative part.
    int major = -1, minor = -1;
    EXPECT_TRUE(r->get_opengl_version(&major, &minor));
    GLint gl_major = 0, gl_minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &gl_major);
    glGetIntegerv(GL_MINOR_VERSION, &gl_minor);
    EXPECT_EQ(major, gl_major);
    EXPECT_EQ(minor, gl_minor);
    EXPECT_EQ(r->get_api_version_major(), gl_major);
    EXPECT_EQ(r->get_api_version_minor(), gl_minor);
    // Both outputs may be null; the call then only tells whether a version could be found.
    EXPECT_TRUE(r->get_opengl_version(nullptr, nullptr));

    // Supported means the context's version is at least the one asked for. On a 4.5 context, 4.5
    // and 2.1 give 1, while 4.6 and 5.0 give 0.
    EXPECT_EQ(r->is_opengl_version_supported(gl_major, gl_minor), 1);
    EXPECT_EQ(r->is_opengl_version_supported(2, 1), 1);
    EXPECT_EQ(r->is_opengl_version_supported(gl_major, gl_minor + 1), 0);
    EXPECT_EQ(r->is_opengl_version_supported(gl_major + 1, 0), 0);

    // Extension names are matched with case, so the lower-case spelling is not found, and null
    // counts as not supported.
    EXPECT_EQ(r->check_gl_extension("GL_ARB_debug_output"), 1);
    EXPECT_EQ(r->check_gl_extension("gl_arb_debug_output"), 0);
    EXPECT_EQ(r->check_gl_extension(nullptr), 0);
}

// Compares version pairs as numbers only, so a renderer without a context is enough.
TEST(GlInfoStrings, VersionComparisons) {
    ksc::RendererOpenGL r;
    struct Case {
        int a_major, a_minor, b_major, b_minor;
        int max_major, max_minor;
        bool a_at_least_b;
    };
    // The rows 3.2 against 4.0 and 4.0 against 3.3 matter most: the major number decides there
    // although the minor number points the other way. Taking the larger of each part separately
    // would give 4.2 and 4.3, versions that neither side has.
    const Case cases[] = {
        {3, 3, 3, 3, 3, 3, true}, {3, 2, 4, 0, 4, 0, false}, {4, 5, 4, 6, 4, 6, false},
        {4, 6, 4, 5, 4, 6, true}, {4, 0, 3, 3, 4, 0, true},  {2, 1, 2, 0, 2, 1, true},
    };
    for (const Case& c : cases) {
        int major = -1, minor = -1;
        r._gl_version_max(c.a_major, c.a_minor, c.b_major, c.b_minor, &major, &minor);
        EXPECT_EQ(major, c.max_major)
            << c.a_major << "." << c.a_minor << " vs " << c.b_major << "." << c.b_minor;
        EXPECT_EQ(minor, c.max_minor)
            << c.a_major << "." << c.a_minor << " vs " << c.b_major << "." << c.b_minor;
        // Equal versions count as supported: the 3.3 against 3.3 row expects true.
        EXPECT_EQ(r._is_gl_version_supported(c.a_major, c.a_minor, c.b_major, c.b_minor), c.a_at_least_b);
    }
}

// Contexts made through Mesa's version overrides: GL 2.1 and OpenGL ES 2.0 do not know
// GL_MAJOR_VERSION, so the version comes from the GL_VERSION text; ES 3.1 answers the integers.
// Mesa reads the overrides once per process, so each case is a test of its own (ctest runs every
// test in a fresh process).
struct VersionTextCase {
    // The environment variable Mesa takes its version override from; desktop GL and OpenGL ES have
    // one each.
    const char* variable;
    const char* value;
    int es_major; // 0: a desktop context
    int major, minor;
    bool es;
    // The start of the expected log text after "OpenGL renderer - ". It also tells which way the
    // version was found, by text or by integers.
    const char* logged;
};

// Opens a context under a version override and checks what a fresh renderer makes of it: version,
// ES flag and the single line it logs.
void check_version_from_context(const VersionTextCase& c) {
    // Must come before the context is opened, as Mesa looks at the override while setting up.
    setenv(c.variable, c.value, 1);
    kstest::OwnGlContext gl;
    // An ES case asks for minor version 0 and lets the override decide the rest: the ES 3.1 case
    // requests 3.0 and expects to be told 3.1.
    bool opened = c.es_major ? gl.open(c.es_major, 0, GLX_CONTEXT_ES2_PROFILE_BIT_EXT) : gl.open();
    // Removed before the assertion below, which returns from the function on failure and would
    // otherwise leave the variable set.
    unsetenv(c.variable);
    ASSERT_TRUE(opened);

    // This renderer is never started, so the version has to be found from the current context
    // alone, without any loaded entry points.
    ksc::RendererOpenGL r;
    kstest::LogCapture log;
    int major = -1, minor = -1;
    EXPECT_TRUE(r.get_opengl_version(&major, &minor));
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(r.is_opengl_es(), c.es);
    // One line for two questions: is_opengl_es adds none of its own. The assertion also guards the
    // lines()[0] that follows.
    ASSERT_EQ(log.lines().size(), 1u);
    // rfind with position 0 is a prefix test, so whatever the driver appends to its version text,
    // such as the Mesa release, does not matter.
    EXPECT_EQ(log.lines()[0].rfind(std::string("OpenGL renderer - ") + c.logged, 0), 0u) << log.lines()[0];
    // On contexts that do not know GL_MAJOR_VERSION, asking for it raises an error that would
    // otherwise stay pending.
    drain_errors();
}

TEST(GlInfoStrings, VersionFromTheVersionTextOfAGl21Context) {
    check_version_from_context(
        {"MESA_GL_VERSION_OVERRIDE", "2.1", 0, 2, 1, false, "OpenGL version - GL_VERSION: 2.1"});
}

TEST(GlInfoStrings, VersionFromTheVersionTextOfAnEs20Context) {
    check_version_from_context(
        {"MESA_GLES_VERSION_OVERRIDE", "2.0", 2, 2, 0, true, "OpenGL version - GL_VERSION: OpenGL ES 2.0"});
}

// The version is expected from the integer queries here, so the logged line names both integers
// instead of the GL_VERSION text.
TEST(GlInfoStrings, VersionFromTheIntegersOfAnEs31Context) {
    check_version_from_context({"MESA_GLES_VERSION_OVERRIDE", "3.1", 3, 3, 1, true,
                                "OpenGL version - GL_MAJOR_VERSION: 3 - GL_MINOR_VERSION: 1"});
}

TEST(GlInfoStrings, WithoutContextThereIsNoVersion) {
    ksc::RendererOpenGL r;
    int major = -1, minor = -1;
    // On failure the outputs are set to 0, not left at -1, so a caller that ignores the result
    // sees 0.0.
    EXPECT_FALSE(r.get_opengl_version(&major, &minor));
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 0);
    // With the version at 0.0 even the lowest request, 1.0, is refused.
    EXPECT_EQ(r.is_opengl_version_supported(1, 0), 0);
    EXPECT_EQ(r.get_renderer_model(), nullptr);
    EXPECT_FALSE(r.is_opengl_es());
}

// ---- Capabilities ----

TEST(GlInfoCaps, StartRegistersTheBuiltInListOnceEach) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // The count and the positions are fixed by this test. Adding a built-in capability changes 120
    // and 119 here and the 120 and 121 in the registering test below.
    ASSERT_EQ(r->capability_get_num(), 120);
    EXPECT_STREQ(r->capability_get_name(0), "GL_MAX_SUBROUTINES");
    EXPECT_STREQ(r->capability_get_name(3), "GL_MAX_TEXTURE_SIZE");
    EXPECT_STREQ(r->capability_get_name(119), "GL_MAX_TASK_WORK_GROUP_SIZE_NV");
    EXPECT_EQ(r->capability_get_name(120), nullptr);
    // Compares each pair of names once, 120 * 119 / 2 = 7140 pairs, so a name listed twice is
    // caught wherever it stands.
    for (int i = 0; i < r->capability_get_num(); ++i)
        for (int j = i + 1; j < r->capability_get_num(); ++j)
            EXPECT_STRNE(r->capability_get_name(i), r->capability_get_name(j));

    struct Case {
        const char* name;
        int gl_enum;
        bool indexed;
    };
    // The indexed rows are work group limits, which GL answers one axis at a time; the others are
    // read in one call.
    const Case cases[] = {
        {"GL_MAX_TEXTURE_SIZE", GL_MAX_TEXTURE_SIZE, false},
        {"GL_MAX_VIEWPORT_DIMS", GL_MAX_VIEWPORT_DIMS, false},
        {"GL_MAX_COMPUTE_WORK_GROUP_COUNT", GL_MAX_COMPUTE_WORK_GROUP_COUNT, true},
        {"GL_MAX_COMPUTE_WORK_GROUP_SIZE", GL_MAX_COMPUTE_WORK_GROUP_SIZE, true},
        {"GL_MAX_MESH_WORK_GROUP_SIZE_NV", GL_MAX_MESH_WORK_GROUP_SIZE_NV, true},
        {"GL_MAX_TASK_WORK_GROUP_SIZE_NV", GL_MAX_TASK_WORK_GROUP_SIZE_NV, true},
        {"GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT", GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, false},
    };
    for (const Case& c : cases) {
        ksc::OpenGLCap* cap = r->capability_get(c.name);
        ASSERT_NE(cap, nullptr) << c.name;
        EXPECT_EQ(cap->gl_enum, c.gl_enum) << c.name;
        EXPECT_EQ(cap->indexed, c.indexed) << c.name;
        // Indexed entries hold three values, one for each of x, y and z. Plain entries hold four
        // whatever GL returns, so GL_MAX_TEXTURE_SIZE has 4 too although it is a single number.
        EXPECT_EQ(cap->num_values, c.indexed ? 3 : 4) << c.name;
        EXPECT_TRUE(r->capability_is_registered(c.name));
    }

    // Stopping empties the list and starting fills it again, so a restart ends with 120 entries
    // and not 240.
    EXPECT_EQ(r->stop(), 1);
    EXPECT_EQ(r->capability_get_num(), 0);
    EXPECT_EQ(r->start(), 1);
    EXPECT_EQ(r->capability_get_num(), 120);
}

TEST(GlInfoCaps, ValuesAreReadOnceAndCached) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    int size = 0;
    // Outputs the caller does not want may be null; only the first value is asked for here.
    EXPECT_EQ(r->capability_get_4i("GL_MAX_TEXTURE_SIZE", &size, nullptr, nullptr, nullptr), 1);
    GLint gl_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &gl_size);
    EXPECT_GT(size, 0);
    EXPECT_EQ(size, gl_size);
    EXPECT_EQ(r->get_max_texture_size(), gl_size);

    // GL gives two numbers for this name. The other two outputs must come back as 0 instead of
    // keeping their -1.
    int dims[4] = {-1, -1, -1, -1};
    EXPECT_EQ(r->capability_get_4i("GL_MAX_VIEWPORT_DIMS", &dims[0], &dims[1], &dims[2], &dims[3]), 1);
    EXPECT_GT(dims[0], 0);
    EXPECT_GT(dims[1], 0);
    EXPECT_EQ(dims[2], 0);
    EXPECT_EQ(dims[3], 0);

    int count[4] = {-1, -1, -1, -1};
    EXPECT_EQ(
        r->capability_get_4i("GL_MAX_COMPUTE_WORK_GROUP_COUNT", &count[0], &count[1], &count[2], &count[3]),
        1);
    // Reads each axis straight from GL through the loaded entry point, which exists because the
    // window started the renderer.
    for (int i = 0; i < 3; ++i) {
        GLint expected = 0;
        r->get_record()->gl_funcs.glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i, &expected);
        EXPECT_GT(count[i], 0) << i;
        EXPECT_EQ(count[i], expected) << i;
    }
    EXPECT_EQ(count[3], 0);
    EXPECT_TRUE(r->capability_get("GL_MAX_COMPUTE_WORK_GROUP_COUNT")->cached);

    // With no context current GL answers nothing, so equal values come from the cache.
    ASSERT_TRUE(ksc::gl_contexts::make_current(w.display(), None, nullptr));
    // Fresh -1 values, so a read that wrote nothing could not pass as a cached one.
    int again[4] = {-1, -1, -1, -1};
    EXPECT_EQ(
        r->capability_get_4i("GL_MAX_COMPUTE_WORK_GROUP_COUNT", &again[0], &again[1], &again[2], &again[3]),
        1);
    EXPECT_EQ(std::vector<int>(again, again + 4), std::vector<int>(count, count + 4));
    // Makes the context current again; the GL calls below need it.
    ASSERT_EQ(w.renderer()->render_window_bind(w.window(), true), 1);

    // Names the driver does not know read as 0 and leave a GL error for the next error check.
    drain_errors();
    int mesh[4] = {-1, -1, -1, -1};
    EXPECT_EQ(r->capability_get_4i("GL_MAX_MESH_OUTPUT_VERTICES_NV", &mesh[0], &mesh[1], &mesh[2], &mesh[3]),
              1);
    EXPECT_EQ(std::vector<int>(mesh, mesh + 4), std::vector<int>(4, 0));
    EXPECT_EQ(drain_errors(), static_cast<GLenum>(GL_INVALID_ENUM));
}

TEST(GlInfoCaps, RegisteringAndLookingUp) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();

    // Null and empty names are refused on registering and on looking up, so an entry always has a
    // name to be found by.
    EXPECT_EQ(r->capability_register(nullptr, GL_MAX_SAMPLES), nullptr);
    EXPECT_EQ(r->capability_register("", GL_MAX_SAMPLES), nullptr);
    EXPECT_EQ(r->capability_get(nullptr), nullptr);
    EXPECT_EQ(r->capability_get(""), nullptr);
    EXPECT_FALSE(r->capability_is_registered(nullptr));

    ksc::OpenGLCap* first = r->capability_get("GL_MAX_TEXTURE_SIZE");
    ASSERT_NE(first, nullptr);
    // The first registration of a name wins: the second returns the same entry, ignores the new
    // enumerant and adds nothing to the list.
    EXPECT_EQ(r->capability_register("GL_MAX_TEXTURE_SIZE", GL_MAX_SAMPLES), first);
    EXPECT_EQ(first->gl_enum, GL_MAX_TEXTURE_SIZE);
    EXPECT_EQ(r->capability_get_num(), 120);

    // The name is only a key and need not be a GL name. New entries go to the end, so this one
    // gets index 120.
    ksc::OpenGLCap* extra = r->capability_register("my point size range", GL_ALIASED_POINT_SIZE_RANGE);
    ASSERT_NE(extra, nullptr);
    EXPECT_EQ(r->capability_get_num(), 121);
    EXPECT_STREQ(r->capability_get_name(120), "my point size range");
    EXPECT_EQ(r->capability_get("My point size range"), nullptr);
    float range[2] = {0, 0};
    glGetFloatv(GL_ALIASED_POINT_SIZE_RANGE, range);
    int lo = 0, hi = 0;
    EXPECT_EQ(r->capability_get_4i("my point size range", &lo, &hi, nullptr, nullptr), 1);
    // GL rounds a floating-point state to the nearest integer when it is read as one. Adding 0.5
    // and cutting off does the same for these positive sizes: 1.25 gives 1 and 255.875 gives 256.
    EXPECT_EQ(lo, static_cast<int>(range[0] + 0.5f));
    EXPECT_EQ(hi, static_cast<int>(range[1] + 0.5f));

    // A registered name whose GL value is a long list: only four values are kept.
    ASSERT_NE(r->capability_register("formats", GL_COMPRESSED_TEXTURE_FORMATS), nullptr);
    GLint num_formats = 0;
    glGetIntegerv(GL_NUM_COMPRESSED_TEXTURE_FORMATS, &num_formats);
    // Makes sure the list really is longer than the four outputs; otherwise the test of the fourth
    // value would show nothing.
    EXPECT_GT(num_formats, 4);
    int f[4] = {0, 0, 0, 0};
    EXPECT_EQ(r->capability_get_4i("formats", &f[0], &f[1], &f[2], &f[3]), 1);
    EXPECT_NE(f[3], 0);

    // A failed lookup returns 0 and writes no output, so the caller's 42 survives both an unknown
    // name and a null one.
    int untouched = 42;
    EXPECT_EQ(r->capability_get_4i("GL_NOT_REGISTERED", &untouched, &untouched, &untouched, &untouched), 0);
    EXPECT_EQ(r->capability_get_4i(nullptr, &untouched, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(untouched, 42);

    EXPECT_EQ(r->unregister_all_capabilities(), 1);
    EXPECT_EQ(r->capability_get_num(), 0);
    EXPECT_EQ(r->capability_get_name(0), nullptr);
    // Only the built-in list returns: the count goes from 122 to 0 to 120, and the two names added
    // by this test are gone.
    EXPECT_EQ(r->register_all_capabilities(), 1);
    EXPECT_EQ(r->capability_get_num(), 120);
}

TEST(GlInfoCaps, IndexedCapabilityWithoutTheIndexedReadCachesNothing) {
    kstest::GLWindowOptions options;
    // Leaves the context open and current but the renderer not started, so core GL calls work
    // while loaded entry points do not.
    options.start = false;
    GLTestWindow w(options);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Not started: the entry table is empty.
    ASSERT_EQ(r->register_all_capabilities(), 1);
    int v = 42;
    EXPECT_EQ(r->capability_get_4i("GL_MAX_COMPUTE_WORK_GROUP_SIZE", &v, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(v, 42);
    // A failed read must not mark the entry as cached, or later calls would answer from values
    // that were never read.
    EXPECT_FALSE(r->capability_get("GL_MAX_COMPUTE_WORK_GROUP_SIZE")->cached);
    // A plain capability needs only core GL, so it can be read even before the renderer is
    // started.
    EXPECT_EQ(r->capability_get_4i("GL_MAX_TEXTURE_SIZE", &v, nullptr, nullptr, nullptr), 1);
    EXPECT_GT(v, 0);
}

// ---- Plain GL reads ----

TEST(GlInfoReads, IntegerReadsFillOnlyTheGivenOutputs) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Four different numbers, so a value written to the wrong output shows up.
    glViewport(3, 4, 50, 40);

    // Asks for the first and last values only; the skipped outputs in between must not shift h
    // from 40 to another number.
    int x = -1, h = -1;
    r->gl_get_integerv_4i(GL_VIEWPORT, &x, nullptr, nullptr, &h);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(h, 40);
    int width = -1;
    r->gl_get_integerv_1i(GL_MAX_TEXTURE_SIZE, &width);
    EXPECT_GT(width, 0);
    r->gl_get_integerv_1i(GL_MAX_TEXTURE_SIZE, nullptr);

    // Names whose values are longer than the outputs.
    int first_format = -1;
    // GL writes the whole list for this name, so the read needs room for far more than the single
    // value it passes on.
    r->gl_get_integerv_1i(GL_COMPRESSED_TEXTURE_FORMATS, &first_format);
    EXPECT_NE(first_format, -1);
    int vx = -1, vw = -1;
    r->gl_get_integeri_1i(GL_VIEWPORT, 0, &vx);
    r->gl_get_integerv_4i(GL_VIEWPORT, nullptr, nullptr, &vw, nullptr);
    EXPECT_EQ(vx, 3);
    EXPECT_EQ(vw, 50);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlInfoReads, IndexedReadNeedsItsEntry) {
    kstest::GLWindowOptions options;
    options.start = false;
    GLTestWindow w(options);
    ASSERT_TRUE(w.ok());
    int v = 42;
    // The call returns nothing, so an untouched 42 is the only sign that the read was skipped.
    w.renderer()->gl_get_integeri_1i(GL_MAX_COMPUTE_WORK_GROUP_SIZE, 0, &v);
    EXPECT_EQ(v, 42);
}

TEST(GlInfoReads, RenderStatesByName) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    // Two states on and two off, so an answer that is the same for every name cannot pass.
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(GL_CULL_FACE);
    glDisable(GL_SCISSOR_TEST);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Gives the binding query a non-zero value to report, unlike the program and buffer bindings,
    // which stay 0.
    glBindTexture(GL_TEXTURE_2D, texture);

    struct Case {
        const char* name;
        int expected;
    };
    const Case cases[] = {
        {"GL_DEPTH_TEST", 1},
        {"GL_BLEND", 0},
        {"GL_CULL_FACE", 1},
        {"GL_SCISSOR_TEST", 0},
        {"GL_TEXTURE_BINDING_2D", static_cast<int>(texture)},
        {"GL_CURRENT_PROGRAM", 0},
        {"GL_ARRAY_BUFFER_BINDING", 0},
    };
    for (const Case& c : cases) {
        int value = -1;
        EXPECT_EQ(r->get_render_state_1i(c.name, &value), 1) << c.name;
        EXPECT_EQ(value, c.expected) << c.name;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A name outside the list reads enumerant 0, which GL rejects.
    int value = -1;
    // The call still returns 1 here: its result tells that both arguments were given, not that the
    // name was recognised.
    EXPECT_EQ(r->get_render_state_1i("GL_STENCIL_TEST", &value), 1);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));

    EXPECT_EQ(r->get_render_state_1i(nullptr, &value), 0);
    EXPECT_EQ(r->get_render_state_1i("GL_BLEND", nullptr), 0);
    EXPECT_EQ(r->get_active_gpu_program(), 0);
    glDeleteTextures(1, &texture);
}

TEST(GlInfoReads, ActiveTextureBindingLeavesTheActiveUnit) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GLuint textures[2] = {0, 0};
    glGenTextures(2, textures);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, textures[0]);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures[1]);
    // Unit 5 is none of the units asked about below, so finding it active afterwards shows that
    // the read switches back.
    glActiveTexture(GL_TEXTURE5);

    // The argument is the plain unit number, 3, and not the enumerant GL_TEXTURE3.
    EXPECT_EQ(r->get_active_texture_binding(3), textures[0]);
    EXPECT_EQ(r->get_active_texture_binding(0), textures[1]);
    EXPECT_EQ(r->get_active_texture_binding(1), 0u);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE5);
    glActiveTexture(GL_TEXTURE0);
    glDeleteTextures(2, textures);
}

TEST(GlInfoReads, LimitsAndFeaturesOfMesa) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GLint units = 0;
    // This limit belongs to the fixed-function pipeline, so the test relies on a compatibility
    // context.
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    EXPECT_GT(units, 0);
    EXPECT_EQ(r->get_max_texture_units(), units);
    // 1.0 means no anisotropic filtering, so it is the lowest answer that makes sense.
    EXPECT_GE(r->get_max_texture_anisotropy(), 1.0f);
    EXPECT_TRUE(r->is_geometry_instancing_supported());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // NVIDIA thread-group facts that Mesa does not know: zeros, outputs given are written.
    int warp = -1, warps = -1, sms = -1;
    r->shader_thread_group_get_properties_nv(&warp, &warps, &sms);
    EXPECT_EQ(warp, 0);
    EXPECT_EQ(warps, 0);
    EXPECT_EQ(sms, 0);
    r->shader_thread_group_get_properties_nv(nullptr, nullptr, nullptr);
    // The unknown NVIDIA names leave errors behind. Draining them here lets the GL_NO_ERROR check
    // at the end speak for the memory reads alone.
    EXPECT_EQ(drain_errors(), static_cast<GLenum>(GL_INVALID_ENUM));

    // Without the vendors' memory extensions the memory reads answer 0 and leave GL alone.
    ASSERT_EQ(r->check_gl_extension("GL_NVX_gpu_memory_info"), 0);
    ASSERT_EQ(r->check_gl_extension("GL_ATI_meminfo"), 0);
    EXPECT_EQ(r->get_gpu_memory_dedicated_vidmem_kb_nv(), 0);
    EXPECT_EQ(r->get_gpu_memory_total_available_kb_nv(), 0);
    EXPECT_EQ(r->get_gpu_memory_current_available_kb_nv(), 0);
    EXPECT_EQ(r->get_gpu_memory_usage_kb_nv(), 0);
    EXPECT_EQ(r->get_gpu_total_physical_memory_amd(), 0);
    EXPECT_EQ(r->get_gpu_free_texture_memory_amd(), 0);
    EXPECT_EQ(r->get_gpu_free_vbo_memory_amd(), 0);
    EXPECT_EQ(r->get_gpu_free_renderbuffer_memory_amd(), 0);
    EXPECT_EQ(r->get_num_gpus_amd(), 0);
    EXPECT_EQ(r->get_gpu_memory_total_available_kb_amd(0), 0);
    EXPECT_EQ(r->get_gpu_memory_usage_kb_amd(), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- Queries and GPU timers ----

void draw_triangles(int count) {
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < count; ++i) {
        glVertex2f(-1.0f, -1.0f);
        glVertex2f(1.0f, -1.0f);
        glVertex2f(0.0f, 1.0f);
    }
    glEnd();
}

TEST(GlInfoQueries, PipelineQueriesCountWhatIsDrawn) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::KSC_Renderer_OpenGL_Func& gl = r->get_record()->gl_funcs;

    unsigned int q = r->query_create();
    ASSERT_NE(q, 0u);
    EXPECT_EQ(r->query_start(q, "GL_VERTICES_SUBMITTED_ARB"), 1);
    draw_triangles(2);
    EXPECT_EQ(r->query_stop(q, "GL_VERTICES_SUBMITTED_ARB"), 1);
    // Waits until GL has done the work, so the result is ready when availability is asked for on
    // the next line.
    glFinish();
    EXPECT_TRUE(r->query_is_available(q));
    EXPECT_EQ(r->query_get(q), 6u);

    // A query object keeps the target it was first begun with.
    unsigned int primitives = r->query_create();
    EXPECT_EQ(r->query_start(primitives, "GL_PRIMITIVES_SUBMITTED_ARB"), 1);
    draw_triangles(3);
    EXPECT_EQ(r->query_stop(primitives, "GL_PRIMITIVES_SUBMITTED_ARB"), 1);
    // No glFinish comes before this read, so query_get has to deliver the finished count by
    // itself.
    EXPECT_EQ(r->query_get(primitives), 3u);
    r->query_kill(primitives);

    // Any other name is refused: no query begins on another target, and none is ended.
    kstest::LogCapture log;
    EXPECT_EQ(r->query_start(q, "GL_SAMPLES_PASSED"), 0);
    EXPECT_TRUE(log.contains("query target (GL_SAMPLES_PASSED) unknown")) << log.text();
    for (GLenum target : {GLenum(0x82EE), GLenum(GL_SAMPLES_PASSED)}) {
        GLint current = -1;
        // GL answers 0 when no query is running on a target, which shows that the refused start
        // began nothing.
        gl.glGetQueryiv(target, GL_CURRENT_QUERY, &current);
        EXPECT_EQ(current, 0);
    }
    EXPECT_EQ(r->query_start(q, "GL_VERTICES_SUBMITTED_ARB"), 1);
    draw_triangles(1);
    // A stop with an unknown name must leave the running query alone, so that the proper stop
    // after it still succeeds.
    EXPECT_EQ(r->query_stop(q, "anything"), 0);
    EXPECT_EQ(r->query_stop(q, "GL_VERTICES_SUBMITTED_ARB"), 1);
    // One triangle is 3 vertices. Starting the object again discards its old count, otherwise this
    // would be 6 + 3 = 9.
    EXPECT_EQ(r->query_get(q), 3u);

    EXPECT_EQ(r->query_start(q, nullptr), 0);
    EXPECT_EQ(r->query_stop(q, nullptr), 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    r->query_kill(q);
    EXPECT_FALSE(gl.glIsQuery(q));
}

TEST(GlInfoQueries, GpuTimerMeasuresAndDeletesItsQuery) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    unsigned int timer = r->gpu_timer_begin();
    ASSERT_NE(timer, 0u);
    // Gives the GPU enough to do, 50 clears and 5000 triangles, for the elapsed time to be above
    // zero.
    for (int i = 0; i < 50; ++i) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_triangles(100);
    }
    r->gpu_timer_end(timer);
    // Reading also deletes the query, as the next check shows, so a timer can be read once and
    // only after gpu_timer_end.
    EXPECT_GT(r->gpu_timer_read(timer), 0u);
    EXPECT_FALSE(r->get_record()->gl_funcs.glIsQuery(timer));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(GlInfoQueries, WithoutQueryEntriesNothingHappens) {
    kstest::GLWindowOptions options;
    options.start = false;
    GLTestWindow w(options);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    EXPECT_EQ(r->query_create(), 0u);
    // The handle 1 was never created. Without loaded entry points each call has to give up before
    // reaching GL, and the calls without a result only have to return.
    EXPECT_EQ(r->query_start(1, "GL_TIME_ELAPSED"), 0);
    EXPECT_EQ(r->query_stop(1, "GL_TIME_ELAPSED"), 0);
    EXPECT_FALSE(r->query_is_available(1));
    EXPECT_EQ(r->query_get(1), 0u);
    EXPECT_EQ(r->gpu_timer_begin(), 0u);
    r->gpu_timer_end(0);
    EXPECT_EQ(r->gpu_timer_read(0), 0u);
    r->query_kill(1);
}

// ---- Debug output ----

TEST(GlInfoDebug, SourceAndTypeNames) {
    struct Case {
        unsigned int code;
        const char* source;
        const char* type;
    };
    // Sources run from 0x8246 to 0x824B and types follow directly, from 0x824C to 0x8251. Each row
    // goes through both lookups, so a source code must give an empty type name and the other way
    // round; 0 and 0x8252 belong to neither range.
    const Case cases[] = {
        {0x8246, "GL_DEBUG_SOURCE_API_ARB", ""},
        {0x8247, "GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB", ""},
        {0x8248, "GL_DEBUG_SOURCE_SHADER_COMPILER_ARB", ""},
        {0x8249, "GL_DEBUG_SOURCE_THIRD_PARTY_ARB", ""},
        {0x824A, "GL_DEBUG_SOURCE_APPLICATION_ARB", ""},
        {0x824B, "GL_DEBUG_SOURCE_OTHER_ARB", ""},
        {0x824C, "", "GL_DEBUG_TYPE_ERROR_ARB"},
        {0x824D, "", "GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB"},
        {0x824E, "", "GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB"},
        {0x824F, "", "GL_DEBUG_TYPE_PORTABILITY_ARB"},
        {0x8250, "", "GL_DEBUG_TYPE_PERFORMANCE_ARB"},
        {0x8251, "", "GL_DEBUG_TYPE_OTHER_ARB"},
        {0, "", ""},
        {0x8252, "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(ksc::_get_GL_DEBUG_Source_str(c.code), c.source) << c.code;
        EXPECT_STREQ(ksc::_get_GL_DEBUG_Type_str(c.code), c.type) << c.code;
    }
}

// Collects the messages of a debug callback. The object's own address travels as the user pointer,
// so it has to live as long as the callback is installed.
struct Received {
    std::vector<std::string> messages;
    // Handed over as a plain void pointer, so the compiler cannot check it: the parameters and the
    // GLAPIENTRY calling convention must match GL's debug callback type exactly.
    static void GLAPIENTRY record(GLenum, GLenum, GLuint, GLenum, GLsizei, const GLchar* message,
                                  const void* user) {
        // GL passes the user pointer as const, although the object behind it is not, so the const
        // can be cast away to store the message.
        static_cast<Received*>(const_cast<void*>(user))->messages.push_back(message);
    }
};

TEST(GlInfoDebug, DriverMessagesGoToTheLogOrToTheGivenCallback) {
    GLWindowOptions options;
    options.gl_major = 4;
    options.gl_minor = 5;
    // Without a debug context a driver is free to produce no messages at all.
    options.debug_context = true;
    GLTestWindow w(options);
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::KSC_Renderer_OpenGL_Func& gl = r->get_record()->gl_funcs;
    // The entry point is called directly below, so the test stops if it was not loaded.
    ASSERT_NE(gl.glDebugMessageInsertARB, nullptr);

    kstest::LogCapture log;
    // With a null callback the renderer installs its own, which writes driver messages to the log.
    EXPECT_EQ(r->init_debug_callback(nullptr, nullptr), 1);
    // The message is text, never a format.
    gl.glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_OTHER_ARB, 7,
                               GL_DEBUG_SEVERITY_HIGH_ARB, -1, "frame %s %n done");
    EXPECT_TRUE(log.contains(
        "[OpenGL Debug] source: GL_DEBUG_SOURCE_APPLICATION_ARB - type: GL_DEBUG_TYPE_OTHER_ARB - message: "
        "frame %s %n done"));

    Received got;
    // The second call replaces the first callback instead of adding to it: the message must reach
    // the caller and stay out of the log.
    EXPECT_EQ(r->init_debug_callback(reinterpret_cast<void*>(&Received::record), &got), 1);
    log.clear();
    gl.glDebugMessageInsertARB(GL_DEBUG_SOURCE_APPLICATION_ARB, GL_DEBUG_TYPE_MARKER, 8,
                               GL_DEBUG_SEVERITY_NOTIFICATION, -1, "to the caller");
    // Compares the whole list, so a message delivered twice would fail as well.
    EXPECT_EQ(got.messages, std::vector<std::string>{"to the caller"});
    EXPECT_FALSE(log.contains("to the caller"));
    // Removes the callback while its user object still exists. Locals are destroyed in reverse
    // order, so got goes before the window, and a message during the window's teardown would
    // otherwise be written to a dead object.
    gl.glDebugMessageCallbackARB(nullptr, nullptr);
}

TEST(GlInfoDebug, NoCallbackWithoutTheEntryPoint) {
    GLWindowOptions options;
    options.start = false;
    GLTestWindow w(options);
    ASSERT_TRUE(w.ok());
    // Even the built-in callback cannot be installed before the renderer is started, and the call
    // reports that with 0.
    EXPECT_EQ(w.renderer()->init_debug_callback(nullptr, nullptr), 0);
}

} // namespace
