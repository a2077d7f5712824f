// The core's UI layer on a renderer that only records its UI calls: the context's life, the font
// registry, the input queues and the frame protocol, and callers' mistakes that must not end the
// process.
#include <gtest/gtest.h>

#include "ui/ksc_imgui_layout.h"
#include "ui/ksc_imgui_widgets.h"
#include "ui_test_fixture.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

using RecordingRenderer = kstest::RecordingUiRenderer;
using UiCore = kstest::UiTest;

void frame(float dt = 0.0f) {
    ksc::imgui::frame_begin(320, 240, 10, 10, false, false, 0.0f, dt);
    ksc::imgui::frame_end();
}

TEST_F(UiCore, InitIsOnceAndTerminateForgetsEveryHandle) {
    EXPECT_TRUE(ksc::imgui::is_initialized());
    EXPECT_EQ(r.initialize_calls, 1);
    EXPECT_STREQ(ksc::imgui::get_version(), IMGUI_VERSION);
    RecordingRenderer other;
    EXPECT_EQ(ksc::imgui::init(&other, nullptr), 1);
    EXPECT_EQ(other.initialize_calls, 0) << "the UI stays with its first renderer";

    const int default_id = ksc::g_imgui_fonts.at(0)->id;
    const int file_id = ksc::imgui::add_font_from_file(kFontFile, 14.0f);
    ksc::imgui::terminate(nullptr);
    EXPECT_EQ(r.terminate_calls, 0) << "no renderer given, none asked";
    EXPECT_FALSE(ksc::imgui::is_initialized());
    EXPECT_EQ(ksc::imgui::push_font(default_id), 0);
    ASSERT_EQ(ksc::imgui::init(&r, nullptr), 1);
    ImGui::GetIO().IniFilename = nullptr;
    EXPECT_NE(ksc::g_imgui_fonts.at(0)->id, default_id);
    EXPECT_EQ(ksc::_get_imgui_font(file_id), nullptr);
    EXPECT_FALSE(ksc::imgui::set_font_glyph_offset(file_id, 1, 1));
}

TEST_F(UiCore, NestedFramesOpenOneUiFrame) {
    ksc::imgui::frame_end(); // none open: nothing
    EXPECT_EQ(ksc::imgui::frame_level(), 0);
    const int frames = ImGui::GetFrameCount();
    ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, -1.0f);
    EXPECT_FLOAT_EQ(ImGui::GetIO().DeltaTime, 1.0f / 60.0f);
    ksc::g_imgui_window_counter = 5;
    ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.5f);
    EXPECT_EQ(ksc::imgui::frame_level(), 2);
    EXPECT_EQ(ImGui::GetFrameCount(), frames + 1);
    EXPECT_EQ(ksc::g_imgui_window_counter, 5) << "the nested begin only counts";
    ksc::imgui::frame_end();
    ksc::imgui::frame_render(&r);
    EXPECT_EQ(r.draw_calls, 0) << "drawn while a frame is open";
    ksc::imgui::frame_end();
    ksc::imgui::frame_render(&r);
    ksc::imgui::frame_render(&r);
    EXPECT_EQ(r.draw_calls, 2);
    ASSERT_NE(r.last_draw, nullptr);
    const ImDrawData* d = static_cast<const ImDrawData*>(r.last_draw);
    EXPECT_TRUE(d->Valid);
    EXPECT_FLOAT_EQ(d->DisplaySize.x, 320.0f);
}

TEST_F(UiCore, InputQueuesReachTheNextFrame) {
    for (unsigned int c : {0u, 0x10000u, 0x41u, 0xE9u, 0xFFFFu})
        ksc::imgui::add_input_char(c);
    ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.0f);
    std::vector<unsigned int> got;
    for (ImWchar c : ImGui::GetIO().InputQueueCharacters)
        got.push_back(c);
    EXPECT_EQ(got, (std::vector<unsigned int>{0x41u, 0xE9u, 0xFFFFu}));
    EXPECT_TRUE(ksc::g_imgui_input_queue_characters.empty());
    ksc::imgui::frame_end();

    // Key states: a state other than 0 or 1 changes nothing but still makes the next frame copy.
    ksc::imgui::set_key(15, 1);
    ksc::imgui::set_key(600, 1); // no such key
    frame();
    EXPECT_TRUE(ImGui::GetIO().KeysDown[15]);
    ImGui::GetIO().KeysDown[15] = false;
    ksc::imgui::set_key(15, 7);
    frame();
    EXPECT_TRUE(ImGui::GetIO().KeysDown[15]) << "the key states were not copied again";
    // Pressed and released between two frames: down in the next frame, up in the one after.
    ksc::imgui::set_key(57, 1);
    ksc::imgui::set_key(57, 0);
    frame();
    EXPECT_TRUE(ImGui::GetIO().KeysDown[57]);
    frame();
    EXPECT_FALSE(ImGui::GetIO().KeysDown[57]);
    EXPECT_EQ(ImGui::GetIO().KeyMap[ImGuiKey_A], 30);
    EXPECT_EQ(ImGui::GetIO().KeyMap[ImGuiKey_Tab], 15);
    ksc::imgui::set_key(15, 0);
}

