// Raspberry Pi calls of the scripting API: thin answers over ksc::rpi, which keeps all the state.
#include "api/utils/ksl_api_rpi.h"

#include "periphery/ksc_rpi.h"

#include <cstdio>

namespace gpio = ksc::rpi::gpio;
namespace matrix = ksc::rpi::rgbmatrix;

namespace {

// A setter's answer: 0 without a GPIO chip, else the driver's.
int done(bool ok) {
    return ok ? 1 : 0;
}

// The driver call arrives as a callable so that the availability test can come first: without a
// GPIO chip it is never run. The lambdas below capture by reference, which holds because the call
// is finished before this returns.
template <typename Call> int gpio_set(Call call) {
    if (!gpio::is_available()) return 0;
    return done(call());
}

// The answer tells whether a read took place, not what was read: a low pin stores 0 in `out` and
// still answers 1. When the answer is 0 the caller's variable keeps its old value.
template <typename Read> int gpio_read(int* out, Read read) {
    if (!out || !gpio::is_available()) return 0;
    *out = read();
    return 1;
}

// The number is stored even when it is negative, so the caller sees the -1 along with the answer
// 0. GPIO 0 is a real pin, hence the test for >= 0. There is no availability test, since a
// conversion needs no chip.
int pin_number(int gpio_number, int* out) {
    if (!out) return 0;
    *out = gpio_number;
    return gpio_number >= 0 ? 1 : 0;
}

// The limit of 32 is the buffer size the header asks of callers. snprintf ends the text within it,
// so a 40-character text is cut to 31 characters and the terminator. A null text is stored as an
// empty string, and a null `dest` skips that text alone.
void copy_text(char* dest, const char* text) {
    if (dest) snprintf(dest, 32, "%s", text ? text : "");
}

// The width doubles as the open flag: the core gives 0 while no matrix is open.
bool matrix_open() {
    return matrix::get_num_pixels_width() > 0;
}

// Reads through the int reader into a local first, so `value` is written only after a successful
// read. A high pin read as 1 becomes 1.0.
int as_number(int (*read)(int, int*), int pin, double* value) {
    int level = 0;
    if (!value || !read(pin, &level)) return 0;
    *value = level;
    return 1;
}

} // namespace

KSL_API_C int ksl_rpi_gpio_init(int mode) {
    // Setting up comes before the question: the answer is what is_available says once the mode has
    // been handed over.
    gpio::init(static_cast<gpio::RPi_GPIO_PINS_MAPPING_MODE>(mode));
    return done(gpio::is_available());
}

// Each output is optional by itself, so a caller after the memory size alone can pass null for the
// three texts. The answer is 1 whatever could be filled in.
KSL_API_C int ksl_rpi_gpio_get_board_info(char* model, char* revision, char* maker, int* mem_mb) {
    copy_text(model, gpio::board_get_model());
    copy_text(revision, gpio::board_get_revision());
    copy_text(maker, gpio::board_get_maker());
    if (mem_mb) *mem_mb = gpio::board_get_mem_size();
    return 1;
}

KSL_API_C int ksl_rpi_gpio_set_pin_mode(int pin, int mode) {
    return gpio_set([&] { return gpio::set_pin_mode(pin, static_cast<gpio::RPi_GPIO_PIN_MODE>(mode)); });
}

KSL_API_C int ksl_rpi_gpio_set_pull_up_down_control(int pin, int pud) {
    return gpio_set([&] { return gpio::set_pull_up_down_control(pin, pud); });
}

KSL_API_C int ksl_rpi_gpio_set_pin_mode_alt(int pin, int mode) {
    return gpio_set([&] { return gpio::set_pin_mode_alt(pin, mode); });
}

KSL_API_C int ksl_rpi_gpio_digital_write(int pin, int value) {
    return gpio_set([&] { return gpio::digital_write(pin, value); });
}

// `value` goes to gpio_read as the output pointer, so a null one is refused there before the
// driver is asked.
KSL_API_C int ksl_rpi_gpio_digital_read(int pin, int* value) {
    return gpio_read(value, [&] { return gpio::digital_read(pin); });
}

KSL_API_C int ksl_rpi_gpio_analog_write(int pin, int value) {
    return gpio_set([&] { return gpio::analog_write(pin, value); });
}

KSL_API_C int ksl_rpi_gpio_analog_read(int pin, int* value) {
    return gpio_read(value, [&] { return gpio::analog_read(pin); });
}

KSL_API_C int ksl_rpi_gpio_pwm_write(int pin, int value) {
    return gpio_set([&] { return gpio::pwm_write(pin, value); });
}

KSL_API_C int ksl_rpi_gpio_pwm_tone_write(int pin, int frequency) {
    return gpio_set([&] { return gpio::pwm_tone_write(pin, frequency); });
}

KSL_API_C int ksl_rpi_gpio_digital_write_byte(int value) {
    return gpio_set([&] { return gpio::digital_write_byte(value); });
}

