// GPU programs in the OpenGL renderer: shader objects, the GL program, linking, making a program
// current and binding vertex-attribute names to locations.
#include "renderer_opengl/internal/ksc_renderer_opengl_program.h"

#include "base/ksc_log.h"
#include "gpu/ksc_gpu_program_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ksc {

namespace {

// Printed by link_checked above and below a linker message to set it apart in the log.
const char STARS_39[] = "***************************************";

// Stages that have a GL shader type of their own; 0 for the others.
GLenum stage_gl_type(int stage) {
    // The 0 for an unlisted stage is read in two ways: create_gl_shader makes nothing from it,
    // while _get_GL_shader_type puts the fragment type in its place.
    switch (stage) {
    case GPU_SHADER_VERTEX:
        return GL_VERTEX_SHADER;
    case GPU_SHADER_PIXEL:
        return GL_FRAGMENT_SHADER;
    case GPU_SHADER_GEOMETRY:
        return GL_GEOMETRY_SHADER;
    case GPU_SHADER_TESS_CONTROL:
        return GL_TESS_CONTROL_SHADER;
    case GPU_SHADER_TESS_EVAL:
        return GL_TESS_EVALUATION_SHADER;
    case GPU_SHADER_COMPUTE:
        return GL_COMPUTE_SHADER;
    case GPU_SHADER_MESH:
        return GL_MESH_SHADER_NV;
    case GPU_SHADER_TASK:
        return GL_TASK_SHADER_NV;
    default:
        return 0;
    }
}

// Shader object of a listed stage, 0 for any other value.
GLuint create_gl_shader(const KSC_Renderer_OpenGL_Func& gl, int stage) {
    GLenum type = stage_gl_type(stage);
    // Both causes of failure give 0: a stage without a type and a context without the entry point.
    return (type && gl.glCreateShader) ? gl.glCreateShader(type) : 0;
}

// Hands GL the text with its length: no more than `length` bytes are read, and a terminating zero
// counted in `length` is not passed on as part of the source.
void set_source(const KSC_Renderer_OpenGL_Func& gl, GLuint shader, const char* source, unsigned int length) {
    // For the four bytes "abc" plus zero, length 4 gives n = 3. Text without a zero gives n =
    // length.
    GLint n = static_cast<GLint>(strnlen(source, length));
    // GL copies the text during the call, so the caller's buffer need not outlive it.
    gl.glShaderSource(shader, 1, &source, &n);
}

// Reading the status waits for the compile to finish, even where the driver compiles in the
// background. The log is left to the callers, which have to read it before they delete the shader.
bool compile(const KSC_Renderer_OpenGL_Func& gl, GLuint shader) {
    gl.glCompileShader(shader);
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status != 0;
}

// The renderer-wide log buffers: grown when needed, zeroed, then filled. Null when GL has no log.
const char* shader_info_log(RendererOpenGL::Record& r, GLuint shader) {
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    // The shader 0 stands for an empty slot and has no log to ask for.
    if (!shader || !gl.glGetShaderiv || !gl.glGetShaderInfoLog) return nullptr;
    // The length GL reports includes the terminating zero.
    GLint n = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &n);
    if (n < 1) return nullptr;
    // The buffer only grows. A log of 100 bytes allocates 102 and records 102, so a later one of
    // 102 still fits and one of 103 allocates again.
    if (r.shader_log_size < n) {
        // Allocated before the old buffer is freed, so when memory runs out the record still owns
        // a valid buffer of the recorded size.
        char* fresh = static_cast<char*>(malloc(static_cast<size_t>(n) + 2));
        if (!fresh) return nullptr;
        free(r.shader_log);
        r.shader_log = fresh;
        r.shader_log_size = n + 2;
    }
    // Clears the whole buffer, not just n bytes, so no tail of an earlier, longer log can follow
    // the new text.
    memset(r.shader_log, 0, static_cast<size_t>(r.shader_log_size));
    GLsizei written = 0;
    gl.glGetShaderInfoLog(shader, n, &written, r.shader_log);
    // The record owns this text and the next shader log overwrites it, so a caller that wants to
    // keep it has to copy it first.
    return r.shader_log;
}

// Works like shader_info_log but with a buffer of its own, so reading a link log does not disturb
// a shader log still in use. The text is valid until the next program log is read.
const char* program_info_log(RendererOpenGL::Record& r, GLuint program) {
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    if (!program || !gl.glGetProgramiv || !gl.glGetProgramInfoLog) return nullptr;
    GLint n = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &n);
    if (n < 1) return nullptr;
    if (r.program_log_size < n) {
        char* fresh = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
        // The old buffer and its recorded size are untouched at this point, so giving up here
        // leaves the record consistent.
        if (!fresh) return nullptr;
        free(r.program_log);
        r.program_log = fresh;
        r.program_log_size = n + 1;
    }
    memset(r.program_log, 0, static_cast<size_t>(r.program_log_size));
    GLsizei written = 0;
    gl.glGetProgramInfoLog(program, n, &written, r.program_log);
    return r.program_log;
}

