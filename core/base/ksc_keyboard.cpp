/*
 * Maps key codes to virtual keys through a table and keeps the key states in an InputChanges
 * queue. State calls and reads by key code convert first, then share the virtual-key path. A new
 * state shows only after the next frame_begin, and codes convert to 0 until init has filled the
 * map.
 */
#include "base/ksc_keyboard.h"

#include "base/ksc_input_changes.h"

#include <map>

namespace ksc {

struct Keyboard::KeyboardData {
    std::map<unsigned int, unsigned int> code_map; // key code -> keysym
    // One slot for each value the 0xFFFF masks can leave, so no masked key falls out of range.
    InputChanges keys{65536};
};

Keyboard::Keyboard() : _data(new KeyboardData) {}

Keyboard::~Keyboard() {
    delete _data;
}

int Keyboard::init() {
    static const struct {
        unsigned int code, symbol;
    } keys[] = {
#define KSC_KEY(code, symbol, name) {code, symbol},
#include "base/ksc_key_codes.inc"
#undef KSC_KEY
    };
    for (const auto& k : keys)
        _data->code_map.emplace(k.code, k.symbol);
    return 1;
}

// A lookup never adds an entry: a code queried before init would otherwise stay unmapped.
int Keyboard::convert_kc_to_vk(unsigned int key_code) {
    auto it = _data->code_map.find(key_code);
    return it == _data->code_map.end() ? 0 : int(it->second);
}

int Keyboard::convert_vk_to_kc(unsigned int virtual_key) {
    // The map is ordered, so the first match is the smallest code.
    for (const auto& e : _data->code_map) {
        if (e.second == virtual_key) return int(e.first);
    }
    return 0;
}

int Keyboard::set_virtual_key_state(int virtual_key, char state) {
    // Any state other than exactly 1 counts as a release.
    _data->keys.change(unsigned(virtual_key) & 0xFFFFu, state == 1);
    return 1;
}

void Keyboard::frame_begin() {
    _data->keys.frame_begin();
}

int Keyboard::set_key_state(KeyCode key_code, char state) {
    return set_virtual_key_state(convert_kc_to_vk(key_code), state);
}

bool Keyboard::is_virtual_key_down(int virtual_key) {
    return _data->keys.is_down(unsigned(virtual_key) & 0xFFFFu);
}

bool Keyboard::is_key_down(KeyCode key_code) {
    // Codes without an entry all read virtual key 0, so one of them held down makes the others
    // read down.
    return is_virtual_key_down(convert_kc_to_vk(key_code));
}

bool Keyboard::is_key_down_raw(unsigned int virtual_key) {
    return is_virtual_key_down(int(virtual_key));
}

int Keyboard::update_key_buffer() {
    return 1;
}

int Keyboard::clear_key_buffer() {
    _data->keys.clear();
    return 1;
}

} // namespace ksc
