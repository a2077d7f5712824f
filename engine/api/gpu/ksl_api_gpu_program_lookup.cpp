/*
 * Resolves what script calls pass in: find_program turns a window id and a program id into engine
 * objects, and stage_from_word turns a stage word into its number by scanning a constant table.
 * Neither keeps state between calls.
 */
#include "api/gpu/ksl_api_gpu_program_lookup.h"

#include "api/ksl_api_frame.h"

#include "ksl_window3d.h"

#include "gpu/ksc_gpu_program.h"

#include <cstring>

namespace ksl {
namespace api {

bool find_program(int window_id, int program_id, ProgramRef* ref) {
    Window3D* window = api::window(window_id);
    ksc::Node* node = find_gpu_program_in(window, program_id);
    if (!node) return false;
    // ref is written only once the program is found, so on false it keeps what it held.
    ref->window = window;
    ref->renderer = window->get_renderer();
    ref->program = static_cast<ksc::GpuProgram*>(node);
    return true;
}

namespace {

struct StageWord {
    const char* word;
    int stage;
};

const StageWord kStageWords[] = {{"vertex", 0},    {"pixel", 1},   {"geometry", 2}, {"tess_control", 3},
                                 {"tess_eval", 4}, {"compute", 5}, {"mesh", 6},     {"task", 7}};

} // namespace

int stage_from_word(const char* stage_word) {
    if (stage_word)
        for (const StageWord& w : kStageWords)
            if (strcmp(stage_word, w.word) == 0) return w.stage;
    return 0;
}

} // namespace api
} // namespace ksl