void store_compile_log(RendererOpenGL::Record& r, GpuProgramData* data, int stage, GLuint shader) {
    const char* log = shader_info_log(r, shader);
    // An empty log is not stored, so whatever text the stage already had stays in place. Logs of
    // successful compiles are stored too, since they can carry warnings.
    if (log && *log) data->set_shader_info_log(stage, log, static_cast<uint32_t>(strlen(log)));
}

// A compiled stage takes its slot; an object it replaces is detached and deleted, so reloading a
// stage never leaves two shaders of one kind attached.
void take_slot(const KSC_Renderer_OpenGL_Func& gl, GpuProgramData* data, int stage, GLuint shader) {
    // The old object must still be attached to gpu_program_object, so this has to run before that
    // field changes.
    GLuint old = data->stage_objects[stage];
    if (old && old != shader) {
        // Detached first: GL only marks a shader for deletion while a program still holds it.
        gl.glDetachShader(data->gpu_program_object, old);
        gl.glDeleteShader(old);
    }
    data->stage_objects[stage] = shader;
}

// Asks the renderer's own check first and then walks GL's numbered extension list, comparing whole
// names so that one which is merely a prefix of another does not match.
bool has_extension(RendererOpenGL* renderer, const KSC_Renderer_OpenGL_Func& gl, const char* name) {
    if (renderer->check_opengl_extension(nullptr, name)) return true;
    if (!gl.glGetStringi) return false;
    // Starts at 0, so a context that refuses the query below leaves the loop with nothing to do.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(gl.glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (e && strcmp(e, name) == 0) return true;
    }
    return false;
}

// GL 4.6 has glSpecializeShader in core; before that a driver offers it through GL_ARB_gl_spirv.
PFNGLSPECIALIZESHADERPROC specialize_shader_entry(RendererOpenGL* renderer,
                                                  const KSC_Renderer_OpenGL_Func& gl) {
    // The core entry wins; the extension's entry is looked up only when the extension is present,
    // because a driver may return an address for a function it does not support.
    if (gl.glSpecializeShader) return gl.glSpecializeShader;
    if (!has_extension(renderer, gl, "GL_ARB_gl_spirv")) return nullptr;
    return reinterpret_cast<PFNGLSPECIALIZESHADERPROC>(_KSC_get_proc_address("glSpecializeShaderARB"));
}

// What a stage needs of the context: a GL version (0: none makes it) or an extension that offers it.
struct StageNeed {
    // Matched by value in stage_refusal, so the order of the rows does not matter.
    int stage;
    int major;
    int minor;
    // Null when a version alone provides the stage. A row with major 0 must name an extension,
    // since stage_refusal prints it without a null check.
    const char* extension;
};

const StageNeed STAGE_NEEDS[] = {
    {GPU_SHADER_VERTEX, 2, 0, nullptr},
    {GPU_SHADER_PIXEL, 2, 0, nullptr},
    {GPU_SHADER_GEOMETRY, 3, 2, nullptr},
    {GPU_SHADER_TESS_CONTROL, 4, 0, "GL_ARB_tessellation_shader"},
    {GPU_SHADER_TESS_EVAL, 4, 0, "GL_ARB_tessellation_shader"},
    {GPU_SHADER_COMPUTE, 4, 3, "GL_ARB_compute_shader"},
    {GPU_SHADER_MESH, 0, 0, "GL_NV_mesh_shader"},
    {GPU_SHADER_TASK, 0, 0, "GL_NV_mesh_shader"},
};

// Why glCreateShader made no object of this stage, in the words of a compile log: what the stage
// needs, what the context gives and GL's error. Read only after a failure.
std::string stage_refusal(RendererOpenGL* renderer, const KSC_Renderer_OpenGL_Func& gl, int stage) {
    // Read before anything else, because the version and extension queries below can raise errors
    // of their own and hide the one from glCreateShader.
    const GLenum error = glGetError();
    int major = 0, minor = 0;
    renderer->get_opengl_version(&major, &minor);
    const char* word = GpuProgramData::shader_type_to_string(stage);
    char text[512];
    const StageNeed* need = nullptr;
    for (const StageNeed& n : STAGE_NEEDS)
        if (n.stage == stage) need = &n;
    // A stage without a row has no known need, so the text gives only the context version and the
    // error.
    if (!need) {
        snprintf(text, sizeof(text), "error: the OpenGL %d.%d context cannot make a %s shader (%s).", major,
                 minor, word, renderer->opengl_error_code_to_str(static_cast<int>(error)));
        return text;
    }
    char needs[128] = "";
    // A compute stage gives "OpenGL 4.3 or GL_ARB_compute_shader", a geometry stage "OpenGL 3.2",
    // and a mesh stage falls to the other branch with "GL_NV_mesh_shader" alone.
    if (need->major > 0)
        snprintf(needs, sizeof(needs), "OpenGL %d.%d%s%s", need->major, need->minor,
                 need->extension ? " or " : "", need->extension ? need->extension : "");
    else
        snprintf(needs, sizeof(needs), "%s", need->extension);
    // The extension is named as lacking only when the stage has one and the context does not offer
    // it. On a 4.1 context without compute support the text ends in "the context gives OpenGL 4.1
    // without GL_ARB_compute_shader" and the error.
    const bool lacks_extension = need->extension && !has_extension(renderer, gl, need->extension);
    // The lookup's own error on a context without numbered extensions is not left behind.
    if (need->extension) glGetError();
    snprintf(
        text, sizeof(text),
        "error: the context cannot make a %s shader: the stage needs %s, the context gives OpenGL %d.%d%s%s "
        "(%s).",
        word, needs, major, minor, lacks_extension ? " without " : "", lacks_extension ? need->extension : "",
        renderer->opengl_error_code_to_str(static_cast<int>(error)));
    return text;
}

