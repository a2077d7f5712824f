/*
 * Holds the state of one window and passes rendering, input, script and scene calls on to the
 * renderer, keyboard, script hosts and scene lists it keeps. A successful init_v3 sets up the
 * renderer, render window, GPU and scene data; cleanup releases them in the reverse order, the
 * renderer last. Many methods in between check for what they need and return 0 or null without it.
 * Button and wheel input arrives from the event thread and is taken over by the frame_begin calls,
 * so the frame getters depend on those being called once a frame.
 */
#include "ksl_window3d.h"

#include "ksl_globals.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_window.h"
#include "ksl_kmod_script.h"
#include "ksl_signal_queue.h"

#include "scene/ksc_hud.h"
#include "kernel/ksc_kernel.h"
#include "base/ksc_input_changes.h"
#include "gpu/ksc_window_owner.h"
#include "base/ksc_node.h"
#include "base/ksc_plugin.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_timer.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ksl {

// Nothing here guards the plain fields, so a field that two threads come to share has to become
// atomic, as focus and the mouse position are, or carry its own lock, as signals does.
struct Window3D::Window3DInternalData {
    int id = G.gen_id();
    char name[128] = {0};
    int layer_id = 0;
    bool worker = false;
    ksc::Renderer* renderer = nullptr;
    ksc::RendererGpu* renderer_gpu = nullptr;
    ksc::RenderWindow* render_window = nullptr;
    ksc::Thread thread;
    // Read by the engine core's lookups on other threads while clean-up clears them.
    std::atomic<void*> native_display{nullptr};
    std::atomic<void*> native_window{nullptr};
    // Written by the requesting thread and by the rendering thread.
    std::atomic<bool> drop_ctx_request{false};
    std::atomic<bool> drop_ctx_ack{false};
    int color_bits = 32;
    int depth_bits = 24;
    bool ctx_current = false;
    bool core_profile = false;
    SceneData* scene_data = nullptr;
    ksc::vec4 bgcolor{0.0f, 0.0f, 0.0f, 1.0f};
    ksc::Timer timer;
    ksc::aux::TripodVisualizerCamera* tripod_camera = nullptr;
    ksc::aux::TripodVisualizerObject* tripod_object = nullptr;
    ksc::Keyboard keyboard;
    // Set by the thread of the X events, read by the window's own.
    std::atomic<bool> focus{false};
    bool mouse_control = true;
    int mouse_cursor_mode = 1;

    bool init_pending = true;
    uint64_t kill_epoch_seen = 0;
    bool frame_scripts = true;
    bool frame2_scripts = true;
    std::atomic<bool> timer_due{true};
    void* master_lua_state = nullptr;

    double elapsed = 0.0;
    float dt = 0.0f;
    unsigned long long frames = 0;
    int rate_frames = 0;
    double rate_time = 0.0;
    // Both rates stay -1 until update_elapsed_time has closed a first period of at least one
    // second.
    int fps_cur = -1;
    int fps_avg = -1;
    float progress_percent = 0.0f;
    char progress_caption[256] = {0};

    // Written by the event thread; the frames show the changes one a frame (ksc::InputChanges).
    std::atomic<bool> left_button{false};
    std::atomic<bool> right_button{false};
    ksc::InputChanges frame_buttons{2}; // 0 left, 1 right
    // Written by the event thread, read by the render thread: each pair as one word, so a read never
    // mixes two moves.
    std::atomic<uint64_t> mouse_position{0};
    std::atomic<uint64_t> mouse_delta{0};
    std::atomic<int> wheel_delta{0}; // steps since the last frame took them
    int frame_wheel_delta = 0;       // render thread only
    std::atomic<unsigned int> mouse_flags{0};
    bool resized = false;

    KmodScript* lua = nullptr;
    KmodScript* wren = nullptr;
    KmodScript* python27 = nullptr;
    KmodScript* python37 = nullptr;

    SignalQueue signals;
    int syphon_render_target = 0;
};

// The member initialisers have drawn the id by the time the body runs, so the default name can be
// built from it: id 12 gives "window3d_12". No renderer exists yet; that waits for init_renderer
// or init_v3.
Window3D::Window3D() : _data(new Window3DInternalData) {
    snprintf(_data->name, sizeof(_data->name), "window3d_%d", _data->id);
    _data->keyboard.init();
}

// Frees the state struct alone. The renderer, render window and scene data are released by
// cleanup, which has to run first, since the pointers to them are lost here. The script hosts are
// just forgotten, not deleted.
Window3D::~Window3D() {
    _data->lua = _data->wren = _data->python27 = _data->python37 = nullptr;
    delete _data;
}

