// The player's record of one demo window, and what runs on the thread that renders it: the render
// set-up, the render thread body, the frame step with its statistics and benchmark end, and the end
// of rendering. The thread reaches the demo only through the host the demo hands to the record.
#pragma once

#include "base/ksc_timer.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>
#include <string>

typedef struct _XDisplay Display;

namespace ksc {
class Renderer;
class RenderWindow;
class RendererGpu;
} // namespace ksc

struct KSLAPP_Window;

// What the rendering of a window asks of the demo that owns it: the demo sets itself as the host of
// each record it builds, so the render thread never looks for the current demo.
class KSLAPP_WindowHost {
public:
    virtual bool init_window3d(KSLAPP_Window* window) = 0;
    virtual bool kill_window3d(KSLAPP_Window* window) = 0;
    virtual bool render_frame(KSLAPP_Window* window, bool swap, bool errors, float frame_time) = 0;

protected:
    ~KSLAPP_WindowHost() = default;
};

// Private client message a render thread sends to its own window when a script asks for a new scene.
constexpr long KSLAPP_NEW_SCENE_MESSAGE = 2047;

// Fields keep the order and defaults of the player's window table. Flags handed between the main
// thread and the render thread are atomics: what a thread wrote before it set a flag is seen by the
// thread that reads the flag set.
struct KSLAPP_Window {
    KSLAPP_Window();
    ~KSLAPP_Window() = default;
    KSLAPP_Window(const KSLAPP_Window&) = delete;
    KSLAPP_Window& operator=(const KSLAPP_Window&) = delete;

    // A null text leaves the field as it is.
    void set_name(const char* text);
    void set_shared_window_name(const char* text);
    void set_title(const char* text);
    const char* get_name() const { return name.c_str(); }
    const char* get_shared_window_name() const { return shared_window_name.c_str(); }
    const char* get_title() const { return title.c_str(); }