// A stage the driver made no shader object for: its log says why, as a compile log would.
int refuse_stage(RendererOpenGL* renderer, const KSC_Renderer_OpenGL_Func& gl, GpuProgramData* program,
                 int stage) {
    // The text goes where a compile log would, so a caller reads both kinds of failure the same
    // way. The fixed result 0 lets the loaders return this call directly.
    const std::string why = stage_refusal(renderer, gl, stage);
    program->set_shader_info_log(stage, why.c_str(), static_cast<uint32_t>(why.size()));
    return 0;
}

// Gathers the entry points the program code calls without further checks. Those missing from this
// list, such as glShaderBinary, glValidateProgram and the info log readers, are tested where they
// are used; a new unchecked call needs its entry added here.
bool programs_available(const KSC_Renderer_OpenGL_Func& gl) {
    return gl.glCreateProgram && gl.glCreateShader && gl.glShaderSource && gl.glCompileShader &&
           gl.glGetShaderiv && gl.glAttachShader && gl.glDetachShader && gl.glDeleteShader &&
           gl.glLinkProgram && gl.glGetProgramiv && gl.glUseProgram && gl.glIsProgram && gl.glDeleteProgram &&
           gl.glGetAttribLocation && gl.glBindAttribLocation && gl.glGetActiveAttrib;
}

// Reads the name of active attribute i into a zeroed 128-byte buffer.
void active_attrib_name(const KSC_Renderer_OpenGL_Func& gl, GLuint program, GLuint i, char (&name)[128]) {
    memset(name, 0, sizeof(name));
    GLsizei length = 0;
    GLint size = 0;
    GLenum type = 0;
    // The limit of 127 counts the terminating zero, so a longer name is cut to 126 characters and
    // the buffer always ends in zero.
    gl.glGetActiveAttrib(program, i, 127, &length, &size, &type, name);
}

// Active attributes are known only after a link; for a program never linked the count is 0.
GLint active_attrib_count(const KSC_Renderer_OpenGL_Func& gl, GLuint program) {
    GLint count = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &count);
    return count;
}

// Once per program: a program that reads gl_Vertex takes the fixed-function vertex arrays.
void auto_detect_custom_vertex_attribs_state(const KSC_Renderer_OpenGL_Func& gl, GpuProgramData* data) {
    // Needs a linked program. GL lists the built-in gl_Vertex among the active attributes, so
    // finding its name is enough to tell the two kinds of program apart.
    if (!data->detect_custom_attribs_pending) return;
    // Generic attributes are assumed until gl_Vertex is found, so a program without any attributes
    // also counts as generic.
    data->use_generic_vertex_attribs = true;
    GLint count = active_attrib_count(gl, data->gpu_program_object);
    char name[128];
    for (GLint i = 0; i < count; ++i) {
        active_attrib_name(gl, data->gpu_program_object, static_cast<GLuint>(i), name);
        if (strcmp(name, "gl_Vertex") == 0) {
            data->use_generic_vertex_attribs = false;
            break;
        }
    }
    // Cleared whatever was found. gpu_program_update_shader sets it again, because a new version
    // may read other attributes.
    data->detect_custom_attribs_pending = false;
}

// The stages a program object is linked from, by name: "vertex, pixel".
std::string stage_names(const GpuProgramData* data, int extra_stage) {
    std::string names;
    for (int s = 0; s < GpuProgramData::NUM_STAGES; ++s) {
        // A stage counts if its slot is filled or if it is the one being replaced, so a replaced
        // stage is listed once. An extra_stage of -1 matches no slot.
        if (!data->stage_objects[s] && s != extra_stage) continue;
        if (!names.empty()) names += ", ";
        names += GpuProgramData::shader_type_to_string(s);
    }
    return names;
}

