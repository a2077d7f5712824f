// GL queries of the OpenGL renderer: errors, strings and version, the capability registry, plain
// GL reads, GPU memory, query objects and GPU timers, and debug output.
#include "renderer_opengl/internal/ksc_renderer_opengl_info.h"

#include "base/ksc_log.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace ksc {

namespace {

// The built-in capabilities in registration order: X(enumerant, indexed). A name that comes again
// is registered once.
#define KSC_GL_BUILTIN_CAPS(X)                                                                               \
    X(GL_MAX_SUBROUTINES, false)                                                                             \
    X(GL_MAX_SUBROUTINE_UNIFORM_LOCATIONS, false)                                                            \
    X(GL_MAX_VERTEX_ATTRIBS, false)                                                                          \
    X(GL_MAX_TEXTURE_SIZE, false)                                                                            \
    X(GL_MAX_RECTANGLE_TEXTURE_SIZE, false)                                                                  \
    X(GL_MAX_TEXTURE_IMAGE_UNITS, false)                                                                     \
    X(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, false)                                                            \
    X(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, false)                                                              \
    X(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS, false)                                                             \
    X(GL_MAX_ARRAY_TEXTURE_LAYERS, false)                                                                    \
    X(GL_MAX_COLOR_ATTACHMENTS, false)                                                                       \
    X(GL_MAX_DRAW_BUFFERS, false)                                                                            \
    X(GL_MAX_VIEWPORT_DIMS, false)                                                                           \
    X(GL_MAX_SAMPLES, false)                                                                                 \
    X(GL_MAX_VERTEX_STREAMS, false)                                                                          \
    X(GL_MAX_GEOMETRY_SHADER_INVOCATIONS, false)                                                             \
    X(GL_MAX_PATCH_VERTICES, false)                                                                          \
    X(GL_MAX_TESS_GEN_LEVEL, false)                                                                          \
    X(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS, false)                                                              \
    X(GL_MAX_COMPUTE_WORK_GROUP_COUNT, true)                                                                 \
    X(GL_MAX_COMPUTE_WORK_GROUP_SIZE, true)                                                                  \
    X(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS, false)                                                          \
    X(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE, false)                                                              \
    X(GL_MAX_FRAMEBUFFER_WIDTH, false)                                                                       \
    X(GL_MAX_FRAMEBUFFER_HEIGHT, false)                                                                      \
    X(GL_MAX_FRAMEBUFFER_LAYERS, false)                                                                      \
    X(GL_MAX_FRAMEBUFFER_SAMPLES, false)                                                                     \
    X(GL_MAX_WIDTH, false)                                                                                   \
    X(GL_MAX_HEIGHT, false)                                                                                  \
    X(GL_MAX_DEPTH, false)                                                                                   \
    X(GL_MAX_LAYERS, false)                                                                                  \
    X(GL_MAX_COMBINED_DIMENSIONS, false)                                                                     \
    X(GL_MAX_VERTEX_ATTRIB_STRIDE, false)                                                                    \
    X(GL_MIN_MAP_BUFFER_ALIGNMENT, false)                                                                    \
    X(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, false)                                                             \
    X(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, false)                                                      \
    X(GL_TEXTURE_BUFFER_OFFSET_ALIGNMENT, false)                                                             \
    X(GL_MAX_UNIFORM_BUFFER_BINDINGS, false)                                                                 \
    X(GL_MAX_UNIFORM_BLOCK_SIZE, false)                                                                      \
    X(GL_MAX_VERTEX_UNIFORM_BLOCKS, false)                                                                   \
    X(GL_MAX_FRAGMENT_UNIFORM_BLOCKS, false)                                                                 \
    X(GL_MAX_GEOMETRY_UNIFORM_BLOCKS, false)                                                                 \
    X(GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS, false)                                                             \
    X(GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS, false)                                                          \
    X(GL_MAX_COMPUTE_UNIFORM_BLOCKS, false)                                                                  \
    X(GL_MAX_COMBINED_UNIFORM_BLOCKS, false)                                                                 \
    X(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS, false)                                                      \
    X(GL_MAX_COMBINED_GEOMETRY_UNIFORM_COMPONENTS, false)                                                    \
    X(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS, false)                                                    \
    X(GL_MAX_GEOMETRY_OUTPUT_VERTICES, false)                                                                \
    X(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS, false)                                                             \
    X(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS, false)                                                        \
    X(GL_MAX_VERTEX_OUTPUT_COMPONENTS, false)                                                                \
    X(GL_MAX_GEOMETRY_INPUT_COMPONENTS, false)                                                               \
    X(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS, false)                                                              \
    X(GL_MAX_FRAGMENT_INPUT_COMPONENTS, false)                                                               \
    X(GL_MAX_COLOR_TEXTURE_SAMPLES, false)                                                                   \
    X(GL_MAX_DEPTH_TEXTURE_SAMPLES, false)                                                                   \
    X(GL_MAX_INTEGER_SAMPLES, false)                                                                         \
    X(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS, false)                                                                \
    X(GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, false)                                                      \
    X(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, false)                                                               \
    X(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS, false)                                                          \
    X(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS, false)                                                            \
    X(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS, false)                                                          \
    X(GL_MAX_GEOMETRY_SHADER_STORAGE_BLOCKS, false)                                                          \
    X(GL_MAX_TESS_CONTROL_SHADER_STORAGE_BLOCKS, false)                                                      \
    X(GL_MAX_TESS_EVALUATION_SHADER_STORAGE_BLOCKS, false)                                                   \
    X(GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS, false)                                                           \
    X(GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS, false)                                                          \
    X(GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE, false)                                                              \
    X(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS, false)                                                          \
    X(GL_MAX_COMBINED_ATOMIC_COUNTER_BUFFERS, false)                                                         \
    X(GL_MAX_VERTEX_ATOMIC_COUNTERS, false)                                                                  \
    X(GL_MAX_FRAGMENT_ATOMIC_COUNTERS, false)                                                                \
    X(GL_MAX_GEOMETRY_ATOMIC_COUNTERS, false)                                                                \
    X(GL_MAX_TESS_CONTROL_ATOMIC_COUNTERS, false)                                                            \
    X(GL_MAX_TESS_EVALUATION_ATOMIC_COUNTERS, false)                                                         \
    X(GL_MAX_COMPUTE_ATOMIC_COUNTERS, false)                                                                 \
    X(GL_MAX_CULL_DISTANCES, false)                                                                          \
    X(GL_MAX_COMBINED_CLIP_AND_CULL_DISTANCES, false)                                                        \
    X(GL_SAMPLE_BUFFERS, false)                                                                              \
    X(GL_SAMPLE_COVERAGE, false)                                                                             \
    X(GL_SAMPLE_COVERAGE_VALUE, false)                                                                       \
    X(GL_SAMPLES, false)                                                                                     \
    X(GL_MAX_VERTEX_UNIFORM_VECTORS, false)                                                                  \
    X(GL_MAX_FRAGMENT_UNIFORM_VECTORS, false)                                                                \
    X(GL_MAX_VARYING_VECTORS, false)                                                                         \
    X(GL_MAX_VERTEX_UNIFORM_COMPONENTS, false)                                                               \
    X(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, false)                                                             \
    X(GL_MAX_VARYING_FLOATS, false)                                                                          \
    X(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, false)                                                              \
    X(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, false)                                                            \
    X(GL_MAX_SHADER_COMPILER_THREADS_ARB, false)                                                             \
    X(GL_MAX_MESH_UNIFORM_BLOCKS_NV, false)                                                                  \
    X(GL_MAX_MESH_TEXTURE_IMAGE_UNITS_NV, false)                                                             \
    X(GL_MAX_MESH_IMAGE_UNIFORMS_NV, false)                                                                  \
    X(GL_MAX_MESH_UNIFORM_COMPONENTS_NV, false)                                                              \
    X(GL_MAX_MESH_ATOMIC_COUNTER_BUFFERS_NV, false)                                                          \
    X(GL_MAX_MESH_ATOMIC_COUNTERS_NV, false)                                                                 \
    X(GL_MAX_MESH_SHADER_STORAGE_BLOCKS_NV, false)                                                           \
    X(GL_MAX_COMBINED_MESH_UNIFORM_COMPONENTS_NV, false)                                                     \
    X(GL_MAX_TASK_UNIFORM_BLOCKS_NV, false)                                                                  \
    X(GL_MAX_TASK_TEXTURE_IMAGE_UNITS_NV, false)                                                             \
    X(GL_MAX_TASK_IMAGE_UNIFORMS_NV, false)                                                                  \
    X(GL_MAX_TASK_UNIFORM_COMPONENTS_NV, false)                                                              \
    X(GL_MAX_TASK_ATOMIC_COUNTER_BUFFERS_NV, false)                                                          \
    X(GL_MAX_TASK_ATOMIC_COUNTERS_NV, false)                                                                 \
    X(GL_MAX_TASK_SHADER_STORAGE_BLOCKS_NV, false)                                                           \
    X(GL_MAX_COMBINED_TASK_UNIFORM_COMPONENTS_NV, false)                                                     \
    X(GL_MAX_MESH_WORK_GROUP_INVOCATIONS_NV, false)                                                          \
    X(GL_MAX_TASK_WORK_GROUP_INVOCATIONS_NV, false)                                                          \
    X(GL_MAX_MESH_TOTAL_MEMORY_SIZE_NV, false)                                                               \
    X(GL_MAX_TASK_TOTAL_MEMORY_SIZE_NV, false)                                                               \
    X(GL_MAX_MESH_OUTPUT_VERTICES_NV, false)                                                                 \
    X(GL_MAX_MESH_OUTPUT_PRIMITIVES_NV, false)                                                               \
    X(GL_MAX_TASK_OUTPUT_COUNT_NV, false)                                                                    \
    X(GL_MAX_DRAW_MESH_TASKS_COUNT_NV, false)                                                                \
    X(GL_MAX_MESH_VIEWS_NV, false)                                                                           \
    X(GL_MESH_OUTPUT_PER_VERTEX_GRANULARITY_NV, false)                                                       \
    X(GL_MESH_OUTPUT_PER_PRIMITIVE_GRANULARITY_NV, false)                                                    \
    X(GL_MAX_MESH_WORK_GROUP_SIZE_NV, true)                                                                  \
    X(GL_MAX_TASK_WORK_GROUP_SIZE_NV, true)

// glGetIntegerv writes as many values as the name has (some lists run to dozens); reading into a
// generous zeroed scratch keeps a caller's four ints safe from any registered or passed name.
struct IntScratch {
    // The array takes 4096 bytes of stack for each read.
    GLint v[1024];
    // A name that the context does not know makes glGetIntegerv raise an error and write nothing,
    // so the zeros are what the caller then gets.
    IntScratch() { memset(v, 0, sizeof(v)); }
};

void read_integers(GLenum pname, IntScratch* out) {
    glGetIntegerv(pname, out->v);
}

// Gives the first value of the name, or 0 when the context rejects it. The GL error of a rejected
// name stays pending for the next glGetError.
GLint read_integer(GLenum pname) {
    IntScratch s;
    read_integers(pname, &s);
    return s.v[0];
}

struct NamedEnum {
    const char* name;
    GLenum value;
};

// The strings are what query_start and query_stop accept, compared exactly, with case and the ARB
// suffix where one is listed.
const NamedEnum kQueryTargets[] = {
    {"GL_VERTICES_SUBMITTED_ARB", 0x82EE},
    {"GL_PRIMITIVES_SUBMITTED_ARB", 0x82EF},
    {"GL_VERTEX_SHADER_INVOCATIONS_ARB", 0x82F0},
    {"GL_TESS_CONTROL_SHADER_PATCHES_ARB", 0x82F1},
    {"GL_TESS_EVALUATION_SHADER_INVOCATIONS_ARB", 0x82F2},
    {"GL_GEOMETRY_SHADER_INVOCATIONS", 0x887F},
    {"GL_GEOMETRY_SHADER_PRIMITIVES_EMITTED_ARB", 0x82F3},
    {"GL_FRAGMENT_SHADER_INVOCATIONS_ARB", 0x82F4},
    {"GL_COMPUTE_SHADER_INVOCATIONS_ARB", 0x82F5},
    {"GL_CLIPPING_INPUT_PRIMITIVES_ARB", 0x82F6},
    {"GL_CLIPPING_OUTPUT_PRIMITIVES_ARB", 0x82F7},
    {"GL_TIME_ELAPSED", 0x88BF},
};

// Switches and bindings share one table because glGetIntegerv reads both: a switch comes back as 0
// or 1, a binding as the name of the bound object.
const NamedEnum kRenderStates[] = {
    {"GL_CULL_FACE", GL_CULL_FACE},
    {"GL_BLEND", GL_BLEND},
    {"GL_DEPTH_TEST", GL_DEPTH_TEST},
    {"GL_SCISSOR_TEST", GL_SCISSOR_TEST},
    {"GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING},
    {"GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING},
    {"GL_VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING},
    {"GL_TEXTURE_BINDING_2D", GL_TEXTURE_BINDING_2D},
    {"GL_PROGRAM_PIPELINE_BINDING", GL_PROGRAM_PIPELINE_BINDING},
    {"GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM},
};

// The target a query name selects; 0, with a line listing the accepted names, for any other name
// (a query begun on another target would count something else without a word).
GLenum query_target(const char* name) {
    // The name must not be null; query_start and query_stop test it before they call.
    for (const NamedEnum& q : kQueryTargets)
        if (strcmp(q.name, name) == 0) return q.value;
    // The list of names is put together just for the failure message, straight from the table, so
    // a new row shows up in it by itself.
    std::string accepted;
    for (const NamedEnum& q : kQueryTargets)
        accepted += std::string(accepted.empty() ? "" : ", ") + q.name;
    LogMgr::get()->tracef_error("*** query target (%s) unknown: the targets are %s", name, accepted.c_str());
    return 0;
}

// Unknown names select enumerant 0 for render states.

GLenum render_state_enum(const char* name) {
    for (const NamedEnum& s : kRenderStates)
        if (strcmp(s.name, name) == 0) return s.value;
    return 0;
}

// The text belongs to GL and must not be freed. It is null when GL rejects the name or no context
// is current, so callers that search in it test it first.
const char* gl_string(GLenum name) {
    return reinterpret_cast<const char*>(glGetString(name));
}

// An error loop guard: a lost context may keep answering errors.
const int kMaxErrorsDrained = 64;

// What each feature needs, in RENDERER_FEATURE order: the core version that brings it (major 0:
// none does), else its extension, or both extensions when a second is named. The entry points the
// renderer fetches for a feature follow the same facts.
struct FeatureNeed {
    // Written as a plural because check_feature puts it before the word "need" in its message.
    const char* what;
    int major;
    int minor;
    const char* extension;
    // When set, both extensions are required; it is no alternative to the first one.
    const char* second_extension;
};

// The row number is the feature's enumerant, so a new feature takes its row at the same position.
// As an example, a GL 2.1 context that lists GL_EXT_texture_array has texture arrays through the
// extension, and a 3.0 context has them by its version.
const FeatureNeed kFeatureNeeds[] = {
    {"a GL context", 1, 0, nullptr, nullptr},
    {"framebuffer objects", 3, 0, "GL_ARB_framebuffer_object", nullptr},
    {"float textures", 3, 0, "GL_ARB_texture_float", nullptr},
    {"integer textures", 3, 0, "GL_EXT_texture_integer", nullptr},
    {"multisample textures", 3, 2, "GL_ARB_texture_multisample", nullptr},
    {"texture arrays", 3, 0, "GL_EXT_texture_array", nullptr},
    {"uniform buffers", 3, 1, "GL_ARB_uniform_buffer_object", nullptr},
    {"shader storage buffers", 4, 3, "GL_ARB_shader_storage_buffer_object", nullptr},
    {"atomic counter buffers", 4, 2, "GL_ARB_shader_atomic_counters", nullptr},
    {"texture buffers", 3, 1, "GL_ARB_texture_buffer_object", nullptr},
    {"instanced draws", 0, 0, "GL_ARB_draw_instanced", "GL_ARB_instanced_arrays"},
};
// Catches a missing or an extra row, but not two rows that changed places.
static_assert(sizeof(kFeatureNeeds) / sizeof(kFeatureNeeds[0]) == RENDERER_FEATURE_COUNT,
              "one need per feature");

} // namespace

// ---- Errors ----

const char* RendererOpenGL::opengl_error_code_to_str(int code) {
    // The result is a string literal for any code, so it can go straight into a format string;
    // codes not listed give GL_UNKNOWN_ERROR.
    switch (code) {
    case 0:
        return "GL_NO_ERROR";
    case 0x500:
        return "GL_INVALID_ENUM";
    case 0x501:
        return "GL_INVALID_VALUE";
    case 0x502:
        return "GL_INVALID_OPERATION";
    case 0x503:
        return "GL_STACK_OVERFLOW";
    case 0x504:
        return "GL_STACK_UNDERFLOW";
    case 0x505:
        return "GL_OUT_OF_MEMORY";
    case 0x506:
        return "GL_INVALID_FRAMEBUFFER_OPERATION";
    case 0x507:
        return "GL_CONTEXT_LOST";
    case 0x8031:
        return "GL_TABLE_TOO_LARGE";
    default:
        return "GL_UNKNOWN_ERROR";
    }
}

// Quiet, it takes one pending error and leaves the others for later calls. Verbose, it empties the
// queue up to the limit, logs the result in one line, also when there was no error, and returns
// the first code. In both modes 0 means that no error was pending.
int RendererOpenGL::get_opengl_error(bool verbose, const char* label) {
    // Nothing is logged here, and `label` is ignored.
    if (!verbose) return static_cast<int>(glGetError());

    char names[512];
    names[0] = '\0';
    size_t used = 0;
    int first = 0;
    int count = 0;
    // Each glGetError call removes the error it returns, so the loop ends once GL has none left.
    // The count limit ends it in the case where errors keep coming.
    for (GLenum e = glGetError(); e != GL_NO_ERROR && count < kMaxErrorsDrained; e = glGetError()) {
        if (count == 0) first = static_cast<int>(e);
        // Names that no longer fit are dropped; the first error is what the caller gets.
        int n = snprintf(names + used, sizeof(names) - used, " %s",
                         opengl_error_code_to_str(static_cast<int>(e)));
        // snprintf returns the length that it wanted to write, which may be more than what fitted.
        // The terminator is then put back at `used` to cut off the half-written name. With 500
        // characters used, " GL_INVALID_ENUM" needs 16 more, and 516 does not fit in 512, so that
        // name is dropped whole.
        if (n > 0 && used + static_cast<size_t>(n) < sizeof(names))
            used += static_cast<size_t>(n);
        else
            names[used] = '\0';
        // Counts errors whose names were dropped too, so the limit holds however long the text is.
        ++count;
    }

    if (count == 0) {
        if (label)
            tracef("GL_OK - %s", label);
        else
            tracef("GL_OK");
    } else if (label) {
        tracef("GL_ERROR - %s - %s (%d)", label, names, first);
    } else {
        tracef("GL_ERROR - %s (%d)", names, first);
    }
    return first;
}

// ---- Debug output ----

const char* _get_GL_DEBUG_Source_str(unsigned int source) {
    // Unknown values give an empty text rather than null, as the result goes into a %s of the log
    // line.
    switch (source) {
    case 0x8246:
        return "GL_DEBUG_SOURCE_API_ARB";
    case 0x8247:
        return "GL_DEBUG_SOURCE_WINDOW_SYSTEM_ARB";
    case 0x8248:
        return "GL_DEBUG_SOURCE_SHADER_COMPILER_ARB";
    case 0x8249:
        return "GL_DEBUG_SOURCE_THIRD_PARTY_ARB";
    case 0x824A:
        return "GL_DEBUG_SOURCE_APPLICATION_ARB";
    case 0x824B:
        return "GL_DEBUG_SOURCE_OTHER_ARB";
    default:
        return "";
    }
}

// Works like the source lookup above, for the kind of message.
const char* _get_GL_DEBUG_Type_str(unsigned int type) {
    switch (type) {
    case 0x824C:
        return "GL_DEBUG_TYPE_ERROR_ARB";
    case 0x824D:
        return "GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR_ARB";
    case 0x824E:
        return "GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR_ARB";
    case 0x824F:
        return "GL_DEBUG_TYPE_PORTABILITY_ARB";
    case 0x8250:
        return "GL_DEBUG_TYPE_PERFORMANCE_ARB";
    case 0x8251:
        return "GL_DEBUG_TYPE_OTHER_ARB";
    default:
        return "";
    }
}

// GL calls this through a pointer, so the signature has to match GLDEBUGPROCARB. The id, severity
// and length are not used, and the message is printed up to its terminator. Drivers may call it
// from a thread of their own unless synchronous debug output is enabled.
void GL_DEBUG_LOG_Proc(GLenum source, GLenum type, GLuint, GLenum, GLsizei, const GLchar* message,
                       const void*) {
    LogMgr::get()->tracef("[OpenGL Debug] source: %s - type: %s - message: %s",
                          _get_GL_DEBUG_Source_str(source), _get_GL_DEBUG_Type_str(type),
                          message ? message : "");
}

// Answers 0 when the context has no ARB debug entry point, and 1 once the callback is handed over.
// GL keeps `user_data` and passes it to the callback later, so whatever it points to has to live
// as long as the callback is installed.
int RendererOpenGL::init_debug_callback(void* callback, void* user_data) {
    PFNGLDEBUGMESSAGECALLBACKARBPROC install = _rec->gl_funcs.glDebugMessageCallbackARB;
    if (!install) return 0;
    // A null callback selects the logging one above; it does not switch the messages off. A
    // callback of the caller's needs the GLDEBUGPROCARB signature, since the cast hides any
    // difference from the compiler.
    GLDEBUGPROCARB proc = callback ? reinterpret_cast<GLDEBUGPROCARB>(callback) : &GL_DEBUG_LOG_Proc;
    install(proc, user_data);
    return 1;
}

// ---- Strings and version ----

const char* RendererOpenGL::get_renderer_model() {
    // Needs a current context, like the other string getters below; without one the result is
    // null. The pointer stays GL's property.
    return gl_string(GL_RENDERER);
}

const char* RendererOpenGL::get_renderer_vendor() {
    return gl_string(GL_VENDOR);
}

const char* RendererOpenGL::get_shading_language_version() {
    return gl_string(GL_SHADING_LANGUAGE_VERSION);
}

const char* RendererOpenGL::get_api_version() {
    return gl_string(GL_VERSION);
}

// Core profile contexts dropped this single string and answer null, so callers have to be ready
// for that.
const char* RendererOpenGL::get_renderer_gl_extensions_raw_string() {
    return gl_string(GL_EXTENSIONS);
}

// OpenGL ES puts these words in its version string, while desktop GL starts it with the number.
// Without a context the string is null and the answer is false.
bool RendererOpenGL::is_opengl_es() {
    const char* version = gl_string(GL_VERSION);
    return version && strstr(version, "OpenGL ES") != nullptr;
}

// Tries the integer queries first and falls back to the version string. Both outputs are written
// even on failure, as 0, and either pointer may be null. The answer is false when neither way gave
// a major version.
bool RendererOpenGL::get_opengl_version(int* major, int* minor) {
    GLint ma = 0, mi = 0;
    // These two names exist from GL 3.0 on. An older context rejects them and leaves both
    // variables at 0, which leads to the string below.
    glGetIntegerv(GL_MAJOR_VERSION, &ma);
    glGetIntegerv(GL_MINOR_VERSION, &mi);
    if (ma >= 2) {
        k_log_debug("OpenGL version - GL_MAJOR_VERSION: %d - GL_MINOR_VERSION: %d", ma, mi);
    } else {
        const char* version = gl_string(GL_VERSION);
        if (version) {
            k_log_debug("OpenGL version - GL_VERSION: %s", version);
            if (strstr(version, "OpenGL ES 2")) {
                ma = 2;
                mi = 0;
            }
            // `ma` is tested again in this step and the next so that the first match stands.
            if (ma == 0 && strstr(version, "OpenGL ES 3")) {
                ma = 3;
                mi = 0;
            }
            // "M.m..." read digit by digit; a text too short or not starting with digits gives nothing.
            if (ma == 0 && version[0] >= '0' && version[0] <= '9' && version[1] != '\0' &&
                version[2] >= '0' && version[2] <= '9') {
                // One digit is taken on each side of the dot: "2.1 Mesa" gives 2 and 1.
                ma = version[0] - '0';
                mi = version[2] - '0';
            }
        }
    }
    if (major) *major = ma;
    if (minor) *minor = mi;
    return ma > 0;
}

void RendererOpenGL::_gl_version_max(int major1, int minor1, int major2, int minor2, int* major, int* minor) {
    bool first = _is_gl_version_supported(major1, minor1, major2, minor2);
    if (major) *major = first ? major1 : major2;
    if (minor) *minor = first ? minor1 : minor2;
}

// True when the first version is at least the second. The minor numbers count just between equal
// majors: 4.1 covers 3.3, and 3.3 covers itself, but 3.2 does not cover 3.3.
bool RendererOpenGL::_is_gl_version_supported(int major1, int minor1, int major2, int minor2) {
    return major1 > major2 || (major1 == major2 && minor1 >= minor2);
}

// Asks GL afresh, so it needs a current context and answers 0 without a readable version. The two
// getters below return the version stored in the record instead.
int RendererOpenGL::is_opengl_version_supported(int major, int minor) {
    int current_major = 0, current_minor = 0;
    if (!get_opengl_version(&current_major, &current_minor)) return 0;
    return _is_gl_version_supported(current_major, current_minor, major, minor) ? 1 : 0;
}

int RendererOpenGL::get_api_version_major() {
    return _rec->api_version_major;
}

int RendererOpenGL::get_api_version_minor() {
    return _rec->api_version_minor;
}

int RendererOpenGL::check_gl_extension(const char* name) {
    return check_opengl_extension(nullptr, name);
}

// ---- Capabilities ----

OpenGLCap* RendererOpenGL::capability_register(const char* name, int gl_enum) {
    // A name that is registered already gives back its existing entry, and the new `gl_enum` is
    // then ignored. An empty or null name gives null.
    if (!name || !*name) return nullptr;
    if (OpenGLCap* existing = capability_get(name)) return existing;
    // The record's list owns the entry until unregister_all_capabilities deletes it.
    OpenGLCap* cap = new OpenGLCap;
    cap->name = name;
    cap->gl_enum = gl_enum;
    _rec->caps.push_back(cap);
    return cap;
}

// A linear search by exact name. The list holds pointers, so a result stays valid while more
// capabilities are registered and ends with unregister_all_capabilities.
OpenGLCap* RendererOpenGL::capability_get(const char* name) {
    if (!name || !*name) return nullptr;
    for (OpenGLCap* cap : _rec->caps)
        if (cap->name == name) return cap;
    return nullptr;
}

bool RendererOpenGL::capability_is_registered(const char* name) {
    return capability_get(name) != nullptr;
}

int RendererOpenGL::capability_get_num() {
    return static_cast<int>(_rec->caps.size());
}

// Indices follow the order of registration. A negative number passed by a caller turns into a huge
// unsigned one and gives null like any other index past the end. The text belongs to the entry.
const char* RendererOpenGL::capability_get_name(unsigned int index) {
    if (index >= _rec->caps.size()) return nullptr;
    return _rec->caps[index]->name.c_str();
}

// Reads from GL at the first request for a capability and from the entry afterwards. It returns 0,
// with the outputs untouched, for an unknown name or when an indexed value cannot be queried; each
// output pointer may be null.
int RendererOpenGL::capability_get_4i(const char* name, int* v0, int* v1, int* v2, int* v3) {
    OpenGLCap* cap = capability_get(name);
    if (!cap) return 0;
    // Registration alone makes no GL read, so the context must be current at the first request.
    // Once cached, a value is not read again, even if GL would now answer differently.
    if (!cap->cached) {
        int values[4] = {0, 0, 0, 0};
        if (cap->indexed) {
            PFNGLGETINTEGERI_VPROC get_indexed = _rec->gl_funcs.glGetIntegeri_v;
            // Leaves before `cached` is set, so a later request tries again.
            if (!get_indexed) return 0;
            // At most four values fit in the entry. The built-in indexed names have three, one
            // each for x, y and z, which leaves the fourth at 0.
            int n = cap->num_values < 4 ? cap->num_values : 4;
            for (int i = 0; i < n; ++i) {
                // A fresh zeroed scratch for each index, so a rejected index gives 0 and not the
                // value of the one before.
                IntScratch s;
                get_indexed(static_cast<GLenum>(cap->gl_enum), static_cast<GLuint>(i), s.v);
                values[i] = s.v[0];
            }
        } else {
            IntScratch s;
            read_integers(static_cast<GLenum>(cap->gl_enum), &s);
            // Keeps the first four values. A name with a single value leaves the other three at 0,
            // and GL_MAX_VIEWPORT_DIMS fills two.
            memcpy(values, s.v, sizeof(values));
        }
        memcpy(cap->values, values, sizeof(values));
        cap->cached = true;
    }
    if (v0) *v0 = cap->values[0];
    if (v1) *v1 = cap->values[1];
    if (v2) *v2 = cap->values[2];
    if (v3) *v3 = cap->values[3];
    return 1;
}

// Adds the built-in names that are not registered yet, so a second call changes nothing. An entry
// that was registered under one of these names before keeps its settings.
int RendererOpenGL::register_all_capabilities() {
// `#name` takes the enumerant's spelling before macro expansion, which becomes the lookup name,
// while the cast gets its number. The three values of an indexed name are its x, y and z limits,
// which need one query each.
#define KSC_GL_REGISTER_CAP(name, is_indexed)                                                                \
    if (!capability_get(#name)) {                                                                            \
        OpenGLCap* cap = capability_register(#name, static_cast<int>(name));                                 \
        if (is_indexed) {                                                                                    \
            cap->indexed = true;                                                                             \
            cap->num_values = 3;                                                                             \
        }                                                                                                    \
    }
    // Names that stand twice in the list, such as GL_SHADER_STORAGE_BUFFER_OFFSET_ALIGNMENT, are
    // stopped by the lookup in the macro and keep the place of their first mention.
    KSC_GL_BUILTIN_CAPS(KSC_GL_REGISTER_CAP)
#undef KSC_GL_REGISTER_CAP
    return 1;
}

// Ends the life of each entry and its name, so pointers from capability_get and
// capability_get_name must not be used afterwards. Cached values go as well: registering again
// leads to fresh reads.
int RendererOpenGL::unregister_all_capabilities() {
    for (OpenGLCap* cap : _rec->caps)
        delete cap;
    _rec->caps.clear();
    return 1;
}

// ---- Plain GL reads ----

void RendererOpenGL::gl_get_integerv_1i(int pname, int* value) {
    release_vertex_array(*_rec);
    // The read happens even when `value` is null. A name that GL rejects stores 0.
    GLint v = read_integer(static_cast<GLenum>(pname));
    if (value) *value = v;
}

// Names with fewer than four values leave the other outputs at 0; of longer lists the first four
// come back.
void RendererOpenGL::gl_get_integerv_4i(int pname, int* v0, int* v1, int* v2, int* v3) {
    release_vertex_array(*_rec);
    IntScratch s;
    read_integers(static_cast<GLenum>(pname), &s);
    if (v0) *v0 = s.v[0];
    if (v1) *v1 = s.v[1];
    if (v2) *v2 = s.v[2];
    if (v3) *v3 = s.v[3];
}

void RendererOpenGL::gl_get_integeri_1i(int pname, int index, int* value) {
    release_vertex_array(*_rec);
    PFNGLGETINTEGERI_VPROC get_indexed = _rec->gl_funcs.glGetIntegeri_v;
    // Without the entry point the output keeps what it held before, whereas an index that GL
    // rejects stores 0.
    if (!get_indexed) return;
    IntScratch s;
    get_indexed(static_cast<GLenum>(pname), static_cast<GLuint>(index), s.v);
    if (value) *value = s.v[0];
}

int RendererOpenGL::get_render_state_1i(const char* name, int* value) {
    release_vertex_array(*_rec);
    // Both pointers are required here. The value is a switch as 0 or 1, or the name of a bound
    // object, depending on the row of kRenderStates that the name matches.
    if (!name || !value) return 0;
    *value = read_integer(render_state_enum(name));
    return 1;
}

// This is the limit of the fixed-function pipeline, not the number of units a shader can sample.
// Core profile contexts do not know the name, and the answer there is 0.
int RendererOpenGL::get_max_texture_units() {
    return read_integer(GL_MAX_TEXTURE_UNITS);
}

int RendererOpenGL::get_max_texture_size() {
    return read_integer(GL_MAX_TEXTURE_SIZE);
}

float RendererOpenGL::get_max_texture_anisotropy() {
    // Stays 0 when the context has no anisotropic filtering and rejects the name.
    GLfloat v[16] = {};
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, v);
    return v[0];
}

int RendererOpenGL::get_active_gpu_program() {
    return read_integer(GL_CURRENT_PROGRAM);
}

// Returns the 2D texture bound to the given unit; other targets are not looked at. The binding
// query answers for the active unit, so the unit is switched for the read and then put back, which
// leaves the caller's state as it was.
unsigned int RendererOpenGL::get_active_texture_binding(unsigned int unit) {
    GLint previous = read_integer(GL_ACTIVE_TEXTURE);
    glActiveTexture(GL_TEXTURE0 + unit);
    GLint binding = read_integer(GL_TEXTURE_BINDING_2D);
    glActiveTexture(static_cast<GLenum>(previous));
    return static_cast<unsigned int>(binding);
}

// Fills the table that check_feature answers from. The record's version and entry points have to
// be in place before, and the context must be current for the extension checks.
void RendererOpenGL::read_features() {
    Record& r = *_rec;
    for (int f = 0; f < RENDERER_FEATURE_COUNT; ++f) {
        const FeatureNeed& need = kFeatureNeeds[f];
        // On a 3.3 context, multisample textures (3.2) pass here, while storage buffers (4.3)
        // depend on their extension. A major of 0 skips the version test, so instanced draws rest
        // on their two extensions alone.
        const bool by_version =
            need.major > 0 &&
            _is_gl_version_supported(r.api_version_major, r.api_version_minor, need.major, need.minor);
        const bool by_extension = need.extension && check_gl_extension(need.extension) &&
                                  (!need.second_extension || check_gl_extension(need.second_extension));
        // The version or the extension is enough on its own.
        r.features[f] = by_version || by_extension;
    }
    // The draws and attachments take these entry points; a context that lists the feature but
    // gives none of them has it not.
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    // Takes the feature away again if an entry point is null, so that code which passed
    // check_feature can call these three without testing them.
    r.features[RENDERER_FEATURE_INSTANCING] = r.features[RENDERER_FEATURE_INSTANCING] &&
                                              gl.glDrawElementsInstancedARB && gl.glDrawArraysInstancedARB &&
                                              gl.glVertexAttribDivisorARB;
    r.features[RENDERER_FEATURE_FRAMEBUFFER_OBJECTS] =
        r.features[RENDERER_FEATURE_FRAMEBUFFER_OBJECTS] && gl.glGenFramebuffers && gl.glBindFramebuffer &&
        gl.glFramebufferTexture2D && gl.glCheckFramebufferStatus && gl.glGenRenderbuffers;
    r.features[RENDERER_FEATURE_MULTISAMPLE_TEXTURES] =
        r.features[RENDERER_FEATURE_MULTISAMPLE_TEXTURES] && gl.glTexImage2DMultisample;
}

// Answers 1 when the feature can be used. Otherwise it answers 0 and logs who asked and what is
// lacking, so the caller has just to give up its work. `who` may be null or empty.
int RendererOpenGL::check_feature(RENDERER_FEATURE feature, const char* who) {
    const char* name = who && *who ? who : "GPU object";
    // A GL call without a current context does nothing: an object "made" then would not exist.
    if (feature == RENDERER_FEATURE_CONTEXT) {
        // The context is asked for at each call because it belongs to the calling thread; the
        // other features come from the table in the record.
        if (glXGetCurrentContext()) return 1;
        tracef_error("%s - refused: the thread has no GL context (a script thread without a worker "
                     "window makes no GPU object).",
                     name);
        return 0;
    }
    // Stops a value outside the enum before it is used as an index into the two tables. This
    // refusal is silent.
    if (feature < 0 || feature >= RENDERER_FEATURE_COUNT) return 0;
    const Record& r = *_rec;
    if (r.features[feature]) return 1;
    const FeatureNeed& need = kFeatureNeeds[feature];
    // A 3.3 context without the extension gets, for storage buffers, "shader storage buffers need
    // GL 4.3 or GL_ARB_shader_storage_buffer_object; the context gives GL 3.3."
    char needs[160];
    if (need.major > 0 && need.extension)
        snprintf(needs, sizeof(needs), "GL %d.%d or %s", need.major, need.minor, need.extension);
    else if (need.major > 0)
        snprintf(needs, sizeof(needs), "GL %d.%d", need.major, need.minor);
    else if (need.second_extension)
        snprintf(needs, sizeof(needs), "%s and %s", need.extension, need.second_extension);
    else
        snprintf(needs, sizeof(needs), "%s", need.extension);
    tracef_error("%s - refused: %s need %s; the context gives GL %d.%d.", name, need.what, needs,
                 r.api_version_major, r.api_version_minor);
    return 0;
}

// Looks at the fetched entry points alone, without the version, the extensions or the feature
// table.
bool RendererOpenGL::is_geometry_instancing_supported() {
    return _rec->gl_funcs.glDrawElementsInstancedARB && _rec->gl_funcs.glVertexAttribDivisorARB;
}

// Reads just the values asked for. On a context without these vendor names each of them comes back
// as 0.
void RendererOpenGL::shader_thread_group_get_properties_nv(int* warp_size, int* warps_per_sm, int* sm_count) {
    if (warp_size) *warp_size = read_integer(GL_WARP_SIZE_NV);
    if (warps_per_sm) *warps_per_sm = read_integer(GL_WARPS_PER_SM_NV);
    if (sm_count) *sm_count = read_integer(GL_SM_COUNT_NV);
}

// ---- GPU memory (kilobytes) ----

// Only drivers that list the vendor's memory extension know these names; elsewhere the answer is 0
// and no GL error is left behind.
int RendererOpenGL::get_gpu_memory_dedicated_vidmem_kb_nv() {
    // The check comes first because reading an unknown name would leave a GL error for someone
    // else to find.
    if (!check_gl_extension("GL_NVX_gpu_memory_info")) return 0;
    return read_integer(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX);
}

int RendererOpenGL::get_gpu_memory_total_available_kb_nv() {
    if (!check_gl_extension("GL_NVX_gpu_memory_info")) return 0;
    return read_integer(GL_GPU_MEMORY_INFO_TOTAL_AVAILABLE_MEMORY_NVX);
}

int RendererOpenGL::get_gpu_memory_current_available_kb_nv() {
    if (!check_gl_extension("GL_NVX_gpu_memory_info")) return 0;
    return read_integer(GL_GPU_MEMORY_INFO_CURRENT_AVAILABLE_VIDMEM_NVX);
}

// Without the extension both parts are 0, and so is the result. With 8,388,608 in total and
// 6,291,456 free, it gives 2,097,152 kilobytes, which is 2 GB.
int RendererOpenGL::get_gpu_memory_usage_kb_nv() {
    return get_gpu_memory_total_available_kb_nv() - get_gpu_memory_current_available_kb_nv();
}

int RendererOpenGL::get_gpu_total_physical_memory_amd() {
    if (!check_gl_extension("GL_ATI_meminfo")) return 0;
    return read_integer(0x87FE);
}

// GL writes four numbers for this name, among them the largest free block. The scratch takes them
// all, and the first one, the total free memory of the pool, is returned. The two getters below
// work the same way for their pools.
int RendererOpenGL::get_gpu_free_texture_memory_amd() {
    if (!check_gl_extension("GL_ATI_meminfo")) return 0;
    return read_integer(GL_TEXTURE_FREE_MEMORY_ATI);
}

int RendererOpenGL::get_gpu_free_vbo_memory_amd() {
    if (!check_gl_extension("GL_ATI_meminfo")) return 0;
    return read_integer(GL_VBO_FREE_MEMORY_ATI);
}

int RendererOpenGL::get_gpu_free_renderbuffer_memory_amd() {
    if (!check_gl_extension("GL_ATI_meminfo")) return 0;
    return read_integer(GL_RENDERBUFFER_FREE_MEMORY_ATI);
}

int RendererOpenGL::get_num_gpus_amd() {
    return 0;
}

int RendererOpenGL::get_gpu_memory_total_available_kb_amd(unsigned int) {
    return 0;
}

int RendererOpenGL::get_gpu_memory_usage_kb_amd() {
    return get_gpu_memory_total_available_kb_amd(0) - get_gpu_free_texture_memory_amd();
}

// ---- Queries and GPU timers ----
// A context without query objects has null entries: the operations then do nothing and answer 0.

unsigned int RendererOpenGL::query_create() {
    // Zero is not the name of any query object, so it serves as the failure answer. The caller
    // owns the new name and gives it back through query_kill.
    if (!_rec->gl_funcs.glGenQueries) return 0;
    GLuint id = 0;
    _rec->gl_funcs.glGenQueries(1, &id);
    return id;
}

// GL ignores the name 0, so the result of a failed query_create can be passed here.
void RendererOpenGL::query_kill(unsigned int query) {
    if (_rec->gl_funcs.glDeleteQueries) _rec->gl_funcs.glDeleteQueries(1, &query);
}

// `name` chooses what is counted, from kQueryTargets. GL allows one active query per target, so a
// second start on the same target has to wait for query_stop. The answer 1 means that the call was
// made, not that GL accepted it.
int RendererOpenGL::query_start(unsigned int query, const char* name) {
    if (!name || !_rec->gl_funcs.glBeginQuery) return 0;
    const GLenum target = query_target(name);
    if (!target) return 0;
    _rec->gl_funcs.glBeginQuery(target, query);
    return 1;
}

int RendererOpenGL::query_stop(unsigned int query, const char* name) {
    (void)query;
    // GL ends the query by its target and not by its id, so the name has to be the one given to
    // query_start.
    if (!name || !_rec->gl_funcs.glEndQuery) return 0;
    const GLenum target = query_target(name);
    if (!target) return 0;
    _rec->gl_funcs.glEndQuery(target);
    return 1;
}

// Does not wait for the GPU. Callers that must not stall ask here until it answers true and then
// call query_get.
bool RendererOpenGL::query_is_available(unsigned int query) {
    if (!_rec->gl_funcs.glGetQueryObjectuiv) return false;
    GLuint available = 0;
    _rec->gl_funcs.glGetQueryObjectuiv(query, GL_QUERY_RESULT_AVAILABLE, &available);
    return available != 0;
}

// GL_QUERY_RESULT makes the calling thread wait until the GPU has finished the query. The result
// has 32 bits: for elapsed time, counted in nanoseconds, that reaches about 4.29 seconds.
unsigned int RendererOpenGL::query_get(unsigned int query) {
    if (!_rec->gl_funcs.glGetQueryObjectuiv) return 0;
    GLuint result = 0;
    _rec->gl_funcs.glGetQueryObjectuiv(query, GL_QUERY_RESULT, &result);
    return result;
}

// Makes a new query for each measurement; the caller passes it to gpu_timer_end and then to
// gpu_timer_read, which deletes it. One elapsed-time query can be active at a time, so timers
// cannot be nested or overlap a query_start on GL_TIME_ELAPSED.
unsigned int RendererOpenGL::gpu_timer_begin() {
    unsigned int query = query_create();
    if (query && _rec->gl_funcs.glBeginQuery) _rec->gl_funcs.glBeginQuery(GL_TIME_ELAPSED, query);
    return query;
}

// The id is not used: this ends whichever elapsed-time query is active.
void RendererOpenGL::gpu_timer_end(unsigned int) {
    if (_rec->gl_funcs.glEndQuery) _rec->gl_funcs.glEndQuery(GL_TIME_ELAPSED);
}

// Waits for the result like query_get and then deletes the query, so it works once per timer, and
// the id must not be used afterwards.
unsigned int RendererOpenGL::gpu_timer_read(unsigned int query) {
    unsigned int elapsed = query_get(query);
    query_kill(query);
    return elapsed;
}

} // namespace ksc
