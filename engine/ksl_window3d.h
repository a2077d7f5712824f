// The engine's record of one rendering window: identity, the thread that renders it, its native
// handles, input state, per-frame script flags, script hosts and signal queue. The renderer side
// (renderer, GPU record, render window, scene data) is filled by the window's initialisation.
#pragma once

#include "ksc_thread.h"

namespace ksc {
class Renderer;
class RendererGpu;
class RenderWindow;
}

namespace ksl {

class KmodScript;

class Window3D {
public:
    Window3D();
    // Detaches the script hosts; the renderer side is released only by cleanup.
    virtual ~Window3D();
    Window3D(const Window3D&) = delete;
    Window3D& operator=(const Window3D&) = delete;

    int getid() const;
    // Null is ignored; at most 127 characters are kept.
    void set_name(const char* name);
    const char* get_name() const;
    void set_layer_id(int id);
    int get_layer_id() const;
    void set_color_bits(int bits);
    void set_depth_bits(int bits);
    int get_color_bits() const;
    int get_depth_bits() const;

    // Set by the engine core at creation: a worker window only shares another window's context.
    void set_worker_state(bool worker);
    bool is_worker() const;

    // The rendering thread and the host's handles; `window` points at the host's native window id.
    void set_native_handles(const ksc::Thread& thread, void* display, void* window);
    const ksc::Thread& get_thread() const;
    void* get_native_display() const;
    void* get_native_window() const;

    ksc::Renderer* get_renderer() const;
    ksc::RendererGpu* get_renderer_gpu() const;
    ksc::RenderWindow* get_render_window() const;

    // Releases what the window holds and detaches its Lua and Python hosts; 1.
    int cleanup();
    // Records the new size in the render window; 0 without one.
    int update_size(int width, int height);

    // The context hand-over: the engine core sets the request, the rendering thread answers with
    // the acknowledgement once it has released the context.
    void set_drop_ctx_request(bool state);
    bool get_drop_ctx_request() const;
    void set_drop_ctx_ack(bool state);
    bool get_drop_ctx_ack() const;

    // Input fed by the host through the engine core.
    void set_mouse_left_button(bool down);
    void set_mouse_right_button(bool down);
    bool get_mouse_left_button() const;
    bool get_mouse_right_button() const;
    void set_mouse_position(int x, int y);
    int get_mouse_x() const;
    int get_mouse_y() const;
    void set_mouse_delta(int dx, int dy);
    int get_mouse_dx() const;
    int get_mouse_dy() const;
    void set_mouse_wheel_delta(int delta);
    int get_mouse_wheel_delta() const;
    void set_mouse_flags(unsigned int flags);
    unsigned int get_mouse_flags() const;

    void set_resized_state(bool state);
    bool get_resized_state() const;

    // Script hosts, not owned.
    void set_lua_module(KmodScript* host);
    void set_wren_module(KmodScript* host);
    void set_python27_module(KmodScript* host);
    void set_python37_module(KmodScript* host);
    KmodScript* get_lua_module() const;
    KmodScript* get_wren_module() const;
    KmodScript* get_python27_module() const;
    KmodScript* get_python37_module() const;

    // First in, first out; 0 cannot be posted, so 0 means an empty queue. Any thread may post or
    // take: the queue has a lock.
    int post_signal(int value);
    int peek_signal();
    int get_signal();

    struct Window3DInternalData;

private:
    Window3DInternalData* _data;
};

} // namespace ksl