// Links `object` (the program's own, or a new version of it with `extra_stage` added) and keeps
// its log. A failure is an error naming the program, its stages and the driver's words. The log
// just told is not told again for the program's own object, which is tried again at each bind; a
// new version is always told.
bool link_checked(RendererOpenGL::Record& r, GpuProgramData* data, GLuint object, int extra_stage) {
    // gpu_program_link passes -1 for the program's own object, and gpu_program_update_shader
    // passes the stage it replaces.
    const bool new_version = extra_stage >= 0;
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    gl.glLinkProgram(object);
    GLint status = 0;
    gl.glGetProgramiv(object, GL_LINK_STATUS, &status);
    // Read whatever the status is, since a link that succeeds can still carry warnings.
    const char* log = program_info_log(r, object);
    const bool has_log = log && *log;
    const char* stored = data->get_info_log();
    // The stored copy may be cut short: a log that starts with it is the same.
    const char* told = has_log ? log : "link failed";
    // Decided before set_info_log below can replace the stored text it compares with. If "link
    // failed" is stored and the driver is silent again, the texts match and nothing is logged. An
    // empty stored text never counts as a repeat.
    const bool repeated = !new_version && stored && *stored && strncmp(told, stored, strlen(stored)) == 0;
    if (has_log && !repeated) data->set_info_log(log, static_cast<uint32_t>(strlen(log)));
    if (!status) {
        if (!has_log && !repeated) data->set_info_log(told, static_cast<uint32_t>(strlen(told)));
        if (!repeated)
            LogMgr::get()->tracef_error("GPU program %s - link error (stages: %s): %s",
                                        data->get_gpu_program_name(), stage_names(data, extra_stage).c_str(),
                                        has_log ? log : "no message from the driver");
        return false;
    }
    // The program linked but the driver had remarks: they are logged as a warning and the result
    // is still true.
    if (has_log && !repeated) {
        LogMgr* lm = LogMgr::get();
        lm->tracef_warning("%s", STARS_39);
        lm->tracef_warning("GPU program (%s) linking info log:", data->get_gpu_program_name());
        lm->tracef_warning("%s", log);
        lm->tracef_warning("%s", STARS_39);
    }
    return true;
}

} // namespace

// Unlike create_gl_shader, this never gives 0: a stage without a type of its own becomes a
// fragment shader.
GLenum _get_GL_shader_type(int stage) {
    GLenum type = stage_gl_type(stage);
    return type ? type : GL_FRAGMENT_SHADER;
}

// ---- Program objects and stages ----

int RendererOpenGL::gpu_program_create_empty(GpuProgramData* program) {
    GpuProgramHold hold(program);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!program || !programs_available(gl)) return 0;
    // GL does not count 0 as a program, so a record without an object gets one here. An existing
    // object is kept, which lets several stage loads collect in the same program.
    if (!gl.glIsProgram(program->gpu_program_object)) {
        program->gpu_program_object = gl.glCreateProgram();
        program->update_thread();
        program->renderer_id = get_id();
    }
    return 1;
}

int RendererOpenGL::gpu_program_load_shader_from_memory(GpuProgramData* program, GPU_SHADER_TYPE stage,
                                                        const char* source, unsigned int length) {
    GpuProgramHold hold(program);
    // The stage check also guards the array: stage is used as an index into stage_objects further
    // down.
    if (!program || !source || length == 0 || !GpuProgramData::is_stage(stage)) return 0;
    if (gpu_program_create_empty(program) != 1) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    GLuint shader = gl.glCreateShader(_get_GL_shader_type(stage));
    // Nothing has been attached or stored in a slot yet, so a refusal leaves the earlier stage in
    // use.
    if (!shader) return refuse_stage(this, gl, program, stage);
    set_source(gl, shader, source, length);
    bool ok = compile(gl, shader);
    if (ok) gl.glAttachShader(program->gpu_program_object, shader);
    // Has to come before the deletion below, because the log is read from the shader object.
    store_compile_log(*_rec, program, stage, shader);
    if (!ok) {
        gl.glDeleteShader(shader);
        return 0;
    }
    // Reached only after a successful compile, so a failed reload keeps the previous shader in its
    // slot.
    take_slot(gl, program, stage, shader);
    return 1;
}

// The last argument is unnamed and plays no part; the result is that of the plain load.
int RendererOpenGL::gpu_program_load_shader_from_memory_v2(GpuProgramData* program, GPU_SHADER_TYPE stage,
                                                           const char* source, unsigned int length,
                                                           const char*) {
    GpuProgramHold hold(program);
    return gpu_program_load_shader_from_memory(program, stage, source, length);
}

