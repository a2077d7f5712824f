// What the Raspberry Pi services drive: a GPIO header and a chain of RGB LED matrix panels. The
// services in ksc_rpi.h talk to these interfaces only; a backend is the hardware (libgpiod where it
// builds) or memory (tests).
#pragma once

namespace ksc {

namespace rpi {

// Pin modes, pulls and set-up modes use the numbers of the classic Raspberry Pi GPIO library. The
// setters that answer a bool answer false when the hardware cannot do what is asked.
class GpioBackend {
public:
    virtual ~GpioBackend() {}

    virtual void host_init() {} // the VideoCore host interface, where the board has one
    virtual void host_deinit() {}

    virtual void version(int* major, int* minor) = 0;
    // 0 own pin numbers, 1 Broadcom GPIO numbers, 2 system numbers, 3 physical header pins: every
    // pin given afterwards is in that numbering. The result is the driver's (negative on failure).
    virtual int setup(int mode) = 0;
    // Codes of the board: model, revision (0 to 3), memory (0 256 MB ... 4 4096 MB), maker;
    // -1 when unknown.
    virtual void board_id(int* model, int* revision, int* memory, int* maker, int* overvolted) = 0;
    virtual bool pin_mode(int pin, int mode) = 0;
    virtual void pull_up_dn_control(int pin, int pull) = 0;
    virtual bool pin_mode_alt(int pin, int mode) = 0;
    virtual void digital_write(int pin, int value) = 0;
    virtual int digital_read(int pin) = 0;
    virtual bool analog_write(int pin, int value) = 0;
    virtual int analog_read(int pin) = 0;
    virtual bool pwm_write(int pin, int value) = 0;
    virtual bool pwm_tone_write(int pin, int frequency) = 0;
    virtual void digital_write_byte(int value) = 0; // own pins 0 to 7, bit i to pin i
    virtual bool gpio_clock_set(int pin, int frequency) = 0;
    virtual bool pwm_set_clock(int divisor) = 0;
    virtual bool pwm_set_range(unsigned int range) = 0;
    virtual bool pwm_set_mode(int mode) = 0;
    virtual int get_alt(int pin) = 0;
    virtual bool set_pad_drive(int group, int value) = 0;
};

// Options of a panel chain, with the LED-matrix driver's defaults.
struct MatrixOptions {
    const char* hardware_mapping = nullptr; // wiring name; null or empty: the default, "regular"
    int rows = 32;
    int cols = 32;
    int chain_length = 1;
    int parallel = 1;
    int pwm_bits = 11;
    int brightness = 100;
    bool show_refresh_rate = false;
};

struct RuntimeOptions {
    int gpio_slowdown = 1;
    int daemon = 0;
    int drop_privileges = 1; // give up root once the hardware is set up
};

class LedMatrix {
public:
    virtual ~LedMatrix() {} // stops the driver's refresh
    virtual void fill(unsigned char r, unsigned char g, unsigned char b) = 0;
    virtual void set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) = 0;
    virtual int width() const = 0; // the whole chain
    virtual int height() const = 0;
    virtual void clear() = 0;
    virtual bool set_pwm_bits(unsigned char bits) = 0; // 1 to 11
    virtual int pwmbits() const = 0;
    virtual void set_luminance_correct(bool on) = 0;
    virtual bool luminance_correct() const = 0;
};

class LedMatrixBackend {
public:
    virtual ~LedMatrixBackend() {}
    // Null when the panels cannot be driven with these options.
    virtual LedMatrix* create_from_options(const MatrixOptions& options, const RuntimeOptions& runtime) = 0;
};

namespace gpio {

// Splits a board revision code of the current format (bit 23 set) into the codes of board_id.
// Older codes, which name the first boards, give -1 for every code. Used by hardware backends.
void decode_revision_code(unsigned int code, int* model, int* revision, int* memory, int* maker,
                          int* overvolted);

// The libgpiod backend where it is built, else null.
GpioBackend* gpiod_backend();

} // namespace gpio

} // namespace rpi

} // namespace ksc
