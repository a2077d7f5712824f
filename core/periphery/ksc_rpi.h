// Raspberry Pi services: the VideoCore host interface, the GPIO header and one chain of RGB LED
// matrix panels. Free functions over process-wide state without locks: scripts on several threads
// must not drive the same hardware at once.
#pragma once

#include "periphery/ksc_rpi_backend.h"

namespace ksc {

namespace rpi {

void broadcom_hw_initialize(); // once; later calls do nothing
void broadcom_hw_terminate();

namespace gpio {

enum RPi_GPIO_PINS_MAPPING_MODE : int {
    RPi_GPIO_PINS_MAPPING_WIRINGPI = 0,
    RPi_GPIO_PINS_MAPPING_BCM = 1,
    RPi_GPIO_PINS_MAPPING_SYS = 2,
    RPi_GPIO_PINS_MAPPING_PHYS = 3,
};

// Passed unchanged to the driver.
enum RPi_GPIO_PIN_MODE : int {
    RPi_GPIO_PIN_MODE_INPUT = 0,
    RPi_GPIO_PIN_MODE_OUTPUT = 1,
    RPi_GPIO_PIN_MODE_PWM_OUTPUT = 2,
    RPi_GPIO_PIN_MODE_GPIO_CLOCK = 3,
    RPi_GPIO_PIN_MODE_SOFT_PWM_OUTPUT = 4,
    RPi_GPIO_PIN_MODE_SOFT_TONE_OUTPUT = 5,
    RPi_GPIO_PIN_MODE_PWM_TONE_OUTPUT = 6,
};

// Sets GPIO up once per process; later calls return true and change nothing. Every operation
// below except the two pin conversions sets up in Broadcom numbering first, so the first GPIO
// call fixes the numbering.
bool init(RPi_GPIO_PINS_MAPPING_MODE mode);
// Whether the board's GPIO driver answered the set-up (a machine without a GPIO chip does not);
// sets up in Broadcom numbering first when nothing has.
bool is_available();

const char* board_get_model();
const char* board_get_revision();
int board_get_mem_size(); // megabytes
const char* board_get_maker();

bool set_pin_mode(int pin, RPi_GPIO_PIN_MODE mode);
bool set_pull_up_down_control(int pin, int pull);
bool set_pin_mode_alt(int pin, int mode);
bool digital_write(int pin, int value);
int digital_read(int pin);
bool analog_write(int pin, int value);
int analog_read(int pin);
bool pwm_write(int pin, int value);
bool pwm_tone_write(int pin, int frequency);
bool digital_write_byte(int value);
bool set_gpio_clock(int pin, int frequency);
bool set_pmw_clock(int divisor);
bool set_pwm_range(unsigned int range);
bool set_pwm_mode(int mode);
int get_alt(int pin);
bool set_pad_drive(int group, int value);

// Broadcom GPIO number of an own pin number or a physical header pin; -1 for pins without one.
int wpi_pin_to_gpio(int pin);
int phys_pin_to_gpio(int pin);

// The hardware the operations drive; null restores the default (libgpiod where it is built). A new
// backend is a new board: GPIO is set up again by the next operation. The backend is not owned.
void set_backend(GpioBackend* backend);
GpioBackend* get_backend();

} // namespace gpio

namespace rgbmatrix {

// rows 16 or 32, chain at least 1. Opening while open changes nothing and answers true.
bool init(int rows, int chain);
// wiring: "adafruit-hat" (also for null or empty), "regular", anything else the driver's default.
bool init_v2(int rows, int chain, int pwm_bits, const char* wiring);
bool terminate(); // clears and closes; true

// Drawing on a closed matrix does nothing. Float components: value × 255 truncated (negative: 0),
// low 8 bits.
void fill_u8(unsigned char r, unsigned char g, unsigned char b);
void fill_f32(float r, float g, float b);
void set_pixel_u8(int x, int y, unsigned char r, unsigned char g, unsigned char b);
void set_pixel_f32(int x, int y, float r, float g, float b);
int get_num_pixels_width(); // 0 when closed
int get_num_pixels_height();
bool set_pwmbits(unsigned char bits); // false when closed or outside 1 to 11
int get_pwmbits();                    // 0 when closed
bool set_luminance_correct(bool on);  // false when closed
bool get_luminance_correct();

// The panels' driver; null: none (opening then fails). An open matrix is closed first. Not owned.
void set_backend(LedMatrixBackend* backend);

} // namespace rgbmatrix

} // namespace rpi

} // namespace ksc
