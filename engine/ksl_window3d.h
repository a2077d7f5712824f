// The engine's record of one rendering window: identity, the thread that renders it, its native
// handles, input state, per-frame script flags, script hosts and signal queue. The renderer side
// (renderer, GPU record, render window, scene data) is filled by the window's initialisation.
#pragma once

#include "ksl_window3d_params.h"

#include "base/ksc_keyboard.h"
#include "base/ksc_vec.h"
#include "base/ksc_thread.h"

#include <cstdint>

namespace ksc {
class Camera;
class Node;
class Object;
class Renderer;
class RendererGpu;
class RenderWindow;
} // namespace ksc

namespace ksl {

class KmodScript;
class SceneData;
class SceneNode;
class SceneNodeWindow;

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
    // Links this window and its scene node: the window takes the node's name and layer, then the
    // node takes the window's id. Null is ignored.
    void bind_scene_node(SceneNodeWindow* node);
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

    // ---- Initialisation: loads the renderer, makes the render window (GL context) on the native
    // window, picks a GPU and leaves the context current on the calling thread. 1 or 0. ----
    int init(const ksc::Thread& thread, void* display, void* window, int width, int height, const char* msaa,
             Window3D* shared, int gl_major, int gl_minor, bool core_profile, bool debug_profile,
             bool software_renderer);
    int init_v2(const char* renderer_name, const ksc::Thread& thread, void* display, void* window, int width,
                int height, const char* msaa, Window3D* shared, int gl_major, int gl_minor, bool core_profile,
                bool debug_profile, bool software_renderer, bool unused_flag, unsigned gpu_index,
                create_window3d_params* params);
    int init_v3(const char* renderer_name, const ksc::Thread& thread, void* display, void* window, int width,
                int height, const char* msaa, Window3D* shared, int gl_major, int gl_minor, bool core_profile,
                bool debug_profile, bool forward_compatible, bool software_renderer, bool vsync,
                unsigned gpu_index, create_window3d_params* params);
    int init_osx(const ksc::Thread& thread, void* view); // not supported: 0
    // Empty or null name: a new instance of the built-in OpenGL renderer. 1 when there is one.
    int init_renderer(const char* name, bool new_instance);
    int cleanup_renderer();

    // Releases what the window holds and detaches its Lua and Python hosts; 1.
    int cleanup();
    // Each script node's script is cleaned up by the host of its language (not Wren).
    int cleanup_scripts();
    // Records the new size in the render window and resets it; 0 without one.
    int update_size(int width, int height);
    int get_width() const;
    int get_height() const;
    int set_position(int x, int y);
    int get_position(int* x, int* y);
    int get_screen_size(int* width, int* height);

    bool get_core_profile_state() const;
    void set_bgcolor(float r, float g, float b, float a);
    ksc::vec4 get_bgcolor() const;

    // ---- Context and frame ----
    int set_vsync(bool on);
    int apply_ctx(bool make_current);
    int update_ctx();
    int render_frame_begin();
    int render_frame_end();
    int display_framebuffer();

    // ---- Timing ----
    // The elapsed time is summed in a double: a step of a frame is never lost on a long run.
    void update_elapsed_time(float dt);
    double get_elapsed_time() const;
    float get_dt() const;
    unsigned long long get_frames_counter() const;
    int get_fps_cur() const;
    int get_fps_avg() const;
    void timer_reset();
    unsigned timer_get_microseconds();
    float timer_get_milliseconds();
    float timer_get_milliseconds_cpu();

    // ---- Scene view and node caches: 0 or null without scene data ----
    SceneData* get_scene_data() const;
    int update_scene_data(SceneData* source);
    int add_scene_node(SceneNode* node);
    int remove_scene_node(SceneNode* node);
    int add_KSC_node(ksc::Node* node);
    int remove_KSC_node(ksc::Node* node);
    ksc::Node* fetch_KSC_node_from_cache(int id);
    SceneNode* fetch_scene_node_from_cache(int id);
    SceneNode* fetch_scene_node_from_cache(const char* name);
#define KSL_WINDOW3D_FETCH(name, type, derived) ksc::Node* fetch_KSC_##name(int id);
#include "ksl_window3d_fetch.inc"
#undef KSL_WINDOW3D_FETCH

    // ---- Axis tripods, made on first use ----
    void render_tripod_camera(ksc::Camera* camera, int x, int y, int width, int height);
    void tripod_camera_set_scale(float scale);
    void render_tripod_object(ksc::Object* object);
    void tripod_object_set_scale(float scale);

    // ---- Keyboard ----
    int keyboard_update_key_buffer();
    int keyboard_clear_key_buffer();
    // A frame begins: keys pressed since the last one read down during it (ksc::Keyboard::frame_begin).
    void keyboard_frame_begin();
    int keyboard_set_virtual_key_state(int virtual_key, char state);
    int keyboard_set_key_state(ksc::KeyCode key, char state);
    bool keyboard_is_virtual_key_down(int virtual_key);
    bool keyboard_is_key_down(int key);
    bool keyboard_is_key_down_raw(int virtual_key);
    int keyboard_convert_vk_to_kc(unsigned virtual_key);
    int keyboard_convert_kc_to_vk(unsigned key_code);

    // ---- Texture sharing: no target is ever set here, so each gives 0 ----
    unsigned syphon_get_texture_name();
    int syphon_get_texture_width();
    int syphon_get_texture_height();
    int syphon_blit_render_target_color_buffer();
    // The render target chosen for sharing, by id (0: none); kept as an id so a killed target is
    // never reached through it.
    void syphon_set_render_target(int rt_id);
    int syphon_get_render_target() const;

    // ---- Per-frame script state read by the frame driver ----
    void set_init_pending(bool state);
    bool get_init_pending() const;
    // Whether nodes were killed since the window last asked (`kill_epoch`: node_kill_epoch()).
    bool nodes_killed_since(uint64_t kill_epoch);
    bool get_frame_scripts_enabled() const;
    bool get_frame2_scripts_enabled() const;
    void set_timer_due(bool state);
    bool get_timer_due() const;
    void set_master_lua_state(void* state);
    void* get_master_lua_state() const;

    // ---- Host-fed state read through the facade and the scripting API ----
    void set_focus(bool state);
    bool get_focus() const;
    void set_mouse_control(bool state);
    bool get_mouse_control() const;
    void set_mouse_cursor_mode(int mode);
    int get_mouse_cursor_mode() const;
    void set_progress_bar(float percent, const char* caption);
    float get_progress_bar_percent() const;
    const char* get_progress_bar_caption() const;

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
    // The buttons as the scripts read them in this frame: down, or pressed since the last frame began
    // (a click whose press and release both came between two frames still shows for one frame).
    bool get_frame_mouse_left_button() const;
    bool get_frame_mouse_right_button() const;
    // At the start of each frame, on the thread that renders the window.
    void mouse_buttons_frame_begin();
    void set_mouse_position(int x, int y);
    int get_mouse_x() const;
    int get_mouse_y() const;
    void set_mouse_delta(int dx, int dy);
    int get_mouse_dx() const;
    int get_mouse_dy() const;
    void set_mouse_wheel_delta(int delta);
    int get_mouse_wheel_delta() const;
    // Wheel steps add up until a frame takes them (and leaves 0).
    void add_mouse_wheel_delta(int delta);
    int take_mouse_wheel_delta();
    // The steps this window's scripts read during its current frame: taken when the frame begins and
    // cleared when it ends, on the thread that renders the window; other windows' frames leave it.
    void mouse_wheel_frame_begin();
    void mouse_wheel_frame_end();
    int get_frame_mouse_wheel_delta() const;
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
