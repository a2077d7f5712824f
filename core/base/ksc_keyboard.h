// Key states and the translation between the system's key codes and the platform's virtual keys.
#pragma once

#include <cstdint>

namespace ksc {

// PC scan codes (set 1); keys of the extended block are 128 above their base code.
typedef std::uint32_t KeyCode;

// Virtual keys are X11 keysyms; their state is kept by the low 16 bits.
class Keyboard {
public:
    Keyboard();
    ~Keyboard();
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // Fills the code map from the key table, base/ksc_key_codes.inc; existing entries are never
    // replaced. Always 1.
    int init();

    int convert_kc_to_vk(unsigned int key_code);    // 0 for a code without entry
    int convert_vk_to_kc(unsigned int virtual_key); // smallest code mapped to it, else 0
    int set_virtual_key_state(int virtual_key, char state);
    int set_key_state(KeyCode key_code, char state); // unknown codes act on virtual key 0
    // State byte 1 means down; a key pressed since the frame before the current one also reads down,
    // for that one frame, even when its release came before the frame began.
    bool is_virtual_key_down(int virtual_key);
    bool is_key_down(KeyCode key_code);
    bool is_key_down_raw(unsigned int virtual_key);
    int update_key_buffer();
    int clear_key_buffer(); // all keys up
    // The start of a frame: the presses since the last start read down during this frame. The state
    // calls may come from another thread; this one and the reads come from the thread of the frames.
    void frame_begin();

private:
    struct KeyboardData;
    KeyboardData* _data;
};

} // namespace ksc
