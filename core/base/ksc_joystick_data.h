// One joystick as the host reports it: the engine keeps these for scripts; no device is opened here.
#pragma once

namespace ksc {

struct joystick_data {
    static constexpr int NUM_BUTTONS = 32;

    int status = 0;
    int buttons[NUM_BUTTONS] = {};
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

} // namespace ksc