// The player adds typed characters on its event thread while the render thread runs UI frames.
TEST_F(UiCore, CharactersFromAnotherThreadReachAFocusedField) {
    const std::string typed = "kestrun typed \xC3\xA9"; // é arrives as one character
    char buf[64] = {};
    int changed = 0;
    auto field = [&] {
        ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.016f);
        ksc::imgui::begin_v2("w", 0, nullptr);
        ksc::imgui::set_keyboard_focus_here(0);
        ksc::imgui::input_text("field", sizeof buf, buf, 0, &changed);
        ksc::imgui::end();
        ksc::imgui::frame_end();
    };
    // The field is active once a frame has taken the focus request: characters that come before
    // that are not the field's.
    field();
    field();
    std::atomic<bool> done{false};
    std::thread typist([&done] {
        for (char c : std::string("kestrun typed "))
            ksc::imgui::add_input_char(static_cast<unsigned char>(c));
        ksc::imgui::add_input_char(0xE9u);
        done = true;
    });
    // Frames run while the characters come, then until a frame has taken the last of them.
    for (bool all_came = false; !all_came;) {
        all_came = done;
        field();
    }
    typist.join();
    EXPECT_STREQ(buf, typed.c_str());
}

// The editing shortcuts of a field come as the player sends them: Ctrl, Shift and the letters by
// their system key codes. Ctrl+A selects all, so the next character replaces the text, and Shift
// with Home selects back to the start.
TEST_F(UiCore, ShortcutKeysOfTheSystemReachAFocusedField) {
    char buf[64] = "hello";
    auto field = [&] {
        ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.016f);
        ksc::imgui::begin_v2("w", 0, nullptr);
        if (!ImGui::IsAnyItemActive()) ksc::imgui::set_keyboard_focus_here(0);
        ksc::imgui::input_text("field", sizeof buf, buf, 0, nullptr);
        ksc::imgui::end();
        ksc::imgui::frame_end();
    };
    // Keys held together, pressed in order and released in the reverse order, a frame apart.
    auto chord = [&](std::initializer_list<ksc::KeyCode> keys) {
        for (ksc::KeyCode k : keys) {
            ksc::imgui::set_key(k, 1);
            field();
        }
        for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) {
            ksc::imgui::set_key(*k, 0);
            field();
        }
    };
    auto type = [&](char c) {
        ksc::imgui::add_input_char(static_cast<unsigned char>(c));
        field();
        field();
    };
    const ksc::KeyCode ctrl = 29, right_ctrl = 157, shift = 42, a = 30, home = 199, end = 207;
    field();
    field();
    ASSERT_TRUE(ImGui::IsAnyItemActive());
    chord({end});
    chord({ctrl, a});
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl == false) << "Ctrl is up again";
    type('x');
    EXPECT_STREQ(buf, "x");
    type('y');
    chord({shift, home});
    type('z');
    EXPECT_STREQ(buf, "z");
    // The right Ctrl is a Ctrl too; without one the letter keys are no shortcut.
    type('w');
    chord({right_ctrl, a});
    type('v');
    EXPECT_STREQ(buf, "v");
    type('u');
    chord({a});
    type('t');
    EXPECT_STREQ(buf, "vut");
    // A quick Ctrl+A, all of it between two frames, still selects all; a Ctrl let go before a
    // character typed in the same gap does not hold that character back.
    for (ksc::KeyCode k : {ctrl, a})
        ksc::imgui::set_key(k, 1);
    for (ksc::KeyCode k : {a, ctrl})
        ksc::imgui::set_key(k, 0);
    field();
    type('s');
    EXPECT_STREQ(buf, "s");
    ksc::imgui::set_key(ctrl, 1);
    ksc::imgui::set_key(ctrl, 0);
    type('r');
    EXPECT_STREQ(buf, "sr");
}

