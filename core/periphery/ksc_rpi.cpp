/*
 * Drives the GPIO pins and an RGB LED matrix of a Raspberry Pi through replaceable backends, with
 * all state in one process-wide RpiState. Pin and board calls set the GPIO side up on first use
 * and then forward to the current backend, which falls back to a do-nothing one. The matrix side
 * has no such lazy start: one of its two init functions must succeed first, and until then drawing
 * is ignored and queries give 0 or false. Nothing here locks the state, so calls from several
 * threads need outside ordering.
 */
#include "periphery/ksc_rpi.h"

#include "base/ksc_log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ksc {

namespace rpi {

namespace {

LogMgr* logmgr() {
    return LogMgr::get();
}

// Answers for a machine without a GPIO driver: nothing happens and every read is low.
class NoGpio : public GpioBackend {
public:
    void version(int* major, int* minor) override {
        *major = 0;
        *minor = 0;
    }
    // Negative means failure to gpio::init, which then leaves gpio_available false. The write and
    // mode calls below still report success, so is_available is the call that reveals a missing
    // driver.
    int setup(int) override { return -1; }
    // The -1 codes end up as "UNKNOWN" texts and a memory size of 0 in gpio::init.
    void board_id(int* model, int* revision, int* memory, int* maker, int* overvolted) override {
        *model = *revision = *memory = *maker = -1;
        *overvolted = 0;
    }
    bool pin_mode(int, int) override { return true; }
    void pull_up_dn_control(int, int) override {}
    bool pin_mode_alt(int, int) override { return true; }
    void digital_write(int, int) override {}
    int digital_read(int) override { return 0; }
    bool analog_write(int, int) override { return true; }
    int analog_read(int) override { return 0; }
    bool pwm_write(int, int) override { return true; }
    bool pwm_tone_write(int, int) override { return true; }
    void digital_write_byte(int) override {}
    bool gpio_clock_set(int, int) override { return true; }
    bool pwm_set_clock(int) override { return true; }
    bool pwm_set_range(unsigned int) override { return true; }
    bool pwm_set_mode(int) override { return true; }
    int get_alt(int) override { return 0; }
    bool set_pad_drive(int, int) override { return true; }
};

GpioBackend* default_gpio_backend() {
    static NoGpio none;
    // Asked on each call rather than cached; the static object stands in whenever it returns null,
    // so callers never get a null backend.
    GpioBackend* hw = gpio::gpiod_backend();
    return hw ? hw : &none;
}

struct RpiState {
    bool bcm_host_initialized = false;

    GpioBackend* gpio = nullptr; // null: the default
    bool gpio_initialized = false;
    bool gpio_available = false; // the driver's set-up succeeded
    char rpi_model[32] = "";
    char rpi_revision[32] = "";
    char rpi_maker[32] = "";
    int rpi_mem_size = 0;

