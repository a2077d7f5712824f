// The OpenGL renderer object: construction, life cycle, GPUs, texture ids, logs, and the operations
// it leaves empty.
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include "base/ksc_log.h"
#include "base/ksc_utils_c_numbers.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace ksc {

// Builds and tears down the OpenGL renderer around one shared record, `_rec`, which holds the
// entry-point table, the GPU list, the texture ids and the log buffers. start() reads facts from
// the GL context, loads the entry points, then registers capabilities and resets render states;
// stop() undoes the GL side while those entry points still exist. GPU records are created by
// start() or by callers, and go in terminate() or the destructor. The log methods all funnel
// through one formatter, and an included operation list generates the methods that only return a
// fixed answer.
static const int KSC_LOG_BUF_SIZE = 16384;

// Sets every field listed here and returns the object itself, so the call can be chained. With the
// codes of the pipeline helpers, mode 2 is filled polygons, face 3 is front and back, and cull
// face 1 is back, though culling starts disabled.
Renderer_Rasterizer_State& Renderer_Rasterizer_State::init() {
    polygon_mode = 2;
    polygon_mode_face = 3;
    cull_face = 1;
    cull_enabled = false;
    front_face_ccw = true;
    depth_bias_units = 0.0f;
    depth_bias_factor = 0.0f;
    multisampling_enabled = false;
    return *this;
}