KSL_API_C int ksl_rpi_gpio_set_gpio_clock(int pin, int frequency) {
    return gpio_set([&] { return gpio::set_gpio_clock(pin, frequency); });
}

KSL_API_C int ksl_rpi_gpio_set_pmw_clock(int divisor) {
    return gpio_set([&] { return gpio::set_pmw_clock(divisor); });
}

KSL_API_C int ksl_rpi_gpio_set_pwm_range(unsigned range) {
    return gpio_set([&] { return gpio::set_pwm_range(range); });
}

KSL_API_C int ksl_rpi_gpio_set_pwm_mode(int mode) {
    return gpio_set([&] { return gpio::set_pwm_mode(mode); });
}

KSL_API_C int ksl_rpi_gpio_get_alt(int pin, int* mode) {
    return gpio_read(mode, [&] { return gpio::get_alt(pin); });
}

KSL_API_C int ksl_rpi_gpio_set_pad_drive(int group, int value) {
    return gpio_set([&] { return gpio::set_pad_drive(group, value); });
}

// The core does the lookup, and pin_number turns its result into the stored number and the 0 or 1
// answer.
KSL_API_C int ksl_rpi_gpio_wpi_pin_to_gpio(int pin, int* gpio_number) {
    return pin_number(gpio::wpi_pin_to_gpio(pin), gpio_number);
}

KSL_API_C int ksl_rpi_gpio_phys_pin_to_gpio(int pin, int* gpio_number) {
    return pin_number(gpio::phys_pin_to_gpio(pin), gpio_number);
}

KSL_API_C int ksl_rpi_rgbmatrix_init(int rows, int chain) {
    return done(matrix::init_v2(rows, chain, 11, "adafruit-hat"));
}

KSL_API_C int ksl_rpi_rgbmatrix_init_v2(int rows, int chain, int pwm_bits, const char* wiring) {
    return done(matrix::init_v2(rows, chain, pwm_bits, wiring));
}

KSL_API_C int ksl_rpi_rgbmatrix_terminate() {
    return done(matrix::terminate());
}

KSL_API_C int ksl_rpi_rgbmatrix_fill_u8(unsigned char r, unsigned char g, unsigned char b) {
    // The draw call's own result is not used, so this test alone decides the answer; the other
    // drawing calls follow the same pattern.
    if (!matrix_open()) return 0;
    matrix::fill_u8(r, g, b);
    return 1;
}

KSL_API_C int ksl_rpi_rgbmatrix_fill_f32(float r, float g, float b) {
    if (!matrix_open()) return 0;
    matrix::fill_f32(r, g, b);
    return 1;
}

KSL_API_C int ksl_rpi_rgbmatrix_set_pixel_u8(int x, int y, unsigned char r, unsigned char g,
                                             unsigned char b) {
    // The answer depends only on a matrix being open. The coordinates go to the core as given, so
    // 1 does not tell whether the point lies on the panels.
    if (!matrix_open()) return 0;
    matrix::set_pixel_u8(x, y, r, g, b);
    return 1;
}

KSL_API_C int ksl_rpi_rgbmatrix_set_pixel_f32(int x, int y, float r, float g, float b) {
    if (!matrix_open()) return 0;
    matrix::set_pixel_f32(x, y, r, g, b);
    return 1;
}

// There is no matrix_open test here: a size of 0 is how the caller learns that nothing is open,
// while the answer stays 1.
KSL_API_C int ksl_rpi_rgbmatrix_get_num_pixels(int* width, int* height) {
    if (width) *width = matrix::get_num_pixels_width();
    if (height) *height = matrix::get_num_pixels_height();
    return 1;
}

KSL_API_C int ksl_rpi_rgbmatrix_set_pwmbits(unsigned char bits) {
    return done(matrix::set_pwmbits(bits));
}

KSL_API_C int ksl_rpi_rgbmatrix_get_pwmbits(unsigned char* bits) {
    // The core's number is narrowed to the same byte type that set_pwmbits takes.
    if (bits) *bits = static_cast<unsigned char>(matrix::get_pwmbits());
    return 1;
}

KSL_API_C int ksl_rpi_rgbmatrix_set_luminance_correct(int on) {
    // Any nonzero value switches the correction on, so 2 and -1 count the same as 1.
    return done(matrix::set_luminance_correct(on != 0));
}

KSL_API_C int ksl_rpi_rgbmatrix_get_luminance_correct(int* on) {
    if (on) *on = matrix::get_luminance_correct() ? 1 : 0;
    return 1;
}

namespace ksl {
namespace api {

// Hands the C reader to as_number by address, so null pointers and a missing chip are treated
// exactly as in the int form.
int rpi_gpio_digital_read_number(int pin, double* value) {
    return as_number(&ksl_rpi_gpio_digital_read, pin, value);
}

int rpi_gpio_analog_read_number(int pin, double* value) {
    return as_number(&ksl_rpi_gpio_analog_read, pin, value);
}

} // namespace api
} // namespace ksl
