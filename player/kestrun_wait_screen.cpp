#include "kestrun_wait_screen.h"

#include "ksl_app_engine.h"

#include "gpu/ksc_font_data.h"
#include "kernel/ksc_kernel.h"
#include "gpu/ksc_renderer.h"
#include "base/ksc_thread.h"
#include "base/ksc_x_connection.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int BAR_HEIGHT = 20;
constexpr unsigned CAPTION_SIZE = 1024;

// The renderer, its window and the connection the thread owns for the time it draws.
struct WaitScreenGl {
    ksc::Renderer* renderer = nullptr;
    ksc::RenderWindow* window = nullptr;
    Display* display = nullptr;
};

// `initialized`: the renderer was initialised and must be terminated after its window is gone.
void release(WaitScreenGl& gl, bool initialized) {
    if (gl.window) {
        gl.renderer->render_window_cleanup(gl.window);
        gl.renderer->render_window_kill(gl.window);
    }
    if (initialized) gl.renderer->terminate();
    ksc::Kernel::get()->unload_plugin(gl.renderer->get_id());
    // The render window has let go of its context: the connection can close.
    if (gl.display) ksc::x_close_display(gl.display);
}

bool open_gl(WaitScreenGl& gl, KSLAPP_WaitScreen& screen) {
    gl.renderer = static_cast<ksc::Renderer*>(ksc::Kernel::get()->load_core_opengl_renderer_plugin(true));
    if (!gl.renderer) return false;
    gl.window = gl.renderer->render_window_create();
    gl.display = ksc::x_open_display(nullptr);
    ksc::RenderWindowData request;
    // 24 depth bits: the renderer then asks for an 8-bit stencil buffer, as the demo window does.
    request.depth_bits = 24;
    request.native_display = gl.display;
    request.native_window = &screen.x_window;
    request.width = screen.width;
    request.height = screen.height;
    snprintf(request.msaa_mode, sizeof(request.msaa_mode), "%.63s", screen.msaa.c_str());
    if (!gl.window || !gl.display || !gl.renderer->render_window_initialize(gl.window, &request, nullptr)) {
        release(gl, false);
        return false;
    }
    gl.renderer->render_window_bind(gl.window, true);
    gl.renderer->initialize();
    gl.renderer->render_window_vsync(gl.window, screen.vsync);
    return true;
}

void draw_picture(WaitScreenGl& gl, KSLAPP_WaitScreen& screen, ksc::FontData& font, char* caption) {
    ksl::AppEngine app;
    ksc::Renderer* r = gl.renderer;
    const int w = screen.width, h = screen.height;
    r->render_window_bind(gl.window, true);
    r->set_viewport(nullptr, 0, 0, w, h);
    r->clear_color_buffer(0.0f, 0.0f, 0.0f, 1.0f);

    const KSLAPP_WaitScreenBar bar = wait_screen_bar(
        w, h, app.core3d_get_window3d_progress_bar_percent_by_index(screen.scene_window_index));
    r->set_scissor_state(true);
    r->set_scissor(nullptr, bar.x, bar.y, bar.width, bar.height);
    r->set_viewport(nullptr, bar.x, bar.y, bar.width, bar.height);
    r->clear_color_buffer(1.0f, 0.0f, 0.0f, 1.0f);
    r->set_scissor_state(false);
    r->set_viewport(nullptr, 0, 0, w, h);

    // The window node always has a caption buffer: an empty one means the engine gave none.
    const char* text = app.core3d_get_window3d_progress_bar_caption_by_index(screen.scene_window_index);
    if (text && *text)
        snprintf(caption, CAPTION_SIZE, "%.255s", text);
    else
        snprintf(caption, CAPTION_SIZE, "%s - loading and initializing in progress...", screen.title.c_str());
    r->font_bitmap_linux_render(&font, 10, 20, 1.0f, 1.0f, 0.0f, 1.0f, caption,
                                static_cast<unsigned>(strlen(caption)));
    r->render_window_display_framebuffer(nullptr, gl.window);
}

} // namespace

KSLAPP_WaitScreenBar wait_screen_bar(int width, int height, float percent) {
    const int bar_width = static_cast<int>(static_cast<float>(width) * percent / 100.0f);
    return {0, height / 2 - BAR_HEIGHT / 2, bar_width, BAR_HEIGHT};
}

int start_wait_screen_thread(KSLAPP_WaitScreen* screen) {
    if (!screen) return -1;
    // Cleared here, not in the thread: a stop asked before the thread runs must not be lost.
    screen->stop = false;
    screen->joined = false;
    const int result = ksc::thread_start(&screen->thread, wait_screen_thread_main, screen);
    screen->started = result == 0;
    return result;
}

int join_wait_screen_thread(KSLAPP_WaitScreen* screen) {
    if (!screen) return -1;
    screen->stop = true;
    int result = 0;
    if (screen->started) result = pthread_join(screen->thread, nullptr);
    screen->started = false;
    screen->joined = true;
    return result;
}

void* wait_screen_thread_main(void* argument) {
    KSLAPP_WaitScreen& screen = *static_cast<KSLAPP_WaitScreen*>(argument);
    WaitScreenGl gl;
    if (!open_gl(gl, screen)) return nullptr;
    ksc::FontData font;
    font.viewport_width = screen.width;
    font.viewport_height = screen.height;
    char caption[CAPTION_SIZE] = {0};
    while (!screen.stop)
        draw_picture(gl, screen, font, caption);
    release(gl, true);
    return nullptr;
}