int Window3D::getid() const {
    return _data->id;
}

// Works before init too: the name is kept, and init_v3 hands it to the render window once there is
// one. Names are cut to 127 characters. `name` must not be the pointer get_name returned, because
// the buffer is cleared before the copy.
void Window3D::set_name(const char* name) {
    if (!name) return;
    memset(_data->name, 0, sizeof(_data->name));
    snprintf(_data->name, sizeof(_data->name), "%s", name);
    if (_data->render_window) ksc::set_render_window_name(_data->render_window, _data->name);
}

const char* Window3D::get_name() const {
    return _data->name;
}
void Window3D::set_layer_id(int id) {
    _data->layer_id = id;
}
int Window3D::get_layer_id() const {
    return _data->layer_id;
}

// Data goes both ways: the window takes the node's name and layer id, and the node takes the
// window's id, so that both answer to the same id afterwards.
void Window3D::bind_scene_node(SceneNodeWindow* node) {
    if (!node) return;
    node->set_win3d(this);
    set_name(node->get_name());
    set_layer_id(node->get_layer_id());
    node->setid(getid());
}
// init_v3 reads this when it asks for the render window, so a later change does not reach a window
// already made.
void Window3D::set_color_bits(int bits) {
    _data->color_bits = bits;
}
void Window3D::set_depth_bits(int bits) {
    _data->depth_bits = bits;
}
int Window3D::get_color_bits() const {
    return _data->color_bits;
}
int Window3D::get_depth_bits() const {
    return _data->depth_bits;
}
void Window3D::set_worker_state(bool worker) {
    _data->worker = worker;
}
bool Window3D::is_worker() const {
    return _data->worker;
}

// Stores the handles without creating a renderer or render window; a later init_v3 that succeeds
// overwrites all three with its own arguments.
void Window3D::set_native_handles(const ksc::Thread& thread, void* display, void* window) {
    _data->thread.set(thread);
    _data->native_display = display;
    _data->native_window = window;
}

const ksc::Thread& Window3D::get_thread() const {
    return _data->thread;
}
void* Window3D::get_native_display() const {
    return _data->native_display;
}
void* Window3D::get_native_window() const {
    return _data->native_window;
}
ksc::Renderer* Window3D::get_renderer() const {
    return _data->renderer;
}
ksc::RendererGpu* Window3D::get_renderer_gpu() const {
    return _data->renderer_gpu;
}
ksc::RenderWindow* Window3D::get_render_window() const {
    return _data->render_window;
}

// ---- Initialisation ----

int Window3D::init(const ksc::Thread& thread, void* display, void* window, int width, int height,
                   const char* msaa, Window3D* shared, int gl_major, int gl_minor, bool core_profile,
                   bool debug_profile, bool software_renderer) {
    return init_v2(nullptr, thread, display, window, width, height, msaa, shared, gl_major, gl_minor,
                   core_profile, debug_profile, software_renderer, false, 0, nullptr);
}

int Window3D::init_v2(const char* renderer_name, const ksc::Thread& thread, void* display, void* window,
                      int width, int height, const char* msaa, Window3D* shared, int gl_major, int gl_minor,
                      bool core_profile, bool debug_profile, bool software_renderer, bool, unsigned,
                      create_window3d_params*) {
    // The false put in after debug_profile is forward_compatible. The neighbouring arguments are
    // bools too, so one passed in the wrong place would still compile. The last three parameters
    // of this method are not used: false, 0 and null go on in their place.
    return init_v3(renderer_name, thread, display, window, width, height, msaa, shared, gl_major, gl_minor,
                   core_profile, debug_profile, false, software_renderer, false, 0, nullptr);
}

