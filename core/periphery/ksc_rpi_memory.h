// Raspberry Pi hardware held in memory: what was written can be read back and what a board would
// answer can be set. Drives the services where there is no board, as in tests.
#pragma once

#include "periphery/ksc_rpi_backend.h"

namespace ksc {

namespace rpi {

class MemoryGpioBackend : public GpioBackend {
public:
    MemoryGpioBackend();
    ~MemoryGpioBackend() override;
    MemoryGpioBackend(const MemoryGpioBackend&) = delete;
    MemoryGpioBackend& operator=(const MemoryGpioBackend&) = delete;

    void host_init() override;
    void host_deinit() override;
    void version(int* major, int* minor) override;
    int setup(int mode) override;
    void board_id(int* model, int* revision, int* memory, int* maker, int* overvolted) override;
    bool pin_mode(int pin, int mode) override;
    void pull_up_dn_control(int pin, int pull) override;
    bool pin_mode_alt(int pin, int mode) override;
    void digital_write(int pin, int value) override;
    int digital_read(int pin) override;
    bool analog_write(int pin, int value) override;
    int analog_read(int pin) override;
    bool pwm_write(int pin, int value) override;
    bool pwm_tone_write(int pin, int frequency) override;
    void digital_write_byte(int value) override;
    bool gpio_clock_set(int pin, int frequency) override;
    bool pwm_set_clock(int divisor) override;
    bool pwm_set_range(unsigned int range) override;
    bool pwm_set_mode(int mode) override;
    int get_alt(int pin) override;
    bool set_pad_drive(int group, int value) override;

    // What the board answers.
    void set_version(int major, int minor);
    // A board whose driver finds no GPIO chip: setup then answers -1.
    void set_chip_present(bool present);
    void set_board_codes(int model, int revision, int memory, int maker);
    void set_input(int pin, int level);        // read back by digital_read
    void set_analog_input(int pin, int value); // read back by analog_read

    // What was done to it. Pins never touched answer -1.
    int host_init_count() const;
    int setup_count() const;
    int setup_mode() const; // -1 before setup
    int mode_of(int pin) const;
    int pull_of(int pin) const;
    int level_of(int pin) const;  // last digital value written or set as input
    int analog_of(int pin) const; // last analog value written or set as input
    int pwm_of(int pin) const;
    int tone_of(int pin) const;
    int clock_of(int pin) const;
    int byte_written() const; // last digital_write_byte value, -1 before
    int pwm_clock() const;
    unsigned int pwm_range() const;
    int pwm_mode() const;
    int pad_drive(int group) const;

private:
    struct MemoryGpioData;
    MemoryGpioData* _data;
};

// Panels in memory: width × height pixels, refused options as the real driver refuses them.
class MemoryLedMatrix : public LedMatrix {
public:
    MemoryLedMatrix(const MatrixOptions& options, const RuntimeOptions& runtime);
    ~MemoryLedMatrix() override;
    MemoryLedMatrix(const MemoryLedMatrix&) = delete;
    MemoryLedMatrix& operator=(const MemoryLedMatrix&) = delete;

    void fill(unsigned char r, unsigned char g, unsigned char b) override;
    void set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) override;
    int width() const override;
    int height() const override;
    void clear() override;
    bool set_pwm_bits(unsigned char bits) override;
    int pwmbits() const override;
    void set_luminance_correct(bool on) override;
    bool luminance_correct() const override;

    // Packed 0xRRGGBB; -1 outside the panels.
    int pixel(int x, int y) const;

private:
    friend class MemoryLedMatrixBackend;
    struct MemoryLedMatrixData;
    MemoryLedMatrixData* _data;
};

class MemoryLedMatrixBackend : public LedMatrixBackend {
public:
    MemoryLedMatrixBackend();
    ~MemoryLedMatrixBackend() override;
    MemoryLedMatrixBackend(const MemoryLedMatrixBackend&) = delete;
    MemoryLedMatrixBackend& operator=(const MemoryLedMatrixBackend&) = delete;

    // Refuses rows other than 8, 16, 32 or 64, chains below 1, PWM bits outside 1 to 11, and every
    // request while refuse_all is set (a driver without root rights).
    LedMatrix* create_from_options(const MatrixOptions& options, const RuntimeOptions& runtime) override;

    void set_refuse_all(bool on);
    // The open matrix made by this backend, null when none is open.
    MemoryLedMatrix* current() const;
    int created_count() const;
    // The options of the last request, accepted or not; its wiring name is a copy.
    const MatrixOptions& last_options() const;
    const RuntimeOptions& last_runtime() const;
    const char* last_wiring() const; // "" for the default

private:
    friend class MemoryLedMatrix;
    struct MemoryLedMatrixBackendData;
    MemoryLedMatrixBackendData* _data;
};

} // namespace rpi

} // namespace ksc
