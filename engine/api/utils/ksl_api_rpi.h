// The Raspberry Pi calls of the scripting API: the board's GPIO header and one chain of RGB LED
// matrix panels, over the core's Raspberry Pi services (their backends decide what hardware is
// driven). Every GPIO call but the two pin conversions sets GPIO up in Broadcom numbering when
// nothing has; where the machine has no GPIO chip, or the driver cannot do what is asked, a GPIO
// call answers 0 and its readers write nothing.
#pragma once

#include "api/ksl_api_frame.h"

KSL_API_C int ksl_rpi_gpio_init(int mode);
// Model, revision and maker texts (at most 31 characters into 32 bytes) and the memory in MB, each
// where its pointer is not null; 1.
KSL_API_C int ksl_rpi_gpio_get_board_info(char* model, char* revision, char* maker, int* mem_mb);
KSL_API_C int ksl_rpi_gpio_set_pin_mode(int pin, int mode);
KSL_API_C int ksl_rpi_gpio_set_pull_up_down_control(int pin, int pud);
KSL_API_C int ksl_rpi_gpio_set_pin_mode_alt(int pin, int mode);
KSL_API_C int ksl_rpi_gpio_digital_write(int pin, int value);
KSL_API_C int ksl_rpi_gpio_digital_read(int pin, int* value);
KSL_API_C int ksl_rpi_gpio_analog_write(int pin, int value);
KSL_API_C int ksl_rpi_gpio_analog_read(int pin, int* value);
KSL_API_C int ksl_rpi_gpio_pwm_write(int pin, int value);
KSL_API_C int ksl_rpi_gpio_pwm_tone_write(int pin, int frequency);
KSL_API_C int ksl_rpi_gpio_digital_write_byte(int value);
KSL_API_C int ksl_rpi_gpio_set_gpio_clock(int pin, int frequency);
KSL_API_C int ksl_rpi_gpio_set_pmw_clock(int divisor);
KSL_API_C int ksl_rpi_gpio_set_pwm_range(unsigned range);
KSL_API_C int ksl_rpi_gpio_set_pwm_mode(int mode);
KSL_API_C int ksl_rpi_gpio_get_alt(int pin, int* mode);
KSL_API_C int ksl_rpi_gpio_set_pad_drive(int group, int value);
// The Broadcom number of a pin of the simplified or the physical numbering; a pin without one gets
// -1 written and answers 0. Neither needs GPIO set up.
KSL_API_C int ksl_rpi_gpio_wpi_pin_to_gpio(int pin, int* gpio);
KSL_API_C int ksl_rpi_gpio_phys_pin_to_gpio(int pin, int* gpio);

// 1 when a matrix is open, also when it was open already (its options are kept); 0 for rows other
// than 16 and 32, a chain below 1, or panels that cannot be driven. The first form opens with 11
// PWM bits and the "adafruit-hat" wiring.
KSL_API_C int ksl_rpi_rgbmatrix_init(int rows, int chain);
KSL_API_C int ksl_rpi_rgbmatrix_init_v2(int rows, int chain, int pwm_bits, const char* wiring);
KSL_API_C int ksl_rpi_rgbmatrix_terminate(); // 1, also when none is open
// Drawing answers 0 when no matrix is open. Float components are value x 255 truncated, negative 0,
// above 1.0 full.
KSL_API_C int ksl_rpi_rgbmatrix_fill_u8(unsigned char r, unsigned char g, unsigned char b);
KSL_API_C int ksl_rpi_rgbmatrix_fill_f32(float r, float g, float b);
KSL_API_C int ksl_rpi_rgbmatrix_set_pixel_u8(int x, int y, unsigned char r, unsigned char g, unsigned char b);
KSL_API_C int ksl_rpi_rgbmatrix_set_pixel_f32(int x, int y, float r, float g, float b);
// The getters write 0 when no matrix is open, each where its pointer is not null; 1.
KSL_API_C int ksl_rpi_rgbmatrix_get_num_pixels(int* width, int* height);
KSL_API_C int ksl_rpi_rgbmatrix_set_pwmbits(unsigned char bits); // the driver's answer; 0 when closed
KSL_API_C int ksl_rpi_rgbmatrix_get_pwmbits(unsigned char* bits);
KSL_API_C int ksl_rpi_rgbmatrix_set_luminance_correct(int on); // 0 when closed
KSL_API_C int ksl_rpi_rgbmatrix_get_luminance_correct(int* on);

namespace ksl {
namespace api {

// The two level readers as scripts see them: the value as a Lua number.
int rpi_gpio_digital_read_number(int pin, double* value);
int rpi_gpio_analog_read_number(int pin, double* value);

} // namespace api
} // namespace ksl
