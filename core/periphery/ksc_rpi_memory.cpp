/*
 * Stands in for the GPIO driver and the LED panels by storing each call's effect in memory, where
 * query methods read it back. GPIO writes go into per-pin records keyed by the pin number exactly
 * as given, or into fields for the whole board, and the set_ methods plant what later reads will
 * answer. The matrix backend records the options of a request first and then refuses it or builds
 * a matrix with a plain pixel array. The current matrix and its backend point at each other, and
 * each destructor clears the other's pointer.
 */
#include "periphery/ksc_rpi_memory.h"

#include <map>
#include <string>
#include <vector>

namespace ksc {

namespace rpi {

// ---- GPIO ----

struct MemoryGpioBackend::MemoryGpioData {
    // -1 marks a field never set. The fields are independent, so writing PWM to a pin leaves its
    // level and mode alone.
    struct Pin {
        int mode = -1, pull = -1, level = -1, analog = -1, pwm = -1, tone = -1, clock = -1;
    };
    int major = 0, minor = 0;
    int model = -1, revision = -1, memory = -1, maker = -1;
    // Goes up with host_init and down with host_deinit, so it is a balance and returns to 0 when
    // the calls are paired.
    int host_inits = 0;
    int setups = 0;
    int setup_mode = -1;
    bool chip = true;
    std::map<int, Pin> pins;
    int byte = -1;
    int pwm_clock = -1;
    // Being unsigned it has no -1, so 0 stands for a range not set yet.
    unsigned int pwm_range = 0;
    int pwm_mode = -1;
    std::map<int, int> pad_drive;