namespace {

// Hands each blank-separated word of `list` to `enable`; words are cut to 127 characters.
template <typename Enable> void for_each_word(const char* list, Enable enable) {
    // "  a bc " calls `enable` with "a" and then "bc"; a null or blank list calls it not at all.
    // The word lies in a local buffer that is gone after the call, so `enable` must not keep the
    // pointer.
    if (!list) return;
    const char* p = list;
    while (*p) {
        while (*p == ' ')
            ++p;
        // Reached after trailing blanks; without it the end of the list would be handed on as an
        // empty word.
        if (!*p) break;
        const char* start = p;
        while (*p && *p != ' ')
            ++p;
        char word[128];
        size_t len = static_cast<size_t>(p - start);
        if (len > sizeof(word) - 1) len = sizeof(word) - 1;
        memcpy(word, start, len);
        word[len] = 0;
        enable(word);
    }
}

// Has to run before the renderer creates its Vulkan instance and device, because Vulkan fixes
// their layers and extensions at creation. That is why init_v3 calls it ahead of initialize.
void apply_window_params(ksc::Renderer* r, const create_window3d_params& params) {
    const unsigned all_devices = 0xffffffffu;
    for_each_word(params.vk_instance_layers, [r](const char* w) { r->vulkan_enable_instance_layer(w); });
    for_each_word(params.vk_instance_extensions,
                  [r](const char* w) { r->vulkan_enable_instance_extension(w); });
    for_each_word(params.vk_device_layers,
                  [r](const char* w) { r->vulkan_enable_device_layer(w, all_devices); });
    for_each_word(params.vk_device_extensions,
                  [r](const char* w) { r->vulkan_enable_device_extension(w, all_devices); });
    r->set_options(params.renderer_options);
}

} // namespace

int Window3D::init_v3(const char* renderer_name, const ksc::Thread& thread, void* display, void* window,
                      int width, int height, const char* msaa, Window3D* shared, int gl_major, int gl_minor,
                      bool core_profile, bool debug_profile, bool forward_compatible, bool software_renderer,
                      bool vsync, unsigned gpu_index, create_window3d_params* params) {
    Window3DInternalData* d = _data;
    // A renderer already chosen through init_renderer is kept, and `renderer_name` is then
    // ignored.
    if (!d->renderer && !init_renderer(renderer_name, true)) return 0;
    ksc::Renderer* r = d->renderer;
    if (params) apply_window_params(r, *params);
    if (!r->initialize()) return 0;

    ksc::RenderWindow* rw = r->render_window_create();
    if (!rw) return 0;
    d->core_profile = core_profile;

    ksc::RenderWindowData request;
    request.native_display = display;
    request.native_window = static_cast<unsigned int*>(window);
    request.width = width;
    request.height = height;
    snprintf(request.msaa_mode, sizeof(request.msaa_mode), "%s", msaa && *msaa ? msaa : "Off");
    request.core_profile = core_profile;
    request.debug_context = debug_profile;
    request.forward_compatible = forward_compatible;
    request.gl_version_major = gl_major;
    request.gl_version_minor = gl_minor;
    request.double_buffer = params ? params->double_buffer : true;
    request.software_renderer = software_renderer;
    request.vsync = vsync;
    if (params) request.window_setting = static_cast<unsigned>(params->extra_value);
    // The render window is always asked for 16 depth bits, whatever the window's setting.
    request.depth_bits = 16;
    request.color_bits = d->color_bits;

    // An index without a GPU falls back to the first: with one GPU present, index 3 puts 0 in the
    // request and picks GPU 0. The request is filled from the first lookup, before `gpu` is
    // replaced, so that it names the GPU really used. If there is none at index 0 either, one is
    // created.
    ksc::RendererGpu* gpu = r->renderer_gpu_get_by_index(gpu_index);
    request.gpu_index = gpu ? gpu_index : 0;
    if (!gpu) gpu = r->renderer_gpu_get_by_index(0);
    if (!gpu) gpu = r->renderer_gpu_create();

    // A `shared` window that has no render window yet gives null here, the same as passing no
    // window to share with.
    ksc::RenderWindow* share = shared ? shared->get_render_window() : nullptr;
    // The chain stops at the first step that does not return 1, and its order counts: the render
    // window is initialised, then bound, before the renderer starts and the GPU is initialised on
    // it. On failure the render window is undone here because d->render_window is not set yet, so
    // cleanup would not find it. The renderer stays in place for cleanup or another try.
    if (r->render_window_initialize(rw, &request, share) != 1 || r->render_window_bind(rw, true) != 1 ||
        r->start() != 1 || r->renderer_gpu_initialize(gpu, rw) != 1) {
        r->render_window_cleanup(rw);
        r->render_window_kill(rw);
        return 0;
    }
    r->renderer_gpu_set_current(gpu);

    d->thread.set(thread);
    d->native_window = window;
    d->native_display = display;
    d->render_window = rw;
    d->renderer_gpu = gpu;
    ksc::set_render_window_name(rw, d->name);

    // This window's own scene lists, which update_scene_data fills. Until they exist, adding and
    // removing nodes returns 0 and the cache lookups return null.
    d->scene_data = new SceneData;
    d->scene_data->set_view_mode(true);
    d->timer.reset();
    return 1;
}

