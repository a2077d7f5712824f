#include "base/ksc_keyboard.h"
#include "base/ksc_input_changes.h"

#include <gtest/gtest.h>

#include <map>

namespace {

std::map<unsigned, int> mapped_codes(ksc::Keyboard& kb) {
    std::map<unsigned, int> out;
    for (unsigned code = 0; code < 1024; ++code) {
        int vk = kb.convert_kc_to_vk(code);
        if (vk != 0) out[code] = vk;
    }
    return out;
}

class KeyboardTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(kb.init(), 1); }
    ksc::Keyboard kb;
};

} // namespace

TEST(KeyboardBeforeInit, CodesConvertToVirtualKeyZero) {
    ksc::Keyboard kb;
    for (unsigned code : {0u, 1u, 30u, 199u, 1000u})
        EXPECT_EQ(kb.convert_kc_to_vk(code), 0) << code;
    EXPECT_EQ(kb.convert_vk_to_kc(0xFF1B), 0);
    EXPECT_FALSE(kb.is_key_down(1));

    // Unknown codes all read and write the state of virtual key 0.
    kb.set_virtual_key_state(0, 1);
    kb.frame_begin();
    EXPECT_TRUE(kb.is_key_down(1));
    EXPECT_TRUE(kb.is_key_down(30));
    kb.set_key_state(30, 0);
    kb.frame_begin();
    EXPECT_FALSE(kb.is_virtual_key_down(0));
}

TEST(KeyboardBeforeInit, LookupsDoNotBlockLaterMapping) {
    ksc::Keyboard kb;
    EXPECT_EQ(kb.convert_kc_to_vk(1), 0);
    EXPECT_EQ(kb.convert_kc_to_vk(30), 0);
    kb.init();
    EXPECT_EQ(kb.convert_kc_to_vk(1), 0xFF1B);
    EXPECT_EQ(kb.convert_kc_to_vk(30), 0x41);
    EXPECT_EQ(kb.convert_kc_to_vk(500), 0);
    EXPECT_EQ(kb.convert_vk_to_kc(0), 0); // no code is left mapped to 0
    EXPECT_EQ(mapped_codes(kb).size(), 80u);
}

TEST_F(KeyboardTest, OnlyStateOneIsDown) {
    kb.set_virtual_key_state(0xFF1B, 1);
    kb.frame_begin();
    EXPECT_TRUE(kb.is_key_down(1));
    EXPECT_TRUE(kb.is_virtual_key_down(0xFF1B));
    EXPECT_TRUE(kb.is_key_down_raw(0xFF1B));
    EXPECT_FALSE(kb.is_key_down(15)); // Tab

    kb.set_virtual_key_state(0xFF1B, 2);
    kb.frame_begin();
    EXPECT_FALSE(kb.is_key_down(1));
    EXPECT_FALSE(kb.is_key_down_raw(0xFF1B));

    EXPECT_EQ(kb.set_key_state(1, 1), 1);
    kb.frame_begin();
    EXPECT_TRUE(kb.is_virtual_key_down(0xFF1B));
    EXPECT_EQ(kb.update_key_buffer(), 1);
    EXPECT_TRUE(kb.is_key_down(1));
    EXPECT_EQ(kb.clear_key_buffer(), 1);
    EXPECT_FALSE(kb.is_key_down(1));
}

TEST_F(KeyboardTest, VirtualKeysShareStateByLow16Bits) {
    kb.set_virtual_key_state(0x1FF1B, 1);
    kb.frame_begin();
    EXPECT_TRUE(kb.is_virtual_key_down(0xFF1B));
    EXPECT_TRUE(kb.is_key_down(1));
    EXPECT_TRUE(kb.is_key_down_raw(0xABCDFF1Bu));
    kb.set_virtual_key_state(0xFF1B, 0);
    kb.frame_begin();
    EXPECT_FALSE(kb.is_virtual_key_down(0x7FFFFF1B));

    kb.set_virtual_key_state(-1, 1); // state of 0xFFFF, the Delete keysym
    kb.frame_begin();
    EXPECT_TRUE(kb.is_key_down(211));
}

TEST_F(KeyboardTest, NamedKeys) {
    const unsigned table[][2] = {
        {1, 0xFF1B},   {14, 0xFF08},  {15, 0xFF09},  {28, 0xFF0D},  {57, 0x0020},  {69, 0xFF7F},
        {199, 0xFF50}, {207, 0xFF57}, {201, 0xFF55}, {209, 0xFF56}, {210, 0xFF63}, {211, 0xFFFF},
        {42, 0xFFE1},  {54, 0xFFE2},  {29, 0xFFE3},  {157, 0xFFE4}, {56, 0xFFE9},  {184, 0xFFEA},
        {203, 0xFF51}, {205, 0xFF53}, {200, 0xFF52}, {208, 0xFF54}, {87, 0xFFC8},  {88, 0xFFC9},
    };
    for (const auto& e : table) {
        EXPECT_EQ(kb.convert_kc_to_vk(e[0]), int(e[1])) << e[0];
        EXPECT_EQ(kb.convert_vk_to_kc(e[1]), int(e[0])) << std::hex << e[1];
    }
}