    // Reads one field, chosen by member pointer. find is used instead of indexing so that a query
    // never creates a pin record; an unknown pin and an unset field both give -1.
    int get(int pin, int Pin::*field) const {
        auto it = pins.find(pin);
        return it == pins.end() ? -1 : it->second.*field;
    }
};

MemoryGpioBackend::MemoryGpioBackend() : _data(new MemoryGpioData) {}

MemoryGpioBackend::~MemoryGpioBackend() {
    delete _data;
}

void MemoryGpioBackend::host_init() {
    ++_data->host_inits;
}

void MemoryGpioBackend::host_deinit() {
    --_data->host_inits;
}

void MemoryGpioBackend::version(int* major, int* minor) {
    *major = _data->major;
    *minor = _data->minor;
}

// Counts and records the mode before answering, so failed set-ups show up in setup_count too.
int MemoryGpioBackend::setup(int mode) {
    ++_data->setups;
    _data->setup_mode = mode;
    return _data->chip ? 0 : -1;
}

void MemoryGpioBackend::board_id(int* model, int* revision, int* memory, int* maker, int* overvolted) {
    *model = _data->model;
    *revision = _data->revision;
    *memory = _data->memory;
    *maker = _data->maker;
    *overvolted = 0;
}

bool MemoryGpioBackend::pin_mode(int pin, int mode) {
    _data->pins[pin].mode = mode;
    return true;
}

void MemoryGpioBackend::pull_up_dn_control(int pin, int pull) {
    _data->pins[pin].pull = pull;
}

// The function-select value: input 0, output 1, the alternate functions as given.
bool MemoryGpioBackend::pin_mode_alt(int pin, int mode) {
    // Shares the field with pin_mode, so the later of the two calls decides what get_alt and
    // mode_of report.
    _data->pins[pin].mode = mode;
    return true;
}

void MemoryGpioBackend::digital_write(int pin, int value) {
    // Nonzero values are stored as 1: writing 5 reads back as 1.
    _data->pins[pin].level = value ? 1 : 0;
}

int MemoryGpioBackend::digital_read(int pin) {
    int level = _data->get(pin, &MemoryGpioData::Pin::level);
    // A pin never written reads as low here, while level_of still shows -1 for it.
    return level < 0 ? 0 : level;
}

bool MemoryGpioBackend::analog_write(int pin, int value) {
    _data->pins[pin].analog = value;
    return true;
}

int MemoryGpioBackend::analog_read(int pin) {
    int value = _data->get(pin, &MemoryGpioData::Pin::analog);
    return value < 0 ? 0 : value;
}

bool MemoryGpioBackend::pwm_write(int pin, int value) {
    _data->pins[pin].pwm = value;
    return true;
}

bool MemoryGpioBackend::pwm_tone_write(int pin, int frequency) {
    _data->pins[pin].tone = frequency;
    return true;
}

// Keeps the full value for byte_written, but only the low eight bits reach pins 0 to 7. With 0x105
// the byte reads back as 261, and pins 0 and 2 are high.
void MemoryGpioBackend::digital_write_byte(int value) {
    _data->byte = value;
    for (int i = 0; i < 8; ++i)
        _data->pins[i].level = (value >> i) & 1;
}

bool MemoryGpioBackend::gpio_clock_set(int pin, int frequency) {
    _data->pins[pin].clock = frequency;
    return true;
}

bool MemoryGpioBackend::pwm_set_clock(int divisor) {
    _data->pwm_clock = divisor;
    return true;
}

bool MemoryGpioBackend::pwm_set_range(unsigned int range) {
    _data->pwm_range = range;
    return true;
}

bool MemoryGpioBackend::pwm_set_mode(int mode) {
    _data->pwm_mode = mode;
    return true;
}

int MemoryGpioBackend::get_alt(int pin) {
    int mode = _data->get(pin, &MemoryGpioData::Pin::mode);
    // A pin without a mode answers 0, the function-select value of an input.
    return mode < 0 ? 0 : mode;
}

bool MemoryGpioBackend::set_pad_drive(int group, int value) {
    _data->pad_drive[group] = value;
    return true;
}

void MemoryGpioBackend::set_version(int major, int minor) {
    _data->major = major;
    _data->minor = minor;
}

void MemoryGpioBackend::set_chip_present(bool present) {
    _data->chip = present;
}

void MemoryGpioBackend::set_board_codes(int model, int revision, int memory, int maker) {
    _data->model = model;
    _data->revision = revision;
    _data->memory = memory;
    _data->maker = maker;
}

// Writes the same field as digital_write, so whichever came last is what digital_read and level_of
// see.
void MemoryGpioBackend::set_input(int pin, int level) {
    _data->pins[pin].level = level;
}

void MemoryGpioBackend::set_analog_input(int pin, int value) {
    _data->pins[pin].analog = value;
}

int MemoryGpioBackend::host_init_count() const {
    return _data->host_inits;
}

int MemoryGpioBackend::setup_count() const {
    return _data->setups;
}

int MemoryGpioBackend::setup_mode() const {
    return _data->setup_mode;
}

int MemoryGpioBackend::mode_of(int pin) const {
    return _data->get(pin, &MemoryGpioData::Pin::mode);
}

int MemoryGpioBackend::pull_of(int pin) const {
    return _data->get(pin, &MemoryGpioData::Pin::pull);
}

int MemoryGpioBackend::level_of(int pin) const {
    return _data->get(pin, &MemoryGpioData::Pin::level);
}

int MemoryGpioBackend::analog_of(int pin) const {
    return _data->get(pin, &MemoryGpioData::Pin::analog);
}

int MemoryGpioBackend::pwm_of(int pin) const {
    return _data->get(pin, &MemoryGpioData::Pin::pwm);
}

int MemoryGpioBackend::tone_of(int pin) const {
    return _data->get(pin, &MemoryGpioData::Pin::tone);
}

int MemoryGpioBackend::clock_of(int pin) const {
    return _data->get(pin, &MemoryGpioData::Pin::clock);
}

int MemoryGpioBackend::byte_written() const {
    return _data->byte;
}

int MemoryGpioBackend::pwm_clock() const {
    return _data->pwm_clock;
}

unsigned int MemoryGpioBackend::pwm_range() const {
    return _data->pwm_range;
}

int MemoryGpioBackend::pwm_mode() const {
    return _data->pwm_mode;
}

int MemoryGpioBackend::pad_drive(int group) const {
    auto it = _data->pad_drive.find(group);
    return it == _data->pad_drive.end() ? -1 : it->second;
}

// ---- LED matrix ----

struct MemoryLedMatrixBackend::MemoryLedMatrixBackendData {
    bool refuse_all = false;
    // Not owned: the caller of create_from_options deletes the matrix, whose destructor resets
    // this pointer.
    MemoryLedMatrix* current = nullptr;
    int created = 0;
    // Its hardware_mapping points into last_wiring after a request, so the two must be updated
    // together.
    MatrixOptions last_options;
    RuntimeOptions last_runtime;
    std::string last_wiring;
};

struct MemoryLedMatrix::MemoryLedMatrixData {
    int width = 0, height = 0;
    int pwm_bits = 11;
    bool luminance_correct = true;
    std::vector<int> pixels;
    // Stays null for a matrix constructed directly rather than through a backend.
    MemoryLedMatrixBackend* owner = nullptr;
};

// The size covers all panels: 32 columns in a chain of 3 and 32 rows with parallel 1 give 96 × 32,
// or 3072 black pixels. Options are not checked here; create_from_options does that beforehand.
MemoryLedMatrix::MemoryLedMatrix(const MatrixOptions& options, const RuntimeOptions&)
    : _data(new MemoryLedMatrixData) {
    _data->width = options.cols * options.chain_length;
    _data->height = options.rows * options.parallel;
    _data->pwm_bits = options.pwm_bits;
    _data->pixels.assign(size_t(_data->width) * size_t(_data->height), 0);
}

MemoryLedMatrix::~MemoryLedMatrix() {
    // The comparison matters when a newer matrix has become current: destroying the older one must
    // not clear the pointer to the newer.
    if (_data->owner && _data->owner->_data->current == this) _data->owner->_data->current = nullptr;
    delete _data;
}

void MemoryLedMatrix::fill(unsigned char r, unsigned char g, unsigned char b) {
    // Red is in the high byte: 255, 128, 0 packs to 0xFF8000.
    int packed = (r << 16) | (g << 8) | b;
    for (int& p : _data->pixels)
        p = packed;
}

void MemoryLedMatrix::set_pixel(int x, int y, unsigned char r, unsigned char g, unsigned char b) {
    // Vector indexing is unchecked, so points outside are dropped here. Pixels lie row by row: on
    // a 96-wide chain, (5, 2) is element 2 × 96 + 5 = 197.
    if (x < 0 || y < 0 || x >= _data->width || y >= _data->height) return;
    _data->pixels[size_t(y) * size_t(_data->width) + size_t(x)] = (r << 16) | (g << 8) | b;
}

int MemoryLedMatrix::width() const {
    return _data->width;
}

int MemoryLedMatrix::height() const {
    return _data->height;
}

void MemoryLedMatrix::clear() {
    fill(0, 0, 0);
}

bool MemoryLedMatrix::set_pwm_bits(unsigned char bits) {
    // A refused value leaves the earlier setting in force.
    if (bits < 1 || bits > 11) return false;
    _data->pwm_bits = bits;
    return true;
}

int MemoryLedMatrix::pwmbits() const {
    return _data->pwm_bits;
}

void MemoryLedMatrix::set_luminance_correct(bool on) {
    _data->luminance_correct = on;
}

bool MemoryLedMatrix::luminance_correct() const {
    return _data->luminance_correct;
}

int MemoryLedMatrix::pixel(int x, int y) const {
    // -1 cannot be mistaken for a colour, since packed values run from 0 to 0xFFFFFF.
    if (x < 0 || y < 0 || x >= _data->width || y >= _data->height) return -1;
    return _data->pixels[size_t(y) * size_t(_data->width) + size_t(x)];
}

MemoryLedMatrixBackend::MemoryLedMatrixBackend() : _data(new MemoryLedMatrixBackendData) {}

MemoryLedMatrixBackend::~MemoryLedMatrixBackend() {
    // An open matrix outlives its backend here, so its back pointer is cleared; otherwise its
    // destructor would read freed memory.
    if (_data->current) _data->current->_data->owner = nullptr;
    delete _data;
}

LedMatrix* MemoryLedMatrixBackend::create_from_options(const MatrixOptions& options,
                                                       const RuntimeOptions& runtime) {
    // The name is copied because the caller's string may not last. Null becomes "", as a
    // std::string cannot be built from null.
    _data->last_wiring = options.hardware_mapping ? options.hardware_mapping : "";
    _data->last_options = options;
    // Repointed on each request, after both assignments: the struct copy brings in the caller's
    // pointer, and assigning the string may have moved its buffer.
    _data->last_options.hardware_mapping = _data->last_wiring.c_str();
    _data->last_runtime = runtime;

    bool rows_ok = options.rows == 8 || options.rows == 16 || options.rows == 32 || options.rows == 64;
    // Checked only after recording, so the options of a refused request can still be inspected. A
    // refusal leaves current and the created count as they were.
    if (_data->refuse_all || !rows_ok || options.chain_length < 1 || options.parallel < 1 ||
        options.pwm_bits < 1 || options.pwm_bits > 11) {
        return nullptr;
    }
    MemoryLedMatrix* m = new MemoryLedMatrix(options, runtime);
    // Links both ways, so that either destructor can detach the other side.
    m->_data->owner = this;
    _data->current = m;
    ++_data->created;
    return m;
}

void MemoryLedMatrixBackend::set_refuse_all(bool on) {
    _data->refuse_all = on;
}

MemoryLedMatrix* MemoryLedMatrixBackend::current() const {
    return _data->current;
}

int MemoryLedMatrixBackend::created_count() const {
    return _data->created;
}

// Refers to live state: the next request overwrites what the reference shows, so copy the options
// to compare two requests.
const MatrixOptions& MemoryLedMatrixBackend::last_options() const {
    return _data->last_options;
}

const RuntimeOptions& MemoryLedMatrixBackend::last_runtime() const {
    return _data->last_runtime;
}

// The pointer is good only until the next request or the end of the backend.
const char* MemoryLedMatrixBackend::last_wiring() const {
    return _data->last_wiring.c_str();
}

} // namespace rpi

} // namespace ksc
