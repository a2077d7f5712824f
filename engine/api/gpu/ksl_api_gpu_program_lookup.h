// What the GPU-program and GPU-buffer calls share: a program of a window with the window's renderer,
// and the stage words.
#pragma once

namespace ksc {
class GpuProgram;
class Renderer;
} // namespace ksc

namespace ksl {

class Window3D;

namespace api {

struct ProgramRef {
    Window3D* window = nullptr;
    ksc::Renderer* renderer = nullptr;
    ksc::GpuProgram* program = nullptr;
};

// The GPU program of that id in the window (window id 0: the only window, else the calling
// thread's); false without engine core, window or program.
bool find_program(int window_id, int program_id, ProgramRef* ref);

// "vertex", "pixel", "geometry", "tess_control", "tess_eval", "compute", "mesh", "task" (exact);
// any other word, null included, is the vertex stage.
int stage_from_word(const char* stage_word);

} // namespace api
} // namespace ksl
