// Script kinds shared by the scene nodes, the script hosts and the engine core.
#pragma once

namespace ksl {

// When a script runs. No mode has the value 6.
enum SCRIPT_RUN_MODE : int {
    SCRIPT_RUN_MODE_ZOMBIE = 1, // only when asked
    SCRIPT_RUN_MODE_INIT = 2,
    SCRIPT_RUN_MODE_FRAME = 3,
    SCRIPT_RUN_MODE_FRAME2 = 4,
    SCRIPT_RUN_MODE_SIZE = 5,
    SCRIPT_RUN_MODE_TERMINATE = 7,
    SCRIPT_RUN_MODE_DRAG_N_DROP = 8,
    SCRIPT_RUN_MODE_TIMER = 9,
};

enum SCRIPT_LANGUAGE : int {
    SCRIPT_LANGUAGE_LUA = 1,
    SCRIPT_LANGUAGE_PYTHON_2 = 2,
    SCRIPT_LANGUAGE_PYTHON_3 = 3,
    SCRIPT_LANGUAGE_WREN = 4,
};

class Script;

} // namespace ksl
