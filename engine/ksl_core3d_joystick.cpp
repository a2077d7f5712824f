// Joysticks: the host feeds their state, scripts read it. No device is opened here.
#include "ksl_core3d_data.h"

namespace ksl {

namespace {

// Stores joystick state in a fixed array in the core's data and hands it back to readers. The
// event methods and the status setter reach their entry through this lookup, which gives null for
// an index outside 0 to MAX_JOYSTICKS - 1, so such input is dropped.
ksc::joystick_data* slot(Core3DData* data, int joystick) {
    if (joystick < 0 || joystick >= Core3D::MAX_JOYSTICKS) return nullptr;
    return &data->joysticks[joystick];
}

} // namespace

int Core3D::event_joystick_button_state(int, int joystick, int button, int state) {
    ksc::joystick_data* js = slot(_data, joystick);
    // An unknown joystick or button changes nothing, and the event still returns 1.
    if (js && button >= 0 && button < ksc::joystick_data::NUM_BUTTONS) js->buttons[button] = state;
    return 1;
}

int Core3D::event_joystick_move(int, int joystick, float x, float y) {
    if (ksc::joystick_data* js = slot(_data, joystick)) {
        js->x = x;
        js->y = y;
    }
    return 1;
}

int Core3D::event_joystick_zmove(int, int joystick, float z) {
    if (ksc::joystick_data* js = slot(_data, joystick)) js->z = z;
    return 1;
}

void Core3D::joystick_set_initialized_state(int joystick, int state) {
    if (ksc::joystick_data* js = slot(_data, joystick)) js->status = state;
}

void Core3D::joystick_set_num_devices(int count) {
    _data->num_joysticks = count;
}
int Core3D::joystick_get_num_devices() const {
    return _data->num_joysticks;
}

const ksc::joystick_data* Core3D::get_joystick_data(int joystick) const {
    // Index 1 gives the second entry and any other value, even -1 or 5, the first, so the result
    // is never null.
    return &_data->joysticks[joystick == 1 ? 1 : 0];
}

int Core3D::joystick_initialize() {
    return 0;
}
int Core3D::joystick_terminate() {
    return 1;
}

} // namespace ksl
