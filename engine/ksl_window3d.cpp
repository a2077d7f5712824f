#include "ksl_window3d.h"

#include "ksl_globals.h"
#include "ksl_signal_queue.h"

#include "ksc_renderer.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace ksl {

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

    bool left_button = false;
    bool right_button = false;
    int mouse_x = 0, mouse_y = 0;
    int mouse_dx = 0, mouse_dy = 0;
    int wheel_delta = 0;
    unsigned int mouse_flags = 0;
    bool resized = false;

    KmodScript* lua = nullptr;
    KmodScript* wren = nullptr;
    KmodScript* python27 = nullptr;
    KmodScript* python37 = nullptr;

    SignalQueue signals;
};

Window3D::Window3D() : _data(new Window3DInternalData) {
    snprintf(_data->name, sizeof(_data->name), "window3d_%d", _data->id);
}

Window3D::~Window3D() {
    _data->lua = _data->wren = _data->python27 = _data->python37 = nullptr;
    delete _data;
}

int Window3D::getid() const { return _data->id; }

void Window3D::set_name(const char* name) {
    if (!name) return;
    memset(_data->name, 0, sizeof(_data->name));
    snprintf(_data->name, sizeof(_data->name), "%s", name);
}

const char* Window3D::get_name() const { return _data->name; }
void Window3D::set_layer_id(int id) { _data->layer_id = id; }
int Window3D::get_layer_id() const { return _data->layer_id; }
void Window3D::set_color_bits(int bits) { _data->color_bits = bits; }
void Window3D::set_depth_bits(int bits) { _data->depth_bits = bits; }
int Window3D::get_color_bits() const { return _data->color_bits; }
int Window3D::get_depth_bits() const { return _data->depth_bits; }
void Window3D::set_worker_state(bool worker) { _data->worker = worker; }
bool Window3D::is_worker() const { return _data->worker; }

void Window3D::set_native_handles(const ksc::Thread& thread, void* display, void* window) {
    _data->thread.set(thread);
    _data->native_display = display;
    _data->native_window = window;
}

const ksc::Thread& Window3D::get_thread() const { return _data->thread; }
void* Window3D::get_native_display() const { return _data->native_display; }
void* Window3D::get_native_window() const { return _data->native_window; }
ksc::Renderer* Window3D::get_renderer() const { return _data->renderer; }
ksc::RendererGpu* Window3D::get_renderer_gpu() const { return _data->renderer_gpu; }
ksc::RenderWindow* Window3D::get_render_window() const { return _data->render_window; }

int Window3D::cleanup() {
    _data->lua = _data->python27 = _data->python37 = nullptr;
    _data->native_display = nullptr;
    _data->native_window = nullptr;
    return 1;
}

int Window3D::update_size(int width, int height) {
    if (!_data->render_window) return 0;
    _data->render_window->update_size(width, height);
    return 1;
}

void Window3D::set_drop_ctx_request(bool state) { _data->drop_ctx_request = state; }
bool Window3D::get_drop_ctx_request() const { return _data->drop_ctx_request; }
void Window3D::set_drop_ctx_ack(bool state) { _data->drop_ctx_ack = state; }
bool Window3D::get_drop_ctx_ack() const { return _data->drop_ctx_ack; }

void Window3D::set_mouse_left_button(bool down) { _data->left_button = down; }
void Window3D::set_mouse_right_button(bool down) { _data->right_button = down; }
bool Window3D::get_mouse_left_button() const { return _data->left_button; }
bool Window3D::get_mouse_right_button() const { return _data->right_button; }

void Window3D::set_mouse_position(int x, int y) {
    _data->mouse_x = x;
    _data->mouse_y = y;
}

int Window3D::get_mouse_x() const { return _data->mouse_x; }
int Window3D::get_mouse_y() const { return _data->mouse_y; }

void Window3D::set_mouse_delta(int dx, int dy) {
    _data->mouse_dx = dx;
    _data->mouse_dy = dy;
}

int Window3D::get_mouse_dx() const { return _data->mouse_dx; }
int Window3D::get_mouse_dy() const { return _data->mouse_dy; }
void Window3D::set_mouse_wheel_delta(int delta) { _data->wheel_delta = delta; }
int Window3D::get_mouse_wheel_delta() const { return _data->wheel_delta; }
void Window3D::set_mouse_flags(unsigned int flags) { _data->mouse_flags = flags; }
unsigned int Window3D::get_mouse_flags() const { return _data->mouse_flags; }
void Window3D::set_resized_state(bool state) { _data->resized = state; }
bool Window3D::get_resized_state() const { return _data->resized; }

void Window3D::set_lua_module(KmodScript* host) { _data->lua = host; }
void Window3D::set_wren_module(KmodScript* host) { _data->wren = host; }
void Window3D::set_python27_module(KmodScript* host) { _data->python27 = host; }
void Window3D::set_python37_module(KmodScript* host) { _data->python37 = host; }
KmodScript* Window3D::get_lua_module() const { return _data->lua; }
KmodScript* Window3D::get_wren_module() const { return _data->wren; }
KmodScript* Window3D::get_python27_module() const { return _data->python27; }
KmodScript* Window3D::get_python37_module() const { return _data->python37; }

int Window3D::post_signal(int value) { return _data->signals.post(value); }
int Window3D::peek_signal() { return _data->signals.peek(); }
int Window3D::get_signal() { return _data->signals.take(); }

} // namespace ksl
