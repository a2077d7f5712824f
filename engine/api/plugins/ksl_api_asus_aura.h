// The board and graphics-card lighting family: light controllers, their LEDs, modes and colours
// through the optional "AsusAuraSdk" plug-in, which every call acquires. No file name is registered
// for it by the player, so the family stays inert unless a host registers or loads one.
#pragma once

#include "api/ksl_api_frame.h"
#include "api/common/ksl_api_plugins.h"

// The counts: 0 when the plug-in is absent or count is null (count untouched), else 1 with the count.
KSL_API_C int ksl_asus_aura_get_num_mb_light_ctrl(unsigned* count);
KSL_API_C int ksl_asus_aura_get_mb_light_ctrl_num_leds(unsigned controller, unsigned* count);
KSL_API_C int ksl_asus_aura_get_num_gpu_light_ctrl(unsigned* count);
KSL_API_C int ksl_asus_aura_get_gpu_light_ctrl_num_leds(unsigned controller, unsigned* count);
// 0 when the plug-in is absent, else 1 whatever the device does.
KSL_API_C int ksl_asus_aura_set_mb_mode(unsigned controller, int mode);
KSL_API_C int ksl_asus_aura_set_gpu_mode(unsigned controller, int mode);
// rgb: red, green and blue in its first three bytes. 0 also for a null rgb.
KSL_API_C int ksl_asus_aura_set_mb_led_color(unsigned controller, unsigned led, unsigned char* rgb);
KSL_API_C int ksl_asus_aura_set_gpu_led_color(unsigned controller, unsigned led, unsigned char* rgb);

namespace ksl::api {

// The Lua colour setters: each component keeps the low 8 bits of the integer given.
int asus_aura_set_mb_led_color(unsigned controller, unsigned led, int r, int g, int b);
int asus_aura_set_gpu_led_color(unsigned controller, unsigned led, int r, int g, int b);

} // namespace ksl::api