    LedMatrixBackend* matrix_backend = nullptr;
    bool rgbmatrix_initialized = false;
    // Owned here: made by the backend in open_matrix, deleted in terminate. It is non-null
    // whenever rgbmatrix_initialized is true, and the drawing calls rely on that instead of
    // testing the pointer.
    LedMatrix* led_matrix = nullptr;
    MatrixOptions matrix_options;
    RuntimeOptions runtime_options;
    // matrix_options.hardware_mapping points into this buffer, so the two must be set and cleared
    // together.
    char* wiring_name = nullptr; // the 64-byte buffer made by init_v2
};

RpiState& st() {
    // Built on first use, so the state is ready even for a call made while other static objects
    // are being constructed.
    static RpiState state;
    return state;
}

GpioBackend* gpio_hw() {
    RpiState& s = st();
    return s.gpio ? s.gpio : default_gpio_backend();
}

// Own pin numbers (0 to 31) to Broadcom numbers, boards with the 40-pin header.
const int kWpiToGpio[32] = {17, 18, 27, 22, 23, 24, 25, 4,  2,  3,  8,  7,  10, 9,  11, 14,
                            15, 28, 29, 30, 31, 5,  6,  13, 19, 26, 12, 16, 20, 21, 0,  1};

// Physical pins 1 to 40 of the header, then 51 to 54 of the P5 header of older boards.
int phys_to_gpio(int pin) {
    // Indexed by the physical pin number itself, so slot 0 is only padding. Pins that carry no
    // GPIO, such as power and ground, are -1; pin 12, for example, gives 18.
    static const int kHeader[41] = {-1, -1, -1, 2,  -1, 3,  -1, 4,  14, -1, 15, 17, 18, 27,
                                    -1, 22, 23, -1, 24, 10, -1, 9,  25, 11, 8,  -1, 7,  0,
                                    1,  5,  -1, 6,  12, 13, -1, 19, 16, 26, 20, -1, 21};
    if (pin >= 1 && pin <= 40) return kHeader[pin];
    // The four P5 pins are consecutive: 51 gives 28 and 54 gives 31.
    if (pin >= 51 && pin <= 54) return 28 + (pin - 51);
    return -1;
}

const char* model_name(int code) {
    switch (code) {
    case 0:
        return "A";
    case 1:
        return "B";
    case 2:
        return "A+";
    case 3:
        return "B+";
    case 4:
        return "2";
    case 6:
        return "Compute Module";
    case 8:
        return "3B";
    case 9:
        return "zero";
    case 13:
        return "3B+";
    case 14:
        return "3A+";
    case 17:
        return "4B";
    default:
        return "UNKNOWN";
    }
}

const char* revision_name(int code) {
    switch (code) {
    case 0:
        return "1";
    case 1:
        return "1.1";
    case 2:
        return "1.2";
    case 3:
        return "2";
    default:
        return "UNKNOWN";
    }
}

const char* maker_name(int code) {
    switch (code) {
    case 0:
        return "Sony";
    case 1:
        return "Egoman";
    case 2:
        return "EMBest";
    default:
        return "UNKNOWN";
    }
}

// gpio::init passes only 0 to 3, so the default branch there stands for mode 1.
const char* mapping_name(int mode) {
    switch (mode) {
    case 0:
        return "WiringPi";
    case 2:
        return "system";
    case 3:
        return "physical";
    default:
        return "Broadcom GPIO";
    }
}

// Asks for Broadcom numbering, but only has an effect if no init has run yet. A program that wants
// another numbering must call gpio::init before any other pin or board call.
void ensure_gpio() {
    gpio::init(gpio::RPi_GPIO_PINS_MAPPING_BCM);
}

// value × 255 truncated, negative and NaN as 0. Past 1.0 the component stays at full: keeping
// only the low 8 bits would make 1.5 dimmer than 1.0.
unsigned char component(float v) {
    float scaled = v * 255.0f;
    // Written as a negated test because NaN fails every comparison; testing scaled <= 0.0f would
    // let NaN through to the cast.
    if (!(scaled > 0.0f)) return 0;
    // Also keeps the cast in range, since converting a float too large for the type is undefined.
    // 1.5 scales to 382.5 and gives 255, while 0.5 scales to 127.5 and gives 127.
    if (scaled >= 255.0f) return 255;
    return static_cast<unsigned char>(scaled);
}

// Expects the options to be filled in already. On failure the initialized flag stays false, so
// either init can be tried again.
bool open_matrix() {
    RpiState& s = st();
    if (!s.matrix_backend) {
        logmgr()->tracef_error("KSC::rpi::rgbmatrix - no LED matrix driver on this machine.");
        return false;
    }
    s.led_matrix = s.matrix_backend->create_from_options(s.matrix_options, s.runtime_options);
    if (!s.led_matrix) return false;
    // Set only after the null check, which is what makes led_matrix usable wherever this flag is
    // true.
    s.rgbmatrix_initialized = true;
    return true;
}

} // namespace

void broadcom_hw_initialize() {
    RpiState& s = st();
    // The flag pairs the calls: host_init runs once however often this is called, until
    // broadcom_hw_terminate clears it.
    if (s.bcm_host_initialized) return;
    gpio_hw()->host_init();
    s.bcm_host_initialized = true;
}

void broadcom_hw_terminate() {
    RpiState& s = st();
    if (!s.bcm_host_initialized) return;
    gpio_hw()->host_deinit();
    s.bcm_host_initialized = false;
}

namespace gpio {

void decode_revision_code(unsigned int code, int* model, int* revision, int* memory, int* maker,
                          int* overvolted) {
    // Bit 23 marks the newer layout with separate bit fields; older codes are plain numbers, so
    // they are reported as unknown. For example 0xa02082 has the bit set and gives revision 2,
    // model 8, maker 0, memory 2 and no overvoltage, which gpio::init shows as a 3B, revision 1.2,
    // with 1024 MB.
    if (!(code & (1u << 23))) {
        *model = *revision = *memory = *maker = -1;
        *overvolted = 0;
        return;
    }
    *revision = int(code & 0xF);
    *model = int((code >> 4) & 0xFF);
    *maker = int((code >> 16) & 0xF);
    *memory = int((code >> 20) & 0x7);
    *overvolted = (code >> 25) & 1 ? 1 : 0;
}

bool init(RPi_GPIO_PINS_MAPPING_MODE mode) {
    RpiState& s = st();
    // The first call decides the pin numbering. Later calls return true and ignore their mode
    // until set_backend resets the flag.
    if (s.gpio_initialized) return true;
    GpioBackend* hw = gpio_hw();

    int major = 0, minor = 0;
    hw->version(&major, &minor);
    logmgr()->tracef("WiringPi version: %d.%d", major, minor);

    // A mode outside 0 to 3 falls back to 1, Broadcom numbering.
    int m = (mode >= 0 && mode <= 3) ? int(mode) : 1;
    const char* name = mapping_name(m);
    // A failed set-up is only recorded here; init carries on and still returns true, so callers
    // must ask is_available.
    s.gpio_available = hw->setup(m) >= 0;

    int model = -1, revision = -1, memory = -1, maker = -1, overvolted = 0;
    hw->board_id(&model, &revision, &memory, &maker, &overvolted);
    static const int kMegabytes[5] = {256, 512, 1024, 2048, 4096};
    // The code indexes the table, so 2 means 1024 MB. A code outside 0 to 4, -1 included, leaves
    // the size at 0.
    if (memory >= 0 && memory <= 4) s.rpi_mem_size = kMegabytes[memory];
    snprintf(s.rpi_model, sizeof(s.rpi_model), "%s", model_name(model));
    snprintf(s.rpi_revision, sizeof(s.rpi_revision), "%s", revision_name(revision));
    snprintf(s.rpi_maker, sizeof(s.rpi_maker), "%s", maker_name(maker));
    logmgr()->tracef("RPi detection: model %s - revision %s - memory %d MB - maker %s", s.rpi_model,
                     s.rpi_revision, s.rpi_mem_size, s.rpi_maker);

    s.gpio_initialized = true;
    logmgr()->tracef("Raspberry Pi GPIO initialized in %s pins mode.", name);
    return true;
}

bool is_available() {
    // Runs the set-up if needed, as the answer is unknown before it.
    ensure_gpio();
    return st().gpio_available;
}

const char* board_get_model() {
    ensure_gpio();
    // Points into the shared state, as the revision and maker texts do: the caller must not free
    // it, and set_backend empties it in place.
    return st().rpi_model;
}

const char* board_get_revision() {
    ensure_gpio();
    return st().rpi_revision;
}

int board_get_mem_size() {
    ensure_gpio();
    return st().rpi_mem_size;
}

const char* board_get_maker() {
    ensure_gpio();
    return st().rpi_maker;
}

bool set_pin_mode(int pin, RPi_GPIO_PIN_MODE mode) {
    ensure_gpio();
    return gpio_hw()->pin_mode(pin, int(mode));
}

bool set_pull_up_down_control(int pin, int pull) {
    ensure_gpio();
    gpio_hw()->pull_up_dn_control(pin, pull);
    // The backend call returns nothing, so true only says that the request was passed on;
    // digital_write and digital_write_byte do the same.
    return true;
}

bool set_pin_mode_alt(int pin, int mode) {
    ensure_gpio();
    return gpio_hw()->pin_mode_alt(pin, mode);
}

bool digital_write(int pin, int value) {
    ensure_gpio();
    gpio_hw()->digital_write(pin, value);
    return true;
}

int digital_read(int pin) {
    ensure_gpio();
    return gpio_hw()->digital_read(pin);
}

bool analog_write(int pin, int value) {
    ensure_gpio();
    return gpio_hw()->analog_write(pin, value);
}

int analog_read(int pin) {
    ensure_gpio();
    return gpio_hw()->analog_read(pin);
}

bool pwm_write(int pin, int value) {
    ensure_gpio();
    return gpio_hw()->pwm_write(pin, value);
}

bool pwm_tone_write(int pin, int frequency) {
    ensure_gpio();
    return gpio_hw()->pwm_tone_write(pin, frequency);
}

bool digital_write_byte(int value) {
    ensure_gpio();
    gpio_hw()->digital_write_byte(value);
    return true;
}

bool set_gpio_clock(int pin, int frequency) {
    ensure_gpio();
    return gpio_hw()->gpio_clock_set(pin, frequency);
}

bool set_pmw_clock(int divisor) {
    ensure_gpio();
    return gpio_hw()->pwm_set_clock(divisor);
}

bool set_pwm_range(unsigned int range) {
    ensure_gpio();
    return gpio_hw()->pwm_set_range(range);
}

bool set_pwm_mode(int mode) {
    ensure_gpio();
    return gpio_hw()->pwm_set_mode(mode);
}

int get_alt(int pin) {
    ensure_gpio();
    return gpio_hw()->get_alt(pin);
}

bool set_pad_drive(int group, int value) {
    ensure_gpio();
    return gpio_hw()->set_pad_drive(group, value);
}

// A plain table lookup that needs neither set-up nor a driver: 0 gives 17, 7 gives 4, and anything
// outside 0 to 31 gives -1.
int wpi_pin_to_gpio(int pin) {
    return (pin >= 0 && pin < 32) ? kWpiToGpio[pin] : -1;
}

int phys_pin_to_gpio(int pin) {
    return phys_to_gpio(pin);
}

// Null goes back to the default backend. The pointer is not owned, so it must stay valid while it
// is in use.
void set_backend(GpioBackend* backend) {
    RpiState& s = st();
    s.gpio = backend;
    // Makes the next pin or board call run the set-up again on the new backend, in Broadcom
    // numbering unless gpio::init is called first with another mode.
    s.gpio_initialized = false;
    s.gpio_available = false;
    s.rpi_model[0] = s.rpi_revision[0] = s.rpi_maker[0] = '\0';
    s.rpi_mem_size = 0;
}

GpioBackend* get_backend() {
    return gpio_hw();
}

} // namespace gpio

namespace rgbmatrix {

bool init(int rows, int chain) {
    RpiState& s = st();
    // A matrix that is already open is kept and the arguments are ignored; call terminate first to
    // change its size.
    if (s.rgbmatrix_initialized) return true;
    if ((rows != 16 && rows != 32) || chain <= 0) return false;
    s.matrix_options.rows = rows;
    s.matrix_options.chain_length = chain;
    s.matrix_options.show_refresh_rate = true;
    s.runtime_options.drop_privileges = 1;
    return open_matrix();
}

bool init_v2(int rows, int chain, int pwm_bits, const char* wiring) {
    RpiState& s = st();
    if (s.rgbmatrix_initialized) return true;
    if ((rows != 16 && rows != 32) || chain <= 0) return false;

    // Non-null here when an earlier init_v2 failed to open the matrix, because terminate returns
    // early in that case and does not free it.
    delete[] s.wiring_name;
    s.wiring_name = new char[64]();
    if (!wiring || !*wiring || strcmp(wiring, "adafruit-hat") == 0)
        snprintf(s.wiring_name, 64, "%s", "adafruit-hat");
    else if (strcmp(wiring, "regular") == 0)
        snprintf(s.wiring_name, 64, "%s", "regular");
    // Only the pointer is stored, so the text has to live in the shared state rather than in the
    // caller's string.
    s.matrix_options.hardware_mapping = s.wiring_name;

    s.matrix_options.rows = rows;
    s.matrix_options.chain_length = chain;
    s.matrix_options.parallel = 1;
    // Zero and negative depths become 1; there is no upper limit applied here.
    s.matrix_options.pwm_bits = pwm_bits > 0 ? pwm_bits : 1;
    s.runtime_options.drop_privileges = 1;
    return open_matrix();
}

bool terminate() {
    RpiState& s = st();
    if (!s.rgbmatrix_initialized) return true;
    delete[] s.wiring_name;
    s.wiring_name = nullptr;
    // The buffer it pointed to is gone, and rgbmatrix::init does not set this option, so a stale
    // pointer would reach the next matrix.
    s.matrix_options.hardware_mapping = nullptr;
    if (s.led_matrix) {
        s.led_matrix->clear();
        delete s.led_matrix;
        s.led_matrix = nullptr;
    }
    s.rgbmatrix_initialized = false;
    return true;
}

void fill_u8(unsigned char r, unsigned char g, unsigned char b) {
    RpiState& s = st();
    if (s.rgbmatrix_initialized) s.led_matrix->fill(r, g, b);
}

void fill_f32(float r, float g, float b) {
    // The check for an open matrix is left to fill_u8, as set_pixel_f32 leaves it to set_pixel_u8.
    fill_u8(component(r), component(g), component(b));
}

void set_pixel_u8(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    RpiState& s = st();
    if (s.rgbmatrix_initialized) s.led_matrix->set_pixel(x, y, r, g, b);
}

void set_pixel_f32(int x, int y, float r, float g, float b) {
    set_pixel_u8(x, y, component(r), component(g), component(b));
}

int get_num_pixels_width() {
    RpiState& s = st();
    return s.rgbmatrix_initialized ? s.led_matrix->width() : 0;
}

int get_num_pixels_height() {
    RpiState& s = st();
    return s.rgbmatrix_initialized ? s.led_matrix->height() : 0;
}

bool set_pwmbits(unsigned char bits) {
    RpiState& s = st();
    // The flag is tested first, so led_matrix is not touched while it may be null; false means
    // either no matrix or a refusal by it.
    return s.rgbmatrix_initialized && s.led_matrix->set_pwm_bits(bits);
}

int get_pwmbits() {
    RpiState& s = st();
    return s.rgbmatrix_initialized ? s.led_matrix->pwmbits() : 0;
}

bool set_luminance_correct(bool on) {
    RpiState& s = st();
    if (!s.rgbmatrix_initialized) return false;
    s.led_matrix->set_luminance_correct(on);
    return true;
}

bool get_luminance_correct() {
    RpiState& s = st();
    return s.rgbmatrix_initialized && s.led_matrix->luminance_correct();
}

void set_backend(LedMatrixBackend* backend) {
    // Must come before the switch, so that a matrix made by the old backend is deleted while that
    // backend is still the current one. The new one is first used by the next init and is not
    // owned here.
    terminate();
    st().matrix_backend = backend;
}

} // namespace rgbmatrix

} // namespace rpi

} // namespace ksc