int RendererOpenGL::gpu_program_load_spirv_shader_from_memory(GpuProgramData* program, GPU_SHADER_TYPE stage,
                                                              unsigned char* binary, unsigned int size) {
    GpuProgramHold hold(program);
    if (!program || !binary || size == 0 || !GpuProgramData::is_stage(stage)) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    PFNGLSPECIALIZESHADERPROC specialize = specialize_shader_entry(this, gl);
    // Checked before gpu_program_create_empty, so a context without SPIR-V support leaves the
    // program record untouched.
    if (!gl.glShaderBinary || !specialize) {
        k_log_warning("Load shader from SPIR-V: glShaderBinary or glSpecializeShader NOT supported.");
        return 0;
    }
    if (gpu_program_create_empty(program) != 1) return 0;
    GLuint shader = gl.glCreateShader(_get_GL_shader_type(stage));
    if (!shader) return refuse_stage(this, gl, program, stage);
    // This only hands over the module. Specialization below does the work of a compile, so the
    // status is read after it.
    gl.glShaderBinary(1, &shader, GL_SHADER_BINARY_FORMAT_SPIR_V, binary, static_cast<GLsizei>(size));
    // The entry point must be called main, and no specialization constants are set.
    specialize(shader, "main", 0, nullptr, nullptr);
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status) {
        gl.glAttachShader(program->gpu_program_object, shader);
        // Read by gpu_program_bind_vertex_attribs, which then leaves the locations alone: a SPIR-V
        // module carries them itself and need not contain attribute names.
        if (stage == GPU_SHADER_VERTEX) program->vertex_stage_from_spirv = true;
    }
    store_compile_log(*_rec, program, stage, shader);
    if (!status) {
        gl.glDeleteShader(shader);
        return 0;
    }
    take_slot(gl, program, stage, shader);
    return 1;
}

// A trial compile: the shader is deleted again on both outcomes and no program record is involved.
// The caller's log buffer is written only on failure, so after a success it holds what it held
// before.
int RendererOpenGL::gpu_program_get_shader_compile_status(GPU_SHADER_TYPE stage, const char* source,
                                                          char* log, unsigned int log_size) {
    if (!source) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!programs_available(gl)) return 0;
    GLuint shader = create_gl_shader(gl, stage);
    if (!shader) {
        // snprintf cuts the text to the buffer and always ends it with a zero.
        if (log && log_size > 0) snprintf(log, log_size, "%s", stage_refusal(this, gl, stage).c_str());
        return 0;
    }
    // No length is passed in, so the source must be zero-terminated.
    set_source(gl, shader, source, static_cast<unsigned int>(strlen(source)));
    bool ok = compile(gl, shader);
    if (!ok && log && log_size > 0) {
        const char* text = shader_info_log(*_rec, shader);
        if (text && *text) snprintf(log, log_size, "%s", text);
    }
    gl.glDeleteShader(shader);
    return ok ? 1 : 0;
}

// Replaces one stage of a program without a gap: compile the shader, link a second program from it
// and the other stages, and only then swap the objects. Every failure before the swap deletes what
// was made here and returns 0 with the running program unchanged.
int RendererOpenGL::gpu_program_update_shader(GpuProgramData* program, GPU_SHADER_TYPE stage,
                                              const char* source, unsigned int length) {
    GpuProgramHold hold(program);
    if (!program || !source || length == 0 || !GpuProgramData::is_stage(stage)) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!programs_available(gl)) return 0;
    GLuint shader = create_gl_shader(gl, stage);
    if (!shader) return refuse_stage(this, gl, program, stage);
    set_source(gl, shader, source, length);
    if (!compile(gl, shader)) {
        // The old stage and program stay as they were: the program keeps drawing.
        const char* log = shader_info_log(*_rec, shader);
        if (log) program->set_shader_info_log(stage, log, static_cast<uint32_t>(strlen(log)));
        gl.glDeleteShader(shader);
        return 0;
    }
    // The new version is linked as a program of its own; the running one is replaced only when it links.
    GLuint fresh = gl.glCreateProgram();
    // The new shader is in no slot yet, so nothing else would delete it.
    if (!fresh) {
        gl.glDeleteShader(shader);
        return 0;
    }
    for (int s = 0; s < GpuProgramData::NUM_STAGES; ++s) {
        // The other stages are shared: GL lets one shader object be attached to the old and the
        // new program at the same time.
        GLuint object = s == stage ? shader : program->stage_objects[s];
        if (object) gl.glAttachShader(fresh, object);
    }
    if (!link_checked(*_rec, program, fresh, stage)) {
        // Deleting the new program detaches the shared stages without harming them, as they remain
        // attached to the old one.
        gl.glDeleteProgram(fresh);
        gl.glDeleteShader(shader);
        return 0;
    }
    GLuint old_stage = program->stage_objects[stage];
    // If the old program is current in GL, it lives on until another one is put in use.
    gl.glDeleteProgram(program->gpu_program_object);
    if (old_stage && old_stage != shader) gl.glDeleteShader(old_stage);
    program->stage_objects[stage] = shader;
    program->gpu_program_object = fresh;
    program->renderer_id = get_id();
    // Locations and values belong to a program object, and the new one starts with its own.
    program->_clear_all_uniform_caches();
    // True already, because link_checked has linked the new object; the next gpu_program_link
    // returns at once unless an attribute is moved first.
    program->linked = true;
    // The attribute bindings belonged to the old program object: the next bind makes them again.
    program->attribs_dirty = true;
    // These two are redone by the core and instancing location updates, not by a bind.
    program->core_attrib_locations_dirty = true;
    program->instancing_attrib_locations_dirty = true;
    program->detect_custom_attribs_pending = true;
    program->bind_numbered_attribs_pending = true;
    return 1;
}

