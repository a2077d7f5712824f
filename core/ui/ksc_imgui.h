// The immediate-mode UI of the core library: one process-wide UI context, its fonts, the input
// handed over from the window thread, and the frame protocol. Callers name fonts by id and never see
// a UI library object; every call checks the UI library's preconditions itself, so a caller's mistake
// is refused instead of ending the process.
#pragma once

#include "base/ksc_keyboard.h"

#include <cstdint>
#include <string>

struct ImFont;

namespace ksc {

class Renderer;
class RenderWindow;
class WindowOwner;

// One registered UI font; the registry owns it. Record 0 is the UI library's built-in font.
struct imgui_font_s {
    int id = 0;
    ImFont* font = nullptr;        // built by the last atlas rebuild; null until then
    std::string path;              // file fonts: read at every rebuild; memory fonts: a name for lines
    unsigned char* data = nullptr; // memory fonts: a private copy
    uint32_t data_size = 0;
    float size = 0.0f;
    float glyph_offset_x = 0.0f;
    float glyph_offset_y = 0.0f;
};

// Registry look-ups (first record with the id) and registration of an atlas font.
imgui_font_s* _imgui_add_font(ImFont* font);
ImFont* _imgui_get_font(int id);
imgui_font_s* _get_imgui_font(int id);

namespace imgui {

// Context. init needs a renderer; the window goes to the renderer's UI set-up, and the UI serves it
// (with the thread that called init) until terminate: 1 for it, 0 for any other window. Every call
// from another window or thread is refused, as when the UI is not started, with one line per window.
int init(Renderer* renderer, RenderWindow* window);
// Only from the window the UI serves (or with none); under the lock the frames take.
void terminate(Renderer* renderer); // null leaves the renderer's UI objects alone
bool is_initialized();
// The window the UI serves, and the lock of its frames and its end.
WindowOwner& owner();
const char* get_version();

// Fonts: ids, 0 with a log line for one the atlas's builder cannot draw (or a refused registration).
// Files are read again at the next rebuild. `name` names a memory font in lines (null: its size).
int add_font_from_file(const char* path, float size);
int add_font_from_memory(const unsigned char* data, unsigned int data_size, float size,
                         const char* name = nullptr);
bool set_font_glyph_offset(int id, float x, float y);
void rebuild_all_fonts(Renderer* renderer);
int push_font(int id);
void pop_font();
int set_default_font(int id);
void reset_default_font();

// Input, from any thread.
void add_input_char(unsigned int c);
void set_key(KeyCode code, int state);

// Frames, on the thread that renders the UI.
void frame_begin(int width, int height, int mouse_x, int mouse_y, bool mouse_left, bool mouse_right,
                 float wheel, float dt);
void frame_end();
void frame_render(Renderer* renderer);

// The frame nesting level: frame_begin calls not matched by frame_end yet.
int frame_level();
// Closes a frame left open, whatever its level, as its outermost end would, for a caller that knows
// the frame is over (the next display frame began); nothing is drawn. The first in a context gets a
// log line. False when no frame was open.
bool frame_close_left_open();

// Diagnostics.
void show_metrics_window();
void show_stack_tool_window();
void frame_show_test_window();
// A built-in demonstration of two windows; dt moves its animated plots on.
void frame_demo(float dt);

} // namespace imgui
} // namespace ksc
