// The player's object for one loaded demo: it starts and stops the engine core, loads the scene,
// builds one window record and X window per window node, binds each record to an engine window and
// hands each frame to the engine. All engine calls go through the player's facade.
#pragma once

#include "kestrun_window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ksc {
class Renderer;
class RenderWindow;
class RendererGpu;
} // namespace ksc

// The player's fixed keys of binary scenes (printable texts of 101 and 115 characters).
extern const char KSLAPP_SCENE_KEY_1[];
extern const char KSLAPP_SCENE_KEY_2[];
constexpr unsigned KSLAPP_SCENE_KEY_1_LENGTH = 101;
constexpr unsigned KSLAPP_SCENE_KEY_2_LENGTH = 115;

// The two built-in scenes: a grey window titled "##null_scene" and a red one titled
// "ERROR detected". Each fits 1023 characters.
const char* kslapp_null_scene_text();
const char* kslapp_error_scene_text();

// The host of the window records it builds: their render threads call back into it.
class KSLAPP_Demo : public KSLAPP_WindowHost {
public:
    KSLAPP_Demo();
    virtual ~KSLAPP_Demo();
    KSLAPP_Demo(const KSLAPP_Demo&) = delete;
    KSLAPP_Demo& operator=(const KSLAPP_Demo&) = delete;

    virtual bool initialize();
    virtual bool terminate();
    virtual bool start();
    virtual bool stop();
    bool init_window3d(KSLAPP_Window* window) override;
    bool kill_window3d(KSLAPP_Window* window) override;
    virtual bool load_reserved(void* unused);
    virtual bool import_binary_scene_file(const char* path);
    virtual bool import_binary_scene_buffer(unsigned char* data, unsigned size);
    virtual bool load_xml_scene_file(const char* path);
    virtual bool load_error_scene(int flag, int major, int minor, int patch, int build);
    virtual bool load_xml_scene_from_memory(const char* text, unsigned length);
    virtual bool build_windows();
    virtual bool start_render_thread(KSLAPP_Window* window);
    virtual bool compile_scene_window(KSLAPP_Window* window);
    bool render_frame(KSLAPP_Window* window, bool swap, bool errors, float frame_time) override;

    const char* get_name() const { return name.c_str(); }
    bool get_state_flag() const { return state_flag; }
    bool is_server_window_running() const { return false; }
    void log_gl_limit(KSLAPP_Window* window, const char* capability);
    // Sets stop of every record, last to first; the record count.
    int request_stop_all_windows();
    bool request_window_resize(KSLAPP_Window* window, int width, int height);
    bool set_window_position(KSLAPP_Window* window, int x, int y);
    bool forward_mouse_down(KSLAPP_Window* window, int button, int x, int y, unsigned flags);
    bool forward_mouse_up(KSLAPP_Window* window, int button, int x, int y, unsigned flags);
    bool forward_mouse_move(KSLAPP_Window* window, int x, int y, unsigned flags);
    bool forward_mouse_move_with_delta(KSLAPP_Window* window, int x, int y, unsigned flags, int dx, int dy);
    bool forward_mouse_wheel(KSLAPP_Window* window, int x, int y, int delta, unsigned flags);
    bool forward_joystick_button(KSLAPP_Window* window, int a, int b, int c);
    bool forward_joystick_move(KSLAPP_Window* window, int a, float x, float y);
    bool forward_joystick_zmove(KSLAPP_Window* window, int a, float z);
    bool signal_equals_100();
    bool signal_equals_101();
    bool post_signal(int value);

    // Owned records, in creation order.
    std::vector<KSLAPP_Window*> windows;
    bool initialized = false;
    bool started = false;
    bool state_flag = false;
    bool timer_armed = false;
    ksc::Renderer* own_renderer = nullptr;
    ksc::RenderWindow* own_render_window = nullptr;
    ksc::RendererGpu* own_renderer_gpu = nullptr;
    void* error_command_list = nullptr;
    std::string name = "kestrun::demo";
    uint32_t id = 0;
};

int reserved_query_1(int a, int b);
int reserved_query_2(int a, int b);