// Starts over with a new GL program object and the shaders already compiled, without compiling
// again. It does not link, so no location can be read from the new object until gpu_program_link
// has run.
int RendererOpenGL::gpu_program_recreate_program(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program || !program->gpu_program_object) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!programs_available(gl)) return 0;
    gl.glDeleteProgram(program->gpu_program_object);
    program->gpu_program_object = gl.glCreateProgram();
    program->renderer_id = get_id();
    for (int s = 0; s < GpuProgramData::NUM_SUBROUTINE_STAGES; ++s) {
        if (program->stage_objects[s])
            gl.glAttachShader(program->gpu_program_object, program->stage_objects[s]);
    }
    program->_clear_all_uniform_caches();
    // Makes the next bind or activate link the new object.
    program->linked = false;
    program->attribs_dirty = true;
    program->core_attrib_locations_dirty = true;
    program->instancing_attrib_locations_dirty = true;
    return 1;
}

int RendererOpenGL::gpu_program_link(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return 0;
    // Makes this cheap enough to call at every bind. Code that moves an attribute location clears
    // the flag, and that is what brings the program back here for another link.
    if (program->linked) return 1;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!program->gpu_program_object || !programs_available(gl)) return 0;
    // A failure leaves the flag false, so the next bind tries again; link_checked keeps that from
    // filling the log.
    program->linked = link_checked(*_rec, program, program->gpu_program_object, -1);
    // Locations asked for before this link (the cache keeps misses too) are asked for again.
    program->_clear_uniform_location_cache();
    return program->linked ? 1 : 0;
}

// GL validates against its state at this moment, such as the bound textures, so the answer holds
// only until that state changes.
int RendererOpenGL::gpu_program_get_validate_status(GpuProgramData* program) {
    GpuProgramHold hold(program);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!program || !program->gpu_program_object || !gl.glValidateProgram || !gl.glGetProgramiv) return 0;
    gl.glValidateProgram(program->gpu_program_object);
    GLint status = 0;
    gl.glGetProgramiv(program->gpu_program_object, GL_VALIDATE_STATUS, &status);
    return status == 1 ? 1 : 0;
}

// Releases the shaders, the program's place as the current one and then the program object. A
// second call finds no object and returns 0.
int RendererOpenGL::gpu_program_kill(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program || !program->gpu_program_object) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!programs_available(gl)) return 0;
    for (int s = 0; s < GpuProgramData::NUM_STAGES; ++s) {
        if (!program->stage_objects[s]) continue;
        // Detached first, so the deletion takes effect now instead of waiting for the program to
        // go.
        gl.glDetachShader(program->gpu_program_object, program->stage_objects[s]);
        gl.glDeleteShader(program->stage_objects[s]);
        // An empty slot keeps a later load or link from using the deleted name.
        program->stage_objects[s] = 0;
    }
    // The renderer stops using it: a draw would read the record its program frees next.
    if (_rec->ctx.current_program == program) gpu_program_unbind(nullptr);
    gl.glDeleteProgram(program->gpu_program_object);
    // Logged before the field is zeroed, so the message still shows the GL name.
    k_log_debug("GPU program (%s / %d / %d) unloaded from GPU memory", program->get_gpu_program_name(),
                program->get_gpu_program_id(), static_cast<int>(program->gpu_program_object));
    program->gpu_program_object = 0;
    program->linked = false;
    return 1;
}

// Returns 0 where the driver lacks the extension. A count of 0 asks for no background compiling.
int RendererOpenGL::gpu_program_set_max_compiler_threads(unsigned int count) {
    if (!_rec->gl_funcs.glMaxShaderCompilerThreadsARB) return 0;
    _rec->gl_funcs.glMaxShaderCompilerThreadsARB(count);
    return 1;
}

// Reads from the shader in the slot, so it gives null for an empty one. The text of a failed
// compile is not found here, as that shader never took the slot; it is in the log stored with the
// program. The result lies in the shared buffer and lasts until the next shader log is read.
const char* RendererOpenGL::gpu_program_get_shader_info_log(GpuProgramData* program, GPU_SHADER_TYPE stage) {
    GpuProgramHold hold(program);
    if (!program || !GpuProgramData::is_stage(stage)) return nullptr;
    return shader_info_log(*_rec, program->stage_objects[stage]);
}