RendererOpenGL::RendererOpenGL() : _rec(new Record) {
    _rec->data = new RendererOpenGLData;
    _track_view_projection();

    set_name("OpenGL");
    set_description("OpenGL renderer (OpenGL 2, 3.x and 4.x supported).");
    set_author("Kestrun core developers");
    set_version(0, 1, 0);
    char build[128];
    snprintf(build, sizeof(build), "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    set_build_info(build);
    set_type(PLUGIN_TYPE_RENDERER);
    set_api_name("OpenGL");
    set_api_type(KSC_API3D_OPENGL);

    _rec->log_buf = static_cast<char*>(calloc(KSC_LOG_BUF_SIZE, 1));
    // The size follows the allocation: if calloc fails it stays 0 and _k_log() drops its messages.
    _rec->log_buf_size = _rec->log_buf ? KSC_LOG_BUF_SIZE : 0;
}

RendererOpenGL::~RendererOpenGL() {
    free(_rec->shader_log);
    _rec->shader_log = nullptr;
    free(_rec->program_log);
    _rec->program_log = nullptr;
    free(_rec->log_buf);
    _rec->log_buf = nullptr;
    _rec->log_buf_size = 0;
    delete _rec->data;
    _rec->data = nullptr;
    render_window_killall();
    renderer_gpu_killall();
    // Lists a stop or a window clean-up would have emptied.
    unregister_all_capabilities();
    destroy_opengl_extensions_list(nullptr);
    // Goes last because the clean-up above still reaches through `_rec`; renderer_gpu_killall(),
    // for one, walks its GPU list.
    delete _rec;
}

int RendererOpenGL::initialize() {
    _rec->initialized = true;
    return 1;
}

// Does its work only after initialize(), and clears the flag so that a second call just returns 1.
int RendererOpenGL::terminate() {
    if (_rec->initialized) {
        render_window_killall();
        renderer_gpu_killall();
        _rec->initialized = false;
    }
    return 1;
}

// Returns 1 at once when already started. Otherwise it needs a current GL context, since the
// version and model strings come from glGetString, which gives null without one; a null model
// means no GPU record is created. The result is that of loading the entry points, so a failed load
// returns 0 and a later call tries again.
int RendererOpenGL::start() {
    if (_rec->started) return 1;
    update_thread();
    RenderWindow* window = get_current_render_window();

    get_opengl_version(&_rec->api_version_major, &_rec->api_version_minor);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (version) k_log_debug("start() - GL_VERSION: %s", version);

    const char* model = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (model) {
        RendererGpu* gpu = renderer_gpu_create();
        gpu->setindex(0);
        static_cast<gl_gpu_data*>(gpu->getdata())->name = model;
    }

    // -1 means not known, as opposed to 0 for absent and 1 for present. Without a current window
    // the extensions cannot be queried, so both compression flags keep -1.
    _rec->s3tc_supported = -1;
    _rec->subroutines_supported = false;
    _rec->rgtc_supported = -1;
    if (window) {
        _rec->subroutines_supported = check_opengl_extension(window, "GL_ARB_shader_subroutine") != 0;
        _rec->s3tc_supported = check_opengl_extension(window, "GL_EXT_texture_compression_s3tc") ? 1 : 0;
        _rec->rgtc_supported = check_opengl_extension(window, "GL_EXT_texture_compression_rgtc") ? 1 : 0;
    } else {
        // Falls back on the version: a 4.0 context counts as having subroutines, a 3.3 one does
        // not.
        _rec->subroutines_supported = _rec->api_version_major > 3;
    }

    _rec->started = _rec->gl_funcs.init(_rec->log_gl_fetch);
    // Must follow gl_funcs.init(), because it tests the loaded pointers as well as a major version
    // of 3 or more.
    _rec->vao_supported =
        _rec->api_version_major > 2 && _rec->gl_funcs.glBindVertexArray && _rec->gl_funcs.glGenVertexArrays;
    register_all_capabilities();
    read_features();
    // The lambda captures nothing and gets the renderer as its base type; the static_cast is
    // unchecked and relies on `self` being this class.
    _set_feature_check([](Renderer* self, RENDERER_FEATURE feature, const char* who) {
        return static_cast<RendererOpenGL*>(self)->check_feature(feature, who);
    });
    reset_render_states();
    return _rec->started ? 1 : 0;
}

int RendererOpenGL::start_v2(bool log_gl_fetch) {
    _rec->log_gl_fetch = log_gl_fetch;
    return start();
}

// Leaves windows and GPU records alone; terminate() or the destructor releases those. The kill
// calls come before gl_funcs.clear(), which takes the entry points away.
int RendererOpenGL::stop() {
    if (!_rec->started) return 1;
    // The GL entry points go below: an array a draw left bound is put back while they are there.
    release_vertex_array(*_rec);
    gpu_render_target_killall(nullptr);
    sampler_killall();
    pipeline_state_killall();
    command_list_killall();
    unregister_all_capabilities();
    _rec->gl_funcs.clear();
    _rec->started = false;
    return 1;
}

// ---- GPUs ----

RendererGpu* RendererOpenGL::renderer_gpu_create() {
    RendererGpu* gpu = new RendererGpu;
    gpu->setdata(new gl_gpu_data);
    _rec->gpus.push_back(gpu);
    // The newest GPU always becomes the current one, replacing any earlier choice.
    renderer_gpu_set_current(gpu);
    return gpu;
}

// Frees the GPU and its data but does not take it out of the list; callers do that. If it was the
// current GPU, the current one becomes null rather than a dangling pointer.
int RendererOpenGL::_renderer_gpu_release(RendererGpu* gpu) {
    if (!gpu) return 0;
    delete static_cast<gl_gpu_data*>(gpu->getdata());
    gpu->setdata(nullptr);
    if (_rec->current_gpu == gpu) renderer_gpu_set_current(nullptr);
    delete gpu;
    return 1;
}

// Looks the pointer up before touching it, so a GPU that is not in the list is never dereferenced
// and gives 0.
int RendererOpenGL::renderer_gpu_kill(RendererGpu* gpu) {
    if (!gpu) return 0;
    auto it = std::find(_rec->gpus.begin(), _rec->gpus.end(), gpu);
    if (it == _rec->gpus.end()) return 0;
    _rec->gpus.erase(it);
    _renderer_gpu_release(gpu);
    return 1;
}

int RendererOpenGL::renderer_gpu_killall() {
    // Releasing does not change the vector, so the loop stays valid; the dead pointers are dropped
    // by the clear() after it.
    for (RendererGpu* gpu : _rec->gpus)
        _renderer_gpu_release(gpu);
    _rec->gpus.clear();
    return 1;
}

int RendererOpenGL::renderer_gpu_initialize(RendererGpu* gpu, RenderWindow*) {
    if (!gpu || !gpu->getdata()) return 0;
    const char* model = get_renderer_model();
    if (!model) return 0;
    static_cast<gl_gpu_data*>(gpu->getdata())->name = model;
    return 1;
}

void RendererOpenGL::renderer_gpu_set_current(RendererGpu* gpu) {
    _rec->current_gpu = gpu;
}

RendererGpu* RendererOpenGL::renderer_gpu_get_current() {
    return _rec->current_gpu;
}

RendererGpu* RendererOpenGL::renderer_gpu_get(int id) {
    for (RendererGpu* gpu : _rec->gpus)
        if (gpu->getid() == id) return gpu;
    return nullptr;
}

int RendererOpenGL::renderer_gpu_get_num() {
    return static_cast<int>(_rec->gpus.size());
}

// The index is unsigned, so a negative int passed in becomes a huge value and yields null.
RendererGpu* RendererOpenGL::renderer_gpu_get_by_index(unsigned int index) {
    return index < _rec->gpus.size() ? _rec->gpus[index] : nullptr;
}

// The returned text belongs to the GPU's data: it is valid until the name is changed or the GPU is
// released.
const char* RendererOpenGL::renderer_gpu_get_name(RendererGpu* gpu) {
    if (!gpu || !gpu->getdata()) return nullptr;
    return static_cast<gl_gpu_data*>(gpu->getdata())->name.c_str();
}

// ---- Texture ids ----

int RendererOpenGL::_add_texture_id(unsigned int id) {
    _rec->data->texture_ids.push_back(id);
    return 1;
}

// Removes the first match only, and adding does not check for duplicates. With ids 5, 7, 5,
// removing 5 leaves 7, 5; an id that is not listed returns 0.
int RendererOpenGL::_remove_texture_id(unsigned int id) {
    std::vector<unsigned int>& ids = _rec->data->texture_ids;
    auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end()) return 0;
    ids.erase(it);
    return 1;
}