    int32_t width = 800;
    int32_t height = 600;
    int32_t render_width = 800;
    int32_t render_height = 600;
    int32_t color_bits = 32;
    int32_t depth_bits = 24;
    bool vsync = true;
    int32_t vk_present_mode = 0;
    int32_t style = 1;
    uint32_t gpu_index = 0;
    std::string vulkan_instance_layers;
    std::string vulkan_instance_extensions;
    std::string vulkan_device_layers;
    std::string vulkan_device_extensions;
    std::string renderer_options;
    std::atomic<bool> in_frame{false};
    // A size the X events hand to the render thread, in one word (kslapp_pack_size); 0 while none
    // waits.
    std::atomic<uint64_t> resize_pending{0};
    // The last size asked for, on the main thread.
    int32_t pending_width = 0;
    int32_t pending_height = 0;
    int32_t position_x = 0;
    int32_t position_y = 0;
    // A set-up that failed sets init_failed before init_done.
    std::atomic<bool> init_done{false};
    std::atomic<bool> init_failed{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> compile_done{false};
    std::atomic<bool> render_ready{false};
    int64_t frame_count = 0;
    int32_t frames_this_second = 0;
    float avg_fps = 0.0f;
    uint32_t scene_window_index = 0;
    // Set and cleared by the render thread under `engine_window_lock` (kslapp_on_engine_window).
    int32_t window3d_id = 0;
    mutable std::mutex engine_window_lock;
    std::string name;
    ksc::RenderWindow* render_window = nullptr;
    ksc::Renderer* renderer = nullptr;
    ksc::RendererGpu* renderer_gpu = nullptr;
    int32_t shared_window3d_id = 0;
    std::string shared_window_name;
    std::string renderer_model;
    std::string last_error;
    std::string renderer_plugin_file;
    std::string renderer_type;
    std::string title = "Kestrun demo";
    int32_t gl_version_major = 2;
    int32_t gl_version_minor = 1;
    bool gl_core_profile = false;
    bool gl_debug_profile = false;
    bool gl_forward_compatible = false;
    bool double_buffer = true;
    bool sw_renderer = false;
    bool fullscreen = false;
    // Frame times and the elapsed time come from the timer's 64-bit reading: right at any length of
    // run. `next_stats_us` is the reading of the last statistics (at set-up: 1 ms ahead).
    ksc::Timer timer;
    double elapsed_time = 0.0;
    uint64_t last_frame_us = 0;
    uint64_t next_stats_us = 0;
    bool update_title_bar = true;
    char title_bar_text[256] = {0};
    char title_base[128] = {0};
    char msaa[128] = {0};
    std::atomic<bool> closed{false};
    // Another client destroyed the X window: nothing is drawn into it or read from it any more.
    std::atomic<bool> x_window_gone{false};
    // The X window has the keyboard focus, as the event thread saw it; the engine window made for the
    // record takes it.
    std::atomic<bool> x_focus{false};
    // The end screenshot is taken once: at a benchmark's end or when the window ends otherwise.
    bool end_screenshot_saved = false;
    // The window's score line is logged once a run, however many ends it reaches in one frame.
    bool score_logged = false;
    std::atomic<bool> stop{false};
    volatile bool exit_requested = false;
    bool errors = false;
    std::atomic<bool> render_end{false};
    bool display_wait_screen = false;
    bool wait_screen_stop = false;
    bool wait_screen_joined = false;
    int32_t render_timer_interval = -1;
    Display* x_display = nullptr;
    unsigned long x_window = 0;
    pthread_t render_thread{};
    pthread_t wait_screen_thread{};
    unsigned long uri_list_atom = 0;
    int32_t xdnd_version = 0;
    unsigned long xdnd_source = 0;
    unsigned long xdnd_type = 0;
    // The thread that made the record (the main thread).
    pthread_t creator_thread{};
    // Set once a render thread was created for the record: only such a thread can be waited for
    // and joined.
    bool render_thread_started = false;
    // Rendered by the main loop on the main thread: its node asked for no render thread.
    bool main_thread = false;
    // The last size the X events gave for the window; a resize is forwarded only when it differs.
    int32_t last_event_width = 0;
    int32_t last_event_height = 0;
    // The demo that owns the record; null for a record no demo built.
    KSLAPP_WindowHost* host = nullptr;
};

// A window size as one word, so the render thread never takes the width of one size with the height
// of another: bit 63 marks a size (0 is none), bits 32 to 62 hold the width, bits 0 to 31 the height.
// Sizes outside 0 .. 2^31 - 1 are held to it.
uint64_t kslapp_pack_size(int32_t width, int32_t height);
void kslapp_unpack_size(uint64_t packed, int32_t* width, int32_t* height);

// X windows another program destroyed, as the X error handler (kestrun_x11.h) or their DestroyNotify
// told; the render threads ask here. Noting answers true when the window was not noted yet.
bool is_lost_x_window(unsigned long x_window);
bool note_lost_x_window(unsigned long x_window);
void forget_lost_x_window(unsigned long x_window);
// The record's X window is lost: noted once, with a log line; nothing is drawn into it any more.
void mark_window_lost(KSLAPP_Window* record);

// First words of the title of a window whose scene or frames failed.
constexpr const char* KSLAPP_ERRORS_TITLE_PREFIX = "*** ERRORS detected ***";

void compose_title_base(KSLAPP_Window* window);
// The render set-up, on the thread that will render the window.
bool init_render_window(KSLAPP_Window* window);
// The frame clock and counts from zero, as the render set-up leaves them.
void start_frame_clock(KSLAPP_Window* window);
// Body of a window's render thread; the argument is the record.
void* render_thread_main(void* window);
// One frame of the window, with statistics and the benchmark end; every caller passes swap = true.
bool Benchmark_Score(KSLAPP_Window* window, bool swap);
// The end of rendering of a window; answers 0.
int RenderThread(KSLAPP_Window* window);
// Nothing in the player calls it; in threaded mode it asks the render thread to end.
void exit_render_thread(KSLAPP_Window* window, bool quit);
// Writes a title to the window's WM_NAME as exactly 255 bytes of 8-bit STRING data (the text, cut to
// fit, and zeros), and beside it to _NET_WM_NAME as UTF-8 (whole characters), and flushes.
void write_window_title_property(Display* display, unsigned long x_window, const char* text);
// The end-of-benchmark screenshot, when asked for.
void save_end_screenshot(KSLAPP_Window* window);

// Runs `op`(window3d_id) while the render thread can neither make nor end the record's engine window:
// how the event thread hands the engine window an event (an id of 0 while it has none).
template <typename Op> void kslapp_on_engine_window(const KSLAPP_Window* w, Op op) {
    std::lock_guard<std::mutex> hold(w->engine_window_lock);
    op(w->window3d_id);
}
