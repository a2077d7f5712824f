/*
 * Passes lighting calls to the plug-in, with a parallel set of functions for the mb and gpu
 * controllers. Each exported call acquires the plug-in first and tests its pointer argument
 * afterwards, so even a call refused for a null pointer may load it. Colours arrive as three bytes
 * and are packed into a vector; the integer setters at the end reduce their components to bytes
 * and go through the same exported functions.
 */
#include "api/plugins/ksl_api_asus_aura.h"

#include "api/common/ksl_api_plugin_calls.h"

#include "api/plugins/iface/ksc_asus_aura_plugin.h"

namespace {

ksc::AsusAuraSdkPlugin* acquire() {
    return ksl::api::plugin_as<ksc::AsusAuraSdkPlugin>(ksl_asus_aura_get_plugin());
}

// Reads three bytes without a null test, so callers test rgb first.
ksc::vec3u8 colour_of(const unsigned char* rgb) {
    return ksc::vec3u8(rgb[0], rgb[1], rgb[2]);
}

// Wraps instead of clamping: 256 gives 0, 300 gives 44 and -1 gives 255.
unsigned char low_byte(int value) {
    return static_cast<unsigned char>(value & 0xFF);
}

} // namespace

int ksl_asus_aura_get_num_mb_light_ctrl(unsigned* count) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin || !count) return 0;
    *count = plugin->get_num_mb_light_ctrl();
    return 1;
}

int ksl_asus_aura_get_mb_light_ctrl_num_leds(unsigned controller, unsigned* count) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin || !count) return 0;
    *count = plugin->get_mb_light_ctrl_num_leds(controller);
    return 1;
}

// The mode and controller go on as given, and the result 1 only says that the plug-in was called.
int ksl_asus_aura_set_mb_mode(unsigned controller, int mode) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin) return 0;
    plugin->set_mb_mode(controller, mode);
    return 1;
}

int ksl_asus_aura_set_mb_led_color(unsigned controller, unsigned led, unsigned char* rgb) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin || !rgb) return 0;
    plugin->set_mb_led_color(controller, led, colour_of(rgb));
    return 1;
}

int ksl_asus_aura_get_num_gpu_light_ctrl(unsigned* count) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin || !count) return 0;
    *count = plugin->get_num_gpu_light_ctrl();
    return 1;
}

int ksl_asus_aura_get_gpu_light_ctrl_num_leds(unsigned controller, unsigned* count) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin || !count) return 0;
    *count = plugin->get_gpu_light_ctrl_num_leds(controller);
    return 1;
}

int ksl_asus_aura_set_gpu_mode(unsigned controller, int mode) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin) return 0;
    plugin->set_gpu_mode(controller, mode);
    return 1;
}

int ksl_asus_aura_set_gpu_led_color(unsigned controller, unsigned led, unsigned char* rgb) {
    ksc::AsusAuraSdkPlugin* plugin = acquire();
    if (!plugin || !rgb) return 0;
    plugin->set_gpu_led_color(controller, led, colour_of(rgb));
    return 1;
}

namespace ksl::api {

// The local array is never null, so 0 from here means that the plug-in is absent.
int asus_aura_set_mb_led_color(unsigned controller, unsigned led, int r, int g, int b) {
    unsigned char rgb[3] = {low_byte(r), low_byte(g), low_byte(b)};
    return ksl_asus_aura_set_mb_led_color(controller, led, rgb);
}

int asus_aura_set_gpu_led_color(unsigned controller, unsigned led, int r, int g, int b) {
    unsigned char rgb[3] = {low_byte(r), low_byte(g), low_byte(b)};
    return ksl_asus_aura_set_gpu_led_color(controller, led, rgb);
}

} // namespace ksl::api