int Window3D::init_osx(const ksc::Thread&, void*) {
    return 0;
}

// A null or empty name selects the core's OpenGL renderer. A name that yields no renderer is not
// replaced by that one; the result tells whether the window holds a renderer at the end.
int Window3D::init_renderer(const char* name, bool new_instance) {
    ksc::Kernel* kernel = ksc::Kernel::get();
    if (name && *name) {
        ksc::Plugin* plugin = kernel->load_plugin(name, new_instance, true);
        // A plug-in of another kind stays loaded but is not the window's renderer.
        if (plugin && plugin->get_type() == ksc::PLUGIN_TYPE_RENDERER)
            _data->renderer = static_cast<ksc::Renderer*>(plugin);
    } else {
        _data->renderer = static_cast<ksc::Renderer*>(kernel->load_core_opengl_renderer_plugin(new_instance));
    }
    return _data->renderer ? 1 : 0;
}

// terminate and get_id need the plug-in still loaded, so unloading comes after both. The pointer
// is cleared because the object must not be used once unloaded. Having no renderer counts as
// success.
int Window3D::cleanup_renderer() {
    if (ksc::Renderer* r = _data->renderer) {
        r->terminate();
        ksc::Kernel::get()->unload_plugin(r->get_id());
    }
    _data->renderer = nullptr;
    return 1;
}

// The order matters: the tripods and the scene data take the renderer for their own clean-up, the
// GPU clean-up takes the render window, and so the renderer is stopped and unloaded after them
// all. What is freed is set to null, so a second call finds nothing left to free. Run
// cleanup_scripts before this, as it needs the scene data and the Lua and Python hosts dropped
// here.
int Window3D::cleanup() {
    Window3DInternalData* d = _data;
    ksc::Renderer* r = d->renderer;
    if (d->tripod_camera) {
        d->tripod_camera->cleanup(r);
        delete d->tripod_camera;
        d->tripod_camera = nullptr;
    }
    if (d->tripod_object) {
        d->tripod_object->cleanup(r);
        delete d->tripod_object;
        d->tripod_object = nullptr;
    }
    if (d->scene_data) {
        d->scene_data->cleanup(r, d->id);
        delete d->scene_data;
        d->scene_data = nullptr;
    }
    if (r && d->renderer_gpu) {
        r->renderer_gpu_cleanup(d->renderer_gpu, d->render_window);
        r->renderer_gpu_kill(d->renderer_gpu);
        d->renderer_gpu = nullptr;
    }
    if (r && d->render_window) {
        r->render_window_cleanup(d->render_window);
        r->render_window_kill(d->render_window);
        d->render_window = nullptr;
    }
    if (r) {
        r->stop();
        cleanup_renderer();
    }
    d->ctx_current = false;
    d->lua = d->python27 = d->python37 = nullptr;
    d->native_display = nullptr;
    d->native_window = nullptr;
    return 1;
}

// Has to run before cleanup, while the scene data and the hosts are still set. Scripts whose
// language has no host in this window are passed over, and the result is still 1; 0 means there is
// no scene data to walk.
int Window3D::cleanup_scripts() {
    SceneData* sd = _data->scene_data;
    if (!sd) return 0;
    for (unsigned i = 0; i < sd->get_num_script_nodes(); ++i) {
        SceneNodeScript* node = sd->get_script_by_index(i);
        // The list holds the whole scene; other windows' scripts may be running on their threads.
        if (!node || node->get_owner_win3d_id() != _data->id) continue;
        KmodScript* host = nullptr;
        switch (node->get_language()) {
        case SCRIPT_LANGUAGE_LUA:
            host = _data->lua;
            break;
        case SCRIPT_LANGUAGE_PYTHON_2:
            host = _data->python27;
            break;
        case SCRIPT_LANGUAGE_PYTHON_3:
            host = _data->python37;
            break;
        default:
            break; // Wren scripts are left to their host
        }
        if (host) host->cleanup_script(node->get_script());
    }
    return 1;
}

// The render window gets its new size first, so that the reset which follows already finds it.
// With a Vulkan renderer, or with none, storing the size is all that happens.
int Window3D::update_size(int width, int height) {
    Window3DInternalData* d = _data;
    if (!d->render_window) return 0;
    d->render_window->update_size(width, height);
    const int api_vulkan = 5;
    if (d->renderer && d->renderer->get_api_type() != api_vulkan) {
        d->renderer->render_window_reset(d->renderer_gpu, d->render_window);
        d->renderer->wait_for_gpu(d->renderer_gpu);
    }
    return 1;
}

