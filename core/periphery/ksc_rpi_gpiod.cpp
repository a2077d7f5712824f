// GPIO pins through the kernel's character device (libgpiod 1.x). Digital input and output with
// pulls; the SoC's PWM, analog pins, clocks, pad drive and alternate functions are beyond that
// interface: those calls log why and report failure.
#include "periphery/ksc_rpi.h"

#if defined(KSC_HAVE_GPIOD)

#include "base/ksc_log.h"

#include <gpiod.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace ksc {

namespace rpi {

namespace {

// Consumer name handed to the kernel with each line request, so tools that list GPIO lines can
// show who holds them.
const char* const kConsumer = "kestrun";

// The result is always false, so a setter can log and fail in one return statement. analog_read
// uses only the logging and answers 0 itself.
bool unsupported(const char* what) {
    LogMgr::get()->tracef_error("KSC::rpi::gpio - %s is not supported by the gpiod backend.", what);
    return false;
}

// Revision code of the board: the device tree holds it big-endian; /proc/cpuinfo as hex text.
bool read_revision_code(unsigned int* code) {
    // Shifting the bytes together makes the result independent of the host's byte order: 00 c0 31
    // 11 becomes 0xc03111.
    std::ifstream dt("/proc/device-tree/system/linux,revision", std::ios::binary);
    unsigned char bytes[4];
    if (dt.read(reinterpret_cast<char*>(bytes), 4)) {
        *code =
            (unsigned(bytes[0]) << 24) | (unsigned(bytes[1]) << 16) | (unsigned(bytes[2]) << 8) | bytes[3];
        return true;
    }
    std::ifstream info("/proc/cpuinfo");
    std::string line;
    // Fallback when the device tree gives fewer than four bytes. The first line starting with
    // "Revision" decides, and %x skips the blanks after the colon.
    while (std::getline(info, line)) {
        if (line.compare(0, 8, "Revision") != 0) continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos) return false;
        return sscanf(line.c_str() + colon + 1, "%x", code) == 1;
    }
    return false;
}

// Drives pins through one chip handle that setup opens. Each operation finds its pin's record
// through line(), which converts the number, and request() claims the kernel line as input or
// output. Until setup has opened a chip, line() gives null and pin operations do nothing or answer
// false or 0.
class GpiodBackend : public GpioBackend {
public:
    GpiodBackend() : _data(new GpiodData) {}
    ~GpiodBackend() override {
        if (_data->chip) gpiod_chip_close(_data->chip); // releases every requested line
        delete _data;
    }
    GpiodBackend(const GpiodBackend&) = delete;
    GpiodBackend& operator=(const GpiodBackend&) = delete;

    // Both numbers are zeroed first, so a missing or unreadable version text answers 0.0; a text
    // "1.6.3" gives 1 and 6.
    void version(int* major, int* minor) override {
        *major = *minor = 0;
        const char* text = gpiod_version_string();
        if (text) sscanf(text, "%d.%d", major, minor);
    }

    // May be called again: an open chip is kept and only the numbering changes. Records are keyed
    // by line offset, so lines already requested stay valid under the new numbering. The mode is
    // stored even when no chip opens.
    int setup(int mode) override {
        _data->mode = mode;
        if (!_data->chip) {
            // Looks the header's chip up by label, since its number can differ between boards; the
            // first label that opens wins.
            for (const char* label : {"pinctrl-bcm2711", "pinctrl-bcm2835", "pinctrl-rp1"}) {
                _data->chip = gpiod_chip_open_by_label(label);
                if (_data->chip) break;
            }
        }
        if (!_data->chip) _data->chip = gpiod_chip_open_by_name("gpiochip0");
        return _data->chip ? 0 : -1;
    }

    // With no readable revision code the four codes are -1, but overvolted is 0.
    void board_id(int* model, int* revision, int* memory, int* maker, int* overvolted) override {
        unsigned int code = 0;
        if (read_revision_code(&code)) {
            gpio::decode_revision_code(code, model, revision, memory, maker, overvolted);
        } else {
            *model = *revision = *memory = *maker = -1;
            *overvolted = 0;
        }
    }

    // Output starts low, because the request carries the value 0. Setting output mode again on a
    // pin that is already high therefore drives it low.
    bool pin_mode(int pin, int mode) override {
        if (mode == gpio::RPi_GPIO_PIN_MODE_INPUT) return request(pin, false, 0);
        if (mode == gpio::RPi_GPIO_PIN_MODE_OUTPUT) return request(pin, true, 0);
        return unsupported("a pin mode other than input and output");
    }

    // The pull is remembered even for a pin not yet requested, and applies at its next input
    // request. Bias is part of a request, so a line already held as input is requested again at
    // once; an output line is left undisturbed.
    void pull_up_dn_control(int pin, int pull) override {
        Line* l = line(pin);
        if (!l) return;
        l->pull = pull;
        if (l->requested && !l->output) request(pin, false, 0);
    }

    bool pin_mode_alt(int, int) override { return unsupported("an alternate pin function"); }