// Asks GL again instead of returning the stored copy; the text lasts until the next program log is
// read.
const char* RendererOpenGL::gpu_program_get_info_log(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return nullptr;
    return program_info_log(*_rec, program->gpu_program_object);
}

// ---- Current program ----

namespace {

// Binds, once, every active attribute named "ksl3d_Attrib" + number to that number.
void auto_bind_user_vertex_attribs_location(RendererOpenGL* renderer, const KSC_Renderer_OpenGL_Func& gl,
                                            GpuProgramData* data) {
    // Needs a linked program, because it walks the active attributes.
    if (!data->bind_numbered_attribs_pending) return;
    GLint count = active_attrib_count(gl, data->gpu_program_object);
    char name[128];
    for (GLint i = 0; i < count; ++i) {
        active_attrib_name(gl, data->gpu_program_object, static_cast<GLuint>(i), name);
        if (!strstr(name, "ksl3d_Attrib")) continue;
        int slot = -1;
        // The prefix is 12 characters long, so "ksl3d_Attrib7" is read from its last character and
        // gives slot 7. A name with no number after the prefix keeps slot at -1 and is passed
        // over.
        if (sscanf(name + 12, "%d", &slot) == 1 && slot >= 0) {
            renderer->gpu_program_bind_vertex_attrib_location(data, name, slot);
            // GL applies a bound location only when it links, so the program must not count as
            // linked any more.
            data->linked = false;
        }
    }
    data->bind_numbered_attribs_pending = false;
}

// Binds each named attribute slot to its location wherever the program placed it elsewhere.
int gpu_program_bind_vertex_attribs(const KSC_Renderer_OpenGL_Func& gl, GpuProgramData* data) {
    if (!data) return 0;
    if (!data->attribs_dirty) return 1;
    // The shader's own locations stand, so the pass is marked as done without a query.
    if (data->vertex_stage_from_spirv) {
        data->attribs_dirty = false;
        return 1;
    }
    for (const GpuProgramVertexAttrib& a : data->vertex_attribs) {
        // An empty name or a negative location marks a slot that asks for nothing.
        if (!a.name[0] || a.location < 0) continue;
        GLint current = gl.glGetAttribLocation(data->gpu_program_object, a.name);
        // Only a real difference costs a new link: an attribute found at 2 but wanted at 0 is
        // bound again, one already at 0 is left. A negative answer means the program does not use
        // the name.
        if (current >= 0 && current != a.location) {
            gl.glBindAttribLocation(data->gpu_program_object, static_cast<GLuint>(a.location), a.name);
            data->linked = false;
        }
    }
    // Later activations return early until the flag is set again, as gpu_program_update_shader and
    // gpu_program_recreate_program do.
    data->attribs_dirty = false;
    return 1;
}

} // namespace

// The link comes first because both attribute passes read the active attributes, which exist only
// after it.
int RendererOpenGL::gpu_program_bind(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return gpu_program_unbind(nullptr);
    // After a failed link neither ctx nor GL has been touched, so the program that was current
    // stays current.
    if (gpu_program_link(program) != 1) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    auto_detect_custom_vertex_attribs_state(gl, program);
    auto_bind_user_vertex_attribs_location(this, gl, program);
    _rec->ctx.current_program_id = program->gpu_program_object;
    _rec->ctx.current_program = program;
    gl.glUseProgram(program->gpu_program_object);
    // Set by this method only; gpu_program_activate makes a program current without it.
    program->bound = true;
    return 1;
}

// The argument serves only to clear its bound flag. Whatever program is current is dropped, even
// if it is a different one.
int RendererOpenGL::gpu_program_unbind(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (program) program->bound = false;
    _rec->ctx.current_program_id = 0;
    _rec->ctx.current_program = nullptr;
    if (_rec->gl_funcs.glUseProgram) _rec->gl_funcs.glUseProgram(0);
    return 1;
}

// Differs from gpu_program_bind in the attributes it handles: it places the named slots of the
// program record, not the numbered ksl3d_Attrib names, and links again before use.
int RendererOpenGL::gpu_program_activate(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return gpu_program_deactivate(nullptr);
    if (gpu_program_link(program) != 1) return 0;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    auto_detect_custom_vertex_attribs_state(gl, program);
    gpu_program_bind_vertex_attribs(gl, program);
    // A moved location has cleared linked, and it takes effect only through this second link. When
    // nothing moved, the call returns at once.
    if (gpu_program_link(program) != 1) return 0;
    _rec->ctx.current_program_id = program->gpu_program_object;
    _rec->ctx.current_program = program;
    gl.glUseProgram(program->gpu_program_object);
    return 1;
}

int RendererOpenGL::gpu_program_deactivate(GpuProgramData* program) {
    GpuProgramHold hold(program);
    return gpu_program_unbind(program);
}