int Window3D::get_width() const {
    return _data->render_window ? _data->render_window->get_width() : 0;
}
int Window3D::get_height() const {
    return _data->render_window ? _data->render_window->get_height() : 0;
}
int Window3D::set_position(int, int) {
    return 0;
}
int Window3D::get_position(int*, int*) {
    return 0;
}
int Window3D::get_screen_size(int*, int*) {
    return 0;
}
bool Window3D::get_core_profile_state() const {
    return _data->core_profile;
}

void Window3D::set_bgcolor(float r, float g, float b, float a) {
    _data->bgcolor = ksc::vec4(r, g, b, a);
}
ksc::vec4 Window3D::get_bgcolor() const {
    return _data->bgcolor;
}

// ---- Context and frame ----

int Window3D::set_vsync(bool on) {
    if (!_data->render_window || !_data->renderer) return 0;
    return _data->renderer->render_window_vsync(_data->render_window, on);
}

// ctx_current remembers this window's last successful bind, while bound_render_window tells which
// window is bound now, and both must agree to skip the work. If A and then B are bound, A still
// has its flag set, but the bound window is B, so A is bound again. A failed bind leaves the flag
// as it was.
int Window3D::apply_ctx(bool make_current) {
    Window3DInternalData* d = _data;
    // Windows rendered by one thread take turns: the context is bound again once another was.
    if (make_current && d->ctx_current && ksc::bound_render_window() == d->render_window) return 1;
    if (!d->render_window || !d->renderer) return 0;
    int result = d->renderer->render_window_bind(d->render_window, make_current);
    if (result == 1) d->ctx_current = make_current;
    return result;
}

int Window3D::update_ctx() {
    return 0;
}

int Window3D::render_frame_begin() {
    if (!_data->renderer) return 0;
    return _data->renderer->render_frame_begin(_data->renderer_gpu, _data->render_window);
}

int Window3D::render_frame_end() {
    if (!_data->renderer) return 0;
    return _data->renderer->render_frame_end(_data->renderer_gpu, _data->render_window);
}

int Window3D::display_framebuffer() {
    if (!_data->renderer) return 0;
    return _data->renderer->render_window_display_framebuffer(_data->renderer_gpu, _data->render_window);
}

// ---- Timing ----

void Window3D::update_elapsed_time(float dt) {
    // Each call counts as one frame and `dt` is its length in seconds, so it has to be called
    // exactly once a frame for the rates to be right.
    Window3DInternalData* d = _data;
    d->elapsed += dt;
    d->rate_time += dt;
    d->dt = dt;
    d->frames += 1;
    d->rate_frames += 1;
    // With frames of 0.3 seconds the fourth brings rate_time to about 1.2: fps_cur becomes 4 and
    // the next period starts from 0. The average takes all frames over all time, 4 / 1.2, cut to
    // 3. As long as no `dt` is negative, elapsed is at least 1 here, so the division is never by
    // zero.
    if (d->rate_time >= 1.0) {
        // The excess over the second is dropped, not carried into the next period.
        d->fps_cur = d->rate_frames;
        d->rate_time = 0.0;
        d->rate_frames = 0;
        d->fps_avg = static_cast<int>(static_cast<double>(d->frames) / d->elapsed);
    }
}

double Window3D::get_elapsed_time() const {
    return _data->elapsed;
}
float Window3D::get_dt() const {
    return _data->dt;
}
unsigned long long Window3D::get_frames_counter() const {
    return _data->frames;
}
int Window3D::get_fps_cur() const {
    return _data->fps_cur;
}
int Window3D::get_fps_avg() const {
    return _data->fps_avg;
}
void Window3D::timer_reset() {
    _data->timer.reset();
}
// Counts from the last timer_reset. A 32-bit unsigned holds about 71 minutes of microseconds, so
// this suits short spans; get_elapsed_time is a double and covers long ones.
unsigned Window3D::timer_get_microseconds() {
    return _data->timer.getMicroseconds();
}
float Window3D::timer_get_milliseconds() {
    return static_cast<float>(_data->timer.getMicroseconds()) * 0.001f;
}

float Window3D::timer_get_milliseconds_cpu() {
    return static_cast<float>(_data->timer.getMicrosecondsCPU()) * 0.001f;
}

// ---- Scene view and node caches ----

SceneData* Window3D::get_scene_data() const {
    return _data->scene_data;
}