// ---- Logs ----

void RendererOpenGL::_k_log(int level, const char* format, va_list args) {
    // Formats into the one buffer of the record, so each message overwrites the last. Levels 1, 2
    // and 4 go to the error, warning and debug traces; anything else, including the 3 of k_log(),
    // goes to the plain trace.
    if (!_rec->log_buf || !format) return;
    utils::c_vsnprintf(_rec->log_buf, _rec->log_buf_size, format, args);
    LogMgr* mgr = LogMgr::get();
    switch (level) {
    case 1:
        mgr->tracef_error("%s renderer - %s", get_api_name(), _rec->log_buf);
        break;
    case 2:
        mgr->tracef_warning("%s renderer - %s", get_api_name(), _rec->log_buf);
        break;
    case 4:
        mgr->tracef_debug("%s renderer - %s", get_api_name(), _rec->log_buf);
        break;
    default:
        mgr->tracef("%s renderer - %s", get_api_name(), _rec->log_buf);
        break;
    }
}

// A macro, because va_start must run inside the variadic function itself and needs its last named
// parameter, which therefore has to be called `format`.
#define KSC_K_LOG_BODY(level)                                                                                \
    va_list args;                                                                                            \
    va_start(args, format);                                                                                  \
    _k_log(level, format, args);                                                                             \
    va_end(args);

void RendererOpenGL::k_log(const char* format, ...) {
    KSC_K_LOG_BODY(3)
}
void RendererOpenGL::k_log_warning(const char* format, ...) {
    KSC_K_LOG_BODY(2)
}
void RendererOpenGL::k_log_error(const char* format, ...) {
    KSC_K_LOG_BODY(1)
}
void RendererOpenGL::k_log_debug(const char* format, ...) {
    KSC_K_LOG_BODY(4)
}

#undef KSC_K_LOG_BODY

// ---- Operations this renderer leaves empty: each returns its fixed answer ----

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define KSC_OP(ret, name, params)
// Entries the list writes with KSC_OP expand to nothing here; each KSC_OP_EMPTY entry becomes a
// method body returning `result`.
#define KSC_OP_EMPTY(ret, name, params, result)                                                              \
    ret RendererOpenGL::name params {                                                                        \
        return result;                                                                                       \
    }
#include "gpu/ksc_renderer_ops.inc"
#pragma GCC diagnostic pop

// Publishes the entry points held in the renderer's table. Returns 0 for null or for another kind
// of renderer.
int _gl_init_func_pointers(Renderer* renderer) {
    if (!renderer) return 0;
    // A non-null glDeleteBuffers is taken as the sign that the pointers are already in place, so
    // this returns 1 before the renderer's type is even checked.
    if (glDeleteBuffers) return 1;
    // Only the OpenGL renderer has an entry table; any other renderer would be read out of bounds.
    RendererOpenGL* gl = dynamic_cast<RendererOpenGL*>(renderer);
    if (!gl) return 0;
    gl->get_record()->gl_funcs.publish();
    return 1;
}

} // namespace ksc