GpuProgramData* RendererOpenGL::gpu_program_get_active_program() {
    return _rec->ctx.current_program;
}

// Takes a bare GL name and leaves ctx alone, so gpu_program_get_active_program still reports the
// program bound before.
void RendererOpenGL::gl_gpu_program_bind(unsigned int gl_program) {
    if (_rec->gl_funcs.glUseProgram) _rec->gl_funcs.glUseProgram(gl_program);
}

int RendererOpenGL::gl_gpu_program_get_current() {
    return get_active_gpu_program();
}

// ---- Vertex attributes ----

int RendererOpenGL::gpu_program_get_vertex_attrib_location(GpuProgramData* program, const char* name) {
    GpuProgramHold hold(program);
    // The same -1 that GL gives for a name the program does not use, so callers need only one
    // test.
    if (!program || !name || !program->gpu_program_object || !_rec->gl_funcs.glGetAttribLocation) return -1;
    return _rec->gl_funcs.glGetAttribLocation(program->gpu_program_object, name);
}

int RendererOpenGL::gpu_program_bind_vertex_attrib_location(GpuProgramData* program, const char* name,
                                                            int location) {
    GpuProgramHold hold(program);
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!program || !name || location < 0 || !program->gpu_program_object || !programs_available(gl))
        return 0;
    // Accepts only names active in the last link, so the program must have been linked once. An
    // unused name returns here without forcing a new link.
    if (gl.glGetAttribLocation(program->gpu_program_object, name) < 0) return 0;
    gl.glBindAttribLocation(program->gpu_program_object, static_cast<GLuint>(location), name);
    // The location takes effect at the next link, which this flag brings about. A location written
    // in the shader source wins over the one bound here.
    program->linked = false;
    return 1;
}

namespace {

// Binds a slot's name to the slot number when the program has that attribute; the location found.
int bind_core_vertex_attrib_location(RendererOpenGL* renderer, GpuProgramData* data, int slot) {
    const char* name = data->get_vertex_attrib_name(static_cast<uint32_t>(slot));
    // Where the last link placed the attribute, which can differ from slot: found at 3 for slot 0,
    // the result is 3, and the attribute moves to 0 with the next link.
    int location = renderer->gpu_program_get_vertex_attrib_location(data, name);
    if (location >= 0) {
        renderer->gpu_program_bind_vertex_attrib_location(data, name, slot);
        data->linked = false;
    }
    return location;
}

} // namespace

int RendererOpenGL::gpu_program_update_core_vertex_attrib_locations(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return 0;
    if (program->core_attrib_locations_dirty) {
        // Slots 0 to 5. The program must be linked beforehand, since names are looked up among its
        // active attributes and one that is not found is left out.
        for (int slot = 0; slot <= 5; ++slot)
            bind_core_vertex_attrib_location(this, program, slot);
        program->core_attrib_locations_dirty = false;
    }
    return 1;
}

int RendererOpenGL::gpu_program_update_instancing_vertex_attrib_locations(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return 0;
    if (program->instancing_attrib_locations_dirty) {
        // Slots 4 to 8, so 4 and 5 are also covered by the core update. Both passes bind a name to
        // its own slot number, so running both in either order gives the same result.
        for (int slot = 4; slot <= 8; ++slot)
            bind_core_vertex_attrib_location(this, program, slot);
        program->instancing_attrib_locations_dirty = false;
    }
    return 1;
}

// ---- Compute dispatch ----

int RendererOpenGL::gpu_program_run_compute(GpuProgramData* program, unsigned int x, unsigned int y,
                                            unsigned int z) {
    GpuProgramHold hold(program);
    if (!program || !_rec->gl_funcs.glDispatchCompute) return 0;
    // Uniform values have to reach GL before the dispatch that reads them. This method does not
    // make the program current, and glDispatchCompute runs the one that is, so bind it first.
    gpu_program_bind_uniforms(program);
    _rec->gl_funcs.glDispatchCompute(x, y, z);
    // The dispatch has been queued, not completed. Work that reads its results needs a
    // memory_barrier in between.
    return 1;
}

int RendererOpenGL::gpu_program_run_compute_group_size(GpuProgramData* program, unsigned int groups_x,
                                                       unsigned int groups_y, unsigned int groups_z,
                                                       unsigned int size_x, unsigned int size_y,
                                                       unsigned int size_z) {
    GpuProgramHold hold(program);
    if (!program || !_rec->gl_funcs.glDispatchComputeGroupSizeARB) return 0;
    gpu_program_bind_uniforms(program);
    // Group counts come first, then the size of each group: 4, 4, 1 groups of 8, 8, 1 run 32 by 32
    // invocations. The shader has to declare a variable group size.
    _rec->gl_funcs.glDispatchComputeGroupSizeARB(groups_x, groups_y, groups_z, size_x, size_y, size_z);
    return 1;
}

} // namespace ksc