// Equal versions count as success without copying, so a call for an unchanged scene costs little.
// The script lists are optimised after a fresh copy and on this window's lists, not on the source.
int Window3D::update_scene_data(SceneData* source) {
    SceneData* view = _data->scene_data;
    if (!view || !source) return 0;
    if (view->get_data_version() == source->get_data_version()) return 1;
    if (!source->copy_all_lists(view)) return 0;
    view->optimize_script_lists();
    return 1;
}

// The owner is set before the node enters the list, because cleanup_scripts goes by it to pick out
// this window's scripts.
int Window3D::add_scene_node(SceneNode* node) {
    if (!node || !_data->scene_data) return 0;
    node->set_owner_win3d_id(_data->id);
    return _data->scene_data->add_node(node);
}

int Window3D::remove_scene_node(SceneNode* node) {
    if (!node || !_data->scene_data) return 0;
    return _data->scene_data->remove_node(node);
}

int Window3D::add_KSC_node(ksc::Node* node) {
    if (!node || !_data->scene_data) return 0;
    return _data->scene_data->add_KSC_node(node);
}

int Window3D::remove_KSC_node(ksc::Node* node) {
    if (!node || !_data->scene_data) return 0;
    return _data->scene_data->remove_KSC_node(node);
}

// Searches this window's own lists and not the shared scene, so the answer is as recent as the
// last update_scene_data.
ksc::Node* Window3D::fetch_KSC_node_from_cache(int id) {
    return _data->scene_data ? _data->scene_data->get_KSC_node(id) : nullptr;
}

SceneNode* Window3D::fetch_scene_node_from_cache(int id) {
    return _data->scene_data ? _data->scene_data->get_node(id) : nullptr;
}

SceneNode* Window3D::fetch_scene_node_from_cache(const char* name) {
    return _data->scene_data && name ? _data->scene_data->get_node(name) : nullptr;
}

// Each entry of the included list becomes one fetch method: the node found by id goes through
// node_if_type with the entry's type constant. A new entry also needs its method declared in the
// class.
#define KSL_WINDOW3D_FETCH(name, type, derived)                                                              \
    ksc::Node* Window3D::fetch_KSC_##name(int id) {                                                          \
        return node_if_type(fetch_KSC_node_from_cache(id), ksc::type, derived);                              \
    }
#include "ksl_window3d_fetch.inc"
#undef KSL_WINDOW3D_FETCH

// ---- Axis tripods ----

namespace {

// `field` is a reference to the pointer in the window's data, so the first call stores the new
// visualizer there, and later calls return the same one. init takes the renderer, so the window's
// renderer has to exist by then. cleanup frees the visualizer and clears the pointer.
template <typename Visualizer> Visualizer* made_visualizer(Visualizer*& field, ksc::Renderer* r) {
    if (!field) {
        field = new Visualizer;
        field->init(r);
    }
    return field;
}

} // namespace

void Window3D::render_tripod_camera(ksc::Camera* camera, int x, int y, int width, int height) {
    made_visualizer(_data->tripod_camera, _data->renderer)
        ->render(_data->renderer, camera, x, y, width, height);
}

// Makes the visualizer if there is none yet, so a scale set before the first render is kept.
void Window3D::tripod_camera_set_scale(float scale) {
    made_visualizer(_data->tripod_camera, _data->renderer)->set_scale(scale);
}

void Window3D::render_tripod_object(ksc::Object* object) {
    made_visualizer(_data->tripod_object, _data->renderer)->render(_data->renderer, object);
}

void Window3D::tripod_object_set_scale(float scale) {
    made_visualizer(_data->tripod_object, _data->renderer)->set_scale(scale);
}

// ---- Keyboard ----

int Window3D::keyboard_update_key_buffer() {
    return _data->keyboard.update_key_buffer();
}
int Window3D::keyboard_clear_key_buffer() {
    return _data->keyboard.clear_key_buffer();
}
void Window3D::keyboard_frame_begin() {
    _data->keyboard.frame_begin();
}

int Window3D::keyboard_set_virtual_key_state(int virtual_key, char state) {
    return _data->keyboard.set_virtual_key_state(virtual_key, state);
}

int Window3D::keyboard_set_key_state(ksc::KeyCode key, char state) {
    return _data->keyboard.set_key_state(key, state);
}

bool Window3D::keyboard_is_virtual_key_down(int virtual_key) {
    return _data->keyboard.is_virtual_key_down(virtual_key);
}