    void digital_write(int pin, int value) override {
        Line* l = line(pin);
        // Pins not requested as output are skipped silently; pin_mode must come first.
        if (l && l->requested && l->output) gpiod_line_set_value(l->line, value ? 1 : 0);
    }

    int digital_read(int pin) override {
        Line* l = line(pin);
        if (!l) return 0;
        // Reading needs a requested line, so the first read of an untouched pin claims it as input
        // with its remembered pull. A failed request or read answers 0, the same as a low level.
        if (!l->requested) request(pin, false, 0);
        int v = l->requested ? gpiod_line_get_value(l->line) : -1;
        return v < 0 ? 0 : v;
    }

    bool analog_write(int, int) override { return unsupported("analog output"); }
    int analog_read(int) override {
        unsupported("analog input");
        return 0;
    }
    bool pwm_write(int, int) override { return unsupported("PWM"); }
    bool pwm_tone_write(int, int) override { return unsupported("a PWM tone"); }

    void digital_write_byte(int value) override {
        // The eight bits go to the first eight pins of the library's own numbering.
        int saved = _data->mode;
        // line() converts numbers by the current mode, so the mode is switched for the loop and
        // restored after it. A value of 5 sets pins 0 and 2 high and the other six low, as far as
        // they are outputs.
        _data->mode = gpio::RPi_GPIO_PINS_MAPPING_WIRINGPI;
        for (int i = 0; i < 8; ++i)
            digital_write(i, (value >> i) & 1);
        _data->mode = saved;
    }

    bool gpio_clock_set(int, int) override { return unsupported("a GPIO clock"); }
    bool pwm_set_clock(int) override { return unsupported("the PWM clock"); }
    bool pwm_set_range(unsigned int) override { return unsupported("the PWM range"); }
    bool pwm_set_mode(int) override { return unsupported("the PWM mode"); }

    int get_alt(int pin) override {
        Line* l = line(pin);
        if (!l) return 0;
        if (l->requested) return l->output ? 1 : 0;
        // Refreshes the line information cached by libgpiod, since a line not held here may have
        // been changed by another process.
        gpiod_line_update(l->line);
        return gpiod_line_direction(l->line) == GPIOD_LINE_DIRECTION_OUTPUT ? 1 : 0;
    }

    bool set_pad_drive(int, int) override { return unsupported("the pad drive"); }

private:
    // State of one kernel line. output is true only while requested is true; pull outlives
    // releases and mode changes.
    struct Line {
        gpiod_line* line = nullptr;
        bool requested = false;
        bool output = false;
        int pull = 0; // 0 off, 1 down, 2 up
    };

    struct GpiodData {
        gpiod_chip* chip = nullptr;
        int mode = gpio::RPi_GPIO_PINS_MAPPING_BCM;
        // A map keeps its elements in place when it grows, so the pointers given out by line()
        // stay valid.
        std::map<int, Line> lines; // by line offset
    };

    // System numbers pass through unchanged, like Broadcom ones. The conversions give -1 for pins
    // without a GPIO, which line() rejects.
    int offset_of(int pin) const {
        switch (_data->mode) {
        case gpio::RPi_GPIO_PINS_MAPPING_WIRINGPI:
            return gpio::wpi_pin_to_gpio(pin);
        case gpio::RPi_GPIO_PINS_MAPPING_PHYS:
            return gpio::phys_pin_to_gpio(pin);
        default:
            return pin;
        }
    }

    Line* line(int pin) {
        if (!_data->chip) return nullptr;
        int offset = offset_of(pin);
        // Checked before the map is indexed, so a bad pin number leaves no record behind.
        if (offset < 0 || unsigned(offset) >= gpiod_chip_num_lines(_data->chip)) return nullptr;
        Line& l = _data->lines[offset];
        if (!l.line) l.line = gpiod_chip_get_line(_data->chip, unsigned(offset));
        return l.line ? &l : nullptr;
    }

    bool request(int pin, bool output, int value) {
        Line* l = line(pin);
        if (!l) return false;
        // A held line cannot be requested a second time, so it is released first. If the new
        // request fails, the pin ends up unrequested rather than in its earlier state.
        if (l->requested) gpiod_line_release(l->line);
        int flags = 0;
        if (l->pull == 1) flags = GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_DOWN;
        if (l->pull == 2) flags = GPIOD_LINE_REQUEST_FLAG_BIAS_PULL_UP;
        int rc = output ? gpiod_line_request_output_flags(l->line, kConsumer, 0, value)
                        : gpiod_line_request_input_flags(l->line, kConsumer, flags);
        l->requested = rc == 0;
        l->output = output && l->requested;
        return l->requested;
    }

    GpiodData* _data;
};

} // namespace

namespace gpio {

// Built on the first call and kept until the process exits. Callers share this one object and must
// not delete it.
GpioBackend* gpiod_backend() {
    static GpiodBackend backend;
    return &backend;
}

} // namespace gpio

} // namespace rpi

} // namespace ksc

#else

namespace ksc {
namespace rpi {
namespace gpio {

GpioBackend* gpiod_backend() {
    return nullptr;
}

} // namespace gpio
} // namespace rpi
} // namespace ksc

#endif