TEST_F(KeyboardTest, KeysMappedByRule) {
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(kb.convert_kc_to_vk(59 + i), int(0xFFBE + i)) << "F" << i + 1;

    const unsigned keypad[10] = {82, 79, 80, 81, 75, 76, 77, 71, 72, 73};
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(kb.convert_kc_to_vk(keypad[i]), int(0xFFB0 + i)) << "KP" << i;

    EXPECT_EQ(kb.convert_kc_to_vk(11), 0x30);
    for (unsigned d = 1; d < 10; ++d)
        EXPECT_EQ(kb.convert_kc_to_vk(1 + d), int(0x30 + d)) << d;

    const char* qwerty = "QWERTYUIOP";
    for (unsigned i = 0; i < 10; ++i)
        EXPECT_EQ(kb.convert_kc_to_vk(16 + i), qwerty[i]) << 16 + i;
    const char* home_row = "ASDFGHJKL";
    for (unsigned i = 0; i < 9; ++i)
        EXPECT_EQ(kb.convert_kc_to_vk(30 + i), home_row[i]) << 30 + i;
    const char* bottom_row = "ZXCVBNM";
    for (unsigned i = 0; i < 7; ++i)
        EXPECT_EQ(kb.convert_kc_to_vk(44 + i), bottom_row[i]) << 44 + i;
}

TEST_F(KeyboardTest, VirtualKeyToCode) {
    const struct {
        unsigned vk;
        int code;
    } cases[] = {
        {0x41, 30},   {0x5A, 44}, {0x30, 11},  {0x31, 2},   {0xFFB0, 82},
        {0xFFBE, 59}, {0x61, 0},  {0xFFCA, 0}, {0x1234, 0}, {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kb.convert_vk_to_kc(c.vk), c.code) << std::hex << c.vk;
}

TEST_F(KeyboardTest, InitTwiceKeepsTheMap) {
    auto first = mapped_codes(kb);
    EXPECT_EQ(first.size(), 80u);
    EXPECT_EQ(kb.init(), 1);
    EXPECT_EQ(mapped_codes(kb), first);
}

// What a frame shows of the keys: each change shows from the next frame on, in the order they came,
// at most one change of a key a frame, so a tap reads down for one frame and up for at least one
// before the next press of the key; a held key stays down; a cleared buffer forgets what waits.
TEST_F(KeyboardTest, EachFrameShowsTheNextChangeOfAKeyInTheOrderTheyCame) {
    const struct Step {
        const char* events;    // e: Enter pressed, E: released; b and B the same for Backspace
        bool enter, backspace; // as the frame after them shows
    } steps[] = {
        {"eE", true, false}, {"", false, false},   {"eEeE", true, false}, {"", false, false},
        {"", true, false},   {"", false, false},   {"eEb", true, false},  {"", false, true},
        {"B", false, false}, {"e", true, false},   {"", true, false},     {"e", true, false},
        {"E", false, false}, {"ebBE", true, true}, {"", false, false},
    };
    bool shown = false;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.events);
        for (const char* e = step.events; *e; ++e)
            kb.set_key_state(*e == 'e' || *e == 'E' ? 28 : 14, *e == 'e' || *e == 'b' ? 1 : 0);
        EXPECT_EQ(shown, kb.is_key_down(28)) << "not before the frame begins";
        shown = step.enter;
        kb.frame_begin();
        EXPECT_EQ(step.enter, kb.is_key_down(28));
        EXPECT_EQ(step.enter, kb.is_virtual_key_down(0xFF0D));
        EXPECT_EQ(step.backspace, kb.is_key_down(14));
    }

    kb.set_key_state(28, 1);
    kb.set_key_state(28, 0);
    kb.clear_key_buffer();
    kb.frame_begin();
    EXPECT_FALSE(kb.is_key_down(28));
}

// Frames that stall while a key goes up and down thousands of times keep a bounded queue: the last
// state shows in the end, and a key pressed after all of them shows within that bound.
TEST_F(KeyboardTest, ChangesWaitingForStalledFramesAreBounded) {
    for (int i = 0; i < 5000; ++i) {
        kb.set_key_state(28, 1);
        kb.set_key_state(28, 0);
    }
    kb.set_key_state(14, 1);
    std::size_t frames = 0;
    while (!kb.is_key_down(14) && frames <= ksc::InputChanges::kMaxWaiting + 1) {
        kb.frame_begin();
        ++frames;
    }
    EXPECT_TRUE(kb.is_key_down(14));
    EXPECT_LE(frames, ksc::InputChanges::kMaxWaiting + 1);
    EXPECT_FALSE(kb.is_key_down(28));
}