// `key` is a ksc::KeyCode passed as an int, not a virtual key; keyboard_convert_vk_to_kc turns the
// one into the other.
bool Window3D::keyboard_is_key_down(int key) {
    return _data->keyboard.is_key_down(static_cast<ksc::KeyCode>(key));
}

bool Window3D::keyboard_is_key_down_raw(int virtual_key) {
    return _data->keyboard.is_key_down_raw(static_cast<unsigned>(virtual_key));
}

int Window3D::keyboard_convert_vk_to_kc(unsigned virtual_key) {
    return _data->keyboard.convert_vk_to_kc(virtual_key);
}
int Window3D::keyboard_convert_kc_to_vk(unsigned key_code) {
    return _data->keyboard.convert_kc_to_vk(key_code);
}

// Syphon is a macOS facility: its queries answer 0 here, and just the render target id is stored
// and given back.
unsigned Window3D::syphon_get_texture_name() {
    return 0;
}
int Window3D::syphon_get_texture_width() {
    return 0;
}
int Window3D::syphon_get_texture_height() {
    return 0;
}
int Window3D::syphon_blit_render_target_color_buffer() {
    return 0;
}
void Window3D::syphon_set_render_target(int rt_id) {
    _data->syphon_render_target = rt_id;
}
int Window3D::syphon_get_render_target() const {
    return _data->syphon_render_target;
}

// ---- Per-frame script state ----

void Window3D::set_init_pending(bool state) {
    _data->init_pending = state;
}
bool Window3D::get_init_pending() const {
    return _data->init_pending;
}
// Answers true once for each new epoch, because the value is remembered: from the initial 0, calls
// with 0, 3, 3 and 4 give false, true, false and true. Any different value counts, not just a
// greater one. A caller that gets true has to act on it, as the next call no longer reports it.
bool Window3D::nodes_killed_since(uint64_t kill_epoch) {
    if (_data->kill_epoch_seen == kill_epoch) return false;
    _data->kill_epoch_seen = kill_epoch;
    return true;
}
bool Window3D::get_frame_scripts_enabled() const {
    return _data->frame_scripts;
}
bool Window3D::get_frame2_scripts_enabled() const {
    return _data->frame2_scripts;
}
void Window3D::set_timer_due(bool state) {
    _data->timer_due = state;
}
bool Window3D::get_timer_due() const {
    return _data->timer_due;
}
void Window3D::set_master_lua_state(void* state) {
    _data->master_lua_state = state;
}
void* Window3D::get_master_lua_state() const {
    return _data->master_lua_state;
}

void Window3D::set_focus(bool state) {
    _data->focus = state;
}
bool Window3D::get_focus() const {
    return _data->focus;
}
void Window3D::set_mouse_control(bool state) {
    _data->mouse_control = state;
}
bool Window3D::get_mouse_control() const {
    return _data->mouse_control;
}
void Window3D::set_mouse_cursor_mode(int mode) {
    _data->mouse_cursor_mode = mode;
}
int Window3D::get_mouse_cursor_mode() const {
    return _data->mouse_cursor_mode;
}

// A null caption keeps the earlier one, so the percentage can move on alone. Captions are cut to
// 255 characters, and `percent` is stored as given, without a range check.
void Window3D::set_progress_bar(float percent, const char* caption) {
    _data->progress_percent = percent;
    if (caption) snprintf(_data->progress_caption, sizeof(_data->progress_caption), "%s", caption);
}

float Window3D::get_progress_bar_percent() const {
    return _data->progress_percent;
}
const char* Window3D::get_progress_bar_caption() const {
    return _data->progress_caption;
}

// The request and the acknowledgement are separate flags: setting one does not clear the other, so
// the threads using them have to reset both.
void Window3D::set_drop_ctx_request(bool state) {
    _data->drop_ctx_request = state;
}
bool Window3D::get_drop_ctx_request() const {
    return _data->drop_ctx_request;
}
void Window3D::set_drop_ctx_ack(bool state) {
    _data->drop_ctx_ack = state;
}
bool Window3D::get_drop_ctx_ack() const {
    return _data->drop_ctx_ack;
}

// Both records must be updated together. left_button holds the latest state, so a press and
// release between two frames leave it false, while frame_buttons has been told of both changes and
// can still show the press.
void Window3D::set_mouse_left_button(bool down) {
    _data->left_button = down;
    _data->frame_buttons.change(0, down);
}
void Window3D::set_mouse_right_button(bool down) {
    _data->right_button = down;
    _data->frame_buttons.change(1, down);
}
bool Window3D::get_mouse_left_button() const {
    return _data->left_button;
}
bool Window3D::get_mouse_right_button() const {
    return _data->right_button;
}
bool Window3D::get_frame_mouse_left_button() const {
    return _data->frame_buttons.is_down(0);
}
bool Window3D::get_frame_mouse_right_button() const {
    return _data->frame_buttons.is_down(1);
}
void Window3D::mouse_buttons_frame_begin() {
    _data->frame_buttons.frame_begin();
}

