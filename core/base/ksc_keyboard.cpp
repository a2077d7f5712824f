#include "base/ksc_keyboard.h"

#include "base/ksc_thread.h"

#include <cstring>
#include <map>
#include <vector>

namespace ksc {

struct Keyboard::KeyboardData {
    unsigned char key_states[65536];
    std::map<unsigned int, unsigned int> code_map; // key code -> keysym
    // Presses since the last frame began (under the lock), and those the current frame shows.
    ThreadLock pressed_lock;
    unsigned char pressed[65536];
    std::vector<unsigned short> pressed_keys;
    unsigned char frame_pressed[65536];
    std::vector<unsigned short> frame_pressed_keys;
};

Keyboard::Keyboard() : _data(new KeyboardData) {
    memset(_data->key_states, 0, sizeof(_data->key_states));
    memset(_data->pressed, 0, sizeof(_data->pressed));
    memset(_data->frame_pressed, 0, sizeof(_data->frame_pressed));
}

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
    const unsigned key = unsigned(virtual_key) & 0xFFFFu;
    _data->key_states[key] = static_cast<unsigned char>(state);
    if (state == 1) {
        _data->pressed_lock.acquire();
        if (!_data->pressed[key]) {
            _data->pressed[key] = 1;
            _data->pressed_keys.push_back(static_cast<unsigned short>(key));
        }
        _data->pressed_lock.release();
    }
    return 1;
}

void Keyboard::frame_begin() {
    for (unsigned short key : _data->frame_pressed_keys)
        _data->frame_pressed[key] = 0;
    _data->frame_pressed_keys.clear();
    _data->pressed_lock.acquire();
    for (unsigned short key : _data->pressed_keys) {
        _data->pressed[key] = 0;
        _data->frame_pressed[key] = 1;
    }
    _data->frame_pressed_keys.swap(_data->pressed_keys);
    _data->pressed_lock.release();
}

int Keyboard::set_key_state(KeyCode key_code, char state) {
    return set_virtual_key_state(convert_kc_to_vk(key_code), state);
}

bool Keyboard::is_virtual_key_down(int virtual_key) {
    const unsigned key = unsigned(virtual_key) & 0xFFFFu;
    return _data->key_states[key] == 1 || _data->frame_pressed[key];
}

bool Keyboard::is_key_down(KeyCode key_code) {
    return is_virtual_key_down(convert_kc_to_vk(key_code));
}

bool Keyboard::is_key_down_raw(unsigned int virtual_key) {
    return is_virtual_key_down(int(virtual_key));
}

int Keyboard::update_key_buffer() {
    return 1;
}

int Keyboard::clear_key_buffer() {
    memset(_data->key_states, 0, sizeof(_data->key_states));
    for (unsigned short key : _data->frame_pressed_keys)
        _data->frame_pressed[key] = 0;
    _data->frame_pressed_keys.clear();
    _data->pressed_lock.acquire();
    for (unsigned short key : _data->pressed_keys)
        _data->pressed[key] = 0;
    _data->pressed_keys.clear();
    _data->pressed_lock.release();
    return 1;
}

} // namespace ksc
