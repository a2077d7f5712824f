// The options a host gives an engine window at its creation, beside the creation call's own arguments.
#pragma once

namespace ksl {

// Window-creation options the host passes through unchanged; the window keeps no pointer into it.
struct create_window3d_params {
    char* vk_instance_layers = nullptr; // names separated by blanks
    char* vk_instance_extensions = nullptr;
    char* vk_device_layers = nullptr;
    char* vk_device_extensions = nullptr;
    bool double_buffer = true;
    char* renderer_options = nullptr;
    int extra_value = 0;
};

} // namespace ksl