namespace {

// Going through uint32_t keeps a negative `b` from spreading its sign over `a`: (1, -1) gives
// 0x00000001FFFFFFFF, where widening -1 directly would set all the upper bits.
uint64_t pair_word(int a, int b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}
// The cast back to int restores the sign, so upper bits of 0xFFFFFFFF read as -1.
int pair_first(uint64_t word) {
    return static_cast<int>(static_cast<uint32_t>(word >> 32));
}
int pair_second(uint64_t word) {
    return static_cast<int>(static_cast<uint32_t>(word));
}

} // namespace

void Window3D::set_mouse_position(int x, int y) {
    _data->mouse_position = pair_word(x, y);
}

int Window3D::get_mouse_x() const {
    return pair_first(_data->mouse_position);
}
int Window3D::get_mouse_y() const {
    return pair_second(_data->mouse_position);
}

void Window3D::set_mouse_delta(int dx, int dy) {
    _data->mouse_delta = pair_word(dx, dy);
}

int Window3D::get_mouse_dx() const {
    return pair_first(_data->mouse_delta);
}
int Window3D::get_mouse_dy() const {
    return pair_second(_data->mouse_delta);
}
// Replaces the steps not yet taken, whereas add_mouse_wheel_delta adds to them.
void Window3D::set_mouse_wheel_delta(int delta) {
    _data->wheel_delta = delta;
}
// Events between two frames add up: 1, 1 and -1 leave 1. The addition is one atomic step, so none
// is lost when the render thread takes the count at the same moment.
void Window3D::add_mouse_wheel_delta(int delta) {
    _data->wheel_delta.fetch_add(delta);
}
// Reads and zeroes in one step; with a separate load and store, a step added between the two would
// be wiped out.
int Window3D::take_mouse_wheel_delta() {
    return _data->wheel_delta.exchange(0);
}
int Window3D::get_mouse_wheel_delta() const {
    return _data->wheel_delta;
}
// Moves the waiting steps into the frame's value, which then stays the same for the whole frame
// while new events gather in wheel_delta. With nothing waiting the value is left alone, so
// mouse_wheel_frame_end has to clear it after each frame, or the old steps would be seen again in
// the next.
void Window3D::mouse_wheel_frame_begin() {
    if (int wheel = take_mouse_wheel_delta()) _data->frame_wheel_delta = wheel;
}
void Window3D::mouse_wheel_frame_end() {
    _data->frame_wheel_delta = 0;
}
int Window3D::get_frame_mouse_wheel_delta() const {
    return _data->frame_wheel_delta;
}
void Window3D::set_mouse_flags(unsigned int flags) {
    _data->mouse_flags = flags;
}
unsigned int Window3D::get_mouse_flags() const {
    return _data->mouse_flags;
}
void Window3D::set_resized_state(bool state) {
    _data->resized = state;
}
bool Window3D::get_resized_state() const {
    return _data->resized;
}

// The window borrows its script hosts and neither creates nor deletes them. cleanup_scripts can
// clean a script only while the host for its language is set here.
void Window3D::set_lua_module(KmodScript* host) {
    _data->lua = host;
}
void Window3D::set_wren_module(KmodScript* host) {
    _data->wren = host;
}
void Window3D::set_python27_module(KmodScript* host) {
    _data->python27 = host;
}
void Window3D::set_python37_module(KmodScript* host) {
    _data->python37 = host;
}
KmodScript* Window3D::get_lua_module() const {
    return _data->lua;
}
KmodScript* Window3D::get_wren_module() const {
    return _data->wren;
}
KmodScript* Window3D::get_python27_module() const {
    return _data->python27;
}
KmodScript* Window3D::get_python37_module() const {
    return _data->python37;
}

int Window3D::post_signal(int value) {
    return _data->signals.post(value);
}
int Window3D::peek_signal() {
    return _data->signals.peek();
}
// Removes the oldest signal, so a posted value is received once, while peek_signal leaves it
// waiting. 0 means that none was waiting.
int Window3D::get_signal() {
    return _data->signals.take();
}

} // namespace ksl
