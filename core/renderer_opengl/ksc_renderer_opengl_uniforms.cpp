// GPU program uniforms in the OpenGL renderer: cached locations, setters by name and by location,
// the upload of recorded uniforms, subroutine selections and block queries.
#include "renderer_opengl/internal/ksc_renderer_opengl_program.h"

#include "base/ksc_log.h"
#include "gpu/ksc_gpu_program_data.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <GL/glext.h>

#include <cstdlib>
#include <cstring>

namespace ksc {

namespace {

// Sends uniform values to GPU programs in two ways. The setters by name and by location pass a
// value to GL at once; the records kept on a program wait until gpu_program_bind_uniforms resolves
// their locations, sends those marked for upload and clears the mark. The glUniform calls write to
// the program in use, so it must be current first, and the setters by name look a location up only
// after moving to the program's newest GL object. Block queries and bindings name the GL object
// directly and do not need it current.
const GLuint ALL_ONES = 0xFFFFFFFFu;

// An array record is sent only when its array really holds what the kind reads.
bool array_fits(const void* array, int size, int array_count, int components) {
    // The size is in scalars and the count in vectors: an array of 10 floats holds 10 / 3 = 3
    // vectors of three, so a count of 3 passes and 4 is refused. Multiplying the count instead
    // could overflow an int and let a huge count through.
    return array && array_count > 0 && array_count <= size / components;
}

// Picks the GL call by the record's kind and sends the value to whichever program is current; the
// location and upload_needed are left to the caller. The basic int, float and matrix setters are
// called without a test of their own, so uniforms_available must have passed, while those for
// doubles, unsigned ints and 64-bit handles are tested one by one, since a context can lack them.
void upload_record(const KSC_Renderer_OpenGL_Func& gl, const GpuProgramUniform& u) {
    const GLint l = u.location;
    // Components are read through a pointer to x, so these vector types must keep x, y, z and w
    // next to each other in that order.
    const int* i = &u.int_values.x;
    const float* f = &u.float_values.x;
    const double* d = &u.double_values.x;
    const GLuint* ui = u.uint_values;
    // Used by the array kinds only, and counts vectors: a 3FV record with a count of 5 makes GL
    // read 15 floats.
    const int n = u.array_count;
    switch (u.kind) {
    case GPU_SHADER_UNIFORM_1I:
        gl.glUniform1i(l, i[0]);
        break;
    case GPU_SHADER_UNIFORM_2I:
        gl.glUniform2i(l, i[0], i[1]);
        break;
    case GPU_SHADER_UNIFORM_3I:
        gl.glUniform3i(l, i[0], i[1], i[2]);
        break;
    case GPU_SHADER_UNIFORM_4I:
        gl.glUniform4i(l, i[0], i[1], i[2], i[3]);
        break;
    case GPU_SHADER_UNIFORM_1IV:
        if (array_fits(u.int_array, u.int_array_size, n, 1)) gl.glUniform1iv(l, n, u.int_array);
        break;
    case GPU_SHADER_UNIFORM_2IV:
        if (array_fits(u.int_array, u.int_array_size, n, 2)) gl.glUniform2iv(l, n, u.int_array);
        break;
    case GPU_SHADER_UNIFORM_3IV:
        if (array_fits(u.int_array, u.int_array_size, n, 3)) gl.glUniform3iv(l, n, u.int_array);
        break;
    case GPU_SHADER_UNIFORM_4IV:
        if (array_fits(u.int_array, u.int_array_size, n, 4)) gl.glUniform4iv(l, n, u.int_array);
        break;
    case GPU_SHADER_UNIFORM_1F:
        gl.glUniform1f(l, f[0]);
        break;
    case GPU_SHADER_UNIFORM_2F:
        gl.glUniform2f(l, f[0], f[1]);
        break;
    case GPU_SHADER_UNIFORM_3F:
        gl.glUniform3f(l, f[0], f[1], f[2]);
        break;
    case GPU_SHADER_UNIFORM_4F:
        gl.glUniform4f(l, f[0], f[1], f[2], f[3]);
        break;
    case GPU_SHADER_UNIFORM_1FV:
        if (array_fits(u.float_array, u.float_array_size, n, 1)) gl.glUniform1fv(l, n, u.float_array);
        break;
    case GPU_SHADER_UNIFORM_2FV:
        if (array_fits(u.float_array, u.float_array_size, n, 2)) gl.glUniform2fv(l, n, u.float_array);
        break;
    case GPU_SHADER_UNIFORM_3FV:
        if (array_fits(u.float_array, u.float_array_size, n, 3)) gl.glUniform3fv(l, n, u.float_array);
        break;
    case GPU_SHADER_UNIFORM_4FV:
        if (array_fits(u.float_array, u.float_array_size, n, 4)) gl.glUniform4fv(l, n, u.float_array);
        break;
    case GPU_SHADER_UNIFORM_1D:
        // Double uniforms need OpenGL 4.0 or an extension; where the entry point is missing, the
        // record is passed over in silence.
        if (gl.glUniform1d) gl.glUniform1d(l, d[0]);
        break;
    case GPU_SHADER_UNIFORM_2D:
        if (gl.glUniform2d) gl.glUniform2d(l, d[0], d[1]);
        break;
    case GPU_SHADER_UNIFORM_3D:
        if (gl.glUniform3d) gl.glUniform3d(l, d[0], d[1], d[2]);
        break;
    case GPU_SHADER_UNIFORM_4D:
        if (gl.glUniform4d) gl.glUniform4d(l, d[0], d[1], d[2], d[3]);
        break;
    case GPU_SHADER_UNIFORM_1DV:
        if (gl.glUniform1dv && array_fits(u.double_array, u.double_array_size, n, 1))
            gl.glUniform1dv(l, n, u.double_array);
        break;
    case GPU_SHADER_UNIFORM_2DV:
        if (gl.glUniform2dv && array_fits(u.double_array, u.double_array_size, n, 2))
            gl.glUniform2dv(l, n, u.double_array);
        break;
    case GPU_SHADER_UNIFORM_3DV:
        if (gl.glUniform3dv && array_fits(u.double_array, u.double_array_size, n, 3))
            gl.glUniform3dv(l, n, u.double_array);
        break;
    case GPU_SHADER_UNIFORM_4DV:
        if (gl.glUniform4dv && array_fits(u.double_array, u.double_array_size, n, 4))
            gl.glUniform4dv(l, n, u.double_array);
        break;
    case GPU_SHADER_UNIFORM_MAT3F:
        // GL_FALSE means no transpose, so the nine floats, and the sixteen of the next case, must
        // already be in column order. One matrix is sent whatever array_count says.
        gl.glUniformMatrix3fv(l, 1, GL_FALSE, u.matrix3f);
        break;
    case GPU_SHADER_UNIFORM_MAT4F:
        gl.glUniformMatrix4fv(l, 1, GL_FALSE, u.matrix4f.m);
        break;
    case GPU_SHADER_UNIFORM_1UI:
        if (gl.glUniform1ui) gl.glUniform1ui(l, ui[0]);
        break;
    case GPU_SHADER_UNIFORM_2UI:
        if (gl.glUniform2ui) gl.glUniform2ui(l, ui[0], ui[1]);
        break;
    case GPU_SHADER_UNIFORM_3UI:
        if (gl.glUniform3ui) gl.glUniform3ui(l, ui[0], ui[1], ui[2]);
        break;
    case GPU_SHADER_UNIFORM_4UI:
        if (gl.glUniform4ui) gl.glUniform4ui(l, ui[0], ui[1], ui[2], ui[3]);
        break;
    case GPU_SHADER_UNIFORM_1UI64:
        // The value goes out as a bindless texture handle, through an ARB extension that a context
        // may not offer.
        if (gl.glUniformHandleui64ARB) gl.glUniformHandleui64ARB(l, u.uint64_value);
        break;
    case GPU_SHADER_UNIFORM_1UI64V:
        if (gl.glUniformHandleui64vARB && array_fits(u.uint64_array, u.uint64_array_size, n, 1))
            gl.glUniformHandleui64vARB(l, n, u.uint64_array);
        break;
    default: // double matrices, wider 64-bit arrays and subroutines have no value upload
        break;
    }
}

// Four entry points stand for the basic set: once they are found, upload_record calls the other
// int, float and matrix setters without asking.
bool uniforms_available(const KSC_Renderer_OpenGL_Func& gl) {
    return gl.glGetUniformLocation && gl.glUniform1i && gl.glUniform1f && gl.glUniformMatrix4fv;
}

// A window on another thread may have replaced the program's GL object (a new stage) since this
// context made the program current: the context takes the new one, linked, before values are sent
// to it or a draw uses it. Called with the program's lock held.
void follow_replaced_program(RendererOpenGL* renderer, GpuProgramData* program) {
    const RendererOpenGL::Record& r = *renderer->get_record();
    // Acts only when this program is current here and the GL name last bound differs from the one
    // it owns now, say 7 against 9. A program that is not current is left alone, because binding
    // it would displace the one in use.
    if (program && r.ctx.current_program == program && program->gpu_program_object &&
        r.ctx.current_program_id != program->gpu_program_object)
        renderer->gpu_program_bind(program);
}

// A value set for a uniform the linked program lacks: told once per program and name. Reached only
// when the location is missing, so a uniform that is there costs nothing more.
// The built-in matrices are sent to every program that draws an object, whether its shaders read
// them or not: only the script's own uniforms are told.
bool is_builtin_uniform(const GpuProgramData* program, const char* name) {
    for (int i = 0; i < GpuProgramData::NUM_BUILTIN_UNIFORMS; ++i) {
        const char* builtin = program->get_builtin_uniform_name(i);
        if (builtin && strcmp(builtin, name) == 0) return true;
    }
    return false;
}

void report_missing_uniform(GpuProgramData* program, const char* name) {
    // The question about a first report stands last, so it is asked only for a name that would be
    // told. Before a link no uniform has a location, so an unlinked program gives no warning.
    if (!program || !name || !program->linked || is_builtin_uniform(program, name) ||
        !program->_first_report_of_missing_uniform(name))
        return;
    LogMgr::get()->tracef_warning("uniform %s does not exist in %s, or the compiler removed it as unused",
                                  name, program->get_gpu_program_name());
}

} // namespace

// ---- Locations ----

int RendererOpenGL::gpu_program_get_uniform_location(GpuProgramData* program, const char* name) {
    // The setters by name already hold the program when they call this, so the hold is taken twice
    // on one thread and has to allow that.
    GpuProgramHold hold(program);
    if (!program || !name || !program->gpu_program_object || !_rec->gl_funcs.glGetUniformLocation) return -1;
    int location = -1;
    // The found flag is separate from the location because -1 is handed to the cache too: a name
    // GL did not know can then be answered without asking again. Locations belong to one GL
    // object, so cached ones must not outlive it.
    if (program->_find_uniform_location_in_cache(name, &location)) return location;
    location = _rec->gl_funcs.glGetUniformLocation(program->gpu_program_object, name);
    program->_update_uniform_location_cache(name, location);
    return location;
}

// ---- Setters by name: sent to the current program when the uniform exists ----
// The location and the value go to the program as one step, to its newest GL object.

#define KSC_BY_NAME(name_, params_, gl_fn_, args_)                                                           \
    int RendererOpenGL::name_ params_ {                                                                      \
        if (!_rec->gl_funcs.gl_fn_) return 0;                                                                \
        GpuProgramHold hold(program);                                                                        \
        follow_replaced_program(this, program);                                                              \
        int l = gpu_program_get_uniform_location(program, name);                                             \
        if (l < 0) {                                                                                         \
            report_missing_uniform(program, name);                                                           \
            return 0;                                                                                        \
        }                                                                                                    \
        _rec->gl_funcs.gl_fn_ args_;                                                                         \
        return 1;                                                                                            \
    }

// Differs from KSC_BY_NAME in refusing null `values`. The body depends on parameters called
// program, name and values, and the argument list passed in may use the local `l`. The count goes
// to GL as given, in vectors or matrices rather than scalars, so the caller must make sure the
// array is long enough.
#define KSC_BY_NAME_ARRAY(name_, params_, gl_fn_, args_)                                                     \
    int RendererOpenGL::name_ params_ {                                                                      \
        if (!_rec->gl_funcs.gl_fn_ || !values) return 0;                                                     \
        GpuProgramHold hold(program);                                                                        \
        follow_replaced_program(this, program);                                                              \
        int l = gpu_program_get_uniform_location(program, name);                                             \
        if (l < 0) {                                                                                         \
            report_missing_uniform(program, name);                                                           \
            return 0;                                                                                        \
        }                                                                                                    \
        _rec->gl_funcs.gl_fn_ args_;                                                                         \
        return 1;                                                                                            \
    }

// Each row becomes one method. The order inside matters: follow_replaced_program comes before the
// lookup, since a location found in the old GL object means nothing in the new one, and the hold
// spans both steps and the send. The program must already be current, as a program that is not in
// use is not bound here. The result is 1 once the GL call is made, and 0 when the entry point or
// the uniform is missing.
KSC_BY_NAME(gpu_program_set_uniform_1i, (GpuProgramData * program, const char* name, int x), glUniform1i,
            (l, x))
KSC_BY_NAME(gpu_program_set_uniform_2i, (GpuProgramData * program, const char* name, int x, int y),
            glUniform2i, (l, x, y))
KSC_BY_NAME(gpu_program_set_uniform_3i, (GpuProgramData * program, const char* name, int x, int y, int z),
            glUniform3i, (l, x, y, z))
KSC_BY_NAME(gpu_program_set_uniform_4i,
            (GpuProgramData * program, const char* name, int x, int y, int z, int w), glUniform4i,
            (l, x, y, z, w))
KSC_BY_NAME(gpu_program_set_uniform_1f, (GpuProgramData * program, const char* name, float x), glUniform1f,
            (l, x))
KSC_BY_NAME(gpu_program_set_uniform_2f, (GpuProgramData * program, const char* name, float x, float y),
            glUniform2f, (l, x, y))
KSC_BY_NAME(gpu_program_set_uniform_3f,
            (GpuProgramData * program, const char* name, float x, float y, float z), glUniform3f,
            (l, x, y, z))
KSC_BY_NAME(gpu_program_set_uniform_4f,
            (GpuProgramData * program, const char* name, float x, float y, float z, float w), glUniform4f,
            (l, x, y, z, w))
KSC_BY_NAME(gpu_program_set_uniform_1d, (GpuProgramData * program, const char* name, double x), glUniform1d,
            (l, x))
KSC_BY_NAME(gpu_program_set_uniform_2d, (GpuProgramData * program, const char* name, double x, double y),
            glUniform2d, (l, x, y))
KSC_BY_NAME(gpu_program_set_uniform_3d,
            (GpuProgramData * program, const char* name, double x, double y, double z), glUniform3d,
            (l, x, y, z))
KSC_BY_NAME(gpu_program_set_uniform_4d,
            (GpuProgramData * program, const char* name, double x, double y, double z, double w), glUniform4d,
            (l, x, y, z, w))
KSC_BY_NAME(gpu_program_set_uniform_1ui, (GpuProgramData * program, const char* name, unsigned int x),
            glUniform1ui, (l, x))
KSC_BY_NAME(gpu_program_set_uniform_2ui,
            (GpuProgramData * program, const char* name, unsigned int x, unsigned int y), glUniform2ui,
            (l, x, y))
KSC_BY_NAME(gpu_program_set_uniform_3ui,
            (GpuProgramData * program, const char* name, unsigned int x, unsigned int y, unsigned int z),
            glUniform3ui, (l, x, y, z))
KSC_BY_NAME(gpu_program_set_uniform_4ui,
            (GpuProgramData * program, const char* name, unsigned int x, unsigned int y, unsigned int z,
             unsigned int w),
            glUniform4ui, (l, x, y, z, w))
KSC_BY_NAME(gpu_program_set_uniform_1ui64, (GpuProgramData * program, const char* name, uint64_t value),
            glUniformHandleui64ARB, (l, value))

KSC_BY_NAME_ARRAY(gpu_program_set_uniform_1iv,
                  (GpuProgramData * program, const char* name, int* values, int count), glUniform1iv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_2iv,
                  (GpuProgramData * program, const char* name, int* values, int count), glUniform2iv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_3iv,
                  (GpuProgramData * program, const char* name, int* values, int count), glUniform3iv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_4iv,
                  (GpuProgramData * program, const char* name, int* values, int count), glUniform4iv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_1fv,
                  (GpuProgramData * program, const char* name, float* values, int count), glUniform1fv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_2fv,
                  (GpuProgramData * program, const char* name, vec2* values, int count), glUniform2fv,
                  (l, count, &values->x))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_3fv,
                  (GpuProgramData * program, const char* name, vec3* values, int count), glUniform3fv,
                  (l, count, &values->x))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_4fv,
                  (GpuProgramData * program, const char* name, vec4* values, int count), glUniform4fv,
                  (l, count, &values->x))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_1dv,
                  (GpuProgramData * program, const char* name, double* values, int count), glUniform1dv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_2dv,
                  (GpuProgramData * program, const char* name, double* values, int count), glUniform2dv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_3dv,
                  (GpuProgramData * program, const char* name, double* values, int count), glUniform3dv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_4dv,
                  (GpuProgramData * program, const char* name, double* values, int count), glUniform4dv,
                  (l, count, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_3x3fv,
                  (GpuProgramData * program, const char* name, float* values, int count), glUniformMatrix3fv,
                  (l, count, GL_FALSE, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_4x4fv,
                  (GpuProgramData * program, const char* name, float* values, int count), glUniformMatrix4fv,
                  (l, count, GL_FALSE, values))
KSC_BY_NAME_ARRAY(gpu_program_set_uniform_1ui64v,
                  (GpuProgramData * program, const char* name, uint64_t* values, int count),
                  glUniformHandleui64vARB, (l, count, values))

#undef KSC_BY_NAME
#undef KSC_BY_NAME_ARRAY

// ---- Setters by location: no lookup ----

void RendererOpenGL::gpu_program_set_uniform_1i_loc(int location, int x) {
    // These setters take no program, so they neither hold one nor follow a replaced one: the
    // location must come from the GL object in use now. GL ignores a location of -1. With a
    // missing entry point nothing is sent and the caller is not told.
    if (_rec->gl_funcs.glUniform1i) _rec->gl_funcs.glUniform1i(location, x);
}
void RendererOpenGL::gpu_program_set_uniform_1f_loc(int location, float x) {
    if (_rec->gl_funcs.glUniform1f) _rec->gl_funcs.glUniform1f(location, x);
}
void RendererOpenGL::gpu_program_set_uniform_2i_loc(int location, int x, int y) {
    if (_rec->gl_funcs.glUniform2i) _rec->gl_funcs.glUniform2i(location, x, y);
}
void RendererOpenGL::gpu_program_set_uniform_2f_loc(int location, float x, float y) {
    if (_rec->gl_funcs.glUniform2f) _rec->gl_funcs.glUniform2f(location, x, y);
}
void RendererOpenGL::gpu_program_set_uniform_3i_loc(int location, int x, int y, int z) {
    if (_rec->gl_funcs.glUniform3i) _rec->gl_funcs.glUniform3i(location, x, y, z);
}
// Overloads the setter by name; a leading int in place of a program and a name selects this one.
void RendererOpenGL::gpu_program_set_uniform_3f(int location, float x, float y, float z) {
    if (_rec->gl_funcs.glUniform3f) _rec->gl_funcs.glUniform3f(location, x, y, z);
}
void RendererOpenGL::gpu_program_set_uniform_4i_loc(int location, int x, int y, int z, int w) {
    if (_rec->gl_funcs.glUniform4i) _rec->gl_funcs.glUniform4i(location, x, y, z, w);
}
void RendererOpenGL::gpu_program_set_uniform_4f_loc(int location, float x, float y, float z, float w) {
    if (_rec->gl_funcs.glUniform4f) _rec->gl_funcs.glUniform4f(location, x, y, z, w);
}
// The count is in vec4s, and the data is read as one run of floats from the first x: 3 vectors are
// 12 floats, so vec4 must hold its four floats and nothing else.
void RendererOpenGL::gpu_program_set_uniform_4fv_loc(int location, vec4* values, int count) {
    if (_rec->gl_funcs.glUniform4fv && values) _rec->gl_funcs.glUniform4fv(location, count, &values->x);
}
// Reads 9 floats for each matrix, in column order, so a count of 2 needs 18; the 4x4 setter reads
// 16 for each.
void RendererOpenGL::gpu_program_set_uniform_3x3fv_loc(int location, float* matrices, int count) {
    if (_rec->gl_funcs.glUniformMatrix3fv && matrices)
        _rec->gl_funcs.glUniformMatrix3fv(location, count, GL_FALSE, matrices);
}
void RendererOpenGL::gpu_program_set_uniform_4x4fv_loc(int location, float* matrices, int count) {
    if (_rec->gl_funcs.glUniformMatrix4fv && matrices)
        _rec->gl_funcs.glUniformMatrix4fv(location, count, GL_FALSE, matrices);
}
void RendererOpenGL::gpu_program_set_uniform_ui64_loc(int location, uint64_t value) {
    if (_rec->gl_funcs.glUniformHandleui64ARB) _rec->gl_funcs.glUniformHandleui64ARB(location, value);
}
// The count comes before the values here, unlike in the other array setters.
void RendererOpenGL::gpu_program_set_uniform_ui64v_loc(int location, int count, uint64_t* values) {
    if (_rec->gl_funcs.glUniformHandleui64vARB && values)
        _rec->gl_funcs.glUniformHandleui64vARB(location, count, values);
}

// ---- Recorded uniforms ----

namespace {

// Adds up the subroutine uniforms of the stages. Null data and a context without subroutines also
// give 0, so the caller needs one test for all three cases.
int total_uniform_subroutines(const RendererOpenGL::Record& r, const GpuProgramData* data) {
    if (!r.subroutines_supported || !data) return 0;
    int total = 0;
    for (int s = 0; s < GpuProgramData::NUM_SUBROUTINE_STAGES; ++s)
        total += data->subroutine_uniform_counts[s];
    return total;
}

int bind_uniform_subroutines(const RendererOpenGL::Record& r, GpuProgramData* data) {
    const KSC_Renderer_OpenGL_Func& gl = r.gl_funcs;
    // Null data ends here too, before anything below reads it. The early exits answer 1, because
    // having no selection to send is not a failure.
    if (total_uniform_subroutines(r, data) == 0) return 1;
    if (!gl.glUniformSubroutinesuiv || !gl.glGetSubroutineUniformLocation || !gl.glGetSubroutineIndex)
        return 1;
    GLuint program = data->gpu_program_object;
    // GL drops subroutine selections whenever a program is made current and does not store them in
    // the program. They are therefore sent with no upload_needed test, and only after the program
    // is bound.
    for (int stage = 0; stage < GpuProgramData::NUM_SUBROUTINE_STAGES; ++stage) {
        int count = data->subroutine_uniform_counts[stage];
        if (count <= 0) continue;
        GLenum gl_stage = _get_GL_shader_type(stage);
        // The array is allocated once for a stage and stays on the program, with one index for
        // each location. Earlier selections therefore remain until a record overwrites them.
        if (!data->subroutine_indices[stage]) {
            // Zero-filled: a selection GL cannot resolve sends index 0, never stray memory.
            data->subroutine_indices[stage] =
                static_cast<uint32_t*>(calloc(static_cast<size_t>(count), sizeof(uint32_t)));
            if (!data->subroutine_indices[stage]) continue;
        }
        uint32_t* indices = data->subroutine_indices[stage];
        // The first null slot ends the walk, even below num_uniform_slots, so the slots must be
        // filled without gaps.
        for (uint32_t i = 0; i < data->num_uniform_slots && data->uniform_slots[i]; ++i) {
            const GpuProgramUniform* u = data->uniform_slots[i];
            if (u->kind != GPU_SHADER_UNIFORM_SUBROUTINE || u->subroutine_stage != stage) continue;
            int location = data->_get_uniform_subroutine_location_from_cache(u->name);
            if (location == -1) {
                location = gl.glGetSubroutineUniformLocation(program, gl_stage, u->name);
                if (location >= 0) data->_update_uniform_subroutine_location_cache(u->name, location);
            }
            // The location serves as an index below: with a count of 2 only 0 and 1 fit, and a
            // larger one would write past the array.
            if (location < 0 || location >= count) continue;
            GLuint index = data->_get_subroutine_index_from_cache(u->subroutine_name);
            // All bits set is GL's answer for an unknown subroutine and also means no cache entry,
            // so one constant covers both. A name that stays unresolved leaves the index already
            // in the array.
            if (index == ALL_ONES) {
                index = gl.glGetSubroutineIndex(program, gl_stage, u->subroutine_name);
                if (index != ALL_ONES) data->_update_subroutine_index_cache(u->subroutine_name, index);
            }
            if (index != ALL_ONES) indices[location] = index;
        }
        // GL takes a stage's selections in one call, with a count equal to its active subroutine
        // uniform locations, so the array is filled first and sent whole.
        gl.glUniformSubroutinesuiv(gl_stage, count, indices);
    }
    return 1;
}

} // namespace

int RendererOpenGL::gpu_program_optimize(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return 0;
    // Once the program is resolved this returns at once, which lets gpu_program_bind_uniforms call
    // it each time.
    if (program->_are_uniforms_optimized()) return 1;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    // Answers 1 but leaves the program unmarked, so a later call tries again once there is a GL
    // object to ask.
    if (!gl.glGetUniformLocation || !program->gpu_program_object) return 1;
    for (uint32_t i = 0; i < program->num_uniform_slots && program->uniform_slots[i]; ++i) {
        GpuProgramUniform* u = program->uniform_slots[i];
        int location = program->_get_uniform_location_from_cache(u->name);
        if (location == -1) {
            location = gl.glGetUniformLocation(program->gpu_program_object, u->name);
            if (location >= 0) {
                program->_update_uniform_location_cache(u->name, location);
                // This record's value has not yet gone to the newly found location, so it is
                // marked for upload. A location taken from the cache leaves the mark as it stands.
                u->upload_needed = true;
            } else {
                report_missing_uniform(program, u->name);
            }
        }
        u->location = location;
        // A uniform the program lacks is never sent: its record counts as sent once, so that a
        // setter compares values with it as with the others.
        if (location == -1) {
            u->upload_count = 1;
            u->upload_needed = false;
        }
    }
    // Comes after the loop, when the records walked hold a location or -1; from then on
    // gpu_program_bind_uniforms may upload from live_uniforms alone.
    program->_uniforms_optimization_ok();
    return 1;
}

int RendererOpenGL::gpu_program_bind_uniforms(GpuProgramData* program) {
    GpuProgramHold hold(program);
    if (!program) return 0;
    // Comes before the exit for programs without recorded uniforms, because they too must draw
    // with the new GL object.
    follow_replaced_program(this, program);
    if (program->num_uniform_slots == 0) return 1;
    const KSC_Renderer_OpenGL_Func& gl = _rec->gl_funcs;
    if (!uniforms_available(gl)) return 1;
    // Has to follow the rebind above, which would reset the selections. The result is ignored, as
    // it is 1 on every path.
    bind_uniform_subroutines(*_rec, program);
    gpu_program_optimize(program);
    // GL keeps uniform values in the program object from draw to draw, so an unchanged record
    // needs no call: a value set once and drawn 100 times is sent once, and upload_count rises by
    // 1.
    const auto upload = [&gl](GpuProgramUniform* u) {
        if (!u->upload_needed) return;
        upload_record(gl, *u);
        u->upload_count += 1;
        u->upload_needed = false;
    };
    // Resolved: only the records of the program's own uniforms, so that a draw reads no record of
    // the built-in names the program does not use. Otherwise every record, as they stand.
    if (program->_are_uniforms_optimized()) {
        for (uint32_t i = 0; i < program->num_live_uniforms; ++i)
            upload(program->live_uniforms[i]);
        return 1;
    }
    // Reached when gpu_program_optimize left the program unresolved, as it does without a GL
    // object.
    for (uint32_t i = 0; i < program->num_uniform_slots && program->uniform_slots[i]; ++i) {
        GpuProgramUniform* u = program->uniform_slots[i];
        if (u->location == -1) {
            u->upload_count = 1;
            u->upload_needed = false;
            continue;
        }
        upload(u);
    }
    return 1;
}

// ---- Blocks and introspection ----

unsigned int RendererOpenGL::gpu_program_get_uniform_block_index(GpuProgramData* program,
                                                                 const char* block_name) {
    // ALL_ONES has the value of GL_INVALID_INDEX, so a caller gets one and the same answer for an
    // unknown block, a null program and a context without uniform blocks.
    GpuProgramHold hold(program);
    if (!program || !block_name || !program->gpu_program_object || !_rec->gl_funcs.glGetUniformBlockIndex)
        return ALL_ONES;
    return _rec->gl_funcs.glGetUniformBlockIndex(program->gpu_program_object, block_name);
}

int RendererOpenGL::gpu_program_get_uniform_block_size(GpuProgramData* program, const char* block_name,
                                                       unsigned int block_index) {
    GpuProgramHold hold(program);
    if (!program || !program->gpu_program_object || !_rec->gl_funcs.glGetActiveUniformBlockiv) return 0;
    // A given index wins; the name is looked up only when the index is ALL_ONES. If the lookup
    // fails as well, the size is 0.
    if (block_index == ALL_ONES && block_name)
        block_index = gpu_program_get_uniform_block_index(program, block_name);
    if (block_index == ALL_ONES) return 0;
    // Starts at 0 so that a query GL rejects gives 0 and not stray memory. The size is in bytes
    // and includes the layout's padding, so it can exceed the sum of the members.
    GLint size = 0;
    _rec->gl_funcs.glGetActiveUniformBlockiv(program->gpu_program_object, block_index,
                                             GL_UNIFORM_BLOCK_DATA_SIZE, &size);
    return size;
}

int RendererOpenGL::gpu_program_set_uniform_block_binding(GpuProgramData* program, unsigned int block_index,
                                                          unsigned int binding_point) {
    GpuProgramHold hold(program);
    if (!program || block_index == ALL_ONES || !_rec->gl_funcs.glUniformBlockBinding) return 0;
    // The binding is state of the GL object, so it must be set again after that object is
    // replaced. The block then reads the buffer bound to the same binding point.
    _rec->gl_funcs.glUniformBlockBinding(program->gpu_program_object, block_index, binding_point);
    return 1;
}

namespace {

// Indices of the named uniforms, then one property of each into `out` when given.
int query_uniforms(const KSC_Renderer_OpenGL_Func& gl, GLuint program, const char* const* names,
                   unsigned int count, const GLenum* properties, GLint* const* outs, int num_properties) {
    if (!gl.glGetUniformIndices || !gl.glGetActiveUniformsiv) return 0;
    // Settled before calloc, which may return null for a count of 0 and would then look like a
    // lack of memory.
    if (count == 0) return 1;
    GLuint* indices = static_cast<GLuint*>(calloc(count, sizeof(GLuint)));
    if (!indices) return 0;
    gl.glGetUniformIndices(program, static_cast<GLsizei>(count), names, indices);
    // Properties and outs are paired by position, and a null out skips its query, so a caller can
    // ask for sizes alone. A given out must have room for count values.
    for (int p = 0; p < num_properties; ++p) {
        if (outs[p])
            gl.glGetActiveUniformsiv(program, static_cast<GLsizei>(count), indices, properties[p], outs[p]);
    }
    free(indices);
    return 1;
}

} // namespace

int RendererOpenGL::gpu_program_get_uniform_sizes_and_offsets(GpuProgramData* program,
                                                              const char* const* names, unsigned int count,
                                                              int* sizes, int* offsets) {
    GpuProgramHold hold(program);
    if (!program || !names) return 0;
    // Offsets are in bytes from the start of the block, and -1 for a uniform outside a named
    // block. GL_UNIFORM_SIZE counts array elements, not bytes: 1 for a plain vec4, 8 for an active
    // vec4[8].
    const GLenum properties[2] = {GL_UNIFORM_OFFSET, GL_UNIFORM_SIZE};
    // The order follows properties, not the parameters, where sizes come first; changing one list
    // alone would swap the results.
    GLint* const outs[2] = {offsets, sizes};
    return query_uniforms(_rec->gl_funcs, program->gpu_program_object, names, count, properties, outs, 2);
}

int RendererOpenGL::gpu_program_get_uniform_array_strides(GpuProgramData* program, const char* const* names,
                                                          unsigned int count, int* strides) {
    GpuProgramHold hold(program);
    if (!program || !names) return 0;
    // The stride is the distance in bytes between neighbouring elements: a float array in a std140
    // block has 16, not 4. It is 0 for a block member that is no array and -1 for a uniform
    // outside a named block.
    const GLenum properties[1] = {GL_UNIFORM_ARRAY_STRIDE};
    GLint* const outs[1] = {strides};
    return query_uniforms(_rec->gl_funcs, program->gpu_program_object, names, count, properties, outs, 1);
}

unsigned int RendererOpenGL::gpu_program_get_shader_storage_block_index(GpuProgramData* program,
                                                                        const char* block_name) {
    GpuProgramHold hold(program);
    // Storage blocks are found through the program interface query of OpenGL 4.3. They are
    // numbered apart from uniform blocks, so an index from one kind must not be used with the
    // other.
    if (!program || !block_name || !program->gpu_program_object || !_rec->gl_funcs.glGetProgramResourceIndex)
        return ALL_ONES;
    return _rec->gl_funcs.glGetProgramResourceIndex(program->gpu_program_object, GL_SHADER_STORAGE_BLOCK,
                                                    block_name);
}

int RendererOpenGL::gpu_program_set_shader_storage_block_binding(GpuProgramData* program,
                                                                 unsigned int block_index,
                                                                 unsigned int binding_point) {
    GpuProgramHold hold(program);
    // Refusing ALL_ONES lets a caller pass a failed lookup straight on and see it as 0 here. As
    // with uniform blocks, the setting lives in the GL object.
    if (!program || block_index == ALL_ONES || !_rec->gl_funcs.glShaderStorageBlockBinding) return 0;
    _rec->gl_funcs.glShaderStorageBlockBinding(program->gpu_program_object, block_index, binding_point);
    return 1;
}

} // namespace ksc