TEST_F(UiCore, FontsAreBuiltAtTheRebuild) {
    const int id = ksc::imgui::add_font_from_file(kFontFile, -5.0f);
    ASSERT_NE(id, 0);
    EXPECT_FLOAT_EQ(ksc::_get_imgui_font(id)->size, 12.0f);
    EXPECT_EQ(ksc::imgui::add_font_from_file("", 12.0f), 0);
    EXPECT_EQ(ksc::imgui::add_font_from_memory(nullptr, 10, 12.0f), 0);
    // Bytes that are no font, a file that is missing, and a size of 0 get no id.
    const unsigned char junk[64] = {0, 1, 0, 0, 0, 9, 0x7f};
    EXPECT_EQ(ksc::imgui::add_font_from_memory(junk, sizeof junk, 13.0f), 0);
    EXPECT_EQ(ksc::imgui::add_font_from_file("/nonexistent/font.ttf", 13.0f), 0);
    EXPECT_EQ(ksc::imgui::add_font_from_file(kFontFile, 0.0f), 0);
    const int unbuilt = ksc::imgui::add_font_from_file(kFontFile, 20.0f);
    ASSERT_NE(unbuilt, 0);
    EXPECT_EQ(ksc::imgui::set_default_font(unbuilt), 0) << "not built yet";

    ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.0f);
    EXPECT_EQ(ksc::imgui::push_font(id), 0) << "not built yet";
    ksc::imgui::rebuild_all_fonts(&r); // refused inside a frame
    EXPECT_EQ(r.font_texture_calls, 0);
    ksc::imgui::frame_end();

    ksc::imgui::rebuild_all_fonts(&r);
    ksc::imgui::rebuild_all_fonts(&r);
    EXPECT_EQ(r.font_texture_calls, 2);
    EXPECT_NE(ksc::_imgui_get_font(id), nullptr);
    EXPECT_NE(ksc::_imgui_get_font(unbuilt), nullptr);
    ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.0f);
    EXPECT_EQ(ksc::imgui::push_font(id), 1);
    EXPECT_FLOAT_EQ(ImGui::GetFontSize(), 12.0f);
    ksc::imgui::pop_font();
    ksc::imgui::pop_font(); // one more than pushed: refused
    ksc::imgui::frame_end();
    EXPECT_EQ(ksc::imgui::set_default_font(id), 1);
    ksc::imgui::reset_default_font();
    EXPECT_EQ(ImGui::GetIO().FontDefault, ksc::g_imgui_fonts[0]->font);
}

// What a script leaves open is closed at the end of the frame instead of stopping the process.
TEST_F(UiCore, UnbalancedFrameIsRecovered) {
    const int id = ksc::imgui::add_font_from_file(kFontFile, 16.0f);
    ksc::imgui::rebuild_all_fonts(&r);
    ksc::imgui::frame_begin(320, 240, 0, 0, false, false, 0.0f, 0.0f);
    ImGui::Begin("left open");
    ImGui::TreeNode("tree");
    ksc::imgui::push_font(id);
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, 0.5f);
    ksc::imgui::frame_end();
    ksc::imgui::frame_render(&r);
    EXPECT_EQ(r.draw_calls, 1);
    frame();
    EXPECT_EQ(GImGui->FontStack.Size, 0);
}

TEST_F(UiCore, DemonstrationAndDiagnosticWindowsDraw) {
    ksc::imgui::frame_demo(0.1f); // outside a frame: nothing
    for (int i = 0; i < 3; ++i) {
        ksc::imgui::frame_begin(640, 480, 100, 100, false, false, 0.0f, 0.0f);
        ksc::imgui::frame_demo(0.1f);
        ksc::imgui::frame_show_test_window();
        ksc::imgui::show_stack_tool_window();
        ksc::imgui::frame_end();
        ksc::imgui::frame_render(&r);
    }
    EXPECT_NE(ImGui::FindWindowByName("Kestrun Window 1"), nullptr);
    EXPECT_NE(ImGui::FindWindowByName("Kestrun Window 2"), nullptr);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().Colors[ImGuiCol_PlotLines].y, 1.0f);
    EXPECT_EQ(r.draw_calls, 3);
}

} // namespace
